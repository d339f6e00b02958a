// The game's entity: the engine entity plus the animation table of its model, and the
// life-cycle steps every kind shares.
#pragma once

#include "core/entity/xEnt.h"
#include "game/event/zEvent.h"

#include <cstdint>

class xSerial;
struct xAnimTable;

struct zEnt {
    xEnt ent;
    xAnimTable* atbl;
};

// Initialises the entity of a kind from its asset (at least the 80-byte entity head); `type`
// is the kind's four-character asset code, which chooses the collision settings and whether
// the entity loads its model (a model or model-info asset named by the asset's model id;
// an oriented box bound then follows the model's matrix). Simple and track objects without
// a model stop after their collision settings. An asset naming an animation list that has
// animations gives the entity that list's table; its model then gets an animation player
// from the scene's pool, standing in the table's "idle" state at time 0 (speed 1) with its
// bone matrices evaluated.
void zEntInit(zEnt* ent, xEntAsset* asset, uint32_t type);

// The entity's set-up and reset, as every entity has them (xEntSetup, xEntReset): a platform
// or pendulum with a model is put where its asset says and gets its bound from the model.
// An entity without an asset has nothing to be reset to.
inline void zEntSetup(zEnt* ent) {
    if (ent->ent.asset != nullptr)
        xEntSetup(&ent->ent);
}
inline void zEntReset(zEnt* ent) {
    if (ent->ent.asset != nullptr)
        xEntReset(&ent->ent);
}
// Runs the entity's bound update (its own, or the default one) at its model's position;
// false, doing nothing, for an entity without a placed model.
bool zEntBoundUpdate(xEnt* ent);
// Does nothing yet. Once built: the entity's saved state.
inline void zEntSave(zEnt*, xSerial*) {} // hook: until zEnt
inline void zEntLoad(zEnt*, xSerial*) {} // hook: until zEnt

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zLobMasterKind;
