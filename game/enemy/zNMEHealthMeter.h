// The bosses' health meter: an icon and three framed bars whose filled units run in a colour
// gradient from red through orange and yellow-green to green, drawn as immediate-mode quads
// in a corner of the screen.
#pragma once

#include "core/math/xColor.h"

#include <cstdint>

struct RwRaster;

namespace NMEHealthMeter {

// The raster slots of a meter.
enum : int32_t { RAST_UNIT = 0, RAST_BODY, RAST_CAP, RAST_SEP, RAST_ICON, RAST_COUNT };

// One quad of the meter in meter units: x grows along the bars away from the icon. rect is
// {x offset from the cursor, top, width, height}; the quad's two columns run from x0 to x0 +
// width with colours c0 and c1.
struct MeterQuad {
    int32_t raster; // RAST_*
    float x;        // the cursor the rectangle is placed from
    float rect[4];
    float uv0[2];
    float uv1[2];
    xColor_tag c0;
    xColor_tag c1;
};

// The most quads a meter can hold besides its units: icon, three bodies, two caps, two
// separators.
constexpr int32_t FRAME_QUADS = 8;

struct MeterData {
    uint32_t unused00[2] = {};
    int32_t units[3] = {}; // bar 1, bar 2, bar 3
    const char* name = nullptr;
    float unused18[2] = {};
    uint32_t unused20 = 0;
    int32_t filled[3] = {}; // filled units of bar 1, bar 2, bar 3
    uint32_t unused30[2] = {};
    RwRaster* rasters[RAST_COUNT] = {}; // null: drawn untextured

    // Looks up the meter's textures in the scene's packs by name: "fx_boss_graph" (unit fill),
    // "fx_boss_bar" (bar body), "fx_boss_solid_bar" (end cap), "fx_boss_broken_bar"
    // (separator) and the icon, the first found of "uii_boss_meter_b101", "uii_boss_meter_b201",
    // "uii_boss_meter_b301" and "uii_boss_meter_b401"; a texture not there leaves its slot
    // null. Sets the two layout values the record carries, 0.14 and 0.25.
    void FindTextures();
    // Draws the whole meter with render-state preset 17 and restores the preset before. The
    // meter's points are in the current camera's own space: the enemies' HUD pass draws it
    // through the HUD camera, where it lies along the bottom of the screen.
    void Render();
    // One textured, coloured quad (untextured without a raster).
    static void RenderBar(RwRaster* raster, float x, const float* rect, const float* uv0,
                          const float* uv1, xColor_tag c0, xColor_tag c1);
    // The filled units of one bar (1 to 3) at the cursor x.
    void RenderInner(float x, int32_t filled, int32_t units, int32_t bar);

    // The meter's quads in drawing order (frame and units of bar 3, then 2, then 1); answers
    // how many it wrote, at most cap.
    int32_t Layout(MeterQuad* out, int32_t cap) const;
    // The unit quads of one bar; answers how many it wrote, at most cap. A bar of 0 units has
    // none.
    static int32_t LayoutInner(MeterQuad* out, int32_t cap, float x, int32_t filled, int32_t units,
                               int32_t bar);
};

} // namespace NMEHealthMeter
