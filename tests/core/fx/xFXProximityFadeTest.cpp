// The proximity fade: vertex opacity from the distance in front of the camera, triangles cut
// at the near and far distances, opaque pieces first in geometry order and the fading ones
// after them farthest first; and the triangle cut itself.
#include "core/fx/xFX.h"

#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/render/xRenderBuffer.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRwFrame.h"
#include "host/os/hostOS.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qv27test;

namespace {

// A model of the given vertices and triangles, at the origin, untextured.
class fadeModel {
  public:
    fadeModel(const std::vector<RwV3d>& v, const std::vector<std::array<uint16_t, 3>>& t)
        : verts(v) {
        for (const auto& x : t)
            tris.push_back({{x[0], x[1], x[2]}, 0});
        for (size_t i = 0; i < verts.size(); i++)
            uvs.push_back({float(i), 0.5f});
        morph.verts = verts.data();
        geom.numTriangles = int32_t(tris.size());
        geom.numVertices = int32_t(verts.size());
        geom.numMorphTargets = 1;
        geom.triangles = tris.data();
        geom.texCoords = uvs.data();
        geom.morphTarget = &morph;
        atomic.object.type = rpATOMIC;
        atomic.geometry = &geom;
        inst.Atomic = &atomic;
        inst.Mat = &root;
    }
    std::vector<RwV3d> verts;
    std::vector<RpTriangle> tris;
    std::vector<RwTexCoords> uvs;
    RpMorphTarget morph{};
    RpGeometry geom{};
    RpAtomic atomic{};
    xMat4x3 root = g_I3;
    xModelInstance inst{};
};

// A triangle facing the camera at depth z (vertex 0 left, 1 right, 2 up).
std::vector<RwV3d> at(float z0, float z1, float z2) {
    return {{-1, 0, z0}, {1, 0, z1}, {0, 1, z2}};
}

class proximityFade : public ::testing::Test {
  protected:
    testCamera* cam = nullptr;
    void SetUp() override {
        OSInit();
        xMemInit();
        xMemPushBase();
        ASSERT_TRUE(startKit(64, 64));
        cam = new testCamera(64, 64);
        RwCameraSetNearClipPlane(cam->camera, 0.1f);
        ASSERT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);
    }
    void TearDown() override {
        hostIm3DLogStop();
        delete cam;
        xMemPopBase(-1);
    }
    // Draws the model; returns the vertices of the one batch it drew (none: empty).
    std::vector<RwIm3DVertex> draw(fadeModel& m, float nearDist, float farDist) {
        hostIm3DLogStart();
        xFXRenderProximityFade(m.inst, nearDist, farDist);
        size_t n = 0;
        const hostIm3DCall* calls = hostIm3DLogCalls(&n);
        std::vector<RwIm3DVertex> out;
        int transforms = 0;
        for (size_t i = 0; i < n; i++)
            if (calls[i].kind == HOST_IM3D_TRANSFORM) {
                transforms++;
                EXPECT_EQ(calls[i].transformFlags, 0x19u);
                const RwIm3DVertex* v = reinterpret_cast<const RwIm3DVertex*>(gRenderArr);
                out.assign(v, v + calls[i].vertices);
            }
        EXPECT_LE(transforms, 1);
        hostIm3DLogStop();
        return out;
    }
    static int alpha(const RwIm3DVertex& v) { return int(v.color >> 24); }
};

} // namespace

TEST_F(proximityFade, NearerThanNearDrawsNothingAndBeyondFarDrawsOpaqueInGeometryOrder) {
    std::vector<RwV3d> v = at(1, 1, 1);
    for (const RwV3d& p : at(20, 20, 20))
        v.push_back(p);
    for (const RwV3d& p : at(30, 30, 30))
        v.push_back(p);
    fadeModel near(at(1, 1.5f, 1.9f), {{0, 1, 2}});
    EXPECT_TRUE(draw(near, 2, 4).empty());

    fadeModel far(v, {{3, 4, 5}, {0, 1, 2}, {6, 7, 8}});
    const std::vector<RwIm3DVertex> out = draw(far, 2, 4);
    // The triangle at depth 1 draws nothing; the others in their order, opaque.
    ASSERT_EQ(out.size(), 6u);
    for (size_t i = 0; i < out.size(); i++)
        EXPECT_EQ(alpha(out[i]), 255) << i;
    EXPECT_EQ(out[0].objVertex.z, 20.0f);
    EXPECT_EQ(out[3].objVertex.z, 30.0f);
    EXPECT_EQ(out[1].u, 4.0f);
}

TEST_F(proximityFade, OneVertexBelowAndTwoAboveGiveThreeOpaquePiecesThenThreeFading) {
    // Fades -0.5, 1.5, 1.5 with near 2 and far 4.
    fadeModel m(at(1, 5, 5), {{0, 1, 2}});
    const std::vector<RwIm3DVertex> out = draw(m, 2, 4);
    ASSERT_EQ(out.size(), 18u);
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(alpha(out[i]), 255) << i;
    for (int t = 3; t < 6; t++) {
        int least = 255;
        for (int k = 0; k < 3; k++)
            least = std::min(least, alpha(out[t * 3 + k]));
        EXPECT_LT(least, 255) << "band piece " << t;
    }
    // Nothing nearer than near is drawn.
    for (const RwIm3DVertex& v : out)
        EXPECT_GE(v.objVertex.z, 2.0f - 1e-5f);
}

TEST_F(proximityFade, AlphaFollowsTheFadeAndNearAtOrPastFarMakesItThePlainDistance) {
    const struct {
        const char* what;
        float nearDist, farDist;
        float z[3];
        int alpha[3];
    } rows[] = {
        {"band of 2..4", 2, 4, {2.5f, 3, 3.5f}, {64, 128, 191}},
        {"near = far: k = 1", 3, 3, {3.25f, 3.5f, 3.75f}, {64, 128, 191}},
        {"near > far: k = 1", 3, 1, {3.25f, 3.5f, 3.75f}, {64, 128, 191}},
    };
    for (const auto& r : rows) {
        fadeModel m(at(r.z[0], r.z[1], r.z[2]), {{0, 1, 2}});
        const std::vector<RwIm3DVertex> out = draw(m, r.nearDist, r.farDist);
        ASSERT_EQ(out.size(), 3u) << r.what;
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(alpha(out[k]), r.alpha[k]) << r.what << " vertex " << k;
    }
}

TEST_F(proximityFade, ABandTriangleWhoseFirstVertexHasAlpha0IsSkipped) {
    std::vector<RwV3d> v = at(2.001f, 3.9f, 3.9f);
    for (const RwV3d& p : at(3, 3.9f, 3.9f))
        v.push_back(p);
    fadeModel m(v, {{0, 1, 2}, {3, 4, 5}});
    const std::vector<RwIm3DVertex> out = draw(m, 2, 4);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].objVertex.z, 3.0f);
}

TEST_F(proximityFade, BandPiecesOfSeveralTrianglesDrawFarthestFirst) {
    // Near 0, far 10: first triangle fades (-0.5, 0.2, 0.2), second (-0.5, 0.8, 0.8).
    std::vector<RwV3d> v = at(-5, 2, 2);
    for (const RwV3d& p : at(-5, 8, 8))
        v.push_back(p);
    fadeModel m(v, {{0, 1, 2}, {3, 4, 5}});
    const std::vector<RwIm3DVertex> out = draw(m, 0, 10);
    ASSERT_EQ(out.size(), 12u);
    // Each piece's first vertex: 0.8, 0.2, then the two pieces starting on the near cut.
    const int want[4] = {204, 51, 0, 0};
    for (int t = 0; t < 4; t++)
        EXPECT_EQ(alpha(out[t * 3]), want[t]) << "piece " << t;
}

TEST_F(proximityFade, ATriangleNamingAVertexThatIsNotThereIsLeftOut) {
    fadeModel m(at(20, 20, 20), {{0, 1, 99}, {0, 1, 2}});
    const std::vector<RwIm3DVertex> out = draw(m, 2, 4);
    EXPECT_EQ(out.size(), 3u);
}

TEST(clipTriangle, PiecesKeepTheWindingAndAVertexOnThePlaneIsOver) {
    auto tri = [](float f0, float f1, float f2) {
        xFX::tri_data t{};
        const float f[3] = {f0, f1, f2};
        const xVec3 p[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        for (int i = 0; i < 3; i++) {
            t.vert[i].pos = p[i];
            t.vert[i].r = t.vert[i].g = t.vert[i].b = t.vert[i].a = 255;
            t.vert[i].u = float(i);
            t.vert[i].fade = f[i];
        }
        return t;
    };
    auto area = [](const xFX::tri_data& t) {
        const xVec3& a = t.vert[0].pos;
        const xVec3& b = t.vert[1].pos;
        const xVec3& c = t.vert[2].pos;
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    };
    const struct {
        const char* what;
        float f[3];
        int pieces;
    } rows[] = {
        {"all under", {-1, -2, -0.5f}, 1},   {"all over", {1, 2, 3}, 1},
        {"one on the plane", {0, 1, 2}, 1},  {"vertex 0 alone", {-1, 1, 1}, 3},
        {"vertex 1 alone", {1, -1, 1}, 3},   {"vertex 2 alone", {1, 1, -1}, 3},
        {"two on the plane", {0, 0, -1}, 3},
    };
    for (const auto& r : rows) {
        const xFX::tri_data in = tri(r.f[0], r.f[1], r.f[2]);
        xFX::tri_data out[3];
        ASSERT_EQ(xFX::clip_triangle(out, in, 0.0f), r.pieces) << r.what;
        float total = 0;
        for (int i = 0; i < r.pieces; i++) {
            const float a = area(out[i]);
            EXPECT_GE(a, 0.0f) << r.what << " piece " << i;
            total += a;
            // No piece crosses the plane.
            bool under = false, over = false;
            for (const xFX::tri_vert& v : out[i].vert) {
                under |= v.fade < -1e-6f;
                over |= v.fade > 1e-6f;
            }
            EXPECT_FALSE(under && over) << r.what << " piece " << i;
        }
        EXPECT_NEAR(total, area(in), 1e-5f) << r.what;
    }
    // The cut point halfway along an edge takes half of each attribute.
    xFX::tri_data out[3];
    ASSERT_EQ(xFX::clip_triangle(out, tri(-1, 1, 1), 0.0f), 3);
    EXPECT_FLOAT_EQ(out[0].vert[1].pos.x, 0.5f);
    EXPECT_FLOAT_EQ(out[0].vert[1].u, 0.5f);
    EXPECT_EQ(out[0].vert[1].fade, 0.0f);
}
