// Slide tracks: finding the track under the player, its downhill way from the texture
// coordinates, and the slow-down after leaving it into the air.
#include "game/player/zEntPlayerSlide.h"

#include "core/collision/xBound.h"
#include "core/collision/xQuickCull.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "game/player/zEntPlayer.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRpClump.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A flat 4 x 4 square track at y = 0 from (0, 0) to (4, 4) in two triangles, its v falling
// along +x (so it runs downhill toward +x), unless told otherwise.
struct Track {
    RwV3d verts[4] = {{0, 0, 0}, {4, 0, 0}, {4, 0, 4}, {0, 0, 4}};
    RwTexCoords uv[4] = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    RpTriangle tris[2] = {{{0, 1, 2}, 0}, {{0, 2, 3}, 0}};
    RpMorphTarget morph = {};
    RpGeometry geom = {};
    RpAtomic atomic = {};
    xMat4x3 mat = {};
    xModelInstance model = {};
    xEnt ent = {};

    Track() {
        morph.verts = verts;
        geom.numTriangles = 2;
        geom.numVertices = 4;
        geom.numMorphTargets = 1;
        geom.texCoords = uv;
        geom.triangles = tris;
        geom.morphTarget = &morph;
        atomic.geometry = &geom;
        mat.right = {1, 0, 0};
        mat.up = {0, 1, 0};
        mat.at = {0, 0, 1};
        model.Atomic = &atomic;
        model.Mat = &mat;
        ent.model = &model;
        ent.bound.type = XBOUND_TYPE_BOX;
        ent.bound.box.box = {{4, 0.1f, 4}, {0, -0.1f, 0}};
        ent.bound.box.center = {2, 0, 2};
        xQuickCullForEverything(&ent.bound.qcd);
    }
};

class zEntPlayerSlideTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved = globals.player;
        zPlayerGlobals& p = globals.player;
        p.ent = &player;
        p.currentCharData = &data;
        p.slideTrackFlags = 0;
        p.slideTrackCount = 1;
        p.slideTracks[0] = &track.ent;
        p.slideTrackHit = 0;
        p.slideDirX = p.slideDirZ = 0.0f;
        p.jumpState = 0;
        p.lastJumpState = 0;
        p.trackLanding = 0;
        p.g.SlideAirHoldTime = 1.0f;
        p.g.SlideAirSlowTime = 1.5f;
        p.g.SlideAirDblHoldTime = 1.0f;
        p.g.SlideAirDblSlowTime = 1.5f;
        player.frame = &frame;
        player.model = &playerModel;
        playerModel.Mat = &playerMat;
        player.bound.type = XBOUND_TYPE_SPHERE;
        player.bound.sph.r = 0.5f;
        place(2.0f, 0.5f, 1.0f);
        tslide_ground = 0;
        tslide_inair_tmr = 0.0f;
        tslide_dbl_tmr = 0.0f;
    }
    void TearDown() override {
        globals.player = saved;
        tslide_ground = 0;
        tslide_inair_tmr = 0.0f;
        tslide_dbl_tmr = 0.0f;
    }
    void place(float x, float y, float z) {
        playerMat.pos = {x, y, z};
        frame.transform.pos = playerMat.pos;
        player.bound.sph.center = playerMat.pos;
    }
    bool onTrack() const { return (globals.player.slideTrackFlags & 1) != 0; }

    zPlayerGlobals saved;
    zPlayerCharData data = {};
    Track track;
    xEnt player = {};
    xEntFrame frame = {};
    xModelInstance playerModel = {};
    xMat4x3 playerMat = {};
};

} // namespace

TEST_F(zEntPlayerSlideTest, WithoutTracksTheFlagsShiftAwayInOneFrame) {
    zPlayerGlobals& p = globals.player;
    p.slideTrackCount = 0;
    p.slideTrackFlags = 1;
    zEntPlayerTSlideUpdate(&player, nullptr, 1.0f / 60.0f);
    EXPECT_EQ(p.slideTrackFlags, 2u); // the track of the last frame
    zEntPlayerTSlideUpdate(&player, nullptr, 1.0f / 60.0f);
    EXPECT_EQ(p.slideTrackFlags, 0u);
    EXPECT_EQ(p.slideTrackHit, 0u); // never searched, even though a track lies under it
}

// The player slides while on a track this frame, or from getting on one until he stands on
// ordinary ground again; being on a track only the frame before is not sliding.
TEST_F(zEntPlayerSlideTest, ThePlayerSlidesOnATrackOrWhileRidingOne) {
    const struct {
        uint32_t trackFlags;
        uint32_t ground;
        int32_t sliding;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 1}, {3, 1, 1}, {2, 0, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.trackFlags << " " << k.ground);
        globals.player.slideTrackFlags = k.trackFlags;
        tslide_ground = k.ground;
        EXPECT_EQ(zEntPlayerIsInSlidingMode(), k.sliding);
    }
}

TEST_F(zEntPlayerSlideTest, AboveATriangleThePlayerIsOnTheTrackWhileTheSearchSphereTouchesIt) {
    struct Case {
        float x, y, z;
        bool on;
    };
    // The search sphere has twice the bound radius: 1.
    const Case cases[] = {
        {2.0f, 0.5f, 1.0f, true},  {3.5f, 0.95f, 3.0f, true}, {2.0f, 1.05f, 1.0f, false},
        {2.0f, -0.9f, 1.0f, true}, // under it counts as well
        // Beside it: the squared distance to the edge is held against 1.1 x the radius.
        {4.7f, 0.0f, 2.0f, true},
        {4.8f, 0.0f, 2.0f, false},
    };
    for (const Case& c : cases) {
        globals.player.slideTrackFlags = 0;
        place(c.x, c.y, c.z);
        zEntPlayerTSlideUpdate(&player, nullptr, 1.0f / 60.0f);
        EXPECT_EQ(onTrack(), c.on) << c.x << " " << c.y << " " << c.z;
        if (c.on) {
            EXPECT_FLOAT_EQ(globals.player.slideDirX, 1.0f);
            EXPECT_NEAR(globals.player.slideDirZ, 0.0f, 1e-6f);
        }
    }
}

TEST_F(zEntPlayerSlideTest, TheDirectionIsWhereTheSecondTextureCoordinateFalls) {
    // v falls along +z now.
    for (RwTexCoords& t : track.uv)
        t = {0, 1};
    track.uv[2].v = track.uv[3].v = 0.0f; // the z = 4 side lower
    zEntPlayerTSlideUpdate(&player, nullptr, 1.0f / 60.0f);
    ASSERT_TRUE(onTrack());
    EXPECT_NEAR(globals.player.slideDirX, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(globals.player.slideDirZ, 1.0f);
}

TEST_F(zEntPlayerSlideTest, ADegenerateTriangleGivesNoDirection) {
    // Corners on one line seen from above, but the player still above its outline.
    track.verts[2] = {4, 1, 0};
    track.verts[3] = {0, 1, 0};
    place(2.0f, 0.5f, 0.0f);
    zEntPlayerTSlideUpdate(&player, nullptr, 1.0f / 60.0f);
    EXPECT_FALSE(onTrack());
    EXPECT_EQ(globals.player.slideTrackHit, 0u);
    float x = 0, z = 0;
    EXPECT_FALSE(zEntPlayerTrackDirection(&track.ent, 0, {2, 0, 0}, &x, &z));
}

TEST_F(zEntPlayerSlideTest, LandingOnATrackMarksTheLandingForThatFrameOnly) {
    zPlayerGlobals& p = globals.player;
    p.jumpState = 0;
    p.lastJumpState = 2; // just came down from a jump
    zEntPlayerTSlideUpdate(&player, nullptr, 1.0f / 60.0f);
    EXPECT_EQ(p.trackLanding, 1u);
    EXPECT_FALSE(onTrack());
    EXPECT_EQ(p.slideTrackHit, 0u);
    p.lastJumpState = 0;
    zEntPlayerTSlideUpdate(&player, nullptr, 1.0f / 60.0f);
    EXPECT_EQ(p.trackLanding, 0u);
    EXPECT_TRUE(onTrack());
    EXPECT_EQ(tslide_ground, 1u);
}

TEST_F(zEntPlayerSlideTest, AfterLeavingATrackTheSpeedHoldsOneSecondAndIsGoneAtTwoAndAHalf) {
    zPlayerGlobals& p = globals.player;
    const float dt = 1.0f / 60.0f;
    zEntPlayerTSlideUpdate(&player, nullptr, dt); // on the track
    ASSERT_TRUE(onTrack());
    // Off into the air.
    p.slideTrackCount = 0;
    p.jumpState = 2;
    frame.velocity = {6.0f, 3.0f, 0.0f};
    float t = 0.0f;
    bool half = false;
    for (int i = 0; i < 200; i++) {
        zEntPlayerTSlideUpdate(&player, nullptr, dt);
        t += dt;
        if (t < 0.99f) {
            ASSERT_FLOAT_EQ(frame.velocity.x, 6.0f) << t;
        }
        if (!half && t > 1.75f) {
            half = true;
            EXPECT_NEAR(frame.velocity.x, 3.0f, 0.15f); // halfway down the slow-down
        }
        if (t > 2.52f) {
            ASSERT_EQ(frame.velocity.x, 0.0f) << t;
        }
    }
    EXPECT_EQ(frame.velocity.y, 3.0f); // the fall is not slowed
    EXPECT_EQ(tslide_ground, 1u);
    // Landing on ordinary ground ends the ride.
    p.jumpState = 0;
    zEntPlayerTSlideUpdate(&player, nullptr, dt);
    EXPECT_EQ(tslide_ground, 0u);
    EXPECT_EQ(tslide_inair_tmr, 0.0f);
}
