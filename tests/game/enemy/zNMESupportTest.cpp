// What an enemy aims at: positions by kind, directions, range, cylinder and wedge tests, line
// of sight through the scene's grids, and targets that have no position.
#include "game/enemy/zNMESupport.h"

#include "../../core/collision/xCollideTestEnt.h"
#include "core/base/xBaseKind.h"
#include "core/collision/xCollide.h"
#include "core/collision/xGrid.h"
#include "core/entity/xEnt.h"
#include "core/fx/xFX.h"
#include "core/model/xModel.h"
#include "game/render/zRenderState.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwIm3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

namespace {

const xBaseKind kSimpleKind = {.name = "test simple", .baseType = 11, .flags = XKIND_ENTITY};
const xBaseKind kGroupKind = {.name = "test group", .baseType = 17};

// An entity of a kind that has a position, its model at c, its sphere bound of radius r.
struct placedEnt {
    qv27test::sphereEnt s;
    xModelInstance model{};
    xMat4x3 mat{};
    placedEnt(uint32_t id, xVec3 c, float r, const xBaseKind* kind) : s(id, c, r) {
        s.ent.base.kind = kind;
        s.ent.base.baseType = kind->baseType;
        mat.pos = c;
        model.Mat = &mat;
        s.ent.model = &model;
    }
};

TEST(NMETargetTest, PositionsByKindAndTargetsWithoutOne) {
    placedEnt thing(7, {1, 2, 3}, 0.5f, &kSimpleKind);
    NMETarget t;
    xVec3 out = {9, 9, 9};

    t.TargetSet(&thing.s.ent.base, 0);
    t.PosGet(&out);
    EXPECT_FLOAT_EQ(out.x, 1.0f);
    EXPECT_FLOAT_EQ(out.y, 2.0f);
    EXPECT_FLOAT_EQ(out.z, 3.0f);

    // Kind 0, an unknown kind, and an object whose base-type byte says "simple object" while
    // its kind row is a group's: the output keeps what it held.
    placedEnt liar(8, {5, 5, 5}, 0.5f, &kGroupKind);
    liar.s.ent.base.baseType = 11;
    NMETarget none;
    NMETarget odd;
    odd.kind = 9;
    NMETarget lie;
    lie.TargetSet(&liar.s.ent.base, 0);
    for (NMETarget* tgt : {&none, &odd, &lie}) {
        out = {9, 9, 9};
        tgt->PosGet(&out);
        EXPECT_FLOAT_EQ(out.x, 9.0f);
        EXPECT_FLOAT_EQ(out.y, 9.0f);
        EXPECT_FLOAT_EQ(out.z, 9.0f);
        // Every test answers false; directions take the target at the querying point.
        const xVec3 from = {1, 1, 1};
        const xVec3 face = {0, 0, 1};
        EXPECT_FALSE(tgt->InRange(&from, 1000.0f, 0));
        EXPECT_FALSE(tgt->InCylinder(&from, 1000.0f, 1000.0f, -500.0f));
        EXPECT_FALSE(tgt->InWedge(&from, 1000.0f, 1000.0f, -500.0f, &face, 0.0f));
        EXPECT_FALSE(tgt->HaveLOS(&from, 1000.0f, nullptr));
        EXPECT_FLOAT_EQ(tgt->DirVecGet(&out, &from, 0), 0.0f);
        EXPECT_FLOAT_EQ(tgt->DirGet(&out, &from, 0), 1.0f);
        EXPECT_FLOAT_EQ(out.y, 1.0f);
    }

    // The camera kind answers the game camera's position.
    const xBaseKind camKind = {.name = "test camera", .baseType = 7};
    xBase cam{};
    cam.kind = &camKind;
    globals.camera.mat.pos = {-4, 6, 8};
    t.TargetSet(&cam, 0);
    t.PosGet(&out);
    EXPECT_FLOAT_EQ(out.x, -4.0f);
    EXPECT_FLOAT_EQ(out.z, 8.0f);
}

TEST(NMETargetTest, RangeCylinderWedgeAndDirection) {
    const xVec3 from = {0, 0, 0};
    const xVec3 fwd = {0, 0, 1};
    const xVec3 tilted = {0, 5, 2}; // normalised flat: +z
    struct Case {
        xVec3 at;
        float range;
        int32_t flat;
        bool inRange;
        float radius, height, bottom;
        bool inCyl;
        float wedge;
        bool inWedge;
    };
    const Case cases[] = {
        // Exactly at the range: out; on the radius: in.
        {{3, 0, 4}, 5.0f, 0, false, 5.0f, 1.0f, 0.0f, true, 0.0f, true},
        {{3, 0, 4}, 5.001f, 0, true, 4.99f, 1.0f, 0.0f, false, 0.0f, false},
        // Flat range ignores the height; the cylinder's height band is [bottom, bottom + h].
        {{0, 10, 4}, 5.0f, 1, true, 20.0f, 10.0f, 0.0f, true, 0.0f, true},
        {{0, 10, 4}, 5.0f, 0, false, 20.0f, 9.99f, 0.0f, false, 0.0f, false},
        {{0, -2, 4}, 5.0f, 0, true, 20.0f, 1.0f, -2.0f, true, 0.0f, true},
        // A wedge of 90 degrees around +z: 40 degrees off is inside, 50 outside.
        {{std::sin(0.6981f), 0, std::cos(0.6981f)},
         5.0f,
         0,
         true,
         5.0f,
         1.0f,
         0.0f,
         true,
         1.5707964f,
         true},
        {{std::sin(0.8727f), 0, std::cos(0.8727f)},
         5.0f,
         0,
         true,
         5.0f,
         1.0f,
         0.0f,
         true,
         1.5707964f,
         false},
        {{0, 0, -3}, 5.0f, 0, true, 5.0f, 1.0f, 0.0f, true, 0.5f, false},
    };
    for (const Case& c : cases) {
        NMETarget t;
        t.TargetSet(&c.at);
        EXPECT_EQ(t.InRange(&from, c.range, c.flat), c.inRange) << c.at.x << "," << c.at.z;
        EXPECT_EQ(t.InCylinder(&from, c.radius, c.height, c.bottom), c.inCyl) << c.at.z;
        EXPECT_EQ(t.InWedge(&from, c.radius, c.height, c.bottom, &fwd, c.wedge), c.inWedge)
            << c.at.x << "," << c.at.z;
        // A facing with height is flattened and normalised first.
        EXPECT_EQ(t.InWedge(&from, c.radius, c.height, c.bottom, &tilted, c.wedge), c.inWedge);
    }

    NMETarget t;
    const xVec3 at = {0, 3, 4};
    t.TargetSet(&at);
    xVec3 dir;
    EXPECT_NEAR(t.DirGet(&dir, &from, 0), 5.0f, 1e-4f);
    EXPECT_NEAR(dir.y, 0.6f, 1e-5f);
    EXPECT_NEAR(dir.z, 0.8f, 1e-5f);
    EXPECT_NEAR(t.DirGet(&dir, &from, 1), 4.0f, 1e-4f);
    EXPECT_FLOAT_EQ(dir.y, 0.0f);
    EXPECT_NEAR(dir.z, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(t.DirVecGet(&dir, &from, 0), 25.0f);
    // At the point itself: +Y and 1.
    t.TargetSet(&from);
    EXPECT_FLOAT_EQ(t.DirGet(&dir, &from, 0), 1.0f);
    EXPECT_FLOAT_EQ(dir.x, 0.0f);
    EXPECT_FLOAT_EQ(dir.y, 1.0f);
    EXPECT_FLOAT_EQ(dir.z, 0.0f);
}

class NMETargetLOSTest : public ::testing::Test {
  protected:
    std::deque<placedEnt> ents;
    void SetUp() override {
        const xBox area = {{100, 50, 100}, {0, -50, 0}};
        xGridInit(&colls_grid, &area, 10, 10, 1);
        xGridInit(&colls_oso_grid, &area, 2, 2, 2);
        xGridInit(&npcs_grid, &area, 5, 5, 3);
    }
    void TearDown() override {
        xGridKill(&colls_grid);
        xGridKill(&colls_oso_grid);
        xGridKill(&npcs_grid);
    }
    xEnt* add(uint32_t id, xVec3 c, float r) {
        placedEnt& e = ents.emplace_back(id, c, r, &kSimpleKind);
        xGridAdd(&colls_grid, &e.s.ent);
        return &e.s.ent;
    }
};

TEST_F(NMETargetLOSTest, HittingTheTargetCountsForPlayerAndObjectOnly) {
    xEnt* target = add(21, {50, 0, 60}, 1.0f);
    const xVec3 from = {50, 0, 40};
    NMETarget t;
    t.TargetSet(&target->base, 0);
    EXPECT_TRUE(t.HaveLOS(&from, 30.0f, nullptr));
    t.kind = NME_TGT_PLAYER;
    EXPECT_TRUE(t.HaveLOS(&from, 30.0f, nullptr));
    t.kind = NME_TGT_BASE_NOHIT;
    EXPECT_FALSE(t.HaveLOS(&from, 30.0f, nullptr));
    // Shorter than the way to the hit: nothing blocks within it.
    EXPECT_TRUE(t.HaveLOS(&from, 10.0f, nullptr));

    // Something in between blocks every kind.
    add(22, {50, 0, 50}, 1.0f);
    t.kind = NME_TGT_BASE;
    xCollis c{};
    EXPECT_FALSE(t.HaveLOS(&from, 30.0f, &c));
    EXPECT_EQ(c.oid, 22u);
}

} // namespace

namespace {

TEST(NMELaserTest, StripsAlongTheBeamWithTruncatedRamps) {
    // Along the camera's view: the side axis is +X, the strips' normal W x D.
    globals.camera.mat.at = {0, 0, 1};
    NMELaser laser;
    laser.wid_start = 0.5f;
    laser.wid_end = 0.2f;
    const uint8_t end[4] = {255, 100, 7, 255};
    for (int k = 0; k < 4; k++)
        laser.rgba_end[k] = end[k];
    laser.uv_scroll = 0.25f;
    const int32_t before = 5;
    zRenderState(before);
    const uint32_t cases[] = {0u, NME_LASER_OPAQUE, NME_LASER_GLOW, 0xFu};
    for (uint32_t flags : cases) {
        laser.flg_laser = flags;
        const xVec3 a = {1, 2, 3};
        const xVec3 b = {1, 2, 9};
        laser.Render(&a, &b);
        EXPECT_EQ(zRenderStateCurrent(), before) << flags;
        EXPECT_EQ(HDR_brightening, 0);
        const RwIm3DVertex* v = NMELaser_StripVerts();
        const RwIm3DVertex* n = v + 14;
        // The first point: +-0.5 along +X and along (0, -1, 0), v = scroll + 1.
        EXPECT_FLOAT_EQ(v[0].objVertex.x, 1.5f);
        EXPECT_FLOAT_EQ(v[1].objVertex.x, 0.5f);
        EXPECT_FLOAT_EQ(v[0].objVertex.z, 3.0f);
        EXPECT_FLOAT_EQ(n[0].objVertex.y, 1.5f);
        EXPECT_FLOAT_EQ(n[1].objVertex.y, 2.5f);
        EXPECT_FLOAT_EQ(v[0].u, 0.0f);
        EXPECT_FLOAT_EQ(v[1].u, 1.0f);
        EXPECT_FLOAT_EQ(v[0].v, 1.25f);
        // The second of seven points, a sixth along: colour 255/6, 100/6, 7/6 truncated.
        EXPECT_EQ(v[2].color >> 16 & 0xFF, 42u);
        EXPECT_EQ(v[2].color >> 8 & 0xFF, 16u);
        EXPECT_EQ(v[2].color & 0xFF, 1u);
        EXPECT_FLOAT_EQ(v[2].objVertex.z, 4.0f);
        EXPECT_NEAR(v[2].objVertex.x, 1.45f, 1e-6f);
        // The last point at b with the end width and v = scroll.
        EXPECT_FLOAT_EQ(v[12].objVertex.z, 9.0f);
        EXPECT_NEAR(v[12].objVertex.x, 1.2f, 1e-6f);
        EXPECT_NEAR(n[13].objVertex.y, 2.2f, 1e-6f);
        EXPECT_FLOAT_EQ(v[13].v, 0.25f);
        EXPECT_EQ(v[13].color >> 16 & 0xFF, 255u);
    }
}

} // namespace
