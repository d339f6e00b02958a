/*
 * Checks that the NPC manager's factory destroys its items at each scene finish but keeps
 * registered kinds, and that shutdown removes the factory.
 */
#include "game/npc/zNPCMgr.h"
#include "core/behave/xFactory.h"
#include "core/mem/xMemMgr.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Collects items in the order destroyOne receives them, for comparison against creation order.
std::vector<xFactoryInst*> sDestroyed;

xFactoryInst* makeOne(int32_t, RyzMemGrow* grow, void*) {
    return new (0, grow) xFactoryInst;
}
void destroyOne(xFactoryInst* item) {
    sDestroyed.push_back(item);
}

} // namespace

TEST(zNPCMgr, TheFactoryIsEmptiedAtEverySceneFinish) {
    // Saves the memory base level so the pop at the end restores it.
    const int level = xMemPushBase();
    zNPCMgr_Startup();
    xFactory* f = zNPCMgr_GetFactory();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->RegItemType(0x4E504331, makeOne, destroyOne), 1);
    for (int scene = 0; scene < 2; scene++) {
        sDestroyed.clear();
        xFactoryInst* a = f->CreateItem(0x4E504331, nullptr, nullptr);
        xFactoryInst* b = f->CreateItem(0x4E504331, nullptr, nullptr);
        zNPCMgr_sceneFinish();
        // Items are expected back newest first: b, created second, before a.
        EXPECT_EQ(sDestroyed, (std::vector<xFactoryInst*>{b, a})) << scene;
        EXPECT_EQ(f->Products(), nullptr);
    }
    // Kinds stay registered from one scene to the next.
    EXPECT_NE(f->CreateItem(0x4E504331, nullptr, nullptr), nullptr);
    zNPCMgr_sceneFinish();
    zNPCMgr_Shutdown();
    EXPECT_EQ(zNPCMgr_GetFactory(), nullptr);
    zNPCMgr_sceneFinish(); // nothing to empty
    xMemPopBase(level);
}
