// The credits sequence.
#pragma once

// Does nothing yet. Once built: advance and draw the credits when they run.
inline void xCMupdate(float) {} // hook: until xCM
inline void xCMrender() {}      // hook: until xCM
