// The demo table as the demo tests read it (tests/testDemoTable.h): a row's run and its
// pictures, the golden files they name, the program's arguments with {data} and {out}; a row
// the table lacks fails the test that asks for it, naming it.
#include "testDemoTable.h"
#include "testLacks.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qv27test;

TEST(zMainDemoTable, ARowGivesItsRunItsPicturesAndTheGoldensTheyName) {
    QV27_NEEDS_DEMO();
    demoRow attack;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("attack", attack));
    EXPECT_EQ(attack.ini, "-");
    EXPECT_EQ(attack.pad, "ATTACK.PAD");
    EXPECT_EQ(attack.frames, 1030);
    ASSERT_EQ(attack.pictures.size(), 3u);
    // "908 attack_bash: ...; 1016: ...; 1026 attack_spin: ...": the middle one names none.
    EXPECT_EQ(attack.pictures[0].frame, 908);
    EXPECT_EQ(attack.pictures[0].golden, "attack_bash");
    EXPECT_EQ(attack.pictures[1].frame, 1016);
    EXPECT_EQ(attack.pictures[1].golden, "");
    EXPECT_EQ(attack.goldenFrames(), "908,1026");
    EXPECT_EQ(attack.frameOf("attack_spin"), 1026);
    EXPECT_EQ(attack.wav, "");
    EXPECT_EQ(attack.exitStatus, 0);
    const std::vector<std::string> want = {"-data=" QV27_DEMO_DIR,
                                           "-input=" QV27_DEMO_DIR "/ATTACK.PAD", "-frames=1030",
                                           "-png=908,1026", "-pngdir=out"};
    EXPECT_EQ(attack.args("out"), want);

    demoRow full;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("cardcheck/full", full));
    // "cardblocks=5 exit=4 -save={out}/card": the card is the caller's, the exit status the
    // row's; {out} is the run's folder.
    EXPECT_EQ(full.exitStatus, 4);
    const std::vector<std::string> fullWant = {"-data=" QV27_DEMO_DIR,
                                               "-input=" QV27_DEMO_DIR "/CARDRESET.PAD",
                                               "-frames=60",
                                               "-png=30",
                                               "-pngdir=o",
                                               "-save=o/card"};
    EXPECT_EQ(full.args("o"), fullWant);

    demoRow blasts;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("blasts", blasts));
    EXPECT_EQ(blasts.ini, "HAZLAB.INI");
    EXPECT_EQ(blasts.args("o").back(), "-hazards=" QV27_DEMO_DIR "/BLASTS.HAZ");
}

TEST(zMainDemoTable, ARowOrAPictureTheTableLacksFailsNamingIt) {
    QV27_NEEDS_DEMO();
    EXPECT_FATAL_FAILURE(
        {
            demoRow row;
            readDemoRow("nosuchrow", row);
        },
        "has no row nosuchrow");
    EXPECT_NONFATAL_FAILURE(
        {
            demoRow row;
            readDemoRow("bowl", row);
            row.frameOf("bowl_sparks");
        },
        "row bowl has no picture bowl_sparks");
}
