// Splashes.
#pragma once

inline void zSplashSceneEnter() {}
