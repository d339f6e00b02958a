/*
 * Sorts contacts into direction slots, stores and rebuilds triangle hit points, and runs the
 * sphere, box, cylinder, cone and ray tests that movers make against primitives, models and the
 * level. Level tests go through envWalk, which walks each level piece's collision tree with
 * sCollidingJSP and sCollidingTree set, so the shared triangle callbacks can read tree records,
 * and afterwards turns material numbers into surface ids. Model tests swap an animated pose into
 * the geometry, place the atomic by its root for the query, and carry the results back to world
 * space. Scene ray queries visit the entity grids cell by cell and then the level, keeping the
 * nearest hit. Entity collision fills an xEntCollis record from slot 6 on, grid entities first and
 * the level last, then picks a floor or ceiling, applies the wall pushes and calls the post
 * callback. A test and its callbacks share file statics (slot counters, the model-space sphere,
 * the ray), which each test sets before its query.
 */
#include "core/collision/xCollide.h"

#include "core/base/xBase.h"
#include "core/collision/xBound.h"
#include "core/collision/xClumpColl.h"
#include "core/collision/xGrid.h"
#include "core/math/xMath.h"
#include "core/entity/xEnt.h"
#include "core/env/xEnv.h"
#include "core/env/xJSP.h"
#include "core/model/xModel.h"
#include "core/scene/xScene.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRpIntersect.h"
#include "platform/math/iMath3.h"

#include <algorithm>
#include <cmath>

// ---- Direction slots ----------------------------------------------------------------------

namespace {

// Zero-initialised, so every hook is null until xCollideSetGameHooks. A null hook falls back:
// standAllowed answers yes and a surface counts as unmarked.
xCollideGameHooks sHooks = {};

// A hit on an entity whose model's surface says so cannot be stood on; the level can.
bool standAllowed(const xCollis* coll) {
    // Any missing link (no entity, model, surface or hook) lets the hit stand. Level hits have a
    // null optr, so they can always take the floor or ceiling slot.
    if (coll->optr == nullptr || coll->mptr == nullptr || coll->mptr->Surface == nullptr ||
        sHooks.surfaceStandOn == nullptr)
        return true;
    return sHooks.surfaceStandOn(coll->mptr->Surface) != 0;
}

// True when the vertical part outweighs the horizontal, i.e. more than 45 degrees from level; e.g.
// (1, -2, 0) gives 4 > 1.
bool steep(const xVec3& v) {
    return v.y * v.y > v.x * v.x + v.z * v.z;
}

// The horizontal quadrant of v around the orientation; ties between two quadrants go to
// ahead or behind.
uint32_t quadrantSlot(const xVec3& v, const xMat3x3& m) {
    // v's components along the orientation's right and at vectors, with y ignored. Example with
    // right (1,0,0), at (0,0,1) and v (1,0,1): R = A = 1, R > A fails, so the tie goes AHEAD.
    const float R = m.right.x * v.x + m.right.z * v.z;
    const float A = m.at.x * v.x + m.at.z * v.z;
    // Each branch splits the half-plane by the diagonal |R| = |A|. Ties go ahead or behind, and a
    // zero vector (R = A = 0) lands in the last branch and returns BEHIND.
    if (R > 0.0f) {
        if (A > 0.0f)
            return R > A ? XCOLLIS_SLOT_RIGHT : XCOLLIS_SLOT_AHEAD;
        return R > -A ? XCOLLIS_SLOT_RIGHT : XCOLLIS_SLOT_BEHIND;
    }
    if (A > 0.0f)
        return R >= -A ? XCOLLIS_SLOT_AHEAD : XCOLLIS_SLOT_LEFT;
    return R >= A ? XCOLLIS_SLOT_BEHIND : XCOLLIS_SLOT_LEFT;
}

} // namespace

// Copied by value, so the caller's struct need not outlive the call.
void xCollideSetGameHooks(const xCollideGameHooks& hooks) {
    sHooks = hooks;
}

const xCollideGameHooks& xCollideGetGameHooks() {
    return sHooks;
}

// A steep contact that may be stood on becomes the floor when the direction to it points down (the
// contact is below) and the ceiling otherwise; anything else takes a horizontal quadrant.
uint32_t xCollideGetCollsIdx(const xCollis* coll, const xVec3* tohit, const xMat3x3* mat) {
    if (!(coll->flags & XCOLLIS_NOSTAND) && steep(*tohit) && standAllowed(coll))
        return tohit->y < 0.0f ? XCOLLIS_SLOT_FLOOR : XCOLLIS_SLOT_CEILING;
    return quadrantSlot(*tohit, *mat);
}

// Both the direction to the hit and the surface normal must be steep. Here the normal's sign
// decides: facing up makes a floor.
uint32_t xCollideGetCollsIdxWithNormal(const xCollis* coll, const xVec3* tohit, const xVec3* normal,
                                       const xMat3x3* mat) {
    if (!(coll->flags & XCOLLIS_NOSTAND) && steep(*tohit) && steep(*normal) && standAllowed(coll))
        return normal->y > 0.0f ? XCOLLIS_SLOT_FLOOR : XCOLLIS_SLOT_CEILING;
    return quadrantSlot(*tohit, *mat);
}

// ---- Triangle data --------------------------------------------------------------------------

namespace {

constexpr float kTriEpsilon = 0.00001f;

// The model-space corners of the geometry's triangle `index`: the animated pose when the
// instance keeps one, else the rest positions. False when there is no such triangle.
bool triCorners(const xModelInstance& model, uint32_t index, xVec3 v[3]) {
    const RpGeometry* geom = model.Atomic != nullptr ? model.Atomic->geometry : nullptr;
    if (geom == nullptr || geom->triangles == nullptr || geom->numTriangles <= 0 ||
        index >= static_cast<uint32_t>(geom->numTriangles))
        return false;
    const RwV3d* rest = geom->morphTarget != nullptr ? geom->morphTarget[0].verts : nullptr;
    if (model.AnimCollVerts == nullptr && rest == nullptr)
        return false;
    const RpTriangle& t = geom->triangles[index];
    for (int i = 0; i < 3; i++) {
        const RwUInt16 k = t.vertIndex[i];
        // A corner number outside the vertex array rejects the whole triangle instead of reading
        // it.
        if (k >= geom->numVertices)
            return false;
        if (model.AnimCollVerts != nullptr)
            v[i] = model.AnimCollVerts[k];
        else
            v[i] = {rest[k].x, rest[k].y, rest[k].z};
    }
    return true;
}

xVec3 cross(const xVec3& a, const xVec3& b) {
    xVec3 o;
    xVec3Cross(&o, &a, &b);
    return o;
}

float dot(const xVec3& a, const xVec3& b) {
    return xVec3Dot(&a, &b);
}

// Component k of v, k being the axis where w is largest (x, then y, then z on ties).
float dominantRatio(const xVec3& v, const xVec3& w) {
    const float ax = std::fabs(w.x), ay = std::fabs(w.y), az = std::fabs(w.z);
    float num = v.z, den = w.z;
    // Ties go to x, then y, matching the order in the comment above. Example: v (2,1,0), w
    // (4,0.5,0) picks x and gives 0.5.
    if (ax >= ay && ax >= az) {
        num = v.x;
        den = w.x;
    } else if (ay >= az) {
        num = v.y;
        den = w.y;
    }
    // A near-zero denominator yields 0 instead of a huge ratio.
    return std::fabs(den) <= kTriEpsilon ? 0.0f : num / den;
}

} // namespace

// Encodes the point where the line from centre along dir meets the triangle as two ratios, so
// xCollisTriHit can rebuild it on the model's later pose. On failure both ratios are 0.
void xCollideCalcTri(xCollis::tri_data& tri, const xModelInstance& model, const xVec3& centre,
                     const xVec3& dir) {
    xVec3 v[3];
    if (!triCorners(model, tri.index, v)) {
        tri.r = 0.0f;
        tri.d = 0.0f;
        return;
    }
    // Where the line meets the triangle's plane.
    const xVec3 n = cross(v[1] - v[0], v[0] - v[2]);
    const float k = dot(n, dir);
    xVec3 p = v[0];
    if (k < -kTriEpsilon || k > kTriEpsilon)
        p = centre + dir * ((dot(n, v[0]) - dot(n, centre)) / k);

    // Q: where the line from the first corner through P meets the opposite edge.
    const xVec3 e = p - v[0];
    const xVec3 f = v[2] - v[1];
    const xVec3 g = v[1] - v[0];
    const xVec3 c = cross(e, f);
    const float c2 = c.length2();
    xVec3 q = v[1];
    if (c2 > kTriEpsilon)
        q = v[0] + e * (dot(cross(g, f), c) / c2);

    // r is how far P lies from the first corner toward Q, d how far Q lies along the edge from the
    // second to the third corner. Example v0 (0,0,0), v1 (2,0,0), v2 (0,2,0), P (0.5,0.5,0): Q =
    // (1,1,0), r = 0.5, d = 0.5.
    tri.r = dominantRatio(p - v[0], q - v[0]);
    tri.d = dominantRatio(q - v[1], f);
}

// Missing matrix gives the origin and a missing triangle the model's position. Otherwise the
// stored ratios are applied to the triangle's world corners.
xVec3 xCollisTriHit(const xCollis::tri_data& tri, const xModelInstance& model) {
    if (model.Mat == nullptr)
        return g_O3;
    const xMat4x3& m = model.Mat[0];
    xVec3 v[3];
    if (!triCorners(model, tri.index, v))
        return m.pos;
    xVec3 w[3];
    for (int i = 0; i < 3; i++)
        xMat4x3Toworld(&w[i], &m, &v[i]);

    // a and b sit at fraction r along the edges from the first corner, and pt at fraction d
    // between them. Expanded, pt = w0 + r((1−d)(w1−w0) + d(w2−w0)), the same point xCollideCalcTri
    // encoded.
    const xVec3 a = w[0] + (w[1] - w[0]) * tri.r;
    const xVec3 b = w[0] + (w[2] - w[0]) * tri.r;
    const xVec3 pt = a + (b - a) * tri.d;
    // The line from the first corner through pt meets the line through a and b at pt itself. When
    // the two are (near) parallel, e.g. r = 0 so a = b = w0 and f is zero, the first corner is
    // returned.
    const xVec3 e = pt - w[0];
    const xVec3 f = b - a;
    const xVec3 g = a - w[0];
    const xVec3 c = cross(e, f);
    const float c2 = c.length2();
    if (c2 >= -kTriEpsilon && c2 <= kTriEpsilon)
        return w[0];
    return w[0] + e * (dot(cross(g, f), c) / c2);
}

// ---- Primitive shape tests ------------------------------------------------------------------

namespace {

float comp(const xVec3& v, int k) {
    return k == 0 ? v.x : (k == 1 ? v.y : v.z);
}

// Clears only the hit bit; distance and vectors keep what they held.
void missed(xCollis* c) {
    c->flags &= ~XCOLLIS_HIT;
}

// The local direction v turned into the world by the unit rows of m.
xVec3 rowsToWorld(const xMat3x3& m, const xVec3& v) {
    return m.right * v.x + m.up * v.y + m.at * v.z;
}

} // namespace

// Sums the squared gaps on the axes where the centre lies beyond the box's half-extent. Example
// box 0..2 on each axis, r = 2: centre (4,1,1) has one gap of 2 and touches; centre (4,4,1) has
// gaps 2 and 2, sum 8 > 4, and misses.
bool xSphereHitsBox(const xVec3& centre, float r, const xBox& box) {
    const xVec3 half = (box.upper - box.lower) * 0.5f;
    const xVec3 mid = (box.upper + box.lower) * 0.5f;
    int outside = 0;
    float sum = 0.0f;
    float last = 0.0f;
    for (int k = 0; k < 3; k++) {
        const float a = std::fabs(comp(centre, k) - comp(mid, k));
        const float h = comp(half, k);
        if (a <= h)
            continue;
        last = a - h;
        sum += last * last;
        outside++;
    }
    if (outside == 0)
        return true;
    // With one outside axis the gap is compared with r directly, which for r ≥ 0 is the same as
    // comparing squares.
    if (outside == 1)
        return last <= r;
    return sum <= r * r;
}

// Relies on iBoxIsectSphere's convention: a positive penetration means apart, a non-positive
// containment means the centre is inside the box. Vectors are written only where the record
// requests them.
uint32_t xSphereHitsBox(const xSphere* s, const xBox* box, xCollis* c) {
    xIsect isect = {};
    iBoxIsectSphere(box, s, &isect);
    const float p = isect.penetration;
    if (p > 0.0f) {
        missed(c);
        return 0;
    }
    if (isect.containment <= 0.0f)
        c->flags |= XCOLLIS_INSIDE;
    const xVec3& v = isect.vector;
    const float delta = isect.distance;
    c->dist = delta;
    if (c->flags & XCOLLIS_REQ_TOHIT)
        c->tohit = v;
    if (c->flags & XCOLLIS_REQ_DEPEN)
        c->depen = delta == 0.0f ? g_O3 : v * (p / delta);
    if (c->flags & (XCOLLIS_REQ_HDNG | XCOLLIS_REQ_NORM)) {
        xVec3Normalize(&c->hdng, &v);
        // The normal is the reversed heading, facing from the box toward the sphere's centre.
        if (c->flags & XCOLLIS_REQ_NORM)
            c->norm = -c->hdng;
    }
    c->flags |= XCOLLIS_HIT;
    return 1;
}

// The same test with the arguments swapped; the record's vectors are exactly those of the
// sphere-first call.
uint32_t xBoxHitsSphere(const xBox* box, const xSphere* s, xCollis* c) {
    return xSphereHitsBox(s, box, c);
}

uint32_t xSphereHitsOBB_nu(const xSphere* s, const xBox* box, const xMat4x3* m, xCollis* c) {
    // The box is tested in its own frame with unit rows; each row's length scales the box
    // along that axis instead.
    xMat3x3 unit = {};
    // xVec3Normalize returns the row's length, kept as the box's scale on that axis. Example:
    // right (2,0,0) gives unit (1,0,0) and sx = 2, so an x range of −1..1 becomes −2..2.
    const float sx = xVec3Normalize(&unit.right, &m->right);
    const float sy = xVec3Normalize(&unit.up, &m->up);
    const float sz = xVec3Normalize(&unit.at, &m->at);
    const xBox scaled = {{box->upper.x * sx, box->upper.y * sy, box->upper.z * sz},
                         {box->lower.x * sx, box->lower.y * sy, box->lower.z * sz}};
    xSphere local;
    const xVec3 rel = s->center - m->pos;
    // The unit rows hold no scale, so the sphere keeps its radius in this frame and the reported
    // distance needs no conversion.
    xMat3x3Tolocal(&local.center, &unit, &rel);
    local.r = s->r;
    if (!xSphereHitsBox(&local, &scaled, c))
        return 0;
    // Only requested vectors are turned back into the world.
    if (c->flags & XCOLLIS_REQ_NORM)
        c->norm = rowsToWorld(unit, c->norm);
    if (c->flags & XCOLLIS_REQ_DEPEN)
        c->depen = rowsToWorld(unit, c->depen);
    if (c->flags & XCOLLIS_REQ_TOHIT)
        c->tohit = rowsToWorld(unit, c->tohit);
    if (c->flags & XCOLLIS_REQ_HDNG)
        c->hdng = rowsToWorld(unit, c->hdng);
    return 1;
}

// Vertical test against a horizontal disc at c's height. The sphere is cut at the disc's height
// and the two circles are compared horizontally. Example r = 1, dy = 0.6: section 0.8; with R = 2
// the centres may be up to 2.8 apart.
bool xSphereHitsVCircle(const xVec3& centre, float r, const xVec3& c, float R) {
    const float dy = c.y - centre.y;
    if (dy < -r || dy > r)
        return false;
    // The sphere's section at the disc's height.
    const float section = xsqrt(r * r - dy * dy);
    const float dx = centre.x - c.x;
    const float dz = centre.z - c.z;
    const float reach = section + R;
    return dx * dx + dz * dz <= reach * reach;
}

// The cylinder hangs H below top: dy from 0 to H puts the centre beside it, a negative dy above it
// and dy past H below it.
bool xSphereHitsVCylinder(const xVec3& centre, float r, const xVec3& top, float R, float H) {
    const float dy = top.y - centre.y;
    if (dy < -r || dy > H + r)
        return false;
    // The sphere's widest section within the cylinder's height.
    float section = r;
    if (dy < 0.0f)
        section = xsqrt(r * r - dy * dy);
    else if (dy > H)
        section = xsqrt(r * r - (dy - H) * (dy - H));
    const float dx = centre.x - top.x;
    const float dz = centre.z - top.z;
    const float reach = section + R;
    return dx * dx + dz * dz <= reach * reach;
}

namespace {

// The sphere against an xCylinder, the record's vectors pointing away from the cylinder
// (sphereSide) or away from the sphere.
uint32_t cylinderSphere(const xCylinder* cyl, const xSphere* s, xCollis* c, bool sphereSide) {
    const float dy = cyl->center.y - s->center.y;
    const float h = cyl->h;
    const float r = s->r;
    if (std::fabs(dy) > h + r)
        return 0;
    float section = r;
    if (dy > h)
        section = xsqrt(r * r - (dy - h) * (dy - h));
    else if (dy < -h)
        section = xsqrt(r * r - (dy + h) * (dy + h));
    const float reach = section + cyl->r;
    const float dx = s->center.x - cyl->center.x;
    const float dz = s->center.z - cyl->center.z;
    const float q = dx * dx + dz * dz;
    if (reach * reach < q)
        return 0;

    const uint32_t flags = c->flags;
    if (flags & (XCOLLIS_REQ_NORM | XCOLLIS_REQ_TOHIT | XCOLLIS_REQ_DEPEN)) {
        const float len = xsqrt(q);
        // The normal is horizontal. Centres less than 1e-5 apart horizontally give a zero normal.
        const xVec3 n = sphereSide ? xVec3{dx, 0.0f, dz} : xVec3{-dx, 0.0f, -dz};
        c->norm = len >= 0.00001f ? n * (1.0f / len) : g_O3;
    }
    if (flags & (XCOLLIS_REQ_DIST | XCOLLIS_REQ_TOHIT | XCOLLIS_REQ_DEPEN))
        c->dist = reach - xsqrt(q);
    if (flags & XCOLLIS_REQ_TOHIT) {
        // Continuing the example with sphereSide: tohit (−0.2,0,0), depen (−0.3,0,0). Past the cap
        // the height is set to ±h.
        c->tohit = c->norm * (c->dist - (sphereSide ? section : cyl->r));
        if (dy > h)
            c->tohit.y = h;
        else if (dy < -h)
            c->tohit.y = -h;
    }
    if (flags & XCOLLIS_REQ_DEPEN)
        c->depen = c->norm * -c->dist;
    c->flags |= XCOLLIS_HIT;
    return 1;
}

} // namespace

uint32_t xSphereHitsVCylinder(const xSphere* s, const xCylinder* cyl, xCollis* c) {
    return cylinderSphere(cyl, s, c, true);
}

uint32_t xCylinderHitsSphere(const xCylinder* cyl, const xSphere* s, xCollis* c) {
    return cylinderSphere(cyl, s, c, false);
}

// Sphere against a cone frustum whose radius runs from rA at A to rB at B. A zero or not-a-number
// axis length fails the first check.
bool xSphereHitsCone(const xVec3& centre, float r, const xVec3& A, float rA, const xVec3& B,
                     float rB) {
    const xVec3 axis = B - A;
    const float L = xsqrt(axis.length2());
    if (!(L > 0.0f))
        return false;
    const xVec3 u = axis * (1.0f / L);
    const xVec3 w = centre - A;
    // Position along the axis and distance from it. Taken straight from the dot and cross
    // products, so a centre on the axis needs no frame around it.
    const float hc = dot(u, w);
    const float rho = xsqrt(cross(u, w).length2());
    // The slab test allows r beyond either end. Inside that slab the radius formula below is
    // extrapolated past the ends.
    if (hc < -r || hc > L + r)
        return false;
    const float dr = rB - rA;
    if (rho <= rA + dr * hc / L)
        return true;
    // Does the circle of radius r around (rho, hc) reach the side line from (rA, 0) to
    // (rB, L) within its length?
    const float a = dr * dr + L * L;
    const float b = 2.0f * (dr * (rA - rho) - L * hc);
    const float cc = (rA - rho) * (rA - rho) + hc * hc - r * r;
    const float disc = b * b - 4.0f * a * cc;
    if (disc < 0.0f)
        return false;
    const float root = xsqrt(disc);
    const float t1 = (-b + root) / (2.0f * a);
    const float t2 = (-b - root) / (2.0f * a);
    if ((t1 < 0.0f && t2 < 0.0f) || (t1 > 1.0f && t2 > 1.0f))
        return false;
    return true;
}

namespace {

// An oriented box as the separating-axis test sees it: unit axes, half-extents along them
// (scaled rows fold their length into the extent) and the world centre.
struct sepBox {
    xVec3 axis[3];
    float e[3];
    xVec3 centre;
};

// The centre goes through the full matrix, scale included; the axes are handled one by one below.
sepBox sepBoxOf(const xBox* b, const xMat4x3* m) {
    sepBox o;
    const xVec3 half = (b->upper - b->lower) * 0.5f;
    const xVec3 mid = (b->upper + b->lower) * 0.5f;
    xMat4x3Toworld(&o.centre, m, &mid);
    const xVec3* rows[3] = {&m->right, &m->up, &m->at};
    for (int k = 0; k < 3; k++) {
        o.axis[k] = *rows[k];
        o.e[k] = comp(half, k);
        const float s = rows[k]->length2();
        // A row already of unit length (squared length within 1e-6 of 1) or too short to normalise
        // (≤ 1e-5) is kept as it is. Otherwise its length moves into the extent, e.g. a row of
        // length 2 with half-extent 0.5 becomes a unit axis with extent 1.
        if (std::fabs(s - 1.0f) > 0.000001f && s > 0.00001f) {
            const float len = xsqrt(s);
            o.axis[k] = *rows[k] * (1.0f / len);
            o.e[k] *= len;
        }
    }
    return o;
}

} // namespace

// Separating-axis test over 15 axes: A's three, B's three and the nine cross products. c[i][j] =
// Ai·Bj and aD[i] = Ai·D are formed once and reused. Returns 0 at the first axis that separates, 1
// when none does.
int32_t Mgc_BoxBoxTest(const xBox* a, const xMat4x3* ma, const xBox* b, const xMat4x3* mb) {
    const sepBox A = sepBoxOf(a, ma);
    const sepBox B = sepBoxOf(b, mb);
    const xVec3 D = B.centre - A.centre;
    float c[3][3];
    float ac[3][3];
    float aD[3];
    for (int i = 0; i < 3; i++) {
        aD[i] = dot(A.axis[i], D);
        for (int j = 0; j < 3; j++) {
            c[i][j] = dot(A.axis[i], B.axis[j]);
            ac[i][j] = std::fabs(c[i][j]);
        }
    }
    for (int i = 0; i < 3; i++) {
        // B's half-extents projected onto Ai, plus A's own extent, against the centres' distance
        // along Ai.
        const float reach = A.e[i] + B.e[0] * ac[i][0] + B.e[1] * ac[i][1] + B.e[2] * ac[i][2];
        if (std::fabs(aD[i]) > reach)
            return 0;
    }
    for (int j = 0; j < 3; j++) {
        const float reach = A.e[0] * ac[0][j] + A.e[1] * ac[1][j] + A.e[2] * ac[2][j] + B.e[j];
        if (std::fabs(dot(B.axis[j], D)) > reach)
            return 0;
    }
    // The nine edge-pair axes A_i x B_j. Parallel edges give a zero axis, which separates
    // nothing (equality counts as overlap).
    for (int i = 0; i < 3; i++) {
        const int i1 = (i + 1) % 3;
        const int i2 = (i + 2) % 3;
        for (int j = 0; j < 3; j++) {
            const int j1 = (j + 1) % 3;
            const int j2 = (j + 2) % 3;
            // For the axis Ai×Bj, D projects to aD[i2]·c[i1][j] − aD[i1]·c[i2][j], and each box's
            // reach uses the two extents crosswise to that axis.
            const float d = std::fabs(aD[i2] * c[i1][j] - aD[i1] * c[i2][j]);
            const float reach = A.e[i1] * ac[i2][j] + A.e[i2] * ac[i1][j] + B.e[j1] * ac[i][j2] +
                                B.e[j2] * ac[i][j1];
            if (d > reach)
                return 0;
        }
    }
    return 1;
}

bool xOBBHitsOBB(const xBox& a, const xMat4x3& ma, const xBox& b, const xMat4x3& mb) {
    return Mgc_BoxBoxTest(&a, &ma, &b, &mb) != 0;
}

// The first box is taken axis-aligned in the world (identity matrix). Only the hit bit is written;
// no distance or vectors.
uint32_t xBoxHitsObb(const xBox* box, const xBox* obox, const xMat4x3* m, xCollis* c) {
    if (Mgc_BoxBoxTest(box, &g_I3, obox, m) == 0) {
        missed(c);
        return 0;
    }
    c->flags |= XCOLLIS_HIT;
    return 1;
}

// ---- Sphere tests against the level geometry and models ------------------------------------

namespace {

// Every record starts at kNoHit, so any real contact is nearer. kNoSlot marks an unopened slot.
// kRequestBits is written into records before a collecting test and checked before results are
// converted to world space.
constexpr float kNoHit = 1e38f;
constexpr float kCos45 = 0.70710677f;
constexpr uint8_t kNoSlot = 0xFF;
constexpr uint32_t kRequestBits = 0x1F00;

// 1 while a level-geometry query runs; the shared callbacks tell tree triangles from model
// triangles by it. The tree being walked goes beside it, so the callbacks reach a triangle's
// record (flags and material) by its record number.
} // namespace

// envWalk sets both for the length of its walk and clears them after, so a model query run outside
// it sees 0 and takes triangle numbers as ids.
int32_t sCollidingJSP = 0;
const xClumpCollBSPTree* sCollidingTree = nullptr;

namespace {

// The three-slot tests: records used, capacity, and the floor-or-ceiling and two wall slots.
uint8_t cbnumcs = 0;
uint8_t cbmaxcs = 0;
// Slot numbers index the record array handed to the query, starting at its first record.
uint8_t FLOOR = kNoSlot;
uint8_t OTHER = kNoSlot;
uint8_t NEXT2 = kNoSlot;
// The six-slot test's orientation.
const xMat3x3* cbmat = nullptr;
// The sphere of a model test in the model's own space.
xSphere cbisx_local = {};
// The ray of a ray test, its max_t holding the segment's length scale.
xRay3 cbray = {};

xVec3 vecOf(const RwV3d& v) {
    return {v.x, v.y, v.z};
}

// The tree record of a level triangle; null outside a level query.
const xClumpCollBSPTriangle* treeRecord(const RpCollisionTriangle* tri) {
    // A negative or out-of-range index gives null, so a callback never reads past the record
    // array.
    if (!sCollidingJSP || sCollidingTree == nullptr || tri->index < 0 ||
        static_cast<uint32_t>(tri->index) >= sCollidingTree->numTriangles)
        return nullptr;
    return &sCollidingTree->triangles[tri->index];
}

// The id a hit records: the record's material for a level triangle (turned into a surface id
// once the piece is done), the triangle's number for a model triangle.
uint32_t triMaterial(const RpCollisionTriangle* tri) {
    // A level triangle whose record cannot be found records material 0.
    if (sCollidingJSP) {
        const xClumpCollBSPTriangle* rec = treeRecord(tri);
        return rec != nullptr ? static_cast<uint32_t>(rec->material) : 0u;
    }
    return static_cast<uint32_t>(tri->index);
}

// False outside a level query and for a missing record.
bool treeMarked(const RpCollisionTriangle* tri, uint8_t mark) {
    const xClumpCollBSPTriangle* rec = treeRecord(tri);
    return rec != nullptr && (rec->flags & mark) != 0;
}

// Walks the level pieces the box test lets through: the tree query with `cb` over the
// records, and the surface id into each record the piece improved.
template <class BoxTest>
void envWalk(const xEnv* env, RpIntersection* query, xClumpCollIntersectionCallback cb,
             xCollis* recs, int count, BoxTest touches) {
    // Without an environment, geometry, piece list or bounds, nothing is walked and the records
    // keep what they held.
    const iEnv* ie = env != nullptr ? env->geom : nullptr;
    if (ie == nullptr || ie->jsp_list == nullptr || ie->jsp_bound == nullptr)
        return;
    // Set before any callback can run and cleared at the end.
    sCollidingJSP = 1;
    for (int32_t i = 0; i < ie->jsp_count; i++) {
        xJSPHeader* jsp = ie->jsp_list[i];
        if (jsp == nullptr || jsp->colltree == nullptr)
            continue;
        const RwBBox& b = ie->jsp_bound[i];
        // The piece's bound goes in as an upper and lower corner (sup, then inf).
        const xBox box = {vecOf(b.sup), vecOf(b.inf)};
        if (!touches(box))
            continue;
        // Snapshots each record's distance so the loop after the query knows which records this
        // piece improved.
        for (int k = 0; k < count; k++)
            recs[k].prev_dist = recs[k].dist;
        sCollidingTree = jsp->colltree;
        xClumpColl_ForAllIntersections(jsp->colltree, query, cb, recs);
        // Only a record whose distance fell during this piece holds this piece's material, so only
        // it is converted with this piece. Example: piece 0 hits at 2.0 and piece 1 at 3.0; the
        // record stays at 2.0 and piece 1 converts nothing.
        for (int k = 0; k < count; k++)
            if (recs[k].dist < recs[k].prev_dist)
                recs[k].oid = get_matid(jsp, recs[k].oid, 0);
    }
    sCollidingTree = nullptr;
    sCollidingJSP = 0;
}

// Pieces are culled by the plain sphere-against-box overlap test.
void sphereEnvWalk(const xSphere* s, const xEnv* env, xClumpCollIntersectionCallback cb,
                   xCollis* recs, int count) {
    RpIntersection query = {};
    query.type = rpINTERSECTSPHERE;
    query.t.sphere.center = {s->center.x, s->center.y, s->center.z};
    query.t.sphere.radius = s->r;
    envWalk(env, &query, cb, recs, count,
            [s](const xBox& box) { return xSphereHitsBox(s->center, s->r, box); });
}

// The single-record rule for one triangle; null ends the query.
RpCollisionTriangle* sphereSingle(const xVec3& centre, float r, xCollis* c,
                                  RpCollisionTriangle* tri) {
    // A record with no flags at all only asks whether anything is near: the first triangle
    // reported sets the hit and ends the query.
    if (c->flags == 0) {
        c->flags |= XCOLLIS_HIT;
        return nullptr;
    }
    xVec3 tohit;
    float d = kNoHit;
    // d starts at kNoHit because properSphereIsectTri reads it as the distance to beat.
    properSphereIsectTri(&centre, r, &tohit, &d, tri);
    // A zero distance, one not inside the radius, or one not nearer than the held hit is passed
    // over while the query goes on.
    if (d == 0.0f || d >= r || d >= c->dist)
        return tri;
    c->dist = d;
    if (c->flags & XCOLLIS_REQ_NORM)
        c->norm = vecOf(tri->normal);
    if (c->flags & XCOLLIS_REQ_TOHIT)
        c->tohit = tohit;
    // With d < r the factor is negative, so the push points away from the triangle by about r − d.
    // Example r 1, d 0.6, tohit (0,−0.6,0): depen about (0,0.4,0).
    if (c->flags & XCOLLIS_REQ_DEPEN)
        c->depen = tohit * (1.0f - r / d - 0.00001f);
    if (c->flags & XCOLLIS_REQ_HDNG)
        xVec3Normalize(&c->hdng, &tohit);
    // For a level triangle this is the record's material, turned into a surface id by envWalk once
    // the piece is done.
    c->oid = triMaterial(tri);
    c->tri.index = static_cast<uint32_t>(tri->index);
    c->flags |= XCOLLIS_HIT;
    return tri;
}

} // namespace

// The tree's callback signature; the sector and distance arguments are not read.
RpCollisionTriangle* sphereHitsEnvCB(RpIntersection* query, RpWorldSector*,
                                     RpCollisionTriangle* tri, RwReal, void* data) {
    const RwSphere& s = query->t.sphere;
    return sphereSingle(vecOf(s.center), s.radius, static_cast<xCollis*>(data), tri);
}

namespace {

// Measures against cbisx_local, the sphere in the model's own space, which the caller sets before
// the query.
RpCollisionTriangle* sphereHitsModelCB(RpIntersection*, RpCollisionTriangle* tri, RwReal,
                                       void* data) {
    return sphereSingle(cbisx_local.center, cbisx_local.r, static_cast<xCollis*>(data), tri);
}

// Whether two unit directions lie within 45 degrees of each other or of the opposite.
bool sameWay(const xVec3& a, const xVec3& b) {
    return std::fabs(dot(a, b)) > kCos45;
}

// A merge of the two wall slots gives up the later-opened one: the records after it move
// down one place, so the records in use stay 0 .. cbnumcs - 1 in the order they were opened
// and the floor slot keeps naming the floor.
void mergeWalls(xCollis* colls) {
    // The lower-numbered wall slot survives. Example: FLOOR 3, OTHER 2, NEXT2 1, cbnumcs 4: record
    // 3 moves to 2, FLOOR becomes 2, cbnumcs 3, and OTHER names record 1.
    const uint8_t keep = std::min(OTHER, NEXT2);
    const uint8_t drop = std::max(OTHER, NEXT2);
    for (uint8_t j = drop; j + 1 < cbnumcs; j++)
        colls[j] = colls[j + 1];
    if (FLOOR != kNoSlot && FLOOR > drop)
        FLOOR--;
    cbnumcs--;
    xCollis& freed = colls[cbnumcs];
    // The freed record is marked empty so nothing reads it as a hit.
    freed.flags &= ~XCOLLIS_HIT;
    freed.dist = kNoHit;
    OTHER = keep;
    NEXT2 = kNoSlot;
}

// The three-slot rule for one triangle; null ends the query.
RpCollisionTriangle* sphere3(const xVec3& centre, float r, xCollis* colls,
                             RpCollisionTriangle* tri) {
    // Every record is already used, so the query ends before testing.
    if (cbnumcs == cbmaxcs)
        return nullptr;
    xVec3 tohit;
    float d = kNoHit;
    properSphereIsectTri(&centre, r, &tohit, &d, tri);
    // Unlike the single-record rule, a contact exactly at the radius counts here.
    if (d == 0.0f || d > r)
        return tri;
    const xVec3 h = tohit * (1.0f / d);
    const xVec3 n = vecOf(tri->normal);

    uint8_t k = kNoSlot;
    // A steep direction goes to the one slot shared by floor and ceiling.
    if (tohit.y * tohit.y > tohit.x * tohit.x + tohit.z * tohit.z) {
        if (FLOOR == kNoSlot) {
            FLOOR = cbnumcs++;
            k = FLOOR;
        } else {
            const xCollis& c = colls[FLOOR];
            // The held contact is a ceiling when its heading points up. Better means nearer, or
            // within 0.001 with a more upward-facing normal.
            const bool heldCeiling = c.hdng.y > 0.0f;
            const bool better = d < c.dist || (std::fabs(d - c.dist) < 0.001f && n.y > c.norm.y);
            // A floor contact replaces a held ceiling always and a held floor when better. A
            // ceiling contact replaces only a held ceiling it beats, so a held floor is never
            // displaced by a ceiling.
            if (tohit.y < 0.0f) {
                if (heldCeiling || better)
                    k = FLOOR;
            } else if (heldCeiling && better) {
                k = FLOOR;
            }
        }
    } else if (NEXT2 == kNoSlot && OTHER == kNoSlot) {
        OTHER = cbnumcs++;
        k = OTHER;
    } else if (NEXT2 == kNoSlot) {
        if (sameWay(h, colls[OTHER].hdng)) {
            if (d < colls[OTHER].dist)
                k = OTHER;
        } else {
            k = cbnumcs++;
            NEXT2 = k;
            if (d < colls[OTHER].dist) {
                NEXT2 = OTHER;
                OTHER = k;
            }
        }
    } else if (d <= colls[NEXT2].dist) {
        const bool withOther = sameWay(h, colls[OTHER].hdng);
        if (d < colls[OTHER].dist) {
            if (!withOther) {
                k = NEXT2;
            } else if (!sameWay(h, colls[NEXT2].hdng)) {
                k = OTHER;
            } else {
                mergeWalls(colls);
                k = OTHER;
            }
        } else if (!withOther) {
            k = NEXT2;
        }
    }
    if (k == kNoSlot)
        return tri;

    // The request bits are read from the first record, where the collectors put them.
    const uint32_t request = colls[0].flags;
    xCollis& c = colls[k];
    c.dist = d;
    c.hdng = h;
    if (request & XCOLLIS_REQ_NORM)
        c.norm = n;
    if (request & XCOLLIS_REQ_TOHIT)
        c.tohit = tohit;
    if (request & XCOLLIS_REQ_DEPEN)
        c.depen = h * (d - r);
    c.flags |= XCOLLIS_HIT;
    c.oid = triMaterial(tri);
    c.tri.index = static_cast<uint32_t>(tri->index);
    // At most one slot opens per triangle and the entry check guarantees room, so the count never
    // passes cbmaxcs.
    return cbnumcs == cbmaxcs ? nullptr : tri;
}

RpCollisionTriangle* sphereHitsEnv3CB(RpIntersection* query, RpWorldSector*,
                                      RpCollisionTriangle* tri, RwReal, void* data) {
    const RwSphere& s = query->t.sphere;
    return sphere3(vecOf(s.center), s.radius, static_cast<xCollis*>(data), tri);
}

RpCollisionTriangle* sphereHitsModel3CB(RpIntersection*, RpCollisionTriangle* tri, RwReal,
                                        void* data) {
    return sphere3(cbisx_local.center, cbisx_local.r, static_cast<xCollis*>(data), tri);
}

// Six-slot rule, one record per direction slot. Records are not reset here, so the caller presets
// their distances and hit bits.
RpCollisionTriangle* sphereHitsEnv4CB(RpIntersection* query, RpWorldSector*,
                                      RpCollisionTriangle* tri, RwReal, void* data) {
    xCollis* colls = static_cast<xCollis*>(data);
    const xVec3 centre = vecOf(query->t.sphere.center);
    const float r = query->t.sphere.radius;
    xVec3 tohit;
    float d = kNoHit;
    properSphereIsectTri(&centre, r, &tohit, &d, tri);
    if (d == 0.0f || d > r)
        return tri;
    const xVec3 n = vecOf(tri->normal);
    // The tree's no-stand mark reaches the slot choice through a probe record. Its null entity
    // lets standAllowed agree.
    const bool noStand = treeMarked(tri, XCLUMPCOLL_TRI_NOSTAND);
    xCollis probe = {};
    probe.flags = noStand ? uint32_t(XCOLLIS_NOSTAND) : 0u;
    xCollis& c = colls[xCollideGetCollsIdxWithNormal(&probe, &tohit, &n, cbmat)];
    const float delta = d - c.dist;
    // Replaces the slot's hit when strictly nearer, or less than 0.001 farther with a normal whose
    // y is lower than the held one's.
    if (!(delta < 0.0f || (delta < 0.001f && c.norm.y > n.y)))
        return tri;
    c.dist = d;
    c.tohit = tohit;
    c.norm = n;
    c.tri.index = static_cast<uint32_t>(tri->index);
    c.flags |= XCOLLIS_HIT;
    if (noStand)
        c.flags |= XCOLLIS_NOSTAND;
    c.oid = triMaterial(tri);
    return tri;
}

// Clears only the hit bit and distance of the first max records; their request bits stay.
void reset3(xCollis* colls, uint8_t max) {
    for (uint8_t i = 0; i < max; i++) {
        colls[i].flags &= ~XCOLLIS_HIT;
        colls[i].dist = kNoHit;
    }
    cbnumcs = 0;
    cbmaxcs = max;
    FLOOR = OTHER = NEXT2 = kNoSlot;
}

// A model under test: its animated pose swapped into the geometry for the kit's query (and
// back when the test is done, whichever way it ends), its atomic placed by its root, its
// scale, and the tested sphere in its own space.
struct modelUnderTest {
    const xModelInstance* model;
    RpGeometry* geom = nullptr;
    RwV3d* anim_coll_old_mt = nullptr;
    bool swapped = false;
    const xMat4x3* root = nullptr;
    float scale = 1.0f;

    explicit modelUnderTest(const xModelInstance* m) : model(m) {
        // Without an atomic or matrix the helper stays not ready and its destructor restores
        // nothing.
        if (m == nullptr || m->Atomic == nullptr || m->Mat == nullptr)
            return;
        root = &m->Mat[0];
        geom = m->Atomic->geometry;
        if ((m->Flags & XMODEL_ANIMCOLL) && geom != nullptr && geom->morphTarget != nullptr &&
            geom->numMorphTargets > 0) {
            // The pose is refreshed only when not marked fresh.
            if (!(m->Flags & XMODEL_ANIMCOLL_FRESH))
                xModelAnimCollRefresh(const_cast<xModelInstance*>(m));
            if (m->AnimCollVerts != nullptr) {
                // The rest positions are saved so the destructor can put them back. Every return
                // of a test that builds this on the stack restores the geometry.
                anim_coll_old_mt = geom->morphTarget[0].verts;
                geom->morphTarget[0].verts = reinterpret_cast<RwV3d*>(m->AnimCollVerts);
                swapped = true;
            }
        }
        // The atomic's frame is set to the root, so the kit's query places the model there.
        if (RwFrame* frame = RpAtomicGetFrame(m->Atomic))
            RwFrameTransform(frame, reinterpret_cast<const RwMatrix*>(root), rwCOMBINEREPLACE);
        // Only the right row is measured; one factor serves all three axes.
        scale = xsqrt(root->right.length2());
    }
    ~modelUnderTest() {
        if (swapped)
            geom->morphTarget[0].verts = anim_coll_old_mt;
    }
    // Not copyable, so the vertex pointer is restored exactly once.
    modelUnderTest(const modelUnderTest&) = delete;
    modelUnderTest& operator=(const modelUnderTest&) = delete;

    bool ready() const { return root != nullptr; }
    xVec3 toLocal(const xVec3& p) const {
        xVec3 out;
        const xVec3 rel = p - root->pos;
        xMat3x3Tolocal(&out, root, &rel);
        return out;
    }
    xVec3 dirToLocal(const xVec3& v) const {
        xVec3 out;
        xMat3x3Tolocal(&out, root, &v);
        return out;
    }
    // The radius shrinks by the scale: with scale 2, radius 1 becomes 0.5.
    xSphere localSphere(const xSphere* s) const { return {toLocal(s->center), s->r / scale}; }
};

RpIntersection sphereQuery(const xSphere* s) {
    RpIntersection q = {};
    q.type = rpINTERSECTSPHERE;
    q.t.sphere.center = {s->center.x, s->center.y, s->center.z};
    q.t.sphere.radius = s->r;
    return q;
}

} // namespace

// Projects onto the plane that drops the normal's largest axis (ties go to x, then y) and counts
// the crossings of a ray toward +u; an odd count means inside.
bool PointWithinTriangle(xVec3* p, xVec3** corners, xVec3* normal) {
    const float ax = std::fabs(normal->x), ay = std::fabs(normal->y), az = std::fabs(normal->z);
    int drop; // 0 x, 1 y, 2 z
    if (az <= ay)
        drop = ay <= ax ? 0 : 1;
    else
        drop = az <= ax ? 0 : 2;
    auto u = [drop](const xVec3& v) { return drop == 0 ? v.z : v.x; };
    auto w = [drop](const xVec3& v) { return drop == 1 ? v.z : v.y; };
    const float pu = u(*p), pv = w(*p);
    static const int kPairs[3][2] = {{0, 2}, {1, 0}, {2, 1}};
    bool inside = false;
    for (const auto& pair : kPairs) {
        const xVec3& a = *corners[pair[0]];
        const xVec3& b = *corners[pair[1]];
        const float au = u(a), av = w(a), bu = u(b), bv = w(b);
        // The half-open range counts a corner on the scan line once. A horizontal edge meets
        // neither range, so its division is never reached.
        if (((av <= pv && pv < bv) || (bv <= pv && pv < av)) &&
            pu < au + (pv - av) * (bu - au) / (bv - av))
            inside = !inside;
    }
    return inside;
}

// The nearest point on the triangle to the sphere's centre. *dist is read as the distance to beat
// and written with the result; tohit points from the centre to that point.
void properSphereIsectTri(const xVec3* centre, float radius, xVec3* tohit, float* dist,
                          RpCollisionTriangle* tri) {
    xVec3 n = vecOf(tri->normal);
    xVec3 v[3] = {vecOf(*tri->vertices[0]), vecOf(*tri->vertices[1]), vecOf(*tri->vertices[2])};
    // s is the signed distance along the normal from the centre to the plane, and p the centre's
    // foot on it.
    const float s = dot(n, v[0]) - dot(n, *centre);
    *tohit = n * s;
    xVec3 p = *centre + *tohit;
    xVec3* corners[3] = {&v[0], &v[1], &v[2]};
    if (PointWithinTriangle(&p, corners, &n)) {
        *dist = std::fabs(s);
        return;
    }
    float best = *dist * *dist;
    for (int i = 0; i < 3; i++) {
        const xVec3& a = v[i];
        const xVec3 e = v[(i + 1) % 3] - a;
        const float e2 = e.length2();
        // The foot and the centre differ only along the normal, which is perpendicular to the
        // edge, so clamping the foot's projection gives the edge point nearest the centre.
        const float along = dot(p, e) - dot(a, e);
        xVec3 q = a;
        if (along >= e2)
            q = v[(i + 1) % 3];
        else if (along > 0.0f)
            q = a + e * (along / e2);
        const xVec3 toEdge = q - *centre;
        const float d2 = toEdge.length2();
        // An edge point is kept only when nearer than any so far and inside the radius. If none
        // is, *dist becomes the root of the starting square, which for the callers' kNoHit stays
        // beyond any radius.
        if (d2 < best && d2 < radius * radius) {
            *tohit = toEdge;
            best = d2;
        }
    }
    *dist = xsqrt(best);
}

// Clears the hit, the distance and the entity links, so a level hit reports no entity.
uint32_t xSphereHitsEnv(const xSphere* s, const xEnv* env, xCollis* coll) {
    coll->flags &= ~XCOLLIS_HIT;
    coll->dist = kNoHit;
    coll->optr = nullptr;
    coll->mptr = nullptr;
    sphereEnvWalk(s, env, sphereHitsEnvCB, coll, 1);
    return coll->flags & XCOLLIS_HIT;
}

// Returns how many records were opened; the unnamed angle argument is not read.
uint8_t xSphereHitsEnv3(const xSphere* s, const xEnv* env, xCollis* colls, uint8_t max, float) {
    reset3(colls, max);
    sphereEnvWalk(s, env, sphereHitsEnv3CB, colls, max);
    return cbnumcs;
}

int32_t xSphereHitsEnv4(const xSphere* s, const xEnv* env, const xMat3x3* mat, xCollis* colls) {
    cbmat = mat;
    sphereEnvWalk(s, env, sphereHitsEnv4CB, colls, 6);
    int32_t count = 0;
    for (int i = 0; i < 6; i++) {
        xCollis& c = colls[i];
        if (!(c.flags & XCOLLIS_HIT))
            continue;
        count++;
        // Heading is the unit direction to the contact. The push backs away by the overlap: dist
        // 0.6 with radius 1 gives hdng·(−0.4). The normal is flipped to face against the heading.
        c.hdng = c.tohit * (1.0f / c.dist);
        c.depen = c.hdng * std::min(0.0f, c.dist - s->r);
        if (dot(c.hdng, c.norm) > 0.0f)
            c.norm = -c.norm;
    }
    return count;
}

uint32_t xSphereHitsModel(const xSphere* s, const xModelInstance* model, xCollis* coll) {
    coll->flags &= ~XCOLLIS_HIT;
    coll->dist = kNoHit;
    // xCollideCalcTri uses tohit as its line's direction, so a triangle request also asks for it.
    if (coll->flags & XCOLLIS_REQ_TRI)
        coll->flags |= XCOLLIS_REQ_TOHIT;
    modelUnderTest m(model);
    if (!m.ready())
        return 0;
    // Set before the query, which its callback reads. The copy keeps the centre for
    // xCollideCalcTri after the query.
    cbisx_local = m.localSphere(s);
    const xSphere local = cbisx_local;
    RpIntersection query = sphereQuery(s);
    RpAtomicForAllIntersections(model->Atomic, &query, sphereHitsModelCB, coll);

    const uint32_t f = coll->flags;
    if ((f & XCOLLIS_REQ_TRI) && (f & XCOLLIS_HIT))
        xCollideCalcTri(coll->tri, *model, local.center, coll->tohit);
    if (f & XCOLLIS_REQ_TOHIT)
        coll->tohit = rowsToWorld(*m.root, coll->tohit);
    if (f & XCOLLIS_REQ_DEPEN)
        coll->depen = rowsToWorld(*m.root, coll->depen);
    if (f & XCOLLIS_REQ_HDNG)
        coll->hdng = rowsToWorld(*m.root, coll->hdng);
    // After the root's rows (which carry scale) turn the normal, it is rescaled to unit length
    // unless zero or already within 1e-5 of unit squared length.
    if (f & XCOLLIS_REQ_NORM) {
        coll->norm = rowsToWorld(*m.root, coll->norm);
        const float n2 = coll->norm.length2();
        if (n2 != 0.0f && std::fabs(n2 - 1.0f) > 0.00001f)
            coll->norm = coll->norm * (1.0f / xsqrt(n2));
    }
    // Local distance back to world units: 0.3 with scale 2 becomes 0.6.
    coll->dist *= m.scale;
    return coll->flags & XCOLLIS_HIT;
}

uint8_t xSphereHitsModel3(const xSphere* s, const xModelInstance* model, xCollis* colls,
                          uint8_t max, float) {
    // Done before reset3, which keeps request bits, so the tohit request survives the reset.
    for (uint8_t i = 0; i < max; i++)
        if (colls[i].flags & XCOLLIS_REQ_TRI)
            colls[i].flags |= XCOLLIS_REQ_TOHIT;
    reset3(colls, max);
    modelUnderTest m(model);
    if (!m.ready())
        return 0;
    cbisx_local = m.localSphere(s);
    const xSphere local = cbisx_local;
    RpIntersection query = sphereQuery(s);
    RpAtomicForAllIntersections(model->Atomic, &query, sphereHitsModel3CB, colls);

    // With no request bits on the first record the results stay in model space.
    if (max == 0 || !(colls[0].flags & kRequestBits))
        return cbnumcs;
    xMat3x3 unit;
    // Positions and pushes go through the scaled root to keep their world lengths. Directions go
    // through the unit rows so they stay unit length.
    xMat3x3Normalize(&unit, m.root);
    for (uint8_t i = 0; i < cbnumcs; i++) {
        xCollis& c = colls[i];
        if (!(c.flags & XCOLLIS_HIT))
            continue;
        if (c.flags & XCOLLIS_REQ_TRI)
            xCollideCalcTri(c.tri, *model, local.center, c.tohit);
        c.tohit = rowsToWorld(*m.root, c.tohit);
        c.depen = rowsToWorld(*m.root, c.depen);
        c.hdng = rowsToWorld(unit, c.hdng);
        c.norm = rowsToWorld(unit, c.norm);
        c.dist *= m.scale;
    }
    return cbnumcs;
}

// ---- Ray tests ------------------------------------------------------------------------------

namespace {

// The segment a ray stands for, and its length in direction-lengths.
struct raySegment {
    RwLine line;
    float length;
};

// The segment starts at min_t when that flag is set and runs max_t − min_t direction-lengths when
// max_t is used, else one. Example: dir (0,0,2), min 1, max 3: start (0,0,2), length 2, end
// (0,0,6).
raySegment segmentOf(const xRay3* ray) {
    const float from = (ray->flags & XRAY3_USE_MIN) ? ray->min_t : 0.0f;
    const float len = (ray->flags & XRAY3_USE_MAX) ? ray->max_t - from : 1.0f;
    const xVec3 start = ray->origin + ray->dir * from;
    const xVec3 end = start + ray->dir * len;
    return {{{start.x, start.y, start.z}, {end.x, end.y, end.z}}, len};
}

// Records a triangle met at distance d from the segment's start, unless a nearer one is
// held. Met from the segment's start (`forward`), a level triangle must carry tree mark 0x08
// when the record asks for that, its mark 0x10 sets or clears XCOLLIS_NOSTAND, and the
// normal is taken; met from the far end, only the place and the ids are.
void rayRecord(xCollis* c, const RpCollisionTriangle* tri, float d, bool forward) {
    if (d >= c->dist)
        return;
    // Tree checks apply only to level triangles met going forward.
    if (sCollidingJSP && forward) {
        const xClumpCollBSPTriangle* rec = treeRecord(tri);
        if (rec == nullptr)
            return;
        if ((c->flags & XCOLLIS_REQ_MARKED) && !(rec->flags & XCLUMPCOLL_TRI_RECEIVER))
            return;
        if (rec->flags & XCLUMPCOLL_TRI_NOSTAND)
            c->flags |= XCOLLIS_NOSTAND;
        else
            c->flags &= ~XCOLLIS_NOSTAND;
    }
    c->oid = triMaterial(tri);
    c->dist = d;
    c->flags |= XCOLLIS_HIT;
    c->tri.index = static_cast<uint32_t>(tri->index);
    if (forward && (c->flags & XCOLLIS_REQ_NORM))
        c->norm = vecOf(tri->normal);
}

RpCollisionTriangle* rayHitsEnvCB(RpIntersection*, RpWorldSector*, RpCollisionTriangle* tri,
                                  RwReal t, void* data) {
    // The query reports its place as 0..1 along the segment; times the length it becomes
    // direction-lengths from the start, e.g. 0.25 on a length 2 is 0.5.
    rayRecord(static_cast<xCollis*>(data), tri, t * cbray.max_t, true);
    return tri;
}

RpCollisionTriangle* rayHitsModelCB(RpIntersection*, RpCollisionTriangle* tri, RwReal t,
                                    void* data) {
    rayRecord(static_cast<xCollis*>(data), tri, t * cbray.max_t, true);
    return tri;
}

// The query from the far end: its places count from there.
RpCollisionTriangle* rayHitsModelBackwardCB(RpIntersection*, RpCollisionTriangle* tri, RwReal t,
                                            void* data) {
    // A place of 0.25 from the far end is 0.75 of the way from the start.
    rayRecord(static_cast<xCollis*>(data), tri, (1.0f - t) * cbray.max_t, false);
    return tri;
}

} // namespace

uint32_t xRayHitsEnv(const xRay3* ray, const xEnv* env, xCollis* coll) {
    const raySegment seg = segmentOf(ray);
    cbray = *ray;
    // The callback reads the segment's length from cbray.max_t.
    cbray.max_t = seg.length;
    coll->flags &= ~XCOLLIS_HIT;
    coll->dist = kNoHit;

    RpIntersection query = {};
    query.type = rpINTERSECTLINE;
    query.t.line = seg.line;
    // Pieces whose bound the ray does not reach are skipped.
    envWalk(env, &query, rayHitsEnvCB, coll, 1, [ray](const xBox& box) {
        xRay3 probe = *ray;
        xIsect isect = {};
        iBoxIsectRay(&box, &probe, &isect);
        return isect.penetration <= 0.0f;
    });
    // Distance counted from the ray's origin rather than the segment's start.
    if (ray->flags & XRAY3_USE_MIN)
        coll->dist += ray->min_t;
    return coll->flags & XCOLLIS_HIT;
}

uint32_t xRayHitsModel(const xRay3* ray, const xModelInstance* model, xCollis* coll) {
    coll->flags &= ~XCOLLIS_HIT;
    coll->dist = kNoHit;
    if (coll->flags & XCOLLIS_REQ_TRI)
        coll->flags |= XCOLLIS_REQ_TOHIT;
    modelUnderTest m(model);
    if (!m.ready())
        return 0;
    const raySegment seg = segmentOf(ray);
    cbray = *ray;
    // Divided here and multiplied back at 1249, so the recorded distance is the place times the
    // segment length.
    cbray.max_t = seg.length / m.scale;

    RpIntersection query = {};
    query.type = rpINTERSECTLINE;
    query.t.line = seg.line;
    RpAtomicForAllIntersections(model->Atomic, &query, rayHitsModelCB, coll);
    // The same segment queried from its far end; those hits record place and ids but no normal or
    // tree checks.
    query.t.line = {seg.line.end, seg.line.start};
    RpAtomicForAllIntersections(model->Atomic, &query, rayHitsModelBackwardCB, coll);

    coll->dist *= m.scale;
    if (ray->flags & XRAY3_USE_MIN)
        coll->dist += ray->min_t;
    // Uses the segment's start and the ray's direction in model space, matching the model-space
    // corners.
    if ((coll->flags & XCOLLIS_REQ_TRI) && (coll->flags & XCOLLIS_HIT))
        xCollideCalcTri(coll->tri, *model, m.toLocal(vecOf(seg.line.start)),
                        m.dirToLocal(ray->dir));
    return coll->flags & XCOLLIS_HIT;
}

uint32_t xRayHitsBoxFast(const xRay3* ray, const xBox* box) {
    xRay3 probe = *ray;
    xIsect isect = {};
    iBoxIsectRay(box, &probe, &isect);
    // Hit when the ray reaches the box or starts inside it.
    return isect.penetration <= 0.0f || isect.containment <= 0.0f;
}

uint32_t xRayHitsSphereFast(const xRay3* ray, const xSphere* sphere) {
    const xVec3 D = ray->origin - sphere->center;
    const float r = sphere->r;
    // c ≤ 0 means the origin is inside the sphere.
    const float c = dot(D, D) - r * r;
    if (c <= 0.0f)
        return 1;
    // For a unit direction, c > max_t(2r + max_t) means the origin is farther than r + max_t from
    // the centre, out of reach.
    if ((ray->flags & XRAY3_USE_MAX) && c > ray->max_t * (2.0f * r + ray->max_t))
        return 0;
    // b ≥ 0: the centre is not ahead. Otherwise the discriminant b² − c decides. Example: origin
    // (0,0,−5), r 1, dir (0,0,1): c 24, b −5, 25 ≥ 24 hits.
    const float b = dot(D, ray->dir);
    if (b >= 0.0f)
        return 0;
    return b * b >= c ? 1 : 0;
}

// ---- Ray queries through the scene ----------------------------------------------------------

namespace {

void walkRayList(xGridBound* first, xGridIterator& it, xScene* scene, xRay3* ray,
                 xRayHitsGridCallback cb, xQCData* code, void* data) {
    // Starts with the cell the caller opened and moves on through the iterator.
    for (xGridBound* b = first; b != nullptr; b = xGridIterNextCell(it)) {
        // When cull data is given, bounds whose code does not intersect it are skipped.
        if (code != nullptr && !xQuickCullIsects(code, &xGridBoundCode(b)))
            continue;
        cb(scene, ray, code, xGridBoundEnt(b), data);
    }
}

// The bound test of the unfiltered queries: the distance along the ray to the entity's
// bound, or false.
bool entBoundDist(xRay3* ray, xQCData* code, xEnt* ent, float* dist) {
    // Entities with an empty check mask are never hit.
    if (ent->collCheckMask == 0)
        return false;
    if (code != nullptr && !xQuickCullIsects(&ent->bound.qcd, code))
        return false;
    // No request bits: only the hit and distance are read.
    xCollis scratch = {};
    xRayHitsBound(ray, &ent->bound, &scratch);
    if (!(scratch.flags & XCOLLIS_HIT))
        return false;
    *dist = scratch.dist;
    return true;
}

void takeEnt(xCollis* c, xEnt* ent, float dist) {
    c->dist = dist;
    c->oid = ent->base.id;
    c->optr = ent;
    c->mptr = ent->model;
}

// The grids, then the level; the hit bit by whether anything was found.
void sceneRay(xScene* scene, xRay3* ray, xCollis* c, xRayHitsGridCallback cb, bool withNormal) {
    // Starts at kNoHit so each grid's callback competes by distance.
    c->dist = kNoHit;
    xQCData code;
    xQuickCullForRay(&code, ray);
    // xRayHitsGrid sets the ray's min and max flags and may nudge its z direction, so later grids
    // and the level see the changed ray.
    xRayHitsGrid(&colls_grid, scene, ray, cb, &code, c);
    xRayHitsGrid(&colls_oso_grid, scene, ray, cb, &code, c);
    xRayHitsGrid(&npcs_grid, scene, ray, cb, &code, c);

    // The level goes into its own record with the same request bits; it replaces the entity result
    // only when nearer.
    xCollis level = {};
    level.flags = c->flags;
    xRayHitsEnv(ray, scene != nullptr ? scene->env : nullptr, &level);
    if (level.dist < c->dist) {
        c->dist = level.dist;
        c->oid = level.oid;
        c->optr = nullptr;
        c->mptr = nullptr;
    }
    if (c->dist < kNoHit)
        c->flags |= XCOLLIS_HIT;
    else
        c->flags &= ~XCOLLIS_HIT;
    // Only the level test supplies a normal; bound hits carry none.
    if (withNormal && (c->flags & XCOLLIS_HIT) && (c->flags & XCOLLIS_REQ_NORM) &&
        (level.flags & XCOLLIS_HIT))
        c->norm = level.norm;
}

// The filtered per-entity test; it never stops the walk, and the later of two hits at the
// same distance wins.
struct cb_ray_hits_ent {
    const xRay3* ray;
    xCollis* coll;
    uint8_t chk;
    uint8_t types;
    uint32_t request;

    bool markedSurface(const xEnt* ent) const {
        const xSurface* surf = ent->model != nullptr ? ent->model->Surface : nullptr;
        return surf != nullptr && sHooks.surfaceRayMark != nullptr &&
               sHooks.surfaceRayMark(surf) != 0;
    }

    bool operator()(xEnt* ent) {
        // Entities outside the check mask or the requested types are passed over.
        if ((ent->collCheckMask & chk) == 0 || (ent->collisionType & types) == 0)
            return true;
        // A marked request accepts an entity whose flags masked by 0x85 equal 1, or whose surface
        // the hook marks.
        if ((request & XCOLLIS_REQ_MARKED) && (ent->flags & 0x85) != 1 && !markedSurface(ent))
            return true;
        xCollis scratch = {};
        // A level-5 entity's bound is tested for distance only; its model decides below.
        scratch.flags = ent->collisionLevel == 5 ? XCOLLIS_REQ_DIST : request;
        xRayHitsBound(ray, &ent->bound, &scratch);
        // Only a strictly farther bound is dropped, so at equal distance the later entity replaces
        // the record.
        if (!(scratch.flags & XCOLLIS_HIT) || scratch.dist > coll->dist)
            return true;
        if (ent->collisionLevel == 5) {
            scratch.flags = request;
            if (!xRayHitsModel(ray, ent->model, &scratch) || scratch.dist > coll->dist)
                return true;
        }
        *coll = scratch;
        coll->oid = ent->base.id;
        coll->optr = ent;
        coll->mptr = ent->model;
        return true;
    }
};

xVec3 rayPoint(const xRay3* r, float t) {
    return r->origin + r->dir * t;
}

} // namespace

void xRayHitsEnt(xScene*, xRay3* ray, xQCData* code, xEnt* ent, void* data) {
    xCollis* c = static_cast<xCollis*>(data);
    float dist;
    // Takes the bound's distance alone; no triangles are tested.
    if (entBoundDist(ray, code, ent, &dist) && dist < c->dist)
        takeEnt(c, ent, dist);
}

void xRayHitsTikiLandableEnt(xScene*, xRay3* ray, xQCData* code, xEnt* ent, void* data) {
    xCollis* c = static_cast<xCollis*>(data);
    // NPCs and boulders are never landable.
    if ((ent->collisionType & XENT_COLLTYPE_NPC) || ent->base.baseType == BT_BOULDER)
        return;
    float dist;
    if (!entBoundDist(ray, code, ent, &dist))
        return;
    // A ray starting inside the bound meets it where it leaves; the triangles decide.
    if (ent->collisionLevel == 5) {
        xCollis tris = {};
        if (!xRayHitsModel(ray, ent->model, &tris))
            return;
        dist = tris.dist;
    }
    if (dist < c->dist)
        takeEnt(c, ent, dist);
}

void xRayHitsScene(xScene* scene, xRay3* ray, xCollis* c) {
    sceneRay(scene, ray, c, xRayHitsEnt, true);
}

void xRayHitsTikiLandableScene(xScene* scene, xRay3* ray, xCollis* c) {
    sceneRay(scene, ray, c, xRayHitsTikiLandableEnt, false);
}

void xRayHitsSceneFlags(xScene* scene, xRay3* ray, xCollis* c, uint8_t chk, uint8_t types) {
    // Distance is always requested; the hit bit starts clear and is set only by a record that
    // wins.
    c->flags = (c->flags & ~XCOLLIS_HIT) | XCOLLIS_REQ_DIST;
    c->dist = kNoHit;
    // The callback's request is the caller's flags without the hit bit.
    cb_ray_hits_ent cb = {ray, c, chk, types, c->flags & ~XCOLLIS_HIT};

    // A box around the ray's segment.
    const float t0 = (ray->flags & XRAY3_USE_MIN) ? ray->min_t : 0.0f;
    const xVec3 start = rayPoint(ray, t0);
    float len = 1.0f;
    if (ray->flags & XRAY3_USE_MAX)
        len = (ray->flags & XRAY3_USE_MIN) ? ray->max_t - ray->min_t : ray->max_t;
    const xVec3 end = start + ray->dir * len;
    xBound bound{};
    bound.type = XBOUND_TYPE_BOX;
    // An axis-aligned box spanning the segment's ends, with its quick-cull code, selects the grid
    // cells.
    bound.box.box.upper = {std::max(start.x, end.x), std::max(start.y, end.y),
                           std::max(start.z, end.z)};
    bound.box.box.lower = {std::min(start.x, end.x), std::min(start.y, end.y),
                           std::min(start.z, end.z)};
    bound.box.center = (bound.box.box.upper + bound.box.box.lower) * 0.5f;
    xQuickCullForRay(&bound.qcd, ray);

    // Types 0x06 walk the two collision grids, 0x08 the NPC grid, 0x20 the level.
    if (types & 0x06) {
        xGridCheckBound(colls_grid, bound, bound.qcd, cb);
        xGridCheckBound(colls_oso_grid, bound, bound.qcd, cb);
    }
    if (types & 0x08)
        xGridCheckBound(npcs_grid, bound, bound.qcd, cb);
    if (types & 0x20) {
        xCollis scratch{};
        scratch.flags = c->flags;
        scratch.dist = kNoHit;
        xRayHitsEnv(ray, scene != nullptr ? scene->env : nullptr, &scratch);
        // A nearer level hit replaces the whole record and clears the entity links.
        if (scratch.dist < c->dist) {
            *c = scratch;
            c->optr = nullptr;
            c->mptr = nullptr;
        }
    }
}

void xRayHitsGrid(xGrid* grid, xScene* scene, xRay3* ray, xRayHitsGridCallback cb, xQCData* code,
                  void* data) {
    // Changes the caller's ray: both limits are set and min_t..max_t taken as given.
    ray->flags |= XRAY3_USE_MIN | XRAY3_USE_MAX;
    // A z direction within 1e-5 of zero is nudged to ±1e-5, so the x-per-z slope stays finite.
    if (std::fabs(ray->dir.z) <= 0.00001f)
        ray->dir.z = ray->dir.z >= 0.0f ? 0.00001f : -0.00001f;
    const float slope = ray->dir.x / ray->dir.z;
    const xVec3 S = rayPoint(ray, ray->min_t);
    const xVec3 E = rayPoint(ray, ray->max_t);

    xGridIterator it;
    if (grid->cells != nullptr) {
        // Rows are walked from the lower-z end A to B.
        const xVec3& A = S.z < E.z ? S : E;
        const xVec3& B = S.z < E.z ? E : S;
        const float qz = 0.25f * grid->csizez, hz = 0.5f * grid->csizez;
        const float qx = 0.25f * grid->csizex;
        auto rowCentre = [grid](int r) { return grid->minz + grid->csizez * (r + 0.5f); };
        auto colCentre = [grid](int k) { return grid->minx + grid->csizex * (k + 0.5f); };
        int unused, low, high;
        xGridGetCell(grid, A.x, A.y, A.z, unused, low);
        xGridGetCell(grid, B.x, B.y, B.z, unused, high);
        // An end in the quarter of its row nearest the neighbour also takes that neighbour.
        // Example: cell size 4 from z 0, A.z 4.5 is in row 1, below 6 − 1 = 5, so row 0 is added.
        if (low > 0 && A.z < rowCentre(low) - qz)
            low--;
        if (high < grid->nz - 1 && B.z > rowCentre(high) + qz)
            high++;
        for (int r = low; r <= high; r++) {
            const float bottom = rowCentre(r) - hz, top = rowCentre(r) + hz;
            // x where the segment crosses the row's lower and upper z edges, or the segment's own
            // end where it stops inside the row.
            const float xa = bottom < A.z ? A.x : S.x + slope * (bottom - S.z);
            const float xb = top > B.z ? B.x : S.x + slope * (top - S.z);
            int ka, kb, row;
            // Only the column is used; the row output is overwritten.
            xGridGetCell(grid, xa, 0.0f, bottom, ka, row);
            xGridGetCell(grid, xb, 0.0f, top, kb, row);
            int kLow = ka, kHigh = kb;
            float xLow = xa, xHigh = xb;
            // Columns are walked low to high whichever way the ray runs in x, with the same
            // quarter-cell widening.
            if (!(xa < xb)) {
                kLow = kb;
                kHigh = ka;
                xLow = xb;
                xHigh = xa;
            }
            if (kLow > 0 && xLow < colCentre(kLow) - qx)
                kLow--;
            if (kHigh < grid->nx - 1 && xHigh > colCentre(kHigh) + qx)
                kHigh++;
            for (int k = kLow; k <= kHigh; k++)
                walkRayList(xGridIterFirstCell(grid, k, r, it), it, scene, ray, cb, code, data);
        }
    }
    // The grid's other list is walked every time, whatever cells were visited.
    walkRayList(xGridIterFirstCell(&grid->other, it), it, scene, ray, cb, code, data);
}

// ---- Entity collision -----------------------------------------------------------------------

float nsn_angle = 0.5235988f;

namespace {

// Slots 0 and 1 take copies of the chosen floor and ceiling; collecting starts at slot 6. Entity
// collectors stop at 15, leaving at least three records for the level.
constexpr uint8_t kFirstCollected = 6;
constexpr uint8_t kEntitySlotsEnd = 15; // entities fill up to here, the level the rest
constexpr uint8_t kSlots = 18;
constexpr float kCos30 = 0.866025f;
constexpr float kCos60 = 0.5f;
constexpr float kQuarterPi = 0.7853982f;
// Radius of the pushes for a mover that has no sphere bound.
constexpr float kDefaultRadius = 0.7f;
// Besides boulders, the one kind that is still collected when it carries the mover's id.
constexpr uint8_t kSharedIdBaseType = 89;

constexpr uint8_t kCollStatic = XENT_COLLTYPE_STATIC;
constexpr uint8_t kCollDynamic = XENT_COLLTYPE_DYNAMIC;
constexpr uint8_t kCollNPC = XENT_COLLTYPE_NPC;
// The bit that stands for the level in the check and push flags.
constexpr uint8_t kCollLevel = 0x20;
constexpr uint8_t kCollActs = kCollStatic | kCollDynamic | kCollNPC | kCollLevel;

float moverRadius(const xEnt* ent) {
    return ent->bound.type == XBOUND_TYPE_SPHERE ? ent->bound.sph.r : kDefaultRadius;
}

// The sphere a mover meets triangles with. A box gives the sphere round its middle whose
// radius is about half its mean edge; an oriented box's middle is placed by its matrix, so
// the sphere stands where the mover is.
bool moverSphere(const xEnt* ent, xSphere* out) {
    const xBound& b = ent->bound;
    switch (b.type) {
    case XBOUND_TYPE_SPHERE:
        *out = {b.sph.center, b.sph.r};
        return true;
    case XBOUND_TYPE_BOX:
    case XBOUND_TYPE_OBB: {
        const xBox& box = b.box.box;
        const xVec3 middle = (box.upper + box.lower) * 0.5f;
        if (b.type == XBOUND_TYPE_BOX) {
            out->center = middle;
        } else {
            if (b.mat == nullptr)
                return false;
            xMat4x3Toworld(&out->center, b.mat, &middle);
        }
        // 0.167 times the sum of the three edges is about half the mean edge: a 2×2×2 box gives
        // 1.002.
        out->r = 0.167f * ((box.upper.x + box.upper.y + box.upper.z) -
                           (box.lower.x + box.lower.y + box.lower.z));
        return true;
    }
    default:
        return false;
    }
}

// Whether a collected contact pushes the mover: the mover's own say when it has a callback,
// else the kinds on both sides must agree; the level pushes a mover that takes it.
bool contactPushes(xEnt* ent, xScene* scene, float dt, xCollis* c) {
    const xEntCollis* coll = ent->collis;
    xEnt* other = c->optr;
    // A level contact pushes when the mover's push flags include the level.
    if (other == nullptr)
        return (coll->pen_flags & kCollLevel) != 0;
    // A callback decides alone; the kind masks are not consulted.
    if (coll->depen_cb != nullptr)
        return coll->depen_cb(ent, other, scene, dt, c) != 0;
    return (other->collisionType & coll->pen_flags) != 0 &&
           (other->collPenMask & ent->collisionType) != 0;
}

void collectLevel(xEnt* ent, xScene* scene) {
    xEntCollis* coll = ent->collis;
    // A record already full has no first free slot to hand the test.
    if (coll->next_slot >= kSlots)
        return;
    xSphere s;
    if (!moverSphere(ent, &s))
        return;
    // Only the first free record gets the request bits; the three-slot test reads them from there.
    xCollis* first = &coll->colls[coll->next_slot];
    first->flags = kRequestBits;
    const uint8_t room = static_cast<uint8_t>(kSlots - coll->next_slot);
    // Advances by the number of records the level opened, which the test keeps within the room
    // left.
    coll->next_slot = static_cast<uint8_t>(
        coll->next_slot +
        xSphereHitsEnv3(&s, scene != nullptr ? scene->env : nullptr, first, room, kQuarterPi));
}

void collideCeiling(xEnt* ent, xScene* scene, float dt) {
    xEntCollis* coll = ent->collis;
    // Slot 1 was reset to kNoHit by xEntBeginCollide, so any pushing contact whose heading points
    // up by more than 45 degrees can win; the nearest does.
    xCollis* best = &coll->colls[1];
    for (uint8_t i = kFirstCollected; i < coll->next_slot && i < kSlots; i++) {
        xCollis* c = &coll->colls[i];
        if (!contactPushes(ent, scene, dt, c) || !(c->hdng.y > kCos45))
            continue;
        if (c->dist < best->dist)
            best = c;
    }
    if (best == &coll->colls[1])
        return;
    // Copied to slot 1; the collected record is marked so the wall pass skips it.
    coll->colls[1] = *best;
    best->flags |= XCOLLIS_FLOOR_OR_CEILING | XCOLLIS_CEILING;

    const float r = moverRadius(ent);
    // h is the vertical gap to the contact. Example r 0.7, dist 0.5, heading y 0.8: h 0.4, so the
    // mover drops 0.3 and stops rising.
    const float h = best->dist * std::fabs(best->hdng.y);
    if (h < r) {
        ent->frame->transform.pos.y -= r - h;
        ent->frame->velocity.y = 0.0f;
    }
}

// The wall pushes of one kind's range; `npc` keeps an enemy's purely vertical push whole.
void collideWallRange(xEnt* ent, xScene* scene, float dt, uint8_t start, uint8_t end, bool entity,
                      bool npc) {
    xEntCollis* coll = ent->collis;
    const float r = moverRadius(ent);
    xVec3& pos = ent->frame->transform.pos;
    for (uint8_t i = start; i < end && i < kSlots; i++) {
        xCollis* c = &coll->colls[i];
        // Floor or ceiling contacts and those at or beyond the radius do not push.
        if ((c->flags & XCOLLIS_FLOOR_OR_CEILING) || c->dist >= r)
            continue;
        // An entity contact needs the callback's consent, or the other's push mask must include
        // the mover's type. Level contacts always push; the caller checks the flag.
        if (entity) {
            const bool push = coll->depen_cb != nullptr
                                  ? coll->depen_cb(ent, c->optr, scene, dt, c) != 0
                                  : (c->optr->collPenMask & ent->collisionType) != 0;
            if (!push)
                continue;
        }
        // Pushes are kept horizontal, except an enemy's push with no horizontal part. Pushes add
        // up in slot order.
        if (!npc || c->depen.x != 0.0f || c->depen.z != 0.0f)
            c->depen.y = 0.0f;
        pos += c->depen;
    }
}

// The grid walk's visit: the collector's callback on every entity met, whatever it says.
struct gridVisit {
    xScene* scene;
    xEntCollCheckCallback cb;
    xEnt* ent;
};

// Returns 1 so the grid walk never stops early.
int gridVisitOne(xEnt* other, void* data) {
    const gridVisit* v = static_cast<const gridVisit*>(data);
    v->cb(other, v->scene, v->ent);
    return 1;
}

} // namespace

void xEntBeginCollide(xEnt* ent, xScene*, float) {
    // The bound is brought to the current position before any test reads it.
    if (ent->boundUpdate != nullptr)
        ent->boundUpdate(ent, &ent->frame->transform.pos);
    xEntCollis* coll = ent->collis;
    // Every record starts with the request bits, no hit, no entity and kNoHit.
    for (xCollis& c : coll->colls) {
        c.flags = kRequestBits;
        c.optr = nullptr;
        c.mptr = nullptr;
        c.dist = kNoHit;
    }
    // Every range starts empty at the first collected slot.
    coll->next_slot = kFirstCollected;
    coll->env_start = coll->env_end = kFirstCollected;
    coll->npc_start = coll->npc_end = kFirstCollected;
    coll->dyn_start = coll->dyn_end = kFirstCollected;
    coll->stat_start = coll->stat_end = kFirstCollected;
}

void xEntEndCollide(xEnt* ent, xScene* scene, float dt) {
    if (ent->collis->post_cb != nullptr)
        ent->collis->post_cb(ent, scene, dt, ent->collis);
}

void xEntCollide(xEnt* ent, xScene* scene, float dt) {
    // No model, or no kind to check, means no collision at all, not even the reset.
    if (ent->model == nullptr)
        return;
    xEntCollis* coll = ent->collis;
    const uint8_t chk = coll->chk_flags;
    if (!(chk & kCollActs))
        return;
    xEntBeginCollide(ent, scene, dt);
    // The collection order fixes the slot ranges: enemies, then statics and dynamics, then the
    // level in whatever records remain.
    if (chk & kCollNPC)
        xEntCollCheckNPCsByGrid(ent, scene, xEntCollCheckOneEntNoDepen);
    if (chk & (kCollStatic | kCollDynamic))
        xEntCollCheckByGrid(ent, scene, xEntCollCheckOneEntNoDepen);
    if (chk & kCollLevel)
        xEntCollCheckEnv(ent, scene);

    // A mover that is not rising looks for a floor, otherwise for a ceiling. Walls are pushed
    // after either.
    if (ent->frame->velocity.y <= 0.0f)
        xEntCollideFloor(ent, scene, dt);
    else
        collideCeiling(ent, scene, dt);
    xEntCollideWalls(ent, scene, dt);
    xEntEndCollide(ent, scene, dt);
}

void xEntCollideFloor(xEnt* ent, xScene* scene, float dt) {
    xEntCollis* coll = ent->collis;
    xEntFrame* frame = ent->frame;
    xVec3& pos = frame->transform.pos;
    const xVec3& prev = frame->prevTransform.pos;
    const float r = moverRadius(ent);
    // Horizontal distance moved since the previous frame; stepping needs some.
    const float dx = pos.x - prev.x, dz = pos.z - prev.z;
    const float moved = xsqrt(dx * dx + dz * dz);
    // cos(nsn_angle) is the least normal y a surface needs to be stood on.
    const float cosNoStep = icos(nsn_angle);
    const float gravity = scene != nullptr ? scene->gravity : 0.0f;
    // A steep contact still carries a mover that has not risen by more than gravity's
    // reach over the frame.
    const bool settling = prev.y > pos.y + gravity * dt * dt;

    xCollis* best = &coll->colls[0];
    bool step = false;
    for (uint8_t i = kFirstCollected; i < coll->next_slot && i < kSlots; i++) {
        xCollis* c = &coll->colls[i];
        // Only records holding a hit are considered.
        if (!(c->flags & XCOLLIS_HIT))
            continue;
        if (xEnt* other = c->optr) {
            // An entity contact counts when the entity is purely static or dynamic, or is a
            // standable sphere met straight below. It must then push.
            if (other->collisionType != kCollStatic && other->collisionType != kCollDynamic &&
                (!(other->physFlags & XENT_PHYS_SPHERE_FLOOR) || c->hdng.x != 0.0f ||
                 c->hdng.z != 0.0f))
                continue;
            if (!contactPushes(ent, scene, dt, c))
                continue;
        } else if (!(coll->pen_flags & kCollLevel)) {
            continue;
        }
        // best starts at slot 0, reset to kNoHit, so the nearest qualifying contact wins.
        if (!(c->dist < best->dist))
            continue;
        // A heading more than 60 degrees below horizontal is a floor, taken when flat enough or
        // while settling.
        if (c->hdng.y < -kCos60) {
            if (c->norm.y > cosNoStep || settling) {
                best = c;
                step = false;
            }
        } else if (moved > 0.001f && c->hdng.y < 0.65f / r - 1.0f && c->norm.y > cosNoStep) {
            best = c;
            step = true;
        }
    }
    if (best == &coll->colls[0])
        return;
    // Slot 0 takes the chosen contact even when it is too far to push.
    coll->colls[0] = *best;

    const float h = best->dist * std::fabs(best->hdng.y);
    if (h >= r)
        return;
    best->flags |= XCOLLIS_FLOOR_OR_CEILING | XCOLLIS_FLOOR;
    // A step lifts by 1.5 per second of dt and takes the horizontal push. A floor takes the
    // vertical push. Either stops vertical speed.
    if (step) {
        pos.y += 1.5f * dt;
        pos.x += best->depen.x;
        pos.z += best->depen.z;
    } else {
        pos.y += best->depen.y;
    }
    frame->velocity.y = 0.0f;
}

void xEntCollideWalls(xEnt* ent, xScene* scene, float dt) {
    const xEntCollis* coll = ent->collis;
    const uint8_t pen = coll->pen_flags;
    // Push order: enemies, dynamics, statics, then the level.
    if (pen & kCollNPC)
        collideWallRange(ent, scene, dt, coll->npc_start, coll->npc_end, true, true);
    if (pen & kCollDynamic)
        collideWallRange(ent, scene, dt, coll->dyn_start, coll->dyn_end, true, false);
    if (pen & kCollStatic)
        collideWallRange(ent, scene, dt, coll->stat_start, coll->stat_end, true, false);
    if (pen & kCollLevel)
        collideWallRange(ent, scene, dt, coll->env_start, coll->env_end, false, false);
}

xEnt* xEntCollCheckOneEntNoDepen(xEnt* other, xScene*, void* data) {
    xEnt* ent = static_cast<xEnt*>(data);
    xEntCollis* coll = ent->collis;
    // Returning null ends the walk once the entity records are full.
    if (coll->next_slot >= kEntitySlotsEnd)
        return nullptr;
    if (!(other->collCheckMask & ent->collisionType) || other == ent)
        return other;
    // An entity sharing the mover's id is skipped unless it is a boulder or of kind 89.
    if (other->base.id == ent->base.id && other->base.baseType != BT_BOULDER &&
        other->base.baseType != kSharedIdBaseType)
        return other;

    // A level-5 entity against an enemy or player mover is tested by its triangles. The bound test
    // then carries no request bits and only gates it.
    const bool byModel = other->collisionLevel == 5 &&
                         (ent->collisionType & (XENT_COLLTYPE_NPC | XENT_COLLTYPE_PLAYER)) != 0;
    xCollis* s = &coll->colls[coll->next_slot];
    s->flags = byModel ? 0u : kRequestBits;
    xBoundHitsBound(&ent->bound, &other->bound, s);
    if (!(s->flags & XCOLLIS_HIT))
        return other;

    if (byModel) {
        s->flags = kRequestBits;
        xSphere sphere;
        if (!moverSphere(ent, &sphere))
            return other;
        const xModelInstance* model = other->collModel != nullptr ? other->collModel : other->model;
        // The model may fill up to the entity limit. Its records keep the triangle numbers as ids,
        // since model queries run outside envWalk.
        const uint8_t n = xSphereHitsModel3(
            &sphere, model, s, static_cast<uint8_t>(kEntitySlotsEnd - coll->next_slot), kQuarterPi);
        for (uint8_t k = 0; k < n; k++) {
            s[k].optr = other;
            s[k].mptr = other->model;
        }
        coll->next_slot = static_cast<uint8_t>(coll->next_slot + n);
        return other;
    }

    // A bound contact takes one record.
    s->oid = other->base.id;
    s->optr = other;
    s->mptr = other->model;
    coll->next_slot++;
    // Standing on top of a sphere that may be stood on: lifted straight up onto it, rather
    // than slid off along the line of the centres.
    if ((other->physFlags & XENT_PHYS_SPHERE_FLOOR) && ent->bound.type == XBOUND_TYPE_SPHERE &&
        other->bound.type == XBOUND_TYPE_SPHERE && s->hdng.y < -kCos30) {
        const xVec3 d = ent->bound.sph.center - other->bound.sph.center;
        const float R = ent->bound.sph.r + other->bound.sph.r;
        // h2 is the squared height at which the two spheres just touch above each other. Example R
        // 2 straight above with d.y 1.5: h2 4, lift 0.5, dist 0.2, heading straight down.
        const float h2 = R * R - (d.x * d.x + d.z * d.z);
        if (h2 >= 0.0f) {
            s->depen = {0.0f, xsqrt(h2) - d.y, 0.0f};
            s->dist = kDefaultRadius - s->depen.y;
            s->hdng = {0.0f, -1.0f, 0.0f};
        }
    }
    return other;
}

void xEntCollCheckOneGrid(xEnt* ent, xScene* scene, xEntCollCheckCallback cb, xGrid* grid) {
    gridVisit visit = {scene, cb, ent};
    xVec3 centre = xBoundCenter(ent->bound);
    // Visits the cells around the bound's centre, culled by its quick-cull code, and hands each
    // entity to the collector.
    xGridCheckPosition(grid, &centre, &ent->bound.qcd, gridVisitOne, &visit);
}

void xEntCollCheckNPCs(xEnt* ent, xScene* scene, xEntCollCheckCallback cb) {
    xEntCollis* coll = ent->collis;
    // Start and end around the walk bound exactly the records this walk added.
    coll->npc_start = coll->next_slot;
    xSceneForAllNPCs(scene, cb, ent);
    coll->npc_end = coll->next_slot;
}

void xEntCollCheckDyns(xEnt* ent, xScene* scene, xEntCollCheckCallback cb) {
    xEntCollis* coll = ent->collis;
    coll->dyn_start = coll->next_slot;
    xSceneForAllDynamics(scene, cb, ent);
    coll->dyn_end = coll->next_slot;
}

void xEntCollCheckStats(xEnt* ent, xScene* scene, xEntCollCheckCallback cb) {
    xEntCollis* coll = ent->collis;
    coll->stat_start = coll->next_slot;
    xSceneForAllStatics(scene, cb, ent);
    coll->stat_end = coll->next_slot;
}

void xEntCollCheckNPCsByGrid(xEnt* ent, xScene* scene, xEntCollCheckCallback cb) {
    xEntCollis* coll = ent->collis;
    coll->npc_start = coll->next_slot;
    xEntCollCheckOneGrid(ent, scene, cb, &npcs_grid);
    coll->npc_end = coll->next_slot;
}

void xEntCollCheckByGrid(xEnt* ent, xScene* scene, xEntCollCheckCallback cb) {
    xEntCollis* coll = ent->collis;
    // Statics and dynamics share one grid walk, so both ranges name the same records.
    coll->stat_start = coll->dyn_start = coll->next_slot;
    xEntCollCheckOneGrid(ent, scene, cb, &colls_grid);
    xEntCollCheckOneGrid(ent, scene, cb, &colls_oso_grid);
    coll->stat_end = coll->dyn_end = coll->next_slot;
}

void xEntCollCheckEnv(xEnt* ent, xScene* scene) {
    xEntCollis* coll = ent->collis;
    // The level's range covers whatever records the three-slot test opened.
    coll->env_start = coll->next_slot;
    collectLevel(ent, scene);
    coll->env_end = coll->next_slot;
}
