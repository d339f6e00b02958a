// Splashes.
#pragma once

inline void zSplashSceneEnter() {}
inline void zSplashUpdate(float) {}
inline void zSplashRender() {}
