/*
 * Builds a pack of box models and level-of-detail tables, loads it as a scene, and checks how zLOD
 * reads the rows, picks lower models and hides entities by distance. Table assets are written
 * big-endian by be32 and lodTable, one 36-byte row per model: base id, hide distance, flags, three
 * lower-level ids and three switch distances. Each test calls zLOD_Setup before reading rows or
 * adding entities, then moves the one entity along x with the camera at the origin, so its squared
 * distance is x squared. TearDown calls zLOD_Exit before the scene unloads.
 */
#include "game/lod/zLOD.h"

#include "core/entity/xEnt.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/model/xModelBucket.h"
#include "core/pack/packTest.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/entity/zEntSimpleObj.h"
#include "game/scene/zScene.h"
#include "game/zAssetTypes.h"
#include "game/zGlobals.h"
#include "tools/lib/mdlWriter.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>
#include <vector>

using namespace packtest;

namespace {

const uint32_t MODL = xFourCC('M', 'O', 'D', 'L');
const uint32_t LODT = xFourCC('L', 'O', 'D', 'T');

// Byte writer for table assets: each value goes out as four bytes, most significant first.
struct be32 {
    std::vector<uint8_t> v;
    be32& u(uint32_t x) {
        for (int s = 24; s >= 0; s -= 8)
            v.push_back(static_cast<uint8_t>(x >> s));
        return *this;
    }
    be32& f(float x) { return u(std::bit_cast<uint32_t>(x)); }
    // An empty name writes id 0, which the rows here use where a lower level is absent.
    be32& id(const char* name) { return u(name[0] ? xStrHash(name) : 0); }
};

struct lodRow {
    const char* base;
    float noRender;
    uint32_t flags;
    const char* lod[3];
    float dist[3];
};

// The count is written as given, not taken from the rows, so a table can claim more rows than it
// holds, as SHORT does with 2 against 1.
std::vector<uint8_t> lodTable(const std::vector<lodRow>& rows, uint32_t count) {
    be32 b;
    b.u(count);
    for (const lodRow& r : rows) {
        b.id(r.base).f(r.noRender).u(r.flags);
        for (const char* m : r.lod)
            b.id(m);
        for (float d : r.dist)
            b.f(d);
    }
    return b.v;
}

// A pack of models and two "LODT" assets, the second one short of its rows.
class zLODTest : public ::testing::Test {
  protected:
    std::string dir;
    xEnt ent{};
    xModelInstance inst{};
    xMat4x3 mat{};

    void SetUp() override {
        // A scratch disc directory per test, named from the running test's name.
        dir = useDisc(std::string("lod_") +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_EQ(xSTStartup(assetTypeHandlers), 1);
        xMemPushBase();
        vjpPack p;
        vjpLayer l;
        l.type = VJP_LAYER_DEFAULT;
        auto add = [&](const std::string& name, uint32_t type, std::vector<uint8_t> data) {
            l.assets.push_back(p.assets.size());
            p.assets.push_back(asset(name, type, std::move(data)));
        };
        // Each model is a box one unit wider than the one before, A at 1 and C LO1 at 7.
        float size = 1.0f;
        for (const char* m : {"A", "A LO1", "A LO2", "B", "B LO2", "C", "C LO1"}) {
            add(m, MODL, mdlWriteClump(mdlBox({0, 0, 0}, {size, 1, 1}, {255, 255, 255, 255})));
            size += 1.0f;
        }
        add("TABLE", LODT,
            lodTable({{"A", 50, 0, {"A LO1", "A LO2", ""}, {10, 20, 0}},
                      {"B", 30, 0, {"", "B LO2", ""}, {0, 5, 0}},
                      {"C", 40, ZLOD_NO_SCALE, {"C LO1", "", ""}, {10, 0, 0}}},
                     3));
        add("SHORT", LODT, lodTable({{"A", 5, 0, {"", "", ""}, {0, 0, 0}}}, 2));
        p.layers.push_back(l);
        put(dir, "LODT.VJP", packtest::build(p));
        ASSERT_TRUE(packtest::loadScene(xFourCC('L', 'O', 'D', 'T')));
        // With no current scene the rows keep their full distances;
        // SceneIdZeroTakesATenthOfEveryDistance sets a scene to see the tenth.
        globals.sceneCur = nullptr;
        // The camera sits at the origin, so an entity at x is x squared away in the squared
        // distances the rows hold.
        globals.camera.mat = {};
        // Unit axes give the model a scale of 1.
        mat.right = {1, 0, 0};
        mat.up = {0, 1, 0};
        mat.at = {0, 0, 1};
        inst.Mat = &mat;
        ent.model = &inst;
    }
    void TearDown() override {
        globals.sceneCur = nullptr;
        // Forget this test's rows before their pack goes (a set-up would find them again).
        zLOD_Exit();
        EXPECT_EQ(packtest::unloadScene(xFourCC('L', 'O', 'D', 'T')), 0);
        releaseDisc();
        // Pops the memory base pushed in SetUp.
        xMemPopBase(-1);
    }
    static RpAtomic* model(const char* name) {
        return static_cast<RpAtomic*>(xSTFindAsset(xStrHash(name), nullptr));
    }
    // The entity's model is `name`, at x on the camera's axis; one check.
    void place(float x) {
        mat.pos = {x, 0, 0};
        zLOD_Update(100);
    }
    bool hidden() const { return (inst.Flags & XMODEL_HIDDEN) != 0; }
};

TEST_F(zLODTest, RowsAreCheckedAgainstTheAssetAndSquared) {
    zLOD_Setup(4.0f);
    EXPECT_EQ(zLOD_TableCount(), 3u); // the short asset is refused
    inst.Atomic = model("A");
    zLODTable* row = zLOD_Get(&ent);
    ASSERT_NE(row, nullptr);
    // Table distances are squared here: 50 becomes 2500, 10 becomes 100 and 20 becomes 400.
    EXPECT_FLOAT_EQ(row->noRenderDist, 2500.0f);
    EXPECT_FLOAT_EQ(row->lodDist[0], 100.0f);
    EXPECT_FLOAT_EQ(row->lodDist[1], 400.0f);
    EXPECT_EQ(row->lodAtomic[0], model("A LO1"));
    EXPECT_EQ(row->lodAtomic[2], nullptr);
    // Only a base model finds its row; a lower level's atomic and an entity without a model find
    // none.
    inst.Atomic = model("A LO1");
    EXPECT_EQ(zLOD_Get(&ent), nullptr);
    ent.model = nullptr;
    EXPECT_EQ(zLOD_Get(&ent), nullptr);
}

TEST_F(zLODTest, HidesFromTheThresholdAndSwitchesFromTheBaseUp) {
    zLOD_Setup(4.0f);
    inst.Atomic = model("A");
    AddToLODList(&ent);
    ASSERT_EQ(zLOD_ManagedCount(), 1u);
    EXPECT_FLOAT_EQ(zLOD_Managed(0)->adjustNoRenderDist, 3600.0f); // (50 + 10) squared
    // FadeEnd is the unsquared hide distance, and FadeStart sits 4 below it.
    EXPECT_FLOAT_EQ(inst.FadeEnd, 50.0f);
    EXPECT_FLOAT_EQ(inst.FadeStart, 46.0f);

    const struct {
        float x;
        bool hidden;
        const char* atomic;
    } steps[] = {
        {5, false, "A"},     {15, false, "A LO1"}, {25, false, "A LO2"}, {59.9f, false, "A LO2"},
        {60, true, "A LO2"}, {5, false, "A"}, // closer: back to the base in one check
    };
    // Traced: 5 gives 25, below 100, so A; 15 gives 225, past 100, so A LO1; 25 gives 625, past
    // 400, so A LO2; 59.9 gives about 3588, under 3600, still shown; 60 reaches 3600 and hides.
    for (const auto& s : steps) {
        place(s.x);
        EXPECT_EQ(hidden(), s.hidden) << s.x;
        EXPECT_EQ(inst.Atomic, model(s.atomic)) << s.x;
    }
}

TEST_F(zLODTest, ARowWithoutAFirstLowerLevelNeverSwitches) {
    zLOD_Setup(4.0f);
    inst.Atomic = model("B");
    AddToLODList(&ent);
    place(25); // beyond B LO2's 5
    // B's first lower level is absent, so B LO2 is never taken even well past its distance.
    EXPECT_EQ(inst.Atomic, model("B"));
    EXPECT_FALSE(hidden());
}

TEST_F(zLODTest, AScaledModelCountsNearerUnlessTheRowSaysNot) {
    zLOD_Setup(4.0f);
    // A right axis of length 2 is a scale of 2, and squared distances are divided by its square,
    // 4.
    mat.right = {2, 0, 0};
    inst.Atomic = model("A");
    AddToLODList(&ent);
    EXPECT_FLOAT_EQ(inst.FadeEnd, 100.0f); // sqrt(2500 * 4)
    place(30);                             // 900 / 4 = 225: the first lower level, not the second
    EXPECT_EQ(inst.Atomic, model("A LO1"));
    place(110); // 12100 / 4 < 3600
    EXPECT_FALSE(hidden());

    zLOD_Setup(4.0f);
    inst.Atomic = model("C");
    AddToLODList(&ent);
    // C's row carries ZLOD_NO_SCALE, so its distance is not divided although the matrix still has
    // the scale of 2.
    place(15); // 225 unscaled: beyond C LO1's 100
    EXPECT_EQ(inst.Atomic, model("C LO1"));
}

TEST_F(zLODTest, SceneIdZeroTakesATenthOfEveryDistance) {
    zScene zero{};
    globals.sceneCur = &zero;
    zLOD_Setup(4.0f);
    inst.Atomic = model("A");
    zLODTable* row = zLOD_Get(&ent);
    ASSERT_NE(row, nullptr);
    // A tenth of 50 is 5, squared 25; a tenth of 10 is 1, squared 1.
    EXPECT_FLOAT_EQ(row->noRenderDist, 25.0f);
    EXPECT_FLOAT_EQ(row->lodDist[0], 1.0f);
    AddToLODList(&ent);
    // The added 10 is not scaled: (5 + 10) squared is 225, so 14.9 (about 222) shows and 15 (225)
    // hides.
    EXPECT_FLOAT_EQ(zLOD_Managed(0)->adjustNoRenderDist, 225.0f);
    place(14.9f);
    EXPECT_FALSE(hidden());
    place(15.0f);
    EXPECT_TRUE(hidden());
}

TEST_F(zLODTest, TheListHoldsAtMost2048) {
    zLOD_Setup(4.0f);
    inst.Atomic = model("A");
    // The same entity is added each time; the repeats are counted and the list stops at
    // ZLOD_MAX_MANAGED.
    for (int i = 0; i < 2049; i++)
        AddToLODList(&ent);
    EXPECT_EQ(zLOD_ManagedCount(), ZLOD_MAX_MANAGED);
    // Without a model the walk form enters nothing.
    zLOD_Setup(4.0f);
    ent.model = nullptr;
    AddToLODList(&ent, nullptr, nullptr);
    EXPECT_EQ(zLOD_ManagedCount(), 0u);
}

} // namespace

// The simple-object manager takes each managed object's distances and models from its
// level-of-detail row, scaled by the model's size. The second level is drawn through its
// bucket: a row whose second model has none keeps the first level at every distance.
TEST_F(zLODTest, SimpleObjectManagerTakesItsDistancesAndModelsFromTheRow) {
    const char* bucketed[] = {"A", "A LO1", "A LO2", "B", "B LO2", "C"}; // not "C LO1"
    // Buckets are counted, allocated, filled and initialised before zLOD_Setup; C LO1 is left
    // without one.
    xModelBucket_PreCountReset();
    for (const char* m : bucketed)
        xModelBucket_PreCountBucket(model(m), xModelPipe{}, 1);
    xModelBucket_PreCountAlloc(16);
    for (const char* m : bucketed)
        xModelBucket_InsertBucket(model(m), xModelPipe{}, 1);
    xModelBucket_Init();
    zLOD_Setup(4.0f);
    struct objectCase {
        const char* model;
        float scale;
        float far2, detail2;
        const char* drawn[2];
    } cases[] = {
        {"A", 2.0f, 10000.0f, 400.0f, {"A", "A LO1"}},    // (50 x 2)^2, (10 x 2)^2
        {"A", 0.001f, 2500.0f, 100.0f, {"A", "A LO1"}},   // a tiny scale counts as 1
        {"B", 1.0f, 900.0f, 1.0e38f, {"B", ""}},          // no first lower level: no switch
        {"A LO2", 1.0f, 1.0e38f, 1.0e38f, {"A LO2", ""}}, // no row: its own model, no limit
        {"C", 1.0f, 1600.0f, 1.0e38f, {"C", "C LO1"}},    // C LO1 has no bucket
    };
    for (const objectCase& c : cases) {
        std::unique_ptr<zEntSimpleObj> obj = std::make_unique<zEntSimpleObj>();
        // A fresh object, model and matrix for each case; the scale is the length of the right
        // axis.
        xModelInstance model{};
        xMat4x3 m{};
        m.right = {c.scale, 0, 0};
        m.up = {0, 1, 0};
        m.at = {0, 0, 1};
        m.pos = {3, 0, 0};
        model.Mat = &m;
        model.Atomic = zLODTest::model(c.model);
        obj->ent.ent.model = &model;
        zEntSimpleObj* list[] = {obj.get()};
        // One record is built for the one listed object and the object's simpleMgr points at it;
        // the call with null and 0 runs after the checks, before the next case.
        zEntSimpleObj_MgrInit(list, 1);
        zSimpleMgr* records = nullptr;
        ASSERT_EQ(zEntSimpleObj_MgrCount(&records), 1u) << c.model;
        // Far and detail distances are squared: A at scale 2 gives (50 x 2) squared, 10000, and
        // (10 x 2) squared, 400.
        EXPECT_FLOAT_EQ(records[0].farDist2, c.far2) << c.model << " " << c.scale;
        EXPECT_FLOAT_EQ(records[0].detailDist2, c.detail2) << c.model << " " << c.scale;
        EXPECT_EQ(records[0].atomic[0], zLODTest::model(c.drawn[0])) << c.model;
        // An empty drawn name means no second model is recorded.
        EXPECT_EQ(records[0].atomic[1], c.drawn[1][0] ? zLODTest::model(c.drawn[1]) : nullptr)
            << c.model;
        EXPECT_EQ(obj->simpleMgr, &records[0]);
        zEntSimpleObj_MgrInit(nullptr, 0);
    }
    xModelBucket_Deinit();
}
