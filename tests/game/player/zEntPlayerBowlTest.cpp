// The bubble bowl: the wind-up charge, the bowl button of the upgraded ball, the growing
// blasts of the ball and of a thrown item, the gauntlet, and the lightning targets.
#include "game/player/zEntPlayerBowl.h"

#include "core/base/xBaseKind.h"
#include "core/collision/xGrid.h"
#include "core/entity/xEntBoulder.h"
#include "core/fx/xFX.h"
#include "game/enemy/zNMEHazard.h"
#include "host/os/hostOS.h"
#include "bowlCarryFixture.h"

#include <gtest/gtest.h>

using namespace qv27test;

namespace {

struct attackCall {
    xVec3 center;
    float r;
    int32_t kind;
};
std::vector<attackCall> gAttacks;
// Stands in for zEntPlayerBowlAttack, which SetUp installs. It copies the sphere by value, so each
// entry keeps the radius of its own frame even as the blast grows. The return of 0 is the hook's
// result for every call.
uint8_t recordAttack(xEnt*, zScene*, xBound* b, int32_t kind) {
    gAttacks.push_back({b->sph.center, b->sph.r, kind});
    return 0;
}

int32_t gKills = 0;
// Event handler given to the ball. It counts only events numbered 37 and answers 1 for every
// event. SetUp resets gKills, so each test counts only its own events.
int32_t countKills(xBase*, xBase*, uint32_t event, const float*, xParamWidget, uint32_t) {
    if (event == 37)
        gKills++;
    return 1;
}

// The effect rings in use, in pool order.
std::vector<const xFXRing*> activeRings() {
    // A ring is in use while its time is above zero. SetUp zeroes every ring's time, so rings from
    // an earlier test never show up here.
    std::vector<const xFXRing*> out;
    for (const xFXRing& r : ringlist)
        if (r.time > 0.0f)
            out.push_back(&r);
    return out;
}

// The two explosion rings at p: yellow, one growing from 0.4954 and one closing from 3 over
// 0.7 s, standing up (tilt pi/2) as they start.
void expectExplosionRings(const xVec3& p) {
    // ASSERT stops the check on a wrong count before the loop below could index past the vector.
    const std::vector<const xFXRing*> rings = activeRings();
    ASSERT_EQ(rings.size(), 2u);
    // Starting radius and rate for each ring in pool order. At a rate of -3 over the 0.7 s
    // lifetime, the second ring shrinks from 3 to 3 - 2.1 = 0.9.
    const float radius[2][2] = {{0.49540308f, 3.0f}, {3.0f, -3.0f}};
    for (int i = 0; i < 2; i++) {
        const xFXRing& r = *rings[i];
        expectVec(r.pos, p);
        EXPECT_FLOAT_EQ(r.radius, radius[i][0]);
        EXPECT_FLOAT_EQ(r.radiusRate, radius[i][1]);
        EXPECT_FLOAT_EQ(r.lifetime, 0.7f);
        EXPECT_FLOAT_EQ(r.tilt, 1.5707964f);
        EXPECT_EQ(r.texture, xStrHash("fx_spawn_appear"));
        EXPECT_EQ(r.color.r, 255);
        EXPECT_EQ(r.color.b, 0);
    }
}

// Adds one boulder to the carry fixture's player, scene and pad, used as the bubble bowl ball,
// plus the hooks that record attacks and events.
class zEntPlayerBowlTest : public bowlCarryFixture {
  protected:
    xEntBoulder ball{};
    xMat4x3 ballMat = g_I3;
    xModelInstance ballModel{};

    void SetUp() override {
        bowlCarryFixture::SetUp();
        // The ring pool is global and outlives a test, so its slots are freed here.
        for (xFXRing& r : ringlist)
            r.time = 0.0f;
        gAttacks.clear();
        gKills = 0;
        // The blasts are recorded through this hook instead of being run against the scene's
        // entities.
        zEntPlayerBowlAttack = recordAttack;
        zPlayerGlobals& p = globals.player;
        // With a delay of 1 s and an increase of 0.85, the tests expect a multiplier of 1 + 0.85 ×
        // held / 1 s before the delay. That gives 1.425 for 0.5 s held, and 1.85 once the delay
        // has passed.
        p.g.BubbleBowlTimeDelay = 1.0f;
        p.g.BubbleBowlPercentIncrease = 0.85f;
        // The matrix, the bound's centre and the expected blast and ring centre all use (2, 0.5,
        // 6).
        ballMat.pos = {2, 0.5f, 6};
        ballModel.Mat = &ballMat;
        ball.ent.model = &ballModel;
        ball.ent.base.baseFlags = XBASE_IS_ENTITY | XBASE_ENABLED;
        ball.ent.base.eventFunc = countKills;
        ball.ent.flags = XENT_VISIBLE;
        ball.ent.bound.type = XBOUND_TYPE_SPHERE;
        ball.ent.bound.sph = {{2, 0.5f, 6}, 0.5f};
        // Rolling along +z at 8. The lightning test places its enemy ahead of the ball on this
        // heading.
        ball.vel = {0, 0, 8};
    }
    // The ball rolls as the upgraded one (MachoBowl 2) or the plain one.
    void rolling(bool upgraded) {
        zPlayerGlobals& p = globals.player;
        // Slot 1 holds the upgraded ball and slot 0 the plain one, matching power-up level 2 or 1.
        p.powerUp[ZPLAYER_POWERUP_MACHOBOWL] = upgraded ? 2 : 1;
        p.bubbleBowlBall[upgraded ? 1 : 0] = &ball;
    }
    // One bowl update for the fixture's player and scene, with the given frame time.
    void frame(float dt) { zEntPlayerBowlUpdate(&player, &scene, dt); }
};

TEST_F(zEntPlayerBowlTest, ReleasingXHalfWayThroughTheWindUpGivesTheMultiplierOf1425) {
    inState("BbowlWindup01");
    padFrame(XPAD_X);
    // Three frames of 0.125 s give 0.375 s of wind-up with X still held, so no bowl is asked for
    // yet.
    for (int i = 0; i < 3; i++)
        frame(0.125f);
    EXPECT_EQ(sShouldBubbleBowl, 0u);
    padFrame(0, 0, XPAD_X); // let go as the wind-up reaches 0.5 s
    frame(0.125f);
    EXPECT_EQ(sShouldBubbleBowl, 1u);
    // The timer stops at the 0.5 s held when X came up, and 1 + 0.85 × 0.5 / 1 = 1.425.
    EXPECT_FLOAT_EQ(sBubbleBowlTimer, 0.5f);
    EXPECT_FLOAT_EQ(sBubbleBowlMultiplier, 1.425f);
    // The charge is taken once: more frames do not change it.
    frame(0.125f);
    EXPECT_FLOAT_EQ(sBubbleBowlMultiplier, 1.425f);
}

// A run switched off with the charge taken: the next power-on starts the wind-up afresh, so
// the next run's first wind-up waits for the button again.
TEST_F(zEntPlayerBowlTest, APowerOnForgetsTheChargeOfTheRunBefore) {
    inState("BbowlWindup01");
    padFrame(XPAD_X);
    frame(0.125f);
    padFrame(0, 0, XPAD_X);
    frame(0.125f);
    ASSERT_EQ(sShouldBubbleBowl, 1u);
    // Set by hand so the power-on's reset of the gauntlet's blast radius is checked too.
    sGauntletBlastRadius = 2.0f;
    OSInit();
    EXPECT_EQ(sShouldBubbleBowl, 0u);
    EXPECT_EQ(sBubbleBowlTimer, 0.0f);
    EXPECT_EQ(sBubbleBowlLastWindupTime, -1.0f);
    EXPECT_EQ(sBubbleBowlMultiplier, 1.0f);
    EXPECT_EQ(sGauntletBlastRadius, 0.0f);
}

TEST_F(zEntPlayerBowlTest, HoldingPastTheDelayGives185AndTheWindUpSpeedStopsAtTwo) {
    inState("BbowlWindup01");
    padFrame(XPAD_X);
    // The speed after each 0.125 s frame climbs by 0.125 a frame, which is one per second of
    // wind-up. The ninth frame reaches 2.
    const float speeds[] = {1.0f, 1.125f, 1.25f, 1.375f, 1.5f, 1.625f, 1.75f, 1.875f, 2.0f};
    for (float want : speeds) {
        frame(0.125f);
        EXPECT_FLOAT_EQ(animSingle.CurrentSpeed, want);
    }
    frame(0.125f); // 1.125 s of wind-up: past the delay of 1 s
    EXPECT_EQ(sShouldBubbleBowl, 1u);
    // Past the 1 s delay the whole increase applies: 1 + 0.85 = 1.85.
    EXPECT_FLOAT_EQ(sBubbleBowlMultiplier, 1.85f);
    // Ten more frames (1.25 s) show that both the speed and the multiplier stay where they
    // stopped.
    for (int i = 0; i < 10; i++)
        frame(0.125f);
    EXPECT_FLOAT_EQ(animSingle.CurrentSpeed, 2.0f);
    EXPECT_FLOAT_EQ(sBubbleBowlMultiplier, 1.85f);
}

TEST_F(zEntPlayerBowlTest, OutsideTheWindUpStateNothingCharges) {
    inState("Idle01");
    padFrame(XPAD_X);
    frame(0.5f);
    EXPECT_EQ(sBubbleBowlTimer, 0.0f);
    EXPECT_EQ(sShouldBubbleBowl, 0u);
    EXPECT_EQ(animSingle.CurrentSpeed, 1.0f);
}

TEST_F(zEntPlayerBowlTest, XSetsTheUpgradedBallOffOnceUntilItIsReleased) {
    rolling(true);
    padFrame(XPAD_X, XPAD_X);
    frame(1.0f / 60.0f);
    EXPECT_EQ(gKills, 1);
    // The press latches gBowlButton. The held frame and the repeated press both leave the event
    // count at 1, until the release on the third padFrame argument clears the latch and a new
    // press sends a second event.
    EXPECT_EQ(gBowlButton, 1);
    padFrame(XPAD_X);
    frame(1.0f / 60.0f);
    padFrame(XPAD_X, XPAD_X); // a press seen again while the button still counts
    frame(1.0f / 60.0f);
    EXPECT_EQ(gKills, 1);
    padFrame(0, 0, XPAD_X);
    frame(1.0f / 60.0f);
    EXPECT_EQ(gBowlButton, 0);
    padFrame(XPAD_X, XPAD_X);
    frame(1.0f / 60.0f);
    EXPECT_EQ(gKills, 2);
}

TEST_F(zEntPlayerBowlTest, NoPressIsTakenWhileTheStartTimerRunsOrAnOwnerHoldsControl) {
    rolling(true);
    // First the start timer alone blocks the press. Then the timer is cleared but an event owns
    // control, and the same press is still not taken, nor is the button latched.
    sStartBubbleBowlTimer = 0.2f;
    padFrame(XPAD_X, XPAD_X);
    frame(1.0f / 60.0f);
    EXPECT_EQ(gKills, 0);
    sStartBubbleBowlTimer = 0.0f;
    globals.player.controlOwner = ZCONTROL_OWNER_EVENT;
    frame(1.0f / 60.0f);
    EXPECT_EQ(gKills, 0);
    EXPECT_EQ(gBowlButton, 0);
}

TEST_F(zEntPlayerBowlTest, WithoutTheUpgradeXAndTheExplosionDoNothing) {
    rolling(false);
    padFrame(XPAD_X, XPAD_X);
    frame(1.0f / 60.0f);
    EXPECT_EQ(gKills, 0);
    // The explosion needs the upgraded ball as well. It leaves no blast radius and no rings, and
    // the next frame makes no attack.
    zEntPlayerExplodeBowl();
    EXPECT_EQ(sBowlBlastRadius, 0.0f);
    EXPECT_TRUE(activeRings().empty());
    frame(1.0f / 60.0f);
    EXPECT_TRUE(gAttacks.empty());
}

// An enemy 1.5 beside the ball's path, 2 ahead, filed in the enemies' grid: the rolling
// upgraded ball makes it a lightning target, the plain ball never does.
TEST_F(zEntPlayerBowlTest, OnlyTheUpgradedBallMakesEnemiesLightningTargets) {
    static const xBaseKind enemyKind = {.name = "test enemy", .flags = XKIND_ENTITY | XKIND_NPC};
    // The box spans ±20 in x and z and ±5 in y around the origin, covering both the ball and the
    // enemy.
    const xBox area = {{20, 5, 20}, {-20, -5, -20}};
    xGridInit(&npcs_grid, &area, 4, 4, 3);
    loggingEnemy& robot = logger({3.5f, 0.5f, 8});
    robot.ent.base.kind = &enemyKind;
    // The grid bound's data points back at the entity, and the bound is refreshed from the sphere
    // before filing, so xGridAdd places it at (3.5, 0.5, 8).
    robot.ent.gridBound.data = &robot.ent;
    xBoundUpdate(&robot.ent.bound);
    // 1 means the enemy was filed. Without that, the ball's scan would find nothing in either
    // pass.
    ASSERT_EQ(xGridAdd(&npcs_grid, &robot.ent), 1u);
    for (bool upgraded : {false, true}) {
        // Both slots are cleared each pass, so only the ball rolling() sets is in play.
        globals.player.bubbleBowlBall[0] = globals.player.bubbleBowlBall[1] = nullptr;
        rolling(upgraded);
        frame(1.0f / 60.0f);
        EXPECT_EQ(sNumActiveBowlTargets, upgraded ? 1 : 0) << upgraded;
    }
    ASSERT_NE(sBowlTargetHead, nullptr);
    EXPECT_EQ(sBowlTargetHead->target, &robot.ent);
    // npcs_grid is global and the enemy dies with the test, so the enemy is unfiled and the grid
    // freed.
    xGridRemove(&robot.ent.gridBound);
    xGridKill(&npcs_grid);
}

TEST_F(zEntPlayerBowlTest, TheBowlBlastGrowsFromTheBallsRadiusToFourIn035Seconds) {
    rolling(true);
    zEntPlayerExplodeBowl();
    // The blast starts at the ball's bound radius of 0.5.
    EXPECT_FLOAT_EQ(sBowlBlastRadius, 0.5f);
    expectExplosionRings({2, 0.5f, 6});
    zEntPlayerExplodeBowl(); // a second explosion while the blast runs changes nothing
    EXPECT_FLOAT_EQ(sBowlBlastRadius, 0.5f);
    EXPECT_EQ(activeRings().size(), 2u);
    // Each 0.05 s frame grows the blast by 0.5 and attacks with the grown radius: 1.0, 1.5 … 4.0
    // over seven frames, 3.5 units in 0.35 s. Reaching 4 ends the blast and sets the radius back
    // to 0.
    for (int i = 0; i < 7; i++) // 7 frames of 0.05 s
        frame(0.05f);
    ASSERT_EQ(gAttacks.size(), 7u);
    for (size_t i = 0; i < gAttacks.size(); i++) {
        EXPECT_EQ(gAttacks[i].kind, 3);
        EXPECT_FLOAT_EQ(gAttacks[i].r, 1.0f + 0.5f * static_cast<float>(i));
        expectVec(gAttacks[i].center, {2, 0.5f, 6});
    }
    EXPECT_EQ(sBowlBlastRadius, 0.0f);
    // An eighth frame adds no attack once the blast has ended.
    frame(0.05f);
    EXPECT_EQ(gAttacks.size(), 7u);
}

TEST_F(zEntPlayerBowlTest, AThrownItemsBlastStartsAtOneAndEndsAtFourHittingAsKind8) {
    xVec3 at = {-3, 1, 2};
    // No ball is needed here: the thrown item's blast is centred on the given point.
    zEntPlayerExplodeHammerThrow(&at);
    EXPECT_FLOAT_EQ(sThrowBlastRadius, 1.0f);
    for (int i = 0; i < 8; i++)
        frame(0.05f);
    // Eight frames run but only six attack. The radius grows from 1.0 to 4.0 by 0.5 a frame, then
    // stays 0 for the last two frames.
    ASSERT_EQ(gAttacks.size(), 6u); // 1.5, 2.0 ... 4.0
    for (size_t i = 0; i < gAttacks.size(); i++) {
        EXPECT_EQ(gAttacks[i].kind, 8);
        EXPECT_FLOAT_EQ(gAttacks[i].r, 1.5f + 0.5f * static_cast<float>(i));
        expectVec(gAttacks[i].center, at);
    }
    EXPECT_EQ(sThrowBlastRadius, 0.0f);
}

TEST_F(zEntPlayerBowlTest, TheGauntletGoesOffOnlyWithItsHazard) {
    // With no hazard assigned, the gauntlet explosion starts nothing and makes no rings.
    zEntPlayerExplodeGauntlet();
    EXPECT_EQ(zEntPlayerFX::GauntletExplosion::Exploding, 0u);

    EXPECT_TRUE(activeRings().empty());

    zNMEHazard haz;
    haz.remaining = 3.0f;
    haz.pos = {1, 3.5f, -2};
    haz.typdata.gauntlet.flags = 1; // held: the hazard lives on
    sGauntletHaz = &haz;
    zEntPlayerExplodeGauntlet();
    // While the gauntlet flag is 1, the hazard's remaining time is left alone. With the flag at 0,
    // the next call zeroes it even though the explosion already runs and adds no rings.
    EXPECT_EQ(haz.remaining, 3.0f);
    EXPECT_EQ(zEntPlayerFX::GauntletExplosion::Exploding, 1u);
    expectExplosionRings(haz.pos);
    haz.typdata.gauntlet.flags = 0;
    zEntPlayerExplodeGauntlet(); // exploding already: no more rings
    EXPECT_EQ(haz.remaining, 0.0f);
    EXPECT_EQ(activeRings().size(), 2u);
}

class zEntPlayerBowlTargetTest : public zEntPlayerBowlTest {
  protected:
    // Links a pool record as the newest target, as the ball's scan does.
    zEntPlayerBowlTarget& add(xEnt& target, float time) {
        // A record is free when its target is null, and the first free one in pool order is taken.
        for (zEntPlayerBowlTarget& rec : zEntPlayerBowlTargetPool) {
            if (rec.target != nullptr)
                continue;
            // The new record's older link is the old head and its newer link is null. The head is
            // therefore the newest target and the tail the oldest.
            rec = {nullptr, &target, time, sBowlTargetHead, nullptr};
            if (sBowlTargetHead != nullptr)
                sBowlTargetHead->newer = &rec;
            sBowlTargetHead = &rec;
            if (sBowlTargetTail == nullptr)
                sBowlTargetTail = &rec;
            sNumActiveBowlTargets++;
            zEntPlayerFX::SuperMachoBowlLightning::TargetCount++;
            return rec;
        }
        // Adding more targets than the pool holds fails the test through the exception.
        throw std::runtime_error("pool full");
    }
};

TEST_F(zEntPlayerBowlTargetTest, ATargetIsStruckWhenItsTimeRunsOutAndAHiddenOneIsDropped) {
    rolling(true);
    loggingEnemy& soon = logger({2, 0.5f, 8});
    loggingEnemy& later = logger({3, 0.5f, 8});
    loggingEnemy& hidden = logger({4, 0.5f, 8});
    add(soon.ent, 0.1f);
    add(later.ent, 0.5f);
    add(hidden.ent, 0.5f);
    hidden.ent.flags = 0; // no longer shown

    zEntPlayerBowlTargetUpdate(0.1f); // soon reaches 0; hidden is dropped
    EXPECT_TRUE(soon.damage.empty());
    EXPECT_TRUE(hidden.damage.empty());
    // Dropping the hidden target brings the count from 3 to 2. Soon's time has just reached 0 but
    // it is not struck on this update.
    EXPECT_EQ(sNumActiveBowlTargets, 2);
    zEntPlayerBowlTargetUpdate(0.1f); // soon is struck
    // Soon is struck with damage 24 on the update after its time ran out. Only later is left, so
    // it is both head and tail, and the lightning's target count follows at 1.
    EXPECT_EQ(soon.damage, std::vector<int32_t>{24});
    EXPECT_EQ(sNumActiveBowlTargets, 1);
    EXPECT_EQ(sBowlTargetTail, sBowlTargetHead);
    EXPECT_EQ(sBowlTargetTail->target, &later.ent);
    EXPECT_EQ(zEntPlayerFX::SuperMachoBowlLightning::TargetCount, 1);
    EXPECT_TRUE(later.damage.empty());
    EXPECT_TRUE(hidden.damage.empty());
}

TEST_F(zEntPlayerBowlTargetTest, RemovingAllStrikesEveryEnemyAndStartsTheLightningExplosion) {
    rolling(true);
    loggingEnemy& a = logger({2, 0.5f, 8});
    loggingEnemy& b = logger({3, 0.5f, 8});
    // thing(11, …) makes an entity without the enemy logger, so it records no damage. RemoveAll
    // still empties its record along with the two enemies'.
    xEnt& crate = thing(11, {4, 0.5f, 8});
    add(a.ent, 0.7f);
    add(crate, 0.7f);
    add(b.ent, 0.7f);
    zEntPlayerBowlTargetRemoveAll();
    EXPECT_EQ(a.damage, std::vector<int32_t>{24});
    EXPECT_EQ(b.damage, std::vector<int32_t>{24});
    EXPECT_EQ(sNumActiveBowlTargets, 0);
    EXPECT_EQ(sBowlTargetHead, nullptr);
    EXPECT_EQ(sBowlTargetTail, nullptr);
    for (const zEntPlayerBowlTarget& rec : zEntPlayerBowlTargetPool)
        EXPECT_EQ(rec.target, nullptr);
    EXPECT_EQ(zEntPlayerFX::SuperMachoBowlLightning::Exploding, 1u);
    EXPECT_FLOAT_EQ(zEntPlayerFX::SuperMachoBowlLightning::TimeLeftForExplosion, 1.0f);
}

// The targets are the scene's entities: leaving the scene forgets them unstruck, and a later
// update walks no record of them.
TEST_F(zEntPlayerBowlTargetTest, ASceneExitForgetsTheTargetsWithoutStrikingThem) {
    rolling(true);
    loggingEnemy& a = logger({2, 0.5f, 8});
    add(a.ent, 0.05f);
    add(thing(11, {4, 0.5f, 8}), 0.7f);
    zEntPlayerBowlTargetSceneExit();
    EXPECT_EQ(sNumActiveBowlTargets, 0);
    EXPECT_EQ(sBowlTargetHead, nullptr);
    EXPECT_EQ(sBowlTargetTail, nullptr);
    for (const zEntPlayerBowlTarget& rec : zEntPlayerBowlTargetPool) {
        EXPECT_EQ(rec.target, nullptr);
        EXPECT_EQ(rec.lightning, nullptr);
    }
    // A record surviving the exit with its 0.05 s time would be struck by this 0.1 s update. No
    // damage shows that the record is gone.
    zEntPlayerBowlTargetUpdate(0.1f);
    EXPECT_TRUE(a.damage.empty());
}

TEST_F(zEntPlayerBowlTest, LosingControlKillsTheBallInPlay) {
    rolling(true);
    ball.ent.update = xEntBoulder_Update;
    // With the fixture's controlOwner of 0, this call sends nothing. Under a cutscene owner the
    // ball gets one event 37. A ball whose update is null counts as not in play and gets none.
    zEntPlayerBowlReleaseOnLostControl();
    EXPECT_EQ(gKills, 0);
    globals.player.controlOwner = ZCONTROL_OWNER_CUTSCENE;
    zEntPlayerBowlReleaseOnLostControl();
    EXPECT_EQ(gKills, 1);
    ball.ent.update = nullptr; // not in play
    zEntPlayerBowlReleaseOnLostControl();
    EXPECT_EQ(gKills, 1);
}

} // namespace
