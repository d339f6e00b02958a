// Action lines.
#pragma once

inline void zActionLineUpdate(float) {}
inline void zActionLineRender() {}
