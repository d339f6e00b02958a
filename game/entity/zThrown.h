// Throwable objects.
#pragma once

struct zScene;

// Collects the throwable objects of the scene.
inline void zThrown_Setup(zScene*) {}
