// The critters' yard played with data/demo/CRITTERS.PAD (CRITTERS.INI boots CJ01): the first
// character walks into a critter on its loop, which bites him (he is knocked back) and is
// sent flying by his bubble spin; the jelly beside the way crackles with danger bolts as he
// comes near, zaps him with its bolts and the stinger when he touches it and is beaten by
// his spin; then his spin bursts a bucket jelly of the rurade-z-azod (its reward and points),
// the machine answers the child's return to its queue with a birth: the jelly flies from its
// nozzle on a spawn ball, grows at a spawn point and walks at him, and his spin bursts it again;
// his bubble bash wrecks the machine: its spiral of bubbles, then its blast. Read frame by frame
// from the enemies' brains; the row's golden pictures (tests/golden/critters_*.png) are renewed on
// purpose with QV27_RENEW_GOLDEN=1 running this test alone.
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "game/enemy/goals/zNMEGoalDefeat.h"
#include "game/enemy/zMODSupport.h"
#include "game/enemy/zNMEBuckotron.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMECritter.h"
#include "game/enemy/zNMEShrapnel.h"
#include "game/enemy/zNMESpawner.h"
#include "game/entity/zEntPickup.h"
#include "game/player/zRewardsMgr.h"
#include "game/scene/zScene.h"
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
#include <string>

using namespace qv27test;

namespace {

struct critLog {
    int frames = 0;
    int healthStart = -1, healthLeast = -1;
    // The bite: the first frame a critter attacks, the player's distance from it then and
    // the most it grew over the next half second, his health before and after.
    int biteFrame = -1, biter = -1;
    float biteDist = 0.0f, biteDistMost = 0.0f;
    int healthBeforeBite = -1, healthAfterBite = -1, lastHealth = -1;
    // The first critter his spin reaches (the biter or the other, wandering into the way):
    // its first dying frame and the first after, the flight's start and end and the player's
    // position at its start.
    int flier = -1, dyingFrom = -1, dyingTo = -1;
    xVec3 flightStart = {}, flightEnd = {}, playerAtHit = {};
    float alphaLeast = 2.0f;
    // The jelly: danger bolts made (its timer reloaded), the attack's first frame, its bolts
    // and the stinger, the player's health then, its death.
    int dangerBolts = 0, dangerBoltsBeforeAttack = 0;
    float lastDangerTimer = -1.0f;
    int jellyAttackFrame = -1, jellyZapBolts = 0, healthBeforeZap = -1, healthAfterZap = -1;
    bool stinger = false;
    int jellyDyingFrame = -1, jellyDeadFrame = -1;
    bool jellyAliveWhileDying = false;
    // The bucket jelly's death and the points it gave; the machine's birth and wreck.
    int bucketDyingFrame = -1, bucketDeadFrame = -1;
    // The reward pickups shown when it began dying and the most shown in the two seconds after
    // its death.
    int rewardsAtDying = -1, rewardsAfterDead = 0;
    bool shrapnelRow = false;    // the bucket jelly's shrapnel row found its asset
    bool ribbonTextured = false; // the dying ribbon's texture found (the scene has jellies)
    float bucketAlphaLeast = 2.0f;
    int birthFrame = -1, spawned = 0, machineDyingFrame = -1, machineDeadFrame = -1;
    bool machineVisibleAfterDead = false;
    bool blast = false;         // its buckoboom hazard seen in play
    int32_t bucketGoalLast = 0; // the bucket jelly's goal on the last frame
    // Born again: the frame its spawning goal began, its ball's launch (where, the frame)
    // and kind, the frame it was seen again and the frame it stood up (the spawning over),
    // its place then and its least distance from the player after.
    int spawningFrame = -1, launchFrame = -1, shownFrame = -1, bornFrame = -1;
    xVec3 launchAt = {}, nozzleAt = {}, bornAt = {};
    int32_t ballType = -1;
    float distAtBirth = 0.0f, distLeast = 1e9f;
    bool patrolled = false;
    // The points each defeat earned: the worth of the reward pickups shown at the frame of
    // each defeat and the most in the two seconds after (he collects none of them). Indexed: 0 the
    // first critter, 1 the jelly, 2 the bucket jelly, 3 the machine.
    int defeatFrame[4] = {-1, -1, -1, -1};
    long worthAt[4] = {0, 0, 0, 0}, worthMost[4] = {0, 0, 0, 0};
};
bool sArmed = false;
critLog sLog;

template <typename T> T* enemy(const char* name) {
    xBase* b = zSceneFindObject(xStrHash(name));
    if (b == nullptr || b->kind != &zNMECommonKind)
        return nullptr;
    return dynamic_cast<T*>(zNMECommonFromEnt(xEntFromBase(b)));
}

int32_t goalOf(zNMECommon* e) {
    return e != nullptr && e->psyche != nullptr ? e->psyche->GIDOfActive() : 0;
}

float modelAlpha(const zNMECommon* e) {
    return e->ent.model != nullptr ? e->ent.model->Alpha : 1.0f;
}

// The rewards manager's pickups now shown.
int shownRewards() {
    const zRewardsMgr* mgr = globals.player.rewardsMgr;
    if (mgr == nullptr)
        return 0;
    int n = 0;
    for (const auto& group : mgr->pickups)
        for (xBase* b : group)
            if (b != nullptr && b->kind == &zEntPickupKind)
                n += xEntIsVisible(&reinterpret_cast<zEntPickup*>(b)->ent.ent) ? 1 : 0;
    return n;
}

// The worth of the reward pickups now shown, by the colours' default values (red 1, yellow 5,
// green 10, blue 25, purple 100): a defeat's points appear as pickups at the enemy's place.
long pointsWorth() {
    static const long worth[5] = {1, 5, 10, 25, 100};
    long sum = 0;
    const zRewardsMgr* mgr = globals.player.rewardsMgr;
    if (mgr == nullptr)
        return sum;
    for (int g = 0; g < 5; g++)
        for (xBase* b : mgr->pickups[g])
            if (b != nullptr && b->kind == &zEntPickupKind &&
                xEntIsVisible(&reinterpret_cast<zEntPickup*>(b)->ent.ent))
                sum += worth[g];
    return sum;
}

// A defeat's frame (when `dead` first holds) and the points it earned over two seconds.
void noteDefeat(int i, bool dead, int frame) {
    const long w = pointsWorth();
    if (dead && sLog.defeatFrame[i] < 0) {
        sLog.defeatFrame[i] = frame;
        sLog.worthAt[i] = sLog.worthMost[i] = w;
    }
    if (sLog.defeatFrame[i] >= 0 && frame <= sLog.defeatFrame[i] + 120)
        sLog.worthMost[i] = std::max(sLog.worthMost[i], w);
}

float flatDist(const xVec3& a, const xVec3& b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

void watch(uint32_t f) {
    const int frame = static_cast<int>(f);
    const zScene* sc = globals.sceneCur;
    const xEnt* player = globals.player.ent;
    if (!sArmed || sc == nullptr || sc->sceneID != xFourCC('C', 'J', '0', '1') ||
        player == nullptr || hostIsPoisoned(player) || player->model == nullptr)
        return;
    zNMECritBasic* critters[2] = {enemy<zNMECritBasic>("CJ01 CRITTER A"),
                                  enemy<zNMECritBasic>("CJ01 CRITTER B")};
    zNMECritJelly* jelly = enemy<zNMECritJelly>("CJ01 JELLY");
    zNMECritJelly* bucket = enemy<zNMECritJelly>("CJ01 BUCKET JELLY R");
    zNMEBuckotron* machine = enemy<zNMEBuckotron>("CJ01 MACHINE");
    if (critters[0] == nullptr || critters[1] == nullptr || jelly == nullptr || bucket == nullptr ||
        machine == nullptr || machine->spawner == nullptr)
        return;
    sLog.frames++;
    const xVec3& pp = player->model->Mat->pos;
    const int health = globals.player.tamblorData.Health;
    if (sLog.healthStart < 0)
        sLog.healthStart = sLog.healthLeast = health;
    sLog.healthLeast = std::min(sLog.healthLeast, health);

    // The bite and the biter's flight.
    for (int i = 0; i < 2 && sLog.biteFrame < 0; i++)
        if (goalOf(critters[i]) == NME_GOAL_CRIT_ATTACK) {
            sLog.biteFrame = frame;
            sLog.biter = i;
            sLog.biteDist = sLog.biteDistMost = flatDist(pp, critters[i]->Pos());
            sLog.healthBeforeBite = sLog.lastHealth;
            sLog.healthAfterBite = health;
        }
    if (sLog.biter >= 0 && frame <= sLog.biteFrame + 30) {
        sLog.biteDistMost = std::max(sLog.biteDistMost, flatDist(pp, critters[sLog.biter]->Pos()));
        sLog.healthAfterBite = std::min(sLog.healthAfterBite, health);
    }
    for (int i = 0; i < 2 && sLog.flier < 0; i++)
        if (goalOf(critters[i]) == NME_GOAL_CRIT_DYING)
            sLog.flier = i;
    if (sLog.flier >= 0) {
        zNMECritBasic* c = critters[sLog.flier];
        if (goalOf(c) == NME_GOAL_CRIT_DYING) {
            if (sLog.dyingFrom < 0) {
                sLog.dyingFrom = frame;
                sLog.flightStart = c->Pos();
                sLog.playerAtHit = pp;
            }
            sLog.flightEnd = c->Pos();
            sLog.alphaLeast = std::min(sLog.alphaLeast, modelAlpha(c));
        } else if (sLog.dyingFrom >= 0 && sLog.dyingTo < 0) {
            sLog.dyingTo = frame;
        }
    }

    // The jelly.
    if (jelly->tmr_danger > sLog.lastDangerTimer + 0.1f) {
        sLog.dangerBolts++;
        if (sLog.jellyAttackFrame < 0)
            sLog.dangerBoltsBeforeAttack++;
    }
    sLog.lastDangerTimer = jelly->tmr_danger;
    const int32_t jg = goalOf(jelly);
    if (jg == NME_GOAL_JELLY_ATTACK && sLog.jellyAttackFrame < 0) {
        sLog.jellyAttackFrame = frame;
        sLog.healthBeforeZap = sLog.lastHealth;
        sLog.healthAfterZap = health;
        if (auto* a = dynamic_cast<zNMEGoalJellyAttack*>(jelly->psyche->GetCurGoal()))
            sLog.jellyZapBolts =
                (a->zap[0] != nullptr) + (a->zap[1] != nullptr) + (a->zap[2] != nullptr);
    }
    if (sLog.jellyAttackFrame >= 0 && frame <= sLog.jellyAttackFrame + 30)
        sLog.healthAfterZap = std::min(sLog.healthAfterZap, health);
    if (jg == NME_GOAL_JELLY_ATTACK && g_mod_supple != nullptr &&
        (g_mod_supple->flg_supple & NME_SUPPLE_STINGERS) != 0)
        sLog.stinger = true;
    if (jg == NME_GOAL_JELLY_DYING) {
        if (sLog.jellyDyingFrame < 0)
            sLog.jellyDyingFrame = frame;
        sLog.jellyAliveWhileDying |= jelly->IsAlive() != 0;
    }
    if (jg == NME_GOAL_CRIT_DEAD && sLog.jellyDeadFrame < 0)
        sLog.jellyDeadFrame = frame;

    // The bucket jelly and the machine.
    const int32_t bg = goalOf(bucket);
    if (bg == NME_GOAL_JELLY_DYING) {
        if (sLog.bucketDyingFrame < 0) {
            sLog.bucketDyingFrame = frame;
            sLog.rewardsAtDying = shownRewards();
        }
        sLog.bucketAlphaLeast = std::min(sLog.bucketAlphaLeast, modelAlpha(bucket));
    }
    if (bg == NME_GOAL_CRIT_DEAD && sLog.bucketDyingFrame >= 0 && sLog.bucketDeadFrame < 0)
        sLog.bucketDeadFrame = frame;
    sLog.shrapnelRow |= zNMEShrapnelRetrieveShrapnel(NME_TYPE_BUCKETJELLY) != nullptr;
    sLog.ribbonTextured |= Critter::Ribbon::rib_norm.textureAsset != nullptr;
    if (sLog.bucketDeadFrame >= 0 && frame <= sLog.bucketDeadFrame + 120)
        sLog.rewardsAfterDead = std::max(sLog.rewardsAfterDead, shownRewards());
    const int32_t mg = goalOf(machine);
    if (mg == NME_GOAL_BUCK_BIRTHING && sLog.birthFrame < 0)
        sLog.birthFrame = frame;
    sLog.spawned = machine->spawner->cnt_spawned;
    if (mg == NME_GOAL_BUCK_DYING && sLog.machineDyingFrame < 0)
        sLog.machineDyingFrame = frame;
    if (mg == NME_GOAL_BUCK_DEAD && sLog.machineDeadFrame < 0)
        sLog.machineDeadFrame = frame;
    if (sLog.machineDeadFrame >= 0 && xEntIsVisible(&machine->ent))
        sLog.machineVisibleAfterDead = true;
    for (const zNMEHazard& h : GlobalData::hazards)
        if ((h.flags & HAZ_FLAG_INUSE) != 0 && h.type == BUCK_HAZ_BUCKOBOOM &&
            h.owner == &machine->ent.base)
            sLog.blast = true;
    sLog.bucketGoalLast = bg;

    // The bucket jelly born again: its spawning goal, the ball from the machine's nozzle, its
    // growth at the spawn point and its way on toward the player.
    if (bg == NME_GOAL_SPAWNING && sLog.bucketDeadFrame >= 0) {
        if (sLog.spawningFrame < 0)
            sLog.spawningFrame = frame;
        auto* s = static_cast<zNMEGoalSpawning*>(bucket->psyche->FindGoal(NME_GOAL_SPAWNING));
        if (s->ball != nullptr && sLog.launchFrame < 0) {
            sLog.launchFrame = frame;
            sLog.ballType = s->ball->type;
            sLog.launchAt = s->ball->pos;
            if (machine->ent.model != nullptr && machine->ent.model->BoneCount >= BUCK_BONE_NOZZLE)
                xModelGetBoneLocation(sLog.nozzleAt, *machine->ent.model, BUCK_BONE_NOZZLE);
        }
        if (xEntIsVisible(&bucket->ent) && sLog.shownFrame < 0)
            sLog.shownFrame = frame;
    }
    if (sLog.spawningFrame >= 0 && sLog.bornFrame < 0 && bg != NME_GOAL_SPAWNING &&
        xEntIsVisible(&bucket->ent)) {
        sLog.bornFrame = frame;
        sLog.bornAt = bucket->Pos();
        sLog.distAtBirth = sLog.distLeast = flatDist(pp, bucket->Pos());
    }
    if (sLog.bornFrame >= 0 && bucket->IsAlive()) {
        sLog.distLeast = std::min(sLog.distLeast, flatDist(pp, bucket->Pos()));
        sLog.patrolled |= bg == NME_GOAL_CRIT_PATROL;
    }

    // The points of each defeat.
    const int flier = sLog.flier >= 0 ? sLog.flier : 0;
    noteDefeat(0, goalOf(critters[flier]) == NME_GOAL_CRIT_DEAD, frame);
    noteDefeat(1, jg == NME_GOAL_CRIT_DEAD, frame);
    noteDefeat(2, bg == NME_GOAL_CRIT_DEAD, frame);
    noteDefeat(3, mg == NME_GOAL_BUCK_DEAD, frame);

    sLog.lastHealth = health;
    if (std::getenv("QV27_CRIT_TRACE") != nullptr && frame % 5 == 0) {
        const xVec3 a = critters[0]->Pos(), b = critters[1]->Pos();
        std::fprintf(
            stderr,
            "frame %d player %.2f %.2f %.2f hp %d pts %u | A %.2f %.2f %x | B %.2f %.2f "
            "%x | jelly %x t %.2f | bucket %x %.2f %.2f %.2f vis %d | machine %x spawned %d "
            "state %d | %s worth %ld\n",
            frame, pp.x, pp.y, pp.z, health, globals.player.shinyPoints, a.x, a.z,
            goalOf(critters[0]) & 0xFF, b.x, b.z, goalOf(critters[1]) & 0xFF, jg & 0xFF,
            jelly->tmr_danger, bg & 0xFF, bucket->Pos().x, bucket->Pos().y, bucket->Pos().z,
            int(xEntIsVisible(&bucket->ent)), mg & 0xFF, machine->spawner->cnt_spawned,
            machine->spawner->state, demoStateName(player), pointsWorth());
    }
}

} // namespace

TEST(zMainDemoCritters, ACritterBitesTheJellyZapsAndTheMachineBirthsAndIsWrecked) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("critters_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("critters", row));
    sLog = {};
    zMainRunWatch();
    hostAddFrameObserver(watch);
    sArmed = true;
    runConsole(row.args(dir), [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;

    ASSERT_GT(sLog.frames, row.frames - 100) << "CJ01 never played";

    // The bite: the critter he walks into attacks, he loses a unit and is knocked back.
    ASSERT_GE(sLog.biteFrame, 0) << "no critter bit him";
    EXPECT_EQ(sLog.healthAfterBite, sLog.healthBeforeBite - 1);
    EXPECT_GT(sLog.biteDistMost, sLog.biteDist + 0.5f) << "he was not knocked back";
    // His spin sends a critter flying: away from him, 4 units at most, in one second, fading out.
    ASSERT_GT(sLog.dyingFrom, sLog.biteFrame) << "the spin never reached the critter";
    ASSERT_GT(sLog.dyingTo, sLog.dyingFrom);
    EXPECT_NEAR(sLog.dyingTo - sLog.dyingFrom, 61, 3);
    const float flight = flatDist(sLog.flightEnd, sLog.flightStart);
    EXPECT_GT(flight, 1.0f);
    EXPECT_LE(flight, 4.01f);
    EXPECT_GT(flatDist(sLog.flightEnd, sLog.playerAtHit),
              flatDist(sLog.flightStart, sLog.playerAtHit) + 0.9f * flight);
    EXPECT_LT(sLog.alphaLeast, 0.1f);
    EXPECT_TRUE(sLog.ribbonTextured) << "a scene with jellies textures the dying ribbon";

    // The jelly crackles as he nears, zaps him when he touches it and is beaten.
    EXPECT_GT(sLog.dangerBoltsBeforeAttack, 8) << "no danger bolts";
    ASSERT_GT(sLog.jellyAttackFrame, sLog.dyingFrom) << "the jelly never zapped him";
    EXPECT_EQ(sLog.jellyZapBolts, 3);
    EXPECT_TRUE(sLog.stinger);
    EXPECT_EQ(sLog.healthAfterZap, sLog.healthBeforeZap - 1);
    ASSERT_GT(sLog.jellyDyingFrame, sLog.jellyAttackFrame) << "the jelly was never beaten";
    EXPECT_FALSE(sLog.jellyAliveWhileDying);
    EXPECT_NEAR(sLog.jellyDeadFrame - sLog.jellyDyingFrame, 61, 3);
    EXPECT_GE(sLog.healthLeast, 1) << "the critters killed him";

    // The bucket jelly bursts without fading and leaves its reward's pickups.
    ASSERT_GT(sLog.bucketDyingFrame, sLog.jellyDyingFrame) << "the bucket jelly was never beaten";
    ASSERT_GT(sLog.bucketDeadFrame, sLog.bucketDyingFrame);
    EXPECT_GE(sLog.bucketAlphaLeast, 1.0f);
    EXPECT_GT(sLog.rewardsAfterDead, sLog.rewardsAtDying) << "no reward pickups";
    EXPECT_TRUE(sLog.shrapnelRow) << "no \"shrap_bucketjelly_death\" in the scene";
    // Dead, it is ready again: the machine spawns it and answers the birth with its animation
    // and nozzle bubbles; the respawn mail starts the jelly's spawning goal. The ball, of the
    // plain kind for a machine of type 88, leaves the nozzle in the 0.75 to 0.8 s window of the
    // birthing animation, flies 1.5 s, and the jelly grows for 0.35 s at the right spawn point
    // (the left one lies within 3.5 of the living left bucket jelly), then walks its way on
    // toward him until his spin beats it again.
    ASSERT_GT(sLog.birthFrame, sLog.bucketDeadFrame) << "the machine never gave birth";
    ASSERT_GE(sLog.spawningFrame, sLog.birthFrame - 1) << "the respawn was swallowed";
    ASSERT_GT(sLog.launchFrame, sLog.spawningFrame) << "no spawn ball";
    EXPECT_GE(sLog.launchFrame - sLog.birthFrame, 44);
    EXPECT_LE(sLog.launchFrame - sLog.birthFrame, 50);
    EXPECT_EQ(sLog.ballType, 6);
    EXPECT_LT(sLog.nozzleAt.z, 16.0f - 1.0f) << "the nozzle faces the yard";
    EXPECT_LT((sLog.launchAt - sLog.nozzleAt).length(), 0.3f) << "not spat from the nozzle";
    ASSERT_GT(sLog.shownFrame, sLog.launchFrame);
    EXPECT_NEAR(sLog.shownFrame - sLog.launchFrame, 90, 2) << "the 1.5 s flight";
    ASSERT_GT(sLog.bornFrame, sLog.shownFrame);
    EXPECT_NEAR(sLog.bornFrame - sLog.shownFrame, 21, 2) << "the 0.35 s growth";
    EXPECT_NEAR(sLog.bornAt.x, 3.5f, 0.05f);
    EXPECT_NEAR(sLog.bornAt.z, 16.0f, 0.05f);
    EXPECT_TRUE(sLog.patrolled);
    EXPECT_LT(sLog.distLeast, sLog.distAtBirth - 1.5f) << "it never came at him";
    EXPECT_EQ(sLog.spawned, 1) << "the machine is wrecked before its next birth";
    EXPECT_EQ(sLog.bucketGoalLast, NME_GOAL_CRIT_DEAD) << "beaten again";
    // The points of the defeats, by the rewards table: a basic critter has no row (0), a
    // jelly and a bucket jelly 5 each, the machine 300.
    for (int i = 0; i < 4; i++)
        ASSERT_GE(sLog.defeatFrame[i], 0) << i;
    EXPECT_EQ(sLog.worthMost[0] - sLog.worthAt[0], 0);
    EXPECT_EQ(sLog.worthMost[1] - sLog.worthAt[1], 5);
    EXPECT_EQ(sLog.worthMost[2] - sLog.worthAt[2], 5);
    EXPECT_EQ(sLog.worthMost[3] - sLog.worthAt[3], 300);
    // The bash wrecks it: Dying for its "Defeat", then Dead and gone in its blast.
    ASSERT_GT(sLog.machineDyingFrame, sLog.birthFrame) << "the bash never reached the machine";
    ASSERT_GT(sLog.machineDeadFrame, sLog.machineDyingFrame);
    EXPECT_FALSE(sLog.machineVisibleAfterDead);
    EXPECT_TRUE(sLog.blast) << "no buckoboom";

    row.expectGoldens(dir);
}
