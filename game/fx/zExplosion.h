// Explosions: named types (five built in, more and overrides from "EXPLODE.INI"), each a
// burst of glowing motes that burn out into smoke, sparks and streaks thrown out over a short
// time, a damaging presence sphere, and one-shot camera shake, screen warp, sound and decal.
// Trails follow a moving object and keep laying motes, sparks and streaks along its path.
//
// The type table is made once at start-up; everything else is per scene: the buffers come
// from the scene's level heap at scene enter and go with it.
#pragma once

#include "core/math/xResponseCurve.h"
#include "core/math/xVec3.h"
#include "core/scene/xSpacePartitionTree2D.h"
#include "core/snd/xSndMgr.h"

#include <cstddef>
#include <cstdint>

struct RwTexture;
struct xSphere;
struct zEntSimpleObj;
enum zHitSource : int32_t;
namespace xDecal {
struct emit_context;
}

namespace zExplosion {

constexpr int BUILTIN_TYPES = 5;
constexpr int NAME_SIZE = 64; // the name field, terminator included
constexpr int MAX_ANIM_KEYS = 10;
constexpr int MAX_MOTES = 511;
constexpr int MAX_PRESENCES = 32;
constexpr int MAX_SPARKS = 128;
constexpr int MAX_STREAKS = 128;
constexpr int MAX_EMITTERS = 16; // of each kind
constexpr int MAX_ORDERED_MOTES = 512;

enum : int32_t { DECAL_NONE, DECAL_IMPACT, DECAL_BURN, DECAL_PLASMA };

// One key of the mote life curve: at age `time` (0 born, 1 dead) the five channels.
struct anim_key {
    float time, opacity, size, fire, rise, glow;
};

// One explosion type as configured, in the order the file's keys are listed.
struct ini_config {
    char name[NAME_SIZE];
    float vel_decay, emit_radius;
    int32_t motes_min, motes_max;
    float life_min, life_max;
    float scale_min, scale_max, scale_fire, scale_smoke;
    float vel_min, vel_max;
    uint32_t sound; // name hash, 0 none
    anim_key* anim; // the life curve's keys (the built-in curves, or a section's own)
    int32_t anim_size;
    float glare_life, glare_scale;
    uint8_t glare_color[4];
    uint32_t warp_type;
    float warp_radius, warp_duration, warp_intensity, warp_freq;
    float streak_life, streak_rate, streak_emit_delay, streak_emit_time;
    float streak_width, streak_length, streak_vel, streak_radius, streak_gravity, streak_alpha;
    float spark_life, spark_rate, spark_emit_delay, spark_emit_time;
    float spark_scale, spark_vel_min, spark_vel_max, spark_radius, spark_gravity, spark_alpha;
    float shake_time, shake_mag, shake_cycle, shake_rot_mag, shake_radius;
    float presence_delay, presence_life, presence_knockback;
    float presence_radius_begin, presence_radius_end;
    float presence_damage_player, presence_damage_npc, presence_damage_other;
    int32_t decal_type; // DECAL_*
    float decal_radius, decal_life, decal_width, decal_max_dist;
    uint32_t texture_fire, texture_smoke, texture_streak, texture_spark, texture_glare,
        texture_decal; // name hashes, 0 none
};

// A type as the current scene uses it.
struct runtime_config {
    uint32_t id; // hash of the name
    ini_config v;
    iSndGroupHandle sound;             // null: no sound
    int32_t material;                  // index into the (fire, smoke) texture pairs
    int32_t streak_group, spark_group; // -1: none
    xResponseCurve curve;              // 5 channels over the keys
    int32_t warp_type;                 // -1: no warp
    RwTexture *tex_fire, *tex_smoke, *tex_streak, *tex_spark, *tex_glare, *tex_decal;
    float decay; // speed factor of this frame's motes
};

struct material {
    RwTexture *fire, *smoke;
};

struct mote {
    int32_t type, material;
    xVec3 pos, dir;
    float age, ilife; // age runs 0..1 at ilife a second
    float size, vel;
    float curve[5]; // opacity, size, fire, rise, glow at the latest update
};

struct trail_emitter;

struct presence {
    float knockback;
    xVec3 pos;
    float radius;
    float damage_player, damage_npc, damage_other;
    uint32_t flags; // PRESENCE_TRAIL
    float delay, elapsed, life, growth;
    xSpacePartitionTree2D::entry_data* entry;
    trail_emitter* owner;
};
enum : uint32_t { PRESENCE_TRAIL = 0x1 };

struct spark {
    xVec3 pos;
    float size;
    xVec3 vel;
    float life;
    int32_t group;
    float alpha, alpha_rate, gravity;
};

struct streak {
    xVec3 pos; // head
    float width;
    xVec3 vel;
    float length;
    int32_t group;
    float life, alpha, alpha_rate, growth, max_length, gravity;
};

struct emitter {
    int32_t type;
    xVec3 pos;
    float accum, time_left, delay;
};

// The sparks or streaks of one texture: slots [first, first + count) of their buffer.
struct group {
    RwTexture* texture;
    uint16_t first, count;
};

// What the current scene holds. Tests read and arrange it.
struct scene_state {
    runtime_config* types;
    int32_t types_size;
    material* materials;
    int32_t materials_used;
    mote* motes;
    int32_t motes_used;
    presence* presi;
    int32_t presi_size;
    streak* streaks;
    int32_t streaks_used;
    emitter* streak_emitters;
    int32_t streak_emitters_used;
    group* streak_groups;
    int32_t streak_groups_used;
    spark* sparks;
    int32_t sparks_used;
    emitter* spark_emitters;
    int32_t spark_emitters_used;
    group* spark_groups;
    int32_t spark_groups_used;
};
scene_state& state();

// A trail that a moving owner (a burning fragment) keeps and moves every frame.
struct trail_emitter {
    int32_t type = -1; // -1 once stopped
    xVec3 last_pos = {};
    float mote_accum = 0.0f;
    int32_t glare = -1; // screen glare, -1 none
    float streak_delay = 0.0f, streak_accum = 0.0f;
    float spark_delay = 0.0f, spark_accum = 0.0f;
    presence* pres = nullptr;
    iSndHandle sound = -1;

    // Sets the trail up at the point (no burst): its presence and its sound. A type outside
    // the table leaves it stopped.
    void start(int32_t type, const xVec3& point);
    // Moves it to the point and lays what dt allows between the last point and this one.
    void update(const xVec3& point, float dt, float glare_strength);
    // Ends its presence, glare and sound.
    void stop();
};

// What explosions call of other modules, replaceable by tests.
struct services {
    int (*hit_test)(zEntSimpleObj** out, int max, const xSphere& sphere);
    void (*damage)(zEntSimpleObj& object, zHitSource source, float amount);
    void (*decal)(const xDecal::emit_context& context, const xVec3& centre, float radius,
                  int target_mask);
    // The scene's texture of that name hash, or null.
    RwTexture* (*find_texture)(uint32_t id);
};
extern services gServices;
// The services above as the game has them.
services default_services();

// Reads "EXPLODE.INI" (none: the five built-ins alone) into the type table.
void startup();
// Builds the type table from INI text (not NUL-terminated; null or empty: the built-ins
// alone), replacing the one there was. What startup does with the file's bytes.
void load_types(const char* text, size_t size);
int32_t type_count();
// Null for an index outside the table.
const ini_config* type_config(int32_t index);
// The index of the first of the scene's types whose name hashes to `id`; 0 ("Default
// Fire") when none does.
int32_t find_type(uint32_t id);

// Scene start: the buffers, the scene's types, textures and sounds; nothing live.
void scene_enter();
// Forgets the scene's buffers and types.
void scene_exit();
// Scene reset: ends every presence (its tree entry erased and returned, its trail stopped),
// mote, spark, streak and emitter, so that nothing outlives the reset of the transient tree.
void reset();
// Sets off an explosion of the type at the point; nothing for an index outside the table.
void emit(int32_t type, const xVec3& point);
// Moves motes, ages presences (damaging what they touch), runs the emitters, sparks and
// streaks.
void update(float dt);
// Nothing: explosions are drawn through the particle-tank pool, filled by pre_render.
void render();
// Fills the particle-tank pool's blocks with this frame's motes, streaks and sparks, seen
// by the screen camera.
void pre_render();

} // namespace zExplosion
