// The platforms' corner of DM01 played through the program (data/demo/PLATFORMS.PAD): the
// first character walks south onto the see-saw, which tilts under him, stands on the
// breakaway until it collapses and fades away, then steps onto the lift, whose trigger
// raises it with him and turns the turnstile a quarter; the pendulum swings beside the way.
// Down on the floor again beside the raised lift, his first bubble bash cracks it (its model
// becomes the cracked one) and the second breaks it: it is gone, not solid, disabled.
// Read frame by frame from the game state; the pictures of the tilted see-saw, the
// collapsing breakaway, the lift up and the lift cracked are kept as golden ones
// (tests/golden/platforms_*.png, renewed on purpose by copying the run's frames of those
// numbers).
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/entity/zDestructible.h"
#include "game/entity/zPendulum.h"
#include "game/entity/zPlatform.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "testUtil.h"
#include "zMainDemoWatch.h"
#include "zMainDrawFrom.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

struct platformsLog {
    bool seen = false;
    float mostTilt = 0.0f;           // the see-saw's largest tilt
    std::vector<uint16_t> breakaway; // the breakaway's states, each change
    float faintest = 1.0f;           // the breakaway model's lowest alpha
    float liftTop = 0.0f;            // the lift's highest top
    float riderTop = 0.0f;           // the player's highest foot while on the lift
    int turnstileTurns = 0;          // steps the turnstile started
    xVec3 pendulumLow = {1e9f, 1e9f, 1e9f}, pendulumHigh = {-1e9f, -1e9f, -1e9f}; // the bob
    std::vector<uint32_t> liftStates; // the lift's destructible state, each change
    uint32_t crackedFrame = 0;        // the lift's model became the cracked one
    uint32_t brokenFrame = 0;         // the lift vanished
    bool brokenSolid = true;          // still collidable once gone
    bool brokenEnabled = true;        // still enabled once gone
};

bool sArmed = false;
platformsLog sLog;

void watch(uint32_t frame) {
    if (!sArmed || frame < 300)
        return;
    const xEnt* player = demoPlayerInDM01();
    const xEnt* seesaw = demoEntity("PLAT SEESAW", &zPlatformKind);
    const xEnt* breakaway = demoEntity("PLAT BREAKAWAY", &zPlatformKind);
    const xEnt* lift = demoEntity("PLAT LIFT", &zPlatformKind);
    const xEnt* turnstile = demoEntity("PLAT TURNSTILE", &zPlatformKind);
    const xEnt* pendulum = demoEntity("PLAT PENDULUM", &zPendulumKind);
    if (player == nullptr || seesaw == nullptr || breakaway == nullptr || lift == nullptr ||
        turnstile == nullptr || pendulum == nullptr || seesaw->frame == nullptr ||
        breakaway->model == nullptr || lift->model == nullptr || pendulum->model == nullptr)
        return;
    sLog.seen = true;
    sLog.mostTilt = std::max(sLog.mostTilt, std::fabs(seesaw->frame->rotation.axis.z));
    const zPlatform* b = reinterpret_cast<const zPlatform*>(breakaway);
    if (sLog.breakaway.empty() || sLog.breakaway.back() != b->state)
        sLog.breakaway.push_back(b->state);
    sLog.faintest = std::min(sLog.faintest, breakaway->model->Alpha);
    const float top = lift->model->Mat[0].pos.y;
    sLog.liftTop = std::max(sLog.liftTop, top);
    const xVec3 p = player->frame->transform.pos;
    const xVec3 l = lift->model->Mat[0].pos;
    if (std::fabs(p.x - l.x) < 1.0f && std::fabs(p.z - l.z) < 1.0f)
        sLog.riderTop = std::max(sLog.riderTop, p.y);
    const zPlatform* t = reinterpret_cast<const zPlatform*>(turnstile);
    static uint16_t lastTurn = 0;
    if (t->state == 2 && lastTurn != 2 && frame > 900)
        sLog.turnstileTurns++;
    lastTurn = t->state;
    if (const zDestructible* d = reinterpret_cast<const zPlatform*>(lift)->destructible) {
        if (sLog.liftStates.empty() || sLog.liftStates.back() != d->state)
            sLog.liftStates.push_back(d->state);
        if (sLog.crackedFrame == 0 && lift->model->ModelID == xStrHash("PLAT LIFT CRACKED MODEL"))
            sLog.crackedFrame = frame;
        if (sLog.brokenFrame == 0 && (lift->flags & XENT_VISIBLE) == 0) {
            sLog.brokenFrame = frame;
            sLog.brokenSolid = lift->collCheckMask != 0;
            sLog.brokenEnabled = xBaseIsEnabled(&lift->base);
        }
    }
    const xVec3 bob = pendulum->model->Mat[0].pos;
    sLog.pendulumLow = {std::min(sLog.pendulumLow.x, bob.x), std::min(sLog.pendulumLow.y, bob.y),
                        std::min(sLog.pendulumLow.z, bob.z)};
    sLog.pendulumHigh = {std::max(sLog.pendulumHigh.x, bob.x), std::max(sLog.pendulumHigh.y, bob.y),
                         std::max(sLog.pendulumHigh.z, bob.z)};
}

} // namespace

TEST(zMainDemoPlatforms, TheSeeSawTiltsTheBreakawayFallsAndTheLiftRisesAndBreaks) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("platforms_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("platforms", row));
    sLog = {};
    drawFrom(row.firstGoldenFrame() - kDrawLead);
    playDemoPad(row.pad, row.frames, row.goldenFrames(), dir, watch, &sArmed);
    ASSERT_TRUE(sLog.seen) << "no platforms' corner in DM01";
    // The see-saw tilts under him, never past its limit (0.25).
    EXPECT_GT(sLog.mostTilt, 0.1f);
    EXPECT_LE(sLog.mostTilt, 0.25f + 1e-5f);
    // The breakaway is landed on, warns, collapses, is gone, comes back and waits again; its
    // Break fades it out (the timer makes it opaque again after the run's end).
    EXPECT_EQ(sLog.breakaway, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 0}));
    EXPECT_LT(sLog.faintest, 0.1f);
    // The lift rose 2.5 from 0.15 with him on it; its trigger turned the turnstile once.
    EXPECT_NEAR(sLog.liftTop, 2.65f, 1e-3f);
    EXPECT_NEAR(sLog.riderTop, 2.65f, 0.05f);
    EXPECT_EQ(sLog.turnstileTurns, 1);
    // The pendulum swings.
    EXPECT_GT(std::max(sLog.pendulumHigh.x - sLog.pendulumLow.x,
                       sLog.pendulumHigh.z - sLog.pendulumLow.z),
              0.5f);

    // The lift's model asks for a destructible: the first bash (1530) cracks it, the second
    // (1650) breaks it, and it vanishes for good: invisible, not solid, disabled.
    EXPECT_EQ(sLog.liftStates, (std::vector<uint32_t>{0, 1}));
    EXPECT_GT(sLog.crackedFrame, 1530u);
    EXPECT_LT(sLog.crackedFrame, static_cast<uint32_t>(row.frameOf("platforms_lift_cracked")));
    EXPECT_GT(sLog.brokenFrame, 1650u);
    EXPECT_LT(sLog.brokenFrame, static_cast<uint32_t>(row.frames));
    EXPECT_FALSE(sLog.brokenSolid);
    EXPECT_FALSE(sLog.brokenEnabled);

    row.expectGoldens(dir);
}
