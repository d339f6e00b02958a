// The floor under the player: slickness, the probes and the floor normal, the safe
// position, slope slides, damage from surfaces and beams, and the depenetration query.
#include "game/player/zEntPlayerFloor.h"

#include "core/anim/xAnim.h"
#include "game/entity/zEGenerator.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/scene/zScene.h"
#include "playerCollFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qv27test;

namespace {

// Fixture for the floor tests: each test places the player, runs a collision pass, then often
// rewrites the floor slot by hand so that zEntPlayerFloorUpdate sees a chosen surface.
class zEntPlayerFloorTest : public playerCollFixture {
  protected:
    // A deck entity of the given surface under the player; its contact made the floor hit.
    xEnt& deck(testSurface& surf) {
        // Entity 50 is a box whose top face is at y 0, level with a player standing at the origin;
        // the floor slot below is then pointed at it by hand, so it does not rely on what the
        // collision pass found.
        xEnt& e = crate(50, {-5, -1, -5}, {5, 0, 5});
        e.model->Surface = &surf.surf;
        xCollis& f = slot(XCOLLIS_SLOT_FLOOR);
        f.flags = XCOLLIS_HIT | 0x1f00;
        f.optr = &e;
        f.mptr = e.model;
        f.dist = 0.5f;
        f.norm = {0, 1, 0};
        f.tohit = {0, -0.5f, 0};
        f.hdng = {0, -1, 0};
        return e;
    }
    // Fills every collision slot from a standing position at the origin. deck() then overwrites
    // only the floor slot.
    void standOnLevel() {
        place({0, 0, 0});
        collide();
    }
};

TEST_F(zEntPlayerFloorTest, SlicknessTenGivesRatioFifteen) {
    testSurface ice(0.1f);
    standOnLevel();
    deck(ice);
    // A single update at 1/60 s is enough to take the deck surface's slickness and ratio.
    zEntPlayerFloorUpdate(&player, &scene, 1.0f / 60.0f);
    EXPECT_EQ(surfSlickness, 10);
    EXPECT_FLOAT_EQ(surfSlickRatio, 15.0f);
}

TEST_F(zEntPlayerFloorTest, BackOnPlainGroundTheHorizontalSpeedStopsUnlessOffASlipDeck) {
    testSurface ice(0.1f);
    standOnLevel();
    deck(ice);
    zEntPlayerFloorUpdate(&player, &scene, 1.0f / 60.0f);
    // After the ice update, a plain-floor collide replaces the floor hit, and the x and z speed is
    // zeroed.
    vel() = {3, 0, 4};
    xEntBeginCollide(&player, &scene, 0.0f);
    collide(); // plain level floor
    zEntPlayerFloorUpdate(&player, &scene, 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(surfSlickRatio, 0.0f);
    EXPECT_EQ(vel().x, 0.0f);
    EXPECT_EQ(vel().z, 0.0f);

    deck(ice);
    zEntPlayerFloorUpdate(&player, &scene, 1.0f / 60.0f);
    vel() = {3, 0, 4};
    xEnt slip{};
    // With lastFloorEnt pointing at some other entity, the speed of 3 is kept, and slipPushTime
    // starts at 0.8 less this frame: 0.8 - 0.0167 = 0.7833.
    lastFloorEnt = &slip;
    collide();
    zEntPlayerFloorUpdate(&player, &scene, 1.0f / 60.0f);
    EXPECT_EQ(vel().x, 3.0f);
    EXPECT_NEAR(globals.player.slipPushTime, 0.8f - 1.0f / 60.0f, 1e-6f);
}

TEST_F(zEntPlayerFloorTest, SteeringOnASlickFloorCapsTheSpeedLettingGoSlowsIt) {
    testSurface ice(0.1f);
    standOnLevel();
    deck(ice);
    zEntPlayerFloorUpdate(&player, &scene, 0.5f); // onto the ice
    // With a cap of 2, a speed of 5 along (0.6, 0.8) is cut to length 2 in the same direction:
    // (1.2, 1.6).
    surfMaxSpeed = 2.0f;
    vel() = {3, 0, 4};
    zEntPlayerFloorUpdate(&player, &scene, 0.5f);
    EXPECT_NEAR(vel().x, 1.2f, 1e-5f);
    EXPECT_NEAR(vel().z, 1.6f, 1e-5f);
    // A speed of 1 is under the cap of 2, so it passes unchanged.
    vel() = {0.6f, 0, 0.8f};
    zEntPlayerFloorUpdate(&player, &scene, 0.5f);
    EXPECT_NEAR(vel().x, 0.6f, 1e-6f);

    // Let go: 2 a second (by half a second, 1 of the speed of 5).
    surfMaxSpeed = 0.0f;
    vel() = {3, 0, 4};
    zEntPlayerFloorUpdate(&player, &scene, 0.5f);
    EXPECT_NEAR(std::hypot(vel().x, vel().z), 4.0f, 1e-3f);
}

TEST_F(zEntPlayerFloorTest, SkiddingOnASlickFloorSlowsByEightASecond) {
    testSurface ice(0.1f);
    xAnimState skid{};
    skid.Name = "Skid";
    xAnimSingle single{};
    single.State = &skid;
    xAnimPlay play{};
    play.NumSingle = 1;
    play.Single = &single;
    // The update reads the name of the current animation state through model.Anim. The pointer is
    // cleared at the end because play, single and skid are locals of this test.
    model.Anim = &play;
    standOnLevel();
    deck(ice);
    zEntPlayerFloorUpdate(&player, &scene, 0.25f);
    vel() = {3, 0, 4};
    zEntPlayerFloorUpdate(&player, &scene, 0.25f);
    // Skidding takes 8 a second, so a speed of 5 loses 8 × 0.25 = 2 over 0.25 s and leaves 3.
    EXPECT_NEAR(std::hypot(vel().x, vel().z), 3.0f, 1e-3f);
    model.Anim = nullptr;
}

TEST_F(zEntPlayerFloorTest, LeavingSlickGroundForNoSurfaceKeepsTheSlicknessThreeQuarters) {
    testSurface ice(0.1f);
    standOnLevel();
    deck(ice);
    zEntPlayerFloorUpdate(&player, &scene, 0.1f);
    // Nothing under the player: the floor slot has no hit.
    place({0, 5, 0});
    xEntBeginCollide(&player, &scene, 0.0f);
    ice.surf.off = 1; // ...or a switched-off surface, alike
    deck(ice);
    // Speed 10 along x, so the slowing is easy to check: 10 - 3.667 = 6.333.
    vel() = {10, 0, 0};
    zEntPlayerFloorUpdate(&player, &scene, 0.25f); // 0.25 s after leaving
    EXPECT_EQ(surfSlickness, 10);
    // k = 0.25 * 4/3 = 1/3: slowing 2 * 0.25 * (2/3 + 20/3) = 3.667
    EXPECT_NEAR(vel().x, 10.0f - 0.5f * (2.0f / 3.0f + 20.0f / 3.0f), 1e-3f);
    // At 0.5 s after leaving, the kept slickness still holds.
    zEntPlayerFloorUpdate(&player, &scene, 0.25f);
    EXPECT_EQ(surfSlickness, 10);
    zEntPlayerFloorUpdate(&player, &scene, 0.25f); // 0.75 s: over
    EXPECT_EQ(surfSlickness, 1);
    EXPECT_FLOAT_EQ(surfSlickRatio, 0.0f);
}

TEST_F(zEntPlayerFloorTest, ProbesGiveTheFloorNormalAndTheSafePosition) {
    place({2, 0, 2});
    collide();
    zEntPlayerFloorUpdate(&player, &scene, 1.0f / 60.0f);
    expectVec(globals.player.floorNormal, {0, 1, 0});
    expectVec(floor_safe_vec, {2, 0, 2});
    // Standing flat at ground level, every probe distance is zero.
    for (float d : floor_dist)
        EXPECT_NEAR(d, 0.0f, 1e-5f);

    // In the air nothing is under the probes: straight up, and no safe position.
    place({2, 10, 2});
    collide();
    zEntPlayerFloorUpdate(&player, &scene, 1.0f / 60.0f);
    expectVec(globals.player.floorNormal, {0, 1, 0});
    expectVec(floor_safe_vec, {2, 0, 2});

    // On the ground but not in state 0: no safe position either.
    place({3, 0, 3});
    collide();
    // A jumpState other than 0 stops the safe position from following the player to (3, 0, 3).
    globals.player.jumpState = 1;
    zEntPlayerFloorUpdate(&player, &scene, 1.0f / 60.0f);
    expectVec(floor_safe_vec, {2, 0, 2});
}

TEST_F(zEntPlayerFloorTest, ProbesOnTheRampGiveItsNormal) {
    // 0.5235988 rad is 30°. The expected normal (0.5, 0.866) is (sin 30°, cos 30°), the normal of
    // a 30° slope leaning toward +x.
    const float h = 2.0f * std::tan(0.5235988f);
    place({-7, h, -20});
    collide();
    zEntPlayerFloorUpdate(&player, &scene, 1.0f / 60.0f);
    expectVec(globals.player.floorNormal, {0.5f, 0.8660254f, 0}, 1e-3f);
}

TEST_F(zEntPlayerFloorTest, PushingUpASteepSlideSlopeHoldsThePlayerAfterALandingItSlides) {
    testSurface slope;
    slope.asset.moveFlags = 0x1; // slide
    const float h = 2.0f * std::tan(0.5235988f);
    auto onSlope = [&]() {
        place({-7, h, -20});
        collide();
        xCollis& f = slot(XCOLLIS_SLOT_FLOOR);
        ASSERT_TRUE(hit(XCOLLIS_SLOT_FLOOR));
        // The ramp belongs to a deck entity of the slide surface.
        xEnt& e = entity(60, XENT_COLLTYPE_STATIC);
        e.model->Surface = &slope.surf;
        f.optr = &e;
        f.mptr = e.model;
        e.bound.type = XBOUND_TYPE_BOX;
        e.bound.box.box = {{0, 0, 0}, {-20, -5, -30}};
    };
    onSlope();
    // req_motion and the frame both move 0.1 toward -x, uphill. On a steep slide slope the update
    // puts slideState to 3 and takes the player back to x -7.
    req_motion = {-0.1f, 0, 0}; // uphill
    frame.transform.pos.x += -0.1f;
    zEntPlayerFloorUpdate(&player, &scene, 1.0f / 60.0f);
    EXPECT_EQ(globals.player.slideState, 3);
    EXPECT_NEAR(pos().x, -7.0f, 1e-4f);

    onSlope();
    // Same slope, but now coming from a landing: lastJumpState 2 makes the update start a slide
    // instead. That gives slideState 1, a downward speed of 4 and bit 0x80 set in miscFlags.
    globals.player.slideState = 0;
    globals.player.lastJumpState = 2; // just landed
    req_motion = {-0.1f, 0, 0};
    zEntPlayerFloorUpdate(&player, &scene, 1.0f / 60.0f);
    EXPECT_EQ(globals.player.slideState, 1);
    EXPECT_EQ(vel().y, -4.0f);
    EXPECT_NE(player.miscFlags & 0x80, 0);
}

// What zEntPlayer_Damage was asked, recorded through the damage call.
struct damageLog {
    int calls = 0;
    xBase* source = nullptr;
    uint32_t amount = 0;
};
// Shared by every surface-damage test and cleared in SetUp. It keeps only the last call's source
// and amount, plus a count of calls.
damageLog sLog;
// Put in place of zEntPlayerFloorDamage. It always reports success, so the damage paths go on as
// if the hit landed.
int32_t recordDamage(xBase* source, uint32_t amount) {
    sLog.calls++;
    sLog.source = source;
    sLog.amount = amount;
    return 1;
}

class zEntPlayerSurfDamageTest : public zEntPlayerFloorTest {
  protected:
    void SetUp() override {
        zEntPlayerFloorTest::SetUp();
        sLog = {};
        savedDamage = zEntPlayerFloorDamage;
        // The real damage call is swapped for the recorder. TearDown puts it back before the base
        // teardown runs.
        zEntPlayerFloorDamage = recordDamage;
    }
    void TearDown() override {
        zEntPlayerFloorDamage = savedDamage;
        zEntPlayerFloorTest::TearDown();
    }
    int32_t (*savedDamage)(xBase*, uint32_t) = nullptr;

    // Slot i: a hit on an entity of the surface, the contact `tohit` away.
    void touch(int i, testSurface& s, const xVec3& tohit) {
        // The entity id is 70 plus the slot index, so each touched slot gets its own entity and
        // model.
        xEnt& e = entity(70 + i, XENT_COLLTYPE_STATIC);
        e.model->Surface = &s.surf;
        xCollis& c = slot(i);
        c.flags = XCOLLIS_HIT | 0x1f00;
        c.optr = &e;
        c.mptr = e.model;
        c.tohit = tohit;
        c.dist = 0.4f;
    }
};

TEST_F(zEntPlayerSurfDamageTest, OfTwoHurtingWallsOnlyTheFirstInSlotOrderDamages) {
    testSurface a, b;
    a.asset.damageType = 7;
    b.asset.damageType = 7;
    xEntBeginCollide(&player, &scene, 0.0f);
    touch(XCOLLIS_SLOT_LEFT, a, {-0.4f, 0, 0});
    touch(XCOLLIS_SLOT_AHEAD, b, {0, 0, 0.4f});
    zEntPlayerSurfDamageUpdate(&player, &scene, 1.0f / 60.0f);
    EXPECT_EQ(sLog.calls, 1);
    // Both walls would hurt, but the one call names b, the ahead slot's surface. The scan
    // therefore reaches the ahead slot before the left one and stops at the first hurting hit.
    EXPECT_EQ(sLog.source, &b.surf.base);
    EXPECT_EQ(sLog.amount, 1u);

    // Protected: nothing.
    sLog = {};
    // A running damageTimer blocks surface damage altogether.
    globals.player.damageTimer = 0.5f;
    zEntPlayerSurfDamageUpdate(&player, &scene, 1.0f / 60.0f);
    EXPECT_EQ(sLog.calls, 0);
}

TEST_F(zEntPlayerSurfDamageTest, DeadlySurfacesTakeAllTheHealth) {
    testSurface lava;
    lava.asset.damageType = 3;
    xEntBeginCollide(&player, &scene, 0.0f);
    touch(XCOLLIS_SLOT_FLOOR, lava, {0, -0.4f, 0});
    zEntPlayerSurfDamageUpdate(&player, &scene, 1.0f / 60.0f);
    EXPECT_EQ(sLog.amount, 3u);
}

TEST_F(zEntPlayerSurfDamageTest, AnElectricSurfaceOfAGeneratorThatIsOffHurtsNobody) {
    testSurface shock;
    shock.asset.damageType = 1;
    zEGenerator gen{};
    // Setting baseType and kind makes the update treat the hit entity as a generator. It then
    // checks bit 0x1 of gen.flags before letting the electric surface hurt.
    gen.ent.ent.base.baseType = BT_GENERATOR;
    gen.ent.ent.base.kind = &zEGeneratorKind;
    gen.ent.ent.model = &models.emplace_back();
    gen.ent.ent.model->Surface = &shock.surf;
    xEntBeginCollide(&player, &scene, 0.0f);
    xCollis& c = slot(XCOLLIS_SLOT_AHEAD);
    c.flags = XCOLLIS_HIT | 0x1f00;
    c.optr = &gen.ent.ent;
    c.mptr = gen.ent.ent.model;
    zEntPlayerSurfDamageUpdate(&player, &scene, 1.0f / 60.0f);
    EXPECT_EQ(sLog.calls, 0);
    gen.flags = 0x1;
    zEntPlayerSurfDamageUpdate(&player, &scene, 1.0f / 60.0f);
    EXPECT_EQ(sLog.calls, 1);
}

TEST_F(zEntPlayerSurfDamageTest, HurtAndKnockSurfacesKnockSidewaysOrBounce) {
    testSurface spikes;
    spikes.asset.damageType = 4;
    xEntBeginCollide(&player, &scene, 0.0f);
    touch(XCOLLIS_SLOT_AHEAD, spikes, {0, 0, 0.4f});
    zEntPlayerSurfDamageUpdate(&player, &scene, 1.0f / 60.0f);
    EXPECT_EQ(sLog.amount, 1u);
    // The contact lies 0.4 ahead along +z, so the knock pushes the player the other way, along -z,
    // at 8.4.
    expectVec(vel(), {0, 0, -8.4f});
    EXPECT_FLOAT_EQ(globals.player.knockBackTime, 0.4f);
    EXPECT_FLOAT_EQ(globals.player.damageTimer, 1.0f);

    // From the floor: a bounce to the INI's knock height, with the surface's own time.
    globals.player.damageTimer = 0.0f;
    // For the floor case the damage time comes from the surface itself (2.5) rather than the 1.0
    // seen in the wall case.
    spikes.setFloat(40, 2.5f);
    xEntBeginCollide(&player, &scene, 0.0f);
    touch(XCOLLIS_SLOT_FLOOR, spikes, {0, -0.4f, 0});
    vel() = {0, 0, 0};
    zEntPlayerSurfDamageUpdate(&player, &scene, 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(globals.player.damageTimer, 2.5f);
    EXPECT_EQ(globals.player.jumpState, 2);
    EXPECT_FLOAT_EQ(globals.player.gravBlendTime, 0.3f);
    EXPECT_FLOAT_EQ(globals.player.knockLockTime, 0.75f);
    // 1.75 high under gravity 15 reached within the 0.3 s hold: sqrt(2 * 15 * 1.75) = 7.25
    // does not fit 0.3 s, so the apex lies later; it is a launch upward all the same.
    EXPECT_GT(vel().y, 0.0f);
}

TEST_F(zEntPlayerSurfDamageTest, AGeneratorBeamHurtsWithinTheRadiusPlusATenth) {
    zGlobals& g = globals;
    zScene sc{};
    zEGenerator gen{};
    gen.ent.ent.base.kind = &zEGeneratorKind;
    gen.flags = 0x1;
    xBase* objs[1] = {&gen.ent.ent.base};
    sc.numObjects = 1;
    sc.objects = objs;
    zScene* savedCur = g.sceneCur;
    g.sceneCur = &sc;
    place({0, 0, 0}); // body centre (0, 0.5, 0), radius 0.5
    // The beam runs along x at z 0.59, which is 0.59 from the body centre. That is inside radius
    // 0.5 plus 0.1, which is 0.6, so it hurts and sets bit 0 of egenContact.
    gen.src_pos = {-5, 0.5f, 0.59f};
    gen.dst_pos = {5, 0.5f, 0.59f};
    zEntPlayerEGenUpdate(&player, &scene, 1.0f / 60.0f);
    EXPECT_EQ(sLog.calls, 1);
    EXPECT_EQ(globals.player.egenContact & 1u, 1u);
    EXPECT_FLOAT_EQ(globals.player.damageTimer, 1.0f);

    sLog = {};
    // At 0.61 the beam is past the 0.6 reach: no call, and the contact bit is cleared.
    gen.src_pos.z = gen.dst_pos.z = 0.61f;
    zEntPlayerEGenUpdate(&player, &scene, 1.0f / 60.0f);
    EXPECT_EQ(sLog.calls, 0);
    EXPECT_EQ(globals.player.egenContact & 1u, 0u);

    gen.src_pos.z = gen.dst_pos.z = 0.3f;
    // At 0.3 the beam is well inside the reach, but a generator with flags 0 is off and does
    // nothing.
    gen.flags = 0;
    zEntPlayerEGenUpdate(&player, &scene, 1.0f / 60.0f);
    EXPECT_EQ(sLog.calls, 0);
    g.sceneCur = savedCur;
}

TEST_F(zEntPlayerFloorTest, AHurtPlayerPassesThroughDamagingPassThroughSurfaces) {
    testSurface fire;
    fire.asset.damageType = 4;
    fire.asset.damageFlags = 0x1;
    xEnt& wall = crate(80, {0.3f, 0, -1}, {1, 2, 1});
    wall.model->Surface = &fire.surf;
    xCollis c{};
    c.flags = XCOLLIS_HIT;
    c.optr = &wall;
    c.mptr = wall.model;
    // PlayerDepenQuery gives 1 (push out) unless three things hold together: the player is hurt,
    // the surface has damageFlags bit 0x1, and the surface is not switched off.
    EXPECT_EQ(PlayerDepenQuery(&player, &wall, &scene, 0.0f, &c), 1);
    globals.player.damageTimer = 0.5f;
    EXPECT_EQ(PlayerDepenQuery(&player, &wall, &scene, 0.0f, &c), 0);
    fire.asset.damageFlags = 0;
    EXPECT_EQ(PlayerDepenQuery(&player, &wall, &scene, 0.0f, &c), 1);
    fire.asset.damageFlags = 1;
    fire.surf.off = 1;
    EXPECT_EQ(PlayerDepenQuery(&player, &wall, &scene, 0.0f, &c), 1);

    // In the collision: the hurt player is not pushed out of the burning crate.
    fire.surf.off = 0;
    place({0, 0, 0});
    collide();
    EXPECT_NEAR(pos().x, 0.0f, 1e-6f);
    globals.player.damageTimer = 0.0f;
    place({0, 0, 0});
    collide();
    // The crate starts at x 0.3, and the sphere at the origin reaches x 0.5, an overlap of 0.2.
    // Unhurt, the player is pushed to about -0.2.
    EXPECT_LT(pos().x, -0.1f);
}

TEST_F(zEntPlayerFloorTest, TheBoundIsAHalfUnitSphereTiltedWithTheDrawnUp) {
    place({1, 2, 3});
    // The bound centre sits 0.5 above the position, at the default up.
    expectVec(player.bound.sph.center, {1, 2.5f, 3});
    EXPECT_EQ(player.bound.sph.r, 0.5f);
    globals.player.drawnUp = {1, 0, 0};
    PlayerBoundUpdate(&player, &frame.transform.pos);
    // Turning the drawn up to +x moves the centre by (+0.3, -0.3, 0) from (1, 2.5, 3).
    expectVec(player.bound.sph.center, {1.3f, 2.2f, 3});
}

} // namespace
