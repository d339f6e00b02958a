// The demo's sky: the start makes the sky box a sky dome, which the scene's drawing draws
// first (before the level), centred on the camera, and never through the model buckets.
#include "core/debug/xTrace.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/render/xSkyDome.h"
#include "core/str/xString.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRpRender.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwFrame.h"
#include "host/os/hostOS.h"
#include "main/zMain.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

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
};
skyWatch sWatch;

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

} // namespace

TEST(zMainDemoSky, TheDomeIsDrawnFirstAtTheCameraAndNeverThroughTheBuckets) {
    sWatch = {};
    xTraceSet(onStep);
    hostAddShutdownHook(capture);
    // Ends after the opening cutscene (frames 206 to 325), in play.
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
