/*
 * Checks an animation description parser and writer. A parsed description yields a list of times
 * and, for each bone, keys that hold a time index, a rotation quaternion and a translation. The
 * writer turns these into big-endian bytes, and the test reads key counts, the interval table and
 * scaled translations back at offsets given by skbTableAt and skbKeyAt. Bad descriptions, and key
 * sets that cannot be written, must fail; parse errors name the line they came from.
 */
#include "tools/lib/skbWriter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// Reads a big-endian 16-bit value at `at`.
uint16_t be16(const std::vector<uint8_t>& d, size_t at) {
    return uint16_t((d[at] << 8) | d[at + 1]);
}
} // namespace

TEST(skbWriter, ADescriptionGeneratesACycle) {
    skbAnim a;
    std::string error;
    // "cycle 1 4" splits one second into four steps, giving five times from 0 to 1; bone 0 rests
    // at y = 1 with a 0.5 move in y, and bone 1 rests at y = -0.5 with a 90-degree swing about X.
    ASSERT_TRUE(skbParseDescription("cycle 1 4   # five times\n"
                                    "bone 0 1 0\n"
                                    "move 0 0.5 0\n"
                                    "bone 0 -0.5 0\n"
                                    "swing 1 0 0 90 0.25 0\n",
                                    &a, &error))
        << error;
    ASSERT_EQ(a.times.size(), 5u);
    EXPECT_FLOAT_EQ(a.times[1], 0.25f);
    ASSERT_EQ(a.bones.size(), 2u);
    // Bone 0 bobs around its rest height: 1.5 a quarter of the way.
    EXPECT_NEAR(a.bones[0][1].tran[1], 1.5f, 1e-5f);
    // The expected values fit 1 + 0.5 sin(2π t): 1.5 at t = 0.25 and 0.5 at t = 0.75.
    EXPECT_NEAR(a.bones[0][3].tran[1], 0.5f, 1e-5f);
    // Bone 1 holds a constant 90-degree turn about X (a wave of frequency 0).
    EXPECT_NEAR(a.bones[1][2].rot[0], std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(a.bones[1][2].rot[3], std::sqrt(0.5f), 1e-5f);
    EXPECT_FLOAT_EQ(a.bones[1][2].tran[1], -0.5f);
}

TEST(skbWriter, SparseKeysGetTheirIntervalsInTheTable) {
    skbAnim a;
    // Bone 0 has keys at time indices 0 and 3, and bone 1 at 0, 2 and 3: five keys in all,
    // numbered 0-1 for bone 0 and then 2-4 for bone 1.
    a.times = {0, 1, 2, 3};
    a.bones = {
        {{0, {0, 0, 0, 1}, {0, 0, 0}}, {3, {0, 0, 0, 1}, {0, 0, 0}}},
        {{0, {0, 0, 0, 1}, {1, 0, 0}}, {2, {0, 0, 0, 1}, {2, 0, 0}}, {3, {0, 0, 0, 1}, {4, 0, 0}}}};
    std::vector<uint8_t> d;
    std::string error;
    ASSERT_TRUE(skbWrite(a, &d, &error)) << error;
    ASSERT_EQ(d.size(), skbTableAt(5, 4, 3, 2, 0));
    // The header word at SKB_KEY_COUNT_AT + 2 holds the total of five keys across both bones.
    EXPECT_EQ(be16(d, SKB_KEY_COUNT_AT + 2), 5);
    // Rows 0, 1, 2: bone 0 opens every interval with key 0; bone 1 with keys 2, 2, 3.
    const uint16_t want[3][2] = {{0, 2}, {0, 2}, {0, 3}};
    // Intervals 0-1 and 1-2 fall under bone 1's key at time 0 (key 2), and interval 2-3 falls
    // under its key at time 2 (key 3).
    for (uint32_t row = 0; row < 3; row++)
        for (uint32_t b = 0; b < 2; b++)
            EXPECT_EQ(be16(d, skbTableAt(5, 4, row, 2, b)), want[row][b]) << row << " " << b;
    // The X scale fits the largest translation: 4 is stored as 32767.
    EXPECT_EQ(be16(d, skbKeyAt(4) + 10), 32767);
}

TEST(skbWriter, BadDescriptionsSayWhere) {
    struct row {
        const char* text;
        const char* message;
    };
    for (row r : {row{"times 0 1\nkey 0 0 0 0 1 0 0 0\n", "line 2: \"key\" needs a bone"},
                  row{"cycle 0 4\n", "line 1: \"cycle\" needs"},
                  row{"times 0 1\nbone 0 0\n", "line 2: \"bone\" needs"},
                  row{"times 0 1\nwobble\n", "line 2: unknown directive"},
                  row{"bone 0 0 0\n", "no times"}}) {
        skbAnim a;
        std::string error;
        EXPECT_FALSE(skbParseDescription(r.text, &a, &error)) << r.text;
        EXPECT_NE(error.find(r.message), std::string::npos) << error;
    }
    // Keys that miss the last time cannot be written.
    skbAnim a;
    a.times = {0, 1};
    // Bone 0's last key sits at time index 0 and not at 1, the last time.
    a.bones = {{{0, {0, 0, 0, 1}, {0, 0, 0}}, {0, {0, 0, 0, 1}, {0, 0, 0}}}};
    std::vector<uint8_t> d;
    std::string error;
    EXPECT_FALSE(skbWrite(a, &d, &error));
}
