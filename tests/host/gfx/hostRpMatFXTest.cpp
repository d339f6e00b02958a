// Material effects in the drawing of atomics: an environment map added by its coefficient, a
// bump map drawn as the base texture, a UV transform moving the texture, and a dual texture
// blended over the base.
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRpRender.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qv27test;

namespace {

constexpr int kSize = 32;

// A texture of one colour, or its left half `left` and right half `right`.
RwTexture* texture(RwRGBA left, RwRGBA right) {
    RwRaster* r = RwRasterCreate(4, 4, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    uint8_t* p = RwRasterLock(r, 0, rwRASTERLOCKWRITE);
    for (int i = 0; i < 16; i++) {
        const RwRGBA& c = (i % 4) < 2 ? left : right;
        p[i * 4 + 0] = c.red;
        p[i * 4 + 1] = c.green;
        p[i * 4 + 2] = c.blue;
        p[i * 4 + 3] = c.alpha;
    }
    RwRasterUnlock(r);
    RwTexture* t = RwTextureCreate(r);
    RwTextureSetFilterMode(t, rwFILTERNEAREST);
    return t;
}

class matFX : public ::testing::Test {
  protected:
    testCamera* cam = nullptr;
    RpAtomic* atomic = nullptr;
    RpMaterial* mat = nullptr;
    RwTexture* base = nullptr;
    RwTexture* white = nullptr;

    void SetUp() override {
        ASSERT_TRUE(startKit(kSize, kSize));
        cam = new testCamera(kSize, kSize);
        // A quad filling the view at depth 5, facing the camera, u running left to right.
        RpGeometry* g = RpGeometryCreate(4, 2, rpGEOMETRYTEXTURED | rpGEOMETRYNORMALS);
        const RwV3d pos[4] = {{4, 4, 5}, {-4, 4, 5}, {4, -4, 5}, {-4, -4, 5}};
        const RwTexCoords uv[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (int i = 0; i < 4; i++) {
            g->morphTarget[0].verts[i] = pos[i];
            g->morphTarget[0].normals[i] = {0, 0, -1};
            g->texCoords[i] = uv[i];
        }
        g->triangles[0] = {{0, 1, 2}, 0};
        g->triangles[1] = {{1, 3, 2}, 0};
        base = texture({50, 50, 50, 255}, {50, 50, 50, 255});
        white = texture({255, 255, 255, 255}, {255, 255, 255, 255});
        mat = RpMaterialCreate();
        RpMaterialSetTexture(mat, base);
        hostRpGeometryAddMaterial(g, mat);
        RpMaterialDestroy(mat);
        atomic = RpAtomicCreate();
        RpAtomicSetGeometry(atomic, g, 0);
        RpGeometryDestroy(g);
        RpMatFXAtomicEnableEffects(atomic);
        ASSERT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);
    }
    void TearDown() override {
        RpAtomicDestroy(atomic);
        RwTextureDestroy(base);
        RwTextureDestroy(white);
        delete cam;
    }
    std::array<int, 4> draw(int x, int y) {
        RwRGBA c{0, 0, 0, 255};
        RwCameraClear(cam->camera, &c, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(1));
        RwRenderStateSet(rwRENDERSTATEZTESTENABLE, rwIntState(1));
        RpAtomicRender(atomic);
        RwCameraEndUpdate(cam->camera);
        const std::array<int, 4> p = cam->pixel(x, y);
        RwCameraBeginUpdate(cam->camera);
        return p;
    }
};

} // namespace

TEST_F(matFX, AnEnvironmentMapIsAddedByItsCoefficientAndABumpMapDrawsTheBase) {
    EXPECT_EQ(draw(16, 16)[0], 50);
    RpMatFXMaterialSetEffects(mat, rpMATFXEFFECTBUMPMAP);
    RpMatFXMaterialSetupBumpMap(mat, white, nullptr, 1.0f);
    EXPECT_EQ(draw(16, 16)[0], 50);
    RpMatFXMaterialSetEffects(mat, rpMATFXEFFECTENVMAP);
    RpMatFXMaterialSetupEnvMap(mat, white, nullptr, 0, 0.5f);
    // 50 + 255 x 127 / 255.
    const std::array<int, 4> lit = draw(16, 16);
    EXPECT_NEAR(lit[0], 177, 2);
    EXPECT_NEAR(lit[2], 177, 2);
    RpMatFXMaterialSetEnvMapCoefficient(mat, 0.0f);
    EXPECT_EQ(draw(16, 16)[0], 50);
    // Switched off, nothing is added.
    RpMatFXMaterialSetEnvMapCoefficient(mat, 1.0f);
    RpMatFXMaterialSetEffects(mat, rpMATFXEFFECTNULL);
    EXPECT_EQ(draw(16, 16)[0], 50);
}

TEST_F(matFX, AUVTransformMovesTheTextureAndADualTextureBlendsOverIt) {
    RwTexture* halves = texture({255, 0, 0, 255}, {0, 255, 0, 255});
    RpMaterialSetTexture(mat, halves);
    // u runs left to right: red on the left, green on the right.
    EXPECT_EQ(draw(4, 16)[0], 255);
    EXPECT_EQ(draw(28, 16)[1], 255);
    RwMatrix shift{};
    shift.right = {1, 0, 0};
    shift.up = {0, 1, 0};
    shift.at = {0, 0, 1};
    shift.pos = {0.5f, 0, 0};
    RpMatFXMaterialSetEffects(mat, rpMATFXEFFECTUVTRANSFORM);
    RpMatFXMaterialSetUVTransformMatrices(mat, &shift, nullptr);
    EXPECT_EQ(draw(4, 16)[1], 255);
    EXPECT_EQ(draw(28, 16)[0], 255);

    // The dual texture (white, opaque) over it with source-alpha blending: white wherever it
    // draws; the second matrix is its own.
    RpMatFXMaterialSetEffects(mat, rpMATFXEFFECTDUALUVTRANSFORM);
    RwTexture* half = texture({255, 255, 255, 255}, {255, 255, 255, 0});
    RpMatFXMaterialSetupDualTexture(mat, half, rwBLENDSRCALPHA, rwBLENDINVSRCALPHA);
    RpMatFXMaterialSetUVTransformMatrices(mat, &shift, nullptr);
    EXPECT_EQ(draw(4, 16), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(draw(28, 16)[0], 255); // the transparent half leaves the red
    EXPECT_EQ(draw(28, 16)[1], 0);
    RpMatFXMaterialSetUVTransformMatrices(mat, &shift, &shift);
    EXPECT_EQ(draw(4, 16)[1], 255); // its opaque half moved right
    EXPECT_EQ(draw(4, 16)[0], 0);
    EXPECT_EQ(draw(28, 16), (std::array<int, 4>{255, 255, 255, 255}));
    RpMaterialSetTexture(mat, base);
    RwTextureDestroy(halves);
    RwTextureDestroy(half);
}

TEST_F(matFX, ADestroyedTextureOrFrameIsTakenOffTheEffects) {
    RwTexture* env = texture({255, 255, 255, 255}, {255, 255, 255, 255});
    RwFrame* frame = RwFrameCreate();
    RpMatFXMaterialSetEffects(mat, rpMATFXEFFECTENVMAP);
    RpMatFXMaterialSetupEnvMap(mat, env, frame, 0, 1.0f);
    RwFrameDestroy(frame);
    EXPECT_EQ(RpMatFXMaterialGetEnvMapFrame(mat), nullptr);
    RwTextureDestroy(env);
    EXPECT_EQ(RpMatFXMaterialGetEnvMapTexture(mat), nullptr);
    EXPECT_EQ(draw(16, 16)[0], 50);
}
