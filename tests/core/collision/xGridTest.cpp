#include "core/collision/xGrid.h"

#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

namespace {

struct GridEnt {
    xEnt ent{};
    explicit GridEnt(uint32_t id) {
        ent.base.id = id;
        ent.gridBound.data = &ent;
        ent.gridBound.gx = ent.gridBound.gz = -1;
        ent.gridBound.deleted = 234; // as a fresh entity's record holds it
    }
    void sphere(xVec3 c, float r) {
        ent.bound.type = XBOUND_TYPE_SPHERE;
        ent.bound.sph.center = c;
        ent.bound.sph.r = r;
    }
    void box(xVec3 lower, xVec3 upper) {
        ent.bound.type = XBOUND_TYPE_BOX;
        ent.bound.box.box = {upper, lower};
        ent.bound.box.center = (upper + lower) * 0.5f;
    }
};

// A grid over x and z from 0 to 40 in 4 x 4 cells of 10: maxr = 2.5.
class xGridTest : public ::testing::Test {
  protected:
    xGrid grid{};
    std::deque<GridEnt> ents;
    void SetUp() override {
        const xBox area = {{40, 5, 40}, {0, -5, 0}};
        xGridInit(&grid, &area, 4, 4, 1);
    }
    void TearDown() override { xGridKill(&grid); }
    GridEnt& at(uint32_t id, xVec3 c, float r = 1.0f) {
        GridEnt& e = ents.emplace_back(id);
        e.sphere(c, r);
        return e;
    }
    // Every entity of one cell's list, in list order.
    std::vector<uint32_t> cell(int x, int z) {
        std::vector<uint32_t> ids;
        for (xGridBound* b = grid.cells[z * grid.nx + x]; b != nullptr; b = b->next)
            ids.push_back(b->data->base.id);
        return ids;
    }
    std::vector<uint32_t> oversize() {
        std::vector<uint32_t> ids;
        for (xGridBound* b = grid.other; b != nullptr; b = b->next)
            ids.push_back(b->data->base.id);
        return ids;
    }
};

using Ids = std::vector<uint32_t>;

TEST_F(xGridTest, InitSizesTheCells) {
    EXPECT_EQ(grid.nx, 4);
    EXPECT_EQ(grid.nz, 4);
    EXPECT_FLOAT_EQ(grid.csizex, 10.0f);
    EXPECT_FLOAT_EQ(grid.inv_csizez, 0.1f);
    EXPECT_FLOAT_EQ(grid.maxr, 2.5f);
    EXPECT_EQ(cell(3, 3), Ids{});
    EXPECT_EQ(grid.other, nullptr);
    EXPECT_EQ(grid.iter_active, 0);

    // A box of no width on x: the inverse cell size is 1 and x is filed by x - minx, clamped.
    xGrid flat{};
    const xBox line = {{7, 0, 40}, {7, 0, 0}};
    xGridInit(&flat, &line, 4, 4, 2);
    EXPECT_FLOAT_EQ(flat.inv_csizex, 1.0f);
    int gx = -1, gz = -1;
    xGridGetCell(&flat, 9.5f, 0, 15, gx, gz);
    EXPECT_EQ(gx, 2);
    EXPECT_EQ(gz, 1);
    xGridGetCell(&flat, 6.0f, 0, 15, gx, gz);
    EXPECT_EQ(gx, 0);
}

TEST_F(xGridTest, EntitiesAreFiledByTheirCentre) {
    const struct {
        xVec3 centre;
        int gx, gz;
    } cases[] = {
        {{5, 0, 5}, 0, 0},       {{10, 0, 5}, 1, 0},   // on a cell's upper edge: the next cell
        {{35, 0, 19.99f}, 3, 1}, {{-50, 0, 99}, 0, 3}, // outside the box: the border cell
        {{40, 0, 40}, 3, 3},
    };
    uint32_t id = 1;
    for (const auto& c : cases) {
        GridEnt& e = at(id, c.centre);
        ASSERT_EQ(xGridAdd(&grid, &e.ent), 1u);
        EXPECT_EQ(e.ent.gridBound.gx, c.gx) << id;
        EXPECT_EQ(e.ent.gridBound.gz, c.gz) << id;
        EXPECT_EQ(e.ent.gridBound.grid, &grid);
        EXPECT_EQ(e.ent.gridBound.deleted, 0);
        EXPECT_EQ(cell(c.gx, c.gz).front(), id);
        id++;
    }
}

TEST_F(xGridTest, TooBigEntitiesGoOnTheOversizeList) {
    GridEnt& atLimit = at(1, {5, 0, 5}, 2.5f); // radius maxr: too big (the test is >=)
    GridEnt& below = at(2, {5, 0, 5}, 2.49f);
    GridEnt& wideBox = ents.emplace_back(3);
    wideBox.box({0, 0, 0}, {4, 1, 3}); // 16 + 9 >= 25
    GridEnt& thinBox = ents.emplace_back(4);
    thinBox.box({0, 0, 0}, {4, 9, 2.9f});
    GridEnt& cyl = ents.emplace_back(5);
    cyl.ent.bound.type = XBOUND_TYPE_CYL;

    EXPECT_TRUE(xGridEntIsTooBig(&grid, &atLimit.ent));
    EXPECT_FALSE(xGridEntIsTooBig(&grid, &below.ent));
    EXPECT_TRUE(xGridEntIsTooBig(&grid, &wideBox.ent));
    EXPECT_FALSE(xGridEntIsTooBig(&grid, &thinBox.ent));
    for (GridEnt* e : {&atLimit, &below, &wideBox, &thinBox})
        EXPECT_EQ(xGridAdd(&grid, &e->ent), 1u);
    EXPECT_EQ(oversize(), (Ids{3, 1}));
    EXPECT_EQ(cell(0, 0), (Ids{4, 2}));
    // A cylinder cannot be filed.
    EXPECT_EQ(xGridAdd(&grid, &cyl.ent), 0u);
    EXPECT_EQ(cyl.ent.gridBound.head, nullptr);
}

TEST_F(xGridTest, UpdateMovesToTheNewCellButNotOversizeTwo) {
    GridEnt& a = at(1, {5, 0, 5});
    GridEnt& b = at(2, {5, 0, 5});
    xGridAdd(&grid, &a.ent);
    xGridAdd(&grid, &b.ent);
    a.ent.bound.sph.center = {25, 0, 35};
    xGridUpdate(&grid, &a.ent);
    EXPECT_EQ(cell(0, 0), Ids{2});
    EXPECT_EQ(cell(2, 3), Ids{1});
    EXPECT_EQ(a.ent.gridBound.gx, 2);
    EXPECT_EQ(a.ent.gridBound.gz, 3);

    b.ent.gridBound.oversize = 2;
    b.ent.bound.sph.center = {35, 0, 35};
    xGridUpdate(&grid, &b.ent);
    EXPECT_EQ(cell(0, 0), Ids{2});
}

TEST_F(xGridTest, AddingInALockedGridGivesZero) {
    GridEnt& a = at(1, {5, 0, 5});
    xGridAdd(&grid, &a.ent);
    xGrid other{};
    const xBox area = {{40, 5, 40}, {0, -5, 0}};
    xGridInit(&other, &area, 2, 2, 2);

    xGridIterator it;
    ASSERT_NE(xGridIterFirstCell(&grid, 0, 0, it), nullptr);
    EXPECT_EQ(grid.iter_active, 1);
    EXPECT_EQ(xGridAdd(&other, &a.ent), 0u);
    EXPECT_EQ(a.ent.gridBound.grid, &grid);
    EXPECT_EQ(cell(0, 0), Ids{1});
    xGridIterClose(it);
    EXPECT_EQ(grid.iter_active, 0);
    EXPECT_EQ(xGridAdd(&other, &a.ent), 1u);
    EXPECT_EQ(a.ent.gridBound.grid, &other);
    EXPECT_EQ(cell(0, 0), Ids{});
    xGridKill(&other);
}

TEST_F(xGridTest, ARemovalInAWalkIsSweptByTheOutermostClose) {
    for (uint32_t id = 1; id <= 3; id++)
        xGridAdd(&grid, &at(id, {5, 0, 5}).ent);
    // List order: 3, 2, 1.
    xGridIterator outer, inner;
    xGridBound* first = xGridIterFirstCell(&grid, 0, 0, outer);
    ASSERT_EQ(first->data->base.id, 3u);
    // Removing the current entry from inside the walk only marks it.
    EXPECT_EQ(xGridRemove(first), 0u);
    EXPECT_EQ(first->deleted, 1);

    // A nested walk skips the marked entry, and its close does not sweep (still locked).
    std::vector<uint32_t> seen;
    for (xGridBound* b = xGridIterFirstCell(&grid, 0, 0, inner); b != nullptr;
         b = xGridIterNextCell(inner))
        seen.push_back(b->data->base.id);
    EXPECT_EQ(seen, (Ids{2, 1}));
    EXPECT_EQ(grid.iter_active, 1);
    EXPECT_EQ(cell(0, 0), (Ids{3, 2, 1}));

    // The outer walk goes on with the successor; its close sweeps the marked entry.
    xGridBound* next = xGridIterNextCell(outer);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->data->base.id, 2u);
    EXPECT_EQ(xGridIterNextCell(outer)->data->base.id, 1u);
    EXPECT_EQ(xGridIterNextCell(outer), nullptr); // closes
    EXPECT_EQ(grid.iter_active, 0);
    EXPECT_EQ(cell(0, 0), (Ids{2, 1}));
    EXPECT_EQ(first->head, nullptr);
    EXPECT_EQ(first->gx, -1);
    EXPECT_EQ(first->deleted, 0);
}

TEST_F(xGridTest, AListOfOnlyMarkedEntriesGivesNoWalk) {
    GridEnt& a = at(1, {5, 0, 5});
    xGridAdd(&grid, &a.ent);
    xGridIterator it;
    xGridIterFirstCell(&grid, 0, 0, it);
    xGridRemove(&a.ent.gridBound);
    xGridIterator second;
    EXPECT_EQ(xGridIterFirstCell(&grid, 0, 0, second), nullptr);
    EXPECT_EQ(grid.iter_active, 1);
    // Outside the grid: no walk and no lock.
    EXPECT_EQ(xGridIterFirstCell(&grid, 4, 0, second), nullptr);
    EXPECT_EQ(xGridIterFirstCell(&grid, 0, -1, second), nullptr);
    EXPECT_EQ(grid.iter_active, 1);
    xGridIterClose(it);
    EXPECT_EQ(cell(0, 0), Ids{});
}

TEST_F(xGridTest, KillUnfilesEverything) {
    GridEnt& a = at(1, {5, 0, 5});
    GridEnt& big = at(2, {5, 0, 5}, 9.0f);
    xGridAdd(&grid, &a.ent);
    big.ent.gridBound.oversize = 1;
    xGridAdd(&grid, &big.ent);
    xGridKill(&grid);
    for (GridEnt* e : {&a, &big}) {
        EXPECT_EQ(e->ent.gridBound.head, nullptr);
        EXPECT_EQ(e->ent.gridBound.grid, nullptr);
        EXPECT_EQ(e->ent.gridBound.gx, -1);
        EXPECT_EQ(e->ent.gridBound.oversize, 0);
    }
    EXPECT_EQ(grid.cells, nullptr);
    EXPECT_EQ(grid.other, nullptr);
}

struct Visit {
    std::vector<uint32_t> ids;
    size_t stopAfter = 1000;
    bool operator()(xEnt* e) {
        ids.push_back(e->base.id);
        return ids.size() < stopAfter;
    }
};

TEST_F(xGridTest, CheckBoundVisitsOversizeThenCellsWithinAQuarterCell) {
    xGridAdd(&grid, &at(1, {15, 0, 15}).ent);    // cell (1, 1)
    xGridAdd(&grid, &at(2, {21, 0, 15}).ent);    // cell (2, 1): 1.5 beyond, within a quarter
    xGridAdd(&grid, &at(3, {25, 0, 15}).ent);    // cell (2, 1) too
    xGridAdd(&grid, &at(4, {35, 0, 35}).ent);    // far away
    xGridAdd(&grid, &at(5, {35, 0, 35}, 8).ent); // oversize
    GridEnt probe(99);
    probe.sphere({15, 0, 15}, 3.0f); // reaches x 12..18, widened to 9.5..20.5: cells 0..2
    Visit v;
    const xQCData q{};
    xGridCheckBound(grid, probe.ent.bound, q, v);
    EXPECT_EQ(v.ids, (Ids{5, 1, 3, 2}));

    Visit stop;
    stop.stopAfter = 1;
    xGridCheckBound(grid, probe.ent.bound, q, stop);
    EXPECT_EQ(stop.ids, Ids{5});
    EXPECT_EQ(grid.iter_active, 0);
}

std::vector<uint32_t> sPositionSeen;
int recordPosition(xEnt* e, void*) {
    sPositionSeen.push_back(e->base.id);
    return 1;
}

TEST_F(xGridTest, CheckPositionWalksTheQuadrantsNeighbours) {
    // One entity in each cell around (1, 1), id = 10 * x + z + 1.
    for (int x = 0; x < 3; x++)
        for (int z = 0; z < 3; z++)
            xGridAdd(&grid, &at(10 * x + z + 1, {x * 10.0f + 5, 0, z * 10.0f + 5}).ent);
    xGridAdd(&grid, &at(99, {0, 0, 0}, 8).ent);
    const struct {
        xVec3 p;
        Ids want;
    } cases[] = {
        {{12, 0, 12}, {12, 11, 1, 2, 99}},
        {{12, 0, 17}, {12, 2, 3, 13, 99}},
        {{15, 0, 15}, {12, 13, 23, 22, 99}}, // on both middle lines: at or above
        {{18, 0, 12}, {12, 22, 21, 11, 99}},
    };
    for (const auto& c : cases) {
        sPositionSeen.clear();
        xVec3 p = c.p;
        xQCData q{};
        xGridCheckPosition(&grid, &p, &q, recordPosition, nullptr);
        EXPECT_EQ(sPositionSeen, c.want);
    }
    EXPECT_EQ(grid.iter_active, 0);
}

void recordRay(xScene*, xRay3*, xQCData*, xEnt* e, void* seen) {
    static_cast<Ids*>(seen)->push_back(e->base.id);
}

TEST_F(xGridTest, ARayWalksItsCellsRowByRowThenTheOversizeList) {
    // One entity in each cell, id = 10 * x + z + 1, and one on the oversize list.
    for (int x = 0; x < 4; x++)
        for (int z = 0; z < 4; z++)
            xGridAdd(&grid, &at(10 * x + z + 1, {x * 10.0f + 5, 0, z * 10.0f + 5}).ent);
    xGridAdd(&grid, &at(99, {0, 0, 0}, 8).ent);
    auto segment = [](xVec3 s, xVec3 e) {
        const xVec3 d = e - s;
        const float len = std::sqrt(xVec3Dot(&d, &d));
        return xRay3{s, d * (1.0f / len), 0.0f, len, XRAY3_USE_MIN | XRAY3_USE_MAX};
    };
    const struct {
        const char* what;
        xRay3 ray;
        Ids want;
    } cases[] = {
        {"straight down in the middle of a cell", {{15, 5, 15}, {0, -1, 0}, 0, 10, 0}, {12, 99}},
        // Within a quarter cell of the lower x and the upper z border: the cells beyond too.
        {"straight down near a corner", {{11, 5, 19}, {0, -1, 0}, 0, 10, 0}, {2, 12, 3, 13, 99}},
        // Each row from where the segment enters it to where it leaves, widened where it
        // comes within a quarter cell of the next column.
        {"across", segment({6, 0, 6}, {26, 0, 24}), {1, 11, 2, 12, 22, 13, 23, 99}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        xRay3 ray = c.ray;
        Ids seen;
        xRayHitsGrid(&grid, nullptr, &ray, recordRay, nullptr, &seen);
        EXPECT_EQ(seen, c.want);
        EXPECT_EQ(ray.flags & (XRAY3_USE_MIN | XRAY3_USE_MAX), XRAY3_USE_MIN | XRAY3_USE_MAX);
        EXPECT_EQ(grid.iter_active, 0);
    }
    // A ray with (nearly) no z direction gets a hair of one with its sign, in the caller's
    // record.
    Ids seen;
    xRay3 down = {{15, 5, 15}, {0, -1, 0}, 0, 10, 0};
    xRayHitsGrid(&grid, nullptr, &down, recordRay, nullptr, &seen);
    EXPECT_EQ(down.dir.z, 0.00001f);
    xRay3 back = {{15, 5, 15}, {0, -1, -0.000004f}, 0, 10, 0};
    xRayHitsGrid(&grid, nullptr, &back, recordRay, nullptr, &seen);
    EXPECT_EQ(back.dir.z, -0.00001f);
}

} // namespace
