// The out-of-bounds rescue.
#pragma once

namespace oob_state {
// True while the rescue is active.
inline bool enabled() {
    return false;
}
// While the rescue runs it draws the player itself and returns true.
inline bool render() {
    return false;
}
} // namespace oob_state
