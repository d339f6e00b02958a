// Decals: decal emitters, rings of short-lived textured quads (units) that a feature
// stamps into the world one at a time. Each unit lives for the emitter's life time, its
// colour, alpha and size following the emitter's curve, and may show one cell of a texture
// sheet. Units are oriented quads that keep their emission transform, or camera-facing
// quads that keep only a position. Each frame the visible units are written into the
// particle-tank pool (colour, matrix and two texture coordinates each), which draws them.
#pragma once

#include "core/math/xColor.h"
#include "core/math/xMath3.h"

#include <cstdint>

struct RwTexture;

// Empties the registry of decal emitters (at scene start, before users initialise theirs).
void xDecalInit();

// Projected decals (xDecal::scene_enter, scene_exit, reset, update, render_all, emit ...).
#include "core/fx/xDecalProjected.h"

struct xDecalVec2 {
    float x, y;
};

class xDecalEmitter {
  public:
    // One point of the life curve: nodes ascend in time, the first at 0, the last at 1.
    struct curve_node {
        float time;
        xColor_tag color;
        float scale;
    };
    struct unit_data {
        uint8_t segment; // curve node that starts the current segment
        uint8_t cell_column;
        uint8_t cell_row;
        float segment_pos; // 0..1 inside the segment
        float age;         // 0 at emission; the unit dies at 1
        float size;        // half the largest emitted axis: the radius at scale 1
        // Oriented: the emission transform, rows scaled; camera-facing: right holds the
        // emitted scale and only the position is used.
        xMat4x3 mat;
        float cull_size;
    };

    enum : uint32_t {
        FLAG_NO_ZTEST = 0x1,
        FLAG_CAMERA_FACING = 0x2,
        FLAG_GLOW = 0x4,
    };

    // Configuration, written by users between set_default_config and refresh_config.
    uint32_t flags = 0;
    float life_time = 1.0f;
    uint32_t blend_src = 5, blend_dst = 2;
    float u_min = 0.0f, v_min = 0.0f, u_max = 1.0f, v_max = 1.0f;
    uint8_t cols = 1, rows = 1;
    uint32_t cell_choice = 0; // 0 first cell, 1 random, 2 next in sequence
    RwTexture* texture = nullptr;

    // Registers the emitter (while fewer than 32 are; else it never updates), and gives it
    // an empty ring from the level heap: the largest power of two not above capacity + 1,
    // holding one unit fewer.
    void init(int capacity, const char* label);
    void set_default_config();
    // The curve the units follow; drawn only with two nodes or more.
    void set_curve(const curve_node* nodes, unsigned long count);
    // The texture asset of that name (none for a hash of 0); the sequence starts over.
    void set_texture(const char* name);
    // Clamps the configuration and derives the cell and life fields.
    void refresh_config();
    // Adds one unit; `cell` outside 0..cells - 1 lets the cell choice decide. A full ring
    // drops its oldest unit.
    void emit(const xMat4x3& transform, const xVec3& scale, int cell);
    // Ages the units, drops the dead, and writes the visible ones into the pool.
    void update(float dt);
    void get_render_data(const unit_data& unit, float scale, xColor_tag& color, xMat4x3& mat,
                         xDecalVec2& first, xDecalVec2& second, int min_alpha) const;

    // Live units, newest first (tests and debug display).
    uint32_t live() const { return units_size; }
    uint32_t ring_capacity() const { return units_capacity; }
    const unit_data& unit(uint32_t i) const { return units[(units_start + i) & units_mask]; }
    uint32_t cell_count() const { return cells; }
    float cell_width() const { return cell_w; }
    float cell_height() const { return cell_h; }
    float inverse_life() const { return ilife; }

  private:
    uint32_t cells = 1;
    float cell_w = 1.0f, cell_h = 1.0f;
    uint32_t sequence = 0;
    uint32_t units_start = 0, units_size = 0, units_capacity = 0, units_mask = 0;
    unit_data* units = nullptr;
    const curve_node* curve = nullptr;
    uint32_t curve_size = 0;
    uint32_t curve_index = 0;
    float ilife = 1.0f;
};

// Updates every registered emitter with live units, in registration order.
void xDecalUpdate(float dt);
// Emitters registered this scene.
int xDecalEmitterCount();
