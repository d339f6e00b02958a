/*
 * Lays the render buffer's regions and counters over a static 16-byte-aligned array.
 */
#include "core/render/xRenderBuffer.h"

alignas(16) uint8_t gRenderArr[RENDER_ARR_SIZE];
xRenderBuffer gRenderBuffer;

void xRenderBufferInit() {
    gRenderBuffer.region[0] = gRenderArr;
    // 960 u16 indices take 1,920 bytes, and 480 vertices of 36 bytes take 17,280, ending at
    // 19,200.
    gRenderBuffer.region[1] = gRenderArr + 1920;
    gRenderBuffer.region[2] = gRenderArr + 19200;
    gRenderBuffer.count[0] = 0;
    gRenderBuffer.count[1] = 0;
    gRenderBuffer.stride = RENDER_BUFFER_STRIDE;
    gRenderBuffer.moreCount[0] = 0;
    gRenderBuffer.moreCount[1] = 0;
}
