// The hint-giver's yard (HINT.INI, scene HG01, data/demo/HINT.PAD) played through the program:
// he walks up to the hint-giver, her prompt comes up and her shell opens; R starts her
// conversation, whose first signal brings her picture through the static while her voice line
// moves her mouth; he walks away east, her shell closes behind him, and the friendly figure
// whose sphere he enters celebrates under the reward camera, then the scene's dispatcher
// shows the crate. Read frame by frame from the game state; the pictures of the prompt, her
// picture and the celebration are kept as golden ones (tests/golden/hint_*.png).
#include "core/anim/xAnim.h"
#include "core/base/xBaseKind.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/camera/zCamera.h"
#include "game/enemy/zNMEEssaly.h"
#include "game/scene/zScene.h"
#include "game/sound/zMusic.h"
#include "game/ui/zTextBox.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "main/zMain.h"
#include "main/zMainRun.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "testUtil.h"
#include "zMainDemoWatch.h"
#include "zMainDrawFrom.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace qv27test;

namespace {

struct hintLog {
    uint32_t promptFrame = 0;       // first frame her prompt text box was active
    uint32_t shellOpenFrame = 0;    // first frame her shell was open (state 2)
    uint32_t talkFrame = 0;         // first frame of the conversation (talk state 2)
    uint32_t screenShownFrame = 0;  // first frame her picture was shown (screen state 3)
    uint32_t mouthFrames = 0;       // frames her mouth was open (the jaw value above 0)
    uint32_t talkAnimFrames = 0;    // frames a talk animation played
    std::string talkState;          // her animation state while it played
    std::string afterTalkState;     // her animation state as the talk ended
    uint32_t closingFrame = 0;      // first frame after the talk her shell was closing (state 3)
    uint32_t closedFrame = 0;       // the first frame after that it was closed again
    uint32_t celebrateFrame = 0;    // first frame the figure played "Celebration01"
    uint32_t rewardFrames = 0;      // frames the reward camera was on
    float celebrationMusic = -1.0f; // the music's ramp target and time as it began
    float celebrationMusicTime = -1.0f;
    uint32_t crateFrame = 0; // first frame the crate was shown
    bool seen = false;
};

bool sArmed = false;
hintLog sLog;

zNMEEssaly* essalyNamed(const char* name) {
    const zScene* sc = globals.sceneCur;
    if (sc == nullptr || sc->sceneID != xFourCC('H', 'G', '0', '1'))
        return nullptr;
    xBase* b = zSceneFindObject(xStrHash(name));
    if (b == nullptr || !xBaseIsEntity(b) || !zNMECommonIsEnemy(xEntFromBase(b)))
        return nullptr;
    zNMECommon* nme = zNMECommonFromEnt(xEntFromBase(b));
    if (nme->typeId < NPC_TYPE_ESSALY || nme->typeId > NPC_TYPE_LAST)
        return nullptr;
    return static_cast<zNMEEssaly*>(nme);
}

void watch(uint32_t frame) {
    if (!sArmed)
        return;
    zNMEEssaly* her = essalyNamed("HG01 ESSALY");
    zNMEEssaly* quib = essalyNamed("HG01 QUIB");
    if (her == nullptr || quib == nullptr)
        return;
    sLog.seen = true;
    const xBase* pb = zSceneFindObject(xStrHash("HG01 PROMPT"));
    const ztextbox* prompt = pb != nullptr && pb->kind == &zTextBoxKind
                                 ? reinterpret_cast<const ztextbox*>(pb)
                                 : nullptr;
    if (sLog.promptFrame == 0 && prompt != nullptr && prompt->active())
        sLog.promptFrame = frame;
    if (sLog.shellOpenFrame == 0 && her->shellState == 2)
        sLog.shellOpenFrame = frame;
    if (sLog.talkFrame == 0 && her->talkState == 2)
        sLog.talkFrame = frame;
    if (sLog.screenShownFrame == 0 && her->screenState == 3)
        sLog.screenShownFrame = frame;
    if (her->talkAnim >= 0) {
        sLog.talkAnimFrames++;
        sLog.talkState = demoStateName(&her->ent);
    } else if (sLog.talkAnimFrames != 0 && sLog.afterTalkState.empty()) {
        sLog.afterTalkState = demoStateName(&her->ent);
    }
    const xAnimSingle* s = her->AnimCurSingle();
    if (s != nullptr && s->BilinearLerp[0] > 0.0f)
        sLog.mouthFrames++;
    if (sLog.talkFrame != 0 && sLog.closingFrame == 0 && her->shellState == 3)
        sLog.closingFrame = frame;
    if (sLog.closingFrame != 0 && sLog.closedFrame == 0 && her->shellState == 0)
        sLog.closedFrame = frame;
    if (sLog.celebrateFrame == 0 && std::strcmp(demoStateName(&quib->ent), "Celebration01") == 0) {
        sLog.celebrateFrame = frame;
        sLog.celebrationMusic = sMusicTrack[0].rampTarget;
        sLog.celebrationMusicTime = sMusicTrack[0].rampTime;
    }
    if (sLog.celebrateFrame != 0 && sLog.crateFrame == 0 && zcam_reward != 0)
        sLog.rewardFrames++;
    const xEnt* crate = demoEntity("HG01 CRATE", nullptr);
    if (crate != nullptr && sLog.crateFrame == 0 && xEntIsVisible(crate))
        sLog.crateFrame = frame;
}

} // namespace

TEST(zMainDemoHint, SheTalksFromHerShellAndTheFigureCelebrates) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("hint_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("hint", row));
    sLog = {};
    drawFrom(row.firstGoldenFrame() - kDrawLead, row.lastGoldenFrame());
    zMainRunWatch();
    hostAddFrameObserver(watch);
    sArmed = true;
    runConsole(row.args(dir), [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;
    const hintLog& log = sLog;
    ASSERT_TRUE(log.seen) << "no hint-giver and figure in HG01";

    // He walks up (frames 30 to 150): within three units the prompt comes up and the shell
    // opens (its half-second "Open01").
    ASSERT_NE(log.promptFrame, 0u) << "no prompt";
    EXPECT_GT(log.promptFrame, 30u);
    EXPECT_LT(log.promptFrame, 160u);
    ASSERT_NE(log.shellOpenFrame, 0u) << "the shell never opened";
    EXPECT_GE(log.shellOpenFrame, log.promptFrame + 25);
    EXPECT_LE(log.shellOpenFrame, log.promptFrame + 40);
    // R at frame 200: the conversation; its first signal brings her picture through the
    // static (the appearing sequence, 0.55 s, then six frames of fading).
    EXPECT_GE(log.talkFrame, 200u);
    EXPECT_LE(log.talkFrame, 203u);
    ASSERT_NE(log.screenShownFrame, 0u) << "her picture never showed";
    EXPECT_GT(log.screenShownFrame, log.talkFrame + 30);
    EXPECT_LT(log.screenShownFrame, log.talkFrame + 60);
    // Her voice line moves her mouth (at least 0.2 s of it) in a talk animation.
    EXPECT_GE(log.talkAnimFrames, 12u);
    EXPECT_GT(log.mouthFrames, 6u);
    // The talk the line named ("anim=2": "Talk02"), then, the line over, the open shell's idle.
    EXPECT_EQ(log.talkState, "Talk02");
    EXPECT_EQ(log.afterTalkState, "Opened01");
    // He walks away east (from frame 560): the camera leaves her close range and the shell
    // closes behind him ("Close01", half a second).
    ASSERT_NE(log.closingFrame, 0u) << "the shell never closed";
    EXPECT_GT(log.closingFrame, 560u);
    EXPECT_LT(log.closingFrame, 600u);
    ASSERT_NE(log.closedFrame, 0u);
    EXPECT_GE(log.closedFrame, log.closingFrame + 25);
    // The figure's sphere: it celebrates under the reward camera, the music lowered to the
    // dialogue level; as it ends the dispatcher shows the crate.
    ASSERT_NE(log.celebrateFrame, 0u) << "the figure never celebrated";
    EXPECT_GT(log.celebrateFrame, 560u);
    EXPECT_LT(log.celebrateFrame, 600u);
    EXPECT_GT(log.rewardFrames, 60u);
    EXPECT_FLOAT_EQ(log.celebrationMusic, 0.45f);
    EXPECT_FLOAT_EQ(log.celebrationMusicTime, 0.2f);
    ASSERT_NE(log.crateFrame, 0u) << "the crate never showed";
    EXPECT_GE(log.crateFrame, log.celebrateFrame + 85);
    EXPECT_LE(log.crateFrame, log.celebrateFrame + 95);

    row.expectGoldens(dir);
}
