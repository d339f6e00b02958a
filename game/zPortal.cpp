#include "game/zPortal.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

const xBaseKind zPortalKind = {
    .name = "Portal",
    .baseType = BT_PORTAL,
    .size = sizeof(_zPortal),
    .linksAt = sizeof(xPortalAsset),
    .init = xKindInit<zPortalInit>,
    .save = xBaseSave,
    .load = xBaseLoad,
};
