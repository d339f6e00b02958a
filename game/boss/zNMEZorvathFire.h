// Zorvath's fire: the hose (a stream of particles with two swirls about it) of the first
// stage, the lightning (a beam, feelers spinning over the target and rings that fly to it and
// widen) of the others, the boss's own particle pool that the hose and the burn-mark smoke
// feed, and the burn marks the point-of-view beam leaves on the player.
//
// The state lives in one record, `zNMEZorvathFire`, inside the boss. The routines here take
// that record and a `zZorvathFireFrame` (what they read of the rest of the boss this frame),
// so they run the same in the boss and in tests; the boss's own operations fill the frame and
// call them. Sounds are not started here: the update reports which loops and one-shots are
// due, and the boss's sound operations play them.
#pragma once

#include "core/math/xMath3.h"
#include "core/particle/xPTankPool.h"
#include "game/entity/zLightning.h"

#include <cstdint>

struct RpAtomic;
struct RwCamera;
struct RwTexture;
struct ZorvathLoopingSound;

// ---- The particle record -------------------------------------------------------------------

enum : uint8_t {
    ZORV_PAR_STREAM = 0,
    ZORV_PAR_SWIRL = 1,
    ZORV_PAR_FALLING = 2,
    ZORV_PAR_SPLASH = 3,
};

struct zZorvathParticle {
    xVec3 pos;      // where the coming update starts
    float age;      // 0 at birth; dies at 1
    xVec3 vel;      // units per second
    float age_rate; // 1 / life in seconds
    uint8_t kind;   // ZORV_PAR_*
    uint8_t tex_key, col_key, size_key;
    union {
        struct {
            xVec3 start_vel;    // with the spread
            xVec3 straight_vel; // along the stream
            float blend_rate;   // age units to fade the spread out: life / settle time
        } stream;
        struct {
            int16_t side[3]; // the stream's frame in units of 1/4096
            int16_t up[3];
            float dir[2]; // unit swirl direction in that frame
            float radius; // in units of 1/4096
            float turn;   // radians per second
        } swirl;
        struct {
            float gravity; // taken off vel.y per second
            float floor;   // bounces (without loss) below this height
        } fall;
        uint8_t raw[28];
    };
    xVec3 draw_pos; // where the last full update drew it (it stood there before its move)
    float draw_size;
};
static_assert(sizeof(zZorvathParticle) == 80, "the boss's particle record is 80 bytes");

constexpr int32_t ZORV_PAR_MAX = 1024;

// ---- Key tables ----------------------------------------------------------------------------

namespace Zorvath {
namespace Par {

// The program's tables (a curve is a run of keys ending with the key of time 1.0).
struct TexKeyData {
    float time, u, v, cell; // cell position and size in texture pixels
};
struct ColKeyData {
    float time;
    uint8_t r, g, b, a;
    uint32_t zero[2];
};
struct SizeKeyData {
    float time, size, zero[2];
};
struct TypeRow {
    float life;
    uint8_t kind, tex_curve, col_curve, size_curve;
};
constexpr int32_t TEX_KEYS = 3, COL_KEYS = 7, SIZE_KEYS = 8, TYPES = 3;
extern const TexKeyData Tex[TEX_KEYS];
extern const ColKeyData Col[COL_KEYS];
extern const SizeKeyData Size[SIZE_KEYS];
extern const TypeRow Type[TYPES];

} // namespace Par
} // namespace Zorvath

// Runtime keys: a key covers [start, end] of the age and fades toward the next key.
struct zZorvathTexKey {
    float end, uA, vA, extent;
};
struct zZorvathColKey {
    float end;
    uint8_t r, g, b, a;
    float start, inv_span;
};
struct zZorvathSizeKey {
    float end, size, start, slope;
};
static_assert(sizeof(zZorvathTexKey) == 16 && sizeof(zZorvathColKey) == 16 &&
              sizeof(zZorvathSizeKey) == 16);

// ---- Tuning --------------------------------------------------------------------------------

// The fire's share of the boss's configuration (the boss copies its values in).
struct zZorvathFireTuning {
    float fire_hit_radius = 0.55f;
    float bolt_hit_radius = 0.35f;
    uint32_t nozzle_smooth_frames = 20;
    float ground_height = 0.3f;
    float stream_rate = 200.0f;
    float stream_speed_min = 25.0f, stream_speed_max = 25.0f;
    float stream_spread = 0.2f;
    float stream_settle_time = 0.25f;
    float swirl_rate = 150.0f;
    float swirl_speed_min = 25.0f, swirl_speed_max = 25.0f;
    float swirl_radius_growth = 1.0f, swirl_radius_max = 1.0f;
    float swirl_spin_min = 5.0f, swirl_spin_max = 10.0f;
    int32_t swirl_spin_sign = 0;
    float beam_grow_time = 0.5f;
    float feeler_start_time = 0.4f;
    float feeler_full_time = 0.8f;
    float ring_start_time = 0.6f;
    float ring_travel_rate = 3.0f;
    float bolt_harm_delay = 0.6f;
    float scope_time_limit = 0.8f;
    float lightning_loop_volume = 0.3f, lightning_fade_time = 0.4f;
    float hose_volume = 0.75f, hose_fade_time = 0.5f, hose_fade_in_time = 0.5f,
          hose_sound_spread = 0.7f;
    float ring_volume = 0.65f, ring_fade_rate = 3.0f, ring_hear_distance = 5.0f;
    float ring_pitch_outside = 2.0f, ring_pitch_inside = -2.0f, ring_pitch_ramp = 5.0f;
};

// A stage's lightning (its stage record's last eleven fields).
struct zZorvathStageFire {
    int32_t feeler_count;
    float feeler_radius, feeler_spin, bolt_flatten;
    int32_t ring_count;
    float ring_interval, ring_start_radius, ring_max_radius, ring_grow_rate, ring_param, ring_life;
};
// The three stages' values of the default configuration.
extern const zZorvathStageFire zZorvathStageFireDefault[3];

// ---- The fire's record in the boss ---------------------------------------------------------

constexpr int32_t ZORV_NOZZLE_HISTORY = 20;
constexpr int32_t ZORV_FEELERS = 12;
constexpr int32_t ZORV_RINGS = 12;
constexpr int32_t ZORV_SCORCHES = 16;

struct zZorvathRing {
    xMat4x3 placement; // world axes, position = the ring's centre
    zLightning* bolt;  // null when none
    float radius;
    float grow;        // 0 until it arrives
    float launch_time; // lightning time at launch
};

struct zZorvathScorch {
    RpAtomic* decal;
    const xMat4x3* mat; // the matrices the decal follows (root, then bones)
    float area;         // sum of the triangles' doubled areas
    float age;          // seconds
};

// Sounds the fire update asks the boss to start this frame.
enum : uint32_t {
    ZORV_FIRE_SND_HOSE = 0x1,      // hose loop at hose_sound_pos, and the charge one-shot
    ZORV_FIRE_SND_LIGHTNING = 0x2, // lightning loop at beam_tip, and the charge one-shot
};
struct zZorvathFireSounds {
    uint32_t start = 0;
    int32_t ring_count = 0; // rings launched this frame (at most one)
    int32_t rings[1] = {-1};
};

// What the routines read of the rest of the boss for one frame.
struct zZorvathFireFrame {
    uint32_t stage = 0;
    uint32_t state = 0;
    float state_time = 0.0f;
    bool fire_loop = false;          // "AttackLoop" plays without a blend
    const xVec3* tag_now = nullptr;  // the boss's 13 tags this frame (world)
    const xVec3* tag_prev = nullptr; // and last frame
    xVec3 fire_target = {0.0f, 0.0f, 0.0f};
    xMat4x3 model = {};                       // the boss model's world matrix
    xVec3 nozzle_model = {0.0f, 0.0f, 0.0f};  // tag 0 in model space (needed in the fire loop)
    xVec3 player_centre = {0.0f, 0.0f, 0.0f}; // player position raised by its bound's radius
    xVec3 player_pos = {0.0f, 0.0f, 0.0f};    // the player model's position
    float last_dt = 0.0f;                     // the frame's step, for the sound loops
    RwCamera* camera = nullptr;               // null: no culling, one depth for all
    int32_t* fire_contacts = nullptr;
    uint32_t* fire_in_flight = nullptr;
    const zZorvathFireTuning* tuning = nullptr;
    const zZorvathStageFire* stage_fire = nullptr; // this stage's record
};

struct zNMEZorvathFire {
    // Hose.
    xVec3 nozzle_history[ZORV_NOZZLE_HISTORY] = {};
    uint32_t nozzle_count = 0, nozzle_index = 0;
    float hose_time = -1.0f;
    float stream_accum = 0.0f, swirl_accum[2] = {};
    int32_t hose_started = 0;
    xVec3 hose_sound_pos = {}, hose_sound_vel = {};
    float hose_impact_time = -1.0f;
    xVec3 hose_impact_pos = {};
    // Lightning.
    float bolt_time = -1.0f;
    zLightning* beam_bolt = nullptr;
    xVec3 beam_tip = {};
    zLightning* feelers[ZORV_FEELERS] = {};
    xVec3 feeler_ends[ZORV_FEELERS][2] = {};
    int32_t feeler_ends_set = 0; // the ends were laid out this attack
    zZorvathRing rings[ZORV_RINGS] = {};
    int32_t rings_launched = 0;
    // The last fire-state frame's stream frame.
    xVec3 emit_dir = {}, emit_side = {}, emit_up = {};
    // Particles.
    zZorvathParticle particles[ZORV_PAR_MAX] = {};
    int32_t particle_count = 0;
    zZorvathTexKey tex_keys[Zorvath::Par::TEX_KEYS] = {};
    zZorvathColKey col_keys[Zorvath::Par::COL_KEYS] = {};
    zZorvathSizeKey size_keys[Zorvath::Par::SIZE_KEYS] = {};
    int32_t tex_curves[Zorvath::Par::TEX_KEYS] = {}, col_curves[Zorvath::Par::COL_KEYS] = {},
            size_curves[Zorvath::Par::SIZE_KEYS] = {};
    int32_t tex_curve_count = 0, col_curve_count = 0, size_curve_count = 0;
    RwTexture* particle_texture = nullptr;
    RwTexture* decal_texture = nullptr;
    ptank_pool_client draw_pool{PGT_POS_COLOR_SIZE_UV2};
    int32_t drawn = 0;               // particles written into blocks by the last full update
    int32_t blocks = 0;              // blocks they took
    RpAtomic* first_block = nullptr; // the first of them (null when none)
    // Burn marks.
    zZorvathScorch scorches[ZORV_SCORCHES] = {};
    int32_t scorch_count = 0;
    float scorch_accum = 0.0f;
    float scorch_area = 0.0f;
    // What the boss hands the routines, refreshed before each call (the bolts' and the
    // decals' callbacks read it later in the frame).
    zZorvathFireTuning tuning;
    zZorvathStageFire stage_fire = {};
    zZorvathFireFrame frame;
};

// ---- Particles -----------------------------------------------------------------------------

// The record the boss embeds.
using ZorvathFireData = zNMEZorvathFire;

// A texture asset by id; null when none is loaded or the id names another kind of asset.
RwTexture* zZorvathTextureById(uint32_t id);

// Builds the runtime keys and their curve-start lists for the particle texture (without one,
// or with a raster of no width, the texture keys are all 0).
void zZorvathParArrayInit(zNMEZorvathFire& fire, RwTexture* texture);
// Appends a particle of the type row (age 0, kind, age rate, starting keys; the rest zero);
// null when the pool is full (nothing is overwritten).
zZorvathParticle* zZorvathParAppend(zNMEZorvathFire& fire, int32_t type);
// newest: advances the last particle alone. Otherwise advances every particle, then culls,
// sorts far to near and writes them into particle-tank blocks (at most 80 a block; without
// a block, or without scratch for the draw list, the frame is not drawn).
void zZorvathParUpdate(zNMEZorvathFire& fire, const zZorvathFireFrame& frame, float dt,
                       bool newest);
// The state machine's reset of the fire at the start of a fire attack.
void zZorvathFireBegin(zNMEZorvathFire& fire);
// The boss's common reset: no particles, no fire, no burn marks (the bolts are not touched:
// call zZorvathFireKillBolts first while they may still be alive).
void zZorvathFireReset(zNMEZorvathFire& fire);

// ---- Fire ----------------------------------------------------------------------------------

// One frame of the fire effects (see the file's head). Outside the fire state it ends every
// bolt the boss holds.
void zZorvathFireFXUpdate(zNMEZorvathFire& fire, const zZorvathFireFrame& frame, float dt,
                          zZorvathFireSounds* sounds);
// Ends every bolt the boss still holds (only the ones still its own) and drops the handles.
void zZorvathFireKillBolts(zNMEZorvathFire& fire);
// True when the bolt is still the one the boss asked for: in use, drawn by `cb` with
// `context`. A bolt that ran out and whose slot was taken again fails.
bool zZorvathBoltIsOurs(const zLightning* bolt, zLightningRenderCB cb, uintptr_t context);

// The fire animation's time and the aim point that land the fire at the target: between
// the two samples whose landing distances bracket the target's (interpolated), else at the
// closest sample's k / 16. With no sample pointing down nothing is written and false is
// returned.
bool zZorvathFirePitch(const xMat4x3& model, const xVec3 samples[17], const xVec3 dirs[17],
                       const xVec3& target, float* time, xVec3* aim_point);

// Whether a bolt's strip (vertex pairs about its centre line) passes within `radius` of `c`.
bool zZorvathStripNear(const RwIm3DVertex* strip, uint32_t count, const xVec3& c, float radius);
// The ring's bend: the straight bolt of length `length` along x laid around the circle of
// `radius`, carried by the placement, its last pair copied onto the first.
void zZorvathRingBend(RwIm3DVertex* verts, int32_t count, float length, float radius,
                      const xMat4x3& placement);
// Scales every vertex's height about `y0` by `k`.
void zZorvathFlatten(RwIm3DVertex* verts, int32_t count, float y0, float k);

namespace Zorvath {
// The bolts' drawing callbacks (one strip a call; the core pass also tests the player).
void LightningBeamRenderCB(zLightning* bolt, RwIm3DVertex* core, RwIm3DVertex* glow, int32_t count);
void LightningFeelerRenderCB(zLightning* bolt, RwIm3DVertex* core, RwIm3DVertex* glow,
                             int32_t count);
void LightningRingRenderCB(zLightning* bolt, RwIm3DVertex* core, RwIm3DVertex* glow, int32_t count);
} // namespace Zorvath

// The fire record and frame the bolt, decal and smoke callbacks use while no boss lives
// (a live boss's own are used while he does); null clears them.
void zZorvathFireBind(zNMEZorvathFire* fire, const zZorvathFireFrame* frame);

// ---- Sound loops --------------------------------------------------------------------------

// What a looping sound's callback may change: its position, volume and pitch (its age is
// read). Each step returns false when the sound is to stop.
struct zZorvathLoopValues {
    float age;
    xVec3 pos;
    float volume;
    float pitch;
};
// The hose: flies with the stream's head until it strikes the floor, then sits where it last
// struck, pulled toward the arena's axis; fades in, stays loud while the stream keeps striking
// and dies away after the last strike, stopping once no stream particle is left.
bool zZorvathSndHoseStep(zNMEZorvathFire& fire, const zZorvathFireFrame& frame,
                         zZorvathLoopValues& v);
// The lightning: at the beam's tip while the fire loop lasts, then fading out.
bool zZorvathSndLightningStep(const zNMEZorvathFire& fire, const zZorvathFireFrame& frame,
                              zZorvathLoopValues& v);
// A ring: at its centre, loudest with the player on its circle, its pitch falling as the
// circle passes him; fades once it is nearly full size or the fire loop is over.
bool zZorvathSndRingStep(const zZorvathRing& ring, const zZorvathFireFrame& frame,
                         zZorvathLoopValues& v);

namespace Zorvath {
// The fire's loop callbacks on the live boss's slots (false ends the sound).
bool SndHose(ZorvathLoopingSound* slot);
bool SndLightning(ZorvathLoopingSound* slot);
bool SndRing(ZorvathLoopingSound* slot);
} // namespace Zorvath

// ---- Burn marks ----------------------------------------------------------------------------

// Projects a burn mark through `fire_mat` onto the player's model. Returns the scorch count
// before, so the caller can tell a new mark (damage) from a miss.
int32_t zZorvathPaintDecal(zNMEZorvathFire& fire, const xMat4x3& fire_mat);
namespace Zorvath {
void DecalEmitCB(RpAtomic* decal, const xMat4x3* mat);
void DecalDestCB(RpAtomic* decal);
namespace Par {
// Fills a smoke particle from a random burn mark of the live boss and returns its type row
// (2); -1 when no mark has triangles. `user` and `t` are not used.
int EmitScorchCB(zZorvathParticle* p, void* user, float t);
} // namespace Par
} // namespace Zorvath
// The decal service's emitted-atomic and destroyed-atomic steps on a given record.
void zZorvathScorchAdd(zNMEZorvathFire& fire, RpAtomic* decal, const xMat4x3* mat);
void zZorvathScorchRemove(zNMEZorvathFire& fire, RpAtomic* decal);
// The smoke step: ages the scorches (dropping those past 0.65 s) and emits smoke from them at
// 200 a second.
void zZorvathScorchStep(zNMEZorvathFire& fire, const zZorvathFireFrame& frame, float dt);
// Fills a smoke particle from a random scorch (by area); false when no scorch has triangles.
bool zZorvathEmitScorch(zNMEZorvathFire& fire, zZorvathParticle* p);
// Sum of the doubled areas of the atomic's triangles (0 without geometry or triangles).
float zZorvathAtomicArea(RpAtomic* atomic);
