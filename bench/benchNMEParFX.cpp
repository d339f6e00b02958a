// The enemies' particle effects, by process CPU time per frame: 640 particles in 32 full
// batch blocks (sparks and exhaust, all in view, half of them able to hurt the player)
// advanced and written into tanks by the particle batches' pre-render (aim: 0.02 of the video
// frame or less, the tanks' drawing not counted).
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

void BM_NMEParFXUpdate(benchmark::State& state) {
    benchKit& kit = benchTheKit();
    OSInit();
    xMemInit();
    const int level = xMemPushBase();
    xPTankPoolSceneEnter();
    xParticleBatchSceneEnter();
    RwFrameSetIdentity(kit.frame);
    RwCamera* keptCamera = globals.camera.render_camera;
    const xMat4x3 keptMat = globals.camera.mat;
    const zPlayerGlobals keptPlayer = globals.player;
    globals.camera.render_camera = kit.camera;
    globals.camera.mat = {};
    globals.camera.mat.right = {1.0f, 0.0f, 0.0f};
    globals.camera.mat.up = {0.0f, 1.0f, 0.0f};
    globals.camera.mat.at = {0.0f, 0.0f, 1.0f};
    // A player out of reach: the contact-enabled particles test every condition but the last.
    xEnt player{};
    player.bound.sph.center = {0.0f, 0.0f, -20.0f};
    globals.player.ent = &player;
    globals.player.currentCharData = &globals.player.tamblorData;
    globals.player.tamblorData.Health = 3;
    globals.player.damageTimer = 0.0f;

    zNMEParFX_RegisterTypes();
    zMODParFX mod;
    mod.ScenePrepare();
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
    const int32_t alive = xParticleBatchParticleCount(0) + xParticleBatchParticleCount(1);
    mod.SceneFinish();
    globals.player = keptPlayer;
    globals.camera.render_camera = keptCamera;
    globals.camera.mat = keptMat;
    xPTankPoolSceneExit();
    xMemPopBase(level);
    if (emitted != 640 || alive != 640) {
        benchRefuse(state, "640 enemy effect particles updated into tanks", "particles lost");
        return;
    }
    benchReport(state, "640 enemy effect particles updated into tanks", "ms",
                ms / static_cast<double>(frames), kVideoFrameMs, 0.02, false,
                "BM_NMEParFXUpdate: process CPU time of the pre-render alone, per frame");
}
BENCHMARK(BM_NMEParFXUpdate)->Unit(benchmark::kMillisecond);

} // namespace
