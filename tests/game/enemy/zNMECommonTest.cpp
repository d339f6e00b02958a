// The common enemy and its NPC base: timers, presence, health ratio, what a reset restores,
// parameters, the sound variant and the bound from the model.
#include "game/enemy/zNMECommon.h"

#include "core/base/xBaseKind.h"
#include "core/behave/xBehaveMgr.h"
#include "core/entity/xEnt.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/enemy/goals/zNMEGoalGeneric.h"
#include "game/enemy/goals/zNMEGoals.h"
#include "game/enemy/zNMEDriver.h"
#include "game/enemy/zNMENavNet.h"
#include "game/enemy/zNMEStandard.h"
#include "game/entity/zMovePoint.h"
#include "host/gfx/hostRpClump.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// An entity asset at the origin, visible, no model.
xEntAsset entAsset() {
    // The asset is held by each enemy as a member, and `ent.asset` is pointed at that copy after
    // Init.
    xEntAsset a{};
    a.base.id = 0x1234;
    a.base.baseType = 43;
    a.flags = 0x01;
    for (int i = 0; i < 3; i++)
        a.scale[i] = 1.0f;
    a.redMult = a.greenMult = a.blueMult = a.seeThru = 1.0f;
    return a;
}

// A common enemy initialised from an asset without a model.
struct testEnemy : zNMECommon {
    xEntAsset asset = entAsset();
    int32_t simpleStatus = 0;
    // Reset runs after Init and after the kind is set, so every test begins from the reset state.
    testEnemy() {
        typeId = 46;
        Init(&asset);
        ent.base.kind = &zNMECommonKind;
        ent.asset = &asset;
        Reset();
    }
    // Lets a test choose the status that HealthRatio reads.
    int32_t SimpleStatus() override { return simpleStatus; }
};

// Timers lose dt each step and are clamped at -1. 0.5 - 0.25 = 0.25, and 0.1 - 0.5 = -0.4 is kept
// because it is still above -1. 0.1 - 1.5 and -0.95 - 0.1 both clamp to -1, -1 stays put, and dt 0
// changes nothing. Process and Common_TimerUpd give the same results.
TEST(zNMECommon, TimersCountDownAndStopAtMinusOne) {
    struct row {
        float start, dt, want;
    } rows[] = {{0.5f, 0.25f, 0.25f},  {0.1f, 0.5f, -0.4f},  {0.1f, 1.5f, -1.0f},
                {-0.95f, 0.1f, -1.0f}, {-1.0f, 0.1f, -1.0f}, {3.0f, 0.0f, 3.0f}};
    for (const row& r : rows) {
        testEnemy e;
        for (float& t : e.timers)
            t = r.start;
        e.Process(r.dt);
        for (float t : e.timers)
            EXPECT_FLOAT_EQ(t, r.want) << r.start << " - " << r.dt;
        e.timers[1] = r.start;
        e.Common_TimerUpd(r.dt);
        EXPECT_FLOAT_EQ(e.timers[1], r.want);
    }
}

// Presence needs the active status and entity flag 0x01. Flags 0x80 or 0x04 hide the enemy, while
// 0x40 does not.
TEST(zNMECommon, PresentOnlyWhenActiveVisibleAndAlive) {
    struct row {
        bool active;
        uint8_t flags;
        bool present;
    } rows[] = {{true, 0x01, true},  {false, 0x01, false}, {true, 0x00, false},
                {true, 0x81, false}, {true, 0x05, false},  {true, 0x41, true}};
    for (const row& r : rows) {
        testEnemy e;
        e.ent.flags = r.flags;
        if (!r.active)
            e.status &= ~NME_STAT_ACTIVE;
        EXPECT_EQ(e.IsPresent(), r.present) << int(r.flags) << " " << r.active;
        EXPECT_EQ(zNMECommon_IsPresent(&e.ent), r.present);
    }
}

// Only a SimpleStatus of 1 reads as dead (ratio 0); 0 and 2 both give 1.
TEST(zNMECommon, HealthRatioIsOneOrZero) {
    testEnemy e;
    EXPECT_EQ(e.HealthRatio(), 1.0f);
    EXPECT_EQ(zNMECommon_HealthRatio(&e.ent), 1.0f);
    e.simpleStatus = 1;
    EXPECT_EQ(e.HealthRatio(), 0.0f);
    EXPECT_EQ(zNMECommon_HealthRatio(&e.ent), 0.0f);
    e.simpleStatus = 2;
    EXPECT_EQ(e.HealthRatio(), 1.0f);
    // An entity without an enemy's kind row is read as none.
    xEnt plain{};
    // An enemy-typed entity with no kind row falls back to full health and present.
    plain.base.baseType = BT_ENEMY;
    EXPECT_EQ(zNMECommon_HealthRatio(&plain), 1.0f);
    EXPECT_TRUE(zNMECommon_IsPresent(&plain));
}

TEST(zNMECommon, InitSetsTheStartingStateAndResetRestoresIt) {
    testEnemy e;
    // These are Init's starting values, which the constructor's Reset keeps.
    EXPECT_EQ(e.status, 0xF0000000u);
    EXPECT_EQ(e.detectMode, 1);
    EXPECT_EQ(e.fightMode, 1);
    EXPECT_EQ(e.collisionMark, -1);
    EXPECT_EQ(e.ent.collisionType, 8);
    EXPECT_EQ(e.ent.bound.type, XBOUND_TYPE_SPHERE);
    EXPECT_EQ(e.soundVariant, 0xFFFF);
    EXPECT_EQ(e.shadowValue2, 1.5f);
    EXPECT_EQ(e.soundTable, 0);
    for (int32_t h : e.soundHandles)
        EXPECT_EQ(h, -1);
    EXPECT_EQ(e.ent.base.link, nullptr);

    e.status = NME_STAT_NODAMAGE | 0x00ABCDEFu;
    e.detectMode = 2;
    e.fightMode = 0;
    e.collisionMark = 7;
    e.timers[0] = 3.0f;
    e.timers[2] = 1.0f;
    // Reset restores status, modes and collision mark from the saved values and sets every timer
    // to -1.
    e.Reset();
    EXPECT_EQ(e.status, 0xF0000000u);
    EXPECT_EQ(e.detectMode, 1);
    EXPECT_EQ(e.fightMode, 1);
    EXPECT_EQ(e.collisionMark, -1);
    for (float t : e.timers)
        EXPECT_EQ(t, -1.0f);

    // The saved state is what a reset goes back to, whatever it is.
    e.savedStatus = 0x28;
    e.savedDetectMode = 0;
    e.savedFightMode = 2;
    e.Reset();
    EXPECT_EQ(e.status, NME_STAT_DETECT | NME_STAT_NODAMAGE);
    EXPECT_EQ(e.detectMode, 0);
    EXPECT_EQ(e.fightMode, 2);
}

// A common enemy with drive data, a path and a brain holding the afterlife goal.
struct carriedEnemy : zNMECommon {
    xEntAsset asset = entAsset();
    zNMEDriver drive;
    zNMENavNet nav;
    zMovePoint* first = nullptr;
    carriedEnemy() {
        typeId = 46;
        Init(&asset);
        ent.base.kind = &zNMECommonKind;
        ent.asset = &asset;
    }
    void* Gimme_DriveData() override { return &drive; }
    void* Gimme_NavNet() override { return &nav; }
    zMovePoint* MvptFirstFollow() override { return first; }
};

// A reset takes the enemy off what it rode, puts the afterlife goal in mode 4 and sends the
// path back to the enemy's first point to follow, with no spline and no distance run.
TEST(zNMECommon, ResetLeavesTheCarrierSetsTheAfterlifeModeFourAndRestartsThePath) {
    // The enemy lives in an inner scope so it, and the brain it unsubscribes, is gone before the
    // manager shuts down.
    xBehaveMgr_PowerOn();
    xBehaveMgr_Startup();
    ASSERT_EQ(zNMEGoals_RegisterTypes(xBehaveMgr_GetSelf()->GetFactory()), 1);
    {
        carriedEnemy e;
        // The nav net's owner is already this enemy once construction finishes.
        EXPECT_EQ(e.nav.owner, &e);
        e.psyche = e.SubscribeBrain({NME_GOAL_IDLE, NME_GOAL_AFTERLIFE}, NME_GOAL_IDLE);
        ASSERT_NE(e.psyche, nullptr);
        auto* after = dynamic_cast<zNMEGoalDead*>(e.psyche->FindGoal(NME_GOAL_AFTERLIFE));
        ASSERT_NE(after, nullptr);
        zMovePoint start{}, elsewhere{};
        xEnt carrier{};
        e.first = &start;
        e.drive.driver = &carrier;
        e.drive.tmr_grace = 0.3f;
        after->mode = 2;
        e.nav.last = e.nav.current = e.nav.next = e.nav.afterNext = &elsewhere;
        e.nav.splineEnd = 12.0f;
        e.nav.splineDist = 3.0f;
        e.Reset();
        EXPECT_EQ(e.drive.driver, nullptr);
        EXPECT_EQ(e.drive.tmr_grace, -1.0f);
        EXPECT_EQ(after->mode, 4);
        EXPECT_EQ(e.nav.last, &start);
        EXPECT_EQ(e.nav.current, &start);
        EXPECT_EQ(e.nav.next, &start);
        EXPECT_EQ(e.nav.afterNext, &start);
        EXPECT_EQ(e.nav.spline, nullptr);
        EXPECT_EQ(e.nav.splineEnd, 0.0f);
        EXPECT_EQ(e.nav.splineDist, 0.0f);
        EXPECT_EQ(e.GIDOfActive(), static_cast<uint32_t>(NME_GOAL_IDLE));
        e.UnsubscribeBrain(e.psyche);
    }
    xBehaveMgr_Shutdown();
}

TEST(zNMECommon, ConfigAndCanRopeFollowTheClass) {
    testEnemy e;
    // A null argument yields the class defaults checked below: a 0.5 s damage cooldown and
    // round-shadow parameters.
    e.CreateConfig(nullptr);
    ASSERT_NE(e.cfg, nullptr);
    EXPECT_EQ(e.cfg->tym_dmgCoolDown, 0.5f);
    ASSERT_NE(e.shadParms, nullptr);
    EXPECT_STREQ(e.shadParms->nam_texture, "shadow_round");
    EXPECT_EQ(e.shadParms->dst_far, 35.0f);
    EXPECT_EQ(e.shadParms->dst_near, 20.0f);
    EXPECT_EQ(e.CanRope(), 0u);
    // CanRope follows bit 0x1000000 of `flg_class`.
    e.flg_class |= 0x1000000;
    EXPECT_EQ(e.CanRope(), 1u);
}

// A parameter list of (name, text) records.
std::vector<uint8_t> params(const std::vector<std::pair<const char*, const char*>>& rows) {
    std::vector<uint8_t> out;
    for (const auto& [name, text] : rows) {
        const uint32_t h = xStrHash(name);
        const size_t len = std::strlen(text) + 1;
        const uint8_t words = static_cast<uint8_t>(len <= 3 ? 0 : (len - 3 + 3) / 4);
        out.insert(out.end(),
                   {uint8_t(h >> 24), uint8_t(h >> 16), uint8_t(h >> 8), uint8_t(h), words});
        std::vector<uint8_t> area(3 + 4 * words, 0);
        std::memcpy(area.data(), text, len);
        out.insert(out.end(), area.begin(), area.end());
    }
    return out;
}

TEST(zNMECommon, ParametersReadOverridesFirstAndFlagsLikeTheGame) {
    testEnemy e;
    std::vector<uint8_t> model = params({{"Flag", "TRUE"},
                                         {"One", "1"},
                                         {"Num", "12abc"},
                                         {"Off", "false"},
                                         {"Zero", "0"},
                                         {"Word", "abc"},
                                         {"Both", "model"}});
    std::vector<uint8_t> over = params({{"Both", "override"}});
    bool b = false;
    const char* text = nullptr;
    // With no parameter lists, lookups return false and write the given default.
    EXPECT_FALSE(e.get_parameter("Flag", &b, true));
    EXPECT_TRUE(b);
    EXPECT_FALSE(e.get_parameter("Both", &text, "def"));
    EXPECT_STREQ(text, "def");

    e.modelParams = reinterpret_cast<xModelAssetParam*>(model.data());
    // The counts are the lists' byte sizes, not record counts.
    e.modelParamCount = static_cast<uint16_t>(model.size());
    e.overrideParams = reinterpret_cast<xModelAssetParam*>(over.data());
    e.overrideParamCount = static_cast<uint16_t>(over.size());
    struct row {
        const char* name;
        bool want;
    } rows[] = {{"Flag", true}, {"One", true},   {"Num", true},
                {"Off", false}, {"Zero", false}, {"Word", false}};
    // Text "TRUE", "1" and "12abc" read as true, while "false", "0" and "abc" read as false. Each
    // lookup starts from the opposite value so a missing write would show.
    for (const row& r : rows) {
        b = !r.want;
        EXPECT_TRUE(e.get_parameter(r.name, &b, !r.want)) << r.name;
        EXPECT_EQ(b, r.want) << r.name;
    }
    // The override list is searched before the model list.
    EXPECT_TRUE(e.get_parameter("Both", &text, nullptr));
    EXPECT_STREQ(text, "override");
    EXPECT_FALSE(e.get_parameter("Missing", &b, true));
    EXPECT_TRUE(b);
}

TEST(zNMECommon, OneVariantPlaysItsGroupWithoutARandomNumber) {
    testEnemy e;
    zAnimFxSoundGroup one{};
    one.soundGroupID = 0x100;
    one.variants = 1;
    const xRandPosition before = xrand_GetPosition();
    // With a single variant, nothing is drawn from the generator and the variant stays at 0xFFFF.
    e.play_sound(&one);
    const xRandPosition after = xrand_GetPosition();
    EXPECT_EQ(after.next, before.next);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(e.soundVariant, 0xFFFF);

    zAnimFxSoundGroup three = one;
    three.variants = 3;
    // With three variants, the first play picks one below 3. The next five keep it and draw
    // nothing more.
    e.play_sound(&three);
    EXPECT_LT(e.soundVariant, 3);
    const uint16_t chosen = e.soundVariant;
    const xRandPosition picked = xrand_GetPosition();
    for (int i = 0; i < 5; i++)
        e.play_sound(&three);
    EXPECT_EQ(e.soundVariant, chosen);
    EXPECT_EQ(xrand_GetPosition().next, picked.next);
}

TEST(zNMECommon, ABoxBoundAtScaleOneKeepsTheModelsBoxSize) {
    testEnemy e;
    // The enemy layer's wrapper leaves its bound alone: only the NPC base moves it.
    e.change_bounds(1.0f, {0.5f, 0.25f, 0.0f}, true);
    EXPECT_EQ(e.ent.bound.type, XBOUND_TYPE_SPHERE);
    RpGeometry geom{};
    geom.numMorphTargets = 1;
    RpAtomic atomic{};
    atomic.boundingSphere = RwSphere{{0, 1, 0}, 1};
    atomic.geometry = &geom;
    xMat4x3 mat = g_I3;
    mat.pos = {10, 0, 5};
    xModelInstance model{};
    model.Atomic = &atomic;
    model.Mat = &mat;
    e.ent.model = &model;
    e.ent.frame = nullptr;

    // The model's sphere, centre (0,1,0) radius 1, becomes a 2-unit oriented box. Lower x is -1 +
    // 0.5, lower y is 0 + 0.25, lower z is -1, and the centre height is 1.
    e.zNPC::base::change_bounds(1.0f, {0.5f, 0.25f, 0.0f}, true);
    EXPECT_EQ(e.ent.bound.type, XBOUND_TYPE_OBB);
    const xBox& b = e.ent.bound.box.box;
    EXPECT_FLOAT_EQ(b.upper.x - b.lower.x, 2.0f);
    EXPECT_FLOAT_EQ(b.upper.y - b.lower.y, 2.0f);
    EXPECT_FLOAT_EQ(b.upper.z - b.lower.z, 2.0f);
    // Relative to the model's position, moved by the offset.
    EXPECT_FLOAT_EQ(b.lower.x, -0.5f);
    EXPECT_FLOAT_EQ(b.lower.y, 0.25f);
    EXPECT_FLOAT_EQ(b.lower.z, -1.0f);
    EXPECT_FLOAT_EQ(e.ent.bound.box.center.y, 1.0f);

    // Half the scale halves the box about its centre.
    e.zNPC::base::change_bounds(0.5f, {0, 0, 0}, true);
    EXPECT_FLOAT_EQ(b.upper.x - b.lower.x, 1.0f);
    EXPECT_FLOAT_EQ(b.lower.y, 0.5f);

    // A sphere: the model's radius times the scale, raised by it and moved along the axes.
    e.zNPC::base::change_bounds(2.0f, {1.0f, 0.5f, 0.0f}, false);
    EXPECT_EQ(e.ent.bound.type, XBOUND_TYPE_SPHERE);
    EXPECT_FLOAT_EQ(e.ent.bound.sph.r, 2.0f);
    EXPECT_FLOAT_EQ(e.ent.bound.sph.center.x, 11.0f);
    EXPECT_FLOAT_EQ(e.ent.bound.sph.center.y, 2.5f);
    EXPECT_FLOAT_EQ(e.ent.bound.sph.center.z, 5.0f);
    e.ent.model = nullptr;
}

TEST(zNMECommon, RangeLimitClamps) {
    struct row {
        float v, lo, hi, want;
    } rows[] = {{1, 1, 5, 1}, {0, 1, 5, 1}, {5, 1, 5, 5}, {7, 1, 5, 5},
                {3, 1, 5, 3}, {2, 4, 1, 4}, {4, 4, 1, 4}, {5, 4, 1, 1}};
    for (const row& r : rows)
        EXPECT_EQ(range_limit(r.v, r.lo, r.hi), r.want) << r.v << " " << r.lo << " " << r.hi;
}

} // namespace
