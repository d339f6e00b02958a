#include "core/fx/xTransient.h"
#include "core/mem/xMemMgr.h"

#include <gtest/gtest.h>

TEST(xTransient, TheTreeSpansTheBoxWidenedByFiveAndResetEmptiesIt) {
    const int level = xMemPushBase();
    xBox box;
    box.lower = {-20.0f, 0.0f, -10.0f};
    box.upper = {20.0f, 4.0f, 30.0f};
    xTransient::scene_enter(box);
    xSpacePartitionTree2D& t = xTransient::space_tree;
    EXPECT_FLOAT_EQ(t.origin[0], -25.0f);
    EXPECT_FLOAT_EQ(t.origin[1], -15.0f);
    // 50 by 50: ten cells of 5 wanted, eight of 6.25 made; 0.5 is reached at depth 3.
    EXPECT_EQ(t.cells_x, 8u);
    EXPECT_EQ(t.cells_z, 8u);
    EXPECT_FLOAT_EQ(t.cell_size[0], 6.25f);
    EXPECT_EQ(t.max_depth, 3);
    EXPECT_EQ(t.entries_size, 500);

    // An effect near the box's corner is found; after a reset nothing is.
    xSpacePartitionTree2D::entry_data* e = t.new_entry();
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(t.insert_internal(e, -24.0f, -14.0f, -23.0f, -13.0f, 1.0f));
    EXPECT_EQ(t.search(-24.5f, -14.5f, -23.5f, -13.5f, nullptr, nullptr), 1);
    xTransient::reset();
    EXPECT_EQ(t.search(-25.0f, -15.0f, 25.0f, 35.0f, nullptr, nullptr), 0);
    EXPECT_EQ(t.used_subcells(), 0);
    int free = 0;
    while (t.new_entry() != nullptr)
        free++;
    EXPECT_EQ(free, 500);

    // The scene exit leaves a tree without storage behind.
    xTransient::scene_exit();
    xMemPopBase(level);
    xTransient::reset();
    EXPECT_EQ(t.new_entry(), nullptr);
}
