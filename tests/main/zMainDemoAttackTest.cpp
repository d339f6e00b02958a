// The attacks' corner of DM01 played through the program (data/demo/ATTACK.PAD with the main
// INI file, which grants the bubble spin and the bubble bash): the bash, rising, pushes the
// hanging boulder away, and the spin that follows presses the button beside the player, whose
// counter gives 3 points. Those first points reach the first upgrade threshold, and the
// first-upgrade tutorial opens in its talk box. Read frame by frame from the game state; the
// pictures of the bash under way and of the button pressed by the spin, the tutorial open
// over it, are kept as golden ones (tests/golden/attack_bash.png and attack_spin.png,
// renewed on purpose by copying the run's frames 908 and 1026).
// Played again with the bash upgraded (GAUNTLET.INI), the rising hand leaves the gauntlet on
// the boulder instead; its fuse runs three seconds, it goes off in the two explosion rings
// and its blast pushes the boulder away; the "Gauntlet Boom" explosion's fire, smoke, streaks
// and sparks burst over the rings (tests/golden/attack_gauntlet_rings.png, the run's frame
// 1095; attack_gauntlet_boom.png and attack_gauntlet_smoke.png, its frames 1100 and 1115).
// Before that the charge ("vq_gauntlet.dff") sits on the boulder, blinking red faster as
// its fuse runs out (attack_gauntlet_charge.png and attack_gauntlet_blink.png, the run's
// frames 1000 and 1080).
#include "core/anim/xAnim.h"
#include "core/entity/xEnt.h"
#include "core/entity/xEntBoulder.h"
#include "core/fx/xFX.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/enemy/zNMEHazard.h"
#include "game/fx/zExplosion.h"
#include "game/entity/zEntButton.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerBowl.h"
#include "game/player/zEntPlayerFX.h"
#include "game/scene/zScene.h"
#include "game/ui/zTalkBox.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "main/zMain.h"
#include "main/zMainRun.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "zMainDemoWatch.h"
#include "testUtil.h"
#include "zMainDrawFrom.h"
#include "testLacks.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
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
    uint32_t buttonPressFrame = 0; // first frame the button was no longer up
    uint32_t buttonState = 0;      // the button's state at the end
    uint32_t pointsAtStart = 0;
    uint32_t pointsAtEnd = 0;
    uint32_t upgradeFrame = 0;  // first frame at upgrade level 1
    uint32_t tutorialFrame = 0; // first frame the tutorial's talk box ran a conversation
    // The bash's blur trail: frames with trail points, the most points, the largest gap
    // between neighbouring points, and whether every trail's weights fell from at most the
    // newest point's 0.08 towards 0.
    uint32_t blurFrames = 0;
    int32_t blurMostPoints = 0;
    float blurWidestGap = 0.0f;
    bool blurWeightsFall = true;
    bool seen = false;
};

bool sArmed = false;
attackLog sLog;

void watch(uint32_t frame) {
    if (!sArmed || frame < 700)
        return;
    const xEnt* ent = demoPlayerInDM01();
    if (ent == nullptr)
        return;
    const xBase* b = zSceneFindObject(xStrHash("ATTACK BOULDER"));
    if (b == nullptr || b->kind != &xEntBoulderKind)
        return;
    const xVec3 at = xBoundCenter(reinterpret_cast<const xEntBoulder*>(b)->ent.bound);
    const xBase* bb = zSceneFindObject(xStrHash("ATTACK BUTTON"));
    if (bb == nullptr || bb->kind != &zEntButtonKind)
        return;
    const _zEntButton* button = reinterpret_cast<const _zEntButton*>(bb);
    if (!sLog.seen) {
        sLog.seen = true;
        sLog.boulderStart = at;
        sLog.pointsAtStart = globals.player.shinyPoints;
    }
    if (sLog.buttonPressFrame == 0 && button->state != 0)
        sLog.buttonPressFrame = frame;
    sLog.buttonState = button->state;
    if (sLog.upgradeFrame == 0 && globals.player.upgradeLevel >= 1)
        sLog.upgradeFrame = frame;
    const ztalkbox* talking = ztalkbox::get_active();
    if (sLog.tutorialFrame == 0 && talking != nullptr &&
        talking->base.id == xStrHash("TALK TUTORIAL BOX") && (talking->flags & ztalkbox::VISIBLE))
        sLog.tutorialFrame = frame;
    sLog.pointsAtEnd = globals.player.shinyPoints;
    const char* st = demoStateName(ent);
    if (sLog.spinFrame == 0 && std::strncmp(st, "Bspin", 5) == 0)
        sLog.spinFrame = frame;
    if (globals.player.bspinActive != 0)
        sLog.spinActiveFrames++;
    if (sLog.bashFrame == 0 && std::strncmp(st, "Bbash", 5) == 0)
        sLog.bashFrame = frame;
    const xModelBlur::point_data* trail = nullptr;
    const int32_t points = zEntPlayerFX::MotionBlur::NormalBlur.points(&trail);
    if (points > 0) {
        sLog.blurFrames++;
        sLog.blurMostPoints = std::max(sLog.blurMostPoints, points);
        for (int32_t i = 0; i < points; i++) {
            const float previous = i == 0 ? 0.08f + 1e-6f : trail[i - 1].weight;
            if (!(trail[i].weight > 0.0f && trail[i].weight <= previous))
                sLog.blurWeightsFall = false;
            if (i > 0) {
                const xVec3 gap = trail[i].loc - trail[i - 1].loc;
                sLog.blurWidestGap = std::max(sLog.blurWidestGap, xVec3Length(&gap));
            }
        }
    }
    const xVec3 d = at - sLog.boulderStart;
    if (sLog.boulderMovedFrame == 0 && xVec3Dot(&d, &d) > 0.0001f)
        sLog.boulderMovedFrame = frame;
    sLog.boulderEnd = at;
}

attackLog playAttacks(const demoRow& row, const std::string& pngDir) {
    sLog = {};
    drawFrom(row.firstGoldenFrame() - kDrawLead, row.lastGoldenFrame());
    playDemoPad(row.pad, row.frames, row.goldenFrames(), pngDir, watch, &sArmed);
    return sLog;
}

} // namespace

TEST(zMainDemoAttack, TheBashPushesTheHangingBoulderAndTheSpinPressesTheButton) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("attack_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("attack", row));
    const attackLog log = playAttacks(row, dir);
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
    // The spin presses the button: down it goes, and its counter gives 3 points, once.
    ASSERT_NE(log.buttonPressFrame, 0u) << "the button was never pressed";
    EXPECT_GE(log.buttonPressFrame, log.spinFrame);
    EXPECT_LT(log.buttonPressFrame, log.spinFrame + 30);
    EXPECT_EQ(log.buttonState, ZBUTTON_STATE_DOWN);
    EXPECT_EQ(log.pointsAtEnd, log.pointsAtStart + 3);
    // They are the first points: the first upgrade level is reached at the press, and the
    // tutorial opens in its talk box at once.
    EXPECT_EQ(log.pointsAtStart, 0u);
    ASSERT_NE(log.upgradeFrame, 0u) << "the first upgrade level was never reached";
    EXPECT_GE(log.upgradeFrame, log.buttonPressFrame);
    EXPECT_LT(log.upgradeFrame, log.buttonPressFrame + 5);
    ASSERT_NE(log.tutorialFrame, 0u) << "the tutorial never opened";
    EXPECT_LE(log.tutorialFrame, log.upgradeFrame + 1);

    // The bash feeds its blur (lifetime 0.3, opacity 0.8; alpha scale 0.1, spacing 0.1, at
    // most 8 points): points 0.1 apart along the path, weighing 0.1 x 0.8 / 0.3 x the
    // lifetime left, so at most 0.08, falling towards the trail's end. Nothing draws them:
    // the pictures below stay as they were.
    EXPECT_GT(log.blurFrames, 5u) << "the bash's blur built no trail";
    EXPECT_LE(log.blurMostPoints, 8);
    EXPECT_GT(log.blurMostPoints, 1);
    EXPECT_LE(log.blurWidestGap, 0.1f + 1e-3f);
    EXPECT_GT(log.blurWidestGap, 0.0f);
    EXPECT_TRUE(log.blurWeightsFall);

    // The pictures of the bash rising past the boulder and of the pressed button, pixel for
    // pixel.
    row.expectGoldens(dir);
}

namespace {

struct gauntletLog {
    uint32_t startFrame = 0;   // first frame the gauntlet was under way
    bool onBoulder = false;    // it stuck to the hanging boulder
    uint32_t explodeFrame = 0; // first frame of its explosion
    uint32_t endFrame = 0;     // first frame after the start without a gauntlet
    uint32_t boulderMovedFrame = 0;
    xVec3 boulderStart = {};
    xVec3 boulderEnd = {};
    uint32_t ringsAtPicture = 0;    // effect rings alive at the picture's frame
    xVec3 ringAt = {};              // where the first of them stands
    float blastRadius = 0.0f;       // the largest gauntlet blast seen
    bool drawnModel = false;        // the charge had its model while it ticked
    uint32_t blinksFirstSecond = 0; // times its red came back to full (a tick) in its first
    uint32_t blinksLastSecond = 0;  // and last second
    float lastRed = 1.0f;
    // The most explosion motes of "Gauntlet Boom" (type 3) and "Just Sparks" (4), streaks and
    // sparks alive at once.
    int32_t mostBoomMotes = 0;
    int32_t mostSparkMotes = 0;
    int32_t mostStreaks = 0;
    int32_t mostSparks = 0;
    bool seen = false;
};

bool sGauntletArmed = false;
gauntletLog sGauntlet;
// The frame of the picture of the rings (the demo table's attack_gauntlet_rings).
uint32_t sRingsPictureFrame = 0;

void watchGauntlet(uint32_t frame) {
    if (!sGauntletArmed || frame < 700 || demoPlayerInDM01() == nullptr)
        return;
    const xBase* b = zSceneFindObject(xStrHash("ATTACK BOULDER"));
    if (b == nullptr || b->kind != &xEntBoulderKind)
        return;
    const xEntBoulder* boulder = reinterpret_cast<const xEntBoulder*>(b);
    const xVec3 at = xBoundCenter(boulder->ent.bound);
    gauntletLog& g = sGauntlet;
    if (!g.seen) {
        g.seen = true;
        g.boulderStart = at;
    }
    const xVec3 d = at - g.boulderStart;
    if (g.boulderMovedFrame == 0 && xVec3Dot(&d, &d) > 0.0001f)
        g.boulderMovedFrame = frame;
    g.boulderEnd = at;
    if (sGauntletHaz != nullptr && (sGauntletHaz->flags & HAZ_FLAG_STARTED) != 0) {
        if (g.startFrame == 0) {
            g.startFrame = frame;
            g.onBoulder = sGauntletHaz->typdata.gauntlet.attached == &boulder->ent;
        }
    } else if (g.startFrame != 0 && g.endFrame == 0) {
        g.endFrame = frame;
    }
    if (g.startFrame != 0 && g.explodeFrame == 0 && sGauntletHaz != nullptr &&
        sGauntletHaz->model != nullptr) {
        g.drawnModel = true;
        const float red = sGauntletHaz->model->RedMultiplier;
        if (red > g.lastRed) {
            if (frame < g.startFrame + 60)
                g.blinksFirstSecond++;
            if (frame + 60 >= g.startFrame + 180)
                g.blinksLastSecond++;
        }
        g.lastRed = red;
    }
    if (g.explodeFrame == 0 && zEntPlayerFX::GauntletExplosion::Exploding)
        g.explodeFrame = frame;
    if (sGauntletBlastRadius > g.blastRadius)
        g.blastRadius = sGauntletBlastRadius;
    const zExplosion::scene_state& x = zExplosion::state();
    int32_t motes[2] = {0, 0};
    for (int32_t i = 0; i < x.motes_used; i++)
        if (x.motes[i].type == 3 || x.motes[i].type == 4)
            motes[x.motes[i].type - 3]++;
    g.mostBoomMotes = std::max(g.mostBoomMotes, motes[0]);
    g.mostSparkMotes = std::max(g.mostSparkMotes, motes[1]);
    g.mostStreaks = std::max(g.mostStreaks, x.streaks_used);
    g.mostSparks = std::max(g.mostSparks, x.sparks_used);
    if (frame == sRingsPictureFrame) {
        for (const xFXRing& r : ringlist) {
            if (!(r.time > 0.0f))
                continue;
            if (g.ringsAtPicture++ == 0)
                g.ringAt = r.pos;
        }
    }
}

} // namespace

TEST(zMainDemoAttack, TheUpgradedBashLeavesTheGauntletOnTheBoulderWhichGoesOffInTwoRings) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("gauntlet_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("attack/gauntlet", row));
    sRingsPictureFrame = uint32_t(row.frameOf("attack_gauntlet_rings"));
    sGauntlet = {};
    zMainRunWatch();
    hostAddFrameObserver(watchGauntlet);
    sGauntletArmed = true;
    runConsole(row.args(dir), [](int argc, char** argv) { zMain(argc, argv); });
    sGauntletArmed = false;
    const gauntletLog& g = sGauntlet;
    ASSERT_TRUE(g.seen);

    // The bash at Y (frame 880): the hand meets the boulder above it once the upgraded bash
    // is 0.45 s under way, and the gauntlet starts on it at once.
    ASSERT_NE(g.startFrame, 0u) << "the gauntlet never started";
    EXPECT_GE(g.startFrame, 880u + 27);
    EXPECT_LT(g.startFrame, 880u + 40);
    EXPECT_TRUE(g.onBoulder);
    // The charge holds the boulder where it hangs until it goes off, with the 3 s fuse, in
    // its last 0.05 s.
    ASSERT_NE(g.explodeFrame, 0u) << "the gauntlet never went off";
    EXPECT_GE(g.explodeFrame, g.startFrame + 177);
    EXPECT_LE(g.explodeFrame, g.startFrame + 180);
    EXPECT_GT(g.boulderMovedFrame, g.explodeFrame);
    // Its blast, the 4 units of the main INI file, lives half a second and pushes the
    // boulder away; then the gauntlet is over.
    EXPECT_FLOAT_EQ(g.blastRadius, 4.0f);
    EXPECT_LE(g.boulderMovedFrame, g.explodeFrame + 31);
    ASSERT_NE(g.endFrame, 0u) << "the gauntlet never ended";
    EXPECT_GE(g.endFrame, g.explodeFrame + 29);
    EXPECT_LE(g.endFrame, g.explodeFrame + 33);
    const xVec3 moved = g.boulderEnd - g.boulderStart;
    EXPECT_GT(xVec3Dot(&moved, &moved), 1.0f);
    // The two explosion rings at the charge, up by the boulder; they live 0.7 s.
    ASSERT_LT(sRingsPictureFrame, g.explodeFrame + 42);
    EXPECT_EQ(g.ringsAtPicture, 2u);
    const xVec3 fromBoulder = g.ringAt - g.boulderStart;
    EXPECT_LT(xVec3Dot(&fromBoulder, &fromBoulder), 1.0f);

    // The charge drawn with its model, blinking faster as its fuse runs out: the red falls by
    // 2.5 over the time left a second and ticks below 0.4: with 3 s left a tick takes about
    // 0.72 s, in the last second several come.
    EXPECT_TRUE(g.drawnModel);
    EXPECT_LE(g.blinksFirstSecond, 2u);
    EXPECT_GE(g.blinksLastSecond, 3u);
    EXPECT_GT(g.blinksLastSecond, g.blinksFirstSecond);

    // The hand meeting the boulder throws "Just Sparks" (50 to 59 motes, unseen), and each tick
    // of the fuse throws them again, so in its last second several bursts live at once; the
    // charge going off, "Gauntlet Boom": a burst of 32 motes, streaks and sparks thrown out.
    EXPECT_GE(g.mostSparkMotes, 2 * 50);
    EXPECT_EQ(g.mostBoomMotes, 32);
    EXPECT_GT(g.mostStreaks, 0);
    EXPECT_GT(g.mostSparks, 0);

    row.expectGoldens(dir);
}
