// Finding a ledge: a falling player whose hands pass just below a floor's edge ahead of him
// grabs it, unless the edge is off to the side or too far, there is ground close below to
// land on, or the standing spot on top is taken.
#include "game/player/zEntPlayerLedge.h"

#include "game/player/zEntPlayerSlide.h"
#include "playerCollFixture.h"

#include <cmath>
#include <cstring>

using namespace qv27test;

namespace {

// The ledge's top: level floor at y 2 over x 0.6..3, z -3..3; its edge runs along x = 0.6.
constexpr float kTop = 2.0f;
constexpr float kEdgeX = 0.6f;

class ledgeFixture : public playerCollFixture {
  protected:
    void SetUp() override {
        playerCollFixture::SetUp();
        tslide_ground = 0;
        PlayerLedgeInit(&globals.player.currentCharData->ledge, nullptr); // the hop
        // Falling with the feet 0.7 below the top, facing +x.
        place({0, kTop - 0.7f, 0});
        face(0.0f);
        vel() = {0, -2, 0};
    }
    zLedgeGrabParams& ledge() { return globals.player.currentCharData->ledge; }
    // Faces `deg` degrees off +x, toward +z.
    void face(float deg) {
        const float a = deg * 3.14159265f / 180.0f;
        frame.transform.at = {std::cos(a), 0, std::sin(a)};
        frame.transform.right = {frame.transform.at.z, 0, -frame.transform.at.x};
    }
    bool grabs() {
        ledge().timer = 0.0f;
        PlayerLedgeUpdate(&player, &scene, 1.0f / 60.0f);
        return ledge().timer == -1.0f;
    }
};

class zEntPlayerLedgeDetectTest : public ledgeFixture {
  protected:
    void SetUp() override {
        ledgeFixture::SetUp();
        level.add({
            treeTri({kEdgeX, kTop, -3}, {kEdgeX, kTop, 3}, {3, kTop, 3}, 1),
            treeTri({kEdgeX, kTop, -3}, {3, kTop, 3}, {3, kTop, -3}, 1),
        });
    }
};

// Only a corner of a floor at (0.5, 2, 0.5): the point found lies 45 degrees off +x
// whichever way the search box is moved.
class zEntPlayerLedgeCornerTest : public ledgeFixture {
  protected:
    void SetUp() override {
        ledgeFixture::SetUp();
        level.add({
            treeTri({0.5f, kTop, 0.5f}, {0.5f, kTop, 3}, {3, kTop, 3}, 1),
            treeTri({0.5f, kTop, 0.5f}, {3, kTop, 3}, {3, kTop, 0.5f}, 1),
        });
    }
};

} // namespace

TEST_F(zEntPlayerLedgeDetectTest, AFallingPlayerGrabsTheEdgeAheadAndClimbsOntoTheTop) {
    ASSERT_TRUE(grabs());
    expectVec(ledge().ledgePos, {kEdgeX, kTop, 0});
    // 0.1 (the reach without a grab animation) beyond the edge, at its height.
    expectVec(ledge().endPos, {kEdgeX + 0.1f, kTop, 0});
    expectVec(ledge().startPos, {0, kTop - 0.7f, 0});
    EXPECT_NEAR(ledge().endYaw, 3.14159265f / 2.0f, 1e-5f); // toward +x
    EXPECT_EQ(ledge().ledgeEnt, nullptr);
    // Standing instead of falling, no grab.
    vel().y = 0.0f;
    EXPECT_FALSE(grabs());
}

TEST_F(zEntPlayerLedgeDetectTest, TheEdgeMustBeNearerThanOne) {
    struct Case {
        float playerX;
        bool grab;
    };
    const Case cases[] = {{-0.35f, true}, {-0.4f, false}, {-0.45f, false}}; // 0.95, 1, 1.05 away
    for (const Case& c : cases) {
        place({c.playerX, kTop - 0.7f, 0});
        vel() = {0, -2, 0};
        EXPECT_EQ(grabs(), c.grab) << c.playerX;
    }
}

TEST_F(zEntPlayerLedgeCornerTest, TheEdgeMustLieStrictlyWithin45DegreesOfTheFacing) {
    struct Case {
        float facingDeg;
        bool grab;
    };
    const Case cases[] = {{45.0f, true}, {89.0f, true}, {1.0f, true},
                          {90.0f, false}, {0.0f, false}, {120.0f, false}};
    for (const Case& c : cases) {
        place({0, kTop - 0.7f, 0});
        face(c.facingDeg);
        vel() = {0, -2, 0};
        EXPECT_EQ(grabs(), c.grab) << c.facingDeg;
    }
}

TEST_F(zEntPlayerLedgeDetectTest, GroundWithinAUnitAndAQuarterBelowTheEdgeLetsThePlayerLandInstead) {
    // A shelf under the player, 1.2 below the edge.
    level.add({
        treeTri({-1, kTop - 1.2f, -1}, {-1, kTop - 1.2f, 1}, {0.5f, kTop - 1.2f, 1}, 1),
        treeTri({-1, kTop - 1.2f, -1}, {0.5f, kTop - 1.2f, 1}, {0.5f, kTop - 1.2f, -1}, 1),
    });
    place({0, kTop - 0.7f, 0});
    EXPECT_FALSE(grabs());
}

TEST_F(zEntPlayerLedgeDetectTest, ATakenStandingSpotBlocksTheGrabAndLeavesTheCollisionRecordAlone) {
    ASSERT_TRUE(grabs()); // the top is free
    // A wall on top, just past the standing spot.
    level.add({planeTri({kEdgeX + 0.4f, kTop + 1.5f, 0}, {-1, 0, 0}, 2, 0x04, 4.0f)});
    place({0, kTop - 0.7f, 0});
    for (xCollis& c : coll.colls) {
        c.flags = 0x1234;
        c.dist = 7.0f;
    }
    coll.next_slot = 3;
    xEntCollis before;
    std::memcpy(static_cast<void*>(&before), &coll, sizeof(before));
    const xVec3 centre = xBoundCenter(player.bound);
    EXPECT_FALSE(grabs());
    EXPECT_EQ(std::memcmp(&before, &coll, sizeof(before)), 0);
    expectVec(xBoundCenter(player.bound), centre, 0.0f);
}
