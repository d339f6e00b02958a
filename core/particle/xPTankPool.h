// The pool of particle tanks that effects borrow for a while.
#pragma once

inline void xPTankPoolSceneEnter() {}
inline void xPTankPoolRender() {}
