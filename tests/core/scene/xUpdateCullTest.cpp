#include "core/scene/xUpdateCull.h"

#include "core/entity/xEnt.h"
#include "core/group/xGroup.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"

#include <gtest/gtest.h>

#include <bit>
#include <deque>
#include <map>
#include <vector>

namespace {

// A group made in the test: its asset record and its member widgets.
struct TestGroup {
    xGroup g{};
    xGroupAsset asset{};
    std::vector<xParamWidget> items;
    explicit TestGroup(std::vector<xBase*> members) {
        for (xBase* b : members)
            items.push_back(xParamWidget::fromObject(b));
        asset.itemCount = static_cast<uint16_t>(items.size());
        g.asset = &asset;
        g.item = items.data();
        g.flg_group = XGROUP_RESOLVED | XGROUP_HAS_OBJECT;
    }
};

// Per object, whether its test passes; the callbacks log what changed side.
std::map<void*, uint32_t> sPass;
std::vector<void*> sActivated, sDeactivated;
uint32_t passTest(void* o, void*) {
    return sPass[o];
}
void onActivate(void* o) {
    sActivated.push_back(o);
}
void onDeactivate(void* o) {
    sDeactivated.push_back(o);
}

class xUpdateCullTest : public ::testing::Test {
  protected:
    std::deque<xBase> objs;
    std::vector<void*> list;
    void SetUp() override {
        sPass.clear();
        sActivated.clear();
        sDeactivated.clear();
    }
    void make(int n) {
        for (int i = 0; i < n; i++) {
            xBase& b = objs.emplace_back();
            b.id = 100 + i;
            list.push_back(&b);
        }
    }
    xBase* obj(int i) { return &objs[i]; }
    static bool active(xUpdateCullMgr* m, void* o) {
        for (uint32_t i = 0; i < m->entActive; i++)
            if (m->ent[i] == o)
                return true;
        return false;
    }
    xUpdateCullMgr* build(std::vector<xGroup*> groups) {
        xUpdateCullMgr* m = xUpdateCull_Init(list.data(), static_cast<uint32_t>(list.size()),
                                             groups.empty() ? nullptr : groups.data(),
                                             static_cast<uint32_t>(groups.size()));
        if (m != nullptr) {
            m->activateCB = onActivate;
            m->deactivateCB = onDeactivate;
            for (void* o : list)
                xUpdateCull_SetCB(m, o, passTest, nullptr);
        }
        return m;
    }
};

TEST_F(xUpdateCullTest, BuildLeavesOutNeverCulledAndOrdersGroupEntriesFirst) {
    make(5);
    obj(1)->baseFlags = 0x80;
    TestGroup g1({obj(3), obj(1), obj(4)}), empty({obj(1)});
    xUpdateCullMgr* m = build({&empty.g, &g1.g});
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->entCount, 4u);
    EXPECT_EQ(m->entActive, 4u);
    EXPECT_EQ(m->mgrCount, 4u);
    ASSERT_EQ(m->grpCount, 1u); // the group of only a never-culled object gets no record
    EXPECT_EQ(m->grpList[0].groupObject, &g1.g);
    EXPECT_EQ(m->grpList[0].startIndex, 0);
    EXPECT_EQ(m->grpList[0].endIndex, 1);
    // Entries: the group's members, then the others in object order.
    const void* want[] = {obj(3), obj(4), obj(0), obj(2)};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(m->ent[m->mgrList[i].index], want[i]) << i;
    EXPECT_EQ(m->mgrList[2].groupIndex, XUPDATECULL_NO_GROUP);
    EXPECT_FALSE(active(m, obj(1)));
}

TEST_F(xUpdateCullTest, BudgetIsAShareAtLeastOne) {
    make(40);
    xUpdateCullMgr* m = build({});
    const struct {
        uint32_t percent;
        uint32_t moved;
    } cases[] = {{0, 1}, {5, 2}, {10, 4}, {100, 40}};
    for (const auto& c : cases) {
        m->mgrCurr = 0;
        xUpdateCull_Update(m, c.percent);
        EXPECT_EQ(m->mgrCurr, c.moved % 40) << c.percent;
    }
    // Every test failed: all asleep after the full pass, each told once.
    EXPECT_EQ(m->entActive, 0u);
    EXPECT_EQ(sDeactivated.size(), 40u);
}

TEST_F(xUpdateCullTest, LoneObjectsFollowTheirTest) {
    make(3);
    xUpdateCullMgr* m = build({});
    // An object not under the manager is ignored.
    xBase stranger{};
    xUpdateCull_SetCB(m, &stranger, xUpdateCull_AlwaysTrueCB, nullptr);
    EXPECT_EQ(m->mgrList[0].cb, passTest);
    sPass[obj(0)] = 1;
    sPass[obj(2)] = 1;
    xUpdateCull_Update(m, 100);
    EXPECT_EQ(m->entActive, 2u);
    EXPECT_TRUE(active(m, obj(0)));
    EXPECT_FALSE(active(m, obj(1)));
    EXPECT_EQ(sDeactivated, std::vector<void*>{obj(1)});
    sPass[obj(1)] = 1;
    xUpdateCull_Update(m, 100);
    EXPECT_EQ(m->entActive, 3u);
    EXPECT_EQ(sActivated, std::vector<void*>{obj(1)});
    // The slots and every entry agree after the swaps.
    for (uint32_t i = 0; i < m->entCount; i++)
        EXPECT_EQ(m->mgr[i]->index, i);
}

TEST_F(xUpdateCullTest, AGroupWakesOnAnyMemberAndSleepsAtItsLastEntry) {
    make(3);
    TestGroup g({obj(0), obj(1), obj(2)});
    xUpdateCullMgr* m = build({&g.g});
    // Nobody passes: the group sleeps only when its last entry is reached.
    xUpdateCull_Update(m, 34); // one entry
    EXPECT_EQ(m->entActive, 3u);
    xUpdateCull_Update(m, 34);
    EXPECT_EQ(m->entActive, 3u);
    xUpdateCull_Update(m, 34);
    EXPECT_EQ(m->entActive, 0u);
    EXPECT_EQ(m->grpList[0].active, 0u);

    // One member passes: the whole group wakes and the rest of it is skipped.
    sPass[obj(1)] = 1;
    xUpdateCull_Update(m, 34); // entry 0 fails, not the last: nothing
    EXPECT_EQ(m->entActive, 0u);
    xUpdateCull_Update(m, 34); // entry 1 passes
    EXPECT_EQ(m->entActive, 3u);
    EXPECT_EQ(m->mgrCurr, 0u); // jumped past the last entry and wrapped
    // While a member passes before the last entry, the group stays awake.
    sPass[obj(2)] = 0;
    xUpdateCull_Update(m, 100);
    EXPECT_EQ(m->entActive, 3u);
}

TEST_F(xUpdateCullTest, AnObjectInTwoGroupsStaysActiveWhileEitherIs) {
    make(3);
    TestGroup a({obj(0), obj(1)}), b({obj(1), obj(2)});
    xUpdateCullMgr* m = build({&a.g, &b.g});
    ASSERT_EQ(m->mgrCount, 4u);
    sPass[obj(2)] = 1;
    xUpdateCull_Update(m, 100);
    EXPECT_EQ(m->grpList[0].active, 0u);
    EXPECT_EQ(m->grpList[1].active, 1u);
    EXPECT_FALSE(active(m, obj(0)));
    EXPECT_TRUE(active(m, obj(1))); // kept by the other group
    EXPECT_TRUE(active(m, obj(2)));

    // Reset wakes every object; the sleeping group's flag stays.
    xUpdateCull_Reset(m);
    EXPECT_EQ(m->entActive, 3u);
    EXPECT_EQ(m->grpList[0].active, 0u);
}

TEST_F(xUpdateCullTest, AFullLevelHeapGivesNoManager) {
    make(3);
    // Take everything the level has left.
    for (unsigned size = 1u << 30; size >= 16;)
        if (xMemAlloc(gActiveHeap, size, 0) == nullptr)
            size /= 2;
    EXPECT_EQ(build({}), nullptr);
    // The calls that take a manager do nothing without one.
    xUpdateCull_Update(nullptr, 100);
    xUpdateCull_Reset(nullptr);
    xUpdateCull_SetCB(nullptr, obj(0), passTest, nullptr);
}

TEST(xUpdateCullDistance, PassesWithinTheSquaredDistance) {
    xEnt ent{};
    xModelInstance model{};
    xMat4x3 mat{};
    mat.pos = {3, 0, 4}; // 25 from the origin, squared
    model.Mat = &mat;
    xMat4x3 camera{};
    xUpdateCull_SetCamera(&camera);
    auto limit = [](float d2) {
        return reinterpret_cast<void*>(static_cast<uintptr_t>(std::bit_cast<uint32_t>(d2)));
    };
    EXPECT_EQ(xUpdateCull_DistanceSquaredCB(&ent, limit(1.0f)), 1u); // no model: 0 < 1
    EXPECT_EQ(xUpdateCull_DistanceSquaredCB(&ent, limit(0.0f)), 0u);
    ent.model = &model;
    EXPECT_EQ(xUpdateCull_DistanceSquaredCB(&ent, limit(25.5f)), 1u);
    EXPECT_EQ(xUpdateCull_DistanceSquaredCB(&ent, limit(25.0f)), 0u);
    camera.pos = {3, 0, 0};
    EXPECT_EQ(xUpdateCull_DistanceSquaredCB(&ent, limit(16.5f)), 1u);
    ent.base.baseFlags = 0x80;
    EXPECT_EQ(xUpdateCull_DistanceSquaredCB(&ent, limit(0.0f)), 1u);
    xUpdateCull_SetCamera(nullptr);
}

} // namespace
