// Extra data of the level geometry: which groups go with which parts of it.
#pragma once

#include "core/base/xDynAsset.h"

struct zJSPExtraData {
    xBase base;
    const xDynAsset* asset;

    // Scene creation of a "JSP Extra Data" asset. Its record and links come with the level
    // geometry; until then it is its base object.
    static void Load(xBase& object, xDynAsset& a, unsigned long assetSize) {
        xDynAssetBaseInit(object, a, assetSize, 0);
        reinterpret_cast<zJSPExtraData&>(object).asset = &a;
    }
    // Forgets the associations with groups.
    static void ClearGroupAssociations() {}
    // Shows or hides every group associated with the level geometry's extra data.
    static void ShowAllAssociatedGroups(bool show);
};

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zJSPExtraDataKind;
