// The credits sequence.
#pragma once

// Advance and draw the credits when they run.
inline void xCMupdate(float) {}
inline void xCMrender() {}
