/*
 * Tests JDeltaEval, which writes a base block of vertex positions into a float array and then adds
 * delta blocks, each scaled by its weight from a curve sampled at a time. The builders write
 * big-endian blocks, each a 24-byte header followed by values padded to 16 bytes. The first test
 * checks the sums. The second checks that blocks or curves that do not fit leave the array
 * untouched or cut the evaluation short.
 */
#include "core/cutscene/xCutscene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(uint8_t(v >> s));
}
void putF(std::vector<uint8_t>& out, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    put32(out, u);
}

// One block: a single range, values f32 (scale 0) or i16.
void putBlock(std::vector<uint8_t>& out, uint32_t first, uint32_t count, float scale,
              const std::vector<float>& values, int64_t sizeOverride = -1) {
    const size_t start = out.size();
    put32(out, 0); // size, set below
    put32(out, 1);
    put32(out, 0);
    putF(out, scale);
    put32(out, first);
    put32(out, count);
    // Padding follows offsets in out, not in the block, so after deltas' 8-byte lead the base
    // block runs from 8 to 64 and its size is 56.
    while (out.size() % 16)
        out.push_back(0);
    for (float v : values) {
        if (scale == 0.0f) {
            putF(out, v);
        } else {
            // With a nonzero scale the values are stored as truncated 16-bit integers.
            const uint16_t x = uint16_t(int16_t(v));
            out.push_back(uint8_t(x >> 8));
            out.push_back(uint8_t(x));
        }
    }
    while (out.size() % 16)
        out.push_back(0);
    const uint32_t size = sizeOverride >= 0 ? uint32_t(sizeOverride) : uint32_t(out.size() - start);
    for (int i = 0; i < 4; i++)
        out[start + i] = uint8_t(size >> (24 - 8 * i));
}

// The base sets vertices baseFirst and baseFirst + 1 to (1, 2, 3) and (4, 5, 6); the first delta
// moves vertex 2 by (2, 4, 6) at scale 0.5, and the second moves vertex 0 by (10, 10, 10).
std::vector<uint8_t> deltas(uint32_t baseFirst = 1, int64_t firstDeltaSize = -1) {
    std::vector<uint8_t> out(8, 0);
    putBlock(out, baseFirst, 2, 0.0f, {1, 2, 3, 4, 5, 6});
    putBlock(out, 2, 1, 0.5f, {2, 4, 6}, firstDeltaSize);
    putBlock(out, 0, 1, 0.0f, {10, 10, 10});
    return out;
}

std::vector<uint8_t> weightCurve() {
    std::vector<uint8_t> out;
    put32(out, 0);
    put32(out, 2);
    put32(out, 2);
    for (float v : {0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f})
        putF(out, v);
    return out;
}

xAssetView viewOf(std::vector<uint8_t>& v) {
    return xAssetView(v.data(), uint32_t(v.size()));
}

TEST(xCutsceneBlend, BaseThenWeightedDeltasOnTheirRanges) {
    std::vector<uint8_t> d = deltas(), w = weightCurve();
    std::vector<float> verts(12, -1.0f);
    // The expected numbers give the first delta a weight of 0.5 at this time and the second a
    // weight of 1: vertex 2's z is 6 + 6 * 0.5 * 0.5 = 7.5, and vertex 0's x is -1 + 10 = 9.
    ASSERT_TRUE(JDeltaEval(viewOf(d), viewOf(w), 0.5f, verts.data(), 4));
    EXPECT_EQ(verts, (std::vector<float>{9, 9, 9, 1, 2, 3, 4.5f, 6, 7.5f, -1, -1, -1}));

    // No weight curve: the base alone.
    std::vector<float> base(12, -1.0f);
    ASSERT_TRUE(JDeltaEval(viewOf(d), xAssetView(), 0.5f, base.data(), 4));
    EXPECT_EQ(base, (std::vector<float>{-1, -1, -1, 1, 2, 3, 4, 5, 6, -1, -1, -1}));
}

TEST(xCutsceneBlend, BlocksThatDoNotFitAreNotRead) {
    std::vector<uint8_t> w = weightCurve();
    // A base running past the geometry: nothing is written.
    std::vector<uint8_t> d = deltas(3);
    std::vector<float> verts(12, -1.0f);
    // With baseFirst 3 the base covers vertices 3 and 4, past a count of 4, so the call fails
    // without writing anything.
    EXPECT_FALSE(JDeltaEval(viewOf(d), viewOf(w), 0.5f, verts.data(), 4));
    EXPECT_EQ(verts, std::vector<float>(12, -1.0f));
    // A delta block whose size points past the payload ends the deltas after the base.
    for (int64_t size : {0, 0x7FFFFFF0}) {
        d = deltas(1, size);
        std::vector<float> v(12, -1.0f);
        // With a size of 0 or one far past the payload, the damaged block's values still reach
        // vertex 2, but the third block is never reached, so vertex 0 keeps -1.
        ASSERT_TRUE(JDeltaEval(viewOf(d), viewOf(w), 0.5f, v.data(), 4)) << size;
        EXPECT_EQ(v, (std::vector<float>{-1, -1, -1, 1, 2, 3, 4.5f, 6, 7.5f, -1, -1, -1})) << size;
    }
    // A weight curve claiming more rows than it holds leaves the base.
    std::vector<uint8_t> shortCurve = weightCurve();
    // Byte 7 is the low byte of the curve's row count, which now claims 9 rows where only 2 are
    // stored.
    shortCurve[7] = 9;
    d = deltas();
    std::vector<float> v(12, -1.0f);
    ASSERT_TRUE(JDeltaEval(viewOf(d), viewOf(shortCurve), 0.5f, v.data(), 4));
    EXPECT_EQ(v, (std::vector<float>{-1, -1, -1, 1, 2, 3, 4, 5, 6, -1, -1, -1}));
}

} // namespace
