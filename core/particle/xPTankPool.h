// The pool of particle tanks.
#pragma once

inline void xPTankPoolSceneEnter() {}
