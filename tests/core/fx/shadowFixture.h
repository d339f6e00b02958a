// Shared by the shadow tests: level geometry from hand-placed triangles, the scene's
// lattice and grids over it, entities with small models filed in the grids, and a camera
// looking straight down at the origin.
#pragma once

#include "core/collision/collideFixture.h"
#include "core/collision/xBound.h"
#include "core/collision/xGrid.h"
#include "core/collision/xQuickCull.h"
#include "core/entity/xEnt.h"
#include "core/mem/xMemMgr.h"
#include "host/gfx/hostRwFrame.h"
#include "host/os/hostOS.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qv27test {

// A flat square of two receiving triangles at height y, facing up, `half` wide each way.
inline std::vector<collTreeTriangle> floorTris(float y, float half = 20.0f, uint8_t flags = 0x0C) {
    const xVec3 a = {-half, y, -half}, b = {half, y, -half}, c = {half, y, half},
                d = {-half, y, half};
    // (v1 - v0) x (v2 - v0) points up for these.
    return {treeTri(a, d, b, 0, flags), treeTri(b, d, c, 0, flags)};
}

// An entity with a model of the given triangles, a sphere bound and base flags, filed in the
// main grid.
struct shadowEnt {
    xEnt ent{};
    std::unique_ptr<testModel> model;

    shadowEnt(const std::vector<corners3>& tris, const xVec3& pos, float r, uint16_t baseFlags) {
        model = std::make_unique<testModel>(tris);
        model->root.pos = pos;
        model->inst.Flags = XMODEL_BOUNDED;
        ent.model = &model->inst;
        ent.base.baseFlags = static_cast<uint16_t>(baseFlags | XBASE_IS_ENTITY);
        ent.flags = XENT_VISIBLE;
        ent.bound.type = XBOUND_TYPE_SPHERE;
        ent.bound.sph.center = pos;
        ent.bound.sph.r = r;
        ent.gridBound.data = &ent;
        ent.gridBound.gx = ent.gridBound.gz = -1;
        xBoundUpdate(&ent.bound);
        xGridAdd(&colls_grid, &ent);
    }
    ~shadowEnt() { xGridRemove(&ent.gridBound); }
    void moveTo(const xVec3& pos) {
        model->root.pos = pos;
        ent.bound.sph.center = pos;
        xBoundUpdate(&ent.bound);
        xGridUpdate(&colls_grid, &ent);
    }
};

class shadowScene : public ::testing::Test {
  protected:
    std::unique_ptr<testLevel> level;

    void SetUp() override {
        OSInit();
        xMemInit();
        xMemPushBase();
        const xBox world = {{100, 100, 100}, {-100, -100, -100}};
        xQuickCullInit(&xqc_def_ctrl, &world);
        xGridInit(&colls_grid, &world, 4, 4, 0);
        xGridInit(&colls_oso_grid, &world, 1, 1, 0);
        xGridInit(&npcs_grid, &world, 4, 4, 0);
        level = std::make_unique<testLevel>();
    }
    void TearDown() override {
        level.reset();
        xGridKill(&colls_grid);
        xGridKill(&colls_oso_grid);
        xGridKill(&npcs_grid);
        xMemPopBase(-1);
    }
};

// A camera 10 above the origin looking straight down (screen x along world -x, screen up
// along world +z), its view 20 units across.
struct downCamera : testCamera {
    explicit downCamera(int size) : testCamera(size, size) {
        RwMatrix* m = RwFrameGetMatrix(frame);
        m->right = {1.0f, 0.0f, 0.0f};
        m->up = {0.0f, 0.0f, 1.0f};
        m->at = {0.0f, -1.0f, 0.0f};
        m->pos = {0.0f, 10.0f, 0.0f};
        RwFrameUpdateObjects(frame);
        const RwV2d window = {1.0f, 1.0f};
        RwCameraSetViewWindow(camera, &window);
    }
};

} // namespace qv27test
