#include "platform/env/iEnv.h"

#include "host/gfx/hostRpWorld.h"
#include "host/gfx/hostRwRenderState.h"
#include "platform/camera/iCamera.h"
#include "platform/system/iSystem.h"

namespace {
iEnvAllocFunc sAlloc = nullptr;
iEnvLevelFunc sLevel = nullptr;
iEnv* sLastEnv = nullptr;
} // namespace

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
    if (slotCount > 0 && sAlloc != nullptr) {
        uint32_t n = uint32_t(slotCount);
        env->jsp_aid = static_cast<uint32_t*>(sAlloc(n * sizeof(uint32_t)));
        env->jsp_list = static_cast<xJSPHeader**>(sAlloc(n * sizeof(xJSPHeader*)));
        env->jsp_bound = static_cast<RwBBox*>(sAlloc(n * sizeof(RwBBox)));
        env->jsp_visibilityCount = static_cast<int32_t*>(sAlloc(n * sizeof(int32_t)));
        if (env->jsp_aid && env->jsp_list && env->jsp_bound && env->jsp_visibilityCount)
            env->slotCount = slotCount;
    }
    env->jsp_count = env->slotCount;

    const RwBBox box{{1000.0f, 1000.0f, 1000.0f}, {-1000.0f, -1000.0f, -1000.0f}};
    env->world = RpWorldCreate(&box);
    env->loadCamera = iCameraCreate(int(FB_XRES), int(FB_YRES), 0);
    if (env->world != nullptr && env->loadCamera != nullptr)
        RpWorldAddCamera(env->world, env->loadCamera);
}

int iEnvLoadJSP(iEnv*, unsigned int, const void*, unsigned int, int, int) {
    // hook: until the level-geometry reader builds complete pieces (a slot at or past
    // slotCount is to be refused too)
    return 0;
}

void iEnvLoadEnd(iEnv* env, int dataType) {
    if (dataType != 0)
        return;
    if (env->loadCamera != nullptr) {
        iCameraDestroy(env->loadCamera); // takes it out of the world first
        env->loadCamera = nullptr;
    }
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
    if (env->jsp_count == 0 && env->world != nullptr)
        RpWorldRender(env->world);
    // Pieces with a visibility count above 0 are drawn by the level-geometry drawing once
    // pieces can be loaded; none can be yet.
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
    RpWorld** worlds[] = {&env->world, &env->world2, &env->fxWorld};
    for (RpWorld** w : worlds) {
        if (*w != nullptr) {
            RpWorldDestroy(*w);
            *w = nullptr;
        }
    }
    if (sLastEnv == env)
        sLastEnv = nullptr;
}

void iEnvEndRenderFX(iEnv*) {}
void iEnvLightingBasics(iEnv*, xEnvAsset*) {}
void iEnvDefaultLighting(iEnv*) {}

void iEnvJSPOn(iEnv*, const xJSPHeader*) {}            // hook: until the level geometry
void iEnvJSPOff(iEnv*, const xJSPHeader*) {}           // hook: until the level geometry
void iEnvJSPVisibilityInc(iEnv*, const xJSPHeader*) {} // hook: until the level geometry
void iEnvJSPVisibilityDec(iEnv*, const xJSPHeader*) {} // hook: until the level geometry

int32_t iEnvGetNumMaterials(const iEnv*) { // hook: until the level geometry
    return 0;
}
RpMaterial* iEnvGetMaterial(const iEnv*, int32_t) { // hook: until the level geometry
    return nullptr;
}
int32_t iEnvGetNumNodeBoxes(const iEnv*) { // hook: until the level geometry
    return 0;
}
bool iEnvGetNodeBox(const iEnv*, int32_t, RwBBox*) { // hook: until the level geometry
    return false;
}
void iLightInit(RpWorld*) {} // hook: until the platform lighting
