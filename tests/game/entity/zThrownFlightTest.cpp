// Thrown objects in flight: the launch arcs, the flight over a floor and into a wall, the
// grace after the throw, the collision handlers' answers and effects, stacks, the full list
// and the scene reset.
#include "game/entity/zThrown.h"

#include "core/collision/collideFixture.h"

#include "core/base/xBaseKind.h"
#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "core/collision/xGrid.h"
#include "core/entity/xEnt.h"
#include "core/entity/xEntBoulder.h"
#include "core/math/xMath3.h"
#include "core/model/xModel.h"
#include "core/scene/xScene.h"
#include "core/str/xString.h"
#include "game/enemy/zNMECommon.h"
#include "game/entity/zEntButton.h"
#include "game/entity/zEntTeleportBox.h"
#include "core/entity/xEntMotion.h"
#include "core/mem/xMemMgr.h"
#include "game/player/zEntPlayerBowl.h"
#include "core/util/xAssetView.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerCarry.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "game/zGoo.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

// One 60 Hz frame; the arc expectations below count frames of this length.
constexpr float kDt = 1.0f / 60.0f;
// Every slot at the signed-byte extremes; given to each bound here so that, like the walls, it is
// found from anywhere.
const xQCData kAnywhere = {-128, -128, -128, -128, 127, 127, 127, 127};

// Every event an object receives, in order.
std::vector<std::pair<const xBase*, uint32_t>> sEvents;
// Records receiver and event, returning 1; thrown objects use it as their own event function, so
// events they send themselves show up here.
int32_t recordEvent(xBase*, xBase* to, uint32_t event, const float*, xParamWidget, uint32_t) {
    sEvents.emplace_back(to, event);
    return 1;
}
// Linear scan: true if any recorded event has this receiver and id, whatever its position or how
// often it appears.
bool received(const xBase* to, uint32_t event) {
    for (const auto& e : sEvents)
        if (e.first == to && e.second == event)
            return true;
    return false;
}

// Does nothing; it marks an object not in flight, and the tests check that update returns to it on
// release.
void ownUpdate(xEnt*, xScene*, float) {}

// The NPC kind together with BT_ENEMY; the fake-enemy case shows the base type alone earns no
// enemy damage.
const xBaseKind kEnemyKind = {.name = "test enemy", .baseType = BT_ENEMY, .flags = XKIND_NPC};

// An enemy that keeps the damage it is dealt.
class testEnemy : public zNMECommon {
  public:
    // Each Damage call's kind and amount, in order; the handler test expects a single hit of kind
    // 8.
    std::vector<std::pair<int32_t, int32_t>> hits; // kind, amount
    std::vector<int32_t> carryStates;
    void Damage(int32_t kind, const xBase*, const xVec3*, int32_t amount, int32_t) override {
        hits.emplace_back(kind, amount);
    }
    // Logged so the release test can see the enemy set to state 0 exactly once.
    int32_t SetCarryState(int32_t state) override {
        carryStates.push_back(state);
        return 1;
    }
};

// A thrown entity with a model, an asset naming its model and a bound.
struct thrownEnt {
    // asset.modelInfoID holds the hashed model name, and the tests pick behaviour by that name
    // alone: fruit_throw, crate_wood_bind, crate_steel_bind and reallybigrock each get different
    // answers.
    xEntAsset asset = {};
    xEnt ent = {};
    xModelInstance model = {};
    xMat4x3 mat = g_I3;

    void make(const char* modelName, const xVec3& pos) {
        asset.modelInfoID = xStrHash(modelName);
        ent.asset = &asset;
        ent.base.baseType = BT_SIMPLE_OBJECT;
        // XBASE_KEEP stays set through the scene reset, as the 33rd-object test checks.
        ent.base.baseFlags = XBASE_ENABLED | XBASE_IS_ENTITY | XBASE_KEEP;
        ent.base.eventFunc = recordEvent;
        ent.flags = XENT_VISIBLE;
        // Includes 0x10, which is clear during the first 0.2 s of flight and set again afterwards.
        ent.collCheckMask = 0x18;
        mat.pos = pos;
        model.Mat = &mat;
        ent.model = &model;
        ent.update = ownUpdate;
        ent.bound.type = XBOUND_TYPE_SPHERE;
        ent.bound.sph.center = pos;
        // Radius 0.3: an object at y 0.31 floats 0.01 above a floor at y 0.
        ent.bound.sph.r = 0.3f;
        ent.bound.qcd = kAnywhere;
    }
    // A box bound, its bottom at the model's position.
    void box(float wx, float h, float wz) {
        // Box of wx × h × wz with its bottom at the model position; (1, 0.8, 0.6) at y 0.5 spans y
        // 0.5 to 1.3.
        const xVec3 p = mat.pos;
        ent.bound.type = XBOUND_TYPE_BOX;
        ent.bound.box.box = {{p.x + 0.5f * wx, p.y + h, p.z + 0.5f * wz},
                             {p.x - 0.5f * wx, p.y, p.z - 0.5f * wz}};
        xBoundUpdate(&ent.bound);
        // Set after xBoundUpdate, so the qcd is kAnywhere whatever that call computed.
        ent.bound.qcd = kAnywhere;
    }
};

// Finds e's live record by linear search; null once the object is released or if it was never
// taken in.
zThrownStruct* recordOf(const xEnt* e) {
    for (uint32_t i = 0; i < zThrownCount; i++)
        if (zThrownList[i].ent == e)
            return &zThrownList[i];
    return nullptr;
}

class zThrownFlightTest : public ::testing::Test {
  protected:
    xScene scene{};
    // Deques keep references valid as elements are appended, so entities handed to zThrown and the
    // references wall and thing return stay put.
    std::deque<xEnt> statics;
    std::deque<thrownEnt> things;
    // Carry tuning and throw power are globals; they are saved here and restored in TearDown so no
    // test's settings leak into the next.
    zPlayerCarryInfo savedCarry = {};
    float savedPower = 0.0f;

    void SetUp() override {
        const xBox area = {{60, 20, 60}, {-60, -20, -60}};
        // Three grids over a 120 × 40 × 120 area; TearDown kills each.
        xGridInit(&colls_grid, &area, 10, 10, 1);
        xGridInit(&colls_oso_grid, &area, 2, 2, 2);
        xGridInit(&npcs_grid, &area, 5, 5, 3);
        savedCarry = globals.player.carry;
        savedPower = gThrowPower;
        zPlayerCarryInfo& c = globals.player.carry;
        // These drive the worked arcs: gravity 30, apex 3.75 and distance 10 give a launch of 15
        // up and 10 across lasting 1 s.
        c.throwGravity = 30.0f;
        c.throwHeight = 3.75f;
        c.throwDistance = 10.0f;
        c.throwPowerAddDistance = 10.0f;
        c.fruitFloorDecayMin = 0.3f;
        c.fruitFloorDecayMax = 6.0f;
        c.fruitFloorBounce = 0.15f;
        c.fruitFloorFriction = 0.4f;
        c.fruitCeilingBounce = 0.1f;
        c.fruitWallBounce = 0.5f;
        c.fruitLifetime = 15.0f;
        // Power 0, so only tests that raise it get the longer throw.
        gThrowPower = 0.0f;
        globals.player.throwPlatformTarget = nullptr;
        sEvents.clear();
        // Reset first so no record from an earlier test survives, then Setup with no scene.
        zThrown_Reset();
        zThrown_Setup(nullptr);
    }
    void TearDown() override {
        zThrown_Reset();
        xGridKill(&colls_grid);
        xGridKill(&colls_oso_grid);
        xGridKill(&npcs_grid);
        globals.player.carry = savedCarry;
        gThrowPower = savedPower;
    }

    // A static box in the oversize list, found from anywhere.
    xEnt& wall(const xVec3& lower, const xVec3& upper) {
        xEnt& e = statics.emplace_back();
        // Ids from 1001 up, one per wall.
        e.base.id = static_cast<uint32_t>(1000 + statics.size());
        e.base.baseFlags = XBASE_IS_ENTITY;
        e.gridBound.data = &e;
        e.gridBound.gx = e.gridBound.gz = -1;
        e.collisionType = XENT_COLLTYPE_STATIC;
        e.collCheckMask = 0x18;
        e.collPenMask = 0x18;
        e.collisionLevel = 4;
        e.bound.type = XBOUND_TYPE_BOX;
        // xBox stores upper before lower, hence the order.
        e.bound.box.box = {upper, lower};
        xBoundUpdate(&e.bound);
        e.bound.qcd = kAnywhere;
        xGridAdd(&colls_oso_grid, &e);
        return e;
    }
    thrownEnt& thing(const char* modelName, const xVec3& pos) {
        thrownEnt& t = things.emplace_back();
        t.make(modelName, pos);
        return t;
    }
    void fly(xEnt& e, int frames) {
        // Stops once the object leaves flight (its update is no longer zThrown_Update), so no
        // frames run after release.
        for (int i = 0; i < frames && e.update == zThrown_Update; i++)
            e.update(&e, &scene, kDt);
    }
};

// A collision record with one hit entry at slot 6 (in the range `range` names) and,
// optionally, a floor entry.
struct hitRecord {
    // Every range starts and ends at slot 6, so a fresh record holds no hits; slot 0 is left for
    // the floor entry.
    xEntCollis coll = {};
    hitRecord() {
        coll.next_slot = coll.env_start = coll.env_end = 6;
        coll.npc_start = coll.npc_end = coll.dyn_start = coll.dyn_end = 6;
        coll.stat_start = coll.stat_end = 6;
    }
    void world(const xVec3& norm) {
        // Appends at next_slot and stretches the env range over it; tohit is the reverse of the
        // normal.
        xCollis& c = coll.colls[coll.next_slot++];
        c.flags = XCOLLIS_HIT;
        c.norm = norm;
        c.tohit = norm * -1.0f;
        coll.env_end = coll.next_slot;
    }
    void entity(xEnt* e, const xVec3& norm) {
        // The entity hit goes into the static range, which starts where the env range ends, so one
        // record can hold a world hit and an entity hit together.
        xCollis& c = coll.colls[coll.next_slot++];
        c.flags = XCOLLIS_HIT;
        c.optr = e;
        c.norm = norm;
        c.tohit = norm * -1.0f;
        coll.stat_start = coll.env_end;
        coll.stat_end = coll.next_slot;
    }
    void floor(xEnt* e, const xVec3& norm) {
        // The floor sits in slot 0, outside every hit range, and its tohit is left zero.
        xCollis& c = coll.colls[0];
        c.flags = XCOLLIS_HIT;
        c.optr = e;
        c.norm = norm;
    }
};

} // namespace

TEST_F(zThrownFlightTest, TheDefaultArcRisesItsHeightAndLandsItsDistanceLowerAndFartherWithPower) {
    // Worked: vy = √(2·30·3.75) = 15 and up-and-down takes 2·15/30 = 1 s, so vh = 10. At power 1
    // the distance is 10 + 10 = 20; vy 7.746 gives an apex of 7.746²/60 = 1 and a time of
    // 2·7.746/30 ≈ 0.5164 s, so vh = 20/0.5164 ≈ 38.73.
    const struct {
        float power;
        float vh, vy; // launch speeds
        float apex, distance, time;
    } cases[] = {
        {0.0f, 10.0f, 15.0f, 3.75f, 10.0f, 1.0f},
        {1.0f, 38.729833f, 7.745967f, 1.0f, 20.0f, 0.516398f},
    };
    for (const auto& c : cases) {
        thrownEnt& t = thing("crate_wood_bind", {0, 0, 0});
        gThrowPower = c.power;
        const xVec3 dir = {1, 0, 0};
        zThrown_LaunchDir(&t.ent, &dir);
        // Cleared right after the launch, so power affects only this throw.
        gThrowPower = 0.0f;
        const zThrownStruct* r = recordOf(&t.ent);
        ASSERT_NE(r, nullptr);
        EXPECT_NEAR(r->velocity.x, c.vh, 1e-3f) << c.power;
        EXPECT_NEAR(r->velocity.y, c.vy, 1e-3f) << c.power;
        EXPECT_EQ(r->velocity.z, 0.0f);
        EXPECT_EQ(t.ent.update, zThrown_Update);
        // Flag 0x80 is set while in flight; the reset test expects it clear again afterwards.
        EXPECT_NE(t.ent.base.baseFlags & 0x80, 0) << "never left out of the update";

        // Flown over nothing, the arc's top and its fall back to the start height.
        float top = 0.0f, landedX = 0.0f;
        // Runs the flight time less half a frame of slack: 60 frames at power 0, 31 at power 1.
        for (float time = 0.0f; time < c.time - 0.5f * kDt; time += kDt) {
            t.ent.update(&t.ent, &scene, kDt);
            top = std::max(top, t.mat.pos.y);
            landedX = t.mat.pos.x;
        }
        EXPECT_NEAR(top, c.apex, 0.02f) << c.power;
        EXPECT_NEAR(landedX, c.distance, 0.4f) << c.power;
        EXPECT_NEAR(t.mat.pos.y, 0.0f, 0.3f) << c.power;
        zThrown_Reset();
    }
}

TEST_F(zThrownFlightTest, AnAimedThrowReachesItsTargetOrFallsBackToTheDefaultArc) {
    // Worked: (5, 0, 0) keeps apex 3.75, so vy 15, 1 s and vh 5. (10, 5, 0) has apex 6: vy = √360
    // ≈ 18.974, 0.632 s up plus √(2/30) ≈ 0.258 s down to y 5, so vh = 10/0.891 ≈ 11.227. (5, 5,
    // 0) has apex 5: vy = √300 ≈ 17.321, 0.577 s and no fall, so vh ≈ 8.660.
    const struct {
        xVec3 target;
        int32_t reached;
        float vy, vh;
    } cases[] = {
        // Near and low: the default apex, the fall lands on the point.
        {{5, 0, 0}, 1, 15.0f, 5.0f},
        // Beyond D / 1.4 and high: the apex rises 1 above the target's height.
        {{10, 5, 0}, 1, 18.973666f, 11.227217f},
        // Near and high: the apex only reaches the target's height, short of 0.5 above it.
        {{5, 5, 0}, 0, 17.320508f, 8.660254f},
    };
    for (const auto& c : cases) {
        thrownEnt& t = thing("crate_wood_bind", {0, 0, 0});
        const xVec3 dir = {1, 0, 0};
        // Returns 1 only when the arc reaches the target; the object is launched either way.
        EXPECT_EQ(zThrown_LaunchPos(&t.ent, &c.target, &dir), c.reached) << c.target.y;
        const zThrownStruct* r = recordOf(&t.ent);
        ASSERT_NE(r, nullptr) << "thrown either way";
        EXPECT_NEAR(r->velocity.y, c.vy, 2e-3f) << c.target.x << " " << c.target.y;
        EXPECT_NEAR(r->velocity.x, c.vh, 2e-3f) << c.target.x << " " << c.target.y;
        zThrown_Reset();
    }

    // The stack throw aims 0.2 above the lower fruit's top and keeps it only when reached.
    thrownEnt& lower = thing("fruit_throw", {3, 0, 0});
    // Sphere radius 0.3 puts the lower fruit's top at 0.6, so the aim point is 0.8.
    lower.ent.bound.sph.center = {3, 0.3f, 0};
    thrownEnt& fruit = thing("fruit_throw", {0, 0, 0});
    zThrown_LaunchStack(&fruit.ent, &lower.ent);
    ASSERT_NE(recordOf(&fruit.ent), nullptr);
    EXPECT_EQ(recordOf(&fruit.ent)->stackTarget, &lower.ent);
    zThrown_Reset();
    lower.ent.bound.sph.center = {3, 9.7f, 0}; // top at 10: the apex stays below 10.7
    zThrown_LaunchStack(&fruit.ent, &lower.ent);
    ASSERT_NE(recordOf(&fruit.ent), nullptr);
    EXPECT_EQ(recordOf(&fruit.ent)->stackTarget, nullptr);
}

TEST_F(zThrownFlightTest, ABoxFliesAsASphereAndLandsWithItsOwnBoxThenIsLetGo) {
    // A slab whose top is y 0 across the whole area serves as the floor.
    wall({-50, -1, -50}, {50, 0, 50});
    thrownEnt& t = thing("crate_steel_bind", {0, 0.5f, 0});
    t.box(1.0f, 0.8f, 0.6f);
    // Only 0x08, yet 0x10 is expected to be set once the grace is over.
    t.ent.collCheckMask = 0x08; // the thrower lifted it
    const xVec3 dir = {1, 0, 0};
    zThrown_LaunchDir(&t.ent, &dir);

    // Not collidable for the thrower during the 0.2 s grace.
    fly(t.ent, 11);
    EXPECT_EQ(t.ent.collCheckMask & 0x10, 0);
    fly(t.ent, 2);
    EXPECT_NE(t.ent.collCheckMask & 0x10, 0);
    // Between frames it has its box back.
    EXPECT_EQ(t.ent.bound.type, XBOUND_TYPE_BOX);

    fly(t.ent, 120);
    EXPECT_EQ(t.ent.update, ownUpdate) << "stopped on the floor and let go";
    EXPECT_EQ(zThrownCount, 0u);
    ASSERT_EQ(t.ent.bound.type, XBOUND_TYPE_BOX);
    const xBox& b = t.ent.bound.box.box;
    EXPECT_NEAR(b.upper.x - b.lower.x, 1.0f, 1e-4f);
    EXPECT_NEAR(b.upper.y - b.lower.y, 0.8f, 1e-4f);
    EXPECT_NEAR(b.upper.z - b.lower.z, 0.6f, 1e-4f);
    EXPECT_NEAR(b.lower.y, 0.0f, 0.02f) << "on the floor";
    // Landing lands near the default distance of 10, allowing for the slide after touchdown.
    EXPECT_GT(t.mat.pos.x, 8.0f);
    EXPECT_LT(t.mat.pos.x, 11.5f);
}

TEST_F(zThrownFlightTest, AFastThrowIsSweptSoItBouncesOffAThinWallInsteadOfPassing) {
    // A wall 0.1 thick at x 5, from y −1 to 5.
    wall({5, -1, -5}, {5.1f, 5, 5});
    thrownEnt& t = thing("crate_steel_bind", {0, 1, 0});
    const xVec3 vel = {150, 0, 0}; // 2.5 a frame, far more than the wall and the sphere
    zThrown_LaunchVel(&t.ent, &vel);
    bool bounced = false;
    for (int i = 0; i < 8 && t.ent.update == zThrown_Update; i++) {
        t.ent.update(&t.ent, &scene, kDt);
        // The sphere never ends a frame beyond the wall's face.
        EXPECT_LT(t.mat.pos.x, 5.0f) << "frame " << i;
        if (const zThrownStruct* r = recordOf(&t.ent); r != nullptr && r->velocity.x < 0.0f) {
            bounced = true;
            // −150 × 0.5, the wall bounce set in SetUp.
            EXPECT_NEAR(r->velocity.x, -75.0f, 1.0f) << "the wall bounce of 0.5";
            break;
        }
    }
    EXPECT_TRUE(bounced);
}

TEST_F(zThrownFlightTest, TheHandlersDecideWhatAHitDoesAndHowTheObjectGoesOn) {
    testEnemy enemy;
    enemy.ent.base.baseType = BT_ENEMY;
    enemy.ent.base.kind = &kEnemyKind;
    enemy.ent.base.baseFlags = XBASE_ENABLED | XBASE_IS_ENTITY;
    // The byte says enemy, the record is not one: it is not damaged as one.
    thrownEnt& fakeEnemy = thing("anything", {9, 0, 0});
    fakeEnemy.ent.base.baseType = BT_ENEMY;
    thrownEnt& destructible = thing("anything", {9, 0, 0});
    // extraFlags 0x10 makes it the destructible of the closing check.
    destructible.ent.extraFlags = 0x10;
    xEnt teleport = {};
    teleport.base.baseType = BT_TELEPORT_BOX;
    teleport.base.kind = &zEntTeleportBoxKind;

    const struct {
        const char* model;
        int32_t powered;
        int what; // 0 enemy, 1 world, 2 wall, 3 floor, 4 teleport box, 5 destructible, 6 fake enemy
        float bounce, keep;
        int32_t damage;     // dealt to the enemy, 0 none
        uint32_t selfEvent; // sent to itself, 0 none
        bool killedFruit;
    } cases[] = {
        {"fruit_throw", 0, 0, 0.0f, 0.0f, 4, 0, true},
        {"fruit_throw", 1, 0, 0.0f, 0.0f, 8, 0, true},
        {"crate_wood_bind", 0, 0, 0.0f, 0.0f, 4, 0, false},
        {"crate_wood_bind", 0, 1, 0.0f, 0.0f, 0, 22, false},
        {"reallybigrock", 0, 1, 0.0f, 0.0f, 0, 22, false},
        {"crate_steel_bind", 0, 2, 0.5f, 1.0f, 0, 0, false},
        {"crate_steel_bind", 0, 3, 0.0f, 0.0f, 0, 0, false},
        {"crate_steel_bind", 0, 4, 0.0f, 0.0f, 0, 37, false},
        {"crate_wood_bind", 0, 6, 0.0f, 0.0f, 0, 22, false},
    };
    // Fruit on an enemy deals 4, or 8 powered, and is killed; a wood crate deals 4 and survives.
    // Wood crate and rock on a flat world hit stop and send themselves 22; a steel crate bounces
    // 0.5 off the sloped wall keeping all its speed, stops quietly on the floor and sends itself
    // 37 on the teleport box.
    for (const auto& c : cases) {
        thrownEnt& t = thing(c.model, {0, 1, 0});
        const xVec3 vel = {1, 0, 0};
        zThrown_LaunchVel(&t.ent, &vel);
        zThrownStruct* r = recordOf(&t.ent);
        ASSERT_NE(r, nullptr);
        // Set on the record after the launch, which read a gThrowPower of 0.
        r->powered = c.powered;
        hitRecord h;
        switch (c.what) {
        case 0:
            h.entity(&enemy.ent, {-1, 0, 0});
            break;
        case 1:
            h.world({-1, 0, 0});
            break;
        case 2:
            h.world({-1, 0.5f, 0});
            break;
        case 3:
            h.world({0, 1, 0});
            break;
        case 4:
            h.entity(&teleport, {0, 1, 0});
            break;
        case 6:
            h.entity(&fakeEnemy.ent, {-1, 0, 0});
            break;
        }
        enemy.hits.clear();
        sEvents.clear();
        // Preset to −1, so an output the handler leaves unwritten fails the equality checks.
        float bounce = -1.0f, keep = -1.0f;
        // The handler comes from the record's row, so the model name decides which collide runs.
        r->row->collide(r, &h.coll, &bounce, &keep);
        EXPECT_EQ(bounce, c.bounce) << c.model << " " << c.what;
        EXPECT_EQ(keep, c.keep) << c.model << " " << c.what;
        if (c.damage != 0) {
            ASSERT_EQ(enemy.hits.size(), 1u) << c.model;
            EXPECT_EQ(enemy.hits[0].first, 8);
            EXPECT_EQ(enemy.hits[0].second, c.damage);
        } else {
            EXPECT_TRUE(enemy.hits.empty()) << c.model << " " << c.what;
        }
        EXPECT_EQ(received(&t.ent.base, 22), c.selfEvent == 22) << c.model << " " << c.what;
        EXPECT_EQ(received(&t.ent.base, 37), c.selfEvent == 37) << c.model << " " << c.what;
        // A lifetime of exactly 1e-6 marks a killed fruit, which bursts on its next update, as the
        // killed-fruit test shows.
        EXPECT_EQ(r->lifetime == 1e-6f, c.killedFruit) << c.model;
        zThrown_Reset();
    }

    // A destructible is told it was hit by a throwable, then hit.
    thrownEnt& crate = thing("crate_wood_bind", {0, 1, 0});
    const xVec3 vel = {1, 0, 0};
    zThrown_LaunchVel(&crate.ent, &vel);
    hitRecord h;
    h.entity(&destructible.ent, {-1, 0, 0});
    sEvents.clear();
    float bounce = -1.0f, keep = -1.0f;
    // The loop's last reset emptied the list, so the crate is entry 0.
    zThrownList[0].row->collide(&zThrownList[0], &h.coll, &bounce, &keep);
    ASSERT_GE(sEvents.size(), 2u);
    // The throwable notice (360) comes before the hit (58).
    EXPECT_EQ(sEvents[0], std::make_pair(static_cast<const xBase*>(&destructible.ent.base), 360u));
    EXPECT_EQ(sEvents[1], std::make_pair(static_cast<const xBase*>(&destructible.ent.base), 58u));
}

TEST_F(zThrownFlightTest, FruitOnTheFloorBouncesByItsSpeedAndStacksOnAnotherFruit) {
    const struct {
        float speed;
        float bounce, keep;
    } floors[] = {{0.2f, 0, 0}, {10.0f, 0.15f, 0.4f}, {3.15f, 0.075f, 0.2f}};
    // Worked: 0.2 is under the 0.3 minimum and stops; 10 is over the 6 maximum and gets the full
    // bounce 0.15 and keep 0.4; 3.15 sits at (3.15 − 0.3) / (6 − 0.3) = 0.5 of the range, giving
    // 0.075 and 0.2.
    for (const auto& f : floors) {
        thrownEnt& t = thing("fruit_throw", {0, 0, 0});
        const xVec3 vel = {f.speed, 0, 0};
        zThrown_LaunchVel(&t.ent, &vel);
        hitRecord h;
        h.world({0, 1, 0});
        // A world hit plus a floor entry with no entity.
        h.floor(nullptr, {0, 1, 0});
        float bounce = -1.0f, keep = -1.0f;
        zThrownList[0].row->collide(&zThrownList[0], &h.coll, &bounce, &keep);
        EXPECT_NEAR(bounce, f.bounce, 1e-5f) << f.speed;
        EXPECT_NEAR(keep, f.keep, 1e-5f) << f.speed;
        zThrown_Reset();
    }
    // A tuning whose range is empty stops a fruit at its bound instead of dividing by 0.
    globals.player.carry.fruitFloorDecayMax = 0.3f;
    {
        thrownEnt& t = thing("fruit_throw", {0, 0, 0});
        // The speed equals both ends of the empty range.
        const xVec3 vel = {0.3f, 0, 0};
        zThrown_LaunchVel(&t.ent, &vel);
        hitRecord h;
        h.floor(nullptr, {0, 1, 0});
        float bounce = -1.0f, keep = -1.0f;
        zThrownList[0].row->collide(&zThrownList[0], &h.coll, &bounce, &keep);
        EXPECT_EQ(bounce, 0.0f);
        EXPECT_EQ(keep, 0.0f);
        zThrown_Reset();
    }
    globals.player.carry.fruitFloorDecayMax = 6.0f;

    // On another fruit, within 0.15 of its centre: one stack height above it, resting on it.
    thrownEnt& lower = thing("fruit_throw", {2, 0, 0});
    // Taken into the list as a resting fruit, not thrown.
    zThrown_AddFruit(&lower.ent);
    // 0.1 from the lower fruit's x, inside the 0.15 reach.
    thrownEnt& upper = thing("fruit_throw", {2.1f, 0.95f, 0});
    const xVec3 vel = {0, -3, 0};
    zThrown_LaunchVel(&upper.ent, &vel);
    zThrownStruct* r = recordOf(&upper.ent);
    hitRecord h;
    h.floor(&lower.ent, {0, 1, 0});
    h.entity(&lower.ent, {0, 1, 0});
    float bounce = -1.0f, keep = -1.0f;
    r->row->collide(r, &h.coll, &bounce, &keep);
    EXPECT_EQ(bounce, 0.0f);
    EXPECT_EQ(keep, 0.0f);
    EXPECT_EQ(r->below, &lower.ent);
    // The lower fruit's y of 0 plus the stack height of 0.92, whatever the start height of 0.95.
    EXPECT_NEAR(upper.mat.pos.y, 0.92f, 1e-6f);
    EXPECT_EQ(zThrown_IsStacked(&lower.ent), 1);

    // It follows the lower fruit ...
    const xVec3 delta = {0.5f, 0.25f, 0};
    // Moving the lower fruit by (0.5, 0.25, 0) carries the upper one along: x 2.1 to 2.6, y 0.92
    // to 1.17.
    Recurse_TranslateStack(&lower.ent, &delta);
    EXPECT_NEAR(upper.mat.pos.x, 2.6f, 1e-6f);
    EXPECT_NEAR(upper.mat.pos.y, 1.17f, 1e-6f);
    // ... and falls when the lower one bursts.
    upper.ent.update = zFruit_Update;
    zThrown_KillFruit(&lower.ent);
    // The lower fruit's update carries out the kill, unlinking the upper fruit and launching it
    // again.
    lower.ent.update(&lower.ent, &scene, kDt);
    EXPECT_EQ(r->below, nullptr);
    EXPECT_EQ(upper.ent.update, zThrown_Update);

    // A lower fruit with 0.1 s or less to live is not stacked on.
    zThrown_Reset();
    zThrown_AddFruit(&lower.ent);
    // Exactly 0.1, which the rule above still counts as too short.
    recordOf(&lower.ent)->lifetime = 0.1f;
    zThrown_LaunchVel(&upper.ent, &vel);
    r = recordOf(&upper.ent);
    // 0.05 across, within the 0.15 reach.
    upper.mat.pos = lower.mat.pos + xVec3{0.05f, 0.95f, 0};
    r->row->collide(r, &h.coll, &bounce, &keep);
    EXPECT_EQ(r->below, nullptr);
}

// Hitting another fruit other than as its floor: it stacks only from a last position more
// than 0.8 above the other (and within 0.15 of it); else it glances off as from a wall.
TEST_F(zThrownFlightTest, AFruitHittingAnotherStacksOnlyFromMoreThan08Above) {
    const struct {
        float above;
        bool stacks;
    } rows[] = {{0.79f, false}, {0.8f, false}, {0.81f, true}};
    // 0.8 itself does not stack: the height must be strictly greater.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.above);
        zThrown_Reset();
        thrownEnt& lower = thing("fruit_throw", {2, 0, 0});
        zThrown_AddFruit(&lower.ent);
        thrownEnt& upper = thing("fruit_throw", {2.05f, row.above, 0});
        const xVec3 vel = {0, -3, 0};
        zThrown_LaunchVel(&upper.ent, &vel);
        zThrownStruct* r = recordOf(&upper.ent);
        ASSERT_NE(r, nullptr);
        // The height check reads the last position, so it is set here to the row's height.
        r->lastPos = {2.05f, row.above, 0};
        hitRecord h;
        h.entity(&lower.ent, {0, 1, 0});
        float bounce = -1.0f, keep = -1.0f;
        r->row->collide(r, &h.coll, &bounce, &keep);
        if (row.stacks) {
            EXPECT_EQ(r->below, &lower.ent);
            EXPECT_EQ(bounce, 0.0f);
            EXPECT_EQ(keep, 0.0f);
            EXPECT_NEAR(upper.mat.pos.x, 2.05f, 1e-6f);
            EXPECT_NEAR(upper.mat.pos.y, 0.92f, 1e-6f) << "one stack height above";
        } else {
            EXPECT_EQ(r->below, nullptr);
            EXPECT_EQ(bounce, 0.5f) << "the wall bounce";
            // The same bounce and keep as the steel crate's wall hit.
            EXPECT_EQ(keep, 1.0f);
        }
    }
}

TEST_F(zThrownFlightTest, AKilledFruitInFlightBurstsOnTheNextFrame) {
    wall({-50, -1, -50}, {50, 0, 50});
    thrownEnt& t = thing("fruit_throw", {0, 3, 0});
    // The burst puts the fruit back at its asset position, y 7.
    t.asset.pos[1] = 7.0f; // its home
    t.asset.scale[0] = t.asset.scale[1] = t.asset.scale[2] = 1.0f;
    const xVec3 vel = {1, 0, 0};
    zThrown_LaunchVel(&t.ent, &vel);
    // Only marks it; the burst waits for the next update.
    zThrown_KillFruit(&t.ent);
    t.ent.update(&t.ent, &scene, kDt);
    EXPECT_EQ(t.ent.update, zThrown_Update) << "still flying this frame";
    // Gravity has pulled it below 3 during the frame it still flew.
    EXPECT_LT(t.mat.pos.y, 3.0f);
    t.ent.update(&t.ent, &scene, kDt);
    EXPECT_EQ(t.ent.update, zFruit_Update) << "burst";
    EXPECT_FLOAT_EQ(t.mat.pos.y, 7.0f) << "back home";
    // Left at home shrunk to 1e-5 rather than at its asset scale of 1.
    EXPECT_FLOAT_EQ(t.model.Scale.x, 1e-5f);
}

TEST_F(zThrownFlightTest, TheListRefusesA33rdObjectAndTheSceneResetReleasesEveryRecord) {
    // Fills all 32 entries.
    for (int i = 0; i < 32; i++)
        zThrown_AddFruit(&thing("fruit_throw", {float(i), 0, 0}).ent);
    ASSERT_EQ(zThrownCount, 32u);
    thrownEnt& extra = thing("fruit_throw", {40, 0, 0});
    // Both AddFruit and LaunchVel are refused: the entity keeps its own update and gets no frame.
    zThrown_AddFruit(&extra.ent);
    const xVec3 vel = {1, 2, 0};
    zThrown_LaunchVel(&extra.ent, &vel);
    EXPECT_EQ(zThrownCount, 32u);
    EXPECT_EQ(extra.ent.update, ownUpdate);
    EXPECT_EQ(extra.ent.frame, nullptr);

    // A thrown crate takes the place of a released fruit; the reset lets everything go.
    zThrown_Remove(&things[0].ent);
    thrownEnt& crate = thing("crate_wood_bind", {0, 1, 0});
    // Clear before launch; after the reset the loop below expects 0x10 set.
    crate.ent.collCheckMask = 0;
    zThrown_LaunchVel(&crate.ent, &vel);
    EXPECT_EQ(zThrownCount, 32u);
    // The record lends its own frame to the entity while it flies.
    EXPECT_EQ(crate.ent.frame, &recordOf(&crate.ent)->frame) << "lent a frame";
    zThrown_Reset();
    EXPECT_EQ(zThrownCount, 0u);
    // Reset hands every entity back: its own update, no frame, 0x80 clear, 0x10 set and XBASE_KEEP
    // kept.
    for (const thrownEnt& t : things) {
        EXPECT_EQ(t.ent.update, ownUpdate);
        EXPECT_EQ(t.ent.frame, nullptr);
        EXPECT_EQ(t.ent.base.baseFlags & 0x80, 0);
        EXPECT_NE(t.ent.collCheckMask & 0x10, 0);
        EXPECT_NE(t.ent.base.baseFlags & XBASE_KEEP, 0);
    }
}

namespace {

// A button at (0, 1, 0) pressed by the presser its mask names, its mover a slide down.
std::vector<uint8_t> buttonAsset(uint32_t pressMask) {
    // Zero-filled, so every field not written below reads as zero.
    std::vector<uint8_t> bytes(ZBUTTON_ASSET_SIZE);
    xEntAsset* e = reinterpret_cast<xEntAsset*>(bytes.data());
    e->base.id = 500;
    e->base.baseType = BT_BUTTON;
    e->base.baseFlags = 1;
    e->flags = XENT_VISIBLE;
    e->pos[1] = 1.0f;
    for (int i = 0; i < 3; i++)
        e->scale[i] = 1.0f;
    *reinterpret_cast<be<uint32_t>*>(bytes.data() + 100) = pressMask;
    xEntMotionAsset* m = reinterpret_cast<xEntMotionAsset*>(bytes.data() + ZBUTTON_MOTION_OFFSET);
    // A returning mechanical slide of −0.3 on axis 1 over 0.25 s.
    m->type = XENTMOTION_TYPE_MECH;
    m->mech.type = XENTMOTION_MECH_SLIDE;
    m->mech.flags = XENTMOTION_MECH_RETURN;
    m->mech.sldAxis = 1;
    m->mech.sldDist = -0.3f;
    m->mech.sldTime = 0.25f;
    return bytes;
}

} // namespace

TEST_F(zThrownFlightTest, AThrownObjectPressesAButtonOnlyWithItsOwnBit) {
    // Allocations made by button set-up sit above this level and are released by xMemPopBase at
    // the end.
    const int level = xMemPushBase(); // the button's motion frame
    const struct {
        const char* model;
        uint32_t mask;
        bool pressed;
    } cases[] = {
        {"fruit_throw", 0x80, true},     {"crate_wood_bind", 0x80, false},
        {"crate_wood_bind", 0x40, true}, {"fruit_throw", 0x40, false},
        {"reallybigrock", 0x40, true},   {"crate_steel_bind", 0x40, true},
    };
    // Mask 0x80 is pressed only by the fruit; 0x40 by the wood and steel crates and the rock, but
    // not by the fruit.
    for (const auto& c : cases) {
        std::vector<uint8_t> asset = buttonAsset(c.mask);
        _zEntButton button{};
        zEntButton_Init(&button, xAssetView(asset.data(), asset.size()));
        xEnt& be = button.ent.ent;
        be.base.kind = &zEntButtonKind;
        xModelInstance model{};
        xMat4x3 mat = g_I3;
        model.Mat = &mat;
        model.Scale = {1.0f, 1.0f, 1.0f};
        be.model = &model;
        xBoundMakeSphere(be.bound, {0.0f, 1.0f, 0.0f}, 0.5f);
        // The bound is set by hand and boundUpdate is null, so nothing recomputes it.
        be.boundUpdate = nullptr;
        // Reset before Setup, putting the button in its up state first.
        zEntButton_Reset(&button, nullptr);
        zEntButton_Setup(&button, nullptr);

        thrownEnt& t = thing(c.model, {0, 2, 0});
        const xVec3 vel = {0, -3, 0};
        zThrown_LaunchVel(&t.ent, &vel);
        hitRecord h;
        h.entity(&be, {0, 1, 0});
        float bounce = -1.0f, keep = -1.0f;
        zThrownList[0].row->collide(&zThrownList[0], &h.coll, &bounce, &keep);
        // Any state other than ZBUTTON_STATE_UP counts as pressed.
        EXPECT_EQ(button.state != ZBUTTON_STATE_UP, c.pressed) << c.model << " " << c.mask;
        zThrown_Reset();
    }
    xMemPopBase(level);
}

TEST_F(zThrownFlightTest, APoweredThrowBlowsUpWhenItStartsToMoveAwayFromItsTargetNearby) {
    xEnt target = {};
    target.bound.type = XBOUND_TYPE_SPHERE;
    // The target's centre is at (3, 1, 0), level with the throw.
    target.bound.sph.center = {3, 1, 0};
    target.bound.sph.r = 0.5f;
    globals.player.throwPlatformTarget = &target;
    globals.player.carry.throwGravity = 1e-4f; // level: only the target's distance changes
    thrownEnt& t = thing("crate_steel_bind", {0, 1, 0});
    gThrowPower = 1.0f;
    // 6 a second is 0.1 a frame: 25 frames end at x 2.5, still closing; the distance starts to
    // grow once x passes 3, near frame 30, and by frame 40 x is near 4.
    const xVec3 vel = {6, 0, 0};
    zThrown_LaunchVel(&t.ent, &vel);
    gThrowPower = 0.0f;
    // A sentinel far from the flight, so any blast overwrites it.
    sThrowBlastPosition = {-100, -100, -100};
    // Closing in: no blast while the distance shrinks, even within 4.
    for (int i = 0; i < 25; i++)
        t.ent.update(&t.ent, &scene, kDt);
    EXPECT_EQ(sThrowBlastPosition.x, -100.0f);
    // Past the target the distance grows: a blast at the object's centre, every such frame.
    for (int i = 0; i < 15; i++)
        t.ent.update(&t.ent, &scene, kDt);
    EXPECT_GT(sThrowBlastPosition.x, 3.0f);
    EXPECT_LT(sThrowBlastPosition.x, 4.5f);
    const float first = sThrowBlastPosition.x;
    t.ent.update(&t.ent, &scene, kDt);
    // The next frame blasts again, farther along.
    EXPECT_GT(sThrowBlastPosition.x, first);
    globals.player.throwPlatformTarget = nullptr;
}

TEST_F(zThrownFlightTest,
       AFruitRestingOnAFloorWithAFrameRidesItAfterThreeFramesAndLeavesItAfterFive) {
    // A slab from y −1 to 0 with a frame and a model, so a fruit can ride it.
    xEnt& floor = wall({-5, -1, -5}, {5, 0, 5});
    xEntFrame floorFrame = {};
    floorFrame.transform = g_I3;
    floor.frame = &floorFrame;
    xModelInstance floorModel = {};
    xMat4x3 floorMat = g_I3;
    floorModel.Mat = &floorMat;
    floor.model = &floorModel;

    // Radius 0.3 at y 0.31 leaves it 0.01 above the floor, falling at 0.1 a second.
    thrownEnt& t = thing("fruit_throw", {0, 0.31f, 0});
    const xVec3 vel = {0, -0.1f, 0};
    zThrown_LaunchVel(&t.ent, &vel);
    zThrownStruct* r = recordOf(&t.ent);
    // It bounces a little, settles, and mounts on the fourth frame in a row on the floor: three
    // frames after it first stayed on it.
    int streak = 0, streakAtMount = 0;
    for (int i = 0; i < 120 && streakAtMount == 0; i++) {
        t.ent.update(&t.ent, &scene, kDt);
        // Counts consecutive frames whose lastFloor is this floor; any other frame sets it back to
        // 0.
        streak = r->lastFloor == &floor ? streak + 1 : 0;
        if (r->drive.driver == &floor)
            streakAtMount = streak;
    }
    EXPECT_EQ(streakAtMount, 4);
    // The floor leaves: five frames off it and the ride ends.
    xGridRemove(&floor.gridBound);
    floor.collCheckMask = 0;
    int leftAfter = 0;
    for (int i = 1; i <= 10 && leftAfter == 0; i++) {
        t.ent.update(&t.ent, &scene, kDt);
        if (r->drive.driver == nullptr)
            leftAfter = i;
    }
    // Counted from the first frame after the floor is removed.
    EXPECT_EQ(leftAfter, 5);
}

TEST_F(zThrownFlightTest, FreezyFruitOnGooFreezesItAndPausesItForAQuarterSecond) {
    // zGooInit's registry is allocated above this level; zGooExit and xMemPopBase release it.
    const int level = xMemPushBase(); // the goo registry
    zGooInit(2);
    thrownEnt& goo = thing("anything", {5, 0, 0});
    // A capture-less lambda converts to the event-function pointer; for event 550 it also records
    // the first parameter in thousandths, rounded, so 0.25 becomes 250.
    goo.ent.base.eventFunc = [](xBase*, xBase*, uint32_t event, const float* param, xParamWidget,
                                uint32_t) -> int32_t {
        sEvents.emplace_back(nullptr, event);
        if (event == 550 && param != nullptr)
            sEvents.emplace_back(nullptr, static_cast<uint32_t>(param[0] * 1000.0f + 0.5f));
        return 1;
    };
    ASSERT_EQ(zGooAdd(&goo.ent, 0.5f, 0), 1);
    const struct {
        const char* model;
        bool freezes;
    } cases[] = {{"fruit_freezy", true}, {"fruit_throw", false}};
    for (const auto& c : cases) {
        thrownEnt& t = thing(c.model, {4, 1, 0});
        const xVec3 vel = {3, 0, 0};
        zThrown_LaunchVel(&t.ent, &vel);
        hitRecord h;
        h.entity(&goo.ent, {-1, 0, 0});
        sEvents.clear();
        float bounce = -1.0f, keep = -1.0f;
        zThrownList[0].row->collide(&zThrownList[0], &h.coll, &bounce, &keep);
        // Goo stops fruit: it bursts on its next update.
        EXPECT_EQ(bounce, 0.0f) << c.model;
        EXPECT_EQ(keep, 0.0f) << c.model;
        // Both fruits are killed; only the freezy one also sends events to the goo.
        EXPECT_EQ(zThrownList[0].lifetime, 1e-6f) << c.model;
        if (c.freezes) {
            ASSERT_EQ(sEvents.size(), 2u) << c.model;
            EXPECT_EQ(sEvents[0].second, 550u);
            EXPECT_EQ(sEvents[1].second, 250u) << "paused for 0.25 s";
        } else {
            EXPECT_TRUE(sEvents.empty()) << c.model;
        }
        zThrown_Reset();
    }
    zGooExit();
    xMemPopBase(level);
}

TEST_F(zThrownFlightTest, AThrownObjectFallsNoFasterThan35) {
    thrownEnt& t = thing("crate_steel_bind", {0, 50, 0});
    const xVec3 still = {0, 0, 0};
    zThrown_LaunchVel(&t.ent, &still);
    fly(t.ent, 60); // 1 s at 30 a second squared: 30 down
    EXPECT_NEAR(recordOf(&t.ent)->velocity.y, -30.0f, 1e-3f);
    fly(t.ent, 30);
    // Another 30 frames would reach −45, but the fall is held at exactly −35.
    EXPECT_EQ(recordOf(&t.ent)->velocity.y, -35.0f);
}

TEST_F(zThrownFlightTest, TheSetUpMarksTheScenesThrowableObjectsForTheGrab) {
    const struct {
        const char* model;
        uint8_t baseType;
        bool marked;
    } cases[] = {
        {"fruit_throw", BT_SIMPLE_OBJECT, true}, {"crate_wood_bind.MINF", BT_SIMPLE_OBJECT, true},
        {"__default__", BT_SIMPLE_OBJECT, true}, {"reallybigrock", 27, true},
        {"crate_wood_bind", BT_BUTTON, false},   {"somethingelse", BT_SIMPLE_OBJECT, false},
    };
    std::vector<xBase*> objects;
    // Marked: fruit_throw, crate_wood_bind with a .MINF suffix, __default__, and reallybigrock
    // under type 27. Not marked: a crate under BT_BUTTON and an unknown name.
    for (const auto& c : cases) {
        thrownEnt& t = thing(c.model, {0, 0, 0});
        t.ent.base.baseType = c.baseType;
        objects.push_back(&t.ent.base);
    }
    // Setup skips null entries.
    objects.push_back(nullptr); // trailing entries may be null
    zScene sc{};
    sc.numObjects = static_cast<int32_t>(objects.size());
    sc.objects = objects.data();
    zThrown_Setup(&sc);
    // things[i] matches cases[i]: the deque is empty at the start of each test and thing appends
    // in order.
    for (size_t i = 0; i < std::size(cases); i++) {
        // Both the entity's extraFlags and its asset's moreFlags get 0x8.
        EXPECT_EQ((things[i].ent.extraFlags & 0x8) != 0, cases[i].marked) << cases[i].model;
        EXPECT_EQ((things[i].asset.moreFlags & 0x8) != 0, cases[i].marked) << cases[i].model;
    }
}

TEST_F(zThrownFlightTest, AThrownObjectTouchingAButtonHoldsIt) {
    const int level = xMemPushBase(); // the button's motion frame
    std::vector<uint8_t> asset = buttonAsset(0x10000);
    _zEntButton button{};
    zEntButton_Init(&button, xAssetView(asset.data(), asset.size()));
    xEnt& be = button.ent.ent;
    be.base.kind = &zEntButtonKind;
    be.base.baseFlags |= XBASE_IS_ENTITY;
    // The button's top: a triangle through its model's origin, which the button's asset puts
    // at (0, 1, 0).
    qv27test::testModel top({qv27test::facing({0, 0, 0}, {0, 1, 0})});
    be.model = &top.inst;
    xBoundMakeSphere(be.bound, {0.0f, 1.0f, 0.0f}, 0.5f);
    be.boundUpdate = nullptr;
    zEntButton_Reset(&button, nullptr);
    zEntButton_Setup(&button, nullptr);
    xBase* objects[] = {&be.base};
    zScene sc{};
    sc.numObjects = 1;
    sc.objects = objects;
    // The button is registered only in this scene, not in any grid; sceneCur is swapped in here
    // and restored below.
    zScene* savedScene = globals.sceneCur;
    globals.sceneCur = &sc;

    // A fruit passing 0.7 above the top does not touch it; one 0.3 above does.
    const struct {
        float height;
        bool held;
    } cases[] = {{1.7f, false}, {1.3f, true}};
    for (const auto& c : cases) {
        // Each case starts with the button up, so the first case cannot leave it held for the
        // second.
        zEntButton_Reset(&button, nullptr);
        thrownEnt& t = thing("fruit_throw", {-0.1f, c.height, 0});
        // Gravity near zero keeps the fruit at its start height for the frame.
        globals.player.carry.throwGravity = 1e-4f;
        const xVec3 vel = {0.6f, 0, 0};
        zThrown_LaunchVel(&t.ent, &vel);
        // Passes no scene; the button can be found only through globals.sceneCur.
        t.ent.update(&t.ent, nullptr, kDt);
        EXPECT_EQ(button.state != ZBUTTON_STATE_UP, c.held) << c.height;
        zThrown_Reset();
    }
    globals.sceneCur = savedScene;
    xMemPopBase(level);
}

TEST_F(zThrownFlightTest, ReleasedAThrownEnemyIsPutDownAndABoulderRollsOnWithTheFlightsVelocity) {
    testEnemy enemy;
    xModelInstance enemyModel{};
    xMat4x3 enemyMat = g_I3;
    enemyModel.Mat = &enemyMat;
    enemy.ent.model = &enemyModel;
    enemy.ent.base.baseType = BT_ENEMY;
    enemy.ent.base.kind = &kEnemyKind;
    const xVec3 vel = {2, 3, 4};
    zThrown_LaunchVel(&enemy.ent, &vel);
    ASSERT_NE(recordOf(&enemy.ent), nullptr);
    // Releasing an enemy sets its carry state to 0 once and takes back the lent frame.
    zThrown_Remove(&enemy.ent);
    EXPECT_EQ(enemy.carryStates, std::vector<int32_t>{0}) << "not carried";
    EXPECT_EQ(enemy.ent.frame, nullptr) << "the lent frame is taken back";

    xEntBoulder boulder{};
    xModelInstance boulderModel{};
    xMat4x3 boulderMat = g_I3;
    boulderModel.Mat = &boulderMat;
    boulder.ent.model = &boulderModel;
    boulder.ent.base.baseType = BT_BOULDER;
    boulder.ent.base.kind = &xEntBoulderKind;
    zThrown_LaunchVel(&boulder.ent, &vel);
    // Release hands the flight's velocity to the boulder.
    zThrown_Remove(&boulder.ent);
    EXPECT_EQ(boulder.vel.x, 2.0f);
    EXPECT_EQ(boulder.vel.y, 3.0f);
    EXPECT_EQ(boulder.vel.z, 4.0f);

    // The byte alone makes nothing a boulder: a record of another kind is left alone.
    thrownEnt& other = thing("anything", {0, 0, 0});
    // It carries the boulder base type but no kind, so release gives it no boulder handling.
    other.ent.base.baseType = BT_BOULDER;
    zThrown_LaunchVel(&other.ent, &vel);
    zThrown_Remove(&other.ent);
    // It is still released from the list, leaving it empty.
    EXPECT_EQ(zThrownCount, 0u);
}
