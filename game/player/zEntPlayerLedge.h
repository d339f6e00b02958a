// Grabbing, hanging from and climbing ledges.
#pragma once

#include <cstdint>

struct xAnimTransition;
struct xAnimSingle;

struct xEnt;
struct xScene;
struct zLedgeGrabParams;
struct xModelInstance;

// Does nothing yet. Once built: prepares a character's ledge grab for its model.
void PlayerLedgeInit(zLedgeGrabParams* params, xModelInstance* model);

// Does nothing yet. Once built: finds and holds ledges.
void PlayerLedgeUpdate(xEnt* player, xScene* scene, float dt);

// Checks and callbacks of the animation tables. Until built each check answers 0 (its
// transition is never taken) and each callback does nothing.
uint32_t LedgeGrabCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t LedgeGrabCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t LedgeFinishCB(xAnimTransition* tran, xAnimSingle* single, void* data);
