// Ribbon effects: trails of quads left behind moving points.
#pragma once

#include "core/math/xMath3.h"

#include <cstdint>

struct RwRaster;

// A ribbon: the segments inserted along a moving point fade and shrink over their lifetime
// by the configuration's curve.
class xFXRibbon {
  public:
    // One point of the colour and size curve over a segment's life (time 0 to 1).
    struct curve_node {
        float time;
        uint8_t r, g, b, a;
        float size;
    };
    struct config {
        float life_time;
        uint32_t blend_src;
        uint32_t blend_dst;
        // 0x1 and 0x4: flags of the ribbon kit.
        uint32_t flags;
        const curve_node* curve;
        uint32_t curve_size;
        RwRaster* raster;
        // A value the ribbon kit reads: 0 for most ribbons.
        float pivot;
    };

    // Does nothing yet. Once built: makes room for `segments` segments.
    void create(int32_t) {} // hook: until xFXRibbon
    // Does nothing yet. Once built: fills `cfg` with the kit's defaults.
    static void load_default_config(config&) {} // hook: until xFXRibbon
    // Uses `cfg` (kept by address) from now on.
    void set_config(const config* cfg) { cfg_ = cfg; }
    const config* get_config() const { return cfg_; }
    // Does nothing yet. Once built: adds a segment at `point`, stretched by `offset`.
    void insert(const xVec3&, const xVec3&, float, float, int32_t) {} // hook: until xFXRibbon

    static void scene_enter() {} // hook: until xFXRibbon
    static void render_all() {}  // hook: until xFXRibbon

  private:
    const config* cfg_ = nullptr;
};
