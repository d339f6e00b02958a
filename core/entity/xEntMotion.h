// Entity motion: the movers that platforms, pendulums and buttons carry.
#pragma once

#include "core/util/xEndian.h"

#include <cstdint>

struct xScene;

// The pendulum kind's part of a motion asset.
struct xEntMotionPenData {
    be<uint32_t> unused;
    // Distance from the entity up to the pivot.
    be<float> length;
    // Amplitude, radians.
    be<float> range;
    // Seconds.
    be<float> period;
    // Radians.
    be<float> phase;
};

// The 60-byte motion record embedded in its owner's asset (big-endian, used in place).
struct xEntMotionAsset {
    uint8_t type;
    uint8_t useBanking;
    be<uint16_t> flags;
    union {
        xEntMotionPenData pen;
        uint8_t data[56];
    };
};
static_assert(sizeof(xEntMotionAsset) == 60);

// Motion kinds.
constexpr uint8_t XENTMOTION_TYPE_PEND = 5;

// The runtime record; only the asset is here yet, the rest comes with the motion module.
struct xEntMotion {
    const xEntMotionAsset* asset;
};

inline void xEntMotionReset(xEntMotion*, xScene*) {} // hook: until xEntMotion
inline void xEntMotionSetup(xEntMotion*, xScene*) {} // hook: until xEntMotion
