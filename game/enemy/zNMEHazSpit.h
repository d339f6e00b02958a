// Spit and what it leaves: the flinger's fling blobs (fling_v1 .. v3) and the frogfish's
// blob (fling_ff), lobbed on a low-gravity arc; the puddles they turn into where they land
// (puddle_v1 .. v3), which spread, make the player slippery and hurt him, burst once at half
// life and fade; the harmless ice-cream splat; and the rurade-z-azod's spawn balls
// (spawnball_xx .. pt), pale balls that fly their arc through everything trailing a ribbon and
// bubbles, with the spawn-growth notes (spawngrow).
//
// Type data: kindF[0], kindF[1], radius the start, end and current size; vel the velocity;
// normal the contact normal; parabola the arc; the record's kindW[0] the effect countdown
// (float seconds, never below -1), kindW[1] the puddle's and splat's area-damage mark (the
// spawn growth's super-note countdown), kindW[2] the spawn growth's smoke countdown;
// typdata.kindW3 the ribbon's joint countdown; the target point by HAZLobber::TargetGet.
#pragma once

#include "core/math/xVec3.h"
#include "game/enemy/zNMEHazBasic.h"

#include <cstdint>

struct PuffEmitter;
struct ExhaustEmitter;
struct xModelInstance;

namespace Spit {
// What the kinds shed, through pointers tests may replace. A puff of the emitter at `at`
// (ring 0: one Footstroke along dir; 1: an ImpactRing, dir its axis); a ring of the exhaust
// emitter about the axis; fragments of that hazard fragment row from the model.
extern void (*Puff)(const PuffEmitter& e, const xVec3& at, const xVec3& dir, int32_t ring);
extern void (*Ring)(const ExhaustEmitter& e, const xVec3& at, const xVec3& axis);
extern void (*Fragments)(int32_t row, xModelInstance* model, const xVec3* vel);

// The player touched a spit hazard that hurts: slip time at least 4.0 s (never shortened),
// slip friction 0.01, the support module's slip gas; one unit of damage, with knock-back
// kind 2 from `at` on behalf of an owner, plain without one.
void SlipAndHurt(xBase* owner, const xVec3& at);
// The up, at and right rows a puddle lies with: up the given row, at the unit vector
// (n.y - n.z, n.z - n.x, n.x - n.y) of the contact normal n (n with three equal components:
// the fixed perpendicular n x (1, 0, 0)), right up x at.
void OrientPuddle(xModelInstance* model, const xVec3& up, const xVec3& n);
} // namespace Spit

namespace FlingBlob {
namespace Shadow {
extern const HAZShadowProps shadPropData; // 0.4, 20, 0.35, 15, -1, 0.3
} // namespace Shadow

// Fling blobs (16 to 18): gravity 3, a flight sound, texture scroll (0, -2), a vapour trail.
class HAZFlingBlob : public HAZLobber {
  public:
    // The standard response, except that a sweep of the level on an arc whose first-frame
    // trace met the level is that landing, not a solid hit on the way.
    void CollideResponse(zNMEHazard* h, int32_t cls, const xSweptSphere* sweep,
                         float time) override;
    void ScenePrepare() override;
    void ScenePostInit() override;
    // Flags 0x0D71B380, the model, stagger classes 1 | 2 | 4, a parabola, a shadow when one is
    // free; 0.25 s, radius 0.35, velocity (0, 1, 0). 0 without a model, an instance or a
    // parabola.
    int32_t Configure(zNMEHazard* h) override;
    void Update(zNMEHazard* h, float dt) override;
    void Render(zNMEHazard* h) override;
    // The player test of one frame: on contact slip and damage (with 0x2000), a wet impact,
    // fragments with the vertical speed reversed and everything x 0.1, and the discard; else
    // the staggered sweeps. 1 on contact.
    int32_t BlobCollision(zNMEHazard* h, float dt);
    // The landing: fragments, the puddle of the variant, a wet impact at the landing point
    // with the blob's owner (also when the puddle fails).
    void EndOfLifespan(zNMEHazard* h);
    // The record becomes its variant's puddle (note 3 to the listener); sideways: its up row
    // (1, 0, 0). 0 when the puddle cannot be configured (the record is marked for discard).
    int32_t ReconBlob(zNMEHazard* h, int32_t sideways);
};
} // namespace FlingBlob

namespace FrogFishBlob {
// The frogfish's blob (19): gravity 5, silent, its own trail; only a clean landing on level
// geometry leaves a puddle (type 21); every other end sprays phlegm; never a wet impact.
class HAZFrogFishBlob : public HAZLobber {
  public:
    // The standard response, except that a sweep of the level on an arc whose first-frame
    // trace met the level is that landing, not a solid hit on the way.
    void CollideResponse(zNMEHazard* h, int32_t cls, const xSweptSphere* sweep,
                         float time) override;
    void ScenePostInit() override;
    int32_t Configure(zNMEHazard* h) override;
    void Update(zNMEHazard* h, float dt) override;
    void Render(zNMEHazard* h) override;
    void EndOfLifespan(zNMEHazard* h);
    int32_t ReconBlob(zNMEHazard* h);
};
} // namespace FrogFishBlob

namespace Puddle {
// The alpha bases of the three variants (the render-state bits select them).
extern const float alphaBase[3]; // 0.025, 0.115, 0.025

// Puddles (20 to 22): 2.25 s, radius 0.1 -> 1.25 by a tenth, 0.9625 by nine tenths, 0.1 at
// the end; slip and damage every frame of contact; one burst past half life with an owner.
class HAZPuddle : public HAZBasic {
  public:
    void ScenePostInit() override;
    int32_t Configure(zNMEHazard* h) override;
    void Update(zNMEHazard* h, float dt) override;
    void Render(zNMEHazard* h) override;
    // The model's alpha for the elapsed fraction (0.12 x the base, fading over the last tenth).
    float Alpha(const zNMEHazard* h) const;
};
// The radius at elapsed fraction f between start s and end e.
float Radius(float s, float e, float f);
} // namespace Puddle

namespace IceCreamSplat {
// The splat (23): 0.1 -> 0.4 by f = 0.15, holds, shrinks and fades after 0.9; note 2 on the
// first contact and no harm; particles while f < 0.15.
class HAZIceCreamSplat : public HAZBasic {
  public:
    void ScenePostInit() override;
    int32_t Configure(zNMEHazard* h) override;
    void Update(zNMEHazard* h, float dt) override;
    void Render(zNMEHazard* h) override;
};
float Radius(float s, float e, float f);
} // namespace IceCreamSplat

namespace SpawnBall {
// Spawn balls (6 to 9): a 1.5 s arc under gravity 10 through everything, radius 0.35 -> 0.75
// over the first 15 %, a ribbon joint a frame turning 4.5 times a flight, 16 wake bubbles
// every 3 frames; drawn pale; never collides or hurts.
class HAZSpawnBall : public HAZLobber {
  public:
    // The basic post-init and the trail texture "fx_spawn_trail" (none when missing).
    void ScenePostInit() override;
    int32_t Configure(zNMEHazard* h) override;
    void Update(zNMEHazard* h, float dt) override;
    void Render(zNMEHazard* h) override;
    void RibbonUpdate(const zNMEHazard* h, xFXRibbon* rib, float dt);
};
} // namespace SpawnBall

namespace SpawnGrow {
// Spawn growth (10): notes round a model for a second, richer when the fourth attack is
// upgraded (super notes every 12 frames and smoke every 12 or 13, each on its own timer).
class HAZSpawnGrow : public HAZBasic {
  public:
    void ScenePostInit() override;
    int32_t Configure(zNMEHazard* h) override;
    void Update(zNMEHazard* h, float dt) override;
    void Render(zNMEHazard* h) override;
    void EmitNormalNotes(zNMEHazard* h);
};
} // namespace SpawnGrow

// The handler of a spit type (6 to 10, 16 to 23); null for any other.
zNMEHazardType* HAZ_SpitKind(int32_t type);
