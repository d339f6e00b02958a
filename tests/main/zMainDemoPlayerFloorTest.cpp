// The demo run's player stands on the level: after walking with the pad it is on the floor
// of DM01 (y 0), on the ground, with the floor under it in its collision record.
#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"
#include "core/util/xUtil.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "main/zMain.h"
#include "testUtil.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <string>

using namespace qv27test;

namespace {

struct playerState {
    uint32_t sceneID;
    bool found;
    xVec3 pos;
    int32_t jumpState;
    bool floorHit;
};

bool sArmed = false;
playerState sState;

void capture() {
    if (!sArmed)
        return;
    sArmed = false;
    sState = {};
    const zScene* sc = globals.sceneCur;
    const xEnt* ent = globals.player.ent;
    if (sc == nullptr || ent == nullptr || ent->frame == nullptr || ent->collis == nullptr)
        return;
    sState.sceneID = sc->sceneID;
    sState.found = true;
    sState.pos = ent->frame->transform.pos;
    sState.jumpState = globals.player.jumpState;
    sState.floorHit = (ent->collis->colls[0].flags & XCOLLIS_HIT) != 0;
}

playerState playDemo(int frames) {
    hostAddShutdownHook(capture);
    sArmed = true;
    sState = {};
    runConsole({"-nodraw", "-data=" QV27_DEMO_DIR, "-input=" QV27_DEMO_DIR "/DEMO.PAD",
                "-frames=" + std::to_string(frames)},
               [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;
    return sState;
}

} // namespace

TEST(zMainDemoPlayerFloor, ThePlayerStandsOnTheFloorInsteadOfFallingThroughIt) {
    QV27_NEEDS_DEMO();
    // Standing at the portal's marker, after the pad was pulled out and plugged back in.
    const playerState s = playDemo(540);
    ASSERT_EQ(s.sceneID, xFourCC('D', 'M', '0', '1'));
    ASSERT_TRUE(s.found);
    EXPECT_NEAR(s.pos.y, 0.0f, 0.02f);
    EXPECT_EQ(s.jumpState, 0);
    EXPECT_TRUE(s.floorHit);
}
