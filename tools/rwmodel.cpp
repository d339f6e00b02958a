// rwmodel: writes a model file or a texture dictionary in the rendering kit's chunk format.
//
//     rwmodel box OUTPUT LX LY LZ HX HY HZ R G B A [TEXTURE]
//         a box from (LX, LY, LZ) to (HX, HY, HZ) of one material in colour R G B A
//         (0..255 each), textured by the texture named TEXTURE when given
//     rwmodel litbox OUTPUT LX LY LZ HX HY HZ R G B A [TEXTURE]
//         the same box without prelit colours: the world's lights light it and its
//         material colour tints it
//     rwmodel ball OUTPUT RADIUS R G B A [TEXTURE]
//         a ball of that radius around the origin (12 bands of 16 quads), lit by the
//         world's lights and tinted by its material colour R G B A, textured when TEXTURE
//         is given
//     rwmodel figure OUTPUT
//         the skinned standing figure: eight bones (a root on the ground, hips, torso,
//         head, left thigh, left shin, right thigh, right shin), 1.8 units tall, feet at
//         y = 0; lit by the world's lights and tinted by its materials' colours
//     rwmodel checker OUTPUT NAME SIZE CELL R1 G1 B1 R2 G2 B2
//         a texture dictionary holding one SIZE x SIZE texture named NAME, checkered in
//         squares of CELL pixels of the two colours
//
// A model command followed by --colltree[=LEAF] gives each geometry the collision plugin's
// tree over its triangles, split into leaves of at most LEAF triangles (4 by default,
// 1..254), with a map from the tree's slots to the triangles.
// A model may end in any number of "tag X Y Z": each writes a "VJ_Tags" record at that
// point, bound like the nearest vertex.

#include "tools/lib/mdlWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

int usage() {
    std::fprintf(stderr, "usage: rwmodel box|litbox OUTPUT LX LY LZ HX HY HZ R G B A [TEXTURE] "
                         "| ball OUTPUT RADIUS R G B A [TEXTURE] "
                         "[--colltree[=LEAF]]\n"
                         "       rwmodel figure OUTPUT [--colltree[=LEAF]]\n"
                         "       rwmodel checker OUTPUT NAME SIZE CELL R1 G1 B1 R2 G2 B2\n");
    return 2;
}

// Takes a trailing --colltree[=LEAF] off the arguments: its leaf size, 0 without one, -1
// when malformed.
int collTreeOption(int& argc, char** argv) {
    if (argc < 2 || std::strncmp(argv[argc - 1], "--colltree", 10) != 0)
        return 0;
    const char* rest = argv[argc - 1] + 10;
    argc--;
    if (*rest == '\0')
        return 4;
    if (*rest != '=')
        return -1;
    char* stop = nullptr;
    const long n = std::strtol(rest + 1, &stop, 10);
    return (stop == rest + 1 || *stop != '\0' || n < 1 || n > 254) ? -1 : int(n);
}

uint8_t byteArg(const char* s) {
    return static_cast<uint8_t>(std::strtoul(s, nullptr, 0) & 0xFF);
}

} // namespace

int main(int argc, char** argv) {
    const int collLeaf = collTreeOption(argc, argv);
    if (argc < 3 || collLeaf < 0)
        return usage();
    const std::string kind = argv[1];
    if (collLeaf > 0 && kind == "checker")
        return usage();
    auto withTrees = [&](mdlClump& c) {
        if (collLeaf > 0)
            for (mdlGeometry& g : c.geometries)
                mdlAttachCollTree(g, collLeaf);
    };
    std::vector<mdlVec3> tags;
    while (argc >= 7 && std::strcmp(argv[argc - 4], "tag") == 0) {
        tags.insert(tags.begin(),
                    {std::strtof(argv[argc - 3], nullptr), std::strtof(argv[argc - 2], nullptr),
                     std::strtof(argv[argc - 1], nullptr)});
        argc -= 4;
    }
    auto tagged = [&](mdlClump c) {
        for (const mdlVec3& t : tags)
            mdlAddTag(c.geometries[0], t);
        return c;
    };
    std::vector<uint8_t> out;
    if ((kind == "box" || kind == "litbox") && (argc == 13 || argc == 14)) {
        const mdlVec3 lo = {std::strtof(argv[3], nullptr), std::strtof(argv[4], nullptr),
                            std::strtof(argv[5], nullptr)};
        const mdlVec3 hi = {std::strtof(argv[6], nullptr), std::strtof(argv[7], nullptr),
                            std::strtof(argv[8], nullptr)};
        mdlClump box = mdlBox(
            lo, hi, {byteArg(argv[9]), byteArg(argv[10]), byteArg(argv[11]), byteArg(argv[12])},
            argc == 14 ? argv[13] : "");
        if (kind == "litbox") {
            box.geometries[0].prelit.clear();
            box.geometries[0].modulate = true;
        }
        withTrees(box);
        out = mdlWriteClump(tagged(box));
    } else if (kind == "ball" && (argc == 8 || argc == 9)) {
        const float r = std::strtof(argv[3], nullptr);
        if (!(r > 0.0f))
            return usage();
        mdlClump ball = mdlBall(
            r, 12, 16, {byteArg(argv[4]), byteArg(argv[5]), byteArg(argv[6]), byteArg(argv[7])},
            argc == 9 ? argv[8] : "");
        ball.geometries[0].prelit.clear();
        ball.geometries[0].modulate = true;
        withTrees(ball);
        out = mdlWriteClump(tagged(ball));
    } else if (kind == "figure" && argc == 3) {
        mdlClump figure = mdlFigure();
        figure.geometries[0].prelit.clear();
        figure.geometries[0].modulate = true;
        withTrees(figure);
        out = mdlWriteClump(tagged(figure));
    } else if (kind == "checker" && argc == 12) {
        const uint32_t size = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 0));
        const uint32_t cell = static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 0));
        if (size == 0 || size > 1024 || cell == 0)
            return usage();
        out = mdlWriteTexDict({mdlChecker(
            argv[3], size, cell, {byteArg(argv[6]), byteArg(argv[7]), byteArg(argv[8]), 255},
            {byteArg(argv[9]), byteArg(argv[10]), byteArg(argv[11]), 255})});
    } else {
        return usage();
    }
    std::ofstream f(argv[2], std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!f) {
        std::fprintf(stderr, "rwmodel: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
