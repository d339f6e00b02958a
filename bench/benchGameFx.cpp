// The game effects hub at its heaviest: a goo pool of 1,024 vertices (a 32 x 32 grid) freezing,
// so it is wobbled each frame and its crust's vertices are built, and all eight poppers
// streaming bubbles over skinned models, the last one of 4,096 triangles and the others as
// large as their weight tables allow (256 to 2,048), each bubble a search by area and a
// skinned triangle. Per frame: the hub's update (goo, poppers, entrails, engine effects) and
// the crust's vertices handed to the kit with no camera drawing (aim: 0.01 of the video frame
// or less).
#include "benchMain.h"
#include "benchScenes.h"

#include "core/entity/xEnt.h"
#include "core/math/xMath3.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/particle/xPTankPool.h"
#include "core/util/xUtil.h"
#include "game/fx/zFX.h"
#include "game/fx/zParPTank.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/dvd/hostDvd.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRpSkin.h"
#include "host/gfx/hostRwFrame.h"
#include "host/gfx/hostRwRaster.h"
#include "host/os/hostOS.h"
#include "tools/lib/vjpWriter.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Ignores the asset's bytes and always builds a 32 x 32 texture with every byte set to 200, so
// each RWTX asset in the pack loads as the same flat image; the reported size is that of the
// texture header.
void* readTexture(void*, uint32_t, void*, uint32_t, uint32_t* outsize) {
    RwRaster* r = RwRasterCreate(32, 32, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    std::memset(r->pixels, 200, 32 * 32 * 4);
    *outsize = sizeof(RwTexture);
    return RwTextureCreate(r);
}
// Releases a texture made by readTexture; the raster is not destroyed here.
void unloadTexture(void* data, uint32_t) {
    RwTextureDestroy(static_cast<RwTexture*>(data));
}
// One handler, for the RWTX kind, followed by an empty entry that ends the table handed to
// xSTStartup.
const PKRAssetType kTypes[] = {{xFourCC('R', 'W', 'T', 'X'), readTexture, nullptr, unloadTexture},
                               {}};

// The particle atlas and the crust's texture, loaded on a fresh memory base.
bool loadTextures(benchmark::State& state) {
    // Builds a pack with one layer holding both named assets, each with one zero byte of data,
    // since readTexture ignores the contents.
    vjpPack p;
    vjpLayer l;
    for (const char* name : {"partex0", "ICE"}) {
        vjpAsset a;
        a.name = name;
        a.type = xFourCC('R', 'W', 'T', 'X');
        a.data = {0};
        // The layer lists assets by index, so the index is read before the push and equals the
        // asset's position, 0 then 1.
        l.assets.push_back(static_cast<uint32_t>(p.assets.size()));
        p.assets.push_back(a);
    }
    p.layers.push_back(l);
    std::vector<uint8_t> bytes;
    std::string error;
    const std::string dir = std::string(QV27_BENCH_TMP) + "/gamefx";
    std::filesystem::create_directories(dir);
    // The scene id below is built from the same four characters as the file name GF01.
    if (!vjpWritePack(p, &bytes, &error) || !vjpWriteFile(dir + "/GF01.VJP", bytes)) {
        state.SkipWithError("cannot write the pack");
        return false;
    }
    // The base is pushed before anything is loaded, so the caller's final xMemPopBase(-1), or the
    // one on failure here, frees what loading allocated.
    xMemInit();
    xMemPushBase();
    std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", dir.c_str());
    DVDInit();
    const uint32_t id = xFourCC('G', 'F', '0', '1');
    // Short-circuits: each step runs only if the one before it succeeded, and the scene must queue
    // exactly one batch of assets.
    bool loaded = xSTStartup(kTypes) >= 1 && xSTPreLoadScene(id, nullptr, XST_KIND_VJP) != 0 &&
                  xSTQueueSceneAssets(id, XST_KIND_VJP) == 1;
    // Polls the loader until it reports 1.0; the step count caps the wait, so when steps reaches
    // 100,000 loaded turns false and a stalled load is reported as an error instead of hanging.
    for (int steps = 0; loaded && xSTLoadStep(id) < 1.0f; steps++)
        loaded = steps < 100000;
    if (!loaded) {
        state.SkipWithError("cannot load the pack");
        xMemPopBase(-1);
        return false;
    }
    xSTDisconnect(id, XST_KIND_VJP);
    return true;
}

// An entity over one geometry: a strip of `tris` triangles, skinned to four bones when asked.
struct model {
    RpAtomic* atomic = nullptr;
    xModelInstance inst{};
    // Handed to the instance with a capacity of 5: the first matrix places the model and the other
    // four are offset 0.1 apart in y.
    xMat4x3 mats[5]{};
    xEnt ent{};
    model(int tris, bool skinned, float z) {
        // A strip needs two more vertices than triangles, e.g. 4 triangles use 6 vertices.
        const int verts = tris + 2;
        RpGeometry* g = RpGeometryCreate(verts, tris, rpGEOMETRYNORMALS | rpGEOMETRYTEXTURED);
        std::vector<RwMatrixWeights> w(static_cast<size_t>(verts));
        std::vector<RwUInt32> idx(static_cast<size_t>(verts));
        for (int v = 0; v < verts; v++) {
            // Vertices zigzag: v 0 is (0,0), v 1 is (0,1), v 2 is (0.05,0), so x advances every
            // second vertex.
            const float x = 0.05f * float(v / 2), y = float(v % 2);
            g->morphTarget[0].verts[v] = {x, y, 0.0f};
            g->morphTarget[0].normals[v] = {0.0f, 0.0f, -1.0f};
            g->texCoords[v] = {x, y};
            w[static_cast<size_t>(v)] = {0.5f, 0.3f, 0.2f, 0.0f};
            const RwUInt32 b = static_cast<RwUInt32>(v % 4);
            // Three bone indices, one per byte, rotate through 0 to 3: vertex 5 gives b 1 and 1 |
            // 2<<8 | 3<<16, matching weights 0.5, 0.3 and 0.2, which sum to 1.
            idx[static_cast<size_t>(v)] = b | ((b + 1) % 4) << 8 | ((b + 2) % 4) << 16;
        }
        // Triangle t joins vertices t, t+1 and t+2, all with material 0.
        for (int t = 0; t < tris; t++)
            g->triangles[t] = {{static_cast<RwUInt16>(t), static_cast<RwUInt16>(t + 1),
                                static_cast<RwUInt16>(t + 2)},
                               0};
        if (skinned) {
            // Four skin-to-bone matrices with identity axes and zero positions.
            RwMatrix s2b[4]{};
            for (RwMatrix& m : s2b) {
                m.right = {1, 0, 0};
                m.up = {0, 1, 0};
                m.at = {0, 0, 1};
            }
            RpSkinGeometrySetSkin(g, RpSkinCreate(static_cast<RwUInt32>(verts), 4, w.data(),
                                                  idx.data(), s2b));
        }
        atomic = RpAtomicCreate();
        RpAtomicSetGeometry(atomic, g, 0);
        RpGeometryDestroy(g);
        for (xMat4x3& m : mats)
            m = g_I3;
        // Each popper model gets its own z (8, 8.5, …), so the models do not overlap.
        mats[0].pos = {-2.0f, -1.0f, z};
        for (int b = 1; b < 5; b++)
            mats[b].pos = {0.0f, 0.1f * float(b), 0.0f};
        inst.Atomic = atomic;
        inst.Mat = mats;
        inst.MatCapacity = 5;
        inst.Alpha = 1.0f;
        ent.model = &inst;
        xBoundMakeSphere(ent.bound, mats[0].pos, 2.0f);
    }
    // Copying is deleted, so two objects never destroy the same atomic.
    ~model() { RpAtomicDestroy(atomic); }
    model(const model&) = delete;
};

// The goo: a 32 x 32 grid of vertices 0.25 apart.
std::unique_ptr<model> gooGrid() {
    // Starts from a zero-triangle placeholder at z 12, then swaps its geometry for the grid.
    auto m = std::make_unique<model>(0, false, 12.0f);
    // 31 x 31 cells with two triangles each gives 1,922 triangles.
    RpGeometry* g = RpGeometryCreate(1024, 31 * 31 * 2, rpGEOMETRYNORMALS | rpGEOMETRYTEXTURED);
    for (int j = 0; j < 32; j++)
        for (int i = 0; i < 32; i++) {
            const int v = j * 32 + i;
            g->morphTarget[0].verts[v] = {0.25f * float(i), 0.0f, 0.25f * float(j)};
            g->morphTarget[0].normals[v] = {0.0f, 1.0f, 0.0f};
            g->texCoords[v] = {float(i) / 31.0f, float(j) / 31.0f};
        }
    int t = 0;
    for (int j = 0; j < 31; j++)
        for (int i = 0; i < 31; i++) {
            // a is the cell's corner: j 1 and i 2 give a 34, with triangles (34,66,35) and
            // (35,66,67).
            const RwUInt16 a = static_cast<RwUInt16>(j * 32 + i);
            g->triangles[t++] = {{a, static_cast<RwUInt16>(a + 32), static_cast<RwUInt16>(a + 1)},
                                 0};
            g->triangles[t++] = {{static_cast<RwUInt16>(a + 1), static_cast<RwUInt16>(a + 32),
                                  static_cast<RwUInt16>(a + 33)},
                                 0};
        }
    RpAtomicSetGeometry(m->atomic, g, 0);
    RpGeometryDestroy(g);
    return m;
}

} // namespace

void BM_GameEffectsHub(benchmark::State& state) {
    benchKit& kit = benchTheKit();
    RwFrameSetIdentity(kit.frame);
    RwFrameUpdateObjects(kit.frame);
    OSInit();
    if (!loadTextures(state))
        return;
    xEnt player{};
    xModelInstance playerModel{};
    xMat4x3 playerMat = g_I3;
    playerModel.Mat = &playerMat;
    player.model = &playerModel;
    globals.player.ent = &player;
    globals.camera.render_camera = kit.camera;
    gGameMode = eGameMode_Game;
    gGameState = 0;
    xPTankPoolSceneEnter();
    gParPTank = nullptr;
    zParPTankInit();
    zFX_GameInit();
    // Every slot is cleared and marked free, so the freeze below is expected in slot 0, which the
    // check after it confirms.
    for (zFXGooInstance& g : zFXGooInstances) {
        g = zFXGooInstance{};
        g.state = ZFX_GOO_FREE;
    }

    std::vector<std::unique_ptr<model>> models;
    // Each popper gets a model whose triangle count is that popper's weight-table size, and its
    // bubble stream is started on that model's entity.
    for (int i = 0; i < ZFX_POPPERS; i++) {
        models.push_back(
            std::make_unique<model>(popper_weight_sizes[i], true, 8.0f + 0.5f * float(i)));
        zFXBubbleSpawnStart(&models.back()->ent, 200.0f);
    }
    bool bound = true;
    // Checked now but reported only after teardown, so a failed start still releases everything.
    for (int i = 0; i < ZFX_POPPERS; i++)
        bound = bound && poppers[i].ent == &models[static_cast<size_t>(i)]->ent &&
                poppers[i].mode == 3 && poppers[i].triangles == popper_weight_sizes[i];
    std::unique_ptr<model> goo = gooGrid();
    zFXGooEnable(&goo->inst, 0);
    const xVec3 hit = {3.0f, 0.0f, 15.0f};
    zFXGooFreeze(goo->atomic, &hit, nullptr);
    zFXGooInstance& slot = zFXGooInstances[0];
    const bool freezing = slot.state == 1 && slot.atomic == goo->atomic;

    const float dt = 1.0f / 60;
    int64_t frames = 0;
    double ms = 0;
    uint32_t emitted = 0;
    // Under paused timing, the bubble tank is emptied and the goo slot is forced back into the
    // same freezing state, so every frame does the same work and emission is never stopped by a
    // full tank.
    for (auto _ : state) {
        state.PauseTiming();
        sBubblePTank->num_particles = 0; // room for every popper's share
        slot.state = 1;                  // freezing: wobbled and crusted
        slot.time = 0.5f;
        slot.timer = 2.0f;
        slot.min = 3.0f;
        slot.max = 4.0f;
        state.ResumeTiming();
        // Process CPU time is summed separately from the framework's timer, and only the hub's
        // update and the crust's vertices are inside it.
        const std::clock_t c0 = std::clock();
        zFXUpdate(dt);
        zFXGooRenderAtomic(goo->atomic);
        ms += 1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
        state.PauseTiming();
        // Emission is totalled outside the timing; a total of zero fails the run below.
        emitted += sBubblePTank->num_particles;
        xPTankPoolRender();
        state.ResumeTiming();
        frames++;
    }
    // Teardown runs before the checks: effects, poppers and the instant popper are reset, models
    // are destroyed, then the tanks, globals, loader and memory base.
    zFX_SceneExit(nullptr);
    for (popper_data& p : poppers)
        p = popper_data{};
    instantPopper = popper_data{};
    goo.reset();
    models.clear();
    zParPTankExit();
    xPTankPoolSceneExit();
    globals.player.ent = nullptr;
    globals.camera.render_camera = nullptr;
    xSTShutdown();
    xMemPopBase(-1);
    if (!bound || !freezing || emitted == 0) {
        state.SkipWithError("the poppers or the goo did not start");
        return;
    }
    // Reported as mean milliseconds per frame against the video frame, with 0.01 of it as the aim.
    benchReport(state,
                "the effects hub: 1,024-vertex goo freezing, 8 poppers over skinned models up "
                "to 4,096 triangles",
                "ms", ms / static_cast<double>(frames), kVideoFrameMs, 0.01, false,
                "BM_GameEffectsHub: process CPU time of the hub's update and the crust's "
                "vertices, per frame");
}
BENCHMARK(BM_GameEffectsHub)->Unit(benchmark::kMillisecond);
