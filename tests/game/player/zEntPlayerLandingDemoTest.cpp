// The demo's first character lands and moves on: with the table of his pack and the real
// checks, a landing while the stick asks for a walk or a run goes on in the walk or the run,
// and the standing pose (the idle's animation) shows at most in the landing's own frame.
// The running landing is left only at its animation's end, so it plays the run itself.
#include "game/player/zEntPlayerAnimationTables.h"

#include "core/anim/xAnim.h"
#include "core/mem/xMemMgr.h"
#include "core/mem/xMemPool.h"
#include "core/model/xModel.h"
#include "core/pack/packTest.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/player/zEntPlayerFloor.h"
#include "game/player/zEntPlayerLocomotion.h"
#include "oobCountdownFixture.h"
#include "game/player/zEntPlayerUpdate.h"
#include "game/player/zPlayer.h"
#include "game/zAssetTypes.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "firstCharacterPacks.h"
#include "platform/model/iModel.h"
#include "platform/pad/iPad.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

constexpr float kDt = 1.0f / 60.0f;

struct landing {
    const char* state;   // where the landing puts him
    int32_t speedClass;  // what the stick asks for: 1 walk, 2 run
    const char* movesOn; // the state he moves on in
};

} // namespace

TEST(zEntPlayerLandingDemo, ALandingWhileMovingGoesOnWalkingOrRunningNotStanding) {
    ASSERT_NO_FATAL_FAILURE(loadFirstCharacterPacks(4));
    xAnimTable* t = static_cast<xAnimTable*>(xSTFindAsset(xStrHash("PlayerVQ"), nullptr));
    const void* idle = xSTFindAsset(xStrHash("VQ IDLE"), nullptr);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(idle, nullptr);

    firstCharacterBody him(t);
    xAnimPlay* play = him.play;
    ASSERT_NE(play, nullptr);
    xAnimSingle* single = &play->Single[0];

    // On the ground, nothing else going on.
    _tagxPad pad{};
    _tagxPad* savedPad = globals.pad[0];
    globals.pad[0] = &pad;
    zPlayerGlobals& p = globals.player;
    zPlayerCharData alive = {};
    alive.Health = 3; // health left: no defeat is due
    zPlayerCharData* savedChar = p.currentCharData;
    p.currentCharData = &alive;
    p.jumpState = 0;
    p.controlOwner = 0;
    p.canJump = 0;
    p.canDoubleJump = 0;
    p.bouncePending = 0;
    p.slideTrackFlags = 0;
    p.highLanding = 0;
    p.trackLanding = 0;
    player_hit = 0; // no hit pending from an earlier test's damage
    surfSlickRatio = 0.0f;
    setOOBCountdown(-1.0f);
    idle_tmr = 0.0f;
    zPlayer::playerTalkData.index = -1;

    const landing cases[] = {
        {"LandRun01", 2, "Run01"},
        {"Land01", 1, "Walk01"},
        {"Land01", 2, "Run01"},
        {"LandHigh01", 2, "Run01"},
    };
    for (const landing& c : cases) {
        SCOPED_TRACE(std::string(c.state) + " with speed class " + std::to_string(c.speedClass));
        p.speedClass = c.speedClass;
        xAnimPlaySetState(single, xAnimTableGetState(t, c.state), 0.0f);
        int standingFrames = 0;
        int frames = 0;
        // Two seconds at most: the length of the idle's animation.
        for (; frames < 120 && std::string(single->State->Name) != c.movesOn; frames++) {
            if (single->State->Data != nullptr && single->State->Data->RawData[0] == idle)
                standingFrames++;
            xAnimPlayChooseTransition(play);
            xAnimPlayUpdate(play, kDt);
        }
        EXPECT_STREQ(single->State->Name, c.movesOn);
        EXPECT_LE(standingFrames, 1);
        // Within one stride of the run at most.
        EXPECT_LE(frames * kDt, xAnimTableGetState(t, "Run01")->Data->Duration + kDt);
    }

    globals.pad[0] = savedPad;
    p.currentCharData = savedChar;
    xAnimPoolFree(play);
    unloadFirstCharacterPacks();
}
