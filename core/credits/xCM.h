// The credits sequence.
#pragma once

#include <cstdint>

// Does nothing yet. Once built: advance and draw the credits when they run.
inline void xCMupdate(float) {} // hook: until xCM
inline void xCMrender() {}      // hook: until xCM

struct xBase;
// Does nothing yet. Once built: starts the credits from the credits data (`size` bytes) with
// a time, telling `notify` when they end.
inline void xCMstart(const void*, uint32_t, float, xBase*) {} // hook: until xCM
// Does nothing yet. Once built: stops the credits.
inline void xCMstop() {} // hook: until xCM
// Does nothing yet. Once built: sets the credits' destination rectangle.
inline void xCMsetDest(float, float, float, float) {} // hook: until xCM
