// The platform's lights: making them, pushing the wrapper's fields into the kit light, what
// they light, and a point light on a crate.
#include "platform/env/iLight.h"

#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRender.h"
#include "host/gfx/hostRpRender.h"
#include "platform/model/iModel.h"
#include "testGolden.h"
#include "testKit.h"
#include "tools/lib/mdlWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace qv27test;

namespace {

// The kit's memory, counted, with a failure on one chosen allocation.
int sLive = 0;
// Only countedMalloc moves this counter, so sFailAt picks one malloc call, counted from 0; -1
// never matches.
int sCalls = 0;
int sFailAt = -1;
void* countedMalloc(size_t size, uint32_t) {
    if (sCalls++ == sFailAt)
        return nullptr;
    sLive++;
    // A zero size is raised to 1 so a real block is returned and counted.
    return std::malloc(size ? size : 1);
}
void countedFree(void* p) {
    if (p != nullptr)
        sLive--;
    std::free(p);
}
void* countedRealloc(void* p, size_t size, uint32_t) {
    // Only a fresh block from a null pointer is a new live allocation; resizing an existing one
    // leaves the count alone.
    if (p == nullptr)
        sLive++;
    return std::realloc(p, size);
}
void* countedCalloc(size_t n, size_t size, uint32_t) {
    sLive++;
    return std::calloc(n, size);
}

class iLightTest : public ::testing::Test {
  protected:
    void SetUp() override {
        hostRwReset();
        static const RwMemoryFunctions funcs = {countedMalloc, countedFree, countedRealloc,
                                                countedCalloc};
        // Static because config keeps a pointer to mode and the engine is opened with config, so
        // both must outlive SetUp.
        static GXRenderModeObj mode = GXNtsc480IntDf;
        static RwGameCubeDeviceConfig config = {&mode, 1, 0x20000};
        RwEngineOpenParams params{&config};
        ASSERT_TRUE(RwEngineInit(&funcs, 1, 0xAE000) && RwEngineOpen(&params) && RwEngineStart());
        // Failure injection is switched off only after the engine has started, so start-up
        // allocations are counted but never fail.
        sFailAt = -1;
    }
    void TearDown() override {
        sFailAt = -1;
        hostRwReset();
    }
};

// Every field holds an odd value, so a test can tell which fields iLightCreate overwrote and which
// a refused create left alone.
iLight filled() {
    iLight l;
    l.type = 99;
    l.hw = nullptr;
    l.pos = {7, 7, 7};
    l.radius = 7;
    l.radius_sq = 49;
    l.color = {0.5f, 0.5f, 0.5f, 0.5f};
    l.dir = {7, 7, 7};
    l.coneangle = 7;
    return l;
}

} // namespace

TEST_F(iLightTest, TheThreeTypesMakeLightsOfTheirKindOnFramesInNoWorld) {
    const struct {
        uint32_t type;
        RpLightType kind;
    } rows[] = {{1, rpLIGHTPOINT}, {2, rpLIGHTSPOT}, {3, rpLIGHTSPOTSOFT}};
    for (const auto& r : rows) {
        iLight l = filled();
        ASSERT_NE(iLightCreate(&l, r.type), 0u) << r.type;
        ASSERT_NE(l.hw, nullptr);
        EXPECT_EQ(l.type, r.type);
        EXPECT_EQ(RpLightGetType(l.hw), r.kind);
        EXPECT_EQ(RpLightGetFlags(l.hw), RwUInt32(rpLIGHTLIGHTATOMICS));
        EXPECT_EQ(l.hw->world, nullptr);
        EXPECT_NE(RpLightGetFrame(l.hw), nullptr);
        // A successful create resets the wrapper: position and direction fields 0 except dir.z =
        // 1, radius and cone angle 0, and colour fields 1.
        EXPECT_EQ(l.pos.x, 0.0f);
        EXPECT_EQ(l.pos.z, 0.0f);
        EXPECT_EQ(l.radius, 0.0f);
        EXPECT_EQ(l.color.r, 1.0f);
        EXPECT_EQ(l.color.a, 1.0f);
        EXPECT_EQ(l.dir.x, 0.0f);
        EXPECT_EQ(l.dir.z, 1.0f);
        EXPECT_EQ(l.coneangle, 0.0f);
        iLightDestroy(&l);
        EXPECT_EQ(l.type, 0u);
        // Destroying frees both the light and its frame, bringing the live count back to 0.
        EXPECT_EQ(sLive, 0) << r.type;
    }
}

TEST_F(iLightTest, OtherTypesAndALightWithoutAFrameAreRefusedLeavingNothing) {
    for (uint32_t type : {0u, 4u, 0x80u}) {
        iLight l = filled();
        EXPECT_EQ(iLightCreate(&l, type), 0u) << type;
        // A refused type changes neither the type nor the radius.
        EXPECT_EQ(l.type, 99u);
        EXPECT_EQ(l.radius, 7.0f);
    }
    // The light is made, its frame is not.
    sCalls = 0;
    // The first allocation, the light, succeeds and the second, its frame, fails. Two calls and no
    // live blocks mean the light was freed again.
    sFailAt = 1;
    iLight l = filled();
    EXPECT_EQ(iLightCreate(&l, 1), 0u);
    EXPECT_EQ(sCalls, 2);
    EXPECT_EQ(sLive, 0);
    EXPECT_EQ(l.type, 99u);
    EXPECT_EQ(l.hw, nullptr);
    // No light at all.
    sCalls = 0;
    // Now the light's own allocation fails.
    sFailAt = 0;
    EXPECT_EQ(iLightCreate(&l, 2), 0u);
    EXPECT_EQ(sLive, 0);
}

TEST_F(iLightTest, ScopesChooseWhatTheLightLights) {
    iLight l;
    ASSERT_NE(iLightCreate(&l, 1), 0u);
    const struct {
        int scope;
        RwUInt32 flags;
    } rows[] = {{0, 0},
                {1, rpLIGHTLIGHTWORLD},
                {2, rpLIGHTLIGHTATOMICS},
                {3, rpLIGHTLIGHTWORLD | rpLIGHTLIGHTATOMICS},
                {4, 0},
                {-1, 0}};
    for (const auto& r : rows) {
        // Flags are set to 0xFF before each call, so an exact match shows iLightEnv replaces the
        // flags rather than adding to them. Scopes outside 1 to 3 clear them.
        RpLightSetFlags(l.hw, 0xFF);
        iLightEnv(&l, r.scope);
        EXPECT_EQ(RpLightGetFlags(l.hw), r.flags) << r.scope;
    }
    iLightDestroy(&l);
}

TEST_F(iLightTest, ModifyPushesTheFieldsItsBitsName) {
    for (uint32_t type : {1u, 2u, 3u}) {
        SCOPED_TRACE(type);
        iLight l;
        ASSERT_NE(iLightCreate(&l, type), 0u);
        l.pos = {1, 2, 3};
        l.dir = {0, -1, 0};
        l.radius = 4;
        l.color = {0.25f, 0.5f, 0.75f, 1.0f};
        l.coneangle = 0.5f;
        const RwMatrix* m = RwFrameGetMatrix(RpLightGetFrame(l.hw));

        // Bit 0x02 pushes only the radius; the frame is still at the origin.
        iLightModify(&l, 0x02);
        EXPECT_EQ(l.hw->radius, 4.0f);
        EXPECT_EQ(m->pos.x, 0.0f); // not yet placed
        // Bit 0x04 places the frame at pos with at = dir; the test expects right.x and up.y to be
        // 0 with this downward dir.
        iLightModify(&l, 0x04);
        EXPECT_EQ(m->pos.y, 2.0f);
        EXPECT_EQ(m->at.y, -1.0f);
        EXPECT_EQ(m->right.x, 0.0f);
        EXPECT_EQ(m->up.y, 0.0f);
        l.pos = {5, 6, 7};
        // Bit 0x01 moves the frame to the new pos and leaves the colour at its default 1.
        iLightModify(&l, 0x01);
        EXPECT_EQ(m->pos.z, 7.0f);
        EXPECT_EQ(l.hw->color.green, 1.0f);
        // Bit 0x08 pushes the colour.
        iLightModify(&l, 0x08);
        EXPECT_EQ(l.hw->color.red, 0.25f);
        EXPECT_EQ(l.hw->color.blue, 0.75f);
        iLightModify(&l, 0x10);
        // Bit 0x10 sets the cone angle only for the spot types; the point light keeps 0.
        EXPECT_EQ(l.hw->coneAngle, type == 1 ? 0.0f : 0.5f);

        // iLightSetPos and iLightSetColor change the kit light, not the wrapper.
        const xVec3 to = {-1, -2, -3};
        iLightSetPos(&l, &to);
        EXPECT_EQ(RwFrameGetLTM(RpLightGetFrame(l.hw))->pos.x, -1.0f);
        EXPECT_EQ(l.pos.x, 5.0f);
        const _xFColor red = {1, 0, 0, 1};
        iLightSetColor(&l, &red);
        EXPECT_EQ(l.hw->color.green, 0.0f);
        EXPECT_EQ(l.color.g, 0.5f);
        iLightDestroy(&l);
    }
    EXPECT_EQ(sLive, 0);
}

namespace {

// 8 x 8 squares of two woods.
RwTexture* readWood(const char*, const char*) {
    // The read callback ignores the names, so every texture the model asks for gets this 16 × 16
    // checker.
    RwRaster* r = RwRasterCreate(16, 16, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    uint8_t* p = RwRasterLock(r, 0, rwRASTERLOCKWRITE);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            uint8_t* t = p + (y * 16 + x) * 4;
            // Cells are 4 texels wide, so the colour flips every 4 texels in x and in y.
            const bool light = ((x / 4) + (y / 4)) % 2 == 0;
            t[0] = light ? 200 : 120;
            t[1] = light ? 140 : 80;
            t[2] = light ? 70 : 40;
            t[3] = 255;
        }
    RwRasterUnlock(r);
    RwTexture* t = RwTextureCreate(r);
    RwTextureSetFilterMode(t, rwFILTERNEAREST);
    return t;
}

} // namespace

TEST(iLightPicture, APointLightPlacedBesideACrateLightsItsNearCorner) {
    ASSERT_TRUE(startKit(64, 64));
    RwTextureSetReadCallBack(readWood);
    {
        testCamera cam(64, 64);
        const RwV2d window = {0.5f, 0.5f};
        RwCameraSetViewWindow(cam.camera, &window);
        const RwBBox box = {{100, 100, 100}, {-100, -100, -100}};
        RpWorld* world = RpWorldCreate(&box);
        RpWorldAddCamera(world, cam.camera);
        iLightInit(world);
        EXPECT_EQ(gLightWorld, world);

        mdlClump c =
            mdlBox({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, {255, 255, 255, 255}, "crate_wood");
        // With no prelit colours and a modulated material, only dynamic lights colour the crate,
        // so the light alone decides what appears.
        c.geometries[0].prelit.clear();
        c.geometries[0].modulate = true;
        std::vector<uint8_t> file = mdlWriteClump(c);
        RpAtomic* crate = iModelFileNew(file.data(), uint32_t(file.size()));
        ASSERT_NE(crate, nullptr);
        // Turned to show its front, right and top faces, 2.2 in front of the camera.
        const float yaw = 0.6f, pitch = 0.35f;
        RwMatrix m = {};
        // A rotation by yaw about y followed by pitch; the three rows stay orthonormal.
        m.right = {std::cos(yaw), 0.0f, -std::sin(yaw)};
        m.up = {std::sin(yaw) * std::sin(pitch), std::cos(pitch), std::cos(yaw) * std::sin(pitch)};
        m.at = {std::sin(yaw) * std::cos(pitch), -std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
        m.pos = {0.0f, 0.0f, 2.2f};
        RwFrameTransform(RpAtomicGetFrame(crate), &m, rwCOMBINEREPLACE);

        // A warm point light of radius 2 above and in front of the crate, a little to the left.
        iLight light;
        ASSERT_NE(iLightCreate(&light, ILIGHT_TYPE_POINT), 0u);
        light.radius = 2.0f;
        light.color = {1.0f, 0.85f, 0.6f, 1.0f};
        // Radius and colour are pushed to the kit light here; the position goes straight to its
        // frame just below.
        iLightModify(&light, ILIGHT_MODIFY_RADIUS | ILIGHT_MODIFY_COLOR);
        const xVec3 at = {-0.2f, 0.8f, 1.3f};
        iLightSetPos(&light, &at);
        // The light must be in the world that holds the camera before the crate is rendered.
        RpWorldAddLight(gLightWorld, light.hw);

        RwRGBA grey{40, 40, 60, 255};
        RwCameraClear(cam.camera, &grey, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        ASSERT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
        RwRenderStateSet(rwRENDERSTATECULLMODE, rwIntState(rwCULLMODECULLBACK));
        RpAtomicRender(crate);
        RwCameraEndUpdate(cam.camera);
        expectGoldenPicture("crate_point_light", cam.picture(), 64, 64);

        // Lighting only the world, it leaves the crate black.
        iLightEnv(&light, ILIGHT_ENV_WORLD);
        RwCameraClear(cam.camera, &grey, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        ASSERT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
        RpAtomicRender(crate);
        RwCameraEndUpdate(cam.camera);
        // The centre pixel is on the crate, and with no atomic lighting and no prelit colour it
        // renders black.
        EXPECT_EQ(cam.pixel(32, 32), (std::array<int, 4>{0, 0, 0, 255}));

        iLightDestroy(&light);
        iModelUnload(crate);
        RpWorldDestroy(world);
        // The world is already destroyed, so the light world is reset to null.
        iLightInit(nullptr);
    }
    RwTextureSetReadCallBack(nullptr);
    // Restores the render states changed here, such as back-face culling, for later tests.
    hostRenderResetStates();
}
