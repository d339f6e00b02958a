/*
 * Keeps item types sorted by type number and makes and destroys items through each type's create
 * and destroy functions, linking every live item into a doubly linked list headed by `products`.
 * Registered records are copied into a pool sized once by the constructor. The ordered array holds
 * pointers into that pool, inserted with compareTypes and searched with compareKey. Item memory
 * comes from RyzMemData's operator new, which extends a growing block while the given RyzMemGrow
 * record is on. CreateItem falls back to the factory's own record, which GrowDataEnable and
 * GrowDataDisable switch.
 */
#include "core/behave/xFactory.h"

#include "core/mem/xMemMgr.h"

#include <cstring>

namespace {

constexpr unsigned int GROW_BLOCK_SIZE = 32;

// Three-way order by tid, built from comparisons rather than a subtraction so that tids at
// opposite extremes cannot overflow.
int compareTypes(void* a, void* b) {
    const int32_t ta = static_cast<const XGOFTypeInfo*>(a)->tid;
    const int32_t tb = static_cast<const XGOFTypeInfo*>(b)->tid;
    return ta < tb ? -1 : (ta > tb ? 1 : 0);
}

int compareKey(const void* key, void* entry) {
    const int32_t k = *static_cast<const int32_t*>(key);
    const int32_t t = static_cast<const XGOFTypeInfo*>(entry)->tid;
    return k < t ? -1 : (k > t ? 1 : 0);
}

} // namespace

// Clearing the `_last` fields means that a Resume with no Done since this Init gives back an empty
// record with growing on.
RyzMemGrow* RyzMemGrow::Init(xBase* owner) {
    if (ptr != nullptr)
        return this;
    amt_last = 0;
    ptr_last = nullptr;
    user_last = nullptr;
    ptr = static_cast<char*>(xMemAlloc(gActiveHeap, GROW_BLOCK_SIZE, 0));
    amt = static_cast<int32_t>(GROW_BLOCK_SIZE);
    user = owner;
    flg_grow = 1;
    return this;
}

RyzMemGrow* RyzMemGrow::Resume() {
    amt = amt_last;
    ptr = ptr_last;
    user = user_last;
    flg_grow = 3;
    return this;
}

void RyzMemGrow::Done() {
    amt_last = amt;
    ptr_last = ptr;
    user_last = user;
    flg_grow = 0;
    amt = 0;
    ptr = nullptr;
    user = nullptr;
}

void* RyzMemData::operator new(size_t size, int, RyzMemGrow* grow) noexcept {
    // The limit keeps the rounding below from wrapping past 32 bits; sizes round up to a multiple
    // of 8, so 13 becomes 16.
    if (size > 0xFFFFFFF0u)
        return nullptr;
    // Items hold pointers: keep every grown piece 8-byte aligned.
    const unsigned int n = static_cast<unsigned int>((size + 7u) & ~size_t(7));
    void* p = nullptr;
    if (grow != nullptr && grow->IsEnabled())
        p = xMemGrowAlloc(gActiveHeap, n);
    // Growing fails once something else was allocated after the block; the item then gets
    // a block of its own rather than none.
    if (p == nullptr)
        p = xMemAlloc(gActiveHeap, n, 0);
    if (p != nullptr && p != XMEM_ZERO_SIZE_BLOCK && n >= 4)
        *static_cast<uint32_t*>(p) = 0;
    return p == XMEM_ZERO_SIZE_BLOCK ? nullptr : p;
}

// If the pool cannot be had, the capacity is set to 0, so every registration then returns -2.
xFactory::xFactory(int max) : infopool(nullptr), infolist{}, products(nullptr), growContextData{} {
    if (max < 1)
        max = 1;
    infopool = static_cast<XGOFTypeInfo*>(
        xMemAlloc(gActiveHeap, static_cast<unsigned int>(sizeof(XGOFTypeInfo) * max), 0));
    if (infopool != nullptr)
        std::memset(infopool, 0, sizeof(XGOFTypeInfo) * max);
    XOrdInit(&infolist, max, 0);
    if (infopool == nullptr)
        infolist.max = 0;
}

xFactory::~xFactory() {
    XOrdDone(&infolist, 0);
}

int xFactory::RegItemType(XGOFTypeInfo* list) {
    int result = 0;
    for (XGOFTypeInfo* t = list; t != nullptr && t->tid != 0; t++) {
        if (t->creator == nullptr || t->destroyer == nullptr)
            return 0;
        // Types registered earlier in this same list count as duplicates too, since each record is
        // inserted before the next one is checked.
        if (FindType(t->tid) != nullptr)
            return -1;
        // The next free pool record is the one at index cnt. Any failure returns at once, and the
        // records before it stay registered.
        if (infolist.list == nullptr || infolist.cnt >= infolist.max)
            return -2;
        XGOFTypeInfo* slot = &infopool[infolist.cnt];
        *slot = *t;
        XOrdInsert(&infolist, slot, compareTypes);
        result = 1;
    }
    return result;
}

int xFactory::RegItemType(int32_t type, XGOFCreator creator, XGOFDestroyer destroyer) {
    XGOFTypeInfo list[2] = {{type, creator, destroyer}, {0, nullptr, nullptr}};
    return RegItemType(list);
}

const XGOFTypeInfo* xFactory::FindType(int32_t type) const {
    if (infolist.list == nullptr || infolist.cnt == 0)
        return nullptr;
    st_XORDEREDARRAY list = infolist;
    const int i = XOrdLookup(&list, &type, compareKey);
    return i < 0 ? nullptr : static_cast<const XGOFTypeInfo*>(infolist.list[i]);
}

xFactoryInst* xFactory::CreateItem(int32_t type, void* userData, RyzMemGrow* grow) {
    const XGOFTypeInfo* info = FindType(type);
    if (info == nullptr)
        return nullptr;
    if (grow == nullptr && growContextData.IsEnabled())
        grow = &growContextData;
    xFactoryInst* item = info->creator(type, grow, userData);
    if (item == nullptr)
        return nullptr;
    item->itemType = type;
    item->prevprod = nullptr;
    item->nextprod = products;
    if (products != nullptr)
        products->prevprod = item;
    products = item;
    return item;
}

void xFactory::DestroyItem(xFactoryInst* item) {
    if (item == nullptr)
        return;
    if (item->nextprod != nullptr)
        item->nextprod->prevprod = item->prevprod;
    if (item->prevprod != nullptr)
        item->prevprod->nextprod = item->nextprod;
    if (products == item)
        products = item->nextprod;
    item->nextprod = nullptr;
    item->prevprod = nullptr;
    // An item whose stamped type is not found is unlinked but not destroyed.
    const XGOFTypeInfo* info = FindType(item->itemType);
    if (info != nullptr)
        info->destroyer(item);
}

void xFactory::DestroyAll() {
    // Each DestroyItem moves `products` on to the next item, so the loop ends at null.
    while (products != nullptr)
        DestroyItem(products);
}

void xFactory::GrowDataEnable(xBase* owner, int resume) {
    if (resume != 0)
        growContextData.Resume();
    else
        growContextData.Init(owner);
}

void xFactory::GrowDataDisable() {
    growContextData.Done();
}
