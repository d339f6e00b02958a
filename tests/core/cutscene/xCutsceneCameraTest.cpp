#include "core/cutscene/xCutscene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(uint8_t(v >> s));
}
void putF(std::vector<uint8_t>& out, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    put32(out, u);
}

// A key turned `deg` degrees about the vertical, as the exporter stores it (right and
// forward negated).
void putKey(std::vector<uint8_t>& out, uint32_t frame, float deg, float x, float aperture,
            float focal) {
    const float t = deg * 3.14159265f / 180.0f;
    put32(out, frame);
    for (float v : {-std::cos(t), 0.0f, std::sin(t), 0.0f, 1.0f, 0.0f, -std::sin(t), 0.0f,
                    -std::cos(t), x, 0.0f, 0.0f, aperture, 0.0f, focal})
        putF(out, v);
}

std::vector<uint8_t> track(uint32_t count) {
    std::vector<uint8_t> out;
    put32(out, count);
    putKey(out, 10, 0.0f, 0.0f, 1.0f, 12.7f);
    putKey(out, 11, 90.0f, 10.0f, 1.0f, 12.7f * std::sqrt(3.0f));
    return out;
}

TEST(xCutsceneCamera, BlendsTheKeysAroundTheFrame) {
    std::vector<uint8_t> t = track(2);
    xAssetView v(t.data(), uint32_t(t.size()));
    xMat4x3 m;
    float fov;
    ASSERT_TRUE(xCutsceneCameraEval(v, 10.5f / 30.0f, &m, &fov));
    const float h = std::sqrt(0.5f);
    EXPECT_NEAR(m.right.x, h, 1e-4f);
    EXPECT_NEAR(m.right.z, -h, 1e-4f);
    EXPECT_NEAR(m.at.x, h, 1e-4f);
    EXPECT_NEAR(m.at.z, h, 1e-4f);
    EXPECT_NEAR(m.up.y, 1.0f, 1e-4f);
    EXPECT_NEAR(m.pos.x, 5.0f, 1e-3f);
    EXPECT_NEAR(fov, 2.0f * std::atan2(12.7f, 12.7f * (1.0f + std::sqrt(3.0f)) / 2.0f), 1e-4f);

    // Before the first key: the first key; past the last: the last.
    ASSERT_TRUE(xCutsceneCameraEval(v, 0.0f, &m, &fov));
    EXPECT_NEAR(m.pos.x, 0.0f, 1e-4f);
    EXPECT_NEAR(fov, 3.14159265f / 2.0f, 1e-4f);
    ASSERT_TRUE(xCutsceneCameraEval(v, 1.0f, &m, &fov));
    EXPECT_NEAR(m.pos.x, 10.0f, 1e-4f);
    EXPECT_NEAR(m.at.x, 1.0f, 1e-4f);
    EXPECT_NEAR(fov, 3.14159265f / 3.0f, 1e-4f);
}

TEST(xCutsceneCamera, RefusesTracksThatDoNotFit) {
    xMat4x3 m;
    float fov = -1.0f;
    for (uint32_t count : {0u, 3u, 0x04000000u, 0xFFFFFFFFu}) {
        std::vector<uint8_t> t = track(count);
        EXPECT_FALSE(xCutsceneCameraEval(xAssetView(t.data(), uint32_t(t.size())), 0.4f, &m, &fov))
            << count;
    }
    std::vector<uint8_t> shortPayload = {0, 0};
    EXPECT_FALSE(xCutsceneCameraEval(xAssetView(shortPayload.data(), 2), 0.4f, &m, &fov));
    EXPECT_EQ(fov, -1.0f);
    // One key: the camera stands on it.
    std::vector<uint8_t> one = track(1);
    ASSERT_TRUE(xCutsceneCameraEval(xAssetView(one.data(), 4 + 64), 5.0f, &m, &fov));
    EXPECT_NEAR(m.pos.x, 0.0f, 1e-4f);
}

} // namespace
