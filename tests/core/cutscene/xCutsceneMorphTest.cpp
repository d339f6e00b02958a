/*
 * Tests xCutsceneMorphEval, which blends the two keys around a time and writes the blended
 * vertices only into the vertex ranges the payload names, scaling stored 16-bit values into
 * floats. morphPayload writes the payload big-endian from a MorphDesc, whose counts can claim more
 * keys or ranges than it actually writes. The second test checks that such payloads, and a single
 * key, fail and write nothing.
 */
#include "core/cutscene/xCutscene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct MorphDesc {
    std::vector<float> times = {0.0f, 1.0f};
    std::vector<std::pair<uint32_t, uint32_t>> ranges = {{1, 1}, {4, 1}};
    uint16_t vertCount = 2;
    // keyCount and rangeCount are written as given, while times and ranges are written in full, so
    // a count can claim more than the payload holds.
    uint32_t keyCount = 2;
    uint32_t rangeCount = 2;
    float scale = 0.01f;
};

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(uint8_t(v >> s));
}
void putF(std::vector<uint8_t>& out, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    put32(out, u);
}

// Key k holds (k + 1) * (100, 200, ..., 600) for the two vertices.
std::vector<uint8_t> morphPayload(const MorphDesc& d) {
    std::vector<uint8_t> out;
    put32(out, d.keyCount);
    put32(out, d.rangeCount);
    for (float t : d.times) {
        putF(out, t);
        put32(out, 0);
    }
    for (auto [first, count] : d.ranges) {
        put32(out, first);
        put32(out, count);
    }
    while (out.size() % 16)
        out.push_back(0);
    out.insert(out.end(), 6, 0);
    out.push_back(uint8_t(d.vertCount >> 8));
    out.push_back(uint8_t(d.vertCount));
    put32(out, 0);
    putF(out, d.scale);
    out.insert(out.end(), 16, 0);
    // Each key holds 3 * vertCount values rounded up to a multiple of 8: 2 vertices give 6 values,
    // padded to 8 with zeros.
    const uint32_t stride = (3u * d.vertCount + 7) / 8 * 8;
    for (size_t k = 0; k < d.times.size(); k++)
        for (uint32_t v = 0; v < stride; v++) {
            uint16_t x = v < 3u * d.vertCount ? uint16_t((k + 1) * 100 * (v + 1)) : 0;
            out.push_back(uint8_t(x >> 8));
            out.push_back(uint8_t(x));
        }
    return out;
}

TEST(xCutsceneMorph, MovesOnlyTheVerticesItsRangesName) {
    std::vector<uint8_t> p = morphPayload({});
    std::vector<float> verts(18, -1.0f);
    // At 0.5 the keys average, so vertex 0's x is (100 + 200) / 2 * 0.01 = 1.5; range {1, 1} puts
    // morph vertex 0 at vertex 1 (floats 3 to 5), and range {4, 1} puts morph vertex 1 at vertex 4
    // (floats 12 to 14).
    ASSERT_TRUE(
        xCutsceneMorphEval(xAssetView(p.data(), uint32_t(p.size())), 0.5f, verts.data(), 6));
    const float want[18] = {-1, -1, -1, 1.5f, 3,    4.5f, -1, -1, -1,
                            -1, -1, -1, 6,    7.5f, 9,    -1, -1, -1};
    for (int i = 0; i < 18; i++)
        EXPECT_NEAR(verts[i], want[i], 1e-3f) << i;
    // Past the last key: the last key whole.
    ASSERT_TRUE(
        xCutsceneMorphEval(xAssetView(p.data(), uint32_t(p.size())), 3.0f, verts.data(), 6));
    // Key 1 alone: 200 * 0.01 = 2 and 1200 * 0.01 = 12.
    EXPECT_NEAR(verts[3], 2.0f, 1e-3f);
    EXPECT_NEAR(verts[14], 12.0f, 1e-3f);
}

TEST(xCutsceneMorph, RefusesKeysAndRangesThatDoNotFit) {
    struct Case {
        const char* what;
        MorphDesc d;
        uint32_t vertCount;
    };
    MorphDesc pastGeometry, pastV, manyKeys, manyRanges, oneKey;
    pastGeometry.ranges = {{1, 1}, {5, 1}};
    pastV.ranges = {{1, 2}, {4, 1}};
    // At 8 bytes an entry, 0x40000000 keys and 0x20000000 ranges come to 2^33 and 2^32 bytes, both
    // 0 in 32-bit arithmetic, though only two of each are written.
    manyKeys.keyCount = 0x40000000;
    manyRanges.rangeCount = 0x20000000;
    oneKey.keyCount = 1;
    oneKey.times = {0.0f};
    const Case cases[] = {{"range past the geometry", pastGeometry, 5},
                          {"ranges past the keys' vertices", pastV, 6},
                          {"key count past the payload", manyKeys, 6},
                          {"range count past the payload", manyRanges, 6},
                          {"a single key", oneKey, 6}};
    for (const Case& c : cases) {
        std::vector<uint8_t> p = morphPayload(c.d);
        std::vector<float> verts(18, -1.0f);
        EXPECT_FALSE(xCutsceneMorphEval(xAssetView(p.data(), uint32_t(p.size())), 0.5f,
                                        verts.data(), c.vertCount))
            << c.what;
        // A failed call leaves every float as it was.
        EXPECT_EQ(verts, std::vector<float>(18, -1.0f)) << c.what;
    }
}

} // namespace
