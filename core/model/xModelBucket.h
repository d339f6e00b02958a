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

// Does nothing yet: answers null (no atomic has a bucket pair). Once built: the pair of
// buckets registered for the atomic; null when it has none.
inline xModelBucket** xModelBucket_GetBuckets(RpAtomic*) { // hook: until xModelBucket
    return nullptr;
}

// Does nothing yet. Once built: building the buckets at scene load, through the scene's pipe walk:
// count one bucket per model, allocate the lists (with room for `alphaCount` alpha entries), create
// each model's bucket with its settings, then finish.
inline void xModelBucket_PreCountReset() {} // hook: until xModelBucket
inline uint32_t xModelBucket_PreCountBucket(RpAtomic*, const xModelPipe&, uint32_t) {
    return 0;
}
inline void xModelBucket_PreCountAlloc(int) {} // hook: until xModelBucket
inline uint32_t xModelBucket_InsertBucket(RpAtomic*, const xModelPipe&, uint32_t) {
    return 0;
}
inline void xModelBucket_Init() {} // hook: until xModelBucket
// Does nothing yet. Once built: releases the lists at scene exit.
inline void xModelBucket_Deinit() {} // hook: until xModelBucket

// Does nothing yet. Once built: empties the buckets for a new frame.
inline void xModelBucket_Begin() {}              // hook: until xModelBucket
inline void xModelBucket_Add(xModelInstance*) {} // hook: until xModelBucket
// Does nothing yet. Once built: adds a model that fades out, drawn with its alpha times `fade`.
inline void xModelBucket_AddAlphaFade(xModelInstance*, float) {} // hook: until xModelBucket
inline void xModelBucket_RenderOpaqueBegin() {}                  // hook: until xModelBucket
// Does nothing yet. Once built: draws an opaque bucket layer; -1 draws all of them.
inline void xModelBucket_RenderOpaque(int) {}  // hook: until xModelBucket
inline void xModelBucket_RenderAlphaBegin() {} // hook: until xModelBucket
// Non-zero when alpha layer `layer` holds models.
inline int xModelBucket_RenderAny(int) {
    return 0;
}
// Does nothing yet. Once built: draws one alpha layer, back to front.
inline void xModelBucket_RenderAlphaLayer(int) {} // hook: until xModelBucket
inline void xModelBucket_RenderAlphaEnd() {}      // hook: until xModelBucket
