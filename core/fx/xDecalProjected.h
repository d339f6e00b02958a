// Projected decals: textured geometry cut out of the surfaces inside an oriented box (the
// projector) and laid back onto them, so a mark follows the shape of the floor, a wall, an
// entity or the player. A decal cut from a moving entity follows its matrices; one cut from
// a skinned character gets a skin of its own and bends with the skeleton.
//
// A fixed pool of 128 decals, grouped by owner (an owner can keep only its newest few), aged
// and animated along an optional curve, drawn once a frame in the pre-effect pass. Small
// decals (up to 16 vertices and 12 triangles) are batched through the shared immediate
// buffer; larger ones get an atomic of their own. The clipping is in xDecalClip.h.
#pragma once

#include "core/fx/xDecalClip.h"
#include "core/math/xColor.h"
#include "core/math/xMath3.h"

#include <cstdint>

struct RpAtomic;
struct RwTexture;
struct xEnt;
struct xResponseCurve;

namespace xDecal {

// emit_context::flags
enum : uint32_t {
    FLAG_WORLD = 0x1,        // fixed in the world: never follows a moving or skinned model
    FLAG_FROZEN = 0x2,       // does not age
    FLAG_LOOP = 0x4,         // the age wraps instead of the decal dying
    FLAG_CURVE_COLOR = 0x8,  // colour and alpha from the curve
    FLAG_CURVE_SCALE = 0x10, // texture scale from the curve
    FLAG_LIT = 0x20,         // normals and lighting on the decal atomic, no prelit colours
    FLAG_HOLD = 0x40,        // the age stops at the stop time
    // Kept by the module in its copy.
    FLAG_HAS_CURVE = 0x20000,
    FLAG_HIDDEN = 0x40000,
};

// The target mask of the emit paths: the entity collision-type bits and the level.
enum : int {
    MASK_STATIC = 0x02,
    MASK_DYNAMIC = 0x04,
    MASK_NPC = 0x08,
    MASK_PLAYER = 0x10,
    MASK_ENV = 0x20,
};

constexpr int MAX_DECALS = 128;
constexpr int MAX_IMMEDIATE = 64;
constexpr int MAX_OWNER_GROUPS = 64;
// Models with more vertices get no decal.
constexpr int MAX_MODEL_VERTICES = 5120;
// Decals this small are batched instead of given an atomic.
constexpr int IMMEDIATE_VERTICES = 16;
constexpr int IMMEDIATE_TRIANGLES = 12;

// What a caller fills in for an emission (cleared first, then the fields it needs).
struct emit_context {
    uint32_t id;         // owner: groups the decals of one owner; 0 none
    uint32_t flags;      // FLAG_*
    int32_t keep_count;  // an owner group holding more releases its oldest; 0 no limit
    int32_t cap;         // no new decal for an owner holding this many; 0 no cap
    float life_time;     // seconds
    float stop_time;     // with FLAG_HOLD the age stops here
    float release_rate;  // age speed once released from its group, when above 1
    float depth;         // projector length along its at axis
    float width, height; // projector size along right and up
    uint32_t blend_mode; // 0 alpha, 1 additive alpha, 2 glow (one / one)
    RwTexture* texture;  // set to clamp addressing when a decal is made with it
    float uv[4];         // u min, v min, u max, v max
    // Six values a node: red, green, blue, alpha (0..1), texture scale u, v.
    const xResponseCurve* curve;
    // Called when an atomic decal cut from a model is complete.
    void (*emit_cb)(RpAtomic* decal, const xMat4x3* follow);
    // Called with a decal atomic just before it is destroyed.
    void (*destroy_cb)(RpAtomic* decal);
};

struct decal_instance;

struct owner_group_type {
    uint32_t id;
    int32_t count;
    int32_t keep_count;   // the largest any emission of the owner asked for
    decal_instance* head; // oldest
    decal_instance* tail; // newest
    owner_group_type* next_free;
};

// One small decal waiting for the batch.
struct immediate_entry {
    xVec3 pos[IMMEDIATE_VERTICES];
    decal_uv uv[IMMEDIATE_VERTICES];
    uint16_t index[3 * IMMEDIATE_TRIANGLES];
    int32_t vert_count;
    int32_t index_count;
    immediate_entry* next_free;
};

struct decal_instance {
    owner_group_type* group;
    decal_instance* prev; // in the group, oldest first
    decal_instance* next;
    emit_context context;
    int32_t kind; // 0 atomic, 1 immediate
    float age;
    float rate;
    const xMat4x3* follow; // the model's matrix array (root, then bones); null world space
    RwTexture* texture;
    float curve_start, curve_scale;
    float curve_values[6];
    xColor_tag color;
    float uv_transform[6]; // a, b, c, d, tx, ty: u' = tx + a u + c v, v' = ty + b u + d v
    uint16_t blend_src, blend_dst;
    void* geometry; // RpAtomic (kind 0) or immediate_entry (kind 1)
    // Sort keys that do not depend on addresses: decals of one texture (of one follow
    // matrix) share the key of the first live one that had it; serial is the creation order.
    uint32_t texture_key;
    uint32_t follow_key;
    uint32_t serial;
};

// Scene start: the pools from the active level heap, no decals.
void scene_enter();
// Destroys every decal's geometry (destroy callbacks called); the pools stay with the level.
void scene_exit();
// As scene exit, then empty pools.
void reset();
// Ages, animates and retires the decals.
void update(float dt);
// Draws every visible decal: atomics first, then the batch, sorted by kind, texture, blend
// and follow matrix; the camera's near and far planes pushed out by 1.0 meanwhile.
void render_all();

// A box projector: x in [-width/2, width/2], y in [-height/2, height/2], z in [0, depth] of
// the projector's frame; the targets named by the mask (MASK_*).
void emit(const emit_context& context, const xMat4x3& projector, int target_mask);
// A splat: each target the sphere touches gets a projector at the centre aimed at its
// contact.
void sphere_emit(const emit_context& context, const xVec3& centre, float radius, int target_mask);
// Onto one model atomic posed by `model_matrices` (root, then bones); `dynamic` makes the
// decal follow the model.
void emit(const emit_context& context, const xMat4x3& projector, RpAtomic* atomic,
          const xMat4x3* model_matrices, bool dynamic);
// Onto the level geometry.
void emit_env(const emit_context& context, const xMat4x3& projector);

// Removes the decals that follow this matrix array (a model instance giving its matrices
// back).
void forget_matrices(const xMat4x3* matrices);

// Live decals (slots 0 .. count - 1), for tests and debug display.
int live_count();
const decal_instance& live(int index);
int immediate_free_count();

} // namespace xDecal

// What the decals need of the game; the game installs it at start-up.
struct xDecalGameHooks {
    xEnt* (*player)();               // the player entity, or null
    int32_t (*renderStateCurrent)(); // the render-state preset in force
};
void xDecalSetGameHooks(const xDecalGameHooks& hooks);
