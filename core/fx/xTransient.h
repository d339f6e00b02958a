// Transient effects.
#pragma once

#include "core/math/xMath3.h"

namespace xTransient {
// Does nothing yet. Once built: makes the tree of transient effects over the box.
inline void scene_enter(const xBox&) {} // hook: until xTransient
inline void reset() {}                  // hook: until xTransient
} // namespace xTransient
