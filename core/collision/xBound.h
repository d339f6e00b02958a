// Bounds: the tagged shape every entity collides and is filed with.
#pragma once

#include "core/collision/xQuickCull.h"
#include "core/math/xMath3.h"
#include "core/util/xEndian.h"

#include <cstdint>

struct xCollis;
struct xRay3;
struct xIsect;
struct xModelInstance;

enum : uint8_t {
    XBOUND_TYPE_NONE = 0,
    XBOUND_TYPE_SPHERE = 1,
    XBOUND_TYPE_BOX = 2,
    XBOUND_TYPE_CYL = 3,
    XBOUND_TYPE_OBB = 4
};

// Every shape starts with its centre, so the centre is found in the same place whatever the
// type. For a box the centre is derived (xBoundUpdate); for a sphere or cylinder the owner
// writes it.
struct xBoundSphere {
    xVec3 center;
    float r;
};
struct xBoundCyl {
    xVec3 center;
    float r;
    float h; // half height; the axis is vertical
};
struct xBoundBox {
    xVec3 center;
    // World space for a box; the local frame of `mat` for an oriented box.
    xBox box;
};

struct xBound {
    xQCData qcd;
    uint8_t type;
    union {
        xBoundSphere sph;
        xBoundCyl cyl;
        xBoundBox box;
    };
    // Oriented box only: places the box in the world. Not owned.
    xMat4x3* mat;
};

inline xVec3& xBoundCenter(xBound& b) {
    return b.sph.center;
}
inline const xVec3& xBoundCenter(const xBound& b) {
    return b.sph.center;
}

// ---- Set-up and queries ----------------------------------------------------------------------
//
// An oriented box without its matrix counts as a bound of no type everywhere below.

// A sphere bound with its quick-cull code on the scene's lattice.
void xBoundMakeSphere(xBound& b, const xVec3& centre, float r);
// Refreshes the derived data after the owner moved or reshaped the bound: the centre of a
// box or an oriented box, and the quick-cull code of any typed bound on the scene's lattice.
// A bound of no type keeps its old code.
void xBoundUpdate(xBound* b);
// The centre of a sphere, box, cylinder or oriented box; left unchanged for another type.
void xBoundGetCenter(const xBound* b, xVec3* out);
// The world box of the bound; left unchanged for a type this does not know.
void xBoundGetBox(xBox& out, const xBound& b);
// A sphere around the bound (an oriented box's grows with its matrix's scale); left
// unchanged for a cylinder or another type.
void xBoundGetSphere(xSphere& out, const xBound& b);
// Draws nothing in this build.
void xBoundDraw(const xBound* b);

// ---- Yes or no ------------------------------------------------------------------------------
//
// Touching counts. A cylinder, or a bound of no type, meets nothing here; the quick-cull
// codes are not consulted.

bool xBoundHitsBound(const xBound& a, const xBound& b);
bool xSphereHitsBound(const xVec3& centre, float r, const xBound& b);
// The box placed by m against the bound.
bool xOBBHitsBound(const xBox& box, const xMat4x3& m, const xBound& b);

// ---- Into a result record -------------------------------------------------------------------
//
// The hit bit tells the answer; what else is filled follows the record's request bits as
// the shape tests of xCollide.h fill them. Sphere against sphere (B the bound's sphere, S
// the tested one): dist = distance from S's centre to B's surface (negative inside),
// tohit = from S's centre to B's surface point, depen = along the centres' line away from
// B with the overlap as its length (both zero when the centres coincide), hdng = tohit
// normalised, norm = -hdng, and XCOLLIS_INSIDE when S's centre lies in B.

// Clears the hit bit when the quick-cull codes do not overlap. Otherwise by the pair of
// types: sphere, box and oriented box pairs, and a cylinder against a sphere; a pair it has
// no test for leaves the record as it was.
void xBoundHitsBound(const xBound* a, const xBound* b, xCollis* c);
// A cylinder or a bound of no type leaves the record as it was.
void xSphereHitsBound(const xSphere* s, const xBound* b, xCollis* c);
// Sets the hit bit when the point lies in the bound, clears it otherwise; a cylinder or a
// bound of no type never holds it. Nothing else is written.
void xVecHitsBound(const xVec3* p, const xBound* b, xCollis* c);
// Sets hit bit 0x1 and `dist` (along the ray from its origin, in units of its direction)
// when the ray's segment meets the bound, clears the hit bit otherwise: the entry, or the
// exit for a segment that starts inside. Spheres, boxes and oriented boxes; other types
// miss.
void xRayHitsBound(const xRay3* ray, const xBound* b, xCollis* c);
// A ray against the box placed by m, whose rows may carry a scale each: the ray is taken
// into the box's frame and tested with iBoxIsectRay, whose result lands in out.
void xBoundOBBIsectRay(const xBox* box, const xMat4x3* m, const xRay3* ray, xIsect* out);
// A sphere bound against the model's triangles into up to n records (xSphereHitsModel3); any
// other type does nothing.
void xBoundHitsModel(const xBound* b, const xModelInstance* model, xCollis* c, uint8_t n, float f);

// A bound as level data stores it (88 bytes, big-endian): the quick-cull code, the type, the
// shape in the layout of the native union, and a matrix word. The word held a pointer on
// the machine that wrote the data; it is never followed.
struct xBoundAsset {
    xQCData qcd;
    uint8_t type;
    uint8_t pad[3];
    be<float> shape[18];
    be<uint32_t> mat;
};
static_assert(sizeof(xBoundAsset) == 88);

// The native bound of a stored one; an oriented box gets no matrix.
xBound xBoundFromAsset(const xBoundAsset& stored);
