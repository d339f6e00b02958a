// Shrapnel and the game's particle commands at their load: the pool full (150 fragments, 100
// of them pieces bouncing on a floor, the rest arcs' and sounds' timers waiting), and the
// eight game commands over a group of 500 particles, by process CPU time per frame of the
// fragment update and the commands (drawing apart; aim: 0.02 of the video frame or less).
#include "benchMain.h"
#include "benchScenes.h"

#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/particle/xParCmd.h"
#include "core/particle/xParMgr.h"
#include "core/particle/xParSys.h"
#include "game/fx/zParCmd.h"
#include "game/fx/zShrapnel.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRpClump.h"

#include <bit>
#include <cmath>
#include <ctime>
#include <vector>

namespace {

// Builds a big-endian byte buffer. u32 pushes the most significant byte first, so 0x01020304 gives
// 01 02 03 04; f32 writes a float's bit pattern the same way, and zero appends n zero bytes. Each
// call returns the buffer for chaining.
struct bytes {
    std::vector<uint8_t> v;
    bytes& u32(uint32_t w) {
        for (int s = 24; s >= 0; s -= 8)
            v.push_back(uint8_t(w >> s));
        return *this;
    }
    bytes& f32(float f) { return u32(std::bit_cast<uint32_t>(f)); }
    bytes& zero(size_t n) {
        v.insert(v.end(), n, 0);
        return *this;
    }
};

// A floor at y = 0 under every piece.
uint32_t floorHit(xParabola* p, zScene*, xCollis* c) {
    *c = xCollis{};
    // dist starts at 1e38, so a miss reports no near hit. The height y0 + b t - (g/2) t^2 is
    // solved for 0 and the later root is taken: with gravity 10, no vertical speed and y0 = 1, the
    // roots are -0.447 and 0.447, so t = 0.447.
    c->dist = 1e38f;
    const float a = -0.5f * p->gravity, b = p->initVel.y, y0 = p->initPos.y;
    const float disc = b * b - 4.0f * a * y0;
    // With no gravity the height is linear, and with no real root the piece never lands; both
    // count as no hit.
    if (a == 0.0f || disc < 0.0f)
        return 0;
    const float t =
        std::fmax((-b - std::sqrt(disc)) / (2.0f * a), (-b + std::sqrt(disc)) / (2.0f * a));
    // The hit must fall in [minTime, maxTime) and be positive; the negated test also rejects a NaN
    // t. dist then carries the time, not a length.
    if (t < p->minTime || t >= p->maxTime || !(t > 1e-5f))
        return 0;
    c->flags = 1;
    c->dist = t;
    c->norm = {0.0f, 1.0f, 0.0f};
    return 1;
}

// The asset is a header (count 150, the side's id and 0), then 100 projectile records and 50 sound
// records. Projectile i starts at height 1 on a 10 x 10 grid 0.3 apart: i = 23 starts at x 0.9, z
// 0.6.
std::vector<uint8_t> burstAsset() {
    bytes b;
    b.u32(150).u32(0x5348524Eu).u32(0);
    for (uint32_t i = 0; i < 100; i++) {
        b.u32(ZFRAG_PROJECTILE).u32(i + 1).u32(0).u32(0).f32(1000.0f).f32(0.0f);
        b.u32(0).u32(0);
        b.u32(0).u32(0).f32(float(i % 10) * 0.3f).f32(1.0f).f32(float(i / 10) * 0.3f).zero(20);
        b.zero(160);
        b.f32(0.8f).u32(0xFFFFFFFFu).u32(0x1).u32(0).u32(0);
        b.f32(1.0f).f32(0.5f).u32(0).u32(0).f32(15.0f);
    }
    for (uint32_t i = 0; i < 50; i++) {
        b.u32(ZFRAG_SOUND).u32(200 + i).u32(0).u32(0).f32(1.0f).f32(1000.0f);
        b.u32(0).zero(40);
    }
    return b.v;
}

void BM_ShrapnelFull(benchmark::State& state) {
    benchKit& kit = benchTheKit();
    (void)kit;
    xMemInit();
    // The level returned here is popped at the end, which frees everything the run took from the
    // engine heap.
    const int level = xMemPushBase();
    xrand_RandomInit();
    xModelInstStaticAlloc = 1;
    zParCmdInit();
    xParMgrThreadPool();
    benchBoxFloor floor;
    // The environment hit test, the current scene, the player and the damage hook are replaced
    // with local ones, and each is restored after the loop.
    const auto keptHits = zShrapnelHitsEnv;
    zShrapnelHitsEnv = floorHit;
    zScene scene{};
    zScene* keptScene = globals.sceneCur;
    globals.sceneCur = &scene;

    std::vector<uint8_t> asset = burstAsset();
    const xAssetView view(asset.data(), uint32_t(asset.size()));
    zShrapnel_SetAssets(&view, 1);
    // The side is looked up by the same id that the asset header carries, and the 100 projectile
    // fragments get the floor's box as their model.
    const zShrapnelSide* side = zShrapnel_Find(0x5348524Eu);
    for (uint32_t i = 0; i < 100; i++)
        const_cast<zFragSide&>(side->frags[i]).model = floor.box;
    xMat4x3 parentMat = g_I3;
    xModelInstance parent{};
    parent.Mat = &parentMat;
    zShrapnel_DefaultInit(side, &parent, nullptr, nullptr);
    state.counters["fragments"] = zShrapnel_NumActive();

    // The eight commands' records, and 500 particles round the player.
    xEnt player{};
    xModelInstance playerModel{};
    xMat4x3 playerMat = g_I3;
    playerModel.Mat = &playerMat;
    player.model = &playerModel;
    player.bound.type = XBOUND_TYPE_SPHERE;
    player.bound.sph = {{0.0f, 1.0f, 0.0f}, 0.5f};
    xEnt* keptPlayer = globals.player.ent;
    globals.player.ent = &player;
    const auto keptDamage = zParCmdDamageHook;
    zParCmdDamageHook = [](xBase*, uint32_t) { return 0; };
    // Each record begins with its command type as a big-endian word; the loop reassembles that
    // word byte by byte to look up the update function.
    std::vector<bytes> records(8);
    records[0].u32(4).u32(0).f32(0).f32(0).f32(0).f32(1).f32(1).f32(1).f32(1).f32(0.1f).f32(9);
    records[1].u32(14).u32(0).u32(0).u32(0);
    records[2].u32(16).u32(0).u32(11).zero(16);
    records[3].u32(26).u32(0).u32(0);
    records[4].u32(27).u32(0).f32(0.5f);
    records[5].u32(28).u32(0).u32(0).u32(3);
    records[6].u32(22).u32(0).f32(0.1f).f32(0.0f).f32(0.1f);
    records[7].u32(17).u32(0).f32(10000.0f).u32(1);
    xParGroup group{};
    group.on = 1;
    // Adds up to 500 particles in rows of 25, 0.4 apart: x runs from -5 to 4.6 and z from -4 to
    // 3.6, and heights cycle through seven steps from 1 to 2.8. Sizes alternate between 0.5 and
    // 1.5, and the counter reports how many particles the group actually took.
    for (int i = 0; i < 500; i++) {
        xPar* p = xParGroupAddPar(&group);
        if (p == nullptr)
            break;
        p->pos = {float(i % 25) * 0.4f - 5.0f, 1.0f + float(i % 7) * 0.3f,
                  float(i / 25) * 0.4f - 4.0f};
        p->life = 1000.0f;
        p->size = (i & 1) ? 0.5f : 1.5f;
    }
    state.counters["particles"] = group.count;

    int64_t frames = 0;
    double ms = 0;
    for (auto _ : state) {
        // std::clock measures process CPU time; only the fragment update and the commands fall
        // between c0 and the sum.
        const std::clock_t c0 = std::clock();
        zShrapnel_Update(1.0f / 60);
        for (bytes& r : records) {
            xParCmd cmd{1, r.v.data()};
            const uint32_t type = (uint32_t(r.v[0]) << 24) | (uint32_t(r.v[1]) << 16) |
                                  (uint32_t(r.v[2]) << 8) | r.v[3];
            xParCmdGetUpdateFunc(type)(&cmd, &group, 1.0f / 60);
        }
        ms += 1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
        // The pieces keep their life; particles the commands killed come back.
        state.PauseTiming();
        // Particles that a command drove below zero life get 1000 again, outside both clocks, so
        // every frame works on the full group.
        for (xPar* p = group.first; p != nullptr; p = p->next)
            if (p->life < 0.0f)
                p->life = 1000.0f;
        state.ResumeTiming();
        frames++;
    }
    // Teardown kills the particles, clears the shrapnel and restores the globals before the heap
    // is popped; the report comes afterwards, from the totals already kept.
    while (group.first != nullptr)
        xParGroupKillPar(&group, group.first);
    zShrapnel_SceneReset();
    zShrapnel_SetAssets(nullptr, 0);
    zParCmdDamageHook = keptDamage;
    globals.player.ent = keptPlayer;
    globals.sceneCur = keptScene;
    zShrapnelHitsEnv = keptHits;
    xModelInstStaticAlloc = 0;
    xMemPopBase(level);
    benchReport(
        state, "150 fragments (100 bouncing) and the eight game commands over 500 particles", "ms",
        frames > 0 ? ms / static_cast<double>(frames) : 0.0, kVideoFrameMs, 0.02, false,
        "BM_ShrapnelFull: process CPU time of the fragment update and the commands, per frame");
}
BENCHMARK(BM_ShrapnelFull)->Unit(benchmark::kMillisecond);

} // namespace
