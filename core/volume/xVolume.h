// Volumes: regions of the world that objects test against.
#pragma once

#include "core/base/xBase.h"

#include <cstdint>

struct xVolumeAsset;

// Bytes of a "VOLU" asset's own record; the links follow.
constexpr uint32_t XVOLUME_ASSET_SIZE = 100;

class xVolume {
  public:
    xBase base;
    const xVolumeAsset* asset;

    // Scene creation from a "VOLU" asset; one too short for its record keeps none.
    void Init(xAssetView view) {
        xBaseInit(&base, view.at<xBaseAsset>(0));
        asset =
            view.fits(0, XVOLUME_ASSET_SIZE) ? reinterpret_cast<xVolumeAsset*>(view.data) : nullptr;
        if (asset == nullptr)
            base.linkCount = 0;
        else
            xBaseSetLinks(&base, view, XVOLUME_ASSET_SIZE);
    }

    // The saved state of a volume is its base record.
    void Save(xSerial* s) { xBaseSave(&base, s); }
    void Load(xSerial* s) { xBaseLoad(&base, s); }
};
