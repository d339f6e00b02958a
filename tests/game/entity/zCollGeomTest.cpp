/*
 * Tests how collision tables are built from "COLL" assets and how entities are given their
 * collision and camera models. The fixture loads a pack with six box models of widths 1 to 6, one
 * four-row table, a trigger asset, a table that claims more rows than it holds, and 19 empty
 * tables. zCollGeom_Init must run before zCollGeom_Table or zCollGeom_EntSetup is used. The tests
 * check that row names resolve to loaded models, with a fallback to a ".dff" name. They also check
 * which models an entity gets for each base type, and how camera collision is turned off and on.
 */
#include "game/entity/zCollGeom.h"

#include "core/entity/xEnt.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/pack/packTest.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/zAssetTypes.h"
#include "tools/lib/mdlWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

using namespace packtest;

namespace {

const uint32_t MODL = xFourCC('M', 'O', 'D', 'L');
const uint32_t COLL = xFourCC('C', 'O', 'L', 'L');

void putBE32(std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8)
        v.push_back(static_cast<uint8_t>(x >> s));
}

// An empty name writes 0 rather than a hash, which leaves that column of a row without a model.
uint32_t id(const char* name) {
    return name[0] ? xStrHash(name) : 0;
}

// The count is written apart from the rows, so a table can claim more rows than its bytes hold.
// Each row is three big-endian name ids: the drawn model, then the collision model, then the
// camera model.
std::vector<uint8_t> collTable(const std::vector<std::array<const char*, 3>>& rows,
                               uint32_t count) {
    std::vector<uint8_t> v;
    putBE32(v, count);
    for (const auto& r : rows)
        for (const char* m : r)
            putBE32(v, id(m));
    return v;
}

// Models, one good "COLL" asset, one short of its rows, and 19 empty ones (21 in all).
class zCollGeomTest : public ::testing::Test {
  protected:
    std::string dir;
    std::vector<uint8_t> goodBytes;

    void SetUp() override {
        dir = useDisc(std::string("coll_") +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_EQ(xSTStartup(assetTypeHandlers), 1);
        xMemPushBase();
        // The model system and its pool are set up before the pack's MODL assets load. TearDown
        // calls xModelInit again after the unload.
        xModelInit();
        xModelPoolInit(16, 1);
        vjpPack p;
        vjpLayer l;
        l.type = VJP_LAYER_DEFAULT;
        auto add = [&](const std::string& name, uint32_t type, std::vector<uint8_t> data) {
            l.assets.push_back(p.assets.size());
            p.assets.push_back(asset(name, type, std::move(data)));
        };
        // Each box is one unit wider than the one before (DRAWN 1, SIMPLE 2 and so on up to OTHER
        // 6), so no two models share geometry.
        float size = 1.0f;
        for (const char* m : {"DRAWN.dff", "SIMPLE", "CAMERA", "BOX2", "BOX3", "OTHER"}) {
            add(m, MODL, mdlWriteClump(mdlBox({0, 0, 0}, {size, 1, 1}, {255, 255, 255, 255})));
            size += 1.0f;
        }
        // Row 0 names "DRAWN", while the pack holds only "DRAWN.dff", which is what tests the
        // fallback. Row 3 names a model that is not in the pack, and a trigger.
        goodBytes = collTable({{"DRAWN", "SIMPLE", "CAMERA"},
                               {"BOX2", "", "CAMERA"},
                               {"BOX3", "", ""},
                               {"MISSING", "NOTE", "NOTE"}},
                              4);
        add("GOOD", COLL, goodBytes);
        // Bytes of another kind of asset that a row may name as a model.
        add("NOTE", xFourCC('T', 'R', 'I', 'G'), std::vector<uint8_t>(64, 0x7F));
        // Claims 3 rows but holds one, so the table is shorter than its count.
        add("SHORT", COLL, collTable({{"BOX2", "SIMPLE", ""}}, 3));
        for (int i = 0; i < 19; i++)
            add("EMPTY " + std::to_string(i), COLL, collTable({}, 0));
        p.layers.push_back(l);
        put(dir, "COLL.VJP", packtest::build(p));
        ASSERT_TRUE(packtest::loadScene(xFourCC('C', 'O', 'L', 'L')));
    }
    void TearDown() override {
        EXPECT_EQ(packtest::unloadScene(xFourCC('C', 'O', 'L', 'L')), 0);
        releaseDisc();
        xModelInit();
        xMemPopBase(-1);
    }
    // Looks up a loaded asset by its hashed name and gives null when the name is not in the pack.
    static RpAtomic* model(const char* name) {
        return static_cast<RpAtomic*>(xSTFindAsset(xStrHash(name), nullptr));
    }
};

TEST_F(zCollGeomTest, RowsResolveWithTheDffFallbackAndAgainNextScene) {
    // Running Init twice checks that the tables are rebuilt the same way and that the asset bytes
    // survive both passes.
    for (int scene = 0; scene < 2; scene++) {
        zCollGeom_Init();
        // At most 20 assets are looked at; the short one is left out.
        EXPECT_EQ(zCollGeom_TableCount(), 19);
        // Table 0 is the "GOOD" asset, the first COLL asset in pack order, and table 1 is the
        // first empty one.
        const zCollGeomTable* t = zCollGeom_Table(0);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->numRows, 4u);
        EXPECT_EQ(t->rows[0].model, model("DRAWN.dff"));
        EXPECT_EQ(t->rows[0].colModel, model("SIMPLE"));
        // Row 0's camModel is null because the row has a collision model, yet EntSetup still gives
        // its entity the drawn model for the camera.
        EXPECT_EQ(t->rows[0].camModel, nullptr); // only without a collision model
        EXPECT_EQ(t->rows[1].camModel, model("CAMERA"));
        EXPECT_EQ(t->rows[3].model, nullptr);
        // A trigger is no model, for collision or for the camera.
        EXPECT_EQ(t->rows[3].colModel, nullptr);
        EXPECT_EQ(t->rows[3].camModel, nullptr);
        EXPECT_EQ(zCollGeom_Table(1)->numRows, 0u);
        EXPECT_EQ(zCollGeom_Table(1)->rows, nullptr);
        // The asset's bytes are left as they were.
        uint32_t size = 0;
        const void* bytes = xSTFindAsset(xStrHash("GOOD"), &size);
        ASSERT_EQ(size, goodBytes.size());
        EXPECT_EQ(std::memcmp(bytes, goodBytes.data(), size), 0);
    }
}

TEST_F(zCollGeomTest, EntitiesGetTheirCollisionAndCameraModels) {
    zCollGeom_Init();
    struct expected {
        uint8_t type;
        const char* model;
        int32_t result;
        // In the cases, the coll and cam fields say which model the entity should end up with.
        const char* coll; // "=" the drawn model
        const char* cam;  // "=" the drawn model, "" none
    } cases[] = {
        {BT_SIMPLE_OBJECT, "DRAWN.dff", 1, "SIMPLE", "="},
        {BT_PLATFORM, "BOX2", 0, "=", "CAMERA"},
        {BT_SIMPLE_OBJECT, "BOX3", 0, "=", ""}, // the row names neither: no camera default
        {BT_BUTTON, "OTHER", 0, "=", "="},
        {BT_PICKUP, "OTHER", 0, "=", ""},
    };
    for (const expected& c : cases) {
        xEnt ent{};
        ent.base.baseType = c.type;
        xMat4x3 mat{};
        mat.pos = {4, 5, 6};
        xModelInstance drawn{};
        drawn.Atomic = model(c.model);
        drawn.Mat = &mat;
        ent.model = &drawn;
        EXPECT_EQ(zCollGeom_EntSetup(&ent), c.result) << c.model;
        if (std::strcmp(c.coll, "=") == 0) {
            EXPECT_EQ(ent.collModel, &drawn) << c.model;
        } else {
            ASSERT_NE(ent.collModel, nullptr);
            EXPECT_EQ(ent.collModel->Atomic, model(c.coll));
            // The collision model shares the drawn model's matrix position (4, 5, 6), so z reads
            // 6.
            EXPECT_FLOAT_EQ(ent.collModel->Mat[0].pos.z, 6.0f); // placed with the drawn model
        }
        if (std::strcmp(c.cam, "=") == 0) {
            EXPECT_EQ(ent.camCollModel, &drawn) << c.model;
        } else if (c.cam[0] == 0) {
            EXPECT_EQ(ent.camCollModel, nullptr) << c.model;
        } else {
            ASSERT_NE(ent.camCollModel, nullptr);
            EXPECT_EQ(ent.camCollModel->Atomic, model(c.cam));
        }
    }
    // An entity without a drawn model gets a result of 0 and no collision model.
    xEnt none{};
    none.base.baseType = BT_SIMPLE_OBJECT;
    EXPECT_EQ(zCollGeom_EntSetup(&none), 0);
    EXPECT_EQ(none.collModel, nullptr);
}

TEST_F(zCollGeomTest, CameraCollisionOffAndOnAgain) {
    zCollGeom_Init();
    xEnt ent{};
    ent.base.baseType = BT_PLATFORM;
    xMat4x3 mat{};
    xModelInstance drawn{};
    drawn.Atomic = model("BOX2");
    drawn.Mat = &mat;
    ent.model = &drawn;
    zCollGeom_EntSetup(&ent);
    xModelInstance* cam = ent.camCollModel;
    ASSERT_NE(cam, &drawn);
    zCollGeom_CamEnable(&ent); // already has one: kept
    EXPECT_EQ(ent.camCollModel, cam);
    zCollGeom_CamDisable(&ent);
    EXPECT_EQ(ent.camCollModel, nullptr);
    // Once disabled, enabling gives the drawn model rather than the row's "CAMERA" model.
    zCollGeom_CamEnable(&ent);
    EXPECT_EQ(ent.camCollModel, &drawn);
}

} // namespace
