// Zorvath's frame without drawing: the boss at the arena's centre, a player who walks a
// circle of radius 8 about him (stepping onto the rim and back), so that the boss turns, fires,
// taunts after his missed volleys and runs the point-of-view phase's charges and shots.
// Each frame is the boss's update (Process), his second pass (PostProcess: tags, the player's
// centre, the beam's aim, the scope view's window) and the crowd's slave update while it runs;
// a fight that reaches its end starts again from a reset. The figure is the frame's share.
#include "benchMain.h"

#include "core/entity/xEnt.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "game/boss/zBoss.h"
#include "game/boss/zNMEZorvath.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "tests/game/boss/zorvathFixture.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace {

// The boss on his own two matrices at the origin; the events he sends are taken and dropped.
struct benchZorvath : zorvathtest::zorvathAtOrigin {
    int32_t SysEvent(xBase*, xBase*, uint32_t, const float*, xParamWidget, uint32_t,
                     int32_t*) override {
        return 1;
    }
};

void BM_ZorvathFrame(benchmark::State& state) {
    OSInit();
    xMemInit();
    const int level = xMemPushBase();
    xrand_RandomInit();

    const zPlayerGlobals saved = globals.player;
    void (*const savedHook)() = zQV27_BossPreRender;
    xModelInstance playerModel{};
    xMat4x3 playerMat = g_I3;
    playerModel.Mat = &playerMat;
    xEnt player{};
    xEntFrame playerFrame{};
    player.model = &playerModel;
    player.frame = &playerFrame;
    player.bound.type = XBOUND_TYPE_SPHERE;
    globals.player.ent = &player;
    globals.player.currentCharData = nullptr; // hits are refused: no death mid-run
    globals.player.jumpState = 0;
    {
        benchZorvath z;
        z.Setup();
        z.Reset();
        const float dt = 1.0f / 60.0f;
        float clock = 0.0f;
        long fires = 0, shots = 0;
        auto frame = [&] {
            clock += dt;
            const float a = 0.25f * clock;
            // Mostly at 8, now and then out on the rim at 20.
            const float r = std::fmod(clock, 30.0f) < 3.0f ? 20.0f : 8.0f;
            playerFrame.prevTransform.pos = playerMat.pos;
            playerMat.pos = {r * std::sin(a), 0.0f, r * std::cos(a)};
            playerFrame.velocity = (playerMat.pos - playerFrame.prevTransform.pos) * (1.0f / dt);
            player.bound.sph = {playerMat.pos + xVec3{0.0f, 0.5f, 0.0f}, 0.5f};
            globals.player.controlOwner = 0;
            const uint32_t before = z.state;
            z.Process(dt);
            z.PostProcess(z.last_dt);
            if (z.render.crowd_frames > 0)
                for (int32_t i = 1; i < 21 && z.render.crowd[i] != nullptr; i++)
                    Zorvath::Crowd_UpdateSlave(z.render.crowd[i], nullptr, dt);
            if (before != ZORV_FIRE && z.state == ZORV_FIRE)
                fires++;
            if (before != ZORV_POV_SHOT && z.state == ZORV_POV_SHOT)
                shots++;
            if (z.state == ZORV_POV_END || z.IsDead())
                z.Reset();
        };
        for (int f = 0; f < 600; f++)
            frame();
        fires = shots = 0;
        double seconds = 0.0;
        for (auto _ : state) {
            auto t0 = std::chrono::steady_clock::now();
            frame();
            auto t1 = std::chrono::steady_clock::now();
            seconds += std::chrono::duration<double>(t1 - t0).count();
        }
        state.counters["fires"] = static_cast<double>(fires);
        state.counters["shots"] = static_cast<double>(shots);
        z.Destroy();
        globals.player = saved;
        zQV27_BossPreRender = savedHook;
        xMemPopBase(level);
        if (fires == 0 || shots == 0) {
            state.SkipWithError("the boss neither fired nor shot: the fight did not run");
            return;
        }
        const double ms = seconds * 1e3 / static_cast<double>(state.iterations());
        benchReport(state,
                    "Zorvath's frame: his state machine, second pass (tags, beam aim, scope "
                    "window) and the crowd's update, no drawing",
                    "frame_ms", ms, kVideoFrameMs, 0.01, false,
                    "BM_ZorvathFrame: wall time of a frame, mean of 20,000 frames");
    }
}
BENCHMARK(BM_ZorvathFrame)->Unit(benchmark::kMicrosecond)->Iterations(20000);

} // namespace
