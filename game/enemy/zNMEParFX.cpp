/*
 * Runs the enemies' particle effects. A table maps each particle kind to a batch-system setup and
 * a texture. Emitters of several families write birth records into batches, and each family's
 * update ages, moves, culls, fades and draws its records and may hurt the player.
 * zNMEParFX_PartyInvite brings a kind to life once per scene by filling its slot in g_npar_mgmt,
 * and emitters do nothing for a slot without info. Records name their emitter by a small handle
 * from NPAR_EmitterHandle; an update drops any record whose handle no longer resolves. Slots and
 * handles are cleared at scene start, scene finish and power-on.
 */
#include "game/enemy/zNMEParFX.h"

#include "core/collision/xBound.h"
#include "core/entity/xEnt.h"
#include "core/math/xMath.h"
#include "core/math/xRand.h"
#include "core/model/xAntenna.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwCamera.h"
#include "host/os/hostOS.h"
#include "platform/math/iMath3.h"

#include <new>

// There is one slot per particle kind, indexed by the kind's value. A slot is live only while its
// info is set: zNMEParFX_PartyInvite sets it and clearScene clears it.
NPARMgmt g_npar_mgmt[NPAR_TYP_COUNT];
// Filled by zNMEParFX_RegisterTypes. Until then, or for a null entry, an invite leaves its slot
// without info and the kind draws nothing.
const NPARSysInfo* g_npar_info[NPAR_TYP_COUNT];
// Texture rectangles of a sheet cut into 2x2, 3x3 and 4x4 cells, numbered row by row.
// zNMEParFX_RegisterTypes computes them and writeCell reads them.
NPARUVCell uv_cell_2x2[4];
NPARUVCell uv_cell_3x3[9];
NPARUVCell uv_cell_4x4[16];

namespace {

constexpr float PI = 3.1415927f;
constexpr float TWO_PI = 6.2831854820251465f;
constexpr float NO_RADIUS = -10000.0f; // at or below: the emitter's own radius

// Blend functions of the rendering kit.
constexpr uint32_t BLEND_ONE = 2, BLEND_SRCALPHA = 5, BLEND_INVSRCALPHA = 6;

// Static storage for the one zMODParFX, which zNMEParFX_Startup constructs in place instead of
// allocating it.
alignas(zMODParFX) unsigned char sParFXMem[sizeof(zMODParFX)];

// What a kind outside 0..40 gets: an empty slot of its own.
NPARMgmt sOutsideSlot;

// The emitters met this scene; a record's handle is its index + 1.
constexpr int32_t EMITTER_MAX = 128;
// A handle's target is the emitter's address together with its family. Both are compared on
// lookup, so one address used under two families gets two handles.
struct EmitterRef {
    const void* emitter;
    int32_t family;
};
EmitterRef sEmitters[EMITTER_MAX];
int32_t sEmitterCount = 0;

// Forgets every invited kind and every emitter handle. flg_npar loses only its top bit and keeps
// the other seven. With the count back at 0, handles are handed out from 1 again.
void clearScene() {
    for (NPARMgmt& m : g_npar_mgmt) {
        m.typ_npar = NPAR_TYP_UNKNOWN;
        m.sys_handle = 0;
        m.word = 0;
        m.info = nullptr;
        m.texture = nullptr;
        m.user = nullptr;
        m.flg_npar &= 0x7F;
    }
    for (EmitterRef& e : sEmitters)
        e = {};
    sEmitterCount = 0;
}

// A run switched off mid-scene never reaches the scene's finish: its slots would point the
// next run's first particles into the tanks and textures of the run before.
const bool sPowerOnHooked = hostAddPowerOnHook(clearScene);

// Returns the slot of a kind invited this scene, or null for a kind out of range or not yet
// invited. Every emitter starts here and emits nothing on null.
NPARMgmt* liveSlot(en_npartyp kind) {
    if (kind < 0 || kind >= NPAR_TYP_COUNT)
        return nullptr;
    NPARMgmt* m = &g_npar_mgmt[kind];
    return m->info != nullptr ? m : nullptr;
}

// Resets the system description and fills it for one kind: the record format, the slot's texture
// (none without a slot), the blend pair, the flags, zero sort keys, the particle size and the
// per-frame update. The slot is passed as user data, but the updates here ignore that argument.
void fillSystem(NPARMgmt* mgmt, xParticleBatchSystem* sys, ptank_group_type format, uint32_t src,
                uint32_t dst, uint32_t flags, uint32_t size,
                int32_t (*update)(uint8_t*, int32_t, ptank_pool&, void*, float)) {
    *sys = xParticleBatchSystem{};
    sys->format = format;
    sys->texture = mgmt != nullptr ? mgmt->texture : nullptr;
    sys->src_blend = src;
    sys->dst_blend = dst;
    sys->flags = flags;
    sys->sort_key1 = sys->sort_key2 = 0;
    sys->particle_size = size;
    sys->update = update;
    sys->user = mgmt;
}

// ---- The walk every family's update shares ------------------------------------------------

struct Walk {
    // A snapshot for one update call: the render camera for culling, its right and at rows for
    // spark streaks, and the player's bound centre for contact. It is taken once per block, not
    // once per record.
    RwCamera* camera;
    xVec3 camRight, camAt;
    xVec3 player;
    bool havePlayer;
};

// Reads the globals once. Without a player entity havePlayer is false, and no record in the walk
// can hurt anyone.
Walk beginWalk() {
    Walk w{};
    w.camera = globals.camera.render_camera;
    w.camRight = globals.camera.mat.right;
    w.camAt = globals.camera.mat.at;
    const xEnt* p = globals.player.ent;
    w.havePlayer = p != nullptr;
    if (p != nullptr)
        w.player = xBoundCenter(p->bound);
    return w;
}

// Tests a sphere against the render camera's frustum. With no camera, every record counts as in
// view. Records out of view still age and move, but they are neither drawn nor able to hurt.
bool visible(const Walk& w, const xVec3& pos, float radius) {
    if (w.camera == nullptr)
        return true;
    const RwSphere s{{pos.x, pos.y, pos.z}, radius};
    return RwCameraFrustumTestSphere(w.camera, &s) != rwSPHEREOUTSIDE;
}

// The player conditions shared by every family: no cool-down running, health left.
bool playerOpen(const Walk& w) {
    // A damageTimer above 0 is a running cool-down. A NaN timer fails the comparison and so counts
    // as open.
    return w.havePlayer && !(globals.player.damageTimer > 0.0f) && zEntPlayerHealth() != 0;
}

void hurt(const xVec3& pos) {
    xVec3 at = pos;
    // Deals knock-back damage of 1 from the particle's position, with no source entity. The copy
    // gives the call a non-const pointer.
    zEntPlayer_DamageNPCKnockBack(nullptr, 1, &at, static_cast<ePlayerNMEDamage>(3));
}

// Uses the squared distance, so contact compares against the radius squared and needs no square
// root.
float dist2(const xVec3& a, const xVec3& b) {
    const xVec3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// Contact in the order the families share: flag (tested by the caller), cool-down, health,
// life window (exclusive), visibility value, distance.
void contact(const Walk& w, const xVec3& pos, float t, float lo, float hi, int32_t vis,
             uint8_t threshold, float radius) {
    if (!playerOpen(w))
        return;
    // Both ends are exclusive. With lo 0.2 and hi 0.8, a record at t 0.5 can hurt, but one at
    // exactly 0.2 cannot.
    if (!(t > lo && t < hi))
        return;
    // The visibility must strictly beat the threshold, so vis 64 against a threshold of 64 does
    // not hurt.
    if (!(vis > threshold))
        return;
    // Example: with radius 1 and the player 0.9 away, 0.81 < 1, so the player is hurt.
    if (!(dist2(pos, w.player) < radius * radius))
        return;
    hurt(pos);
}

// Truncates into 0..255: 12.7 gives 12 and 300 gives 255. Negatives and NaN fail v > 0 and give 0.
uint8_t clampByte(float v) {
    if (!(v > 0.0f))
        return 0;
    return v >= 255.0f ? 255 : static_cast<uint8_t>(v);
}

// The mean of a key's red, green and blue: the visibility of the additive kinds.
int32_t meanRGB(const NPARCurve& k) {
    // Example: a key of 255, 0, 0 gives 85, well below an alpha of 255 on the same key.
    return clampByte((static_cast<float>(k.r) + static_cast<float>(k.g) + static_cast<float>(k.b)) /
                     3.0f);
}

// When the format carries UVs, writes two texture coordinates: the cell's min corner and its max
// corner. grid is the sheet's cell count (4, 9 or 16). Any other grid, or a cell past the end of
// the sheet, draws the whole texture. Example: grid 9 with cell 5 is row 1, column 2, so u runs
// 2/3..1 and v runs 1/3..2/3.
void writeCell(ptank_pool_client& c, uint8_t grid, uint8_t cell) {
    if (c.uv.data == nullptr)
        return;
    NPARUVCell uv{0.0f, 0.0f, 1.0f, 1.0f};
    if (grid == 4 && cell < 4)
        uv = uv_cell_2x2[cell];
    else if (grid == 9 && cell < 9)
        uv = uv_cell_3x3[cell];
    else if (grid == 16 && cell < 16)
        uv = uv_cell_4x4[cell];
    RwTexCoords* t = c.uv.as<RwTexCoords>();
    t[0] = {uv.umin, uv.vmin};
    t[1] = {uv.umax, uv.vmax};
}

// Runs `step(record, t)` over the live records of a block: an expired (or dead) record takes
// the last one's place and is processed next. A step returning false found no tank slot: the
// walk ends there and the rest of the block is dropped.
template <class Rec, class Dead, class Step>
int32_t walkBlock(uint8_t* records, int32_t count, float dt, Dead dead, Step step) {
    Rec* r = reinterpret_cast<Rec*>(records);
    int32_t end = count;
    int32_t i = 0;
    while (i < end) {
        Rec& rec = r[i];
        // Each record ages exactly once per call. A record moved down from the end has not been
        // visited yet, so it is aged when the loop reaches its new index.
        rec.remain -= dt;
        // A record is dead when its emitter handle no longer resolves. Example: with 5 records and
        // record 1 expired, end becomes 4, record 4 moves to index 1, and index 1 is processed
        // again without advancing.
        if (rec.remain < 0.0f || dead(rec)) {
            end--;
            if (i != end)
                rec = r[end];
            continue;
        }
        const float left = rec.remain > 0.0f ? rec.remain : 0.0f;
        // t is the fraction of life used: 0 at birth, 1 at the end. A lifetime of 2 with 0.5 left
        // gives 0.75. A record without a positive lifetime counts as at its end.
        const float t = rec.lifetime > 0.0f ? 1.0f - left / rec.lifetime : 1.0f;
        // No tank slot: returning i counts only the records before this one, so this record and
        // every one after it are cut off.
        if (!step(rec, t))
            return i;
        i++;
    }
    return end;
}

// The count of an emission: the given one, or the emitter's base plus a share of its range.
int32_t emitCount(int32_t count, int32_t base, int32_t range) {
    // Example: count 0 with base 4, range 3 and a draw of 0.5 gives 4 + 1 = 5. The share truncates
    // toward zero, so base + range is reached only with a draw of exactly 1.
    if (count > 0)
        return count;
    return base + static_cast<int32_t>(NPAR_Random() * static_cast<float>(range));
}

// Asks the batches for n records of the slot's system and fills each with
// fill(record, i, granted), i counting across the whole call and granted the size of the
// batch the record came in.
template <class Rec, class Fill> void emitBatches(const NPARMgmt* m, int32_t n, Fill fill) {
    int32_t i = 0;
    while (n > 0) {
        uint8_t* out = nullptr;
        // The batches may grant fewer records than asked. The loop asks again for the rest and
        // stops at the first refusal, leaving the emission short.
        const int32_t granted = xParticleBatchEmit(m->sys_handle, n, &out);
        if (granted < 1 || out == nullptr)
            return;
        Rec* r = reinterpret_cast<Rec*>(out);
        // i keeps counting across batches, while granted is the size of this batch only. The ring
        // fillers divide the circle by the batch size, so each batch spreads over the whole
        // circle, and an i past it wraps around. Example: 10 records granted as 6 then 4 put the
        // second batch's i values 6 to 9 in quarters 2, 3, 0 and 1.
        for (int32_t k = 0; k < granted; k++)
            fill(r[k], i++, granted);
        n -= granted;
    }
}

template <class Rec, class Fill> void emitRecords(const NPARMgmt* m, int32_t n, Fill fill) {
    // For fillers that need only the running index; the batch size is dropped.
    emitBatches<Rec>(m, n, [&](Rec& r, int32_t i, int32_t) { fill(r, i); });
}

xVec3 cross(const xVec3& a, const xVec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Two directions across an axis: e1 from the axis's component differences, e2 = e1 x axis.
// An axis whose three components are equal (a zero axis too) has no such difference; it takes
// the fixed perpendicular (0, 1, -1) / sqrt 2 instead of a zero e1.
void ringBasis(const xVec3& a, xVec3& e1, xVec3& e2) {
    // The raw vector's dot product with the axis cancels to 0, so e1 is always perpendicular to
    // it. Example: axis (0, 1, 0) gives e1 = (0.707, 0, -0.707) and e2 = (0.707, 0, 0.707).
    // Because e1 is a unit vector perpendicular to the axis, e2 is exactly as long as the axis.
    const xVec3 raw{a.y - a.z, a.z - a.x, a.x - a.y};
    if (raw.length2() < 0.00001f)
        e1 = {0.0f, 0.70710677f, -0.70710677f};
    else
        xVec3Normalize(&e1, &raw);
    e2 = cross(e1, a);
}

// The key and the motion of the curve-driven families (sparks, exhaust, oriented rings): the
// key at t from the record's hint, then position, drag, gravity, own acceleration and wind.
template <class Par, class E> NPARCurve curveMotion(Par& p, const E& e, float t, float dt) {
    NPARCurve key;
    // The hint is the key segment found last frame, stored in an int8_t. A record's first
    // evaluation passes -1 and searches.
    p.hint = static_cast<int8_t>(e.EvalCurve(t, &key, e.linear, p.hint));
    // Position moves with the velocity from before this frame's changes. Drag scales velocity by 1
    // - drag·dt: drag 2 at dt 0.1 keeps 0.8 of it. Gravity pulls along -y only.
    p.pos += p.vel * dt;
    if (e.drag != 0.0f)
        p.vel = p.vel - p.vel * (e.drag * dt);
    p.vel.y -= e.gravity * dt;
    p.vel += p.acc * dt;
    p.vel += e.wind * dt;
    return key;
}

// The line of a rain or line-up emission: unit direction (zero for a line of 0.00001 or
// less) and length.
void lineOf(const xVec3& from, const xVec3& to, xVec3& dir, float& len) {
    const xVec3 v = to - from;
    len = v.length();
    // Example: from the origin to (3, 4, 0) gives length 5 and direction (0.6, 0.8, 0).
    dir = len > 0.00001f ? v * (1.0f / len) : xVec3{0.0f, 0.0f, 0.0f};
}

// ---- Sparks ---------------------------------------------------------------------------------

void sparkyAtlas(en_npartyp kind, float r, uint8_t& grid, uint8_t& cell) {
    // grid is the sheet's cell count. A draw of 1 still lands in the last cell: 3.9 gives cell 3
    // and 15.9 gives cell 15. Spark kinds not listed draw the whole texture.
    switch (kind) {
    case NPAR_TYP_SEAMIST:
    case NPAR_TYP_RAIN:
    case NPAR_TYP_SPARKY:
    case NPAR_TYP_FOUNTAIN:
        grid = 4;
        cell = static_cast<uint8_t>(3.9f * r);
        break;
    case NPAR_TYP_COLORS:
        grid = 16;
        cell = static_cast<uint8_t>(15.9f * r);
        break;
    default:
        grid = 1;
        cell = 0;
        break;
    }
}

// The birth values every spark starts with; returns its random fraction.
float sparkyBirth(const SparkyEmitter& e, uint32_t handle, SparkyPar& p) {
    // Life is life_base plus up to life_range. The returned draw is kept as birth_r, and the
    // emitters reuse it for radius, speeds and atlas cell, so these all vary together.
    p = SparkyPar{};
    p.emitter = handle;
    const float r = NPAR_Random();
    p.lifetime = p.remain = e.life_base + r * e.life_range;
    p.birth_r = r;
    p.hint = -1;
    return r;
}

const SparkyEmitter* sparkyOf(uint32_t handle) {
    // Returns null for a stale handle or a handle of another family; the spark update treats that
    // as death.
    return static_cast<const SparkyEmitter*>(NPAR_EmitterOf(handle, NPAR_FAMILY_SPARKY));
}

const ExhaustEmitter* exhaustOf(uint32_t handle) {
    return static_cast<const ExhaustEmitter*>(NPAR_EmitterOf(handle, NPAR_FAMILY_EXHAUST));
}

// ---- Exhaust --------------------------------------------------------------------------------

void exhaustAtlas(en_npartyp kind, float r, uint8_t& grid, uint8_t& cell) {
    switch (kind) {
    case NPAR_TYP_EXHAUST:
    case NPAR_TYP_HEATED:
    case NPAR_TYP_NOTES:
    case NPAR_TYP_NOTESUPGRADE:
    case NPAR_TYP_SEASPRAY:
    case NPAR_TYP_SEASPARKLE:
        grid = 4;
        cell = static_cast<uint8_t>(3.9f * r);
        break;
    case NPAR_TYP_COLORS:
        grid = 16;
        cell = static_cast<uint8_t>(15.9f * r);
        break;
    default:
        grid = 1;
        cell = 0;
        break;
    }
}

// Every exhaust puff starts unrotated. Otherwise this is the spark birth for the exhaust record
// type.
float exhaustBirth(const ExhaustEmitter& e, uint32_t handle, ExhaustPar& p) {
    p = ExhaustPar{};
    p.angle = 0.0f;
    p.emitter = handle;
    const float r = NPAR_Random();
    p.birth_r = r;
    p.lifetime = p.remain = e.life_base + r * e.life_range;
    p.hint = -1;
    return r;
}

template <bool Rotate>
int32_t exhaustUpdate(uint8_t* records, int32_t count, ptank_pool& pool, float dt) {
    // The pool is read as a client that steps through tank slots and exposes one pointer per
    // stream. A null pointer is a stream the format lacks, and its write is skipped.
    ptank_pool_client& c = static_cast<ptank_pool_client&>(pool);
    const Walk w = beginWalk();
    return walkBlock<ExhaustPar>(
        records, count, dt, [](const ExhaustPar& p) { return exhaustOf(p.emitter) == nullptr; },
        [&](ExhaustPar& p, float t) {
            // The dead test has just resolved this handle for the same record.
            const ExhaustEmitter& e = *exhaustOf(p.emitter);
            const NPARCurve key = curveMotion(p, e, t, dt);
            const float s = key.scale * e.size_scale;
            // The cull radius is the larger side times the keyed scale. Example: width 2, height
            // 1, key scale 0.5 and size_scale 1 give 1.
            p.radius = (e.width > e.height ? e.width : e.height) * s;
            if (!visible(w, p.pos, p.radius))
                return true;
            if (Rotate)
                p.angle = xDangleClamp(p.angle + dt * e.spin * 2.0f * (p.birth_r - 0.5f));
            const uint8_t alpha = clampByte(static_cast<float>(key.a) * e.alpha_scale);
            int32_t vis = alpha;
            // The note kinds measure visibility by mean colour; every other exhaust kind uses
            // alpha.
            if (e.kind == NPAR_TYP_NOTES || e.kind == NPAR_TYP_NOTESUPGRADE)
                vis = meanRGB(key);
            if (e.contact)
                contact(w, p.pos, t, e.contact_lo, e.contact_hi, vis, e.vis_threshold,
                        e.contact_radius);
            // Contact is checked before a slot is taken, so a puff that finds no slot can still
            // hurt on the frame that ends the walk.
            if (!c.next())
                return false;
            if (c.pos.data != nullptr)
                *c.pos.as<RwV3d>() = {p.pos.x, p.pos.y, p.pos.z};
            if (c.color.data != nullptr)
                *c.color.as<RwRGBA>() = {key.r, key.g, key.b, alpha};
            if (c.size.data != nullptr)
                *c.size.as<RwV2d>() = {e.width * s, e.height * s};
            if (Rotate && c.rot.data != nullptr)
                *c.rot.as<RwReal>() = p.angle;
            writeCell(c, p.grid, p.cell);
            return true;
        });
}

// ---- The kind table -------------------------------------------------------------------------

void noTweaks() {}

using namespace Sparky;
using namespace Exhaust;
using namespace PuffRing;
using namespace PopGas;
using namespace Plasma;
using namespace Orient;
using namespace FogBreath;
using namespace DUMMY_NAMESPACE;

// Each entry gives the function that fills the kind's batch system, a tweak hook, the texture name
// looked up at invite, and the word copied into the slot. Within a family, the Hot, Dull and Glow
// inits differ only in blend pair and the glow flag.
const NPARSysInfo nparsys_dummy = {DUMMY_PREFIXSysInit, DUMMY_PREFIXSysTweaks, "particle_cloud", 2};
const NPARSysInfo nparsys_dust = {PuffSysInit_Dull, noTweaks, "fx_gen_dust", 2};
const NPARSysInfo nparsys_heat = {PuffSysInit_Hot, noTweaks, "fx_gen_dust", 2};
const NPARSysInfo nparsys_nuke = {PuffSysInit_Glow, noTweaks, "fx_gen_dust", 2};
const NPARSysInfo nparsys_tartar_desert = {PuffSysInit_Hot, noTweaks, "fx_par_tartar_desert", 2};
const NPARSysInfo nparsys_tartar_trench = {PuffSysInit_Hot, noTweaks, "fx_par_tartar_trench", 2};
const NPARSysInfo nparsys_tartar_junk = {PuffSysInit_Hot, noTweaks, "fx_par_tartar_junk", 2};
const NPARSysInfo nparsys_fogbreath = {FogSysInit, noTweaks, "fx_fogger_breath", 2};
const NPARSysInfo nparsys_popgas = {PopGasSysInit, noTweaks, "fx_popper_spray", 2};
const NPARSysInfo nparsys_plasma = {PlasmaSysInit, noTweaks, "fx_plasma", 2};
const NPARSysInfo nparsys_energy = {PlasmaSysInit, noTweaks, "fx_energy", 2};
const NPARSysInfo nparsys_muzzle = {PlasmaSysInit, noTweaks, "fx_beam_muzzle_flash", 2};
const NPARSysInfo nparsys_clouds = {ExhaustSysInit_Dull, ExhaustSysTweaks, "particle_cloud", 2};
const NPARSysInfo nparsys_exhaust = {ExhaustSysInit_Dull, ExhaustSysTweaks, "fx_gen_dust", 2};
const NPARSysInfo nparsys_heated = {ExhaustSysInit_Hot, ExhaustSysTweaks, "fx_gen_dust", 2};
const NPARSysInfo nparsys_notes = {ExhaustSysInit_Glow, ExhaustSysTweaks, "cruise_guitar_notes01",
                                   2};
const NPARSysInfo nparsys_notesUpgrade = {ExhaustSysInit_Glow, ExhaustSysTweaks,
                                          "cruise_guitar_notes02", 2};
const NPARSysInfo nparsys_rko = {OrientSysInit_Hot, noTweaks, "partex0", 2};
const NPARSysInfo nparsys_jetflame = {ExhaustSysInit_Hot, ExhaustSysTweaks, "LensFlare01", 2};
const NPARSysInfo nparsys_jetsmoke = {ExhaustSysInit_Dull, ExhaustSysTweaks, "particle_cloud", 2};
const NPARSysInfo nparsys_seaSpray = {ExhaustSysInit_Hot, ExhaustSysTweaks, "fx_spray", 2};
const NPARSysInfo nparsys_seaSplash = {ExhaustSysInit_Hot, ExhaustSysTweaks, "splash_particle", 2};
const NPARSysInfo nparsys_seaMist = {SparkySysInit_Hot, SparkySysTweaks, "fx_spray", 2};
const NPARSysInfo nparsys_seaFog = {ExhaustSysInit_Dull, ExhaustSysTweaks, "particle_cloud", 2};
const NPARSysInfo nparsys_seaFog_noRot = {ExhaustSysInit_noRot_Dull, ExhaustSysTweaks,
                                          "particle_cloud", 2};
const NPARSysInfo nparsys_seaSparkle = {ExhaustSysInit_Hot, ExhaustSysTweaks, "fx_sparky", 2};
const NPARSysInfo nparsys_seaFoam = {OrientSysInit_Dull, noTweaks, "ExplosionFlash_Tan_64", 2};
const NPARSysInfo nparsys_seaRainbow = {OrientSysInit_Dull, noTweaks, "rainbowfilm_smooth32", 2};
const NPARSysInfo nparsys_rain = {SparkySysInit_Dull, SparkySysTweaks, "fx_gen_dust", 2};
const NPARSysInfo nparsys_spawnRings = {OrientSysInit_Hot, noTweaks, "fx_spawnring", 2};
const NPARSysInfo nparsys_machRings = {OrientSysInit_Hot, noTweaks, "fx_mach_ring", 2};
const NPARSysInfo nparsys_rings = {OrientSysInit_Dull, noTweaks, "fx_mach_ring", 2};
const NPARSysInfo nparsys_solid = {SparkySysInit_Glow, SparkySysTweaks, "spark_single2", 2};
const NPARSysInfo nparsys_colors = {SparkySysInit_Glow, SparkySysTweaks, "fx_color_patches", 2};
const NPARSysInfo nparsys_sparky = {SparkySysInit_Glow, SparkySysTweaks, "fx_sparky", 2};
const NPARSysInfo nparsys_fountain = {SparkySysInit_Glow, SparkySysTweaks, "fx_sparky", 2};

// The antennas' spark records mapped onto spark emitters (three records; room for a few more).
struct AntennaEmitter {
    // A null source marks a free slot. Nothing in this code frees a slot, so once bound it stays
    // bound to its record.
    const xAntennaSparkSettings* source;
    SparkyEmitter emitter;
    SparkyCurve keys[8];
};
AntennaEmitter sAntennaEmitters[8];

} // namespace

// ---- The service ----------------------------------------------------------------------------

void zMODParFX::ScenePrepare() {
    // Both ends of a scene clear the slots, so each scene invites its kinds afresh and restarts
    // handles at 1.
    clearScene();
}

void zMODParFX::SceneFinish() {
    clearScene();
}

void zNMEParFX_Startup() {
    // Constructs the module in the static storage and registers it under the name NPAR, then fills
    // the kind table and the UV cells.
    zNMECentral_AddModule(new (sParFXMem) zMODParFX(), "NPAR");
    zNMEParFX_RegisterTypes();
}

void zNMEParFX_RegisterTypes() {
    const struct {
        NPARUVCell* cells;
        int32_t n;
    } sheets[] = {{uv_cell_2x2, 2}, {uv_cell_3x3, 3}, {uv_cell_4x4, 4}};
    for (const auto& s : sheets) {
        const float step = 1.0f / static_cast<float>(s.n);
        for (int32_t row = 0; row < s.n; row++) {
            for (int32_t col = 0; col < s.n; col++) {
                NPARUVCell& c = s.cells[row * s.n + col];
                c.umin = static_cast<float>(col) / static_cast<float>(s.n);
                c.vmin = static_cast<float>(row) / static_cast<float>(s.n);
                c.umax = c.umin + step;
                c.vmax = c.vmin + step;
            }
        }
    }
    // Indexed by kind value. The null entries at 0, 10, 11, 39 and 40 are kinds with no system:
    // inviting one leaves its slot without info.
    const NPARSysInfo* table[NPAR_TYP_COUNT] = {
        nullptr,
        &nparsys_dummy,
        &nparsys_dust,
        &nparsys_heat,
        &nparsys_nuke,
        &nparsys_tartar_desert,
        &nparsys_tartar_trench,
        &nparsys_tartar_junk,
        &nparsys_fogbreath,
        &nparsys_popgas,
        nullptr,
        nullptr,
        &nparsys_plasma,
        &nparsys_energy,
        &nparsys_muzzle,
        &nparsys_clouds,
        &nparsys_exhaust,
        &nparsys_heated,
        &nparsys_notes,
        &nparsys_notesUpgrade,
        &nparsys_rko,
        &nparsys_jetflame,
        &nparsys_jetsmoke,
        &nparsys_seaSpray,
        &nparsys_seaSplash,
        &nparsys_seaMist,
        &nparsys_seaFog,
        &nparsys_seaFog_noRot,
        &nparsys_seaSparkle,
        &nparsys_seaFoam,
        &nparsys_seaRainbow,
        &nparsys_rain,
        &nparsys_spawnRings,
        &nparsys_machRings,
        &nparsys_rings,
        &nparsys_solid,
        &nparsys_colors,
        &nparsys_sparky,
        &nparsys_fountain,
        nullptr,
        nullptr,
    };
    for (int32_t k = 0; k < NPAR_TYP_COUNT; k++)
        g_npar_info[k] = table[k];
}

// The third argument is unused. A kind already live this scene gets its existing slot back
// unchanged, still holding the first caller's user pointer, so each kind is set up at most once
// per scene however many enemies invite it.
NPARMgmt* zNMEParFX_PartyInvite(en_npartyp kind, void** user, int32_t) {
    if (kind < 0 || kind >= NPAR_TYP_COUNT) {
        // Reset on every call, so it never has info and liveSlot never returns it. Its contents
        // last only until the next out-of-range invite.
        sOutsideSlot = NPARMgmt{};
        return &sOutsideSlot;
    }
    NPARMgmt* m = &g_npar_mgmt[kind];
    if (m->info != nullptr)
        return m;
    const NPARSysInfo* info = g_npar_info[kind];
    // The slot comes back empty rather than null: callers need no null test, but the kind draws
    // nothing.
    if (info == nullptr)
        return m;
    m->typ_npar = kind;
    m->info = info;
    m->word = info->word;
    m->user = user;
    // By name, and only a texture: an asset of another type under the name is no texture.
    m->texture = info->texture != nullptr
                     ? static_cast<RwTexture*>(xSTFindAssetOfType(
                           xStrHash(info->texture), xFourCC('R', 'W', 'T', 'X'), nullptr))
                     : nullptr;
    xParticleBatchSystem sys{};
    // sysinit fills the description. The batch handle returned for it is what every later emission
    // of this kind asks for records with.
    info->sysinit(m, &sys);
    m->sys_handle = xParticleBatchAddSystem(sys);
    return m;
}

int32_t NPAR_EvalCurve(const NPARCurve* keys, int32_t count, float t, NPARCurve* out,
                       int32_t linear, int32_t hint) {
    // With no keys, the result is a value-initialized key and index 0.
    if (keys == nullptr || count < 1) {
        *out = NPARCurve{};
        return 0;
    }
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const NPARCurve* k0 = nullptr;
    const NPARCurve* k1 = nullptr;
    int32_t index = -1;
    // The hint is tried first. It stands while t still falls within its segment, ends included. A
    // hint on the last key pairs that key with itself.
    if (hint >= 0 && hint < count) {
        k0 = &keys[hint];
        k1 = hint + 1 < count ? &keys[hint + 1] : &keys[hint];
        if (k0->time <= t && t <= k1->time)
            index = hint;
        else
            k0 = nullptr;
    }
    // A single key is used as it is. Otherwise the first segment whose end key is later than t is
    // taken. At or past the last key's time, the last two keys are used and -1 is returned, so the
    // next call searches again.
    if (k0 == nullptr) {
        if (count < 2) {
            k0 = k1 = &keys[0];
            index = 0;
        } else {
            index = -1;
            for (int32_t i = 0; i + 1 < count; i++) {
                if (keys[i + 1].time > t) {
                    k0 = &keys[i];
                    k1 = &keys[i + 1];
                    index = i;
                    break;
                }
            }
            if (k0 == nullptr) {
                k0 = &keys[count - 2];
                k1 = &keys[count - 1];
            }
        }
    }
    const float span = k1->time - k0->time;
    // A zero-length segment yields its start key. Example: keys at 0 and 0.5 with t 0.1 give frac
    // 0.2. Smooth weighting then gives 0.04 · 2.6 = 0.104, while linear weighting keeps 0.2.
    const float frac = span > 0.00001f ? (t - k0->time) / span : 0.0f;
    const float w = linear ? frac : frac * frac * (3.0f - 2.0f * frac);
    // Channels blend in integers and truncate toward zero. From 200 to 100 at w 0.5 gives 150;
    // from 100 to 200 at w 0.104 gives 110.
    const auto mix = [w](uint8_t a, uint8_t b) {
        const int32_t d = static_cast<int32_t>(b) - static_cast<int32_t>(a);
        return static_cast<uint8_t>(a + static_cast<int32_t>(w * static_cast<float>(d)));
    };
    // The output carries the clamped t as its time.
    out->time = t;
    out->r = mix(k0->r, k1->r);
    out->g = mix(k0->g, k1->g);
    out->b = mix(k0->b, k1->b);
    out->a = mix(k0->a, k1->a);
    out->scale = k0->scale + w * (k1->scale - k0->scale);
    // Returns the segment index for the caller to pass back as its next hint.
    return index;
}

// Finds the handle by linear search, or appends the emitter and returns its index + 1. 0 means
// none: it is returned for a null emitter, or once 128 emitters have been met this scene, and the
// caller then emits nothing.
uint32_t NPAR_EmitterHandle(const void* emitter, int32_t family) {
    if (emitter == nullptr)
        return 0;
    for (int32_t i = 0; i < sEmitterCount; i++)
        if (sEmitters[i].emitter == emitter && sEmitters[i].family == family)
            return static_cast<uint32_t>(i + 1);
    if (sEmitterCount >= EMITTER_MAX)
        return 0;
    sEmitters[sEmitterCount] = {emitter, family};
    return static_cast<uint32_t>(++sEmitterCount);
}

const void* NPAR_EmitterOf(uint32_t handle, int32_t family) {
    // Handles run from 1 to the current count. 0, a number past the count, or a different family
    // all resolve to null.
    if (handle == 0 || handle > static_cast<uint32_t>(sEmitterCount))
        return nullptr;
    const EmitterRef& e = sEmitters[handle - 1];
    return e.family == family ? e.emitter : nullptr;
}

float NPAR_Random() {
    // The factor is 2^-32, so the result runs from 0 up to 1. The float conversion can round the
    // largest integers up to exactly 1, which the atlas factors 3.9 and 15.9 still map to the last
    // cell.
    return static_cast<float>(xrand_GenRandInt32()) * 2.3283064365386963e-10f;
}

// ---- Sparks ---------------------------------------------------------------------------------

int32_t SparkyEmitter::EvalCurve(float t, SparkyCurve* out, int32_t lin, int32_t hint) const {
    return NPAR_EvalCurve(keys, key_count, t, out, lin, hint);
}

void SparkyEmitter::EmitInDir(const xVec3* pos, const xVec3* vel, int32_t count) const {
    // A kind not invited this scene emits nothing. The handle is requested only after this check,
    // so such calls use no table entry.
    const NPARMgmt* m = liveSlot(kind);
    if (m == nullptr)
        return;
    const int32_t n = emitCount(count, count_base, count_range);
    const uint32_t handle = NPAR_EmitterHandle(this, NPAR_FAMILY_SPARKY);
    if (handle == 0)
        return;
    // Every spark starts at the same point with the same velocity; only life and atlas cell differ
    // between them.
    emitRecords<SparkyPar>(m, n, [&](SparkyPar& p, int32_t) {
        const float r = sparkyBirth(*this, handle, p);
        p.pos = *pos;
        p.vel = *vel;
        sparkyAtlas(kind, r, p.grid, p.cell);
    });
}

void SparkyEmitter::EmitRing(const xVec3* centre, const xVec3* axis, float radius, float speedScale,
                             int32_t count) const {
    const NPARMgmt* m = liveSlot(kind);
    if (m == nullptr)
        return;
    const int32_t n = emitCount(count, count_base, count_range);
    const uint32_t handle = NPAR_EmitterHandle(this, NPAR_FAMILY_SPARKY);
    // n below 1, possible when the base is 0 or negative, emits nothing and keeps the division
    // below away from zero.
    if (handle == 0 || n < 1)
        return;
    const xVec3 a = *axis;
    xVec3 e1, e2;
    ringBasis(a, e1, e2);
    // The circle is cut into n equal sectors starting at -π, and particle i is placed at a random
    // point of its own sector. Example: n 4 and particle 1 with u 0.5 sits at -π + 1.5 · π/2 =
    // -π/4.
    const float sector = TWO_PI / static_cast<float>(n);
    emitRecords<SparkyPar>(m, n, [&](SparkyPar& p, int32_t i) {
        const float r = sparkyBirth(*this, handle, p);
        const float u = NPAR_Random();
        const float theta = -PI + (static_cast<float>(i) + u) * sector;
        const xVec3 d = e2 * icos(theta) + e1 * isin(theta);
        // A radius above -10000 is used as given. Otherwise the radius is the emitter's base plus
        // a range share from the same draw as life and speeds.
        const float R = radius > NO_RADIUS ? radius : radius_base + r * radius_range;
        p.pos = *centre + d * R;
        // Velocity is an axial part along the axis plus a radial part along the ring direction,
        // both scaled by speedScale. The acceleration below is not scaled.
        p.vel = (a * (axial_base + r * axial_range) + d * (radial_base + r * radial_range)) *
                speedScale;
        p.acc = a * axial_acc + d * radial_acc;
        sparkyAtlas(kind, r, p.grid, p.cell);
    });
}

void SparkyEmitter::EmitOnAxis(const xVec3* centre, const xVec3* axis, float) const {
    // -100000 lies below NO_RADIUS, so the emitter's own radius is used, and count -1 lets the
    // emitter choose the count. The third argument is ignored.
    EmitRing(centre, axis, -100000.0f, 1.0f, -1);
}

void SparkyEmitter::KorSeaItRain(const xVec3* from, const xVec3* to, const xVec3* vel, float radius,
                                 float speedScale, int32_t count) const {
    const NPARMgmt* m = liveSlot(kind);
    if (m == nullptr)
        return;
    const int32_t n = emitCount(count, count_base, count_range);
    const uint32_t handle = NPAR_EmitterHandle(this, NPAR_FAMILY_SPARKY);
    if (handle == 0 || n < 1)
        return;
    xVec3 dir;
    float len;
    lineOf(*from, *to, dir, len);
    // The line is cut into n stretches, and particle i lands at a random point of stretch i.
    // Example: length 10 with n 5 gives stretches of 2, so particle 3 with w 0.5 sits 7 along.
    const float step = len / static_cast<float>(n);
    const float sector = TWO_PI / static_cast<float>(n);
    const xVec3 up{0.0f, 1.0f, 0.0f};
    emitRecords<SparkyPar>(m, n, [&](SparkyPar& p, int32_t i) {
        const float r = sparkyBirth(*this, handle, p);
        const float u = NPAR_Random();
        const float w = NPAR_Random();
        const float theta = -PI + (static_cast<float>(i) + u) * sector;
        // Ring offsets are horizontal in world axes, and the axial speed points up world y,
        // whatever direction the line runs.
        const xVec3 d{isin(theta), 0.0f, icos(theta)};
        const float R = radius > NO_RADIUS ? radius : radius_base + r * radius_range;
        p.pos = *from + dir * (step * (static_cast<float>(i) + w)) + d * R;
        p.vel = (up * (axial_base + r * axial_range) + d * (radial_base + r * radial_range)) *
                speedScale;
        // The extra velocity is added after scaling by speedScale.
        if (vel != nullptr)
            p.vel += *vel;
        p.acc = up * axial_acc + d * radial_acc;
        sparkyAtlas(kind, r, p.grid, p.cell);
    });
}

namespace Sparky {

void SparkySysInit_Glow(NPARMgmt* m, xParticleBatchSystem* s) {
    // The three spark systems differ only in blend pair and the glow flag.
    fillSystem(m, s, PGT_COLOR_MAT_UV2, BLEND_ONE, BLEND_ONE, PTANK_POOL_GLOW, 64, SparkySysUpdate);
}
void SparkySysInit_Hot(NPARMgmt* m, xParticleBatchSystem* s) {
    fillSystem(m, s, PGT_COLOR_MAT_UV2, BLEND_SRCALPHA, BLEND_ONE, 0, 64, SparkySysUpdate);
}
void SparkySysInit_Dull(NPARMgmt* m, xParticleBatchSystem* s) {
    fillSystem(m, s, PGT_COLOR_MAT_UV2, BLEND_SRCALPHA, BLEND_INVSRCALPHA, 0, 64, SparkySysUpdate);
}
void SparkySysTweaks() {}

int32_t SparkySysUpdate(uint8_t* records, int32_t count, ptank_pool& pool, void*, float dt) {
    ptank_pool_client& c = static_cast<ptank_pool_client&>(pool);
    const Walk w = beginWalk();
    return walkBlock<SparkyPar>(
        records, count, dt, [](const SparkyPar& p) { return sparkyOf(p.emitter) == nullptr; },
        [&](SparkyPar& p, float t) {
            const SparkyEmitter& e = *sparkyOf(p.emitter);
            const NPARCurve key = curveMotion(p, e, t, dt);
            const float speed = p.vel.length();
            // A spark moving slower than 0.00001 has no direction of its own, so it is laid along
            // the camera's right row.
            const xVec3 dir = speed >= 0.00001f ? p.vel * (1.0f / speed) : w.camRight;
            const float k = key.scale * e.size_scale;
            p.size = (e.width > e.length ? e.width : e.length) * k;
            if (!visible(w, p.pos, p.size))
                return true;
            const uint8_t alpha = clampByte(e.alpha_scale * static_cast<float>(key.a));
            int32_t vis = alpha;
            // Kinds whose value lies from NPAR_TYP_SOLID to NPAR_TYP_FOUNTAIN use mean colour as
            // visibility; all others use alpha.
            if (e.kind >= NPAR_TYP_SOLID && e.kind <= NPAR_TYP_FOUNTAIN)
                vis = meanRGB(key);
            if (e.contact)
                contact(w, p.pos, t, e.contact_lo, e.contact_hi, vis, e.vis_threshold,
                        e.contact_radius);
            if (!c.next())
                return false;
            if (c.color.data != nullptr)
                *c.color.as<RwRGBA>() = {key.r, key.g, key.b, alpha};
            // Builds a streak. up runs along the motion, scaled by length; right runs across the
            // motion and the view direction, scaled by width; at is the camera's at row. right is
            // not normalised, so it shrinks as the motion lines up with the view direction.
            if (c.mat.data != nullptr) {
                const xVec3 up = dir * (e.length * k);
                const xVec3 right = cross(dir, w.camAt) * (e.width * k);
                RwMatrix mat{};
                mat.right = {right.x, right.y, right.z};
                mat.up = {up.x, up.y, up.z};
                mat.at = {w.camAt.x, w.camAt.y, w.camAt.z};
                mat.pos = {p.pos.x, p.pos.y, p.pos.z};
                *c.mat.as<RwMatrix>() = mat;
            }
            writeCell(c, p.grid, p.cell);
            return true;
        });
}

} // namespace Sparky

// ---- Exhaust --------------------------------------------------------------------------------

int32_t ExhaustEmitter::EvalCurve(float t, ExhaustCurve* out, int32_t lin, int32_t hint) const {
    return NPAR_EvalCurve(keys, key_count, t, out, lin, hint);
}

// Works like the spark ring, with an optional extra velocity added after scaling and the exhaust
// atlas rule.
void ExhaustEmitter::EmitRing(const xVec3* centre, const xVec3* axis, float radius, float velScale,
                              int32_t count, const xVec3* add) const {
    const NPARMgmt* m = liveSlot(kind);
    if (m == nullptr)
        return;
    const int32_t n = emitCount(count, count_base, count_range);
    const uint32_t handle = NPAR_EmitterHandle(this, NPAR_FAMILY_EXHAUST);
    if (handle == 0 || n < 1)
        return;
    const xVec3 a = *axis;
    xVec3 u, v;
    ringBasis(a, u, v);
    const float sector = TWO_PI / static_cast<float>(n);
    emitRecords<ExhaustPar>(m, n, [&](ExhaustPar& p, int32_t i) {
        const float r = exhaustBirth(*this, handle, p);
        const float q = NPAR_Random();
        const float theta = -PI + sector * (static_cast<float>(i) + q);
        const xVec3 d = v * icos(theta) + u * isin(theta);
        const float rho = radius > NO_RADIUS ? radius : radius_base + r * radius_range;
        p.pos = *centre + d * rho;
        p.vel =
            (a * (axial_base + r * axial_range) + d * (radial_base + r * radial_range)) * velScale;
        if (add != nullptr)
            p.vel += *add;
        p.acc = a * axial_acc + d * radial_acc;
        exhaustAtlas(kind, r, p.grid, p.cell);
    });
}

void ExhaustEmitter::EmitOnAxis(const xVec3* centre, const xVec3* axis, float) const {
    // Passes the same out-of-range radius and count -1 as the spark version, with no extra
    // velocity.
    EmitRing(centre, axis, -100000.0f, 1.0f, -1, nullptr);
}

void ExhaustEmitter::EmitLineUp(const xVec3* start, const xVec3* end, const xVec3* add,
                                float velScale, int32_t count, float radius) const {
    const NPARMgmt* m = liveSlot(kind);
    if (m == nullptr)
        return;
    const int32_t n = emitCount(count, count_base, count_range);
    const uint32_t handle = NPAR_EmitterHandle(this, NPAR_FAMILY_EXHAUST);
    if (handle == 0 || n < 1)
        return;
    xVec3 dir;
    float len;
    lineOf(*start, *end, dir, len);
    // Spacing follows the spark rain's stretches: with horizontal ring offsets, world-up axial
    // speed, and the extra velocity added after scaling.
    const float spacing = len / static_cast<float>(n);
    const float sector = TWO_PI / static_cast<float>(n);
    const xVec3 up{0.0f, 1.0f, 0.0f};
    emitRecords<ExhaustPar>(m, n, [&](ExhaustPar& p, int32_t i) {
        const float r = exhaustBirth(*this, handle, p);
        const float q = NPAR_Random();
        const float s = NPAR_Random();
        const float theta = -PI + sector * (static_cast<float>(i) + q);
        const xVec3 d{isin(theta), 0.0f, icos(theta)};
        const float rho = radius > NO_RADIUS ? radius : radius_base + r * radius_range;
        p.pos = *start + dir * (spacing * (static_cast<float>(i) + s)) + d * rho;
        p.vel =
            (up * (axial_base + r * axial_range) + d * (radial_base + r * radial_range)) * velScale;
        if (add != nullptr)
            p.vel += *add;
        p.acc = up * axial_acc + d * radial_acc;
        exhaustAtlas(kind, r, p.grid, p.cell);
    });
}

namespace Exhaust {

// The rotating exhaust format carries position, colour, size, rotation and UV streams.
void ExhaustSysInit_Glow(NPARMgmt* m, xParticleBatchSystem* s) {
    fillSystem(m, s, PGT_POS_COLOR_SIZE_ROT_UV2, BLEND_ONE, BLEND_ONE, PTANK_POOL_GLOW, 64,
               ExhaustSysUpdate);
}
void ExhaustSysInit_Hot(NPARMgmt* m, xParticleBatchSystem* s) {
    fillSystem(m, s, PGT_POS_COLOR_SIZE_ROT_UV2, BLEND_SRCALPHA, BLEND_ONE, 0, 64,
               ExhaustSysUpdate);
}
void ExhaustSysInit_Dull(NPARMgmt* m, xParticleBatchSystem* s) {
    fillSystem(m, s, PGT_POS_COLOR_SIZE_ROT_UV2, BLEND_SRCALPHA, BLEND_INVSRCALPHA, 0, 64,
               ExhaustSysUpdate);
}
// In the no-rotation format and update, the angle is neither advanced nor written and stays 0.
void ExhaustSysInit_noRot_Dull(NPARMgmt* m, xParticleBatchSystem* s) {
    fillSystem(m, s, PGT_POS_COLOR_SIZE_UV2, BLEND_SRCALPHA, BLEND_INVSRCALPHA, 0, 64,
               ExhaustSysUpdate_noRot);
}
void ExhaustSysTweaks() {}

int32_t ExhaustSysUpdate(uint8_t* records, int32_t count, ptank_pool& pool, void*, float dt) {
    return exhaustUpdate<true>(records, count, pool, dt);
}
int32_t ExhaustSysUpdate_noRot(uint8_t* records, int32_t count, ptank_pool& pool, void*, float dt) {
    return exhaustUpdate<false>(records, count, pool, dt);
}

} // namespace Exhaust

// ---- The dummy kind -------------------------------------------------------------------------

namespace DUMMY_NAMESPACE {

void DUMMY_PREFIXSysInit(NPARMgmt* m, xParticleBatchSystem* s) {
    // Uses the same rotating format and blend pair as the dull exhaust, with its own particle size
    // and update.
    fillSystem(m, s, PGT_POS_COLOR_SIZE_ROT_UV2, BLEND_SRCALPHA, BLEND_INVSRCALPHA, 0, 60,
               DUMMY_PREFIXSysUpdate);
}
void DUMMY_PREFIXSysTweaks() {}

int32_t DUMMY_PREFIXSysUpdate(uint8_t* records, int32_t count, ptank_pool& pool, void*, float dt) {
    ptank_pool_client& c = static_cast<ptank_pool_client&>(pool);
    const Walk w = beginWalk();
    const auto descOf = [](uint32_t h) {
        return static_cast<const DummyDesc*>(NPAR_EmitterOf(h, NPAR_FAMILY_DUMMY));
    };
    return walkBlock<DummyPar>(
        records, count, dt, [&](const DummyPar& p) { return descOf(p.desc) == nullptr; },
        [&](DummyPar& p, float t) {
            const DummyDesc& d = *descOf(p.desc);
            p.pos += p.vel * dt;
            // misc[2] is the percentage of velocity kept per update, capped at 100. A value of 90
            // keeps 0.9 each call, whatever dt is.
            const float damp = static_cast<float>(p.misc[2] > 100 ? 100 : p.misc[2]) * 0.01f;
            p.vel *= damp;
            p.vel += d.acc * (dt * p.acc_factor);
            // The swell f is 0 at birth and at death and 1 at mid-life; t 0.25 gives h -0.5 and f
            // 0.75. Size runs from birth_size to mid_size and back, and alpha follows f.
            const float h = 2.0f * (t - 0.5f);
            const float f = 1.0f - h * h;
            p.size = d.birth_size + f * (d.mid_size - d.birth_size);
            p.colour[3] = clampByte(f * static_cast<float>(d.colour[3]));
            p.angle = xDangleClamp(p.angle + p.spin * dt);
            // Contact here is fixed: life strictly inside 0..1, alpha above 32, and squared
            // distance below 0.25, that is, within 0.5.
            if (d.contact && playerOpen(w) && t > 0.0f && t < 1.0f && p.colour[3] > 32 &&
                dist2(p.pos, w.player) < 0.25f)
                hurt(p.pos);
            if (!c.next())
                return false;
            if (c.pos.data != nullptr)
                *c.pos.as<RwV3d>() = {p.pos.x, p.pos.y, p.pos.z};
            if (c.color.data != nullptr)
                *c.color.as<RwRGBA>() = {p.colour[0], p.colour[1], p.colour[2], p.colour[3]};
            if (c.size.data != nullptr)
                *c.size.as<RwV2d>() = {p.size, p.size};
            if (c.rot.data != nullptr)
                *c.rot.as<RwReal>() = p.angle;
            // Always draws the whole texture.
            writeCell(c, 1, 0);
            return true;
        });
}

} // namespace DUMMY_NAMESPACE

// ---- Puffs, gas, plasma and fog breath ----------------------------------------------------------

namespace {

// Each resolver returns null for a stale handle or a handle of another family, which the shared
// update treats as death.
const PuffEmitter* puffOf(uint32_t h) {
    return static_cast<const PuffEmitter*>(NPAR_EmitterOf(h, NPAR_FAMILY_PUFF));
}
const PopGasEmitter* popGasOf(uint32_t h) {
    return static_cast<const PopGasEmitter*>(NPAR_EmitterOf(h, NPAR_FAMILY_POPGAS));
}
const PlasmaEmitter* plasmaOf(uint32_t h) {
    return static_cast<const PlasmaEmitter*>(NPAR_EmitterOf(h, NPAR_FAMILY_PLASMA));
}
const FogBreathEmitter* fogOf(uint32_t h) {
    return static_cast<const FogBreathEmitter*>(NPAR_EmitterOf(h, NPAR_FAMILY_FOG));
}
const OrientEmitter* orientOf(uint32_t h) {
    return static_cast<const OrientEmitter*>(NPAR_EmitterOf(h, NPAR_FAMILY_ORIENT));
}

// The birth values every puff-like record starts with, from its random fraction r; the spin
// rate and the atlas cell are the caller's.
template <class E> void puffBirth(const E& e, uint32_t handle, float r, PuffPar& p) {
    p = PuffPar{};
    p.emitter = handle;
    p.size = e.end_size;
    // Size starts at end_size. Life runs from half of life to all of it: life 2 with r 0.5 gives
    // 1.5.
    p.lifetime = p.remain = e.life * (0.5f + 0.5f * r);
    p.birth_r = r;
    // The record's colour starts as the emitter's. The update rewrites its alpha each frame, or
    // all four channels for plasma, from the emitter's values.
    for (int c = 0; c < 4; c++)
        p.colour[c] = e.colour[c];
    p.rotation = 0.0f;
    p.retention = e.retention;
    p.grid = 1;
    p.cell = 0;
}

void gridCell(float r, uint8_t& grid, uint8_t& cell) {
    // Selects the 2x2 sheet; 3.9 · r keeps a draw of 1 in cell 3.
    grid = 4;
    cell = static_cast<uint8_t>(3.9f * r);
}

// Kinds 2 to 4 draw one cell of the dust sheet; the tartar puffs the whole texture.
void puffAtlas(en_npartyp kind, float r, PuffPar& p) {
    if (kind == NPAR_TYP_DUST || kind == NPAR_TYP_HEAT || kind == NPAR_TYP_NUKE)
        gridCell(r, p.grid, p.cell);
}

// Unit ring direction of particle i of a batch of g: its own 1/g of the circle, at the
// fraction `along` of it; horizontal in world axes.
xVec3 flatRing(int32_t i, float along, int32_t g) {
    const float theta = -PI + (static_cast<float>(i) + along) * TWO_PI / static_cast<float>(g);
    return {isin(theta), 0.0f, icos(theta)};
}

// Selects at compile time which family's variant puffUpdate runs.
enum PuffLook : int32_t { LOOK_PUFF, LOOK_GAS, LOOK_PLASMA, LOOK_FOG };

// The update the four families share: motion, the per-frame retention, drift, side damping
// (gas and plasma), the mid-life swell, and then, in view only, the fade, the turn, contact
// and the tank slot.
template <PuffLook Look, class E, class Of>
int32_t puffUpdate(uint8_t* records, int32_t count, ptank_pool& pool, float dt, Of of) {
    ptank_pool_client& c = static_cast<ptank_pool_client&>(pool);
    const Walk w = beginWalk();
    return walkBlock<PuffPar>(
        records, count, dt, [&](const PuffPar& p) { return of(p.emitter) == nullptr; },
        [&](PuffPar& p, float t) {
            const E& e = *of(p.emitter);
            p.pos += p.vel * dt;
            // retention is the percentage of velocity kept per update: 95 keeps 0.95 each call,
            // whatever dt is.
            const float keep = static_cast<float>(p.retention) * 0.01f;
            p.vel *= keep < 100.0f ? keep : 100.0f;
            // Drift is scaled by birth_r, so records born with a larger draw drift faster.
            p.vel += e.drift * (dt * p.birth_r);
            if constexpr (Look == LOOK_GAS || Look == LOOK_PLASMA) {
                if (e.side_damp != 0) {
                    // Only x and z are scaled, by (1 + side_damp) · dt · birth_r; vertical speed
                    // is untouched.
                    const float f = (1.0f + static_cast<float>(e.side_damp)) * dt * p.birth_r;
                    p.vel.x *= f;
                    p.vel.z *= f;
                }
            }
            // Same mid-life swell as the dummy kind, between end_size and peak_size; at t 0.5 the
            // size is peak_size.
            const float h = 2.0f * (t - 0.5f);
            const float swell = 1.0f - h * h;
            p.size = e.end_size + swell * (e.peak_size - e.end_size);
            if (!visible(w, p.pos, p.size))
                return true;
            if constexpr (Look == LOOK_PLASMA) {
                // Plasma fades all four channels by one minus the smoothstep of t: 1 at birth, 0.5
                // at mid-life, 0 at the end. The other looks fade alpha only, by the swell.
                const float s = 1.0f - t * t * (3.0f - 2.0f * t);
                for (int k = 0; k < 4; k++)
                    p.colour[k] = clampByte(s * static_cast<float>(e.colour[k]));
            } else {
                p.colour[3] = clampByte(swell * static_cast<float>(e.colour[3]));
            }
            p.rotation = xDangleClamp(p.rotation + p.spin * dt);
            // These families share a fixed contact rule: alpha above 32, within 0.5 units.
            if (e.contact)
                contact(w, p.pos, t, 0.0f, 1.0f, p.colour[3], 32, 0.5f);
            if (!c.next())
                return false;
            if (c.pos.data != nullptr)
                *c.pos.as<RwV3d>() = {p.pos.x, p.pos.y, p.pos.z};
            if (c.color.data != nullptr)
                *c.color.as<RwRGBA>() = {p.colour[0], p.colour[1], p.colour[2], p.colour[3]};
            if (c.size.data != nullptr)
                *c.size.as<RwV2d>() = {p.size, p.size};
            if (c.rot.data != nullptr)
                *c.rot.as<RwReal>() = p.rotation;
            // The gas and fog formats carry no UV stream, so they write no cell.
            if constexpr (Look == LOOK_PUFF || Look == LOOK_PLASMA)
                writeCell(c, p.grid, p.cell);
            return true;
        });
}

} // namespace

void PuffEmitter::Footstroke(const xVec3* pos, const xVec3* dir) const {
    const NPARMgmt* m = liveSlot(kind);
    // The handle is requested only for a live kind. A missing slot and a full handle table both
    // give 0 and end the call.
    const uint32_t handle = m != nullptr ? NPAR_EmitterHandle(this, NPAR_FAMILY_PUFF) : 0;
    if (handle == 0)
        return;
    // Emits the emitter's fixed count, all from pos along dir, at spread plus up to speed. Spin
    // runs from -spin to +spin by the draw.
    emitRecords<PuffPar>(m, count, [&](PuffPar& p, int32_t) {
        const float r = NPAR_Random();
        puffBirth(*this, handle, r, p);
        p.spin = spin * (2.0f * r - 1.0f);
        puffAtlas(kind, r, p);
        p.pos = *pos;
        p.vel = *dir * (spread + r * speed);
    });
}

void PuffEmitter::RoundRing(const xVec3* centre, float radius, const xVec3* vel) const {
    const NPARMgmt* m = liveSlot(kind);
    const uint32_t handle = m != nullptr ? NPAR_EmitterHandle(this, NPAR_FAMILY_PUFF) : 0;
    if (handle == 0)
        return;
    // Each batch forms a full horizontal ring. The single draw r sets the angle within the sector,
    // the outward speed and the life.
    emitBatches<PuffPar>(m, count, [&](PuffPar& p, int32_t i, int32_t g) {
        const float r = NPAR_Random();
        puffBirth(*this, handle, r, p);
        p.spin = spin * (2.0f * r - 1.0f);
        puffAtlas(kind, r, p);
        const xVec3 d = flatRing(i, r, g);
        p.pos = *centre + d * radius;
        p.vel = d * (speed * r);
        if (vel != nullptr)
            p.vel += *vel;
    });
}

void PuffEmitter::ImpactRing(const xVec3* centre, const xVec3* vel) const {
    // spread serves as the ring's radius here.
    RoundRing(centre, spread, vel);
}

void PuffEmitter::PropWash(const xVec3* centre, const xVec3* vel) const {
    // Identical to ImpactRing.
    ImpactRing(centre, vel);
}

void PopGasEmitter::PopRockTrail(const xVec3* pos, const xVec3* dir) const {
    const NPARMgmt* m = liveSlot(kind);
    const uint32_t handle = m != nullptr ? NPAR_EmitterHandle(this, NPAR_FAMILY_POPGAS) : 0;
    if (handle == 0)
        return;
    // Writes no atlas cell, since the gas format has no UV stream.
    emitRecords<PuffPar>(m, count, [&](PuffPar& p, int32_t) {
        const float r = NPAR_Random();
        puffBirth(*this, handle, r, p);
        p.spin = spin * (2.0f * r - 1.0f);
        p.pos = *pos;
        p.vel = *dir * (axial_base + r * axial_range);
    });
}

void PopGasEmitter::Fountain(const xVec3* centre, const xVec3* vel) const {
    const NPARMgmt* m = liveSlot(kind);
    const uint32_t handle = m != nullptr ? NPAR_EmitterHandle(this, NPAR_FAMILY_POPGAS) : 0;
    if (handle == 0)
        return;
    const xVec3 up{0.0f, 1.0f, 0.0f};
    emitBatches<PuffPar>(m, count, [&](PuffPar& p, int32_t i, int32_t g) {
        const float r = NPAR_Random();
        const float u = NPAR_Random();
        puffBirth(*this, handle, r, p);
        p.spin = spin * (2.0f * r - 1.0f);
        const xVec3 d = flatRing(i, u, g);
        // Places the ring at ring_radius. Speed is an up part plus an outward part, both from base
        // and range by r, while the angle uses its own draw u.
        p.pos = *centre + d * ring_radius;
        p.vel = up * (axial_base + r * axial_range) + d * (outward_base + r * outward_range);
        if (vel != nullptr)
            p.vel += *vel;
        NPAR_Random(); // a third draw, unused
    });
}

void PlasmaEmitter::ArcWelder(const xVec3* centre, const xVec3* axis, float speedScale,
                              int32_t n) const {
    const NPARMgmt* m = liveSlot(kind);
    const uint32_t handle = m != nullptr ? NPAR_EmitterHandle(this, NPAR_FAMILY_PLASMA) : 0;
    if (handle == 0)
        return;
    // n below 1 falls back to the emitter's count.
    if (n < 1)
        n = count;
    const xVec3 a = *axis;
    xVec3 e1, e2;
    ringBasis(a, e1, e2);
    emitBatches<PuffPar>(m, n, [&](PuffPar& p, int32_t i, int32_t g) {
        const float r = NPAR_Random();
        puffBirth(*this, handle, r, p);
        p.spin = spin * (2.0f * r - 1.0f);
        gridCell(r, p.grid, p.cell);
        // The angle fraction reuses r, the same draw as life, spin and speeds. Directions come
        // from ringBasis around the axis, and only the velocity is scaled by speedScale.
        const float theta = -PI + (static_cast<float>(i) + r) * TWO_PI / static_cast<float>(g);
        const xVec3 d = e2 * icos(theta) + e1 * isin(theta);
        p.pos = *centre + d * ring_radius;
        p.vel = (a * (axial_base + r * axial_range) + d * (outward_base + r * outward_range)) *
                speedScale;
    });
}

void FogBreathEmitter::SpewVolume(const xVec3* pos, const xMat3x3* mat) const {
    const NPARMgmt* m = liveSlot(kind);
    const uint32_t handle = m != nullptr ? NPAR_EmitterHandle(this, NPAR_FAMILY_FOG) : 0;
    if (handle == 0)
        return;
    emitRecords<PuffPar>(m, count, [&](PuffPar& p, int32_t) {
        const float r = NPAR_Random();
        const float u1 = NPAR_Random();
        const float u2 = NPAR_Random();
        const float u3 = NPAR_Random();
        puffBirth(*this, handle, r, p);
        // Spin always turns the same way, at 1.5 to 2.5 times spin.
        p.spin = spin * (1.5f + r);
        // The direction is at weighted by forward, plus right and up by random shares in -1..1 of
        // their spreads. Example: forward 1, side_spread 0.5 and u1 1 tilt it half a unit right
        // before normalising.
        const xVec3 raw = mat->at * forward + mat->right * (side_spread * (2.0f * u1 - 1.0f)) +
                          mat->up * (vert_spread * (2.0f * u2 - 1.0f));
        // No forward weight and no spread leave no direction: spray along the at row.
        const float len = raw.length();
        const xVec3 dir = len > 0.00001f ? raw * (1.0f / len) : mat->at;
        p.pos = *pos;
        // Speed uses its own draw u3, independent of life and spin.
        p.vel = dir * (speed_base + u3 * speed_range);
    });
}

namespace PuffRing {
// The puff and plasma systems carry UVs; the gas and fog systems below do not.
void PuffSysInit_Glow(NPARMgmt* m, xParticleBatchSystem* s) {
    fillSystem(m, s, PGT_POS_COLOR_SIZE_ROT_UV2, BLEND_SRCALPHA, BLEND_ONE, PTANK_POOL_GLOW, 64,
               PuffSysUpdate);
}
void PuffSysInit_Hot(NPARMgmt* m, xParticleBatchSystem* s) {
    fillSystem(m, s, PGT_POS_COLOR_SIZE_ROT_UV2, BLEND_SRCALPHA, BLEND_ONE, 0, 64, PuffSysUpdate);
}
void PuffSysInit_Dull(NPARMgmt* m, xParticleBatchSystem* s) {
    fillSystem(m, s, PGT_POS_COLOR_SIZE_ROT_UV2, BLEND_SRCALPHA, BLEND_INVSRCALPHA, 0, 64,
               PuffSysUpdate);
}
int32_t PuffSysUpdate(uint8_t* records, int32_t count, ptank_pool& pool, void*, float dt) {
    return puffUpdate<LOOK_PUFF, PuffEmitter>(records, count, pool, dt, puffOf);
}
} // namespace PuffRing

namespace PopGas {
void PopGasSysInit(NPARMgmt* m, xParticleBatchSystem* s) {
    fillSystem(m, s, PGT_POS_COLOR_SIZE_ROT, BLEND_SRCALPHA, BLEND_INVSRCALPHA, 0, 64,
               PopGasSysUpdate);
}
int32_t PopGasSysUpdate(uint8_t* records, int32_t count, ptank_pool& pool, void*, float dt) {
    return puffUpdate<LOOK_GAS, PopGasEmitter>(records, count, pool, dt, popGasOf);
}
} // namespace PopGas

namespace Plasma {
void PlasmaSysInit(NPARMgmt* m, xParticleBatchSystem* s) {
    fillSystem(m, s, PGT_POS_COLOR_SIZE_ROT_UV2, BLEND_ONE, BLEND_ONE, PTANK_POOL_GLOW, 64,
               PlasmaSysUpdate);
}
int32_t PlasmaSysUpdate(uint8_t* records, int32_t count, ptank_pool& pool, void*, float dt) {
    return puffUpdate<LOOK_PLASMA, PlasmaEmitter>(records, count, pool, dt, plasmaOf);
}
} // namespace Plasma

namespace FogBreath {
void FogSysInit(NPARMgmt* m, xParticleBatchSystem* s) {
    fillSystem(m, s, PGT_POS_COLOR_SIZE_ROT, BLEND_SRCALPHA, BLEND_INVSRCALPHA, 0, 64,
               FogSysUpdate);
}
int32_t FogSysUpdate(uint8_t* records, int32_t count, ptank_pool& pool, void*, float dt) {
    return puffUpdate<LOOK_FOG, FogBreathEmitter>(records, count, pool, dt, fogOf);
}
} // namespace FogBreath

// ---- Oriented rings -----------------------------------------------------------------------------

int32_t OrientEmitter::EvalCurve(float t, OrientCurve* out, int32_t lin, int32_t hint) const {
    return NPAR_EvalCurve(keys, key_count, t, out, lin, hint);
}

void OrientEmitter::EmitRing(const xVec3* centre, const xVec3* axis, float radius,
                             float speedScale, int32_t count) const {
    const NPARMgmt* m = liveSlot(kind);
    if (m == nullptr)
        return;
    const int32_t n = emitCount(count, count_base, count_range);
    const uint32_t handle = NPAR_EmitterHandle(this, NPAR_FAMILY_ORIENT);
    if (handle == 0 || n < 1)
        return;
    const xVec3 a = *axis;
    xVec3 e1, e2;
    ringBasis(a, e1, e2);
    const float sector = TWO_PI / static_cast<float>(n);
    emitRecords<OrientPar>(m, n, [&](OrientPar& p, int32_t i) {
        // Each record keeps its facing (the axis) and its up (the ring direction) for the matrix
        // built every frame.
        p = OrientPar{};
        p.emitter = handle;
        const float r = NPAR_Random();
        p.lifetime = p.remain = life_base + r * life_range;
        p.birth_r = r;
        p.hint = -1;
        const float u = NPAR_Random();
        const float theta = -PI + (static_cast<float>(i) + u) * sector;
        const xVec3 d = e2 * icos(theta) + e1 * isin(theta);
        const float R = radius > NO_RADIUS ? radius : radius_base + r * radius_range;
        p.pos = *centre + d * R;
        p.vel = (a * (axial_base + r * axial_range) + d * (radial_base + r * radial_range)) *
                speedScale;
        p.acc = a * axial_acc + d * radial_acc;
        p.facing = a;
        p.up = d;
        p.rotation = 0.0f;
        p.grid = 1;
        // Only kind NPAR_TYP_RKO draws a 2x2 cell. Every other oriented kind has grid 1 and so
        // draws the whole texture.
        if (kind == NPAR_TYP_RKO)
            gridCell(r, p.grid, p.cell);
    });
}

namespace Orient {

void OrientSysInit_Hot(NPARMgmt* m, xParticleBatchSystem* s) {
    // The oriented systems use the matrix format, like sparks, with their own particle size.
    fillSystem(m, s, PGT_COLOR_MAT_UV2, BLEND_SRCALPHA, BLEND_ONE, 0, 96, OrientSysUpdate);
}
void OrientSysInit_Dull(NPARMgmt* m, xParticleBatchSystem* s) {
    fillSystem(m, s, PGT_COLOR_MAT_UV2, BLEND_SRCALPHA, BLEND_INVSRCALPHA, 0, 96,
               OrientSysUpdate);
}

int32_t OrientSysUpdate(uint8_t* records, int32_t count, ptank_pool& pool, void*, float dt) {
    ptank_pool_client& c = static_cast<ptank_pool_client&>(pool);
    const Walk w = beginWalk();
    return walkBlock<OrientPar>(
        records, count, dt, [](const OrientPar& p) { return orientOf(p.emitter) == nullptr; },
        [&](OrientPar& p, float t) {
            const OrientEmitter& e = *orientOf(p.emitter);
            const NPARCurve key = curveMotion(p, e, t, dt);
            const float k = key.scale * e.size_scale;
            p.size = (e.width > e.length ? e.width : e.length) * k;
            if (!visible(w, p.pos, p.size))
                return true;
            // spin_mode 1 turns between 0 and spin_rate by birth_r; mode 2 turns at the full rate;
            // any other value turns between -spin_rate and +spin_rate.
            float turn = e.spin_rate;
            if (e.spin_mode == 1)
                turn *= p.birth_r;
            else if (e.spin_mode != 2)
                turn *= 2.0f * p.birth_r - 1.0f;
            p.rotation = xDangleClamp(p.rotation + turn * dt);
            const uint8_t alpha = clampByte(e.alpha_scale * static_cast<float>(key.a));
            if (e.contact)
                contact(w, p.pos, t, e.contact_lo, e.contact_hi, alpha, e.vis_threshold,
                        e.contact_radius);
            if (!c.next())
                return false;
            if (c.color.data != nullptr)
                *c.color.as<RwRGBA>() = {key.r, key.g, key.b, alpha};
            if (c.mat.data != nullptr) {
                // With spin, up turns about facing: rotation 0 gives up × facing, and π/2 gives
                // the stored up. right is up × facing scaled by width, up is scaled by length, and
                // at is the facing, so the ring lies across its axis.
                xVec3 up = p.up;
                if (e.spin_rate != 0.0f)
                    up = cross(p.up, p.facing) * icos(p.rotation) + p.up * isin(p.rotation);
                const xVec3 right = cross(up, p.facing) * (e.width * k);
                up = up * (e.length * k);
                RwMatrix mat{};
                mat.right = {right.x, right.y, right.z};
                mat.up = {up.x, up.y, up.z};
                mat.at = {p.facing.x, p.facing.y, p.facing.z};
                mat.pos = {p.pos.x, p.pos.y, p.pos.z};
                *c.mat.as<RwMatrix>() = mat;
            }
            writeCell(c, p.grid, p.cell);
            return true;
        });
}

} // namespace Orient

// ---- Callers --------------------------------------------------------------------------------

const SparkyEmitter* zNMEParFX_AntennaSparks(const xAntennaSparkSettings* s) {
    if (s == nullptr)
        return nullptr;
    AntennaEmitter* slot = nullptr;
    // Finds the slot already bound to this record; otherwise it takes the first free slot. If all
    // eight slots hold other records, the result is null.
    for (AntennaEmitter& a : sAntennaEmitters) {
        if (a.source == s) {
            slot = &a;
            break;
        }
        if (slot == nullptr && a.source == nullptr)
            slot = &a;
    }
    if (slot == nullptr)
        return nullptr;
    // Rebuilt at every call from the record (it is constant, so the values do not change
    // under the particles that point at them).
    slot->source = s;
    // At most 8 keys are copied. A null curve copies none, and NPAR_EvalCurve then returns its
    // no-key result for every spark.
    const uint32_t keys = s->curve == nullptr ? 0 : (s->curveCount < 8 ? s->curveCount : 8);
    for (uint32_t i = 0; i < keys; i++) {
        const xAntennaCurvePoint& k = s->curve[i];
        slot->keys[i] = {k.time, k.r, k.g, k.b, k.a, k.value};
    }
    SparkyEmitter& e = slot->emitter;
    // A party type of 41 or more becomes kind 0, which has no system, so its sparks emit nothing.
    e.kind = static_cast<en_npartyp>(s->partyType < 41 ? s->partyType : 0);
    e.contact = s->contact;
    e.linear = s->linear;
    e.gravity = s->gravity;
    e.drag = s->drag;
    e.width = s->width;
    e.length = s->length;
    e.contact_radius = s->contactRadius;
    e.contact_lo = s->contactLo;
    e.contact_hi = s->contactHi;
    e.vis_threshold = s->visThreshold;
    e.life_base = s->lifeBase;
    e.life_range = s->lifeRange;
    e.count_base = s->countBase;
    e.count_range = s->countRange;
    e.radius_base = s->radiusBase;
    e.radius_range = s->radiusRange;
    e.axial_base = s->axialBase;
    e.axial_range = s->axialRange;
    e.radial_base = s->radialBase;
    e.radial_range = s->radialRange;
    e.axial_acc = s->axialAcc;
    e.radial_acc = s->radialAcc;
    e.wind = s->wind;
    // keys points into the slot, so the curve lasts as long as the slot stays bound.
    e.keys = slot->keys;
    e.key_count = static_cast<int32_t>(keys);
    e.alpha_scale = s->alphaScale;
    e.size_scale = s->sizeScale;
    // The emitter lives in static storage, so its address, and with it its spark handle within a
    // scene, stays the same across calls for the same record.
    return &e;
}
