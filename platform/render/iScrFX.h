// Full-screen 2-D drawing.
#pragma once

// Does nothing yet. Once built: set the kit's states for drawing over the whole screen (no depth
// test or write, alpha blending on), and put them back.
inline void iScrFxBegin() {} // hook: until iScrFX
inline void iScrFxEnd() {}   // hook: until iScrFX

struct RwCamera;

// Do nothing yet. Once built: register and unregister the main render camera with the
// screen effects, and draw the screen effects at the end of its frame.
inline void iScrFxCameraCreated(RwCamera*) {}   // hook: until iScrFX
inline void iScrFxCameraDestroyed(RwCamera*) {} // hook: until iScrFX
inline void iScrFxCameraEndScene(RwCamera*) {}  // hook: until iScrFX
