// The entity effect chain: small per-frame effects (shakes, rotation matching) that nudge an
// entity from inside its update. The pools and built-in effects come with their own module
// work; until then a chain is never filled and running it does nothing.
#pragma once

#include <cstdint>

struct xEnt;
struct xScene;

struct xFFX {
    uint32_t flags; // 0x1 enabled
    void (*func)(xEnt* ent, xScene* scene, float dt, void* data);
    void* data;
    xFFX* next;
};

// Does nothing yet. Once built: the scene's pools of effect records, shake states and
// rotation-match states.
inline void xFFXPoolInit(uint32_t) {}         // hook: until xFFX
inline void xFFXShakePoolInit(uint32_t) {}    // hook: until xFFX
inline void xFFXRotMatchPoolInit(uint32_t) {} // hook: until xFFX

// Runs the entity's chain in the order the effects were added.
void xFFXApply(xEnt* ent, xScene* scene, float dt);
