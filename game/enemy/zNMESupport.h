// Services for enemy code: the pools it shares with the hazards and the bosses, what an enemy
// aims at (NMETarget) with its geometric questions, the position and bound of any scene object,
// and the laser beam the zapper's gun and its cutscenes draw (NMELaser).
#pragma once

#include "core/collision/xCollide.h"
#include "core/fx/xShadow.h"
#include "core/fx/xShadowSimple.h"
#include "core/math/xVec3.h"

#include <cstdint>

// The shared pools: 256 parabolas, 64 simple shadow caches and 4 projected shadow caches. A
// slot is free while its in-use byte is 0; a reserve takes the first free slot in index order,
// zeroed; a release clears its byte. The support module "MSUP" frees them all when a scene is
// prepared or reset.
constexpr int32_t NMEC_PARABOLA_COUNT = 256;
constexpr int32_t NMEC_SIMPSHADOW_COUNT = 64;
constexpr int32_t NMEC_SHADCACHE_COUNT = 4;

extern xParabola g_parabPool[NMEC_PARABOLA_COUNT];
extern uint8_t g_parabInUseFlags[NMEC_PARABOLA_COUNT];
extern xShadowSimpleCache g_simpShads[NMEC_SIMPSHADOW_COUNT];
extern uint8_t g_simpShadsInUseFlags[NMEC_SIMPSHADOW_COUNT];
extern xShadowCache g_shadCaches[NMEC_SHADCACHE_COUNT];
extern uint8_t g_shadCachesInUseFlags[NMEC_SHADCACHE_COUNT];

// The first free parabola, zeroed; null when all are taken.
xParabola* NMEC_ParabolaReserve();
// A pointer that is not one of the pool's changes nothing.
void NMEC_ParabolaRelease(xParabola* p);
// The first free simple shadow cache, zeroed, flags 0x000B; null when all are taken.
xShadowSimpleCache* NMEC_SimpShadowCacheReserve();
void NMEC_SimpShadowCacheRelease(xShadowSimpleCache* cache);
// The first free projected shadow cache, zeroed; null when all are taken.
xShadowCache* NMEC_ShadowCacheReserve();
void NMEC_ShadowCacheRelease(xShadowCache* cache);
// Marks every slot of the three pools free.
void NMEC_SharedPoolsReset();

struct xBase;
struct xBound;
struct xCollis;
struct zMovePoint;
struct RwRaster;

// The position of an object whose kind places it: the model position of the entity kinds of
// base types 3, 4, 6, 11, 12, 15, 18, 23, 24, 27, 43 and 47, the game camera's for the camera
// kind (7); 1 then. Any other object answers 0 and leaves out as it was. The kind row decides,
// never the base-type byte, which is data.
int32_t NMEC_pos_ofBase(const xBase* obj, xVec3* out);
// Copies the bound of an object of those entity kinds and answers 1; 0 for any other.
int32_t NMEC_bnd_ofBase(const xBase* obj, xBound* out);
// Sphere: strictly inside; box: on or inside; other shapes: never. The collision record, when
// given, takes the answer in its flags (bit 0x1).
int32_t NMEC_PointInBound(const xVec3* p, const xBound* bound, xCollis* coll);
// Whether the bound touches the object's bound; false for an object without one.
int32_t NMEC_chk_hitBase(xBase* obj, xBound* bound, xCollis* coll);

// Something an enemy may aim at.
enum en_nmetgt : int32_t {
    NME_TGT_NONE = 0,
    NME_TGT_PLAYER = 1,
    NME_TGT_BASE = 2,
    NME_TGT_BASE_NOHIT = 3, // an object that a ray hitting it does not count as reaching
    NME_TGT_POINT = 4,
    NME_TGT_MVPT = 5,
};

struct NMETarget {
    int32_t kind = NME_TGT_NONE; // en_nmetgt; any other value behaves as none
    union {
        xBase* base; // kinds 1-3 (the player's entity base for kind 1)
        xVec3 pos;   // kind 4
        zMovePoint* mvpt;
    } what = {};

    void TargetSet(xBase* obj, int32_t isPlayer);
    void TargetSet(const xVec3* pt);
    void TargetSet(zMovePoint* mp);
    void TargetClear() { kind = NME_TGT_NONE; }

    // Writes the target's position; a target without one leaves out as it was.
    void PosGet(xVec3* out);
    // The same; the time is not used.
    void PosProjected(xVec3* out, float time);
    // out = target - from (y 0 when flat); answers out's squared length. A target without a
    // position is taken at from.
    float DirVecGet(xVec3* out, const xVec3* from, int32_t flat);
    // The unit direction from from to the target; answers the distance. At the point itself:
    // +Y and 1.
    float DirGet(xVec3* out, const xVec3* from, int32_t flat);
    // Every test below answers false for a target without a position.
    // The (flat) distance strictly below range.
    bool InRange(const xVec3* from, float range, int32_t flat);
    // Height relative to from in [bottom, bottom + height], 3D distance at most radius.
    bool InCylinder(const xVec3* from, float radius, float height, float bottom);
    // The cylinder, and for an angle above 0 within the horizontal wedge of that full angle
    // around facing.
    bool InWedge(const xVec3* from, float radius, float height, float bottom, const xVec3* facing,
                 float angle);
    // Nothing in the scene blocks the way within dist; a hit on the target itself counts as
    // reaching it for kinds 1 and 2.
    bool HaveLOS(const xVec3* from, float dist, xCollis* coll);
    // The bound touches the target.
    bool HitByBound(xBound* bound, xCollis* coll);

  private:
    // The target's position into out; false (out untouched) without one.
    bool Where(xVec3* out);
};

// A laser beam between two points, two crossed textured strips.
struct NMELaser {
    RwRaster* rast_laser = nullptr;
    float wid_start = 0.0f; // half-widths at the first and the second point
    float wid_end = 0.0f;
    uint32_t unused08[2] = {};
    uint8_t rgba_start[4] = {};
    uint8_t rgba_end[4] = {};
    uint32_t flg_laser = 0; // NME_LASER_*
    uint32_t unused1C = 0;
    float uv_scroll = 0.0f; // added to the texture's v (the owner animates it)

    void Render(const xVec3* a, const xVec3* b);
};

// The strip buffer every laser shares: two strips of 14 vertices (the side axis, then the
// normal), as the last Render left them.
struct RwIm3DVertex;
const RwIm3DVertex* NMELaser_StripVerts();

enum : uint32_t {
    NME_LASER_OPAQUE = 0x1,  // an opaque pre-pass
    NME_LASER_GLOW = 0x2,    // the glow pass
    NME_LASER_NOZTEST = 0x4, // no depth test
    NME_LASER_NOZWRITE = 0x8 // no depth write
};
