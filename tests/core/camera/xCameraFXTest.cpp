// Camera shakes: a cycle of 1 s stepped to its middle (u = 0.5, sin(pi u) = 1) displaces the
// view by 0.5 x strength x (magnitude + jitter), the jitter within +-0.05.
#include "core/camera/xCameraFX.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

class xCameraFXTest : public ::testing::Test {
  protected:
    void SetUp() override { xCameraFXInit(); }
    void TearDown() override {
        xCameraFXSetPausedQuery(nullptr);
        xCameraFXInit();
    }
    // One frame: remember, displace, report the displacement, put back.
    static xVec3 shakeFrame(float dt, xVec3 pos = {0, 0, 0}) {
        xMat4x3 m = g_I3;
        m.pos = pos;
        xCameraFXBegin(m);
        xCameraFXUpdate(m, nullptr, dt);
        const xVec3 d = {m.pos.x - pos.x, m.pos.y - pos.y, m.pos.z - pos.z};
        xCameraFXEnd(m, nullptr);
        return d;
    }
};

// Half a magnitude of 10 at the peak of the sine: 5 (+-0.025 jitter).
TEST_F(xCameraFXTest, AnEndlessShakeKeepsFullStrengthUntilEndedThenFadesAndIsFreed) {
    cameraFX* fx = xCameraFXShakeForever(10.0f, 1.0f, 0.0f, 0.0f, nullptr, nullptr, false);
    ASSERT_NE(fx, nullptr);
    EXPECT_NEAR(shakeFrame(0.5f).x, 5.0f, 0.03f);
    // Long after, still at full strength; a whole cycle later the side has changed.
    for (int i = 0; i < 99; i++)
        shakeFrame(1.0f);
    EXPECT_NEAR(std::fabs(shakeFrame(1.0f).x), 5.0f, 0.03f);

    xCameraFXShakeEnd(fx, 2.0f);
    EXPECT_NEAR(std::fabs(shakeFrame(1.0f).x), 0.5f * 0.5f * 10.0f, 0.03f); // 1 s of 2 left
    EXPECT_NEAR(std::fabs(shakeFrame(0.5f).x), 0.0f, 0.03f);                // cycle's end
    EXPECT_NEAR(std::fabs(shakeFrame(0.5f).x), 0.0f, 1e-6f);                // 2 s: none left
    EXPECT_EQ(fx->fx_flags, CAMERAFX_RUNNING);
    const xVec3 last = shakeFrame(0.5f); // past 2 s: freed without moving the view
    EXPECT_EQ(last.x, 0.0f);
    EXPECT_EQ(fx->fx_flags, 0u);
}

TEST_F(xCameraFXTest, AFiniteShakeFadesLinearlyAndAVerticalOneMovesAlongUp) {
    cameraFX* fx = xCameraFXShake(4.0f, 10.0f, 1.0f, 0.0f, 0.0f, nullptr, nullptr, true);
    ASSERT_NE(fx, nullptr);
    const xVec3 d = shakeFrame(0.5f); // 3.5 of 4 s left
    EXPECT_EQ(d.x, 0.0f);
    EXPECT_NEAR(d.y, 0.5f * (3.5f / 4.0f) * 10.0f, 0.03f);
}

// Strength falls with (1 - r / radius)^2 from the epicentre.
TEST_F(xCameraFXTest, AListenerAtHalfTheRadiusGetsAQuarter) {
    const xVec3 epicentre = {0, 0, 0};
    xVec3 listener = {5, 0, 0};
    xCameraFXShakeForever(10.0f, 1.0f, 0.0f, 10.0f, &epicentre, &listener, false);
    EXPECT_NEAR(shakeFrame(0.5f).x, 0.25f * 5.0f, 0.01f);
    listener = {11, 0, 0}; // out of reach
    EXPECT_EQ(shakeFrame(1.0f).x, 0.0f);
}

TEST_F(xCameraFXTest, WithoutAListenerTheUnshakenCameraPositionCounts) {
    const xVec3 epicentre = {0, 0, 0};
    xCameraFXShakeForever(10.0f, 1.0f, 0.0f, 10.0f, &epicentre, nullptr, false);
    EXPECT_NEAR(shakeFrame(0.5f, {0, 5, 0}).x, 0.25f * 5.0f, 0.01f);
}

TEST_F(xCameraFXTest, RollGrowsOverTheCycle) {
    xCameraFXShakeForever(0.0f, 1.0f, 1.0f, 0.0f, nullptr, nullptr, false);
    xMat4x3 m = g_I3;
    xCameraFXBegin(m);
    xCameraFXUpdate(m, nullptr, 0.5f);
    xVec3 e;
    xMat3x3GetEuler(&m, &e);
    EXPECT_NEAR(e.z, 1.0f * 0.1f * (2.0f / 3.14159265f) * 0.5f, 1e-5f);
    // Drawing done, the view is put back.
    xCameraFXEnd(m, nullptr);
    EXPECT_EQ(m.right.x, 1.0f);
    EXPECT_EQ(m.up.x, 0.0f);
}

TEST_F(xCameraFXTest, APausedGameUpdatesNothing) {
    cameraFX* fx = xCameraFXShakeForever(10.0f, 1.0f, 0.0f, 0.0f, nullptr, nullptr, false);
    xCameraFXSetPausedQuery([] { return true; });
    EXPECT_EQ(shakeFrame(0.5f).x, 0.0f);
    EXPECT_EQ(fx->elapsed, 0.0f);
    EXPECT_EQ(fx->cycle_time, 0.0f);
    xCameraFXSetPausedQuery([] { return false; });
    EXPECT_NEAR(shakeFrame(0.5f).x, 5.0f, 0.03f);
}

TEST_F(xCameraFXTest, KillFreesAtTheNextUpdateWithoutApplying) {
    cameraFX* fx = xCameraFXShakeForever(10.0f, 1.0f, 0.0f, 0.0f, nullptr, nullptr, false);
    xCameraFXKill();
    EXPECT_NE(fx->fx_flags & CAMERAFX_RUNNING, 0u);
    EXPECT_EQ(shakeFrame(0.5f).x, 0.0f);
    EXPECT_EQ(fx->fx_flags, 0u);
}

TEST_F(xCameraFXTest, AnEleventhShakeGetsNothing) {
    for (int i = 0; i < CAMERAFX_POOL; i++)
        EXPECT_NE(xCameraFXShake(1.0f, 1.0f, 0.1f, 0.0f, 0.0f, nullptr, nullptr, false), nullptr);
    EXPECT_EQ(xCameraFXShake(1.0f, 1.0f, 0.1f, 0.0f, 0.0f, nullptr, nullptr, false), nullptr);
    EXPECT_EQ(xCameraFXShakeForever(1.0f, 0.1f, 0.0f, 0.0f, nullptr, nullptr, false), nullptr);
    // One freed, one more fits.
    xCameraFXKill();
    shakeFrame(1.0f / 60.0f);
    EXPECT_NE(xCameraFXShake(1.0f, 1.0f, 0.1f, 0.0f, 0.0f, nullptr, nullptr, false), nullptr);
}

bool finiteView(const xMat4x3& m) {
    for (const xVec3* row : {&m.right, &m.up, &m.at, &m.pos})
        if (!std::isfinite(row->x) || !std::isfinite(row->y) || !std::isfinite(row->z))
            return false;
    return true;
}

// How many shakes the pool still takes (each taken is killed again at once).
int freeRecords() {
    int n = 0;
    while (xCameraFXShake(1.0f, 1.0f, 0.1f, 0.0f, 0.0f, nullptr, nullptr, false) != nullptr)
        n++;
    xCameraFXKill();
    return n;
}

// A shake event's first parameter comes from level data: a duration of 0 or less starts
// nothing, and the view is left where it was.
TEST_F(xCameraFXTest, AShakeWithNoTimeToRunStartsNothing) {
    const float inf = std::numeric_limits<float>::infinity();
    for (float duration : {0.0f, -0.0f, -1.0f, -inf, std::nanf(""), 1e-40f}) {
        EXPECT_EQ(xCameraFXShake(duration, 10.0f, 1.0f, 1.0f, 0.0f, nullptr, nullptr, false),
                  nullptr)
            << duration;
        for (int i = 0; i < 3; i++) {
            const xVec3 d = shakeFrame(1.0f / 60.0f);
            EXPECT_EQ(d.x, 0.0f) << duration;
            EXPECT_EQ(d.y, 0.0f) << duration;
        }
        EXPECT_EQ(freeRecords(), CAMERAFX_POOL) << duration;
        shakeFrame(1.0f / 60.0f);
    }
}

// Ending a shake with no time left ends it at the next update, unapplied, and frees it.
TEST_F(xCameraFXTest, EndingAShakeWithNoTimeLeftFreesItAtTheNextUpdate) {
    for (float t : {0.0f, -2.0f, std::nanf("")}) {
        cameraFX* fx = xCameraFXShakeForever(10.0f, 1.0f, 0.0f, 0.0f, nullptr, nullptr, false);
        ASSERT_NE(fx, nullptr);
        shakeFrame(0.25f);
        xCameraFXShakeEnd(fx, t);
        EXPECT_EQ(shakeFrame(0.25f).x, 0.0f) << t;
        EXPECT_EQ(fx->fx_flags, 0u) << t;
    }
}

// Whatever else the level data gives (magnitudes, cycles, rolls, reaches, positions that
// are not numbers, a cycle far shorter than a frame), the view stays finite and a timed
// shake is freed once its time is up.
TEST_F(xCameraFXTest, TheViewStaysFiniteForAnyParameters) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::nanf("");
    struct row {
        float magnitude, cycle, roll, radius;
        xVec3 epicentre, listener;
    } const rows[] = {
        {inf, 1.0f, 0.0f, 0.0f, {0, 0, 0}, {0, 0, 0}},
        {nan, 1.0f, 0.0f, 0.0f, {0, 0, 0}, {0, 0, 0}},
        {1.0f, 1.0f, nan, 0.0f, {0, 0, 0}, {0, 0, 0}},
        {1.0f, 1.0f, -inf, 0.0f, {0, 0, 0}, {0, 0, 0}},
        {1.0f, nan, 1.0f, 0.0f, {0, 0, 0}, {0, 0, 0}},
        {1.0f, 0.0f, 1.0f, 0.0f, {0, 0, 0}, {0, 0, 0}},
        {1.0f, -1.0f, 1.0f, 0.0f, {0, 0, 0}, {0, 0, 0}},
        {1.0f, inf, 1.0f, 0.0f, {0, 0, 0}, {0, 0, 0}},
        {1.0f, 1e-30f, 1.0f, 0.0f, {0, 0, 0}, {0, 0, 0}},
        {1.0f, 1.0f, 1.0f, nan, {0, 0, 0}, {0, 0, 0}},
        {1.0f, 1.0f, 1.0f, inf, {0, 0, 0}, {1, 0, 0}},
        {1.0f, 1.0f, 1.0f, 10.0f, {nan, 0, 0}, {0, 0, 0}},
        {1.0f, 1.0f, 1.0f, 10.0f, {0, 0, 0}, {inf, 0, 0}},
    };
    for (const row& r : rows) {
        const int n = int(&r - rows);
        xCameraFXShake(0.5f, r.magnitude, r.cycle, r.roll, r.radius, &r.epicentre, &r.listener,
                       n % 2 == 0);
        for (int i = 0; i < 40; i++) {
            xMat4x3 m = g_I3;
            xCameraFXBegin(m);
            xCameraFXUpdate(m, nullptr, 1.0f / 60.0f);
            ASSERT_TRUE(finiteView(m)) << "row " << n << " frame " << i;
            xCameraFXEnd(m, nullptr);
        }
        EXPECT_EQ(freeRecords(), CAMERAFX_POOL) << "row " << n; // 0.5 s are up
        shakeFrame(1.0f / 60.0f);
    }
}

} // namespace
