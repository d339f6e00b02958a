// Talk boxes: dialogue shown with the speaker's voice.
#pragma once

#include "core/base/xDynAsset.h"

struct xIniFile;
struct xScene;

class ztalkbox {
  public:
    xBase base;
    const xDynAsset* asset;

    // Does nothing yet. Once built: registers the talk-box tags and prepares the shared state; at
    // every scene load.
    static void init() {} // hook: until zTalkBox
    // Scene creation of a "game_object:talk_box" asset (72 bytes, then the links).
    static void load(xBase& object, xAssetView view) {
        xDynAsset& a = *view.at<xDynAsset>(0);
        xDynAssetBaseInit(object, view, 72);
        reinterpret_cast<ztalkbox&>(object).asset = &a;
    }

    // Reads the talk-box keys of the parsed main INI file; once, at start-up.
    static void load_settings(xIniFile& ini);
    static void reset_all() {}                // hook: until zTalkBox
    static void update_all(xScene&, float) {} // hook: until zTalkBox
    static void render_all() {}               // hook: until zTalkBox
    // Returns nullptr for now. Once built: the talk box that is open; null when none.
    static ztalkbox* get_active() { return nullptr; } // hook: until zTalkBox
};

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zTalkBoxKind;
