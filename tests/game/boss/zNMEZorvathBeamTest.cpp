// Zorvath's beam, its tubes and chain, the tail swipe, knock-backs, pokes, the bucket's damage
// and the shapes that follow him.
#include "game/boss/zNMEZorvathBeam.h"

#include "core/base/xBaseKind.h"
#include "core/collision/collideFixture.h"
#include "core/entity/xEnt.h"
#include "game/entity/zEntSimpleObj.h"
#include "game/player/zEntPlayer.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwIm3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace qv27test;

namespace {

// Tests the static helpers behind Zorvath's beam and fight on hand-built input. Covered are the
// beam's collision against the level, the figure and the deflectors; the tube list built from a
// BeamView and the vertex strip each tube becomes; intercept timing, knock-backs and pokes; the
// tail's reach, sweep and bubbles; bucket damage; the bucket and shield matrices; and stun loop
// volumes and the kind check on scene objects. Scene tests build entities and walls from
// qv27test's testModel and testLevel; the rest compare results with numbers worked out from their
// fixtures. The knock-back test changes globals.player and gCurrentPlayer and restores them.
void expectVec(const xVec3& v, const xVec3& want, float tol = 1e-4f) {
    EXPECT_NEAR(v.x, want.x, tol);
    EXPECT_NEAR(v.y, want.y, tol);
    EXPECT_NEAR(v.z, want.z, tol);
}

// A kind with only a name, used to show that objects of this kind are ignored by the beam, the
// chain and ModelEnt.
const xBaseKind kNotAnEntity = {.name = "not an entity"};

// A scene entity made of a test model with a sphere bound.
struct beamEnt {
    // Declared before `ent` so the model exists by the time the constructor points the entity at
    // its instance.
    testModel m;
    xEnt ent{};
    beamEnt(const std::vector<corners3>& tris, const xVec3& centre, float r,
            const xBaseKind* kind = &zEntSimpleObjKind)
        : m(tris) {
        // The kind defaults to the simple-object kind, which the tests treat as a usable entity.
        ent.base.kind = kind;
        ent.model = &m.inst;
        ent.bound.type = XBOUND_TYPE_SPHERE;
        ent.bound.sph.center = centre;
        ent.bound.sph.r = r;
    }
};

// A ray from (x, y, 0) along +z, limited to t in [0, 40]. BeamCollide shortens max_t to the hit
// distance, which the cases read as the beam's length.
xRay3 beamRay(float x, float y) {
    return {{x, y, 0}, {0, 0, 1}, 0.0f, 40.0f, XRAY3_USE_MIN | XRAY3_USE_MAX};
}

const float kFigureRadius = 0.6f;
const xVec3 kFigurePoint = {-0.04f, 0.6f, 0.13f};

// The figure: a small plate facing the beam at z = 10, its frame at (0, 0, 10).
struct figureEnt : beamEnt {
    // Its bound sphere, centre (0, 1, 10) with radius 1, also covers the ray at (0.5, 0.6), so the
    // aimed case reaches the sphere test.
    explicit figureEnt(const xBaseKind* kind = &zEntSimpleObjKind)
        : beamEnt({facing({0, 1, 0}, {0, 0, -1}, 0.2f)}, {0, 1, 10}, 1.0f, kind) {
        m.root.pos = {0, 0, 10};
    }
};

// A deflector at z = `z`: a plate whose model normal +x is turned to face -z in the world.
struct deflectorEnt : beamEnt {
    // Bound radius 4 around (0, 1, z). The rotated frame maps the model's +x normal to world −z,
    // so a reflection reports the normal (0, 0, −1).
    explicit deflectorEnt(float z, const xBaseKind* kind = &zEntSimpleObjKind)
        : beamEnt({facing({0, 0, 0}, {1, 0, 0})}, {0, 1, z}, 4.0f, kind) {
        m.root.right = {0, 0, -1};
        m.root.up = {0, 1, 0};
        m.root.at = {1, 0, 0};
        m.root.pos = {0, 1, z};
    }
};

} // namespace

TEST(ZorvathBeam, TheRayStopsAtTheFirstObstacleAndOnlyADeflectorReflects) {
    testLevel level;
    level.add({planeTri({0, 0, 5}, {0, 0, -1}, 1)});
    testLevel open; // no wall
    figureEnt figure;
    figureEnt wrongFigure(&kNotAnEntity);
    deflectorEnt deflector(20);
    deflectorEnt wrongDeflector(15, &kNotAnEntity);

    // Slots 0, 3 and 4 are empty and slot 1 holds the wrong-kind deflector at z = 15, so the first
    // case passes both on its way to reflect at z = 20.
    xEnt* const deflectors[5] = {nullptr, &wrongDeflector.ent, &deflector.ent, nullptr, nullptr};
    // `aimed` goes in as the prior aim state and must come out as `aimedAfter`: it becomes 1 when
    // the figure's mesh ends the beam and otherwise stays as it was.
    const struct {
        const char* what;
        const xEnv* env;
        xEnt* figure;
        xRay3 ray;
        int32_t aimed;
        bool reflect;
        int32_t aimedAfter;
        float length;
    } cases[] = {
        {"the deflector behind a wrong-kind one", &open.env, nullptr, beamRay(0, 1), 0, true, 0, 20},
        {"the figure's mesh ends it", &open.env, &figure.ent, beamRay(0, 1), 0, false, 1, 10},
        {"a wall hides the figure and the deflector", &level.env, &figure.ent, beamRay(0, 1), 1, false,
         1, 5},
        {"a wall hides the deflector", &level.env, nullptr, beamRay(0, 1), 0, false, 0, 5},
        // Beside the mesh, inside its bound: aimed, the enlarged sphere ends the beam; not
        // aimed, it runs on to the deflector.
        {"the aimed beam ends on the sphere", &open.env, &figure.ent, beamRay(0.5f, 0.6f), 1, false,
         1, 10.13f - std::sqrt(0.6006f * 0.6006f - 0.54f * 0.54f)},
        {"a beam not aimed passes the figure", &open.env, &figure.ent, beamRay(0.5f, 0.6f), 0, true,
         0, 20},
        {"a figure of the wrong kind is not there", &open.env, &wrongFigure.ent, beamRay(0, 1), 0,
         true, 0, 20},
    };
    // The ray and aim are copied because BeamCollide writes back the shortened ray and the new
    // aim. The normal starts at (7, 7, 7) so a case that does not reflect can be seen to leave it
    // alone.
    for (const auto& t : cases) {
        xRay3 ray = t.ray;
        int32_t aimed = t.aimed;
        xVec3 normal = {7, 7, 7};
        EXPECT_EQ(Zorvath::BeamCollide(&ray, &aimed, &normal, t.env, t.figure, deflectors,
                                       kFigureRadius, kFigurePoint),
                  t.reflect)
            << t.what;
        EXPECT_EQ(aimed, t.aimedAfter) << t.what;
        EXPECT_NEAR(ray.max_t, t.length, 1e-3f) << t.what;
        if (t.reflect)
            expectVec(normal, {0, 0, -1});
        else
            expectVec(normal, {7, 7, 7});
    }
}

namespace {

// The boss's tags: the nozzle at (0, 4, 0), the prongs 1 to each side; the bucket's four
// at (+-1, 6, +-1).
struct beamFixture {
    xVec3 tags[13] = {};
    xMat4x3 fire = g_I3;
    // In the scope view, these frame-relative points added to fire.pos (0, 4, 0) become the
    // emitters' starts, for example (0.005, 3.99, 5.976).
    const xVec3 points[3] = {{0.005f, -0.01f, 5.976f}, {0.656f, -0.01f, 5.786f},
                             {-0.645f, -0.01f, 5.794f}};
    // Deflector frames at x = 5, 10, 15, 20 and 25; with deflectorPoint (0, 0.922, 0.05), the
    // chain's ends become (5, 0.922, 0.05) and so on.
    xMat4x3 defl[5];
    xVec3 bucket = {};
    // Written by BeamTubes the first time it takes the bucket point; the chain test clears it to
    // force a new one.
    uint8_t bucketValid = 0;
    Zorvath::BeamView v{};
    beamFixture() {
        tags[0] = {0, 4, 0};
        tags[2] = {1, 4, 0};
        tags[3] = {-1, 4, 0};
        tags[9] = {1, 6, 1};
        tags[10] = {-1, 6, 1};
        tags[11] = {1, 6, -1};
        tags[12] = {-1, 6, -1};
        fire.pos = {0, 4, 0};
        for (int i = 0; i < 5; i++) {
            defl[i] = g_I3;
            defl[i].pos = {float(5 * (i + 1)), 0, 0};
        }
        v.fireMat = &fire;
        v.beamPoints = points;
        v.tags = tags;
        v.beamEnd = {0, 4, 20};
        v.reflectDir = {1, 0, 0};
        v.beamLevel = 1.0f;
        v.deflectorPoint = {0, 0.922f, 0.05f};
        for (int i = 0; i < 5; i++)
            v.deflectors[i] = &defl[i];
        v.bucketPoint = &bucket;
        v.bucketPointValid = &bucketValid;
    }
};

void expectColour(const xColor_tag& c, int r, int g, int b, int a) {
    EXPECT_EQ(c.r, r);
    EXPECT_EQ(c.g, g);
    EXPECT_EQ(c.b, b);
    EXPECT_EQ(c.a, a);
}

} // namespace

TEST(ZorvathBeam, AtHalfLevelTheTubesAreThinnerDimmerAndTheProngsCloseIn) {
    beamFixture f;
    f.v.beamLevel = 0.5f;
    f.v.beamAge = 2.25f;
    Zorvath::BeamTube tubes[Zorvath::kBeamTubesMax];
    ASSERT_EQ(Zorvath::BeamTubes(f.v, tubes), 4);
    const Zorvath::BeamTube& core = tubes[0];
    // At level 0.5 the colour is half the full level's 255 and 160 seen in the scope test: 255 ×
    // 0.5 = 127.5 comes out as 127, and 160 × 0.5 = 80.
    EXPECT_NEAR(core.radiusA, 0.0675f, 1e-6f);
    EXPECT_NEAR(core.radiusB, 0.09f, 1e-6f);
    expectColour(core.colour, 127, 127, 127, 80);
    EXPECT_EQ(core.segments, 8);
    // Eight repeats along the core, scrolled by the clock's fraction.
    EXPECT_NEAR(core.uA, -4.25f, 1e-5f);
    // uB − uA = 8, one unit of u for each of the eight repeats.
    EXPECT_NEAR(core.uB, 3.75f, 1e-5f);
    // From one unit past the nozzle along the frame's at-axis to the beam's end.
    expectVec(core.a, {0, 4, 1});
    expectVec(core.b, {0, 4, 20});
    expectVec(core.axis, {0, 0, 1});
    // The muzzle from the nozzle; the prongs from 60 % of the way out.
    expectVec(tubes[1].a, {0, 4, 0});
    expectVec(tubes[2].a, {0.6f, 4, 0});
    expectVec(tubes[3].a, {-0.6f, 4, 0});
    expectColour(tubes[1].colour, 51, 51, 51, 32);
    expectColour(tubes[2].colour, 38, 38, 38, 24);
    for (int k = 1; k < 4; k++) {
        // All three emitters widen from 0.003 at their start to 0.0675, the core's starting
        // radius. They end where the core begins, at (0, 4, 1), and cover the one repeat before it
        // in u, from −4.75 to −4.25.
        EXPECT_NEAR(tubes[k].radiusA, 0.003f, 1e-6f);
        EXPECT_NEAR(tubes[k].radiusB, 0.0675f, 1e-6f);
        EXPECT_NEAR(tubes[k].uA, -4.75f, 1e-5f);
        EXPECT_NEAR(tubes[k].uB, -4.25f, 1e-5f);
        expectVec(tubes[k].b, {0, 4, 1});
    }

    // The texture runs one full repeat per tenth of a second (the clock gains 1).
    f.v.beamAge = 3.25f;
    ASSERT_EQ(Zorvath::BeamTubes(f.v, tubes), 4);
    EXPECT_NEAR(tubes[0].uA, -4.25f, 1e-5f);

    // At level 0 there are no tubes at all.
    f.v.beamLevel = 0.0f;
    EXPECT_EQ(Zorvath::BeamTubes(f.v, tubes), 0);
}

TEST(ZorvathBeam, TheScopeViewTakesThePronsFromTheFrameAndItsOwnPassDrawsBrighter) {
    beamFixture f;
    f.v.scopeOn = true;
    Zorvath::BeamTube tubes[Zorvath::kBeamTubesMax];
    ASSERT_EQ(Zorvath::BeamTubes(f.v, tubes), 4);
    expectVec(tubes[1].a, {0.005f, 3.99f, 5.976f});
    expectVec(tubes[2].a, {0.656f, 3.99f, 5.786f});
    // In the scope view the core draws at full colour: 255 with alpha 160.
    expectColour(tubes[0].colour, 255, 255, 255, 160);

    f.v.scopePass = true;
    ASSERT_EQ(Zorvath::BeamTubes(f.v, tubes), 4);
    expectColour(tubes[0].colour, 255, 255, 255, 255);
    // Each emitter moves down and back in the frame; the core keeps its start.
    expectVec(tubes[1].a, {0.005f, 3.49f, 4.976f});
    expectVec(tubes[2].a, {0.656f, 3.79f, 5.286f});
    expectVec(tubes[0].a, {0.005f, 3.99f, 6.976f});
}

TEST(ZorvathBeam, AReflectionRunsToFortyTimesItsDirectionFromTheOrigin) {
    beamFixture f;
    f.v.beamHit = true;
    f.v.firstUpright = 3; // a deflector hit draws no chain
    Zorvath::BeamTube tubes[Zorvath::kBeamTubesMax];
    ASSERT_EQ(Zorvath::BeamTubes(f.v, tubes), 5);
    expectVec(tubes[4].a, {0, 4, 20});
    expectVec(tubes[4].b, {40, 0, 0});
    // The axis is b − a = (40, −4, −20), divided by its length √2016 ≈ 44.9.
    const float l = std::sqrt(40.0f * 40.0f + 16.0f + 400.0f);
    expectVec(tubes[4].axis, {40 / l, -4 / l, -20 / l});
    // The reflected tube keeps one radius, 0.15, along its whole length and draws at the full
    // colour.
    EXPECT_NEAR(tubes[4].radiusA, 0.15f, 1e-6f);
    EXPECT_NEAR(tubes[4].radiusB, 0.15f, 1e-6f);
    expectColour(tubes[4].colour, 255, 255, 255, 160);
}

TEST(ZorvathBeam, TheChainRunsThroughTheDeflectorsUpToTheFirstAtRest) {
    const xVec3 d1 = {5, 0.922f, 0.05f}, d2 = {10, 0.922f, 0.05f};
    const xVec3 mean = {0, 6, 0};
    // firstUpright 6 runs past all five deflectors and adds a sixth link into the bucket, ending
    // at the mean of tags 9 to 12, (0, 6, 0), or at (0, 3, 0) in the scope view. A null slot ends
    // the chain there even when firstUpright reaches beyond it.
    const struct {
        const char* what;
        uint32_t firstUpright;
        int missing; // deflector left out, -1 none
        bool scope;
        std::vector<xVec3> ends;
    } cases[] = {
        {"not tested", 0, -1, false, {}},
        {"up to the second", 2, -1, false, {d1, d2}},
        {"a missing deflector ends it", 4, 2, false, {d1, d2}},
        {"complete, in the scope view", 6, -1, true,
         {d1, d2, {15, 0.922f, 0.05f}, {20, 0.922f, 0.05f}, {25, 0.922f, 0.05f}, {0, 3, 0}}},
        {"complete, into the bucket", 6, -1, false,
         {d1, d2, {15, 0.922f, 0.05f}, {20, 0.922f, 0.05f}, {25, 0.922f, 0.05f}, mean}},
    };
    for (const auto& t : cases) {
        beamFixture f;
        f.v.firstUpright = t.firstUpright;
        f.v.scopeOn = t.scope;
        if (t.missing >= 0)
            f.v.deflectors[t.missing] = nullptr;
        Zorvath::BeamTube tubes[Zorvath::kBeamTubesMax];
        ASSERT_EQ(Zorvath::BeamTubes(f.v, tubes), 4 + int(t.ends.size())) << t.what;
        // Each link starts where the previous one ended, the first at beamEnd, and is drawn as a
        // single segment.
        xVec3 from = f.v.beamEnd;
        for (size_t i = 0; i < t.ends.size(); i++) {
            const Zorvath::BeamTube& tube = tubes[4 + i];
            expectVec(tube.a, from);
            expectVec(tube.b, t.ends[i]);
            EXPECT_EQ(tube.segments, 1);
            from = t.ends[i];
        }
    }

    // The bucket point is held once taken, until the fight clears it.
    beamFixture f;
    f.v.firstUpright = 6;
    Zorvath::BeamTube tubes[Zorvath::kBeamTubesMax];
    // The first call takes the mean (0, 6, 0) and marks it valid; raising the four bucket tags by
    // 2 then leaves the sixth link, tubes[9], where it was.
    Zorvath::BeamTubes(f.v, tubes);
    for (int k = 9; k <= 12; k++)
        f.tags[k].y += 2.0f;
    Zorvath::BeamTubes(f.v, tubes);
    expectVec(tubes[9].b, mean);
    // With the flag cleared, the next call takes the raised mean, (0, 8, 0).
    f.bucketValid = 0;
    Zorvath::BeamTubes(f.v, tubes);
    expectVec(tubes[9].b, {0, 8, 0});
}

TEST(ZorvathBeam, ATubeIsOneStripOfRingsAroundItsAxis) {
    RwIm3DVertex verts[400];
    const xColor_tag colour = {127, 127, 127, 80};
    // The core: 8 segments of 2 x 12 + 2.
    ASSERT_EQ(Zorvath::TubeVertices(verts, 400, {0, 0, 0}, {0, 0, 8}, {0, 0, 1}, nullptr, nullptr,
                                    0.0675f, 0.09f, colour, -4.25f, 3.75f, 0, 1, 8, 12),
              208);
    // A segment: near and far ring points in turn, then the seam again at v = 1.
    for (int i = 0; i <= 12; i++) {
        const RwIm3DVertex& n = verts[2 * i];
        const RwIm3DVertex& fa = verts[2 * i + 1];
        EXPECT_NEAR(std::hypot(n.objVertex.x, n.objVertex.y), 0.0675f, 1e-5f);
        EXPECT_NEAR(n.objVertex.z, 0.0f, 1e-6f);
        EXPECT_NEAR(fa.objVertex.z, 1.0f, 1e-5f);
        EXPECT_NEAR(n.u, -4.25f, 1e-5f);
        // Each segment spans (3.75 − (−4.25)) / 8 = 1 in u and 8 / 8 = 1 along z.
        EXPECT_NEAR(fa.u, -3.25f, 1e-5f);
        // v runs i/12 around the ring; the thirteenth pair repeats the first position, with v = 1.
        EXPECT_NEAR(n.v, i < 12 ? i / 12.0f : 1.0f, 1e-6f);
        EXPECT_EQ(n.color, RwRGBAPack(127, 127, 127, 80));
    }
    expectVec({verts[24].objVertex.x, verts[24].objVertex.y, verts[24].objVertex.z},
              {verts[0].objVertex.x, verts[0].objVertex.y, verts[0].objVertex.z});
    // The last far ring lies at b with b's radius.
    const RwIm3DVertex& last = verts[207];
    EXPECT_NEAR(last.objVertex.z, 8.0f, 1e-5f);
    EXPECT_NEAR(std::hypot(last.objVertex.x, last.objVertex.y), 0.09f, 1e-5f);
    EXPECT_NEAR(last.u, 3.75f, 1e-5f);

    // Too little room draws nothing.
    EXPECT_EQ(Zorvath::TubeVertices(verts, 207, {0, 0, 0}, {0, 0, 8}, {0, 0, 1}, nullptr, nullptr,
                                    0.1f, 0.1f, colour, 0, 1, 0, 1, 8, 12),
              0);
}

TEST(ZorvathBeam, AVerticalTubeTakesXAsItsSide) {
    RwIm3DVertex verts[26];
    ASSERT_EQ(Zorvath::TubeVertices(verts, 26, {0, 0, 0}, {0, 5, 0}, {0, 1, 0}, nullptr, nullptr,
                                    0.5f, 0.5f, {255, 255, 255, 255}, 0, 1, 0, 1, 1, 12),
              26);
    for (const RwIm3DVertex& v : verts) {
        EXPECT_FALSE(std::isnan(v.objVertex.x) || std::isnan(v.objVertex.y) ||
                     std::isnan(v.objVertex.z));
        // An axis along y still gives a ring of radius 0.5 in the x–z plane, with no NaN, starting
        // on +x.
        EXPECT_NEAR(std::hypot(v.objVertex.x, v.objVertex.z), 0.5f, 1e-5f);
    }
    EXPECT_NEAR(verts[0].objVertex.x, 0.5f, 1e-6f);
    EXPECT_NEAR(verts[0].objVertex.z, 0.0f, 1e-6f);
}

TEST(ZorvathBeam, AClipPlaneSlidesItsRingAlongTheAxis) {
    RwIm3DVertex verts[26];
    const float s = std::sqrt(0.5f);
    const xVec3 clip = {s, 0, s}; // a plane at 45 degrees through a
    // With u running from 0 to 4 over a length of 4, u equals the distance along z, so the slid
    // ring's u matches each point's z. The far end has no clip plane and stays at z = 4.
    ASSERT_EQ(Zorvath::TubeVertices(verts, 26, {0, 0, 0}, {0, 0, 4}, {0, 0, 1}, &clip, nullptr, 1.0f,
                                    1.0f, {255, 255, 255, 255}, 0, 4, 0, 1, 1, 12),
              26);
    for (int i = 0; i < 12; i++) {
        const RwV3d& p = verts[2 * i].objVertex;
        EXPECT_NEAR(p.x + p.z, 0.0f, 1e-5f); // in the plane
        EXPECT_NEAR(verts[2 * i].u, p.z, 1e-5f); // u follows the position along the axis
        EXPECT_NEAR(verts[2 * i + 1].objVertex.z, 4.0f, 1e-5f);
    }
}

TEST(ZorvathFight, TheInterceptTimeIsTheLargerRoot) {
    const struct {
        const char* what;
        float speed;
        xVec3 target, velocity;
        float t;
    } cases[] = {
        {"a target standing", 5, {10, 0, 0}, {0, 0, 0}, 2},
        {"a target crossing", 5, {8, 0, 0}, {0, 0, 3}, 2},
        {"too fast to meet: no root", 1, {10, 0, 0}, {0, 0, 5}, 0},
        {"as fast as the shot: the linear case", 5, {10, 0, 0}, {5, 0, 0}, 1},
        {"as fast and crossing: no answer", 5, {10, 0, 0}, {0, 0, 5}, 0},
    };
    // For the crossing target, |(8, 0, 3t)| = 5t gives 64 + 9t² = 25t², so t = 2. A result of 0
    // marks no usable time.
    for (const auto& t : cases)
        EXPECT_NEAR(Zorvath::ComputeTargetFixedVel({0, 0, 0}, t.speed, t.target, t.velocity), t.t,
                    1e-5f)
            << t.what;
    // From a raised muzzle the height counts as well.
    EXPECT_NEAR(Zorvath::ComputeTargetFixedVel({0, 4.3f, 0}, 25, {0, 4.3f, 50}, {0, 0, 0}), 2.0f,
                1e-5f);
}

TEST(ZorvathFight, KnockBackPushesAwayFromTheBossUnlessTheCarIsDriven) {
    // The push is the flat direction from the boss to the player times the speed: (3, 4) / 5 × 25
    // = (15, 0, 20), with the player's height of 5 dropped.
    expectVec(Zorvath::KnockBackVelocity({0, 0, 0}, {0, 0, 1}, {3, 5, 4}, 25), {15, 0, 20});
    expectVec(Zorvath::KnockBackVelocity({1, 0, 1}, {1, 0, 0}, {1.0005f, 2, 1}, 20), {20, 0, 0});

    zPlayerGlobals& p = globals.player;
    xEnt* const savedEnt = p.ent;
    const float savedTime = p.knockBackTime;
    const int32_t savedPlayer = gCurrentPlayer;
    xEnt ent{};
    xEntFrame frame{};
    xModelInstance model{};
    xMat4x3 mat = g_I3;
    mat.pos = {0, 0, -6};
    model.Mat = &mat;
    ent.model = &model;
    ent.frame = &frame;
    p.ent = &ent;

    frame.velocity = {1, -3, 1};
    gCurrentPlayer = 0;
    // The player at (0, 0, −6) is pushed along −z at 25. The horizontal velocity is replaced, and
    // the knock-back timer is set to 0.6.
    Zorvath::KnockPlayerFrom({0, 0, 0}, {0, 0, 1}, 25, 0.6f);
    expectVec(frame.velocity, {0, -3, -25}); // the fall is the player's own
    EXPECT_FLOAT_EQ(p.knockBackTime, 0.6f);

    frame.velocity = {1, -3, 1};
    p.knockBackTime = 0;
    gCurrentPlayer = 2; // the car
    // With gCurrentPlayer 2, neither the velocity nor the knock-back timer changes.
    Zorvath::KnockPlayerFrom({0, 0, 0}, {0, 0, 1}, 25, 0.6f);
    expectVec(frame.velocity, {1, -3, 1});
    EXPECT_FLOAT_EQ(p.knockBackTime, 0.0f);

    gCurrentPlayer = savedPlayer;
    p.ent = savedEnt;
    p.knockBackTime = savedTime;
}

TEST(ZorvathFight, APokeCountsWithinTheRadiusOfTheTriangle) {
    const xVec3 tri[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const struct {
        xVec3 p;
        float radius;
        bool poked;
    } cases[] = {
        {{0.2f, 0.2f, 0.3f}, 0.35f, true},  // over the face
        {{0.2f, 0.2f, 0.38f}, 0.35f, false},
        {{0.2f, 0.2f, 0.38f}, 0.4f, true},  // the beam's wider poke
        {{-0.3f, 0.5f, 0}, 0.35f, true},    // beside an edge
        {{1.3f, 0, 0.2f}, 0.35f, false},    // past a corner: 0.36 away
    };
    // The point is compared with its nearest point on the triangle; for example, (−0.3, 0.5, 0)
    // lies 0.3 from the edge x = 0, within 0.35.
    for (const auto& t : cases)
        EXPECT_EQ(Zorvath::PointNearTriangle(tri, t.p, t.radius), t.poked) << t.p.x << " " << t.p.z;
}

TEST(ZorvathFight, TheBeamKnocksHarderTheNearerThePlayer) {
    const struct {
        float d;
        bool always;
        float speed;
        bool knock;
    } cases[] = {
        {2, true, 20, true},  {4, true, 20, true},     {6, true, 12.5f, true},
        {8, true, 5, true},   {12, true, 5, true},     {7.9f, false, 5.375f, false},
        {7.7f, false, 6.125f, true},
    };
    for (const auto& t : cases) {
        // Up to distance 4 the speed is 20; beyond 8 it is 5; between them it falls linearly. At 6
        // it is 20 − 15 × 2/4 = 12.5, and at 7.9 it is 20 − 15 × 3.9/4 = 5.375. With `always`
        // false, the knock is reported at 7.7 but not at 7.9.
        const Zorvath::BeamKnock k = Zorvath::BeamKnockBack(t.d, 4, 8, 20, 5, t.always);
        EXPECT_NEAR(k.speed, t.speed, 1e-4f) << t.d;
        EXPECT_EQ(k.knock, t.knock) << t.d;
    }
}

TEST(ZorvathTail, ASwipeStartsNearAndLowAndAlternatesNearTheAxis) {
    // Reach is measured flat, so 4.3√2 ≈ 6.08 is out of reach at 6. The rise is measured from the
    // boss's own y and must stay below 1.5: a rise of 1.5 fails, while 3.4 − 2 = 1.4 passes.
    EXPECT_TRUE(Zorvath::TailInReach({0, 0, 0}, {5.9f, 1.4f, 0}, 6, 1.5f));
    EXPECT_FALSE(Zorvath::TailInReach({0, 0, 0}, {4.3f, 0, 4.3f}, 6, 1.5f));
    EXPECT_FALSE(Zorvath::TailInReach({0, 0, 0}, {1, 1.5f, 0}, 6, 1.5f));
    EXPECT_TRUE(Zorvath::TailInReach({0, 2, 0}, {1, 3.4f, 0}, 6, 1.5f));

    EXPECT_TRUE(Zorvath::TailSwipeRight(-1.0f, false));
    EXPECT_FALSE(Zorvath::TailSwipeRight(1.0f, true));
    EXPECT_TRUE(Zorvath::TailSwipeRight(0.3f, true));
    EXPECT_FALSE(Zorvath::TailSwipeRight(-0.3f, false));
}

TEST(ZorvathTail, TheSweepAngleIsReadFromItsTableThirtyTimesASecond) {
    const float left[8] = {0, 20, 80, 135, 180, 220, 240, 240};
    const float right[8] = {0, 45, 90, 135, 180, 220, 240, 240};
    // The table is sampled 30 times a second with linear blending. At 0.05 s, 1.5 entries in, it
    // gives 50 between 20 and 80, and 67.5 between 45 and 90; at 0.9 s it stays at the last entry,
    // 240.
    EXPECT_NEAR(Zorvath::TailSweepAngle(left, 0.0f), 0.0f, 1e-4f);
    EXPECT_NEAR(Zorvath::TailSweepAngle(left, 1.0f / 30.0f), 20.0f, 1e-3f);
    EXPECT_NEAR(Zorvath::TailSweepAngle(left, 0.05f), 50.0f, 1e-3f);
    EXPECT_NEAR(Zorvath::TailSweepAngle(right, 0.05f), 67.5f, 1e-3f);
    EXPECT_NEAR(Zorvath::TailSweepAngle(left, 0.9f), 240.0f, 1e-3f);
}

TEST(ZorvathTail, TheSweepHitsWhatItHasPassed) {
    const xVec3 boss = {0, 0, 0}, right = {1, 0, 0}, at = {0, 0, 1};
    const struct {
        const char* what;
        float A;
        bool left;
        xVec3 player;
        bool hit;
    } cases[] = {
        {"behind right, not yet reached", 20, true, {1, 0, -1}, false},
        {"behind right, passed", 60, true, {1, 0, -1}, true},
        {"behind left, the other side", 60, true, {-1, 0, -1}, false},
        {"the right swipe goes left", 60, false, {-1, 0, -1}, true},
        {"the far side's front, past 180", 240, true, {-1, 0, 1}, true},
        {"the far side's front, not yet", 200, true, {-1, 0, 1}, false},
        {"on the boss", 0, true, {0, 3, 0}, true},
    };
    for (const auto& t : cases)
        EXPECT_EQ(Zorvath::TailSweepHits(t.A, t.left, boss, right, at, t.player), t.hit) << t.what;
}

namespace {

std::vector<unsigned> sBatches;
std::vector<xVec3> sVel;
// Records each batch's count and velocities and checks that every batch uses bubble size 1.
void recordBubbles(xVec3*, xVec3* vel, unsigned count, float size) {
    EXPECT_FLOAT_EQ(size, 1.0f);
    sBatches.push_back(count);
    sVel.insert(sVel.end(), vel, vel + count);
}

} // namespace

TEST(ZorvathTail, BubblesComeFortyPerUnitInBatchesOfTwenty) {
    xVec3 prev[13] = {}, now[13] = {};
    for (int k : {4, 5, 6}) {
        prev[k] = {float(k), 1, 3};
        now[k] = {float(k), 1, 3.1f};
    }
    sBatches.clear();
    sVel.clear();
    float accum = 0.5f;
    // The tail moves 0.1, and 0.1 × 40 = 4 plus the carried 0.5 makes 4.5, so 4 bubbles are
    // emitted and 0.5 stays in accum.
    Zorvath::TailBubbles(accum, prev, now, 40, 20, 1, recordBubbles);
    EXPECT_EQ(sBatches, std::vector<unsigned>{4});
    EXPECT_NEAR(accum, 0.5f, 1e-4f); // the fraction is kept

    // A fast tail: 40 bubbles in two batches.
    for (int k : {4, 5, 6})
        now[k].z = 4.0f;
    sBatches.clear();
    sVel.clear();
    // A move of 1.0 gives 1.0 × 40 + 0.5 = 40.5, so 40 bubbles go out in batches of at most 20 and
    // 0.5 is kept.
    Zorvath::TailBubbles(accum, prev, now, 40, 20, 1, recordBubbles);
    EXPECT_EQ(sBatches, (std::vector<unsigned>{20, 20}));
    EXPECT_NEAR(accum, 0.5f, 1e-3f);
    for (const xVec3& v : sVel) {
        EXPECT_GE(v.y, 0.0f);
        EXPECT_GT(v.x, 0.0f); // outward from the centre
        EXPECT_LE(v.length(), 20.0f + 1e-3f);
    }
}

TEST(ZorvathBucket, AStageFallsInThreeHitsOrTwoWithTheUpgrade) {
    const int32_t full[3] = {6, 6, 6};
    const struct {
        const char* what;
        bool upgraded;
        int hitsPerStage;
    } cases[] = {{"the missile", false, 3}, {"the upgraded missile", true, 2}};
    for (const auto& t : cases) {
        uint32_t stage = 0;
        int32_t hp[3] = {6, 6, 6};
        int deaths = 0;
        int voices = 0;
        // Three stages of hitsPerStage hits plus two hits after death, so the loop also shows that
        // later hits never push the hit points below 0 or repeat the death.
        for (int hit = 0; hit < 3 * t.hitsPerStage + 2; hit++) {
            const uint32_t before = stage;
            const Zorvath::BucketHit h = Zorvath::BucketDamage(stage, hp, full, t.upgraded);
            EXPECT_GE(hp[before], 0) << t.what;
            // stageEnded is set only on the last hit of stages 0 and 1; the last hit of stage 2
            // kills instead.
            EXPECT_EQ(h.stageEnded, before < 2 && hit % t.hitsPerStage == t.hitsPerStage - 1)
                << t.what << " hit " << hit;
            EXPECT_EQ(h.minions, stage == 2) << t.what << " hit " << hit;
            deaths += h.death;
            voices += h.voiceBefore >= 0;
            if (hit == 0) {
                EXPECT_EQ(h.voiceBefore, Zorvath::kVoiceFirstHit);
            }
            if (hit == 2 * t.hitsPerStage) {
                EXPECT_EQ(h.voiceBefore, Zorvath::kVoiceThirdStage);
            }
            EXPECT_EQ(h.voiceAfter, hit == t.hitsPerStage - 1 ? Zorvath::kVoiceThirdStage : -1)
                << t.what << " hit " << hit;
            EXPECT_EQ(h.thirdStageBegins, hit == 2 * t.hitsPerStage - 1) << t.what;
        }
        EXPECT_EQ(stage, 2u) << t.what;
        EXPECT_EQ(hp[0], 0);
        EXPECT_EQ(hp[2], 0);
        // A dead boss said "Death" once, however often the bucket was hit after.
        EXPECT_EQ(deaths, 1) << t.what;
        EXPECT_EQ(voices, 3) << t.what;
    }
}

TEST(ZorvathBucket, TheShapeRidesItsBoneDoubledAndScalesAboutItsBoxCentre) {
    xMat4x3 offset = g_I3, bone = g_I3, world = g_I3;
    offset.pos = {0, 0, 1};
    bone.pos = {0, 1, 0};
    // The world turned a quarter about y: +z goes to +x.
    world.right = {0, 0, -1};
    world.at = {1, 0, 0};
    world.pos = {5, 0, 0};
    xMat4x3 m;
    // Offset then bone give (0, 1, 1). The world's turn sends z to x and adds (5, 0, 0), so m.pos
    // is (6, 1, 0), and each axis comes out at length 2.
    Zorvath::BucketMatrix(&m, offset, bone, world, 1.0f, nullptr);
    expectVec(m.pos, {6, 1, 0});
    expectVec(m.right, {0, 0, -2});
    expectVec(m.at, {2, 0, 0});

    const xBox box = {{1, 2, 1}, {-1, 0, -1}}; // upper, lower: centre (0, 1, 0)
    xMat4x3 half;
    // At scale 0.5 the axes have length 1 instead of 2, and the box centre maps to the same world
    // point as it does under m.
    Zorvath::BucketMatrix(&half, offset, bone, world, 0.5f, &box);
    xVec3 c1, c2;
    const xVec3 centre = {0, 1, 0};
    xMat4x3Toworld(&c1, &m, &centre);
    xMat4x3Toworld(&c2, &half, &centre);
    expectVec(c2, c1);
    expectVec(half.up, {0, 1, 0});
    expectVec(half.at, {1, 0, 0});
}

TEST(ZorvathBucket, TheDefendShieldStandsAlongTheWeaponFacingTheBoss) {
    xMat4x3 m;
    xMat3x3 boss = g_I3; // at +z, up +y
    // The position is 0.4 of the way from (0, 0, 0) to (0, 4, 0), and each axis has length 3.4.
    Zorvath::DefendMatrix(&m, {0, 0, 0}, {0, 4, 0}, {1, 4, 0}, boss, 0.4f, 3.4f);
    expectVec(m.pos, {0, 1.6f, 0});
    expectVec(m.up, {0, 0, 3.4f});
    expectVec(m.right, {-3.4f, 0, 0});
    expectVec(m.at, {0, 3.4f, 0});
    // A weapon that has not moved: the boss's own at-axis.
    Zorvath::DefendMatrix(&m, {0, 0, 0}, {0, 4, 0}, {0, 4, 0}, boss, 0.4f, 3.4f);
    expectVec(m.up, {0, 0, 3.4f});
}

TEST(ZorvathBucket, TheStunLoopsFollowTheFlyCameraAndTheLevels) {
    const struct {
        bool fly;
        float flyTime, reflect;
        float volume;
        bool plays;
    } cases[] = {
        {true, 3.0f, 1.0f, 0.0f, true},  {true, 3.7f, 1.0f, 0.0f, true},
        {true, 4.05f, 0.0f, 0.4f, true}, {true, 4.4f, 0.5f, 0.4f, true},
        {false, 0.0f, 0.5f, 0.4f, true}, {false, 0.0f, 0.0f, 0.0f, false},
    };
    for (const auto& t : cases) {
        float v = -1;
        EXPECT_EQ(Zorvath::BucketStunVolume(&v, t.fly, t.flyTime, t.reflect, 3.7f, 4.4f, 0.8f),
                  t.plays);
        EXPECT_NEAR(v, t.volume, 1e-5f) << t.flyTime;
    }
    // The beam loop's volume is the given level of 0.25. A level of 0 reports no play but still
    // writes 0.
    float v = -1;
    EXPECT_TRUE(Zorvath::BeamStunVolume(&v, 0.25f, 1.0f));
    EXPECT_FLOAT_EQ(v, 0.25f);
    EXPECT_FALSE(Zorvath::BeamStunVolume(&v, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(v, 0.0f);
}

TEST(ZorvathFight, ObjectsOfTheWrongKindAreNotUsed) {
    deflectorEnt good(5);
    deflectorEnt wrong(5, &kNotAnEntity);
    // ModelEnt returns the entity only when its kind is usable and it has a model; a wrong kind, a
    // null entity or a null model all give null.
    EXPECT_EQ(Zorvath::ModelEnt(&good.ent), &good.ent);
    EXPECT_EQ(Zorvath::ModelEnt(&wrong.ent), nullptr);
    EXPECT_EQ(Zorvath::ModelEnt(static_cast<xEnt*>(nullptr)), nullptr);
    good.ent.model = nullptr;
    EXPECT_EQ(Zorvath::ModelEnt(&good.ent), nullptr);
    // A missing minion is never alive.
    EXPECT_FALSE(Zorvath::MinionAlive(nullptr));
    // Spawning and killing a null minion must return without touching anything.
    Zorvath::MinionSpawn(nullptr);
    Zorvath::MinionKill(nullptr);
}
