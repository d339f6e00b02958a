// Ribbon effects.
#pragma once

namespace xFXRibbon {
inline void scene_enter() {}
} // namespace xFXRibbon
