#include "game/env/zEnv.h"

#include "core/env/xEnv.h"

#include "game/scene/zScene.h"
#include "game/zGlobals.h"

void zEnvInit(_zEnv* env, xEnvAsset* asset, uint32_t assetSize) {
    xBaseInit(&env->base, &asset->base);
    if (assetSize < sizeof(xEnvAsset)) {
        env->easset = nullptr;
        env->base.linkCount = 0;
        return;
    }
    env->easset = asset;
    xBaseSetLinks(&env->base, asset, assetSize, sizeof(xEnvAsset));
    if (globals.sceneCur != nullptr) {
        globals.sceneCur->envObject = env;
        // The scene's level geometry, and with it the main world the cameras and light
        // kits are added to.
        if (globals.sceneCur->env != nullptr)
            xEnvLoadJSPList(globals.sceneCur->env, 0);
    }
}

void zEnvStartingCamera(_zEnv*) {}
