// Light volumes.
#pragma once

namespace xLightVolume {
// Does nothing yet. Once built: makes the table of active light volumes (room for 64), empty.
inline void scene_enter() {} // hook: until xLightVolume
inline void scene_exit() {}  // hook: until xLightVolume
// Does nothing yet. Once built: marks every active light volume inactive and empties the table.
inline void reset_all() {}  // hook: until xLightVolume
inline void render_all() {} // hook: until xLightVolume
} // namespace xLightVolume
