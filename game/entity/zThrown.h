// Throwable objects.
#pragma once

#include <cstdint>

struct zScene;

// The throwable objects found by the set-up; the scene load clears it.
inline uint32_t zThrownCount = 0;

// Does nothing yet. Once built: collects the throwable objects of the scene.
inline void zThrown_Setup(zScene*) {} // hook: until zThrown
