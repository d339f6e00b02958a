// Slide tracks: entities whose model is a chute the player slides down. The downhill way is
// read from the track model's first texture coordinates: across the triangle under the
// player, the direction in which v decreases, taken in the horizontal plane.
#pragma once

#include "core/math/xMath3.h"

#include <cstdint>

struct xEnt;
struct xScene;
struct RpIntersection;
struct RpCollisionTriangle;

// Seconds in the air since leaving a slide track (0: not running).
extern float tslide_inair_tmr;
// Seconds since a double jump from a slide track.
extern float tslide_dbl_tmr;
// 1 from getting on a slide track until standing on ordinary ground again.
extern uint32_t tslide_ground;

// Once a frame: bit 0 of the track flags moves to bit 1 and the search runs (only when the
// scene has tracks); getting on a track stops the player's velocity and starts the ride;
// after leaving one into the air the horizontal speed holds for "g.SlideAirHoldTime" and
// falls linearly to 0 over "g.SlideAirSlowTime" (the same for the double jump's timer).
void zEntPlayerTSlideUpdate(xEnt* ent, xScene* scene, float dt);
// The search: the nearest track triangle to the player within a sphere of twice its bound
// radius. A player over or under a triangle (seen from above) is on it. On a track, while
// walking or just after walking off an edge, sets bit 0 of the track flags and the
// direction; a landing from a jump only marks `trackLanding`.
void SlideTrackUpdate(xEnt* ent);

// One track search.
struct zTrackSearch {
    xVec3 pos;          // the query position
    const xMat4x3* mat; // the matrix of the track being walked
    xEnt* current;      // the track being walked
    int32_t triIndex;   // the best triangle, -1 none
    xVec3 vert[3];      // its corners in the world
    float dist2;        // its squared distance, 1e38 to start
    xVec3 closest;
    int32_t vertIndex; // the closest point is corner i, else -1
    int32_t edgeIndex; // the closest point lies inside edge i, else -1
    xEnt* track;       // the track of the best triangle
};
// The triangle callback of the search (data: the zTrackSearch): a triangle the position lies
// over or under is taken at distance 0 and ends this track's walk (null); otherwise its
// nearest corner or edge point is taken when nearer than the best so far. A triangle with an
// edge shorter than 0.001 is skipped.
RpCollisionTriangle* nearestTrackCB(RpIntersection* isect, RpCollisionTriangle* tri, float dist,
                                    void* data);
// The track's downhill direction (unit, x and z) at P from triangle `triIndex` of its model;
// false for a triangle flat in w or collinear in x and z, or data that does not hold it.
bool zEntPlayerTrackDirection(const xEnt* track, int32_t triIndex, const xVec3& P, float* dirX,
                              float* dirZ);
