// Extra data of the level geometry: which groups are shown and hidden together with which
// JSP. Each "JSP Extra Data" object pairs a JSP asset id with a group asset id; showing a
// JSP lifts the group's visibility culling and switches the object on (firing its links),
// hiding it does the reverse.
#pragma once

#include "core/base/xDynAsset.h"
#include "core/util/xEndian.h"

#include <cstdint>

// The "JSP Extra Data" asset: the dynamic-asset head, then the two ids, then the links.
struct zJSPExtraDataAsset : xDynAsset {
    be<uint32_t> jspAssetId;
    be<uint32_t> groupAssetId;
};
static_assert(sizeof(zJSPExtraDataAsset) == 24);

constexpr int ZJSP_MAX_GROUP_PAIRS = 10;

struct zJSPExtraData : xDynObject {
    // Scene creation of a "JSP Extra Data" asset (the kind's init): a plain base with the
    // links after the record, and a pair in the table. An asset too short for its record, or
    // an object past the table's 10 pairs, is reported and pairs with nothing.
    static void Load(xBase* object, xAssetView asset, const xBaseKind& kind);
    // Empties the pair table (scene initialisation) and hands the environment the showing
    // and hiding below.
    static void ClearGroupAssociations();
    // For every pair of the JSP, in table order: the group (found by its id on first use)
    // gets event 728 "Visibility Cull Off" when showing or 727 "Visibility Cull On" when
    // hiding, then the pair's object gets 38 "On" or 39 "Off".
    static void ShowAssociatedGroup(uint32_t jspAssetId, bool show);
    // Every pair's group, looked up again by its id, gets 728 or 727; the objects get nothing.
    static void ShowAllAssociatedGroups(bool show);
    // Pairs in the table.
    static int PairCount();
};

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zJSPExtraDataKind;
