// Bounding spheres and boxes of model instances and chains, and the box of a triangle.
#include "core/model/xModel.h"

#include "host/gfx/hostRpClump.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// One instance over a geometry of the given rest positions (one triangle over the first
// three, or the first one three times), or over a geometry without triangles whose
// atomic's model-space sphere is `sphere`.
struct shapeInstance {
    std::vector<RwV3d> verts;
    RpTriangle tri = {{0, 0, 0}, 0};
    RpMorphTarget morph = {};
    RpGeometry geom = {};
    RpAtomic atomic = {};
    xMat4x3 mat = g_I3;
    xModelInstance model = {};

    explicit shapeInstance(std::vector<RwV3d> v) : verts(std::move(v)) {
        if (verts.size() >= 3)
            tri = {{0, 1, 2}, 0};
        morph.verts = verts.data();
        geom.numTriangles = 1;
        geom.numVertices = static_cast<RwInt32>(verts.size());
        geom.numMorphTargets = 1;
        geom.triangles = &tri;
        geom.morphTarget = &morph;
        link();
    }
    explicit shapeInstance(const RwSphere& sphere) {
        geom.numMorphTargets = 1;
        atomic.boundingSphere = sphere;
        link();
    }
    shapeInstance(const shapeInstance&) = delete;
    void link() {
        atomic.geometry = &geom;
        model.Atomic = &atomic;
        model.Mat = &mat;
    }
};

void expectVec(const xVec3& v, const xVec3& want, float tol = 1e-5f) {
    EXPECT_NEAR(v.x, want.x, tol);
    EXPECT_NEAR(v.y, want.y, tol);
    EXPECT_NEAR(v.z, want.z, tol);
}

} // namespace

TEST(xModelShapes, BoxesSpanTheRestPositionsAndAreNeverFlat) {
    // All corners at y = 0: the box still reaches 0.01 up.
    shapeInstance flat({{0, 0, 0}, {2, 0, -1}, {-1, 0, 3}});
    xBox box = {};
    xBoxForModelLocal(box, &flat.model, false);
    expectVec(box.lower, {-1, 0, -1});
    expectVec(box.upper, {2, 0.01f, 3});

    // Placed: moved by the root's position only, however the root is turned.
    flat.mat.right = {0, 0, -1};
    flat.mat.at = {1, 0, 0};
    flat.mat.pos = {10, 5, 0};
    xBoxForModel(box, &flat.model, false);
    expectVec(box.lower, {9, 5, -1});
    expectVec(box.upper, {12, 5.01f, 3});
}

TEST(xModelShapes, OnlyAChainCountsTheInstancesAfterTheFirst) {
    shapeInstance first({{0, 0, 0}, {1, 1, 1}, {1, 0, 0}});
    shapeInstance second({{5, -2, 0}, {6, 6, 6}, {5, 0, 0}});
    first.model.Next = &second.model;

    xBox box = {};
    xBoxForModelLocal(box, &first.model, false);
    expectVec(box.upper, {1, 1, 1});
    xBoxForModelLocal(box, &first.model, true);
    expectVec(box.lower, {0, -2, 0});
    expectVec(box.upper, {6, 6, 6});

    xSphere s = {};
    xSphereForModel(s, &first.model, false);
    EXPECT_LE(s.r, 0.9f);
    xSphereForModel(s, &first.model, true);
    EXPECT_GT(s.r, 4.0f);
}

TEST(xModelShapes, AGeometryWithoutTrianglesGivesItsAtomicsSphere) {
    shapeInstance bare(RwSphere{{1, 2, 3}, 4});
    xSphere s = {};
    xSphereForModel(s, &bare.model, false);
    expectVec(s.center, {1, 2, 3});
    EXPECT_FLOAT_EQ(s.r, 4.0f);
    xBox box = {};
    xBoxForModelLocal(box, &bare.model, false);
    expectVec(box.lower, {-3, -2, -1});
    expectVec(box.upper, {5, 6, 7});

    // Followed by vertices, the sphere grows from it to take them in: radius 1 around the
    // origin and a point at (3, 0, 0) make radius 2 around (1, 0, 0).
    shapeInstance unit(RwSphere{{0, 0, 0}, 1});
    shapeInstance far(std::vector<RwV3d>{{3, 0, 0}});
    unit.model.Next = &far.model;
    xSphereForModel(s, &unit.model, true);
    expectVec(s.center, {1, 0, 0});
    EXPECT_FLOAT_EQ(s.r, 2.0f);
    xBoxForModelLocal(box, &unit.model, true);
    expectVec(box.lower, {-1, -1, -1});
    expectVec(box.upper, {3, 1, 1});
}

TEST(xModelShapes, ASingleVertexGivesAPinpointSphere) {
    shapeInstance point(std::vector<RwV3d>{{2, 3, 4}});
    xSphere s = {};
    xSphereForModel(s, &point.model, false);
    expectVec(s.center, {2, 3, 4});
    EXPECT_FLOAT_EQ(s.r, 0.00001f);
}

TEST(xModelShapes, AGeometryWithoutMorphTargetsEndsTheWalk) {
    shapeInstance flat({{0, 0, 0}, {2, 0, 0}, {0, 0, 2}});
    shapeInstance broken({{9, 9, 9}, {9, 9, 9}, {9, 9, 9}});
    broken.geom.numMorphTargets = 0;
    flat.model.Next = &broken.model;
    // The box as built so far, without its thickness.
    xBox box = {};
    xBoxForModelLocal(box, &flat.model, true);
    expectVec(box.upper, {2, 0, 2});

    // As the first instance nothing is built: the outputs are left alone.
    const xBox before = {{7, 7, 7}, {6, 6, 6}};
    box = before;
    xBoxForModel(box, &broken.model, false);
    EXPECT_EQ(std::memcmp(&box, &before, sizeof(box)), 0);
    xSphere s = {{7, 7, 7}, 7};
    xSphereForModel(s, &broken.model, true);
    EXPECT_FLOAT_EQ(s.r, 7.0f);
}

TEST(xModelShapes, TheBoxOfATriangle) {
    xBox box = {};
    xBoxForTriangle(box, {1, 5, -2}, {3, -1, 0}, {2, 2, 4});
    expectVec(box.lower, {1, -1, -2});
    expectVec(box.upper, {3, 5, 4});
    xBoxForTriangle(box, {1, 2, 3}, {1, 2, 3}, {1, 2, 3});
    expectVec(box.lower, {1, 2, 3});
    expectVec(box.upper, {1, 2, 3});
}
