// The tikis' corner played with data/demo/TIKIS.PAD (TIKIS.INI boots TK01; BB04.INI boots the
// same corner as scene BB04): the first character's bubble spin breaks the bottom of the
// stack of three wood tikis ahead, whose other two fall and land on the floor (in BB04 they
// break on landing) and leaves the stone tiki beside it, on a pressure plate, whole; beside
// the thunder tiki its fuse lights and blows; the quiet tiki shrinks away as he comes near;
// his cruise bubble breaks the stone tiki, and the plate it held down rises. The row's pictures
// that name a golden file are compared pixel for pixel (renewed on purpose with
// QV27_RENEW_GOLDEN=1 running this test alone).
#include "core/entity/xEnt.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMETiki.h"
#include "game/entity/zEntButton.h"
#include "game/player/zEntCruiseBubble.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "testDemoTable.h"
#include "zMainDemoWatch.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace qv27test;

namespace {

struct tikiLog {
    int frames = 0;
    int stackBroken[3] = {-1, -1, -1};           // the frame each of the stack's tikis died
    float lowestMiddle = 1e9f, lowestTop = 1e9f; // their lowest bottoms while alive
    float middleAtEnd = 0, topAtEnd = 0;
    int topOnMiddle = 0;   // frames the top rested on the middle one
    int thunderLit = -1;   // the frame its fuse lit
    int thunderBlown = -1; // the frame it died
    int tikiBooms = 0;     // frames with a tiki blast alive
    int quietHidden = -1;  // the frame the quiet one vanished
    float quietSmallest = 1.0f;
    int stoneDead = -1;
    // At the spin: how far the stone tiki's and the stack bottom's boxes lay from the player.
    float spinToStone = -1.0f, spinToBottom = -1.0f;
    int plateDownFrom = -1;  // the first frame the plate was down
    int plateDownFrames = 0; // frames it was down while the stone tiki lived
    int plateUpAgain = -1;   // the first frame it was up again after the stone tiki died
    float plateLowest = 1e9f, plateAtEnd = 0; // its model's height
    int bubbleFlying = -1;                    // the first frame the cruise bubble flew
    int bubbleBlast = -1;                     // the first frame of its blast
    int loveyRode = 0;                        // frames the rider rested on the lovey
    // The lovey's glide: its farthest x each way, its longest step across the floor in a
    // frame, its lowest and highest height; the rider riding it: the most its bottom stood
    // off the lovey's top, and the most its offset across the floor from the lovey changed.
    float loveyXMin = 1e9f, loveyXMax = -1e9f, loveyStepMost = 0.0f;
    float loveyYMin = 1e9f, loveyYMax = -1e9f;
    float riderGapMost = 0.0f, riderSlipMost = 0.0f;
    bool loveySeen = false, riderOffsetSet = false;
    xVec3 loveyLast{}, riderOffset{};
};

bool sArmed = false;
tikiLog sLog;
uint32_t sScene = 0;

zNMETiki* tiki(const char* name) {
    xBase* b = zSceneFindObject(xStrHash(name));
    if (b == nullptr || b->kind != &zNMECommonKind)
        return nullptr;
    return zNMETiki_From(zNMECommonFromEnt(xEntFromBase(b)));
}

void watch(uint32_t frame) {
    if (!sArmed)
        return;
    const zScene* sc = globals.sceneCur;
    if (sc == nullptr || sc->sceneID != sScene)
        return;
    zNMETiki* stack[3] = {tiki("TK01 STACK 1"), tiki("TK01 STACK 2"), tiki("TK01 STACK 3")};
    zNMETiki* thunder = tiki("TK01 THUNDER");
    zNMETiki* quiet = tiki("TK01 QUIET");
    zNMETiki* stone = tiki("TK01 STONE");
    zNMETiki* lovey = tiki("TK01 LOVEY");
    zNMETiki* rider = tiki("TK01 RIDER");
    if (stack[0] == nullptr || stack[1] == nullptr || stack[2] == nullptr || thunder == nullptr ||
        quiet == nullptr || stone == nullptr || lovey == nullptr || rider == nullptr)
        return;
    sLog.frames++;
    if (std::getenv("QV27_TIKIS_TRACE") != nullptr && frame % 10 == 0 &&
        globals.player.ent != nullptr) {
        const xVec3 p = globals.player.ent->model->Mat->pos;
        std::fprintf(stderr,
                     "frame %u player %.2f %.2f %.2f stack %.2f/%x %.2f/%x %.2f/%x thunder %08X "
                     "quiet %.3f stone %x lovey %.2f %.2f rider %d health %d state %s\n",
                     frame, p.x, p.y, p.z, stack[0]->ent.bound.box.box.lower.y, stack[0]->tikiFlags,
                     stack[1]->ent.bound.box.box.lower.y, stack[1]->tikiFlags,
                     stack[2]->ent.bound.box.box.lower.y, stack[2]->tikiFlags,
                     unsigned(thunder->GIDOfActive()), quiet->ent.model->Scale.x, stone->tikiFlags,
                     lovey->ent.model->Mat->pos.x, lovey->ent.model->Mat->pos.y, rider->numParents,
                     zEntPlayerHealth(), demoStateName(globals.player.ent));
    }
    for (int i = 0; i < 3; i++)
        if (sLog.stackBroken[i] < 0 && (stack[i]->tikiFlags & TIKI_DEATH_FIELD) != 0)
            sLog.stackBroken[i] = int(frame);
    auto bottom = [](const zNMETiki* t) { return t->ent.bound.box.box.lower.y; };
    if ((stack[1]->tikiFlags & TIKI_DEATH_FIELD) == 0) {
        sLog.lowestMiddle = std::min(sLog.lowestMiddle, bottom(stack[1]));
        sLog.middleAtEnd = bottom(stack[1]);
    }
    if ((stack[2]->tikiFlags & TIKI_DEATH_FIELD) == 0) {
        sLog.lowestTop = std::min(sLog.lowestTop, bottom(stack[2]));
        sLog.topAtEnd = bottom(stack[2]);
    }
    sLog.topOnMiddle += stack[2]->numParents == 1 && stack[2]->parents[0] == stack[1];
    if (sLog.thunderLit < 0 && thunder->GIDOfActive() == uint32_t(NME_GOAL_TIKI_COUNT))
        sLog.thunderLit = int(frame);
    if (sLog.thunderBlown < 0 && (thunder->tikiFlags & TIKI_DEATH_FIELD) != 0)
        sLog.thunderBlown = int(frame);
    for (const zNMEHazard& h : GlobalData::hazards)
        if ((h.flags & HAZ_FLAG_INUSE) != 0 && h.type == 12) {
            sLog.tikiBooms++;
            break;
        }
    if (quiet->ent.model != nullptr && quiet->ent.model->Scale.x > 0.0f)
        sLog.quietSmallest = std::min(sLog.quietSmallest, quiet->ent.model->Scale.x);
    if (sLog.quietHidden < 0 && !xEntIsVisible(&quiet->ent))
        sLog.quietHidden = int(frame);
    if (sLog.stoneDead < 0 && (stone->tikiFlags & TIKI_DEATH_FIELD) != 0)
        sLog.stoneDead = int(frame);
    sLog.loveyRode += rider->numParents == 1 && rider->parents[0] == lovey;
    if (lovey->ent.model != nullptr && rider->ent.model != nullptr) {
        const xVec3 lp = lovey->ent.model->Mat->pos;
        if (sLog.loveySeen) {
            const float dx = lp.x - sLog.loveyLast.x, dz = lp.z - sLog.loveyLast.z;
            sLog.loveyStepMost = std::max(sLog.loveyStepMost, std::sqrt(dx * dx + dz * dz));
        }
        sLog.loveySeen = true;
        sLog.loveyLast = lp;
        sLog.loveyXMin = std::min(sLog.loveyXMin, lp.x);
        sLog.loveyXMax = std::max(sLog.loveyXMax, lp.x);
        sLog.loveyYMin = std::min(sLog.loveyYMin, lp.y);
        sLog.loveyYMax = std::max(sLog.loveyYMax, lp.y);
        if (rider->numParents == 1 && rider->parents[0] == lovey) {
            const float gap = bottom(rider) - lovey->ent.bound.box.box.upper.y;
            sLog.riderGapMost = std::max(sLog.riderGapMost, std::fabs(gap));
            const xVec3 off = rider->ent.model->Mat->pos - lp;
            if (!sLog.riderOffsetSet) {
                sLog.riderOffset = off;
                sLog.riderOffsetSet = true;
            }
            const float sx = off.x - sLog.riderOffset.x, sz = off.z - sLog.riderOffset.z;
            sLog.riderSlipMost = std::max(sLog.riderSlipMost, std::sqrt(sx * sx + sz * sz));
        }
    }

    // The spin at frame 300: the distance from the player to the nearest point of each box,
    // across the floor.
    if (frame == 300 && globals.player.ent != nullptr && globals.player.ent->model != nullptr) {
        const xVec3 p = globals.player.ent->model->Mat->pos;
        auto dist = [&p](const zNMETiki* t) {
            const xBox& b = t->ent.bound.box.box;
            const float dx = std::max({b.lower.x - p.x, 0.0f, p.x - b.upper.x});
            const float dz = std::max({b.lower.z - p.z, 0.0f, p.z - b.upper.z});
            return std::sqrt(dx * dx + dz * dz);
        };
        sLog.spinToStone = dist(stone);
        sLog.spinToBottom = dist(stack[0]);
    }
    if (const xEnt* e = demoEntity("TK01 BUTTON", &zEntButtonKind)) {
        const _zEntButton* plate = reinterpret_cast<const _zEntButton*>(e);
        const bool down = plate->state == ZBUTTON_STATE_DOWN;
        if (down && sLog.plateDownFrom < 0)
            sLog.plateDownFrom = int(frame);
        if (down && sLog.stoneDead < 0)
            sLog.plateDownFrames++;
        if (sLog.stoneDead >= 0 && sLog.plateUpAgain < 0 && plate->state == ZBUTTON_STATE_UP)
            sLog.plateUpAgain = int(frame);
        if (e->model != nullptr && e->model->Mat != nullptr) {
            sLog.plateLowest = std::min(sLog.plateLowest, e->model->Mat->pos.y);
            sLog.plateAtEnd = e->model->Mat->pos.y;
        }
    }
    int32_t missile = -1; // the missile thread's state
    {
        using namespace cruise_bubble;
        const CruiseBubble::state_type* m = CruiseBubble::shared.threads[THREAD_MISSLE];
        missile = m != nullptr ? m->type : -1;
        if (sLog.bubbleFlying < 0 && missile == STATE_MISSLE_FLY)
            sLog.bubbleFlying = int(frame);
        if (sLog.bubbleBlast < 0 && missile == STATE_MISSLE_EXPLODE)
            sLog.bubbleBlast = int(frame);
    }
    if (std::getenv("QV27_TIKIS_TRACE") != nullptr && frame % 10 == 0) {
        const xEnt* e = demoEntity("TK01 BUTTON", &zEntButtonKind);
        const xEnt* pl = globals.player.ent;
        const xVec3 at = pl != nullptr && pl->model != nullptr ? pl->model->Mat->at : xVec3{};
        const xVec3* bubble = cruise_bubble::location();
        std::fprintf(
            stderr, "frame %u plate %d %.3f stone %.2f facing %.2f %.2f bubble %d %.2f %.2f %.2f\n",
            frame, e != nullptr ? int(reinterpret_cast<const _zEntButton*>(e)->state) : -1,
            e != nullptr && e->model != nullptr ? e->model->Mat->pos.y : 0.0f,
            stone->ent.bound.box.box.lower.y, at.x, at.z, missile,
            bubble != nullptr ? bubble->x : 0.0f, bubble != nullptr ? bubble->y : 0.0f,
            bubble != nullptr ? bubble->z : 0.0f);
    }
}

tikiLog play(uint32_t scene, const std::string& dir, const demoRow& row) {
    sLog = {};
    sScene = scene;
    zMainRunWatch();
    hostAddFrameObserver(watch);
    sArmed = true;
    runConsole(row.args(dir), [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;
    return sLog;
}

} // namespace

TEST(zMainDemoTikis, TheStackFallsTheFuseBlowsAndTheQuietOneShrinksAway) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("tikis_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("tikis", row));
    ASSERT_EQ(row.ini, "TIKIS.INI");
    const tikiLog log = play(xFourCC('T', 'K', '0', '1'), dir, row);
    ASSERT_GT(log.frames, 600) << "TK01 never played";
    // The spin at frame 300 breaks the bottom one; the two above fall, the middle one lands
    // in the spin's last turn and breaks too, the top one lands on the floor and stays.
    ASSERT_GE(log.stackBroken[0], 300) << "the stack's bottom never broke";
    EXPECT_LT(log.stackBroken[0], 330);
    EXPECT_GT(log.stackBroken[1], log.stackBroken[0] + 15) << "the middle one broke before it fell";
    EXPECT_LT(log.stackBroken[1], 360);
    EXPECT_NEAR(log.lowestMiddle, 0.0f, 0.01f) << "the middle one broke before it landed";
    EXPECT_EQ(log.stackBroken[2], -1);
    EXPECT_NEAR(log.topAtEnd, 0.0f, 0.01f) << "the top one never landed on the floor";
    EXPECT_GT(log.topOnMiddle, 20) << "the top one did not ride down on the middle one";
    // The spin reaches the stone tiki (its box is no farther than the broken bottom's) and
    // leaves it whole; it holds the plate down from the start.
    EXPECT_GE(log.spinToStone, 0.0f);
    EXPECT_LE(log.spinToStone, log.spinToBottom) << "the spin never reached the stone tiki";
    EXPECT_GT(log.stoneDead, 900) << "melee broke the stone tiki";
    EXPECT_LT(log.plateDownFrom, 60) << "the stone tiki did not press the plate";
    EXPECT_GT(log.plateDownFrames, 850) << "the plate rose under the stone tiki";
    // Beside the thunder tiki its fuse lights, burns three seconds and blows.
    ASSERT_GE(log.thunderLit, 0) << "the fuse never lit";
    ASSERT_GE(log.thunderBlown, 0) << "the thunder tiki never blew";
    EXPECT_NEAR(log.thunderBlown - log.thunderLit, 180, 2);
    EXPECT_GT(log.tikiBooms, 0);
    // The quiet one shrinks away.
    EXPECT_GE(log.quietHidden, 810) << "the quiet tiki never vanished";
    EXPECT_LT(log.quietSmallest, 0.01f);
    // The rider rides the lovey the whole run.
    EXPECT_GT(log.loveyRode, 800);
    if (std::getenv("QV27_TIKIS_TRACE") != nullptr)
        std::fprintf(stderr,
                     "lovey x %.3f..%.3f y %.3f..%.3f step %.4f | rider gap %.4f slip %.4f\n",
                     log.loveyXMin, log.loveyXMax, log.loveyYMin, log.loveyYMax, log.loveyStepMost,
                     log.riderGapMost, log.riderSlipMost);
    // The lovey glides at 1 unit a second between its two points 3 apart, bobbing 0.2 up
    // and down; the rider stays on its top and moves with it across the floor.
    EXPECT_NEAR(log.loveyXMax - log.loveyXMin, 3.0f, 0.01f) << "the lovey never glided";
    EXPECT_LE(log.loveyStepMost, 1.0f / 60.0f + 1e-4f) << "the lovey glided faster than 1";
    EXPECT_NEAR(log.loveyYMax - log.loveyYMin, 0.4f, 0.01f) << "the lovey's bob";
    EXPECT_LT(log.riderGapMost, 0.005f) << "the rider left the lovey's top";
    EXPECT_LT(log.riderSlipMost, 0.005f) << "the rider slid on the lovey";
    // The cruise bubble, burst over the stone tiki, breaks it; the plate rises (its model
    // back at its placed height, 0.2) within a second.
    ASSERT_GE(log.bubbleFlying, 900) << "the cruise bubble never flew";
    ASSERT_GE(log.bubbleBlast, log.bubbleFlying) << "the cruise bubble never burst";
    ASSERT_GE(log.stoneDead, log.bubbleBlast) << "the stone tiki broke before the blast";
    EXPECT_LE(log.stoneDead, log.bubbleBlast + 10) << "the blast did not break the stone tiki";
    EXPECT_NEAR(log.plateLowest, 0.2f - 0.1f, 0.01f) << "the plate never went down";
    ASSERT_GT(log.plateUpAgain, log.stoneDead) << "the plate never rose";
    EXPECT_LT(log.plateUpAgain, log.stoneDead + 60);
    EXPECT_NEAR(log.plateAtEnd, 0.2f, 0.01f) << "the player standing on it pressed the plate";
    row.expectGoldens(dir);
}

TEST(zMainDemoTikis, InBB04TheStackBreaksOnLanding) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("tikis_bb04_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("tikis/bb04", row));
    const tikiLog log = play(xFourCC('B', 'B', '0', '4'), dir, row);
    ASSERT_GT(log.frames, 300) << "BB04 never played";
    ASSERT_GE(log.stackBroken[0], 300);
    EXPECT_GT(log.stackBroken[1], log.stackBroken[0]) << "the middle one did not break";
    EXPECT_GT(log.stackBroken[2], log.stackBroken[0]) << "the top one did not break";
    row.expectGoldens(dir);
}
