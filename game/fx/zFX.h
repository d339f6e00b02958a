// Game effects.
#pragma once

#include "core/math/xVec3.h"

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
// Forgets the scene's entrails and releases the effects of its world (the engine hub's
// exit).
void zFX_SceneExit(RpWorld* world);

// Stops every entrail (its next bubbles start at its current point) and empties its
// accumulator.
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

// Entrails: bubble wakes that stream from a bone of the scene's models named like one of
// seven built-in kinds, while the model is visible and the camera near. The scene set-up
// binds them (one per matching kind, in object order, then kind order); every frame
// update_entrails emits each one's share of bubbles along the path its point moved.
void setup_entrails(zScene& scene);
void update_entrails(float dt);
struct xEnt;
struct zFXEntrail {
    uint16_t flags; // bit 0: emitted last frame, the last point is valid
    uint16_t type;  // row of the kinds' table
    xEnt* ent;
    xVec3 last_pos;
    xVec3 last_vel;
    float accumulator; // fractional bubbles
};
// The bound entrails of the scene (null and 0 when none).
extern zFXEntrail* entrails;
extern uint32_t entrails_size;
// The kinds' table (seven rows).
struct zFXEntrailType {
    const char* name;
    uint32_t bone;
    float rate;     // bubbles a second
    float distance; // from the camera, beyond which it stops
    xVec3 offset;
    xVec3 pos_rnd;
    xVec3 vel;
    xVec3 vel_rnd;
};
constexpr uint32_t ZFX_ENTRAIL_TYPES = 7;
extern const zFXEntrailType entrail_types[ZFX_ENTRAIL_TYPES];
// One entrail's frame.
void zFXEntrailUpdate(zFXEntrail& e, float dt);

// The effects' per-frame update: the entrails, then the engine hub's (rings, ribbons,
// auras).
void zFXUpdate(float dt);

// ---- Bubble bursts and trails --------------------------------------------------------------
// Each spawner turns one call into arrays of positions and velocities (on the temporary
// stack, so none are made when it has no room) and hands them to the bubble tank; a null
// spread takes the default table. r below is a draw in [-0.5, 0.5), one per axis.

// The default spreads.
extern xVec3 bubbletrail_pos_rnd;     // 0.25 each
extern xVec3 bubbletrail_vel_rnd;     // 0.25 each
extern xVec3 zfx_bubblehit_pos_rnd;   // 0.25 each
extern xVec3 zfx_bubblehit_vel_rnd;   // 6 each
extern float zfx_bubblehit_vel_scale; // 1

// Over the whole sphere: at `radius` from the centre, moving outward at `speed`, plus
// velJitter x r per axis.
void zFX_SpawnBubbleBlast(const xVec3* centre, uint32_t n, float radius, float speed,
                          float velJitter);
// From the centre, n evenly spaced directions (2 pi i / n, plus angleJitter x r) in the plane
// normal to `axis`, at `speed`, jittered by velJitter x r (a quarter of it along the axis).
void zFX_SpawnBubbleRing(const xVec3* centre, uint32_t n, float angleJitter, float speed,
                         float velJitter, const xVec3* axis);
// The ring around the vertical, starting 0.2 above the point.
void zFX_SpawnBubbleSlam(const xVec3* point, uint32_t n, float angleJitter, float speed,
                         float velJitter);
struct xSphere;
// Random points of the sphere's surface, moving straight out at `speed`.
void zFX_SpawnBubblesOnSphere(int n, const xSphere* sphere, float speed);
// A burst: the point plus posSpread x r; `speed` in a random direction plus velSpread x r.
void zFX_SpawnBubbleHit(const xVec3* point, uint32_t n, const xVec3* posSpread,
                        const xVec3* velSpread, float speed);
// The burst with the default hit spreads and speed.
void zFX_SpawnBubbleHit(const xVec3* point, uint32_t n);
// Along p0-p1 with velocities along q0-q1 at the same fraction, each plus its spread; the
// bubbles' size is `size`.
void zFX_SpawnBubbleTrail(const xVec3* p0, const xVec3* p1, const xVec3* q0, const xVec3* q1,
                          uint32_t n, const xVec3* posSpread, const xVec3* velSpread, float size);
// Along p0-p1, velocities from the spread alone.
void zFX_SpawnBubbleTrail(const xVec3* p0, const xVec3* p1, uint32_t n, const xVec3* posSpread,
                          const xVec3* velSpread);
// At the point plus the spread, velocities from the spread alone.
void zFX_SpawnBubbleTrail(const xVec3* point, uint32_t n, const xVec3* posSpread,
                          const xVec3* velSpread);
// The point form with the default trail spreads.
void zFX_SpawnBubbleTrail(const xVec3* point, uint32_t n);
// The point form into the menu-bubble tank.
void zFX_SpawnBubbleMenuTrail(const xVec3* point, uint32_t n, const xVec3* posSpread,
                              const xVec3* velSpread);
struct tweak_info;
// Developer tweak: 50 bubbles 1.2 units ahead of the current camera (none without one).
void on_spawn_bubble_wall(const tweak_info&);

// The second character's stun: three expanding rings at the position (fewer when the
// engine's eight ring places are taken).
void zFXDorrelStun(const xVec3* position);
struct xFXRing;
// Their records, in creation order.
extern const xFXRing sDorrelStunRing[3];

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
