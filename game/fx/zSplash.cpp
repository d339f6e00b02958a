#include "game/fx/zSplash.h"

#include "core/mem/xMemMgr.h"
#include "core/pack/xST.h"
#include "core/particle/xParticleBatch.h"
#include "core/util/xUtil.h"

namespace {

constexpr int32_t kSplashEmitters = 64, kPlumeEmitters = 16, kBubbleEmitters = 16,
                  kChainEmitters = 32;
// Room each emitter of a list takes; the lists stay empty while no splash type exists.
constexpr uint32_t kEmitterBytes = 64;

int32_t sSystems[ZSPLASH_SYSTEMS] = {-1, -1, -1, -1, -1, -1};
RwTexture* sCone = nullptr;
// Slot 0 the cone; 1 mist, 2 ring, 3 streak, 4 plume, 5 unread, 6 trail, 7 drips. None is
// defined.
const uint32_t kTextureIds[8] = {};

struct emitterList {
    void* storage;
    int32_t count;
};
emitterList sSplashes{}, sPlumes{}, sBubbles{}, sChains{};

RwTexture* texture(int32_t slot) {
    const uint32_t id = kTextureIds[slot];
    return id != 0 ? static_cast<RwTexture*>(
                         xSTFindAssetOfType(id, xFourCC('R', 'W', 'T', 'X'), nullptr))
                   : nullptr;
}

// ---- Particle steps ------------------------------------------------------------------------

// The batcher hands each callback the shared client of its bucket, made for the system's
// format.
ptank_pool_client& clientOf(ptank_pool& pool) {
    return static_cast<ptank_pool_client&>(pool);
}

// Ages and moves one particle; false once it is dead. `gravity` says whether it falls.
bool step(zSplashParticle48& p, float dt, bool gravity) {
    p.age += dt;
    if (!(p.age < p.life))
        return false;
    if (gravity)
        p.vel.y -= p.gravity * dt;
    p.pos += p.vel * dt;
    p.size += p.growth * dt;
    if (p.size < 0.0f)
        p.size = 0.0f;
    return true;
}

RwRGBA colorOf(const zSplashParticle48& p) {
    float a = static_cast<float>(p.color[3]) * (1.0f - p.age / p.life);
    a = a < 0.0f ? 0.0f : (a > 255.0f ? 255.0f : a);
    return {p.color[0], p.color[1], p.color[2], static_cast<uint8_t>(a + 0.5f)};
}

// Steps every particle of a block: the dead are replaced by the last live one, the live are
// drawn while the pool has room (and kept when it has none). Returns how many live.
template <class T, class Step, class Draw>
int32_t run(uint8_t* data, int32_t count, ptank_pool& pool, float dt, Step stepFn, Draw drawFn) {
    ptank_pool_client& c = clientOf(pool);
    T* ps = reinterpret_cast<T*>(data);
    int32_t i = 0;
    while (i < count) {
        T& p = ps[i];
        if (!stepFn(p, dt)) {
            p = ps[--count];
            continue;
        }
        if (c.next())
            drawFn(c, p);
        i++;
    }
    return count;
}

void drawSprite(ptank_pool_client& c, const zSplashParticle48& p) {
    *c.pos.as<RwV3d>() = {p.pos.x, p.pos.y, p.pos.z};
    *c.color.as<RwRGBA>() = colorOf(p);
    *c.size.as<RwV2d>() = {p.size, p.size};
}

void drawQuad(ptank_pool_client& c, const zSplashParticle48& p, const xVec3& right, const xVec3& up,
              const xVec3& at, const xVec3& centre) {
    *c.color.as<RwRGBA>() = colorOf(p);
    RwMatrix m{};
    m.right = {right.x, right.y, right.z};
    m.up = {up.x, up.y, up.z};
    m.at = {at.x, at.y, at.z};
    m.pos = {centre.x, centre.y, centre.z};
    *c.mat.as<RwMatrix>() = m;
}

int32_t update_mist_particles(uint8_t* data, int32_t count, ptank_pool& pool, void*, float dt) {
    return run<zSplashParticle48>(
        data, count, pool, dt, [](zSplashParticle48& p, float t) { return step(p, t, false); },
        drawSprite);
}

int32_t update_plume_particles(uint8_t* data, int32_t count, ptank_pool& pool, void*, float dt) {
    return run<zSplashParticle48>(
        data, count, pool, dt, [](zSplashParticle48& p, float t) { return step(p, t, true); },
        drawSprite);
}

int32_t update_ring_particles(uint8_t* data, int32_t count, ptank_pool& pool, void*, float dt) {
    return run<zSplashParticle48>(
        data, count, pool, dt,
        [](zSplashParticle48& p, float t) {
            const xVec3 at = p.pos;
            const bool live = step(p, t, false);
            p.pos = at; // a ring stays where it lies
            return live;
        },
        [](ptank_pool_client& c, const zSplashParticle48& p) {
            drawQuad(c, p, {p.size, 0.0f, 0.0f}, {0.0f, 0.0f, p.size}, {0.0f, 1.0f, 0.0f}, p.pos);
        });
}

int32_t update_streak_particles(uint8_t* data, int32_t count, ptank_pool& pool, void*, float dt) {
    return run<zSplashStreak>(
        data, count, pool, dt,
        [](zSplashStreak& s, float t) {
            if (!step(s.head, t, true))
                return false;
            xVec3 d = s.head.vel;
            if (xVec3Normalize(&d, &d) >= 0.00001f)
                s.dir = d;
            return true;
        },
        [](ptank_pool_client& c, const zSplashStreak& s) {
            // Across the flight and level: a falling line faces the sides.
            xVec3 across = {s.dir.z, 0.0f, -s.dir.x};
            if (xVec3Normalize(&across, &across) < 0.00001f)
                across = {1.0f, 0.0f, 0.0f};
            xVec3 face;
            xVec3Cross(&face, &across, &s.dir);
            drawQuad(c, s.head, across * s.head.size, s.dir * s.length, face,
                     s.head.pos - s.dir * (0.5f * s.length));
        });
}

struct systemRow {
    ptank_group_type group;
    int32_t textureSlot;
    uint32_t particleSize;
    int32_t (*update)(uint8_t*, int32_t, ptank_pool&, void*, float);
};
// Mist, ring, streak, plume, trail, drips, registered in this order.
constexpr systemRow kRows[ZSPLASH_SYSTEMS] = {
    {PGT_POS_COLOR_SIZE, 1, sizeof(zSplashParticle48), update_mist_particles},
    {PGT_COLOR_MAT, 2, sizeof(zSplashParticle48), update_ring_particles},
    {PGT_COLOR_MAT, 3, sizeof(zSplashStreak), update_streak_particles},
    {PGT_POS_COLOR_SIZE, 4, sizeof(zSplashParticle48), update_plume_particles},
    {PGT_COLOR_MAT, 6, sizeof(zSplashParticle48), update_ring_particles},
    {PGT_POS_COLOR_SIZE, 7, sizeof(zSplashParticle48), update_plume_particles},
};

void* listStorage(int32_t n) {
    return xMemAlloc(gActiveHeap, kEmitterBytes * static_cast<uint32_t>(n), 16);
}

} // namespace

void zSplashSceneEnter() {
    sSplashes = sPlumes = sBubbles = sChains = emitterList{};
    for (int32_t& s : sSystems)
        s = -1;
    sCone = texture(0);
    for (int32_t i = 0; i < ZSPLASH_SYSTEMS; i++) {
        xParticleBatchSystem d{};
        d.format = kRows[i].group;
        d.texture = texture(kRows[i].textureSlot);
        d.src_blend = 5;
        d.dst_blend = 2;
        d.flags = 0;
        d.particle_size = kRows[i].particleSize;
        d.update = kRows[i].update;
        d.user = nullptr;
        sSystems[i] = xParticleBatchAddSystem(d);
    }
    if (sCone != nullptr) {
        sSplashes.storage = listStorage(kSplashEmitters);
        sPlumes.storage = listStorage(kPlumeEmitters);
        sBubbles.storage = listStorage(kBubbleEmitters);
        sChains.storage = listStorage(kChainEmitters);
    }
}

// The systems and lists named this scene's data: none of them outlives it.
void zSplashSceneExit() {
    sSplashes = sPlumes = sBubbles = sChains = emitterList{};
    for (int32_t& s : sSystems)
        s = -1;
    sCone = nullptr;
}

void zSplashUpdate(float) {
    if (sSplashes.storage == nullptr)
        return;
}

void zSplashRender() {
    if (sSplashes.storage == nullptr)
        return;
}

int32_t zSplashSystemId(zSplashSystem which) {
    return which >= 0 && which < ZSPLASH_SYSTEMS ? sSystems[which] : -1;
}

bool zSplashHasEmitterStorage() {
    return sSplashes.storage != nullptr;
}
