// Transient effects.
#pragma once

#include "core/math/xMath3.h"

namespace xTransient {
// Makes the tree of transient effects over the box.
inline void scene_enter(const xBox&) {}
inline void reset() {}
} // namespace xTransient
