// The lobbed shots: the knife and its flaming blast, the golf ball, its dust blast and the
// junk, the zap ball and its lightning burst, the bomb and its bomblets; their flights, their
// turns into blasts, player contact and the boss's fight stage.
#include "game/enemy/zNMEHazLob.h"

#include "core/base/xBase.h"
#include "core/collision/xCollide.h"
#include "core/collision/xBound.h"
#include "core/base/xBaseKind.h"
#include "core/collision/xGrid.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "game/boss/zNMEKorvish.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMEHazBlast.h"
#include "game/entity/zLightning.h"
#include "game/fx/zFX.h"
#include "game/player/zEntPlayer.h"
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
    int32_t update;
};
std::vector<ring> gRings;
std::vector<xVec3> gBubbles;
int32_t gUpdate = 0;

void noteRing(const HAZPuff& p, const xVec3& at, float r, const xVec3*) {
    gRings.push_back({&p, at, r, gUpdate});
}
void noteBubble(const xVec3& at) {
    gBubbles.push_back(at);
}

float len(const xVec3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

class zNMEHazLobTest : public fixture {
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
        for (int32_t t = 0; t < HAZ_TYPE_COUNT; t++) {
            GlobalData::haztypeHandlers[t] = saved[t];
            saved[t]->ScenePrepare();
            saved[t]->model = ball->atomic;
        }
        savedPlayer = globals.player;
        savedCurrent = gCurrentPlayer;
        globals.player.ent = nullptr;
        gRings.clear();
        gBubbles.clear();
        gUpdate = 0;
        HAZ_PuffRing = noteRing;
        HAZ_LobBubble = noteBubble;
        owner.id = 77;
        zFXRibbonPoolInit(64);
        zLightningInit();
    }
    void TearDown() override {
        HAZ_Reset();
        zLightningReset();
        zLightningSceneExit();
        HAZ_PuffRing = HAZ_PuffRingEmit;
        for (int32_t t = 0; t < HAZ_TYPE_COUNT; t++) {
            saved[t]->model = nullptr;
            saved[t]->ScenePrepare();
        }
        globals.player = savedPlayer;
        gCurrentPlayer = savedCurrent;
        fixture::TearDown();
    }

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
        p.predictSpeed = 0.0f;
        p.predictTurnRate = 0.0f;
        gCurrentPlayer = 0;
    }
    int32_t health() const { return globals.player.tamblorData.Health; }

    // A lobbed hazard from `from` to `target` with the flight time (0: the kind's own).
    zNMEHazard* lob(int32_t type, const xVec3& from, const xVec3& target, float life) {
        zNMEHazard* h = HAZ_Acquire();
        if (h == nullptr || h->ConfigHelper(type) == 0)
            return h;
        HAZLobber::TargetSet(h, target);
        h->Start(&from, life);
        return h;
    }
    void frameStep() {
        gUpdate++;
        zMODHazard_Timestep(kDt);
    }
    // Frames until the record has the type (or is freed), at most `most`.
    int32_t framesUntilType(zNMEHazard* h, int32_t type, int32_t most = 600) {
        int32_t n = 0;
        while (h->flags != 0 && h->type != type && n < most) {
            frameStep();
            n++;
        }
        return n;
    }
    int32_t live(int32_t type) const {
        int32_t n = 0;
        for (const zNMEHazard& h : GlobalData::hazards)
            n += (h.flags & HAZ_FLAG_INUSE) != 0 && h.type == type ? 1 : 0;
        return n;
    }
};

// ---- The knife -------------------------------------------------------------------------------

TEST_F(zNMEHazLobTest, AKnifeWithoutALifeFliesAQuarterSecondStraightUpAndDownToItsThrowPoint) {
    for (float T : {0.0f, 0.8f}) {
        SCOPED_TRACE(T);
        HAZ_Reset();
        NMEC_SharedPoolsReset();
        zNMEHazard* h = lob(50, {1, 2, 3}, {1, 2, 3}, T);
        ASSERT_EQ(h->type, 50);
        EXPECT_EQ(h->flags & 0x0161B380u, 0x0161B380u);
        EXPECT_NE(h->typdata.ribbons[0], nullptr) << "the knife's trail";
        frameStep();
        const float flight = T > 0.0f ? T : 0.25f;
        // The launch velocity (0, 22.5 T, 0); without the level the arc lasts T + 5 s.
        ASSERT_NE(h->typdata.parabola, nullptr);
        EXPECT_NEAR(h->typdata.parabola->initVel.y, 22.5f * flight, 1e-4f);
        EXPECT_FLOAT_EQ(h->typdata.parabola->initVel.x, 0.0f);
        EXPECT_FLOAT_EQ(h->typdata.parabola->gravity, 45.0f);
        EXPECT_NEAR(h->life, flight + 5.0f, 1e-4f);
    }
}

TEST_F(zNMEHazLobTest, AKnifeThatMeetsNothingEndsInAnInvisibleHalfSecondBlast) {
    zNMEHazard* h = lob(50, {0, 0, 0}, {4, 0, 0}, 0.5f);
    const int32_t n = framesUntilType(h, 51);
    ASSERT_EQ(h->type, 51);
    // 5.5 s of arc (330 frames) and the grace update that turns it.
    EXPECT_NEAR(n, 331, 1);
    EXPECT_EQ(h->flags & HAZ_FLAG_VISIBLE, 0u);
    EXPECT_FLOAT_EQ(h->life, 0.5f);
    EXPECT_NEAR(h->remaining, 0.5f - kDt, 1e-5f) << "counted down after its turning update";
}

TEST_F(zNMEHazLobTest, AKnifeTouchingThePlayerHurtsOnceAndLeavesAnInvisibleBlast) {
    placePlayer({0, 0, -3});
    zNMEHazard* h = lob(50, {0, 0, 0}, {0, 0, -3}, 0.5f);
    h->owner = &owner;
    framesUntilType(h, 51, 60);
    ASSERT_EQ(h->type, 51);
    EXPECT_EQ(health(), 2);
    EXPECT_EQ(h->flags & HAZ_FLAG_VISIBLE, 0u);
    EXPECT_FLOAT_EQ(h->life, 0.5f);
    EXPECT_EQ(h->owner, &owner) << "the blast keeps the knife's owner";
    // The blast touches him too, but only after his cool-down.
    globals.player.damageTimer = 0.5f;
    frameStep();
    EXPECT_EQ(health(), 2);
}

TEST_F(zNMEHazLobTest, ALandedKnifeBecomesAVisibleFlamingBlastWhereItWasDrawnItsTurnKept) {
    placePlayer({20, 0, 20});
    zNMEHazard* h = lob(50, {0, 0, 0}, {3, 0, 0}, 0.5f);
    h->notify = &heard;
    frameStep();
    frameStep();
    // The arc meets the level 0.05 s from now (what the level test would have reported).
    const float since = h->life - h->remaining;
    h->flags |= 0x20000;
    h->remaining = 0.05f;
    h->life = since + 0.05f;
    h->typdata.parabola->maxTime = h->life;
    h->typdata.kindF[1] = 0.6f;
    const int32_t n = framesUntilType(h, 51, 30);
    ASSERT_EQ(h->type, 51);
    EXPECT_LT(n, 30);
    const xMat4x3 m = *h->model->Mat;
    EXPECT_NE(h->flags & HAZ_FLAG_VISIBLE, 0u);
    EXPECT_FLOAT_EQ(h->life, 1.0f);
    EXPECT_FLOAT_EQ(h->typdata.radius, 0.6f);
    // Its model is where the knife's last was, turned as it was (looking along the fall).
    EXPECT_GT(m.pos.x, 0.0f);
    EXPECT_GT(len(m.at), 0.99f);
    ASSERT_EQ(heard.notes.size(), 1u);
    EXPECT_EQ(heard.notes[0].first, HAZ_NOTE_RECONFIGURE);
    // Drawn five times the size.
    GlobalData::haztypeHandlers[51]->Render(h);
    EXPECT_FLOAT_EQ(h->model->Scale.x, 3.0f);
    // Flames on the first update, then every four frames.
    frameStep();
    EXPECT_NEAR(HAZ_KindFloat(*h, 0), 4.0f * HAZ_FrameTime(), 1e-6f);
    // On the player: note 2 the first time only, one damage a cool-down.
    placePlayer(h->pos);
    frameStep();
    globals.player.damageTimer = 0.0f;
    frameStep();
    int32_t hits = 0;
    for (auto& nt : heard.notes)
        hits += nt.first == HAZ_NOTE_HIT_PLAYER ? 1 : 0;
    EXPECT_EQ(hits, 1);
    EXPECT_EQ(health(), 1);
}

// ---- The golf ball, its blast and junk --------------------------------------------------------

TEST_F(zNMEHazLobTest, AGolfBallArcsUnderGravitySevenAndAHalfSkippingTheFirstHalfSecond) {
    placePlayer({0, 0, -2});
    zNMEHazard* h = lob(43, {0, 0, 0}, {0, 0, -2}, 1.0f);
    frameStep();
    const xParabola& p = *h->typdata.parabola;
    EXPECT_FLOAT_EQ(p.gravity, 7.5f);
    EXPECT_FLOAT_EQ(p.minTime, 0.5f);
    EXPECT_NEAR(p.initVel.y, 3.75f, 1e-5f);
    EXPECT_NEAR(p.initVel.z, -2.0f, 1e-5f);
    // It passes through him and never hurts him.
    for (int i = 0; i < 80; i++)
        frameStep();
    EXPECT_EQ(health(), 3);
}

TEST_F(zNMEHazLobTest, AGolfBlastGrowsFromPointFiftyFiveToFiveThrowingA33PuffRingEveryFiveFrames) {
    zNMEHazard* h = lob(43, {0, 0, 0}, {0, 0, -1}, 0.25f);
    framesUntilType(h, 44);
    ASSERT_EQ(h->type, 44);
    EXPECT_FLOAT_EQ(h->life, 1.85f);
    gRings.clear();
    gUpdate = 0;
    while (h->flags != 0)
        frameStep();
    // 111 updates, a ring every five frames of the clock (the countdown's rounding may make
    // it the sixth update).
    ASSERT_GE(gRings.size(), 18u);
    EXPECT_EQ(gRings[0].update, 1);
    EXPECT_NEAR(gRings[1].update, 6, 1);
    EXPECT_NEAR(gRings[0].radius, 0.55f, 0.05f) << "a frame into its life";
    EXPECT_NEAR(gRings.back().radius, 5.0f, 0.15f);
    EXPECT_EQ(gRings[0].puff->b[2], 33);
    EXPECT_EQ(gRings[0].puff->b[1], 1) << "the puffs hurt";
}

TEST_F(zNMEHazLobTest, TheBossPastItsMiddleStagesDiscardsBallBlastAndJunkBeforeTheyMove) {
    zNMEKorvish boss;
    boss.ent.base.baseType = BT_ENEMY;
    boss.ent.base.kind = &zNMECommonKind;
    boss.typeId = 96;
    // An enemy of the boss's type number that is not the boss keeps no fight stage.
    zNMECommon other;
    other.ent.base.baseType = BT_ENEMY;
    other.ent.base.kind = &zNMECommonKind;
    other.typeId = 96;
    struct row {
        int32_t stage;
        xBase* who;
        bool discarded;
    } rows[] = {
        {1, &boss.ent.base, true},
        {5, &boss.ent.base, true},
        {0, &boss.ent.base, true},
        {2, &boss.ent.base, false},
        {3, &boss.ent.base, false},
        {4, &boss.ent.base, false},
        {5, nullptr, false},
        {5, &other.ent.base, false},
        // The enemy byte alone does not make an enemy: no stage is read from it.
        {5, &owner, false},
    };
    owner.baseType = BT_ENEMY;
    for (const row& r : rows) {
        for (int32_t type : {43, 44, 45}) {
            SCOPED_TRACE(type * 100 + r.stage);
            HAZ_Reset();
            NMEC_SharedPoolsReset();
            boss.stageIndex = r.stage;
            zNMEHazard* h = lob(type, {0, 0, 0}, {0, 0, -5}, 1.0f);
            h->owner = r.who;
            frameStep();
            EXPECT_EQ(h->flags == 0, r.discarded);
            if (r.discarded) {
                EXPECT_EQ(live(type), 0);
            }
        }
    }
}

TEST_F(zNMEHazLobTest, JunkRisesAndExplodesOnceAfterSeventyPercentOnlyWithAnOwner) {
    for (bool withOwner : {false, true}) {
        SCOPED_TRACE(withOwner);
        HAZ_Reset();
        zNMEHazard* h = lob(46, {0, 0, 0}, {0, 0, 0}, 1.0f);
        h->owner = withOwner ? &owner : nullptr;
        int32_t firedAt = 0;
        for (int32_t k = 1; k <= 30; k++) {
            frameStep();
            if (firedAt == 0 && h->kindW[1] == 1)
                firedAt = k;
        }
        EXPECT_NEAR(h->pos.y, 30.0f * kDt, 1e-4f);
        // Update k sees f = (k - 1) / 60: the first above 0.7 is update 44.
        for (int32_t k = 31; k <= 50; k++) {
            frameStep();
            if (firedAt == 0 && h->kindW[1] == 1)
                firedAt = k;
        }
        EXPECT_EQ(firedAt, withOwner ? 44 : 0);
    }
}

struct heardHit {
    const xBase* from;
    const xBase* to;
    uint32_t event;
};
std::vector<heardHit> gHits;
int32_t hearHit(xBase* from, xBase* to, uint32_t event, const float*, xParamWidget, uint32_t) {
    gHits.push_back({from, to, event});
    return 1;
}

// The junk's explosion and the zap burst's reach the world's objects round them through the
// object grid: a crate in reach hears Hit (58) once, from the owner when it is an entity.
TEST_F(zNMEHazLobTest, JunkAndZapBurstExplosionsHitTheCratesInReachOnceFromTheirOwner) {
    static const xBaseKind kCrateKind = {.name = "crate", .baseType = 6, .flags = XKIND_ENTITY};
    const xBox area = {{200, 50, 200}, {-200, -50, -200}};
    xGridInit(&colls_grid, &area, 10, 10, 1);
    xEnt bomber{};
    bomber.base.kind = &kCrateKind;
    bomber.base.baseType = 6;
    struct row {
        int32_t type;
        xBase* owner;
        float crateX;
        bool hit;
    } rows[] = {
        {46, &bomber.base, 0.5f, true},   {37, &bomber.base, 0.5f, true},
        {38, &owner, 0.5f, true}, // an owner that is no entity explodes as nobody's
        {46, &bomber.base, 20.0f, false}, {37, &bomber.base, 20.0f, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.type << " crate at " << r.crateX);
        HAZ_Reset();
        NMEC_SharedPoolsReset();
        gHits.clear();
        xEnt crate{};
        crate.base.id = 0xC7A7;
        crate.base.kind = &kCrateKind;
        crate.base.baseType = 6;
        crate.base.baseFlags = XBASE_ENABLED;
        crate.base.eventFunc = hearHit;
        // A solid simple object: tested at its bound, collided with by the player, enemies
        // and thrown objects.
        crate.collisionLevel = 4;
        crate.collCheckMask = 0x1C;
        crate.gridBound.data = &crate;
        crate.gridBound.gx = crate.gridBound.gz = -1;
        crate.bound.type = XBOUND_TYPE_SPHERE;
        crate.bound.sph = {{r.crateX, 0.5f, 0}, 0.5f};
        xBoundUpdate(&crate.bound);
        ASSERT_EQ(xGridAdd(&colls_grid, &crate), 1u);
        zNMEHazard* h = HAZ_Acquire();
        ASSERT_EQ(h->ConfigHelper(r.type), 1);
        h->owner = r.owner;
        const xVec3 at = {0, 0, 0};
        h->Start(&at, -1.0f);
        for (int32_t k = 0; k < 120 && h->flags != 0; k++)
            frameStep();
        xGridRemove(&crate.gridBound);
        if (!r.hit) {
            EXPECT_TRUE(gHits.empty());
            continue;
        }
        ASSERT_EQ(gHits.size(), 1u);
        EXPECT_EQ(gHits[0].to, &crate.base);
        EXPECT_EQ(gHits[0].event, 58u);
        EXPECT_EQ(gHits[0].from, r.owner == &owner ? nullptr : r.owner);
    }
    xGridKill(&colls_grid);
}

// ---- The zap ball ------------------------------------------------------------------------------

TEST_F(zNMEHazLobTest, ZapBallsBurstIntoTheirOwnBurstType) {
    const int32_t rows[][2] = {{35, 37}, {36, 38}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r[0]);
        HAZ_Reset();
        NMEC_SharedPoolsReset();
        zNMEHazard* h = lob(r[0], {0, 0, 0}, {2, 0, 0}, 0.5f);
        ASSERT_EQ(h->type, r[0]);
        ASSERT_NE(h->typdata.ribbons[1], nullptr);
        framesUntilType(h, r[1]);
        ASSERT_EQ(h->type, r[1]);
        // 0.5 + 1.5 s of line, then the burst of 0.75 s.
        EXPECT_FLOAT_EQ(h->life, 0.75f);
        EXPECT_NEAR(h->pos.x, 8.0f, 0.1f);
    }
    // Any other type taking the ball's turn bursts as 37.
    HAZ_Reset();
    zNMEHazard* h = lob(35, {0, 0, 0}, {2, 0, 0}, 0.5f);
    h->type = 0;
    static_cast<ZapBall::HAZZapBall*>(GlobalData::haztypeHandlers[35])->ReconToZapBoom(
        h, &h->typdata.vel);
    EXPECT_EQ(h->type, 37);
}

TEST_F(zNMEHazLobTest, AZapBallTouchingThePlayerHurtsAndBurstsInThatUpdateUpAlongTheReversedFlight) {
    placePlayer({1.0f, 0, 0});
    zNMEHazard* h = lob(35, {0, 0, 0}, {3, 0, 0}, 0.5f);
    int32_t n = framesUntilType(h, 37, 60);
    ASSERT_EQ(h->type, 37);
    EXPECT_LT(n, 15);
    EXPECT_EQ(health(), 2);
    EXPECT_NEAR(h->model->Mat->up.x, -1.0f, 1e-4f);
    EXPECT_LT(h->pos.x, 1.0f);
}

TEST_F(zNMEHazLobTest, AZapBurstSwellsAndBackWithFourBoltsSpanningItSymmetrically) {
    zNMEHazard* h = lob(35, {0, 0, 0}, {2, 0, 0}, 0.1f);
    framesUntilType(h, 37);
    ASSERT_EQ(h->type, 37);
    for (zLightning* b : h->typdata.lightnings)
        ASSERT_NE(b, nullptr);
    float most = 0.0f;
    while (h->flags != 0) {
        frameStep();
        if (h->flags == 0)
            break;
        const float s = h->typdata.radius;
        most = std::fmax(most, s);
        for (zLightning* b : h->typdata.lightnings) {
            const xVec3 mid = (b->start + b->end) * 0.5f;
            EXPECT_NEAR(mid.x, h->pos.x, 1e-4f);
            EXPECT_NEAR(mid.y, h->pos.y, 1e-4f);
            const xVec3 a = b->start - h->pos;
            EXPECT_LE(std::fabs(a.x), s + 0.2f);
            EXPECT_LE(std::fabs(a.y), s + 0.2f);
            EXPECT_LE(std::fabs(a.z), s + 0.2f);
        }
    }
    EXPECT_NEAR(most, 0.75f, 0.01f);
}

TEST_F(zNMEHazLobTest, WithoutTwoRibbonsAZapBallCannotBeLaunched) {
    std::vector<xFXRibbon*> taken;
    while (xFXRibbon* r = zFXRibbonPoolNew())
        taken.push_back(r);
    zFXRibbonPoolDelete(taken.back());
    zNMEHazard* h = HAZ_Acquire();
    EXPECT_EQ(h->ConfigHelper(35), 0);
    EXPECT_NE(h->flags & HAZ_FLAG_DISCARD, 0u);
}

// ---- The bomb and its bomblets -----------------------------------------------------------------

TEST_F(zNMEHazLobTest, ABombAimedAsideBurstsPastEightyFivePercentOneAimedAtHimWithinSevenAndAHalf) {
    // Aimed 10 aside it never comes within 7.5 of him; aimed at him from 8 away it is within
    // 7.5 at once, but waits for a tenth of its flight.
    struct row {
        xVec3 from, aim;
        float lo, hi; // the fraction it bursts at
    } rows[] = {
        {{0, 3, -20}, {10, 0, 0}, 0.85f, 0.86f},
        {{0, 3, -8}, {0, 0, 0}, 0.1f, 0.11f},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.aim.x);
        HAZ_Reset();
        NMEC_SharedPoolsReset();
        placePlayer({0, 0, 0});
        zNMEHazard* h = lob(29, r.from, r.aim, 2.0f);
        float f = 0.0f;
        for (int32_t k = 0; k < 200 && h->type == 29 && h->flags != 0; k++) {
            f = h->life != 0.0f ? 1.0f - h->remaining / h->life : 0.0f;
            frameStep();
        }
        EXPECT_EQ(live(32), 5);
        EXPECT_EQ(live(4), 1) << "the small blast";
        EXPECT_GE(f, r.lo);
        EXPECT_LE(f, r.hi);
        EXPECT_EQ(gBubbles.size(), 320u) << "16 layers of 20";
        gBubbles.clear();
    }
}

TEST_F(zNMEHazLobTest, AroundAStillPlayerFiveBombletsAimWithinTwoAndAHalfAboutSeventyTwoDegreesApart) {
    placePlayer({0, 0, 0});
    zNMEHazard* bomb = lob(30, {0, 4, -6}, {0, 0, 0}, 1.0f);
    auto* k = static_cast<QuorvBomb::HAZQuorvBomb*>(GlobalData::haztypeHandlers[30]);
    bomb->owner = &owner;
    EXPECT_EQ(k->KickBomblets(bomb), 5);
    int32_t n = 0, sounds = 0;
    std::vector<float> angles;
    for (zNMEHazard& x : GlobalData::hazards) {
        if ((x.flags & HAZ_FLAG_INUSE) == 0 || x.type != 33)
            continue;
        const xVec3 t = HAZ_LobTarget(x);
        EXPECT_LE(std::sqrt(t.x * t.x + t.z * t.z), 2.5f + 1e-4f);
        EXPECT_EQ(x.owner, &owner);
        sounds += (x.options & 1) == 0 ? 1 : 0;
        angles.push_back(std::atan2(t.x, t.z));
        // Five units a second across the ground, at least 0.15 s.
        const float H = std::sqrt(t.x * t.x + (t.z + 6) * (t.z + 6));
        EXPECT_NEAR(x.life, std::fmax(0.15f, H / 5.0f), 1e-4f);
        n++;
    }
    EXPECT_EQ(n, 5);
    EXPECT_EQ(sounds, 1) << "only the first has its flight sound";
    for (size_t i = 1; i < angles.size(); i++) {
        float d = angles[i] - angles[i - 1];
        while (d < 0.0f)
            d += 2.0f * 3.1415927f;
        EXPECT_NEAR(d, 1.2566371f, 0.17f);
    }
}

TEST_F(zNMEHazLobTest, ARunningPlayerGetsBombletsAtHisPredictedPlacesAtFiveUnitsASecond) {
    // Running 5 units a second along x: the bomblets aim at where he will be 0, 0.6 .. 2.4 s
    // ahead, each timed by its distance across the ground over 5, at least 0.15 s.
    placePlayer({0, 0, 0});
    globals.player.predictSpeed = 5.0f;
    globals.player.predictDir = {1, 0, 0};
    globals.player.predictTurnRate = 0.0f;
    zNMEHazard* bomb = lob(29, {0, 4, 0}, {0, 0, 0}, 1.0f);
    auto* k = static_cast<QuorvBomb::HAZQuorvBomb*>(GlobalData::haztypeHandlers[29]);
    EXPECT_EQ(k->KickBomblets(bomb), 5);
    const float flights[] = {0.15f, 0.6f, 1.2f, 1.8f, 2.4f};
    int32_t i = 0;
    for (zNMEHazard& x : GlobalData::hazards) {
        if ((x.flags & HAZ_FLAG_INUSE) == 0 || x.type != 32)
            continue;
        ASSERT_LT(i, 5);
        EXPECT_NEAR(HAZ_LobTarget(x).x, 3.0f * static_cast<float>(i), 1e-4f);
        EXPECT_NEAR(x.life, flights[i], 1e-4f);
        i++;
    }
    EXPECT_EQ(i, 5);
}

TEST_F(zNMEHazLobTest, ABombletTouchingThePlayerHurtsOnceAndExplodesUpAlongTheContactNormal) {
    placePlayer({0, 0, 0});
    zNMEHazard* h = lob(32, {0, 2, 0}, {0, 0, 0}, 0.5f);
    framesUntilType(h, 1, 60);
    ASSERT_EQ(h->type, 1);
    EXPECT_EQ(health(), 2);
    EXPECT_GT(h->model->Mat->up.y, 0.5f);
    EXPECT_NE(h->flags & HAZ_FLAG_STARTED, 0u);
}

TEST_F(zNMEHazLobTest, ABombletOverALedgeFallsOnPastItsTarget) {
    zNMEHazard* h = lob(33, {0, 5, 0}, {2, 4, 0}, 0.4f);
    for (int i = 0; i < 60; i++)
        frameStep();
    ASSERT_EQ(h->type, 33);
    EXPECT_LT(h->pos.y, 3.0f);
    EXPECT_GT(h->pos.x, 2.0f);
}

// ---- The up frame ------------------------------------------------------------------------------

TEST_F(zNMEHazLobTest, AnUpWithThreeEqualComponentsStillGivesAnUprightFrame) {
    zNMEHazard* h = lob(44, {0, 0, 0}, {0, 0, 0}, 1.0f);
    const xVec3 ups[] = {{1, 1, 1}, {-2, -2, -2}, {0, 1, 0}, {0.3f, -0.2f, 0.9f}};
    for (const xVec3& u : ups) {
        SCOPED_TRACE(u.x);
        HAZ_LobOrientUp(*h, u);
        const xMat4x3& m = *h->model->Mat;
        for (const xVec3* r : {&m.right, &m.up, &m.at}) {
            EXPECT_TRUE(std::isfinite(r->x) && std::isfinite(r->y) && std::isfinite(r->z));
        }
        EXPECT_NEAR(len(m.at), 1.0f, 1e-5f);
        EXPECT_NEAR(m.at.x * u.x + m.at.y * u.y + m.at.z * u.z, 0.0f, 1e-5f);
    }
}

} // namespace
