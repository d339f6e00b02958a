/*
 * Kicks up ground dust puffs through a particle batch system, then ages, moves and draws them each
 * frame. zDustSceneEnter builds the batch system with its texture cells and update callback, and
 * allocates a fixed array of activity slots. An emitter holds one slot from activate to
 * deactivate; a freed slot is filled by moving the last slot into it. kickup turns rate, strength
 * and time into a fractional puff count for each of two direction patterns and emits the whole
 * puffs. zDustUpdate sets the velocity decay the batch update applies, and zDustRender clears the
 * chain flag so the chain directions are rebuilt once per frame.
 */
#include "game/fx/zDust.h"

#include "core/camera/xCamera.h"
#include "core/math/xMath.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/pack/xST.h"
#include "core/particle/xParticleBatch.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwCamera.h"

#include <cmath>
#include <cstdint>

// The slot array is null outside a scene, and only the first activities_used slots are in use.
zDustRingEmitter::activity_type* zDustRingEmitter::activities = nullptr;
int32_t zDustRingEmitter::activities_used = 0;
// kickup emits through this pointer, which starts as the batcher's own emit.
int32_t (*zDustEmit)(int32_t system, int32_t count, uint8_t** out) = xParticleBatchEmit;

namespace {

constexpr float TWO_PI = 2.0f * xPI;
constexpr float U32_SCALE = 2.3283064e-10f; // 2^-32

// The two direction patterns.
struct chain_tweak {
    float share;
    int32_t mode; // 0: a random direction; else the swinging chain
    int32_t count;
    float speed; // radians a second
    float amplitude;
    float step_cos, step_sin;
};
constexpr chain_tweak kChain[2] = {
    {0.4f, 0, 8, 1.0f, 1.0f, 0.7071068f, 0.7071068f},
    {0.6f, 2, 6, 1.5f, 0.3f, 0.7071068f, 0.7071068f},
};
constexpr int32_t TEXTURE_ROWS = 2;
constexpr int32_t TEXTURE_COLUMNS = 2;
constexpr int32_t CELLS = TEXTURE_ROWS * TEXTURE_COLUMNS;
// The puffs the batcher can hold at most: its blocks times the whole puffs per block.
constexpr int32_t MAX_PUFFS =
    XPARTICLEBATCH_BLOCKS * (XPARTICLEBATCH_BLOCK_SIZE / static_cast<int32_t>(sizeof(zDustPuff)));
constexpr uint32_t ASSET_RWTX = xFourCC('R', 'W', 'T', 'X');

zDustState sState = {};
// The chain angles are drawn at the first kick-up after a scene enter or reset, so that a
// scene without dust draws nothing from the effects' generator.
bool sAnglesPending = true;

// unit uses all 32 bits, so 0x80000000 gives 0.5; hi and lo each use one half of the word, giving
// two values from one draw.
float unit(uint32_t r) {
    return static_cast<float>(r) * U32_SCALE;
}
float hi(uint32_t r) {
    return static_cast<float>(r >> 16) / 65536.0f;
}
float lo(uint32_t r) {
    return static_cast<float>(r & 0xFFFF) / 65536.0f;
}

void drawChainAngles() {
    for (float& a : sState.ring_chain_ang)
        a = TWO_PI * unit(xrand_RandomInt32());
    sAnglesPending = false;
}

// Only chain patterns advance their angle, wrapped to [0, 2π). The first direction sits at
// amplitude·sin(angle) and each next one is turned by the step. For pattern 1 at angle π/2 the
// first direction is at 0.3 rad, about (0.955, 0.296).
void refreshChains() {
    if (sAnglesPending)
        drawChainAngles();
    for (int32_t i = 0; i < 2; i++) {
        const chain_tweak& t = kChain[i];
        if (t.mode == 0)
            continue;
        float ang = sState.ring_chain_ang[i] + t.speed * globals.frameTime;
        ang = std::fmod(ang, TWO_PI);
        if (ang < 0.0f)
            ang += TWO_PI;
        sState.ring_chain_ang[i] = ang;
        const float a = t.amplitude * std::sin(ang);
        float x = std::cos(a), y = std::sin(a);
        for (int32_t k = 0; k < t.count; k++) {
            sState.ring_chain[i][k][0] = x;
            sState.ring_chain[i][k][1] = y;
            const float nx = t.step_cos * x - t.step_sin * y;
            const float ny = t.step_cos * y + t.step_sin * x;
            x = nx;
            y = ny;
        }
    }
    // Later kickups this frame reuse the chains; zDustRender clears the flag.
    sState.refreshed_ring_chains = true;
}

// Grey spans 191.925·b to 255.9·b, both capped at 255.9, so b = 1 gives 191.925 plus a range of
// 63.975, and b = 2 gives a range of 0. Alpha is 255·alpha rounded and clamped to 0..255.
void setLevels(zDustRingEmitter::activity_type& a, const zDustRingEmitter::config_type* c) {
    if (c == nullptr) {
        a.grey_min = a.grey_range = 0.0f;
        a.alpha = 0;
        return;
    }
    a.grey_min = std::fmin(191.925f * c->brightness, 255.9f);
    a.grey_range = std::fmin(255.9f * c->brightness, 255.9f) - a.grey_min;
    const float alpha = 255.0f * c->alpha + 0.5f;
    a.alpha = static_cast<uint8_t>(alpha <= 0.0f ? 0.0f : (alpha >= 255.0f ? 255.0f : alpha));
}

// Each of the six random words feeds its own traits: radius, direction, speed, life and size, grey
// and cell, and rotation.
void makePuff(zDustPuff& p, int32_t pattern, const xVec3& at, float s,
              const zDustRingEmitter::config_type& cfg,
              const zDustRingEmitter::activity_type& act) {
    uint32_t r[6];
    xrand_RandomInt32s(r, 6);
    float dx, dz;
    if (kChain[pattern].mode == 0) {
        const float ang = TWO_PI * unit(r[1]) - xPI;
        dx = std::cos(ang);
        dz = std::sin(ang);
    } else {
        const int32_t k = static_cast<int32_t>(r[1] % static_cast<uint32_t>(kChain[pattern].count));
        dx = sState.ring_chain[pattern][k][0];
        dz = sState.ring_chain[pattern][k][1];
    }
    const float f = 1.0f - hi(r[0]);
    // Squaring f packs puffs toward the inner radius; hi = 0.5 puts the puff a quarter of the way
    // out.
    const float radius = cfg.inner_radius + (cfg.outer_radius - cfg.inner_radius) * f * f;
    p.pos = {at.x + radius * dx, at.y, at.z + radius * dz};
    // Puffs leave at 5 to 7 times the strength.
    const float speed = 5.0f * s + 2.0f * s * unit(r[2]);
    p.vel = {dx * speed, 0.0f, dz * speed};
    p.age = 0.0f;
    // Life runs 1 to 1.2 seconds, because age goes from 0 to 1 at inv_life a second.
    p.inv_life = 1.0f / (1.0f + 0.2f * lo(r[3]));
    p.size = 0.3f * s + 0.1f * s * hi(r[3]);
    // Over its life a puff grows by 1.5 times its start size, ending at 2.5 times that size.
    p.size_rate = 1.5f * p.size * p.inv_life;
    const float grey = act.grey_min + act.grey_range * hi(r[4]) + 0.5f;
    const uint8_t g = static_cast<uint8_t>(grey <= 0.0f ? 0.0f : (grey >= 255.0f ? 255.0f : grey));
    p.color[0] = p.color[1] = p.color[2] = g;
    p.color[3] = act.alpha;
    p.cell = static_cast<int32_t>((r[4] & 0xFFFF) % CELLS);
    p.rot = TWO_PI * lo(r[5]) - xPI;
    // The spin runs 4 to 4 + 8π radians a second, and bit 16 of r[5] sets its sign.
    p.rot_rate = 4.0f + 8.0f * xPI * hi(r[5]);
    if ((r[5] & 0x10000) != 0)
        p.rot_rate = -p.rot_rate;
    p.pad[0] = p.pad[1] = p.pad[2] = p.pad[3] = p.pad[4] = p.pad[5] = p.pad[6] = p.pad[7] = 0;
}

// Every owner loses its slot and the pool empties; the memory stays.
void detachAll() {
    for (int32_t i = 0; i < zDustRingEmitter::activities_used; i++) {
        zDustRingEmitter::activity_type& a = zDustRingEmitter::activities[i];
        if (a.owner != nullptr)
            a.owner->activity = nullptr;
        a.owner = nullptr;
    }
    zDustRingEmitter::activities_used = 0;
}

// For example, 4 maps to 4 + π − 2π − π ≈ −2.283.
float wrapPi(float a) {
    if (a >= -xPI && a <= xPI)
        return a;
    a = std::fmod(a + xPI, TWO_PI);
    if (a < 0.0f)
        a += TWO_PI;
    return a - xPI;
}

// Puffs past the end of life are removed; puffs outside the frustum live on but are not drawn. The
// return value is the count kept. When the client has no room it returns i, so puffs from i onward
// are not counted.
int32_t updatePuffs(uint8_t* particles, int32_t count, ptank_pool& pool, float dt, bool uv) {
    // The batcher hands its systems the client of their format.
    ptank_pool_client& client = static_cast<ptank_pool_client&>(pool);
    zDustPuff* puffs = reinterpret_cast<zDustPuff*>(particles);
    RwCamera* cam = gCameraScreen != nullptr ? gCameraScreen->camera : nullptr;
    const float decay = sState.ring_vel_decay;
    int32_t i = 0;
    while (i < count) {
        zDustPuff& p = puffs[i];
        p.age += p.inv_life * dt;
        if (p.age >= 1.0f) {
            // The last one takes its place and is handled next.
            p = puffs[--count];
            continue;
        }
        p.size += p.size_rate * dt;
        // decay is exp(−3·dt) from zDustUpdate, about 0.951 at 60 frames a second.
        p.vel = p.vel * decay;
        p.pos = p.pos + p.vel * dt;
        p.rot = wrapPi(p.rot + dt * p.rot_rate * (1.0f - p.age));
        // The puff sits on the ground: drawn around a centre lifted by half its size.
        const RwV3d centre = {p.pos.x, p.pos.y + 0.5f * p.size, p.pos.z};
        if (cam != nullptr) {
            const RwSphere sphere = {centre, p.size};
            if (RwCameraFrustumTestSphere(cam, &sphere) == rwSPHEREOUTSIDE) {
                i++;
                continue;
            }
        }
        if (!client.next())
            return i;
        const float f = zDustFade(p.age);
        RwRGBA colour = {p.color[0], p.color[1], p.color[2], p.color[3]};
        if (f < 0.0f)
            colour.alpha = 0;
        else if (f < 1.0f)
            colour.alpha = static_cast<RwUInt8>(f * static_cast<float>(p.color[3]) + 0.5f);
        *client.color.as<RwRGBA>() = colour;
        *client.pos.as<RwV3d>() = centre;
        *client.size.as<RwV2d>() = {p.size, p.size};
        *client.rot.as<RwReal>() = p.rot;
        if (uv && client.uv.data != nullptr) {
            // A cell out of range falls back to cell 0; a cell's two entries are its opposite UV
            // corners.
            const float* r = sState.dirt_uvs[p.cell >= 0 && p.cell < CELLS ? p.cell : 0];
            RwTexCoords* t = client.uv.as<RwTexCoords>();
            t[0] = {r[0], r[1]};
            t[1] = {r[2], r[3]};
        }
        i++;
    }
    return count;
}

// The emitter's slot, or null: an emitter left over from slots that are gone (a scene or a
// run that ended without letting its owners go) holds none of the current ones.
zDustRingEmitter::activity_type* liveSlot(zDustRingEmitter* e) {
    // A slot counts only when it lies inside the used part of the array, on a slot boundary, and
    // names this emitter as its owner.
    zDustRingEmitter::activity_type* a = e->activity;
    zDustRingEmitter::activity_type* slots = zDustRingEmitter::activities;
    if (a == nullptr || slots == nullptr)
        return nullptr;
    const uintptr_t at = reinterpret_cast<uintptr_t>(a);
    const uintptr_t first = reinterpret_cast<uintptr_t>(slots);
    const size_t size = sizeof(zDustRingEmitter::activity_type);
    if (at < first || at >= first + size * static_cast<size_t>(zDustRingEmitter::activities_used) ||
        (at - first) % size != 0 || a->owner != e) {
        e->activity = nullptr;
        return nullptr;
    }
    return a;
}

} // namespace

// The fade is 0 at age 0 and at age 1. It passes 1 by about age 0.07 and falls back below 1 near
// age 0.82, for example 0.556 at age 0.9. Values above 1 leave full alpha.
float zDustFade(float age) {
    return 12.88889f * age * age * age - 30.66667f * age * age + 17.77778f * age;
}

// Used when the dust texture has several cells; each puff then gets its cell's UVs.
int32_t update_dust_particles_uv2(uint8_t* particles, int32_t count, ptank_pool& pool, void*,
                                  float dt) {
    return updatePuffs(particles, count, pool, dt, true);
}

int32_t update_dust_particles(uint8_t* particles, int32_t count, ptank_pool& pool, void*,
                              float dt) {
    return updatePuffs(particles, count, pool, dt, false);
}

const zDustState& zDustGetState() {
    return sState;
}

// Only the slot pointer is cleared; the config is left as it is.
void zDustRingEmitter::create() {
    activity = nullptr;
}

// Without a slot, the levels are computed at activate instead.
void zDustRingEmitter::set_config(const config_type* c) {
    config = c;
    if (liveSlot(this) != nullptr)
        setLevels(*activity, c);
}

// Calling this again while the emitter holds a slot changes nothing. It fails outside a scene or
// when all MAX_ACTIVE slots are taken. A new slot starts with empty accumulators.
bool zDustRingEmitter::activate() {
    if (liveSlot(this) != nullptr)
        return true;
    if (activities == nullptr || activities_used >= MAX_ACTIVE)
        return false;
    activity_type& a = activities[activities_used++];
    a.owner = this;
    a.accum[0] = a.accum[1] = 0.0f;
    setLevels(a, config);
    activity = &a;
    return true;
}

// The last slot moves into the freed one and its owner is repointed, so the used slots stay packed
// at the front.
void zDustRingEmitter::deactivate() {
    if (liveSlot(this) == nullptr)
        return;
    activity_type* freed = activity;
    activity = nullptr;
    const int32_t last = --activities_used;
    if (freed != &activities[last]) {
        *freed = activities[last];
        if (freed->owner != nullptr)
            freed->owner->activity = freed;
    }
    activities[last].owner = nullptr;
}

void zDustRingEmitter::kickup(const xVec3& position, float strength, float dt) {
    if (liveSlot(this) == nullptr || config == nullptr)
        return;
    if (!sState.refreshed_ring_chains)
        refreshChains();
    activity_type& act = *activity;
    for (int32_t i = 0; i < 2; i++) {
        // With rate 2, strength 1 and dt 1/60, pattern 0 owes 6.667 puffs: 6 are emitted and 0.667
        // carries over. Pattern 1 owes exactly 10.
        act.accum[i] += dt * config->rate * 500.0f * kChain[i].share * strength;
        // More than the batcher can ever hold would be dropped anyway.
        const float owed = act.accum[i];
        int32_t n = 0;
        // Beyond the batcher's capacity, only the fractional part is carried.
        if (owed >= static_cast<float>(MAX_PUFFS)) {
            n = MAX_PUFFS;
            act.accum[i] = owed - std::floor(owed);
        } else if (owed >= 1.0f) {
            n = static_cast<int32_t>(owed);
            act.accum[i] -= static_cast<float>(n);
        }
        // One emit may return fewer puffs than asked, so the loop asks again for the rest.
        while (n > 0) {
            uint8_t* out = nullptr;
            const int32_t got = zDustEmit(sState.dirt_system_id, n, &out);
            // No room: the rest of this pattern's puffs are dropped for the frame.
            if (got <= 0 || out == nullptr)
                break;
            zDustPuff* puffs = reinterpret_cast<zDustPuff*>(out);
            for (int32_t k = 0; k < got; k++)
                makePuff(puffs[k], i, position, strength, *config, act);
            n -= got;
        }
    }
}

void zDustSceneEnter() {
    for (int32_t r = 0; r < TEXTURE_ROWS; r++)
        for (int32_t c = 0; c < TEXTURE_COLUMNS; c++) {
            // The cells form a 2×2 grid; for example cell 3 (row 1, column 1) covers (0.5, 0.5) to
            // (1, 1).
            float* uv = sState.dirt_uvs[r * TEXTURE_COLUMNS + c];
            uv[0] = static_cast<float>(c) / TEXTURE_COLUMNS;
            uv[1] = static_cast<float>(r) / TEXTURE_ROWS;
            uv[2] = static_cast<float>(c + 1) / TEXTURE_COLUMNS;
            uv[3] = static_cast<float>(r + 1) / TEXTURE_ROWS;
        }
    xParticleBatchSystem sys = {};
    // With four cells, the UV-carrying format and its update are chosen.
    const bool cells = CELLS > 1;
    sys.format = cells ? PGT_POS_COLOR_SIZE_ROT_UV2 : PGT_POS_COLOR_SIZE_ROT;
    sys.texture =
        static_cast<RwTexture*>(xSTFindAssetOfType(xStrHash("fx_gen_dust"), ASSET_RWTX, nullptr));
    sys.src_blend = 5;
    sys.dst_blend = 6;
    sys.flags = 0;
    sys.sort_key1 = sys.sort_key2 = 0;
    sys.particle_size = sizeof(zDustPuff);
    sys.update = cells ? update_dust_particles_uv2 : update_dust_particles;
    sys.user = nullptr;
    sState.dirt_system_id = xParticleBatchAddSystem(sys);

    // The slots of the previous scene went with its memory (their owners were let go at its
    // exit).
    zDustRingEmitter::activities_used = 0;
    // There are MAX_ACTIVE slots, taken from the active heap.
    zDustRingEmitter::activities = static_cast<zDustRingEmitter::activity_type*>(xMemAlloc(
        gActiveHeap, sizeof(zDustRingEmitter::activity_type) * zDustRingEmitter::MAX_ACTIVE, 0));
    sAnglesPending = true;
    sState.refreshed_ring_chains = false;
    sState.ring_vel_decay = 1.0f;
}

// All emitters are let go and the chain angles are redrawn; the slot array and the batch system
// are kept.
void zDustReset() {
    detachAll();
    sAnglesPending = true;
    sState.refreshed_ring_chains = false;
}

// Later activates fail until the next scene enter.
void zDustSceneExit() {
    detachAll();
    zDustRingEmitter::activities = nullptr;
    sState.dirt_system_id = -1;
}

void zDustUpdate(float dt) {
    // For example, dt 1/30 gives exp(−0.1) ≈ 0.905 for each frame's velocity.
    sState.ring_vel_decay = std::exp(-3.0f * dt);
}

void zDustRender() {
    sState.refreshed_ring_chains = false;
}
