#include "core/fx/xScreenFade.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

const xBaseKind xScreenFadeKind = {
    .name = "effect:ScreenFade",
    .baseType = 110,
    .size = sizeof(xScreenFade),
    .init = xDynObjectInit,
};
