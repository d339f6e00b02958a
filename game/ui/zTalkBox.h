// Talk boxes.
#pragma once

namespace ztalkbox {
inline void reset_all() {}
} // namespace ztalkbox
