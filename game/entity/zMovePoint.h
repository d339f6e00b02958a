// Move points of the game.
#pragma once

#include "core/base/xBase.h"
#include "core/entity/xMovePoint.h"
#include "core/mem/xMemMgr.h"

#include <cstdint>

struct zScene;

struct zMovePoint : xMovePoint {};

// The scene's pool of move points.
inline zMovePoint* g_mvpt_list = nullptr;
inline int32_t g_mvpt_cnt = 0;

// Allocates the pool for `count` points from the level heap (null for none) and records it.
inline zMovePoint* zMovePoint_GetMemPool(int32_t count) {
    g_mvpt_list = count > 0
                      ? static_cast<zMovePoint*>(xMemAlloc(
                            gActiveHeap, sizeof(zMovePoint) * static_cast<uint32_t>(count), 0))
                      : nullptr;
    g_mvpt_cnt = g_mvpt_list != nullptr ? count : 0;
    return g_mvpt_list;
}
inline zMovePoint* zMovePoint_GetInst(int32_t i) {
    return i >= 0 && i < g_mvpt_cnt ? &g_mvpt_list[i] : nullptr;
}
// Scene creation of a move point: its links follow the list of connected points.
inline void zMovePointInit(zMovePoint* mvpt, xAssetView view) {
    xBaseInit(&mvpt->base, view.at<xBaseAsset>(0));
    // A move point too short for its record keeps none.
    const xMovePointAsset* asset = view.at<xMovePointAsset>(0);
    mvpt->asset = asset;
    if (asset != nullptr)
        xBaseSetLinks(&mvpt->base, view, sizeof(xMovePointAsset) + 4u * asset->numPoints);
    else
        mvpt->base.linkCount = 0;
}

inline void zMovePointSetup(zMovePoint*, zScene*) {} // hook: until zMovePoint
// The saved state of a move point is its base record.
inline void zMovePointSave(zMovePoint* mvpt, xSerial* s) {
    xBaseSave(reinterpret_cast<xBase*>(mvpt), s);
}
inline void zMovePointLoad(zMovePoint* mvpt, xSerial* s) {
    xBaseLoad(reinterpret_cast<xBase*>(mvpt), s);
}

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zMovePointKind;
