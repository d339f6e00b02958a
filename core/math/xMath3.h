// Matrices, the identity transform, bounding shapes and the small geometry helpers.
//
// Conventions every caller relies on: points are row vectors, so a local point p lands at
// p.x*right + p.y*up + p.z*at + pos, and in a product A*B the transform A applies first.
// The world is right-handed; a positive angle turns counter-clockwise seen from the positive
// end of its axis (RotY(a) takes Z to (sin a, 0, cos a)). Euler angles are yaw about Y
// (applied last), pitch about X and roll about Z (applied first), in radians.
#pragma once

#include "core/math/xVec3.h"

#include <cstdint>

// The rendering kit's matrix layout, so a matrix can be handed to it as is: three rows of
// three floats, each followed by one word. The word after right is the kit's matrix-type
// flags; the others mean nothing.
struct xMat3x3 {
    xVec3 right;
    uint32_t flags;
    xVec3 up;
    uint32_t pad1;
    xVec3 at;
    uint32_t pad2;
};

// A rotation followed by a position row: the transform of entities, models and cameras.
struct xMat4x3 : xMat3x3 {
    xVec3 pos;
    uint32_t pad3;
};

static_assert(sizeof(xMat3x3) == 48, "xMat3x3 must keep the rendering kit's layout");
static_assert(sizeof(xMat4x3) == 64, "xMat4x3 must keep the rendering kit's layout");

// The identity transform, all extra words 0. Writable because the start-up fills it;
// everything that writes an identity rotation copies the rotation part of it, extra words
// included.
extern xMat4x3 g_I3;

// Platform math start-up, then the identity transform.
void xMath3Init();

inline void xMat3x3Copy(xMat3x3* o, const xMat3x3* m) {
    *o = *m;
}
inline void xMat4x3Copy(xMat4x3* o, const xMat4x3* m) {
    *o = *m;
}

// Operations that write a complete rotation store 0 in the flags word unless noted.

// o = a*b. o may be a or b.
void xMat3x3Mul(xMat3x3* o, const xMat3x3* a, const xMat3x3* b);
// The transform a followed by b. o may be a or b.
void xMat4x3Mul(xMat4x3* o, const xMat4x3* a, const xMat4x3* b);
// o's rotation = a * b's rotation; o's position = b's.
void xMat4x3RMul3x3(xMat4x3* o, const xMat3x3* a, const xMat4x3* b);
// (right.v, up.v, at.v): for a pure rotation, a world direction into the matrix's frame.
void xMat3x3LMulVec(xVec3* o, const xMat3x3* m, const xVec3* v);
// The inverse of the row transform for rows that are orthogonal but may be scaled. A zero
// row divides by zero.
void xMat3x3Tolocal(xVec3* o, const xMat3x3* m, const xVec3* v);
// In place it keeps the flags word.
void xMat3x3Transpose(xMat3x3* o, const xMat3x3* m);
// Each row to unit length on its own; rows are not made orthogonal.
void xMat3x3Normalize(xMat3x3* o, const xMat3x3* m);
void xMat3x3ScaleC(xMat3x3* o, float sx, float sy, float sz);
void xMat3x3RotX(xMat3x3* o, float a);
void xMat3x3RotY(xMat3x3* o, float a);
void xMat3x3RotZ(xMat3x3* o, float a);
// o = m*RotY(a); in place it keeps the flags word.
void xMat3x3RMulRotY(xMat3x3* o, const xMat3x3* m, float a);
// Rotation by a about the unit axis (x, y, z); an angle of exactly 0 writes the identity.
void xMat3x3RotC(xMat3x3* o, float x, float y, float z, float a);
void xMat3x3Rot(xMat3x3* o, const xVec3* axis, float a);
// Rotation by a about the vertical line, or the unit axis, through p: p stays where it is.
void xMat4x3RotY(xMat4x3* o, float a, const xVec3* p);
void xMat4x3Rot(xMat4x3* o, const xVec3* axis, float a, const xVec3* p);
// Moves the position along the matrix's own rows.
void xMat4x3MoveLocalAt(xMat4x3* m, float d);
void xMat4x3MoveLocalUp(xMat4x3* m, float d);
void xMat4x3MoveLocalRight(xMat4x3* m, float d);
// RotZ(roll)*RotX(pitch)*RotY(yaw). Yaw 0, pitch 0 looks along +Z; positive yaw turns at
// toward +X, positive pitch turns it downward.
void xMat3x3Euler(xMat3x3* o, float yaw, float pitch, float roll);
// The angles as (x, y, z) = (yaw, pitch, roll).
void xMat3x3Euler(xMat3x3* o, const xVec3* v);
// Yaw, pitch and roll of a rotation into o.x, o.y, o.z; yaw and roll in 0..2pi. Looking
// straight down (pitch pi/2) or up (-pi/2) the roll is 0 and the yaw is atan2(-up.x,
// right.x) in 0..2pi, negated (into -2pi..0) looking up; only strictly between the two do
// the angles rebuild the matrix.
void xMat3x3GetEuler(const xMat3x3* m, xVec3* o);
// An upright frame (right horizontal) whose at points away from dir; returns |dir|. Looking
// straight up or down, fixed frames are used instead, and those point at along dir.
float xMat3x3LookVec(xMat3x3* m, const xVec3* dir);
// A frame whose at points along (x, y, z), keeping right close to hint so the frame turns
// as little as possible; returns the length of (x, y, z). Rows are unit only to the
// processor's estimate, and the flags word is not written.
float xMat3x3LookVec4(xMat3x3& m, float x, float y, float z, const xVec3& hint);
// A frame whose at points along dir with right chosen from dir alone. Its up is right x at,
// so the frame is the mirror image of a right-handed one. The flags word is not written.
void xMat3x3LookVec3(xMat3x3& m, const xVec3& dir);
// The rotation that turns the unit vector a toward the unit vector b by at most limit.
// Returns 1, leaving o alone, when they already point the same way; else 0.
int xVec3Rotate(xMat3x3* o, const xVec3* a, const xVec3* b, float limit);

// Local point to world.
inline void xMat4x3Toworld(xVec3* o, const xMat4x3* m, const xVec3* v) {
    xVec3 r = m->right * v->x + m->up * v->y + m->at * v->z + m->pos;
    *o = r;
}

// World point to local, for rows that are orthogonal but may be scaled.
inline void xMat4x3Tolocal(xVec3* o, const xMat4x3* m, const xVec3* v) {
    xVec3 d = *v - m->pos;
    xMat3x3Tolocal(o, m, &d);
}

// An axis-aligned box, upper corner first as in the rendering kit's bounding box.
struct xBox {
    xVec3 upper;
    xVec3 lower;
};

struct xSphere {
    xVec3 center;
    float r;
};

// A vertical cylinder: it spans center.y - h to center.y + h.
struct xCylinder {
    xVec3 center;
    float r;
    float h;
};

// Flags of xRay3.
enum : uint32_t { XRAY3_USE_MIN = 0x400, XRAY3_USE_MAX = 0x800 };

// Points are origin + dir * t, so the direction's length is the unit of t. min_t and
// max_t hold when their flags are set; the ray tests write the defaults (0 and 1) into a
// ray whose flag is clear, so a ray without flags is the segment from origin to
// origin + dir.
struct xRay3 {
    xVec3 origin;
    xVec3 dir;
    float min_t;
    float max_t;
    uint32_t flags;
};

// A segment between two points.
struct xLine3 {
    xVec3 p1;
    xVec3 p2;
};

// A segment with a radius.
struct xCapsule {
    xVec3 start;
    xVec3 end;
    float r;
};

// The result record of the platform's geometry tests. Each test writes only the fields it
// names; penetration and containment are negative when the shapes touch or the tested
// centre lies inside.
struct xIsect {
    uint32_t flags;
    float penetration;
    float containment;
    float overlap;
    xVec3 point;
    xVec3 vector;
    float distance;
};

void xBoxInitBoundCapsule(xBox* box, const xCapsule* capsule);
// The world box of the box obb placed by m; scaled rows are honoured.
void xBoxInitBoundOBB(xBox* box, const xBox* obb, const xMat4x3* m);
// The world box of a truncated cone from apex along the unit vector dir for length, with
// radius r0 at the apex and r1 at the far end.
void xBoxFromCone(xBox& box, const xVec3& apex, const xVec3& dir, float length, float r0, float r1);
// Both faces count as inside.
bool xPointInBox(const xBox* box, const xVec3* p);
// The parameters of the point A + s*(B - A) + t*(C - A) of the triangle closest to p. The
// triangle must not be degenerate.
void xTri3VecMinDist(const xVec3* A, const xVec3* B, const xVec3* C, const xVec3* p, float& s,
                     float& t);
// The squared distance from p to the segment a-b into isect->distance, and into
// isect->vector p - b when b is the nearest point, else p - a. Nothing else is written.
void xLine3VecDist2(const xVec3* a, const xVec3* b, const xVec3* p, xIsect* isect);
// A random point on the sphere's surface, uniformly distributed; draws from the global
// generator in multiples of four.
void xSphereRandomPointOnSphere(const xSphere& sphere, xVec3& o);
