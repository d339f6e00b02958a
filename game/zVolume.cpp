/*
 * Routes the reset event, and the object kind's reset, save and load hooks, to the zVolume methods
 * of the same names.
 */
#include "game/zVolume.h"

#include "core/base/xBaseKind.h"
#include "core/event/xEvent.h"
#include "core/save/xSerial.h"

int32_t zVolumeEventCB(xBase*, xBase* to, uint32_t event, const float*, xParamWidget, uint32_t) {
    // The kind check keeps Reset off any object that is not a volume; every event, handled or not,
    // returns 1.
    if (event == XEVENT_RESET && to != nullptr && to->kind == &zVolumeKind)
        reinterpret_cast<zVolume*>(to)->Reset();
    return 1;
}

const xBaseKind zVolumeKind = {
    .name = "Volume",
    .baseType = BT_VOLUME,
    .size = sizeof(zVolume),
    .reset = [](xBase* b, xScene*) { xKindRecord<zVolume>(b)->Reset(); },
    .save = [](xBase* b, xSerial* s) { xKindRecord<zVolume>(b)->Save(s); },
    .load = [](xBase* b, xSerial* s) { xKindRecord<zVolume>(b)->Load(s); },
};
