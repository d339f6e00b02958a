// Quick culling: every shape is also kept as a coarse integer box on one scene-wide lattice,
// so that most pairs are rejected by comparing eight bytes before any float test.
#pragma once

#include <cstdint>

// The lattice cells a shape covers: lowest cell per axis, then highest. The third byte of
// each half repeats z and is never compared.
struct xQCData {
    int8_t xmin;
    int8_t ymin;
    int8_t zmin;
    int8_t zmin_dup;
    int8_t xmax;
    int8_t ymax;
    int8_t zmax;
    int8_t zmax_dup;
};
static_assert(sizeof(xQCData) == 8);

struct xBox;

// The lattice over a scene: its corners, extent and cell sizes; set up with the scene.
struct xQCControl {
    float world_xmin, world_ymin, world_zmin;
    float world_xmax, world_ymax, world_zmax;
};

// The scene's lattice.
inline xQCControl xqc_def_ctrl;

// Does nothing yet. Once built: sets the lattice up over the box (the box of all entities).
inline void xQuickCullInit(xQCControl*, const xBox*) {} // hook: until xQuickCull

struct xRay3;

// True when the two codes' cell ranges overlap. Until the lattice is built every shape
// covers it all, so every pair overlaps.
inline bool xQuickCullIsects(const xQCData*, const xQCData*) {
    return true; // hook: until xQuickCull
}
// The code of a ray's segment; until the lattice is built a code that covers everything.
inline void xQuickCullForRay(xQCData* q, const xRay3*) {
    *q = {-128, -128, -128, -128, 127, 127, 127, 127}; // hook: until xQuickCull
}
// The code of a box on the scene's lattice; until the lattice is built a code that covers
// everything.
inline void xQuickCullForBox(xQCData* q, const xBox*) {
    *q = {-128, -128, -128, -128, 127, 127, 127, 127}; // hook: until xQuickCull
}
