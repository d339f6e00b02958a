// Model buckets: each frame the scene's models are sorted into an opaque pass and numbered
// alpha layers, then drawn layer by layer.
#pragma once

#include "core/model/xModel.h"

#include <cstdint>

struct RpAtomic;
struct xModelInstance;

// One registered (atomic, pipe) pair: the atomic drawn, the model's atomic that instances
// name, the per-frame list, the clip mode and the pipe that sets the render states.
struct xModelBucket {
    RpAtomic* Data;
    RpAtomic* OriginalData;
    xModelInstance* List;
    int32_t ClipFlags;
    xModelPipe Pipe;
};

// The pair of buckets registered for the atomic; null when it has none (no buckets are
// registered yet).
inline xModelBucket** xModelBucket_GetBuckets(RpAtomic*) {
    return nullptr;
}

// Building the buckets at scene load, through the scene's pipe walk: count one bucket per
// model, allocate the lists (with room for `alphaCount` alpha entries), create each model's
// bucket with its settings, then finish.
inline void xModelBucket_PreCountReset() {}
inline uint32_t xModelBucket_PreCountBucket(RpAtomic*, const xModelPipe&, uint32_t) {
    return 0;
}
inline void xModelBucket_PreCountAlloc(int) {}
inline uint32_t xModelBucket_InsertBucket(RpAtomic*, const xModelPipe&, uint32_t) {
    return 0;
}
inline void xModelBucket_Init() {}
// Releases the lists at scene exit.
inline void xModelBucket_Deinit() {}

// Empties the buckets for a new frame.
inline void xModelBucket_Begin() {}
inline void xModelBucket_Add(xModelInstance*) {}
// Adds a model that fades out, drawn with its alpha times `fade`.
inline void xModelBucket_AddAlphaFade(xModelInstance*, float) {}
inline void xModelBucket_RenderOpaqueBegin() {}
// Draws an opaque bucket layer; -1 draws all of them.
inline void xModelBucket_RenderOpaque(int) {}
inline void xModelBucket_RenderAlphaBegin() {}
// Non-zero when alpha layer `layer` holds models.
inline int xModelBucket_RenderAny(int) {
    return 0;
}
// Draws one alpha layer, back to front.
inline void xModelBucket_RenderAlphaLayer(int) {}
inline void xModelBucket_RenderAlphaEnd() {}
