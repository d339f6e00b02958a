#include "core/cutscene/xCutscene.h"

#include "core/camera/xCam.h"
#include "host/os/hostOS.h"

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

// A run switched off after a cutscene leaves the cutscene camera where its last track put it,
// and the view it took over when it started. The next power-on makes the camera anew: that
// run's first cutscene frame, before a track moves it, shows the camera as a run of its own
// has it, and its stop gives back no view of the run before.
TEST(xCutsceneCamera, APowerOnForgetsTheViewsOfTheRunBefore) {
    xCam* cam = xCutscene_Camera();
    cam->mat = {};
    cam->mat.right = {1, 0, 0};
    cam->mat.up = {0, 1, 0};
    cam->mat.at = {0, 0, 1};
    cam->mat.pos = {12.0f, 3.0f, -40.0f};
    cam->fov = 1.2f;
    cam->start();                      // takes that view over
    cam->mat.pos = {5.0f, 1.0f, 2.0f}; // the last track's

    OSInit();
    const xMat4x3 made{};
    EXPECT_EQ(std::memcmp(&cam->mat, &made, sizeof made), 0);
    EXPECT_EQ(cam->fov, 0.0f);
    EXPECT_FALSE(cam->running());
    cam->stop();
    EXPECT_EQ(std::memcmp(&cam->mat, &made, sizeof made), 0);
}

} // namespace
