#include "core/snd/xSoundFX.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

const xBaseKind xSoundFXKind = {
    .name = "SoundFX",
    .baseType = 75,
    .size = sizeof(xSoundFX),
    .init = xKindInit<xSoundFXInit>,
};
