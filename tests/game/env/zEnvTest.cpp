// The environment object: creating it from its asset loads the scene's level geometry.
#include "game/env/zEnv.h"

#include "core/env/xEnv.h"
#include "core/util/xUtil.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRpWorld.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class zEnvTest : public ::testing::Test {
  protected:
    std::unique_ptr<zScene> scene = std::make_unique<zScene>();
    xEnv env{};
    // A zero-filled record exactly as long as xEnvAsset; SetUp fills in only the fields the tests
    // need.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(sizeof(xEnvAsset), 0);

    void SetUp() override {
        ASSERT_TRUE(qv27test::startKit());
        *scene = zScene{};
        // zEnvInit loads the level into the scene's env, so the fixture's xEnv is the one the
        // tests inspect.
        scene->env = &env;
        globals.sceneCur = scene.get();
        xEnvAsset* a = asset();
        a->base.id = 0x454E5631u;
        a->base.baseType = 5;
        a->base.baseFlags = 1;
        // Only the x range of the box is set; y and z stay 0.
        a->boxLower[0] = -30.0f;
        a->boxUpper[0] = 30.0f;
        // gCurXEnv is cleared so the tests can see whether zEnvInit sets it.
        gCurXEnv = nullptr;
    }
    void TearDown() override {
        xEnvFree(&env);
        globals.sceneCur = nullptr;
        gCurXEnv = nullptr;
        hostRwReset();
    }
    xEnvAsset* asset() { return reinterpret_cast<xEnvAsset*>(bytes.data()); }
};

TEST_F(zEnvTest, InitLoadsTheLevelGeometryAndMakesTheMainWorld) {
    _zEnv obj{};
    zEnvInit(&obj, xAssetView(bytes.data(), uint32_t(bytes.size())));
    EXPECT_EQ(scene->envObject, &obj);
    EXPECT_EQ(obj.easset, asset());
    ASSERT_EQ(env.geom, &env.ienv);
    EXPECT_EQ(gCurXEnv, &env);
    ASSERT_NE(env.geom->world, nullptr);
    // The world's upper y is 1000 although the asset leaves its y range at zero.
    EXPECT_EQ(env.geom->world->boundingBox.sup.y, 1000.0f);
    EXPECT_EQ(env.geom->jsp_count, 0);
}

// A pack with two environment records: the first stays the scene's, and its world is kept
// (loading the level again would lose it).
TEST_F(zEnvTest, ASecondEnvironmentKeepsTheFirstAndItsWorld) {
    _zEnv first{}, second{};
    zEnvInit(&first, xAssetView(bytes.data(), uint32_t(bytes.size())));
    ASSERT_NE(env.geom, nullptr);
    RpWorld* world = env.geom->world;
    ASSERT_NE(world, nullptr);
    std::vector<uint8_t> other = bytes;
    // Changing one byte of the id gives the second record an id of its own.
    other[3] = 0x32;
    zEnvInit(&second, xAssetView(other.data(), uint32_t(other.size())));
    EXPECT_EQ(scene->envObject, &first);
    EXPECT_EQ(env.geom->world, world);
    EXPECT_NE(second.easset, nullptr);
}

TEST_F(zEnvTest, AnAssetTooShortForItsRecordLoadsNothing) {
    _zEnv obj{};
    // One byte short of a full xEnvAsset: no record is taken, no geometry is made and the current
    // environment stays unset.
    zEnvInit(&obj, xAssetView(bytes.data(), uint32_t(sizeof(xEnvAsset) - 1)));
    EXPECT_EQ(obj.easset, nullptr);
    EXPECT_EQ(env.geom, nullptr);
    EXPECT_EQ(gCurXEnv, nullptr);
}

// A function-local counter, since the render hook is a lambda without captures and cannot hold
// state of its own.
int& levelDraws() {
    static int n = 0;
    return n;
}

// The scene's drawing of the level is not skipped: a single JSP shows from its second frame.
TEST_F(zEnvTest, RenderDrawsTheLevel) {
    int32_t count = 0;
    uint32_t aid = 1;
    xJSPHeader* list[1] = {nullptr};
    env.geom = &env.ienv;
    env.ienv.jsp_count = 1;
    env.ienv.jsp_aid = &aid;
    env.ienv.jsp_list = list;
    env.ienv.jsp_visibilityCount = &count;
    levelDraws() = 0;
    iEnvSetJSPRenderFunc([](xJSPHeader*) { levelDraws()++; });
    zEnvRender(&env);
    // With the visibility count at 0, the first render draws nothing.
    EXPECT_EQ(levelDraws(), 0);
    zEnvRender(&env);
    EXPECT_EQ(levelDraws(), 1);
    // The hook and the geometry pointer are cleared so later tests, and xEnvFree in TearDown, do
    // not see this test's stack arrays.
    iEnvSetJSPRenderFunc(nullptr);
    env.geom = nullptr;
}

} // namespace
