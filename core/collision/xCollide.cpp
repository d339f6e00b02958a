#include "core/collision/xCollide.h"

#include "core/collision/xBound.h"
#include "core/collision/xGrid.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/scene/xScene.h"
#include "host/gfx/hostRpClump.h"
#include "platform/math/iMath3.h"

#include <algorithm>
#include <cmath>

float nsn_angle = 0.5235988f;

void xEntCollide(xEnt*, xScene*, float) {}

bool xRayHitsModel(const xRay3*, xModelInstance*, xCollis* c) {
    c->flags |= XCOLLIS_HIT; // hook: until model triangle tests
    return true;
}

void xRayHitsEnv(const xRay3*, xEnv*, xCollis* c) {
    c->flags &= ~XCOLLIS_HIT; // hook: until level geometry
}

namespace {

// The filtered per-entity test; it never stops the walk, and the later of two hits at the
// same distance wins.
struct cb_ray_hits_ent {
    const xRay3* ray;
    xCollis* coll;
    uint8_t chk;
    uint8_t types;
    uint32_t request;

    bool operator()(xEnt* ent) {
        if ((ent->collCheckMask & chk) == 0 || (ent->collisionType & types) == 0)
            return true;
        if (request & 0x4000) {
            // Only visible entities; the surface asset's say in this is not read yet.
            if ((ent->flags & 0x85) != 1)
                return true;
        }
        xCollis scratch{};
        scratch.flags = ent->collisionLevel == 5 ? XCOLLIS_REQ_DIST : request;
        xRayHitsBound(ray, &ent->bound, &scratch);
        if (!(scratch.flags & XCOLLIS_HIT) || scratch.dist > coll->dist)
            return true;
        if (ent->collisionLevel == 5) {
            scratch.flags = request;
            if (!xRayHitsModel(ray, ent->model, &scratch) || !(scratch.flags & XCOLLIS_HIT) ||
                scratch.dist > coll->dist)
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

void xRayHitsSceneFlags(xScene* scene, xRay3* ray, xCollis* c, uint8_t chk, uint8_t types) {
    c->flags = (c->flags & ~XCOLLIS_HIT) | XCOLLIS_REQ_DIST;
    c->dist = 1e38f;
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
    bound.box.box.upper = {std::max(start.x, end.x), std::max(start.y, end.y),
                           std::max(start.z, end.z)};
    bound.box.box.lower = {std::min(start.x, end.x), std::min(start.y, end.y),
                           std::min(start.z, end.z)};
    bound.box.center = (bound.box.box.upper + bound.box.box.lower) * 0.5f;
    xQuickCullForRay(&bound.qcd, ray);

    if (types & 0x06) {
        xGridCheckBound(colls_grid, bound, bound.qcd, cb);
        xGridCheckBound(colls_oso_grid, bound, bound.qcd, cb);
    }
    if (types & 0x08)
        xGridCheckBound(npcs_grid, bound, bound.qcd, cb);
    if (types & 0x20) {
        xCollis scratch{};
        scratch.flags = c->flags;
        scratch.dist = 1e38f;
        xRayHitsEnv(ray, scene != nullptr ? scene->env : nullptr, &scratch);
        if ((scratch.flags & XCOLLIS_HIT) && scratch.dist < c->dist) {
            *c = scratch;
            c->optr = nullptr;
            c->mptr = nullptr;
        }
    }
}

// ---- Direction slots ----------------------------------------------------------------------

namespace {

xCollideGameHooks sHooks = {};

// A hit on an entity whose model's surface says so cannot be stood on; the level can.
bool standAllowed(const xCollis* coll) {
    if (coll->optr == nullptr || coll->mptr == nullptr || coll->mptr->Surface == nullptr ||
        sHooks.surfaceStandOn == nullptr)
        return true;
    return sHooks.surfaceStandOn(coll->mptr->Surface) != 0;
}

bool steep(const xVec3& v) {
    return v.y * v.y > v.x * v.x + v.z * v.z;
}

// The horizontal quadrant of v around the orientation; ties between two quadrants go to
// ahead or behind.
uint32_t quadrantSlot(const xVec3& v, const xMat3x3& m) {
    const float R = m.right.x * v.x + m.right.z * v.z;
    const float A = m.at.x * v.x + m.at.z * v.z;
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

void xCollideSetGameHooks(const xCollideGameHooks& hooks) {
    sHooks = hooks;
}

uint32_t xCollideGetCollsIdx(const xCollis* coll, const xVec3* tohit, const xMat3x3* mat) {
    if (!(coll->flags & XCOLLIS_NOSTAND) && steep(*tohit) && standAllowed(coll))
        return tohit->y < 0.0f ? XCOLLIS_SLOT_FLOOR : XCOLLIS_SLOT_CEILING;
    return quadrantSlot(*tohit, *mat);
}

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
    if (ax >= ay && ax >= az) {
        num = v.x;
        den = w.x;
    } else if (ay >= az) {
        num = v.y;
        den = w.y;
    }
    return std::fabs(den) <= kTriEpsilon ? 0.0f : num / den;
}

} // namespace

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

    tri.r = dominantRatio(p - v[0], q - v[0]);
    tri.d = dominantRatio(q - v[1], f);
}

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

    const xVec3 a = w[0] + (w[1] - w[0]) * tri.r;
    const xVec3 b = w[0] + (w[2] - w[0]) * tri.r;
    const xVec3 pt = a + (b - a) * tri.d;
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

void missed(xCollis* c) {
    c->flags &= ~XCOLLIS_HIT;
}

// The local direction v turned into the world by the unit rows of m.
xVec3 rowsToWorld(const xMat3x3& m, const xVec3& v) {
    return m.right * v.x + m.up * v.y + m.at * v.z;
}

} // namespace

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
    if (outside == 1)
        return last <= r;
    return sum <= r * r;
}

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
        if (c->flags & XCOLLIS_REQ_NORM)
            c->norm = -c->hdng;
    }
    c->flags |= XCOLLIS_HIT;
    return 1;
}

uint32_t xBoxHitsSphere(const xBox* box, const xSphere* s, xCollis* c) {
    return xSphereHitsBox(s, box, c);
}

uint32_t xSphereHitsOBB_nu(const xSphere* s, const xBox* box, const xMat4x3* m, xCollis* c) {
    // The box is tested in its own frame with unit rows; each row's length scales the box
    // along that axis instead.
    xMat3x3 unit = {};
    const float sx = xVec3Normalize(&unit.right, &m->right);
    const float sy = xVec3Normalize(&unit.up, &m->up);
    const float sz = xVec3Normalize(&unit.at, &m->at);
    const xBox scaled = {{box->upper.x * sx, box->upper.y * sy, box->upper.z * sz},
                         {box->lower.x * sx, box->lower.y * sy, box->lower.z * sz}};
    xSphere local;
    const xVec3 rel = s->center - m->pos;
    xMat3x3Tolocal(&local.center, &unit, &rel);
    local.r = s->r;
    if (!xSphereHitsBox(&local, &scaled, c))
        return 0;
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
        const xVec3 n = sphereSide ? xVec3{dx, 0.0f, dz} : xVec3{-dx, 0.0f, -dz};
        c->norm = len >= 0.00001f ? n * (1.0f / len) : g_O3;
    }
    if (flags & (XCOLLIS_REQ_DIST | XCOLLIS_REQ_TOHIT | XCOLLIS_REQ_DEPEN))
        c->dist = reach - xsqrt(q);
    if (flags & XCOLLIS_REQ_TOHIT) {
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
        if (std::fabs(s - 1.0f) > 0.000001f && s > 0.00001f) {
            const float len = xsqrt(s);
            o.axis[k] = *rows[k] * (1.0f / len);
            o.e[k] *= len;
        }
    }
    return o;
}

} // namespace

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

uint32_t xBoxHitsObb(const xBox* box, const xBox* obox, const xMat4x3* m, xCollis* c) {
    if (Mgc_BoxBoxTest(box, &g_I3, obox, m) == 0) {
        missed(c);
        return 0;
    }
    c->flags |= XCOLLIS_HIT;
    return 1;
}
