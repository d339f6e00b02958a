/*
 * Checks the scene's entity registry with GoogleTest. xSceneInit sizes four per-kind lists, and
 * the all-entities list's capacity is their sum. xSceneAddEnt files each entity by its exact
 * collision type, and the ForAll walks visit one list in add order until the callback returns
 * null. The tests also cover ID lookup through a replaceable callback and the fifty-player
 * animation pool that init sets up.
 */
#include "core/scene/xScene.h"

#include "core/anim/xAnim.h"
#include "core/entity/xEnt.h"
#include "core/mem/xMemMgr.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Value-initialized, so every other field is zero and only the collision type decides where
// xSceneAddEnt files the entity.
xEnt entOfType(uint8_t collisionType) {
    xEnt e{};
    e.collisionType = collisionType;
    return e;
}

} // namespace

TEST(xScene, AddEntFilesByCollisionType) {
    xScene sc{};
    xSceneInit(&sc, 200, 2048, 2068, 384);
    // The all-entities capacity is the sum of the four sizes: 200 + 2048 + 2068 + 384 = 4700.
    EXPECT_EQ(sc.maxEnts, 4700);

    std::vector<xEnt> ents;
    // Type 3 has both the trigger and static bits yet lands in no kind list, so matching is by
    // exact value; the two 2s show that statics keep add order.
    for (uint8_t t : {1, 2, 4, 8, 16, 0, 3, 2})
        ents.push_back(entOfType(t));
    for (auto& e : ents)
        ASSERT_TRUE(xSceneAddEnt(&sc, &e));

    EXPECT_EQ(sc.numTrigs, 1);
    EXPECT_EQ(sc.numStats, 2);
    EXPECT_EQ(sc.numDyns, 1);
    EXPECT_EQ(sc.numNPCs, 1);
    EXPECT_EQ(sc.numEnts, 8);
    EXPECT_EQ(sc.trigs[0], &ents[0]);
    EXPECT_EQ(sc.stats[0], &ents[1]);
    EXPECT_EQ(sc.stats[1], &ents[7]);
    EXPECT_EQ(sc.dyns[0], &ents[2]);
    EXPECT_EQ(sc.npcs[0], &ents[3]);
    // The player (16) and the other values are in the all-entities list only.
    for (size_t i = 0; i < ents.size(); i++)
        EXPECT_EQ(sc.ents[i], &ents[i]);
}

TEST(xScene, AddEntRefusesToPassACapacity) {
    xScene sc{};
    xSceneInit(&sc, 1, 1, 0, 1);
    // 1 + 1 + 0 + 1 = 3, so the third accepted entity fills the all-entities list.
    EXPECT_EQ(sc.maxEnts, 3);

    xEnt trig1 = entOfType(1), trig2 = entOfType(1), dyn = entOfType(4);
    xEnt stat = entOfType(2), player = entOfType(16), npc = entOfType(8);
    EXPECT_TRUE(xSceneAddEnt(&sc, &trig1));
    EXPECT_FALSE(xSceneAddEnt(&sc, &trig2)); // trigger list full
    EXPECT_FALSE(xSceneAddEnt(&sc, &dyn));   // no dynamic list at all
    EXPECT_TRUE(xSceneAddEnt(&sc, &stat));
    EXPECT_TRUE(xSceneAddEnt(&sc, &player));
    EXPECT_FALSE(xSceneAddEnt(&sc, &npc)); // room in its list, none in the list of all
    // A refused entity is filed nowhere.
    EXPECT_EQ(sc.numTrigs, 1);
    EXPECT_EQ(sc.numDyns, 0);
    EXPECT_EQ(sc.numNPCs, 0);
    EXPECT_EQ(sc.numEnts, 3);
    EXPECT_EQ(sc.ents[2], &player);
}

TEST(xScene, ForAllStopsAtTheFirstNullResult) {
    xScene sc{};
    xSceneInit(&sc, 0, 8, 8, 0);
    std::vector<xEnt> ents;
    for (int i = 0; i < 5; i++)
        ents.push_back(entOfType(i == 1 ? 4 : 2));
    for (auto& e : ents)
        ASSERT_TRUE(xSceneAddEnt(&sc, &e));

    struct visit {
        std::vector<xEnt*> seen;
        size_t stopAt;
    };
    auto cb = [](xEnt* e, xScene*, void* data) -> xEnt* {
        visit* v = static_cast<visit*>(data);
        v->seen.push_back(e);
        // The entity that gets null is still recorded, so a stop at 3 sees exactly three entities.
        return v->seen.size() == v->stopAt ? nullptr : e;
    };

    visit all{{}, 3};
    xSceneForAllEnts(&sc, cb, &all);
    EXPECT_EQ(all.seen, (std::vector<xEnt*>{&ents[0], &ents[1], &ents[2]}));

    visit statics{{}, 100};
    xSceneForAllStatics(&sc, cb, &statics);
    // Only the statics list is walked, in add order; the dynamic entity at index 1 is skipped.
    EXPECT_EQ(statics.seen, (std::vector<xEnt*>{&ents[0], &ents[2], &ents[3], &ents[4]}));

    visit dynamics{{}, 100};
    xSceneForAllDynamics(&sc, cb, &dynamics);
    EXPECT_EQ(dynamics.seen, (std::vector<xEnt*>{&ents[1]}));

    visit npcs{{}, 100};
    xSceneForAllNPCs(&sc, cb, &npcs);
    // The NPC list was given capacity 0, so the callback never runs.
    EXPECT_TRUE(npcs.seen.empty());
}

TEST(xScene, ResolvIDGoesThroughTheCallback) {
    xScene sc{};
    xSceneInit(&sc, 1, 1, 1, 1);
    // With no callback set, the lookup answers null.
    EXPECT_EQ(xSceneResolvID(&sc, 5), nullptr);
    static xBase five{};
    five.id = 5;
    sc.resolvID = [](uint32_t id) -> xBase* { return id == 5 ? &five : nullptr; };
    EXPECT_EQ(xSceneResolvID(&sc, 5), &five);
    EXPECT_EQ(xSceneResolvID(&sc, 6), nullptr);
}

TEST(xScene, InitMakesThePoolOfFiftyAnimationPlayers) {
    // A heap level is pushed before init and popped at the end, bracketing whatever init
    // allocates.
    xMemPushBase();
    xScene sc{};
    xSceneInit(&sc, 1, 1, 1, 1);
    EXPECT_EQ(xAnimScenePool, &sc.mempool);
    EXPECT_EQ(sc.mempool.total, 50u);
    for (int i = 0; i < 50; i++) {
        xAnimPlay* play = xAnimPoolAlloc(&sc.mempool, nullptr, nullptr, nullptr);
        ASSERT_NE(play, nullptr) << i;
        EXPECT_EQ(play->NumSingle, 1);
        EXPECT_NE(play->Single[0].BlendSingle, nullptr);
        EXPECT_EQ(play->Single[0].ActiveCount, 4u);
        EXPECT_EQ(play->Single[0].BlendSingle->ActiveCount, 4u);
    }
    // Allocating all fifty players leaves the total unchanged, so it counts the pool's players,
    // not the free ones.
    EXPECT_EQ(sc.mempool.total, 50u);
    // Init points the global at this local scene's pool; clearing it keeps later tests from
    // reaching it after the scene goes out of scope.
    xAnimScenePool = nullptr;
    xMemPopBase(-1);
}
