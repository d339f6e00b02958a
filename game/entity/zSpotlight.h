// Spotlights.
#pragma once

#include "core/base/xDynAsset.h"

struct zSpotlight : xDynObject {
    static void setup_all() {}
    static void reset_all() {}
    static void update_all(float) {}
    static void render_all() {}
    void refresh_light_volume() {}
};

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zSpotlightKind;
