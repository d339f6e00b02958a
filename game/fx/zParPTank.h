// The game's particle tanks: six fixed sets of sprite particles per scene (sparkle, menu
// bubbles, bubbles, steam, effects particles, snow). Callers hand a tank a batch of positions
// and velocities; the tank moves, fades, animates, retires and draws its particles itself.
// All but steam draw cells of one 8 x 8 texture atlas ("partex0"); each particle shows a
// cell of its row (effects particles 0.5, bubbles 0.625, snow 0.875) and steps across it.
#pragma once

#include "core/math/xVec3.h"

#include <cstdint>

struct RpAtomic;

// Non-zero switches the particle tanks off (effects then use their emitters instead).
extern uint32_t gPTankDisable;

// Flags of a tank.
enum : uint32_t {
    ZPARPTANK_UPDATE_PAUSED = 0x1, // updates while the game is paused
    ZPARPTANK_RENDER_PAUSED = 0x2  // draws while the game is paused
};

// One tank. Its particles are packed at 0 .. num_particles - 1.
struct zParPTank {
    uint32_t flags;
    void (*update)(zParPTank* tank, float dt);
    // The particle-tank atomic; null for snow (drawn through the shared pool) and for a tank
    // whose texture is not loaded, which then takes no particles and draws nothing.
    RpAtomic* ptank;
    uint32_t num_particles;
    uint32_t capacity;
};

// The scene's tanks: the first gNumParPTank entries of gParPTank, in update and draw order.
constexpr uint32_t ZPARPTANK_MAX = 7;
extern zParPTank* gParPTank;
extern uint32_t gNumParPTank;

// Each tank of the scene (null before the first scene set-up).
extern zParPTank* sSparklePTank;
extern zParPTank* sMenuBubblePTank;
extern zParPTank* sBubblePTank;
extern zParPTank* sSteamPTank;
extern zParPTank* sEffectsParticlePTank;
extern zParPTank* sSnowPTank;

// Capacities.
constexpr uint32_t ZPARPTANK_SPARKLES = 128;
constexpr uint32_t ZPARPTANK_MENU_BUBBLES = 16;
constexpr uint32_t ZPARPTANK_BUBBLES = 768;
constexpr uint32_t ZPARPTANK_STEAM = 128;
constexpr uint32_t ZPARPTANK_EFFECTS = 32;
constexpr uint32_t ZPARPTANK_SNOW = 1024;

// The atlas the tanks draw from ("partex0") and the steam texture.
constexpr uint32_t ZPARPTANK_ATLAS_ID = 0xFF1FF776;
constexpr uint32_t ZPARPTANK_STEAM_ID = 0x682D9088;

// Scene set-up: builds sparkle, menu bubbles, bubbles, steam and effects particles (slots
// 0 to 4) anew. A tank whose texture asset is not loaded keeps its slot without an atomic.
void zParPTankInit();
// Scene set-up, after the scene's particle systems: appends the snow tank (slot 5) with its
// flake records from the active heap. Null when the table is full or the heap has no room
// (then no snow tank is registered).
zParPTank* zParPTankRegisterSnow();
// Scene exit: destroys every tank's atomic and frame, gives the motion data back and
// forgets the table (the snow records go with the scene's heap).
void zParPTankExit();

// Creation of an atomic-backed tank without motion data of its own (sparkle, steam) and of
// the effects-particle tank: the slot's flags, update and capacity, then the atomic when the
// texture is loaded.
void zParPTankSparkleCreate(zParPTank* tank, unsigned int capacity,
                            void (*update)(zParPTank*, float));
void zParPTankSteamCreate(zParPTank* tank, unsigned int capacity,
                          void (*update)(zParPTank*, float));
void zParPTankEffectsParticleCreate(zParPTank* tank, unsigned int capacity,
                                    void (*update)(zParPTank*, float));

// Per-frame updates (the scene calls each tank's through the table).
void zParPTankSparkleUpdate(zParPTank* tank, float dt);
void zParPTankSteamUpdate(zParPTank* tank, float dt);
void zParPTankEffectsParticleUpdate(zParPTank* tank, float dt);
void zParPTankBubbleUpdate(zParPTank* tank, float dt);
void zParPTankSnowUpdate(zParPTank* tank, float dt);

// Bubbles into the bubble tank; nothing while the game is paused. At most the tank's free
// room of the requests is looked at, and in play a request over 75 units from the camera
// is passed over without taking a slot. Each bubble lives 1.75 s, rises, slows, fades in
// and out and may pop early.
void zParPTankSpawnBubbles(xVec3* positions, xVec3* velocities, unsigned int count, float scale);
// The same into `tank`, paused or not. Only the bubble and the menu-bubble tank take
// bubbles; any other tank is left alone.
void zParPTankSpawnBubbles(xVec3* positions, xVec3* velocities, unsigned int count, float scale,
                           zParPTank* tank);
// Bubbles into the menu-bubble tank at scale 1, paused or not.
void zParPTankSpawnMenuBubbles(xVec3* positions, xVec3* velocities, unsigned int count);
// The bubble tank's free slots (0 without a bubble tank).
int zParPTankBubblesAvailable();

// Effects particles (the HUD's upgrade sparkle), paused or not: within 30 units, living 2 s
// or until their row of cells is done.
void zParPTankSpawnEffectsParticles(const xVec3* positions, const xVec3* velocities,
                                    uint32_t count);

// Snow flakes, appended while there is room; nothing while the game is paused. A flake
// lives 3 s; only the flakes in view are drawn.
void zParPTankSpawnSnow(const xVec3* positions, const xVec3* velocities, uint32_t count);

// What callers asked of the tanks since start-up, whatever the tanks took (for tests and the
// debug display): bubbles asked of the bubble tank (by the four-argument spawn, paused or
// not, and by the five-argument one naming the bubble tank), snow flakes, effects particles
// and the last effects particle asked for (false: none yet).
uint32_t zParPTankBubblesSpawned();
uint32_t zParPTankSnowSpawned();
uint32_t zParPTankEffectsParticlesSpawned();
bool zParPTankLastEffectsParticle(xVec3* position, xVec3* velocity);

// A tank's motion data: one entry per particle slot, beside the atomic's particles.
struct zParPTankMotion {
    xVec3 vel;
    float life;
};
static_assert(sizeof(zParPTankMotion) == 16);
// The motion data of a tank (null for a tank without any, or before its set-up).
zParPTankMotion* zParPTankMotionData(const zParPTank* tank);

// One snow flake.
struct zParPTankSnowFlake {
    xVec3 pos;
    float size; // width, height and culling radius
    xVec3 vel;
    float life;
    float left; // the atlas column: 0, 0.125 .. 0.875
};
// The snow tank's flake records (null before its set-up).
zParPTankSnowFlake* zParPTankSnowFlakes();
