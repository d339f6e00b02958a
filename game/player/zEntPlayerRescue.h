// The collision rescue passes: stuck push, leaving the level, catch capsule, step-up and goo.
#pragma once

#include <cstdint>

struct xEnt;
struct xScene;

// 1 while the player stands in goo.
extern unsigned int in_goo;
// Set when the goo knocked the player to safety, and the time left of that knock.
extern uint32_t sGooKnockedToSafety;
extern float sGooKnockedTimer;
// Seconds of the stuck push; the movement controller ignores the stick while it runs.
extern float sHackStuckTimer;
// Seconds the catch capsule has held the player.
extern float sCatchCapsuleTimer;

// Does nothing yet. Once built: pushes a stuck player free.
void zEntPlayerStuckPush(xEnt* ent, xScene* scene, float dt);
// Does nothing yet. Once built: the leaving-the-level test, the catch capsule, the step-up,
// the goo timers and the goo floor, after the sub-steps.
void zEntPlayerRescuePasses(xEnt* ent, xScene* scene, float dt);
