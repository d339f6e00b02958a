// Text boxes: tagged text shown on the screen by data.
#pragma once

#include "core/base/xDynAsset.h"

struct xScene;

class ztextbox {
  public:
    xBase base;
    const xDynAsset* asset;

    // Does nothing yet. Once built: registers the text-box tags and empties the active list; at
    // every scene load.
    static void init() {} // hook: until zTextBox
    // Scene creation of a "game_object:text_box" asset (132 bytes, then the links).
    static void load(xBase& object, xAssetView view) {
        xDynAsset& a = *view.at<xDynAsset>(0);
        xDynAssetBaseInit(object, view, 132);
        reinterpret_cast<ztextbox&>(object).asset = &a;
    }
    static void update_all(xScene&, float) {} // hook: until zTextBox
    static void render_all() {}               // hook: until zTextBox
};

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zTextBoxKind;
