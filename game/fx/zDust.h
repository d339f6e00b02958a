// Dust rings.
#pragma once

// Does nothing yet. Once built: gives the dust-ring chains new random angles.
inline void zDustReset() {}      // hook: until zDust
inline void zDustSceneEnter() {} // hook: until zDust

inline void zDustUpdate(float) {} // hook: until zDust
inline void zDustRender() {}      // hook: until zDust
