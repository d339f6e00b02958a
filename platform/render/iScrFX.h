// Full-screen 2-D drawing.
#pragma once

// Set the kit's states for drawing over the whole screen (no depth test or write, alpha
// blending on), and put them back.
inline void iScrFxBegin() {}
inline void iScrFxEnd() {}
