// colltree: builds the collision tree of a piece of level geometry from a list of
// triangles and writes the body of its collision chunk (0xBEEF01).
//
//     colltree TRIANGLES BODY [--version 3|5] [--leaf N] [--corners FILE]
//
// TRIANGLES holds one triangle per line (see collTreeParseText in
// tools/lib/collTreeWriter.h): nine coordinates, flags, node [atomic vertex]. How the
// tree is split is described in that header. With version 5 (the default) the vertex
// references index a corner array of three corners per triangle in input order, written
// to the --corners file (12 big-endian bytes per corner); with version 3 they carry each
// triangle's atomic and vertex numbers.

#include "tools/lib/collTreeWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return static_cast<bool>(f);
}

} // namespace

int main(int argc, char** argv) {
    std::string in, out, corners;
    collTreeOptions opt;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--version") == 0 && i + 1 < argc)
            opt.version = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--leaf") == 0 && i + 1 < argc)
            opt.leafSize = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--corners") == 0 && i + 1 < argc)
            corners = argv[++i];
        else if (in.empty())
            in = argv[i];
        else if (out.empty())
            out = argv[i];
        else
            in.clear(), i = argc;
    }
    if (in.empty() || out.empty()) {
        std::fprintf(stderr, "usage: colltree TRIANGLES BODY [--version 3|5] [--leaf N] "
                             "[--corners FILE]\n");
        return 2;
    }
    std::ifstream f(in, std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "colltree: cannot read %s\n", in.c_str());
        return 1;
    }
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<collTreeTriangle> tris;
    collTreeOutput result;
    std::string error;
    if (!collTreeParseText(text, &tris, &error) || !collTreeBuild(tris, opt, &result, &error)) {
        std::fprintf(stderr, "%s: %s\n", in.c_str(), error.c_str());
        return 1;
    }
    if (!writeBytes(out, result.body)) {
        std::fprintf(stderr, "colltree: cannot write %s\n", out.c_str());
        return 1;
    }
    if (!corners.empty() && !writeBytes(corners, result.vertices)) {
        std::fprintf(stderr, "colltree: cannot write %s\n", corners.c_str());
        return 1;
    }
    return 0;
}
