// The shared immediate-mode vertex buffer that the effect renderers (particles, decals,
// shadows, ribbons, lightning, cutscenes) fill.
#pragma once

#include "core/math/xMath3.h"

#include <cstdint>

constexpr uint32_t RENDER_ARR_SIZE = 21120;
constexpr int32_t RENDER_BUFFER_STRIDE = 36; // the kit's immediate-mode 3D vertex

constexpr int32_t RENDER_BUFFER_INDICES = 960;  // u16 entries of region 0
constexpr int32_t RENDER_BUFFER_VERTICES = 480; // vertices of region 1

struct xRenderBuffer {
    // Three regions of the array: at its start, 1,920 bytes in and 19,200 bytes in. The
    // batching users keep their indices in the first and their vertices in the second.
    uint8_t* region[3];
    int32_t count[2]; // indices and vertices waiting; both 0 between users
    int32_t stride;
    int32_t moreCount[2];
    // The camera the particle drawing last faced: its frame matrix (right, up, at and
    // position rows), and its right and up vectors negated.
    xMat4x3 camMat;
    xVec3 negRight;
    xVec3 negUp;
};

extern uint8_t gRenderArr[RENDER_ARR_SIZE];
extern xRenderBuffer gRenderBuffer;

// Lays the buffer over the array: counters 0, stride 36.
void xRenderBufferInit();
