// Fire.
#pragma once

namespace zFire {
// Finds the smoke emitter and explosion type fire uses.
inline void setup() {}
// Marks no flame in use.
inline void reset() {}
} // namespace zFire
