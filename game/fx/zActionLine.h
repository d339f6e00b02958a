// Action lines: speed streaks drawn over the picture.
#pragma once

// Empties the action-line table and finds its texture; at every scene load.
inline void zActionLineInit() {}
inline void zActionLineUpdate(float) {}
inline void zActionLineRender() {}
