// Action lines: registration in the eight slots, the countdown, what a line is drawn with,
// and the texture found by its name and type.
#include "game/fx/zActionLine.h"

#include "../assetPackTest.h"
#include "testKit.h"

#include <gtest/gtest.h>

using namespace assetpack;

namespace {

// Reader for "RWTX" assets in the test pack: the first data byte gives the side of a square 8888
// raster, so the asset {8} below yields an 8 by 8 texture, returned with its size reported through
// outsize.
void* readTexture(void*, uint32_t, void* data, uint32_t size, uint32_t* outsize) {
    // An empty asset has no side byte, so it loads as null instead of reading past the data.
    if (size < 1)
        return nullptr;
    const int side = static_cast<const uint8_t*>(data)[0];
    RwRaster* r = RwRasterCreate(side, side, 0, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    *outsize = sizeof(RwTexture);
    return RwTextureCreate(r);
}
// Destroys the texture that readTexture returned.
void unloadTexture(void* data, uint32_t) {
    RwTextureDestroy(static_cast<RwTexture*>(data));
}
// Asset types handed to load: "RWTX" goes through the reader above, "RAW " lets a test give the
// texture's name under another type, and the empty row comes last.
const PKRAssetType sTypes[] = {
    {code("RWTX"), readTexture, nullptr, unloadTexture}, typeRow("RAW "), PKRAssetType{}};

// A quad two units wide and one high at depth z, with flags and time value-initialized; corners
// run left bottom, left top, right bottom, right top, the order a triangle strip takes, and the
// strip test expects them back as vertex positions in that order.
zActionLine line(float z) {
    zActionLine l{};
    l.corners[0] = {-1.0f, 0.0f, z};
    l.corners[1] = {-1.0f, 1.0f, z};
    l.corners[2] = {1.0f, 0.0f, z};
    l.corners[3] = {1.0f, 1.0f, z};
    return l;
}

// The action-line slots keep the addresses of each test's local lines, so TearDown exits the scene
// before those locals are gone.
class zActionLineTest : public fixture {
  protected:
    qv27test::testCamera* cam = nullptr;
    void SetUp() override {
        fixture::SetUp();
        ASSERT_TRUE(qv27test::startKit());
        cam = new qv27test::testCamera(32, 32);
        // Replaces the camera's translation, putting it at y 0.5 and z -4, four and five units
        // along z from quads made at depths 0 and 1.
        const RwV3d back{0.0f, 0.5f, -4.0f};
        RwFrameTranslate(cam->frame, &back, rwCOMBINEREPLACE);
    }
    void TearDown() override {
        zActionLineSceneExit();
        delete cam;
        // The raster state and the fault setting are process-wide, so they are put back before the
        // next test checks them.
        RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
        hostRwSetFaults(0);
        fixture::TearDown();
    }
    // One render: how many strips were drawn, and the texture state it left.
    int render(RwRaster** raster = nullptr) {
        // Drawing needs an open camera update; a failure shows as a mismatch and the count still
        // runs.
        EXPECT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);
        hostIm3DLogStart();
        zActionLineRender();
        size_t n = 0;
        const hostIm3DCall* calls = hostIm3DLogCalls(&n);
        int strips = 0;
        // Only triangle-strip render calls count, so the transform before each draw is left out
        // and one line gives 1.
        for (size_t i = 0; i < n; i++)
            strips += calls[i].kind == HOST_IM3D_RENDER && calls[i].type == rwPRIMTYPETRISTRIP;
        hostIm3DLogStop();
        // Read before the update ends, as the render left it.
        if (raster != nullptr)
            RwRenderStateGet(rwRENDERSTATETEXTURERASTER, raster);
        RwCameraEndUpdate(cam->camera);
        return strips;
    }
};

TEST_F(zActionLineTest, EmptySlotsOnlySetTheTexture) {
    load({asset("ACTIONLINES", "RWTX", {8})}, sTypes);
    zActionLineInit();
    ASSERT_NE(zActionLineRaster(), nullptr);
    EXPECT_EQ(zActionLineRaster()->width, 8);
    // Clearing the raster first means that finding the action-line raster afterwards shows a
    // render with no registered lines still sets it.
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
    RwRaster* set = nullptr;
    EXPECT_EQ(render(&set), 0);
    EXPECT_EQ(set, zActionLineRaster());
    zActionLineUpdate(0.5f); // nothing to count down
}

TEST_F(zActionLineTest, ALineIsDrawnUntilItsTimeRunsOut) {
    zActionLineInit();
    zActionLine l = line(0.0f);
    // Registering switches bit 1 of the line's flags on, the bit that decides whether it is drawn.
    ASSERT_TRUE(zActionLineAdd(&l, 0.5f));
    EXPECT_EQ(l.flags & 1u, 1u);
    EXPECT_EQ(render(), 1);
    // 0.125 s frames: drawn after the first three, not from the fourth.
    for (int f = 1; f <= 3; f++) {
        // From 0.5, three frames leave 0.375, 0.25 and 0.125, each still above zero, so the line
        // is still drawn.
        zActionLineUpdate(0.125f);
        EXPECT_EQ(render(), 1) << "frame " << f;
    }
    // The fourth frame takes the time to 0, which clears bit 1 and stops the drawing.
    zActionLineUpdate(0.125f);
    EXPECT_EQ(l.flags & 1u, 0u);
    EXPECT_EQ(render(), 0);
    // Still registered: the owner switches it on again.
    l.flags |= 1u;
    l.time = 0.25f;
    EXPECT_EQ(render(), 1);
}

TEST_F(zActionLineTest, AStripOfHalfTransparentWhite) {
    zActionLineInit();
    zActionLine l = line(1.0f);
    ASSERT_TRUE(zActionLineAdd(&l, 1.0f));
    // The log is read here rather than through render() because the call checked is the first one,
    // the transform of the four vertices.
    ASSERT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);
    hostIm3DLogStart();
    zActionLineRender();
    size_t n = 0;
    const hostIm3DCall* calls = hostIm3DLogCalls(&n);
    ASSERT_GE(n, 1u);
    EXPECT_EQ(calls[0].kind, HOST_IM3D_TRANSFORM);
    EXPECT_EQ(calls[0].vertices, 4u);
    EXPECT_EQ(calls[0].transformFlags, 0x19u) << "texture coordinates, positions, colours";
    hostIm3DLogStop();
    RwCameraEndUpdate(cam->camera);
    // The strip buffer keeps the vertices last filled, so it can be read after the camera update
    // has ended.
    const RwIm3DVertex* v = zActionLineStrip();
    const float uv[4][2] = {{0, 0}, {0, 0}, {1, 0}, {1, 1}};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(v[i].color, RwRGBAPack(255, 255, 255, 128));
        EXPECT_FLOAT_EQ(v[i].u, uv[i][0]);
        EXPECT_FLOAT_EQ(v[i].v, uv[i][1]);
        EXPECT_FLOAT_EQ(v[i].objVertex.x, l.corners[i].x);
        EXPECT_FLOAT_EQ(v[i].objVertex.y, l.corners[i].y);
        EXPECT_FLOAT_EQ(v[i].objVertex.z, l.corners[i].z);
    }
}

TEST_F(zActionLineTest, WithoutTheTextureLinesAreDrawnUntextured) {
    // "ACTIONLINES" of another type, then none at all.
    load({asset("ACTIONLINES", "RAW ", {8})}, sTypes);
    zActionLineInit();
    EXPECT_EQ(zActionLineRaster(), nullptr);
    zActionLine l = line(0.0f);
    ASSERT_TRUE(zActionLineAdd(&l, 1.0f));
    // A non-null start shows that rendering without the texture sets the raster state to null
    // rather than leaving it as it was.
    RwRaster* set = reinterpret_cast<RwRaster*>(&l); // anything but null
    EXPECT_EQ(render(&set), 1);
    EXPECT_EQ(set, nullptr);
    // A transform that fails skips the line's draw.
    hostRwSetFaults(HOST_RW_FAIL_IM3D_TRANSFORM);
    EXPECT_EQ(render(), 0);
}

TEST_F(zActionLineTest, EightSlotsThenRefused) {
    zActionLineInit();
    // Nine zeroed lines for eight slots, so l[8] can show that a refused line keeps its flags at
    // 0.
    zActionLine l[9] = {};
    for (int i = 0; i < 8; i++)
        ASSERT_TRUE(zActionLineAdd(&l[i], 1.0f)) << i;
    EXPECT_FALSE(zActionLineAdd(&l[8], 1.0f));
    EXPECT_EQ(l[8].flags, 0u);
    // Registering again only renews the time; a removed line frees its slot.
    EXPECT_TRUE(zActionLineAdd(&l[3], 2.0f));
    EXPECT_FLOAT_EQ(l[3].time, 2.0f);
    zActionLineRemove(&l[5]);
    // The slot l[5] freed takes l[8]; a null line is refused.
    EXPECT_TRUE(zActionLineAdd(&l[8], 1.0f));
    EXPECT_FALSE(zActionLineAdd(nullptr, 1.0f));
    // A scene starts with every slot empty.
    zActionLineInit();
    // After init only l[5] is registered, so the update takes 0.25 from its 1.0, giving 0.75, and
    // leaves l[0] untouched.
    EXPECT_TRUE(zActionLineAdd(&l[5], 1.0f));
    zActionLineUpdate(0.25f);
    EXPECT_FLOAT_EQ(l[5].time, 0.75f);
    EXPECT_FLOAT_EQ(l[0].time, 1.0f) << "no longer registered";
}

} // namespace
