// Pickups.
#pragma once

#include "core/util/xUtil.h"
#include "game/entity/zEnt.h"

#include <cstdint>

struct zEntPickup {
    zEnt ent;
    // Pickup state word; 0x88 puts a reward pickup into the reward pool.
    uint32_t state;
};

// Scene creation of a "PKUP" asset (its links begin at byte 88).
inline void zEntPickupInit(zEntPickup* pickup, xAssetView view) {
    xEntAsset* asset = view.at<xEntAsset>(0);
    zEntInit(&pickup->ent, asset, xFourCC('P', 'K', 'U', 'P'));
    xBaseSetLinks(&pickup->ent.ent.base, view, 88);
    pickup->state = 0;
}
// Does nothing yet. Once built: finds the pickups' light kit and render settings for the scene.
inline void zEntPickupSceneInit(uint32_t) {} // hook: until zEntPickup

inline void zEntPickup_Setup(zEntPickup*) {} // hook: until zEntPickup
inline void zEntPickup_Reset(zEntPickup*) {} // hook: until zEntPickup
// Does nothing yet. Once built: the pickup system's set-up.
inline void zEntPickup_Setup() {}                     // hook: until zEntPickup
inline void zEntPickup_Save(zEntPickup*, xSerial*) {} // hook: until zEntPickup
inline void zEntPickup_Load(zEntPickup*, xSerial*) {} // hook: until zEntPickup
// Does nothing yet. Once built: builds the list of pickups that need updating, from the scene's
// pickups.
inline void zEntPickup_UpdateInit(zEntPickup*, uint32_t) {} // hook: until zEntPickup
inline void zEntPickup_UpdateReset() {}                     // hook: until zEntPickup

// Does nothing yet. Once built: turns the orientation that all pickups share about the vertical
// axis.
inline void zEntPickup_SceneUpdate(float) {} // hook: until zEntPickup
struct xScene;
// Does nothing yet. Once built: collects the pickups that touch the player.
inline void zEntPickup_CheckAllPickupsAgainstPlayer(xScene*, float) {} // hook: until zEntPickup
// Does nothing yet. Once built: updates every enabled pickup of the list of pickups that need
// updating.
inline void zEntPickup_UpdateAll(float) {} // hook: until zEntPickup
// Does nothing yet. Once built: draws the pickups.
inline void zEntPickup_RenderList(zEntPickup*, uint32_t) {} // hook: until zEntPickup

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zEntPickupKind;
