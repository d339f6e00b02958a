// Teleport boxes.
#pragma once

#include "core/base/xDynAsset.h"
#include "core/util/xUtil.h"
#include "game/entity/zEnt.h"

#include <cstdint>

class xSerial;

struct _zEntTeleportBox {
    zEnt ent;
    const xDynAsset* asset;
    // The box's own entity record: the teleport record carries none, so the box is built
    // from its header here (no pointer or value is written into the asset).
    xEntAsset entAsset;
};

// Scene creation of a "game_object:Teleport" asset (32 bytes, then the links): an entity of
// the kind "TBOX". Where the box stands and where it leads come with the teleport module.
inline void zEntTeleportBox_Init(xBase& object, xAssetView view) {
    xDynAsset& asset = *view.at<xDynAsset>(0);
    _zEntTeleportBox& box = reinterpret_cast<_zEntTeleportBox&>(object);
    box.asset = &asset;
    box.entAsset = xEntAsset{};
    box.entAsset.base = asset;
    for (int i = 0; i < 3; i++)
        box.entAsset.scale[i] = 1.0f;
    box.entAsset.redMult = box.entAsset.greenMult = box.entAsset.blueMult = 1.0f;
    box.entAsset.seeThru = 1.0f;
    zEntInit(&box.ent, &box.entAsset, xFourCC('T', 'B', 'O', 'X'));
    if (view.size > UINT32_MAX)
        box.ent.ent.base.linkCount = 0;
    else
        xBaseSetLinks(&box.ent.ent.base, xAssetView(&asset, static_cast<uint32_t>(view.size)), 32);
}

inline void zEntTeleportBox_Setup(_zEntTeleportBox*) {}          // hook: until zEntTeleportBox
inline void zEntTeleportBox_Save(_zEntTeleportBox*, xSerial*) {} // hook: until zEntTeleportBox
inline void zEntTeleportBox_Load(_zEntTeleportBox*, xSerial*) {} // hook: until zEntTeleportBox

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zEntTeleportBoxKind;
