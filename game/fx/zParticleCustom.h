// The game's custom particles: five code-driven kinds living in the particle batcher
// (sparks, glints, pebbles, dust and fire smoke), registered together at scene enter. Fire
// feeds the fire smoke: grey puffs that rise, double in size over their life, fade in and
// out, and are mirrored at random. Nothing emits into the other four yet.
#pragma once

#include "core/math/xVec3.h"

#include <cstdint>

struct ptank_pool;

enum zParticleCustomKind : int32_t {
    ZPCUSTOM_SPARKS,
    ZPCUSTOM_GLINTS,
    ZPCUSTOM_PEBBLES,
    ZPCUSTOM_DUST,
    ZPCUSTOM_FIRE_SMOKE,
    ZPCUSTOM_KINDS
};

// One fire-smoke particle (40 bytes).
struct zFireSmokeParticle {
    float age;
    float inv_life;
    float start_size;
    xVec3 start_pos;
    xVec3 vel;
    int8_t mirror_u, mirror_v;
    uint8_t pad[2];
};
static_assert(sizeof(zFireSmokeParticle) == 40);

// Registers the five batch systems (their textures looked up by name hash).
void zParticleCustomSceneEnter();
// The dust kind's velocity factor for this frame, e^(-5 dt).
void zParticleCustomUpdate(float dt);
// Emits `count` fire-smoke particles, the i-th at positions[i] moving with velocities[i],
// spread in age as if emitted evenly over the last time_span seconds.
void zParticleCustomEmitFireSmoke(const xVec3* positions, const xVec3* velocities, int count,
                                  float life_min, float life_range, float size_min,
                                  float size_range, float time_span);

// The batch system of a kind (-1 when not registered), and the dust velocity factor.
int32_t zParticleCustomSystem(zParticleCustomKind kind);
float zParticleCustomDustDecay();
// The fire-smoke update the batcher runs: ages, kills, culls and writes the drawn ones.
int32_t zParticleCustomUpdateFireSmoke(uint8_t* particles, int32_t count, ptank_pool& pool,
                                       void* user, float dt);
