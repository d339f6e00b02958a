/*
 * Checks three render pieces on a small 8 x 8 target: the alpha-discard render state, where the
 * shared render buffer's regions sit, and immediate-mode vertices locked from temporary memory.
 * The fixture starts the kit before each test and resets host render state after it, so state one
 * test sets does not reach the next. The alpha tests draw a flat quad with blending off, so a
 * discarded pixel keeps the black clear colour and clear depth while a kept pixel shows the vertex
 * colour 9. The immediate-mode test runs inside a booted console, where temporary blocks exist.
 */
#include "core/mem/xMemMgr.h"
#include "core/render/xIM.h"
#include "core/render/xRenderBuffer.h"
#include "core/render/xRenderState.h"
#include "platform/mem/iMemMgr.h"
#include "host/os/hostOS.h"
#include "testKit.h"
#include "testUtil.h"

#include <gtest/gtest.h>

using namespace qv27test;

namespace {

struct renderHelpers : ::testing::Test {
    // ASSERT here stops the test at once if the kit cannot start an 8 x 8 target.
    void SetUp() override { ASSERT_TRUE(startKit(8, 8)); }
    void TearDown() override { hostRwReset(); }
};

// Draws an 8 x 8 quad of the given alpha over black, without blending.
void drawAlpha(testCamera& cam, uint8_t alpha) {
    // A clear red of 0 sets every surviving pixel apart from the quad's red of 9.
    RwRGBA black{0, 0, 0, 0};
    RwCameraClear(cam.camera, &black, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    RwCameraBeginUpdate(cam.camera);
    setState(rwRENDERSTATEVERTEXALPHAENABLE, 1);
    // Source ONE and destination ZERO write the vertex colour exactly, whatever its alpha, so only
    // the discard decides what reaches the pixel.
    setState(rwRENDERSTATESRCBLEND, rwBLENDONE);
    setState(rwRENDERSTATEDESTBLEND, rwBLENDZERO);
    // The four corners span the whole 8 x 8 target at depth 0.5, each coloured 9, 9, 9 with the
    // given alpha.
    RwIm2DVertex q[4] = {im2d(0, 0, 0.5f, 9, 9, 9, alpha), im2d(8, 0, 0.5f, 9, 9, 9, alpha),
                         im2d(8, 8, 0.5f, 9, 9, 9, alpha), im2d(0, 8, 0.5f, 9, 9, 9, alpha)};
    // A fan of four vertices makes two triangles that cover the square.
    RwIm2DRenderPrimitive(rwPRIMTYPETRIFAN, q, 4);
    RwCameraEndUpdate(cam.camera);
}

} // namespace

TEST_F(renderHelpers, AlphaDiscardKeepsPixelsAtOrAboveTheReference) {
    testCamera cam(8, 8);
    // A reference of 0 turns the discard on, yet it rejects nothing, because every alpha is at
    // least 0.
    xRenderStateSetAlphaDiscard(0);
    EXPECT_TRUE(xRenderStateAlphaDiscardOn());
    EXPECT_TRUE(hostGXGetZCompLoc()); // the early depth test stays
    drawAlpha(cam, 0);
    EXPECT_EQ(cam.pixel(4, 4)[0], 9); // every pixel passes

    // 384 & 0xFF is 128, so a quad of alpha 127 is rejected and one of 128 is kept.
    xRenderStateSetAlphaDiscard(128 + 256); // only the low 8 bits count
    // A nonzero reference moves the depth comparison after texturing, unlike the reference of 0
    // above.
    EXPECT_FALSE(hostGXGetZCompLoc());
    drawAlpha(cam, 127);
    EXPECT_EQ(cam.pixel(4, 4)[0], 0);
    // 1.0 is the cleared depth, so the rejected pixels wrote no depth either.
    EXPECT_EQ(cam.depth(4, 4), 1.0f);
    drawAlpha(cam, 128);
    EXPECT_EQ(cam.pixel(4, 4)[0], 9);
}

TEST_F(renderHelpers, ResetRestoresTheReferenceInForceBefore) {
    // Both a nonzero and a zero earlier reference are tried, because they restore different
    // depth-comparison placements.
    for (int before : {77, 0}) {
        setState(rwRENDERSTATEALPHATESTFUNCTIONREF, before);
        xRenderStateSetAlphaDiscard(200);
        xRenderStateResetAlphaDiscard();
        EXPECT_FALSE(xRenderStateAlphaDiscardOn());
        hostGXAlphaCompare ac = hostGXGetAlphaCompare();
        // Reset sets both comparators to GEQUAL against the earlier reference and joins them with
        // AND.
        EXPECT_EQ(ac.comp0, GX_GEQUAL);
        EXPECT_EQ(ac.ref0, before);
        EXPECT_EQ(ac.op, GX_AOP_AND);
        EXPECT_EQ(ac.comp1, GX_GEQUAL);
        EXPECT_EQ(ac.ref1, before);
        // The early depth test comes back only when the restored reference is 0, as in the first
        // test.
        EXPECT_EQ(hostGXGetZCompLoc() != 0, before == 0);
    }
}

TEST(xRenderBuffer, LaidOverTheSharedArray) {
    xRenderBufferInit();
    // Init carves three regions out of gRenderArr at fixed element offsets and zeroes every count.
    EXPECT_EQ(gRenderBuffer.region[0], gRenderArr);
    EXPECT_EQ(gRenderBuffer.region[1], gRenderArr + 1920);
    EXPECT_EQ(gRenderBuffer.region[2], gRenderArr + 19200);
    EXPECT_EQ(gRenderBuffer.stride, 36);
    EXPECT_EQ(gRenderBuffer.count[0] + gRenderBuffer.count[1], 0);
    EXPECT_EQ(gRenderBuffer.moreCount[0] + gRenderBuffer.moreCount[1], 0);
}

TEST_F(renderHelpers, LockedVerticesRenderThroughASecondTemporaryBlock) {
    // Temporary blocks live above the level heap of a booted console.
    runConsole({"-frames=10"}, [](int, char**) {
        OSInit();
        xMemInit();
        // The kit is started again inside the console, after the OS and the memory manager,
        // because temporary blocks exist only there.
        ASSERT_TRUE(startKit(8, 8));
        testCamera cam(8, 8);
        xIMLockContext ctx;
        // Locking three tri-list vertices gives a context whose arrays all lie in one temporary
        // block.
        ASSERT_TRUE(xIMLock(ctx, xIMFormat_TriList, 3));
        EXPECT_EQ(ctx.count, 3);
        // Positions, texture coordinates and colours, each rounded up to 16 bytes.
        EXPECT_EQ(reinterpret_cast<uint8_t*>(ctx.texcoords) -
                      reinterpret_cast<uint8_t*>(ctx.positions),
                  48);
        EXPECT_EQ(ctx.colors - reinterpret_cast<uint8_t*>(ctx.texcoords), 32);
        // The triangle spans -20 to 20 at depth 5, wide enough to cover the centre pixel.
        const float pos[9] = {-20, -20, 5, 20, -20, 5, 0, 20, 5};
        for (int i = 0; i < 9; i++)
            ctx.positions[i] = pos[i];
        for (int i = 0; i < 3; i++) {
            ctx.texcoords[2 * i] = ctx.texcoords[2 * i + 1] = 0.0f;
            ctx.colors[4 * i] = 0;
            ctx.colors[4 * i + 1] = 150;
            ctx.colors[4 * i + 2] = 0;
            ctx.colors[4 * i + 3] = 255;
        }
        RwRGBA black{0, 0, 0, 255};
        RwCameraClear(cam.camera, &black, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        RwCameraBeginUpdate(cam.camera);
        // A null texture draws vertex colour only, so the centre pixel's green is 150.
        xIMRender(ctx, nullptr);
        RwCameraEndUpdate(cam.camera);
        EXPECT_EQ(cam.pixel(4, 4)[1], 150);

        // The render's block was released while the lock's stayed: a new block lands just
        // behind the lock's, where the render's was.
        uint8_t* next = static_cast<uint8_t*>(iMemPushTemp(16));
        // 48 + 32 + 16 = 96 is the size of the lock's block, so the new push lands right at its
        // end.
        EXPECT_EQ(next, static_cast<uint8_t*>(ctx.block) + 48 + 32 + 16);
        iMemPopTemp(next);
        void* lockBlock = ctx.block;
        xIMUnlock(ctx);
        // Unlock clears the block pointer, which is what makes the second unlock below do nothing.
        EXPECT_EQ(ctx.block, nullptr);
        next = static_cast<uint8_t*>(iMemPushTemp(16));
        // Once the lock's block is popped, the next push reuses its address.
        EXPECT_EQ(next, lockBlock);
        iMemPopTemp(next);
        xIMUnlock(ctx); // nothing held: nothing released
        hostPowerOff();
    });
}
