// Flame emitters.
#pragma once

#include "core/base/xDynAsset.h"
#include "core/math/xMath3.h"

struct zFlameEmitter {
    xBase base;
    const xDynAsset* asset;

    // Scene creation of a "game_object:flame_emitter" asset. Its record and links come with
    // the flame module; until then it is its base object.
    static void load(xBase& object, xDynAsset& a, unsigned long assetSize) {
        xDynAssetBaseInit(object, a, assetSize, 0);
        reinterpret_cast<zFlameEmitter&>(object).asset = &a;
    }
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
