// The flinger and popper's yard played with data/demo/FLINGPOP.PAD (FLINGPOP.INI boots FP01):
// the flinger walks its path of two stops and, standing at one with the player faced in range,
// lobs a blob at him; a blob that misses lands as a puddle. His bubble spin sends the flinger
// running on to its next stop. The popper fires fans of rocks at him from its hole; when he
// runs in it ducks, travels hidden to another hole of its group and pops up there, the lid
// of the hole it reached sliding aside, the one it left sliding back. The row's pictures that
// name goldens (data/demo/demos.txt, row "flingpop") are compared with tests/golden.
#include "core/anim/xAnim.h"
#include "core/behave/xBehaviour.h"
#include "core/entity/xEnt.h"
#include "game/enemy/zNMEFlinger.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMEPopper.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "zMainDemoWatch.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace qv27test;

namespace {

struct flingPopLog {
    int frames = 0;
    int throwFrame = -1;  // the flinger's first blob
    int throws = 0;       // blobs it launched
    int blobsMost = 0;    // fling blobs alive at once
    int puddleFrame = -1; // the first puddle
    int slipFrame = -1;   // the player first hurt (a blob or a rock)
    int fleeFrame = -1;   // the flinger fleeing
    int volleyFrame = -1; // the popper's first volley
    int rocksMost = 0;    // popper rocks alive at once
    int evadeFrame = -1;  // the popper ducking
    int popUpFrame = -1;  // back in battle after its first evade
    xVec3 popStart{}, popEnd{};
    int lidOpenFrames = 0; // frames with a lid in the opening slot
    int healthStart = -1, healthLeast = -1;
    int blobHitFrame = -1; // the player hurt by the flinger (its blob)
    int rockHitFrame = -1; // the player hurt by the popper (its rocks)
    // The hazard nearest him the frame before each hit (its type, or -1 with none within 3
    // units), his health lost by it and his slipping time as it landed.
    int blobHitType = -1, rockHitType = -1;
    int blobHitLoss = 0, rockHitLoss = 0;
    float blobHitSlip = 0.0f;
    int nearType = -1; // the last frame's nearest blob or rock
    int healthBefore = -1;
    int fleeHitPoints = -1; // the flinger's hit points as it first flees
    int flingerDeadFrame = -1, flingerAfterlifeFrame = -1;
    int popperHitFrame = -1, popperHitPoints = -1; // its first wound and the points it left
    int popperDeadFrame = -1, popperAfterlifeFrame = -1;
    int popUps = 0;               // its returns to battle after an evade
    int32_t popperGoalBefore = 0; // its goal the frame before
    float popperToPlayerAtDeath = -1.0f;
    xVec3 popperDeadAt{};
    // The player's points at the start and the end, and the first frame they rose.
    uint32_t pointsStart = 0, pointsEnd = 0;
    int firstPointsFrame = -1;
};
bool sArmed = false;
flingPopLog sLog;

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
    if (sc == nullptr || sc->sceneID != xFourCC('F', 'P', '0', '1') || player == nullptr ||
        hostIsPoisoned(player))
        return;
    zNMEFlinger* f = enemy<zNMEFlinger>("FP01 FLINGER");
    zNMEPopper* p = enemy<zNMEPopper>("FP01 POPPER");
    if (f == nullptr || p == nullptr || f->psyche == nullptr || p->psyche == nullptr ||
        p->ent.model == nullptr)
        return;
    sLog.frames++;
    const int health = globals.player.tamblorData.Health;
    if (sLog.healthStart < 0) {
        sLog.healthStart = sLog.healthLeast = health;
        sLog.popStart = p->ent.model->Mat->pos;
    }
    if (health < sLog.healthLeast && sLog.slipFrame < 0)
        sLog.slipFrame = int(frame);
    if (sLog.healthBefore >= 0 && health < sLog.healthBefore) {
        const xBase* from = globals.player.lastDamageSource;
        if (from == &f->ent.base && sLog.blobHitFrame < 0) {
            sLog.blobHitFrame = int(frame);
            sLog.blobHitType = sLog.nearType;
            sLog.blobHitLoss = sLog.healthBefore - health;
            sLog.blobHitSlip = globals.player.slipTime;
        }
        if (from == &p->ent.base && sLog.rockHitFrame < 0) {
            sLog.rockHitFrame = int(frame);
            sLog.rockHitType = sLog.nearType;
            sLog.rockHitLoss = sLog.healthBefore - health;
        }
    }
    sLog.healthBefore = health;
    if (sLog.frames == 1)
        sLog.pointsStart = globals.player.shinyPoints;
    if (globals.player.shinyPoints != sLog.pointsStart && sLog.firstPointsFrame < 0)
        sLog.firstPointsFrame = int(frame);
    sLog.pointsEnd = globals.player.shinyPoints;
    sLog.healthLeast = std::min(sLog.healthLeast, health);
    if (f->cnt_throws > sLog.throws) {
        if (sLog.throwFrame < 0)
            sLog.throwFrame = int(frame);
        sLog.throws = f->cnt_throws;
    }
    int blobs = 0, rocks = 0;
    float nearest = 3.0f;
    sLog.nearType = -1;
    for (const zNMEHazard& h : GlobalData::hazards) {
        if ((h.flags & HAZ_FLAG_INUSE) == 0)
            continue;
        if ((h.type >= 16 && h.type <= 18) || (h.type >= 26 && h.type <= 28)) {
            const float d = (h.pos - player->model->Mat->pos).length();
            if (d < nearest) {
                nearest = d;
                sLog.nearType = h.type;
            }
        }
        blobs += h.type >= 16 && h.type <= 18;
        rocks += h.type >= 26 && h.type <= 28;
        if (h.type >= 20 && h.type <= 22 && sLog.puddleFrame < 0)
            sLog.puddleFrame = int(frame);
    }
    sLog.blobsMost = std::max(sLog.blobsMost, blobs);
    sLog.rocksMost = std::max(sLog.rocksMost, rocks);
    const int32_t fg = f->psyche->GIDOfActive(), pg = p->psyche->GIDOfActive();
    if (fg == NME_GOAL_FLING_FLEE && sLog.fleeFrame < 0) {
        sLog.fleeFrame = int(frame);
        sLog.fleeHitPoints = f->hitPoints;
    }
    if (f->hitPoints < 1 && sLog.flingerDeadFrame < 0)
        sLog.flingerDeadFrame = int(frame);
    if (fg == NME_GOAL_AFTERLIFE && sLog.flingerAfterlifeFrame < 0)
        sLog.flingerAfterlifeFrame = int(frame);
    if (pg == NME_GOAL_POP_WOUND && sLog.popperHitFrame < 0) {
        sLog.popperHitFrame = int(frame);
        sLog.popperHitPoints = p->hitPoints;
    }
    if (p->hitPoints < 1 && sLog.popperDeadFrame < 0) {
        sLog.popperDeadFrame = int(frame);
        sLog.popperDeadAt = p->ent.model->Mat->pos;
        sLog.popperToPlayerAtDeath = (player->model->Mat->pos - sLog.popperDeadAt).length();
    }
    if (pg == NME_GOAL_AFTERLIFE && sLog.popperAfterlifeFrame < 0)
        sLog.popperAfterlifeFrame = int(frame);
    if (p->cnt_volleys > 0 && sLog.volleyFrame < 0)
        sLog.volleyFrame = int(frame);
    if (pg == NME_GOAL_POP_EVADE && sLog.evadeFrame < 0)
        sLog.evadeFrame = int(frame);
    if (sLog.evadeFrame >= 0 && sLog.popUpFrame < 0 && pg != NME_GOAL_POP_EVADE) {
        sLog.popUpFrame = int(frame);
        sLog.popEnd = p->ent.model->Mat->pos;
    }
    sLog.popUps += sLog.popperGoalBefore == NME_GOAL_POP_EVADE && pg != NME_GOAL_POP_EVADE;
    sLog.popperGoalBefore = pg;
    sLog.lidOpenFrames += p->lids[0] != nullptr;
    if (std::getenv("QV27_FLINGPOP_TRACE") != nullptr &&
        frame % (std::getenv("QV27_FLINGPOP_TRACE")[0] == '2' ? 2 : 10) == 0) {
        const xVec3& pp = player->model->Mat->pos;
        const xVec3& fp = f->ent.model->Mat->pos;
        const xVec3& op = p->ent.model->Mat->pos;
        std::fprintf(stderr,
                     "frame %u player %.2f %.2f %.2f hp %d | flinger %.2f %.2f goal %x hp %d "
                     "throws %d | popper %.2f %.2f goal %x hp %d volleys %d | blobs %d rocks %d "
                     "| slip %.2f near %d\n",
                     frame, pp.x, pp.y, pp.z, health, fp.x, fp.z, fg & 0xFF, f->hitPoints,
                     f->cnt_throws, op.x, op.z, pg & 0xFF, p->hitPoints, p->cnt_volleys, blobs,
                     rocks, globals.player.slipTime, sLog.nearType);
        for (const zNMEHazard& h : GlobalData::hazards)
            if ((h.flags & HAZ_FLAG_INUSE) != 0 && h.type >= 16 && h.type <= 28)
                std::fprintf(stderr, "   hazard %d at %.2f %.2f %.2f\n", int(h.type), h.pos.x,
                             h.pos.y, h.pos.z);
        if (const xAnimSingle* s = p->AnimCurSingle(); s != nullptr && s->State != nullptr)
            std::fprintf(stderr, "   popper anim %s %.3f of %.3f\n", s->State->Name, s->Time,
                         p->AnimDuration(nullptr));
    }
}

} // namespace

TEST(zMainDemoFlingPop, BlobsPuddlesRockFansAndThePopperChangingHoles) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("flingpop_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("flingpop", row));
    sLog = {};
    zMainRunWatch();
    hostAddFrameObserver(watch);
    sArmed = true;
    runConsole(row.args(dir), [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;

    if (std::getenv("QV27_FLINGPOP_TRACE") != nullptr)
        std::fprintf(stderr,
                     "throw %d puddle %d volley %d evade %d popup %d flee %d (hp %d) | blob hit "
                     "%d rock hit %d | flinger dead %d afterlife %d | popper hit %d (hp %d) dead "
                     "%d afterlife %d popups %d at %.2f | points %u..%u first %d\n",
                     sLog.throwFrame, sLog.puddleFrame, sLog.volleyFrame, sLog.evadeFrame,
                     sLog.popUpFrame, sLog.fleeFrame, sLog.fleeHitPoints, sLog.blobHitFrame,
                     sLog.rockHitFrame, sLog.flingerDeadFrame, sLog.flingerAfterlifeFrame,
                     sLog.popperHitFrame, sLog.popperHitPoints, sLog.popperDeadFrame,
                     sLog.popperAfterlifeFrame, sLog.popUps, sLog.popperToPlayerAtDeath,
                     sLog.pointsStart, sLog.pointsEnd, sLog.firstPointsFrame);
    ASSERT_GT(sLog.frames, 800) << "FP01 never played";
    ASSERT_GE(sLog.throwFrame, 0) << "the flinger never threw";
    EXPECT_LT(sLog.throwFrame, row.frameOf("flingpop_blob"));
    EXPECT_GE(sLog.blobsMost, 1);
    ASSERT_GE(sLog.puddleFrame, 0) << "no blob left a puddle";
    EXPECT_LT(sLog.puddleFrame, row.frameOf("flingpop_puddle"));
    ASSERT_GE(sLog.volleyFrame, 0) << "the popper never fired";
    EXPECT_LT(sLog.volleyFrame, row.frameOf("flingpop_fan"));
    EXPECT_GE(sLog.rocksMost, 3);
    // The fan flies at him standing in the open: a rock knocks him back before the blob lands,
    // which falls short of him (he was knocked out of its way) and leaves the first puddle.
    ASSERT_GE(sLog.rockHitFrame, sLog.volleyFrame) << "no rock hurt him";
    EXPECT_LT(sLog.rockHitFrame, sLog.volleyFrame + 120);
    // A popper rock (types 26 to 28) beside him as he was hurt, one unit lost.
    EXPECT_GE(sLog.rockHitType, 26);
    EXPECT_LE(sLog.rockHitType, 28);
    EXPECT_EQ(sLog.rockHitLoss, 1);
    EXPECT_LT(sLog.healthLeast, sLog.healthStart);
    // Unhurtable for ten seconds after it (FLINGPOP.INI), he is hurt next by the flinger's
    // blob (types 16 to 18), which leaves him slipping: one unit lost, two in all.
    ASSERT_GE(sLog.blobHitFrame, sLog.rockHitFrame + 600) << "no blob hurt him";
    EXPECT_LT(sLog.blobHitFrame, row.frameOf("flingpop_blob") + 30);
    EXPECT_GE(sLog.blobHitType, 16);
    EXPECT_LE(sLog.blobHitType, 18);
    EXPECT_EQ(sLog.blobHitLoss, 1);
    EXPECT_GT(sLog.blobHitSlip, 0.0f);
    EXPECT_EQ(sLog.healthStart - sLog.healthLeast, 2);
    ASSERT_GE(sLog.evadeFrame, 0) << "the popper never ducked";
    ASSERT_GT(sLog.popUpFrame, sLog.evadeFrame) << "the popper never popped up again";
    EXPECT_LT(sLog.popUpFrame, row.frameOf("flingpop_lids"));
    const float moved = (sLog.popEnd - sLog.popStart).length();
    EXPECT_GT(moved, 5.0f) << "the popper popped up where it was";
    EXPECT_GT(sLog.lidOpenFrames, 30);
    row.expectGoldens(dir);
}

// The yard beaten with his real attacks (data/demo/FLINGBEAT.PAD, row "flingbeat"): his bash
// takes 2 of the first flinger's 3 hit points and sends it fleeing to its other stop; his next
// bash at its stop kills it. The popper ducks as he runs in and pops up at another hole; he
// follows, his spin there wounds it (two blows of 2 of its 6) and it ducks again; he follows
// to the third hole and spins it to its death. Each death pays its kind's points as reward
// pickups that fly to him: 40 for the flinger, 65 for the second popper.
TEST(zMainDemoFlingPop, HisBashesBeatTheFlingerAndHisSpinsThePopperItsRewardsCounted) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("flingbeat_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("flingbeat", row));
    sLog = {};
    zMainRunWatch();
    hostAddFrameObserver(watch);
    sArmed = true;
    runConsole(row.args(dir), [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;

    if (std::getenv("QV27_FLINGPOP_TRACE") != nullptr)
        std::fprintf(stderr,
                     "flee %d (hp %d) | flinger dead %d afterlife %d | popper hit %d (hp %d) "
                     "dead %d afterlife %d popups %d at %.2f | points %u..%u first %d\n",
                     sLog.fleeFrame, sLog.fleeHitPoints, sLog.flingerDeadFrame,
                     sLog.flingerAfterlifeFrame, sLog.popperHitFrame, sLog.popperHitPoints,
                     sLog.popperDeadFrame, sLog.popperAfterlifeFrame, sLog.popUps,
                     sLog.popperToPlayerAtDeath, sLog.pointsStart, sLog.pointsEnd,
                     sLog.firstPointsFrame);
    ASSERT_GT(sLog.frames, 1500) << "FP01 never played";
    // A rock of the first fan knocks him back; unhurtable after it for the rest of the fight
    // (FLINGBEAT.INI), he takes no other hit, neither the blobs nor the later fans.
    ASSERT_GE(sLog.rockHitFrame, sLog.volleyFrame) << "no rock hurt him";
    EXPECT_LT(sLog.rockHitFrame, sLog.volleyFrame + 120);
    // A popper rock (types 26 to 28) beside him as he was hurt, one unit lost.
    EXPECT_GE(sLog.rockHitType, 26);
    EXPECT_LE(sLog.rockHitType, 28);
    EXPECT_EQ(sLog.rockHitLoss, 1);
    EXPECT_EQ(sLog.blobHitFrame, -1);
    EXPECT_EQ(sLog.healthStart - sLog.healthLeast, 1);

    // The first bash (Y at 562) leaves the flinger 1 of its 3 hit points, fleeing.
    ASSERT_GE(sLog.fleeFrame, 562) << "the bash never sent the flinger fleeing";
    EXPECT_LT(sLog.fleeFrame, 600);
    EXPECT_EQ(sLog.fleeHitPoints, 1);
    // The second (Y at 866) kills it; its afterlife follows its defeat.
    ASSERT_GE(sLog.flingerDeadFrame, 866) << "the flinger was never beaten";
    EXPECT_LT(sLog.flingerDeadFrame, 920);
    EXPECT_GT(sLog.flingerAfterlifeFrame, sLog.flingerDeadFrame);

    // The popper ducked once before he hit it, and the spin's two blows left it 2 of its 6.
    ASSERT_GE(sLog.evadeFrame, 0);
    EXPECT_GT(sLog.popperHitFrame, sLog.popUpFrame);
    EXPECT_EQ(sLog.popperHitPoints, 4); // its first wound, after the first blow
    // He followed it: beaten at its third hole, beside him, after two returns from evading.
    ASSERT_GE(sLog.popperDeadFrame, 1427) << "the popper was never beaten";
    EXPECT_EQ(sLog.popUps, 2);
    EXPECT_LT(sLog.popperToPlayerAtDeath, 3.0f);
    EXPECT_GT((sLog.popperDeadAt - sLog.popEnd).length(), 5.0f) << "beaten where it first rose";
    EXPECT_GT(sLog.popperAfterlifeFrame, sLog.popperDeadFrame);
    EXPECT_LT(sLog.popperAfterlifeFrame, row.frameOf("flingpop_defeat") + 60);

    // The points bar counts the rewards once they reach him: nothing before the flinger's
    // afterlife, 40 for it, 105 once the popper's 65 are gathered.
    EXPECT_GT(sLog.firstPointsFrame, sLog.flingerAfterlifeFrame);
    EXPECT_LT(sLog.firstPointsFrame, sLog.popperDeadFrame);
    EXPECT_EQ(sLog.pointsEnd - sLog.pointsStart, 105u);
    row.expectGoldens(dir);
}
