// animtable: writes an animation-table asset ("ATBL") from text (the format is documented in
// tools/lib/atblWriter.h).
//
//     animtable INPUT OUTPUT [--cut N] [--rawcount N] [--filecount N] [--statecount N]
//
// Damaged variants for tests: --cut keeps only the first N bytes; the count options write
// another count than the data has.

#include "tools/lib/atblWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3 || (argc - 3) % 2 != 0) {
        std::fprintf(stderr, "usage: animtable INPUT OUTPUT [--cut N] [--rawcount N] "
                             "[--filecount N] [--statecount N]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "animtable: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    atblDesc desc;
    std::string error;
    if (!atblParseDescription(text, &desc, &error)) {
        std::fprintf(stderr, "animtable: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    long cut = -1;
    for (int i = 3; i < argc; i += 2) {
        const uint32_t v = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 0));
        if (std::strcmp(argv[i], "--cut") == 0)
            cut = static_cast<long>(v);
        else if (std::strcmp(argv[i], "--rawcount") == 0)
            desc.rawCount = v;
        else if (std::strcmp(argv[i], "--filecount") == 0)
            desc.fileCount = v;
        else if (std::strcmp(argv[i], "--statecount") == 0)
            desc.stateCount = v;
        else {
            std::fprintf(stderr, "animtable: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    std::vector<uint8_t> out = atblWrite(desc);
    if (cut >= 0 && static_cast<size_t>(cut) < out.size())
        out.resize(static_cast<size_t>(cut));
    std::ofstream f(argv[2], std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!f) {
        std::fprintf(stderr, "animtable: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
