#include "game/ui/zTextBox.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

const xBaseKind zTextBoxKind = {
    .name = "game_object:text_box",
    .baseType = 51,
    .size = sizeof(ztextbox),
    .init = xKindInit<ztextbox::load>,
};
