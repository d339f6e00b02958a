// The player's collision with the world and other entities, and its trigger pass.
#pragma once

#include <cstdint>

struct xBox;
struct xCollis;
struct xEnt;
struct xScene;
struct xSphere;

// Gathers the player's contacts into its collision record: the level into the six direction
// slots (floor, ceiling, front, right, back, left; measured with a 0.65 sphere but pushing
// only within the 0.5 body), enemies and entities after them, then pushes the player out by
// the player's own rules (PlayerCollsSelectDepen). Side contacts beyond 0.5 lose their hit.
void zEntPlayerCollide(xEnt* ent, xScene* scene, float dt);
// Sends the scene's triggers the player's enter, exit and action events for this frame's
// path (the player object's trigger test).
void zEntPlayerCollTrigger(xEnt* ent, xScene* scene);

// The grid walks' per-entity tests (data: the player entity). Each adds the contact to the
// next record and returns the candidate, or null once the record has reached 15.
xEnt* PlayerCollCheckOneEnt(xEnt* ent, xScene* scene, void* data);
// Unhealthy enemies are skipped; a healthy one that is not a tiki cannot be stood on unless
// the player rises at 1 or more or shows the bash bubble (its hit is never a floor).
xEnt* PlayerCollCheckOneVillain(xEnt* ent, xScene* scene, void* data);
// The roof of a box: a four-sided pyramid on its top face with its apex `h` above the face's
// middle. On contact fills `coll` with a hit that is never a floor and pushes only
// horizontally, toward the face the sphere is over (the apex itself picks +z); 1 on contact.
int32_t CollidePyramidBoxTop(xCollis* coll, const xBox* box, float h, const xSphere* sphere);
// Merges the entity contacts into the direction slots and moves the player out: the floor
// vertically (fully on a slide), the ceiling, then the walls with corner solving.
void PlayerCollsSelectDepen(xEnt* ent, xScene* scene, float dt);
// The push clearing two walls at once (A and B horizontal pushes): weight 1 solves the
// corner (limited for walls meeting at a shallow angle), weight 0 averages the two.
void CalcCombinedDepen(float& ox, float& oz, float ax, float az, float bx, float bz, float weight);
// Moves the contact points of the right and left slots by -t and measures them again.
void PlayerCollsSidesTranslate(xCollis* slots, float tx, float ty, float tz);
// Re-measures a record against the 0.5 body sphere from its tohit: dist, hdng and depen.
void PlayerCollRemeasure(xCollis* c);
