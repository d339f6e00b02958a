// Screen warps: lens bulges, ripples, shockwave rings, heat shimmer and warble bent into the
// finished frame around points of the level or of the screen. The frame is copied into a
// 16-bit texture and drawn back through a 17 x 17 grid of texture coordinates that the active
// warpers displace; with no warper on screen nothing is copied.
#pragma once

#include "core/math/xVec3.h"

#include <cstdint>

struct RwCamera;

namespace xScreenWarp {

enum type_enum : int32_t {
    TYPE_WARBLE,
    TYPE_LENS,
    TYPE_RIPPLE,
    TYPE_SHOCKWAVE,
    TYPE_HEAT_SHIMMER,
    TYPE_STATIC_LENS,
    MAX_TYPE
};

enum : int32_t {
    FLAG_POS_POINTER = 0x1, // the position follows a caller-owned vector every frame
    FLAG_SCREEN = 0x2,      // position x, y and radius are in screen units (0..1)
    FLAG_LOOP = 0x4,        // repeats its period until removed; emit hands it to the caller
};

struct warper {
    warper* next;
    warper** back; // the field that points at this warper
    int32_t flags;
    float time; // seconds left in the period
    float rate; // 1 / period
    float radius;
    float amount;
    float waves;
    int32_t type;
    xVec3 pos;        // without FLAG_POS_POINTER
    const xVec3* ptr; // with FLAG_POS_POINTER
};

// One grid entry: texture coordinates.
struct grid_uv {
    float u, v;
};

constexpr int32_t POOL_SIZE = 128;
constexpr int32_t GRID = 17; // grid points per axis: 16 cells

// The grid constants set at scene start.
struct grid_constants {
    float uScale, vScale, xScale, yScale;
    float uDelta, vDelta, xDelta, yDelta;
};
extern grid_constants grid;

// Grid constants, type ids, every warper free.
void scene_enter();
void scene_exit();
// Every list emptied, all warpers free.
void reset();
void pre_render();
// Runs each warper's clock down: a looping one wraps into its period, a one-shot one whose
// time is up goes back to the pool.
void update(float dt);
// Copies the frame and draws it back bent, when a warper is on screen.
void render(RwCamera* camera);

// Starts a warp; null when the pool is used up. Returns the warper only with FLAG_LOOP (the
// caller then removes it), null otherwise. With FLAG_POS_POINTER `pos` is followed and must
// outlive the warper.
warper* emit(const xVec3& pos, float radius, float period, int32_t type, float amount, float waves,
             int32_t flags);
void modify(warper* w, const xVec3& pos, float radius, float period, int32_t type, float amount,
            float waves, int32_t flags);
void remove(warper* w);
// The type whose name hashes to `id`, -1 for none.
int32_t find_type(uint32_t id);

// Tests and the renderer: the grid the active warpers bent this frame, entry (i, j) at
// i * GRID + j, texture space; false (grid untouched) when no warper is on screen.
bool animate_uvmap(grid_uv* uv, RwCamera* camera);
// How many warpers are active, all types together.
int32_t active_count();

} // namespace xScreenWarp
