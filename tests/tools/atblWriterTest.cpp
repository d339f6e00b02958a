/*
 * Checks two table writers from the tools library. Each one parses a line-based text description
 * into a description struct and writes it out as bytes. The tests then read fields back as
 * big-endian words at offsets that follow from the record sizes, and check that bad descriptions
 * fail, naming the line where expected.
 */
#include "tools/lib/atblWriter.h"
#include "tools/lib/jawWriter.h"

#include "core/str/xString.h"

#include <gtest/gtest.h>

namespace {
// Big-endian 32-bit word at byte offset at; at + 3 must lie inside d.
uint32_t be32(const std::vector<uint8_t>& d, size_t at) {
    return uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | d[at + 3];
}
} // namespace

// The text lays the records out where the table's reader looks for them: the header, the
// raw ids, 32-byte file records, 28-byte state records, then the lists and the effects.
TEST(atblWriter, ATextDescriptionBecomesTheRecords) {
    atblDesc d;
    std::string error;
    ASSERT_TRUE(atblParseDescription("kind PlayerQel\n"
                                     "raw \"FIGURE IDLE\"   # quoted: it holds a blank\n"
                                     "raw WALK\n"
                                     "file 0x10000 0.5 0.25 2 1 1 0\n"
                                     "state Walk 0 2 left 3\n"
                                     "effect 0.25 0.3 1 1 100 hash \"DM01 STEP SG\" u8 1\n",
                                     &d, &error))
        << error;
    const std::vector<uint8_t> b = atblWrite(d);
    // A 0x14-byte header, 4 bytes for each of the two raw ids, one file record, one state record,
    // 8 bytes of lists and 25 for the one effect: 20 + 8 + 32 + 28 + 8 + 25 = 121 bytes.
    ASSERT_EQ(b.size(), 0x14u + 8 + 32 + 28 + 8 + 25);
    EXPECT_EQ(be32(b, 4), 2u);
    EXPECT_EQ(be32(b, 8), 1u);
    EXPECT_EQ(be32(b, 12), 1u);
    EXPECT_EQ(be32(b, 16), xStrHash("PlayerQel"));
    EXPECT_EQ(be32(b, 0x14), xStrHash("FIGURE IDLE"));
    // The records follow one another with no gaps: file at 0x1C, state at 0x3C, list at 0x58,
    // effect at 0x60; the file and state records point at the last two by these byte offsets.
    const size_t file = 0x1C, state = file + 32, list = state + 28, effect = list + 8;
    EXPECT_EQ(be32(b, file), 0x10000u);
    EXPECT_EQ(be32(b, file + 12), 0x00020001u); // width 2, height 1
    EXPECT_EQ(be32(b, file + 16), list);
    EXPECT_EQ(be32(b, list), 1u);
    EXPECT_EQ(be32(b, state), xStrHash("Walk"));
    EXPECT_EQ(be32(b, state + 8), 1u);
    EXPECT_EQ(be32(b, state + 12), effect);
    EXPECT_EQ(be32(b, state + 20), xStrHash("left"));
    EXPECT_EQ(be32(b, state + 24), 3u);
    EXPECT_EQ(be32(b, effect + 12), 5u);
    EXPECT_EQ(b[effect + 16], 1);
    EXPECT_EQ(b[effect + 17], 1);
    EXPECT_EQ(b[effect + 18], 100);
    EXPECT_EQ(be32(b, effect + 20), xStrHash("DM01 STEP SG"));
    EXPECT_EQ(b[effect + 24], 1);

    EXPECT_FALSE(atblParseDescription("file 0 0 -1 2 2 0 1\n", &d, &error));
    EXPECT_NE(error.find("line 1"), std::string::npos) << error;
    atblDesc fresh;
    // A fresh description, so no state left from an earlier parse can come before the effect.
    EXPECT_FALSE(atblParseDescription("effect 0 1 1 1 100\n", &fresh, &error))
        << "an effect needs a state before it";
}

TEST(jawWriter, CurvesFollowTheEntryTable) {
    jawDesc d;
    std::string error;
    ASSERT_TRUE(jawParseDescription("curve \"DM01 CHIME\" 0 128 255\ncurve 0x1234 7\nswapped\n", &d,
                                    &error))
        << error;
    const std::vector<uint8_t> b = jawWrite(d);
    // A 4-byte count, two 12-byte entries, then the curves' data of 7 and 5 bytes; the entries'
    // data offsets, 0 and 7, count from the end of the entry table at byte 28.
    ASSERT_EQ(b.size(), 4u + 24 + 7 + 5);
    EXPECT_EQ(be32(b, 0), 2u);
    EXPECT_EQ(be32(b, 4), xStrHash("DM01 CHIME"));
    EXPECT_EQ(be32(b, 8), 0u);
    EXPECT_EQ(be32(b, 16), 0x1234u);
    EXPECT_EQ(be32(b, 20), 7u);
    EXPECT_EQ(be32(b, 28), 3u);
    EXPECT_EQ(b[34], 255);
    EXPECT_EQ(be32(b, 35), 0x01000000u) << "written in the other byte order";
    EXPECT_FALSE(jawParseDescription("sample 1\n", &d, &error));
}
