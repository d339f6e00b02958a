// Sky domes: the list's order and bound, and drawing behind everything with a far clip
// plane of 10000, centred on the camera when asked.
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/render/xSkyDome.h"
#include "host/gfx/hostRwFrame.h"
#include "host/gfx/hostRwRenderState.h"
#include "platform/model/iModel.h"
#include "testKit.h"
#include "tools/lib/mdlWriter.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace qv27test;

namespace {

// Every event the sky-dome code sends through the sender set in SetUp is recorded here, in order.
std::vector<std::pair<xBase*, uint32_t>> sSent;
void recordEvent(xBase* to, uint32_t event) {
    sSent.push_back({to, event});
}
// A render callback that does nothing, so a test can see whether adding the entity replaced it.
void ownRender(xEnt*) {}

class skyDome : public ::testing::Test {
  protected:
    // The camera is created in SetUp, once the kit has started. TearDown deletes it before the
    // model is unloaded.
    testCamera* cam = nullptr;
    std::vector<uint8_t> file;
    RpAtomic* atomic = nullptr;
    xMat4x3 mat{};
    xModelInstance model{};
    xEnt ent{};

    void SetUp() override {
        ASSERT_TRUE(startKit(64, 64));
        cam = new testCamera(64, 64);
        const RwV2d window = {0.5f, 0.5f};
        RwCameraSetViewWindow(cam->camera, &window);
        // Empties the list. TearDown calls it too, so no entry outlives the fixture's entity.
        xSkyDome_Setup();
        sSent.clear();
        xSkyDome_SetEventSender(recordEvent);
        // A white wall 60 units ahead of its own origin: past the camera's far plane of 50.
        mdlClump c = mdlBox({-20, -20, 58}, {20, 20, 62}, {255, 255, 255, 255});
        c.geometries[0].normals.clear();
        file = mdlWriteClump(c);
        atomic = iModelFileNew(file.data(), static_cast<uint32_t>(file.size()));
        ASSERT_NE(atomic, nullptr);
        mat.right = {1, 0, 0};
        mat.up = {0, 1, 0};
        mat.at = {0, 0, 1};
        // With the model at x 500, y 40, the wall is far off the camera's axis, so only the follow
        // flags can bring it into view.
        mat.pos = {500, 40, 0};
        model.Atomic = atomic;
        model.Mat = &mat;
        // BOUNDED is set so a test can see that adding the entity clears it.
        model.Flags = XMODEL_BOUNDED;
        model.Alpha = 1.0f;
        ent.model = &model;
        ent.flags = XENT_VISIBLE;
        ent.render = ownRender;
        // KEEP is set beside ENABLED so a test can see that adding removes only KEEP.
        ent.base.baseFlags = XBASE_ENABLED | XBASE_KEEP;
        clearTo({40, 40, 60, 255});
    }
    void TearDown() override {
        xSkyDome_SetEventSender(nullptr);
        xSkyDome_Setup();
        delete cam;
        iModelUnload(atomic);
    }
    void clearTo(RwRGBA colour) {
        // A camera cannot be cleared while it is updating, so an open update is ended first. The
        // update is then reopened, leaving the camera current for drawing.
        if (RwCameraGetCurrentCamera() == cam->camera)
            RwCameraEndUpdate(cam->camera);
        RwCameraClear(cam->camera, &colour, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        ASSERT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);
    }
    void placeCamera(RwV3d at) {
        // The frame's translation is replaced, not added to. The update is then ended and reopened
        // so the new position takes effect for the next draw.
        RwFrameTranslate(cam->frame, &at, rwCOMBINEREPLACE);
        RwFrameUpdateObjects(cam->frame);
        RwCameraEndUpdate(cam->camera);
        RwCameraBeginUpdate(cam->camera);
    }
};

} // namespace

// ---- The list ----

TEST_F(skyDome, EntriesKeepSortOrderWithEqualOrdersInTheOrderOfAdding) {
    xEnt e[4]{};
    // The list sorts ascending. Orders 2, 1, 2, 0 give e[3], e[1], then the two 2s in the order
    // they were added: e[0], e[2].
    const int32_t orders[4] = {2, 1, 2, 0};
    for (int i = 0; i < 4; i++)
        xSkyDome_AddEntity(&e[i], orders[i], 0, 0);
    ASSERT_EQ(sSkyCount, 4);
    const xEnt* want[4] = {&e[3], &e[1], &e[0], &e[2]};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(sSkyList[i].ent, want[i]) << i;
    EXPECT_EQ(sSkyList[0].sortOrder, 0);
    EXPECT_EQ(sSkyList[3].sortOrder, 2);
}

TEST_F(skyDome, AddingTakesTheEntityOutOfTheBucketsAndSwitchesItsCollisionOff) {
    // The third argument is the vertical follow flag and the fourth the horizontal one, as the
    // checks below show.
    xSkyDome_AddEntity(&ent, 0, 1, 0);
    ASSERT_EQ(sSkyCount, 1);
    EXPECT_EQ(sSkyList[0].followVertically, 1);
    EXPECT_EQ(sSkyList[0].followHorizontally, 0);
    EXPECT_EQ(ent.render, xSkyDome_EmptyRender);
    EXPECT_EQ(model.Flags & XMODEL_BOUNDED, 0);
    EXPECT_EQ(ent.base.baseFlags, XBASE_ENABLED);
    ASSERT_EQ(sSent.size(), 2u);
    // Each accepted add sends these two events to the entity's base, in this order.
    EXPECT_EQ(sSent[0], std::make_pair(&ent.base, 84u));
    EXPECT_EQ(sSent[1], std::make_pair(&ent.base, 520u));

    // Once is enough: a second add changes nothing and sends nothing.
    xSkyDome_AddEntity(&ent, 5, 0, 1);
    EXPECT_EQ(sSkyCount, 1);
    EXPECT_EQ(sSkyList[0].sortOrder, 0);
    EXPECT_EQ(sSent.size(), 2u);
}

TEST_F(skyDome, ANinthEntityIsRefusedAndStaysAnOrdinaryEntity) {
    xEnt e[9]{};
    for (int i = 0; i < 9; i++) {
        e[i].render = ownRender;
        // Orders run 9 down to 1, so e[8] has the lowest order and would sort first. It is refused
        // all the same, because the list is already full when it arrives.
        xSkyDome_AddEntity(&e[i], 9 - i, 0, 0);
    }
    EXPECT_EQ(sSkyCount, XSKYDOME_MAX);
    for (int i = 0; i < XSKYDOME_MAX; i++)
        EXPECT_NE(sSkyList[i].ent, &e[8]);
    EXPECT_EQ(e[8].render, ownRender);
    // 16 events is two for each of the 8 accepted adds. The refused add sends none.
    EXPECT_EQ(sSent.size(), 16u);
    xSkyDome_Setup();
    EXPECT_EQ(sSkyCount, 0);
}

// ---- Drawing ----

TEST_F(skyDome, ASkyPastTheFarPlaneIsDrawnAndTheFarPlaneComesBack) {
    // At the origin the wall lies 58 to 62 units ahead, past the far plane of 50. It appears only
    // because the sky render widens the far clip.
    mat.pos = {0, 0, 0};
    xSkyDome_AddEntity(&ent, 0, 0, 0);
    xSkyDome_Render();
    EXPECT_EQ(cam->pixel(32, 32), (std::array<int, 4>{255, 255, 255, 255}));
    // Colour outside the wall is kept: only depth and stencil are cleared.
    EXPECT_EQ(cam->pixel(0, 0)[0], 40);
    // The far plane returns to 50 after the sky render, and the camera stays current.
    EXPECT_EQ(RwCameraGetFarClipPlane(cam->camera), 50.0f);
    EXPECT_EQ(RwCameraGetCurrentCamera(), cam->camera);
    RwInt32 ztest = -1, zwrite = -1;
    RwRenderStateGet(rwRENDERSTATEZTESTENABLE, &ztest);
    RwRenderStateGet(rwRENDERSTATEZWRITEENABLE, &zwrite);
    // The sky render leaves the depth test and depth writes off.
    EXPECT_EQ(ztest, 0);
    EXPECT_EQ(zwrite, 0);
}

TEST_F(skyDome, TheSkyClearsTheDepthLeftBeforeIt) {
    const float empty = cam->depth(32, 32);
    // A near wall writes depth first.
    mdlClump c = mdlBox({-1, -1, 2}, {1, 1, 3}, {255, 0, 0, 255});
    c.geometries[0].normals.clear();
    std::vector<uint8_t> f = mdlWriteClump(c);
    RpAtomic* nearWall = iModelFileNew(f.data(), static_cast<uint32_t>(f.size()));
    ASSERT_NE(nearWall, nullptr);
    // A copy of the model matrix moved to the origin. It places the near wall 2 to 3 units ahead
    // of the camera.
    xMat4x3 id = mat;
    id.pos = {0, 0, 0};
    iModelRender(nearWall, reinterpret_cast<RwMatrix*>(&id));
    ASSERT_NE(cam->depth(32, 32), empty);
    const std::array<int, 4> wall = cam->pixel(32, 32);
    xSkyDome_Render();
    // The sky render resets depth to its cleared value and keeps the colour, so later geometry is
    // tested against an empty depth buffer.
    EXPECT_EQ(cam->depth(32, 32), empty);
    EXPECT_EQ(cam->pixel(32, 32), wall); // the wall's colour stays
    iModelUnload(nearWall);
}

TEST_F(skyDome, FollowFlagsDrawTheSkyAtTheCameraAndPutTheModelBack) {
    // Camera at 300, -70, 25 and model at 500, 40, 0. Vertically the model is 40 - (-70) = 110
    // away, and to the side 500 - 300 = 200 away.
    placeCamera({300, -70, 25});
    const struct {
        int32_t vertically, horizontally;
        bool drawn;
    } rows[] = {
        {1, 1, true},
        {0, 1, false}, // still 110 units above the camera's line of sight
        {1, 0, false}, // still 200 units to the side
        {0, 0, false},
    };
    for (const auto& r : rows) {
        // Setup runs for each row, because a second add of a listed entity is ignored. The render
        // callback is restored because adding replaces it.
        xSkyDome_Setup();
        ent.render = ownRender;
        xSkyDome_AddEntity(&ent, 0, r.vertically, r.horizontally);
        clearTo({40, 40, 60, 255});
        xSkyDome_Render();
        EXPECT_EQ(cam->pixel(32, 32)[0] == 255, r.drawn) << r.vertically << r.horizontally;
        // Even after being drawn at the camera, the model's position goes back to 500, 40, 0.
        EXPECT_EQ(mat.pos.x, 500.0f);
        EXPECT_EQ(mat.pos.y, 40.0f);
        EXPECT_EQ(mat.pos.z, 0.0f);
    }
}

TEST_F(skyDome, AHiddenSkyIsNotDrawnAndStaysOutOfTheBuckets) {
    mat.pos = {0, 0, 0};
    xSkyDome_AddEntity(&ent, 0, 0, 0);
    // Clearing the flags hides the entity. Setting BOUNDED and the callback again checks that each
    // render takes them back.
    ent.flags = 0;
    model.Flags |= XMODEL_BOUNDED; // as its own update may set it again
    ent.render = ownRender;
    xSkyDome_Render();
    EXPECT_EQ(cam->pixel(32, 32)[0], 40);
    EXPECT_EQ(model.Flags & XMODEL_BOUNDED, 0);
    EXPECT_EQ(ent.render, xSkyDome_EmptyRender);
}
