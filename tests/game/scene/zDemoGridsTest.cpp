// The demo scene's grids, update culling, level of detail and collision geometry after a
// real load and set-up, as the README's run builds them at each scene load.
#include "core/collision/xGrid.h"
#include "core/collision/xQuickCull.h"
#include "core/entity/xEnt.h"
#include "core/group/xGroup.h"
#include "core/model/xModel.h"
#include "core/scene/xUpdateCull.h"
#include "game/entity/zCollGeom.h"
#include "game/entity/zGrid.h"
#include "game/lod/zLOD.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "zSceneLoadTestUtil.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>

using namespace zscenetest;

namespace {

class zDemoGridsTest : public sceneLoadTest {
  protected:
    void SetUp() override {
        sceneLoadTest::SetUp();
        std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", QV27_DEMO_DIR);
        DVDInit();
        zSceneInit(code("DM01"), 0);
        zSceneSetup();
    }
    xEnt* ent(const char* name) {
        xBase* b = find(name);
        EXPECT_TRUE(b != nullptr && xBaseIsEntity(b)) << name;
        return b != nullptr ? xEntFromBase(b) : nullptr;
    }
    static int32_t slotOf(const xUpdateCullMgr* m, const void* o) {
        for (uint32_t i = 0; i < m->entCount; i++)
            if (m->ent[i] == o)
                return static_cast<int32_t>(i);
        return -1;
    }
    static RpAtomic* crateModel() {
        return static_cast<RpAtomic*>(xSTFindAsset(xStrHash("CRATE"), nullptr));
    }
};

} // namespace

// The entities span x -30 .. 30 and z -70 .. 30: cells of 10, 60 and 20.
TEST_F(zDemoGridsTest, TheGridsCoverTheScene) {
    ASSERT_TRUE(zGridInitted);
    const struct {
        xGrid* grid;
        uint8_t id;
        uint16_t nx, nz;
        float minx, maxz;
    } grids[] = {
        {&colls_grid, 1, 6, 10, -30.0f, 30.0f},
        {&colls_oso_grid, 2, 1, 1, -31.0f, 33.4567f},
        {&npcs_grid, 3, 3, 5, -30.0f, 30.0f},
        {&grabbable_grid, 4, 1, 1, -31.0f, 33.4567f},
    };
    for (const auto& g : grids) {
        EXPECT_EQ(g.grid->ingrid, g.id);
        EXPECT_EQ(g.grid->nx, g.nx) << int(g.id);
        EXPECT_EQ(g.grid->nz, g.nz) << int(g.id);
        EXPECT_FLOAT_EQ(g.grid->minx, g.minx) << int(g.id);
        EXPECT_FLOAT_EQ(g.grid->maxz, g.maxz) << int(g.id);
    }
    // The crates collide: they are filed in the main grid; triggers and the player are not.
    for (const char* c : {"CRATE 01", "CRATE 02"}) {
        EXPECT_EQ(ent(c)->gridBound.grid, &colls_grid) << c;
        EXPECT_EQ(ent(c)->gridBound.oversize, 0) << c;
    }
    for (int i = 0; i < scene().numEnts; i++) {
        const xEnt* e = scene().ents[i];
        if (e->base.baseType == BT_TRIGGER || e->base.baseType == BT_PLAYER) {
            EXPECT_EQ(e->gridBound.grid, nullptr);
        }
    }
}

TEST_F(zDemoGridsTest, TheUpdateCullManagerLeavesTheManagedCratesOut) {
    xUpdateCullMgr* m = globals.updateMgr;
    ASSERT_NE(m, nullptr);
    // Every entity from the first simple object on (the simple objects, the platforms and
    // the player: all but the triggers and pickups, which come first), each with one entry,
    // all awake; but the managed props, which are never updated and so never culled (base
    // flag 0x80): the crates among them, so their group holds no entry.
    uint32_t culled = 0;
    for (int i = 0; i < scene().numEnts; i++) {
        const xEnt* e = scene().ents[i];
        if (e->base.baseType != BT_TRIGGER && e->base.baseType != BT_PICKUP &&
            (e->base.baseFlags & 0x80) == 0)
            culled++;
    }
    EXPECT_GE(culled, 10u);
    EXPECT_EQ(m->entCount, culled);
    EXPECT_EQ(m->entActive, culled);
    EXPECT_EQ(m->mgrCount, culled);
    for (const char* c : {"CRATE 01", "CRATE 02"}) {
        EXPECT_TRUE(ent(c)->base.baseFlags & 0x80) << c;
        EXPECT_EQ(slotOf(m, ent(c)), -1) << c;
    }
    EXPECT_EQ(m->grpCount, 0u);
    EXPECT_EQ(slotOf(m, ent("TRIGGER START")), -1);

    // The crate model has a level-of-detail row (drawn to 50): what is drawn with it (the
    // buttons) sleeps beyond 60; the rest beyond 70.
    for (uint32_t i = 0; i < m->mgrCount; i++) {
        const xUpdateCullEnt& e = m->mgrList[i];
        EXPECT_EQ(e.cb, xUpdateCull_DistanceSquaredCB);
        const float limit =
            std::bit_cast<float>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(e.cbdata)));
        const xEnt* owner = static_cast<const xEnt*>(m->ent[e.index]);
        const bool crate = owner->model != nullptr && owner->model->Atomic == crateModel();
        EXPECT_FLOAT_EQ(limit, crate ? 3600.0f : 4900.0f) << i;
    }
}

TEST_F(zDemoGridsTest, TheCratesHaveTheirLevelOfDetailAndCameraModels) {
    EXPECT_EQ(zLOD_TableCount(), 1u);
    const zLODTable* row = zLOD_Get(ent("CRATE 01"));
    ASSERT_NE(row, nullptr);
    EXPECT_FLOAT_EQ(row->noRenderDist, 2500.0f);
    bool managed[2] = {false, false};
    for (uint32_t i = 0; i < zLOD_ManagedCount(); i++) {
        managed[0] |= zLOD_Managed(i)->model == ent("CRATE 01")->model;
        managed[1] |= zLOD_Managed(i)->model == ent("CRATE 02")->model;
    }
    EXPECT_TRUE(managed[0] && managed[1]);
    EXPECT_EQ(zLOD_Get(ent("TRIGGER START")), nullptr); // no model

    // The scene's "COLL" asset names the crate model as its own camera model.
    ASSERT_EQ(zCollGeom_TableCount(), 1);
    const zCollGeomTable* coll = zCollGeom_Table(0);
    ASSERT_EQ(coll->numRows, 1u);
    EXPECT_EQ(coll->rows[0].model, crateModel());
    EXPECT_EQ(coll->rows[0].colModel, nullptr);
    EXPECT_EQ(coll->rows[0].camModel, crateModel());
    // An entity's set-up gives each crate a camera instance of its own.
    for (const char* c : {"CRATE 01", "CRATE 02"}) {
        xEnt* e = ent(c);
        EXPECT_EQ(zCollGeom_EntSetup(e), 0) << c;
        EXPECT_EQ(e->collModel, e->model) << c;
        ASSERT_NE(e->camCollModel, nullptr) << c;
        EXPECT_NE(e->camCollModel, e->model) << c;
        EXPECT_EQ(e->camCollModel->Atomic, crateModel()) << c;
    }
}

TEST_F(zDemoGridsTest, SceneExitEmptiesTheGridsAndForgetsTheManagerAndTheLists) {
    ASSERT_GT(xqc_def_ctrl.world_xsz, 0.0f);
    zSceneExit(0);
    EXPECT_FALSE(zGridInitted);
    EXPECT_EQ(globals.updateMgr, nullptr);
    EXPECT_EQ(colls_grid.cells, nullptr);
    EXPECT_EQ(zLOD_ManagedCount(), 0u);
    EXPECT_EQ(zLOD_TableCount(), 0u);
    // The quick-cull lattice laid over the scene's entities is back at its power-on values.
    EXPECT_EQ(xqc_def_ctrl.world_xsz, 0.0f);
    EXPECT_EQ(xqc_def_ctrl.scale_x, 0.0f);
    EXPECT_EQ(xqc_def_ctrl.center_y, 0.0f);
}
