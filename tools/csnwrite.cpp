// csnwrite: writes a cutscene's table-of-contents entry as a CTOC asset and the cutscene
// asset ("CSN ") streamed from the pack file, from a text description (the format is
// documented in tools/lib/csnWriter.h).
//
//     csnwrite INPUT CTOC_OUTPUT CSN_OUTPUT [--gen DIR] [OPTION N]...
//     csnwrite --toc CTOC_OUTPUT [--gen DIR] INPUT...
//
// The second form writes one CTOC asset holding the entries of every INPUT in the order
// given: the table of contents of a pack with several cutscenes (a scene keeps only its
// first CTOC).
//
// Damaged variants for tests, written into both outputs where the field stands in both:
//     --recordcount N --chunkcount N --maxrecord N --buffera N --bufferb N --entrysize N
//     --viscount N --viswords N --cutcount N   the TOC entry's field, in place of the data's
//     --entrycount N    chunk 0's entry count
//     --shift N         added to the end offset of chunk 0
//     --cut N           keeps only the first N bytes of the cutscene asset

#include "tools/lib/csnWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

bool writeFile(const char* path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

bool readDescription(const char* path, const std::string& gen, csnDesc* desc) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "csnwrite: cannot read %s\n", path);
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string base = path;
    const size_t slash = base.rfind('/');
    base = slash == std::string::npos ? std::string() : base.substr(0, slash);
    std::string error;
    if (!csnParseDescription(text, base, gen, desc, &error)) {
        std::fprintf(stderr, "csnwrite: %s: %s\n", path, error.c_str());
        return false;
    }
    return true;
}

// csnwrite --toc CTOC_OUTPUT [--gen DIR] INPUT...
int writeToc(int argc, char** argv) {
    std::string gen;
    int first = 3;
    if (argc > 4 && std::strcmp(argv[3], "--gen") == 0) {
        gen = argv[4];
        first = 5;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: csnwrite --toc CTOC_OUTPUT [--gen DIR] INPUT...\n");
        return 2;
    }
    std::vector<csnDesc> descs(size_t(argc - first));
    for (int i = first; i < argc; i++)
        if (!readDescription(argv[i], gen, &descs[size_t(i - first)]))
            return 1;
    if (!writeFile(argv[2], csnWriteCtoc(descs))) {
        std::fprintf(stderr, "csnwrite: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--toc") == 0)
        return writeToc(argc, argv);
    if (argc < 4 || (argc - 4) % 2 != 0) {
        std::fprintf(stderr, "usage: csnwrite INPUT CTOC_OUTPUT CSN_OUTPUT [--gen DIR] "
                             "[OPTION N]...\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "csnwrite: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string base = argv[1];
    const size_t slash = base.rfind('/');
    base = slash == std::string::npos ? std::string() : base.substr(0, slash);
    std::string gen;
    for (int i = 4; i < argc; i += 2)
        if (std::strcmp(argv[i], "--gen") == 0)
            gen = argv[i + 1];

    csnDesc desc;
    std::string error;
    if (!csnParseDescription(text, base, gen, &desc, &error)) {
        std::fprintf(stderr, "csnwrite: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    long cut = -1;
    for (int i = 4; i < argc; i += 2) {
        const char* o = argv[i];
        if (std::strcmp(o, "--gen") == 0)
            continue;
        const int64_t v = std::strtoll(argv[i + 1], nullptr, 0);
        if (std::strcmp(o, "--recordcount") == 0)
            desc.recordCountOverride = v;
        else if (std::strcmp(o, "--chunkcount") == 0)
            desc.chunkCountOverride = v;
        else if (std::strcmp(o, "--maxrecord") == 0)
            desc.maxRecordOverride = v;
        else if (std::strcmp(o, "--buffera") == 0)
            desc.bufferAOverride = v;
        else if (std::strcmp(o, "--bufferb") == 0)
            desc.bufferBOverride = v;
        else if (std::strcmp(o, "--entrysize") == 0)
            desc.entrySizeOverride = v;
        else if (std::strcmp(o, "--viscount") == 0)
            desc.visCountOverride = v;
        else if (std::strcmp(o, "--viswords") == 0)
            desc.visWordsOverride = v;
        else if (std::strcmp(o, "--cutcount") == 0)
            desc.cutCountOverride = v;
        else if (std::strcmp(o, "--entrycount") == 0)
            desc.chunks[0].countOverride = v;
        else if (std::strcmp(o, "--shift") == 0)
            desc.offsetShift = {v};
        else if (std::strcmp(o, "--cut") == 0)
            cut = static_cast<long>(v);
        else {
            std::fprintf(stderr, "csnwrite: unknown option %s\n", o);
            return 2;
        }
    }
    std::vector<uint8_t> file = csnWriteFile(desc);
    if (cut >= 0 && static_cast<size_t>(cut) < file.size())
        file.resize(static_cast<size_t>(cut));
    if (!writeFile(argv[2], csnWriteCtoc({desc}))) {
        std::fprintf(stderr, "csnwrite: cannot write %s\n", argv[2]);
        return 1;
    }
    if (!writeFile(argv[3], file)) {
        std::fprintf(stderr, "csnwrite: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
