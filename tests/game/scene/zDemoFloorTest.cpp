// The nearest-floor search, a lob and the light partition in the demo scene: the player's
// ledge filters find the platform's top edge, a lob from the start lands on the ramp when
// its arc says, and the partition over the level's world files its corners and middle.
#include "core/collision/xCollide.h"
#include "core/collision/xPartition.h"
#include "core/env/xEnv.h"
#include "core/scene/xScene.h"
#include "core/str/xString.h"
#include "game/scene/zScene.h"
#include "host/gfx/hostRpWorld.h"
#include "zSceneLoadTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace zscenetest;

namespace {

class zDemoFloorTest : public sceneLoadTest {
  protected:
    void SetUp() override {
        sceneLoadTest::SetUp();
        std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", QV27_DEMO_DIR);
        DVDInit();
        zSceneInit(code("DM01"), 0);
        zSceneSetup();
    }
    // The surface id of a material of the level's one piece.
    static uint32_t levelSurface(const xScene* scene, uint32_t material) {
        return xStrHashCat(scene->env->geom->jsp_aid[0], std::to_string(material).c_str());
    }
};

} // namespace

TEST_F(zDemoFloorTest, TheLedgeSearchFindsThePlatformsTopEdgeFromABoxAtItsEdge) {
    xScene* scene = g_xSceneCur;
    ASSERT_TRUE(scene != nullptr && scene->env != nullptr && scene->env->geom != nullptr);
    ASSERT_EQ(scene->env->geom->jsp_count, 1);
    // The platform (level material 3) spans x 12 to 16 and z 10 to 14, its top 1.5 high.
    // A box of half size 0.5 beyond its far edge, a little above its top.
    const xVec3 p = {16.3f, 1.6f, 12.0f};
    for (float facing : {1.0f, -1.0f}) {
        SCOPED_TRACE(facing);
        xNearFloorPoly nfp = {};
        nfp.box = {{p.x + 0.5f, p.y + 0.5f, p.z + 0.5f}, {p.x - 0.5f, p.y - 0.5f, p.z - 0.5f}};
        nfp.dir = {-facing, 0.0f, 0.0f};
        nfp.facing_cos = 0.5f;
        nfp.min_normal_y = 0.7f;
        const uint32_t found = xSceneNearestFloorPoly(scene, &nfp, 0x10, 0x26);
        if (facing < 0.0f) {
            EXPECT_EQ(found, 0u); // facing away from the edge
            continue;
        }
        ASSERT_EQ(found, 1u);
        EXPECT_NEAR(nfp.nearest.x, 16.0f, 1e-5f);
        EXPECT_NEAR(nfp.nearest.y, 1.5f, 1e-5f);
        EXPECT_NEAR(nfp.nearest.z, 12.0f, 1e-5f);
        EXPECT_NEAR(nfp.dist, std::sqrt(0.3f * 0.3f + 0.1f * 0.1f), 1e-5f);
        EXPECT_NE(nfp.edge_index, -1);
        EXPECT_EQ(nfp.vert_index, -1);
        for (const xVec3& v : nfp.vert)
            EXPECT_FLOAT_EQ(v.y, 1.5f);
        EXPECT_EQ(nfp.optr, nullptr);
        EXPECT_EQ(nfp.matid, levelSurface(scene, 3));
    }
}

TEST_F(zDemoFloorTest, ALobFromTheStartLandsOnTheRampWhenTheArcSays) {
    xScene* scene = g_xSceneCur;
    ASSERT_TRUE(scene != nullptr && scene->env != nullptr);
    // From the player's start (0, 1, 0) under gravity 10, thrown to come down after 1.2 s at
    // (9, 0.75, 12), on the ramp rising a quarter unit per unit along x from x = 6.
    const float T = 1.2f, g = 10.0f;
    const xVec3 start = {0.0f, 1.0f, 0.0f};
    const xVec3 land = {9.0f, 0.75f, 12.0f};
    xParabola lob = {
        start, {land.x / T, (land.y - start.y + 0.5f * g * T * T) / T, land.z / T}, g, 0.0f, 3.0f};
    xCollis c = {};
    ASSERT_EQ(xParabolaHitsEnv(&lob, scene->env, &c), 1u);
    EXPECT_NEAR(c.dist, T, 1e-4f);
    const float k = 1.0f / std::sqrt(1.0f + 0.25f * 0.25f);
    EXPECT_NEAR(c.norm.x, -0.25f * k, 1e-5f);
    EXPECT_NEAR(c.norm.y, k, 1e-5f);
    EXPECT_NEAR(c.norm.z, 0.0f, 1e-5f);
    EXPECT_EQ(c.oid, levelSurface(scene, 3));

    // Recentred at half a second, the rest of the flight lasts 0.7 s.
    xParabolaRecenter(&lob, 0.5f);
    xCollis rest = {};
    ASSERT_EQ(xParabolaHitsEnv(&lob, scene->env, &rest), 1u);
    EXPECT_NEAR(rest.dist, T - 0.5f, 1e-4f);
}

TEST_F(zDemoFloorTest, TheLightPartitionOverTheWorldFilesItsCornersAndMiddle) {
    xScene* scene = g_xSceneCur;
    ASSERT_TRUE(scene != nullptr && scene->env != nullptr && scene->env->geom != nullptr);
    const RpWorld* world = scene->env->geom->world;
    ASSERT_NE(world, nullptr);
    _tagPartition part{};
    xPartitionWorld(&part, scene->env, 10, 1, 10);
    ASSERT_NE(part.cells, nullptr);
    const RwBBox& b = world->boundingBox;
    xVec3 lower = {b.inf.x, b.inf.y, b.inf.z};
    xVec3 upper = {b.sup.x, b.sup.y, b.sup.z};
    xVec3 middle = (lower + upper) * 0.5f;
    int lights[3] = {};
    EXPECT_EQ(xPartitionInsert(&part, &lights[0], &lower), 0);
    EXPECT_EQ(xPartitionInsert(&part, &lights[1], &upper), 99);
    EXPECT_EQ(xPartitionInsert(&part, &lights[2], &middle), 55);
    EXPECT_EQ(part.cells[99].total, 1);
    EXPECT_EQ(part.cells[99].head.next->data, &lights[1]);
    // Moved beyond the world, the middle one goes to the outside list.
    xVec3 beyond = upper + xVec3{1, 0, 0};
    EXPECT_EQ(xPartitionUpdate(&part, &lights[2], 55, &beyond), -1);
    EXPECT_EQ(part.cells[55].total, 0);
    EXPECT_EQ(part.global.total, 1);
}
