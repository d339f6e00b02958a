/*
 * Builds the scene's pool of game move points, creates each point from its asset, and handles the
 * events sent to points. zMovePoint_GetMemPool allocates the pool, and the lookups by index or by
 * asset id scan it. A power-on hook clears the pool so that a new boot never finds the old one.
 * Init checks that the asset is long enough for its record; a point without a record keeps no
 * links and no event handler, and set-up, reset and events then do nothing for it. The kind table
 * connects scene creation, set-up, save and load to these functions.
 */
#include "game/entity/zMovePoint.h"

#include "core/base/xBaseKind.h"
#include "core/mem/xMemMgr.h"
#include "core/save/xSerial.h"
#include "game/scene/zScene.h"
#include "game/enemy/zNMECentral.h"
#include "host/os/hostOS.h"

namespace {

// A new boot lays memory out afresh: the scene's move points are gone with it.
void forgetMovePoints() {
    g_mvpt_list = nullptr;
    g_mvpt_cnt = 0;
}
// Setting this constant during static start-up registers the hook, so nothing has to call it.
const bool sPowerOnHooked = hostAddPowerOnHook(forgetMovePoints);

constexpr uint32_t EVENT_RESET = 10;
constexpr uint32_t EVENT_ON = 38;
constexpr uint32_t EVENT_OFF = 39;
constexpr uint32_t EVENT_MAKE_A_SPLASH = 527;

} // namespace

zMovePoint* zMovePoint_GetMemPool(int32_t count) {
    g_mvpt_list = count > 0
                      ? static_cast<zMovePoint*>(xMemAlloc(
                            gActiveHeap, sizeof(zMovePoint) * static_cast<uint32_t>(count), 0))
                      : nullptr;
    // The count follows the allocation: with a count of 0, a negative count or a failed allocation
    // it is 0, so the lookups never index a missing pool.
    g_mvpt_cnt = g_mvpt_list != nullptr ? count : 0;
    return g_mvpt_list;
}

zMovePoint* zMovePoint_From_xAssetID(uint32_t id) {
    // Points that init left without a record are skipped; the scan is linear and returns the first
    // match.
    for (int32_t i = 0; i < g_mvpt_cnt; i++)
        if (g_mvpt_list[i].asset != nullptr && g_mvpt_list[i].asset->base.id == id)
            return &g_mvpt_list[i];
    return nullptr;
}

void zMovePointInit(zMovePoint* mvpt, xAssetView view) {
    xMovePointAsset* asset = view.at<xMovePointAsset>(0);
    if (asset == nullptr) {
        // A move point too short for its record keeps none.
        xBaseInit(&mvpt->base, view.at<xBaseAsset>(0));
        mvpt->base.linkCount = 0;
        mvpt->base.link = nullptr;
        mvpt->base.eventFunc = nullptr;
        mvpt->asset = nullptr;
        return;
    }
    xMovePointInit(mvpt, asset, view.size);
    mvpt->base.eventFunc = zMovePointEventCB;
    // Links start after the record and its list of connected point ids, 4 bytes each: with 3
    // points they begin 12 bytes past the record.
    xBaseSetLinks(&mvpt->base, view, sizeof(xMovePointAsset) + 4u * uint32_t(asset->numPoints));
}

void zMovePointSetup(zMovePoint* mvpt, zScene* sc) {
    if (mvpt->asset != nullptr)
        xMovePointSetup(mvpt, sc);
}

void zMovePointReset(zMovePoint* mvpt) {
    if (mvpt->asset != nullptr)
        xMovePointReset(mvpt);
}

void zMovePointSave(zMovePoint* mvpt, xSerial* s) {
    xMovePointSave(mvpt, s);
}

void zMovePointLoad(zMovePoint* mvpt, xSerial* s) {
    xMovePointLoad(mvpt, s);
}

void zMovePointSplashData(const zMovePoint* mvpt, const float* param, xParamWidget widget,
                          NMECSplashData* out) {
    *out = {};
    // Only a pointer marker's asset data places a splash; an object or other data does not.
    out->pointer = zSceneFindMarker(widget.assetData, widget.assetSize).pointer;
    out->pos = mvpt->pos;
    // A value of -1 marks a setting that the event did not give.
    out->setting[0] = -1.0f;
    out->setting[1] = -1.0f;
    out->type = 0;
    if (param == nullptr)
        return;
    if (param[0] > 0.00001f)
        out->setting[0] = param[0];
    if (param[1] > 0.00001f)
        out->setting[1] = param[1];
    // The float is truncated through int32 first: 2.7 gives type 2.
    if (param[3] > 0.0f)
        out->type = static_cast<uint32_t>(static_cast<int32_t>(param[3]));
}

int32_t zMovePointEventCB(xBase*, xBase* to, uint32_t event, const float* param,
                          xParamWidget widget, uint32_t) {
    zMovePoint* mvpt = reinterpret_cast<zMovePoint*>(to);
    // A point without a record ignores every event but still reports it handled.
    if (mvpt->asset == nullptr)
        return 1;
    switch (event) {
    case EVENT_RESET:
        xMovePointReset(mvpt);
        break;
    case EVENT_ON:
        mvpt->on = 1;
        break;
    case EVENT_OFF:
        mvpt->on = 0;
        break;
    case EVENT_MAKE_A_SPLASH: {
        NMECSplashData splash;
        zMovePointSplashData(mvpt, param, widget, &splash);
        NMEC_MakeASplash(&splash);
        break;
    }
    default:
        break;
    }
    return 1;
}

const xBaseKind zMovePointKind = {
    .name = "Move Point",
    .baseType = BT_MOVE_POINT,
    .size = sizeof(zMovePoint),
    .init = xKindInit<zMovePointInit>,
    .setup =
        [](xBase* b, xScene* sc) {
            // The scene passed to set-up is used as the game scene.
            zMovePointSetup(xKindRecord<zMovePoint>(b), static_cast<zScene*>(sc));
        },
    .save = [](xBase* b, xSerial* s) { zMovePointSave(xKindRecord<zMovePoint>(b), s); },
    .load = [](xBase* b, xSerial* s) { zMovePointLoad(xKindRecord<zMovePoint>(b), s); },
};
