// The enemies' particle effects, by process CPU time per frame: 640 particles in 32 full
// batch blocks (sparks and exhaust, all in view, half of them able to hurt the player)
// advanced and written into tanks by the particle batches' pre-render (aim: 0.02 of the video
// frame or less, the tanks' drawing not counted). The same for the puff-like families: puffs,
// gas, plasma and fog breath (20 a block) and oriented rings (13 a block).
#include "benchMain.h"
#include "benchScenes.h"

#include "core/entity/xEnt.h"
#include "core/mem/xMemMgr.h"
#include "core/particle/xPTankPool.h"
#include "core/particle/xParticleBatch.h"
#include "game/enemy/zNMEParFX.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwFrame.h"
#include "host/os/hostOS.h"

#include <ctime>
#include <initializer_list>

namespace {

const SparkyCurve kSparkKeys[3] = {{0.0f, 255, 230, 120, 255, 1.0f},
                                   {0.5f, 255, 160, 60, 255, 0.8f},
                                   {1.0f, 255, 60, 20, 255, 0.3f}};
const ExhaustCurve kPuffKeys[3] = {
    {0.0f, 250, 240, 120, 255, 0.6f}, {0.5f, 250, 120, 40, 200, 1.0f}, {1.0f, 120, 20, 0, 0, 1.2f}};

SparkyEmitter sparks(int8_t contact) {
    SparkyEmitter e{};
    e.kind = NPAR_TYP_SPARKY;
    e.contact = contact;
    e.gravity = 0.001f;
    e.drag = 0.0001f;
    e.width = 0.02f;
    e.length = 0.1f;
    e.contact_radius = 0.25f;
    e.contact_lo = 0.0f;
    e.contact_hi = 1.0f;
    e.vis_threshold = 32;
    e.life_base = 1e6f; // alive through every frame of the run
    e.keys = kSparkKeys;
    e.key_count = 3;
    e.alpha_scale = 1.0f;
    e.size_scale = 1.0f;
    return e;
}

ExhaustEmitter puffs(int8_t contact) {
    ExhaustEmitter e{};
    e.kind = NPAR_TYP_EXHAUST;
    e.contact = contact;
    e.gravity = -0.001f;
    e.drag = 0.0001f;
    e.spin = 2.0f;
    e.width = e.height = 0.05f;
    e.contact_radius = 0.25f;
    e.contact_lo = 0.0f;
    e.contact_hi = 1.0f;
    e.vis_threshold = 32;
    e.life_base = 1e6f;
    e.keys = kPuffKeys;
    e.key_count = 3;
    e.alpha_scale = 1.0f;
    e.size_scale = 1.0f;
    return e;
}

// The scene, camera and player both benchmarks run over; undone by the destructor.
struct parfxStage {
    int level;
    RwCamera* keptCamera = globals.camera.render_camera;
    xMat4x3 keptMat = globals.camera.mat;
    zPlayerGlobals keptPlayer = globals.player;
    xEnt player{};
    zMODParFX mod;

    parfxStage() {
        benchKit& kit = benchTheKit();
        OSInit();
        xMemInit();
        level = xMemPushBase();
        xPTankPoolSceneEnter();
        xParticleBatchSceneEnter();
        RwFrameSetIdentity(kit.frame);
        globals.camera.render_camera = kit.camera;
        globals.camera.mat = {};
        globals.camera.mat.right = {1.0f, 0.0f, 0.0f};
        globals.camera.mat.up = {0.0f, 1.0f, 0.0f};
        globals.camera.mat.at = {0.0f, 0.0f, 1.0f};
        // A player out of reach: the contact-enabled particles test every condition but the
        // last.
        player.bound.sph.center = {0.0f, 0.0f, -20.0f};
        globals.player.ent = &player;
        globals.player.currentCharData = &globals.player.tamblorData;
        globals.player.tamblorData.Health = 3;
        globals.player.damageTimer = 0.0f;
        zNMEParFX_RegisterTypes();
        mod.ScenePrepare();
    }
    ~parfxStage() {
        mod.SceneFinish();
        globals.player = keptPlayer;
        globals.camera.render_camera = keptCamera;
        globals.camera.mat = keptMat;
        xPTankPoolSceneExit();
        xMemPopBase(level);
    }
};

// Pre-renders until the state ends; the process CPU time per frame, the tanks' return apart.
double frameMs(benchmark::State& state) {
    int64_t frames = 0;
    double ms = 0;
    for (auto _ : state) {
        const std::clock_t c0 = std::clock();
        xParticleBatchPreRender(1.0f / 60);
        ms += 1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
        state.PauseTiming();
        xPTankPoolRender(); // no camera in update: the tanks only go back
        state.ResumeTiming();
        frames++;
    }
    return frames > 0 ? ms / static_cast<double>(frames) : 0.0;
}

void BM_NMEParFXUpdate(benchmark::State& state) {
    parfxStage stage;
    zNMEParFX_PartyInvite(NPAR_TYP_SPARKY, nullptr, 0);
    zNMEParFX_PartyInvite(NPAR_TYP_EXHAUST, nullptr, 0);
    const SparkyEmitter hot = sparks(1), cold = sparks(0);
    const ExhaustEmitter hotPuffs = puffs(1), coldPuffs = puffs(0);
    const xVec3 at{0.0f, 0.0f, 4.0f}, axis{0.0f, 1.0f, 0.0f}, drift{0.01f, 0.02f, 0.0f};
    hot.EmitInDir(&at, &drift, 160);
    cold.EmitInDir(&at, &drift, 160);
    hotPuffs.EmitRing(&at, &axis, 1.0f, 0.01f, 160, nullptr);
    coldPuffs.EmitRing(&at, &axis, 1.0f, 0.01f, 160, nullptr);
    const int32_t emitted = xParticleBatchParticleCount(0) + xParticleBatchParticleCount(1);
    const double ms = frameMs(state);
    const int32_t alive = xParticleBatchParticleCount(0) + xParticleBatchParticleCount(1);
    if (emitted != 640 || alive != 640) {
        benchRefuse(state, "640 enemy effect particles updated into tanks", "particles lost");
        return;
    }
    benchReport(state, "640 enemy effect particles updated into tanks", "ms", ms, kVideoFrameMs,
                0.02, false, "BM_NMEParFXUpdate: process CPU time of the pre-render alone, per frame");
}
BENCHMARK(BM_NMEParFXUpdate)->Unit(benchmark::kMillisecond);

const OrientCurve kRingKeys[3] = {{0.0f, 255, 40, 40, 255, 0.5f},
                                  {0.5f, 60, 230, 255, 170, 1.0f},
                                  {1.0f, 80, 255, 80, 0, 1.75f}};

// Held by the systems of the kinds.
int32_t heldBy(std::initializer_list<int32_t> kinds) {
    int32_t n = 0;
    for (int32_t k : kinds)
        n += xParticleBatchParticleCount(g_npar_mgmt[k].sys_handle);
    return n;
}

// 640 particles: 512 puffs, gas, plasma and fog (128 each) and 128 oriented rings. The 32
// blocks of the batches cannot hold both at once (38 blocks), so the rings run first in a scene
// of their own for a fixed 2000 frames, the rest in the timed loop; the figure is the sum of
// the two per-frame times.
void BM_NMEParFXPuffUpdate(benchmark::State& state) {
    const char* what = "640 enemy puffs, gas, plasma, fog and rings updated into tanks";
    double ringMs = 0;
    {
        parfxStage stage;
        zNMEParFX_PartyInvite(NPAR_TYP_MACHRINGS, nullptr, 0);
        OrientEmitter rings{};
        rings.kind = NPAR_TYP_MACHRINGS;
        rings.contact = 1;
        rings.spin_mode = 2;
        rings.spin_rate = 3.0f;
        rings.drag = 0.0001f;
        rings.width = rings.length = 0.05f;
        rings.contact_radius = 0.25f;
        rings.contact_lo = 0.0f;
        rings.contact_hi = 1.0f;
        rings.vis_threshold = 32;
        rings.life_base = 1e6f; // alive through every frame of the run
        rings.keys = kRingKeys;
        rings.key_count = 3;
        rings.alpha_scale = 1.0f;
        rings.size_scale = 1.0f;
        const xVec3 at{0.0f, 0.0f, 4.0f}, axis{0.0f, 0.0f, 1.0f};
        rings.EmitRing(&at, &axis, 1.0f, 0.01f, 128);
        constexpr int kRingFrames = 2000;
        for (int i = 0; i < kRingFrames; i++) {
            const std::clock_t c0 = std::clock();
            xParticleBatchPreRender(1.0f / 60);
            ringMs += 1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
            xPTankPoolRender();
        }
        ringMs /= kRingFrames;
        if (heldBy({NPAR_TYP_MACHRINGS}) != 128) {
            benchRefuse(state, what, "rings lost");
            return;
        }
    }
    parfxStage stage;
    const std::initializer_list<int32_t> kinds = {NPAR_TYP_DUST, NPAR_TYP_POPGAS, NPAR_TYP_PLASMA,
                                                   NPAR_TYP_FOGBREATH};
    for (int32_t k : kinds)
        zNMEParFX_PartyInvite(k, nullptr, 0);
    // Lives long enough for every frame of the run; slow, so all stay in view.
    const PuffEmitter puffs = {NPAR_TYP_DUST, 1e6f, {100, 100, 100, 255}, 0.05f, 0.1f,
                               {0, 0, 0}, 6.2f, 100, 1, 64, 0, 0.01f, 0.0f};
    PopGasEmitter gas{};
    gas.kind = NPAR_TYP_POPGAS;
    gas.life = 1e6f;
    gas.colour[1] = 225;
    gas.colour[3] = 60;
    gas.end_size = 0.05f;
    gas.peak_size = 0.1f;
    gas.spin = 0.785f;
    gas.retention = 100;
    gas.contact = 1;
    gas.count = 128;
    gas.side_damp = 59;
    gas.axial_base = 0.01f;
    gas.ring_radius = 1.0f;
    PlasmaEmitter plasma{};
    static_cast<NPARGasLayout&>(plasma) = gas;
    plasma.kind = NPAR_TYP_PLASMA;
    plasma.contact = 0;
    const FogBreathEmitter fog = {NPAR_TYP_FOGBREATH, 1e6f, {101, 132, 0, 200}, 0.05f, 0.1f,
                                  {0, 0, 0}, 0.5f, 100, 0, 128, 0.01f, 0.0f, 0.5f, 0.35f, 1.0f};
    const xVec3 at{0.0f, 0.0f, 4.0f}, axis{0.0f, 0.0f, 1.0f}, drift{0.01f, 0.02f, 0.0f};
    xMat3x3 mouth{};
    mouth.right = {1.0f, 0.0f, 0.0f};
    mouth.up = {0.0f, 1.0f, 0.0f};
    mouth.at = {0.0f, 0.0f, 1.0f};
    puffs.Footstroke(&at, &drift);
    puffs.RoundRing(&at, 1.0f, nullptr);
    gas.Fountain(&at, nullptr);
    plasma.ArcWelder(&at, &axis, 0.01f, 128);
    fog.SpewVolume(&at, &mouth);
    const int32_t emitted = heldBy(kinds);
    const double ms = frameMs(state);
    if (emitted != 512 || heldBy(kinds) != 512) {
        benchRefuse(state, what, "particles lost");
        return;
    }
    benchReport(state, what, "ms", ms + ringMs, kVideoFrameMs, 0.02, false,
                "BM_NMEParFXPuffUpdate: process CPU time of the pre-renders alone, per frame "
                "(the rings' 128 in a scene of their own)");
}
BENCHMARK(BM_NMEParFXPuffUpdate)->Unit(benchmark::kMillisecond);

} // namespace
