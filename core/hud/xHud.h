// HUD widgets: the scene objects that draw the heads-up display, made from "hud:" dynamic
// assets.
#pragma once

#include "core/base/xDynAsset.h"

namespace xhud {

// Every widget kind begins with this record. The kinds' own records, motion and drawing
// come with the HUD module; until then a widget is its base object.
struct widget : xDynObject {
    // Does nothing yet. Once built: makes the widgets' motion allocator for the scene.
    static void scene_enter() {} // hook: until xHud
};

struct model_widget : widget {};
struct font_meter_widget : widget {};
struct unit_meter_widget : widget {};
struct text_widget : widget {};
struct image_widget : widget {};

} // namespace xhud

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind xHudModelWidgetKind;
extern const xBaseKind xHudFontMeterWidgetKind;
extern const xBaseKind xHudUnitMeterWidgetKind;
extern const xBaseKind xHudTextWidgetKind;
extern const xBaseKind xHudImageWidgetKind;
