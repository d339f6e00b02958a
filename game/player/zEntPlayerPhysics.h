// The player's vertical motion: the jump state machine with its gravity, landing, and the
// per-frame velocity corrections on the ground.
#pragma once

#include <cstdint>

struct xEnt;
struct xScene;

// The bubble bash's start timer (the launch fires when it crosses 0).
extern float bbash_tmr;
// Set when the player leaves the ground; the bubble bowl clears it.
extern uint32_t sStartBubbleBowlLeftGround;
// Seconds since the bubble-bowl roll began.
extern float sBubbleBowlTimer;
// What the last landing did: its strength (0 silent) and its rumble strength (0 none).
extern float sLastLandStrength;
extern float sLastLandRumble;

// The jump button's cut, the gravity blend of a jump, leaving and touching the ground, and
// gravity while airborne.
void zEntPlayerJumpUpdate(xEnt* ent, xScene* scene, float dt);
// Back on the ground: jump state 0, the landing's sound and rumble by the falling speed.
void zEntPlayerJumpLand(xEnt* ent);
// The frame velocity from the ground, slide, slick and wall rules, the boulder and the
// bubble-bowl rolls.
void zEntPlayerVelUpdate(xEnt* ent, xScene* scene, float dt);
// The landing strength for a falling speed: 0 up to a small speed, then rising from 0.2 to 1.
// `duo` chooses the duo's range; `excess` receives the speed above the threshold.
float zEntPlayerLandStrength(float fallSpeed, bool duo, float* excess);
