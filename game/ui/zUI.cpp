#include "game/ui/zUI.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

const xBaseKind zUITextKind = {
    .name = "ui:text",
    .baseType = 80,
    .size = sizeof(zUIText),
    .linksAt = 116,
    .init = xDynObjectInit,
};

const xBaseKind zUIImageKind = {
    .name = "ui:image",
    .baseType = 81,
    .size = sizeof(zUIImage),
    .linksAt = 140,
    .init = xDynObjectInit,
};

const xBaseKind zUIModelKind = {
    .name = "ui:model",
    .baseType = 82,
    .size = sizeof(zUIModel),
    .linksAt = 92,
    .init = xDynObjectInit,
};

const xBaseKind zUIBoxKind = {
    .name = "ui:box",
    .baseType = 87,
    .size = sizeof(zUIBox),
    .linksAt = 544,
    .init = xDynObjectInit,
};

const xBaseKind zUIUserStringKind = {
    .name = "ui:text:user string",
    .baseType = 90,
    .size = sizeof(zUIUserString),
    .linksAt = 120,
    .init = xDynObjectInit,
};

const xBaseKind zUIControllerKind = {
    .name = "ui:controller",
    .baseType = 123,
    .size = sizeof(zUIController),
    .linksAt = 80,
    .init = xDynObjectInit,
};
