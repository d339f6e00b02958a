// The frogfish's tongue: the camera of the first tongue attack, damage passed on to the frog,
// the stun, the surfacing points, the spinning chase and its contact tests, the slam with its
// swept sphere and splat, the ribbon and the burrow marks.
#include "game/boss/zNMETongueSpin.h"
#include "game/boss/bossPlayerFixture.h"

#include "core/anim/xAnim.h"
#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/mem/xMemPool.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/boss/zNMEFrogfish.h"
#include "game/camera/zCamera.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMEMsg.h"
#include "game/fx/zFX.h"
#include "game/player/zEntPlayer.h"
#include "game/zGlobals.h"
#include "tools/lib/skbWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tonguespintest {
namespace {

// One 60 Hz frame; every loop advances its clock by this step, so a bound such as t < 1.0 runs
// about sixty steps.
constexpr float kFrame = 1.0f / 60.0f;
constexpr float kPi = 3.14159265f;
const xVec3 kCentre = {-3.0f, 0.0f, -41.0f};

// Serializes a dense animation of the given length with skbWrite; a write failure fails the
// running test with the writer's message but still returns the bytes, and SetUp keeps them in raw1
// and raw2 for the files made from them.
std::vector<uint8_t> skb(float length) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(skbWrite(skbDense(3, {0.0f, length}), &out, &error)) << error;
    return out;
}

// FA and TA hash an animation's name from the name tables, giving the IDs that anim states and
// curAnim are compared with.
uint32_t FA(int32_t anim) {
    return xStrHash(gStrFrogFishAnim[anim]);
}
uint32_t TA(int32_t anim) {
    return xStrHash(gStrTongueSpinAnim[anim]);
}

// Gives an entity a model of n identity matrices with a bone count one below the matrix count,
// unit scale, the given type and id, and the common kind and event wrapper.
void fillEnt(zNMECommon& e, xEntAsset& asset, xModelInstance& model, xMat4x3* mats, int n,
             int32_t type, uint32_t id) {
    e.typeId = type;
    for (int i = 0; i < 3; i++)
        asset.scale[i] = 1.0f;
    asset.base.id = id;
    asset.base.baseType = 43;
    asset.base.baseFlags = 1;
    // Every matrix starts as identity, so all bones sit at the origin until a test moves one.
    for (int i = 0; i < n; i++)
        mats[i] = g_I3;
    model.Mat = mats;
    model.BoneCount = static_cast<uint8_t>(n - 1);
    e.ent.model = &model;
    e.ent.asset = &asset;
    e.ent.base.kind = &zNMECommonKind;
    e.ent.base.baseType = 43;
    e.ent.base.baseFlags |= 1;
    e.ent.base.id = id;
    e.ent.base.eventFunc = NME_entwrap_event;
}

// The boss side of the pair: 59 matrices with the head bone raised, a SysEvent that only answers
// 1, and mail, which pushes a system-event message through TypeHandleMail.
struct frog : zNMEFrogfish {
    xEntAsset asset{};
    xModelInstance model{};
    xMat4x3 mats[59]{};
    frog() {
        fillEnt(*this, asset, model, mats, 59, 95, 0x9500);
        mats[FROGFISH_BONE_HEAD].pos = {0.0f, 2.0f, 1.0f};
        CreateConfig(nullptr);
    }
    // The model is a member, so it is destroyed before the base destructor runs; clearing the
    // pointer first leaves the base no pointer to it.
    ~frog() override { ent.model = nullptr; }
    int32_t SysEvent(xBase*, xBase*, uint32_t, const float*, xParamWidget, uint32_t,
                     int32_t*) override {
        return 1;
    }
    int32_t mail(uint32_t event) {
        NMEMsg m{};
        m.kind = NME_MSG_SYSEVENT;
        m.data.sysevent.event = event;
        return TypeHandleMail(&m);
    }
};

// The tongue: 21 matrices, the base of the swirl (bone 17) one unit up, the tip (bone 20)
// one and a half units ahead of it.
struct tongue : zNMETongueSpin {
    xEntAsset asset{};
    xModelInstance model{};
    xMat4x3 mats[21]{};
    tongue() {
        fillEnt(*this, asset, model, mats, 21, 100, 0x1000);
        mats[TONGUE_BONE_BASE].pos = {0.0f, 1.0f, 0.0f};
        mats[TONGUE_BONE_TIP].pos = {0.0f, 1.0f, 1.5f};
        CreateConfig(nullptr);
    }
    ~tongue() override { ent.model = nullptr; }
    // The root matrix position serves as the tongue's world position; stepTongue hands it to
    // BUpdate and the tests move the tongue by writing it.
    xVec3& pos() { return mats[0].pos; }
    // Sends a damage message of the given kind and returns the handler's answer, 1 when the kind
    // is taken and 0 when it is not, as the damage table checks.
    int32_t hit(int32_t kind) {
        NMEMsg m{};
        m.kind = NME_MSG_DAMAGE;
        m.data.damage.kind = kind;
        return TypeHandleMail(&m);
    }
    // Sends a stun message whose base time is p; the tongue varies it randomly, as the stun test
    // shows.
    int32_t stun(float p) {
        NMEMsg m{};
        m.kind = NME_MSG_STUN;
        m.data.stun.tym_stuntime = p;
        return TypeHandleMail(&m);
    }
};

// The floor of the burrow marks: a hit at the floor plane when set.
bool sFloor = true;
// Installed as zNMETongueSpin_FloorRay in SetUp. For a ray cast straight down it reports a hit at
// the ray's height, so the floor lies at y = 0. With sFloor false it leaves the collision
// untouched, which reads as a miss.
void floorRay(xScene*, xRay3* ray, xCollis* c) {
    if (!sFloor)
        return;
    c->flags |= XCOLLIS_HIT;
    c->dist = ray->origin.y;
}

class TongueSpinTest : public ::testing::Test {
  protected:
    // The memory base is pushed first and popped last in TearDown, so it brackets every allocation
    // the test makes. The anim system is set up before either anim table is created.
    void SetUp() override {
        xMemPushBase();
        xAnimInit();
        xrand_RandomInit();
        xAnimTempStateInit(8);
        xAnimTempTransitionInit(8);
        xDecalInit();
        // Two ribbons: one for the tongue, and exactly two for the test that takes both.
        zFXRibbonPoolInit(2);
        HAZ_RegisterTypes();
        HAZ_Reset();
        sFloor = true;
        zNMETongueSpin_FloorRay = floorRay;
        raw1 = skb(1.0f);
        raw2 = skb(2.0f);
        file1 = xAnimFileNew(raw1.data(), "ONE", 0, nullptr);
        file2 = xAnimFileNew(raw2.data(), "TWO", 0, nullptr);
        frogTable = f.CreateAnimTable(nullptr);
        tongueTable = tg.CreateAnimTable(nullptr);
        ASSERT_NE(frogTable, nullptr);
        ASSERT_NE(tongueTable, nullptr);
        // Every frog state plays the one-second file, and only the tongue's slam plays the
        // two-second one, so the slam timings are fractions of two seconds (11/15 s is about 0.73
        // s into it).
        for (xAnimState* s = frogTable->StateList; s != nullptr; s = s->Next)
            s->Data = file1;
        for (xAnimState* s = tongueTable->StateList; s != nullptr; s = s->Next)
            s->Data = s->ID == TA(TSANIM_ATTACK2) ? file2 : file1;
        // One play per pool, enough for the single model each pool serves.
        xAnimPoolInit(&frogPool, 1, 1, 1, 4);
        xAnimPoolInit(&tonguePool, 1, 1, 1, 4);
        f.model.Anim = xAnimPoolAlloc(&frogPool, &f, frogTable, &f.model);
        tg.model.Anim = xAnimPoolAlloc(&tonguePool, &tg, tongueTable, &tg.model);
        ASSERT_NE(f.model.Anim, nullptr);
        ASSERT_NE(tg.model.Anim, nullptr);
        // The player is placed before Setup and Reset, five units ahead of the arena centre.
        placePlayer(kCentre + xVec3{0.0f, 0.0f, 5.0f});
        f.Setup();
        tg.Setup();
        // The two are linked both ways; without the link the tongue stays buried, as the last test
        // shows.
        f.minion = &tg;
        tg.boss = &f;
        f.Reset();
        tg.Reset();
        f.mats[0].pos = kCentre;
        // The tongue starts 20 below the floor, the same depth the damage test expects after a
        // burial.
        tg.pos() = {0.0f, -20.0f, 0.0f};
    }
    // TearDown undoes SetUp's global changes. A ribbon the tongue still holds goes back before the
    // pool shrinks to zero. The hazard registry and the type-23 hook are cleared, the scene floor
    // ray is restored, and the player globals that point at this object's members are emptied.
    void TearDown() override {
        f.CamDestroy();
        if (tg.ribbon != nullptr)
            zFXRibbonPoolDelete(tg.ribbon);
        zFXRibbonPoolInit(0);
        HAZ_Reset();
        HAZ_RegisterConfigure(23, nullptr);
        zNMETongueSpin_FloorRay = xRayHitsTikiLandableScene;
        globals.player.ent = nullptr;
        globals.player.controlOwner = 0;
        f.model.Anim = nullptr;
        tg.model.Anim = nullptr;
        xDecalInit();
        xMemPopBase(-1);
    }
    // Forwards to the shared helper with this object's entity, frame, model and matrix; the tests
    // read the player's position back through globals.player.ent.
    void placePlayer(const xVec3& at) {
        bosstest::placePlayer(player, frame, playerModel, playerMat, at, 0.0f);
    }
    int32_t playerHealth() const { return globals.player.tamblorData.Health; }
    // Advances only the tongue: bounds from the current position, then its logic, then its
    // animation. The frog stays frozen, which the tongue-only checks rely on.
    void stepTongue(float dt = kFrame) {
        tg.BUpdate(&tg.pos());
        tg.Process(dt);
        xAnimPlayUpdate(tg.model.Anim, dt);
    }
    // The frog steps first, so the tongue reads the frog's state from the same frame.
    void step(float dt = kFrame) {
        f.Process(dt);
        xAnimPlayUpdate(f.model.Anim, dt);
        stepTongue(dt);
    }
    // The tongue up in the arena and attacking with the attack type given.
    void attacking(int32_t type) {
        // Type 1 is the spinning attack and puts the frog in stage 2; any other type is the slam
        // in stage 1. Health is reset to that stage's full value.
        f.mail(718);
        f.stage = type == 1 ? 2 : 1;
        f.health = f.config->stageHealth[f.stage];
        f.attackType = type;
        f.state = FFBOSS_TONGUE;
        f.camState = FFCAM_FOLLOW;
        // The attack starts at the centre straight from TS_ATTACK, skipping the burial and
        // surfacing.
        tg.pos() = kCentre;
        tg.EnterState(TS_ATTACK);
    }
    // Horizontal distance only; heights are ignored.
    float flatDist(const xVec3& p, const xVec3& q) { return std::hypot(p.x - q.x, p.z - q.z); }

    frog f;
    tongue tg;
    xAnimTable *frogTable = nullptr, *tongueTable = nullptr;
    std::vector<uint8_t> raw1, raw2;
    xAnimFile *file1 = nullptr, *file2 = nullptr;
    xMemPool frogPool = {}, tonguePool = {};
    xEnt player{};
    xModelInstance playerModel{};
    xMat4x3 playerMat{};
    xEntFrame frame{};
};

// The first tongue attack after a reset: the camera shows the approach (control taken), pans
// to the perch, holds there while the tongue burrows, pans to the player, holds on the
// rising tongue and gives control back; a later attack leaves the camera following.
TEST_F(TongueSpinTest, TheFirstTongueAttackRunsTheCameraSequenceOnce) {
    f.mail(718);
    f.stage = 1;
    f.health = 12;
    f.attackType = 2;
    // The frog starts at the perch-approach point, and one step creates the camera.
    f.CalcPos(&f.mats[0].pos, FFLOC_PERCH_APPROACH);
    step();
    ASSERT_EQ(f.camCreated, 1);
    // As after the hit recovery: "Hit" plays while the camera looks at the approach.
    f.PlayExplicitAnim(FA(FFANIM_HIT), 1);
    f.EnterState(FFBOSS_TONGUE_SETUP);
    struct span {
        eFFBossCameraState state;
        float seconds;
        bool controlOff;
    };
    // A new span starts on each camera-state change; otherwise the span gains a frame. The first
    // frame of a span counts as zero, so a span of 21 frames reads 20/60 s, which is why each
    // duration check adds kFrame.
    std::vector<span> seen = {{f.camState, 0.0f, (globals.player.controlOwner & 8) != 0}};
    float glideDone = -1.0f;
    for (float t = 0.0f; t < 20.0f && tg.state != TS_ATTACK; t += kFrame) {
        step();
        if (f.camState != seen.back().state)
            seen.push_back({f.camState, 0.0f, (globals.player.controlOwner & 8) != 0});
        else
            seen.back().seconds += kFrame;
        // Records how long into the perch pan camBlend first reaches 1.
        if (f.camState == FFCAM_PAN_TO_PERCH && glideDone < 0.0f && f.camBlend >= 1.0f)
            glideDone = seen.back().seconds;
    }
    ASSERT_EQ(tg.state, TS_ATTACK);
    const eFFBossCameraState want[] = {FFCAM_SHOW_APPROACH, FFCAM_PAN_TO_PERCH, FFCAM_HOLD_PERCH,
                                       FFCAM_PAN_TO_PLAYER, FFCAM_HOLD_TONGUE,  FFCAM_FOLLOW};
    // Exactly six spans means each camera state was entered once and none repeated. Control is off
    // (bit 8 of controlOwner) in every state but the final follow.
    ASSERT_EQ(seen.size(), 6u);
    for (size_t i = 0; i < 6; i++) {
        EXPECT_EQ(seen[i].state, want[i]) << i;
        EXPECT_EQ(seen[i].controlOff, want[i] != FFCAM_FOLLOW) << i;
    }
    // Each state lasts at least its timer; the perch pan glides for one second of its 1.5.
    EXPECT_GE(seen[0].seconds + kFrame, 0.35f);
    EXPECT_GE(seen[1].seconds + kFrame, 1.5f);
    EXPECT_NEAR(glideDone, 1.0f, 2.0f * kFrame);
    EXPECT_GE(seen[2].seconds + kFrame, 0.5f);
    EXPECT_GE(seen[4].seconds + kFrame, 1.0f);
    EXPECT_EQ(f.state, FFBOSS_TONGUE);

    // The next attack: the camera stays following throughout.
    tg.EnterState(TS_BURIED);
    f.EnterState(FFBOSS_TONGUE_DONE);
    for (float t = 0.0f; t < 10.0f && tg.state != TS_ATTACK; t += kFrame) {
        step();
        EXPECT_EQ(f.camState, FFCAM_FOLLOW) << t;
    }
    EXPECT_EQ(tg.state, TS_ATTACK);
}

// In short: the spin absorbs kinds 3 and 20, kind 16 hurts in both attacks, 12 is answered without
// harm, and 0, 21 and 25 are not answered.
TEST_F(TongueSpinTest, DamageComesOffTheFrogsHealthPushesTheTongueAndBuriesIt) {
    struct row {
        const char* what;
        int32_t type;    // the frog's attack type
        int32_t kind;    // damage kind
        bool spinning;   // the tongue plays its spin loop
        int32_t handled; // the mail's answer
        bool hurts;      // health taken, tongue hurt
    } rows[] = {
        {"a bash on the spin", 1, 3, true, 1, false},
        {"kind 20 on the spin", 1, 20, true, 1, false},
        {"kind 3 on the slam", 2, 3, false, 1, true},
        {"kind 20 on the slam", 2, 20, false, 1, true},
        {"kind 16 on the spin", 1, 16, true, 1, true},
        {"kind 12", 2, 12, false, 1, false},
        {"kind 0", 2, 0, false, 0, false},
        {"kind 21", 2, 21, false, 0, false},
        {"kind 25", 2, 25, false, 0, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Reset for each row so a hurt or buried state from the previous row does not carry over.
        tg.Reset();
        attacking(r.type);
        if (r.spinning)
            tg.PlayExplicitAnim(TA(TSANIM_ATTACK1_LOOP), 1);
        const int32_t before = f.health;
        EXPECT_EQ(tg.hit(r.kind), r.handled);
        // The expected loss comes from NMEC_DmgAmtForAttack. Both the frog's health and
        // damageSinceSwitch move by it, and only a hurting hit moves both partners to their hurt
        // states.
        const int32_t amount = r.hurts ? NMEC_DmgAmtForAttack(r.kind, nullptr) : 0;
        EXPECT_EQ(f.health, before - amount);
        EXPECT_EQ(f.damageSinceSwitch, amount);
        EXPECT_EQ(tg.state, r.hurts ? TS_HURT : TS_ATTACK);
        EXPECT_EQ(f.state, r.hurts ? FFBOSS_TONGUE_HURT : FFBOSS_TONGUE);
    }

    // Pushed away from the player at 5 for one second, then buried 20 below the floor.
    tg.Reset();
    attacking(2);
    // The player is 3 units toward -x, so the push runs along +x: a unit direction from player to
    // tongue times 5.
    placePlayer(kCentre + xVec3{-3.0f, 0.0f, 0.0f});
    ASSERT_GT(NMEC_DmgAmtForAttack(16, nullptr), 0);
    tg.hit(16);
    ASSERT_EQ(tg.state, TS_HURT);
    // A flinching tongue absorbs further damage.
    const int32_t flinching = f.health;
    EXPECT_EQ(tg.hit(16), 1);
    EXPECT_EQ(f.health, flinching);
    EXPECT_NEAR(tg.pushVel.x, 5.0f, 1e-4f);
    EXPECT_NEAR(tg.pushVel.z, 0.0f, 1e-4f);
    // After 0.9 s at 5 units a second the tongue has gone about 4.5 units.
    for (float t = 0.0f; t < 0.9f; t += kFrame)
        stepTongue();
    EXPECT_NEAR(tg.pos().x - kCentre.x, 5.0f * 0.9f, 0.15f);
    // The tongue buries itself within half a second more, and it ends 5 units out, not 7: the push
    // stops after one second.
    for (float t = 0.0f; t < 0.5f && tg.state == TS_HURT; t += kFrame)
        stepTongue();
    EXPECT_EQ(tg.state, TS_BURIED);
    EXPECT_FLOAT_EQ(tg.pos().y, -20.0f);
    EXPECT_NEAR(tg.pos().x - kCentre.x, 5.0f, 0.15f) << "the push lasts one second";

    // The last point of the last stage kills the frog.
    tg.Reset();
    attacking(1);
    // Type 1 means stage 2; with 1 health left, any positive amount ends the fight.
    f.health = 1;
    ASSERT_GT(NMEC_DmgAmtForAttack(16, nullptr), 0);
    tg.hit(16);
    EXPECT_EQ(f.health, 0);
    EXPECT_EQ(f.state, FFBOSS_DYING);
}

TEST_F(TongueSpinTest, AStunHoldsTongueAndFrogAndASecondOnlyRenewsIt) {
    attacking(2);
    // Saves the generator, draws the number the stun will draw, then restores it so the tongue
    // draws the same one. u is the top 24 bits scaled into [0, 1).
    const xRandSnapshot snap = xrand_Save();
    const float u = static_cast<float>(xrand_GenRandInt32() >> 8) / 16777216.0f;
    xrand_Restore(snap);
    EXPECT_EQ(tg.stun(2.0f), 1);
    // The timer is p plus up to ±12.5 % of p: for p = 2 it falls between 1.75 and 2.25.
    EXPECT_FLOAT_EQ(tg.stunTimer, 2.0f + 2.0f * 0.25f * (u - 0.5f));
    EXPECT_EQ(tg.state, TS_STUNNED);
    EXPECT_EQ(f.state, FFBOSS_STUNNED);
    EXPECT_EQ(tg.curAnim, TA(TSANIM_STUN_PREP));
    for (float t = 0.0f; t < 1.2f; t += kFrame)
        step();
    EXPECT_EQ(tg.curAnim, TA(TSANIM_STUN_LOOP));
    // A second stun only renews the timer within 0.875 to 1.125 of 4 s. The loop animation and the
    // state continue.
    EXPECT_EQ(tg.stun(4.0f), 1);
    EXPECT_GE(tg.stunTimer, 4.0f * 0.875f);
    EXPECT_LT(tg.stunTimer, 4.0f * 1.125f);
    EXPECT_EQ(tg.curAnim, TA(TSANIM_STUN_LOOP)) << "nothing restarts";
    EXPECT_EQ(tg.state, TS_STUNNED);
    const float left = tg.stunTimer;
    float t = 0.0f;
    // Counts how long the stun loop keeps playing; it should match the renewed timer to within two
    // frames.
    for (; t < 10.0f && tg.curAnim == TA(TSANIM_STUN_LOOP); t += kFrame)
        step();
    EXPECT_NEAR(t, left, 2.0f * kFrame);
    EXPECT_EQ(tg.curAnim, TA(TSANIM_STUN_DONE));
    EXPECT_EQ(f.state, FFBOSS_STUN_END);
    // After the stun-done animation the tongue resumes its attack, and the slam restarts from its
    // beginning.
    for (float s = 0.0f; s < 1.2f && tg.state == TS_STUNNED; s += kFrame)
        step();
    EXPECT_EQ(tg.state, TS_ATTACK);
    EXPECT_EQ(tg.curAnim, TA(TSANIM_ATTACK2)) << "the attack from its start";
}

TEST_F(TongueSpinTest, SurfacingPointsBesideThePlayerOrTowardTheFrog) {
    const float R = f.config->rimRadius;
    struct row {
        const char* what;
        xVec3 player;
        bool nearWanted;
        bool nearMode; // what the tongue does
    } rows[] = {
        {"slam beside the player", kCentre + xVec3{2.0f, 0.0f, 3.0f}, true, true},
        {"spin toward the frog", kCentre + xVec3{2.0f, 0.0f, 3.0f}, false, false},
        {"spin with the player past the rim", kCentre + xVec3{0.0f, 0.0f, R + 3.0f}, false, true},
    };
    // The frog sits beyond the rim on the -z side. bearing is the angle from +z toward the frog as
    // seen from the player.
    f.mats[0].pos = kCentre + xVec3{0.0f, 0.0f, -R - 3.0f};
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        placePlayer(r.player);
        const xVec3 toFrog = f.mats[0].pos - r.player;
        const float bearing = std::atan2(toFrog.x, toFrog.z);
        int refused = 0;
        for (int i = 0; i < 300; i++) {
            xVec3 p{};
            const bool ok = tg.PickRandomPointInArena(&p, r.nearWanted);
            EXPECT_FLOAT_EQ(p.y, 0.0f);
            // off is wrapped into [-π, π] so that directions just either side of ±π compare
            // correctly.
            float off = std::atan2(p.x - r.player.x, p.z - r.player.z) - bearing;
            while (off > kPi)
                off -= 2.0f * kPi;
            while (off < -kPi)
                off += 2.0f * kPi;
            const float d = flatDist(p, r.player);
            // A point beside the player is exactly 3.5 away within 45° of the frog bearing, and it
            // is accepted only if it lies inside the rim.
            if (r.nearMode) {
                EXPECT_NEAR(d, 3.5f, 1e-3f);
                EXPECT_LE(std::fabs(off), kPi / 4.0f + 1e-4f);
                EXPECT_EQ(ok, flatDist(p, kCentre) < R);
                refused += ok ? 0 : 1;
            } else {
                EXPECT_TRUE(ok);
                EXPECT_LE(std::fabs(off), kPi / 6.0f + 1e-4f);
                const xVec3 w = {std::sin(bearing + off), 0.0f, std::cos(bearing + off)};
                const float L = R + (kCentre.x - r.player.x) * w.x + (kCentre.z - r.player.z) * w.z;
                if (L > 10.0f) {
                    EXPECT_GE(d, 10.0f - 1e-3f);
                    EXPECT_LE(d, L + 1e-3f);
                } else {
                    EXPECT_NEAR(d, L, 1e-3f);
                }
            }
        }
        // Only the row with the player past the rim can get points outside it, so only that row
        // sees refusals.
        if (r.player.z > kCentre.z + R) {
            EXPECT_GT(refused, 0) << "points past the rim are refused";
        } else {
            EXPECT_EQ(refused, 0);
        }
    }
}

TEST_F(TongueSpinTest, TheSpinningTongueChasesUntilItTouchesAndNeverReburrows) {
    placePlayer(kCentre + xVec3{0.0f, 0.0f, 20.0f});
    attacking(1);
    ASSERT_EQ(tg.curAnim, TA(TSANIM_ATTACK1_PREP));
    // Entering the spinning attack takes a ribbon from the pool.
    ASSERT_NE(tg.ribbon, nullptr);
    // The swirl: 0.35 s joints blended additively, five keys from pink to a faded khaki.
    const xFXRibbon::config_type* rc = tg.ribbon->get_config();
    ASSERT_NE(rc, nullptr);
    EXPECT_FLOAT_EQ(rc->life_time, 0.35f);
    EXPECT_EQ(rc->blend_src, 5u);
    EXPECT_EQ(rc->blend_dst, 2u);
    EXPECT_FLOAT_EQ(rc->pivot, 0.6f);
    EXPECT_EQ(rc->flags, 1u);
    ASSERT_EQ(rc->curve_size, 5u);
    EXPECT_FLOAT_EQ(rc->curve[1].time, 0.17f);
    EXPECT_EQ(rc->curve[1].a, 200);
    EXPECT_EQ(rc->curve[2].r, 185);
    EXPECT_FLOAT_EQ(rc->curve[2].size, 0.3f);
    EXPECT_FLOAT_EQ(rc->curve[4].size, 0.0f);
    // The prep, then the loop: speed toward 6 at 1.5 a second.
    for (float t = 0.0f; t < 1.0f; t += kFrame)
        step();
    ASSERT_EQ(tg.curAnim, TA(TSANIM_ATTACK1_LOOP));
    for (float t = 0.0f; t < 2.0f; t += kFrame)
        stepTongue();
    EXPECT_NEAR(tg.moveSpeed, 3.0f, 0.1f);
    // The tongue has closed in from 20 units away.
    EXPECT_LT(flatDist(tg.pos(), globals.player.ent->model->Mat->pos), 18.0f);
    for (float t = 0.0f; t < 10.0f && tg.curAnim == TA(TSANIM_ATTACK1_LOOP); t += kFrame)
        stepTongue();
    // On contact the tongue drops, takes one health point, and its speed is at the cap of 6.
    EXPECT_EQ(tg.curAnim, TA(TSANIM_DOWN)) << "touched";
    EXPECT_EQ(playerHealth(), 2);
    EXPECT_FLOAT_EQ(tg.moveSpeed, 6.0f);
    // After the drop the spinning tongue goes to TS_DONE rather than reburrowing, and it returns
    // its ribbon.
    for (float t = 0.0f; t < 1.5f && tg.state == TS_ATTACK; t += kFrame)
        stepTongue();
    EXPECT_EQ(tg.state, TS_DONE) << "a spinning tongue never burrows again";
    EXPECT_EQ(f.state, FFBOSS_TONGUE_DONE);
    EXPECT_EQ(tg.ribbon, nullptr) << "the ribbon goes back to the pool";
}

// The player's stun animations shield from the sphere test, not from the column test that
// runs every third call.
TEST_F(TongueSpinTest, StunAnimationsShieldOnlyFromTheSphereTest) {
    attacking(1);
    // One BUpdate so the tongue's bounds sit at its position before the contact checks.
    tg.BUpdate(&tg.pos());
    // A minimal play whose single state's ID is the hashed animation name. ColChk_Player reads the
    // player's current animation from it.
    xAnimState stunState{};
    xAnimSingle single{};
    xAnimPlay play{};
    single.State = &stunState;
    play.Single = &single;
    playerModel.Anim = &play;
    struct row {
        const char* anim;
        xVec3 offset;
        std::vector<bool> hits; // three calls
    } rows[] = {
        {"Idle01", {0.8f, 0.0f, 0.0f}, {true, true, true}},
        {"StunJump", {0.8f, 0.0f, 0.0f}, {false, false, true}},
        {"StunLand02", {0.8f, 0.0f, 0.0f}, {false, false, true}},
        {"StunFall", {2.5f, 0.0f, 0.0f}, {false, false, false}},
        {"Idle01", {1.9f, 0.0f, 0.0f}, {false, false, true}},
        {"Idle01", {0.0f, 0.7f, 2.0f}, {false, false, false}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.anim) + " " + std::to_string(r.offset.x));
        placePlayer(tg.pos() + r.offset);
        playerModel.Anim = &play;
        stunState.ID = xStrHash(r.anim);
        // With the countdown at 3, only the third call runs the column test.
        tg.contactCountdown = 3;
        for (size_t i = 0; i < r.hits.size(); i++) {
            // Clearing the damage timer and resetting health before each call makes every hit show
            // as 3 to 2 on its own.
            globals.player.damageTimer = 0.0f;
            globals.player.tamblorData.Health = 3;
            EXPECT_EQ(tg.ColChk_Player(), r.hits[i]) << i;
            EXPECT_EQ(playerHealth(), r.hits[i] ? 2 : 3) << i;
        }
    }
    // The play is a local; the model must not keep a pointer to it after the test.
    playerModel.Anim = nullptr;
}

TEST_F(TongueSpinTest, TheSlamHitsOnceLeavesASplatAndReburrowsUntilItHits) {
    // The type-23 hook accepts, so the slam's splat becomes a live hazard.
    HAZ_RegisterConfigure(23, [](zNMEHazard&) { return int32_t(1); });
    placePlayer(kCentre + xVec3{0.0f, 0.0f, 15.0f});
    attacking(2);
    ASSERT_EQ(tg.curAnim, TA(TSANIM_ATTACK2));
    // Double speed from 11/15 s to 17/15 s of the two-second slam.
    float t = 0.0f;
    float splatAt = -1.0f;
    std::vector<std::pair<float, float>> speeds;
    // Records the animation time and speed on each frame, and the animation time at which the
    // hazard count rises.
    for (; t < 3.0f && tg.curAnim == TA(TSANIM_ATTACK2); t += kFrame) {
        const int32_t before = GlobalData::cnt_activehaz;
        stepTongue();
        speeds.push_back({tg.model.Anim->Single->Time, tg.model.Anim->Single->CurrentSpeed});
        if (GlobalData::cnt_activehaz > before)
            splatAt = tg.model.Anim->Single->Time;
    }
    // Checks stay clear of the speed changes: double speed between 0.8 and 1.05, normal speed
    // below 0.7 or above 1.2.
    for (auto [time, speed] : speeds) {
        if (time > 0.8f && time < 1.05f) {
            EXPECT_FLOAT_EQ(speed, 2.0f) << time;
        } else if (time < 0.7f || time > 1.2f) {
            EXPECT_FLOAT_EQ(speed, 1.0f) << time;
        }
    }
    // The 6/15 s played at double speed takes 0.2 s, so the two-second slam ends after about 1.8 s
    // of real time.
    EXPECT_NEAR(t, 2.0f - (17.0f - 11.0f) / 15.0f / 2.0f, 3.0f * kFrame);
    EXPECT_NEAR(splatAt, 1.8f, 2.0f * kFrame);
    const zNMEHazard& splat = GlobalData::hazards[0];
    EXPECT_EQ(splat.type, 23);
    EXPECT_FLOAT_EQ(splat.life, 4.0f);
    EXPECT_FLOAT_EQ(splat.pos.y, 0.3f);
    // The splat lies under the tip bone, 1.5 ahead of the root, and is raised 0.3.
    EXPECT_NEAR(splat.pos.z, kCentre.z + 1.5f, 1e-4f) << "below the tip";
    EXPECT_FLOAT_EQ(splat.typdata.kindF[0], 0.1f);
    EXPECT_FLOAT_EQ(splat.typdata.kindF[1], 0.4f);
    // The player is 15 away, so the slam misses.
    EXPECT_EQ(playerHealth(), 3);
    // No hit: down, burrow again for 0.3 s, surface beside the player.
    for (float s = 0.0f; s < 1.5f && tg.state == TS_ATTACK; s += kFrame)
        stepTongue();
    EXPECT_EQ(tg.state, TS_REBURROW);
    float burrowed = 0.0f;
    for (; burrowed < 1.0f && tg.state == TS_REBURROW; burrowed += kFrame)
        stepTongue();
    EXPECT_NEAR(burrowed, 0.3f, 2.0f * kFrame);
    EXPECT_EQ(tg.state, TS_SURFACE);
    EXPECT_NEAR(flatDist(tg.pos(), globals.player.ent->model->Mat->pos), 3.5f, 1e-3f);

    // A player under the swept tip: one hit for the slam, and the attack ends.
    tg.EnterState(TS_BURIED);
    tg.EnterState(TS_ATTACK);
    placePlayer(tg.pos() + xVec3{0.0f, 0.5f, 1.0f});
    for (float s = 0.0f; s < 3.0f && tg.curAnim == TA(TSANIM_ATTACK2); s += kFrame) {
        // The player's damage timer is cleared on every frame, so the single hit comes from the
        // slam's own rule.
        globals.player.damageTimer = 0.0f;
        stepTongue();
    }
    EXPECT_EQ(playerHealth(), 2) << "one hit a slam";
    for (float s = 0.0f; s < 1.5f && tg.state == TS_ATTACK; s += kFrame)
        stepTongue();
    EXPECT_EQ(tg.state, TS_DONE);
    EXPECT_EQ(f.state, FFBOSS_TONGUE_DONE);
}

// A model without the tongue's bones sweeps and splats from its root; a refused splat drops
// only the splat.
TEST_F(TongueSpinTest, AShortModelSlamsFromItsRootAndARefusedSplatDropsOnlyItself) {
    struct row {
        const char* what;
        bool configures;
        uint8_t bones;
        float splatZ; // from the tongue
    } rows[] = {
        {"four bones", true, 4, 0.0f},
        {"a refused splat", false, 20, 0.0f},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Cleared for each row so the hazard count starts at zero.
        HAZ_Reset();
        if (r.configures)
            HAZ_RegisterConfigure(23, [](zNMEHazard&) { return int32_t(1); });
        else
            HAZ_RegisterConfigure(23, [](zNMEHazard&) { return int32_t(0); });
        // Four bones leave the tip bone out, so the splat falls at the root; splatZ is checked
        // only when the splat is accepted.
        tg.model.BoneCount = r.bones;
        placePlayer(kCentre + xVec3{0.0f, 0.0f, 15.0f});
        tg.Reset();
        attacking(2);
        for (float t = 0.0f; t < 3.0f && tg.curAnim == TA(TSANIM_ATTACK2); t += kFrame)
            stepTongue();
        EXPECT_EQ(tg.curAnim, TA(TSANIM_DOWN)) << "the slam goes on";
        EXPECT_EQ(GlobalData::cnt_activehaz, r.configures ? 1 : 0);
        if (r.configures) {
            EXPECT_NEAR(GlobalData::hazards[0].pos.z, tg.pos().z + r.splatZ, 1e-4f);
        }
    }
    // Restored to fillEnt's value, since TearDown does not touch it.
    tg.model.BoneCount = 20;
}

TEST_F(TongueSpinTest, BurrowMarksEveryFifteenHundredthsOnTheFloorAndNoneWithoutIt) {
    attacking(1);
    // Bury, then surface with the camera following, so the burrow runs without the first-attack
    // camera sequence.
    tg.EnterState(TS_BURIED);
    f.camState = FFCAM_FOLLOW;
    tg.EnterState(TS_SURFACE);
    // Burrow marks: five-second life, four cells, cell choice 1, none live yet.
    ASSERT_EQ(tg.gopherDecal.live(), 0u);
    EXPECT_FLOAT_EQ(tg.gopherDecal.life_time, 5.0f);
    EXPECT_EQ(tg.gopherDecal.cell_count(), 4u);
    EXPECT_EQ(tg.gopherDecal.cell_choice, 1u);
    std::vector<float> marks;
    // Records the time of each new mark over 0.95 s; the marks should be 0.15 s apart, within one
    // and a half frames.
    for (float t = 0.0f; t < 0.95f; t += kFrame) {
        const uint32_t before = tg.gopherDecal.live();
        stepTongue();
        if (tg.gopherDecal.live() > before)
            marks.push_back(t);
    }
    ASSERT_GE(marks.size(), 6u);
    for (size_t i = 1; i < marks.size(); i++)
        EXPECT_NEAR(marks[i] - marks[i - 1], 0.15f, 1.5f * kFrame) << i;
    const auto& u = tg.gopherDecal.unit(0);
    // Each mark lies 0.1 above the floor hit at y = 0, under the tongue.
    EXPECT_NEAR(u.mat.pos.y, 0.1f, 1e-4f);
    EXPECT_NEAR(u.mat.pos.x, tg.pos().x, 1e-4f);

    // With the floor ray missing, surfacing goes on but leaves no new marks.
    sFloor = false;
    const uint32_t before = tg.gopherDecal.live();
    for (float t = 0.0f; t < 0.5f; t += kFrame)
        stepTongue();
    EXPECT_EQ(tg.gopherDecal.live(), before) << "no floor, no mark";
}

TEST_F(TongueSpinTest, AnEmptyRibbonPoolAndAMissingFrogDropOnlyTheirPart) {
    // Both ribbons taken: the tongue attacks without one.
    xFXRibbon* a = zFXRibbonPoolNew();
    xFXRibbon* b = zFXRibbonPoolNew();
    attacking(1);
    EXPECT_EQ(tg.ribbon, nullptr);
    for (float t = 0.0f; t < 1.5f; t += kFrame)
        step();
    EXPECT_EQ(tg.curAnim, TA(TSANIM_ATTACK1_LOOP));
    zFXRibbonPoolDelete(a);
    zFXRibbonPoolDelete(b);

    // Without its frog the tongue stays buried and takes no damage.
    tongue lone;
    lone.model.Anim = nullptr;
    lone.Reset();
    lone.EnterState(TS_SURFACE);
    EXPECT_EQ(lone.state, TS_BURIED);
    EXPECT_EQ(lone.hit(16), 1);
    EXPECT_EQ(lone.state, TS_BURIED);
    lone.Process(kFrame);
    EXPECT_EQ(lone.state, TS_BURIED);
}

} // namespace
} // namespace tonguespintest
