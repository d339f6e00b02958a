// The game's particle tanks: the scene's batches of particles drawn through one atomic each.
#pragma once

#include <cstdint>

struct RpAtomic;

// Does nothing yet. Once built: creates the particle tanks of the scene's particle effects.
inline void zParPTankInit() {} // hook: until zParPTank

// Flags of a tank.
enum : uint32_t {
    ZPARPTANK_UPDATE_PAUSED = 0x1, // updates while the game is paused
    ZPARPTANK_RENDER_PAUSED = 0x2  // draws while the game is paused
};

struct zParPTank {
    uint32_t flags;
    void (*update)(zParPTank* tank, float dt);
    RpAtomic* ptank;
    uint32_t num_particles;
    // The atomic's render callback.
    void (*render)(RpAtomic* atomic);
};

// The registered tanks.
inline zParPTank* gParPTank = nullptr;
inline uint32_t gNumParPTank = 0;

struct xVec3;
// Sends up `count` bubbles at the positions with the velocities. Today it only counts them
// (zParPTankBubblesSpawned); nothing is drawn.
void zParPTankSpawnBubbles(xVec3* positions, xVec3* velocities, unsigned int count, float scale);
// Bubbles sent up since start-up.
uint32_t zParPTankBubblesSpawned();
