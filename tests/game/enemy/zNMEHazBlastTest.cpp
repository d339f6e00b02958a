// Blasts, the plain kinds, slam waves, water splashes and the missile's notes: their lives,
// growth, player contact, one-shot area effects and the rings and bursts they emit.
#include "game/enemy/zNMEHazBlast.h"
#include "game/enemy/zNMEMsg.h"

#include "core/base/xBase.h"
#include "core/collision/xCollide.h"
#include "core/collision/xGrid.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMEHazTune.h"
#include "game/enemy/zNMEHazWater.h"
#include "game/fx/zParPTank.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/player/zEntPlayerSlide.h"
#include "game/zGlobals.h"
#include "tests/game/enemy/hazardFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace haztest;

constexpr float kDt = 1.0f / 60.0f;

struct ring {
    const HAZPuff* puff;
    xVec3 at;
    float radius;
    float rise; // the rising speed, 0 without one
    int32_t update;
};
std::vector<ring> gRings;
int32_t gUpdate = 0;

void noteRing(const HAZPuff& p, const xVec3& at, float r, const xVec3* vel) {
    gRings.push_back({&p, at, r, vel != nullptr ? vel->y : 0.0f, gUpdate});
}

class zNMEHazKindsTest : public fixture {
  protected:
    zPlayerGlobals savedPlayer{};
    int32_t savedCurrent = 0;
    xEnt player{};
    xEntFrame frame{};
    xModelInstance playerModel{};
    xMat4x3 playerMat{};
    xBase owner{};
    listener heard;

    void SetUp() override {
        fixture::SetUp();
        // The real kinds for every type (the fixture's test kinds stand in for three).
        for (int32_t t = 0; t < HAZ_TYPE_COUNT; t++) {
            GlobalData::haztypeHandlers[t] = saved[t];
            saved[t]->ScenePrepare();
            saved[t]->model = ball->atomic;
        }
        savedPlayer = globals.player;
        savedCurrent = gCurrentPlayer;
        globals.player.ent = nullptr;
        gRings.clear();
        gUpdate = 0;
        HAZ_PuffRing = noteRing;
        owner.id = 77;
        const xBox area = {{200, 50, 200}, {-200, -50, -200}};
        xGridInit(&colls_grid, &area, 10, 10, 1);
        xGridInit(&npcs_grid, &area, 5, 5, 3);
    }
    void TearDown() override {
        HAZ_Reset();
        HAZ_PuffRing = HAZ_PuffRingEmit;
        for (int32_t t = 0; t < HAZ_TYPE_COUNT; t++) {
            saved[t]->model = nullptr;
            saved[t]->ScenePrepare();
        }
        globals.player = savedPlayer;
        gCurrentPlayer = savedCurrent;
        xGridKill(&colls_grid);
        xGridKill(&npcs_grid);
        fixture::TearDown();
    }

    // A player at `at` with 3 health and no cool-down.
    void placePlayer(const xVec3& at) {
        playerMat = {};
        playerMat.right = {1, 0, 0};
        playerMat.up = {0, 1, 0};
        playerMat.at = {0, 0, 1};
        playerMat.pos = at;
        playerModel.Mat = &playerMat;
        player.model = &playerModel;
        player.frame = &frame;
        frame.velocity = {0, 0, 0};
        player.bound.type = XBOUND_TYPE_SPHERE;
        player.bound.sph = {at, 0.5f};
        zPlayerGlobals& p = globals.player;
        p.ent = &player;
        p.currentCharData = &p.tamblorData;
        p.tamblorData.Health = 3;
        p.tamblorData.MaxHealth = 3;
        p.damageTimer = 0.0f;
        p.controlGraceTime = 0.0f;
        p.controlOwner = 0;
        p.g.DamageTimeHit = 0.5f;
        gCurrentPlayer = 0;
    }
    int32_t health() const { return globals.player.tamblorData.Health; }

    // One frame of the module at 60 Hz; the updates are numbered from 1.
    void frameStep() {
        gUpdate++;
        zMODHazard_Timestep(kDt);
    }
    // Frames until the record is given back (its flags 0), at most `most`.
    int32_t framesToFree(zNMEHazard* h, int32_t most = 400) {
        int32_t n = 0;
        while (h->flags != 0 && n < most) {
            frameStep();
            n++;
        }
        return n;
    }
    int32_t ringsOf(const HAZPuff* p) const {
        int32_t n = 0;
        for (const ring& r : gRings)
            n += r.puff == p ? 1 : 0;
        return n;
    }
};

// ---- The explosion
// --------------------------------------------------------------------------------

TEST_F(zNMEHazKindsTest, AnExplosionLastsPointEightThreeSecondsAndGrowsByTheCube) {
    zNMEHazard* h = launch(1, 0.0f);
    ASSERT_NE(h->flags & HAZ_FLAG_STARTED, 0u);
    EXPECT_FLOAT_EQ(h->life, 0.83f) << "life 0 keeps the kind's own";
    EXPECT_FLOAT_EQ(h->typdata.radius, 0.35f);
    // Halfway: 0.35 + 1.15 x 0.125.
    h->fraction = 0.5f;
    h->flags &= ~HAZ_FLAG_FIRSTFRAME;
    GlobalData::haztypeHandlers[1]->Update(h, 0.0f);
    EXPECT_NEAR(h->typdata.radius, 0.35f + 1.15f * 0.125f, 1e-5f);
    h->fraction = 1.0f;
    GlobalData::haztypeHandlers[1]->Update(h, 0.0f);
    EXPECT_NEAR(h->typdata.radius, 1.5f, 1e-5f);
    h->Discard();
    // 0.83 s at 60 Hz is 50 frames, then the grace frame.
    zNMEHazard* g = launch(1, 0.0f);
    EXPECT_EQ(framesToFree(g), 51);
}

TEST_F(zNMEHazKindsTest, TheAreaEffectFiresOnceInTheFirstUpdatePastThreeQuartersOnlyWithAnOwner) {
    for (bool withOwner : {true, false}) {
        SCOPED_TRACE(withOwner);
        HAZ_Reset();
        zNMEHazard* h = launch(1, 0.0f);
        h->owner = withOwner ? &owner : nullptr;
        int32_t firedAt = 0, marks = 0;
        float fractionThen = 0.0f;
        for (int32_t k = 1; h->flags != 0 && k < 100; k++) {
            const uint32_t before = h->kindW[1];
            frameStep();
            if (h->flags == 0)
                break;
            if (before == 0 && h->kindW[1] == 1) {
                firedAt = k;
                fractionThen = h->fraction;
            }
            marks += (h->flags & HAZ_FLAG_ONESHOT) != 0 ? 1 : 0;
        }
        if (!withOwner) {
            EXPECT_EQ(firedAt, 0);
            continue;
        }
        // Update k sees f = (k - 1) / 60 / 0.83: the first above 0.75 is update 39.
        EXPECT_EQ(firedAt, 39);
        EXPECT_GT(fractionThen, 0.75f);
        EXPECT_EQ(marks, 0) << "the per-frame mark is cleared after the update";
    }
}

TEST_F(zNMEHazKindsTest, AnExplosionTouchingThePlayerHurtsPastTheCoolDownAndTellsItsListenerOnce) {
    for (bool withOwner : {true, false}) {
        SCOPED_TRACE(withOwner);
        HAZ_Reset();
        placePlayer({0, 0, 0});
        zNMEHazard* h = launch(1, 0.0f, {0, 0, 0.3f});
        h->owner = withOwner ? &owner : nullptr;
        h->notify = &heard;
        heard.notes.clear();
        frameStep();
        EXPECT_EQ(health(), 2);
        EXPECT_EQ(heard.notes.size(), 1u);
        EXPECT_EQ(heard.notes[0].first, HAZ_NOTE_HIT_PLAYER);
        // The knock-back (kind 2: backwards) comes with an owner only.
        if (withOwner)
            EXPECT_LT(frame.velocity.z, 0.0f);
        else
            EXPECT_EQ(frame.velocity.z, 0.0f);
        // Still touching while the cool-down runs: no damage, no second note.
        for (int i = 0; i < 10; i++)
            frameStep();
        EXPECT_EQ(health(), 2);
        // The cool-down over: hurt again, still one note.
        globals.player.damageTimer = 0.0f;
        frameStep();
        EXPECT_EQ(health(), 1);
        EXPECT_EQ(heard.notes.size(), 1u);
        h->notify = nullptr;
    }
}

TEST_F(zNMEHazKindsTest, AnExplosionPuffsRingsEveryElevenFramesWhileUnderEightTenths) {
    zNMEHazard* h = launch(1, 0.0f, {0, 2, 0});
    framesToFree(h);
    // The countdown is reloaded with 11 frames and must fall below 0: updates 1, 13, 25, 37
    // (f 0.72); update 49 is past 0.8. No owner: no area effect, so the boom puffs come with
    // every ring.
    std::vector<int32_t> at;
    for (const ring& r : gRings)
        if (r.puff != gRings[0].puff)
            at.push_back(r.update);
    EXPECT_EQ(at, (std::vector<int32_t>{1, 13, 25, 37}));
    EXPECT_EQ(gRings.size(), 8u);
    EXPECT_FLOAT_EQ(gRings[0].radius, 0.75f * 0.35f);
    EXPECT_FLOAT_EQ(gRings[0].at.y, 2.0f);
}

// ---- The other blasts ---------------------------------------------------------------------------

// A tiki blast lives 0.88 s and reloads its puffs with 2 frames: at 60 Hz the countdown falls
// below 0 every third update, from the first. Rings come only while f < 0.8: update 43 (f 0.795)
// is the last; update 46 (f 0.852) is due a ring but lies between 0.8 and 0.9 and has none, nor
// has any update after it. No owner: no area effect, so each ring has its boom puff too.
TEST_F(zNMEHazKindsTest, ATikiBlastPuffsRingsOnlyWhileUnderEightTenths) {
    zNMEHazard* h = launch(12, -1.0f);
    ASSERT_NE(h->flags & HAZ_FLAG_STARTED, 0u);
    std::vector<float> fractionAt = {0.0f}; // by update number
    std::vector<int32_t> ringsAt;
    while (h->flags != 0 && gUpdate < 100) {
        const size_t before = gRings.size();
        frameStep();
        fractionAt.push_back(h->fraction);
        if (gRings.size() > before) {
            ringsAt.push_back(gUpdate);
            EXPECT_EQ(gRings.size() - before, 2u) << gUpdate;
        }
    }
    ASSERT_GT(fractionAt.size(), 46u);
    EXPECT_LT(fractionAt[43], 0.8f);
    EXPECT_GT(fractionAt[46], 0.8f);
    EXPECT_LT(fractionAt[46], 0.9f);
    std::vector<int32_t> want;
    for (int32_t u = 1; u <= 43; u += 3)
        want.push_back(u);
    EXPECT_EQ(ringsAt, want);
    EXPECT_EQ(gRings.size(), 30u);
}

TEST_F(zNMEHazKindsTest, TheBlastsDifferInLifeGrowthAreaThresholdAndReload) {
    struct row {
        int32_t type;
        float life, r0, r1;
        float half; // the radius at f = 0.5
        float areaAt;
        int32_t reload; // frames
        bool hurts;     // hurts the player (0x2000)
    };
    const row rows[] = {
        {42, 0.5f, 0.2f, 1.43f, 0.2f + 1.23f * 0.5f, 0.7f, 2, true},
        {12, 0.88f, 0.1f, 5.0f, 0.1f + 4.9f * 0.5f, 0.62f, 2, true},
        {11, 0.83f, 1.25f, 7.0f, 1.25f + 5.75f * 0.875f, 0.65f, 2, true},
        {71, 1.0f, 0.1f, 5.0f, 0.1f + 4.9f * 0.125f, 0.5f, 2, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.type);
        HAZ_Reset();
        zNMEHazard* h = launch(r.type, -1.0f);
        ASSERT_NE(h->flags & HAZ_FLAG_STARTED, 0u);
        EXPECT_FLOAT_EQ(h->life, r.life);
        EXPECT_FLOAT_EQ(h->typdata.radius, r.r0);
        EXPECT_EQ((h->flags & HAZ_FLAG_HURTS_PLAYER) != 0, r.hurts);
        zNMEHazardType* k = GlobalData::haztypeHandlers[r.type];
        h->owner = &owner;
        h->flags &= ~HAZ_FLAG_FIRSTFRAME;
        h->fraction = 0.5f;
        k->Update(h, kDt);
        EXPECT_NEAR(h->typdata.radius, r.half, 1e-4f);
        EXPECT_NEAR(HAZ_KindFloat(*h, 0), r.reload * kDt, 1e-6f) << "the puff reload";
        h->fraction = r.areaAt;
        k->Update(h, 0.0f);
        EXPECT_EQ(h->kindW[1], 0u) << "not past the threshold";
        h->fraction = r.areaAt + 0.001f;
        k->Update(h, 0.0f);
        EXPECT_EQ(h->kindW[1], 1u);
        h->fraction = 1.0f;
        k->Update(h, 0.0f);
        EXPECT_NEAR(h->typdata.radius, r.r1, 1e-4f);
    }
}

TEST_F(zNMEHazKindsTest, TheHammerThrowsBlastNeverHurtsThePlayer) {
    placePlayer({0, 0, 0});
    zNMEHazard* h = launch(HAZ_TYPE_THROWN, -1.0f);
    ASSERT_NE(h->flags & HAZ_FLAG_STARTED, 0u);
    framesToFree(h);
    EXPECT_EQ(health(), 3);
}

TEST_F(zNMEHazKindsTest, TheTikiBlastNearTheCarTakesHealthByEventInsteadOfHurting) {
    placePlayer({0, 0, 0});
    gCurrentPlayer = 2;
    zNMEHazard* h = launch(12, -1.0f);
    h->owner = &owner;
    h->notify = &heard;
    frameStep();
    EXPECT_EQ(health(), 3) << "the car is not damaged";
    ASSERT_EQ(heard.notes.size(), 1u);
    EXPECT_EQ(heard.notes[0].first, HAZ_NOTE_HIT_PLAYER);
    frameStep();
    EXPECT_EQ(heard.notes.size(), 1u);
    h->notify = nullptr;
}

// The first character on foot meets only the blast's area step; sliding (on a track this
// frame, or riding one) he is reached by the special contact from the first frame on.
TEST_F(zNMEHazKindsTest, TheTikiBlastReachesTheFirstCharacterAtOnceOnlyWhileHeSlides) {
    const struct {
        const char* what;
        uint32_t trackFlags;
        uint32_t ground;
        int32_t health;
        size_t notes;
    } cases[] = {
        {"on foot", 0, 0, 3, 0},
        {"on a slide track", 1, 0, 2, 1},
        {"riding a track through a jump", 0, 1, 2, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        placePlayer({0, 0, 0});
        globals.player.slideTrackFlags = k.trackFlags;
        tslide_ground = k.ground;
        heard.notes.clear();
        zNMEHazard* h = launch(12, -1.0f);
        h->owner = &owner;
        h->notify = &heard;
        frameStep();
        EXPECT_EQ(health(), k.health);
        EXPECT_EQ(heard.notes.size(), k.notes);
        h->notify = nullptr;
        HAZ_Reset();
    }
    tslide_ground = 0;
}

struct heardEvent {
    const xBase* from;
    const xBase* to;
    uint32_t event;
    float p0;
};
std::vector<heardEvent> gEvents;
int32_t hearEvent(xBase* from, xBase* to, uint32_t event, const float* p, xParamWidget, uint32_t) {
    gEvents.push_back({from, to, event, p != nullptr ? p[0] : 0.0f});
    return 1;
}

TEST_F(zNMEHazKindsTest, TheTikiBlastGivesTheCarEventFiftyFourAndTheDuoAHit) {
    struct row {
        int32_t player;
        uint32_t event;
        float p0;
    };
    for (const row r : {row{2, 54, -1.0f}, row{3, 58, 1.0f}}) {
        SCOPED_TRACE(r.player);
        placePlayer({0, 0, 0});
        gCurrentPlayer = r.player;
        player.base.baseFlags = XBASE_ENABLED;
        player.base.eventFunc = hearEvent;
        gEvents.clear();
        zNMEHazard* h = launch(12, -1.0f);
        h->owner = &owner;
        frameStep();
        frameStep();
        ASSERT_EQ(gEvents.size(), 2u) << "once a frame while touching";
        EXPECT_EQ(gEvents[0].from, &owner);
        EXPECT_EQ(gEvents[0].to, &player.base);
        EXPECT_EQ(gEvents[0].event, r.event);
        EXPECT_FLOAT_EQ(gEvents[0].p0, r.p0);
        EXPECT_EQ(health(), 3);
        HAZ_Reset();
    }
}

// An enemy of a type that notes the damage it takes.
struct hurtEnemy : zNMECommon {
    std::vector<std::pair<int32_t, const xBase*>> hurt;
    explicit hurtEnemy(int32_t type) {
        typeId = type;
        flg_vuln = NME_VULN_ANY | NME_VULN_BLAST; // alive: it can be hurt
        ent.base.kind = &zNMECommonKind;
        ent.base.baseType = BT_ENEMY;
        ent.collisionLevel = 0x8;
        ent.bound.type = XBOUND_TYPE_SPHERE;
        ent.bound.sph = {{1, 0, 0}, 0.5f};
    }
    void Damage(int32_t kind, const xBase* source, const xVec3*, int32_t, int32_t) override {
        hurt.push_back({kind, source});
    }
};

const xBaseKind kSimpleKind = {.name = "simple", .baseType = 11, .flags = XKIND_ENTITY};
const xBaseKind kBase27Kind = {.name = "base 27", .baseType = 27, .flags = XKIND_ENTITY};
const xBaseKind kPlatformKind = {.name = "platform", .baseType = 6, .flags = XKIND_ENTITY};

// The tiki's blast check on one entity near the blast at the origin (radius 5).
TikiBoom::ExplodeCollChkData tikiCheck(xBase* owner) {
    TikiBoom::ExplodeCollChkData d = {owner, {}};
    d.bound.type = XBOUND_TYPE_SPHERE;
    d.bound.sph = {{0, 0, 0}, 5.0f};
    return d;
}

TEST_F(zNMEHazKindsTest, TheTikiCheckHitsObjectsOfBaseTypesElevenAndTwentySevenWithCollisionBitEight) {
    struct row {
        const xBaseKind* kind;
        uint8_t level;
        bool near;
        bool hit;
    };
    const row rows[] = {
        {&kSimpleKind, 0x8, true, true},    {&kBase27Kind, 0x8 | 0x2, true, true},
        {&kSimpleKind, 0x7, true, false},   // no collision bit 0x8
        {&kSimpleKind, 0x8, false, false},  // out of the blast
        {&kPlatformKind, 0x8, true, false}, // another base type
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.kind->name << " level " << int(r.level));
        gEvents.clear();
        xEnt e = {};
        e.base.kind = r.kind;
        e.base.baseType = r.kind->baseType;
        e.base.baseFlags = XBASE_ENABLED;
        e.base.eventFunc = hearEvent;
        e.collisionLevel = r.level;
        e.bound.type = XBOUND_TYPE_SPHERE;
        e.bound.sph = {{r.near ? 2.0f : 20.0f, 0, 0}, 0.5f};
        TikiBoom::ExplodeCollChkData d = tikiCheck(&owner);
        EXPECT_EQ(d(e), 1) << "the walk goes on";
        if (!r.hit) {
            EXPECT_TRUE(gEvents.empty());
            continue;
        }
        ASSERT_EQ(gEvents.size(), 1u);
        EXPECT_EQ(gEvents[0].event, 58u);
        EXPECT_EQ(gEvents[0].from, &owner);
        EXPECT_FLOAT_EQ(gEvents[0].p0, 1.0f);
    }
    // The owner itself is skipped.
    gEvents.clear();
    xEnt self = {};
    self.base.kind = &kSimpleKind;
    self.base.baseType = 11;
    self.base.baseFlags = XBASE_ENABLED;
    self.base.eventFunc = hearEvent;
    self.collisionLevel = 0x8;
    self.bound.type = XBOUND_TYPE_SPHERE;
    self.bound.sph = {{1, 0, 0}, 0.5f};
    TikiBoom::ExplodeCollChkData d = tikiCheck(&self.base);
    d(self);
    EXPECT_TRUE(gEvents.empty());
}

// The explosion's walk over the world's objects: the listed base types it meets get Hit from
// the exploding enemy; others, objects it misses or that enemies do not check, and the bomber
// itself are passed over, and the walk always goes on.
TEST_F(zNMEHazKindsTest, AnExplosionHitsTheListedObjectsItMeets) {
    static const xBaseKind kBase24 = {.name = "base 24", .baseType = 24, .flags = XKIND_ENTITY};
    static const xBaseKind kBase30 = {.name = "base 30", .baseType = 30, .flags = XKIND_ENTITY};
    struct row {
        const xBaseKind* kind;
        uint8_t checkedBy; // the collision types that test against it
        bool near;
        bool hit;
    };
    const row rows[] = {
        {&kPlatformKind, 0x8, true, true}, {&kSimpleKind, 0x8, true, true},
        {&kBase27Kind, 0x8, true, true},   {&kBase24, 0x8, true, true},
        {&kBase30, 0x8, true, false},      // not a listed type
        {&kSimpleKind, 0x7, true, false},  // enemies do not check it
        {&kSimpleKind, 0x8, false, false}, // out of the blast
    };
    xEnt bomber = {};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.kind->name << " checked by " << int(r.checkedBy));
        gEvents.clear();
        xEnt e = {};
        e.base.kind = r.kind;
        e.base.baseType = r.kind->baseType;
        e.base.baseFlags = XBASE_ENABLED;
        e.base.eventFunc = hearEvent;
        e.collisionLevel = 4; // its bound, not its model
        e.collCheckMask = r.checkedBy;
        e.bound.type = XBOUND_TYPE_SPHERE;
        e.bound.sph = {{r.near ? 2.0f : 20.0f, 0, 0}, 0.5f};
        ExplodeCollideData d{};
        d.bomber = &bomber;
        d.speed = -1.0f;
        d.bound.type = XBOUND_TYPE_SPHERE;
        d.bound.sph = {{0, 0, 0}, 5.0f};
        EXPECT_EQ(d(e), 1) << "the walk goes on";
        if (!r.hit) {
            EXPECT_TRUE(gEvents.empty());
            continue;
        }
        ASSERT_EQ(gEvents.size(), 1u);
        EXPECT_EQ(gEvents[0].event, 58u);
        EXPECT_EQ(gEvents[0].from, &bomber.base);
        EXPECT_FLOAT_EQ(gEvents[0].p0, 1.0f);
    }
    gEvents.clear();
    xEnt self = {};
    self.base.kind = &kSimpleKind;
    self.base.baseType = 11;
    self.base.baseFlags = XBASE_ENABLED;
    self.base.eventFunc = hearEvent;
    self.collCheckMask = 0x8;
    self.bound.type = XBOUND_TYPE_SPHERE;
    self.bound.sph = {{1, 0, 0}, 0.5f};
    ExplodeCollideData d{};
    d.bomber = &self;
    d.bound.type = XBOUND_TYPE_SPHERE;
    d.bound.sph = {{0, 0, 0}, 5.0f};
    EXPECT_EQ(d(self), 1);
    EXPECT_TRUE(gEvents.empty()) << "the bomber is passed over";
}

TEST_F(zNMEHazKindsTest, TheTikiCheckHurtsEnemiesByKindSevenOrSixteenFromTheLastTikiType) {
    struct row {
        int32_t ownerType; // 0: a plain owner, no enemy
        int32_t kind;
    };
    for (const row r : {row{0, 7}, row{47, 7}, row{50, 7}, row{51, 16}}) {
        SCOPED_TRACE(r.ownerType);
        hurtEnemy victim(48);
        hurtEnemy tiki(r.ownerType);
        xBase* from = r.ownerType != 0 ? &tiki.ent.base : &owner;
        TikiBoom::ExplodeCollChkData d = tikiCheck(from);
        d(victim.ent);
        ASSERT_EQ(victim.hurt.size(), 1u);
        EXPECT_EQ(victim.hurt[0].first, r.kind);
        EXPECT_EQ(victim.hurt[0].second, from);
    }
    // An enemy is known by its kind row: the base-type byte alone is not enough, and one
    // without collision bit 0x8, the owner itself, or a dying enemy (its vulnerability flags
    // cleared) is skipped.
    hurtEnemy byteOnly(48);
    byteOnly.ent.base.kind = &kPlatformKind;
    hurtEnemy noBit(48);
    noBit.ent.collisionLevel = 0x1;
    hurtEnemy self(51);
    hurtEnemy dying(48);
    dying.flg_vuln = 0;
    for (hurtEnemy* e : {&byteOnly, &noBit, &self, &dying}) {
        TikiBoom::ExplodeCollChkData d = tikiCheck(&self.ent.base);
        d(e->ent);
        EXPECT_TRUE(e->hurt.empty());
    }
}

// ---- The plain kinds ----------------------------------------------------------------------------

TEST_F(zNMEHazKindsTest, ImpactsLiveATenthAndAreNeverDrawnAndTheGenericBallRisesAtFive) {
    for (int32_t t : {2, 3, 4}) {
        zNMEHazard* h = launch(t, 0.0f);
        EXPECT_FLOAT_EQ(h->life, 0.1f);
        EXPECT_EQ(h->flags & HAZ_FLAG_VISIBLE, 0u);
        // 0.1 s is six frames at 60 Hz (the sum of six float frame times stays a hair
        // short, so a seventh runs), then the grace frame.
        const int32_t n = framesToFree(h);
        EXPECT_GE(n, 7);
        EXPECT_LE(n, 8);
    }
    zNMEHazard* g = launch(0, 0.0f, {0, 1, 0});
    EXPECT_FLOAT_EQ(g->life, 3.0f);
    EXPECT_NE(g->flags & HAZ_FLAG_MISSILE_TARGET, 0u);
    for (int i = 0; i < 60; i++)
        frameStep();
    EXPECT_NEAR(g->pos.y, 6.0f, 1e-3f) << "5 a second";
    EXPECT_FLOAT_EQ(g->typdata.radius, 1.0f) << "full size from a quarter of its life";
}

// ---- Slam waves ---------------------------------------------------------------------------------

TEST_F(zNMEHazKindsTest, SlamWavesThrowBubblesAndDustRingsBelowEveryFewFrames) {
    struct row {
        int32_t type;
        float life, r0, r1, drop;
        uint32_t bubbles;
        std::vector<int32_t> rings; // the updates with the first three rings
        float riseLo, riseHi;
    };
    const row rows[] = {
        // Reloaded with 3, 2, 3 frames, each ring when the countdown falls below 0.
        {13, 0.22f, 0.4f, 0.11f, 1.5f, 25, {1, 5, 9}, 4.0f, 7.0f},
        {14, 0.5f, 0.35f, 1.25f, 1.0f, 40, {1, 4, 7}, 5.0f, 11.0f},
        {15, 0.5f, 0.35f, 1.25f, 1.25f, 40, {1, 5, 9}, 1.0f, 2.5f},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.type);
        HAZ_Reset();
        gRings.clear();
        gUpdate = 0;
        const uint32_t before = zParPTankBubblesSpawned();
        zNMEHazard* h = launch(r.type, -1.0f, {0, 3, 0});
        EXPECT_FLOAT_EQ(h->life, r.life);
        EXPECT_EQ(h->flags & HAZ_FLAG_VISIBLE, 0u) << "never drawn";
        EXPECT_EQ(h->flags & (HAZ_FLAG_HURTS_PLAYER | HAZ_FLAG_FRIENDLY_FIRE), 0u);
        frameStep();
        EXPECT_EQ(zParPTankBubblesSpawned() - before, r.bubbles);
        while (h->flags != 0)
            frameStep();
        EXPECT_EQ(zParPTankBubblesSpawned() - before, r.bubbles) << "once";
        ASSERT_GE(gRings.size(), 3u);
        std::vector<int32_t> at;
        for (size_t i = 0; i < 3; i++)
            at.push_back(gRings[i].update);
        EXPECT_EQ(at, r.rings);
        for (const ring& g : gRings) {
            EXPECT_FLOAT_EQ(g.at.y, 3.0f - r.drop);
            EXPECT_GE(g.rise, r.riseLo);
            EXPECT_LT(g.rise, r.riseHi);
        }
        EXPECT_FLOAT_EQ(gRings.front().radius, r.r0);
        // The small wave's rings shrink, the others' grow.
        EXPECT_EQ(gRings.back().radius < gRings.front().radius, r.r1 < r.r0);
    }
}

// ---- Water
// ----------------------------------------------------------------------------------------

TEST_F(zNMEHazKindsTest, AWaveRingPulsesFlatAtBothEndsAndFullHalfway) {
    zNMEHazard* h = launch(58, 0.0f);
    h->typdata.radius = 2.0f;
    zNMEHazardType* k = GlobalData::haztypeHandlers[58];
    struct row {
        float f, height; // the tall ring's height, the last drawn
    };
    for (const row& r : {row{0.0f, 0.0f}, row{0.5f, 1.6f * 2.0f}, row{1.0f, 0.0f}}) {
        h->fraction = r.f;
        k->Render(h);
        EXPECT_NEAR(h->model->Scale.y, r.height, 1e-5f) << r.f;
        EXPECT_FLOAT_EQ(h->model->Scale.x, 2.0f);
    }
    EXPECT_EQ(HAZ_WaveRingShrapnel(58), 0);
    EXPECT_EQ(HAZ_WaveRingShrapnel(60), 0);
    EXPECT_EQ(HAZ_WaveRingShrapnel(62), 6);  // "shrap_vissplash_splash"
    EXPECT_EQ(HAZ_WaveRingShrapnel(68), 12); // "shrap_visnuclear_splash"
}

TEST_F(zNMEHazKindsTest, WaterScrollsItsTextureOrClearsOnlyTheScrollFlag) {
    HAZUVAnimInfo uv = {};
    float copy[2] = {};
    uv.atomic = ball->atomic;
    uv.uvCopy = copy;
    struct row {
        int32_t type;
        float v;
    };
    for (const row& r : {row{58, -1.0f}, row{59, 2.0f}, row{57, 2.0f}}) {
        SCOPED_TRACE(r.type);
        zNMEHazardType* k = GlobalData::haztypeHandlers[r.type];
        k->uvinfo = &uv;
        zNMEHazard* h = launch(r.type, 0.0f);
        EXPECT_EQ(h->flags & 0x109980u, 0x109980u);
        EXPECT_FLOAT_EQ(uv.speedU, 0.0f);
        EXPECT_FLOAT_EQ(uv.speedV, r.v);
        k->uvinfo = nullptr;
        zNMEHazard* g = launch(r.type, 0.0f);
        EXPECT_EQ(g->flags & 0x109980u, 0x009980u) << "only the scroll flag goes";
    }
}

TEST_F(zNMEHazKindsTest, DropletsDripOnTheFirstUpdateAndEveryEleventhAtSixty) {
    zNMEHazard* h = launch(59, 0.0f);
    std::vector<int32_t> at;
    float last = HAZ_KindFloat(*h, 0);
    for (int32_t k = 1; h->flags != 0; k++) {
        frameStep();
        if (h->flags == 0)
            break;
        const float now = HAZ_KindFloat(*h, 0);
        if (now > last)
            at.push_back(k); // reloaded: it dripped
        last = now;
    }
    EXPECT_EQ(at, (std::vector<int32_t>{1, 12, 23, 34, 45, 56}));
}

// ---- The missile's notes
// ---------------------------------------------------------------------------

TEST_F(zNMEHazKindsTest, TheNoteBurstsSpawnTheirBubblesOnceAndAreNeverDrawn) {
    struct row {
        int32_t type;
        uint32_t bubbles;
    };
    for (const row& r : {row{54, 144}, row{53, 120}}) {
        SCOPED_TRACE(r.type);
        const uint32_t before = zParPTankBubblesSpawned();
        zNMEHazard* h = launch(r.type, 1.0f);
        EXPECT_EQ(h->flags & HAZ_FLAG_VISIBLE, 0u);
        frameStep();
        EXPECT_EQ(zParPTankBubblesSpawned() - before, r.bubbles);
        frameStep();
        EXPECT_EQ(zParPTankBubblesSpawned() - before, r.bubbles);
        h->Discard();
    }
}

TEST_F(zNMEHazKindsTest, TheFlightSparksComeEveryThirdUpdateAndTheNotesEveryEighth) {
    struct row {
        int32_t type;
        std::vector<int32_t> at;
    };
    const row rows[] = {{55, {1, 4, 7, 10}}, {52, {1, 9, 17, 25}}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.type);
        zNMEHazard* h = launch(r.type, 10.0f);
        std::vector<int32_t> at;
        float last = HAZ_KindFloat(*h, 0);
        for (int32_t k = 1; k <= 26; k++) {
            frameStep();
            const float now = HAZ_KindFloat(*h, 0);
            if (now > last)
                at.push_back(k);
            last = now;
        }
        ASSERT_GE(at.size(), r.at.size()) << "too few emissions";
        EXPECT_EQ(std::vector<int32_t>(at.begin(), at.begin() + 4), r.at);
        h->Discard();
    }
}

} // namespace
