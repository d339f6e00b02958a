// Engine effects and the glow pass.
#pragma once

#include "core/math/xVec3.h"

#include <cstdint>

// Effect start-up once the rendering kit runs.
void xFXInit();

// What the engine's effects need of the game: switching the kit's render states to one of
// the game's numbered presets, and whether the glow may work on the finished frame now
// (not while the loading screen draws itself, only in normal drawing or the front-end
// menu). Without hooks no preset is applied and the glow always may.
struct xFXGameHooks {
    void (*renderState)(int preset);
    bool (*glowMayRender)();
};
void xFXSetGameHooks(const xFXGameHooks& hooks);
// Switches to the game's render-state preset through the hook.
void xFXRenderState(int preset);

// ---- Glow ----
// The frame buffer's alpha channel carries the glow: the frame starts with the background
// glow everywhere, drawing that glows writes more, and the end of the scene adds a soft,
// enlarged copy of the bright parts (weighted by their alpha) over the picture.
struct xFXHighDynamicRangeConfiguration {
    int32_t backgroundGlow;
    int32_t backgroundDarken;
    int32_t downsamples; // shrinking passes + 1
    float overbrighten;
    float overbrightenDecay;
    bool blurFaster; // kept and reported; no pass reads it
};

// Start-up: background glow 10, darkening 80 (also the normal values), effect on; normal
// drawing stops writing the frame buffer's alpha channel.
void xFXHighDynamicRangeInit();
// Scene reset: background values back to their normal ones, effect on.
void xFXHighDynamicRangeReset();
void xFXHighDynamicRangeEnable(bool on);
bool xFXHighDynamicRangeEnabled();
// Clamps both to 0..255 and keeps them as the normal values; `now` makes them current too.
void xFXHighDynamicRangeSetBackgroundDefault(int glow, int darken, bool now);
int xFXHighDynamicRangeGetBackgroundGlow();
int xFXHighDynamicRangeGetBackgroundDarken();
void xFXHighDynamicRangeGetConfiguration(xFXHighDynamicRangeConfiguration& out);
void xFXHighDynamicRangeSetConfiguration(const xFXHighDynamicRangeConfiguration& in);
// Clamps the value to 0..255 and sets an alpha test that every pixel passes ((always) or
// (alpha >= value)), with the depth compare after texturing.
void xFXHighDynamicRangeSetGlowClamp(int value, bool);
// Has no effect: the clamp leaves nothing to undo.
inline void xFXHighDynamicRangeResetGlowClamp() {}
// Frame start, when on: writes the background glow (at least 1) into the whole alpha
// channel, colour untouched.
void xFXHighDynamicRangeStartRender();
struct RwCamera;
// End of the scene, when on and allowed (see xFXGameHooks): the glow pass over the frame
// buffer of the camera in update. Its scratch textures come from the hidden external frame
// buffer. The camera is not used.
void xFXHighDynamicRangeRender(RwCamera*);
// The pass's effect constant of a brightness: the low 8 bits of 255 x (0.2 + 2.4 b).
uint8_t xFXHighDynamicRangeBrightness(float brightness);
// Have no effect: the glow keeps no per-scene or per-frame state of its own.
inline void xFXHighDynamicRangeSceneEnter() {}
inline void xFXHighDynamicRangeSceneExit() {}
inline void xFXHighDynamicRangeUpdate(float) {}
struct RwRaster;
// Has no effect: the glow needs nothing of a texture's palette.
inline void xFXHighDynamicRangeTunePalette(RwRaster*, float, bool) {}
// The glow keeps no state of a particle tank's own: brightening a tank does nothing and
// gives false, and restoring it does nothing.
struct RpAtomic;
inline bool xFXHighDynamicRangeBrightenPtank(RpAtomic*, bool) {
    return false;
}
inline void xFXHighDynamicRangeRestorePtank(RpAtomic*, unsigned int) {}

// Does nothing yet. Once built: shuts the scene's engine effects down.
inline void xFX_SceneShutdown() {} // hook: until xFX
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

struct RwTexture;
struct RwRaster;
// The texture of the animated-UV pass; null clears it.
void xFXanimUV2PSetTexture(RwTexture* texture);

inline void xFXStreakUpdate(float) {}    // hook: until xFX
inline void xFXStreakRender() {}         // hook: until xFX
inline void xFXShineUpdate(float) {}     // hook: until xFX
inline void xFXShineRender() {}          // hook: until xFX
inline void xFXFireworksUpdate(float) {} // hook: until xFX
struct xColor_tag;
struct xVec3;
// Not drawn yet. Once built: queues a rocket that rises from `pos` after `delay` seconds and
// bursts after `flightTime`. Until then it only counts the launches asked for and keeps the
// last one (xFXFireworksLaunched, xFXFireworksLast).
void xFXFireworksLaunch(float delay, const xVec3* pos, float flightTime);
struct xFXFireworksLaunchRecord {
    float delay;
    float pos[3];
    float flightTime;
};
extern uint32_t xFXFireworksLaunched;
extern xFXFireworksLaunchRecord xFXFireworksLast;
// Does nothing yet. Once built: adds an aura of that colour and size at the position for this
// frame.
inline void xFXAuraAdd(const xVec3*, const xColor_tag*, float, bool) {} // hook: until xFX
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

// ---- Proximity fade ----
struct xModelInstance;
// Draws the model once, its parts near the camera faded: a vertex's opacity runs from 0 at
// `nearDist` in front of the camera to full at `farDist` (the fade is the plain distance
// beyond near when near >= far). Triangles crossing either distance are cut there; opaque
// pieces draw in geometry order, the fading ones after them, farthest first. Leaves the
// blend (source alpha, inverse source alpha), the model's texture and vertex alpha set.
void xFXRenderProximityFade(const xModelInstance& model, float nearDist, float farDist);

namespace xFX {
// One vertex of a triangle being cut: its fade is 0 at the near distance, 1 at the far one.
struct tri_vert {
    xVec3 pos;
    xVec3 norm;
    uint8_t r, g, b, a;
    float u, v;
    float fade;
};
struct tri_data {
    tri_vert vert[3];
};
// Cuts a triangle at the fade `plane`: one piece (the triangle as it is) when its vertices
// all lie on one side, else three, with the input's winding. Returns how many went to out.
int32_t clip_triangle(tri_data* out, const tri_data& in, float plane);
} // namespace xFX
