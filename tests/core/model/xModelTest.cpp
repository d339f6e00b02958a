/*
 * Checks how model instances are taken from matrix pools or the heap, set up, reused, linked into
 * chains, evaluated and freed. SetUp starts each test on a fresh memory base with three pools: 49
 * instances of 64 matrices, 74 of 8 and 324 of 1. xModelInstanceAllocReuse serves from the
 * smallest pool whose matrices cover the model's root and bones, and moves to a larger pool when
 * one runs out. xModelInstanceAttach links instances through Next and Parent, xModelEval passes
 * parents' matrices on, and xModelInstanceFree returns a chain to its pools.
 */
#include "core/model/xModel.h"

#include "core/math/xMath3.h"
#include "core/mem/xMemMgr.h"
#include "host/gfx/hostRpClump.h"
#include "host/os/hostOS.h"
#include "platform/model/iModel.h"
#include "tools/lib/mdlWriter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The bytes member is declared first, so it is filled before the load reads it. Copying is
// deleted, so one atomic is never unloaded by two owners.
struct loadedModel {
    std::vector<uint8_t> bytes;
    RpAtomic* atomic = nullptr;
    explicit loadedModel(const mdlClump& c) : bytes(mdlWriteClump(c)) {
        atomic = iModelFileNew(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    ~loadedModel() { iModelUnload(atomic); }
    loadedModel(const loadedModel&) = delete;
};

// A scene's model layer: the three pools of the scene start on a fresh level.
class xModelTest : public ::testing::Test {
  protected:
    // Fixture members load before SetUp runs. The crate's colour alpha 102 becomes an instance
    // alpha of 102 / 255 = 0.4.
    loadedModel crate{mdlBox({0, 0, 0}, {1, 1, 1}, {255, 255, 255, 102})};
    loadedModel figure{mdlFigure()};

    void SetUp() override {
        OSInit();
        xMemInit();
        // The pools below are made after this base is pushed, so TearDown's pop takes them away
        // again.
        xMemPushBase();
        xModelInit();
        // The arguments are instance count, then matrices per instance.
        xModelPoolInit(49, 64);
        xModelPoolInit(74, 8);
        xModelPoolInit(324, 1);
        ASSERT_NE(crate.atomic, nullptr);
        ASSERT_NE(figure.atomic, nullptr);
    }
    void TearDown() override {
        // The model layer is reset and the static-alloc flag set back to 0 before the memory base
        // is popped, so the next test starts clean.
        xModelInit();
        xModelInstStaticAlloc = 0;
        xMemPopBase(-1);
    }

    // Gives the matrices per instance of the pool that m came from; m must come from a pool, not
    // the heap.
    static uint32_t poolSize(const xModelInstance* m) { return m->Pool->NumMatrices; }
};

TEST_F(xModelTest, PoolsAreKeptLargestFirst) {
    std::vector<uint32_t> sizes;
    for (xModelPool* p = sxModelPoolList; p != nullptr; p = p->Next)
        sizes.push_back(p->NumMatrices);
    EXPECT_EQ(sizes, (std::vector<uint32_t>{64, 8, 1}));
}

// A run switched off while its scene loaded (instances then come one by one from the heap): the
// next run's instances come from its own pools again.
TEST_F(xModelTest, APowerOnTakesInstancesFromThePoolsAgain) {
    // Static allocation is switched on before a new base and a pool of 4 instances with 8 matrices
    // are made; the crate still gets a pool instance of 8.
    xModelInstStaticAlloc = 1;
    OSInit();
    xMemInit();
    xMemPushBase();
    xModelPoolInit(4, 8);
    xModelInstance* m = xModelInstanceAllocReuse(crate.atomic, nullptr, 0, 0, nullptr, nullptr);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->Pool, nullptr);
    EXPECT_EQ(poolSize(m), 8u);
}

TEST_F(xModelTest, ARigidModelTakesTheSmallestPoolThenTheNextAndThenNothing) {
    int owner = 0;
    std::vector<uint32_t> served;
    // Allocates until refused: 324 from the 1-matrix pool, then 74 of 8, then 49 of 64, 447 in
    // all.
    for (;;) {
        xModelInstance* m = xModelInstanceAllocReuse(crate.atomic, &owner, 0, 0, nullptr, nullptr);
        if (m == nullptr)
            break;
        served.push_back(poolSize(m));
    }
    ASSERT_EQ(served.size(), 324u + 74u + 49u);
    EXPECT_EQ(served.front(), 1u);
    EXPECT_EQ(served[323], 1u);
    EXPECT_EQ(served[324], 8u);
    EXPECT_EQ(served[324 + 73], 8u);
    EXPECT_EQ(served[324 + 74], 64u);
}

TEST_F(xModelTest, AFreshInstanceIsInitialised) {
    int owner = 0;
    // The 0x0100 passed as flags comes back with 0x0003 added, and bone index 3 is kept as given.
    xModelInstance* m = xModelInstanceAllocReuse(crate.atomic, &owner, 0x0100, 3, nullptr, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_FLOAT_EQ(m->Alpha, 102 / 255.0f);
    EXPECT_EQ(m->Flags, 0x0103);
    EXPECT_EQ(m->BoneIndex, 3);
    EXPECT_EQ(m->BoneCount, 0);
    EXPECT_EQ(m->Object, &owner);
    EXPECT_EQ(m->Atomic, crate.atomic);
    EXPECT_EQ(m->RedMultiplier, 1.0f);
    EXPECT_EQ(m->FadeStart, 9e37f);
    EXPECT_EQ(m->FadeEnd, 1e38f);
    EXPECT_EQ(m->Scale.x, 0.0f);
    EXPECT_EQ(m->Mat[0].right.x, 1.0f);
    EXPECT_EQ(m->Mat[0].pos.y, 0.0f);

    xModelInstance* f = xModelInstanceAllocReuse(figure.atomic, &owner, 0, 0, nullptr, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->BoneCount, 8);
    // 8 bones and the root: more than the pool of 8 matrices holds.
    EXPECT_EQ(poolSize(f), 64u);
    // The first 8 matrices start as identity, so each up.y reads 1.
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(f->Mat[i].up.y, 1.0f) << i;
}

TEST_F(xModelTest, ReusingAnInstanceWithTooFewMatricesIsRefused) {
    xModelInstance* small = xModelInstanceAllocReuse(crate.atomic, nullptr, 0, 0, nullptr, nullptr);
    ASSERT_NE(small, nullptr);
    ASSERT_EQ(poolSize(small), 1u);
    // The figure needs 9 matrices; this instance owns 1.
    EXPECT_EQ(xModelInstanceAllocReuse(figure.atomic, nullptr, 0, 0, nullptr, small), nullptr);
    // An instance that owns enough is reused as it is.
    xModelInstance* big = xModelInstanceAllocReuse(figure.atomic, nullptr, 0, 0, nullptr, nullptr);
    ASSERT_NE(big, nullptr);
    // Reusing big for the crate returns the same pointer, now holding the crate's atomic and no
    // bones.
    EXPECT_EQ(xModelInstanceAllocReuse(crate.atomic, nullptr, 0x40, 0, nullptr, big), big);
    EXPECT_EQ(big->Atomic, crate.atomic);
    EXPECT_EQ(big->BoneCount, 0);
}

TEST_F(xModelTest, BrotherSharedFromThePoolsCopiesItsParentsMatrices) {
    xModelInstance* root = xModelInstanceAllocReuse(figure.atomic, nullptr, 0, 0, nullptr, nullptr);
    xModelInstance* brother = xModelInstanceAllocReuse(figure.atomic, nullptr,
                                                       XMODEL_BROTHER_SHARED, 0, nullptr, nullptr);
    ASSERT_NE(brother, nullptr);
    // Taken from the pools, a shared brother gets its own matrices: BROTHER_SHARED is cleared and
    // COPY_ALL is set instead.
    EXPECT_EQ(brother->Flags & (XMODEL_BROTHER_SHARED | XMODEL_COPY_ALL), XMODEL_COPY_ALL);
    xModelInstanceAttach(brother, root);
    EXPECT_NE(brother->Mat, root->Mat);
    root->Mat[3].pos = {1, 2, 3};
    root->Mat[0].pos = {7, 0, 0};
    // Evaluating the root copies its matrices into the brother, so the positions of root slots 3
    // and 0 appear in the brother's.
    xModelEval(root);
    EXPECT_EQ(brother->Mat[3].pos.z, 3.0f);
    EXPECT_EQ(brother->Mat[0].pos.x, 7.0f);
}

TEST_F(xModelTest, FollowingABoneUsesThatBoneThenTheParentsRoot) {
    xModelInstance* body = xModelInstanceAllocReuse(figure.atomic, nullptr, 0, 0, nullptr, nullptr);
    xModelInstance* hat =
        xModelInstanceAllocReuse(crate.atomic, nullptr, XMODEL_FOLLOW_BONE, 3, nullptr, nullptr);
    xModelInstance* badge =
        xModelInstanceAllocReuse(crate.atomic, nullptr, XMODEL_FOLLOW_BONE, 0, nullptr, nullptr);
    ASSERT_NE(hat, nullptr);
    ASSERT_NE(badge, nullptr);
    xModelInstanceAttach(hat, body);
    xModelInstanceAttach(badge, body);
    body->Mat[0].pos = {10, 0, 0};
    // Mat[1 + b] holds bone b.
    body->Mat[4].pos = {0, 2, 0}; // bone 3
    body->Mat[1].pos = {0, 5, 0}; // bone 0
    xModelEval(body);
    // hat takes x 10 from the root and y 2 from bone 3.
    EXPECT_EQ(hat->Mat[0].pos.x, 10.0f);
    EXPECT_EQ(hat->Mat[0].pos.y, 2.0f);
    // Bone index 0 follows the root, not the first bone.
    EXPECT_EQ(badge->Mat[0].pos.x, 10.0f);
    EXPECT_EQ(badge->Mat[0].pos.y, 0.0f);
    // The chain box holds the figure's animated box.
    EXPECT_NE(body->ChainBound.upper.x, -1e38f);
    EXPECT_GT(body->ChainBound.upper.y, 1.8f);
}

TEST_F(xModelTest, FreeingARootReturnsEveryInstanceToItsOwnPool) {
    xModelInstance* root = xModelInstanceAllocReuse(figure.atomic, nullptr, 0, 0, nullptr, nullptr);
    xModelInstance* child = xModelInstanceAllocReuse(crate.atomic, nullptr, 0, 0, nullptr, nullptr);
    xModelInstance* grandchild =
        xModelInstanceAllocReuse(crate.atomic, nullptr, 0, 0, nullptr, nullptr);
    xModelInstanceAttach(child, root);
    xModelInstanceAttach(grandchild, child);
    EXPECT_EQ(root->Next, child);
    EXPECT_EQ(child->Next, grandchild);
    EXPECT_EQ(grandchild->Parent, child);

    // eight holds the root's pool, the 64-matrix one the figure needs, and one holds the crates'
    // 1-matrix pool.
    xModelPool* eight = root->Pool;
    xModelPool* one = child->Pool;
    xModelInstanceFree(root);
    // Last freed first: the root heads its pool, the child (freed after its own child)
    // heads the 1-matrix pool, then the grandchild.
    EXPECT_EQ(eight->FreeList, root);
    EXPECT_EQ(one->FreeList, child);
    EXPECT_EQ(child->Next, grandchild);
    // Allocating again gives them back in that order.
    EXPECT_EQ(xModelInstanceAllocReuse(crate.atomic, nullptr, 0, 0, nullptr, nullptr), child);
    EXPECT_EQ(xModelInstanceAllocReuse(crate.atomic, nullptr, 0, 0, nullptr, nullptr), grandchild);
}

TEST_F(xModelTest, BoneQueries) {
    xModelInstance* m = xModelInstanceAllocReuse(figure.atomic, nullptr, 0, 0, nullptr, nullptr);
    m->Mat[0].pos = {1, 0, 0};
    m->Mat[2].pos = {0, 3, 0};
    xVec3 loc;
    // Index 0 reads the root's position (1, 0, 0). Index 2 adds Mat[2]'s (0, 3, 0) to it, giving
    // (1, 3, 0).
    xModelGetBoneLocation(loc, *m, 0);
    EXPECT_EQ(loc.x, 1.0f);
    EXPECT_EQ(loc.y, 0.0f);
    xModelGetBoneLocation(loc, *m, 2);
    EXPECT_EQ(loc.x, 1.0f);
    EXPECT_EQ(loc.y, 3.0f);
    m->Scale = {1, 2, 1};
    // Scale y of 2 doubles Mat[2]'s offset: 3 × 2 = 6.
    xModelGetBoneLocationScaled(loc, *m, 2);
    EXPECT_EQ(loc.y, 6.0f);
    EXPECT_EQ(m->Mat[0].up.y, 1.0f); // the instance itself is unchanged
}

TEST_F(xModelTest, StaticAllocationTakesTheHeapAndBrothersShareTheirParentsMatrices) {
    // With static allocation the root comes from the heap (Pool is null). The brother has no
    // matrices of its own until it is attached, when it shares the root's.
    xModelInstStaticAlloc = 1;
    xModelInstance* root = xModelInstanceAllocReuse(figure.atomic, nullptr, 0, 0, nullptr, nullptr);
    xModelInstance* brother = xModelInstanceAllocReuse(figure.atomic, nullptr,
                                                       XMODEL_BROTHER_SHARED, 0, nullptr, nullptr);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(brother, nullptr);
    EXPECT_EQ(root->Pool, nullptr);
    EXPECT_EQ(brother->Mat, nullptr);
    xModelInstanceAttach(brother, root);
    EXPECT_EQ(brother->Mat, root->Mat);
    // Upgrading gives the brother its own matrices and leaves its Flags at 0.
    xModelInstanceUpgradeBrotherShared(brother, 0);
    EXPECT_NE(brother->Mat, nullptr);
    EXPECT_NE(brother->Mat, root->Mat);
    EXPECT_EQ(brother->Flags, 0);
}

TEST_F(xModelTest, TheLookupListGivesThePipeAndABlendedPipeGoesToLayer24) {
    // The entry holds the crate's atomic, PipeFlags 0x0100, a 0 field, AlphaDiscard 7 and
    // PipeExtra 9. It is read when an instance of that atomic is made.
    xModelPipeLookup list[] = {{crate.atomic, 0x0100, 0, 7, 9}};
    xModelLookupList = list;
    xModelLookupCount = 1;
    xModelInstance* m = xModelInstanceAllocReuse(crate.atomic, nullptr, 0, 0, nullptr, nullptr);
    EXPECT_EQ(m->PipeFlags, 0x0100u);
    EXPECT_EQ(m->Layer, 24);
    EXPECT_EQ(m->AlphaDiscard, 7);
    EXPECT_EQ(m->PipeExtra, 9);
    list[0].PipeFlags = 0x100100; // the alpha class keeps it in its layer
    m = xModelInstanceAllocReuse(crate.atomic, nullptr, 0, 0, nullptr, nullptr);
    EXPECT_EQ(m->Layer, 0);
    // A model without an entry takes the all-zero pipe.
    xModelInstance* f = xModelInstanceAllocReuse(figure.atomic, nullptr, 0, 0, nullptr, nullptr);
    EXPECT_EQ(f->PipeFlags, 0u);
    // The globals are cleared so later tests make their instances without this lookup list.
    xModelLookupList = nullptr;
    xModelLookupCount = 0;
}

} // namespace
