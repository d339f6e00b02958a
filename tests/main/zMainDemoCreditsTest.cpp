// The title's credits played through the program (data/demo/CREDITS.PAD): Up focuses
// "Credits", A hides the title's entries and rolls the scrambled credits asset the tools wrote
// over the backdrop, and when the roll ends the entries come back with "Credits" focused. The
// roll under way and the title after it are kept as golden pictures
// (tests/golden/credits_roll.png and credits_back.png, renewed on purpose by copying the run's
// frames of those numbers).
#include "core/credits/xCM.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/scene/zScene.h"
#include "game/ui/zUI.h"
#include "game/zGlobals.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "testUtil.h"
#include "zMainDemoWatch.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace qv27test;

namespace {

constexpr int kRollFrame = 340; // the roll under way, several items on screen
constexpr int kBackFrame = 730; // the title again, "Credits" focused and yellow

struct creditsLog {
    uint32_t rollStart = 0; // first frame the roll ran
    uint32_t rollEnd = 0;   // first frame after it that it no longer ran
    bool entriesHiddenWhileRolling = false;
    bool creditsFocusedAfter = false;
    bool startVisibleAfter = false;
    uint32_t lastScene = 0;
};
creditsLog sLog;
bool sArmed = false;

const zUI* element(const char* name) {
    return zUIOf(zSceneFindObject(xStrHash(name)));
}

void watch(uint32_t frame) {
    if (!sArmed || globals.sceneCur == nullptr)
        return;
    sLog.lastScene = globals.sceneCur->sceneID;
    if (xCMrunning() && sLog.rollStart == 0)
        sLog.rollStart = frame;
    if (!xCMrunning() && sLog.rollStart != 0 && sLog.rollEnd == 0)
        sLog.rollEnd = frame;
    if (frame == kRollFrame) {
        const zUI* s = element("TITLE START");
        const zUI* c = element("TITLE CREDITS");
        sLog.entriesHiddenWhileRolling = s != nullptr && !s->visible && c != nullptr && !c->visible;
    }
    if (frame == kBackFrame) {
        const zUI* c = element("TITLE CREDITS");
        const zUI* s = element("TITLE START");
        sLog.creditsFocusedAfter = c != nullptr && c->visible && c->focus && c->selected;
        sLog.startVisibleAfter = s != nullptr && s->visible && !s->focus;
    }
}

} // namespace

TEST(zMainDemoCredits, TheTitlesCreditsRollOverItAndReturnToIt) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("credits_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("credits", row));
    sLog = {};
    playDemoPad(row.pad, row.frames, row.goldenFrames(), dir, watch, &sArmed);
    // A at frame 125 starts the roll; its 9.5 s are 570 frames at 60 a second.
    EXPECT_GE(sLog.rollStart, 125u);
    EXPECT_LT(sLog.rollStart, 130u);
    EXPECT_GE(sLog.rollEnd, sLog.rollStart + 565);
    EXPECT_LE(sLog.rollEnd, sLog.rollStart + 575);
    EXPECT_TRUE(sLog.entriesHiddenWhileRolling);
    EXPECT_TRUE(sLog.creditsFocusedAfter);
    EXPECT_TRUE(sLog.startVisibleAfter);
    // The title stays: Up stopped its wait, so the game never started.
    EXPECT_EQ(sLog.lastScene, xFourCC('M', 'N', 'U', 'S'));

    row.expectGoldens(dir);
}
