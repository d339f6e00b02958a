// Screen effects: the overlays drawn over the finished 3-D frame. Up to ten point glares
// (camera-facing light sprites at world positions), the pool of pulse glares, a full-screen
// glare, the letterbox bars and one global colour fade. The module's update also steps the
// scene's screen-fade objects (core/fx/xScreenFade.h), and its render draws their boxes.
#pragma once

#include "core/math/xColor.h"
#include "core/math/xMath3.h"

#include <cstdint>

struct RwCamera;
struct RwRaster;
struct xScreenFade;

// What the screen effects need of the game. A missing function counts as: not paused, no
// menu running, the scene drawn, no screen-fade objects, no rescue overlay; without
// `frameTime` the letterbox moves by the time step of the last xScrFxUpdate.
struct xScrFxGameHooks {
    bool (*gamePaused)();  // fades and screen-fade objects stand still while it is true
    bool (*menuRunning)(); // the letterbox cannot be switched on while it is true
    bool (*sceneDrawn)();  // the scene's draw switch: the letterbox draws only while set
    float (*frameTime)();  // the frame's time step, seconds
    // The current scene's screen-fade objects, in the scene's order, and their count.
    xScreenFade* (*screenFades)(int32_t* count);
    // Draws the out-of-bounds rescue's overlay, last in xScrFxRender.
    void (*rescueOverlay)();
};
void xScrFxSetGameHooks(const xScrFxGameHooks& hooks);
// Whether the game is paused, by the hook (false without it).
bool xScrFxGamePaused();

// At start-up: clears the fade, frees every glare, starts the platform's screen effects and
// clears the camera-effect table.
void xScrFxInit();
// At game set-up: frees every point glare.
void xScrFxReset();

// ---- Point glares ----
constexpr int XSCRFX_GLARES = 10;

struct xScrFxGlare {
    uint32_t active;   // 0: free
    xVec3 pos;         // moved 0.5 toward the camera each time it is drawn
    float strength;    // brightness times distance: drawn intensity = strength / distance
    float strengthDec; // per second: strength / life when added
    float life;        // seconds left
    float size;        // edge length of the sprite
    float r, g, b, a;  // 0..255
    RwRaster* raster;  // null: drawn untextured
};
extern xScrFxGlare sGlare[XSCRFX_GLARES];

// Takes the first free slot and returns its index, -1 when all ten are in use. A null
// raster takes the texture "particle_shine" (drawn untextured when there is none).
int32_t xScrFXGlareAdd(const xVec3* pos, float life, float strength, float size, float red,
                       float green, float blue, float alpha, RwRaster* raster);
// Moves the glare; life and strength replace the stored ones when not negative (the decay
// rate stays). An index outside 0..9 (a caller keeps -1 from a full pool) does nothing.
void xScrFXGlareChange(int32_t glare, const xVec3* pos, float life, float strength);
// Frees the slot; nothing for an index outside 0..9.
void xScrFXGlareDisable(int32_t glare);
// True while the slot is in use; false for an index outside 0..9.
bool xScrFXGlareActive(int32_t glare);
// Draws the active glares as camera-facing strips with the render states as they are (the
// scene's glare preset), each moving its stored position 0.5 toward the camera.
void xScrFXGlareRender(const xMat4x3& camera);

// ---- Pulse glares ----
// The pulse record: the current size jitter.
struct xPulse {
    float value;
};

enum : uint32_t {
    XPULSEGLARE_ACTIVE = 0x01,
    XPULSEGLARE_TIMED = 0x02,
    XPULSEGLARE_CONSTANT_SIZE = 0x04, // no facing fade and no facing limit
    XPULSEGLARE_ROTATE = 0x08,        // turned about the view axis by the facing
    XPULSEGLARE_INVERT_FACING = 0x10, // facing = 1 - dot
    XPULSEGLARE_OFFSET = 0x20,        // drawn at position + direction * offset
    XPULSEGLARE_KEEP_RIGHT = 0x40,    // keeps the camera's right axis
    XPULSEGLARE_PULSE = 0x80,         // the pulse value is added to the size
};

// One textured, coloured quad at a world point that shrinks with the angle between its
// direction and the camera.
struct xPulseGlare {
    float facingLimit; // not drawn at a facing at or below it
    void (*pulseFn)(xPulse& pulse, float dt);
    xVec3 pos;
    xVec3 dir; // normalised in place when drawn
    float offset;
    float elapsed;  // seconds since a timed glare started
    float lifeTime; // a timed glare ends once elapsed passes it
    float size;     // half-extent of the quad at full facing
    xPulse pulse;
    uint32_t flags; // XPULSEGLARE_*
    RwRaster* texture;
    float color[4]; // red, green, blue, alpha, 0..1
};
constexpr int XSCRFX_PULSE_GLARES = 128;
// The pool. Nothing in the game activates an entry: it is filled in by hand.
extern xPulseGlare glare_mgr[XSCRFX_PULSE_GLARES];

// Writes every entry's reset values (inactive; position and direction stay).
void xScrFX_PulseGlaresReset();
// Draws the active entries in pool order with the render states as they are.
void xScrFX_PulseGlaresRender(const xMat4x3& camera);
// The default pulse: a jitter in [-0.02475, 0.02475] from the engine's random numbers.
void xPulseFn(xPulse& pulse, float dt);

// ---- Full-screen glare ----
// The full-screen glare's switch: nothing in the game sets it, so it stays off.
extern bool sFullScreenGlareOn;
// Draws a streak over the screen that slides with the view's turn, when switched on.
void xScrFXFullScreenGlareRender();

// ---- Letterbox ----
// Bar size in lines of a 480-line screen, scaled to the frame buffer's height.
void xScrFxLetterBoxSetSize(float size);
void xScrFxLetterBoxSetAlpha(uint8_t alpha);
// Opens the bars at once (scene start and scene reset).
void xScrFxLetterboxReset();
// Slides the bars in (on not 0) or out; while the front-end menu runs, on counts as off.
void xScrFxLetterbox(int on);
// Whether the bars are wanted: the last xScrFxLetterbox call asked for them outside the menu.
bool xScrFxLetterboxShown();
// The bars' current height and the height they move to, in pixels.
float xScrFxLetterboxHeight();
float xScrFxLetterboxTarget();
// Moves the bars toward their target by 100 pixels a second of the frame's time step and
// draws them, only while the scene is drawn.
void xScrFxRenderLetterBox(RwCamera* camera);

// ---- Global fade ----
// Starts the global fade from one colour to the other over `seconds` (negative: 0). With
// `hold` not 0 the end colour stays on screen until the fade is stopped or replaced;
// without it the fade vanishes the frame its time is up.
void xScrFxFade(const xColor_tag* from, const xColor_tag* to, float seconds, int hold);
// Whether the global fade is on screen.
bool xScrFxIsFading();
// Takes the fade off the screen at once.
void xScrFxStopFade();
// The colour the fade draws now.
xColor_tag xScrFxFadeColor();

// ---- Drawing helpers ----
// One opaque black rectangle over the whole screen with the render states as they are.
void xScrFxDrawScreenSizeRectangle();
// A textured screen rectangle: (x1, y1) at texture (u, v), (x2, y2) at (u + 1, v + 1), at
// the near screen depth; nothing when a is 0.
void xScrFxDrawBox(float x1, float y1, float x2, float y2, uint8_t r, uint8_t g, uint8_t b,
                   uint8_t a, float u, float v);

// ---- Per frame ----
// From the game loop before drawing: the global fade (not while paused), the screen-fade
// objects, the point glares and the pulse glares.
void xScrFxUpdate(RwCamera* camera, float dt);
// After the 3-D scene: the screen-fade objects' boxes in scene order, the global fade and
// the rescue overlay.
void xScrFxRender(RwCamera* camera);

// Lens flares.
#include "core/fx/xScrFxLensFlare.h"
