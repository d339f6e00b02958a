/*
 * Turns shapes into byte codes on a lattice. xQuickCullInit derives each axis's scale and centre
 * from a world box. Each shape form reduces its shape to two corner points, and codeOfCorners maps
 * every coordinate to a clamped byte cell and orders the pair per axis. Codes compare only when
 * made against the same control; the two-argument forms use xqc_def_ctrl.
 */
#include "core/collision/xQuickCull.h"

#include "core/collision/xBound.h"
#include "core/math/xMath3.h"

// As a zero-initialised global it has every scale at 0 before any init, so every finite coordinate
// lands in cell 0.
xQCControl xqc_def_ctrl;

namespace {

// Clamped while still a float: converting a value outside the integer's range (a huge or
// infinite coordinate) or a NaN is undefined, so those land in the border cells first.
int8_t cellOf(float v, float scale, float center) {
    // On a world x of -50..50 the scale is 1.27 and the centre about 0.39, so x 10 gives 12.2,
    // cell 12, and x -10 gives -13.2, cell -13.
    float t = scale * (v - center);
    if (!(t >= -127.0f))
        t = -127.0f;
    else if (t > 127.0f)
        t = 127.0f;
    return static_cast<int8_t>(t);
}

void codeOfCorners(const xQCControl* c, xQCData* q, const xVec3& a, const xVec3& b) {
    const int8_t ax = cellOf(a.x, c->scale_x, c->center_x);
    const int8_t ay = cellOf(a.y, c->scale_y, c->center_y);
    const int8_t az = cellOf(a.z, c->scale_z, c->center_z);
    const int8_t bx = cellOf(b.x, c->scale_x, c->center_x);
    const int8_t by = cellOf(b.y, c->scale_y, c->center_y);
    const int8_t bz = cellOf(b.z, c->scale_z, c->center_z);
    // Taking the min and max per axis makes the code independent of which corner is given first.
    q->xmin = ax < bx ? ax : bx;
    q->ymin = ay < by ? ay : by;
    q->zmin = az < bz ? az : bz;
    q->zmin_dup = q->zmin;
    q->xmax = ax < bx ? bx : ax;
    q->ymax = ay < by ? by : ay;
    q->zmax = az < bz ? bz : az;
    q->zmax_dup = q->zmax;
}

} // namespace

void xQuickCullInit(xQCControl* c, const xBox* world) {
    c->world_xmin = world->lower.x;
    c->world_ymin = world->lower.y;
    c->world_zmin = world->lower.z;
    c->world_xmax = world->upper.x;
    c->world_ymax = world->upper.y;
    c->world_zmax = world->upper.z;
    c->world_xsz = c->world_xmax - c->world_xmin;
    c->world_ysz = c->world_ymax - c->world_ymin;
    c->world_zsz = c->world_zmax - c->world_zmin;
    // One flat or inverted axis sets all three sizes to 1: a box 100 wide on x but flat on y still
    // gets scale 127 on x.
    if (c->world_xsz <= 0.0f || c->world_ysz <= 0.0f || c->world_zsz <= 0.0f) {
        c->world_xsz = 1.0f;
        c->world_ysz = 1.0f;
        c->world_zsz = 1.0f;
    }
    c->scale_x = 127.0f / c->world_xsz;
    c->scale_y = 127.0f / c->world_ysz;
    c->scale_z = 127.0f / c->world_zsz;
    // Raising the centre by half a cell makes the scaled coordinate scale * (v - middle) - 0.5.
    c->center_x = (c->world_xmin + c->world_xmax) * 0.5f + 0.5f / c->scale_x;
    c->center_y = (c->world_ymin + c->world_ymax) * 0.5f + 0.5f / c->scale_y;
    c->center_z = (c->world_zmin + c->world_zmax) * 0.5f + 0.5f / c->scale_z;
}

void xQuickCullForBox(xQCControl* c, xQCData* q, const xBox* b) {
    codeOfCorners(c, q, b->lower, b->upper);
}

void xQuickCullForSphere(xQCControl* c, xQCData* q, const xSphere* s) {
    const float e = s->r + 0.05f;
    const xVec3 ext = {e, e, e};
    codeOfCorners(c, q, s->center - ext, s->center + ext);
}

void xQuickCullForLine(xQCControl* c, xQCData* q, const xLine3* l) {
    codeOfCorners(c, q, l->p1, l->p2);
}

void xQuickCullForRay(xQCControl* c, xQCData* q, const xRay3* r) {
    const bool useMin = (r->flags & XRAY3_USE_MIN) != 0;
    const xVec3 start = useMin ? r->origin + r->dir * r->min_t : r->origin;
    xVec3 span = r->dir;
    // Without the maximum in force the end is the start plus dir itself, one length of dir beyond
    // the start.
    if (r->flags & XRAY3_USE_MAX)
        span = r->dir * (useMin ? r->max_t - r->min_t : r->max_t);
    codeOfCorners(c, q, start, start + span);
}

void xQuickCullForOBB(xQCControl* c, xQCData* q, const xBox* b, const xMat4x3* m) {
    xBox world;
    xBoxInitBoundOBB(&world, b, m);
    xQuickCullForBox(c, q, &world);
}

void xQuickCullForBound(xQCControl* c, xQCData* q, const xBound* b) {
    switch (b->type) {
    case XBOUND_TYPE_SPHERE: {
        const xSphere s = {b->sph.center, b->sph.r};
        xQuickCullForSphere(c, q, &s);
        break;
    }
    case XBOUND_TYPE_BOX:
        xQuickCullForBox(c, q, &b->box.box);
        break;
    case XBOUND_TYPE_CYL: {
        xBox box;
        xBoundGetBox(box, *b);
        xQuickCullForBox(c, q, &box);
        break;
    }
    case XBOUND_TYPE_OBB:
        if (b->mat != nullptr)
            xQuickCullForOBB(c, q, &b->box.box, b->mat);
        break;
    default:
        break;
    }
}

void xQuickCullForEverything(xQCData* q) {
    *q = {-128, -128, -128, -128, 127, 127, 127, 127};
}

uint32_t xQuickCullIsects(const xQCData* a, const xQCData* b) {
    // Both ends are inclusive, so x ranges 3..5 and 5..9 overlap.
    return a->xmin <= b->xmax && a->ymin <= b->ymax && a->zmin <= b->zmax && b->xmin <= a->xmax &&
                   b->ymin <= a->ymax && b->zmin <= a->zmax
               ? 1
               : 0;
}

void xQuickCullForBox(xQCData* q, const xBox* b) {
    xQuickCullForBox(&xqc_def_ctrl, q, b);
}

void xQuickCullForRay(xQCData* q, const xRay3* r) {
    xQuickCullForRay(&xqc_def_ctrl, q, r);
}
