// Colours.
#pragma once

#include <cstdint>

struct xColor_tag {
    uint8_t r, g, b, a;
};

// A colour of floats, 0 to 1 each.
struct _xFColor {
    float r, g, b, a;
};

inline const xColor_tag g_BLACK = {0, 0, 0, 255};
inline const xColor_tag g_CLEAR = {0, 0, 0, 0};
