// Groups: scene objects that name a list of other objects or assets by id.
#pragma once

#include "core/base/xBase.h"
#include "core/util/xAssetView.h"
#include "core/util/xEndian.h"

#include <cstdint>

// Group asset "GRUP" (big-endian, used in place): the record, then the member ids, then
// the links.
struct xGroupAsset {
    xBaseAsset base;
    be<uint16_t> itemCount;
    // Bit 0: pass each event to one member chosen at random.
    be<uint16_t> groupFlags;
};
static_assert(sizeof(xGroupAsset) == 12);

struct xGroup {
    xBase base;
    const xGroupAsset* asset;
    // One pointer per member: a scene object, or null while unresolved or not an object.
    xBase** item;
    uint32_t last_index;
    // Bit 0 members resolved, bit 1 an object among them, bit 2 an asset among them.
    int32_t flg_group;
};

// Scene creation of a "GRUP" asset: the member pointer array (one per listed id, from the
// level heap) and the links behind the ids. A group whose member list does not fit in its
// asset has no members and no links.
void xGroupInit(xBase* object, xAssetView asset);

// Does nothing yet. Once built: resolves the members once every object exists.
inline void xGroupSetup(xGroup*) {} // hook: until xGroup
// Member count; 0 for a group without an asset.
uint32_t xGroupGetCount(xGroup* g);
// The i-th member as a scene object; null past the end or when it is not one.
xBase* xGroupGetItemPtr(xGroup* g, uint32_t index);
// The saved state of a group is its base record.
void xGroupSave(xGroup* g, xSerial* s);
void xGroupLoad(xGroup* g, xSerial* s);

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind xGroupKind;
