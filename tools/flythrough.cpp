// flythrough: writes fly-through data ("FLY ") from a description of key poses (the format
// is documented in tools/lib/flyWriter.h).
//
//     flythrough INPUT OUTPUT [--cut N]
//
// A damaged variant for tests: --cut keeps only the first N bytes.

#include "tools/lib/flyWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: flythrough INPUT OUTPUT [--cut N]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "flythrough: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<flyKey> keys;
    std::string error;
    if (!flyParseDescription(text, &keys, &error)) {
        std::fprintf(stderr, "flythrough: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    long cut = -1;
    if (argc == 5) {
        if (std::strcmp(argv[3], "--cut") != 0) {
            std::fprintf(stderr, "flythrough: unknown option %s\n", argv[3]);
            return 2;
        }
        cut = std::strtol(argv[4], nullptr, 0);
    }
    std::vector<uint8_t> out = flyWrite(flyPath(keys));
    if (cut >= 0 && static_cast<size_t>(cut) < out.size())
        out.resize(static_cast<size_t>(cut));
    std::ofstream f(argv[2], std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!f) {
        std::fprintf(stderr, "flythrough: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
