// Batched particle systems: clients describe a system once per scene and emit their own
// particle records into a shared arena of 32 blocks of 1280 bytes; once a frame the
// pre-render step runs each system's callback over its blocks, and the callback writes the
// survivors into particle-tank blocks through a client record shared by every system of
// the same texture, blends, flags and sort keys.
#pragma once

#include "core/particle/xPTankPool.h"

#include <cstdint>

constexpr int32_t XPARTICLEBATCH_BLOCKS = 32;
constexpr int32_t XPARTICLEBATCH_BLOCK_SIZE = 1280;
constexpr int32_t XPARTICLEBATCH_SYSTEMS = 128;
constexpr int32_t XPARTICLEBATCH_BUCKETS = 128;
constexpr int32_t XPARTICLEBATCH_GROUP_MAX = 16;

struct xParticleBatchSystem {
    ptank_group_type format;
    RwTexture* texture;
    uint32_t src_blend, dst_blend;
    uint32_t flags; // the tank-pool client flags
    uint32_t sort_key1, sort_key2;
    uint32_t particle_size; // bytes of one client particle, 1..1280
    // Advances `count` particles, writes the survivors into tanks through `client` and
    // returns how many remain, packed at the start.
    int32_t (*update)(uint8_t* particles, int32_t count, ptank_pool& client, void* user, float dt);
    void* user;
};

// Scene enter: the arena from the level heap, no system, every block free in array order.
void xParticleBatchSceneEnter();
// Scene exit: the arena goes with the level; every system and block is forgotten (an
// emission before the next scene enter is granted nothing).
void xParticleBatchSceneExit();
// Scene reset: every system empty (registrations kept), all 32 blocks free in array order.
void xParticleBatchReset();
// Registers a system and returns its index; -1 (nothing registered) when 128 systems or
// 128 buckets of its format are taken, or its format, particle size (1..1280) or callback
// is unusable.
int32_t xParticleBatchAddSystem(const xParticleBatchSystem& system);
// Room for up to `count` particles of the system: how many slots were granted (0..count),
// contiguous from *out.
int32_t xParticleBatchEmit(int32_t system, int32_t count, uint8_t** out);
// Once a frame, with the game's frame time: runs every system's callback over its blocks
// and draws through the pool.
void xParticleBatchPreRender(float dt);

// Particles a system holds and the blocks it has (tests and debug display).
int32_t xParticleBatchParticleCount(int32_t system);
int32_t xParticleBatchBlockCount(int32_t system);
// The particle count of each of the system's blocks in list order; returns how many.
int32_t xParticleBatchBlockCounts(int32_t system, int32_t* out, int32_t max);
// The arena offset of the free blocks in list order; returns how many.
int32_t xParticleBatchFreeBlocks(int32_t* out, int32_t max);
// The bucket a system landed in (its format's index) and the client record it shares.
int32_t xParticleBatchBucketOf(int32_t system);
const ptank_pool* xParticleBatchClientOf(int32_t system);

// A small set of systems created together, found again by equal description.
struct xParticleBatchGroup {
    uint8_t* systems = nullptr; // indices, kept sorted by description
    int32_t size = 0;

    // The index array from the level heap; empty.
    void create();
    // The index of an equal system of the group, else registers one and adds it; -1 when
    // the group is full (16) or registration fails.
    int32_t create_system(const xParticleBatchSystem& system);
};
