// Particle emitters.
#pragma once

#include "core/base/xBase.h"
#include "core/math/xMath3.h"

#include <cstdint>

struct xParEmitter {
    xBase base;
    const void* asset;
    // Bit 0: the emitter is running.
    uint8_t emitFlags;
};
constexpr uint8_t XPAREMITTER_RUNNING = 0x1;

// Scene creation of a "PARE" asset (84 bytes, then the links); one too short for its record
// keeps none.
inline void xParEmitterInit(xParEmitter* emitter, xAssetView view) {
    xBaseAsset* asset = view.at<xBaseAsset>(0);
    xBaseInit(&emitter->base, asset);
    emitter->asset = view.size >= 84 ? asset : nullptr;
    if (emitter->asset == nullptr)
        emitter->base.linkCount = 0;
    else
        xBaseSetLinks(&emitter->base, view, 84);
}

inline void xParEmitterSetup(xParEmitter*) {} // hook: until xParEmitter

struct xBase;
struct xScene;
inline void xParEmitterUpdate(xBase*, xScene*, float) {} // hook: until xParEmitter
// Does nothing yet. Once built: releases the emitters' shared particles at scene exit.
inline void xParEmitterDestroy() {} // hook: until xParEmitter

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind xParEmitterKind;

// Per-call settings of a custom emission: `flags` 0x100 the position given, 0x200 the
// velocity, 0x40 the angle value; 0x2, 0x4, 0x8 and 0x10 each an interpolated property.
struct xParEmitterCustomSettings {
    uint32_t flags;
    xVec3 pos;
    xVec3 vel;
    float angle;
    struct property {
        float value[2];
        uint32_t mode;
        uint32_t freq[2];
    };
    property size;  // 0x2
    property alpha; // 0x4
    property scale; // 0x8
    property rate;  // 0x10
};
// Does nothing yet. Once built: emits particles of the emitter with the settings given.
inline void xParEmitterEmitCustom(xParEmitter*, float, xParEmitterCustomSettings*) {
} // hook: until xParEmitter
