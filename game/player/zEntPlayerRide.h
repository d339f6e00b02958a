// Riding and springboard launches: what the player stands on carries it (moving platforms,
// pendulums, simple objects that ride, tikis), and springboards throw it.
#pragma once

#include <cstdint>

struct xBase;
struct xEnt;
struct xScene;
struct zPlatform;

// Seconds since the last mount or dismount event, and the event held back (object and id,
// 32 mount, 33 dismount; null: none).
extern float sMountTimer;
extern xBase* sMountObject;
extern uint32_t sMountType;

// Once per physics sub-step: a launch asked for by a thrown object goes first; then the
// held-back event once 0.1 s have passed; a finished dismount blend tells its platform; then
// the floor decides: none dismounts (almost at once when jumping off, over 0.3 s when walking
// off), a hurting floor changes nothing, a new rideable floor dismounts the old and mounts
// it. Standing on a springboard (not a launcher; with platform flag 0x2 only when coming
// down from a jump) launches the player.
void zEntPlayerDriveUpdate(xEnt* ent, xScene* scene, float dt);
// The launch from a springboard: the bounce count (0 after the cool-down, else one more up
// to 2), the largest launch height (or the bounce-attack height for a "BbounceAttack01"
// landing), the launch velocity along the springboard's direction (its length scales the
// launch), the pad taken when the springboard says so, and the bounce camera.
void zEntPlayerSpringLaunch(xEnt* ent, zPlatform* plat);
// Asks the next drive update to launch the player from the launcher platform `ent`, wherever
// the player stands (a thrown object of the second character hit it).
void zEntPlayer_DorrelLaunch(xEnt* ent);
