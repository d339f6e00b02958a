// The toolkit's sphere-triangle and box-triangle tests: their contact rules at the edges.
#include "host/gfx/hostRtIntersection.h"

#include <gtest/gtest.h>

namespace {

// A right triangle with its legs of length 2 along x and z; its long edge is the line x + z = 2.
const RwV3d kA{0, 0, 0}, kB{2, 0, 0}, kC{0, 0, 2}; // a right triangle in the plane y = 0

struct sphereCase {
    const char* what;
    RwV3d centre;
    float radius;
    bool contact;
    // distance is checked only when contact is true.
    float distance;
};

TEST(RtIntersectionSphereTriangle, ContactAndDistanceToTheNearestPoint) {
    const sphereCase cases[] = {
        {"above the face", {0.5f, 0.75f, 0.5f}, 1.0f, true, 0.75f},
        {"below the face", {0.5f, -0.25f, 0.5f}, 1.0f, true, 0.25f},
        {"touching the face", {0.5f, 1.0f, 0.5f}, 1.0f, true, 1.0f},
        {"just off the face", {0.5f, 1.001f, 0.5f}, 1.0f, false, 0.0f},
        {"beyond the long edge", {2.0f, 0.0f, 2.0f}, 1.5f, true, 1.41421354f},
        {"beyond a corner", {-3.0f, 4.0f, 0.0f}, 5.0f, true, 5.0f},
        {"past a corner", {-3.0f, 4.0f, 0.0f}, 4.99f, false, 0.0f},
        {"in the plane outside", {-1.0f, 0.0f, -1.0f}, 1.0f, false, 0.0f},
    };
    for (const sphereCase& c : cases) {
        RwSphere s{c.centre, c.radius};
        // n and d are filled with sentinels, so the test can see that a miss leaves d at -1.
        RwV3d n{9, 9, 9};
        float d = -1.0f;
        EXPECT_EQ(RtIntersectionSphereTriangle(&s, &kA, &kB, &kC, &n, &d) != 0, c.contact)
            << c.what;
        if (c.contact) {
            EXPECT_NEAR(d, c.distance, 1e-5f) << c.what;
            // (B - A) x (C - A) = (2,0,0) x (0,0,2) = (0,-4,0).
            EXPECT_FLOAT_EQ(n.x, 0.0f) << c.what;
            // The normal is (B - A) x (C - A), normalised, even for the sphere below the face.
            EXPECT_FLOAT_EQ(n.y, -1.0f) << c.what;
            EXPECT_FLOAT_EQ(n.z, 0.0f) << c.what;
        } else {
            EXPECT_EQ(d, -1.0f) << c.what;
        }
    }
}

// The three corners lie on one line, so there is no face to touch, even though the sphere's centre
// lies on B.
TEST(RtIntersectionSphereTriangle, ATriangleOnOneLineNeverTouches) {
    RwV3d a{0, 0, 0}, b{1, 0, 0}, c{2, 0, 0};
    RwSphere s{{1, 0, 0}, 1.0f};
    RwV3d n;
    float d;
    EXPECT_EQ(RtIntersectionSphereTriangle(&s, &a, &b, &c, &n, &d), 0);
}

struct boxCase {
    const char* what;
    RwV3d v0, v1, v2;
    bool contact;
};

TEST(RtIntersectionBBoxTriangle, SharedPointsCountFacesIncluded) {
    // A box from -1 to 1 on each axis. Touching its surface, at a face or a corner, counts as
    // contact.
    const RwBBox box{{1, 1, 1}, {-1, -1, -1}};
    const boxCase cases[] = {
        {"corner inside", {0, 0, 0}, {5, 5, 5}, {5, 6, 5}, true},
        {"resting on the top face", {-3, 1, -3}, {3, 1, -3}, {0, 1, 3}, true},
        {"just above the top face", {-3, 1.01f, -3}, {3, 1.01f, -3}, {0, 1.01f, 3}, false},
        {"piercing with every corner outside", {-5, 0, -5}, {5, 0, -5}, {0, 0, 5}, true},
        {"touching at one corner of the box", {1, 1, 1}, {3, 1, 1}, {1, 3, 1}, true},
        // Beside the box's edge at x = y = 1, in the plane x + y = 2.2: no face of the box
        // separates them, only that plane does.
        {"beside an edge, apart only diagonally",
         {2.2f, 0, -5},
         {0, 2.2f, -5},
         {1.1f, 1.1f, 5},
         false},
        {"a point inside", {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, true},
        {"a segment passing by", {2, -5, 0}, {2, 5, 0}, {2, 0, 0}, false},
    };
    for (const boxCase& c : cases)
        EXPECT_EQ(RtIntersectionBBoxTriangle(&box, &c.v0, &c.v1, &c.v2) != 0, c.contact) << c.what;
}

} // namespace
