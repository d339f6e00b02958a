/*
 * Vector helpers and affine matrices whose rows are right, up, at and pos. Points are row vectors:
 * p' = x*right + y*up + z*at + pos. The flags record what is known of a matrix (orthonormal,
 * identity), and each operation sets or clears them. Rotate, translate and scale build a matrix
 * and merge it into the target through combine, as replace, pre- or post-concatenation. Functions
 * build their result in a local before storing it, so the output may be one of the inputs.
 */
#include "host/gfx/hostRwMatrix.h"

#include "host/gfx/hostRwEngine.h"

#include <cmath>

RwReal RwV3dLength(const RwV3d* v) {
    return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
}

RwReal RwV3dDotProduct(const RwV3d* a, const RwV3d* b) {
    return a->x * b->x + a->y * b->y + a->z * b->z;
}

void RwV3dCrossProduct(RwV3d* out, const RwV3d* a, const RwV3d* b) {
    // The result is built in a temporary so that out may be a or b.
    RwV3d r{a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
    *out = r;
}

void RwV3dAdd(RwV3d* out, const RwV3d* a, const RwV3d* b) {
    *out = {a->x + b->x, a->y + b->y, a->z + b->z};
}

void RwV3dSub(RwV3d* out, const RwV3d* a, const RwV3d* b) {
    *out = {a->x - b->x, a->y - b->y, a->z - b->z};
}

void RwV3dScale(RwV3d* out, const RwV3d* a, RwReal s) {
    *out = {a->x * s, a->y * s, a->z * s};
}

RwReal RwV3dNormalize(RwV3d* out, const RwV3d* in) {
    RwReal len = RwV3dLength(in);
    // A zero-length input gives the zero vector and returns 0; RwMatrixOrthoNormalize tests that
    // 0.
    if (len > 0.0f) {
        RwReal k = 1.0f / len;
        *out = {in->x * k, in->y * k, in->z * k};
    } else {
        *out = {0.0f, 0.0f, 0.0f};
    }
    return len;
}

RwV3d* RwV3dTransformPoints(RwV3d* out, const RwV3d* in, RwInt32 count, const RwMatrix* m) {
    for (RwInt32 i = 0; i < count; i++) {
        // Each point is read before its slot is written, so out may equal in.
        RwV3d p = in[i];
        // With identity rows and pos (1,2,3), the point (0,0,0) maps to (1,2,3).
        out[i] = {p.x * m->right.x + p.y * m->up.x + p.z * m->at.x + m->pos.x,
                  p.x * m->right.y + p.y * m->up.y + p.z * m->at.y + m->pos.y,
                  p.x * m->right.z + p.y * m->up.z + p.z * m->at.z + m->pos.z};
    }
    return out;
}

RwV3d* RwV3dTransformVectors(RwV3d* out, const RwV3d* in, RwInt32 count, const RwMatrix* m) {
    for (RwInt32 i = 0; i < count; i++) {
        RwV3d p = in[i];
        // Directions ignore pos, so a translation leaves them unchanged.
        out[i] = {p.x * m->right.x + p.y * m->up.x + p.z * m->at.x,
                  p.x * m->right.y + p.y * m->up.y + p.z * m->at.y,
                  p.x * m->right.z + p.y * m->up.z + p.z * m->at.z};
    }
    return out;
}

RwMatrix* RwMatrixCreate() {
    RwMatrix* m = static_cast<RwMatrix*>(RwMalloc(sizeof(RwMatrix), 0));
    if (m)
        RwMatrixSetIdentity(m);
    return m;
}

RwBool RwMatrixDestroy(RwMatrix* m) {
    RwFree(m);
    return 1;
}

void RwMatrixSetIdentity(RwMatrix* m) {
    *m = RwMatrix{};
    m->right.x = m->up.y = m->at.z = 1.0f;
    m->flags = rwMATRIXTYPEORTHONORMAL | rwMATRIXINTERNALIDENTITY;
}

void RwMatrixCopy(RwMatrix* dst, const RwMatrix* src) {
    *dst = *src;
}

RwMatrix* RwMatrixMultiply(RwMatrix* dst, const RwMatrix* a, const RwMatrix* b) {
    // Each row of a is transformed by b, so a applies first. The result is built in r so that dst
    // may alias either input.
    RwMatrix r{};
    RwV3dTransformVectors(&r.right, &a->right, 1, b);
    RwV3dTransformVectors(&r.up, &a->up, 1, b);
    RwV3dTransformVectors(&r.at, &a->at, 1, b);
    RwV3dTransformPoints(&r.pos, &a->pos, 1, b);
    // The result keeps only the flags both inputs share; the identity bit survives only when both
    // are identities.
    r.flags = a->flags & b->flags & ~rwMATRIXINTERNALIDENTITY;
    if ((a->flags & b->flags) & rwMATRIXINTERNALIDENTITY)
        r.flags |= rwMATRIXINTERNALIDENTITY;
    *dst = r;
    return dst;
}

RwMatrix* RwMatrixInvert(RwMatrix* dst, const RwMatrix* src) {
    const RwMatrix s = *src;
    // Rows of the 3x3 part; its inverse is the adjugate over the determinant.
    RwReal a = s.right.x, b = s.right.y, c = s.right.z;
    RwReal d = s.up.x, e = s.up.y, f = s.up.z;
    RwReal g = s.at.x, h = s.at.y, i = s.at.z;
    // These are the cofactors of the first row, and the determinant expands along it.
    RwReal co0 = e * i - f * h, co1 = f * g - d * i, co2 = d * h - e * g;
    RwReal det = a * co0 + b * co1 + c * co2;
    // A singular or non-finite matrix gives the identity, with pos zeroed.
    if (det == 0.0f || !std::isfinite(det)) {
        RwMatrixSetIdentity(dst);
        return dst;
    }
    RwReal k = 1.0f / det;
    RwMatrix r{};
    // Each entry is the adjugate over det. For diag(2,4,8): co0 = 32, det = 64, and right.x = 0.5.
    r.right = {co0 * k, (c * h - b * i) * k, (b * f - c * e) * k};
    r.up = {co1 * k, (a * i - c * g) * k, (c * d - a * f) * k};
    r.at = {co2 * k, (b * g - a * h) * k, (a * e - b * d) * k};
    RwV3d negPos{-s.pos.x, -s.pos.y, -s.pos.z};
    // The inverse's translation is -pos through the inverted 3x3. A pure translation by (1,2,3)
    // inverts to (-1,-2,-3).
    RwV3dTransformVectors(&r.pos, &negPos, 1, &r);
    // The source's flags are copied as they are.
    r.flags = s.flags;
    *dst = r;
    return dst;
}

namespace {

RwReal dot3(const RwV3d& a, const RwV3d& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Unit rows at right angles, right = up x at, all within float rounding.
bool alreadyOrthoNormal(const RwMatrix& m) {
    // The tolerance applies to squared lengths, dot products and the cross-product check.
    constexpr RwReal eps = 1e-5f;
    RwV3d cross;
    RwV3dCrossProduct(&cross, &m.up, &m.at);
    return std::fabs(dot3(m.right, m.right) - 1.0f) <= eps &&
           std::fabs(dot3(m.up, m.up) - 1.0f) <= eps && std::fabs(dot3(m.at, m.at) - 1.0f) <= eps &&
           std::fabs(dot3(m.right, m.up)) <= eps && std::fabs(dot3(m.right, m.at)) <= eps &&
           std::fabs(dot3(m.up, m.at)) <= eps && std::fabs(cross.x - m.right.x) <= eps &&
           std::fabs(cross.y - m.right.y) <= eps && std::fabs(cross.z - m.right.z) <= eps;
}

} // namespace

// Rows that are orthonormal already stay as they are, bit for bit, so a matrix handed in
// again and again does not drift with rebuilding.
RwMatrix* RwMatrixOrthoNormalize(RwMatrix* dst, const RwMatrix* src) {
    // Working on a copy lets dst be src.
    RwMatrix r = *src;
    if (alreadyOrthoNormal(r)) {
        r.flags = (r.flags & ~rwMATRIXINTERNALIDENTITY) | rwMATRIXTYPEORTHONORMAL;
        *dst = r;
        return dst;
    }
    // The at row keeps its direction; right and up are rebuilt around it.
    RwV3dNormalize(&r.at, &r.at);
    RwV3d right;
    RwV3dCrossProduct(&right, &r.up, &r.at);
    // When up is parallel to at, the cross product is zero and right falls back to (1,0,0).
    if (RwV3dNormalize(&r.right, &right) == 0.0f)
        r.right = {1.0f, 0.0f, 0.0f};
    // Since at and right are unit length and at right angles, their cross product is a unit up at
    // right angles to both.
    RwV3dCrossProduct(&r.up, &r.at, &r.right);
    r.flags = (r.flags & ~rwMATRIXINTERNALIDENTITY) | rwMATRIXTYPEORTHONORMAL;
    *dst = r;
    return dst;
}

namespace {

// Pre-concatenation gives m = t x m, so t applies first; post-concatenation gives m = m x t, so t
// applies after. Any other op leaves m unchanged.
RwMatrix* combine(RwMatrix* m, const RwMatrix* t, RwOpCombineType op) {
    switch (op) {
    case rwCOMBINEREPLACE:
        *m = *t;
        break;
    case rwCOMBINEPRECONCAT:
        RwMatrixMultiply(m, t, m);
        break;
    case rwCOMBINEPOSTCONCAT:
        RwMatrixMultiply(m, m, t);
        break;
    }
    return m;
}

} // namespace

RwMatrix* RwMatrixRotate(RwMatrix* m, const RwV3d* axis, RwReal degrees, RwOpCombineType op) {
    RwV3d n;
    RwV3dNormalize(&n, axis);
    RwReal rad = degrees * 3.14159265358979f / 180.0f;
    RwReal c = std::cos(rad), s = std::sin(rad), t = 1.0f - c;
    RwMatrix r{};
    // A positive angle turns counter-clockwise seen from the positive end of the axis.
    r.right = {t * n.x * n.x + c, t * n.x * n.y + s * n.z, t * n.x * n.z - s * n.y};
    r.up = {t * n.x * n.y - s * n.z, t * n.y * n.y + c, t * n.y * n.z + s * n.x};
    r.at = {t * n.x * n.z + s * n.y, t * n.y * n.z - s * n.x, t * n.z * n.z + c};
    r.flags = rwMATRIXTYPEORTHONORMAL;
    return combine(m, &r, op);
}

RwMatrix* RwMatrixTranslate(RwMatrix* m, const RwV3d* t, RwOpCombineType op) {
    RwMatrix r;
    RwMatrixSetIdentity(&r);
    r.pos = *t;
    // The 3x3 part stays the identity, so the matrix is orthonormal, but the identity flag is
    // dropped.
    r.flags = rwMATRIXTYPEORTHONORMAL;
    return combine(m, &r, op);
}

RwMatrix* RwMatrixScale(RwMatrix* m, const RwV3d* s, RwOpCombineType op) {
    RwMatrix r;
    RwMatrixSetIdentity(&r);
    r.right.x = s->x;
    r.up.y = s->y;
    r.at.z = s->z;
    // A scale may be non-uniform, so nothing is assumed of the result.
    r.flags = 0;
    return combine(m, &r, op);
}

RwMatrix* RwMatrixUpdate(RwMatrix* m) {
    // Clearing these bits makes later operations treat the matrix as general.
    m->flags &= ~(rwMATRIXTYPEMASK | rwMATRIXINTERNALIDENTITY);
    return m;
}
