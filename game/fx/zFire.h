// Fire: every flame burning in the scene, in one fixed pool. A flame may settle on the ground
// below its spawn point, refuses to overlap another (or rekindles it), links to up to six
// neighbours, feeds on the heat they pass it, grows towards half strength on its own, dies
// down when its life runs out, smokes, and carries a heat shimmer and perhaps a looping sound.
// Fire exists only in scenes that hold the flame textures. Each flame is drawn as three
// additive cards animated through a 32-frame texture: batched into particle tanks, or
// vertex by vertex when the camera stands right next to it.
#pragma once

#include "core/math/xVec3.h"
#include "core/scene/xSpacePartitionTree2D.h"
#include "core/snd/xSndMgr.h"

#include <cstdint>

struct RwTexture;
namespace xScreenWarp {
struct warper;
}

// Where a flame's looping sound comes from: two values fire does not read, then the group.
struct zFireSoundSource {
    float value[2];
    iSndGroupHandle group; // null: none
};

// Flame flags: the low eight bits of the spawn flags, and dying.
enum : uint32_t {
    ZFIRE_GROUND = 0x001,      // place on the ground below the spawn point
    ZFIRE_NO_OVERLAP = 0x002,  // no overlap test at all
    ZFIRE_KEEP = 0x004,        // stays in the pool once burnt out; emit returns a handle
    ZFIRE_FOREVER = 0x008,     // life never runs down, never rekindled; emit returns a handle
    ZFIRE_EXPLODE = 0x020,     // sets off the fire explosion as it starts or is rekindled
    ZFIRE_REKINDLE = 0x040,    // an overlapping spawn rekindles up to six flames instead
    ZFIRE_NO_SHIMMER = 0x080,  // no heat shimmer
    ZFIRE_ANY_GROUND = 0x100,  // destructible or hittable objects may be the ground too
    ZFIRE_SOUND = 0x200,       // plays the looping sound of the sound source
    ZFIRE_PLANE_FIRST = 0x400, // overlap test in the plane before ground placement
    ZFIRE_DYING = 0x800,
};

struct zFlame {
    uint32_t flags;
    float size; // radius
    float life; // seconds before it starts dying
    float strength;
    xVec3 normal;
    xVec3 pos;
    float resistance; // heat to absorb before heat adds to strength
    float heat;       // from neighbours since the last update
    float intensity;  // shown strength, following strength at a limited rate
    float brightness;
    float card_width;
    float card_height;
    float smoke_accum;
    xScreenWarp::warper* warp;
    zFireSoundSource* sound_source;
    xSpacePartitionTree2D::entry_data* entry; // its transient tree entry, also its handle
    uint8_t nearby_count;
    uint8_t face_frame, floor_frame;
    zFlame* nearby[6];
    iSndHandle sound;
    int8_t face_sign, floor_sign;
};

namespace zFire {

constexpr uint32_t FLAMES_SIZE = 500;
constexpr uint32_t IM_FLAMES_SIZE = 64;
// The most lattice spacings across a disc of flames: about 800 points, more than the pool.
constexpr int32_t EMIT_SPHERE_MAX_COUNT = 32;
// The tree entry kind of a flame (explosion presences are 2).
constexpr uintptr_t ENTRY_KIND = 1;

struct spawn_data {
    uint32_t flags;
    xVec3 pos;
    xVec3 normal; // used when the flame is not placed on the ground
    float size;
    float life;
    float strength;
    float resistance;
    zFireSoundSource* sound_source; // used with ZFIRE_SOUND only
};

// A kept flame: its tree entry, which follows the flame wherever compaction moves it.
struct handle {
    xSpacePartitionTree2D::entry_data* entry = nullptr;
    explicit operator bool() const { return entry != nullptr; }
};

struct state_t {
    bool enabled;
    bool frame_changed;
    zFlame* flames;
    uint32_t flames_size;
    uint32_t flames_used;
    float anim_frame_time;
    uint32_t anim_frame;
    RwTexture* face_texture;
    RwTexture* floor_texture;
    const void* smoke_emitter;
    int32_t spawn_explosion_type;
    zFlame* im_flames[IM_FLAMES_SIZE];
    int32_t im_flames_size;
    int32_t last_brightness;
    int32_t last_background_glow;
    RwTexture* wisp_texture;
    int32_t wisp_system_id;
};
state_t& state();

// What fire calls of other modules, replaceable by tests.
struct services {
    RwTexture* (*find_texture)(uint32_t id); // the scene's texture of that name hash, or null
    const void* (*find_object)(uint32_t id); // the scene's object of that id, or null
    void (*explode)(int32_t type, const xVec3& point);
    // Room for fire-smoke particles: as zParticleCustomEmitFireSmoke.
    void (*smoke)(const xVec3* positions, const xVec3* velocities, int count, float life_min,
                  float life_range, float size_min, float size_range, float time_span);
};
extern services gServices;
services default_services();

// Enables fire and builds the pool when the scene holds "FireShort_4volume".
void scene_enter();
// Finds the smoke marker (object 0x0E0896ED) and the fire explosion type.
void setup();
// Empties the pool, ending the flames' tree entries, shimmers and sounds.
void reset();
// Nothing: the pool goes with the scene's heap.
void scene_exit();
// Texture clock, heat sharing and every flame's dynamics, smoke and removal.
void update(float dt);

// Tries to start a flame; `created` (when given) tells whether one was made. A handle only
// for a flame made with ZFIRE_KEEP or ZFIRE_FOREVER.
handle emit(const spawn_data& spawn, bool* created);
// Covers the horizontal disc of radius R around the centre with a lattice of flames, at
// most EMIT_SPHERE_MAX_COUNT spacings across, until the pool is full. A flame size that is
// not a positive number, or a radius or centre that is not finite, lays nothing.
void emit_sphere(const spawn_data& spawn, const xVec3& centre, float radius);
// Removes the flame of the handle at once; a handle whose flame is gone does nothing.
void destroy(handle h);

// The flame a handle names, or null when it is gone.
zFlame* flame_of(handle h);

// Picks the flames next to the camera (at most 64) for immediate drawing and batches the
// others in view into particle-tank blocks.
void pre_render();
// Draws the flames pre_render picked as immediate triangles.
void render();

// The card colour of a flame at a background glow (red = green = blue, alpha).
void card_color(const zFlame& f, int32_t glow, uint8_t out[4]);
// The atlas rectangle of a frame number: u0, u1, column, row.
void frame_rect(uint32_t frame, int32_t& column, int32_t& row);
// Times the rasters were tuned for the glow since scene enter (tests).
int32_t palette_tunings();

} // namespace zFire
