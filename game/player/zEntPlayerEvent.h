// The player's events: what triggers, dispatchers, pickups, cutscenes and enemies can tell
// the player (zEntPlayerEventCB is declared with the player entity's functions in
// zEntPlayer.h).
#pragma once

#include "core/math/xMath3.h"

#include <cstdint>

struct xBase;

// Where an object is: the model position of an entity of one of the placed kinds, a move
// point's position, else the origin.
xVec3* GetPosVec(xBase* base);

// Set when the player grabs a token in a celebration; the music volume from before the
// celebration's fade.
extern uint32_t sVirarovGrabbed;
extern float sOldMusicVolume;
