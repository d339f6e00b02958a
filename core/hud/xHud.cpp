#include "core/hud/xHud.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

const xBaseKind xHudModelWidgetKind = {
    .name = "hud:model",
    .baseType = 58,
    .size = sizeof(xhud::model_widget),
    .init = xDynObjectInit,
};

const xBaseKind xHudFontMeterWidgetKind = {
    .name = "hud:meter:font",
    .baseType = 59,
    .size = sizeof(xhud::font_meter_widget),
    .init = xDynObjectInit,
};

const xBaseKind xHudUnitMeterWidgetKind = {
    .name = "hud:meter:unit",
    .baseType = 60,
    .size = sizeof(xhud::unit_meter_widget),
    .init = xDynObjectInit,
};

const xBaseKind xHudTextWidgetKind = {
    .name = "hud:text",
    .baseType = 71,
    .size = sizeof(xhud::text_widget),
    .init = xDynObjectInit,
};

const xBaseKind xHudImageWidgetKind = {
    .name = "hud:image",
    .baseType = 28,
    .size = sizeof(xhud::image_widget),
    .init = xDynObjectInit,
};
