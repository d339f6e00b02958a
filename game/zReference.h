// References: logic objects that stand for another scene object. A reference passes every
// event it receives on to its target; data can re-point it at run time.
#pragma once

#include "core/base/xDynAsset.h"

#include <cstdint>

// "logic:reference" asset: the dynamic header, then the initial target's id (0: none).
struct zReferenceAsset {
    xDynAsset dyn;
    be<uint32_t> target;
};
static_assert(sizeof(zReferenceAsset) == 20);

struct zReference : xDynObject {
    // Null for none.
    xBase* target;
};

// Scene creation: no links; the target is the scene object with the asset's target id
// among those already created, else none. Events through zReferenceEventCB.
void zReferenceInit(zReference& ref, xAssetView asset);
// Set Reference (target = the widget, when it is a scene object; else none), Copy
// Reference (target = the widget's target, when it is a reference; else none); every other
// event goes on to the target with its parameters and widget, from the same sender.
// Enable and Disable also switch the reference itself (as every event delivery does).
int32_t zReferenceEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                          xParamWidget widget, uint32_t widgetID);

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zReferenceKind;
