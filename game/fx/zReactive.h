// Reactive animation.
#pragma once

inline void zReactiveSceneEnter() {}
inline void zReactiveReset() {}

inline void zReactiveUpdate(float) {}
inline void zReactiveRender() {}
