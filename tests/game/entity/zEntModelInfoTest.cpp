#include "game/entity/zEntModelInfo.h"

#include "core/anim/xAnim.h"
#include "core/entity/xEnt.h"
#include "core/mem/xMemPool.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/pack/packTest.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/entity/zEnt.h"
#include "game/zAssetTypes.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRwStream.h"
#include "platform/model/iModel.h"
#include "tools/lib/mdlWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace packtest;

namespace {

const uint32_t MODL = xFourCC('M', 'O', 'D', 'L');
const uint32_t MINF = xFourCC('M', 'I', 'N', 'F');

void putBE32(std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8)
        v.push_back(static_cast<uint8_t>(x >> s));
}

struct infoEntry {
    std::string model; // empty: id 0
    uint16_t flags;
    uint8_t parent;
    uint8_t bone;
};

// A model-info asset; `count` overrides the entry count written in its head.
std::vector<uint8_t> modelInfo(const std::vector<infoEntry>& entries, int64_t count = -1,
                               const std::string& animTable = "") {
    std::vector<uint8_t> v;
    putBE32(v, XMODEL_INFO_MAGIC);
    putBE32(v, count < 0 ? static_cast<uint32_t>(entries.size()) : static_cast<uint32_t>(count));
    putBE32(v, animTable.empty() ? 0 : xStrHash(animTable.c_str()));
    putBE32(v, 0);
    putBE32(v, 0);
    for (const infoEntry& e : entries) {
        putBE32(v, e.model.empty() ? 0 : xStrHash(e.model.c_str()));
        v.push_back(static_cast<uint8_t>(e.flags >> 8));
        v.push_back(static_cast<uint8_t>(e.flags));
        v.push_back(e.parent);
        v.push_back(e.bone);
        v.resize(v.size() + 48, 0);
    }
    return v;
}

// Loads one pack of models and model-info assets through the game's asset types, and
// starts the scene's pools.
class modelInfoTest : public ::testing::Test {
  protected:
    std::string dir;
    int owner = 0;
    xEnt ent{};

    void SetUp() override {
        dir = useDisc(std::string("minf_") +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_EQ(xSTStartup(assetTypeHandlers), 1);
        xMemPushBase();
        xModelInit();
        xModelPoolInit(49, 64);
        xModelPoolInit(74, 8);
        xModelPoolInit(324, 1);

        vjpPack p;
        vjpLayer l;
        l.type = VJP_LAYER_DEFAULT;
        auto add = [&](const std::string& name, uint32_t type, std::vector<uint8_t> data) {
            l.assets.push_back(p.assets.size());
            p.assets.push_back(asset(name, type, std::move(data)));
        };
        add("CRATE", MODL, mdlWriteClump(mdlBox({0, 0, 0}, {1, 1, 1}, {255, 255, 255, 255})));
        add("FIGURE", MODL, mdlWriteClump(mdlFigure()));
        add("hat.dff", MODL, mdlWriteClump(mdlBox({0, 0, 0}, {2, 1, 2}, {9, 9, 9, 255})));
        mdlClump pair = mdlBox({0, 0, 0}, {1, 1, 1}, {255, 255, 255, 255});
        pair.atomics.push_back({0, 0});
        add("PAIR", MODL, mdlWriteClump(pair));
        add("BROKEN", MODL, std::vector<uint8_t>(64, 0xEE));
        add("RIDER", MINF,
            modelInfo({{"CRATE", 0, 0, 0}, {"FIGURE", 0, 0, 0}, {"CRATE", 0x20, 1, 4}}));
        add("NESTED", MINF, modelInfo({{"FIGURE", 0, 0, 0}, {"RIDER", 0x20, 0, 2}}));
        // A figure (8 bones) copying everything from a rigid crate, and a crate following
        // bone 8 of the figure, one past its last bone.
        add("COPIER", MINF, modelInfo({{"CRATE", 0, 0, 0}, {"FIGURE", 0x08, 0, 0}}));
        add("PAST THE BONES", MINF, modelInfo({{"FIGURE", 0, 0, 0}, {"CRATE", 0x20, 0, 8}}));
        add("WITH PAIR", MINF, modelInfo({{"CRATE", 0, 0, 0}, {"PAIR", 0, 0, 0}}));
        add("SELF", MINF, modelInfo({{"CRATE", 0, 0, 0}, {"SELF", 0, 0, 0}}));
        add("EMPTY", MINF, modelInfo({}));
        add("TABLE IS A MODEL", MINF, modelInfo({{"FIGURE", 0, 0, 0}}, -1, "CRATE"));
        std::vector<infoEntry> many(65, {"CRATE", 0, 0, 0});
        add("TOO MANY", MINF, modelInfo(many));
        add("SHORT", MINF, modelInfo({{"CRATE", 0, 0, 0}, {"CRATE", 0, 0, 0}}, 3));
        add("FORWARD", MINF,
            modelInfo({{"CRATE", 0, 0, 0}, {"CRATE", 0, 2, 0}, {"CRATE", 0, 0, 0}}));
        // Bytes of another kind of asset that an entity or a chain may name as its model.
        std::vector<uint8_t> notAModel(64, 0x7F);
        add("TRIGGER", xFourCC('T', 'R', 'I', 'G'), notAModel);
        add("NAMES A TRIGGER", MINF, modelInfo({{"CRATE", 0, 0, 0}, {"TRIGGER", 0x20, 0, 0}}));
        // Found by name with the ".dff" and ".minf" endings: a trigger under a model's name,
        // and a model info whose first entry is a trigger.
        add("BELL.dff", xFourCC('T', 'R', 'I', 'G'), notAModel);
        add("POST.minf", MINF, modelInfo({{"TRIGGER", 0, 0, 0}, {"FIGURE", 0, 0, 0}}));
        add("hatrack.minf", MINF,
            modelInfo({{"", 0, 0, 0}, {"NOWHERE", 0, 0, 0}, {"NESTED", 0, 0, 0}}));
        p.layers.push_back(l);
        put(dir, "MINF.VJP", packtest::build(p));
        ASSERT_TRUE(packtest::loadScene(xFourCC('M', 'I', 'N', 'F')));
    }
    void TearDown() override {
        EXPECT_EQ(packtest::unloadScene(xFourCC('M', 'I', 'N', 'F')), 0);
        releaseDisc();
        xModelInit();
        xMemPopBase(-1);
    }

    static RpAtomic* model(const char* name) {
        return static_cast<RpAtomic*>(xSTFindAsset(xStrHash(name), nullptr));
    }
    xModelInstance* make(const char* name) {
        uint32_t size = 0;
        void* data = xSTFindAsset(xStrHash(name), &size);
        EXPECT_NE(data, nullptr) << name;
        return zEntRecurseModelInfo(data, size, &ent);
    }
    static std::vector<xModelInstance*> chain(xModelInstance* root) {
        std::vector<xModelInstance*> v;
        for (xModelInstance* m = root; m != nullptr && v.size() < 1000; m = m->Next)
            v.push_back(m);
        return v;
    }
};

TEST_F(modelInfoTest, AnEntryFollowsItsParentsBoneThenItsRoot) {
    xModelInstance* root = make("RIDER");
    ASSERT_NE(root, nullptr);
    const std::vector<xModelInstance*> c = chain(root);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0]->Atomic, model("CRATE"));
    EXPECT_EQ(c[0]->ModelID, xStrHash("CRATE"));
    EXPECT_EQ(c[1]->Atomic, model("FIGURE"));
    EXPECT_EQ(c[1]->Parent, root);
    EXPECT_EQ(c[2]->Parent, c[1]);
    EXPECT_EQ(c[2]->BoneIndex, 4);
    EXPECT_EQ(c[2]->Flags & 0x20, 0x20);
    EXPECT_EQ(c[0]->Object, &ent);

    // Matrix entry 5 of the figure's instance (bone 4, the left thigh), then its root.
    c[1]->Mat[0].pos = {10, 0, 0};
    c[1]->Mat[5].pos = {0, 0.5f, 0};
    xModelEval(root);
    EXPECT_EQ(c[2]->Mat[0].pos.x, 10.0f);
    EXPECT_EQ(c[2]->Mat[0].pos.y, 0.5f);
}

TEST_F(modelInfoTest, AnEntryTakesNoMatrixItsParentDoesNotHave) {
    // Copying all: the crate has its root only, so the figure's bones stay as they were.
    const std::vector<xModelInstance*> copier = chain(make("COPIER"));
    ASSERT_EQ(copier.size(), 2u);
    ASSERT_EQ(copier[1]->BoneCount, 8);
    copier[0]->Mat[0].pos = {10, 0, 0};
    for (int k = 1; k <= 8; k++)
        copier[1]->Mat[k].pos = {0, 7, 0};
    xModelEval(copier[0]);
    EXPECT_EQ(copier[1]->Mat[0].pos.x, 10.0f);
    for (int k = 1; k <= 8; k++) {
        EXPECT_EQ(copier[1]->Mat[k].pos.y, 7.0f) << k;
        EXPECT_EQ(copier[1]->Mat[k].up.y, 1.0f) << k;
    }

    // Following bone 8 of a figure with bones 0 to 7 follows its root; the matrix after the
    // figure's last bone is no bone of it.
    const std::vector<xModelInstance*> rider = chain(make("PAST THE BONES"));
    ASSERT_EQ(rider.size(), 2u);
    ASSERT_EQ(rider[1]->BoneIndex, 8);
    rider[0]->Mat[0].pos = {10, 0, 0};
    rider[0]->Mat[9].pos = {0, 99, 0};
    xModelEval(rider[0]);
    EXPECT_EQ(rider[1]->Mat[0].pos.x, 10.0f);
    EXPECT_EQ(rider[1]->Mat[0].pos.y, 0.0f);
}

TEST_F(modelInfoTest, FreeingTheRootReturnsEveryInstanceToItsPool) {
    std::vector<uint32_t> before;
    for (xModelPool* p = sxModelPoolList; p != nullptr; p = p->Next) {
        uint32_t n = 0;
        for (xModelInstance* m = p->FreeList; m != nullptr; m = m->Next)
            n++;
        before.push_back(n);
    }
    xModelInstance* root = make("NESTED");
    ASSERT_NE(root, nullptr);
    // The nested chain joins below the figure, with the entry's flags and bone.
    const std::vector<xModelInstance*> c = chain(root);
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[1]->Atomic, model("CRATE"));
    EXPECT_EQ(c[1]->Parent, root);
    EXPECT_EQ(c[1]->BoneIndex, 2);
    EXPECT_EQ(c[1]->Flags & 0x20, 0x20);
    xModelInstanceFree(root);
    std::vector<uint32_t> after;
    for (xModelPool* p = sxModelPoolList; p != nullptr; p = p->Next) {
        uint32_t n = 0;
        for (xModelInstance* m = p->FreeList; m != nullptr; m = m->Next)
            n++;
        after.push_back(n);
    }
    EXPECT_EQ(after, before);
}

TEST_F(modelInfoTest, AMultiAtomicModelBringsItsFurtherAtomicsAlong) {
    xModelInstance* root = make("WITH PAIR");
    const std::vector<xModelInstance*> c = chain(root);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[2]->Parent, c[1]);
    // From the pools a brother copies its parent's matrices instead of sharing them.
    EXPECT_EQ(c[2]->Flags & (XMODEL_COPY_ALL | XMODEL_BROTHER_SHARED), XMODEL_COPY_ALL);
    EXPECT_EQ(c[2]->Atomic, iModelFile_RWMultiAtomic(c[1]->Atomic));
}

TEST_F(modelInfoTest, DataThatCannotBeBuiltIsRefusedWithoutACrash) {
    EXPECT_EQ(make("EMPTY"), nullptr);
    EXPECT_EQ(make("TOO MANY"), nullptr);
    EXPECT_EQ(make("SHORT"), nullptr);
    // An entry whose parent is not an earlier entry is left out; the rest stands.
    EXPECT_EQ(chain(make("FORWARD")).size(), 2u);
    // An asset that names itself is not built inside itself.
    EXPECT_EQ(chain(make("SELF")).size(), 1u);
}

TEST_F(modelInfoTest, EntitiesTakeAModelOrAModelInfoChain) {
    zEntParseModelInfo(&ent, xStrHash("FIGURE"));
    ASSERT_NE(ent.model, nullptr);
    EXPECT_EQ(ent.model->ModelID, xStrHash("FIGURE"));
    EXPECT_EQ(ent.model->BoneCount, 8);
    xEnt other{};
    zEntParseModelInfo(&other, xStrHash("RIDER"));
    EXPECT_EQ(chain(other.model).size(), 3u);
    xEnt none{};
    zEntParseModelInfo(&none, xStrHash("NOT LOADED"));
    EXPECT_EQ(none.model, nullptr);
}

TEST_F(modelInfoTest, FindingAModelByNameWithItsFileEnding) {
    uint32_t found = 0;
    EXPECT_EQ(xModelFindAtomic(xStrHash("CRATE"), &found), model("CRATE"));
    EXPECT_EQ(found, xStrHash("CRATE"));
    EXPECT_EQ(xModelFindAtomic(xStrHash("hat"), &found), model("hat.dff"));
    EXPECT_EQ(found, xStrHash("hat.dff"));
    // "hatrack.minf": entries with id 0 or no asset are passed over; the nested asset's
    // first model is the figure.
    EXPECT_EQ(xModelFindAtomic(xStrHash("hatrack"), &found), model("FIGURE"));
    EXPECT_EQ(found, xStrHash("hatrack.minf"));
    EXPECT_EQ(xModelFindAtomic(xStrHash("nothing"), &found), nullptr);
    EXPECT_EQ(found, xStrHash("nothing"));
    EXPECT_EQ(xModelFindAtomic(0, nullptr), nullptr);
    // Assets of other types under a model's names are never taken for models.
    EXPECT_EQ(xModelFindAtomic(xStrHash("TRIGGER"), nullptr), nullptr);
    EXPECT_EQ(xModelFindAtomic(xStrHash("BELL"), nullptr), nullptr);
    EXPECT_EQ(xModelFindAtomic(xStrHash("POST"), &found), model("FIGURE"));
    EXPECT_EQ(found, xStrHash("POST.minf"));
}

TEST_F(modelInfoTest, AModelWithoutAReadableClumpIsAnEmptyAsset) {
    uint32_t size = 1;
    EXPECT_EQ(xSTFindAsset(xStrHash("BROKEN"), &size), nullptr);
}

// ---- The read callbacks on their own ----

TEST(modelAssets, ModelReadReportsTheAtomicAndSetsTheRootFrameToUnit) {
    mdlClump c = mdlFigure();
    c.frames[0].matrix[10] = 5; // the root frame stands 5 up
    std::vector<uint8_t> bytes = mdlWriteClump(c);
    uint32_t size = 0;
    RpAtomic* a = static_cast<RpAtomic*>(
        Model_Read(nullptr, 1, bytes.data(), static_cast<uint32_t>(bytes.size()), &size));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(size, sizeof(RpAtomic));
    EXPECT_EQ(RwFrameGetLTM(RpClumpGetFrame(RpAtomicGetClump(a)))->pos.y, 0.0f);
    Model_Unload(a, 1);
}

TEST(modelAssets, AModelOfAnotherVersionOrCutShortReportsSizeZero) {
    std::vector<uint8_t> other = mdlWriteClump(mdlFigure());
    mdlForgeStamp(other, mdlStamp(0x34000));
    std::vector<uint8_t> cut = mdlWriteClump(mdlFigure());
    mdlForgeCut(cut, cut.size() / 2);
    for (std::vector<uint8_t>* bytes : {&other, &cut}) {
        uint32_t size = 99;
        EXPECT_EQ(
            Model_Read(nullptr, 1, bytes->data(), static_cast<uint32_t>(bytes->size()), &size),
            nullptr);
        EXPECT_EQ(size, 0u);
    }
    uint32_t size = 99;
    EXPECT_EQ(Model_Read(nullptr, 1, nullptr, 0, &size), nullptr);
    EXPECT_EQ(size, 0u);
    Model_Unload(nullptr, 1);
}

TEST(modelAssets, ATextureAssetIsTheDictionarysFirstTextureWithFilterSix) {
    std::vector<mdlTexture> textures = {
        mdlChecker("first", 2, 1, {1, 1, 1, 255}, {2, 2, 2, 255}),
        mdlChecker("second", 2, 1, {3, 3, 3, 255}, {4, 4, 4, 255}),
        mdlChecker("third", 2, 1, {5, 5, 5, 255}, {6, 6, 6, 255}),
    };
    textures[0].filterAddressing = 0x3301;
    std::vector<uint8_t> bytes = mdlWriteTexDict(textures);
    uint32_t size = 0;
    RwTexture* t = static_cast<RwTexture*>(
        RWTX_Read(nullptr, 1, bytes.data(), static_cast<uint32_t>(bytes.size()), &size));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(size, sizeof(RwTexture));
    EXPECT_STREQ(t->name, "first");
    EXPECT_EQ(t->filterAddressing, 0x3306u);
    EXPECT_EQ(t->dict, nullptr);
    EXPECT_EQ(t->refCount, 2);
    TextureRW3_Unload(t, 1);

    // No dictionary in the block: its own size and no texture; the error is fetched.
    std::vector<uint8_t> model = mdlWriteClump(mdlBox({0, 0, 0}, {1, 1, 1}, {1, 1, 1, 1}));
    EXPECT_EQ(RWTX_Read(nullptr, 1, model.data(), static_cast<uint32_t>(model.size()), &size),
              nullptr);
    EXPECT_EQ(size, model.size());
    RwError e;
    RwErrorGet(&e);
    EXPECT_EQ(e.errorCode, E_RW_NOERROR);
    EXPECT_EQ(RWTX_Read(nullptr, 1, model.data(), 0, &size), nullptr);
    EXPECT_EQ(size, 0u);
}

RwTexture* sWood = nullptr;

TEST(modelAssets, ATextureUnloadedBeforeItsModelIsFreedOnceAndNeverTouchedAgain) {
    std::vector<uint8_t> tex =
        mdlWriteTexDict({mdlChecker("wood", 4, 2, {200, 120, 40, 255}, {90, 50, 20, 255})});
    uint32_t size = 0;
    sWood = static_cast<RwTexture*>(
        RWTX_Read(nullptr, 1, tex.data(), static_cast<uint32_t>(tex.size()), &size));
    ASSERT_NE(sWood, nullptr);
    RwTextureCallBackRead before = RwTextureGetReadCallBack();
    RwTextureSetReadCallBack([](const char* name, const char*) -> RwTexture* {
        return std::strcmp(name, "wood") == 0 ? RwTextureAddRef(sWood) : nullptr;
    });
    std::vector<uint8_t> bytes =
        mdlWriteClump(mdlBox({0, 0, 0}, {1, 1, 1}, {255, 255, 255, 255}, "wood"));
    RpAtomic* crate = static_cast<RpAtomic*>(
        Model_Read(nullptr, 2, bytes.data(), static_cast<uint32_t>(bytes.size()), &size));
    RwTextureSetReadCallBack(before);
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(RpGeometryGetMaterial(RpAtomicGetGeometry(crate), 0)->texture, sWood);

    // The texture goes first, then the model: the sanitizer build sees any second free or
    // later touch.
    TextureRW3_Unload(sWood, 1);
    EXPECT_EQ(RpGeometryGetMaterial(RpAtomicGetGeometry(crate), 0)->texture, nullptr);
    Model_Unload(crate, 2);
    sWood = nullptr;
}

} // namespace

TEST_F(modelInfoTest, AnAssetOfAnotherKindIsNeverTakenForAModel) {
    // An entity whose model id names a trigger gets no model.
    xEnt other{};
    zEntParseModelInfo(&other, xStrHash("TRIGGER"));
    EXPECT_EQ(other.model, nullptr);
    // In a chain the entry is passed over; the rest stands.
    xModelInstance* root = make("NAMES A TRIGGER");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(chain(root).size(), 1u);
    EXPECT_EQ(root->Atomic, model("CRATE"));
}

TEST_F(modelInfoTest, AnAnimationTableIdNamingAnotherKindOfAssetGivesNoPlayer) {
    xMemPool players = {};
    xAnimPoolInit(&players, 2, 1, 1, 4);
    xAnimScenePool = &players;
    xModelInstance* root = make("TABLE IS A MODEL");
    xAnimScenePool = nullptr;
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Anim, nullptr);
}
