// The bosses' health meter: where its frame and units lie, their colours and texture
// coordinates.
#include "game/enemy/zNMEHealthMeter.h"

#include <gtest/gtest.h>

namespace {

using NMEHealthMeter::MeterData;
using NMEHealthMeter::MeterQuad;

struct meter {
    MeterData m;
    MeterQuad q[64];
    int32_t n = 0;
    meter(int32_t u1, int32_t u2, int32_t u3, int32_t f1, int32_t f2, int32_t f3) {
        m.units[0] = u1;
        m.units[1] = u2;
        m.units[2] = u3;
        m.filled[0] = f1;
        m.filled[1] = f2;
        m.filled[2] = f3;
        n = m.Layout(q, 64);
    }
    int32_t count(int32_t raster) const {
        int32_t k = 0;
        for (int32_t i = 0; i < n; i++)
            k += q[i].raster == raster ? 1 : 0;
        return k;
    }
    // The i-th quad of that raster slot.
    const MeterQuad& of(int32_t raster, int32_t i) const {
        for (int32_t j = 0; j < n; j++)
            if (q[j].raster == raster && i-- == 0)
                return q[j];
        return q[0];
    }
};

TEST(NMEHealthMeterTest, BarsAreAsLongAsTheirUnits) {
    meter m(8, 12, 12, 0, 0, 0);
    // 0 filled everywhere: the icon, three bodies, two caps and two separators only.
    EXPECT_EQ(m.n, 8);
    EXPECT_EQ(m.count(NMEHealthMeter::RAST_UNIT), 0);
    const MeterQuad& icon = m.of(NMEHealthMeter::RAST_ICON, 0);
    EXPECT_FLOAT_EQ(icon.rect[0], -0.381f);
    EXPECT_FLOAT_EQ(icon.rect[2], 0.175f);
    EXPECT_FLOAT_EQ(icon.uv0[0], 1.0f); // mirrored
    // Bodies of bar 3, 2, 1 in that order: 0.162, 0.162, 0.108 long.
    const float lengths[3] = {0.162f, 0.162f, 0.108f};
    const float cursors[3] = {-0.206f, -0.004f, 0.198f};
    for (int32_t i = 0; i < 3; i++) {
        const MeterQuad& body = m.of(NMEHealthMeter::RAST_BODY, i);
        EXPECT_NEAR(body.rect[2], lengths[i], 1e-6f) << i;
        EXPECT_NEAR(body.x, cursors[i], 1e-6f) << i;
        EXPECT_FLOAT_EQ(body.rect[0], 0.04f);
        EXPECT_FLOAT_EQ(body.rect[1], -0.41f);
        EXPECT_FLOAT_EQ(body.rect[3], 0.08f);
    }
    // Bar 3's end cap sits before it, mirrored; bar 1's after it, 0.04 + 0.0135 * 8 past
    // its cursor.
    const MeterQuad& capStart = m.of(NMEHealthMeter::RAST_CAP, 0);
    EXPECT_FLOAT_EQ(capStart.rect[0], 0.0f);
    EXPECT_FLOAT_EQ(capStart.uv0[0], 1.0f);
    const MeterQuad& capEnd = m.of(NMEHealthMeter::RAST_CAP, 1);
    EXPECT_NEAR(capEnd.x, 0.198f, 1e-6f);
    EXPECT_NEAR(capEnd.rect[0], 0.148f, 1e-6f);
    EXPECT_FLOAT_EQ(capEnd.uv0[0], 0.0f);
    EXPECT_EQ(m.count(NMEHealthMeter::RAST_SEP), 2);
    EXPECT_NEAR(m.of(NMEHealthMeter::RAST_SEP, 0).rect[0], 0.202f, 1e-6f);
}

TEST(NMEHealthMeterTest, UnitsRunInTheBarsGradients) {
    meter m(8, 12, 12, 8, 6, 3);
    ASSERT_EQ(m.count(NMEHealthMeter::RAST_UNIT), 17);
    // Bar 3 first: red to orange over 12 units, starting 0.04 past the cursor.
    const MeterQuad& u30 = m.of(NMEHealthMeter::RAST_UNIT, 0);
    EXPECT_NEAR(u30.rect[0], -0.166f, 1e-6f);
    EXPECT_FLOAT_EQ(u30.rect[1], -0.44f);
    EXPECT_NEAR(u30.rect[2], 0.0135f + 0.02f / 12.0f, 1e-7f);
    EXPECT_FLOAT_EQ(u30.rect[3], 0.02f);
    EXPECT_EQ(u30.c0.r, 255);
    EXPECT_EQ(u30.c0.g, 0);
    EXPECT_EQ(u30.c1.g, 14); // 170 / 12 truncated
    EXPECT_FLOAT_EQ(u30.uv0[1], 0.5f);
    EXPECT_FLOAT_EQ(u30.uv1[0], 1.0f);
    EXPECT_FLOAT_EQ(u30.uv1[1], 0.625f); // 0.5 + 0.5 * 3 / 12
    const MeterQuad& u31 = m.of(NMEHealthMeter::RAST_UNIT, 1);
    EXPECT_NEAR(u31.rect[0], -0.166f + 0.0135f + 0.02f / 12.0f, 1e-6f);
    EXPECT_EQ(u31.c0.g, 14);
    EXPECT_EQ(u31.c1.g, 28); // 170 * 2 / 12 = 28.33
    // Bar 2: orange to yellow-green, units 0.0135 + 0.04 / 12 wide from 0.02 past its cursor.
    const MeterQuad& u20 = m.of(NMEHealthMeter::RAST_UNIT, 3);
    EXPECT_NEAR(u20.rect[0], -0.004f + 0.02f, 1e-6f);
    EXPECT_NEAR(u20.rect[2], 0.0135f + 0.04f / 12.0f, 1e-7f);
    EXPECT_EQ(u20.c0.r, 255);
    EXPECT_EQ(u20.c0.g, 170);
    EXPECT_EQ(u20.c1.r, 248); // 255 - 85 / 12 = 247.9, truncated toward zero: 255 - 7
    EXPECT_EQ(u20.c1.g, 177); // 170 + 85 / 12 = 177.08
    EXPECT_FLOAT_EQ(u20.uv1[1], 0.75f);
    // Bar 1 full: yellow-green to green, its last unit ends on green.
    const MeterQuad& u17 = m.of(NMEHealthMeter::RAST_UNIT, 16);
    EXPECT_EQ(u17.c1.r, 0);
    EXPECT_EQ(u17.c1.g, 255);
    EXPECT_EQ(u17.c1.b, 0);
    EXPECT_EQ(u17.c1.a, 255);
    EXPECT_FLOAT_EQ(u17.uv1[1], 1.0f);
}

TEST(NMEHealthMeterTest, ABarOfNoUnitsDrawsNoUnits) {
    // It would divide by its 0 units.
    MeterQuad q[8];
    EXPECT_EQ(MeterData::LayoutInner(q, 8, 0.0f, 3, 0, 1), 0);
    meter m(0, 12, 12, 5, 0, 0);
    EXPECT_EQ(m.count(NMEHealthMeter::RAST_UNIT), 0);
    EXPECT_FLOAT_EQ(m.of(NMEHealthMeter::RAST_BODY, 2).rect[2], 0.0f);
}

} // namespace
