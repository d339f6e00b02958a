/*
 * Tests the movie table lookup zFMVFileGetName and zFMVPlay, which hands a name to the play
 * function set through zFMVSetFuncs. Here standIn records each name it receives. A result of 0
 * means played and 1 means not played.
 */
#include "game/sound/zFMV.h"
#include "game/zGlobals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> sPlayed;

// Records the name, or "(null)" for a null one, and answers 0.
uint32_t standIn(const char* name, uint32_t, float, uint32_t, bool, bool) {
    sPlayed.push_back(name ? name : "(null)");
    return 0;
}

class zFMVTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sPlayed.clear();
        globals.NoMovies = 0;
    }
    void TearDown() override {
        // Cleared so later tests reach the platform's player.
        zFMVSetFuncs(nullptr);
        globals.NoMovies = 0;
    }
};

} // namespace

TEST_F(zFMVTest, TheTableNamesItsFortyNineMovies) {
    struct row {
        uint32_t id;
        const char* name;
    } rows[] = {{4, "FMV\\LogoWemG"},   {5, "FMV\\LogoZVN"},
                {1, "FMV\\LogoVJ"},     {7, "FMV\\LogoWemM"},
                {6, "FMV\\VQAttr"},     {26, "FMV\\ps_krat2"},
                {39, "FMV\\pp_hlth6"},  {50, "FMV\\story1"},
                {59, "FMV\\story10"},   {61, "FMV\\story12"},
                {80, "FMV\\MakingOf"},  {83, "FMV\\Trailer3"},
                {100, "FMV\\pp_wagon"}, {0, ""}};
    for (const row& r : rows) {
        ASSERT_NE(zFMVFileGetName(r.id), nullptr) << r.id;
        EXPECT_STREQ(zFMVFileGetName(r.id), r.name);
    }
    for (uint32_t id = 70; id <= 75; id++)
        EXPECT_NE(zFMVFileGetName(id), nullptr) << id;
    // Ids between entries, past the last one and the largest uint32_t have no name.
    for (uint32_t id : {2u, 3u, 8u, 19u, 40u, 49u, 62u, 69u, 76u, 84u, 99u, 101u, 0xFFFFFFFFu})
        EXPECT_EQ(zFMVFileGetName(id), nullptr) << id;
    // Every row of zFMVFileTable is counted; only rows with ids from 51 to 60 carry the flag, ten
    // in all.
    int rows49 = 0, flagged = 0;
    for (const zFMVFile& f : zFMVFileTable) {
        rows49++;
        if (f.flag) {
            flagged++;
            EXPECT_GE(f.id, 51u);
            EXPECT_LE(f.id, 60u);
        }
    }
    EXPECT_EQ(rows49, 49);
    EXPECT_EQ(flagged, 10);
}

TEST_F(zFMVTest, NoMoviesAnswersZeroAtOnce) {
    zFMVFuncs f = {nullptr, standIn};
    zFMVSetFuncs(&f);
    globals.NoMovies = 1;
    // NoMovies answers 0 before the play function is reached, so nothing is recorded.
    EXPECT_EQ(zFMVPlay("FMV\\LogoWemG", 0x10001, 0.0f, 0, true, false), 0u);
    EXPECT_TRUE(sPlayed.empty());
}

// A movie number outside the table gives no name; playing it answers "not played" before
// the player (or anything it would hold) is reached.
TEST_F(zFMVTest, AMovieOutsideTheTableIsNotPlayed) {
    zFMVFuncs f = {nullptr, standIn};
    zFMVSetFuncs(&f);
    // Id 42 has no entry, so the name is null and the answer is 1 without a call.
    EXPECT_EQ(zFMVPlay(zFMVFileGetName(42), 0x90001, 0.1f, 0, true, true), 1u);
    EXPECT_TRUE(sPlayed.empty());
    EXPECT_EQ(zFMVPlay(zFMVFileGetName(4), 0x90001, 0.1f, 0, true, true), 0u);
    EXPECT_EQ(sPlayed, (std::vector<std::string>{"FMV\\LogoWemG"}));
}

// The platform's player: a movie the disc does not have is not played.
TEST_F(zFMVTest, AMovieTheDiscDoesNotHaveAnswersOne) {
    EXPECT_EQ(zFMVPlay(zFMVFileGetName(5), 0x10001, 0.0f, 0, true, false), 1u);
}
