// The platform camera: clip distances, fog settings and blends, and fog as drawn.
#include "platform/camera/iCamera.h"
#include "platform/render/iScrFX.h"

#include "core/math/xColor.h"
#include "core/math/xMath3.h"
#include "host/os/hostOS.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qv27test;

namespace {

// Builds a linear fog with density 1 and an opaque fog colour; every other field is left zeroed by
// the value-initialisation, so tests that need a background colour or table set them themselves.
iFogParams linearFog(float start, float stop, uint8_t r, uint8_t g, uint8_t b) {
    iFogParams f{};
    f.type = rwFOGTYPELINEAR;
    f.start = start;
    f.stop = stop;
    f.density = 1.0f;
    f.fogcolor[0] = r;
    f.fogcolor[1] = g;
    f.fogcolor[2] = b;
    f.fogcolor[3] = 255;
    return f;
}

struct iCameraTest : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(startKit(64, 48));
        // Clearing the global fog and passing 0,0 for the clip distances gives each test no fog
        // and the standard 0.1 and 400 distances, as the first test shows.
        gCameraFog = {};
        iCameraSetNearFarClip(0.0f, 0.0f);
    }
    void TearDown() override {
        gCameraFog = {};
        iCameraSetNearFarClip(0.0f, 0.0f);
        hostRwReset();
    }
};

// The virtual clock moved on to the time-base tick t.
void advanceTo(iTime t) {
    // Moves the host clock forward by the distance between the wanted tick and the current
    // time-base value, so iTimeGet then reads t; this assumes both clocks count in the same ticks.
    hostClockAdvanceTo(hostClockNow() + (t - iTimeGet()));
}

// A screen-filling quad facing the camera at depth z.
void wall(float z, uint8_t r, uint8_t g, uint8_t b) {
    RwIm3DVertex v[4];
    // Corners at ±50 on x and y cover the whole view at every depth the tests use, so the centre
    // pixel always lands on the wall.
    const float p[4][2] = {{-50, -50}, {50, -50}, {50, 50}, {-50, 50}};
    for (int i = 0; i < 4; i++) {
        RwIm3DVertexSetPos(&v[i], p[i][0], p[i][1], z);
        RwIm3DVertexSetRGBA(&v[i], r, g, b, 255);
    }
    RwIm3DTransform(v, 4, nullptr, rwIM3D_VERTEXXYZ | rwIM3D_VERTEXRGBA);
    // Four vertices as a triangle fan make the two triangles of the quad.
    RwIm3DRenderPrimitive(rwPRIMTYPETRIFAN);
    RwIm3DEnd();
}

// What a camera looking along +z shows after one wall at depth z, drawn with the fog
// in force, over a grey picture.
std::array<int, 4> drawnAt(float z) {
    RwCamera* cam = iCameraCreate(64, 48, 0);
    EXPECT_NE(cam, nullptr);
    if (cam == nullptr)
        return {};
    // Identity axes put the camera at the origin looking along +z, so the wall's z is its distance
    // from the camera.
    xMat4x3 m = g_I3;
    m.right = {1, 0, 0};
    m.up = {0, 1, 0};
    m.at = {0, 0, 1};
    m.pos = {0, 0, 0};
    iCameraUpdatePos(cam, &m);
    iCameraClear(cam, xColor_tag{90, 90, 90, 255});
    RwCameraBeginUpdate(cam);
    iCameraSetFogRenderStates();
    wall(z, 0, 0, 255);
    RwCameraEndUpdate(cam);
    const RwRaster* r = RwCameraGetRaster(cam);
    // Offset of pixel (32, 24), the centre of the 64 x 48 raster, at four bytes per pixel.
    const uint8_t* p = r->pixels + (static_cast<size_t>(24) * r->width + 32) * 4;
    std::array<int, 4> out{p[0], p[1], p[2], p[3]};
    iCameraDestroy(cam);
    return out;
}

void expectColour(const std::array<int, 4>& got, int r, int g, int b) {
    EXPECT_NEAR(got[0], r, 1);
    EXPECT_NEAR(got[1], g, 1);
    EXPECT_NEAR(got[2], b, 1);
}

} // namespace

TEST_F(iCameraTest, ClipDistancesFallBackToTheStandardOnesAndReachNewCameras) {
    float n = 0.0f, f = 0.0f;
    iCameraGetNearFarClip(n, f);
    EXPECT_FLOAT_EQ(n, 0.1f);
    EXPECT_FLOAT_EQ(f, 400.0f);
    iCameraSetNearFarClip(0.5f, 90.0f);
    RwCamera* cam = iCameraCreate(16, 16, 0);
    ASSERT_NE(cam, nullptr);
    EXPECT_FLOAT_EQ(RwCameraGetNearClipPlane(cam), 0.5f);
    EXPECT_FLOAT_EQ(RwCameraGetFarClipPlane(cam), 90.0f);
    // A view window of 1 matches a 90 degree field of view, since tan(45°) is 1.
    EXPECT_FLOAT_EQ(RwCameraGetViewWindow(cam)->x, 1.0f);
    EXPECT_FLOAT_EQ(iCameraGetFOV(cam), 90.0f);
    iCameraDestroy(cam);
    // A far distance that is not positive falls back to the standard pair too, near included.
    iCameraSetNearFarClip(0.0f, -3.0f);
    iCameraGetNearFarClip(n, f);
    EXPECT_FLOAT_EQ(n, 0.1f);
    EXPECT_FLOAT_EQ(f, 400.0f);
}

TEST_F(iCameraTest, AnotherTypeOrNoTimeReplacesTheFogAtOnce) {
    const iFogParams a = linearFog(10, 50, 10, 20, 30);
    // fogBlendStart of 0 means no blend is running: the new fog is in place at once.
    iCameraSetFogParams(&a, 2.0f); // no fog in force: another type
    EXPECT_EQ(gCameraFog.fog.stop, 50.0f);
    EXPECT_EQ(gCameraFog.fogBlendStart, 0);
    iFogParams b = linearFog(5, 25, 200, 100, 0);
    b.type = rwFOGTYPEEXPONENTIAL;
    iCameraSetFogParams(&b, 2.0f);
    EXPECT_EQ(gCameraFog.fog.type, static_cast<uint32_t>(rwFOGTYPEEXPONENTIAL));
    EXPECT_EQ(gCameraFog.fog.stop, 25.0f);
    EXPECT_EQ(gCameraFog.fogBlendStart, 0);
    b.stop = 30.0f;
    // A time of 0 replaces the fog at once even when the type stays the same.
    iCameraSetFogParams(&b, 0.0f);
    EXPECT_EQ(gCameraFog.fog.stop, 30.0f);
    EXPECT_EQ(gCameraFog.fogBlendStart, 0);
    // Ending fog.
    iCameraSetFogParams(nullptr, 1.0f);
    // Ending fog clears the blend source as well, so a later blend cannot start from the old fog.
    EXPECT_EQ(gCameraFog.fog.type, 0u);
    EXPECT_EQ(gCameraFog.fogFrom.type, 0u);
}

TEST_F(iCameraTest, ABlendMovesColoursInWholeStepsAndEndsOnTheTarget) {
    const iFogParams from = linearFog(10, 50, 0, 200, 7);
    iFogParams to = linearFog(20, 100, 255, 195, 8);
    to.bgcolor[0] = 105;
    to.table = 3;
    iCameraSetFogParams(&from, 0.0f);
    iCameraSetFogParams(&to, 1.0f);
    ASSERT_NE(gCameraFog.fogBlendStart, 0);
    // The test expects a time of 1.0 to give a blend span of a quarter of OSGetBusClock() ticks.
    EXPECT_EQ(gCameraFog.fogBlendEnd - gCameraFog.fogBlendStart,
              static_cast<int64_t>(OSGetBusClock() / 4));

    // Three tenths of the way: 76.5, 198.5, 7.3 and 31.5, all truncated.
    const int64_t tenth = (gCameraFog.fogBlendEnd - gCameraFog.fogBlendStart) / 10;
    advanceTo(gCameraFog.fogBlendStart + 3 * tenth);
    iCameraUpdateFog(nullptr, 0);
    const iFogParams& f = gCameraFog.fog;
    EXPECT_EQ(f.fogcolor[0], 76);
    EXPECT_EQ(f.fogcolor[1], 198);
    EXPECT_EQ(f.fogcolor[2], 7);
    EXPECT_EQ(f.bgcolor[0], 31);
    // Distances blend too: start 10 + 0.3 × 10 = 13 and stop 50 + 0.3 × 50 = 65, with a tolerance
    // for float rounding.
    EXPECT_NEAR(f.start, 13.0f, 0.01f);
    EXPECT_NEAR(f.stop, 65.0f, 0.05f);
    // The table is not blended; it comes from the target straight away.
    EXPECT_EQ(f.table, 3u);
    EXPECT_NE(gCameraFog.fogBlendStart, 0);

    // Once past the end, the fog snaps exactly to the target, the blend is cleared and fogFrom
    // becomes the target, so the next blend starts from it.
    advanceTo(gCameraFog.fogBlendEnd + tenth);
    iCameraUpdateFog(nullptr, 0);
    EXPECT_EQ(f.start, 20.0f);
    EXPECT_EQ(f.stop, 100.0f);
    EXPECT_EQ(f.fogcolor[0], 255);
    EXPECT_EQ(f.fogcolor[1], 195);
    EXPECT_EQ(f.fogcolor[2], 8);
    EXPECT_EQ(f.bgcolor[0], 105);
    EXPECT_EQ(gCameraFog.fogBlendStart, 0);
    EXPECT_EQ(gCameraFog.fogFrom.stop, 100.0f);
}

TEST_F(iCameraTest, LinearFogIsDrawnFromTheSettingAndClipsAtItsStop) {
    // Fog from 2 to 10 in orange over a blue wall: keep (10 - z) / 8 of the wall's colour.
    const iFogParams fog = linearFog(2, 10, 200, 100, 50);
    iCameraSetFogParams(&fog, 0.0f);
    struct row {
        float z;
        int r, g, b;
    };
    // At z = 4, (10 − 4) / 8 = 0.75 of the wall stays: blue 0.75 × 255 + 0.25 × 50 ≈ 204, red 0.25
    // × 200 = 50. At z = 1.5, before the start, the wall shows unchanged.
    for (const row& c :
         {row{1.5f, 0, 0, 255}, row{4, 50, 25, 204}, row{6, 100, 50, 153}, row{8, 150, 75, 101}}) {
        SCOPED_TRACE(c.z);
        expectColour(drawnAt(c.z), c.r, c.g, c.b);
    }
    // Beyond the stop the wall is clipped: the grey stays.
    expectColour(drawnAt(11.0f), 90, 90, 90);
}

TEST_F(iCameraTest, AStartNotBelowTheStopDrawsWithoutFogButClipsThere) {
    const iFogParams fog = linearFog(8, 8, 200, 100, 50);
    iCameraSetFogParams(&fog, 0.0f);
    // With start equal to stop the wall keeps its own colour, yet the stop still clips it.
    expectColour(drawnAt(7.0f), 0, 0, 255);
    expectColour(drawnAt(9.0f), 90, 90, 90);
    // Switching fog on for the following draws is refused while it is off.
    iCameraSetFog(true);
    // The value is preset to 1, so reading 0 proves the render state was written as off.
    RwInt32 on = 1;
    RwRenderStateGet(rwRENDERSTATEFOGENABLE, &on);
    EXPECT_EQ(on, 0);
}

TEST_F(iCameraTest, WithoutFogTheFarClipIsTheStandardOne) {
    iCameraSetNearFarClip(0.1f, 30.0f);
    RwCamera* cam = iCameraCreate(8, 8, 0);
    ASSERT_NE(cam, nullptr);
    // The camera's own far clip of 5 should be overridden: with no fog, setting the fog render
    // states puts back the standard 400.
    RwCameraSetFarClipPlane(cam, 5.0f);
    iCameraSetNearFarClip(0.0f, 0.0f);
    RwCameraBeginUpdate(cam);
    iCameraSetFogRenderStates();
    EXPECT_FLOAT_EQ(RwCameraGetFarClipPlane(cam), 400.0f);
    RwCameraEndUpdate(cam);
    iCameraDestroy(cam);
}

TEST_F(iCameraTest, BlurrinessIsKept) {
    iCameraSetBlurriness(0.25f);
    EXPECT_EQ(iCameraGetBlurriness(), 0.25f);
    iCameraSetBlurriness(0.0f);
    EXPECT_EQ(iCameraGetBlurriness(), 0.0f);
}

TEST(iCameraBlur, AmountsAboveOneGiveFullBlurAndZeroSwitchesItOff) {
    iScrFxCameraCreated(nullptr);
    // Creation sets an alpha of 144 and no front buffer.
    EXPECT_EQ(sMBD.motionBlurAlpha, 144);
    EXPECT_EQ(sMBD.motionBlurFrontBuffer, nullptr);
    const struct {
        float amount;
        uint32_t on;
        int32_t alpha;
    } rows[] = {{2.0f, 1, 254}, {0.5f, 1, 127}, {0.0f, 0, 127}, {1.0f, 1, 254}, {-1.0f, 0, 254}};
    // Amounts of 1 or more clamp to alpha 254 and 0.5 gives 127. An amount of 0 or less switches
    // blur off and leaves the alpha as it was: 127 after 0.5, and 254 after 1.0.
    for (const auto& r : rows) {
        iCameraSetBlurriness(r.amount);
        EXPECT_EQ(sMotionBlurEnabled, r.on) << r.amount;
        EXPECT_EQ(sMBD.motionBlurAlpha, r.alpha) << r.amount;
    }
    // Without a blur raster there is nothing to destroy.
    EXPECT_FALSE(iScrFxCameraDestroyed(nullptr));
    iCameraMotionBlurActivate(0);
}
