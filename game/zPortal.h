// Portals: the scene objects that name a destination, in another scene or elsewhere in this
// one, and ask the scene to switch there.
#pragma once

#include "core/base/xBase.h"
#include "core/util/xEndian.h"

#include <cstdint>

// "PORT" asset (big-endian, used in place); links follow the record. A scene switch may
// rewrite the marker and the destination in the loaded asset.
struct xPortalAsset {
    xBaseAsset base;
    be<uint32_t> assetCameraID; // also the check-point tag of a teleport within the scene
    be<uint32_t> assetMarkerID;
    be<float> ang; // arrival facing in degrees; 1000 or more keeps the player's facing
    be<uint32_t> sceneID;
};
static_assert(sizeof(xPortalAsset) == 24);

struct _zPortal {
    xBase base;
    xPortalAsset* passet;
};

// Scene creation of a portal; one whose asset is too short for its record keeps none.
void zPortalInit(_zPortal* portal, xAssetView view);

// Reset restores the base flags from the asset. Teleport Player, while the player's health
// is not 0: releases the portal's hold on pad control (bit 0x40 of the control-owner mask)
// and asks the scene to switch through this portal. No other event does anything.
int32_t zPortalEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                       xParamWidget widget, uint32_t widgetID);

// The control-owner bit that the portal clears before a switch.
constexpr uint32_t ZPORTAL_CONTROL_OWNER = 0x40;

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zPortalKind;
