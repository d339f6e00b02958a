// Beating Zorvath in his arena DZ01 from the demo data, played frame by frame as the game loop
// plays it (the disc's reads, the scene with its cutscenes, the player, the cameras and the
// boss's pre-render hook), the player driven by placing him and pressing his buttons, no pad
// script: a spin at each deflector's button turns the deflector a quarter turn; with all five
// turned and the player hidden behind the figure, the point-of-view beam comes off the figure and
// runs down the deflectors into the boss's bucket, and he is stunned; the cruise bubble at its
// second level flown into the bucket in the stun takes 3 of the stage's 6 hit points, so two
// strikes end a stage; the third stage begins with its cutscene, the player put back at (0, 0, 10);
// the last strike sends "Death" once, which pays the player 100 points.
#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/entity/xEnt.h"
#include "core/env/xEnv.h"
#include "core/logic/xCounter.h"
#include "core/str/xString.h"
#include "game/boss/zBoss.h"
#include "game/boss/zNMEZorvath.h"
#include "game/boss/zNMEZorvathBeam.h"
#include "game/camera/zCamera.h"
#include "game/camera/zCameraFly.h"
#include "game/enemy/zNMECentral.h"
#include "game/npc/zNPCMgr.h"
#include "game/player/zEntCruiseBubble.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zRewardsMgr.h"
#include "game/scene/zScene.h"
#include "game/boss/dz01ArenaFixture.h"
#include "game/scene/zSceneLoadTestUtil.h"
#include "game/zCutsceneMgr.h"
#include "game/zGame.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/dvd/hostDvd.h"
#include "platform/env/iEnv.h"
#include "platform/file/iFile.h"
#include "platform/pad/iPad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using namespace zscenetest;

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr uint32_t kPadSpin = XPAD_B;   // the bubble spin
constexpr uint32_t kPadLaunch = 0x1000; // the cruise bubble's launch
// The buttons beside the deflectors, as the scene places them.
const xVec3 kButtons[5] = {{8.44f, 0.0f, 6.75f},
                           {13.04f, 0.0f, -2.61f},
                           {6.05f, 0.0f, -11.24f},
                           {-6.95f, 0.0f, -11.3f},
                           {-13.0f, 0.0f, -0.87f}};
// Behind the figure (0, 0, 9), seen from the boss at the middle: his beam aimed at the player
// passes through the figure.
const xVec3 kBehindFigure = {0.0f, 0.0f, 9.8f};

class ZorvathWinTest : public dz01Arena {
  protected:
    void SetUp() override {
        dz01Arena::SetUp();
        // As ZORVATH.INI gives them: the bubble spin at its first level, the cruise bubble at
        // its second.
        globals.player.powerUp[ZPLAYER_POWERUP_KARATESPIN] = 1;
        globals.player.powerUp[ZPLAYER_POWERUP_WAVEGUITAR] = 2;
        // The spin's reach and frames as the main INI file's defaults give them (frames of
        // 1/30 s), which the program reads at start-up.
        zGlobalSettings& g = globals.player.g;
        g.BSpinMinFrame = 2.0f / 30.0f;
        g.BSpinMaxFrame = 20.0f / 30.0f;
        g.BSpinRadius = 0.3f;
        g.BSpinReach = 1.22f;
        g.BSpinReachUpgrade = 1.6f;
        g.DamageTimeHit = 0.5f;
    }
    // One frame as the game loop plays it, the pad's buttons `buttons` pressed on it.
    void frame(uint32_t buttons = 0) {
        pad.pressed = buttons & ~pad.held;
        pad.held = buttons;
        playFrame(kDt);
    }
    void frames(int n) {
        for (int i = 0; i < n; i++)
            frame();
    }

    // Whether the third stage's piece of level geometry is switched on.
    static bool stage3GeometryOn() {
        const zNMEZorvath* z = boss();
        const iEnv* env = gCurXEnv != nullptr ? gCurXEnv->geom : nullptr;
        if (env == nullptr || z->stage3_jsp == nullptr)
            return false;
        for (int32_t i = 0; i < env->jsp_count; i++)
            if (env->jsp_list[i] == z->stage3_jsp)
                return env->jsp_visibilityCount[i] != 0;
        return false;
    }

    static int counter(const char* name) {
        const xBase* b = zSceneFindObject(xStrHash(name));
        if (b == nullptr || b->kind != &xCounterKind)
            return -1;
        return reinterpret_cast<const _xCounter*>(b)->count;
    }

    // The cosine between deflector i's at row and its rest one (its asset's yaw).
    static float deflectorFacing(int i) {
        const xEnt* d = boss()->deflectors[i];
        const float yaw = d->asset->ang[0];
        const xVec3& at = d->model->Mat[0].at;
        return at.x * std::sin(yaw) + at.z * std::cos(yaw);
    }

    // While the player works the buttons the boss waits in Idle, so that no hose knocks him
    // off his spin (what the fire does to him is other tests' business).
    static void holdFire() {
        zNMEZorvath* z = boss();
        if (z->state == ZORV_IDLE && z->state_time > 0.0f)
            z->state_time = 0.0f;
    }

    static bool spinning() {
        const xModelInstance* m = globals.player.ent->model;
        const xAnimState* st =
            m->Anim != nullptr && m->Anim->Single != nullptr ? m->Anim->Single[0].State : nullptr;
        return st != nullptr && st->Name != nullptr && std::strncmp(st->Name, "Bspin", 5) == 0;
    }

    // The player spins beside button i, a unit nearer the middle than it; a press that
    // finds him unable to spin is tried again, as a player would.
    void spinAtButton(int i) {
        const xVec3 b = kButtons[i];
        const float r = std::hypot(b.x, b.z);
        placePlayer({b.x * (r - 1.0f) / r, 0.0f, b.z * (r - 1.0f) / r});
        for (int attempt = 0; attempt < 20 && boss()->DeflectorAtRest(i); attempt++) {
            holdFire();
            frame();
            holdFire();
            frame(kPadSpin);
            // The spin plays to its end (its strike is over by two thirds of a second).
            for (int k = 0; k < 60 * 4 && spinning(); k++) {
                holdFire();
                frame();
            }
            for (int k = 0; k < 10; k++) {
                holdFire();
                frame();
            }
        }
    }

    // Turns all five deflectors by spinning at their buttons, then waits out their turn.
    void turnAllDeflectors() {
        for (int i = 0; i < 5; i++)
            spinAtButton(i);
        for (int k = 0; k < 30; k++) {
            holdFire();
            frame();
        }
    }

    // The boss is brought to his taunt as after his stage's missed volleys (the player
    // standing behind the figure, on the ground), and the point-of-view phase runs until he
    // is stunned or `limit` frames pass. Returns whether he is stunned.
    bool stunHim(int limit = 60 * 25) {
        zNMEZorvath* z = boss();
        for (int f = 0; f < limit; f++) {
            if ((z->state & ZORV_POV) == 0 && z->state != ZORV_TAUNT)
                placePlayer(kBehindFigure);
            if (z->state == ZORV_IDLE && z->damage_request == 0 && z->stage_change_step == 0)
                z->volley_count = z->cfg->stages[z->stage].volleys;
            frame();
            if (z->state == ZORV_STUN)
                return true;
        }
        return false;
    }

    // Launches the cruise bubble and flies it into the bucket: once it flies, it is put a
    // unit short of the bucket's middle along its own heading. Returns whether it struck.
    bool missileIntoBucket() {
        zNMEZorvath* z = boss();
        const xEnt* bucket = z->beam.bucket_collider;
        if (bucket == nullptr)
            return false;
        const int32_t hpBefore = z->stage_hp[z->stage];
        const uint32_t stageBefore = z->stage;
        frame(kPadLaunch);
        for (int f = 0; f < 60 * 4; f++) {
            if (cruise_bubble::flying() > 0.0f) {
                xMat4x3* m = cruise_bubble::GetMissileMat();
                if (m != nullptr) {
                    const xVec3 c = xBoundCenter(bucket->bound);
                    m->pos = c - m->at * 1.0f;
                }
            }
            frame();
            if (z->stage_hp[stageBefore] != hpBefore || z->stage != stageBefore)
                return true;
        }
        return false;
    }
};

} // namespace

// A spin beside each button turns its deflector a quarter turn about its up row, and the boss
// reads each as turned.
TEST_F(ZorvathWinTest, ASpinAtEachButtonTurnsItsDeflectorAQuarterTurn) {
    zNMEZorvath* z = boss();
    ASSERT_NE(z, nullptr);
    for (int i = 0; i < 5; i++) {
        ASSERT_NE(z->deflectors[i], nullptr);
        EXPECT_TRUE(z->DeflectorAtRest(i)) << "deflector " << i + 1 << " before the spins";
    }
    for (int i = 0; i < 5; i++) {
        spinAtButton(i);
        for (int k = 0; k < 30; k++) {
            holdFire();
            frame();
        }
        EXPECT_NEAR(deflectorFacing(i), 0.0f, 1e-3f) << "deflector " << i + 1;
        EXPECT_NEAR(z->deflectors[i]->model->Mat[0].up.y, 1.0f, 1e-3f) << "deflector " << i + 1;
        EXPECT_FALSE(z->DeflectorAtRest(i)) << "deflector " << i + 1;
        for (int k = i + 1; k < 5; k++)
            EXPECT_TRUE(z->DeflectorAtRest(k)) << "deflector " << k + 1 << " after spin " << i + 1;
    }
}

// With the five deflectors turned and the player behind the figure, the point-of-view shot
// reaches the figure, all five turned (first_upright 6): the fly-through runs down the chain
// into the bucket, which glows, and at its end the boss is stunned.
TEST_F(ZorvathWinTest, TheBeamOffTheFigureRunsDownTheDeflectorsIntoTheBucketAndStunsHim) {
    zNMEZorvath* z = boss();
    ASSERT_NE(z, nullptr);
    turnAllDeflectors();
    for (int i = 0; i < 5; i++)
        ASSERT_FALSE(z->DeflectorAtRest(i)) << "deflector " << i + 1;
    bool reflecting = false, flying = false, glowing = false;
    uint32_t upright = 0;
    bool stunned = false;
    for (int f = 0; f < 60 * 25 && !stunned; f++) {
        if ((z->state & ZORV_POV) == 0 && z->state != ZORV_TAUNT)
            placePlayer(kBehindFigure);
        if (z->state == ZORV_IDLE)
            z->volley_count = z->cfg->stages[0].volleys;
        frame();
        if (z->state == ZORV_POV_REFLECT) {
            reflecting = true;
            upright = z->first_upright;
            flying = flying || zCameraIsFlyCamRunning();
            glowing = glowing || z->reflect_level > 0.0f;
        }
        stunned = z->state == ZORV_STUN;
    }
    EXPECT_TRUE(reflecting) << "the shot never reached the figure";
    EXPECT_EQ(upright, 6u) << "the chain stops at a deflector still at rest";
    EXPECT_EQ(z->reflected, 1);
    EXPECT_TRUE(flying) << "no fly-through down the chain";
    EXPECT_TRUE(glowing) << "the bucket never glowed";
    ASSERT_TRUE(stunned);
}

// In the stun the cruise bubble at its second level flown into the bucket takes 3 hit points
// (6 a stage), turns the deflectors back and plays Damage; the second strike ends stage 0.
TEST_F(ZorvathWinTest, TwoMissileStrikesInTheStunEndTheFirstStage) {
    zNMEZorvath* z = boss();
    ASSERT_NE(z, nullptr);
    ASSERT_EQ(z->stage_hp[0], 6);
    turnAllDeflectors();
    ASSERT_TRUE(stunHim());
    ASSERT_TRUE(missileIntoBucket());
    EXPECT_EQ(z->stage_hp[0], 3);
    EXPECT_EQ(z->stage, 0u);
    EXPECT_EQ(z->damage_request, 1u);
    frames(60 * 3);
    for (int i = 0; i < 5; i++)
        EXPECT_TRUE(z->DeflectorAtRest(i)) << "deflector " << i + 1 << " not turned back";
    turnAllDeflectors();
    ASSERT_TRUE(stunHim());
    ASSERT_TRUE(missileIntoBucket());
    EXPECT_EQ(z->stage_hp[0], 0);
    EXPECT_EQ(z->stage, 1u);
}

// The strike that ends the second stage begins the third: once Damage has played, the
// cutscene (0x1C8D66B5) plays; after it the player stands at (0, 0, 10), the breakable is
// shattered and out of sight, the third stage's piece of level geometry is on, and the
// boss's two minion robots come out on his first Idle frame.
TEST_F(ZorvathWinTest, TheThirdStageBeginsWithItsCutsceneTheShatteredBreakableAndTheMinions) {
    zNMEZorvath* z = boss();
    ASSERT_NE(z, nullptr);
    ASSERT_NE(z->breakable, nullptr);
    ASSERT_NE(z->minions[0], nullptr) << "no first minion robot in DZ01";
    ASSERT_NE(z->minions[1], nullptr) << "no second minion robot in DZ01";
    EXPECT_FALSE(Zorvath::MinionAlive(z->minions[0]));
    EXPECT_FALSE(Zorvath::MinionAlive(z->minions[1]));
    EXPECT_FALSE(stage3GeometryOn());
    // The second stage with one strike left in it.
    z->stage = 1;
    z->stage_hp[0] = 0;
    z->stage_hp[1] = 3;
    turnAllDeflectors();
    ASSERT_TRUE(stunHim());
    ASSERT_TRUE(missileIntoBucket());
    EXPECT_EQ(z->stage, 2u);
    EXPECT_EQ(z->stage_change_step, 1u);
    xBase* cutscene = zSceneFindObject(0x1C8D66B5);
    ASSERT_NE(cutscene, nullptr);
    bool played = false;
    int f = 0;
    for (; f < 60 * 30 && !(played && z->stage_change_step == 0); f++) {
        frame();
        played = played || (globals.cmgr != nullptr && &globals.cmgr->base == cutscene);
    }
    EXPECT_TRUE(played) << "the third stage's cutscene never played";
    ASSERT_EQ(z->stage_change_step, 0u) << "the stage change never ended";
    const xVec3 p = globals.player.ent->model->Mat->pos;
    EXPECT_NEAR(p.x, 0.0f, 1e-3f);
    EXPECT_NEAR(p.z, 10.0f, 1e-3f);
    frames(2);
    EXPECT_FALSE(xEntIsVisible(z->breakable)) << "the breakable still stands";
    EXPECT_TRUE(stage3GeometryOn());
    bool out[2] = {false, false};
    for (int k = 0; k < 60 * 3 && !(out[0] && out[1]); k++) {
        frame();
        for (int m = 0; m < 2; m++)
            out[m] = out[m] || Zorvath::MinionAlive(z->minions[m]);
    }
    EXPECT_TRUE(out[0]) << "the first minion never came out";
    EXPECT_TRUE(out[1]) << "the second minion never came out";
}

// The third stage resumed (as after the player's death in it) with one strike left: the last
// strike sends "Death" once, whose links pay the player 100 points, count once on
// "DZ01 DEATHS" and kill both minion robots; he stays stunned.
TEST_F(ZorvathWinTest, TheLastStrikeSendsDeathOncePaysThePointsAndKillsTheMinions) {
    zNMEZorvath* z = boss();
    ASSERT_NE(z, nullptr);
    z->stage = 2;
    z->Reset();
    z->stage_hp[2] = 3;
    EXPECT_EQ(counter("DZ01 DEATHS"), 0);
    const uint32_t points = globals.player.shinyPoints;
    bool out[2] = {false, false};
    for (int k = 0; k < 60 * 3 && !(out[0] && out[1]); k++) {
        frame();
        for (int m = 0; m < 2; m++)
            out[m] = out[m] || Zorvath::MinionAlive(z->minions[m]);
    }
    EXPECT_TRUE(out[0] && out[1]) << "the minions never came out";
    turnAllDeflectors();
    ASSERT_TRUE(stunHim());
    ASSERT_TRUE(missileIntoBucket());
    EXPECT_EQ(z->stage_hp[2], 0);
    EXPECT_TRUE(z->IsDead());
    frames(60 * 3);
    EXPECT_EQ(counter("DZ01 DEATHS"), 1) << "Death sent other than once";
    EXPECT_EQ(globals.player.shinyPoints, points + 100);
    EXPECT_EQ(z->state, ZORV_STUN);
    for (int m = 0; m < 2; m++)
        EXPECT_FALSE(Zorvath::MinionAlive(z->minions[m])) << "minion " << m + 1 << " lives on";
}
