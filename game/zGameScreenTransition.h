// The plain loading screen that brackets a scene load: begun before loading, updated
// between load steps with a progress value and a text, ended after loading.
#pragma once

inline void zGameScreenTransitionBegin() {}                    // hook: until zGameScreenTransition
inline void zGameScreenTransitionUpdate(float, const char*) {} // hook: until zGameScreenTransition
inline void zGameScreenTransitionEnd() {}                      // hook: until zGameScreenTransition
