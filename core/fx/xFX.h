// Engine effects and the glow pass.
#pragma once

#include "core/math/xColor.h"
#include "core/math/xMath3.h"
#include "core/math/xVec3.h"

#include <cstdint>

// Effect start-up once the rendering kit runs.
void xFXInit();

// What the engine's effects need of the game: switching the kit's render states to one of
// the game's numbered presets, and whether the glow may work on the finished frame now
// (not while the loading screen draws itself, only in normal drawing or the front-end
// menu). Without hooks no preset is applied and the glow always may.
struct RwCamera;
struct RpAtomic;
struct xParEmitter;
struct xFXGameHooks {
    void (*renderState)(int preset);
    bool (*glowMayRender)();
    // The preset in force (0 without the hook).
    int (*renderStateCurrent)();
    // The "SURF" asset of a world material's surface and its size; null when it has none.
    const void* (*surfaceAsset)(uint32_t materialIndex, uint32_t* size);
    // The scene's rendering-kit camera (null: none).
    RwCamera* (*sceneCamera)();
    // A particle emitter of the scene by name (null: none).
    xParEmitter* (*findEmitter)(const char* name);
    // The height of the player's model (0 without the hook).
    float (*playerHeight)();
};
void xFXSetGameHooks(const xFXGameHooks& hooks);
// Switches to the game's render-state preset through the hook.
void xFXRenderState(int preset);

// ---- Glow ----
// The frame buffer's alpha channel carries the glow: the frame starts with the background
// glow everywhere, drawing that glows writes more, and the end of the scene adds a soft,
// enlarged copy of the bright parts (weighted by their alpha) over the picture.
struct xFXHighDynamicRangeConfiguration {
    int32_t background_glow;
    int32_t background_darken;
    int32_t downsamples; // shrinking passes + 1
    float overbrighten;
    float overbrighten_decay;
    bool blur_faster; // kept and reported; no pass reads it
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

// Scene set-up: looks the aura texture up again and creates the aura particle tank.
void xFX_SceneSetup();
// Scene shutdown: destroys the aura tank and its frame.
void xFX_SceneShutdown();
struct RpWorld;
// Scene entry (after the models'): the world materials' effects by their surfaces, the
// default atomic render callback captured once, and the bubble renderer given to the six
// bubble objects.
void xFX_SceneEnter(RpWorld* world);
// Has no effect.
void xFX_SceneExit(RpWorld* world);
// Once a frame: ages the effect rings (only when |dt| >= 0.001), updates the ribbons, and
// advances the auras' animation and empties their queue.
void xFXUpdate(float dt);

// Non-zero while models are drawn that write the frame buffer's alpha channel as glow (the
// model buckets set it around bright pipes; the glow pass reads the channel).
extern int HDR_brightening;

struct RwTexture;
struct RwRaster;
struct RwFrame;
struct RpMaterial;
struct RpLight;
// The hub's directional light: never in a world, its frame is the reference frame of the
// environment and bump maps (null when it could not be made).
extern RpLight* MainLight;
// The kit's default atomic render callback, captured at the first scene entry.
typedef RpAtomic* (*xFXAtomicRender)(RpAtomic* atomic);
extern xFXAtomicRender gAtomicRenderCallBack;
// The environment coefficient MaterialSetEnvMap2 and MaterialSetShininess apply (1.0).
extern float EnvMapShininess;

// Puts an environment map of the texture asset on every material of the atomic with the
// shininess; null (nothing changed) when the texture does not exist.
RpAtomic* xFXAtomicEnvMapSetup(RpAtomic* atomic, uint32_t textureId, float shininess);
// A textured material gets an environment map of `texture` (an RwTexture) in the scene
// camera's frame for "spec3", else the main light's, with EnvMapShininess.
RpMaterial* MaterialSetEnvMap2(RpMaterial* material, void* texture);
// Materials with an environment map take EnvMapShininess as its coefficient.
RpMaterial* MaterialSetShininess(RpMaterial* material, void*);
// Switches the atomic's material effects on and every material's effect off.
RpAtomic* AtomicDisableMatFX(RpAtomic* atomic);
RpMaterial* MaterialDisableMatFX(RpMaterial* material, void*);
// The atomic render callback of the bubble objects: a depth-only pass, then two passes of
// environment maps, at the bubble record's material alphas.
RpAtomic* xFXBubbleRender(RpAtomic* atomic);
// The six entity ids that draw as bubbles.
bool xFXIsBubbleObject(uint32_t id);

// The texture of the animated-UV pass; null clears it.
void xFXanimUV2PSetTexture(RwTexture* texture);

// ---- Streaks --------------------------------------------------------------------------------
// Motion trails: a ring of 50 samples, each a pair of end points, consecutive samples joined
// by textured quads whose alpha follows each sample's life. A handle is an index 0..9;
// XFXSTREAK_MAX comes back when all ten are busy, and every call ignores a handle of 10 or
// more.
constexpr uint32_t XFXSTREAK_MAX = 10;
constexpr int32_t XFXSTREAK_SAMPLES = 50;
// What the player keeps as no streak.
constexpr uint32_t XFXSTREAK_NONE = 0xDEAD;

// Frees all ten (scene init).
void xFXStreakInit();
struct xColor_tag;
struct xVec3;
// `period`: seconds before a new sample slot starts (0: one a feed); `fadeRate`: life lost a
// second; `life`: a new sample's life; `textureId` 0: "fx_streak1"; colours null: white;
// `collapse` non-zero: the end points meet as a sample fades.
uint32_t xFXStreakStart(float period, float fadeRate, float life, uint32_t textureId,
                        const xColor_tag* colourA, const xColor_tag* colourB, int32_t collapse);
// The streak's end points this frame.
void xFXStreakUpdate(uint32_t handle, const xVec3* a, const xVec3* b);
// No more samples: the streak fades out and frees itself.
void xFXStreakStop(uint32_t handle);
// Ages every streak (scene update).
void xFXStreakUpdate(float dt);
// Draws every streak (pre-effect pass).
void xFXStreakRender();
struct xFXStreakElem {
    uint32_t active;
    xVec3 a, b;
    float life;
};
struct xFXStreak {
    uint32_t flags; // 0x1 running, 0x2 stopping, 0x4 collapse; 0 free
    float period;
    float fadeRate;
    float life;
    float sinceSample;
    uint32_t current;
    xColor_tag colourA, colourB;
    RwTexture* texture;
    RwRaster* raster;
    xFXStreakElem sample[XFXSTREAK_SAMPLES];
};
extern xFXStreak sStreakList[XFXSTREAK_MAX];

// ---- Shines ---------------------------------------------------------------------------------
// A pool of two shines that nothing starts: these change and draw nothing.
void xFXShineInit();
void xFXShineUpdate(float dt);
void xFXShineRender();

// ---- Fireworks ------------------------------------------------------------------------------
// Finds the three emitters by name (through the game's hook) and hashes the two sound names;
// frees all ten rockets.
void xFXFireworksInit(const char* trail, const char* burst1, const char* burst2,
                      const char* burstSound, const char* launchSound);
// Takes the first free rocket: it waits `delay` seconds, then flies from `pos` and bursts
// after `flightTime`. Dropped when all ten are busy.
void xFXFireworksLaunch(float delay, const xVec3* pos, float flightTime);
// Once a frame from the scene update.
void xFXFireworksUpdate(float dt);
constexpr int32_t XFXFIREWORKS = 10;
struct xFXFirework {
    uint32_t state; // 0 free, 1 waiting, 2 flying
    float delay;
    xVec3 vel;
    xVec3 pos;
    float flightTime;
};
extern xFXFirework sFirework[XFXFIREWORKS];

// ---- Auras ----------------------------------------------------------------------------------
// Queues a glowing sprite for this frame (at most 80; `cull` is not used).
void xFXAuraAdd(const xVec3* pos, const xColor_tag* colour, float size, bool cull);
// Draws the queue: two additive, counter-rotating, pulsing particles an aura, pulled up to
// two units towards the camera.
void xFXAuraRender();
// Empties the queue.
void xFXAuraClearCount();
constexpr int32_t XFXAURA_MAX = 80;
// The aura particle tank of the scene (null without one).
RpAtomic* xFXAuraTank();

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

// Gives every material of the atomic the UV transform built from the parameters above (a
// material must carry effect 5; with `twoPass` effect 6, and the second texture and
// transform too). Null when a material has another effect (those before it stay set up);
// the atomic otherwise, unchanged when null or without geometry.
RpAtomic* xFXanimUVAtomicSetup(RpAtomic* atomic, bool twoPass);

// ---- Effect rings -----------------------------------------------------------------------------

// A ring: a band around the vertical axis through `pos`; its radius, tilt (against the
// horizontal, pi/2 standing) and width each a start value plus a change times the fraction
// of its life gone. A caller's description has the same layout.
struct xFXRing {
    uint32_t texture; // asset id
    float lifetime;
    xVec3 pos;
    float time; // age; free while 0 or below
    float radius;
    float radiusRate;
    float tilt;
    float tiltRate;
    float width;
    float widthRate;
    xColor_tag color;
    uint16_t segments;
    uint8_t repeats; // of the texture around the ring
    // The caller's variable that holds this ring, nulled when it expires (or null).
    xFXRing** parent;
    RwRaster* raster;
};
constexpr int32_t XFXRING_MAX = 8;
extern xFXRing ringlist[XFXRING_MAX];
// Starts a copy of the description at `pos`; null when either is null or all 8 are in use.
xFXRing* xFXRingCreate(const xVec3* pos, const xFXRing* description);
// Draws every active ring whose texture exists.
void xFXRingRender();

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
