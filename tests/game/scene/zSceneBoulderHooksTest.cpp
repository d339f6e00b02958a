// Boulders and their generators with the game's services as the scene installs them: the
// player hurt by a boulder he meets (sliding breaks it), the rolling ball he rides, buttons
// pressed and paddles turned by balls, the bowl ball popping on enemies the bowl can hurt,
// and a throw that leads the player by the last frame's time. Objects of another kind where a
// button, a paddle or an enemy is looked for are passed by.
#include "game/scene/zSceneObjTypes.h"

#include "core/base/xBaseKind.h"
#include "core/entity/boulderFixture.h"
#include "core/entity/xBoulderGenerator.h"
#include "core/entity/xEntMotion.h"
#include "core/mem/xMemMgr.h"
#include "game/enemy/zNMECommon.h"
#include "game/entity/zEntButton.h"
#include "game/entity/zPlatform.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerBoulder.h"
#include "game/player/zEntPlayerSlide.h"
#include "game/scene/zScene.h"
#include "game/zGame.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace qv27test;

namespace {

constexpr float kDt = 1.0f / 60.0f;

// An entity the collision finds in the main grid at `at` with a sphere of radius `r`, of the
// collision type the boulder's pass sorts into its dynamic or enemy range.
void fileAt(xEnt& e, const xVec3& at, float r, uint8_t type, xGrid* grid) {
    xBoundMakeSphere(e.bound, at, r);
    e.bound.mat = nullptr;
    e.boundUpdate = nullptr;
    e.collisionType = type;
    e.collCheckMask = 0x1C;
    e.collPenMask = 0x10;
    xQuickCullForEverything(&e.bound.qcd);
    if (e.gridBound.grid != nullptr) { // filed by its own set-up
        xGridUpdate(grid, &e);
        return;
    }
    e.gridBound.data = &e;
    e.gridBound.gx = e.gridBound.gz = -1;
    xGridAdd(grid, &e);
}

// An enemy whose damage is only counted.
struct countedEnemy : zNMECommon {
    int32_t hurt = 0;
    void Damage(int32_t, const xBase*, const xVec3*, int32_t, int32_t) override { hurt++; }
};

// A kind row of no game kind, whose base-type byte says whatever the test asks.
const xBaseKind kButtonByteKind = {
    .name = "button byte", .baseType = BT_BUTTON, .flags = XKIND_ENTITY};
const xBaseKind kPlatformByteKind = {
    .name = "platform byte", .baseType = BT_PLATFORM, .flags = XKIND_ENTITY};
const xBaseKind kEnemyByteKind = {
    .name = "enemy byte", .baseType = BT_ENEMY, .flags = XKIND_ENTITY};

class zSceneBoulderHooksTest : public boulderWorld {
  protected:
    int level = 0;
    zPlayerGlobals savedPlayer{};
    int32_t savedCurrent = 0;
    float savedElapsed = 0.0f;
    xEnt playerEnt{};
    xEntFrame playerFrame{};
    xModelInstance playerModel{};
    xMat4x3 playerMat{};

    void SetUp() override {
        OSInit();
        xMemInit();
        level = xMemPushBase();
        boulderWorld::SetUp();
        savedPlayer = globals.player;
        savedCurrent = gCurrentPlayer;
        savedElapsed = gRealTimeElapsed;
        gCurrentPlayer = 0;
        // The player standing at the origin with 3 health and no cool-down.
        playerMat = g_I3;
        playerModel.Mat = &playerMat;
        playerEnt.model = &playerModel;
        playerEnt.frame = &playerFrame;
        playerFrame.transform = g_I3;
        xBoundMakeSphere(playerEnt.bound, {0, 0, 0}, 0.5f);
        zPlayerGlobals& p = globals.player;
        p.ent = &playerEnt;
        p.currentCharData = &p.tamblorData;
        p.tamblorData.Health = 3;
        p.tamblorData.MaxHealth = 3;
        p.damageTimer = 0.0f;
        p.controlGraceTime = 0.0f;
        p.controlOwner = 0;
        p.g.DamageTimeHit = 0.5f;
        p.slideTrackFlags = 0;
        p.bubbleBowlBall[0] = p.bubbleBowlBall[1] = nullptr;
        p.powerUp[ZPLAYER_POWERUP_MACHOBOWL] = 0;
        tslide_ground = 0;
        boulderVehicle = nullptr;
    }
    void TearDown() override {
        xBoulderGeneratorSetGameHooks({});
        boulderVehicle = nullptr;
        tslide_ground = 0;
        globals.player = savedPlayer;
        gCurrentPlayer = savedCurrent;
        gRealTimeElapsed = savedElapsed;
        boulderWorld::TearDown();
        xMemPopBase(level);
    }
    int32_t health() const { return globals.player.tamblorData.Health; }
    // The bowl ball in play at `at`, rolling at `vel`, with a life time left to cut.
    xEntBoulder& bowlBall(const xVec3& at, const xVec3& vel, uint32_t flags) {
        boulderParams p;
        p.pos = at;
        p.radius = 0.5f;
        p.flags = flags | XBOULDER_LIFE_TIME;
        p.life_time = 10.0f;
        xEntBoulder& b = boulder(xStrHash("BUBBLEBOWL"), p);
        b.vel = vel;
        b.life_timer = 10.0f;
        b.ent.update = xEntBoulder_Update; // thrown: in play
        globals.player.bubbleBowlBall[0] = &b;
        return b;
    }
};

} // namespace

// A boulder that hurts the player: one he slides into hurts him and breaks; one he walks
// into hurts him with a knock-back and stays.
TEST_F(zSceneBoulderHooksTest, ASlidingPlayerBreaksAHurtingBoulderAWalkingOneIsKnockedBack) {
    const struct {
        const char* what;
        uint32_t trackFlags;
        bool stays;
    } cases[] = {{"sliding", 1, false}, {"walking", 0, true}};
    uint32_t id = 10;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        boulderParams p;
        p.pos = {1.2f, 0, 0};
        p.flags = XBOULDER_HURTS_PLAYER;
        xEntBoulder& b = boulder(id++, p);
        zSceneInstallBoulderHooks();
        globals.player.tamblorData.Health = 3;
        globals.player.damageTimer = 0.0f;
        globals.player.slideTrackFlags = k.trackFlags;
        xEntCollis coll{};
        coll.dyn_start = 6;
        coll.dyn_end = 7;
        coll.colls[6].flags = XCOLLIS_HIT;
        coll.colls[6].optr = &b.ent;
        coll.colls[6].norm = {-1, 0, 0};
        xEntBoulder_ApplyForces(&coll);
        EXPECT_EQ(health(), 2);
        EXPECT_EQ(inPlay(b), k.stays);
    }
}

// A hurting boulder that strikes the ball the player rides hurts the player.
TEST_F(zSceneBoulderHooksTest, ABoulderStrikingTheRiddenBallHurtsThePlayer) {
    boulderParams p;
    p.pos = {0, 0, 0};
    p.flags = XBOULDER_HURTS_PLAYER;
    xEntBoulder& rock = boulder(1, p);
    p.flags = 0;
    p.pos = {1.9f, 0, 0};
    xEntBoulder& ridden = boulder(2, p);
    zSceneInstallBoulderHooks();
    rock.vel = {3, 0, 0};
    update(rock, &scene, kDt);
    EXPECT_EQ(health(), 3) << "not while the ball is no vehicle";
    boulderVehicle = &ridden;
    globals.player.damageTimer = 0.0f;
    rock.vel = {3, 0, 0};
    update(rock, &scene, kDt);
    EXPECT_EQ(health(), 2);
}

// A boulder rolling into a button presses it; an object whose base-type byte says button but
// whose kind is another is left alone.
TEST_F(zSceneBoulderHooksTest, ABoulderPressesTheButtonItRollsInto) {
    std::vector<uint8_t> asset(ZBUTTON_ASSET_SIZE);
    xEntAsset* a = reinterpret_cast<xEntAsset*>(asset.data());
    a->base.id = 500;
    a->base.baseType = BT_BUTTON;
    a->base.baseFlags = XBASE_ENABLED;
    a->flags = XENT_VISIBLE;
    for (int i = 0; i < 3; i++)
        a->scale[i] = 1.0f;
    *reinterpret_cast<be<uint32_t>*>(asset.data() + 100) = 0x8; // pressed by boulders
    xEntMotionAsset* m = reinterpret_cast<xEntMotionAsset*>(asset.data() + ZBUTTON_MOTION_OFFSET);
    m->type = XENTMOTION_TYPE_MECH;
    m->mech.type = XENTMOTION_MECH_SLIDE;
    m->mech.flags = XENTMOTION_MECH_RETURN;
    m->mech.sldAxis = 1;
    m->mech.sldDist = -0.3f;
    m->mech.sldTime = 0.25f;
    _zEntButton button{};
    zEntButton_Init(&button, xAssetView(asset.data(), static_cast<uint32_t>(asset.size())));
    xEnt& e = button.ent.ent;
    e.base.kind = &zEntButtonKind;
    xMat4x3 mat = g_I3;
    xModelInstance model{};
    model.Mat = &mat;
    model.Scale = {1.0f, 1.0f, 1.0f};
    e.model = &model;
    zEntButton_Reset(&button, nullptr);
    zEntButton_Setup(&button, nullptr);
    fileAt(e, {1.25f, 0, 0}, 0.3f, XENT_COLLTYPE_DYNAMIC, &colls_grid);
    ASSERT_EQ(button.state, ZBUTTON_STATE_UP);

    auto other = std::make_unique<xEnt>();
    other->base.kind = &kButtonByteKind;
    other->base.baseType = BT_BUTTON;
    fileAt(*other, {-1.25f, 0, 0}, 0.3f, XENT_COLLTYPE_DYNAMIC, &colls_grid);

    boulderParams p;
    xEntBoulder& b = boulder(1, p);
    zSceneInstallBoulderHooks();
    b.vel = {-6, 0, 0};
    update(b, &scene, kDt);
    EXPECT_EQ(button.state, ZBUTTON_STATE_UP) << "the other object is no button";
    b.ent.bound.sph.center = {0, 0, 0};
    b.ent.frame->transform.pos = {0, 0, 0};
    b.vel = {6, 0, 0};
    update(b, &scene, kDt);
    EXPECT_EQ(button.state, ZBUTTON_STATE_GOING_DOWN);
    xGridRemove(&e.gridBound);
    xGridRemove(&other->gridBound);
}

// The bowl ball turns a paddle that takes balls (platform flag 0x10) where it meets it; a
// paddle without the flag, and a platform byte on another kind, are left alone.
TEST_F(zSceneBoulderHooksTest, TheBowlBallTurnsOnlyAPaddleThatTakesBalls) {
    for (const bool takes : {true, false}) {
        SCOPED_TRACE(takes);
        TearDown(); // a fresh world for each
        SetUp();
        std::vector<uint8_t> asset(ZPLATFORM_ASSET_SIZE);
        xEntAsset* a = reinterpret_cast<xEntAsset*>(asset.data());
        a->base.id = 600;
        a->base.baseType = BT_PLATFORM;
        a->base.baseFlags = XBASE_ENABLED;
        a->flags = XENT_VISIBLE;
        a->moreFlags = XENT_HITTABLE;
        for (int i = 0; i < 3; i++)
            a->scale[i] = 1.0f;
        asset[80] = ZPLATFORM_PADDLE;
        *reinterpret_cast<be<uint16_t>*>(&asset[82]) =
            static_cast<uint16_t>(ZPLATFORM_ASSET_SOLID | (takes ? 0x10 : 0));
        // Orientations 0, 90, 180 and 270, one full turn, starting at the second, turning
        // either way at 90 degrees a second.
        *reinterpret_cast<be<int32_t>*>(&asset[84]) = 1;
        *reinterpret_cast<be<int32_t>*>(&asset[88]) = 4;
        *reinterpret_cast<be<float>*>(&asset[92]) = 360.0f;
        for (int i = 0; i < 6; i++)
            *reinterpret_cast<be<float>*>(&asset[96 + 4 * i]) = 90.0f * static_cast<float>(i);
        *reinterpret_cast<be<uint32_t>*>(&asset[120]) = ZPADDLE_FORWARD | ZPADDLE_BACKWARD;
        *reinterpret_cast<be<float>*>(&asset[124]) = 90.0f;
        zPlatform plat{};
        plat.ent.ent.base.kind = &zPlatformKind;
        xMat4x3 mats[3] = {g_I3, g_I3, g_I3};
        xModelInstance model{};
        model.Mat = mats;
        model.Scale = {1.0f, 1.0f, 1.0f};
        model.Alpha = 1.0f;
        zPlatform_Init(&plat, xAssetView(asset.data(), static_cast<uint32_t>(asset.size())));
        xEnt& e = plat.ent.ent;
        e.base.kind = &zPlatformKind;
        e.model = &model;
        xBoundMakeSphere(e.bound, {0, 0, 0}, 1.0f);
        e.bound.mat = nullptr;
        zPlatform_Reset(&plat, &scene);
        zPlatform_Setup(&plat, &scene);
        fileAt(e, {0, 0, 0}, 1.0f, XENT_COLLTYPE_DYNAMIC, &colls_grid);
        zPlatform_Update(&e, &scene, kDt); // standing still at its orientation
        ASSERT_EQ(plat.ctr, 1);
        ASSERT_EQ(plat.state, 0);

        auto other = std::make_unique<xEnt>();
        other->base.kind = &kPlatformByteKind;
        other->base.baseType = BT_PLATFORM;
        other->extraFlags = XENT_HITTABLE;
        fileAt(*other, {0.5f, 0, 1.2f}, 0.3f, XENT_COLLTYPE_DYNAMIC, &colls_grid);

        // Pushed along +z on its +x +z side: a turn forward.
        xEntBoulder& ball = bowlBall({0.5f, 0, 0.6f}, {0, 0, 1}, 0);
        zSceneInstallBoulderHooks();
        update(ball, &scene, kDt);
        EXPECT_EQ(plat.state, takes ? 2 : 0); // 2: turning
        xGridRemove(&e.gridBound);
        xGridRemove(&other->gridBound);
        zPlatform_SceneExit();
    }
}

// The bowl ball that damages enemies pops (its life cut to 0.05 s) on an enemy the bowl can
// hurt (vulnerability flag 0x100000), not on one it cannot; an object that only says enemy
// in its base-type byte is not read as one.
TEST_F(zSceneBoulderHooksTest, TheBowlBallPopsOnAnEnemyTheBowlCanHurt) {
    const struct {
        const char* what;
        uint32_t vuln;
        float life;
    } cases[] = {
        {"the bowl hurts it", NME_VULN_ANY | 0x100000u, 0.05f},
        {"the bowl does not", NME_VULN_ANY, 10.0f - kDt},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        TearDown(); // a fresh world for each
        SetUp();
        countedEnemy enemy;
        enemy.typeId = 20;
        enemy.flg_vuln = k.vuln;
        enemy.ent.base.kind = &zNMECommonKind;
        enemy.ent.base.baseType = BT_ENEMY;
        fileAt(enemy.ent, {0.9f, 0, 0}, 0.5f, XENT_COLLTYPE_NPC, &npcs_grid);
        auto other = std::make_unique<xEnt>();
        other->base.kind = &kEnemyByteKind;
        other->base.baseType = BT_ENEMY;
        fileAt(*other, {-0.9f, 0, 0}, 0.5f, XENT_COLLTYPE_NPC, &npcs_grid);

        xEntBoulder& ball = bowlBall({0, 0, 0}, {0.5f, 0, 0}, XBOULDER_DAMAGE_ENEMIES);
        zSceneInstallBoulderHooks();
        update(ball, &scene, kDt);
        EXPECT_EQ(enemy.hurt, 1);
        EXPECT_NEAR(ball.life_timer, k.life, 1e-5f);
        xGridRemove(&enemy.ent.gridBound);
        xGridRemove(&other->gridBound);
    }
}

// "Launch Boulder At Player" leads the player by his last frame's motion over the last frame's
// real elapsed time: moving 0.1 a frame, he is aimed at 0.1 / elapsed x the flight time ahead.
TEST_F(zSceneBoulderHooksTest, AThrowAtThePlayerLeadsHimByTheLastFramesTime) {
    zSceneObjSlot slots[64] = {};
    zSceneObjHashtableInit(slots, 64);
    boulderParams bp;
    bp.gravity = 10.0f;
    xEntBoulder& rock = boulder(1, bp);
    zSceneObjHashtableAdd(1, &rock.ent.base);
    // The spawn point: an entity whose model stands at the origin.
    xEnt spawn{};
    spawn.base.id = 0x5350;
    spawn.base.baseFlags = XBASE_IS_ENTITY;
    xMat4x3 spawnMat = g_I3;
    xModelInstance spawnModel{};
    spawnModel.Mat = &spawnMat;
    spawn.model = &spawnModel;
    zSceneObjHashtableAdd(spawn.base.id, &spawn.base);

    std::vector<uint8_t> bytes(sizeof(xBoulderGeneratorAsset) + sizeof(xLinkAsset));
    xBoulderGeneratorAsset* a = reinterpret_cast<xBoulderGeneratorAsset*>(bytes.data());
    a->id = 0x6E6;
    a->baseType = 54;
    a->linkCount = 1;
    a->baseFlags = 1;
    a->type = xStrHash("game_object:BoulderGenerator");
    a->object = spawn.base.id;
    xLinkAsset* link = reinterpret_cast<xLinkAsset*>(bytes.data() + sizeof(xBoulderGeneratorAsset));
    link->srcEvent = 1;
    link->dstEvent = 307; // owns the boulder
    link->dstAssetID = 1;
    zSceneInstallBoulderHooks();
    xBoulderGenerator gen{};
    gen.base.kind = &xBoulderGeneratorKind;
    xBoulderGenerator_Init(gen.base, xAssetView(bytes.data(), static_cast<uint32_t>(bytes.size())));
    xBoulderGenerator_Setup(&gen);
    ASSERT_EQ(gen.num_boulders, 1);

    playerMat.pos = {4, 0, 0};
    playerFrame.positionDelta = {0.1f, 0, 0};
    const struct {
        float elapsed;
        float velX; // (4 + 0.1 / elapsed x 1 s) / 1 s
    } cases[] = {{1.0f / 30.0f, 7.0f}, {1.0f / 20.0f, 6.0f}, {0.1f, 5.0f}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.elapsed);
        gRealTimeElapsed = k.elapsed;
        const float param[4] = {1.0f, 1.0f, 0.0f, 0.0f}; // 1 s of flight, a full lead
        xBoulderGenerator_EventCB(nullptr, &gen.base, 372, param, xParamWidget::none(), 0);
        EXPECT_NEAR(rock.vel.x, k.velX, 1e-3f);
        EXPECT_NEAR(rock.vel.y, 5.0f, 1e-3f); // level target, 1 s under gravity 10
    }
    zSceneObjHashtableExit();
}
