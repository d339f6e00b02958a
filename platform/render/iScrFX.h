// Full-screen 2-D drawing.
#pragma once

// Does nothing yet. Once built: set the kit's states for drawing over the whole screen (no depth
// test or write, alpha blending on), and put them back.
inline void iScrFxBegin() {} // hook: until iScrFX
inline void iScrFxEnd() {}   // hook: until iScrFX
