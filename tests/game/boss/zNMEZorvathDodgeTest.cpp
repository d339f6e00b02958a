// Getting through Zorvath's lightning (his second and third stages) in his arena DZ01 from the
// demo data, played frame by frame as the game loop plays it: the scene, the player, the
// cameras, the boss's pre-render hook and the lightning's drawing, whose bolt callbacks count
// the boss's contacts with the player. The player is placed each frame, as a pad would move
// him; the top of a jump stands in for his jump.
#include "core/entity/xEnt.h"
#include "core/behave/xBehaveMgr.h"
#include "game/boss/zBoss.h"
#include "game/boss/zNMEZorvath.h"
#include "game/boss/zNMEZorvathFire.h"
#include "game/camera/zCamera.h"
#include "game/entity/zLightning.h"
#include "game/enemy/zNMECentral.h"
#include "game/npc/zNPCMgr.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zRewardsMgr.h"
#include "game/scene/zScene.h"
#include "game/boss/dz01ArenaFixture.h"
#include "game/scene/zSceneLoadTestUtil.h"
#include "game/zGame.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/dvd/hostDvd.h"
#include "platform/file/iFile.h"
#include "platform/pad/iPad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace zscenetest;

namespace {

constexpr float kDt = 1.0f / 60.0f;

class ZorvathDodgeTest : public dz01Arena {
  protected:
    void SetUp() override {
        dz01Arena::SetUp();
    }
    // One frame as the game loop plays it; the lightning is drawn after the boss's hook, and
    // its bolts' callbacks count their contacts with the player.
    void frame() {
        playFrame(kDt);
        zLightningRender();
    }

    // A bolt that can hurt (feelers from 1.0 s of lightning, a ring 0.6 s after its launch)
    // whose centre line lies within `reach` of the player's spot on the floor: a feeler (a
    // straight bolt across the arena) or a ring (a circle about its centre).
    static bool boltNear(const zNMEZorvath* z, const xVec3& p, float reach) {
        const zNMEZorvathFire& f = z->fire;
        for (const zLightning* b : f.feelers) {
            if (b == nullptr || f.bolt_time <= 1.0f)
                continue;
            const float ux = b->end.x - b->start.x, uz = b->end.z - b->start.z;
            const float wx = p.x - b->start.x, wz = p.z - b->start.z;
            const float uu = ux * ux + uz * uz;
            const float t =
                uu > 0.0f ? std::fmax(0.0f, std::fmin(1.0f, (wx * ux + wz * uz) / uu)) : 0.0f;
            if (std::hypot(wx - t * ux, wz - t * uz) < reach)
                return true;
        }
        for (int i = 0; i < f.rings_launched && i < ZORV_RINGS; i++) {
            const zZorvathRing& r = f.rings[i];
            if (r.bolt == nullptr || f.bolt_time <= r.launch_time + 0.6f)
                continue;
            const float d = std::hypot(p.x - r.placement.pos.x, p.z - r.placement.pos.z);
            if (std::fabs(d - r.radius) < reach)
                return true;
        }
        return false;
    }
};

} // namespace

// Standing on the floor the stage's lightning finds him: a feeler or ring lies at the fire
// target's height (0.6) and the player's centre stands 0.5 up; any contact in stages 1 and 2
// hurts, once a volley, and a hurt volley is no miss.
TEST_F(ZorvathDodgeTest, StandingOnTheFloorTheLightningHurtsHimInBothStages) {
    for (uint32_t stage : {1u, 2u}) {
        SCOPED_TRACE("stage " + std::to_string(stage));
        zNMEZorvath* z = boss();
        ASSERT_NE(z, nullptr);
        z->stage = stage;
        z->Reset();
        bool fired = false;
        for (int f = 0; f < 60 * 30 && z->player_hurt == 0; f++) {
            placePlayer({0.0f, 0.0f, -15.0f});
            frame();
            fired = fired || z->state == ZORV_FIRE;
        }
        EXPECT_TRUE(fired);
        EXPECT_EQ(z->player_hurt, 1u) << "the lightning never touched him";
        EXPECT_EQ(z->volley_count, 0);
        // Let the volley end before the next stage's reset.
        for (int k = 0; k < 60 * 20 && z->state == ZORV_FIRE; k++)
            frame();
    }
}

// Two ways through stages 1 and 2. The fire target freezes 0.8 of the way out along his
// bearing when the fire loop starts; then he walks (at 6 a second) along the route's points,
// given as a distance from the middle and a turn from his bearing at the loop's start, and
// lifts his feet 1.2 off the floor (the top of a jump) while a feeler or a ring that can hurt
// lies within 1 of his spot. Round the circle of 15: he ends about 9.6 from the target (the
// stage 2 feelers reach 2 from it, the beam ends on it) and jumps each bolt. From beside him
// to the far rim: starting 6.5 from the middle (the tail swipes within 6) puts the target 5.2
// out, and at the rim 110 degrees round he stands over 21 from it, past every feeler and ring
// (radius 20); between volleys he walks back in. No bolt touches him in two volleys, each lift
// is short enough for one jump, and on the ground after the second missed volley he taunts.
TEST_F(ZorvathDodgeTest, JumpingEachBoltGetsHimThroughTwoVolleysUnhurtToTheTaunt) {
    struct waypoint {
        float radius, turn; // degrees
    };
    const struct {
        const char* name;
        float start; // distance from the middle, on the bearing (0, -1)
        std::vector<waypoint> route;
        bool backBetween;           // walks back to `start` on his bearing once a volley ends
        int fewestLifts, mostLifts; // over the stage's two volleys
    } routes[] = {
        {"round the circle of 15", 15.0f, {{15.0f, 40.0f}}, false, 15, 30},
        {"from beside him to the far rim", 6.5f, {{8.0f, 55.0f}, {19.0f, 110.0f}}, true, 0, 4},
    };
    for (const auto& route : routes)
        for (uint32_t stage : {1u, 2u}) {
            SCOPED_TRACE(std::string(route.name) + ", stage " + std::to_string(stage));
            zNMEZorvath* z = boss();
            ASSERT_NE(z, nullptr);
            z->stage = stage;
            z->Reset();
            const int32_t health = globals.player.tamblorData.Health;
            xVec3 at = {0.0f, 0.0f, -route.start};
            std::vector<xVec3> goals;
            bool wasLoop = false, lifted = false, hurt = false, taunted = false;
            int volleys = 0, lifts = 0;
            float liftStart = 0.0f, longestLift = 0.0f;
            for (int f = 0; f < 60 * 60 && !taunted; f++) {
                const bool loop = z->state == ZORV_FIRE && z->fire.bolt_time >= 0.0f;
                const float bearing = std::atan2(at.x, at.z);
                if (loop && !wasLoop) {
                    goals.clear();
                    for (const waypoint& w : route.route) {
                        const float a = bearing + w.turn * 3.14159265f / 180.0f;
                        goals.push_back({w.radius * std::sin(a), 0.0f, w.radius * std::cos(a)});
                    }
                }
                if (wasLoop && z->state != ZORV_FIRE) {
                    volleys++;
                    if (route.backBetween)
                        goals = {{route.start * std::sin(bearing), 0.0f,
                                  route.start * std::cos(bearing)}};
                }
                wasLoop = loop;
                if (!goals.empty()) {
                    const xVec3 goal = goals.front();
                    const float dx = goal.x - at.x, dz = goal.z - at.z, d = std::hypot(dx, dz);
                    const float step = 6.0f * kDt;
                    if (d > step) {
                        at.x += dx * step / d;
                        at.z += dz * step / d;
                    } else {
                        at = goal;
                        goals.erase(goals.begin());
                    }
                }
                const bool lift = z->state == ZORV_FIRE && boltNear(z, at, 1.0f);
                if (lift && !lifted) {
                    liftStart = f * kDt;
                    lifts++;
                }
                if (lifted && !lift)
                    longestLift = std::fmax(longestLift, f * kDt - liftStart);
                lifted = lift;
                placePlayer({at.x, lift ? 1.2f : 0.0f, at.z});
                frame();
                hurt = hurt || z->player_hurt != 0 || z->fire_contacts > 0;
                taunted = z->state == ZORV_TAUNT;
            }
            EXPECT_FALSE(hurt) << "a bolt touched him";
            EXPECT_EQ(globals.player.tamblorData.Health, health);
            EXPECT_EQ(volleys, 2);
            EXPECT_TRUE(taunted) << "no taunt after " << volleys << " volleys";
            EXPECT_GE(lifts, route.fewestLifts);
            EXPECT_LE(lifts, route.mostLifts);
            EXPECT_LE(longestLift, 0.6f);
            // The taunt plays out; the next stage's reset starts afresh.
            for (int k = 0; k < 60 * 3; k++)
                frame();
        }
}
