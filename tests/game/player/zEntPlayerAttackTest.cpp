// The player's attacks: what an attack volume does to each kind of thing it touches, the
// reflection of enemy projectiles, the gauntlet and the bowl's lightning targets, the checks and
// callbacks of both characters' attack states, and the attack steps of the player update.
#include "game/player/zEntPlayerAttack.h"

#include "core/anim/xAnim.h"
#include "core/base/xBaseKind.h"
#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"
#include "core/entity/xEntBoulder.h"
#include "core/event/xEvent.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMEHazBasic.h"
#include "game/enemy/zNMEHazard.h"
#include "game/entity/zEntButton.h"
#include "game/entity/zLightning.h"
#include "game/entity/zPlatform.h"
#include "game/entity/zThrown.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerBowl.h"
#include "game/player/zEntPlayerFX.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/player/zEntPlayerPhysics.h"
#include "game/player/zEntPlayerSound.h"
#include "game/player/zEntPlayerUpdate.h"
#include "game/scene/zScene.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "platform/pad/iPad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// One event delivery as the handler saw it: the receiving object's id, the event code, and whether
// a parameter block came with it.
struct Received {
    uint32_t id;
    uint32_t event;
    bool params;
};
// Shared log for every handler call in the process. SetUp clears it, and tests clear it again
// between phases so that countOf only sees the phase under check.
std::vector<Received> gReceived;

// Event handler installed on every target and rumble object. It logs the receiver (`to`), not the
// sender, so a count keyed by a target's id means that target was told. It returns 1 for every
// event.
int32_t record(xBase*, xBase* to, uint32_t event, const float* param, xParamWidget, uint32_t) {
    gReceived.push_back({to->id, event, param != nullptr});
    return 1;
}

// Counts the log entries that match both id and event. A repeated delivery counts twice, so an
// expectation of 1 also proves the event was not sent again.
int countOf(uint32_t id, uint32_t event) {
    int n = 0;
    for (const Received& r : gReceived)
        n += r.id == id && r.event == event ? 1 : 0;
    return n;
}

// Enemy record whose Damage only notes the last kind and how many calls came. healthyAnswer lets a
// test say whether a struck enemy still reports healthy; the bash and cartwheel tests set it to 0
// for an enemy the strike kills.
class FakeEnemy : public zNMECommon {
  public:
    int32_t damageKind = -1;
    int32_t damageCount = 0;
    uint32_t healthyAnswer = 1;
    void Damage(int32_t kind, const xBase*, const xVec3*, int32_t, int32_t) override {
        damageKind = kind;
        damageCount++;
    }
    uint32_t IsHealthy() override { return healthyAnswer; }
};

// Makes an entity that attacks can reach: shown, with a model, a sphere bound and events.
void makeTarget(xEnt& e, uint32_t id, uint8_t baseType, const xVec3& at, float r,
                xModelInstance& model, xMat4x3& mat) {
    e.base.id = id;
    e.base.baseType = baseType;
    e.base.baseFlags = XBASE_IS_ENTITY | XBASE_ENABLED;
    e.base.eventFunc = record;
    e.flags = XENT_VISIBLE;
    // Clears the matrix to an axis-aligned orientation at `at`. The model keeps a pointer to the
    // caller's matrix, so `mat` and `model` must outlive the entity.
    mat = {};
    mat.right = {1.0f, 0.0f, 0.0f};
    mat.up = {0.0f, 1.0f, 0.0f};
    mat.at = {0.0f, 0.0f, 1.0f};
    mat.pos = at;
    model.Mat = &mat;
    e.model = &model;
    // The sphere bound has the same centre as the matrix. Every overlap below is worked out from
    // these centres and radii, for example (1, 0.5, 0) with radius 0.5 against an attack at (0.8,
    // 0.5, 0) with radius 0.5.
    xBoundMakeSphere(e.bound, at, r);
    // One kind record shared by every enemy target. Only BT_ENEMY targets get it, so other base
    // types keep whatever kind the test sets. The impostor test shows that an enemy base type
    // carrying another kind's record is not treated as an enemy.
    static const xBaseKind enemyKind = {.name = "test enemy", .flags = XKIND_ENTITY | XKIND_NPC};
    if (baseType == BT_ENEMY)
        e.base.kind = &enemyKind;
}

// The charge as its own Configure sets it up, without the model the tests have no pack for.
int32_t chargeWithoutModel(zNMEHazard& h) {
    // Stands in for the gauntlet's configure step. The flag bits and the 5.0 left are taken as
    // given; a later start at the hand overwrites `remaining` with BBashGauntletDelay, as the
    // gauntlet-touch test expects.
    h.flags |= 0x8380;
    h.remaining = 5.0f;
    return 1;
}

// Each test runs against shared globals and module statics. SetUp snapshots what it overwrites and
// zeroes the attack module's state; TearDown restores the snapshot and clears every static that
// may point into test-local objects.
class zEntPlayerAttackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The whole zPlayerGlobals is copied here and copied back in TearDown. Tests can therefore
        // write power-ups, carry ranges and tuning values in `g` without touching later tests.
        saved = globals.player;
        savedPad = globals.pad[0];
        savedScene = globals.sceneCur;
        // Pad 0 now points at the fixture's pad. Tests drive `held` and `pressed` directly, and
        // the real pad pointer comes back in TearDown.
        globals.pad[0] = &pad;
        gReceived.clear();
        // Player 0 is the first character. Tests of the second character's checks set 1
        // themselves.
        gCurrentPlayer = 0;
        zPlayerGlobals& p = globals.player;
        for (uint8_t& l : p.powerUp)
            l = 0;
        p.controlOwner = 0;
        p.bubbleBowlBall[0] = p.bubbleBowlBall[1] = nullptr;
        // The player is id 1 at the origin with radius 0.5, facing +z. The frame's transform is a
        // copy taken here, so a test that later moves playerMat must also move frame.transform
        // when the code reads the frame.
        makeTarget(player, 1, BT_PLAYER, {0.0f, 0.0f, 0.0f}, 0.5f, playerModel, playerMat);
        player.frame = &frame;
        frame.transform = playerMat;
        player.collis = &collis;
        collis = {};
        p.ent = &player;
        p.modelTamblor = &playerModel;
        p.modelDorrel = nullptr;
        // The hazard pool is emptied and its types registered before the gauntlet's configure step
        // is swapped for chargeWithoutModel. The swap lets a gauntlet hazard be acquired with no
        // model pack loaded.
        HAZ_Reset();
        HAZ_RegisterTypes();
        HAZ_RegisterConfigure(HAZ_TYPE_GAUNTLET, chargeWithoutModel);
        sGauntletHaz = nullptr;
        sGauntletBoundHit = 0;
        sGauntletStartHaz = 0;
        sGauntletBlastRadius = 0.0f;
        // Pool, head, tail and count are reset together. The bowl list code reads all four, and a
        // stale head pointing into a cleared pool would break the list.
        for (zEntPlayerBowlTarget& t : zEntPlayerBowlTargetPool)
            t = {};
        sBowlTargetHead = sBowlTargetTail = nullptr;
        sNumActiveBowlTargets = 0;
        sBashSoundTimer = 0.0f;
        sStartBubbleBowlTimer = 0.0f;
        sPlayerIn = 0;
        gBashButton = gBowlButton = gCartwheelButton = 0;
        // Every player sound id is zeroed, so only a sound that soundRumble gives an id can start
        // a rumble in a test.
        for (auto& row : sPlayerSnd)
            for (uint32_t& id : row)
                id = 0;
        for (xBase*& r : sPlayerRumble)
            r = nullptr;
        sPlayerIgnoreSound = 0;
    }
    // TearDown clears more state than SetUp. It also resets stun rumbles, ring delay, the
    // cartwheel and bash flags, and the bowl wind-up, because those hold pointers to test-local
    // objects or state one test leaves for the next.
    void TearDown() override {
        // The gauntlet configure is cleared before the globals are restored and the pool is reset,
        // so no later hazard is configured by this fixture's function.
        HAZ_RegisterConfigure(HAZ_TYPE_GAUNTLET, nullptr);
        globals.player = saved;
        globals.pad[0] = savedPad;
        globals.sceneCur = savedScene;
        HAZ_Reset();
        sGauntletHaz = nullptr;
        sGauntletBoundHit = 0;
        sGauntletStartHaz = 0;
        for (zEntPlayerBowlTarget& t : zEntPlayerBowlTargetPool)
            t = {};
        sBowlTargetHead = sBowlTargetTail = nullptr;
        sNumActiveBowlTargets = 0;
        // These pointers lead into the fixture's `rumbles` vector, which is destroyed with the
        // fixture. Nulling them keeps later code from reaching freed objects.
        for (xBase*& r : sPlayerRumble)
            r = nullptr;
        for (auto& row : sPlayerSnd)
            for (uint32_t& id : row)
                id = 0;
        for (xBase*& r : stun_rumble)
            r = nullptr;
        gBashButton = gBowlButton = gCartwheelButton = 0;
        sRingDelay = 0.0f;
        cartwheel_first = 0;
        bbash_hit = 0;
        // A wind-up whose throw was decided holds back the cruise bubble's launch.
        sShouldBubbleBowl = 0;
    }

    // A rumble object that counts the rumbles a player sound starts.
    xBase* soundRumble(_tagePlayerSnd snd, uint32_t id) {
        // Gives the first character's slot for this sound an id, so playing the sound goes on to
        // its rumble object.
        sPlayerSnd[0][snd] = 0x1234;
        // A rumble object with the requested id and the logging handler. Each test here calls
        // soundRumble once, and the returned pointer is used to count that rumble's start events.
        rumbles.push_back({id, 91, 0, XBASE_ENABLED, nullptr, record, nullptr});
        sPlayerRumble[snd] = &rumbles.back();
        return &rumbles.back();
    }

    // Runs one attack volume against `victim`, which the test must set first. It builds a sphere
    // at `at` with radius `r` and passes it with the player and the attack kind.
    uint32_t collide(en_plyratak kind, const xVec3& at, float r) {
        xBound b = {};
        xBoundMakeSphere(b, at, r);
        // `hit` starts at 0, so the returned value reports only this single check against the
        // victim.
        AttackCheckData d = {&player, nullptr, &b, 0, kind};
        CheckObjectAgainstBound(victim, &d);
        return d.hit;
    }

    zPlayerGlobals saved;
    _tagxPad pad = {};
    _tagxPad* savedPad = nullptr;
    zScene* savedScene = nullptr;
    xEnt player = {};
    xModelInstance playerModel = {};
    xMat4x3 playerMat = {};
    xEntFrame frame = {};
    xEntCollis collis = {};
    xEnt* victim = nullptr;
    // Holds the rumble objects made by soundRumble. It is a member so they live as long as the
    // pointers in sPlayerRumble.
    std::vector<xBase> rumbles = std::vector<xBase>(0);

    // Shared enemy used by most hit tests. Each test places it with makeTarget and sets
    // XENT_HITTABLE itself.
    FakeEnemy enemy;
    xModelInstance enemyModel = {};
    xMat4x3 enemyMat = {};
};

} // namespace

// ---- Hit tests ------------------------------------------------------------------------------

TEST_F(zEntPlayerAttackTest, ALevelOneSpinDamagesEnemiesAndSendsNoProjectileBack) {
    // The enemy at (1, 0.5, 0) and the attack sphere at (0.8, 0.5, 0) are 0.2 apart with radii 0.5
    // each, so they overlap. The spin is at level 1.
    globals.player.powerUp[ZPLAYER_POWERUP_KARATESPIN] = 1;
    makeTarget(enemy.ent, 10, BT_ENEMY, {1.0f, 0.5f, 0.0f}, 0.5f, enemyModel, enemyMat);
    enemy.ent.extraFlags = XENT_HITTABLE;
    victim = &enemy.ent;
    EXPECT_EQ(collide(PLYRATAK_SPIN, {0.8f, 0.5f, 0.0f}, 0.5f), 1u);
    EXPECT_EQ(enemy.damageKind, 3) << "the spin's enemy damage kind";
    EXPECT_EQ(countOf(10, XEVENT_HIT), 0) << "enemies get no Hit event";

    // A reflectable shot 0.5 from the centre of a radius-1 volume is well inside reach. At level 1
    // it is still left alone, and with no entity touched the call reports no hit.
    zNMEHazard* shot = HAZ_Acquire();
    shot->flags |= HAZ_FLAG_REFLECTABLE;
    // Any type other than HAZ_TYPE_REFLECTED works here. The check is only that the type stays as
    // set.
    shot->type = 12;
    const xVec3 at = {0.5f, 0.5f, 0.0f};
    shot->Start(&at, 3.0f);
    shot->flags &= ~HAZ_FLAG_FIRSTFRAME; // one module pass on
    xBound b = {};
    xBoundMakeSphere(b, {0.0f, 0.5f, 0.0f}, 1.0f);
    EXPECT_EQ(AttackBoundCollide(&player, nullptr, &b, PLYRATAK_SPIN), 0);
    EXPECT_EQ(shot->type, 12) << "level 1 reflects nothing";
}

TEST_F(zEntPlayerAttackTest, AnUpgradedSpinSendsProjectilesBackAtTheirLaunchersWithOneDeflect) {
    globals.player.powerUp[ZPLAYER_POWERUP_KARATESPIN] = 2;
    // The deflect sound's rumble has id 77. Counting its start events shows how many deflects
    // played.
    xBase* deflect = soundRumble(ePlayerSnd_KarateSpinDeflect, 77);
    xEnt launcher = {};
    static const xBaseKind launcherKind = {.name = "launcher", .flags = XKIND_ENTITY};
    launcher.base.kind = &launcherKind;
    // A launcher with its bound centre at (9, 2, 4). A reflected shot whose owner is this launcher
    // should be aimed at that centre.
    xBoundMakeSphere(launcher.bound, {9.0f, 2.0f, 4.0f}, 1.0f);
    zNMEHazard* near = HAZ_Acquire();
    near->flags |= HAZ_FLAG_REFLECTABLE;
    near->owner = &launcher.base;
    near->typdata.radius = 0.25f;
    const xVec3 nearAt = {1.2f, 0.5f, 0.0f}; // 1.2 away less its radius 0.25: inside reach 1
    near->Start(&nearAt, 3.0f);
    near->flags &= ~HAZ_FLAG_FIRSTFRAME; // one module pass on
    zNMEHazard* second = HAZ_Acquire();
    second->flags |= HAZ_FLAG_REFLECTABLE;
    // This shot has no owner. From the player at the origin it lies along (0, 0.5, 0.5), whose
    // unit vector is (0, 0.707, 0.707). Twenty units along that gives about (0, 14.14, 14.14).
    const xVec3 secondAt = {0.0f, 0.5f, 0.5f};
    second->Start(&secondAt, 3.0f);
    second->flags &= ~HAZ_FLAG_FIRSTFRAME; // one module pass on
    zNMEHazard* far = HAZ_Acquire();
    far->flags |= HAZ_FLAG_REFLECTABLE;
    // The shot is 3 from the volume centre with no radius set, beyond reach 1, so it must stay
    // unreflected.
    const xVec3 farAt = {3.0f, 0.5f, 0.0f};
    far->Start(&farAt, 3.0f);
    far->flags &= ~HAZ_FLAG_FIRSTFRAME; // one module pass on

    xBound b = {};
    xBoundMakeSphere(b, {0.0f, 0.5f, 0.0f}, 1.0f);
    // No entity is in the volume, so the return of 1 comes only from the turned shots.
    EXPECT_EQ(AttackBoundCollide(&player, nullptr, &b, PLYRATAK_SPIN), 1)
        << "a reflection alone counts as a hit";
    EXPECT_EQ(near->type, HAZ_TYPE_REFLECTED);
    EXPECT_FLOAT_EQ(HAZLobber::TargetGet(near).x, 9.0f);
    EXPECT_FLOAT_EQ(HAZLobber::TargetGet(near).y, 2.0f);
    EXPECT_FLOAT_EQ(HAZLobber::TargetGet(near).z, 4.0f);
    EXPECT_FLOAT_EQ(near->pos.x, 1.2f) << "the projectile keeps its place";
    // Without a launcher: 20 units from the player through the projectile.
    EXPECT_EQ(second->type, HAZ_TYPE_REFLECTED);
    EXPECT_NEAR(HAZLobber::TargetGet(second).y, 20.0f / std::sqrt(2.0f), 1e-3f);
    EXPECT_NEAR(HAZLobber::TargetGet(second).z, 20.0f / std::sqrt(2.0f), 1e-3f);
    EXPECT_NEAR(HAZLobber::TargetGet(second).x, 0.0f, 1e-5f);
    EXPECT_NE(far->type, HAZ_TYPE_REFLECTED);
    EXPECT_EQ(countOf(deflect->id, XEVENT_START_RUMBLE_EFFECT), 1)
        << "one deflect a frame however many turn";
}

TEST_F(zEntPlayerAttackTest, ReflectionBelongsToTheMeleeKindsOfTheUpgradedCharacter) {
    struct Case {
        int32_t character;
        int32_t spin, bump;
        en_plyratak kind;
        bool reflects;
    };
    // Reading the table: character 0 reflects with its spin at level 2 or 3 but not with the bash.
    // Character 1 reflects with its belly bump at level 2, but not at bump level 1 even with the
    // spin upgraded. Character 0 using the belly-bump kind does not reflect even with bump 3.
    const Case cases[] = {
        {0, 2, 0, PLYRATAK_SPIN, true},       {0, 2, 0, PLYRATAK_BASH, false},
        {1, 0, 2, PLYRATAK_BELLYBUMP, true},  {1, 2, 1, PLYRATAK_BELLYBUMP, false},
        {0, 1, 3, PLYRATAK_BELLYBUMP, false}, {0, 3, 0, PLYRATAK_SPIN, true},
    };
    for (const Case& c : cases) {
        // The pool is reset on every case, so the single shot acquired is fresh and lies 0.2 from
        // the volume centre, inside reach.
        HAZ_Reset();
        gCurrentPlayer = c.character;
        globals.player.powerUp[ZPLAYER_POWERUP_KARATESPIN] = static_cast<uint8_t>(c.spin);
        globals.player.powerUp[ZPLAYER_POWERUP_BELLYBUMP] = static_cast<uint8_t>(c.bump);
        zNMEHazard* shot = HAZ_Acquire();
        shot->flags |= HAZ_FLAG_REFLECTABLE;
        const xVec3 at = {0.2f, 0.5f, 0.0f};
        shot->Start(&at, 3.0f);
        shot->flags &= ~HAZ_FLAG_FIRSTFRAME; // one module pass on
        xBound b = {};
        xBoundMakeSphere(b, {0.0f, 0.5f, 0.0f}, 1.0f);
        AttackBoundCollide(&player, nullptr, &b, c.kind);
        EXPECT_EQ(shot->type == HAZ_TYPE_REFLECTED, c.reflects)
            << "character " << c.character << " kind " << c.kind;
    }
}

TEST_F(zEntPlayerAttackTest, AButtonIsPressedOnlyByTheKindsItsMaskNames) {
    _zEntButton button = {};
    xModelInstance model = {};
    xMat4x3 mat = {};
    // The button overlaps the attack sphere exactly as the enemy does in the spin test. Only its
    // kind record, mask and state decide what it is told.
    makeTarget(button.ent.ent, 20, BT_BUTTON, {1.0f, 0.5f, 0.0f}, 0.5f, model, mat);
    button.ent.ent.base.kind = &zEntButtonKind;
    button.ent.ent.extraFlags = XENT_HITTABLE;
    button.pressMask = 0x4; // pressed by the bash only
    victim = &button.ent.ent;

    // Under the spin, the button still counts as hit and receives the plain Hit event, but not the
    // press.
    EXPECT_EQ(collide(PLYRATAK_SPIN, {0.8f, 0.5f, 0.0f}, 0.5f), 1u) << "counts as hit anyway";
    EXPECT_EQ(countOf(20, XEVENT_HIT), 1);
    EXPECT_EQ(countOf(20, 55), 0) << "the spin's mask 0x1 does not press it";
    EXPECT_EQ(countOf(20, XEVENT_HIT_MELEE), 0) << "a button gets no kind event";

    // The log is cleared between phases so that each count covers only the next collide.
    gReceived.clear();
    globals.player.powerUp[ZPLAYER_POWERUP_BASH] = 1;
    EXPECT_EQ(collide(PLYRATAK_BASH, {0.8f, 0.5f, 0.0f}, 0.5f), 1u);
    EXPECT_EQ(countOf(20, XEVENT_HIT), 1);
    EXPECT_EQ(countOf(20, 55), 1) << "ButtonPress";

    // Down already: hit, not pressed again.
    gReceived.clear();
    // The same bash on a button already down still delivers Hit and returns 1. The state only
    // suppresses the press.
    button.state = ZBUTTON_STATE_DOWN;
    EXPECT_EQ(collide(PLYRATAK_BASH, {0.8f, 0.5f, 0.0f}, 0.5f), 1u);
    EXPECT_EQ(countOf(20, XEVENT_HIT), 1);
    EXPECT_EQ(countOf(20, 55), 0);
}

TEST_F(zEntPlayerAttackTest, ABoulderIsPushedAwayWithForceTenAndToldOnlyWithItsFlag) {
    // Two runs: one with no asset flags and one with XBOULDER_HIT_BY_PLAYER. Only the second
    // should send the extra event.
    for (uint32_t flags : {0u, static_cast<uint32_t>(XBOULDER_HIT_BY_PLAYER)}) {
        gReceived.clear();
        xEntBoulder boulder = {};
        xEntBoulderAsset basset = {};
        basset.flags = flags;
        xModelInstance model = {};
        xMat4x3 mat = {};
        // The boulder at (3, 0, 4) with radius 1 overlaps the attack at (2.5, 0, 3.5). The push is
        // taken from the player at the origin, not from the attack centre: from the attack centre
        // the direction would be (0.5, 0, 0.5), giving about (7.07, 0, 7.07) instead of (6, 0, 8).
        makeTarget(boulder.ent, 30, BT_BOULDER, {3.0f, 0.0f, 4.0f}, 1.0f, model, mat);
        boulder.ent.base.kind = &xEntBoulderKind;
        boulder.ent.extraFlags = XENT_HITTABLE;
        boulder.ent.update = [](xEnt*, xScene*, float) {};
        // The asset is a local whose flags alone decide whether the boulder is told it was hit.
        boulder.basset = &basset;
        victim = &boulder.ent;
        EXPECT_EQ(collide(PLYRATAK_BASH, {2.5f, 0.0f, 3.5f}, 1.0f), 1u);
        EXPECT_FLOAT_EQ(boulder.force.x, 6.0f) << "10 along (3, 0, 4) / 5";
        EXPECT_FLOAT_EQ(boulder.force.y, 0.0f);
        EXPECT_FLOAT_EQ(boulder.force.z, 8.0f);
        EXPECT_EQ(countOf(30, 357), flags != 0 ? 1 : 0) << "Hit Bubble Bash, flags " << flags;
        EXPECT_EQ(countOf(30, XEVENT_HIT), 0) << "boulders get no plain Hit";
    }
}

TEST_F(zEntPlayerAttackTest, APlainSimpleObjectIsIgnoredAndAnAttackableOneIsHit) {
    xEnt thing = {};
    xModelInstance model = {};
    xMat4x3 mat = {};
    // Without XENT_HITTABLE, the simple object overlapping the volume gets no hit and no events at
    // all.
    makeTarget(thing, 40, BT_SIMPLE_OBJECT, {1.0f, 0.5f, 0.0f}, 0.5f, model, mat);
    victim = &thing;
    EXPECT_EQ(collide(PLYRATAK_SPIN, {0.8f, 0.5f, 0.0f}, 0.5f), 0u);
    EXPECT_TRUE(gReceived.empty());

    // The same object with the flag gets the plain Hit plus the cartwheel's own event.
    thing.extraFlags = XENT_HITTABLE;
    EXPECT_EQ(collide(PLYRATAK_CARTWHEEL, {0.8f, 0.5f, 0.0f}, 0.5f), 1u);
    EXPECT_EQ(countOf(40, XEVENT_HIT), 1);
    EXPECT_EQ(countOf(40, XEVENT_HIT_DORREL_CARTWHEEL), 1);
}

TEST_F(zEntPlayerAttackTest, AThrownFruitTouchedByAnyAttackIsCollectedAtOnce) {
    const struct {
        en_plyratak kind;
        uint32_t event;
    } cases[] = {{PLYRATAK_SPIN, 355},
                 {PLYRATAK_BASH, 357},
                 {PLYRATAK_CARTWHEEL, 643},
                 {PLYRATAK_SLIDE, 355}};
    // Thrown fruit gets the Hit plus a per-kind event. The slide shares its event code with the
    // spin, as the table shows.
    for (const auto& c : cases) {
        const en_plyratak kind = c.kind;
        gReceived.clear();
        // The thrown list is reset before and after each case, so no entry outlives the local
        // fruit it points to.
        zThrown_Reset();
        // A fruit knocked away from its home at (3, 0, 3), neither attackable nor
        // destructible.
        xEntAsset asset = {};
        asset.flags = XENT_VISIBLE;
        asset.pos[0] = 3.0f;
        asset.pos[2] = 3.0f;
        for (int i = 0; i < 3; i++)
            asset.scale[i] = 1.0f;
        asset.modelInfoID = xStrHash("fruit_throw");
        xEnt fruit = {};
        xModelInstance model = {};
        xMat4x3 mat = {};
        // The fruit sits at (1, 0.5, 0) within reach, while its asset home is (3, 0, 3). The burst
        // below is seen by the fruit jumping back home.
        makeTarget(fruit, 45, BT_SIMPLE_OBJECT, {1.0f, 0.5f, 0.0f}, 0.5f, model, mat);
        fruit.asset = &asset;
        // Bit 0x10 of this mask is what the burst must clear. The other bit set is not checked.
        fruit.collCheckMask = 0x18;
        victim = &fruit;

        EXPECT_EQ(collide(kind, {0.8f, 0.5f, 0.0f}, 0.5f), 1u) << kind;
        EXPECT_EQ(countOf(45, XEVENT_HIT), 1) << "still told it was hit, kind " << kind;
        EXPECT_EQ(countOf(45, c.event), 1) << "and the kind's event";
        // ASSERT stops the case here, so the update below is never called through some other
        // function pointer.
        ASSERT_EQ(fruit.update, zFruit_Update) << "in the thrown-object list";
        // Its next update bursts it: home again, shrunk to nothing and not collidable.
        fruit.update(&fruit, nullptr, 1.0f / 60.0f);
        EXPECT_FLOAT_EQ(mat.pos.x, 3.0f);
        EXPECT_FLOAT_EQ(mat.pos.z, 3.0f);
        // The burst shrinks the model's scale to 1e-5 rather than zero.
        EXPECT_FLOAT_EQ(model.Scale.x, 1e-5f);
        EXPECT_EQ(fruit.collCheckMask & 0x10, 0);
        zThrown_Reset();
    }
}

TEST_F(zEntPlayerAttackTest, AnEnemyBaseTypeWithoutAnEnemyRecordIsNotDamaged) {
    xEnt impostor = {};
    xModelInstance model = {};
    xMat4x3 mat = {};
    // The base type says enemy, but no FakeEnemy stands behind this entity. Its kind is set to the
    // button's record just below.
    makeTarget(impostor, 12, BT_ENEMY, {1.0f, 0.5f, 0.0f}, 0.5f, model, mat);
    impostor.base.kind = &zEntButtonKind; // a record of another kind
    impostor.extraFlags = XENT_HITTABLE;
    victim = &impostor;
    // Without the enemy record, no Damage path is taken: the impostor gets the generic entity
    // events, the Hit and the melee-kind event.
    EXPECT_EQ(collide(PLYRATAK_SPIN, {0.8f, 0.5f, 0.0f}, 0.5f), 1u);
    EXPECT_EQ(countOf(12, XEVENT_HIT), 1) << "told as any other entity";
    EXPECT_EQ(countOf(12, XEVENT_HIT_MELEE), 1);
}

TEST_F(zEntPlayerAttackTest, HiddenOrUntouchedEntitiesAreLeftAlone) {
    makeTarget(enemy.ent, 10, BT_ENEMY, {1.0f, 0.5f, 0.0f}, 0.5f, enemyModel, enemyMat);
    enemy.ent.extraFlags = XENT_HITTABLE;
    victim = &enemy.ent;
    // The centres are 2 apart against radii summing to 1, so the volume misses.
    EXPECT_EQ(collide(PLYRATAK_SPIN, {3.0f, 0.5f, 0.0f}, 0.5f), 0u) << "out of reach";
    // Only the flags change between these calls, so the second miss comes from the added flag bit
    // and not from reach.
    enemy.ent.flags = XENT_VISIBLE | 0x80;
    EXPECT_EQ(collide(PLYRATAK_SPIN, {0.8f, 0.5f, 0.0f}, 0.5f), 0u) << "hidden";
    EXPECT_EQ(enemy.damageCount, 0);
}

// ---- Gauntlet and bowl targets ----------------------------------------------------------------

TEST_F(zEntPlayerAttackTest, TheGauntletEmbedsOnlyInWhatIsAtOrAboveItsCentre) {
    // Both targets overlap the gauntlet sphere at y 2.0 with radius 0.3. The low one's centre is
    // 0.1 below the gauntlet's centre, while the high one is level with it.
    xEnt low = {}, high = {};
    xModelInstance m1 = {}, m2 = {};
    xMat4x3 a = {}, b = {};
    makeTarget(low, 50, BT_SIMPLE_OBJECT, {0.0f, 1.9f, 0.0f}, 0.5f, m1, a);
    makeTarget(high, 51, BT_PLATFORM, {0.0f, 2.0f, 0.0f}, 0.5f, m2, b);
    low.extraFlags = high.extraFlags = XENT_HITTABLE;
    xBound g = {};
    xBoundMakeSphere(g, {0.0f, 2.0f, 0.0f}, 0.3f);
    // The gauntlet check takes no attack kind. `hit` starts at 0.
    AttackCheckData d = {&player, nullptr, &g, 0, PLYRATAK_NONE};
    // The low object is skipped entirely: no hazard is made and the touch is not counted either.
    CheckObjectAgainstGauntlet(&low, &d);
    EXPECT_EQ(sGauntletHaz, nullptr);
    EXPECT_EQ(sGauntletBoundHit, 0u);
    CheckObjectAgainstGauntlet(&high, &d);
    ASSERT_NE(sGauntletHaz, nullptr);
    EXPECT_EQ(sGauntletHaz->type, HAZ_TYPE_GAUNTLET);
    EXPECT_EQ(sGauntletHaz->typdata.gauntlet.attached, &high);
    EXPECT_EQ(sGauntletBoundHit, 1u);
    // While a gauntlet exists, a second setup fails whatever the target.
    EXPECT_EQ(zEntPlayerGauntletSetup(&low), 0u) << "one gauntlet at a time";
    zEntPlayerKillGauntlet();
    EXPECT_EQ(sGauntletHaz, nullptr);
}

TEST_F(zEntPlayerAttackTest, AFullHazardPoolLeavesTheGauntletUnmadeButTheTouchCounted) {
    // Drains the hazard pool, so the gauntlet cannot get a hazard.
    while (HAZ_Acquire() != nullptr) {
    }
    xEnt high = {};
    xModelInstance m = {};
    xMat4x3 a = {};
    // The platform centre at y 2.5 is above the gauntlet's centre at 2.0. At distance 0.5 against
    // radii summing to 0.8, it overlaps.
    makeTarget(high, 51, BT_PLATFORM, {0.0f, 2.5f, 0.0f}, 0.5f, m, a);
    high.extraFlags = XENT_HITTABLE;
    xBound g = {};
    xBoundMakeSphere(g, {0.0f, 2.0f, 0.0f}, 0.3f);
    AttackCheckData d = {&player, nullptr, &g, 0, PLYRATAK_NONE};
    CheckObjectAgainstGauntlet(&high, &d);
    EXPECT_EQ(sGauntletHaz, nullptr);
    EXPECT_EQ(sGauntletBoundHit, 1u);
    // Setup fails even without a target, because the pool is still empty.
    EXPECT_EQ(zEntPlayerGauntletSetup(nullptr), 0u);
}

namespace {

// A ball plus seventeen enemies, one more than the bowl target list holds in the test below. Each
// enemy has its own model and matrix, which must outlive the check that reads them.
struct BowlScene {
    xEntBoulder ball = {};
    xModelInstance ballModel = {};
    xMat4x3 ballMat = {};
    FakeEnemy enemies[17];
    xModelInstance models[17] = {};
    xMat4x3 mats[17] = {};
};

} // namespace

TEST_F(zEntPlayerAttackTest, ASeventeenthBowlTargetReplacesTheOldestWhichIsStruckAtOnce) {
    BowlScene s;
    makeTarget(s.ball.ent, 60, BT_BOULDER, {0.0f, 0.0f, 0.0f}, 0.5f, s.ballModel, s.ballMat);
    // The bowl check reads the ball from slot 0 of the player's bowl balls.
    globals.player.bubbleBowlBall[0] = &s.ball;
    const xVec3 dir = {0.0f, 0.0f, 1.0f};
    for (int i = 0; i < 17; i++) {
        // Ahead of the ball, 1.5 off its line: 2.25 squared against twice the radius.
        makeTarget(s.enemies[i].ent, 100 + i, BT_ENEMY, {1.5f, 0.0f, 0.1f * i}, 0.5f, s.models[i],
                   s.mats[i]);
        // The check takes a non-const direction. Here the direction is +z, the ball's path.
        CheckNMEAgainstBubbleBowl(&s.enemies[i].ent, const_cast<xVec3*>(&dir));
    }
    // Sixteen is the list's limit: the seventeenth add leaves the count at 16.
    EXPECT_EQ(sNumActiveBowlTargets, 16);
    // The evicted oldest enemy is struck at once with damage kind 24, while the next oldest is
    // untouched.
    EXPECT_EQ(s.enemies[0].damageKind, 24) << "the evicted oldest is struck";
    EXPECT_EQ(s.enemies[1].damageCount, 0);
    ASSERT_NE(sBowlTargetHead, nullptr);
    // The newest target sits at the head and the oldest remaining one at the tail, so enemy 1 is
    // next to go.
    EXPECT_EQ(sBowlTargetHead->target, &s.enemies[16].ent);
    ASSERT_NE(sBowlTargetTail, nullptr);
    EXPECT_EQ(sBowlTargetTail->target, &s.enemies[1].ent);
    // Every pool slot, used or not, holds a time from 0.5 to 0.9, tolerance aside.
    for (const zEntPlayerBowlTarget& t : zEntPlayerBowlTargetPool) {
        EXPECT_GE(t.time, 0.5f - 1e-5f);
        EXPECT_LE(t.time, 0.9f + 1e-5f);
    }
    // Enemy 16 is already at the head, so re-checking it neither adds it again nor evicts enemy 1.
    CheckNMEAgainstBubbleBowl(&s.enemies[16].ent, const_cast<xVec3*>(&dir));
    EXPECT_EQ(sNumActiveBowlTargets, 16) << "a target already in the list is not added twice";
    EXPECT_EQ(s.enemies[1].damageCount, 0);
}

TEST_F(zEntPlayerAttackTest, EnemiesOnOrBehindTheBallsPathAreNoLightningTargets) {
    BowlScene s;
    makeTarget(s.ball.ent, 60, BT_BOULDER, {0.0f, 0.0f, 0.0f}, 0.5f, s.ballModel, s.ballMat);
    globals.player.bubbleBowlBall[0] = &s.ball;
    const xVec3 dir = {0.0f, 0.0f, 1.0f};
    // (0, 0, 2) lies on the path with no sideways offset. (1.5, 0, -0.5) is behind the ball along
    // +z. (3, 0, 3) is ahead but √18, about 4.24, from the ball.
    const xVec3 places[] = {{0.0f, 0.0f, 2.0f}, {1.5f, 0.0f, -0.5f}, {3.0f, 0.0f, 3.0f}};
    for (int i = 0; i < 3; i++) {
        makeTarget(s.enemies[i].ent, 100 + i, BT_ENEMY, places[i], 0.5f, s.models[i], s.mats[i]);
        CheckNMEAgainstBubbleBowl(&s.enemies[i].ent, const_cast<xVec3*>(&dir));
    }
    EXPECT_EQ(sNumActiveBowlTargets, 0) << "on the path, behind, and beyond 4";
}

// The bowl's bolts live as long as what holds them: a target's until it is struck, the
// upgraded ball's crackle until it is removed, however many frames the pool updates meanwhile.
TEST_F(zEntPlayerAttackTest, BowlBoltsLiveUntilTheirHoldersEndThem) {
    // Resets the lightning pool, so every bolt in use below was taken by this test.
    zLightningInit();
    BowlScene s;
    xEntFrame ballFrame = {};
    makeTarget(s.ball.ent, 60, BT_BOULDER, {0.0f, 0.0f, 0.0f}, 0.5f, s.ballModel, s.ballMat);
    s.ball.ent.frame = &ballFrame;
    // Both ball slots point at the same ball, which has a frame for the crackle to read.
    globals.player.bubbleBowlBall[0] = globals.player.bubbleBowlBall[1] = &s.ball;
    const xVec3 dir = {0.0f, 0.0f, 1.0f};
    // The enemy is ahead of the ball at z 0.5 and 1.5 off its line, so it becomes the single
    // target, and its bolt is checked below.
    makeTarget(s.enemies[0].ent, 100, BT_ENEMY, {1.5f, 0.0f, 0.5f}, 0.5f, s.models[0], s.mats[0]);
    CheckNMEAgainstBubbleBowl(&s.enemies[0].ent, const_cast<xVec3*>(&dir));
    ASSERT_EQ(sNumActiveBowlTargets, 1);
    zLightning* targetBolt = sBowlTargetHead->lightning;
    ASSERT_NE(targetBolt, nullptr);

    // At bowl level 2, the toss end starts the crackle: its change time is set to -1 and every
    // crackle slot gets a bolt.
    globals.player.powerUp[ZPLAYER_POWERUP_MACHOBOWL] = 2;
    BbowlTossEndCB(nullptr, nullptr, nullptr);
    namespace crackle = zEntPlayerFX::SuperMachoBowlLightning;
    EXPECT_FLOAT_EQ(crackle::TimeToChangeLightning, -1.0f);
    for (const crackle::Lightning& l : crackle::lightning)
        ASSERT_NE(l.bolt, nullptr);
    // 120 frames at 1/60 is two seconds of pool updates. Neither holder ends its bolts during that
    // time.
    for (int frame = 0; frame < 120; frame++)
        zLightningUpdate(1.0f / 60.0f);
    EXPECT_NE(targetBolt->flags & ZLIGHTNING_IN_USE, 0u) << "two seconds on, still the target's";
    for (const crackle::Lightning& l : crackle::lightning)
        EXPECT_NE(l.bolt->flags & ZLIGHTNING_IN_USE, 0u);

    // A bolt someone else asks for now takes a free slot, and ending the bowl's leaves it alone.
    _tagLightningAdd other = {};
    const xVec3 a = {5.0f, 0.0f, 0.0f}, b = {6.0f, 0.0f, 0.0f};
    other.start = &a;
    other.end = &b;
    // Without a time limit the outside bolt stays in use, so any release of it below could only
    // come from the bowl's removal calls.
    other.flags = ZLIGHTNING_NO_TIME_LIMIT;
    zLightning* theirs = zLightningAdd(&other);
    ASSERT_NE(theirs, nullptr);
    // Removing the targets releases the target's bolt, and clearing the crackle releases its
    // bolts. Neither touches the bolt held outside.
    zEntPlayerBowlTargetRemoveAll();
    crackle::RemoveAll();
    EXPECT_EQ(targetBolt->flags & ZLIGHTNING_IN_USE, 0u);
    EXPECT_NE(theirs->flags & ZLIGHTNING_IN_USE, 0u);
    // The outside bolt and the crackle's statics are cleared by hand, because TearDown does not
    // reset them.
    _zLightningKill(theirs);
    crackle::Exploding = false;
    crackle::TargetCount = 0;
}

// ---- First character's checks and callbacks ----------------------------------------------

TEST_F(zEntPlayerAttackTest, TheGauntletBashWaitsForTheFirstGauntletToEnd) {
    // At bash level 2, Y held goes to the gauntlet check, not the punch.
    globals.player.powerUp[ZPLAYER_POWERUP_BASH] = 2;
    pad.held = XPAD_Y;
    EXPECT_EQ(BubbleBashCheckPunch(nullptr, nullptr, nullptr), 0u) << "level 2 is the gauntlet";
    EXPECT_EQ(BubbleBashCheckGauntlet(nullptr, nullptr, nullptr), 1u);
    // Once a gauntlet exists the check refuses. Killing it lets the check pass again, until
    // gBashButton marks Y as still held from the last bash.
    ASSERT_EQ(zEntPlayerGauntletSetup(nullptr), 1u);
    EXPECT_EQ(BubbleBashCheckGauntlet(nullptr, nullptr, nullptr), 0u);
    zEntPlayerKillGauntlet();
    EXPECT_EQ(BubbleBashCheckGauntlet(nullptr, nullptr, nullptr), 1u);
    gBashButton = 1;
    EXPECT_EQ(BubbleBashCheckGauntlet(nullptr, nullptr, nullptr), 0u) << "Y not released";
}

TEST_F(zEntPlayerAttackTest, ABashStrikePlaysItsHitSoundOnlyAtLevelOne) {
    // The first bash hit sound starts the rumble object with id 70.
    xBase* hitSound = soundRumble(ePlayerSnd_BashHit1, 70);
    for (uint8_t l : {1, 2, 3}) {
        gReceived.clear();
        globals.player.powerUp[ZPLAYER_POWERUP_BASH] = l;
        // At every level, the strike zeroes the rising velocity. The sound goes out only at level
        // 1.
        frame.velocity = {1.0f, 5.0f, 1.0f};
        BBashStrikeCB(nullptr, nullptr, nullptr);
        EXPECT_EQ(frame.velocity.y, 0.0f);
        EXPECT_EQ(countOf(hitSound->id, XEVENT_START_RUMBLE_EFFECT), l == 1 ? 1 : 0)
            << "level " << int(l);
    }
}

TEST_F(zEntPlayerAttackTest, ABashStartsFromStillnessAtTheFrameHeight) {
    // The bash timer starts at minus BBashDelay, -0.1 here, while the end timer starts at a fixed
    // 0.25 that does not come from `g`.
    globals.player.g.BBashDelay = 0.1f;
    // The start height is taken from the frame's transform, 3.5, not from the model matrix.
    frame.transform.pos.y = 3.5f;
    frame.velocity = {2.0f, -4.0f, 1.0f};
    BubbleBashCB(nullptr, nullptr, nullptr);
    EXPECT_EQ(frame.velocity.y, 0.0f);
    EXPECT_FLOAT_EQ(bbash_start_ht, 3.5f);
    EXPECT_FLOAT_EQ(bbash_tmr, -0.1f);
    EXPECT_FLOAT_EQ(bbash_end_tmr, 0.25f);
    EXPECT_EQ(globals.player.jumpState, 2);
    EXPECT_EQ(gBashButton, 1);
    EXPECT_EQ(bbash_hit, 0u);
}

TEST_F(zEntPlayerAttackTest, ABowlHeldThroughTheTossStartsNoNewBowlForSixTenths) {
    globals.player.powerUp[ZPLAYER_POWERUP_MACHOBOWL] = 1;
    // With the bowl at level 1 and X held, the check passes. The toss end then sets a 0.6 wait,
    // and the check refuses while that wait is above zero.
    pad.held = XPAD_X;
    EXPECT_EQ(BbowlCheck(nullptr, nullptr, nullptr), 1u);
    BbowlTossEndCB(nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(sStartBubbleBowlTimer, 0.6f);
    EXPECT_EQ(BbowlCheck(nullptr, nullptr, nullptr), 0u);
    sStartBubbleBowlTimer = 0.0f;
    EXPECT_EQ(BbowlCheck(nullptr, nullptr, nullptr), 1u);
}

// The throw spends the wind-up's charge: nothing is left decided for the next wind-up or for
// the cruise bubble, which does not launch while a throw is decided.
TEST_F(zEntPlayerAttackTest, TheTossResetsTheWindUp) {
    globals.player.powerUp[ZPLAYER_POWERUP_MACHOBOWL] = 1;
    sShouldBubbleBowl = 1;
    // Non-default values, so the toss's reset of each is visible.
    sBubbleBowlTimer = 0.4f;
    sBubbleBowlLastWindupTime = 0.3f;
    BbowlTossEndCB(nullptr, nullptr, nullptr);
    EXPECT_EQ(sShouldBubbleBowl, 0u);
    EXPECT_FLOAT_EQ(sBubbleBowlTimer, 0.0f);
    EXPECT_FLOAT_EQ(sBubbleBowlLastWindupTime, -1.0f);
}

TEST_F(zEntPlayerAttackTest, ALevelOneBallInPlayNeedsAFreshPress) {
    globals.player.powerUp[ZPLAYER_POWERUP_MACHOBOWL] = 1;
    xEntBoulder ball = {};
    // A visible ball in slot 0 counts as a ball in play for the check.
    ball.ent.flags = XENT_VISIBLE;
    globals.player.bubbleBowlBall[0] = &ball;
    sStartBubbleBowlLeftGround = 0;
    // With a level-1 ball in play, held X alone is refused and a fresh press passes. The check
    // also passes without a press once the ball left the ground or no ball is visible. At bowl
    // level 0 it fails even with X held.
    pad.held = XPAD_X;
    pad.pressed = 0;
    EXPECT_EQ(BbowlCheck(nullptr, nullptr, nullptr), 0u);
    pad.pressed = XPAD_X;
    EXPECT_EQ(BbowlCheck(nullptr, nullptr, nullptr), 1u);
    pad.pressed = 0;
    sStartBubbleBowlLeftGround = 1;
    EXPECT_EQ(BbowlCheck(nullptr, nullptr, nullptr), 1u) << "the ball left the ground";
    sStartBubbleBowlLeftGround = 0;
    ball.ent.flags = 0;
    EXPECT_EQ(BbowlCheck(nullptr, nullptr, nullptr), 1u) << "no ball in play";
    globals.player.powerUp[ZPLAYER_POWERUP_MACHOBOWL] = 0;
    EXPECT_EQ(BbowlCheck(nullptr, nullptr, nullptr), 0u);
}

TEST_F(zEntPlayerAttackTest, ReleasingTheBowlMidWindupThrowsOnlyWhenTheLoopRestarts) {
    xAnimSingle single = {};
    // The last wind-up time starts at -1, and each step's time is compared with the one before.
    // Only the drop from 0.7 to 0.05, a restarted loop, throws, and only with a throw decided.
    sBubbleBowlLastWindupTime = -1.0f;
    sShouldBubbleBowl = 0;
    const struct {
        float time;
        uint32_t shouldBowl;
        uint32_t throws;
    } steps[] = {
        {0.1f, 0, 0}, {0.4f, 0, 0}, {0.5f, 1, 0}, {0.7f, 1, 0}, {0.05f, 1, 1},
    };
    for (const auto& s : steps) {
        single.Time = s.time;
        sShouldBubbleBowl = s.shouldBowl;
        EXPECT_EQ(BbowlWindupEndCheck(nullptr, &single, nullptr), s.throws) << "time " << s.time;
    }
}

TEST_F(zEntPlayerAttackTest, TheBowlRollNeverStartsBelowTheMinimumSpeed) {
    globals.player.g.BubbleBowlMinSpeed = 4.0f;
    last_update_dt = 0.5f;
    // The start speed squared is 0.2 times the horizontal speed squared, floored at the minimum
    // squared, 16. The vertical part of the move is ignored: (1, 5, 0) over 0.5 s counts as 2 a
    // second, not about 10.2. (6, 0, 8) gives 20, so 0.2·400 = 80, whose root is about 8.94.
    const struct {
        xVec3 moved;
        float speed;
    } cases[] = {
        {{0.0f, 0.0f, 0.0f}, 4.0f},            // standing
        {{1.0f, 5.0f, 0.0f}, 4.0f},            // 2 a second: 0.2 * 4 below 16
        {{6.0f, 0.0f, 8.0f}, std::sqrt(80.0f)} // 20 a second: 0.2 * 400
    };
    for (const auto& c : cases) {
        lastDeltaPos = c.moved;
        BbowlCB(nullptr, nullptr, nullptr);
        EXPECT_FLOAT_EQ(globals.player.bubbleBowlStartSpeed, c.speed);
        // The player faces +z, so the whole start speed goes into z.
        EXPECT_FLOAT_EQ(frame.velocity.z, c.speed) << "along the facing";
        EXPECT_EQ(globals.player.bubbleBowlRoll, 1u);
        EXPECT_FLOAT_EQ(sBubbleBowlLastWindupTime, -1.0f);
    }
    // Cleared here, because TearDown does not reset the last move.
    lastDeltaPos = {0.0f, 0.0f, 0.0f};
}

TEST_F(zEntPlayerAttackTest, TheSpinChecksSplitTheLevels) {
    // B pressed. Level 0 passes both checks, level 1 only the first, and levels 2 and 3 only the
    // second.
    pad.pressed = XPAD_B;
    const struct {
        uint8_t level;
        uint32_t first, second;
    } cases[] = {{0, 1, 1}, {1, 1, 0}, {2, 0, 1}, {3, 0, 1}};
    for (const auto& c : cases) {
        globals.player.powerUp[ZPLAYER_POWERUP_KARATESPIN] = c.level;
        EXPECT_EQ(BubbleSpinCheck1(nullptr, nullptr, nullptr), c.first) << int(c.level);
        EXPECT_EQ(BubbleSpinCheck2(nullptr, nullptr, nullptr), c.second) << int(c.level);
    }
    // Inside a teleport box the second check refuses even at level 3.
    sPlayerIn = 1;
    EXPECT_EQ(BubbleSpinCheck2(nullptr, nullptr, nullptr), 0u) << "inside a teleport box";
}

// ---- Second character's checks and callbacks ------------------------------------------------

TEST_F(zEntPlayerAttackTest, TheSlamLandingRumblesByFallLengthAndLastVelocity) {
    // The names follow stun_rumble's index order. Each object gets id 200 plus its index, so a
    // logged id maps back to its name.
    static const char* const names[] = {"QEL_STUN_SMALL",       "QEL_STUN_MEDIUM",
                                        "QEL_STUN_LARGE",       "QEL_STUN_LUDICROUS",
                                        "QEL_STUN_SMALL_SUPER", "QEL_STUN_MEDIUM_SUPER",
                                        "QEL_STUN_LARGE_SUPER", "QEL_STUN_LUDICROUS_SUPER"};
    xBase objects[STUN_RUMBLES];
    for (int i = 0; i < STUN_RUMBLES; i++) {
        objects[i] = {
            static_cast<uint32_t>(200 + i), 91, 0, XBASE_ENABLED, nullptr, record, nullptr};
        stun_rumble[i] = &objects[i];
    }
    gCurrentPlayer = 1;
    const struct {
        uint8_t level;
        float fall, vy;
        const char* expected;
    } cases[] = {
        {2, 0.5f, -1.0f, "QEL_STUN_LARGE_SUPER"}, {2, 0.3f, -3.0f, "QEL_STUN_MEDIUM_SUPER"},
        {2, 0.5f, -0.9f, "QEL_STUN_SMALL_SUPER"}, {2, 1.5f, -0.5f, "QEL_STUN_SMALL_SUPER"},
        {1, 1.0f, -2.0f, "QEL_STUN_LUDICROUS"},   {3, 0.1f, -8.0f, "QEL_STUN_MEDIUM_SUPER"},
    };
    // Level 1 picks from the plain set and levels 2 and 3 from the _SUPER set. At fall 0.5, a
    // landing velocity of -1.0 gives LARGE and -0.9 gives SMALL. A long fall at -0.5 is still
    // SMALL.
    for (const auto& c : cases) {
        gReceived.clear();
        globals.player.powerUp[ZPLAYER_POWERUP_BELLYFLOP] = c.level;
        stun_power_tmr = c.fall;
        tslide_lastrealvel = {0.0f, c.vy, 0.0f};
        StunRadiusCB(nullptr, nullptr, nullptr);
        // Each landing starts exactly one rumble.
        ASSERT_EQ(gReceived.size(), 1u);
        EXPECT_STREQ(names[gReceived[0].id - 200], c.expected) << c.fall << " " << c.vy;
        EXPECT_EQ(gReceived[0].event, XEVENT_START_RUMBLE_EFFECT);
    }
    tslide_lastrealvel = {0.0f, 0.0f, 0.0f};
}

TEST_F(zEntPlayerAttackTest, TheMeleeChecksSplitTheLevels) {
    // B pressed. Level 0 passes neither check, level 1 only the first, and levels 2 and 3 only the
    // second.
    pad.pressed = XPAD_B;
    const struct {
        uint8_t level;
        uint32_t one, two;
    } cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 0, 1}};
    for (const auto& c : cases) {
        globals.player.powerUp[ZPLAYER_POWERUP_BELLYBUMP] = c.level;
        EXPECT_EQ(DorrelAttackCheckMelee1(nullptr, nullptr, nullptr), c.one) << int(c.level);
        EXPECT_EQ(DorrelAttackCheckMelee2(nullptr, nullptr, nullptr), c.two) << int(c.level);
    }
}

TEST_F(zEntPlayerAttackTest, AFreshCartwheelIgnoresTheReleasedButtonButNotATeleportOrLaunch) {
    xEnt spring = {};
    pad.held = 0;
    // On the first pass the released X does not stop the cartwheel. A teleport box or a
    // springboard still does. Afterwards releasing X stops it, and holding X again keeps it going.
    cartwheel_first = 1;
    EXPECT_EQ(QelCartwheelNoCartwheelCheck(nullptr, nullptr, nullptr), 0u);
    sPlayerIn = 1;
    EXPECT_EQ(QelCartwheelNoCartwheelCheck(nullptr, nullptr, nullptr), 1u);
    sPlayerIn = 0;
    globals.player.springboard = &spring;
    EXPECT_EQ(QelCartwheelNoCartwheelCheck(nullptr, nullptr, nullptr), 1u);
    globals.player.springboard = nullptr;
    cartwheel_first = 0;
    EXPECT_EQ(QelCartwheelNoCartwheelCheck(nullptr, nullptr, nullptr), 1u) << "X released";
    pad.held = XPAD_X;
    EXPECT_EQ(QelCartwheelNoCartwheelCheck(nullptr, nullptr, nullptr), 0u);
}

namespace {

// Two throw candidates for the second character, facing +z.
struct ThrowScene {
    zScene scene = {};
    xBase* objects[2] = {};
    FakeEnemy enemies[2];
    xModelInstance models[2] = {};
    xMat4x3 mats[2] = {};

    // An enemy at horizontal distance 10 whose cosine to +z is c, standing at height y.
    void place(int i, float c, float y) {
        // The sideways offset is the sine of the angle, so the horizontal distance stays exactly
        // 10 for any cosine.
        const float s = std::sqrt(1.0f - c * c);
        makeTarget(enemies[i].ent, 300 + i, BT_ENEMY, {10.0f * s, y, 10.0f * c}, 0.5f, models[i],
                   mats[i]);
        enemies[i].nmeFlags = 0x10;
        // The scene's object list points at the enemies' bases, so the scan sees only these
        // candidates.
        objects[i] = &enemies[i].ent.base;
    }
};

} // namespace

TEST_F(zEntPlayerAttackTest, AHigherThrowTargetWinsWithinOneHundredthOfTheCosine) {
    zPlayerCarryInfo& c = globals.player.carry;
    // Both candidates are 10 away and at heights 0 and 1, inside every range here. Their cosines
    // of 0.945 to 0.956 are above the 0.9 limit.
    c.throwMinDist = 1.0f;
    c.throwMaxDist = 20.0f;
    c.throwMinHeight = -5.0f;
    c.throwMaxHeight = 5.0f;
    c.throwMaxCosAngle = 0.9f;
    sThrowAngle = 0.0f;
    gThrowPower = 0.0f;
    ThrowScene t;
    t.scene.numObjects = 2;
    t.scene.objects = t.objects;
    globals.sceneCur = &t.scene;

    // The lower one is met first. The higher one, at 0.945, is within 0.01 of 0.95, so it wins.
    t.place(0, 0.95f, 0.0f);  // lower
    t.place(1, 0.945f, 1.0f); // higher, met second
    EXPECT_EQ(GetDorrelTarget(&player), &t.enemies[1].ent);

    t.place(0, 0.945f, 1.0f); // higher, met first
    t.place(1, 0.95f, 0.0f);
    EXPECT_EQ(GetDorrelTarget(&player), &t.enemies[0].ent) << "0.95 is short of 0.955";
    // 0.956 beats the higher one's 0.945 by more than 0.01, so the lower target wins and the yaw
    // turns to face it: atan2 of its x over its z.
    t.place(1, 0.956f, 0.0f);
    EXPECT_EQ(GetDorrelTarget(&player), &t.enemies[1].ent);
    EXPECT_NEAR(globals.player.grabYaw,
                std::atan2(10.0f * std::sqrt(1.0f - 0.956f * 0.956f), 10.0f * 0.956f), 1e-4f);
}

TEST_F(zEntPlayerAttackTest, APlatformThrowPointBehindThePlayerFallsThroughToTheEntityScan) {
    zPlayerCarryInfo& c = globals.player.carry;
    c.throwMinDist = 1.0f;
    c.throwMaxDist = 20.0f;
    c.throwMinHeight = -5.0f;
    c.throwMaxHeight = 5.0f;
    c.throwMaxCosAngle = 0.9f;
    sThrowAngle = 0.0f;
    gThrowPower = 0.0f;
    ThrowScene t;
    t.scene.numObjects = 1;
    t.scene.objects = t.objects;
    globals.sceneCur = &t.scene;
    // With cosine 1 the enemy stands at (0, 0, 10), straight ahead at distance 10.
    t.place(0, 1.0f, 0.0f); // an enemy 10 ahead along +z

    // A launcher platform at the origin, facing +z; the player stands 2 along its at row,
    // where its launch spot is; its throw point is at (0, 1.229, -2).
    zPlatform plat = {};
    xModelInstance platModel = {};
    xMat4x3 platMat = {};
    makeTarget(plat.ent.ent, 400, BT_PLATFORM, {0.0f, 0.0f, 0.0f}, 1.0f, platModel, platMat);
    plat.ent.ent.base.kind = &zPlatformKind;
    plat.pflags = ZPLATFORM_LAUNCHER;
    // The player's matrix is moved but the frame is not. The facing test below moves the frame
    // only after turning him.
    playerMat.pos = {0.3f, 0.5f, 2.2f};
    // The player stands on the platform through his first collision slot. Only a hit flag and the
    // platform pointer are set.
    collis.colls[0].flags = XCOLLIS_HIT;
    collis.colls[0].optr = &plat.ent.ent;

    // Facing +z the throw point is behind him: the enemy ahead is the target.
    EXPECT_EQ(GetDorrelTarget(&player), &t.enemies[0].ent);
    // Facing -z it is ahead: the platform, and he turns toward the point.
    playerMat.at = {0.0f, 0.0f, -1.0f};
    frame.transform.pos = playerMat.pos;
    EXPECT_EQ(GetDorrelTarget(&player), &plat.ent.ent);
    // The point lies 0.3 left and 4.2 further along -z from the player. atan2 gives a negative
    // angle, and the expected yaw adds 2π to it, keeping it positive.
    EXPECT_NEAR(globals.player.grabYaw, std::atan2(-0.3f, -4.2f) + 2.0f * 3.14159265f, 1e-4f);
    // Off its launch spot (0.75 from the point 2 along its at row), only the scan counts.
    playerMat.pos = {0.0f, 0.5f, 2.8f};
    EXPECT_EQ(GetDorrelTarget(&player), &t.enemies[0].ent) << "the aim still points at it";
    // Without the launcher flag the platform is no target.
    playerMat.pos = {0.3f, 0.5f, 2.2f};
    plat.pflags = 0;
    EXPECT_EQ(GetDorrelTarget(&player), &t.enemies[0].ent);
    // Clears the standing contact, so no pointer to the local platform is left in collis.
    collis.colls[0] = {};
}

TEST_F(zEntPlayerAttackTest, WithoutTheThrowPowerUpAChargedThrowAimsWithThePlainRanges) {
    zPlayerCarryInfo& c = globals.player.carry;
    c.throwMinDist = 1.0f;
    c.throwMaxDist = 20.0f;
    c.throwHammerMinDist = 15.0f;
    c.throwHammerMaxDist = 30.0f;
    c.throwMinHeight = -5.0f;
    c.throwMaxHeight = 5.0f;
    c.throwMaxCosAngle = 0.9f;
    sThrowAngle = 0.0f;
    // Full throw power. At 10 ahead, the enemy is inside the plain ranges of 1 to 20 but short of
    // the hammer's 15 to 30.
    gThrowPower = 1.0f;
    ThrowScene t;
    t.scene.numObjects = 1;
    t.scene.objects = t.objects;
    globals.sceneCur = &t.scene;
    t.place(0, 1.0f, 0.0f); // 10 ahead: inside the plain ranges, short of the hammer's
    globals.player.powerUp[ZPLAYER_POWERUP_THROW] = 0;
    EXPECT_EQ(GetDorrelTarget(&player), &t.enemies[0].ent);
    // With the throw power-up, the charged throw uses the hammer's ranges, so the enemy at 10 is
    // no longer a target.
    globals.player.powerUp[ZPLAYER_POWERUP_THROW] = 1;
    EXPECT_EQ(GetDorrelTarget(&player), nullptr) << "the hammer's ranges start at 15";
    // Cleared here, because TearDown does not reset the throw power.
    gThrowPower = 0.0f;
}

// ---- The attack steps of the player update ------------------------------------------------

namespace {

// The player in an animation state, for the update's attack steps.
struct InState {
    xAnimState state = {};
    xAnimSingle single = {};
    xAnimPlay play = {};
    // Installs a one-track animation on the model, so the update sees the state's name, time and
    // speed. The model keeps a pointer into this object, which must live as long as the calls
    // using it.
    InState(xModelInstance& model, const char* name, float time) {
        state.Name = name;
        single.State = &state;
        single.Time = time;
        single.CurrentSpeed = 1.0f;
        play.Single = &single;
        play.NumSingle = 1;
        model.Anim = &play;
    }
};

} // namespace

TEST_F(zEntPlayerAttackTest, ALevelOneBashGoesOnThroughAnEnemyItKillsAndStopsAtAHealthyOne) {
    globals.player.powerUp[ZPLAYER_POWERUP_BASH] = 1;
    // The enemy at (0, 2, 0) is the entity in collision slot 1. Each run first makes it die, then
    // survive.
    InState in(playerModel, "BbashStart01", 0.1f);
    makeTarget(enemy.ent, 10, BT_ENEMY, {0.0f, 2.0f, 0.0f}, 0.5f, enemyModel, enemyMat);
    enemy.ent.extraFlags = XENT_HITTABLE;
    for (uint32_t dies : {1u, 0u}) {
        enemy.healthyAnswer = dies != 0 ? 0 : 1;
        bbash_hit = 0;
        collis.colls[1] = {};
        collis.colls[1].flags = XCOLLIS_HIT;
        collis.colls[1].optr = &enemy.ent;
        // The frame's velocity is zeroed as if the contact stopped the rise, while the previous
        // velocity still holds 6 up.
        frame.prevVelocity = {0.0f, 6.0f, 0.0f};
        frame.velocity = {0.0f, 0.0f, 0.0f};
        zEntPlayerMoveAttackUpdate(&player, nullptr, 1.0f / 60.0f);
        // Both runs damage with kind 2. A killed enemy gives back the rise of 6 and clears the
        // contact. A healthy one keeps the stop and sets bbash_hit.
        EXPECT_EQ(enemy.damageKind, 2);
        if (dies != 0) {
            EXPECT_FLOAT_EQ(frame.velocity.y, 6.0f) << "keeps rising";
            EXPECT_EQ(collis.colls[1].flags & XCOLLIS_HIT, 0u);
            EXPECT_EQ(bbash_hit, 0u);
        } else {
            EXPECT_EQ(frame.velocity.y, 0.0f);
            EXPECT_EQ(bbash_hit, 1u);
        }
    }
    enemy.damageCount = 0;
    // A wall: a hit without an entity is no strike either way.
    collis.colls[1] = {};
    collis.colls[1].flags = XCOLLIS_HIT;
    bbash_hit = 0;
    zEntPlayerMoveAttackUpdate(&player, nullptr, 1.0f / 60.0f);
    EXPECT_EQ(enemy.damageCount, 0);
}

TEST_F(zEntPlayerAttackTest, ASecondYSetsTheGauntletOffOnlyAfterItsFirstHalfSecond) {
    globals.player.powerUp[ZPLAYER_POWERUP_BASH] = 2;
    // With a delay of 3.0, a gauntlet started at 2.6 remaining is 0.4 s into its life. At 2.4 it
    // is 0.6 s in, past the half second.
    globals.player.g.BBashGauntletDelay = 3.0f;
    InState in(playerModel, "Idle01", 0.0f);
    ASSERT_EQ(zEntPlayerGauntletSetup(nullptr), 1u);
    const xVec3 at = {0.0f, 1.0f, 0.0f};
    // The gauntlet is started by hand here. The press of Y is then checked on two updates.
    sGauntletHaz->Start(&at, 2.6f);
    pad.pressed = XPAD_Y;
    zEntPlayerMoveAttackUpdate(&player, nullptr, 1.0f / 60.0f);
    EXPECT_EQ(gBashButton, 0) << "0.4 s into its life";
    sGauntletHaz->remaining = 2.4f;
    zEntPlayerMoveAttackUpdate(&player, nullptr, 1.0f / 60.0f);
    EXPECT_EQ(gBashButton, 1);
}

TEST_F(zEntPlayerAttackTest, AGauntletTouchStartsTheGauntletAtTheHand) {
    globals.player.powerUp[ZPLAYER_POWERUP_BASH] = 2;
    globals.player.g.BBashGauntletDelay = 3.0f;
    // The state name and time must be those of a bash start for the touch to launch the gauntlet.
    InState in(playerModel, "BbashStart02", 0.3f);
    xEnt post = {};
    xModelInstance m = {};
    xMat4x3 a = {};
    makeTarget(post, 80, BT_PLATFORM, {0.0f, 3.0f, 0.0f}, 0.5f, m, a);
    ASSERT_EQ(zEntPlayerGauntletSetup(&post), 1u);
    // Stands for a touch found by the gauntlet check. The update starts the hazard with
    // BBashGauntletDelay as its life and clears both flags.
    sGauntletBoundHit = 1;
    zEntPlayerMoveAttackUpdate(&player, nullptr, 1.0f / 60.0f);
    EXPECT_TRUE(sGauntletHaz->flags & HAZ_FLAG_STARTED);
    EXPECT_FLOAT_EQ(sGauntletHaz->remaining, 3.0f);
    EXPECT_EQ(sGauntletStartHaz, 0u);
    EXPECT_EQ(sGauntletBoundHit, 0u);
}

TEST_F(zEntPlayerAttackTest, AStunLandingFarAboveTheFloorMakesNoRings) {
    globals.player.powerUp[ZPLAYER_POWERUP_BELLYFLOP] = 2;
    InState in(playerModel, "StunLand", 0.1f);
    sRingDelay = 0.0f;
    collis.colls[0] = {};
    // The floor contact is 2.5 below and gives no ring. At 1.5 below it rings, so the cutoff lies
    // between the two.
    collis.colls[0].dist = 2.5f;
    collis.colls[0].tohit = {0.0f, -1.0f, 0.0f};
    zEntPlayerStunLandingUpdate(&player, nullptr, 1.0f / 60.0f);
    EXPECT_EQ(sRingDelay, 0.0f);
    collis.colls[0].dist = 1.5f;
    zEntPlayerStunLandingUpdate(&player, nullptr, 1.0f / 60.0f);
    EXPECT_EQ(sRingDelay, 2.0f) << "rings, then two seconds before the next";
    // A half-second step takes the 2.0 delay down to 1.5.
    zEntPlayerStunLandingUpdate(&player, nullptr, 0.5f);
    EXPECT_FLOAT_EQ(sRingDelay, 1.5f);
}

TEST_F(zEntPlayerAttackTest, ACartwheelBelowLevelTwoStillStrikesThroughItsFrontContact) {
    globals.player.powerUp[ZPLAYER_POWERUP_CARTWHEEL] = 1;
    InState in(playerModel, "Cartwheel01", 0.2f);
    // The enemy at (0, 0.5, 1) is ahead of the player and reports not healthy, so the strike kills
    // it.
    makeTarget(enemy.ent, 10, BT_ENEMY, {0.0f, 0.5f, 1.0f}, 0.5f, enemyModel, enemyMat);
    enemy.ent.extraFlags = XENT_HITTABLE;
    enemy.healthyAnswer = 0;
    // The strike goes through contact slot 6, here the front contact, even at cartwheel level 1.
    collis.colls[6] = {};
    collis.colls[6].flags = XCOLLIS_HIT;
    collis.colls[6].optr = &enemy.ent;
    cartwheel_first = 1;
    zEntPlayerMoveAttackUpdate(&player, nullptr, 1.0f / 60.0f);
    EXPECT_EQ(enemy.damageKind, 20);
    EXPECT_EQ(collis.colls[6].flags & XCOLLIS_HIT, 0u) << "the dead enemy no longer blocks";
    EXPECT_EQ(cartwheel_first, 1u) << "0.2 s into the state";
    // At 0.5 s into the state, the first-pass flag is cleared. At 0.2 it was kept.
    in.single.Time = 0.5f;
    zEntPlayerMoveAttackUpdate(&player, nullptr, 1.0f / 60.0f);
    EXPECT_EQ(cartwheel_first, 0u);
}

TEST_F(zEntPlayerAttackTest, TheSpinVolumesStayAHundredthAboveTheFeet) {
    // The volumes are seen through the projectiles they send back.
    globals.player.powerUp[ZPLAYER_POWERUP_KARATESPIN] = 2;
    // The spin at level 2 with BSpinActive set and a Bspin state: the update builds its volumes
    // from these values and turns shots that fall inside them.
    globals.player.g.BSpinRadius = 0.2f;
    globals.player.g.BSpinReachUpgrade = 0.5f;
    globals.player.bspinActive = 1;
    InState in(playerModel, "Bspin02", 0.2f);
    // The player's centre is at y 1.0, and his bound has radius 0.5 about the same point.
    playerMat.pos = {0.0f, 1.0f, 0.0f};
    xBoundMakeSphere(player.bound, {0.0f, 1.0f, 0.0f}, 0.5f);
    // Without hand geometry both hands sit at the model position, so the volumes stand at the
    // player's centre, raised from 1.0 to 1.51: radius 0.5 and 0.01 above the feet.
    const struct {
        // 1.96 is 0.45 above the raised volume centre at 1.51 and is turned. 0.55 is 0.96 below it
        // and is not.
        float shotY;
        bool turns;
    } cases[] = {{1.96f, true}, {0.55f, false}};
    for (const auto& c : cases) {
        // The pool is reset on each case, so the only shot checked is the one acquired next.
        HAZ_Reset();
        zNMEHazard* shot = HAZ_Acquire();
        shot->flags |= HAZ_FLAG_REFLECTABLE;
        const xVec3 at = {0.0f, c.shotY, 0.0f};
        shot->Start(&at, 3.0f);
        shot->flags &= ~HAZ_FLAG_FIRSTFRAME; // one module pass on
        zEntPlayerSpinAttackUpdate(&player, nullptr, 1.0f / 60.0f);
        EXPECT_EQ(shot->type == HAZ_TYPE_REFLECTED, c.turns) << "a shot at " << c.shotY;
    }
}
