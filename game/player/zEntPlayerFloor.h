// The floor under the player and what its surface does: slickness, the probe rays and the
// floor normal, the last safe position, slope slides, damage from surfaces and generator
// beams, and the player entity's bound and depenetration callbacks.
#pragma once

#include "core/math/xMath3.h"

#include <cstdint>

struct xCollis;
struct xEnt;
struct xScene;

// Sticky property of the floor surface; 0 unless the player is on the ground.
extern uint32_t surfSticky;
// Slickness of the floor (1 normal, larger is slicker), and that of the last update.
extern int32_t surfSlickness;
extern int32_t lastSlickness;
// 0 on an ordinary floor, else 150 / surfSlickness (1 when the slickness is below 1).
extern float surfSlickRatio;
// 1e-5 while a surface is under the player; counts up to 0.75 s after the player left it.
extern float surfSlipTimer;
// Slick-floor deceleration per second: not skidding, and in "Skid".
extern float surfDecelIdle;
extern float surfDecelSkid;
// Slide start and stop angles (radians) of the surface the current slide began on.
extern float surfSlideStart;
extern float surfSlideStop;
// The probe origins in the player's frame, this frame's support points (world) and probe
// hit distances (1e38 for a miss).
extern const xVec3 lorigins[4];
extern xVec3 floor_supp[4];
extern float floor_dist[4];
// The last position with solid ground under all four probes.
extern xVec3 floor_safe_vec;

// Surface properties, slick-floor deceleration, probe rays and floor normal, safe position,
// slope slide and slide time, from this frame's collision record.
void zEntPlayerFloorUpdate(xEnt* ent, xScene* scene, float dt);
// Damage and knock-back from the first hurting surface of this frame's contacts, while the
// player is not protected (damageTimer at or below 0).
void zEntPlayerSurfDamageUpdate(xEnt* ent, xScene* scene, float dt);
// Damage from the beams of switched-on electric generators within (r + 0.1) of the bound
// sphere's centre; bit 0 of egenContact tells whether any beam touched the player.
void zEntPlayerEGenUpdate(xEnt* ent, xScene* scene, float dt);
// The player's bound: a 0.5 sphere whose centre stands 0.2 above the feet and 0.3 further
// along the drawn up direction.
void PlayerBoundUpdate(xEnt* ent, xVec3* pos);
// 1 to let the collision push the player out of `coll`; 0 while the player is hurt
// (damageTimer above 0) and the contact's surface is on, damaging (type 1 to 6) and lets
// the hurt pass through.
int32_t PlayerDepenQuery(xEnt* ent, xEnt* other, xScene* scene, float dt, xCollis* coll);
// Installs the bound and depenetration callbacks on the player entity and restores the
// floor's reset values; part of the player reset.
void zEntPlayerFloorReset(xEnt* ent);

struct xBase;
// The damage call of surfaces and generator beams: zEntPlayer_Damage (tests replace it).
extern int32_t (*zEntPlayerFloorDamage)(xBase* source, uint32_t amount);

// A surface's own damage time and knock height (0: the INI's); 0 for one without an asset.
float zEntPlayerSurfDamageTime(const struct xSurface* surf);
float zEntPlayerSurfKnockHeight(const struct xSurface* surf);
