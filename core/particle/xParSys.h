// Particle systems.
#pragma once

#include "core/base/xBase.h"
#include "core/util/xAssetView.h"

#include <cstdint>

struct xParSys {
    xBase base;
    const void* asset;
    uint32_t assetSize;
};

// Scene creation of a "PARS" asset. Its links follow its command records, which come with
// the particle module; until then it has none.
inline void xParSysInit(xParSys* sys, xAssetView asset) {
    xBaseInit(&sys->base, asset.at<xBaseAsset>(0));
    sys->asset = asset.data;
    sys->assetSize = asset.size;
    sys->base.linkCount = 0;
}

struct RwTexture;
// The texture the system's asset names (a u32 id 16 bytes in), or null when the asset is
// too short for it or the scene has no texture of that id.
RwTexture* xParSysTexture(const xParSys* sys);

inline void xParSysSetup(xParSys*) {} // hook: until xParSys

struct xBase;
struct xScene;
inline void xParSysUpdate(xBase*, xScene*, float) {} // hook: until xParSys
// Does nothing yet. Once built: draws one particle system.
inline void xParSysRender(xBase*) {} // hook: until xParSys
// Does nothing yet. Once built: releases what a particle system holds at scene exit.
inline void xParSysExit(xParSys*) {} // hook: until xParSys

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind xParSysKind;
