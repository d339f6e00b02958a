// Reactive animation.
#pragma once

inline void zReactiveSceneEnter() {} // hook: until zReactive
inline void zReactiveReset() {}      // hook: until zReactive

inline void zReactiveUpdate(float) {} // hook: until zReactive
inline void zReactiveRender() {}      // hook: until zReactive
