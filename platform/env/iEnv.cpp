/*
 * Gathers the level's geometry pieces into slots while a level loads, then serves them for
 * drawing, visibility and queries. The calls run in this order: iEnvSetHeapFuncs; iEnvLoadBegin,
 * which sizes the slot arrays from the level heap and makes the main world with a loading camera;
 * iEnvLoadJSP once per piece; and iEnvLoadEnd, which drops the camera and lists materials.
 * Afterwards the visibility calls count per slot and call the show-group callback on the 0-to-1
 * and 1-to-0 edges. iEnvRender draws, through the JSP render callback, only slots whose count is
 * above 0.
 */
#include "platform/env/iEnv.h"

#include "core/env/xJSP.h"

#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRpWorld.h"
#include "host/gfx/hostRwRenderState.h"
#include "platform/camera/iCamera.h"
#include "platform/system/iSystem.h"

#include <cstring>

namespace {
// These are the callbacks of the layers above; until one is set, it stays null and its work is
// skipped.
iEnvAllocFunc sAlloc = nullptr;
iEnvLevelFunc sLevel = nullptr;
iEnv* sLastEnv = nullptr;
iEnvJSPRenderFunc sRenderJSP = nullptr;
iEnvShowGroupFunc sShowGroup = nullptr;

// Widens the box axis by axis to take in the point: a box at (0,0,0) grown by (2,3,-4) spans
// (0,0,-4) to (2,3,0).
void growBox(RwBBox& box, const RwV3d& p) {
    box.sup = {p.x > box.sup.x ? p.x : box.sup.x, p.y > box.sup.y ? p.y : box.sup.y,
               p.z > box.sup.z ? p.z : box.sup.z};
    box.inf = {p.x < box.inf.x ? p.x : box.inf.x, p.y < box.inf.y ? p.y : box.inf.y,
               p.z < box.inf.z ? p.z : box.inf.z};
}

// The first slot holding the JSP; -1 when none does.
int slotOf(const iEnv* env, const xJSPHeader* jsp) {
    // Only the first match is returned, so a JSP loaded into two slots only has its first slot's
    // count changed by the visibility calls.
    for (int32_t i = 0; env && env->jsp_list && i < env->jsp_count; i++)
        if (env->jsp_list[i] == jsp)
            return i;
    return -1;
}

// Lists (or, with `out` null, counts) the materials of the environment's JSPs.
struct materialWalk {
    // Null during the counting pass. During the filling pass, it must have room for the count the
    // first pass found.
    RpMaterial** out;
    int32_t count;
};

RpAtomic* walkAtomic(RpAtomic* atomic, void* data) {
    materialWalk* w = static_cast<materialWalk*>(data);
    const RpGeometry* g = RpAtomicGetGeometry(atomic);
    for (RwInt32 m = 0; g != nullptr && m < g->matList.numMaterials; m++) {
        if (w->out != nullptr)
            w->out[w->count] = g->matList.materials[m];
        w->count++;
    }
    // Returning the atomic keeps the kit's iteration going over the clump's remaining atomics.
    return atomic;
}

int32_t walkMaterials(const iEnv* env, RpMaterial** out) {
    materialWalk w{out, 0};
    for (int32_t i = 0; env->jsp_list && i < env->jsp_count; i++)
        if (env->jsp_list[i] != nullptr && env->jsp_list[i]->clump != nullptr)
            RpClumpForAllAtomics(env->jsp_list[i]->clump, walkAtomic, &w);
    return w.count;
}

void showGroups(const iEnv* env, int slot, bool show) {
    if (sShowGroup != nullptr)
        sShowGroup(env->jsp_aid[slot], show);
}
} // namespace

void iEnvSetJSPRenderFunc(iEnvJSPRenderFunc func) {
    sRenderJSP = func;
}

void iEnvSetShowGroupFunc(iEnvShowGroupFunc func) {
    sShowGroup = func;
}

void iEnvSetHeapFuncs(iEnvAllocFunc alloc, iEnvLevelFunc level) {
    sAlloc = alloc;
    sLevel = level;
}

void iEnvLoadBegin(iEnv* env, int dataType, int slotCount) {
    if (dataType != 0)
        return;
    env->jsp_count = 0;
    env->slotCount = 0;
    env->jsp_aid = nullptr;
    env->jsp_list = nullptr;
    env->jsp_bound = nullptr;
    env->jsp_visibilityCount = nullptr;
    env->materials = nullptr;
    env->materialCount = 0;
    // slotCount stays 0 unless all four arrays came back, so iEnvLoadJSP then refuses every slot
    // and nothing indexes a missing array.
    if (slotCount > 0 && sAlloc != nullptr) {
        uint32_t n = uint32_t(slotCount);
        env->jsp_aid = static_cast<uint32_t*>(sAlloc(n * sizeof(uint32_t)));
        env->jsp_list = static_cast<xJSPHeader**>(sAlloc(n * sizeof(xJSPHeader*)));
        env->jsp_bound = static_cast<RwBBox*>(sAlloc(n * sizeof(RwBBox)));
        env->jsp_visibilityCount = static_cast<int32_t*>(sAlloc(n * sizeof(int32_t)));
        if (env->jsp_aid && env->jsp_list && env->jsp_bound && env->jsp_visibilityCount)
            env->slotCount = slotCount;
    }
    // Every prepared slot counts as a JSP from here on, filled or not. The zero-filled heap leaves
    // an unfilled slot with a null piece and a count of 0, which iEnvRender skips.
    env->jsp_count = env->slotCount;

    // The upper corner comes first, so this box spans -1000 to 1000 on each axis.
    const RwBBox box{{1000.0f, 1000.0f, 1000.0f}, {-1000.0f, -1000.0f, -1000.0f}};
    env->world = RpWorldCreate(&box);
    // The loading camera is not registered as the main game camera, and it is added to the world
    // only when both were made.
    env->loadCamera = iCameraCreate(int(FB_XRES), int(FB_YRES), 0);
    if (env->world != nullptr && env->loadCamera != nullptr)
        RpWorldAddCamera(env->world, env->loadCamera);
}

int iEnvLoadJSP(iEnv* env, unsigned int assetId, const void* data, unsigned int size, int dataType,
                int slot) {
    // Checking the size first keeps the 4-byte tag comparison from reading past shorter data.
    if (dataType != 0 || data == nullptr || size < 4 || slot < 0 || slot >= env->slotCount)
        return 0;
    static const char complete[4] = {'J', 'S', 'P', 0};
    if (std::memcmp(data, complete, 4) != 0)
        return 0;
    // Only the read callback's complete headers carry the tag (their reported size is 4).
    xJSPHeader* jsp = static_cast<xJSPHeader*>(const_cast<void*>(data));
    env->jsp_aid[slot] = assetId;
    env->jsp_list[slot] = jsp;
    env->jsp_visibilityCount[slot] = 0;
    // The box starts as a point at the origin, so the origin is always inside it.
    RwBBox box{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    const xClumpCollBSPTree* tree = jsp->colltree;
    for (uint32_t t = 0; tree && tree->vertices && t < tree->numTriangles; t++) {
        // Each triangle names its first vertex and uses the next two, so a reference of 6 takes
        // vertices 6, 7 and 8. Corners past the vertex count are skipped, and 64-bit arithmetic
        // keeps first + 3 from wrapping.
        const uint64_t first = tree->triangles[t].vertexRef;
        for (uint64_t k = first; k < first + 3 && k < tree->numVertices; k++) {
            const xClumpCollVertex& v = tree->vertices[k];
            growBox(box, RwV3d{v.x, v.y, v.z});
        }
    }
    env->jsp_bound[slot] = box;
    return 1;
}

void iEnvLoadEnd(iEnv* env, int dataType) {
    if (dataType != 0)
        return;
    if (env->loadCamera != nullptr) {
        iCameraDestroy(env->loadCamera); // takes it out of the world first
        env->loadCamera = nullptr;
    }
    // This makes two passes over the same JSPs: the first counts, the second fills a list of
    // exactly that many. If the list cannot be had, materialCount stays 0.
    const int32_t n = walkMaterials(env, nullptr);
    if (n > 0 && sAlloc != nullptr) {
        env->materials = static_cast<RpMaterial**>(sAlloc(uint32_t(n) * sizeof(RpMaterial*)));
        if (env->materials != nullptr)
            env->materialCount = walkMaterials(env, env->materials);
    }
    // Without a level callback, the recorded heap level is 0.
    env->memlvl = sLevel != nullptr ? sLevel() : 0;
}

void iEnvSetup(iEnv* env) {
    sLastEnv = env;
}

void iEnvRender(iEnv* env, bool skip) {
    if (skip || env == nullptr)
        return;
    RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(rwBLENDSRCALPHA));
    RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(rwBLENDINVSRCALPHA));
    // Once any slots exist, the main world is not drawn, even when no JSP is visible.
    if (env->jsp_count > 0) {
        for (int32_t i = 0; i < env->jsp_count; i++)
            if (env->jsp_visibilityCount[i] > 0 && sRenderJSP != nullptr)
                sRenderJSP(env->jsp_list[i]);
    } else if (env->world != nullptr) {
        RpWorldRender(env->world);
    }
    sLastEnv = env;
}

iEnv* iEnvLastUsed() {
    return sLastEnv;
}

void iEnvFree(iEnv* env) {
    if (env == nullptr)
        return;
    if (env->loadCamera != nullptr) {
        iCameraDestroy(env->loadCamera);
        env->loadCamera = nullptr;
    }
    // Only the worlds are destroyed here; the slot and material arrays came from the level heap
    // and are not freed.
    RpWorld** worlds[] = {&env->world, &env->world2, &env->fxWorld};
    for (RpWorld** w : worlds) {
        if (*w != nullptr) {
            RpWorldDestroy(*w);
            *w = nullptr;
        }
    }
    // Clearing the remembered environment keeps iEnvLastUsed from returning one that has been
    // freed.
    if (sLastEnv == env)
        sLastEnv = nullptr;
}

void iEnvJSPOn(iEnv* env, const xJSPHeader* jsp) {
    int i = slotOf(env, jsp);
    if (i < 0)
        return;
    // On sets the count to 1 whatever it was: from 3, the groups stay shown and no callback runs.
    if (env->jsp_visibilityCount[i] == 0)
        showGroups(env, i, true);
    env->jsp_visibilityCount[i] = 1;
}

void iEnvJSPOff(iEnv* env, const xJSPHeader* jsp) {
    int i = slotOf(env, jsp);
    if (i < 0)
        return;
    if (env->jsp_visibilityCount[i] == 1)
        showGroups(env, i, false);
    env->jsp_visibilityCount[i] = 0;
}

void iEnvJSPVisibilityInc(iEnv* env, const xJSPHeader* jsp) {
    int i = slotOf(env, jsp);
    if (i < 0)
        return;
    // Inc and Dec nest. From 0, Inc shows the groups and gives 1, and another Inc gives 2 with no
    // call. It then takes two Decs to hide them again, the second one crossing from 1.
    if (env->jsp_visibilityCount[i] == 0)
        showGroups(env, i, true);
    env->jsp_visibilityCount[i]++;
}

void iEnvJSPVisibilityDec(iEnv* env, const xJSPHeader* jsp) {
    int i = slotOf(env, jsp);
    if (i < 0)
        return;
    if (env->jsp_visibilityCount[i] == 1)
        showGroups(env, i, false);
    env->jsp_visibilityCount[i]--;
}

void iEnvEndRenderFX(iEnv*) {}
void iEnvLightingBasics(iEnv*, xEnvAsset*) {}
void iEnvDefaultLighting(iEnv*) {}

int32_t iEnvGetNumMaterials(const iEnv* env) {
    return env != nullptr && env->materials != nullptr ? env->materialCount : 0;
}

RpMaterial* iEnvGetMaterial(const iEnv* env, int32_t index) {
    if (index < 0 || index >= iEnvGetNumMaterials(env))
        return nullptr;
    return env->materials[index];
}

int32_t iEnvGetNumNodeBoxes(const iEnv* env) {
    // The sum is kept in 64 bits and capped at INT32_MAX, so many large leaf counts cannot wrap
    // the total negative.
    int64_t n = 0;
    for (int32_t i = 0; env && env->jsp_list && i < env->jsp_count; i++) {
        const xJSPHeader* jsp = env->jsp_list[i];
        if (jsp != nullptr && jsp->nodeTree != nullptr)
            n += jsp->nodeTree->leafCount;
    }
    return n > INT32_MAX ? INT32_MAX : int32_t(n);
}

bool iEnvGetNodeBox(const iEnv* env, int32_t index, RwBBox* box) {
    if (index < 0)
        return false;
    uint32_t k = uint32_t(index);
    // The index runs through the JSPs in slot order, less each passed JSP's leaf count. With leaf
    // counts 3 and 5, index 4 passes the first JSP and lands on leaf 1 of the second.
    for (int32_t i = 0; env && env->jsp_list && i < env->jsp_count; i++) {
        const xJSPHeader* jsp = env->jsp_list[i];
        if (jsp == nullptr || jsp->nodeTree == nullptr)
            continue;
        if (k < jsp->nodeTree->leafCount) {
            const xJSPNodeTreeLeaf& leaf = jsp->nodeTree->leaves[k];
            // Upper goes to sup and lower to inf, the same corner order as the boxes built while
            // loading.
            box->sup = {leaf.upper[0], leaf.upper[1], leaf.upper[2]};
            box->inf = {leaf.lower[0], leaf.lower[1], leaf.lower[2]};
            return true;
        }
        k -= jsp->nodeTree->leafCount;
    }
    return false;
}
