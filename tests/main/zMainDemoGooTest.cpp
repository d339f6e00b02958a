// The goo pool of DM02 played through the program (THROW.INI boots DM02 with the second
// character; data/demo/GOO.PAD plays): he lifts the freezy fruit west of the throws' corner,
// throws it into the wobbling goo pool, which freezes from where it strikes (snow falling,
// the countdown running), crosses the frozen pool and watches it melt. Read frame by frame
// from the scene; the frozen pool with him on it and the pool melting are kept as golden
// pictures (tests/golden/goo_*.png, renewed on purpose with QV27_RENEW_GOLDEN=1 or
// scripts/renew-golden.sh).
#include "core/fx/xClimate.h"
#include "game/fx/zFX.h"
#include "game/player/zEntPlayerRescue.h"
#include "game/ui/zTextBox.h"
#include "host/gfx/hostRpClump.h"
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
#include <vector>

using namespace qv27test;

namespace {

// The pool (packs/DM02/goo.txt): its middle, half size and height.
constexpr float kPoolX = -10.0f, kPoolZ = -10.0f, kPoolHalf = 2.5f, kPoolY = 0.08f;

struct gooLog {
    int frames = 0;
    bool slotSeen = false;
    bool wobbled = false; // an idle frame whose sheet stood off its rest shape
    int states[4] = {};   // first frame of each state after the throw (0: none)
    int idleAgainAt = 0;  // first idle frame after the melt
    xVec3 freezePoint{};
    int maxCountdown = -1;      // the highest number the countdown showed
    std::vector<int> countdown; // each number shown, in order, once
    int countdownHiddenAt = 0;  // first frame the box was hidden after showing
    float snowAtFreeze = -1.0f, snowAfter = -1.0f;
    bool thawedBitCleared = false;
    uint32_t pipeBefore = 0, pipeAfter = 0; // the pool's pipe flags before and after
    int onFrozenPool = 0;                   // frames he stood on the freezing or frozen pool
    float westmostOnPool = 0.0f;
    float eastmostOnPool = -100.0f;
    bool sank = false;       // ever in the goo
    bool frozenStill = true; // the sheet kept its shape while frozen
};

bool sArmed = false;
gooLog sLog;
float sFrozenY = 0.0f;

const zFXGooInstance* poolSlot(const xEnt* pool) {
    if (pool == nullptr || pool->model == nullptr)
        return nullptr;
    for (const zFXGooInstance& g : zFXGooInstances)
        if (g.state != ZFX_GOO_FREE && g.atomic == pool->model->Atomic)
            return &g;
    return nullptr;
}

void watch(uint32_t f) {
    const int frame = static_cast<int>(f);
    if (!sArmed)
        return;
    const zScene* sc = globals.sceneCur;
    const xEnt* player = globals.player.ent;
    if (sc == nullptr || sc->sceneID != xFourCC('D', 'M', '0', '2') || player == nullptr ||
        hostIsPoisoned(player) || player->model == nullptr)
        return;
    const xEnt* pool = demoEntity("DM02 GOO POOL", nullptr);
    const zFXGooInstance* slot = poolSlot(pool);
    if (slot == nullptr)
        return;
    sLog.frames++;
    if (!sLog.slotSeen)
        sLog.pipeBefore = pool->model->PipeFlags;
    sLog.slotSeen = true;
    const xVec3 p = player->model->Mat[0].pos;
    const RpGeometry* g = slot->atomic->geometry;
    const float vy = g->morphTarget[0].verts[40].y;
    if (in_goo != 0)
        sLog.sank = true;
    const uint32_t s = slot->state;
    if (s == 0 && sLog.states[1] == 0 && std::fabs(vy - slot->orig_verts[40].y) > 0.01f)
        sLog.wobbled = true;
    if (s < 4 && sLog.states[s] == 0 && (s != 0 || sLog.states[3] != 0)) {
        sLog.states[s] = frame;
        if (s == 1) {
            sLog.freezePoint = slot->center;
            sLog.snowAtFreeze = gClimate.strength;
            sLog.thawedBitCleared = (pool->model->PipeFlags & 0x400000) == 0;
        }
        if (s == 2)
            sFrozenY = vy;
        if (s == 0) {
            sLog.idleAgainAt = frame;
        }
    }
    if (s == 2 && std::fabs(vy - sFrozenY) > 1e-6f)
        sLog.frozenStill = false;
    if (s != 0 && std::fabs(p.x - kPoolX) < kPoolHalf && std::fabs(p.z - kPoolZ) < kPoolHalf &&
        p.y > kPoolY - 0.3f) {
        sLog.onFrozenPool++;
        sLog.westmostOnPool = std::min(sLog.westmostOnPool, p.x);
        sLog.eastmostOnPool = std::max(sLog.eastmostOnPool, p.x);
    }
    const xBase* b = zSceneFindObject(ZFX_GOO_TIMER_TEXTBOX);
    if (b != nullptr && b->kind == &zTextBoxKind) {
        const ztextbox* box = reinterpret_cast<const ztextbox*>(b);
        if (box->active()) {
            const int n = std::atoi(zFXGooTimerText());
            sLog.maxCountdown = std::max(sLog.maxCountdown, n);
            if (sLog.countdown.empty() || sLog.countdown.back() != n)
                sLog.countdown.push_back(n);
        } else if (!sLog.countdown.empty() && sLog.countdownHiddenAt == 0) {
            sLog.countdownHiddenAt = frame;
            sLog.snowAfter = gClimate.strength;
            sLog.pipeAfter = pool->model->PipeFlags;
        }
    }
}

} // namespace

TEST(zMainDemoGoo, FreezyFruitFreezesThePoolHeCrossesItAndItMelts) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("goo_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("goo", row));
    sLog = {};
    zMainRunWatch();
    hostAddFrameObserver(watch);
    sArmed = true;
    runConsole(row.args(dir), [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;
    ASSERT_TRUE(sLog.slotSeen) << "no goo pool in DM02";
    EXPECT_TRUE(sLog.wobbled) << "the idle pool wobbles";
    // The fruit thrown at 290 strikes the pool near its middle: the freeze starts there, and
    // the freezing (2 s), frozen (5 s, the pool's own) and melting (2 s) follow to the frame.
    ASSERT_GT(sLog.states[1], 290);
    EXPECT_LT(sLog.states[1], 400);
    EXPECT_LT(std::hypot(sLog.freezePoint.x - kPoolX, sLog.freezePoint.z - kPoolZ), 1.5f);
    EXPECT_NEAR(sLog.states[2] - sLog.states[1], 120, 1);
    EXPECT_NEAR(sLog.states[3] - sLog.states[2], 300, 1);
    EXPECT_NEAR(sLog.idleAgainAt - sLog.states[3], 120, 1);
    EXPECT_TRUE(sLog.frozenStill) << "frozen, the sheet keeps its last shape";
    // Snow at full strength from the freeze, none once the countdown is hidden; the pool's
    // pipe flag 0x400000 clear while it freezes, its pipe flags as they were after it.
    EXPECT_EQ(sLog.snowAtFreeze, 1.0f);
    EXPECT_EQ(sLog.snowAfter, 0.0f);
    EXPECT_TRUE(sLog.thawedBitCleared);
    EXPECT_EQ(sLog.pipeAfter, sLog.pipeBefore);
    // The countdown counts what is left of the 2 + 5 + 2 s from the first frame after the
    // hit: 08 ... 00, then hides as the melt ends.
    std::vector<int> expected;
    for (int n = 8; n >= 0; n--)
        expected.push_back(n);
    EXPECT_EQ(sLog.countdown, expected);
    EXPECT_EQ(sLog.maxCountdown, 8);
    EXPECT_NEAR(sLog.countdownHiddenAt, sLog.idleAgainAt, 1);
    // He crosses the frozen pool from its east side past its west side and never sinks.
    EXPECT_GT(sLog.onFrozenPool, 20);
    EXPECT_GT(sLog.eastmostOnPool, kPoolX + 1.5f);
    EXPECT_LT(sLog.westmostOnPool, kPoolX - 1.5f);
    EXPECT_FALSE(sLog.sank);
    row.expectGoldens(dir);
}
