// The proximity fade: triangles cut where their fade crosses a plane, and a model drawn
// faded by its distance in front of the camera (gone nearer than the near distance, opaque
// beyond the far one, half way between them half transparent).
#include "core/fx/xFX.h"

#include "core/collision/collideFixture.h"
#include "core/mem/xMemMgr.h"
#include "core/render/xRenderBuffer.h"
#include "host/os/hostOS.h"
#include "testKit.h"

#include <gtest/gtest.h>

using namespace qv27test;

namespace {

xFX::tri_vert vert(float x, float fade, uint8_t alpha) {
    xFX::tri_vert v{};
    v.pos = {x, 0.0f, fade};
    v.normal = {0.0f, 1.0f, 0.0f};
    v.color[0] = v.color[1] = v.color[2] = 255;
    v.color[3] = alpha;
    v.u = x;
    v.v = fade;
    v.fade = fade;
    return v;
}

} // namespace

TEST(xFXProximityFadeClip, ATriangleOnOneSideOfThePlaneComesBackWhole) {
    const xFX::tri_data in = {{vert(0, 0.2f, 0), vert(1, 0.5f, 0), vert(2, 0.9f, 0)}};
    xFX::tri_data out[3];
    for (float plane : {0.0f, 1.0f}) {
        ASSERT_EQ(xFX::clip_triangle(out, in, plane), 1);
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(out[0].vert[k].fade, in.vert[k].fade);
    }
}

TEST(xFXProximityFadeClip, TheLoneVertexKeepsItsCornerAndTheOthersTheirQuad) {
    // Vertex 1 alone under the plane 0 (fades -1, 1 after it, 1 before it): L = 1, M = 2,
    // N = 0; A and B halfway along L-M and L-N, their colours rounded to nearest.
    const xFX::tri_data in = {{vert(0, 1.0f, 255), vert(2, -1.0f, 0), vert(4, 1.0f, 255)}};
    xFX::tri_data out[3];
    ASSERT_EQ(xFX::clip_triangle(out, in, 0.0f), 3);
    const xFX::tri_vert& L = out[0].vert[0];
    const xFX::tri_vert& A = out[0].vert[1];
    const xFX::tri_vert& B = out[0].vert[2];
    EXPECT_EQ(L.pos.x, 2.0f);
    EXPECT_FLOAT_EQ(A.pos.x, 3.0f); // towards vertex 2 (x 4)
    EXPECT_FLOAT_EQ(B.pos.x, 1.0f); // towards vertex 0 (x 0)
    EXPECT_EQ(A.fade, 0.0f);
    EXPECT_EQ(B.fade, 0.0f);
    EXPECT_EQ(A.color[3], 128);
    EXPECT_FLOAT_EQ(A.u, 3.0f);
    // (A, M, N) and (N, B, A) cover the rest, in the input's winding.
    EXPECT_FLOAT_EQ(out[1].vert[0].pos.x, 3.0f);
    EXPECT_EQ(out[1].vert[1].pos.x, 4.0f);
    EXPECT_EQ(out[1].vert[2].pos.x, 0.0f);
    EXPECT_EQ(out[2].vert[0].pos.x, 0.0f);
    EXPECT_FLOAT_EQ(out[2].vert[1].pos.x, 1.0f);
    EXPECT_FLOAT_EQ(out[2].vert[2].pos.x, 3.0f);
}

namespace {

class xFXProximityFadeDraw : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(startKit(32, 32));
        OSInit();
        xMemInit();
        xMemPushBase();
        xRenderBufferInit();
        cam = std::make_unique<testCamera>(32, 32);
    }
    void TearDown() override {
        cam.reset();
        xMemPopBase(-1);
    }

    // A square 4 wide facing the camera at depth z, drawn over black with near 1, far 3;
    // the colour in the middle of the picture.
    int drawAt(float z) {
        testModel model({corners3{{{-2, -2, z}, {2, -2, z}, {2, 2, z}}},
                         corners3{{{-2, -2, z}, {2, 2, z}, {-2, 2, z}}}});
        RwRGBA black = {0, 0, 0, 255};
        RwCameraClear(cam->camera, &black, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        RwCameraBeginUpdate(cam->camera);
        setState(rwRENDERSTATECULLMODE, rwCULLMODECULLNONE);
        setState(rwRENDERSTATEZTESTENABLE, 0);
        xFXRenderProximityFade(model.inst, 1.0f, 3.0f);
        RwCameraEndUpdate(cam->camera);
        EXPECT_EQ(gRenderBuffer.count[1], 0) << "the buffer is left empty";
        return cam->pixel(16, 16)[0];
    }

    std::unique_ptr<testCamera> cam;
};

} // namespace

TEST_F(xFXProximityFadeDraw, TheModelFadesByItsDepthBetweenTheNearAndFarDistances) {
    // Fade = (z - 1) / 2: gone at 0.8 (nearer than near), opaque at 5 (beyond far), half
    // transparent at 2 (alpha 128 over black).
    EXPECT_EQ(drawAt(0.8f), 0);
    EXPECT_EQ(drawAt(5.0f), 255);
    EXPECT_NEAR(drawAt(2.0f), 128, 2);
}
