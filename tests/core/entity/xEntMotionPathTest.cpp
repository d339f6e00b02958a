#include "core/entity/xEntMotion.h"

#include "core/entity/xEnt.h"
#include "core/entity/xMovePoint.h"
#include "core/math/xMath.h"
#include "core/math/xRand.h"
#include "core/math/xSpline.h"
#include "core/mem/xMemMgr.h"
#include "core/scene/xScene.h"
#include "host/os/hostOS.h"

#include "core/base/xBaseKind.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <deque>
#include <map>
#include <vector>

namespace {

// The row a scene creates move points by: look-ups by id take only objects of it.
const xBaseKind kMovePointKind = {
    .name = "Move point", .baseType = XMOVEPOINT_BASE_TYPE, .size = sizeof(xMovePoint)};

constexpr float PI = 3.14159265f;

void word(std::vector<uint8_t>& v, uint32_t w) {
    for (int i = 0; i < 4; i++)
        v.push_back(static_cast<uint8_t>(w >> (24 - 8 * i)));
}
void real(std::vector<uint8_t>& v, float f) {
    word(v, std::bit_cast<uint32_t>(f));
}

// A curve asset of degree 1 through two points: a straight line, parameter 0..1.
std::vector<uint8_t> lineCurve(const xVec3& a, const xVec3& b) {
    std::vector<uint8_t> v;
    for (uint32_t w : {0u, 0u, 1u, 0u, 1u, 0u, 0u})
        word(v, w);
    for (const xVec3& p : {a, b}) {
        real(v, p.x);
        real(v, p.y);
        real(v, p.z);
    }
    for (float k : {0.0f, 0.0f, 1.0f, 1.0f})
        real(v, k);
    return v;
}

// A model-free owner whose motion frame carries its pose from frame to frame.
struct rider {
    xEntAsset entAsset{};
    xEntMotionAsset asset{};
    xEntFrame frame{};
    xEnt ent{};
    xEntMotion motion{};
    std::vector<uint8_t> curve;

    explicit rider(uint8_t type, const xVec3& pos = {0, 0, 0}) {
        for (int i = 0; i < 3; i++)
            entAsset.scale[i] = 1.0f;
        ent.asset = &entAsset;
        ent.frame = &frame;
        frame.transform = g_I3;
        frame.transform.pos = pos;
        asset.type = type;
    }
    // Init and reset, with the curve set-up would have found.
    void startOnCurve(const std::vector<uint8_t>& bytes) {
        curve = bytes;
        xEntMotionInit(&motion, &ent, &asset);
        motion.spl.curve = curve.data();
        motion.spl.curveSize = uint32_t(curve.size());
        xEntMotionReset(&motion, nullptr);
    }
    void start(xScene* scene) {
        xEntMotionInit(&motion, &ent, &asset);
        xEntMotionSetup(&motion, scene);
        xEntMotionReset(&motion, scene);
    }
    void step(float dt, xScene* scene = nullptr) {
        frame.requestBits = 0;
        xEntMotionMove(&motion, scene, dt, &frame);
        xEntMotionToMatrix(&ent, &frame);
    }
    xVec3 pos() const { return frame.transform.pos; }
};

void expectExact(const xVec3& got, const xVec3& want) {
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.z, want.z);
}

float angleBetween(const xVec3& a, const xVec3& b) {
    float c = xVec3Dot(&a, &b) / (xVec3Length(&a) * xVec3Length(&b));
    return std::acos(std::fmin(1.0f, std::fmax(-1.0f, c)));
}

} // namespace

// ---- Spline ------------------------------------------------------------------------------

TEST(xEntSpline, SpeedRampsToItsTargetAndStops) {
    rider r(XENTMOTION_TYPE_SPLINE);
    r.asset.spl.speed = 4.0f;
    r.startOnCurve(lineCurve({0, 0, 0}, {1000, 0, 0}));
    r.motion.spl.accel = 2.0f;
    r.motion.spl.targetSpeed = 10.0f;
    for (int i = 0; i < 11; i++)
        r.step(0.25f);
    EXPECT_EQ(r.motion.spl.speed, 9.5f);
    EXPECT_EQ(r.motion.spl.accel, 2.0f);
    r.step(0.25f); // 3 s
    EXPECT_EQ(r.motion.spl.speed, 10.0f);
    EXPECT_EQ(r.motion.spl.accel, 0.0f);
    r.step(0.25f);
    EXPECT_EQ(r.motion.spl.speed, 10.0f);
}

// Without the loop flag the ride ends exactly on the curve's end and stays there.
TEST(xEntSpline, ANonLoopingCurveSnapsOntoItsEndAndStays) {
    rider r(XENTMOTION_TYPE_SPLINE);
    r.asset.spl.speed = 5.0f;
    r.startOnCurve(lineCurve({0, 0, 0}, {10, 0, 0}));
    int frames = 0;
    while (!r.motion.spl.ended && frames < 100) {
        r.step(0.1f);
        frames++;
    }
    ASSERT_TRUE(r.motion.spl.ended);
    EXPECT_LE(frames, 21);
    expectExact(r.pos(), {10, 0, 0});
    for (int i = 0; i < 10; i++)
        r.step(0.1f);
    expectExact(r.pos(), {10, 0, 0});
}

// With the loop flag the parameter goes back to the start and the position spring
// carries the entity back over several frames instead of snapping.
TEST(xEntSpline, ALoopingCurveSpringsBackToItsStart) {
    rider r(XENTMOTION_TYPE_SPLINE);
    r.asset.flags = XENTMOTION_LOOP;
    r.asset.spl.speed = 5.0f;
    r.startOnCurve(lineCurve({0, 0, 0}, {10, 0, 0}));
    float maxStep = 0.0f;
    float furthest = 0.0f;
    bool wrapped = false;
    int wrapFrame = -1;
    int framesBack = -1;
    for (int i = 0; i < 60; i++) {
        const float before = r.pos().x;
        r.step(0.1f);
        EXPECT_FALSE(r.motion.spl.ended);
        maxStep = std::fmax(maxStep, std::fabs(r.pos().x - before));
        furthest = std::fmax(furthest, r.pos().x);
        if (!wrapped && r.pos().x < before - 0.5f) {
            wrapped = true;
            wrapFrame = i;
        }
        // Back close behind the point it follows on the curve.
        const float onCurve = r.motion.spl.u * 10.0f;
        if (wrapped && framesBack < 0 && onCurve < 5.0f && std::fabs(r.pos().x - onCurve) < 1.5f)
            framesBack = i;
    }
    EXPECT_TRUE(wrapped);
    EXPECT_GT(furthest, 8.0f);
    // No frame jumps back the whole curve; the spring takes it back within a second.
    EXPECT_LT(maxStep, 5.0f);
    ASSERT_GE(framesBack, 0);
    EXPECT_LE(framesBack - wrapFrame, 10);
}

// Oriented along the curve; with a negative speed it faces backwards.
TEST(xEntSpline, OrientFacesAlongTheCurveAndBackwardsWhenReversing) {
    rider r(XENTMOTION_TYPE_SPLINE);
    r.asset.flags = XENTMOTION_ORIENT;
    r.asset.spl.speed = 2.0f;
    r.startOnCurve(lineCurve({0, 0, 0}, {100, 0, 0}));
    for (int i = 0; i < 60; i++)
        r.step(1.0f / 20.0f);
    EXPECT_GT(r.frame.transform.at.x, 0.99f);
    EXPECT_NEAR(r.frame.transform.up.y, 1.0f, 1e-2f);
    const float x = r.pos().x;
    r.motion.spl.speed = -2.0f;
    for (int i = 0; i < 60; i++)
        r.step(1.0f / 20.0f);
    EXPECT_LT(r.frame.transform.at.x, -0.99f);
    EXPECT_NEAR(r.frame.transform.up.y, 1.0f, 1e-2f);
    EXPECT_LT(r.pos().x, x);
}

// The smoothed orientation starts from the owner's own, so the first frames do not spin
// in from an arbitrary one.
TEST(xEntSpline, TheOrientationStartsFromTheOwners) {
    rider r(XENTMOTION_TYPE_SPLINE);
    xMat3x3Euler(&r.frame.transform, 1.0f, 0.0f, 0.0f);
    const xVec3 at = r.frame.transform.at;
    r.asset.flags = XENTMOTION_ORIENT;
    r.asset.spl.speed = 1.0f;
    r.startOnCurve(lineCurve({0, 0, 0}, {100, 0, 0}));
    r.step(0.001f);
    EXPECT_LT(angleBetween(r.frame.transform.at, at), 0.01f);
}

// A curve id that names no loaded curve leaves the motion still.
TEST(xEntSpline, NoCurveNoMove) {
    rider r(XENTMOTION_TYPE_SPLINE, {3, 3, 3});
    r.asset.spl.splineID = 0x1234;
    r.asset.spl.speed = 5.0f;
    r.start(nullptr);
    EXPECT_EQ(r.motion.spl.curve, nullptr);
    for (int i = 0; i < 10; i++)
        r.step(0.1f);
    expectExact(r.pos(), {3, 3, 3});
}

// ---- Move-point path ----------------------------------------------------------------------

namespace {

std::map<uint32_t, xBase*>& registry() {
    static std::map<uint32_t, xBase*> r;
    return r;
}
xBase* resolve(uint32_t id) {
    auto it = registry().find(id);
    return it != registry().end() ? it->second : nullptr;
}

class xEntMPTest : public ::testing::Test {
  protected:
    int level = 0;
    xScene scene{};
    std::deque<std::vector<uint8_t>> assets;
    std::deque<xMovePoint> points;
    xBase notAPoint{};

    void SetUp() override {
        OSInit();
        xMemInit();
        level = xMemPushBase();
        registry().clear();
        scene.resolvID = resolve;
        xrand_RandomInit();
    }
    void TearDown() override {
        xMemPopBase(level);
        registry().clear();
    }
    xMovePoint* point(uint32_t id, xVec3 pos, std::vector<uint32_t> links, float delay = 0.0f,
                      uint8_t bezier = 0) {
        std::vector<uint8_t>& a = assets.emplace_back(sizeof(xMovePointAsset) + 4 * links.size());
        xMovePointAsset* r = reinterpret_cast<xMovePointAsset*>(a.data());
        r->base.id = id;
        r->base.baseType = XMOVEPOINT_BASE_TYPE;
        r->base.baseFlags = 1;
        r->pos[0] = pos.x;
        r->pos[1] = pos.y;
        r->pos[2] = pos.z;
        r->weight = 1;
        r->on = 1;
        r->bezier = bezier;
        r->numPoints = uint16_t(links.size());
        r->delay = delay;
        be<uint32_t>* ids = reinterpret_cast<be<uint32_t>*>(r + 1);
        for (size_t i = 0; i < links.size(); i++)
            ids[i] = links[i];
        xMovePoint& p = points.emplace_back();
        xMovePointInit(&p, r, uint32_t(a.size()));
        p.base.kind = &kMovePointKind;
        registry()[id] = &p.base;
        return &p;
    }
    void setupAll() {
        for (xMovePoint& p : points)
            xMovePointSetup(&p, &scene);
        for (xMovePoint& p : points)
            xMovePointSplineSetup(&p);
    }
    void onPath(rider& r, uint32_t first, float speed, uint32_t flags = 0) {
        r.asset.mp.mpID = first;
        r.asset.mp.speed = speed;
        r.asset.mp.flags = flags;
        r.start(&scene);
    }
};

} // namespace

// The entity starts on the first point, snaps onto each point it reaches and waits there
// for the wait time of the point's asset before it leaves along the next leg.
TEST_F(xEntMPTest, SnapsOntoEachPointAndWaitsItsAssetWaitTime) {
    point(1, {0, 0, 0}, {2}, 0.5f);
    xMovePoint* b = point(2, {4, 0, 0}, {1}, 1.5f);
    setupAll();
    b->delay = 0.0f; // the run-time copy is not what counts
    rider r(XENTMOTION_TYPE_MP, {9, 9, 9});
    onPath(r, 1, 2.0f);
    expectExact(r.pos(), {0, 0, 0});
    for (int i = 1; i <= 7; i++) {
        r.step(0.25f);
        EXPECT_EQ(r.pos().x, 0.5f * i);
    }
    for (int i = 8; i <= 14; i++) {
        r.step(0.25f);
        SCOPED_TRACE(i);
        expectExact(r.pos(), {4, 0, 0});
    }
    r.step(0.25f);
    EXPECT_EQ(r.pos().x, 3.5f);
    // Back at the first point, its own wait of 0.5 s.
    for (int i = 0; i < 7; i++)
        r.step(0.25f);
    expectExact(r.pos(), {0, 0, 0});
    r.step(0.25f);
    r.step(0.25f);
    expectExact(r.pos(), {0, 0, 0});
    r.step(0.25f);
    EXPECT_EQ(r.pos().x, 0.5f);
}

// With stop-on-arrival the motion stops at every point; the next leg is ready when the
// owner starts it again.
TEST_F(xEntMPTest, StopOnArrivalStopsAtEveryPoint) {
    point(1, {0, 0, 0}, {2});
    point(2, {2, 0, 0}, {3});
    point(3, {2, 0, 2}, {1});
    setupAll();
    rider r(XENTMOTION_TYPE_MP);
    onPath(r, 1, 1.0f, 0x1);
    for (int i = 0; i < 3; i++)
        r.step(1.0f);
    expectExact(r.pos(), {2, 0, 0});
    EXPECT_TRUE(xEntMotionIsStopped(&r.motion));
    for (int i = 0; i < 3; i++)
        r.step(1.0f);
    expectExact(r.pos(), {2, 0, 0});
    xEntMotionRun(&r.motion);
    r.step(1.0f);
    expectExact(r.pos(), {2, 0, 1});
    r.step(1.0f);
    expectExact(r.pos(), {2, 0, 2});
    EXPECT_TRUE(xEntMotionIsStopped(&r.motion));
}

// On a straight leg an oriented entity turns to face along it within the first sixth.
TEST_F(xEntMPTest, AStraightLegTurnsWithinItsFirstSixth) {
    point(1, {0, 0, 0}, {2});
    point(2, {6, 0, 0}, {1});
    setupAll();
    rider r(XENTMOTION_TYPE_MP);
    r.asset.flags = XENTMOTION_ORIENT;
    onPath(r, 1, 1.0f);
    EXPECT_NEAR(r.frame.transform.at.z, 1.0f, 1e-6f);
    for (int i = 0; i < 5; i++)
        r.step(0.1f);
    // Halfway through the turn.
    EXPECT_NEAR(angleBetween(r.frame.transform.at, {1, 0, 0}), PI / 4.0f, 1e-3f);
    for (int i = 0; i < 5; i++)
        r.step(0.1f);
    EXPECT_NEAR(r.frame.transform.at.x, 1.0f, 1e-5f);
    EXPECT_NEAR(r.frame.transform.up.y, 1.0f, 1e-5f);
    r.step(0.1f);
    EXPECT_NEAR(r.frame.transform.at.x, 1.0f, 1e-5f);
}

// Along a curved leg the entity turns at most half a turn per second, and the leg ends on
// the first point after the curve's control point.
TEST_F(xEntMPTest, ACurvedLegTurnsAtMostPiPerSecond) {
    point(1, {-6, 0, -6}, {2});
    point(2, {6, 0, -6}, {3}, 0.0f, 1);
    point(3, {6, 0, 6}, {1});
    setupAll();
    ASSERT_NE(points[1].spl, nullptr);
    rider r(XENTMOTION_TYPE_MP);
    r.asset.flags = XENTMOTION_ORIENT;
    xMat3x3Euler(&r.frame.transform, PI, 0.0f, 0.0f); // facing away from the curve's start
    onPath(r, 1, 4.0f);
    EXPECT_EQ(r.motion.mp.dest, &points[2]);
    ASSERT_NE(r.motion.mp.spl, nullptr);
    const float dt = 1.0f / 30.0f;
    bool limited = false;
    for (int i = 0; i < 200 && r.motion.mp.src == &points[0]; i++) {
        const xVec3 before = r.frame.transform.at;
        r.step(dt);
        const float turned = angleBetween(before, r.frame.transform.at);
        EXPECT_LE(turned, PI * dt + 1e-3f);
        if (turned > 0.9f * PI * dt)
            limited = true;
    }
    EXPECT_TRUE(limited);
    EXPECT_EQ(r.motion.mp.src, &points[2]);
    expectExact(r.pos(), {6, 0, 6});
}

TEST_F(xEntMPTest, AZeroLengthLegEndsOnItsFirstFrame) {
    point(1, {1, 2, 3}, {2});
    point(2, {1, 2, 3}, {3});
    point(3, {1, 2, 5}, {1});
    setupAll();
    rider r(XENTMOTION_TYPE_MP);
    onPath(r, 1, 1.0f);
    r.step(0.1f);
    EXPECT_EQ(r.motion.mp.src, &points[1]);
    expectExact(r.pos(), {1, 2, 3});
}

// A first point with nowhere to go, a first id naming nothing or naming something that is
// not a move point, and a curve whose control points loop for ever all stop the path.
TEST_F(xEntMPTest, PathsThatLeadNowhereStop) {
    point(1, {0, 0, 0}, {});
    point(5, {0, 0, 0}, {6});
    point(6, {4, 0, 0}, {7}, 0.0f, 1);
    point(7, {4, 0, 4}, {6}, 0.0f, 1);
    notAPoint.id = 9;
    notAPoint.baseType = 6;
    registry()[9] = &notAPoint;
    setupAll();
    ASSERT_NE(points[2].spl, nullptr);
    for (uint32_t first : {1u, 4u, 9u, 5u}) {
        SCOPED_TRACE(first);
        rider r(XENTMOTION_TYPE_MP, {7, 7, 7});
        onPath(r, first, 1.0f);
        EXPECT_TRUE(xEntMotionIsStopped(&r.motion));
        const xVec3 at = r.pos();
        xEntMotionRun(&r.motion);
        for (int i = 0; i < 5; i++)
            r.step(0.5f);
        expectExact(r.pos(), at);
    }
}
