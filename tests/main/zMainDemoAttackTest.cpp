// The attacks' corner of DM01 played through the program (data/demo/ATTACK.PAD with
// ATTACK.INI, which grants the bubble spin and the bubble bash): the bash, rising, pushes the
// hanging boulder away, and the spin that follows plays out. Read frame by frame from the
// game state; the picture of the bash under way is kept as a golden one
// (tests/golden/attack_bash.png, renewed on purpose by copying the run's frame 908).
#include "core/anim/xAnim.h"
#include "core/entity/xEnt.h"
#include "core/entity/xEntBoulder.h"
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

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

struct attackLog {
    uint32_t spinFrame = 0;         // first frame in a spin state
    uint32_t spinActiveFrames = 0;  // frames whose spin volumes were live
    uint32_t bashFrame = 0;         // first frame in a bash state
    uint32_t boulderMovedFrame = 0; // first frame the boulder had left its place
    xVec3 boulderStart = {};
    xVec3 boulderEnd = {};
    bool seen = false;
};

bool sArmed = false;
attackLog sLog;

const char* stateName(const xEnt* ent) {
    const xModelInstance* m = ent->model;
    if (m == nullptr || m->Anim == nullptr || m->Anim->Single == nullptr ||
        m->Anim->Single[0].State == nullptr || m->Anim->Single[0].State->Name == nullptr)
        return "";
    return m->Anim->Single[0].State->Name;
}

void watch(uint32_t frame) {
    if (!sArmed || frame < 700)
        return;
    const zScene* sc = globals.sceneCur;
    const xEnt* ent = globals.player.ent;
    if (sc == nullptr || sc->sceneID != xFourCC('D', 'M', '0', '1') || ent == nullptr ||
        hostIsPoisoned(ent) || ent->frame == nullptr || hostIsPoisoned(ent->frame))
        return;
    const xBase* b = zSceneFindObject(xStrHash("ATTACK BOULDER"));
    if (b == nullptr || b->kind != &xEntBoulderKind)
        return;
    const xVec3 at = xBoundCenter(reinterpret_cast<const xEntBoulder*>(b)->ent.bound);
    if (!sLog.seen) {
        sLog.seen = true;
        sLog.boulderStart = at;
    }
    const char* st = stateName(ent);
    if (sLog.spinFrame == 0 && std::strncmp(st, "Bspin", 5) == 0)
        sLog.spinFrame = frame;
    if (globals.player.bspinActive != 0)
        sLog.spinActiveFrames++;
    if (sLog.bashFrame == 0 && std::strncmp(st, "Bbash", 5) == 0)
        sLog.bashFrame = frame;
    const xVec3 d = at - sLog.boulderStart;
    if (sLog.boulderMovedFrame == 0 && xVec3Dot(&d, &d) > 0.0001f)
        sLog.boulderMovedFrame = frame;
    sLog.boulderEnd = at;
}

constexpr int kBashPictureFrame = 908;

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

attackLog playAttacks(int frames, const std::string& pngDir) {
    zMainRunWatch();
    zMainPauseWatch();
    hostAddFrameObserver(watch);
    sLog = {};
    sArmed = true;
    runConsole({"-data=" QV27_DEMO_DIR, "-ini=ATTACK.INI", "-input=" QV27_DEMO_DIR "/ATTACK.PAD",
                "-frames=" + std::to_string(frames), "-png=" + std::to_string(kBashPictureFrame),
                "-pngdir=" + pngDir},
               [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;
    return sLog;
}

} // namespace

TEST(zMainDemoAttack, TheBashPushesTheHangingBoulderAndTheSpinPlaysOut) {
    const std::string dir = scratchDir("attack_png");
    const attackLog log = playAttacks(1100, dir);
    ASSERT_TRUE(log.seen);
    // The bash starts at Y (frame 880) and strikes once it is 0.35 s under way.
    EXPECT_GE(log.bashFrame, 880u);
    EXPECT_LT(log.bashFrame, 890u);
    ASSERT_NE(log.boulderMovedFrame, 0u) << "the boulder never moved";
    EXPECT_GE(log.boulderMovedFrame, log.bashFrame + 15);
    EXPECT_LT(log.boulderMovedFrame, log.bashFrame + 40);
    // Pushed away from the player, who stands south of it.
    EXPECT_GT(log.boulderEnd.z, log.boulderStart.z + 1.0f);
    // The spin at B (frame 1000), its volumes live for a part of it.
    EXPECT_GE(log.spinFrame, 1000u);
    EXPECT_GT(log.spinActiveFrames, 10u);

    // The picture of the bash rising past the boulder, pixel for pixel.
    picture golden, now;
    ASSERT_TRUE(readPng(QV27_GOLDEN_DIR "/attack_bash.png", golden));
    ASSERT_TRUE(readPng(dir + "/frame000908.png", now));
    ASSERT_EQ(now.width, golden.width);
    ASSERT_EQ(now.height, golden.height);
    size_t differing = 0;
    for (size_t i = 0; i < now.rgba.size(); i++)
        differing += now.rgba[i] != golden.rgba[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u) << "the bash's picture differs from tests/golden/attack_bash.png; "
                             << "the new one is " << dir << "/frame000908.png";
}
