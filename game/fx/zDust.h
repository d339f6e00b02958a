// Dust rings: small textured puffs of ground dust kicked up around a point, flying outwards
// along the ground, growing, spinning, slowing down and fading. An owner keeps a
// `zDustRingEmitter` with its configuration, activates it (one of 8 shared slots), calls
// `kickup` every frame with a position and a strength, and deactivates it when done. Two
// direction patterns share the output: a random scatter and a slowly swinging chain of six
// directions. The puffs live in one system of the particle batcher, with the texture
// "fx_gen_dust" (a 2 x 2 grid of cells).
#pragma once

#include "core/math/xMath3.h"

#include <cstdint>

struct ptank_pool;

class zDustRingEmitter {
  public:
    struct config_type {
        float inner_radius, outer_radius; // puffs start between them
        float brightness;                 // 0 to 1, the puffs' grey level
        float alpha;                      // 0 to 1
        float rate;                       // amount multiplier
    };
    // The emission state of an active emitter.
    struct activity_type {
        zDustRingEmitter* owner;
        float accum[2]; // fractional puffs owed, one per direction pattern
        float grey_min;
        float grey_range;
        uint8_t alpha;
    };
    static constexpr int32_t MAX_ACTIVE = 8;

    const config_type* config = nullptr; // the owner's
    activity_type* activity = nullptr;   // null while inactive

    // Inactive; the configuration is left alone.
    void create();
    // Takes `config` (kept by pointer); an active emitter's grey levels and alpha follow it.
    void set_config(const config_type* config);
    // True when active (already or now); false when all 8 slots are busy or the scene has
    // none.
    bool activate();
    // Frees the slot, if any.
    void deactivate();
    // Emits this frame's puffs around `position`; does nothing while inactive.
    void kickup(const xVec3& position, float strength, float dt);

    // The slots (the first `activities_used` live), for the scene.
    static activity_type* activities;
    static int32_t activities_used;
};

// One puff: the record kept in the particle batcher.
struct zDustPuff {
    xVec3 pos;
    float size;
    xVec3 vel;
    float rot; // radians, -pi to pi
    float age; // 0 to 1
    float inv_life;
    float size_rate;
    uint8_t color[4]; // red, green, blue, alpha
    float rot_rate;
    int32_t cell; // the texture cell, row by row
    uint8_t pad[8];
};
static_assert(sizeof(zDustPuff) == 64, "the batcher holds 64-byte puffs");

// Scene initialisation: the texture cells, the puff system, the 8 slots (none in use) and
// new chain angles.
void zDustSceneEnter();
// Scene reset: every emitter detached (inactive), new chain angles.
void zDustReset();
// Scene exit: every emitter detached and the slots forgotten.
void zDustSceneExit();
// Per frame: the puffs' velocity decay for the frame.
void zDustUpdate(float dt);
// Pre-effect render pass: the chains may be refreshed again by the next kick-up.
void zDustRender();

// The batch system's updates (one with a texture cell per puff, one without): advance the
// puffs, write the visible ones into tank blocks, and return how many live.
int32_t update_dust_particles_uv2(uint8_t* particles, int32_t count, ptank_pool& pool,
                                  void* context, float dt);
int32_t update_dust_particles(uint8_t* particles, int32_t count, ptank_pool& pool, void* context,
                              float dt);
// f(age): how much of its alpha a puff shows at an age (1 and more: all of it).
float zDustFade(float age);

// The module's state, for tests and the debug display.
struct zDustState {
    float ring_chain[2][8][2]; // unit directions (x, z) of each pattern
    float ring_chain_ang[2];
    bool refreshed_ring_chains;
    float ring_vel_decay;
    int32_t dirt_system_id; // -1 without a system
    float dirt_uvs[4][4];   // the cells' rectangles: left, top, right, bottom
};
const zDustState& zDustGetState();
// Where kick-ups take room for new puffs; `xParticleBatchEmit` unless a test watches.
extern int32_t (*zDustEmit)(int32_t system, int32_t count, uint8_t** out);
