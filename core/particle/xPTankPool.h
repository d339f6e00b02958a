// The pool of particle tanks that effects borrow for a while.
#pragma once

inline void xPTankPoolSceneEnter() {} // hook: until xPTankPool
inline void xPTankPoolSceneExit() {}  // hook: until xPTankPool
inline void xPTankPoolRender() {}     // hook: until xPTankPool
