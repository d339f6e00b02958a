// The player's per-frame update (sub-steps, step order, stuck rescue, death, drawing matrix,
// re-run after a switch, slip decks) and movement from the pad.
#include "core/anim/xAnim.h"
#include "core/collision/xCollide.h"
#include "core/debug/xTrace.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "core/trc/xTRC.h"
#include "game/camera/zCamera.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerFloor.h"
#include "game/player/zEntPlayerJumpCB.h"
#include "game/player/zEntPlayerMove.h"
#include "game/player/zEntPlayerOOBState.h"
#include "game/player/zEntPlayerUpdate.h"
#include "game/surface/zSurface.h"
#include "core/entity/xFFX.h"
#include "core/fx/xScrFx.h"
#include "core/surface/xSurface.h"
#include "game/zGlobals.h"
#include "platform/camera/iCamera.h"
#include "platform/pad/iPad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> gSteps;
xMat4x3 gSeenMat = {};
void (*gOnStep)(const std::string&) = nullptr;
void watch(const char* step) {
    if (std::string(step).rfind("player ", 0) != 0)
        return;
    gSteps.emplace_back(step);
    if (gOnStep != nullptr)
        gOnStep(step);
}

int count(const std::string& step) {
    return static_cast<int>(std::count(gSteps.begin(), gSteps.end(), step));
}

// Contacts a test puts into the collision record: the collision pass starts the record
// afresh, so they are written again at its end.
uint32_t gForcedFlags[2] = {};
xEnt* gForcedFloor = nullptr;
void keepForcedContacts(xEnt*, xScene*, float, xEntCollis* c) {
    c->colls[0].flags = gForcedFlags[0];
    c->colls[2].flags = gForcedFlags[1];
    if (gForcedFloor != nullptr) {
        c->colls[0].flags |= XCOLLIS_HIT;
        c->colls[0].optr = gForcedFloor;
        c->colls[0].mptr = gForcedFloor->model;
    }
}

class zEntPlayerUpdateTest : public ::testing::Test {
  protected:
    zPlayerGlobals savedPlayer = {};
    _tagxPad* savedPad = nullptr;
    _tagTRCState savedTrc = TRC_Unknown;
    xMat4x3 savedCam = {};
    _tagxPad pad = {};
    xEnt ent = {};
    xEntFrame frame = {};
    xEntCollis collis = {};
    xModelInstance model = {};
    xMat4x3 mat = {};
    xAnimPlay play = {};
    xAnimSingle single = {};
    xAnimState state = {};
    oob_state::OOBState::shared_type savedOOB = {};

    void SetUp() override {
        savedPlayer = globals.player;
        // No rescue set up: an earlier test's player set-up leaves one, and its grab would
        // take control at the first stuck rescue.
        savedOOB = oob_state::OOBState::shared;
        oob_state::OOBState::shared.flags = 0;
        globals.player.slideTrackCount = 0; // no earlier scene's tracks
        savedPad = globals.pad[0];
        savedTrc = gTrcPad[0].state;
        savedCam = *zCamGetMatrix();
        *zCamGetMatrix() = g_I3;
        // A player reset elsewhere leaves its fade from black running, and the death fade
        // waits for the screen to stop fading.
        xScrFxStopFade();
        gTrcPad[0].state = TRC_PadInserted;
        globals.pad[0] = &pad;

        mat = g_I3;
        frame.transform = g_I3;
        frame.prevTransform = g_I3;
        frame.rotation.axis = {0.0f, 1.0f, 0.0f};
        model.Mat = &mat;
        state.Name = "Run01";
        state.UserFlags = 8; // the stick's magnitude is the speed
        state.Speed = 1.0f;
        single.State = &state;
        single.CurrentSpeed = 1.0f;
        play.NumSingle = 1;
        play.Single = &single;
        model.Anim = &play;
        ent.model = &model;
        ent.frame = &frame;
        ent.collis = &collis;
        ent.move = zEntPlayer_Move;
        for (xCollis& c : collis.colls)
            c.flags = 0;

        zPlayerGlobals& p = globals.player;
        p.ent = &ent;
        p.controlOwner = 0;
        p.frozen = 0;
        p.lassoTarget = nullptr;
        p.currentCharData = &p.tamblorData;
        p.tamblorData.Health = 3;
        const float moves[6] = {0.6f, 3.0f, 7.0f, 0.1f, 0.5f, 1.0f};
        std::copy(moves, moves + 6, p.tamblorData.MoveSpeed);
        p.tamblorData.spin_damp_xz = p.tamblorData.spin_damp_y = 15.0f;
        p.g.AnalogMin = 32;
        p.g.AnalogMax = 110;
        p.walkSpeedScale = 1.0f;
        p.jumpState = 2; // no slope press: these tests watch the stick's motion alone
        p.wallJumpState = 0;
        p.knockBackTime = p.knockLockTime = 0.0f;
        p.floorNormal = p.drawnUp = p.modelUp = {0.0f, 1.0f, 0.0f};
        p.damageTimer = 0.0f;
        p.fallDeathTimer = 0.0f;
        p.bspinActive = 0;
        p.carryEnt = nullptr;
        p.throwTarget = nullptr;
        p.grabActive = 0;
        p.slideTrackFlags = 0;
        p.slideAirMomentum = 0.0f;
        p.drive = {};
        gCurrentPlayer = 0;
        surfSlickRatio = 0.0f;
        lastFloorEnt = nullptr;
        stuck_timer = not_stuck_timer = 0.0f;
        sPlayerUpdateIndex = 0;
        sPlayerUpdateCount = 1;
        gSteps.clear();
        gOnStep = nullptr;
        gForcedFlags[0] = gForcedFlags[1] = 0;
        gForcedFloor = nullptr;
        xTraceSet(watch);
    }
    void TearDown() override {
        xTraceSet(nullptr);
        gOnStep = nullptr;
        globals.player = savedPlayer;
        oob_state::OOBState::shared = savedOOB;
        globals.pad[0] = savedPad;
        gTrcPad[0].state = savedTrc;
        *zCamGetMatrix() = savedCam;
        gCurrentPlayer = 0;
        surfSlickRatio = 0.0f;
        lastFloorEnt = nullptr;
    }
    void update(float dt) { zEntPlayer_Update(&ent, nullptr, dt); }
    // One move step with the frame cleared as the entity's begin step leaves it.
    void move(float dt) {
        frame.positionDelta = {0.0f, 0.0f, 0.0f};
        zEntPlayer_Move(&ent, nullptr, dt, &frame);
    }
    float moved() const {
        return std::sqrt(frame.positionDelta.x * frame.positionDelta.x +
                         frame.positionDelta.z * frame.positionDelta.z);
    }
};

} // namespace

TEST_F(zEntPlayerUpdateTest, SubStepsFollowTheFrameTime) {
    struct row {
        float dt;
        bool lasso;
        int steps;
    };
    const float aboveFifth = std::nextafter(0.05f, 1.0f);
    xEnt hitch = {};
    for (const row& r : {row{1.0f / 60.0f, false, 2}, row{0.05f, false, 2},
                         row{aboveFifth, false, 3}, row{0.1f, false, 5}, row{0.2f, false, 6},
                         row{1.0f / 60.0f, true, 1}, row{0.2f, true, 1}}) {
        globals.player.lassoTarget = r.lasso ? &hitch : nullptr;
        update(r.dt);
        EXPECT_EQ(sPlayerUpdateCount, r.steps) << r.dt << " lasso " << r.lasso;
        EXPECT_FLOAT_EQ(update_dt, r.dt);
    }
}

TEST_F(zEntPlayerUpdateTest, StepsRunInTheirOrderAndTheEarlyReturnsCutThem) {
    update(1.0f / 60.0f);
    const std::vector<std::string> full = {"player slide effect",
                                           "player velocity blur",
                                           "player prediction",
                                           "player reticles",
                                           "player bowl release",
                                           "player bungee",
                                           "player cruise bubble",
                                           "player out of bounds",
                                           "player springboard effect",
                                           "player sneak sound",
                                           "player bowl",
                                           "player pickups",
                                           "player character switch",
                                           "player slide attack",
                                           "player comment timers",
                                           "player wall jump camera",
                                           "player begin update",
                                           "player stuck push",
                                           "player sub-steps",
                                           "player rescue passes",
                                           "player ledge",
                                           "player move attacks",
                                           "player floor",
                                           "player jump",
                                           "player slide track",
                                           "player triggers",
                                           "player drawn up",
                                           "player velocity",
                                           "player end update",
                                           "player spin attack",
                                           "player carry",
                                           "player tilt",
                                           "player hitches",
                                           "player streaks"};
    EXPECT_EQ(gSteps, full);

    // In the car the update ends after the car's own.
    gSteps.clear();
    gCurrentPlayer = 2;
    globals.player.modelCar = &model;
    update(1.0f / 60.0f);
    ASSERT_FALSE(gSteps.empty());
    EXPECT_EQ(gSteps.back(), "player car");
    EXPECT_EQ(count("player sub-steps"), 0);
    gCurrentPlayer = lastgCurrentPlayer = 0;
    globals.player.modelCar = nullptr;

    // Frozen: nothing after the slide effect.
    gSteps.clear();
    globals.player.frozen = 1;
    update(1.0f / 60.0f);
    EXPECT_EQ(gSteps, std::vector<std::string>{"player slide effect"});

    // A frame time below 0.00001 runs only the light kit and the character check.
    gSteps.clear();
    globals.player.frozen = 0;
    gCurrentPlayer = 1;
    globals.player.modelDorrel = nullptr;
    xLightKit* kit = reinterpret_cast<xLightKit*>(&kit);
    globals.player.lightKit = kit;
    update(0.000009f);
    EXPECT_TRUE(gSteps.empty());
    EXPECT_EQ(gCurrentPlayer, 0);
    EXPECT_EQ(model.LightKit, kit);
    model.LightKit = nullptr;
}

TEST_F(zEntPlayerUpdateTest, AirborneStatesRunTheWallJumpCheckBeforeTheCamera) {
    state.UserFlags = 10;
    update(1.0f / 60.0f);
    const auto check = std::find(gSteps.begin(), gSteps.end(), "player wall jump check");
    ASSERT_NE(check, gSteps.end());
    EXPECT_EQ(*(check + 1), "player wall jump camera");
    // An airborne attack (0x800) does not.
    gSteps.clear();
    state.UserFlags = 0x800 | 10;
    update(1.0f / 60.0f);
    EXPECT_EQ(count("player wall jump check"), 0);
}

TEST_F(zEntPlayerUpdateTest, AStuckPlayerIsRescuedOnlyPastOneAndAHalfSeconds) {
    collis.post_cb = keepForcedContacts;
    gForcedFlags[0] = 0;
    gForcedFlags[1] = XCOLLIS_HIT; // a wall at the side, no floor
    // Sub-steps of 1/64 s add up exactly: 48 frames hold the player for exactly 1.5 s.
    for (int i = 0; i < 48; i++)
        update(1.0f / 32.0f);
    EXPECT_FLOAT_EQ(stuck_timer, 1.5f);
    EXPECT_EQ(count("player stuck rescue"), 0);
    // The first sub-step past 1.5 s starts the rescue, and so does the next.
    update(1.0f / 32.0f);
    EXPECT_EQ(count("player stuck rescue"), 2);

    // A floor hit, or an owner other than riding, clears the timers.
    gForcedFlags[0] = XCOLLIS_HIT;
    update(1.0f / 32.0f);
    EXPECT_EQ(stuck_timer, 0.0f);
    gForcedFlags[0] = 0;
    update(1.0f / 32.0f);
    EXPECT_GT(stuck_timer, 0.0f);
    globals.player.controlOwner = ZCONTROL_OWNER_TALKBOX;
    update(1.0f / 32.0f);
    EXPECT_EQ(stuck_timer, 0.0f);
    EXPECT_EQ(not_stuck_timer, 0.0f);
}

TEST_F(zEntPlayerUpdateTest, DeathFadesToBlackThenLosesAChanceWithHealthBack) {
    zPlayerGlobals& p = globals.player;
    p.tamblorData.Health = 0;
    p.tamblorData.MaxHealth = 3;
    state.UserFlags = 0x400; // the death fade may start
    single.CurrentSpeed = 0.0f;
    p.damageTimer = 0.5f;
    update(0.1f);
    EXPECT_EQ(count("player failure sound"), 1);
    EXPECT_EQ(count("player death fade"), 1);
    EXPECT_FLOAT_EQ(p.damageTimer, 1.0f / 3.0f);
    // The failure sound is asked every frame until the chance is lost.
    // 1/3 s runs out in the fourth frame after the fade began.
    update(0.1f);
    update(0.1f);
    update(0.1f);
    EXPECT_EQ(count("player failure sound"), 4);
    EXPECT_EQ(count("player lose chance"), 0);
    EXPECT_EQ(p.tamblorData.Health, 0);
    update(0.1f);
    EXPECT_EQ(count("player lose chance"), 1);
    EXPECT_EQ(p.tamblorData.Health, 3);
}

TEST_F(zEntPlayerUpdateTest, TheDrawnMatrixTiltsOnlyWhileDrawingAndUprightIsTheModelMatrix) {
    mat.pos = {1.0f, 2.0f, 3.0f};
    update(1.0f / 60.0f);
    EXPECT_EQ(0, std::memcmp(&rendermat, &mat, sizeof(mat)));

    // Tilted: the up row is drawnUp, the matrix flags word 0, the rows stay square to it.
    zPlayerGlobals& p = globals.player;
    const float s = std::sqrt(0.5f);
    p.drawnUp = p.modelUp = {s, s, 0.0f};
    mat.flags = 0x3;
    gOnStep = [](const std::string& step) {
        if (step == "player hitches")
            gSeenMat = *globals.player.ent->model->Mat;
    };
    update(1.0f / 60.0f);
    EXPECT_NEAR(rendermat.up.x, s, 1e-5f);
    EXPECT_NEAR(rendermat.up.y, s, 1e-5f);
    EXPECT_EQ(rendermat.flags, 0u);
    EXPECT_NEAR(xVec3Dot(&rendermat.right, &rendermat.up), 0.0f, 1e-5f);
    EXPECT_NEAR(xVec3Dot(&rendermat.at, &rendermat.up), 0.0f, 1e-5f);
    EXPECT_EQ(rendermat.pos.x, 1.0f);
    // The effects after the tilt see it; then the model gets its own matrix back.
    EXPECT_NEAR(gSeenMat.up.x, s, 1e-5f);
    EXPECT_EQ(mat.up.x, 0.0f);
    EXPECT_EQ(mat.up.y, 1.0f);
    EXPECT_EQ(mat.flags, 0x3u);
}

TEST_F(zEntPlayerUpdateTest, VelocityBlurStartsAtTenUnitsASecond) {
    struct row {
        float speed, blur;
    };
    for (const row& r : {row{9.99f, 0.0f}, row{10.0f, 0.5f * 100.0f / 2400.0f},
                         row{30.0f, 0.5f * 900.0f / 2400.0f}, row{60.0f, 0.5f}}) {
        frame.velocity = {0.0f, 0.0f, r.speed};
        zEntPlayer_UpdateVelocityBlur();
        EXPECT_NEAR(iCameraGetBlurriness(), r.blur, 1e-6f) << r.speed;
    }
    iCameraSetBlurriness(0.0f);
}

TEST_F(zEntPlayerUpdateTest, ASwitchRunsTheUpdateOnceMoreWithTheSameFrameTimeNeverThrice) {
    // Character switching asks again in every run it makes.
    gOnStep = [](const std::string& step) {
        if (step == "player character switch")
            g_doPlayerUpdateAgainDueToPlayerSwitch = 1;
    };
    update(0.04f);
    EXPECT_EQ(count("player sub-steps"), 2);
    EXPECT_EQ(count("player update again"), 1);
    EXPECT_FLOAT_EQ(update_dt, 0.04f);
    EXPECT_FLOAT_EQ(last_update_dt, 0.04f);
}

TEST_F(zEntPlayerUpdateTest, SlipDecksPushThePlayerDownTheirSlope) {
    zPlayerGlobals& p = globals.player;
    // Both floors are slippery (friction 0.5).
    xSurface ice = {};
    ice.friction = 0.5f;
    xModelInstance deckModel = {}, otherModel = {};
    deckModel.Surface = otherModel.Surface = &ice;
    xEnt deck = {};
    deck.base.id = xStrHash("slipdeck01");
    deck.model = &deckModel;
    collis.post_cb = keepForcedContacts;
    gForcedFloor = &deck;
    const xVec3 n = {0.3f, 0.9f, 0.2f};
    p.floorNormal = n;
    surfSlickRatio = 1.0f;
    lastFloorEnt = &deck;
    const float dt = 0.1f; // five sub-steps of 0.02 s
    update(dt);
    const float k = 13.0f * dt;
    EXPECT_NEAR(frame.transform.pos.x, k * n.x, 1e-5f);
    EXPECT_NEAR(frame.transform.pos.z, k * n.z, 1e-5f);
    EXPECT_NEAR(frame.transform.pos.y, -k * std::sqrt(n.x * n.x + n.z * n.z), 1e-5f);
    EXPECT_EQ(lastFloorEnt, &deck);

    // Another slippery entity is no slip deck: the push stops at the end of the frame.
    xEnt other = {};
    other.base.id = xStrHash("icefloor");
    other.model = &otherModel;
    gForcedFloor = &other;
    update(dt);
    EXPECT_EQ(lastFloorEnt, nullptr);
    const xVec3 at = frame.transform.pos;
    frame.velocity = {0.0f, 0.0f, 0.0f}; // only the push is watched
    update(dt);
    EXPECT_EQ(frame.transform.pos.x, at.x);
    EXPECT_EQ(frame.transform.pos.z, at.z);
}

TEST_F(zEntPlayerUpdateTest, ThePadWalksAndRunsThePlayerThroughTheUpdate) {
    struct row {
        uint32_t kind; // movement class of the state
        int8_t stickY; // pushed away from the viewer
        float speed;   // units a second: walk 3 x 0.3 / 0.5, run 7
    };
    for (const row& r : {row{4, static_cast<int8_t>(-(32 + 23)), 3.0f * (23.0f / 78.0f) / 0.5f},
                         row{6, -127, 7.0f}}) {
        mat = g_I3;
        state.UserFlags = r.kind;
        pad.analogRaw[1] = r.stickY;
        for (int i = 0; i < 60; i++)
            update(1.0f / 60.0f);
        EXPECT_NEAR(mat.pos.z, r.speed, 1e-3f) << r.kind;
        EXPECT_NEAR(mat.pos.x, 0.0f, 1e-5f) << r.kind;
        EXPECT_EQ(globals.player.speedClass, r.kind == 4 ? 1 : 2);
    }
}

// ---- Movement from the pad -----------------------------------------------------------------

TEST_F(zEntPlayerUpdateTest, DPadBeatsTheStickLeftOverRightUpOverDown) {
    struct row {
        uint32_t held;
        int8_t stickX, stickY;
        float dirX, dirZ; // expected direction of the step, camera straight ahead
    };
    // x positive left: left is -x in the world seen from a camera looking along +z.
    for (const row& r :
         {row{XPAD_LEFT | XPAD_RIGHT, 0, 0, 1.0f, 0.0f}, row{XPAD_UP | XPAD_DOWN, 0, 0, 0.0f, 1.0f},
          row{XPAD_DOWN, 0, -127, 0.0f, -1.0f}, row{XPAD_RIGHT, 127, 0, -1.0f, 0.0f}}) {
        pad.held = r.held;
        pad.analogRaw[0] = r.stickX;
        pad.analogRaw[1] = r.stickY;
        move(0.1f);
        const float l = moved();
        ASSERT_GT(l, 0.0f) << r.held;
        EXPECT_NEAR(frame.positionDelta.x / l, r.dirX, 1e-5f) << r.held;
        EXPECT_NEAR(frame.positionDelta.z / l, r.dirZ, 1e-5f) << r.held;
    }
}

TEST_F(zEntPlayerUpdateTest, WithoutHealthTheStickIsIgnoredButWallFacingAndDampingRun) {
    zPlayerGlobals& p = globals.player;
    p.tamblorData.Health = 0;
    pad.analogRaw[1] = -127;
    p.wallJumpState = 3;
    sWallNormal = {-1.0f, 0.0f, 0.0f}; // the wall lies to the right: face +x
    frame.velocity = {4.0f, 2.0f, 0.0f};
    p.bspinActive = 1;
    p.jumpState = 0;
    move(0.1f);
    EXPECT_EQ(moved(), 0.0f);
    // At most 10 radians a second.
    EXPECT_TRUE(frame.requestBits & XENT_REQ_ROT);
    EXPECT_NEAR(frame.rotationDelta.angle, 1.0f, 1e-5f);
    EXPECT_EQ(frame.velocity.y, 0.0f);
    // 4 - 0.1 x 4 x 15 crosses 0 and stops there.
    EXPECT_EQ(frame.velocity.x, 0.0f);
    sWallNormal = {0.0f, 0.0f, 0.0f};
}

TEST_F(zEntPlayerUpdateTest, DampingUsesTheFirstCharactersValuesForEveryCharacter) {
    zPlayerGlobals& p = globals.player;
    p.tamblorData.spin_damp_xz = 2.0f;
    p.dorrelData.spin_damp_xz = 50.0f;
    p.dorrelData.Health = 0;
    p.currentCharData = &p.dorrelData;
    p.bspinActive = 1;
    p.jumpState = 0;
    frame.velocity = {4.0f, 0.0f, -4.0f};
    move(0.1f);
    EXPECT_FLOAT_EQ(frame.velocity.x, 4.0f - 0.1f * 4.0f * 2.0f);
    EXPECT_FLOAT_EQ(frame.velocity.z, -4.0f + 0.1f * 4.0f * 2.0f);
}

TEST_F(zEntPlayerUpdateTest, StickMagnitudeRunsFromTheDeadZoneToFullDeflection) {
    struct row {
        int8_t stick;
        float magnitude;
    };
    const float dt = 0.1f;
    for (const row& r :
         {row{31, 0.0f}, row{32, 0.0f}, row{71, 0.5f}, row{110, 1.0f}, row{127, 1.0f}}) {
        pad.analogRaw[1] = static_cast<int8_t>(-r.stick);
        move(dt);
        EXPECT_NEAR(moved(), r.magnitude * dt, 1e-6f) << +r.stick;
    }
}

TEST_F(zEntPlayerUpdateTest, PushingAwayFromTheViewerFollowsTheTurnedCamera) {
    xMat4x3 cam = g_I3;
    xMat3x3RotY(&cam, xPI / 2.0f);
    *zCamGetMatrix() = cam;
    pad.analogRaw[1] = -127;
    move(0.1f);
    const float l = moved();
    ASSERT_GT(l, 0.0f);
    EXPECT_NEAR(frame.positionDelta.x / l, cam.at.x, 1e-5f);
    EXPECT_NEAR(frame.positionDelta.z / l, cam.at.z, 1e-5f);
}

TEST_F(zEntPlayerUpdateTest, GaitsTakeTheirSpeedFromTheMoveSpeedList) {
    zPlayerGlobals& p = globals.player;
    state.UserFlags = 4; // walking: the gait's speed, turned by the facing
    struct row {
        float magnitude;
        float speed, top;
        int32_t gait;
    };
    const float dt = 0.1f;
    for (const row& r : {row{0.3f, 1.8f, 3.0f, 1}, row{0.75f, 5.0f, 7.0f, 2}}) {
        PlayerAbsControl(&ent, 0.0f, 32.0f + r.magnitude * 78.0f, dt);
        EXPECT_NEAR(moved(), r.speed * dt, 1e-4f) << r.magnitude;
        EXPECT_FLOAT_EQ(maxVelmag, r.top) << r.magnitude;
        EXPECT_EQ(p.speedClass, r.gait) << r.magnitude;
    }
    // At 0.1 or less the gait stays.
    PlayerAbsControl(&ent, 0.0f, 32.0f + 0.1f * 78.0f, dt);
    EXPECT_EQ(p.speedClass, 2);
    // Any control owner releases the stick.
    p.controlOwner = ZCONTROL_OWNER_TALKBOX;
    PlayerAbsControl(&ent, 0.0f, 110.0f, dt);
    EXPECT_EQ(moved(), 0.0f);
    EXPECT_EQ(p.speedClass, 0);
}

TEST_F(zEntPlayerUpdateTest, SmallTurnsAreTakenWholeOrAtTheMinimumStep) {
    struct row {
        float diff, step;
    };
    for (const row& r : {row{0.005f, 0.005f}, row{0.01f, 0.006f}, row{-0.01f, -0.006f}}) {
        frame.requestBits = 0;
        // The direction is taken before the dead zone: the tiny x still steers.
        PlayerAbsControl(&ent, 100.0f * std::tan(r.diff), 100.0f, 1.0f / 60.0f);
        EXPECT_NEAR(frame.rotationDelta.angle, r.step, 1e-6f) << r.diff;
        EXPECT_TRUE(frame.requestBits & XENT_REQ_ROT);
    }
}

TEST_F(zEntPlayerUpdateTest, DrivingOwnerFacesTheVelocityAndVirarovGrabFacesTheCamera) {
    zPlayerGlobals& p = globals.player;
    p.controlOwner = ZCONTROL_OWNER_DRIVE;
    frame.velocity = {0.0f, 0.0f, -1.0f}; // behind: turns toward pi, positive way first
    PlayerAbsControl(&ent, 0.0f, 110.0f, 0.1f);
    EXPECT_NEAR(std::fabs(frame.rotationDelta.angle), 4.0f * xPI * 0.1f, 1e-4f);
    frame.rotationDelta.angle = 0.0f;
    frame.velocity = {0.0f, 0.0f, -0.09f}; // below 0.1 a second: no turn
    PlayerAbsControl(&ent, 0.0f, 110.0f, 0.1f);
    EXPECT_EQ(frame.rotationDelta.angle, 0.0f);

    p.controlOwner = 0;
    state.Name = "VirarovGrab01";
    xMat4x3 cam = g_I3;
    cam.pos = {10.0f, 0.0f, 0.0f}; // the camera at +x: a quarter turn
    *zCamGetMatrix() = cam;
    PlayerAbsControl(&ent, 0.0f, 0.0f, 0.1f);
    EXPECT_NEAR(frame.rotationDelta.angle, 4.0f * (xPI / 2.0f) * 0.1f, 1e-4f);
    EXPECT_EQ(moved(), 0.0f);
}

TEST_F(zEntPlayerUpdateTest, SlidesFollowTheirVelocityRaiseTheCapAndHandTheMotionOver) {
    zPlayerGlobals& p = globals.player;
    zGlobalSettings& g = p.g;
    g.SlideAccelVelMin = 6.0f;
    g.SlideAccelVelMax = 9.0f;
    g.SlideAccelStart = 9.0f;
    g.SlideAccelEnd = 4.5f;
    g.SlideAccelPlayerFwd = g.SlideAccelPlayerBack = 5.0f;
    g.SlideAccelPlayerSide = 15.0f;
    g.SlideVelMaxStart = 12.0f;
    g.SlideVelMaxEnd = 17.0f;
    g.SlideVelMaxIncTime = 6.0f;
    g.SlideVelMaxIncAccel = 1.0f;
    g.SlideAirHoldTime = 1.0f;
    tslide_maxspd = 12.0f;
    tslide_maxspd_tmr = 0.0f;
    p.jumpState = 0;
    p.slideTrackFlags = 1;
    p.slideDirX = 1.0f;
    p.slideDirZ = 0.0f;
    p.slideVel = {12.0f, 0.0f, 0.0f};

    // The stick pushes the slide sideways, and the facing follows the slide's velocity (near
    // a quarter turn to +x), not the stick (straight ahead).
    PlayerAbsControl(&ent, 0.0f, 110.0f, 0.125f);
    EXPECT_GT(p.slideVel.z, 1.0f);
    EXPECT_NEAR(std::hypot(p.slideVel.x, p.slideVel.z), 12.0f, 1e-4f); // the starting cap
    EXPECT_NEAR(frame.rotationDelta.angle, 4.0f * std::atan2(p.slideVel.x, p.slideVel.z) * 0.125f,
                1e-5f);
    EXPECT_FLOAT_EQ(p.slideAirMomentum, 1.0f);
    // The cap rises from 12 to 17 over 6 s on the track: half way after 3 s more.
    for (int i = 0; i < 24; i++)
        PlayerAbsControl(&ent, 0.0f, 0.0f, 0.125f);
    EXPECT_NEAR(tslide_maxspd, 14.5f, 1e-4f);
    for (int i = 0; i < 40; i++)
        PlayerAbsControl(&ent, 0.0f, 0.0f, 0.125f);
    EXPECT_NEAR(tslide_maxspd, 17.0f, 1e-4f);
    EXPECT_NEAR(std::hypot(p.slideVel.x, p.slideVel.z), 17.0f, 1e-4f);

    // Off the track the slide's motion goes on for 1 s, then the physics velocity takes it.
    p.slideTrackFlags = 0;
    p.jumpState = 2;
    for (int i = 0; i < 7; i++) {
        PlayerAbsControl(&ent, 0.0f, 0.0f, 0.125f);
        EXPECT_NEAR(frame.positionDelta.x, 0.125f * p.slideVel.x, 1e-4f) << i;
        EXPECT_EQ(frame.velocity.x, 0.0f) << i;
    }
    PlayerAbsControl(&ent, 0.0f, 0.0f, 0.125f);
    EXPECT_EQ(p.slideAirMomentum, 0.0f);
    EXPECT_FLOAT_EQ(frame.velocity.x, p.slideVel.x);
}

TEST_F(zEntPlayerUpdateTest, RootMotionOfTheFirstSubStepIsSpreadOverTheFrame) {
    single.SingleFlags = 0x4;
    single.PhysicsDelta = {0.0f, 0.0f, 0.3f};
    sPlayerUpdateCount = 3;
    for (int32_t i = 0; i < 3; i++) {
        sPlayerUpdateIndex = i;
        PlayerAbsControl(&ent, 0.0f, 0.0f, 1.0f / 60.0f);
        EXPECT_NEAR(frame.positionDelta.z, 0.1f, 1e-6f) << i;
        EXPECT_TRUE(frame.requestBits & XENT_REQ_POS);
    }
    EXPECT_EQ(single.SingleFlags & 0x4u, 0u);
    EXPECT_EQ(single.PhysicsDelta.z, 0.0f);
}

TEST_F(zEntPlayerUpdateTest, RotationMatchingStopsAtTheMaximumAndRelaxesAfterATenthOfASecond) {
    zPlayerGlobals& p = globals.player;
    zSurfAssetBase asset = {};
    asset.moveFlags = 0x2; // match orientation
    zSurfaceProps props = {};
    props.asset = &asset;
    xSurface surf = {};
    surf.moprops = &props;
    xModelInstance floorModel = {};
    floorModel.Surface = &surf;
    xEnt floorEnt = {};
    collis.colls[0].flags = XCOLLIS_HIT;
    collis.colls[0].optr = &floorEnt;
    collis.colls[0].mptr = &floorModel;

    xFFXRotMatchState rm = {};
    const float maxAngle = 30.0f * xPI / 180.0f;
    rm.state[ROTMATCH_MAX_ANGLE] = maxAngle;
    rm.state[ROTMATCH_MATCH_TIME] = 0.1f;
    rm.state[ROTMATCH_RELAX_TIME] = 0.3f;
    const float s = std::sqrt(0.5f);
    p.floorNormal = {s, s, 0.0f}; // 45 degrees: steeper than the maximum
    for (int i = 0; i < 4; i++) {
        PlayerRotMatchUpdateEnt(&ent, nullptr, 1.0f, &rm);
        EXPECT_NEAR(std::acos(p.modelUp.y), maxAngle, 0.0015f) << i;
        EXPECT_GT(p.modelUp.x, 0.0f);
    }
    // A floor that does not ask for matching: the model stays tilted for 0.1 s, then rights.
    asset.moveFlags = 0;
    const xVec3 tilted = p.modelUp;
    for (int i = 0; i < 3; i++) {
        PlayerRotMatchUpdateEnt(&ent, nullptr, 0.04f, &rm);
        EXPECT_EQ(p.modelUp.y, tilted.y) << i;
    }
    PlayerRotMatchUpdateEnt(&ent, nullptr, 0.04f, &rm);
    EXPECT_GT(p.modelUp.y, tilted.y);
    // A model already tilted beyond the maximum on such a floor is left alone.
    asset.moveFlags = 0x2;
    const xVec3 far = {std::sin(0.7f), std::cos(0.7f), 0.0f};
    p.modelUp = far;
    p.floorNormal = {std::sin(0.9f), std::cos(0.9f), 0.0f};
    PlayerRotMatchUpdateEnt(&ent, nullptr, 1.0f, &rm);
    EXPECT_EQ(p.modelUp.x, far.x);
    EXPECT_EQ(p.modelUp.y, far.y);
}

TEST_F(zEntPlayerUpdateTest, GrabTurnsAreLimitedAlikeBothWays) {
    zPlayerGlobals& p = globals.player;
    xEnt target = {};
    state.Name = "Carry_Pickup";
    p.grabActive = 1;
    p.throwTarget = &target;
    p.grabYawRate = 10.0f;
    struct row {
        float diff, dt, turn;
    };
    for (const row& r : {row{0.5f, 0.01f, 0.1f}, row{-0.5f, 0.01f, -0.1f}, row{0.5f, 0.1f, 0.5f},
                         row{-0.5f, 0.1f, -0.5f}}) {
        p.grabYaw = r.diff < 0.0f ? x2PI + r.diff : r.diff;
        PlayerAbsControl(&ent, 0.0f, 110.0f, r.dt);
        EXPECT_NEAR(frame.rotationDelta.angle, r.turn, 1e-5f) << r.diff << " " << r.dt;
        EXPECT_FALSE(frame.requestBits & XENT_REQ_POS);
    }
}
