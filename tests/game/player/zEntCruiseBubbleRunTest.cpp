// The cruise bubble's run: launch conditions, the driver's safety checks, the player's halt,
// aim and fire, the missile's appearance, detonation, lock and blast, and the camera's
// aim, seize, attach, survey and restore.
#include "game/player/zEntCruiseBubble.h"

#include "core/anim/xAnim.h"
#include "core/base/xBase.h"
#include "core/camera/xCamera.h"
#include "core/entity/xEnt.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "game/camera/zCamera.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerLasso.h"
#include "game/zGameExtras.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "platform/pad/iPad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace cruise_bubble;

namespace {

constexpr float DT = 1.0f / 60.0f;

std::vector<uint32_t> playerEvents;

int32_t recordEvent(xBase*, xBase*, uint32_t event, const float*, xParamWidget, uint32_t) {
    playerEvents.push_back(event);
    return 1;
}

xMat4x3 identityAt(const xVec3& pos) {
    xMat4x3 m = {};
    m.right = {1, 0, 0};
    m.up = {0, 1, 0};
    m.at = {0, 0, 1};
    m.pos = pos;
    return m;
}

class zEntCruiseBubbleRun : public ::testing::Test {
  protected:
    void SetUp() override {
        OSInit();
        xMemInit();
        xMemPushBase();
        savedPlayer = globals.player;
        savedPad = globals.pad[0];
        savedCamera = globals.camera;
        savedShared = CruiseBubble::shared;
        savedCurrent = gCurrentPlayer;
        savedCheats = g_flg_chEnabled;
        savedReticle = gReticleTarget[0];
        playerEvents.clear();

        gCurrentPlayer = 0;
        g_flg_chEnabled = 0;
        // No boss here: an earlier scene's launch camera is gone with it.
        Cam_Launch = nullptr;
        Cam_Return = nullptr;
        xCamLaunchCam = nullptr;
        globals.pad[0] = &pad;
        pad = {};
        zPlayerGlobals& p = globals.player;
        p.ent = &player;
        p.currentCharData = &p.tamblorData;
        p.controlOwner = 0;
        p.powerUp[ZPLAYER_POWERUP_WAVEGUITAR] = 1;
        p.modelTamblor = &model;
        p.wandModel = &wandModel;
        p.tamblorData.Health = 3;
        player = {};
        player.base.baseFlags = XBASE_ENABLED;
        player.base.eventFunc = recordEvent;
        player.model = &model;
        model.Mat = &modelMat;
        modelMat = identityAt({0, 0, 0});
        play.NumSingle = 1;
        play.Single = &single;
        model.Anim = &play;
        single = {};
        single.State = &idleState;
        idleState.Name = "Idle01";
        jumpState.Name = "JumpStart01";
        hitState.Name = "Hit03";
        fireState.Name = "cruise_bubble_fire";
        fireFile.Duration = 1.0f;
        fireState.Data = &fireFile;
        wandModel.Mat = &wandMat;

        missleModel.Mat = missleMats;
        missleModel.Anim = &misslePlay;
        misslePlay.NumSingle = 1;
        misslePlay.Single = &missleSingle;
        missleSingle = {};

        globals.camera.mat = identityAt({0, 2, -4});
        globals.camera.fov = 75.0f;
        // Nothing followed, whatever an earlier run left the camera following.
        xCameraSetTargetMatrix(&globals.camera, nullptr);

        current_tweak = &normal_tweak;
        CruiseBubble::load_groups(nullptr, 0);
        init();
        CruiseBubble& s = CruiseBubble::shared;
        s.flags = FLAG_AVAILABLE | FLAG_INITED;
        s.missle_model = &missleModel;
        s.saved_fov = 75.0f;
        s.dialog_chance = 1.0f;
        for (xAnimState*& st : s.player_states)
            st = nullptr;
        s.player_states[1] = &fireState;
        // The missile's states are its model's: this one has none (a scene loaded earlier in
        // the process may have left its own, freed with it).
        s.missle_states[0] = s.missle_states[1] = nullptr;
        s.missle_fly_transition = nullptr;
        s.aim_transition = s.fire_transition = s.fire2_transition = nullptr;
        s.idle_transition = nullptr;
        for (auto*& t : s.threads)
            t = nullptr;
    }
    void TearDown() override {
        CruiseBubble::kill(true, false);
        CruiseBubble::shared = savedShared;
        globals.player = savedPlayer;
        globals.pad[0] = savedPad;
        globals.camera = savedCamera;
        gCurrentPlayer = savedCurrent;
        g_flg_chEnabled = savedCheats;
        gReticleTarget[0] = savedReticle;
        current_tweak = &normal_tweak;
        xMemPopBase(-1);
    }

    CruiseBubble& S() { return CruiseBubble::shared; }
    template <class T> T& state(int32_t id) { return *static_cast<T*>(S().states[id]); }
    int32_t threadState(int32_t thread) {
        return S().threads[thread] != nullptr ? S().threads[thread]->type : -1;
    }
    void press(uint32_t mask) {
        pad.pressed = mask;
        pad.held |= mask;
    }
    // One frame of the driver with the pad as it is, then the pressed mask cleared.
    bool frame() {
        const bool r = update(nullptr, DT);
        pad.pressed = 0;
        return r;
    }

    _tagxPad pad = {};
    xEnt player = {};
    xModelInstance model = {};
    xMat4x3 modelMat = {};
    xAnimPlay play = {};
    xAnimSingle single = {};
    xAnimState idleState = {}, jumpState = {}, hitState = {}, fireState = {};
    xAnimFile fireFile = {};
    xModelInstance wandModel = {};
    xMat4x3 wandMat = {};
    xModelInstance missleModel = {};
    xMat4x3 missleMats[10] = {};
    xAnimPlay misslePlay = {};
    xAnimSingle missleSingle = {};

    zPlayerGlobals savedPlayer;
    _tagxPad* savedPad = nullptr;
    xCamera savedCamera;
    CruiseBubble savedShared;
    int32_t savedCurrent = 0;
    uint32_t savedCheats = 0;
    xEnt* savedReticle = nullptr;
};

// R launches only in one of the 17 start states (named in any case), and only for the first
// character with the power earned; flags go 3, 0x17 (0x217 with the cheat) and 3 again.
TEST_F(zEntCruiseBubbleRun, TheButtonLaunchesInAStartStateOnly) {
    struct {
        const char* name;
        int32_t character;
        uint8_t power;
        bool launches;
    } cases[] = {
        {"Idle01", 0, 1, true},     {"hit03", 0, 1, true},        {"Hit03", 0, 2, true},
        {"WallLand01", 0, 1, true}, {"JumpStart01", 0, 1, false}, {"Idle01", 1, 1, false},
        {"Idle01", 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(S().flags, 3u);
        xAnimState st = {};
        st.Name = c.name;
        single.State = &st;
        gCurrentPlayer = c.character;
        globals.player.powerUp[ZPLAYER_POWERUP_WAVEGUITAR] = c.power;
        EXPECT_EQ(CheckAbilityToLaunch(), c.character == 0 && c.power != 0);
        press(PAD_LAUNCH);
        frame();
        EXPECT_EQ(active(), c.launches);
        if (c.launches) {
            EXPECT_EQ(S().flags & ~FLAG_AIMING, 0x17u);
            EXPECT_EQ(threadState(THREAD_PLAYER), STATE_PLAYER_HALT);
        }
        CruiseBubble::kill(true, false);
        EXPECT_EQ(S().flags, 3u);
        single.State = &idleState;
    }
    g_flg_chEnabled = 0x20000000;
    launch();
    EXPECT_EQ(S().flags, 0x217u);
    EXPECT_EQ(current_tweak, &cheat_tweak);
    CruiseBubble::kill(true, false);
    EXPECT_EQ(S().flags, 3u);
    g_flg_chEnabled = 0;
    launch();
    EXPECT_EQ(current_tweak, &normal_tweak);
}

// A control owner ends the launch test; the dispatcher's launch without set-up does nothing.
TEST_F(zEntCruiseBubbleRun, NoLaunchWithAControlOwnerOrBeforeSetUp) {
    globals.player.controlOwner = 0x8000;
    EXPECT_FALSE(CheckAbilityToLaunch());
    globals.player.controlOwner = 0;
    S().flags = FLAG_AVAILABLE;
    launch();
    EXPECT_FALSE(active());
    press(PAD_LAUNCH);
    EXPECT_FALSE(frame());
    EXPECT_FALSE(active());
}

// Kill before set-up touches what exists only and leaves the set-up bit as it was.
TEST_F(zEntCruiseBubbleRun, KillBeforeSetUpKeepsTheRecordUnset) {
    S().flags = FLAG_AVAILABLE;
    S().missle_model = nullptr;
    globals.player.wandModel = nullptr;
    globals.camera.fov = 60.0f;
    CruiseBubble::kill(true, false);
    EXPECT_EQ(S().flags, FLAG_AVAILABLE);
    EXPECT_FLOAT_EQ(globals.camera.fov, 60.0f);
}

// The driver ends the run in the frame the player thread ends (the other threads with it),
// when a control owner takes the player, when the player loses health, and when the player
// has drifted more than 0.5 units.
TEST_F(zEntCruiseBubbleRun, TheDriverEndsTheRunOnItsSafetyChecks) {
    launch();
    ASSERT_TRUE(frame()); // halt's first update
    S().player_drift = {0.3f, 0.0f, 0.0f};
    S().threads[THREAD_MISSLE] = S().states[STATE_MISSLE_EXPLODE];
    S().threads[THREAD_CAMERA] = S().states[STATE_CAMERA_ATTACH];
    // Moving, and past player.halt_time: the player thread ends and everything with it.
    for (int32_t i = 0; i < 40 && active(); i++) {
        S().player_drift.x += 0.001f;
        frame();
    }
    EXPECT_FALSE(active());
    EXPECT_EQ(S().threads[THREAD_MISSLE], nullptr);
    EXPECT_EQ(S().threads[THREAD_CAMERA], nullptr);

    launch();
    globals.player.controlOwner = 0x1;
    EXPECT_FALSE(frame());
    EXPECT_FALSE(active());
    globals.player.controlOwner = 0;

    launch();
    globals.player.tamblorData.Health = 2;
    frame();
    EXPECT_FALSE(active());
    globals.player.tamblorData.Health = 3;

    const struct {
        float drift;
        bool stays;
    } drifts[] = {{0.49f, true}, {0.51f, false}};
    for (const auto& d : drifts) {
        launch();
        S().player_drift = {0.0f, 0.0f, d.drift};
        frame();
        EXPECT_EQ(active(), d.stays) << d.drift;
        CruiseBubble::kill(true, false);
    }
}

// Halt goes to aim on its second update when the player stands still.
TEST_F(zEntCruiseBubbleRun, HaltAimsOnItsSecondUpdateWhenStill) {
    launch();
    frame();
    EXPECT_EQ(threadState(THREAD_PLAYER), STATE_PLAYER_HALT);
    pad.held = PAD_LAUNCH;
    frame();
    EXPECT_EQ(threadState(THREAD_PLAYER), STATE_PLAYER_AIM);
    EXPECT_NE(S().flags & FLAG_AIMING, 0u);
    EXPECT_EQ(threadState(THREAD_CAMERA), STATE_CAMERA_AIM);
}

// Halt takes the player as still while the drift since its first update is under 0.0001
// squared; at it or above the player is still moving and halt waits.
TEST_F(zEntCruiseBubbleRun, HaltTakesADriftUnderAHundredthAsStill) {
    const float at = 0.01f;
    ASSERT_EQ(at * at, 0.0001f); // in single precision, the threshold itself
    const struct {
        float drift;
        int32_t state;
    } rows[] = {{0.0099f, STATE_PLAYER_AIM}, {at, STATE_PLAYER_HALT}, {0.0101f, STATE_PLAYER_HALT}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.drift);
        S().player_drift = {0.0f, 0.0f, 0.0f};
        launch();
        pad.held = PAD_LAUNCH;
        frame(); // halt's first update takes the reference drift
        S().player_drift = {r.drift, 0.0f, 0.0f};
        frame();
        EXPECT_EQ(threadState(THREAD_PLAYER), r.state);
        CruiseBubble::kill(true, false);
    }
}

// Aim turns the player toward the camera's heading only once aim_delay (0.2 s) has passed;
// releasing R fires.
TEST_F(zEntCruiseBubbleRun, AimTurnsAfterItsDelayAndReleasingFires) {
    auto& aim = state<CruiseBubble::state_player_aim>(STATE_PLAYER_AIM);
    globals.camera.mat.at = {1.0f, 0.0f, 0.0f}; // heading a quarter turn
    aim.start();
    pad.held = PAD_LAUNCH;
    for (int32_t i = 0; i < 11; i++) // 0.183 s
        ASSERT_EQ(aim.update(DT), STATE_PLAYER_AIM);
    EXPECT_FLOAT_EQ(aim.yaw, 0.0f);
    EXPECT_FLOAT_EQ(modelMat.at.z, 1.0f);
    aim.update(DT);
    aim.update(DT);
    EXPECT_GT(aim.yaw, 0.0f);
    EXPECT_LT(aim.yaw, xPI * 0.5f);
    EXPECT_NEAR(modelMat.at.x, std::sin(aim.yaw), 1e-6f);
    pad.held = 0;
    EXPECT_EQ(aim.update(DT), STATE_PLAYER_FIRE);
}

// The wand shows 1/15 s into the throw; fire ends with the animation and hides it.
TEST_F(zEntCruiseBubbleRun, TheWandShowsAtOneFifteenthOfASecond) {
    auto& fire = state<CruiseBubble::state_player_fire>(STATE_PLAYER_FIRE);
    fire.start();
    EXPECT_EQ(fire.update(DT), STATE_PLAYER_FIRE); // the stance has not switched yet
    single.State = &fireState;
    single.Time = 0.0f;
    fire.update(DT);
    EXPECT_EQ(wandModel.Flags & XMODEL_BOUNDED, 0);
    single.Time = 0.04f;
    fire.update(DT);
    EXPECT_EQ(wandModel.Flags & XMODEL_BOUNDED, 0);
    single.Time = 0.051f;
    fire.update(DT);
    EXPECT_NE(wandModel.Flags & XMODEL_BOUNDED, 0);
    single.Time = 0.99f;
    EXPECT_EQ(fire.update(DT), STATE_PLAYER_WAIT);
    fire.stop();
    EXPECT_EQ(wandModel.Flags & XMODEL_BOUNDED, 0);
}

// The comment chance falls by dialog.decay after each comment, never below dialog.min_freq,
// and a launch without a comment leaves it.
TEST_F(zEntCruiseBubbleRun, TheCommentChanceFallsWithEachComment) {
    auto& fire = state<CruiseBubble::state_player_fire>(STATE_PLAYER_FIRE);
    fire.start();
    EXPECT_FLOAT_EQ(S().dialog_chance, 0.75f);
    S().dialog_chance = 1.0f;
    normal_tweak.dialog_decay = 0.05f;
    fire.start();
    EXPECT_FLOAT_EQ(S().dialog_chance, 0.1f);
    S().dialog_chance = 0.0f;
    fire.start();
    EXPECT_FLOAT_EQ(S().dialog_chance, 0.0f);
}

// The missile is shown at 0.3 s and flies at 0.3 s, or 0.45 s upgraded; its flight sends
// "CruiseFired" and its end "CruiseDied".
TEST_F(zEntCruiseBubbleRun, TheMissileAppearsThenFlies) {
    auto& appear = state<CruiseBubble::state_missle_appear>(STATE_MISSLE_APPEAR);
    for (uint8_t power : {1, 2}) {
        SCOPED_TRACE(power);
        globals.player.powerUp[ZPLAYER_POWERUP_WAVEGUITAR] = power;
        S().flags &= ~FLAG_MISSLE_SHOWN;
        appear.start();
        EXPECT_EQ(missleModel.Flags & XMODEL_BOUNDED, 0);
        EXPECT_NEAR(missleMats[0].pos.y, 1.75f, 1e-6f);
        EXPECT_NEAR(missleMats[0].pos.z, 1.922f, 1e-6f);
        missleSingle.Time = 0.27f;
        EXPECT_EQ(appear.update(DT), STATE_MISSLE_APPEAR);
        EXPECT_EQ(missleModel.Flags & XMODEL_BOUNDED, 0);
        missleSingle.Time = 0.29f;
        const int32_t next = appear.update(DT);
        EXPECT_NE(missleModel.Flags & XMODEL_BOUNDED, 0);
        EXPECT_NE(S().flags & FLAG_MISSLE_SHOWN, 0u);
        EXPECT_EQ(next, power == 1 ? STATE_MISSLE_FLY : STATE_MISSLE_APPEAR);
        missleSingle.Time = 0.44f;
        EXPECT_EQ(appear.update(DT), STATE_MISSLE_FLY);
    }
    auto& fly = state<CruiseBubble::state_missle_fly>(STATE_MISSLE_FLY);
    fly.start();
    EXPECT_FLOAT_EQ(fly.life, 6.0f);
    EXPECT_NE(S().flags & FLAG_MISSLE_FLYING, 0u);
    fly.stop();
    EXPECT_EQ(S().flags & FLAG_MISSLE_FLYING, 0u);
    EXPECT_EQ(playerEvents, (std::vector<uint32_t>{EVENT_CRUISE_FIRED, EVENT_CRUISE_DIED}));
}

// A plain press detonates; upgraded, a press locks on the reticle target (life frozen, speed
// tripled) and without a target detonates.
TEST_F(zEntCruiseBubbleRun, ThePressDetonatesOrLocks) {
    auto& fly = state<CruiseBubble::state_missle_fly>(STATE_MISSLE_FLY);
    missleMats[0] = identityAt({0, 1, 0});
    fly.start();
    EXPECT_EQ(fly.update(DT), STATE_MISSLE_FLY);
    EXPECT_NEAR(fly.life, 6.0f - DT, 1e-5f);
    pad.pressed = PAD_LAUNCH;
    EXPECT_EQ(fly.update(DT), STATE_MISSLE_EXPLODE);
    EXPECT_FLOAT_EQ(S().hit_loc.y, 1.0f);

    globals.player.powerUp[ZPLAYER_POWERUP_WAVEGUITAR] = 2;
    gReticleTarget[0] = nullptr;
    fly.start();
    EXPECT_EQ(fly.update(DT), STATE_MISSLE_EXPLODE);

    xEnt target = {};
    target.bound.type = 1;
    target.bound.sph.center = {0.0f, 1.0f, 30.0f};
    gReticleTarget[0] = &target;
    missleMats[0] = identityAt({0, 1, 0});
    fly.start();
    EXPECT_EQ(fly.update(DT), STATE_MISSLE_FLY);
    EXPECT_EQ(fly.locked, 1u);
    EXPECT_FLOAT_EQ(fly.life, 6.0f);
    pad.pressed = 0;
    fly.update(DT);
    EXPECT_FLOAT_EQ(fly.life, 6.0f);
    // Tripled: 18 units per second squared from rest.
    EXPECT_NEAR(fly.speed, 18.0f * 2.0f * DT, 1e-3f);
}

// A locked missile within 3.9 units of its target explodes on the frame its distance grows.
TEST_F(zEntCruiseBubbleRun, ALockedMissileExplodesWhenItPassesItsTarget) {
    globals.player.powerUp[ZPLAYER_POWERUP_WAVEGUITAR] = 2;
    auto& fly = state<CruiseBubble::state_missle_fly>(STATE_MISSLE_FLY);
    missleMats[0] = identityAt({3.0f, 1.0f, 0.0f});
    fly.start();
    fly.locked = 1;
    fly.target_loc = {0.0f, 1.0f, 0.0f};
    S().target_dist = 2.9f;
    fly.speed = 0.0f;
    // 3 units off, and farther than the frame before.
    EXPECT_EQ(fly.update(DT), STATE_MISSLE_EXPLODE);

    missleMats[0] = identityAt({3.0f, 1.0f, -1.0f});
    fly.start();
    fly.locked = 1;
    fly.target_loc = {0.0f, 1.0f, 0.0f};
    S().target_dist = 10.0f; // still closing in
    fly.speed = 0.0f;
    EXPECT_EQ(fly.update(DT), STATE_MISSLE_FLY);
}

// The record keeps the newest 127 samples.
TEST_F(zEntCruiseBubbleRun, TheFlightRecordKeepsTheNewest127Samples) {
    missle_record_type& r = CruiseBubble::missle_record;
    r.reset();
    for (int32_t i = 0; i < 300; i++) {
        r.drop_oldest_when_full();
        r.push({static_cast<float>(i), 0.0f, 0.0f}, 0.0f);
    }
    EXPECT_EQ(r.size(), 127u);
    EXPECT_FLOAT_EQ(r.at(0).loc.x, 299.0f);
    EXPECT_FLOAT_EQ(r.at(126).loc.x, 173.0f);
}

// The blast ring: half the radius at 0.25 s, the whole radius at 0.5 s, faded out by 1 s.
TEST_F(zEntCruiseBubbleRun, TheBlastRingGrowsAndFades) {
    auto& ex = state<CruiseBubble::state_missle_explode>(STATE_MISSLE_EXPLODE);
    S().hit_loc = {0, 0, 0};
    ex.start();
    EXPECT_EQ(renderRing, 1u);
    EXPECT_EQ(threadState(THREAD_CAMERA), STATE_CAMERA_RESTORE);
    const struct {
        float t;
        float radius;
        int32_t alpha;
    } rows[] = {{0.125f, 0.25f, 255}, {0.25f, 0.5f, 255}, {0.5f, 1.0f, 255}, {0.75f, 1.0f, 127}};
    float at = 0.0f;
    for (const auto& r : rows) {
        ex.update(r.t - at);
        at = r.t;
        EXPECT_NEAR(ringRadius, r.radius, 1e-5f) << r.t;
        EXPECT_EQ(ringAlpha, r.alpha) << r.t;
    }
    ex.update(0.3f);
    EXPECT_EQ(renderRing, 0u);
}

// A blast farther than camera.survey.min_dist (10) is surveyed, a nearer one restores.
TEST_F(zEntCruiseBubbleRun, AFarBlastIsSurveyedANearOneRestores) {
    auto& ex = state<CruiseBubble::state_missle_explode>(STATE_MISSLE_EXPLODE);
    CruiseBubble::missle_record.reset();
    CruiseBubble::missle_record.push({0, 1, 0}, 0.0f);
    CruiseBubble::missle_record.push({0, 1, 12}, 0.0f);
    for (const auto& [z, next] :
         {std::pair{9.9f, STATE_CAMERA_RESTORE}, std::pair{10.1f, STATE_CAMERA_SURVEY}}) {
        S().hit_loc = {0.0f, 0.0f, z};
        ex.start();
        EXPECT_EQ(threadState(THREAD_CAMERA), next) << z;
        CruiseBubble::stop_thread(THREAD_CAMERA);
    }
}

// Camera aim steers only while the player aims and after aim_delay.
TEST_F(zEntCruiseBubbleRun, CameraAimSteersOnlyWhileAimingAfterItsDelay) {
    auto& cam = state<CruiseBubble::state_camera_aim>(STATE_CAMERA_AIM);
    cam.start();
    const float phi = cam.phi;
    S().stick[0] = -1.0f;
    S().flags &= ~FLAG_AIMING;
    for (int32_t i = 0; i < 30; i++)
        cam.update(DT);
    EXPECT_FLOAT_EQ(cam.phi, phi);
    cam.start();
    S().flags |= FLAG_AIMING;
    for (int32_t i = 0; i < 11; i++)
        cam.update(DT);
    EXPECT_FLOAT_EQ(cam.phi, phi);
    cam.update(DT);
    cam.update(DT);
    EXPECT_NE(cam.phi, phi);
    cam.stop();
}

// Seize reaches the missile at 1.5 s; the missile fades between 2 and 1 units from the
// camera and is hidden nearer.
TEST_F(zEntCruiseBubbleRun, SeizeBlendsOntoTheMissileAndFadesIt) {
    auto& seize = state<CruiseBubble::state_camera_seize>(STATE_CAMERA_SEIZE);
    globals.camera.mat = identityAt({0, 0, 0});
    missleMats[0] = identityAt({0, 0, 10});
    missleModel.Flags = XMODEL_BOUNDED | XMODEL_EVAL;
    seize.start();
    EXPECT_EQ(seize.update(0.75f), STATE_CAMERA_SEIZE); // halfway: s = 0.5
    EXPECT_NEAR(globals.camera.mat.pos.z, 5.0f, 1e-4f);
    EXPECT_FLOAT_EQ(missleModel.Alpha, 1.0f);
    // s = 0.85 at u = 0.7262: 1.5 units short.
    seize.update(1.5f * 0.7261387f - 0.75f);
    EXPECT_NEAR(globals.camera.mat.pos.z, 8.5f, 1e-3f);
    EXPECT_NEAR(missleModel.Alpha, 0.5f, 1e-3f);
    seize.update(1.5f * 0.8418861f - 1.5f * 0.7261387f); // s = 0.95: 0.5 units
    EXPECT_EQ(missleModel.Flags & XMODEL_BOUNDED, 0);
    EXPECT_EQ(seize.update(1.5f), STATE_CAMERA_ATTACH);
    seize.stop();
    EXPECT_FLOAT_EQ(globals.camera.fov, 75.0f);
}

// A locked missile's camera keeps where it was.
TEST_F(zEntCruiseBubbleRun, ALockedMissilesCameraStaysPut) {
    auto& attach = state<CruiseBubble::state_camera_attach>(STATE_CAMERA_ATTACH);
    auto& fly = state<CruiseBubble::state_missle_fly>(STATE_MISSLE_FLY);
    missleMats[0] = identityAt({0, 0, 10});
    attach.start();
    EXPECT_FLOAT_EQ(globals.camera.mat.pos.z, 10.0f);
    EXPECT_FLOAT_EQ(globals.camera.fov, 95.0f);
    fly.locked = 1;
    missleMats[0].pos.z = 12.0f;
    attach.update(DT);
    EXPECT_FLOAT_EQ(globals.camera.mat.pos.z, 10.0f);
    fly.locked = 0;
    attach.update(DT);
    EXPECT_FLOAT_EQ(globals.camera.mat.pos.z, 12.0f);
    attach.stop();
}

// The survey runs at least 0.25 s (a skip button before is not heard) and at most 2 s; a
// duration of 0 ends it at once.
TEST_F(zEntCruiseBubbleRun, TheSurveyRunsBetweenItsShortestAndLongestTimes) {
    auto& survey = state<CruiseBubble::state_camera_survey>(STATE_CAMERA_SURVEY);
    missle_record_type& r = CruiseBubble::missle_record;
    r.reset();
    for (int32_t i = 0; i <= 20; i++)
        r.push({0.0f, 1.0f, static_cast<float>(i)}, 0.0f);
    S().hit_loc = {0.0f, 1.0f, 20.0f};
    survey.start();
    // 6 units back along the path, looking at the blast.
    EXPECT_NEAR(globals.camera.mat.pos.z, 14.0f, 1e-4f);
    pad.pressed = 0x1;
    EXPECT_EQ(survey.update(0.2f), STATE_CAMERA_SURVEY);
    EXPECT_EQ(survey.update(0.1f), STATE_CAMERA_RESTORE);
    pad.pressed = 0;
    survey.start();
    EXPECT_EQ(survey.update(1.9f), STATE_CAMERA_SURVEY);
    EXPECT_EQ(survey.update(0.1f), STATE_CAMERA_RESTORE);
    normal_tweak.camera_survey_duration = 0.0f;
    survey.start();
    EXPECT_TRUE(std::isfinite(globals.camera.mat.pos.z));
    EXPECT_EQ(survey.update(DT), STATE_CAMERA_RESTORE);
    survey.stop();
}

// Restore ends the run camera.restore.control_delay (0.25 s) after the camera's return.
TEST_F(zEntCruiseBubbleRun, RestoreEndsTheRunAQuarterSecondLater) {
    launch();
    S().threads[THREAD_PLAYER] = S().states[STATE_PLAYER_WAIT];
    CruiseBubble::start_state(THREAD_CAMERA, STATE_CAMERA_RESTORE);
    for (int32_t i = 0; i < 14; i++) {
        ASSERT_TRUE(frame()) << i;
    }
    frame(); // 15 frames: 0.25 s
    EXPECT_FALSE(active());
    EXPECT_EQ(S().flags, 3u);
}

} // namespace

// The boss's launch camera lies in its scene: once the scene is left, a launch in the next
// one never swings to it.
TEST_F(zEntCruiseBubbleRun, TheBossLaunchCameraIsDroppedWithTheScene) {
    alignas(xCam) unsigned char boss[sizeof(xCam)] = {}; // never looked into
    xCamLaunchCam = reinterpret_cast<xCam*>(boss);
    Cam_Launch = xCamLaunch;
    Cam_Return = xCamReturn;
    deinit();
    EXPECT_EQ(xCamLaunchCam, nullptr);
    EXPECT_EQ(Cam_Launch, nullptr);
    EXPECT_EQ(Cam_Return, nullptr);
}
