// jawdata: writes a lip-sync curve asset ("JAW ") from text (the format is documented in
// tools/lib/jawWriter.h).
//
//     jawdata INPUT OUTPUT [--cut N] [--entrycount N]
//
// Damaged variants for tests: --cut keeps only the first N bytes; --entrycount writes another
// entry count than the data has.

#include "tools/lib/jawWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3 || (argc - 3) % 2 != 0) {
        std::fprintf(stderr, "usage: jawdata INPUT OUTPUT [--cut N] [--entrycount N]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "jawdata: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    jawDesc desc;
    std::string error;
    if (!jawParseDescription(text, &desc, &error)) {
        std::fprintf(stderr, "jawdata: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    long cut = -1;
    for (int i = 3; i < argc; i += 2) {
        const uint32_t v = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 0));
        if (std::strcmp(argv[i], "--cut") == 0)
            cut = static_cast<long>(v);
        else if (std::strcmp(argv[i], "--entrycount") == 0)
            desc.entryCount = v;
        else {
            std::fprintf(stderr, "jawdata: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    std::vector<uint8_t> out = jawWrite(desc);
    if (cut >= 0 && static_cast<size_t>(cut) < out.size())
        out.resize(static_cast<size_t>(cut));
    std::ofstream f(argv[2], std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!f) {
        std::fprintf(stderr, "jawdata: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
