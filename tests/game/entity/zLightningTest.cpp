// Lightning: the bolt pool's slots and lifetimes, the bolt's shape (steps, sides, weight
// profiles, scale and span), the shared noise, the drawing pass and one drawn bolt, the
// damage box along a damaging bolt, and the lightning widget.
#include "game/entity/zLightning.h"

#include "core/base/xBaseKind.h"
#include "core/entity/xEnt.h"
#include "core/fx/xFX.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/camera/zCamera.h"
#include "game/event/zEvent.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "platform/render/iDraw.h"
#include "testGolden.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace qv27test;

namespace {

// What the render callback saw of the last bolt drawn: both strips' vertices.
struct strips {
    // The two strips of the last bolt drawn, how many callbacks ran, and the HDR flag, framebuffer
    // mask and texture raster in force while they ran.
    std::vector<RwIm3DVertex> first, second;
    int calls = 0;
    int hdrDuring = -1;
    uint32_t fbmskDuring = 0;
    void* rasterDuring = nullptr;
};
strips gSeen;

// Used as a bolt's renderCB; each strip is copied only when it is non-null, so a null strip leaves
// the earlier copy in place.
void recordStrips(zLightning*, RwIm3DVertex* first, RwIm3DVertex* second, int32_t count) {
    gSeen.calls++;
    gSeen.hdrDuring = HDR_brightening;
    gSeen.fbmskDuring = lastSetFBMSK;
    RwRenderStateGet(rwRENDERSTATETEXTURERASTER, &gSeen.rasterDuring);
    if (first != nullptr)
        gSeen.first.assign(first, first + count);
    if (second != nullptr)
        gSeen.second.assign(second, second + count);
}

struct damage {
    xBase* source;
    uint32_t amount;
    xVec3 knock;
};
std::vector<damage> gDamage;
// Replaces zLightningDamagePlayer for the tests and logs every hit. A null knock vector is logged
// as zero.
int32_t recordDamage(xBase* source, uint32_t amount, const xVec3* knock) {
    gDamage.push_back({source, amount, knock != nullptr ? *knock : xVec3{}});
    return 1;
}

xVec3 pos(const RwIm3DVertex& v) {
    return {v.objVertex.x, v.objVertex.y, v.objVertex.z};
}
// The second strip's positions travel in the vertex normal; the side-vector test checks that the
// second strip is drawn at them.
xVec3 second(const RwIm3DVertex& v) {
    return {v.objNormal.x, v.objNormal.y, v.objNormal.z};
}
uint32_t alphaOf(const RwIm3DVertex& v) {
    // Alpha is the top byte of the packed vertex colour.
    return v.color >> 24;
}

void expectVec(const xVec3& a, const xVec3& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

struct lightningTest : ::testing::Test {
    // a to b is a 30-unit bolt along +x, which most tests reuse.
    xVec3 a = {0, 0, 0}, b = {30, 0, 0};
    int32_t (*savedDamage)(xBase*, uint32_t, const xVec3*) = nullptr;

    void SetUp() override {
        OSInit();
        xMemInit();
        // Everything the bolt code allocates sits above this mark and is freed by the pop in
        // TearDown, so sLightning is cleared there too.
        xMemPushBase();
        xrand_RandomInit();
        // The camera starts at the origin, within the drawing range of the 30-unit bolt.
        zCamGetMatrix()->pos = {0, 0, 0};
        zLightningInit();
        gSeen = {};
        gDamage.clear();
        savedDamage = zLightningDamagePlayer;
        zLightningDamagePlayer = recordDamage;
    }
    void TearDown() override {
        zLightningDamagePlayer = savedDamage;
        globals.player.ent = nullptr;
        sLightning = nullptr;
        HDR_brightening = 0;
        iDrawSetFBMSK(0xFF000000u, 0xFFFFFFFFu);
        xMemPopBase(-1);
    }

    // A type 3 request with thickness 1, density 3, colour 100, 150, 250 and sound −1. Only the
    // endpoints, flags and time change from test to test.
    _tagLightningAdd request(const xVec3* s, const xVec3* e, uint32_t flags = 0,
                             float time = 1.0f) {
        _tagLightningAdd add = {};
        add.type = 3;
        add.start = s;
        add.end = e;
        add.flags = flags;
        add.time = time;
        add.thickness = 1.0f;
        add.density = 3.0f;
        add.color[0] = 100;
        add.color[1] = 150;
        add.color[2] = 250;
        add.sound = -1;
        return add;
    }
    // The request holds pointers to s and e, and zLightningAdd is called while they are still
    // valid.
    zLightning* add(const xVec3& s, const xVec3& e, uint32_t flags = 0, float time = 1.0f) {
        _tagLightningAdd r = request(&s, &e, flags, time);
        return zLightningAdd(&r);
    }
    // Draws the one bolt through the recorder.
    void draw(zLightning* bolt) {
        bolt->renderCB = recordStrips;
        // Cleared first so the sizes checked afterwards come from this frame's draw only.
        gSeen.first.clear();
        gSeen.second.clear();
        zLightningRender();
    }
};

// ---- The pool ---------------------------------------------------------------------------------

TEST_F(lightningTest, PoolHoldsEightyBoltsAndReusesTheLowestFreeSlot) {
    std::vector<zLightning*> bolts;
    for (int i = 0; i < 80; i++)
        bolts.push_back(add(a, b, ZLIGHTNING_NO_TIME_LIMIT));
    for (int i = 0; i < 80; i++)
        ASSERT_EQ(bolts[i], &sLightning[i]);
    EXPECT_EQ(add(a, b), nullptr);

    zLightningKill(bolts[40]);
    _zLightningKill(bolts[7]);
    EXPECT_EQ(add(a, b), bolts[7]);
    EXPECT_EQ(add(a, b), bolts[40]);
    EXPECT_EQ(add(a, b), nullptr);
}

TEST_F(lightningTest, LifetimesByFlag) {
    zLightning* timed = add(a, b, 0, 1.0f);
    zLightning* forever = add(a, b, ZLIGHTNING_NO_TIME_LIMIT, 1.0f);
    zLightning* kept = add(a, b, ZLIGHTNING_KEEP, 1.0f);
    // A timed bolt starts with both bits of 0x41 set. A bolt with no time limit has its time set
    // to 0.1.
    EXPECT_EQ(timed->flags & 0x41u, 0x41u);
    EXPECT_FLOAT_EQ(forever->time, 0.1f);

    zLightningUpdate(0.6f);
    EXPECT_TRUE(timed->flags & ZLIGHTNING_IN_USE);
    zLightningUpdate(0.6f);
    // One second of life runs out between 0.6 s and 1.2 s of updates. A kept bolt stays in use but
    // is no longer visible.
    EXPECT_FALSE(timed->flags & ZLIGHTNING_IN_USE);
    EXPECT_TRUE(kept->flags & ZLIGHTNING_IN_USE);
    EXPECT_FALSE(kept->flags & ZLIGHTNING_VISIBLE);
    for (int i = 0; i < 100; i++)
        zLightningUpdate(10.0f);
    EXPECT_EQ(forever->flags & 0x41u, 0x41u);
    EXPECT_TRUE(kept->flags & ZLIGHTNING_IN_USE);

    zLightningKill(kept);
    EXPECT_EQ(kept->flags & (ZLIGHTNING_IN_USE | ZLIGHTNING_KEEP), 0u);
    // Reset frees even a bolt with no time limit, and kill clears KEEP as well as IN_USE.
    zLightningReset();
    EXPECT_FALSE(forever->flags & ZLIGHTNING_IN_USE);
    // Null is ignored.
    zLightningKill(nullptr);
    zLightningModifyEndpoints(nullptr, &a, &b);
}

TEST_F(lightningTest, FadingBoltIsGoneAfterTenDrawnFrames) {
    zLightning* bolt = add(a, b, ZLIGHTNING_NO_TIME_LIMIT | ZLIGHTNING_FADE_OUT);
    // Grow is set to 1 so the bolt is drawn from the start; each draw calls the callback once per
    // strip.
    bolt->grow = 1.0f;
    for (int i = 0; i < 9; i++)
        draw(bolt);
    EXPECT_TRUE(bolt->flags & ZLIGHTNING_IN_USE);
    draw(bolt);
    EXPECT_FALSE(bolt->flags & ZLIGHTNING_IN_USE);
    // Still drawn on its last frame.
    EXPECT_EQ(gSeen.calls, 20);
}

TEST_F(lightningTest, FarBoltIsNotDrawnAndDoesNotGrow) {
    zLightning* bolt = add(a, b, ZLIGHTNING_NO_TIME_LIMIT);
    // The bolt's middle is (15,0,0), so the camera is exactly 200 away and the bolt is skipped. At
    // 199 it is drawn and grow rises by 0.1.
    zCamGetMatrix()->pos = {15, 200, 0}; // 200 from the bolt's middle
    draw(bolt);
    EXPECT_EQ(gSeen.calls, 0);
    EXPECT_FLOAT_EQ(bolt->grow, 0.0f);
    zCamGetMatrix()->pos = {15, 199, 0};
    draw(bolt);
    EXPECT_EQ(gSeen.calls, 2);
    EXPECT_FLOAT_EQ(bolt->grow, 0.1f);
}

TEST_F(lightningTest, AlphaFallsBeyondTwentyUnits) {
    zLightning* bolt = add(a, b, ZLIGHTNING_NO_TIME_LIMIT);
    bolt->grow = 5.0f; // grown: every pair a random alpha
    auto maxAlpha = [&](const xVec3& cam) {
        zCamGetMatrix()->pos = cam;
        uint32_t most = 0;
        for (int i = 0; i < 5; i++) {
            draw(bolt);
            for (const RwIm3DVertex& v : gSeen.first)
                most = std::max(most, alphaOf(v));
        }
        return most;
    };
    // At 20 units, within the full-alpha range, some vertex over five draws exceeds 200.
    EXPECT_GT(maxAlpha({15, 20, 0}), 200u);
    // d^2 = 400 + 0.75 (40000 - 400): a quarter of the alpha is left.
    const float d = std::sqrt(400.0f + 0.75f * 39600.0f);
    EXPECT_LE(maxAlpha({15, d, 0}), 64u);
}

// ---- The shape --------------------------------------------------------------------------------

TEST_F(lightningTest, VertexCountsByLengthAndDensity) {
    struct row {
        float length, density;
        size_t vertices;
    };
    for (const row& r : {row{30, 3, 182}, row{100, 3, 478}, row{10, 2, 42}, row{0, 3, 4}}) {
        const xVec3 e = {r.length, 0, 0};
        zLightning* bolt = add(a, e, ZLIGHTNING_NO_TIME_LIMIT);
        bolt->density = r.density;
        draw(bolt);
        EXPECT_EQ(gSeen.first.size(), r.vertices) << r.length;
        EXPECT_EQ(gSeen.second.size(), r.vertices) << r.length;
        zLightningKill(bolt);
    }
}

// With the width scale × thickness, the first pair's half-difference divided by that width gives
// the unit side vector of each strip. The rows cover a zero-length bolt, the diagonal and the +x
// axis.
TEST_F(lightningTest, SideVectors) {
    struct row {
        xVec3 start, end;
        xVec3 sideA, sideB;
    };
    const float s3 = 1.0f / std::sqrt(3.0f);
    const float s2 = 1.0f / std::sqrt(2.0f);
    // Start = end; along the diagonal (a zero side normalised gives up); along +x.
    for (const row& r : {
             row{{1, 2, 3}, {1, 2, 3}, {1, 0, 0}, {0, 0, 1}},
             row{{0, 0, 0}, {5, 5, 5}, {0, 1, 0}, {s3, 0, -s3}},
             row{{0, 0, 0}, {10, 0, 0}, {0, -s2, s2}, {0, s2, s2}},
         }) {
        // Profile 0: the width is s x thickness everywhere.
        zLightning* bolt = add(r.start, r.end, ZLIGHTNING_NO_TIME_LIMIT | ZLIGHTNING_PROFILE_GIVEN);
        draw(bolt);
        ASSERT_GE(gSeen.first.size(), 4u);
        // The width is the same at every point only with ZLIGHTNING_PROFILE_GIVEN and profile 0.
        const float w = bolt->scale * bolt->thickness;
        const xVec3 A = (pos(gSeen.first[0]) - pos(gSeen.first[1])) * (0.5f / w);
        const xVec3 B = (second(gSeen.first[0]) - second(gSeen.first[1])) * (0.5f / w);
        expectVec(A, r.sideA, 1e-4f);
        expectVec(B, r.sideB, 1e-4f);
        // The second strip is drawn at the second positions.
        expectVec(pos(gSeen.second[0]), second(gSeen.first[0]));
        zLightningKill(bolt);
    }
}

// With the flat profile (both noises at half the scale) and no width, each piece's two
// vertices lie on the straight path moved by the shared noise at its two places along the
// bolt, phase + t x span: for every piece of a bolt whose spans cross the noise's period many
// times, from phases at the period's start and just before its end.
TEST_F(lightningTest, EachPieceFollowsThePathMovedByBothNoises) {
    // Length √896 ≈ 29.9 at density 3 gives about 89 pieces, each 1/(3 × length) further along.
    // The second phase mirrors the first within the period of 10.
    const xVec3 s = {1, 2, 3}, e = {25, -14, 11};
    for (const float phase : {0.0f, 9.99f, 4.5f}) {
        zLightning* bolt = add(s, e, ZLIGHTNING_NO_TIME_LIMIT | ZLIGHTNING_PROFILE_GIVEN);
        bolt->thickness = 0.0f;
        bolt->phase[0] = phase;
        bolt->phase[1] = 10.0f - phase;
        draw(bolt);
        const float length = std::sqrt(24.0f * 24.0f + 16.0f * 16.0f + 8.0f * 8.0f);
        const size_t pieces = gSeen.first.size() / 2;
        ASSERT_GE(pieces, 80u) << phase;
        const float h = 1.0f / (3.0f * length);
        for (size_t i = 0; i < pieces; i++) {
            // t is clamped so the last piece lands on the end and not past it.
            const float t = std::min(static_cast<float>(i) * h, 1.0f);
            const xVec3 expected =
                s * (1.0f - t) + e * t +
                zLightningNoise(bolt->phase[0] + t * bolt->span[0]) * (0.5f * bolt->scale) +
                zLightningNoise(bolt->phase[1] + t * bolt->span[1]) * (0.5f * bolt->scale);
            for (size_t side = 0; side < 2; side++) {
                SCOPED_TRACE(testing::Message() << "phase " << phase << " piece " << i);
                expectVec(pos(gSeen.first[2 * i + side]), expected, 1e-4f);
                expectVec(second(gSeen.first[2 * i + side]), expected, 1e-4f);
            }
        }
        zLightningKill(bolt);
    }
}

// With no profile given, the bits 0xE00 are set and the first and last pairs sit exactly on the
// endpoints.
TEST_F(lightningTest, DefaultProfilePinsBothEnds) {
    const xVec3 s = {1, 2, 3}, e = {21, -4, 8};
    zLightning* bolt = add(s, e, ZLIGHTNING_NO_TIME_LIMIT);
    EXPECT_EQ(bolt->flags & 0xE00u, 0xE00u);
    draw(bolt);
    const size_t n = gSeen.first.size();
    ASSERT_GE(n, 4u);
    for (size_t i : {size_t(0), size_t(1)})
        expectVec(pos(gSeen.first[i]), s);
    for (size_t i : {n - 2, n - 1})
        expectVec(pos(gSeen.first[i]), e, 1e-4f);
    // In between the bolt leaves its straight line.
    float off = 0;
    for (size_t i = 2; i + 2 < n; i += 2) {
        const xVec3 p = pos(gSeen.first[i]);
        // The distance from the straight line is measured in y, at each vertex's x along the
        // segment.
        off = std::max(off, std::fabs(p.y - (s.y + (e.y - s.y) * (p.x - s.x) / (e.x - s.x))));
    }
    EXPECT_GT(off, 0.01f);
    // Texture coordinates: u alternates 1, 0 from the first pair, v is 0 then 1.
    EXPECT_FLOAT_EQ(gSeen.first[0].u, 1.0f + sLFuncUVOffset);
    EXPECT_FLOAT_EQ(gSeen.first[2].u, 0.0f + sLFuncUVOffset);
    EXPECT_FLOAT_EQ(gSeen.first[0].v, 0.0f);
    EXPECT_FLOAT_EQ(gSeen.first[1].v, 1.0f);
}

TEST_F(lightningTest, ScaleAndSpanFollowTheLength) {
    struct row {
        float length, scale, span;
    };
    // Scale is 0.1 × length held within 0.1..0.4: 2 gives 0.2, 10 gives 0.4 rather than 1.0, and
    // 0.5 gives 0.1 rather than 0.05. Both spans come out equal, 9.5 × length for the three longer
    // rows.
    for (const row& r :
         {row{0.1f, 0.1f, 1.3f}, row{0.5f, 0.1f, 4.75f}, row{2, 0.2f, 19}, row{10, 0.4f, 95}}) {
        const xVec3 e = {0, r.length, 0};
        zLightning* bolt = add(a, e);
        EXPECT_FLOAT_EQ(bolt->scale, r.scale) << r.length;
        EXPECT_FLOAT_EQ(bolt->span[0], r.span) << r.length;
        EXPECT_FLOAT_EQ(bolt->span[1], r.span) << r.length;
        zLightningKill(bolt);
    }
    // A given factor, still within 0.1 .. 0.4.
    zLightning* bolt = add(a, b);
    const xVec3 e = {0, 1, 0};
    // New endpoints also recompute length and direction. A factor of 0.3 over length 1 gives 0.3,
    // but over 30 it gives 9, held at 0.4.
    zLightningModifyEndpoints(bolt, &a, &e, 0.3f);
    EXPECT_FLOAT_EQ(bolt->scale, 0.3f);
    EXPECT_FLOAT_EQ(bolt->length, 1.0f);
    expectVec(bolt->dir, {0, 1, 0});
    zLightningModifyEndpoints(bolt, &a, &b, 0.3f);
    EXPECT_FLOAT_EQ(bolt->scale, 0.4f);
}

TEST_F(lightningTest, NoiseRepeatsEveryTenAndItsLastKnotStays) {
    // 200 updates move the knots around. The last knot stays at exactly 10, and each other knot k
    // stays within 1/8 of k + 1.
    for (int jerk = 0; jerk < 200; jerk++)
        zLightningUpdate(0.06f);
    EXPECT_EQ(sLFuncEnd[ZLIGHTNING_KNOTS - 1], 10.0f);
    for (int k = 0; k + 1 < ZLIGHTNING_KNOTS; k++) {
        EXPECT_GE(sLFuncEnd[k], k + 1 - 0.125f);
        EXPECT_LE(sLFuncEnd[k], k + 1 + 0.125f);
    }
    // The noise repeats every 10 and stays within ±1 on each axis, checked at points across the
    // whole period.
    for (float x : {0.0f, 0.3f, 2.5f, 4.99f, 7.25f, 9.9f}) {
        expectVec(zLightningNoise(x), zLightningNoise(x + 10.0f), 1e-4f);
        expectVec(zLightningNoise(x), zLightningNoise(x + 30.0f), 1e-3f);
        const xVec3 n = zLightningNoise(x);
        EXPECT_LE(std::fabs(n.x), 1.0f);
        EXPECT_LE(std::fabs(n.y), 1.0f);
        EXPECT_LE(std::fabs(n.z), 1.0f);
    }
    // Continuous across the period's end and across every knot.
    expectVec(zLightningNoise(9.9999f), zLightningNoise(0.0f), 1e-3f);
    for (int k = 0; k + 1 < ZLIGHTNING_KNOTS; k++)
        expectVec(zLightningNoise(sLFuncEnd[k] - 1e-4f), zLightningNoise(sLFuncEnd[k] + 1e-4f),
                  1e-2f);
}

// ---- Drawing ----------------------------------------------------------------------------------

TEST_F(lightningTest, DrawingPassIsAdditiveWithAlphaWritesAndTheBoltsTexture) {
    ASSERT_TRUE(startKit());
    RwRaster* current = RwRasterCreate(4, 4, 32, rwRASTERTYPETEXTURE);
    RwRaster* own = RwRasterCreate(4, 4, 32, rwRASTERTYPETEXTURE);
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, current);
    HDR_brightening = 0;
    iDrawSetFBMSK(0xFF000000u, 0xFFFFFFFFu);

    zLightning* plain = add(a, b, ZLIGHTNING_NO_TIME_LIMIT);
    draw(plain);
    EXPECT_EQ(gSeen.hdrDuring, 1);
    EXPECT_EQ(gSeen.fbmskDuring >> 24, 0u);
    EXPECT_EQ(gSeen.rasterDuring, current);
    void* src = nullptr;
    void* dst = nullptr;
    RwRenderStateGet(rwRENDERSTATESRCBLEND, &src);
    RwRenderStateGet(rwRENDERSTATEDESTBLEND, &dst);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(src), static_cast<uintptr_t>(rwBLENDSRCALPHA));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(dst), static_cast<uintptr_t>(rwBLENDONE));
    EXPECT_EQ(HDR_brightening, 0);
    EXPECT_EQ(lastSetFBMSK >> 24, 0xFFu);

    plain->raster = own;
    draw(plain);
    EXPECT_EQ(gSeen.rasterDuring, own);

    // Through the kit: two strips, each one transform and one triangle strip.
    plain->renderCB = nullptr;
    testCamera cam(64, 64);
    RwCameraBeginUpdate(cam.camera);
    hostIm3DLogStart();
    zLightningRender();
    hostIm3DLogStop();
    RwCameraEndUpdate(cam.camera);
    size_t n = 0;
    const hostIm3DCall* calls = hostIm3DLogCalls(&n);
    int transforms = 0, strips = 0;
    for (size_t i = 0; i < n; i++) {
        transforms += calls[i].kind == HOST_IM3D_TRANSFORM;
        strips += calls[i].kind == HOST_IM3D_RENDER && calls[i].type == rwPRIMTYPETRISTRIP;
    }
    EXPECT_EQ(transforms, 2);
    EXPECT_EQ(strips, 2);
    RwRasterDestroy(current);
    RwRasterDestroy(own);
}

TEST_F(lightningTest, OneBoltDrawn) {
    ASSERT_TRUE(startKit());
    testCamera cam(64, 64);
    // The camera at the origin looks along +z.
    const xVec3 s = {-4, -1, 6}, e = {4, 1, 6};
    zLightning* bolt = add(s, e, ZLIGHTNING_NO_TIME_LIMIT);
    bolt->thickness = 1.5f;
    bolt->grow = 1.5f;
    RwRGBA black{0, 0, 0, 255};
    RwCameraClear(cam.camera, &black, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    RwCameraBeginUpdate(cam.camera);
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
    // No texture and vertex alpha on, so the picture depends only on the bolt's colours and alpha.
    RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, rwIntState(1));
    zLightningRender();
    RwCameraEndUpdate(cam.camera);
    // Lit along the bolt's middle, dark in the corners; blue above red as its colour says.
    const std::array<int, 4> mid = cam.pixel(32, 32);
    EXPECT_GT(mid[2], 0);
    EXPECT_GE(mid[2], mid[0]);
    EXPECT_EQ(cam.pixel(2, 2)[2], 0);
    EXPECT_EQ(cam.pixel(61, 61)[2], 0);
    expectGoldenPicture("lightning_bolt", cam.picture(), 64, 64);
}

// ---- Damage -----------------------------------------------------------------------------------

struct lightningDamageTest : lightningTest {
    // The player's matrix is the identity and its bound a 0.05 sphere, so a hit depends almost
    // only on the centre's place.
    xEnt player{};
    xModelInstance model{};
    xMat4x3 mat{};
    void SetUp() override {
        lightningTest::SetUp();
        mat.right = {1, 0, 0};
        mat.up = {0, 1, 0};
        mat.at = {0, 0, 1};
        model.Mat = &mat;
        player.model = &model;
        player.bound.type = XBOUND_TYPE_SPHERE;
        player.bound.sph.r = 0.05f;
        globals.player.ent = &player;
    }
    zLightning* hurting(float knock) {
        _tagLightningAdd r = request(&a, &b, ZLIGHTNING_NO_TIME_LIMIT);
        r.damagesPlayer = 1;
        r.knockBack = knock;
        return zLightningAdd(&r);
    }
    // Moves the player, then runs one 1/60 update and counts the damage calls.
    size_t hitsAt(const xVec3& p) {
        player.bound.sph.center = p;
        gDamage.clear();
        zLightningUpdate(1.0f / 60);
        return gDamage.size();
    }
};

TEST_F(lightningDamageTest, ThinBoxAlongTheBoltHurtsAndKnocksBack) {
    hurting(4.0f);
    // Along +x the box's right axis is -y and its up axis +z: 0.25 either side, 0.75 below
    // the line and 0.25 above it, from the start to the end.
    struct row {
        xVec3 p;
        size_t hits;
    };
    for (const row& r :
         {row{{5, 0, 0}, 1}, row{{5, 0, -0.65f}, 1}, row{{5, 0, 0.35f}, 0}, row{{5, 0.35f, 0}, 0},
          row{{29.9f, 0, 0}, 1}, row{{30.2f, 0, 0}, 0}, row{{-0.2f, 0, 0}, 0}})
        EXPECT_EQ(hitsAt(r.p), r.hits) << r.p.x << " " << r.p.y << " " << r.p.z;
    ASSERT_EQ(hitsAt({5, 0, 0}), 1u);
    EXPECT_EQ(gDamage[0].source, &player.base);
    EXPECT_EQ(gDamage[0].amount, 1u);
    // The knock is the facing times −4: at (0,0,1) gives (0,0,−4), and at (0.6,0.5,−0.8) gives
    // (−2.4,0,3.2), with y zeroed.
    expectVec(gDamage[0].knock, {0, 0, -4});
    mat.at = {0.6f, 0.5f, -0.8f};
    ASSERT_EQ(hitsAt({5, 0, 0}), 1u);
    expectVec(gDamage[0].knock, {-2.4f, 0, 3.2f});
}

TEST_F(lightningDamageTest, OnlyVisibleDamagingBoltsHurt) {
    // A bolt without damagesPlayer hurts no one.
    zLightning* plain = add(a, b, ZLIGHTNING_NO_TIME_LIMIT);
    EXPECT_EQ(hitsAt({5, 0, 0}), 0u);
    zLightningKill(plain);
    // A kept bolt whose time ran out is hidden and hurts no one.
    _tagLightningAdd r = request(&a, &b, ZLIGHTNING_KEEP, 0.5f);
    r.damagesPlayer = 1;
    zLightning* kept = zLightningAdd(&r);
    EXPECT_EQ(hitsAt({5, 0, 0}), 1u);
    // Once its 0.01 s runs out, the kept bolt stops being visible and stops hurting, but stays in
    // use.
    kept->time = 0.01f;
    EXPECT_EQ(hitsAt({5, 0, 0}), 0u);
    EXPECT_TRUE(kept->flags & ZLIGHTNING_IN_USE);
    EXPECT_EQ(hitsAt({5, 0, 0}), 0u);
}

// ---- The widget -------------------------------------------------------------------------------

void put(std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8)
        v.push_back(static_cast<uint8_t>(x >> s));
}
void putf(std::vector<uint8_t>& v, float f) {
    uint32_t x;
    std::memcpy(&x, &f, 4);
    put(v, x);
}

// Fields follow in record order: the id and header bytes, the hashed effect name, start (0,0,0)
// and end (10,0,0), colour 10, 20, 30, 40, thickness 0.5, knock-back 6, the start entity id, and
// the damage word last.
std::vector<uint8_t> widgetAsset(uint32_t id, uint32_t damages, uint32_t startEnt = 0) {
    std::vector<uint8_t> v;
    put(v, id);
    v.push_back(101);
    v.push_back(0);
    v.push_back(0);
    v.push_back(1);
    put(v, xStrHash("effect:Lightning"));
    put(v, 0);
    for (float f : {0.0f, 0.0f, 0.0f, 10.0f, 0.0f, 0.0f})
        putf(v, f);
    for (uint8_t c : {10, 20, 30, 40})
        v.push_back(c);
    putf(v, 0.5f); // thickness
    putf(v, 0);
    put(v, 0); // no texture
    put(v, 0);
    put(v, 0);
    putf(v, 6.0f); // knock-back
    put(v, 0);
    put(v, 0);
    put(v, 0);
    put(v, startEnt);
    put(v, 0);
    put(v, damages);
    return v;
}

struct lightningWidgetTest : lightningDamageTest {
    std::vector<zSceneObjSlot> slots = std::vector<zSceneObjSlot>(64);
    std::vector<uint8_t> bytes;
    zLightningWidget widget{};
    void SetUp() override {
        lightningDamageTest::SetUp();
        zSceneObjHashtableInit(slots.data(), static_cast<int32_t>(slots.size()));
    }
    void TearDown() override {
        zSceneObjHashtableExit();
        lightningDamageTest::TearDown();
    }
    // Clearing the widget first drops any bolt from a previous make. The kind is set after Init so
    // that zEntEvent reaches the lightning handler.
    void make(std::vector<uint8_t> asset) {
        bytes = std::move(asset);
        widget = {};
        zLightningWidget::Init(widget.base, xAssetView(bytes.data(), uint32_t(bytes.size())));
        widget.base.kind = &zLightningKind;
    }
    void send(uint32_t event) {
        // The event is forced so it arrives whatever the widget's enabled state.
        zEntEvent(nullptr, 0, &widget.base, event, nullptr, xParamWidget::none(), 0,
                  FORCE_EVENT_ALWAYS);
    }
};

TEST_F(lightningWidgetTest, StartAndStopEvents) {
    make(widgetAsset(0x1001, 1));
    send(38);
    zLightning* first = widget.bolt;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->owner, &widget);
    // A widget bolt carries the bits 0x51, a density of 3 that the record does not hold, and the
    // record's thickness, knock-back, colour and end.
    EXPECT_EQ(first->flags & 0x51u, 0x51u);
    EXPECT_FLOAT_EQ(first->density, 3.0f);
    EXPECT_FLOAT_EQ(first->thickness, 0.5f);
    EXPECT_FLOAT_EQ(first->knockBack, 6.0f);
    EXPECT_EQ(first->color[0], 10);
    EXPECT_EQ(first->color[2], 30);
    expectVec(first->end, {10, 0, 0});
    EXPECT_EQ(hitsAt({5, 0, 0}), 1u);

    // Started again: the first bolt ends before the second is made (in the same slot).
    zLightning* other = add(a, b, ZLIGHTNING_NO_TIME_LIMIT);
    // Event 587 restarts the bolt: the old one is freed before the new one is added, so the new
    // one takes the same lowest free slot, and only two bolts are in use.
    send(587);
    EXPECT_EQ(widget.bolt, first);
    EXPECT_NE(other, first);
    int inUse = 0;
    for (int i = 0; i < ZLIGHTNING_POOL_SIZE; i++)
        inUse += (sLightning[i].flags & ZLIGHTNING_IN_USE) != 0;
    EXPECT_EQ(inUse, 2);

    // Events 39 and 588 each stop the bolt, free its slot and clear widget.bolt.
    for (uint32_t stop : {39u, 588u}) {
        send(38);
        zLightning* bolt = widget.bolt;
        send(stop);
        EXPECT_EQ(widget.bolt, nullptr);
        EXPECT_FALSE(bolt->flags & ZLIGHTNING_IN_USE);
    }
    send(38);
    // Reset also clears the widget's pointer to its bolt.
    zLightningReset();
    EXPECT_EQ(widget.bolt, nullptr);
}

TEST_F(lightningWidgetTest, OnlyTheWordOneDamages) {
    // A damage word of 2 is not 1, so the bolt never damages.
    make(widgetAsset(0x1002, 2));
    send(38);
    ASSERT_NE(widget.bolt, nullptr);
    EXPECT_EQ(widget.bolt->damagesPlayer, 0);
    EXPECT_EQ(hitsAt({5, 0, 0}), 0u);
}

TEST_F(lightningWidgetTest, FollowsAStartEntityWithAModel) {
    xEnt carrier{};
    xModelInstance m{};
    xMat4x3 at{};
    at.pos = {0, 3, 0};
    m.Mat = &at;
    carrier.model = &m;
    carrier.base.id = 0x2001;
    carrier.base.baseFlags = XBASE_ENABLED | XBASE_IS_ENTITY;
    zSceneObjHashtableAdd(carrier.base.id, &carrier.base);
    make(widgetAsset(0x1003, 0, 0x2001));
    send(38);
    ASSERT_NE(widget.bolt, nullptr);
    // Each update moves the start to the carrier's model position while the end stays at the
    // record's (10,0,0).
    zLightningUpdate(0.0f);
    expectVec(widget.bolt->start, {0, 3, 0});
    at.pos = {1, 5, 2};
    zLightningUpdate(0.0f);
    expectVec(widget.bolt->start, {1, 5, 2});
    expectVec(widget.bolt->end, {10, 0, 0});
}

TEST_F(lightningWidgetTest, ShortAssetMakesNoBolt) {
    std::vector<uint8_t> v = widgetAsset(0x1004, 1);
    // Cut to 60 bytes, the record is rejected whole: no asset is kept and event 38 makes no bolt.
    v.resize(60);
    make(v);
    EXPECT_EQ(widget.asset, nullptr);
    send(38);
    EXPECT_EQ(widget.bolt, nullptr);
}

} // namespace
