/*
 * Defines the shared constant vectors and the out-of-line vector helpers: a dot product, a copy,
 * and two normalizations that share their near-unit and near-zero cases and differ only in how
 * they take the length.
 */
#include "core/math/xVec3.h"

#include <cmath>

const xVec3 xVec3::m_Null = {0.0f, 0.0f, 0.0f};

const xVec3 g_O3 = {0.0f, 0.0f, 0.0f};
const xVec3 g_X3 = {1.0f, 0.0f, 0.0f};
const xVec3 g_Y3 = {0.0f, 1.0f, 0.0f};
const xVec3 g_Z3 = {0.0f, 0.0f, 1.0f};
const xVec3 g_NX3 = {-1.0f, 0.0f, 0.0f};
const xVec3 g_NY3 = {0.0f, -1.0f, 0.0f};
const xVec3 g_NZ3 = {0.0f, 0.0f, -1.0f};
const xVec3 g_Onez = {1.0f, 1.0f, 1.0f};

float xVec3Dot(const xVec3* a, const xVec3* b) {
    return (a->x * b->x + a->y * b->y) + a->z * b->z;
}

void xVec3Copy(xVec3* o, const xVec3* v) {
    *o = *v;
}

float xVec3Normalize(xVec3* o, const xVec3* v) {
    float l2 = (v->x * v->x + v->y * v->y) + v->z * v->z;
    if (std::fabs(l2 - 1.0f) <= 0.00001f) {
        *o = *v;
        return 1.0f;
    }
    if (std::fabs(l2) <= 0.00001f) {
        *o = g_Y3;
        return 0.0f;
    }
    float len = xsqrt(l2);
    *o = *v * (1.0f / len);
    return len;
}

float xVec3NormalizeFast(xVec3* o, const xVec3* v) {
    float l2 = (v->x * v->x + v->y * v->y) + v->z * v->z;
    if (std::fabs(l2 - 1.0f) <= 0.00001f) {
        *o = *v;
        return 1.0f;
    }
    if (std::fabs(l2) <= 0.00001f) {
        *o = g_Y3;
        return 0.0f;
    }
    // The length is the reciprocal of the reciprocal-square-root estimate, with no refinement
    // step, so for l2 = 4 it comes out close to 2 but not always exactly 2.
    float len = iRecipEstimate(iRSqrtEstimate(l2));
    *o = *v * (1.0f / len);
    return len;
}
