// Platforms.
#pragma once

struct xScene;
struct zPlatform;

inline void zPlatform_Reset(zPlatform*, xScene*) {}
