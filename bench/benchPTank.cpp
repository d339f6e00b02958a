// The game's particle tanks full: 768 bubbles, 1,024 snow flakes in view and 32 effects
// particles, each frame moved, faded, animated and written into their tanks and the pool's
// blocks (drawing apart; aim: 0.01 of the video frame or less).
#include "benchMain.h"
#include "benchScenes.h"

#include "core/entity/xEnt.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/particle/xPTankPool.h"
#include "core/util/xUtil.h"
#include "game/fx/zParPTank.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/dvd/hostDvd.h"
#include "host/gfx/hostRwFrame.h"
#include "host/gfx/hostRwRaster.h"
#include "host/os/hostOS.h"
#include "tools/lib/vjpWriter.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Stands in as the pack's texture reader. It ignores the asset bytes, builds a fresh 32 x 32
// raster in 8888 format, and returns a texture over it, with the size of an RwTexture as the
// loaded size.
void* readTexture(void*, uint32_t, void*, uint32_t, uint32_t* outsize) {
    RwRaster* r = RwRasterCreate(32, 32, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    // 32 x 32 pixels x 4 bytes = 4,096 bytes, so every channel of every pixel becomes 200 and the
    // atlas is a flat light grey.
    std::memset(r->pixels, 200, 32 * 32 * 4);
    *outsize = sizeof(RwTexture);
    return RwTextureCreate(r);
}
// Undoes readTexture: the data handed back is the RwTexture that readTexture returned.
void unloadTexture(void* data, uint32_t) {
    RwTextureDestroy(static_cast<RwTexture*>(data));
}
// Only the texture type has callbacks; the zeroed entry after it marks the end of the table given
// to xSTStartup.
const PKRAssetType kTypes[] = {{xFourCC('R', 'W', 'T', 'X'), readTexture, nullptr, unloadTexture},
                               {}};

// A pack of the atlas alone, loaded on a fresh memory base.
bool loadAtlas(benchmark::State& state) {
    vjpPack p;
    vjpLayer l;
    vjpAsset a;
    // The asset carries a single zero byte, and readTexture never looks at it, so only the name
    // and type matter here.
    a.name = "partex0";
    a.type = xFourCC('R', 'W', 'T', 'X');
    a.data = {0};
    // The layer lists assets by index, and 0 is the one pushed on the next line.
    l.assets.push_back(0);
    p.assets.push_back(a);
    p.layers.push_back(l);
    std::vector<uint8_t> bytes;
    std::string error;
    // Each run rewrites the pack in the same scratch directory under the benchmark's temporary
    // folder.
    const std::string dir = std::string(QV27_BENCH_TMP) + "/ptank";
    std::filesystem::create_directories(dir);
    // No memory base has been pushed yet, so this failure returns without popping one.
    if (!vjpWritePack(p, &bytes, &error) || !vjpWriteFile(dir + "/PT01.VJP", bytes)) {
        state.SkipWithError("cannot write the pack");
        return false;
    }
    xMemInit();
    xMemPushBase();
    // Pointing the data directory at the scratch folder lets DVDInit and the loader find PT01.VJP,
    // whose name matches the four characters of the scene id.
    std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", dir.c_str());
    DVDInit();
    const uint32_t id = xFourCC('P', 'T', '0', '1');
    // The && chain stops at the first failing call, so no assets are queued for a scene that did
    // not preload.
    bool loaded = xSTStartup(kTypes) >= 1 && xSTPreLoadScene(id, nullptr, XST_KIND_VJP) != 0 &&
                  xSTQueueSceneAssets(id, XST_KIND_VJP) == 1;
    // The body runs before steps++, so if loading never reaches 1.0, the 100,001st step sets
    // loaded to false and ends the loop.
    for (int steps = 0; loaded && xSTLoadStep(id) < 1.0f; steps++)
        loaded = steps < 100000;
    if (!loaded) {
        state.SkipWithError("cannot load the pack");
        // This pops the base pushed above, since the benchmark returns at once on false.
        xMemPopBase(-1);
        return false;
    }
    // The memory base pushed here stays until BM_ParticleTanks pops it after teardown.
    xSTDisconnect(id, XST_KIND_VJP);
    return true;
}

// Every tank full again, its particles in the middle of their lives.
void refill() {
    // Counts are set straight to capacity instead of spawning again, and only each life is reset,
    // so positions carry on from the last update.
    sBubblePTank->num_particles = ZPARPTANK_BUBBLES;
    zParPTankMotion* bubbles = zParPTankMotionData(sBubblePTank);
    for (uint32_t k = 0; k < ZPARPTANK_BUBBLES; k++)
        bubbles[k].life = 1.3f; // fading neither way, no pop drawn
    sEffectsParticlePTank->num_particles = ZPARPTANK_EFFECTS;
    zParPTankMotion* effects = zParPTankMotionData(sEffectsParticlePTank);
    for (uint32_t k = 0; k < ZPARPTANK_EFFECTS; k++)
        effects[k].life = 1.0f;
    sSnowPTank->num_particles = ZPARPTANK_SNOW;
    // Snow flakes come from their own accessor and are not read as motion data like the other two
    // tanks.
    zParPTankSnowFlake* flakes = zParPTankSnowFlakes();
    for (uint32_t k = 0; k < ZPARPTANK_SNOW; k++)
        flakes[k].life = 2.0f;
}

void BM_ParticleTanks(benchmark::State& state) {
    benchKit& kit = benchTheKit();
    RwFrameSetIdentity(kit.frame);
    RwFrameUpdateObjects(kit.frame);
    OSInit();
    // loadAtlas has already reported the error, so this only returns.
    if (!loadAtlas(state))
        return;
    xEnt player{};
    xModelInstance model{};
    xMat4x3 mat{};
    model.Mat = &mat;
    player.model = &model;
    // A bare player entity whose model points at a zeroed matrix, published through globals
    // together with the kit's camera.
    globals.player.ent = &player;
    globals.camera.render_camera = kit.camera;
    gGameMode = eGameMode_Game;
    gGameState = 0;
    xPTankPoolSceneEnter();
    gParPTank = nullptr;
    zParPTankInit();
    zParPTankRegisterSnow();

    // The particles, spread over a 16 x 16 patch 10 ahead of the camera.
    std::vector<xVec3> pos(ZPARPTANK_SNOW), vel(ZPARPTANK_SNOW, xVec3{0.1f, -0.5f, 0.0f});
    // Column i % 16 and row (i / 16) % 16 at 0.5 spacing from -4 fill a 16 x 16 sheet, repeated
    // four times over 1,024 slots. For example, i = 17 lands at (-3.5, -3.5, 10).
    for (uint32_t i = 0; i < ZPARPTANK_SNOW; i++)
        pos[i] = {0.5f * float(i % 16) - 4.0f, 0.5f * float((i / 16) % 16) - 4.0f, 10.0f};
    // Bubbles and effects read the first entries of the same arrays, which are sized for snow, the
    // largest of the three counts.
    zParPTankSpawnBubbles(pos.data(), vel.data(), ZPARPTANK_BUBBLES, 1.0f);
    zParPTankSpawnEffectsParticles(pos.data(), vel.data(), ZPARPTANK_EFFECTS);
    zParPTankSpawnSnow(pos.data(), vel.data(), ZPARPTANK_SNOW);
    // The fill is checked now but acted on only after teardown, so cleanup runs either way.
    const bool full = sBubblePTank->num_particles == ZPARPTANK_BUBBLES &&
                      sEffectsParticlePTank->num_particles == ZPARPTANK_EFFECTS &&
                      sSnowPTank->num_particles == ZPARPTANK_SNOW;

    const float dt = 1.0f / 60;
    int64_t frames = 0;
    double ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Refilling is kept out of the library's timing so that every frame starts from full
        // tanks.
        refill();
        state.ResumeTiming();
        // std::clock brackets only the tank updates, so the reported ms leaves out the refill and
        // the pool render.
        const std::clock_t c0 = std::clock();
        // Each tank advances through its own update function pointer.
        for (uint32_t i = 0; i < gNumParPTank; i++)
            gParPTank[i].update(&gParPTank[i], dt);
        ms += 1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
        state.PauseTiming();
        // The pool's blocks go back (no camera is in update, so nothing is drawn).
        xPTankPoolRender();
        state.ResumeTiming();
        frames++;
    }
    zParPTankExit();
    xPTankPoolSceneExit();
    globals.player.ent = nullptr;
    globals.camera.render_camera = nullptr;
    xSTShutdown();
    xMemPopBase(-1);
    // Reaching this point after teardown means a failed fill still releases the tanks, the loader
    // and the memory base.
    if (!full) {
        state.SkipWithError("the tanks did not fill");
        return;
    }
    // The figure is the summed update ms divided by the frame count.
    benchReport(state, "the particle tanks full (768 bubbles, 1,024 flakes, 32 sparkles)", "ms",
                ms / static_cast<double>(frames), kVideoFrameMs, 0.01, false,
                "BM_ParticleTanks: process CPU time of the six tanks' updates, per frame");
}
BENCHMARK(BM_ParticleTanks)->Unit(benchmark::kMillisecond);

} // namespace
