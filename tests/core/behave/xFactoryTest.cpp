/*
 * Tests a factory that keeps a fixed-size table of item types, each with a create and a destroy
 * function. CreateItem looks the type up, calls its create function and links each non-null result
 * at the head of a product list; DestroyItem and DestroyAll unlink items and call their destroy
 * function. Items are placed with a new that takes a RyzMemGrow record, which either extends one
 * grow block at the end of the current heap level or takes a block of its own. Each test pushes a
 * memory level in SetUp and pops it in TearDown, so all item memory goes with that level.
 */
#include "core/behave/xFactory.h"
#include "core/mem/xMemMgr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The payload gives items a fixed size, and the grow test uses sizeof(testItem) as the spacing
// between consecutive items.
struct testItem : xFactoryInst {
    char name;
    uint32_t payload[3];
};

// These record, in order, the letters passed to destroy and the grow pointer each create received.
// sNextName makes items read A, B, C and so on in creation order.
std::vector<char> sDestroyed;
std::vector<RyzMemGrow*> sGrowSeen;
char sNextName = 'A';

xFactoryInst* makeItem(int32_t, RyzMemGrow* grow, void*) {
    sGrowSeen.push_back(grow);
    testItem* t = new (0, grow) testItem;
    t->name = sNextName++;
    return t;
}

xFactoryInst* makeNothing(int32_t, RyzMemGrow*, void*) {
    return nullptr;
}

// Only the letter is recorded; the item's memory stays in the pushed level until TearDown pops it.
void destroyItem(xFactoryInst* item) {
    sDestroyed.push_back(static_cast<testItem*>(item)->name);
}

class xFactoryTest : public ::testing::Test {
  protected:
    int level = 0;
    void SetUp() override {
        level = xMemPushBase();
        sDestroyed.clear();
        sGrowSeen.clear();
        sNextName = 'A';
    }
    void TearDown() override { xMemPopBase(level); }
};

// Walks from Products along nextprod. Because CreateItem links new items at the head, the string
// runs newest first.
std::string names(const xFactory& f) {
    std::string s;
    for (xFactoryInst* i = f.Products(); i != nullptr; i = i->nextprod)
        s += static_cast<testItem*>(i)->name;
    return s;
}

} // namespace

// Lookups succeed whatever the order in which types are listed, and unregistered types (3 and -5)
// give null. Creating 2, 5 and 9 makes A, B and C; the later type -7 makes D, so names reads DCBA.
TEST_F(xFactoryTest, TypesAreFoundWhateverTheirRegistrationOrder) {
    xFactory f(8);
    XGOFTypeInfo list[] = {{5, makeItem, destroyItem},
                           {2, makeItem, destroyItem},
                           {9, makeItem, destroyItem},
                           {0, nullptr, nullptr}};
    ASSERT_EQ(f.RegItemType(list), 1);
    for (int32_t type : {2, 5, 9}) {
        xFactoryInst* item = f.CreateItem(type, nullptr, nullptr);
        ASSERT_NE(item, nullptr) << type;
        EXPECT_EQ(item->itemType, type);
    }
    EXPECT_EQ(f.CreateItem(3, nullptr, nullptr), nullptr);
    EXPECT_EQ(f.CreateItem(-5, nullptr, nullptr), nullptr);
    // Negative type numbers sort before the positive ones.
    ASSERT_EQ(f.RegItemType(-7, makeItem, destroyItem), 1);
    ASSERT_NE(f.CreateItem(-7, nullptr, nullptr), nullptr);
    EXPECT_EQ(names(f), "DCBA");
}

// The codes returned are 1 for a new type, -1 for a repeat, 0 when a list registers nothing
// further or a function is missing, and -2 when the table is full. Types 2, 4 and 1 fill this
// table of 3, so 3 is refused.
TEST_F(xFactoryTest, RegistrationResults) {
    xFactory f(3);
    EXPECT_EQ(f.RegItemType(2, makeItem, destroyItem), 1);
    EXPECT_EQ(f.RegItemType(2, makeItem, destroyItem), -1);
    XGOFTypeInfo empty[] = {{0, nullptr, nullptr}};
    EXPECT_EQ(f.RegItemType(empty), 0);
    // A record without its destroy function stops the list; the one before it stays.
    XGOFTypeInfo partial[] = {{4, makeItem, destroyItem},
                              {6, makeItem, nullptr},
                              {8, makeItem, destroyItem},
                              {0, nullptr, nullptr}};
    EXPECT_EQ(f.RegItemType(partial), 0);
    // Type 4, listed before the record missing its destroy function, was registered; 6 and 8, from
    // that record onward, were not.
    EXPECT_NE(f.CreateItem(4, nullptr, nullptr), nullptr);
    EXPECT_EQ(f.CreateItem(6, nullptr, nullptr), nullptr);
    EXPECT_EQ(f.CreateItem(8, nullptr, nullptr), nullptr);
    EXPECT_EQ(f.RegItemType(7, nullptr, destroyItem), 0);
    // Third type fills the storage; a fourth finds it full.
    EXPECT_EQ(f.RegItemType(1, makeItem, destroyItem), 1);
    EXPECT_EQ(f.RegItemType(3, makeItem, destroyItem), -2);
    EXPECT_EQ(f.CreateItem(3, nullptr, nullptr), nullptr);
    EXPECT_NE(f.CreateItem(1, nullptr, nullptr), nullptr);
}

// DestroyAll starts at the head, so items go newest first, and the list ends empty.
TEST_F(xFactoryTest, DestroyAllGoesNewestFirst) {
    xFactory f(4);
    f.RegItemType(1, makeItem, destroyItem);
    f.CreateItem(1, nullptr, nullptr);
    f.CreateItem(1, nullptr, nullptr);
    f.CreateItem(1, nullptr, nullptr);
    EXPECT_EQ(names(f), "CBA");
    f.DestroyAll();
    EXPECT_EQ(std::string(sDestroyed.begin(), sDestroyed.end()), "CBA");
    EXPECT_EQ(f.Products(), nullptr);
}

// Destroying B links C and A to each other and clears B's own links. A null item is ignored.
// Removing the head moves Products to the next item, and removing the last item empties the list.
TEST_F(xFactoryTest, DestroyingAMiddleItemLinksItsNeighbours) {
    xFactory f(4);
    f.RegItemType(1, makeItem, destroyItem);
    xFactoryInst* a = f.CreateItem(1, nullptr, nullptr);
    xFactoryInst* b = f.CreateItem(1, nullptr, nullptr);
    xFactoryInst* c = f.CreateItem(1, nullptr, nullptr);
    f.DestroyItem(b);
    EXPECT_EQ(std::string(sDestroyed.begin(), sDestroyed.end()), "B");
    EXPECT_EQ(c->nextprod, a);
    EXPECT_EQ(a->prevprod, c);
    EXPECT_EQ(b->nextprod, nullptr);
    EXPECT_EQ(b->prevprod, nullptr);
    EXPECT_EQ(names(f), "CA");
    f.DestroyItem(nullptr);
    EXPECT_EQ(sDestroyed.size(), 1u);
    // The head and the tail.
    f.DestroyItem(c);
    EXPECT_EQ(f.Products(), a);
    EXPECT_EQ(a->prevprod, nullptr);
    f.DestroyItem(a);
    EXPECT_EQ(f.Products(), nullptr);
    EXPECT_EQ(std::string(sDestroyed.begin(), sDestroyed.end()), "BCA");
}

// A create function that returns null leaves the list as it was, holding only A.
TEST_F(xFactoryTest, AFailedCreateLeavesTheListAlone) {
    xFactory f(4);
    f.RegItemType(1, makeItem, destroyItem);
    f.RegItemType(2, makeNothing, destroyItem);
    f.CreateItem(1, nullptr, nullptr);
    EXPECT_EQ(f.CreateItem(2, nullptr, nullptr), nullptr);
    EXPECT_EQ(names(f), "A");
}

// GrowDataEnable allocates one 32-byte block, even when it is called twice. Items created while
// growing start 32 bytes into that block and follow one another sizeof(testItem) apart, with no
// new heap block. GrowDataDisable clears the live fields but keeps ptr_last and user_last, and
// enabling with 1 takes the same block back.
TEST_F(xFactoryTest, GrowDataKeepsOneBlockAndResumesIt) {
    xFactory f(2);
    f.RegItemType(1, makeItem, destroyItem);
    xBase* owner = reinterpret_cast<xBase*>(uintptr_t(0x1000));
    const xMemHeap* heap = xMemGetHeap(gActiveHeap);
    const uint32_t blocks = heap->levels[heap->current].blockCount;
    f.GrowDataEnable(owner, 0);
    f.GrowDataEnable(owner, 0);
    // One 32-byte block, allocated once.
    EXPECT_EQ(heap->levels[heap->current].blockCount, blocks + 1);

    // Items while growing extend that block and see the factory's grow record.
    xFactoryInst* a = f.CreateItem(1, nullptr, nullptr);
    xFactoryInst* b = f.CreateItem(1, nullptr, nullptr);
    ASSERT_EQ(sGrowSeen.size(), 2u);
    ASSERT_NE(sGrowSeen[0], nullptr);
    EXPECT_EQ(sGrowSeen[0]->flg_grow, 1);
    EXPECT_EQ(sGrowSeen[0]->amt, 32);
    EXPECT_EQ(sGrowSeen[0]->user, owner);
    char* block = sGrowSeen[0]->ptr;
    EXPECT_EQ(reinterpret_cast<char*>(a), block + 32);
    EXPECT_EQ(reinterpret_cast<char*>(b), reinterpret_cast<char*>(a) + sizeof(testItem));
    EXPECT_EQ(heap->levels[heap->current].blockCount, blocks + 1);

    RyzMemGrow* grow = sGrowSeen[0];
    f.GrowDataDisable();
    EXPECT_EQ(grow->flg_grow, 0);
    EXPECT_EQ(grow->ptr, nullptr);
    EXPECT_EQ(grow->user, nullptr);
    EXPECT_EQ(grow->amt, 0);
    EXPECT_EQ(grow->ptr_last, block);
    EXPECT_EQ(grow->user_last, owner);
    // Not growing: the item's own block, and no grow record is passed on.
    f.CreateItem(1, nullptr, nullptr);
    EXPECT_EQ(sGrowSeen[2], nullptr);
    EXPECT_EQ(heap->levels[heap->current].blockCount, blocks + 2);

    // After the resume, ptr, amt and user hold their earlier values again and flg_grow reads 3.
    f.GrowDataEnable(owner, 1);
    EXPECT_EQ(grow->flg_grow, 3);
    EXPECT_EQ(grow->ptr, block);
    EXPECT_EQ(grow->amt, 32);
    EXPECT_EQ(grow->user, owner);
}

// Init prepares a block in which the first item sits 32 bytes in, zeroed and costing no extra
// block. With flg_grow at 2, the item gets a zeroed block of its own, and delete leaves the block
// count unchanged.
TEST_F(xFactoryTest, ItemMemoryGrowsOnlyWhileBitZeroIsSetAndStartsCleared) {
    RyzMemGrow grow{};
    grow.Init(nullptr);
    const xMemHeap* heap = xMemGetHeap(gActiveHeap);
    const uint32_t blocks = heap->levels[heap->current].blockCount;
    struct word : RyzMemData {
        uint32_t first;
        uint32_t second;
    };
    word* w = new (0, &grow) word;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(reinterpret_cast<char*>(w), grow.ptr + 32);
    EXPECT_EQ(w->first, 0u);
    EXPECT_EQ(heap->levels[heap->current].blockCount, blocks);

    grow.flg_grow = 2; // bit 0 clear
    word* v = new (0, &grow) word;
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(heap->levels[heap->current].blockCount, blocks + 1);
    EXPECT_EQ(v->first, 0u);
    delete v; // nothing: the memory goes with its level
    EXPECT_EQ(heap->levels[heap->current].blockCount, blocks + 1);
}

// The 16-byte allocation leaves the grow block no longer last in the level. new must still return
// memory that can be written to and read back.
TEST_F(xFactoryTest, AnItemStillGetsMemoryWhenTheBlockCannotGrow) {
    RyzMemGrow grow{};
    grow.Init(nullptr);
    // Something else now ends the level: the grow block is no longer last.
    ASSERT_NE(xMemAlloc(gActiveHeap, 16, 0), nullptr);
    struct word : RyzMemData {
        uint64_t value;
    };
    word* w = new (0, &grow) word;
    ASSERT_NE(w, nullptr);
    w->value = 42;
    EXPECT_EQ(w->value, 42u);
}
