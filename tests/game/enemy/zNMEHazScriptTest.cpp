// The hazard script: its lines read, refused with the file and line named, and launched at
// their frames through the launch sequence, without owner.
#include "game/enemy/zNMEHazScript.h"

#include "core/str/xString.h"
#include "game/zGlobals.h"
#include "tests/game/enemy/hazardFixture.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace haztest;

class zNMEHazScriptTest : public fixture {
  protected:
    // Receives the parser's refusal message; `parse` passes its full 256-byte size, so a message
    // that long is cut to fit by the parser and never overruns.
    char err[256] = {};
    // The held script is cleared before the base fixture tears down, so launches from one test
    // never reach the next test's `HAZScript_Count` or `HAZScript_Run`.
    void TearDown() override {
        HAZScript_Clear();
        fixture::TearDown();
    }
    // Empties `err` first so a message left by an earlier call cannot satisfy a later `find`. The
    // text goes with its explicit length, not as a C string, so a zero byte inside it reaches the
    // parser; the zero-byte row depends on this. Every message must name "T.HAZ".
    bool parse(const std::string& text) {
        err[0] = '\0';
        return HAZScript_Parse(text.data(), text.size(), "T.HAZ", err, sizeof err);
    }
};

// Shows what the reader accepts: `#` comments, blank lines, CRLF endings, leading spaces and tabs,
// a type by name or by number, exponent notation, `player` as a target, an optional start and end
// size pair, and an owner after `by=`.
TEST_F(zNMEHazScriptTest, LinesGiveFrameTypeStartTargetLifeAndSizes) {
    ASSERT_TRUE(parse("# frame type start target life sizes\n"
                      "\n"
                      "10 explode 1,2,3 player 0   # an explosion at the player\r\n"
                      "10 13 0,0,0 5,0,0 0.5 0.4 1.2\n"
                      "  40\tvistoxic  -1.5,0,2e1 0,0,0 -1\n"
                      "50 golfjunk_a 0,0,0 0,0,0 1 by=KORVISH_ENEMY_01\n"
                      "60 golfjunk_b 0,0,0 0,0,0 1 0.2 0.3 by=KORVISH_ENEMY_01"))
        << err;
    // Seven text lines give five launches, because comment-only and blank lines make none.
    ASSERT_EQ(HAZScript_Count(), 5);
    const HAZScriptLaunch* a = HAZScript_Launch(0);
    EXPECT_EQ(a->frame, 10u);
    EXPECT_EQ(a->type, 1);
    EXPECT_FLOAT_EQ(a->start.z, 3.0f);
    EXPECT_EQ(a->atPlayer, 1);
    EXPECT_EQ(a->sized, 0);
    EXPECT_EQ(a->line, 3);
    const HAZScriptLaunch* b = HAZScript_Launch(1);
    EXPECT_EQ(b->type, 13);
    EXPECT_FLOAT_EQ(b->target.x, 5.0f);
    EXPECT_FLOAT_EQ(b->life, 0.5f);
    EXPECT_EQ(b->sized, 1);
    EXPECT_FLOAT_EQ(b->sizeStart, 0.4f);
    EXPECT_FLOAT_EQ(b->sizeEnd, 1.2f);
    const HAZScriptLaunch* c = HAZScript_Launch(2);
    EXPECT_EQ(c->frame, 40u);
    EXPECT_EQ(c->type, 68);
    // "2e1" in the position reads as 20.
    EXPECT_FLOAT_EQ(c->start.z, 20.0f);
    EXPECT_EQ(c->ownerID, 0u) << "no owner without by=";
    const HAZScriptLaunch* d = HAZScript_Launch(3);
    EXPECT_EQ(d->type, 45);
    // The owner is kept as the `xStrHash` of the name after `by=`, not as the text.
    EXPECT_EQ(d->ownerID, xStrHash("KORVISH_ENEMY_01"));
    const HAZScriptLaunch* e = HAZScript_Launch(4);
    EXPECT_EQ(e->sized, 1);
    EXPECT_FLOAT_EQ(e->sizeEnd, 0.3f);
    EXPECT_EQ(e->ownerID, xStrHash("KORVISH_ENEMY_01"));
    // An index past the count gives nullptr rather than a record.
    EXPECT_EQ(HAZScript_Launch(5), nullptr);
}

// Each bad text must fail while the script parsed first stays held, with a count of 1 and frame 5.
// So a refused parse never replaces or partly overwrites the held launches.
TEST_F(zNMEHazScriptTest, BadLinesAreRefusedNamingFileAndLineAndTheHeldScriptStays) {
    ASSERT_TRUE(parse("5 explode 0,0,0 player 0\n"));
    struct row {
        std::string text;
        const char* says;
    };
    // A numeric type must be a whole known number: "7a", "1-" and "4." are refused as types. Two
    // launches on the same frame are accepted, as the first test shows, but a lower frame is
    // refused. One size alone is a usage error, while three sizes are too many. The long row is 26
    // characters plus 240, so 266. The zero-byte row is 24 characters, then `\0` and `\n`, so 26.
    const row rows[] = {
        {"1 explode 0,0,0 player 0\n2 boom 0,0,0 player 0\n", "line 2: unknown hazard type 'boom'"},
        {"1 72 0,0,0 player 0\n", "line 1: unknown hazard type '72'"},
        {"1 7a 0,0,0 player 0\n", "line 1: unknown hazard type '7a'"},
        {"1 1- 0,0,0 player 0\n", "line 1: unknown hazard type '1-'"},
        {"1 4. 0,0,0 player 0\n", "line 1: unknown hazard type '4.'"},
        {"1 explode 0,0,0 player 1.5x\n", "line 1: bad number '1.5x'"},
        {"1 explode 0,0,0 player nan\n", "line 1: bad number 'nan'"},
        {"1 explode 0,0,0 player 1e9\n", "line 1: bad number '1e9'"},
        {"1 explode 0,0 player 0\n", "line 1: bad position '0,0'"},
        {"1 explode 0,0,0 plyr 0\n", "line 1: bad target 'plyr'"},
        {"-1 explode 0,0,0 player 0\n", "line 1: bad frame '-1'"},
        {"9 explode 0,0,0 player 0\n\n8 explode 0,0,0 player 0\n",
         "line 3: frame 8 comes before frame 9 of line 1"},
        {"1 explode 0,0,0 player 0 1\n", "line 1: wants FRAME TYPE"},
        {"1 explode 0,0,0 player 0 1 2 3\n", "line 1: too many fields"},
        {"1 explode 0,0,0 player 0 1 2 3 by=BOSS\n", "line 1: too many fields"},
        {"1 explode 0,0,0 player 0 1 by=BOSS\n", "line 1: wants FRAME TYPE"},
        {"1 explode 0,0,0 player 0 by=\n", "line 1: no owner's name in 'by='"},
        {"1 explode 0,0,0 player 0 #" + std::string(240, 'x') + "\n",
         "line 1: line over 255 characters"},
        {std::string("1 explode 0,0,0 player 0\0\n", 26), "line 1: a zero byte"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.says);
        EXPECT_FALSE(parse(r.text));
        // Every refusal, whatever its cause, starts by naming the script file in quotes.
        EXPECT_NE(std::string(err).find("hazard script 'T.HAZ' "), std::string::npos) << err;
        EXPECT_NE(std::string(err).find(r.says), std::string::npos) << err;
        // ASSERT rather than EXPECT, because the next line dereferences launch 0.
        ASSERT_EQ(HAZScript_Count(), 1);
        EXPECT_EQ(HAZScript_Launch(0)->frame, 5u);
    }
    std::string many;
    for (int i = 0; i < 257; i++)
        many += "1 explode 0,0,0 player 0\n";
    EXPECT_FALSE(parse(many));
    EXPECT_NE(std::string(err).find("line 257: more than 256 launches"), std::string::npos) << err;
}

TEST_F(zNMEHazScriptTest, EachLaunchIsMadeOnceAtItsFrameWithoutOwnerWithItsLifeAndSizes) {
    kinds[0].cfgFlags = HAZ_FLAG_UPDATE;
    ASSERT_TRUE(parse("10 0 1,2,3 4,2,3 2.5 0.5 1.5\n"
                      "10 0 0,0,0 0,0,1 0\n"
                      "30 0 7,0,0 0,0,0 1\n"));
    // `Run(frame)` launches every launch due at or before that frame that has not launched yet,
    // and returns how many it made. Nothing is due before frame 10.
    EXPECT_EQ(HAZScript_Run(9), 0);
    EXPECT_EQ(GlobalData::cnt_activehaz, 0);
    // Both frame-10 launches come in one call and take slots 0 and 1 of `GlobalData::hazards`.
    EXPECT_EQ(HAZScript_Run(10), 2);
    EXPECT_EQ(GlobalData::cnt_activehaz, 2);
    const zNMEHazard& a = GlobalData::hazards[0];
    EXPECT_EQ(a.type, 0);
    EXPECT_EQ(a.owner, nullptr);
    EXPECT_NE(a.flags & HAZ_FLAG_STARTED, 0u);
    EXPECT_FLOAT_EQ(a.pos.x, 1.0f);
    EXPECT_FLOAT_EQ(a.pos.z, 3.0f);
    // The life and the two sizes land in `life`, `kindF[0]` and `kindF[1]`, and the radius starts
    // at the start size of 0.5.
    EXPECT_FLOAT_EQ(a.life, 2.5f);
    EXPECT_FLOAT_EQ(a.typdata.kindF[0], 0.5f);
    EXPECT_FLOAT_EQ(a.typdata.kindF[1], 1.5f);
    EXPECT_FLOAT_EQ(a.typdata.radius, 0.5f);
    EXPECT_EQ(HAZScript_Run(20), 0) << "each launch once";
    // A later frame catches up with what came due meanwhile.
    EXPECT_EQ(HAZScript_Run(45), 1);
    // The third launch takes slot 2, since slots 0 and 1 are still in use.
    EXPECT_FLOAT_EQ(GlobalData::hazards[2].pos.x, 7.0f);
    // After the last launch, no frame launches anything more.
    EXPECT_EQ(HAZScript_Run(1000), 0);
}

TEST_F(zNMEHazScriptTest, AFileThatCannotBeReadIsRefusedByName) {
    // A path that cannot be opened fails the load, and the message quotes the whole path.
    EXPECT_FALSE(HAZScript_Load("/nonexistent/dir/X.HAZ", err, sizeof err));
    EXPECT_NE(std::string(err).find("'/nonexistent/dir/X.HAZ'"), std::string::npos) << err;
}

// The -hazards= option at a path near its 1023 characters, with a bad second line: the run
// halts with the message naming the whole path and the line.
TEST(zNMEHazScriptOption, ARefusedScriptAtALongPathIsNamedWholeWhenTheRunHalts) {
    // Adds segments of up to 200 'd' until the path reaches 1000 characters. Each segment adds 201
    // with its slash, so the total stops at 1000 or 1001 before "/BAD.HAZ" is added.
    std::string path = qv27test::scratchDir("long");
    while (path.size() < 1000)
        path += "/" + std::string(std::min<size_t>(200, 1000 - path.size()), 'd');
    std::filesystem::create_directories(path);
    path += "/BAD.HAZ";
    ASSERT_LT(path.size(), 1024u);
    qv27test::writeFile(path, "1 explode 0,0,0 player 0\nx explode 0,0,0 player 0\n");
    qv27test::reportCapture said;
    // The loader runs inside a console run with the `-hazards=` option, so its refusal shows as
    // the run's exit code and halt text.
    const hostRunResult r = qv27test::runConsole({"-hazards=" + path},
                                                 [](int, char**) { HAZScript_LoadFromOptions(); });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(said.text().find("halt: hazard script '" + path + "' line 2: bad frame 'x'\n"),
              std::string::npos)
        << said.text();
    // A halted load leaves no script held.
    EXPECT_EQ(HAZScript_Count(), 0);
}

} // namespace
