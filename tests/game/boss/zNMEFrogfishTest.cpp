// The frogfish boss: its reset and mail, damage while it teeters and the three stages, the
// arena locations, the bound on the head, the jumps, the charge and what ends it, the stomp
// and the hit recovery, the attack tables, and the blob lob from the perch.
#include "game/boss/zNMEFrogfish.h"
#include "game/boss/bossPlayerFixture.h"

#include "core/anim/xAnim.h"
#include "core/collision/xBound.h"
#include "core/collision/xGrid.h"
#include "core/entity/xEnt.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/mem/xMemPool.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMEMsg.h"
#include "game/player/zEntPlayer.h"
#include "game/zGlobals.h"
#include "tools/lib/skbWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace frogfishtest {
namespace {

// One frame at 60 Hz. Every step and most time tolerances are counted in these, so a tolerance of
// 2.0f * kFrame allows two frames of slack.
constexpr float kFrame = 1.0f / 60.0f;
// The arena centre that the rim, perch and charge distances are measured from. SetUp leaves the
// frog here.
const xVec3 kCentre = {-3.0f, 0.0f, -41.0f};

// Serialises a dense clip for `bones` bones with keys at 0 and `length` seconds. A write failure
// fails the current test with the writer's message, but whatever `out` holds is still returned.
std::vector<uint8_t> skb(uint32_t bones, float length) {
    skbAnim a = skbDense(bones, {0.0f, length});
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(skbWrite(a, &out, &error)) << error;
    return out;
}

// Table states are keyed by the hash of the animation's name, so tests compare curAnim and look up
// states through this.
uint32_t A(int32_t anim) {
    return xStrHash(gStrFrogFishAnim[anim]);
}

// A frogfish with 59 bone matrices (the head, bone 3, two units up and one ahead), its own
// animation table over animations of one second ("MeleeHover" half a second), and the events
// it sends itself recorded.
struct frog : zNMEFrogfish {
    // Field declarations and the constructor give the boss code its entity asset, model and bone
    // matrices. No scene is needed.
    xEntAsset asset{};
    xModelInstance model{};
    // Root matrix 0 carries the frog's world position (see pos()). Matrix FROGFISH_BONE_HEAD is
    // the head that the bound follows.
    xMat4x3 mats[59]{};
    // Every event the frog sends itself, in order, so that sequences such as {726, 36} can be
    // compared.
    std::vector<uint32_t> events;
    frog() {
        typeId = 95;
        for (int i = 0; i < 3; i++)
            asset.scale[i] = 1.0f;
        asset.base.id = 0x9500;
        asset.base.baseType = 43;
        asset.base.baseFlags = 1; // enabled after every reset
        // All bones start as identity, so only the head bone is offset from the root.
        for (xMat4x3& m : mats)
            m = g_I3;
        // The head sits 2 up and 1 ahead of the root. The bound test adds this to the frog's
        // position.
        mats[FROGFISH_BONE_HEAD].pos = {0.0f, 2.0f, 1.0f};
        model.Mat = mats;
        model.BoneCount = 58;
        ent.model = &model;
        ent.asset = &asset;
        ent.base.kind = &zNMECommonKind;
        ent.base.baseType = 43;
        ent.base.baseFlags |= 1;
        ent.base.id = 0x9500;
        ent.base.eventFunc = NME_entwrap_event;
        // The config is made here, so config and stageHealth are set before SetUp's Setup and
        // Reset.
        CreateConfig(nullptr);
    }
    // The model is a member of this struct, so the entity's pointer to it is cleared before the
    // base part is destroyed.
    ~frog() override { ent.model = nullptr; }
    // Only records the event and reports it handled, so events the frog raises on itself do
    // nothing else.
    int32_t SysEvent(xBase*, xBase*, uint32_t event, const float*, xParamWidget, uint32_t,
                     int32_t*) override {
        events.push_back(event);
        return 1;
    }
    xVec3& pos() { return mats[0].pos; }
    // Wraps an event in a sysevent message. The result is TypeHandleMail's: 1 when handled, 0 for
    // an event it does not know.
    int32_t mail(uint32_t event) {
        NMEMsg m{};
        m.kind = NME_MSG_SYSEVENT;
        m.data.sysevent.event = event;
        return TypeHandleMail(&m);
    }
    // Sends damage of the given kind. The damage test shows that only some kinds count, and only
    // while teetering.
    int32_t hit(int32_t kind) {
        NMEMsg m{};
        m.kind = NME_MSG_DAMAGE;
        m.data.damage.kind = kind;
        return TypeHandleMail(&m);
    }
};

// A stand-in for the tongue: only its presence matters to the frog.
struct tongue : zNMECommon {};

// Each test gets a fresh frog with real animation playback, set up and reset at the arena centre,
// with the player 11 units out along +z.
class FrogfishTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Pushed first so that TearDown's pop returns to this base after the files, table and pool
        // made below.
        xMemPushBase();
        xAnimInit();
        xrand_RandomInit();
        xAnimTempStateInit(8);
        xAnimTempTransitionInit(8);
        // Two three-bone clips: 1 s, and 0.5 s for MeleeHover. The stomp's 1.0 s timer (two
        // hovers) and the recovery's 1.8 s hover come from that half second.
        rawLong = skb(3, 1.0f);
        rawShort = skb(3, 0.5f);
        fileLong = xAnimFileNew(rawLong.data(), "LONG", 0, nullptr);
        fileShort = xAnimFileNew(rawShort.data(), "SHORT", 0, nullptr);
        table = f.CreateAnimTable(nullptr);
        ASSERT_NE(table, nullptr);
        for (xAnimState* s = table->StateList; s != nullptr; s = s->Next)
            s->Data = s->ID == A(FFANIM_MELEE_HOVER) ? fileShort : fileLong;
        xAnimPoolInit(&pool, 1, 1, 1, 4);
        // The pool holds one play, enough for the frog alone. Its model's Anim is set next so that
        // the frog's animation calls drive this play.
        play = xAnimPoolAlloc(&pool, &f, table, &f.model);
        ASSERT_NE(play, nullptr);
        f.model.Anim = play;
        placePlayer({-3.0f, 0.0f, -30.0f});
        f.Setup();
        // Reset after Setup leaves the frog unstarted (stage 3, WAIT) until event 718, as the
        // first test checks.
        f.Reset();
        // The position is set after Reset so that every test starts from the centre.
        f.pos() = kCentre;
    }
    void TearDown() override {
        // placePlayer stored the player entity in the globals. It is cleared before the member
        // entity goes away with the fixture.
        globals.player.ent = nullptr;
        f.model.Anim = nullptr;
        xMemPopBase(-1);
    }
    void placePlayer(const xVec3& at) {
        // Moves the shared player entity, frame and matrix to `at` through the boss fixture
        // helper. Control is then handed back (controlOwner 0).
        bosstest::placePlayer(player, frame, playerModel, playerMat, at, 0.5f);
        globals.player.controlOwner = 0;
    }
    // One frame: the frog's update, then its animation's time.
    void step(float dt = kFrame) {
        // The frog acts first, so an animation it starts this frame is then advanced by the same
        // dt.
        f.Process(dt);
        xAnimPlayUpdate(play, dt);
    }
    // Frames until the state is reached (at most `limit` seconds); true when it was.
    bool runUntil(eFFBossState s, float limit = 10.0f) {
        // The state is checked before each step, so a state that is already current returns true
        // with no frame run. The default 10 s is 600 frames.
        for (float t = 0.0f; t < limit; t += kFrame) {
            if (f.state == s)
                return true;
            step();
        }
        // Covers the state reached on the very last frame of the loop.
        return f.state == s;
    }
    // The frog teetering on the rim (radially, facing out) in the stage given.
    void teetering(int32_t stage) {
        // Starts the fight, then overrides the stage, sets its full health and its first attack
        // type. It places the frog 21.5 out on +z, moving outward, which is a radial run that
        // teeters.
        f.mail(718);
        f.stage = stage;
        f.health = f.config->stageHealth[stage];
        f.attackType = f.AttackTypeAt(stage, 0);
        f.pos() = kCentre + xVec3{0.0f, 0.0f, 21.5f};
        f.travelDir = {0.0f, 0.0f, 1.0f};
        f.EnterState(FFBOSS_TEETER);
    }
    // Ignores height, so the stomp's rise or the perch's lift does not count in distances.
    float flatDist(const xVec3& p, const xVec3& q) { return std::hypot(p.x - q.x, p.z - q.z); }

    frog f;
    // Only its address is used: assigned to f.minion, it makes the frog keep tongue attacks
    // instead of turning them into charges.
    tongue t;
    xAnimTable* table = nullptr;
    // The raw clip bytes are held for the whole test alongside the files built from them.
    std::vector<uint8_t> rawLong, rawShort;
    xAnimFile *fileLong = nullptr, *fileShort = nullptr;
    xMemPool pool = {};
    xAnimPlay* play = nullptr;
    xEnt player{};
    xModelInstance playerModel{};
    xMat4x3 playerMat{};
    xEntFrame frame{};
};

// Reset ignores the earlier stage, health and timers: stage 3 with health 1, line timers 8, 13 and
// 18, and the vulnerability flags set. Event 718 then gives stage 0 its 8 points.
TEST_F(FrogfishTest, ResetWaitsUnstartedAndEvent718StartsStageZero) {
    f.state = FFBOSS_SKID;
    f.stage = 1;
    f.health = 5;
    f.lineTimers[0] = -3.0f;
    f.Reset();
    EXPECT_EQ(f.state, FFBOSS_WAIT);
    EXPECT_FLOAT_EQ(f.stateTimer, 1.0f) << "set directly, not the entry's 2.0";
    EXPECT_EQ(f.stage, 3);
    EXPECT_EQ(f.health, 1);
    EXPECT_FLOAT_EQ(f.lineTimers[0], 8.0f);
    EXPECT_FLOAT_EQ(f.lineTimers[1], 13.0f);
    EXPECT_FLOAT_EQ(f.lineTimers[2], 18.0f);
    EXPECT_EQ(f.flg_vuln, 0xC0000001u);

    // A non-WAIT state shows that 718 resets stage, health, damage and attack type but leaves the
    // state alone.
    f.state = FFBOSS_CHARGE;
    f.damageSinceSwitch = 2;
    EXPECT_EQ(f.mail(718), 1);
    EXPECT_EQ(f.stage, 0);
    EXPECT_EQ(f.health, 8);
    EXPECT_EQ(f.damageSinceSwitch, 0);
    EXPECT_EQ(f.attackType, 0);
    EXPECT_EQ(f.state, FFBOSS_CHARGE) << "the state is not changed";
    // Events 87 and 88 are handled (return 1) but do not move the stage.
    EXPECT_EQ(f.mail(87), 1);
    EXPECT_EQ(f.mail(88), 1);
    EXPECT_EQ(f.stage, 0);
    EXPECT_EQ(f.mail(9999), 0) << "an event the default mail does not know";
    NMEMsg other{};
    other.kind = NME_MSG_STUN;
    EXPECT_EQ(f.TypeHandleMail(&other), 0);
}

// Outside TEETER a hit is taken (1) with no effect. While teetering, kinds 0, 5, 21, 25 and 40 are
// refused (0), kind 12 is taken for no damage, and kind 16 costs 3 points.
TEST_F(FrogfishTest, DamageCountsOnlyWhileTeeteringAndOnlyOfItsKinds) {
    f.mail(718);
    for (eFFBossState s : {FFBOSS_WAIT, FFBOSS_CHARGE, FFBOSS_SKID, FFBOSS_STOMP}) {
        f.state = s;
        EXPECT_EQ(f.hit(7), 1) << "state " << s;
        EXPECT_EQ(f.health, 8);
        EXPECT_EQ(f.state, s);
    }
    f.state = FFBOSS_TEETER;
    for (int32_t kind : {0, 5, 21, 25, 40}) {
        EXPECT_EQ(f.hit(kind), 0) << "kind " << kind;
        EXPECT_EQ(f.health, 8);
        EXPECT_EQ(f.state, FFBOSS_TEETER);
    }
    EXPECT_EQ(f.hit(12), 1);
    EXPECT_EQ(f.health, 8);
    EXPECT_EQ(f.state, FFBOSS_TEETER);

    EXPECT_EQ(f.hit(16), 1); // a fixed 3
    EXPECT_EQ(f.health, 5);
    EXPECT_EQ(f.damageSinceSwitch, 3);
    // 8 − 3 = 5 points. The frog flinches on the Hit animation and damageSinceSwitch counts the 3.
    EXPECT_EQ(f.state, FFBOSS_FLINCH);
    EXPECT_EQ(f.curAnim, A(FFANIM_HIT));

    f.state = FFBOSS_TEETER;
    EXPECT_EQ(f.hit(4), 1); // a million
    // Health is clamped at zero. In stage 0 no death event is sent; the stage change happens only
    // after the recovery.
    EXPECT_EQ(f.health, 0) << "not below 0";
    EXPECT_EQ(f.state, FFBOSS_FLINCH) << "stage 0's end waits for the recovery";
    EXPECT_TRUE(f.events.empty());
}

// Stage 3 is the unstarted state, so even a teetering frog takes no damage from a kind-16 hit.
TEST_F(FrogfishTest, AHitBeforeTheFightStartsIsIgnored) {
    f.EnterState(FFBOSS_TEETER);
    ASSERT_EQ(f.stage, 3);
    EXPECT_EQ(f.hit(16), 1);
    EXPECT_EQ(f.health, 1);
    EXPECT_EQ(f.damageSinceSwitch, 0);
    EXPECT_EQ(f.state, FFBOSS_TEETER);
}

// In stage 2 the last point kills at once: DYING on IdleHide with event 726 sent. Further state
// requests are refused, and one step later it is DEAD and sends 36 once.
TEST_F(FrogfishTest, StageTwosLastPointDiesThenDeadOnceTheSoundEnds) {
    teetering(2);
    f.health = 1;
    EXPECT_EQ(f.hit(7), 1);
    EXPECT_EQ(f.state, FFBOSS_DYING);
    EXPECT_EQ(f.curAnim, A(FFANIM_IDLE_HIDE));
    ASSERT_EQ(f.events, std::vector<uint32_t>({726}));
    for (eFFBossState s : {FFBOSS_FLINCH, FFBOSS_CHARGE, FFBOSS_WAIT, FFBOSS_TONGUE_SETUP}) {
        f.EnterState(s);
        EXPECT_EQ(f.state, FFBOSS_DYING) << "request " << s;
    }
    EXPECT_EQ(f.IsAlive(), 1);
    step(); // no death sound plays: it has ended
    EXPECT_EQ(f.state, FFBOSS_DEAD);
    EXPECT_EQ(f.IsAlive(), 0);
    for (int i = 0; i < 30; i++)
        step();
    EXPECT_EQ(f.events, std::vector<uint32_t>({726, 36}));
}

// Worked numbers. The player is 10 out along (0.6, 0.8), so the opposite rim is 21 × −(0.6, 0.8) =
// (−12.6, −16.8). The frog is 4 out along −z, so its nearest rim is (0, −21). The y of both is the
// centre's, ignoring the player's 0.5 and the frog's 2. The perch approach is 25 out along the
// centre-to-perch direction, since (11.6 + 3, 4.7 + 41) = (14.6, 45.7).
TEST_F(FrogfishTest, LocationsAboutTheArenaCentre) {
    placePlayer(kCentre + xVec3{6.0f, 0.5f, 8.0f});
    f.pos() = kCentre + xVec3{0.0f, 2.0f, -4.0f};
    struct row {
        eFFBossLocation loc;
        xVec3 want;
    } rows[] = {
        {FFLOC_OPPOSITE_RIM, kCentre + xVec3{-12.6f, 0.0f, -16.8f}},
        {FFLOC_NEAREST_RIM, kCentre + xVec3{0.0f, 0.0f, -21.0f}},
        {FFLOC_PERCH, {11.6f, 0.8f, 4.7f}},
        {FFLOC_PERCH_APPROACH,
         kCentre + xVec3{14.6f, 0.0f, 45.7f} * (25.0f / std::hypot(14.6f, 45.7f))},
    };
    for (const row& r : rows) {
        xVec3 out{99.0f, 99.0f, 99.0f};
        f.CalcPos(&out, r.loc);
        EXPECT_NEAR(out.x, r.want.x, 1e-4f) << r.loc;
        EXPECT_NEAR(out.y, r.want.y, 1e-6f) << r.loc;
        EXPECT_NEAR(out.z, r.want.z, 1e-4f) << r.loc;
    }
    xVec3 out{99.0f, 99.0f, 99.0f};
    // Value 4 is outside the four locations, and the output keeps its 99s.
    f.CalcPos(&out, static_cast<eFFBossLocation>(4));
    EXPECT_EQ(out.x, 99.0f) << "another value leaves it";

    // Exactly at the centre there is no direction: +z.
    placePlayer(kCentre);
    f.pos() = kCentre;
    f.CalcPos(&out, FFLOC_OPPOSITE_RIM);
    EXPECT_FLOAT_EQ(out.z, kCentre.z - 21.0f);
    EXPECT_FLOAT_EQ(out.x, kCentre.x);
    f.CalcPos(&out, FFLOC_NEAREST_RIM);
    EXPECT_FLOAT_EQ(out.z, kCentre.z + 21.0f);
    EXPECT_FALSE(std::isnan(out.x));
}

// With the head at height 2, the bound is radius 6 and 2 above the head in WAIT and STOMP, or
// radius 3 and 3 above it in CHARGE and TEETER. In these rows x and z equal the frog's root
// position.
TEST_F(FrogfishTest, TheBoundSitsOnTheHeadBone) {
    f.pos() = {1.0f, 0.0f, 1.0f}; // head at (1, 2, 2)
    struct row {
        eFFBossState s;
        float r;
        xVec3 centre;
    } rows[] = {
        {FFBOSS_WAIT, 6.0f, {1.0f, 4.0f, 1.0f}},
        {FFBOSS_STOMP, 6.0f, {1.0f, 4.0f, 1.0f}},
        {FFBOSS_CHARGE, 3.0f, {1.0f, 5.0f, 1.0f}},
        {FFBOSS_TEETER, 3.0f, {1.0f, 5.0f, 1.0f}},
    };
    for (const row& r : rows) {
        f.state = r.s;
        f.BUpdate(nullptr);
        EXPECT_FLOAT_EQ(f.ent.bound.sph.r, r.r) << r.s;
        EXPECT_FLOAT_EQ(f.ent.bound.sph.center.x, r.centre.x) << r.s;
        EXPECT_FLOAT_EQ(f.ent.bound.sph.center.y, r.centre.y) << r.s;
        EXPECT_FLOAT_EQ(f.ent.bound.sph.center.z, r.centre.z) << r.s;
    }
    // A model without the head's bone: the root stands in.
    f.model.BoneCount = 2;
    f.state = FFBOSS_WAIT;
    f.BUpdate(nullptr);
    EXPECT_FLOAT_EQ(f.ent.bound.sph.center.y, 2.0f);
    EXPECT_FLOAT_EQ(f.ent.bound.sph.center.z, 0.0f);
}

TEST_F(FrogfishTest, JumpsLandOnTheirTargetAfterTheirTime) {
    struct row {
        eFFBossLocation loc;
        float T;
        float g;
    } rows[] = {{FFLOC_PERCH, 0.86f, 5.0f}, {FFLOC_OPPOSITE_RIM, 1.63f, 10.0f}};
    for (const row& r : rows) {
        f.pos() = kCentre + xVec3{3.0f, 0.0f, -5.0f};
        xVec3 target;
        f.CalcPos(&target, r.loc);
        f.CalcJump(r.loc);
        EXPECT_FLOAT_EQ(f.jump.gravity, r.g);
        EXPECT_FLOAT_EQ(f.jump.maxTime, r.T);
        float t = 0.0f;
        bool done = false;
        float top = 0.0f;
        while (!done && t < 5.0f) {
            done = f.EvalJump(kFrame, r.T, true);
            t += kFrame;
            top = std::max(top, f.pos().y);
        }
        EXPECT_NEAR(t, r.T, kFrame + 1e-4f) << r.loc;
        EXPECT_NEAR(f.pos().x, target.x, 1e-3f) << r.loc;
        EXPECT_NEAR(f.pos().y, target.y, 1e-3f) << r.loc;
        EXPECT_NEAR(f.pos().z, target.z, 1e-3f) << r.loc;
        EXPECT_GT(top, target.y + 0.1f) << "an arc, not a line";
    }
    // No launch velocity: over at once, nothing moves.
    f.jump = {};
    f.pos() = {1.0f, 2.0f, 3.0f};
    EXPECT_TRUE(f.EvalJump(kFrame, 1.0f, true));
    EXPECT_FLOAT_EQ(f.pos().y, 2.0f);
}

// The charge starts at speed 15 toward the player (+z) with the root facing him. On landing within
// 7 flat units of him, it throws him back at 46 along the run and leaves his health at 2.
TEST_F(FrogfishTest, AChargeHitsThePlayerInFrontAndKnocksHimBack) {
    f.mail(718);
    placePlayer(kCentre + xVec3{0.0f, 0.0f, 10.0f});
    f.EnterState(FFBOSS_CHARGE);
    EXPECT_FLOAT_EQ(f.speed, 15.0f);
    EXPECT_NEAR(f.travelDir.z, 1.0f, 1e-6f);
    EXPECT_NEAR(f.mats[0].at.z, 1.0f, 1e-5f) << "faces the player";
    ASSERT_TRUE(runUntil(FFBOSS_CHARGE_LANDED, 3.0f));
    EXPECT_LT(flatDist(f.pos(), playerMat.pos), 7.0f);
    EXPECT_NEAR(frame.velocity.z, 46.0f, 1e-3f);
    EXPECT_NEAR(frame.velocity.x, 0.0f, 1e-4f);
    EXPECT_EQ(globals.player.tamblorData.Health, 2u);
}

// A stomp is drawn by a player 5 behind a charging frog, or beside a waiting one within a flat 7.
// The reach is strict: 6.9 stomps and 7.0 does not.
TEST_F(FrogfishTest, CloseBehindOrNearAWaitingFrogDrawsAStomp) {
    f.mail(718);
    // Behind a charging frog.
    placePlayer(kCentre + xVec3{0.0f, 0.0f, 10.0f});
    f.EnterState(FFBOSS_CHARGE);
    placePlayer(kCentre + xVec3{0.0f, 0.0f, -5.0f});
    step();
    EXPECT_EQ(f.state, FFBOSS_STOMP);
    EXPECT_EQ(f.curAnim, A(FFANIM_MELEE_HOVER));
    // Beside a waiting one.
    f.Reset();
    f.pos() = kCentre;
    placePlayer(kCentre + xVec3{6.9f, 0.0f, 0.0f});
    step();
    EXPECT_EQ(f.state, FFBOSS_STOMP);
    f.Reset();
    f.pos() = kCentre;
    placePlayer(kCentre + xVec3{7.0f, 0.0f, 0.0f});
    step();
    EXPECT_EQ(f.state, FFBOSS_WAIT) << "at 7 exactly: out of reach";
}

// Outward past 15 from the centre a charge skids unless the player is far ahead. The check runs
// after the move, so the frog stops within one frame's 15 × kFrame = 0.25 beyond 15.
TEST_F(FrogfishTest, AChargeGoesOnInsideFifteenAndSkidsPastIt) {
    f.mail(718);
    // A player on the far side of the frog's run, near the middle: the charge ends at 15.
    placePlayer(kCentre + xVec3{3.0f, 0.0f, 0.0f});
    f.pos() = kCentre + xVec3{0.0f, 0.0f, 8.0f};
    f.EnterState(FFBOSS_CHARGE);
    f.travelDir = {0.0f, 0.0f, 1.0f};
    f.PlayExplicitAnim(A(FFANIM_CHARGE_LOOP), 1);
    ASSERT_TRUE(runUntil(FFBOSS_SKID, 2.0f));
    EXPECT_NEAR(f.pos().z - kCentre.z, 15.0f, 15.0f * kFrame + 1e-3f);
    EXPECT_GE(f.pos().z - kCentre.z, 15.0f - 1e-3f);
    // The skid's 0.75 s timer already had this frame subtracted when it was entered.
    EXPECT_NEAR(f.stateTimer, 0.75f - kFrame, 1e-5f) << "this frame's time already taken";
    EXPECT_EQ(f.curAnim, A(FFANIM_CHARGE_SKID));

    // Heading inward it goes on wherever it is.
    f.EnterState(FFBOSS_CHARGE);
    f.PlayExplicitAnim(A(FFANIM_CHARGE_LOOP), 1);
    f.pos() = kCentre + xVec3{0.0f, 0.0f, 18.0f};
    f.travelDir = {0.0f, 0.0f, -1.0f};
    step();
    EXPECT_EQ(f.state, FFBOSS_CHARGE);
    // Moving inward at 18 it just advances 15 × kFrame = 0.25.
    EXPECT_NEAR(f.pos().z - kCentre.z, 18.0f - 15.0f * kFrame, 1e-4f);

    // Toward a far player straight ahead it goes on past 15.
    placePlayer(kCentre + xVec3{0.0f, 0.0f, 30.0f});
    f.travelDir = {0.0f, 0.0f, 1.0f};
    step();
    EXPECT_EQ(f.state, FFBOSS_CHARGE);
}

// During the skid, speed falls 0.75 per second: after 30 frames 15 − 0.375. After 46 frames the
// 0.75 s timer is negative.
TEST_F(FrogfishTest, TheSkidSlowsThenPushesOnAtTenInsideTheRim) {
    f.mail(718);
    placePlayer(kCentre + xVec3{-15.0f, 0.0f, 0.0f});
    f.pos() = kCentre + xVec3{0.0f, 0.0f, 2.0f};
    f.travelDir = {0.0f, 0.0f, 1.0f};
    f.speed = 15.0f;
    f.EnterState(FFBOSS_SKID);
    for (int i = 0; i < 30; i++)
        step();
    EXPECT_NEAR(f.speed, 15.0f - 0.75f * 30.0f * kFrame, 1e-4f);
    for (int i = 0; i < 16; i++)
        step(); // past its 0.75 s
    ASSERT_LT(f.stateTimer, 0.0f);
    const float z0 = f.pos().z, v = f.speed;
    step();
    // Past the timer the speed keeps decaying and 10 is added for the move. From v ≈ 14.425 that
    // gives (14.425 − 0.0125 + 10) / 60 ≈ 0.407 per frame.
    EXPECT_NEAR(f.pos().z - z0, (v - 0.75f * kFrame + 10.0f) * kFrame, 1e-4f);
}

// At 21.5 out, just past the 21 rim, a skid ending within 30° of radial (cos 0.866) teeters. At
// about 37° (cos 0.8) it stomps instead.
TEST_F(FrogfishTest, PastTheRimARadialRunTeetersAndASlantedOneStomps) {
    f.mail(718);
    placePlayer(kCentre);
    struct row {
        xVec3 dir;
        eFFBossState want;
    } rows[] = {
        {{0.0f, 0.0f, 1.0f}, FFBOSS_TEETER},
        {{0.5f, 0.0f, 0.866f}, FFBOSS_TEETER}, // 30 degrees off
        {{0.6f, 0.0f, 0.8f}, FFBOSS_STOMP},    // 37 degrees off
    };
    for (const row& r : rows) {
        f.Reset();
        f.mail(718);
        f.pos() = kCentre + xVec3{0.0f, 0.0f, 21.5f};
        f.travelDir = r.dir;
        f.speed = 1.0f;
        f.EnterState(FFBOSS_SKID);
        // A slightly negative timer ends the skid on the next step, so the rim rule is applied at
        // once.
        f.stateTimer = -0.01f;
        step();
        EXPECT_EQ(f.state, r.want) << r.dir.x;
    }
}

// The teeter lasts 4, 3 and 2 s in stages 0 to 2, measured from the ChargeTeeter animation's start
// to the stomp. teeterWarned is set 0.2 s before the stomp.
TEST_F(FrogfishTest, TheTeeterLastsFourThreeTwoSecondsByStage) {
    const float want[3] = {4.0f, 3.0f, 2.0f};
    for (int32_t stage = 0; stage < 3; stage++) {
        f.Reset();
        teetering(stage);
        float warnedAt = -1.0f, stompAt = -1.0f, teeterAt = -1.0f;
        for (float t = 0.0f; t < 8.0f && stompAt < 0.0f; t += kFrame) {
            step();
            if (teeterAt < 0.0f && f.curAnim == A(FFANIM_CHARGE_TEETER))
                teeterAt = t;
            if (warnedAt < 0.0f && f.teeterWarned != 0)
                warnedAt = t;
            if (f.state == FFBOSS_STOMP)
                stompAt = t;
        }
        EXPECT_NEAR(stompAt - teeterAt, want[stage], 2.5f * kFrame) << stage;
        EXPECT_NEAR(stompAt - warnedAt, 0.2f, 1.5f * kFrame) << stage;
    }
}

// The stomp timer is two 0.5 s hover lengths. The frog rises 6 in 20 frames, stays near 6, and
// lands at height 0 on MeleeLoop after about 1 s. A player 15 away is not hit, and a new charge
// follows within 4 s.
TEST_F(FrogfishTest, TheStompRisesSixInAThirdAndLandsAfterTwoHovers) {
    f.mail(718);
    placePlayer(kCentre + xVec3{0.0f, 0.0f, 15.0f});
    f.EnterState(FFBOSS_STOMP);
    EXPECT_FLOAT_EQ(f.stateTimer, 1.0f) << "two hover lengths";
    int frames = 0;
    for (; frames < 20; frames++)
        step();
    EXPECT_NEAR(f.pos().y, 6.0f, 0.1f) << "up 6 in a third of a second";
    float top = f.pos().y;
    for (; f.curAnim == A(FFANIM_MELEE_HOVER) && frames < 200; frames++) {
        step();
        top = std::max(top, f.pos().y);
    }
    EXPECT_NEAR(frames * kFrame, 1.0f, 2.0f * kFrame);
    EXPECT_NEAR(top, 6.0f, 0.2f);
    EXPECT_FLOAT_EQ(f.pos().y, 0.0f);
    EXPECT_EQ(f.curAnim, A(FFANIM_MELEE_LOOP));
    EXPECT_EQ(f.stompHitPlayer, 0) << "the player stands 15 away";
    ASSERT_TRUE(runUntil(FFBOSS_CHARGE, 4.0f)) << "then a new charge";
}

// Hit 22 out along (0.6, 0.8), the frog plays Hit for about 2 s. It is then set on the rim at 21 ×
// (0.6, 0.8) = (12.6, 16.8), facing the centre (at.x = −0.6).
TEST_F(FrogfishTest, RecoveryPutsTheFrogOnTheNearestRimAndHoversAtTwiceTheFrameTime) {
    placePlayer(kCentre + xVec3{-10.0f, 0.0f, 0.0f});
    teetering(0);
    f.pos() = kCentre + xVec3{13.2f, 0.0f, 17.6f}; // 22 out, along (0.6, 0.8)
    f.hit(16);
    ASSERT_EQ(f.state, FFBOSS_FLINCH);
    ASSERT_TRUE(runUntil(FFBOSS_RECOVER, 2.0f));
    float t = 0.0f;
    while (f.curAnim == A(FFANIM_HIT) && t < 4.0f) {
        step();
        t += kFrame;
    }
    EXPECT_NEAR(t, 2.0f, 2.0f * kFrame);
    EXPECT_NEAR(f.pos().x - kCentre.x, 12.6f, 1e-3f);
    EXPECT_NEAR(f.pos().z - kCentre.z, 16.8f, 1e-3f);
    EXPECT_NEAR(f.mats[0].at.x, -0.6f, 1e-4f) << "faces the centre";
    EXPECT_EQ(f.curAnim, A(FFANIM_RECOVER));
    while (f.curAnim == A(FFANIM_RECOVER))
        step();
    ASSERT_EQ(f.curAnim, A(FFANIM_MELEE_HOVER));
    // Three hover lengths plus 0.3 give 1.8, and the timer runs down at twice the frame time, so
    // the hover lasts about 0.9 s.
    EXPECT_NEAR(f.stateTimer, 3.0f * 0.5f + 0.3f, 1e-5f);
    int frames = 0;
    while (f.curAnim == A(FFANIM_MELEE_HOVER) && frames < 500) {
        step();
        frames++;
    }
    EXPECT_NEAR(frames * kFrame, (3.0f * 0.5f + 0.3f) / 2.0f, 1.5f * kFrame);
    EXPECT_FLOAT_EQ(f.pos().y, 0.0f);
    // One point of three: the stage logic falls back on a wind-up.
    ASSERT_TRUE(runUntil(FFBOSS_WINDUP, 3.0f));
    EXPECT_EQ(f.stage, 0);
}

// Three points in stage 1 with a tongue attack next: the frog recovers at the perch approach,
// jumps onto the perch, rises onto it and sends its tongue.
TEST_F(FrogfishTest, RecoveryBeforeATongueAttackGoesByThePerch) {
    // With a minion, stage 1's first attack stays a tongue attack (type 2). After a 3-point hit
    // the frog goes to the perch approach 25 out with attackIndex 1 and the damage count cleared,
    // then onto the perch 3 above svTongue.
    f.minion = &t;
    placePlayer(kCentre + xVec3{-10.0f, 0.0f, 0.0f});
    teetering(1);
    ASSERT_EQ(f.attackType, 2);
    f.hit(16);
    ASSERT_TRUE(runUntil(FFBOSS_TONGUE_SETUP, 4.0f));
    xVec3 approach;
    f.CalcPos(&approach, FFLOC_PERCH_APPROACH);
    EXPECT_NEAR(flatDist(f.pos(), kCentre), 25.0f, 1e-3f);
    EXPECT_NEAR(f.pos().x, approach.x, 1e-3f);
    EXPECT_NEAR(f.pos().z, approach.z, 1e-3f);
    EXPECT_EQ(f.attackIndex, 1);
    EXPECT_EQ(f.damageSinceSwitch, 0);
    ASSERT_TRUE(runUntil(FFBOSS_TONGUE, 10.0f));
    EXPECT_NEAR(f.pos().x, svTongue.x, 1e-3f);
    EXPECT_NEAR(f.pos().z, svTongue.z, 1e-3f);
    EXPECT_NEAR(f.pos().y, svTongue.y + 3.0f, 1e-3f) << "raised onto the perch";
    EXPECT_EQ(f.curAnim, A(FFANIM_LOB)) << "hurt in this stage";
}

// A recovery clip shorter than the jump's thirteen frames still lands the frog on the perch.
TEST_F(FrogfishTest, AShortRecoveryClipStillLandsOnThePerch) {
    // Only the Recover state gets this 0.4 s clip. The frog must still end raised onto the perch.
    std::vector<uint8_t> raw = skb(3, 0.4f);
    xAnimFile* clip = xAnimFileNew(raw.data(), "RECOVER_SHORT", 0, nullptr);
    for (xAnimState* s = table->StateList; s != nullptr; s = s->Next)
        if (s->ID == A(FFANIM_RECOVER))
            s->Data = clip;
    f.minion = &t;
    placePlayer(kCentre + xVec3{-10.0f, 0.0f, 0.0f});
    teetering(1);
    f.hit(16);
    ASSERT_TRUE(runUntil(FFBOSS_TONGUE_SETUP, 4.0f));
    ASSERT_TRUE(runUntil(FFBOSS_TONGUE, 10.0f));
    EXPECT_NEAR(f.pos().y, svTongue.y + 3.0f, 1e-3f) << "raised onto the perch";
}

// From stage 0 at zero health, stage 1 starts with 12 points and a tongue attack. Its next four
// are 2, 0, 0, 0, and a charge starts at WINDUP except at index 2, which starts at JUMP_IN.
TEST_F(FrogfishTest, StagesAndAttackTables) {
    f.minion = &t;
    f.mail(718);
    f.health = 0;
    f.StageIncrement();
    EXPECT_EQ(f.stage, 1);
    EXPECT_EQ(f.health, 12);
    EXPECT_EQ(f.attackType, 2);
    EXPECT_EQ(f.state, FFBOSS_TONGUE_SETUP);
    const int32_t stage1[] = {2, 0, 0, 0};
    for (int32_t want : stage1) {
        f.state = FFBOSS_WAIT;
        f.AttackIncrement();
        EXPECT_EQ(f.attackType, want);
        EXPECT_EQ(f.state, want == 0 ? (f.attackIndex == 2 ? FFBOSS_JUMP_IN : FFBOSS_WINDUP)
                                     : FFBOSS_TONGUE_SETUP)
            << f.attackIndex;
    }
    // Stage 2 also has 12 points, starting at type 1 and going on 1, 0, 1, 0.
    f.health = 0;
    f.StageIncrement();
    EXPECT_EQ(f.stage, 2);
    EXPECT_EQ(f.health, 12);
    EXPECT_EQ(f.attackType, 1);
    const int32_t stage2[] = {1, 0, 1, 0};
    for (int32_t want : stage2) {
        f.AttackIncrement();
        EXPECT_EQ(f.attackType, want) << f.attackIndex;
    }
    // At health 4 or less the charges of the last stage turn into tongue attacks.
    f.attackIndex = 1;
    f.health = 4;
    f.AttackIncrement();
    EXPECT_EQ(f.attackType, 1);
    f.attackIndex = 3;
    f.health = 5;
    f.AttackIncrement();
    EXPECT_EQ(f.attackType, 0);

    // The index stops after the twelfth entry; past it the frog charges.
    f.attackIndex = 11;
    for (int i = 0; i < 5; i++)
        f.AttackIncrement();
    EXPECT_EQ(f.attackIndex, 12);
    EXPECT_EQ(f.attackType, 0);

    // Zero health in stage 2 moves the stage to 4 and starts dying, sending 726 once.
    f.health = 0;
    f.StageIncrement();
    EXPECT_EQ(f.stage, 4);
    EXPECT_EQ(f.state, FFBOSS_DYING);
    EXPECT_EQ(f.events, std::vector<uint32_t>({726}));
}

// With no minion, stage 1's tongue attack becomes a charge starting at WINDUP. IsTongueAttackNext
// stays false whatever the damage or health.
TEST_F(FrogfishTest, WithoutATongueTheTongueAttacksAreCharges) {
    ASSERT_EQ(f.minion, nullptr);
    f.mail(718);
    f.health = 0;
    f.StageIncrement();
    EXPECT_EQ(f.stage, 1);
    EXPECT_EQ(f.attackType, 0);
    EXPECT_EQ(f.state, FFBOSS_WINDUP);
    f.damageSinceSwitch = 3;
    EXPECT_FALSE(f.IsTongueAttackNext());
    f.health = 0;
    EXPECT_FALSE(f.IsTongueAttackNext());
}

// On the perch at full stage health (12) the frog loops its tongue and ReadyAimFire gives 0. At 11
// it plays Lob instead.
TEST_F(FrogfishTest, AHurtFrogOnThePerchLobsOncePerLoop) {
    f.minion = &t;
    f.mail(718);
    f.stage = 1;
    f.health = 12;
    f.pos() = svTongue;
    f.EnterState(FFBOSS_TONGUE);
    EXPECT_EQ(f.curAnim, A(FFANIM_TONGUE_LOOP)) << "unhurt";
    EXPECT_EQ(f.ReadyAimFire(), 0);
    f.state = FFBOSS_WAIT;
    f.health = 11;
    f.EnterState(FFBOSS_TONGUE);
    EXPECT_EQ(f.curAnim, A(FFANIM_LOB));

    // Blobs (hazard 19) at 0.5 s into each one-second loop of "Lob".
    HAZ_RegisterTypes();
    HAZ_Reset();
    HAZ_RegisterConfigure(19, [](zNMEHazard&) { return int32_t(1); });
    std::vector<float> thrown;
    for (float t = 0.0f; t < 3.2f; t += kFrame) {
        const int32_t before = GlobalData::cnt_activehaz;
        step();
        if (GlobalData::cnt_activehaz > before)
            thrown.push_back(t);
    }
    ASSERT_EQ(thrown.size(), 3u);
    for (size_t i = 0; i < thrown.size(); i++)
        EXPECT_NEAR(thrown[i], 0.5f + float(i), 2.0f * kFrame) << i;
    EXPECT_EQ(GlobalData::hazards[0].type, 19);
    // Hazards are reset and the types registered again, so later tests start with no active
    // hazards.
    HAZ_Reset();
    HAZ_RegisterTypes();
}

// A whole fight: the player stands near the middle, steps out of each charge's line and
// strikes the teetering frog (three points a strike): stage 0 to 2, then the defeat.
TEST_F(FrogfishTest, AFightRunsThroughTheThreeStagesToTheDefeat) {
    // Each charge is dodged by standing 9 to the side of its direction, (dz, 0, −dx) × 9. Health
    // is refilled to 3 every frame, and the frog is struck with 3 points on each teetering frame.
    // The loop caps at 600 s.
    f.mail(718);
    f.pos() = kCentre + xVec3{0.0f, 0.0f, -18.0f};
    std::vector<int32_t> stages = {f.stage};
    int strikes = 0;
    float t = 0.0f;
    for (; t < 600.0f && f.IsAlive() != 0; t += kFrame) {
        if (f.state == FFBOSS_CHARGE)
            placePlayer(kCentre + xVec3{f.travelDir.z, 0.0f, -f.travelDir.x} * 9.0f);
        else
            placePlayer(kCentre + xVec3{0.0f, 0.0f, 2.0f});
        globals.player.tamblorData.Health = 3;
        if (f.state == FFBOSS_TEETER && f.curAnim == A(FFANIM_CHARGE_TEETER)) {
            EXPECT_EQ(f.hit(16), 1);
            strikes++;
        }
        step();
        if (f.stage != stages.back())
            stages.push_back(f.stage);
    }
    EXPECT_EQ(stages, std::vector<int32_t>({0, 1, 2})) << "the last point dies in stage 2";
    EXPECT_EQ(f.state, FFBOSS_DEAD) << "after " << t << " s";
    EXPECT_EQ(f.events, std::vector<uint32_t>({726, 36}));
    // Whole strikes per stage: 8 points need 3, and 12 points need 4.
    EXPECT_EQ(strikes, 3 + 4 + 4) << "8, 12 and 12 points at three a strike";
}

// The table has 32 states and no transitions. Idle, MeleeHover, ChargeTeeter, Lob and TongueLoop
// loop; Hit, ChargeReset and IdleHide play once.
TEST_F(FrogfishTest, TheAnimationTableHasTheFightsStatesAndNoTransitions) {
    int count = 0;
    for (xAnimState* s = table->StateList; s != nullptr; s = s->Next)
        count++;
    EXPECT_EQ(count, 32);
    EXPECT_EQ(table->TransitionList, nullptr);
    struct row {
        int32_t anim;
        bool loops;
    } rows[] = {{FFANIM_IDLE, true},          {FFANIM_HIT, false},
                {FFANIM_MELEE_HOVER, true},   {FFANIM_CHARGE_TEETER, true},
                {FFANIM_CHARGE_RESET, false}, {FFANIM_LOB, true},
                {FFANIM_IDLE_HIDE, false},    {FFANIM_TONGUE_LOOP, true}};
    for (const row& r : rows) {
        xAnimState* s = xAnimTableGetStateID(table, A(r.anim));
        ASSERT_NE(s, nullptr) << gStrFrogFishAnim[r.anim];
        EXPECT_EQ((s->Flags & XANIM_STATE_LOOP) != 0, r.loops) << gStrFrogFishAnim[r.anim];
    }
}

} // namespace
} // namespace frogfishtest
