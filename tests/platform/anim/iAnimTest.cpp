#include "core/math/xQuat.h"
#include "platform/anim/iAnim.h"
#include "tools/lib/skbWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float kPi = 3.14159265f;

// A unit quaternion turning by `degrees` about Y.
skbKey keyAt(uint16_t time, float yawDegrees, float x, float y = 0, float z = 0) {
    const float h = yawDegrees * kPi / 360.0f;
    return skbKey{time, {0, std::sin(h), 0, std::cos(h)}, {x, y, z}};
}

std::vector<uint8_t> bytesOf(const skbAnim& a) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(skbWrite(a, &out, &error)) << error;
    EXPECT_TRUE(iAnimSKBCheck(out.data(), uint32_t(out.size())));
    return out;
}

struct pose {
    std::vector<xVec3> t;
    std::vector<xQuat> q;
    explicit pose(size_t n) : t(n, xVec3{-99, -99, -99}), q(n, xQuat{{-99, -99, -99}, -99}) {}
};

pose eval(std::vector<uint8_t>& data, float time, uint32_t flags = 0, size_t n = 8) {
    pose p(n);
    iAnimEval(data.data(), time, flags, p.t.data(), p.q.data());
    return p;
}

// Two bones over times 0, 1, 2. Bone 0 has a key at each time: x 0, 10, 20 and turns 0,
// 90 and 180 degrees about Y. Bone 1 has keys at the first and last time only: y 0 and 4.
skbAnim twoBones() {
    skbAnim a;
    a.times = {0, 1, 2};
    a.bones = {{keyAt(0, 0, 0), keyAt(1, 90, 10), keyAt(2, 180, 20)},
               {keyAt(0, 0, 0, 0), keyAt(2, 0, 0, 4)}};
    return a;
}

void expectQuat(const xQuat& q, float x, float y, float z, float w, float tol = 1e-4f) {
    EXPECT_NEAR(q.v.x, x, tol);
    EXPECT_NEAR(q.v.y, y, tol);
    EXPECT_NEAR(q.v.z, z, tol);
    EXPECT_NEAR(q.s, w, tol);
}

} // namespace

TEST(iAnim, BoneCountAndDurationComeFromTheHeader) {
    std::vector<uint8_t> d = bytesOf(twoBones());
    EXPECT_EQ(iAnimBoneCount(d.data()), 2u);
    EXPECT_FLOAT_EQ(iAnimDuration(d.data()), 2.0f);
    // Other data has no bones and no length.
    d[0] = 'Q';
    EXPECT_EQ(iAnimBoneCount(d.data()), 0u);
    EXPECT_EQ(iAnimDuration(d.data()), 0.0f);
}

TEST(iAnim, TimesOutsideTheDataClampToTheFirstAndLastKeys) {
    std::vector<uint8_t> d = bytesOf(twoBones());
    pose before = eval(d, -1.0f);
    EXPECT_NEAR(before.t[0].x, 0.0f, 1e-3f);
    expectQuat(before.q[0], 0, 0, 0, 1);
    EXPECT_NEAR(before.t[1].y, 0.0f, 1e-3f);

    // Beyond the end: the last interval at u = 1, the last keys exactly.
    pose after = eval(d, 7.0f);
    EXPECT_NEAR(after.t[0].x, 20.0f, 1e-3f);
    expectQuat(after.q[0], 0, 1, 0, 0);
    EXPECT_NEAR(after.t[1].y, 4.0f, 1e-3f);
}

TEST(iAnim, BetweenKeysTranslationsAreLinearAndRotationsSlerp) {
    std::vector<uint8_t> d = bytesOf(twoBones());
    pose p = eval(d, 0.5f);
    EXPECT_NEAR(p.t[0].x, 5.0f, 1e-3f);
    // Halfway from no turn to 90 degrees: 45 degrees about Y.
    expectQuat(p.q[0], 0, std::sin(kPi / 8), 0, std::cos(kPi / 8));
    // Bone 1 spans both intervals with one pair of keys.
    EXPECT_NEAR(p.t[1].y, 1.0f, 1e-3f);
    p = eval(d, 1.5f);
    EXPECT_NEAR(p.t[0].x, 15.0f, 1e-3f);
    expectQuat(p.q[0], 0, std::sin(3 * kPi / 8), 0, std::cos(3 * kPi / 8));
    EXPECT_NEAR(p.t[1].y, 3.0f, 1e-3f);
}

TEST(iAnim, AStoredFullScalarReadsAsTheIdentity) {
    skbAnim a;
    a.times = {0, 1};
    a.bones = {{keyAt(0, 0, 0), keyAt(1, 0, 0)}};
    std::vector<uint8_t> d = bytesOf(a);
    // The stored rotation is (0, 0, 0, 32767).
    EXPECT_EQ(d[skbKeyAt(0) + 8], 0x7F);
    EXPECT_EQ(d[skbKeyAt(0) + 9], 0xFF);
    pose p = eval(d, 0.0f);
    EXPECT_FLOAT_EQ(p.q[0].v.x, 0.0f);
    EXPECT_FLOAT_EQ(p.q[0].v.y, 0.0f);
    EXPECT_FLOAT_EQ(p.q[0].v.z, 0.0f);
    EXPECT_FLOAT_EQ(p.q[0].s, 1.0f);
}

TEST(iAnim, LeavingOutTheRootStartsTheOutputsAtBoneOne) {
    // Three bones at x = 1, 2, 3: once with a single time, once with two.
    for (size_t times : {size_t(1), size_t(2)}) {
        skbAnim a;
        a.times = times == 1 ? std::vector<float>{0} : std::vector<float>{0, 1};
        for (int b = 0; b < 3; b++) {
            std::vector<skbKey> keys = {keyAt(0, 0, float(b + 1))};
            if (times == 2)
                keys.push_back(keyAt(1, 0, float(b + 1)));
            a.bones.push_back(keys);
        }
        std::vector<uint8_t> d = bytesOf(a);

        pose p = eval(d, 0.5f, IANIM_EVAL_SKIP_ROOT);
        EXPECT_NEAR(p.t[0].x, 2.0f, 1e-3f) << times;
        EXPECT_NEAR(p.t[1].x, 3.0f, 1e-3f) << times;
        EXPECT_EQ(p.t[2].x, -99.0f) << times; // nothing beyond the last bone
        p = eval(d, 0.5f, IANIM_EVAL_ROOT_ONLY);
        EXPECT_NEAR(p.t[0].x, 1.0f, 1e-3f) << times;
        EXPECT_EQ(p.t[1].x, -99.0f) << times;
        p = eval(d, 0.5f);
        EXPECT_NEAR(p.t[2].x, 3.0f, 1e-3f) << times;
        EXPECT_EQ(p.t[3].x, -99.0f) << times;
    }
}

TEST(iAnim, TheIntervalSearchAgreesWithAPlainSearch) {
    // Eleven unevenly spaced times (the coarse steps of four land anywhere), x = time
    // squared at each key.
    skbAnim a;
    a.times = {0, 0.1f, 0.15f, 0.4f, 0.45f, 0.5f, 1.0f, 1.05f, 1.6f, 2.0f, 2.2f};
    std::vector<skbKey> keys;
    for (uint16_t i = 0; i < a.times.size(); i++)
        keys.push_back(keyAt(i, 0, a.times[i] * a.times[i]));
    a.bones = {keys};
    a.scale[0] = 1.0f / 4096;
    std::vector<uint8_t> d = bytesOf(a);

    // The expected value by walking the times one by one.
    auto plain = [&](float t) {
        if (t <= 0)
            return 0.0f;
        if (t >= a.times.back())
            return a.times.back() * a.times.back();
        size_t i = 0;
        while (i + 1 < a.times.size() && a.times[i + 1] < t)
            i++;
        const float t0 = a.times[i], t1 = a.times[i + 1];
        const float u = (t - t0) / (t1 - t0);
        return t0 * t0 + u * (t1 * t1 - t0 * t0);
    };
    std::vector<float> probes = {-0.5f, 3.0f};
    for (size_t i = 0; i < a.times.size(); i++) {
        probes.push_back(a.times[i]);
        if (i + 1 < a.times.size())
            probes.push_back(0.5f * (a.times[i] + a.times[i + 1]));
    }
    for (float t : probes)
        EXPECT_NEAR(eval(d, t).t[0].x, plain(t), 2e-3f) << "at " << t;
}

TEST(iAnim, AZeroLengthIntervalStaysAtItsOpeningKey) {
    // The first two times are equal: at time 0 the search lands on that empty interval.
    skbAnim a;
    a.times = {0, 0, 1};
    a.bones = {{keyAt(0, 0, 1), keyAt(1, 90, 2), keyAt(2, 0, 3)}};
    std::vector<uint8_t> d = bytesOf(a);
    for (float t : {0.0f, -1.0f}) {
        pose p = eval(d, t);
        EXPECT_NEAR(p.t[0].x, 1.0f, 1e-3f) << t;
        expectQuat(p.q[0], 0, 0, 0, 1);
    }
}

TEST(iAnim, BlendWeightComesFromTimeAndRate) {
    xVec3 t1[1] = {{1, 2, 3}}, t2[1] = {{5, 6, 7}}, out[1];
    xQuat q1[1] = {{{0, 0, 0}, 1}};
    xQuat q2[1] = {{{0, std::sin(kPi / 4), 0}, std::cos(kPi / 4)}}; // 90 degrees about Y
    xQuat qo[1];

    iAnimBlend(0.5f, 2.0f, nullptr, nullptr, 1, t1, q1, t2, q2, out, qo);
    EXPECT_FLOAT_EQ(out[0].x, 5.0f);
    expectQuat(qo[0], q2[0].v.x, q2[0].v.y, q2[0].v.z, q2[0].s, 0);
    iAnimBlend(-0.5f, 2.0f, nullptr, nullptr, 1, t1, q1, t2, q2, out, qo);
    EXPECT_FLOAT_EQ(out[0].x, 1.0f);
    expectQuat(qo[0], 0, 0, 0, 1, 0);

    // Halfway: the middle of the translations and 45 degrees about Y.
    iAnimBlend(0.25f, 2.0f, nullptr, nullptr, 1, t1, q1, t2, q2, out, qo);
    EXPECT_FLOAT_EQ(out[0].y, 4.0f);
    expectQuat(qo[0], 0, std::sin(kPi / 8), 0, std::cos(kPi / 8));

    // The output may be pose 1 itself; bone weights scale the weight.
    float weights[1] = {0.5f};
    iAnimBlend(1.0f, 1.0f, nullptr, weights, 1, t1, q1, t2, q2, t1, q1);
    EXPECT_FLOAT_EQ(t1[0].z, 5.0f);
    expectQuat(q1[0], 0, std::sin(kPi / 8), 0, std::cos(kPi / 8));
}

TEST(iAnim, FadeEntriesDelayEachBone) {
    xVec3 t1[2] = {{0, 0, 0}, {0, 0, 0}}, t2[2] = {{1, 0, 0}, {1, 0, 0}}, out[2];
    xQuat q1[2] = {{{0, 0, 0}, 1}, {{0, 0, 0}, 1}};
    xQuat q2[2] = {{{1, 0, 0}, 0}, {{1, 0, 0}, 0}};
    xQuat qo[2];
    // Bone 0: half a second of delay, then at once. Bone 1: no delay, over two seconds.
    uint16_t fade[4] = {512, 0, 0, 512};
    struct row {
        float time, bone0, bone1;
    };
    for (row r : {row{0.4f, 0.0f, 0.2f}, row{0.6f, 1.0f, 0.3f}, row{-0.6f, 0.0f, 0.7f}}) {
        iAnimBlend(r.time, 1.0f, fade, nullptr, 2, t1, q1, t2, q2, out, qo);
        EXPECT_NEAR(out[0].x, r.bone0, 1e-6f) << r.time;
        EXPECT_NEAR(out[1].x, r.bone1, 1e-6f) << r.time;
    }
    iAnimBlend(0.4f, 1.0f, fade, nullptr, 2, t1, q1, t2, q2, out, qo);
    expectQuat(qo[0], 0, 0, 0, 1, 0);
    iAnimBlend(0.6f, 1.0f, fade, nullptr, 2, t1, q1, t2, q2, out, qo);
    expectQuat(qo[0], 1, 0, 0, 0, 0);
}

TEST(iAnim, WithoutPoseTwoTheBlendGoesToTheNeutralPose) {
    const float h = std::sin(kPi / 4);
    xVec3 t1[1] = {{1, 2, 3}}, out[1];
    xQuat q1[1] = {{{h, 0, 0}, h}}, qo[1];
    iAnimBlend(1.0f, 1.0f, nullptr, nullptr, 1, t1, q1, nullptr, nullptr, out, qo);
    EXPECT_FLOAT_EQ(out[0].y, 2.0f);
    expectQuat(qo[0], h, 0, 0, h, 0);
    iAnimBlend(0.0f, 1.0f, nullptr, nullptr, 1, t1, q1, nullptr, nullptr, out, qo);
    EXPECT_FLOAT_EQ(out[0].x, 0.0f);
    EXPECT_FLOAT_EQ(out[0].z, 0.0f);
    expectQuat(qo[0], 0, 0, 0, 1, 0);
}

TEST(iAnim, KeysOnThirtyHertzSamplesFillTheGaps) {
    // Bone 1 moves along X (0, 0.3, 0.6) and Y (5, 5, 5) at 0, 0.1 and 0.2 s: samples 0, 3, 6.
    skbAnim a;
    a.times = {0, 0.1f, 0.2f};
    a.bones = {{keyAt(0, 0, 0), keyAt(2, 0, 0)},
               {keyAt(0, 0, 0, 5), keyAt(1, 0, 0.3f, 5), keyAt(2, 0, 0.6f, 5)}};
    std::vector<uint8_t> d = bytesOf(a);
    auto* hdr = reinterpret_cast<iAnimSKBHeader*>(d.data());
    ASSERT_EQ(_iAnimSKBNumExtract(hdr, 1), 7u);

    std::vector<xVec3> out(8, xVec3{-1, -1, -1});
    uint8_t axes[3] = {1, 0, 0};
    ASSERT_EQ(_iAnimSKBExtractTranslateAxis(hdr, 1, out.data(), 7, axes), 7u);
    for (int i = 0; i < 7; i++) {
        EXPECT_NEAR(out[i].x, 0.1f * float(i), 1e-3f) << i;
        EXPECT_EQ(out[i].y, 0.0f) << i; // an axis not selected reads 0
    }
    EXPECT_EQ(out[7].x, -1.0f);
    // The keys lost their X motion and kept the rest.
    pose p = eval(d, 0.2f);
    EXPECT_EQ(p.t[1].x, 0.0f);
    EXPECT_NEAR(p.t[1].y, 5.0f, 1e-3f);
}

TEST(iAnim, YawExtractionKeepsTheCurveContinuousAndTakesTheTurnOut) {
    // Bone 1 turns 350, 370 (= 10) and 390 (= 30) degrees about Y, a key every 1/30 s.
    skbAnim a;
    a.times = {0, 1 / 30.0f, 2 / 30.0f};
    a.bones = {{keyAt(0, 0, 0), keyAt(2, 0, 0)},
               {keyAt(0, 350, 0), keyAt(1, 10, 0), keyAt(2, 30, 0)}};
    std::vector<uint8_t> d = bytesOf(a);
    auto* hdr = reinterpret_cast<iAnimSKBHeader*>(d.data());
    float yaw[3];
    ASSERT_EQ(_iAnimSKBExtractYaw(hdr, 1, yaw, 3), 3u);
    EXPECT_NEAR(yaw[0], 350 * kPi / 180, 1e-3f);
    EXPECT_NEAR(yaw[1], 370 * kPi / 180, 1e-3f);
    EXPECT_NEAR(yaw[2], 390 * kPi / 180, 1e-3f);
    for (float t : {0.0f, 1 / 30.0f, 2 / 30.0f}) {
        pose p = eval(d, t);
        float y = QuatToYaw(&p.q[1]);
        EXPECT_NEAR(std::fmin(y, 2 * kPi - y), 0.0f, 1e-3f) << t;
    }
}

TEST(iAnim, QuatToYawIsTheHeadingInOneTurn) {
    struct row {
        float degrees, yaw;
    };
    for (row r : {row{90, kPi / 2}, row{-90, 3 * kPi / 2}, row{180, kPi}, row{0, 0}}) {
        const float h = r.degrees * kPi / 360;
        xQuat q = {{0, std::sin(h), 0}, std::cos(h)};
        EXPECT_NEAR(QuatToYaw(&q), r.yaw, 1e-5f) << r.degrees;
    }
}

TEST(iAnim, MovingARootBoneWidensTheScaleAndKeepsOthersInRange) {
    // Bone 0 reaches x = 1; bone 1 is put at x = 3 drifting to x = 5 over the animation.
    skbAnim a;
    a.times = {0, 1, 2};
    a.bones = {{keyAt(0, 0, 1), keyAt(1, 0, -1), keyAt(2, 0, 0.5f)},
               {keyAt(0, 0, 0), keyAt(2, 0, 0)}};
    std::vector<uint8_t> d = bytesOf(a);
    auto* hdr = reinterpret_cast<iAnimSKBHeader*>(d.data());
    float s[3] = {3, 0, 0}, e[3] = {5, 0, 0};
    _iAnimSKBAdjustTranslate(hdr, 1, s, e);
    EXPECT_NEAR(float(hdr->Scale[0]), 5.0f / 32767, 1e-7f);
    for (float t : {0.0f, 1.0f, 2.0f}) {
        pose p = eval(d, t);
        EXPECT_NEAR(p.t[1].x, 3 + t, 1e-3f) << t;
    }
    EXPECT_NEAR(eval(d, 0.0f).t[0].x, 1.0f, 1e-3f);
    EXPECT_NEAR(eval(d, 1.0f).t[0].x, -1.0f, 1e-3f);
    EXPECT_NEAR(eval(d, 2.0f).t[0].x, 0.5f, 1e-3f);
    // Every stored value stays inside the 16-bit range the data allows.
    for (uint32_t k = 0; k < 5; k++) {
        const int16_t x = int16_t((d[skbKeyAt(k) + 10] << 8) | d[skbKeyAt(k) + 11]);
        EXPECT_GE(x, -32767) << k;
        EXPECT_LE(x, 32767) << k;
    }
}

TEST(iAnim, TheCheckRefusesDataThatDoesNotHoldTogether) {
    const std::vector<uint8_t> good = bytesOf(twoBones());
    // Keys 5, times 3, bones 2.
    struct row {
        const char* what;
        void (*forge)(std::vector<uint8_t>*);
    };
    const row rows[] = {
        {"cut in the header", [](std::vector<uint8_t>* d) { d->resize(0x10); }},
        {"cut in the keys", [](std::vector<uint8_t>* d) { d->resize(skbKeyAt(4) + 8); }},
        {"cut in the times", [](std::vector<uint8_t>* d) { d->resize(skbTimeAt(5, 2)); }},
        {"cut in the table", [](std::vector<uint8_t>* d) { d->pop_back(); }},
        {"key count beyond the data",
         [](std::vector<uint8_t>* d) { skbPatchU32(d, SKB_KEY_COUNT_AT, 0x10000000); }},
        {"time count beyond the data",
         [](std::vector<uint8_t>* d) { skbPatchU16(d, SKB_TIME_COUNT_AT, 0xFFFF); }},
        {"no times", [](std::vector<uint8_t>* d) { skbPatchU16(d, SKB_TIME_COUNT_AT, 0); }},
        {"66 bones", [](std::vector<uint8_t>* d) { skbPatchU16(d, SKB_BONE_COUNT_AT, 66); }},
        {"table names the last key",
         [](std::vector<uint8_t>* d) { skbPatchU16(d, skbTableAt(5, 3, 1, 2, 1), 4); }},
        {"table names a key out of range",
         [](std::vector<uint8_t>* d) { skbPatchU16(d, skbTableAt(5, 3, 0, 2, 0), 900); }},
        {"key names a time out of range",
         [](std::vector<uint8_t>* d) { skbPatchU16(d, skbKeyAt(2), 3); }},
        {"times going back",
         [](std::vector<uint8_t>* d) { skbPatchF32(d, skbTimeAt(5, 2), 0.5f); }},
        {"a negative time", [](std::vector<uint8_t>* d) { skbPatchF32(d, skbTimeAt(5, 0), -1); }},
        {"a time that is no number",
         [](std::vector<uint8_t>* d) { skbPatchF32(d, skbTimeAt(5, 1), std::nanf("")); }},
        {"an endless time",
         [](std::vector<uint8_t>* d) { skbPatchF32(d, skbTimeAt(5, 2), INFINITY); }},
        // 30 Hz samples past what an int holds.
        {"a huge time", [](std::vector<uint8_t>* d) { skbPatchF32(d, skbTimeAt(5, 2), 1e9f); }},
    };
    EXPECT_TRUE(iAnimSKBCheck(good.data(), uint32_t(good.size())));
    for (const row& r : rows) {
        std::vector<uint8_t> d = good;
        r.forge(&d);
        EXPECT_FALSE(iAnimSKBCheck(d.data(), uint32_t(d.size()))) << r.what;
    }

    // Single-time data needs its pair of keys per bone.
    skbAnim one;
    one.times = {0};
    one.bones = {{keyAt(0, 0, 1)}, {keyAt(0, 0, 2)}};
    std::vector<uint8_t> d = bytesOf(one);
    skbPatchU32(&d, SKB_KEY_COUNT_AT, 3);
    EXPECT_FALSE(iAnimSKBCheck(d.data(), uint32_t(d.size())));

    // Equal neighbouring times are an interval of no length, and times up to the last 30 Hz
    // sample an int holds are fine.
    for (float last : {1.0f, 7e7f}) {
        d = good;
        skbPatchF32(&d, skbTimeAt(5, 2), last);
        EXPECT_TRUE(iAnimSKBCheck(d.data(), uint32_t(d.size()))) << last;
    }

    // 65 bones are fine.
    std::vector<uint8_t> many = bytesOf(skbDense(65, {0, 1}));
    EXPECT_TRUE(iAnimSKBCheck(many.data(), uint32_t(many.size())));
}
