#include "core/entity/xEntMotion.h"

#include "core/entity/xEnt.h"
#include "core/model/xModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float PI = 3.14159265f;

// An owner with a motion frame and, when asked, a model; driven as the entity update drives
// it: with a model the frame starts each frame from the model matrix and the result goes
// back to it, without one the frame carries the pose from frame to frame.
struct owner {
    xEntAsset entAsset{};
    xEntMotionAsset asset{};
    xMat4x3 mat = g_I3;
    xModelInstance model{};
    xEntFrame frame{};
    xEnt ent{};
    xEntMotion motion{};

    owner(uint8_t type, const xVec3& pos, bool withModel) {
        for (int i = 0; i < 3; i++)
            entAsset.scale[i] = 1.0f;
        ent.asset = &entAsset;
        ent.frame = &frame;
        mat.pos = pos;
        frame.transform = mat;
        if (withModel) {
            model.Mat = &mat;
            ent.model = &model;
        }
        asset.type = type;
    }
    void start() {
        xEntMotionInit(&motion, &ent, &asset);
        xEntMotionSetup(&motion, nullptr);
        xEntMotionReset(&motion, nullptr);
        if (ent.model != nullptr)
            frame.transform = mat;
    }
    void step(float dt) {
        if (ent.model != nullptr)
            frame.transform = mat;
        frame.requestBits = 0;
        xEntMotionMove(&motion, nullptr, dt, &frame);
        xEntMotionToMatrix(&ent, &frame);
        if (ent.model != nullptr)
            mat = frame.transform;
    }
    const xMat4x3& pose() const { return ent.model != nullptr ? mat : frame.transform; }
    xVec3 pos() const { return pose().pos; }
};

void expectVec(const xVec3& got, const xVec3& want, float tol) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

void expectExact(const xVec3& got, const xVec3& want) {
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.z, want.z);
}

} // namespace

// Extend 1 s, wait 2 s, retract 1 s, wait 2 s: a period of 6 s, exactly extended from 1 to
// 3 s and exactly retracted from 4 to 6 s, cycle after cycle, whatever the frame time.
TEST(xEntER, ExactlyExtendedAndRetractedOnItsCycleAtAnyFrameRate) {
    const xVec3 ret{1.0f, 2.0f, 3.0f};
    const xVec3 ext{1.0f, 6.0f, 2.5f};
    for (float dt : {1.0f / 60.0f, 1.0f / 50.0f, 1.0f / 30.0f, 1.0f / 24.0f, 0.25f, 0.1f, 0.7f}) {
        SCOPED_TRACE(dt);
        owner o(XENTMOTION_TYPE_ER, ret, false);
        xEntMotionERData& er = o.asset.er;
        er.retPos[0] = 1.0f;
        er.retPos[1] = 2.0f;
        er.retPos[2] = 3.0f;
        er.extDelta[0] = 0.0f;
        er.extDelta[1] = 4.0f;
        er.extDelta[2] = -0.5f;
        er.extTime = 1.0f;
        er.extWaitTime = 2.0f;
        er.retTime = 1.0f;
        er.retWaitTime = 2.0f;
        o.start();
        EXPECT_EQ(o.motion.er.p, 6.0f);
        const int frames = int(18.0f / dt);
        int extendedSeen = 0, retractedSeen = 0;
        for (int i = 1; i <= frames; i++) {
            o.step(dt);
            // Where in the cycle this frame ended; a little slack for the clock's rounding.
            const double t = std::fmod(double(i) * dt, 6.0);
            const double slack = 0.001;
            if (t > 1.0 + slack && t < 3.0 - slack) {
                expectExact(o.pos(), ext);
                extendedSeen++;
            } else if (t > 4.0 + slack && t < 6.0 - slack) {
                expectExact(o.pos(), ret);
                retractedSeen++;
            } else {
                // In between it lies on the segment between the two.
                const float f = (o.pos().y - 2.0f) / 4.0f;
                EXPECT_GE(f, -1e-5f);
                EXPECT_LE(f, 1.0f + 1e-5f);
                EXPECT_NEAR(o.pos().z, 3.0f - 0.5f * f, 1e-4f);
            }
        }
        EXPECT_GT(extendedSeen, 0);
        EXPECT_GT(retractedSeen, 0);
    }
}

// The same cycle against its closed form, frame by frame over ten cycles: the clock summed
// from 1/50 or 1/60 s frames lands a hair short of the phase ends, which must not start a
// phase a frame late.
TEST(xEntER, TheCycleFollowsItsClosedFormAtTheVideoRates) {
    for (int rate : {50, 60}) {
        SCOPED_TRACE(rate);
        owner o(XENTMOTION_TYPE_ER, {0, 0, 0}, false);
        xEntMotionERData& er = o.asset.er;
        er.extDelta[1] = 4.0f;
        er.extTime = 1.0f;
        er.extWaitTime = 2.0f;
        er.retTime = 1.0f;
        er.retWaitTime = 2.0f;
        o.start();
        int worst = 0;
        double worstError = 0.0;
        for (int i = 1; i <= 60 * rate; i++) {
            o.step(1.0f / float(rate));
            // Height at the end of frame i: up over [0, 1], held to 3, down over [3, 4],
            // held to 6.
            const double t = std::fmod(double(i) / rate, 6.0);
            const double want = t < 1.0 ? 4.0 * t : t < 3.0 ? 4.0 : t < 4.0 ? 4.0 * (4.0 - t) : 0.0;
            const double error = std::fabs(o.pos().y - want);
            if (error > worstError) {
                worstError = error;
                worst = i;
            }
        }
        EXPECT_LE(worstError, 1e-4) << "worst at frame " << worst;
    }
}

// The phase follows the clock; the owners read it.
TEST(xEntER, ThePhaseFollowsTheClock) {
    owner o(XENTMOTION_TYPE_ER, {0, 0, 0}, false);
    o.asset.er.extDelta[0] = 1.0f;
    o.asset.er.extTime = 1.0f;
    o.asset.er.extWaitTime = 1.0f;
    o.asset.er.retTime = 1.0f;
    o.asset.er.retWaitTime = 1.0f;
    o.start();
    const int want[] = {0, 0, 1, 1, 2, 2, 3, 3, 0};
    for (int w : want) {
        o.step(0.5f);
        EXPECT_EQ(o.motion.er.state, w);
    }
}

// Without set-up the switch times stay 0 and the period 1: the motion extends again in
// every second and never retracts.
TEST(xEntER, WithoutSetupItNeverRetracts) {
    owner o(XENTMOTION_TYPE_ER, {0, 0, 0}, false);
    o.asset.er.extDelta[0] = 1.0f;
    o.asset.er.extTime = 0.5f;
    o.asset.er.retTime = 0.5f;
    xEntMotionInit(&o.motion, &o.ent, &o.asset);
    xEntMotionReset(&o.motion, nullptr);
    for (int i = 0; i < 8; i++)
        o.step(0.25f);
    EXPECT_EQ(o.pos().x, 1.0f);
}

// The positions are carried with the owner.
TEST(xEntER, TranslateCarriesBothPositions) {
    owner o(XENTMOTION_TYPE_ER, {0, 0, 0}, false);
    o.asset.er.extDelta[0] = 2.0f;
    o.asset.er.extTime = 1.0f;
    o.asset.er.retTime = 1.0f;
    o.start();
    const xVec3 d{0.0f, 0.0f, 5.0f};
    xEntMotionTranslate(&o.motion, &d, nullptr);
    o.frame.transform.pos += d;
    o.step(1.5f);
    expectExact(o.pos(), {2.0f, 0.0f, 5.0f});
}

// Period 4, semi-axes 2 and 1: start + (2, 0, -1) at 1 s, + (4, 0, 0) at 2 s, the start
// exactly at 4 s, with or without a model.
TEST(xEntOrbit, RunsRoundItsEllipseAndClosesEachPeriod) {
    for (bool withModel : {false, true}) {
        for (float dt : {1.0f / 60.0f, 0.25f, 0.1f}) {
            SCOPED_TRACE(dt);
            const xVec3 start{5.0f, 1.0f, -3.0f};
            owner o(XENTMOTION_TYPE_ORBIT, start, withModel);
            o.asset.orb.w = 2.0f;
            o.asset.orb.h = 1.0f;
            o.asset.orb.period = 4.0f;
            o.start();
            const int perSecond = int(std::lround(1.0f / dt));
            for (int period = 0; period < 2; period++) {
                for (int s = 1; s <= 4; s++) {
                    for (int i = 0; i < perSecond; i++)
                        o.step(dt);
                    if (s == 1)
                        expectVec(o.pos(), start + xVec3{2.0f, 0.0f, -1.0f}, 1e-3f);
                    else if (s == 2)
                        expectVec(o.pos(), start + xVec3{4.0f, 0.0f, 0.0f}, 1e-3f);
                    else if (s == 4)
                        expectExact(o.pos(), start);
                }
            }
        }
    }
}

TEST(xEntOrbit, APeriodOfZeroBecomesOneSecond) {
    owner o(XENTMOTION_TYPE_ORBIT, {0, 0, 0}, false);
    o.asset.orb.w = 1.0f;
    o.asset.orb.h = 1.0f;
    o.start();
    EXPECT_EQ(float(o.asset.orb.period), 1.0f);
    for (int i = 0; i < 4; i++)
        o.step(0.25f);
    expectExact(o.pos(), {0, 0, 0});
}

namespace {

owner pendulum(float phase, bool withModel) {
    owner o(XENTMOTION_TYPE_PEND, {0.0f, 1.0f, 0.0f}, withModel);
    o.asset.pen.length = 2.0f;
    o.asset.pen.range = 0.5f;
    o.asset.pen.period = 2.0f;
    o.asset.pen.phase = phase;
    return o;
}

} // namespace

// Phase 0 hangs straight under its pivot, the length above the start; a quarter period
// later it is at full amplitude, the pose phase pi/2 starts in; each period ends exactly
// on the start transform.
TEST(xEntPen, SwingsAboutThePivotAndClosesEachPeriod) {
    for (bool withModel : {false, true}) {
        SCOPED_TRACE(withModel);
        owner hang = pendulum(0.0f, withModel);
        hang.start();
        expectExact(hang.pos(), {0.0f, 1.0f, 0.0f});
        expectExact(hang.motion.pen.top, {0.0f, 3.0f, 0.0f});
        const xMat4x3 start = hang.pose();

        owner full = pendulum(PI / 2.0f, withModel);
        full.start();
        expectExact(full.motion.pen.top, {0.0f, 3.0f, 0.0f});
        // At full amplitude it hangs off to one side, still the length from the pivot.
        const xVec3 off = full.pos() - full.motion.pen.top;
        EXPECT_NEAR(xVec3Length(&off), 2.0f, 1e-5f);
        EXPECT_NEAR(std::fabs(off.x), 2.0f * std::sin(0.5f), 1e-5f);

        // Positive angles first: after a quarter period phase 0 is where phase pi/2 began.
        const float dt = 1.0f / 60.0f;
        for (int i = 0; i < 30; i++)
            hang.step(dt);
        expectVec(hang.pos(), full.pos(), 1e-4f);
        expectVec(hang.pose().right, full.pose().right, 1e-4f);
        // Early on it is on the same side.
        owner early = pendulum(0.0f, withModel);
        early.start();
        early.step(dt);
        EXPECT_GT(early.pos().x * off.x, 0.0f);

        for (int i = 30; i < 120; i++)
            hang.step(dt);
        expectExact(hang.pos(), start.pos);
        expectExact(hang.pose().right, start.right);
        expectExact(hang.pose().up, start.up);
    }
}

// A kind that starts from the owner's model matrix has nothing to start from without a
// model or frame, and must not fail.
TEST(xEntPen, AnOwnerWithoutModelOrFrameIsHarmless) {
    for (uint8_t type : {XENTMOTION_TYPE_PEND, XENTMOTION_TYPE_ORBIT, XENTMOTION_TYPE_SPLINE,
                         XENTMOTION_TYPE_MECH}) {
        xEntAsset entAsset{};
        xEntMotionAsset asset{};
        asset.type = type;
        xEnt ent{};
        ent.asset = &entAsset;
        xEntMotion motion{};
        xEntMotionInit(&motion, &ent, &asset);
        xEntMotionSetup(&motion, nullptr);
        xEntMotionReset(&motion, nullptr);
        xEntFrame frame{};
        frame.transform = g_I3;
        xEntMotionMove(&motion, nullptr, 0.1f, &frame);
    }
}

// A pendulum carried by its driver swings about its carried pivot.
TEST(xEntPen, TranslateCarriesThePivotAndStartPose) {
    owner o = pendulum(0.0f, false);
    o.start();
    const xVec3 d{4.0f, 0.0f, 0.0f};
    xEntMotionTranslate(&o.motion, &d, nullptr);
    o.frame.transform.pos += d;
    expectExact(o.motion.pen.top, {4.0f, 3.0f, 0.0f});
    for (int i = 0; i < 8; i++)
        o.step(0.25f);
    expectExact(o.pos(), {4.0f, 1.0f, 0.0f});
}
