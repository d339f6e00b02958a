// The level writer: the description it reads, the shapes it makes and the pieces it writes.
#include "tools/lib/jspWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Little-endian word, the order of the chunk headers.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
// Big-endian word, as the info chunk's fields are read.
uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// The types of an own-data piece's chunks, in order.
std::vector<uint32_t> chunkTypes(const std::vector<uint8_t>& piece) {
    // Each chunk has a 12-byte header with its type at 0 and its size at 4; a corners chunk
    // carries 4 bytes past its stated size, so the walk adds them to reach the next header.
    std::vector<uint32_t> types;
    size_t off = 0;
    while (off + 12 <= piece.size()) {
        const uint32_t type = le32(piece, off), size = le32(piece, off + 4);
        types.push_back(type);
        off += 12 + size + (type == JSP_CHUNK_CORNERS ? 4 : 0);
    }
    EXPECT_EQ(off, piece.size()) << "the chunks fill the piece";
    return types;
}

} // namespace

TEST(jspWriter, TheDescriptionMakesItsPiecesAndNodes) {
    // Version 3 with a corner chunk; the first two shapes fill one piece, and "piece" starts a
    // second that the ramp fills alone.
    const std::string text = "# a level\n"
                             "version 3\n"
                             "corners\n"
                             "box  -2 -1 -2  2 0 2   200 200 200 255  tex=floor tile=2 mat=1\n"
                             "wall -2 0 1.5  2 1 2   180 160 140 255  flags=0x4 coll=0\n"
                             "piece\n"
                             "ramp  0 0 0  2 1 1   255 255 255 255  mat=0x12345\n";
    jspLevel level;
    std::string error;
    ASSERT_TRUE(jspParseText(text, &level, &error)) << error;
    ASSERT_EQ(level.pieces.size(), 2u);
    ASSERT_EQ(level.pieces[0].size(), 2u);
    ASSERT_EQ(level.pieces[1].size(), 1u);
    EXPECT_TRUE(level.cornerChunk);
    EXPECT_EQ(level.pieces[0][0].material, 1u);
    EXPECT_EQ(level.pieces[0][0].geometry.materials[0].texture, "floor");
    EXPECT_EQ(level.pieces[0][1].flags, 0x4);
    EXPECT_EQ(level.pieces[0][1].collFlags, 0);
    // mat takes hex as well, and 0x12345 is kept whole.
    EXPECT_EQ(level.pieces[1][0].material, 0x12345u);
    // A box has twelve triangles; the ramp a slope, a back, a bottom and two sides: eight.
    EXPECT_EQ(level.pieces[0][0].geometry.triangles.size(), 12u);
    EXPECT_EQ(level.pieces[1][0].geometry.triangles.size(), 8u);

    std::vector<std::vector<uint8_t>> pieces;
    ASSERT_TRUE(jspWrite(level, &pieces, &error)) << error;
    // Each node piece is written as its own clump (type 0x10), followed by one own-data piece
    // holding the tree, the info and, as asked, the corners.
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(le32(pieces[0], 0), 0x10u); // clump chunks
    EXPECT_EQ(le32(pieces[1], 0), 0x10u);
    EXPECT_EQ(chunkTypes(pieces[2]),
              (std::vector<uint32_t>{JSP_CHUNK_COLLTREE, JSP_CHUNK_INFO, JSP_CHUNK_CORNERS}));
    // Corners: 36 + 36 + 24, in visiting order (the ramp first).
    EXPECT_EQ(jspCorners(level).size(), 96u);
}

TEST(jspWriter, TheFloorsTopIsLitFullyAndItsTextureTiles) {
    jspNode n = jspBox({-2, -1, -2}, {2, 0, 2}, {200, 100, 50, 255}, "floor", 2.0f);
    const mdlGeometry& g = n.geometry;
    bool sawTop = false;
    for (size_t v = 0; v < g.positions.size(); v++) {
        if (g.normals[v].y > 0.5f) {
            sawTop = true;
            // The top keeps the full colour (200, 100); the underside is halved and the sides lie
            // between.
            EXPECT_EQ(g.prelit[v][0], 200);
            EXPECT_EQ(g.prelit[v][1], 100);
            // The top spans 4 units tiled every 2, so u runs from 0 to 2.
            EXPECT_LE(g.uvs[v][0], 2.0f); // 4 units tiled every 2
        } else if (g.normals[v].y < -0.5f) {
            EXPECT_EQ(g.prelit[v][0], 100); // the underside at half
        } else {
            EXPECT_LT(g.prelit[v][0], 200);
        }
    }
    EXPECT_TRUE(sawTop);
    float most = 0;
    for (const auto& uv : g.uvs)
        most = std::max(most, uv[0]);
    EXPECT_FLOAT_EQ(most, 2.0f);
}

TEST(jspWriter, AGridTopIsCellsWhoseTextureLiesAsTheWholeTops) {
    // 4 x 2 in half-unit cells: 8 x 4 cells, two triangles each, facing up; corner (x, z)
    // has the texture coordinates a whole top from the same low corner gives it.
    jspLevel level;
    std::string error;
    // A 4 × 2 top in half-unit cells: 8 × 4 cells of two triangles each, 64 facing up at y =
    // 0.004.
    ASSERT_TRUE(jspParseText("box -2 -1 4  2 0.004 6  170 190 150 255 tex=floor tile=2 grid=0.5\n",
                             &level, &error))
        << error;
    const mdlGeometry& g = level.pieces[0][0].geometry;
    size_t up = 0;
    for (const mdlTriangle& t : g.triangles) {
        const mdlVec3 a = g.positions[t.v[0]], b = g.positions[t.v[1]], c = g.positions[t.v[2]];
        // The y component of (b − a) × (c − a); positive means the corners turn counter-clockwise
        // seen from above.
        const float ny = (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z);
        if (a.y == 0.004f && b.y == 0.004f && c.y == 0.004f) {
            up++;
            EXPECT_GT(ny, 0.0f) << "counter-clockwise seen from above";
        }
    }
    EXPECT_EQ(up, 64u);
    for (size_t v = 0; v < g.positions.size(); v++) {
        if (g.positions[v].y != 0.004f || g.normals[v].y < 0.5f)
            continue;
        // u = (x − low x) / tile and v = (z − low z) / tile, as for an unsplit top: a corner at x
        // = 0, z = 5 gets (1, 0.5).
        EXPECT_FLOAT_EQ(g.uvs[v][0], (g.positions[v].x + 2.0f) / 2.0f);
        EXPECT_FLOAT_EQ(g.uvs[v][1], (g.positions[v].z - 4.0f) / 2.0f);
        EXPECT_EQ(g.prelit[v][0], 170);
    }
    // grid is taken only on a box.
    EXPECT_FALSE(jspParseText("ramp 0 0 0 1 1 1 1 1 1 1 grid=1\n", &level, &error));
    EXPECT_NE(error.find("grid is a box's"), std::string::npos) << error;
}

TEST(jspWriter, TheRampRisesAlongX) {
    jspNode n = jspRamp({0, 0, 0}, {4, 2, 1}, {255, 255, 255, 255});
    const mdlGeometry& g = n.geometry;
    // The slope's normal leans back against the rise: (-2, 4, 0) normalised.
    const float k = 1.0f / std::sqrt(20.0f);
    bool sawSlope = false;
    for (const mdlVec3& nv : g.normals) {
        if (nv.y > 0.5f) {
            sawSlope = true;
            EXPECT_NEAR(nv.x, -2 * k, 1e-5f);
            EXPECT_NEAR(nv.y, 4 * k, 1e-5f);
        }
    }
    EXPECT_TRUE(sawSlope);
    for (const mdlVec3& p : g.positions) {
        // x = 0 is the low end of the rise, where y must be 0.
        if (p.x == 0) {
            EXPECT_EQ(p.y, 0.0f) << "the low end sits on the ground";
        }
    }
}

TEST(jspWriter, BadDescriptionsNameTheirLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"version 4\n", "line 1: version 3 or 5 expected"},
        {"box 0 0 0 1 1 1 255 255 255 255\nbox 0 0 0 1 1\n", "line 2: a shape takes"},
        {"box 0 0 0 1 1 x 255 255 255 255\n", "line 1: bad coordinate 'x'"},
        {"box 0 0 0 1 1 1 256 0 0 0\n", "line 1: colour components"},
        {"box 0 0 0 1 0 1 1 1 1 1\n", "line 1: a shape needs extent"},
        {"box 0 0 0 1 1 1 1 1 1 1 spin=3\n", "line 1: unknown option 'spin'"},
        {"box 0 0 0 1 1 1 1 1 1 1 tile=0\n", "line 1: tile must be above 0"},
        {"\n\nhouse 1\n", "line 3: unknown statement 'house'"},
        {"extra 1 2 3\n", "line 1: extra takes 28 bytes"},
        {"# nothing\n", "no shapes"},
    };
    for (const auto& c : cases) {
        jspLevel level;
        std::string error;
        EXPECT_FALSE(jspParseText(c.text, &level, &error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    jspLevel level;
    // The writer checks the version on its own, for levels not built by the parser.
    level.pieces = {{jspBox({0, 0, 0}, {1, 1, 1}, {1, 1, 1, 1})}};
    level.version = 4;
    std::vector<std::vector<uint8_t>> pieces;
    std::string error;
    EXPECT_FALSE(jspWrite(level, &pieces, &error));
    EXPECT_EQ(error, "version must be 3 or 5");
}

TEST(jspWriter, VersionFiveBlocksCarryTheirTreeAndCorners) {
    jspLevel level;
    // Two unit boxes 5 apart in one piece, written as version 5 with the first extra value 3.
    level.version = 5;
    level.extra16a = 3;
    level.pieces = {
        {jspBox({0, 0, 0}, {1, 1, 1}, {1, 1, 1, 1}), jspBox({5, 0, 0}, {6, 1, 1}, {1, 1, 1, 1})}};
    std::vector<std::vector<uint8_t>> pieces;
    std::string error;
    ASSERT_TRUE(jspWrite(level, &pieces, &error)) << error;
    const std::vector<uint8_t>& own = pieces.back();
    EXPECT_EQ(chunkTypes(own), (std::vector<uint32_t>{JSP_CHUNK_COLLTREE, JSP_CHUNK_INFO}));
    // Past the tree chunk (its 12-byte header and its size) and the info chunk's header: the start
    // of the info body, whose fields are big-endian.
    const size_t block = 12 + le32(own, 4) + 12;
    EXPECT_EQ(be32(own, block + 4), 5u);
    EXPECT_EQ(be32(own, block + 8), 2u);
    EXPECT_EQ(own[block + 33], 3); // first extra value
    const size_t head = block + 44 + 16;
    EXPECT_EQ(be32(own, head), 0u);            // no branches
    EXPECT_EQ(be32(own, head + 8), 2u);        // two leaves
    EXPECT_EQ(be32(own, head + 16 + 4), 2u);   // one run of both
    // 72 corners: two boxes of 12 triangles, with 3 corners each.
    EXPECT_EQ(be32(own, head + 16 + 64), 72u); // corners
}
