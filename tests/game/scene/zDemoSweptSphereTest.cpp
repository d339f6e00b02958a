// Swept spheres in the demo scene: against a crate as its oriented box and as its model's
// triangles, against the models through their collision trees and without, and with the
// scene driver through the level and the entities.
#include "core/collision/xSweptSphere.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "game/scene/zScene.h"
#include "core/scene/xScene.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRpCollision.h"
#include "zSceneLoadTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

using namespace zscenetest;

namespace {

class zDemoSweptSphereTest : public sceneLoadTest {
  protected:
    void SetUp() override {
        sceneLoadTest::SetUp();
        std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", QV27_DEMO_DIR);
        DVDInit();
        zSceneInit(code("DM01"), 0);
        zSceneSetup();
    }
};

} // namespace

TEST_F(zDemoSweptSphereTest, ACrateStopsASphereAsItsBoxAndAsItsTrianglesAlike) {
    xBase* base = find("CRATE 01");
    ASSERT_TRUE(base != nullptr && xBaseIsEntity(base));
    const xEnt* crate = xEntFromBase(base);
    ASSERT_NE(crate->model, nullptr);
    ASSERT_NE(crate->model->Mat, nullptr);
    const xMat4x3& mat = *crate->model->Mat;
    const RpGeometry* geom = RpAtomicGetGeometry(crate->model->Atomic);
    ASSERT_NE(geom, nullptr);
    ASSERT_GT(geom->numTriangles, 0);
    const RwV3d* verts = geom->morphTarget[0].verts;

    // The crate's box in its model's frame, from the model's own vertices.
    xBox box = {{-1e9f, -1e9f, -1e9f}, {1e9f, 1e9f, 1e9f}};
    std::vector<xVec3> world(static_cast<size_t>(geom->numVertices));
    for (int i = 0; i < geom->numVertices; i++) {
        const xVec3 v = {verts[i].x, verts[i].y, verts[i].z};
        box.upper = {std::max(box.upper.x, v.x), std::max(box.upper.y, v.y),
                     std::max(box.upper.z, v.z)};
        box.lower = {std::min(box.lower.x, v.x), std::min(box.lower.y, v.y),
                     std::min(box.lower.z, v.z)};
        xMat4x3Toworld(&world[static_cast<size_t>(i)], &mat, &v);
    }
    xVec3 centre;
    const xVec3 middle = (box.upper + box.lower) * 0.5f;
    xMat4x3Toworld(&centre, &mat, &middle);
    ASSERT_NEAR(centre.x, 4.0f, 1e-5f);
    ASSERT_NEAR(centre.z, 6.0f, 1e-5f);

    std::mt19937 rng(2701);
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
    std::uniform_real_distribution<float> tilt(-1.2f, 1.2f);
    std::uniform_real_distribution<float> jitter(-0.4f, 0.4f);
    int faceContacts = 0;
    for (int n = 0; n < 200; n++) {
        // From 3 away at a seeded angle, at a point near the crate's middle, for 6.
        const float yaw = angle(rng);
        const float pitch = tilt(rng);
        const xVec3 start = centre + xVec3{std::cos(pitch) * std::cos(yaw), std::sin(pitch),
                                           std::cos(pitch) * std::sin(yaw)} *
                                         3.0f;
        const xVec3 aim = centre + xVec3{jitter(rng), jitter(rng), jitter(rng)};
        xVec3 d = aim - start;
        d *= 6.0f / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        const xVec3 end = start + d;

        xSweptSphere asBox;
        xSweptSpherePrepare(&asBox, &start, &end, 0.5f);
        xSweptSphere asTris = asBox;
        const int boxHit = xSweptSphereToOBB(&asBox, &box, &mat);

        uint32_t feature = 0;
        for (int t = 0; t < geom->numTriangles; t++) {
            const RwUInt16* vi = geom->triangles[t].vertIndex;
            xCollideSphereToPolygonResults res;
            xPlane plane;
            if (xSweptSphereToTriangleDoubleSidedUnprocessed(asTris, world[vi[0]], world[vi[1]],
                                                             world[vi[2]], res, plane) &&
                res.dist < asTris.best_dist) {
                asTris.best_dist = res.dist;
                asTris.contact = res.point;
                feature = res.feature;
            }
        }
        if (feature != XSWEPT_FACE)
            continue;
        faceContacts++;
        SCOPED_TRACE(testing::Message() << "sweep " << n);
        EXPECT_EQ(boxHit, 1);
        EXPECT_NEAR(asBox.best_dist, asTris.best_dist, 1e-4f);
        EXPECT_NEAR(asBox.contact.x, asTris.contact.x, 1e-4f);
        EXPECT_NEAR(asBox.contact.y, asTris.contact.y, 1e-4f);
        EXPECT_NEAR(asBox.contact.z, asTris.contact.z, 1e-4f);
    }
    // With a radius as large as the crate's half size many sweeps meet an edge or a corner
    // first, but a good share land on a face.
    EXPECT_GT(faceContacts, 50);
}

TEST_F(zDemoSweptSphereTest, TheCrateAndTheFigureAreMetAlikeThroughTheirTreesAndWithout) {
    for (const char* name : {"CRATE 01", "DM01 FIGURE"}) {
        SCOPED_TRACE(name);
        xBase* base = find(name);
        ASSERT_TRUE(base != nullptr && xBaseIsEntity(base));
        const xEnt* ent = xEntFromBase(base);
        ASSERT_NE(ent->model, nullptr);
        RpAtomic* atomic = ent->model->Atomic;
        RpGeometry* geom = RpAtomicGetGeometry(atomic);
        ASSERT_NE(geom, nullptr);
        RpCollTree* tree = RpCollisionGeometryGetTree(geom);
        ASSERT_NE(tree, nullptr); // written by rwmodel --colltree
        const xMat4x3& mat = ent->model->Mat[0];
        const RwMatrixTag* rw = reinterpret_cast<const RwMatrixTag*>(&mat);
        xBox local = {};
        xBoxForModelLocal(local, ent->model, false);
        const xVec3 middle = (local.upper + local.lower) * 0.5f;
        xVec3 centre;
        xMat4x3Toworld(&centre, &mat, &middle);

        std::mt19937 rng(5303);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        int hits = 0;
        for (int n = 0; n < 300; n++) {
            xVec3 from = {u(rng), u(rng), u(rng)};
            from *= 2.5f / std::sqrt(from.x * from.x + from.y * from.y + from.z * from.z);
            const xVec3 start = centre + from;
            const xVec3 end = centre - from * 0.3f + xVec3{u(rng), u(rng), u(rng)} * 0.7f;
            xSweptSphere withTree;
            xSweptSpherePrepare(&withTree, &start, &end, 0.1f + 0.3f * (u(rng) + 1.0f));
            xSweptSphere without = withTree;
            const int a = xSweptSphereToModel(&withTree, atomic, rw);
            geom->collTree = nullptr;
            const int b = xSweptSphereToModel(&without, atomic, rw);
            geom->collTree = tree;
            SCOPED_TRACE(testing::Message() << "sweep " << n);
            ASSERT_EQ(a, b);
            // The same contact, found on whichever triangle each path tests first.
            EXPECT_NEAR(withTree.best_dist, without.best_dist, 1e-5f);
            EXPECT_NEAR(withTree.contact.x, without.contact.x, 1e-4f);
            EXPECT_NEAR(withTree.contact.y, without.contact.y, 1e-4f);
            EXPECT_NEAR(withTree.contact.z, without.contact.z, 1e-4f);
            hits += a;
        }
        EXPECT_GT(hits, 100);
    }
}

TEST_F(zDemoSweptSphereTest, TheSceneStopsASphereAtTheCrateSlidesItUpTheRampAndLetsItOverTheWater) {
    xScene* scene = g_xSceneCur;
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(scene->env, nullptr);
    const xEnt* crate = xEntFromBase(find("CRATE 01"));
    const float r = 0.5f;

    // Along the floor (resting on it) into the crate's face at x = 3.5.
    xVec3 start = {1.5f, 0.5f, 6.0f}, end = {6.5f, 0.5f, 6.0f};
    xSweptSphere sws;
    xSweptSpherePrepare(&sws, &start, &end, r);
    ASSERT_EQ(xSweptSphereToScene(&sws, scene, nullptr, 0x10, 0), 1);
    xSweptSphereGetResults(&sws);
    ASSERT_EQ(sws.hit, 1u);
    EXPECT_EQ(sws.hit_ent, crate);
    EXPECT_EQ(sws.hit_id, crate->base.id);
    EXPECT_NEAR(sws.best_dist, 1.5f, 1e-4f);
    EXPECT_NEAR(sws.hit_norm.x, -1.0f, 1e-4f);
    EXPECT_NEAR(sws.hit_norm.y, 0.0f, 1e-4f);
    EXPECT_NEAR(sws.hit_norm.z, 0.0f, 1e-4f);

    // Along the floor at z = 12 into the ramp rising 1.5 over x 6 .. 12: the sphere meets its
    // slope and is sent up along it.
    start = {2.0f, 0.5f, 12.0f};
    end = {10.0f, 0.5f, 12.0f};
    xSweptSpherePrepare(&sws, &start, &end, r);
    ASSERT_EQ(xSweptSphereToScene(&sws, scene, nullptr, 0x10, 0), 1);
    xSweptSphereGetResults(&sws);
    ASSERT_EQ(sws.hit, 1u);
    EXPECT_EQ(sws.hit_ent, nullptr);
    EXPECT_NE(sws.hit_jsp, nullptr);
    const float slope = std::sqrt(6.0f * 6.0f + 1.5f * 1.5f);
    EXPECT_NEAR(sws.hit_norm.x, -1.5f / slope, 1e-4f);
    EXPECT_NEAR(sws.hit_norm.y, 6.0f / slope, 1e-4f);
    EXPECT_NEAR(sws.hit_tangent.x, 6.0f / slope, 1e-4f);
    EXPECT_NEAR(sws.hit_tangent.y, 1.5f / slope, 1e-4f);
    EXPECT_NEAR(sws.hit_tangent.z, 0.0f, 1e-4f);
    // The sphere stops where it touches the slope just past the ramp's foot.
    EXPECT_GT(sws.hit_pos.x, 5.9f);
    EXPECT_LT(sws.hit_pos.x, 6.0f);

    // Across the water strip (z -1 .. 3, its top 0.005 above the floor), which is out of
    // collision: a sphere resting on the floor passes it.
    start = {-15.0f, 0.5f, -6.0f};
    end = {-15.0f, 0.5f, 8.0f};
    xSweptSpherePrepare(&sws, &start, &end, r);
    EXPECT_EQ(xSweptSphereToScene(&sws, scene, nullptr, 0x10, 0), 0);
    xSweptSphereGetResults(&sws);
    EXPECT_EQ(sws.hit, 0u);
    // The same sphere a hair lower would meet the strip's edge if the strip collided: the
    // floor alone does not stop it.
    start.y = end.y = 0.49f;
    xSweptSpherePrepare(&sws, &start, &end, r);
    EXPECT_EQ(xSweptSphereToScene(&sws, scene, nullptr, 0x10, 0), 0);
}
