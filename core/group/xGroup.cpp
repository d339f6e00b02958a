/*
 * Builds group objects from "GRUP" records used in place and passes their events on. Init points
 * the group at the member ids after the record and takes a member array from the heap; setup, run
 * by the scene or lazily by the first member lookup, fills that array once by asking the installed
 * hooks for an object, then an asset, for each id. The event callback sends each event through the
 * hooks to every resolved object member, or to one picked at random, and handles the four
 * visibility events itself for entities. The hooks are shared by all groups and start empty.
 */
#include "core/group/xGroup.h"

#include "core/base/xBaseKind.h"
#include "core/entity/xEnt.h"
#include "core/event/xEvent.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/pack/xST.h"
#include "core/save/xSerial.h"

namespace {
// Empty until xGroupSetGameHooks: with null findObject and sendEvent no member becomes an object
// and no event leaves the group.
xGroupGameHooks sHooks{};
} // namespace

void xGroupSetGameHooks(const xGroupGameHooks& hooks) {
    sHooks = hooks;
}

void xGroupInit(xBase* object, xAssetView asset) {
    xGroup* g = reinterpret_cast<xGroup*>(object);
    xBaseInit(&g->base, asset.at<xBaseAsset>(0));
    g->base.eventFunc = xGroupEventCB;
    g->asset = nullptr;
    g->ids = nullptr;
    g->item = nullptr;
    g->last_index = 0;
    g->flg_group = 0;
    const xGroupAsset* a = asset.at<xGroupAsset>(0);
    if (a == nullptr) {
        g->base.linkCount = 0;
        return;
    }
    // The member ids follow the record; the links follow them.
    const uint32_t n = a->itemCount;
    const be<uint32_t>* ids = nullptr;
    if (n != 0) {
        // The ids sit at byte 12, 4 bytes each; when the view holds fewer than n of them the group
        // keeps no asset, no ids and no links.
        ids = asset.array<be<uint32_t>>(sizeof(xGroupAsset), n);
        if (ids == nullptr) {
            g->base.linkCount = 0;
            return;
        }
    }
    g->asset = a;
    g->ids = ids;
    if (n != 0) {
        // The widgets stay unset until xGroupSetup writes one per id.
        g->item = static_cast<xParamWidget*>(xMemAlloc(gActiveHeap, sizeof(xParamWidget) * n, 0));
        // Without room for the members the group has none.
        if (g->item == nullptr)
            g->asset = nullptr;
    }
    // Links start after the ids: three members put them at 12 + 12 = 24.
    xBaseSetLinks(&g->base, asset, sizeof(xGroupAsset) + 4u * n);
}

uint32_t xGroupGetCount(xGroup* g) {
    return g->asset ? static_cast<uint32_t>(g->asset->itemCount) : 0;
}

void xGroupSetup(xGroup* g) {
    // The resolved flag makes later calls, including those from xGroupGetMember, return at once.
    if (g->flg_group & XGROUP_RESOLVED)
        return;
    const uint32_t n = xGroupGetCount(g);
    for (uint32_t i = 0; i < n && g->ids != nullptr; i++) {
        const uint32_t id = g->ids[i];
        // An object is tried first; only an id with no object is looked up as an asset, and one
        // found nowhere becomes an empty widget.
        xBase* b = sHooks.findObject != nullptr ? sHooks.findObject(id) : nullptr;
        if (b != nullptr) {
            g->item[i] = xParamWidget::fromObject(b);
            g->flg_group |= XGROUP_HAS_OBJECT;
            continue;
        }
        uint32_t size = 0;
        void* data =
            sHooks.findAsset != nullptr ? sHooks.findAsset(id, &size) : xSTFindAsset(id, &size);
        g->item[i] = data != nullptr ? xParamWidget::fromAsset(data, size) : xParamWidget::none();
        if (data != nullptr)
            g->flg_group |= XGROUP_HAS_ASSET;
    }
    g->flg_group |= XGROUP_RESOLVED;
}

uint32_t xGroupGetItem(xGroup* g, uint32_t index) {
    if (index >= xGroupGetCount(g))
        return 0;
    // Ids are read back from the record, so an id stays listed even when it resolved to nothing.
    if (g->ids != nullptr)
        return g->ids[index];
    // A group made at run time names its members by their objects.
    const xBase* b = g->item != nullptr ? g->item[index].object : nullptr;
    return b != nullptr ? b->id : 0;
}

xParamWidget xGroupGetMember(xGroup* g, uint32_t index) {
    if (g->item == nullptr || index >= xGroupGetCount(g))
        return xParamWidget::none();
    // Members resolve on first lookup, so a lookup before scene setup still sees objects that
    // exist by then.
    xGroupSetup(g);
    return g->item[index];
}

xBase* xGroupGetItemPtr(xGroup* g, uint32_t index) {
    return xGroupGetMember(g, index).object;
}

uint32_t xGroupGetAny(xGroup* g) {
    const uint32_t n = xGroupGetCount(g);
    if (n == 0)
        return 0;
    // Wrapping first keeps the index in range; with three members the ids come in the order 0, 1,
    // 2, 0, and so on.
    if (g->last_index >= n)
        g->last_index = 0;
    const uint32_t id = xGroupGetItem(g, g->last_index);
    g->last_index = (g->last_index + 1) % n;
    return id;
}

namespace {

// The four visibility events act on enabled entity members directly.
bool passVisibility(xBase* member, uint32_t event) {
    // True means handled: an entity takes no further event, even a disabled one that is left
    // untouched; anything else goes on through sendEvent.
    if (!xBaseIsEntity(member))
        return false;
    if (xBaseIsEnabled(member)) {
        xEnt* ent = xEntFromBase(member);
        switch (event) {
        case XEVENT_FAST_VISIBLE:
            xEntShow(ent);
            break;
        case XEVENT_FAST_INVISIBLE:
            xEntHide(ent);
            break;
        case XEVENT_VISIBILITY_CULL_ON:
            xEntVisibilityCullOn(ent);
            break;
        // Only XEVENT_VISIBILITY_CULL_OFF reaches here, as passOn calls this for the four
        // visibility events alone.
        default:
            xEntVisibilityCullOff(ent);
            break;
        }
    }
    return true;
}

void passOn(xGroup* g, uint32_t index, uint32_t event, const float* param, xParamWidget widget,
            uint32_t widgetID) {
    // Members that are asset data, or nothing, receive no event.
    xBase* member = xGroupGetMember(g, index).object;
    if (member == nullptr)
        return;
    const bool visibility = event == XEVENT_FAST_VISIBLE || event == XEVENT_FAST_INVISIBLE ||
                            event == XEVENT_VISIBILITY_CULL_ON ||
                            event == XEVENT_VISIBILITY_CULL_OFF;
    if (visibility && passVisibility(member, event))
        return;
    if (sHooks.sendEvent != nullptr)
        sHooks.sendEvent(member, event, param, widget, widgetID);
}

} // namespace

// "Disable Group Contents" reaches the members as "Disable"; "Reset" resets the group and
// then reaches the members. Every event goes to all members in order, or, with the random
// flag, to one of them.
int32_t xGroupEventCB(xBase*, xBase* to, uint32_t event, const float* param, xParamWidget widget,
                      uint32_t widgetID) {
    xGroup* g = reinterpret_cast<xGroup*>(to);
    const uint32_t n = xGroupGetCount(g);
    // A group with no members answers without passing anything on; past this point g->asset is
    // non-null.
    if (n == 0)
        return 1;
    if (event == XEVENT_DISABLE_GROUP_CONTENTS)
        event = XEVENT_DISABLE;
    else if (event == XEVENT_RESET)
        xBaseReset(&g->base, &g->asset->base);

    if (g->asset->groupFlags & 1) {
        const uint32_t r = xrand_GenRandInt32();
        // Scales the low 16 random bits onto 0..n-1: n = 5 and bits 0x8000 give (5 * 32768) >> 16
        // = 2. The product fits in 32 bits because n is at most 65535.
        const uint32_t index = (n * (r & 0xFFFF)) >> 16;
        passOn(g, index, event, param, widget, widgetID);
    } else {
        for (uint32_t i = 0; i < n; i++)
            passOn(g, i, event, param, widget, widgetID);
    }
    return 1;
}

void xGroupSave(xGroup* g, xSerial* s) {
    xBaseSave(&g->base, s);
}

void xGroupLoad(xGroup* g, xSerial* s) {
    xBaseLoad(&g->base, s);
}

// Reset does nothing and save and load keep only the base record, so resolved members and the
// round-robin index carry on.
const xBaseKind xGroupKind = {
    .name = "Group",
    .baseType = BT_GROUP,
    .size = sizeof(xGroup),
    .assetSize = sizeof(xGroupAsset), // its member ids follow
    .init = [](xBase* b, xAssetView a, const xBaseKind&) { xGroupInit(b, a); },
    .setup = [](xBase* b, xScene*) { xGroupSetup(xKindRecord<xGroup>(b)); },
    // A group keeps its members and state through a reset: no reset event either.
    .reset = [](xBase*, xScene*) {},
    .save = [](xBase* b, xSerial* s) { xGroupSave(xKindRecord<xGroup>(b), s); },
    .load = [](xBase* b, xSerial* s) { xGroupLoad(xKindRecord<xGroup>(b), s); },
};
