// Sky domes: entities drawn behind everything else, before the scene's world, with a far
// clip plane of 10000 and no depth test, optionally kept centred on the camera.
#pragma once

#include <cstdint>

struct xBase;
struct xEnt;

enum { XSKYDOME_MAX = 8 };

struct xSkyDomeEntry {
    xEnt* ent;
    int32_t sortOrder;
    int32_t followHorizontally; // x and z follow the camera
    int32_t followVertically;   // y follows the camera
};

// The list, in ascending sort order (equal orders in the order of adding).
extern xSkyDomeEntry sSkyList[XSKYDOME_MAX];
extern int32_t sSkyCount;

// How the sky tells its entities to stop colliding: the game installs its event delivery
// (forced, no sender). Without it no event is sent.
void xSkyDome_SetEventSender(void (*send)(xBase* to, uint32_t event));

// Empties the list.
void xSkyDome_Setup();
// Adds the entity once, in sort order: it draws only through the sky from then on (its
// render callback becomes xSkyDome_EmptyRender, its model leaves the buckets), receives no
// shadows, and is sent "Collision Off" and "Camera Collide Off". A full list refuses it.
void xSkyDome_AddEntity(xEnt* ent, int32_t sortOrder, int32_t followVertically,
                        int32_t followHorizontally);
// Draws the list with the current camera: depth and stencil cleared, far clip plane 10000
// while drawing (restored after), depth test and depth writes left off.
void xSkyDome_Render();
// Does nothing, so the normal entity drawing skips sky entities.
void xSkyDome_EmptyRender(xEnt* ent);
