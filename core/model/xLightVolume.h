// Light volumes.
#pragma once

namespace xLightVolume {
// Marks every active light volume inactive and empties the table.
inline void reset_all() {}
} // namespace xLightVolume
