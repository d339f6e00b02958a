// Move points of the game: the engine's points plus their events and the scene's pool.
#pragma once

#include "core/base/xBase.h"
#include "core/entity/xMovePoint.h"
#include "core/util/xAssetView.h"

#include <cstdint>

struct NMECSplashData;
struct xScene;
struct zScene;

struct zMovePoint : xMovePoint {};

// The scene's pool of move points.
inline zMovePoint* g_mvpt_list = nullptr;
inline int32_t g_mvpt_cnt = 0;

// Allocates the pool for `count` points from the level heap (null for none) and records it.
zMovePoint* zMovePoint_GetMemPool(int32_t count);
inline zMovePoint* zMovePoint_GetInst(int32_t i) {
    return i >= 0 && i < g_mvpt_cnt ? &g_mvpt_list[i] : nullptr;
}
// The first point of the pool whose asset has `id`, or null.
zMovePoint* zMovePoint_From_xAssetID(uint32_t id);

// Scene creation of a move point: its links follow the list of connected points.
void zMovePointInit(zMovePoint* mvpt, xAssetView view);
// Scene set-up: finds the connected points.
void zMovePointSetup(zMovePoint* mvpt, zScene* sc);
void zMovePointReset(zMovePoint* mvpt);
// The saved state of a move point is its base record.
void zMovePointSave(zMovePoint* mvpt, xSerial* s);
void zMovePointLoad(zMovePoint* mvpt, xSerial* s);

inline xVec3* zMovePointGetPos(zMovePoint* mvpt) {
    return xMovePointGetPos(mvpt);
}
inline float zMovePointGetDelay(const zMovePoint* mvpt) {
    return mvpt->delay;
}
// Values of the point's record, through the record its init checked (a point too short for
// it has none, and answers 0): the wait time (byte 28), the wander radius (byte 32), the
// arena radius (byte 0x24), and whether it is a curve's control point (byte 0x17).
inline float zMovePointAssetWait(const zMovePoint* mvpt) {
    return mvpt->asset != nullptr ? mvpt->asset->delay.get() : 0.0f;
}
inline float zMovePointWanderRadius(const zMovePoint* mvpt) {
    return mvpt->asset != nullptr ? mvpt->asset->unused32[0].get() : 0.0f;
}
inline float zMovePointArenaRadius(const zMovePoint* mvpt) {
    return mvpt->asset != nullptr ? mvpt->asset->unused32[1].get() : 0.0f;
}
inline bool zMovePointIsControl(const zMovePoint* mvpt) {
    return mvpt->asset != nullptr && mvpt->asset->bezier != 0;
}
inline float zMovePointGetNext(const zMovePoint* current, const zMovePoint* previous,
                               zMovePoint** next, xVec3* direction) {
    xMovePoint* n = nullptr;
    float d = xMovePointGetNext(current, previous, &n, direction);
    *next = static_cast<zMovePoint*>(n);
    return d;
}

// "Reset", "On", "Off" and "Make A Splash".
int32_t zMovePointEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                          xParamWidget widget, uint32_t widgetID);
// The splash a "Make A Splash" event asks for: at the widget when it is the asset data of a
// "pointer" marker long enough for its place and facing, else at the point; the two settings from
// the first two parameters above 0.00001 (else -1), the type from a positive fourth parameter (else
// 0).
void zMovePointSplashData(const zMovePoint* mvpt, const float* param, xParamWidget widget,
                          NMECSplashData* out);

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zMovePointKind;
