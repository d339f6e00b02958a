#include "game/ui/zTalkBox.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

void ztalkbox::load_settings(xIniFile&) {}

const xBaseKind zTalkBoxKind = {
    .name = "game_object:talk_box",
    .baseType = 52,
    .size = sizeof(ztalkbox),
    .init = xKindInit<ztalkbox::load>,
};
