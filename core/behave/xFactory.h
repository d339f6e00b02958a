// Factories: items of registered types made and destroyed by a 32-bit type number, every
// live item kept in one list so that a whole population can be destroyed at once. Items of
// one owner can share one growing block of the level heap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mem/xOrdArray.h"

struct xBase;

// A growable block: while growing is on, item memory extends the level's last block.
struct RyzMemGrow {
    // Bit 0: growing is on (1 after Init, 3 after Resume).
    int32_t flg_grow;
    int32_t amt;
    char* ptr;
    xBase* user;
    // What Done put aside, for Resume.
    int32_t amt_last;
    char* ptr_last;
    xBase* user_last;

    // A record without a block gets a 32-byte block from the level heap, the owner, and
    // growing on; one that already has a block is left as it is.
    RyzMemGrow* Init(xBase* owner);
    // Takes back what Done put aside; flags 3.
    RyzMemGrow* Resume();
    // Puts size, block and owner aside and clears them and the flags.
    void Done();
    bool IsEnabled() const { return (flg_grow & 1) != 0; }
};

// Memory for items: from the growing block when one is given and on, else a level-heap
// block; the first word is cleared. Nothing is freed one by one: item memory goes with its
// level.
struct RyzMemData {
    static void* operator new(size_t size, int unused, RyzMemGrow* grow) noexcept;
    // Item memory lives in a level and goes when the level is popped: nothing to free.
    static void operator delete(void*) {}
    static void operator delete(void*, int, RyzMemGrow*) {}
};

// The first part of every item: its type and its place in the live list.
struct xFactoryInst : RyzMemData {
    int32_t itemType;
    xFactoryInst* nextprod;
    xFactoryInst* prevprod;
};

typedef xFactoryInst* (*XGOFCreator)(int32_t type, RyzMemGrow* grow, void* userData);
typedef void (*XGOFDestroyer)(xFactoryInst* item);

// One registered type; a list of them ends with type 0.
struct XGOFTypeInfo {
    int32_t tid;
    XGOFCreator creator;
    XGOFDestroyer destroyer;
};

class xFactory : public RyzMemData {
  public:
    // Room for `max` types, from the level heap.
    explicit xFactory(int max);
    // Gives the type index back; the type storage stays with its level.
    ~xFactory();

    // 1 when at least one type was registered; 0 for an empty list or at a record without
    // its create or destroy function (the records before it stay registered); -1 for a type
    // already registered; -2 when the storage is full.
    int RegItemType(XGOFTypeInfo* list);
    int RegItemType(int32_t type, XGOFCreator creator, XGOFDestroyer destroyer);

    // A new item of the type, newest at the head of the live list; null for an unknown type
    // or when the create function gives none. Without a grow record, the factory's own is
    // used while it is on.
    xFactoryInst* CreateItem(int32_t type, void* userData, RyzMemGrow* grow);
    // Unlinks the item and has its type destroy it; a null item is ignored.
    void DestroyItem(xFactoryInst* item);
    // Destroys every live item, newest first.
    void DestroyAll();

    // resume != 0 continues the owner's earlier block, else a new one is started.
    void GrowDataEnable(xBase* owner, int resume);
    void GrowDataDisable();

    // The newest live item; null when none.
    xFactoryInst* Products() const { return products; }

  private:
    const XGOFTypeInfo* FindType(int32_t type) const;

    XGOFTypeInfo* infopool;
    st_XORDEREDARRAY infolist;
    xFactoryInst* products;
    RyzMemGrow growContextData;
};
