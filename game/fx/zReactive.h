// Reactive animation: simple objects whose model belongs to a reaction genre ("RANM" assets)
// play an idle animation while the camera is near, a hit animation when struck, and burn
// when fire or an explosion reaches them: a burn animation under a disc of flames, darkening,
// and a burnt model for the rest of the scene. A reacting object swaps its shared static
// model for a private animated one from at most 64 activity slots.
#pragma once

#include "core/snd/xSndMgr.h"
#include "core/util/xAssetView.h"
#include "game/fx/zFire.h"

#include <cstdint>

struct xSphere;
struct RpAtomic;
struct xAnimTable;
struct xAnimState;
struct zEntSimpleObj;
struct zSimpleMgr;
enum zHitSource : int32_t;

// One 60-byte entry of a "RANM" asset (count at 0x0C, entries from 0x10).
struct zReactiveAssetEntry {
    be<uint32_t> base_model;
    be<uint32_t> anim_model;
    be<float> distance;
    be<uint32_t> idle_anim, move_anim, hit_anim;
    be<uint32_t> idle_sound, second_sound, hit_sound;
    be<uint32_t> burnt_model;
    be<uint32_t> burn_anim;
    be<float> burn_time, flame_size, fire_radius, last;
};
static_assert(sizeof(zReactiveAssetEntry) == 60);

struct zReactiveGenre {
    RpAtomic* base;
    RpAtomic* animated;
    RpAtomic* burnt;
    iSndGroupHandle idle_sound, second_sound, hit_sound;
    xAnimTable* table;
    xAnimState* idle;
    xAnimState* move_through;
    xAnimState* hit;
    xAnimState* burn;
    float dist2;
    float burn_time, flame_size, fire_radius;
    float last2;
};

enum : uint32_t {
    ZREACT_OUT_OF_RANGE = 0x1,
    ZREACT_NO_IDLE = 0x2,
    ZREACT_BURNING = 0x4,
    ZREACT_END = 0x8,
};

struct zReactiveAnimationData {
    uint32_t flags;
    zEntSimpleObj* object;
    zReactiveGenre* genre;
    iSndHandle sound;
};

constexpr int32_t ZREACTIVE_SLOTS = 64;

// The entries of one "RANM" asset that really fit in its bytes (a count beyond them is cut);
// 0 for an asset shorter than its header.
int32_t zReactiveEntryCount(xAssetView asset);

// Scene set-up: the genres of every "RANM" asset, and the simple objects showing a genre's
// base model made reactive.
void zReactiveSceneEnter();
// Scene reset: every reaction ended, burnt objects back to their base model.
void zReactiveReset();
// Scene exit (and power-off): the genres, the reactions and the objects they name lie in
// the scene's memory, which goes now; the module keeps none of them for the next scene.
void zReactiveSceneExit();
void zReactiveUpdate(float dt);
void zReactiveRender();

// True when this module draws the object this frame (the manager then skips it).
bool zReactiveSelectLOD(zEntSimpleObj& object, float distance2);
void zReactiveDeactivate(zEntSimpleObj& object, bool at_once);

// The simple-object manager's render-list hooks: how many of the objects get a second
// record (burnable genres), whether one does, the atomic switch before each of its two
// records is built, and the two records sorted into current and extra.
int zReactiveCountExtraModels(zEntSimpleObj** objects, unsigned count);
bool zReactiveNeedExtraModel(const zEntSimpleObj& object);
void zReactivePreBucket(zEntSimpleObj& object);
void zReactiveAddExtraSimpleMgr(zEntSimpleObj& object, zSimpleMgr* entry);

// Writes up to `max` reactive objects touching the sphere into `out`; how many.
int zReactiveHitTestSphere(zEntSimpleObj** out, int max, const xSphere& sphere);
// A hit: fire damage for sources 2 to 6 and 19 (when amount > 0), else the hit animation.
void zReactiveDamage(zEntSimpleObj& object, zHitSource source, float amount);

// The module's state, for tests and the debug display.
struct zReactiveState {
    zReactiveGenre* genres;
    int32_t genres_size;
    zReactiveAnimationData* activities;
    int32_t activities_size;
    int32_t activities_used;
    int32_t total_reactives;
    bool allow;
};
const zReactiveState& zReactiveGetState();
// What reactions call of other modules, replaceable by tests.
struct zReactiveServices {
    RpAtomic* (*find_atomic)(uint32_t id);
    void* (*find_anim)(uint32_t id); // raw animation data of the asset, or null
    void (*emit_sphere)(const zFire::spawn_data& spawn, const xVec3& centre, float radius);
};
extern zReactiveServices gReactiveServices;
zReactiveServices zReactiveDefaultServices();
