/*
 * Checks the scene grids: zGridInit sizes the collision, oversize, NPC and grabbable grids from
 * the global entity bounding box and clamps their cell counts, and zGridUpdateEnt files each
 * entity into at most one grid by its check mask, radius, collision type, base type and surface
 * move flags. Entities are kept in a deque, so references from `add` stay valid while the grids
 * hold pointers to them. Each test calls init, updates entities, and ends with zGridExit, which
 * TearDown calls again.
 */
#include "game/entity/zGrid.h"

#include "core/collision/xGrid.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/surface/xSurface.h"
#include "game/entity/zEntSimpleObj.h"
#include "game/surface/zSurface.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

// A sphere-bound entity whose grid bound points back at it and starts in no cell; the default
// check mask 0x10 makes it collidable.
struct GridEnt {
    xEnt ent{};
    GridEnt(uint32_t id, xVec3 c, float r, uint8_t mask = 0x10) {
        ent.base.id = id;
        ent.base.baseFlags = XBASE_IS_ENTITY;
        ent.base.baseType = BT_SIMPLE_OBJECT;
        ent.gridBound.data = &ent;
        ent.gridBound.gx = ent.gridBound.gz = -1;
        ent.gridBound.deleted = 234;
        ent.bound.type = XBOUND_TYPE_SPHERE;
        ent.bound.sph.center = c;
        ent.bound.sph.r = r;
        ent.collCheckMask = mask;
    }
};

class zGridTest : public ::testing::Test {
  protected:
    // A deque keeps earlier entities in place as more are added.
    std::deque<GridEnt> ents;
    void TearDown() override { zGridExit(nullptr); }
    // The box of all entities from lower to upper; then the grids.
    static void init(xVec3 lower, xVec3 upper) {
        xEntSceneInit();
        xEntGrowGlobalBoundingBox(&lower);
        xEntGrowGlobalBoundingBox(&upper);
        zGridInit(nullptr);
    }
    xEnt& add(uint32_t id, xVec3 c, float r, uint8_t mask = 0x10) {
        return ents.emplace_back(id, c, r, mask).ent;
    }
};

TEST_F(zGridTest, CellCountsClampToTheirRanges) {
    const struct {
        xVec3 upper;
        uint16_t main, oso, npc;
    } cases[] = {
        {{0, 0, 0}, 1, 1, 1},         // every entity at one point
        {{55, 0, 55}, 5, 1, 2},       // npc counts from the widened box: 59.4567 / 20
        {{5000, 0, 5000}, 32, 8, 16}, // clamped
        // Far past what an int holds, divided by the cell sizes.
        {{1e15f, 0, 1e15f}, 32, 8, 16},
        {{3e38f, 0, 3e38f}, 32, 8, 16},
    };
    for (const auto& c : cases) {
        init({0, 0, 0}, c.upper);
        EXPECT_EQ(colls_grid.nx, c.main);
        EXPECT_EQ(colls_grid.nz, c.main);
        EXPECT_EQ(colls_oso_grid.nx, c.oso);
        EXPECT_EQ(grabbable_grid.nz, c.oso);
        EXPECT_EQ(npcs_grid.nx, c.npc);
        // Each grid carries its own tag from 1 to 4.
        EXPECT_EQ(colls_grid.ingrid, 1);
        EXPECT_EQ(colls_oso_grid.ingrid, 2);
        EXPECT_EQ(npcs_grid.ingrid, 3);
        EXPECT_EQ(grabbable_grid.ingrid, 4);
        // The widened box: upper x and z raised by 3.4567, lower lowered by 1.
        EXPECT_FLOAT_EQ(colls_oso_grid.maxx, c.upper.x + 3.4567f);
        EXPECT_FLOAT_EQ(colls_oso_grid.minz, -1.0f);
        // The NPC grid's maximum x is the unwidened box edge.
        EXPECT_FLOAT_EQ(npcs_grid.maxx, c.upper.x); // covers the all-entities box
        zGridExit(nullptr);
    }
}

TEST_F(zGridTest, EntitiesGoToTheirGrids) {
    init({0, 0, 0}, {1000, 0, 1000}); // main cells 31.25 (maxr 7.8), oversize 125.6 (31.4)
    xEnt& normal = add(1, {100, 0, 100}, 1.0f);
    xEnt& big = add(2, {100, 0, 100}, 10.0f);
    xEnt& huge = add(3, {100, 0, 100}, 40.0f);
    xEnt& pickup = add(4, {100, 0, 100}, 1.0f, 0);
    pickup.base.baseType = BT_PICKUP;
    xEnt& npc = add(5, {100, 0, 100}, 1.0f, 0x08);
    npc.collisionType = XENT_COLLTYPE_NPC;
    xEnt& none = add(6, {100, 0, 100}, 1.0f, 0);
    const struct {
        xEnt* ent;
        xGrid* grid;
        uint8_t oversize;
    } cases[] = {
        {&normal, &colls_grid, 0}, {&big, &colls_oso_grid, 1}, {&huge, &colls_oso_grid, 2},
        {&pickup, &colls_grid, 0}, {&npc, &npcs_grid, 0},      {&none, nullptr, 0},
    };
    for (const auto& c : cases) {
        zGridUpdateEnt(c.ent);
        EXPECT_EQ(c.ent->gridBound.grid, c.grid) << c.ent->base.id;
        EXPECT_EQ(c.ent->gridBound.oversize, c.oversize) << c.ent->base.id;
    }
    // A filed entity follows its bound.
    normal.bound.sph.center = {900, 0, 900};
    zGridUpdateEnt(&normal);
    // 900 / 31.25 = 28.8, which truncates to cell 28.
    EXPECT_EQ(normal.gridBound.gx, 28);
    // One that stops colliding leaves its grid.
    normal.collCheckMask = 0;
    zGridUpdateEnt(&normal);
    EXPECT_EQ(normal.gridBound.grid, nullptr);
    EXPECT_EQ(normal.gridBound.head, nullptr);
}

TEST_F(zGridTest, AReactiveSimpleObjectStaysInTheCollisionGrid) {
    // Reactive scenery nothing collides with (check mask 4) stays filed, so explosions find it.
    init({0, 0, 0}, {1000, 0, 1000});
    std::deque<zEntSimpleObj> objs(2);
    for (zEntSimpleObj& o : objs) {
        xEnt& e = o.ent.ent;
        e.base.kind = &zEntSimpleObjKind;
        e.base.baseFlags = XBASE_IS_ENTITY;
        e.base.baseType = BT_SIMPLE_OBJECT;
        e.gridBound.data = &e;
        e.gridBound.gx = e.gridBound.gz = -1;
        e.gridBound.deleted = 234;
        e.bound.type = XBOUND_TYPE_SPHERE;
        e.bound.sph.center = {100, 0, 100};
        e.bound.sph.r = 1.0f;
        e.collCheckMask = 4;
    }
    zEntSimpleObj& reactive = objs[0];
    zEntSimpleObj& plain = objs[1];
    // The two objects differ only in this flag, so the grid choice rests on it.
    reactive.sflags = ZSIMPLE_REACTIVE;
    zGridUpdateEnt(&reactive.ent.ent);
    zGridUpdateEnt(&plain.ent.ent);
    EXPECT_EQ(reactive.ent.ent.gridBound.grid, &colls_grid);
    EXPECT_NE(reactive.ent.ent.gridBound.head, nullptr);
    EXPECT_EQ(plain.ent.ent.gridBound.grid, nullptr);
    // Its bound's next update keeps it there.
    zGridUpdateEnt(&reactive.ent.ent);
    EXPECT_EQ(reactive.ent.ent.gridBound.grid, &colls_grid);
    // Removed by hand because `objs` is destroyed before TearDown's exit.
    xGridRemove(&reactive.ent.ent.gridBound);
}

TEST_F(zGridTest, GrabbableEntitiesAreFiledOnceAndNotMoved) {
    init({0, 0, 0}, {1000, 0, 1000});
    zSurfAssetBase asset{};
    // Move flag 0x40 on the surface reached through the model makes the entity grabbable.
    asset.moveFlags = 0x40;
    zSurfaceProps props{};
    props.asset = &asset;
    xSurface surface{};
    surface.moprops = &props;
    xModelInstance model{};
    model.Surface = &surface;
    xEnt& grab = add(1, {100, 0, 100}, 1.0f, 0);
    grab.model = &model;

    // Filed in another grid first (as a collidable): removed, then added on a later call.
    grab.collCheckMask = 0x10;
    zGridUpdateEnt(&grab);
    ASSERT_EQ(grab.gridBound.grid, &colls_grid);
    grab.collCheckMask = 0;
    // The switch takes two calls: this one only removes it from the collision grid.
    zGridUpdateEnt(&grab);
    EXPECT_EQ(grab.gridBound.grid, nullptr);
    zGridUpdateEnt(&grab);
    EXPECT_EQ(grab.gridBound.grid, &grabbable_grid);
    const int16_t gx = grab.gridBound.gx;
    // Moving far away leaves the grabbable entry in its first cell.
    grab.bound.sph.center = {900, 0, 900};
    zGridUpdateEnt(&grab);
    EXPECT_EQ(grab.gridBound.grid, &grabbable_grid);
    EXPECT_EQ(grab.gridBound.gx, gx);

    // Without the flag it is neither collidable nor grabbable: out.
    asset.moveFlags = 0;
    zGridUpdateEnt(&grab);
    EXPECT_EQ(grab.gridBound.grid, nullptr);
}

TEST_F(zGridTest, NothingBeforeInitOrAfterExit) {
    xEnt& e = add(1, {0, 0, 0}, 1.0f);
    EXPECT_FALSE(zGridInitted);
    // Before init, an update files nothing.
    zGridUpdateEnt(&e);
    EXPECT_EQ(e.gridBound.grid, nullptr);
    init({0, 0, 0}, {100, 0, 100});
    EXPECT_TRUE(zGridInitted);
    zGridUpdateEnt(&e);
    EXPECT_EQ(e.gridBound.grid, &colls_grid);
    zGridExit(nullptr);
    EXPECT_FALSE(zGridInitted);
    // Exit unfiles every entity it held and frees the cells; later updates and a reset leave the
    // entity unfiled.
    EXPECT_EQ(e.gridBound.grid, nullptr); // emptied
    EXPECT_EQ(colls_grid.cells, nullptr);
    zGridUpdateEnt(&e);
    zGridReset(nullptr);
    EXPECT_EQ(e.gridBound.grid, nullptr);
}

} // namespace
