// The out-of-bounds rescue.
#pragma once

struct xIniFile;

namespace oob_state {
// Does nothing yet. Once built: reads the rescue's keys of the parsed main INI file; once, at
// start-up.
inline void load_settings(xIniFile&) {} // hook: until zEntPlayerOOBState
// Does nothing yet. Once built: the rescue forgets the scene.
inline void reset() {} // hook: until zEntPlayerOOBState
// True while the rescue is active.
inline bool enabled() {
    return false;
}
// While the rescue runs it draws the player itself and returns true.
inline bool render() {
    return false;
}
} // namespace oob_state
