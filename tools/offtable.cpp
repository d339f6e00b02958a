// offtable: writes the final boss's offset tables (the layout and the description format are
// documented in tools/lib/offsetTableWriter.h).
//
//     offtable INPUT OUTPUT [--cut N] [--count N] [--offset R N]
//
// Damaged variants for tests and fuzz seeds: --cut keeps only the first N bytes; --count
// writes N as the record count; --offset writes N as record R's table offset.

#include "tools/lib/offsetTableWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    auto usage = [] {
        std::fprintf(stderr, "usage: offtable INPUT OUTPUT [--cut N] [--count N] [--offset R N]\n");
        return 2;
    };
    if (argc < 3)
        return usage();
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "offtable: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    offtableDesc desc;
    std::string error;
    if (!offtableParseDescription(text, &desc, &error)) {
        std::fprintf(stderr, "offtable: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    long cut = -1;
    for (int i = 3; i < argc; i++) {
        auto value = [&](int k) {
            return static_cast<uint32_t>(std::strtoul(argv[k], nullptr, 0));
        };
        if (std::strcmp(argv[i], "--cut") == 0 && i + 1 < argc) {
            cut = static_cast<long>(value(++i));
        } else if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc) {
            desc.recordCount = value(++i);
        } else if (std::strcmp(argv[i], "--offset") == 0 && i + 2 < argc) {
            const uint32_t r = value(++i);
            if (r >= desc.records.size())
                return usage();
            desc.records[r].tableOffset = value(++i);
        } else {
            return usage();
        }
    }
    std::vector<uint8_t> out = offtableWrite(desc);
    if (cut >= 0 && static_cast<size_t>(cut) < out.size())
        out.resize(static_cast<size_t>(cut));
    std::ofstream f(argv[2], std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!f) {
        std::fprintf(stderr, "offtable: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
