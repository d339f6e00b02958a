// The demo run's stackable crate and its level seen by rays: the crate held above the ramp
// falls and rests on it, and rays cast down find the floor, the ramp, and the floor again
// through the water strip, which is out of collision.
#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"
#include "core/env/xEnv.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/scene/zScene.h"
#include "game/surface/zSurface.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "main/zMain.h"
#include "testUtil.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <string>

using namespace qv27test;

namespace {

struct rayResult {
    bool hit;
    float dist;
    uint32_t oid;
    bool entity;
};

struct stackState {
    uint32_t sceneID;
    bool found;
    xVec3 cratePos;
    uint8_t physFlags;
    rayResult floor, ramp, water, slick, panel;
    // The surfaces the slick patch's and the panel's ids find, through the mappers.
    float slickFriction, panelFriction;
    uint8_t slickMoveFlags, panelMoveFlags;
};

bool sArmed = false;
stackState sState;

// Straight down from 5 above the floor through the scene (entities and level).
rayResult castDown(zScene* sc, float x, float z) {
    xRay3 ray = {{x, 5, z}, {0, -1, 0}, 0.0f, 10.0f, XRAY3_USE_MIN | XRAY3_USE_MAX};
    xCollis c = {};
    xRayHitsScene(sc, &ray, &c);
    return {(c.flags & XCOLLIS_HIT) != 0, c.dist, c.oid, c.optr != nullptr};
}

void capture() {
    if (!sArmed)
        return;
    sArmed = false;
    sState = {};
    zScene* sc = globals.sceneCur;
    if (sc == nullptr)
        return;
    sState.sceneID = sc->sceneID;
    xBase* b = zSceneFindObject(xStrHash("CRATE 03"));
    if (b != nullptr && xBaseIsEntity(b)) {
        const xEnt* crate = xEntFromBase(b);
        if (crate->model != nullptr && crate->model->Mat != nullptr) {
            sState.found = true;
            sState.cratePos = crate->model->Mat[0].pos;
            sState.physFlags = crate->physFlags;
        }
    }
    sState.floor = castDown(sc, -10, -10);
    sState.ramp = castDown(sc, 7, 11);  // a third of the way up, beside the crate
    sState.water = castDown(sc, 16, 2); // clear of the figure and the moving platforms
    sState.slick = castDown(sc, 9, 18); // the slick patch along the far wall
    // Across from the platform's edge towards the blue panel, at the player's height.
    {
        xRay3 ray = {{16.5f, 2.5f, 12}, {1, 0, 0}, 0.0f, 5.0f, XRAY3_USE_MIN | XRAY3_USE_MAX};
        xCollis c = {};
        xRayHitsScene(sc, &ray, &c);
        sState.panel = {(c.flags & XCOLLIS_HIT) != 0, c.dist, c.oid, c.optr != nullptr};
    }
    auto surfaceOf = [](uint32_t id, float* friction, uint8_t* moveFlags) {
        const xSurface* surf = zSurfaceGetSurface(id);
        const zSurfaceProps* props = zSurfaceGetProps(surf);
        *friction = zSurfaceGetFriction(surf);
        *moveFlags = props && props->asset ? props->asset->moveFlags : 0xFF;
    };
    surfaceOf(sState.slick.oid, &sState.slickFriction, &sState.slickMoveFlags);
    surfaceOf(sState.panel.oid, &sState.panelFriction, &sState.panelMoveFlags);
}

stackState playDemo(int frames) {
    hostAddShutdownHook(capture);
    sArmed = true;
    sState = {};
    runConsole({"-nodraw", "-data=" QV27_DEMO_DIR, "-input=" QV27_DEMO_DIR "/DEMO.PAD",
                "-frames=" + std::to_string(frames)},
               [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;
    return sState;
}

} // namespace

TEST(zMainDemoStack, TheCrateRestsOnTheRampAndRaysFindTheLevelsSurfaces) {
    QV27_NEEDS_DEMO();
    const stackState s = playDemo(300);
    ASSERT_EQ(s.sceneID, xFourCC('D', 'M', '0', '1'));
    ASSERT_TRUE(s.found);

    // Its centre half its height above the ramp, which rises from 0 at x = 6 to 1.5 at
    // x = 12: 0.75 under the crate at x = 9. It no longer falls.
    EXPECT_NEAR(s.cratePos.x, 9.0f, 1e-5f);
    EXPECT_NEAR(s.cratePos.y, 1.25f, 1e-4f);
    EXPECT_NEAR(s.cratePos.z, 12.0f, 1e-5f);
    EXPECT_FALSE(s.physFlags & XENT_PHYS_GRAVITY);

    // Surface ids are the level's asset id joined with the material number: the floor's 1,
    // the ramp's 3. The water strip (material 4) is out of collision: the floor under it.
    const uint32_t level = xStrHash("DM01 LEVEL");
    const uint32_t floorID = xStrHashCat(level, "1");
    const uint32_t rampID = xStrHashCat(level, "3");
    ASSERT_TRUE(s.floor.hit);
    EXPECT_FALSE(s.floor.entity);
    EXPECT_EQ(s.floor.oid, floorID);
    EXPECT_NEAR(s.floor.dist, 5.0f, 1e-4f);
    ASSERT_TRUE(s.ramp.hit);
    EXPECT_FALSE(s.ramp.entity);
    EXPECT_EQ(s.ramp.oid, rampID);
    EXPECT_NEAR(s.ramp.dist, 4.75f, 1e-4f);
    ASSERT_TRUE(s.water.hit);
    EXPECT_EQ(s.water.oid, floorID);
    EXPECT_NEAR(s.water.dist, 5.0f, 1e-4f);

    // The route's surfaces: the slick patch (material 6) a hair above the floor, slick
    // (friction 0.2); the blue panel (material 5) a wall to jump from (movement flag 0x20).
    ASSERT_TRUE(s.slick.hit);
    EXPECT_EQ(s.slick.oid, xStrHashCat(level, "6"));
    EXPECT_EQ(s.slick.oid, xStrHash("DM01 LEVEL6"));
    EXPECT_NEAR(s.slick.dist, 4.98f, 1e-4f);
    EXPECT_FLOAT_EQ(s.slickFriction, 0.2f);
    EXPECT_EQ(s.slickMoveFlags, 0);
    ASSERT_TRUE(s.panel.hit);
    EXPECT_FALSE(s.panel.entity);
    EXPECT_EQ(s.panel.oid, xStrHashCat(level, "5"));
    EXPECT_NEAR(s.panel.dist, 1.5f, 1e-4f);
    EXPECT_FLOAT_EQ(s.panelFriction, 1.0f);
    EXPECT_EQ(s.panelMoveFlags, 0x20);
}
