// Projected shadows: the shadow camera's placement and picture, the vertical cache's level
// triangles, heights and receivers, and the projection onto the floor and onto a receiver.
#include "core/fx/xShadow.h"

#include "core/model/xModel.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRpCollision.h"
#include "host/gfx/hostRwRaster.h"
#include "platform/model/iModel.h"
#include "shadowFixture.h"

#include <cmath>

using namespace qv27test;

namespace {

// A square caster or receiver: `half` wide each way in the x-z plane at height y of its own
// space, facing up (or down), with `materials` materials; lit (so black without lights) or
// prelit white and textured with `texture` on material 0.
struct squareModel {
    RpAtomic* atomic = nullptr;
    RwFrame* frame = nullptr;
    xMat4x3 mat = g_I3;
    xModelInstance inst{};

    squareModel(float half, float y, bool up, int materials, RwTexture* texture = nullptr,
                bool lit = true) {
        const RwUInt32 format =
            lit ? (rpGEOMETRYLIGHT | rpGEOMETRYNORMALS)
                : (rpGEOMETRYPRELIT | (texture != nullptr ? rpGEOMETRYTEXTURED : 0u));
        RpGeometry* g = RpGeometryCreate(4, 2, format);
        RpMorphTarget* mt = RpGeometryGetMorphTarget(g, 0);
        const RwV3d v[4] = {{-half, y, -half}, {half, y, -half}, {half, y, half}, {-half, y, half}};
        for (int i = 0; i < 4; i++) {
            mt->verts[i] = v[i];
            if (mt->normals != nullptr)
                mt->normals[i] = {0.0f, up ? 1.0f : -1.0f, 0.0f};
            if (g->preLitLum != nullptr)
                g->preLitLum[i] = {255, 255, 255, 255};
            if (g->texCoords != nullptr)
                g->texCoords[i] = {0.5f, 0.5f};
        }
        // (v1 - v0) x (v2 - v0) of (0, 3, 1) points up.
        const RwUInt16 t[2][3] = {{0, 3, 1}, {1, 3, 2}};
        for (int k = 0; k < 2; k++)
            for (int i = 0; i < 3; i++)
                g->triangles[k].vertIndex[i] = up ? t[k][i] : t[k][2 - i];
        for (int m = 0; m < materials; m++) {
            RpMaterial* mat = RpMaterialCreate();
            mat->color = {255, 255, 255, 255};
            if (m == 0 && texture != nullptr)
                RpMaterialSetTexture(mat, texture);
            hostRpGeometryAddMaterial(g, mat);
            RpMaterialDestroy(mat);
        }
        hostRpGeometryComputeSphere(g);
        atomic = RpAtomicCreate();
        RpAtomicSetGeometry(atomic, g, 0);
        RpGeometryDestroy(g);
        frame = RwFrameCreate();
        RpAtomicSetFrame(atomic, frame);
        inst.Atomic = atomic;
        inst.Mat = &mat;
        inst.Flags = XMODEL_BOUNDED;
    }
    ~squareModel() {
        RpAtomicSetFrame(atomic, nullptr);
        RpAtomicDestroy(atomic);
        RwFrameDestroy(frame);
    }
};

RwTexture* solidTexture(uint8_t r, uint8_t g, uint8_t b) {
    RwRaster* ras = RwRasterCreate(4, 4, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    uint8_t* p = RwRasterLock(ras, 0, rwRASTERLOCKWRITE);
    for (int i = 0; i < 16; i++) {
        p[i * 4] = r;
        p[i * 4 + 1] = g;
        p[i * 4 + 2] = b;
        p[i * 4 + 3] = 255;
    }
    RwRasterUnlock(ras);
    RwTexture* t = RwTextureCreate(ras);
    RwTextureSetFilterMode(t, rwFILTERNEAREST);
    return t;
}

std::array<int, 4> texel(int x, int y) {
    const RwRaster* r = xShadowCameraRaster();
    const uint8_t* p = r->pixels + (static_cast<size_t>(y) * r->width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

void renderModel(void* m) {
    xShadowModelRender(static_cast<xModelInstance*>(m));
}

class shadowCamera : public shadowScene {
  protected:
    void SetUp() override {
        shadowScene::SetUp();
        ASSERT_TRUE(startKit(160, 160));
        xShadowInit();
        ASSERT_NE(xShadowCameraGet(), nullptr);
        setState(rwRENDERSTATECULLMODE, rwCULLMODECULLNONE);
    }
    void TearDown() override {
        if (RwCameraGetCurrentCamera() != nullptr)
            RwCameraEndUpdate(RwCameraGetCurrentCamera());
        xShadowShutdown();
        shadowScene::TearDown();
    }
    static void lookDown(xVec3 at) {
        xVec3 down = {0.0f, -1.0f, 0.0f};
        xShadowSetLight(&at, &down, 1.0f);
    }
};

} // namespace

// The graphics start-up starts the shadows twice in one power-on: the second start replaces
// the first one's camera and its two rasters, and loses none of them.
TEST_F(shadowCamera, ASecondStartReplacesTheFirstOnesCameraAndRasters) {
    const int32_t rasters = hostRwRastersAlive();
    xShadowInit();
    ASSERT_NE(xShadowCameraGet(), nullptr);
    ASSERT_NE(xShadowCameraRaster(), nullptr);
    EXPECT_EQ(hostRwRastersAlive(), rasters);
    xShadowShutdown();
    EXPECT_EQ(hostRwRastersAlive(), rasters - 2); // the texture and the depth buffer
    EXPECT_EQ(xShadowCameraGet(), nullptr);
}

TEST_F(shadowCamera, RadiusTwoStandsTheCameraFarAlongTheLightWithTightPlanes) {
    RwCamera* cam = xShadowCameraGet();
    EXPECT_EQ(RwCameraGetRaster(cam)->width, 128);
    EXPECT_EQ(RwCameraGetRaster(cam)->height, 128);
    EXPECT_FLOAT_EQ(RwCameraGetViewWindow(cam)->x, 0.0017453310f);

    lookDown({3, 4, 5});
    xVec3 centre = {1, 2, 3};
    xShadowCameraUpdate(nullptr, [](void*) {}, &centre, 2.0f, 0);
    const RwMatrix* m = RwFrameGetMatrix(RwCameraGetFrame(cam));
    EXPECT_NEAR(m->at.y, -1.0f, 1e-6);
    EXPECT_NEAR(m->pos.x, 1.0f, 1e-3);
    EXPECT_NEAR(m->pos.y, 2.0f + 1145.916f, 1e-2);
    EXPECT_NEAR(m->pos.z, 3.0f, 1e-3);
    EXPECT_NEAR(RwCameraGetNearClipPlane(cam), 1143.916f, 1e-2);
    EXPECT_NEAR(RwCameraGetFarClipPlane(cam), 1147.916f, 1e-2);
    EXPECT_FLOAT_EQ(gShadowObjectRadius, 2.0f);
}

TEST_F(shadowCamera, TheSilhouetteIsBrightOnBlackOrTheCasterOnWhite) {
    squareModel caster(0.5f, 0.0f, true, 1);
    xVec3 centre = {0, 0, 0};

    lookDown(centre);
    xShadowCameraUpdate(&caster.inst, renderModel, &centre, 2.0f, 0);
    EXPECT_EQ(texel(64, 64), (std::array<int, 4>{255, 255, 255, 255})); // the caster, inverted
    EXPECT_EQ(texel(4, 4), (std::array<int, 4>{0, 0, 0, 255}));       // the free ground
    EXPECT_EQ(texel(127, 127), (std::array<int, 4>{0, 0, 0, 255}));   // the border too

    xShadowCameraUpdate(&caster.inst, renderModel, &centre, 2.0f, 1);
    EXPECT_EQ(texel(64, 64), (std::array<int, 4>{0, 0, 0, 255})); // black: no light
    EXPECT_EQ(texel(4, 4), (std::array<int, 4>{255, 255, 255, 0}));
    // The square is 1 of the 4 units across: 32 texels.
    int dark = 0;
    for (int x = 0; x < 128; x++)
        dark += texel(x, 64)[0] == 0;
    EXPECT_NEAR(dark, 32, 2);
}

TEST_F(shadowCamera, TheVisibleFrameIsLeftAsItWas) {
    testCamera game(160, 160);
    const RwRGBA blue = {10, 20, 200, 255};
    RwCameraClear(game.camera, &blue, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    ASSERT_EQ(RwCameraBeginUpdate(game.camera), game.camera);
    const std::vector<uint8_t> before = game.picture();
    squareModel caster(0.5f, 0.0f, true, 1);
    xVec3 centre = {0, 0, 0};
    lookDown(centre);
    xShadowCameraUpdate(&caster.inst, renderModel, &centre, 2.0f, 0);
    EXPECT_EQ(RwCameraGetCurrentCamera(), game.camera); // its update goes on
    RwCameraEndUpdate(game.camera);
    EXPECT_EQ(game.picture(), before);
}

TEST_F(shadowCamera, NineMaterialsKeepTheirTexturesEightLoseThem) {
    RwTexture* red = solidTexture(255, 0, 0);
    xVec3 centre = {0, 0, 0};
    lookDown(centre);
    const struct {
        int materials;
        std::array<int, 4> seen;
    } rows[] = {{8, {255, 255, 255, 255}}, {9, {255, 0, 0, 255}}};
    for (const auto& r : rows) {
        squareModel caster(0.5f, 0.0f, true, r.materials, red, false);
        xShadowCameraUpdate(&caster.inst, renderModel, &centre, 2.0f, 1);
        EXPECT_EQ(texel(64, 64), r.seen) << r.materials;
        // The texture is back on the material afterwards.
        EXPECT_EQ(RpGeometryGetMaterial(RpAtomicGetGeometry(caster.atomic), 0)->texture, red);
    }
    RwTextureDestroy(red);
}

// ---- The vertical cache ---------------------------------------------------------------------

class verticalCache : public shadowScene {
  protected:
    xShadowCache cache{};
};

TEST_F(verticalCache, AFlatFloorGivesFiveEqualHeightsAndRaisesTheBoxBottom) {
    level->add(floorTris(0.5f));
    // Receivers: one just above h - 1 = -0.5 and one below it, both inside the first box.
    const std::vector<corners3> none = {};
    shadowEnt near(none, {0, -0.3f, 0}, 0.3f, XBASE_KEEP);
    shadowEnt below(none, {0.5f, -3.0f, 0}, 1.0f, XBASE_KEEP);
    xVec3 c = {0, 3, 0};
    xShadowVertical_FillCache(&cache, &c, 1.0f, 10.0f, 0.0871557f);
    EXPECT_EQ(cache.polyCount, 2);
    EXPECT_EQ(cache.hasPolys, 1);
    for (float h : cache.floorHeight)
        EXPECT_FLOAT_EQ(h, 0.5f);
    ASSERT_EQ(cache.entCount, 1);
    EXPECT_EQ(cache.ent[0], &near.ent);
    EXPECT_EQ(cache.hasEnts, 1);
    EXPECT_FLOAT_EQ(cache.poly[0].normY, 1.0f);
}

TEST_F(verticalCache, NothingWithinDepthPutsTheFloorDepthBelowTheCentre) {
    // No level: h = c.y - depth = -1; the box bottom rises from -3 to -2.
    const std::vector<corners3> none = {};
    shadowEnt low(none, {0, -2.6f, 0}, 0.5f, XBASE_KEEP);
    shadowEnt high(none, {1, -1.8f, 0}, 0.5f, XBASE_KEEP);
    xVec3 c = {0, 3, 0};
    xShadowVertical_FillCache(&cache, &c, 2.0f, 4.0f, 0.0871557f);
    EXPECT_EQ(cache.polyCount, 0);
    for (float h : cache.floorHeight)
        EXPECT_EQ(h, -1.0e38f);
    ASSERT_EQ(cache.entCount, 1);
    EXPECT_EQ(cache.ent[0], &high.ent);
}

TEST_F(verticalCache, SteepOrUnmarkedTrianglesAreNotStored) {
    const float a = 86.0f * 3.14159265f / 180.0f;
    level->add({planeTri({0, 0, 0}, {-std::sin(a), std::cos(a), 0}, 0, 0x0C),     // too steep
                planeTri({0, -1, 0}, {0, 1, 0}, 0, 0x04),                         // no 0x08
                planeTri({0, -2, 0}, {0, 1, 0}, 0, 0x0C)});                       // stored
    xVec3 c = {0, 3, 0};
    xShadowVertical_FillCache(&cache, &c, 1.0f, 10.0f, 0.0871557f);
    ASSERT_EQ(cache.polyCount, 1);
    EXPECT_FLOAT_EQ(cache.poly[0].vert0.y, -2.0f);
    EXPECT_FLOAT_EQ(cache.floorHeight[0], -2.0f);
}

TEST_F(verticalCache, The17thReceiverEndsTheWalkAndThe257thTriangleDrops) {
    std::vector<collTreeTriangle> tris;
    for (int i = 0; i < 260; i++)
        tris.push_back(planeTri({0, -0.01f * i, 0}, {0, 1, 0}, 0, 0x0C, 2.0f));
    level->add(tris);
    const std::vector<corners3> none = {};
    std::vector<std::unique_ptr<shadowEnt>> ents;
    for (int i = 0; i < 20; i++)
        ents.push_back(std::make_unique<shadowEnt>(none, xVec3{0.05f * i, 0.5f, 0}, 0.3f,
                                                   XBASE_KEEP));
    xVec3 c = {0, 1, 0};
    xShadowVertical_FillCache(&cache, &c, 1.0f, 5.0f, 0.0871557f);
    EXPECT_EQ(cache.polyCount, 256);
    EXPECT_EQ(cache.entCount, 16);

    // The caster itself is never its own receiver.
    sEntSelf = &ents[0]->ent;
    xShadowVertical_FillCache(&cache, &c, 1.0f, 5.0f, 0.0871557f);
    for (int i = 0; i < cache.entCount; i++)
        EXPECT_NE(cache.ent[i], &ents[0]->ent);
    sEntSelf = nullptr;
    // Without the level: no triangles, the receivers all the same.
    sCastEnvironment = 0;
    xShadowVertical_FillCache(&cache, &c, 1.0f, 5.0f, 0.0871557f);
    sCastEnvironment = 1;
    EXPECT_EQ(cache.polyCount, 0);
    EXPECT_EQ(cache.entCount, 16);
}

TEST_F(verticalCache, ABigReceiverCountsOnlyWhenATriangleLiesWithinTheRadius) {
    // Two receivers of bounding radius 5 whose spheres both reach the box: one's triangles
    // lie 4 to 6 units off to the side (outside the circle of radius 1 round the caster),
    // the other's right under it.
    const struct {
        float x0;
        bool receiver;
    } rows[] = {{4.0f, false}, {-1.0f, true}};
    for (const auto& r : rows) {
        const float x1 = r.x0 + 2.0f;
        const std::vector<corners3> tris = {{{{r.x0, 0, -1}, {r.x0, 0, 1}, {x1, 0, -1}}},
                                            {{{x1, 0, -1}, {r.x0, 0, 1}, {x1, 0, 1}}}};
        shadowEnt big(tris, {0, 0, 0}, 6.0f, XBASE_KEEP);
        RpCollTree tree{};
        tree.bbox = {{x1, 0, 1}, {r.x0, 0, -1}};
        tree.numTriangles = 2;
        big.model->geom.collTree = &tree;
        iModelSetBoundRadius(big.model->inst.Atomic, 5.0f);
        xVec3 c = {0, 3, 0};
        xShadowVertical_FillCache(&cache, &c, 1.0f, 10.0f, 0.0871557f);
        EXPECT_EQ(cache.entCount, r.receiver ? 1 : 0) << r.x0;
        big.model->geom.collTree = nullptr;
    }
}

// ---- Projection -----------------------------------------------------------------------------

class projection : public shadowCamera {
  protected:
    // A projector 5 above the origin looking down, over a square of radius 4.
    RwMatrix projector{};
    void SetUp() override {
        shadowCamera::SetUp();
        projector.right = {1, 0, 0};
        projector.up = {0, 0, 1};
        projector.at = {0, -1, 0};
        projector.pos = {0, 5, 0};
        gShadowObjectRadius = 4.0f;
    }
};

TEST_F(projection, DarkenAndMultiplyModesOnTheFloor) {
    RwTexture* white = solidTexture(255, 255, 255);
    RwTexture* black = solidTexture(0, 0, 0);
    xShadowCache cache{};
    cache.polyCount = 2;
    const std::vector<collTreeTriangle> tris = floorTris(0.0f, 3.0f);
    for (int k = 0; k < 2; k++) {
        cache.poly[k].vert0 = {tris[k].corner[0][0], tris[k].corner[0][1], tris[k].corner[0][2]};
        cache.poly[k].vert1 = {tris[k].corner[1][0], tris[k].corner[1][1], tris[k].corner[1][2]};
        cache.poly[k].vert2 = {tris[k].corner[2][0], tris[k].corner[2][1], tris[k].corner[2][2]};
        cache.poly[k].normY = 1.0f;
    }
    const struct {
        float opacity;
        RwTexture* tex;
        int expect;
    } rows[] = {
        {0.3f, white, 141},  // 200 x (1 - 76/255)
        {-0.3f, white, 60},  // 200 x 76/255
        {-0.3f, black, 0},   // black texels turn the floor black
        {0.3f, black, 200},  // nothing to darken by
    };
    for (const auto& r : rows) {
        downCamera cam(64);
        const RwRGBA grey = {200, 200, 200, 255};
        RwCameraClear(cam.camera, &grey, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        ASSERT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
        xShadowVertical_DrawCache(&cache, r.opacity, 0.0f, 0, &projector, r.tex->raster);
        RwCameraEndUpdate(cam.camera);
        EXPECT_NEAR(cam.pixel(32, 32)[0], r.expect, 2) << r.opacity;
        EXPECT_EQ(cam.pixel(1, 1)[0], 200); // beyond the floor polygons
    }
    RwTextureDestroy(white);
    RwTextureDestroy(black);
}

TEST_F(projection, AReceiverTakesItOnlyOnFacesTurnedToTheProjector) {
    RwTexture* white = solidTexture(255, 255, 255);
    squareModel up(1.0f, 0.0f, true, 1);
    squareModel down(1.0f, 0.0f, false, 1);
    up.mat.pos = {2, 0, 0};
    down.mat.pos = {-2, 0, 0};
    xEnt a{}, b{};
    a.model = &up.inst;
    b.model = &down.inst;
    downCamera cam(64);
    const RwRGBA grey = {200, 200, 200, 255};
    RwCameraClear(cam.camera, &grey, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    ASSERT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
    xShadowReceiveShadow(&a, 0.3f, 0, &projector, white->raster);
    xShadowReceiveShadow(&b, 0.3f, 0, &projector, white->raster);
    RwCameraEndUpdate(cam.camera);
    // The camera's right axis is world +x, shown towards the left of the screen.
    EXPECT_NEAR(cam.pixel(32 - 6, 32)[0], 141, 2); // x = +2: facing up, darkened
    EXPECT_EQ(cam.pixel(32 + 6, 32)[0], 200);      // x = -2: facing down, nothing
    RwTextureDestroy(white);
}

TEST_F(shadowCamera, TheShadowTextureLandsUnderTheCasterFromTheShadowCamera) {
    level->add(floorTris(0.0f, 10.0f));
    squareModel caster(1.0f, 0.0f, true, 1);
    caster.mat.pos = {0, 2, 0};
    xVec3 centre = {0, 2, 0};
    xVec3 above = {0, 3, 0};
    xVec3 down = {0, -1, 0};
    xShadowSetLight(&above, &down, 1.0f);
    xShadowCache cache{};
    xShadowVertical_FillCache(&cache, &centre, 2.0f, 10.0f, 0.0871557f);
    ASSERT_EQ(cache.polyCount, 2);

    downCamera cam(64);
    const RwRGBA grey = {200, 200, 200, 255};
    RwCameraClear(cam.camera, &grey, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    ASSERT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
    xShadowCameraUpdate(&caster.inst, renderModel, &centre, 2.0f, 0);
    xShadowVertical_DrawCache(&cache, 0.3f, 0.0f, 0, nullptr, nullptr);
    RwCameraEndUpdate(cam.camera);
    // Under the 2-unit caster the floor darkens to 70 %; 1.6 units off to the side it does not.
    EXPECT_NEAR(cam.pixel(32, 32)[0], 141, 2);
    EXPECT_EQ(cam.pixel(32 + 5, 32)[0], 200);
}

TEST_F(shadowCamera, BeyondTheSquareTheFloorTakesTheTexturesClampedEdge) {
    // Drawn from the shadow camera over a floor wider than the texture's square: a caster
    // inside the square leaves the floor beyond it as it was (the texture's edge is black);
    // one wider than the square whitens the edge, which clamped addressing repeats beyond
    // the square, so the floor there darkens as under the caster.
    level->add(floorTris(0.0f, 10.0f));
    const struct {
        float half;
        int beyond; // 4 units off the caster, 2 beyond the square's edge
    } rows[] = {{1.0f, 200}, {3.0f, 141}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.half);
        squareModel caster(r.half, 0.0f, true, 1);
        caster.mat.pos = {0, 2, 0};
        xVec3 centre = {0, 2, 0};
        lookDown({0, 3, 0});
        xShadowCache cache{};
        xShadowVertical_FillCache(&cache, &centre, 2.0f, 10.0f, 0.0871557f);
        ASSERT_EQ(cache.polyCount, 2);
        downCamera cam(64);
        const RwRGBA grey = {200, 200, 200, 255};
        RwCameraClear(cam.camera, &grey, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        ASSERT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
        xShadowCameraUpdate(&caster.inst, renderModel, &centre, 2.0f, 0);
        xShadowVertical_DrawCache(&cache, 0.3f, 0.0f, 0, nullptr, nullptr);
        RwCameraEndUpdate(cam.camera);
        EXPECT_NEAR(cam.pixel(32, 32)[0], 141, 2);
        EXPECT_NEAR(cam.pixel(32 + 13, 32)[0], r.beyond, 2);
        EXPECT_NEAR(cam.pixel(32, 32 - 13)[0], r.beyond, 2);
    }
}

TEST_F(shadowCamera, AProjectionLeavesTheDepthBufferSoASecondOneLandsToo) {
    // A projector of its own darkens the whole floor polygon; the shadow camera's texture
    // then darkens it again under the caster, with depth writes on as a frame leaves them.
    level->add(floorTris(0.0f, 10.0f));
    squareModel caster(1.0f, 0.0f, true, 1);
    caster.mat.pos = {0, 2, 0};
    xVec3 centre = {0, 2, 0};
    lookDown({0, 3, 0});
    xShadowCache cache{};
    xShadowVertical_FillCache(&cache, &centre, 2.0f, 10.0f, 0.0871557f);
    ASSERT_EQ(cache.polyCount, 2);
    RwTexture* white = solidTexture(255, 255, 255);
    RwMatrix projector{};
    projector.right = {1, 0, 0};
    projector.up = {0, 0, 1};
    projector.at = {0, -1, 0};
    projector.pos = {0, 5, 0};

    downCamera cam(64);
    const RwRGBA grey = {200, 200, 200, 255};
    RwCameraClear(cam.camera, &grey, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    const float cleared = cam.depth(32, 32);
    ASSERT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
    setState(rwRENDERSTATEZWRITEENABLE, 1);
    gShadowObjectRadius = 20.0f;
    xShadowVertical_DrawCache(&cache, 0.3f, 0.0f, 0, &projector, white->raster);
    xShadowCameraUpdate(&caster.inst, renderModel, &centre, 2.0f, 0);
    xShadowVertical_DrawCache(&cache, 0.3f, 0.0f, 0, nullptr, nullptr);
    RwInt32 zWrite = 0;
    RwRenderStateGet(rwRENDERSTATEZWRITEENABLE, &zWrite);
    RwCameraEndUpdate(cam.camera);
    EXPECT_EQ(zWrite, 1); // put back
    for (int dx : {-2, 0, 2})
        for (int dy : {-2, 0, 2}) {
            EXPECT_NEAR(cam.pixel(32 + dx, 32 + dy)[0], 99, 2) << dx << "," << dy; // twice
            EXPECT_EQ(cam.depth(32 + dx, 32 + dy), cleared);
        }
    EXPECT_NEAR(cam.pixel(32 + 13, 32)[0], 141, 2); // once: beyond the caster's square
    RwTextureDestroy(white);
}
