// Korvish's second fight played with data/demo/KORVISH2.PAD (KORVISH2.INI boots DK02, the
// pier by the sea): the fight begins at stage A with 12 health and the boss camera; his
// first leap, from the pier's north end over the player to its south end, crosses z = 0 with
// the large trail (0.3 s) and ends in the splash, his next, along the south half, takes the
// small one; his knife fans land at even steps along the line to where the player stood, the
// first 5.5 from his hand and the last on that spot, and one hurts the player; the sea module
// "Swim" is active and its fog and mist are in the air; while the boss camera is in force it
// never comes inside the rock's sphere of 13.5 round (0, 4, 30) and is held on it while the
// player stands near the pier's north end; the cruise bubbles, steered into him, spend his
// three stages of 12, and stage C's spent beats him: the Dead goal, stage 5, "Death" paying
// the player the 100 points of his link and playing his death cutscene "boss_korvish2_death"
// while he lies dead, the cutscene effects' table of that name running through. Read frame
// by frame from the boss; the row's golden pictures (tests/golden/korvish2_*.png) are
// renewed on purpose with QV27_RENEW_GOLDEN=1 running this test alone.
#include "core/entity/xEnt.h"
#include "core/logic/xCounter.h"
#include "core/particle/xParticleBatch.h"
#include "game/boss/zMODSwimmer.h"
#include "game/boss/zNMEKorToo.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMEParFX.h"
#include "game/entity/zMovePoint.h"
#include "game/fx/zCineFX.h"
#include "game/player/zEntCruiseBubble.h"
#include "game/scene/zScene.h"
#include "game/zCutsceneMgr.h"
#include "game/zGlobals.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "zMainDemoWatch.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace qv27test;

namespace {

// One knife as first seen: where it starts and where it is to land.
struct knife {
    xVec3 from{}, to{};
};
// One fan: the player's spot recorded as the attack began, the knives in throwing order.
struct fan {
    xVec3 target{};
    int perAttack = 0;
    std::vector<knife> knives;
};
// One leap: where it began and ended, whether it took the large trail, its lifetime, and
// whether the splash's particles rose as it landed.
struct leap {
    xVec3 from{}, to{};
    bool large = false, small = false;
    float trailLife = 0.0f;
    int splashMost = 0;
};

struct seaLog {
    int frames = 0;
    int firstStage = -1, firstHealth = -1, firstCamMode = -1;
    std::vector<std::pair<int, int>> steps;
    std::vector<fan> fans;
    std::vector<leap> leaps;
    bool inLeap = false;
    bool knifeSeen[128] = {};
    // Swim: active on every frame of the fight, its fog's and mist's particles at their most.
    bool swimActiveAlways = true;
    int fogMost = 0, mistMost = 0;
    // The boss camera while in force: its least distance from the rock's middle, the frames
    // it stood on the sphere.
    float camLeast = 1.0e9f;
    int camHeld = 0;
    int playerHealthLeast = 100;
    int32_t lastGoal = 0;
    int endedCount = -1, beganCount = -1;
    int pointsStart = -1, pointsEnd = -1;
    // His death cutscene: the frames it played (its manager active), whether he was dead then,
    // and its manager's Play and Done counted.
    int cineFrames = 0;
    bool cineWhileDead = true;
    int cinePlayed = -1;
};
bool sArmed = false;
seaLog sLog;

int counterOf(const char* name) {
    xBase* b = zSceneFindObject(xStrHash(name));
    if (b == nullptr || b->kind != &xCounterKind)
        return -1;
    return reinterpret_cast<_xCounter*>(b)->count;
}

int particlesOf(int kind) {
    const NPARMgmt& m = g_npar_mgmt[kind];
    return m.info != nullptr ? xParticleBatchParticleCount(m.sys_handle) : 0;
}

float dist(const xVec3& a, const xVec3& b) {
    const xVec3 d = a - b;
    return d.length();
}

void watch(uint32_t) {
    const zScene* sc = globals.sceneCur;
    const xEnt* player = globals.player.ent;
    if (!sArmed || sc == nullptr || sc->sceneID != xFourCC('D', 'K', '0', '2') ||
        player == nullptr || hostIsPoisoned(player) || player->model == nullptr)
        return;
    xBase* b = zSceneFindObject(xStrHash("KORVISH_ENEMY_01"));
    if (b == nullptr || b->kind != &zNMECommonKind)
        return;
    auto* kor = dynamic_cast<zNMEKorToo*>(zNMECommonFromEnt(xEntFromBase(b)));
    if (kor == nullptr || kor->ent.model == nullptr || kor->ent.model->Mat == nullptr)
        return;
    sLog.frames++;
    if (sLog.firstStage < 0) {
        sLog.firstStage = kor->stageIndex;
        sLog.firstHealth = kor->health;
        sLog.firstCamMode = kor->camModeNow;
    }
    const std::pair<int, int> now = {kor->stageIndex, kor->health};
    if (sLog.steps.empty() || sLog.steps.back() != now)
        sLog.steps.push_back(now);
    const xVec3 me = kor->ent.model->Mat->pos;
    const int32_t goal = kor->psyche != nullptr ? kor->psyche->GIDOfActive() : 0;

    // The leaps: begun as the Evade goal starts, ended as it leaves.
    const bool leaping = goal == NME_GOAL_KORT_EVADE;
    if (leaping && !sLog.inLeap) {
        leap l;
        l.from = me;
        l.to = kor->evadePoint != nullptr ? kor->evadePoint->pos : me;
        sLog.leaps.push_back(l);
    }
    if (leaping) {
        leap& l = sLog.leaps.back();
        l.large |= kor->blurLarge.activity != nullptr;
        l.small |= kor->blurSmall.activity != nullptr;
        if (kor->blurLarge.activity != nullptr)
            l.trailLife = std::max(l.trailLife, kor->blurLarge.activity->lifetime.current);
        l.splashMost = std::max(l.splashMost, particlesOf(NPAR_TYP_POPGAS));
    }
    sLog.inLeap = leaping;

    // The knives: a fan is opened by the attack's first knife.
    auto* attack =
        kor->psyche != nullptr
            ? dynamic_cast<zNMEGoalKortAttack*>(kor->psyche->FindGoal(NME_GOAL_KORT_ATTACK))
            : nullptr;
    for (int i = 0; i < 128; i++) {
        const zNMEHazard& h = GlobalData::hazards[i];
        const bool mine = (h.flags & HAZ_FLAG_INUSE) != 0 && h.type == KORTOO_HAZ_KNIFE &&
                          h.owner == &kor->ent.base;
        if (mine && !sLog.knifeSeen[i] && attack != nullptr && kor->stageCfg != nullptr) {
            const int perAttack = kor->stageCfg->knivesPerAttack;
            const int thrown = perAttack - attack->knivesLeft;
            if (sLog.fans.empty() || thrown <= static_cast<int>(sLog.fans.back().knives.size()) ||
                sLog.fans.back().perAttack != perAttack) {
                fan f;
                f.target = attack->attackTarget;
                f.perAttack = perAttack;
                sLog.fans.push_back(f);
            }
            knife k;
            k.from = h.pos;
            std::memcpy(&k.to, &h.typdata.kindW2[2], sizeof k.to);
            sLog.fans.back().knives.push_back(k);
        }
        sLog.knifeSeen[i] = mine;
    }

    // The sea.
    const bool fighting = kor->IsAlive() != 0;
    if (fighting) {
        sLog.swimActiveAlways &= g_mod_swimmer != nullptr && g_mod_swimmer->active != 0;
        sLog.fogMost = std::max(sLog.fogMost, particlesOf(NPAR_TYP_SEAFOG_NOROT));
        sLog.mistMost = std::max(sLog.mistMost, particlesOf(NPAR_TYP_SEAMIST));
    }
    // The boss camera, while its mode is in force.
    if (kor->camModeNow == 2) {
        const float d = dist(kor->bossCam.mat.pos, KorvishToo::CamRepel::pos_center);
        sLog.camLeast = std::min(sLog.camLeast, d);
        if (std::fabs(d - KorvishToo::CamRepel::rad_repel) < 0.01f)
            sLog.camHeld++;
    }

    const zPlayerCharData* d = globals.player.currentCharData;
    if (d != nullptr)
        sLog.playerHealthLeast = std::min(sLog.playerHealthLeast, static_cast<int>(d->Health));
    if (sLog.pointsStart < 0)
        sLog.pointsStart = static_cast<int>(globals.player.shinyPoints);
    sLog.pointsEnd = static_cast<int>(globals.player.shinyPoints);
    sLog.lastGoal = goal;
    sLog.endedCount = counterOf("DK02 STAGES ENDED");
    sLog.beganCount = counterOf("DK02 STAGES BEGAN");
    sLog.cinePlayed = counterOf("DK02 CUTSCENES PLAYED");
    if (globals.cmgr != nullptr && globals.cmgr->asset != nullptr &&
        globals.cmgr->asset->cutsceneID == xStrHash("boss_korvish2_death")) {
        sLog.cineFrames++;
        sLog.cineWhileDead &= goal == NME_GOAL_KORT_DEAD;
    }
    if (std::getenv("QV27_KOR_TRACE") != nullptr) {
        const xVec3& pp = player->model->Mat->pos;
        const xVec3& cp = kor->bossCam.mat.pos;
        const xModelInstance* mm = cruise_bubble::CruiseBubble::shared.missle_model;
        if (mm != nullptr && mm->Mat != nullptr)
            std::fprintf(stderr, "bubble %.1f %.1f %.1f\n", mm->Mat->pos.x, mm->Mat->pos.y,
                         mm->Mat->pos.z);
        std::fprintf(stderr,
                     "kor %d stage %d health %d goal %x at %.1f %.1f %.1f player %.1f %.1f %.1f "
                     "hp %d cam %.1f %.1f %.1f (%.2f) fog %d mist %d splash %d\n",
                     sLog.frames, kor->stageIndex, kor->health, static_cast<unsigned>(goal & 0xFF),
                     me.x, me.y, me.z, pp.x, pp.y, pp.z, d != nullptr ? d->Health : -1, cp.x, cp.y,
                     cp.z, dist(cp, KorvishToo::CamRepel::pos_center),
                     particlesOf(NPAR_TYP_SEAFOG_NOROT), particlesOf(NPAR_TYP_SEAMIST),
                     particlesOf(NPAR_TYP_POPGAS));
    }
}

} // namespace

TEST(zMainDemoKorvishSea, TheCruiseBubbleBeatsHimOnThePier) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("korvish2_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("korvish2", row));
    sLog = {};
    zMainRunWatch();
    hostAddFrameObserver(watch);
    sArmed = true;
    runConsole(row.args(dir), [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;

    ASSERT_GT(sLog.frames, row.frames - 300) << "DK02 never played";
    // The first frame of the fight: stage A, its 12 health, the boss camera on.
    EXPECT_EQ(sLog.firstStage, 2);
    EXPECT_EQ(sLog.firstHealth, 12);
    EXPECT_EQ(sLog.firstCamMode, 2);

    // His first leap: from the north end (0, 0, 14), farthest from the player in the middle, to
    // the south end (0, 0, -14): across z = 0, on the large trail of 0.3 s, never the small
    // one, and the splash's particles rising at the landing.
    ASSERT_FALSE(sLog.leaps.empty()) << "he never leapt";
    const leap& first = sLog.leaps.front();
    EXPECT_NEAR(first.from.z, 14.0f, 0.01f);
    EXPECT_NEAR(first.to.x, 0.0f, 0.01f);
    EXPECT_NEAR(first.to.z, -14.0f, 0.01f);
    EXPECT_TRUE(first.large);
    EXPECT_FALSE(first.small);
    EXPECT_NEAR(first.trailLife, 0.3f, 0.001f);
    EXPECT_GT(first.splashMost, 0) << "no splash at the landing";
    // His second, from the south end to (4, 0, -6), farthest from the player at the north end
    // among the points 1.5 or more from him: on the small trail.
    ASSERT_GE(sLog.leaps.size(), 2u);
    EXPECT_NEAR(sLog.leaps[1].to.x, 4.0f, 0.01f);
    EXPECT_NEAR(sLog.leaps[1].to.z, -6.0f, 0.01f);
    EXPECT_TRUE(sLog.leaps[1].small);
    // Every leap's trail: the large across z = 0, else the small.
    for (size_t i = 0; i < sLog.leaps.size(); i++) {
        const leap& l = sLog.leaps[i];
        const bool crossing = l.from.z * l.to.z < 0.0f;
        EXPECT_EQ(l.large, crossing) << "leap " << i;
        EXPECT_EQ(l.small, !crossing) << "leap " << i;
    }

    // The knife fans: 5 a fan in stage A, 7 in B, 11 in C; each fan's knife i lands
    // 5.5 + (D - 5.5) i / (n - 1) from the hand toward the spot recorded as the attack began
    // (D the hand's distance from it), so its last knife lands on that spot.
    ASSERT_FALSE(sLog.fans.empty()) << "he threw no knives";
    int fullFans = 0;
    for (size_t f = 0; f < sLog.fans.size(); f++) {
        const fan& fn = sLog.fans[f];
        EXPECT_TRUE(fn.perAttack == 5 || fn.perAttack == 7 || fn.perAttack == 11) << fn.perAttack;
        if (static_cast<int>(fn.knives.size()) != fn.perAttack)
            continue;
        fullFans++;
        const int n = fn.perAttack;
        for (int i = 0; i < n; i++) {
            const knife& k = fn.knives[static_cast<size_t>(i)];
            const float D = dist(fn.target, k.from);
            const float want =
                5.5f + (D - 5.5f) * static_cast<float>(i) / static_cast<float>(n - 1);
            EXPECT_NEAR(dist(k.to, k.from), want, 0.01f) << "fan " << f << " knife " << i;
        }
        EXPECT_NEAR(dist(fn.knives.back().to, fn.target), 0.0f, 0.01f) << "fan " << f;
    }
    EXPECT_GE(fullFans, 1);

    // The sea: "Swim" active all through the fight, its fog and mist in the air.
    EXPECT_TRUE(sLog.swimActiveAlways);
    EXPECT_GT(sLog.fogMost, 0);
    EXPECT_GT(sLog.mistMost, 0);

    // The boss camera never inside the rock's sphere, and held on it while the player stands
    // near the pier's north end with Korvish at its south end.
    EXPECT_GE(sLog.camLeast, 13.5f - 0.01f);
    EXPECT_GT(sLog.camHeld, 10);

    // Each stage of 12 spent by two cruise bubbles of 8 (the second spending the 4 left); A and
    // B move on at the hit reaction's end to the next stage's 12, C's last hit beats him at
    // once: stage 5, whose health is the first stage's 12. Each spent stage sent "Boss Stage
    // Ended", each stage "Boss Stage Began" as the Normal goal left.
    const std::vector<std::pair<int, int>> steps = {{2, 12}, {2, 4},  {2, 0}, {3, 12}, {3, 4},
                                                    {3, 0},  {4, 12}, {4, 4}, {5, 12}};
    EXPECT_EQ(sLog.steps, steps);
    EXPECT_EQ(sLog.endedCount, 3);
    EXPECT_EQ(sLog.beganCount, 3);
    // Beaten: the Dead goal; his "Death" paid the player 100 points.
    EXPECT_EQ(sLog.lastGoal, NME_GOAL_KORT_DEAD);
    EXPECT_EQ(sLog.pointsEnd - sLog.pointsStart, 100);
    // His "Death" played "boss_korvish2_death" (eleven and a half seconds: 690 frames, give or
    // take the frame it starts and ends on) while he lay dead, its manager's Play and Done
    // counted once each, and the cutscene effects' table of that name (its last rows end at
    // 11 s) ran through: every row done.
    EXPECT_NEAR(sLog.cineFrames, 690, 3);
    EXPECT_TRUE(sLog.cineWhileDead);
    EXPECT_EQ(sLog.cinePlayed, 2);
    const NCINEntry* table = zCineFXFindTable(xStrHash("boss_korvish2_death"));
    ASSERT_NE(table, nullptr);
    int rows = 0;
    for (const NCINEntry* e = table; e->tag != 0; e++, rows++)
        EXPECT_NE(e->flags & NCIN_FLAG_DONE, 0u) << "row " << rows << " \"" << e->name << "\"";
    EXPECT_GT(rows, 0);
    // A fan of knives hurt the player (a unit of his three), and he lived.
    EXPECT_EQ(sLog.playerHealthLeast, 2);

    row.expectGoldens(dir);
}
