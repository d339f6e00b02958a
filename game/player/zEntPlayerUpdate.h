// The player's per-frame update: everything the player does in a frame, in one fixed order,
// with the physics, move and collision run in 1 to 6 sub-steps. Each step announces its name
// (xTrace) as it runs, so the order can be watched.
#pragma once

#include "core/math/xMath3.h"
#include "game/player/zTimerBase.h"

#include <cstdint>

struct xEnt;
struct xScene;

// The frame time of the update in progress (other player code reads it as the frame's
// time) and of the one before.
extern float update_dt;
extern float last_update_dt;
// Physics sub-steps of this frame (1 to 6) and the one running, from 0.
extern int32_t sPlayerUpdateCount;
extern int32_t sPlayerUpdateIndex;
// Set by character switching when the update must run again for the new character.
extern uint32_t g_doPlayerUpdateAgainDueToPlayerSwitch;

// Displacement given by what the player rides, summed over the sub-steps and then divided
// by the frame time; the requested displacement of the sub-step's move; the motion just
// before the sub-step's collision; the motion after the sub-steps; the frame's motion kept
// for the next frame's floor update; the real velocity of the frame.
extern xVec3 sDriveVel;
extern xVec3 req_motion;
extern xVec3 precollide_motion;
extern xVec3 update_motion;
extern xVec3 lastDeltaPos;
extern xVec3 tslide_lastrealvel;

// Stuck detection: seconds held against walls without a floor near one spot, seconds free
// of walls, and the spot.
extern float stuck_timer;
extern float not_stuck_timer;
extern xVec3 stuck_start_loc;
// The slip deck last stood on while the floor was slippery, and its floor normal then.
extern xEnt* lastFloorEnt;
extern xVec3 lastFloorNorm;

// Timers in seconds: counted down to 0, except idle_tmr and stun_power_tmr, which count up;
// shrapDeathTimer (-1 off) paces the death fade.
extern float sPlayerSndSneakDelay;
extern float wallStickTimer;
extern float sStartBubbleBowlTimer;
extern float sBashSoundTimer;
extern float idle_tmr;
extern float stun_power_tmr;
extern float shrapDeathTimer;

// The model matrix before the frame's physics, and the matrix the model is drawn with.
extern xMat4x3 sCameraLastMat;
extern xMat4x3 rendermat;
extern int32_t lastWallJumpState;
extern uint32_t sWallJumpResult;
// 1 while the first character plays as the rolling ball; cleared at every update.
extern uint32_t gTambBall;
// The idle and running comments.
extern zTimerBase sIdleCommentTimer;
extern zTimerBase sRunningCommentTimer;

// The player entity's update.
void zEntPlayer_Update(xEnt* ent, xScene* scene, float dt);
// The camera blur from the player's speed: none below 10 units a second, then rising with
// the squared speed to 0.5.
void zEntPlayer_UpdateVelocityBlur();
// True when the movement kind of the current animation state is running (6 or 8).
bool zEntPlayer_IsRunning(xEnt* ent);
