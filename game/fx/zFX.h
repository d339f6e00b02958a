// Game effects.
#pragma once

#include <cstdint>

struct RpWorld;

void zFX_GameInit();
// Does nothing yet. Once built: makes `count` ribbon records, all free.
inline void zFXRibbonPoolInit(uint32_t) {} // hook: until zFX
class xFXRibbon;
// None yet (null). Once built: a free ribbon of the pool.
inline xFXRibbon* zFXRibbonPoolNew() { // hook: until zFX
    return nullptr;
}
// Does nothing but clear the pointer yet. Once built: gives a ribbon back to the pool.
inline void zFXRibbonPoolDelete(xFXRibbon*& ribbon) { // hook: until zFX
    ribbon = nullptr;
}
// Releases the effects of the scene's world (the engine hub's exit).
void zFX_SceneExit(RpWorld* world);

// Clears the state of the goo effect instances in use.
void zFX_SceneReset();
// Marks every ribbon free.
void zFXRibbonPool_SceneReset();

struct zScene;

// One goo effect instance: the model data it belongs to, its state (ZFX_GOO_FREE, 0 not
// frozen, other values frozen), the frozen spot and the squared radius of the solid region.
struct zFXGooInstance {
    const void* modelData;
    uint32_t state;
    float frozen[3];
    float radius2;
};
constexpr uint32_t ZFX_GOO_FREE = 0xDEADBEEF;
constexpr int ZFX_GOO_INSTANCES = 24;
extern zFXGooInstance zFXGooInstances[ZFX_GOO_INSTANCES];

// Does nothing yet. Once built: starts the goo effect on a model's data, in a freeze group.
void zFXGooEnable(const void* modelData, int32_t freezeGroup);

void setup_entrails(zScene& scene);

// The effects' per-frame update: the engine hub's (rings, ribbons, auras). The game's own
// effects join it with them.
void zFXUpdate(float dt);

struct xVec3;
// Does nothing yet. Once built: spawns `count` rising bubbles at a position, spread by
// `spread`.
inline void zFX_SpawnBubbleTrail(const xVec3*, uint32_t, const xVec3*, const xVec3*) {
} // hook: until zFX
// Does nothing yet. Once built: spawns `count` small bubbles spread along the segment from
// `from` to `to`, with velocities from `velFrom` to `velTo` (none: zero).
inline void zFX_SpawnBubbleTrail(const xVec3*, const xVec3*, uint32_t, const xVec3*, const xVec3*) {
} // hook: until zFX
// Do nothing yet. Once built: the bubble bursts of the player's attacks (a hit, a slam, a
// blast, a ring along a normal) and the second character's stun rings.
inline void zFX_SpawnBubbleHit(const xVec3*, uint32_t) {}                        // hook: until zFX
inline void zFX_SpawnBubbleSlam(const xVec3*, uint32_t, float, float, float) {}  // hook: until zFX
inline void zFX_SpawnBubbleBlast(const xVec3*, uint32_t, float, float, float) {} // hook: until zFX
inline void zFX_SpawnBubbleRing(const xVec3*, uint32_t, float, float, float, const xVec3*) {
} // hook: until zFX
inline void zFXDorrelStun(const xVec3*) {} // hook: until zFX
// Does nothing yet. Once built: spawns a trail of menu bubbles at a position.
inline void zFX_SpawnBubbleMenuTrail(const xVec3*, uint32_t, const xVec3*, const xVec3*) {
} // hook: until zFX

struct xEnt;
// Do nothing yet. Once built: the pop effect of an entity shown or hidden by an event
// (parameters 1 and 2 of the event).
inline void zFXPopOn(xEnt*, float, float) {}  // hook: until zFX
inline void zFXPopOff(xEnt*, float, float) {} // hook: until zFX
// The pop an entity's show or hide event may ask for: its first parameter rounds to 77 and
// the next two are the pop's values; any other parameter asks for none.
inline void zFXPopFromEvent(xEnt* e, const float* param, bool on) {
    if (param == nullptr || static_cast<int>(param[0] + 0.5f) != 77)
        return;
    if (on)
        zFXPopOn(e, param[1], param[2]);
    else
        zFXPopOff(e, param[1], param[2]);
}
// Do nothing yet. Once built: the goo events of an entity (its wobble coefficients, its
// freeze duration, melting it).
inline void zFXGooEventSetWarb(xEnt*, const float*) {}    // hook: until zFX
inline void zFXGooEventSetFreezeDuration(xEnt*, float) {} // hook: until zFX
inline void zFXGooEventMelt(xEnt*) {}                     // hook: until zFX
struct RpAtomic;
// Does nothing yet. Once built: starts freezing the goo of the atomic's group at `point`,
// following the position `followed`.
inline void zFXGooFreeze(RpAtomic*, const xVec3*, xVec3*) {} // hook: until zFX
// Do nothing yet. Once built: bubbles rising from an entity at a rate, and their stop.
inline void zFXBubbleSpawnStart(xEnt*, float) {} // hook: until zFX
inline void zFXBubbleSpawnStop(xEnt*) {}         // hook: until zFX
