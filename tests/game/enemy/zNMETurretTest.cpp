// Turrets: the turner's ranges, shooting rhythm and turn rate; the pop-up's hiding; the spiral's
// spin and steam jet; the turrets' mail and deaths; the barrel's vision, sweep, shots, damage,
// dust and the words it reads from its record.
#include "hazardFixture.h"

#include "core/anim/xAnim.h"
#include "core/collision/xGrid.h"
#include "core/behave/xBehaveMgr.h"
#include "core/entity/xEnt.h"
#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/str/xString.h"
#include "game/enemy/goals/zNMEGoals.h"
#include "game/enemy/zMODEnemy.h"
#include "game/enemy/zNMEMsg.h"
#include "game/enemy/zNMETurret.h"
#include "game/entity/zGrid.h"
#include "game/player/zEntPlayerAttack.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zRewardsMgr.h"
#include "game/zGlobals.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace haztest;

// One frame at sixty frames a second; the timing checks below allow a few multiples of it as
// slack.
constexpr float kDt = 1.0f / 60.0f;
constexpr float kPi = 3.14159265f;

// A turret on its own matrices (no animation player) that notes the animation picks, the
// events sent to it and how often it looked for the player.
template <class T> struct rig : T {
    xEntAsset asset{};
    xModelInstance model{};
    xModelInstance chained{};
    // Both model instances point at this one array, so a scale or pose written through either
    // shows in both. Entry 0 is the root, whose at axis gives the heading, and entry 16 stands for
    // the gun bone in the shot checks.
    xMat4x3 mats[20]{};
    // Every AnimPick call is appended here, including direct calls made by the checks themselves;
    // picked() counts over it.
    std::vector<std::pair<int32_t, int32_t>> picks; // goal, spot
    // Filled by the SysEvent override, which swallows each event, so a turret's outgoing events
    // (such as 36 on death) can be counted.
    std::vector<uint32_t> events;
    // Mutable because VisionTarget is const; only looker increments it.
    mutable int32_t looks = 0;
    // Each shot goal's start: the heading then, the clock the test keeps and the reloads
    // begun before it.
    struct shot {
        float yaw;
        float time;
        int32_t reloads;
    };
    std::vector<shot> shots;
    // sweep() sets this before each Process, so each recorded shot carries the time since the
    // sweep was forced to aim point 0.
    float clock = 0.0f;
    // Owns the bytes that dynAsset points into; only the pointer and size are handed to the
    // turret, so the vector must outlive their use.
    std::vector<uint8_t> record;

    // Gives every matrix identity axes and the asset a unit scale, then links the model chain and
    // entity before CreateConfig and SelfSetup run. The sphere bound is centred 1 above the
    // model's origin with radius 1.
    explicit rig(int32_t type) {
        this->typeId = type;
        for (xMat4x3& m : mats) {
            m = {};
            m.right = {1, 0, 0};
            m.up = {0, 1, 0};
            m.at = {0, 0, 1};
        }
        for (int i = 0; i < 3; i++)
            asset.scale[i] = 1.0f;
        model.Mat = mats;
        model.Next = &chained;
        chained.Mat = mats;
        this->ent.model = &model;
        this->ent.asset = &asset;
        this->ent.base.kind = &zNMECommonKind;
        this->ent.base.baseType = 43;
        this->ent.base.baseFlags |= 1;
        this->ent.base.eventFunc = NME_entwrap_event;
        this->ent.bound.type = XBOUND_TYPE_SPHERE;
        this->ent.bound.sph = {{0, 1, 0}, 1.0f};
        // What Init would have kept: watching and fighting normally, active.
        this->savedDetectMode = 1;
        this->savedFightMode = 1;
        this->savedStatus = static_cast<uint8_t>(NME_STAT_ACTIVE >> 24);
        this->CreateConfig(nullptr);
        this->SelfSetup();
    }
    // SelfDestroy runs first, then the model pointer is cleared, because it refers to a member of
    // this rig.
    ~rig() override {
        this->SelfDestroy();
        this->ent.model = nullptr;
    }
    // Records the pick, and on the start of a BShoot goal logs a shot with the current heading,
    // the clock and how many Reload starts came before it. It then defers to T::AnimPick, so the
    // returned hash is the real one.
    uint32_t AnimPick(int32_t gid, en_npcgspot spot, xGoal* goal) override {
        picks.push_back({gid, spot});
        if (gid == NME_GOAL_TURR_BSHOOT && spot == NME_GSPOT_START)
            shots.push_back({yaw(), clock, picked(NME_GOAL_TURR_RELOAD, NME_GSPOT_START)});
        return T::AnimPick(gid, spot, goal);
    }
    // Returns 1 without forwarding, so events go nowhere except into the events list.
    int32_t SysEvent(xBase*, xBase*, uint32_t event, const float*, xParamWidget, uint32_t,
                     int32_t*) override {
        events.push_back(event);
        return 1;
    }
    // An "Enemy:VQ:Turret" (or shorter) record with the arc and flag words and links.
    void giveRecord(uint32_t fixed, float arc, uint32_t flags, uint8_t links = 0) {
        // The fixed part plus 32 zero bytes per link. For example, fixed 116 with 2 links gives
        // 180 bytes.
        record.assign(fixed + 32u * links, 0);
        // Writes a word most significant byte first, but only when all four bytes fit inside the
        // fixed part. With fixed 104 the arc at 96..99 is written, while the flags at 104..107 are
        // not, since 108 exceeds 104.
        auto put = [&](uint32_t at, uint32_t w) {
            if (at + 4 <= fixed)
                for (int i = 0; i < 4; i++)
                    record[at + i] = uint8_t(w >> (24 - 8 * i));
        };
        // The float's bits are copied into an integer so put can write them byte by byte in the
        // same order as the flags.
        uint32_t a = 0;
        std::memcpy(&a, &arc, 4);
        put(96, a);
        put(104, flags);
        // Set on every call because assign may reallocate the vector and leave an older pointer
        // stale.
        this->dynAsset = record.data();
        this->dynAssetSize = uint32_t(record.size());
        // Matches the 32-byte link records appended after the fixed part.
        this->ent.base.linkCount = links;
    }
    int32_t active() const { return this->psyche->GIDOfActive(); }
    // Counts the recorded picks that match both the goal and the spot.
    int32_t picked(int32_t gid, int32_t spot) const {
        int32_t n = 0;
        for (auto& p : picks)
            n += p.first == gid && p.second == spot;
        return n;
    }
    // The root's heading about the vertical axis: 0 when facing +Z and pi/2 when facing +X, so at
    // = (1,0,0) gives 1.5708.
    float yaw() const { return std::atan2(mats[0].at.x, mats[0].at.z); }
};

// Same rig, but each VisionTarget call is counted before being passed on, so the vision rate can
// be measured.
template <class T> struct looker : rig<T> {
    using rig<T>::rig;
    uint32_t VisionTarget(xEnt* t, int32_t a, int32_t b) const override {
        this->looks++;
        return T::VisionTarget(t, a, b);
    }
};

// Counts the calls to the Barrel::EmitDust replacement installed in SetUp.
int32_t gDust = 0;
void noteDust(zNMECommon*) {
    gDust++;
}

class zNMETurretTest : public fixture {
  protected:
    // Snapshots of the player globals and current-player index, taken in SetUp and written back in
    // TearDown, since every test overwrites them.
    zPlayerGlobals savedPlayer{};
    int32_t savedCurrent = 0;
    // globals.player.ent points at this member for the whole test, so it must stay alive until
    // TearDown restores the snapshot.
    xEnt player{};
    xEntFrame frame{};
    xModelInstance playerModel{};
    xMat4x3 playerMat{};

    void SetUp() override {
        fixture::SetUp();
        // The generator runs on from test to test, as it does from scene to scene: a
        // barrel's sweep picks its first end from it.
        xrand_RandomInit();
        // Puts each hazard type's handler from saved back into the global table and prepares it
        // with the ball's atomic as its model, so shots fired by barrels have working handlers.
        for (int32_t t = 0; t < HAZ_TYPE_COUNT; t++) {
            GlobalData::haztypeHandlers[t] = saved[t];
            saved[t]->ScenePrepare();
            saved[t]->model = ball->atomic;
        }
        // The goal types are registered only after the behaviour manager is powered on and
        // started; if registration does not return 1, the test stops.
        xBehaveMgr_PowerOn();
        xBehaveMgr_Startup();
        ASSERT_EQ(zNMEGoals_RegisterTypes(xBehaveMgr_GetSelf()->GetFactory()), 1);
        savedPlayer = globals.player;
        savedCurrent = gCurrentPlayer;
        // Cleared here and again in TearDown because the spiral and vision tables set bits in it.
        NME::GlobalData::flg_wonder = 0;
        gDust = 0;
        // Swaps the dust emitter for the counter; savedDust already holds the original, taken when
        // the fixture was built.
        Barrel::EmitDust = noteDust;
        // The player starts 100 along +Z, farther than any distance at which the tables below
        // expect a turret to react under the default modes.
        placePlayer({0, 0, 100});
    }
    // Restores the dust emitter, empties the hazard pool and shuts the behaviour manager down
    // before clearing the handlers' models and restoring the player globals.
    void TearDown() override {
        Barrel::EmitDust = savedDust;
        HAZ_Reset();
        xBehaveMgr_Shutdown();
        for (int32_t t = 0; t < HAZ_TYPE_COUNT; t++) {
            saved[t]->model = nullptr;
            saved[t]->ScenePrepare();
        }
        globals.player = savedPlayer;
        gCurrentPlayer = savedCurrent;
        NME::GlobalData::flg_wonder = 0;
        fixture::TearDown();
    }
    // Builds an identity matrix at the given point and a 0.5 sphere 2 above it. It also sets
    // health to 3 of 3, zeroes the damage and control-grace timers and the control owner, and sets
    // the hit damage time to 0.5.
    void placePlayer(const xVec3& at) {
        playerMat = {};
        playerMat.right = {1, 0, 0};
        playerMat.up = {0, 1, 0};
        playerMat.at = {0, 0, 1};
        playerMat.pos = at;
        playerModel.Mat = &playerMat;
        player.model = &playerModel;
        player.frame = &frame;
        player.bound.type = XBOUND_TYPE_SPHERE;
        player.bound.sph = {at + xVec3{0, 2, 0}, 0.5f};
        zPlayerGlobals& p = globals.player;
        p.ent = &player;
        p.currentCharData = &p.tamblorData;
        p.tamblorData.Health = 3;
        p.tamblorData.MaxHealth = 3;
        p.damageTimer = 0.0f;
        p.controlGraceTime = 0.0f;
        p.controlOwner = 0;
        p.g.DamageTimeHit = 0.5f;
        gCurrentPlayer = 0;
    }
    // Moves the matrix and the bound centre together, keeping the 2-unit lift; health and timers
    // are left alone.
    void movePlayer(const xVec3& at) {
        playerMat.pos = at;
        player.bound.sph.center = at + xVec3{0, 2, 0};
    }
    // Stops half a step short so float drift adds no extra frame. For example, 0.2 s at kDt runs
    // 12 frames, because 12/60 is not below 0.2 - 1/120.
    template <class T> void run(T& t, float seconds, float dt = kDt) {
        for (float s = 0.0f; s < seconds - 0.5f * dt; s += dt)
            t.Process(dt);
    }
    // The mail is addressed to the turret itself, carries the chosen kind and an amount of 1, and
    // is built with the turret's own selfMail.
    static NMEMsg damage(zNMECommon& to, int32_t kind) {
        NMEMsg m = to.selfMail(NME_MSG_DAMAGE, NME_DATA_DAMAGE);
        m.data.damage.kind = kind;
        m.data.damage.amount = 1;
        return m;
    }
    static NMEMsg stun(zNMECommon& to) {
        NMEMsg m = to.selfMail(NME_MSG_STUN, NME_DATA_STUN);
        m.data.stun.tym_stuntime = 1.0f;
        return m;
    }
    // Initialised when the fixture is built, before SetUp replaces Barrel::EmitDust, so it keeps
    // the real emitter.
    void (*savedDust)(zNMECommon*) = Barrel::EmitDust;
};

// AnimPick returns animation ids as string hashes, so expected names are hashed the same way.
uint32_t H(const char* s) {
    return xStrHash(s);
}

// ---- the simple turrets --------------------------------------------------------------------

TEST_F(zNMETurretTest, TheTurnerWakesWithin15LetsGoBeyond20AndShootsEveryFiveSeconds) {
    rig<zNMETurTurner> t(63);
    t.Reset();
    // The first frame settles the brain into the ready goal, with the player still 100 away.
    t.Process(kDt);
    EXPECT_EQ(t.active(), NME_GOAL_TURR_TREADY);
    movePlayer({0, 5, 15.1f}); // height does not count
    run(t, 0.2f);
    EXPECT_EQ(t.active(), NME_GOAL_TURR_TREADY) << "15 is not nearer than 15";
    movePlayer({0, 5, 14.9f});
    // Two frames are enough for the goal to switch once the player is inside 15.
    run(t, 2 * kDt);
    EXPECT_EQ(t.active(), NME_GOAL_TURR_TTURN);
    EXPECT_GE(t.picked(NME_GOAL_TURR_TTURN, NME_GSPOT_START), 1);
    // 19.9 is between the wake distance of 15 and the release distance of 20, so turning
    // continues.
    movePlayer({0, 0, 19.9f});
    run(t, 0.5f);
    EXPECT_EQ(t.active(), NME_GOAL_TURR_TTURN) << "the ranges overlap";
    movePlayer({0, 0, 20.1f});
    run(t, 2 * kDt);
    EXPECT_EQ(t.active(), NME_GOAL_TURR_TREADY);

    // The shooting rhythm: TShoot pushed 5 s after TTurn entered, then again 5 s after it
    // resumed. (No animation plays here: the shooting goal is popped as its outro's end
    // would pop it.)
    movePlayer({0, 0, 10});
    // Collects the times at which a new TShoot start pick appears, measured from the first frame
    // after the player moves to 10.
    std::vector<float> pushes;
    float time = 0.0f;
    int32_t was = t.picked(NME_GOAL_TURR_TSHOOT, NME_GSPOT_START);
    for (int i = 0; i < 60 * 12; i++) {
        t.Process(kDt);
        time += kDt;
        if (t.picked(NME_GOAL_TURR_TSHOOT, NME_GSPOT_START) != was) {
            pushes.push_back(time);
            EXPECT_EQ(t.active(), NME_GOAL_TURR_TSHOOT);
            // Pops the shooting goal by hand; the next frames then resume TTurn and start its 5 s
            // wait again.
            t.psyche->GoalPop(0, 0);
        }
        // Re-read after the pop, so one shooting goal is counted only once.
        was = t.picked(NME_GOAL_TURR_TSHOOT, NME_GSPOT_START);
    }
    ASSERT_GE(pushes.size(), 2u);
    // The first shot comes 5 s after the move to 10 put the turner back into TTurn, give or take
    // four frames.
    EXPECT_NEAR(pushes[0], 5.0f, 4 * kDt);
    EXPECT_GE(pushes[1] - pushes[0], 5.0f) << "a fresh 5 s after the shooting";
    EXPECT_NEAR(pushes[1] - pushes[0], 5.0f, 10 * kDt);
    EXPECT_GE(t.picked(NME_GOAL_TURR_TSHOOT, NME_GSPOT_START), 2) << "Shoot_Prep";
    EXPECT_GE(t.picked(NME_GOAL_TURR_TTURN, NME_GSPOT_RESUME), 1) << "TTurn resumed";
}

TEST_F(zNMETurretTest, TheTurnerTurnsAtMostAQuarterPiASecondLandsExactlyAndNotWithinOneUnit) {
    rig<zNMETurTurner> t(64);
    t.Reset();
    movePlayer({10, 0, 0}); // a quarter turn to the right
    t.Process(kDt);
    t.Process(kDt);
    ASSERT_EQ(t.active(), NME_GOAL_TURR_TTURN);
    const float before = t.yaw();
    // One 0.1 s step at pi/4 rad/s turns 0.0785 rad.
    t.Process(0.1f);
    EXPECT_NEAR(t.yaw() - before, kPi / 4 * 0.1f, 1e-3f);
    // 25 steps of 0.0785 rad add up to 1.96 rad, more than the pi/2 needed, so an exact landing on
    // +X shows the turn is clamped rather than overshooting.
    run(t, 2.5f, 0.1f);
    EXPECT_NEAR(t.mats[0].at.x, 1.0f, 1e-5f) << "landed on the player's direction";
    EXPECT_NEAR(t.mats[0].at.z, 0.0f, 1e-5f);

    // Within 1 unit horizontally (height does not count) it does not turn at all.
    movePlayer({-0.6f, 3.0f, 0.6f});
    const xVec3 at = t.mats[0].at;
    run(t, 1.0f);
    EXPECT_EQ(t.active(), NME_GOAL_TURR_TTURN);
    // Compared exactly, since no turn at all is expected.
    EXPECT_EQ(t.mats[0].at.x, at.x);
    EXPECT_EQ(t.mats[0].at.z, at.z);
}

TEST_F(zNMETurretTest, ThePopupHidesWithPopDownRaisesWithin15AndIsDrawnSmall) {
    rig<zNMETurPopup> p(62);
    p.Reset();
    p.Process(kDt);
    EXPECT_EQ(p.active(), NME_GOAL_TURR_PDORMANT);
    // These direct calls also land in picks, which the later checks only count with at-least
    // tests.
    EXPECT_EQ(p.AnimPick(NME_GOAL_TURR_PDORMANT, NME_GSPOT_START, nullptr), H("Pop_Down"));
    EXPECT_EQ(p.AnimPick(NME_GOAL_TURR_PDORMANT, NME_GSPOT_RESUME, nullptr), H("Pop_Up"));
    EXPECT_EQ(p.model.Scale.x, 0.45f);
    EXPECT_EQ(p.chained.Scale.z, 0.45f) << "every chained instance";
    // 14 along X is within 15; only the horizontal distance matters.
    movePlayer({14, 0, 0});
    run(p, 2 * kDt);
    EXPECT_EQ(p.active(), NME_GOAL_TURR_PALERT);
    // Just under 5 s of alert keeps the pop-up waiting; the next 0.2 s crosses 5 s.
    run(p, 4.9f);
    EXPECT_EQ(p.active(), NME_GOAL_TURR_PALERT);
    run(p, 0.2f);
    EXPECT_EQ(p.active(), NME_GOAL_TURR_PPATALPHA) << "shooting after 5 s";
    EXPECT_GE(p.picked(NME_GOAL_TURR_PPATALPHA, NME_GSPOT_START), 1);
    // Popped by hand because no animation plays to end the shooting goal.
    p.psyche->GoalPop(0, 0);
    EXPECT_EQ(p.active(), NME_GOAL_TURR_PALERT);
    // 20.5 is past the 20 at which the pop-up lowers again.
    movePlayer({20.5f, 0, 0});
    run(p, 2 * kDt);
    EXPECT_EQ(p.active(), NME_GOAL_TURR_PDORMANT);
    // The scale is overwritten and one frame is run, to show it is applied again each frame rather
    // than only once.
    p.model.Scale = {1, 1, 1};
    p.Process(kDt);
    EXPECT_EQ(p.model.Scale.y, 0.45f) << "set again every frame";

    rig<zNMETurSpiral> s(61);
    s.Reset();
    s.Process(kDt);
    EXPECT_EQ(s.model.Scale.x, 0.35f);
    EXPECT_EQ(s.chained.Scale.y, 0.35f);
}

TEST_F(zNMETurretTest, TheSpiralStartsWithin25OnlyForALivingSeenPlayerSpinsAndStopsBeyond30) {
    rig<zNMETurSpiral> s(61);
    s.Reset();
    movePlayer({0, 0, 24});
    // Each row lists the health, the flg_wonder bits, the distance and the expected goal. A dead
    // player, bit 0x8 of flg_wonder, or 25.5 (past 25) each keep the spiral idle.
    struct {
        int32_t health;
        uint32_t wonder;
        float dist;
        int32_t goal;
    } cases[] = {
        {3, 0, 24.0f, NME_GOAL_TURR_SPIRAL}, {0, 0, 24.0f, NME_GOAL_TURR_IDLE},
        {3, 0x8, 24.0f, NME_GOAL_TURR_IDLE}, {3, 0, 25.5f, NME_GOAL_TURR_IDLE},
    };
    for (auto& c : cases) {
        globals.player.tamblorData.Health = c.health;
        NME::GlobalData::flg_wonder = c.wonder;
        movePlayer({0, 0, c.dist});
        // Reset before each row, so every case starts from idle rather than from the previous
        // row's goal.
        s.Reset();
        run(s, 3 * kDt);
        EXPECT_EQ(s.active(), c.goal) << c.health << " " << c.wonder << " " << c.dist;
    }
    NME::GlobalData::flg_wonder = 0;
    globals.player.tamblorData.Health = 3;
    s.Reset();
    movePlayer({0, 0, 20});
    run(s, 3 * kDt);
    ASSERT_EQ(s.active(), NME_GOAL_TURR_SPIRAL);
    const float before = s.yaw();
    s.Process(0.1f);
    // remainder folds the difference into -pi..pi, so a heading that crosses the pi seam still
    // reads as the small turn. At 4.71239 rad/s, 0.1 s gives 0.471239 in either direction.
    float turned = std::remainder(s.yaw() - before, 2 * kPi);
    EXPECT_NEAR(std::fabs(turned), 0.471239f, 1e-3f) << "4.71239 rad/s";
    // 29.5 is still within the 30 at which spinning stops; 30.5 is not.
    movePlayer({0, 0, 29.5f});
    run(s, 0.5f);
    EXPECT_EQ(s.active(), NME_GOAL_TURR_SPIRAL);
    movePlayer({0, 0, 30.5f});
    run(s, 2 * kDt);
    EXPECT_EQ(s.active(), NME_GOAL_TURR_IDLE);
}

TEST_F(zNMETurretTest, TheSteamRayHurtsAlongTheForwardAxisBelow15EveryFiveOrSixFrames) {
    rig<zNMETurSpiral> s(61);
    s.Reset();
    // The bound's centre 1 above the model: the nozzle 2 above it. The player's bound sits at
    // that height 14 ahead.
    movePlayer({0, 0, 14});
    run(s, 2 * kDt);
    ASSERT_EQ(s.active(), NME_GOAL_TURR_SPIRAL);
    // EmitSteam is called on the goal directly, so the nozzle's axis can be pinned each frame.
    auto* goal = static_cast<zNMEGoalTurrSpiral*>(s.psyche->FindGoal(NME_GOAL_TURR_SPIRAL));
    // Tests while hardly turning: frames of a millionth of a second.
    std::vector<int32_t> hits;
    // Each call restores the +Z axis, the damage timer and full health, so a hit shows only as
    // health below 3 on that call.
    for (int i = 0; i < 40; i++) {
        s.mats[0].right = {1, 0, 0};
        s.mats[0].at = {0, 0, 1};
        globals.player.damageTimer = 0.0f;
        globals.player.tamblorData.Health = 3;
        goal->EmitSteam(&s, 1e-6f);
        if (globals.player.tamblorData.Health < 3)
            hits.push_back(i);
    }
    // At least four hits in 40 calls, with five or six calls between hits.
    ASSERT_GE(hits.size(), 4u);
    for (size_t i = 1; i < hits.size(); i++) {
        const int32_t skipped = hits[i] - hits[i - 1] - 1;
        EXPECT_TRUE(skipped == 5 || skipped == 6) << skipped;
    }
    // 16 ahead is past the jet's 15; behind it and off its line nothing either.
    for (xVec3 at : {xVec3{0, 0, 16.0f}, xVec3{0, 0, -5.0f}, xVec3{3, 0, 8}}) {
        movePlayer(at);
        for (int i = 0; i < 8; i++) {
            globals.player.damageTimer = 0.0f;
            globals.player.tamblorData.Health = 3;
            goal->EmitSteam(&s, 1e-6f);
            EXPECT_EQ(globals.player.tamblorData.Health, 3) << at.x << " " << at.z;
        }
    }
}

TEST_F(zNMETurretTest, TurnerAndPopupDieAtAnyDamageTheSpiralIgnoresItTheDeadSwallowIt) {
    rig<zNMETurTurner> t(65);
    rig<zNMETurPopup> p(62);
    rig<zNMETurSpiral> s(61);
    // One frame each, so every brain has entered its first goal before mail arrives.
    for (zNMECommon* n : std::initializer_list<zNMECommon*>{&t, &p, &s}) {
        n->Reset();
        n->Process(kDt);
    }
    for (zNMECommon* n : std::initializer_list<zNMECommon*>{&t, &p}) {
        // Kind 0 is enough to kill the turner and the pop-up. After death, further damage and stun
        // mail still returns 1.
        NMEMsg m = damage(*n, 0);
        EXPECT_EQ(zNMEMsg_Deliver(&m, n), 1);
        n->Process(kDt);
        EXPECT_EQ(n->psyche->GIDOfActive(), NME_GOAL_TURR_DEAD);
        NMEMsg again = damage(*n, 1);
        NMEMsg st = stun(*n);
        EXPECT_EQ(zNMEMsg_Deliver(&again, n), 1) << "swallowed by the dead goal";
        EXPECT_EQ(zNMEMsg_Deliver(&st, n), 1);
    }
    // The spiral returns 0 for damage and stays idle.
    NMEMsg m = damage(s, 1);
    EXPECT_EQ(zNMEMsg_Deliver(&m, &s), 0);
    s.Process(kDt);
    EXPECT_EQ(s.active(), NME_GOAL_TURR_IDLE);

    // The first death sends no "Death"; after a reset the second one does.
    EXPECT_TRUE(t.events.empty());
    // After the first death the dead goal reads mode 5, and no event was sent.
    auto* dead = static_cast<zNMEGoalDead*>(t.psyche->FindGoal(NME_GOAL_TURR_DEAD));
    EXPECT_EQ(dead->mode, 5);
    t.Reset();
    t.Process(kDt);
    ASSERT_EQ(t.active(), NME_GOAL_TURR_TREADY);
    // After a reset, a kind 4 hit kills again, and this time exactly one event, 36, goes out.
    m = damage(t, 4);
    zNMEMsg_Deliver(&m, &t);
    t.Process(kDt);
    ASSERT_EQ(t.events.size(), 1u);
    EXPECT_EQ(t.events[0], 36u);

    // Without a brain, damage still counts as handled.
    rig<zNMETurTurner> brainless(63);
    // Removes the brain. TypeHandleMail then still returns 1 for damage, but 0 for respawn mail.
    brainless.SelfDestroy();
    m = damage(brainless, 2);
    EXPECT_EQ(brainless.TypeHandleMail(&m), 1);
    NMEMsg other = brainless.selfMail(NME_MSG_RESPAWN, NME_DATA_RESPAWN);
    EXPECT_EQ(brainless.TypeHandleMail(&other), 0);

    // The spiral's hurt goal swallows damage and stun too.
    zNMEGoalTurrHurt hurt(NME_GOAL_TURR_HURT);
    NMEMsg st = stun(s);
    EXPECT_EQ(hurt.GoalHandleMail(&m), 1);
    EXPECT_EQ(hurt.GoalHandleMail(&st), 1);
    EXPECT_EQ(hurt.GoalHandleMail(&other), 0);
}

// Every turret kind that dies of a hit is checked and penetrated by classes 0x18, which files
// it in the enemies' grid, where the player's attack spheres look: a spin beside a turner or
// a pop-up kills it, one beside a barrel costs it its hit point, and the spiral, found as
// well, shrugs it off.
TEST_F(zNMETurretTest, ThePlayersSpinFindsEachTurretInTheEnemiesGrid) {
    // The global box is grown to ±50 before zGridInit, so the grid spans the turrets at ±10.
    xEntSceneInit();
    const xVec3 lower = {-50, 0, -50}, upper = {50, 0, 50};
    xEntGrowGlobalBoundingBox(&lower);
    xEntGrowGlobalBoundingBox(&upper);
    zGridInit(nullptr);
    // The spin power-up is set before any spin sphere is tested.
    globals.player.powerUp[ZPLAYER_POWERUP_KARATESPIN] = 1;
    rig<zNMETurTurner> t(63);
    rig<zNMETurPopup> p(62);
    rig<zNMETurBarrel> b(58);
    rig<zNMETurSpiral> s(61);
    const struct {
        zNMECommon* turret;
        xVec3 at;
        int32_t goalAfter; // the goal after the spin's blow
    } cases[] = {
        {&t, {10, 0, 10}, NME_GOAL_TURR_DEAD},
        {&p, {-10, 0, 10}, NME_GOAL_TURR_DEAD},
        {&b, {10, 0, -10}, NME_GOAL_TURR_DEAD},
        {&s, {-10, 0, -10}, NME_GOAL_TURR_IDLE},
    };
    for (const auto& c : cases) {
        zNMECommon& n = *c.turret;
        SCOPED_TRACE(n.typeId);
        // The root matrix is moved before Reset, so each turret starts at its own corner.
        static_cast<xMat4x3*>(n.ent.model->Mat)->pos = c.at;
        n.Reset();
        // What set-up gives an enemy entity: shown, attackable, of the NPCs' collision class.
        n.ent.base.baseFlags |= XBASE_IS_ENTITY;
        n.ent.flags |= XENT_VISIBLE;
        n.ent.extraFlags |= XENT_HITTABLE;
        n.ent.collisionType = XENT_COLLTYPE_NPC;
        n.ent.gridBound.data = &n.ent;
        // The cell indices are set to -1 before the first zGridUpdateEnt files the entity.
        n.ent.gridBound.gx = n.ent.gridBound.gz = -1;
        EXPECT_EQ(n.ent.collCheckMask, 0x18);
        EXPECT_EQ(n.ent.collPenMask, 0x18);
        n.ent.bound.type = XBOUND_TYPE_SPHERE;
        // Spin centre (x+0.7, 0.8, z) against turret centre (x, 0.7, z): the distance is sqrt(0.49
        // + 0.01) = 0.707, under the radii sum of 1.0, so they overlap.
        n.ent.bound.sph = {c.at + xVec3{0, 0.7f, 0}, 0.7f};
        // The bound is updated before zGridUpdateEnt so the entity is filed by its current sphere.
        xBoundUpdate(&n.ent.bound);
        zGridUpdateEnt(&n.ent);
        EXPECT_EQ(n.ent.gridBound.grid, &npcs_grid);
        n.Process(kDt);

        // The spin's sphere (radius 0.3) 0.7 out from the turret's side.
        xBound spin = {};
        xBoundMakeSphere(spin, c.at + xVec3{0.7f, 0.8f, 0}, 0.3f);
        EXPECT_EQ(AttackBoundCollide(&player, nullptr, &spin, PLYRATAK_SPIN), 1);
        n.Process(kDt);
        EXPECT_EQ(n.psyche->GIDOfActive(), c.goalAfter);
        // Far from every turret the spin finds nothing.
        xBoundMakeSphere(spin, {0, 0.8f, 0}, 0.3f);
        EXPECT_EQ(AttackBoundCollide(&player, nullptr, &spin, PLYRATAK_SPIN), 0);
    }
    // Each turret leaves the grid before zGridExit, while the rigs are still alive.
    for (zNMECommon* n : std::initializer_list<zNMECommon*>{&t, &p, &b, &s})
        xGridRemove(&n->ent.gridBound);
    zGridExit(nullptr);
}

TEST_F(zNMETurretTest, EachKindPicksItsAnimations) {
    rig<zNMETurTurner> t(63);
    rig<zNMETurSpiral> s(61);
    rig<zNMETurBarrel> b(58);
    rig<zNMETurret> base(57);
    struct {
        zNMECommon* who;
        int32_t goal;
        int32_t spot;
        const char* anim;
    } cases[] = {
        {&t, NME_GOAL_TURR_TREADY, 32, "Idle"},          {&t, NME_GOAL_TURR_TTURN, 33, "Idle_Alert"},
        {&t, NME_GOAL_TURR_TSHOOT, 33, "Shoot_Prep"},    {&t, NME_GOAL_TURR_TSHOOT, 34, "Shoot_Loop"},
        {&t, NME_GOAL_TURR_TSHOOT, 35, "Shoot_Done"},    {&t, NME_GOAL_TURR_DEAD, 32, "Idle"},
        {&s, NME_GOAL_TURR_IDLE, 32, "Idle_Alert"},      {&s, NME_GOAL_TURR_HURT, 32, "Damage"},
        {&s, NME_GOAL_TURR_SPIRAL, 32, "Shoot_Prep"},    {&s, NME_GOAL_TURR_SPIRAL, 33, "Shoot_Loop"},
        {&s, NME_GOAL_TURR_SPIRAL, 35, "Shoot_Done"},    {&s, NME_GOAL_TURR_SPIRAL, 34, "Shoot_Prep"},
        {&b, NME_GOAL_TURR_RELOAD, 32, "Reload"},        {&b, NME_GOAL_TURR_BTURN, 32, "Idle_Alert"},
        {&b, NME_GOAL_TURR_BSHOOT, 32, "Shoot"},         {&b, NME_GOAL_TURR_BHURT, 32, "Damage"},
        {&b, NME_GOAL_TURR_BIDLE, 32, "Pop_Down"},       {&b, NME_GOAL_TURR_BIDLE, 36, "Idle_Alert"},
        {&b, NME_GOAL_TURR_DEAD, 32, "Idle"},            {&base, NME_GOAL_TURR_BSHOOT, 34, "Idle"},
    };
    // The spots are raw numbers cast to en_npcgspot. For the spiral, spot 34 gives Shoot_Prep, as
    // spot 32 does.
    for (auto& c : cases)
        EXPECT_EQ(c.who->AnimPick(c.goal, static_cast<en_npcgspot>(c.spot), nullptr), H(c.anim))
            << c.anim << " " << (c.goal & 0xFF) << " " << c.spot;
    // Type 57 is built as a plain zNMETurret, and its psyche stays null.
    EXPECT_EQ(base.psyche, nullptr) << "a plain turret has no brain";
}

// ---- the barrel turret ---------------------------------------------------------------------

TEST_F(zNMETurretTest, TheBarrelsVisionTable) {
    rig<zNMETurBarrel> b(58);
    b.Reset();
    struct {
        int32_t detect;
        int32_t fight;
        uint32_t wonder;
        float dist;
        uint32_t vision;
    } cases[] = {
        {1, 1, 0, 36.9f, 0}, {1, 1, 0, 37.5f, 3}, {1, 1, 0, 39.0f, 4}, {1, 1, 0, 41.0f, 5},
        {1, 1, 0, 42.5f, 8}, {0, 1, 0, 0.5f, 8},  {2, 1, 0, 39.0f, 4}, {2, 1, 0, 80.0f, 4},
        {2, 1, 0, 30.0f, 0}, {1, 2, 0, 41.0f, 0}, {1, 0, 0, 41.0f, 4}, {1, 0, 0, 80.0f, 4},
        {1, 1, 0x2, 5.0f, 8},
    };
    for (auto& c : cases) {
        b.detectMode = c.detect;
        b.fightMode = c.fight;
        NME::GlobalData::flg_wonder = c.wonder;
        // The 0.6 and 0.8 factors make the horizontal distance exactly d; the height of 7 is added
        // on top.
        movePlayer({c.dist * 0.6f, 7.0f, c.dist * 0.8f});
        EXPECT_EQ(b.VisionTarget(&player, 4, 4), c.vision)
            << c.detect << " " << c.fight << " " << c.dist;
    }
}

TEST_F(zNMETurretTest, TheBarrelLooksOnAFifthOfFramesRaisesAtFourAndLowersAboveFive) {
    looker<zNMETurBarrel> b(58);
    b.Reset();
    movePlayer({0, 0, 39}); // vision 4
    b.Process(kDt);
    b.looks = 0;
    // 6000 frames, so the ratio of looks to frames can be measured to within 0.025.
    const int frames = 6000;
    for (int i = 0; i < frames; i++)
        b.Process(kDt);
    EXPECT_NEAR(float(b.looks) / frames, 0.21f, 0.025f);
    auto* idle = static_cast<zNMEGoalCommon*>(b.psyche->FindGoal(NME_GOAL_TURR_BIDLE));
    EXPECT_EQ(idle->anid, H("Idle_Alert")) << "raised (no animation plays here, so not from Idle)";
    // At 43 the vision value reaches 8, and the barrel lowers again.
    movePlayer({0, 0, 43}); // vision 8
    run(b, 1.0f);
    EXPECT_EQ(idle->anid, H("Pop_Down"));
    EXPECT_EQ(b.active(), NME_GOAL_TURR_BIDLE);
    // At 30 the vision value is 0, so the barrel leaves idle for BTurn.
    movePlayer({0, 0, 30});
    run(b, 1.0f);
    EXPECT_EQ(b.active(), NME_GOAL_TURR_BTURN);
}

// The shots of a barrel started at aim point 0: the model's heading when each shot goal
// begins, and the time and reloads before each.
template <class B> auto sweep(B& b, int32_t count, float seconds) {
    // Waits up to 5 s for BTurn. It then forces aim point 0, clears the sweep flag and substate,
    // and clears the shots, so the random first end SetUp leaves in play does not matter.
    float time = 0.0f;
    b.Process(kDt);
    while (b.active() != NME_GOAL_TURR_BTURN && time < 5.0f) {
        b.Process(kDt);
        time += kDt;
    }
    auto* turn = static_cast<zNMEGoalTurrBTurn*>(b.psyche->FindGoal(NME_GOAL_TURR_BTURN));
    turn->idx_aim = 0;
    turn->flg_sweep = 0;
    turn->substate = 0;
    b.shots.clear();
    // Stops at the time limit or once count shots are logged; b.clock is set to the time measured
    // from the forced start.
    for (time = 0.0f; time < seconds && int32_t(b.shots.size()) < count; time += kDt) {
        b.clock = time;
        b.Process(kDt);
    }
    // Trims the list to exactly count shots.
    if (int32_t(b.shots.size()) > count)
        b.shots.resize(count);
    return b.shots;
}

TEST_F(zNMETurretTest, TheSweepFiresAtEveryAimPointTwiceAtEachEndWithPausesOnlyWithReloads) {
    struct {
        int32_t type;
        int32_t n;
        float pause;
        bool reloadAtLast; // at the far end (aim point n - 1)
    } variants[] = {{58, 5, 1.75f, true}, {59, 7, 1.0f, false}, {60, 11, 0.00001f, true}};
    for (auto& v : variants) {
        SCOPED_TRACE(v.type);
        rig<zNMETurBarrel> b(v.type);
        b.giveRecord(116, 90.0f, 0);
        b.Reset();
        movePlayer({0, 0, 20});
        const int32_t n = v.n;
        // 2n + 3 shots cover one pass out, one pass back, and the first three points of the next
        // pass.
        const auto shots = sweep(b, 2 * n + 3, 60.0f);
        ASSERT_EQ(int32_t(shots.size()), 2 * n + 3);
        // Aim point i lies i steps of 90 / (n - 1) degrees along the arc from the first one,
        // which is 45 degrees off the barrel's rest heading.
        const float step = (kPi / 2) / float(n - 1);
        EXPECT_NEAR(std::fabs(shots[0].yaw), kPi / 4, 1e-3f);
        const float dir = shots[1].yaw > shots[0].yaw ? 1.0f : -1.0f;
        std::vector<int32_t> got, want;
        for (const auto& s : shots)
            got.push_back(int32_t(std::lround((s.yaw - shots[0].yaw) * dir / step)));
        for (int32_t i = 0; i < n; i++)
            want.push_back(i);
        for (int32_t i = n - 1; i >= 0; i--)
            want.push_back(i);
        // The far end n - 1 and the near end 0 each appear twice in a row, because the turn back
        // fires on arrival too.
        want.push_back(0);
        want.push_back(1);
        want.push_back(2);
        EXPECT_EQ(got, want);
        // The second shot at the far end: after the pause with a reload, at once without.
        const float gapFar = shots[n].time - shots[n - 1].time;
        const float gapNear = shots[2 * n].time - shots[2 * n - 1].time;
        EXPECT_EQ(shots[n].reloads - shots[n - 1].reloads, v.reloadAtLast ? 1 : 0);
        EXPECT_EQ(shots[2 * n].reloads - shots[2 * n - 1].reloads, 1) << "always at aim point 0";
        EXPECT_NEAR(gapFar, v.reloadAtLast ? v.pause : 0.0f, 6 * kDt);
        EXPECT_NEAR(gapNear, v.pause, 6 * kDt);
    }
}

TEST_F(zNMETurretTest, AnArcUnderOneDegreeNeverSweepsAndAShortRecordHasNoArc) {
    // A 0.9 degree arc and a 96-byte record that holds no arc both fire 8 shots without leaving
    // heading 0.
    for (auto rec : {std::pair<uint32_t, float>{116, 0.9f}, {96, 90.0f}}) {
        rig<zNMETurBarrel> b(58);
        b.giveRecord(rec.first, rec.second, 1, 2);
        b.Reset();
        movePlayer({0, 0, 20});
        const auto shots = sweep(b, 8, 40.0f);
        ASSERT_EQ(shots.size(), 8u) << rec.first;
        for (const auto& s : shots)
            EXPECT_NEAR(s.yaw, 0.0f, 1e-3f) << rec.first;
    }
    // The words are read only when the fixed part holds them, whatever the links.
    rig<zNMETurBarrel> b(58);
    struct {
        uint32_t fixed;
        uint8_t links;
        float arc;
        uint32_t flags;
    } cases[] = {{116, 0, 90.0f, 1}, {116, 3, 90.0f, 1}, {100, 1, 90.0f, 0},
                 {104, 0, 90.0f, 0}, {108, 2, 90.0f, 1}, {96, 0, 0.0f, 0}};
    for (auto& c : cases) {
        b.giveRecord(c.fixed, 90.0f, 1, c.links);
        EXPECT_EQ(b.AssetArcDegrees(), c.arc) << c.fixed;
        EXPECT_EQ(b.AssetFlags(), c.flags) << c.fixed;
    }
    b.giveRecord(116, 90.0f, 1, 2);
    // Forty bytes is fewer than the fixed part plus two links, so both words read as zero.
    b.dynAssetSize = 40; // fewer bytes than its links
    EXPECT_EQ(b.AssetArcDegrees(), 0.0f);
    EXPECT_EQ(b.AssetFlags(), 0u);
    b.dynAsset = nullptr;
    EXPECT_EQ(b.AssetArcDegrees(), 0.0f);
}

TEST_F(zNMETurretTest, ReCentringFacesTheArcOnThePlayerButNotWithinAQuarterUnit) {
    rig<zNMETurBarrel> b(58);
    b.giveRecord(116, 60.0f, 1);
    b.Reset();
    const xQuat start = b.sweepStart;
    // The horizontal distance is 0.21, under 0.25, so neither the turn flag nor the arc changes,
    // whatever the height.
    movePlayer({0.15f, 4.0f, 0.15f});
    b.RetargetPlayer();
    EXPECT_EQ(b.flg_turn, 0);
    EXPECT_EQ(b.sweepStart.s, start.s);
    movePlayer({10, 0, 0});
    b.RetargetPlayer();
    // Bit 0x80 of flg_turn is set once a re-centre happens.
    EXPECT_EQ(b.flg_turn & 0x80, 0x80);
    // The arc's ends lie 30 degrees either side of the player's direction (+X).
    for (const xQuat& q : {b.sweepStart, b.sweepEnd}) {
        xMat3x3 m{};
        xQuatToMat(&q, &m);
        EXPECT_NEAR(std::fabs(std::atan2(m.at.x, m.at.z) - kPi / 2), kPi / 6, 1e-3f);
    }

    // At an arc end with flag bit 0 the barrel swings to the new arc's first end at the fast
    // rate: the re-centred bit is set and cleared again on arrival.
    rig<zNMETurBarrel> c(58);
    c.giveRecord(116, 60.0f, 1);
    c.Reset();
    // The player is 20 along +X, so the new arc is centred on pi/2.
    movePlayer({20, 0, 0});
    const auto shots = sweep(c, 6, 30.0f);
    ASSERT_EQ(shots.size(), 6u);
    EXPECT_NEAR(std::fabs(shots[4].yaw), kPi / 6, 1e-3f) << "the end of the first arc";
    EXPECT_NEAR(std::fabs(shots[5].yaw - kPi / 2), kPi / 6, 1e-3f) << "an end of the new arc";
    EXPECT_EQ(c.flg_turn & 0x80, 0) << "cleared on arrival";
}

TEST_F(zNMETurretTest, AShotLeavesTheGunsBoneAimed100AheadWithTheVariantsFlightTime) {
    struct {
        int32_t type;
        int32_t haz;
        float flight;
    } variants[] = {{58, 39, 20.0f}, {59, 40, 10.0f}, {60, 41, 6.6667f}};
    for (auto& v : variants) {
        rig<zNMETurBarrel> b(v.type);
        b.Reset();
        b.model.BoneCount = 16; // bones 1 to 16: the gun is the last
        b.mats[16].pos = {0, 2, 0};
        // With the root at (5,0,5), the shot starts at (5, 2.05, 5.1): x and z from the root and
        // the bone's 2 up, plus 0.05 up and 0.1 forward.
        b.mats[0].pos = {5, 0, 5};
        HAZ_Reset();
        ASSERT_EQ(b.BangBang(), 1);
        const zNMEHazard& h = GlobalData::hazards[0];
        EXPECT_EQ(h.type, v.haz);
        EXPECT_EQ(h.owner, &b.ent.base);
        // Both flag bits 0x2 and 0x8 are expected set on the shot's record.
        EXPECT_NE(h.flags & 0x2u, 0u);
        EXPECT_NE(h.flags & 0x8u, 0u);
        EXPECT_NEAR(h.life, v.flight, 1e-3f);
        EXPECT_NEAR(h.remaining, v.flight, 1e-3f);
        EXPECT_NEAR(h.pos.x, 5.0f, 1e-5f);
        EXPECT_NEAR(h.pos.y, 2.05f, 1e-5f);
        EXPECT_NEAR(h.pos.z, 5.1f, 1e-5f);
        const xVec3 target = HAZLobber::TargetGet(&h);
        // The target lies 100 further along +Z at the shot's own height.
        EXPECT_NEAR(target.z, 105.1f, 1e-3f);
        EXPECT_NEAR(target.y, 2.05f, 1e-3f);
    }
    // A model without bone 16 fires from its root.
    rig<zNMETurBarrel> b(58);
    b.Reset();
    // Fifteen bones leave out bone 16, so its offset of 50 is ignored and the shot starts 0.05
    // above the root.
    b.model.BoneCount = 15;
    b.mats[16].pos = {0, 50, 0};
    HAZ_Reset();
    ASSERT_EQ(b.BangBang(), 1);
    EXPECT_NEAR(GlobalData::hazards[0].pos.y, 0.05f, 1e-5f);
}

TEST_F(zNMETurretTest, TheShotGoalFiresOnceOnlyInTheFirstTwentiethAndSkipsAFullPool) {
    rig<zNMETurBarrel> b(58);
    b.Reset();
    b.Process(kDt);
    xAnimSingle single{};
    xAnimPlay play{};
    play.NumSingle = 1;
    play.Single = &single;
    // A single-track animation player is attached so the goal can read the time set below.
    b.model.Anim = &play;
    auto* goal = static_cast<zNMEGoalTurrBShoot*>(b.psyche->FindGoal(NME_GOAL_TURR_BSHOOT));
    en_trantype kind = GOAL_TRAN_NONE;
    struct {
        float time;
        int32_t fills; // records taken first
        int32_t shots;
    } cases[] = {{0.0f, 0, 1}, {0.05f, 0, 1}, {0.06f, 0, 0}, {0.0f, HAZ_POOL_SIZE, 0}};
    for (auto& c : cases) {
        HAZ_Reset();
        for (int i = 0; i < c.fills; i++)
            HAZ_Acquire();
        goal->Enter(kDt, nullptr);
        single.Time = c.time;
        goal->Process(&kind, kDt, nullptr);
        // Two Process calls at the same animation time still count one shot.
        goal->Process(&kind, kDt, nullptr);
        EXPECT_EQ(goal->cnt_shots, c.shots) << c.time << " " << c.fills;
        EXPECT_EQ(GlobalData::cnt_activehaz, c.fills + c.shots);
    }
    // The pointer is cleared because play goes out of scope before the rig does.
    b.model.Anim = nullptr;
}

TEST_F(zNMETurretTest, TheBarrelsDamageKinds) {
    struct {
        int32_t kind;
        int32_t handled;
        int32_t goal;
        int32_t style; // the death style the dead goal enters with
    } cases[] = {
        {6, 1, NME_GOAL_TURR_DEAD, 2},   {1, 1, NME_GOAL_TURR_DEAD, 4},
        {24, 1, NME_GOAL_TURR_DEAD, 4},  {21, 0, NME_GOAL_TURR_BIDLE, 4},
        {0, 0, NME_GOAL_TURR_BIDLE, 4},  {-1, 0, NME_GOAL_TURR_BIDLE, 4},
        {25, 0, NME_GOAL_TURR_BIDLE, 4}, {40, 0, NME_GOAL_TURR_BIDLE, 4},
    };
    zRewardsMgr rewards{};
    // The rewards manager is local, so the pointer is cleared after the loop.
    globals.player.rewardsMgr = &rewards;
    for (auto& c : cases) {
        // A fresh manager for each row, so rewards are counted per kind.
        rewards = zRewardsMgr{};
        rig<zNMETurBarrel> b(58);
        b.Reset();
        b.Process(kDt);
        NMEMsg m = damage(b, c.kind);
        EXPECT_EQ(b.TypeHandleMail(&m), c.handled) << c.kind;
        b.Process(kDt);
        EXPECT_EQ(b.active(), c.goal) << c.kind;
        const bool died = c.goal == NME_GOAL_TURR_DEAD;
        EXPECT_EQ(b.events.size(), died ? 1u : 0u) << c.kind;
        if (died) {
            EXPECT_EQ(b.events[0], 36u) << "Death";
        }
        int32_t given = 0;
        for (const auto& r : rewards.pending)
            given += r.active != 0;
        // Only a style 4 death adds a reward.
        EXPECT_EQ(given, died && c.style == 4 ? 1 : 0) << c.kind << ": the reward";
    }
    globals.player.rewardsMgr = nullptr;

    // With hit points raised, a counted hit hurts for at least 5 s and "Damage".
    rig<zNMETurBarrel> b(58);
    b.Reset();
    b.Process(kDt);
    // With two hits left, one counted hit leaves one and sends the barrel into BHurt instead of
    // death.
    b.hitsLeft = 2;
    NMEMsg m = damage(b, 3);
    EXPECT_EQ(b.TypeHandleMail(&m), 1);
    b.Process(kDt);
    ASSERT_EQ(b.active(), NME_GOAL_TURR_BHURT);
    EXPECT_EQ(b.hitsLeft, 1);
    EXPECT_GE(b.picked(NME_GOAL_TURR_BHURT, NME_GSPOT_START), 1);
    // Delivery still returns 1 while hurt, but hitsLeft stays at 1.
    EXPECT_EQ(zNMEMsg_Deliver(&m, &b), 1) << "a hurt barrel takes no further hits";
    EXPECT_EQ(b.hitsLeft, 1);
    // BHurt holds past 4.9 s and gives way to BIdle by 5.2 s.
    run(b, 4.9f);
    EXPECT_EQ(b.active(), NME_GOAL_TURR_BHURT);
    run(b, 0.3f);
    EXPECT_EQ(b.active(), NME_GOAL_TURR_BIDLE);

    // Without a brain an ordinary hit counts nothing yet is handled.
    rig<zNMETurBarrel> brainless(58);
    // Without a brain, an ordinary kind 3 hit returns 1 but leaves hitsLeft at 1.
    brainless.SelfDestroy();
    brainless.hitsLeft = 1;
    EXPECT_EQ(brainless.TypeHandleMail(&m), 1);
    EXPECT_EQ(brainless.hitsLeft, 1);
}

TEST_F(zNMETurretTest, DustRingsOnlyWithinTwentyOfThePlayer) {
    // At 19.5 the sweep emits dust; at 21 it emits none.
    for (auto c : {std::pair<float, bool>{19.5f, true}, {21.0f, false}}) {
        rig<zNMETurBarrel> b(58);
        b.giveRecord(116, 90.0f, 0);
        b.Reset();
        movePlayer({0, 0, c.first});
        gDust = 0;
        sweep(b, 3, 20.0f);
        EXPECT_EQ(gDust > 0, c.second) << c.first;
    }
}

} // namespace
