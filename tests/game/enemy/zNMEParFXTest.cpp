// The enemies' particle effects: kinds and their slots, set-up rows, textures by name, the
// records and their emitter handles, the shared update (expiry, visibility, tank atomics),
// player contact, curves, and the spark and exhaust emitters and updates.
#include "game/enemy/zNMEParFX.h"

#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/particle/xPTankPool.h"
#include "core/particle/xParticleBatch.h"
#include "game/assetPackTest.h"
#include "game/player/zEntPlayer.h"
#include "game/zAssetTypes.h"
#include "game/npc/zNPCMgr.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "testKit.h"
#include "tools/lib/mdlWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr float PI = 3.14159265f;

const SparkyCurve kWhite[2] = {{0.0f, 255, 255, 255, 255, 1.0f}, {1.0f, 255, 255, 255, 255, 1.0f}};

// A spark emitter of a kind with constant white keys, no motion but what a test gives it.
SparkyEmitter sparks(en_npartyp kind) {
    SparkyEmitter e{};
    e.kind = kind;
    e.width = 0.1f;
    e.length = 0.5f;
    e.life_base = 1.0f;
    e.count_base = 4;
    e.radius_base = 2.0f;
    e.keys = kWhite;
    e.key_count = 2;
    e.alpha_scale = 1.0f;
    e.size_scale = 1.0f;
    return e;
}

ExhaustEmitter exhaust(en_npartyp kind) {
    ExhaustEmitter e{};
    e.kind = kind;
    e.width = e.height = 0.5f;
    e.life_base = 1.0f;
    e.count_base = 3;
    e.radius_base = 1.0f;
    e.keys = kWhite;
    e.key_count = 2;
    e.alpha_scale = 1.0f;
    e.size_scale = 1.0f;
    return e;
}

class zNMEParFXTest : public assetpack::fixture {
  protected:
    zMODParFX mod;
    qv27test::testCamera* cam = nullptr;
    RwCamera* savedRender = nullptr;
    xMat4x3 savedMat{};
    zPlayerGlobals savedPlayer{};
    xEnt player{};
    xEntFrame frame{};
    xModelInstance model{};
    xMat4x3 playerMat{};

    void SetUp() override {
        assetpack::fixture::SetUp();
        ASSERT_TRUE(qv27test::startKit());
        xPTankPoolSceneEnter();
        xParticleBatchSceneEnter();
        zNMEParFX_RegisterTypes();
        mod.ScenePrepare();
        cam = new qv27test::testCamera(64, 64);
        savedRender = globals.camera.render_camera;
        savedMat = globals.camera.mat;
        globals.camera.render_camera = cam->camera; // at the origin, looking along +z
        globals.camera.mat = {};
        globals.camera.mat.right = {1.0f, 0.0f, 0.0f};
        globals.camera.mat.up = {0.0f, 1.0f, 0.0f};
        globals.camera.mat.at = {0.0f, 0.0f, 1.0f};
        savedPlayer = globals.player;
        globals.player.ent = nullptr;
    }
    void TearDown() override {
        mod.SceneFinish();
        globals.camera.render_camera = savedRender;
        globals.camera.mat = savedMat;
        globals.player = savedPlayer;
        delete cam;
        xParticleBatchSceneExit();
        xPTankPoolSceneExit();
        assetpack::fixture::TearDown();
    }

    // A player standing at `at`, facing +z, with 3 health and no cool-down.
    void placePlayer(const xVec3& at) {
        playerMat = {};
        playerMat.right = {1, 0, 0};
        playerMat.up = {0, 1, 0};
        playerMat.at = {0, 0, 1};
        playerMat.pos = at;
        model.Mat = &playerMat;
        player.model = &model;
        player.frame = &frame;
        frame.velocity = {0, 0, 0};
        player.bound.sph.center = at;
        zPlayerGlobals& p = globals.player;
        p.ent = &player;
        p.currentCharData = &p.tamblorData;
        p.tamblorData.Health = 3;
        p.tamblorData.MaxHealth = 3;
        p.damageTimer = 0.0f;
        p.controlGraceTime = 0.0f;
        p.controlOwner = 0;
        p.g.DamageTimeHit = 0.5f;
        p.lastDamageSource = &player.base;
        gCurrentPlayer = 0;
    }

    static int32_t freeBlocks() {
        int32_t offsets[XPARTICLEBATCH_BLOCKS];
        return xParticleBatchFreeBlocks(offsets, XPARTICLEBATCH_BLOCKS);
    }
};

// A spark at `pos`, alive for `remain` of a 1 s life, by the emitter.
SparkyPar spark(const SparkyEmitter& e, const xVec3& pos, float remain) {
    SparkyPar p{};
    p.pos = pos;
    p.emitter = NPAR_EmitterHandle(&e, NPAR_FAMILY_SPARKY);
    p.lifetime = 1.0f;
    p.remain = remain;
    p.hint = -1;
    p.grid = 1;
    return p;
}

ExhaustPar puff(const ExhaustEmitter& e, const xVec3& pos, float remain, float r) {
    ExhaustPar p{};
    p.pos = pos;
    p.emitter = NPAR_EmitterHandle(&e, NPAR_FAMILY_EXHAUST);
    p.lifetime = 1.0f;
    p.remain = remain;
    p.birth_r = r;
    p.hint = -1;
    p.grid = 1;
    return p;
}

template <class Rec> int32_t update(std::vector<Rec>& recs, ptank_pool_client& c, float dt);
template <> int32_t update(std::vector<SparkyPar>& recs, ptank_pool_client& c, float dt) {
    return Sparky::SparkySysUpdate(reinterpret_cast<uint8_t*>(recs.data()),
                                   static_cast<int32_t>(recs.size()), c, nullptr, dt);
}
template <> int32_t update(std::vector<ExhaustPar>& recs, ptank_pool_client& c, float dt) {
    return Exhaust::ExhaustSysUpdate(reinterpret_cast<uint8_t*>(recs.data()),
                                     static_cast<int32_t>(recs.size()), c, nullptr, dt);
}

// The records the batches hold for a kind's slot: its one block's records.
template <class Rec> std::vector<Rec> heldRecords(const NPARMgmt* m, int32_t n) {
    uint8_t* out = nullptr;
    // The block's next free record sits right after the held ones.
    const int32_t granted = xParticleBatchEmit(m->sys_handle, 1, &out);
    EXPECT_EQ(granted, 1);
    const Rec* first = reinterpret_cast<const Rec*>(out) - n;
    return std::vector<Rec>(first, first + n);
}

} // namespace

// ---- Kinds and slots ------------------------------------------------------------------------

TEST_F(zNMEParFXTest, KindsWithoutARecordGiveAnEmptySlotAndEmitNothing) {
    for (int32_t kind : {0, 10, 11, 39, 40}) {
        SCOPED_TRACE(kind);
        NPARMgmt* m = zNMEParFX_PartyInvite(kind, nullptr, 0);
        EXPECT_EQ(m, &g_npar_mgmt[kind]);
        EXPECT_EQ(m->info, nullptr);
        const SparkyEmitter e = sparks(static_cast<en_npartyp>(kind));
        const xVec3 at{0, 0, 5}, v{0, 1, 0};
        e.EmitInDir(&at, &v, 5);
        e.EmitRing(&at, &v, 1.0f, 1.0f, 5);
        const ExhaustEmitter x = exhaust(static_cast<en_npartyp>(kind));
        x.EmitRing(&at, &v, 1.0f, 1.0f, 5, nullptr);
        EXPECT_EQ(freeBlocks(), XPARTICLEBATCH_BLOCKS);
    }
    // Outside 0..40: an empty slot of its own, never one past the table.
    for (int32_t kind : {41, -1, 1000}) {
        SCOPED_TRACE(kind);
        NPARMgmt* m = zNMEParFX_PartyInvite(kind, nullptr, 0);
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(m < &g_npar_mgmt[0] || m >= &g_npar_mgmt[NPAR_TYP_COUNT]);
        EXPECT_EQ(m->info, nullptr);
        const SparkyEmitter e = sparks(static_cast<en_npartyp>(kind));
        const xVec3 at{0, 0, 5}, v{0, 1, 0};
        e.EmitInDir(&at, &v, 5);
        EXPECT_EQ(freeBlocks(), XPARTICLEBATCH_BLOCKS);
    }
}

TEST_F(zNMEParFXTest, ASecondInviteRegistersNothingAndAFreshSceneRegistersAnew) {
    NPARMgmt* first = zNMEParFX_PartyInvite(NPAR_TYP_SPARKY, nullptr, 0);
    ASSERT_NE(first->info, nullptr);
    EXPECT_EQ(first->typ_npar, NPAR_TYP_SPARKY);
    EXPECT_EQ(first->sys_handle, 0);
    EXPECT_EQ(first->word, 2);
    EXPECT_EQ(zNMEParFX_PartyInvite(NPAR_TYP_SPARKY, nullptr, 0), first);
    EXPECT_EQ(first->sys_handle, 0);
    // The next kind gets the next system: the second invite registered none.
    EXPECT_EQ(zNMEParFX_PartyInvite(NPAR_TYP_EXHAUST, nullptr, 0)->sys_handle, 1);

    // A new scene: the batches forget their systems, the module its slots.
    mod.SceneFinish();
    EXPECT_EQ(first->info, nullptr);
    xParticleBatchSceneEnter();
    mod.ScenePrepare();
    EXPECT_EQ(g_npar_mgmt[NPAR_TYP_EXHAUST].info, nullptr);
    NPARMgmt* again = zNMEParFX_PartyInvite(NPAR_TYP_EXHAUST, nullptr, 0);
    ASSERT_NE(again->info, nullptr);
    EXPECT_EQ(again->sys_handle, 0);
}

// The enemies' start-up puts "NPAR" on the module list with the kind table; the central
// scene prepare and finish empty the slots, so the next scene sets its kinds up anew.
TEST_F(zNMEParFXTest, TheCentralScenePhasesEmptyTheSlots) {
    for (const NPARSysInfo*& info : g_npar_info)
        info = nullptr;
    zNPCMgr_Startup();
    zNMECentral_Startup();
    EXPECT_NE(g_npar_info[NPAR_TYP_FOUNTAIN], nullptr);
    ASSERT_NE(zNMEParFX_PartyInvite(NPAR_TYP_FOUNTAIN, nullptr, 0)->info, nullptr);
    zNMECentral_SceneFinish();
    EXPECT_EQ(g_npar_mgmt[NPAR_TYP_FOUNTAIN].info, nullptr);
    ASSERT_NE(zNMEParFX_PartyInvite(NPAR_TYP_FOUNTAIN, nullptr, 0)->info, nullptr);
    zNMECentral_ScenePrepare();
    EXPECT_EQ(g_npar_mgmt[NPAR_TYP_FOUNTAIN].info, nullptr);
    zNPCMgr_sceneFinish();
    zNPCMgr_Shutdown();
    zNMECentral_Shutdown();
}

// A run switched off mid-scene leaves its slots set: the next power-on forgets them, so the
// next run's first invite sets its kind up anew instead of handing out the old tank.
TEST(zNMEParFXPowerOn, APowerOnForgetsTheSlotsOfTheRunBefore) {
    static const NPARSysInfo oldRun{};
    g_npar_mgmt[NPAR_TYP_FOUNTAIN].info = &oldRun;
    g_npar_mgmt[NPAR_TYP_FOUNTAIN].sys_handle = 7;
    g_npar_mgmt[NPAR_TYP_FOUNTAIN].flg_npar |= 0x80;
    OSInit();
    EXPECT_EQ(g_npar_mgmt[NPAR_TYP_FOUNTAIN].info, nullptr);
    EXPECT_EQ(g_npar_mgmt[NPAR_TYP_FOUNTAIN].sys_handle, 0);
    EXPECT_EQ(g_npar_mgmt[NPAR_TYP_FOUNTAIN].flg_npar & 0x80, 0);
}

// Each kind's set-up: tank format, blends by look (Glow additive and brightened, Hot
// alpha-additive, Dull alpha-blended), flag 8 only for the brightened looks, record size and
// texture name.
TEST_F(zNMEParFXTest, SetUpRowsFollowTheKindTable) {
    enum : uint32_t { G = 0, H = 1, D = 2, P = 3 }; // Glow, Hot, Dull, plasma
    const struct {
        int32_t kind;
        ptank_group_type format;
        uint32_t look;
        uint32_t size;
        const char* texture;
    } rows[] = {
        {1, PGT_POS_COLOR_SIZE_ROT_UV2, D, 60, "particle_cloud"},
        {2, PGT_POS_COLOR_SIZE_ROT_UV2, D, 64, "fx_gen_dust"},
        {3, PGT_POS_COLOR_SIZE_ROT_UV2, H, 64, "fx_gen_dust"},
        {4, PGT_POS_COLOR_SIZE_ROT_UV2, 4, 64, "fx_gen_dust"}, // puff glow: alpha-additive
        {5, PGT_POS_COLOR_SIZE_ROT_UV2, H, 64, "fx_par_tartar_desert"},
        {6, PGT_POS_COLOR_SIZE_ROT_UV2, H, 64, "fx_par_tartar_trench"},
        {7, PGT_POS_COLOR_SIZE_ROT_UV2, H, 64, "fx_par_tartar_junk"},
        {8, PGT_POS_COLOR_SIZE_ROT, D, 64, "fx_fogger_breath"},
        {9, PGT_POS_COLOR_SIZE_ROT, D, 64, "fx_popper_spray"},
        {12, PGT_POS_COLOR_SIZE_ROT_UV2, G, 64, "fx_plasma"},
        {13, PGT_POS_COLOR_SIZE_ROT_UV2, G, 64, "fx_energy"},
        {14, PGT_POS_COLOR_SIZE_ROT_UV2, G, 64, "fx_beam_muzzle_flash"},
        {15, PGT_POS_COLOR_SIZE_ROT_UV2, D, 64, "particle_cloud"},
        {16, PGT_POS_COLOR_SIZE_ROT_UV2, D, 64, "fx_gen_dust"},
        {17, PGT_POS_COLOR_SIZE_ROT_UV2, H, 64, "fx_gen_dust"},
        {18, PGT_POS_COLOR_SIZE_ROT_UV2, G, 64, "cruise_guitar_notes01"},
        {19, PGT_POS_COLOR_SIZE_ROT_UV2, G, 64, "cruise_guitar_notes02"},
        {20, PGT_COLOR_MAT_UV2, H, 96, "partex0"},
        {21, PGT_POS_COLOR_SIZE_ROT_UV2, H, 64, "LensFlare01"},
        {22, PGT_POS_COLOR_SIZE_ROT_UV2, D, 64, "particle_cloud"},
        {23, PGT_POS_COLOR_SIZE_ROT_UV2, H, 64, "fx_spray"},
        {24, PGT_POS_COLOR_SIZE_ROT_UV2, H, 64, "splash_particle"},
        {25, PGT_COLOR_MAT_UV2, H, 64, "fx_spray"},
        {26, PGT_POS_COLOR_SIZE_ROT_UV2, D, 64, "particle_cloud"},
        {27, PGT_POS_COLOR_SIZE_UV2, D, 64, "particle_cloud"}, // unrotated
        {28, PGT_POS_COLOR_SIZE_ROT_UV2, H, 64, "fx_sparky"},
        {29, PGT_COLOR_MAT_UV2, D, 96, "ExplosionFlash_Tan_64"},
        {30, PGT_COLOR_MAT_UV2, D, 96, "rainbowfilm_smooth32"},
        {31, PGT_COLOR_MAT_UV2, D, 64, "fx_gen_dust"},
        {32, PGT_COLOR_MAT_UV2, H, 96, "fx_spawnring"},
        {33, PGT_COLOR_MAT_UV2, H, 96, "fx_mach_ring"},
        {34, PGT_COLOR_MAT_UV2, D, 96, "fx_mach_ring"},
        {35, PGT_COLOR_MAT_UV2, G, 64, "spark_single2"},
        {36, PGT_COLOR_MAT_UV2, G, 64, "fx_color_patches"},
        {37, PGT_COLOR_MAT_UV2, G, 64, "fx_sparky"},
        {38, PGT_COLOR_MAT_UV2, G, 64, "fx_sparky"},
    };
    const uint32_t blends[5][3] = {
        {2, 2, 8}, {5, 2, 0}, {5, 6, 0}, {2, 2, 8}, {5, 2, 8}}; // src, dst, flags
    for (const auto& r : rows) {
        SCOPED_TRACE(r.kind);
        const NPARSysInfo* info = g_npar_info[r.kind];
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->texture, r.texture);
        NPARMgmt slot{};
        xParticleBatchSystem sys{};
        info->sysinit(&slot, &sys);
        EXPECT_EQ(sys.format, r.format);
        EXPECT_EQ(sys.src_blend, blends[r.look][0]);
        EXPECT_EQ(sys.dst_blend, blends[r.look][1]);
        EXPECT_EQ(sys.flags, blends[r.look][2]);
        EXPECT_EQ(sys.particle_size, r.size);
        EXPECT_EQ(sys.user, &slot);
        EXPECT_NE(sys.update, nullptr);
    }
    // The families this service draws update with their own rules.
    for (int32_t k : {25, 31, 35, 36, 37, 38}) {
        xParticleBatchSystem sys{};
        g_npar_info[k]->sysinit(nullptr, &sys);
        EXPECT_EQ(sys.update, Sparky::SparkySysUpdate) << k;
    }
    for (int32_t k : {15, 16, 17, 18, 19, 21, 22, 23, 24, 26, 28}) {
        xParticleBatchSystem sys{};
        g_npar_info[k]->sysinit(nullptr, &sys);
        EXPECT_EQ(sys.update, Exhaust::ExhaustSysUpdate) << k;
    }
    xParticleBatchSystem sys{};
    g_npar_info[27]->sysinit(nullptr, &sys);
    EXPECT_EQ(sys.update, Exhaust::ExhaustSysUpdate_noRot);
    g_npar_info[1]->sysinit(nullptr, &sys);
    EXPECT_EQ(sys.update, DUMMY_NAMESPACE::DUMMY_PREFIXSysUpdate);
    const struct {
        int32_t kind;
        int32_t (*update)(uint8_t*, int32_t, ptank_pool&, void*, float);
    } families[] = {{2, PuffRing::PuffSysUpdate},  {3, PuffRing::PuffSysUpdate},
                    {4, PuffRing::PuffSysUpdate},  {5, PuffRing::PuffSysUpdate},
                    {6, PuffRing::PuffSysUpdate},  {7, PuffRing::PuffSysUpdate},
                    {8, FogBreath::FogSysUpdate},  {9, PopGas::PopGasSysUpdate},
                    {12, Plasma::PlasmaSysUpdate}, {13, Plasma::PlasmaSysUpdate},
                    {14, Plasma::PlasmaSysUpdate}, {20, Orient::OrientSysUpdate},
                    {29, Orient::OrientSysUpdate}, {30, Orient::OrientSysUpdate},
                    {32, Orient::OrientSysUpdate}, {33, Orient::OrientSysUpdate},
                    {34, Orient::OrientSysUpdate}};
    for (const auto& f : families) {
        g_npar_info[f.kind]->sysinit(nullptr, &sys);
        EXPECT_EQ(sys.update, f.update) << f.kind;
    }
}

// Textures by name, as textures only: another asset under the name (a model, a sound), a
// damaged texture or none at all leave the kind untextured, and it still draws.
TEST_F(zNMEParFXTest, TexturesAreFoundByNameAsTexturesOnly) {
    static const PKRAssetType types[] = {
        {xFourCC('R', 'W', 'T', 'X'), RWTX_Read, nullptr, TextureRW3_Unload},
        assetpack::typeRow("MODL"),
        assetpack::typeRow("SND "),
        {}};
    const auto texture = [](const char* name) {
        return mdlWriteTexDict(
            {mdlChecker(name, 4, 2, {255, 255, 255, 255}, {90, 90, 90, 255})});
    };
    load({assetpack::asset("particle_cloud", "RWTX", texture("particle_cloud")),
          assetpack::asset("fx_plasma", "RWTX", texture("fx_plasma")),
          assetpack::asset("fx_sparky", "MODL", std::vector<uint8_t>(64, 0x55)),
          assetpack::asset("fx_mach_ring", "SND ", std::vector<uint8_t>(64, 0x33)),
          assetpack::asset("fx_gen_dust", "RWTX", {0x16, 0, 0, 0, 8, 0, 0}),
          assetpack::asset("fx_popper_spray", "RWTX", {0x16, 0, 0, 0, 8, 0, 0})},
         types);
    const struct {
        int32_t kind;
        bool textured;
    } cases[] = {
        {NPAR_TYP_CLOUDS, true},  // "particle_cloud", a texture
        {NPAR_TYP_SPARKY, false}, // "fx_sparky", a model record
        {NPAR_TYP_RAIN, false},   // "fx_gen_dust", cut short
        {NPAR_TYP_COLORS, false}, // "fx_color_patches", not there
        {NPAR_TYP_PLASMA, true},      // "fx_plasma", a texture
        {NPAR_TYP_MACHRINGS, false},  // "fx_mach_ring", a sound record
        {NPAR_TYP_POPGAS, false},     // "fx_popper_spray", cut short
        {NPAR_TYP_FOGBREATH, false},  // "fx_fogger_breath", not there
        {NPAR_TYP_TARTAR_JUNK, false} // "fx_par_tartar_junk", not there
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        NPARMgmt* m = zNMEParFX_PartyInvite(c.kind, nullptr, 0);
        ASSERT_NE(m->info, nullptr);
        EXPECT_EQ(m->texture != nullptr, c.textured);
        EXPECT_GE(m->sys_handle, 0);
    }
    EXPECT_STREQ(g_npar_mgmt[NPAR_TYP_CLOUDS].texture->name, "particle_cloud");
    // An untextured kind emits, lives and draws.
    OrientEmitter ring{};
    ring.kind = NPAR_TYP_MACHRINGS;
    ring.width = ring.length = 1.0f;
    ring.life_base = 1.0f;
    ring.alpha_scale = ring.size_scale = 1.0f;
    const xVec3 at{0, 0, 5}, up{0, 1, 0};
    ring.EmitRing(&at, &up, 1.0f, 1.0f, 2);
    xParticleBatchPreRender(0.01f);
    EXPECT_EQ(xParticleBatchParticleCount(g_npar_mgmt[NPAR_TYP_MACHRINGS].sys_handle), 2);
}

// ---- Records and handles --------------------------------------------------------------------

TEST_F(zNMEParFXTest, RecordsHoldTheirEmittersHandleTwentyOrTwentyOneToABlock) {
    NPARMgmt* m = zNMEParFX_PartyInvite(NPAR_TYP_SPARKY, nullptr, 0);
    const SparkyEmitter e = sparks(NPAR_TYP_SPARKY);
    const xVec3 at{0, 0, 5}, v{0, 1, 0};
    e.EmitInDir(&at, &v, 25);
    int32_t counts[4] = {};
    ASSERT_EQ(xParticleBatchBlockCounts(m->sys_handle, counts, 4), 2);
    EXPECT_EQ(counts[0] + counts[1], 25);
    EXPECT_TRUE((counts[0] == 20 && counts[1] == 5) || (counts[0] == 5 && counts[1] == 20));
    const std::vector<SparkyPar> recs = heldRecords<SparkyPar>(m, 5);
    for (const SparkyPar& p : recs) {
        EXPECT_EQ(NPAR_EmitterOf(p.emitter, NPAR_FAMILY_SPARKY), &e);
        EXPECT_EQ(NPAR_EmitterOf(p.emitter, NPAR_FAMILY_EXHAUST), nullptr);
    }

    NPARMgmt* d = zNMEParFX_PartyInvite(NPAR_TYP_DUMMY, nullptr, 0);
    uint8_t* out = nullptr;
    EXPECT_EQ(xParticleBatchEmit(d->sys_handle, 30, &out), 21);
}

// Every particle of a ring draws its life fraction, then its angle fraction, in turn; the
// same generator state gives the same records.
TEST_F(zNMEParFXTest, RingDrawsInTheGivenOrderAndASeededRunRepeats) {
    NPARMgmt* m = zNMEParFX_PartyInvite(NPAR_TYP_SPARKY, nullptr, 0);
    SparkyEmitter e = sparks(NPAR_TYP_SPARKY);
    e.life_base = 0.5f;
    e.life_range = 1.0f;
    const xVec3 c{0, 0, 5}, up{0, 1, 0};
    const xRandSnapshot start = xrand_Save();
    e.EmitRing(&c, &up, 1.0f, 1.0f, 3);
    const std::vector<SparkyPar> first = heldRecords<SparkyPar>(m, 3);

    xrand_Restore(start);
    for (int i = 0; i < 3; i++) {
        const float r = static_cast<float>(xrand_GenRandInt32()) * 2.3283064365386963e-10f;
        const float u = static_cast<float>(xrand_GenRandInt32()) * 2.3283064365386963e-10f;
        EXPECT_FLOAT_EQ(first[i].lifetime, 0.5f + r);
        EXPECT_FLOAT_EQ(first[i].birth_r, r);
        // Angle -pi + (i + u) 2pi/3 in the basis e1 = (1, 0, -1)/sqrt2, e2 = (1, 0, 1)/sqrt2.
        const float theta = -PI + (static_cast<float>(i) + u) * 2.0f * PI / 3.0f;
        const float k = 0.70710678f;
        EXPECT_NEAR(first[i].pos.x, (std::cos(theta) + std::sin(theta)) * k, 1e-4f);
        EXPECT_NEAR(first[i].pos.z - 5.0f, (std::cos(theta) - std::sin(theta)) * k, 1e-4f);
    }

    xrand_Restore(start);
    e.EmitRing(&c, &up, 1.0f, 1.0f, 3);
    const std::vector<SparkyPar> second = heldRecords<SparkyPar>(m, 3);
    EXPECT_EQ(std::memcmp(first.data(), second.data(), 3 * sizeof(SparkyPar)), 0);
}

// ---- The shared update ----------------------------------------------------------------------

TEST_F(zNMEParFXTest, AnExpiredRecordTakesTheLastOnesPlaceAndIsProcessedNext) {
    const SparkyEmitter e = sparks(NPAR_TYP_SPARKY);
    std::vector<SparkyPar> recs = {spark(e, {0, 0, 5}, 0.01f), spark(e, {0, 0, 6}, 1.0f)};
    recs[1].vel = {1.0f, 0.0f, 0.0f};
    ptank_pool_client c(PGT_COLOR_MAT_UV2);
    EXPECT_EQ(update(recs, c, 0.05f), 1);
    EXPECT_FLOAT_EQ(recs[0].pos.x, 0.05f); // advanced once
    EXPECT_FLOAT_EQ(recs[0].pos.z, 6.0f);
    EXPECT_FLOAT_EQ(recs[0].remain, 0.95f);
    c.flush();

    std::vector<SparkyPar> gone = {spark(e, {0, 0, 5}, 0.01f), spark(e, {0, 0, 5}, 0.02f)};
    ptank_pool_client c2(PGT_COLOR_MAT_UV2);
    EXPECT_EQ(update(gone, c2, 0.05f), 0);
}

// Out of the camera's view a record lives on, but does not turn, hurt or take a tank slot.
TEST_F(zNMEParFXTest, AnOffScreenRecordLivesOnUnturnedUntestedUndrawn) {
    ExhaustEmitter e = exhaust(NPAR_TYP_EXHAUST);
    e.spin = 10.0f;
    e.contact = 1;
    e.contact_lo = 0.0f;
    e.contact_hi = 1.0f;
    e.contact_radius = 5.0f;
    const xVec3 behind{0, 0, -5};
    placePlayer(behind);
    std::vector<ExhaustPar> recs = {puff(e, behind, 1.0f, 0.9f)};
    ptank_pool_client c(PGT_POS_COLOR_SIZE_ROT_UV2);
    EXPECT_EQ(update(recs, c, 0.1f), 1);
    EXPECT_EQ(recs[0].angle, 0.0f);
    EXPECT_EQ(globals.player.tamblorData.Health, 3);
    EXPECT_EQ(c.ptank, nullptr);

    // In view the same record turns, hurts and is drawn.
    recs[0].pos = {0, 0, 5};
    placePlayer({0, 0, 5});
    EXPECT_EQ(update(recs, c, 0.1f), 1);
    EXPECT_NE(recs[0].angle, 0.0f);
    EXPECT_EQ(globals.player.tamblorData.Health, 2);
    EXPECT_NE(c.ptank, nullptr);
    c.flush();
}

TEST_F(zNMEParFXTest, EightyOneVisibleParticlesFillTwoTankAtomics) {
    zNMEParFX_PartyInvite(NPAR_TYP_SPARKY, nullptr, 0);
    const SparkyEmitter e = sparks(NPAR_TYP_SPARKY);
    const xVec3 at{0, 0, 5}, still{0, 0, 0};
    e.EmitInDir(&at, &still, 81);
    xParticleBatchPreRender(1.0f / 60.0f);
    EXPECT_EQ(xPTankPoolUsed(PGT_COLOR_MAT_UV2), 2u);
    ASSERT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);
    hostRpPTankClearDrawLog();
    xPTankPoolRender();
    RwCameraEndUpdate(cam->camera);
    ASSERT_EQ(hostRpPTankDrawCount(), 2);
    const int32_t a = hostRpPTankDrawLog()[0].count, b = hostRpPTankDrawLog()[1].count;
    EXPECT_EQ(a + b, 81);
    EXPECT_TRUE((a == 80 && b == 1) || (a == 1 && b == 80));
}

// With no tank atomic left, the walk stops at the first record that needs a slot: it and the
// rest of the block are dropped for the frame; the off-screen record before it stays.
TEST_F(zNMEParFXTest, NoFreeAtomicDropsTheRestOfTheBlock) {
    ptank_pool_client filler(PGT_COLOR_MAT_UV2);
    filler.src_blend = 5;
    while (filler.next()) {
    }
    const SparkyEmitter e = sparks(NPAR_TYP_SPARKY);
    std::vector<SparkyPar> recs = {spark(e, {0, 0, -5}, 1.0f), spark(e, {0, 0, 5}, 1.0f),
                                   spark(e, {0, 0, 6}, 1.0f)};
    ptank_pool_client c(PGT_COLOR_MAT_UV2);
    EXPECT_EQ(update(recs, c, 0.01f), 1);
    EXPECT_FLOAT_EQ(recs[0].pos.z, -5.0f);
    filler.flush();
}

// ---- Contact --------------------------------------------------------------------------------

// The conditions in their order: flag, cool-down not above 0, health, life window (bounds
// excluded), visibility value above the threshold, distance squared below the radius squared.
// One point, no source, the player knocked backwards along its facing (kind 3).
TEST_F(zNMEParFXTest, ContactHurtsOnlyWhenEveryConditionHolds) {
    const SparkyCurve grey[2] = {{0.0f, 90, 90, 90, 200, 1.0f}, {1.0f, 90, 90, 90, 200, 1.0f}};
    const struct {
        const char* what;
        int32_t kind;
        int8_t flag;
        float coolDown;
        int32_t health;
        float remain; // of a 1 s life: t = 1 - remain
        float alphaScale;
        uint8_t threshold;
        float distance;
        bool hurts;
    } cases[] = {
        {"all hold", NPAR_TYP_RAIN, 1, 0.0f, 3, 0.5f, 1.0f, 100, 0.5f, true},
        {"flag off", NPAR_TYP_RAIN, 0, 0.0f, 3, 0.5f, 1.0f, 100, 0.5f, false},
        {"cool-down", NPAR_TYP_RAIN, 1, 0.01f, 3, 0.5f, 1.0f, 100, 0.5f, false},
        {"cool-down below 0", NPAR_TYP_RAIN, 1, -1.0f, 3, 0.5f, 1.0f, 100, 0.5f, true},
        {"no health", NPAR_TYP_RAIN, 1, 0.0f, 0, 0.5f, 1.0f, 100, 0.5f, false},
        {"at the lower bound", NPAR_TYP_RAIN, 1, 0.0f, 3, 0.75f, 1.0f, 100, 0.5f, false},
        {"at the upper bound", NPAR_TYP_RAIN, 1, 0.0f, 3, 0.25f, 1.0f, 100, 0.5f, false},
        {"alpha at the threshold", NPAR_TYP_RAIN, 1, 0.0f, 3, 0.5f, 1.0f, 200, 0.5f, false},
        {"alpha scaled away", NPAR_TYP_RAIN, 1, 0.0f, 3, 0.5f, 0.0f, 0, 0.5f, false},
        {"at the radius", NPAR_TYP_RAIN, 1, 0.0f, 3, 0.5f, 1.0f, 100, 1.0f, false},
        // The additive kinds judge by the mean of red, green and blue (90), even at alpha 0.
        {"colours at alpha 0", NPAR_TYP_COLORS, 1, 0.0f, 3, 0.5f, 0.0f, 80, 0.5f, true},
        {"colours below", NPAR_TYP_COLORS, 1, 0.0f, 3, 0.5f, 1.0f, 90, 0.5f, false},
        {"solid", NPAR_TYP_SOLID, 1, 0.0f, 3, 0.5f, 0.0f, 89, 0.5f, true},
        {"fountain", NPAR_TYP_FOUNTAIN, 1, 0.0f, 3, 0.5f, 1.0f, 100, 0.5f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const xVec3 at{0.5f, 0.0f, 5.0f};
        placePlayer({at.x - c.distance, at.y, at.z});
        globals.player.damageTimer = c.coolDown;
        globals.player.tamblorData.Health = c.health;
        SparkyEmitter e = sparks(static_cast<en_npartyp>(c.kind));
        e.contact = c.flag;
        e.contact_lo = 0.25f;
        e.contact_hi = 0.75f;
        e.contact_radius = 1.0f;
        e.vis_threshold = c.threshold;
        e.alpha_scale = c.alphaScale;
        e.keys = grey;
        std::vector<SparkyPar> recs = {spark(e, at, c.remain)};
        ptank_pool_client pool(PGT_COLOR_MAT_UV2);
        ASSERT_EQ(update(recs, pool, 0.0f), 1);
        pool.flush();
        xPTankPoolRender(); // no camera in update: the tank only goes back
        EXPECT_EQ(globals.player.tamblorData.Health, c.hurts ? c.health - 1 : c.health);
        if (c.hurts) {
            EXPECT_EQ(globals.player.lastDamageSource, nullptr);
            // Backwards along the facing (+z), not away from the spark (to its -x side).
            EXPECT_LT(frame.velocity.z, 0.0f);
            EXPECT_FLOAT_EQ(frame.velocity.x, 0.0f);
        }
        mod.ScenePrepare(); // the case's emitter and its handle go with it
    }
}

// The note kinds of the exhaust family judge by the mean of red, green and blue too.
TEST_F(zNMEParFXTest, ANoteParticleJudgesContactByItsGreyNotItsAlpha) {
    const ExhaustCurve grey[2] = {{0.0f, 90, 90, 90, 255, 1.0f}, {1.0f, 90, 90, 90, 255, 1.0f}};
    for (uint8_t threshold : {uint8_t(100), uint8_t(89)}) {
        placePlayer({0, 0, 5});
        ExhaustEmitter e = exhaust(NPAR_TYP_NOTES);
        e.keys = grey;
        e.contact = 1;
        e.contact_hi = 1.0f;
        e.contact_radius = 1.0f;
        e.vis_threshold = threshold;
        std::vector<ExhaustPar> recs = {puff(e, {0, 0, 5}, 0.5f, 0.5f)};
        ptank_pool_client pool(PGT_POS_COLOR_SIZE_ROT_UV2);
        update(recs, pool, 0.0f);
        pool.flush();
        EXPECT_EQ(globals.player.tamblorData.Health, threshold < 90 ? 2 : 3) << int(threshold);
    }
}

// ---- Curves ---------------------------------------------------------------------------------

TEST_F(zNMEParFXTest, CurvesFindTheirPairAndWeighIt) {
    const NPARCurve three[3] = {
        {0.0f, 255, 0, 10, 255, 0.0f}, {0.5f, 100, 50, 20, 128, 2.0f}, {1.0f, 0, 200, 30, 0, 4.0f}};
    NPARCurve k{};
    // Past the last key without a hint: -1 and the last key.
    EXPECT_EQ(NPAR_EvalCurve(three, 3, 1.0f, &k, 0, -1), -1);
    EXPECT_EQ(k.r, 0);
    EXPECT_EQ(k.g, 200);
    EXPECT_EQ(k.a, 0);
    EXPECT_FLOAT_EQ(k.scale, 4.0f);
    // A hint naming the last pair, at t = 1, comes back unchanged.
    EXPECT_EQ(NPAR_EvalCurve(three, 3, 1.0f, &k, 0, 1), 1);
    EXPECT_FLOAT_EQ(k.scale, 4.0f);
    // A hint whose pair does not hold t is searched past.
    EXPECT_EQ(NPAR_EvalCurve(three, 3, 0.75f, &k, 1, 0), 1);
    EXPECT_FLOAT_EQ(k.scale, 3.0f);
    // t is clamped.
    EXPECT_EQ(NPAR_EvalCurve(three, 3, -2.0f, &k, 1, -1), 0);
    EXPECT_EQ(k.r, 255);

    const NPARCurve two[2] = {{0.0f, 255, 0, 0, 255, 0.0f}, {1.0f, 0, 255, 0, 0, 1.0f}};
    const struct {
        float t;
        int32_t linear;
        float scale;
        uint8_t falling, rising;
    } cases[] = {
        {0.5f, 0, 0.5f, 128, 127},     // smooth weight 0.5 at the middle; 255 -> 0 gives 128
        {0.25f, 0, 0.15625f, 216, 39}, // smooth: 0.25^2 (3 - 0.5)
        {0.25f, 1, 0.25f, 192, 63},    // linear
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(NPAR_EvalCurve(two, 2, c.t, &k, c.linear, -1), 0);
        EXPECT_FLOAT_EQ(k.scale, c.scale);
        EXPECT_EQ(k.r, c.falling);
        EXPECT_EQ(k.g, c.rising);
    }
}

// ---- Sparks ---------------------------------------------------------------------------------

TEST_F(zNMEParFXTest, ARingOfFourPutsOneSparkInEachQuarter) {
    NPARMgmt* m = zNMEParFX_PartyInvite(NPAR_TYP_SPARKY, nullptr, 0);
    const SparkyEmitter e = sparks(NPAR_TYP_SPARKY);
    const xVec3 c{0, 0, 5}, up{0, 1, 0};
    e.EmitRing(&c, &up, 1.0f, 1.0f, 4);
    const std::vector<SparkyPar> recs = heldRecords<SparkyPar>(m, 4);
    const float k = 0.70710678f;
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        const xVec3 d = recs[i].pos - c;
        EXPECT_NEAR(d.length(), 1.0f, 1e-5f);
        EXPECT_FLOAT_EQ(d.y, 0.0f);
        // d = e2 cos + e1 sin, e1 = (1, 0, -1)/sqrt2, e2 = (1, 0, 1)/sqrt2
        const float theta = std::atan2((d.x - d.z) * k, (d.x + d.z) * k);
        EXPECT_GE(theta, -PI + i * PI / 2 - 1e-5f);
        EXPECT_LT(theta, -PI + (i + 1) * PI / 2 + 1e-5f);
    }
}

TEST_F(zNMEParFXTest, RingRadiusAtOrBelowMinusTenThousandIsTheEmitters) {
    const xVec3 c{0, 0, 5}, up{0, 1, 0};
    SparkyEmitter e = sparks(NPAR_TYP_SPARKY);
    e.radius_base = 2.0f;
    e.radius_range = 0.0f;
    ExhaustEmitter x = exhaust(NPAR_TYP_EXHAUST);
    x.radius_base = 3.0f;
    x.radius_range = 0.0f;
    const struct {
        float radius;
        float sparkDist, exhaustDist;
    } cases[] = {{-10000.0f, 2.0f, 3.0f}, {-20000.0f, 2.0f, 3.0f}, {-9999.0f, 9999.0f, 9999.0f}};
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.radius);
        mod.ScenePrepare();
        xParticleBatchSceneEnter();
        NPARMgmt* sm = zNMEParFX_PartyInvite(NPAR_TYP_SPARKY, nullptr, 0);
        NPARMgmt* xm = zNMEParFX_PartyInvite(NPAR_TYP_EXHAUST, nullptr, 0);
        e.EmitRing(&c, &up, cs.radius, 1.0f, 1);
        x.EmitRing(&c, &up, cs.radius, 1.0f, 1, nullptr);
        EXPECT_NEAR((heldRecords<SparkyPar>(sm, 1)[0].pos - c).length(), cs.sparkDist, 1e-2f);
        EXPECT_NEAR((heldRecords<ExhaustPar>(xm, 1)[0].pos - c).length(), cs.exhaustDist, 1e-2f);
    }
    // -9999 is a radius: the spark lies across the centre from where +9999 puts it.
    mod.ScenePrepare();
    xParticleBatchSceneEnter();
    NPARMgmt* sm = zNMEParFX_PartyInvite(NPAR_TYP_SPARKY, nullptr, 0);
    const xRandSnapshot start = xrand_Save();
    e.EmitRing(&c, &up, 9999.0f, 1.0f, 1);
    xrand_Restore(start);
    e.EmitRing(&c, &up, -9999.0f, 1.0f, 1);
    const std::vector<SparkyPar> two = heldRecords<SparkyPar>(sm, 2);
    EXPECT_NEAR(two[0].pos.x, -two[1].pos.x, 1e-2f);
    EXPECT_NEAR(two[0].pos.z - 5.0f, -(two[1].pos.z - 5.0f), 1e-2f);
}

TEST_F(zNMEParFXTest, EmitOnAxisIgnoresItsFloat) {
    NPARMgmt* m = zNMEParFX_PartyInvite(NPAR_TYP_SPARKY, nullptr, 0);
    SparkyEmitter e = sparks(NPAR_TYP_SPARKY);
    e.count_base = 3;
    e.radius_range = 1.0f;
    e.life_range = 1.0f;
    const xVec3 c{0, 0, 5}, up{0, 1, 0};
    const xRandSnapshot start = xrand_Save();
    e.EmitOnAxis(&c, &up, 5.0f);
    xrand_Restore(start);
    e.EmitOnAxis(&c, &up, 0.0f);
    const std::vector<SparkyPar> six = heldRecords<SparkyPar>(m, 6);
    EXPECT_EQ(std::memcmp(&six[0], &six[3], 3 * sizeof(SparkyPar)), 0);
}

// An axis with three equal components (or none) has no difference vector to build the ring
// from: it takes a fixed perpendicular, so the sparks land on the ring, not at NaN.
TEST_F(zNMEParFXTest, AnAxisOfEqualComponentsStillGivesARing) {
    NPARMgmt* m = zNMEParFX_PartyInvite(NPAR_TYP_SPARKY, nullptr, 0);
    const SparkyEmitter e = sparks(NPAR_TYP_SPARKY);
    const xVec3 c{0, 0, 5};
    const float s = 0.57735026f;
    const xVec3 diagonal{s, s, s}, zero{0, 0, 0};
    e.EmitRing(&c, &diagonal, 1.0f, 1.0f, 4);
    e.EmitRing(&c, &zero, 1.0f, 1.0f, 4);
    const std::vector<SparkyPar> recs = heldRecords<SparkyPar>(m, 8);
    for (int i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        const xVec3 d = recs[i].pos - c;
        EXPECT_TRUE(std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z));
        if (i < 4) {
            EXPECT_NEAR(d.length(), 1.0f, 1e-4f);
            EXPECT_NEAR(d.x * s + d.y * s + d.z * s, 0.0f, 1e-4f); // across the axis
        }
    }
}

TEST_F(zNMEParFXTest, AStoppedSparkLiesAlongTheCamerasRightRow) {
    globals.camera.render_camera = nullptr; // no view test
    globals.camera.mat.right = {0.6f, 0.0f, 0.8f};
    globals.camera.mat.at = {0.8f, 0.0f, -0.6f};
    SparkyEmitter e = sparks(NPAR_TYP_SPARKY);
    e.size_scale = 2.0f; // length 0.5 x 2
    std::vector<SparkyPar> recs = {spark(e, {1, 2, 3}, 1.0f)};
    ptank_pool_client c(PGT_COLOR_MAT_UV2);
    ASSERT_EQ(update(recs, c, 0.01f), 1);
    const RwMatrix& mat = *c.mat.as<RwMatrix>();
    EXPECT_FLOAT_EQ(mat.up.x, 0.6f);
    EXPECT_FLOAT_EQ(mat.up.y, 0.0f);
    EXPECT_FLOAT_EQ(mat.up.z, 0.8f);
    EXPECT_FLOAT_EQ(mat.at.x, 0.8f);
    EXPECT_FLOAT_EQ(mat.pos.y, 2.0f);
    // Right = (right row x at row) x width x k = (0, 1, 0) x 0.2.
    EXPECT_NEAR(mat.right.y, 0.2f, 1e-6f);
    c.flush();
}

// The sheet cells by kind: four of a 2 x 2 sheet for the sparky kinds, sixteen of a 4 x 4
// sheet for kind 36, the whole texture for the rest.
TEST_F(zNMEParFXTest, SparksTakeTheirAtlasCellsByKind) {
    const struct {
        en_npartyp kind;
        uint8_t grid;
        float cells;
    } cases[] = {{NPAR_TYP_SPARKY, 4, 3.9f},   {NPAR_TYP_FOUNTAIN, 4, 3.9f},
                 {NPAR_TYP_RAIN, 4, 3.9f},     {NPAR_TYP_SEAMIST, 4, 3.9f},
                 {NPAR_TYP_COLORS, 16, 15.9f}, {NPAR_TYP_SOLID, 1, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        NPARMgmt* m = zNMEParFX_PartyInvite(c.kind, nullptr, 0);
        SparkyEmitter e = sparks(c.kind);
        e.count_base = 12;
        const xVec3 at{0, 0, 5}, v{0, 0, 0};
        e.EmitInDir(&at, &v, 12);
        for (const SparkyPar& p : heldRecords<SparkyPar>(m, 12)) {
            EXPECT_EQ(p.grid, c.grid);
            EXPECT_EQ(p.cell, static_cast<uint8_t>(c.cells * p.birth_r));
        }
    }
    // A 4 x 4 cell i = row * 4 + column.
    EXPECT_FLOAT_EQ(uv_cell_4x4[6].umin, 0.5f);
    EXPECT_FLOAT_EQ(uv_cell_4x4[6].vmin, 0.25f);
    EXPECT_FLOAT_EQ(uv_cell_4x4[6].umax, 0.75f);
    EXPECT_FLOAT_EQ(uv_cell_3x3[5].umin, 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(uv_cell_3x3[5].vmin, 1.0f / 3.0f);
}

TEST_F(zNMEParFXTest, RainDropIFallsInTheIthStretchOfItsLine) {
    NPARMgmt* m = zNMEParFX_PartyInvite(NPAR_TYP_RAIN, nullptr, 0);
    SparkyEmitter e = sparks(NPAR_TYP_RAIN);
    e.axial_base = -3.0f;
    const xVec3 from{0, 2, 5}, to{10, 2, 5}, base{0, 0, 1};
    e.KorSeaItRain(&from, &to, &base, 0.0f, 1.0f, 5);
    const std::vector<SparkyPar> recs = heldRecords<SparkyPar>(m, 5);
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        EXPECT_GE(recs[i].pos.x, 2.0f * i);
        EXPECT_LT(recs[i].pos.x, 2.0f * (i + 1));
        EXPECT_FLOAT_EQ(recs[i].vel.y, -3.0f);
        EXPECT_FLOAT_EQ(recs[i].vel.z, 1.0f);
    }
    // A line of no length puts every drop at its start.
    e.KorSeaItRain(&from, &from, nullptr, 0.0f, 1.0f, 3);
    for (const SparkyPar& p : heldRecords<SparkyPar>(m, 3))
        EXPECT_FLOAT_EQ(p.pos.x, 0.0f);
}

// ---- Exhaust --------------------------------------------------------------------------------

TEST_F(zNMEParFXTest, ExhaustCountAndRingAroundTheUpAxis) {
    NPARMgmt* m = zNMEParFX_PartyInvite(NPAR_TYP_EXHAUST, nullptr, 0);
    ExhaustEmitter e = exhaust(NPAR_TYP_EXHAUST);
    e.count_base = 3;
    e.count_range = 0;
    const xVec3 c{0, 1, 5}, up{0, 1, 0};
    e.EmitRing(&c, &up, -100000.0f, 1.0f, -1, nullptr);
    EXPECT_EQ(xParticleBatchParticleCount(m->sys_handle), 3);

    mod.ScenePrepare();
    xParticleBatchSceneEnter();
    m = zNMEParFX_PartyInvite(NPAR_TYP_EXHAUST, nullptr, 0);
    e.EmitRing(&c, &up, 1.0f, 1.0f, 4, nullptr);
    const std::vector<ExhaustPar> recs = heldRecords<ExhaustPar>(m, 4);
    const float k = 0.70710678f;
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        const xVec3 d = recs[i].pos - c;
        EXPECT_NEAR(d.length(), 1.0f, 1e-5f);
        EXPECT_FLOAT_EQ(d.y, 0.0f);
        const float theta = std::atan2((d.x - d.z) * k, (d.x + d.z) * k);
        EXPECT_GE(theta, -PI + i * PI / 2 - 1e-5f);
        EXPECT_LT(theta, -PI + (i + 1) * PI / 2 + 1e-5f);
    }
}

TEST_F(zNMEParFXTest, ExhaustSpinsAtItsOwnRateAndClampsItsAlpha) {
    ExhaustEmitter e = exhaust(NPAR_TYP_EXHAUST);
    e.spin = 10.0f;
    const ExhaustCurve keys[2] = {{0.0f, 10, 20, 30, 200, 1.0f}, {1.0f, 10, 20, 30, 200, 1.0f}};
    e.keys = keys;
    const struct {
        float r, alphaScale, angle;
        uint8_t alpha;
    } cases[] = {{0.75f, 2.0f, 0.5f, 255}, {0.25f, -1.0f, -0.5f, 0}, {0.5f, 1.0f, 0.0f, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.r);
        e.alpha_scale = c.alphaScale;
        std::vector<ExhaustPar> recs = {puff(e, {0, 0, 5}, 1.0f, c.r)};
        ptank_pool_client pool(PGT_POS_COLOR_SIZE_ROT_UV2);
        ASSERT_EQ(update(recs, pool, 0.1f), 1);
        EXPECT_NEAR(recs[0].angle, c.angle, 1e-6f); // +-5 rad/s for 0.1 s
        EXPECT_NEAR(*pool.rot.as<RwReal>(), c.angle, 1e-6f);
        const RwRGBA col = *pool.color.as<RwRGBA>();
        EXPECT_EQ(col.alpha, c.alpha);
        EXPECT_EQ(col.red, 10);
        const RwV2d size = *pool.size.as<RwV2d>();
        EXPECT_FLOAT_EQ(size.x, 0.5f);
        pool.flush();
    }
    // The angle stays within -pi..pi.
    std::vector<ExhaustPar> recs = {puff(e, {0, 0, 5}, 1.0f, 1.0f)};
    recs[0].angle = 3.1f;
    ptank_pool_client pool(PGT_POS_COLOR_SIZE_ROT_UV2);
    update(recs, pool, 0.1f);
    EXPECT_NEAR(recs[0].angle, 4.1f - 2.0f * PI, 1e-5f);
    pool.flush();
}

TEST_F(zNMEParFXTest, EmitLineUpSpreadsEvenlyFromStartToEnd) {
    NPARMgmt* m = zNMEParFX_PartyInvite(NPAR_TYP_CLOUDS, nullptr, 0);
    ExhaustEmitter e = exhaust(NPAR_TYP_CLOUDS);
    e.axial_base = 2.0f;
    const xVec3 start{-1, 0, 4}, end{-1, 0, 12}, add{1, 0, 0};
    e.EmitLineUp(&start, &end, &add, 1.0f, 4, 0.5f);
    const std::vector<ExhaustPar> recs = heldRecords<ExhaustPar>(m, 4);
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        // Each in its own 2-unit stretch, give or take the horizontal ring of 0.5.
        const float along = recs[i].pos.z - 4.0f;
        EXPECT_GE(along, 2.0f * i - 0.5f);
        EXPECT_LT(along, 2.0f * (i + 1) + 0.5f);
        EXPECT_FLOAT_EQ(recs[i].pos.y, 0.0f);
        const float dx = recs[i].pos.x + 1.0f;
        EXPECT_LE(std::fabs(dx), 0.5f + 1e-5f);
        EXPECT_FLOAT_EQ(recs[i].vel.y, 2.0f); // up the world axis
        EXPECT_FLOAT_EQ(recs[i].vel.x, 1.0f); // plus the added velocity
    }
}

// ---- The dummy kind -------------------------------------------------------------------------

TEST_F(zNMEParFXTest, TheDummyKindSwellsAtMidLifeAndDampsItsSpeed) {
    const DUMMY_NAMESPACE::DummyDesc desc = {{10, 20, 30, 200}, 1.0f, 3.0f, {0, 0, 0}, 0};
    DUMMY_NAMESPACE::DummyPar p{};
    p.pos = {0, 0, 5};
    p.vel = {0, 0, 2};
    p.desc = NPAR_EmitterHandle(&desc, NPAR_FAMILY_DUMMY);
    p.lifetime = 1.0f;
    p.remain = 0.6f;
    p.colour[0] = 10;
    p.misc[2] = 50; // keep half the speed each frame
    ptank_pool_client c(PGT_POS_COLOR_SIZE_ROT_UV2);
    ASSERT_EQ(
        DUMMY_NAMESPACE::DUMMY_PREFIXSysUpdate(reinterpret_cast<uint8_t*>(&p), 1, c, nullptr, 0.1f),
        1);
    EXPECT_FLOAT_EQ(p.size, 3.0f); // t = 0.5
    EXPECT_EQ(p.colour[3], 200);
    EXPECT_FLOAT_EQ(p.pos.z, 5.2f);
    EXPECT_FLOAT_EQ(p.vel.z, 1.0f);
    c.flush();
}

// ---- Puffs, gas, plasma and fog breath ------------------------------------------------------

namespace {

// A dust ring as the large slam wave makes it, with the count a test asks for.
PuffEmitter dust(en_npartyp kind, int8_t count) {
    return {kind, 1.25f, {100, 100, 100, 255}, 0.85f, 1.5f, {0, -3.5f, 0}, 6.2f, 99, 1, count, 0,
            1.0f, -1.0f};
}

// The zapper gun's idle sputter.
PlasmaEmitter sputter() {
    PlasmaEmitter e{};
    e.kind = NPAR_TYP_PLASMA;
    e.life = 0.55f;
    e.colour[0] = 0;
    e.colour[1] = 192;
    e.colour[2] = 255;
    e.colour[3] = 255;
    e.end_size = 0.1f;
    e.peak_size = 0.15f;
    e.retention = 93;
    e.count = 5;
    e.axial_base = 0.2f;
    e.ring_radius = 0.1f;
    e.outward_base = 4.0f;
    e.outward_range = 2.0f;
    return e;
}

// A record of a puff-like family, alive for `remain` of a 1 s life.
PuffPar puffRec(const void* e, int32_t family, const xVec3& pos, float remain, float r) {
    PuffPar p{};
    p.pos = pos;
    p.emitter = NPAR_EmitterHandle(e, family);
    p.lifetime = 1.0f;
    p.remain = remain;
    p.birth_r = r;
    p.retention = 100;
    p.grid = 1;
    return p;
}

using PuffUpdate = int32_t (*)(uint8_t*, int32_t, ptank_pool&, void*, float);
int32_t runOne(PuffUpdate f, PuffPar& p, ptank_pool_client& c, float dt) {
    return f(reinterpret_cast<uint8_t*>(&p), 1, c, nullptr, dt);
}

float fraction() {
    return static_cast<float>(xrand_GenRandInt32()) * 2.3283064365386963e-10f;
}

// The records of a block filled to the brim, which started at arena offset `first`: found
// from one more record, which the batches put in the next free block.
template <class Rec> std::vector<Rec> fullBlock(const NPARMgmt* m, int32_t first, int32_t n) {
    int32_t offsets[XPARTICLEBATCH_BLOCKS];
    xParticleBatchFreeBlocks(offsets, XPARTICLEBATCH_BLOCKS);
    uint8_t* out = nullptr;
    EXPECT_EQ(xParticleBatchEmit(m->sys_handle, 1, &out), 1);
    const Rec* recs = reinterpret_cast<const Rec*>(out - offsets[0] + first);
    return std::vector<Rec>(recs, recs + n);
}

int32_t firstFree() {
    int32_t offsets[XPARTICLEBATCH_BLOCKS];
    xParticleBatchFreeBlocks(offsets, XPARTICLEBATCH_BLOCKS);
    return offsets[0];
}

} // namespace

// Puff, gas, plasma and fog records are 64 bytes, twenty to a block; oriented ones 96,
// thirteen to a block.
TEST_F(zNMEParFXTest, PuffLikeRecordsTwentyToABlockOrientedThirteen) {
    const struct {
        int32_t kind;
        int32_t perBlock;
    } cases[] = {{NPAR_TYP_DUST, 20},   {NPAR_TYP_POPGAS, 20}, {NPAR_TYP_PLASMA, 20},
                 {NPAR_TYP_FOGBREATH, 20}, {NPAR_TYP_MACHRINGS, 13}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        NPARMgmt* m = zNMEParFX_PartyInvite(c.kind, nullptr, 0);
        uint8_t* out = nullptr;
        EXPECT_EQ(xParticleBatchEmit(m->sys_handle, 30, &out), c.perBlock);
    }
    // An emission of 25 fills one block and starts the next.
    NPARMgmt* m = zNMEParFX_PartyInvite(NPAR_TYP_HEAT, nullptr, 0);
    const PuffEmitter e = dust(NPAR_TYP_HEAT, 25);
    const xVec3 at{0, 0, 5}, up{0, 1, 0};
    e.Footstroke(&at, &up);
    int32_t counts[4] = {};
    ASSERT_EQ(xParticleBatchBlockCounts(m->sys_handle, counts, 4), 2);
    EXPECT_EQ(counts[0] + counts[1], 25);
    EXPECT_EQ(counts[0] * counts[1], 20 * 5);
}

// Twenty granted in one batch: puff i lies in the i-th 18-degree sector, at the fraction of it
// its own random fraction gives, on a horizontal circle, moving outward at speed x r plus the
// base velocity.
TEST_F(zNMEParFXTest, ARingOfTwentyPutsOnePuffInEachEighteenDegreeSector) {
    NPARMgmt* m = zNMEParFX_PartyInvite(NPAR_TYP_DUST, nullptr, 0);
    PuffEmitter e = dust(NPAR_TYP_DUST, 20);
    e.speed = 2.0f;
    const int32_t first = firstFree();
    const xVec3 c{1, 2, 5}, base{0.5f, 1.0f, 0};
    e.RoundRing(&c, 3.0f, &base);
    const std::vector<PuffPar> recs = fullBlock<PuffPar>(m, first, 20);
    for (int i = 0; i < 20; i++) {
        SCOPED_TRACE(i);
        const PuffPar& p = recs[i];
        const float dx = p.pos.x - 1.0f, dz = p.pos.z - 5.0f;
        EXPECT_FLOAT_EQ(p.pos.y, 2.0f);
        EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 3.0f, 1e-4f);
        // The angle from +z toward +x, from -180 degrees up.
        const float deg = std::atan2(dx, dz) * 180.0f / PI;
        const float lo = -180.0f + 18.0f * static_cast<float>(i);
        EXPECT_NEAR(deg, lo + 18.0f * p.birth_r, 1e-3f);
        EXPECT_NEAR(p.vel.x, 0.5f + dx / 3.0f * 2.0f * p.birth_r, 1e-4f);
        EXPECT_FLOAT_EQ(p.vel.y, 1.0f);
        EXPECT_NEAR(p.vel.z, dz / 3.0f * 2.0f * p.birth_r, 1e-4f);
    }
}

// One emitter, one centre, the same generator state: PropWash and ImpactRing give the same
// puffs, on a circle of the emitter's spread.
TEST_F(zNMEParFXTest, PropWashAndImpactRingGiveTheSamePuffs) {
    NPARMgmt* m = zNMEParFX_PartyInvite(NPAR_TYP_NUKE, nullptr, 0);
    PuffEmitter e = dust(NPAR_TYP_NUKE, 6);
    e.spread = 2.5f;
    const xVec3 c{0, 1, 5};
    const xRandSnapshot start = xrand_Save();
    e.ImpactRing(&c, nullptr);
    const std::vector<PuffPar> impact = heldRecords<PuffPar>(m, 6);
    xrand_Restore(start);
    e.PropWash(&c, nullptr);
    const std::vector<PuffPar> wash = heldRecords<PuffPar>(m, 6);
    EXPECT_EQ(std::memcmp(impact.data(), wash.data(), 6 * sizeof(PuffPar)), 0);
    for (const PuffPar& p : wash) {
        const float dx = p.pos.x, dz = p.pos.z - 5.0f;
        EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 2.5f, 1e-4f);
        EXPECT_FLOAT_EQ(p.pos.y, 1.0f);
    }
}

// A burst: every puff at the point, along the (unnormalised) direction at spread + r x speed;
// its life, spin and atlas cell from its one random fraction, drawn in turn.
TEST_F(zNMEParFXTest, FootstrokeBirthValuesComeFromOneFractionAPuff) {
    const struct {
        en_npartyp kind;
        uint8_t grid;
    } kinds[] = {{NPAR_TYP_DUST, 4},           {NPAR_TYP_HEAT, 4},
                 {NPAR_TYP_NUKE, 4},           {NPAR_TYP_TARTAR_DESERT, 1},
                 {NPAR_TYP_TARTAR_TRENCH, 1}, {NPAR_TYP_TARTAR_JUNK, 1}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        NPARMgmt* m = zNMEParFX_PartyInvite(k.kind, nullptr, 0);
        PuffEmitter e = dust(k.kind, 8);
        e.spread = 1.0f;
        e.speed = 3.0f;
        const xVec3 at{1, 2, 5}, dir{0, 2, 0};
        const xRandSnapshot start = xrand_Save();
        e.Footstroke(&at, &dir);
        xrand_Restore(start);
        for (const PuffPar& p : heldRecords<PuffPar>(m, 8)) {
            const float r = fraction();
            EXPECT_FLOAT_EQ(p.birth_r, r);
            EXPECT_FLOAT_EQ(p.lifetime, 1.25f * (0.5f + 0.5f * r));
            EXPECT_FLOAT_EQ(p.remain, p.lifetime);
            EXPECT_FLOAT_EQ(p.spin, 6.2f * (2.0f * r - 1.0f));
            EXPECT_FLOAT_EQ(p.size, 0.85f);
            EXPECT_EQ(p.rotation, 0.0f);
            EXPECT_EQ(p.retention, 99);
            EXPECT_EQ(p.pos.y, 2.0f);
            EXPECT_FLOAT_EQ(p.vel.y, 2.0f * (1.0f + 3.0f * r));
            EXPECT_EQ(p.grid, k.grid);
            EXPECT_EQ(p.cell, k.grid == 4 ? static_cast<uint8_t>(3.9f * r) : 0);
        }
    }
}

// A puff is its end size at birth and death and its peak size at mid-life; its alpha rises
// from 0 to the emitter's and falls back to 0.
TEST_F(zNMEParFXTest, APuffSwellsToItsPeakAtMidLifeAndFadesAtBothEnds) {
    const PuffEmitter e = dust(NPAR_TYP_DUST, 1);
    const struct {
        float remain; // after a 0.25 s step of a 1 s life
        float size;
        uint8_t alpha;
    } cases[] = {{1.25f, 0.85f, 0}, {0.75f, 1.5f, 255}, {0.5f, 0.85f + 0.75f * 0.65f, 191},
                 {0.25f, 0.85f, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.remain);
        PuffPar p = puffRec(&e, NPAR_FAMILY_PUFF, {0, 0, 5}, k.remain, 0.5f);
        p.colour[3] = 77;
        ptank_pool_client c(PGT_POS_COLOR_SIZE_ROT_UV2);
        ASSERT_EQ(runOne(PuffRing::PuffSysUpdate, p, c, 0.25f), 1);
        EXPECT_FLOAT_EQ(p.size, k.size);
        EXPECT_EQ(p.colour[3], k.alpha);
        EXPECT_FLOAT_EQ(c.size.as<RwV2d>()->x, k.size);
        EXPECT_FLOAT_EQ(c.size.as<RwV2d>()->y, k.size);
        EXPECT_EQ(c.color.as<RwRGBA>()->alpha, k.alpha);
        c.flush();
    }
}

// Retention 100 keeps the speed; 50 halves it each frame whatever the frame time. The drift is
// scaled by the frame time and the puff's own fraction.
TEST_F(zNMEParFXTest, RetentionActsOncePerFrameWhateverTheFrameTime) {
    PuffEmitter e = dust(NPAR_TYP_DUST, 1);
    e.drift = {0, 0, 0};
    const struct {
        uint8_t retention;
        float dt;
        float speed;
    } cases[] = {{100, 1.0f / 60, 4.0f}, {100, 1.0f / 30, 4.0f}, {50, 1.0f / 60, 2.0f},
                 {50, 1.0f / 30, 2.0f},  {50, 0.1f, 2.0f}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << int(k.retention) << " at " << k.dt);
        PuffPar p = puffRec(&e, NPAR_FAMILY_PUFF, {0, 0, 5}, 1.0f, 0.5f);
        p.vel = {4, 0, 0};
        p.retention = k.retention;
        ptank_pool_client c(PGT_POS_COLOR_SIZE_ROT_UV2);
        ASSERT_EQ(runOne(PuffRing::PuffSysUpdate, p, c, k.dt), 1);
        EXPECT_FLOAT_EQ(p.vel.x, k.speed);
        EXPECT_FLOAT_EQ(p.pos.x, 4.0f * k.dt); // moved before it slowed
        c.flush();
    }
    e.drift = {0, -4.0f, 0};
    PuffPar p = puffRec(&e, NPAR_FAMILY_PUFF, {0, 0, 5}, 1.0f, 0.25f);
    ptank_pool_client c(PGT_POS_COLOR_SIZE_ROT_UV2);
    ASSERT_EQ(runOne(PuffRing::PuffSysUpdate, p, c, 0.5f), 1);
    EXPECT_FLOAT_EQ(p.vel.y, -0.5f);
    c.flush();
}

// Contact of the puff-like families: the whole life but its ends, alpha above 32, within 0.5.
TEST_F(zNMEParFXTest, PuffGasPlasmaAndFogHurtAboveAlphaThirtyTwoWithinHalfAUnit) {
    const struct {
        const char* what;
        uint8_t alpha; // the emitter's: the record's at mid-life
        float remain;  // of a 1 s life, after a 0.25 s step
        float distance;
        bool hurts;
    } cases[] = {
        {"alpha 33 at mid-life", 33, 0.75f, 0.3f, true},
        {"alpha 32 at mid-life", 32, 0.75f, 0.3f, false},
        {"early in life", 255, 1.15f, 0.3f, true}, // t = 0.1, alpha 91
        {"late in life", 255, 0.35f, 0.3f, true},  // t = 0.9
        {"at 0.49", 255, 0.75f, 0.49f, true},
        {"at 0.51", 255, 0.75f, 0.51f, false},
    };
    PuffEmitter puffs = dust(NPAR_TYP_DUST, 1);
    PopGasEmitter gas{};
    PlasmaEmitter plasma{};
    FogBreathEmitter fog{};
    const struct {
        const void* emitter;
        int32_t family;
        PuffUpdate update;
        ptank_group_type format;
        uint8_t* alpha;
        uint8_t* contact;
    } families[] = {
        {&puffs, NPAR_FAMILY_PUFF, PuffRing::PuffSysUpdate, PGT_POS_COLOR_SIZE_ROT_UV2,
         &puffs.colour[3], reinterpret_cast<uint8_t*>(&puffs.contact)},
        {&gas, NPAR_FAMILY_POPGAS, PopGas::PopGasSysUpdate, PGT_POS_COLOR_SIZE_ROT,
         &gas.colour[3], &gas.contact},
        {&plasma, NPAR_FAMILY_PLASMA, Plasma::PlasmaSysUpdate, PGT_POS_COLOR_SIZE_ROT_UV2,
         &plasma.colour[3], &plasma.contact},
        {&fog, NPAR_FAMILY_FOG, FogBreath::FogSysUpdate, PGT_POS_COLOR_SIZE_ROT, &fog.colour[3],
         &fog.contact},
    };
    for (const auto& f : families) {
        *f.contact = 1;
        ptank_pool_client c(f.format); // one a family: the tank atomics are few
        for (const auto& k : cases) {
            // The plasma fades with a smooth step (alpha 127 at mid-life, 7 at t = 0.9): only
            // its distances are asked of it.
            if (f.family == NPAR_FAMILY_PLASMA && (k.alpha != 255 || k.remain != 0.75f))
                continue;
            SCOPED_TRACE(testing::Message() << f.family << ": " << k.what);
            *f.alpha = k.alpha;
            placePlayer({k.distance, 0, 5});
            PuffPar p = puffRec(f.emitter, f.family, {0, 0, 5}, k.remain, 0.5f);
            ASSERT_EQ(runOne(f.update, p, c, 0.25f), 1);
            EXPECT_EQ(globals.player.tamblorData.Health, k.hurts ? 2 : 3);
        }
        // The contact flag clear: nothing.
        *f.contact = 0;
        *f.alpha = 255;
        placePlayer({0, 0, 5});
        PuffPar p = puffRec(f.emitter, f.family, {0, 0, 5}, 0.75f, 0.5f);
        ASSERT_EQ(runOne(f.update, p, c, 0.25f), 1);
        EXPECT_EQ(globals.player.tamblorData.Health, 3);
        c.flush();
    }
}

// Plasma: full colour at birth, half of each channel (integer part) at mid-life, black at
// death. Gas keeps its red, green and blue and fades its alpha only.
TEST_F(zNMEParFXTest, PlasmaFadesToBlackAndGasFadesOnlyItsAlpha) {
    const PlasmaEmitter plasma = sputter();
    const struct {
        float remain;
        uint8_t rgba[4];
    } fades[] = {{1.25f, {0, 192, 255, 255}}, {0.75f, {0, 96, 127, 127}}, {0.25f, {0, 0, 0, 0}}};
    for (const auto& k : fades) {
        SCOPED_TRACE(k.remain);
        PuffPar p = puffRec(&plasma, NPAR_FAMILY_PLASMA, {0, 0, 5}, k.remain, 0.5f);
        ptank_pool_client c(PGT_POS_COLOR_SIZE_ROT_UV2);
        ASSERT_EQ(runOne(Plasma::PlasmaSysUpdate, p, c, 0.25f), 1);
        const RwRGBA& out = *c.color.as<RwRGBA>();
        EXPECT_EQ(out.red, k.rgba[0]);
        EXPECT_EQ(out.green, k.rgba[1]);
        EXPECT_EQ(out.blue, k.rgba[2]);
        EXPECT_EQ(out.alpha, k.rgba[3]);
        c.flush();
    }
    PopGasEmitter gas{};
    gas.kind = NPAR_TYP_POPGAS;
    gas.colour[1] = 225;
    gas.colour[2] = 100;
    gas.colour[3] = 60;
    PuffPar p = puffRec(&gas, NPAR_FAMILY_POPGAS, {0, 0, 5}, 1.0f, 0.5f);
    p.colour[1] = 225;
    p.colour[2] = 100;
    ptank_pool_client c(PGT_POS_COLOR_SIZE_ROT);
    ASSERT_EQ(runOne(PopGas::PopGasSysUpdate, p, c, 0.25f), 1); // t = 0.25
    const RwRGBA& out = *c.color.as<RwRGBA>();
    EXPECT_EQ(out.red, 0);
    EXPECT_EQ(out.green, 225);
    EXPECT_EQ(out.blue, 100);
    EXPECT_EQ(out.alpha, 45); // 0.75 x 60
    c.flush();
}

// Side damping 0 leaves x and z alone; b = 59 at 1/60 s and r = 0.5 halves them; y is never
// touched.
TEST_F(zNMEParFXTest, SideDampingActsOnTheHorizontalSpeedOnly) {
    PopGasEmitter gas{};
    PlasmaEmitter plasma = sputter();
    const struct {
        NPARGasLayout* e;
        int32_t family;
        PuffUpdate update;
        ptank_group_type format;
    } families[] = {{&gas, NPAR_FAMILY_POPGAS, PopGas::PopGasSysUpdate, PGT_POS_COLOR_SIZE_ROT},
                    {&plasma, NPAR_FAMILY_PLASMA, Plasma::PlasmaSysUpdate,
                     PGT_POS_COLOR_SIZE_ROT_UV2}};
    for (const auto& f : families) {
        for (uint8_t b : {0, 59}) {
            SCOPED_TRACE(testing::Message() << f.family << " b " << int(b));
            f.e->side_damp = b;
            PuffPar p = puffRec(f.e, f.family, {0, 0, 5}, 1.0f, 0.5f);
            p.vel = {2, 3, -4};
            ptank_pool_client c(f.format);
            ASSERT_EQ(runOne(f.update, p, c, 1.0f / 60), 1);
            EXPECT_FLOAT_EQ(p.vel.x, b == 0 ? 2.0f : 1.0f);
            EXPECT_FLOAT_EQ(p.vel.y, 3.0f);
            EXPECT_FLOAT_EQ(p.vel.z, b == 0 ? -4.0f : -2.0f);
            c.flush();
        }
    }
}

// Every fountain particle starts on the horizontal circle of the ring radius about the centre,
// whatever the base velocity, and takes three draws of the generator.
TEST_F(zNMEParFXTest, AFountainStartsOnItsRingWhateverTheBaseVelocity) {
    NPARMgmt* m = zNMEParFX_PartyInvite(NPAR_TYP_POPGAS, nullptr, 0);
    PopGasEmitter e{};
    e.kind = NPAR_TYP_POPGAS;
    e.life = 0.55f;
    e.count = 5;
    e.ring_radius = 0.75f;
    e.axial_base = 2.0f;
    e.outward_base = 1.0f;
    const xVec3 c{1, 2, 5};
    for (const xVec3 base : {xVec3{0, 0, 0}, xVec3{3, -9, 4}}) {
        const xRandSnapshot start = xrand_Save();
        e.Fountain(&c, &base);
        const uint32_t after = xrand_GenRandInt32();
        xrand_Restore(start);
        for (int i = 0; i < 3 * 5; i++)
            xrand_GenRandInt32();
        EXPECT_EQ(xrand_GenRandInt32(), after);
        for (const PuffPar& p : heldRecords<PuffPar>(m, 5)) {
            const float dx = p.pos.x - 1.0f, dz = p.pos.z - 5.0f;
            EXPECT_FLOAT_EQ(p.pos.y, 2.0f);
            EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 0.75f, 1e-5f);
            EXPECT_FLOAT_EQ(p.vel.y, 2.0f + base.y);
            EXPECT_EQ(p.grid, 1); // the gas draws the whole texture
        }
    }
    // The rock trail: the count along the direction.
    const xVec3 dir{0, 0, -1};
    e.axial_base = 0.0f;
    e.axial_range = -1.0f;
    e.PopRockTrail(&c, &dir);
    for (const PuffPar& p : heldRecords<PuffPar>(m, 5)) {
        EXPECT_FLOAT_EQ(p.pos.z, 5.0f);
        EXPECT_FLOAT_EQ(p.vel.z, p.birth_r);
    }
}

// ArcWelder: count 0 emits the emitter's count, 3 exactly 3; a ring around the axis, on the
// 2 x 2 atlas. An axis of no direction across it still gives finite positions on the ring.
TEST_F(zNMEParFXTest, ArcWelderCountsAndRingsEvenOnADegenerateAxis) {
    NPARMgmt* m = zNMEParFX_PartyInvite(NPAR_TYP_PLASMA, nullptr, 0);
    const PlasmaEmitter e = sputter();
    const xVec3 c{0, 0, 5}, up{0, 1, 0};
    e.ArcWelder(&c, &up, 1.0f, 0);
    EXPECT_EQ(xParticleBatchParticleCount(m->sys_handle), 5);
    e.ArcWelder(&c, &up, 1.0f, 3);
    EXPECT_EQ(xParticleBatchParticleCount(m->sys_handle), 8);
    for (const PuffPar& p : heldRecords<PuffPar>(m, 3)) {
        EXPECT_EQ(p.grid, 4);
        EXPECT_EQ(p.cell, static_cast<uint8_t>(3.9f * p.birth_r));
        EXPECT_NEAR(p.pos.y, 0.0f, 1e-6f); // across the up axis
        EXPECT_NEAR(std::sqrt(p.pos.x * p.pos.x + (p.pos.z - 5) * (p.pos.z - 5)), 0.1f, 1e-5f);
        EXPECT_NEAR(p.vel.y, 0.2f, 1e-5f);
    }
    for (const xVec3 axis : {xVec3{0, 0, 0}, xVec3{0.57735f, 0.57735f, 0.57735f}}) {
        e.ArcWelder(&c, &axis, 2.0f, 3);
        for (const PuffPar& p : heldRecords<PuffPar>(m, 3)) {
            EXPECT_TRUE(std::isfinite(p.pos.x) && std::isfinite(p.pos.y) &&
                        std::isfinite(p.pos.z));
            EXPECT_TRUE(std::isfinite(p.vel.x) && std::isfinite(p.vel.y) &&
                        std::isfinite(p.vel.z));
        }
    }
}

// ---- Oriented rings -------------------------------------------------------------------------

namespace {

const OrientCurve kRingKeys[2] = {{0.0f, 255, 255, 255, 255, 1.0f},
                                  {1.0f, 255, 255, 255, 255, 1.0f}};

// The reflected projectile's rings, with constant keys.
OrientEmitter machRings() {
    OrientEmitter e{};
    e.kind = NPAR_TYP_MACHRINGS;
    e.width = e.length = 1.0f;
    e.contact_radius = 0.25f;
    e.contact_lo = 0.1f;
    e.contact_hi = 0.9f;
    e.vis_threshold = 32;
    e.life_base = 0.25f;
    e.count_base = 1;
    e.axial_base = 1.0f;
    e.keys = kRingKeys;
    e.key_count = 2;
    e.alpha_scale = 1.0f;
    e.size_scale = 1.0f;
    return e;
}

OrientPar ringRec(const OrientEmitter& e, const xVec3& pos, float r) {
    OrientPar p{};
    p.pos = pos;
    p.emitter = NPAR_EmitterHandle(&e, NPAR_FAMILY_ORIENT);
    p.lifetime = p.remain = 1.0f;
    p.birth_r = r;
    p.hint = -1;
    p.grid = 1;
    p.facing = {0, 0, -1};
    p.up = {0, 1, 0};
    return p;
}

int32_t runRing(OrientPar& p, ptank_pool_client& c, float dt) {
    return Orient::OrientSysUpdate(reinterpret_cast<uint8_t*>(&p), 1, c, nullptr, dt);
}

} // namespace

// A ring about the up axis lies flat: every quad faces up, its up edge pointing away from the
// centre; kind 20 draws a cell of the 2 x 2 atlas, the rest the whole texture.
TEST_F(zNMEParFXTest, ARingAboutTheUpAxisLiesFlatEachQuadsUpEdgeOutward) {
    for (const en_npartyp kind : {NPAR_TYP_RKO, NPAR_TYP_MACHRINGS, NPAR_TYP_SPAWNRINGS}) {
        SCOPED_TRACE(kind);
        NPARMgmt* m = zNMEParFX_PartyInvite(kind, nullptr, 0);
        OrientEmitter e = machRings();
        e.kind = kind;
        const xVec3 c{1, 2, 5}, up{0, 1, 0};
        e.EmitRing(&c, &up, 1.5f, 1.0f, 6);
        for (const OrientPar& p : heldRecords<OrientPar>(m, 6)) {
            EXPECT_FLOAT_EQ(p.facing.y, 1.0f);
            const xVec3 out = (p.pos - c) * (1.0f / 1.5f);
            EXPECT_NEAR(out.y, 0.0f, 1e-6f);
            EXPECT_NEAR(p.up.x, out.x, 1e-5f);
            EXPECT_NEAR(p.up.z, out.z, 1e-5f);
            EXPECT_NEAR(p.up.length(), 1.0f, 1e-5f);
            EXPECT_EQ(p.rotation, 0.0f);
            EXPECT_EQ(p.grid, kind == NPAR_TYP_RKO ? 4 : 1);
            EXPECT_EQ(p.cell, kind == NPAR_TYP_RKO ? static_cast<uint8_t>(3.9f * p.birth_r) : 0);
        }
    }
    // An axis of no direction across it: a fixed one, and no NaN.
    NPARMgmt* m = zNMEParFX_PartyInvite(NPAR_TYP_RINGS, nullptr, 0);
    OrientEmitter e = machRings();
    e.kind = NPAR_TYP_RINGS;
    const xVec3 c{0, 0, 5};
    for (const xVec3 axis : {xVec3{0, 0, 0}, xVec3{1, 1, 1}}) {
        e.EmitRing(&c, &axis, 1.0f, 1.0f, 4);
        for (const OrientPar& p : heldRecords<OrientPar>(m, 4)) {
            EXPECT_TRUE(std::isfinite(p.pos.x) && std::isfinite(p.pos.y) &&
                        std::isfinite(p.pos.z));
            EXPECT_TRUE(std::isfinite(p.up.x) && std::isfinite(p.up.y) && std::isfinite(p.up.z));
        }
    }
}

// Spin rate 0 keeps the birth quad (up U, at N) but for its size; a spinning quad at angle 0
// is a quarter turn from it.
TEST_F(zNMEParFXTest, AStillQuadKeepsItsBirthOrientationASpinningOneIsAQuarterTurnOff) {
    OrientEmitter e = machRings();
    e.width = 0.5f;
    e.length = 2.0f;
    e.size_scale = 1.5f;
    OrientPar p = ringRec(e, {1, 2, 5}, 0.5f);
    ptank_pool_client c(PGT_COLOR_MAT_UV2);
    ASSERT_EQ(runRing(p, c, 0.1f), 1);
    const RwMatrix still = *c.mat.as<RwMatrix>();
    // up = U x length x k, at = N, right = U x N x width x k: (0, 1, 0) x (0, 0, -1) = (-1, 0, 0).
    EXPECT_FLOAT_EQ(still.up.y, 3.0f);
    EXPECT_FLOAT_EQ(still.at.z, -1.0f);
    EXPECT_FLOAT_EQ(still.right.x, -0.75f);
    EXPECT_FLOAT_EQ(still.pos.x, 1.0f);
    EXPECT_FLOAT_EQ(p.size, 3.0f); // the larger side x k
    c.flush();

    // Spinning, at angle 0 (mode 0 with r = 0.5 does not turn): up along U x N.
    e.spin_rate = 5.0f;
    OrientPar q = ringRec(e, {1, 2, 5}, 0.5f);
    ptank_pool_client c2(PGT_COLOR_MAT_UV2);
    ASSERT_EQ(runRing(q, c2, 0.1f), 1);
    EXPECT_EQ(q.rotation, 0.0f);
    const RwMatrix spun = *c2.mat.as<RwMatrix>();
    EXPECT_FLOAT_EQ(spun.up.x, -3.0f);
    EXPECT_NEAR(spun.up.y, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(spun.at.z, -1.0f);
    EXPECT_NEAR(spun.right.y, -0.75f, 1e-6f); // up x N
    c2.flush();
}

// The turn by spin mode: 1 rate x r, 2 the rate, others (2r - 1) x rate; in view only.
TEST_F(zNMEParFXTest, SpinModesTurnAtTheirRatesAndOnlyInView) {
    const struct {
        int8_t mode;
        float r;
        float turned; // after 0.5 s at rate pi: mode 2, a quarter turn
    } cases[] = {{2, 0.1f, 0.5f * PI}, {1, 0.25f, 0.125f * PI}, {0, 0.25f, -0.25f * PI},
                 {3, 1.0f, 0.5f * PI},  {2, 0.9f, 0.5f * PI}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << int(k.mode) << " r " << k.r);
        OrientEmitter e = machRings();
        e.spin_mode = k.mode;
        e.spin_rate = PI;
        OrientPar p = ringRec(e, {0, 0, 5}, k.r);
        p.lifetime = p.remain = 10.0f;
        ptank_pool_client c(PGT_COLOR_MAT_UV2);
        for (int i = 0; i < 2; i++)
            ASSERT_EQ(runRing(p, c, 0.25f), 1);
        EXPECT_NEAR(p.rotation, k.turned, 1e-5f);
        c.flush();
    }
    OrientEmitter e = machRings();
    e.spin_mode = 2;
    e.spin_rate = PI;
    OrientPar p = ringRec(e, {0, 0, -5}, 0.5f); // behind the camera
    ptank_pool_client c(PGT_COLOR_MAT_UV2);
    ASSERT_EQ(runRing(p, c, 0.5f), 1);
    EXPECT_EQ(p.rotation, 0.0f);
    EXPECT_EQ(c.ptank, nullptr);
}

// ---- Fog breath -----------------------------------------------------------------------------

namespace {

// The fogger's attack breath.
FogBreathEmitter foggyPain() {
    return {NPAR_TYP_FOGBREATH, 1.23f, {101, 132, 0, 200}, 0.05f, 1.4f, {0, 3.5f, 0}, 0.5f, 90, 1,
            4, 5.0f, 5.0f, 0.5f, 0.35f, 1.0f};
}

// A mouth turned a quarter turn about y: right (0, 0, -1), up (0, 1, 0), at (1, 0, 0).
xMat3x3 mouth() {
    xMat3x3 m{};
    m.right = {0, 0, -1};
    m.up = {0, 1, 0};
    m.at = {1, 0, 0};
    return m;
}

} // namespace

// Draws r, u1, u2, u3 in turn: direction from the at row and the two spreads, speed base +
// u3 x range, spin (1.5 + r) x spin, the whole texture.
TEST_F(zNMEParFXTest, FogBreathDrawsFourFractionsAParticleInOrder) {
    NPARMgmt* m = zNMEParFX_PartyInvite(NPAR_TYP_FOGBREATH, nullptr, 0);
    const FogBreathEmitter e = foggyPain();
    const xMat3x3 mat = mouth();
    const xVec3 at{1, 2, 5};
    const xRandSnapshot start = xrand_Save();
    e.SpewVolume(&at, &mat);
    xrand_Restore(start);
    for (const PuffPar& p : heldRecords<PuffPar>(m, 4)) {
        const float r = fraction(), u1 = fraction(), u2 = fraction(), u3 = fraction();
        EXPECT_FLOAT_EQ(p.birth_r, r);
        EXPECT_FLOAT_EQ(p.lifetime, 1.23f * (0.5f + 0.5f * r));
        EXPECT_FLOAT_EQ(p.spin, 0.5f * (1.5f + r));
        EXPECT_EQ(p.grid, 1);
        EXPECT_FLOAT_EQ(p.size, 0.05f);
        EXPECT_EQ(p.pos.z, 5.0f);
        // (1, 0, 0) + (0, 0, -1) 0.5 (2u1 - 1) + (0, 1, 0) 0.35 (2u2 - 1), normalised.
        const xVec3 raw{1.0f, 0.35f * (2 * u2 - 1), -0.5f * (2 * u1 - 1)};
        const float speed = 5.0f + 5.0f * u3;
        const float s = speed / raw.length();
        EXPECT_NEAR(p.vel.x, raw.x * s, 1e-4f);
        EXPECT_NEAR(p.vel.y, raw.y * s, 1e-4f);
        EXPECT_NEAR(p.vel.z, raw.z * s, 1e-4f);
    }
}

// Both spreads 0 send every particle along the at row; so does a breath with no forward
// weight either, rather than NaN. Spin pi turns every particle the same way at 1.5 pi to
// 2.5 pi a second.
TEST_F(zNMEParFXTest, FogWithoutSpreadFollowsTheAtRowAndSpinsOneWay) {
    NPARMgmt* m = zNMEParFX_PartyInvite(NPAR_TYP_FOGBREATH, nullptr, 0);
    FogBreathEmitter e = foggyPain();
    e.side_spread = e.vert_spread = 0.0f;
    e.spin = PI;
    e.count = 9;
    const xMat3x3 mat = mouth();
    const xVec3 at{0, 0, 5};
    for (float forward : {1.0f, 0.0f}) {
        SCOPED_TRACE(forward);
        e.forward = forward;
        e.SpewVolume(&at, &mat);
        for (const PuffPar& p : heldRecords<PuffPar>(m, 9)) {
            EXPECT_GE(p.vel.x, 5.0f);
            EXPECT_EQ(p.vel.y, 0.0f);
            EXPECT_EQ(p.vel.z, 0.0f);
            EXPECT_GE(p.spin, 1.5f * PI);
            EXPECT_LE(p.spin, 2.5f * PI);
        }
    }
}

// The fog updates as the puffs do: swell, fade, retention, drift; written without a cell.
TEST_F(zNMEParFXTest, FogUpdatesAsThePuffsDo) {
    const FogBreathEmitter e = foggyPain();
    PuffPar p = puffRec(&e, NPAR_FAMILY_FOG, {0, 0, 5}, 0.75f, 0.5f);
    p.vel = {0, 0, 2};
    p.retention = 90;
    p.spin = 1.0f;
    ptank_pool_client c(PGT_POS_COLOR_SIZE_ROT);
    ASSERT_EQ(runOne(FogBreath::FogSysUpdate, p, c, 0.25f), 1); // t = 0.5
    EXPECT_FLOAT_EQ(p.size, 1.4f);
    EXPECT_EQ(p.colour[3], 200);
    EXPECT_FLOAT_EQ(p.pos.z, 5.5f);
    EXPECT_FLOAT_EQ(p.vel.z, 1.8f);
    EXPECT_FLOAT_EQ(p.vel.y, 3.5f * 0.25f * 0.5f);
    EXPECT_FLOAT_EQ(p.rotation, 0.25f);
    EXPECT_FLOAT_EQ(*c.rot.as<RwReal>(), 0.25f);
    EXPECT_EQ(c.uv.data, nullptr);
    c.flush();
}
