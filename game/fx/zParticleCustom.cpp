/*
 * Registers the five custom particle kinds as systems of one batch group and keeps their ids, the
 * dust velocity factor, and the fire-smoke emit and update code. Emitting writes fresh 40-byte
 * records into the batcher. Each frame the batcher runs a kind's update; for fire smoke that ages
 * and removes particles, culls them against the screen camera and writes the drawn ones into the
 * pool client. Until zParticleCustomSceneEnter runs, every id is -1 and fire-smoke emission does
 * nothing.
 */
#include "game/fx/zParticleCustom.h"

#include "core/camera/xCamera.h"
#include "core/mem/xMemMgr.h"
#include "core/pack/xST.h"
#include "core/particle/xParticleBatch.h"
#include "core/str/xString.h"
#include "core/math/xRand.h"
#include "host/gfx/hostRwCamera.h"

#include <cmath>

namespace {

constexpr uint32_t kOrderTag = 0x484F424F; // "HOBO"

xParticleBatchGroup particle_batch_group;
// A kind stays -1 until scene enter registers it.
int32_t system_id[ZPCUSTOM_KINDS] = {-1, -1, -1, -1, -1};
float dust_vel_decay = 1.0f;

RwTexture* sceneTexture(uint32_t id) {
    return static_cast<RwTexture*>(xSTFindAsset(id, nullptr));
}

bool visible(const xVec3& at, float radius) {
    // With no screen camera nothing counts as visible: fire smoke still ages but is not drawn.
    RwCamera* cam = gCameraScreen != nullptr ? gCameraScreen->camera : nullptr;
    if (cam == nullptr)
        return false;
    const RwSphere s{{at.x, at.y, at.z}, radius};
    return RwCameraFrustumTestSphere(cam, &s) != rwSPHEREOUTSIDE;
}

// Nothing emits into the sparks, glints, pebbles or dust: their blocks are simply let go.
int32_t update_unused_particles(uint8_t*, int32_t, ptank_pool&, void*, float) {
    return 0;
}

constexpr float kTwoTo32 = 4294967296.0f;

// Divides by 2^32 to map a random word into [0, 1]; e.g. 0x80000000 gives 0.5.
float unit(uint32_t r) {
    return static_cast<float>(r) / kTwoTo32;
}

} // namespace

void zParticleCustomSceneEnter() {
    particle_batch_group.create();
    struct row {
        ptank_group_type format;
        uint32_t texture;
        uint32_t src, dst, flags, order;
        uint32_t size;
        int32_t (*update)(uint8_t*, int32_t, ptank_pool&, void*, float);
    };
    // Each row holds the vertex format, texture name hash, source and destination blend, flags,
    // draw order (second sort key), record size and update. Only fire smoke has a working update,
    // and its record size is taken from its struct.
    const row rows[ZPCUSTOM_KINDS] = {
        {PGT_POS_COLOR_SIZE, xStrHash("spark_single2"), 2, 2, 0xC, 8, 36, update_unused_particles},
        {PGT_COLOR_MAT, xStrHash("spark_single2"), 2, 2, 0xC, 8, 48, update_unused_particles},
        {PGT_POS_COLOR_SIZE, 0x4E81027Cu, 5, 6, 6, 0, 32, update_unused_particles},
        {PGT_POS_COLOR_SIZE_UV2, 0xDCDD4B8Bu, 5, 6, 4, 6, 48, update_unused_particles},
        {PGT_POS_COLOR_SIZE, xStrHash("ExplosionFlash_Smoke_tan_64"), 5, 6, 4, 6,
         sizeof(zFireSmokeParticle), zParticleCustomUpdateFireSmoke},
    };
    for (int32_t k = 0; k < ZPCUSTOM_KINDS; k++) {
        xParticleBatchSystem d{};
        d.format = rows[k].format;
        d.texture = sceneTexture(rows[k].texture);
        d.src_blend = rows[k].src;
        d.dst_blend = rows[k].dst;
        d.flags = rows[k].flags;
        d.sort_key1 = kOrderTag;
        d.sort_key2 = rows[k].order;
        d.particle_size = rows[k].size;
        d.update = rows[k].update;
        d.user = nullptr;
        system_id[k] = particle_batch_group.create_system(d);
    }
}

void zParticleCustomUpdate(float dt) {
    // Recomputed each frame from dt; e.g. dt = 1/60 gives e^(-0.0833), about 0.920.
    dust_vel_decay = std::exp(-5.0f * dt);
}

int32_t zParticleCustomSystem(zParticleCustomKind kind) {
    return kind >= 0 && kind < ZPCUSTOM_KINDS ? system_id[kind] : -1;
}

float zParticleCustomDustDecay() {
    return dust_vel_decay;
}

void zParticleCustomEmitFireSmoke(const xVec3* positions, const xVec3* velocities, int count,
                                  float life_min, float life_range, float size_min,
                                  float size_range, float time_span) {
    const int32_t system = system_id[ZPCUSTOM_FIRE_SMOKE];
    if (system < 0 || count <= 0)
        return;
    // Start ages are spread evenly: count 4 over a time_span of 1 gives 0, 0.25, 0.5 and 0.75.
    const float step = time_span / static_cast<float>(count);
    float start_age = 0.0f;
    int i = 0;
    while (i < count) {
        uint8_t* records = nullptr;
        // The batcher may hand out fewer records than asked. The loop asks again for the rest and
        // stops when none come back.
        const int32_t k = xParticleBatchEmit(system, count - i, &records);
        if (k <= 0 || records == nullptr)
            return;
        zFireSmokeParticle* p = reinterpret_cast<zFireSmokeParticle*>(records);
        for (int32_t j = 0; j < k; j++, i++) {
            zFireSmokeParticle& s = p[j];
            const float life = life_min + unit(xrand_GenRandInt32()) * life_range;
            s.inv_life = 1.0f / life;
            s.start_size = size_min + unit(xrand_GenRandInt32()) * size_range;
            s.age = start_age;
            s.start_pos = positions[i] + velocities[i] * start_age;
            s.vel = velocities[i];
            const uint32_t r3 = xrand_GenRandInt32();
            // Bits 2 and 3 of one random word pick the sign of each axis of the drawn size, which
            // flips the sprite.
            s.mirror_u = (r3 & 4) ? -1 : 1;
            s.mirror_v = (r3 & 8) ? -1 : 1;
            s.pad[0] = s.pad[1] = 0;
            start_age += step;
        }
    }
}

int32_t zParticleCustomUpdateFireSmoke(uint8_t* particles, int32_t count, ptank_pool& pool,
                                       void*, float dt) {
    // The batcher hands over its bucket's client, made for the system's format.
    ptank_pool_client& c = static_cast<ptank_pool_client&>(pool);
    zFireSmokeParticle* ps = reinterpret_cast<zFireSmokeParticle*>(particles);
    int32_t i = 0;
    while (i < count) {
        zFireSmokeParticle& p = ps[i];
        p.age += dt;
        const float a = p.age * p.inv_life;
        if (a >= 1.0f) {
            // Swap-remove: the last record fills this slot and count shrinks. i is not advanced,
            // so the moved record is handled next.
            p = ps[--count];
            continue;
        }
        // a runs from 0 to 1 over the life, so the size grows to twice start_size.
        const float size = p.start_size * (1.0f + a);
        const xVec3 pos = p.start_pos + p.vel * p.age;
        if (visible(pos, size)) {
            if (!c.next())
                return i;
            *c.pos.as<RwV3d>() = {pos.x, pos.y, pos.z};
            // Cubic alpha that is 0 at a = 0: a = 0.1 gives about 170, a = 0.5 about 301 (clamped
            // to 255.9, stored as 255), and a = 0.9 about 46.
            const float curve = ((1720.336f * a - 3784.7395f) * a + 2064.4033f) * a;
            const float alpha = std::fmin(255.9f, curve);
            RwRGBA col;
            col.red = col.green = col.blue = 0x66;
            col.alpha = static_cast<uint8_t>(alpha > 0.0f ? std::trunc(alpha) : 0.0f);
            *c.color.as<RwRGBA>() = col;
            *c.size.as<RwV2d>() = {size * static_cast<float>(p.mirror_u),
                                   size * static_cast<float>(p.mirror_v)};
        }
        i++;
    }
    // The count of records still alive after removals.
    return count;
}
