// jsplevel: writes a piece of level geometry from a text description as its "JSP " pieces.
//
//     jsplevel DESCRIPTION PIECE...
//
// The description's statements are listed in tools/lib/jspWriter.h. One PIECE file is
// named for each clump piece of the description and one more for the own-data piece,
// in the order the pack is to hold them.

#include "tools/lib/jspWriter.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: jsplevel DESCRIPTION PIECE...\n");
        return 2;
    }
    std::ifstream f(argv[1], std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "jsplevel: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    jspLevel level;
    std::string error;
    std::vector<std::vector<uint8_t>> pieces;
    if (!jspParseText(text, &level, &error) || !jspWrite(level, &pieces, &error)) {
        std::fprintf(stderr, "jsplevel: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (pieces.size() != size_t(argc - 2)) {
        std::fprintf(stderr, "jsplevel: %s makes %zu pieces, %d files named\n", argv[1],
                     pieces.size(), argc - 2);
        return 1;
    }
    for (size_t i = 0; i < pieces.size(); i++) {
        std::ofstream out(argv[2 + i], std::ios::binary);
        out.write(reinterpret_cast<const char*>(pieces[i].data()),
                  std::streamsize(pieces[i].size()));
        if (!out) {
            std::fprintf(stderr, "jsplevel: cannot write %s\n", argv[2 + i]);
            return 1;
        }
    }
    return 0;
}
