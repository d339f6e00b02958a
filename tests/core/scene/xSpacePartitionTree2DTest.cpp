#include "core/scene/xSpacePartitionTree2D.h"
#include "core/mem/xMemMgr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using tree = xSpacePartitionTree2D;

class xSpacePartitionTree2DTest : public ::testing::Test {
  protected:
    int level = 0;
    tree t{};
    void SetUp() override { level = xMemPushBase(); }
    void TearDown() override { xMemPopBase(level); }

    std::vector<tree::entry_data*> found(float x0, float z0, float x1, float z1) {
        std::vector<tree::entry_data*> out;
        t.search(
            x0, z0, x1, z1,
            [](tree::entry_data* e, void* ctx) {
                static_cast<std::vector<tree::entry_data*>*>(ctx)->push_back(e);
            },
            &out);
        return out;
    }
    int topChildren() const {
        int n = 0;
        for (uint32_t i = 0; i < t.cells_x * t.cells_z; i++)
            n += t.top_cells[i].children != tree::NONE;
        return n;
    }
};

} // namespace

TEST_F(xSpacePartitionTree2DTest, GridAndDepthFollowTheExtent) {
    struct row {
        float maxX, maxZ, smallest, top;
        uint32_t cellsX, cellsZ;
        float cellSize;
        int depth;
    } const rows[] = {
        {1000, 1000, 0.5f, 5.0f, 16, 16, 62.5f, 6}, // 200 cells wanted: at most 16 per axis
        {3, 2, 0.5f, 5.0f, 1, 1, 3.0f, 2},          // less than one top cell: one cell
        {40, 40, 0.5f, 5.0f, 8, 8, 5.0f, 3},
        {40, 12, 0.5f, 5.0f, 8, 2, 6.0f, 3},   // square cells: the larger size serves both
        {20, 20, 0.001f, 5.0f, 4, 4, 5.0f, 8}, // no deeper than 8
        {20, 20, 10.0f, 5.0f, 4, 4, 5.0f, 0},  // smallest above the top cell
    };
    for (const row& r : rows) {
        t.create(0, 0, r.maxX, r.maxZ, r.smallest, r.top, 10);
        EXPECT_EQ(t.cells_x, r.cellsX) << r.maxX;
        EXPECT_EQ(t.cells_z, r.cellsZ) << r.maxX;
        EXPECT_FLOAT_EQ(t.cell_size[0], r.cellSize) << r.maxX;
        EXPECT_EQ(t.max_depth, r.depth) << r.maxX;
        EXPECT_FLOAT_EQ(t.extent[0], r.cellSize * r.cellsX);
        EXPECT_FLOAT_EQ(t.extent[1], r.cellSize * r.cellsZ);
        EXPECT_FLOAT_EQ(t.cell_size[1], r.cellSize / 2);
        EXPECT_FLOAT_EQ(t.rel_size[2], 0.25f);
    }
}

TEST_F(xSpacePartitionTree2DTest, AnEntryLiesAtItsDepthInAtMostFourCells) {
    // Top cells of 5, depth 3 (cells of 5, 2.5, 1.25, 0.625).
    t.create(0, 0, 40, 40, 0.5f, 5.0f, 20);
    struct row {
        float x0, z0, x1, z1, size;
        int depth;
        int cells;
    } const rows[] = {
        {1.0f, 1.0f, 2.0f, 2.0f, 1.0f, 2, 4}, // 1.25 cells: both rows and columns
        {1.3f, 1.3f, 2.4f, 2.4f, 1.0f, 2, 1}, // inside one 1.25 cell
        {4.5f, 1.0f, 5.5f, 1.5f, 1.0f, 2, 4}, // across two top cells
        {2.0f, 2.0f, 2.0f, 2.0f, 0.0f, 3, 1}, // a point: the deepest level
        {0.5f, 0.5f, 4.5f, 4.5f, 5.0f, 0, 1}, // as large as a top cell
        {6.0f, 6.0f, 9.0f, 9.0f, 3.0f, 0, 1}, // larger than half a top cell
        {2.5f, 0.2f, 2.5f, 0.2f, 0.1f, 3, 2}, // on a quadrant edge: touching counts
    };
    for (const row& r : rows) {
        t.clear();
        tree::entry_data* e = t.new_entry();
        ASSERT_TRUE(t.insert_internal(e, r.x0, r.z0, r.x1, r.z1, r.size)) << r.x0;
        EXPECT_EQ(e->cells_count, r.cells) << r.x0 << "," << r.z0;
        for (int i = 0; i < e->cells_count; i++)
            EXPECT_EQ(t.cells[e->cells[i]].levels, t.max_depth - r.depth) << r.x0;
        EXPECT_EQ(found(r.x0, r.z0, r.x1, r.z1).size(), 1u) << r.x0;
    }
}

TEST_F(xSpacePartitionTree2DTest, SearchesReportEachEntryOnceAndOnlyWhereItIs) {
    t.create(0, 0, 40, 40, 0.5f, 5.0f, 20);
    tree::entry_data* a = t.new_entry();
    tree::entry_data* b = t.new_entry();
    tree::entry_data* c = t.new_entry();
    ASSERT_TRUE(t.insert_internal(a, 4.5f, 4.5f, 5.5f, 5.5f, 1.0f)); // four cells, four tops
    ASSERT_TRUE(t.insert_internal(b, 20.0f, 20.0f, 20.2f, 20.2f, 0.2f));
    ASSERT_TRUE(t.insert_internal(c, 30.0f, 1.0f, 31.0f, 2.0f, 1.0f));
    EXPECT_EQ(a->cells_count, 4);
    EXPECT_EQ(found(0, 0, 40, 40).size(), 3u);
    EXPECT_EQ(found(4.0f, 4.0f, 6.0f, 6.0f), std::vector<tree::entry_data*>{a});
    EXPECT_EQ(found(19.0f, 19.0f, 21.0f, 21.0f), std::vector<tree::entry_data*>{b});
    EXPECT_TRUE(found(10.0f, 10.0f, 12.0f, 12.0f).empty());
    EXPECT_TRUE(found(-20.0f, -20.0f, -10.0f, -10.0f).empty()); // beyond the grid

    // Across the wrap of the search id, entries are still reported once each.
    t.searchid = 0xFFFE;
    EXPECT_EQ(found(0, 0, 40, 40).size(), 3u); // id 0xFFFF
    EXPECT_EQ(found(0, 0, 40, 40).size(), 3u); // wraps: everything starts again at 1
    EXPECT_EQ(t.searchid, 1);
    EXPECT_EQ(found(4.0f, 4.0f, 6.0f, 6.0f).size(), 1u);
}

TEST_F(xSpacePartitionTree2DTest, ErasingTheLastEntryMergesUpToTheTopCell) {
    t.create(0, 0, 40, 40, 0.5f, 5.0f, 20);
    tree::entry_data* a = t.new_entry();
    tree::entry_data* b = t.new_entry();
    ASSERT_TRUE(t.insert_internal(a, 1.0f, 1.0f, 1.1f, 1.1f, 0.1f)); // depth 3
    EXPECT_EQ(t.used_subcells(), 12);
    ASSERT_TRUE(t.insert_internal(b, 4.0f, 4.0f, 4.1f, 4.1f, 0.1f)); // same top, other corner
    EXPECT_EQ(t.used_subcells(), 20);

    t.erase_internal(a);
    EXPECT_EQ(a->cells_count, 0);
    EXPECT_EQ(t.used_subcells(), 12); // b's branch stays
    EXPECT_EQ(found(0, 0, 5, 5), std::vector<tree::entry_data*>{b});
    t.erase_internal(b);
    EXPECT_EQ(t.used_subcells(), 0);
    EXPECT_EQ(topChildren(), 0);
    EXPECT_TRUE(found(0, 0, 40, 40).empty());
    t.delete_entry(a);
    t.delete_entry(b);

    // The recycled cells serve again: twenty deep entries along one row of a top cell.
    for (int i = 0; i < 20; i++) {
        tree::entry_data* e = t.new_entry();
        ASSERT_NE(e, nullptr);
        const float x = 0.05f + 0.25f * i;
        ASSERT_TRUE(t.insert_internal(e, x, 3.0f, x + 0.1f, 3.1f, 0.1f)) << i;
    }
    EXPECT_EQ(t.new_entry(), nullptr);
    EXPECT_EQ(found(0, 0, 40, 40).size(), 20u);
}

TEST_F(xSpacePartitionTree2DTest, InsertsThatCannotFitAreRefusedWithoutStoringAnything) {
    t.create(0, 0, 40, 40, 0.5f, 5.0f, 2);
    tree::entry_data* e = t.new_entry();
    tree::entry_data* next = t.new_entry();
    next->data = &t;
    next->cells_count = 0;
    tree::entry_data before;
    std::memcpy(&before, next, sizeof(before));

    struct row {
        const char* what;
        float x0, z0, x1, z1, size;
    } const rows[] = {
        {"larger than a top cell", 0, 0, 6, 6, 6.0f},
        {"more than four cells for its size", 0, 0, 20, 20, 0.1f},
        {"more than four top cells", 1, 1, 14, 14, 5.0f},
    };
    for (const row& r : rows) {
        EXPECT_FALSE(t.insert_internal(e, r.x0, r.z0, r.x1, r.z1, r.size)) << r.what;
        EXPECT_EQ(e->cells_count, 0) << r.what;
        EXPECT_EQ(std::memcmp(&before, next, sizeof(before)), 0) << r.what;
        EXPECT_EQ(t.used_subcells(), 0) << r.what;
        EXPECT_TRUE(found(0, 0, 40, 40).empty()) << r.what;
    }

    // Two entries give 8 sub-cells: one deep entry takes 12.
    EXPECT_FALSE(t.insert_internal(e, 1.0f, 1.0f, 1.1f, 1.1f, 0.1f));
    EXPECT_EQ(e->cells_count, 0);
    EXPECT_EQ(t.used_subcells(), 0);
    // Shallower ones fit until the sub-cells run out.
    ASSERT_TRUE(t.insert_internal(e, 1.0f, 1.0f, 1.1f, 1.1f, 2.0f)); // depth 1: one block
    ASSERT_TRUE(t.insert_internal(next, 11.0f, 1.0f, 11.1f, 1.1f, 2.0f));
    EXPECT_EQ(t.used_subcells(), 8);
    t.erase_internal(next);
    // Nodes: four per entry. Four cells each for both entries use all eight.
    t.erase_internal(e);
    ASSERT_TRUE(t.insert_internal(e, 4.5f, 4.5f, 5.5f, 5.5f, 5.0f));
    ASSERT_TRUE(t.insert_internal(next, 9.5f, 9.5f, 10.5f, 10.5f, 5.0f));
    EXPECT_EQ(e->cells_count + next->cells_count, 8);
    EXPECT_EQ(found(0, 0, 40, 40).size(), 2u);
}

TEST_F(xSpacePartitionTree2DTest, InsertEraseAndSearchTakeNothingFromTheHeap) {
    t.create(-50, -50, 50, 50, 0.5f, 5.0f, 50);
    const xMemHeap* heap = xMemGetHeap(gActiveHeap);
    const xMemHeapLevel before = heap->levels[heap->current];
    std::vector<tree::entry_data*> entries;
    for (int i = 0; i < 50; i++) {
        tree::entry_data* e = t.new_entry();
        const float x = 0.1f * i - 2.4f; // across the boundary of two top cells at 0
        ASSERT_TRUE(t.insert_internal(e, x, 1.0f, x + 0.05f, 1.05f, 0.05f)) << i;
        entries.push_back(e);
    }
    EXPECT_EQ(found(-50, -50, 50, 50).size(), 50u);
    for (tree::entry_data* e : entries)
        t.erase_internal(e);
    EXPECT_EQ(t.used_subcells(), 0);
    const xMemHeapLevel after = heap->levels[heap->current];
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.blockCount, before.blockCount);
}

TEST_F(xSpacePartitionTree2DTest, ATreeWithoutStorageRefusesEverything) {
    t.create(0, 0, 40, 40, 0.5f, 5.0f, 0);
    EXPECT_EQ(t.new_entry(), nullptr);
    tree::entry_data e{};
    EXPECT_FALSE(t.insert_internal(&e, 1, 1, 2, 2, 1));
    EXPECT_EQ(t.search(0, 0, 40, 40, nullptr, nullptr), 0);
    t.clear();
}
