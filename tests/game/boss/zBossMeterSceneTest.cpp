// Every boss scene of the demo data, loaded and set up as the main loop does: the boss's health
// meter finds each texture it asks for by name among the scene's textures (the bar's four and
// its icon), and the icon it finds is the boss's own plate, 32 x 40 texels, the shape of the
// icon's quad on the screen.
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/boss/enemySceneFixture.h"
#include "game/boss/zNMEFrogfish.h"
#include "game/boss/zNMEKorToo.h"
#include "game/boss/zNMEKorvish.h"
#include "game/boss/zNMEZorvath.h"
#include "game/enemy/zNMEHealthMeter.h"
#include "game/npc/zNPCMgr.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwRaster.h"

#include <gtest/gtest.h>

#include <string>

using namespace zscenetest;

namespace {

const char* const kIcons[] = {"uii_boss_meter_b101", "uii_boss_meter_b201", "uii_boss_meter_b301",
                              "uii_boss_meter_b401"};

struct bossRow {
    const char* scene;
    const char* boss; // the boss's enemy record
    int32_t type;
    const char* icon; // the one icon the scene holds
};

const bossRow kBosses[] = {
    {"DK01", "KORVISH_ENEMY_01", 96, "uii_boss_meter_b101"},
    {"DF01", "FROG_FISH_NME", 95, "uii_boss_meter_b201"},
    {"DK02", "KORVISH_ENEMY_01", 97, "uii_boss_meter_b301"},
    {"DZ01", "ZORVATH_NME", 98, "uii_boss_meter_b401"},
};

// The meter the boss draws; null for an enemy of another kind.
NMEHealthMeter::MeterData* meterOf(zNPC::base* b) {
    zNMECommon* e = static_cast<zNMECommon*>(b);
    if (auto* f = dynamic_cast<zNMEFrogfish*>(e))
        return &f->meter;
    if (auto* k = dynamic_cast<zNMEKorvish*>(e))
        return &k->meter;
    if (auto* k = dynamic_cast<zNMEKorToo*>(e))
        return &k->healthBar;
    if (dynamic_cast<zNMEZorvath*>(e) != nullptr)
        return &Zorvath::health_meter;
    return nullptr;
}

// The texture asset of that name, null when the scene holds no texture of the name.
const RwTexture* texture(const char* name) {
    uint32_t size = 0;
    return static_cast<const RwTexture*>(
        xSTFindAssetOfType(xStrHash(name), xFourCC('R', 'W', 'T', 'X'), &size));
}

class BossMeterSceneTest : public enemySceneTest, public ::testing::WithParamInterface<bossRow> {
  protected:
    void SetUp() override {
        enemySceneTest::SetUp();
        loadScene(GetParam().scene);
    }
};

} // namespace

TEST_P(BossMeterSceneTest, TheMeterFindsEachTextureItAsksFor) {
    const bossRow& row = GetParam();
    ASSERT_NE(globals.sceneCur, nullptr);
    zNPC::base* boss = zNPCMgrSelf()->FindNPC(xStrHash(row.boss));
    ASSERT_NE(boss, nullptr);
    ASSERT_EQ(boss->typeId, row.type);
    NMEHealthMeter::MeterData* meter = meterOf(boss);
    ASSERT_NE(meter, nullptr);

    using namespace NMEHealthMeter;
    const struct {
        const char* name;
        int32_t slot;
    } slots[] = {{"fx_boss_graph", RAST_UNIT},
                 {"fx_boss_bar", RAST_BODY},
                 {"fx_boss_solid_bar", RAST_CAP},
                 {"fx_boss_broken_bar", RAST_SEP},
                 {row.icon, RAST_ICON}};
    for (const auto& s : slots) {
        const RwTexture* t = texture(s.name);
        ASSERT_NE(t, nullptr) << s.name;
        ASSERT_NE(t->raster, nullptr) << s.name;
        EXPECT_EQ(meter->rasters[s.slot], t->raster) << s.name;
    }
    // Only the boss's own icon is there, so the first found is his.
    for (const char* icon : kIcons) {
        if (std::string(icon) != row.icon) {
            EXPECT_EQ(texture(icon), nullptr) << icon;
        }
    }
    const RwRaster* icon = meter->rasters[RAST_ICON];
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->width, 32);
    EXPECT_EQ(icon->height, 40);
    EXPECT_FLOAT_EQ(meter->unused18[0], 0.14f);
    EXPECT_FLOAT_EQ(meter->unused18[1], 0.25f);
}

INSTANTIATE_TEST_SUITE_P(Bosses, BossMeterSceneTest, ::testing::ValuesIn(kBosses),
                         [](const ::testing::TestParamInfo<bossRow>& info) {
                             return std::string(info.param.scene);
                         });
