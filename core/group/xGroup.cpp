#include "core/group/xGroup.h"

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
