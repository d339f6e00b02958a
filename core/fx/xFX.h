// Engine effects and the glow pass.
#pragma once

// Effect start-up once the rendering kit runs.
void xFXInit();
void xFXHighDynamicRangeInit();
// Does nothing yet. Once built: switches the high-dynamic-range effect on or off.
inline void xFXHighDynamicRangeEnable(bool) {} // hook: until xFX
inline void xFXHighDynamicRangeSceneEnter() {} // hook: until xFX
inline void xFXHighDynamicRangeSceneExit() {}  // hook: until xFX
// Does nothing yet. Once built: shuts the scene's engine effects down.
inline void xFX_SceneShutdown() {} // hook: until xFX
// Does nothing yet. Once built: stores the background glow and darkening defaults (each clamped to
// 0..255), and makes them current when `now` is set.
inline void xFXHighDynamicRangeSetBackgroundDefault(int, int, bool) {} // hook: until xFX
// Does nothing yet. Once built: scene start of streaks, shines and fireworks.
inline void xFXStreakInit() {} // hook: until xFX
inline void xFXShineInit() {}  // hook: until xFX
inline void xFXFireworksInit(const char*, const char*, const char*, const char*, const char*) {
} // hook: until xFX

// Finds the aura texture and creates the aura particle tank for the scene.
void xFX_SceneSetup();
// Non-zero while models are drawn that write the frame buffer's alpha channel as glow (the
// model buckets set it around bright pipes; the glow pass reads the channel).
extern int HDR_brightening;

// Puts the glow and darkening levels back to their defaults.
void xFXHighDynamicRangeReset();

struct RwTexture;
struct RwRaster;
// The texture of the animated-UV pass; null clears it.
void xFXanimUV2PSetTexture(RwTexture* texture);

// Does nothing yet. Once built: moves the glow and darkening levels towards their targets.
inline void xFXHighDynamicRangeUpdate(float) {} // hook: until xFX
// Does nothing yet. Once built: when the glow pass is on, prepares the frame buffer for it; then
// draws it.
inline void xFXHighDynamicRangeStartRender() {} // hook: until xFX
struct RwCamera;
inline void xFXHighDynamicRangeRender(RwCamera*) {} // hook: until xFX

inline void xFXStreakUpdate(float) {}    // hook: until xFX
inline void xFXStreakRender() {}         // hook: until xFX
inline void xFXShineUpdate(float) {}     // hook: until xFX
inline void xFXShineRender() {}          // hook: until xFX
inline void xFXFireworksUpdate(float) {} // hook: until xFX
// Does nothing yet. Once built: draws the aura particles.
inline void xFXAuraRender() {} // hook: until xFX

// The texture-coordinate animation of the model renderer: per layer an offset, a scale and
// the rows of a 2 x 2 rotation, two floats each; the second layer also has a texture. The
// first layer's values are the ones the UV-animation pipeline draws with (iDraw.h).
extern float (&xFXanimUVTrans)[2];
extern float (&xFXanimUVScale)[2];
extern float (&xFXanimUVRotMat0)[2];
extern float (&xFXanimUVRotMat1)[2];
extern float xFXanimUV2PTrans[2];
extern float xFXanimUV2PScale[2];
extern float xFXanimUV2PRotMat0[2];
extern float xFXanimUV2PRotMat1[2];
extern RwTexture* xFXanimUV2PTexture;

struct RpAtomic;
// Prepares an atomic's materials for the texture-coordinate animation; `secondPass` adds
// the second layer.
void xFXanimUVAtomicSetup(RpAtomic* atomic, bool secondPass);

// ---- Streaks and rings ------------------------------------------------------------------------

#include "core/math/xColor.h"
#include "core/math/xMath3.h"

#include <cstdint>

// The handle of no streak.
constexpr uint32_t XFXSTREAK_NONE = 0xDEAD;
// Does nothing yet (no streak: XFXSTREAK_NONE). Once built: starts a streak between two
// points that the caller moves, and returns its handle.
inline uint32_t xFXStreakStart(float, float, float, uint32_t, const xColor_tag*, const xColor_tag*,
                               int32_t) { // hook: until xFX
    return XFXSTREAK_NONE;
}
// Does nothing yet. Once built: the streak's two points this frame.
inline void xFXStreakUpdate(uint32_t, const xVec3*, const xVec3*) {} // hook: until xFX
// Does nothing yet. Once built: lets the streak fade out.
inline void xFXStreakStop(uint32_t) {} // hook: until xFX

// A ring: a band drawn around the vertical axis through `pos`, its inner radius, tilt and
// width each a start value plus a rate times the fraction of its lifetime gone.
struct xFXRing {
    uint32_t texture; // asset id
    float lifetime;
    xVec3 pos;
    float time; // free while 0 or below
    float radius;
    float radiusRate;
    float tilt;
    float tiltRate;
    float width;
    float widthRate;
    xColor_tag color;
    uint16_t segments;
    uint8_t kitByte[2];
    uint32_t kitWord;
    RwRaster* raster;
};
// Does nothing yet (null: no ring). Once built: starts a copy of `params` at `pos`.
inline xFXRing* xFXRingCreate(const xVec3*, const xFXRing*) { // hook: until xFX
    return nullptr;
}
