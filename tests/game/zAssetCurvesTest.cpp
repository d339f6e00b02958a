/*
 * Checks the curve and B-spline read callbacks against hand-built records, then loads the demo
 * scene's pack and evaluates its curve and spline assets. The helpers write records as big-endian
 * words. The header's count or last index can be made to disagree with how many floats actually
 * follow. The scene test needs the data directory set, the disc started and zAssetStartup run
 * before loading. It tears these down in the reverse order.
 */
#include "game/zAssetTypes.h"

#include "core/math/xCurveAsset.h"
#include "core/math/xNURBS.h"
#include "core/pack/packTest.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace packtest;

namespace {

// s must hold at least four characters; only those four are read.
uint32_t code(const char* s) {
    return xFourCC(s[0], s[1], s[2], s[3]);
}

void word(std::vector<uint8_t>& v, uint32_t w) {
    // Most significant byte first: 0x01020304 becomes 01 02 03 04.
    for (int i = 0; i < 4; i++)
        v.push_back(static_cast<uint8_t>(w >> (24 - 8 * i)));
}

// Runs a read callback on a copy of the bytes; true when it kept the record.
bool kept(decltype(PKRAssetType::readXForm) read, std::vector<uint8_t> bytes) {
    // Preset to 99 so a callback that refuses without clearing the size fails the check below.
    uint32_t out = 99;
    void* r = read(nullptr, 1, bytes.data(), uint32_t(bytes.size()), &out);
    if (r == nullptr) {
        EXPECT_EQ(out, 0u);
        return false;
    }
    // The bytes came by value, so the callback may write into this copy without touching the
    // caller's vector.
    EXPECT_EQ(r, static_cast<void*>(bytes.data())) << "used in place";
    EXPECT_EQ(out, bytes.size());
    return true;
}

// Five header words: two zeros, 0.5f, the claimed count and a zero. Then samplesThere floats 0, 1,
// 2 and so on, so curveBytes(3, 3) is 32 bytes.
std::vector<uint8_t> curveBytes(uint32_t count, uint32_t samplesThere) {
    std::vector<uint8_t> v;
    for (uint32_t w : {0u, 0u, std::bit_cast<uint32_t>(0.5f), count, 0u})
        word(v, w);
    for (uint32_t i = 0; i < samplesThere; i++)
        word(v, std::bit_cast<uint32_t>(float(i)));
    return v;
}

// Seven header words with degree in the third and last in the fifth, followed by floats 0, 0.1,
// 0.2 and so on. The floats rise, so any stretch of them used as knots is increasing.
std::vector<uint8_t> splineBytes(int32_t degree, int32_t last, uint32_t floatsThere) {
    std::vector<uint8_t> v;
    for (uint32_t w : {0u, 0u, uint32_t(degree), 0u, uint32_t(last), 0u, 0u})
        word(v, w);
    for (uint32_t i = 0; i < floatsThere; i++)
        word(v, std::bit_cast<uint32_t>(float(i) * 0.1f));
    return v;
}

} // namespace

TEST(zAssetCurves, CurveReadRefusesACountThatDoesNotFit) {
    EXPECT_TRUE(kept(Curve_Read, curveBytes(3, 3)));
    EXPECT_TRUE(kept(Curve_Read, curveBytes(0, 0)));
    EXPECT_TRUE(kept(Curve_Read, curveBytes(2, 3))) << "spare bytes after the samples";
    EXPECT_FALSE(kept(Curve_Read, curveBytes(4, 3)));
    // A count this large must be refused rather than wrap when the sample bytes are sized.
    EXPECT_FALSE(kept(Curve_Read, curveBytes(0xFFFFFFFFu, 3)));
    // Sixteen bytes are shorter than the twenty-byte header.
    EXPECT_FALSE(kept(Curve_Read, std::vector<uint8_t>(16, 0)));
    uint32_t out = 99;
    EXPECT_EQ(Curve_Read(nullptr, 1, nullptr, 0, &out), nullptr);
    EXPECT_EQ(out, 0u);
}

TEST(zAssetCurves, SplineReadRefusesBadDegreesCountsAndSizes) {
    // Degree 3, four points (last index 3): 12 floats of points and 8 knots, increasing.
    EXPECT_TRUE(kept(x::Spline_Read, splineBytes(3, 3, 20)));
    // Degree 0 with one point: 3 point floats and last+degree+2 = 2 knots.
    EXPECT_TRUE(kept(x::Spline_Read, splineBytes(0, 0, 3 + 2)));
    EXPECT_TRUE(kept(x::Spline_Read, splineBytes(4, 4, 15 + 10)));
    // Degree 5 is refused even with every float present.
    EXPECT_FALSE(kept(x::Spline_Read, splineBytes(5, 5, 18 + 12)));
    EXPECT_FALSE(kept(x::Spline_Read, splineBytes(-1, 3, 20)));
    EXPECT_FALSE(kept(x::Spline_Read, splineBytes(3, 2, 20))) << "three points for degree 3";
    EXPECT_FALSE(kept(x::Spline_Read, splineBytes(3, 3, 19))) << "last knot missing";
    EXPECT_FALSE(kept(x::Spline_Read, splineBytes(3, 0x7FFFFFFF, 20)));
    EXPECT_FALSE(kept(x::Spline_Read, splineBytes(3, -2, 20)));
}

// The demo scene's pack holds a curve and a B-spline curve; both load through the read
// callbacks and evaluate from the pack's bytes.
TEST(zAssetCurves, TheDemoSceneCurvesEvaluate) {
    std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", QV27_DEMO_DIR);
    DVDInit();
    zAssetStartup();
    ASSERT_NE(xSTPreLoadScene(code("DM01"), nullptr, XST_KIND_VJP), 0);
    ASSERT_EQ(xSTQueueSceneAssets(code("DM01"), XST_KIND_VJP), 1);
    int steps = 0;
    // Loading stops when progress reaches 1; the step cap turns a stalled load into a failure.
    while (xSTLoadStep(code("DM01")) < 1.0f)
        ASSERT_LT(++steps, 100000);
    xSTDisconnect(code("DM01"), XST_KIND_VJP);

    uint32_t size = 0;
    void* crv = xSTFindAsset(xStrHash("DM01 CURVE PULSE"), &size);
    ASSERT_NE(crv, nullptr);
    EXPECT_EQ(xSTFindAssetByType(code("CRV "), 0, nullptr), crv);
    const xAssetView curve(crv, size);
    EXPECT_NEAR(xCurveAssetEvaluate(curve, 0.25f), 5.0f, 1e-5f);
    EXPECT_NEAR(xCurveAssetEvaluate(curve, 1.25f), 15.0f, 1e-5f); // on its way back
    EXPECT_NEAR(xCurveAssetEvaluate(curve, 2.25f), 5.0f, 1e-5f);

    void* spl = xSTFindAsset(xStrHash("DM01 SPLINE ARC"), &size);
    ASSERT_NE(spl, nullptr);
    const x::NURBS arc(xAssetView(spl, size));
    ASSERT_TRUE(arc.valid());
    xVec3 p;
    arc.evaluate(0.5f, p);
    EXPECT_NEAR(p.x, 4.0f, 1e-5f);
    EXPECT_NEAR(p.y, 3.0f, 1e-5f);
    EXPECT_NEAR(p.z, 0.0f, 1e-5f);
    arc.evaluate(arc.end(), p);
    EXPECT_NEAR(p.x, 8.0f, 1e-5f);
    float u = 0.0f;
    EXPECT_TRUE(arc.advance_u(arc.start(), 1.0f, true, u));
    // Expects 1/√(6²+12²) = 1/√180 ≈ 0.0745.
    EXPECT_NEAR(u, 1.0f / std::sqrt(6.0f * 6.0f + 12.0f * 12.0f), 1e-6f);

    xSTUnLoadSceneMany(code("DM01"), 7);
    zAssetShutdown();
    releaseDisc();
}
