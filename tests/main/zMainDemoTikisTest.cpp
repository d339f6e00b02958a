// The tikis' corner played with data/demo/TIKIS.PAD (TIKIS.INI boots TK01; BB04.INI boots the
// same corner as scene BB04): the first character's bubble spin breaks the bottom of the
// stack of three wood tikis ahead, whose other two fall and land on the floor (in BB04 they
// break on landing) and leaves the stone tiki beside it whole; beside the thunder tiki its
// fuse lights and blows; the quiet tiki shrinks away as he comes near. The row's pictures
// that name a golden file are compared pixel for pixel (renewed on purpose with
// QV27_RENEW_GOLDEN=1 running this test alone).
#include "core/entity/xEnt.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMETiki.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "testDemoTable.h"
#include "zMainDemoWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace qv27test;

namespace {

struct tikiLog {
    int frames = 0;
    int stackBroken[3] = {-1, -1, -1}; // the frame each of the stack's tikis died
    float lowestMiddle = 1e9f, lowestTop = 1e9f; // their lowest bottoms while alive
    float middleAtEnd = 0, topAtEnd = 0;
    int topOnMiddle = 0;   // frames the top rested on the middle one
    int thunderLit = -1;   // the frame its fuse lit
    int thunderBlown = -1; // the frame it died
    int tikiBooms = 0;     // frames with a tiki blast alive
    int quietHidden = -1;  // the frame the quiet one vanished
    float quietSmallest = 1.0f;
    int stoneDead = -1;
    int loveyRode = 0; // frames the rider rested on the lovey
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
    if (std::getenv("QV27_TIKIS_TRACE") != nullptr && frame % 10 == 0 && globals.player.ent != nullptr) {
        const xVec3 p = globals.player.ent->model->Mat->pos;
        std::fprintf(stderr,
                     "frame %u player %.2f %.2f %.2f stack %.2f/%x %.2f/%x %.2f/%x thunder %08X "
                     "quiet %.3f stone %x lovey %.2f %.2f rider %d health %d state %s\n",
                     frame, p.x, p.y, p.z, stack[0]->ent.bound.box.box.lower.y, stack[0]->tikiFlags,
                     stack[1]->ent.bound.box.box.lower.y, stack[1]->tikiFlags,
                     stack[2]->ent.bound.box.box.lower.y, stack[2]->tikiFlags,
                     unsigned(thunder->GIDOfActive()), quiet->ent.model->Scale.x, stone->tikiFlags,
                     lovey->ent.model->Mat->pos.x, lovey->ent.model->Mat->pos.y,
                     rider->numParents, zEntPlayerHealth(), demoStateName(globals.player.ent));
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
    EXPECT_EQ(log.stoneDead, -1) << "melee broke the stone tiki";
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
    row.expectGoldens(dir);
}

TEST(zMainDemoTikis, InBB04TheStackBreaksOnLanding) {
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
