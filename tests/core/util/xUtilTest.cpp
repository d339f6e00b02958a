/*
 * Tests the utility functions: a CRC that can be continued across calls, a start and stop counter,
 * four-character codes spelled into per-slot buffers, and a yes/no draw from the random generator.
 */
#include "core/util/xUtil.h"

#include "core/math/xRand.h"

#include <gtest/gtest.h>

#include <string>

TEST(xUtilCrc, CheckValues) {
    const char* digits = "123456789";
    unsigned int init = xUtil_crc_init();
    EXPECT_EQ(init, 0xFFFFFFFFu);
    unsigned int crc = xUtil_crc_update(init, digits, 9);
    EXPECT_EQ(crc, 0x0376E6E7u);
    // With the final exclusive-or this is the published check value.
    EXPECT_EQ(crc ^ 0xFFFFFFFFu, 0xFC891918u);
    // Starting from 0 instead of all ones gives a different result over the same bytes.
    EXPECT_EQ(xUtil_crc_update(0, digits, 9), 0x89A1897Fu);
    // Bytes above 0x7F are not sign-extended.
    EXPECT_EQ(xUtil_crc_update(0, "\xFF\x80\x01", 3), 0x3161DC52u);
}

TEST(xUtilCrc, ContinuesAcrossCallsAndIgnoresEmptyUpdates) {
    const char* digits = "123456789";
    unsigned int split = xUtil_crc_update(0xFFFFFFFFu, digits, 4);
    split = xUtil_crc_update(split, digits + 4, 5);
    EXPECT_EQ(split, 0x0376E6E7u);
    EXPECT_EQ(xUtil_crc_update(0x12345678u, digits, 0), 0x12345678u);
    // A negative length is treated like zero and leaves the value unchanged.
    EXPECT_EQ(xUtil_crc_update(0x12345678u, digits, -3), 0x12345678u);
}

TEST(xUtil, StartupIsReferenceCounted) {
    // Other code may already have started the module, so only the change relative to the first
    // count is checked.
    int count = xUtilStartup();
    EXPECT_GE(count, 1);
    EXPECT_EQ(xUtilStartup(), count + 1);
    EXPECT_EQ(xUtilShutdown(), count);
    EXPECT_EQ(xUtilShutdown(), count - 1);
}

// The cases show the pattern: slots 0 to 3 spell the high byte first, slots 4 and 5 the low byte
// first, and slot 6 both orders joined by '/'. Bytes 0x00, 0x1F, 0x7F, 0x80 and 0xFF become '?',
// while 0x20 and 0x7E print.
TEST(xUtil_idtag2string, Spellings) {
    struct {
        unsigned int code;
        int slot;
        const char* text;
    } cases[] = {
        {0x4A535020, 0, "JSP "},
        {xFourCC('M', 'O', 'D', 'L'), 3, "MODL"},
        {0x41424344, 4, "DCBA"},
        {0x41424344, 5, "DCBA"},
        {0x41424344, 6, "ABCD/DCBA"},
        {0x41004344, 0, "A?CD"},
        {0x7F1F207E, 1, "?? ~"},
        {0x80FF4142, 6, "??AB/BA??"},
        // Slots outside 0..6 spell like slot 0.
        {0x41424344, 7, "ABCD"},
        {0x41424344, -1, "ABCD"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(xUtil_idtag2string(c.code, c.slot), c.text) << c.slot;
}

// Each slot has its own buffer, so reusing slot 1 changes a but leaves b as it was.
TEST(xUtil_idtag2string, SlotsKeepTheirOwnText) {
    char* a = xUtil_idtag2string(xFourCC('B', 'O', 'O', 'T'), 1);
    char* b = xUtil_idtag2string(xFourCC('P', 'L', 'A', 'T'), 2);
    EXPECT_STREQ(a, "BOOT");
    EXPECT_STREQ(b, "PLAT");
    EXPECT_STREQ(xUtil_idtag2string(xFourCC('F', 'O', 'N', 'T'), 1), "FONT");
    EXPECT_STREQ(b, "PLAT");
}

TEST(xUtil_yesno, CertaintiesDrawNothingAndHalfIsFair) {
    xrand_RandomInit();
    EXPECT_EQ(xUtil_yesno(0.0f), 0);
    EXPECT_EQ(xUtil_yesno(1.0f), 1);
    // The generator was untouched: its first output is still the seeded one.
    EXPECT_EQ(xrand_GenRandInt32(), 1067595299u);

    int yes = 0;
    for (int i = 0; i < 4000; i++)
        yes += xUtil_yesno(0.5f);
    // 4000 draws at 0.5 should give about 2000, and ±200 is allowed.
    EXPECT_GT(yes, 1800);
    EXPECT_LT(yes, 2200);

    int rare = 0;
    for (int i = 0; i < 4000; i++)
        rare += xUtil_yesno(0.01f);
    // At 0.01, about 40 draws are expected, well under the bound of 100.
    EXPECT_LT(rare, 100);
}
