// The collision plugin's query of one atomic: world-space lines and spheres against the
// geometry's triangles, reported in model space.
#include "host/gfx/hostRpIntersect.h"

#include "host/gfx/hostRwMatrix.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct found {
    RwInt32 index;
    float distance;
    RwV3d normal;
    RwV3d point;
    RwV3d* corner0;
};

struct query {
    std::vector<found> hits;
    int stopAfter = 1000;
};

RpCollisionTriangle* collect(RpIntersection*, RpCollisionTriangle* tri, RwReal distance,
                             void* data) {
    query& q = *static_cast<query*>(data);
    q.hits.push_back({tri->index, distance, tri->normal, tri->point, tri->vertices[0]});
    return int(q.hits.size()) >= q.stopAfter ? nullptr : tri;
}

// Two floor triangles facing up at model y = 0 (x, z from 0 to 2) and one facing down at
// y = 1, on a frame placed by the test.
struct model {
    RwV3d verts[7] = {{0, 0, 0}, {0, 0, 2}, {2, 0, 0}, {2, 0, 2}, {0, 1, 0}, {2, 1, 0}, {0, 1, 2}};
    RpTriangle tris[4] = {{{0, 1, 2}, 0}, {{2, 1, 3}, 0}, {{4, 5, 6}, 0}, {{0, 1, 9}, 0}};
    RpMorphTarget morph = {};
    RpGeometry geom = {};
    RpAtomic atomic = {};
    RwFrame* frame = RwFrameCreate();

    model() {
        morph.verts = verts;
        geom.numTriangles = 4; // the last names a vertex the geometry does not have
        geom.numVertices = 7;
        geom.numMorphTargets = 1;
        geom.triangles = tris;
        geom.morphTarget = &morph;
        atomic.object.type = rpATOMIC;
        atomic.geometry = &geom;
        hostRwObjectSetFrame(&atomic.object, frame);
    }
    ~model() {
        hostRwObjectSetFrame(&atomic.object, nullptr);
        RwFrameDestroy(frame);
    }
    model(const model&) = delete;
    // Rows right, up, at scaled by s, then the position.
    void place(const RwV3d& right, const RwV3d& up, const RwV3d& at, float s, const RwV3d& pos) {
        RwMatrix m = {};
        m.right = {right.x * s, right.y * s, right.z * s};
        m.up = {up.x * s, up.y * s, up.z * s};
        m.at = {at.x * s, at.y * s, at.z * s};
        m.pos = pos;
        RwFrameTransform(frame, &m, rwCOMBINEREPLACE);
    }
    query run(const RpIntersection& in, int stopAfter = 1000) {
        RpIntersection is = in;
        query q;
        q.stopAfter = stopAfter;
        EXPECT_EQ(RpAtomicForAllIntersections(&atomic, &is, collect, &q), &atomic);
        return q;
    }
};

RpIntersection line(RwV3d a, RwV3d b) {
    RpIntersection is = {};
    is.type = rpINTERSECTLINE;
    is.t.line = {a, b};
    return is;
}

RpIntersection sphere(RwV3d c, float r) {
    RpIntersection is = {};
    is.type = rpINTERSECTSPHERE;
    is.t.sphere = {c, r};
    return is;
}

} // namespace

TEST(hostRpIntersect, ALineFindsTheTrianglesItEntersFromTheirFront) {
    model m;
    m.place({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1.0f, {0, 0, 0});

    // Down through (0.5, *, 0.5): the floor's first triangle from above, halfway;
    // the roof faces down, so it is seen from behind and left out.
    query q = m.run(line({0.5f, 2, 0.5f}, {0.5f, -2, 0.5f}));
    ASSERT_EQ(q.hits.size(), 1u);
    EXPECT_EQ(q.hits[0].index, 0);
    EXPECT_NEAR(q.hits[0].distance, 0.5f, 1e-6f);
    EXPECT_NEAR(q.hits[0].normal.y, 1.0f, 1e-6f);
    EXPECT_EQ(q.hits[0].corner0, &m.verts[0]);

    // The same line from the other end finds only the roof.
    q = m.run(line({0.5f, -2, 0.5f}, {0.5f, 2, 0.5f}));
    ASSERT_EQ(q.hits.size(), 1u);
    EXPECT_EQ(q.hits[0].index, 2);
    EXPECT_NEAR(q.hits[0].distance, 0.75f, 1e-6f);
    EXPECT_NEAR(q.hits[0].normal.y, -1.0f, 1e-6f);

    // A line ending just short of the floor, and one along the shared edge of the floor's
    // two triangles (both count it).
    EXPECT_TRUE(m.run(line({0.5f, 2, 0.5f}, {0.5f, 0.01f, 0.5f})).hits.empty());
    q = m.run(line({1, 2, 1}, {1, -2, 1}));
    ASSERT_EQ(q.hits.size(), 2u);
    EXPECT_EQ(q.hits[0].index, 0);
    EXPECT_EQ(q.hits[1].index, 1);
}

TEST(hostRpIntersect, AWorldQueryIsTakenIntoTheModelsSpace) {
    model m;
    // A quarter turn about z (model up points along world -x), scale 2, moved to (10, 0, 0):
    // the floor becomes the wall x = 10 facing -x.
    m.place({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, 2.0f, {10, 0, 0});

    // The place along the line does not change with the scale.
    query q = m.run(line({6, 1, 1}, {14, 1, 1}));
    ASSERT_EQ(q.hits.size(), 1u);
    EXPECT_EQ(q.hits[0].index, 0);
    EXPECT_NEAR(q.hits[0].distance, 0.5f, 1e-6f);
    // Triangles come in model coordinates.
    EXPECT_NEAR(q.hits[0].normal.y, 1.0f, 1e-6f);
    EXPECT_EQ(q.hits[0].point.y, 0.0f);

    // A sphere of world radius 1 a world distance 0.5 from the wall: model radius 0.5, model
    // distance 0.25, reported as half the radius.
    q = m.run(sphere({9.5f, 1, 1}, 1.0f));
    ASSERT_EQ(q.hits.size(), 1u);
    EXPECT_EQ(q.hits[0].index, 0);
    EXPECT_NEAR(q.hits[0].distance, 0.5f, 1e-5f);
    // Beside the wall's edge: 0.6 model units away, beyond the model radius of 0.5.
    EXPECT_TRUE(m.run(sphere({9.5f, 1, -1.1f}, 1.0f)).hits.empty());
}

TEST(hostRpIntersect, TheCallbackEndsTheQueryAndOtherShapesAreRefused) {
    model m;
    m.place({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1.0f, {0, 0, 0});
    // A sphere touching every triangle: all three real ones, or the first when told to stop.
    EXPECT_EQ(m.run(sphere({1, 0.5f, 1}, 2.0f)).hits.size(), 3u);
    EXPECT_EQ(m.run(sphere({1, 0.5f, 1}, 2.0f), 1).hits.size(), 1u);

    query q;
    RpIntersection box = {};
    box.type = rpINTERSECTBOX;
    box.t.box = {{5, 5, 5}, {-5, -5, -5}};
    EXPECT_EQ(RpAtomicForAllIntersections(&m.atomic, &box, collect, &q), nullptr);
    RpIntersection s = sphere({1, 0.5f, 1}, 2.0f);
    EXPECT_EQ(RpAtomicForAllIntersections(nullptr, &s, collect, &q), nullptr);
    EXPECT_TRUE(q.hits.empty());

    // Without a frame the atomic stands untransformed in the world.
    hostRwObjectSetFrame(&m.atomic.object, nullptr);
    q = m.run(line({0.5f, 2, 0.5f}, {0.5f, -2, 0.5f}));
    ASSERT_EQ(q.hits.size(), 1u);
    EXPECT_NEAR(q.hits[0].distance, 0.5f, 1e-6f);
}
