// Collision results, rays, the entity collision record and the scene queries the entity
// code needs. Until the collision system is built these stand in with the least that lets
// entities run: no entity collision pass, no level geometry and no model triangles; the
// scene ray query walks the entity grids and tests the bounds it finds there.
#pragma once

#include "core/math/xMath3.h"

#include <cstdint>

struct RpCollisionTriangle;
struct RpIntersection;
struct RpWorldSector;
struct xClumpCollBSPTree;
struct xEnt;
struct xModelInstance;
struct xScene;

// Request and result bits of xCollis::flags.
enum : uint32_t {
    XCOLLIS_HIT = 0x1,
    XCOLLIS_INSIDE = 0x10,
    XCOLLIS_REQ_DIST = 0x100,
    XCOLLIS_REQ_NORM = 0x200,
    XCOLLIS_REQ_TOHIT = 0x400,
    XCOLLIS_REQ_DEPEN = 0x800,
    XCOLLIS_REQ_HDNG = 0x1000,
    XCOLLIS_REQ_TRI = 0x2000
};

// What a hit test found: the caller sets request bits, the test sets the hit bit and fills
// what was asked for.
struct xCollis {
    struct tri_data {
        uint32_t index;
        float r;
        float d;
    };

    uint32_t flags;
    uint32_t oid;         // id of what was hit
    xEnt* optr;           // the entity hit, null for the world
    xModelInstance* mptr; // its model
    float dist;           // 1e38 = nothing yet
    float prev_dist;
    xVec3 norm;
    xVec3 tohit;
    xVec3 depen;
    xVec3 hdng;
    tri_data tri;
};

// The collision record of an entity that collides actively (the player).
struct xEntCollis {
    uint8_t chk_flags;
    uint8_t pen_flags;
    uint8_t env_start;
    uint8_t env_end;
    uint8_t npc_start;
    uint8_t npc_end;
    uint8_t dyn_start;
    uint8_t dyn_end;
    uint8_t stat_start;
    uint8_t stat_end;
    uint8_t next_slot;
    xCollis colls[18];
    void (*post_cb)(xEnt* ent, xScene* scene, float dt, xEntCollis* coll);
    int32_t (*depen_cb)(xEnt* ent, xEnt* other, xScene* scene, float dt, xCollis* coll);
};

// The steepest slope, from the vertical, that still counts as floor (radians).
extern float nsn_angle;

// The entity collision pass. Nothing yet.
void xEntCollide(xEnt* ent, xScene* scene, float dt);

struct xEnv;

// The ray against the model's triangles; sets the hit bit. Until triangle tests are built
// every ray passes, and `dist` is left as it stands.
bool xRayHitsModel(const xRay3* ray, xModelInstance* model, xCollis* c);
// The ray against the level geometry; clears the hit bit (no level geometry yet).
void xRayHitsEnv(const xRay3* ray, xEnv* env, xCollis* c);

// The nearest entity or level hit along the ray, among the entities filed in the main and
// oversize grids (`types` 0x02 or 0x04) and the enemy grid (0x08), and the level geometry
// (0x20). `chk` is matched against each entity's check mask, `types` against its collision
// type; of two hits at the same distance the one found last wins. Clears the hit bit, adds
// request 0x100 and starts `dist` at 1e38.
void xRayHitsSceneFlags(xScene* scene, xRay3* ray, xCollis* c, uint8_t chk, uint8_t types);

// The world position of the point the record's two coordinates give on the record's
// triangle of the model's geometry: first corner + r x (second - first) + d x (third -
// first), through the model's matrix. The model's position for a triangle or corner the
// geometry does not have.
xVec3 xCollisTriHit(const xCollis::tri_data& tri, const xModelInstance* model);

// ---- Spheres against the level geometry ----

// 1 while a level-geometry query runs, else 0; `sCollidingTree` is then the tree whose
// record numbers the reported triangles' indices are, through which the shared callbacks
// read a triangle's material.
extern int32_t sCollidingJSP;
extern const xClumpCollBSPTree* sCollidingTree;

// The distance from the centre to the triangle (whose unit normal `tri` carries) into dist,
// and the vector from the centre to the nearest point found into tohit. The centre's
// projection on the plane when it lies inside the triangle; otherwise the nearest edge
// point closer than the radius, and when there is none, dist becomes the root of the square
// of its starting value and tohit the vector to the plane.
void properSphereIsectTri(const xVec3* centre, float radius, xVec3* tohit, float* dist,
                          RpCollisionTriangle* tri);
// Whether p, lying in the triangle's plane, is inside the triangle (the crossing-number test
// in the plane of the normal's two smaller axes).
bool PointWithinTriangle(xVec3* p, xVec3** corners, xVec3* normal);
// The single-record callback of a sphere query (data: the xCollis). A record with flags 0
// only learns that a triangle was reported: its hit bit is set and the query stops.
// Otherwise the nearest triangle closer than the radius (and than the record's dist) is
// kept, the first of equally near ones: dist, the requested normal (0x200), to-hit vector
// (0x400), depenetration (0x800) and heading (0x1000), the material (a tree record's while
// sCollidingJSP is set, else the triangle's index) in oid, the index in tri.index, and the
// hit bit.
RpCollisionTriangle* sphereHitsEnvCB(RpIntersection* query, RpWorldSector* sector,
                                     RpCollisionTriangle* tri, float distance, void* data);

// ---- Primitive shapes ----

// A sphere against a box: true when they touch (a centre in the box always does).
bool xSphereHitsBox(const xVec3& centre, float r, const xBox& box);
