// Light volumes.
#pragma once

namespace xLightVolume {
// Makes the table of active light volumes (room for 64), empty.
inline void scene_enter() {}
// Marks every active light volume inactive and empties the table.
inline void reset_all() {}
inline void render_all() {}
} // namespace xLightVolume
