// The player drawn by the software renderer: the body goes where the update's draw matrix
// puts it, not where its model matrix stands, and the model matrix is unchanged afterwards.
#include "core/entity/xEnt.h"
#include "core/model/xLightKit.h"
#include "core/model/xModel.h"
#include "game/player/zEntPlayer.h"
#include "game/zGlobals.h"
#include "platform/env/iLight.h"
#include "platform/model/iModel.h"
#include "testKit.h"
#include "tools/lib/mdlWriter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qv27test;

namespace {

constexpr int SIZE = 64;

class zEntPlayerDrawPicture : public ::testing::Test {
  protected:
    testCamera* cam = nullptr;
    RpWorld* world = nullptr;
    std::vector<uint8_t> file;
    RpAtomic* atomic = nullptr;
    zPlayerGlobals saved = {};
    xMat4x3 savedRendermat = {};
    std::vector<xMat4x3> mats;
    xModelInstance body{};
    xEnt ent{};

    void SetUp() override {
        saved = globals.player;
        savedRendermat = rendermat;
        ASSERT_TRUE(startKit(SIZE, SIZE));
        cam = new testCamera(SIZE, SIZE);
        const RwV2d window = {0.5f, 0.5f};
        RwCameraSetViewWindow(cam->camera, &window);
        const RwBBox box = {{100, 100, 100}, {-100, -100, -100}};
        world = RpWorldCreate(&box);
        RpWorldAddCamera(world, cam->camera);
        RwRGBA grey{40, 40, 60, 255};
        RwCameraClear(cam->camera, &grey, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        ASSERT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);

        // The demo's body: the figure bound whole to its root bone, prelit white.
        mdlClump c = mdlFigure();
        mdlGeometry& g = c.geometries[0];
        g.normals.clear();
        g.prelit.assign(g.positions.size(), {255, 255, 255, 255});
        g.skin.usedBones = {0};
        for (auto& i : g.skin.indices)
            i = {0, 0, 0, 0};
        for (auto& w : g.skin.weights)
            w = {1.0f, 0.0f, 0.0f, 0.0f};
        file = mdlWriteClump(c);
        atomic = iModelFileNew(file.data(), static_cast<uint32_t>(file.size()));
        ASSERT_NE(atomic, nullptr);
        ASSERT_GT(iModelNumBones(atomic), 0u);

        mats.assign(iModelNumBones(atomic) + 1, g_I3);
        body.Atomic = atomic;
        body.Mat = mats.data();
        body.Flags = XMODEL_BOUNDED | XMODEL_EVAL;
        body.BoneCount = static_cast<uint8_t>(iModelNumBones(atomic));
        body.Alpha = 1.0f;
        body.RedMultiplier = body.GreenMultiplier = body.BlueMultiplier = 1.0f;
        // The model matrix stands in the middle of the view, 4 ahead, the figure's middle
        // at the camera's height.
        mats[0].pos = {0.0f, -0.9f, 4.0f};
        xModelEval(&body);

        ent.model = &body;
        ent.base.baseType = BT_PLAYER;
        ent.flags = XENT_VISIBLE;
        zPlayerGlobals& p = globals.player;
        p.ent = &ent;
        p.modelTamblor = nullptr;
        p.playerVisible = 1;
        p.drawnUp = {0.0f, 1.0f, 0.0f};
        gCurrentPlayer = lastgCurrentPlayer = 0;
        gReticleTarget[0] = gReticleTarget[1] = nullptr;
    }
    void TearDown() override {
        if (atomic != nullptr)
            iModelUnload(atomic);
        delete cam;
        RpWorldDestroy(world);
        globals.player = saved;
        rendermat = savedRendermat;
        lastgCurrentPlayer = 4;
    }

    // The first and last columns holding anything but the clear colour.
    std::pair<int, int> drawnColumns() {
        RwCameraEndUpdate(cam->camera);
        int first = SIZE, last = -1;
        for (int y = 0; y < SIZE; y++)
            for (int x = 0; x < SIZE; x++) {
                const auto px = cam->pixel(x, y);
                if (px[0] != 40 || px[1] != 40 || px[2] != 60) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
            }
        return {first, last};
    }
};

} // namespace

TEST_F(zEntPlayerDrawPicture, TheBodyIsDrawnWithTheDrawMatrix) {
    // Drawn with its own matrix, the figure covers the middle column.
    rendermat = mats[0];
    zEntPlayer_Render(&ent);
    const auto [midFirst, midLast] = drawnColumns();
    ASSERT_LE(midFirst, SIZE / 2);
    ASSERT_GE(midLast, SIZE / 2);
    const int width = midLast - midFirst;

    // Moved 1.5 to one side by the draw matrix (a quarter of the view at that distance is
    // 1 unit, 16 pixels): the same figure 24 pixels over, clear of the middle.
    RwRGBA grey{40, 40, 60, 255};
    RwCameraClear(cam->camera, &grey, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    ASSERT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);
    rendermat = mats[0];
    rendermat.pos.x += 1.5f;
    const xMat4x3 own = mats[0];
    zEntPlayer_Render(&ent);
    const auto [first, last] = drawnColumns();
    EXPECT_EQ(last - first, width);
    EXPECT_EQ(std::abs(first - midFirst), 24);
    EXPECT_TRUE(last < SIZE / 2 || first > SIZE / 2);
    // The model matrix is the model's own again.
    EXPECT_EQ(mats[0].pos.x, own.pos.x);
    EXPECT_EQ(mats[0].pos.z, own.pos.z);
}

TEST_F(zEntPlayerDrawPicture, NothingIsDrawnWhileTheCharacterChanges) {
    rendermat = mats[0];
    lastgCurrentPlayer = 4;
    zEntPlayer_Render(&ent);
    EXPECT_EQ(drawnColumns().second, -1);
}

TEST_F(zEntPlayerDrawPicture, TheLightKitThePlayerAssetNamesLightsTheBody) {
    // One white ambient light: kind 1 and its colour, big-endian as in the asset.
    std::vector<uint8_t> bytes(16 + 96, 0);
    auto put = [&](size_t off, uint32_t v) {
        for (int i = 0; i < 4; i++)
            bytes[off + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    put(8, 1);
    put(16, 1);
    for (int k = 0; k < 4; k++)
        put(20 + 4 * k, 0x3F800000); // 1.0
    xLightKit* kit = xLightKit_Prepare(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_NE(kit, nullptr);
    gLightWorld = world;
    globals.player.lightKit = kit;
    rendermat = mats[0];
    zEntPlayer_Render(&ent);
    EXPECT_EQ(body.LightKit, kit);
    xLightKit_Enable(nullptr, world);
    gLightWorld = nullptr;
    xLightKit_Destroy(kit);
}
