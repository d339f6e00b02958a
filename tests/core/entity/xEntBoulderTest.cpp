// Boulders: life, bubbles, impulses between boulders, the answer to walls and floors (bounce,
// friction, the speed limit, the locked axis, the sweep), rolling, damaging surfaces, the
// bowl ball's pops and range, events, and assets cut short.
#include "core/entity/xEntBoulder.h"

#include "../collision/collideFixture.h"
#include "boulderFixture.h"
#include "core/util/xUtil.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qv27test;

namespace {

// One 60 Hz step. The tests place balls so that exactly this step's move ends at a chosen depth
// inside a surface.
constexpr float kDt = 1.0f / 60.0f;

// Adds nothing to boulderWorld; the subclasses below add a level or a player.
class xEntBoulderTest : public boulderWorld {};

bool sameMatrix(const xMat3x3& a, const xMat3x3& b) {
    // Each row is read from its x component onward, so a row must be three contiguous floats.
    // Elements may differ by at most 1e-6.
    const float* pa[3] = {&a.right.x, &a.up.x, &a.at.x};
    const float* pb[3] = {&b.right.x, &b.up.x, &b.at.x};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            if (std::fabs(pa[r][c] - pb[r][c]) > 1e-6f)
                return false;
    return true;
}

} // namespace

TEST_F(xEntBoulderTest, BubblesFollowTheSpeedAndARestingBoulderMakesNone) {
    const struct {
        float speed;
        uint32_t bubbles;
    } cases[] = {{0.0f, 0}, {20.0f, 2}, {35.0f, 3}};
    for (const auto& k : cases) {
        bubbleCount = 0;
        bubbleCalls = 0;
        // The ids 100, 120 and 135 keep the boulders of the three cases apart.
        xEntBoulder& b = boulder(100 + uint32_t(k.speed), {});
        b.vel = {k.speed, 0, 0};
        update(b, &scene, kDt);
        EXPECT_EQ(bubbleCount, k.bubbles) << "speed " << k.speed;
        EXPECT_EQ(bubbleCalls, k.bubbles > 0 ? 1 : 0);
    }
}

TEST_F(xEntBoulderTest, ALifeTimeEndsInTheUpdateWhereItHasElapsedAndOnlyWithItsFlag) {
    boulderParams p;
    p.life_time = 2.0f;
    p.flags = XBOULDER_LIFE_TIME;
    xEntBoulder& timed = boulder(1, p);
    p.flags = 0;
    // The same 2 s life time, but without XBOULDER_LIFE_TIME.
    xEntBoulder& ageless = boulder(2, p);

    // Three updates of 0.5 s bring the timed boulder to 1.5 s; the fourth reaches exactly 2 s.
    for (int i = 0; i < 3; i++) {
        update(timed, &scene, 0.5f);
        update(ageless, &scene, 0.5f);
    }
    EXPECT_TRUE(inPlay(timed)); // 1.5 s
    update(timed, &scene, 0.5f);
    EXPECT_FALSE(inPlay(timed)); // 2 s: killed in this update
    // The kill sends event 37 to the boulder itself and clears its collision mask.
    EXPECT_EQ(sent(37, &timed.ent.base), 1);
    EXPECT_EQ(timed.ent.collCheckMask, 0);

    // Eleven and a half seconds in all, far past 2 s, and the ageless boulder stays in play.
    for (int i = 0; i < 20; i++)
        update(ageless, &scene, 0.5f);
    EXPECT_TRUE(inPlay(ageless));
}

TEST_F(xEntBoulderTest, TwoBouldersInContactExchangeTheImpulseOfAnElasticHit) {
    boulderParams p;
    p.bounce = 1.0f;
    p.pos = {0, 0, 0};
    xEntBoulder& b = boulder(1, p);
    p.pos = {1.9f, 0, 0};
    // The centres are 1.9 apart with radius 1 each, so the spheres overlap by 0.1 and are in
    // contact before either moves.
    xEntBoulder& o = boulder(2, p);
    // Along n (from o toward b, the way b is pushed out), b closes at -3 and o at +3.
    b.vel = {3, 0, 0};
    o.vel = {-3, 0, 0};

    // Only b is updated, yet the exchange stores an impulse on both, equal and opposite along the
    // contact normal.
    update(b, &scene, kDt);
    // J = 2 * 1 * 1 * (3 - (-3)) / 2 = 6, with n = (-1, 0, 0).
    EXPECT_NEAR(b.impulse.x, -6.0f, 1e-4f);
    EXPECT_NEAR(o.impulse.x, 6.0f, 1e-4f);
    EXPECT_NEAR(b.impulse.y, 0.0f, 1e-5f);
    EXPECT_NEAR(o.impulse.z, 0.0f, 1e-5f);

    // Each applies its own impulse, divided by its mass, at the start of its next update.
    const float before = o.vel.x;
    // The update of o uses up its stored impulse: -3 plus 6/1 turns it to about +3.
    update(o, &scene, kDt);
    EXPECT_NEAR(o.impulse.x, 0.0f, 1e-5f);
    EXPECT_GT(o.vel.x, before + 1.0f); // turned round: o now moves away along +x
}

TEST_F(xEntBoulderTest, AHeavierBoulderIsPushedLess) {
    boulderParams p;
    p.bounce = 1.0f;
    p.mass = 3.0f;
    xEntBoulder& heavy = boulder(1, p);
    p.mass = 1.0f;
    p.pos = {1.9f, 0, 0};
    xEntBoulder& light = boulder(2, p);
    heavy.vel = {3, 0, 0};
    light.vel = {-3, 0, 0};
    update(heavy, &scene, kDt);
    // J = 2 * 3 * 1 * 6 / 4 = 9 on both; divided by their masses when applied.
    EXPECT_NEAR(heavy.impulse.x, -9.0f, 1e-4f);
    EXPECT_NEAR(light.impulse.x, 9.0f, 1e-4f);
}

// A wall at x = 1 facing -x, and a ball of radius 1 that ends this update's move 0.001 into
// it, moving at v.
class xEntBoulderWall : public xEntBoulderTest {
  protected:
    testLevel level;
    void SetUp() override {
        xEntBoulderTest::SetUp();
        // A plane through x 1 whose normal points to -x, toward the side the ball comes from.
        level.add({planeTri({1, 0, 0}, {-1, 0, 0}, 1)});
        scene.env = &level.env;
    }
    xEntBoulder& ball(const xVec3& v, float bounce, float friction, float maxSpeed = 1000.0f,
                      uint32_t flags = 0) {
        boulderParams p;
        p.bounce = bounce;
        p.friction = friction;
        p.max_speed = maxSpeed;
        p.flags = flags;
        // The start is chosen so that after moving v.x * kDt the centre sits at x 0.001, leaving
        // the radius-1 ball 0.001 inside the wall. For v.x 5 the start is 0.001 - 5/60, about
        // -0.0823.
        p.pos = {1.0f - 0.999f - v.x * kDt, 0, 0};
        xEntBoulder& b = boulder(uint32_t(boulders.size() + 1), p);
        b.vel = v;
        return b;
    }
};

TEST_F(xEntBoulderWall, AGlancingContactGivesFrictionAndNoBounce) {
    // nv / |v| = -1 / 5.1 is not below bounce - 1 = -0.5, and the move is short.
    xEntBoulder& b = ball({1, 0, 5}, 0.5f, 2.0f);
    update(b, &scene, kDt);
    // The push-out of 0.001 over one step lowers vel.x by 0.06, to 0.94. Friction 2 then scales
    // the tangent 5 by 1 - 2/60, to about 4.833.
    EXPECT_NEAR(b.vel.x, 1.0f - 0.001f / kDt, 1e-3f); // pushed out, not reflected
    EXPECT_NEAR(b.vel.z, 5.0f * (1.0f - 2.0f * kDt), 1e-3f);

    xEntBoulder_Kill(&b);
    // The first ball is killed so it cannot touch the second, which starts at the same place.
    xEntBoulder& smooth = ball({1, 0, 5}, 0.5f, 0.0f);
    update(smooth, &scene, kDt);
    EXPECT_NEAR(smooth.vel.z, 5.0f, 1e-3f);
}

TEST_F(xEntBoulderWall, AHitSteeperThanTheLimitBouncesWithTheRestitution) {
    // nv / |v| = -5 / 5.099, about -0.98, is below bounce - 1 = -0.5. So the normal part is
    // reflected and scaled by 0.5, and with friction 0 the tangent 1 is kept.
    xEntBoulder& b = ball({5, 0, 1}, 0.5f, 0.0f);
    update(b, &scene, kDt);
    EXPECT_NEAR(b.vel.x, -2.5f, 1e-3f); // half the incoming 5, reflected
    EXPECT_NEAR(b.vel.z, 1.0f, 1e-3f);
}

TEST_F(xEntBoulderWall, APushOutNeverMakesTheBallFasterThanItCameOrItsLimit) {
    const struct {
        float speed;
        float maxSpeed;
        float want;
    } cases[] = {{0.5f, 1000.0f, 0.5f}, {0.5f, 0.3f, 0.3f}};
    for (const auto& k : cases) {
        // Deep in the wall: the push-out alone would be 0.3 / dt = 18 units a second.
        boulderParams p;
        p.max_speed = k.maxSpeed;
        // The step ends 0.7 into the wall, a depth whose push-out alone would exceed both the
        // incoming speed and the 0.3 limit.
        p.pos = {1.0f - 0.7f - k.speed * kDt, 0, 0};
        xEntBoulder& b = boulder(uint32_t(boulders.size() + 1), p);
        b.vel = {k.speed, 0, 0};
        update(b, &scene, kDt);
        // The speed after contact is capped at the lesser of the incoming 0.5 and max_speed: 0.5
        // with a limit of 1000, and 0.3 with a limit of 0.3.
        EXPECT_NEAR(b.vel.length(), k.want, 1e-4f) << "max " << k.maxSpeed;
    }
}

TEST_F(xEntBoulderWall, AFastBallIsSweptAndDoesNotPassThroughTheWall) {
    // 300 units a second: 5 units this frame, the wall 2 units ahead of the first contact.
    boulderParams p;
    p.bounce = 1.0f;
    p.pos = {-2.0f, 0, 0};
    xEntBoulder& b = boulder(1, p);
    b.vel = {300, 0, 0};
    update(b, &scene, kDt);
    // Without the sweep the centre would end at x = 3, beyond the wall.
    EXPECT_LE(centre(b).x, 0.0f + 1e-3f);
    EXPECT_NEAR(b.vel.x, -300.0f, 0.5f); // swept: it bounces whatever the angle
}

TEST_F(xEntBoulderTest, ALockedAtRowKeepsNoVelocityAlongItAfterAContact) {
    testLevel level;
    level.add({planeTri({0, 0, 0}, {0, 1, 0}, 1, 0x04, 20.0f)});
    scene.env = &level.env;
    boulderParams p;
    p.flags = XBOULDER_LOCK_AXIS; // neither right nor up: the at row, (0, 0, 1)
    // The floor is the plane y 0 facing up; at y 0.9995 the radius-1 ball is 0.0005 into it.
    p.pos = {0, 0.9995f, 0};
    xEntBoulder& b = boulder(1, p);
    b.vel = {2, 0, 3};
    update(b, &scene, kDt);
    // The contact removes all velocity along the at row, z, and leaves x at 2.
    EXPECT_NEAR(b.vel.z, 0.0f, 1e-6f);
    EXPECT_NEAR(b.vel.x, 2.0f, 1e-3f);

    p.flags = 0;
    // Placed elsewhere on the same floor, away from the first boulder; without the flag, z keeps
    // its 3.
    p.pos = {5, 0.9995f, 5};
    xEntBoulder& free = boulder(2, p);
    free.vel = {2, 0, 3};
    update(free, &scene, kDt);
    EXPECT_NEAR(free.vel.z, 3.0f, 1e-3f);
}

TEST_F(xEntBoulderTest, ASpinOfAtMostTheThresholdDoesNotTurnTheModel) {
    const struct {
        float spin;
        bool turns;
    } cases[] = {{0.075f, false}, {-0.075f, false}, {0.2f, true}, {-0.2f, true}};
    for (const auto& k : cases) {
        xEntBoulder& b = boulder(uint32_t(boulders.size() + 1), {});
        b.spin_axis = {1, 0, 0};
        b.spin_speed = k.spin;
        update(b, &scene, 0.5f);
        EXPECT_EQ(!sameMatrix(b.ent.model->Mat[0], g_I3), k.turns) << "spin " << k.spin;
    }
}

TEST_F(xEntBoulderTest, RollingOnAFloorTurnsTheSpinAxisAcrossTheMotion) {
    testLevel level;
    level.add({planeTri({0, 0, 0}, {0, 1, 0}, 1, 0x04, 20.0f)});
    scene.env = &level.env;
    boulderParams p;
    // A blend of 1 lets the rolling axis replace the old one completely within one update.
    p.spin_blend = 1.0f;
    p.pos = {0, 0.99f, 0};
    xEntBoulder& b = boulder(1, p);
    b.vel = {6, 0, 0};
    // The axis is the floor normal crossed with the motion, (0, 1, 0) x (1, 0, 0) = (0, 0, -1),
    // and the spin speed is the speed divided by the radius.
    update(b, &scene, kDt);
    // Rolling along +x on a floor below: the axis is the floor's normal across the motion.
    EXPECT_NEAR(b.spin_axis.z, -1.0f, 1e-3f);
    EXPECT_NEAR(b.spin_speed, b.vel.length(), 1e-3f); // radius 1
}

TEST_F(xEntBoulderTest, DamagingSurfacesKillOrCostHitPoints) {
    testLevel level;
    level.add({planeTri({0, 0, 0}, {0, 1, 0}, 1, 0x04, 60.0f)});
    scene.env = &level.env;
    // With surfaces set, each case's floor reports that case's surfaceType and surfaceProps.
    surfaces = true;
    const struct {
        uint32_t flags;
        uint32_t type;
        uint32_t props;
        int32_t hits;
        bool diesFirst;
        bool diesSecond;
    } cases[] = {
        {XBOULDER_DIE_DAMAGE_SURFACE, 5, 0, 3, true, true},
        {XBOULDER_DIE_DAMAGE_SURFACE, 3, 0, 2, false, true},
        {XBOULDER_DIE_DAMAGE_SURFACE, 6, 0, 1, true, true},
        {XBOULDER_DIE_DAMAGE_SURFACE, 7, 0, 1, false, false},
        {XBOULDER_DIE_PROP_SURFACE, 5, 0, 1, false, false},
        {XBOULDER_DIE_PROP_SURFACE, 0, 0x10, 1, true, true},
        {0, 5, 0x10, 1, false, false},
    };
    // Traced cases: with XBOULDER_DIE_DAMAGE_SURFACE, types 5 and 6 kill on the first contact, and
    // type 3 costs one hit point per contact, so 2 hit points last until the second contact; type
    // 7 never kills. With XBOULDER_DIE_PROP_SURFACE only props 0x10 kills, and with neither flag
    // nothing kills.
    float x = -40.0f;
    for (const auto& k : cases) {
        surfaceType = k.type;
        surfaceProps = k.props;
        boulderParams p;
        p.flags = k.flags;
        p.hit_points = k.hits;
        p.bounce = 0.5f;
        // Starting 4 * kDt above 0.99, the fall at 4 ends the step 0.01 into the floor.
        p.pos = {x, 0.99f + 4.0f * kDt, 0};
        // Boulders sit 8 apart from x -40, so none of the seven touch each other.
        x += 8.0f;
        xEntBoulder& b = boulder(uint32_t(boulders.size() + 1), p);
        b.vel = {0, -4, 0};
        update(b, &scene, kDt);
        EXPECT_EQ(!inPlay(b), k.diesFirst) << "type " << k.type << " flags " << k.flags;
        if (k.diesFirst && k.type == 5) {
            EXPECT_NEAR(b.vel.y, 2.0f, 1e-4f); // -4 reflected with bounce 0.5
        }
        if (k.type == 3) {
            EXPECT_EQ(b.hit_points, k.hits - 1);
        }
        if (inPlay(b)) {
            // Both the frame and the model matrix go back to 0.01 into the floor, with a slow
            // fall, to make the second contact.
            b.ent.frame->transform.pos.y = 0.99f;
            b.ent.model->Mat[0].pos.y = 0.99f;
            b.vel = {0, -0.01f, 0};
            update(b, &scene, kDt);
        }
        EXPECT_EQ(!inPlay(b), k.diesSecond) << "type " << k.type << " flags " << k.flags;
    }
}

TEST_F(xEntBoulderTest, EventsSwitchCollisionAndUpdateAndRestart) {
    xEntBoulder& b = boulder(1, {});
    auto ev = [&](uint32_t event, float p0 = 0.0f) {
        const float param[4] = {p0, 0, 0, 0};
        xEntBoulderEventCB(nullptr, &b.ent.base, event, param, xParamWidget::none(), 0);
    };
    // Event 83 ORs 0x10 into the mask and 84 clears it again; 747 sets the mask to 0x1C whatever
    // it held before.
    b.ent.collCheckMask = 0x0C;
    ev(83);
    EXPECT_EQ(b.ent.collCheckMask, 0x1C);
    ev(84);
    EXPECT_EQ(b.ent.collCheckMask, 0x0C);
    b.ent.collCheckMask = 0x01;
    ev(747);
    EXPECT_EQ(b.ent.collCheckMask, 0x1C);

    // A distance of 0 leaves the boulder always updating; 12 sets the update distance to 12 and
    // cull_dist2 to its square, 144.
    ev(377, 0.0f);
    EXPECT_LE(updateDistance, 0.0f); // always updates
    ev(377, 12.0f);
    EXPECT_EQ(updateDistance, 12.0f);
    EXPECT_EQ(b.cull_dist2, 144.0f);

    // Reset: a boulder the asset shows starts again from rest; one it hides stays out of play.
    ev(37);
    ASSERT_FALSE(inPlay(b));
    // The velocity is set before the reset so that the check on length2 shows the reset zeroed it.
    b.vel = {4, 4, 4};
    ev(10);
    EXPECT_TRUE(inPlay(b));
    EXPECT_EQ(b.vel.length2(), 0.0f);

    xEntBoulder& hidden = boulder(2, {});
    // Clearing the asset flags makes the asset hide this boulder, so the reset leaves it out of
    // play with no update function.
    const_cast<xEntAsset*>(hidden.ent.asset)->flags = 0;
    xEntBoulder_Kill(&hidden);
    xEntBoulderEventCB(nullptr, &hidden.ent.base, 10, nullptr, xParamWidget::none(), 0);
    EXPECT_EQ(hidden.ent.update, nullptr);
}

TEST_F(xEntBoulderTest, HitsCountDownOnlyFromThoseItTakesHitsFrom) {
    boulderParams p;
    p.hit_points = 2;
    p.flags = XBOULDER_HIT_BY_PLAYER;
    xEntBoulder& b = boulder(1, p);
    xBase playerBase{};
    playerBase.baseType = BT_PLAYER;
    xBase enemy{};
    enemy.baseType = BT_ENEMY;
    // With only XBOULDER_HIT_BY_PLAYER, event 58 from an enemy is ignored. From the player it
    // takes one of the 2 hit points, and the next one takes the last and kills.
    xEntBoulderEventCB(&enemy, &b.ent.base, 58, nullptr, xParamWidget::none(), 0);
    EXPECT_EQ(b.hit_points, 2);
    xEntBoulderEventCB(&playerBase, &b.ent.base, 58, nullptr, xParamWidget::none(), 0);
    EXPECT_EQ(b.hit_points, 1);
    EXPECT_TRUE(inPlay(b));
    xEntBoulderEventCB(&playerBase, &b.ent.base, 58, nullptr, xParamWidget::none(), 0);
    EXPECT_FALSE(inPlay(b));
}

TEST_F(xEntBoulderTest, ForcesReachOnlyABoulderInPlay) {
    xEntBoulder& b = boulder(1, {});
    const xVec3 f = {60, 0, 0};
    xEntBoulder_AddForce(&b, &f);
    xEntBoulder_AddInstantForce(&b, &f);
    // With the default mass of 1, the instant force adds 60/1 and the force adds 60 * 0.5 / 1, 90
    // in all.
    update(b, &scene, 0.5f);
    EXPECT_NEAR(b.vel.x, 60.0f + 30.0f, 1e-4f); // impulse / mass + force * dt / mass

    xEntBoulder_Kill(&b);
    // Once the boulder is killed, both calls are ignored and nothing is stored for a later update.
    xEntBoulder_AddForce(&b, &f);
    xEntBoulder_AddInstantForce(&b, &f);
    EXPECT_EQ(b.force.length2(), 0.0f);
    EXPECT_EQ(b.impulse.length2(), 0.0f);
    // Killing null returns with no effect.
    xEntBoulder_Kill(nullptr);
}

TEST_F(xEntBoulderTest, AShortAssetLeavesAnInertBoulderThatIgnoresItsEvents) {
    boulderParams p;
    std::vector<uint8_t>& full = bytesFor(1, p);
    const struct {
        uint32_t size;
        uint8_t links;
    } cases[] = {{143, 0}, {80, 0}, {144, 1}, {144 + 31, 1}};
    for (const auto& k : cases) {
        // At most 144 bytes come from the full asset and resize pads with zeros, so only the link
        // count byte is changed by hand.
        std::vector<uint8_t> bytes(full.begin(), full.begin() + std::min<size_t>(k.size, 144));
        bytes.resize(k.size);
        bytes[5] = k.links; // the link count
        xEntBoulder& b = boulders.emplace_back();
        b.ent.base.kind = &xEntBoulderKind;
        xEntBoulder_Init(&b, xAssetView(bytes.data(), uint32_t(bytes.size())));
        // Each short asset leaves no update, no event function, an empty mask and a null basset.
        EXPECT_EQ(b.ent.update, nullptr) << k.size;
        EXPECT_EQ(b.ent.base.eventFunc, nullptr);
        EXPECT_EQ(b.ent.collCheckMask, 0);
        EXPECT_EQ(b.basset, nullptr);
    }
}

TEST_F(xEntBoulderTest, MassAndImpactGroupLiveInTheNativeRecordAndTheAssetStaysAsLoaded) {
    boulderParams p;
    p.mass = -2.0f;
    xEntBoulder& b = boulder(1, p);
    // An asset mass of -2 gives a native mass of 1, while basset still reads -2 as loaded.
    EXPECT_EQ(b.mass, 1.0f);
    EXPECT_EQ(b.basset->mass.get(), -2.0f);
    EXPECT_EQ(b.impact_group, nullptr);
}

// ---- The bowl ball -------------------------------------------------------------------------

class xEntBoulderBowl : public xEntBoulderTest {
  protected:
    // The player the bowl ball is measured from: a sphere of radius 0.5 at the origin, with two
    // identity model matrices.
    xEnt playerEnt{};
    xModelInstance playerModel{};
    xMat4x3 playerMat[2];
    testLevel level;

    void SetUp() override {
        xEntBoulderTest::SetUp();
        playerMat[0] = g_I3;
        playerMat[1] = g_I3;
        playerModel.Mat = playerMat;
        playerEnt.model = &playerModel;
        playerEnt.bound.type = XBOUND_TYPE_SPHERE;
        playerEnt.bound.sph.center = {0, 0, 0};
        playerEnt.bound.sph.r = 0.5f;
        player = &playerEnt;
    }
    xEntBoulder& ball(uint32_t flags = XBOULDER_LIFE_TIME) {
        boulderParams p;
        p.flags = flags;
        p.life_time = 10.0f;
        p.radius = 0.5f;
        // Registered as bowl under the hashed BUBBLEBOWL id, with radius 0.5 and a 10 s life time
        // that applies only while flags keep XBOULDER_LIFE_TIME.
        xEntBoulder& b = boulder(xStrHash("BUBBLEBOWL"), p);
        bowl = &b;
        // As a throw leaves it: in play.
        b.ent.update = xEntBoulder_Update;
        return b;
    }
};

TEST_F(xEntBoulderBowl, TheBowlBallWaitsOutOfPlayUntilItIsThrown) {
    boulderParams p;
    // Initialised under the hashed BUBBLEBOWL2 id, the boulder starts out of play with an empty
    // collision mask.
    std::vector<uint8_t>& bytes = bytesFor(xStrHash("BUBBLEBOWL2"), p);
    xEntBoulder& b = boulders.emplace_back();
    b.ent.base.kind = &xEntBoulderKind;
    xEntBoulder_Init(&b, xAssetView(bytes.data(), uint32_t(bytes.size())));
    EXPECT_FALSE(inPlay(b));
    EXPECT_EQ(b.ent.collCheckMask, 0);
}

TEST_F(xEntBoulderBowl, ThrownAgainstAWallItPopsAtOnce) {
    // tuningOffset puts the ball 2 ahead of the player in z, and BubbleBowl(10) scales the unit
    // tuningVel to vel.z 10.
    tuningOffset = {0, 0, 2};
    tuningVel = {0, 0, 1};
    xEntBoulder& b = ball(0);
    xEntBoulder_BubbleBowl(10.0f);
    EXPECT_TRUE(inPlay(b));
    EXPECT_LT(b.life_timer, 0.0f); // no life time: the way was clear
    EXPECT_NEAR(b.vel.z, 10.0f, 1e-5f);
    EXPECT_NEAR(b.ent.frame->transform.pos.z, 2.0f, 1e-5f);

    // A wall at z 1.5 stands between the player and the spawn point 2 away, so the throw sets
    // life_timer to 0.0001 and the next update kills the ball.
    level.add({planeTri({0, 0, 1.5f}, {0, 0, -1}, 1)});
    scene.env = &level.env;
    xEntBoulder_BubbleBowl(10.0f);
    EXPECT_NEAR(b.life_timer, 0.0001f, 1e-7f);
    update(b, &scene, kDt);
    EXPECT_FALSE(inPlay(b));
}

TEST_F(xEntBoulderBowl, AHeadOnHitPopsItWithinTheSceneAngle) {
    // A wall at z = 1 facing -z; the ball meets it at an angle from head-on.
    level.add({planeTri({0, 0, 1}, {0, 0, -1}, 1, 0x04, 20.0f)});
    scene.env = &level.env;
    const struct {
        const char* scene;
        float degrees;
        bool pops;
    } cases[] = {{"DM01", 20, true},
                 {"DM01", 40, true},
                 {"DM01", 50, false},
                 {"B301", 20, true},
                 {"B301", 30, false}};
    for (const auto& k : cases) {
        scene.sceneID = xFourCC(k.scene[0], k.scene[1], k.scene[2], k.scene[3]);
        xEntBoulder& b = ball();
        const float a = k.degrees * 3.14159265f / 180.0f;
        b.vel = {6 * std::sin(a), 0, 6 * std::cos(a)};
        // Each ball starts so that its step ends 0.001 into the wall at z 1 with radius 0.5,
        // meeting it at the given angle from head-on at speed 6.
        const xVec3 at = {-b.vel.x * kDt, 0, 1.0f - 0.499f - b.vel.z * kDt};
        b.ent.frame->transform.pos = at;
        b.ent.model->Mat[0].pos = at;
        update(b, &scene, kDt);
        // A pop shows as life_timer dropping to 0.05 or less: DM01 pops at 20 and 40 degrees but
        // not 50, and B301 at 20 but not 30.
        EXPECT_EQ(b.life_timer <= 0.05f, k.pops) << k.scene << " " << k.degrees;
        // Killed so that the next case's ball, which has the same id, starts alone.
        xEntBoulder_Kill(&b);
    }
}

TEST_F(xEntBoulderBowl, SixtyUnitsFromThePlayerItKillsItself) {
    xEntBoulder& b = ball();
    // The player is at the origin, so 59 away stays in play, while 61 away is past 60 and the ball
    // kills itself.
    b.ent.bound.sph.center = {0, 0, 59};
    update(b, &scene, kDt);
    EXPECT_TRUE(inPlay(b));
    b.ent.bound.sph.center = {0, 0, 61};
    update(b, &scene, kDt);
    EXPECT_FALSE(inPlay(b));
}

TEST_F(xEntBoulderBowl, ItsKillStartsTheRumbleWhereItIs) {
    xBase rumble{};
    rumble.id = xStrHash("RUMBLE_BOWL_EXPLODE");
    // The rumble object is looked up by its hashed name, so it must be registered in objects under
    // that id.
    objects[rumble.id] = &rumble;
    xEntBoulder& b = ball();
    xEntBoulder& other = boulder(7, {});
    xEntBoulder_Kill(&other);
    // Killing an ordinary boulder sends nothing to the rumble; only the bowl ball's kill reaches
    // it, and just once.
    EXPECT_EQ(sent(231, &rumble), 0);
    xEntBoulder_Kill(&b);
    EXPECT_EQ(sent(231, &rumble), 1);
}
