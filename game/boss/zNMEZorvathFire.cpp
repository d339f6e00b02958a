/*
 * Runs a boss's fire attack: a particle hose in stage 0, and in stages 1 and 2 a lightning beam,
 * spinning feelers and widening rings drawn through the lightning service's render callbacks, plus
 * aim solving, looping-sound steps and burn marks that give off smoke. Each zNMEZorvath method
 * first rebuilds a zZorvathFireFrame from the boss's fields with fireFrame, then passes that frame
 * and the fire record to the free functions. Callbacks that arrive from outside reach the same
 * state through activeFire and activeFrame. These use the live boss when there is one, and
 * otherwise the record bound by zZorvathFireBind. Particles live in a fixed array that grows by
 * append and shrinks by swapping the last particle into the freed slot. Each frame they are
 * depth-sorted through a scratch list and drawn into a particle pool. The key tables must be built
 * by zZorvathParArrayInit before any particle is appended.
 */
#include "game/boss/zNMEZorvathFire.h"

#include "core/anim/xAnim.h"
#include "core/fx/xDecal.h"
#include "core/pack/xST.h"
#include "game/boss/zNMEZorvath.h"
#include "game/zGlobals.h"
#include "core/math/xRand.h"
#include "core/math/xResponseCurve.h"
#include "core/mem/xMemMgr.h"
#include "core/str/xString.h"
#include "core/util/xSort.h"
#include "core/util/xUtil.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRpSkin.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwMatrix.h"
#include "host/gfx/hostRwIm3D.h"
#include "host/gfx/hostRwRaster.h"
#include "platform/model/iModel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

// ---- Tables --------------------------------------------------------------------------------

namespace Zorvath {
namespace Par {

// Three one-key curves: the three 64-pixel cells of a strip.
const TexKeyData Tex[TEX_KEYS] = {
    {1.0f, 0.0f, 0.0f, 64.0f},
    {1.0f, 64.0f, 0.0f, 64.0f},
    {1.0f, 128.0f, 0.0f, 64.0f},
};
// Keys run in curves, and each curve ends on a key whose time is 1.0. zZorvathParArrayInit starts
// a new curve after such a key, so this table gives curves at keys 0 (stream), 2 (swirls) and 4
// (smoke, three keys with a bend at age 0.8).
const ColKeyData Col[COL_KEYS] = {
    {0.0f, 255, 255, 255, 255, {0, 0}}, {1.0f, 128, 128, 128, 0, {0, 0}}, // stream
    {0.0f, 255, 255, 255, 255, {0, 0}}, {1.0f, 0, 0, 0, 0, {0, 0}},       // swirls
    {0.0f, 0, 0, 0, 255, {0, 0}},       {0.8f, 32, 32, 32, 196, {0, 0}},  // smoke
    {1.0f, 32, 32, 32, 0, {0, 0}},
};
// Each key is an age and a size. The same 1.0-ending rule splits this table into three curves,
// starting at keys 0, 3 and 6.
const SizeKeyData Size[SIZE_KEYS] = {
    {0.0f, 0.05f, {0, 0}}, {0.03f, 0.8f, {0, 0}}, {1.0f, 0.9f, {0, 0}},  {0.0f, 0.05f, {0, 0}},
    {0.05f, 0.2f, {0, 0}}, {1.0f, 0.2f, {0, 0}},  {0.0f, 0.15f, {0, 0}}, {1.0f, 0.3f, {0, 0}},
};
// Each row holds a life in seconds, a particle kind, and the texture, colour and size curve
// numbers. zZorvathParAppend sets age_rate to 1/life, so stream and swirl particles live 2.5 s and
// type 2 (also used for scorch smoke) lives 0.75 s.
const TypeRow Type[TYPES] = {
    {2.5f, ZORV_PAR_STREAM, 0, 0, 0},
    {2.5f, ZORV_PAR_SWIRL, 1, 1, 1},
    {0.75f, ZORV_PAR_FALLING, 2, 2, 2},
};

} // namespace Par
} // namespace Zorvath

// One row per stage, 0 to 2; the stage-0 row is zero throughout.
const zZorvathStageFire zZorvathStageFireDefault[3] = {
    {0, 0.0f, 0.0f, 0.0f, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {3, 20.0f, 60.0f, 1.0f, 6, 1.75f, 0.5f, 20.0f, 6.0f, 1.0f, 6.0f},
    {5, 2.0f, 180.0f, 1.0f, 10, 1.2f, 0.5f, 20.0f, 6.0f, 1.0f, 6.0f},
};

namespace {

// The only boss state in which zZorvathFireFXUpdate does any work; in every other state it kills
// the bolts and returns.
constexpr uint32_t FIRE_STATE = 2;
// Frames shorter than this emit nothing. This also keeps emitHose from dividing its accumulator
// remainder by a near-zero dt.
constexpr float TINY_DT = 0.00001f;
// This is 1024 draw entries of 16 bytes each. Live particles beyond that still move but go undrawn
// for the frame.
constexpr int32_t SCRATCH_BYTES = 16 * 1024;
// A scorch smokes this long after its mark is made, at one particle per period.
constexpr float SCORCH_SMOKE_TIME = 0.65f;
// One particle every 0.005 s is 200 per second, before capAccum limits how many a single long
// frame can release.
constexpr float SCORCH_PERIOD = 0.005f;

// The record and frame bound without a live boss (tests); with one, the callbacks use his.
zNMEZorvathFire* sFire = nullptr;
const zZorvathFireFrame* sFrame = nullptr;

// Defined near the end of the file, after the zNMEZorvath dependencies they read.
zNMEZorvathFire* activeFire();
const zZorvathFireFrame* activeFrame();

float clampf(float v, float lo, float hi) {
    return v < lo ? lo : v > hi ? hi : v;
}
float lerpf(float a, float b, float t) {
    return a + (b - a) * t;
}
xVec3 lerpv(const xVec3& a, const xVec3& b, float t) {
    return a * (1.0f - t) + b * t;
}
float dot(const xVec3& a, const xVec3& b) {
    return xVec3Dot(&a, &b);
}
xVec3 cross(const xVec3& a, const xVec3& b) {
    xVec3 o;
    xVec3Cross(&o, &a, &b);
    return o;
}
xVec3 unit(const xVec3& v) {
    xVec3 o;
    xVec3Normalize(&o, &v);
    return o;
}
float randIn(float lo, float hi) {
    return lo + (hi - lo) * xurand();
}
// Scales to 4.12 fixed point, so 1.0 becomes 4096 and -0.5 becomes -2048; the fraction is
// truncated toward zero. Swirl axes are stored this way and later multiplied by a radius kept
// divided by 4096, so the two scales cancel.
int16_t fixed4096(float v) {
    return static_cast<int16_t>(static_cast<int32_t>(v * 4096.0f));
}

// A row vector through the rotation rows of m.
xVec3 rotate(const xMat3x3& m, const xVec3& v) {
    // Rotation only: the translation of a 4x3 matrix is not applied.
    return m.right * v.x + m.up * v.y + m.at * v.z;
}

} // namespace

// ---- Particles -----------------------------------------------------------------------------

void zZorvathParArrayInit(zNMEZorvathFire& f, RwTexture* texture) {
    using namespace Zorvath::Par;
    // UVs are divided by the texture width alone, for u and v alike. With no texture, or a zero
    // width, every UV stays 0.
    float w = 0.0f;
    if (texture != nullptr) {
        const RwRaster* raster = RwTextureGetRaster(texture);
        if (raster != nullptr && RwRasterGetWidth(raster) > 0)
            w = static_cast<float>(RwRasterGetWidth(raster));
    }
    f.particle_texture = texture;
    // The counts are cleared so that calling this again rebuilds the curve lists instead of
    // appending to them.
    f.tex_curve_count = f.col_curve_count = f.size_curve_count = 0;
    for (int32_t i = 0; i < TEX_KEYS; i++) {
        const TexKeyData& k = Tex[i];
        zZorvathTexKey& o = f.tex_keys[i];
        o.end = k.time;
        if (w > 0.0f) {
            // Each cell is inset 2 pixels on every side. For a 256-wide texture, cell 1 gives uA =
            // (2 + 64) / 256 ≈ 0.258 and extent = (64 − 4) / 256 ≈ 0.234.
            o.uA = (2.0f + k.u) / w;
            o.vA = (2.0f + k.v) / w;
            o.extent = (k.cell - 4.0f) / w;
        } else {
            o.uA = o.vA = o.extent = 0.0f;
        }
        // Every Tex key has time 1.0, so each key starts its own curve, giving curves 0, 1 and 2.
        if (i == 0 || Tex[i - 1].time == 1.0f)
            f.tex_curves[f.tex_curve_count++] = i;
    }
    for (int32_t i = 0; i < COL_KEYS; i++) {
        const ColKeyData& k = Col[i];
        zZorvathColKey& o = f.col_keys[i];
        o.r = k.r;
        o.g = k.g;
        o.b = k.b;
        o.a = k.a;
        // A key before time 1.0 spans up to the next key's time, and inv_span turns an age into a
        // blend fraction in drawList. For example, smoke key 4 spans 0 to 0.8 (inv_span 1.25) and
        // key 5 spans 0.8 to 1.0 (inv_span 5).
        if (k.time < 1.0f && i + 1 < COL_KEYS) {
            o.start = k.time;
            o.end = Col[i + 1].time;
            o.inv_span = o.end > o.start ? 1.0f / (o.end - o.start) : 0.0f;
        } else {
            o.start = 0.0f;
            o.end = 1.0f;
            o.inv_span = 0.0f;
        }
        if (i == 0 || Col[i - 1].time == 1.0f)
            f.col_curves[f.col_curve_count++] = i;
    }
    for (int32_t i = 0; i < SIZE_KEYS; i++) {
        const SizeKeyData& k = Size[i];
        zZorvathSizeKey& o = f.size_keys[i];
        o.size = k.size;
        if (k.time < 1.0f && i + 1 < SIZE_KEYS) {
            o.start = k.time;
            o.end = Size[i + 1].time;
            // The slope is size change per unit of age. Stream key 0 goes from 0.05 to 0.8 over
            // ages 0 to 0.03, a slope of 25, so at age 0.02 sizeAt gives 0.05 + 25 × 0.02 = 0.55.
            o.slope = o.end > o.start ? (Size[i + 1].size - k.size) / (o.end - o.start) : 0.0f;
        } else {
            o.start = 0.0f;
            o.end = 1.0f;
            o.slope = 0.0f;
        }
        if (i == 0 || Size[i - 1].time == 1.0f)
            f.size_curves[f.size_curve_count++] = i;
    }
}

zZorvathParticle* zZorvathParAppend(zNMEZorvathFire& f, int32_t type) {
    using namespace Zorvath::Par;
    // Returns null when the array is full or the type has no row, and every caller has to check
    // for that.
    if (f.particle_count >= ZORV_PAR_MAX || type < 0 || type >= TYPES)
        return nullptr;
    const TypeRow& row = Type[type];
    zZorvathParticle* p = &f.particles[f.particle_count++];
    // Clearing the whole particle zeroes its age, position, velocity and the kind-specific union
    // before the fields below are set.
    std::memset(static_cast<void*>(p), 0, sizeof(*p));
    p->kind = row.kind;
    p->age_rate = 1.0f / row.life;
    // A curve number past the lists' ends (not in the program's data) takes key 0.
    p->tex_key =
        static_cast<uint8_t>(row.tex_curve < f.tex_curve_count ? f.tex_curves[row.tex_curve] : 0);
    p->col_key =
        static_cast<uint8_t>(row.col_curve < f.col_curve_count ? f.col_curves[row.col_curve] : 0);
    p->size_key = static_cast<uint8_t>(
        row.size_curve < f.size_curve_count ? f.size_curves[row.size_curve] : 0);
    return p;
}

namespace {

bool scopeViewOn(const zZorvathFireFrame& fr) {
    if ((fr.state & 0x1000) == 0)
        return false;
    return !(fr.state == 0x1004 && fr.state_time > fr.tuning->scope_time_limit);
}

// One particle's step; false when it died (the caller removes it).
bool stepParticle(zNMEZorvathFire& f, const zZorvathFireFrame& fr, zZorvathParticle& p, float dt,
                  bool full, xVec3* drawPos) {
    // A particle whose age would reach 1 dies here, neither moved nor drawn this step.
    const float a = p.age + p.age_rate * dt;
    if (a >= 1.0f)
        return false;
    p.age = a;
    // Keys only advance while the age is past a key's end. A curve's last key ends at 1.0 and the
    // age is always below 1, so a particle never walks into the next curve's keys.
    while (a > f.tex_keys[p.tex_key].end && p.tex_key + 1 < Zorvath::Par::TEX_KEYS)
        p.tex_key++;
    while (a > f.col_keys[p.col_key].end && p.col_key + 1 < Zorvath::Par::COL_KEYS)
        p.col_key++;
    while (a > f.size_keys[p.size_key].end && p.size_key + 1 < Zorvath::Par::SIZE_KEYS)
        p.size_key++;
    // O is the position before this step. The hit test, the ground tests and the splash all use O,
    // not the moved position.
    const xVec3 O = p.pos;
    p.pos += p.vel * dt;
    // D is the drawn position. It equals O except for swirls, which circle around it.
    xVec3 D = O;
    const zZorvathFireTuning& t = *fr.tuning;
    switch (p.kind) {
    case ZORV_PAR_STREAM: {
        // Only the full pass raises the flag; zZorvathParUpdate clears it before that pass. The
        // newest-only steps made during emission leave it alone.
        if (full && fr.fire_in_flight != nullptr)
            *fr.fire_in_flight = 1;
        // blend_rate is life / settle_time, so a × blend_rate is seconds alive divided by
        // settle_time. With a 0.5 s settle time and a 2.5 s life, the rate is 5, and at age 0.1
        // (0.25 s) the velocity is halfway to straight.
        const float k = std::fmin(a * p.stream.blend_rate, 1.0f);
        p.vel = p.stream.start_vel * (1.0f - k) + p.stream.straight_vel * k;
        // A contact is counted for every stream particle within range on every step, so one frame
        // can add several.
        if ((O - fr.player_centre).length() < t.fire_hit_radius && fr.fire_contacts != nullptr)
            ++*fr.fire_contacts;
        // A stream particle below the ground becomes a splash that ages five times faster, jumps
        // up at 5 with a random sideways speed in ±1.5, and uses the third texture curve. Setting
        // hose_impact_time to 0 starts the hose sound's fade-out in zZorvathSndHoseStep.
        if (O.y < t.ground_height) {
            p.kind = ZORV_PAR_SPLASH;
            p.age_rate *= 5.0f;
            const float r1 = xurand(), r2 = xurand();
            p.vel = {3.0f * r1 - 1.5f, 5.0f, 3.0f * r2 - 1.5f};
            p.pos = O;
            p.tex_key = static_cast<uint8_t>(f.tex_curve_count > 2 ? f.tex_curves[2] : 0);
            f.hose_impact_time = 0.0f;
            f.hose_impact_pos = O;
        }
        break;
    }
    case ZORV_PAR_SWIRL: {
        // Growth and cap are divided by 4096 to match the stored radius.
        p.swirl.radius = std::fmin(p.swirl.radius + t.swirl_radius_growth * dt / 4096.0f,
                                   t.swirl_radius_max / 4096.0f);
        // Turns the unit direction by a small angle w using the first-order rotation. It is then
        // renormalised with a reciprocal square root estimate so the error does not build up over
        // frames.
        const float w = p.swirl.turn * dt;
        float sa = p.swirl.dir[0] * (1.0f - w) - p.swirl.dir[1] * w;
        float sb = p.swirl.dir[1] * (1.0f - w) + p.swirl.dir[0] * w;
        const float k = iRSqrtEstimate(sa * sa + sb * sb);
        sa *= k;
        sb *= k;
        p.swirl.dir[0] = sa;
        p.swirl.dir[1] = sb;
        // The axes are 4.12 fixed values read back without scaling. Multiplied by radius / 4096,
        // they yield a world-space offset.
        const xVec3 side = {static_cast<float>(p.swirl.side[0]),
                            static_cast<float>(p.swirl.side[1]),
                            static_cast<float>(p.swirl.side[2])};
        const xVec3 up = {static_cast<float>(p.swirl.up[0]), static_cast<float>(p.swirl.up[1]),
                          static_cast<float>(p.swirl.up[2])};
        // The particle itself travels straight along the stream; only its drawn point circles the
        // axis.
        D = O + (side * sa + up * sb) * p.swirl.radius;
        // A swirl whose drawn point dips below the ground becomes a falling particle at that
        // point. It ages twice as fast, keeps 20% of its sideways speed, hops up at 5 under
        // gravity 20, and bounces off the ground height. The union is cleared first because the
        // swirl fields share storage with the fall fields.
        if (D.y < t.ground_height) {
            p.kind = ZORV_PAR_FALLING;
            p.age_rate *= 2.0f;
            p.vel.x *= 0.2f;
            p.vel.z *= 0.2f;
            p.vel.y = 5.0f;
            p.pos = D;
            std::memset(p.raw, 0, sizeof(p.raw));
            p.fall.gravity = 20.0f;
            p.fall.floor = t.ground_height;
        }
        break;
    }
    case ZORV_PAR_FALLING:
        p.vel.y -= p.fall.gravity * dt;
        // The bounce reverses vertical speed with no loss. Scorch smoke uses negative gravity and
        // a floor of -1000, so it rises and never bounces.
        if (O.y < p.fall.floor && p.vel.y < 0.0f)
            p.vel.y = -p.vel.y;
        break;
    default:
        break;
    }
    *drawPos = D;
    return true;
}

float sizeAt(const zZorvathSizeKey& k, float a) {
    return k.size + k.slope * (a - k.start);
}

// The 16-byte draw entry: the position with the three keys in the low bits, and the sort
// word (depth key above, the age below).
struct drawEntry {
    float pos[3];
    int32_t key;
};
static_assert(sizeof(drawEntry) == 16);

// Overwrites the low byte of the float's bit pattern with the key; keyOf reads that byte back.
float packKey(float v, uint8_t key) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    bits = (bits & ~0xFFu) | key;
    std::memcpy(&v, &bits, 4);
    return v;
}
uint8_t keyOf(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return static_cast<uint8_t>(bits & 0xFF);
}

void drawList(zNMEZorvathFire& f, drawEntry* list, int32_t n) {
    // Sorted on the key word, whose upper bits hold the depth and lower bits the age, so depth
    // decides the order and age only breaks ties.
    quicksort_int(list, static_cast<unsigned long>(n), sizeof(drawEntry), offsetof(drawEntry, key));
    ptank_pool_client& pool = f.draw_pool;
    // The pool is rebuilt each frame with position, colour, size and two-corner UV streams, so no
    // state carries over between frames.
    pool = ptank_pool_client(PGT_POS_COLOR_SIZE_UV2);
    pool.texture = f.particle_texture;
    pool.src_blend = 5; // source alpha
    pool.dst_blend = 6; // inverse source alpha
    f.drawn = 0;
    f.blocks = 0;
    f.first_block = nullptr;
    for (int32_t i = 0; i < n; i++) {
        const drawEntry& e = list[i];
        const uint8_t tk = keyOf(e.pos[0]), ck = keyOf(e.pos[1]), sk = keyOf(e.pos[2]);
        // An entry carrying a key beyond its table is skipped, not drawn.
        if (tk >= Zorvath::Par::TEX_KEYS || ck >= Zorvath::Par::COL_KEYS ||
            sk >= Zorvath::Par::SIZE_KEYS)
            continue;
        // next() may move on to a new particle block. A change of block counts it, and the first
        // block is remembered.
        const RpAtomic* had = pool.ptank;
        // A false return means the pool has no room, and the remaining entries go undrawn.
        if (!pool.next())
            break;
        if (pool.ptank != had) {
            if (f.blocks++ == 0)
                f.first_block = pool.ptank;
        }
        // Undoes the age packing in zZorvathParUpdate: age 0.5 was stored as 32767 and comes back
        // as about 0.49999.
        const float a = static_cast<float>(e.key & 0xFFFF) / 65535.48f;
        const zZorvathColKey& c = f.col_keys[ck];
        RwRGBA col = {c.r, c.g, c.b, c.a};
        // The colour blends toward the next key only inside a key that has a span; closing keys
        // use their own colour.
        if (c.inv_span != 0.0f && ck + 1 < Zorvath::Par::COL_KEYS) {
            const zZorvathColKey& n2 = f.col_keys[ck + 1];
            const float k = clampf(c.inv_span * (a - c.start), 0.0f, 1.0f);
            col.red = static_cast<RwUInt8>(lerpf(c.r, n2.r, k));
            col.green = static_cast<RwUInt8>(lerpf(c.g, n2.g, k));
            col.blue = static_cast<RwUInt8>(lerpf(c.b, n2.b, k));
            col.alpha = static_cast<RwUInt8>(lerpf(c.a, n2.a, k));
        }
        const float s = sizeAt(f.size_keys[sk], a);
        const zZorvathTexKey& t = f.tex_keys[tk];
        // Each stream is written only if the pool's format provides it.
        if (pool.pos.data != nullptr)
            *pool.pos.as<RwV3d>() = {e.pos[0], e.pos[1], e.pos[2]};
        if (pool.color.data != nullptr)
            *pool.color.as<RwRGBA>() = col;
        if (pool.size.data != nullptr)
            *pool.size.as<RwV2d>() = {s, s};
        if (pool.uv.data != nullptr) {
            RwTexCoords* uv = pool.uv.as<RwTexCoords>();
            uv[0] = {t.uA, t.vA};
            uv[1] = {t.uA + t.extent, t.vA + t.extent};
        }
        f.drawn++;
    }
    // Clearing ptank makes the first next() of the following frame count as a new block.
    pool.flush();
    pool.ptank = nullptr;
}

} // namespace

void zZorvathParUpdate(zNMEZorvathFire& f, const zZorvathFireFrame& fr, float dt, bool newest) {
    // Newest mode steps only the just-appended particle, by the emitter's leftover time. This
    // places it as if born partway through the frame; it is not flagged in flight and not drawn
    // here.
    if (newest) {
        if (f.particle_count <= 0)
            return;
        zZorvathParticle& p = f.particles[f.particle_count - 1];
        xVec3 D;
        if (!stepParticle(f, fr, p, dt, false, &D))
            f.particle_count--;
        return;
    }
    const bool scope = scopeViewOn(fr);
    // Cleared before the full pass so that only stream particles still alive this frame set it
    // again.
    if (fr.fire_in_flight != nullptr)
        *fr.fire_in_flight = 0;
    // The draw list; without scratch the particles still move, only this frame goes undrawn.
    drawEntry* list = static_cast<drawEntry*>(xMemScratchPush(SCRATCH_BYTES, 16));
    const int32_t cap = SCRATCH_BYTES / static_cast<int32_t>(sizeof(drawEntry));
    int32_t n = 0;
    RwMatrix* cm = nullptr;
    // The camera's matrix supplies the viewing axis for the depth key.
    if (fr.camera != nullptr && RwCameraGetFrame(fr.camera) != nullptr)
        cm = RwFrameGetLTM(RwCameraGetFrame(fr.camera));
    for (int32_t i = 0; i < f.particle_count;) {
        zZorvathParticle& p = f.particles[i];
        xVec3 D;
        if (!stepParticle(f, fr, p, dt, true, &D)) {
            // Swap-remove: the last particle fills the dead slot and i is not advanced, so the
            // moved particle still gets its one step this pass.
            p = f.particles[--f.particle_count];
            continue;
        }
        i++;
        // draw_pos and draw_size are stored for every live particle, even ones that end up culled
        // or past the list's capacity.
        const float s = sizeAt(f.size_keys[p.size_key], p.age);
        p.draw_pos = D;
        p.draw_size = s;
        if (list == nullptr || n >= cap)
            continue;
        // Frustum culling is off while scopeViewOn holds.
        if (!scope && fr.camera != nullptr) {
            const RwSphere sphere = {{D.x, D.y, D.z}, s};
            if (RwCameraFrustumTestSphere(fr.camera, &sphere) == rwSPHEREOUTSIDE)
                continue;
        }
        // Without a camera every entry gets the same maximum depth, so only age orders them.
        int32_t depth = 32767;
        if (cm != nullptr) {
            // z is the distance along the camera's at axis. With depth = 32767 − 255.99 z, z = 10
            // gives 30207, z ≥ 128 gives 0, and points behind the camera clamp to 32767.
            const float z = cm->at.x * (D.x - cm->pos.x) + cm->at.y * (D.y - cm->pos.y) +
                            cm->at.z * (D.z - cm->pos.z);
            const float k = clampf(32767.0f - 255.99f * z, 0.0f, 32767.0f);
            depth = static_cast<int32_t>(k);
        }
        drawEntry& e = list[n++];
        e.pos[0] = packKey(D.x, p.tex_key);
        e.pos[1] = packKey(D.y, p.col_key);
        e.pos[2] = packKey(D.z, p.size_key);
        // Depth is at most 32767, so shifting it left 16 bits stays positive. The age takes the
        // low 16 bits as 0 to 65535.
        e.key = (depth << 16) | static_cast<int32_t>(65535.48f * p.age);
    }
    if (list != nullptr) {
        drawList(f, list, n);
        xMemScratchPop(list);
    } else {
        f.drawn = 0;
        f.blocks = 0;
        f.first_block = nullptr;
    }
}

// ---- Fire ----------------------------------------------------------------------------------

void zZorvathFireBind(zNMEZorvathFire* fire, const zZorvathFireFrame* frame) {
    // Used only when Zorvath::me is null; a live boss always takes precedence in activeFire and
    // activeFrame.
    sFire = fire;
    sFrame = frame;
}

// Sets the per-attack values; the value −1 marks a timer as not started, and the first update
// turns it into 0. Particles, bolts and scorches are kept.
void zZorvathFireBegin(zNMEZorvathFire& f) {
    f.nozzle_count = 0;
    f.nozzle_index = 0;
    f.hose_time = -1.0f;
    f.bolt_time = -1.0f;
    f.rings_launched = 0;
    f.hose_impact_time = -1.0f;
    f.hose_started = 0;
    f.feeler_ends_set = 0;
}

// Handles are only nulled here, not killed, so zZorvathFireKillBolts has to run first, as
// FireCommonReset does.
void zZorvathFireReset(zNMEZorvathFire& f) {
    zZorvathFireBegin(f);
    f.stream_accum = 0.0f;
    f.swirl_accum[0] = f.swirl_accum[1] = 0.0f;
    f.particle_count = 0;
    f.beam_bolt = nullptr;
    for (zLightning*& b : f.feelers)
        b = nullptr;
    for (zZorvathRing& r : f.rings)
        r.bolt = nullptr;
    f.scorch_count = 0;
    f.scorch_accum = 0.0f;
    f.scorch_area = 0.0f;
    f.drawn = 0;
    f.draw_pool = ptank_pool_client(PGT_POS_COLOR_SIZE_UV2);
}

// A handle counts as ours only if it lies inside the current pool, is in use, and still carries
// our callback and context. A slot that has been recycled for another effect is therefore never
// moved or killed.
bool zZorvathBoltIsOurs(const zLightning* bolt, zLightningRenderCB cb, uintptr_t context) {
    if (bolt == nullptr || sLightning == nullptr)
        return false;
    // A handle from an earlier scene's pool is not looked into.
    if (bolt < sLightning || bolt >= sLightning + ZLIGHTNING_POOL_SIZE)
        return false;
    return (bolt->flags & ZLIGHTNING_IN_USE) != 0 && bolt->renderCB == cb &&
           bolt->renderContext == context;
}

namespace {

// A ring's address is its context, so each ring's bolt is distinct and LightningRingRenderCB can
// find the ring again.
uintptr_t ringContext(const zZorvathRing& r) {
    return reinterpret_cast<uintptr_t>(&r);
}

// The boss's one request shape; null when the service refuses (then nothing is set).
zLightning* requestBolt(const xVec3& start, const xVec3& end, float life, float density,
                        uint32_t flags, zLightningRenderCB cb, uintptr_t context) {
    _tagLightningAdd add;
    std::memset(&add, 0, sizeof(add));
    add.type = 3;
    add.callerWords[2] = 0.15f;
    add.start = &start;
    add.end = &end;
    add.count = 16;
    add.time = life;
    add.callerWord1 = 0.5f;
    add.thickness = 0.25f;
    add.density = density;
    add.color[0] = 215; // the gold of the boss's lightning
    add.color[1] = 220;
    add.color[2] = 19;
    add.color[3] = 255;
    add.callerWord2 = 1.0f;
    add.flags = flags;
    add.callerWords3[0] = 0.75f;
    add.callerWords3[1] = 0.2f;
    add.mainTexture = add.branchTexture = xStrHash("lightning");
    add.knockBack = 5.0f;
    add.sound = -1; // no sound of its own to stop
    zLightning* b = zLightningAdd(&add);
    if (b == nullptr)
        return nullptr;
    // The callback and context are set after the add; zZorvathBoltIsOurs relies on this pair to
    // recognise the bolt later.
    b->renderCB = cb;
    b->renderContext = context;
    return b;
}

// The handle is cleared whether or not the bolt was still ours to kill.
void killIfOurs(zLightning*& b, zLightningRenderCB cb, uintptr_t context) {
    if (zZorvathBoltIsOurs(b, cb, context))
        zLightningKill(b);
    b = nullptr;
}

// Runs an emitter's accumulator: the number of emissions due this frame is bounded by
// dt * rate + 1 (the accumulator is capped).
float capAccum(float accum, float dt, float period) {
    return std::fmin(accum + dt, 0.9999f * dt + period);
}

void emitHose(zNMEZorvathFire& f, const zZorvathFireFrame& fr, float dt, const xVec3& P,
              const xVec3& Q, zZorvathFireSounds* sounds) {
    const zZorvathFireTuning& t = *fr.tuning;
    const xVec3 d = f.emit_dir, side = f.emit_side, up = f.emit_up;
    // Both swirls share these fixed axes, which are computed once per frame.
    const int16_t side16[3] = {fixed4096(side.x), fixed4096(side.y), fixed4096(side.z)};
    const int16_t up16[3] = {fixed4096(up.x), fixed4096(up.y), fixed4096(up.z)};
    // Used to detect the attack's first stream particle.
    const int32_t before = f.particle_count;

    // The main stream.
    const float period = 1.0f / t.stream_rate;
    f.stream_accum = capAccum(f.stream_accum, dt, period);
    while (f.stream_accum >= period) {
        f.stream_accum -= period;
        zZorvathParticle* p = zZorvathParAppend(f, 0);
        if (p == nullptr)
            break;
        // k is the leftover time as a fraction of the frame and places the particle between last
        // frame's nozzle P and this frame's Q. For example, a leftover of 0.004 with dt 0.016 puts
        // it a quarter of the way from P to Q.
        const float k = f.stream_accum / dt;
        p->pos = lerpv(P, Q, k);
        const xVec3 vs = d * randIn(t.stream_speed_min, t.stream_speed_max);
        const float th = randIn(0.0f, x2PI);
        p->stream.straight_vel = vs;
        // The random angle picks a direction around the stream axis. The sideways kick of 2 ×
        // spread / settle_time is blended away by the particle's own step; spread 0.5 with settle
        // 0.5 gives a kick of 2.
        p->stream.start_vel = vs + (side * std::cos(th) + up * std::sin(th)) *
                                       (2.0f * t.stream_spread / t.stream_settle_time);
        p->vel = p->stream.start_vel;
        p->stream.blend_rate = Zorvath::Par::Type[0].life / t.stream_settle_time;
        zZorvathParUpdate(f, fr, f.stream_accum, true);
    }
    // The first particle of the attack seeds the hose sound's travelling position and velocity,
    // and the sound start is flagged only once per attack.
    if (f.hose_started == 0 && f.particle_count > before) {
        f.hose_started = 1;
        const zZorvathParticle& p = f.particles[f.particle_count - 1];
        f.hose_sound_pos = p.pos;
        f.hose_sound_vel = p.vel;
        if (sounds != nullptr)
            sounds->start |= ZORV_FIRE_SND_HOSE;
    }

    // The two swirls, anchored on the weapon head's sides.
    const float swirlPeriod = 1.0f / t.swirl_rate;
    for (int32_t k = 0; k < 2; k++) {
        // tag_now[2] and tag_now[3] are the anchors. Each anchor's offset from Q is projected onto
        // the side/up plane, and r is its distance from the stream axis.
        const xVec3 rel = fr.tag_now[2 + k] - Q;
        const float a = dot(side, rel), b = dot(up, rel);
        const float r = xsqrt(a * a + b * b);
        f.swirl_accum[k] = capAccum(f.swirl_accum[k], dt, swirlPeriod);
        while (f.swirl_accum[k] >= swirlPeriod) {
            f.swirl_accum[k] -= swirlPeriod;
            // An anchor on the stream's axis gives no direction to swirl in.
            if (!(r > 0.0f))
                continue;
            zZorvathParticle* p = zZorvathParAppend(f, 1);
            if (p == nullptr)
                break;
            p->pos = Q;
            p->vel = d * randIn(t.swirl_speed_min, t.swirl_speed_max);
            for (int32_t j = 0; j < 3; j++) {
                p->swirl.side[j] = side16[j];
                p->swirl.up[j] = up16[j];
            }
            p->swirl.dir[0] = a / r;
            p->swirl.dir[1] = b / r;
            // Stored divided by 4096 to pair with the fixed axes in stepParticle.
            p->swirl.radius = r / 4096.0f;
            float turn = randIn(t.swirl_spin_min, t.swirl_spin_max);
            // A sign of 0 picks a random direction per particle; any other sign multiplies the
            // spin.
            if (t.swirl_spin_sign == 0)
                turn *= xurand() < 0.5f ? -1.0f : 1.0f;
            else
                turn *= static_cast<float>(t.swirl_spin_sign);
            p->swirl.turn = turn;
            zZorvathParUpdate(f, fr, f.swirl_accum[k], true);
        }
    }
}

void runLightning(zNMEZorvathFire& f, const zZorvathFireFrame& fr, float dt, const xVec3& Q,
                  zZorvathFireSounds* sounds) {
    const zZorvathFireTuning& t = *fr.tuning;
    const zZorvathStageFire& R = *fr.stage_fire;
    const xVec3 nozzle = fr.tag_now[0];
    const xVec3 target = fr.fire_target;
    // The first update sets bolt_time to exactly 0, so the lightning start sound below fires only
    // on that frame.
    f.bolt_time = f.bolt_time == -1.0f ? 0.0f : f.bolt_time + dt;

    // The beam grows from the nozzle to the target.
    if (f.beam_bolt != nullptr &&
        !zZorvathBoltIsOurs(f.beam_bolt, Zorvath::LightningBeamRenderCB, 0))
        f.beam_bolt = nullptr;
    if (f.beam_bolt == nullptr)
        f.beam_bolt =
            requestBolt(target, nozzle, 20.0f, 2.5f, 0xA10, Zorvath::LightningBeamRenderCB, 0);
    // Example: with beam_grow_time 0.5 and bolt_time 0.25 the tip is halfway to the target. It
    // never starts below 5% of the way.
    const float g = clampf(f.bolt_time / t.beam_grow_time, 0.05f, 1.0f);
    f.beam_tip = lerpv(nozzle, target, g);
    if (f.beam_bolt != nullptr)
        zLightningModifyEndpoints(f.beam_bolt, &f.beam_tip, &nozzle);
    if (f.bolt_time == 0.0f && sounds != nullptr)
        sounds->start |= ZORV_FIRE_SND_LIGHTNING;

    // Feelers: diameters of a horizontal circle about the target, spinning.
    const int32_t feelers = R.feeler_count < 0              ? 0
                            : R.feeler_count > ZORV_FEELERS ? ZORV_FEELERS
                                                            : R.feeler_count;
    if (f.bolt_time > t.feeler_start_time && feelers > 0) {
        // Set once per attack. Diameter i lies at angle π·i/n, so the 2n ends are evenly spaced
        // around the circle; 3 feelers sit at 0°, 60° and 120°.
        if (f.feeler_ends_set == 0) {
            for (int32_t i = 0; i < feelers; i++) {
                const float th = xPI * static_cast<float>(i) / static_cast<float>(feelers);
                const xVec3 c = {R.feeler_radius * std::cos(th), 0.0f,
                                 R.feeler_radius * std::sin(th)};
                f.feeler_ends[i][0] = target + c;
                f.feeler_ends[i][1] = target - c;
            }
            f.feeler_ends_set = 1;
        }
        xMat3x3 spin;
        // feeler_spin is in degrees per second, turned here into this frame's rotation about the
        // vertical axis.
        xMat3x3RotC(&spin, 0.0f, 1.0f, 0.0f, R.feeler_spin * (xPI / 180.0f) * dt);
        // Feelers grow from 5% to full length between feeler_start_time and feeler_full_time.
        const float gf =
            clampf((f.bolt_time - t.feeler_start_time) / (t.feeler_full_time - t.feeler_start_time),
                   0.05f, 1.0f);
        for (int32_t i = 0; i < feelers; i++) {
            const uintptr_t ctx = static_cast<uintptr_t>(i);
            for (xVec3& e : f.feeler_ends[i])
                e = target + rotate(spin, e - target);
            if (f.feelers[i] != nullptr &&
                !zZorvathBoltIsOurs(f.feelers[i], Zorvath::LightningFeelerRenderCB, ctx))
                f.feelers[i] = nullptr;
            const xVec3 a = target + (f.feeler_ends[i][0] - target) * gf;
            const xVec3 b = target + (f.feeler_ends[i][1] - target) * gf;
            // A new bolt is requested at the full ends but is moved to the scaled ends on the next
            // line.
            if (f.feelers[i] == nullptr)
                f.feelers[i] = requestBolt(f.feeler_ends[i][0], f.feeler_ends[i][1], 20.0f, 2.5f,
                                           0x10, Zorvath::LightningFeelerRenderCB, ctx);
            if (f.feelers[i] != nullptr)
                zLightningModifyEndpoints(f.feelers[i], &a, &b);
        }
    }

    // Rings: launched one at a time from the nozzle, fly to the target, widen there.
    const int32_t rings = R.ring_count < 0            ? 0
                          : R.ring_count > ZORV_RINGS ? ZORV_RINGS
                                                      : R.ring_count;
    // At most one ring launches per frame, and ring i waits until ring_start_time + i ×
    // ring_interval. With start 1 and interval 0.5, ring 2 launches at 2.0.
    if (f.bolt_time >= t.ring_start_time && f.rings_launched < rings &&
        f.bolt_time >= t.ring_start_time + static_cast<float>(f.rings_launched) * R.ring_interval) {
        zZorvathRing& r = f.rings[f.rings_launched];
        r.radius = R.ring_start_radius;
        r.grow = 0.0f;
        r.launch_time = f.bolt_time;
        // The ring starts at the nozzle, unrotated.
        static_cast<xMat3x3&>(r.placement) = g_I3;
        r.placement.pos = Q;
        if (r.bolt != nullptr &&
            !zZorvathBoltIsOurs(r.bolt, Zorvath::LightningRingRenderCB, ringContext(r)))
            r.bolt = nullptr;
        if (r.bolt == nullptr) {
            const xVec3 o = {0.0f, 0.0f, 0.0f}, x = {1.0f, 0.0f, 0.0f};
            // The bolt runs along local x; LightningRingRenderCB wraps it into a circle in the
            // ring's placement.
            r.bolt = requestBolt(o, x, R.ring_life, 0.8f, 0x200, Zorvath::LightningRingRenderCB,
                                 ringContext(r));
        }
        // Only one ring per frame is reported to the sound system.
        if (sounds != nullptr && sounds->ring_count == 0) {
            sounds->rings[0] = f.rings_launched;
            sounds->ring_count = 1;
        }
        f.rings_launched++;
    }
    for (int32_t i = 0; i < f.rings_launched && i < ZORV_RINGS; i++) {
        zZorvathRing& r = f.rings[i];
        // With ring_travel_rate 2, a ring reaches the target 0.5 s after launch and only then
        // starts to widen.
        const float k = std::fmin(t.ring_travel_rate * (f.bolt_time - r.launch_time), 1.0f);
        r.placement.pos = lerpv(Q, target, k);
        if (k == 1.0f)
            r.grow = R.ring_grow_rate;
        r.radius = std::fmin(r.radius + r.grow * dt, R.ring_max_radius);
        // A ring's bolt that ran out is dropped, never moved: its slot may be another's now.
        if (r.bolt != nullptr &&
            !zZorvathBoltIsOurs(r.bolt, Zorvath::LightningRingRenderCB, ringContext(r)))
            r.bolt = nullptr;
        if (r.bolt != nullptr) {
            // The bolt's length is set to the circumference 2πr, so that bending it around radius
            // r closes the circle.
            const xVec3 o = {0.0f, 0.0f, 0.0f}, x = {x2PI * r.radius, 0.0f, 0.0f};
            zLightningModifyEndpoints(r.bolt, &o, &x);
        }
    }
}

} // namespace

// Only bolts that are still ours are killed; all handles end up null.
void zZorvathFireKillBolts(zNMEZorvathFire& f) {
    killIfOurs(f.beam_bolt, Zorvath::LightningBeamRenderCB, 0);
    for (int32_t i = 0; i < ZORV_FEELERS; i++)
        killIfOurs(f.feelers[i], Zorvath::LightningFeelerRenderCB, static_cast<uintptr_t>(i));
    for (zZorvathRing& r : f.rings)
        killIfOurs(r.bolt, Zorvath::LightningRingRenderCB, ringContext(r));
}

void zZorvathFireFXUpdate(zNMEZorvathFire& f, const zZorvathFireFrame& fr, float dt,
                          zZorvathFireSounds* sounds) {
    // Outside the fire state every update kills the bolts and does nothing else; particles keep
    // running through ParUpdate.
    if (fr.state != FIRE_STATE) {
        zZorvathFireKillBolts(f);
        return;
    }
    const zZorvathFireTuning& t = *fr.tuning;
    uint32_t smooth = t.nozzle_smooth_frames;
    // The smoothing window is clamped to 1 through ZORV_NOZZLE_HISTORY.
    smooth = smooth < 1 ? 1 : smooth > ZORV_NOZZLE_HISTORY ? ZORV_NOZZLE_HISTORY : smooth;
    xVec3 smoothed = {0.0f, 0.0f, 0.0f};
    // Nozzle samples in model space go into a ring buffer sized by the window, and only during the
    // fire loop. If the window shrinks, the write index wraps to 0.
    if (fr.fire_loop) {
        if (f.nozzle_index >= smooth)
            f.nozzle_index = 0;
        f.nozzle_history[f.nozzle_index] = fr.nozzle_model;
        f.nozzle_index = f.nozzle_index + 1 >= smooth ? 0 : f.nozzle_index + 1;
        if (f.nozzle_count < smooth)
            f.nozzle_count++;
    }
    if (f.nozzle_count != 0) {
        xVec3 sum = {0.0f, 0.0f, 0.0f};
        for (uint32_t i = 0; i < f.nozzle_count && i < ZORV_NOZZLE_HISTORY; i++)
            sum += f.nozzle_history[i];
        sum *= 1.0f / static_cast<float>(f.nozzle_count);
        // The average is taken in model space and then placed with this frame's model matrix, so
        // the boss's own motion is kept and only nozzle jitter is smoothed.
        xMat4x3Toworld(&smoothed, &fr.model, &sum);
    }
    const xVec3 d = unit(fr.fire_target - fr.tag_now[1]);
    xVec3 P = fr.tag_prev[0], Q = fr.tag_now[0];
    // Only the component along d is replaced: if d is +z and the smoothed z is 5, Q at z 4.8 moves
    // to 5 while its x and y stay.
    if (f.nozzle_count != 0) {
        const float ds = dot(d, smoothed);
        P += d * (ds - dot(d, P));
        Q += d * (ds - dot(d, Q));
    }
    f.emit_dir = d;
    // side is d turned a quarter turn about the vertical axis, and up completes the frame with d.
    f.emit_side = unit({-d.z, 0.0f, d.x});
    f.emit_up = unit(cross(f.emit_side, d));

    // The hose needs at least two nozzle samples. Stages 1 and 2 run the lightning instead.
    if (fr.stage == 0 && fr.fire_loop && f.nozzle_count > 1) {
        f.hose_time = f.hose_time == -1.0f ? 0.0f : f.hose_time + dt;
        if (dt >= TINY_DT)
            emitHose(f, fr, dt, P, Q, sounds);
    } else if ((fr.stage == 1 || fr.stage == 2) && fr.fire_loop && fr.stage_fire != nullptr) {
        runLightning(f, fr, dt, Q, sounds);
    }
}

// ---- Aim -----------------------------------------------------------------------------------

bool zZorvathFirePitch(const xMat4x3& M, const xVec3 samples[17], const xVec3 dirs[17],
                       const xVec3& target, float* time, xVec3* aim_point) {
    // The 17 samples are nozzle positions and directions at animation times k/16. Each downward
    // ray is cut at the target's height, and its horizontal distance from the boss is compared
    // with the target's.
    const xVec3 O = M.pos;
    const float dx = target.x - O.x, dz = target.z - O.z;
    const float D2 = dx * dx + dz * dz;
    bool valid[17];
    float d2[17];
    xVec3 hit[17];
    bool any = false;
    for (int32_t k = 0; k < 17; k++) {
        xVec3 o, w;
        xMat4x3Toworld(&o, &M, &samples[k]);
        w = rotate(M, dirs[k]);
        // Only rays pointing down are used, and their hit points feed the distance test.
        valid[k] = w.y <= -0.00001f;
        d2[k] = 0.0f;
        hit[k] = {0.0f, 0.0f, 0.0f};
        if (!valid[k])
            continue;
        any = true;
        const float s = (target.y - o.y) / w.y;
        hit[k] = o + w * s;
        const float hx = hit[k].x - O.x, hz = hit[k].z - O.z;
        d2[k] = hx * hx + hz * hz;
    }
    // With no sample pointing down there is nowhere to land: the time and aim stay.
    if (!any)
        return false;
    float tm = 0.0f, ax = 0.0f, az = 0.0f;
    bool found = false;
    // The first neighbouring pair of samples whose distances bracket the target's distance wins.
    for (int32_t k = 1; k < 17 && !found; k++) {
        if (!valid[k - 1] || !valid[k])
            continue;
        const float lo = std::fmin(d2[k - 1], d2[k]), hi = std::fmax(d2[k - 1], d2[k]);
        if (D2 < lo || D2 > hi)
            continue;
        const float D = xsqrt(D2), d0 = xsqrt(d2[k - 1]), d1 = xsqrt(d2[k]);
        // Interpolates on distances, not squared ones: d0 = 4, d1 = 6 and D = 5 give s = 0.5, and
        // for k = 3 the time is 3.5/16 ≈ 0.219.
        const float s = std::fabs(d0 - d1) < 0.00001f ? 1.0f : (D - d0) / (d1 - d0);
        tm = (static_cast<float>(k - 1) + s) / 16.0f;
        ax = hit[k - 1].x + s * (hit[k].x - hit[k - 1].x);
        az = hit[k - 1].z + s * (hit[k].z - hit[k - 1].z);
        found = true;
    }
    if (!found) {
        // With no bracket, the sample whose squared distance is closest to the target's is used as
        // is.
        int32_t best = -1;
        float bestErr = 0.0f;
        for (int32_t k = 0; k < 17; k++) {
            if (!valid[k])
                continue;
            const float e = std::fabs(d2[k] - D2);
            if (best < 0 || e < bestErr) {
                best = k;
                bestErr = e;
            }
        }
        tm = static_cast<float>(best) / 16.0f;
        ax = hit[best].x;
        az = hit[best].z;
    }
    *time = tm;
    // The landing point turned onto the target: the boss turns toward aim_point.
    xVec3 fdir = {dx, 0.0f, dz};
    const float fl = xsqrt(fdir.x * fdir.x + fdir.z * fdir.z);
    // A target straight above or below the boss falls back to the model's at axis.
    if (fl < 0.00001f)
        fdir = M.at;
    else
        fdir *= 1.0f / fl;
    // The landing point's local offsets are laid out again with fdir as forward and s as side
    // (local x negated), giving the point the boss turns toward.
    const xVec3 s = {fdir.z, 0.0f, -fdir.x};
    const xVec3 rel = {ax - O.x, target.y - O.y, az - O.z};
    xVec3 l;
    xMat3x3Tolocal(&l, &M, &rel);
    l.x = -l.x;
    *aim_point = O + fdir * l.z + s * l.x + xVec3{0.0f, l.y, 0.0f};
    return true;
}

// ---- Bolts ---------------------------------------------------------------------------------

bool zZorvathStripNear(const RwIm3DVertex* v, uint32_t count, const xVec3& c, float radius) {
    if (count < 2)
        return false;
    // The strip holds its vertices in pairs, and each pair's midpoint is a point on the bolt's
    // centreline.
    const auto mid = [&](uint32_t i) {
        const RwV3d& a = v[2 * i].objVertex;
        const RwV3d& b = v[2 * i + 1].objVertex;
        return xVec3{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
    };
    const uint32_t pairs = count / 2;
    // Segments join consecutive midpoints; an odd trailing vertex is ignored.
    for (uint32_t i = 0; i + 1 < pairs; i++) {
        const xVec3 m0 = mid(i), m1 = mid(i + 1);
        const xVec3 u = m1 - m0, w = c - m0;
        const float t = dot(w, u), uu = u.length2();
        float dist;
        // Nearest point on a segment: before its start the distance is to m0, past its end it is
        // to m1, and a degenerate segment is skipped.
        if (t <= 0.0f)
            dist = w.length();
        else if (t >= uu)
            dist = (c - m1).length();
        else if (uu > 0.00001f)
            dist = (w - u * (t / uu)).length();
        else
            continue;
        if (dist < radius)
            return true;
    }
    return false;
}

void zZorvathRingBend(RwIm3DVertex* v, int32_t n, float length, float radius, const xMat4x3& m) {
    // Wraps a straight strip along local x into a circle of the given radius in local xz, then
    // places it with m.
    if (n < 4)
        return;
    // Example: n = 34 gives 16 steps of 22.5°, with the strip's length spread evenly over them.
    const float steps = 0.5f * static_cast<float>(n - 2);
    const float alpha = x2PI / steps, sigma = length / steps;
    const float ca = std::cos(alpha), sa = std::sin(alpha);
    float c = 1.0f, s = 0.0f, o = 0.0f;
    for (int32_t k = 0; 2 * k + 1 < n; k++) {
        for (int32_t j = 0; j < 2; j++) {
            RwV3d& p = v[2 * k + j].objVertex;
            // Pair k is shifted back by its distance o along the strip, pushed out by the radius
            // in z, and turned by k·alpha.
            const float x = (p.x - o) * c + (p.z + radius) * s;
            const float z = (p.z + radius) * c - (p.x - o) * s;
            const xVec3 local = {x, p.y, z};
            xVec3 w;
            xMat4x3Toworld(&w, &m, &local);
            p = {w.x, w.y, w.z};
        }
        o += sigma;
        // The angle advances by the sum formulas instead of a cos and sin per pair.
        const float c2 = c * ca - s * sa, s2 = s * ca + c * sa;
        c = c2;
        s = s2;
    }
    // The last pair lands at 2π, so copying it over the first pair closes the seam exactly.
    v[0].objVertex = v[n - 2].objVertex;
    v[1].objVertex = v[n - 1].objVertex;
}

void zZorvathFlatten(RwIm3DVertex* v, int32_t n, float y0, float k) {
    // k = 0 flattens the strip onto y0 and k = 1 leaves it unchanged; y0 2, k 0.5 moves y 6 to 4.
    for (int32_t i = 0; i < n; i++)
        v[i].objVertex.y = y0 + k * (v[i].objVertex.y - y0);
}

namespace {

void drawBoltStrip(RwIm3DVertex* v, int32_t count) {
    // If the transform fails, nothing is drawn for this strip.
    if (RwIm3DTransform(v, static_cast<RwUInt32>(count), nullptr,
                        rwIM3D_VERTEXXYZ | rwIM3D_VERTEXRGBA | rwIM3D_VERTEXUV) != nullptr) {
        RwIm3DRenderPrimitive(rwPRIMTYPETRISTRIP);
        RwIm3DEnd();
    }
}

void testBolt(const RwIm3DVertex* core, int32_t count) {
    // The player is hit when the core strip comes within bolt_hit_radius of the player's centre,
    // and each hit adds one contact.
    if (activeFrame() == nullptr || activeFrame()->fire_contacts == nullptr || count < 2)
        return;
    if (zZorvathStripNear(core, static_cast<uint32_t>(count), activeFrame()->player_centre,
                          activeFrame()->tuning->bolt_hit_radius))
        ++*activeFrame()->fire_contacts;
}

} // namespace

namespace Zorvath {

// The lightning service calls these render callbacks outside the boss's update, so they read state
// through activeFire and activeFrame.
void LightningBeamRenderCB(zLightning*, RwIm3DVertex* core, RwIm3DVertex* glow, int32_t count) {
    RwIm3DVertex* v = core != nullptr ? core : glow;
    if (v == nullptr || count <= 0)
        return;
    drawBoltStrip(v, count);
    // The beam harms only after bolt_harm_delay from the start of the attack, and only the core
    // strip is tested.
    if (core != nullptr && activeFire() != nullptr && activeFrame() != nullptr &&
        activeFire()->bolt_time > activeFrame()->tuning->bolt_harm_delay)
        testBolt(core, count);
}

void LightningFeelerRenderCB(zLightning*, RwIm3DVertex* core, RwIm3DVertex* glow, int32_t count) {
    RwIm3DVertex* v = core != nullptr ? core : glow;
    if (v == nullptr || count <= 0 || activeFire() == nullptr || activeFrame() == nullptr)
        return;
    // Feelers are flattened toward the target's height by the stage's factor before drawing.
    if (activeFrame()->stage_fire != nullptr)
        zZorvathFlatten(v, count, activeFrame()->fire_target.y,
                        activeFrame()->stage_fire->bolt_flatten);
    drawBoltStrip(v, count);
    const zZorvathFireTuning& t = *activeFrame()->tuning;
    // Feeler harm waits for the feelers to start plus the harm delay.
    if (core != nullptr && activeFire()->bolt_time > t.feeler_start_time + t.bolt_harm_delay)
        testBolt(core, count);
}

void LightningRingRenderCB(zLightning* bolt, RwIm3DVertex* core, RwIm3DVertex* glow,
                           int32_t count) {
    RwIm3DVertex* v = core != nullptr ? core : glow;
    if (v == nullptr || count <= 0 || bolt == nullptr || activeFire() == nullptr ||
        activeFrame() == nullptr)
        return;
    // The context is one of the boss's ring records; anything else is not bent.
    const zZorvathRing* ring = nullptr;
    // The context is matched against the ring records' addresses instead of being used as a
    // pointer.
    for (const zZorvathRing& r : activeFire()->rings)
        if (bolt->renderContext == reinterpret_cast<uintptr_t>(&r))
            ring = &r;
    if (ring == nullptr)
        return;
    // The bolt's length was set to 2πr in runLightning, so the bend closes around the ring's
    // current radius.
    zZorvathRingBend(v, count, bolt->length, ring->radius, ring->placement);
    if (activeFrame()->stage_fire != nullptr)
        zZorvathFlatten(v, count, activeFrame()->fire_target.y,
                        activeFrame()->stage_fire->bolt_flatten);
    drawBoltStrip(v, count);
    // Each ring's harm delay runs from its own launch.
    if (core != nullptr &&
        activeFire()->bolt_time > ring->launch_time + activeFrame()->tuning->bolt_harm_delay)
        testBolt(core, count);
}

} // namespace Zorvath

// ---- Sound loops --------------------------------------------------------------------------

bool zZorvathSndHoseStep(zNMEZorvathFire& f, const zZorvathFireFrame& fr, zZorvathLoopValues& v) {
    // The hose sound follows the first stream particle's path until a splash, then stays at the
    // splash point. Its x and z are scaled by hose_sound_spread.
    const zZorvathFireTuning& t = *fr.tuning;
    xVec3 pos;
    // hose_impact_time is −1 until the first splash sets it to 0.
    if (f.hose_impact_time < 0.0f) {
        pos = f.hose_sound_pos;
        f.hose_sound_pos += f.hose_sound_vel * fr.last_dt;
    } else {
        pos = f.hose_impact_pos;
    }
    pos.x *= t.hose_sound_spread;
    pos.z *= t.hose_sound_spread;
    v.pos = pos;
    float vol;
    if (v.age < t.hose_fade_in_time) {
        vol = t.hose_volume * v.age / t.hose_fade_in_time;
    } else if (f.hose_impact_time < 0.0f) {
        vol = t.hose_volume;
    } else {
        // Example: with hose_fade_time 0.5, at 0.25 s after the splash the volume is half. The
        // fade clock is advanced here, at the sound update's rate.
        vol = t.hose_volume * (1.0f - f.hose_impact_time / t.hose_fade_time);
        f.hose_impact_time += fr.last_dt;
    }
    // Once faded out, the loop keeps playing silently while stream particles are still in flight,
    // and ends only when none are.
    if (vol < 0.0f) {
        vol = 0.0f;
        if (fr.fire_in_flight == nullptr || *fr.fire_in_flight == 0) {
            v.volume = vol;
            return false;
        }
    }
    v.volume = vol;
    return true;
}

bool zZorvathSndLightningStep(const zNMEZorvathFire& f, const zZorvathFireFrame& fr,
                              zZorvathLoopValues& v) {
    const zZorvathFireTuning& t = *fr.tuning;
    // During the fire loop the volume is fixed at the beam tip. Afterwards it falls linearly; with
    // volume 1, fade time 0.5 and dt 0.1, that is 0.2 per step.
    if (fr.fire_loop) {
        v.volume = t.lightning_loop_volume;
        v.pos = f.beam_tip;
        return true;
    }
    v.volume -= fr.last_dt * t.lightning_loop_volume / t.lightning_fade_time;
    return !(v.volume < 0.0f);
}

bool zZorvathSndRingStep(const zZorvathRing& r, const zZorvathFireFrame& fr,
                         zZorvathLoopValues& v) {
    const zZorvathFireTuning& t = *fr.tuning;
    const xVec3 centre = r.placement.pos;
    v.pos = centre;
    const xVec3 C = fr.player_pos;
    const float dx = C.x - centre.x, dz = C.z - centre.z;
    const float d = xsqrt(dx * dx + dz * dz);
    // With the player at the centre, the rim point defaults to the +x side.
    float ux = 1.0f, uz = 0.0f;
    if (!(d < 0.00001f)) {
        ux = dx / d;
        uz = dz / d;
    }
    // Inside the ring the pitch moves from the outside value to the inside value over
    // ring_pitch_ramp. Radius 10, distance 7 and ramp 6 give k = 0.5.
    if (d <= r.radius) {
        const float k = clampf((r.radius - d) / t.ring_pitch_ramp, 0.0f, 1.0f);
        v.pitch = t.ring_pitch_outside + k * (t.ring_pitch_inside - t.ring_pitch_outside);
    } else {
        v.pitch = t.ring_pitch_outside;
    }
    const float qx = centre.x + r.radius * ux, qz = centre.z + r.radius * uz;
    // e is the player's horizontal distance from the nearest point on the ring's rim.
    const float e = xsqrt((C.x - qx) * (C.x - qx) + (C.z - qz) * (C.z - qz));
    // With no stage data the limit is 0, so any ring with a positive radius fades.
    const float maxRadius = fr.stage_fire != nullptr ? fr.stage_fire->ring_max_radius : 0.0f;
    if (r.radius > 0.9f * maxRadius || !fr.fire_loop) {
        v.volume -= fr.last_dt * t.ring_fade_rate;
        return !(v.volume < 0.0f);
    }
    // Volume falls linearly with distance from the rim, reaching 0 at ring_hear_distance.
    v.volume = t.ring_volume * std::fmax(0.0f, 1.0f - e / t.ring_hear_distance);
    return true;
}

// ---- Burn marks ----------------------------------------------------------------------------

namespace {

// The burn mark's colour over its life: red, green, blue, alpha, texture scale u and v.
const float kDecalCurve[3][7] = {
    {0.0f, 0.3f, 0.2f, 0.2f, 1.0f, 1.0f, 1.0f},
    {0.8f, 0.1f, 0.1f, 0.1f, 1.0f, 1.0f, 1.0f},
    {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f},
};
// Rebuilt from the table on every paint.
xResponseCurve sDecalCurve;

} // namespace

// Sums cross-product lengths, which is twice each triangle's area. The value is only used as a
// relative weight when picking scorches, so the factor cancels; triangles with bad indexes are
// skipped.
float zZorvathAtomicArea(RpAtomic* atomic) {
    const RpGeometry* g = atomic != nullptr ? RpAtomicGetGeometry(atomic) : nullptr;
    if (g == nullptr || g->triangles == nullptr || g->numTriangles <= 0 ||
        g->morphTarget == nullptr || g->numMorphTargets <= 0 || g->morphTarget[0].verts == nullptr)
        return 0.0f;
    const RwV3d* v = g->morphTarget[0].verts;
    float area = 0.0f;
    for (int32_t i = 0; i < g->numTriangles; i++) {
        const RpTriangle& t = g->triangles[i];
        if (t.vertIndex[0] >= g->numVertices || t.vertIndex[1] >= g->numVertices ||
            t.vertIndex[2] >= g->numVertices)
            continue;
        const xVec3 P = {v[t.vertIndex[0]].x, v[t.vertIndex[0]].y, v[t.vertIndex[0]].z};
        const xVec3 Q = {v[t.vertIndex[1]].x, v[t.vertIndex[1]].y, v[t.vertIndex[1]].z};
        const xVec3 R = {v[t.vertIndex[2]].x, v[t.vertIndex[2]].y, v[t.vertIndex[2]].z};
        area += cross(Q - P, R - P).length();
    }
    return area;
}

void zZorvathScorchAdd(zNMEZorvathFire& f, RpAtomic* decal, const xMat4x3* mat) {
    // Marks beyond ZORV_SCORCHES are ignored.
    if (f.scorch_count >= ZORV_SCORCHES || decal == nullptr)
        return;
    zZorvathScorch& s = f.scorches[f.scorch_count++];
    s.decal = decal;
    s.mat = mat;
    s.area = zZorvathAtomicArea(decal);
    s.age = 0.0f;
}

void zZorvathScorchRemove(zNMEZorvathFire& f, RpAtomic* decal) {
    for (int32_t i = 0; i < f.scorch_count; i++) {
        if (f.scorches[i].decal == decal) {
            // Swap-remove; a decal that is not in the list is ignored.
            f.scorches[i] = f.scorches[--f.scorch_count];
            return;
        }
    }
}

namespace Zorvath {
// The decal system calls this on each new mark and DecalDestCB when a mark goes away.
void DecalEmitCB(RpAtomic* decal, const xMat4x3* mat) {
    if (zNMEZorvathFire* f = activeFire())
        zZorvathScorchAdd(*f, decal, mat);
}
void DecalDestCB(RpAtomic* decal) {
    if (zNMEZorvathFire* f = activeFire())
        zZorvathScorchRemove(*f, decal);
}
} // namespace Zorvath

int32_t zZorvathPaintDecal(zNMEZorvathFire& f, const xMat4x3& fire_mat) {
    // Returned so the caller can compare it with scorch_count to see whether the emit added a
    // mark.
    const int32_t before = f.scorch_count;
    sDecalCurve.reset(6, &kDecalCurve[0][0], 3);
    xDecal::emit_context c{};
    c.id = xFourCC('Z', 'O', 'R', 'V');
    c.flags = xDecal::FLAG_CURVE_COLOR;
    c.life_time = 2.0f;
    c.depth = 50.0f;
    c.width = 0.35f;
    c.height = 0.35f;
    c.blend_mode = 0;
    c.texture = f.decal_texture;
    c.uv[0] = 0.0f;
    c.uv[1] = 0.0f;
    c.uv[2] = 1.0f;
    c.uv[3] = 1.0f;
    c.curve = &sDecalCurve;
    c.emit_cb = Zorvath::DecalEmitCB;
    c.destroy_cb = Zorvath::DecalDestCB;
    // The emit callback lands in this record whichever is bound; later destroy callbacks go
    // to the bound one.
    zNMEZorvathFire* was = sFire;
    sFire = &f;
    xDecal::emit(c, fire_mat, xDecal::MASK_PLAYER);
    sFire = was;
    return before;
}

namespace {

// A burn mark's vertex in the world, under the matrices it follows (root first, then the
// bones). A mark cut from a skinned model has a skin of its own that borrows the model's
// hierarchy without its frame lying under it, so the model's own evaluation would find no
// bones and put every vertex at the root: it is skinned here by that hierarchy's bones.
void scorchVertex(RpAtomic* decal, uint16_t index, const xMat4x3* mats, xVec3* out) {
    RwMatrix* m = reinterpret_cast<RwMatrix*>(const_cast<xMat4x3*>(mats));
    const RpGeometry* g = RpAtomicGetGeometry(decal);
    const RpSkin* skin = RpSkinGeometryGetSkin(g);
    const RpHAnimHierarchy* h = RpSkinAtomicGetHAnimHierarchy(decal);
    // Without a skin or hierarchy, or when the model has bones of its own, the model's evaluation
    // is used instead.
    if (skin == nullptr || h == nullptr || iModelNumBones(decal) != 0 ||
        g->morphTarget == nullptr || g->morphTarget[0].verts == nullptr) {
        iModelVertEval(decal, index, 1, m, nullptr, out);
        return;
    }
    // Bone indexes are limited to what both the skin and the hierarchy have, and to
    // rpSKINMAXBONES.
    const RwUInt32 bones = std::min<RwUInt32>(
        std::min<RwUInt32>(skin->numBones, static_cast<RwUInt32>(std::max(h->numNodes, 0))),
        rpSKINMAXBONES);
    const RwV3d& v = g->morphTarget[0].verts[index];
    const RwUInt32 packed = skin->vertexBoneIndices[index];
    const float* w = &skin->vertexWeights[index].w0;
    RwV3d sum = {0.0f, 0.0f, 0.0f};
    // Up to four influences, one byte of the packed index each, stopping at the first zero weight.
    // m[0] is the root and bone b uses m[b + 1].
    for (int k = 0; k < 4 && w[k] != 0.0f; k++) {
        const RwUInt32 b = (packed >> (8 * k)) & 0xFF;
        if (b >= bones)
            continue;
        RwMatrix bone;
        RwMatrixMultiply(&bone, &skin->skinToBoneMatrices[b], &m[b + 1]);
        RwV3d t;
        RwV3dTransformPoints(&t, &v, 1, &bone);
        sum.x += w[k] * t.x;
        sum.y += w[k] * t.y;
        sum.z += w[k] * t.z;
    }
    RwV3d world;
    RwV3dTransformPoints(&world, &sum, 1, &m[0]);
    *out = {world.x, world.y, world.z};
}

} // namespace

bool zZorvathEmitScorch(zNMEZorvathFire& f, zZorvathParticle* p) {
    // Picks up to 6 random triangle corners from scorches weighted by area and keeps the one whose
    // UV is nearest the texture's centre. A score under 0.16 (within 0.4 of the centre) stops the
    // search early.
    if (f.scorch_count <= 0 || !(f.scorch_area > 0.0f))
        return false;
    const zZorvathScorch* best = nullptr;
    int32_t bestTri = -1, bestCorner = 0;
    float bestScore = 0.0f;
    for (int32_t tries = 0; tries < 6; tries++) {
        // A scorch by area.
        float pick = xurand() * f.scorch_area;
        // The last scorch is the default in case rounding leaves pick past every area.
        const zZorvathScorch* s = &f.scorches[f.scorch_count - 1];
        for (int32_t i = 0; i < f.scorch_count; i++) {
            if (pick < f.scorches[i].area) {
                s = &f.scorches[i];
                break;
            }
            pick -= f.scorches[i].area;
        }
        const RpGeometry* g = RpAtomicGetGeometry(s->decal);
        if (g == nullptr || g->numTriangles <= 0 || g->triangles == nullptr || !(s->area > 0.0f))
            continue;
        // One draw chooses both the triangle (r / 3) and the corner (r % 3); r is clamped in case
        // the product reaches 3 × count.
        int32_t r = static_cast<int32_t>(xurand() * 3.0f * static_cast<float>(g->numTriangles));
        if (r >= 3 * g->numTriangles)
            r = 3 * g->numTriangles - 1;
        const int32_t tri = r / 3;
        const uint16_t vi = g->triangles[tri].vertIndex[r % 3];
        float score = 1.0f;
        if (g->texCoords != nullptr && vi < g->numVertices) {
            const float du = g->texCoords[vi].u - 0.5f, dv = g->texCoords[vi].v - 0.5f;
            score = du * du + dv * dv;
        }
        if (best == nullptr || score < bestScore) {
            best = s;
            bestTri = tri;
            bestCorner = r % 3;
            bestScore = score;
        }
        if (score < 0.16f)
            break;
    }
    if (best == nullptr)
        return false;
    const RpGeometry* g = RpAtomicGetGeometry(best->decal);
    const RpTriangle& t = g->triangles[bestTri];
    xVec3 c[3];
    for (int32_t j = 0; j < 3; j++) {
        c[j] = {0.0f, 0.0f, 0.0f};
        if (t.vertIndex[j] >= g->numVertices)
            return false;
        scorchVertex(best->decal, t.vertIndex[j], best->mat, &c[j]);
    }
    // Smoke starts at the chosen corner and moves at 1.5 along the triangle's normal.
    p->pos = c[bestCorner];
    p->vel = unit(cross(c[1] - c[0], c[2] - c[0])) * 1.5f;
    p->fall.gravity = -8.0f; // smoke rises
    p->fall.floor = -1000.0f;
    return true;
}

void zZorvathScorchStep(zNMEZorvathFire& f, const zZorvathFireFrame& fr, float dt) {
    // A scorch smokes only for SCORCH_SMOKE_TIME after it is added and is then dropped from the
    // list, while the decal itself lives on.
    for (int32_t i = 0; i < f.scorch_count;) {
        f.scorches[i].age += dt;
        if (f.scorches[i].age > SCORCH_SMOKE_TIME) {
            f.scorches[i] = f.scorches[--f.scorch_count];
            continue;
        }
        i++;
    }
    if (f.scorch_count <= 0)
        return;
    // Recomputed each frame so that area-weighted picks cover only the scorches still smoking.
    f.scorch_area = 0.0f;
    for (int32_t i = 0; i < f.scorch_count; i++)
        f.scorch_area += f.scorches[i].area;
    if (dt < TINY_DT)
        return;
    f.scorch_accum = capAccum(f.scorch_accum, dt, SCORCH_PERIOD);
    while (f.scorch_accum >= SCORCH_PERIOD) {
        f.scorch_accum -= SCORCH_PERIOD;
        zZorvathParticle* p = zZorvathParAppend(f, 2);
        if (p == nullptr)
            break;
        if (!zZorvathEmitScorch(f, p)) {
            // A mark without triangles gives no smoke.
            f.particle_count--;
            break;
        }
        // The new smoke particle is stepped by the leftover time, like the hose emitters do.
        zZorvathParUpdate(f, fr, f.scorch_accum, true);
    }
}

namespace {
zNMEZorvathFire* activeFire() {
    // A live boss always wins over the bound record.
    return Zorvath::me != nullptr ? &Zorvath::me->fire : sFire;
}
const zZorvathFireFrame* activeFrame() {
    if (Zorvath::me != nullptr)
        return Zorvath::me->fire.frame.tuning != nullptr ? &Zorvath::me->fire.frame : nullptr;
    return sFrame;
}
} // namespace

namespace Zorvath {
namespace Par {
// Returns 2 when a smoke point was found and −1 otherwise.
int EmitScorchCB(zZorvathParticle* p, void*, float) {
    zNMEZorvathFire* f = activeFire();
    if (p == nullptr || f == nullptr || !zZorvathEmitScorch(*f, p))
        return -1;
    return 2;
}
} // namespace Par
} // namespace Zorvath

// ---- The boss's operations -------------------------------------------------------------------

namespace {

constexpr uint32_t PARTICLE_TEXTURE_ID = 0xAF7CD347;
constexpr uint32_t BURN_TEXTURE_ID = 0x813E5B0E;

} // namespace

RwTexture* zZorvathTextureById(uint32_t id) {
    // Looks up a texture asset by id; the result is null when no such asset is loaded.
    return static_cast<RwTexture*>(xSTFindAssetOfType(id, xFourCC('R', 'W', 'T', 'X'), nullptr));
}

namespace {

// Copied in full on every fireFrame call, so changes to the config take effect on the next frame.
void tuningFrom(zZorvathFireTuning& t, const Zorvath::Config& c) {
    t.fire_hit_radius = c.fire_hit_radius;
    t.bolt_hit_radius = c.bolt_hit_radius;
    t.nozzle_smooth_frames = c.nozzle_smooth_frames;
    t.ground_height = c.ground_height;
    t.stream_rate = c.stream_rate;
    t.stream_speed_min = c.stream_speed_min;
    t.stream_speed_max = c.stream_speed_max;
    t.stream_spread = c.stream_spread;
    t.stream_settle_time = c.stream_settle_time;
    t.swirl_rate = c.swirl_rate;
    t.swirl_speed_min = c.swirl_speed_min;
    t.swirl_speed_max = c.swirl_speed_max;
    t.swirl_radius_growth = c.swirl_radius_growth;
    t.swirl_radius_max = c.swirl_radius_max;
    t.swirl_spin_min = c.swirl_spin_min;
    t.swirl_spin_max = c.swirl_spin_max;
    t.swirl_spin_sign = c.swirl_spin_sign;
    t.beam_grow_time = c.beam_grow_time;
    t.feeler_start_time = c.feeler_start_time;
    t.feeler_full_time = c.feeler_full_time;
    t.ring_start_time = c.ring_start_time;
    t.ring_travel_rate = c.ring_travel_rate;
    t.bolt_harm_delay = c.bolt_harm_delay;
    t.scope_time_limit = c.scope_time_limit;
    t.lightning_loop_volume = c.lightning_loop_volume;
    t.lightning_fade_time = c.lightning_fade_time;
    t.hose_volume = c.hose_volume;
    t.hose_fade_time = c.hose_fade_time;
    t.hose_fade_in_time = c.hose_fade_in_time;
    t.hose_sound_spread = c.hose_sound_spread;
    t.ring_volume = c.ring_volume;
    t.ring_fade_rate = c.ring_fade_rate;
    t.ring_hear_distance = c.ring_hear_distance;
    t.ring_pitch_outside = c.ring_pitch_outside;
    t.ring_pitch_inside = c.ring_pitch_inside;
    t.ring_pitch_ramp = c.ring_pitch_ramp;
}

void stageFrom(zZorvathStageFire& s, const Zorvath::StageConfig& c) {
    s.feeler_count = c.feeler_count;
    s.feeler_radius = c.feeler_radius;
    s.feeler_spin = c.feeler_spin;
    s.bolt_flatten = c.bolt_flatten;
    s.ring_count = c.ring_count;
    s.ring_interval = c.ring_interval;
    s.ring_start_radius = c.ring_start_radius;
    s.ring_max_radius = c.ring_max_radius;
    s.ring_grow_rate = c.ring_grow_rate;
    s.ring_param = c.ring_param;
    s.ring_life = c.ring_life;
}

// The boss's fire frame, refreshed from his fields.
zZorvathFireFrame& fireFrame(zNMEZorvath& z) {
    // Called at the start of every boss-side operation and loop-sound step. Stages past 2 use
    // stage 2's settings, and with no model the identity matrix is used.
    ZorvathFireData& f = z.fire;
    tuningFrom(f.tuning, *z.cfg);
    stageFrom(f.stage_fire, z.cfg->stages[z.stage < 3 ? z.stage : 2]);
    zZorvathFireFrame& fr = f.frame;
    fr.stage = z.stage;
    fr.state = z.state;
    fr.state_time = z.state_time;
    fr.fire_loop = z.InFireLoop();
    fr.tag_now = z.tag_now;
    fr.tag_prev = z.tag_prev;
    fr.fire_target = z.fire_target;
    const xMat4x3* bm = z.ent.model != nullptr ? z.ent.model->Mat : nullptr;
    fr.model = bm != nullptr ? *bm : g_I3;
    // The nozzle in the model's own space: the tag this frame taken back through the model.
    xMat4x3Tolocal(&fr.nozzle_model, &fr.model, &z.tag_now[0]);
    const xEnt* p = globals.player.ent;
    if (p != nullptr && p->model != nullptr && p->model->Mat != nullptr) {
        fr.player_pos = p->model->Mat->pos;
        fr.player_centre = fr.player_pos;
        // The hit centre is raised from the player's origin by the bounding sphere's radius.
        fr.player_centre.y += p->bound.sph.r;
    } else {
        // No player: far from every particle and bolt.
        fr.player_pos = fr.player_centre = {0.0f, 100000.0f, 0.0f};
    }
    fr.last_dt = z.last_dt;
    fr.camera = globals.camera.render_camera;
    // These pointers let particle steps and bolt callbacks count hits and flight directly in the
    // boss's fields.
    fr.fire_contacts = &z.fire_contacts;
    fr.fire_in_flight = &z.fire_in_flight;
    fr.tuning = &f.tuning;
    fr.stage_fire = &f.stage_fire;
    return fr;
}

// The boss and slot values of a loop callback; null without a live boss.
zNMEZorvath* loopBoss(ZorvathLoopingSound* slot) {
    // The slot is only tested for null; the boss is always the global one.
    return slot != nullptr ? Zorvath::me : nullptr;
}

} // namespace

namespace Zorvath {

bool SndHose(ZorvathLoopingSound* slot) {
    zNMEZorvath* z = loopBoss(slot);
    if (z == nullptr)
        return false;
    // The slot's values are copied in, stepped, and written back; the returned flag says whether
    // the loop continues.
    zZorvathLoopValues v = {slot->age, slot->pos, slot->volume, slot->pitch};
    const bool keep = zZorvathSndHoseStep(z->fire, fireFrame(*z), v);
    slot->pos = v.pos;
    slot->volume = v.volume;
    slot->pitch = v.pitch;
    return keep;
}

bool SndLightning(ZorvathLoopingSound* slot) {
    zNMEZorvath* z = loopBoss(slot);
    if (z == nullptr)
        return false;
    zZorvathLoopValues v = {slot->age, slot->pos, slot->volume, slot->pitch};
    const bool keep = zZorvathSndLightningStep(z->fire, fireFrame(*z), v);
    slot->pos = v.pos;
    slot->volume = v.volume;
    slot->pitch = v.pitch;
    return keep;
}

bool SndRing(ZorvathLoopingSound* slot) {
    zNMEZorvath* z = loopBoss(slot);
    if (z == nullptr)
        return false;
    // The user pointer is one of the boss's ring records; anything else ends the sound.
    const zZorvathRing* ring = nullptr;
    for (const zZorvathRing& r : z->fire.rings)
        if (slot->user == &r)
            ring = &r;
    if (ring == nullptr)
        return false;
    zZorvathLoopValues v = {slot->age, slot->pos, slot->volume, slot->pitch};
    const bool keep = zZorvathSndRingStep(*ring, fireFrame(*z), v);
    slot->pos = v.pos;
    slot->volume = v.volume;
    slot->pitch = v.pitch;
    return keep;
}

} // namespace Zorvath

// Textures are looked up first, then the keys that depend on the texture width are built. The
// frame is built last so that activeFrame finds its tuning set.
void zNMEZorvath::FireInit() {
    fire.particle_texture = zZorvathTextureById(PARTICLE_TEXTURE_ID);
    fire.decal_texture = zZorvathTextureById(BURN_TEXTURE_ID);
    // The keys depend on the particle texture alone, so they are built with it.
    ParArrayInit();
    fireFrame(*this);
}

void zNMEZorvath::FireModeReset() {
    // Only the per-attack timers are reset; particles, bolts and scorches carry over.
    zZorvathFireBegin(fire);
}

void zNMEZorvath::FireCommonReset() {
    // Bolts must be killed before the reset nulls their handles; otherwise the bolts would go on
    // running with no owner.
    zZorvathFireKillBolts(fire);
    zZorvathFireReset(fire);
    fireFrame(*this);
}

void zNMEZorvath::FireFXUpdate(float dt) {
    zZorvathFireSounds sounds;
    zZorvathFireFXUpdate(fire, fireFrame(*this), dt, &sounds);
    // The charge is heard from the boss himself.
    const xVec3 bossPos = fire.frame.model.pos;
    if (sounds.start & ZORV_FIRE_SND_HOSE) {
        // The loop follows hose_sound_pos through its pointer, and SndHose moves that point each
        // step.
        SndLoop3D(Zorvath::SND_FIRE_HOSE, &fire.hose_sound_pos, nullptr);
        Zorvath::SndPlayAt(Zorvath::SND_FIRE_CHARGE, &bossPos, 1.0f);
    }
    if (sounds.start & ZORV_FIRE_SND_LIGHTNING) {
        SndLoop3D(Zorvath::SND_FIRE_LIGHTNING, &fire.beam_tip, nullptr);
        Zorvath::SndPlayAt(Zorvath::SND_FIRE_CHARGE, &bossPos, 1.0f);
    }
    for (int32_t i = 0; i < sounds.ring_count; i++) {
        const int32_t k = sounds.rings[i];
        // Each ring's address is passed as the user pointer; SndRing matches it against the ring
        // records.
        if (k >= 0 && k < ZORV_RINGS)
            SndLoop3D(Zorvath::SND_FIRE_RING, &fire.rings[k].placement.pos, &fire.rings[k]);
    }
}

void zNMEZorvath::FirePitchUpdate() {
    if (ent.model == nullptr || ent.model->Mat == nullptr)
        return;
    xAnimSingle* single = AnimCurSingle();
    // The pose is set on the animation in the fire loop, or on the one it is blending with, or on
    // neither.
    const auto fireState = [](const xAnimSingle* s) {
        return s != nullptr && s->State != nullptr && (s->State->UserFlags & ZORV_ANIM_FIRE_LOOP);
    };
    if (!fireState(single))
        single =
            single != nullptr && fireState(single->BlendSingle) ? single->BlendSingle : nullptr;
    float time = 0.0f;
    if (!zZorvathFirePitch(ent.model->Mat[0], nozzle_samples, nozzle_dirs, fire_target, &time,
                           &aim_point))
        return; // no sample points down: the last time and aim stay
    // Setting the animation time to the solved time poses the nozzle so its fire lands at the
    // target's distance.
    if (single != nullptr)
        single->Time = time;
}

void zNMEZorvath::CollideLightning(RwIm3DVertex* strip, unsigned count) {
    const zZorvathFireFrame& fr = fireFrame(*this);
    // The same hit test as the render callbacks use, for a strip passed in by the caller.
    if (strip != nullptr &&
        zZorvathStripNear(strip, count, fr.player_centre, fr.tuning->bolt_hit_radius))
        fire_contacts++;
}

void zNMEZorvath::ParArrayInit() {
    zZorvathParArrayInit(fire, fire.particle_texture);
}

void zNMEZorvath::ParUpdate(float dt, bool newest) {
    zZorvathParUpdate(fire, fireFrame(*this), dt, newest);
}

void zNMEZorvath::PaintDecalOnPlayer() {
    fireFrame(*this);
    zZorvathPaintDecal(fire, fire_mat);
}

void zNMEZorvath::ScorchSmokeUpdate(float dt) {
    zZorvathScorchStep(fire, fireFrame(*this), dt);
}
