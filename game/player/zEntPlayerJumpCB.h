// Jump, wall-jump and slide-track checks and callbacks of the player's animation tables.
// The callbacks are where a jump begins: they load the jump's gravity from the character's
// tuning, set the take-off speed and the jump state, and start sounds and one-liners; the
// jump update then flies and lands the player.
//
// Every check and callback takes (transition, single, data) and answers an unsigned value;
// a check answers non-zero to allow its transition, a callback answers 0.
#pragma once

#include "core/math/xMath3.h"

#include <cstdint>

struct xAnimTransition;
struct xAnimSingle;
struct zSurfaceProps;

// The heights at which the last jump and the last double jump began.
extern float startJump;
extern float startDouble;
// Speed factor of the tongue slide's double jump, kept for the spin that follows it.
extern float sTongueDblSpeedMult;
// What the last wall probe found: the wall's normal, the contact point and the wall's
// surface properties (valid while the probe's result is 1).
extern xVec3 sWallNormal;
extern xVec3 sWallContactPos;
extern zSurfaceProps* sWallCollisionSurface;
// Seconds a wall jump sticks to the wall it lands on.
extern float gWallStickTime;

// The wall probe, run by the per-frame update: the probe's result becomes 1 when a sphere
// swept 0.65 units ahead of the player hits a near-vertical wall (within 15 degrees) whose
// surface allows wall jumps; 0 otherwise.
void DoWallJumpCheck();
// Whether a wall with these surface properties and this normal can be jumped from: the
// surface allows wall jumps (movement flags bit 0x20), the wall is within 15 degrees of
// vertical (|normal y| below 0.2588) and the normal has unit length.
bool zEntPlayerIsJumpableWall(const zSurfaceProps* props, const xVec3& normal);

// Jump pressed with the pad free while a jump is allowed.
uint32_t JumpCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
// As JumpCheck within the first 0.5 s of a fall off the end of a slide track.
uint32_t TrackPrefallJumpCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
// The rise has ended (vertical speed 0.001 or less).
uint32_t JumpApexCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
// A bounce is pending.
uint32_t BounceCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
// A double jump: the character has one, the pad is free, jump is pressed and a double jump
// is allowed; the double-jump sound plays then, and the check passes unless the wall probe
// found a wall (the press becomes a wall jump).
uint32_t DblJumpCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
// A wall jump: the pad free, jump pressed after a ground jump, the character's wall jump has
// a height and the probe found a wall.
uint32_t WallJumpLaunchCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t WallJumpFlightLandCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t WallJumpLandFlightCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
// The time stuck to the wall has run out (exactly 0).
uint32_t WallJumpFallCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
// On a slide track now / off it and landed / off it and in the air.
uint32_t SlideTrackCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t NoslideTrackCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t TrackFallCheck(xAnimTransition* tran, xAnimSingle* single, void* data);

// The take-off of an ordinary jump.
uint32_t JumpCB(xAnimTransition* tran, xAnimSingle* single, void* data);
// The take-off of a double jump, with the slide boost in the air time after a slide track.
uint32_t DblJumpCB(xAnimTransition* tran, xAnimSingle* single, void* data);
// The tongue slide's double jump speeds its animation up; the spin part keeps that speed.
uint32_t TongueDblJumpCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t TongueDblSpinCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t BounceCB(xAnimTransition* tran, xAnimSingle* single, void* data);
// Wall jump: launch (1), push-off into flight (2), landing on the next wall (3), back to
// flight (2), stuck (4), falling off (5).
uint32_t WallJumpLaunchCallback(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t WallJumpCallback(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t WallJumpFlightLandCallback(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t WallJumpLandFlightCallback(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t WallJumpStickCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t WallJumpFallCB(xAnimTransition* tran, xAnimSingle* single, void* data);
// Getting onto a track drops the lasso and what the player carries and stops the slip loop.
uint32_t SlideTrackCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t NoslideTrackCB(xAnimTransition* tran, xAnimSingle* single, void* data);
// Falling off a track leaves a jump allowed for the pre-fall jump.
uint32_t TrackFallCB(xAnimTransition* tran, xAnimSingle* single, void* data);
