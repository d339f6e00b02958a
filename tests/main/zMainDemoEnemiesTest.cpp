// The enemies' yard played through the program (ENEMIES.INI boots NM01; data/demo/ENEMIES.PAD
// walks the first character up the path toward the robots' square): the five enemy records
// ("Enemy:VQ:Standard" for the robots, "Enemy:VQ" for the common enemy) become enemies of the
// kinds their model infos name, registered with the scene, updated by the enemy module (their
// animations run, the robots walk their move points) and drawn. Read frame by frame from the
// scene; the start, the walk toward the square and the turn are kept as golden pictures
// (tests/golden/enemies_*.png, renewed on purpose with QV27_RENEW_GOLDEN=1 running this test
// alone).
#include "core/anim/xAnim.h"
#include "game/enemy/zMODEnemy.h"
#include "game/enemy/zNMECommon.h"
#include "game/npc/zNPCMgr.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "zMainDemoWatch.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace qv27test;

namespace {

struct enemiesLog {
    int frames = 0;            // frames played in NM01
    int listed = 0;            // enemies in the NPC manager's list
    int driven = 0;            // enemies the enemy module drives
    int slammers = 0;          // of them of the slammer kind (70)
    int standards = 0;         // of the plain standard robot's kind (66)
    int commons = 0;           // and of the common kind (46)
    int inScene = 0;           // enemies found in the scene's objects by id, of the enemy kind
    float walkerTime0 = -1.0f; // the wanderer's animation time at its first frame seen
    float walkerTime = -1.0f;  // and at the last
    float playerZ = 0.0f;      // the player's furthest step up the path
};

bool sArmed = false;
enemiesLog sLog;

void watch(uint32_t) {
    if (!sArmed)
        return;
    const zScene* sc = globals.sceneCur;
    const xEnt* player = globals.player.ent;
    if (sc == nullptr || sc->sceneID != xFourCC('N', 'M', '0', '1') || player == nullptr ||
        hostIsPoisoned(player) || g_mod_enemy == nullptr)
        return;
    sLog.frames++;
    const st_XORDEREDARRAY* npcs = zNPCMgr_GetNPCList();
    sLog.listed = npcs != nullptr ? npcs->cnt : 0;
    sLog.driven = g_mod_enemy->enemies.cnt;
    sLog.slammers = sLog.standards = sLog.commons = 0;
    for (int i = 0; i < g_mod_enemy->enemies.cnt; i++) {
        const zNPC::base* b = static_cast<zNPC::base*>(g_mod_enemy->enemies.list[i]);
        sLog.slammers += b->typeId == 70;
        sLog.standards += b->typeId == 66;
        sLog.commons += b->typeId == 46;
    }
    sLog.inScene = 0;
    for (const char* name : {"NM01 ROBOT WEST", "NM01 ROBOT EAST", "NM01 ROBOT WANDERER",
                             "NM01 ROBOT STANDARD", "NM01 BLOB"}) {
        xBase* b = zSceneFindObject(xStrHash(name));
        if (b != nullptr && b->kind == &zNMECommonKind)
            sLog.inScene++;
    }
    if (xBase* m = zSceneFindObject(xStrHash("NM01 ROBOT WANDERER"));
        m != nullptr && m->kind == &zNMECommonKind) {
        const xEnt* e = xEntFromBase(m);
        if (e->model != nullptr && e->model->Anim != nullptr && e->model->Anim->Single != nullptr) {
            const float t = e->model->Anim->Single[0].Time;
            if (sLog.walkerTime0 < 0.0f)
                sLog.walkerTime0 = t;
            sLog.walkerTime = t;
        }
    }
    if (player->model != nullptr && player->model->Mat != nullptr &&
        player->model->Mat->pos.z > sLog.playerZ)
        sLog.playerZ = player->model->Mat->pos.z;
}

} // namespace

TEST(zMainDemoEnemies, TheYardsEnemiesAreMadeFromTheirRecordsUpdatedAndDrawn) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("enemies_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("enemies", row));
    sLog = {};
    zMainRunWatch();
    hostAddFrameObserver(watch);
    sArmed = true;
    runConsole(row.args(dir), [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;

    ASSERT_GT(sLog.frames, 300) << "NM01 never played";
    // With the knock-out corner's robot (packs/NM01/defeat.txt) and the slammer waiting hidden
    // in ambush (packs/NM01/zambush.txt).
    EXPECT_EQ(sLog.listed, 7);
    EXPECT_EQ(sLog.driven, 7);
    EXPECT_EQ(sLog.slammers, 5);
    EXPECT_EQ(sLog.standards, 1);
    EXPECT_EQ(sLog.commons, 1);
    EXPECT_EQ(sLog.inScene, 5);
    // The wanderer's walk loops (one second): its time moved on between frames.
    EXPECT_GE(sLog.walkerTime0, 0.0f);
    EXPECT_NE(sLog.walkerTime, sLog.walkerTime0);
    EXPECT_GT(sLog.playerZ, 4.0f) << "he walked up the path";

    row.expectGoldens(dir);
}
