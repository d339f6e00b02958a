// Tikis: the goals of each kind, dying and death, the thunder tiki's fuse and blast, the quiet
// tiki's shrinking, the stone tiki's breaking kinds, carrying, the events, the lovey's glide,
// and stacking: the support search, falling, landing, riding and the orphans.
#include "hazardFixture.h"

#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"
#include "core/fx/xShadowSimple.h"
#include "core/mem/xOrdArray.h"
#include "core/scene/xScene.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/enemy/goals/zNMEGoals.h"
#include "game/enemy/zNMEMsg.h"
#include "game/enemy/zNMENavNet.h"
#include "game/enemy/zNMEParFX.h"
#include "core/particle/xPTankPool.h"
#include "core/particle/xParticleBatch.h"
#include "game/camera/zCamera.h"
#include "game/enemy/zNMETiki.h"
#include "game/entity/zMovePoint.h"
#include "game/event/zEvent.h"
#include "game/fx/zParPTank.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zRewardsMgr.h"
#include "game/zGlobals.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace haztest;

// One frame at sixty a second. The run helpers stop half a frame short of the requested time, so
// rounding in the summed float steps can neither add nor drop a frame: 0.1 s is always six frames.
constexpr float kDt = 1.0f / 60.0f;

// The floor every support search finds: flat at floorY, or nothing.
float gFloorY = 0.0f;
// When false, testFloor reports no hit, so a support search finds nothing below and the tiki keeps
// the no-floor height of -1e38.
bool gFloorThere = true;
// Handed back as the hit's object. A non-null value lets a tiki record a floor entity, which the
// platform and deadly-floor tests rely on.
xEnt* gFloorEnt = nullptr;
// Installed as zNMETiki_FloorRay in SetUp. The hit distance is measured straight down from the
// ray's origin, whatever the ray's direction or length: an origin at y 1.5 over a floor at 0 gives
// 1.5. An origin below the floor gives no hit.
void testFloor(xScene*, xRay3* ray, xCollis* c) {
    if (!gFloorThere || ray->origin.y < gFloorY)
        return;
    // Only the hit flag is added; other bits the caller put in the flags stay as they were.
    c->flags |= XCOLLIS_HIT;
    c->dist = ray->origin.y - gFloorY;
    c->optr = gFloorEnt;
}

// A tiki on its own matrices (no animation player), its box one unit each way and a unit
// high, standing on the model's position; notes the events sent to it.
struct tiki : zNMETiki {
    // Members of the tiki itself, so each tiki owns its asset, model and bone matrices. Matrix 0
    // is the model's root; the fuse tests write matrices 5 and 6 as bones.
    xEntAsset asset{};
    xModelInstance model{};
    xMat4x3 mats[8]{};
    // Every event id SysEvent receives, in arrival order, noted before the base handler runs.
    std::vector<uint32_t> events;

    // The order matters: the config comes first, the nav net is taken from it, SelfSetup builds
    // the brain, Reset starts it, and a zero-length timestep moves the brain onto its idle goal.
    // Every test assumes active() is idle straight after construction.
    tiki(int32_t type, const xVec3& at) {
        typeId = type;
        // Every matrix starts as the identity at the origin; tests then overwrite the ones they
        // need.
        for (xMat4x3& m : mats) {
            m = {};
            m.right = {1, 0, 0};
            m.up = {0, 1, 0};
            m.at = {0, 0, 1};
        }
        asset.flags = 1;
        asset.base.baseFlags = 1;
        for (int i = 0; i < 3; i++) {
            asset.scale[i] = 1.0f;
            // Reads the xVec3 as three consecutive floats, x then y then z.
            asset.pos[i] = (&at.x)[i];
        }
        model.Mat = mats;
        ent.model = &model;
        ent.asset = &asset;
        ent.base.kind = &zNMECommonKind;
        ent.base.baseType = 43;
        ent.base.baseFlags |= 1;
        ent.base.eventFunc = NME_entwrap_event;
        // A box one unit wide and one high with its floor at the model's position and its centre
        // half a unit up. A tiki placed at (0, 1, 0) spans y 1 to 2, so it rests exactly on one
        // placed at the origin.
        boundLowerOfs = {-0.5f, 0.0f, -0.5f};
        boundUpperOfs = {0.5f, 1.0f, 0.5f};
        boundCentreOfs = {0.0f, 0.5f, 0.0f};
        savedDetectMode = 1;
        savedFightMode = 1;
        // The saved status takes the top byte of NME_STAT_ACTIVE.
        savedStatus = static_cast<uint8_t>(NME_STAT_ACTIVE >> 24);
        CreateConfig(nullptr);
        navData = Gimme_NavNet();
        SelfSetup();
        Reset();
        psyche->Timestep(0.0f, nullptr); // onto the idle goal
    }
    // The model and matrices are members, so the entity's pointer to them is cleared once
    // SelfDestroy has run.
    ~tiki() override {
        SelfDestroy();
        ent.model = nullptr;
    }
    // Records the event, then forwards it unchanged; the base handler's answer is returned.
    int32_t SysEvent(xBase* from, xBase* to, uint32_t event, const float* params,
                     xParamWidget widget, uint32_t widgetId, int32_t* handled) override {
        events.push_back(event);
        return zNMETiki::SysEvent(from, to, event, params, widget, widgetId, handled);
    }
    int32_t active() const { return psyche->GIDOfActive(); }
    // The root matrix's position, which carries the bob and the ride.
    xVec3 pos() const { return mats[0].pos; }
    // The bound box's lower y, which the stacking tests compare with the top of whatever is below.
    float bottom() const { return ent.bound.box.box.lower.y; }
    // The model's x scale, which the quiet tiki drives while shrinking and growing.
    float scale() const { return model.Scale.x; }
};

// Saves and restores the player globals and the current character, installs the hazard handlers
// with the ball model, starts the behaviour manager with the goal types, and swaps in the test
// floor ray.
class zNMETikiTest : public fixture {
  protected:
    zPlayerGlobals savedPlayer{};
    int32_t savedCurrent = 0;
    xEnt player{};
    xEntFrame frame{};
    xModelInstance playerModel{};
    xMat4x3 playerMat{};
    zRewardsMgr rewards{};
    // Held through unique_ptr so each tiki's address stays fixed as the vector grows; the slot
    // list, the parent and child links and the orphan list all keep raw pointers.
    std::vector<std::unique_ptr<tiki>> tikis;
    // The same tikis as zNPC::base pointers. The scene list points into this storage, so it has to
    // be re-pointed after every push, as add does.
    std::vector<void*> slots;
    st_XORDEREDARRAY list{};
    xScene scene{};

    void SetUp() override {
        fixture::SetUp();
        // Each hazard type's handler is put back from the saved copy, prepared for the scene and
        // given the ball model, so the thunder blast has a hazard to spawn.
        for (int32_t t = 0; t < HAZ_TYPE_COUNT; t++) {
            GlobalData::haztypeHandlers[t] = saved[t];
            saved[t]->ScenePrepare();
            saved[t]->model = ball->atomic;
        }
        xBehaveMgr_PowerOn();
        xBehaveMgr_Startup();
        // Without the registered goal types the tiki brains could not be built, so the setup stops
        // here on failure.
        ASSERT_EQ(zNMEGoals_RegisterTypes(xBehaveMgr_GetSelf()->GetFactory()), 1);
        savedPlayer = globals.player;
        savedCurrent = gCurrentPlayer;
        // A hundred units away, so no thunder or quiet tiki reacts to the player unless a test
        // moves them closer.
        placePlayer({0, 0, 100});
        globals.player.rewardsMgr = &rewards;
        gFloorY = 0.0f;
        gFloorThere = true;
        gFloorEnt = nullptr;
        // Every support search in these tests goes through testFloor instead of the scene.
        zNMETiki_FloorRay = testFloor;
        // Cleared so an orphan left by an earlier test is never walked.
        orphanList = nullptr;
    }
    void TearDown() override {
        // The tikis go first, so each SelfDestroy runs while the behaviour manager and hazards are
        // still up; the floor ray, tiki scene state and hazards are reset after them.
        tikis.clear();
        zNMETiki_FloorRay = xRayHitsTikiLandableScene;
        zNMETiki_SceneExit();
        HAZ_Reset();
        xBehaveMgr_Shutdown();
        for (int32_t t = 0; t < HAZ_TYPE_COUNT; t++) {
            saved[t]->model = nullptr;
            saved[t]->ScenePrepare();
        }
        globals.player = savedPlayer;
        gCurrentPlayer = savedCurrent;
        fixture::TearDown();
    }
    // The player's sphere has radius 0.5 and sits half a unit above its feet. The tikis' distance
    // checks measure from their bound centre to this sphere's centre, so a player at (1.35, 0, 0)
    // is 1.35 from a tiki at the origin.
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
        player.bound.sph = {at + xVec3{0, 0.5f, 0}, 0.5f};
        zPlayerGlobals& p = globals.player;
        p.ent = &player;
        p.currentCharData = &p.tamblorData;
        p.tamblorData.Health = 3;
        p.tamblorData.MaxHealth = 3;
        p.controlOwner = 0;
        p.carryEnt = nullptr;
        p.slideTrackFlags = 0;
        gCurrentPlayer = 0;
    }
    // Moves only the matrix and the sphere; health, carry and control stay as they were.
    void movePlayer(const xVec3& at) {
        playerMat.pos = at;
        player.bound.sph.center = at + xVec3{0, 0.5f, 0};
    }
    // A tiki of the scene's list.
    tiki& add(int32_t type, const xVec3& at) {
        tikis.push_back(std::make_unique<tiki>(type, at));
        slots.push_back(static_cast<zNPC::base*>(tikis.back().get()));
        // Re-pointed because the push may have reallocated the slot storage.
        list.list = slots.data();
        list.cnt = static_cast<int>(slots.size());
        list.max = list.cnt;
        return *tikis.back();
    }
    // One frame as the enemy module runs it: every tiki, then the orphans' pass.
    void frameAll(float dt = kDt) {
        for (auto& t : tikis)
            t->Process(dt);
        zNMETiki_AfterFrame(&scene, list);
    }
    void runAll(float seconds) {
        for (float s = 0.0f; s < seconds - 0.5f * kDt; s += kDt)
            frameAll();
    }
    // Steps a single tiki without the after-frame pass, so orphans it creates are never resolved
    // here.
    static void run(tiki& t, float seconds) {
        for (float s = 0.0f; s < seconds - 0.5f * kDt; s += kDt)
            t.Process(kDt);
    }
    // The first hazard slot that is in use, not marked for discard, and of the given type; the
    // thunder tests look up type 12 as the blast.
    static zNMEHazard* liveHazard(int32_t type) {
        for (zNMEHazard& h : GlobalData::hazards)
            if ((h.flags & HAZ_FLAG_INUSE) != 0 && (h.flags & HAZ_FLAG_DISCARD) == 0 && h.type == type)
                return &h;
        return nullptr;
    }
};

// ---- goals and death ---------------------------------------------------------------------------

TEST_F(zNMETikiTest, EachKindHasItsGoalsAndStartsIdle) {
    // Only type 49 has a patrol goal, only 50 a hide goal and only 51 a count goal; all six have
    // dying and dead.
    const struct {
        int32_t type;
        bool patrol, hide, count;
    } cases[] = {
        {47, false, false, false}, {48, false, false, false}, {49, true, false, false},
        {50, false, true, false},  {51, false, false, true},  {52, false, false, false},
    };
    for (auto& c : cases) {
        tiki t(c.type, {0, 0, 0});
        EXPECT_EQ(t.active(), NME_GOAL_TIKI_IDLE) << c.type;
        EXPECT_EQ(t.psyche->FindGoal(NME_GOAL_TIKI_PATROL) != nullptr, c.patrol) << c.type;
        EXPECT_EQ(t.psyche->FindGoal(NME_GOAL_TIKI_HIDE) != nullptr, c.hide) << c.type;
        EXPECT_EQ(t.psyche->FindGoal(NME_GOAL_TIKI_COUNT) != nullptr, c.count) << c.type;
        EXPECT_NE(t.psyche->FindGoal(NME_GOAL_TIKI_DYING), nullptr) << c.type;
        EXPECT_NE(t.psyche->FindGoal(NME_GOAL_TIKI_DEAD), nullptr) << c.type;
        // Type 52 keeps just the low two bits; the other kinds add the whole top half.
        EXPECT_EQ(t.DfltVulnFlags(), c.type == 52 ? 3u : 0xFFFF0003u) << c.type;
        EXPECT_EQ(t.CanRope(), 1u);
        // Dying picks the Idle animation by its hash.
        EXPECT_EQ(t.AnimPick(NME_GOAL_TIKI_DYING, NME_GSPOT_START, nullptr), xStrHash("Idle"));
    }
}

// The upper tiki's bottom at y 1 meets the lower one's top, so set-up links them as child and
// parent.
TEST_F(zNMETikiTest, AHitKillsAtOnceThenTheNextUpdateUnlinksIt) {
    tiki& low = add(48, {0, 0, 0});
    tiki& t = add(48, {0, 1, 0});
    zNMETiki_SetupStacks(&scene, list);
    ASSERT_EQ(t.parents[0], &low);
    low.Process(kDt); // the bottom one waits for its child's hand
    t.Process(kDt);

    // The brain steps at once: Dying lasts its one step and hands over to Dead.
    low.Damage(7, nullptr, nullptr, -1, 1);
    EXPECT_EQ(low.flg_vuln, 0u);
    EXPECT_EQ(low.IsHealthy(), 0u);
    EXPECT_EQ(low.active(), NME_GOAL_TIKI_DEAD);
    // Pending, not yet dead: the tiki still counts as alive below, and its child still holds the
    // link.
    EXPECT_EQ(low.tikiFlags & TIKI_DEATH_FIELD, TIKI_DEATH_PENDING);
    EXPECT_FALSE(xEntIsVisible(&low.ent));
    EXPECT_EQ(low.ent.collCheckMask, 0);
    EXPECT_EQ(low.ent.collPenMask, 0);
    ASSERT_EQ(low.events.size(), 1u);
    EXPECT_EQ(low.events[0], 36u);
    EXPECT_NE(low.IsAlive(), 0);
    EXPECT_EQ(t.parents[0], &low) << "still linked until its next update";
    // Its child hands it that update.
    t.Process(kDt);
    EXPECT_EQ(low.tikiFlags & TIKI_DEATH_FIELD, TIKI_DEAD);
    EXPECT_EQ(low.IsAlive(), 0);
    EXPECT_EQ(t.numParents, 0);
    EXPECT_EQ(low.numChildren, 0);
    // Losing its only parent marks the child unsupported and makes it the head of the orphan list.
    EXPECT_NE(t.tikiFlags & TIKI_UNSUPPORTED, 0u);
    EXPECT_EQ(orphanList, &t);
    // Another hit does nothing.
    low.Damage(7, nullptr, nullptr, -1, 1);
    low.Process(kDt);
    EXPECT_EQ(low.active(), NME_GOAL_TIKI_DEAD);
    EXPECT_EQ(low.events.size(), 1u);
}

// With the immediate flag cleared, Damage only queues; the first frame reaches Dead with the death
// pending and the second completes it, as no child is there to hand it the update.
TEST_F(zNMETikiTest, DyingLastsItsOneStepWhenTheBrainWaits) {
    tiki t(47, {0, 0, 0});
    t.psyche->flg_psyche &= ~PSY_FLAG_IMMEDIATE;
    t.Damage(4, nullptr, nullptr, -1, 1);
    EXPECT_EQ(t.active(), NME_GOAL_TIKI_IDLE);
    t.Process(kDt);
    EXPECT_EQ(t.active(), NME_GOAL_TIKI_DEAD);
    EXPECT_EQ(t.tikiFlags & TIKI_DEATH_FIELD, TIKI_DEATH_PENDING);
    t.Process(kDt);
    EXPECT_EQ(t.tikiFlags & TIKI_DEATH_FIELD, TIKI_DEAD);
}

// Three frames are enough to reach the dead state before Reset brings the tiki back with
// visibility, collision masks and vulnerability restored.
TEST_F(zNMETikiTest, ResetBringsADeadTikiBack) {
    tiki t(47, {0, 0, 0});
    t.Damage(4, nullptr, nullptr, -1, 1);
    run(t, 3 * kDt);
    ASSERT_EQ(t.tikiFlags & TIKI_DEATH_FIELD, TIKI_DEAD);
    t.Reset();
    t.Process(kDt);
    EXPECT_EQ(t.active(), NME_GOAL_TIKI_IDLE);
    EXPECT_TRUE(xEntIsVisible(&t.ent));
    EXPECT_EQ(t.tikiFlags & TIKI_DEATH_FIELD, 0u);
    EXPECT_EQ(t.ent.collCheckMask, 0x18);
    EXPECT_EQ(t.flg_vuln, 0xFFFF0003u);
}

// ---- thunder -----------------------------------------------------------------------------------

TEST_F(zNMETikiTest, ThunderLightsItsFuseNearThePlayerAndBlows) {
    tiki t(51, {0, 0, 0});
    // The tiki's bound centre is at (0, 0.5, 0) and the player's sphere centre at (1.35, 0.5, 0).
    movePlayer({1.35f, 0.0f, 0.0f}); // 1.35 between the bound centres: within 1.4
    int frames = 0;
    // Counts frames until the brain leaves idle, giving up after ten seconds.
    while (t.active() == NME_GOAL_TIKI_IDLE && frames < 600) {
        t.Process(kDt);
        frames++;
    }
    // 2.0 s of idle is 120 frames, plus the frame in which the count goal is chosen.
    EXPECT_NEAR(frames, 121, 1) << "the idle wait of 2.0 s comes first";
    ASSERT_EQ(t.active(), NME_GOAL_TIKI_COUNT);
    const auto* count = static_cast<zNMEGoalTikiCount*>(t.psyche->FindGoal(NME_GOAL_TIKI_COUNT));
    // The count goal already ticked once in the frame it started, so it shows 3.0 minus one frame.
    EXPECT_NEAR(count->timer, 3.0f - kDt, 1e-4f);
    // 2.95 s of the 3-second fuse: still counting and no blast yet; the next 0.2 s passes the end.
    run(t, 2.95f);
    EXPECT_EQ(t.active(), NME_GOAL_TIKI_COUNT);
    EXPECT_EQ(liveHazard(12), nullptr);
    run(t, 0.2f);
    EXPECT_NE(t.tikiFlags & TIKI_DEATH_FIELD, 0u);
    zNMEHazard* boom = liveHazard(12);
    ASSERT_NE(boom, nullptr);
    EXPECT_EQ(boom->owner, &t.ent.base);
    // The blast sits at the bound centre's height, 0.5, raised by a further 0.25.
    EXPECT_NEAR(boom->pos.y, 0.5f + 0.25f, 1e-4f);
    EXPECT_NEAR(boom->pos.x, 0.0f, 1e-4f);
}

TEST_F(zNMETikiTest, ThunderFarAwayNeverLights) {
    tiki t(51, {0, 0, 0});
    // 1.45 from the bound centre, just past the 1.4 reach.
    movePlayer({1.45f, 0.0f, 0.0f});
    run(t, 5.0f);
    EXPECT_EQ(t.active(), NME_GOAL_TIKI_IDLE);
    // The idle timer keeps running down past zero while nothing triggers: after 5 s from 2.0 it
    // sits near -3.
    EXPECT_LT(static_cast<zNMEGoalTiki*>(t.psyche->FindGoal(NME_GOAL_TIKI_IDLE))->timer, -2.0f);
}

TEST_F(zNMETikiTest, AGrabAddsThreeSecondsOnceUpToSix) {
    const struct {
        float left, after;
    } cases[] = {{3.0f + kDt, 6.0f}, {0.5f + kDt, 3.5f}, {4.5f, 6.0f}};
    for (auto& c : cases) {
        tiki t(51, {0, 0, 0});
        movePlayer({0.5f, 0.0f, 0.0f});
        run(t, 2.05f);
        ASSERT_EQ(t.active(), NME_GOAL_TIKI_COUNT);
        auto* count = static_cast<zNMEGoalTikiCount*>(t.psyche->FindGoal(NME_GOAL_TIKI_COUNT));
        count->timer = c.left;
        // Carrying this tiki is what the count goal sees as a grab.
        globals.player.carryEnt = &t.ent;
        t.Process(kDt);
        EXPECT_NEAR(count->timer, c.after, 1e-4f) << c.left;
        t.Process(kDt);
        EXPECT_NEAR(count->timer, c.after - kDt, 1e-4f) << "once only";
        globals.player.carryEnt = nullptr;
        movePlayer({0, 0, 100});
    }
}

// A sliding player close by breaks the thunder tiki before its fuse is lit; it still dies and
// leaves a blast.
TEST_F(zNMETikiTest, ASlidingPlayerBreaksThunderUnlit) {
    tiki t(51, {0, 0, 0});
    movePlayer({0.5f, 0.0f, 0.0f});
    globals.player.slideTrackFlags = 1;
    run(t, 2.05f);
    EXPECT_EQ(t.psyche->FindGoal(NME_GOAL_TIKI_COUNT)->GetState(), GOAL_STAT_IDLE)
        << "the fuse never lit";
    EXPECT_NE(t.tikiFlags & TIKI_DEATH_FIELD, 0u);
    EXPECT_NE(liveHazard(12), nullptr) << "it still explodes";
}

// The timer is set to the fraction f of 3 s plus one frame, so after one step exactly f remains.
// The smoke bone lags the sparks: at f 0.54 the sparks are on bone 3, the smoke still on 4, and at
// 0.29 sparks on 2, smoke still on 3.
TEST_F(zNMETikiTest, TheFuseSparksAndSmokeWalkDownTheBones) {
    const struct {
        float f;
        int32_t sparks, smoke;
    } cases[] = {{1.0f, 5, 5}, {0.8f, 5, 5},  {0.74f, 4, 4}, {0.6f, 4, 4}, {0.54f, 3, 4},
                 {0.5f, 3, 3}, {0.45f, 3, 3}, {0.29f, 2, 3}, {0.2f, 2, 2},  {0.0f, 2, 2}};
    tiki t(51, {0, 0, 0});
    movePlayer({0.5f, 0.0f, 0.0f});
    run(t, 2.05f);
    ASSERT_EQ(t.active(), NME_GOAL_TIKI_COUNT);
    auto* count = static_cast<zNMEGoalTikiCount*>(t.psyche->FindGoal(NME_GOAL_TIKI_COUNT));
    for (auto& c : cases) {
        count->timer = c.f * 3.0f + kDt;
        t.Process(kDt);
        EXPECT_EQ(t.fuseBone, c.sparks) << c.f;
        EXPECT_EQ(t.smokeBone, c.smoke) << c.f;
    }
}

TEST_F(zNMETikiTest, AFuseOnAModelWithFewBonesStaysInItsMatrices) {
    // Three bones: the fuse's bones 3 to 5 are past them, so the model's own matrix serves.
    for (uint8_t bones : {0, 3}) {
        tiki t(51, {0, 0, 0});
        t.model.BoneCount = bones;
        movePlayer({0.5f, 0.0f, 0.0f});
        run(t, 5.5f);
        EXPECT_NE(t.tikiFlags & TIKI_DEATH_FIELD, 0u) << int(bones);
        // More than a hundred sparks over the fuse show the emitters kept running with no bone
        // matrices to read.
        EXPECT_GT(t.cnt_fuseSparks, 100) << int(bones);
    }
}

// The lit fuse's particles, with the enemy particle kinds of a scene behind them.
class zNMETikiFuseFX : public zNMETikiTest {
  protected:
    // The enemy particle module, prepared per scene so each case starts with no particle kinds set
    // up.
    zMODParFX parfx;
    void SetUp() override {
        zNMETikiTest::SetUp();
        // The tank pool and batch enter before the particle kinds are registered; TearDown leaves
        // in the reverse order.
        xPTankPoolSceneEnter();
        xParticleBatchSceneEnter();
        zNMEParFX_RegisterTypes();
        parfx.ScenePrepare();
    }
    void TearDown() override {
        parfx.SceneFinish();
        xParticleBatchSceneExit();
        xPTankPoolSceneExit();
        zNMETikiTest::TearDown();
    }
    // The last n records a kind's one block holds: the next free record follows them.
    template <class Rec> static std::vector<Rec> lastRecords(en_npartyp kind, int32_t n) {
        uint8_t* out = nullptr;
        EXPECT_EQ(xParticleBatchEmit(g_npar_mgmt[kind].sys_handle, 1, &out), 1);
        const Rec* first = reinterpret_cast<const Rec*>(out) - n;
        return std::vector<Rec>(first, first + n);
    }
};

TEST_F(zNMETikiFuseFX, AThunderTikiSetsUpTheSparkAndSmokeKinds) {
    const struct {
        int32_t types[2];
        bool kinds;
    } cases[] = {{{47, 49}, false}, {{52, 51}, true}, {{51, 51}, true}};
    for (auto& c : cases) {
        parfx.ScenePrepare();
        tikis.clear();
        slots.clear();
        for (int32_t type : c.types)
            add(type, {0, 0, 0});
        zNMETiki_InitFX(list);
        const struct {
            en_npartyp kind;
            uint8_t flags;
        } slotsWanted[] = {{NPAR_TYP_SPARKY, 0x25}, {NPAR_TYP_EXHAUST, 0x10}};
        for (auto& k : slotsWanted) {
            const NPARMgmt& m = g_npar_mgmt[k.kind];
            SCOPED_TRACE(testing::Message() << c.types[0] << "," << c.types[1] << " kind " << k.kind);
            if (!c.kinds) {
                EXPECT_EQ(m.info, nullptr);
                continue;
            }
            EXPECT_EQ(m.info, g_npar_info[k.kind]);
            EXPECT_EQ(m.flg_npar, k.flags);
            EXPECT_GE(m.sys_handle, 0);
        }
        if (c.kinds) {
            EXPECT_NE(g_npar_mgmt[NPAR_TYP_SPARKY].sys_handle,
                      g_npar_mgmt[NPAR_TYP_EXHAUST].sys_handle);
        }
    }
    // A kind some other enemy set up first keeps its slot as it was.
    parfx.ScenePrepare();
    // Invited with no info and zero flags; the thunder set-up afterwards changes neither flags nor
    // handle and sets up only the exhaust kind.
    NPARMgmt* sparks = zNMEParFX_PartyInvite(NPAR_TYP_SPARKY, nullptr, 0);
    sparks->flg_npar = 0;
    const int32_t handle = sparks->sys_handle;
    TikiFX_Setup_Thunder();
    EXPECT_EQ(sparks->flg_npar, 0);
    EXPECT_EQ(sparks->sys_handle, handle);
    EXPECT_EQ(g_npar_mgmt[NPAR_TYP_EXHAUST].flg_npar, 0x10);
}

// Sparks: a ring of 10 to 19 about the burning bone's at-axis, 0.1 - r x 0.1 from its tip,
// living 0.05 + r x 0.1 s, moving 2 - 4r along the axis and 3 + 0.5r out; smoke rises from a
// flat ring round the smoke's bone. Bone 5 (matrix 5; matrix 0 is the root) points up, the
// model is turned a quarter round; matrix 6, a further bone or none, points elsewhere. A
// model of five bones has bone 5 as its last.
TEST_F(zNMETikiFuseFX, TheLitFuseThrowsSparksAndSmokeFromTheBurningBone) {
    // Five and seven bones give the same result, so bone 5 serves whether or not it is the model's
    // last.
    for (const uint8_t bones : {5, 7}) {
        SCOPED_TRACE(testing::Message() << int(bones) << " bones");
        tikis.clear();
        slots.clear();
        tiki& t = add(51, {0, 0, 0});
        zNMETiki_InitFX(list);
        t.model.BoneCount = bones;
        t.mats[0].right = {0, 0, -1};
        t.mats[0].at = {1, 0, 0};
        t.mats[0].pos = {2, 0, 3};
        t.mats[5] = {};
        t.mats[5].right = {1, 0, 0};
        t.mats[5].up = {0, 0, -1};
        t.mats[5].at = {0, 1, 0};
        t.mats[5].pos = {0, 1.2f, 0};
        t.mats[6] = {};
        t.mats[6].right = {0, 1, 0};
        t.mats[6].up = {1, 0, 0};
        t.mats[6].at = {0, 0, 1};
        t.mats[6].pos = {0, 7.0f, 0};
        // Bone 5's x axis carries the local 0.4 to (0.4, 1.2, 0); the root's right axis (0, 0, -1)
        // turns that x into -0.4 along z, and its position (2, 0, 3) gives (2, 1.2, 2.6).
        const xVec3 tip = {2.0f, 1.2f, 2.6f}; // bone 5's tip (0.4, 0, 0) in the world
        // Half a unit from the turned model's position, well inside the 1.4 reach, so the fuse
        // lights after the 2.0 s idle wait.
        movePlayer({2.5f, 0.0f, 3.0f});
        run(t, 2.05f);
        ASSERT_EQ(t.active(), NME_GOAL_TIKI_COUNT);
        // Emptied so the counts below come from the fuse's first frame only.
        xParticleBatchReset();
        const int32_t sparkSys = g_npar_mgmt[NPAR_TYP_SPARKY].sys_handle;
        const int32_t smokeSys = g_npar_mgmt[NPAR_TYP_EXHAUST].sys_handle;
        ASSERT_EQ(xParticleBatchParticleCount(sparkSys), 0);
        t.Process(kDt); // the fuse's first frame, more than 75 % left: bone 5
        ASSERT_EQ(t.fuseBone, 5);
        ASSERT_EQ(t.smokeBone, 5);
        const int32_t n = xParticleBatchParticleCount(sparkSys);
        EXPECT_GE(n, 10);
        EXPECT_LE(n, 19);
        ASSERT_GT(n, 0);
        for (const SparkyPar& p : lastRecords<SparkyPar>(NPAR_TYP_SPARKY, n)) {
            const float r = p.birth_r;
            // Bone 5's at axis maps to the world's +y, so the ring round it lies flat at the tip's
            // height.
            EXPECT_NEAR(p.pos.y, tip.y, 1e-4f) << "off the ring's plane";
            EXPECT_NEAR((p.pos - tip).length(), 0.1f - r * 0.1f, 1e-4f);
            EXPECT_NEAR(p.lifetime, 0.05f + r * 0.1f, 1e-5f);
            EXPECT_NEAR(p.vel.y, 2.0f - 4.0f * r, 1e-4f);
            EXPECT_NEAR(std::sqrt(p.vel.x * p.vel.x + p.vel.z * p.vel.z), 3.0f + 0.5f * r, 1e-3f);
        }
        const int32_t puffs = xParticleBatchParticleCount(smokeSys);
        ASSERT_GT(puffs, 0) << "no smoke";
        for (const ExhaustPar& p : lastRecords<ExhaustPar>(NPAR_TYP_EXHAUST, puffs)) {
            EXPECT_NEAR(p.pos.y, tip.y, 1e-4f) << "the smoke's ring is not flat";
            EXPECT_LT((p.pos - tip).length(), 0.2f);
            EXPECT_GT(p.vel.y, 0.0f) << "the smoke does not rise";
        }
    }
}

// ---- quiet -------------------------------------------------------------------------------------

TEST_F(zNMETikiTest, QuietShrinksAwayAndGrowsBack) {
    // Within 5 of the player the quiet tiki hides at once and takes no hits while hidden.
    tiki t(50, {0, 0, 0});
    movePlayer({4.0f, 0.0f, 0.0f});
    t.Process(kDt);
    ASSERT_EQ(t.active(), NME_GOAL_TIKI_HIDE);
    EXPECT_EQ(t.flg_vuln, 0u);
    t.Damage(4, nullptr, nullptr, -1, 1);
    run(t, 0.25f);
    EXPECT_EQ(t.active(), NME_GOAL_TIKI_HIDE) << "cannot be hurt while hiding";
    // It shrinks at 2.0 a second: the queued hit's frames plus 0.25 s, 16 frames, leave 1 - 0.533
    // = 0.467.
    EXPECT_NEAR(t.scale(), 1.0f - 2.0f * (0.25f + kDt), 1e-4f);
    EXPECT_TRUE(xEntIsVisible(&t.ent));
    // 0.3 s more would pass zero, so the scale stops at 0.00001 and the tiki is hidden.
    run(t, 0.3f);
    EXPECT_FLOAT_EQ(t.scale(), 0.00001f);
    EXPECT_FALSE(xEntIsVisible(&t.ent));

    // Beyond 5 it grows back at 0.833 a second, visible again from the first step.
    movePlayer({6.0f, 0.0f, 0.0f});
    t.Process(kDt);
    EXPECT_EQ(t.active(), NME_GOAL_TIKI_IDLE);
    EXPECT_NE(t.flg_vuln, 0u);
    EXPECT_TRUE(xEntIsVisible(&t.ent));
    EXPECT_NEAR(t.scale(), 0.00001f + 0.833f * kDt, 1e-4f);
    // 1.2 s at 0.833 a second brings the scale back to about one, after which the quiet flag is
    // cleared.
    run(t, 1.2f);
    EXPECT_EQ(t.tikiFlags & TIKI_QUIET, 0u);
    EXPECT_EQ(t.scale(), 0.0f) << "unscaled once grown";
}

TEST_F(zNMETikiTest, QuietWakesItsIdleAnimationWithinRootFifty) {
    for (float d : {6.0f, 7.5f}) {
        tiki t(50, {0, 0, 0});
        t.tikiFlags |= TIKI_ANIM_PAUSED;
        movePlayer({d, 0.0f, 0.0f});
        t.Process(kDt);
        // The test compares squared distances: 6 squared is 36, under 50, so it wakes; 7.5 squared
        // is 56.25, so it stays paused.
        EXPECT_EQ((t.tikiFlags & TIKI_ANIM_PAUSED) == 0, d * d < 50.0f) << d;
    }
}

// ---- stone -------------------------------------------------------------------------------------

TEST_F(zNMETikiTest, StoneBreaksOnlyToItsKinds) {
    // Damage kinds that break the stone tiki, and kinds it shrugs off.
    const int32_t breaking[] = {16, 11, 23, 9, 17, 6, 5, 4, 21};
    const int32_t whole[] = {1, 2, 3, 7, 8, 10, 12, 13, 14, 18, 19, 20, 22};
    for (int32_t k : breaking) {
        tiki t(52, {0, 0, 0});
        t.Damage(k, nullptr, nullptr, -1, 1);
        t.Process(kDt);
        EXPECT_NE(t.tikiFlags & TIKI_DEATH_FIELD, 0u) << k;
    }
    for (int32_t k : whole) {
        tiki t(52, {0, 0, 0});
        t.Damage(k, nullptr, nullptr, -1, 1);
        t.Process(kDt);
        EXPECT_EQ(t.active(), NME_GOAL_TIKI_IDLE) << k;
    }
    // Damage mail goes the same way and is taken.
    tiki t(52, {0, 0, 0});
    // A damage mail of kind 3 is accepted, reported as handled, yet leaves the stone whole.
    NMEMsg m = t.selfMail(NME_MSG_DAMAGE, NME_DATA_DAMAGE);
    m.data.damage.kind = 3;
    EXPECT_EQ(t.TypeHandleMail(&m), 1);
    t.Process(kDt);
    EXPECT_EQ(t.active(), NME_GOAL_TIKI_IDLE);
    // "Hit" is kind 4: it breaks.
    zEntEvent(&t.ent.base, 58);
    t.Process(kDt);
    EXPECT_NE(t.tikiFlags & TIKI_DEATH_FIELD, 0u);
}

// Kind 15 breaks stone only when the player's third power-up is at level 2 or more.
TEST_F(zNMETikiTest, StoneTakesTheBowlOnlyUpgraded) {
    for (uint8_t level : {0, 1, 2, 3}) {
        globals.player.powerUp[2] = level;
        tiki t(52, {0, 0, 0});
        t.Damage(15, nullptr, nullptr, -1, 1);
        t.Process(kDt);
        EXPECT_EQ((t.tikiFlags & TIKI_DEATH_FIELD) != 0, level >= 2) << int(level);
    }
}

// ---- carrying ----------------------------------------------------------------------------------

TEST_F(zNMETikiTest, CarryStates) {
    // Lovey refuses every state.
    tiki& lovey = add(49, {10, 3, 0});
    // The lovey answers 0 to every carry state.
    for (int32_t s : {0, 1, 2, 3, 4})
        EXPECT_EQ(lovey.SetCarryState(s), 0) << s;

    tiki& low = add(48, {0, 0, 0});
    tiki& top = add(48, {0, 1, 0});
    zNMETiki_SetupStacks(&scene, list);
    ASSERT_EQ(low.numChildren, 1);
    // A tiki with another resting on it cannot be picked up.
    EXPECT_EQ(low.SetCarryState(4), 0) << "something rests on it";
    EXPECT_EQ(top.SetCarryState(4), 1);
    // Letting go, twirling or throwing before a lift answers 0.
    EXPECT_EQ(top.SetCarryState(0), 0) << "let go before it was lifted";
    EXPECT_EQ(top.SetCarryState(2), 0);
    EXPECT_EQ(top.SetCarryState(3), 0);

    // Lifting clears the floor height and drops the link both ways, which frees the lower tiki to
    // be lifted in turn.
    EXPECT_EQ(top.SetCarryState(1), 1);
    EXPECT_NE(top.tikiFlags & TIKI_CARRIED, 0u);
    EXPECT_EQ(top.floorHeight, -1e38f);
    EXPECT_EQ(top.numParents, 0);
    EXPECT_EQ(low.numChildren, 0);
    EXPECT_EQ(low.SetCarryState(4), 1);

    // Let go: wood breaks.
    EXPECT_EQ(top.SetCarryState(0), 1);
    top.Process(kDt);
    EXPECT_NE(top.tikiFlags & TIKI_DEATH_FIELD, 0u);

    // Stone falls and searches with its box raised.
    tiki& stone = add(52, {3, 2, 0});
    stone.SetCarryState(1);
    EXPECT_EQ(stone.SetCarryState(0), 1);
    EXPECT_EQ(stone.tikiFlags & 0x25u, 0x25u);
    EXPECT_EQ(stone.active(), NME_GOAL_TIKI_IDLE);
}

TEST_F(zNMETikiTest, AStoneLetGoSlightlyInsideAnotherStillFindsIt) {
    // The lower tiki's top is at 1; the stone is moved so its bottom is at 0.6, overlapping it
    // sideways, 0.4 inside it.
    tiki& low = add(48, {0, 0, 0});
    tiki& stone = add(52, {2.0f, 0.0f, 0.0f});
    zNMETiki_SetupStacks(&scene, list);
    stone.SetCarryState(1);
    // Let go 0.4 down into the lower one: too deep for the plain search.
    stone.MoveBy({-1.8f, 0.6f - stone.bottom(), 0.0f});
    stone.SetCarryState(0);
    // One update makes the released stone an orphan; the after-frame pass then finds the lower
    // tiki with the raised search and clears that flag.
    stone.Process(kDt);
    ASSERT_EQ(orphanList, &stone);
    zNMETiki_AfterFrame(&scene, list);
    EXPECT_EQ(stone.parents[0], &low);
    EXPECT_EQ(stone.tikiFlags & TIKI_RAISED_SEARCH, 0u);
    runAll(0.2f);
    EXPECT_NEAR(stone.bottom(), 1.0f, 1e-4f) << "snapped on top";
}

// ---- events ------------------------------------------------------------------------------------

TEST_F(zNMETikiTest, EventsOfVisibilityCollisionAndRespawn) {
    tiki t(48, {0, 2, 0});
    const float pop[4] = {77.2f, 1.0f, 0.5f, 0.0f};
    zEntEvent(&t.ent.base, 4, pop);
    EXPECT_FALSE(xEntIsVisible(&t.ent));
    zEntEvent(&t.ent.base, 503, pop);
    EXPECT_TRUE(xEntIsVisible(&t.ent));
    zEntEvent(&t.ent.base, 504);
    EXPECT_FALSE(xEntIsVisible(&t.ent));
    zEntEvent(&t.ent.base, 3);
    EXPECT_TRUE(xEntIsVisible(&t.ent));

    zEntEvent(&t.ent.base, 84);
    EXPECT_EQ(t.ent.collCheckMask, 0);
    EXPECT_EQ(t.ent.collPenMask, 0x18);
    zEntEvent(&t.ent.base, 83);
    EXPECT_EQ(t.ent.collCheckMask, 0x18);
    zEntEvent(&t.ent.base, 86);
    EXPECT_EQ(t.ent.collCheckMask, 0);
    EXPECT_FALSE(xEntIsVisible(&t.ent));
    zEntEvent(&t.ent.base, 85);
    EXPECT_EQ(t.ent.collCheckMask, 0x18);
    EXPECT_TRUE(xEntIsVisible(&t.ent));

    // Respawn: reset, then falling and queued for a search.
    t.tikiFlags |= TIKI_CHILD_UPDATED;
    t.fallSpeed = -3.0f;
    zEntEvent(&t.ent.base, 50);
    EXPECT_EQ(t.tikiFlags & 0xFu, 0x5u);
    EXPECT_EQ(t.fallSpeed, 0.0f);
    EXPECT_EQ(t.floorHeight, -1e38f);
    EXPECT_EQ(t.active(), NME_GOAL_TIKI_IDLE);

    // A dead tiki stays hidden and passable.
    t.Damage(4, nullptr, nullptr, -1, 1);
    run(t, 3 * kDt);
    zEntEvent(&t.ent.base, 3);
    zEntEvent(&t.ent.base, 83);
    EXPECT_FALSE(xEntIsVisible(&t.ent));
    EXPECT_EQ(t.ent.collCheckMask, 0);
}

// ---- lovey -------------------------------------------------------------------------------------

TEST_F(zNMETikiTest, LoveyGlidesBetweenItsPointsAndBobs) {
    std::vector<xMovePointAsset> assets(2);
    std::vector<zMovePoint> pts(2);
    // Each point's one link leads to the other, so the lovey goes back and forth between them.
    xMovePoint* links[2] = {&pts[1], &pts[0]};
    for (int i = 0; i < 2; i++) {
        assets[i] = {};
        assets[i].on = 1;
        assets[i].weight = 1;
        pts[i] = {};
        pts[i].base.id = 0x200 + i;
        pts[i].asset = &assets[i];
        pts[i].on = 1;
        pts[i].delay = 0.5f;
        pts[i].nodes = &links[i];
        pts[i].numNodes = 1;
        pts[i].nodeWeightSum = 1;
    }
    pts[0].pos = {0, 3, 0};
    pts[1].pos = {2, 3, 0};
    tiki t(49, {0, 3, 0});
    ASSERT_NE(t.navnet, nullptr);
    // All four nav pointers start on the first point at (0, 3, 0).
    t.navnet->last = t.navnet->current = t.navnet->next = t.navnet->afterNext = &pts[0];
    // A 0.5 s idle wait is 30 frames, plus the frame in which the patrol is chosen.
    static_cast<zNMEGoalTiki*>(t.psyche->FindGoal(NME_GOAL_TIKI_IDLE))->timer = 0.5f;
    // The idle wait is the next point's delay; the glide then runs at 1.0 a second.
    int frames = 0;
    while (t.active() == NME_GOAL_TIKI_IDLE && frames < 600) {
        t.Process(kDt);
        frames++;
    }
    EXPECT_NEAR(frames, 31, 1);
    ASSERT_EQ(t.active(), NME_GOAL_TIKI_PATROL);
    EXPECT_NEAR(t.loveyHome.x, kDt, 1e-5f) << "the glide starts in the step it is chosen";
    run(t, 1.0f);
    EXPECT_NEAR(t.loveyHome.x, 1.0f + kDt, 1e-4f);
    EXPECT_FLOAT_EQ(t.loveyHome.y, 3.0f);
    // The bob is 0.2 across a cosine of four times the phase; the phase has already advanced a
    // frame past the position shown.
    EXPECT_NEAR(t.pos().y, 3.0f + 0.2f * std::cos(4.0f * (t.phase - kDt)), 1e-3f);
    // At 1.0 a second the 2-unit glide ends within the next 1.1 s, back to idle at the far point.
    run(t, 1.1f);
    EXPECT_EQ(t.active(), NME_GOAL_TIKI_IDLE);
    EXPECT_FLOAT_EQ(t.loveyHome.x, 2.0f) << "snapped to the point it passed";
    EXPECT_LE(t.pos().y, 3.2f + 1e-5f);
    EXPECT_GE(t.pos().y, 2.8f - 1e-5f);
}

TEST_F(zNMETikiTest, ATikiOnALoveyRidesAlong) {
    tiki& lovey = add(49, {0, 3, 0});
    tiki& rider = add(48, {0, 4.5f, 0});
    zNMETiki_SetupStacks(&scene, list);
    ASSERT_EQ(rider.parents[0], &lovey);
    // The lovey's top is at 4 and the rider stays at the 4.5 it was placed at until the frames
    // run.
    EXPECT_NEAR(rider.bottom(), 4.5f, 1e-5f) << "a tiki on a tiki is not put on the floor";
    // Glide the lovey by hand: the patrol's target ahead.
    lovey.psyche->GoalSet(NME_GOAL_TIKI_PATROL, 0);
    auto* patrol = static_cast<zNMEGoalTikiPatrol*>(lovey.psyche->FindGoal(NME_GOAL_TIKI_PATROL));
    lovey.Process(kDt); // nothing rests on the lovey's turn: it waits for the rider
    rider.Process(kDt);
    // Set directly on the patrol goal: heading for (5, 3, 0) at one unit a second along +x.
    patrol->target = {5, 3, 0};
    patrol->velocity = {1, 0, 0};
    runAll(1.0f);
    EXPECT_NEAR(rider.pos().x, lovey.pos().x, 1e-4f);
    EXPECT_NEAR(rider.bottom(), lovey.ent.bound.box.box.upper.y, 1e-4f);
    EXPECT_GT(lovey.pos().x, 0.9f);
}

TEST_F(zNMETikiTest, TheLoveysShadowReachesFiveForTheFirstCharacterOnly) {
    tiki t(49, {0, 3, 0});
    const struct {
        float dx, dz;
        int32_t character;
        float strength;
    } cases[] = {{0, 0, 0, 1.0f},     {3, 0, 0, 0.64f},   {0, -4, 0, 0.36f},
                 {3, 4, 0, 0.0f},     {6, 0, 0, -0.44f},  {1, 0, 1, -1.0f},
                 {0, 0, 2, -1.0f}};
    // The strength is 1 minus the squared flat distance over 25: 3 gives 0.64, 4 gives 0.36, 5
    // gives 0, 6 gives -0.44. Any character other than the first gets -1.
    for (auto& c : cases) {
        movePlayer({c.dx, 7.0f, c.dz}); // the height does not count
        gCurrentPlayer = c.character;
        EXPECT_NEAR(t.LoveyShadowStrength(), c.strength, 1e-5f) << c.dx << " " << c.dz;
    }
    gCurrentPlayer = 0;
}

TEST_F(zNMETikiTest, LoveyBubblesForHalfASecondNearThePlayer) {
    tiki t(49, {0, 3, 0});
    // The first burst comes between 21 and 27 seconds after construction.
    ASSERT_GE(t.bubbleTimer, 21.0f);
    ASSERT_LE(t.bubbleTimer, 27.0f);
    movePlayer({13.0f, 3.0f, 0.0f});
    t.bubbleTimer = 0.1f;
    run(t, 1.0f);
    EXPECT_EQ(t.cnt_bubbleBursts, 0) << "beyond 12";
    movePlayer({11.0f, 3.0f, 0.0f});
    // Within 12 the due timer fires one burst; after it the timer is set back to 20 or more and
    // the burst runs its 0.5 s.
    run(t, 0.2f);
    EXPECT_EQ(t.cnt_bubbleBursts, 1);
    run(t, 0.5f);
    EXPECT_GE(t.bubbleTimer, 20.0f);
    EXPECT_FLOAT_EQ(t.bubbleBurst, 0.5f);
}

// What the lovey gave the bubble tank, with its model's origin and down axis at the time.
struct bubbleCall {
    std::vector<xVec3> pos, vel;
    float size;
    xVec3 origin, down;
};
// Every spawn call made while recordBubbles is installed.
std::vector<bubbleCall> gBubbles;
float dot(const xVec3& a, const xVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Read by recordBubbles at call time, so each record keeps the model's origin and down axis at
// that frame.
const xMat4x3* gBubbleModel = nullptr;
// Copies the count positions and velocities out of the call, along with the size.
void recordBubbles(xVec3* pos, xVec3* vel, unsigned int count, float size) {
    gBubbles.push_back({{pos, pos + count},
                        {vel, vel + count},
                        size,
                        gBubbleModel->pos,
                        gBubbleModel->up * -1.0f});
}

// Each frame of its stream the lovey gives two bubbles of size 0.55 from a disc of radius
// 0.05 round its model's origin across its own down axis, one in each half of the disc,
// flying down that axis spread sideways by up to 0.45, at 3.0 to 3.25 units a second.
TEST_F(zNMETikiTest, TheLoveysBubblesFallInAConeAlongItsOwnDownAxis) {
    tiki t(49, {0, 3, 0});
    // Lying on its side: its down axis is the world's +x.
    t.mats[0].right = {0, 1, 0};
    // Up is the world's -x, so the down axis that the bubbles follow is +x.
    t.mats[0].up = {-1, 0, 0};
    t.mats[0].at = {0, 0, 1};
    movePlayer({11.0f, 3.0f, 0.0f});
    gBubbles.clear();
    gBubbleModel = &t.mats[0];
    // Swapped in for ten frames and put back before the checks.
    zNMETiki_SpawnBubbles = recordBubbles;
    t.bubbleTimer = 0.0f;
    run(t, 10 * kDt);
    zNMETiki_SpawnBubbles = zParPTankSpawnBubbles;
    ASSERT_EQ(gBubbles.size(), 10u) << "one cone a frame";
    // A sideways spread of 0.45 per unit along the axis bounds the angle: cos = 1 / sqrt(1.2025),
    // about 0.912.
    const float cosSpread = 1.0f / std::sqrt(1.0f + 0.45f * 0.45f);
    for (const bubbleCall& c : gBubbles) {
        ASSERT_EQ(c.pos.size(), 2u);
        EXPECT_FLOAT_EQ(c.size, 0.55f);
        const xVec3 d = c.down;
        EXPECT_NEAR(d.length(), 1.0f, 1e-5f);
        // The disc's axes: u across the direction, w = u x d.
        xVec3 u = {d.y - d.z, d.z - d.x, d.x - d.y};
        u = u * (1.0f / u.length());
        const xVec3 w = {u.y * d.z - u.z * d.y, u.z * d.x - u.x * d.z, u.x * d.y - u.y * d.x};
        for (size_t i = 0; i < 2; i++) {
            SCOPED_TRACE(testing::Message() << "bubble " << i);
            const xVec3 off = c.pos[i] - c.origin;
            EXPECT_LE(off.length(), 0.05f + 1e-5f);
            EXPECT_NEAR(dot(off, d), 0.0f, 1e-5f) << "off the disc";
            const float speed = c.vel[i].length();
            EXPECT_GE(speed, 3.0f - 1e-4f);
            EXPECT_LT(speed, 3.25f + 1e-4f);
            EXPECT_GE(dot(c.vel[i], d) / speed, cosSpread - 1e-5f) << "outside the cone";
            // Bubble 0 takes the half of angles -pi..0 (w side negative), bubble 1 the other.
            const xVec3 side = c.vel[i] - d * dot(c.vel[i], d);
            const float sign = i == 0 ? -1.0f : 1.0f;
            EXPECT_GE(sign * dot(off, w), -1e-6f);
            EXPECT_GE(sign * dot(side, w), -1e-6f);
        }
    }
}

// ---- stacking ----------------------------------------------------------------------------------

TEST_F(zNMETikiTest, BreakingTheBottomOfThreeBringsTheRestDown) {
    // The bottom tiki is put down to 0; the middle one, at 1.3, meets its top of 1.3 and links;
    // the top one sits 0.3 off to the side.
    tiki& a = add(48, {0, 0.3f, 0}); // placed a little above the floor
    tiki& b = add(48, {0, 1.3f, 0});
    tiki& c = add(48, {0.3f, 2.3f, 0});
    zNMETiki_SetupStacks(&scene, list);
    EXPECT_NEAR(a.bottom(), 0.0f, 1e-5f) << "put down on the floor";
    EXPECT_EQ(b.parents[0], &a);
    EXPECT_EQ(c.parents[0], &b);
    // No main parent is chosen until the first frame.
    EXPECT_EQ(b.mainParent, -1);
    EXPECT_EQ(a.tikiFlags & TIKI_UNSUPPORTED, 0u);
    EXPECT_EQ(c.tikiFlags & TIKI_UNSUPPORTED, 0u);
    EXPECT_EQ(orphanList, nullptr);
    runAll(0.1f);
    EXPECT_EQ(b.mainParent, 0);
    // The bottom tiki's top fell to 1.0 when it was put down, and the middle one follows onto it.
    EXPECT_NEAR(b.bottom(), 0.3f + 1.0f - 0.3f, 1e-4f) << "snapped onto the one below";
    EXPECT_NEAR(c.bottom(), 2.0f, 1e-4f);

    a.Damage(7, nullptr, nullptr, -1, 1);
    // Two frames: the bottom tiki dies and the middle one loses its parent.
    runAll(2 * kDt);
    EXPECT_EQ(a.tikiFlags & TIKI_DEATH_FIELD, TIKI_DEAD);
    EXPECT_EQ(b.numParents, 0);
    EXPECT_EQ(c.parents[0], &b) << "the top keeps its link";
    // The middle one falls to the floor and the top one comes down with it, keeping its 0.3 side
    // offset.
    runAll(1.0f);
    EXPECT_NEAR(b.bottom(), 0.0f, 1e-4f);
    EXPECT_NEAR(c.bottom(), 1.0f, 1e-4f);
    EXPECT_EQ(b.tikiFlags & TIKI_UNSUPPORTED, 0u);
    EXPECT_EQ(c.tikiFlags & TIKI_UNSUPPORTED, 0u);
    EXPECT_EQ(b.fallSpeed, 0.0f);
    EXPECT_EQ(orphanList, nullptr);
    EXPECT_NEAR(c.pos().x, 0.3f, 1e-5f);
}

// Whether the bottom tiki runs first, waiting for its child, or after it, each timer loses one
// frame per frame.
TEST_F(zNMETikiTest, EachTikiOfAStackIsUpdatedOnceAFrameTopDown) {
    tiki& a = add(48, {0, 0, 0});
    tiki& b = add(48, {0, 1, 0});
    zNMETiki_SetupStacks(&scene, list);
    a.timers[1] = 1.0f;
    b.timers[1] = 1.0f;
    // The module's order puts the bottom first: it waits for its child.
    frameAll();
    EXPECT_FLOAT_EQ(a.timers[1], 1.0f - kDt);
    EXPECT_FLOAT_EQ(b.timers[1], 1.0f - kDt);
    b.Process(kDt);
    a.Process(kDt);
    EXPECT_FLOAT_EQ(a.timers[1], 1.0f - 2 * kDt);
    EXPECT_FLOAT_EQ(b.timers[1], 1.0f - 2 * kDt);
}

TEST_F(zNMETikiTest, TwoSideBySideCarryOneAndTheHigherIsMain) {
    tiki& l = add(48, {-0.45f, 0, 0});
    tiki& r = add(48, {0.45f, 0.2f, 0});
    tiki& top = add(48, {0, 1.5f, 0});
    zNMETiki_SetupStacks(&scene, list);
    EXPECT_EQ(top.numParents, 2);
    // Set-up put it down on the floor; raised again, its top at 1.2 is above the left one's top at
    // 1.0.
    r.MoveBy({0.0f, 0.2f, 0.0f}); // the set-up put it down; raise it again
    runAll(0.1f);
    EXPECT_EQ(top.parents[top.mainParent], &r);
    EXPECT_NEAR(top.bottom(), 1.2f, 1e-4f);
    (void)l;
}

// A base four wide carries five narrow tikis 0.8 apart from x -1.6 to 1.6, each with its lower box
// offset narrowed.
TEST_F(zNMETikiTest, AtMostFourLinksEachWay) {
    tiki& base = add(48, {0, 0, 0});
    base.boundLowerOfs = {-2, 0, -2};
    base.boundUpperOfs = {2, 1, 2};
    base.BoxFromModel(false);
    for (int i = 0; i < 5; i++)
        add(47, {-1.6f + 0.8f * i, 1.0f, 0.0f}).boundLowerOfs = {-0.35f, 0, -0.35f};
    for (auto& t : tikis)
        t->BoxFromModel(false);
    zNMETiki_SetupStacks(&scene, list);
    EXPECT_EQ(base.numChildren, 4);
    // Only four links are kept, so the last one added finds no parent.
    EXPECT_EQ(tikis.back()->numParents, 0) << "the fifth is left to the floor";
}

TEST_F(zNMETikiTest, AnEnemyOfATikiTypeThatIsNoTikiIsNeverAParent) {
    // An enemy record whose type says tiki but whose class is the common enemy's: its
    // fields are not a tiki's and are never read as such.
    struct impostor : zNMECommon {
        // A common enemy whose type is a tiki's and whose box would otherwise support the tiki
        // above it.
        xEntAsset asset{};
        impostor() {
            typeId = NPC_TYPE_TIKI_WOOD;
            ent.asset = &asset;
            ent.base.kind = &zNMECommonKind;
            ent.base.baseType = 43;
            ent.bound.type = XBOUND_TYPE_BOX;
            ent.bound.box.box = {{0.5f, 1.0f, 0.5f}, {-0.5f, 0.0f, -0.5f}};
        }
    } other;
    tiki& t = add(48, {0, 1, 0});
    slots.push_back(static_cast<zNPC::base*>(&other));
    list.list = slots.data();
    list.cnt = static_cast<int>(slots.size());
    zNMETiki_SetupStacks(&scene, list);
    // The tiki ignores it and drops to the floor.
    EXPECT_EQ(t.numParents, 0);
    EXPECT_NEAR(t.bottom(), 0.0f, 1e-5f) << "put down on the floor through it";
    slots.pop_back();
    list.cnt = static_cast<int>(slots.size());
}

TEST_F(zNMETikiTest, NoFloorBelowKeepsThePlacedHeight) {
    gFloorThere = false;
    tiki& t = add(48, {0, 5, 0});
    zNMETiki_SetupStacks(&scene, list);
    // With no floor found the tiki stays where it was placed and its position remains finite.
    EXPECT_EQ(t.floorHeight, -1e38f);
    EXPECT_NEAR(t.bottom(), 5.0f, 1e-5f);
    EXPECT_TRUE(std::isfinite(t.pos().y));
}

TEST_F(zNMETikiTest, RidingAPlatformFollowsItInThreeAxes) {
    xEnt plat{};
    xModelInstance pm{};
    xMat4x3 pmat{};
    pmat.right = {1, 0, 0};
    pmat.up = {0, 1, 0};
    pmat.at = {0, 0, 1};
    pmat.pos = {0, 1, 0};
    pm.Mat = &pmat;
    plat.model = &pm;
    plat.collCheckMask = 0x10;
    plat.collPenMask = 0x10;
    // The floor is reported at the platform's height with the platform as its object.
    gFloorY = 1.0f;
    gFloorEnt = &plat;
    tiki& t = add(48, {0.5f, 1.0f, 0});
    zNMETiki_SetupStacks(&scene, list);
    ASSERT_EQ(t.floorEnt, &plat);
    // The platform moves by (1, 0.5, -2), carrying the tiki from (0.5, 1, 0) to (1.5, 1.5, -2).
    pmat.pos = {1.0f, 1.5f, -2.0f};
    runAll(kDt);
    EXPECT_NEAR(t.pos().x, 1.5f, 1e-5f);
    EXPECT_NEAR(t.pos().y, 1.5f, 1e-5f);
    EXPECT_NEAR(t.pos().z, -2.0f, 1e-5f);
    // A platform that stops colliding drops it; it falls to whatever lies below.
    plat.collPenMask = 0;
    gFloorEnt = nullptr;
    gFloorY = 0.0f;
    runAll(kDt);
    EXPECT_EQ(t.floorEnt, nullptr);
    EXPECT_NE(t.tikiFlags & TIKI_UNSUPPORTED, 0u);
    runAll(1.0f);
    EXPECT_NEAR(t.bottom(), 0.0f, 1e-4f);
}

TEST_F(zNMETikiTest, ADeadlyFloorKillsOnLanding) {
    xEnt goo{};
    // A floor with this misc flag marks the tiki standing on it as on a deadly floor.
    goo.miscFlags = 0x20;
    goo.collCheckMask = 0x10;
    goo.collPenMask = 0x10;
    gFloorEnt = &goo;
    tiki& t = add(48, {0, 0, 0});
    zNMETiki_SetupStacks(&scene, list);
    EXPECT_NE(t.tikiFlags & TIKI_DEADLY_FLOOR, 0u);
    EXPECT_EQ(t.active(), NME_GOAL_TIKI_IDLE) << "placed on it, never landed";
    // Lifted a unit and marked unsupported, it falls and breaks on landing within 0.6 s.
    t.MoveBy({0, 1, 0});
    t.tikiFlags |= TIKI_UNSUPPORTED;
    runAll(0.6f);
    EXPECT_NE(t.tikiFlags & TIKI_DEATH_FIELD, 0u);
}

TEST_F(zNMETikiTest, InBB04EveryOrphanBreaksOnLanding) {
    // Only in the scene with id BB04 do the orphans break on landing; in BB03 they land whole.
    // Either way the orphan list is empty afterwards.
    for (uint32_t id : {xFourCC('B', 'B', '0', '4'), xFourCC('B', 'B', '0', '3')}) {
        tikis.clear();
        slots.clear();
        scene.sceneID = id;
        tiki& a = add(48, {0, 0, 0});
        tiki& b = add(48, {0, 1, 0});
        tiki& c = add(48, {0, 2, 0});
        zNMETiki_SetupStacks(&scene, list);
        a.Damage(7, nullptr, nullptr, -1, 1);
        runAll(1.5f);
        const bool bb04 = id == xFourCC('B', 'B', '0', '4');
        EXPECT_EQ((b.tikiFlags & TIKI_DEATH_FIELD) != 0, bb04);
        EXPECT_EQ((c.tikiFlags & TIKI_DEATH_FIELD) != 0, bb04);
        EXPECT_EQ(orphanList, nullptr);
    }
}

// ---- idle animation ----------------------------------------------------------------------------

TEST_F(zNMETikiTest, TheIdleAnimationPausesAfterALoopAndWakesWhenHeld) {
    // A half-second idle clip; each round runs one loop plus a frame.
    xAnimFile file{};
    file.Duration = 0.5f;
    tiki& t = add(48, {0, 0, 0});
    t.idleAnim = &file;
    t.tikiFlags &= ~TIKI_ANIM_PAUSED;
    int paused = 0;
    for (int round = 0; round < 40; round++) {
        t.tikiFlags &= ~TIKI_ANIM_PAUSED;
        t.idleAnimTime = 0.0f;
        runAll(0.5f + kDt);
        paused += (t.tikiFlags & TIKI_ANIM_PAUSED) != 0;
    }
    // Pausing after a loop happens in some rounds and not others, so the count lies strictly
    // between the bounds.
    EXPECT_GT(paused, 8);
    EXPECT_LT(paused, 32);
    t.tikiFlags |= TIKI_ANIM_PAUSED;
    // A held tiki is picked to animate again.
    globals.player.carryEnt = &t.ent;
    zNMETiki_PickTikisToAnimate(list);
    EXPECT_EQ(t.tikiFlags & TIKI_ANIM_PAUSED, 0u);
}

TEST_F(zNMETikiTest, ATikiTheCameraNearlyTouchesFadesOutAndBack) {
    const xMat4x3 savedCam = *zCamGetMatrix();
    tiki t(48, {0, 0, 0});
    t.model.Alpha = 1.0f;
    xMat4x3& cam = *zCamGetMatrix();
    cam = g_I3;
    // A frame's fade is 3/60 = 0.05, so ten renders leave 0.5, and twenty more reach 0 with no
    // lower value.
    cam.pos = {0.0f, 0.5f, -1.0f}; // 1.0 before the bound centre along the view
    for (int i = 0; i < 10; i++)
        t.Render();
    EXPECT_NEAR(t.model.Alpha, 1.0f - 10 * 3.0f / 60.0f, 1e-4f);
    EXPECT_EQ(t.cullBits, 0);
    for (int i = 0; i < 20; i++)
        t.Render();
    EXPECT_EQ(t.model.Alpha, 0.0f) << "gone within a third of a second, not below 0";
    // Control taken: as if 2.0 away, it comes back.
    globals.player.controlOwner = 0x10;
    t.Render();
    EXPECT_NEAR(t.model.Alpha, 0.05f, 1e-5f);
    globals.player.controlOwner = 0;
    // Behind the camera: marked culled (still faded by the same rule).
    cam.pos = {0.0f, 0.5f, 2.0f};
    t.Render();
    EXPECT_EQ(t.cullBits, 1);
    cam.pos = {0.0f, 0.5f, -5.0f};
    for (int i = 0; i < 30; i++)
        t.Render();
    EXPECT_EQ(t.model.Alpha, 1.0f);
    EXPECT_EQ(t.cullBits, 0);
    *zCamGetMatrix() = savedCam;
}

// The lovey draws by its own steps: nothing at all while its model is hidden (flag 0x400);
// otherwise the camera fade, its alpha handed to its further instances, and a simple shadow
// (0.667 across, ratio 1) while the first character is too far for the projected one.
TEST_F(zNMETikiTest, TheLoveyDrawsByItsOwnStepsWithASimpleShadowWhenFar) {
    const xMat4x3 savedCam = *zCamGetMatrix();
    xMat4x3& cam = *zCamGetMatrix();
    cam = g_I3;
    cam.pos = {0.0f, 0.5f, -5.0f};
    const struct {
        const char* name;
        uint16_t modelFlags;
        float alpha;      // the models' alpha after one frame from 0.5
        float shadowSize; // -1: no simple shadow
    } cases[] = {
        {"far from the player", 0, 0.55f, 0.667f},
        {"model hidden", 0x400, 0.5f, -1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tiki t(49, {0, 0, 0});
        movePlayer({6.0f, 0.0f, 0.0f});
        EXPECT_LT(t.LoveyShadowStrength(), 0.5f);
        xModelInstance second{};
        second.Mat = t.mats;
        second.Alpha = 0.25f;
        t.model.Next = &second;
        t.model.Alpha = 0.5f;
        t.model.Flags = static_cast<uint16_t>(t.model.Flags | c.modelFlags);
        xShadowSimpleCache cache{};
        // Initialised and then cleared, so a shadow that is never drawn leaves the remembered size
        // at -1.
        xShadowSimple_CacheInit_Expert(&cache, nullptr, 0);
        cache.flags = 0;
        cache.rememberedSize = -1.0f;
        // Kept and restored so the tiki's own cache survives the swap.
        xShadowSimpleCache* kept = t.ent.simpShadow;
        t.ent.simpShadow = &cache;

        t.Render();
        EXPECT_NEAR(t.model.Alpha, c.alpha, 1e-5f);
        EXPECT_NEAR(second.Alpha, c.modelFlags != 0 ? 0.25f : c.alpha, 1e-5f);
        EXPECT_FLOAT_EQ(cache.rememberedSize, c.shadowSize);

        t.ent.simpShadow = kept;
        t.model.Next = nullptr;
        xShadowSimple_Reset();
    }
    *zCamGetMatrix() = savedCam;
}

TEST_F(zNMETikiTest, AShortRecordHasNoFirstPoint) {
    tiki t(49, {0, 0, 0});
    // Shorter than any record layout, and filled with 0xFF so no follow point would read as empty.
    std::vector<uint8_t> rec(64, 0xFF);
    t.dynAsset = rec.data();
    t.dynAssetSize = static_cast<uint32_t>(rec.size());
    EXPECT_EQ(t.MvptFirstFollow(), nullptr);
    // A link count larger than the bytes allow still gives no first point.
    t.ent.base.linkCount = 3; // more links than bytes
    EXPECT_EQ(t.MvptFirstFollow(), nullptr);
    // Cleared before the buffer goes out of scope.
    t.dynAsset = nullptr;
}

} // namespace
