#include "game/surface/zSurface.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

#include "core/pack/xST.h"
#include "core/surface/xSurface.h"
#include "core/util/xUtil.h"

#include <algorithm>

namespace {
constexpr uint32_t ASSET_SURF = xFourCC('S', 'U', 'R', 'F');
// Bytes of a "SURF" asset's own record; the links follow.
constexpr uint32_t SURF_ASSET_SIZE = 440;
} // namespace

void zSurfaceInit() {
    const int count = std::clamp(xSTAssetCountByType(ASSET_SURF), 0, 0xFFFF);
    xSurfaceInit(static_cast<uint16_t>(count));
    for (int i = 0; i < count; i++) {
        xSurface* surf = xSurfaceGetByIdx(static_cast<uint16_t>(i));
        uint32_t size = 0;
        void* data = xSTFindAssetByType(ASSET_SURF, i, &size);
        const xAssetView asset(data, size);
        const xBaseAsset* header = asset.at<xBaseAsset>(0);
        if (surf == nullptr || header == nullptr)
            continue;
        xBaseInit(&surf->base, header);
        xBaseSetLinks(&surf->base, asset, SURF_ASSET_SIZE);
        surf->friction = 1.0f;
    }
}

const xBaseKind zSurfaceKind = {
    .name = "Surface",
    .baseType = BT_SURFACE,
    .size = sizeof(xSurface),
    .save = xBaseSave,
    .load = xBaseLoad,
    .update = zSurfaceUpdate,
    .updatesWhilePaused =
        [](const xBase* b) { return reinterpret_cast<const xSurface*>(b)->state == 3; },
};

bool zSurfaceIsGrabbable(const xSurface*) {
    return false; // hook: until surface properties
}
