/*
 * Builds reference objects, looking up the asset's target id once at creation, and forwards every
 * event except Set Reference and Copy Reference to the current target; those two re-point it.
 */
#include "game/zReference.h"

#include "core/base/xBaseKind.h"
#include "core/event/xEvent.h"
#include "core/save/xSerial.h"
#include "game/event/zEvent.h"
#include "game/scene/zScene.h"

void zReferenceInit(zReference& ref, xAssetView asset) {
    // The whole dynamic asset is kept, not only the target id.
    ref.asset = asset.at<xDynAsset>(0);
    xDynAssetBaseInit(ref.base, asset, 0);
    ref.base.eventFunc = zReferenceEventCB;
    const zReferenceAsset* a = asset.at<zReferenceAsset>(0);
    const uint32_t id = a != nullptr ? static_cast<uint32_t>(a->target) : 0;
    // Id 0 skips the lookup; an object created after this reference is not found and leaves the
    // target null.
    ref.target = id != 0 ? zSceneFindObject(id) : nullptr;
}

int32_t zReferenceEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                          xParamWidget widget, uint32_t widgetID) {
    // Valid only because this function is installed solely on reference objects.
    zReference& ref = *reinterpret_cast<zReference*>(to);
    switch (event) {
    case XEVENT_SET_REFERENCE:
        // Asset bytes are no object: a reference never points at them.
        ref.target = widget.object;
        break;
    case XEVENT_COPY_REFERENCE:
        // Copying from anything other than a reference clears the target.
        ref.target = widget.object != nullptr && widget.object->kind == &zReferenceKind
                         ? reinterpret_cast<zReference*>(widget.object)->target
                         : nullptr;
        break;
    default:
        // A reference aimed at itself, or references aimed round in a ring, end at the
        // delivery's depth bound.
        if (ref.target != nullptr && ref.target->eventFunc != nullptr)
            zEntEvent(from, 0, ref.target, event, param, widget, widgetID, FORCE_EVENT_IF_ENABLED);
        break;
    }
    return 1;
}

const xBaseKind zReferenceKind = {
    .name = "logic:reference",
    .baseType = 72,
    .size = sizeof(zReference),
    .assetSize = sizeof(zReferenceAsset),
    .flags = XKIND_HEARS_DISABLE,
    .init = xKindInit<zReferenceInit>,
};
