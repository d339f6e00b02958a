// The level's asset callbacks: level-geometry pieces assembled across "JSP " assets and
// loaded into the environment's slots, worlds, and spline paths read through checked
// accessors.
#include "core/env/xEnv.h"
#include "core/env/xJSP.h"
#include "core/pack/packTest.h"
#include "core/mem/xMemMgr.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/zAssetTypes.h"
#include "host/gfx/hostRpWorld.h"
#include "host/os/hostOS.h"
#include "testKit.h"
#include "tools/lib/jspWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace packtest;

namespace {

std::string& reports() {
    static std::string text;
    return text;
}

const uint32_t JSP = xFourCC('J', 'S', 'P', ' ');

jspLevel unitLevel(float x, int pieces) {
    jspLevel level;
    for (int p = 0; p < pieces; p++)
        level.pieces.push_back(
            {jspBox({x + 2.0f * p, 0, 0}, {x + 2.0f * p + 1, 1, 1}, {255, 255, 255, 255})});
    return level;
}

std::vector<std::vector<uint8_t>> piecesOf(const jspLevel& level) {
    std::vector<std::vector<uint8_t>> pieces;
    std::string error;
    EXPECT_TRUE(jspWrite(level, &pieces, &error)) << error;
    return pieces;
}

class zAssetLevelTest : public ::testing::Test {
  protected:
    std::string dir;
    bool opened = false;
    xEnv env{};

    void SetUp() override {
        ASSERT_TRUE(qv27test::startKit());
        dir = useDisc(std::string("zasset_level_") +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        zAssetStartup();
        gCurXEnv = nullptr;
        reports().clear();
        hostSetReportSink([](const char* t) { reports() += t; });
    }
    void TearDown() override {
        xEnvFree(&env);
        if (opened)
            xSTUnLoadSceneMany(xFourCC('L', 'V', 'L', '1'), 7);
        zAssetShutdown();
        releaseDisc();
        hostSetReportSink(nullptr);
        iEnvSetJSPRenderFunc(nullptr);
        gCurXEnv = nullptr;
        hostRwReset();
    }

    // Loads a scene pack whose "JSP " assets are the given pieces, named "piece N", after
    // the assets `first`.
    void openScene(const std::vector<std::vector<uint8_t>>& pieces,
                   const std::vector<vjpAsset>& first = {}) {
        vjpPack p;
        p.clientVersion = 0xA000F;
        vjpLayer l;
        l.type = VJP_LAYER_DEFAULT;
        for (const vjpAsset& a : first) {
            l.assets.push_back(p.assets.size());
            p.assets.push_back(a);
        }
        for (size_t i = 0; i < pieces.size(); i++) {
            l.assets.push_back(p.assets.size());
            p.assets.push_back(asset("piece " + std::to_string(i), JSP, pieces[i]));
        }
        p.layers.push_back(l);
        put(dir, "LVL1.VJP", build(p));
        ASSERT_NE(xSTPreLoadScene(xFourCC('L', 'V', 'L', '1'), nullptr, XST_KIND_VJP), 0);
        opened = true;
        int steps = 0;
        while (xSTLoadStep(0) < 1.0f)
            ASSERT_LT(++steps, 100000);
    }
};

int& drawn() {
    static int n = 0;
    return n;
}

} // namespace

TEST_F(zAssetLevelTest, PiecesBeforeTheLastCarryThePlaceholderAndTheLastTheJSP) {
    const auto pieces = piecesOf(unitLevel(0, 2));
    std::vector<std::vector<uint8_t>> data = pieces;
    uint32_t size = 0;
    void* r = JSP_Read(nullptr, 1, data[0].data(), uint32_t(data[0].size()), &size);
    EXPECT_EQ(r, JSP_Placeholder());
    EXPECT_EQ(size, 44u);
    r = JSP_Read(nullptr, 2, data[1].data(), uint32_t(data[1].size()), &size);
    EXPECT_EQ(r, JSP_Placeholder());
    EXPECT_EQ(size, 44u);
    r = JSP_Read(nullptr, 3, data[2].data(), uint32_t(data[2].size()), &size);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r, JSP_Placeholder());
    EXPECT_EQ(size, 4u);
    const xJSPHeader* jsp = static_cast<const xJSPHeader*>(r);
    EXPECT_EQ(std::string(jsp->tag), "JSP");
    EXPECT_EQ(jsp->nodeCount, 2u);
    JSP_Unload(const_cast<void*>(JSP_Placeholder()), 1); // stays
    JSP_Unload(r, 3);

    // The next piece starts a new JSP; an own-data piece alone is refused and empty.
    std::vector<uint8_t> own = pieces[2];
    r = JSP_Read(nullptr, 4, own.data(), uint32_t(own.size()), &size);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_NE(reports().find("no clump piece"), std::string::npos);
}

TEST_F(zAssetLevelTest, AnUnfinishedJSPIsDroppedWhenItsPiecesGo) {
    // A pack ending with a clump piece: its JSP never completes.
    std::vector<std::vector<uint8_t>> first = piecesOf(unitLevel(0, 1));
    uint32_t size = 0;
    void* r = JSP_Read(nullptr, 1, first[0].data(), uint32_t(first[0].size()), &size);
    ASSERT_EQ(r, JSP_Placeholder());
    JSP_Unload(r, 1);
    // The next JSP starts afresh: its own-data piece counts one atomic, not two.
    std::vector<std::vector<uint8_t>> next = piecesOf(unitLevel(10, 1));
    JSP_Read(nullptr, 2, next[0].data(), uint32_t(next[0].size()), &size);
    r = JSP_Read(nullptr, 3, next[1].data(), uint32_t(next[1].size()), &size);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r, JSP_Placeholder());
    EXPECT_EQ(RpClumpGetNumAtomics(static_cast<xJSPHeader*>(r)->clump), 1);
    JSP_Unload(r, 3);
}

TEST_F(zAssetLevelTest, CompleteJSPsAreLoadedIntoHalfAsManySlots) {
    std::vector<std::vector<uint8_t>> pieces = piecesOf(unitLevel(0, 2)); // 3 assets
    for (auto& p : piecesOf(unitLevel(10, 1)))                            // 2 assets
        pieces.push_back(p);
    pieces.push_back(piecesOf(unitLevel(20, 1))[1]); // an own-data piece alone: refused
    openScene(pieces);
    ASSERT_EQ(xSTAssetCountByType(JSP), 6);
    xEnvLoadJSPList(&env, 0);
    ASSERT_NE(env.geom, nullptr);
    EXPECT_EQ(env.geom->slotCount, 3);
    ASSERT_EQ(env.geom->jsp_count, 2);
    // Each slot holds the JSP of the piece that completed it.
    EXPECT_EQ(env.geom->jsp_aid[0], xStrHash("piece 2"));
    EXPECT_EQ(env.geom->jsp_aid[1], xStrHash("piece 4"));
    EXPECT_EQ(env.geom->jsp_list[0], xSTFindAsset(xStrHash("piece 2"), nullptr));
    EXPECT_EQ(env.geom->jsp_visibilityCount[0], 0);
    // Boxes over the origin and the corners: 0 .. 3 and 0 .. 11 along x.
    EXPECT_EQ(env.geom->jsp_bound[0].sup.x, 3.0f);
    EXPECT_EQ(env.geom->jsp_bound[0].inf.x, 0.0f);
    EXPECT_EQ(env.geom->jsp_bound[1].sup.x, 11.0f);
    EXPECT_EQ(env.geom->jsp_bound[1].inf.x, 0.0f);
    EXPECT_EQ(env.geom->jsp_bound[1].sup.y, 1.0f);
    // The node boxes, slot by slot: the first JSP's two nodes (its tree puts the box at 0
    // first), then the second's one.
    ASSERT_EQ(iEnvGetNumNodeBoxes(env.geom), 3);
    RwBBox node{};
    ASSERT_TRUE(iEnvGetNodeBox(env.geom, 0, &node));
    EXPECT_EQ(node.inf.x, 0.0f);
    EXPECT_EQ(node.sup.x, 1.0f);
    ASSERT_TRUE(iEnvGetNodeBox(env.geom, 2, &node));
    EXPECT_EQ(node.inf.x, 10.0f);
    EXPECT_EQ(node.sup.y, 1.0f);
    EXPECT_FALSE(iEnvGetNodeBox(env.geom, 3, &node));
    EXPECT_FALSE(iEnvGetNodeBox(env.geom, -1, &node));
    // Material ids with no asset id come from the slot.
    xJSPHeader* second = env.geom->jsp_list[1];
    EXPECT_EQ(get_matid(second, 3, 0), xStrHashCat(xStrHash("piece 4"), "3"));
}

TEST_F(zAssetLevelTest, SlotsPastThosePreparedAreRefused) {
    std::vector<std::vector<uint8_t>> pieces = piecesOf(unitLevel(0, 1));
    openScene(pieces);
    void* jsp = xSTFindAsset(xStrHash("piece 1"), nullptr);
    ASSERT_NE(jsp, nullptr);
    iEnv& e = env.ienv;
    env.geom = &e;
    iEnvSetHeapFuncs([](uint32_t n) { return xMemAlloc(gActiveHeap, n, 0); }, xMemGetBase);
    iEnvLoadBegin(&e, 0, 1);
    EXPECT_EQ(iEnvLoadJSP(&e, 7, jsp, 4, 0, 1), 0);                // past the one slot
    EXPECT_EQ(iEnvLoadJSP(&e, 7, jsp, 4, 1, 0), 0);                // another data type
    EXPECT_EQ(iEnvLoadJSP(&e, 7, JSP_Placeholder(), 44, 0, 0), 0); // incomplete
    EXPECT_EQ(iEnvLoadJSP(&e, 7, jsp, 4, 0, 0), 1);
    iEnvLoadEnd(&e, 0);
}

TEST_F(zAssetLevelTest, ASingleJSPIsDrawnFromItsSecondFrameAndAgainAfterAReset) {
    openScene(piecesOf(unitLevel(0, 1)));
    xEnvLoadJSPList(&env, 0);
    ASSERT_EQ(env.geom->jsp_count, 1);
    drawn() = 0;
    iEnvSetJSPRenderFunc([](xJSPHeader*) { drawn()++; });
    const int expect[] = {0, 1, 2};
    for (int frame = 0; frame < 3; frame++) {
        xEnvRender(&env, false);
        EXPECT_EQ(drawn(), expect[frame]) << frame;
    }
    xEnvSceneReset(&env);
    drawn() = 0;
    for (int frame = 0; frame < 3; frame++) {
        xEnvRender(&env, false);
        EXPECT_EQ(drawn(), expect[frame]) << "after the reset, " << frame;
    }
}

namespace {

// A world chunk over the box from (-1, -2, -3) to (5, 6, 7).
std::vector<uint8_t> worldChunk() {
    return mdlWriteWorld({-1, -2, -3}, {5, 6, 7});
}

} // namespace

TEST_F(zAssetLevelTest, AWorldBlockWithoutAWorldChunkIsEmpty) {
    std::vector<uint8_t> texDict = mdlWriteTexDict({});
    uint32_t size = 99;
    EXPECT_EQ(BSP_Read(nullptr, 1, texDict.data(), uint32_t(texDict.size()), &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(reports(), "BSP_Read BEGIN\nBSP_Read RwStreamFindChunk failed\n");

    // A world chunk: its box comes with the world.
    std::vector<uint8_t> world = worldChunk();
    reports().clear();
    RpWorld* w =
        static_cast<RpWorld*>(BSP_Read(nullptr, 1, world.data(), uint32_t(world.size()), &size));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(w->boundingBox.sup.y, 6.0f);
    EXPECT_EQ(w->boundingBox.inf.z, -3.0f);
    EXPECT_EQ(reports(), "BSP_Read BEGIN\nBSP_Read END 4\n");
    RpWorldDestroy(w);

    // A world chunk too short for its box.
    world.resize(world.size() - 4);
    reports().clear();
    EXPECT_EQ(BSP_Read(nullptr, 1, world.data(), uint32_t(world.size()), &size), nullptr);
    EXPECT_NE(reports().find("BSP_Read BEGIN\n"), std::string::npos);
}

TEST_F(zAssetLevelTest, UnloadingAWorldFreesTheCurrentEnvironment) {
    openScene({});
    xEnvLoadJSPList(&env, 0);
    ASSERT_NE(env.geom, nullptr);
    BSP_Unload(nullptr, 0);
    EXPECT_EQ(env.geom, nullptr);
    EXPECT_EQ(env.ienv.world, nullptr);
}

// The environment makes a world of its own and never takes the asset's: closing the pack
// frees both, with and without level geometry beside the world (whose unload frees the
// environment's world first), and the next load of the same pack does the same.
TEST_F(zAssetLevelTest, AWorldAssetAndTheEnvironmentsWorldGoWithThePack) {
    const uint32_t BSP = xFourCC('B', 'S', 'P', ' ');
    const int32_t alive = hostRpWorldsAlive();
    for (int pieces : {0, 1, 0, 1}) {
        SCOPED_TRACE(pieces);
        openScene(pieces > 0 ? piecesOf(unitLevel(0, pieces)) : std::vector<std::vector<uint8_t>>{},
                  {asset("world", BSP, worldChunk())});
        const RpWorld* world =
            static_cast<const RpWorld*>(xSTFindAsset(xStrHash("world"), nullptr));
        ASSERT_NE(world, nullptr);
        EXPECT_EQ(world->boundingBox.sup.z, 7.0f);
        EXPECT_EQ(hostRpWorldsAlive(), alive + 1);
        xEnvLoadJSPList(&env, 0);
        ASSERT_NE(env.geom, nullptr);
        EXPECT_NE(env.ienv.world, world);
        EXPECT_EQ(hostRpWorldsAlive(), alive + 2);
        xSTUnLoadSceneMany(xFourCC('L', 'V', 'L', '1'), 7);
        opened = false;
        EXPECT_EQ(env.geom, nullptr);
        EXPECT_EQ(hostRpWorldsAlive(), alive);
    }
}

namespace {

std::vector<uint8_t> splinePath(uint16_t a, uint16_t b, size_t cut = 0) {
    std::vector<uint8_t> v(48 + 4 * (a + b), 0);
    v[9] = 0x5A;
    v[12] = uint8_t(a >> 8);
    v[13] = uint8_t(a);
    v[14] = uint8_t(b >> 8);
    v[15] = uint8_t(b);
    for (size_t i = 0; i < size_t(a + b); i++)
        v[48 + 4 * i + 3] = uint8_t(0x10 + i); // ids 0x10, 0x11, ...
    v[39] = 0x77;                              // the path's own id
    v.resize(v.size() - cut);
    return v;
}

} // namespace

TEST_F(zAssetLevelTest, SplinePathListsAreReadThroughCheckedAccessors) {
    std::vector<uint8_t> path = splinePath(2, 3);
    std::vector<uint8_t> before = path;
    uint32_t size = 0;
    void* r = zAsset::spline_path::init(nullptr, 1, path.data(), uint32_t(path.size()), &size);
    EXPECT_EQ(r, path.data());
    EXPECT_EQ(size, path.size());
    // Only the byte at 9 changes: no pointer is written into the data.
    EXPECT_EQ(path[9], 0);
    before[9] = 0;
    EXPECT_EQ(path, before);

    const xAssetView view(path.data(), uint32_t(path.size()));
    using sp = zAsset::spline_path;
    EXPECT_EQ(sp::firstCount(view), 2);
    EXPECT_EQ(sp::secondCount(view), 3);
    EXPECT_EQ(sp::firstListOffset(view), 48u);
    EXPECT_EQ(sp::secondListOffset(view), 56u);
    EXPECT_EQ(sp::firstId(view, 1), 0x11u);
    EXPECT_EQ(sp::secondId(view, 0), 0x12u);
    EXPECT_EQ(sp::secondId(view, 2), 0x14u);
    EXPECT_EQ(sp::secondId(view, 3), 0u);         // past the list
    EXPECT_EQ(sp::secondAsset(view, 0), nullptr); // not loaded
    EXPECT_EQ(sp::pathAsset(view), nullptr);

    // Lists that do not fit: the record is refused, the accessors give nothing.
    std::vector<uint8_t> cut = splinePath(2, 3, 4);
    EXPECT_EQ(zAsset::spline_path::init(nullptr, 1, cut.data(), uint32_t(cut.size()), &size),
              nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(cut[9], 0x5A);
    const xAssetView shortView(cut.data(), uint32_t(cut.size()));
    EXPECT_EQ(sp::secondCount(shortView), 0);
    EXPECT_EQ(sp::secondId(shortView, 0), 0u);
    EXPECT_EQ(sp::secondListOffset(shortView), 0u);
}
