// Spotlights: visible cones of light hung on a bone of an entity's model. While on, a
// spotlight follows its bone, can aim at a target's bone (turning its carrier), tells its
// links when the player enters or leaves the cone, and is drawn as a translucent cone that
// fades towards its far end. Cone meshes are built at scene set-up and shared between
// spotlights of similar shape.
#pragma once

#include "core/base/xDynAsset.h"
#include "core/math/xColor.h"
#include "core/math/xMath3.h"
#include "core/model/xLightVolume.h"

#include <cstdint>

struct RpAtomic;
struct xEnt;

// "effect:spotlight" (big-endian, used in place): 72 bytes, then the links.
struct zSpotlightAsset : xDynAsset {
    be<uint32_t> flags;     // ZSPOTLIGHT_ASSET_*
    be<uint32_t> attach_to; // the carrier
    be<uint32_t> target;    // 0 none
    uint8_t attach_bone;    // 0 the model itself
    uint8_t target_bone;
    uint8_t pad[2];
    be<float> radius;       // of the cone at the light
    be<float> view_angle;   // half-angle, radians
    be<float> max_dist;     // the cone's length
    uint8_t light_color[4]; // the light volume's
    uint8_t aura_color[4];  // the drawn cone's
    uint8_t unused[20];
};
static_assert(sizeof(zSpotlightAsset) == 72);

enum : uint32_t {
    ZSPOTLIGHT_ASSET_ON = 0x1,
    ZSPOTLIGHT_ASSET_DETECT_PLAYER = 0x2,
    ZSPOTLIGHT_ASSET_AIM = 0x4,
};

// zSpotlight::flags
enum : uint32_t {
    ZSPOTLIGHT_ON = 0x1,
    ZSPOTLIGHT_PLAYER_INSIDE = 0x2,
    ZSPOTLIGHT_AIMING = 0x4,
    ZSPOTLIGHT_CULLED = 0x100,
};

// The cone meshes: 32 columns around, 8 rings along.
constexpr uint32_t ZSPOTLIGHT_CONE_VERTS = 256;
constexpr uint32_t ZSPOTLIGHT_CONE_TRIS = 448;
constexpr uint32_t ZSPOTLIGHT_CONE_STRIP = 574;

struct zSpotlight {
    // The light volume of a spotlight: its light-cone mesh placed at the render matrix.
    struct light_volume_type : xLightVolume {
        RpAtomic* atomic;
        xColor_tag color;
        uint8_t camera_inside;
        const xMat4x3* mat;
        void render() override;
    };

    xBase base;
    const zSpotlightAsset* asset; // null when too short for its record
    uint32_t flags;               // ZSPOTLIGHT_*
    xEnt* carrier;
    xEnt* target;
    xVec3 end_point;
    xMat4x3 frame; // at: the cone's axis; pos: its apex
    xMat4x3 render_mat;
    float render_scale;
    float distance;
    float tangent;
    xVec3 cone_end;
    float cone_end_radius;
    RpAtomic* cone_atomic;
    light_volume_type* light_volume;

    // Scene creation (base type 120, links at byte 72).
    static void load(xBase& object, xAssetView view);
    static int32_t cb_dispatch(xBase* from, xBase* to, uint32_t event, const float* param,
                               xParamWidget widget, uint32_t widgetID);
    // Off (39), On (38), Reset (10).
    void dispatch(xBase* from, uint32_t event, const float* param, xParamWidget widget,
                  uint32_t widgetID);

    void setup();
    void reload_asset();
    void reset();
    void activate();
    void update(float dt);
    // Every frame before the shadows: the light volume placed (widened around a camera
    // inside the cone), culled or activated.
    void refresh_light_volume();

    static void setup_all();
    static void reset_all();
    static void update_all(float dt);
    static void render_all();
    // Scene exit: destroys the cone atomics and their frames.
    static void destroy_cones();

    // The cone's triangle strip: for each column pair (31 with 0, then 0 with 1, ...) the 16
    // indices alternating the two columns ring by ring, pairs joined by two repeated indices;
    // 574 indices written to `out`.
    static void cone_stripper(uint16_t* out);
    // The cone atomics built at set-up (light cones and drawn cones alike).
    static uint32_t cone_count();
    static RpAtomic* cone(uint32_t index);
};

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zSpotlightKind;
