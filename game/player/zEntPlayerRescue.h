// The collision rescue passes: stuck push, leaving the level, catch capsule, step-up and goo.
#pragma once

#include "core/math/xMath3.h"

#include <cstdint>

struct xEnt;
struct xScene;

// 1 while the player stands in goo (an airborne player keeps the value until it lands).
extern unsigned int in_goo;
// 1 while the goo floor under the player is a bounce-back surface.
extern uint32_t sOnBouncBack;
// Set when the goo knocked the player to safety, and the time left of that knock.
extern uint32_t sGooKnockedToSafety;
extern float sGooKnockedTimer;
// Seconds of the stuck push; the movement controller ignores the stick while it runs.
extern float sHackStuckTimer;
// The velocity kept when the player got pinned, the push direction, and whether that
// direction was set this frame or by the last frame's catch capsule.
extern xVec3 sHackStuckVel;
extern xVec3 sHackStuckDir;
extern uint32_t sHackStuckSetDir;
// Seconds the catch capsule has held the player.
extern float sCatchCapsuleTimer;

// Before the sub-steps: a player that tries to move at 6 units a second or more, really moves
// at 0.5 or less, touches a wall and has no floor keeps its velocity for 0.15 s and is
// pushed meanwhile down the slope under it (or along the catch capsule's last slide) at up
// to 10 units a second; the kept velocity comes back when the window ends or a floor is met.
void zEntPlayerStuckPush(xEnt* ent, xScene* scene, float dt);
// After the sub-steps, in order: "OutOfBounds" when the bound sphere leaves the level's box;
// the catch capsule, which stops the frame's motion from passing through static geometry by
// sliding along what it meets (or cancelling the motion); the step-up onto step surfaces;
// the goo timers and the goo floor (in goo, or knocked to safety from bounce-back goo).
void zEntPlayerRescuePasses(xEnt* ent, xScene* scene, float dt);
