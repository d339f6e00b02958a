// Shadows, by the process's CPU time per frame (drawing threads included): 64 blob shadows
// over a floor like DM01's (40 x 40, tiled in 2-unit squares, 800 triangles), moving every
// frame so that two of them cast their rays and the rest re-fit to their cached triangles,
// drawn as one batch (aim: 0.03 of the video frame or less); and the shadow manager with
// three projected casters of the demo's figure (one cache fill, three renders of the figure
// into the shadow texture, three projections onto the floor; aim: 0.10 or less).
#include "benchDemoLevel.h"
#include "benchMain.h"
#include "benchScenes.h"

#include "core/collision/xClumpColl.h"
#include "core/collision/xGrid.h"
#include "core/collision/xQuickCull.h"
#include "core/entity/xEnt.h"
#include "core/env/xEnv.h"
#include "core/env/xJSP.h"
#include "core/fx/xShadow.h"
#include "core/fx/xShadowManager.h"
#include "core/fx/xShadowSimple.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "host/gfx/hostRender.h"
#include "host/gfx/hostRwEngine.h"
#include "host/gfx/hostRwFrame.h"
#include "platform/model/iModel.h"
#include "tools/lib/collTreeWriter.h"
#include "tools/lib/mdlWriter.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// DM01's floor as receiving collision triangles, made the current environment.
struct benchFloor {
    collTreeOutput out;
    xClumpCollBSPTree* tree = nullptr;
    xJSPHeader jsp{};
    // The list holds the address of this object's own jsp, and env.geom points into env itself, so
    // a benchFloor must not be copied or moved once built.
    xJSPHeader* list[1] = {&jsp};
    RwBBox bound{};
    uint32_t aid = 1;
    xEnv env{};

    // Builds 20 x 20 cells of 2 units over x and z from -20 to 20, two triangles each: 800
    // triangles at y = 0.
    benchFloor() {
        std::vector<collTreeTriangle> tris;
        for (int x = -20; x < 20; x += 2)
            for (int z = -20; z < 20; z += 2) {
                const float a[3] = {float(x), 0, float(z)}, b[3] = {float(x + 2), 0, float(z)},
                            c[3] = {float(x + 2), 0, float(z + 2)},
                            d[3] = {float(x), 0, float(z + 2)};
                collTreeTriangle t1{}, t2{};
                // Both triangles are wound so that (second - first) x (third - first) points up:
                // for a, d, b this is (0,0,2) x (2,0,0) = (0,4,0).
                const float* q1[3] = {a, d, b};
                const float* q2[3] = {b, d, c};
                for (int k = 0; k < 3; k++)
                    for (int i = 0; i < 3; i++) {
                        t1.corner[k][i] = q1[k][i];
                        t2.corner[k][i] = q2[k][i];
                    }
                t1.flags = t2.flags = 0x0C;
                tris.push_back(t1);
                tris.push_back(t2);
            }
        collTreeOptions options;
        std::string error;
        collTreeBuild(tris, options, &out, &error);
        // The tree is made over out's body buffer and given out's vertices; their count is the
        // vertex buffer's byte size divided by the vertex record size.
        tree = xClumpColl_StaticBufferInit(out.body.data(), uint32_t(out.body.size()));
        xClumpColl_SetVertices(tree, reinterpret_cast<const xClumpCollVertex*>(out.vertices.data()),
                               uint32_t(out.vertices.size() / sizeof(xClumpCollVertex)));
        jsp.colltree = tree;
        // The bound matches the floor's extent and is flat at y = 0.
        bound.sup = {20, 0, 20};
        bound.inf = {-20, 0, -20};
        env.geom = &env.ienv;
        env.ienv.jsp_count = 1;
        env.ienv.jsp_list = list;
        env.ienv.jsp_bound = &bound;
        env.ienv.jsp_aid = &aid;
        // Installs this floor as the current environment; the destructor clears gCurXEnv again.
        gCurXEnv = &env;
        // The quick cull and the three grids cover a 200-unit cube around the origin; two grids
        // get 8 x 8 cells and colls_oso_grid gets a single cell.
        const xBox world = {{100, 100, 100}, {-100, -100, -100}};
        xQuickCullInit(&xqc_def_ctrl, &world);
        xGridInit(&colls_grid, &world, 8, 8, 0);
        xGridInit(&colls_oso_grid, &world, 1, 1, 0);
        xGridInit(&npcs_grid, &world, 8, 8, 0);
    }
    // Kills the constructor's grids, clears the global environment and frees the tree returned by
    // the static buffer init.
    ~benchFloor() {
        xGridKill(&colls_grid);
        xGridKill(&colls_oso_grid);
        xGridKill(&npcs_grid);
        gCurXEnv = nullptr;
        RwFree(tree);
    }
};

// A camera 12 above the floor looking down at it.
void lookDown(benchKit& kit) {
    // The matrix is written in place, so RwFrameUpdateObjects is needed for the camera to pick up
    // the new pose. The at axis points down (-y) and the up axis along +z, so the floor's +z side
    // is at the top of the frame.
    RwMatrix* m = RwFrameGetMatrix(kit.frame);
    m->right = {1, 0, 0};
    m->up = {0, 0, 1};
    m->at = {0, -1, 0};
    m->pos = {0, 12, 0};
    RwFrameUpdateObjects(kit.frame);
}

void BM_BlobShadows(benchmark::State& state) {
    benchKit& kit = benchTheKit();
    // Everything the run takes from the engine heap sits above the pushed base and is dropped by
    // the pop at the end. The inner block closes first, so benchFloor's destructor runs while that
    // memory is still there.
    xMemInit();
    xMemPushBase();
    {
        benchFloor floor;
        lookDown(kit);
        xShadowSimple_Init();
        xShadowSimple_Reset();
        std::vector<xShadowSimpleCache> caches(64);
        std::vector<xMat4x3> mats(64, g_I3);
        // Places 64 casters on an 8 x 8 grid, 4 units apart from -14 to 14 in x and z and 1 above
        // the floor. Each cache is set up with the same 80 that is passed on every add.
        for (int i = 0; i < 64; i++) {
            xShadowSimple_CacheInit_Expert(&caches[i], nullptr, 80);
            mats[i].pos = {-14.0f + 4.0f * float(i % 8), 1.0f, -14.0f + 4.0f * float(i / 8)};
        }
        RwCameraBeginUpdate(kit.camera);
        int64_t frames = 0;
        const double t0 = benchCpuSeconds();
        for (auto _ : state) {
            for (int i = 0; i < 64; i++) {
                // Even frames move each caster +0.05 in x and odd frames -0.05, so the casters
                // shuttle between two positions: caster 0 alternates between -13.95 and -14.
                mats[i].pos.x += (frames & 1) ? -0.05f : 0.05f;
                xShadowSimple_Add_Expert(&caches[i], &mats[i], 80, 0.6f, 10.0f, 1.0f);
            }
            // All queued blobs are drawn in one call and hostRenderFlush then pushes the frame's
            // work. The CPU time is divided by the frame counter, not by the iteration count.
            xShadowSimple_Render();
            hostRenderFlush();
            frames++;
        }
        RwCameraEndUpdate(kit.camera);
        const double ms = (benchCpuSeconds() - t0) * 1000.0;
        benchReport(state, "64 blob shadows over DM01's floor, two casting their rays a frame",
                    "ms", ms / double(frames), kVideoFrameMs, 0.03, false,
                    "BM_BlobShadows: process CPU time over all iterations, per frame");
    }
    xMemPopBase(-1);
}
BENCHMARK(BM_BlobShadows)->Unit(benchmark::kMillisecond);

// An entity standing on the floor with the demo's figure as its model.
struct figureCaster {
    xEnt ent{};
    xEntShadow record{};
    xShadowSimpleCache blob{};
    xModelInstance* model = nullptr;
};

void BM_ShadowManager(benchmark::State& state) {
    benchKit& kit = benchTheKit();
    // The manager's list and the figures' instances come from the engine's heap.
    xMemInit();
    xMemPushBase();
    {
        benchFloor floor;
        lookDown(kit);
        xShadowInit();
        xShadowSetWorld(kit.world);
        xShadowSimple_Init();
        xShadowManager_Init(8, 256);

        std::vector<uint8_t> bytes = mdlWriteClump(mdlFigure(false));
        RpAtomic* atomic = iModelFileNew(bytes.data(), static_cast<uint32_t>(bytes.size()));

        // The figures' instances come from the heap pushed above: no model pool is set up here.
        const int32_t staticAlloc = xModelInstStaticAlloc;
        xModelInstStaticAlloc = 1;
        // Each entity points at its own record and blob, so those must keep their addresses while
        // the vector grows; holding the casters through unique_ptr ensures this.
        std::vector<std::unique_ptr<figureCaster>> casters;
        // The loop stops at the first failed allocation, which leaves fewer than three casters and
        // so skips the benchmark. With no atomic, the loop does not run at all.
        for (int i = 0; i < 3 && atomic != nullptr; i++) {
            auto c = std::make_unique<figureCaster>();
            c->model = xModelInstanceAllocReuse(atomic, &c->ent, 0, 0, nullptr, nullptr);
            if (c->model == nullptr)
                break;
            // The casters stand at x = -4, 0 and 4 on the floor, each with a bound sphere of
            // radius 1 centred on its position.
            c->model->Mat[0].pos = {-4.0f + 4.0f * float(i), 0.0f, 0.0f};
            c->ent.model = c->model;
            c->ent.flags = XENT_VISIBLE;
            c->ent.base.baseType = i == 0 ? 3 : 43;
            c->ent.bound.type = XBOUND_TYPE_SPHERE;
            c->ent.bound.sph.center = c->model->Mat[0].pos;
            c->ent.bound.sph.r = 1.0f;
            c->ent.shadow = &c->record;
            c->record.castDistance = -1.0f;
            c->record.word = 0x40;
            xShadowSimple_CacheInit_Expert(&c->blob, nullptr, 80);
            c->ent.simpShadow = &c->blob;
            casters.push_back(std::move(c));
        }
        // The flag is restored right after the allocations, before any timed frame.
        xModelInstStaticAlloc = staticAlloc;
        if (casters.size() != 3) {
            state.SkipWithError("the figure's model instances could not be made");
        } else {
            RwCameraBeginUpdate(kit.camera);
            int64_t frames = 0;
            const double t0 = benchCpuSeconds();
            for (auto _ : state) {
                // Each frame re-adds all three casters before the manager renders; the blobs are
                // then drawn and the work flushed.
                for (auto& c : casters)
                    xShadowManager_Add(&c->ent);
                xShadowManager_Render();
                xShadowSimple_Render();
                hostRenderFlush();
                frames++;
            }
            RwCameraEndUpdate(kit.camera);
            const double ms = (benchCpuSeconds() - t0) * 1000.0;
            benchReport(state,
                        "the shadow manager with three projected casters (one fill, three renders "
                        "of the figure)",
                        "ms", ms / double(frames), kVideoFrameMs, 0.10, false,
                        "BM_ShadowManager: process CPU time over all iterations, per frame");
        }
        // Shutdown and the frees run whether or not the benchmark was skipped: shadows are shut
        // down first, then the instances are freed, then the atomic.
        xShadowShutdown();
        for (auto& c : casters)
            xModelInstanceFree(c->model);
        if (atomic != nullptr)
            iModelUnload(atomic);
    }
    xMemPopBase(-1);
}
BENCHMARK(BM_ShadowManager)->Unit(benchmark::kMillisecond);

} // namespace
