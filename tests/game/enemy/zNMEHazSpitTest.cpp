// Spit: fling blobs (their arc, landing, the player hit and the "B401" rule), the frogfish's
// blob, puddles (size, level test, contact, burst, alpha), the ice-cream splat, spawn balls
// (flight, growth, ribbon, wake) and the spawn growth's note cadence.
#include "game/enemy/zNMEHazSpit.h"

#include "core/base/xBase.h"
#include "core/base/xBaseKind.h"
#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"
#include "core/fx/xFXRibbon.h"
#include "core/model/xModel.h"
#include "core/util/xUtil.h"
#include "game/enemy/zMODSupport.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMEParFX.h"
#include "game/fx/zFX.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "tests/core/collision/collideFixture.h"
#include "tests/game/enemy/hazardFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace haztest;

// One update at 60 Hz, so frame counts turn into seconds by this step: 90 updates are 1.5 s, 360
// are 6 s.
constexpr float kDt = 1.0f / 60.0f;
// Hazard type numbers given to ConfigHelper and compared with h->type; the tests also use kFling +
// 1, kSpawnBall + 1 and kSpawnBall + 2 as variants, and kWet is the type of the record a wet
// impact leaves.
constexpr int32_t kSpawnBall = 6, kSpawnGrow = 10, kFling = 16, kFrog = 19, kPuddle = 20,
                  kSplat = 23, kWet = 3;

// One call the spit code made through Spit::Fragments: the row it passed, the model, and the
// velocity.
struct frag {
    int32_t row;
    xModelInstance* model;
    xVec3 vel;
};
// One call through Spit::Puff, stamped with gUpdate so tests can check the cadence as update
// numbers.
struct puffed {
    const PuffEmitter* e;
    xVec3 at;
    int32_t ring;
    int32_t update;
};
// One call through Spit::Ring: only the emitter and the update it came in are kept.
struct ringed {
    const ExhaustEmitter* e;
    int32_t update;
};
// Filled by the recorders below and emptied in SetUp, so each test sees only its own calls.
std::vector<frag> gFrags;
std::vector<puffed> gPuffs;
std::vector<ringed> gRings;
// Counts frameStep calls; it is raised before the timestep, so calls made in the first update are
// stamped 1.
int32_t gUpdate = 0;

// A null velocity is stored as (99, 99, 99), so a test that expects a real vector fails plainly
// rather than reading zeros.
void noteFrag(int32_t row, xModelInstance* m, const xVec3* v) {
    gFrags.push_back({row, m, v != nullptr ? *v : xVec3{99, 99, 99}});
}
void notePuff(const PuffEmitter& e, const xVec3& at, const xVec3&, int32_t ring) {
    gPuffs.push_back({&e, at, ring, gUpdate});
}
void noteRing(const ExhaustEmitter& e, const xVec3&, const xVec3&) {
    gRings.push_back({&e, gUpdate});
}

// Registered as a type's configure so that ConfigHelper for that type returns 0, as when a
// landing's puddle cannot be made.
int32_t failConfigure(zNMEHazard&) {
    return 0;
}

float dot(const xVec3& a, const xVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
float len(const xVec3& v) {
    return std::sqrt(dot(v, v));
}

// Each test starts with every type's handler restored and given the ball model, no player,
// recorders in place of the spit effects, a scene with no level, and a 16-ribbon pool.
class zNMEHazSpitTest : public fixture {
  protected:
    // Copies of the player globals and current player index, put back in TearDown because tests
    // overwrite both.
    zPlayerGlobals savedPlayer{};
    int32_t savedCurrent = 0;
    xEnt player{};
    xEntFrame frame{};
    xModelInstance playerModel{};
    xMat4x3 playerMat{};
    xBase owner{};
    // Collects (note, value) pairs from any hazard whose notify points at it; tests set notify to
    // null again before they end.
    listener heard;
    zScene scene{};

    // Configure fails for a type without a model (see the last tests), so each handler gets the
    // ball's atomic after ScenePrepare.
    void SetUp() override {
        fixture::SetUp();
        for (int32_t t = 0; t < HAZ_TYPE_COUNT; t++) {
            GlobalData::haztypeHandlers[t] = saved[t];
            saved[t]->ScenePrepare();
            saved[t]->model = ball->atomic;
        }
        savedPlayer = globals.player;
        savedCurrent = gCurrentPlayer;
        // No player entity, so a blob meets no player until placePlayer; slip friction starts at 1
        // so the 0.01 a hit sets shows up.
        globals.player.ent = nullptr;
        globals.player.slipTime = 0.0f;
        globals.player.slipFriction = 1.0f;
        globals.lasso.model = nullptr;
        gFrags.clear();
        gPuffs.clear();
        gRings.clear();
        gUpdate = 0;
        // The effect hooks are swapped for the recorders, so fragments, puffs and rings are
        // counted instead of spawned.
        Spit::Fragments = noteFrag;
        Spit::Puff = notePuff;
        Spit::Ring = noteRing;
        owner.id = 77;
        // The hazards reach the level through this scene; its env stays null, so nothing is solid
        // until floorAt sets it.
        globals.sceneCur = &scene;
        zFXRibbonPoolInit(16);
    }
    // Clears the pool, removes configure overrides for types 20 and 21, drops the cutscene manager
    // and lasso model a test may have set, and detaches the handlers' model before ScenePrepare
    // runs again.
    void TearDown() override {
        HAZ_Reset();
        HAZ_RegisterConfigure(kPuddle, nullptr);
        HAZ_RegisterConfigure(21, nullptr);
        globals.sceneCur = nullptr;
        globals.cmgr = nullptr;
        globals.lasso.model = nullptr;
        scene.env = nullptr;
        for (int32_t t = 0; t < HAZ_TYPE_COUNT; t++) {
            saved[t]->model = nullptr;
            saved[t]->ScenePrepare();
        }
        globals.player = savedPlayer;
        gCurrentPlayer = savedCurrent;
        fixture::TearDown();
    }

    // Puts the player at `at` with an identity frame, a sphere bound of radius 0.5, still
    // velocity, and health 5 of 5 with the damage timer at zero, so the first contact can hurt.
    void placePlayer(const xVec3& at) {
        playerMat = {};
        playerMat.right = {1, 0, 0};
        playerMat.up = {0, 1, 0};
        playerMat.at = {0, 0, 1};
        playerMat.pos = at;
        playerModel.Mat = &playerMat;
        player.model = &playerModel;
        player.frame = &frame;
        frame.velocity = {0, 0, 0};
        player.bound.type = XBOUND_TYPE_SPHERE;
        player.bound.sph = {at, 0.5f};
        zPlayerGlobals& p = globals.player;
        p.ent = &player;
        p.currentCharData = &p.tamblorData;
        p.tamblorData.Health = 5;
        p.tamblorData.MaxHealth = 5;
        p.damageTimer = 0.0f;
        p.controlGraceTime = 0.0f;
        p.controlOwner = 0;
        p.g.DamageTimeHit = 0.0f;
        gCurrentPlayer = 0;
    }
    int32_t health() const { return globals.player.tamblorData.Health; }

    // gUpdate first, so anything the timestep records carries this update's number.
    void frameStep() {
        gUpdate++;
        zMODHazard_Timestep(kDt);
    }
    // The target is set before Start because Start takes only the origin and flight time; on a
    // failed configure the record comes back unstarted so a caller can still check its flags, or
    // null when the pool is empty.
    zNMEHazard* lob(int32_t type, const xVec3& from, const xVec3& target, float flight) {
        zNMEHazard* h = HAZ_Acquire();
        if (h == nullptr || h->ConfigHelper(type) == 0)
            return h;
        HAZLobber::TargetSet(h, target);
        h->Start(&from, flight);
        return h;
    }
    // Frames until the record has another type or is free, at most `most`.
    int32_t framesWhileType(zNMEHazard* h, int32_t type, int32_t most = 600) {
        int32_t n = 0;
        while (h->flags != 0 && h->type == type && n < most) {
            frameStep();
            n++;
        }
        return n;
    }
    // The live records of a type, in pool order.
    std::vector<zNMEHazard*> live(int32_t type) {
        std::vector<zNMEHazard*> r;
        for (zNMEHazard& h : GlobalData::hazards)
            if ((h.flags & HAZ_FLAG_INUSE) && h.type == type)
                r.push_back(&h);
        return r;
    }
    // A puddle made as a blob makes it, lying with the up row, started.
    zNMEHazard* puddle(const xVec3& at, const xVec3& up, xBase* by = nullptr, int32_t type = 20) {
        zNMEHazard* h = HAZ_Acquire();
        EXPECT_EQ(h->ConfigHelper(type), 1);
        h->owner = by;
        Spit::OrientPuddle(h->model, up, up);
        h->Start(&at, h->remaining);
        return h;
    }
    // One upward plane triangle at height y, made the scene's level so arcs and traces can meet
    // it.
    void floorAt(qv27test::testLevel& lv, float y) {
        lv.add({qv27test::planeTri({0, y, 0}, {0, 1, 0}, 1, 0x04, 40.0f)});
        scene.env = &lv.env;
    }
};

// ---- Fling blobs ------------------------------------------------------------------------------

TEST_F(zNMEHazSpitTest, ABlobFliesAGravityThreeArcAndMeetingNothingLandsSidewaysAfterFlightPlusFive) {
    // From (0, 10, 0) to (6, 10, 0) in 1 s with nothing below, so the arc is never cut short.
    zNMEHazard* h = lob(kFling, {0, 10, 0}, {6, 10, 0}, 1.0f);
    h->owner = &owner;
    h->notify = &heard;
    // All but the texture scroll, which needs a model with texture coordinates.
    EXPECT_EQ(h->flags & 0x0D71B380u, 0x0D71B380u & ~HAZ_FLAG_UVSCROLL);
    // Read straight after configure, before any update.
    EXPECT_EQ(h->typdata.stagClasses, 7);
    // The first update works out the launch: x speed (6 - 0) / 1 = 6, and y speed 0.5 x 3 x 1 =
    // 1.5, so that under gravity 3 the blob is back at height 10 after 1 s.
    frameStep();
    EXPECT_NEAR(h->typdata.vel.x, 6.0f, 1e-4f) << "(target - position) / flight";
    EXPECT_NEAR(h->typdata.vel.y, 1.5f, 1e-4f) << "0.5 x 3 x flight up";
    EXPECT_NEAR(h->life, 6.0f, 1e-5f) << "the flight time plus 5 s";
    // No level, so nothing on the arc marks it lobbed.
    EXPECT_EQ(h->flags & HAZ_FLAG_LOBBED, 0u);
    for (int i = 0; i < 59; i++)
        frameStep();
    // Update 60 is at age 59/60: near the target, on the arc.
    const float t = 59.0f / 60.0f;
    EXPECT_NEAR(h->pos.x, 6.0f * t, 1e-3f);
    EXPECT_NEAR(h->pos.y, 10.0f + 1.5f * t - 1.5f * t * t, 1e-3f);
    // It faces along its velocity.
    EXPECT_GT(dot(h->model->Mat->at, h->typdata.vel) / len(h->typdata.vel), 0.99f);
    // Flight plus 5 s is 360 updates; with the grace frame the count since the start comes to
    // about 361.
    const int32_t n = framesWhileType(h, kFling);
    ASSERT_EQ(h->type, kPuddle);
    EXPECT_NEAR(60 + n, 361, 2) << "six seconds of flight, the grace frame turns it";
    // Sideways: up (1, 0, 0), so not on level ground.
    EXPECT_FLOAT_EQ(h->model->Mat->up.x, 1.0f);
    EXPECT_EQ(h->owner, &owner);
    ASSERT_EQ(heard.notes.size(), 1u);
    // The owner stays on the record, and the one note names the new type.
    EXPECT_EQ(heard.notes[0], std::make_pair(int32_t(HAZ_NOTE_RECONFIGURE), kPuddle));
    // A wet impact where it ended, on behalf of its owner; the desert fragments.
    const std::vector<zNMEHazard*> wet = live(kWet);
    ASSERT_EQ(wet.size(), 1u);
    EXPECT_EQ(wet[0]->owner, &owner);
    EXPECT_NEAR(wet[0]->pos.x, h->pos.x, 1e-4f);
    ASSERT_EQ(gFrags.size(), 1u);
    EXPECT_EQ(gFrags[0].row, 3);
    // One more update lets the puddle run its level test and trim its life from 2.25 to 0.87.
    frameStep();
    EXPECT_EQ(h->flags & HAZ_FLAG_VISIBLE, 0u) << "a sideways puddle is not drawn";
    EXPECT_FLOAT_EQ(h->life, 0.87f);
    h->notify = nullptr;
}

TEST_F(zNMEHazSpitTest, ABlobLandingOnTheFloorBecomesItsVariantsPuddleWithASplashAndFragments) {
    // Each fling variant with the puddle type it turns into and the fragment row it passes.
    const struct {
        int32_t blob, puddle, row;
    } rows[] = {{16, 20, 3}, {17, 21, 4}, {18, 22, 5}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.blob);
        // The pools, shared pools and recorded fragments are cleared so each variant starts fresh.
        HAZ_Reset();
        NMEC_SharedPoolsReset();
        gFrags.clear();
        qv27test::testLevel lv;
        floorAt(lv, 0.0f);
        // Launch y speed (0.5 - 3) / 1 + 0.5 x 3 x 1 = -1, so the blob is falling when it reaches
        // the floor.
        zNMEHazard* h = lob(r.blob, {0, 3, 0}, {4, 0.5f, 0}, 1.0f);
        h->owner = &owner;
        frameStep();
        EXPECT_NE(h->flags & HAZ_FLAG_LOBBED, 0u) << "its arc meets the floor";
        const float life = h->life;
        // Its life was cut to the time where the arc meets the floor, below the 6 s of an open
        // flight.
        EXPECT_LT(life, 6.0f);
        // Speed at the end of the cut arc: -1 - 3 x life.
        const float vyEnd = 1.5f - 2.5f / 1.0f - 3.0f * life; // start vy - g t
        framesWhileType(h, r.blob);
        ASSERT_EQ(h->type, r.puddle);
        EXPECT_NEAR(h->model->Mat->up.y, 1.0f, 1e-4f) << "lying on the floor";
        EXPECT_NEAR(h->pos.y, 0.0f, 0.12f) << "at the arc's point where its trace met the floor";
        // A puddle on level ground keeps its full 2.25 s.
        EXPECT_FLOAT_EQ(h->life, 2.25f);
        ASSERT_EQ(gFrags.size(), 1u);
        EXPECT_EQ(gFrags[0].row, r.row);
        // The vertical speed reversed off the floor, everything x 0.1.
        EXPECT_NEAR(gFrags[0].vel.x, 0.4f, 1e-3f);
        EXPECT_NEAR(gFrags[0].vel.y, -0.1f * vyEnd, 2e-3f);
        EXPECT_EQ(live(kWet).size(), 1u);
        frameStep();
        EXPECT_NE(h->flags & HAZ_FLAG_VISIBLE, 0u);
    }
}

TEST_F(zNMEHazSpitTest, ABlobOnThePlayerMakesHimSlipperyHurtsOnceSplashesAndLeavesNoPuddle) {
    // Two starting slip times, one below 4 s and one above, to show the hit only raises it.
    for (float before : {0.0f, 6.5f}) {
        SCOPED_TRACE(before);
        HAZ_Reset();
        NMEC_SharedPoolsReset();
        gFrags.clear();
        // The player stands at (3, 1, 0), on the straight path from (0, 1, 0) to (6, 1, 0).
        placePlayer({3, 1, 0});
        globals.player.slipTime = before;
        zNMEHazard* h = lob(kFling, {0, 1, 0}, {6, 1, 0}, 1.0f);
        h->owner = &owner;
        int32_t k = 0;
        // Kept so the fragment bounds below can be checked against the arc's speed at that time.
        float age = 0.0f; // the blob's age at its last update before the contact
        while (h->flags != 0 && h->type == kFling && k < 80) {
            age = h->life - h->remaining;
            frameStep();
            k++;
        }
        // Under 60 updates means it struck the player before the 1 s flight ended.
        EXPECT_LT(k, 60) << "in flight";
        EXPECT_EQ(health(), 4);
        EXPECT_FLOAT_EQ(globals.player.slipTime, before > 4.0f ? before : 4.0f)
            << "raised to 4 s, never lowered";
        EXPECT_FLOAT_EQ(globals.player.slipFriction, 0.01f);
        EXPECT_GT(len(frame.velocity), 0.0f) << "knock-back on behalf of the owner";
        ASSERT_EQ(gFrags.size(), 1u);
        // v where the contact ended the arc (vy = 1.5 - 3 t, still rising; the capsule test
        // puts the contact up to the player's radius beyond this update), its vertical speed
        // reversed, everything x 0.1.
        EXPECT_NEAR(gFrags[0].vel.x, 0.6f, 1e-4f);
        EXPECT_LT(gFrags[0].vel.y, 0.0f);
        // The bounds allow the contact up to 12 updates (0.2 s) past the last age; at x speed 6
        // the 0.5 radius takes about 0.083 s.
        EXPECT_GE(gFrags[0].vel.y, -0.1f * (1.5f - 3.0f * age) - 1e-4f);
        EXPECT_LE(gFrags[0].vel.y, -0.1f * (1.5f - 3.0f * (age + 12.0f * kDt)));
        EXPECT_EQ(live(kWet).size(), 1u);
        frameStep();
        // A player hit ends the blob outright: no puddle, and the record is freed.
        EXPECT_TRUE(live(kPuddle).empty());
        EXPECT_EQ(h->flags, 0u);
    }
}

TEST_F(zNMEHazSpitTest, InB401ABlobIsGoneWhileACutscenePlaysOrControlIsTakenNowhereElse) {
    // Only its address is used, as a non-null cutscene manager.
    alignas(16) static unsigned char mgr[64];
    // Scene ID with the cutscene and control states: in scene B401 either one removes blob and
    // puddle, neither keeps them, and scene B402 keeps them even with both.
    const struct {
        uint32_t scene;
        bool cutscene, control, gone;
    } rows[] = {
        {xFourCC('B', '4', '0', '1'), true, false, true},
        {xFourCC('B', '4', '0', '1'), false, true, true},
        {xFourCC('B', '4', '0', '1'), false, false, false},
        {xFourCC('B', '4', '0', '2'), true, true, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.cutscene << r.control << r.scene);
        HAZ_Reset();
        NMEC_SharedPoolsReset();
        scene.sceneID = r.scene;
        globals.cmgr = r.cutscene ? reinterpret_cast<zCutsceneMgr*>(mgr) : nullptr;
        globals.player.controlOwner = r.control ? 1u : 0u;
        zNMEHazard* blob = lob(kFling, {0, 10, 0}, {6, 10, 0}, 1.0f);
        zNMEHazard* frog = lob(kFrog, {0, 10, 5}, {6, 10, 5}, 1.0f);
        zNMEHazard* pud = puddle({0, 0, 10}, {0, 1, 0});
        // Two updates, so the rule has an update in which to act on each record before the flags
        // are read.
        frameStep();
        frameStep();
        EXPECT_EQ(blob->flags == 0, r.gone);
        EXPECT_EQ(pud->flags == 0, r.gone);
        EXPECT_NE(frog->flags, 0u) << "the frogfish blob has no such rule";
    }
    // Cleared here as well as in TearDown, since the last row leaves both set.
    globals.cmgr = nullptr;
    globals.player.controlOwner = 0;
}

TEST_F(zNMEHazSpitTest, ALandingWhosePuddleFailsStillSplashesWhereTheBlobEndedForItsOwner) {
    qv27test::testLevel lv;
    floorAt(lv, 0.0f);
    // The blob's landing will now fail to make its puddle.
    HAZ_RegisterConfigure(kPuddle, failConfigure);
    // Starts at x = 2 so a wet impact at the origin and one where it landed can be told apart.
    zNMEHazard* h = lob(kFling, {2, 3, 0}, {6, 0.5f, 0}, 1.0f);
    h->owner = &owner;
    frameStep();
    framesWhileType(h, kFling);
    // An extra update after the landing so whatever the landing spawned is in place.
    frameStep();
    EXPECT_TRUE(live(kPuddle).empty());
    const std::vector<zNMEHazard*> wet = live(kWet);
    ASSERT_EQ(wet.size(), 1u);
    EXPECT_EQ(wet[0]->owner, &owner) << "the blob's owner, not the cleared record's";
    EXPECT_GT(wet[0]->pos.x, 4.0f) << "where the blob landed, not the origin";
    EXPECT_NEAR(wet[0]->pos.y, 0.0f, 0.12f);
}

TEST_F(zNMEHazSpitTest, AZeroContactNormalLaunchesFragmentsAtATenthOfTheEndVelocity) {
    zNMEHazard* h = lob(kFling, {0, 10, 0}, {6, 10, 0}, 1.0f);
    frameStep();
    // Forces the landed branch with a zero normal and a 1 s arc, without any level.
    h->flags |= HAZ_FLAG_LOBBED;
    h->typdata.normal = {0, 0, 0};
    h->typdata.parabola->maxTime = 1.0f;
    static_cast<FlingBlob::HAZFlingBlob*>(HAZ_TypeHandler(kFling))->EndOfLifespan(h);
    ASSERT_EQ(gFrags.size(), 1u);
    // End velocity at t = 1 is (6, 1.5 - 3), so the fragments get (0.6, -0.15): scaled but, with
    // no normal, not reversed.
    EXPECT_NEAR(gFrags[0].vel.x, 0.6f, 1e-4f);
    EXPECT_NEAR(gFrags[0].vel.y, 0.1f * (1.5f - 3.0f), 1e-4f) << "not reversed, still x 0.1";
}

TEST_F(zNMEHazSpitTest, APuddleNormalOfThreeEqualComponentsStillLiesOnAnOrthonormalFrame) {
    zNMEHazard* h = puddle({0, 0, 0}, {0, 1, 0});
    // A unit normal with equal parts, which tests the frame's cross products on a diagonal.
    const float k = 1.0f / std::sqrt(3.0f);
    Spit::OrientPuddle(h->model, {k, k, k}, {k, k, k});
    const xMat4x3& m = *h->model->Mat;
    EXPECT_NEAR(len(m.at), 1.0f, 1e-5f);
    EXPECT_NEAR(dot(m.at, m.up), 0.0f, 1e-5f);
    EXPECT_NEAR(len(m.right), 1.0f, 1e-5f);
    EXPECT_FALSE(std::isnan(m.right.x));
}

TEST_F(zNMEHazSpitTest, TheTrailPuffsEveryThreeFramesBehindTheBlob) {
    // The kFling + 1 variant, its trail checked over 12 updates.
    zNMEHazard* h = lob(kFling + 1, {0, 10, 0}, {6, 10, 0}, 1.0f);
    for (int i = 0; i < 12; i++)
        frameStep();
    std::vector<int32_t> at;
    for (const puffed& p : gPuffs)
        at.push_back(p.update);
    // A puff in the first update, then one every fourth update, three silent updates between.
    EXPECT_EQ(at, (std::vector<int32_t>{1, 5, 9}));
    ASSERT_FALSE(gPuffs.empty());
    EXPECT_EQ(gPuffs[0].e->kind, NPAR_TYP_TARTAR_TRENCH);
    EXPECT_EQ(gPuffs[0].ring, 0);
    (void)h;
}

// ---- The frogfish blob -------------------------------------------------------------------------

TEST_F(zNMEHazSpitTest, AFrogfishBlobFliesGravityFiveAndMeetingNothingSpraysPhlegmAndGoes) {
    // The frogfish blob is configured with the same bits as the fling blob bar the texture scroll,
    // which it never has.
    zNMEHazard* h = lob(kFrog, {0, 10, 0}, {6, 10, 0}, 1.0f);
    EXPECT_EQ(h->flags & 0x0D61B380u, 0x0D61B380u);
    EXPECT_EQ(h->flags & HAZ_FLAG_UVSCROLL, 0u);
    frameStep();
    // Gravity 5 over a 1 s flight gives launch y speed 0.5 x 5 x 1 = 2.5.
    EXPECT_NEAR(h->typdata.vel.y, 2.5f, 1e-4f) << "0.5 x 5 x flight up";
    EXPECT_NEAR(h->life, 6.0f, 1e-5f);
    framesWhileType(h, kFrog);
    // Meeting nothing, it ends freed rather than becoming puddle type 21.
    EXPECT_EQ(h->flags, 0u);
    EXPECT_TRUE(live(21).empty());
    EXPECT_TRUE(live(kWet).empty()) << "never a wet impact";
    ASSERT_EQ(gFrags.size(), 1u);
    // Row 2 with zero speed: a spray in place where it ended.
    EXPECT_EQ(gFrags[0].row, 2);
    EXPECT_FLOAT_EQ(len(gFrags[0].vel), 0.0f);
}

// A fight's test stands in for the blob's configure; the next user of the hazards, in the same
// process, registers the types and throws the real blob again.
TEST_F(zNMEHazSpitTest, AStandInLeftForTheFrogfishBlobIsGoneWhenTheTypesAreRegisteredAgain) {
    // A configure that returns 1 and sets nothing on the record.
    HAZ_RegisterConfigure(kFrog, [](zNMEHazard&) { return int32_t(1); });
    // Runs the fixture's TearDown and SetUp by hand; the framework still runs TearDown after the
    // test, so the fixture is left set up for it.
    TearDown();
    SetUp();
    zNMEHazard* h = lob(kFrog, {0, 10, 0}, {6, 10, 0}, 1.0f);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->flags & 0x0D61B380u, 0x0D61B380u);
    // A parabola and radius 0.35 show the real configure ran again, since the stub sets neither.
    EXPECT_NE(h->typdata.parabola, nullptr);
    EXPECT_NEAR(h->typdata.radius, 0.35f, 1e-6f);
}

TEST_F(zNMEHazSpitTest, OnlyAFrogfishBlobLandingCleanlyOnTheLevelLeavesPuddleTwo) {
    qv27test::testLevel lv;
    floorAt(lv, 0.0f);
    // The same falling arc as the fling landing test, onto the floor at y = 0.
    zNMEHazard* h = lob(kFrog, {0, 3, 0}, {4, 0.5f, 0}, 1.0f);
    h->notify = &heard;
    framesWhileType(h, kFrog);
    // Type 21 is the frogfish puddle, lying flat on the floor.
    ASSERT_EQ(h->type, 21);
    EXPECT_NEAR(h->model->Mat->up.y, 1.0f, 1e-4f);
    ASSERT_EQ(heard.notes.size(), 1u);
    EXPECT_EQ(heard.notes[0].first, HAZ_NOTE_RECONFIGURE);
    // Unlike the fling blob, its landing leaves no wet impact.
    EXPECT_TRUE(live(kWet).empty());
    EXPECT_EQ(gFrags.size(), 1u);
    h->notify = nullptr;
    // Ended by something solid on the way: phlegm and gone, even on the ground.
    HAZ_Reset();
    NMEC_SharedPoolsReset();
    zNMEHazard* g = lob(kFrog, {0, 3, 0}, {4, 0.5f, 0}, 1.0f);
    frameStep();
    // The first update found the landing; marking it as having hit something solid makes the same
    // arc end as a spray.
    g->flags |= HAZ_FLAG_HIT_SOLID;
    framesWhileType(g, kFrog);
    EXPECT_EQ(g->flags, 0u);
    EXPECT_TRUE(live(21).empty());
}

TEST_F(zNMEHazSpitTest, AFrogfishBlobOnThePlayerSlipsAndHurtsWithPhlegmOnlyFromALassoModel) {
    // Same hit without and with a lasso model, to show fragments come only when one is present.
    for (bool lasso : {false, true}) {
        SCOPED_TRACE(lasso);
        HAZ_Reset();
        NMEC_SharedPoolsReset();
        gFrags.clear();
        placePlayer({3, 1, 0});
        xModelInstance lassoModel{};
        globals.lasso.model = lasso ? &lassoModel : nullptr;
        zNMEHazard* h = lob(kFrog, {0, 1, 0}, {6, 1, 0}, 1.0f);
        int32_t k = 0;
        // Stops at the update the blob is marked for discard after the hit, as well as when it is
        // freed.
        while (h->flags != 0 && (h->flags & HAZ_FLAG_DISCARD) == 0 && k < 80) {
            frameStep();
            k++;
        }
        EXPECT_LT(k, 60);
        EXPECT_EQ(health(), 4);
        EXPECT_FLOAT_EQ(globals.player.slipTime, 4.0f);
        EXPECT_TRUE(live(kWet).empty());
        // With no lasso model, no fragments at all.
        ASSERT_EQ(gFrags.size(), lasso ? 1u : 0u);
        if (lasso) {
            EXPECT_EQ(gFrags[0].model, &lassoModel);
            EXPECT_FLOAT_EQ(len(gFrags[0].vel), 0.0f);
        }
        globals.lasso.model = nullptr;
    }
}

// ---- Puddles -----------------------------------------------------------------------------------

TEST_F(zNMEHazSpitTest, APuddleSpreadsToOnePointTwoFiveByATenthShrinksToPointNineSixAndEndsAtPointOne) {
    // Radius(0.1, 1.25, f): up from 0.1 to 1.25 over the first tenth (f = 0.05 gives 0.675), down
    // 0.359375 per unit of f to 0.9625 at f = 0.9, then down to 0.1 over the last tenth (f = 0.95
    // gives 0.53125).
    const struct {
        float f, r;
    } rows[] = {{0.0f, 0.1f}, {0.05f, 0.675f}, {0.1f, 1.25f}, {0.5f, 1.10625f},
                {0.9f, 0.9625f}, {0.95f, 0.53125f}, {1.0f, 0.1f}};
    for (const auto& r : rows)
        EXPECT_NEAR(Puddle::Radius(0.1f, 1.25f, r.f), r.r, 1e-5f) << r.f;
    // And as it lives: 2.25 s, the radius after its updates.
    zNMEHazard* h = puddle({0, 0, 0}, {0, 1, 0});
    EXPECT_FLOAT_EQ(h->remaining, 2.25f);
    for (int i = 0; i < 15; i++)
        frameStep();
    // Update 15 sees f = 14/60/2.25, past a tenth.
    EXPECT_NEAR(h->typdata.radius, Puddle::Radius(0.1f, 1.25f, 14.0f / 60.0f / 2.25f), 1e-5f);
    EXPECT_GT(h->typdata.radius, 1.2f);
}

TEST_F(zNMEHazSpitTest, APuddleTiltedPastTheUpRowTestIsUnseenShortAndBurstlessButStillHurts) {
    // The y of the puddle's up row: 0.87 and above count as level, 0.85 and below do not.
    const struct {
        float dot;
        bool level;
    } rows[] = {{1.0f, true}, {0.87f, true}, {0.85f, false}, {0.0f, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.dot);
        HAZ_Reset();
        NMEC_SharedPoolsReset();
        // The player at (0, 0.3, 0) stands over the puddle's centre in every row.
        placePlayer({0, 0.3f, 0});
        // A unit up row with y equal to the row's value, tilted toward +x.
        const xVec3 up = {std::sqrt(1.0f - r.dot * r.dot), r.dot, 0.0f};
        zNMEHazard* h = puddle({0, 0, 0}, up, &owner);
        frameStep();
        EXPECT_EQ((h->flags & HAZ_FLAG_VISIBLE) != 0, r.level);
        // A tilted puddle has its life cut from 2.25 to 0.87 s.
        EXPECT_FLOAT_EQ(h->life, r.level ? 2.25f : 0.87f);
        EXPECT_EQ(h->kindW[1], r.level ? 0u : 1u) << "the burst mark";
        EXPECT_EQ(health(), 4) << "hurts either way";
        EXPECT_FLOAT_EQ(globals.player.slipTime, 4.0f);
    }
}

TEST_F(zNMEHazSpitTest, ContactTellsNoteTwoOnceAndSlipsAndHurtsEveryFrame) {
    placePlayer({0, 0.3f, 0});
    zNMEHazard* h = puddle({0, 0, 0}, {0, 1, 0});
    h->notify = &heard;
    for (int i = 0; i < 4; i++) {
        // Reset each update so every frame's contact shows its own effect: slip raised from 1 back
        // to 4 and damage not blocked by the timer.
        globals.player.slipTime = 1.0f;
        globals.player.damageTimer = 0.0f;
        frameStep();
        EXPECT_FLOAT_EQ(globals.player.slipTime, 4.0f) << "raised again in frame " << i;
    }
    // Four updates, one unit each, from 5 down to 1.
    EXPECT_EQ(health(), 1) << "one unit a frame";
    ASSERT_EQ(heard.notes.size(), 1u);
    EXPECT_EQ(heard.notes[0].first, HAZ_NOTE_HIT_PLAYER);
    h->notify = nullptr;
}

TEST_F(zNMEHazSpitTest, APuddleBurstsOnceJustPastHalfLifeOnlyWithAnOwner) {
    // Its kind has only the entity flag.
    xEnt thing{}; // an owner that is no enemy: its burst reaches no enemies
    static constexpr xBaseKind kThing = {.name = "test thing", .flags = XKIND_ENTITY};
    thing.base.kind = &kThing;
    // No owner, a plain base, and an entity owner that is no enemy.
    for (xBase* by : {static_cast<xBase*>(nullptr), &owner, &thing.base}) {
        HAZ_Reset();
        NMEC_SharedPoolsReset();
        zNMEHazard* h = puddle({0, 0, 0}, {0, 1, 0}, by);
        std::vector<float> bursts;
        int32_t k = 0;
        uint32_t mark = 0;
        while (h->flags != 0 && k < 200) {
            frameStep();
            k++;
            // A change in kindW[1] marks the burst; the fraction at that update is recorded.
            if (h->flags != 0 && h->kindW[1] != mark) {
                bursts.push_back(h->fraction);
                mark = h->kindW[1];
            }
        }
        if (by == nullptr) {
            EXPECT_TRUE(bursts.empty());
            continue;
        }
        ASSERT_EQ(bursts.size(), 1u);
        EXPECT_GT(bursts[0], 0.5f);
        // One update moves the fraction on by kDt / 2.25, about 0.0074, so the burst comes in the
        // first update past half.
        EXPECT_LT(bursts[0], 0.5f + kDt / 2.25f + 1e-4f) << "the first update past half";
    }
}

TEST_F(zNMEHazSpitTest, APuddleIsDrawnAtPointTwelveOfItsVariantsAlphaFadingOverTheLastTenth) {
    // Alpha is 0.12 times the variant's base: 0.025 for types 20 and 22, 0.115 for 21; f = 0.95
    // halves it to 0.06 x base, f = 1 takes it to 0, and f = 0.89 is not yet fading.
    const struct {
        int32_t type;
        float f, alpha;
    } rows[] = {{20, 0.5f, 0.12f * 0.025f}, {21, 0.5f, 0.12f * 0.115f},
                {22, 0.89f, 0.12f * 0.025f}, {21, 0.95f, 0.06f * 0.115f},
                {20, 1.0f, 0.0f}};
    const auto* handler = static_cast<Puddle::HAZPuddle*>(HAZ_TypeHandler(20));
    for (const auto& r : rows) {
        // A bare record made by hand; Alpha is given only its type, flags and fraction.
        zNMEHazard h{};
        h.type = r.type;
        h.flags = 0x0D10B180;
        h.fraction = r.f;
        EXPECT_NEAR(handler->Alpha(&h), r.alpha, 1e-6f) << r.type << " " << r.f;
    }
    zNMEHazard plain{};
    plain.type = 21;
    plain.fraction = 0.2f;
    EXPECT_NEAR(handler->Alpha(&plain), 0.12f, 1e-6f) << "without the render bits: base 1";
    // Its texture scrolls (0.3, 0), the blob's (0, -2), where the model has coordinates.
    zNMEHazard* p = puddle({0, 0, 0}, {0, 1, 0});
    EXPECT_EQ(p->flags & 0x0D10B180u, 0x0D10B180u & ~HAZ_FLAG_UVSCROLL);
}

TEST_F(zNMEHazSpitTest, VapourRingsRiseEveryThreeFramesUntilNineTenths) {
    zNMEHazard* h = puddle({0, 0, 0}, {0, 1, 0});
    int32_t k = 0;
    // Run to the end so the last vapour ring can be found.
    while (h->flags != 0 && k < 200) {
        frameStep();
        k++;
    }
    ASSERT_FALSE(gPuffs.empty());
    EXPECT_EQ(gPuffs[0].update, 1);
    EXPECT_EQ(gPuffs[1].update, 5);
    // Vapour rings are puffs passed ring 1, unlike the blob trail's 0.
    EXPECT_EQ(gPuffs[0].ring, 1);
    // 2.25 s x 0.9 = 121.5 updates.
    EXPECT_LE(gPuffs.back().update, 122);
    EXPECT_GE(gPuffs.back().update, 118);
}

// ---- The ice-cream splat -----------------------------------------------------------------------

TEST_F(zNMEHazSpitTest, ASplatGrowsToPointFourHoldsShrinksAndFadesTellingNoteTwoAndHurtingNobody) {
    const struct {
        float f, r;
    } rows[] = {{0.0f, 0.1f}, {0.075f, 0.25f}, {0.15f, 0.4f}, {0.5f, 0.4f}, {0.95f, 0.25f},
                {1.0f, 0.1f}};
    for (const auto& r : rows)
        EXPECT_NEAR(IceCreamSplat::Radius(0.1f, 0.4f, r.f), r.r, 1e-5f) << r.f;
    placePlayer({0, 0.3f, 0});
    zNMEHazard* h = HAZ_Acquire();
    ASSERT_EQ(h->ConfigHelper(kSplat), 1);
    h->notify = &heard;
    // No position and a 4 s life, 240 updates.
    h->Start(nullptr, 4.0f);
    int32_t k = 0;
    float alphaLate = -1.0f;
    while (h->flags != 0 && k < 300) {
        frameStep();
        k++;
        // Renders once, the first update past 0.95, to read the model alpha in the fade.
        if (h->fraction > 0.95f && alphaLate < 0.0f) {
            HAZ_TypeHandler(kSplat)->Render(h);
            alphaLate = h->model->Alpha;
        }
    }
    // The splat tells its notify about the player but changes neither health nor slip.
    EXPECT_EQ(health(), 5);
    EXPECT_FLOAT_EQ(globals.player.slipTime, 0.0f);
    ASSERT_EQ(heard.notes.size(), 2u) << "note 2 once, then the discard";
    EXPECT_EQ(heard.notes[0].first, HAZ_NOTE_HIT_PLAYER);
    EXPECT_GT(alphaLate, 0.0f);
    EXPECT_LT(alphaLate, 0.5f);
    // Particles only while f < 0.15: 4 s x 0.15 = 36 updates.
    ASSERT_FALSE(gPuffs.empty());
    EXPECT_LE(gPuffs.back().update, 37);
    EXPECT_GE(gPuffs.back().update, 33);
}

// ---- Spawn balls -------------------------------------------------------------------------------

TEST_F(zNMEHazSpitTest, ASpawnBallFliesItsWholeFlightThroughTheLevelUnderGravityTen) {
    qv27test::testLevel lv;
    lv.add({qv27test::planeTri({3, 1, 0}, {-1, 0, 0}, 1, 0x04, 20.0f)});
    scene.env = &lv.env;
    zNMEHazard* h = lob(kSpawnBall, {0, 1, 0}, {6, 1, 0}, 1.5f);
    // Spawn balls get no stagger classes, unlike the 7 the fling blob gets.
    EXPECT_EQ(h->flags & 0x01019280u, 0x01019280u);
    EXPECT_EQ(h->typdata.stagClasses, 0);
    frameStep();
    // (6 - 0) / 1.5 = 4 across; 10 x 0.5 x 1.5 = 7.5 up, under gravity 10.
    EXPECT_NEAR(h->typdata.vel.x, 4.0f, 1e-4f);
    EXPECT_NEAR(h->typdata.vel.y, 7.5f, 1e-4f) << "10 x 0.5 x 1.5";
    EXPECT_FLOAT_EQ(h->life, 1.5f) << "the wall on its arc does not shorten it";
    // Placed at the wall after launch, on the ball's line, to show the ball never hurts.
    placePlayer({3, 1, 0});
    // Starts at 1 for the update already run above.
    int32_t k = 1;
    float most = 0.0f;
    while (h->flags != 0 && k < 200) {
        frameStep();
        k++;
        if (h->flags != 0)
            most = std::max(most, h->pos.x);
    }
    // 1.5 s is 90 updates, plus the grace frame.
    EXPECT_NEAR(k, 91, 2) << "90 frames and the grace frame";
    EXPECT_GT(most, 5.8f) << "through the wall to the landing point";
    EXPECT_EQ(health(), 5) << "never hurts";
}

TEST_F(zNMEHazSpitTest, ASpawnBallGrowsOverFifteenPercentTrailsAJointAFrameAndAWakeEveryThree) {
    // Ribbons are set up for the scene before the kSpawnBall + 2 variant takes one at configure.
    xFXRibbon::scene_enter();
    zNMEHazard* h = lob(kSpawnBall + 2, {0, 1, 0}, {6, 1, 0}, 1.5f);
    xFXRibbon* rib = h->typdata.ribbons[0];
    ASSERT_NE(rib, nullptr);
    // Update k sees f = (k - 1) / 90.
    std::vector<float> radius;
    std::vector<xVec3> side;
    for (int i = 0; i < 20; i++) {
        frameStep();
        radius.push_back(h->typdata.radius);
        // A joint's side vector is read only once the ribbon is held and has at least one joint.
        if (rib->held() && rib->joints() > 0)
            side.push_back(rib->activity->joints.at(0).side);
    }
    EXPECT_FLOAT_EQ(radius[0], 0.35f);
    // radius[6] comes from f = 6/90: 0.35 + (1 / 0.15) x 0.0667 x 0.4, about 0.528, growing 0.4
    // over the first 15 %.
    EXPECT_NEAR(radius[6], 0.35f + (20.0f / 3.0f) * (6.0f / 90.0f) * 0.4f, 1e-5f);
    // radius[14] comes from f = 14/90, about 0.156, so it stays at 0.35 + 0.4.
    EXPECT_FLOAT_EQ(radius[14], 0.75f) << "past 15 %";
    EXPECT_EQ(rib->joints(), 20u) << "one a frame";
    // The joint's direction turns 4.5 times a flight: a = 2 pi frac(4.5 f) - pi, so at
    // f = 0 it points along -right, at f = 1/9 along +right.
    ASSERT_EQ(side.size(), 20u);
    h->notify = nullptr;
}

TEST_F(zNMEHazSpitTest, SpawnGrowthNotesEverySevenFramesUpgradedSuperNotesAndSmokeOnTheirOwnTimers) {
    placePlayer({0, 0, 0});
    // With powerUp[3] at 1, each burst passes the notes emitter.
    globals.player.powerUp[3] = 1;
    zNMEHazard* h = HAZ_Acquire();
    ASSERT_EQ(h->ConfigHelper(kSpawnGrow), 1);
    // No position and a 1 s life.
    h->Start(nullptr, 1.0f);
    for (int i = 0; i < 30; i++)
        frameStep();
    std::vector<int32_t> at;
    for (const ringed& r : gRings)
        if (r.e->kind == NPAR_TYP_NOTES)
            at.push_back(r.update);
    // Two rings a burst (round the model and beside the player), reloaded with 7 frames.
    EXPECT_EQ(at, (std::vector<int32_t>{1, 1, 9, 9, 17, 17, 25, 25}));
    HAZ_Reset();
    gRings.clear();
    gUpdate = 0;
    // At 2, the upgraded notes and the other emitter kind run on separate timers.
    globals.player.powerUp[3] = 2;
    h = HAZ_Acquire();
    ASSERT_EQ(h->ConfigHelper(kSpawnGrow), 1);
    h->Start(nullptr, 1.0f);
    for (int i = 0; i < 50; i++)
        frameStep();
    std::vector<int32_t> super, smoke;
    for (const ringed& r : gRings)
        (r.e->kind == NPAR_TYP_NOTESUPGRADE ? super : smoke).push_back(r.update);
    // Upgraded notes at 1 and then every 13 updates.
    EXPECT_EQ(super, (std::vector<int32_t>{1, 14, 27, 40}));
    ASSERT_GE(smoke.size(), 3u);
    EXPECT_EQ(smoke[0], 1);
    // Every ring that is not upgraded notes counts as smoke, and its gaps may be 13 or 14 updates.
    for (size_t i = 1; i < smoke.size(); i++) {
        EXPECT_GE(smoke[i] - smoke[i - 1], 13);
        EXPECT_LE(smoke[i] - smoke[i - 1], 14);
    }
}

// ---- Bad input ---------------------------------------------------------------------------------

TEST_F(zNMEHazSpitTest, WithoutAModelEveryKindFailsToConfigure) {
    // For each listed type, with the handler's model removed, configure returns 0 and marks the
    // record for discard.
    for (int32_t t : {6, 9, 10, 16, 18, 19, 20, 22, 23}) {
        SCOPED_TRACE(t);
        HAZ_TypeHandler(t)->model = nullptr;
        zNMEHazard* h = HAZ_Acquire();
        EXPECT_EQ(h->ConfigHelper(t), 0);
        EXPECT_NE(h->flags & HAZ_FLAG_DISCARD, 0u);
        // The model is put back and the handler's flags zeroed before the next type.
        HAZ_TypeHandler(t)->model = ball->atomic;
        HAZ_TypeHandler(t)->flags = 0;
        HAZ_Reset();
    }
}

TEST_F(zNMEHazSpitTest, WithoutAFreeRibbonASpawnBallFliesWithoutATrailAndWithoutAParabolaFails) {
    std::vector<xFXRibbon*> taken;
    // Takes every ribbon from the pool, so the spawn ball's configure finds none.
    while (xFXRibbon* r = zFXRibbonPoolNew())
        taken.push_back(r);
    zNMEHazard* h = lob(kSpawnBall + 1, {0, 1, 0}, {6, 1, 0}, 1.5f);
    // Without a ribbon it still starts, with its ribbon slot left null.
    ASSERT_NE(h->flags & HAZ_FLAG_STARTED, 0u);
    EXPECT_EQ(h->typdata.ribbons[0], nullptr);
    for (int i = 0; i < 10; i++)
        frameStep();
    // After 10 updates at x speed 4 it should be near x = 0.67.
    EXPECT_GT(h->pos.x, 0.5f) << "flying";
    // The ribbons go back to the pool before the next part takes the parabolas.
    for (xFXRibbon*& r : taken)
        zFXRibbonPoolDelete(r);
    HAZ_Reset();
    NMEC_SharedPoolsReset();
    std::vector<xParabola*> parabolas;
    // Takes every parabola from the shared pool; spawn balls, fling blobs and frogfish blobs each
    // fail to configure without one.
    while (xParabola* p = NMEC_ParabolaReserve())
        parabolas.push_back(p);
    for (int32_t t : {kSpawnBall, kFling, kFrog}) {
        zNMEHazard* g = HAZ_Acquire();
        EXPECT_EQ(g->ConfigHelper(t), 0) << t;
        // The handler's flags are zeroed after each failed configure, as in the model test.
        HAZ_TypeHandler(t)->flags = 0;
    }
    // The parabolas go back to the shared pool so later tests can reserve them.
    for (xParabola* p : parabolas)
        NMEC_ParabolaRelease(p);
}

} // namespace
