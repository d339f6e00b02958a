// Lightning.
#pragma once

#include "core/base/xDynAsset.h"

#include <cstdint>

struct zLightningWidget : xDynObject {};

// Does nothing yet. Once built: prepares the lightning system for the scene.
inline void zLightningInit() {}  // hook: until zLightning
inline void zLightningReset() {} // hook: until zLightning

inline void zLightningUpdate(float) {} // hook: until zLightning
inline void zLightningRender() {}      // hook: until zLightning

struct xVec3;
// A lightning request: a bolt between two followed points.
struct _tagLightningAdd {
    uint32_t type;
    float setting; // the value enemies' requests set to 3
    const xVec3* start;
    const xVec3* end;
    uint32_t mainTexture;
    uint32_t branchTexture;
};
// One bolt of lightning in flight.
struct zLightning;
// Makes no bolt yet (null). Once built: a lightning bolt for the request.
inline zLightning* zLightningAdd(_tagLightningAdd*) { // hook: until zLightning
    return nullptr;
}
// Does nothing yet. Once built: moves the bolt's two ends.
// hook: until zLightning
inline void zLightningModifyEndpoints(zLightning*, const xVec3*, const xVec3*) {}
// Does nothing yet. Once built: removes the bolt.
inline void _zLightningKill(zLightning*) {} // hook: until zLightning

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zLightningKind;
// Does nothing yet. Once built: moves the bolt's two ends, with the bolt's setting.
inline void zLightningModifyEndpoints(zLightning*, const xVec3*, const xVec3*, float) {
} // hook: until zLightning
