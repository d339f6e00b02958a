// Volumes: named regions of the world (a sphere, a box or an oriented box) that other objects
// refer to by id.
#pragma once

#include "core/base/xBase.h"
#include "core/collision/xBound.h"
#include "core/util/xEndian.h"

#include <cstdint>

// "VOLU" asset (big-endian, used in place); the links follow the record.
struct xVolumeAsset {
    xBaseAsset base;
    be<uint32_t> unread8;
    xBoundAsset bound;
};
static_assert(sizeof(xVolumeAsset) == 100);

// Bytes of a "VOLU" asset's own record; the links follow.
constexpr uint32_t XVOLUME_ASSET_SIZE = sizeof(xVolumeAsset);

class xVolume {
  public:
    xBase base;
    const xVolumeAsset* asset;

    // Scene creation from a "VOLU" asset; one too short for its record keeps none.
    void Init(xAssetView view) {
        xBaseInit(&base, view.at<xBaseAsset>(0));
        asset = view.at<xVolumeAsset>(0);
        if (asset == nullptr)
            base.linkCount = 0;
        else
            xBaseSetLinks(&base, view, XVOLUME_ASSET_SIZE);
    }

    // The region, as a native bound made from the asset's stored one (an oriented box has no
    // matrix: the stored matrix word is never followed). A volume without an asset has an
    // empty bound (type none).
    xBound GetBound() const;
    // Back to the asset's flags (enabled or not).
    void Reset();

    // The saved state of a volume is its base record: the enabled bit.
    void Save(xSerial* s) { xBaseSave(&base, s); }
    void Load(xSerial* s) { xBaseLoad(&base, s); }
};
