// Collision results and the tests that fill them: the direction slots of an environment
// hit, the triangle data that finds a contact on a moving model again, and the closed-form
// tests of a sphere against boxes, oriented boxes, discs, cylinders and cones, and of two
// oriented boxes. Also the entity collision record, rays and the scene ray query the entity
// code needs; of those the entity collision pass, the level geometry and the model
// triangles still stand in with the least that lets entities run.
#pragma once

#include "core/math/xMath3.h"

#include <cstdint>

struct xEnt;
struct xModelInstance;
struct xScene;
struct xSurface;

// Request and result bits of xCollis::flags.
enum : uint32_t {
    XCOLLIS_HIT = 0x1,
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
};
void xCollideSetGameHooks(const xCollideGameHooks& hooks);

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
