#include "game/entity/zDiscoFloor.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"
#include "game/scene/zScene.h"

const xBaseKind zDiscoFloorKind = {
    .name = "Disco Floor",
    .baseType = BT_DISCO_FLOOR,
    .size = sizeof(z_disco_floor),
    .init = [](xBase* b, xAssetView a,
               const xBaseKind&) { z_disco_floor::init(xKindRecord<z_disco_floor>(b), a); },
    .setup = [](xBase*, xScene*) { z_disco_floor::setup(); },
    .update =
        [](xBase* b, xScene* sc, float dt) {
            xKindRecord<z_disco_floor>(b)->update(*static_cast<zScene*>(sc), dt);
        },
};
