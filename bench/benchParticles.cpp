// The particle-tank pool and the particle batches, by process CPU time per frame: 60 full
// tanks (4,800 camera-facing particles a few pixels wide) grabbed, filled and drawn by
// xPTankPoolRender (aim: 0.10 of the video frame or less), and the pre-render of 32 full
// batch blocks whose callback moves each particle and writes it into tanks (aim: 0.01 of
// the video frame or less, the tanks' drawing not counted).
#include "benchMain.h"
#include "benchScenes.h"

#include "core/mem/xMemMgr.h"
#include "core/particle/xPTankPool.h"
#include "core/particle/xParticleBatch.h"
#include "core/camera/xCamera.h"
#include "core/particle/xParCmd.h"
#include "core/particle/xParMgr.h"
#include "core/particle/xParSys.h"
#include "core/particle/xParEmitter.h"
#include "core/fx/xClimate.h"
#include "core/base/xBaseKind.h"
#include "core/math/xRand.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwFrame.h"
#include "host/os/hostOS.h"

#include <cstring>
#include <ctime>
#include <vector>

namespace {

// Fills one client of the format with `n` particles on a sheet 4 units ahead.
void fill(ptank_pool_client& c, int n, int& k) {
    // k carries on across clients, so each group continues the same sheet. The loop returns as
    // soon as the client takes no more particles.
    for (int i = 0; i < n; i++, k++) {
        if (!c.next())
            return;
        // There are 80 columns across x and rows of 3/60 up y. For example, k = 81 gives x =
        // -1.4625 and y = -1.45. Past 4,800 particles the rows run above 1.5.
        const float x = -1.5f + 3.0f * static_cast<float>(k % 80) / 80.0f;
        const float y = -1.5f + 3.0f * static_cast<float>(k / 80) / 60.0f;
        // Each attribute is written only when the client's format has it, so one filler serves
        // every group type.
        if (c.pos.data != nullptr)
            *c.pos.as<RwV3d>() = {x, y, 4.0f};
        if (c.mat.data != nullptr) {
            RwMatrix m{};
            m.right = {0.02f, 0, 0};
            m.up = {0, 0.02f, 0};
            m.at = {0, 0, 0.02f};
            m.pos = {x, y, 4.0f};
            *c.mat.as<RwMatrix>() = m;
        }
        if (c.color.data != nullptr)
            *c.color.as<RwRGBA>() = {255, 200, 100, 255};
        if (c.size.data != nullptr)
            *c.size.as<RwV2d>() = {0.02f, 0.02f};
        if (c.rot.data != nullptr)
            *c.rot.as<RwReal>() = 0.3f;
        if (c.uv.data != nullptr) {
            // Two texture coordinates per particle, from corner (0, 0) to (1, 1).
            RwTexCoords* uv = c.uv.as<RwTexCoords>();
            uv[0] = {0, 0};
            uv[1] = {1, 1};
        }
    }
}

void BM_PTankPoolRender(benchmark::State& state) {
    benchKit& kit = benchTheKit();
    OSInit();
    xMemInit();
    const int level = xMemPushBase();
    xPTankPoolSceneEnter();
    RwFrameSetIdentity(kit.frame);
    // The camera stays in update across the whole loop, so here xPTankPoolRender really draws the
    // tanks.
    RwCameraBeginUpdate(kit.camera);
    int64_t frames = 0;
    const std::clock_t c0 = std::clock();
    for (auto _ : state) {
        // Only depth is cleared each frame; the image keeps what was drawn before.
        RwCameraClear(kit.camera, nullptr, rwCAMERACLEARZ);
        int k = 0;
        // One client per group type, each filled to its pool capacity in blocks times particles
        // per block.
        for (uint32_t g = 0; g < PGT_MAX; g++) {
            ptank_pool_client c(static_cast<ptank_group_type>(g));
            c.texture = kit.texture;
            c.src_blend = 5;
            c.dst_blend = 6;
            fill(c, static_cast<int>(xPTankPoolCapacity(c.type) * PTANK_POOL_BLOCK_PARTICLES), k);
            // Flushing hands the filled client over to the pool before the frame's render.
            c.flush();
        }
        xPTankPoolRender();
        frames++;
    }
    // Filling and drawing are both inside this clock, unlike the other benchmarks here.
    const double ms = 1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
    RwCameraEndUpdate(kit.camera);
    // Clears the texture raster render state that the drawing left set.
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
    xPTankPoolSceneExit();
    xMemPopBase(level);
    benchReport(state, "60 full particle tanks filled and drawn", "ms",
                ms / static_cast<double>(frames), kVideoFrameMs, 0.10, false,
                "BM_PTankPoolRender: process CPU time over all iterations, per frame");
}
BENCHMARK(BM_PTankPoolRender)->Unit(benchmark::kMillisecond);

// Four floats, 16 bytes, which is why each emit asks for the block size divided by 16.
struct mote {
    float x, y, z, life;
};

// Called by the batch system for each block. Every mote rises by dt, even when the client has no
// slot for it, and the full count is returned.
int32_t moveMotes(uint8_t* data, int32_t count, ptank_pool& client, void*, float dt) {
    mote* m = reinterpret_cast<mote*>(data);
    // The pool reference is treated as the client, whose next() and attribute views the writes
    // need.
    ptank_pool_client& c = static_cast<ptank_pool_client&>(client);
    for (int32_t i = 0; i < count; i++) {
        m[i].y += dt;
        if (!c.next())
            continue;
        *c.pos.as<RwV3d>() = {m[i].x, m[i].y, m[i].z};
        *c.color.as<RwRGBA>() = {255, 255, 255, 255};
        *c.size.as<RwV2d>() = {0.02f, 0.02f};
    }
    return count;
}

void BM_ParticleBatchPreRender(benchmark::State& state) {
    benchTheKit();
    OSInit();
    xMemInit();
    const int level = xMemPushBase();
    xPTankPoolSceneEnter();
    xParticleBatchSceneEnter();
    xParticleBatchSystem d{};
    // This format matches the three attributes moveMotes writes: position, colour and size.
    d.format = PGT_POS_COLOR_SIZE;
    d.src_blend = 5;
    d.dst_blend = 6;
    d.particle_size = sizeof(mote);
    d.update = moveMotes;
    const int32_t sys = xParticleBatchAddSystem(d);
    uint8_t* out = nullptr;
    for (int b = 0; b < XPARTICLEBATCH_BLOCKS; b++) {
        // Only the n motes actually granted are set up, each at x = index, y = block number, 4
        // units ahead.
        const int32_t n = xParticleBatchEmit(sys, XPARTICLEBATCH_BLOCK_SIZE / 16, &out);
        mote* m = reinterpret_cast<mote*>(out);
        for (int32_t i = 0; i < n; i++)
            m[i] = {static_cast<float>(i), static_cast<float>(b), 4.0f, 1.0f};
    }
    int64_t frames = 0;
    double ms = 0;
    for (auto _ : state) {
        const std::clock_t c0 = std::clock();
        // Only the pre-render is timed; the pool render afterwards just returns the blocks.
        xParticleBatchPreRender(1.0f / 60);
        ms += 1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
        state.PauseTiming();
        // The blocks go back (no camera is in update, so nothing is drawn).
        xPTankPoolRender();
        state.ResumeTiming();
        frames++;
    }
    xPTankPoolSceneExit();
    xMemPopBase(level);
    benchReport(state, "pre-render of 32 full particle-batch blocks", "ms",
                ms / static_cast<double>(frames), kVideoFrameMs, 0.01, false,
                "BM_ParticleBatchPreRender: process CPU time of the pre-render alone, per frame");
}
BENCHMARK(BM_ParticleBatchPreRender)->Unit(benchmark::kMillisecond);

// Big-endian writers for a particle-system asset.
void put32(std::vector<uint8_t>& b, uint32_t v) {
    // Most significant byte first; for example, 0x01000000 is written as 01 00 00 00.
    for (int i = 3; i >= 0; i--)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putf(std::vector<uint8_t>& b, float f) {
    uint32_t v;
    // The float's raw bits are written as a 32-bit word.
    std::memcpy(&v, &f, 4);
    put32(b, v);
}
// Writes a type word, a flag word and the floats, then pads with zeros, or cuts, to the given
// size. For example, 8 + 3 x 4 = 20 bytes.
void putCmd(std::vector<uint8_t>& b, uint32_t type, uint32_t size, std::initializer_list<float> f) {
    const size_t start = b.size();
    put32(b, type);
    put32(b, 0x01000000u); // enabled
    for (float x : f)
        putf(b, x);
    b.resize(start + size, 0);
}

void BM_ParSysUpdate(benchmark::State& state) {
    benchKit& kit = benchTheKit();
    OSInit();
    xMemInit();
    const int level = xMemPushBase();
    xPTankPoolSceneEnter();
    xParCmdInit();
    xParMgrThreadPool();
    xParMgrInit();
    // Sprites that never age, through eight commands: Move, Accelerate, VelocityApply,
    // Shaper, Tex with TexAnim, RotPar, CollideFall below them all, KillSlow of none.
    std::vector<uint8_t> cmds;
    putCmd(cmds, 0, 20, {0.0f, 0.01f, 0.0f});
    putCmd(cmds, 2, 20, {0.0f, -0.1f, 0.0f});
    putCmd(cmds, 3, 8, {});
    putCmd(cmds, 30, 48, {255, 200, 100, 0, 0.02f, 0.03f, 0.03f, 0.02f, -0.01f, 0.0f});
    putCmd(cmds, 12, 36, {0.0f, 0.0f, 1.0f, 1.0f});
    // With 36 bytes written, size - 11 is byte 25 of this command: just past the 8-byte header,
    // the four floats, and one byte.
    cmds[cmds.size() - 11] = 2; // rows
    cmds[cmds.size() - 10] = 2; // columns
    putCmd(cmds, 13, 24, {});
    // This 24-byte command has no floats, so size - 16 and size - 15 are its first two bytes after
    // the 8-byte header.
    cmds[cmds.size() - 16] = 1; // order
    cmds[cmds.size() - 15] = 1; // carry
    putCmd(cmds, 21, 32, {10, 10, 10, 90, 90, 90});
    putCmd(cmds, 29, 16, {-100.0f, 0.5f});
    putCmd(cmds, 6, 16, {1e9f});
    std::vector<uint8_t> asset;
    put32(asset, 0x42454E43);
    put32(asset, 0x27000001); // base type 39, no links, enabled
    put32(asset, 0);
    put32(asset, 0);
    put32(asset, 0);
    put32(asset, 0x00000000); // priority 0, no limit
    put32(asset, 0x00040509); // sprites, blends 4 and 5, nine commands
    put32(asset, static_cast<uint32_t>(cmds.size()));
    put32(asset, 0x3); // visible, no ageing
    // The commands follow the header words, and the length word written before them gives their
    // byte count.
    asset.insert(asset.end(), cmds.begin(), cmds.end());
    xParSys sys{};
    xParSysInit(&sys, xAssetView(asset.data(), static_cast<uint32_t>(asset.size())));
    // Fills the pool completely. Lives cycle 1, 2, 3 by i % 3, and positions form 25 columns by 20
    // rows; for example, i = 26 sits at (-1.38, -0.9, 4).
    for (int i = 0; i < XPAR_POOL_SIZE; i++) {
        xPar* p = xParGroupAddPar(sys.group);
        p->totalLife = 4.0f;
        p->life = 1.0f + static_cast<float>(i % 3);
        p->pos = {-1.5f + 3.0f * static_cast<float>(i % 25) / 25.0f,
                  -1.0f + 2.0f * static_cast<float>(i / 25) / 20.0f, 4.0f};
        p->vel = {0.01f, 0.02f, 0.0f};
        p->size = 0.03f;
    }
    xCamScreen screen{};
    screen.camera = kit.camera;
    // The update reads the camera through gCameraScreen, so it is pointed at the kit's camera and
    // put back after the loop.
    xCamScreen* saved = gCameraScreen;
    gCameraScreen = &screen;
    RwFrameSetIdentity(kit.frame);
    int64_t frames = 0;
    double ms = 0;
    for (auto _ : state) {
        const std::clock_t c0 = std::clock();
        xParSysUpdate(&sys.base, nullptr, 1.0f / 60);
        ms += 1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
        state.PauseTiming();
        xPTankPoolRender(); // no camera in update: the blocks only go back
        state.ResumeTiming();
        frames++;
    }
    // The count is read before xParSysExit; any particle lost during the run refuses the result.
    const int32_t alive = sys.group->count;
    gCameraScreen = saved;
    xParSysExit(&sys);
    xPTankPoolSceneExit();
    xMemPopBase(level);
    if (alive != XPAR_POOL_SIZE) {
        benchRefuse(state, "500 particles through eight commands", "particles died");
        return;
    }
    benchReport(state, "500 particles through eight commands, animation and sprite fill", "ms",
                ms / static_cast<double>(frames), kVideoFrameMs, 0.01, false,
                "BM_ParSysUpdate: process CPU time of the system's update alone, per frame");
}
BENCHMARK(BM_ParSysUpdate)->Unit(benchmark::kMillisecond);

// One emitter's world for the emitter benchmarks: a particle system with Move, Accelerate,
// VelocityApply and CollideFall, its properties and the emitter, found through the hooks.
struct emitWorld {
    std::vector<uint8_t> sysAsset, props, emitAsset;
    xParSys sys{};
    xParEmitter emitter{};
};
// The hook lambdas capture nothing, so they reach the current world through this pointer, set by
// makeEmitWorld.
emitWorld* sWorld = nullptr;

// Five 32-bit words, 20 bytes: two floats, a zero word and two zero floats.
void putInterp(std::vector<uint8_t>& b, float v0, float v1) {
    putf(b, v0);
    putf(b, v1);
    put32(b, 0);
    putf(b, 0.0f);
    putf(b, 0.0f);
}

void makeEmitWorld(emitWorld& w, float rate, uint8_t shape, uint32_t emitterID) {
    std::vector<uint8_t> cmds;
    putCmd(cmds, 0, 20, {0.0f, 0.01f, 0.0f});
    putCmd(cmds, 2, 20, {0.0f, -9.8f, 0.0f});
    putCmd(cmds, 3, 8, {});
    putCmd(cmds, 29, 16, {-1.0f, 0.5f});
    w.sysAsset.clear();
    // The first word is the same value the id hook below answers for, and the same one written
    // after the props' eight zero bytes.
    put32(w.sysAsset, 0x42454E44);
    put32(w.sysAsset, 0x27000001);
    for (int i = 0; i < 4; i++)
        put32(w.sysAsset, 0);
    put32(w.sysAsset, 0x00040504); // sprites, blends 4 and 5, four commands
    put32(w.sysAsset, static_cast<uint32_t>(cmds.size()));
    put32(w.sysAsset, 0x1);
    w.sysAsset.insert(w.sysAsset.end(), cmds.begin(), cmds.end());
    xParSysInit(&w.sys, xAssetView(w.sysAsset.data(), static_cast<uint32_t>(w.sysAsset.size())));
    w.sys.base.kind = &xParSysKind;
    w.props.assign(8, 0);
    put32(w.props, 0x42454E44);
    // Twelve 20-byte blocks make 240 bytes after the first 12, for 252 in all, which is then
    // zero-padded to 312.
    putInterp(w.props, rate, rate);
    putInterp(w.props, 1.0f, 2.0f);
    putInterp(w.props, 0.05f, 0.05f);
    putInterp(w.props, 0.1f, 0.1f);
    for (int i = 0; i < 8; i++)
        putInterp(w.props, 200.0f, 255.0f);
    w.props.resize(312, 0);
    w.emitAsset.clear();
    put32(w.emitAsset, emitterID);
    put32(w.emitAsset, 0x26000001);
    // The shape goes into bits 16 to 23, above the 0x01000000 flag.
    put32(w.emitAsset, 0x01000000u | (uint32_t(shape) << 16));
    put32(w.emitAsset, 0x50415250);
    putf(w.emitAsset, 0.5f); // radius
    putf(w.emitAsset, 1.0f); // radial speed
    // Four words and two floats are 24 bytes, padded to 44; the words and floats after that bring
    // the asset to 84 bytes.
    w.emitAsset.resize(44, 0);
    put32(w.emitAsset, 0);
    for (float f : {0.0f, 0.0f, 4.0f, 0.0f, 3.0f, 0.0f, 0.3f})
        putf(w.emitAsset, f);
    put32(w.emitAsset, 0);
    putf(w.emitAsset, 0.0f);
    sWorld = &w;
    // The first hook resolves only the system's id to sWorld's system. The fourth returns the
    // props bytes and their size whatever it is asked for.
    xParEmitterSetGameHooks({[](uint32_t id) -> xBase* {
                                 return id == 0x42454E44 ? &sWorld->sys.base : nullptr;
                             },
                             nullptr, nullptr,
                             [](uint32_t, uint32_t, uint32_t* size) -> void* {
                                 *size = static_cast<uint32_t>(sWorld->props.size());
                                 return sWorld->props.data();
                             }});
    xParEmitterInit(&w.emitter, xAssetView(w.emitAsset.data(), static_cast<uint32_t>(w.emitAsset.size())));
    w.emitter.base.kind = &xParEmitterKind;
    // The hooks are installed before xParEmitterInit and xParEmitterSetup, the calls after which
    // the emitter is used.
    xParEmitterSetup(&w.emitter);
}

void BM_ParEmitterEmit(benchmark::State& state) {
    benchTheKit();
    OSInit();
    xMemInit();
    const int level = xMemPushBase();
    xrand_RandomInit();
    xParCmdInit();
    xParMgrThreadPool();
    xParMgrInit();
    emitWorld w;
    // 30,000 a second x 1/60 s = 500 particles a frame.
    makeEmitWorld(w, 30000.0f, 1, 0x42454E45); // 500 a frame from a circle edge
    int64_t frames = 0;
    double ms = 0;
    int32_t born = 0;
    for (auto _ : state) {
        const std::clock_t c0 = std::clock();
        xParEmitterEmit(&w.emitter, 1.0f / 60, 1.0f / 60);
        ms += 1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
        state.PauseTiming();
        // The count is taken after the emission, and event 10 is sent to the system, both outside
        // the timing.
        born += w.sys.group->count;
        xParSysEventCB(nullptr, &w.sys.base, 10, nullptr, xParamWidget::none(), 0);
        state.ResumeTiming();
        frames++;
    }
    xParSysExit(&w.sys);
    xParEmitterSetGameHooks({});
    xMemPopBase(level);
    // Integer mean over frames; for example, 29,400 born in 60 frames is 490 and passes.
    if (frames == 0 || born / frames < 490) {
        benchRefuse(state, "500 particles born by an emitter", "fewer than 490 a frame");
        return;
    }
    benchReport(state, "500 particles born a frame by an emitter (circle, four-command pre-run)",
                "ms", ms / static_cast<double>(frames), kVideoFrameMs, 0.02, false,
                "BM_ParEmitterEmit: process CPU time of the emission alone, per frame");
}
BENCHMARK(BM_ParEmitterEmit)->Unit(benchmark::kMillisecond);

void BM_ClimateRain(benchmark::State& state) {
    benchKit& kit = benchTheKit();
    OSInit();
    xMemInit();
    const int level = xMemPushBase();
    xrand_RandomInit();
    xParCmdInit();
    xParMgrThreadPool();
    xParMgrInit();
    emitWorld w;
    // 60 a second x 1/60 s = one drop for each emission, from shape 4.
    makeEmitWorld(w, 60.0f, 4, XCLIMATE_RAIN_EMITTER); // one drop an emission
    // Static so that the capture-less climate hook can return it.
    static xParEmitter* rain = nullptr;
    rain = &w.emitter;
    xClimateSetGameHooks({[](uint32_t) { return rain; }, nullptr});
    _tagClimate c{};
    xClimateInit(&c);
    // A 92-byte zeroed environment asset in which only byte 19 is set.
    std::vector<uint8_t> env(92, 0);
    env[19] = 1; // rain
    xClimateInitAsset(&c, reinterpret_cast<const xEnvAsset*>(env.data()));
    xClimateSetRain(1.0f);
    xCamScreen screen{};
    screen.camera = kit.camera;
    xCamScreen* saved = gCameraScreen;
    gCameraScreen = &screen;
    RwFrameSetIdentity(kit.frame);
    int64_t frames = 0;
    double ms = 0;
    int32_t drops = 0;
    for (auto _ : state) {
        const std::clock_t c0 = std::clock();
        // Only the climate update is timed; reading the count and sending the event run untimed.
        xClimateUpdate(&c, 1.0f / 60);
        ms += 1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
        state.PauseTiming();
        drops += w.sys.group->count;
        xParSysEventCB(nullptr, &w.sys.base, 10, nullptr, xParamWidget::none(), 0);
        state.ResumeTiming();
        frames++;
    }
    gCameraScreen = saved;
    xParSysExit(&w.sys);
    xClimateSetGameHooks({});
    xParEmitterSetGameHooks({});
    xMemPopBase(level);
    // Integer mean of drops per frame; below 20 the result is refused.
    if (frames == 0 || drops / frames < 20) {
        benchRefuse(state, "rain at strength 1", "fewer than 20 drops a frame");
        return;
    }
    benchReport(state, "rain at strength 1 (25 emissions a frame)", "ms",
                ms / static_cast<double>(frames), kVideoFrameMs, 0.01, false,
                "BM_ClimateRain: process CPU time of the climate update alone, per frame");
}
BENCHMARK(BM_ClimateRain)->Unit(benchmark::kMillisecond);

} // namespace
