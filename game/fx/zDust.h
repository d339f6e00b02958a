// Dust rings.
#pragma once

// Gives the dust-ring chains new random angles.
inline void zDustReset() {}
inline void zDustSceneEnter() {}

inline void zDustUpdate(float) {}
inline void zDustRender() {}
