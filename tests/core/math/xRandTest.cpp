#include "core/math/xRand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

TEST(xrand, SequenceOfTheFixedSeed) {
    // The reference MT19937 seeded by array with the key 0x123, 0x234, 0x345, 0x456.
    xrand_RandomInit();
    const uint32_t first[] = {1067595299u, 955945823u, 477289528u, 4107218783u, 4228976476u};
    for (uint32_t v : first)
        EXPECT_EQ(xrand_GenRandInt32(), v);
    // Across the regeneration of the state.
    std::vector<uint32_t> seq(1000);
    xrand_RandomInit();
    for (auto& v : seq)
        v = xrand_GenRandInt32();
    EXPECT_EQ(seq[623], 144400272u);
    EXPECT_EQ(seq[624], 3768408841u);
    EXPECT_EQ(seq[999], 3460025646u);
    // Seeding again repeats the run.
    xrand_RandomInit();
    EXPECT_EQ(xrand_GenRandInt32(), 1067595299u);
}

TEST(xrand, EffectsSequence) {
    // MT19937 seeded with 5489: its 10000th output is 4123659995, as C++'s mt19937 must give.
    xrand_RandomInit();
    EXPECT_EQ(xrand_RandomInt32(), 3499211612u);
    for (int i = 2; i < 10000; i++)
        xrand_RandomInt32();
    EXPECT_EQ(xrand_RandomInt32(), 4123659995u);
    // The gameplay generator's sequence is its own.
    EXPECT_EQ(xrand_GenRandInt32(), 1067595299u);

    // Draws taken together are those taken one at a time, across regenerations of the state
    // (624 words) and from any place in it.
    for (int32_t skip : {0, 1, 3, 620}) {
        xrand_RandomInit();
        std::vector<uint32_t> one(1500), many(1500);
        std::vector<float> oneF(700), manyF(700);
        for (int32_t i = 0; i < skip; i++)
            xrand_RandomInt32();
        for (auto& v : one)
            v = xrand_RandomInt32();
        for (auto& f : oneF)
            f = xurand();
        xrand_RandomInit();
        for (int32_t i = 0; i < skip; i++)
            xrand_RandomInt32();
        xrand_RandomInt32s(many.data(), 7);
        xrand_RandomInt32s(many.data() + 7, 1493);
        xurands(manyF.data(), 700);
        EXPECT_EQ(one, many) << skip;
        EXPECT_EQ(oneF, manyF) << skip;
    }
}

TEST(xrand, FloatDraw) {
    xrand_RandomInit();
    EXPECT_EQ(xrand_GenRandFloat(), static_cast<float>(1067595299u) * 0x1p-32f);
    for (int i = 0; i < 1000; i++) {
        float f = xrand_GenRandFloat();
        EXPECT_GE(f, 0.0f);
        EXPECT_LE(f, 1.0f);
    }
}

namespace {

unsigned int choose(unsigned int& mask, unsigned char& counter, unsigned int n, int rule) {
    return xrand_RandomChoice(mask, counter, n, static_cast<xRandomChoiceRule>(rule));
}

} // namespace

TEST(xrand_RandomChoice, NotLastAlternatesAndNeverRepeats) {
    xrand_RandomInit();
    unsigned int mask = 0;
    unsigned char counter = 0;
    unsigned int prev = choose(mask, counter, 2, XRAND_CHOICE_NOT_LAST);
    for (int i = 0; i < 20; i++) {
        unsigned int pick = choose(mask, counter, 2, XRAND_CHOICE_NOT_LAST);
        EXPECT_EQ(pick, 1 - prev);
        EXPECT_EQ(mask, 1u << pick);
        prev = pick;
    }
    std::set<unsigned int> seen;
    for (int i = 0; i < 200; i++) {
        unsigned int pick = choose(mask, counter, 5, XRAND_CHOICE_NOT_LAST);
        ASSERT_LT(pick, 5u);
        EXPECT_NE(pick, prev);
        seen.insert(pick);
        prev = pick;
    }
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(counter, 0);
    // One index: the draw stands.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(choose(mask, counter, 1, XRAND_CHOICE_NOT_LAST), 0u);
}

TEST(xrand_RandomChoice, RandomLeavesTheMemoryAlone) {
    xrand_RandomInit();
    unsigned int mask = 0x5;
    unsigned char counter = 3;
    std::set<unsigned int> seen;
    for (int i = 0; i < 100; i++)
        seen.insert(choose(mask, counter, 4, XRAND_CHOICE_RANDOM));
    EXPECT_EQ(seen, (std::set<unsigned int>{0, 1, 2, 3}));
    EXPECT_EQ(mask, 0x5u);
    EXPECT_EQ(counter, 3);
}

TEST(xrand_RandomChoice, RoundsPickEachIndexOnce) {
    xrand_RandomInit();
    for (unsigned int n : {3u, 7u, 32u}) {
        unsigned int mask = 0;
        unsigned char counter = 0;
        std::vector<unsigned int> round;
        for (unsigned int i = 0; i < n; i++)
            round.push_back(choose(mask, counter, n, XRAND_CHOICE_ROUND));
        std::vector<unsigned int> sorted = round;
        std::sort(sorted.begin(), sorted.end());
        for (unsigned int i = 0; i < n; i++)
            EXPECT_EQ(sorted[i], i) << n;
        // The next round never starts with the index that ended this one.
        EXPECT_EQ(mask, 1u << round.back());
        EXPECT_EQ(counter, 1);
        unsigned int prev = round.back();
        for (int i = 0; i < 100; i++) {
            unsigned int pick = choose(mask, counter, n, XRAND_CHOICE_ROUND);
            ASSERT_LT(pick, n);
            EXPECT_NE(pick, prev);
            prev = pick;
        }
    }
    // Fewer than two indices clear the memory.
    unsigned int mask = 0;
    unsigned char counter = 0;
    EXPECT_EQ(choose(mask, counter, 1, XRAND_CHOICE_ROUND), 0u);
    EXPECT_EQ(mask, 0u);
    EXPECT_EQ(counter, 0);
}

TEST(xrand_RandomChoice, InOrderRules) {
    unsigned int mask = 0;
    unsigned char counter = 0;
    std::vector<unsigned int> picks;
    std::vector<unsigned int> masks;
    for (int i = 0; i < 5; i++) {
        picks.push_back(choose(mask, counter, 3, XRAND_CHOICE_IN_ORDER));
        masks.push_back(mask);
    }
    EXPECT_EQ(picks, (std::vector<unsigned int>{0, 1, 2, 0, 1}));
    EXPECT_EQ(masks, (std::vector<unsigned int>{1, 3, 0, 1, 3}));

    // From a random start: with a zero mask every call starts at a random index and
    // leaves the counter just past it.
    xrand_RandomInit();
    mask = 0;
    std::set<unsigned int> starts;
    for (int i = 0; i < 50; i++) {
        unsigned int pick = choose(mask, counter, 4, XRAND_CHOICE_RANDOM_START);
        ASSERT_LT(pick, 4u);
        EXPECT_EQ(counter, (pick + 1) % 4);
        EXPECT_EQ(mask, 0u);
        starts.insert(pick);
    }
    EXPECT_GT(starts.size(), 1u);
    // With a mask set, it walks on from the counter without drawing.
    xrand_RandomInit();
    mask = 1;
    counter = 2;
    picks.clear();
    for (int i = 0; i < 4; i++)
        picks.push_back(choose(mask, counter, 3, XRAND_CHOICE_RANDOM_START));
    EXPECT_EQ(picks, (std::vector<unsigned int>{2, 0, 1, 2}));
    EXPECT_EQ(xrand_GenRandInt32(), 1067595299u);
}

TEST(xrand_RandomChoice, MemoryFromDataCannotBreakIt) {
    // The choice memory of a sound group lives in its asset bytes: any values there must
    // still give an index below n, without looping forever.
    xrand_RandomInit();
    for (int rule = 0; rule <= 4; rule++) {
        for (unsigned int n : {1u, 2u, 4u, 5u, 32u, 40u, 255u}) {
            unsigned int mask = 0xFFFFFFFFu;
            unsigned char counter = 200;
            for (int i = 0; i < 70; i++)
                ASSERT_LT(choose(mask, counter, n, rule), n) << rule << " " << n;
        }
    }
    // Rounds restart from a mask and counter that disagree.
    unsigned int mask = 0x3;
    unsigned char counter = 0;
    std::set<unsigned int> round;
    for (int i = 0; i < 4; i++)
        round.insert(choose(mask, counter, 4, XRAND_CHOICE_ROUND));
    EXPECT_EQ(round.size(), 4u);
    // No index at all, or a rule that does not exist.
    for (int rule : {0, 1, 2, 3, 4, 9, 255}) {
        unsigned int m = 0;
        unsigned char c = 0;
        EXPECT_EQ(choose(m, c, 0, rule), 0u) << rule;
    }
    for (int rule : {5, 9, 255}) {
        unsigned int m = 0;
        unsigned char c = 0;
        EXPECT_EQ(choose(m, c, 5, rule), 0u) << rule;
    }
}

TEST(xRegionCode, Table) {
    const char* expected[] = {"US", "BE", "CH", "CZ", "DE", "DK", "ES", "FI", "FR", "IT", "JP",
                              "KR", "NL", "NO", "PL", "PT", "RU", "SE", "SK", "TW", "UK"};
    ASSERT_EQ(XREGION_CODE_COUNT, 21);
    for (int i = 0; i < XREGION_CODE_COUNT; i++) {
        EXPECT_STREQ(apszRegionCode[i], expected[i]);
        EXPECT_EQ(xRegionCodeIsValid(expected[i]), 1);
    }
    for (const char* code : {"uk", "Uk", "jp", "us"})
        EXPECT_EQ(xRegionCodeIsValid(code), 1) << code;
    for (const char* code : {"GB", "", "U", "UKX", "EN", " UK"})
        EXPECT_EQ(xRegionCodeIsValid(code), 0) << code;
    EXPECT_EQ(xRegionCodeIsValid(nullptr), 0);
}
