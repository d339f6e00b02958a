// The zap gun, the zapper and the quorvin: the gun's modes, charge and fire, the beam's cone,
// the sparks, the gun bone and tip, the lasers drawn, the sound rows; the zapper's vision and
// brain, the engine hum; the quorvin's vision, the ball test, the bomb's aim, the repel forces,
// the rotor and the beam range. Models short of the bones the robots name are read no further.
#include "core/behave/xBehaveMgr.h"
#include "core/collision/xBound.h"
#include "core/entity/xEntBoulder.h"
#include "core/fx/xFXRibbon.h"
#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xAntenna.h"
#include "core/model/xModel.h"
#include "core/particle/xPTankPool.h"
#include "core/particle/xParticleBatch.h"
#include "game/enemy/goals/zNMEGoals.h"
#include "game/enemy/zMODEnemy.h"
#include "game/enemy/zMODSupport.h"
#include "game/enemy/zNMEParFX.h"
#include "game/enemy/zNMEQuorvin.h"
#include "game/enemy/zNMEZapper.h"
#include "game/fx/zFX.h"
#include "game/player/zEntPlayer.h"
#include "game/zGlobals.h"
#include "goalRecorder.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace zappertest {
namespace {

// One 60 Hz frame. The frame counts the tests expect are counted in these steps, such as about 90
// for the 1.5 s charge and 21 for the 0.35 s beam.
constexpr float kDt = 1.0f / 60.0f;

// A model of `bones` bones (bone matrices at the identity, positions given by the test) on
// its world matrix.
struct rig {
    xModelInstance model{};
    // Holds bones + 1 matrices. Index 0 is the world matrix and 1..bones are the bone matrices, so
    // mats[b] is bone b.
    std::vector<xMat4x3> mats;
    // Every matrix starts as the identity at the origin. Untouched bones therefore sit at the
    // model's origin, and an untouched robot faces +z with up +y.
    explicit rig(int32_t bones) : mats(static_cast<size_t>(bones) + 1) {
        for (xMat4x3& m : mats) {
            m = {};
            m.right = {1, 0, 0};
            m.up = {0, 1, 0};
            m.at = {0, 0, 1};
        }
        // The model reads its matrices straight out of the vector's storage. mats must not be
        // resized after this, or Mat would point at freed memory.
        model.Mat = mats.data();
        model.BoneCount = static_cast<uint8_t>(bones);
    }
    xMat4x3& world() { return mats[0]; }
};

// Wraps a robot class and fills in the entity, bound, nav and back-pointer fields that its own
// setup reads. This lets the gun, vision and goal methods run on a bare rig.
template <typename Robot> struct robot : Robot {
    xEntAsset asset{};
    rig body;
    // bones defaults to 30. The short-model tests pass fewer so that bones the robots name lie
    // past the end of mats.
    explicit robot(int32_t type, int32_t bones = 30) : body(bones) {
        this->typeId = type;
        // The config is built before the model and asset are attached. The fields set below then
        // override whatever CreateConfig left in place.
        this->CreateConfig(nullptr);
        this->ent.model = &body.model;
        this->ent.asset = &asset;
        this->ent.base.kind = &zNMECommonKind;
        this->ent.base.baseType = 43;
        this->ent.base.baseFlags |= 1;
        this->ent.base.eventFunc = NME_entwrap_event;
        this->ent.bound.type = XBOUND_TYPE_SPHERE;
        this->ent.bound.sph.r = 1.0f;
        this->navnet.owner = this;
        this->navData = &this->navnet; // as the common init keeps it
        // Detect and fight mode 1 give the vision codes in the first zapper table. Other values
        // change those codes, as the later rows of that table show.
        this->detectMode = 1;
        this->fightMode = 1;
        // The gun and the engine hum find their robot through these owners, so they must be set
        // before any ModeSet or NewTimeUpdate call.
        this->zapgun.owner = this;
        this->hum.owner = this;
        // The sound row index is the type minus 46: 82 gives 36 and 85 gives 39. The sound test
        // passes it to zNMESoundTable.
        this->soundTable = type - 46;
    }
    // SelfDestroy runs while the model is still attached. ent.model is then cleared because the
    // rig member is destroyed before the base class destructor runs, which would otherwise see a
    // pointer into freed matrices.
    ~robot() override {
        this->SelfDestroy();
        this->ent.model = nullptr;
    }
};
using zapper = robot<zNMEZapper>;
using quorvin = robot<zNMEQuorvin>;

// Each test runs inside its own memory base, with the behaviour manager started and the goal types
// registered. The global player is saved and restored around the test.
class ZapperTest : public ::testing::Test {
  protected:
    void SetUp() override {
        xMemPushBase();
        xBehaveMgr_PowerOn();
        xBehaveMgr_Startup();
        // A failed registration stops the test here, since every brain test needs the goal
        // factory.
        ASSERT_EQ(zNMEGoals_RegisterTypes(xBehaveMgr_GetSelf()->GetFactory()), 1);
        savedPlayer = globals.player;
        // The vision table sets this to 1 for its last case, so each test starts with it cleared.
        NME::GlobalData::flg_wonder = 0;
        // The default player stands 6 units straight ahead of a robot at the origin, with 20
        // bones.
        placePlayer({0, 0, 6}, 20);
    }
    void TearDown() override {
        globals.player = savedPlayer;
        // The sound test points cmgr at a fake address. It is cleared so that no later test sees a
        // cutscene running.
        globals.cmgr = nullptr;
        gCurrentPlayer = 0;
        xBehaveMgr_Shutdown();
        // Pops everything allocated since the push in SetUp, including the goals built by
        // SelfSetup.
        xMemPopBase(-1);
    }
    // Bone b is placed at height 0.1 * b, so bone 7 lies at 0.7 and bone 20 at 2.0. The laser
    // tests recover a bone number from a beam's end height this way.
    void placePlayer(const xVec3& at, int32_t bones) {
        playerRig = std::make_unique<rig>(bones);
        for (int32_t b = 1; b <= bones; b++)
            playerRig->mats[b].pos = {0.0f, 0.1f * static_cast<float>(b), 0.0f};
        playerRig->world().pos = at;
        player.model = &playerRig->model;
        player.frame = &frame;
        player.bound.type = XBOUND_TYPE_SPHERE;
        // The bound's centre sits one unit above the feet with radius 0.5. Aimed targets and the
        // firing beam are expected at this height (y 1.0).
        player.bound.sph = {at + xVec3{0, 1, 0}, 0.5f};
        zPlayerGlobals& p = globals.player;
        p.ent = &player;
        // Health is read through currentCharData, so pointing it at tamblorData makes the Health
        // values the beam tests check the ones that take the damage.
        p.currentCharData = &p.tamblorData;
        p.tamblorData.Health = 5;
        p.tamblorData.MaxHealth = 5;
        // No damage timers, control owner or predicted motion carry over between tests. The lead
        // tests set predictSpeed and predictDir themselves.
        p.damageTimer = 0.0f;
        p.controlGraceTime = 0.0f;
        p.controlOwner = 0;
        p.g.DamageTimeHit = 0.0f;
        p.predictSpeed = 0.0f;
        p.predictTurnRate = 0.0f;
        p.bubbleBowlBall[0] = nullptr;
        p.bubbleBowlBall[1] = nullptr;
        // The tests roll the plain ball, in the first slot: the upgraded one is looked for in
        // the second.
        p.powerUp[ZPLAYER_POWERUP_MACHOBOWL] = 1;
        gCurrentPlayer = 0;
    }
    // Moves the model and the bound together, keeping the centre one unit above the feet.
    void movePlayer(const xVec3& at) {
        playerRig->world().pos = at;
        player.bound.sph.center = at + xVec3{0, 1, 0};
    }
    zPlayerGlobals savedPlayer{};
    xEnt player{};
    xEntFrame frame{};
    std::unique_ptr<rig> playerRig;
};

// ---- The gun ----------------------------------------------------------------------------------

TEST_F(ZapperTest, ModeSetRestartsNothingAndLeavingShootModeEndsTheShot) {
    // The same mode without force keeps the running charge, and force 1 restarts it at 1.5.
    // Leaving shoot mode drops the ribbon and sets both timers and cnt_angry to -1.
    zapper z(82);
    z.zapgun.ModeSet(ZapGun::ZAP_MODE_SHOOT, 0);
    EXPECT_FLOAT_EQ(z.zapgun.tmr_charge, 1.5f);
    EXPECT_FLOAT_EQ(z.zapgun.tmr_fire, 0.35f);
    // 30 frames is 0.5 s, so the charge should have fallen to about 1.0.
    for (int i = 0; i < 30; i++)
        z.zapgun.NewTimeUpdate(kDt);
    const float charge = z.zapgun.tmr_charge;
    EXPECT_LT(charge, 1.5f);
    z.zapgun.ModeSet(ZapGun::ZAP_MODE_SHOOT, 0); // the same mode: the charge goes on
    EXPECT_FLOAT_EQ(z.zapgun.tmr_charge, charge);
    z.zapgun.ModeSet(ZapGun::ZAP_MODE_SHOOT, 1); // forced: a fresh charge
    EXPECT_FLOAT_EQ(z.zapgun.tmr_charge, 1.5f);

    z.zapgun.ModeSet(ZapGun::ZAP_MODE_WARN, 0);
    EXPECT_EQ(z.zapgun.ribbon, nullptr);
    EXPECT_FLOAT_EQ(z.zapgun.tmr_charge, -1.0f);
    EXPECT_FLOAT_EQ(z.zapgun.tmr_fire, -1.0f);
    EXPECT_EQ(z.zapgun.cnt_angry, -1);
    EXPECT_EQ(z.zapgun.mode, ZapGun::ZAP_MODE_WARN);
}

TEST_F(ZapperTest, TheChargeLastsOneAndAHalfSecondsUnlessThePlayerIsWithin4_5) {
    zapper z(82);
    z.zapgun.ModeSet(ZapGun::ZAP_MODE_SHOOT, 0);
    // The cap of 200 frames ends the loop if the gun never fires.
    int frames = 0;
    while (z.zapgun.stage == 0 && frames < 200) {
        z.zapgun.NewTimeUpdate(kDt);
        frames++;
    }
    EXPECT_EQ(frames, 91); // 1.5 s of charge, firing in the frame it passes below 0
    EXPECT_EQ(z.zapgun.readyPlayed, 1);

    // At 4 units, inside 4.5, the gun skips the charge and fires in its first update. The
    // half-second gun-ready row is therefore never reached.
    movePlayer({0, 0, 4});
    z.zapgun.ModeSet(ZapGun::ZAP_MODE_SHOOT, 1);
    z.zapgun.NewTimeUpdate(kDt);
    EXPECT_EQ(z.zapgun.stage, 1); // fired in the first charge frame
    EXPECT_EQ(z.zapgun.readyPlayed, 0); // the gun-ready row never came
}

TEST_F(ZapperTest, TheGunReadyRowComesOnceBelowHalfASecond) {
    zapper z(82);
    z.zapgun.ModeSet(ZapGun::ZAP_MODE_SHOOT, 0);
    // The charge falls below 0.5 after about 1.0 s of updates, and the ready row should have
    // played exactly once by then.
    while (z.zapgun.tmr_charge >= 0.5f)
        z.zapgun.NewTimeUpdate(kDt);
    EXPECT_EQ(z.zapgun.readyPlayed, 1);
    z.zapgun.tmr_charge = 0.8f; // no second time in the same charge
    EXPECT_EQ(z.zapgun.readyPlayed, 1);
}

TEST_F(ZapperTest, FiringLastsAtLeast0_35sAndEndsOnlyBeyond5) {
    zapper z(82);
    // At 4.8 the player is beyond the 4.5 shortcut but inside the 5.0 limit. The full 1.5 s charge
    // runs and the beam then holds for the rest of the 3 s loop.
    movePlayer({0, 0, 4.8f});
    z.zapgun.ModeSet(ZapGun::ZAP_MODE_SHOOT, 0);
    for (int i = 0; i < 180; i++)
        z.zapgun.NewTimeUpdate(kDt);
    EXPECT_EQ(z.zapgun.stage, 1); // within 5.0: fired at without end
    movePlayer({0, 0, 5.2f});
    // One frame beyond 5.0 ends the shot and rearms the gun: charge 1.5, fire 0.35, and the bone
    // scan back at its first index.
    z.zapgun.NewTimeUpdate(kDt);
    EXPECT_EQ(z.zapgun.stage, 0);
    EXPECT_FLOAT_EQ(z.zapgun.tmr_charge, 1.5f);
    EXPECT_FLOAT_EQ(z.zapgun.tmr_fire, 0.35f);
    EXPECT_EQ(z.zapgun.idx_scan, 1);

    // Fired at 4.0, the player steps back at once: the beam still lasts 0.35 s.
    movePlayer({0, 0, 4.0f});
    z.zapgun.ModeSet(ZapGun::ZAP_MODE_SHOOT, 1);
    z.zapgun.NewTimeUpdate(kDt);
    ASSERT_EQ(z.zapgun.stage, 1);
    movePlayer({0, 0, 6.0f});
    // Counts the firing frames after the player has left range. 0.35 * 60 is 21, and 22 is allowed
    // for float rounding of the timer.
    int frames = 0;
    while (z.zapgun.stage == 1 && frames < 100) {
        z.zapgun.NewTimeUpdate(kDt);
        frames++;
    }
    // 0.35 s: 21 frames of 1/60 s, ending in the frame the fire timer passes below 0.
    EXPECT_GE(frames, 21);
    EXPECT_LE(frames, 22);
}

TEST_F(ZapperTest, TheBeamHurtsOnlyWhileFiringInsideTheCone) {
    zapper z(82);
    movePlayer({0, 0, 4});
    z.zapgun.ModeSet(ZapGun::ZAP_MODE_WARN, 0);
    z.zapgun.NewTimeUpdate(kDt);
    // In warn mode the cone test still runs and raises the request bit, but no damage is applied.
    z.zapgun.LaserUpdate();
    EXPECT_EQ(globals.player.tamblorData.Health, 5); // not firing
    EXPECT_NE(z.flg_request & 0x80, 0); // but the player is in the cone

    z.zapgun.ModeSet(ZapGun::ZAP_MODE_SHOOT, 0);
    z.zapgun.NewTimeUpdate(kDt); // fires at once at 4 units (the test came before)
    EXPECT_EQ(z.zapgun.stage, 1);
    EXPECT_EQ(globals.player.tamblorData.Health, 5);
    // The frame that fires does not hurt; the next firing frame takes one point, from 5 to 4.
    z.zapgun.NewTimeUpdate(kDt);
    EXPECT_EQ(globals.player.tamblorData.Health, 4);

    // Facing away: the beam fires but does not hurt, and the flag stays down.
    globals.player.tamblorData.Health = 5;
    z.flg_request = 0;
    // Turning the world matrix to face -z, with right at -x, keeps the axes right-handed and puts
    // the player at +z behind the robot.
    z.body.world().at = {0, 0, -1};
    z.body.world().right = {-1, 0, 0};
    z.zapgun.NewTimeUpdate(kDt);
    EXPECT_TRUE(z.zapgun.IsFiring());
    EXPECT_EQ(globals.player.tamblorData.Health, 5);
    EXPECT_EQ(z.flg_request & 0x80, 0);
}

TEST_F(ZapperTest, SparksComeInTheFirstFrameThenEveryThird) {
    struct row {
        int32_t type;
        float dist;
        int32_t count;
    };
    // 6 inside the near range, 2 beyond the far one (zapper 8 and 10, quorvin 9 and 10).
    for (const row& r : {row{82, 7.0f, 6}, row{82, 11.0f, 2}, row{82, 9.0f, 4}, row{85, 8.5f, 6},
                         row{85, 9.5f, 4}, row{85, 10.5f, 2}}) {
        SCOPED_TRACE(r.dist);
        movePlayer({0, 0, r.dist});
        // A fresh robot per row, so cnt_bursts starts from zero and the 1,1,1,2,2,2,3 pattern
        // shows one burst in the first frame and then one every third frame.
        zapper z(r.type);
        z.zapgun.ModeSet(ZapGun::ZAP_MODE_WARN, 0);
        std::vector<int32_t> seen;
        for (int i = 0; i < 7; i++) {
            z.zapgun.NewTimeUpdate(kDt);
            seen.push_back(z.zapgun.cnt_bursts);
        }
        EXPECT_EQ(seen, (std::vector<int32_t>{1, 1, 1, 2, 2, 2, 3}));
        EXPECT_EQ(z.zapgun.lastBurst.rec, &ZapGun::Warn::plasmaWarning);
        EXPECT_EQ(z.zapgun.lastBurst.count, r.count);
        EXPECT_FLOAT_EQ(z.zapgun.lastBurst.scale, 1.0f);
    }
}

TEST_F(ZapperTest, FiringSparksScaleWithThePulsePhase) {
    zapper z(82);
    movePlayer({0, 0, 4});
    z.zapgun.ModeSet(ZapGun::ZAP_MODE_SHOOT, 0);
    z.zapgun.NewTimeUpdate(kDt);
    ASSERT_EQ(z.zapgun.stage, 1);
    // Setting cnt_angry to -1 before each call makes every Shoot_Upd emit a burst, so each call's
    // scale can be read for the phase just set.
    z.zapgun.cnt_angry = -1;
    z.zapgun.phase = 1.0f - kDt; // 1.0 after the frame
    const int before = z.zapgun.cnt_bursts;
    z.zapgun.Shoot_Upd(0.0f);
    z.zapgun.phase = 1.0f;
    z.zapgun.cnt_angry = -1;
    z.zapgun.Shoot_Upd(0.0f);
    EXPECT_GT(z.zapgun.cnt_bursts, before);
    EXPECT_EQ(z.zapgun.lastBurst.rec, &ZapGun::Hate::plasmaAngry);
    EXPECT_NEAR(z.zapgun.lastBurst.scale, -0.5f, 1e-5f);
    EXPECT_EQ(z.zapgun.lastBurst.count, -1);
    z.zapgun.phase = 0.0f;
    z.zapgun.cnt_angry = -1;
    z.zapgun.Shoot_Upd(0.0f);
    // The three samples fit a scale that is -0.5 at both ends of the phase (0 and 1) and 1.5 at
    // its middle (0.5).
    EXPECT_NEAR(z.zapgun.lastBurst.scale, -0.5f, 1e-5f);
    z.zapgun.phase = 0.5f;
    z.zapgun.cnt_angry = -1;
    z.zapgun.Shoot_Upd(0.0f);
    EXPECT_NEAR(z.zapgun.lastBurst.scale, 1.5f, 1e-5f);
}

TEST_F(ZapperTest, TheGunBoneFacesForwardAndTheTipLiesAlongIt) {
    for (int32_t type : {82, 85}) {
        zapper z(type);
        // The robot turned a quarter round, the gun bone tilted by the animation.
        xMat4x3& w = z.body.world();
        // A quarter turn: world forward is +x and world up stays +y. The bone's own axes are
        // tilted so that its at is rewritten by the update, not left as it was.
        w.right = {0, 0, -1};
        w.at = {1, 0, 0};
        w.pos = {2, 3, 4};
        xMat4x3& bone = z.body.mats[ZapGun::ZAP_GUN_BONE];
        bone.right = {0, 1, 0};
        bone.up = {-1, 0, 0};
        bone.pos = {0, 1, 0};
        z.zapgun.ModeSet(ZapGun::ZAP_MODE_IDLE, 0);
        z.zapgun.NewTimeUpdate(kDt);
        const xVec3 a = bone.at;
        // Maps the bone's local at through the world axes. The update must have made it point
        // along the robot's forward, +x.
        const xVec3 worldAt = w.right * a.x + w.up * a.y + w.at * a.z;
        EXPECT_NEAR(worldAt.x, 1.0f, 1e-5f);
        EXPECT_NEAR(worldAt.y, 0.0f, 1e-5f);
        EXPECT_NEAR(worldAt.z, 0.0f, 1e-5f);
        const float len = type == 85 ? 1.4f : 1.0f;
        // The bone's local offset (0,1,0) moves the world position (2,3,4) to (2,4,4). The tip
        // then lies along +x by 1.0 for type 82 or 1.4 for type 85, giving x 3.0 or 3.4.
        EXPECT_NEAR(z.zapgun.tip.x, 2.0f + len, 1e-5f);
        EXPECT_NEAR(z.zapgun.tip.y, 4.0f, 1e-5f);
        EXPECT_NEAR(z.zapgun.tip.z, 4.0f, 1e-5f);
    }
}

TEST_F(ZapperTest, TheTargetLeadsThePlayerToTheBoundsCentre) {
    globals.player.predictSpeed = 3.0f;
    globals.player.predictDir = {1, 0, 0};
    for (int32_t type : {82, 87}) {
        zapper z(type);
        z.zapgun.ModeSet(ZapGun::ZAP_MODE_IDLE, 0);
        z.zapgun.NewTimeUpdate(kDt);
        // With the player moving 3 units a second along +x, the lead is 0.4 for type 82 and about
        // 1.667 for type 87. It is added to the player at (0,0,6).
        const float lead = type == 87 ? 0.5555556f : 0.13333334f;
        EXPECT_NEAR(z.zapgun.target.x, 3.0f * lead, 1e-5f);
        EXPECT_NEAR(z.zapgun.target.y, 1.0f, 1e-5f); // raised to the bound's centre
        EXPECT_NEAR(z.zapgun.target.z, 6.0f, 1e-5f);
    }
}

TEST_F(ZapperTest, ChargingLasersSweepThePlayersBonesThreeAFrame) {
    zapper z(82);
    z.zapgun.ModeSet(ZapGun::ZAP_MODE_SHOOT, 0);
    z.zapgun.NewTimeUpdate(kDt);
    z.zapgun.Render();
    // The first render of a charge draws 7 target beams. Beam k ends at bone k + 1, whose height
    // is 0.1 * (k + 1).
    ASSERT_EQ(z.zapgun.cnt_beams, 7);
    for (int k = 0; k < 7; k++) {
        EXPECT_EQ(z.zapgun.beams[k].laser, &ZapGun::laser_target);
        EXPECT_NEAR(z.zapgun.beams[k].to.y, 0.1f * static_cast<float>(1 + k), 1e-5f);
    }
    // 20 bones: starts 1, 4, 7, 10, then 13 would pass n - 7 and goes back to 1; the first
    // bone drawn never passes n - 8 = 12.
    std::vector<int32_t> firsts;
    for (int f = 0; f < 6; f++) {
        z.zapgun.Render();
        // The bone number is read back from the first beam's end height: height 0.4 gives bone 4.
        firsts.push_back(static_cast<int32_t>(std::lround(z.zapgun.beams[0].to.y * 10.0f)));
    }
    EXPECT_EQ(firsts, (std::vector<int32_t>{4, 7, 10, 1, 4, 7}));

    // Firing: one pulser beam to the player's middle.
    movePlayer({0, 0, 4});
    z.zapgun.NewTimeUpdate(kDt);
    z.zapgun.Render();
    ASSERT_EQ(z.zapgun.cnt_beams, 1);
    EXPECT_EQ(z.zapgun.beams[0].laser, &ZapGun::laser_pulser);
    EXPECT_FLOAT_EQ(z.zapgun.beams[0].to.y, 1.0f);
}

TEST_F(ZapperTest, AShortSkeletonIsScannedOnlyOverItsBones) {
    // 0 bones draws nothing, 5 draws 5, and 7 or more draws 7. Four frames let the scan start
    // advance over each skeleton.
    for (int32_t bones : {0, 1, 5, 7, 8}) {
        SCOPED_TRACE(bones);
        placePlayer({0, 0, 6}, bones);
        zapper z(82);
        z.zapgun.ModeSet(ZapGun::ZAP_MODE_SHOOT, 0);
        for (int f = 0; f < 4; f++) {
            z.zapgun.NewTimeUpdate(kDt);
            z.zapgun.Render();
            EXPECT_EQ(z.zapgun.cnt_beams, std::min(bones, 7));
        }
    }
}

TEST_F(ZapperTest, RepelBeamsGoOnlyToABallWhoseFlagsPass) {
    zapper z(85);
    xEntBoulder ball{};
    // A rig of 0 bones has only the world matrix, which is all the ball needs.
    rig ballRig(0);
    ballRig.world().pos = {0, -2, 3};
    ball.ent.model = &ballRig.model;
    ball.ent.bound.type = XBOUND_TYPE_SPHERE;
    ball.ent.bound.sph = {{0, -2, 3}, 0.5f};
    globals.player.bubbleBowlBall[0] = &ball;
    z.zapgun.ModeSet(ZapGun::ZAP_MODE_REPEL, 0);
    z.zapgun.NewTimeUpdate(kDt);
    // Only a ball whose flags pass (flags & 0x85) == 1 gets beams. 0x00 fails on the low bit, 0x81
    // and 0x05 fail on a higher bit, and 0x01 and 0x03 pass.
    for (uint8_t flags : {0x00, 0x81, 0x05, 0x01, 0x03}) {
        ball.ent.flags = flags;
        z.zapgun.Render();
        const int want = (flags & 0x85) == 1 ? 3 : 0;
        EXPECT_EQ(z.zapgun.cnt_beams, want) << int(flags);
        for (int i = 0; i < z.zapgun.cnt_beams; i++) {
            EXPECT_EQ(z.zapgun.beams[i].laser, &ZapGun::laser_repel);
            // The three repel beams end at or just beyond the ball's centre depth of 3, within a
            // quarter unit.
            EXPECT_GE(z.zapgun.beams[i].to.z, 3.0f);
            EXPECT_LT(z.zapgun.beams[i].to.z, 3.25f);
        }
    }
}

TEST_F(ZapperTest, TheLasersAreConfiguredAndOnlyThePulserScrolls) {
    // Clears and reapplies the static laser settings so the values below do not depend on what
    // earlier tests drew.
    ZapGun::LaserClear();
    ZapGun::LaserApplyConfig();
    EXPECT_FLOAT_EQ(ZapGun::laser_target.wid_start, 0.025f);
    EXPECT_FLOAT_EQ(ZapGun::laser_pulser.wid_end, 0.2f);
    EXPECT_EQ(ZapGun::laser_repel.rgba_end[0], 0x96);
    EXPECT_EQ(ZapGun::laser_repel.rgba_end[3], 0x9B);
    EXPECT_EQ(ZapGun::laser_pulser.rgba_start[2], 0xC8);
    EXPECT_EQ(ZapGun::laser_target.flg_laser, 3u);

    zapper z(82);
    z.zapgun.ModeSet(ZapGun::ZAP_MODE_SHOOT, 0);
    z.zapgun.NewTimeUpdate(kDt);
    // The firing update is what raises the pulser's scroll flag.
    EXPECT_TRUE(ZapGun::LaserPulser::needuvincr);
    // One advance moves the pulser's scroll by 0.05 and clears the flag, leaving the target laser
    // unscrolled. A second advance without a new flag leaves the scroll where it was.
    ZapGun::LaserAdvance(0.5f);
    EXPECT_FLOAT_EQ(ZapGun::laser_pulser.uv_scroll, 0.05f);
    EXPECT_FLOAT_EQ(ZapGun::laser_target.uv_scroll, 0.0f);
    EXPECT_FALSE(ZapGun::LaserPulser::needuvincr);
    ZapGun::LaserAdvance(0.5f); // no flag, no scroll
    EXPECT_FLOAT_EQ(ZapGun::laser_pulser.uv_scroll, 0.05f);
}

TEST_F(ZapperTest, SoundRowsAreHeldBackByCutsceneOnceFlagGroupAndTime) {
    zapper z(82);
    NMESndTable* t = zNMESoundTable(z.soundTable);
    ASSERT_NE(t, nullptr);
    // The table row is changed in place through the returned pointer and copied back at the end,
    // so later tests read it unchanged.
    const NMESndTable saved = *t;
    // A group that must never be played here: every case below is blocked before it.
    t->handles[2] = reinterpret_cast<iSndGroupHandle>(uintptr_t(0x10));
    t->tym_next[2] = 0.0f;
    t->flags[2] = NME_SND_ONCE;
    z.soundHandles[2] = 7;
    // A once-only row is refused while the robot still holds a handle for it, and the stored
    // handle is left as 7.
    EXPECT_EQ(NMEZap_PlayRow(&z, 2), -1); // held while its handle is known
    EXPECT_EQ(z.soundHandles[2], 7);
    z.soundHandles[2] = -1;
    globals.cmgr = reinterpret_cast<zCutsceneMgr*>(uintptr_t(0x20));
    EXPECT_EQ(NMEZap_PlayRow(&z, 2), -1); // a cutscene runs
    globals.cmgr = nullptr;
    t->tym_next[2] = 1.0e9f;
    EXPECT_EQ(NMEZap_PlayRow(&z, 2), -1); // before its time
    // Rows 4 and 10 are refused for having no group and for lying beyond the table.
    EXPECT_EQ(NMEZap_PlayRow(&z, 4), -1); // no group
    EXPECT_EQ(NMEZap_PlayRow(&z, 10), -1); // no such row
    EXPECT_EQ(z.soundHandles[2], -1);
    *t = saved;
}

// ---- The zapper -------------------------------------------------------------------------------

// Entering shoot mode configures the firing ribbon: additive, the 0.35 s life, the value 0.6
// and the four curve points of red fading through orange to a thin yellow.
TEST_F(ZapperTest, TheFiringRibbonIsConfiguredAdditiveWithItsFourPointCurve) {
    // The ribbon pool must exist, with room for 2, before shoot mode can take a ribbon for the
    // beam.
    xFXRibbon::scene_enter();
    zFXRibbonPoolInit(2);
    zapper z(82);
    z.zapgun.Setup();
    z.zapgun.ModeSet(ZapGun::ZAP_MODE_SHOOT, 0);
    ASSERT_NE(z.zapgun.ribbon, nullptr);
    const xFXRibbon::config_type* c = z.zapgun.ribbon->get_config();
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->life_time, 0.35f);
    EXPECT_FLOAT_EQ(c->pivot, 0.6f);
    EXPECT_EQ(c->blend_src, 5u);
    EXPECT_EQ(c->blend_dst, 2u);
    EXPECT_EQ(c->flags, 1u);
    ASSERT_EQ(c->curve_size, 4u);
    struct point {
        float time;
        uint8_t r, g, b, a;
        float width;
    } want[] = {{0.0f, 0xFF, 0x00, 0x00, 0xFF, 1.0f},
                {0.35f, 0xFF, 0x46, 0x46, 0xC8, 0.9f},
                {0.8f, 0xFF, 0x8C, 0x46, 0x96, 0.3f},
                {1.0f, 0xFF, 0xFF, 0x00, 0x32, 0.0f}};
    for (uint32_t i = 0; i < 4; i++) {
        const xFXRibbon::curve_node& n = c->curve[i];
        EXPECT_FLOAT_EQ(n.time, want[i].time) << i;
        EXPECT_EQ(n.r, want[i].r) << i;
        EXPECT_EQ(n.g, want[i].g) << i;
        EXPECT_EQ(n.b, want[i].b) << i;
        EXPECT_EQ(n.a, want[i].a) << i;
        EXPECT_FLOAT_EQ(n.size, want[i].width) << i;
    }
    // Warn mode gives the ribbon back (the first gun test shows it cleared) before the pool is
    // shrunk to nothing.
    z.zapgun.ModeSet(ZapGun::ZAP_MODE_WARN, 0);
    zFXRibbonPoolInit(0);
}

// Each robot carries one antenna on bones 8 and 9; a skeleton without them has none.
TEST_F(ZapperTest, BothRobotsCarryAnAntennaOnBonesEightAndNine) {
    // Collects the first and last bone of every antenna in the global list that belongs to this
    // entity.
    auto antennas = [](const xEnt& e) {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const xAntenna& a : sAntennaList)
            if (a.owner == &e)
                out.push_back({a.first, a.last});
        return out;
    };
    const std::vector<std::pair<int32_t, int32_t>> one = {{8, 9}};
    {
        zapper z(82);
        z.Setup();
        EXPECT_EQ(antennas(z.ent), one);
        // Each robot's antennas are removed before it goes out of scope, so the global list keeps
        // no entry owned by a destroyed robot.
        xAntennaRemove(&z.ent, -1, -1);
        quorvin q(85);
        q.Setup();
        EXPECT_EQ(antennas(q.ent), one);
        xAntennaRemove(&q.ent, -1, -1);
    }
    // With 8 bones, bone 9 lies past the end, so no antenna is made.
    zapper shortModel(82, 8);
    shortModel.Setup();
    EXPECT_TRUE(antennas(shortModel.ent).empty());
}

// The zapper invites the plasma, energy and muzzle kinds and the jet's flame and smoke; the
// quorvin the first three only.
TEST_F(ZapperTest, TheRobotsInviteTheirParticleKindsAtInit) {
    ASSERT_TRUE(qv27test::startKit());
    xPTankPoolSceneEnter();
    xParticleBatchSceneEnter();
    // The particle types are registered once. Each row below then prepares a scene, inits one
    // robot and checks which kinds that init invited.
    zNMEParFX_RegisterTypes();
    const en_npartyp kinds[] = {NPAR_TYP_PLASMA, NPAR_TYP_ENERGY, NPAR_TYP_MUZZLE,
                                NPAR_TYP_JETFLAME, NPAR_TYP_JETSMOKE};
    struct row {
        int32_t type;
        bool jets;
    } rows[] = {{82, true}, {85, false}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.type);
        zMODParFX mod;
        mod.ScenePrepare();
        for (en_npartyp k : kinds)
            ASSERT_EQ(g_npar_mgmt[k].info, nullptr);
        if (r.jets) {
            zapper z(r.type);
            z.Init(&z.asset);
        } else {
            quorvin q(r.type);
            q.Init(&q.asset);
        }
        for (en_npartyp k : kinds) {
            const bool jet = k == NPAR_TYP_JETFLAME || k == NPAR_TYP_JETSMOKE;
            EXPECT_EQ(g_npar_mgmt[k].info != nullptr, !jet || r.jets) << k;
        }
        mod.SceneFinish();
        xParticleBatchSceneExit();
        // The batches are restarted between rows so the second robot's invitations are seen on
        // their own.
        xParticleBatchSceneEnter();
    }
    xParticleBatchSceneExit();
    xPTankPoolSceneExit();
}

TEST_F(ZapperTest, ZapperVisionCodes) {
    struct row {
        xVec3 at;
        int32_t detect, fight;
        uint32_t code;
    };
    const float c = std::cos(0.45f); // 25.8 degrees: just inside cos 0.9
    const float o = std::cos(0.46f);
    // Worked rows for fight 1, detect 1: 0.5 away gives 2 at any height; 7 ahead gives 0; 9 gives
    // 3; 14 gives 4; 16.99 gives 5; 17 gives 8. Off the forward cone (7 or 9 to the side, or 0.46
    // rad off) gives 1. Fight 0 gives 4 near, 5 at 16 and 8 at 30. Detect 2 gives 4 even at 300,
    // fight 2 gives 0 at 30, and detect 0 gives 8.
    const row rows[] = {
        {{0, 0, 0.5f}, 1, 1, 2},          {{0, 3, 0.5f}, 1, 1, 2},   // height ignored
        {{0, 0, 16.99f}, 1, 1, 5},        {{0, 0, 17.0f}, 1, 1, 8},  {{0, 0, 14.0f}, 1, 1, 4},
        {{0, 0, 7.0f}, 1, 1, 0},          {{7, 0, 0}, 1, 1, 1},      {{0, 0, 9.0f}, 1, 1, 3},
        {{9, 0, 0}, 1, 1, 1},             {{std::sin(0.45f) * 7, 0, c * 7}, 1, 1, 0},
        {{std::sin(0.46f) * 7, 0, o * 7}, 1, 1, 1},
        {{0, 0, 0.5f}, 1, 0, 4},          {{0, 0, 9.0f}, 1, 0, 4},   {{0, 0, 16.0f}, 1, 0, 5},
        {{0, 0, 30.0f}, 1, 0, 8},         {{0, 0, 30.0f}, 2, 1, 4},  {{0, 0, 300.0f}, 2, 0, 4},
        {{0, 0, 30.0f}, 1, 2, 0},         {{0, 0, 5.0f}, 0, 1, 8},
    };
    zapper z(82);
    for (const row& r : rows) {
        movePlayer(r.at);
        z.detectMode = r.detect;
        z.fightMode = r.fight;
        EXPECT_EQ(z.VisionTarget(&player, 0, 0), r.code)
            << r.at.x << "," << r.at.z << " detect " << r.detect << " fight " << r.fight;
    }
    NME::GlobalData::flg_wonder = 1;
    z.detectMode = 2;
    EXPECT_EQ(z.VisionTarget(&player, 0, 0), 8u);
}

// Brain tests start from a set-up zapper with 6 hit points in its normal goal, with the player out
// of sight. step runs Process and then NewTime for each frame.
class ZapperBrain : public ZapperTest {
  protected:
    void SetUp() override {
        ZapperTest::SetUp();
        z = std::make_unique<zapper>(82);
        z->SelfSetup();
        ASSERT_NE(z->psyche, nullptr);
        ASSERT_NE(z->psyMove, nullptr);
        z->hitPoints = 6;
        movePlayer({0, 0, 30.0f}); // out of sight
        z->psyche->GoalSet(NME_GOAL_ZAP_NORMAL, 1);
        step(1);
    }
    void TearDown() override {
        z.reset();
        ZapperTest::TearDown();
    }
    void step(int frames) {
        for (int i = 0; i < frames; i++) {
            z->Process(kDt);
            z->NewTime(kDt);
        }
    }
    int32_t active() const { return z->psyche->GIDOfActive(); }
    std::unique_ptr<zapper> z;
};

// At code 5 the zapper stays in normal, with the move goal running, the gun idle and the hum idle.
// Code 4 moves it to aware with the gun in warn mode within two frames.
TEST_F(ZapperBrain, NormalWakesAtCode4AndNotAt5) {
    movePlayer({0, 0, 16.0f}); // code 5
    step(5);
    EXPECT_EQ(active(), NME_GOAL_ZAP_NORMAL);
    EXPECT_EQ(z->psyMove->GIDOfActive(), NME_GOAL_ZAP_MOVE);
    EXPECT_EQ(z->zapgun.mode, ZapGun::ZAP_MODE_IDLE);
    EXPECT_EQ(z->hum.state, zQuorvEngine::STATE_IDLE);
    movePlayer({0, 0, 14.0f}); // code 4
    step(2);
    EXPECT_EQ(active(), NME_GOAL_ZAP_AWARE);
    EXPECT_EQ(z->zapgun.mode, ZapGun::ZAP_MODE_WARN);
}

TEST_F(ZapperBrain, BattlePushesZapOnCodes0And3AndTheGunShoots) {
    // Without animations the zap goal's loop ends at once and pops back to battle, which
    // pushes it again: each frame in zap has battle below it and the gun in shoot mode.
    for (const xVec3& at : {xVec3{0, 0, 7.0f}, xVec3{0, 0, 9.0f}}) {
        z->psyche->GoalSet(NME_GOAL_ZAP_NORMAL, 1);
        step(1);
        movePlayer(at);
        int zapFrames = 0;
        for (int i = 0; i < 12; i++) {
            step(1);
            if (active() != NME_GOAL_ZAP_ZAP)
                continue;
            zapFrames++;
            EXPECT_NE(z->psyche->GIDInStack(NME_GOAL_ZAP_BATTLE), nullptr);
            EXPECT_EQ(z->zapgun.mode, ZapGun::ZAP_MODE_SHOOT);
            EXPECT_EQ(z->hum.state, zQuorvEngine::STATE_ALERT);
            EXPECT_EQ(z->psyMove->GIDOfActive(), NME_GOAL_ZAP_MOVE);
        }
        EXPECT_GT(zapFrames, 0) << at.z;
    }
    // Out of sight range: back to normal, the gun idle.
    movePlayer({0, 0, 30.0f});
    step(6);
    EXPECT_EQ(active(), NME_GOAL_ZAP_NORMAL);
    EXPECT_EQ(z->zapgun.mode, ZapGun::ZAP_MODE_IDLE);
}

TEST_F(ZapperBrain, TooCloseBattleStaysAndAwareMovesToBattle) {
    // Half a unit away gives code 2. Battle is reached within 6 frames and still holds 30 frames
    // later.
    movePlayer({0.5f, 0, 0}); // code 2
    step(6);
    EXPECT_EQ(active(), NME_GOAL_ZAP_BATTLE);
    step(30);
    EXPECT_EQ(active(), NME_GOAL_ZAP_BATTLE);
}

TEST_F(ZapperBrain, WoundLastsAtLeast0_875s) {
    movePlayer({0, 0, 6.0f}); // facing, in range: battle pushes zap when the wound is over
    // Damage mail of 2 takes hit points from 6 to 4. The wound goal that follows idles the gun.
    NMEMsg mail = z->selfMail(NME_MSG_DAMAGE, NME_DATA_DAMAGE);
    mail.data.damage.kind = 1;
    mail.data.damage.amount = 2;
    z->flg_vuln = 0xCFFFFFF7u;
    EXPECT_EQ(z->TypeHandleMail(&mail), 1);
    EXPECT_EQ(z->hitPoints, 4);
    step(1);
    EXPECT_EQ(active(), NME_GOAL_ZAP_WOUND);
    EXPECT_EQ(z->zapgun.mode, ZapGun::ZAP_MODE_IDLE);
    step(50); // 0.83 s: the (missing) animation has ended, but not the timer
    // Still wounded at 50 frames (0.83 s) but gone by 56 frames (0.93 s), when battle is again in
    // the stack.
    EXPECT_EQ(active(), NME_GOAL_ZAP_WOUND);
    step(6);
    EXPECT_NE(active(), NME_GOAL_ZAP_WOUND);
    EXPECT_NE(z->psyche->GIDInStack(NME_GOAL_ZAP_BATTLE), nullptr);

    // 9 more damage from 4 ends at 0 hit points, not below. Within a second the afterlife goal
    // runs with the hum and gun off and the move goal on nomanland.
    mail.data.damage.amount = 9; // down to 0: the afterlife
    z->TypeHandleMail(&mail);
    EXPECT_EQ(z->hitPoints, 0);
    step(60);
    EXPECT_EQ(active(), NME_GOAL_AFTERLIFE);
    EXPECT_EQ(z->hum.state, zQuorvEngine::STATE_OFF);
    EXPECT_EQ(z->zapgun.mode, ZapGun::ZAP_MODE_OFF);
    EXPECT_EQ(z->psyMove->GIDOfActive(), NME_GOAL_NOMANLAND);
}

TEST_F(ZapperBrain, CheerReachesOnlyNormalAndSysEventsSetTheHum) {
    // Cheer mail only reaches the taunt from the normal goal. Sent during aware it leaves aware in
    // place.
    NMEMsg cheer = z->selfMail(NME_MSG_CHEER, NME_DATA_NONE);
    {
        // The taunt, with no animation to loop, ends within its step.
        qv27test::goalRecorder seen(z->psyche);
        EXPECT_EQ(z->TypeHandleMail(&cheer), 1);
        step(1);
        EXPECT_TRUE(seen.Entered(NME_GOAL_TAUNT));
    }
    movePlayer({0, 0, 14.0f}); // code 4: aware stays
    z->psyche->GoalSet(NME_GOAL_ZAP_AWARE, 1);
    step(1);
    ASSERT_EQ(active(), NME_GOAL_ZAP_AWARE);
    EXPECT_EQ(z->TypeHandleMail(&cheer), 1);
    step(1);
    EXPECT_NE(active(), NME_GOAL_TAUNT);

    // The two system events are checked only by their result: 473 turns the hum off, and 472 in
    // battle turns it to alert.
    NMEMsg ev = z->selfMail(NME_MSG_SYSEVENT, NME_DATA_SYSEVENT);
    ev.data.sysevent.event = 473;
    z->TypeHandleMail(&ev);
    EXPECT_EQ(z->hum.state, zQuorvEngine::STATE_OFF);
    ev.data.sysevent.event = 472;
    movePlayer({9.0f, 0, 0}); // code 1: battle stays
    z->psyche->GoalSet(NME_GOAL_ZAP_BATTLE, 1);
    step(1);
    z->hum.SetState(zQuorvEngine::STATE_OFF);
    z->TypeHandleMail(&ev);
    EXPECT_EQ(z->hum.state, zQuorvEngine::STATE_ALERT);
}

TEST_F(ZapperBrain, JetPuffsEveryFiveFramesWithin25) {
    movePlayer({0, 0, 24.0f});
    // Each new puff leaves the jet timer at five frames. At least 10 of the 12 possible five-frame
    // puffs are expected in 60 frames at 24 units, and none at 26.
    int before = z->cnt_jetPuffs;
    for (int i = 0; i < 60; i++) {
        step(1);
        if (z->cnt_jetPuffs != before) {
            EXPECT_FLOAT_EQ(z->tmr_jet, 5.0f / 60.0f); // five frames to the next
            before = z->cnt_jetPuffs;
        }
    }
    EXPECT_GE(z->cnt_jetPuffs, 10);
    movePlayer({0, 0, 26.0f});
    const int far = z->cnt_jetPuffs;
    step(20);
    EXPECT_EQ(z->cnt_jetPuffs, far);
}

// ---- The quorvin ------------------------------------------------------------------------------

TEST_F(ZapperTest, QuorvinVisionHasNoTooCloseCode) {
    struct row {
        float dist;
        uint32_t code;
    };
    quorvin q(85);
    // Even 0.1 units away gives 0, not a too-close code. The later boundaries are 34.9 to 0, 39.9
    // to 3, 44.9 to 4, 49.9 to 5 and 50 to 8.
    for (const row& r : {row{0.1f, 0}, row{34.9f, 0}, row{39.9f, 3}, row{44.9f, 4}, row{49.9f, 5},
                         row{50.0f, 8}}) {
        movePlayer({0, 0, r.dist});
        EXPECT_EQ(q.VisionTarget(&player, 0, 0), r.code) << r.dist;
    }
}

// A ball at a given spot and velocity, with flags 1 (a value the repel test shows passing) and an
// update that does nothing. It registers itself in the player's first ball slot.
struct ballRig {
    xEntBoulder ball{};
    rig r{0};
    ballRig(const xVec3& at, const xVec3& vel) {
        r.world().pos = at;
        ball.ent.model = &r.model;
        ball.ent.flags = 1;
        ball.ent.bound.type = XBOUND_TYPE_SPHERE;
        ball.ent.bound.sph = {at, 0.5f};
        ball.vel = vel;
        ball.ent.update = [](xEnt*, xScene*, float) {};
        globals.player.bubbleBowlBall[0] = &ball;
    }
};

TEST_F(ZapperTest, TheBallTestTable) {
    struct row {
        xVec3 at, vel;
        bool seen;
    };
    // With the quorvin at the origin, a ball 2 below and 3 ahead is seen. Shallower than 0.2 or
    // deeper than 5.5 below is not seen, nor is one 12.5 to the side. A velocity of 4.5 away hides
    // it, while 3.5 away or 9 toward keeps it seen.
    const row rows[] = {
        {{0, -2, 3}, {0, 0, 0}, true},       {{0, -0.2f, 3}, {0, 0, 0}, false},
        {{0, -5.5f, 3}, {0, 0, 0}, false},   {{12.5f, -2, 0}, {0, 0, 0}, false},
        {{0, -0.25f, 0}, {0, 0, 0}, true},   {{0, -5.0f, 0}, {0, 0, 0}, true},
        {{0, -2, 3}, {0, 0, 4.5f}, false},   {{0, -2, 3}, {0, 0, 3.5f}, true},
        {{0, -2, 3}, {0, 0, -9.0f}, true},
    };
    quorvin q(85);
    q.body.world().pos = {0, 0, 0};
    for (const row& r : rows) {
        ballRig b(r.at, r.vel);
        EXPECT_EQ(q.ChkBowlingBall(nullptr, nullptr), r.seen) << r.at.x << "," << r.at.y << "," << r.at.z;
    }
    ballRig b({0, -2, 3}, {});
    b.ball.ent.flags = 0x81;
    EXPECT_FALSE(q.ChkBowlingBall(nullptr, nullptr));
    b.ball.ent.flags = 1;
    xVec3 dir{};
    float dist = 0.0f;
    // The out values are the distance sqrt(4 + 9), about 3.606, and a unit direction whose y is -2
    // / 3.606, about -0.555.
    ASSERT_TRUE(q.ChkBowlingBall(&dir, &dist));
    EXPECT_NEAR(dist, std::sqrt(13.0f), 1e-5f);
    EXPECT_NEAR(dir.y, -2.0f / std::sqrt(13.0f), 1e-5f);
}

TEST_F(ZapperTest, BeamAt9_9WarnAt10InBattle) {
    quorvin q(85);
    q.SelfSetup();
    ASSERT_NE(q.psyche, nullptr);
    q.psyche->GoalSet(NME_GOAL_QUORV_BATTLE, 1);
    // A zero timestep applies the set goal without advancing any timers.
    q.psyche->Timestep(0.0f, nullptr);
    // Battle, or the bomb goal it may have pushed: the same gun rule.
    ASSERT_TRUE(q.psyche->GIDInStack(NME_GOAL_QUORV_BATTLE) != nullptr);
    movePlayer({0, 0, 9.9f});
    // In battle the gun shoots below 10 units and warns from 10 on. The bowl goal switches it to
    // repel.
    q.UpdateGunnerStatus();
    EXPECT_EQ(q.zapgun.mode, ZapGun::ZAP_MODE_SHOOT);
    movePlayer({0, 0, 10.0f});
    q.UpdateGunnerStatus();
    EXPECT_EQ(q.zapgun.mode, ZapGun::ZAP_MODE_WARN);
    q.psyche->GoalSet(NME_GOAL_QUORV_BOWL, 1);
    q.psyche->Timestep(0.0f, nullptr);
    q.UpdateGunnerStatus();
    EXPECT_EQ(q.zapgun.mode, ZapGun::ZAP_MODE_REPEL);
}

TEST_F(ZapperTest, TheBombLeadsByDistanceOverTenWithinLimits) {
    globals.player.predictSpeed = 1.0f;
    globals.player.predictDir = {1, 0, 0};
    quorvin q(85);
    struct row {
        float dist, lead;
    };
    // The lead is the distance over ten, kept within limits: 3 gives 0.3; 2 would give 0.2 but is
    // raised to 0.25; 40 would give 4 but is held to 3.
    for (const row& r : {row{3.0f, 0.3f}, row{2.0f, 0.25f}, row{40.0f, 3.0f}}) {
        movePlayer({0, 0, r.dist});
        const xVec3 L = {0, 1, 0};
        xVec3 T{};
        zNMEGoalQuorvBomb::PickTarget(&q, &T, &L);
        EXPECT_NEAR(T.x, r.lead, 1e-5f) << r.dist;
        EXPECT_NEAR(T.y, 0.75f, 1e-5f);
        EXPECT_NEAR(T.z, r.dist, 1e-5f);
    }
    // Beyond 60 degrees off the facing: the player's middle, 0.75 up.
    movePlayer({8, 0, 1});
    const xVec3 L = {0, 1, 0};
    xVec3 T{};
    zNMEGoalQuorvBomb::PickTarget(&q, &T, &L);
    EXPECT_NEAR(T.x, 8.0f, 1e-5f);
    EXPECT_NEAR(T.y, 1.75f, 1e-5f);
}

TEST_F(ZapperTest, RepelPushesTheBallAwayAndDown) {
    quorvin q(85);
    q.SelfSetup();
    q.psyche->GoalSet(NME_GOAL_QUORV_BOWL, 1);
    q.psyche->Timestep(0.0f, nullptr);
    auto* bowl = dynamic_cast<zNMEGoalQuorvBowl*>(q.psyche->FindGoal(NME_GOAL_QUORV_BOWL));
    ASSERT_NE(bowl, nullptr);
    struct row {
        xVec3 at;
        float s;
    };
    // A ball 3 to the side scales the push by 0.75, giving force (45, -11.25, 0). A ball at 11
    // scales it by 0.25, giving (15, -3.75, 0).
    for (const row& r : {row{{3, -2, 0}, 0.75f}, row{{11, -2, 0}, 0.25f}}) {
        ballRig b(r.at, {});
        b.ball.force = {};
        // The facing is reset for each row because the repel turns the body toward the ball.
        q.body.world().right = {1, 0, 0};
        q.body.world().at = {0, 0, 1};
        bowl->RepelBowlBall(0.1f);
        EXPECT_NEAR(b.ball.force.x, 60.0f * r.s, 1e-4f);
        EXPECT_NEAR(b.ball.force.y, -15.0f * r.s, 1e-4f);
        EXPECT_NEAR(b.ball.force.z, 0.0f, 1e-4f);
        // Turned pi * 0.1 rad toward the ball (a quarter turn away).
        EXPECT_NEAR(std::atan2(q.body.world().at.x, q.body.world().at.z), 0.1f * 3.14159265f, 1e-3f);
    }
}

TEST_F(ZapperTest, TheBowlGoalEndsAfterFiveSeconds) {
    quorvin q(85);
    q.SelfSetup();
    movePlayer({0, 0, 20});
    ballRig b({0, -2, 3}, {});
    q.psyche->GoalSet(NME_GOAL_QUORV_BATTLE, 1);
    q.psyche->Timestep(0.0f, nullptr);
    q.psyche->GoalPush(NME_GOAL_QUORV_BOWL, 1);
    auto* bowl = dynamic_cast<zNMEGoalQuorvBowl*>(q.psyche->FindGoal(NME_GOAL_QUORV_BOWL));
    ASSERT_NE(bowl, nullptr);
    // The ball stays below: the goal ends at its time limit (battle may push it again at
    // once, which starts its limit over).
    int frames = 0;
    // The loop detects the goal restarting by its limit timer jumping up. last starts at 6, above
    // any limit, and the first two frames are skipped while the push settles.
    float last = 6.0f;
    while (frames < 1000) {
        b.r.world().pos = {0, -2, 3};
        q.psyche->Timestep(kDt, nullptr);
        frames++;
        if (bowl->tmr_limit > last && frames > 2)
            break;
        last = bowl->tmr_limit;
    }
    // A 5 s limit is 300 frames, with up to 4 more allowed for rounding and the frame of the push.
    EXPECT_GE(frames, 300);
    EXPECT_LE(frames, 304);
}

TEST_F(ZapperTest, TheRotorTurnsAt9PiRadiansASecond) {
    quorvin q(85);
    q.zapgun.mode = ZapGun::ZAP_MODE_OFF;
    // 9 pi rad a second for 0.1 s is 0.9 pi, about 2.827. The rotor bone's right axis is turned to
    // the cosine of that angle.
    q.NewTime(0.1f);
    EXPECT_NEAR(q.ang_rotor, 2.8274334f, 1e-6f);
    const xMat4x3& rotor = q.body.mats[QUORV_ROTOR_BONE];
    EXPECT_NEAR(rotor.right.x, std::cos(2.8274334f), 1e-5f);
    // A further 0.2 s adds 1.8 pi, for 2.7 pi in all. Wrapped by 2 pi this is 0.7 pi, about 2.199.
    q.NewTime(0.2f); // past 2 pi: wrapped
    EXPECT_NEAR(q.ang_rotor, 3.0f * 2.8274334f - 2.0f * 3.14159265f, 1e-4f);
}

TEST_F(ZapperTest, QuorvinBattleBombsAtMostEveryFourSecondsAndTakesTheBallFirst) {
    // Seeding the random generator makes the half-chance rolls repeat from run to run.
    xrand_RandomInit();
    quorvin q(85);
    q.SelfSetup();
    q.hitPoints = 9;
    movePlayer({0, 0, 20.0f}); // code 0: far from the beam, in bombing range
    q.psyche->GoalSet(NME_GOAL_QUORV_BATTLE, 1);
    q.psyche->Timestep(0.0f, nullptr);
    ASSERT_EQ(q.psyche->GIDOfActive(), NME_GOAL_QUORV_BATTLE);
    auto* battle = dynamic_cast<zNMEGoalQuorvBattle*>(q.psyche->FindGoal(NME_GOAL_QUORV_BATTLE));
    ASSERT_NE(battle, nullptr);
    // Battle's own checks, the half chance aside: code 0 with the timer run out pushes a bomb
    // goal and sets the timer to 4.0; with the timer running, nothing.
    int32_t id = 0;
    en_trantype kind = GOAL_TRAN_NONE;
    int pushes = 0, tries = 0;
    battle->tmr_attack = -1.0f;
    while (pushes == 0 && tries++ < 64) {
        if (battle->ChkExitCases(&q, id, kind) != 0)
            pushes++;
    }
    ASSERT_EQ(pushes, 1);
    EXPECT_EQ(id, NME_GOAL_QUORV_BOMB);
    EXPECT_EQ(kind, GOAL_TRAN_PUSH);
    // A push sets the attack timer to 4 s. The 64 calls that follow, with no time passing, push
    // nothing.
    EXPECT_FLOAT_EQ(battle->tmr_attack, 4.0f);
    for (int i = 0; i < 64; i++)
        EXPECT_EQ(battle->ChkExitCases(&q, id, kind), 0);
    EXPECT_EQ(q.zapgun.mode, ZapGun::ZAP_MODE_NONE);
    // A ball below comes first, and clears the timer.
    ballRig b({0, -2, 3}, {});
    pushes = 0;
    tries = 0;
    while (pushes == 0 && tries++ < 64)
        if (battle->ChkExitCases(&q, id, kind) != 0)
            pushes++;
    EXPECT_EQ(id, NME_GOAL_QUORV_BOWL);
    EXPECT_FLOAT_EQ(battle->tmr_attack, -1.0f);
}

TEST_F(ZapperTest, QuorvinNormalNoticesOrBattlesTheBallAndDeathStopsTheHum) {
    xrand_RandomInit();
    quorvin q(85);
    q.SelfSetup();
    q.hitPoints = 9;
    movePlayer({0, 0, 44.0f}); // code 4
    q.psyche->GoalSet(NME_GOAL_QUORV_NORMAL, 1);
    int frames = 0;
    {
        // The notice, with no animation to play, ends within its step.
        qv27test::goalRecorder seen(q.psyche);
        int32_t moveGoal = 0;
        // Records which move goal is pending, or else active, at the moment the notice goal is
        // entered.
        seen.afterEntered = [&](int32_t gid) {
            if (gid != NME_GOAL_NOTICE)
                return;
            moveGoal = q.psyMove->GIDOfPending() ? q.psyMove->GIDOfPending()
                                                 : q.psyMove->GIDOfActive();
        };
        while (!seen.Entered(NME_GOAL_NOTICE) && frames++ < 64)
            q.Process(kDt);
        EXPECT_TRUE(seen.Entered(NME_GOAL_NOTICE));
        EXPECT_EQ(moveGoal, NME_GOAL_NOMANLAND) << "while it notices";
    }

    // Out of sight at 80 units, the ball below alone moves normal on to battle with the hum alert.
    // Dying then turns the hum off.
    movePlayer({0, 0, 80.0f});
    ballRig b({0, -2, 3}, {});
    q.psyche->GoalSet(NME_GOAL_QUORV_NORMAL, 1);
    q.Process(kDt);
    frames = 0;
    while (q.psyche->GIDOfActive() == NME_GOAL_QUORV_NORMAL && frames++ < 64)
        q.Process(kDt);
    EXPECT_EQ(q.psyche->GIDInStack(NME_GOAL_QUORV_BATTLE) != nullptr, true);
    EXPECT_EQ(q.hum.state, zQuorvEngine::STATE_ALERT);
    q.DieTheGoodDeath();
    EXPECT_EQ(q.hum.state, zQuorvEngine::STATE_OFF);
}

// ---- Short models -----------------------------------------------------------------------------

TEST_F(ZapperTest, ModelsWithoutTheNamedBonesAreNotReadPastTheirEnd) {
    // The counts fall short of the gun bone, the pod bones 20 and 22, and the other bones the
    // robots name. Passing means every mode's update and render, and the bound update, complete on
    // such a rig.
    for (int32_t bones : {0, 2, 8, 19, 21, 24, 26, 27}) {
        SCOPED_TRACE(bones);
        quorvin q(85, bones);
        q.body.world().pos = {1, 2, 3};
        for (ZapGun::en_zapmod m : {ZapGun::ZAP_MODE_IDLE, ZapGun::ZAP_MODE_WARN,
                                    ZapGun::ZAP_MODE_SHOOT, ZapGun::ZAP_MODE_REPEL}) {
            q.zapgun.ModeSet(m, 0);
            q.NewTime(kDt);
            q.zapgun.Render();
        }
        // With no gun bone, the tip falls back to the world position, whose x was set to 1.
        EXPECT_FLOAT_EQ(q.zapgun.tip.x, 1.0f); // no gun bone: the tip is the model's position
        xVec3 bound{};
        q.BUpdate(&bound);
        // Neither pod's bone there: no bomb (and no hazard taken).
        if (bones < 20) {
            // Both pods are tried: a fresh goal uses one, and setting the 0x80 bit uses the other.
            // Each launch must be refused.
            zNMEGoalQuorvBomb bomb(NME_GOAL_QUORV_BOMB);
            EXPECT_FALSE(bomb.BombsAway(&q));
            bomb.flg_bomb = 0x80;
            EXPECT_FALSE(bomb.BombsAway(&q));
        }

        // The zapper runs its frame and bound update on the same short rig.
        zapper z(82, bones);
        z.Process(kDt);
        z.NewTime(kDt);
        z.BUpdate(&bound);
    }
}

} // namespace
} // namespace zappertest

// ---- The quorvin's bombs ----------------------------------------------------------------------

#include "tests/game/enemy/hazardFixture.h"
#include "game/enemy/zNMEHazLob.h"

namespace zappertest {
namespace {

// The hazard fixture with a test kind handling type 31 on the fixture's ball model, and an empty
// pool. The player stands at z 5 with the bound's centre at y 1 and no predicted motion, so lob
// targets carry no lead.
class QuorvinBombs : public haztest::fixture {
  protected:
    haztest::testKind bombKind;
    zPlayerGlobals savedPlayer{};
    xEnt player{};
    rig playerRig{20};
    void SetUp() override {
        haztest::fixture::SetUp();
        bombKind.type = 31;
        bombKind.model = ball->atomic;
        GlobalData::haztypeHandlers[31] = &bombKind;
        HAZ_Reset();
        savedPlayer = globals.player;
        playerRig.world().pos = {0, 0, 5};
        player.model = &playerRig.model;
        player.bound.type = XBOUND_TYPE_SPHERE;
        player.bound.sph = {{0, 1, 5}, 0.5f};
        globals.player.ent = &player;
        globals.player.predictSpeed = 0.0f;
        globals.player.predictTurnRate = 0.0f;
    }
    void TearDown() override {
        globals.player = savedPlayer;
        haztest::fixture::TearDown();
    }
};

TEST_F(QuorvinBombs, PodsTakeTurnsAndTheFlightIsTheDistanceOverTheSpeed) {
    quorvin q(85);
    // Pod bones 20 and 22 sit at x -1 and +1, height 2. The hazard found by its x tells which pod
    // launched.
    q.body.mats[20].pos = {-1, 2, 0};
    q.body.mats[22].pos = {1, 2, 0};
    zNMEGoalQuorvBomb bomb(NME_GOAL_QUORV_BOMB);
    for (int i = 0; i < 2; i++) {
        // The first pass sets the bit and launches from the left pod at -1; the second clears it
        // and launches from the right pod at +1.
        bomb.flg_bomb ^= 0x80; // as each bomb goal's entry does
        const bool left = (bomb.flg_bomb & 0x80) != 0;
        ASSERT_TRUE(bomb.BombsAway(&q));
        zNMEHazard* h = nullptr;
        for (int32_t s = 0; s < HAZ_POOL_SIZE; s++)
            if ((GlobalData::hazards[s].flags & HAZ_FLAG_INUSE) != 0 && GlobalData::hazards[s].pos.x == (left ? -1.0f : 1.0f))
                h = &GlobalData::hazards[s];
        ASSERT_NE(h, nullptr) << i;
        EXPECT_EQ(h->type, 31);
        EXPECT_EQ(h->owner, &q.ent.base);
        EXPECT_FLOAT_EQ(h->pos.y, 2.0f);
        EXPECT_FLOAT_EQ(h->pos.z, 0.5f); // the pod's offset along the model's at
        const xVec3 T = HAZ_LobTarget(*h);
        EXPECT_NEAR(T.y, 0.75f, 1e-5f);
        EXPECT_NEAR(T.z, 5.0f, 1e-5f);
        const xVec3 d = T - h->pos;
        // The flight time is the distance over a speed of 10, at least 0.25 s. For example, a
        // target at x 0 puts the left pod's gap at (1, -1.25, 4.5), about 4.78 long, giving about
        // 0.48 s.
        EXPECT_NEAR(h->life, std::max(0.25f, d.length() / 10.0f), 1e-5f);
    }
}

TEST_F(QuorvinBombs, AFullPoolOrARefusedTypeLaunchesNothing) {
    quorvin q(85);
    zNMEGoalQuorvBomb bomb(NME_GOAL_QUORV_BOMB);
    // A kind that refuses the launch leaves no hazard in use.
    bombKind.result = 0;
    EXPECT_FALSE(bomb.BombsAway(&q));
    int32_t live = 0;
    for (int32_t s = 0; s < HAZ_POOL_SIZE; s++)
        live += (GlobalData::hazards[s].flags & HAZ_FLAG_INUSE) != 0 ? 1 : 0;
    EXPECT_EQ(live, 0);
    bombKind.result = 1;
    // Acquires until the pool is empty. A launch with a willing kind must then fail for want of a
    // slot.
    while (HAZ_Acquire() != nullptr) {
    }
    EXPECT_FALSE(bomb.BombsAway(&q));
}

} // namespace
} // namespace zappertest
