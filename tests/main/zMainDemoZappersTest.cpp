// The zap-gun robots' yard played with data/demo/ZAPPERS.PAD (ZAPPERS.INI boots ZP01): the
// first character stands while the zapper ahead wakes (aware at 9 units, its gun warning),
// then walks up to it: within 8 units it battles, pushes its zap goal and the gun charges,
// sweeping him with its scanning lasers, then fires its beam, which hurts him. The quorvin
// hovers beyond with its rotor turning. The scan and the beam are kept as golden pictures
// (tests/golden/zappers_scan.png, zappers_beam.png), the run's sound by its SHA-256 sum
// (tests/golden/zappers.wav.sha256); all renewed on purpose with QV27_RENEW_GOLDEN=1 running
// this test alone.
#include "core/entity/xEnt.h"
#include "game/enemy/zNMEQuorvin.h"
#include "game/enemy/zNMEZapper.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "testGolden.h"
#include "zMainDemoWatch.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace qv27test;

namespace {

struct zapLog {
    int frames = 0;
    int awareFrame = -1;  // the zapper aware
    int zapFrame = -1;    // its zap goal pushed
    int scanFrames = 0;   // charging frames with the scanning lasers drawn
    int fireFrame = -1;   // the first firing frame
    int healthStart = -1, healthEnd = -1;
    float rotorMax = 0.0f; // the quorvin's rotor angle seen
};

bool sArmed = false;
zapLog sLog;

template <typename T> T* enemy(const char* name) {
    xBase* b = zSceneFindObject(xStrHash(name));
    if (b == nullptr || b->kind != &zNMECommonKind)
        return nullptr;
    return dynamic_cast<T*>(zNMECommonFromEnt(xEntFromBase(b)));
}

void watch(uint32_t frame) {
    if (!sArmed)
        return;
    const zScene* sc = globals.sceneCur;
    const xEnt* player = globals.player.ent;
    if (sc == nullptr || sc->sceneID != xFourCC('Z', 'P', '0', '1') || player == nullptr ||
        hostIsPoisoned(player))
        return;
    zNMEZapper* z = enemy<zNMEZapper>("ZP01 ZAPPER");
    zNMEQuorvin* q = enemy<zNMEQuorvin>("ZP01 QUORVIN");
    if (z == nullptr || q == nullptr || z->psyche == nullptr)
        return;
    sLog.frames++;
    const int health = globals.player.tamblorData.Health;
    if (sLog.healthStart < 0)
        sLog.healthStart = health;
    sLog.healthEnd = health;
    const int32_t g = z->psyche->GIDOfActive();
    if (g == NME_GOAL_ZAP_AWARE && sLog.awareFrame < 0)
        sLog.awareFrame = int(frame);
    if (g == NME_GOAL_ZAP_ZAP && sLog.zapFrame < 0)
        sLog.zapFrame = int(frame);
    if (z->zapgun.mode == ZapGun::ZAP_MODE_SHOOT && z->zapgun.stage == 0 && z->zapgun.cnt_beams == 7)
        sLog.scanFrames++;
    if (z->zapgun.IsFiring() && sLog.fireFrame < 0)
        sLog.fireFrame = int(frame);
    sLog.rotorMax = std::max(sLog.rotorMax, q->ang_rotor);
    if (std::getenv("QV27_ZAP_TRACE") != nullptr)
        std::fprintf(stderr, "frame %u goal %x stage %d charge %.2f beams %d health %d\n", frame,
                     g & 0xFF, z->zapgun.stage, z->zapgun.tmr_charge, z->zapgun.cnt_beams, health);
}

constexpr int kScanFrame = 150, kBeamFrame = 180, kEndFrame = 300;

std::string frameFile(const std::string& dir, int frame) {
    char name[32];
    std::snprintf(name, sizeof(name), "/frame%06d.png", frame);
    return dir + name;
}

std::string sha256Of(const std::string& path) {
    std::string out;
    if (FILE* p = popen(("sha256sum < '" + path + "'").c_str(), "r")) {
        char line[128] = {};
        if (std::fgets(line, sizeof line, p) != nullptr)
            out = line;
        pclose(p);
    }
    return out.substr(0, out.find_first_of(" \n"));
}

} // namespace

TEST(zMainDemoZappers, TheZapperScansAndZapsThePlayerAndTheQuorvinsRotorTurns) {
    const std::string dir = scratchDir("zappers_png");
    const std::string wav = dir + "/zappers.wav";
    sLog = {};
    zMainRunWatch();
    hostAddFrameObserver(watch);
    std::vector<std::string> args = {
        "-data=" QV27_DEMO_DIR, "-ini=ZAPPERS.INI", "-input=" QV27_DEMO_DIR "/ZAPPERS.PAD",
        "-frames=" + std::to_string(kEndFrame),
        "-png=" + std::to_string(kScanFrame) + "," + std::to_string(kBeamFrame), "-pngdir=" + dir};
    std::snprintf(hostEditOptions().wavFile, sizeof(hostOptions::wavFile), "%s", wav.c_str());
    char err[256] = {};
    if (hostSndOutputInstall(err, sizeof err))
        args.push_back("-wav=" + wav);
    sArmed = true;
    runConsole(args, [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;

    ASSERT_GT(sLog.frames, 250) << "ZP01 never played";
    // Aware while he stands 9 units off (the outer ring), the zap goal once he is within 8.
    ASSERT_GE(sLog.awareFrame, 0);
    EXPECT_LT(sLog.awareFrame, 60); // from the scene's first frames
    ASSERT_GT(sLog.zapFrame, 120) << "the zapper never zapped";
    // A charge of 1.5 s with the lasers sweeping him, then the beam.
    EXPECT_GT(sLog.scanFrames, 30);
    ASSERT_GT(sLog.fireFrame, sLog.zapFrame);
    EXPECT_LT(sLog.fireFrame, kBeamFrame);
    EXPECT_LT(sLog.healthEnd, sLog.healthStart) << "the beam never hurt him";
    EXPECT_GT(sLog.rotorMax, 6.0f); // the rotor went nearly a full turn

    expectSameAsGoldenFile("zappers_scan.png", frameFile(dir, kScanFrame));
    expectSameAsGoldenFile("zappers_beam.png", frameFile(dir, kBeamFrame));
    const std::string sum = sha256Of(wav);
    ASSERT_FALSE(sum.empty()) << "no sound written to " << wav;
    if (std::getenv("QV27_RENEW_GOLDEN") != nullptr) {
        std::ofstream(QV27_GOLDEN_DIR "/zappers.wav.sha256") << sum << "\n";
        return;
    }
    const std::string stored = readFile(QV27_GOLDEN_DIR "/zappers.wav.sha256");
    ASSERT_FALSE(stored.empty()) << "no stored sound: QV27_RENEW_GOLDEN=1 makes it";
    EXPECT_EQ(sum, stored.substr(0, stored.find_first_of(" \n")))
        << "the zappers' run sounds different from the stored one; the new sound is " << wav;
}
