// Splashes.
#pragma once

inline void zSplashUpdate(float) {}
inline void zSplashRender() {}
