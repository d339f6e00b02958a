// The out-of-bounds rescue.
#pragma once

namespace oob_state {
// True while the rescue is active.
inline bool enabled() {
    return false;
}
} // namespace oob_state
