// Throwable objects.
#pragma once

#include <cstdint>

struct zScene;

// The throwable objects found by the set-up; the scene load clears it.
inline uint32_t zThrownCount = 0;

// Collects the throwable objects of the scene.
inline void zThrown_Setup(zScene*) {}
