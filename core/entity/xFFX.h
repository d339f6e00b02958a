// The entity effect chain: small per-frame effects (shakes, rotation matching) that nudge
// an entity from inside its update, after the move step and before collision. Records and
// the built-in effects' states come from fixed pools made at every scene init in the level
// heap, so adding an effect never allocates.
#pragma once

#include "core/math/xMath3.h"

#include <cstdint>

struct xEnt;
struct xScene;

typedef void (*xFFXFunc)(xEnt* ent, xScene* scene, float dt, void* data);

enum : uint32_t { XFFX_ENABLED = 0x1 };

struct xFFX {
    uint32_t flags; // XFFX_ENABLED
    xFFXFunc func;
    void* data;
    xFFX* next; // the next record of the chain; the free-list link while pooled
};

// A decaying oscillation along a direction.
struct xFFXShakeState {
    xVec3 disp;  // direction and amplitude
    float dur;   // seconds
    float freq;  // radians per second
    float tmr;   // elapsed time
    float alpha; // decay rate per second, used as an exponent (negative: dies away)
    float lval;  // the offset applied so far
    xFFXShakeState* next;
};

// The player's rotation-match effect keeps its state here; the pool only hands them out.
struct xFFXRotMatchState {
    float state[8];
    xFFXRotMatchState* next;
};

// Make the pools (the scene init asks for 12, 3 and 1), dropping the previous scene's. A
// pool whose block the level heap cannot give stays empty.
void xFFXPoolInit(uint32_t count);
void xFFXShakePoolInit(uint32_t count);
void xFFXRotMatchPoolInit(uint32_t count);

// A record from its pool; null when the pool is empty.
xFFX* xFFXAlloc();
xFFXShakeState* xFFXShakeAlloc();
xFFXRotMatchState* xFFXRotMatchAlloc();
void xFFXShakeFree(xFFXShakeState* s);

// Pushes a prepared record at the head of the entity's chain and enables it; returns the
// chain length before the push.
int16_t xFFXAddEffect(xEnt* ent, xFFX* f);
// The same with a record from the pool; -1 when the pool is empty.
int16_t xFFXAddEffect(xEnt* ent, xFFXFunc func, void* data);

// Runs the entity's enabled effects in the order they were added.
void xFFXApply(xEnt* ent, xScene* scene, float dt);

// The shake effect; data is an xFFXShakeState. The entity's frame moves by the change of
// sin(freq t) e^(alpha t) along disp. Once the duration has run out the effect ends at the
// next zero crossing, leaving the entity back where it started: the record leaves the chain
// and both records go back to their pools.
void xFFXShakeUpdateEnt(xEnt* ent, xScene* scene, float dt, void* data);
