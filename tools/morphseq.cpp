// morphseq: writes a morph sequence ("QSPM") or morph target data ("MPHT") from text.
//
//     morphseq seq INPUT OUTPUT [--cut N] [--keycount N]
//     morphseq targets INPUT OUTPUT [--cut N] [--vertexcount N]
//
// A sequence's text, one statement a line ("#" starts a comment):
//     names                        the names follow the model table
//     model ATOMIC TARGETS         a model: asset names (ids are their hashes; "-" for none)
//     key TIME MODEL RATE SCALE T0 T1 T2 T3 S0 S1 S2 S3 E0 E1 E2 E3
//                                  a key: time, model index, interpolation rate, vertex
//                                  scale, four target indices (-1 none), start and end weights
// Target data's text:
//     vertices N                   vertex count
//     scale S                      vertex scale
//     normals                      each target carries normals
//     target                       starts a target: then 3 x N position components and, with
//                                  normals, 3 x N normal components (16384 = 1.0)
// Damaged variants for tests: --cut keeps only the first N bytes; --keycount and
// --vertexcount write another count than the data has.

#include "core/str/xString.h"
#include "tools/lib/morphWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr, "usage: morphseq seq|targets INPUT OUTPUT [--cut N] [--keycount N] "
                         "[--vertexcount N]\n");
    return 2;
}

int fail(const char* input, int line, const char* what) {
    std::fprintf(stderr, "morphseq: %s:%d: %s\n", input, line, what);
    return 1;
}

uint32_t idOf(const std::string& name) {
    return name == "-" ? 0 : xStrHash(name.c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4 || (argc - 4) % 2 != 0)
        return usage();
    const std::string kind = argv[1];
    long cut = -1, keyCount = -1, vertexCount = -1;
    for (int i = 4; i < argc; i += 2) {
        const long v = std::strtol(argv[i + 1], nullptr, 0);
        if (std::strcmp(argv[i], "--cut") == 0)
            cut = v;
        else if (std::strcmp(argv[i], "--keycount") == 0)
            keyCount = v;
        else if (std::strcmp(argv[i], "--vertexcount") == 0)
            vertexCount = v;
        else
            return usage();
    }
    std::ifstream in(argv[2]);
    if (!in) {
        std::fprintf(stderr, "morphseq: cannot read %s\n", argv[2]);
        return 1;
    }
    morphSeqDesc seq;
    morphTargetsDesc targets;
    std::string text;
    int lineNo = 0;
    for (std::string line; std::getline(in, line);) {
        lineNo++;
        line = line.substr(0, line.find('#'));
        std::istringstream ls(line);
        std::string word;
        if (!(ls >> word))
            continue;
        if (kind == "seq" && word == "names") {
            seq.names = true;
        } else if (kind == "seq" && word == "model") {
            morphModelDesc m;
            if (!(ls >> m.atomicName >> m.targetsName))
                return fail(argv[2], lineNo, "model needs two names");
            m.atomicID = idOf(m.atomicName);
            m.targetsID = idOf(m.targetsName);
            seq.models.push_back(m);
        } else if (kind == "seq" && word == "key") {
            morphKeyDesc k;
            if (!(ls >> k.time >> k.model >> k.rate >> k.scale))
                return fail(argv[2], lineNo, "key needs time, model, rate and scale");
            for (int32_t& t : k.targets)
                ls >> t;
            for (auto* w : {&k.start, &k.end})
                for (int16_t& v : *w)
                    ls >> v;
            if (!ls)
                return fail(argv[2], lineNo, "key needs four targets and eight weights");
            seq.keys.push_back(k);
        } else if (kind == "targets" && word == "vertices") {
            ls >> targets.vertexCount;
        } else if (kind == "targets" && word == "scale") {
            ls >> targets.scale;
        } else if (kind == "targets" && word == "normals") {
            targets.normals = true;
        } else if (kind == "targets" && word == "target") {
            targets.targets.emplace_back();
        } else if (kind == "targets" && !targets.targets.empty()) {
            // Components of the current target.
            std::istringstream all(line);
            for (long v; all >> v;)
                targets.targets.back().push_back(static_cast<int16_t>(v));
        } else {
            return fail(argv[2], lineNo, "unknown statement");
        }
    }
    std::vector<uint8_t> out;
    if (kind == "seq") {
        out = morphWriteSeq(seq);
        if (keyCount >= 0)
            for (int i = 0; i < 4; i++)
                out[8 + i] = static_cast<uint8_t>(keyCount >> (24 - 8 * i));
    } else if (kind == "targets") {
        out = morphWriteTargets(targets);
        if (vertexCount >= 0) {
            out[6] = static_cast<uint8_t>(vertexCount >> 8);
            out[7] = static_cast<uint8_t>(vertexCount);
        }
    } else {
        return usage();
    }
    if (cut >= 0 && static_cast<size_t>(cut) < out.size())
        out.resize(static_cast<size_t>(cut));
    std::ofstream f(argv[3], std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!f) {
        std::fprintf(stderr, "morphseq: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
