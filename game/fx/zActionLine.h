// Action lines: speed lines drawn in the world for a limited time, as textured quads with
// the texture "ACTIONLINES". Eight slots each point at a line record that its owner keeps
// and fills with the quad's corners; the module counts the time down and draws every
// active line.
#pragma once

#include "core/math/xMath3.h"

#include <cstdint>

struct RwIm3DVertex;
struct RwRaster;

// A line, owned by the code that registers it.
struct zActionLine {
    uint32_t flags;   // bit 0: active
    xVec3 corners[4]; // world positions, in triangle-strip order
    float time;       // seconds left; the line turns inactive at 0
};

constexpr int32_t ZACTIONLINE_SLOTS = 8;

// Scene initialisation: every slot empty, the texture found again.
void zActionLineInit();
// Counts the active lines down; a line whose time runs out turns inactive and stays
// registered.
void zActionLineUpdate(float dt);
// Sets the texture and draws the active lines: white at half opacity.
void zActionLineRender();
// Registers `line` in a free slot, active for `time` seconds; false (nothing registered)
// when every slot is taken. A line registered already only gets its time and flag.
bool zActionLineAdd(zActionLine* line, float time);
// Empties the slot of `line`, if it has one (its owner is done with it).
void zActionLineRemove(const zActionLine* line);
// Scene exit: every slot empty and the texture forgotten.
void zActionLineSceneExit();
// The raster lines are drawn with; null when "ACTIONLINES" is missing.
RwRaster* zActionLineRaster();
// The four vertices of the line drawn last (tests).
const RwIm3DVertex* zActionLineStrip();
