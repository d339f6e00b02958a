// The particle drawing operations: how particles are batched through the shared render
// buffer, and the geometry each system type makes.
#include "platform/render/iParMgr.h"

#include "core/math/xMath3.h"
#include "core/particle/xPar.h"
#include "core/render/xRenderBuffer.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace qv27test;

namespace {

// The texture that the texture hook installed in SetUp returns. SetUp resets it to nullptr, and
// the raster test switches it between nullptr and a texture of its own.
RwTexture* sTexture = nullptr; // what the system hook finds

// Each test starts from a 64 by 64 kit and camera, a freshly initialised render buffer and hooks
// that send drawing through gRenderBuffer. Tests call begin() before any draw so that the camera
// is in update and only the draw calls are logged.
class parDraw : public ::testing::Test {
  protected:
    // Created in SetUp and deleted in TearDown.
    testCamera* cam = nullptr;
    // Backing storage for the group's linked list. The next pointers point into this vector, so
    // each makeGroup call replaces the previous group wholesale.
    std::vector<xPar> pars;
    // The group handed to each draw operation. Only first and cmdTex are set here.
    xParGroup group{};

    void SetUp() override {
        // A failed ASSERT returns from SetUp, and gtest then skips the test body.
        ASSERT_TRUE(startKit(64, 64));
        cam = new testCamera(64, 64);
        xRenderBufferInit();
        sTexture = nullptr;
        // Every system's texture lookup ignores its argument and returns sTexture. Rotations are
        // built with xMat3x3Euler.
        iParMgrSetHooks({&gRenderBuffer, [](void*) { return sTexture; },
                         [](xMat3x3* o, float y, float p, float r) { xMat3x3Euler(o, y, p, r); }});
    }
    // Faults are cleared here so that the transform fault one test sets does not carry over into
    // the next test.
    void TearDown() override {
        hostIm3DLogStop();
        hostRwSetFaults(0);
        delete cam;
    }
    // The log starts only after the camera enters update, so the calls() log holds only what the
    // draw operations emit.
    void begin() {
        ASSERT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);
        hostIm3DLogStart();
    }
    // `n` particles linked in a group, in front of the camera.
    void makeGroup(size_t n) {
        // assign value-initialises every particle before any pointer is taken, so no later
        // reallocation can leave a stale next pointer.
        pars.assign(n, xPar{});
        for (size_t i = 0; i < n; i++) {
            xPar& p = pars[i];
            // The last particle's next is null, which ends the list.
            p.next = i + 1 < n ? &pars[i + 1] : nullptr;
            p.pos = {0.0f, 0.0f, 5.0f};
            p.size = 0.1f;
            p.vel = {0.0f, 0.02f, 0.0f};
            // Only colour bytes 0 and 3 are set to 255; the others stay zero from the
            // value-initialisation.
            p.color[0] = p.color[3] = 255;
        }
        // With n == 0 the group has no first particle, which gives the empty group used by the
        // raster test.
        group.first = n ? pars.data() : nullptr;
        // A null cmdTex makes the draws map each particle over the whole texture rather than an
        // atlas cell.
        group.cmdTex = nullptr;
    }
    // Reads vertex i back from region 1 of the shared buffer. The vertices stay readable after a
    // flush even though both counts return to zero.
    RwIm3DVertex* vertex(int i) const {
        return reinterpret_cast<RwIm3DVertex*>(gRenderBuffer.region[1]) + i;
    }
    // Copies the log so that later logging cannot change what a test inspects.
    static std::vector<hostIm3DCall> calls() {
        size_t n = 0;
        const hostIm3DCall* c = hostIm3DLogCalls(&n);
        return std::vector<hostIm3DCall>(c, c + n);
    }
};

using drawOp = void (*)(void*, xParGroup*);

// One row per draw operation. When indexed is true, the batch is drawn with RENDER_INDEXED and
// each four vertices carry six indices.
struct batchCase {
    const char* name;
    drawOp op;
    bool indexed;
    std::vector<RwUInt32> batches; // vertices of each batch, in order
};

} // namespace

// 200 particles make 800 quad vertices, which go out as 480 + 320 (120 and 80 particles). Streaks
// use three vertices each, 600 in all, so they go out as 477 + 123. The static system emits
// nothing.
TEST_F(parDraw, TwoHundredParticlesGoOutInBatchesThatFitTheBuffer) {
    const batchCase cases[] = {
        {"flat", iParMgrRenderParSys_Flat, true, {480, 320}},
        {"ground", iParMgrRenderParSys_Ground, true, {480, 320}},
        {"sprite", iParMgrRenderParSys_Sprite, true, {480, 320}},
        {"quad streak", iParMgrRenderParSys_QuadStreak, true, {480, 320}},
        // 159 triangles: three more vertices would pass 477.
        {"streak", iParMgrRenderParSys_Streak, false, {477, 123}},
        {"inverse streak", iParMgrRenderParSys_InvStreak, false, {477, 123}},
        {"static", iParMgrRenderParSys_Static, false, {}},
    };
    makeGroup(200);
    begin();
    for (const batchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The log restarts for each case so that it holds only that operation's calls.
        hostIm3DLogStart();
        c.op(nullptr, &group);
        const std::vector<hostIm3DCall> log = calls();
        // Every batch is exactly three calls, transform, render and end, so the log length is
        // three times the batch count.
        ASSERT_EQ(log.size(), 3 * c.batches.size());
        for (size_t b = 0; b < c.batches.size(); b++) {
            const hostIm3DCall* call = &log[3 * b];
            EXPECT_EQ(call[0].kind, HOST_IM3D_TRANSFORM);
            EXPECT_TRUE(call[0].ok);
            EXPECT_EQ(call[0].vertices, c.batches[b]);
            EXPECT_EQ(call[1].kind, c.indexed ? HOST_IM3D_RENDER_INDEXED : HOST_IM3D_RENDER);
            EXPECT_EQ(call[1].type, rwPRIMTYPETRILIST);
            if (c.indexed) {
                // Each quad becomes two triangles, so indices = vertices / 4 × 6; for example, 480
                // vertices give 720 indices.
                EXPECT_EQ(call[1].indices, static_cast<RwInt32>(c.batches[b] / 4 * 6));
            }
            EXPECT_EQ(call[2].kind, HOST_IM3D_END);
        }
        // After the last batch both counts are back at zero, so the next case starts with an empty
        // buffer.
        EXPECT_EQ(gRenderBuffer.count[0], 0);
        EXPECT_EQ(gRenderBuffer.count[1], 0);
    }
}

// 119 sprites give 476 vertices in one batch. 120 give 480, still one batch, because the overflow
// comes with the last particle and the final flush takes it. 121 give 480 and then a batch of 4
// for the particle that follows.
TEST_F(parDraw, SpritesFlushOnlyOnceAParticleLeavesMoreThan476Vertices) {
    begin();
    for (size_t n : {119u, 120u, 121u}) {
        makeGroup(n);
        hostIm3DLogStart();
        iParMgrRenderParSys_Sprite(nullptr, &group);
        std::vector<RwUInt32> batches;
        // Only the transform entries are kept; each one carries a batch's vertex count.
        for (const hostIm3DCall& c : calls())
            if (c.kind == HOST_IM3D_TRANSFORM)
                batches.push_back(c.vertices);
        if (n == 121)
            EXPECT_EQ(batches, (std::vector<RwUInt32>{480, 4}));
        else
            EXPECT_EQ(batches, (std::vector<RwUInt32>{static_cast<RwUInt32>(n * 4)}));
    }
}

// When the transform fails, no render or end call follows, and the buffer is still emptied.
TEST_F(parDraw, AFailedTransformDropsTheBatchAndEmptiesTheBuffer) {
    makeGroup(10);
    begin();
    hostRwSetFaults(HOST_RW_FAIL_IM3D_TRANSFORM);
    iParMgrRenderParSys_Flat(nullptr, &group);
    std::vector<hostIm3DCall> log = calls();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind, HOST_IM3D_TRANSFORM);
    EXPECT_FALSE(log[0].ok);
    EXPECT_EQ(gRenderBuffer.count[0], 0);
    EXPECT_EQ(gRenderBuffer.count[1], 0);
    // The next drawing starts from an empty buffer.
    hostRwSetFaults(0);
    hostIm3DLogStart();
    iParMgrRenderParSys_Flat(nullptr, &group);
    log = calls();
    ASSERT_EQ(log.size(), 3u);
    // 10 particles give 40 vertices and 60 indices. Leftovers from the dropped batch would have
    // doubled both numbers.
    EXPECT_EQ(log[0].vertices, 40u);
    EXPECT_EQ(log[1].indices, 60);
}

// Two particles of size 2 at (1, 2, 3), one with rotation byte 0 and one with 255. Both must give
// corners at x 0..2 and z 2..4, which is the centre plus or minus half the size, all at y = 2.
TEST_F(parDraw, FlatRotationBytesZeroAnd255GiveTheSameLevelSquare) {
    makeGroup(2);
    pars[0].pos = pars[1].pos = {1.0f, 2.0f, 3.0f};
    pars[0].size = pars[1].size = 2.0f;
    pars[1].rot[0] = 255;
    begin();
    iParMgrRenderParSys_Flat(nullptr, &group);
    // Corners: back left, back right, front right, front left.
    const float want[4][2] = {{0, 2}, {2, 2}, {2, 4}, {0, 4}};
    for (int p = 0; p < 2; p++) {
        for (int i = 0; i < 4; i++) {
            // Each particle's four corners are consecutive, so particle p starts at vertex 4p.
            const RwV3d& v = vertex(4 * p + i)->objVertex;
            EXPECT_NEAR(v.x, want[i][0], 1e-5f) << p << " " << i;
            EXPECT_EQ(v.y, 2.0f);
            EXPECT_NEAR(v.z, want[i][1], 1e-5f) << p << " " << i;
        }
    }
}

// The camera is turned 30 degrees about y so that its right vector has a z part of about 0.5. The
// particle has zero velocity and size 0.5 at (1, 2, 3).
TEST_F(parDraw, AStreakAtRestLiesOnALineAlongTheCamerasRight) {
    const RwV3d yAxis{0.0f, 1.0f, 0.0f};
    RwFrameRotate(cam->frame, &yAxis, 30.0f, rwCOMBINEREPLACE);
    makeGroup(1);
    pars[0].pos = {1.0f, 2.0f, 3.0f};
    pars[0].vel = {0.0f, 0.0f, 0.0f};
    pars[0].size = 0.5f;
    begin();
    iParMgrRenderParSys_Streak(nullptr, &group);
    const RwV3d right = RwFrameGetMatrix(cam->frame)->right;
    // This guards that the rotation took effect. With right along a world axis, the corner checks
    // could pass with the axes mixed up.
    ASSERT_GT(std::fabs(right.z), 0.4f); // a right vector off the world axes
    // The third vertex lies at the particle's own x and z.
    const RwV3d p = vertex(2)->objVertex;
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.z, 3.0f);
    // Each corner is the particle moved by -size and +size along the right vector.
    const float along[2] = {-0.5f, 0.5f};
    for (int i = 0; i < 2; i++) {
        const RwV3d v = vertex(i)->objVertex;
        EXPECT_NEAR(v.x, 1.0f + along[i] * right.x, 1e-6f);
        EXPECT_NEAR(v.y, 2.0f + along[i] * right.y, 1e-6f);
        EXPECT_NEAR(v.z, 3.0f + along[i] * right.z, 1e-6f);
    }
    // The corners take u values 1, 0 and 0.5, and the third vertex has v = 1.
    EXPECT_EQ(vertex(0)->u, 1.0f);
    EXPECT_EQ(vertex(1)->u, 0.0f);
    EXPECT_EQ(vertex(2)->u, 0.5f);
    EXPECT_EQ(vertex(2)->v, 1.0f);
}

// The particle asks for column 2, row 1. With 0.25 cells from the origin (0, 0), that cell spans u
// 0.5..0.75 and v 0.25..0.5.
TEST_F(parDraw, TextureCellsComeFromTheAtlasCommandOrTheWholeTexture) {
    makeGroup(1);
    pars[0].texIdx[0] = 2;
    pars[0].texIdx[1] = 1;
    begin();
    // Flat corners run left-top, right-top, right-bottom, left-bottom.
    iParMgrRenderParSys_Flat(nullptr, &group);
    // Without a Tex record the cell indices are ignored, and the corners cover 0..1 in both u and
    // v.
    const float whole[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(vertex(i)->u, whole[i][0]);
        EXPECT_EQ(vertex(i)->v, whole[i][1]);
    }
    // The Tex record's origin and cell size (as the system's initialisation derives them).
    xParCmdTex cells{};
    cells.x1 = 0.0f;
    cells.y1 = 0.0f;
    cells.unitWidth = 0.25f;
    cells.unitHeight = 0.25f;
    // From here on, the flat, ground and sprite draws all read the cell from this record.
    group.cmdTex = &cells;
    iParMgrRenderParSys_Flat(nullptr, &group);
    const float cell[4][2] = {{0.5f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.5f}, {0.5f, 0.5f}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(vertex(i)->u, cell[i][0]);
        EXPECT_EQ(vertex(i)->v, cell[i][1]);
    }
    // Ground and sprite corners: left-top, right-bottom, right-top, left-bottom.
    for (drawOp op : {iParMgrRenderParSys_Ground, iParMgrRenderParSys_Sprite}) {
        op(nullptr, &group);
        // This order is the same cells as for flat, but with the second and third corners swapped.
        const float crossed[4][2] = {{0.5f, 0.25f}, {0.75f, 0.5f}, {0.75f, 0.25f}, {0.5f, 0.5f}};
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(vertex(i)->u, crossed[i][0]);
            EXPECT_EQ(vertex(i)->v, crossed[i][1]);
        }
    }
}

// There are no particles, so no Im3D call should appear, but every operation still sets the
// texture raster state. A missing texture leaves the earlier raster for sprite, flat and ground,
// and clears it for the three streak kinds.
TEST_F(parDraw, ASystemWithoutItsTextureKeepsOrClearsTheRasterByType) {
    RwRaster* before = RwRasterCreate(4, 4, 0, rwRASTERTYPETEXTURE);
    RwRaster* own = RwRasterCreate(4, 4, 0, rwRASTERTYPETEXTURE);
    // The only field set is raster, which is what the check reads back.
    RwTexture ownTexture{};
    ownTexture.raster = own;
    makeGroup(0); // no particles: the texture state is set all the same
    begin();
    struct {
        const char* name;
        drawOp op;
        bool clears;
    } cases[] = {
        {"sprite", iParMgrRenderParSys_Sprite, false},
        {"flat", iParMgrRenderParSys_Flat, false},
        {"ground", iParMgrRenderParSys_Ground, false},
        {"streak", iParMgrRenderParSys_Streak, true},
        {"inverse streak", iParMgrRenderParSys_InvStreak, true},
        {"quad streak", iParMgrRenderParSys_QuadStreak, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This starts as nullptr, so a Get that wrote nothing could not pass as the expected
        // raster.
        RwRaster* raster = nullptr;
        sTexture = nullptr;
        RwRenderStateSet(rwRENDERSTATETEXTURERASTER, before);
        c.op(nullptr, &group);
        RwRenderStateGet(rwRENDERSTATETEXTURERASTER, &raster);
        EXPECT_EQ(raster, c.clears ? nullptr : before);
        sTexture = &ownTexture;
        c.op(nullptr, &group);
        RwRenderStateGet(rwRENDERSTATETEXTURERASTER, &raster);
        EXPECT_EQ(raster, own);
        EXPECT_TRUE(calls().empty());
    }
    // The state is cleared before the rasters are destroyed, so it no longer refers to either
    // raster.
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
    RwRasterDestroy(before);
    RwRasterDestroy(own);
}
