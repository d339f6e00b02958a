// The rendering kit's quaternion toolkit: the quaternion type and the slerp cache that
// animation blending prepares once per pair of orientations.
#pragma once

#include "host/gfx/hostRwTypes.h"

// x, y, z in imag, w in real; the same layout as the engine's xQuat.
struct RtQuat {
    RwV3d imag;
    RwReal real;
};

// Two end points made ready for a slerp along the shorter arc, and the angle between them.
// When the angle is not nearly zero both end points are divided by sin(omega), so the
// slerp is raFrom * sin((1 - u) * omega) + raTo * sin(u * omega); when it is nearly zero
// they are the inputs (the second one turned to the same hemisphere) and a linear blend
// raFrom * (1 - u) + raTo * u serves.
struct RtQuatSlerpCache {
    RtQuat raFrom;
    RtQuat raTo;
    RwReal omega;
    RwBool nearlyZeroOm;
};

// Fills cache for a slerp from `from` to `to`. Either may be the other; neither is changed.
void RtQuatSetupSlerpCache(const RtQuat* from, const RtQuat* to, RtQuatSlerpCache* cache);
