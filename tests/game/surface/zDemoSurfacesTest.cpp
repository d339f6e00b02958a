// The demo scene's surfaces, mapper, animation list and goo pool, as the scene load makes
// them.
#include "core/anim/xAnim.h"
#include "core/entity/xEnt.h"
#include "core/group/xGroup.h"
#include "core/surface/xSurface.h"
#include "game/event/zEvent.h"
#include "game/scene/zSceneLoadTestUtil.h"
#include "game/surface/zSurface.h"
#include "game/zAnimList.h"
#include "game/zGoo.h"
#include "host/os/hostOS.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace zscenetest;

namespace {

// Each test loads the demo scene so the surfaces, mapper, animation table and goo pool below are
// the ones its scene load builds.
class zDemoSurfacesTest : public sceneLoadTest {
  protected:
    void SetUp() override {
        sceneLoadTest::SetUp();
        // The data directory is set before DVDInit and the scene load, which read from it;
        // snprintf bounded by the field's size always leaves a terminated path.
        std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", QV27_DEMO_DIR);
        DVDInit();
        zSceneInit(code("DM01"), 0);
    }
};

TEST_F(zDemoSurfacesTest, TheDemoSceneHasItsSurfacesMapperListAndGoo) {
    xSurface* def = xSurfaceGetByName("DEFAULT SURFACE");
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(zSurfaceGetDefault(), def);
    // With no slide angle of its own, the default surface answers 20 degrees in radians, about
    // 0.349.
    EXPECT_FLOAT_EQ(zSurfaceGetSlideStartAngle(def), 20.0f * 3.14159265f / 180.0f);

    xSurface* water = xSurfaceGetByName("DM01 WATER SURFACE");
    ASSERT_NE(water, nullptr);
    // The scene's mapper gives material 0 to the water surface; material 1 has no entry, so it
    // falls back to the default surface.
    EXPECT_EQ(zSurfaceGetSurface(0u), water) << "the mapper names it for material 0";
    EXPECT_EQ(zSurfaceGetSurface(1u), def);
    EXPECT_FLOAT_EQ(zSurfaceGetFriction(water), 0.5f);

    // The flip-book finds its group of two textures and takes the second after half a second.
    zSurfaceUpdate(&water->base, nullptr, 0.5f);
    zSurfaceProps* p = zSurfaceGetProps(water);
    ASSERT_NE(p->texanim[0].group, nullptr);
    EXPECT_EQ(xGroupGetCount(p->texanim[0].group), 2u);
    EXPECT_EQ(zSurfaceFlipBookTextureID(&p->texanim[0]), xStrHash("water_b"));
    // After the same half second the first transform layer has scrolled 0.125 in u.
    EXPECT_NEAR(p->uvfx[0].trans[0], 0.125f, 1e-6f);

    // What the entity drawing takes from the surface: the current frame's texture and the
    // scrolled layer.
    xEntSurfacePipe pipe{};
    ASSERT_TRUE(zSurfacePipe(water, &pipe));
    // Only the first flip-book and the first transform layer are live, so each flags word holds
    // bit 0x1 alone and the second texture slot stays null.
    EXPECT_EQ(pipe.flipFlags, 0x1u);
    EXPECT_EQ(static_cast<void*>(pipe.flipTexture[0]), xSTFindAsset(xStrHash("water_b"), nullptr));
    // Without this check the equality above would also pass if both the lookup and the pipe gave
    // null.
    EXPECT_NE(pipe.flipTexture[0], nullptr);
    EXPECT_EQ(pipe.flipTexture[1], nullptr);
    EXPECT_EQ(pipe.transformFlags, 0x1u);
    EXPECT_NEAR(pipe.layer[0].offset[0], 0.125f, 1e-6f);
    EXPECT_EQ(pipe.layer[0].scale[0], 1.0f);

    xAnimTable* t = zAnimListGetTable(xStrHash("DM01 FIGURE ANIMS"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(zAnimListGetNumUsed(xStrHash("DM01 FIGURE ANIMS")), 2);
    xAnimState* idle = xAnimTableGetState(t, "idle");
    ASSERT_NE(idle, nullptr);
    ASSERT_NE(xAnimTableGetState(t, "stop1"), nullptr);

    EXPECT_EQ(zGooCount(), 0);
    // Before this event the count is 0; sending event 87 to the pool makes it register as goo,
    // raising the count to 1.
    zEntEvent(xStrHash("DM01 POOL"), 87);
    EXPECT_EQ(zGooCount(), 1) << "the pool sets itself as goo when the scene is prepared";
    xBase* pool = zSceneFindObject(xStrHash("DM01 POOL"));
    ASSERT_NE(pool, nullptr);
    float depth = 0.0f;
    // zGooIs returns 1 for the pool and writes its goo depth through the reference.
    EXPECT_EQ(zGooIs(reinterpret_cast<xEnt*>(pool), depth, 0), 1);
    EXPECT_EQ(depth, 0.5f);
}

} // namespace
