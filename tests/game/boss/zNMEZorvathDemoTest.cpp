// Zorvath in his arena DZ01 from the demo data, loaded and set up as the main loop does: the
// fight finds its scene objects, and the scene's frames (with the boss's pre-render hook, as
// the game loop calls it) bring his first fire attack 2.75 s after the reset.
#include "game/boss/zBoss.h"
#include "game/boss/zNMEZorvath.h"
#include "game/boss/enemySceneFixture.h"
#include "game/enemy/zNMECentral.h"
#include "game/npc/zNPCMgr.h"
#include "game/scene/zScene.h"
#include "game/scene/zSceneLoadTestUtil.h"
#include "game/zGame.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/dvd/hostDvd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cmath>

using namespace zscenetest;

namespace {

class ZorvathDemoTest : public enemySceneTest {
  protected:
    void SetUp() override {
        enemySceneTest::SetUp();
        loadScene("DZ01");
    }
};

} // namespace

TEST_F(ZorvathDemoTest, TheBossFindsHisArenaAndFiresFirstAfterTwoPointSevenFiveSeconds) {
    zNMEZorvath* z = Zorvath::me;
    ASSERT_NE(z, nullptr) << "no final boss in DZ01";
    EXPECT_EQ(z->typeId, NPC_TYPE_ZORVATH);
    EXPECT_NE(z->wumb, nullptr);
    for (int i = 0; i < 5; i++)
        EXPECT_NE(z->deflectors[i], nullptr) << "deflector " << i;
    EXPECT_NE(z->breakable, nullptr);
    EXPECT_NE(z->beam_script, nullptr);
    EXPECT_NE(z->deflector_script, nullptr);
    EXPECT_NE(z->stage3_jsp, nullptr);
    EXPECT_EQ(zQV27_BossPreRender, &Zorvath::BossPreRender);
    EXPECT_EQ(z->state, ZORV_IDLE);
    EXPECT_EQ(z->stage, 0u);

    gGameMode = eGameMode_Game;
    gGameState = eGameState_Play;
    int frame = 0;
    for (; frame < 600 && z->state != ZORV_FIRE; frame++) {
        zSceneUpdate(1.0f / 60.0f);
        if (zQV27_BossPreRender != nullptr)
            zQV27_BossPreRender();
    }
    ASSERT_EQ(z->state, ZORV_FIRE) << "no fire within 10 s";
    EXPECT_GE(frame, 165);
    EXPECT_LE(frame, 200) << "he faces the player well within the idle time";
}

// A player whom the fire never touches (the test takes every contact of the stream away
// before the boss counts it): after three missed volleys the boss taunts and runs the
// point-of-view phase's charges and shots in the real scene.
TEST_F(ZorvathDemoTest, ThreeMissedVolleysLeadToTheTauntAndThePointOfView) {
    zNMEZorvath* z = Zorvath::me;
    ASSERT_NE(z, nullptr);
    gGameMode = eGameMode_Game;
    gGameState = eGameState_Play;
    bool taunted = false, shot = false;
    for (int frame = 0; frame < 60 * 60 && !(taunted && shot); frame++) {
        z->fire_contacts = 0;
        zSceneUpdate(1.0f / 60.0f);
        if (zQV27_BossPreRender != nullptr)
            zQV27_BossPreRender();
        taunted = taunted || z->state == ZORV_TAUNT;
        shot = shot || z->state == ZORV_POV_SHOT;
    }
    EXPECT_TRUE(taunted);
    EXPECT_TRUE(shot);
}

namespace {

// Puts the player at `pos` (his model and both positions of his motion frame), at rest.
void placePlayer(const xVec3& pos) {
    xEnt* p = globals.player.ent;
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->model, nullptr);
    p->model->Mat->pos = pos;
    if (p->frame != nullptr) {
        p->frame->transform.pos = pos;
        p->frame->prevTransform.pos = pos;
        p->frame->velocity = {0.0f, 0.0f, 0.0f};
    }
}

// One frame as the game loop runs it: the scene's update, then the boss's pre-render hook.
void playFrame() {
    zSceneUpdate(1.0f / 60.0f);
    if (zQV27_BossPreRender != nullptr)
        zQV27_BossPreRender();
}

} // namespace

// The boss turns toward the player at 180 degrees a second, and the turn lasts: his model's
// at-axis, as the pre-render hook (the tags, the nozzle, the colliders) sees it, points at a
// player on -x once half a second has passed, and he is still there the frames after.
TEST_F(ZorvathDemoTest, TheBossTurnsTowardAPlayerOnMinusXAndStaysTurned) {
    zNMEZorvath* z = Zorvath::me;
    ASSERT_NE(z, nullptr);
    gGameMode = eGameMode_Game;
    gGameState = eGameState_Play;
    for (int frame = 0; frame < 60; frame++) {
        placePlayer({-10.0f, 0.0f, 0.0f});
        playFrame();
    }
    const xMat4x3& m = z->ent.model->Mat[0];
    EXPECT_LT(m.at.x, -0.99f) << "at (" << m.at.x << ", " << m.at.y << ", " << m.at.z << ")";
    EXPECT_NEAR(m.at.z, 0.0f, 0.1f);
    EXPECT_NEAR(m.pos.x, 0.0f, 1e-4f);
    EXPECT_NEAR(m.pos.z, 0.0f, 1e-4f);
    // The weapon turns with him: his tip, on his right (+x) while he faced +z, now lies on +z.
    EXPECT_GT(z->tag_now[0].z, 4.0f);
    EXPECT_NEAR(z->tag_now[0].x, 0.27f, 0.3f);
}

// The weapon's tags on the demo model, the boss facing +z at the origin: the configuration's
// points doubled, the tip (2.319, 3.733, -0.133) at about (4.64, 7.47, -0.27) and the foot
// (2.319, 0.005, -0.146) at about (4.64, 0.01, -0.29), on the floor; the tail's fin tags
// behind him at z about -4.13, give or take his idle sway.
TEST_F(ZorvathDemoTest, TheWeaponTagsSitAtTheDoubledPointsOfTheConfiguration) {
    zNMEZorvath* z = Zorvath::me;
    ASSERT_NE(z, nullptr);
    gGameMode = eGameMode_Game;
    gGameState = eGameState_Play;
    for (int frame = 0; frame < 3; frame++)
        playFrame();
    struct Case {
        int tag;
        xVec3 want;
        float tolerance;
    };
    const Case cases[] = {
        {0, {4.638f, 7.466f, -0.266f}, 0.15f},
        {1, {4.638f, 0.01f, -0.292f}, 0.15f},
        {2, {3.826f, 7.238f, -0.266f}, 0.15f},
        {3, {5.452f, 7.228f, -0.266f}, 0.15f},
        {4, {1.408f, 0.694f, -4.13f}, 0.5f},
        {5, {-1.408f, 0.694f, -4.13f}, 0.5f},
    };
    for (const Case& c : cases) {
        const xVec3& got = z->tag_now[c.tag];
        EXPECT_NEAR(got.x, c.want.x, c.tolerance) << "tag " << c.tag;
        EXPECT_NEAR(got.y, c.want.y, c.tolerance) << "tag " << c.tag;
        EXPECT_NEAR(got.z, c.want.z, c.tolerance) << "tag " << c.tag;
    }
}

// The fire loop lowers the weapon like a hose: every one of the 17 nozzle samples points
// forward and down, so a ray from each meets the floor in front of him, and over the loop the
// landing point runs from far off to near him, bracketing the player's start 12 units away.
TEST_F(ZorvathDemoTest, TheNozzleSamplesPointForwardAndDownAndSpanTheArena) {
    zNMEZorvath* z = Zorvath::me;
    ASSERT_NE(z, nullptr);
    float nearest = 1e9f, farthest = 0.0f;
    for (int k = 0; k < 17; k++) {
        const xVec3& o = z->nozzle_samples[k];
        const xVec3& d = z->nozzle_dirs[k];
        ASSERT_LT(d.y, -1e-5f) << "sample " << k;
        EXPECT_GT(d.z, 0.0f) << "sample " << k;
        const float t = (0.6f - o.y) / d.y;
        const float x = o.x + t * d.x, zz = o.z + t * d.z;
        const float dist = std::sqrt(x * x + zz * zz);
        nearest = std::min(nearest, dist);
        farthest = std::max(farthest, dist);
    }
    EXPECT_LT(nearest, 8.0f);
    EXPECT_GT(farthest, 14.0f);
}

// The hose lands on a player who stands still 12 units in front of him: the stream's
// particles come within reach of him more than four times, he is hurt once, and in the first
// stage the attack ends at once (the boss back in Idle, the volley not counted).
TEST_F(ZorvathDemoTest, TheFirstVolleyHurtsAPlayerWhoStandsStill) {
    zNMEZorvath* z = Zorvath::me;
    ASSERT_NE(z, nullptr);
    gGameMode = eGameMode_Game;
    gGameState = eGameState_Play;
    bool fired = false, hurt = false;
    int frame = 0;
    for (; frame < 60 * 10 && !hurt; frame++) {
        playFrame();
        fired = fired || z->state == ZORV_FIRE;
        hurt = z->player_hurt != 0;
    }
    ASSERT_TRUE(fired);
    ASSERT_TRUE(hurt) << "the hose never reached the player";
    EXPECT_LT(frame, 165 + 60 * 6) << "hurt within the first volley";
    EXPECT_EQ(z->state, ZORV_IDLE);
    EXPECT_EQ(z->volley_count, 0);
}

// A player standing inside the boss is within the tail's reach and every sweep angle: the
// first swipe knocks him away at the tail's knock-back speed 25.
TEST_F(ZorvathDemoTest, TheTailKnocksBackAPlayerStandingInsideTheBoss) {
    zNMEZorvath* z = Zorvath::me;
    ASSERT_NE(z, nullptr);
    gGameMode = eGameMode_Game;
    gGameState = eGameState_Play;
    int frame = 0;
    for (; frame < 60 * 5 && z->tail_hit == 0; frame++) {
        placePlayer({0.3f, 0.0f, 0.2f});
        playFrame();
    }
    ASSERT_EQ(z->tail_hit, 1) << "no tail hit within 5 s";
    const xVec3& v = globals.player.ent->frame->velocity;
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.z * v.z), 25.0f, 0.01f);
    EXPECT_GT(v.x, 0.0f) << "knocked away from the boss's centre";
}
