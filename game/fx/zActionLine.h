// Action lines: speed streaks drawn over the picture.
#pragma once

// Does nothing yet. Once built: empties the action-line table and finds its texture; at every scene
// load.
inline void zActionLineInit() {}        // hook: until zActionLine
inline void zActionLineUpdate(float) {} // hook: until zActionLine
inline void zActionLineRender() {}      // hook: until zActionLine
