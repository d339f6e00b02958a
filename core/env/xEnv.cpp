/*
 * Loads a scene's level-geometry pieces into the platform environment, sets it up, draws it,
 * clears its visibility counts, frees it and joins its pieces' boxes. Loading and set-up both make
 * the environment gCurXEnv, which the JSP code reads to find a piece's slot, asset id and world.
 * The platform side allocates through envAlloc, and the game registers a group-showing callback
 * that the scene reset calls.
 */
#include "core/env/xEnv.h"

#include "core/env/xJSP.h"
#include "core/mem/xMemMgr.h"
#include "core/pack/xST.h"
#include "core/util/xUtil.h"

#include <algorithm>

xEnv* gCurXEnv;

namespace {

// The game's callback; stays null until xEnvSetShowAllGroupsFunc is called, and the scene reset
// then skips it.
xEnvShowAllGroupsFunc sShowAllGroups = nullptr;

// The allocation hook handed to the platform environment; every block comes from the active heap
// with flags 0.
void* envAlloc(uint32_t size) {
    return xMemAlloc(gActiveHeap, size, 0);
}

} // namespace

void xEnvSetShowAllGroupsFunc(xEnvShowAllGroupsFunc func) {
    sShowAllGroups = func;
}

void xEnvLoadJSPList(xEnv* env, int dataType) {
    if (dataType == 0) {
        const uint32_t jspType = xFourCC('J', 'S', 'P', ' ');
        // Before loading starts, the platform is given its allocator and Jsp_ClumpRender as the
        // drawing function for each piece.
        iEnvSetHeapFuncs(envAlloc, xMemGetBase);
        iEnvSetJSPRenderFunc(Jsp_ClumpRender);
        env->geom = &env->ienv;
        int n = xSTAssetCountByType(jspType);
        // Slots for half the asset count, rounded down: 7 "JSP " assets prepare 3.
        iEnvLoadBegin(env->geom, 0, n / 2);
        int taken = 0;
        for (int i = 0; i < n; i++) {
            uint32_t size = 0;
            void* data = xSTFindAssetByType(jspType, i, &size);
            PKRAssetTOCInfo info{};
            xSTGetAssetInfoByType(jspType, i, &info);
            // taken counts the calls that returned 1 and is passed to each call; with 6 assets of
            // which 3 return 1, jsp_count ends at 3.
            if (iEnvLoadJSP(env->geom, info.aid, data, size, 0, taken) == 1)
                taken++;
        }
        env->geom->jsp_count = taken;
        iEnvLoadEnd(env->geom, 0);
    }
    gCurXEnv = env;
}

void xEnvSetup(xEnv* env) {
    if (env == nullptr)
        return;
    iEnvSetup(env->geom);
    iEnvDefaultLighting(env->geom);
    env->lightKit = nullptr;
    gCurXEnv = env;
}

void xEnvRender(xEnv* env, bool skip) {
    // A freed environment draws nothing (it would otherwise read a null environment).
    if (env == nullptr || env->geom == nullptr)
        return;
    iEnvRender(env->geom, skip);
    // The count is raised only after drawing, so it takes effect on the next frame.
    if (env->geom->jsp_count == 1 && env->geom->jsp_visibilityCount != nullptr)
        env->geom->jsp_visibilityCount[0] = 1;
}

void xEnvSceneReset(xEnv* env) {
    if (env == nullptr || env->geom == nullptr)
        return;
    iEnv* g = env->geom;
    // A null count array leaves the loop at once, so nothing is written.
    for (int i = 0; i < g->jsp_count && g->jsp_visibilityCount != nullptr; i++)
        g->jsp_visibilityCount[i] = 0;
    if (sShowAllGroups != nullptr)
        sShowAllGroups(false);
}

void xEnvFree(xEnv* env) {
    if (env == nullptr || env->geom == nullptr)
        return;
    iEnvFree(env->geom);
    env->geom = nullptr;
}

const xBox* xEnvGetBBox(const xEnv* env) {
    // One static box shared by every call; callers get a pointer to it, and the next call
    // overwrites it.
    static xBox box;
    if (env == nullptr || env->geom == nullptr || env->geom->jsp_bound == nullptr ||
        env->geom->jsp_count <= 0)
        return nullptr;
    const iEnv* g = env->geom;
    bool any = false;
    // The first filled slot seeds the box and later ones widen it: x extents 0..1 and 2..5 give
    // lower 0 and upper 5.
    for (int32_t i = 0; i < g->jsp_count; i++) {
        if (g->jsp_list == nullptr || g->jsp_list[i] == nullptr)
            continue; // a slot no piece was loaded into
        const RwBBox& b = g->jsp_bound[i];
        const xVec3 up = {b.sup.x, b.sup.y, b.sup.z};
        const xVec3 lo = {b.inf.x, b.inf.y, b.inf.z};
        if (!any) {
            any = true;
            box.upper = up;
            box.lower = lo;
            continue;
        }
        box.upper = {std::max(box.upper.x, up.x), std::max(box.upper.y, up.y),
                     std::max(box.upper.z, up.z)};
        box.lower = {std::min(box.lower.x, lo.x), std::min(box.lower.y, lo.y),
                     std::min(box.lower.z, lo.z)};
    }
    // When every slot is empty, no box is returned.
    return any ? &box : nullptr;
}
