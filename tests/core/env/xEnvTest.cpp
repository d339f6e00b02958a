// The scene's environment: loading its level-geometry list, the loading camera, drawing,
// reset and free.
#include "core/env/xEnv.h"

#include "core/mem/xMemMgr.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "host/gfx/hostRwRaster.h"
#include "core/pack/packTest.h"
#include "platform/system/iSystem.h"
#include "testKit.h"

#include <gtest/gtest.h>

using namespace packtest;

namespace {

const uint32_t JSP = xFourCC('J', 'S', 'P', ' ');
const uint32_t MODL = xFourCC('M', 'O', 'D', 'L');

PKRAssetType typeRow(uint32_t code) {
    PKRAssetType t{};
    t.typetag = code;
    return t;
}
// The asset-type table handed to xSTStartup, listing both codes; SetUp requires that call to
// return 1.
const PKRAssetType sTypes[] = {typeRow(JSP), typeRow(MODL), PKRAssetType{}};

// Each test gets its own disc directory named after the test, a started streaming system and no
// current environment; TearDown undoes all of it so no state leaks into the next test.
class xEnvTest : public ::testing::Test {
  protected:
    std::string dir;
    bool opened = false;
    xEnv env{};

    void SetUp() override {
        ASSERT_TRUE(qv27test::startKit());
        dir = useDisc(std::string("xenv_") +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Four-character type codes for the level-geometry pieces and the models that openScene
        // puts in its pack.
        ASSERT_EQ(xSTStartup(sTypes), 1);
        // Cleared so that tests can see loading set it.
        gCurXEnv = nullptr;
    }
    void TearDown() override {
        // The environment is freed before its scene pack is unloaded and the streaming system is
        // shut down.
        xEnvFree(&env);
        if (opened)
            xSTUnLoadSceneMany(xFourCC('E', 'N', 'V', '1'), 7);
        xSTShutdown();
        releaseDisc();
        // Drops any callback a test registered, so a later test never calls a lambda that belongs
        // to an earlier one.
        xEnvSetShowAllGroupsFunc(nullptr);
        gCurXEnv = nullptr;
        hostRwReset();
    }

    // Opens and loads a scene pack holding `jsps` "JSP " assets among two models.
    void openScene(int jsps) {
        // Pack layout: model a, then `jsps` pieces of 64 bytes each, then model b; the models on
        // both sides check that counting by type skips other types.
        vjpPack p;
        p.clientVersion = 0xA000F;
        vjpLayer l;
        l.type = VJP_LAYER_DEFAULT;
        std::vector<vjpAsset> assets = {asset("model a", MODL, pattern(16, 1))};
        for (int i = 0; i < jsps; i++)
            assets.push_back(asset("piece " + std::to_string(i), JSP, pattern(64, i)));
        assets.push_back(asset("model b", MODL, pattern(16, 2)));
        for (const vjpAsset& a : assets) {
            // Adds the index the asset is about to get in p.assets, because it is pushed on the
            // next line.
            l.assets.push_back(p.assets.size());
            p.assets.push_back(a);
        }
        p.layers.push_back(l);
        put(dir, "ENV1.VJP", build(p));
        ASSERT_NE(xSTPreLoadScene(xFourCC('E', 'N', 'V', '1'), nullptr, XST_KIND_VJP), 0);
        opened = true;
        int steps = 0;
        // Load progress reaches 1.0 when loading is done; the step cap makes a stalled loader fail
        // the test instead of hanging it.
        while (xSTLoadStep(0) < 1.0f)
            ASSERT_LT(++steps, 100000);
        ASSERT_EQ(xSTAssetCountByType(JSP), jsps);
    }
};

TEST_F(xEnvTest, WithoutLevelGeometryLoadingMakesTheMainWorldAndNoSlots) {
    openScene(0);
    // The heap level before loading, which the environment must record as its memlvl.
    int level = xMemGetBase();
    xEnvLoadJSPList(&env, 0);
    ASSERT_EQ(env.geom, &env.ienv);
    EXPECT_EQ(gCurXEnv, &env);
    EXPECT_EQ(env.geom->slotCount, 0);
    EXPECT_EQ(env.geom->jsp_count, 0);
    RpWorld* world = env.geom->world;
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->boundingBox.sup.x, 1000.0f);
    EXPECT_EQ(world->boundingBox.sup.z, 1000.0f);
    EXPECT_EQ(world->boundingBox.inf.y, -1000.0f);
    // The loading camera is gone again.
    EXPECT_EQ(env.geom->loadCamera, nullptr);
    EXPECT_EQ(world->cameras, nullptr);
    EXPECT_EQ(env.geom->memlvl, level);
}

// Three pieces give 3 / 2 = 1 slot by integer division; the slot arrays exist, but no piece is
// taken.
TEST_F(xEnvTest, HalfAsManySlotsAsPiecesAndEveryPieceRefusedForNow) {
    openScene(3);
    xEnvLoadJSPList(&env, 0);
    ASSERT_NE(env.geom, nullptr);
    EXPECT_EQ(env.geom->slotCount, 1);
    ASSERT_NE(env.geom->jsp_visibilityCount, nullptr);
    ASSERT_NE(env.geom->jsp_bound, nullptr);
    EXPECT_EQ(env.geom->jsp_visibilityCount[0], 0);
    EXPECT_EQ(env.geom->jsp_bound[0].sup.x, 0.0f);
    EXPECT_EQ(env.geom->jsp_aid[0], 0u);
    EXPECT_EQ(env.geom->jsp_count, 0); // none taken
}

TEST_F(xEnvTest, TheLoadingCameraStaysInTheWorldUntilLoadingEnds) {
    iEnv ienv{};
    // Called directly so the camera can be checked while loading is still in progress.
    iEnvLoadBegin(&ienv, 0, 0);
    ASSERT_NE(ienv.world, nullptr);
    ASSERT_NE(ienv.loadCamera, nullptr);
    EXPECT_EQ(ienv.world->cameras, ienv.loadCamera);
    // The loading camera's raster is the full frame-buffer size.
    EXPECT_EQ(RwRasterGetWidth(RwCameraGetRaster(ienv.loadCamera)), int(FB_XRES));
    EXPECT_EQ(RwRasterGetHeight(RwCameraGetRaster(ienv.loadCamera)), int(FB_YRES));
    iEnvLoadEnd(&ienv, 0);
    EXPECT_EQ(ienv.loadCamera, nullptr);
    EXPECT_EQ(ienv.world->cameras, nullptr);
    iEnvFree(&ienv);
    EXPECT_EQ(ienv.world, nullptr);
}

TEST_F(xEnvTest, OtherDataTypesLoadNothing) {
    openScene(2);
    // Data type 1 leaves geom null, but the environment still becomes current.
    xEnvLoadJSPList(&env, 1);
    EXPECT_EQ(env.geom, nullptr);
    EXPECT_EQ(gCurXEnv, &env);
    iEnv ienv{};
    iEnvLoadBegin(&ienv, 1, 4);
    EXPECT_EQ(ienv.world, nullptr);
    EXPECT_EQ(ienv.jsp_visibilityCount, nullptr);
}

// Reads the current value of one render state as an integer.
RwInt32 state(RwRenderState s) {
    RwInt32 v = 0;
    RwRenderStateGet(s, &v);
    return v;
}

TEST_F(xEnvTest, DrawingWithSkipDoesNothingAndKeepsTheRememberedEnvironment) {
    openScene(0);
    xEnvLoadJSPList(&env, 0);
    iEnv other{};
    // Makes `other` the last-used environment, so the test can tell whether rendering replaced it.
    iEnvSetup(&other);
    qv27test::setState(rwRENDERSTATESRCBLEND, rwBLENDONE);
    qv27test::setState(rwRENDERSTATEDESTBLEND, rwBLENDZERO);

    xEnvRender(&env, true);
    EXPECT_EQ(iEnvLastUsed(), &other);
    EXPECT_EQ(state(rwRENDERSTATESRCBLEND), rwBLENDONE);
    EXPECT_EQ(state(rwRENDERSTATEDESTBLEND), rwBLENDZERO);

    // Without skip, drawing switches to source-alpha blending and remembers env.geom as the
    // last-used environment.
    xEnvRender(&env, false);
    EXPECT_EQ(iEnvLastUsed(), env.geom);
    EXPECT_EQ(state(rwRENDERSTATESRCBLEND), rwBLENDSRCALPHA);
    EXPECT_EQ(state(rwRENDERSTATEDESTBLEND), rwBLENDINVSRCALPHA);
}

TEST_F(xEnvTest, AfterFreeDrawingAndResetDoNothing) {
    openScene(0);
    xEnvLoadJSPList(&env, 0);
    xEnvFree(&env);
    EXPECT_EQ(env.geom, nullptr);
    EXPECT_EQ(env.ienv.world, nullptr);
    qv27test::setState(rwRENDERSTATESRCBLEND, rwBLENDONE);
    xEnvRender(&env, false);
    xEnvSceneReset(&env);
    EXPECT_EQ(state(rwRENDERSTATESRCBLEND), rwBLENDONE);
    // A second free finds geom already null.
    xEnvFree(&env); // a second free is ignored
    EXPECT_EQ(env.geom, nullptr);
}

// Static, so that the lambda below can reach it without capturing anything.
std::vector<bool>& shown() {
    static std::vector<bool> v;
    return v;
}

TEST_F(xEnvTest, ASinglePieceShowsFromTheSecondFrameAndResetHidesItAgain) {
    // One slot filled by hand, as the level-geometry reader will fill it.
    int32_t counts[1] = {0};
    // With one piece, each draw raises its count by one, even with skip set; a reset zeroes the
    // count and calls the callback with false.
    env.geom = &env.ienv;
    env.ienv.jsp_count = 1;
    env.ienv.slotCount = 1;
    env.ienv.jsp_visibilityCount = counts;
    shown().clear();
    xEnvSetShowAllGroupsFunc([](bool show) { shown().push_back(show); });

    xEnvRender(&env, false);
    EXPECT_EQ(counts[0], 1);
    xEnvSceneReset(&env);
    EXPECT_EQ(counts[0], 0);
    EXPECT_EQ(shown(), std::vector<bool>{false});
    xEnvRender(&env, true);
    EXPECT_EQ(counts[0], 1);

    // Two pieces: drawing raises neither.
    int32_t two[2] = {0, 0};
    env.ienv.jsp_count = 2;
    env.ienv.slotCount = 2;
    env.ienv.jsp_visibilityCount = two;
    xEnvRender(&env, false);
    EXPECT_EQ(two[0], 0);
    EXPECT_EQ(two[1], 0);
    // Cleared so that TearDown's free does not act on a slot whose count arrays live on this stack
    // frame.
    env.geom = nullptr;
}

TEST_F(xEnvTest, SetupClearsTheLightKitAndMakesItCurrent) {
    openScene(0);
    xEnvLoadJSPList(&env, 0);
    gCurXEnv = nullptr;
    // Any non-null pointer serves here; the test only checks that setup sets it back to null.
    env.lightKit = reinterpret_cast<xLightKit*>(&env);
    xEnvSetup(&env);
    EXPECT_EQ(env.lightKit, nullptr);
    EXPECT_EQ(gCurXEnv, &env);
    EXPECT_EQ(iEnvLastUsed(), env.geom);
}

} // namespace
