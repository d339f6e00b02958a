/*
 * Answers collision questions about a bound by its shape type. shapeType first turns an oriented
 * box without a matrix, or a type byte above the oriented box, into no type, and every test then
 * picks its case from that. The pair tests key their switch on ta + 8 * tb; with types 0 to 4,
 * every ordered pair gets its own number. The yes-or-no tests compare shapes directly. The record
 * tests first reject pairs whose quick-cull codes do not overlap, then hand the shapes to the
 * tests of xCollide.h. The set-up functions keep a box's centre and each bound's quick-cull code
 * in step with its shape, and stored level bounds are unpacked into the native layout.
 */
#include "core/collision/xBound.h"

#include "core/collision/xCollide.h"

#include <cmath>

namespace {

// A row split into its length and unit direction; a vanishing row points up with length 0.
float unitRow(xVec3& row) {
    // A row already of unit length (squared length within 0.00001 of 1) is left untouched and
    // reports 1, which skips the square root. Example: (0, 3, 4) has l2 = 25, so it becomes (0,
    // 0.6, 0.8) and 5 is returned.
    float l2 = row.length2();
    if (std::fabs(l2 - 1.0f) <= 0.00001f)
        return 1.0f;
    if (l2 <= 0.00001f) {
        row = g_Y3;
        return 0.0f;
    }
    float l = xsqrt(l2);
    row /= l;
    return l;
}

void missed(xCollis* c) {
    c->flags &= ~XCOLLIS_HIT;
}

// The bound's type for the tests: an oriented box without its matrix has no shape to test.
uint8_t shapeType(const xBound& b) {
    // Together these checks make the switches below see only types 0 to 4, and never reach a null
    // matrix through an oriented box.
    if (b.type == XBOUND_TYPE_OBB && b.mat == nullptr)
        return XBOUND_TYPE_NONE;
    if (b.type > XBOUND_TYPE_OBB)
        return XBOUND_TYPE_NONE;
    return b.type;
}

xSphere sphereOf(const xBound& b) {
    return {b.sph.center, b.sph.r};
}

xCylinder cylinderOf(const xBound& b) {
    return {b.cyl.center, b.cyl.r, b.cyl.h};
}

// A world point in the frame of the bound's matrix.
xVec3 intoFrame(const xMat4x3& m, const xVec3& p) {
    // The matrix position is taken off first; xMat3x3Tolocal then applies only the 3x3 part.
    xVec3 local;
    const xVec3 rel = p - m.pos;
    xMat3x3Tolocal(&local, &m, &rel);
    return local;
}

bool spheresTouch(const xVec3& a, float ra, const xVec3& b, float rb) {
    // Squared distances avoid a square root, and touching counts. Example: centres 3 apart with
    // radii 1 and 2 give 9 <= 9, a hit.
    const float r = ra + rb;
    return (b - a).length2() <= r * r;
}

bool boxesTouch(const xBox& a, const xBox& b) {
    // The overlap is inclusive on all three axes, so boxes that only share a face touch.
    return a.upper.x >= b.lower.x && a.lower.x <= b.upper.x && a.upper.y >= b.lower.y &&
           a.lower.y <= b.upper.y && a.upper.z >= b.lower.z && a.lower.z <= b.upper.z;
}

// S tested against the bound's sphere B.
void sphereSphereRecord(const xSphere& B, const xSphere& S, xCollis* c) {
    xIsect isect = {};
    iSphereIsectSphere(&B, &S, &isect);
    const float p = isect.penetration;
    // A positive penetration means the spheres are apart; only the hit bit is cleared and the rest
    // of the record stays as it was.
    if (p > 0.0f)
        return missed(c);
    if (isect.containment <= 0.0f)
        c->flags |= XCOLLIS_INSIDE;
    const xVec3& v = isect.vector;
    const float delta = isect.distance;
    c->dist = S.r + p;
    // tohit is also computed when only the heading or the normal is requested, because both are
    // derived from it below.
    if (c->flags & (XCOLLIS_REQ_NORM | XCOLLIS_REQ_TOHIT | XCOLLIS_REQ_HDNG))
        c->tohit = delta == 0.0f ? g_O3 : v * (-c->dist / delta);
    if (c->flags & XCOLLIS_REQ_DEPEN)
        c->depen = delta == 0.0f ? g_O3 : v * (-p / delta);
    if (c->flags & (XCOLLIS_REQ_NORM | XCOLLIS_REQ_HDNG)) {
        xVec3Normalize(&c->hdng, &c->tohit);
        if (c->flags & XCOLLIS_REQ_NORM)
            c->norm = -c->hdng;
    }
    c->flags |= XCOLLIS_HIT;
}

void hitIf(bool hit, xCollis* c) {
    if (hit)
        c->flags |= XCOLLIS_HIT;
    else
        missed(c);
}

} // namespace

void xBoundMakeSphere(xBound& b, const xVec3& centre, float r) {
    b.type = XBOUND_TYPE_SPHERE;
    b.sph.center = centre;
    b.sph.r = r;
    const xSphere s = {centre, r};
    xQuickCullForSphere(&xqc_def_ctrl, &b.qcd, &s);
}

void xBoundUpdate(xBound* b) {
    if (b->type == XBOUND_TYPE_BOX) {
        // The centre of an axis-aligned box is the midpoint of its corners; for an oriented box
        // the local midpoint is taken into the world by its matrix. Example: corners (0, 0, 0) and
        // (2, 4, 6) give (1, 2, 3).
        b->box.center = (b->box.box.upper + b->box.box.lower) * 0.5f;
    } else if (b->type == XBOUND_TYPE_OBB && b->mat != nullptr) {
        xVec3 m = (b->box.box.upper + b->box.box.lower) * 0.5f;
        xMat4x3Toworld(&b->box.center, b->mat, &m);
    }
    // The raw type byte decides here, not shapeType, so an oriented box without a matrix still
    // gets a new quick-cull code while its centre stays old.
    if (b->type != XBOUND_TYPE_NONE)
        xQuickCullForBound(&xqc_def_ctrl, &b->qcd, b);
}

void xBoundGetCenter(const xBound* b, xVec3* out) {
    // Types 1 to 4 all keep the centre first, so one shared read serves each of them.
    if (b->type >= XBOUND_TYPE_SPHERE && b->type <= XBOUND_TYPE_OBB)
        *out = xBoundCenter(*b);
}

void xBoundGetBox(xBox& out, const xBound& b) {
    switch (b.type) {
    case XBOUND_TYPE_SPHERE: {
        // A sphere's box is a cube of half-side r. Example: centre (1, 2, 3) with r = 2 gives
        // lower (-1, 0, 1) and upper (3, 4, 5).
        xVec3 r = {b.sph.r, b.sph.r, b.sph.r};
        out.upper = b.sph.center + r;
        out.lower = b.sph.center - r;
        break;
    }
    case XBOUND_TYPE_BOX:
        out = b.box.box;
        break;
    case XBOUND_TYPE_CYL: {
        // The cylinder's axis is y, so the half height goes on y and the radius on x and z.
        xVec3 r = {b.cyl.r, b.cyl.h, b.cyl.r};
        out.upper = b.cyl.center + r;
        out.lower = b.cyl.center - r;
        break;
    }
    case XBOUND_TYPE_OBB:
        // Without its matrix an oriented box leaves out unchanged.
        if (b.mat != nullptr)
            xBoxInitBoundOBB(&out, &b.box.box, b.mat);
        break;
    default:
        break;
    }
}

void xBoundGetSphere(xSphere& out, const xBound& b) {
    switch (shapeType(b)) {
    case XBOUND_TYPE_SPHERE:
        out = sphereOf(b);
        break;
    case XBOUND_TYPE_BOX:
        out.center = b.box.center;
        // The radius reaches from the centre to the upper corner; that centre is the box's
        // midpoint only after xBoundUpdate.
        out.r = xsqrt((b.box.box.upper - b.box.center).length2());
        break;
    case XBOUND_TYPE_OBB: {
        // Each half extent is stretched by its row's length, so the radius is the half diagonal of
        // the scaled box. Example: half extents (1, 1, 1) with row lengths 2, 1, 1 give sqrt(4 + 1
        // + 1), about 2.45.
        const xVec3 h = (b.box.box.upper - b.box.box.lower) * 0.5f;
        out.center = b.box.center;
        out.r = xsqrt(h.x * h.x * b.mat->right.length2() + h.y * h.y * b.mat->up.length2() +
                      h.z * h.z * b.mat->at.length2());
        break;
    }
    default:
        break;
    }
}

// Bound outlines are a debugging aid of the console's development builds; a release build
// draws none.
void xBoundDraw(const xBound*) {}

// ---- Yes or no ------------------------------------------------------------------------------

bool xBoundHitsBound(const xBound& a, const xBound& b) {
    const uint8_t ta = shapeType(a);
    const uint8_t tb = shapeType(b);
    // Example: a as an oriented box (4) and b as a sphere (1) give 4 + 8 = 12. Any pair with a
    // cylinder matches no case and falls to false.
    switch (ta + 8 * tb) {
    case XBOUND_TYPE_SPHERE + 8 * XBOUND_TYPE_SPHERE:
        return spheresTouch(a.sph.center, a.sph.r, b.sph.center, b.sph.r);
    case XBOUND_TYPE_BOX + 8 * XBOUND_TYPE_SPHERE:
        return xSphereHitsBox(b.sph.center, b.sph.r, a.box.box);
    case XBOUND_TYPE_OBB + 8 * XBOUND_TYPE_SPHERE:
        return xSphereHitsBox(intoFrame(*a.mat, b.sph.center), b.sph.r, a.box.box);
    case XBOUND_TYPE_SPHERE + 8 * XBOUND_TYPE_BOX:
        return xSphereHitsBox(a.sph.center, a.sph.r, b.box.box);
    case XBOUND_TYPE_BOX + 8 * XBOUND_TYPE_BOX:
        return boxesTouch(a.box.box, b.box.box);
    case XBOUND_TYPE_OBB + 8 * XBOUND_TYPE_BOX:
        // The plain box's corners are already in world space, so g_I3 is passed as its frame.
        return xOBBHitsOBB(a.box.box, *a.mat, b.box.box, g_I3);
    case XBOUND_TYPE_SPHERE + 8 * XBOUND_TYPE_OBB:
        return xSphereHitsBox(intoFrame(*b.mat, a.sph.center), a.sph.r, b.box.box);
    case XBOUND_TYPE_BOX + 8 * XBOUND_TYPE_OBB:
        return xOBBHitsOBB(a.box.box, g_I3, b.box.box, *b.mat);
    case XBOUND_TYPE_OBB + 8 * XBOUND_TYPE_OBB:
        return xOBBHitsOBB(a.box.box, *a.mat, b.box.box, *b.mat);
    default:
        return false;
    }
}

bool xSphereHitsBound(const xVec3& centre, float r, const xBound& b) {
    switch (shapeType(b)) {
    case XBOUND_TYPE_SPHERE:
        return spheresTouch(centre, r, b.sph.center, b.sph.r);
    case XBOUND_TYPE_BOX:
        return xSphereHitsBox(centre, r, b.box.box);
    case XBOUND_TYPE_OBB:
        return xSphereHitsBox(intoFrame(*b.mat, centre), r, b.box.box);
    default:
        return false;
    }
}

bool xOBBHitsBound(const xBox& box, const xMat4x3& m, const xBound& b) {
    switch (shapeType(b)) {
    case XBOUND_TYPE_SPHERE:
        // The box lives in m's frame, so the sphere centre is taken into that frame before the
        // axis-aligned test.
        return xSphereHitsBox(intoFrame(m, b.sph.center), b.sph.r, box);
    case XBOUND_TYPE_BOX:
        return xOBBHitsOBB(b.box.box, g_I3, box, m);
    case XBOUND_TYPE_OBB:
        return xOBBHitsOBB(b.box.box, *b.mat, box, m);
    default:
        return false;
    }
}

// ---- Into a result record -------------------------------------------------------------------

void xBoundHitsBound(const xBound* a, const xBound* b, xCollis* c) {
    // The quick-cull codes are a cheap first reject; the shapes are examined only when the codes
    // overlap.
    if (!xQuickCullIsects(&a->qcd, &b->qcd))
        return missed(c);
    // Each type is checked on its own before the pair is formed, so a stray type byte
    // cannot pose as another pair.
    const uint8_t ta = shapeType(*a);
    const uint8_t tb = shapeType(*b);
    switch (ta + 8 * tb) {
    case XBOUND_TYPE_SPHERE + 8 * XBOUND_TYPE_SPHERE:
        // b's sphere is B and a's is S, so dist and the vectors are measured from a's centre
        // toward b's surface.
        return sphereSphereRecord(sphereOf(*b), sphereOf(*a), c);
    case XBOUND_TYPE_BOX + 8 * XBOUND_TYPE_SPHERE: {
        const xSphere s = sphereOf(*b);
        xSphereHitsBox(&s, &a->box.box, c);
        return;
    }
    // A cylinder and a sphere are tested by order: a cylinder as a uses xCylinderHitsSphere, while
    // a cylinder as b uses xSphereHitsVCylinder below.
    case XBOUND_TYPE_CYL + 8 * XBOUND_TYPE_SPHERE: {
        const xCylinder cyl = cylinderOf(*a);
        const xSphere s = sphereOf(*b);
        xCylinderHitsSphere(&cyl, &s, c);
        return;
    }
    case XBOUND_TYPE_OBB + 8 * XBOUND_TYPE_SPHERE: {
        const xSphere s = sphereOf(*b);
        xSphereHitsOBB_nu(&s, &a->box.box, a->mat, c);
        return;
    }
    case XBOUND_TYPE_SPHERE + 8 * XBOUND_TYPE_BOX: {
        const xSphere s = sphereOf(*a);
        xSphereHitsBox(&s, &b->box.box, c);
        return;
    }
    case XBOUND_TYPE_BOX + 8 * XBOUND_TYPE_BOX:
        // Box pairs only set or clear the hit bit; no distance or vector is written.
        return hitIf(boxesTouch(a->box.box, b->box.box), c);
    case XBOUND_TYPE_OBB + 8 * XBOUND_TYPE_BOX:
        return hitIf(Mgc_BoxBoxTest(&b->box.box, &g_I3, &a->box.box, a->mat) != 0, c);
    case XBOUND_TYPE_SPHERE + 8 * XBOUND_TYPE_CYL: {
        const xSphere s = sphereOf(*a);
        const xCylinder cyl = cylinderOf(*b);
        xSphereHitsVCylinder(&s, &cyl, c);
        return;
    }
    case XBOUND_TYPE_SPHERE + 8 * XBOUND_TYPE_OBB: {
        const xSphere s = sphereOf(*a);
        xSphereHitsOBB_nu(&s, &b->box.box, b->mat, c);
        return;
    }
    case XBOUND_TYPE_BOX + 8 * XBOUND_TYPE_OBB:
        return hitIf(Mgc_BoxBoxTest(&a->box.box, &g_I3, &b->box.box, b->mat) != 0, c);
    case XBOUND_TYPE_OBB + 8 * XBOUND_TYPE_OBB:
        return hitIf(Mgc_BoxBoxTest(&a->box.box, a->mat, &b->box.box, b->mat) != 0, c);
    default:
        return;
    }
}

void xSphereHitsBound(const xSphere* s, const xBound* b, xCollis* c) {
    switch (shapeType(*b)) {
    case XBOUND_TYPE_SPHERE:
        // The bound's sphere is B and s is S.
        return sphereSphereRecord(sphereOf(*b), *s, c);
    case XBOUND_TYPE_BOX:
        xSphereHitsBox(s, &b->box.box, c);
        return;
    case XBOUND_TYPE_OBB:
        xSphereHitsOBB_nu(s, &b->box.box, b->mat, c);
        return;
    default:
        return;
    }
}

void xVecHitsBound(const xVec3* p, const xBound* b, xCollis* c) {
    xIsect isect = {};
    switch (shapeType(*b)) {
    case XBOUND_TYPE_SPHERE: {
        const xSphere s = sphereOf(*b);
        iSphereIsectVec(&s, p, &isect);
        break;
    }
    case XBOUND_TYPE_BOX:
        iBoxIsectVec(&b->box.box, p, &isect);
        break;
    case XBOUND_TYPE_OBB: {
        const xVec3 local = intoFrame(*b->mat, *p);
        iBoxIsectVec(&b->box.box, &local, &isect);
        break;
    }
    default:
        // Nothing was measured: a cylinder or a bound of no type holds no point.
        return missed(c);
    }
    // A penetration of zero or less means the point is on or inside the shape.
    hitIf(isect.penetration <= 0.0f, c);
}

void xBoundOBBIsectRay(const xBox* box, const xMat4x3* m, const xRay3* ray, xIsect* out) {
    // Each row is split into a unit direction and its length, and the box extents are multiplied
    // by those lengths. The ray can then be taken into an unscaled frame and keep its own units
    // for the distance. Example: a right row of length 2 turns an x range of -1 to 1 into -2 to 2.
    xMat3x3 unit = *m;
    const float lr = unitRow(unit.right);
    const float lu = unitRow(unit.up);
    const float la = unitRow(unit.at);
    xBox scaled;
    scaled.upper = {box->upper.x * lr, box->upper.y * lu, box->upper.z * la};
    scaled.lower = {box->lower.x * lr, box->lower.y * lu, box->lower.z * la};
    xRay3 local = *ray;
    // Only the origin is offset by the matrix position; the direction is a vector and goes through
    // the rotation alone.
    const xVec3 rel = ray->origin - m->pos;
    xMat3x3Tolocal(&local.origin, &unit, &rel);
    xMat3x3Tolocal(&local.dir, &unit, &ray->dir);
    iBoxIsectRay(&scaled, &local, out);
}

void xBoundHitsModel(const xBound* b, const xModelInstance* model, xCollis* c, uint8_t n, float f) {
    // Only spheres are tested against models; for any other type the records are untouched.
    if (b->type != XBOUND_TYPE_SPHERE)
        return;
    const xSphere s = {b->sph.center, b->sph.r};
    xSphereHitsModel3(&s, model, c, n, f);
}

void xRayHitsBound(const xRay3* ray, const xBound* b, xCollis* c) {
    xRay3 r = *ray;
    xIsect isect = {};
    // The switch uses the raw type byte, so the oriented box case checks its own matrix before
    // using it.
    switch (b->type) {
    case XBOUND_TYPE_SPHERE: {
        const xSphere s = {b->sph.center, b->sph.r};
        iSphereIsectRay(&s, &r, &isect);
        break;
    }
    case XBOUND_TYPE_BOX:
        iBoxIsectRay(&b->box.box, &r, &isect);
        break;
    case XBOUND_TYPE_OBB:
        if (b->mat == nullptr)
            return missed(c);
        xBoundOBBIsectRay(&b->box.box, b->mat, &r, &isect);
        break;
    default:
        // Nothing was measured: a cylinder or a bound of no type stops no ray.
        return missed(c);
    }
    if (isect.penetration > 0.0f)
        return missed(c);
    c->flags |= XCOLLIS_HIT;
    // dist is written only on a hit; a miss leaves the old value.
    c->dist = isect.distance;
}

xBound xBoundFromAsset(const xBoundAsset& stored) {
    // The bound starts zeroed, so a type this does not know keeps an all-zero shape.
    xBound b = {};
    b.qcd = stored.qcd;
    b.type = stored.type;
    // Reads three consecutive stored floats, converted from big-endian, as a vector.
    auto vec = [&](int i) {
        return xVec3{stored.shape[i], stored.shape[i + 1], stored.shape[i + 2]};
    };
    switch (b.type) {
    case XBOUND_TYPE_SPHERE:
        b.sph.center = vec(0);
        b.sph.r = stored.shape[3];
        break;
    case XBOUND_TYPE_CYL:
        b.cyl.center = vec(0);
        b.cyl.r = stored.shape[3];
        b.cyl.h = stored.shape[4];
        break;
    case XBOUND_TYPE_BOX:
    case XBOUND_TYPE_OBB:
        b.box.center = vec(0);
        // The stored layout mirrors the union. The centre is at 0 to 2, a box's upper corner at 3
        // to 5 and its lower at 6 to 8. A sphere's or cylinder's radius is at 3, and the
        // cylinder's half height at 4.
        b.box.box.upper = vec(3);
        b.box.box.lower = vec(6);
        break;
    default:
        break;
    }
    // With no matrix, a stored oriented box counts as no type in the tests until its owner sets
    // mat.
    b.mat = nullptr;
    return b;
}
