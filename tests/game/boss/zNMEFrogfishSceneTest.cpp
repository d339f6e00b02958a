// The frogfish made from its scene record by the enemy factory, and the scene objects it
// finds by name at set-up: only a rumble emitter is its rumble, only an enemy of the
// tongue's type its tongue.
#include "game/boss/zNMEFrogfish.h"
#include "game/boss/zNMETongueSpin.h"

#include "core/base/xBaseKind.h"
#include "core/entity/xEnt.h"
#include "core/pad/xRumble.h"
#include "game/assetPackTest.h"
#include "game/enemy/zNMEAsset.h"
#include "game/npc/zNPCMgr.h"
#include "game/scene/zScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using assetpack::bytes;

const PKRAssetType sTypes[] = {assetpack::typeRow("DYNA"), assetpack::typeRow("MINF"),
                               PKRAssetType{}};

// A model-info asset without models whose word at byte 16 names the enemy type.
std::vector<uint8_t> minf(const char* typeName) {
    bytes b;
    b.u32(0x464E494D).u32(0).u32(0).u32(0).u32(xStrHash(typeName));
    return b.v;
}

// An enemy record of the dynamic type on the model info `model`, `extra` bytes of the
// kind's own data, no links.
std::vector<uint8_t> enemy(const char* name, const char* dynType, const char* model, size_t extra) {
    bytes b;
    b.u32(xStrHash(name)).u8(0).u8(0).u16(0x0001).u32(xStrHash(dynType)).u16(1).u16(0);
    b.zero(8);
    b.u8(0x01).u8(0).u8(0).u8(0).u32(0);
    b.zero(12).f32(-3.0f).f32(0.0f).f32(-41.0f);
    b.f32(1.0f).f32(1.0f).f32(1.0f);
    b.f32(1.0f).f32(1.0f).f32(1.0f).f32(1.0f).u32(0);
    b.u32(xStrHash(model)).u32(0);
    b.zero(extra);
    return b.v;
}

class FrogfishSceneTest : public assetpack::fixture {
  protected:
    void SetUp() override {
        assetpack::fixture::SetUp();
        zNPCMgr_Startup();
        zSceneObjHashtableInit(slots, 16);
    }
    void TearDown() override {
        zSceneObjHashtableExit();
        zNPCMgr_sceneFinish();
        zNPCMgr_Shutdown();
        assetpack::fixture::TearDown();
    }
    void create(const std::vector<vjpAsset>& assets) {
        load(assets, sTypes);
        zNPCMgr_scenePrepare(zNMEAsset_CountEnemies(nullptr, nullptr));
        zNMEAsset_CreateEnemies();
    }
    static vjpAsset dyna(const char* name, std::vector<uint8_t> data) {
        return assetpack::asset(name, "DYNA", std::move(data));
    }
    static vjpAsset model(const std::string& name, const char* type) {
        return assetpack::asset(name + ".MINF", "MINF", minf(type));
    }
    zNMEFrogfish* frog() {
        zNPC::base* b = zNPCMgrSelf()->FindNPC(xStrHash("FROG_FISH_NME"));
        auto* f = dynamic_cast<zNMEFrogfish*>(b);
        if (f != nullptr)
            f->CreateConfig(nullptr); // as the enemy module does after creation
        return f;
    }

    zSceneObjSlot slots[16] = {};
};

TEST_F(FrogfishSceneTest, TheFactoryMakesTheFrogfishAndItFindsItsTongueByKind) {
    create({dyna("FROG_FISH_NME", enemy("FROG_FISH_NME", "Enemy:VQ:FrogFish", "frog", 4)),
            dyna("TONGUE_SPIN", enemy("TONGUE_SPIN", "Enemy:VQ", "tongue", 0)),
            model("frog", "NME_TYPE_FROGFISH"), model("tongue", "NME_TYPE_TONGUESPIN")});
    zNMEFrogfish* f = frog();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->typeId, 95);
    EXPECT_EQ(f->config, &cfg_frogfish);
    f->Setup();
    ASSERT_NE(f->minion, nullptr);
    EXPECT_EQ(f->minion->typeId, 100);
    EXPECT_EQ(f->meleeRumble, nullptr) << "the scene has no rumble";
}

TEST_F(FrogfishSceneTest, NamesOnObjectsOfAnotherKindFindNothing) {
    create({dyna("FROG_FISH_NME", enemy("FROG_FISH_NME", "Enemy:VQ:FrogFish", "frog", 4)),
            dyna("TONGUE_SPIN", enemy("TONGUE_SPIN", "Enemy:VQ", "robot", 0)),
            model("frog", "NME_TYPE_FROGFISH"), model("robot", "NME_TYPE_COMMON")});
    zNMEFrogfish* f = frog();
    ASSERT_NE(f, nullptr);

    xBase notRumble{};
    notRumble.id = xStrHash("FF_RUMBLE_MELEE");
    notRumble.kind = &xRumbleEffectKind; // a rumble, but no emitter
    ASSERT_TRUE(zSceneObjHashtableAdd(notRumble.id, &notRumble));
    f->Setup();
    EXPECT_EQ(f->minion, nullptr) << "an enemy of type 46 named as the tongue";
    EXPECT_EQ(f->meleeRumble, nullptr);

    // With no tongue the fight is charges only.
    NMEMsg m{};
    m.kind = NME_MSG_SYSEVENT;
    m.data.sysevent.event = 718;
    EXPECT_EQ(f->TypeHandleMail(&m), 1);
    f->health = 0;
    f->StageIncrement();
    EXPECT_EQ(f->stage, 1);
    EXPECT_EQ(f->attackType, 0);
}

TEST_F(FrogfishSceneTest, ARumbleEmitterIsTheMeleeRumble) {
    create({dyna("FROG_FISH_NME", enemy("FROG_FISH_NME", "Enemy:VQ:FrogFish", "frog", 4)),
            model("frog", "NME_TYPE_FROGFISH")});
    zNMEFrogfish* f = frog();
    ASSERT_NE(f, nullptr);
    xBase emitter{};
    emitter.id = xStrHash("FF_RUMBLE_MELEE");
    emitter.kind = &xRumbleSphericalEmitterKind;
    ASSERT_TRUE(zSceneObjHashtableAdd(emitter.id, &emitter));
    f->Setup();
    EXPECT_EQ(f->meleeRumble, &emitter);
}

} // namespace

// The tongue made by the factory for type 100 takes only a frogfish as its frog; without one
// it stays buried.
TEST_F(FrogfishSceneTest, TheTongueFindsTheFrogfish) {
    create({dyna("FROG_FISH_NME", enemy("FROG_FISH_NME", "Enemy:VQ:FrogFish", "frog", 4)),
            dyna("TONGUE_SPIN", enemy("TONGUE_SPIN", "Enemy:VQ", "tongue", 0)),
            model("frog", "NME_TYPE_FROGFISH"), model("tongue", "NME_TYPE_TONGUESPIN")});
    auto* t = dynamic_cast<zNMETongueSpin*>(zNPCMgrSelf()->FindNPC(xStrHash("TONGUE_SPIN")));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->typeId, 100);
    t->Setup();
    EXPECT_EQ(t->boss, frog());
}

TEST_F(FrogfishSceneTest, ATongueWithoutAFrogfishStaysBuried) {
    create({dyna("FROG_FISH_NME", enemy("FROG_FISH_NME", "Enemy:VQ:FrogFish", "robot", 4)),
            dyna("TONGUE_SPIN", enemy("TONGUE_SPIN", "Enemy:VQ", "tongue", 0)),
            model("robot", "NME_TYPE_COMMON"), model("tongue", "NME_TYPE_TONGUESPIN")});
    auto* t = dynamic_cast<zNMETongueSpin*>(zNPCMgrSelf()->FindNPC(xStrHash("TONGUE_SPIN")));
    ASSERT_NE(t, nullptr);
    ASSERT_NE(zNPCMgrSelf()->FindNPC(xStrHash("FROG_FISH_NME")), nullptr);
    t->Setup();
    EXPECT_EQ(t->boss, nullptr) << "an enemy of type 46 named as the frog";
    t->EnterState(TS_SURFACE);
    EXPECT_EQ(t->state, TS_BURIED);
}
