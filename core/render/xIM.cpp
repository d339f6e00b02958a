/*
 * Builds immediate-mode 3D draws out of temporary memory. xIMLock carves one block into position,
 * texture-coordinate and colour arrays, and the caller fills them. xIMRender packs the arrays into
 * kit vertices in a second temporary block, transforms and draws them, and releases that block
 * before it returns. xIMUnlock then releases the first block.
 */
#include "core/render/xIM.h"

#include "host/gfx/hostRwIm3D.h"
#include "platform/mem/iMemMgr.h"

namespace {
// Rounds up to a multiple of 16 so each array's offset in the block is too: 12 * 5 = 60 becomes
// 64.
uint32_t round16(uint32_t n) {
    return (n + 15u) & ~15u;
}
} // namespace

bool xIMLock(xIMLockContext& ctx, xIMFormat format, int n) {
    // Reset before any check, so a failed lock leaves the block null, and xIMRender and xIMUnlock
    // then do nothing with it.
    ctx = xIMLockContext{};
    ctx.format = format;
    // Counts of 1 to 65,535 only. For 3 vertices the block is 48 + 32 + 16 = 96 bytes.
    if (n <= 0 || n > 0xffff)
        return false;
    const uint32_t count = static_cast<uint32_t>(n);
    const uint32_t posBytes = round16(12u * count);
    const uint32_t uvBytes = round16(8u * count);
    const uint32_t colBytes = round16(4u * count);
    uint8_t* block = static_cast<uint8_t*>(iMemPushTemp(posBytes + uvBytes + colBytes));
    if (!block)
        return false;
    ctx.block = block;
    ctx.positions = reinterpret_cast<float*>(block);
    ctx.texcoords = reinterpret_cast<float*>(block + posBytes);
    ctx.colors = block + posBytes + uvBytes;
    ctx.count = n;
    return true;
}

void xIMUnlock(xIMLockContext& ctx) {
    if (ctx.block)
        iMemPopTemp(ctx.block);
    ctx.block = nullptr;
}

void xIMRender(xIMLockContext& ctx, const xMat4x3* m) {
    if (!ctx.block || ctx.count <= 0)
        return;
    // One kit vertex per locked vertex, released at the end whether or not the transform succeeds.
    RwIm3DVertex* v = static_cast<RwIm3DVertex*>(
        iMemPushTemp(sizeof(RwIm3DVertex) * static_cast<uint32_t>(ctx.count)));
    if (!v)
        return;
    for (int32_t i = 0; i < ctx.count; i++) {
        const float* p = ctx.positions + 3 * i;
        const float* t = ctx.texcoords + 2 * i;
        const uint8_t* c = ctx.colors + 4 * i;
        RwIm3DVertexSetPos(&v[i], p[0], p[1], p[2]);
        RwIm3DVertexSetRGBA(&v[i], c[0], c[1], c[2], c[3]);
        RwIm3DVertexSetU(&v[i], t[0]);
        RwIm3DVertexSetV(&v[i], t[1]);
    }
    // The engine's matrix has the kit's matrix layout.
    RwMatrix* ltm = reinterpret_cast<RwMatrix*>(const_cast<xMat4x3*>(m));
    // The draw and the end run only after a successful transform. The format's values are passed
    // on as the kit's primitive types.
    if (RwIm3DTransform(v, static_cast<RwUInt32>(ctx.count), ltm,
                        rwIM3D_VERTEXUV | rwIM3D_VERTEXXYZ | rwIM3D_VERTEXRGBA)) {
        RwIm3DRenderPrimitive(static_cast<RwPrimitiveType>(ctx.format));
        RwIm3DEnd();
    }
    iMemPopTemp(v);
}
