#include "game/entity/zEntSimpleObj.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"
#include "game/zGoo.h"

namespace {
constexpr uint32_t EVENT_SET_AS_GOO = 315;
} // namespace

int32_t zEntSimpleObjEventCB(xBase*, xBase* to, uint32_t event, const float* param, xParamWidget,
                             uint32_t) {
    if (event == EVENT_SET_AS_GOO) {
        zEntSimpleObj* obj = xKindRecord<zEntSimpleObj>(to);
        const float depth = param != nullptr ? param[0] : 0.0f;
        const int32_t freezeGroup = param != nullptr ? static_cast<int32_t>(param[1]) : 0;
        zGooAdd(&obj->ent.ent, depth, freezeGroup);
    }
    return 1;
}

const xBaseKind zEntSimpleObjKind = {
    .name = "Simple",
    .baseType = BT_SIMPLE_OBJECT,
    .size = sizeof(zEntSimpleObj),
    .linksAt = 92,
    .flags = XKIND_ENTITY,
    .init =
        [](xBase* b, xAssetView a, const xBaseKind&) {
            zEntSimpleObj_Init(xKindRecord<zEntSimpleObj>(b), a, false, true);
            b->eventFunc = zEntSimpleObjEventCB;
        },
    .setup = [](xBase* b, xScene*) { zEntSimpleObj_Setup(xKindRecord<zEntSimpleObj>(b)); },
    .save = [](xBase* b, xSerial* s) { zEntSimpleObj_Save(xKindRecord<zEntSimpleObj>(b), s); },
    .load = [](xBase* b, xSerial* s) { zEntSimpleObj_Load(xKindRecord<zEntSimpleObj>(b), s); },
};

const xBaseKind zEntTrackKind = {
    .name = "Track",
    .baseType = BT_TRACK,
    .size = sizeof(zEntSimpleObj),
    .linksAt = 152,
    .flags = XKIND_ENTITY,
    .init = xKindInit<zEntTrackPhysics_Init>,
    .setup = [](xBase* b, xScene*) { zEntSimpleObj_Setup(xKindRecord<zEntSimpleObj>(b)); },
};
