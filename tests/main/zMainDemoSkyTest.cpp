// The demo's sky: the start makes the sky box a sky dome, which the scene's drawing draws
// first (before the level), centred on the camera, and never through the model buckets, also
// under the opening cutscene's camera. And the glass pane the cutscene looks past, which
// writes glow into the frame buffer's alpha channel: the glow's end-of-scene pass makes it
// bloom.
#include "core/camera/xCam.h"
#include "core/cutscene/xCutscene.h"
#include "core/debug/xTrace.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/render/xSkyDome.h"
#include "core/str/xString.h"
#include "game/scene/zScene.h"
#include "game/zCutsceneMgr.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRpRender.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwFrame.h"
#include "host/gfx/hostRwRaster.h"
#include "host/os/hostOS.h"
#include "main/zMain.h"
#include "testUtil.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

struct skyWatch {
    RpAtomic* atomic = nullptr;
    RxPipeline* pipe = nullptr;
    const char* step = "";   // the scene's pass running now
    bool levelDrawn = false; // this frame's level pass has begun
    int draws = 0;
    int drawsInSkyPass = 0;
    int drawsAfterLevel = 0;
    int drawsAwayFromCamera = 0;
    float worstOffset = 0.0f;
    int skyCount = -1;
    bool skyFirst = false;
    uint16_t modelFlags = 0xFFFF;
    int drawsInCutscene = 0;
    int drawsAwayFromCutsceneCamera = 0;
    float worstCutsceneOffset = 0.0f;
    // The picture of one frame of the cutscene just before the glow's end-of-scene pass and
    // just after it (RGBA, the frame buffer's alpha included).
    std::vector<uint8_t> beforeGlow, afterGlow;
    int width = 0, height = 0;
};
skyWatch sWatch;

// A frame of the cutscene where the camera looks past the pane (the README's frame 300).
constexpr uint32_t kBloomFrame = 300;

bool cutscenePlaying() {
    return globals.cmgr != nullptr && globals.cmgr->csn != nullptr && globals.cmgr->csn->ready != 0;
}

void copyFrame(std::vector<uint8_t>& to) {
    RwCamera* cam = RwCameraGetCurrentCamera();
    const RwRaster* r = cam != nullptr ? RwCameraGetRaster(cam) : nullptr;
    if (r == nullptr || r->pixels == nullptr)
        return;
    sWatch.width = r->width;
    sWatch.height = r->height;
    to.assign(r->pixels, r->pixels + size_t(r->width) * size_t(r->height) * 4);
}

void watchDraw(RpAtomic* atomic, hostAtomicDrawSetup* setup) {
    sWatch.draws++;
    if (std::strcmp(sWatch.step, "sky") == 0)
        sWatch.drawsInSkyPass++;
    if (sWatch.levelDrawn)
        sWatch.drawsAfterLevel++;
    RwCamera* cam = RwCameraGetCurrentCamera();
    RwFrame* at = RpAtomicGetFrame(atomic);
    if (cam != nullptr && RwCameraGetFrame(cam) != nullptr && at != nullptr) {
        const RwV3d c = RwFrameGetLTM(RwCameraGetFrame(cam))->pos;
        const RwV3d p = RwFrameGetLTM(at)->pos;
        const float off = std::fabs(c.x - p.x) + std::fabs(c.y - p.y) + std::fabs(c.z - p.z);
        sWatch.worstOffset = std::fmax(sWatch.worstOffset, off);
        if (off > 1e-3f)
            sWatch.drawsAwayFromCamera++;
        // Under the cutscene the camera drawn through is the cutscene's own.
        if (cutscenePlaying()) {
            sWatch.drawsInCutscene++;
            const xVec3 k = xCutscene_Camera()->mat.pos;
            const float koff = std::fabs(c.x - k.x) + std::fabs(c.y - k.y) + std::fabs(c.z - k.z);
            sWatch.worstCutsceneOffset = std::fmax(sWatch.worstCutsceneOffset, koff);
            if (koff > 1e-3f)
                sWatch.drawsAwayFromCutsceneCamera++;
        }
    }
    hostRpAtomicDraw(atomic, setup);
}

// Watches the scene's passes; once the sky object has its model, its drawing is watched.
void onStep(const char* step) {
    sWatch.step = step;
    if (std::strcmp(step, "sky") == 0) {
        sWatch.levelDrawn = false;
        if (sWatch.atomic == nullptr && globals.sceneCur != nullptr) {
            xBase* b = zSceneFindObject(xStrHash("SKY DOME"));
            if (b != nullptr && xBaseIsEntity(b)) {
                xEnt* e = xEntFromBase(b);
                if (e->model != nullptr && e->model->Atomic != nullptr) {
                    sWatch.atomic = e->model->Atomic;
                    sWatch.pipe = RxPipelineCreate();
                    hostRxPipelineSetRenderCallBack(sWatch.pipe, watchDraw);
                    RpAtomicSetPipeline(sWatch.atomic, sWatch.pipe);
                }
            }
        }
    } else if (std::strcmp(step, "world") == 0) {
        sWatch.levelDrawn = true;
    } else if (hostFrameCount() == kBloomFrame && cutscenePlaying()) {
        if (std::strcmp(step, "screen effects") == 0)
            copyFrame(sWatch.beforeGlow);
        else if (std::strcmp(step, "letter box") == 0)
            copyFrame(sWatch.afterGlow);
    }
}

void capture() {
    sWatch.skyCount = sSkyCount;
    if (xBase* b = zSceneFindObject(xStrHash("SKY DOME")); b != nullptr && xBaseIsEntity(b)) {
        xEnt* e = xEntFromBase(b);
        sWatch.skyFirst = sSkyCount > 0 && sSkyList[0].ent == e;
        if (e->model != nullptr)
            sWatch.modelFlags = e->model->Flags;
    }
}

// How far each pixel lies from the nearest pixel of `mask` (Chebyshev distance, capped).
std::vector<int> distanceFrom(const std::vector<bool>& mask, int w, int h, int cap) {
    std::vector<int> rows(mask.size(), cap), d(mask.size(), cap);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int dx = -cap; dx <= cap; dx++)
                if (x + dx >= 0 && x + dx < w && mask[size_t(y) * w + x + dx])
                    rows[size_t(y) * w + x] = std::min(rows[size_t(y) * w + x], std::abs(dx));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int dy = -cap; dy <= cap; dy++)
                if (y + dy >= 0 && y + dy < h)
                    d[size_t(y) * w + x] = std::min(
                        d[size_t(y) * w + x], std::max(std::abs(dy), rows[size_t(y + dy) * w + x]));
    return d;
}

} // namespace

TEST(zMainDemoSky, TheDomeIsDrawnFirstAtTheCameraAndNeverThroughTheBuckets) {
    QV27_NEEDS_DEMO();
    sWatch = {};
    xTraceSet(onStep);
    hostAddShutdownHook(capture);
    // Ends after the opening cutscene (frames 206 to 355), in play.
    runConsole({"-data=" QV27_DEMO_DIR, "-input=" QV27_DEMO_DIR "/DEMO.PAD", "-frames=400"},
               [](int argc, char** argv) { zMain(argc, argv); });
    xTraceSet(nullptr);

    ASSERT_NE(sWatch.atomic, nullptr) << "no sky object in the demo scene";
    EXPECT_EQ(sWatch.skyCount, 1);
    EXPECT_TRUE(sWatch.skyFirst);
    EXPECT_EQ(sWatch.modelFlags & XMODEL_BOUNDED, 0); // out of the buckets
    // Drawn once a frame, always in the sky pass before the level, at the camera.
    EXPECT_GT(sWatch.draws, 50);
    EXPECT_EQ(sWatch.drawsInSkyPass, sWatch.draws);
    EXPECT_EQ(sWatch.drawsAfterLevel, 0);
    EXPECT_EQ(sWatch.drawsAwayFromCamera, 0) << "up to " << sWatch.worstOffset << " away";
}

TEST(zMainDemoSky, UnderTheCutsceneTheDomeIsDrawnAndThePaneBlooms) {
    QV27_NEEDS_DEMO();
    sWatch = {};
    xTraceSet(onStep);
    // Ends in the opening cutscene (frames 206 to 355), just after the frame of the pane.
    runConsole({"-data=" QV27_DEMO_DIR, "-input=" QV27_DEMO_DIR "/DEMO.PAD",
                "-frames=" + std::to_string(kBloomFrame + 2)},
               [](int argc, char** argv) { zMain(argc, argv); });
    xTraceSet(nullptr);

    // Some 90 frames of the cutscene, the dome drawn in each, where its camera stands.
    ASSERT_NE(sWatch.atomic, nullptr) << "no sky object in the demo scene";
    EXPECT_GT(sWatch.drawsInCutscene, 80);
    EXPECT_EQ(sWatch.drawsInSkyPass, sWatch.draws);
    EXPECT_EQ(sWatch.drawsAfterLevel, 0);
    EXPECT_EQ(sWatch.drawsAwayFromCamera, 0) << "up to " << sWatch.worstOffset << " away";
    EXPECT_EQ(sWatch.drawsAwayFromCutsceneCamera, 0)
        << "up to " << sWatch.worstCutsceneOffset << " from the cutscene's camera";

    // The pane: where the frame buffer's alpha channel holds more than the background glow
    // (10) when the scene is drawn. Blended with two thirds of its colour, it writes about
    // 117 there.
    const std::vector<uint8_t>& before = sWatch.beforeGlow;
    const std::vector<uint8_t>& after = sWatch.afterGlow;
    ASSERT_FALSE(before.empty()) << "frame " << kBloomFrame << " was not drawn in the cutscene";
    ASSERT_EQ(after.size(), before.size());
    const int w = sWatch.width, h = sWatch.height;
    std::vector<bool> pane(size_t(w) * h);
    size_t panePixels = 0;
    for (size_t i = 0; i < pane.size(); i++) {
        pane[i] = before[i * 4 + 3] >= 64;
        panePixels += pane[i] ? 1 : 0;
    }
    EXPECT_GT(panePixels, size_t(w) * h / 10) << "the pane is not in view";
    EXPECT_LT(panePixels, size_t(w) * h / 2);

    // The bloom adds light on the pane (about 150 over the three channels) and in a halo
    // round it (about 10 within 6 pixels of its edge), and none farther than 64 pixels off,
    // where only the background glow lies.
    const std::vector<int> away = distanceFrom(pane, w, h, 64);
    double onPane = 0, halo = 0, far = 0;
    size_t nPane = 0, nHalo = 0, nFar = 0;
    int darker = 0;
    for (size_t i = 0; i < pane.size(); i++) {
        int rise = 0;
        for (int c = 0; c < 3; c++) {
            rise += after[i * 4 + c] - before[i * 4 + c];
            darker += after[i * 4 + c] < before[i * 4 + c] ? 1 : 0;
        }
        if (away[i] == 0) {
            onPane += rise;
            nPane++;
        } else if (away[i] <= 6) {
            halo += rise;
            nHalo++;
        } else if (away[i] >= 64) {
            far += rise;
            nFar++;
        }
    }
    ASSERT_GT(nHalo, 0u);
    ASSERT_GT(nFar, 0u);
    EXPECT_EQ(darker, 0) << "the bloom only adds";
    EXPECT_GT(onPane / nPane, 60.0);
    EXPECT_GT(halo / nHalo, 5.0);
    EXPECT_LT(far / nFar, 1.0);
}
