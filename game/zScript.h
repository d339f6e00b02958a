// Scripts: timed lists of events.
#pragma once

#include "core/base/xBase.h"

#include <cstdint>

struct _zScript {
    xBase base;
    const void* asset;
};

// Scene creation of a "SCRP" asset. Its links follow its timed events, which come with the
// script module; until then it has none.
inline void zScriptInit(_zScript* script, xBaseAsset* asset, uint32_t) {
    xBaseInit(&script->base, asset);
    script->asset = asset;
    script->base.linkCount = 0;
}
