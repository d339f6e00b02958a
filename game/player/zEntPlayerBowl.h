// The bubble bowl inside the per-frame update: the wind-up, the rolling ball's lightning
// targets, the bowl button, the growing blasts of the ball and of a thrown item, and the
// explosions of the bowl, the hammer-thrown item and the gauntlet.
#pragma once

#include "core/math/xVec3.h"

#include <cstdint>

struct xBound;
struct xEnt;
struct xScene;
struct zScene;
struct zLightning;
class zNMEHazard;

// Wind-up (its seconds are `sBubbleBowlTimer`, zEntPlayerPhysics.h): whether the charge was
// taken, and the throw strength factor the bowl throw reads.
extern uint32_t sShouldBubbleBowl;
extern float sBubbleBowlMultiplier;
// Radius of the growing bowl blast (0: none); of a thrown item's blast and where it is.
extern float sBowlBlastRadius;
extern float sThrowBlastRadius;
extern xVec3 sThrowBlastPosition;
// The gauntlet hazard of the upgraded bash (null: none) and the radius of its blast.
extern zNMEHazard* sGauntletHaz;
extern float sGauntletBlastRadius;

// The lightning targets of the upgraded ball: 16 records, linked from the oldest (tail) to
// the newest (head). A record is free while its target is null.
struct zEntPlayerBowlTarget {
    zLightning* lightning;
    xEnt* target;
    float time; // seconds until the target is struck
    zEntPlayerBowlTarget* older;
    zEntPlayerBowlTarget* newer;
};
constexpr int32_t BOWL_TARGET_COUNT = 16;
extern zEntPlayerBowlTarget zEntPlayerBowlTargetPool[BOWL_TARGET_COUNT];
extern zEntPlayerBowlTarget* sBowlTargetHead;
extern zEntPlayerBowlTarget* sBowlTargetTail;
extern int32_t sNumActiveBowlTargets;

// The attack test the blasts use (the player's attack tests, unless a test puts its own).
extern uint8_t (*zEntPlayerBowlAttack)(xEnt* player, zScene* scene, xBound* bound, int32_t kind);

// Fills in the boulders' calls into the bowl: the ball in use, where a bowl ball set up is
// kept, the blast radius, and the ball's explosion (its targets struck, the ball set off).
struct xEntBoulderGameHooks;
void zEntPlayerBowlBoulderHooks(xEntBoulderGameHooks& hooks);

// Lets go of the bowl ball when control is lost, the player has no health or is in goo.
void zEntPlayerBowlReleaseOnLostControl();
// The wind-up, the rolling ball's enemy scan, the bowl button, the blasts and the targets.
void zEntPlayerBowlUpdate(xEnt* ent, xScene* scene, float dt);
// Counts the lightning targets down and strikes those whose time ran out.
void zEntPlayerBowlTargetUpdate(float dt);
// Strikes every lightning target and starts the lightning explosion.
void zEntPlayerBowlTargetRemoveAll();
// Forgets every lightning target without striking it: the targets and their lightning went
// with the scene.
void zEntPlayerBowlTargetSceneExit();
// Sets the upgraded bowl ball off: its blast starts growing from the ball's radius.
void zEntPlayerExplodeBowl();
// The blast of a hammer-thrown item at `pos`.
void zEntPlayerExplodeHammerThrow(xVec3* pos);
// Sets the gauntlet off; nothing without a gauntlet hazard.
void zEntPlayerExplodeGauntlet();
// The gauntlet hazard's blast has grown to `r`.
void zEntPlayerGauntletBlastRadius(float r);
