// Entity grids: entities filed by the horizontal position of their bound, so queries visit
// only the entities near a place.
#pragma once

#include <cstdint>

struct xEnt;
struct xGridBound;

struct xGrid {
    uint8_t ingrid; // the grid's number
    uint16_t nx;
    uint16_t nz;
    float minx;
    float minz;
    float maxx;
    float maxz;
    float csizex;
    float csizez;
    float inv_csizex;
    float inv_csizez;
    float maxr;
    xGridBound** cells; // nx * nz list heads, cell (x, z) at z * nx + x
    xGridBound* other;  // the oversize list
    int32_t iter_active;
};

// The membership record embedded in every entity.
struct xGridBound {
    xEnt* data; // the owning entity
    int16_t gx; // -1, -1 when not in a cell
    int16_t gz;
    // 0 in a cell of its grid, 1 filed in the oversize grid, 2 on an oversize list.
    uint8_t oversize;
    // Removal asked for while the grid was being walked. A fresh entity's record holds the
    // marker 234 here.
    uint8_t deleted;
    xGrid* grid;
    xGridBound** head;
    xGridBound* next;
};
