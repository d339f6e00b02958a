// The drivable car, by wall time per frame: one 60 Hz frame of driving (one sub-step: the
// sphere against the level, three grid walks, the rebounds, the tunnelling ray and the
// orientation) on a floor like DM01's, 40 x 40 in 2-unit squares (800 triangles) walled on
// four sides, the car holding the throttle and the stick half over so that it circles and
// now and then meets a wall (aim: 0.02 of the video frame or less).
#include "benchMain.h"

#include "core/collision/xClumpColl.h"
#include "core/collision/xGrid.h"
#include "core/collision/xQuickCull.h"
#include "core/env/xEnv.h"
#include "core/env/xJSP.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "game/player/zEntPlayerCar.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwEngine.h"
#include "tools/lib/collTreeWriter.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

collTreeTriangle tri(const float* a, const float* b, const float* c) {
    collTreeTriangle t{};
    const float* q[3] = {a, b, c};
    for (int k = 0; k < 3; k++)
        for (int i = 0; i < 3; i++)
            t.corner[k][i] = q[k][i];
    t.flags = 0x0C;
    return t;
}

// The floor and four walls 3 high, made the scene's environment.
struct carYard {
    collTreeOutput out;
    xClumpCollBSPTree* tree = nullptr;
    xJSPHeader jsp{};
    xJSPHeader* list[1] = {&jsp};
    RwBBox bound{};
    uint32_t aid = 1;
    xEnv env{};
    zScene scene{};
    zScene* saved = nullptr;

    carYard() {
        std::vector<collTreeTriangle> tris;
        for (int x = -20; x < 20; x += 2)
            for (int z = -20; z < 20; z += 2) {
                const float a[3] = {float(x), 0, float(z)}, b[3] = {float(x + 2), 0, float(z)},
                            c[3] = {float(x + 2), 0, float(z + 2)},
                            d[3] = {float(x), 0, float(z + 2)};
                tris.push_back(tri(a, d, b));
                tris.push_back(tri(b, d, c));
            }
        for (int side = 0; side < 4; side++) {
            const float s = side < 2 ? -20.0f : 20.0f;
            const bool alongX = side % 2 == 0;
            const float a[3] = {alongX ? -20.0f : s, 0, alongX ? s : -20.0f};
            const float b[3] = {alongX ? 20.0f : s, 0, alongX ? s : 20.0f};
            const float c[3] = {b[0], 3, b[2]};
            const float d[3] = {a[0], 3, a[2]};
            tris.push_back(tri(a, b, c));
            tris.push_back(tri(a, c, d));
        }
        collTreeOptions options;
        std::string error;
        collTreeBuild(tris, options, &out, &error);
        tree = xClumpColl_StaticBufferInit(out.body.data(), uint32_t(out.body.size()));
        xClumpColl_SetVertices(tree, reinterpret_cast<const xClumpCollVertex*>(out.vertices.data()),
                               uint32_t(out.vertices.size() / sizeof(xClumpCollVertex)));
        jsp.colltree = tree;
        bound.sup = {20, 3, 20};
        bound.inf = {-20, 0, -20};
        scene.env = &env;
        scene.env->geom = &scene.env->ienv;
        scene.env->ienv.jsp_count = 1;
        scene.env->ienv.jsp_list = list;
        scene.env->ienv.jsp_bound = &bound;
        scene.env->ienv.jsp_aid = &aid;
        gCurXEnv = scene.env;
        saved = globals.sceneCur;
        globals.sceneCur = &scene;
        const xBox world = {{100, 100, 100}, {-100, -100, -100}};
        xQuickCullInit(&xqc_def_ctrl, &world);
        xGridInit(&colls_grid, &world, 8, 8, 0);
        xGridInit(&colls_oso_grid, &world, 1, 1, 0);
        xGridInit(&npcs_grid, &world, 8, 8, 0);
    }
    ~carYard() {
        xGridKill(&colls_grid);
        xGridKill(&colls_oso_grid);
        xGridKill(&npcs_grid);
        globals.sceneCur = saved;
        gCurXEnv = nullptr;
        RwFree(tree);
    }
};

void BM_CarDriving(benchmark::State& state) {
    xMemPushBase();
    {
        carYard yard;
        xrand_RandomInit();
        auto car = std::make_unique<zCar>();
        const xVec3 start = {0, 0, 0};
        car->Reset(nullptr, 0.0f, &start);
        car->mat = g_I3;
        int64_t frames = 0;
        const auto t0 = std::chrono::steady_clock::now();
        for (auto _ : state) {
            car->CarUpdate(1.0f / 60.0f, 64.0f, true, false, false);
            frames++;
        }
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count();
        benchReport(state, "a frame of driving in a walled yard (one sub-step and its collision)",
                    "ms", ms / double(frames), kVideoFrameMs, 0.02, false,
                    "BM_CarDriving: wall time over all iterations, per frame");
    }
    xMemPopBase(-1);
}
BENCHMARK(BM_CarDriving)->Unit(benchmark::kMicrosecond);

} // namespace
