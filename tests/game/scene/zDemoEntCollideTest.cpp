// Entity collision in the demo scene: a stand-in player, given the walking figure's model and
// a sphere bound, dropped onto DM01's floor, walked into a crate and up the ramp, each frame
// moved by its velocity under the scene's gravity and then pushed out by xEntCollide.
#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/scene/xScene.h"
#include "game/scene/zScene.h"
#include "zSceneLoadTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace zscenetest;

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr float kRadius = 0.7f; // the default bound update's sphere

class zDemoEntCollideTest : public sceneLoadTest {
  protected:
    xEnt player{};
    xEntFrame frame{};
    xEntCollis coll{};
    xModelInstance* model = nullptr;

    void SetUp() override {
        sceneLoadTest::SetUp();
        std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", QV27_DEMO_DIR);
        DVDInit();
        zSceneInit(code("DM01"), 0);
        zSceneSetup();

        // The player as its collision type sets it up: checked by nothing, pushed by the
        // kinds of its record's flags, its sphere 0.7 above its feet.
        xBase* figure = find("DM01 FIGURE");
        ASSERT_TRUE(figure != nullptr && xBaseIsEntity(figure));
        ASSERT_NE(xEntFromBase(figure)->model, nullptr);
        model = xModelInstanceAllocReuse(xEntFromBase(figure)->model->Atomic, &player, 0, 0,
                                         nullptr, nullptr);
        ASSERT_NE(model, nullptr);
        player.base.id = xStrHash("STAND-IN PLAYER");
        player.base.baseType = BT_PLAYER;
        player.base.baseFlags = XBASE_IS_ENTITY;
        player.gridBound.data = &player;
        player.gridBound.gx = player.gridBound.gz = -1;
        player.collisionType = XENT_COLLTYPE_PLAYER;
        player.collisionLevel = 4;
        player.model = model;
        player.frame = &frame;
        player.collis = &coll;
        player.bound.type = XBOUND_TYPE_SPHERE;
        player.boundUpdate = xEntDefaultBoundUpdate;
        coll.chk_flags = 0x2F;
        coll.pen_flags = 0x2E;
    }
    void TearDown() override {
        if (model != nullptr)
            xModelInstanceFree(model);
        sceneLoadTest::TearDown();
    }

    void place(const xVec3& feet) {
        frame.transform = g_I3;
        frame.transform.pos = feet;
        frame.prevTransform = frame.transform;
        frame.velocity = {0, 0, 0};
    }
    // One frame: walk at the given horizontal speed while gravity pulls, then collide.
    void step(float vx, float vz) {
        xScene* scene = g_xSceneCur;
        frame.prevTransform = frame.transform;
        frame.prevVelocity = frame.velocity;
        frame.velocity.x = vx;
        frame.velocity.z = vz;
        frame.velocity.y += scene->gravity * kDt;
        frame.transform.pos += frame.velocity * kDt;
        xEntCollide(&player, scene, kDt);
        model->Mat[0] = frame.transform;
    }
    xVec3 feet() const { return frame.transform.pos; }
    bool touched(const xEnt* ent) const {
        for (int i = 6; i < coll.next_slot; i++)
            if (coll.colls[i].optr == ent)
                return true;
        return false;
    }
};

} // namespace

TEST_F(zDemoEntCollideTest, AStandInPlayerLandsIsStoppedByACrateAndClimbsTheRamp) {
    ASSERT_NE(g_xSceneCur, nullptr);
    ASSERT_LT(g_xSceneCur->gravity, 0.0f);
    const xEnt* crate = xEntFromBase(find("CRATE 01"));
    ASSERT_NE(crate, nullptr);
    ASSERT_EQ(crate->collisionType, XENT_COLLTYPE_STATIC);

    // Dropped from 3 up, it falls onto the floor and rests there, its sphere touching it.
    place({1.5f, 3.0f, 6.0f});
    float lowest = 3.0f;
    for (int f = 0; f < 90; f++) {
        step(0, 0);
        lowest = std::fmin(lowest, feet().y);
    }
    EXPECT_GT(lowest, -0.05f); // it never sank into the floor by more than a frame's fall
    EXPECT_NEAR(feet().y, 0.0f, 1e-4f);
    EXPECT_NEAR(player.bound.sph.center.y - kRadius, 0.0f, 0.02f);
    EXPECT_EQ(frame.velocity.y, 0.0f);
    ASSERT_TRUE(coll.colls[0].flags & XCOLLIS_HIT);
    EXPECT_EQ(coll.colls[0].optr, nullptr); // the level's floor
    EXPECT_NEAR(coll.colls[0].norm.y, 1.0f, 1e-5f);
    EXPECT_NEAR(feet().x, 1.5f, 1e-6f);

    // Walked along +x into crate 01 (its face at x = 3.5): pushed back out of its box every
    // frame, it ends against the face.
    bool metCrate = false;
    for (int f = 0; f < 90; f++) {
        step(3.0f, 0);
        metCrate |= touched(crate);
        SCOPED_TRACE(f);
        EXPECT_LE(feet().x, 3.5f - kRadius + 1e-4f);
        EXPECT_NEAR(feet().y, 0.0f, 1e-3f);
        EXPECT_NEAR(feet().z, 6.0f, 1e-4f);
    }
    EXPECT_TRUE(metCrate);
    EXPECT_GT(feet().x, 3.5f - kRadius - 0.06f);

    // Walked along +x at z = 12 up the ramp (rising 1.5 over x 6 .. 12) onto the platform.
    place({2.0f, 0.0f, 12.0f});
    float highest = 0.0f;
    for (int f = 0; f < 210; f++) {
        step(3.0f, 0);
        const xVec3 p = feet();
        SCOPED_TRACE(testing::Message() << "frame " << f << " at " << p.x << ", " << p.y);
        if (p.x > 6.5f && p.x < 11.5f) {
            // On the slope the sphere rests against it, its feet a little above the surface
            // below the centre.
            const float surface = 0.25f * (p.x - 6.0f);
            EXPECT_GT(p.y, surface - 0.02f);
            EXPECT_LT(p.y, surface + 0.05f);
        }
        EXPECT_GT(p.y, highest - 0.02f);
        highest = std::fmax(highest, p.y);
    }
    EXPECT_GT(feet().x, 12.3f);
    EXPECT_NEAR(feet().y, 1.5f, 0.02f);
    EXPECT_NEAR(feet().z, 12.0f, 1e-4f);
}
