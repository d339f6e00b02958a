// User-interface elements of the menus, made from "ui:" dynamic assets.
#pragma once

#include "core/base/xDynAsset.h"

#include <cstdint>

// Every element kind begins with this record; the kinds' own fields and drawing come with
// the menu module. The links follow each kind's asset record, whose size is given here.
struct zUI {
    xBase base;
    const xDynAsset* asset;
};

struct zUIText : zUI {};
struct zUIImage : zUI {};
struct zUIModel : zUI {};
struct zUIBox : zUI {};
struct zUIUserString : zUIText {};
struct zUIController : zUI {};

inline void zUI_InitLeast(xBase& object, xDynAsset& asset, unsigned long assetSize,
                          uint32_t recordSize) {
    xDynAssetBaseInit(object, asset, assetSize, recordSize);
    reinterpret_cast<zUI&>(object).asset = &asset;
}

inline void zUIText_Init(xBase& o, xDynAsset& a, unsigned long size) {
    zUI_InitLeast(o, a, size, 116);
}
inline void zUIImage_Init(xBase& o, xDynAsset& a, unsigned long size) {
    zUI_InitLeast(o, a, size, 140);
}
inline void zUIModel_Init(xBase& o, xDynAsset& a, unsigned long size) {
    zUI_InitLeast(o, a, size, 92);
}
inline void zUIBox_Init(xBase& o, xDynAsset& a, unsigned long size) {
    zUI_InitLeast(o, a, size, 544);
}
inline void zUIUserString_Init(xBase& o, xDynAsset& a, unsigned long size) {
    zUI_InitLeast(o, a, size, 120);
}
inline void zUIController_Init(xBase& o, xDynAsset& a, unsigned long size) {
    zUI_InitLeast(o, a, size, 80);
}

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zUITextKind;
extern const xBaseKind zUIImageKind;
extern const xBaseKind zUIModelKind;
extern const xBaseKind zUIBoxKind;
extern const xBaseKind zUIUserStringKind;
extern const xBaseKind zUIControllerKind;
