// Grabbing and climbing ledges: a falling player passing just below the edge of a floor in
// front of him grabs it and climbs onto the top, along the grab animation's root motion or,
// without one, along a hop.
#pragma once

#include <cstdint>

struct xAnimTransition;
struct xAnimSingle;

struct xEnt;
struct xScene;
struct zLedgeGrabParams;
struct xModelInstance;

// Prepares a character's ledge record from its model's "LedgeGrab01" state: the root motion
// of bone 1 is taken out of the animation (once per animation) into the record. Without the
// state, with a state marking no root motion (user flag 0x40000000), or with fewer than two
// motion samples, the climb is a 0.5 s hop reaching 0.1 forward.
void PlayerLedgeInit(zLedgeGrabParams* params, xModelInstance* model);
// Forgets which grab animations have given up their root motion, at power-on and when the
// player's packs are unloaded: the animations are loaded afresh, often at the addresses the
// ones before used.
void PlayerLedgeForgetRootMotion();

// Per frame, for the current character: while idle, a falling player off any slide track
// looks for an edge within 1 unit and 45 degrees of straight ahead, with no ground within
// 1.25 below it and room on top, and asks for the grab (timer -1); while climbing, moves the
// player along the climb (following a moving ledge's entity) and turns him to face it
// within the turn time.
void PlayerLedgeUpdate(xEnt* player, xScene* scene, float dt);

// The grab was asked for (the ledge timer is exactly -1).
uint32_t LedgeGrabCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
// Starts the climb: the facing now, within half a turn of the climb's; the lasso goes off.
uint32_t LedgeGrabCB(xAnimTransition* tran, xAnimSingle* single, void* data);
// The climb is over: the player stands, as if just walked off an edge.
uint32_t LedgeFinishCB(xAnimTransition* tran, xAnimSingle* single, void* data);
