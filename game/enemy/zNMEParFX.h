// The enemies' particle effects ("NPAR"): 41 numbered particle kinds, each a family's update
// rule, a look (blends and texture) and a tank format. A kind goes live in a scene when a user
// first invites it; that registers one particle-batch system, whose blocks hold the family's
// fixed-size records. Emitters are constant tuning records with static storage; a particle
// keeps a 32-bit handle to the emitter that made it and reads its tuning from there.
#pragma once

#include "core/math/xMath3.h"
#include "core/math/xVec3.h"
#include "core/particle/xParticleBatch.h"
#include "game/enemy/zNMECentral.h"

#include <cstdint>

struct xAntennaSparkSettings;

enum en_npartyp : int32_t {
    NPAR_TYP_UNKNOWN = 0,
    NPAR_TYP_DUMMY = 1,
    NPAR_TYP_DUST = 2,
    NPAR_TYP_HEAT = 3,
    NPAR_TYP_NUKE = 4,
    NPAR_TYP_TARTAR_DESERT = 5,
    NPAR_TYP_TARTAR_TRENCH = 6,
    NPAR_TYP_TARTAR_JUNK = 7,
    NPAR_TYP_FOGBREATH = 8,
    NPAR_TYP_POPGAS = 9,
    NPAR_TYP_PLASMA = 12,
    NPAR_TYP_ENERGY = 13,
    NPAR_TYP_MUZZLE = 14,
    NPAR_TYP_CLOUDS = 15,
    NPAR_TYP_EXHAUST = 16,
    NPAR_TYP_HEATED = 17,
    NPAR_TYP_NOTES = 18,
    NPAR_TYP_NOTESUPGRADE = 19,
    NPAR_TYP_RKO = 20,
    NPAR_TYP_JETFLAME = 21,
    NPAR_TYP_JETSMOKE = 22,
    NPAR_TYP_SEASPRAY = 23,
    NPAR_TYP_SEASPLASH = 24,
    NPAR_TYP_SEAMIST = 25,
    NPAR_TYP_SEAFOG = 26,
    NPAR_TYP_SEAFOG_NOROT = 27,
    NPAR_TYP_SEASPARKLE = 28,
    NPAR_TYP_SEAFOAM = 29,
    NPAR_TYP_SEARAINBOW = 30,
    NPAR_TYP_RAIN = 31,
    NPAR_TYP_SPAWNRINGS = 32,
    NPAR_TYP_MACHRINGS = 33,
    NPAR_TYP_RINGS = 34,
    NPAR_TYP_SOLID = 35,
    NPAR_TYP_COLORS = 36,
    NPAR_TYP_SPARKY = 37,
    NPAR_TYP_FOUNTAIN = 38,
};
constexpr int32_t NPAR_TYP_COUNT = 41;

struct NPARMgmt;

// A kind's constant description.
struct NPARSysInfo {
    // Fills the batch-system description for the slot.
    void (*sysinit)(NPARMgmt* mgmt, xParticleBatchSystem* sys);
    void (*tweaks)();    // never called
    const char* texture; // an asset name; null: no texture
    int32_t word;        // 2 in every row, never read
};

// A kind's slot for the current scene; live while `info` is set.
struct NPARMgmt {
    en_npartyp typ_npar;
    int32_t sys_handle; // the particle-batch system
    int32_t word;
    const NPARSysInfo* info;
    RwTexture* texture;
    void** user; // stored, never read
    uint8_t flg_npar;
};

extern NPARMgmt g_npar_mgmt[NPAR_TYP_COUNT];
extern const NPARSysInfo* g_npar_info[NPAR_TYP_COUNT]; // null for 0, 10, 11, 39 and 40

// Texture-atlas cells: cell i = row * n + column of an n-by-n sheet.
struct NPARUVCell {
    float umin, vmin, umax, vmax;
};
extern NPARUVCell uv_cell_2x2[4];
extern NPARUVCell uv_cell_3x3[9];
extern NPARUVCell uv_cell_4x4[16];

// The module "NPAR": its scene prepare and finish empty every slot (and the emitter handles),
// since the particle batches forget their systems with the scene.
class zMODParFX : public zModule {
  public:
    void ScenePrepare() override;
    void SceneFinish() override;
};

// Program start (the central start-up, after "MSUP"): appends "NPAR" and registers the kinds.
void zNMEParFX_Startup();
// Fills the atlas cells and the kind table.
void zNMEParFX_RegisterTypes();
// The kind's slot, set up for this scene on the first call: its texture found by name (a
// texture asset only; else null), its batch system registered. A kind without a record (0,
// 10, 11, 39, 40) gives its slot untouched (info null), one outside 0..40 an empty slot of
// its own; emissions of either do nothing.
NPARMgmt* zNMEParFX_PartyInvite(en_npartyp kind, void** user, int32_t unused);
inline NPARMgmt* zNMEParFX_PartyInvite(int32_t kind, void** user, int32_t unused) {
    return zNMEParFX_PartyInvite(static_cast<en_npartyp>(kind), user, unused);
}

// ---- The shared parts of the families -----------------------------------------------------

// A key of a life curve (the sparks', exhaust's and rings' keys share it).
struct NPARCurve {
    float time; // life fraction; keys sorted, the first at 0, the last at 1
    uint8_t r, g, b, a;
    float scale;
};
static_assert(sizeof(NPARCurve) == 12, "a curve key is 12 bytes");
using SparkyCurve = NPARCurve;
using ExhaustCurve = NPARCurve;

// The curve at t (clamped to 0..1) into `out`, starting from `hint` (the pair found last time,
// or -1); returns the pair's index, -1 past the last key.
int32_t NPAR_EvalCurve(const NPARCurve* keys, int32_t count, float t, NPARCurve* out,
                       int32_t linear, int32_t hint);

// Emitter handles: what a 64-byte record keeps of its emitter. 0 is no emitter; a full table
// (128 emitters a scene) gives 0 and the emission does nothing.
enum : int32_t {
    NPAR_FAMILY_SPARKY = 1,
    NPAR_FAMILY_EXHAUST = 2,
    NPAR_FAMILY_DUMMY = 3,
    NPAR_FAMILY_PUFF = 4,
    NPAR_FAMILY_POPGAS = 5,
    NPAR_FAMILY_PLASMA = 6,
    NPAR_FAMILY_ORIENT = 7,
    NPAR_FAMILY_FOG = 8,
};
uint32_t NPAR_EmitterHandle(const void* emitter, int32_t family);
// The emitter of a handle, or null when it names none of that family.
const void* NPAR_EmitterOf(uint32_t handle, int32_t family);

// The random fractions of the emitters: the game's generator, times 2^-32.
float NPAR_Random();

// ---- Sparks (kinds 25, 31, 35 to 38) ------------------------------------------------------

struct SparkyEmitter {
    en_npartyp kind;
    int8_t contact; // the particles may hurt the player
    int8_t linear;  // linear curve; else the smooth step
    float gravity;
    float drag;
    float width;
    float length;
    float contact_radius;
    float contact_lo, contact_hi; // life fractions
    uint8_t vis_threshold;
    float life_base, life_range;
    int32_t count_base, count_range;
    float radius_base, radius_range;
    float axial_base, axial_range;
    float radial_base, radial_range;
    float axial_acc, radial_acc;
    xVec3 wind;
    const SparkyCurve* keys;
    int32_t key_count;
    float alpha_scale;
    float size_scale;

    // `count` particles (0 or less: the emitter's count) at pos, moving with vel.
    void EmitInDir(const xVec3* pos, const xVec3* vel, int32_t count) const;
    // A ring of `count` around a unit axis, each in its own sector; radius -10000 or less
    // takes the emitter's radius.
    void EmitRing(const xVec3* centre, const xVec3* axis, float radius, float speedScale,
                  int32_t count) const;
    // EmitRing with the emitter's radius and count; the float has no effect.
    void EmitOnAxis(const xVec3* centre, const xVec3* axis, float unused) const;
    // Drops spread along from..to, each pushed out sideways; `vel` (may be null) added.
    void KorSeaItRain(const xVec3* from, const xVec3* to, const xVec3* vel, float radius,
                      float speedScale, int32_t count) const;
    int32_t EvalCurve(float t, SparkyCurve* out, int32_t linear, int32_t hint) const;
};

// A spark (64 bytes in the batch blocks).
struct SparkyPar {
    xVec3 pos;
    float size; // culling radius
    xVec3 vel;
    uint32_t emitter; // handle
    float lifetime;
    float remain;
    float birth_r;
    int8_t hint;
    uint8_t grid, cell, spare;
    xVec3 acc;
    uint32_t spare2;
};
static_assert(sizeof(SparkyPar) == 64, "a spark record is 64 bytes");

namespace Sparky {
void SparkySysInit_Glow(NPARMgmt* mgmt, xParticleBatchSystem* sys);
void SparkySysInit_Hot(NPARMgmt* mgmt, xParticleBatchSystem* sys);
void SparkySysInit_Dull(NPARMgmt* mgmt, xParticleBatchSystem* sys);
void SparkySysTweaks();
int32_t SparkySysUpdate(uint8_t* records, int32_t count, ptank_pool& pool, void* context, float dt);
} // namespace Sparky

// ---- Exhaust (kinds 15 to 19, 21 to 24, 26 to 28) -------------------------------------------

struct ExhaustEmitter {
    en_npartyp kind;
    int8_t contact;
    int8_t linear;
    float gravity;
    float drag;
    float spin; // radians a second, the fastest
    float width, height;
    float contact_radius;
    float contact_lo, contact_hi;
    uint8_t vis_threshold;
    float life_base, life_range;
    int32_t count_base, count_range;
    float radius_base, radius_range;
    float axial_base, axial_range;
    float radial_base, radial_range;
    float axial_acc, radial_acc;
    xVec3 wind;
    const ExhaustCurve* keys;
    int32_t key_count;
    float alpha_scale;
    float size_scale;

    // A ring around a unit axis: radius -10000 or less and count 0 or less take the
    // emitter's; `add` (may be null) is added to every velocity.
    void EmitRing(const xVec3* centre, const xVec3* axis, float radius, float velScale,
                  int32_t count, const xVec3* add) const;
    void EmitOnAxis(const xVec3* centre, const xVec3* axis, float unused) const;
    // A horizontal ring spread evenly from start to end, each particle in its own stretch.
    void EmitLineUp(const xVec3* start, const xVec3* end, const xVec3* add, float velScale,
                    int32_t count, float radius) const;
    int32_t EvalCurve(float t, ExhaustCurve* out, int32_t linear, int32_t hint) const;
};

struct ExhaustPar {
    xVec3 pos;
    float radius;
    xVec3 vel;
    uint32_t emitter; // handle; 0 is a dead record
    float lifetime;
    float remain;
    float birth_r;
    float angle;
    xVec3 acc;
    int8_t hint;
    uint8_t grid, cell, spare;
};
static_assert(sizeof(ExhaustPar) == 64, "an exhaust record is 64 bytes");

namespace Exhaust {
void ExhaustSysInit_Glow(NPARMgmt* mgmt, xParticleBatchSystem* sys);
void ExhaustSysInit_Hot(NPARMgmt* mgmt, xParticleBatchSystem* sys);
void ExhaustSysInit_Dull(NPARMgmt* mgmt, xParticleBatchSystem* sys);
void ExhaustSysInit_noRot_Dull(NPARMgmt* mgmt, xParticleBatchSystem* sys);
void ExhaustSysTweaks();
int32_t ExhaustSysUpdate(uint8_t* records, int32_t count, ptank_pool& pool, void* context,
                         float dt);
int32_t ExhaustSysUpdate_noRot(uint8_t* records, int32_t count, ptank_pool& pool, void* context,
                               float dt);
} // namespace Exhaust

// ---- The dummy kind (1): nothing emits it ---------------------------------------------------

namespace DUMMY_NAMESPACE {
struct DummyDesc {
    uint8_t colour[4]; // its alpha is used
    float birth_size;
    float mid_size;
    xVec3 acc;
    uint8_t contact;
};
struct DummyPar {
    xVec3 pos;
    float size;
    xVec3 vel;
    uint32_t desc; // handle
    float remain;
    float lifetime;
    float acc_factor;
    uint8_t colour[4];
    uint8_t misc[4]; // [2]: damping percentage
    float angle;
    float spin;
};
static_assert(sizeof(DummyPar) == 60, "a dummy record is 60 bytes");
void DUMMY_PREFIXSysInit(NPARMgmt* mgmt, xParticleBatchSystem* sys);
void DUMMY_PREFIXSysTweaks();
int32_t DUMMY_PREFIXSysUpdate(uint8_t* records, int32_t count, ptank_pool& pool, void* context,
                              float dt);
} // namespace DUMMY_NAMESPACE

// ---- Puffs, gas, plasma and fog breath: one 64-byte record ------------------------------------
// They swell from the end size to the peak size at mid-life and back, fade in and out, spin,
// and keep `retention` percent of their speed each frame (whatever the frame time).

struct PuffPar {
    xVec3 pos;
    float size;
    xVec3 vel;
    uint32_t emitter; // handle; 0 is a dead record
    float remain;
    float lifetime;
    float birth_r;
    uint8_t colour[4]; // the alpha byte (plasma: every byte) is rewritten each frame
    float rotation;
    float spin; // radians a second
    uint8_t grid, cell;
    uint8_t retention; // percent a frame
    uint8_t spare;
    uint32_t spare2;
};
static_assert(sizeof(PuffPar) == 64, "a puff record is 64 bytes");
using PopGasPar = PuffPar;
using PlasmaPar = PuffPar;
using FogBreathPar = PuffPar;

// Dust puffs (kinds 2 to 7). Each puff lives life x (0.5 + 0.5 r), r its birth fraction.
struct PuffEmitter {
    en_npartyp kind;
    float life;
    uint8_t colour[4]; // its alpha is the peak alpha
    float end_size;    // at birth and at death
    float peak_size;   // at mid-life
    xVec3 drift;       // an acceleration, scaled per puff by r
    float spin;        // a puff turns at spin x (2r - 1)
    uint8_t retention;
    int8_t contact; // the puffs may hurt the player
    int8_t count;   // puffs per emission
    uint8_t spare;
    float spread; // Footstroke: the speed base; the rings: their radius
    float speed;  // Footstroke: the speed range; the rings: the outward speed factor

    // A burst at pos along dir (not normalised): speed spread + r x speed.
    void Footstroke(const xVec3* pos, const xVec3* dir) const;
    // A horizontal ring of the given radius, whatever the surface; `vel` (may be null) is
    // added to every velocity.
    void RoundRing(const xVec3* centre, float radius, const xVec3* vel) const;
    // RoundRing with the emitter's spread as the radius.
    void ImpactRing(const xVec3* centre, const xVec3* vel) const;
    // The same as ImpactRing.
    void PropWash(const xVec3* centre, const xVec3* vel) const;
};

// The layout the gas and plasma emitters share.
struct NPARGasLayout {
    en_npartyp kind;
    float life;
    uint8_t colour[4];
    float end_size;
    float peak_size;
    xVec3 drift;
    float spin;
    uint8_t retention;
    uint8_t contact;
    uint8_t count;     // when the operation gets none
    uint8_t side_damp; // b: non-zero multiplies x and z speed by (1 + b) dt r each frame
    float axial_base, axial_range;
    float ring_radius;
    float outward_base, outward_range;
};

// Pop gas (kind 9): fades its alpha only, drawn without atlas cells.
struct PopGasEmitter : NPARGasLayout {
    // The count at pos along dir: speed axial base + r x axial range.
    void PopRockTrail(const xVec3* pos, const xVec3* dir) const;
    // The count up from a horizontal circle of the ring radius, pushed outward; `vel` (may be
    // null) is added to every velocity. Three random draws a particle.
    void Fountain(const xVec3* centre, const xVec3* vel) const;
};

// Plasma (kinds 12 to 14): fades from full colour to black, on the 2 x 2 atlas.
struct PlasmaEmitter : NPARGasLayout {
    // A ring of `count` (below 1: the emitter's) around the axis, moving along it and outward,
    // times speedScale. An axis without a direction across it takes a fixed one.
    void ArcWelder(const xVec3* centre, const xVec3* axis, float speedScale,
                   int32_t count) const;
};

// ---- Oriented rings (kinds 20, 29, 30, 32 to 34) ------------------------------------------------

using OrientCurve = NPARCurve;

// Flat quads that keep their own orientation: the spark emitter's fields, with a spin mode
// and a spin rate.
struct OrientEmitter {
    en_npartyp kind;
    int8_t contact;
    int8_t linear;
    int8_t spin_mode; // 1: rate x r; 2: rate; else rate x (2r - 1)
    float gravity;
    float drag;
    float spin_rate; // radians a second; 0: the quad never turns
    float width;
    float length;
    float contact_radius;
    float contact_lo, contact_hi;
    uint8_t vis_threshold;
    float life_base, life_range;
    int32_t count_base, count_range;
    float radius_base, radius_range;
    float axial_base, axial_range;
    float radial_base, radial_range;
    float axial_acc, radial_acc;
    xVec3 wind;
    const OrientCurve* keys;
    int32_t key_count;
    float alpha_scale;
    float size_scale;

    // The spark ring (count 0 or less and radius -10000 or less take the emitter's); each quad
    // lies in the ring's plane facing along the axis, its up edge pointing outward.
    void EmitRing(const xVec3* centre, const xVec3* axis, float radius, float speedScale,
                  int32_t count) const;
    int32_t EvalCurve(float t, OrientCurve* out, int32_t linear, int32_t hint) const;
};

// An oriented quad (96 bytes in the batch blocks).
struct OrientPar {
    xVec3 pos;
    float size; // culling radius
    xVec3 vel;
    uint32_t emitter; // handle
    float lifetime;
    float remain;
    float birth_r;
    float rotation;
    xVec3 acc;
    int8_t hint;
    uint8_t grid, cell, spare;
    xVec3 facing; // N, fixed at birth
    uint32_t spare2;
    xVec3 up; // U, fixed at birth
    uint32_t spare3;
};
static_assert(sizeof(OrientPar) == 96, "an oriented record is 96 bytes");

// ---- Fog breath (kind 8) ------------------------------------------------------------------------

struct FogBreathEmitter {
    en_npartyp kind;
    float life;
    uint8_t colour[4];
    float end_size;
    float peak_size;
    xVec3 drift;
    float spin; // a puff turns at spin x (1.5 + r), always spin's way
    uint8_t retention;
    uint8_t contact;
    int32_t count;
    float speed_base, speed_range;
    float side_spread, vert_spread;
    float forward; // weight of the at row against the spreads

    // The count from the mouth in a cone about the matrix's at row (rows right, up, at). A
    // cone of no width and no forward weight sprays along the at row.
    void SpewVolume(const xVec3* pos, const xMat3x3* mat) const;
};

// ---- The families' set-ups and updates -------------------------------------------------------

namespace PuffRing {
void PuffSysInit_Glow(NPARMgmt* mgmt, xParticleBatchSystem* sys);
void PuffSysInit_Hot(NPARMgmt* mgmt, xParticleBatchSystem* sys);
void PuffSysInit_Dull(NPARMgmt* mgmt, xParticleBatchSystem* sys);
int32_t PuffSysUpdate(uint8_t* records, int32_t count, ptank_pool& pool, void* context, float dt);
} // namespace PuffRing
namespace PopGas {
void PopGasSysInit(NPARMgmt* mgmt, xParticleBatchSystem* sys);
int32_t PopGasSysUpdate(uint8_t* records, int32_t count, ptank_pool& pool, void* context,
                        float dt);
} // namespace PopGas
namespace Plasma {
void PlasmaSysInit(NPARMgmt* mgmt, xParticleBatchSystem* sys);
int32_t PlasmaSysUpdate(uint8_t* records, int32_t count, ptank_pool& pool, void* context,
                        float dt);
} // namespace Plasma
namespace Orient {
void OrientSysInit_Hot(NPARMgmt* mgmt, xParticleBatchSystem* sys);
void OrientSysInit_Dull(NPARMgmt* mgmt, xParticleBatchSystem* sys);
int32_t OrientSysUpdate(uint8_t* records, int32_t count, ptank_pool& pool, void* context,
                        float dt);
} // namespace Orient
namespace FogBreath {
void FogSysInit(NPARMgmt* mgmt, xParticleBatchSystem* sys);
int32_t FogSysUpdate(uint8_t* records, int32_t count, ptank_pool& pool, void* context, float dt);
} // namespace FogBreath

// ---- Callers --------------------------------------------------------------------------------

// The spark emitter standing for an antenna's spark record (kept for the program's life,
// built the first time the record is met); null for null.
const SparkyEmitter* zNMEParFX_AntennaSparks(const xAntennaSparkSettings* settings);
