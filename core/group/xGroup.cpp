#include "core/group/xGroup.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

#include "core/mem/xMemMgr.h"

void xGroupInit(void* object, void* asset, uint32_t assetSize) {
    xGroup* g = static_cast<xGroup*>(object);
    const xGroupAsset* a = static_cast<const xGroupAsset*>(asset);
    xBaseInit(&g->base, &a->base);
    g->asset = nullptr;
    g->item = nullptr;
    g->last_index = 0;
    g->flg_group = 0;
    g->base.linkCount = assetSize >= sizeof(xGroupAsset) ? g->base.linkCount : 0;
    if (assetSize < sizeof(xGroupAsset))
        return;
    const uint32_t n = a->itemCount;
    const uint32_t ids = sizeof(xGroupAsset) + 4u * n;
    if (ids > assetSize) {
        g->base.linkCount = 0;
        return;
    }
    g->asset = a;
    if (n != 0)
        g->item = static_cast<xBase**>(xMemAlloc(gActiveHeap, sizeof(xBase*) * n, 0));
    xBaseSetLinks(&g->base, asset, assetSize, ids);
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
    .init = [](xBase* b, xAssetView a, const xBaseKind&) { xGroupInit(b, a.data, a.size); },
    .setup = [](xBase* b, xScene*) { xGroupSetup(xKindRecord<xGroup>(b)); },
    // A group keeps its members and state through a reset: no reset event either.
    .reset = [](xBase*, xScene*) {},
    .save = [](xBase* b, xSerial* s) { xGroupSave(xKindRecord<xGroup>(b), s); },
    .load = [](xBase* b, xSerial* s) { xGroupLoad(xKindRecord<xGroup>(b), s); },
};
