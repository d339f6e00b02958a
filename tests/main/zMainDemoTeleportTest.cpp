// The teleport boxes played through the program (BUS.INI boots DM02 with the first character;
// data/demo/TELEPORT.PAD plays): walking back he passes box B, which opens, and comes to box
// A, which opens too; he drops into A, is carried to B and thrown out of it, up and west along
// its facing of 270 degrees. The drop into the opened box and the throw are kept as golden
// pictures (tests/golden/teleport_*.png, renewed on purpose by copying the run's frames).
#include "game/entity/zEntTeleportBox.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "zMainDemoWatch.h"
#include "zMainDrawFrom.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace qv27test;

namespace {

constexpr float kNearSq = 3.4f * 3.4f;

struct teleportLog {
    int nearBAt = 0, bOpenAt = 0;  // first frames the player was near B, and B open
    int nearAAt = 0, aOpenAt = 0;  // the same for A
    int jumpInAt = 0;              // A's phase 1
    int hiddenAt = 0, shownAt = 0; // the player was hidden, then shown again
    int movedAt = 0;               // the player stood at B
    int arrivingAt = 0;            // B's phase 3
    int ejectAt = 0;               // B's phase 4
    xVec3 ejectVel = {};           // the player's velocity at the end of that frame
    float peakY = 0.0f;            // the highest he flew after it
    int landedAt = 0;              // back on the floor after the throw
    xVec3 landedPos = {};
    int aBackToIdleAt = 0; // A's phase back to 0 after the move
};

bool sArmed = false;
teleportLog sLog;

const _zEntTeleportBox* box(const char* name) {
    const xEnt* e = demoEntity(name, &zEntTeleportBoxKind);
    return e != nullptr ? reinterpret_cast<const _zEntTeleportBox*>(e) : nullptr;
}

bool near(const xEnt* player, const _zEntTeleportBox* b) {
    const xVec3 d = xBoundCenter(player->bound) - b->ent.ent.model->Mat->pos;
    return xVec3Dot(&d, &d) < kNearSq;
}

void watch(uint32_t f) {
    const int frame = static_cast<int>(f);
    if (!sArmed)
        return;
    const zScene* sc = globals.sceneCur;
    const xEnt* ent = globals.player.ent;
    if (sc == nullptr || sc->sceneID != xFourCC('D', 'M', '0', '2') || ent == nullptr ||
        hostIsPoisoned(ent) || ent->frame == nullptr || ent->model == nullptr)
        return;
    const _zEntTeleportBox* a = box("TBOX A");
    const _zEntTeleportBox* b = box("TBOX B");
    if (a == nullptr || b == nullptr || a->ent.ent.model == nullptr || b->ent.ent.model == nullptr)
        return;
    teleportLog& L = sLog;
    if (L.nearBAt == 0 && near(ent, b))
        L.nearBAt = frame;
    if (L.nearAAt == 0 && near(ent, a))
        L.nearAAt = frame;
    if (L.bOpenAt == 0 && b->status == ZTBOX_OPEN)
        L.bOpenAt = frame;
    if (L.aOpenAt == 0 && a->status == ZTBOX_OPEN)
        L.aOpenAt = frame;
    if (L.jumpInAt == 0 && a->phase == ZTBOX_JUMPED_IN)
        L.jumpInAt = frame;
    const bool visible = globals.player.playerVisible != 0;
    if (L.jumpInAt != 0 && L.hiddenAt == 0 && !visible)
        L.hiddenAt = frame;
    if (L.hiddenAt != 0 && L.shownAt == 0 && visible)
        L.shownAt = frame;
    const xVec3 pos = ent->model->Mat->pos;
    const xVec3 bPos = b->ent.ent.model->Mat->pos;
    if (L.jumpInAt != 0 && L.movedAt == 0 && pos.x == bPos.x && pos.z == bPos.z)
        L.movedAt = frame;
    if (L.movedAt != 0 && L.aBackToIdleAt == 0 && a->phase == ZTBOX_IDLE)
        L.aBackToIdleAt = frame;
    if (L.arrivingAt == 0 && b->phase == ZTBOX_ARRIVING)
        L.arrivingAt = frame;
    if (L.ejectAt == 0 && b->phase == ZTBOX_EJECT) {
        L.ejectAt = frame;
        L.ejectVel = ent->frame->velocity;
    }
    if (L.ejectAt != 0 && L.landedAt == 0) {
        if (pos.y > L.peakY)
            L.peakY = pos.y;
        if (frame > L.ejectAt + 5 && globals.player.jumpState == 0) {
            L.landedAt = frame;
            L.landedPos = pos;
        }
    }
}

} // namespace

TEST(zMainDemoTeleport, TheBoxesOpenSwallowThePlayerAndThrowHimOutOfTheOther) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("teleport_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("teleport", row));
    sLog = {};
    zMainRunWatch();
    hostAddFrameObserver(watch);
    sArmed = true;
    drawFrom(row.firstGoldenFrame() - kDrawLead, row.lastGoldenFrame());
    runConsole(row.args(dir), [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;
    const teleportLog& L = sLog;
    std::printf("near B %d open %d, near A %d open %d, in %d hidden %d moved %d arriving %d "
                "shown %d eject %d landed %d\n",
                L.nearBAt, L.bOpenAt, L.nearAAt, L.aOpenAt, L.jumpInAt, L.hiddenAt, L.movedAt,
                L.arrivingAt, L.shownAt, L.ejectAt, L.landedAt);

    // Coming within 3.4 opens a closed box, 0.5 s into its opening.
    ASSERT_GT(L.nearBAt, 0) << "he passed box B";
    ASSERT_GT(L.bOpenAt, 0);
    EXPECT_NEAR(L.bOpenAt - L.nearBAt, 30, 3);
    ASSERT_GT(L.nearAAt, L.nearBAt) << "then came to box A";
    ASSERT_GT(L.aOpenAt, 0);
    EXPECT_NEAR(L.aOpenAt - L.nearAAt, 30, 3);

    // He drops into A only once both are open; 0.4 s into A's jump-in he is hidden and at
    // 0.5 s he stands in B.
    ASSERT_GT(L.jumpInAt, 0) << "he dropped into A";
    EXPECT_GE(L.jumpInAt, L.aOpenAt);
    ASSERT_GT(L.hiddenAt, 0);
    EXPECT_NEAR(L.hiddenAt - L.jumpInAt, 24, 3);
    ASSERT_GT(L.movedAt, 0) << "carried to B";
    EXPECT_NEAR(L.movedAt - L.jumpInAt, 30, 3);
    EXPECT_LE(L.arrivingAt - L.movedAt, 1);
    EXPECT_GT(L.aBackToIdleAt, L.movedAt) << "A's jump-in ends";

    // B shows him 0.4 s into its jump-out and throws him 0.9 s into it: up at 15 and 2.7
    // along its facing of 270 degrees (west, -x), less one frame of gravity at most.
    EXPECT_NEAR(L.shownAt - L.arrivingAt, 24, 3);
    ASSERT_GT(L.ejectAt, 0) << "thrown out of B";
    EXPECT_NEAR(L.ejectAt - L.arrivingAt, 54, 3);
    EXPECT_NEAR(L.ejectVel.x, -2.7f, 1e-3f);
    EXPECT_NEAR(L.ejectVel.z, 0.0f, 1e-3f);
    EXPECT_GT(L.ejectVel.y, 14.0f);
    EXPECT_LE(L.ejectVel.y, 15.0f);
    // He leaves the box: well above it, and down again west of it on its line.
    EXPECT_GT(L.peakY, 2.5f);
    ASSERT_GT(L.landedAt, 0);
    EXPECT_LT(L.landedPos.x, -2.2f - 2.0f);
    EXPECT_NEAR(L.landedPos.z, 3.5f, 0.05f);

    row.expectGoldens(dir);
}
