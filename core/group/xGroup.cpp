#include "core/group/xGroup.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

#include "core/mem/xMemMgr.h"

void xGroupInit(xBase* object, xAssetView asset) {
    xGroup* g = reinterpret_cast<xGroup*>(object);
    xBaseInit(&g->base, asset.at<xBaseAsset>(0));
    g->asset = nullptr;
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
    if (n != 0 && asset.array<be<uint32_t>>(sizeof(xGroupAsset), n) == nullptr) {
        g->base.linkCount = 0;
        return;
    }
    const uint32_t ids = sizeof(xGroupAsset) + 4u * n;
    g->asset = a;
    if (n != 0)
        g->item = static_cast<xBase**>(xMemAlloc(gActiveHeap, sizeof(xBase*) * n, 0));
    xBaseSetLinks(&g->base, asset, ids);
}

uint32_t xGroupGetCount(xGroup* g) {
    return g->asset ? static_cast<uint32_t>(g->asset->itemCount) : 0;
}

xBase* xGroupGetItemPtr(xGroup* g, uint32_t index) {
    if (g->item == nullptr || index >= xGroupGetCount(g))
        return nullptr;
    return g->item[index];
}

void xGroupSave(xGroup* g, xSerial* s) {
    xBaseSave(&g->base, s);
}

void xGroupLoad(xGroup* g, xSerial* s) {
    xBaseLoad(&g->base, s);
}

const xBaseKind xGroupKind = {
    .name = "Group",
    .baseType = BT_GROUP,
    .size = sizeof(xGroup),
    .init = [](xBase* b, xAssetView a, const xBaseKind&) { xGroupInit(b, a); },
    .setup = [](xBase* b, xScene*) { xGroupSetup(xKindRecord<xGroup>(b)); },
    // A group keeps its members and state through a reset: no reset event either.
    .reset = [](xBase*, xScene*) {},
    .save = [](xBase* b, xSerial* s) { xGroupSave(xKindRecord<xGroup>(b), s); },
    .load = [](xBase* b, xSerial* s) { xGroupLoad(xKindRecord<xGroup>(b), s); },
};
