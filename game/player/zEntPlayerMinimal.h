// The reduced player update that runs while the steered missile has the player, and the
// contact rules for the small enemies the player touches.
#pragma once

#include "core/math/xMath3.h"

#include <cstdint>

struct xEnt;
struct xEntFrame;
struct xScene;

// The player's body keeps falling, riding, colliding and touching things, but the pad does not
// move it. `driveMotion` receives what the ridden entity moved the player this frame. 1 when
// the out-of-bounds rescue holds the player or when the player ends on goo, else 0.
int32_t zEntPlayer_MinimalUpdate(xEnt* ent, xScene* scene, float dt, xVec3& driveMotion);
// The move callback that asks the pad control for no motion.
void dont_move(xEnt* ent, xScene* scene, float dt, xEntFrame* frame);
// The small enemies the player's collision touches: some knock the player back (not while
// the second character cartwheels, or bounces or stuns where that protects), some push an
// idle player off their tops; nothing while the player recovers from damage.
void zEntPlayer_CheckCritterContact(xEnt* ent, float dt);
