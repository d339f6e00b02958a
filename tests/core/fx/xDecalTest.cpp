// Decal emitters: the ring's size and what a full ring drops, the configuration's clamps,
// the cell choice, the life curve's colour, the blocks the units fill in the particle-tank
// pool, what a refused block or the frustum does to units, and the registry's limit.
#include "core/fx/xDecal.h"

#include "core/camera/xCamera.h"
#include "core/mem/xMemMgr.h"
#include "core/particle/xPTankPool.h"
#include "host/os/hostOS.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace qv27test;

namespace {

const xDecalEmitter::curve_node kWhite[] = {
    {0.0f, {255, 255, 255, 255}, 1.0f},
    {0.9f, {255, 255, 255, 255}, 1.0f},
    {1.0f, {255, 255, 255, 0}, 1.0f},
};

class xDecalTest : public ::testing::Test {
  protected:
    testCamera* cam = nullptr;
    xCamScreen screen{};
    xCamScreen* keptScreen = nullptr;

    void SetUp() override {
        ASSERT_TRUE(startKit());
        OSInit();
        xMemInit();
        xMemPushBase();
        xPTankPoolFreeEnable(true);
        xPTankPoolSceneEnter();
        xDecalInit();
        cam = new testCamera(64, 64);
        screen.camera = cam->camera;
        keptScreen = gCameraScreen;
        gCameraScreen = &screen;
    }
    void TearDown() override {
        gCameraScreen = keptScreen;
        delete cam;
        xPTankPoolSceneExit();
        xMemPopBase(-1);
    }
    static xMat4x3 at(float x, float y, float z) {
        xMat4x3 m{};
        m.right = {1, 0, 0};
        m.up = {0, 1, 0};
        m.at = {0, 0, 1};
        m.pos = {x, y, z};
        return m;
    }
    static void configure(xDecalEmitter& e, uint32_t flags = 0) {
        e.set_default_config();
        e.flags = flags;
        e.set_curve(kWhite, 3);
        e.refresh_config();
    }
};

TEST_F(xDecalTest, TheRingHoldsOneUnitLessThanItsPowerOfTwo) {
    xDecalEmitter e;
    e.init(20, "test");
    configure(e);
    EXPECT_EQ(e.ring_capacity(), 16u);
    for (int i = 0; i < 15; i++)
        e.emit(at(static_cast<float>(i), 0, 5), {1, 1, 1}, -1);
    EXPECT_EQ(e.live(), 15u);
    EXPECT_EQ(e.unit(14).mat.pos.x, 0.0f); // the oldest
    e.emit(at(15, 0, 5), {1, 1, 1}, -1);
    EXPECT_EQ(e.live(), 15u);
    EXPECT_EQ(e.unit(0).mat.pos.x, 15.0f);
    EXPECT_EQ(e.unit(14).mat.pos.x, 1.0f); // the first one was dropped

    xDecalEmitter one;
    one.init(1, "one");
    configure(one);
    one.emit(at(1, 0, 5), {1, 1, 1}, -1);
    one.emit(at(2, 0, 5), {1, 1, 1}, -1);
    EXPECT_EQ(one.live(), 1u);
    EXPECT_EQ(one.unit(0).mat.pos.x, 2.0f);
}

TEST_F(xDecalTest, RefreshConfigClampsAndDerives) {
    xDecalEmitter e;
    e.init(4, "clamp");
    e.set_default_config();
    e.life_time = 0.0f;
    e.u_min = 0.995f;
    e.u_max = 0.5f;
    e.cols = 0;
    e.rows = 2;
    e.refresh_config();
    EXPECT_FLOAT_EQ(e.life_time, 0.001f);
    EXPECT_FLOAT_EQ(e.u_min, 0.99f);
    EXPECT_GE(e.u_max, 1.0f);
    EXPECT_EQ(e.cols, 1);
    EXPECT_EQ(e.cell_count(), 2u);
    EXPECT_FLOAT_EQ(e.cell_height(), 0.5f);
    // A life of 0.001 ends in the first update.
    e.set_curve(kWhite, 3);
    e.emit(at(0, 0, 5), {1, 1, 1}, -1);
    e.update(1.0f / 60);
    EXPECT_EQ(e.live(), 0u);
}

TEST_F(xDecalTest, CellsComeInSequenceOrAsNamed) {
    xDecalEmitter e;
    e.init(16, "cells");
    configure(e);
    e.cols = e.rows = 2;
    e.cell_choice = 2;
    e.refresh_config();
    e.set_texture(nullptr);
    const int expected[] = {1, 2, 3, 0};
    for (int want : expected) {
        e.emit(at(0, 0, 5), {1, 1, 1}, -1);
        EXPECT_EQ(e.unit(0).cell_column + 2 * e.unit(0).cell_row, want);
    }
    e.emit(at(0, 0, 5), {1, 1, 1}, 3);
    EXPECT_EQ(e.unit(0).cell_column, 1);
    EXPECT_EQ(e.unit(0).cell_row, 1);
    // 4 is no cell of 2 x 2: the sequence goes on.
    e.emit(at(0, 0, 5), {1, 1, 1}, 4);
    EXPECT_EQ(e.unit(0).cell_column + 2 * e.unit(0).cell_row, 1);
}

TEST_F(xDecalTest, TheCurveFadesTheLastTenthOfLife) {
    xDecalEmitter e;
    e.init(4, "fade");
    configure(e);
    xDecalEmitter::unit_data u{};
    u.segment = 1;
    u.segment_pos = 0.25f; // age 0.925 in the segment 0.9 .. 1
    xColor_tag c;
    xMat4x3 m;
    xDecalVec2 a, b;
    e.get_render_data(u, 1.0f, c, m, a, b, 0);
    EXPECT_EQ(c.a, 191);
    EXPECT_EQ(c.r, 255);
    e.get_render_data(u, 1.0f, c, m, a, b, 200);
    EXPECT_EQ(c.a, 200); // raised to the glow's minimum
}

TEST_F(xDecalTest, EightyOneVisibleUnitsTakeTwoBlocks) {
    xDecalEmitter e;
    e.init(200, "many"); // a ring of 128
    configure(e, xDecalEmitter::FLAG_CAMERA_FACING);
    for (int i = 0; i < 81; i++)
        e.emit(at(0, 0, 5), {0.1f, 0.1f, 0.1f}, -1);
    hostRpPTankClearDrawLog();
    xDecalUpdate(1.0f / 60);
    EXPECT_EQ(xPTankPoolUsed(PGT_COLOR_MAT_UV2), 2u);
    xPTankPoolRender();
    ASSERT_EQ(hostRpPTankDrawCount(), 2);
    const int a = hostRpPTankDrawLog()[0].count, b = hostRpPTankDrawLog()[1].count;
    EXPECT_EQ(a + b, 81);
    EXPECT_EQ(std::max(a, b), 80);
    // Drawn in the order grabbed: the full block, then the one with the remainder.
    EXPECT_EQ(a, 80);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(e.live(), 81u);
}

TEST_F(xDecalTest, TheUnitsWrittenCarryTheCurvesColourTheirMatrixAndTheirCell) {
    xDecalEmitter e;
    e.init(8, "written");
    configure(e);
    e.cols = e.rows = 2;
    e.refresh_config();
    xMat4x3 m = at(0.5f, 0, 5);
    m.up = {0, 0, 1}; // lying flat
    m.at = {0, -1, 0};
    e.emit(m, {2, 3, 4}, 3);
    hostRpPTankClearDrawLog();
    e.update(0.925f); // life 1: age 0.925, a quarter into the curve's fading segment
    xPTankPoolRender();
    ASSERT_EQ(hostRpPTankDrawCount(), 1);
    ASSERT_EQ(hostRpPTankDrawLog()[0].count, 1);
    RpAtomic* tank = const_cast<RpAtomic*>(hostRpPTankDrawLog()[0].atomic);
    RpPTankLockStruct colour{}, matrix{}, uv{};
    ASSERT_TRUE(RpPTankAtomicLock(tank, &colour, rpPTANKDFLAGCOLOR, rpPTANKLOCKWRITE));
    ASSERT_TRUE(RpPTankAtomicLock(tank, &matrix, rpPTANKDFLAGMATRIX, rpPTANKLOCKWRITE));
    ASSERT_TRUE(RpPTankAtomicLock(tank, &uv, rpPTANKDFLAGVTX2TEXCOORDS, rpPTANKLOCKWRITE));
    const RwRGBA c = *reinterpret_cast<const RwRGBA*>(colour.data);
    EXPECT_EQ(c.red, 255);
    EXPECT_EQ(c.alpha, 191); // the integer part of 0.5 + 255 - 0.25 x 255
    EXPECT_EQ(e.unit(0).segment, 1);
    EXPECT_NEAR(e.unit(0).segment_pos, 0.25f, 1e-5f);
    // Oriented: the emission rows times the emitted scale (the curve's scale is 1).
    const RwMatrix w = *reinterpret_cast<const RwMatrix*>(matrix.data);
    EXPECT_FLOAT_EQ(w.right.x, 2.0f);
    EXPECT_FLOAT_EQ(w.up.z, 3.0f);
    EXPECT_FLOAT_EQ(w.at.y, -4.0f);
    EXPECT_FLOAT_EQ(w.pos.x, 0.5f);
    EXPECT_FLOAT_EQ(w.pos.z, 5.0f);
    // Cell 3 of 2 x 2: the bottom-right quarter.
    const RwTexCoords* corners = reinterpret_cast<const RwTexCoords*>(uv.data);
    EXPECT_FLOAT_EQ(corners[0].u, 0.5f);
    EXPECT_FLOAT_EQ(corners[0].v, 0.5f);
    EXPECT_FLOAT_EQ(corners[1].u, 1.0f);
    EXPECT_FLOAT_EQ(corners[1].v, 1.0f);
    RpPTankAtomicUnlock(tank);
}

TEST_F(xDecalTest, CameraFacingUnitsTurnWithTheCameraOrientedOnesDoNot) {
    xDecalEmitter facing, oriented;
    facing.init(4, "facing");
    configure(facing, xDecalEmitter::FLAG_CAMERA_FACING);
    oriented.init(4, "oriented");
    configure(oriented);
    facing.emit(at(0, 0, 5), {2, 2, 2}, -1);
    oriented.emit(at(0, 0, 5), {2, 2, 2}, -1);
    // The camera turned a quarter round the up axis.
    const RwV3d up{0.0f, 1.0f, 0.0f};
    RwFrameRotate(cam->frame, &up, 90.0f, rwCOMBINEREPLACE);
    const RwMatrix* view = RwFrameGetLTM(cam->frame);
    xColor_tag c;
    xMat4x3 m;
    xDecalVec2 a, b;
    facing.get_render_data(facing.unit(0), 1.5f, c, m, a, b, 0);
    EXPECT_NEAR(m.right.x, view->right.x * 3.0f, 1e-5f);
    EXPECT_NEAR(m.right.z, view->right.z * 3.0f, 1e-5f);
    EXPECT_NEAR(m.at.x, view->at.x * 3.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(m.right.z), 3.0f, 1e-5f); // the right row now lies along z
    EXPECT_FLOAT_EQ(m.pos.z, 5.0f);
    oriented.get_render_data(oriented.unit(0), 1.5f, c, m, a, b, 0);
    EXPECT_FLOAT_EQ(m.right.x, 3.0f);
    EXPECT_FLOAT_EQ(m.right.z, 0.0f);
    EXPECT_FLOAT_EQ(m.at.z, 3.0f);
}

TEST_F(xDecalTest, ARefusedBlockDropsThatUnitAndOlderOnes) {
    // Take every colour-matrix-uv2 tank but none.
    std::vector<ptank_pool> hold(7);
    for (ptank_pool& c : hold) {
        c.grab_block(PGT_COLOR_MAT_UV2);
        ASSERT_NE(c.ptank, nullptr);
    }
    ptank_pool last;
    last.grab_block(PGT_COLOR_MAT_UV2);
    ASSERT_NE(last.ptank, nullptr);
    xDecalEmitter e;
    e.init(64, "refused");
    configure(e);
    for (int i = 0; i < 10; i++)
        e.emit(at(0, 0, 5), {1, 1, 1}, -1);
    e.update(1.0f / 60);
    EXPECT_EQ(e.live(), 0u);
}

TEST_F(xDecalTest, ABlockRefusedPartWayDropsOnlyTheOlderUnits) {
    // One colour-matrix-uv2 tank left: room for the 80 newest of 90 units.
    std::vector<ptank_pool> hold(7);
    for (ptank_pool& c : hold) {
        c.grab_block(PGT_COLOR_MAT_UV2);
        ASSERT_NE(c.ptank, nullptr);
    }
    xDecalEmitter e;
    e.init(127, "refused"); // a ring of 128
    configure(e);
    for (int i = 0; i < 90; i++)
        e.emit(at(0.01f * static_cast<float>(i), 0, 5), {0.1f, 0.1f, 0.1f}, -1);
    hostRpPTankClearDrawLog();
    e.update(1.0f / 60);
    EXPECT_EQ(e.live(), 80u);
    EXPECT_FLOAT_EQ(e.unit(0).mat.pos.x, 0.89f);  // the newest
    EXPECT_FLOAT_EQ(e.unit(79).mat.pos.x, 0.10f); // the oldest kept: the 11th emitted
    xPTankPoolRender();
    ASSERT_EQ(hostRpPTankDrawCount(), 8); // the seven held (empty) and the decals' block
    int decals = 0;
    for (int i = 0; i < hostRpPTankDrawCount(); i++)
        decals += hostRpPTankDrawLog()[i].count;
    EXPECT_EQ(decals, 80);
}

TEST_F(xDecalTest, UnitsOutsideTheFrustumLiveUndrawn) {
    xDecalEmitter e;
    e.init(8, "behind");
    configure(e);
    e.emit(at(0, 0, -20), {1, 1, 1}, -1); // behind the camera
    e.emit(at(0, 0, 5), {1, 1, 1}, -1);
    hostRpPTankClearDrawLog();
    e.update(0.5f);
    xPTankPoolRender();
    ASSERT_EQ(hostRpPTankDrawCount(), 1);
    EXPECT_EQ(hostRpPTankDrawLog()[0].count, 1);
    EXPECT_EQ(e.live(), 2u);
    // A unit exactly at age 1 goes in that update.
    e.update(0.5f);
    EXPECT_EQ(e.live(), 0u);
}

TEST_F(xDecalTest, ACurveOfOneNodeDrawsNothing) {
    xDecalEmitter e;
    e.init(8, "flat");
    configure(e);
    e.set_curve(kWhite, 1);
    e.emit(at(0, 0, 5), {1, 1, 1}, -1);
    hostRpPTankClearDrawLog();
    e.update(0.1f);
    xPTankPoolRender();
    EXPECT_EQ(hostRpPTankDrawCount(), 0);
    EXPECT_EQ(e.live(), 1u);
}

TEST_F(xDecalTest, TheThirtyThirdEmitterNeverUpdates) {
    std::vector<xDecalEmitter> es(33);
    for (xDecalEmitter& e : es) {
        e.init(4, "many");
        configure(e);
        e.emit(at(0, 0, -20), {1, 1, 1}, -1); // behind the camera: ages, never drawn
    }
    EXPECT_EQ(xDecalEmitterCount(), 32);
    xDecalUpdate(0.5f);
    EXPECT_FLOAT_EQ(es[31].unit(0).age, 0.5f);
    EXPECT_EQ(es[31].live(), 1u);
    EXPECT_FLOAT_EQ(es[32].unit(0).age, 0.0f);
}

} // namespace
