// The car scene DM03 played through the program (CAR.INI boots it, played by the car of the
// PLY2 pack; data/demo/CAR.PAD drives): east from (-27, 0, 0) over the sand, the oil slick
// and the hot-sauce strip, up the ramp and off it, head on into the east wall, then in
// reverse, in a curve, braking and honking. Read frame by frame from the car; the pictures
// of the damaged car spinning, in the air, steering, leaning in the curve and braking are
// kept as golden ones (tests/golden/car_*.png, renewed on purpose by copying the run's
// frames of those numbers), and the run's sound by its SHA-256 sum (car.wav.sha256).
#include "game/hud/zHud.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerCar.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/snd/hostSndOutput.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "zMainDemoWatch.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

using namespace qv27test;

namespace {

struct carLog {
    int frames = 0;                             // frames the car was seen in DM03
    int firstOnSurface[ZCAR_SURFACE_ROWS] = {}; // first frame touching each kind
    int damagedAt = 0;                          // first frame above damage 0
    int topDamage = 0;
    int longestAir = 0; // the longest run of frames off the ground
    int airRun = 0;
    int airAt = 0;            // a frame in the middle of that run
    float highest = -100.0f;  // the car's highest y
    int crashedAt = 0;        // first frame the crash was requested
    int reversingAt = 0;      // first frame in reverse
    float fastest = 0.0f;     // top speed before the sand
    float sandSpeed = 100.0f; // speed leaving the sand
    bool engineOn = false;
    int engineLoopAt = 0;               // first frame the engine loop played
    int brakingFrom = 0, brakingTo = 0; // the braking after frame 500
    int reverseBeepAt = 0;              // first frame of the reverse beep
};

bool sArmed = false;
carLog sLog;

void watch(uint32_t f) {
    const int frame = static_cast<int>(f);
    if (!sArmed)
        return;
    const zScene* sc = globals.sceneCur;
    const xEnt* ent = globals.player.ent;
    if (sc == nullptr || sc->sceneID != xFourCC('D', 'M', '0', '3') || ent == nullptr ||
        hostIsPoisoned(ent) || gCurrentPlayer != 2)
        return;
    const zCar* car = zEntPlayerCarGetCar();
    sLog.frames++;
    sLog.engineOn |= car->engineOn != 0;
    // The kinds touched (the oil's lingering 2 s forces the oil's flag as well).
    for (int k = 0; k < ZCAR_SURFACE_ROWS; k++)
        if (car->surfaceHits[k] && sLog.firstOnSurface[k] == 0)
            sLog.firstOnSurface[k] = frame;
    if (car->damage > 0 && sLog.damagedAt == 0)
        sLog.damagedAt = frame;
    if (car->damage > sLog.topDamage)
        sLog.topDamage = car->damage;
    if (!car->onGround) {
        if (++sLog.airRun > sLog.longestAir) {
            sLog.longestAir = sLog.airRun;
            sLog.airAt = frame - sLog.airRun / 2;
        }
    } else {
        sLog.airRun = 0;
    }
    if (car->mat.pos.y > sLog.highest)
        sLog.highest = car->mat.pos.y;
    if (car->animRequest == 7 && sLog.crashedAt == 0)
        sLog.crashedAt = frame;
    if (car->reversing && sLog.reversingAt == 0)
        sLog.reversingAt = frame;
    if (car->engineSound != -1 && sLog.engineLoopAt == 0)
        sLog.engineLoopAt = frame;
    if (car->reverseSound != -1 && sLog.reverseBeepAt == 0)
        sLog.reverseBeepAt = frame;
    if (frame > 500 && car->braking) {
        if (sLog.brakingFrom == 0)
            sLog.brakingFrom = frame;
        sLog.brakingTo = frame;
    }
    const float speed = std::sqrt(car->vel.x * car->vel.x + car->vel.z * car->vel.z);
    if (car->mat.pos.x < -18.0f && speed > sLog.fastest)
        sLog.fastest = speed;
    if (car->mat.pos.x > -12.5f && car->mat.pos.x < -12.0f)
        sLog.sandSpeed = std::min(sLog.sandSpeed, speed);
}

} // namespace

TEST(zMainDemoCar, TheCarDrivesOverEachSurfaceJumpsTheRampAndCrashesIntoTheWall) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("car_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("car", row));
    const std::string wav = dir + "/" + row.wav;
    std::snprintf(hostEditOptions().wavFile, sizeof(hostOptions::wavFile), "%s", wav.c_str());
    char err[256] = {};
    ASSERT_TRUE(hostSndOutputInstall(err, sizeof err)) << err;
    sLog = {};
    zMainRunWatch();
    hostAddFrameObserver(watch);
    sArmed = true;
    std::vector<std::string> args = row.args(dir);
    args.push_back("-wav=" + wav);
    runConsole(args, [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;

    ASSERT_GT(sLog.frames, 300) << "the car never drove in DM03";
    // The scene's ignition started the engine.
    EXPECT_TRUE(sLog.engineOn);
    // Throttle from frame 100 on tarmac: on its way to the top speed of 25 before the sand.
    EXPECT_GT(sLog.fastest, 15.0f);
    EXPECT_LE(sLog.fastest, 25.0f);
    // Sand (top-speed factor 0.4) pulls it down towards 10 before it leaves the patch.
    EXPECT_LT(sLog.sandSpeed, sLog.fastest - 2.0f);
    // Tarmac, then sand, oil and hot sauce in the order they lie along the drive.
    ASSERT_NE(sLog.firstOnSurface[1], 0);
    ASSERT_NE(sLog.firstOnSurface[ZCAR_SURF_SAND], 0);
    ASSERT_NE(sLog.firstOnSurface[ZCAR_SURF_OIL], 0);
    ASSERT_NE(sLog.firstOnSurface[ZCAR_SURF_HOT_SAUCE], 0);
    EXPECT_LT(sLog.firstOnSurface[ZCAR_SURF_SAND], sLog.firstOnSurface[ZCAR_SURF_OIL]);
    EXPECT_LT(sLog.firstOnSurface[ZCAR_SURF_OIL], sLog.firstOnSurface[ZCAR_SURF_HOT_SAUCE]);
    // The hot sauce costs one level, once: the spin it starts keeps a second hit away.
    EXPECT_EQ(sLog.topDamage, 1);
    EXPECT_GE(sLog.damagedAt, sLog.firstOnSurface[ZCAR_SURF_HOT_SAUCE]);
    EXPECT_LE(sLog.damagedAt, sLog.firstOnSurface[ZCAR_SURF_HOT_SAUCE] + 2);
    // Off the ramp's 1.2-unit edge it flies for a while.
    EXPECT_GT(sLog.longestAir, 8);
    EXPECT_GT(sLog.highest, 1.0f);
    // Head on into the east wall above 10 u/s: the crash, before the brake (frame 330)
    // reverses it.
    EXPECT_GT(sLog.crashedAt, sLog.airAt);
    EXPECT_LT(sLog.crashedAt, 330);
    EXPECT_GE(sLog.reversingAt, 330);
    EXPECT_LT(sLog.reversingAt, 420);

    // The engine's loop starts with the engine, the beep a thousand ticks (under a frame)
    // after the reversing starts; the brake at speed (B from 530 to 570) lights the brake
    // lights while it holds (the car is still rolling forward when it lets go).
    EXPECT_GT(sLog.engineLoopAt, 0);
    EXPECT_LT(sLog.engineLoopAt, 100);
    EXPECT_GE(sLog.reverseBeepAt, sLog.reversingAt);
    EXPECT_LE(sLog.reverseBeepAt, sLog.reversingAt + 2);
    EXPECT_GE(sLog.brakingFrom, 530);
    EXPECT_LE(sLog.brakingFrom, 532);
    EXPECT_GE(sLog.brakingTo, row.frameOf("car_brake"));
    EXPECT_LE(sLog.brakingTo, 570); // B is let go at 570

    row.expectGoldens(dir);

    const std::string stored = readFile(QV27_GOLDEN_DIR "/car.wav.sha256");
    ASSERT_FALSE(stored.empty()) << "no stored sound of the car run";
    std::string sum;
    if (FILE* p = popen(("sha256sum < '" + wav + "'").c_str(), "r")) {
        char line[128] = {};
        if (std::fgets(line, sizeof line, p) != nullptr)
            sum = line;
        pclose(p);
    }
    EXPECT_EQ(sum.substr(0, 64), stored.substr(0, 64))
        << "the car run sounds different from the stored one; the new sound is " << wav;
}

// The car's nitros (row car/nitro: NITRO.INI boots DM04, the car scene with two nitro pickups
// on its drive; NITRO.PAD): the car picks both up as it drives over them, R boosts on one, and
// the HUD's nitro counter ("HUD_FONT_NITRO", top right) shows the count: two, then one. The
// pictures of the counter at two and at one are kept as golden ones (tests/golden/
// car_nitro_two.png, car_nitro_one.png).
namespace {

struct nitroLog {
    int frames = 0;        // frames the car was seen in DM04
    int most = 0;          // the most nitros held
    int twoAt = 0;         // first frame with two
    int fellAt = 0;        // first frame after that with fewer
    int boostAt = 0;       // first frame a boost ran
    int shownAt[2] = {};   // the counter's printed value at the two golden frames
    float alphaAt[2] = {}; // its colour's alpha there
    int goldenFrame[2] = {};
};

bool sNitroArmed = false;
nitroLog sNitro;

void watchNitro(uint32_t f) {
    const int frame = static_cast<int>(f);
    const zScene* sc = globals.sceneCur;
    const xEnt* ent = globals.player.ent;
    if (!sNitroArmed || sc == nullptr || hostIsPoisoned(sc) ||
        sc->sceneID != xFourCC('D', 'M', '0', '4') || ent == nullptr || hostIsPoisoned(ent) ||
        gCurrentPlayer != 2)
        return;
    const zCar* car = zEntPlayerCarGetCar();
    sNitro.frames++;
    sNitro.most = std::max(sNitro.most, car->nitros);
    if (car->nitros == 2 && sNitro.twoAt == 0)
        sNitro.twoAt = frame;
    if (sNitro.twoAt != 0 && car->nitros < 2 && sNitro.fellAt == 0)
        sNitro.fellAt = frame;
    if (car->boostTime > 0.0f && sNitro.boostAt == 0)
        sNitro.boostAt = frame;
    for (int i = 0; i < 2; i++)
        if (frame == sNitro.goldenFrame[i]) {
            const xhud::font_meter_widget* font = zHud::find_font_meter("HUD_FONT_NITRO");
            sNitro.shownAt[i] = font != nullptr ? font->last_value : -1;
            sNitro.alphaAt[i] =
                font != nullptr && font->enabled && font->visible ? font->current.a : 0.0f;
        }
}

} // namespace

TEST(zMainDemoCar, TheHudCountsTheNitrosPickedUpAndFallsAsOneBoosts) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("car_nitro_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("car/nitro", row));
    sNitro = {};
    sNitro.goldenFrame[0] = row.frameOf("car_nitro_two");
    sNitro.goldenFrame[1] = row.frameOf("car_nitro_one");
    zMainRunWatch();
    hostAddFrameObserver(watchNitro);
    sNitroArmed = true;
    runConsole(row.args(dir), [](int argc, char** argv) { zMain(argc, argv); });
    sNitroArmed = false;

    ASSERT_GT(sNitro.frames, 200) << "the car never drove in DM04";
    // Both pickups taken on the first throttle (A from frame 100), one nitro each.
    EXPECT_EQ(sNitro.most, 2);
    EXPECT_GT(sNitro.twoAt, 100);
    EXPECT_LT(sNitro.twoAt, sNitro.goldenFrame[0]);
    // R at frame 170 starts a boost on one of them: one left.
    EXPECT_GE(sNitro.fellAt, 170);
    EXPECT_LE(sNitro.fellAt, 172);
    EXPECT_EQ(sNitro.boostAt, sNitro.fellAt);
    EXPECT_LT(sNitro.fellAt, sNitro.goldenFrame[1]);
    // The counter on the screen shows two, then one.
    EXPECT_EQ(sNitro.shownAt[0], 2);
    EXPECT_EQ(sNitro.shownAt[1], 1);
    EXPECT_GT(sNitro.alphaAt[0], 0.5f);
    EXPECT_GT(sNitro.alphaAt[1], 0.5f);

    row.expectGoldens(dir);
}
