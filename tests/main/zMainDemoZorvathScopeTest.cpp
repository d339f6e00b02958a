// Zorvath's scope view as the program draws it: ZORVATH.PAD played into the point-of-view
// phase (ZORVATH.INI boots DZ01), the frame of the charge written as a picture. The boss's
// view model stands at his beam's frame in front of the point-of-view camera, and its
// porthole shows the 128 x 128 picture of the arena from his eye: the points of the porthole
// disc, carried through the main camera onto the screen, hold the picture's pixels at the
// disc's (mirrored) texture coordinates, and the porthole's material still shows the picture
// after the frame's bucket pass.
#include "core/math/xMath3.h"
#include "game/boss/zNMEZorvath.h"
#include "game/boss/zNMEZorvathRender.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRpWorld.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwFrame.h"
#include "host/gfx/hostRwIm3D.h"
#include "host/gfx/hostRwMatrix.h"
#include "host/gfx/hostRwRaster.h"
#include "testGolden.h"
#include "zMainDemoWatch.h"
#include "zMainDrawFrom.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

constexpr uint32_t kFrame = 1740; // the charge
// The view model's porthole: a disc of this radius, this far out along the beam.
constexpr float kDiscRadius = 0.64f, kDiscOut = 6.0f;
constexpr int kPicture = 128;

struct sample {
    float sx, sy; // on the screen
    int px, py;   // in the scope picture
    bool inFront;
};

struct scopeLog {
    bool seen = false;
    uint32_t state = 0;
    bool scopeOn = false;
    bool portholeShowsPicture = false;
    std::vector<uint8_t> picture;
    std::vector<sample> samples;
};

bool sArmed = false;
scopeLog sLog;

void watch(uint32_t frame) {
    if (!sArmed || frame != kFrame)
        return;
    const zScene* sc = globals.sceneCur;
    zNMEZorvath* z = Zorvath::me;
    const RwCamera* cam = globals.camera.render_camera;
    if (sc == nullptr || sc->sceneID != xFourCC('D', 'Z', '0', '1') || z == nullptr ||
        cam == nullptr)
        return;
    sLog.seen = true;
    sLog.state = z->state;
    sLog.scopeOn = Zorvath::ScopeViewOn(z->state, z->state_time, z->cfg->scope_time_limit);
    const ZorvathRenderData& r = z->render;
    const RpAtomic* porthole = r.view_atomics[2];
    if (porthole != nullptr && porthole->geometry != nullptr &&
        porthole->geometry->matList.numMaterials > 0)
        sLog.portholeShowsPicture =
            porthole->geometry->matList.materials[0]->texture == r.view_texture.texture &&
            r.view_texture.texture != nullptr;
    const RwRaster* pic = r.view_texture.raster;
    if (pic == nullptr || pic->pixels == nullptr || pic->width != kPicture ||
        pic->height != kPicture)
        return;
    sLog.picture.assign(pic->pixels, pic->pixels + kPicture * kPicture * 4);

    // The main camera's frame and mapping onto the screen.
    RwMatrix* ltm = RwFrameGetLTM(RwCameraGetFrame(const_cast<RwCamera*>(cam)));
    hostCamProjection proj;
    hostRwCamProjectionSet(proj, cam);
    const xMat4x3& b = z->beam_mat; // the scope offset is (0, 0, 0)
    const float k = 0.6f * kDiscRadius;
    const float pts[][2] = {{k, k},
                            {-k, k},
                            {k, -k},
                            {-k, -k},
                            {0.5f * k, 0.8f * k},
                            {-0.8f * k, 0.5f * k},
                            {0.5f * k, -0.8f * k},
                            {-0.8f * k, -0.5f * k}};
    for (const auto& p : pts) {
        const xVec3 w = b.pos + b.right * p[0] + b.up * p[1] + b.at * kDiscOut;
        const RwV3d d = {w.x - ltm->pos.x, w.y - ltm->pos.y, w.z - ltm->pos.z};
        hostCamVertex c{};
        c.x = RwV3dDotProduct(&d, &ltm->right);
        c.y = RwV3dDotProduct(&d, &ltm->up);
        c.z = RwV3dDotProduct(&d, &ltm->at);
        const hostRenderVertex s = hostRwCamProject(proj, c);
        // The disc's texture coordinates, u mirrored once by the boss's set-up.
        const float u = 1.0f - (0.5f + 0.5f * p[0] / kDiscRadius);
        const float v = 0.5f - 0.5f * p[1] / kDiscRadius;
        sLog.samples.push_back({s.x, s.y, static_cast<int>(u * kPicture),
                                static_cast<int>(v * kPicture), hostRwCamOutcode(proj, c) == 0});
    }
}

} // namespace

TEST(zMainDemoZorvathScope, ThePortholeShowsTheBossEyesPictureInThePointOfViewPhase) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("zorvath_scope_png");
    sLog = {};
    drawFrom(kFrame - kDrawLead, kFrame);
    zMainRunWatch();
    hostAddFrameObserver(watch);
    sArmed = true;
    const std::vector<std::string> args = {"-data=" QV27_DEMO_DIR,
                                           "-ini=ZORVATH.INI",
                                           "-input=" QV27_DEMO_DIR "/ZORVATH.PAD",
                                           "-frames=" + std::to_string(kFrame + 1),
                                           "-png=" + std::to_string(kFrame),
                                           "-pngdir=" + dir};
    runConsole(args, [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;

    ASSERT_TRUE(sLog.seen) << "DZ01 was not playing at frame " << kFrame;
    EXPECT_EQ(sLog.state, uint32_t(ZORV_POV_CHARGE));
    ASSERT_TRUE(sLog.scopeOn);
    EXPECT_TRUE(sLog.portholeShowsPicture);
    ASSERT_EQ(sLog.picture.size(), size_t(kPicture * kPicture * 4));
    pngPicture shot;
    char name[32];
    std::snprintf(name, sizeof name, "/frame%06u.png", kFrame);
    ASSERT_TRUE(readPng(dir + name, shot));
    int matching = 0;
    for (const sample& s : sLog.samples) {
        SCOPED_TRACE(std::to_string(s.sx) + ", " + std::to_string(s.sy));
        ASSERT_TRUE(s.inFront) << "the porthole is outside the point-of-view camera's view";
        const int x = static_cast<int>(s.sx), y = static_cast<int>(s.sy);
        ASSERT_TRUE(x >= 0 && y >= 0 && x < int(shot.width) && y < int(shot.height));
        const uint8_t* scr = &shot.rgba[(size_t(y) * shot.width + x) * 4];
        const uint8_t* pic = &sLog.picture[(size_t(s.py) * kPicture + s.px) * 4];
        bool same = true;
        for (int ch = 0; ch < 3; ch++)
            same = same && std::abs(int(scr[ch]) - int(pic[ch])) <= 24;
        matching += same;
    }
    // Filtering and the point's rounding may land a sample on an edge of the picture.
    EXPECT_GE(matching, 6) << "the porthole does not show the scope picture";
}
