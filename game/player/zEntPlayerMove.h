// Movement from the pad: the player's move callback, the camera-relative movement
// controller and the tilt of the model onto sloped surfaces that ask for it.
#pragma once

#include "core/math/xMath3.h"

#include <cstdint>

struct xEnt;
struct xEntFrame;
struct xScene;
struct xFFXRotMatchState;

// The displacement the last move asked for (zero when it asked for none).
extern xVec3 sPlayerMoveRequest;
// Attacks begun since the player last stood on the ground.
extern uint32_t sPlayerAttackInAir;
// The camera matrix of the last movement step that read the stick.
extern xMat4x3 gPlayerAbsMat;
// The slide speed cap and its timer.
extern float tslide_maxspd;
extern float tslide_maxspd_tmr;
// Each sub-step's share of the root motion of the frame.
extern xVec3 sAnimPhysicsIncrement;
// The speed limit on slippery ground (0 unless the pad steers there), and the top speed of
// the gait in use.
extern float surfMaxSpeed;
extern float maxVelmag;
// The turn lean (0..2, 1 straight ahead), the stick lean on a slide (-1..1), and the coast
// speed of a run released and the speed it started from.
extern float sPlayerLean;
extern float sPlayerSlideLean;
extern float sPlayerCoastSpeed;
extern float sPlayerCoastStartSpeed;
// Set while the animation's own motion is not to move the player.
extern uint32_t sPlayerKillAnimMovement;

// The player's move callback: clears the frame's requests, hands the stick (or the D-pad at
// full deflection) to the movement controller while the character lives, turns the player
// to face the wall of a wall jump and damps spins.
void zEntPlayer_Move(xEnt* ent, xScene* scene, float dt, xEntFrame* frame);
// The movement controller: the stick (x positive left, y positive forward, raw pad units)
// taken relative to the game camera, turned into the frame's yaw, yaw rate, displacement and
// velocity by the current animation state, slide, carry and control situations.
void PlayerAbsControl(xEnt* ent, float x, float y, float dt);

// The rotation-match record's values (the effect pool keeps them as eight words).
enum : uint32_t {
    ROTMATCH_LAST_MATCHED = 0, // 1 when the previous frame matched the floor
    ROTMATCH_TIMER = 1,        // seconds since matching or relaxing began (negative: delay)
    ROTMATCH_MATCH_TIME = 2,   // seconds to turn fully onto the slope
    ROTMATCH_RELAX_TIME = 3,   // seconds to turn fully upright again
    ROTMATCH_MAX_ANGLE = 4     // the steepest tilt matched, radians
};
// The effect that tilts the model's up direction onto a floor whose surface asks for it,
// and back upright after leaving it; `data` is the player's rotation-match record.
void PlayerRotMatchUpdateEnt(xEnt* ent, xScene* scene, float dt, void* data);
// Gives the player its rotation-match effect from the INI tuning, when the pool has a
// record.
void zEntPlayerRotMatchAdd(xEnt* ent);
