// The rescue passes in a level: leaving the level's box, the catch capsule that keeps the
// frame's motion out of walls and hands its slide to the next frame's stuck push, and the
// step-up onto step surfaces.
#include "game/player/zEntPlayerRescue.h"

#include "game/env/zEnv.h"
#include "game/player/zEntPlayerSlide.h"
#include "playerCollFixture.h"

#include <vector>

using namespace qv27test;

namespace {

std::vector<uint32_t> gPlayerEvents;

class zEntPlayerRescueLevelTest : public playerCollFixture {
  protected:
    void SetUp() override {
        playerCollFixture::SetUp();
        gPlayerEvents.clear();
        player.base.baseFlags |= XBASE_ENABLED;
        player.base.eventFunc = [](xBase*, xBase*, uint32_t event, const float*, xParamWidget,
                                   uint32_t) -> int32_t {
            gPlayerEvents.push_back(event);
            return 0;
        };
        sHackStuckTimer = 0.0f;
        sHackStuckSetDir = 0;
        sHackStuckDir = {0, 0, 0};
        sCatchCapsuleTimer = 0.0f;
        tslide_lastrealvel = {0, 0, 0};
        precollide_motion = {0, 0, 0};
    }
    void TearDown() override {
        sHackStuckTimer = 0.0f;
        sHackStuckSetDir = 0;
        sCatchCapsuleTimer = 0.0f;
        playerCollFixture::TearDown();
    }
    // The frame moved from `from` to `to`, as the sub-steps left it.
    void moved(const xVec3& from, const xVec3& to) {
        place(from);
        pos() = to;
        modelMat.pos = to;
        PlayerBoundUpdate(&player, &frame.transform.pos);
        player.bound.qcd = kAnywhere;
        update_motion = precollide_motion = req_motion = to - from;
    }
    int outOfBounds() const {
        int n = 0;
        for (uint32_t e : gPlayerEvents)
            n += e == 17 ? 1 : 0;
        return n;
    }
};

} // namespace

TEST_F(zEntPlayerRescueLevelTest, LeavingTheLevelsBoxSendsOutOfBounds) {
    moved({0, 0, 0}, {0, 0, 0});
    zEntPlayerRescuePasses(&player, &scene, 1.0f / 60.0f);
    EXPECT_EQ(outOfBounds(), 0);
    moved({0, 100, 0}, {0, 100, 0}); // far above every piece of the level
    zEntPlayerRescuePasses(&player, &scene, 1.0f / 60.0f);
    EXPECT_EQ(outOfBounds(), 1);
}

// The environment record's bottom offset raises the floor of the level's box: a player who
// falls below it into a pit or a sea is out of the level though the box itself holds him.
TEST_F(zEntPlayerRescueLevelTest, TheEnvironmentsBottomOffsetRaisesTheFloorOfTheLevelsBox) {
    xEnvAsset asset{};
    _zEnv env{};
    env.easset = &asset;
    _zEnv* const savedEnv = gCurEnv;
    gCurEnv = &env;
    // The fixture's walls reach far below its floor at 0: each case raises the box's lower y
    // to a height of its own.
    const float lowerY = xEnvGetBBox(scene.env)->lower.y;
    ASSERT_LT(lowerY, -3.0f);
    struct Case {
        float raisedTo; // the box's lower y with the offset
        float y;        // where he stands
        int out;
    };
    const Case cases[] = {
        {lowerY, 0.0f, 0}, // no offset: on the floor, in the level
        {3.0f, 0.0f, 1},   // the box ends 3 above the floor, over his head
        {3.0f, 4.0f, 0},   // standing above that, still in
        {-1.0f, 0.0f, 0},  // raised, but not up to him
    };
    for (const Case& k : cases) {
        gPlayerEvents.clear();
        asset.bottomOffset = k.raisedTo - lowerY;
        moved({0, k.y, 0}, {0, k.y, 0});
        zEntPlayerRescuePasses(&player, &scene, 1.0f / 60.0f);
        EXPECT_EQ(outOfBounds(), k.out) << "lower y " << k.raisedTo << ", at y " << k.y;
    }
    // Without an environment record the box is used as it is.
    env.easset = nullptr;
    gPlayerEvents.clear();
    moved({0, 0, 0}, {0, 0, 0});
    zEntPlayerRescuePasses(&player, &scene, 1.0f / 60.0f);
    EXPECT_EQ(outOfBounds(), 0);
    gCurEnv = savedEnv;
}

TEST_F(zEntPlayerRescueLevelTest, TheCatchCapsuleSlidesAlongAWallAndTheNextPushFollowsTheSlide) {
    // Running diagonally into the wall at x = 5, through it by the end of the frame.
    moved({4.0f, 0, 0}, {6.0f, 0, 1.0f});
    zEntPlayerRescuePasses(&player, &scene, 1.0f / 60.0f);
    EXPECT_LT(pos().x, 5.0f); // kept out of the wall
    EXPECT_FLOAT_EQ(sCatchCapsuleTimer, 0.3f);
    ASSERT_EQ(sHackStuckSetDir, 1u);
    expectVec(sHackStuckDir, {0, 0, 1}, 1e-3f); // along the wall, with the motion

    // The next frame the player is pinned (pushing at 8, moving not at all, a wall beside,
    // no floor): the push follows the capsule's slide instead of looking for a slope.
    std::memset(static_cast<void*>(coll.colls), 0, sizeof(coll.colls));
    coll.colls[2].flags = XCOLLIS_HIT;
    vel() = {8, 0, 0};
    zEntPlayerStuckPush(&player, &scene, 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(sHackStuckTimer, 0.15f);
    expectVec(vel(), {0, 0, 8}, 1e-3f);
}

TEST_F(zEntPlayerRescueLevelTest, AStepSurfaceAheadAndBelowLiftsThePlayerOntoIt) {
    testSurface step;
    step.asset.moveFlags = 0x4;
    testSurface plain;
    xEnt& stair = entity(0x57455053, XENT_COLLTYPE_STATIC);
    xModelInstance stairModel{};
    stairModel.Surface = &step.surf;
    xModelInstance plainModel{};
    plainModel.Surface = &plain.surf;

    struct Case {
        xVec3 hdng;
        xModelInstance* model;
        bool lifts;
    };
    const float c = 0.70710678f;
    const Case cases[] = {
        {{c, -c, 0}, &stairModel, true},   // ahead and below, a step
        {{c, c, 0}, &stairModel, false},   // above the centre
        {{-c, -c, 0}, &stairModel, false}, // behind the motion
        {{c, -c, 0}, &plainModel, false},  // no step
    };
    for (const Case& k : cases) {
        moved({0, 0, 0}, {0, 0, 0});
        req_motion = {1, 0, 0};
        std::memset(static_cast<void*>(coll.colls), 0, sizeof(coll.colls));
        xCollis& side = coll.colls[2];
        side.flags = XCOLLIS_HIT;
        side.optr = &stair;
        side.mptr = k.model;
        side.hdng = k.hdng;
        side.dist = 0.3f;
        zEntPlayerRescuePasses(&player, &scene, 1.0f / 60.0f);
        if (k.lifts) {
            EXPECT_NEAR(pos().y, 1.5f / 60.0f, 1e-6f);
            EXPECT_EQ(coll.colls[0].optr, &stair); // the contact became the floor
            EXPECT_FLOAT_EQ(coll.colls[0].dist, 0.3f);
            EXPECT_EQ(side.flags, 0u);
        } else {
            EXPECT_EQ(pos().y, 0.0f) << k.hdng.x << " " << k.hdng.y;
            EXPECT_EQ(side.flags, XCOLLIS_HIT);
            EXPECT_EQ(coll.colls[0].flags & XCOLLIS_HIT, 0u);
        }
    }
}
