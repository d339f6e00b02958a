// The game's particle tanks: the scene's batches of particles drawn through one atomic each.
#pragma once

#include "core/math/xVec3.h"

#include <cstdint>

struct RpAtomic;

// Non-zero switches the particle tanks off (effects then use their emitters instead).
extern uint32_t gPTankDisable;

// Does nothing yet. Once built: creates the particle tanks of the scene's particle effects.
// Today it empties the tank table, so each scene starts with no tank registered.
void zParPTankInit();
// Does nothing yet. Once built: destroys each registered tank's atomic and frame and
// gives the bubble, menu-bubble and sparkle particle data back.
inline void zParPTankExit() {} // hook: until zParPTank

// Flags of a tank.
enum : uint32_t {
    ZPARPTANK_UPDATE_PAUSED = 0x1, // updates while the game is paused
    ZPARPTANK_RENDER_PAUSED = 0x2  // draws while the game is paused
};

// One particle of a tank.
struct zParPTankParticle {
    xVec3 pos;
    xVec3 vel;
    float size;
    float age;
};

// What a tank draws with: its texture asset, three drawing parameters and its particles.
struct zParPTankPool {
    uint32_t textureID;
    int32_t params[3];
    zParPTankParticle* particles;
    uint32_t capacity;
    uint32_t used;
};

struct zParPTank {
    uint32_t flags;
    void (*update)(zParPTank* tank, float dt);
    RpAtomic* ptank;
    uint32_t num_particles;
    // The atomic's render callback.
    void (*render)(RpAtomic* atomic);
    zParPTankPool pool{};
};

// The registered tanks: the first gNumParPTank entries of a table of ZPARPTANK_MAX.
constexpr uint32_t ZPARPTANK_MAX = 16;
extern zParPTank* gParPTank;
extern uint32_t gNumParPTank;

// Registers the snow tank in the next free slot of the table: update zParPTankSnowUpdate,
// flags 0, no atomic yet, capacity 1024 particles on the texture "partex0" with the
// parameters 5, 2 and 0, and storage for its particles from the current level. Null when
// the table is full or the level cannot hold the particles (then nothing is registered).
zParPTank* zParPTankRegisterSnow();
// Does nothing yet. Once built: moves the snow flakes and retires the ones that melted.
void zParPTankSnowUpdate(zParPTank* tank, float dt);

struct xVec3;
// Sends up `count` bubbles at the positions with the velocities. Today it only counts them
// (zParPTankBubblesSpawned); nothing is drawn.
void zParPTankSpawnBubbles(xVec3* positions, xVec3* velocities, unsigned int count, float scale);
// Bubbles sent up since start-up.
uint32_t zParPTankBubblesSpawned();
// Bubbles the bubble tank can still send up. Today always ZPARPTANK_BUBBLES_FREE: nothing
// holds a bubble yet.
constexpr uint32_t ZPARPTANK_BUBBLES_FREE = 1024;
uint32_t zParPTankBubblesAvailable();

// Adds `count` snow flakes at the positions with the velocities to the snow tank. Today it
// only counts them (zParPTankSnowSpawned); nothing is drawn.
void zParPTankSpawnSnow(const xVec3* positions, const xVec3* velocities, uint32_t count);
// Snow flakes added since start-up.
uint32_t zParPTankSnowSpawned();

// Adds `count` sparkle particles at the positions with the velocities to the effects-particle
// tank, paused or not. Today it only counts them (zParPTankEffectsParticlesSpawned) and keeps
// the last one's position and velocity; nothing is drawn.
void zParPTankSpawnEffectsParticles(const xVec3* positions, const xVec3* velocities,
                                    uint32_t count);
// Sparkle particles added since start-up, and the last one added (false: none yet).
uint32_t zParPTankEffectsParticlesSpawned();
bool zParPTankLastEffectsParticle(xVec3* position, xVec3* velocity);
