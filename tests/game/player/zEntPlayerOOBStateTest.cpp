// The out-of-bounds rescue: its settings, the countdown on out-of-bounds ground, the grab's
// and the drop's timelines, the carried player, the rescue camera and the screen pass.
#include "game/player/zEntPlayerOOBState.h"

#include "core/anim/xAnim.h"
#include "core/camera/xCamera.h"
#include "core/entity/xEnt.h"
#include "core/ini/xIni.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/pack/packTest.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "core/surface/xSurface.h"
#include "game/camera/zCamera.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerBoulder.h"
#include "game/scene/zScene.h"
#include "game/surface/zSurface.h"
#include "game/zAssetTypes.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "platform/model/iModel.h"
#include "testKit.h"
#include "tools/lib/mdlWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace oob_state;
using namespace oob_state::OOBState;
using namespace qv27test;
using namespace packtest;

namespace {

// One frame at 60 Hz. Frame counts below are seconds × 60; for example, 120 frames is 2 s.
constexpr float DT = 1.0f / 60.0f;
constexpr float PI = 3.14159265f;

// A surface that is out of bounds (or not) with its own delay (negative: none).
struct testSurface {
    // Tests hand &surf to floorSurface, so the constructor links surf to props to asset. moveFlags
    // 0x10 marks the surface out of bounds, and oob_delay is its own delay.
    zSurfAssetBase asset = {};
    zSurfaceProps props = {};
    xSurface surf = {};
    testSurface(bool oob, float delay) {
        asset.moveFlags = oob ? 0x10 : 0;
        asset.oob_delay = delay;
        props.asset = &asset;
        surf.moprops = &props;
    }
};

// The string is copied to get a non-const buffer for the parser. The out-of-bounds settings are
// loaded into the global fixed, the parse is freed, and a copy of fixed is returned. Empty text
// yields the defaults, as SetUp and the first settings test use.
fixed_type readSettings(const std::string& text) {
    std::string copy = text;
    xIniFile* ini = xIniParse(copy.data(), static_cast<int>(copy.size()));
    load_settings(*ini);
    xIniDestroy(ini);
    return fixed;
}

// Every global the rescue touches is saved in SetUp and restored in TearDown. The player stands at
// z 10 with identity axes, and the camera is at the origin with target matrices owned by the
// fixture, so the drop test can check they come back.
class zEntPlayerOOBStateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Memory is initialised and a base pushed for each test; TearDown pops back to it, freeing
        // whatever the test allocated.
        OSInit();
        xMemInit();
        xMemPushBase();
        savedPlayer = globals.player;
        savedCamera = globals.camera;
        savedFixed = fixed;
        savedGroup = gCameraGroup;
        savedScreen = gCameraScreen;
        savedState = gGameState;
        savedMode = gGameMode;
        savedCurrent = gCurrentPlayer;
        gCameraGroup = nullptr;
        gCameraScreen = nullptr;
        gCurrentPlayer = 0;
        gTambBall = 0;
        boulderVehicle = nullptr;
        boulderRollShouldStart = 0;

        // The defaults are loaded before init(), so fixed starts from the default keys in every
        // test.
        readSettings("");
        zPlayerGlobals& p = globals.player;
        p.ent = &player;
        p.controlOwner = 0;
        p.controlGraceTime = 0.0f;
        p.floorSurface = nullptr;
        p.modelTamblor = nullptr;
        player.frame = &frame;
        player.model = &model;
        model.Mat = &modelMat;
        frame.transform = identity({0.0f, 0.0f, 10.0f});
        modelMat = frame.transform;
        globals.camera.mat = identity({0.0f, 0.0f, 0.0f});
        globals.camera.target_mat = &cameraTarget;
        globals.camera.target_prev_mat = &cameraTargetPrev;
        init();
    }
    void TearDown() override {
        // The hand instance is freed before shared is reset, since the reset would drop the only
        // pointer to it.
        dropHand();
        shared = shared_type{};
        fixed = savedFixed;
        globals.player = savedPlayer;
        globals.camera = savedCamera;
        gCameraGroup = savedGroup;
        gCameraScreen = savedScreen;
        gGameState = savedState;
        gGameMode = savedMode;
        gCurrentPlayer = savedCurrent;
        gTambBall = 0;
        boulderVehicle = nullptr;
        boulderRollShouldStart = 0;
        // What a rescue switched off for its owners comes back.
        zCameraEnableTracking(16);
        xCameraDoCollisions(1, 6);
        zCameraEnableInput();
        xMemPopBase(-1);
    }

    static xMat4x3 identity(const xVec3& pos) {
        xMat4x3 m = {};
        m.right = {1, 0, 0};
        m.up = {0, 1, 0};
        m.at = {0, 0, 1};
        m.pos = pos;
        return m;
    }
    // Runs the rescue for n frames; the number of frames it held the player.
    int run(int n, float dt = DT) {
        // Counts the frames in which update returned true.
        int held = 0;
        for (int i = 0; i < n; i++)
            held += update(&scene, dt) ? 1 : 0;
        return held;
    }
    // Returns -1 when no state is current.
    int32_t state() const { return shared.current != nullptr ? shared.current->type : -1; }
    // The casts rely on slot 2 holding the grab state and slot 3 the drop state.
    grab_state_type& grab() const { return *static_cast<grab_state_type*>(shared.states[2]); }
    drop_state_type& drop() const { return *static_cast<drop_state_type*>(shared.states[3]); }

    // A "hand" asset in the asset tables: a model, or the bytes of another kind.
    void giveHand(bool isModel = true) {
        // Each test gets its own disc directory, named after the test, so tests do not share pack
        // files.
        dir = useDisc(std::string("oob_") +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Builds a one-layer pack, OOBT, holding an asset named "hand": a red unit box model, or
        // 64 filler bytes of the TRIG kind. The pack is then loaded as a scene.
        ASSERT_EQ(xSTStartup(assetTypeHandlers), 1);
        xModelInit();
        xModelPoolInit(4, 1);
        vjpPack p;
        vjpLayer l;
        l.type = VJP_LAYER_DEFAULT;
        l.assets.push_back(0);
        if (isModel)
            p.assets.push_back(asset("hand", xFourCC('M', 'O', 'D', 'L'),
                                     mdlWriteClump(mdlBox({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f},
                                                          {255, 0, 0, 255}))));
        else
            p.assets.push_back(
                asset("hand", xFourCC('T', 'R', 'I', 'G'), std::vector<uint8_t>(64, 0x7F)));
        p.layers.push_back(l);
        put(dir, "OOBT.VJP", packtest::build(p));
        ASSERT_TRUE(packtest::loadScene(xFourCC('O', 'O', 'B', 'T')));
        packLoaded = true;
    }
    void dropHand() {
        // Frees the hand first, then unloads the pack only if giveHand loaded one, so tests
        // without a hand skip the unload.
        if (shared.hand != nullptr)
            xModelInstanceFree(shared.hand);
        shared.hand = nullptr;
        if (!packLoaded)
            return;
        EXPECT_EQ(packtest::unloadScene(xFourCC('O', 'O', 'B', 'T')), 0);
        releaseDisc();
        xModelInit();
        packLoaded = false;
    }

    zPlayerGlobals savedPlayer;
    xCamera savedCamera = {};
    fixed_type savedFixed = {};
    xCamGroup* savedGroup = nullptr;
    xCamScreen* savedScreen = nullptr;
    int32_t savedState = 0;
    eGameMode savedMode = {};
    int32_t savedCurrent = 0;

    xScene scene = {};
    xEnt player = {};
    xEntFrame frame = {};
    xModelInstance model = {};
    xMat4x3 modelMat = {};
    xMat4x3 cameraTarget = {};
    xMat4x3 cameraTargetPrev = {};
    std::string dir;
    bool packLoaded = false;
};

// ---- Settings ---------------------------------------------------------------------------------

TEST_F(zEntPlayerOOBStateTest, TheKeysTakeTheirDefaultsWithDegreesInRadians) {
    // With empty text every key takes its default. hand_model is the hash of "hand"; cam_pitch
    // 0.17453292 is 10 degrees and hand_roll 1.5707963 is 90 degrees, both in radians.
    const fixed_type f = readSettings("");
    EXPECT_EQ(f.hand_model, xStrHash("hand"));
    const struct {
        const char* name;
        float value, expected;
    } cases[] = {
        {"out_time", f.out_time, 9.0f},
        {"reset_time", f.reset_time, 3.0f},
        {"cam_dist", f.cam_dist, 3.0f},
        {"cam_height", f.cam_height, 1.0f},
        {"cam_pitch", f.cam_pitch, 0.17453292f},
        {"reorient_time", f.reorient_time, 0.25f},
        {"in_loc.x", f.in_loc.x, 0.2f},
        {"in_loc.y", f.in_loc.y, 0.0f},
        {"out_loc.x", f.out_loc.x, 1.0f},
        {"out_loc.y", f.out_loc.y, 0.0f},
        {"grab.in_wait_time", f.grab.in_wait_time, 0.0f},
        {"grab.in_vel", f.grab.in_vel, 2.0f},
        {"grab.in_stop_dist", f.grab.in_stop_dist, 0.05f},
        {"grab.out_wait_time", f.grab.out_wait_time, 0.5f},
        {"grab.out_vel", f.grab.out_vel, 0.5f},
        {"grab.out_start_dist", f.grab.out_start_dist, 0.1f},
        {"grab.fade_start_time", f.grab.fade_start_time, 0.0f},
        {"grab.fade_time", f.grab.fade_time, 2.0f},
        {"drop.in_vel", f.drop.in_vel, 0.5f},
        {"drop.in_stop_dist", f.drop.in_stop_dist, 0.1f},
        {"drop.out_wait_time", f.drop.out_wait_time, 0.5f},
        {"drop.out_vel", f.drop.out_vel, 2.0f},
        {"drop.out_start_dist", f.drop.out_start_dist, 0.05f},
        {"drop.fade_start_time", f.drop.fade_start_time, 0.0f},
        {"drop.fade_time", f.drop.fade_time, 1.5f},
        {"hand_size_x", f.hand_size.x, 0.4f},
        {"hand_size_y", f.hand_size.y, 0.4f},
        {"hand_yaw", f.hand_yaw, 0.0f},
        {"hand_pitch", f.hand_pitch, 0.0f},
        {"hand_roll", f.hand_roll, 1.5707963f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(c.value, c.expected) << c.name;
}

TEST_F(zEntPlayerOOBStateTest, TheKeysReplaceTheDefaults) {
    // Five keys are overridden. cam_pitch 30 reads back as 0.52359876 (30 degrees in radians),
    // hand_yaw 180 as π, and hand_model as the hash of "claw". out_time, left unset, keeps its 9.
    const fixed_type f = readSettings("player.state.out_of_bounds.hand_model = claw\n"
                                      "player.state.out_of_bounds.cam_pitch = 30\n"
                                      "player.state.out_of_bounds.hand_yaw = 180\n"
                                      "player.state.out_of_bounds.drop.fade_time = 4\n"
                                      "player.state.out_of_bounds.in_loc.y = 0.25\n");
    EXPECT_EQ(f.hand_model, xStrHash("claw"));
    EXPECT_FLOAT_EQ(f.cam_pitch, 0.52359876f);
    EXPECT_FLOAT_EQ(f.hand_yaw, 3.1415927f);
    EXPECT_FLOAT_EQ(f.drop.fade_time, 4.0f);
    EXPECT_FLOAT_EQ(f.in_loc.y, 0.25f);
    EXPECT_FLOAT_EQ(f.out_time, 9.0f);
}

// ---- The countdown ----------------------------------------------------------------------------

TEST_F(zEntPlayerOOBStateTest, ASurfaceWithoutItsOwnDelayGrabsAfterNineSeconds) {
    // A hand is loaded so the grab can begin when the countdown ends.
    giveHand();
    testSurface oob(true, -1.0f);
    globals.player.floorSurface = &oob.surf;
    // The first frame on it starts the out state, which counts that frame already.
    run(1);
    EXPECT_EQ(state(), STATE_OUT);
    EXPECT_NEAR(countdown(), 9.0f - DT, 1e-5f);
    // 8.95 s in all: still counting.
    run(536);
    // 1 + 536 = 537 frames, so 9 − 537/60 = 0.05 s is left, and the rescue is not yet enabled.
    EXPECT_EQ(state(), STATE_OUT);
    EXPECT_NEAR(countdown(), 0.05f, 0.001f);
    EXPECT_FALSE(enabled());
    // 9 s: the grab.
    run(4);
    // 541 frames in all, just past 9 s: the grab has begun and enabled() reports true.
    EXPECT_EQ(state(), STATE_GRAB);
    EXPECT_TRUE(enabled());
}

TEST_F(zEntPlayerOOBStateTest, AShorterDelayShortensTheTimeLeftByTheDifference) {
    testSurface nine(true, 9.0f), four(true, 4.0f);
    globals.player.floorSurface = &nine.surf;
    run(120); // 2 s on the first surface
    EXPECT_NEAR(countdown(), 7.0f, 0.001f);
    // The time left loses the 5 s by which the new delay is shorter; the frame counts too.
    globals.player.floorSurface = &four.surf;
    run(1);
    // Traced: 7 − 5 − 1/60 ≈ 1.983 s left after the switch.
    EXPECT_NEAR(countdown(), 7.0f - (9.0f - 4.0f) - DT, 0.001f);
}

TEST_F(zEntPlayerOOBStateTest, SteppingOffBrieflyKeepsTheCountdownRunning) {
    testSurface oob(true, 5.0f), safe(false, -1.0f);
    globals.player.floorSurface = &oob.surf;
    // 60 frames on a 5 s surface leave 4 s.
    run(60);
    EXPECT_NEAR(countdown(), 4.0f, 0.001f);
    // Off for 2 s (less than the 3 s reset time): no countdown is reported, but it runs.
    globals.player.floorSurface = &safe.surf;
    run(120);
    EXPECT_EQ(state(), STATE_OUT);
    EXPECT_FLOAT_EQ(countdown(), -1.0f);
    globals.player.floorSurface = &oob.surf;
    run(1);
    // 4 s − 2 s off − one frame: the time spent off the surface was still counted.
    EXPECT_NEAR(countdown(), 2.0f - DT, 0.001f);
    // Off for longer than the reset time gives up.
    globals.player.floorSurface = &safe.surf;
    // 179 frames is just under the 3 s reset time, so the out state holds; two more frames pass it
    // and the state returns to in.
    run(179);
    EXPECT_EQ(state(), STATE_OUT);
    run(2);
    EXPECT_EQ(state(), STATE_IN);
}

TEST_F(zEntPlayerOOBStateTest, AJumpAbandonsTheCountdownAndTheNextLandingStartsAFreshOne) {
    testSurface oob(true, 5.0f);
    globals.player.floorSurface = &oob.surf;
    run(120);
    // A null floor surface ends the countdown at once: state in, no countdown reported.
    globals.player.floorSurface = nullptr;
    run(1);
    EXPECT_EQ(state(), STATE_IN);
    EXPECT_FLOAT_EQ(countdown(), -1.0f);
    globals.player.floorSurface = &oob.surf;
    run(1);
    // The fresh countdown starts from the full 5 s, not from the 3 s left before the jump.
    EXPECT_NEAR(countdown(), 5.0f - DT, 1e-5f);
}

// ---- The grab and the drop ------------------------------------------------------------------

TEST_F(zEntPlayerOOBStateTest, TheGrabRunsItsTimelineAndSwitchesToLoseChanceBeforeTheDrop) {
    giveHand();
    // Game mode and game state 1 are set so the switch to state 2 at the end of the grab can be
    // observed.
    gGameMode = eGameMode_Game;
    gGameState = 1;
    force_start();
    ASSERT_NE(shared.hand, nullptr);
    EXPECT_FLOAT_EQ(shared.hand_loc.x, 1.02f);
    EXPECT_EQ(globals.player.controlOwner & ZCONTROL_OWNER_OOB, ZCONTROL_OWNER_OOB);
    // force_start takes the OOB control owner bit and sets the grace time to 1e38. The drop test
    // shows the grace time ending at 1.
    EXPECT_FLOAT_EQ(globals.player.controlGraceTime, 1e38f);

    // The begin-wait ends in the first frame, and the hand comes in at speed 2.
    run(1);
    EXPECT_EQ(shared.hand_shown, 1);
    EXPECT_GE(grab().phase_a, 2);
    float last = shared.hand_loc.x;
    int frames = 1;
    // Phase 2 is the inward move: each frame the hand moves 2·DT ≈ 0.0333 toward in_loc, the
    // grab.in_vel default. The 600-frame guard ends the loop if the phase never changes.
    while (grab().phase_a == 2 && frames < 600) {
        run(1);
        frames++;
        if (grab().phase_a == 2) {
            EXPECT_NEAR(last - shared.hand_loc.x, 2.0f * DT, 1e-4f);
            last = shared.hand_loc.x;
        }
    }
    // Then it stops at in_loc and waits 0.5 s there.
    while (grab().phase_a == 3 && frames < 600) {
        run(1);
        frames++;
    }
    ASSERT_EQ(grab().phase_a, 4);
    // Phase 4 holds the hand exactly at in_loc.x, the default 0.2.
    EXPECT_FLOAT_EQ(shared.hand_loc.x, 0.2f);
    int waited = 0;
    while (grab().phase_a == 4 && frames < 600) {
        run(1);
        frames++;
        waited++;
    }
    // The wait in phase 4 lasts grab.out_wait_time, 0.5 s, within two frames.
    EXPECT_NEAR(waited * DT, 0.5f, 2.0f * DT);
    // It leaves at 0.5.
    while (grab().phase_a == 5 && frames < 600) {
        run(1);
        frames++;
    }
    // When phase 5 ends, hand_speed is -0.5, the size of grab.out_vel.
    EXPECT_FLOAT_EQ(shared.hand_speed, -0.5f);

    // The fade reaches 0 at 2 s from the start (its first frame hands its time to the
    // fade-start wait).
    ASSERT_LT(frames, 120);
    run(120 - frames);
    EXPECT_GT(shared.fade, 0.008f);
    run(1);
    EXPECT_NEAR(shared.fade, 0.0f, 1e-5f);

    // Both threads end, the lose-chance switch comes in that frame, the drop in the next.
    int guard = 0;
    // phase_a -1 marks the grab's thread as finished.
    while (grab().phase_a != -1 && guard++ < 600)
        run(1);
    EXPECT_EQ(state(), STATE_GRAB);
    // The game state becomes 2 in the same frame as the lose-chance switch, while the grab is
    // still current.
    EXPECT_EQ(gGameState, 2);
    run(1);
    EXPECT_EQ(state(), STATE_DROP);
}

TEST_F(zEntPlayerOOBStateTest, TheDropSetsThePlayerDownAtTheCheckPointAndGivesEverythingBack) {
    giveHand();
    // A one-state animation table holding Idle01, so the drop can put the player back on that
    // state at time 0.
    xAnimTable table = {};
    xAnimState idle = {};
    idle.Name = "Idle01";
    idle.ID = xStrHash("Idle01");
    table.StateList = &idle;
    xAnimSingle single = {};
    xAnimPlay play = {};
    play.NumSingle = 1;
    play.Single = &single;
    play.Table = &table;
    model.Anim = &play;
    // Checkpoint at (5, 1, -3) with yaw π/2; the expected facing vector is +x.
    globals.player.checkpointPos = {5.0f, 1.0f, -3.0f};
    globals.player.checkpointYaw = PI / 2.0f;

    force_start();
    int guard = 0;
    while (state() == STATE_GRAB && guard++ < 1000)
        run(1);
    ASSERT_EQ(state(), STATE_DROP);
    // The drop's first frame: at the check point, facing its yaw, idle at time 0, black.
    EXPECT_FLOAT_EQ(frame.transform.pos.x, 5.0f);
    EXPECT_FLOAT_EQ(frame.transform.pos.z, -3.0f);
    EXPECT_NEAR(frame.transform.at.x, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(frame.rotation.angle, PI / 2.0f);
    EXPECT_EQ(single.State, &idle);
    EXPECT_FLOAT_EQ(single.Time, 0.0f);
    // During the drop the camera's target matrix is redirected to shared_target.
    EXPECT_EQ(globals.camera.target_mat, &shared_target);

    // Fading in over 1.5 s.
    run(45);
    // 45 frames is 0.75 s, half of drop.fade_time's 1.5 s, so the fade reads about 0.5.
    EXPECT_NEAR(shared.fade, 0.5f, 0.02f);
    guard = 0;
    while (state() == STATE_DROP && guard++ < 1000)
        run(1);
    // At the end everything is handed back: control owner bit and camera tracking bit 16 cleared,
    // collision owner 6 re-enabled, grace time 1, fade 1, hand freed, and both camera target
    // pointers restored.
    ASSERT_EQ(state(), STATE_IN);
    EXPECT_FALSE(enabled());
    EXPECT_EQ(globals.player.controlOwner & ZCONTROL_OWNER_OOB, 0u);
    EXPECT_EQ(zcam_stop_track & 16u, 0u);
    EXPECT_EQ(xcam_collis_owner_disable & (1u << 6), 0u);
    EXPECT_FLOAT_EQ(globals.player.controlGraceTime, 1.0f);
    EXPECT_FLOAT_EQ(shared.fade, 1.0f);
    EXPECT_EQ(shared.hand, nullptr);
    EXPECT_EQ(globals.camera.target_mat, &cameraTarget);
    EXPECT_EQ(globals.camera.target_prev_mat, &cameraTargetPrev);
}

TEST_F(zEntPlayerOOBStateTest, WithoutAHandModelTheGrabPassesThroughTheDropAtOnce) {
    // A "hand" that is not a model counts as missing.
    giveHand(false);
    gGameMode = eGameMode_Game;
    gGameState = 1;
    globals.player.checkpointPos = {1.0f, 2.0f, 3.0f};
    force_start();
    EXPECT_EQ(shared.hand, nullptr);
    // Without a hand, the first update runs the whole rescue: update returns false, the state is
    // in, control is returned, the game state stays 1 with no lose-chance switch, and the player
    // is at the checkpoint's y of 2.
    EXPECT_FALSE(update(&scene, DT));
    EXPECT_EQ(state(), STATE_IN);
    EXPECT_EQ(globals.player.controlOwner & ZCONTROL_OWNER_OOB, 0u);
    EXPECT_EQ(gGameState, 1);
    EXPECT_FLOAT_EQ(frame.transform.pos.y, 2.0f);
}

TEST_F(zEntPlayerOOBStateTest, ARunningRescueIgnoresForceStartAndReset) {
    giveHand();
    force_start();
    run(30);
    const float hand = shared.hand_loc.x;
    // A second force_start does not restart the grab: the hand stays where 30 frames of motion
    // left it.
    force_start();
    EXPECT_EQ(state(), STATE_GRAB);
    EXPECT_FLOAT_EQ(shared.hand_loc.x, hand);
    // After reset the grab is still current, while enabled() reads false.
    reset();
    EXPECT_EQ(state(), STATE_GRAB);
    EXPECT_FALSE(enabled());
}

// For a model with bound radius 2.5, starting the rescue moves cam_dist from 3 to 3.5 and
// out_loc.x from 1 to 1.15, and leaves cam_height at 1.
TEST_F(zEntPlayerOOBStateTest, AModelOfRadiusTwoAndAHalfIsHeldFartherOff) {
    std::vector<uint8_t> bytes = mdlWriteClump(mdlBall(2.5f, 6, 8, {255, 255, 255, 255}));
    RpAtomic* atomic = iModelFileNew(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_NE(atomic, nullptr);
    iModelSetBoundRadius(atomic, 2.5f);
    model.Atomic = atomic;
    force_start();
    EXPECT_FLOAT_EQ(fixed.cam_dist, 3.5f);
    EXPECT_FLOAT_EQ(fixed.out_loc.x, 1.15f);
    EXPECT_FLOAT_EQ(fixed.cam_height, 1.0f);
    model.Atomic = nullptr;
}

// ---- The hand's motion ------------------------------------------------------------------------

TEST_F(zEntPlayerOOBStateTest, AHandAlreadyAtInLocStopsThereWithoutInfiniteValues) {
    giveHand();
    // out_loc.x is read as 0.2 here, but force_start sets it from the model's size, so it is set
    // again below.
    readSettings("player.state.out_of_bounds.out_loc.x = 0.2\n");
    force_start();
    // out_loc.x is set from the model's size: put it on in_loc for this grab.
    fixed.out_loc.x = 0.2f;
    shared.hand_loc = fixed.in_loc;
    shared.hand_dir = {0.0f, 0.0f};
    // The hand has zero distance to travel. It goes straight to phase 4 at 0.2 with speed 0, and
    // its position and acceleration stay finite.
    run(1);
    EXPECT_EQ(grab().phase_a, 4);
    EXPECT_TRUE(std::isfinite(shared.hand_loc.x));
    EXPECT_TRUE(std::isfinite(shared.hand_accel));
    EXPECT_FLOAT_EQ(shared.hand_loc.x, 0.2f);
    EXPECT_FLOAT_EQ(shared.hand_speed, 0.0f);
}

// ---- Carrying the player ------------------------------------------------------------------------

TEST_F(zEntPlayerOOBStateTest, TheCarryOffsetGrowsWithTheHandsDistanceAndThePlayersDepth) {
    // 640/480 aspect. Traced: hand x 0.3 against in_loc 0.2 gives −0.1 × depth 10 × 1.333 ≈ −1.333
    // in x. Hand y 0.25 gives −0.25 × 10 = −2.5 in y, with no aspect factor.
    const float aspect = 640.0f / 480.0f;
    struct {
        float hand_x, hand_y, depth;
        xVec3 expected;
    } cases[] = {
        {0.2f, 0.0f, 10.0f, {0.0f, 0.0f, 0.0f}},
        {0.3f, 0.0f, 10.0f, {-0.1f * 10.0f * aspect, 0.0f, 0.0f}},
        {0.3f, 0.0f, 20.0f, {-0.1f * 20.0f * aspect, 0.0f, 0.0f}},
        {0.2f, 0.25f, 10.0f, {0.0f, -2.5f, 0.0f}},
    };
    for (const auto& c : cases) {
        shared.hand_loc = {c.hand_x, c.hand_y};
        carry({0.0f, 0.0f, c.depth});
        EXPECT_NEAR(move_posAdjust.x, c.expected.x, 1e-4f) << c.hand_x << " " << c.depth;
        EXPECT_NEAR(move_posAdjust.y, c.expected.y, 1e-4f) << c.hand_y;
        EXPECT_NEAR(move_posAdjust.z, c.expected.z, 1e-4f);
        // Carrying leaves the model's depth at the position given to carry.
        EXPECT_FLOAT_EQ(modelMat.pos.z, c.depth);
    }
}

TEST_F(zEntPlayerOOBStateTest, TheOffsetGoesOnTheRootBoneAfterTheModelsOwnCallback) {
    // Static because a lambda used as a plain function pointer cannot capture.
    static xVec3 seenRoot;
    // The stub records the root translation it was given and adds 7 to bone 1, so the test can
    // tell it ran before the offset.
    old_before_animmat = [](xAnimPlay*, xQuat*, xVec3* t, int) {
        seenRoot = t[0];
        t[1].y += 7.0f;
    };
    xAnimPlay play = {};
    play.ModelInst = &model;
    // The model turned a quarter about y: world +x is its -z.
    modelMat.right = {0, 0, -1};
    modelMat.at = {1, 0, 0};
    // A 2-unit offset along world x.
    move_posAdjust = {2.0f, 0.0f, 0.0f};
    xQuat rot[2] = {};
    xVec3 trans[2] = {{1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
    oob_before_anim_mat(&play, rot, trans, 2);
    // The old callback saw the root untouched (x 1). Afterwards the root's z goes from 1 to 3
    // while its x stays 1, so the world-x offset lands on the root's z; bone 1 keeps only the
    // stub's 7.
    EXPECT_FLOAT_EQ(seenRoot.x, 1.0f);
    EXPECT_FLOAT_EQ(trans[0].x, 1.0f);
    EXPECT_FLOAT_EQ(trans[0].z, 3.0f);
    EXPECT_FLOAT_EQ(trans[1].x, 0.0f);
    EXPECT_FLOAT_EQ(trans[1].y, 7.0f);
    // The global hook is cleared so later tests do not call this stub.
    old_before_animmat = nullptr;
}

// ---- The camera ---------------------------------------------------------------------------------

TEST_F(zEntPlayerOOBStateTest, TheCameraBlendsInOverAThirdOfASecondAndOutAfterTheDrop) {
    shared.holding = 1;
    xMat4x3 m = identity({0.0f, 0.0f, -5.0f});
    shared_target = identity({0.0f, 0.0f, 0.0f});
    // Blending in at 3 per second: 0.1 s gives 0.3, so full weight takes a third of a second.
    EXPECT_TRUE(update_camera(&m, 0.1f));
    EXPECT_NEAR(shared.cam_blend, 0.3f, 1e-6f);
    EXPECT_TRUE(update_camera(&m, 0.25f));
    // Another 0.25 s would reach 1.05; the blend is clamped to 1.
    EXPECT_FLOAT_EQ(shared.cam_blend, 1.0f);
    // At full weight: cam_dist behind the target horizontally, cam_height above, cam_pitch.
    EXPECT_NEAR(m.pos.z, -3.0f, 1e-4f);
    EXPECT_NEAR(m.pos.y, 1.0f, 1e-4f);
    xVec3 e;
    xMat3x3GetEuler(&m, &e);
    EXPECT_NEAR(e.y, fixed.cam_pitch, 1e-4f);
    shared.holding = 0;
    // Blending out at the same rate: 1 − 0.6 = 0.4, then 0.1, both still returning true. The next
    // 0.1 s reaches 0, and update_camera then returns false.
    EXPECT_TRUE(update_camera(&m, 0.2f));
    EXPECT_TRUE(update_camera(&m, 0.1f));
    EXPECT_FALSE(update_camera(&m, 0.1f));
    EXPECT_FLOAT_EQ(shared.cam_blend, 0.0f);
}

TEST_F(zEntPlayerOOBStateTest, TheCameraTurnsTheShortWayRound) {
    struct {
        float from, to; // degrees of heading
    } cases[] = {{350.0f, 10.0f}, {170.0f, 190.0f}, {190.0f, 170.0f}};
    for (const auto& c : cases) {
        const float from = c.from * PI / 180.0f, to = c.to * PI / 180.0f;
        shared.holding = 1;
        // Half way in: w = 0.5 gives s = 0.5.
        shared.cam_blend = 0.5f - 3.0f * 0.01f;
        xMat4x3 m = {};
        xMat3x3Euler(&m, from, fixed.cam_pitch, 0.0f);
        // The target lies along `to` from the camera.
        m.pos = {0.0f, 0.0f, 0.0f};
        shared_target = identity({10.0f * std::sin(to), 0.0f, 10.0f * std::cos(to)});
        ASSERT_TRUE(update_camera(&m, 0.01f));
        const float heading = std::atan2(m.at.x, m.at.z);
        // Half of the 20 degrees between them, the short way.
        const float mid = (c.from + (c.to > c.from + 180.0f   ? c.to - 360.0f
                                     : c.to < c.from - 180.0f ? c.to + 360.0f
                                                              : c.to)) /
                          2.0f * PI / 180.0f;
        // mid unwraps `to` by ±360 when it lies more than 180 degrees away. For 350 to 10, `to`
        // becomes 370 and mid is 360 degrees; comparing through cos accepts that as 0.
        EXPECT_NEAR(std::cos(heading - mid), 1.0f, 1e-4f) << c.from << " to " << c.to;
    }
}

// The camera sits straight above the target, so there is no horizontal direction. The position
// stays finite and the height settles at cam_height, 1.
TEST_F(zEntPlayerOOBStateTest, AVerticalLookKeepsTheCameraDistance) {
    shared.holding = 1;
    shared.cam_blend = 1.0f;
    xMat4x3 m = identity({0.0f, 5.0f, 0.0f});
    shared_target = identity({0.0f, 0.0f, 0.0f});
    ASSERT_TRUE(update_camera(&m, 0.0f));
    EXPECT_TRUE(std::isfinite(m.pos.x) && std::isfinite(m.pos.z));
    EXPECT_FLOAT_EQ(m.pos.y, 1.0f);
}

// ---- Drawing ------------------------------------------------------------------------------------

class zEntPlayerOOBStateDrawTest : public zEntPlayerOOBStateTest {
  protected:
    // A 64×64 test camera; the centre pixel is (32, 32).
    static constexpr int kSize = 64;
    void SetUp() override {
        zEntPlayerOOBStateTest::SetUp();
        ASSERT_TRUE(startKit(kSize, kSize));
        cam = std::make_unique<testCamera>(kSize, kSize);
        ASSERT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);
        // The held player: a box 5 in front of the camera.
        bodyBytes = mdlWriteClump(mdlBox({-1, -1, -1}, {1, 1, 1}, {0, 255, 0, 255}));
        // The held player is a green 2-unit box 5 in front of the camera, with bounds from z 4 to
        // 6.
        body = iModelFileNew(bodyBytes.data(), static_cast<uint32_t>(bodyBytes.size()));
        ASSERT_NE(body, nullptr);
        model.Atomic = body;
        model.Flags = XMODEL_BOUNDED;
        modelMat = identity({0.0f, 0.0f, 5.0f});
        model.Bound.lower = {-1, -1, 4};
        model.Bound.upper = {1, 1, 6};
        shared.holding = 1;
    }
    void TearDown() override {
        model.Atomic = nullptr;
        cam.reset();
        zEntPlayerOOBStateTest::TearDown();
    }
    void clear(RwRGBA colour = {255, 255, 255, 255}) {
        RwCameraClear(cam->camera, &colour, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    }
    // Whether the ghost's depth pass drew: the quad leaves the far depth behind it.
    bool ghostAtCentre() const { return cam->depth(kSize / 2, kSize / 2) < 0.99f; }
    // Pixel (1, 1) lies outside the box's screen area, so only the full-screen quad changes its
    // red channel.
    int cornerRed() const { return cam->pixel(1, 1)[0]; }

    std::unique_ptr<testCamera> cam;
    std::vector<uint8_t> bodyBytes;
    RpAtomic* body = nullptr;
};

TEST_F(zEntPlayerOOBStateDrawTest, TheQuadAndTheGhostFollowTheFade) {
    struct {
        float fade;
        int red; // of a corner the player does not cover, white behind
        bool ghost;
    } cases[] = {{1.0f, 255, false}, {0.5f, 127, true}, {0.0f, 0, true}};
    // The quad darkens the white corner by the fade: 1 leaves 255, 0.5 gives 127, 0 gives black.
    // The ghost's depth pass draws only when the fade is below 1.
    for (const auto& c : cases) {
        clear();
        shared.fade = c.fade;
        fx_render();
        EXPECT_NEAR(cornerRed(), c.red, 1) << c.fade;
        EXPECT_EQ(ghostAtCentre(), c.ghost) << c.fade;
    }
}

TEST_F(zEntPlayerOOBStateDrawTest, NoGhostInTheDropsFirstFrameNorForTheRollingBall) {
    shared.fade = 0.0f;
    // skip_ghost suppresses the ghost for a single render; the second fx_render draws it again.
    shared.skip_ghost = 1;
    clear();
    fx_render();
    EXPECT_FALSE(ghostAtCentre());
    EXPECT_EQ(cornerRed(), 0);
    clear();
    fx_render();
    EXPECT_TRUE(ghostAtCentre());

    // While the player is the rolling ball, neither fx_render nor render draws the ghost, though
    // the quad still blacks the corner.
    gTambBall = 1;
    clear();
    fx_render();
    EXPECT_FALSE(ghostAtCentre());
    EXPECT_EQ(cornerRed(), 0);
    EXPECT_TRUE(render());
    EXPECT_FALSE(ghostAtCentre());
}

TEST_F(zEntPlayerOOBStateDrawTest, TheHandIsDrawnWhileShownEvenForTheRollingBall) {
    giveHand();
    force_start();
    ASSERT_NE(shared.hand, nullptr);
    shared.fade = 1.0f;
    // The fade is 1, so the quad leaves the centre alone. The centre is white only while the hand
    // is shown and blue once it is hidden.
    shared.hand_shown = 1;
    shared.hand_loc = {0.0f, 0.0f};
    gTambBall = 1;
    // The hand's rectangle is the whole screen: its centre shows the white box over blue.
    const RwRGBA blue = {0, 0, 255, 255};
    clear(blue);
    fx_render();
    EXPECT_EQ(cam->pixel(kSize / 2, kSize / 2)[0], 255);
    shared.hand_shown = 0;
    clear(blue);
    fx_render();
    EXPECT_EQ(cam->pixel(kSize / 2, kSize / 2)[0], 0);
}

TEST_F(zEntPlayerOOBStateDrawTest, AnInstanceWithMoreBonesThanTheFirstCopiesOnlyWhatTheFirstHas) {
    xMat4x3 firstMats[2] = {identity({0, 0, 5}), identity({0, 1, 5})};
    xMat4x3 partMats[4] = {identity({9, 9, 9}), identity({9, 9, 9}), identity({9, 9, 9}),
                           identity({9, 9, 9})};
    model.Mat = firstMats;
    // The first instance has one bone and the part three. Only the first matrix is copied into the
    // part (z 5); part matrices 1 and 3 keep their 9s.
    model.BoneCount = 1;
    xModelInstance part = {};
    part.Atomic = body;
    part.Flags = XMODEL_BOUNDED;
    part.Mat = partMats;
    part.BoneCount = 3;
    part.Bound = model.Bound;
    model.Next = &part;
    shared.fade = 0.0f;
    clear();
    render_ghost();
    EXPECT_FLOAT_EQ(partMats[0].pos.z, 5.0f);
    EXPECT_FLOAT_EQ(partMats[1].pos.x, 9.0f);
    EXPECT_FLOAT_EQ(partMats[3].pos.x, 9.0f);
    // Restores the fixture's single model matrix and unlinks the local part before it goes out of
    // scope.
    model.Next = nullptr;
    model.Mat = &modelMat;
}

} // namespace
