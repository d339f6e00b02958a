// The demo's first and second characters hit and defeated, with the tables of their packs and
// the real checks: a hit state is left only at its animation's end, and the death's fade waits
// for the defeat state's animation to stop, so these animations decide how long a hit holds
// him and how long he stands at no health before the fade. Each has its own short animation,
// not the idle's two seconds: for the first character a flinch of 0.4 s for the hits and a
// fall to his knees of 1 s for the defeats, for the second a doubling over of 0.5 s and a fall
// onto his back of 1.2 s. On the bungee cord the first character's hit is a jolt of a second
// (half a second as he hangs: the bungee and the player's own update each advance his model
// once a frame) whose end hands him back to the bounce (the hanging state picks no other
// animation until then), or, once he is dead, to the death's limp hang of 1 s.
#include "game/player/zEntPlayerAnimationTables.h"

#include "core/anim/xAnim.h"
#include "game/player/zBungeeState.h"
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
#include <initializer_list>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr float kHitClip = 0.4f;         // the flinch
constexpr float kDefeatClip = 1.0f;      // the fall to his knees
constexpr float kBlend = 0.15f;          // the table's blend into a hit or a defeat
constexpr float kQelHitClip = 0.5f;      // the second character doubling over
constexpr float kQelDefeatClip = 1.2f;   // his fall onto his back
constexpr float kBungeeHitClip = 1.0f;   // the jolt on the cord (half a second as he hangs)
constexpr float kBungeeDeathClip = 1.0f; // hanging limp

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

// The second character's two packs (PLPX, PLP1) loaded instead, his table and body found.
class zEntPlayerHurtDemoQel : public testing::Test {
  protected:
    void SetUp() override {
        OSInit();
        xMemInit();
        xMemPushBase();
        xAnimInit();
        xAnimTempStateInit(4);
        xAnimTempTransitionInit(4);
        std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", QV27_DEMO_DIR);
        DVDInit();
        zAssetStartup();
        ASSERT_NO_FATAL_FAILURE(loadDemoPack("PLPX"));
        ASSERT_NO_FATAL_FAILURE(loadDemoPack("PLP1"));
        table = static_cast<xAnimTable*>(xSTFindAsset(xStrHash("PlayerQel"), nullptr));
        ASSERT_NE(table, nullptr);
        atomic = static_cast<RpAtomic*>(const_cast<void*>(firstCharacterAsset("qel_body")));
        ASSERT_NE(atomic, nullptr);
        ASSERT_GT(iModelNumBones(atomic), 0u);
        mats.assign(iModelNumBones(atomic) + 1, g_I3);
        body.Atomic = atomic;
        body.Mat = mats.data();
        body.BoneCount = static_cast<uint8_t>(iModelNumBones(atomic));
        body.Flags = XMODEL_BOUNDED | XMODEL_EVAL;
        body.Alpha = 1.0f;
        body.RedMultiplier = body.GreenMultiplier = body.BlueMultiplier = 1.0f;
        xAnimPoolInit(&pool, 1, 1, 1, 4);
        play = xAnimPoolAlloc(&pool, nullptr, table, &body);
        ASSERT_NE(play, nullptr);
    }
    void TearDown() override {
        if (play != nullptr)
            xAnimPoolFree(play);
        xSTUnLoadSceneMany(firstCharacterPackCode("PLPX"), 7);
        xSTUnLoadSceneMany(firstCharacterPackCode("PLP1"), 7);
        zAssetShutdown();
        packtest::releaseDisc();
        xMemPopBase(-1);
    }
    xAnimTable* table = nullptr;
    RpAtomic* atomic = nullptr;
    std::vector<xMat4x3> mats;
    xModelInstance body{};
    xMemPool pool{};
    xAnimPlay* play = nullptr;
};

// Standing on the ground at full health, nothing else going on; put back at the end.
struct standingPlayer {
    _tagxPad pad{};
    _tagxPad* savedPad = globals.pad[0];
    zPlayerCharData you = {};
    zPlayerCharData* savedChar = globals.player.currentCharData;
    standingPlayer() {
        globals.pad[0] = &pad;
        zPlayerGlobals& p = globals.player;
        you.Health = 3;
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
    }
    ~standingPlayer() {
        globals.pad[0] = savedPad;
        globals.player.currentCharData = savedChar;
    }
};

void step(xAnimPlay* play) {
    xAnimPlayChooseTransition(play);
    xAnimPlayUpdate(play, kDt);
}

// Draws the body at each pose of the list, in a row from the picture's left to its right,
// seen from his left side (facing +x) at height y.
struct pose {
    const char* state;
    float time;
};
void drawPoses(xAnimTable* table, xAnimPlay* play, xModelInstance& body, xMat4x3* root,
               const pose* poses, int count, float y) {
    float x = 3.4f;
    for (int i = 0; i < count; i++) {
        SCOPED_TRACE(poses[i].state);
        xAnimPlaySetState(&play->Single[0], xAnimTableGetState(table, poses[i].state),
                          poses[i].time);
        *root = g_I3;
        root->right = {0.0f, 0.0f, -1.0f};
        root->at = {1.0f, 0.0f, 0.0f};
        root->pos = {x, y, 4.5f};
        xModelEval(&body);
        xModelRender(&body);
        x -= 1.8f;
    }
}

// Each state plays its own clip (not the idle) for the clip's length.
struct clipRow {
    const char* state;
    const void* anim;
    float duration;
};
void expectOwnClips(xAnimTable* table, const void* idle, std::initializer_list<clipRow> rows) {
    for (const clipRow& r : rows) {
        SCOPED_TRACE(r.state);
        const xAnimState* s = xAnimTableGetState(table, r.state);
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s->Data, nullptr);
        EXPECT_NE(s->Data->RawData[0], idle);
        EXPECT_EQ(s->Data->RawData[0], r.anim);
        EXPECT_FLOAT_EQ(s->Data->Duration, r.duration);
    }
}

} // namespace

TEST_F(zEntPlayerHurtDemo, HitAndDefeatStatesPlayTheirOwnShortAnimations) {
    const void* idle = firstCharacterAsset("VQ IDLE");
    const void* hit = firstCharacterAsset("VQ HIT");
    const void* defeat = firstCharacterAsset("VQ DEFEAT");
    ASSERT_NE(idle, nullptr);
    ASSERT_NE(hit, nullptr) << "no hit animation in the pack";
    ASSERT_NE(defeat, nullptr) << "no defeat animation in the pack";
    expectOwnClips(table, idle,
                   {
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
                   });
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

TEST_F(zEntPlayerHurtDemoQel, HitAndDefeatStatesPlayTheirOwnShortAnimations) {
    const void* idle = firstCharacterAsset("QEL IDLE");
    const void* hit = firstCharacterAsset("QEL HIT");
    const void* defeat = firstCharacterAsset("QEL DEFEAT");
    ASSERT_NE(idle, nullptr);
    ASSERT_NE(hit, nullptr) << "no hit animation in the pack";
    ASSERT_NE(defeat, nullptr) << "no defeat animation in the pack";
    expectOwnClips(table, idle,
                   {
                       {"Hit01", hit, kQelHitClip},
                       {"Hit02", hit, kQelHitClip},
                       {"Hit03", hit, kQelHitClip},
                       {"Defeated01", defeat, kQelDefeatClip},
                       {"Defeated02", defeat, kQelDefeatClip},
                       {"DefeatedGoo01", defeat, kQelDefeatClip},
                       {"DefeatedProjectile01", defeat, kQelDefeatClip},
                   });
}

// His three hits as the damage starts them (no check leads there: a transition of its own into
// the next reaction, blended in over 0.2 s), each standing him again at the end of the
// doubling over; then at no health his two defeats in turn, each stopped (the fade's cue)
// within its fall.
TEST_F(zEntPlayerHurtDemoQel, AHitStandsHimAgainAndADefeatStopsForTheFadeWithinTheirClips) {
    standingPlayer standing;
    xAnimSingle* single = &play->Single[0];
    xAnimPlaySetState(single, xAnimTableGetState(table, "Idle01"), 0.0f);
    for (const char* reaction : {"Hit01", "Hit02", "Hit03"}) {
        SCOPED_TRACE(reaction);
        xAnimTransition tran{};
        tran.Dest = xAnimTableGetState(table, reaction);
        ASSERT_NE(tran.Dest, nullptr);
        tran.BlendRecip = 5.0f;
        xAnimPlayStartTransition(play, &tran);
        xAnimPlayUpdate(play, kDt);
        EXPECT_STREQ(single->State->Name, reaction);
        int frames = 1;
        for (; frames < 240 && std::string(single->State->Name) != "Idle01"; frames++)
            step(play);
        EXPECT_STREQ(single->State->Name, "Idle01");
        EXPECT_LE(frames * kDt, kQelHitClip + 2 * kDt);
    }

    for (const char* defeat : {"Defeated01", "Defeated02"}) {
        SCOPED_TRACE(defeat);
        // Two defeat poses in turn: the counter's parity picks the first or the second.
        player_dead_anim = std::string(defeat) == "Defeated01" ? 2 : 3;
        xAnimPlaySetState(single, xAnimTableGetState(table, "Idle01"), 0.0f);
        standing.you.Health = 0;
        step(play);
        ASSERT_STREQ(single->State->Name, defeat);
        ASSERT_NE(single->State->UserFlags & 0x400, 0u);
        int frames = 1;
        for (; frames < 240 && single->CurrentSpeed != 0.0f; frames++)
            step(play);
        EXPECT_EQ(single->CurrentSpeed, 0.0f);
        EXPECT_STREQ(single->State->Name, defeat);
        EXPECT_LE(frames * kDt, kQelDefeatClip + kBlend + 2 * kDt);
        standing.you.Health = 3;
    }
}

// His body posed, seen from his left side: standing (the idle), doubled over at the hit's
// peak, sitting down hard as the defeat drops him, and lying on his back at its end, the pose
// held until the fade.
TEST_F(zEntPlayerHurtDemoQel, TheBodyDoublesOverAtAHitAndFallsOnHisBackInADefeat) {
    ASSERT_TRUE(qv27test::startKit(512, 256));
    qv27test::testCamera cam(512, 256);
    const RwV2d window = {1.0f, 0.5f};
    RwCameraSetViewWindow(cam.camera, &window);
    RwRGBA grey{40, 40, 60, 255};
    RwCameraClear(cam.camera, &grey, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    ASSERT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
    const pose poses[] = {
        {"Idle01", 0.0f}, {"Hit01", 0.08f}, {"Defeated01", 0.4f}, {"Defeated01", 1.2f}};
    drawPoses(table, play, body, &mats[0], poses, 4, -0.9f);
    RwCameraEndUpdate(cam.camera);
    qv27test::expectGoldenPicture("demo_qel_hit_defeat", cam.picture(), 512, 256);
}

TEST_F(zEntPlayerHurtDemo, TheBungeesHitAndDeathPlayTheirOwnAnimations) {
    const void* idle = firstCharacterAsset("VQ IDLE");
    const void* hit = firstCharacterAsset("VQ BUNGEE HIT");
    const void* death = firstCharacterAsset("VQ BUNGEE DEATH");
    ASSERT_NE(hit, nullptr) << "no bungee hit animation in the pack";
    ASSERT_NE(death, nullptr) << "no bungee death animation in the pack";
    expectOwnClips(
        table, idle,
        {{"bungee_hit_0", hit, kBungeeHitClip}, {"bungee_death_0", death, kBungeeDeathClip}});
}

// A hit while bouncing, started as the hanging state starts it (its hit transition, the hit
// bit set): the hit's end clears the bit and hands him back to the bounce within the jolt's
// second of the table's time, so the hanging state picks its animations again half a second
// later as he hangs, not a second. Hit once he is dead, the end leads to the death's limp
// hang, which stops (and holds) within its second.
TEST_F(zEntPlayerHurtDemo, ABungeeHitHandsHimBackToTheBounceAndADeathHangsLimpWithinTheirClips) {
    firstCharacterBody him(table);
    xAnimPlay* play = him.play;
    ASSERT_NE(play, nullptr);
    ASSERT_NE(bungee_state::shared.hit_in, nullptr);
    xAnimSingle* single = &play->Single[0];
    const uint32_t savedFlags = bungee_state::shared.anim_flags;

    xAnimPlaySetState(single, xAnimTableGetState(table, "bungee_cycle_0"), 0.0f);
    bungee_state::shared.anim_flags = bungee_state::ANIM_HIT;
    xAnimPlayStartTransition(play, bungee_state::shared.hit_in);
    xAnimPlayUpdate(play, kDt);
    EXPECT_STREQ(single->State->Name, "bungee_hit_0");
    int frames = 1;
    for (; frames < 240 && std::string(single->State->Name) == "bungee_hit_0"; frames++)
        step(play);
    EXPECT_STREQ(single->State->Name, "bungee_cycle_0");
    EXPECT_EQ(bungee_state::shared.anim_flags & bungee_state::ANIM_HIT, 0u);
    EXPECT_LE(frames * kDt, kBungeeHitClip + 2 * kDt);

    bungee_state::shared.anim_flags = bungee_state::ANIM_HIT | bungee_state::ANIM_DEAD;
    xAnimPlayStartTransition(play, bungee_state::shared.hit_in);
    xAnimPlayUpdate(play, kDt);
    frames = 1;
    for (; frames < 240 && std::string(single->State->Name) == "bungee_hit_0"; frames++)
        step(play);
    EXPECT_STREQ(single->State->Name, "bungee_death_0");
    EXPECT_LE(frames * kDt, kBungeeHitClip + 2 * kDt);
    int held = 1;
    for (; held < 240 && single->CurrentSpeed != 0.0f; held++)
        step(play);
    EXPECT_EQ(single->CurrentSpeed, 0.0f);
    EXPECT_STREQ(single->State->Name, "bungee_death_0");
    EXPECT_LE(held * kDt, kBungeeDeathClip + kBlend + 2 * kDt);

    bungee_state::shared.anim_flags = savedFlags;
    xAnimPoolFree(play);
}

// The body on the cord, seen from his left side: bouncing (the pose in the air), jackknifed by
// the jolt of a hit, rebounding from it, and hanging limp at the death's end.
TEST_F(zEntPlayerHurtDemo, TheBodyJoltsOnTheCordAtAHitAndHangsLimpInDeath) {
    ASSERT_TRUE(qv27test::startKit(512, 256));
    firstCharacterBody him(table, true);
    xAnimPlay* play = him.play;
    ASSERT_NE(play, nullptr);
    qv27test::testCamera cam(512, 256);
    const RwV2d window = {1.0f, 0.5f};
    RwCameraSetViewWindow(cam.camera, &window);
    RwRGBA grey{40, 40, 60, 255};
    RwCameraClear(cam.camera, &grey, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    ASSERT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
    const pose poses[] = {{"bungee_cycle_0", 0.5f},
                          {"bungee_hit_0", 0.16f},
                          {"bungee_hit_0", 0.5f},
                          {"bungee_death_0", 1.0f}};
    drawPoses(table, play, him.model, &him.mats[0], poses, 4, -0.9f);
    RwCameraEndUpdate(cam.camera);
    qv27test::expectGoldenPicture("demo_player_bungee_hit_death", cam.picture(), 512, 256);
    xAnimPoolFree(play);
}
