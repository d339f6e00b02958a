/*
 * Creates portal objects from "PORT" assets and handles their events: Reset restores the base from
 * the asset, and Teleport Player hands the portal to the scene switch.
 */
#include "game/zPortal.h"

#include "core/base/xBaseKind.h"
#include "core/event/xEvent.h"
#include "core/save/xSerial.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"

void zPortalInit(_zPortal* portal, xAssetView view) {
    // The base and its event function are set before the asset is checked, so even a portal
    // without a record answers events.
    xBaseInit(&portal->base, view.at<xBaseAsset>(0));
    portal->base.eventFunc = zPortalEventCB;
    xPortalAsset* asset = view.at<xPortalAsset>(0);
    portal->passet = asset;
    // An asset too short for the record gets no links.
    if (asset == nullptr) {
        portal->base.linkCount = 0;
        return;
    }
    xBaseSetLinks(&portal->base, view, sizeof(xPortalAsset));
}

int32_t zPortalEventCB(xBase*, xBase* to, uint32_t event, const float*, xParamWidget, uint32_t) {
    // Events addressed to any other kind are ignored but still report 1.
    if (to == nullptr || to->kind != &zPortalKind)
        return 1;
    _zPortal* portal = xKindRecord<_zPortal>(to);
    switch (event) {
    case XEVENT_RESET:
        if (portal->passet != nullptr)
            xBaseReset(&portal->base, &portal->passet->base);
        break;
    case XEVENT_TELEPORT_PLAYER:
        if (zEntPlayerHealth() == 0 || portal->passet == nullptr)
            break;
        // The control bit is released before the switch begins.
        globals.player.controlOwner &= ~ZPORTAL_CONTROL_OWNER;
        zSceneSwitch(portal, 0);
        break;
    default:
        break;
    }
    return 1;
}

const xBaseKind zPortalKind = {
    .name = "Portal",
    .baseType = BT_PORTAL,
    .size = sizeof(_zPortal),
    .linksAt = sizeof(xPortalAsset),
    .init = xKindInit<zPortalInit>,
    .save = xBaseSave,
    .load = xBaseLoad,
};
