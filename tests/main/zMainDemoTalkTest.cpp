// A conversation played through the program (data/demo/TALK.PAD): walking into the sphere
// north-east of the marker starts the question, which takes the player's control; A answers
// yes, the crates hide and the control comes back when the answer's page is over. Before
// that, in the idle stretch, the goal task offers itself without taking control. Read frame
// by frame from the game state; the pictures of the question and of the answer are kept as
// golden ones (tests/golden/talk_*.png, renewed on purpose by copying the run's frames of
// those numbers).
#include "core/entity/xEnt.h"
#include "game/ui/zTalkBox.h"
#include "game/ui/zTaskBox.h"
#include "game/zGlobals.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "testUtil.h"
#include "zMainDemoWatch.h"
#include "zMainDrawFrom.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace qv27test;

namespace {

struct talkLog {
    uint32_t offerFirst = 0, offerLast = 0; // frames the goal task's talk box ran
    uint32_t offerControl = 0;              // the control owners seen while it ran
    uint32_t questionFirst = 0, questionLast = 0;
    bool questionTookControl = false;
    uint32_t hiddenFrame = 0; // the first frame both crates were hidden after the question
    int32_t taskState = -2;   // the goal task's state at the end
};

bool sArmed = false;
talkLog sLog;

const ztalkbox* talkBox(const char* name) {
    const xBase* b = zSceneFindObject(xStrHash(name));
    return b != nullptr && b->kind == &zTalkBoxKind ? reinterpret_cast<const ztalkbox*>(b)
                                                    : nullptr;
}

void watch(uint32_t frame) {
    if (!sArmed || demoPlayerInDM01() == nullptr)
        return;
    const ztalkbox* active = ztalkbox::get_active();
    if (active != nullptr && active == talkBox("TALK TASK BOX")) {
        if (sLog.offerFirst == 0)
            sLog.offerFirst = frame;
        sLog.offerLast = frame;
        sLog.offerControl |= globals.player.controlOwner;
    }
    if (active != nullptr && active == talkBox("TALK QUESTION BOX")) {
        if (sLog.questionFirst == 0)
            sLog.questionFirst = frame;
        sLog.questionLast = frame;
        if (globals.player.controlOwner & ZCONTROL_OWNER_TALKBOX)
            sLog.questionTookControl = true;
    }
    const xEnt* c1 = demoEntity("CRATE 01", nullptr);
    const xEnt* c2 = demoEntity("CRATE 02", nullptr);
    if (sLog.questionFirst != 0 && sLog.hiddenFrame == 0 && c1 != nullptr && c2 != nullptr &&
        !xEntIsVisible(c1) && !xEntIsVisible(c2))
        sLog.hiddenFrame = frame;
    const xBase* task = zSceneFindObject(xStrHash("GOAL TASK"));
    if (task != nullptr && task->kind == &zTaskBoxKind)
        sLog.taskState = reinterpret_cast<const ztaskbox*>(task)->state;
}

// The row "talk" played past its 972 frames (its own end frame): it plays on until the
// answer's page has ended and the control come back.
constexpr int kEndFrame = 1130;

} // namespace

TEST(zMainDemoTalk, TheQuestionHoldsThePlayerAndYesHidesTheCrates) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("talk_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("talk", row));
    sLog = {};
    drawFrom(row.firstGoldenFrame() - kDrawLead, row.lastGoldenFrame());
    playDemoPad(row.pad, kEndFrame, row.goldenFrames(), dir, watch, &sArmed);
    // The goal task's offer ran in the idle stretch (three pages, about three seconds) and
    // took no control.
    ASSERT_NE(sLog.offerFirst, 0u) << "the goal task never spoke";
    EXPECT_LT(sLog.offerFirst, 800u);
    EXPECT_GT(sLog.offerLast - sLog.offerFirst, 150u);
    EXPECT_LT(sLog.offerLast, 800u);
    EXPECT_EQ(sLog.offerControl & ZCONTROL_OWNER_TALKBOX, 0u);
    // Offered and spoken: the reminder state, waiting for the goal.
    EXPECT_EQ(sLog.taskState, 2);
    // The question began when he ran into the sphere and held him until after the answer.
    ASSERT_NE(sLog.questionFirst, 0u) << "the question never started";
    EXPECT_GT(sLog.questionFirst, 880u);
    EXPECT_LT(sLog.questionFirst, 930u);
    EXPECT_TRUE(sLog.questionTookControl);
    // A at frame 960 answers yes: the crates hide at once; the answer's page takes a second.
    EXPECT_GE(sLog.hiddenFrame, 960u);
    EXPECT_LE(sLog.hiddenFrame, 962u);
    EXPECT_GT(sLog.questionLast, 1010u);
    EXPECT_LT(sLog.questionLast, 1040u);
    EXPECT_EQ(globals.player.controlOwner & ZCONTROL_OWNER_TALKBOX, 0u);

    row.expectGoldens(dir);
}
