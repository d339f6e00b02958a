// The bungee: the player hangs from a hook on an elastic rope.
#pragma once

#include "core/base/xDynAsset.h"

namespace bungee_state {

// A bungee hook placed in the data.
struct hook_type {
    xBase base;
    const xDynAsset* asset;
};

// Scene creation of a "game_object:bungee_hook" asset. Its record and links come with the
// bungee module; until then it is its base object.
inline void load(xBase& object, xDynAsset& asset, unsigned long assetSize) {
    xDynAssetBaseInit(object, asset, assetSize, 0);
    reinterpret_cast<hook_type&>(object).asset = &asset;
}

} // namespace bungee_state

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zBungeeHookKind;
