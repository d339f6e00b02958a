// Extra data of the level geometry: which groups go with which parts of it.
#pragma once

#include "core/base/xDynAsset.h"

struct zJSPExtraData : xDynObject {
    // Does nothing yet. Once built: forgets the associations with groups.
    static void ClearGroupAssociations() {} // hook: until zJSPExtraData
    // Shows or hides every group associated with the level geometry's extra data.
    static void ShowAllAssociatedGroups(bool show);
};

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zJSPExtraDataKind;
