// Screen-fade objects placed in the data ("effect:ScreenFade", base type 110): on Start Fade
// the whole screen fades from clear to the object's colour, holds it and fades back to
// clear, announcing Fade Down Done and Fade Up Done through the object's own links. The
// screen effects (core/fx/xScrFx.h) step them every frame and draw their boxes.
#pragma once

#include "core/base/xDynAsset.h"
#include "core/math/xColor.h"

#include <cstdint>

// The "effect:ScreenFade" record (big-endian, used in place); its links follow at byte 32.
struct xScreenFadeAsset : xDynAsset {
    uint8_t color[4];       // red, green, blue, alpha
    be<float> fadeDownTime; // seconds from clear to the colour
    be<float> holdTime;     // seconds on the colour
    be<float> fadeUpTime;   // seconds from the colour back to clear
};
static_assert(sizeof(xScreenFadeAsset) == 32);

enum : uint32_t {
    XEVENT_START_FADE = 609,
    XEVENT_FADE_DOWN_DONE = 610,
    XEVENT_FADE_UP_DONE = 611,
};

enum : uint32_t {
    XSCREENFADE_IDLE = 0,
    XSCREENFADE_DOWN = 1,
    XSCREENFADE_HOLD = 2,
    XSCREENFADE_UP = 3,
};

struct xScreenFade {
    xBase base;
    // Null when the asset is too short for the record: such an object never fades.
    xScreenFadeAsset* asset;
    uint32_t state; // XSCREENFADE_*; drawn while not idle
    xColor_tag startColor;
    xColor_tag currentColor;
    float timer;   // seconds in the current state
    xBase* sender; // of the last Start Fade

    // Creation from the asset: base type 110, the links after the record, idle, a clear
    // start colour; a negative time in the record becomes 2.0 in the asset itself.
    static void load(xScreenFade& fade, xAssetView asset);
    // Start Fade (609) starts fading down from the start colour; a fade already running
    // starts again without counting twice. Reset (10) and Scene Finish (88) return to idle
    // and clear the count of running fades for all objects. Other events do nothing.
    static int32_t cb_dispatch(xBase* from, xBase* to, uint32_t event, const float* param,
                               xParamWidget widget, uint32_t widgetID);
    // One step: nothing while the game is paused or idle; else down, hold, up, sending Fade
    // Down Done and Fade Up Done to itself as each fade ends.
    void update(float dt);
};

// True while a Start Fade has not yet reached its Fade Up Done (across all objects).
bool xScreenFade_FadeInProgress();

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind xScreenFadeKind;
