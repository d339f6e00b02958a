// The out-of-bounds rescue.
#pragma once

struct xIniFile;
struct xMat4x3;
struct xScene;

namespace oob_state {
// The rescue's countdown to the grab while the player stands out of bounds (the rescue in its
// out state with its reset timer held); -1 otherwise. The run checks read it; nothing sets it
// until the rescue is built.
inline float out_time = -1.0f;
// Does nothing yet. Once built: reads the rescue's keys of the parsed main INI file; once, at
// start-up.
inline void load_settings(xIniFile&) {} // hook: until zEntPlayerOOBState
// Does nothing yet. Once built: the rescue forgets the scene.
inline void reset() {} // hook: until zEntPlayerOOBState
// Answers false: the rescue never runs yet. Once built: runs the rescue, true while it is
// active.
inline bool update(xScene*, float) { // hook: until zEntPlayerOOBState
    return false;
}
// Does nothing yet. Once built: starts the rescue.
inline void force_start() {} // hook: until zEntPlayerOOBState
// Does nothing yet. Once built: stops the running rescue's current state and starts its grab.
inline void start_grab() {} // hook: until zEntPlayerOOBState
// True while the rescue is active.
inline bool enabled() {
    return false;
}
// While the rescue runs it draws the player itself and returns true.
inline bool render() {
    return false;
}
// Does nothing yet. Once built: draws the rescue's overlay over the finished frame (last in
// the screen effects' render).
inline void fx_render() {} // hook: until zEntPlayerOOBState
// Answers false: the rescue never takes the view over yet, and the caller places the screen.
// Once built: blends the camera matrix toward the rescue's view and places the screen
// itself, true while the rescue camera is active.
inline bool update_camera(xMat4x3*, float) { // hook: until zEntPlayerOOBState
    return false;
}
} // namespace oob_state
