// The demo scene's groups, transient space and lightweight systems after a real load.
#include "core/entity/xEnt.h"
#include "core/event/xEvent.h"
#include "core/fx/xTransient.h"
#include "core/group/xGroup.h"
#include "game/event/zEvent.h"
#include "game/fx/zLightweight.h"
#include "zSceneLoadTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace zscenetest;

namespace {

class zDemoGroupsTest : public sceneLoadTest {
  protected:
    void SetUp() override {
        sceneLoadTest::SetUp();
        std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", QV27_DEMO_DIR);
        DVDInit();
    }
    xEnt* ent(const char* name) {
        xBase* b = find(name);
        EXPECT_NE(b, nullptr) << name;
        EXPECT_TRUE(b != nullptr && xBaseIsEntity(b)) << name;
        return b != nullptr ? xEntFromBase(b) : nullptr;
    }
};

struct countingSystem : z::lightweight_system {
    int setups = 0;
    void scene_setup() override { setups++; }
};

} // namespace

// Preparing the scene fires the start trigger, whose link sends "Fast Invisible" to the
// props' group: the three props are hidden, the crates are left as they were.
TEST_F(zDemoGroupsTest, TheStartTriggerHidesThePropsThroughTheirGroup) {
    zSceneInit(code("DM01"), 0);
    zSceneSetup();
    const char* props[] = {"PROP 01", "PROP 02", "PROP 03"};
    for (const char* p : props)
        ASSERT_TRUE(ent(p)->flags & XENT_VISIBLE) << p << " starts visible";

    zEntEventAll(nullptr, 0, XEVENT_SCENE_PREPARE, nullptr);

    for (const char* p : props)
        EXPECT_FALSE(ent(p)->flags & XENT_VISIBLE) << p;
    for (const char* c : {"CRATE 01", "CRATE 02"})
        EXPECT_TRUE(ent(c)->flags & XENT_VISIBLE) << c;
    auto* group = reinterpret_cast<xGroup*>(find("GROUP PROPS"));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(xGroupGetCount(group), 3u);
    EXPECT_TRUE(xBaseIsEnabled(&group->base));
    for (uint32_t i = 0; i < 3; i++)
        EXPECT_EQ(xGroupGetItemPtr(group, i), find(props[i]));
}

// Each load builds the transient tree over the scene, widened by 5, for 500 entries with
// cells from about 5 down to 0.5; a reset empties it.
TEST_F(zDemoGroupsTest, TheSceneLoadBuildsTheTransientTree) {
    zSceneInit(code("DM01"), 0);
    xSpacePartitionTree2D& t = xTransient::space_tree;
    ASSERT_NE(t.entries, nullptr);
    EXPECT_EQ(t.entries_size, 500);
    EXPECT_EQ(t.nodes_size, 2000);
    // The props lie at z = -42 and -40 at their centres: the tree reaches 5 beyond them.
    EXPECT_LE(t.origin[1], -42.0f - 5.0f + 0.01f);
    EXPECT_GE(t.cell_size[0], 5.0f);
    EXPECT_LT(t.cell_size[0], 10.0f);
    EXPECT_GE(t.cell_size[t.max_depth], 0.5f);
    EXPECT_LT(t.cell_size[t.max_depth], 1.0f);

    xSpacePartitionTree2D::entry_data* e = t.new_entry();
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(t.insert_internal(e, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(t.search(-1.0f, -1.0f, 2.0f, 2.0f, nullptr, nullptr), 1);
    xTransient::reset();
    EXPECT_EQ(t.search(-1.0f, -1.0f, 2.0f, 2.0f, nullptr, nullptr), 0);
    EXPECT_EQ(t.used_subcells(), 0);
}

// Systems registered for one scene are gone at the next scene init.
TEST_F(zDemoGroupsTest, EverySceneInitStartsWithoutLightweightSystems) {
    countingSystem s;
    ASSERT_TRUE(z::lightweight_manager::add(&s));
    EXPECT_EQ(z::lightweight_manager::count(), 1);
    zSceneInit(code("DM01"), 0);
    EXPECT_EQ(z::lightweight_manager::count(), 0);
    zSceneSetup();
    EXPECT_EQ(s.setups, 0);
}
