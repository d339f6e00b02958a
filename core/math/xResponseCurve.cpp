/*
 * Interpolates a caller-owned table of keyed rows; eval_linear resumes its walk from the row the
 * previous call settled on, and reset returns that cursor to zero for a new table.
 */
#include "core/math/xResponseCurve.h"

void xResponseCurve::reset(uint32_t vpp, const float* pts, uint32_t count) {
    valuesPerPoint = vpp;
    points = pts;
    pointCount = count;
    cursor = 0;
}

void xResponseCurve::eval_linear(float t, float* out) const {
    if (points == nullptr || pointCount == 0)
        return;
    const uint32_t stride = valuesPerPoint + 1;
    auto key = [&](uint32_t i) { return points[i * stride]; };
    auto copy = [&](uint32_t i) {
        for (uint32_t v = 0; v < valuesPerPoint; v++)
            out[v] = points[i * stride + 1 + v];
    };
    if (pointCount == 1) {
        cursor = 0;
        copy(0);
        return;
    }

    // Walk from where the last call ended; the walk stays on the table's pairs.
    uint32_t c = cursor < pointCount - 1 ? cursor : pointCount - 2;
    while (c > 0 && t < key(c))
        c--;
    while (c + 2 < pointCount && t > key(c + 1))
        c++;
    cursor = c;

    const float k0 = key(c);
    const float d = key(c + 1) - k0;
    if (d >= -0.00001f && d <= 0.00001f) {
        copy(c);
        return;
    }
    float u = (t - k0) / d;
    if (u < 0.0f)
        u = 0.0f;
    else if (u > 1.0f)
        u = 1.0f;
    const float* a = points + c * stride + 1;
    const float* b = a + stride;
    for (uint32_t v = 0; v < valuesPerPoint; v++)
        out[v] = a[v] + u * (b[v] - a[v]);
}
