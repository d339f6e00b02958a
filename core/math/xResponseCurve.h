// Response curves: tables of keyed points, each carrying several values, interpolated
// linearly. The curve remembers where its last evaluation ended, so a caller sweeping the
// key steadily pays for one or two comparisons a call instead of a search of the table.
#pragma once

#include <cstdint>

struct xResponseCurve {
    uint32_t valuesPerPoint = 0;
    // The caller's read-only table: each point is its key followed by valuesPerPoint
    // values; keys increase from point to point.
    const float* points = nullptr;
    uint32_t pointCount = 0;
    // The point where the last evaluation ended; the next search starts there.
    mutable uint32_t cursor = 0;

    // Takes a table and puts the cursor back on its first point.
    void reset(uint32_t valuesPerPoint, const float* points, uint32_t pointCount);
    // Writes valuesPerPoint floats to out: the values interpolated at key t between the
    // two points around it. Two keys within 0.00001 of each other give the first point's
    // values unblended. A key before the first point or after the last gives that end
    // point's values; a table of one point gives its values, an empty one writes nothing.
    void eval_linear(float t, float* out) const;
};
