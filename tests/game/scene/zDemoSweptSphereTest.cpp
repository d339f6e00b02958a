// Swept spheres against a crate of the demo scene, once as its oriented box and once as its
// model's triangles: where the sphere lands on a face, both must stop it at the same place.
#include "core/collision/xSweptSphere.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "game/scene/zScene.h"
#include "host/gfx/hostRpClump.h"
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
