// A hanging frame's collision on the bungee: the swept sphere of the frame's motion gathers
// what it touches in the demo scene's level and among 64 static entities, then up to eight
// push-out passes move the player out of the platform's edge and the box he may bounce in.
// The figure is the CPU time of one frame's gathering and passes against the video frame.
#include "benchMain.h"
#include "benchDemoLevel.h"
#include "benchScenes.h"

#include "core/collision/xBound.h"
#include "core/entity/xEnt.h"
#include "core/env/xEnv.h"
#include "core/env/xJSP.h"
#include "core/mem/xMemMgr.h"
#include "core/scene/xScene.h"
#include "game/player/zBungeeState.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwEngine.h"
#include "host/os/hostOS.h"
#include "tools/lib/jspWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

void BM_BungeeCollision(benchmark::State& state) {
    OSInit();
    xMemInit();
    xMemPushBase();
    hostRwReset();
    if (!benchStartEngine()) {
        state.SkipWithError("the rendering kit did not start");
        return;
    }
    benchDemoLevel level;
    const RwBBox box = {{20.0f, 20.0f, 20.0f}, {-20.0f, -1.0f, -20.0f}};
    if (!level.load("DM01", &box)) {
        state.SkipWithError("the demo level could not be read");
        return;
    }
    // 64 crates along the platform's south side, each a 1-unit box that collides with the
    // player; a few lie in the frame's sweep.
    std::vector<xEnt> crates(64);
    std::vector<xEnt*> stats;
    for (size_t i = 0; i < crates.size(); i++) {
        xEnt& e = crates[i];
        e.collCheckMask = e.collPenMask = 0x10;
        e.collisionLevel = 4;
        e.bound.type = XBOUND_TYPE_BOX;
        const xVec3 c = {10.0f + 0.5f * float(i % 16), 0.5f, 8.0f + 0.7f * float(i / 16)};
        e.bound.box.box.upper = c + xVec3{0.25f, 0.5f, 0.25f};
        e.bound.box.box.lower = c - xVec3{0.25f, 0.5f, 0.25f};
        stats.push_back(&e);
    }
    xScene scene = {};
    scene.env = &level.env;
    scene.stats = stats.data();
    scene.numStats = uint16_t(stats.size());

    xEnt player = {};
    player.bound.type = XBOUND_TYPE_SPHERE;
    player.bound.sph.r = 0.5f;
    xEnt* const savedPlayer = globals.player.ent;
    globals.player.ent = &player;

    using namespace bungee_state;
    hanging_state_type& h = hanging_state();
    shared.hook_loc = {14.0f, 4.0f, 9.5f};
    h.hook_data.extent = 2.0f;
    h.hook_data.top = -1.5f;
    h.hook_data.bottom = -3.0f;
    h.hook_data.hurt_speed = 1.0e38f; // no hurts: the figure is the collision alone
    h.hook_data.bump_speed = 1.0e38f;
    h.dead = false;
    // Swinging into the platform's south face (z 10) and below the box's bottom.
    auto frame = [&h] {
        h.prev_offset = {0.0f, -2.6f, 0.2f};
        h.offset = {0.3f, -3.2f, 0.7f};
        h.vel = {0.5f, -4.0f, 3.0f};
    };
    frame();
    h.update_collision(scene, 1.0f / 60.0f);
    if (h.env.hits == 0 || h.ent_count == 0) {
        state.SkipWithError("the frame touches no level or no crate");
        globals.player.ent = savedPlayer;
        return;
    }

    double seconds = 0.0;
    for (auto _ : state) {
        frame();
        const double t0 = benchCpuSeconds();
        h.update_collision(scene, 1.0f / 60.0f);
        seconds += benchCpuSeconds() - t0;
        benchmark::DoNotOptimize(h.offset);
    }
    globals.player.ent = savedPlayer;
    const double ms = seconds * 1e3 / double(state.iterations());
    state.counters["contacts"] = h.ent_count;
    benchReport(state, "a hanging bungee frame's gathering and push-out passes in DM01", "frame_ms",
                ms, kVideoFrameMs, 0.01, false,
                "BM_BungeeCollision: CPU time, mean over the iterations of one frame's collision");
}

} // namespace

BENCHMARK(BM_BungeeCollision)->Iterations(2000);
