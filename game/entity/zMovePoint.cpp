#include "game/entity/zMovePoint.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"
#include "game/scene/zScene.h"

const xBaseKind zMovePointKind = {
    .name = "Move Point",
    .baseType = BT_MOVE_POINT,
    .size = sizeof(zMovePoint),
    .init = xKindInit<zMovePointInit>,
    .setup =
        [](xBase* b, xScene* sc) {
            zMovePointSetup(xKindRecord<zMovePoint>(b), static_cast<zScene*>(sc));
        },
    .save = [](xBase* b, xSerial* s) { zMovePointSave(xKindRecord<zMovePoint>(b), s); },
    .load = [](xBase* b, xSerial* s) { zMovePointLoad(xKindRecord<zMovePoint>(b), s); },
};
