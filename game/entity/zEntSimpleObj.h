// Simple objects.
#pragma once

#include "core/util/xUtil.h"
#include "game/entity/zEnt.h"

#include <cstdint>

class xSerial;

struct zEntSimpleObj {
    zEnt ent;
};

// Scene creation of a simple object ("SIMP", links at byte 92) or a track object ("TRCK",
// the same object from a longer record, links at byte 152).
inline void zEntSimpleObj_Init(zEntSimpleObj* obj, xAssetView view, bool track, bool) {
    zEntInit(&obj->ent, view.at<xEntAsset>(0),
             track ? xFourCC('T', 'R', 'C', 'K') : xFourCC('S', 'I', 'M', 'P'));
    xBaseSetLinks(&obj->ent.ent.base, view, track ? 152 : 92);
}
inline void zEntTrackPhysics_Init(zEntSimpleObj* obj, xAssetView view) {
    zEntSimpleObj_Init(obj, view, true, true);
}

inline void zEntSimpleObj_Setup(zEntSimpleObj*) {}          // hook: until zEntSimpleObj
inline void zEntSimpleObj_Save(zEntSimpleObj*, xSerial*) {} // hook: until zEntSimpleObj
inline void zEntSimpleObj_Load(zEntSimpleObj*, xSerial*) {} // hook: until zEntSimpleObj
// Does nothing yet. Once built: sorts the scene's simple objects into the manager's render and
// custom lists.
inline void zEntSimpleObj_MgrInit(zEntSimpleObj**, uint32_t) {} // hook: until zEntSimpleObj

struct RpWorld;
struct zScene;
// Does nothing yet. Once built: calls the update of every simple object with a custom update that
// is not culled.
inline void zEntSimpleObj_MgrCustomUpdate(zScene*, float) {} // hook: until zEntSimpleObj
// Does nothing yet. Once built: draws the managed simple objects, and calls the custom render of
// those that have one.
inline void zEntSimpleObj_MgrUpdateRender(RpWorld*, float) {} // hook: until zEntSimpleObj
inline void zEntSimpleObj_MgrCustomRender() {}                // hook: until zEntSimpleObj

// The simple object's events: "Set as Goo" (315) registers it as goo with the sink depth
// param[0] and the goo effect's freeze group param[1]; it answers no other event yet.
int32_t zEntSimpleObjEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                             xParamWidget widget, uint32_t widgetID);

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zEntSimpleObjKind;
extern const xBaseKind zEntTrackKind;
