// Flame emitters: placed boxes that, switched on, lay a row of everlasting flames along the
// longer horizontal side of the box, and put exactly those out again when switched off.
#pragma once

#include "core/base/xDynAsset.h"
#include "core/math/xMath3.h"
#include "game/fx/zFire.h"

// "game_object:flame_emitter", 0x44 bytes, then the links.
struct zFlameEmitterAsset {
    xDynAsset header;
    be<uint32_t> flags; // 0x1 flames on the ground below; 0x2 burning after set-up and Reset
    be<float> pos[3];   // centre of the box's bottom face
    be<float> rotation[3];
    be<float> size[3]; // along the emitter's right, up and at
    be<uint32_t> unused;
    be<float> sound[2];
};
static_assert(sizeof(zFlameEmitterAsset) == 0x44);

enum : uint32_t {
    ZFLAMEEMIT_GROUND = 0x1,
    ZFLAMEEMIT_START_ON = 0x2,
    ZFLAMEEMIT_BURNING = 0x2, // state
};

struct zFlameEmitter {
    xBase base;
    const zFlameEmitterAsset* asset; // null when the asset was too short
    xMat4x3 transform;               // the box's axes, positioned at its centre
    uint32_t state;
    zFire::handle* handles;
    zFireSoundSource sound_source;
    int32_t count;
    int32_t capacity; // -1 until an array is taken after set-up
    float phase;

    // The kind's initialiser: a record shorter than the asset makes no flames.
    static void load(zFlameEmitter& e, xAssetView view);
    static int32_t cb_dispatch(xBase* from, xBase* to, uint32_t event, const float* param,
                               xParamWidget widget, uint32_t widgetID);
    // Lays the row of flames with these extra spawn flags (when fire exists in the scene):
    // one to as many as the fire's pool holds, however long or unreadable the box side.
    void create_flames(uint32_t extra_flags);
    // Switches on (once) or off (destroying its flames).
    void switch_on(uint32_t extra_flags);
    void switch_off();
    // The box in world space (its oriented box's bounds).
    void get_bounding_box(xBox& box) const;

    static void scene_enter() {}
    static void scene_exit();
    static void setup_all();
    static void fire_reset();
    static void update_all(float dt);
    static void render_all() {}
};

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zFlameEmitterKind;
