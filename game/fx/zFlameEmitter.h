// Flame emitters.
#pragma once

#include "core/base/xDynAsset.h"
#include "core/math/xMath3.h"

struct zFlameEmitter : xDynObject {
    static void scene_enter() {}
    // The emitter's box; until flames have a place, the box is left as it is.
    void get_bounding_box(xBox&) const {}
    static void setup_all() {}
    static void fire_reset() {}
    static void update_all(float) {}
    static void render_all() {}
};

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zFlameEmitterKind;
