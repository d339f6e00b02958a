// The plain loading screen that brackets a scene load: begun before loading, updated
// between load steps with a progress value and a text, ended after loading.
#pragma once

inline void zGameScreenTransitionBegin() {}
inline void zGameScreenTransitionUpdate(float, const char*) {}
inline void zGameScreenTransitionEnd() {}
