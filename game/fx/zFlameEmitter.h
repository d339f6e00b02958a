// Flame emitters.
#pragma once

#include "core/base/xDynAsset.h"
#include "core/math/xMath3.h"

struct zFlameEmitter : xDynObject {
    static void scene_enter() {} // hook: until zFlameEmitter
    static void scene_exit() {}  // hook: until zFlameEmitter
    // Does nothing yet. Once built: the emitter's box; until flames have a place, the box is left
    // as it is.
    void get_bounding_box(xBox&) const {} // hook: until zFlameEmitter
    static void setup_all() {}            // hook: until zFlameEmitter
    static void fire_reset() {}           // hook: until zFlameEmitter
    static void update_all(float) {}      // hook: until zFlameEmitter
    static void render_all() {}           // hook: until zFlameEmitter
};

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zFlameEmitterKind;
