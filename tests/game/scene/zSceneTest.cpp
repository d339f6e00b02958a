/*
 * Tests the scene's object hash table, which maps an object id to its xBase pointer by linear
 * probing from a home slot of id modulo the slot count, plus zSceneGetName and zSceneSet. Each
 * hashTable test opens a table over a vector the fixture owns, fills it with zSceneObjHashtableAdd
 * and reads it back with zSceneFindObject, checking the slots directly where placement matters.
 */
#include "game/scene/zScene.h"

#include "core/base/xBase.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

struct hashTable : ::testing::Test {
    std::vector<zSceneObjSlot> slots;
    void open(int32_t count) {
        // The table writes into this vector's storage, so slots must not be resized while the
        // table is open.
        slots.assign(static_cast<size_t>(count), zSceneObjSlot{0xFFFFFFFFu, nullptr});
        zSceneObjHashtableInit(slots.data(), count);
    }
    // The table is closed after each test because slots is destroyed with the fixture.
    void TearDown() override { zSceneObjHashtableExit(); }
};

xBase objectWithId(uint32_t id) {
    xBase b{};
    b.id = id;
    return b;
}

} // namespace

TEST_F(hashTable, WrapsPastTheLastSlot) {
    open(8192);
    // With 8192 slots these ids have home slots 8191, 8191 and 0.
    xBase a = objectWithId(8191), b = objectWithId(8191 + 8192), c = objectWithId(2 * 8192);
    ASSERT_TRUE(zSceneObjHashtableAdd(a.id, &a));
    ASSERT_TRUE(zSceneObjHashtableAdd(b.id, &b)); // home slot 8191 taken: wraps to slot 0
    ASSERT_TRUE(zSceneObjHashtableAdd(c.id, &c)); // home slot 0 taken: slot 1
    EXPECT_EQ(slots[0].id, b.id);
    EXPECT_EQ(slots[1].id, c.id);
    EXPECT_EQ(zSceneFindObject(a.id), &a);
    EXPECT_EQ(zSceneFindObject(b.id), &b);
    EXPECT_EQ(zSceneFindObject(c.id), &c);
    // 24576 has home slot 0; the probe passes b in slot 0 and c in slot 1 and stops at slot 2,
    // which is empty.
    EXPECT_EQ(zSceneFindObject(3 * 8192), nullptr); // probe ends at the empty slot 2
}

TEST_F(hashTable, KeepsTheFirstOfTwoEqualIds) {
    open(16);
    xBase first = objectWithId(0x1234), second = objectWithId(0x1234);
    ASSERT_TRUE(zSceneObjHashtableAdd(0x1234, &first));
    // A second add of an equal id succeeds, but a lookup stops at the first match, so it never
    // returns second.
    ASSERT_TRUE(zSceneObjHashtableAdd(0x1234, &second));
    EXPECT_EQ(zSceneFindObject(0x1234), &first);
}

TEST_F(hashTable, NeverFindsIdZero) {
    open(16);
    xBase zero = objectWithId(0);
    EXPECT_FALSE(zSceneObjHashtableAdd(0, &zero));
    EXPECT_EQ(zSceneFindObject(0), nullptr);
}

TEST_F(hashTable, RefusesAnInsertIntoAFullTable) {
    open(4);
    xBase objs[5];
    for (uint32_t i = 0; i < 5; i++)
        objs[i] = objectWithId(7 + 4 * i); // all share home slot 3
    for (uint32_t i = 0; i < 4; i++)
        ASSERT_TRUE(zSceneObjHashtableAdd(objs[i].id, &objs[i]));
    // Ids 7, 11, 15 and 19 fill slots 3, 0, 1 and 2, so the fifth has nowhere to go.
    EXPECT_FALSE(zSceneObjHashtableAdd(objs[4].id, &objs[4]));
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_EQ(zSceneFindObject(objs[i].id), &objs[i]);
    // A full table has no empty slot to end a probe: a missing id visits every slot once.
    EXPECT_EQ(zSceneFindObject(objs[4].id), nullptr);
}

TEST_F(hashTable, FindsNothingAfterSceneExit) {
    open(8192);
    xBase a = objectWithId(42);
    ASSERT_TRUE(zSceneObjHashtableAdd(42, &a));
    // After exit, lookups return null and adds fail until the next Init.
    zSceneObjHashtableExit();
    EXPECT_EQ(zSceneFindObject(42), nullptr);
    EXPECT_FALSE(zSceneObjHashtableAdd(43, &a));
    EXPECT_EQ(zSceneFindObject(43), nullptr);
}

// A run switched off while a scene was loaded: the next run finds nothing before its own
// scene opens a table (a lookup at a retrace during its first load read the old run's).
TEST_F(hashTable, FindsNothingAfterARunSwitchedOffInAScene) {
    open(8192);
    xBase a = objectWithId(42);
    ASSERT_TRUE(zSceneObjHashtableAdd(42, &a));
    // found starts at &a, so the check fails if the lookup inside the run never happens.
    xBase* found = &a;
    qv27test::runConsole({"-frames=2"}, [&](int, char**) {
        OSInit(); // the console's start-up
        found = zSceneFindObject(42);
        hostPowerOff();
    });
    EXPECT_EQ(found, nullptr);
}

TEST_F(hashTable, OnlyPowerOfTwoStorageOpensTheTable) {
    xBase a = objectWithId(9);
    for (int32_t count : {0, -1, 3, 12}) {
        // For 0 and -1 this first opens a valid one-slot table, so the invalid Init that follows
        // must also close an open table.
        open(std::max(count, 1));
        zSceneObjHashtableInit(slots.data(), count);
        EXPECT_FALSE(zSceneObjHashtableAdd(9, &a)) << count;
        EXPECT_EQ(zSceneFindObject(9), nullptr) << count;
    }
    zSceneObjHashtableInit(nullptr, 8);
    EXPECT_FALSE(zSceneObjHashtableAdd(9, &a));
}

TEST_F(hashTable, NamesFallBackToEmptyText) {
    open(8);
    xBase a = objectWithId(5);
    ASSERT_TRUE(zSceneObjHashtableAdd(5, &a));
    // Empty text comes back for an object, a null pointer, an id in the table and an id not in it.
    EXPECT_STREQ(zSceneGetName(&a), "");
    EXPECT_STREQ(zSceneGetName(static_cast<xBase*>(nullptr)), "");
    EXPECT_STREQ(zSceneGetName(5u), "");
    EXPECT_STREQ(zSceneGetName(6u), "");
}

TEST(zScene, SetStoresOnlyInsideTheObjectList) {
    zScene sc{};
    xBase* objects[3] = {};
    sc.objects = objects;
    sc.numObjects = 3;
    zScene* saved = globals.sceneCur;
    globals.sceneCur = &sc;
    xBase a{};
    zSceneSet(&a, 2);
    // Only index 2 is inside the three-entry list; 3 and -1 store nothing, nor does 0 with no
    // current scene.
    zSceneSet(&a, 3);
    zSceneSet(&a, -1);
    globals.sceneCur = nullptr;
    zSceneSet(&a, 0);
    globals.sceneCur = saved;
    EXPECT_EQ(objects[0], nullptr);
    EXPECT_EQ(objects[1], nullptr);
    EXPECT_EQ(objects[2], &a);
}
