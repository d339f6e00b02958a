#include "game/env/zEnv.h"

#include "core/base/xBaseKind.h"
#include "core/fx/xClimate.h"
#include "core/save/xSerial.h"
#include "core/env/xEnv.h"

#include "game/scene/zScene.h"
#include "game/zGlobals.h"

void zEnvInit(_zEnv* env, xAssetView view) {
    xBaseInit(&env->base, view.at<xBaseAsset>(0));
    const xEnvAsset* asset = view.at<xEnvAsset>(0);
    if (asset == nullptr) {
        env->easset = nullptr;
        env->base.linkCount = 0;
        return;
    }
    env->easset = asset;
    xBaseSetLinks(&env->base, view, sizeof(xEnvAsset));
    if (globals.sceneCur != nullptr) {
        globals.sceneCur->envObject = env;
        // The scene's level geometry, and with it the main world the cameras and light
        // kits are added to.
        if (globals.sceneCur->env != nullptr)
            xEnvLoadJSPList(globals.sceneCur->env, 0);
    }
}

void zEnvStartingCamera(_zEnv*) {}

void zEnvRender(xEnv* env) {
    // hook: until surfaces animate their textures (the flip-books set on the level's
    // materials before it is drawn)
    xEnvRender(env, false);
}

const xBaseKind zEnvKind = {
    .name = "Env",
    .baseType = BT_ENV,
    .size = sizeof(_zEnv),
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
