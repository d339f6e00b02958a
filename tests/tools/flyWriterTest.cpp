/*
 * Checks the fly-path writer. Text keys parse into flyKey values, flyPath turns them into frames,
 * and flyWrite lays each frame out as sixteen little-endian floats of 64 bytes. Frames are read
 * back word by word to check positions and orientation.
 */
#include "tools/lib/flyWriter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

float wordAt(const std::vector<uint8_t>& b, size_t frame, int word) {
    const size_t at = frame * 64 + size_t(word) * 4;
    const uint32_t u = uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                       uint32_t(b[at + 3]) << 24;
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

TEST(flyWriter, KeysBecomeFramesAtThirtyASecondAndACutHasNoneBetween) {
    std::vector<flyKey> keys;
    std::string error;
    ASSERT_TRUE(flyParseDescription("# a path\n"
                                    "key 0 0 0  0 0 1  0\n"
                                    "key 3 0 0  3 0 1  0.1   # three frames from the first\n"
                                    "cut\n"
                                    "key 9 0 0  9 0 1  5\n",
                                    &keys, &error))
        << error;
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_TRUE(keys[2].cut);
    const std::vector<uint8_t> b = flyWrite(flyPath(keys));
    ASSERT_EQ(b.size(), 5u * 64u); // 3 + 1 (the cut) + the last key
    // Word 10 is x: the keys at times 0 and 0.1 are three frames apart, so x steps 0, 1, 2, 3,
    // then jumps to 9 after the cut with no frames between.
    const float xs[] = {0, 1, 2, 3, 9};
    for (size_t i = 0; i < 5; i++)
        EXPECT_FLOAT_EQ(wordAt(b, i, 10), xs[i]) << i;
    // Looking along +z: at (0, 0, 1) and right (1, 0, 0), both stored negated; up (0, 1, 0).
    EXPECT_FLOAT_EQ(wordAt(b, 0, 9), -1.0f);
    EXPECT_FLOAT_EQ(wordAt(b, 0, 1), -1.0f);
    EXPECT_FLOAT_EQ(wordAt(b, 0, 5), 1.0f);
    EXPECT_FLOAT_EQ(wordAt(b, 0, 0), 0.0f);
}

TEST(flyWriter, ABadLineIsReported) {
    std::vector<flyKey> keys;
    std::string error;
    EXPECT_FALSE(flyParseDescription("key 1 2 3\n", &keys, &error));
    EXPECT_NE(error.find("line 1"), std::string::npos);
    EXPECT_FALSE(flyParseDescription("# nothing\n", &keys, &error));
}

} // namespace
