// Reactive animation.
#pragma once

inline void zReactiveSceneEnter() {}
inline void zReactiveReset() {}
