// The immediate-mode light kit: a light kit turned into two blocks of four directional lights
// and an ambient colour, and the colour of a vertex from its normal.
#include "game/render/IMLightKit.h"

#include "core/math/xVec3.h"
#include "core/model/xLightKit.h"
#include "host/gfx/hostRpWorld.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

namespace {

struct kitLight {
    uint32_t type;
    float colour[3];
    float at[3];
};

// A "LKIT" asset: 16 bytes of header (the count at byte 8), then 96 bytes per light.
std::vector<uint8_t> kitAsset(const std::vector<kitLight>& lights) {
    std::vector<uint8_t> bytes(16 + 96 * lights.size(), 0);
    auto put = [&](size_t off, uint32_t v) {
        for (int i = 0; i < 4; i++)
            bytes[off + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    auto putf = [&](size_t off, float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        put(off, v);
    };
    put(8, static_cast<uint32_t>(lights.size()));
    for (size_t i = 0; i < lights.size(); i++) {
        const size_t r = 16 + 96 * i;
        put(r, lights[i].type);
        for (int k = 0; k < 3; k++)
            putf(r + 4 + 4 * k, lights[i].colour[k]);
        putf(r + 16, 1.0f);
        // `at` is the way the light shines; the record holds it reversed (its light's frame
        // looks along the negated record), with right and up a right-handed set around it.
        const xVec3 at = {-lights[i].at[0], -lights[i].at[1], -lights[i].at[2]};
        xVec3 up = std::abs(at.y) > 0.9f ? xVec3{0, 0, 1} : xVec3{0, 1, 0};
        xVec3 right = {};
        xVec3Cross(&right, &up, &at);
        xVec3Normalize(&right, &right);
        xVec3Cross(&up, &at, &right);
        const float* rows[3] = {&right.x, &up.x, &at.x};
        for (int row = 0; row < 3; row++)
            for (int k = 0; k < 3; k++)
                putf(r + 20 + 16 * row + 4 * k, rows[row][k]);
    }
    return bytes;
}

class IMLightKitTest : public ::testing::Test {
  protected:
    RpWorld* world = nullptr;
    std::deque<std::vector<uint8_t>> assets;

    void SetUp() override {
        const RwBBox box = {{10, 10, 10}, {-10, -10, -10}};
        world = RpWorldCreate(&box);
        xLightKit_Enable(nullptr, world);
    }
    void TearDown() override {
        xLightKit_Enable(nullptr, world);
        for (auto& a : assets)
            xLightKit_Destroy(reinterpret_cast<xLightKit*>(a.data()));
        RpWorldDestroy(world);
    }
    xLightKit* kit(const std::vector<kitLight>& lights) {
        assets.push_back(kitAsset(lights));
        auto& a = assets.back();
        return xLightKit_Prepare(a.data(), static_cast<uint32_t>(a.size()));
    }
    static void light(const IMLightKit& lk, xVec3 n, int r, int g, int b) {
        unsigned char cr = 1, cg = 1, cb = 1;
        IMLightKitLight(&lk, &n, &cr, &cg, &cb);
        EXPECT_EQ(cr, r) << n.x << ' ' << n.y << ' ' << n.z;
        EXPECT_EQ(cg, g);
        EXPECT_EQ(cb, b);
    }
};

TEST_F(IMLightKitTest, AmbientAloneGivesTheAmbientColourForAnyNormal) {
    xLightKit* k = kit({{1, {0.2f, 0.4f, 0.6f}, {0, 0, 1}}, {1, {0.2f, 0.0f, 0.2f}, {0, 0, 1}}});
    ASSERT_NE(k, nullptr);
    IMLightKit lk;
    IMLightKitSetup(&lk, k);
    // 255 * 0.4 = 102, 255 * 0.4 = 102, 255 * 0.8 = 204 (the two ambients summed).
    for (const xVec3 n : {xVec3{0, 1, 0}, xVec3{0, -1, 0}, xVec3{1, 0, 0}, xVec3{0, 0, 0}})
        light(lk, n, 102, 102, 204);
}

TEST_F(IMLightKitTest, AWhiteLightHeadOnGivesWhiteAndChannelsClampAt255) {
    // The light shines along +z: a normal towards it is -z.
    xLightKit* k = kit({{2, {1, 1, 1}, {0, 0, 1}}});
    ASSERT_NE(k, nullptr);
    IMLightKit lk;
    IMLightKitSetup(&lk, k);
    light(lk, {0, 0, -1}, 255, 255, 255);
    light(lk, {0, 0, 1}, 0, 0, 0);        // facing away: nothing, no ambient
    light(lk, {0, 1, 0}, 0, 0, 0);        // edge on
    light(lk, {0, 0, -2}, 255, 255, 255); // not normalised: 510, clamped

    xLightKit* k2 = kit({{2, {0.5f, 0.5f, 0.5f}, {0, 0, 1}}, {1, {0.1f, 0.2f, 0.3f}, {0, 0, 1}}});
    ASSERT_NE(k2, nullptr);
    IMLightKitSetup(&lk, k2);
    // Ambient 25.5, 51, 76.5 plus half of 127.5 at 60 degrees: truncated.
    light(lk, {0, 0.8660254f, -0.5f}, 89, 114, 140);
    light(lk, {0, 0, 1}, 25, 51, 76); // away from the light: the ambient colour
}

TEST_F(IMLightKitTest, AFifthDirectionalLightFillsTheSecondBlockAndANinthIsIgnored) {
    std::vector<kitLight> five(4, kitLight{2, {0.1f, 0.1f, 0.1f}, {0, -1, 0}});
    five.push_back({2, {0.2f, 0.0f, 0.0f}, {0, 0, 1}});
    xLightKit* k = kit(five);
    ASSERT_NE(k, nullptr);
    IMLightKit lk;
    IMLightKitSetup(&lk, k);
    EXPECT_EQ(lk.count2, 1u);
    light(lk, {0, 1, 0}, 102, 102, 102); // the four from above: 4 * 25.5
    light(lk, {0, 0, -1}, 51, 0, 0);     // the fifth alone

    std::vector<kitLight> nine(8, kitLight{2, {0.1f, 0.1f, 0.1f}, {0, -1, 0}});
    nine.push_back({2, {1, 1, 1}, {0, 0, 1}});
    xLightKit* k9 = kit(nine);
    ASSERT_NE(k9, nullptr);
    IMLightKitSetup(&lk, k9);
    EXPECT_EQ(lk.count2, 4u);
    light(lk, {0, 1, 0}, 204, 204, 204);
    light(lk, {0, 0, -1}, 0, 0, 0); // the ninth light adds nothing
}

} // namespace
