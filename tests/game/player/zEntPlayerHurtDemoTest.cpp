// The demo's first character hit and defeated, with the table of his pack and the real checks:
// a hit state is left only at its animation's end, and the death's fade waits for the defeat
// state's animation to stop, so these animations decide how long a hit holds him and how long
// he stands at no health before the fade. Each has its own short animation, not the idle's two
// seconds: a flinch of 0.4 s for the hits and a fall to his knees of 1 s for the defeats.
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
#include "game/player/zEntPlayerHurt.h"
#include "game/player/zEntPlayerRescue.h"
#include "game/player/zEntPlayerUpdate.h"
#include "game/player/zPlayer.h"
#include "game/zAssetTypes.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "oobCountdownFixture.h"
#include "firstCharacterPacks.h"
#include "platform/model/iModel.h"
#include "platform/pad/iPad.h"
#include "testGolden.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr float kHitClip = 0.4f;    // the flinch
constexpr float kDefeatClip = 1.0f; // the fall to his knees
constexpr float kBlend = 0.15f;     // the table's blend into a hit or a defeat

// The two packs of the first character loaded, his table and body found.
class zEntPlayerHurtDemo : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(loadFirstCharacterPacks(4));
        table = static_cast<xAnimTable*>(xSTFindAsset(xStrHash("PlayerVQ"), nullptr));
        ASSERT_NE(table, nullptr);
    }
    void TearDown() override { unloadFirstCharacterPacks(); }
    xAnimTable* table = nullptr;
};

} // namespace

TEST_F(zEntPlayerHurtDemo, HitAndDefeatStatesPlayTheirOwnShortAnimations) {
    const void* idle = firstCharacterAsset("VQ IDLE");
    const void* hit = firstCharacterAsset("VQ HIT");
    const void* defeat = firstCharacterAsset("VQ DEFEAT");
    ASSERT_NE(idle, nullptr);
    ASSERT_NE(hit, nullptr) << "no hit animation in the pack";
    ASSERT_NE(defeat, nullptr) << "no defeat animation in the pack";
    struct row {
        const char* state;
        const void* anim;
        float duration;
    };
    const row rows[] = {
        {"Hit01", hit, kHitClip},
        {"Hit02", hit, kHitClip},
        {"Hit03", hit, kHitClip},
        {"Hit04", hit, kHitClip},
        {"Hit05", hit, kHitClip},
        {"Defeated01", defeat, kDefeatClip},
        {"Defeated02", defeat, kDefeatClip},
        {"Defeated03", defeat, kDefeatClip},
        {"Defeated04", defeat, kDefeatClip},
        {"Defeated05", defeat, kDefeatClip},
        {"GooDefeated", defeat, kDefeatClip},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.state);
        const xAnimState* s = xAnimTableGetState(table, r.state);
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s->Data, nullptr);
        EXPECT_NE(s->Data->RawData[0], idle);
        EXPECT_EQ(s->Data->RawData[0], r.anim);
        EXPECT_FLOAT_EQ(s->Data->Duration, r.duration);
    }
}

// Five hits in a row from standing: each takes its reaction in turn and stands him again
// within the flinch (and the blend into it), not the idle's two seconds; at no health the
// defeat's animation has stopped (the fade's cue) within its second.
TEST_F(zEntPlayerHurtDemo, AHitStandsHimAgainAndADefeatStopsForTheFadeWithinTheirClips) {
    firstCharacterBody him(table);
    xAnimPlay* play = him.play;
    ASSERT_NE(play, nullptr);
    xAnimSingle* single = &play->Single[0];

    // Standing on the ground, nothing else going on.
    _tagxPad pad{};
    _tagxPad* savedPad = globals.pad[0];
    globals.pad[0] = &pad;
    zPlayerGlobals& p = globals.player;
    zPlayerCharData you = {};
    you.Health = 3;
    zPlayerCharData* savedChar = p.currentCharData;
    p.currentCharData = &you;
    p.jumpState = 0;
    p.controlOwner = 0;
    p.speedClass = 0;
    in_goo = 0;
    sOnBouncBack = 0;
    gBungeeDeath = 0;
    player_hit = 0;
    player_hit_anim = 1;
    zPlayer::playerTalkData.index = -1;
    surfSlickRatio = 0.0f;
    setOOBCountdown(-1.0f);
    idle_tmr = 0.0f;

    xAnimPlaySetState(single, xAnimTableGetState(table, "Idle01"), 0.0f);
    for (int n = 1; n <= 5; n++) {
        const std::string reaction = "Hit0" + std::to_string(n);
        SCOPED_TRACE(reaction);
        player_hit = 1;
        xAnimPlayChooseTransition(play);
        xAnimPlayUpdate(play, kDt);
        EXPECT_EQ(std::string(single->State->Name), reaction);
        EXPECT_EQ(player_hit, 0);
        int frames = 1;
        for (; frames < 240 && std::string(single->State->Name) != "Idle01"; frames++) {
            xAnimPlayChooseTransition(play);
            xAnimPlayUpdate(play, kDt);
        }
        EXPECT_STREQ(single->State->Name, "Idle01");
        EXPECT_LE(frames * kDt, kHitClip + kBlend + 2 * kDt);
    }

    you.Health = 0;
    xAnimPlayChooseTransition(play);
    xAnimPlayUpdate(play, kDt);
    ASSERT_NE(single->State->UserFlags & 0x400, 0u) << single->State->Name;
    int frames = 1;
    for (; frames < 240 && single->CurrentSpeed != 0.0f; frames++) {
        xAnimPlayChooseTransition(play);
        xAnimPlayUpdate(play, kDt);
    }
    EXPECT_EQ(single->CurrentSpeed, 0.0f) << single->State->Name;
    EXPECT_NE(single->State->UserFlags & 0x400, 0u) << single->State->Name;
    EXPECT_LE(frames * kDt, kDefeatClip + kBlend + 2 * kDt);

    globals.pad[0] = savedPad;
    p.currentCharData = savedChar;
    xAnimPoolFree(play);
}

// The body posed by the hit and the defeat: standing (the idle), flinching back at the hit's
// peak, on his knees as the defeat drops him, and fallen on his right side at its end, the pose
// held until the fade; above from his left side (as zEntPlayerAnimationDemo shows the table's
// other poses), below from behind, as the game's camera mostly sees him.
TEST_F(zEntPlayerHurtDemo, TheBodyFlinchesAtAHitAndFallsInADefeat) {
    ASSERT_TRUE(qv27test::startKit(512, 512));
    firstCharacterBody him(table, true);
    xModelInstance& body = him.model;
    std::vector<xMat4x3>& mats = him.mats;
    xAnimPlay* play = him.play;
    ASSERT_NE(play, nullptr);

    qv27test::testCamera cam(512, 512);
    const RwV2d window = {1.0f, 1.0f};
    RwCameraSetViewWindow(cam.camera, &window);
    RwRGBA grey{40, 40, 60, 255};
    RwCameraClear(cam.camera, &grey, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    ASSERT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
    struct pose {
        const char* state;
        float time;
    };
    const pose poses[] = {
        {"Idle01", 0.0f}, {"Hit01", 0.07f}, {"Defeated01", 0.45f}, {"Defeated01", 1.0f}};
    for (int view = 0; view < 2; view++) {
        // From the picture's left (the camera's +x) to its right.
        float x = 3.4f;
        for (const pose& p : poses) {
            SCOPED_TRACE(p.state);
            xAnimPlaySetState(&play->Single[0], xAnimTableGetState(table, p.state), p.time);
            mats[0] = g_I3;
            if (view == 0) {
                // Facing +x: the camera sees his left side.
                mats[0].right = {0.0f, 0.0f, -1.0f};
                mats[0].at = {1.0f, 0.0f, 0.0f};
            }
            // Else facing +z, away from the camera.
            mats[0].pos = {x, view == 0 ? 0.3f : -3.9f, 4.5f};
            xModelEval(&body);
            xModelRender(&body);
            x -= 1.8f;
        }
    }
    RwCameraEndUpdate(cam.camera);
    qv27test::expectGoldenPicture("demo_player_hit_defeat", cam.picture(), 512, 512);
    xAnimPoolFree(play);
}
