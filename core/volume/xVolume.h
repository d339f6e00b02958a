// Volumes: regions of the world that objects test against.
#pragma once

#include "core/base/xBase.h"

struct xVolumeAsset;

class xVolume {
  public:
    xBase base;
    const xVolumeAsset* asset;

    // The saved state of a volume is its base record.
    void Save(xSerial* s) { xBaseSave(&base, s); }
    void Load(xSerial* s) { xBaseLoad(&base, s); }
};
