#include "core/math/xCurveAsset.h"
#include "core/math/xFuncPiece.h"
#include "core/math/xResponseCurve.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace {

void word(std::vector<uint8_t>& v, uint32_t w) {
    for (int i = 0; i < 4; i++)
        v.push_back(static_cast<uint8_t>(w >> (24 - 8 * i)));
}

// A "CRV " record; `count` defaults to the number of samples given.
std::vector<uint8_t> curve(uint32_t mode, float step, std::vector<float> samples,
                           int64_t count = -1) {
    std::vector<uint8_t> v;
    word(v, 0x43525620);
    word(v, mode);
    word(v, std::bit_cast<uint32_t>(step));
    word(v, count < 0 ? uint32_t(samples.size()) : uint32_t(count));
    word(v, 0xDEADBEEF);
    for (float s : samples)
        word(v, std::bit_cast<uint32_t>(s));
    return v;
}

float eval(std::vector<uint8_t>& v, float t) {
    return xCurveAssetEvaluate(xAssetView(v.data(), uint32_t(v.size())), t);
}

} // namespace

TEST(xCurveAsset, ClampRepeatAndPingPong) {
    const struct {
        uint32_t mode;
        float t;
        float want;
    } cases[] = {
        {XCURVE_CLAMP, 0.25f, 5.0f},     {XCURVE_CLAMP, 7.0f, 20.0f},
        {XCURVE_CLAMP, -1.0f, 0.0f},     {XCURVE_CLAMP, 0.75f, 15.0f},
        {XCURVE_REPEAT, 1.25f, 5.0f},    {XCURVE_REPEAT, -0.25f, 15.0f},
        {XCURVE_PINGPONG, 1.25f, 15.0f}, {XCURVE_PINGPONG, 2.25f, 5.0f},
        {XCURVE_PINGPONG, -0.25f, 5.0f}, {7, 1.25f, 5.0f}, // any other mode repeats
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> v = curve(c.mode, 0.5f, {0.0f, 10.0f, 20.0f});
        EXPECT_NEAR(eval(v, c.t), c.want, 1e-5f) << "mode " << c.mode << " at " << c.t;
    }
}

TEST(xCurveAsset, TheEndOfTheSpanReadsNothingPastTheTable) {
    // The record ends with its last sample; at t = total the last sample stands alone.
    for (uint32_t mode : {XCURVE_CLAMP, XCURVE_PINGPONG}) {
        std::vector<uint8_t> v = curve(mode, 0.5f, {0.0f, 10.0f, 20.0f});
        EXPECT_EQ(eval(v, 1.0f), 20.0f) << mode;
    }
    // A sample count that rounds the span slightly short still ends on the last sample.
    std::vector<uint8_t> v = curve(XCURVE_CLAMP, 0.1f, {1.0f, 2.0f, 3.0f, 4.0f});
    EXPECT_NEAR(eval(v, 0.3f), 4.0f, 1e-5f);
    EXPECT_NEAR(eval(v, 100.0f), 4.0f, 1e-5f);
}

TEST(xCurveAsset, DegenerateCurvesGiveADefinedValue) {
    const struct {
        uint32_t mode;
        float step;
        std::vector<float> samples;
        float want;
    } cases[] = {
        {XCURVE_CLAMP, 0.5f, {}, 0.0f},
        {XCURVE_REPEAT, 0.5f, {}, 0.0f},
        {XCURVE_CLAMP, 0.5f, {7.0f}, 7.0f},
        {XCURVE_REPEAT, 0.5f, {7.0f}, 7.0f},
        {XCURVE_PINGPONG, 0.5f, {7.0f}, 7.0f},
        {XCURVE_CLAMP, 0.0f, {3.0f, 9.0f}, 3.0f},
        {XCURVE_REPEAT, 0.0f, {3.0f, 9.0f}, 3.0f},
        {XCURVE_PINGPONG, -1.0f, {3.0f, 9.0f}, 3.0f},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> v = curve(c.mode, c.step, c.samples);
        for (float t : {-3.0f, 0.0f, 0.7f, 12.0f})
            EXPECT_EQ(eval(v, t), c.want) << c.mode << " " << c.step << " " << t;
    }
    // A count past the bytes: the record does not check out and evaluates to 0.
    std::vector<uint8_t> v = curve(XCURVE_CLAMP, 0.5f, {4.0f, 5.0f}, 3);
    EXPECT_EQ(xCurveAssetCheck(xAssetView(v.data(), uint32_t(v.size()))), nullptr);
    EXPECT_EQ(eval(v, 0.9f), 0.0f);
    v = curve(XCURVE_CLAMP, 0.5f, {4.0f, 5.0f}, 0x40000001);
    EXPECT_EQ(eval(v, 0.9f), 0.0f);
    v.resize(16);
    EXPECT_EQ(xCurveAssetCheck(xAssetView(v.data(), uint32_t(v.size()))), nullptr);
}

TEST(xResponseCurve, InterpolatesAndResumesAtTheCursor) {
    // Key, then two values.
    const float pts[] = {0.0f, 0.0f,  100.0f, 1.0f, 10.0f, 200.0f,
                         2.0f, 30.0f, 0.0f,   4.0f, 70.0f, 40.0f};
    xResponseCurve rc;
    rc.cursor = 3;
    rc.reset(2, pts, 4);
    EXPECT_EQ(rc.cursor, 0u);
    float out[2];
    rc.eval_linear(0.5f, out);
    EXPECT_FLOAT_EQ(out[0], 5.0f);
    EXPECT_FLOAT_EQ(out[1], 150.0f);
    EXPECT_EQ(rc.cursor, 0u);
    rc.eval_linear(3.0f, out);
    EXPECT_FLOAT_EQ(out[0], 50.0f);
    EXPECT_FLOAT_EQ(out[1], 20.0f);
    EXPECT_EQ(rc.cursor, 2u);
    // Back down from the cursor.
    rc.eval_linear(1.5f, out);
    EXPECT_FLOAT_EQ(out[0], 20.0f);
    EXPECT_EQ(rc.cursor, 1u);
    // Outside the keys the walk stays on the table and gives the end point's values.
    rc.eval_linear(9.0f, out);
    EXPECT_FLOAT_EQ(out[0], 70.0f);
    EXPECT_EQ(rc.cursor, 2u);
    rc.eval_linear(-9.0f, out);
    EXPECT_FLOAT_EQ(out[1], 100.0f);
    EXPECT_EQ(rc.cursor, 0u);
}

TEST(xResponseCurve, CloseKeysGiveTheFirstPointUnblended) {
    const float pts[] = {0.0f, 1.0f, 0.000005f, 9.0f, 1.0f, 20.0f};
    xResponseCurve rc;
    rc.reset(1, pts, 3);
    float out = -1.0f;
    rc.eval_linear(0.000003f, &out);
    EXPECT_EQ(out, 1.0f);
    // A single point gives its values; an empty table writes nothing.
    rc.reset(1, pts, 1);
    rc.eval_linear(5.0f, &out);
    EXPECT_EQ(out, 1.0f);
    out = -1.0f;
    rc.reset(1, pts, 0);
    rc.eval_linear(5.0f, &out);
    EXPECT_EQ(out, -1.0f);
}

TEST(xFuncPiece, EndPointsMakeALineInTheAbsoluteVariable) {
    xFuncPiece p = {};
    xFuncPiece_EndPoints(&p, 2.0f, 4.0f, 1.0f, 5.0f);
    EXPECT_FLOAT_EQ(p.coef[0], -3.0f);
    EXPECT_FLOAT_EQ(p.coef[1], 2.0f);
    EXPECT_EQ(p.order, 1);
    EXPECT_FLOAT_EQ(p.end, 4.0f);
}

TEST(xFuncPiece, ShiftMovesACubic) {
    // p(u) = u^3 shifted by 1 is (x + 1)^3 = x^3 + 3x^2 + 3x + 1.
    xFuncPiece p = {{0.0f, 0.0f, 0.0f, 1.0f, 0.0f}, 1.0f, 3};
    xFuncPiece_ShiftPiece(&p, 1.0f);
    EXPECT_FLOAT_EQ(p.coef[0], 1.0f);
    EXPECT_FLOAT_EQ(p.coef[1], 3.0f);
    EXPECT_FLOAT_EQ(p.coef[2], 3.0f);
    EXPECT_FLOAT_EQ(p.coef[3], 1.0f);
}
