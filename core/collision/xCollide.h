// Collision results and the tests that fill them: the direction slots of an environment
// hit, the triangle data that finds a contact on a moving model again, the closed-form tests
// of a sphere against boxes, oriented boxes, discs, cylinders and cones and of two oriented
// boxes, the sphere and ray tests against the level geometry and model triangles, and the
// ray queries through the scene's entity grids. Also entity collision: gathering one mover's
// contacts with the entities and the level into its collision record, and pushing it out.
#pragma once

#include "core/math/xMath3.h"

#include <cstdint>

struct RpCollisionTriangle;
struct RpIntersection;
struct RpWorldSector;
struct xClumpCollBSPTree;
struct xClumpCollBSPTriangle;
struct xEnt;
struct xGrid;
struct xModelInstance;
struct xScene;
struct xSurface;

// Request and result bits of xCollis::flags.
enum : uint32_t {
    XCOLLIS_HIT = 0x1,
    // Written by the entity collision pass on the collected contact it chose.
    XCOLLIS_FLOOR_OR_CEILING = 0x2, // the wall step leaves it alone
    XCOLLIS_FLOOR = 0x4,
    XCOLLIS_CEILING = 0x8,
    XCOLLIS_INSIDE = 0x10,
    XCOLLIS_REQ_DIST = 0x100,
    XCOLLIS_REQ_NORM = 0x200,
    XCOLLIS_REQ_TOHIT = 0x400,
    XCOLLIS_REQ_DEPEN = 0x800,
    XCOLLIS_REQ_HDNG = 0x1000,
    XCOLLIS_REQ_TRI = 0x2000,    // model tests; they add XCOLLIS_REQ_TOHIT
    XCOLLIS_REQ_MARKED = 0x4000, // ray tests: only triangles with tree mark 0x08 count
    XCOLLIS_NOSTAND = 0x20000    // the triangle hit must not be stood on
};

// What a hit test found: the caller sets request bits, the test sets the hit bit and fills
// what was asked for.
struct xCollis {
    // Where on a triangle the contact lies: with corners V0, V1, V2 the point is
    // V0 + r * (Q - V0), Q = V1 + d * (V2 - V1); inside the triangle both lie in 0..1.
    struct tri_data {
        // Model hits: the triangle's index in the geometry's triangle list. Level hits: the
        // triangle's record number in its piece's collision tree.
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

// ---- Entity collision ------------------------------------------------------------------------

// The collision record of a mover. Slot 0 holds a copy of the contact taken as floor, slot 1
// of the one taken as ceiling, slots 2 to 5 are the player's direction slots, and the
// collectors fill slots 6 to 17 in the order they run; each [start, end) pair names the
// slots one kind of contact went to. Flag bytes: 0x02 statics, 0x04 dynamics, 0x08 NPCs,
// 0x20 the level; only these bits are acted on.
struct xEntCollis {
    uint8_t chk_flags; // what to collect
    uint8_t pen_flags; // what pushes the mover out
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
    // Called at the end of every pass that acted; may be null.
    void (*post_cb)(xEnt* ent, xScene* scene, float dt, xEntCollis* coll);
    // Non-zero when the contact with `other` pushes; null leaves it to the collision masks.
    int32_t (*depen_cb)(xEnt* ent, xEnt* other, xScene* scene, float dt, xCollis* coll);
};

// The steepest slope, from the vertical, that still counts as floor (radians).
extern float nsn_angle;

// The per-entity callback of the collectors, the scene's entity walks and the grid walk.
typedef xEnt* (*xEntCollCheckCallback)(xEnt* other, xScene* scene, void* data);

// The whole pass for a mover with a collision record and a motion frame (one without a model
// instance is left alone; one whose chk_flags hold none of 0x2E too): refreshes its bound
// and clears the slots, collects enemies (0x08, enemy grid), statics and dynamics (0x06, the
// main and oversize grids; one range for both) and the level (0x20), then pushes: onto a
// floor when it is not moving up, else down from a ceiling, then out of walls; post_cb last.
// A mover whose pen_flags hold both 0x02 and 0x04 is pushed by each static or dynamic wall
// contact twice.
void xEntCollide(xEnt* ent, xScene* scene, float dt);
// The bound-update callback at the frame's position, then every slot cleared (request bits
// all set, hit bit clear, no entity or model, dist 1e38) and next_slot and all ranges 6.
void xEntBeginCollide(xEnt* ent, xScene* scene, float dt);
// Calls post_cb when set; nothing else.
void xEntEndCollide(xEnt* ent, xScene* scene, float dt);
// The floor step: the nearest collected contact that may carry the mover (a floor within
// nsn_angle of level, a steeper one while the mover is not rising faster than the scene's
// gravity over dt allows, or a step ahead while it moves) is copied to slot 0; when it lies
// within the radius (the bound's for a sphere, else 0.7) it is marked 0x6, the mover rises
// by its depen.y (a step: 1.5 * dt up and depen's x and z across) and stops falling.
void xEntCollideFloor(xEnt* ent, xScene* scene, float dt);
// The wall step: enemy, dynamic, static and level contacts, each kind when pen_flags has
// it, that lie within the radius and were not taken as floor or ceiling move the mover by
// their depen, whose y is zeroed in the slot (an enemy contact pushing straight up keeps it).
void xEntCollideWalls(xEnt* ent, xScene* scene, float dt);

// Collects the contact of the mover `data` with `other` into the next slot and returns
// other, or returns null once slots 6 to 14 are all used. Skipped: other is the mover, its
// check mask lacks the mover's collision type, or it carries the mover's id (unless it is a
// boulder or of base type 89). The bounds are tested after their quick-cull codes. An
// enemy or player mover meets an entity of collision level 5 at its model's triangles
// (the collision model when it has one), one slot per contact up to slot 14. A sphere
// standing on top of a sphere entity with physics flag 0x20 gets a contact that lifts it
// straight onto it.
xEnt* xEntCollCheckOneEntNoDepen(xEnt* other, xScene* scene, void* data);
// cb(other, scene, ent) for the entities of the grid in the cell of the centre of ent's
// bound, the three neighbours of its quadrant and the oversize list whose quick-cull codes
// meet ent's; cb's result does not end the walk.
void xEntCollCheckOneGrid(xEnt* ent, xScene* scene, xEntCollCheckCallback cb, xGrid* grid);
// The collectors: each sets its range's start to next_slot before and its end after. The
// scene-list walks stop when cb returns null.
void xEntCollCheckNPCs(xEnt* ent, xScene* scene, xEntCollCheckCallback cb);
void xEntCollCheckDyns(xEnt* ent, xScene* scene, xEntCollCheckCallback cb);
void xEntCollCheckStats(xEnt* ent, xScene* scene, xEntCollCheckCallback cb);
void xEntCollCheckNPCsByGrid(xEnt* ent, xScene* scene, xEntCollCheckCallback cb);
// The main grid, then the oversize grid, into the static and the dynamic range alike.
void xEntCollCheckByGrid(xEnt* ent, xScene* scene, xEntCollCheckCallback cb);
// The level's contacts with the mover's sphere (a sphere bound's own; for a box or oriented
// box the sphere round its middle with radius 0.167 times the sum of its three edges; none
// for other bounds), as xSphereHitsEnv3 finds them, into the slots left.
void xEntCollCheckEnv(xEnt* ent, xScene* scene);

struct xEnv;
struct xGrid;
struct xQCData;
struct RpCollisionTriangle;

// ---- Sphere tests against the level geometry and models ------------------------------------
//
// Each measures a triangle with properSphereIsectTri. Level triangles are those the pieces'
// collision trees report for the sphere (only pieces whose box the sphere touches are
// asked); a hit's oid is the surface id of the triangle's material and tri.index its record
// number in the piece's tree. Model triangles are those the rendering kit reports for the
// sphere, measured in the model's own space; oid and tri.index are the triangle's number in
// the geometry. A model with animated collision (XMODEL_ANIMCOLL) is tested in the pose of
// its AnimCollVerts, refreshed first unless XMODEL_ANIMCOLL_FRESH says it is. The tests are
// not re-entrant: none may be started from another's callback.

// The nearest triangle into one record: clears the hit bit, starts `dist` at 1e38 and
// clears optr and mptr; takes a triangle nearer than `dist` and strictly within the radius
// (touching it is not enough), the first of equally near ones. dist is the distance from
// the centre to the triangle; norm (0x200) its normal, tohit (0x400) from the centre to its
// nearest point, depen (0x800) tohit * (1 - r / dist - 0.00001), hdng (0x1000) tohit
// normalised. A record whose flags are all 0 only asks whether any triangle is reported:
// the first one sets the hit bit, and dist and oid stay as they are. Returns the hit bit.
uint32_t xSphereHitsEnv(const xSphere* s, const xEnv* env, xCollis* coll);
// Up to `max` records: one floor-or-ceiling contact (steeper than 45 degrees) and up to two
// wall contacts in directions more than 45 degrees apart (or apart from opposite); a
// triangle at exactly the radius counts. A ceiling never replaces a floor, a floor always
// replaces a ceiling; otherwise the nearer stays, between equally near ones (within 0.001)
// the one whose normal points more upward. A wall nearer than both kept walls and within 45
// degrees of both merges them into one record; the records after the one given up move
// down, so the used records stay in the order they were opened. The first record's request
// bits govern all: dist, hdng (tohit / dist) and oid always, norm (0x200), tohit (0x400),
// depen (0x800) = hdng * (dist - r). Returns the number of records used; the query stops
// as soon as all `max` are. `ath` has no effect.
uint8_t xSphereHitsEnv3(const xSphere* s, const xEnv* env, xCollis* colls, uint8_t max, float ath);
// Six records by direction around `mat` (xCollideGetCollsIdxWithNormal; the record of a
// triangle of tree mark 0x10 gets XCOLLIS_NOSTAND, which only this test sets and never
// clears). The caller clears them beforehand (hit bit off, dist 1e38). A triangle at
// exactly the radius counts; in one slot the nearer stays, and of two within 0.001 of each
// other the later one replaces the kept one when its normal points less upward. Every
// record with its hit bit set then gets hdng = tohit / dist, depen = hdng * min(0, dist - r),
// and its normal turned to face the sphere. Returns how many of the six have the hit bit.
int32_t xSphereHitsEnv4(const xSphere* s, const xEnv* env, const xMat3x3* mat, xCollis* colls);
// xSphereHitsEnv against the model's triangles. Request 0x2000 (which adds 0x400) fills
// tri. Results come back in world space: tohit, depen and hdng through the root matrix,
// scale included (hdng is not normalised again); norm through it, then normalised; dist
// multiplied by the scale (the length of the root's right row), always.
uint32_t xSphereHitsModel(const xSphere* s, const xModelInstance* model, xCollis* coll);
// xSphereHitsEnv3 against the model's triangles (0x2000 on a record adds 0x400 to it). When
// the first record requests any of 0x100 to 0x1000, every record used is brought to world
// space: tri filled for a record requesting 0x2000, tohit and depen through the root matrix,
// hdng and norm through its normalised rows, dist multiplied by the scale; otherwise all
// stay in the model's units.
uint8_t xSphereHitsModel3(const xSphere* s, const xModelInstance* model, xCollis* colls,
                          uint8_t max, float ath);

// 1 while a level-geometry query runs, else 0; `sCollidingTree` is then the tree whose
// record numbers the reported triangles' indices are, through which the shared callbacks
// read a triangle's material.
extern int32_t sCollidingJSP;
extern const xClumpCollBSPTree* sCollidingTree;
// The single-record callback of a sphere query against level triangles (data: the xCollis),
// as xSphereHitsEnv uses it: with flags 0 the record only learns that a triangle was
// reported; otherwise the nearest triangle within the radius is kept with what the request
// bits ask for.
RpCollisionTriangle* sphereHitsEnvCB(RpIntersection* query, RpWorldSector* sector,
                                     RpCollisionTriangle* tri, float distance, void* data);

// The sphere against one triangle (unit normal, corners in the kit's record). `dist` holds
// a starting value on entry (callers pass 1e38). Centre over the face: dist = the distance
// to the plane, tohit the perpendicular from the centre. Otherwise the nearest point of the
// edges nearer than both the radius and the starting value: dist its distance, tohit the
// vector to it; when there is none, dist = the starting value (infinity for 1e38, whose
// square overflows) and tohit stays the perpendicular.
void properSphereIsectTri(const xVec3* centre, float radius, xVec3* tohit, float* dist,
                          RpCollisionTriangle* tri);
// Whether p, taken to lie in the plane of the triangle, lies inside it (crossing count in
// the plane of the normal's two smaller axes).
bool PointWithinTriangle(xVec3* p, xVec3** corners, xVec3* normal);

// ---- Ray tests ------------------------------------------------------------------------------
//
// The level and model tests cast the ray's segment: from origin + dir * min_t (with
// XRAY3_USE_MIN) to dir * (max_t - min_t) beyond (with XRAY3_USE_MAX; max_t alone without
// the minimum), or one direction-length from the start without XRAY3_USE_MAX. dist counts
// along the ray from its origin in direction-lengths; the nearest triangle wins, the first
// of equally near ones.

// The level geometry of every piece whose box the ray meets (or starts in): clears the hit
// bit and starts dist at 1e38. On a hit: oid = the triangle's surface id, tri.index its tree
// record, norm (0x200) its normal, and XCOLLIS_NOSTAND set or cleared by its tree mark 0x10.
// With request 0x4000 only triangles of tree mark 0x08 count. Returns the hit bit.
uint32_t xRayHitsEnv(const xRay3* ray, const xEnv* env, xCollis* coll);
// The model's triangles, met from either side: clears the hit bit, starts dist at 1e38.
// oid and tri.index = the triangle's number; norm (0x200) is its normal in the model's own
// space, written only for a triangle the ray meets from its front (one met from behind
// leaves norm as it was). Request 0x2000 (which adds 0x400) fills tri. A miss leaves dist
// at 1e38 times the model's scale. Returns the hit bit.
uint32_t xRayHitsModel(const xRay3* ray, const xModelInstance* model, xCollis* coll);
// Yes or no: the ray's range meets the box or starts in it.
uint32_t xRayHitsBoxFast(const xRay3* ray, const xBox* box);
// Yes or no: the origin lies in or on the sphere, or the ray, running toward the centre,
// comes within the radius (a tangent counts) and, with XRAY3_USE_MAX, the sphere is not
// beyond max_t. The minimum is not used.
uint32_t xRayHitsSphereFast(const xRay3* ray, const xSphere* sphere);

// ---- Ray queries through the scene ----------------------------------------------------------

// The per-entity test of a grid walk along a ray.
typedef void (*xRayHitsGridCallback)(xScene* scene, xRay3* ray, xQCData* code, xEnt* ent,
                                     void* data);

// The nearest hit among the entities of the main, oversize and enemy grids (their bounds;
// entities with check mask 0 never) and the level geometry. dist from 1e38; the hit bit set
// when something was hit, cleared otherwise. An entity hit sets oid (its id), optr and mptr,
// a level hit oid (the surface id) with optr and mptr null; of two at one distance the
// first found stays. With a hit and request 0x200, norm = the level's normal whenever the
// level was hit (even behind a nearer entity); otherwise norm is left as it was.
void xRayHitsScene(xScene* scene, xRay3* ray, xCollis* c);
// The nearest surface a falling stackable enemy can land on: as xRayHitsScene, never norm,
// leaving out enemies and rolling boulders; an entity colliding by its model's triangles
// (collision level 5) is hit where its triangles are.
void xRayHitsTikiLandableScene(xScene* scene, xRay3* ray, xCollis* c);
// The two queries' per-entity tests (data: the result record).
void xRayHitsEnt(xScene* scene, xRay3* ray, xQCData* code, xEnt* ent, void* data);
void xRayHitsTikiLandableEnt(xScene* scene, xRay3* ray, xQCData* code, xEnt* ent, void* data);
// The nearest entity or level hit along the ray, among the entities filed in the main and
// oversize grids (`types` 0x02 or 0x04) and the enemy grid (0x08), and the level geometry
// (0x20). `chk` is matched against each entity's check mask, `types` against its collision
// type; with request 0x4000 only entities whose flags & 0x85 are 1, or whose surface the game
// marks for it, count. An entity colliding by its model's triangles (collision level 5)
// must be hit there. The record of the nearest hit is copied whole (an entity's with its
// id, optr and mptr; the level's with optr and mptr null); of two entities at one distance
// the one found last wins. Clears the hit bit, adds request 0x100 and starts dist at 1e38.
void xRayHitsSceneFlags(xScene* scene, xRay3* ray, xCollis* c, uint8_t chk, uint8_t types);
// Calls cb for every entity whose quick-cull code overlaps `code` (null: every entity) in the
// grid's cells along the ray, then on its oversize list. Row by row in z, each row's cells
// from where the ray enters it to where it leaves, widened by a row or a column wherever the
// ray ends or passes within a quarter cell of its border. Sets XRAY3_USE_MIN and
// XRAY3_USE_MAX in the caller's ray, and a dir.z within 0.00001 of 0 becomes 0.00001 with
// its sign (0 counting as positive).
void xRayHitsGrid(xGrid* grid, xScene* scene, xRay3* ray, xRayHitsGridCallback cb, xQCData* code,
                  void* data);

// ---- Direction slots ----------------------------------------------------------------------

// The six slots of an environment hit around an orientation (rows right, up, at).
enum : uint32_t {
    XCOLLIS_SLOT_FLOOR = 0,
    XCOLLIS_SLOT_CEILING = 1,
    XCOLLIS_SLOT_AHEAD = 2,
    XCOLLIS_SLOT_RIGHT = 3,
    XCOLLIS_SLOT_BEHIND = 4,
    XCOLLIS_SLOT_LEFT = 5
};

// What the slot rule needs of the game, registered from above.
struct xCollideGameHooks {
    // Non-zero when the surface may be stood on. Missing: every surface may.
    uint32_t (*surfaceStandOn)(const xSurface* surf);
    // Non-zero when rays asking only for marked triangles (request 0x4000) take entities of
    // this surface whatever their flags. Missing: none.
    uint32_t (*surfaceRayMark)(const xSurface* surf);
    // Non-zero when entities of this surface offer their model's triangles to the
    // nearest-floor search. Missing: none do.
    uint32_t (*surfaceFloor)(const xSurface* surf);
};
void xCollideSetGameHooks(const xCollideGameHooks& hooks);
const xCollideGameHooks& xCollideGetGameHooks();

// The slot of a hit whose to-hit vector is `tohit`: floor or ceiling when the hit is
// steeper than 45 degrees, its triangle is not marked XCOLLIS_NOSTAND and the surface of the
// entity hit (if any) may be stood on; else by quadrant in the horizontal plane. Reads the
// record's flags, optr and mptr only.
uint32_t xCollideGetCollsIdx(const xCollis* coll, const xVec3* tohit, const xMat3x3* mat);
// The same with the hit's normal as a second witness: a floor or ceiling needs a steep
// normal too, and the normal's sign decides between the two.
uint32_t xCollideGetCollsIdxWithNormal(const xCollis* coll, const xVec3* tohit, const xVec3* normal,
                                       const xMat3x3* mat);

// ---- Triangle data --------------------------------------------------------------------------

// Fills r and d of tri for its triangle (index already set), the contact being where the
// line centre + t * dir (model space) meets the triangle's plane; a line parallel to the
// plane gives the first corner (r = d = 0). The corners come from the instance's
// AnimCollVerts when it has them, else from the geometry's rest positions. A triangle the
// geometry does not have gives r = d = 0.
void xCollideCalcTri(xCollis::tri_data& tri, const xModelInstance& model, const xVec3& centre,
                     const xVec3& dir);
// The world position of the stored contact on the model in its present pose (corners as
// above, placed by the root matrix), so a point of an animated model can be followed. The
// first corner when the triangle has collapsed; the model's position for a triangle the
// geometry does not have.
xVec3 xCollisTriHit(const xCollis::tri_data& tri, const xModelInstance& model);

// ---- Primitive shape tests ------------------------------------------------------------------
//
// Tests with a record fill what its request bits ask for (XCOLLIS_REQ_*) and say on their
// line when they clear the hit bit.

// A sphere against a box: true when they touch (a centre in the box always does).
bool xSphereHitsBox(const xVec3& centre, float r, const xBox& box);
// The same into a record: on a miss the hit bit is cleared. On a hit: XCOLLIS_INSIDE when the
// centre lies in the box (never cleared here); dist = the centre's distance to the box
// (outside) or to the box's middle (inside); tohit = from the centre to the nearest point
// of the box (outside) or from the box's middle to the centre (inside); depen moves the
// sphere out (outside: its length the overlap; inside: the unit vector toward the box's
// middle; zero at the very middle); hdng = tohit normalised ((0, 1, 0) for a zero vector),
// norm = -hdng.
uint32_t xSphereHitsBox(const xSphere* s, const xBox* box, xCollis* c);
// The same test.
uint32_t xBoxHitsSphere(const xBox* box, const xSphere* s, xCollis* c);
// A sphere against the box placed by m, whose rows may carry a scale each: the test above in
// the box's frame, with the vectors asked for turned back into world directions.
uint32_t xSphereHitsOBB_nu(const xSphere* s, const xBox* box, const xMat4x3* m, xCollis* c);
// A sphere against the horizontal disc of radius R around c.
bool xSphereHitsVCircle(const xVec3& centre, float r, const xVec3& c, float R);
// A sphere against the vertical cylinder of radius R spanning top.y - H to top.y.
bool xSphereHitsVCylinder(const xVec3& centre, float r, const xVec3& top, float R, float H);
// A sphere against a vertical cylinder spanning cyl.center.y - h to + h. A miss leaves the
// record as it is, hit bit included. On a hit: norm = the horizontal direction from the
// cylinder's axis to the sphere ((0, 0, 0) when they share an axis); dist = the horizontal
// overlap (also on XCOLLIS_REQ_DIST); tohit = norm * (dist - the sphere's section radius),
// its y then h when the sphere's centre lies below the cylinder and -h when above it;
// depen = -norm * dist.
uint32_t xSphereHitsVCylinder(const xSphere* s, const xCylinder* cyl, xCollis* c);
// The same from the cylinder's side: norm points from the sphere to the axis, and tohit
// uses the cylinder's radius.
uint32_t xCylinderHitsSphere(const xCylinder* cyl, const xSphere* s, xCollis* c);
// A sphere against the cone frustum between the disc of radius rA around A and the disc of
// radius rB around B, both square to A-B. A frustum of no length is never hit.
bool xSphereHitsCone(const xVec3& centre, float r, const xVec3& A, float rA, const xVec3& B,
                     float rB);
// Two oriented boxes, each placed by its matrix (rows may carry scale): non-zero when they
// overlap, touching included.
int32_t Mgc_BoxBoxTest(const xBox* a, const xMat4x3* ma, const xBox* b, const xMat4x3* mb);
bool xOBBHitsOBB(const xBox& a, const xMat4x3& ma, const xBox& b, const xMat4x3& mb);
// A world box against the box placed by m: sets or clears the hit bit, nothing else.
uint32_t xBoxHitsObb(const xBox* box, const xBox* obox, const xMat4x3* m, xCollis* c);

// ---- Nearest floor ------------------------------------------------------------------------
//
// The walkable triangle nearest to the middle of a search box, among the level geometry and
// the model triangles of nearby entities (the player's ledge search). Not re-entrant.

// The query and its result.
struct xNearFloorPoly {
    xBox box;     // in: the search box (upper corner, lower corner), world space
    xVec3 center; // out: the box's middle, from which distances are measured
    xVec3 dir;    // in: the preferred horizontal direction; only x and z count
    // in: the least cosine between dir and the horizontal way from center to the nearest
    // point; 0 or less takes any way.
    float facing_cos;
    float min_normal_y; // in: triangles whose world normal has a smaller y are no floor
    xVec3 vert[3];      // out: the triangle's corners, world space
    // out: from center to the nearest point; 0 when center lies over or under the triangle.
    float dist;
    xVec3 nearest;      // out: the nearest point of the triangle's edges (not written for 0)
    int32_t vert_index; // out: 0..2 when the nearest point is a corner, else -1
    int32_t edge_index; // out: 0..2 inside edge i (corner i to the next one), else -1
    uint32_t matid;     // out: the level's surface id, or the model triangle's number
    xEnt* optr;         // out: the entity whose model it is; null for the level
    xModelInstance* mptr;
};

// 1 when a triangle was found (the out fields hold it); 0 leaves dist at 1e38 and vert,
// nearest and the indices as they were. `types` picks the sources (0x02 or 0x04 the main
// and oversize grids, and then the grabbable grid whatever chk and types say; 0x20 the
// level) and, like `chk`, filters the grids' entities: types against an entity's collision
// type, chk against its check mask (0: no filter). An entity offers its model's triangles
// only when its surface says so (xCollideGameHooks::surfaceFloor), its bound meets the box
// and it collides by its model's triangles (collision level 5). A triangle qualifies when
// its normal's y is at least min_normal_y and, with facing_cos above 0, its nearest point
// lies that way; level triangles of tree mark 0x10 and triangles with an edge shorter than
// 0.001 never do. A triangle center lies over or under is taken at distance 0 and ends the
// search of its source. Earlier hits are replaced then; otherwise only a strictly nearer one
// replaces the one held.
uint32_t xSceneNearestFloorPoly(xScene* scene, xNearFloorPoly* nfp, uint8_t chk, uint8_t types);
// The search's per-entity test on a grid walk (data: the query); never stops the walk.
int gridNearestFloorCB(xEnt* ent, void* nfp);
// The per-triangle rule for level triangles, model triangles (placed in the world by the
// entity's root matrix and cut by the search box first) and both alike.
RpCollisionTriangle* sectorNearestFloorCB(RpIntersection* query, RpWorldSector* sector,
                                          RpCollisionTriangle* tri, float distance, void* nfp);
RpCollisionTriangle* boxNearestFloorCB(RpIntersection* query, RpCollisionTriangle* tri,
                                       float distance, void* nfp);
RpCollisionTriangle* nearestFloorCB(RpIntersection* query, RpCollisionTriangle* tri, float distance,
                                    void* nfp);
// 1 when the triangle (three corners) and the box overlap; touching counts.
uint32_t Mgc_TriBoxTest(xVec3* corners, xBox* box);

// ---- Parabolas against the level ----------------------------------------------------------

// A throw under gravity: p(t) = initPos + initVel t - (0, gravity t^2 / 2, 0).
struct xParabola {
    xVec3 initPos;
    xVec3 initVel;
    float gravity; // positive pulls toward -y
    float minTime; // the window tested
    float maxTime;
};

// The first time in [minTime, maxTime) at which the arc meets a level triangle: 1 with the
// hit bit, dist = that time, norm = the triangle's unit normal and oid = its surface id;
// otherwise 0 (hit bit clear, dist 1e38). The record's flags are cleared first. A window
// that is empty or inverted returns 0 and leaves the record untouched. Triangles are met
// only where they cross the arc's vertical plane (x = initPos.x for a vertical throw);
// corners on the plane count as behind it.
uint32_t xParabolaHitsEnv(xParabola* p, const xEnv* env, xCollis* coll);
// The collision tree's leaf callback of that test (block: its query); always 1.
int xParabolaEnvCB(xClumpCollBSPTriangle* first, void* block);
// Makes time t the new time 0: the old p(t) and v(t) become the start, the window moves by -t.
void xParabolaRecenter(xParabola* p, float t);
