// Splashes.
#pragma once

inline void zSplashSceneEnter() {}  // hook: until zSplash
inline void zSplashSceneExit() {}   // hook: until zSplash
inline void zSplashUpdate(float) {} // hook: until zSplash
inline void zSplashRender() {}      // hook: until zSplash
