// Korvish's first fight played with data/demo/KORVISH1.PAD (KORVISH1.INI boots DK01): the
// fight begins at stage A with 16 health and the boss camera; Korvish leaps between his evade
// points along his parabola (its top 12.5^2 / (2 x 20) = 3.90625 above the floor, whatever
// the leap's length between points at one height), throws golf bombs from his hand, which the
// player dodges, and takes the player's cruise bubbles, 8 health each at its second level, two
// to stage A and B and one to stage C, whose last 8 the bubble bowl takes as he leaps (the
// ball's touch 7, its lightning 1); each stage's health spent, the stage moves on with the
// stage events counted by the scene's counters, and stage C's spent beats him: the Dead goal,
// stage 5, the bat hidden, "Death" paying the player the 100 points of his link and playing his
// death cutscene. A second, shorter run bowls at him instead of the first bubble. Read frame by
// frame from the boss; the row's golden pictures (tests/golden/korvish1_*.png) are renewed on
// purpose with QV27_RENEW_GOLDEN=1 running this test alone.
#include "core/entity/xEnt.h"
#include "core/logic/xCounter.h"
#include "game/boss/zNMEKorvish.h"
#include "game/fx/zCineFX.h"
#include "game/zCutsceneMgr.h"
#include "game/enemy/zNMEHazard.h"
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
#include <utility>
#include <vector>

using namespace qv27test;

namespace {

struct korLog {
    int frames = 0;
    // The boss's first frame in the fight.
    int firstStage = -1, firstHealth = -1, firstCamMode = -1;
    bool batFound = false, batVisibleWhileAlive = true;
    // Every change of (stage, health), in order.
    std::vector<std::pair<int, int>> steps;
    // The leaps: how many began, the highest the boss rose above the floor.
    int leaps = 0;
    float leapTop = 0.0f;
    bool inLeap = false;
    // Golf bombs: hazards of the golf-ball kind he owned, counted as they appear.
    int bombs = 0;
    bool bombSeen[128] = {};
    int playerHealthLeast = 100;
    int endedCount = -1, beganCount = -1;
    // The end: his goal and visibility, the bat's, the player's points then and at the start.
    int32_t lastGoal = 0;
    bool visibleAtEnd = true, batVisibleAtEnd = true;
    int pointsStart = -1, pointsEnd = -1;
    // His death cutscene: the frames it played (its manager active), whether he was dead then,
    // and its manager's Play and Done counted.
    int cineFrames = 0;
    bool cineWhileDead = true;
    int cinePlayed = -1;
    // The first drop of his health: the frame, the health after it and his goal then.
    int firstHitFrame = -1, firstHitHealth = -1;
    int32_t firstHitGoal = 0;
    // His goal on the frame each (stage, health) step was first seen.
    std::vector<int32_t> stepGoals;
};
bool sArmed = false;
korLog sLog;

int counterOf(const char* name) {
    xBase* b = zSceneFindObject(xStrHash(name));
    if (b == nullptr || b->kind != &xCounterKind)
        return -1;
    return reinterpret_cast<_xCounter*>(b)->count;
}

void watch(uint32_t) {
    const zScene* sc = globals.sceneCur;
    const xEnt* player = globals.player.ent;
    if (!sArmed || sc == nullptr || sc->sceneID != xFourCC('D', 'K', '0', '1') ||
        player == nullptr || hostIsPoisoned(player) || player->model == nullptr)
        return;
    xBase* b = zSceneFindObject(xStrHash("KORVISH_ENEMY_01"));
    if (b == nullptr || b->kind != &zNMECommonKind)
        return;
    auto* kor = dynamic_cast<zNMEKorvish*>(zNMECommonFromEnt(xEntFromBase(b)));
    if (kor == nullptr || kor->ent.model == nullptr || kor->ent.model->Mat == nullptr)
        return;
    sLog.frames++;
    if (sLog.firstStage < 0) {
        sLog.firstStage = kor->stageIndex;
        sLog.firstHealth = kor->health;
        sLog.firstCamMode = kor->camModeNow;
    }
    const std::pair<int, int> now = {kor->stageIndex, kor->health};
    if (sLog.steps.empty() || sLog.steps.back() != now) {
        sLog.steps.push_back(now);
        sLog.stepGoals.push_back(kor->psyche != nullptr ? kor->psyche->GIDOfActive() : 0);
    }
    if (sLog.firstHitFrame < 0 && kor->stageIndex == 2 && kor->health < 16) {
        sLog.firstHitFrame = sLog.frames;
        sLog.firstHitHealth = kor->health;
        sLog.firstHitGoal = kor->psyche != nullptr ? kor->psyche->GIDOfActive() : 0;
    }
    sLog.batFound |= kor->bat != nullptr;
    if (kor->bat != nullptr && kor->IsAlive() != 0 && !xEntIsVisible(&kor->bat->ent))
        sLog.batVisibleWhileAlive = false;

    const int32_t goal = kor->psyche != nullptr ? kor->psyche->GIDOfActive() : 0;
    const bool leaping = goal == NME_GOAL_KOR_EVADE;
    if (leaping && !sLog.inLeap)
        sLog.leaps++;
    sLog.inLeap = leaping;
    if (leaping)
        sLog.leapTop = std::max(sLog.leapTop, kor->ent.model->Mat->pos.y);

    for (int i = 0; i < 128; i++) {
        const zNMEHazard& h = GlobalData::hazards[i];
        const bool bomb = (h.flags & HAZ_FLAG_INUSE) != 0 && h.type == KORVISH_HAZ_GOLFBALL &&
                          h.owner == &kor->ent.base;
        if (bomb && !sLog.bombSeen[i])
            sLog.bombs++;
        sLog.bombSeen[i] = bomb;
    }
    const zPlayerCharData* d = globals.player.currentCharData;
    if (d != nullptr)
        sLog.playerHealthLeast = std::min(sLog.playerHealthLeast, static_cast<int>(d->Health));
    sLog.lastGoal = goal;
    sLog.visibleAtEnd = xEntIsVisible(&kor->ent);
    sLog.batVisibleAtEnd = kor->bat != nullptr && xEntIsVisible(&kor->bat->ent);
    if (sLog.pointsStart < 0)
        sLog.pointsStart = static_cast<int>(globals.player.shinyPoints);
    sLog.pointsEnd = static_cast<int>(globals.player.shinyPoints);
    sLog.endedCount = counterOf("DK01 STAGES ENDED");
    sLog.beganCount = counterOf("DK01 STAGES BEGAN");
    sLog.cinePlayed = counterOf("DK01 CUTSCENES PLAYED");
    if (globals.cmgr != nullptr && globals.cmgr->asset != nullptr &&
        globals.cmgr->asset->cutsceneID == xStrHash("boss_korvish1_death")) {
        sLog.cineFrames++;
        sLog.cineWhileDead &= goal == NME_GOAL_KOR_DEAD;
    }
    if (std::getenv("QV27_KOR_TRACE") != nullptr)
        std::fprintf(
            stderr, "kor %d stage %d health %d goal %x at %.2f %.2f %.2f player %d at %.2f %.2f\n",
            sLog.frames, kor->stageIndex, kor->health, static_cast<unsigned>(goal & 0xFF),
            kor->ent.model->Mat->pos.x, kor->ent.model->Mat->pos.y, kor->ent.model->Mat->pos.z,
            d != nullptr ? d->Health : -1, player->model->Mat->pos.x, player->model->Mat->pos.z);
}

} // namespace

TEST(zMainDemoKorvish, TheCruiseBubbleBeatsHimThroughHisThreeStages) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("korvish1_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("korvish1", row));
    sLog = {};
    zMainRunWatch();
    hostAddFrameObserver(watch);
    sArmed = true;
    runConsole(row.args(dir), [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;

    ASSERT_GT(sLog.frames, row.frames - 300) << "DK01 never played";
    // The first frame of the fight: stage A, its 16 health, the boss camera on; the bat found.
    EXPECT_EQ(sLog.firstStage, 2);
    EXPECT_EQ(sLog.firstHealth, 16);
    EXPECT_EQ(sLog.firstCamMode, 2);
    EXPECT_TRUE(sLog.batFound) << "no \"VQ_NPC_01\"";
    EXPECT_TRUE(sLog.batVisibleWhileAlive);

    // Stages A and B spent by two cruise bubbles of 8 each, moving on (at the hit reaction's
    // end) to the next stage's 16. Stage C: a bubble (16 -> 8), then the bowl ball touches him
    // as his leap begins, where a hit costs health without the reaction: 7 at the bowl's second
    // level (8 -> 1); the ball's lightning strikes him in the air for 1 and beats him at once:
    // stage 5, whose record's health is the first stage's 16.
    const std::vector<std::pair<int, int>> steps = {{2, 16}, {2, 8},  {2, 0}, {3, 16}, {3, 8},
                                                    {3, 0},  {4, 16}, {4, 8}, {4, 1},  {5, 16}};
    EXPECT_EQ(sLog.steps, steps);
    // The bubble's hit started his reaction; the ball's touch found him in his leap and left
    // him there.
    ASSERT_EQ(sLog.stepGoals.size(), steps.size());
    EXPECT_EQ(sLog.stepGoals[7], NME_GOAL_KOR_DAMAGE);
    EXPECT_EQ(sLog.stepGoals[8], NME_GOAL_KOR_EVADE);
    // Each spent stage sent "Boss Stage Ended" (A, B, C); each stage sent "Boss Stage Began" as
    // the Normal goal left (A, B, C).
    EXPECT_EQ(sLog.endedCount, 3);
    EXPECT_EQ(sLog.beganCount, 3);
    // Beaten: the Dead goal, hidden, the bat hidden with him; his "Death" paid 100 points.
    EXPECT_EQ(sLog.lastGoal, NME_GOAL_KOR_DEAD);
    EXPECT_FALSE(sLog.visibleAtEnd);
    EXPECT_FALSE(sLog.batVisibleAtEnd);
    EXPECT_EQ(sLog.pointsEnd - sLog.pointsStart, 100);
    // His "Death" played "boss_korvish1_death" (four seconds: 240 frames, give or take the
    // frame it starts and ends on) while he lay dead, its manager's Play and Done counted
    // once each, and the cutscene effects' table of that name ran through: every row done.
    EXPECT_NEAR(sLog.cineFrames, 240, 3);
    EXPECT_TRUE(sLog.cineWhileDead);
    EXPECT_EQ(sLog.cinePlayed, 2);
    const NCINEntry* table = zCineFXFindTable(xStrHash("boss_korvish1_death"));
    ASSERT_NE(table, nullptr);
    int rows = 0;
    for (const NCINEntry* e = table; e->tag != 0; e++, rows++)
        EXPECT_NE(e->flags & NCIN_FLAG_DONE, 0u) << "row " << rows << " \"" << e->name << "\"";
    EXPECT_GT(rows, 0);

    // He leapt between his points at each stage's start, after stage A's first hit (after the
    // later hits he stays, taunting the hurt player) and once more in stage C as the player's
    // unhurtable time ran out, the leap the bowl ball caught him in, topping out 3.90625 above
    // the floor (sampled once a frame, so a hair under it).
    EXPECT_EQ(sLog.leaps, 5);
    EXPECT_NEAR(sLog.leapTop, 3.90625f, 0.02f);
    // He threw bombs in every stage (two in A, one each in B and C before the taunting), and
    // the player lived through them.
    EXPECT_EQ(sLog.bombs, 4);
    EXPECT_GE(sLog.playerHealthLeast, 1) << "his bombs beat the player";

    row.expectGoldens(dir);
}

// The same start, but at the moment KORVISH1.PAD fires its first cruise bubble the player
// bowls instead: the upgraded bowl's ball rolls into Korvish as he stands in his battle and,
// touching him, hurts him as the bowl ball does (damage kind 15, 7 at the bowl's second level):
// 16 -> 9, his hit reaction at once. The ball's lightning strikes him while that reaction
// plays, which lets only kind 13 cost health, so 9 stays until the run's end.
TEST(zMainDemoKorvish, TheBowlBallHitsHim) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("korvish1_bowl");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("korvish1", row));
    const std::string pad = dir + "/bowl.pad";
    {
        std::FILE* f = std::fopen(pad.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("0:\n166: stick=40,0\n226:\n230: stick=-7,14\n256:\n257: x\n272:\n", f);
        std::fclose(f);
    }
    std::vector<std::string> args = {"-data=" QV27_DEMO_DIR, "-ini=" + row.ini, "-input=" + pad,
                                     "-frames=420", "-pngdir=" + dir};
    sLog = {};
    zMainRunWatch();
    hostAddFrameObserver(watch);
    sArmed = true;
    runConsole(args, [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;

    ASSERT_GT(sLog.frames, 300) << "DK01 never played";
    EXPECT_GT(sLog.firstHitFrame, 272) << "hurt before the ball was bowled";
    EXPECT_EQ(sLog.firstHitHealth, 9);
    EXPECT_EQ(sLog.firstHitGoal, NME_GOAL_KOR_DAMAGE);
    const std::vector<std::pair<int, int>> steps = {{2, 16}, {2, 9}};
    EXPECT_EQ(sLog.steps, steps);
}
