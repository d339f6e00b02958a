// The enemies' yard played with data/demo/HIT.PAD (ENEMIES.INI boots NM01): the first
// character walks to the wanderer's point and bubble-bashes there. The robots' collided-by
// flags are 0, so no attack of his finds them in the collision grids; the sphere trigger he
// stands in sends the wanderer two blows as events ("Hit Bubble Bash"): the first hurts it and
// plays its hit sound from "SlammerHitGroup", the second, in the same instant, falls in the
// half second's cool-down and is refused. Walking west he crosses the sphere that sends the
// plain robot and the wanderer "NPC Set Active Off" and "Invisible": they vanish, their
// collision flags cleared, and he walks through where the plain robot stood; the next sphere
// sends "Visible" and "NPC Set Active On" and both are back with their flags. The plain robot
// gone and back are kept as golden pictures (tests/golden/hit_gone.png, hit_back.png), the
// run's sound by its SHA-256 sum (tests/golden/hit.wav.sha256); all renewed on purpose with
// QV27_RENEW_GOLDEN=1 running this test alone.
#include "core/entity/xEnt.h"
#include "game/enemy/zNMECommon.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "zMainDemoWatch.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace qv27test;

namespace {

constexpr int kHurtSlot = 5; // the sound table's hit row

struct hitLog {
    int frames = 0;
    int hitFrame = -1;  // the frame the wanderer's hit sound started
    int hurtSounds = 0; // hit sounds started (a new handle in its hit row)
    int lastHandle = -1;
    float coolDown = -1.0f;         // the wanderer's damage cool-down in the hit frame
    int goneFrom = -1, backAt = -1; // the plain robot hidden, then shown again
    int goneActive = 0;             // hidden frames with the robot still active
    int goneFlags = 0;              // hidden frames with collision flags left
    int backInactive = 0;           // frames after its return not active
    float throughRobot = 1e9f;      // the player's nearest to the robot's spot while it is gone
    float px = 0, pz = 0;
};

bool sArmed = false;
hitLog sLog;
constexpr float kPlainX = -3.5f, kPlainZ = 5.0f;

zNMECommon* robot(const char* name) {
    xBase* b = zSceneFindObject(xStrHash(name));
    if (b == nullptr || b->kind != &zNMECommonKind)
        return nullptr;
    return zNMECommonFromEnt(xEntFromBase(b));
}

void watch(uint32_t frame) {
    if (!sArmed)
        return;
    const zScene* sc = globals.sceneCur;
    const xEnt* player = globals.player.ent;
    if (sc == nullptr || sc->sceneID != xFourCC('N', 'M', '0', '1') || player == nullptr ||
        hostIsPoisoned(player) || player->model == nullptr || player->model->Mat == nullptr)
        return;
    zNMECommon* wanderer = robot("NM01 ROBOT WANDERER");
    zNMECommon* plain = robot("NM01 ROBOT STANDARD");
    if (wanderer == nullptr || plain == nullptr)
        return;
    sLog.frames++;
    sLog.px = player->model->Mat->pos.x;
    sLog.pz = player->model->Mat->pos.z;
    if (std::getenv("QV27_HIT_TRACE") != nullptr && frame % 10 == 0)
        std::fprintf(stderr, "frame %u player %.2f %.2f\n", frame, sLog.px, sLog.pz);

    const int h = wanderer->soundHandles[kHurtSlot];
    if (h != -1 && h != sLog.lastHandle) {
        sLog.hurtSounds++;
        if (sLog.hitFrame < 0) {
            sLog.hitFrame = int(frame);
            sLog.coolDown = wanderer->timers[0];
        }
    }
    sLog.lastHandle = h;

    const bool shown = xEntIsVisible(&plain->ent);
    const bool active = (plain->status & NME_STAT_ACTIVE) != 0;
    if (!shown && sLog.goneFrom < 0)
        sLog.goneFrom = int(frame);
    if (!shown && sLog.backAt < 0) {
        sLog.goneActive += active;
        sLog.goneFlags += plain->ent.collCheckMask != 0 || plain->ent.collPenMask != 0;
        sLog.throughRobot =
            std::fmin(sLog.throughRobot, std::hypot(sLog.px - kPlainX, sLog.pz - kPlainZ));
    }
    if (shown && sLog.goneFrom >= 0 && sLog.backAt < 0)
        sLog.backAt = int(frame);
    if (sLog.backAt >= 0)
        sLog.backInactive += !active;
}

} // namespace

TEST(zMainDemoHit, TheWandererTakesOneBlowAndTheRobotsVanishAndComeBack) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("hit_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("hit", row));
    const std::string wav = dir + "/" + row.wav;
    sLog = {};
    zMainRunWatch();
    hostAddFrameObserver(watch);
    std::vector<std::string> args = row.args(dir);
    // As the program's own start does: the mix goes to the file from the first retrace.
    std::snprintf(hostEditOptions().wavFile, sizeof(hostOptions::wavFile), "%s", wav.c_str());
    char err[256] = {};
    if (hostSndOutputInstall(err, sizeof err))
        args.push_back("-wav=" + wav);
    sArmed = true;
    runConsole(args, [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;

    ASSERT_GT(sLog.frames, 400) << "NM01 never played";
    // One hit sound for the two blows: the second is refused within the first's cool-down
    // (0.5 s, counting down from the frame of the blow).
    ASSERT_GE(sLog.hitFrame, 0) << "the wanderer was never hurt";
    EXPECT_EQ(sLog.hurtSounds, 1);
    EXPECT_GT(sLog.coolDown, 0.4f);
    EXPECT_LE(sLog.coolDown, 0.5f);

    // Hidden: inactive, its collision flags cleared; he walks through its spot.
    ASSERT_GT(sLog.goneFrom, sLog.hitFrame) << "the plain robot never vanished";
    ASSERT_GT(sLog.backAt, sLog.goneFrom) << "the plain robot never came back";
    EXPECT_LT(sLog.goneFrom, row.frameOf("hit_gone"));
    EXPECT_GT(sLog.backAt, row.frameOf("hit_gone"));
    EXPECT_LT(sLog.backAt, row.frameOf("hit_back"));
    EXPECT_EQ(sLog.goneActive, 0);
    EXPECT_EQ(sLog.goneFlags, 0);
    EXPECT_LT(sLog.throughRobot, 0.5f) << "he never walked through its spot";
    // Back: active again from the frame it shows.
    EXPECT_EQ(sLog.backInactive, 0);

    row.expectGoldens(dir);
    const std::string sum = sha256Of(wav);
    ASSERT_FALSE(sum.empty()) << "no sound written to " << wav;
    if (std::getenv("QV27_RENEW_GOLDEN") != nullptr) {
        std::ofstream(QV27_GOLDEN_DIR "/hit.wav.sha256") << sum << "\n";
        return;
    }
    const std::string stored = readFile(QV27_GOLDEN_DIR "/hit.wav.sha256");
    ASSERT_FALSE(stored.empty()) << "no stored sound: QV27_RENEW_GOLDEN=1 makes it";
    EXPECT_EQ(sum, stored.substr(0, stored.find_first_of(" \n")))
        << "the hit run sounds different from the stored one; the new sound is " << wav;
}
