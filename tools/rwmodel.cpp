// rwmodel: writes a model file or a texture dictionary in the rendering kit's chunk format.
//
//     rwmodel box OUTPUT LX LY LZ HX HY HZ R G B A [TEXTURE]
//         a box from (LX, LY, LZ) to (HX, HY, HZ) of one material in colour R G B A
//         (0..255 each), textured by the texture named TEXTURE when given
//     rwmodel litbox OUTPUT LX LY LZ HX HY HZ R G B A [TEXTURE]
//         the same box without prelit colours: the world's lights light it and its
//         material colour tints it
//     rwmodel tintbox OUTPUT LX LY LZ HX HY HZ R G B A [TEXTURE]
//         the same box with white prelit colours that its material colour tints: it shows
//         its colour with or without lights
//     rwmodel crate OUTPUT LX LY LZ HX HY HZ WALL R G B A [TEXTURE]
//         an open crate filling the box from (LX, LY, LZ) to (HX, HY, HZ): four side walls
//         WALL thick, with neither lid nor floor, tinted as `tintbox`; something inside it
//         stands on whatever the crate stands on, with nothing over its head
//     rwmodel ball OUTPUT RADIUS R G B A [TEXTURE]
//         a ball of that radius around the origin (12 bands of 16 quads), lit by the
//         world's lights and tinted by its material colour R G B A, textured when TEXTURE
//         is given
//     rwmodel bubble OUTPUT RADIUS BONES R G B A
//         the ball of `ball` around the origin, skinned wholly to the first
//         bone of a chain of BONES bones (1..64) whose joints all sit at the origin: a model
//         whose later bones an animation may carry anywhere while the ball follows the first
//     rwmodel grid OUTPUT HALFX HALFZ CELLS R G B A [TEXTURE]
//         a flat sheet facing up at y = 0, x within HALFX and z within HALFZ, cut into
//         CELLS x CELLS quads (1..128) so that a program moving its vertices bends it
//         smoothly; white prelit colours that its material colour R G B A tints (it shows
//         its colour with or without lights), its texture (when given) repeating once a cell
//     rwmodel torus OUTPUT RADIUS TUBE SEGMENTS SIDES R G B A [TEXTURE]
//         a ring round the z axis, standing in the xy plane: its middle circle of radius
//         RADIUS, its tube TUBE thick each side; SEGMENTS quads round the ring, SIDES round
//         the tube (2 x SEGMENTS x SIDES triangles); white prelit colours that its material
//         colour tints (it shows its colour with or without lights), textured when TEXTURE
//         is given
//     rwmodel flattorus OUTPUT RADIUS TUBE SEGMENTS SIDES R G B A [TEXTURE]
//         the same ring lying in the xz plane round the y axis (a splash ring on the ground,
//         whose height a y scale raises)
//     rwmodel figure OUTPUT [CR CG CB SR SG SB] [--rigid]
//         the skinned standing figure: eight bones (a root on the ground, hips, torso,
//         head, left thigh, left shin, right thigh, right shin), 1.8 units tall, feet at
//         y = 0; lit by the world's lights and tinted by its materials' colours (cloth
//         CR CG CB and skin SR SG SB when given); --rigid binds every vertex to the root
//         bone alone, so the figure stands whole while no animation poses its limbs
//     rwmodel rig OUTPUT RIGFILE [--static]
//         a skinned model of boxes and balls on bones described in the text file RIGFILE
//         (the format is documented at mdlParseRig in tools/lib/mdlWriter.h); lit by the
//         world's lights and tinted by each part's colour; --static writes the rig at rest
//         as a plain model, without its skin and bones
//     rwmodel car OUTPUT DAMAGE
//         the drivable car: 32 bones hanging from a root bone on the ground; with the model's
//         root matrix as matrix 0: chassis 2, tyres 3, 5, 7, 9, bun top 10, propeller 12,
//         nozzle 14, streak anchors 26 and 27, brake lights 30 and 31; 3.2 units long along
//         +z, lit by the world's lights; DAMAGE 0..3 paints it intact, dented, battered (no
//         propeller) or burnt out
//     rwmodel cord OUTPUT BONES LOWBONE JX JY JZ LX LY LZ HIGHBONE HX HY HZ WIDTH R G B A
//         a square tube WIDTH across from (LX, LY, LZ) up to (HX, HY, HZ), skinned to a chain
//         of BONES bones: its lower end weighs wholly on bone LOWBONE, whose joint is at
//         (JX, JY, JZ), its upper end on bone HIGHBONE, whose joint is the upper end itself;
//         so a program that places those two bones stretches the tube between them. Lit and
//         tinted by its colour R G B A
//     rwmodel hand OUTPUT R G B
//         a flat open hand of boxes in the colour R G B (prelit, so it shows without
//         lights): the arm running up from y = -1.45 to the wrist at y = 0.15, the palm up to
//         y = 0.37 and four fingers up to y = 0.71, across x = -0.3..0.3, the thumb out to
//         x = -0.42; 0.1 thick about z = 0
//     rwmodel face OUTPUT
//         a flat prelit face, 1 unit across, facing +z: a 7 x 7 grid of vertices (row by row
//         from the top-left, x = column / 6 - 0.5, y = 0.5 - row / 6) with brows on row 1,
//         eyes on row 2 and a mouth on row 5, for morph targets to move
//     rwmodel checker OUTPUT NAME SIZE CELL R1 G1 B1 R2 G2 B2 [FORMAT[:PALETTE] [MIPS]]
//         a texture dictionary holding one SIZE x SIZE texture named NAME, checkered in
//         squares of CELL pixels of the two colours, written in the console texture
//         format FORMAT (I4 I8 IA4 IA8 RGB565 RGB5A3 RGBA8 C4 C8 C14X2 CMPR; default
//         RGBA8) with the palette format PALETTE for C4, C8 and C14X2 (IA8 RGB565 RGB5A3;
//         default RGB565) and MIPS levels (default 1)
//     rwmodel picture OUTPUT NAME PICTURE [FORMAT]
//         a texture dictionary holding one texture named NAME: the picture described as text
//         in the file PICTURE (the form tplwrite reads, tools/lib/tplWriter.h: any width and
//         height), linear and clamped in u and v, written in the console texture format
//         FORMAT (default RGBA8)
//     rwmodel round OUTPUT NAME SIZE
//         a texture dictionary holding one SIZE x SIZE RGBA8 texture named NAME: white, its
//         alpha 255 in the middle falling smoothly to 0 at the inscribed circle and beyond,
//         clamped in u and v (a soft round blob)
//     rwmodel glow OUTPUT NAME SIZE
//         the same blob as a glow to be added to a picture: opaque, its colour white in the
//         middle falling to black at the rim
//     rwmodel flames OUTPUT NAME CELL tall|short
//         a texture dictionary holding one 4 CELL x 8 CELL RGBA8 texture named NAME: a
//         flip-book of 32 flame frames (4 columns, 8 rows, read row by row) to be added to a
//         picture, each a tongue of fire on its cell's bottom edge, tall or short
//     rwmodel round|glow OUTPUT NAME SIZE R G B
//         the same, tinted R G B (0..255) in place of white
//     rwmodel note OUTPUT NAME SIZE
//         a texture dictionary holding one SIZE x SIZE RGBA8 texture named NAME: a 2 x 2
//         sheet of music notes (quavers top left and bottom right, crotchets in the others),
//         each white and opaque on black and clear (so the same added or blended), its head
//         at the cell's lower left and its stem up the head's right, clamped in u and v
//     rwmodel band OUTPUT NAME SIZE
//         a texture dictionary holding one SIZE x SIZE RGBA8 texture named NAME: white, its
//         alpha 255 along the middle row falling smoothly to 0 at the top and bottom edges,
//         the same all along u, repeating in u and clamped in v (a strip's glowing core)
//     rwmodel ringline OUTPUT NAME SIZE
//         a texture dictionary holding one SIZE x SIZE RGBA8 texture named NAME: white, its
//         alpha a soft ring round the middle (full at 0.75 of the half size, nothing inside
//         0.5 and outside 0.95), clamped in u and v (a reticle, a blast ring)
//     rwmodel streaks OUTPUT NAME SIZE
//         a texture dictionary holding one SIZE x SIZE RGBA8 texture named NAME: white dashes
//         running along v in the outer quarters of u (the middle half clear), of lengths
//         that vary from column to column; repeating in v and clamped in u, so the dashes
//         stream when the texture scrolls in v (speed lines)
//     rwmodel zorvath OUTPUT RIGFILE
//         the final boss: a rig as `rig` reads it, whose lines "part N" (0..4) put the boxes
//         and balls after them into the N-th of five skinned atomics that share the one
//         skeleton, in the order the game lists a model's atomics (before the first such
//         line, part 0); every part must hold something
//     rwmodel scope OUTPUT TEXTURE
//         the final boss's view model, three plain prelit atomics in the order the game lists
//         them, all facing +z about the z axis: the scope's ring (radius 0.7 round the axis,
//         6 out, where the beam leaves its three prongs), its cross hairs just inside it, and
//         the porthole, a disc of radius 0.64 filling the ring whose one material is textured
//         TEXTURE (u across, v down the disc). The game draws it at the boss's eye along his
//         beam, a little below and beside the point-of-view camera: this far out it stands in
//         that camera's view
//
// A model command followed by --colltree[=LEAF] gives each geometry the collision plugin's
// tree over its triangles, split into leaves of at most LEAF triangles (4 by default,
// 1..254), with a map from the tree's slots to the triangles.
// A model may end in any number of "tag X Y Z": each writes a "VJ_Tags" record at that
// point, bound like the nearest vertex.

#include "host/gfx/hostGxTexture.h"
#include "tools/lib/gxTexEncoder.h"
#include "tools/lib/mdlWriter.h"
#include "tools/lib/tplWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: rwmodel box|litbox|tintbox OUTPUT LX LY LZ HX HY HZ R G B A [TEXTURE] "
                 "| zorvath OUTPUT RIGFILE | scope OUTPUT TEXTURE "
                 "| crate OUTPUT LX LY LZ HX HY HZ WALL R G B A [TEXTURE] "
                 "| ball OUTPUT RADIUS R G B A [TEXTURE] "
                 "| flatball OUTPUT RADIUS HEIGHT R G B A [TEXTURE] "
                 "| chute OUTPUT HALFWIDTH HALFLENGTH R G B A [TEXTURE] "
                 "| grid OUTPUT HALFX HALFZ CELLS R G B A [TEXTURE] "
                 "| torus|flattorus OUTPUT RADIUS TUBE SEGMENTS SIDES R G B A [TEXTURE] "
                 "[--colltree[=LEAF]]\n"
                 "       rwmodel figure OUTPUT [CR CG CB SR SG SB] [--rigid] "
                 "[--colltree[=LEAF]]\n"
                 "       rwmodel rig OUTPUT RIGFILE [--static] [--colltree[=LEAF]]\n"
                 "       rwmodel car OUTPUT DAMAGE\n"
                 "       rwmodel cord OUTPUT BONES LOWBONE JX JY JZ LX LY LZ HIGHBONE "
                 "HX HY HZ WIDTH R G B A\n"
                 "       rwmodel hand OUTPUT R G B\n"
                 "       rwmodel face OUTPUT\n"
                 "       rwmodel checker OUTPUT NAME SIZE CELL R1 G1 B1 R2 G2 B2 "
                 "[FORMAT[:PALETTE] [MIPS]]\n"
                 "       rwmodel picture OUTPUT NAME PICTURE [FORMAT]\n"
                 "       rwmodel round OUTPUT NAME SIZE [R G B]\n"
                 "       rwmodel glow OUTPUT NAME SIZE [R G B]\n"
                 "       rwmodel glowgrid OUTPUT NAME SIZE\n"
                 "       rwmodel note OUTPUT NAME SIZE\n"
                 "       rwmodel band OUTPUT NAME SIZE\n"
                 "       rwmodel ringline OUTPUT NAME SIZE\n"
                 "       rwmodel streaks OUTPUT NAME SIZE\n"
                 "       rwmodel dust OUTPUT NAME SIZE\n"
                 "       rwmodel speedlines OUTPUT NAME SIZE\n"
                 "       rwmodel partex OUTPUT NAME SIZE\n");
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

mdlClump faceModel() {
    constexpr int side = 7;
    mdlClump clump;
    clump.frames.push_back(mdlFrame{});
    mdlGeometry g;
    for (int r = 0; r < side; r++)
        for (int c = 0; c < side; c++) {
            g.positions.push_back({c / 6.0f - 0.5f, 0.5f - r / 6.0f, 0.0f});
            std::array<uint8_t, 4> colour = {230, 180, 140, 255};
            const bool eye = r == 2 && (c == 2 || c == 4), mouth = r == 5 && c >= 2 && c <= 4;
            if (eye || mouth)
                colour = {60, 20, 20, 255};
            if (r == 1 && c >= 1 && c <= 5 && c != 3)
                colour = {90, 60, 30, 255};
            g.prelit.push_back(colour);
        }
    for (int r = 0; r + 1 < side; r++)
        for (int c = 0; c + 1 < side; c++) {
            const uint16_t a = static_cast<uint16_t>(r * side + c);
            const uint16_t b = static_cast<uint16_t>(a + 1), d = static_cast<uint16_t>(a + side),
                           e = static_cast<uint16_t>(a + side + 1);
            g.triangles.push_back({{a, d, b}, 0});
            g.triangles.push_back({{b, d, e}, 0});
        }
    g.materials.push_back(mdlMaterial{});
    clump.geometries.push_back(g);
    clump.atomics.push_back({0, 0});
    return clump;
}

// The cord: a square tube between two bones of a chain of `bones` (see the usage above).
mdlClump cordModel(int bones, int low, mdlVec3 lowJoint, mdlVec3 lo, int high, mdlVec3 hi,
                   float width, std::array<uint8_t, 4> rgba) {
    mdlClump c;
    c.frames.push_back(mdlFrame{}); // the model's root
    for (int b = 0; b < bones; b++) {
        mdlFrame f;
        f.parent = b == 0 ? 0 : b;
        f.hasNodeID = true;
        f.nodeID = 200 + b;
        c.frames.push_back(f);
    }
    // One chain: every bone the child of the one before; the last one a leaf.
    for (int b = 0; b < bones; b++)
        c.frames[1].hierarchy.push_back({200 + b, b + 1 == bones ? 1u : 0u});

    mdlGeometry g;
    g.hasSkin = true;
    g.skin.numBones = static_cast<uint8_t>(bones);
    g.skin.usedBones = {static_cast<uint8_t>(low), static_cast<uint8_t>(high)};
    for (int b = 0; b < bones; b++) {
        const mdlVec3 j = b == low ? lowJoint : (b == high ? hi : mdlVec3{0, 0, 0});
        g.skin.skinToBone.push_back({1, 0, 0, 0, 1, 0, 0, 0, 1, -j.x, -j.y, -j.z});
    }
    mdlMaterial m;
    m.rgba = rgba;
    g.materials = {m};
    // Four sides, each a quad of its own with its outward normal.
    const float h = 0.5f * width;
    const float side[4][2] = {{h, -h}, {h, h}, {-h, h}, {-h, -h}};
    for (int k = 0; k < 4; k++) {
        const float* a = side[k];
        const float* b = side[(k + 1) % 4];
        const mdlVec3 n = {a[0] + b[0], 0.0f, a[1] + b[1]};
        const float len = std::sqrt(n.x * n.x + n.z * n.z);
        const uint16_t first = static_cast<uint16_t>(g.positions.size());
        const mdlVec3 corners[4] = {{lo.x + a[0], lo.y, lo.z + a[1]},
                                    {lo.x + b[0], lo.y, lo.z + b[1]},
                                    {hi.x + b[0], hi.y, hi.z + b[1]},
                                    {hi.x + a[0], hi.y, hi.z + a[1]}};
        for (int v = 0; v < 4; v++) {
            g.positions.push_back(corners[v]);
            g.normals.push_back({n.x / len, 0.0f, n.z / len});
            g.uvs.push_back({v == 1 || v == 2 ? 1.0f : 0.0f, v >= 2 ? 1.0f : 0.0f});
            const uint8_t bone = static_cast<uint8_t>(v < 2 ? low : high);
            g.skin.indices.push_back({bone, 0, 0, 0});
            g.skin.weights.push_back({1.0f, 0.0f, 0.0f, 0.0f});
        }
        g.triangles.push_back({{first, uint16_t(first + 2), uint16_t(first + 1)}, 0});
        g.triangles.push_back({{first, uint16_t(first + 3), uint16_t(first + 2)}, 0});
    }
    g.modulate = true;
    c.geometries.push_back(std::move(g));
    c.atomics.push_back({0, 0});
    return c;
}

// A ball on the first bone of a chain, the chain's frames as the cord's.
mdlClump bubbleModel(float r, int bones, std::array<uint8_t, 4> rgba) {
    mdlClump c = mdlBall(r, 12, 16, rgba);
    mdlFrame root = c.frames[0];
    c.frames.clear();
    c.frames.push_back(root);
    for (int b = 0; b < bones; b++) {
        mdlFrame f;
        f.parent = b == 0 ? 0 : b;
        f.hasNodeID = true;
        f.nodeID = 300 + b;
        c.frames.push_back(f);
    }
    for (int b = 0; b < bones; b++)
        c.frames[1].hierarchy.push_back({300 + b, b + 1 == bones ? 1u : 0u});
    mdlGeometry& g = c.geometries[0];
    g.prelit.clear();
    g.modulate = true;
    g.hasSkin = true;
    g.skin.numBones = static_cast<uint8_t>(bones);
    g.skin.usedBones = {0};
    for (int b = 0; b < bones; b++)
        g.skin.skinToBone.push_back({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
    for (size_t i = 0; i < g.positions.size(); i++) {
        g.skin.indices.push_back({0, 0, 0, 0});
        g.skin.weights.push_back({1.0f, 0.0f, 0.0f, 0.0f});
    }
    return c;
}

// The final boss's five skinned parts: the rig text with "part N" lines taken out, and the
// part of each box and ball in the order they come.
bool zorvathModel(const std::string& text, mdlClump* out, std::string* error) {
    constexpr int kParts = 5;
    std::string rigText;
    std::vector<int> partOf;
    int part = 0;
    size_t start = 0;
    int lineNo = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        lineNo++;
        const std::string code = line.substr(0, line.find('#'));
        char word[16] = {};
        int n = -1;
        if (std::sscanf(code.c_str(), "%15s %d", word, &n) >= 1) {
            if (std::strcmp(word, "part") == 0) {
                if (n < 0 || n >= kParts) {
                    *error = "line " + std::to_string(lineNo) + ": \"part\" needs 0 to 4";
                    return false;
                }
                part = n;
                line = "# " + line; // keeps the line count for the rig's messages
            } else if (std::strcmp(word, "box") == 0 || std::strcmp(word, "ball") == 0) {
                partOf.push_back(part);
            }
        }
        rigText += line + "\n";
    }
    mdlRigDesc rig;
    if (!mdlParseRig(rigText, &rig, error))
        return false;
    mdlClump clump;
    for (int k = 0; k < kParts; k++) {
        mdlRigDesc one = rig;
        one.parts.clear();
        for (size_t i = 0; i < rig.parts.size() && i < partOf.size(); i++)
            if (partOf[i] == k)
                one.parts.push_back(rig.parts[i]);
        if (one.parts.empty()) {
            *error = "part " + std::to_string(k) + " holds nothing";
            return false;
        }
        mdlClump c = mdlRig(one);
        if (k == 0) {
            clump = std::move(c);
            continue;
        }
        clump.geometries.push_back(std::move(c.geometries[0]));
        clump.atomics.push_back({0, static_cast<uint32_t>(k)});
    }
    // The reader lists a clump's atomics in the reverse of the stream's order: the last
    // part is written first.
    std::reverse(clump.atomics.begin(), clump.atomics.end());
    *out = std::move(clump);
    return true;
}

// The final boss's view model (see the usage above).
mdlClump scopeModel(const std::string& texture) {
    mdlClump c;
    c.frames.push_back(mdlFrame{});
    auto plain = [](std::array<uint8_t, 4> rgba) {
        mdlGeometry g;
        mdlMaterial m;
        m.rgba = rgba;
        g.materials.push_back(m);
        g.lit = false;
        return g;
    };
    // The ring: a torus round the z axis through the beam's prongs, six units out.
    const float kOut = 6.0f, kRing = 0.7f, kDisc = 0.64f;
    mdlClump torus = mdlTorus(kRing, 0.06f, 24, 6, {90, 110, 100, 255});
    mdlGeometry ring = torus.geometries[0];
    for (mdlVec3& p : ring.positions)
        p.z += kOut;
    // The cross hairs: two thin bars across the ring, a little nearer than the porthole.
    mdlGeometry hairs = plain({40, 60, 40, 255});
    mdlAddBox(hairs, {-kDisc, -0.01f, kOut - 0.03f}, {kDisc, 0.01f, kOut - 0.02f}, 0);
    mdlAddBox(hairs, {-0.01f, -kDisc, kOut - 0.03f}, {0.01f, kDisc, kOut - 0.02f}, 0);
    // The porthole: a disc of 16 triangles round its middle.
    mdlGeometry disc = plain({255, 255, 255, 255});
    disc.materials[0].texture = texture;
    const int kRim = 16;
    disc.positions.push_back({0, 0, kOut});
    disc.uvs.push_back({0.5f, 0.5f});
    for (int i = 0; i < kRim; i++) {
        const float a = 6.2831853f * static_cast<float>(i) / kRim;
        const float x = std::cos(a), y = std::sin(a);
        disc.positions.push_back({kDisc * x, kDisc * y, kOut});
        disc.uvs.push_back({0.5f + 0.5f * x, 0.5f - 0.5f * y});
    }
    for (int i = 0; i < kRim; i++)
        disc.triangles.push_back(
            {{0, static_cast<uint16_t>(1 + i), static_cast<uint16_t>(1 + (i + 1) % kRim)}, 0});
    for (size_t i = 0; i < disc.positions.size(); i++) {
        disc.prelit.push_back({255, 255, 255, 255});
        disc.normals.push_back({0, 0, -1});
    }
    disc.modulate = true;
    c.geometries = {std::move(ring), std::move(hairs), std::move(disc)};
    c.atomics = {{0, 2}, {0, 1}, {0, 0}}; // listed by the reader the other way round
    return c;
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
    if ((kind == "box" || kind == "litbox" || kind == "tintbox") && (argc == 13 || argc == 14)) {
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
        if (kind == "tintbox")
            box.geometries[0].modulate = true;
        withTrees(box);
        out = mdlWriteClump(tagged(box));
    } else if (kind == "crate" && (argc == 14 || argc == 15)) {
        const mdlVec3 lo = {std::strtof(argv[3], nullptr), std::strtof(argv[4], nullptr),
                            std::strtof(argv[5], nullptr)};
        const mdlVec3 hi = {std::strtof(argv[6], nullptr), std::strtof(argv[7], nullptr),
                            std::strtof(argv[8], nullptr)};
        const float w = std::strtof(argv[9], nullptr);
        if (!(w > 0.0f) || !(2.0f * w < hi.x - lo.x) || !(2.0f * w < hi.z - lo.z) || !(hi.y > lo.y))
            return usage();
        mdlClump crate =
            mdlBox(lo, {lo.x + w, hi.y, hi.z},
                   {byteArg(argv[10]), byteArg(argv[11]), byteArg(argv[12]), byteArg(argv[13])},
                   argc == 15 ? argv[14] : "");
        mdlGeometry& g = crate.geometries[0];
        mdlAddBox(g, {hi.x - w, lo.y, lo.z}, {hi.x, hi.y, hi.z}, 0);
        mdlAddBox(g, {lo.x + w, lo.y, lo.z}, {hi.x - w, hi.y, lo.z + w}, 0);
        mdlAddBox(g, {lo.x + w, lo.y, hi.z - w}, {hi.x - w, hi.y, hi.z}, 0);
        g.modulate = true;
        withTrees(crate);
        out = mdlWriteClump(tagged(crate));
    } else if (kind == "chute" && (argc == 9 || argc == 10)) {
        // A lit quad facing up at y = 0, x and z within the half sizes; v runs from 0 at its
        // -z end to 1 at its +z end, so a slide track made of it runs toward -z.
        const float w = std::strtof(argv[3], nullptr);
        const float l = std::strtof(argv[4], nullptr);
        if (!(w > 0.0f) || !(l > 0.0f))
            return usage();
        mdlClump chute;
        chute.frames.push_back(mdlFrame{});
        mdlGeometry g;
        mdlMaterial m;
        m.rgba = {byteArg(argv[5]), byteArg(argv[6]), byteArg(argv[7]), byteArg(argv[8])};
        m.texture = argc == 10 ? argv[9] : "";
        g.materials.push_back(m);
        const mdlVec3 corners[4] = {{-w, 0, l}, {w, 0, l}, {w, 0, -l}, {-w, 0, -l}};
        const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        for (int k = 0; k < 4; k++) {
            g.positions.push_back(corners[k]);
            g.normals.push_back({0, 1, 0});
            g.uvs.push_back({uv[k][0], uv[k][1]});
        }
        g.triangles.push_back({{0, 1, 2}, 0});
        g.triangles.push_back({{0, 2, 3}, 0});
        g.modulate = true;
        chute.geometries.push_back(std::move(g));
        chute.atomics.push_back({0, 0});
        withTrees(chute);
        out = mdlWriteClump(tagged(chute));
    } else if (kind == "grid" && (argc == 10 || argc == 11)) {
        const float w = std::strtof(argv[3], nullptr);
        const float l = std::strtof(argv[4], nullptr);
        const long cells = std::strtol(argv[5], nullptr, 10);
        if (!(w > 0.0f) || !(l > 0.0f) || cells < 1 || cells > 128)
            return usage();
        mdlClump grid;
        grid.frames.push_back(mdlFrame{});
        mdlGeometry g;
        mdlMaterial m;
        m.rgba = {byteArg(argv[6]), byteArg(argv[7]), byteArg(argv[8]), byteArg(argv[9])};
        m.texture = argc == 11 ? argv[10] : "";
        g.materials.push_back(m);
        const int side = int(cells) + 1;
        for (int r = 0; r < side; r++)
            for (int c = 0; c < side; c++) {
                const float u = float(c) / float(cells), v = float(r) / float(cells);
                g.positions.push_back({-w + 2.0f * w * u, 0.0f, -l + 2.0f * l * v});
                g.normals.push_back({0, 1, 0});
                g.prelit.push_back({255, 255, 255, 255});
                g.uvs.push_back({float(c), float(r)});
            }
        for (int r = 0; r < int(cells); r++)
            for (int c = 0; c < int(cells); c++) {
                const uint16_t a = static_cast<uint16_t>(r * side + c);
                const uint16_t b = static_cast<uint16_t>(a + 1), d = static_cast<uint16_t>(a + side),
                               e = static_cast<uint16_t>(a + side + 1);
                g.triangles.push_back({{a, d, b}, 0});
                g.triangles.push_back({{b, d, e}, 0});
            }
        g.modulate = true;
        grid.geometries.push_back(std::move(g));
        grid.atomics.push_back({0, 0});
        withTrees(grid);
        out = mdlWriteClump(tagged(grid));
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
    } else if (kind == "flatball" && (argc == 9 || argc == 10)) {
        // A ball squashed to HEIGHT (its half-height): a puddle or a splat lying in xz.
        const float r = std::strtof(argv[3], nullptr);
        const float hgt = std::strtof(argv[4], nullptr);
        if (!(r > 0.0f) || !(hgt > 0.0f))
            return usage();
        mdlClump ball = mdlBall(
            r, 12, 16, {byteArg(argv[5]), byteArg(argv[6]), byteArg(argv[7]), byteArg(argv[8])},
            argc == 10 ? argv[9] : "");
        ball.geometries[0].prelit.clear();
        ball.geometries[0].modulate = true;
        for (mdlVec3& v : ball.geometries[0].positions)
            v.y *= hgt / r;
        withTrees(ball);
        out = mdlWriteClump(tagged(ball));
    } else if (kind == "bubble" && argc == 9) {
        const float r = std::strtof(argv[3], nullptr);
        const int bones = std::atoi(argv[4]);
        if (!(r > 0.0f) || bones < 1 || bones > 64)
            return usage();
        mdlClump bubble = bubbleModel(
            r, bones, {byteArg(argv[5]), byteArg(argv[6]), byteArg(argv[7]), byteArg(argv[8])});
        out = mdlWriteClump(tagged(bubble));
    } else if ((kind == "torus" || kind == "flattorus") && (argc == 11 || argc == 12)) {
        const float r = std::strtof(argv[3], nullptr);
        const float tube = std::strtof(argv[4], nullptr);
        const long segments = std::strtol(argv[5], nullptr, 10);
        const long sides = std::strtol(argv[6], nullptr, 10);
        // The vertex indices are 16 bits.
        if (!(r > 0.0f) || !(tube > 0.0f) || segments < 3 || sides < 3 ||
            (segments + 1) * (sides + 1) > 65535)
            return usage();
        mdlClump torus =
            mdlTorus(r, tube, int(segments), int(sides),
                     {byteArg(argv[7]), byteArg(argv[8]), byteArg(argv[9]), byteArg(argv[10])},
                     argc == 12 ? argv[11] : "");
        torus.geometries[0].modulate = true;
        // Turned a quarter about x, (x, y, z) to (x, -z, y): the ring round y.
        if (kind == "flattorus") {
            for (mdlVec3& v : torus.geometries[0].positions)
                v = {v.x, -v.z, v.y};
            for (mdlVec3& n : torus.geometries[0].normals)
                n = {n.x, -n.z, n.y};
        }
        withTrees(torus);
        out = mdlWriteClump(tagged(torus));
    } else if (kind == "figure" && (argc == 3 || argc == 4 || argc == 9 || argc == 10)) {
        const bool rigid = std::strcmp(argv[argc - 1], "--rigid") == 0;
        if (rigid)
            argc--;
        if (argc != 3 && argc != 9)
            return usage();
        mdlClump figure = mdlFigure();
        mdlGeometry& g = figure.geometries[0];
        if (argc == 9) {
            g.materials[0].rgba = {byteArg(argv[3]), byteArg(argv[4]), byteArg(argv[5]), 255};
            g.materials[1].rgba = {byteArg(argv[6]), byteArg(argv[7]), byteArg(argv[8]), 255};
        }
        if (rigid) {
            g.skin.usedBones = {0};
            for (auto& i : g.skin.indices)
                i = {0, 0, 0, 0};
            for (auto& w : g.skin.weights)
                w = {1.0f, 0.0f, 0.0f, 0.0f};
        }
        figure.geometries[0].prelit.clear();
        figure.geometries[0].modulate = true;
        withTrees(figure);
        out = mdlWriteClump(tagged(figure));
    } else if (kind == "rig" &&
               (argc == 4 || (argc == 5 && std::strcmp(argv[4], "--static") == 0))) {
        std::ifstream in(argv[3], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "rwmodel: cannot read %s\n", argv[3]);
            return 1;
        }
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        mdlRigDesc rig;
        std::string error;
        if (!mdlParseRig(text, &rig, &error)) {
            std::fprintf(stderr, "rwmodel: %s: %s\n", argv[3], error.c_str());
            return 1;
        }
        mdlClump model = mdlRig(rig);
        if (argc == 5) {
            // The rig at rest as a plain model: no skin, no bones, one frame.
            mdlGeometry& g = model.geometries[0];
            g.hasSkin = false;
            g.skin = {};
            model.frames.resize(1);
            model.frames[0].hierarchy.clear();
            for (mdlAtomic& a : model.atomics)
                a.frame = 0;
        }
        withTrees(model);
        out = mdlWriteClump(tagged(model));
    } else if (kind == "car" && argc == 4) {
        const long level = std::strtol(argv[3], nullptr, 10);
        if (level < 0 || level > 3)
            return usage();
        mdlClump car = mdlCar(static_cast<int>(level));
        withTrees(car);
        out = mdlWriteClump(tagged(car));
    } else if (kind == "cord" && argc == 20) {
        auto f = [&](int i) { return std::strtof(argv[i], nullptr); };
        const int bones = std::atoi(argv[3]), low = std::atoi(argv[4]), high = std::atoi(argv[11]);
        if (bones < 1 || bones > 64 || low < 0 || low >= bones || high < 0 || high >= bones ||
            low == high)
            return usage();
        mdlClump cord = cordModel(
            bones, low, {f(5), f(6), f(7)}, {f(8), f(9), f(10)}, high, {f(12), f(13), f(14)}, f(15),
            {byteArg(argv[16]), byteArg(argv[17]), byteArg(argv[18]), byteArg(argv[19])});
        out = mdlWriteClump(tagged(cord));
    } else if (kind == "hand" && argc == 6) {
        mdlClump hand;
        hand.frames.push_back(mdlFrame{});
        mdlGeometry g;
        mdlMaterial m;
        m.rgba = {byteArg(argv[3]), byteArg(argv[4]), byteArg(argv[5]), 255};
        g.materials.push_back(m);
        g.modulate = true;
        g.lit = false;
        mdlAddBox(g, {-0.22f, -1.45f, -0.05f}, {0.22f, 0.15f, 0.05f}, 0); // arm
        mdlAddBox(g, {-0.3f, 0.1f, -0.05f}, {0.3f, 0.37f, 0.05f}, 0);     // palm
        mdlAddBox(g, {-0.42f, 0.13f, -0.04f}, {-0.3f, 0.45f, 0.04f}, 0);  // thumb
        for (int k = 0; k < 4; k++) {
            const float x = -0.3f + 0.155f * static_cast<float>(k);
            const float top = k == 1 || k == 2 ? 0.71f : 0.65f;
            mdlAddBox(g, {x, 0.37f, -0.04f}, {x + 0.135f, top, 0.04f}, 0);
        }
        hand.geometries.push_back(std::move(g));
        hand.atomics.push_back({0, 0});
        out = mdlWriteClump(tagged(hand));
    } else if (kind == "zorvath" && argc == 4) {
        std::ifstream in(argv[3], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "rwmodel: cannot read %s\n", argv[3]);
            return 1;
        }
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        mdlClump model;
        std::string error;
        if (!zorvathModel(text, &model, &error)) {
            std::fprintf(stderr, "rwmodel: %s: %s\n", argv[3], error.c_str());
            return 1;
        }
        withTrees(model);
        out = mdlWriteClump(tagged(model));
    } else if (kind == "scope" && argc == 4) {
        mdlClump scope = scopeModel(argv[3]);
        withTrees(scope);
        out = mdlWriteClump(tagged(scope));
    } else if (kind == "face" && argc == 3) {
        mdlClump face = faceModel();
        withTrees(face);
        out = mdlWriteClump(tagged(face));
    } else if (kind == "checker" && argc >= 12 && argc <= 14) {
        const uint32_t size = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 0));
        const uint32_t cell = static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 0));
        if (size == 0 || size > 1024 || cell == 0)
            return usage();
        mdlTexture t = mdlChecker(argv[3], size, cell,
                                  {byteArg(argv[6]), byteArg(argv[7]), byteArg(argv[8]), 255},
                                  {byteArg(argv[9]), byteArg(argv[10]), byteArg(argv[11]), 255});
        if (argc >= 13) {
            const std::string formatArg = argv[12];
            const size_t colon = formatArg.find(':');
            if (!gxTexFormatFromName(formatArg.substr(0, colon), &t.format) ||
                (colon != std::string::npos &&
                 !gxTexPaletteFormatFromName(formatArg.substr(colon + 1), &t.paletteFormat)))
                return usage();
        }
        if (argc == 14) {
            t.mips = static_cast<uint32_t>(std::strtoul(argv[13], nullptr, 0));
            if (t.mips == 0 || t.mips > hostGxTexMaxMips(size, size))
                return usage();
        }
        out = mdlWriteTexDict({t});
    } else if (kind == "picture" && (argc == 5 || argc == 6)) {
        std::ifstream in(argv[4], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "rwmodel: cannot read %s\n", argv[4]);
            return 1;
        }
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        mdlTexture t;
        t.name = argv[3];
        t.filterAddressing = 0x3302; // linear, clamped in u and v
        std::string error;
        if (!tplReadPicture(text, &t.width, &t.height, &t.rgba, &error)) {
            std::fprintf(stderr, "rwmodel: %s: %s\n", argv[4], error.c_str());
            return 1;
        }
        if (argc == 6 && !gxTexFormatFromName(argv[5], &t.format))
            return usage();
        out = mdlWriteTexDict({t});
    } else if ((kind == "round" || kind == "glow") && (argc == 5 || argc == 8)) {
        const uint32_t size = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 0));
        if (size < 2 || size > 1024)
            return usage();
        uint32_t tint[3] = {255, 255, 255};
        for (int c = 0; c < 3 && argc == 8; c++) {
            tint[c] = static_cast<uint32_t>(std::strtoul(argv[5 + c], nullptr, 0));
            if (tint[c] > 255)
                return usage();
        }
        mdlTexture t;
        t.name = argv[3];
        t.width = t.height = size;
        t.filterAddressing = 0x3302; // linear, clamped in u and v
        t.rgba.resize(size_t(size) * size * 4);
        const float half = 0.5f * static_cast<float>(size);
        for (uint32_t y = 0; y < size; y++)
            for (uint32_t x = 0; x < size; x++) {
                const float dx = (static_cast<float>(x) + 0.5f - half) / half;
                const float dy = (static_cast<float>(y) + 0.5f - half) / half;
                const float d = std::sqrt(dx * dx + dy * dy);
                // Full in the inner half, then a smooth fall to nothing at the rim.
                float a = d <= 0.5f ? 1.0f : (d >= 1.0f ? 0.0f : 1.0f - (d - 0.5f) / 0.5f);
                a = a * a * (3.0f - 2.0f * a);
                uint8_t* p = &t.rgba[(size_t(y) * size + x) * 4];
                const uint8_t level = static_cast<uint8_t>(a * 255.0f + 0.5f);
                // A glow is added to the picture: its colour fades, it stays opaque.
                for (int c = 0; c < 3; c++)
                    p[c] = static_cast<uint8_t>(kind == "glow" ? (level * tint[c] + 127) / 255
                                                               : tint[c]);
                p[3] = kind == "glow" ? 255 : level;
            }
        out = mdlWriteTexDict({t});
    } else if (kind == "note" && argc == 5) {
        const uint32_t size = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 0));
        if (size < 8 || size > 1024)
            return usage();
        mdlTexture t;
        t.name = argv[3];
        t.width = t.height = size;
        t.filterAddressing = 0x3302; // linear, clamped in u and v
        t.rgba.resize(size_t(size) * size * 4);
        const float half = 0.5f * static_cast<float>(size);
        for (uint32_t y = 0; y < size; y++)
            for (uint32_t x = 0; x < size; x++) {
                // The cell (a 2 x 2 sheet) and u right, v down, both 0..1 over the cell.
                const int cell = (x >= size / 2 ? 1 : 0) + (y >= size / 2 ? 2 : 0);
                const float u = std::fmod((static_cast<float>(x) + 0.5f) / half, 1.0f);
                const float v = std::fmod((static_cast<float>(y) + 0.5f) / half, 1.0f);
                // The head: a tilted ellipse round (0.38, 0.76).
                const float hx = u - 0.38f, hy = v - 0.76f;
                const float ex = 0.85f * hx + 0.5f * hy, ey = -0.5f * hx + 0.85f * hy;
                const bool head = (ex * ex) / 0.028f + (ey * ey) / 0.012f <= 1.0f;
                const bool stem = u >= 0.5f && u <= 0.58f && v >= 0.12f && v <= 0.76f;
                // The quavers' flag (cells 0 and 3): a band from the stem's top curving down.
                const float fy = 0.12f + 3.6f * (u - 0.58f) * (u - 0.58f);
                const bool flag = (cell == 0 || cell == 3) && u >= 0.58f && u <= 0.86f &&
                                  v >= fy && v <= fy + 0.12f;
                // White on black and opaque on clear: the same added or blended.
                const uint8_t level = head || stem || flag ? 255 : 0;
                uint8_t* p = &t.rgba[(size_t(y) * size + x) * 4];
                p[0] = p[1] = p[2] = p[3] = level;
            }
        out = mdlWriteTexDict({t});
    } else if (kind == "flames" && argc == 6) {
        // A flip-book of 32 flames, 4 columns by 8 rows of CELL-pixel frames read row by row,
        // drawn added to the picture: each frame a tongue of fire standing on the cell's
        // bottom edge, white-yellow in its core and red at its rim, swaying and flickering
        // from frame to frame so that the 32 loop. SHAPE "tall" reaches the cell's top, "short"
        // is a low, wide lick.
        const uint32_t cell = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 0));
        const std::string shape = argv[5];
        if (cell < 8 || cell > 256 || (cell & (cell - 1)) != 0 ||
            (shape != "tall" && shape != "short"))
            return usage();
        const bool tall = shape == "tall";
        mdlTexture t;
        t.name = argv[3];
        t.width = cell * 4;
        t.height = cell * 8;
        t.filterAddressing = 0x3302; // linear, clamped in u and v
        t.rgba.assign(size_t(t.width) * t.height * 4, 0);
        const float pi = 3.14159265f;
        for (uint32_t f = 0; f < 32; f++) {
            const float phase = 2.0f * pi * static_cast<float>(f) / 32.0f;
            const float reach = (tall ? 0.92f : 0.6f) + 0.06f * std::sin(3.0f * phase);
            const float width = (tall ? 0.34f : 0.46f) + 0.03f * std::sin(2.0f * phase + 1.0f);
            for (uint32_t y = 0; y < cell; y++)
                for (uint32_t x = 0; x < cell; x++) {
                    // h: 0 at the cell's bottom edge, 1 at its top; s: -1..1 across.
                    const float h =
                        1.0f - (static_cast<float>(y) + 0.5f) / static_cast<float>(cell);
                    float s =
                        2.0f * (static_cast<float>(x) + 0.5f) / static_cast<float>(cell) - 1.0f;
                    const float hn = h / reach;
                    if (hn >= 1.0f)
                        continue;
                    s -= 0.18f * hn * hn * std::sin(phase + 4.0f * hn);
                    // Round at the foot, narrowing to a tip.
                    const float half =
                        width * std::sqrt(std::min(1.0f, hn * 6.0f + 0.2f)) * (1.0f - hn);
                    const float across = std::fabs(s) / std::max(half, 1e-4f);
                    if (across >= 1.0f)
                        continue;
                    float a = (1.0f - across * across) * (1.0f - hn * hn);
                    a = std::min(1.0f, a * 1.6f);
                    const float core = a * a;
                    uint8_t* p =
                        &t.rgba[((size_t(f / 4) * cell + y) * t.width + (f % 4) * cell + x) * 4];
                    p[0] = static_cast<uint8_t>(std::min(255.0f, 255.0f * a));
                    p[1] = static_cast<uint8_t>(std::min(255.0f, 40.0f * a + 200.0f * core));
                    p[2] = static_cast<uint8_t>(std::min(255.0f, 120.0f * core * core));
                    p[3] = 255;
                }
        }
        out = mdlWriteTexDict({t});
    } else if (kind == "glowgrid" && argc == 5) {
        // A 2 x 2 sheet of glows, drawn added to the picture: each cell a bright core in a
        // soft halo, the four of different sizes, black (nothing added) around them.
        const uint32_t size = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 0));
        if (size < 8 || size > 1024 || size % 2 != 0)
            return usage();
        mdlTexture t;
        t.name = argv[3];
        t.width = t.height = size;
        t.filterAddressing = 0x3302;
        t.rgba.resize(size_t(size) * size * 4);
        static const float kReach[4] = {0.95f, 0.8f, 0.65f, 0.85f};
        const uint32_t cellSize = size / 2;
        const float half = 0.5f * static_cast<float>(cellSize);
        for (uint32_t y = 0; y < size; y++)
            for (uint32_t x = 0; x < size; x++) {
                const uint32_t cell = (y / cellSize) * 2 + x / cellSize;
                const float dx = (static_cast<float>(x % cellSize) + 0.5f - half) / half;
                const float dy = (static_cast<float>(y % cellSize) + 0.5f - half) / half;
                const float d = std::sqrt(dx * dx + dy * dy) / kReach[cell];
                float a = d >= 1.0f ? 0.0f : 1.0f - d;
                a = a * a;
                uint8_t* p = &t.rgba[(size_t(y) * size + x) * 4];
                p[0] = p[1] = p[2] = static_cast<uint8_t>(a * 255.0f + 0.5f);
                p[3] = 255;
            }
        out = mdlWriteTexDict({t});
    } else if ((kind == "ringline" || kind == "streaks") && argc == 5) {
        const uint32_t size = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 0));
        if (size < 8 || size > 1024)
            return usage();
        mdlTexture t;
        t.name = argv[3];
        t.width = t.height = size;
        t.filterAddressing = kind == "ringline" ? 0x3302 : 0x1302;
        t.rgba.resize(size_t(size) * size * 4);
        const float half = 0.5f * static_cast<float>(size);
        for (uint32_t y = 0; y < size; y++)
            for (uint32_t x = 0; x < size; x++) {
                float a = 0.0f;
                if (kind == "ringline") {
                    const float dx = (static_cast<float>(x) + 0.5f - half) / half;
                    const float dy = (static_cast<float>(y) + 0.5f - half) / half;
                    const float d = std::sqrt(dx * dx + dy * dy);
                    a = d <= 0.5f || d >= 0.95f
                            ? 0.0f
                            : (d < 0.75f ? (d - 0.5f) / 0.25f : (0.95f - d) / 0.2f);
                    a = a * a * (3.0f - 2.0f * a);
                } else {
                    // Columns in the outer quarters carry a dash; each column's dash starts
                    // and ends where a small hash of its number puts it.
                    const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(size);
                    const float edge =
                        u < 0.25f ? 1.0f - u / 0.25f : (u > 0.75f ? (u - 0.75f) / 0.25f : 0.0f);
                    const uint32_t h = (x * 2654435761u) >> 7;
                    const uint32_t start = h % size, length = size / 8 + (h >> 9) % (size / 3);
                    const uint32_t along = (y + size - start) % size;
                    if ((h & 1) != 0 && along < length)
                        a = edge * (1.0f - static_cast<float>(along) / static_cast<float>(length));
                }
                uint8_t* p = &t.rgba[(size_t(y) * size + x) * 4];
                p[0] = p[1] = p[2] = 255;
                p[3] = static_cast<uint8_t>(a * 255.0f + 0.5f);
            }
        out = mdlWriteTexDict({t});
    } else if (kind == "partex" && argc == 5) {
        // The particle tanks' atlas: 8 x 8 cells. Row 4 a sparkle that shrinks from column to
        // column, row 5 a bubble (a bright rim and a highlight) that wobbles a little, row 7
        // soft snow flakes of eight shapes; the other rows stay empty.
        const uint32_t size = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 0));
        if (size < 16 || size > 1024 || size % 8 != 0)
            return usage();
        mdlTexture t;
        t.name = argv[3];
        t.width = t.height = size;
        t.filterAddressing = 0x3302;
        t.rgba.assign(size_t(size) * size * 4, 0);
        const uint32_t cell = size / 8;
        const auto smooth = [](float a) {
            a = a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
            return a * a * (3.0f - 2.0f * a);
        };
        for (uint32_t row : {4u, 5u, 7u})
            for (uint32_t col = 0; col < 8; col++)
                for (uint32_t y = 0; y < cell; y++)
                    for (uint32_t x = 0; x < cell; x++) {
                        const float half = 0.5f * static_cast<float>(cell);
                        const float dx = (static_cast<float>(x) + 0.5f - half) / half;
                        const float dy = (static_cast<float>(y) + 0.5f - half) / half;
                        const float d = std::sqrt(dx * dx + dy * dy);
                        const float c = static_cast<float>(col);
                        float a = 0.0f, white = 1.0f;
                        if (row == 4) {
                            // A four-pointed star and a core, smaller each column.
                            const float s = 1.0f - 0.09f * c;
                            const float arm = std::fmin(std::fabs(dx), std::fabs(dy));
                            a = std::fmax(smooth(1.0f - d / (0.35f * s)),
                                          smooth(1.0f - arm / 0.08f) * smooth(1.0f - d / s));
                        } else if (row == 5) {
                            const float r = 0.8f + 0.04f * std::sin(c);
                            const float rim = std::fabs(d - r);
                            a = std::fmax(smooth(1.0f - rim / 0.18f), 0.25f * smooth(1.0f - d / r));
                            const float hx = dx + 0.35f, hy = dy + 0.35f;
                            a = std::fmax(a, smooth(1.0f - std::sqrt(hx * hx + hy * hy) / 0.22f));
                            white = 0.85f;
                        } else {
                            // Six soft lobes turned by the column, over a round core.
                            const float turn = 0.4f * c;
                            const float ang = std::atan2(dy, dx) + turn;
                            const float lobes = 0.55f + 0.25f * std::cos(6.0f * ang);
                            a = smooth(1.0f - d / lobes);
                        }
                        uint8_t* p =
                            &t.rgba[((size_t(row) * cell + y) * size + size_t(col) * cell + x) * 4];
                        p[0] = p[1] = static_cast<uint8_t>(255.0f * white + 0.5f);
                        p[2] = 255;
                        p[3] = static_cast<uint8_t>(a * 255.0f + 0.5f);
                    }
        out = mdlWriteTexDict({t});
    } else if (kind == "band" && argc == 5) {
        const uint32_t size = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 0));
        if (size < 2 || size > 1024)
            return usage();
        mdlTexture t;
        t.name = argv[3];
        t.width = t.height = size;
        t.filterAddressing = 0x3102; // linear, repeating in u, clamped in v
        t.rgba.resize(size_t(size) * size * 4);
        const float half = 0.5f * static_cast<float>(size);
        for (uint32_t y = 0; y < size; y++) {
            const float d = std::fabs(static_cast<float>(y) + 0.5f - half) / half;
            // A bright core a quarter wide, then a smooth fall to nothing at the edges.
            float a = d <= 0.25f ? 1.0f : 1.0f - (d - 0.25f) / 0.75f;
            a = a * a * (3.0f - 2.0f * a);
            const uint8_t level = static_cast<uint8_t>(a * 255.0f + 0.5f);
            for (uint32_t x = 0; x < size; x++) {
                uint8_t* p = &t.rgba[(size_t(y) * size + x) * 4];
                p[0] = p[1] = p[2] = 255;
                p[3] = level;
            }
        }
        out = mdlWriteTexDict({t});
    } else if (kind == "dust" && argc == 5) {
        // A 2 x 2 grid of dust puffs, one a cell: each a few soft white lumps whose alpha
        // falls to nothing before the cell's edge, lighter in the middle.
        const uint32_t size = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 0));
        if (size < 8 || size > 1024 || size % 2 != 0)
            return usage();
        mdlTexture t;
        t.name = argv[3];
        t.width = t.height = size;
        t.filterAddressing = 0x3302; // linear, clamped in u and v
        t.rgba.resize(size_t(size) * size * 4);
        // Lumps per cell: centre x, y (cell units, 0 to 1) and radius.
        static const float kLumps[4][3][3] = {
            {{0.50f, 0.55f, 0.34f}, {0.34f, 0.40f, 0.22f}, {0.66f, 0.38f, 0.20f}},
            {{0.48f, 0.50f, 0.30f}, {0.62f, 0.62f, 0.24f}, {0.36f, 0.64f, 0.18f}},
            {{0.52f, 0.48f, 0.36f}, {0.30f, 0.56f, 0.16f}, {0.70f, 0.58f, 0.16f}},
            {{0.46f, 0.54f, 0.28f}, {0.60f, 0.36f, 0.22f}, {0.40f, 0.34f, 0.18f}},
        };
        const uint32_t cellSize = size / 2;
        for (uint32_t y = 0; y < size; y++)
            for (uint32_t x = 0; x < size; x++) {
                const uint32_t cell = (y / cellSize) * 2 + x / cellSize;
                const float cx =
                    (static_cast<float>(x % cellSize) + 0.5f) / static_cast<float>(cellSize);
                const float cy =
                    (static_cast<float>(y % cellSize) + 0.5f) / static_cast<float>(cellSize);
                float a = 0.0f;
                for (const auto& l : kLumps[cell]) {
                    const float dx = (cx - l[0]) / l[2], dy = (cy - l[1]) / l[2];
                    const float d = std::sqrt(dx * dx + dy * dy);
                    float v = d >= 1.0f ? 0.0f : 1.0f - d;
                    v = v * v * (3.0f - 2.0f * v);
                    a = a + v - a * v; // lumps overlap softly
                }
                uint8_t* p = &t.rgba[(size_t(y) * size + x) * 4];
                const uint8_t level = static_cast<uint8_t>(200.0f + 55.0f * a + 0.5f);
                p[0] = p[1] = p[2] = level;
                p[3] = static_cast<uint8_t>(0.85f * a * 255.0f + 0.5f);
            }
        out = mdlWriteTexDict({t});
    } else if (kind == "speedlines" && argc == 5) {
        // Speed lines: white dashes along u, fading in from u = 0 to full at u = 1; the top
        // row carries one, and further ones every few rows.
        const uint32_t size = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 0));
        if (size < 8 || size > 1024)
            return usage();
        mdlTexture t;
        t.name = argv[3];
        t.width = t.height = size;
        t.filterAddressing = 0x3302; // linear, clamped in u and v
        t.rgba.resize(size_t(size) * size * 4);
        const uint32_t period = size / 8 < 2 ? 2 : size / 8;
        for (uint32_t y = 0; y < size; y++)
            for (uint32_t x = 0; x < size; x++) {
                const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(size);
                const uint32_t row = y % period;
                const float line = row == 0 ? 1.0f : (row == 1 || row == period - 1 ? 0.35f : 0.0f);
                float a = u * u * (3.0f - 2.0f * u);
                a *= line;
                uint8_t* p = &t.rgba[(size_t(y) * size + x) * 4];
                p[0] = p[1] = p[2] = 255;
                p[3] = static_cast<uint8_t>(a * 255.0f + 0.5f);
            }
        out = mdlWriteTexDict({t});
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
