// Particle emitters.
#pragma once

#include "core/base/xBase.h"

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
