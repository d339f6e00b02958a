// Particles and their groups, as far as the platform's particle drawing reads them. The
// particle engine adds its own fields after these.
#pragma once

#include "core/math/xVec3.h"

#include <cstdint>

struct xPar {
    xPar* next;       // null at the end of the group
    uint8_t color[4]; // red, green, blue, alpha
    xVec3 pos;
    float size; // the full width
    xVec3 vel;
    uint8_t texIdx[2]; // texture-atlas cell column and row
    uint8_t rot[3];    // 0..255 for no turn up to a full turn
};

// The texture atlas of a group: its origin and the size of one cell, in texture
// coordinates.
struct xParCmdTex {
    float x, y;
    float w, h;
};

struct xParGroup {
    xPar* first;
    xParCmdTex* cmdTex; // null: every particle uses the whole texture
};
