#include "game/fx/zParPTank.h"

#include "core/mem/xMemMgr.h"
#include "core/str/xString.h"

// The tanks draw nothing yet, so effects that have an emitter to fall back on use it.
uint32_t gPTankDisable = 1; // hook: until zParPTank draws its tanks

namespace {

zParPTank sTanks[ZPARPTANK_MAX];

constexpr uint32_t kSnowCapacity = 1024;

} // namespace

zParPTank* gParPTank = nullptr;
uint32_t gNumParPTank = 0;

void zParPTankInit() { // hook: until zParPTank
    for (zParPTank& t : sTanks)
        t = zParPTank{};
    gParPTank = sTanks;
    gNumParPTank = 0;
}

zParPTank* zParPTankRegisterSnow() {
    if (gParPTank != sTanks) {
        // A table the scene did not prepare (a test's own, say) is left alone.
        if (gParPTank != nullptr)
            return nullptr;
        zParPTankInit();
    }
    if (gNumParPTank >= ZPARPTANK_MAX)
        return nullptr;
    void* storage = xMemAlloc(gActiveHeap, kSnowCapacity * sizeof(zParPTankParticle), 0);
    if (storage == nullptr)
        return nullptr;
    zParPTank& t = sTanks[gNumParPTank++];
    t = zParPTank{};
    t.flags = 0;
    t.update = zParPTankSnowUpdate;
    t.ptank = nullptr;
    t.num_particles = 0;
    t.pool.textureID = xStrHash("partex0");
    t.pool.params[0] = 5;
    t.pool.params[1] = 2;
    t.pool.params[2] = 0;
    t.pool.particles = static_cast<zParPTankParticle*>(storage);
    t.pool.capacity = kSnowCapacity;
    t.pool.used = 0;
    return &t;
}

void zParPTankSnowUpdate(zParPTank*, float) {} // hook: until the snow effect

namespace {
uint32_t sBubbles = 0;
} // namespace

void zParPTankSpawnBubbles(xVec3*, xVec3*, unsigned int count, float) {
    sBubbles += count; // hook: until zParPTank draws its bubble tank
}

// hook: until zParPTank draws its bubble tank
uint32_t zParPTankBubblesAvailable() {
    return ZPARPTANK_BUBBLES_FREE;
}

uint32_t zParPTankBubblesSpawned() {
    return sBubbles;
}

namespace {
uint32_t sSnowFlakes = 0;
} // namespace

void zParPTankSpawnSnow(const xVec3*, const xVec3*, uint32_t count) {
    sSnowFlakes += count; // hook: until zParPTank draws its snow tank
}

uint32_t zParPTankSnowSpawned() {
    return sSnowFlakes;
}

namespace {
uint32_t sEffectsParticles = 0;
xVec3 sLastEffectsPos{}, sLastEffectsVel{};
} // namespace

void zParPTankSpawnEffectsParticles(const xVec3* positions, const xVec3* velocities,
                                    uint32_t count) {
    // hook: until zParPTank draws its effects-particle tank
    if (count == 0 || positions == nullptr || velocities == nullptr)
        return;
    sEffectsParticles += count;
    sLastEffectsPos = positions[count - 1];
    sLastEffectsVel = velocities[count - 1];
}

uint32_t zParPTankEffectsParticlesSpawned() {
    return sEffectsParticles;
}

bool zParPTankLastEffectsParticle(xVec3* position, xVec3* velocity) {
    if (sEffectsParticles == 0)
        return false;
    if (position != nullptr)
        *position = sLastEffectsPos;
    if (velocity != nullptr)
        *velocity = sLastEffectsVel;
    return true;
}
