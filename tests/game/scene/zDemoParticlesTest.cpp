// The six particle system types drawn over the demo scene's level, textured with the
// crate's texture where their system names it: a golden picture.
#include "core/camera/xCamera.h"
#include "core/env/xEnv.h"
#include "core/particle/xPTankPool.h"
#include "core/particle/parTestAssets.h"
#include "core/particle/xPar.h"
#include "core/particle/xParMgr.h"
#include "core/particle/xParSys.h"
#include "core/render/xRenderBuffer.h"
#include "core/scene/xScene.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "platform/render/iParMgr.h"
#include "testGolden.h"
#include "testKit.h"
#include "zSceneLoadTestUtil.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace zscenetest;
using namespace qv27test;

namespace {

// A particle system holding the texture of that id, or none.
struct parSystem {
    xParSys sys{};

    explicit parSystem(uint32_t texture) {
        sys.txtr_particle = texture != 0 ? static_cast<RwTexture*>(xSTFindAssetOfType(
                                               texture, xFourCC('R', 'W', 'T', 'X'), nullptr))
                                         : nullptr;
    }
};

// A row of particles from `start`, `step` apart.
struct group {
    std::vector<xPar> pars;
    xParGroup g{};

    group(int n, xVec3 start, xVec3 step, std::array<uint8_t, 4> colour, float size, xVec3 vel) {
        pars.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; i++) {
            xPar& p = pars[static_cast<size_t>(i)];
            p.next = i + 1 < n ? &pars[static_cast<size_t>(i) + 1] : nullptr;
            p.pos = start + step * static_cast<float>(i);
            p.size = size;
            p.vel = vel;
            std::copy(colour.begin(), colour.end(), p.color);
            p.rot[0] = static_cast<uint8_t>(i * 20);
            p.rot[1] = static_cast<uint8_t>(i * 35);
            p.rot[2] = static_cast<uint8_t>(i * 50);
        }
        g.first = pars.data();
    }
};

class zDemoParticlesTest : public demoSceneTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(startKit(128, 96));
        demoSceneTest::SetUp();
        enter("DM01");
        xRenderBufferInit();
        xParMgrInit();
    }
    // The kit goes back to power-on, so tests that start the console after this one find it
    // closed.
    void TearDown() override {
        demoSceneTest::TearDown();
        hostRwReset();
    }
};

} // namespace

TEST_F(zDemoParticlesTest, TheSixDrawingTypesOverTheLevel) {
    xScene* scene = g_xSceneCur;
    ASSERT_TRUE(scene != nullptr && scene->env != nullptr);
    testCamera cam(128, 96);
    // From behind the start, a little above it, looking along +z and down.
    const RwV3d xAxis{1.0f, 0.0f, 0.0f};
    RwFrameRotate(cam.frame, &xAxis, 12.0f, rwCOMBINEREPLACE);
    const RwV3d eye{0.0f, 2.6f, -3.5f};
    RwFrameTranslate(cam.frame, &eye, rwCOMBINEPOSTCONCAT);
    RwRGBA sky{60, 80, 120, 255};
    RwCameraClear(cam.camera, &sky, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    ASSERT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
    // The level's one piece shows from the second drawing on, as in the game's frames.
    xEnvRender(scene->env, false);
    xEnvRender(scene->env, false);

    parSystem textured(xStrHash("crate_wood.rw3"));
    parSystem bare(0);
    ASSERT_NE(xParSysTexture(&textured.sys), nullptr);
    // The camera's right points to the picture's left: rows run from right to left.
    const xVec3 row = {-0.7f, 0.0f, 0.0f};
    group quads(5, {1.4f, 3.4f, 1.0f}, row, {120, 160, 255, 255}, 0.08f, {0.0f, 0.06f, 0});
    group sprites(5, {1.4f, 2.7f, 1.0f}, row, {255, 255, 255, 255}, 0.5f, {0, 0, 0});
    group streaks(5, {1.4f, 2.1f, 1.0f}, row, {255, 160, 40, 255}, 0.1f, {0.03f, 0.06f, 0});
    group inv(5, {1.4f, 1.6f, 1.0f}, row, {80, 255, 120, 255}, 0.1f, {-0.03f, 0.06f, 0});
    group grounds(5, {1.4f, 1.0f, 1.0f}, row, {255, 220, 220, 255}, 0.5f, {0, 0, 0});
    group flats(5, {1.4f, 0.05f, 0.0f}, row, {255, 255, 255, 255}, 0.5f, {0, 0, 0});
    group statics(5, {0.0f, 1.0f, 1.0f}, row, {255, 0, 0, 255}, 1.0f, {0, 0, 0});
    iParMgrRenderParSys_Sprite(&textured.sys, &sprites.g);
    iParMgrRenderParSys_Streak(&bare.sys, &streaks.g);
    iParMgrRenderParSys_InvStreak(&bare.sys, &inv.g);
    iParMgrRenderParSys_Flat(&textured.sys, &flats.g);
    iParMgrRenderParSys_Ground(&textured.sys, &grounds.g);
    iParMgrRenderParSys_QuadStreak(&bare.sys, &quads.g);
    iParMgrRenderParSys_Static(&textured.sys, &statics.g);
    RwCameraEndUpdate(cam.camera);
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
    EXPECT_EQ(gRenderBuffer.count[0] + gRenderBuffer.count[1], 0);
    expectGoldenPicture("demo_particles", cam.picture(), 128, 96);
}

// Real systems of each render kind, filled through their groups over the level: sprites go
// through the particle-tank pool, the other kinds draw in the render pass.
TEST_F(zDemoParticlesTest, SystemsOfEachRenderKindOverTheLevel) {
    xScene* scene = g_xSceneCur;
    ASSERT_TRUE(scene != nullptr && scene->env != nullptr);
    testCamera cam(128, 96);
    const RwV3d xAxis{1.0f, 0.0f, 0.0f};
    RwFrameRotate(cam.frame, &xAxis, 12.0f, rwCOMBINEREPLACE);
    const RwV3d eye{0.0f, 2.6f, -3.5f};
    RwFrameTranslate(cam.frame, &eye, rwCOMBINEPOSTCONCAT);
    xCamScreen screen{};
    screen.camera = cam.camera;
    xCamScreen* saved = gCameraScreen;
    gCameraScreen = &screen;
    RwRGBA sky{60, 80, 120, 255};
    RwCameraClear(cam.camera, &sky, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    ASSERT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
    xEnvRender(scene->env, false);
    xEnvRender(scene->env, false);

    xParCmdInit();
    const uint32_t crate = xStrHash("crate_wood.rw3");
    // Kind, texture, colour, size, velocity; one row of five particles each.
    struct row {
        uint8_t kind;
        uint32_t texture;
        std::array<uint8_t, 4> colour;
        float size;
        xVec3 vel;
    };
    const row rows[] = {
        {0, crate, {255, 255, 255, 255}, 0.5f, {0, 0, 0}},
        {1, 0, {255, 160, 40, 255}, 0.1f, {0.03f, 0.06f, 0}},
        {2, crate, {255, 255, 255, 255}, 0.5f, {0, 0, 0}},
        {3, crate, {255, 0, 0, 255}, 1.0f, {0, 0, 0}},
        {4, crate, {255, 220, 220, 255}, 0.5f, {0, 0, 0}},
        {5, 0, {120, 160, 255, 255}, 0.08f, {0.0f, 0.06f, 0}},
        {6, 0, {80, 255, 120, 255}, 0.1f, {-0.03f, 0.06f, 0}},
    };
    const float heights[] = {2.7f, 2.1f, 0.05f, 1.0f, 1.0f, 3.4f, 1.6f};
    std::vector<std::vector<uint8_t>> assets;
    std::vector<xParSys> systems(7);
    for (int k = 0; k < 7; k++) {
        partest::parsDesc desc;
        desc.id = 0x50530000u + static_cast<uint32_t>(k);
        desc.kind = rows[k].kind;
        desc.texture = rows[k].texture;
        desc.src = 4;
        desc.dst = 5;
        assets.push_back(desc.build());
    }
    for (int k = 0; k < 7; k++) {
        xParSys& s = systems[static_cast<size_t>(k)];
        std::vector<uint8_t>& a = assets[static_cast<size_t>(k)];
        xParSysInit(&s, xAssetView(a.data(), static_cast<uint32_t>(a.size())));
        xParSysSetup(&s);
        for (int i = 0; i < 5; i++) {
            xPar* p = xParGroupAddPar(s.group);
            ASSERT_NE(p, nullptr);
            p->life = 1.0f;
            p->pos = {1.4f - 0.7f * static_cast<float>(i), heights[k], k == 2 ? 0.0f : 1.0f};
            p->size = rows[k].size;
            p->vel = rows[k].vel;
            for (int c = 0; c < 4; c++) {
                p->colorValue[c] = rows[k].colour[static_cast<size_t>(c)];
                p->color[c] = rows[k].colour[static_cast<size_t>(c)];
            }
            p->rot[0] = static_cast<uint8_t>(i * 20);
            p->rot[1] = static_cast<uint8_t>(i * 35);
            p->rot[2] = static_cast<uint8_t>(i * 50);
        }
    }
    // The sprite system's update writes its blocks; the others draw from the render pass.
    xParSysUpdate(&systems[0].base, scene, 0.0f);
    for (xParSys& s : systems)
        xParSysRender(&s.base);
    xPTankPoolRender();
    RwCameraEndUpdate(cam.camera);
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
    for (xParSys& s : systems)
        xParSysExit(&s);
    gCameraScreen = saved;
    expectGoldenPicture("demo_particle_systems", cam.picture(), 128, 96);
}
