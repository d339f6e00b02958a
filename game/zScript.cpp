#include "game/zScript.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

const xBaseKind zScriptKind = {
    .name = "Script",
    .baseType = BT_SCRIPT,
    .size = sizeof(_zScript),
    .init = xKindInit<zScriptInit>,
    .save = xBaseSave,
    .load = xBaseLoad,
    .update =
        [](xBase* b, xScene*, float dt) {
            _zScript* script = xKindRecord<_zScript>(b);
            if (script->state != 1)
                return;
            if (zScriptExecuteEvents(script, script->clock, script->clock + dt) == 0)
                script->clock += dt / script->scaleFactor;
        },
};
