#include "game/env/zEnv.h"

#include "core/base/xBaseKind.h"
#include "core/fx/xClimate.h"
#include "core/save/xSerial.h"
#include "core/env/xEnv.h"

#include "core/entity/xEnt.h"
#include "core/pack/xST.h"
#include "core/surface/xSurface.h"
#include "core/util/xUtil.h"
#include "game/entity/zLight.h"
#include "game/scene/zScene.h"
#include "game/surface/zSurface.h"
#include "game/zGlobals.h"
#include "platform/env/iLight.h"
#include "host/gfx/hostRpClump.h"
#include "host/os/hostOS.h"

namespace {

// The current environment lay in the scene of a run that may have been switched off
// mid-scene: the next power-on has none until its scene's set-up names one (the goo's
// enable writes the climate into it).
const bool sPowerOnHooked = hostAddPowerOnHook([] { gCurEnv = nullptr; });

constexpr uint32_t ASSET_MAPR = xFourCC('M', 'A', 'P', 'R');
constexpr uint32_t ASSET_JSP = xFourCC('J', 'S', 'P', ' ');
constexpr uint32_t ASSET_LKIT = xFourCC('L', 'K', 'I', 'T');

xEnv* sceneEnv() {
    return globals.sceneCur != nullptr ? globals.sceneCur->env : nullptr;
}

// The asset data of a widget that is an asset of the given type (and no scene object), or null.
const void* widgetAsset(xParamWidget widget, uint32_t widgetID, uint32_t type) {
    if (widget.object != nullptr || widget.assetData == nullptr)
        return nullptr;
    PKRAssetTOCInfo info{};
    if (!xSTGetAssetInfo(widgetID, &info) || info.typeref == nullptr ||
        info.typeref->typetag != type)
        return nullptr;
    return widget.assetData;
}

void growBy(const be<float>* c) {
    const xVec3 p{c[0], c[1], c[2]};
    xEntGrowGlobalBoundingBox(&p);
}

} // namespace

void zEnvInit(_zEnv* env, xAssetView view) {
    xBaseInit(&env->base, view.at<xBaseAsset>(0));
    const xEnvAsset* asset = view.at<xEnvAsset>(0);
    if (asset == nullptr) {
        env->easset = nullptr;
        env->base.linkCount = 0;
        return;
    }
    env->easset = asset;
    env->base.eventFunc = zEnvEventCB;
    xBaseSetLinks(&env->base, view, sizeof(xEnvAsset));
    // The scene's first environment is its own: it loads the level geometry, and with it the
    // main world the cameras and light kits are added to. A further environment record (a
    // damaged pack) leaves the loaded world as it is, which a second load would lose.
    if (globals.sceneCur != nullptr && globals.sceneCur->envObject == nullptr) {
        globals.sceneCur->envObject = env;
        if (globals.sceneCur->env != nullptr)
            xEnvLoadJSPList(globals.sceneCur->env, 0);
    }
    const int32_t mappers = xSTAssetCountByType(ASSET_MAPR);
    for (int32_t i = 0; i < mappers; i++) {
        PKRAssetTOCInfo info{};
        if (xSTGetAssetInfoByType(ASSET_MAPR, i, &info))
            zSurfaceRegisterMapper(info.aid);
    }
    xEnv* xenv = sceneEnv();
    if (xenv != nullptr && xenv->geom != nullptr && xenv->geom->world != nullptr) {
        zLightResetAll(xenv);
        iLightInit(xenv->geom->world);
    }
    growBy(asset->boxLower);
    growBy(asset->boxUpper);
    if ((asset->flags & 0x1) && xenv != nullptr && xenv->geom != nullptr) {
        const int32_t n = iEnvGetNumNodeBoxes(xenv->geom);
        for (int32_t i = 0; i < n; i++) {
            RwBBox box{};
            if (!iEnvGetNodeBox(xenv->geom, i, &box))
                continue;
            const xVec3 sup{box.sup.x, box.sup.y, box.sup.z};
            const xVec3 inf{box.inf.x, box.inf.y, box.inf.z};
            xEntGrowGlobalBoundingBox(&sup);
            xEntGrowGlobalBoundingBox(&inf);
        }
    }
}

void zEnvSetup(_zEnv* env) {
    xBaseSetup(&env->base);
    xEnv* xenv = sceneEnv();
    if (xenv != nullptr && xenv->geom != nullptr)
        iEnvLightingBasics(xenv->geom, const_cast<xEnvAsset*>(env->easset));
}

int32_t zEnvEventCB(xBase*, xBase* to, uint32_t event, const float* param, xParamWidget widget,
                    uint32_t widgetID) {
    _zEnv* env = reinterpret_cast<_zEnv*>(to);
    xEnv* xenv = sceneEnv();
    iEnv* geom = xenv != nullptr ? xenv->geom : nullptr;
    switch (event) {
    case 10: // Reset
        if (env->easset != nullptr)
            xBaseReset(&env->base, &env->easset->base);
        break;
    case 38:  // On
    case 39:  // Off
    case 693: // JSP Visibility Increment
    case 694: // JSP Visibility Decrement
    {
        const auto* jsp = static_cast<const xJSPHeader*>(widgetAsset(widget, widgetID, ASSET_JSP));
        if (jsp == nullptr || geom == nullptr)
            break;
        if (event == 38)
            iEnvJSPOn(geom, jsp);
        else if (event == 39)
            iEnvJSPOff(geom, jsp);
        else if (event == 693)
            iEnvJSPVisibilityInc(geom, jsp);
        else
            iEnvJSPVisibilityDec(geom, jsp);
        break;
    }
    case 289: // SetRain
        if (param != nullptr)
            xClimateSetRain(param[0]);
        break;
    case 290: // SetSnow
        if (param != nullptr)
            xClimateSetSnow(param[0]);
        break;
    case 532: // Set Lightkit
        // The environment last loaded or set up takes it; the scene draws cutscenes with it.
        if (const void* kit = widgetAsset(widget, widgetID, ASSET_LKIT); kit && gCurXEnv)
            gCurXEnv->lightKit = const_cast<xLightKit*>(static_cast<const xLightKit*>(kit));
        break;
    default:
        break;
    }
    return 1;
}

uint32_t zEnvMaterialTextureID(uint32_t materialIndex) {
    const xSurface* surf = zSurfaceGetSurface(materialIndex);
    const zSurfaceProps* p = zSurfaceGetProps(surf);
    if (p == nullptr || p->asset == nullptr || !(p->texanim_flags & 0x1))
        return 0;
    return zSurfaceFlipBookTextureID(&p->texanim[0]);
}

void zEnvRender(xEnv* env) {
    if (env != nullptr && env->geom != nullptr) {
        const int32_t n = iEnvGetNumMaterials(env->geom);
        for (int32_t i = 0; i < n; i++) {
            const uint32_t id = zEnvMaterialTextureID(static_cast<uint32_t>(i));
            RpMaterial* mat = iEnvGetMaterial(env->geom, i);
            if (id == 0 || mat == nullptr)
                continue;
            PKRAssetTOCInfo info{};
            if (!xSTGetAssetInfo(id, &info) || info.typeref == nullptr ||
                info.typeref->typetag != xFourCC('R', 'W', 'T', 'X'))
                continue;
            if (auto* tex = static_cast<RwTexture*>(xSTFindAsset(id, nullptr)))
                RpMaterialSetTexture(mat, tex);
        }
    }
    xEnvRender(env, false);
}

void zEnvStartingCamera(_zEnv*) {}

const xBaseKind zEnvKind = {
    .name = "Env",
    .baseType = BT_ENV,
    .size = sizeof(_zEnv),
    .assetSize = sizeof(xEnvAsset),
    .init = xKindInit<zEnvInit>,
    .setup =
        [](xBase* b, xScene*) {
            _zEnv* env = xKindRecord<_zEnv>(b);
            gCurEnv = env;
            zEnvSetup(env);
            xClimateInitAsset(&gClimate, env->easset);
        },
    .reset = [](xBase* b, xScene*) { xClimateInitAsset(&gClimate, xKindRecord<_zEnv>(b)->easset); },
    .save = [](xBase* b, xSerial* s) { zEnvSave(xKindRecord<_zEnv>(b), s); },
    .load = [](xBase* b, xSerial* s) { zEnvLoad(xKindRecord<_zEnv>(b), s); },
};
