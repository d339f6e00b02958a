// The game's surfaces: the scene's "SURF" assets turned into surface objects, the mappers
// that name the surface of each world material, and the texture animation of a surface.
#pragma once

#include "core/base/xBase.h"
#include "core/util/xEndian.h"

#include <cstddef>
#include <cstdint>

struct xCollis;
struct xGroup;
struct xScene;
struct xSurface;
struct xEntSurfacePipe;

// Surface asset "SURF" (big-endian, used in place); the links follow the record.
struct zSurfFlipBookAsset {
    uint8_t pad[2];
    be<uint16_t> mode; // 0 forward, 1 backward, 2 random
    be<uint32_t> group;
    be<float> speed; // frames per second
};
static_assert(sizeof(zSurfFlipBookAsset) == 12);

struct zSurfLayerAsset {
    be<uint32_t> mode; // 0 scroll, 1 wave, 2 pulse
    be<float> rot;     // degrees
    be<float> rot_spd; // degrees per second
    be<float> trans[3];
    be<float> trans_spd[3];
    be<float> scale[3];
    be<float> scale_spd[3];
    be<float> min[3];
    be<float> max[3];
    be<float> freq[3];
};
static_assert(sizeof(zSurfLayerAsset) == 96);

struct zSurfAssetBase {
    xBaseAsset base;
    uint8_t damageType;
    uint8_t sticky;
    uint8_t damageFlags; // bit 0 damage passes through
    uint8_t pad0[2];
    uint8_t slideStart; // whole degrees
    uint8_t slideStop;
    uint8_t moveFlags; // bit 0 slide, 1 match orientation, 2 step, 3 no standing, 4 out of bounds,
                       // 5 wall jump
    be<float> friction;
    uint8_t pad1[32];
    be<uint32_t> texanim_flags;
    zSurfFlipBookAsset texanim[2];
    be<uint32_t> uvfx_flags;
    zSurfLayerAsset uvfx[2];
    uint8_t on;
    uint8_t pad2[3];
    be<float> oob_delay;
    // Wall jumps off this surface: factors of the push-off speed and of the jump height.
    be<float> wallJumpSpeed;
    be<float> wallJumpHeight;
    uint8_t pad3[136];
    // Rays that take only marked triangles (shadows and decals) also take entities of this
    // surface.
    uint8_t rayMark;
    uint8_t pad4[8];
    // The drivable car's kind of this surface, 0 to 21 (tarmac, grass, sand, oil ...).
    uint8_t carSurface;
    uint8_t pad5[2];
};
static_assert(sizeof(zSurfAssetBase) == 440);
static_assert(offsetof(zSurfAssetBase, rayMark) == 428);
static_assert(offsetof(zSurfAssetBase, carSurface) == 0x1B5);
static_assert(offsetof(zSurfAssetBase, wallJumpSpeed) == 284);
static_assert(offsetof(zSurfAssetBase, wallJumpHeight) == 288);

struct zSurfaceFlipBook {
    uint32_t mode;
    float speed;
    float time;
    uint32_t group_idx; // the group's id
    uint32_t frame;     // current frame index
    xGroup* group;      // null until resolved or set
};

struct zSurfaceLayer {
    uint32_t mode;
    float rot, rot_spd;
    float pulse_time[2]; // phases of u and v
    float trans[3], trans_spd[3];
    float scale[3], scale_spd[3];
    float min[3], max[3], freq[3];
};

struct zSurfaceProps {
    const zSurfAssetBase* asset;
    uint32_t texanim_flags;
    zSurfaceFlipBook texanim[2];
    uint32_t uvfx_flags;
    zSurfaceLayer uvfx[2];
};

// Id of the asset named DEFAULT SURFACE.
constexpr uint32_t ZSURFACE_DEFAULT_ID = 0x58DA240E;
// Most mappers registered at once.
constexpr int ZSURFACE_MAX_MAPPERS = 20;

// Builds one surface per "SURF" asset of the loaded packs (an asset shorter than its 440-byte
// record gets no game properties) and forgets the mappers; at every scene initialisation.
void zSurfaceInit();
// Forgets the surfaces, their properties and the mappers, which lie in the scene's memory and
// packs (at the scene's exit): until the next initialisation every query answers the
// built-in default.
void zSurfaceExit();
// Registers a "MAPR" mapper asset by id: nothing for id 0 or when 20 are registered; counted
// only when the asset is there.
void zSurfaceRegisterMapper(uint32_t id);
// The surface of a world material: the first mapper entry for the index that names an existing
// surface, in registration and entry order; else the default surface.
xSurface* zSurfaceGetSurface(uint32_t materialIndex);
// The surface under a hit: the default for no hit, the hit model's surface (or the default)
// for an object, the material lookup for the world.
xSurface* zSurfaceGetSurface(const xCollis* coll);
// The DEFAULT SURFACE asset's surface, else the built-in one (friction 1.0, no properties).
xSurface* zSurfaceGetDefault();
// The game properties of a surface; null for one without.
zSurfaceProps* zSurfaceGetProps(const xSurface* surf);

// Accessors; a surface without game properties answers with the built-in default's value.
float zSurfaceGetFriction(const xSurface* surf);
// (int)(1 / friction); a friction of 0 gives the largest slickness, INT32_MAX.
int32_t zSurfaceGetSlickness(const xSurface* surf);
float zSurfaceGetDamping(const xSurface* surf, float value);
uint32_t zSurfaceGetStandOn(const xSurface* surf);
uint32_t zSurfaceGetRayMark(const xSurface* surf);
uint32_t zSurfaceGetSticky(const xSurface* surf);
uint32_t zSurfaceGetDamagePassthrough(const xSurface* surf);
uint32_t zSurfaceGetDamageType(const xSurface* surf);
uint32_t zSurfaceGetMatchOrient(const xSurface* surf);
uint32_t zSurfaceGetSlide(const xSurface* surf);
uint32_t zSurfaceGetStep(const xSurface* surf);
uint32_t zSurfaceOutOfBounds(const xSurface* surf);
float zSurfaceGetSlideStartAngle(const xSurface* surf);
float zSurfaceGetSlideStopAngle(const xSurface* surf);
float zSurfaceGetOutOfBoundsDelay(const xSurface* surf);
// The drivable car's kind of the surface, 0 to 21; -1 for a surface without game properties
// (none, or an asset too short for its record) or a kind byte above 21.
int32_t zSurfaceGetCarSurface(const xSurface* surf);

// The per-frame texture animation of one surface: the two texture-coordinate layers, then
// the two flip-books. A flip-book with only a group id resolves its group from the scene.
void zSurfaceUpdate(xBase* b, xScene* scene, float dt);
int32_t zSurfaceEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                        xParamWidget widget, uint32_t widgetID);
// The texture asset id of a flip-book's current frame; 0 when it has no group or the frame
// lies past the group's items.
uint32_t zSurfaceFlipBookTextureID(const zSurfaceFlipBook* fb);
// The entity drawing's view of a surface's properties; false when it has none.
bool zSurfacePipe(const xSurface* surf, xEntSurfacePipe* out);

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zSurfaceKind;

struct xSurface;
// True when the surface's asset marks it grabbable (movement flags bit 0x40).
bool zSurfaceIsGrabbable(const xSurface* surface);
