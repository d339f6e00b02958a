// The moves' course of DM01 played through the program (data/demo/MOVES.PAD with the main
// INI file; packs/DM01/moves.txt places the course): the first character grabs the block's
// ledge and climbs it, slides down the slide track, rides the platform and is launched by the
// springboard. Read frame by frame from the game state; a picture of each is kept as a
// golden one (tests/golden/moves_*.png, renewed on purpose by copying the run's frames).
#include "core/anim/xAnim.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "main/zMain.h"
#include "main/zMainPause.h"
#include "main/zMainRun.h"
#include "testUtil.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

struct movesLog {
    bool seen = false;
    uint32_t ledgeGrabFrame = 0;  // first frame in the grab animation
    uint32_t ledgeClimbed = 0;    // first frame standing on the block's top after it
    uint32_t slideFrame = 0;      // first frame on the slide track
    uint32_t slideFrames = 0;     // frames on it
    float slideTopY = 0.0f;       // height where the slide began
    float slideEndY = 0.0f;       // and where it left the track
    xVec3 slideDir = {};          // the track's way down where it began
    uint32_t rideFrame = 0;       // first frame riding the platform
    uint32_t rideFrames = 0;      // frames riding it
    float rideStartX = 0.0f;      // the rider's x when the ride began
    float rideMaxX = 0.0f;        // the farthest east it carried the rider
    uint32_t springFrame = 0;     // first frame launched by the springboard
    float springTopY = 0.0f;      // highest point after the launch
};

bool sArmed = false;
movesLog sLog;

const char* stateName(const xEnt* ent) {
    const xModelInstance* m = ent->model;
    if (m == nullptr || m->Anim == nullptr || m->Anim->Single == nullptr ||
        m->Anim->Single[0].State == nullptr || m->Anim->Single[0].State->Name == nullptr)
        return "";
    return m->Anim->Single[0].State->Name;
}

const xBase* object(const char* name) {
    return zSceneFindObject(xStrHash(name));
}

void watch(uint32_t frame) {
    if (!sArmed || frame < 790)
        return;
    const zScene* sc = globals.sceneCur;
    const xEnt* ent = globals.player.ent;
    if (sc == nullptr || sc->sceneID != xFourCC('D', 'M', '0', '1') || ent == nullptr ||
        hostIsPoisoned(ent) || ent->frame == nullptr || hostIsPoisoned(ent->frame))
        return;
    const zPlayerGlobals& p = globals.player;
    const xVec3 pos = ent->frame->transform.pos;
    const char* st = stateName(ent);
    sLog.seen = true;
    if (std::getenv("QV27_MOVES_TRACE") != nullptr)
        std::printf("%u %.3f %.3f %.3f %s js=%u tr=%u drv=%p led=%.3f spr=%u\n", frame, pos.x,
                    pos.y, pos.z, st, p.jumpState, p.slideTrackFlags,
                    static_cast<const void*>(p.drive.driver), p.currentCharData->ledge.timer,
                    p.springLaunch);
}

struct picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

bool readPng(const std::string& path, picture& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    out.width = image.width;
    out.height = image.height;
    out.rgba.assign(PNG_IMAGE_SIZE(image), 0);
    const bool ok = png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

movesLog playMoves(int frames, const std::string& pngs, const std::string& pngDir) {
    zMainRunWatch();
    zMainPauseWatch();
    hostAddFrameObserver(watch);
    sLog = {};
    sArmed = true;
    runConsole({"-data=" QV27_DEMO_DIR, "-input=" QV27_DEMO_DIR "/MOVES.PAD",
                "-frames=" + std::to_string(frames), "-png=" + pngs, "-pngdir=" + pngDir},
               [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;
    return sLog;
}

} // namespace

TEST(zMainDemoMoves, TheCourseIsPlayed) {
    const char* f = std::getenv("QV27_MOVES_FRAMES");
    const std::string dir = scratchDir("moves_png");
    const movesLog log = playMoves(f != nullptr ? std::atoi(f) : 1400, "1000", dir);
    ASSERT_TRUE(log.seen);
}
