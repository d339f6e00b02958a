// Dust rings.
#pragma once

// Does nothing yet. Once built: gives the dust-ring chains new random angles.
inline void zDustReset() {}      // hook: until zDust
inline void zDustSceneEnter() {} // hook: until zDust

inline void zDustUpdate(float) {} // hook: until zDust
inline void zDustRender() {}      // hook: until zDust

struct xVec3;
// A dust ring kicked up around a point.
class zDustRingEmitter {
  public:
    // Does nothing yet. Once built: starts the ring.
    void activate() {} // hook: until zDust
    // Does nothing yet. Once built: ends the ring.
    void deactivate() {} // hook: until zDust
    // Does nothing yet. Once built: raises dust at `pos` with a force.
    void kickup(const xVec3&, float, float) {} // hook: until zDust
};
