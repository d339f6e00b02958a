// Groups: scene objects that name a list of other objects or assets by id. Events sent to a
// group are passed on to its members, to all of them or to one chosen at random.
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

// `flg_group`
enum : int32_t {
    XGROUP_RESOLVED = 0x1,
    XGROUP_HAS_OBJECT = 0x2,
    XGROUP_HAS_ASSET = 0x4,
};

struct xGroup {
    xBase base;
    const xGroupAsset* asset;
    // The member ids behind the record; null for a group made at run time.
    const be<uint32_t>* ids;
    // One per member: the scene object with its id, else the data of the asset with it,
    // else nothing. Asset data is file bytes and is kept apart from objects, as a link's
    // widget is: it never receives an event.
    xParamWidget* item;
    uint32_t last_index;
    int32_t flg_group;

    // The member id at the round-robin index (xGroupGetAny).
    uint32_t get_any();
};

// What the group needs of the game: the scene's objects by id and event delivery. The game
// installs these when it makes a scene; without them nothing resolves to an object and no
// event is passed on. A null findAsset uses the asset table (xSTFindAsset).
struct xGroupGameHooks {
    xBase* (*findObject)(uint32_t id);
    void* (*findAsset)(uint32_t id, uint32_t* size);
    // Sends the event with no sender to an enabled receiver, through its links.
    void (*sendEvent)(xBase* to, uint32_t event, const float* param, xParamWidget widget,
                      uint32_t widgetID);
};
void xGroupSetGameHooks(const xGroupGameHooks& hooks);

// Scene creation of a "GRUP" asset: the event callback, the member array (one per listed id,
// from the level heap) and the links behind the ids. A group whose member list does not fit
// in its asset has no members and no links.
void xGroupInit(xBase* object, xAssetView asset);
// Resolves the members once: each id names a scene object, else an asset, else nothing.
void xGroupSetup(xGroup* g);
// Member count; 0 for a group without an asset.
uint32_t xGroupGetCount(xGroup* g);
// The i-th member id; 0 past the end.
uint32_t xGroupGetItem(xGroup* g, uint32_t index);
// The i-th member as a scene object (resolving first when needed); null past the end or
// when it is not one.
xBase* xGroupGetItemPtr(xGroup* g, uint32_t index);
// The i-th member as object or asset data (resolving first when needed).
xParamWidget xGroupGetMember(xGroup* g, uint32_t index);
// The member id at the round-robin index, which then moves on by one; 0 for an empty group.
uint32_t xGroupGetAny(xGroup* g);
inline uint32_t xGroup::get_any() {
    return xGroupGetAny(this);
}
// Events reaching the group: see xGroup.cpp.
int32_t xGroupEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                      xParamWidget widget, uint32_t widgetID);
// The saved state of a group is its base record.
void xGroupSave(xGroup* g, xSerial* s);
void xGroupLoad(xGroup* g, xSerial* s);

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind xGroupKind;
