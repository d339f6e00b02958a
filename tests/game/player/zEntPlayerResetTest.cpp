// The player reset: progress by game mode and state, the slide-track list, the start menu's
// hold on the pad and the second character's hit animations.
#include "core/anim/xAnim.h"
#include "core/base/xBase.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/pad/xPad.h"
#include "core/util/xUtil.h"
#include "game/menu/zMenu.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerAttack.h"
#include "game/player/zEntPlayerBowl.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/player/zEntPlayerEvent.h"
#include "game/player/zEntPlayerFX.h"
#include "game/player/zEntPlayerHurt.h"
#include "game/player/zEntPlayerLasso.h"
#include "game/player/zEntPlayerMove.h"
#include "game/player/zEntPlayerRescue.h"
#include "game/player/zEntPlayerRide.h"
#include "game/player/zEntPlayerSlide.h"
#include "game/player/zEntPlayerSound.h"
#include "game/player/zEntPlayerUpdate.h"
#include "game/scene/zScene.h"
#include "game/zDispatcher.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Fixture that saves the player globals, game mode and state, current scene, first pad and the
// whole dispatcher world table, and restores them afterwards. Each test runs against a zeroed
// world table with a local scene as the current scene.
class zEntPlayerResetTest : public ::testing::Test {
  protected:
    zPlayerGlobals saved = {};
    eGameMode savedMode{};
    int32_t savedState = 0;
    zScene* savedScene = nullptr;
    _tagxPad* savedPad = nullptr;
    // Copied into a vector because SetUp zeroes the global array in place, and TearDown copies it
    // back element by element.
    std::vector<zDispatcherWorld> savedWorlds;
    zScene scene{};
    std::vector<xEnt> ents;
    std::vector<xBase*> objects;

    void SetUp() override {
        saved = globals.player;
        savedMode = gGameMode;
        savedState = gGameState;
        savedScene = globals.sceneCur;
        savedPad = globals.pad[0];
        savedWorlds.assign(gDispatcherWorlds, gDispatcherWorlds + ZDSP_WORLD_COUNT);
        std::memset(static_cast<void*>(gDispatcherWorlds), 0, sizeof(gDispatcherWorlds));
        globals.sceneCur = &scene;
        // Left null so the reset builds no second-character hit table. Only the hit-table test
        // supplies a model, and it clears the pointer again before it ends.
        globals.player.modelDorrel = nullptr;
        gCurrentPlayer = 0;
    }
    void TearDown() override {
        globals.player = saved;
        gGameMode = savedMode;
        gGameState = savedState;
        globals.sceneCur = savedScene;
        globals.pad[0] = savedPad;
        std::copy(savedWorlds.begin(), savedWorlds.end(), gDispatcherWorlds);
        gCurrentPlayer = 0;
    }

    // Makes one entity per (base type, id) pair and points the scene's object list into `objects`.
    // Both vectors are reassigned on each call, so pointers from an earlier call go stale. The
    // vectors must outlive the reset call that walks the scene.
    void addObjects(const std::vector<std::pair<uint8_t, uint32_t>>& list) {
        ents.assign(list.size(), xEnt{});
        objects.clear();
        for (size_t i = 0; i < list.size(); i++) {
            ents[i].base.baseType = list[i].first;
            ents[i].base.id = list[i].second;
            // Every object starts with all five low flag bits set, so the slide-track test can see
            // which bits the reset strips: a track platform ends at 0x07.
            ents[i].base.baseFlags = 0x1F;
            objects.push_back(&ents[i].base);
        }
        scene.objects = objects.data();
        scene.numObjects = static_cast<int32_t>(objects.size());
    }
};

} // namespace

// In game mode, states 2 and 5 refill only the current character: with `gCurrentPlayer` at 1 that
// is `dorrelData`, 0 to its maximum of 5. The other character, shiny points and power-ups are
// carried over.
TEST_F(zEntPlayerResetTest, ARespawnHealsOnlyTheCurrentCharacter) {
    gGameMode = eGameMode_Game;
    zPlayerGlobals& p = globals.player;
    for (int32_t state : {2, 5}) {
        gGameState = state;
        gCurrentPlayer = 1;
        p.tamblorData.Health = 1;
        p.tamblorData.MaxHealth = 4;
        p.dorrelData.Health = 0;
        p.dorrelData.MaxHealth = 5;
        p.shinyPoints = 321;
        p.powerUp[ZPLAYER_POWERUP_BASH] = 2;
        zEntPlayerReset(nullptr);
        EXPECT_EQ(p.dorrelData.Health, 5) << state;
        EXPECT_EQ(p.tamblorData.Health, 1) << state;
        EXPECT_EQ(p.shinyPoints, 321u);
        EXPECT_EQ(p.powerUp[ZPLAYER_POWERUP_BASH], 2);
    }
    // `gCurrentPlayer` is still 1 from the loop. This call only shows that the first character's
    // health is left at 1 in state 1.
    gGameState = 1;
    zEntPlayerReset(nullptr);
    EXPECT_EQ(p.tamblorData.Health, 1);
}

// Game mode 0 in state 1 rebuilds progress from the initial values: health maxima from the initial
// power-ups, the capped shiny count (150000 becomes 99999), the initial `virarovCount` and cleared
// sock counts. The power-up level drops from 3 back to its initial 1.
TEST_F(zEntPlayerResetTest, ANewGameStartsTheProgressOver) {
    gGameMode = static_cast<eGameMode>(0);
    gGameState = 1;
    zPlayerGlobals& p = globals.player;
    p.powerUpInitial[ZPLAYER_POWERUP_HEALTH_VQ] = 2;
    p.powerUpInitial[ZPLAYER_POWERUP_HEALTH_QEL] = 1;
    p.powerUpInitial[ZPLAYER_POWERUP_BASH] = 1;
    p.powerUp[ZPLAYER_POWERUP_BASH] = 3;
    p.g.InitialShinyCount = 150000;
    p.g.InitialVirarovCount = 4;
    p.UnusedSkillPoints = 0x10007;
    p.levelSocks[3] = 9;
    p.totalSocks = 12;
    // Sock totals per level come from the scene codes in the dispatcher's world rows. These three
    // rows are the only ones non-zero after SetUp cleared the table.
    gDispatcherWorlds[2].task[0].sceneCode = xFourCC('B', 'B', '0', '2');
    gDispatcherWorlds[2].task[1].sceneCode = xFourCC('B', 'B', '0', '1');
    gDispatcherWorlds[4].task[2].sceneCode = xFourCC('T', 'R', '0', '2');
    zEntPlayerReset(nullptr);
    EXPECT_EQ(p.tamblorData.MaxHealth, 5);
    EXPECT_EQ(p.tamblorData.Health, 3);
    EXPECT_EQ(p.dorrelData.MaxHealth, 4);
    EXPECT_EQ(p.tambqelData.MaxHealth, 3);
    EXPECT_EQ(p.powerUp[ZPLAYER_POWERUP_BASH], 1);
    EXPECT_EQ(p.shinyPoints, 99999u);
    EXPECT_EQ(p.virarovCount, 4);
    EXPECT_EQ(p.skillPointsUsed, -7);
    EXPECT_EQ(p.levelSocks[3], 0);
    EXPECT_EQ(p.totalSocks, 0);
    // A later row of the same level wins: BB01 (3) comes after BB02 (1).
    for (int32_t i = 0; i < ZPLAYER_LEVEL_COUNT; i++)
        EXPECT_EQ(p.levelSocksTotal[i], i == 2 ? 3 : i == 4 ? 5 : 0) << i;
}

// Only platforms (type 6) and type 11 objects whose ids match are taken, in scene order. The same
// id on a type 4 object is skipped, as are a platform id past the last range and an unrelated id.
// That gives four tracks: entities 0, 2, 3 and 4.
TEST_F(zEntPlayerResetTest, SlideTracksAreThePlatformsAndObjectsWithTrackNames) {
    gGameMode = eGameMode_Game;
    gGameState = 1;
    addObjects({{6, 0x8D607867u},  // "Track101" platform
                {4, 0x8D607867u},  // the same id on another kind
                {11, 0xCD8DD617u}, // "Track"
                {11, 0x2F948DF5u},
                {6, 0x5904A48Fu + 131u * 9 + 9},
                {6, 0x8D607866u + 131u * 6}, // past the last range
                {6, 0x12345678u}});
    zEntPlayerReset(nullptr);
    const zPlayerGlobals& p = globals.player;
    ASSERT_EQ(p.slideTrackCount, 4u);
    EXPECT_EQ(p.slideTracks[0], &ents[0]);
    EXPECT_EQ(p.slideTracks[1], &ents[2]);
    EXPECT_EQ(p.slideTracks[2], &ents[3]);
    EXPECT_EQ(p.slideTracks[3], &ents[4]);
    // The track platform loses flag bits 0x08 and 0x10. The type 4 object with the same id is not
    // a track and keeps all five bits.
    EXPECT_EQ(ents[0].base.baseFlags, 0x07);
    EXPECT_EQ(ents[1].base.baseFlags, 0x1F);
}

// Two hundred matching platforms: the count stops at `ZPLAYER_SLIDE_TRACKS`, and the list holds
// the first ones in scene order. The track-hit index starts over at 0.
TEST_F(zEntPlayerResetTest, MoreTracksThanTheListHoldsNeverWritePastIt) {
    gGameMode = eGameMode_Game;
    gGameState = 1;
    std::vector<std::pair<uint8_t, uint32_t>> many(200, {6, 0xCD8DD617u});
    addObjects(many);
    zEntPlayerReset(nullptr);
    const zPlayerGlobals& p = globals.player;
    EXPECT_EQ(p.slideTrackCount, ZPLAYER_SLIDE_TRACKS);
    EXPECT_EQ(p.slideTracks[ZPLAYER_SLIDE_TRACKS - 1], &ents[ZPLAYER_SLIDE_TRACKS - 1]);
    EXPECT_EQ(p.slideTrackHit, 0u);
}

// Only the start menu's scene gives the event its hold on control and binds `globals.pad[0]` to
// the first pad, which is why the fixture saves and restores that pointer. A second reset in
// another scene leaves `controlOwner` at 0.
TEST_F(zEntPlayerResetTest, TheStartMenuKeepsThePadAndTheTransientStateIsCleared) {
    gGameMode = eGameMode_Game;
    gGameState = 1;
    scene.sceneID = SCENE_ID_MNU_START;
    zPlayerGlobals& p = globals.player;
    p.controlOwner = 0;
    p.playerVisible = 0;
    p.jumpState = 2;
    // Transient values set away from their defaults, so the reset's clearing is visible.
    // `airGravity` returns to the level gravity of 30, not the 7 set here.
    p.gooFrictionTime = 3.0f;
    p.g.Gravity = 30.0f;
    p.airGravity = 7.0f;
    p.controlOnPending = 1;
    zEntPlayerReset(nullptr);
    EXPECT_EQ(p.controlOwner & ZCONTROL_OWNER_EVENT, ZCONTROL_OWNER_EVENT);
    EXPECT_EQ(globals.pad[0], &mPad[0]);
    EXPECT_EQ(p.controlOnPending, 0u);
    EXPECT_EQ(p.playerVisible, 1u);
    EXPECT_EQ(p.jumpState, 0);
    EXPECT_EQ(p.gooFrictionTime, -1.0f);
    EXPECT_EQ(p.airGravity, 30.0f);

    scene.sceneID = xFourCC('D', 'M', '0', '1');
    p.controlOwner = 0;
    zEntPlayerReset(nullptr);
    EXPECT_EQ(p.controlOwner, 0u);
}

// The state list holds Idle01, then Hit00 to Hit09, then Hit10: eleven hit states in all. The
// table still ends at eight, taking Hit00 to Hit07 in list order, each with 5 in its third value.
TEST_F(zEntPlayerResetTest, TheSecondCharactersHitTableKeepsEightHitStates) {
    gGameMode = eGameMode_Game;
    gGameState = 1;
    std::vector<std::string> names = {"Idle01"};
    for (int i = 0; i < 10; i++)
        names.push_back("Hit0" + std::to_string(i));
    names.push_back("Hit10");
    std::vector<xAnimState> states(names.size());
    for (size_t i = 0; i < states.size(); i++) {
        states[i].Name = names[i].c_str();
        // The `Next` links make the table's state list follow the order of `names`. The `c_str`
        // pointers stay valid only while `names` is untouched.
        states[i].Next = i + 1 < states.size() ? &states[i + 1] : nullptr;
    }
    xAnimTable table{};
    table.StateList = states.data();
    xAnimPlay play{};
    play.Table = &table;
    xModelInstance model{};
    model.Anim = &play;
    globals.player.modelDorrel = &model;
    zEntPlayerReset(nullptr);
    ASSERT_EQ(dorrelHitMax, 8);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(dorrelHitTran[i].state, &states[size_t(i) + 1]);
        EXPECT_EQ(dorrelHitTran[i].value[2], 5.0f);
    }
    globals.player.modelDorrel = nullptr;
}

TEST_F(zEntPlayerResetTest, TheEntityStandsAtItsAssetWithTheCameraBehindIt) {
    gGameMode = eGameMode_Game;
    gGameState = 1;
    // The reset retargets the global camera, so the test restores it at the end.
    const xCamera savedCamera = globals.camera;
    xEntAsset asset{};
    asset.ang[0] = 0.5f;
    asset.pos[0] = 4.0f;
    asset.pos[2] = -3.0f;
    asset.scale[0] = asset.scale[1] = asset.scale[2] = 1.0f;
    asset.flags = XENT_VISIBLE;
    xMat4x3 mats[5] = {};
    xModelInstance chain[5] = {};
    for (int i = 0; i < 5; i++) {
        chain[i].Mat = &mats[i];
        // All five models in the chain start with both low flag bits set, so the test can see
        // which ones the reset clears.
        chain[i].Flags = 0x3;
        chain[i].Next = i < 4 ? &chain[i + 1] : nullptr;
    }
    xAnimState states[2] = {};
    states[0].Next = &states[1];
    states[0].Flags = 0x40;
    states[1].Flags = 0x41;
    xAnimTable table{};
    table.StateList = &states[0];
    xAnimSingle single{};
    single.State = &states[1];
    xAnimPlay play{};
    play.Table = &table;
    play.Single = &single;
    play.NumSingle = 1;
    chain[0].Anim = &play;
    xEntFrame frame{};
    xEntCollis collis{};
    // Starting from 0xFF, a result of 0x2E shows the reset sets the whole check mask rather than
    // only adding bits.
    collis.chk_flags = 0xFF;
    xEnt ent{};
    ent.asset = &asset;
    ent.model = &chain[0];
    ent.frame = &frame;
    ent.collis = &collis;
    zPlayerGlobals& p = globals.player;
    p.modelTamblor = &chain[0];
    // The up vectors are tilted and `modelUpTime` is set so the reset's return to straight up (y =
    // 1) and time 0 can be seen.
    p.floorNormal = {1.0f, 0.0f, 0.0f};
    p.drawnUp = p.modelUp = {0.0f, 0.0f, 1.0f};
    p.modelUpTime = 2.0f;

    zEntPlayerReset(&ent);
    // At the asset's place, heading along its first angle.
    EXPECT_EQ(mats[0].pos.x, 4.0f);
    EXPECT_EQ(mats[0].pos.z, -3.0f);
    EXPECT_EQ(frame.transform.pos.x, 4.0f);
    EXPECT_EQ(frame.rotation.angle, 0.5f);
    EXPECT_EQ(frame.rotation.axis.y, 1.0f);
    // The drive record is reinitialised with the entity as the driven one, and its flags are set
    // to 1.
    EXPECT_EQ(collis.chk_flags, 0x2E);
    EXPECT_EQ(p.drive.flags, 1u);
    EXPECT_EQ(p.drive.driven, &ent);
    EXPECT_EQ(p.floorNormal.y, 1.0f);
    EXPECT_EQ(p.drawnUp.y, 1.0f);
    EXPECT_EQ(p.modelUp.y, 1.0f);
    EXPECT_EQ(p.modelUpTime, 0.0f);
    // The follow camera looks at the model, from behind its heading.
    EXPECT_EQ(globals.camera.target_mat, &mats[0]);
    // The first state plays again with its flag 0x40 cleared; parts from the fourth on are
    // hidden until the drawing asks for them.
    EXPECT_EQ(single.State, &states[0]);
    EXPECT_EQ(states[0].Flags, 0u);
    EXPECT_EQ(states[1].Flags, 0x1u);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(chain[i].Flags & 0x3, i < 3 ? 0x3 : 0) << i;
    globals.camera = savedCamera;
}

// What the player's modules keep within one life starts over with the next: the comment
// timers, the stuck timers, the tongue-slide values, the goo, hit and grab flags, the
// shrapnel death timer (off, -1: at 0 the next defeat would fade out at once) and the blur.
TEST_F(zEntPlayerResetTest, TheModulesStateStartsOverOnANewLife) {
    // State 2 is a respawn. `SlideVelMaxStart` is the value the tongue-slide top speed must fall
    // back to: 40 becomes 12.5.
    gGameMode = eGameMode_Game;
    gGameState = 2;
    zPlayerGlobals& p = globals.player;
    p.g.SlideVelMaxStart = 12.5f;
    // The comment timers are shared statics. They are copied here and restored at the end so later
    // tests see their original values.
    const zTimerBase savedTimers[4] = {sIdleCommentTimer, sRunningCommentTimer,
                                       sQelCarryCommentTimer, sRollingCommentTimer};
    // Each timer has 0.25 left. After the reset a repeating timer has the full span of its second
    // value (20, 30, 25), while the one-shot stays at 0 and does not run.
    sIdleCommentTimer = {0.25f, 20.0f, 0, nullptr};
    sRunningCommentTimer = {0.25f, 15.0f, zTimerBase::ONE_SHOT, nullptr};
    sQelCarryCommentTimer = {0.25f, 30.0f, 0, nullptr};
    sRollingCommentTimer = {0.25f, 25.0f, 0, nullptr};
    stuck_timer = not_stuck_timer = 3.0f;
    tslide_maxspd_tmr = 1.0f;
    tslide_maxspd = 40.0f;
    tslide_lastrealvel = {1.0f, 2.0f, 3.0f};
    tslide_inair_tmr = 0.5f;
    tslide_ground = 1;
    sHackStuckTimer = 2.0f;
    shrapDeathTimer = 0.0f;
    in_goo = 1;
    sOnBouncBack = 1;
    player_hit = 1;
    sVirarovGrabbed = 1;
    gBungeeDeath = 1;
    sPlayerKillAnimMovement = 1;
    sRingDelay = 0.5f;
    sMountType = 3;
    sMountTimer = 0.5f;
    sGauntletBoundHit = sGauntletStartHaz = 1;
    sGauntletBlastRadius = 2.0f;
    sThrowBlastRadius = 1.0f;
    sShowThrowArrow = sThrowDecalFactor = 1.0f;
    // Set so the reset's switching off of the blur can be seen.
    zEntPlayerFX::MotionBlur::Blurring = true;

    zEntPlayerReset(nullptr);

    EXPECT_EQ(sIdleCommentTimer.remaining, 20.0f);
    EXPECT_EQ(sRunningCommentTimer.remaining, 0.0f); // a one-shot restarts stopped
    EXPECT_EQ(sQelCarryCommentTimer.remaining, 30.0f);
    EXPECT_EQ(sRollingCommentTimer.remaining, 25.0f);
    EXPECT_EQ(stuck_timer, 0.0f);
    EXPECT_EQ(not_stuck_timer, 0.0f);
    EXPECT_EQ(tslide_maxspd_tmr, 0.0f);
    EXPECT_EQ(tslide_maxspd, 12.5f);
    EXPECT_EQ(tslide_lastrealvel.y, 0.0f);
    EXPECT_EQ(tslide_inair_tmr, 0.0f);
    EXPECT_EQ(tslide_ground, 0u);
    EXPECT_EQ(sHackStuckTimer, 0.0f);
    EXPECT_EQ(shrapDeathTimer, -1.0f);
    EXPECT_EQ(in_goo, 0u);
    EXPECT_EQ(sOnBouncBack, 0u);
    EXPECT_EQ(player_hit, 0);
    EXPECT_EQ(sVirarovGrabbed, 0u);
    EXPECT_EQ(gBungeeDeath, 0u);
    EXPECT_EQ(sPlayerKillAnimMovement, 0u);
    EXPECT_EQ(sRingDelay, 0.0f);
    EXPECT_EQ(sMountType, 0u);
    EXPECT_EQ(sMountTimer, 0.0f);
    EXPECT_EQ(sGauntletBoundHit, 0u);
    EXPECT_EQ(sGauntletStartHaz, 0u);
    EXPECT_EQ(sGauntletBlastRadius, 0.0f);
    EXPECT_EQ(sThrowBlastRadius, 0.0f);
    EXPECT_EQ(sShowThrowArrow, 0.0f);
    EXPECT_EQ(sThrowDecalFactor, 0.0f);
    EXPECT_FALSE(zEntPlayerFX::MotionBlur::Blurring);

    sIdleCommentTimer = savedTimers[0];
    sRunningCommentTimer = savedTimers[1];
    sQelCarryCommentTimer = savedTimers[2];
    sRollingCommentTimer = savedTimers[3];
}
