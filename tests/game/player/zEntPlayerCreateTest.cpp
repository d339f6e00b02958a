// The characters' set-up: the costume model search, the costume slots, the light kit named
// after the player asset's links, and control handed to the player.
#include "core/base/xBase.h"
#include "core/entity/xEnt.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/pack/packTest.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/entity/zEntModelInfo.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/zAssetTypes.h"
#include "game/zGlobals.h"
#include "tools/lib/mdlWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace packtest;

namespace {

const uint32_t MODL = xFourCC('M', 'O', 'D', 'L');
const uint32_t MINF = xFourCC('M', 'I', 'N', 'F');
const uint32_t LKIT = xFourCC('L', 'K', 'I', 'T');
const uint32_t SCENE = xFourCC('P', 'L', 'C', 'R');

void putBE32(std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8)
        v.push_back(static_cast<uint8_t>(x >> s));
}

// A model-info asset of `count` crates, each below the first.
std::vector<uint8_t> crates(int count) {
    std::vector<uint8_t> v;
    putBE32(v, XMODEL_INFO_MAGIC);
    putBE32(v, static_cast<uint32_t>(count));
    putBE32(v, 0);
    putBE32(v, 0);
    putBE32(v, 0);
    for (int i = 0; i < count; i++) {
        putBE32(v, xStrHash("CRATE"));
        v.insert(v.end(), {0, 0, 0, 0});
        v.resize(v.size() + 48, 0);
    }
    return v;
}

// A player asset: the entity record, `links` link records, then the light-kit word when
// `kit` is given.
std::vector<uint8_t> playerAsset(int links, const uint32_t* kit) {
    std::vector<uint8_t> v(sizeof(xEntAsset) + size_t(links) * sizeof(xLinkAsset), 0);
    v[4] = 0x2B; // the player's base type; read by nothing here
    v[5] = static_cast<uint8_t>(links);
    for (int i = 0; i < links; i++)
        v[sizeof(xEntAsset) + size_t(i) * sizeof(xLinkAsset) + 1] = static_cast<uint8_t>(10 + i);
    if (kit != nullptr)
        putBE32(v, *kit);
    return v;
}

class zEntPlayerCreateTest : public ::testing::Test {
  protected:
    std::string dir;
    zPlayerGlobals saved = {};
    int32_t savedCostume = 0;
    xEnt ent{};
    std::vector<uint8_t> assetBytes;
    bool loaded = false;

    void SetUp() override {
        saved = globals.player;
        savedCostume = gCurrentCostume;
        globals.player.ent = nullptr;
        globals.player.modelTamblor = nullptr;
        dir = useDisc(std::string("plcr_") +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_EQ(xSTStartup(assetTypeHandlers), 1);
        xMemPushBase();
        xModelInit();
        xModelPoolInit(40, 8);
    }
    void TearDown() override {
        if (loaded)
            EXPECT_EQ(unloadScene(SCENE), 0);
        else
            xSTShutdown();
        releaseDisc();
        xModelInit();
        xMemPopBase(-1);
        globals.player = saved;
        gCurrentCostume = savedCostume;
        zEntPlayerSetAssetView(xAssetView());
    }

    // Loads a pack of a crate model and the given model infos (name, crate count) and
    // other assets.
    void load(const std::vector<std::pair<std::string, int>>& infos,
              const std::vector<vjpAsset>& more = {}) {
        vjpPack p;
        vjpLayer l;
        l.type = VJP_LAYER_DEFAULT;
        auto add = [&](vjpAsset a) {
            l.assets.push_back(p.assets.size());
            p.assets.push_back(std::move(a));
        };
        add(asset("CRATE", MODL,
                  mdlWriteClump(mdlBox({0, 0, 0}, {1, 1, 1}, {255, 255, 255, 255}))));
        for (const auto& [name, count] : infos)
            add(asset(name, MINF, crates(count)));
        for (const vjpAsset& a : more)
            add(a);
        p.layers.push_back(l);
        put(dir, "PLCR.VJP", packtest::build(p));
        ASSERT_TRUE(loadScene(SCENE));
        loaded = true;
    }

    void setAsset(std::vector<uint8_t> bytes) {
        assetBytes = std::move(bytes);
        ent.asset = reinterpret_cast<xEntAsset*>(assetBytes.data());
        ent.base.linkCount = assetBytes[5];
        zEntPlayerSetAssetView(xAssetView(assetBytes.data(), uint32_t(assetBytes.size())));
    }

    std::vector<xModelInstance*> chain(xModelInstance* root) {
        std::vector<xModelInstance*> v;
        for (xModelInstance* m = root; m != nullptr && v.size() < 100; m = m->Next)
            v.push_back(m);
        return v;
    }
};

} // namespace

TEST_F(zEntPlayerCreateTest, TheCostumeFoundGivesTheCostumeIndex) {
    load({{"costume_vq_3_bind.MINF", 11}});
    setAsset(playerAsset(0, nullptr));
    gCurrentCostume = 7;
    zEntPlayer_TamblorInit(&ent, ent.asset, 0);
    EXPECT_EQ(gCurrentCostume, 2);
    ASSERT_NE(globals.player.modelTamblor, nullptr);
    EXPECT_EQ(chain(globals.player.modelTamblor).size(), 11u);
    EXPECT_EQ(globals.player.currentCharData, &globals.player.tamblorData);
}

TEST_F(zEntPlayerCreateTest, TheSceneExitLeavesThePlayerWithoutTheModelItsPacksHeld) {
    // The player object outlives the scene; his model lies in the packs its exit unloads.
    // The next scene's enemies, set up before him, look at him: they find no model, as at boot.
    load({{"costume_vq_1_bind.MINF", 11}});
    setAsset(playerAsset(0, nullptr));
    globals.player.ent = &ent;
    zEntPlayer_TamblorInit(&ent, ent.asset, 0);
    // His first update puts him in the model he plays with.
    ASSERT_NE(globals.player.modelTamblor, nullptr);
    ent.model = globals.player.modelTamblor;
    zEntPlayer_SceneExit();
    EXPECT_EQ(ent.model, nullptr);
    EXPECT_EQ(globals.player.modelTamblor, nullptr);
    EXPECT_EQ(globals.player.ent, &ent);
}

TEST_F(zEntPlayerCreateTest, WithoutAnyCostumeNoModelIsSetUp) {
    load({{"costume_qel_1_bind.MINF", 2}});
    setAsset(playerAsset(0, nullptr));
    globals.player.costumeAtomics[0] = nullptr;
    zEntPlayer_TamblorInit(&ent, ent.asset, 0);
    EXPECT_EQ(gCurrentCostume, 10);
    EXPECT_EQ(globals.player.modelTamblor, nullptr);
    EXPECT_EQ(globals.player.costumeAtomics[0], nullptr);
    EXPECT_EQ(globals.player.lassoTagModel, nullptr);
}

TEST_F(zEntPlayerCreateTest, RowZeroSortsTheChainIntoTheSlots) {
    load({{"costume_vq_1_bind.MINF", 11}});
    setAsset(playerAsset(0, nullptr));
    zEntPlayer_TamblorInit(&ent, ent.asset, 0);
    const std::vector<xModelInstance*> c = chain(globals.player.modelTamblor);
    ASSERT_EQ(c.size(), 11u);
    const xModelInstance* const* slot = globals.player.costumeAtomics;
    EXPECT_EQ(slot[3], c[0]);
    EXPECT_EQ(slot[0], c[4]);
    EXPECT_EQ(slot[5], c[5]);
    EXPECT_EQ(slot[10], c[10]);
    EXPECT_EQ(globals.player.lassoTagModel, c[5]);
    // The shadow model hangs below the body chain's root and draws with its bones.
    EXPECT_EQ(c[10]->Parent, c[0]);
    EXPECT_EQ(c[10]->Flags, 0x2000);
    EXPECT_EQ(c[10]->Mat, c[0]->Mat);
}

TEST_F(zEntPlayerCreateTest, AChainLongerThanTheSlotsFillsThemAndNoMore) {
    load({{"costume_vq_1_bind.MINF", 14}});
    setAsset(playerAsset(0, nullptr));
    // The last costume's row: its bytes are the end of the table.
    zEntPlayer_TamblorInit(&ent, ent.asset, 10);
    const std::vector<xModelInstance*> c = chain(globals.player.modelTamblor);
    ASSERT_EQ(c.size(), 14u);
    const xModelInstance* const* slot = globals.player.costumeAtomics;
    EXPECT_EQ(slot[3], c[0]);
    EXPECT_EQ(slot[0], c[4]);
    EXPECT_EQ(slot[10], c[10]);
    for (int i = 0; i < ZPLAYER_COSTUME_SLOTS; i++)
        for (size_t k = 11; k < c.size(); k++)
            EXPECT_NE(slot[i], c[k]) << i;
}

TEST_F(zEntPlayerCreateTest, TheLightKitIdAfterTheLinks) {
    const uint32_t kitId = xStrHash("PLAYER KIT");
    const uint32_t modelId = xStrHash("CRATE");
    const uint32_t zero = 0;
    load({}, {asset("PLAYER KIT", LKIT, std::vector<uint8_t>(16, 0))});
    xLightKit* kit = static_cast<xLightKit*>(xSTFindAsset(kitId, nullptr));
    ASSERT_NE(kit, nullptr);
    xLightKit* before = reinterpret_cast<xLightKit*>(0x40);

    struct Case {
        int links;
        const uint32_t* id;
        xLightKit* expect;
    } cases[] = {
        {2, &kitId, kit},       // the word after two links names the kit
        {0, &zero, before},     // id 0 keeps the kit there is
        {1, &modelId, nullptr}, // an id of another asset type clears it
        {1, nullptr, before},   // the asset ends at its links: id 0
    };
    for (const Case& c : cases) {
        setAsset(playerAsset(c.links, c.id));
        globals.player.lightKit = before;
        zEntPlayerCommonInit(&ent, ent.asset);
        EXPECT_EQ(globals.player.lightKit, c.expect) << c.links;
        if (c.links != 0) {
            // The links are the records right after the 80-byte entity record.
            ASSERT_NE(ent.base.link, nullptr);
            EXPECT_EQ(reinterpret_cast<const uint8_t*>(ent.base.link), assetBytes.data() + 80);
        }
    }
}

TEST_F(zEntPlayerCreateTest, TheSetUpHandsControlToAVisiblePlayer) {
    load({});
    setAsset(playerAsset(0, nullptr));
    globals.player.playerVisible = 0;
    globals.player.controlOwner = 0x12;
    globals.player.frozen = 1;
    globals.player.absControlMode = 3;
    zEntPlayer_DorrelInit(&ent, ent.asset, 0);
    EXPECT_EQ(globals.player.playerVisible, 1u);
    EXPECT_EQ(globals.player.controlOwner, 0u);
    EXPECT_EQ(globals.player.frozen, 0u);
    EXPECT_EQ(globals.player.absControlMode, 0u);
    EXPECT_EQ(lastgCurrentPlayer, 4);
    EXPECT_EQ(globals.player.modelDorrel, nullptr);
    EXPECT_EQ(globals.player.currentCharData, &globals.player.dorrelData);
    EXPECT_NE(ent.base.baseFlags & XBASE_ENABLED, 0);
}

TEST_F(zEntPlayerCreateTest, TrailerHitchesAreEntitiesOfTheHitchKindsNamingTheHitchModel) {
    load({{"costume_vq_1_bind.MINF", 1}});
    setAsset(playerAsset(0, nullptr));
    const uint32_t hitch = xStrHash("trailer_hitch");
    const struct {
        uint8_t type;
        bool entity;
        uint32_t info;
        bool found;
    } rows[] = {
        {27, true, hitch, true},   {6, true, xStrHash("crate"), false},
        {11, false, hitch, false}, // not an entity: its record is not read as one
        {4, true, hitch, false},   {11, true, hitch, true},
        {6, true, hitch, true},
    };
    constexpr size_t N = sizeof(rows) / sizeof(rows[0]);
    std::vector<xEntAsset> assets(N);
    std::vector<xEnt> ents(N);
    std::vector<xBase*> objects;
    for (size_t i = 0; i < N; i++) {
        assets[i].modelInfoID = rows[i].info;
        ents[i].asset = &assets[i];
        ents[i].base.baseType = rows[i].type;
        ents[i].base.baseFlags = rows[i].entity ? XBASE_IS_ENTITY : 0;
        objects.push_back(&ents[i].base);
    }
    zScene scene{};
    scene.objects = objects.data();
    scene.numObjects = static_cast<int32_t>(N);
    zScene* const savedScene = globals.sceneCur;
    globals.sceneCur = &scene;
    sHitchAngle = 1.0f;
    zEntPlayer_TamblorInit(&ent, ent.asset, 0);
    globals.sceneCur = savedScene;
    ASSERT_EQ(sNumHitches, 3);
    EXPECT_EQ(sHitch[0], &ents[0]);
    EXPECT_EQ(sHitch[1], &ents[4]);
    EXPECT_EQ(sHitch[2], &ents[5]);
    EXPECT_EQ(sHitchAngle, 0.0f);
    zEntPlayer_SceneExit();
    EXPECT_EQ(sNumHitches, 0);
}

TEST_F(zEntPlayerCreateTest, TheSecondCharacterFindsTheHitchesHeSwingsFrom) {
    // A scene played by the second character alone: its hitch is found by his own set-up,
    // and a list left by an earlier scene is not kept.
    load({});
    setAsset(playerAsset(0, nullptr));
    xEntAsset hitchAsset{};
    hitchAsset.modelInfoID = xStrHash("trailer_hitch");
    xEntAsset crateAsset{};
    crateAsset.modelInfoID = xStrHash("crate");
    xEnt crate{};
    crate.asset = &crateAsset;
    crate.base.baseType = 11;
    crate.base.baseFlags = XBASE_IS_ENTITY;
    xEnt hitch{};
    hitch.asset = &hitchAsset;
    hitch.base.baseType = 11;
    hitch.base.baseFlags = XBASE_IS_ENTITY;
    xBase* objects[] = {&crate.base, &hitch.base};
    zScene scene{};
    scene.objects = objects;
    scene.numObjects = 2;
    zScene* const savedScene = globals.sceneCur;
    globals.sceneCur = &scene;
    sNumHitches = 5;
    sHitchAngle = 2.0f;
    zEntPlayer_DorrelInit(&ent, ent.asset, 0);
    globals.sceneCur = savedScene;
    ASSERT_EQ(sNumHitches, 1);
    EXPECT_EQ(sHitch[0], &hitch);
    EXPECT_EQ(sHitchAngle, 0.0f);
    zEntPlayer_SceneExit();
    EXPECT_EQ(sNumHitches, 0);
}

TEST_F(zEntPlayerCreateTest, TheResetFindsTheReticleModelsByNameAndKind) {
    // The hand is a model; an asset of another kind under the joke marker's name is none.
    load({}, {asset("target_reticle_hand", MODL,
                    mdlWriteClump(mdlBox({0, 0, 0}, {1, 1, 1}, {255, 255, 255, 255}))),
              asset("joke_target_marker", LKIT, std::vector<uint8_t>(16, 0))});
    sReticleModel[2] = reinterpret_cast<RpAtomic*>(0x40);
    sReticleMat[1] = {};
    zEntPlayerReset(nullptr);
    RpAtomic* hand = static_cast<RpAtomic*>(xSTFindAsset(xStrHash("target_reticle_hand"), nullptr));
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(sReticleModel[0], hand);
    EXPECT_EQ(sReticleModel[1], hand);
    EXPECT_EQ(sReticleModel[2], nullptr);
    EXPECT_EQ(sReticleModel[3], nullptr);
    EXPECT_EQ(sReticleMat[1].right.x, 1.0f);
    EXPECT_EQ(sReticleMat[1].up.y, 1.0f);
    // Neither decal texture is in the pack.
    EXPECT_EQ(sBowlingLaneRast, nullptr);
    EXPECT_EQ(sThrowArrowRast, nullptr);
}
