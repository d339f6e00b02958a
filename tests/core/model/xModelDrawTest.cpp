// Drawing models: culling against the camera's planes, light kits and temporary material
// changes around a drawing, and golden pictures of lit, faded and skinned models.
#include "core/model/xLightKit.h"
#include "core/model/xModel.h"
#include "core/text/xTextBox.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRpSkin.h"
#include "platform/model/iModel.h"
#include "testGolden.h"
#include "testKit.h"
#include "tools/lib/mdlWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

using namespace qv27test;

namespace {

// Holds the raster of the most recent texture that readTexture built.
RwRaster* sChecker = nullptr;

// The texture every material of these tests names: 8 x 8 squares of two woods.
RwTexture* readTexture(const char*, const char*) {
    // Stands in for loading any texture. Both string arguments are ignored, so every material that
    // names a texture gets this 16 x 16 checker.
    RwRaster* r = RwRasterCreate(16, 16, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    uint8_t* p = RwRasterLock(r, 0, rwRASTERLOCKWRITE);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            uint8_t* t = p + (y * 16 + x) * 4;
            // Squares are 4 pixels wide. Pixel (5, 2) lies in square (1, 0), whose sum 1 is odd,
            // so it gets the dark colour.
            const bool light = ((x / 4) + (y / 4)) % 2 == 0;
            t[0] = light ? 200 : 120;
            t[1] = light ? 140 : 80;
            t[2] = light ? 70 : 40;
            // Alpha is always 255, so the texture is opaque.
            t[3] = 255;
        }
    RwRasterUnlock(r);
    sChecker = r;
    RwTexture* t = RwTextureCreate(r);
    // Nearest filtering keeps the square edges sharp, so the golden pictures do not depend on
    // blending between texels.
    RwTextureSetFilterMode(t, rwFILTERNEAREST);
    return t;
}

// Writes v big-endian: 0x01020304 at off becomes the bytes 01 02 03 04, most significant first.
void put(std::vector<uint8_t>& b, size_t off, uint32_t v) {
    for (int i = 0; i < 4; i++)
        b[off + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
// Takes the float's bit pattern through memcpy and hands it to put, so the float lands big-endian
// too.
void putf(std::vector<uint8_t>& b, size_t off, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    put(b, off, v);
}

// A kit of a dim ambient light and a white directional light shining down and from the
// camera's side.
std::vector<uint8_t> kitBytes() {
    // A 16-byte head followed by two 96-byte records. Every byte is zero except the fields written
    // below, and every value goes in big-endian through put.
    std::vector<uint8_t> b(16 + 96 * 2, 0);
    put(b, 8, 2);
    put(b, 16, 1);
    for (int k = 0; k < 3; k++)
        putf(b, 16 + 4 + 4 * k, 0.3f);
    putf(b, 16 + 16, 1.0f);
    // d is the byte offset where the second 96-byte record starts.
    const size_t d = 16 + 96;
    put(b, d, 2);
    for (int k = 0; k < 4; k++)
        putf(b, d + 4 + 4 * k, 0.9f);
    putf(b, d + 20, 1.0f);
    putf(b, d + 40, 1.0f);
    const float at[3] = {0.4f, 1.0f, -0.7f};
    for (int k = 0; k < 3; k++)
        putf(b, d + 52 + 4 * k, at[k]);
    return b;
}

class modelDraw : public ::testing::Test {
  protected:
    testCamera* cam = nullptr;
    RpWorld* world = nullptr;
    // Built when the fixture is constructed and kept as a member, so the bytes given to
    // xLightKit_Prepare live until the fixture itself ends, after TearDown's xLightKit_Destroy.
    std::vector<uint8_t> kitAsset = kitBytes();
    xLightKit* kit = nullptr;
    // Each written model file stays here until the fixture ends; load() reads its atomics from
    // these buffers.
    std::vector<std::vector<uint8_t>> files;
    // Every atomic that load() returned non-null; TearDown unloads each one.
    std::vector<RpAtomic*> atomics;

    void SetUp() override {
        ASSERT_TRUE(startKit(64, 64));
        RwTextureSetReadCallBack(readTexture);
        cam = new testCamera(64, 64);
        const RwV2d window = {0.5f, 0.5f};
        RwCameraSetViewWindow(cam->camera, &window);
        const RwBBox box = {{100, 100, 100}, {-100, -100, -100}};
        world = RpWorldCreate(&box);
        RpWorldAddCamera(world, cam->camera);
        // gLightWorld points at this world for the whole test and is set back to null in TearDown
        // after the world is destroyed.
        gLightWorld = world;
        kit = xLightKit_Prepare(kitAsset.data(), static_cast<uint32_t>(kitAsset.size()));
        ASSERT_NE(kit, nullptr);
        RwRGBA grey{40, 40, 60, 255};
        // Clearing happens outside an update, then the update is begun so each test can draw at
        // once. Tests that need another background end the update, clear and begin again.
        RwCameraClear(cam->camera, &grey, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        ASSERT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);
        // Back faces are culled, as the game sets it at start.
        RwRenderStateSet(rwRENDERSTATECULLMODE, rwIntState(rwCULLMODECULLBACK));
    }
    void TearDown() override {
        // The kit's lights come out of the world first, while both kit and world still exist. The
        // two-instance test shows that a draw without a kit leaves the world with no lights.
        xLightKit_Enable(nullptr, world);
        xLightKit_Destroy(kit);
        delete cam;
        // Atomics are unloaded before the world is destroyed.
        for (RpAtomic* a : atomics)
            iModelUnload(a);
        RpWorldDestroy(world);
        gLightWorld = nullptr;
        RwTextureSetReadCallBack(nullptr);
    }
    // Writes the clump to bytes, loads an atomic from them and records it for unloading. A failed
    // load returns null and is not recorded, which is why callers ASSERT on the result.
    RpAtomic* load(const mdlClump& clump) {
        files.push_back(mdlWriteClump(clump));
        RpAtomic* a =
            iModelFileNew(files.back().data(), static_cast<uint32_t>(files.back().size()));
        if (a != nullptr)
            atomics.push_back(a);
        return a;
    }
    // The pos argument places the origin, and zero angles give the identity axes. Pitch 0.35 with
    // yaw 0 gives at = (0, -0.34, 0.94), tipped down, while right picks up only the yaw.
    static xMat4x3 turned(float yaw, float pitch, xVec3 pos) {
        xMat4x3 m{};
        const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch),
                    sp = std::sin(pitch);
        m.right = {cy, 0.0f, -sy};
        m.up = {sy * sp, cp, cy * sp};
        m.at = {sy * cp, -sp, cy * cp};
        m.pos = pos;
        return m;
    }
    // The instance draws through mats, which must outlive the render. Alpha and the multipliers
    // start at 1, which the alpha table shows drawing white as 255, and XMODEL_BOUNDED is the only
    // flag set.
    static xModelInstance instance(RpAtomic* atomic, xMat4x3* mats, xLightKit* kit) {
        xModelInstance m{};
        m.Atomic = atomic;
        m.Mat = mats;
        m.Flags = XMODEL_BOUNDED;
        m.Alpha = 1.0f;
        m.RedMultiplier = m.GreenMultiplier = m.BlueMultiplier = 1.0f;
        m.LightKit = kit;
        return m;
    }
    void golden(const char* name) {
        // Ends the update so the picture is complete before it is compared with the golden picture
        // called name.
        RwCameraEndUpdate(cam->camera);
        expectGoldenPicture(name, cam->picture(), 64, 64);
    }
    mdlClump crate() {
        // A unit cube centred on its origin whose material names the texture crate_wood, which
        // readTexture answers with the checker.
        mdlClump c =
            mdlBox({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, {255, 255, 255, 255}, "crate_wood");
        // Prelit colours are dropped and the geometry is set to modulate; these tests draw the
        // crate with the kit's lights.
        c.geometries[0].prelit.clear();
        c.geometries[0].modulate = true;
        return c;
    }
};

// Walks the world's lights through nextInWorld and counts them; an empty list gives 0.
int lightsIn(const RpWorld* world) {
    int n = 0;
    for (const RpLight* l = world->lights; l != nullptr; l = l->nextInWorld)
        n++;
    return n;
}

} // namespace

// ---- Culling ----

TEST_F(modelDraw, ABoxTouchingAPlaneIsInViewAndOnePastItIsOut) {
    // The near plane lies at z = 0.5 (normal -z, distance -0.5): a box reaching from 0.5 to
    // 1.5 touches it from inside (d = r), one reaching to 0.4999 is behind it.
    xBox touching = {{0.1f, 0.1f, 1.5f}, {-0.1f, -0.1f, 0.5f}};
    EXPECT_EQ(xModelBoxCull(&touching), 0);
    xBox behind = {{0.1f, 0.1f, 0.49f}, {-0.1f, -0.1f, -0.5f}};
    EXPECT_NE(xModelBoxCull(&behind), 0);
    // Lying wholly in front of the near plane, this box must be culled by some other plane of the
    // view.
    xBox far = {{0.1f, 0.1f, 60.0f}, {-0.1f, -0.1f, 55.0f}};
    EXPECT_NE(xModelBoxCull(&far), 0);
}

TEST_F(modelDraw, ASphereBehindTheNearPlaneMayStillCastItsShadowIntoView) {
    // The centre at z = -2 with radius 0.5 reaches only to z = -1.5, behind the near plane at 0.5,
    // so the sphere itself is culled. result then reports 0 for a shadow point in view and 1 for
    // one behind.
    xSphere sphere = {{0.0f, 0.0f, -2.0f}, 0.5f};
    xVec3 shadowInView = {0.0f, 0.0f, 10.0f};
    int32_t result = -1;
    EXPECT_NE(xModelSphereCullPlusShadow(&sphere, &shadowInView, &result), 0);
    EXPECT_EQ(result, 0);
    xVec3 shadowBehind = {0.0f, -10.0f, -2.0f};
    EXPECT_NE(xModelSphereCullPlusShadow(&sphere, &shadowBehind, &result), 0);
    EXPECT_EQ(result, 1);
    // A sphere in view is drawn (return 0) and reports 0, even though its shadow point is behind
    // the camera.
    xSphere seen = {{0.0f, 0.0f, 10.0f}, 0.5f};
    EXPECT_EQ(xModelSphereCullPlusShadow(&seen, &shadowBehind, &result), 0);
    EXPECT_EQ(result, 0);
    // An empty box is culled and leaves the result alone.
    xBox empty = {{-1e38f, -1e38f, -1e38f}, {1e38f, 1e38f, 1e38f}};
    result = 7;
    EXPECT_NE(xModelBoxCullPlusShadow(&empty, &shadowInView, &result), 0);
    EXPECT_EQ(result, 7);
}

// ---- Drawing ----

TEST_F(modelDraw, HalfAlphaDrawsWithAlpha127AndRestoresTheMaterials) {
    mdlClump c = mdlBox({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, {255, 255, 255, 255});
    c.geometries[0].normals.clear(); // unlit: prelit white
    RpAtomic* a = load(c);
    ASSERT_NE(a, nullptr);
    xMat4x3 mat = turned(0.0f, 0.0f, {0.0f, 0.0f, 3.0f});
    xModelInstance m = instance(a, &mat, nullptr);
    m.Alpha = 0.5f;
    RwRGBA black{0, 0, 0, 255};
    // The background is black, so the red channel equals the alpha drawn with: 0.5 × 255 = 127.5
    // comes out as 127.
    RwCameraEndUpdate(cam->camera);
    RwCameraClear(cam->camera, &black, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    RwCameraBeginUpdate(cam->camera);
    xModelRender(&m);
    // White at alpha 127 over black.
    EXPECT_EQ(cam->pixel(32, 32)[0], 127);
    // After the draw, material 0's alpha is back at the 255 it was loaded with.
    EXPECT_EQ(RpGeometryGetMaterial(RpAtomicGetGeometry(a), 0)->color.alpha, 255);
}

TEST_F(modelDraw, AlphasAndMultipliersPastTheirRangeDrawAsTheirEnds) {
    // White over black: the pixel's red is the alpha drawn with, times the red multiplier.
    mdlClump c = mdlBox({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, {255, 255, 255, 255});
    c.geometries[0].normals.clear();
    RpAtomic* a = load(c);
    ASSERT_NE(a, nullptr);
    xMat4x3 mat = turned(0.0f, 0.0f, {0.0f, 0.0f, 3.0f});
    // Each row sets alpha and the red multiplier on a fresh instance and gives the red expected at
    // the centre pixel (32, 32).
    const struct {
        float alpha, red;
        int pixel;
    } rows[] = {
        {1.0f, 1.0f, 255},
        {1e20f, 1.0f, 255}, // the int's top: low byte 255, drawn as it is
        {INFINITY, 1.0f, 255},
        {-1e20f, 1.0f, 0},          // the int's bottom: low byte 0
        {std::nanf(""), 1.0f, 255}, // no alpha at all: drawn as it is
        {1.0f, std::nanf(""), 0},   // no red at all
        {1.0f, 1e20f, 255},
    };
    for (const auto& r : rows) {
        xModelInstance m = instance(a, &mat, nullptr);
        m.Alpha = r.alpha;
        m.RedMultiplier = r.red;
        RwRGBA black{0, 0, 0, 255};
        // The clear needs the update ended, and the draw needs it begun again, for every row.
        RwCameraEndUpdate(cam->camera);
        RwCameraClear(cam->camera, &black, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        RwCameraBeginUpdate(cam->camera);
        xModelRender(&m);
        EXPECT_EQ(cam->pixel(32, 32)[0], r.pixel) << r.alpha << " " << r.red;
    }
}

TEST_F(modelDraw, TwoInstancesWithOneKitPutItsLightsInTheWorldOnce) {
    RpAtomic* a = load(crate());
    ASSERT_NE(a, nullptr);
    xMat4x3 m1 = turned(0.3f, 0.0f, {-1.0f, 0.0f, 4.0f});
    xMat4x3 m2 = turned(0.3f, 0.0f, {1.0f, 0.0f, 4.0f});
    xModelInstance i1 = instance(a, &m1, kit), i2 = instance(a, &m2, kit);
    // i2 follows i1 through Next and both name the same kit. The world ends with the kit's two
    // lights, not four.
    i1.Next = &i2;
    xModelRender(&i1);
    EXPECT_EQ(gLastLightKit, kit);
    EXPECT_EQ(lightsIn(world), 2);
    xModelInstance none = instance(a, &m1, nullptr);
    // A draw with no kit takes the previous kit's lights back out of the world.
    xModelRender(&none);
    EXPECT_EQ(lightsIn(world), 0);
}

TEST_F(modelDraw, TwentyFourMaterialsAreChangedAndRestoredWhole) {
    mdlClump c = mdlBox({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, {200, 100, 50, 255});
    for (int i = 1; i < 24; i++)
        c.geometries[0].materials.push_back({{static_cast<uint8_t>(i * 10), 100, 50, 255}, "", ""});
    RpAtomic* a = load(c);
    ASSERT_NE(a, nullptr);
    RpGeometry* g = RpAtomicGetGeometry(a);
    ASSERT_EQ(g->matList.numMaterials, 24);
    std::vector<RwRGBA> before;
    for (int i = 0; i < 24; i++)
        before.push_back(g->matList.materials[i]->color);
    // Serves only as a non-null pointer that differs from the materials' own textures; the test
    // compares it and never draws with it.
    RwTexture* other = reinterpret_cast<RwTexture*>(&before);
    // Red is halved and green doubled: material 3's red 30 becomes 15, and every green of 100
    // becomes 200.
    iModelMaterialMul(a, 0.5f, 2.0f, 1.0f);
    iModelSetMaterialAlpha(a, 100);
    iModelSetMaterialTexture(a, other);
    for (int i = 0; i < 24; i++) {
        const RpMaterial* m = g->matList.materials[i];
        EXPECT_EQ(m->color.red, before[i].red / 2) << i;
        EXPECT_EQ(m->color.green, 200) << i;
        EXPECT_EQ(m->color.alpha, 100) << i;
        EXPECT_EQ(m->texture, other) << i;
    }
    // Reset brings back the loaded colours, alpha 255 and the null texture on all 24 materials,
    // including the last ones.
    iModelResetMaterial(a);
    for (int i = 0; i < 24; i++) {
        const RpMaterial* m = g->matList.materials[i];
        EXPECT_EQ(m->color.red, before[i].red) << i;
        EXPECT_EQ(m->color.green, before[i].green) << i;
        EXPECT_EQ(m->color.alpha, 255) << i;
        EXPECT_EQ(m->texture, nullptr) << i;
    }
}

// ---- Golden pictures ----

TEST_F(modelDraw, LitTexturedCrate) {
    RpAtomic* a = load(crate());
    ASSERT_NE(a, nullptr);
    // Placed 2.2 in front of the camera and turned 0.6 in yaw and 0.35 in pitch.
    xMat4x3 mat = turned(0.6f, 0.35f, {0.0f, 0.0f, 2.2f});
    xModelInstance m = instance(a, &mat, kit);
    xModelRender(&m);
    golden("crate_lit");
}

TEST_F(modelDraw, CrateAtHalfAlpha) {
    RpAtomic* a = load(crate());
    ASSERT_NE(a, nullptr);
    xMat4x3 mat = turned(0.6f, 0.35f, {0.0f, 0.0f, 2.2f});
    xModelInstance m = instance(a, &mat, kit);
    // Same pose and kit as crate_lit, so the two golden pictures differ only by the alpha.
    m.Alpha = 0.5f;
    xModelRender(&m);
    golden("crate_half_alpha");
}

TEST_F(modelDraw, SkinnedFigurePosedByItsBoneMatrices) {
    mdlClump figure = mdlFigure();
    for (mdlGeometry& g : figure.geometries) {
        g.prelit.clear();
        g.modulate = true;
    }
    RpAtomic* a = load(figure);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(iModelGetHierarchy(a), nullptr);
    // Root: the figure 3.2 in front, its middle at the camera's height. Bones: each at its
    // joint, the torso leaning forward, the left thigh raised, the head turned.
    std::vector<xMat4x3> mats(1 + MDL_FIGURE_BONES);
    mats[0] = turned(0.4f, 0.0f, {0.0f, -0.9f, 3.2f});
    for (int b = 0; b < MDL_FIGURE_BONES; b++) {
        const mdlVec3 j = mdlFigureJoint(b);
        const float yaw = b == 3 ? 0.8f : 0.0f;                       // head
        const float pitch = b == 2 ? 0.35f : (b == 4 ? -1.0f : 0.0f); // torso, left thigh
        mats[1 + b] = turned(yaw, pitch, {j.x, j.y, j.z});
    }
    // A child moves with its parent's turn: thigh to shin, torso to head.
    for (int b = 0; b < MDL_FIGURE_BONES; b++) {
        const int p = MDL_FIGURE_PARENT[b];
        if (p <= 0)
            continue;
        // rel is the joint's offset from its parent's joint. Turned by the parent's axes and added
        // to the parent's position, it gives the child's new position, and the child's own axes
        // are turned the same way.
        const mdlVec3 j = mdlFigureJoint(b), pj = mdlFigureJoint(p);
        const xVec3 rel = {j.x - pj.x, j.y - pj.y, j.z - pj.z};
        // mats[1 + p] is read as the loop has left it, so a parent composed earlier in this loop
        // passes its composed turn on to the child.
        const xMat4x3& pm = mats[1 + p];
        xMat4x3 own = mats[1 + b];
        xMat4x3 out{};
        // Applies the parent's axes as columns: v.x times right, plus v.y times up, plus v.z times
        // at.
        auto rot = [&](const xVec3& v) {
            return xVec3{v.x * pm.right.x + v.y * pm.up.x + v.z * pm.at.x,
                         v.x * pm.right.y + v.y * pm.up.y + v.z * pm.at.y,
                         v.x * pm.right.z + v.y * pm.up.z + v.z * pm.at.z};
        };
        out.right = rot(own.right);
        out.up = rot(own.up);
        out.at = rot(own.at);
        const xVec3 r = rot(rel);
        out.pos = {pm.pos.x + r.x, pm.pos.y + r.y, pm.pos.z + r.z};
        mats[1 + b] = out;
    }
    xModelInstance m = instance(a, mats.data(), kit);
    // BoneCount gives the number of bone matrices after the root. Bound is set by hand from z 1 to
    // 5, around the figure placed at z 3.2.
    m.BoneCount = MDL_FIGURE_BONES;
    m.Bound = {{2.0f, 2.0f, 5.0f}, {-2.0f, -2.0f, 1.0f}};
    xModelRender(&m);
    golden("figure_posed");
}

// ---- Drawing into a screen rectangle ----

namespace {
// Where on a 64 x 64 picture anything other than the background was drawn.
struct drawnBox {
    // Starts inverted, so a picture with nothing drawn keeps x1 = -1, which the off-picture checks
    // test for.
    int x0 = 64, y0 = 64, x1 = -1, y1 = -1;
};
// Grows the box over every pixel whose four channels differ from background.
drawnBox drawnArea(const testCamera& cam, std::array<int, 4> background) {
    drawnBox b;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
            if (cam.pixel(x, y) != background) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
    return b;
}
} // namespace

TEST_F(modelDraw, AModelDrawnIntoAScreenRectangleLandsInsideIt) {
    RpAtomic* a = load(crate());
    ASSERT_NE(a, nullptr);
    xMat4x3 mat = turned(0.6f, 0.4f, {0.0f, 0.0f, 0.0f});
    const xMat4x3 before = mat;
    xModelInstance m = instance(a, &mat, kit);
    // The kit's lights are put in the world before these drawings.
    xLightKit_Enable(kit, world);
    const std::array<int, 4> grey = {40, 40, 60, 255};
    const xVec3 from = {0.0f, 0.0f, 0.0f}, to = {0.0f, 0.0f, 2.0f};
    // rect holds x, y, width and height as fractions of the 64-pixel picture: {0.5, 0, 0.25, 0.25}
    // covers x 32 to 47 and y 0 to 15.
    const struct {
        basic_rect rect;
        int x0, y0, x1, y1; // the pixels the rectangle covers
    } rows[] = {
        {{0.0f, 0.0f, 0.5f, 0.5f}, 0, 0, 31, 31},
        {{0.5f, 0.5f, 0.5f, 0.5f}, 32, 32, 63, 63},
        {{0.5f, 0.0f, 0.25f, 0.25f}, 32, 0, 47, 15},
    };
    for (const auto& r : rows) {
        RwCameraEndUpdate(cam->camera);
        const RwRGBA g{40, 40, 60, 255};
        RwCameraClear(cam->camera, &g, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        RwCameraBeginUpdate(cam->camera);
        xModelRender2D(m, r.rect, from, to);
        // The drawn area is measured against the same grey the picture was cleared to, so every
        // drawn pixel counts.
        const drawnBox d = drawnArea(*cam, grey);
        EXPECT_GE(d.x0, r.x0) << r.rect.x << "," << r.rect.y;
        EXPECT_GE(d.y0, r.y0) << r.rect.x << "," << r.rect.y;
        EXPECT_LE(d.x1, r.x1) << r.rect.x << "," << r.rect.y;
        EXPECT_LE(d.y1, r.y1) << r.rect.x << "," << r.rect.y;
        // The crate fills a good part of it.
        EXPECT_GT(d.x1 - d.x0, (r.x1 - r.x0) / 3) << r.rect.x << "," << r.rect.y;
        // Drawing into a rectangle leaves the instance's matrix byte for byte as it was.
        EXPECT_EQ(std::memcmp(&mat, &before, sizeof mat), 0);
    }
    // These rectangles lie wholly off the picture (x at 1.01, x from -0.6 to -0.1, y at 1.2) or
    // have zero width or negative height, so each must draw nothing.
    const basic_rect off[] = {
        {1.01f, 0.25f, 0.5f, 0.5f}, {-0.6f, 0.25f, 0.5f, 0.5f},  {0.25f, 1.2f, 0.5f, 0.5f},
        {0.25f, 0.25f, 0.0f, 0.5f}, {0.25f, 0.25f, 0.5f, -1.0f},
    };
    for (const basic_rect& r : off) {
        RwCameraEndUpdate(cam->camera);
        const RwRGBA g{40, 40, 60, 255};
        RwCameraClear(cam->camera, &g, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        RwCameraBeginUpdate(cam->camera);
        xModelRender2D(m, r, from, to);
        EXPECT_EQ(drawnArea(*cam, grey).x1, -1) << r.x << "," << r.y << "," << r.w << "," << r.h;
    }
    RwCameraEndUpdate(cam->camera);
    const RwRGBA g{40, 40, 60, 255};
    RwCameraClear(cam->camera, &g, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    RwCameraBeginUpdate(cam->camera);
    // The middle quarter of the picture, x and y from 16 to 47, is used for the golden picture.
    xModelRender2D(m, {0.25f, 0.25f, 0.5f, 0.5f}, from, to);
    golden("model_render_2d");
}
