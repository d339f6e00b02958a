// HUD widgets: the scene objects that draw the heads-up display, made from "hud:" dynamic
// assets.
#pragma once

#include "core/base/xDynAsset.h"

namespace xhud {

// Every widget kind begins with this record. The kinds' own records, motion and drawing
// come with the HUD module; until then a widget is its base object.
struct widget {
    xBase base;
    const xDynAsset* asset;

    // Makes the widgets' motion allocator for the scene.
    static void scene_enter() {}
};

inline void loadWidget(xBase& object, xDynAsset& asset, unsigned long assetSize) {
    xDynAssetBaseInit(object, asset, assetSize, 0);
    reinterpret_cast<widget&>(object).asset = &asset;
}

struct model_widget : widget {
    static void load(xBase& o, xDynAsset& a, unsigned long size) { loadWidget(o, a, size); }
};
struct font_meter_widget : widget {
    static void load(xBase& o, xDynAsset& a, unsigned long size) { loadWidget(o, a, size); }
};
struct unit_meter_widget : widget {
    static void load(xBase& o, xDynAsset& a, unsigned long size) { loadWidget(o, a, size); }
};
struct text_widget : widget {
    static void load(xBase& o, xDynAsset& a, unsigned long size) { loadWidget(o, a, size); }
};
struct image_widget : widget {
    static void load(xBase& o, xDynAsset& a, unsigned long size) { loadWidget(o, a, size); }
};

} // namespace xhud

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind xHudModelWidgetKind;
extern const xBaseKind xHudFontMeterWidgetKind;
extern const xBaseKind xHudUnitMeterWidgetKind;
extern const xBaseKind xHudTextWidgetKind;
extern const xBaseKind xHudImageWidgetKind;
