// The shared immediate-mode vertex buffer that the effect renderers (particles, decals,
// shadows, ribbons, lightning, cutscenes) fill.
#pragma once

#include <cstdint>

constexpr uint32_t RENDER_ARR_SIZE = 21120;
constexpr int32_t RENDER_BUFFER_STRIDE = 36; // the kit's immediate-mode 3D vertex

struct xRenderBuffer {
    // Three regions of the array: at its start, 1,920 bytes in and 19,200 bytes in.
    uint8_t* region[3];
    int32_t count[2];
    int32_t stride;
    int32_t moreCount[2];
};

extern uint8_t gRenderArr[RENDER_ARR_SIZE];
extern xRenderBuffer gRenderBuffer;

// Lays the buffer over the array: counters 0, stride 36.
void xRenderBufferInit();
