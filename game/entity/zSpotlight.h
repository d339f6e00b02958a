// Spotlights.
#pragma once

#include "core/base/xDynAsset.h"

struct zSpotlight : xDynObject {
    static void setup_all() {}       // hook: until zSpotlight
    static void reset_all() {}       // hook: until zSpotlight
    static void update_all(float) {} // hook: until zSpotlight
    static void render_all() {}      // hook: until zSpotlight
    // Does nothing yet. Once built: destroys the light-cone and aura-cone atomics and frames.
    static void destroy_cones() {} // hook: until zSpotlight
    void refresh_light_volume() {} // hook: until zSpotlight
};

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zSpotlightKind;
