// The behaviour every hazard kind shares: the type registry, the standard collision response
// with its Hit events and friendly fire, the simple shadow, the per-scene look-ups of a type's
// assets; and the player's gauntlet charge (type 70).
#include "game/enemy/zNMEHazBasic.h"

#include "core/base/xBase.h"
#include "core/base/xBaseKind.h"
#include "core/collision/xCollide.h"
#include "core/collision/xSweptSphere.h"
#include "core/entity/xEnt.h"
#include "core/fx/xFX.h"
#include "core/model/xModel.h"
#include "game/fx/zParPTank.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "game/assetPackTest.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMEHazPlyrBang.h"
#include "game/player/zEntPlayerAttack.h"
#include "game/player/zEntPlayerBowl.h"
#include "game/player/zEntPlayerFX.h"
#include "game/zAssetTypes.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwRaster.h"
#include "tests/game/enemy/hazardFixture.h"
#include "tools/lib/mdlWriter.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using namespace haztest;

constexpr float kDt = 1.0f / 60.0f;

// ---- The registry ---------------------------------------------------------------------------

TEST(zNMEHazRegistry, EachTypeHasItsOwnHandlerServingItAndASecondCallChangesNothing) {
    HAZ_RegisterTypes();
    std::set<const zNMEHazardType*> objects;
    zNMEHazardType* first[HAZ_TYPE_COUNT];
    for (int32_t t = 0; t < HAZ_TYPE_COUNT; t++) {
        zNMEHazardType* h = GlobalData::haztypeHandlers[t];
        ASSERT_NE(h, nullptr) << t;
        EXPECT_EQ(h->type, t);
        objects.insert(h);
        first[t] = h;
    }
    EXPECT_EQ(objects.size(), static_cast<size_t>(HAZ_TYPE_COUNT)) << "one object a type";
    HAZ_RegisterTypes();
    for (int32_t t = 0; t < HAZ_TYPE_COUNT; t++) {
        EXPECT_EQ(GlobalData::haztypeHandlers[t], first[t]);
        EXPECT_EQ(GlobalData::haztypeHandlers[t]->type, t);
    }
    EXPECT_EQ(HAZ_TypeHandler(-1), nullptr);
    EXPECT_EQ(HAZ_TypeHandler(72), nullptr);
    EXPECT_STREQ(HAZ_TypeName(58), "splash");
    EXPECT_STREQ(HAZ_TypeName(70), "plyrbang_v1");
    // Lobbed kinds share HAZLobber; the charge is its own class.
    EXPECT_NE(dynamic_cast<HAZLobber*>(GlobalData::haztypeHandlers[16]), nullptr);
    EXPECT_EQ(dynamic_cast<HAZLobber*>(GlobalData::haztypeHandlers[58]), nullptr);
    EXPECT_NE(dynamic_cast<PlyrBang::HAZPlyrBang*>(GlobalData::haztypeHandlers[70]), nullptr);
}

// ---- The standard collision response ----------------------------------------------------------

class zNMEHazBasicTest : public fixture {
  protected:
    void SetUp() override {
        fixture::SetUp();
        kinds[0].basicResponse = true;
    }
    // A hazard 1 s into a 3 s flight along its parabola (10 a second along +x, gravity 10).
    zNMEHazard* flying() {
        zNMEHazard* h = launch(kTypeA, 3.0f);
        h->remaining = 2.0f;
        h->typdata.parabola = NMEC_ParabolaReserve();
        *h->typdata.parabola = {{0, 0, 0}, {10, 5, 0}, 10.0f, 0.0f, 3.0f};
        return h;
    }
};

TEST_F(zNMEHazBasicTest, AnImpactAheadEndsTheLifeThereAndNeverLengthensIt) {
    xSweptSphere sws = {};
    sws.hit_norm = {0, 1, 0};
    zNMEHazard* h = flying();
    kinds[0].CollideResponse(h, 1, &sws, 0.1f);
    EXPECT_FLOAT_EQ(h->life, 1.1f);
    EXPECT_FLOAT_EQ(h->remaining, 0.1f);
    EXPECT_FLOAT_EQ(h->typdata.parabola->maxTime, 1.1f);
    // The parabola's point at 1.1 s: (11, 5.5 - 6.05, 0).
    EXPECT_FLOAT_EQ(h->typdata.impact.x, 11.0f);
    EXPECT_NEAR(h->typdata.impact.y, -0.55f, 1e-5f);
    EXPECT_EQ(h->typdata.normal.y, 1.0f);
    EXPECT_NE(h->flags & HAZ_FLAG_HIT_SOLID, 0u) << "level geometry";
    // A later sighting farther ahead keeps the earlier end.
    kinds[0].CollideResponse(h, 1, &sws, 0.5f);
    EXPECT_FLOAT_EQ(h->life, 1.1f);
    EXPECT_FLOAT_EQ(h->remaining, 0.1f);
}

// Kind rows of the test's world objects: the base type they are counted under.
const xBaseKind kPlatformKind = {.name = "platform", .baseType = 6, .flags = XKIND_ENTITY};
const xBaseKind kSimpleKind = {.name = "simple", .baseType = 11, .flags = XKIND_ENTITY};
const xBaseKind kTriggerKind = {.name = "trigger", .baseType = 3, .flags = XKIND_ENTITY};

std::vector<uint32_t> sHeardEvents;
int32_t hearEvent(xBase*, xBase*, uint32_t event, const float*, xParamWidget, uint32_t) {
    sHeardEvents.push_back(event);
    return 1;
}

TEST_F(zNMEHazBasicTest, HitGoesOnlyFromClassTwoWithTheFlagToTheHurtableKinds) {
    struct row {
        const xBaseKind* kind;
        uint8_t baseTypeByte;
        int32_t cls;
        bool flag;
        bool hit;
        bool solid;
    };
    const row rows[] = {
        {&kPlatformKind, 6, 2, true, true, true},
        {&kSimpleKind, 11, 2, true, true, false}, // a simple object is hurt, not solid
        {&kPlatformKind, 6, 1, true, false, true},
        {&kPlatformKind, 6, 2, false, false, true},
        {&kTriggerKind, 6, 2, true, false, true},  // the byte says platform, the kind does not
        {&kPlatformKind, 43, 2, true, true, true}, // the kind says platform
        {nullptr, 6, 2, true, false, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << (r.kind ? r.kind->name : "none") << " class " << r.cls
                                        << " flag " << r.flag);
        HAZ_Reset();
        NMEC_SharedPoolsReset();
        sHeardEvents.clear();
        xEnt target = {};
        target.base.kind = r.kind;
        target.base.baseType = r.baseTypeByte;
        target.base.baseFlags = XBASE_ENABLED;
        target.base.eventFunc = hearEvent;
        xSweptSphere sws = {};
        sws.hit_ent = &target;
        zNMEHazard* h = flying();
        if (r.flag)
            h->flags |= HAZ_FLAG_HURTS_OBJECTS;
        kinds[0].CollideResponse(h, r.cls, &sws, 0.2f);
        EXPECT_EQ(sHeardEvents, r.hit ? std::vector<uint32_t>{58} : std::vector<uint32_t>{});
        EXPECT_EQ((h->flags & HAZ_FLAG_HIT_SOLID) != 0, r.solid);
    }
}

// An enemy that notes the damage it takes.
struct hurtEnemy : zNMECommon {
    std::vector<std::pair<int32_t, const xBase*>> hurt;
    hurtEnemy() {
        ent.base.kind = &zNMECommonKind;
        ent.base.baseType = BT_ENEMY;
    }
    void Damage(int32_t kind, const xBase* source, const xVec3*, int32_t, int32_t) override {
        hurt.push_back({kind, source});
    }
};

TEST_F(zNMEHazBasicTest, FriendlyFireHurtsAtOnceUnderAQuarterSecondAndOnlyEnemiesByKind) {
    struct row {
        float time;
        int32_t cls;
        bool enemyKind;
        size_t hurtNow;
    };
    const row rows[] = {
        {0.1f, 4, true, 1},  {0.2499f, 4, true, 1}, {0.25f, 4, true, 0}, // by delayed mail
        {0.1f, 2, true, 0},                                              // not the enemies' sweep
        {0.1f, 4, false, 0}, // the byte says enemy, the kind does not
    };
    xBase owner{};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "time " << r.time << " class " << r.cls);
        HAZ_Reset();
        NMEC_SharedPoolsReset();
        hurtEnemy enemy;
        if (!r.enemyKind)
            enemy.ent.base.kind = &kTriggerKind;
        xSweptSphere sws = {};
        sws.hit_ent = &enemy.ent;
        zNMEHazard* h = flying();
        h->owner = &owner;
        h->flags |= HAZ_FLAG_FRIENDLY_FIRE;
        kinds[0].CollideResponse(h, r.cls, &sws, r.time);
        ASSERT_EQ(enemy.hurt.size(), r.hurtNow);
        if (r.hurtNow != 0) {
            EXPECT_EQ(enemy.hurt[0].first, 12);
            EXPECT_EQ(enemy.hurt[0].second, &owner);
        }
    }
}

TEST_F(zNMEHazBasicTest, TheSimpleShadowIsAtFullOpacityAtTheCameraAndGoneBeyondTwenty) {
    RwTexture tex = {};
    kinds[0].shadowTexture = &tex;
    kinds[0].shadprops = &Basic::Shadow::shadProp_basic;
    kinds[0].wantModel = true;
    struct row {
        float distance;
        int alpha; // -1: no shadow
    };
    // 1 - d²/400 + 0.3, clamped to [0, 1], times 0.65 and 255.
    const row rows[] = {{0.0f, 165}, {10.0f, 165}, {15.0f, 122}, {19.9f, 51}, {20.5f, -1}};
    const xVec3 savedCam = globals.camera.mat.pos;
    for (const row& r : rows) {
        SCOPED_TRACE(r.distance);
        zNMEHazard* h = launch(kTypeA, 3.0f, {0, 0, 0});
        ASSERT_NE(h->model, nullptr);
        kinds[0].StdShadowSetup(h);
        ASSERT_NE(h->typdata.simpShad, nullptr);
        h->typdata.simpShad->alpha = 7;
        globals.camera.mat.pos = {r.distance, 0, 0};
        kinds[0].Stuff_Render(h, -1.0f);
        EXPECT_EQ(h->typdata.simpShad->alpha, r.alpha < 0 ? 7 : r.alpha);
        h->Discard();
        EXPECT_EQ(g_simpShadsInUseFlags[0], 0) << "given back by the clean-up";
    }
    globals.camera.mat.pos = savedCam;
    kinds[0].shadowTexture = nullptr;
}

TEST_F(zNMEHazBasicTest, TheCleanUpGivesEverySharedSlotBackAndFreesTheRecord) {
    kinds[0].wantModel = true;
    zNMEHazard* h = launch(kTypeA, 3.0f);
    h->typdata.parabola = NMEC_ParabolaReserve();
    h->typdata.simpShad = NMEC_SimpShadowCacheReserve();
    h->typdata.shadCache = NMEC_ShadowCacheReserve();
    ASSERT_EQ(g_parabInUseFlags[0] + g_simpShadsInUseFlags[0] + g_shadCachesInUseFlags[0], 3);
    h->Discard();
    EXPECT_EQ(g_parabInUseFlags[0] + g_simpShadsInUseFlags[0] + g_shadCachesInUseFlags[0], 0);
    EXPECT_EQ(h->model, nullptr);
    EXPECT_EQ(h->typdata.parabola, nullptr);
    EXPECT_EQ(h->flags, 0u);
}

TEST_F(zNMEHazBasicTest, LobbedProjectilesLookAlongTheirFlightTurningWithAge) {
    kinds[2].wantModel = true;
    zNMEHazard* h = launch(kTypeC, 2.0f);
    ASSERT_NE(h->model, nullptr);
    h->typdata.vel = {0, 0, 4};
    h->remaining = 2.0f - 0.25f; // a quarter turn at one turn a second
    kinds[2].LobOrientSpiral(h, 1.0f);
    const xMat4x3& m = *h->model->Mat;
    // The at row points along the flight; the quarter turn swaps right and up.
    EXPECT_NEAR(m.at.z, 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(m.right.y), 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(m.up.x), 1.0f, 1e-5f);
    h->typdata.vel = {0, 0, 0};
    h->model->Mat->right = {5, 5, 5};
    kinds[2].LobOrientSpiral(h, 1.0f);
    EXPECT_EQ(h->model->Mat->right.x, 5.0f) << "no velocity, no change";
}

TEST_F(zNMEHazBasicTest, ABubbleWakeSpawnsAtMostAHundredBubbles) {
    kinds[2].wantModel = true;
    zNMEHazard* h = launch(kTypeC, 2.0f);
    ASSERT_NE(h->model, nullptr);
    const xVec3 dir = {0, 0, 4};
    const uint32_t before = zParPTankBubblesSpawned();
    kinds[2].DisperseBubWake(h, 1.0f, &dir, 500);
    EXPECT_EQ(zParPTankBubblesSpawned() - before, 100u);
    kinds[2].DisperseBubWake(h, 1.0f, &dir, 16);
    EXPECT_EQ(zParPTankBubblesSpawned() - before, 116u);
}

// ---- Assets of the types, found at scene post-init ---------------------------------------------

class zNMEHazAssetsTest : public assetpack::fixture {
  protected:
    void SetUp() override {
        assetpack::fixture::SetUp();
        xModelInit();
        xModelPoolInit(8, 1);
        HAZ_RegisterTypes();
    }
    void TearDown() override {
        zMODHazard zmod;
        zmod.SceneFinish();
        for (zNMEHazardType* h : GlobalData::haztypeHandlers) {
            h->model = nullptr;
            h->shadowTexture = nullptr;
        }
        xModelInit();
        assetpack::fixture::TearDown();
    }
    static std::vector<uint8_t> ballModel() {
        return mdlWriteClump(mdlBall(0.5f, 4, 6, {200, 40, 40, 255}));
    }
    static std::vector<uint8_t> texture() {
        mdlTexture t;
        t.name = "fx_shadow_ball";
        t.width = t.height = 8;
        t.rgba.assign(8 * 8 * 4, 128);
        return mdlWriteTexDict({t});
    }
    void prepareScene() {
        zMODHazard zmod;
        zmod.ScenePrepare();
        zmod.ScenePostInit();
    }
};

TEST_F(zNMEHazAssetsTest, ModelsAreFoundAsModelsAndTheShadowAsATexture) {
    load({assetpack::asset("vq_gauntlet.dff", "MODL", ballModel()),
          assetpack::asset("fx_fling_v1_spitball.dff", "MODL", ballModel()),
          assetpack::asset("fx_shadow_ball", "RWTX", texture())},
         assetTypeHandlers);
    prepareScene();
    zNMEHazardType* charge = GlobalData::haztypeHandlers[HAZ_TYPE_GAUNTLET];
    ASSERT_NE(charge->model, nullptr);
    EXPECT_EQ(charge->model,
              xSTFindAssetOfType(xStrHash("vq_gauntlet.dff"), assetpack::code("MODL"), nullptr));
    EXPECT_EQ(charge->shadowTexture, nullptr) << "the charge has no shadow";
    zNMEHazardType* fling = GlobalData::haztypeHandlers[16];
    EXPECT_NE(fling->shadowTexture, nullptr);
    EXPECT_EQ(fling->shadowTexture,
              xSTFindAssetOfType(xStrHash("fx_shadow_ball"), assetpack::code("RWTX"), nullptr));
    // The fling blob scrolls its texture: the copy follows the geometry as loaded.
    ASSERT_NE(fling->uvinfo, nullptr);
    RpGeometry* g = RpAtomicGetGeometry(static_cast<RpAtomic*>(fling->model));
    EXPECT_EQ(fling->uvinfo->count, g->numVertices);
    ASSERT_NE(fling->uvinfo->uvCopy, nullptr);
    EXPECT_EQ(fling->uvinfo->uvCopy[2], g->texCoords[1].u);
    // The charge configures with its model, drawn in the main pass.
    HAZ_Reset();
    zNMEHazard* h = HAZ_Acquire();
    ASSERT_EQ(h->ConfigHelper(HAZ_TYPE_GAUNTLET), 1);
    ASSERT_NE(h->model, nullptr);
    EXPECT_EQ(static_cast<void*>(h->model->Atomic), charge->model);
    EXPECT_EQ(h->flags, 0x8381u);
    h->Discard();
}

// The scene's exit leaves no type holding the models and textures of its packs: a hazard
// configured before the next scene's set-up finds none rather than a freed one.
TEST_F(zNMEHazAssetsTest, TheScenesExitForgetsTheModelsAndShadowsItFound) {
    load({assetpack::asset("vq_gauntlet.dff", "MODL", ballModel()),
          assetpack::asset("fx_fling_v1_spitball.dff", "MODL", ballModel()),
          assetpack::asset("fx_shadow_ball", "RWTX", texture())},
         assetTypeHandlers);
    prepareScene();
    ASSERT_NE(GlobalData::haztypeHandlers[HAZ_TYPE_GAUNTLET]->model, nullptr);
    ASSERT_NE(GlobalData::haztypeHandlers[16]->shadowTexture, nullptr);
    zMODHazard zmod;
    zmod.SceneFinish();
    for (int32_t t = 0; t < HAZ_TYPE_COUNT; t++) {
        const zNMEHazardType* h = GlobalData::haztypeHandlers[t];
        if (h == nullptr)
            continue;
        EXPECT_EQ(h->model, nullptr) << "type " << t;
        EXPECT_EQ(h->shadowTexture, nullptr) << "type " << t;
    }
    HAZ_Reset();
    zNMEHazard* h = HAZ_Acquire();
    EXPECT_EQ(h->ConfigHelper(HAZ_TYPE_GAUNTLET), 0);
    h->Discard();
}

TEST_F(zNMEHazAssetsTest, AssetsOfAnotherKindOrCutShortAreMissing) {
    std::vector<uint8_t> cut = ballModel();
    cut.resize(cut.size() / 2);
    load({assetpack::asset("vq_gauntlet.dff", "SND ", ballModel()),
          assetpack::asset("fx_generic_ball.dff", "MODL", cut),
          assetpack::asset("fx_fling_v1_spitball.dff", "MODL", ballModel()),
          assetpack::asset("fx_shadow_ball", "SND ", texture()),
          assetpack::asset("shrap_turret_projboom", "SHRP", {}),
          assetpack::asset("frag_fx_phlegm", "SHRP", std::vector<uint8_t>(8, 0))},
         assetTypeHandlers);
    prepareScene();
    // Shrapnel of no bytes is missing; the other is kept by its id.
    EXPECT_EQ(HAZ_ShrapnelId(1), 0u);
    EXPECT_EQ(HAZ_ShrapnelId(2), xStrHash("frag_fx_phlegm"));
    EXPECT_EQ(HAZ_ShrapnelId(0), 0u);
    EXPECT_EQ(HAZ_ShrapnelId(14), 0u);
    EXPECT_EQ(GlobalData::haztypeHandlers[HAZ_TYPE_GAUNTLET]->model, nullptr);
    EXPECT_EQ(GlobalData::haztypeHandlers[0]->model, nullptr);
    EXPECT_EQ(GlobalData::haztypeHandlers[16]->shadowTexture, nullptr);
    EXPECT_NE(GlobalData::haztypeHandlers[16]->model, nullptr);
    // Without its model the charge fails to configure and is discarded unseen.
    HAZ_Reset();
    zNMEHazard* h = HAZ_Acquire();
    EXPECT_EQ(h->ConfigHelper(HAZ_TYPE_GAUNTLET), 0);
    EXPECT_NE(GlobalData::haztypeHandlers[HAZ_TYPE_GAUNTLET]->flags & 0x80, 0);
    EXPECT_NE(h->flags & HAZ_FLAG_DISCARD, 0u);
    zMODHazard_Timestep(kDt);
    EXPECT_EQ(h->flags, 0u);
}

// ---- The gauntlet charge ---------------------------------------------------------------------

class zNMEHazPlyrBangTest : public fixture {
  protected:
    zGlobalSettings savedSettings = {};
    void SetUp() override {
        fixture::SetUp();
        GlobalData::haztypeHandlers[HAZ_TYPE_GAUNTLET]->model = ball->atomic;
        for (xFXRing& r : ringlist)
            r.time = 0.0f;
        savedSettings = globals.player.g;
        globals.player.g.BBashGauntletBlastRadius = 4.0f;
        zEntPlayerKillGauntlet();
    }
    void TearDown() override {
        zEntPlayerKillGauntlet();
        globals.player.g = savedSettings;
        GlobalData::haztypeHandlers[HAZ_TYPE_GAUNTLET]->model = nullptr;
        fixture::TearDown();
    }
    int activeRings() const {
        int n = 0;
        for (const xFXRing& r : ringlist)
            n += r.time > 0.0f ? 1 : 0;
        return n;
    }
    static bool live(const zNMEHazard* h) { return (h->flags & HAZ_FLAG_INUSE) != 0; }
};

TEST_F(zNMEHazPlyrBangTest, WithoutItsModelNoGauntletStartsAndNothingPointsIntoThePool) {
    GlobalData::haztypeHandlers[HAZ_TYPE_GAUNTLET]->model = nullptr;
    xEnt post{};
    EXPECT_EQ(zEntPlayerGauntletSetup(&post), 0u);
    EXPECT_EQ(sGauntletHaz, nullptr);
    EXPECT_EQ(GlobalData::cnt_activehaz, 0);
    EXPECT_EQ(GlobalData::hazards[0].flags, 0u);
    // With the model back the next bash makes its charge.
    GlobalData::haztypeHandlers[HAZ_TYPE_GAUNTLET]->model = ball->atomic;
    EXPECT_EQ(zEntPlayerGauntletSetup(&post), 1u);
    EXPECT_NE(sGauntletHaz, nullptr);
}

TEST_F(zNMEHazPlyrBangTest, TheChargeConfiguresWithItsModelUpdatesAndFiveSeconds) {
    zNMEHazard* h = HAZ_Acquire();
    ASSERT_EQ(h->ConfigHelper(HAZ_TYPE_GAUNTLET), 1);
    EXPECT_EQ(h->flags & 0x8380u, 0x8380u);
    EXPECT_FLOAT_EQ(h->remaining, 5.0f);
    EXPECT_EQ(h->typdata.gauntlet.state, 0);
    EXPECT_EQ(h->typdata.gauntlet.size[2], 2.25f);
    ASSERT_NE(h->model, nullptr);
    EXPECT_EQ(h->model->Atomic, ball->atomic);
}

// A charge stuck 0.5 above the middle of an entity turned a quarter about the vertical and
// standing at (2, 1, 3), on a 1 s fuse, stepped in 64ths of a second (exact in floats).
TEST_F(zNMEHazPlyrBangTest,
       AStuckChargeFollowsItsEntityGoesOffAtTheEndOfItsFuseAndEndsHalfASecondOn) {
    constexpr float dt = 1.0f / 64.0f;
    xMat4x3 ownerMat = g_I3;
    ownerMat.right = {0, 0, -1};
    ownerMat.at = {1, 0, 0};
    ownerMat.pos = {2, 1, 3};
    xModelInstance ownerModel{};
    ownerModel.Mat = &ownerMat;
    xEnt owner{};
    owner.model = &ownerModel;

    ASSERT_EQ(zEntPlayerGauntletSetup(&owner), 1u);
    zNMEHazard* h = sGauntletHaz;
    h->typdata.gauntlet.offset = {1, 0.5f, 0};
    h->Start(&ownerMat.pos, 1.0f);

    int frames = 0;
    while (zEntPlayerFX::GauntletExplosion::Exploding == 0 && frames < 120) {
        zMODHazard_Timestep(dt);
        frames++;
        // Its local (1, 0.5, 0) is along the entity's right row, (0, 0, -1).
        EXPECT_NEAR(h->pos.x, 2.0f, 1e-5f);
        EXPECT_NEAR(h->pos.y, 1.5f, 1e-5f);
        EXPECT_NEAR(h->pos.z, 2.0f, 1e-5f);
        EXPECT_NEAR(h->model->Mat->pos.z, 2.0f, 1e-5f);
        EXPECT_EQ(sGauntletBlastRadius, 0.0f);
    }
    // The first update with 0.05 s or less left goes off: 1 - 61/64 (the 62nd).
    EXPECT_EQ(frames, 62);
    EXPECT_EQ(activeRings(), 2);
    EXPECT_EQ(h->model->Alpha, 0.0f);

    // Its life runs out: half a second with the blast live, then it is gone and the player's
    // gauntlet with it.
    int blastFrames = 0;
    while (live(h) && frames < 240) {
        zMODHazard_Timestep(dt);
        frames++;
        blastFrames += sGauntletBlastRadius == 4.0f ? 1 : 0;
    }
    EXPECT_FALSE(live(h));
    EXPECT_EQ(sGauntletHaz, nullptr);
    EXPECT_EQ(sGauntletBlastRadius, 0.0f);
    EXPECT_EQ(zEntPlayerFX::GauntletExplosion::Exploding, 0u);
    EXPECT_NEAR(blastFrames, 32, 1);
    // 64 frames of fuse, 32 of blast and the one that gives it back.
    EXPECT_EQ(frames, 97);
    EXPECT_EQ(GlobalData::cnt_activehaz, 0);
}

TEST_F(zNMEHazPlyrBangTest, AChargeWithoutAnEntitySpendsHalfASecondInItsBlastThenEndsTheGauntlet) {
    ASSERT_EQ(zEntPlayerGauntletSetup(nullptr), 1u);
    zNMEHazard* h = sGauntletHaz;
    const xVec3 at = {0, 2, 0};
    h->Start(&at, 0.1f);
    int frames = 0;
    int blastFrames = 0;
    while (live(h) && frames < 120) {
        zMODHazard_Timestep(kDt);
        frames++;
        blastFrames += sGauntletBlastRadius == 4.0f ? 1 : 0;
        EXPECT_EQ(zEntPlayerFX::GauntletExplosion::Exploding, 0u);
        EXPECT_EQ(h->pos.y, 2.0f) << "it does not move";
    }
    EXPECT_FALSE(live(h));
    EXPECT_EQ(sGauntletHaz, nullptr);
    EXPECT_EQ(activeRings(), 0);
    EXPECT_NEAR(blastFrames, 30, 1); // 0.5 s
    EXPECT_GE(frames, 36);           // 0.1 s, then 0.5 s
    EXPECT_LE(frames, 39);
}

TEST_F(zNMEHazPlyrBangTest, AFuseShorterThanTheExplosionWindowGoesOffOnTheFirstUpdate) {
    xMat4x3 ownerMat = g_I3;
    xModelInstance ownerModel{};
    ownerModel.Mat = &ownerMat;
    xEnt owner{};
    owner.model = &ownerModel;
    ASSERT_EQ(zEntPlayerGauntletSetup(&owner), 1u);
    sGauntletHaz->Start(&ownerMat.pos, 0.04f);
    zMODHazard_Timestep(kDt);
    EXPECT_EQ(zEntPlayerFX::GauntletExplosion::Exploding, 1u);
}

// The charge blinks red, faster as its fuse runs out.
TEST_F(zNMEHazPlyrBangTest, TheChargesRedFallsAt125ASecondWithTwoSecondsLeft) {
    xMat4x3 ownerMat = g_I3;
    xModelInstance ownerModel{};
    ownerModel.Mat = &ownerMat;
    xEnt owner{};
    owner.model = &ownerModel;
    ASSERT_EQ(zEntPlayerGauntletSetup(&owner), 1u);
    xModelInstance& charge = *sGauntletHaz->model;
    charge.RedMultiplier = 1.0f;
    sGauntletHaz->Start(&ownerMat.pos, 2.0f);
    zMODHazard_Timestep(0.1f);
    EXPECT_NEAR(charge.RedMultiplier, 1.0f - 1.25f * 0.1f, 1e-5f);
    EXPECT_EQ(charge.GreenMultiplier, 0.0f);
    EXPECT_EQ(charge.BlueMultiplier, 0.0f);
    // Faded below 0.4, it ticks and comes back to full red.
    charge.RedMultiplier = 0.3f;
    zMODHazard_Timestep(0.1f);
    EXPECT_EQ(charge.RedMultiplier, 1.0f);
    // With half a second left it falls at 5 a second.
    sGauntletHaz->remaining = 0.5f;
    zMODHazard_Timestep(0.01f);
    EXPECT_NEAR(charge.RedMultiplier, 1.0f - 5.0f * 0.01f, 1e-5f);
}

TEST_F(zNMEHazPlyrBangTest, TheChargeIsDrawnOnceInTheMainPassAfterItsFirstUpdate) {
    ASSERT_EQ(zEntPlayerGauntletSetup(nullptr), 1u);
    zNMEHazard* h = sGauntletHaz;
    const xVec3 at = {0, 1, 0};
    h->Start(&at, 3.0f);
    // The post pass holds the hazards without the main-pass flag: the charge is not among them.
    zMODHazard_Timestep(kDt);
    EXPECT_EQ(h->flags & (HAZ_FLAG_FIRSTFRAME | HAZ_FLAG_FIRST_PASS | HAZ_FLAG_VISIBLE),
              HAZ_FLAG_FIRST_PASS | HAZ_FLAG_VISIBLE);
    zMODHazard zmod;
    zmod.Render(); // draws through the shared model drawing without a camera: nothing breaks
    zmod.PostRender();
    EXPECT_TRUE(live(h));
}

} // namespace
