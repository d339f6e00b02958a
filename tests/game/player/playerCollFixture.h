// A small world for the player's collision, floor and jump tests: a floor at y 0 with two
// walls (x = 5 and z = 5, 1.5 high), a 30-degree ramp rising along -x from x = -5, the enemy,
// entity and level grids, surfaces made in memory, and the player entity standing at the
// origin with its collision record and callbacks as the reset installs them.
#pragma once

#include "core/base/xBase.h"
#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "core/collision/xGrid.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/scene/xScene.h"
#include "core/surface/xSurface.h"
#include "game/enemy/zNMECommon.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerCollision.h"
#include "game/player/zEntPlayerFloor.h"
#include "game/player/zEntPlayerMove.h"
#include "game/player/zEntPlayerPhysics.h"
#include "game/player/zEntPlayerUpdate.h"
#include "game/surface/zSurface.h"
#include "game/zGlobals.h"
#include "core/collision/collideFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <memory>

namespace qv27test {

// Checks each axis on its own with EXPECT_NEAR, so a miss names the axis and the test goes on; the
// default tolerance is 1e-4.
inline void expectVec(const xVec3& v, const xVec3& want, float tol = 1e-4f) {
    EXPECT_NEAR(v.x, want.x, tol);
    EXPECT_NEAR(v.y, want.y, tol);
    EXPECT_NEAR(v.z, want.z, tol);
}

// A surface with game properties, made in memory.
struct testSurface {
    zSurfAssetBase asset{};
    zSurfaceProps props{};
    xSurface surf{};
    // Links the asset, its game properties and the surface into one chain, so code that reaches
    // the asset through surf.moprops finds this one; slides start at 20 and stop at 10 unless a
    // test changes them.
    explicit testSurface(float friction = 1.0f) {
        props.asset = &asset;
        surf.moprops = &props;
        surf.friction = friction;
        asset.slideStart = 20;
        asset.slideStop = 10;
    }
    // Writes v into the asset at byte offset `at`, in the byte layout be<float> holds, for fields
    // a test reaches only by offset; at + sizeof(b) must stay within the asset.
    void setFloat(size_t at, float v) {
        be<float> b;
        b = v;
        std::memcpy(reinterpret_cast<uint8_t*>(&asset) + at, &b, sizeof(b));
    }
};

// An enemy whose health the test decides.
class testEnemy : public zNMECommon {
  public:
    uint32_t healthy = 1;
    uint32_t IsHealthy() override { return healthy; }
    xEnt* e() { return &ent; }
};

// SetUp builds the grids, the level and the player, and TearDown puts the player globals back. The
// deques hold the entities, models and enemies a test adds, and their addresses stay fixed as more
// are added, which matters because grids and entity pointers refer to them.
class playerCollFixture : public ::testing::Test {
  protected:
    // The full range of each signed-byte field, stamped on every bound this fixture makes after
    // the bound is computed.
    const xQCData kAnywhere = {-128, -128, -128, -128, 127, 127, 127, 127};
    xScene scene{};
    testLevel level;
    std::deque<xEnt> ents;
    std::deque<xModelInstance> models;
    std::deque<testEnemy> enemies;
    xEnt player{};
    xEntFrame frame{};
    xEntCollis coll{};
    xModelInstance model{};
    xMat4x3 modelMat = g_I3;
    // A byte copy of globals.player taken in SetUp and copied back in TearDown, so whatever a test
    // changes in the player globals does not reach the next test.
    std::unique_ptr<zPlayerGlobals> saved;
    xScene* savedScene = nullptr;

    void SetUp() override {
        saved = std::make_unique<zPlayerGlobals>();
        std::memcpy(static_cast<void*>(saved.get()), &globals.player, sizeof(zPlayerGlobals));
        // The box is written upper corner first, as crate() does; all three grids cover x and z
        // from -50 to 50, the whole floor.
        const xBox area = {{50, 20, 50}, {-50, -20, -50}};
        xGridInit(&colls_grid, &area, 10, 10, 1);
        xGridInit(&colls_oso_grid, &area, 2, 2, 2);
        xGridInit(&npcs_grid, &area, 5, 5, 3);
        scene.gravity = -30.0f;

        // The ramp's normal tilts toward +x, so its surface rises toward -x. Its point lies 3
        // units past x = -5 at height tan 30 deg x 3 ≈ 1.732, so the plane meets the floor at x =
        // -5.
        const float s = 0.5f, c = 0.8660254f; // the ramp's normal (sin 30, cos 30)
        level.add({
            treeTri({-50, 0, -50}, {-50, 0, 50}, {50, 0, 50}, 1),
            treeTri({-50, 0, -50}, {50, 0, 50}, {50, 0, -50}, 1),
            planeTri({5, 0.75f, 0}, {-1, 0, 0}, 2, 0x04, 20.0f),
            planeTri({0, 0.75f, 5}, {0, 0, -1}, 2, 0x04, 20.0f),
            planeTri({-8, std::tan(0.5235988f) * 3.0f, -20}, {s, c, 0}, 3, 0x04, 6.0f),
        });
        scene.env = &level.env;

        player.base.id = 0x504C5952;
        player.base.baseType = BT_PLAYER;
        player.base.baseFlags = XBASE_IS_ENTITY;
        player.collisionType = XENT_COLLTYPE_PLAYER;
        player.gridBound.data = &player;
        player.gridBound.gx = player.gridBound.gz = -1;
        model.Mat = &modelMat;
        player.model = &model;
        player.frame = &frame;
        player.collis = &coll;
        player.bound.type = XBOUND_TYPE_SPHERE;
        coll.chk_flags = 0x2E;
        coll.pen_flags = 0x2E;
        frame.transform = g_I3;
        frame.prevTransform = g_I3;
        zEntPlayerFloorReset(&player);

        zPlayerGlobals& p = globals.player;
        // The stats the tests read come from tamblorData; jump gravity is 15 and the global
        // gravity is 30, while scene.gravity above is -30.
        p.currentCharData = &p.tamblorData;
        p.tamblorData.Health = 3;
        p.tamblorData.JumpGravity = 15.0f;
        p.tamblorData.GravSmooth = 0.2f;
        p.g.Gravity = 30.0f;
        p.g.DamageTimeSurface = 1.0f;
        p.g.DamageTimeEGen = 1.0f;
        p.g.DamageSurfKnock = 1.75f;
        p.g.BBashCVTime = 0.15f;
        p.drawnUp = {0, 1, 0};
        p.jumpState = p.lastJumpState = 0;
        p.slideState = 0;
        p.slideTime = 0.0f;
        p.damageTimer = 0.0f;
        p.knockBackTime = 0.0f;
        p.slipPushTime = 0.0f;
        p.gooFrictionTime = -1.0f;
        p.gooFriction = 0.0f;
        p.wallJumpState = 0;
        p.bashBubbleShown = 0;
        p.controlOwner = 0;
        p.slideTrackFlags = 0;
        p.bubbleBowlRoll = 0;
        p.airGravity = 30.0f;
        p.jumpHoldTime = 0.0f;
        p.gravBlendTime = 0.0f;
        p.drive.driver = nullptr;
        surfMaxSpeed = 0.0f;
        surfSlipTimer = 0.0f;
        lastFloorEnt = nullptr;
        // One 60 Hz frame, the same step collide() passes.
        update_dt = 1.0f / 60.0f;
        req_motion = update_motion = lastDeltaPos = sDriveVel = {0, 0, 0};
        // Placing the player last puts the frame, the model and the bound at the origin after
        // everything they depend on has been set.
        place({0, 0, 0});
    }
    void TearDown() override {
        xGridKill(&colls_grid);
        xGridKill(&colls_oso_grid);
        xGridKill(&npcs_grid);
        gCurXEnv = nullptr;
        // The surface values below are set to fixed values rather than restored from a copy.
        std::memcpy(static_cast<void*>(&globals.player), saved.get(), sizeof(zPlayerGlobals));
        surfSlickRatio = 0.0f;
        surfSlickness = lastSlickness = 1;
        surfSlipTimer = 0.0f;
    }

    // The player's feet at `pos`, where they were the frame before too.
    void place(const xVec3& pos) {
        // The position and the previous position are equal, so the frame shows no motion, and the
        // model matrix follows them. qcd is set after PlayerBoundUpdate, so whatever the update
        // writes there is replaced.
        frame.transform.pos = pos;
        frame.prevTransform.pos = pos;
        modelMat.pos = pos;
        PlayerBoundUpdate(&player, &frame.transform.pos);
        player.bound.qcd = kAnywhere;
    }
    xVec3& pos() { return frame.transform.pos; }
    xVec3& vel() { return frame.velocity; }
    void collide() {
        // qcd is widened again before every step, because the bound may have been changed since
        // the last one; each step is one 60 Hz frame.
        player.bound.qcd = kAnywhere;
        zEntPlayerCollide(&player, &scene, 1.0f / 60.0f);
    }

    // Makes an entity in no grid yet, with check and pen masks of 0x18, collision level 4 and a
    // default model from the deque; the caller gives it a bound and files it.
    xEnt& entity(uint32_t id, uint8_t type) {
        xEnt& e = ents.emplace_back();
        e.base.id = id;
        e.base.baseFlags = XBASE_IS_ENTITY;
        e.gridBound.data = &e;
        e.gridBound.gx = e.gridBound.gz = -1;
        e.collisionType = type;
        e.collCheckMask = 0x18;
        e.collPenMask = 0x18;
        e.collisionLevel = 4;
        e.model = &models.emplace_back();
        return e;
    }
    // Recomputes the bound before filing, so the grid files the entity where it is now; with a
    // null grid, only the bound is updated.
    void file(xEnt& e, xGrid* grid) {
        xBoundUpdate(&e.bound);
        e.bound.qcd = kAnywhere;
        if (grid != nullptr)
            xGridAdd(grid, &e);
    }
    // A crate: a static box entity.
    xEnt& crate(uint32_t id, const xVec3& lower, const xVec3& upper) {
        xEnt& e = entity(id, XENT_COLLTYPE_STATIC);
        e.bound.type = XBOUND_TYPE_BOX;
        // xBox holds the upper corner first, so the order is {upper, lower}.
        e.bound.box.box = {upper, lower};
        file(e, &colls_grid);
        return e;
    }
    // An enemy of a kind with a sphere bound, filed in the enemy grid.
    testEnemy& enemy(uint32_t id, int32_t kind, const xVec3& c, float r) {
        // Filed in npcs_grid with a sphere bound; typeId takes the kind the test passes.
        testEnemy& n = enemies.emplace_back();
        xEnt& e = *n.e();
        e.base.id = id;
        e.base.baseType = BT_ENEMY;
        e.base.baseFlags = XBASE_IS_ENTITY;
        e.gridBound.data = &e;
        e.gridBound.gx = e.gridBound.gz = -1;
        e.collisionType = XENT_COLLTYPE_NPC;
        e.collCheckMask = 0x18;
        e.collPenMask = 0x18;
        e.model = &models.emplace_back();
        e.bound.type = XBOUND_TYPE_SPHERE;
        e.bound.sph.center = c;
        e.bound.sph.r = r;
        n.typeId = kind;
        file(e, &npcs_grid);
        return n;
    }
    xCollis& slot(int i) { return coll.colls[i]; }
    // True when slot i of the collision record has XCOLLIS_HIT set after collide().
    bool hit(int i) { return (coll.colls[i].flags & XCOLLIS_HIT) != 0; }
};

} // namespace qv27test
