// A sound group of the demo's packs played in the running demo scene, found in the run's WAV
// file at the frame it was played.
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/snd/hostSndOutput.h"
#include "main/zMain.h"
#include "testUtil.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace qv27test;

namespace {

constexpr uint32_t RUN_FRAMES = 600;
constexpr uint32_t FRAMES_PER_VIDEO_FRAME = 800;

uint32_t gPlayedAt = 0;
iSndHandle gHandle = -1;
bool sArmed = false; // the observer stays in the table: it watches this test's run only

// Ten frames into play in the demo scene, after its opening cutscene (which holds the
// game's sounds while it plays).
void playChime(uint32_t frame) {
    static uint32_t sceneSince = 0;
    if (!sArmed)
        return;
    const bool demoScene = globals.sceneCur != nullptr &&
                           globals.sceneCur->sceneID == xFourCC('D', 'M', '0', '1') &&
                           globals.cmgr == nullptr;
    if (!demoScene || gPlayedAt != 0) {
        sceneSince = demoScene ? sceneSince : 0;
        return;
    }
    if (sceneSince == 0)
        sceneSince = frame;
    if (frame < sceneSince + 10)
        return;
    gPlayedAt = frame;
    gHandle = xSndMgrPlay(xSndMgrGetSoundGroup(xStrHash("DM01 CHIME SG")), 0, nullptr, nullptr,
                          nullptr, nullptr, nullptr);
}

// Mean square of the left side over video frames [first, last).
double loudness(const std::string& wav, uint32_t first, uint32_t last) {
    double e = 0;
    uint64_t n = 0;
    for (uint64_t f = uint64_t(first) * FRAMES_PER_VIDEO_FRAME;
         f < uint64_t(last) * FRAMES_PER_VIDEO_FRAME; f++, n++) {
        const size_t at = 44 + 4 * f;
        if (at + 2 > wav.size())
            break;
        const int16_t s = static_cast<int16_t>(static_cast<uint8_t>(wav[at]) |
                                               static_cast<uint8_t>(wav[at + 1]) << 8);
        e += double(s) * s;
    }
    return n > 0 ? e / double(n) : 0.0;
}

} // namespace

TEST(zMainDemoSound, AGroupPlayedInTheDemoSceneIsInTheWavFromItsFrame) {
    QV27_NEEDS_DEMO();
    const std::string wav = scratchDir("demo_sound") + "/run.wav";
    std::snprintf(hostEditOptions().wavFile, sizeof(hostOptions::wavFile), "%s", wav.c_str());
    char err[256] = {};
    ASSERT_TRUE(hostSndOutputInstall(err, sizeof err)) << err;
    hostAddFrameEndObserver(playChime);
    sArmed = true;
    const hostRunResult r = runConsole(
        {"-nodraw", "-data=" QV27_DEMO_DIR, "-frames=" + std::to_string(RUN_FRAMES), "-wav=" + wav},
        [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF) << r.reason;
    ASSERT_NE(gPlayedAt, 0u) << "the demo scene never played";
    ASSERT_LT(gPlayedAt + 20, RUN_FRAMES);
    EXPECT_NE(gHandle, -1);
    const uint32_t at = gPlayedAt;

    const std::string bytes = readFile(wav);
    ASSERT_EQ(bytes.size(), 44u + RUN_FRAMES * FRAMES_PER_VIDEO_FRAME * 4u);
    // The scene's own song and water loop play under it: the chime stands well above them
    // right after the frame it was played in, and rings out over half a second.
    const double before = loudness(bytes, at - 10, at);
    EXPECT_GT(before, 1.0e6);
    EXPECT_GT(loudness(bytes, at + 1, at + 3), 2.5 * before);
    EXPECT_LT(loudness(bytes, at + 15, at + 18) - before,
              0.5 * (loudness(bytes, at + 1, at + 3) - before));
}
