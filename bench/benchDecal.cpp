// Projected decals, by CPU time: one explosion's splat (target mask 0x3E) on DM01's level
// beside a crate and the demo's skinned figure (the level's triangles gathered and cut, the
// crate's box and the figure's skin cut and transferred), made and cleared again (aim: 0.05
// of the video frame or less); and 128 live decals, 64 of them batched and 64 atomics, one
// unit wide over a 16 x 16 stretch of the floor seen from 30 above, drawn (aim: 0.05 or
// less).
#include "benchDemoLevel.h"
#include "benchMain.h"
#include "benchScenes.h"

#include "core/collision/xGrid.h"
#include "core/collision/xQuickCull.h"
#include "core/entity/xEnt.h"
#include "core/fx/xDecal.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/render/xRenderBuffer.h"
#include "host/gfx/hostRender.h"
#include "host/gfx/hostRpSkin.h"
#include "host/gfx/hostRwFrame.h"
#include "host/gfx/hostRwMatrix.h"
#include "platform/model/iModel.h"
#include "tools/lib/mdlWriter.h"

#include <vector>

namespace {

// Set only while BM_DecalSplat runs. The game hook is a lambda with no captures, so it reads the
// figure's entity from this pointer.
xEnt* sFigure = nullptr;

// An entity with its own instance of a model file, standing at `pos`.
struct benchEnt {
    // The entity's grid bound keeps this member's address (gridBound.data = &ent), so a benchEnt
    // must stay where it was built.
    xEnt ent{};
    RpAtomic* atomic = nullptr;
    xModelInstance* model = nullptr;
    // Loads from a copy of `file`. If the model file or its instance fails, the constructor
    // returns early with `atomic` or `model` left null. Callers test `model`, and the destructor
    // frees only what was made.
    benchEnt(const std::vector<uint8_t>& file, const xVec3& pos, float r, uint8_t collType) {
        std::vector<uint8_t> bytes = file;
        atomic = iModelFileNew(bytes.data(), static_cast<uint32_t>(bytes.size()));
        if (atomic == nullptr)
            return;
        const int32_t staticAlloc = xModelInstStaticAlloc;
        // The global allocation mode is switched for this one instance, then put back, so later
        // instances keep the caller's setting.
        xModelInstStaticAlloc = 1;
        model = xModelInstanceAllocReuse(atomic, &ent, 0, 0, nullptr, nullptr);
        xModelInstStaticAlloc = staticAlloc;
        if (model == nullptr)
            return;
        model->Flags |= XMODEL_BOUNDED;
        model->Mat[0].pos = pos;
        // A skinned model stands in its bind pose: each bone at the inverse of its
        // skin-to-bone matrix.
        if (const RpSkin* skin = RpSkinGeometryGetSkin(RpAtomicGetGeometry(atomic)))
            for (uint32_t b = 0; b < skin->numBones && b < model->BoneCount; b++)
                RwMatrixInvert(reinterpret_cast<RwMatrix*>(&model->Mat[b + 1]),
                               &skin->skinToBoneMatrices[b]);
        ent.model = model;
        ent.flags = XENT_VISIBLE;
        ent.collisionType = collType;
        ent.bound.type = XBOUND_TYPE_SPHERE;
        // The bound sphere sits `r` above the given foot position. For example, the crate at y 0
        // with r 0.87 gets its centre at y 0.87.
        ent.bound.sph.center = pos + xVec3{0.0f, r, 0.0f};
        ent.bound.sph.r = r;
        ent.gridBound.data = &ent;
        ent.gridBound.gx = ent.gridBound.gz = -1;
        xBoundUpdate(&ent.bound);
    }
    ~benchEnt() {
        if (model != nullptr)
            xModelInstanceFree(model);
        if (atomic != nullptr)
            iModelUnload(atomic);
    }
};

// Loads DM01 and sets up quick cull, the three collision grids over a box of ±100 units, the
// render buffer and the decal scene. `ok` reflects only the level's load. The destructor leaves
// the decal scene before killing the grids.
struct decalScene {
    benchDemoLevel level;
    bool ok = false;
    decalScene() {
        ok = level.load("DM01");
        const xBox world = {{100, 100, 100}, {-100, -100, -100}};
        xQuickCullInit(&xqc_def_ctrl, &world);
        // The static and NPC grids get 8 x 8 cells; the other grid gets a single cell.
        xGridInit(&colls_grid, &world, 8, 8, 0);
        xGridInit(&colls_oso_grid, &world, 1, 1, 0);
        xGridInit(&npcs_grid, &world, 8, 8, 0);
        xRenderBufferInit();
        xDecal::scene_enter();
    }
    ~decalScene() {
        xDecal::scene_exit();
        xGridKill(&colls_grid);
        xGridKill(&colls_oso_grid);
        xGridKill(&npcs_grid);
    }
};

xDecal::emit_context splatContext(RwTexture* texture) {
    // The id packs the characters X, P, L, D with X in the top byte. uv[0] and uv[1] stay 0 while
    // uv[2] and uv[3] are 1. The splat is 3 units wide, high and deep, and lives 10 s.
    xDecal::emit_context c{};
    c.id = ('X' << 24) | ('P' << 16) | ('L' << 8) | 'D';
    c.life_time = 10.0f;
    c.depth = 3.0f;
    c.width = c.height = 3.0f;
    c.texture = texture;
    c.uv[2] = c.uv[3] = 1.0f;
    return c;
}

void BM_DecalSplat(benchmark::State& state) {
    benchKit& kit = benchTheKit();
    xMemInit();
    xMemPushBase();
    {
        decalScene scene;
        // The crate in the yard ahead of the start, the figure beside it as the player.
        benchEnt crate(
            mdlWriteClump(mdlBox({-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}, {200, 160, 120, 255})),
            {4, 0, 6}, 0.87f, XENT_COLLTYPE_STATIC);
        benchEnt figure(mdlWriteClump(mdlFigure(true)), {4, 0, 4.6f}, 0.9f, XENT_COLLTYPE_PLAYER);
        sFigure = &figure.ent;
        // The first hook hands the decal code the figure as its player entity.
        xDecalSetGameHooks({[]() { return sFigure; }, nullptr});
        if (!scene.ok || crate.model == nullptr || figure.model == nullptr) {
            state.SkipWithError("DM01's level or the models could not be made");
        } else {
            // The crate is put into the grid so the splat can find it. It is removed again before
            // it is destroyed at the end of the block.
            xGridAdd(&colls_grid, &crate.ent);
            const xDecal::emit_context c = splatContext(kit.texture);
            const xVec3 centre = {4.6f, 0.9f, 5.3f};
            int64_t splats = 0;
            int made = 0;
            double seconds = 0.0;
            for (auto _ : state) {
                const double t0 = benchCpuSeconds();
                // A sphere of radius 1.6 at (4.6, 0.9, 5.3) reaches both entities. The crate's
                // centre (4, 0.87, 6) and the figure's centre (4, 0.9, 4.6) are each about 0.92
                // away. Each iteration times the emit, the count and the reset together.
                xDecal::sphere_emit(c, centre, 1.6f, 0x3E);
                made = xDecal::live_count();
                xDecal::reset();
                seconds += benchCpuSeconds() - t0;
                splats++;
            }
            xGridRemove(&crate.ent.gridBound);
            // `made` holds the last iteration's count. Three decals means one each on the level,
            // the crate and the figure.
            if (made != 3)
                state.SkipWithError("the splat did not mark the level, the crate and the figure");
            else
                benchReport(state,
                            "one explosion's decal splat on DM01 (the level gathered, a crate, "
                            "the skinned figure)",
                            "ms", 1000.0 * seconds / double(splats), kVideoFrameMs, 0.05, false,
                            "BM_DecalSplat: CPU time over all iterations, per splat");
        }
        // The hooks are cleared before the figure is destroyed at the end of the block.
        xDecalSetGameHooks({});
        sFigure = nullptr;
    }
    // Popped after the block, so the entities' and the scene's destructors run first.
    xMemPopBase(-1);
}
BENCHMARK(BM_DecalSplat)->Unit(benchmark::kMillisecond);

void BM_DecalRender(benchmark::State& state) {
    benchKit& kit = benchTheKit();
    xMemInit();
    xMemPushBase();
    {
        decalScene scene;
        if (!scene.ok) {
            state.SkipWithError("DM01's level could not be made");
        } else {
            // 128 small marks round the yard: the first 64 take the batch's entries, the
            // others get atomics.
            xDecal::emit_context c = splatContext(kit.texture);
            c.width = c.height = 1.0f;
            // Sixteen columns 1 unit apart and eight rows 2 apart, all facing down (at is −y). For
            // example, i = 17 lands at x −6.5, z −5.5.
            for (int i = 0; i < 128; i++) {
                xMat4x3 down = g_I3;
                down.right = {1, 0, 0};
                down.up = {0, 0, 1};
                down.at = {0, -1, 0};
                down.pos = {-7.5f + 1.0f * float(i % 16), 1.0f, -7.5f + 2.0f * float(i / 16)};
                xDecal::emit_env(c, down);
            }
            int batched = 0;
            // Decals of kind 1 are the batched ones; the remaining 64 are the atomics.
            for (int i = 0; i < xDecal::live_count(); i++)
                batched += xDecal::live(i).kind == 1;
            if (xDecal::live_count() != 128 || batched != 64) {
                state.SkipWithError("the 128 decals could not be made");
            } else {
                // The camera is set 30 units up with `at` along −y, looking straight down on the
                // 16 x 16 stretch. RwFrameUpdateObjects passes the new matrix to the camera.
                RwMatrix* m = RwFrameGetMatrix(kit.frame);
                m->right = {1, 0, 0};
                m->up = {0, 0, 1};
                m->at = {0, -1, 0};
                m->pos = {0, 30, 0};
                RwFrameUpdateObjects(kit.frame);
                // The camera update opens once around all iterations. Each frame draws every live
                // decal and flushes the host renderer.
                RwCameraBeginUpdate(kit.camera);
                int64_t frames = 0;
                double seconds = 0.0;
                for (auto _ : state) {
                    const double t0 = benchCpuSeconds();
                    xDecal::render_all();
                    hostRenderFlush();
                    seconds += benchCpuSeconds() - t0;
                    frames++;
                }
                RwCameraEndUpdate(kit.camera);
                benchReport(state, "128 live decals drawn, 64 of them batched (seen from 30 above)",
                            "ms", 1000.0 * seconds / double(frames), kVideoFrameMs, 0.05, false,
                            "BM_DecalRender: CPU time over all iterations, per frame");
            }
            // The decals are released here, before the scene's destructor leaves the decal scene.
            xDecal::reset();
        }
    }
    xMemPopBase(-1);
}
BENCHMARK(BM_DecalRender)->Unit(benchmark::kMillisecond);

} // namespace
