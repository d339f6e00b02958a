#include "game/ui/zUI.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

const xBaseKind zUITextKind = {
    .name = "ui:text",
    .baseType = 80,
    .size = sizeof(zUIText),
    .init = xKindInit<zUIText_Init>,
};

const xBaseKind zUIImageKind = {
    .name = "ui:image",
    .baseType = 81,
    .size = sizeof(zUIImage),
    .init = xKindInit<zUIImage_Init>,
};

const xBaseKind zUIModelKind = {
    .name = "ui:model",
    .baseType = 82,
    .size = sizeof(zUIModel),
    .init = xKindInit<zUIModel_Init>,
};

const xBaseKind zUIBoxKind = {
    .name = "ui:box",
    .baseType = 87,
    .size = sizeof(zUIBox),
    .init = xKindInit<zUIBox_Init>,
};

const xBaseKind zUIUserStringKind = {
    .name = "ui:text:user string",
    .baseType = 90,
    .size = sizeof(zUIUserString),
    .init = xKindInit<zUIUserString_Init>,
};

const xBaseKind zUIControllerKind = {
    .name = "ui:controller",
    .baseType = 123,
    .size = sizeof(zUIController),
    .init = xKindInit<zUIController_Init>,
};
