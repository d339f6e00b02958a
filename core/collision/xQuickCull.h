// Quick culling: every shape is also kept as a coarse integer box on one scene-wide lattice,
// so that most pairs are rejected by comparing eight bytes before any float test.
//
// A coordinate v on an axis lands in the cell trunc(scale * (v - centre)), clamped to
// -127..127 before it becomes an integer: a shape outside the world box (or with infinite
// coordinates) sits in the border cells, and a NaN coordinate in the lowest cell.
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
struct xSphere;
struct xLine3;
struct xRay3;
struct xMat4x3;
struct xBound;

// The lattice over a scene: the world box, its size (1 on every axis when the box is flat
// or inside out on any axis), 127 cells across it per axis, and the point that lands in the
// middle of cell 0 (the box's middle raised by half a cell).
struct xQCControl {
    float world_xmin, world_ymin, world_zmin;
    float world_xmax, world_ymax, world_zmax;
    float world_xsz, world_ysz, world_zsz;
    float scale_x, scale_y, scale_z;
    float center_x, center_y, center_z;
};

// The scene's lattice, set up at each scene start over the box of all entity positions.
// Codes made against an earlier lattice are stale after that.
extern xQCControl xqc_def_ctrl;

// Sets the lattice up over the box.
void xQuickCullInit(xQCControl* c, const xBox* world);

// The cells of a box; corners given the wrong way round still give a proper range.
void xQuickCullForBox(xQCControl* c, xQCData* q, const xBox* b);
// The box centre +- (radius + 0.05) on every axis.
void xQuickCullForSphere(xQCControl* c, xQCData* q, const xSphere* s);
// The box spanned by the segment's two ends.
void xQuickCullForLine(xQCControl* c, xQCData* q, const xLine3* l);
// The box spanned by the ray's start (origin + dir * min_t with its minimum in force, else
// the origin) and its end: the start plus dir * (max_t - min_t), dir * max_t or dir alone,
// as its flags say.
void xQuickCullForRay(xQCControl* c, xQCData* q, const xRay3* r);
// The world box around the box placed by m.
void xQuickCullForOBB(xQCControl* c, xQCData* q, const xBox* b, const xMat4x3* m);
// By the bound's type: sphere, box, the box around a cylinder, oriented box. A bound of no
// type (or an oriented box without its matrix) leaves q as it is.
void xQuickCullForBound(xQCControl* c, xQCData* q, const xBound* b);
// The code that overlaps every code: -128 in the low bytes, 127 in the high ones.
void xQuickCullForEverything(xQCData* q);

// 1 when the cell ranges overlap on x, y and z (a shared border cell counts), else 0.
uint32_t xQuickCullIsects(const xQCData* a, const xQCData* b);

// The box and ray forms on the scene's lattice.
void xQuickCullForBox(xQCData* q, const xBox* b);
void xQuickCullForRay(xQCData* q, const xRay3* r);
