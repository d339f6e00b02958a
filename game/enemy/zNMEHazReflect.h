// The reflected projectile (type 69, "reflect_v1"): an enemy shot the player's upgraded spin
// sent back. The player's attack gives the live hazard this type in place (position, owner
// and listener kept), stores a target point and starts it. With an enemy for an owner it
// homes on that enemy at 75 units a second, never times out, and hurts it (damage kind 13,
// from the player) within 0.45 of its bound's centre. Without one it flies straight to its
// target in 0.35 s and strikes what lies in its way: the level ends it, a world object gets
// Hit, an enemy damage. It is not drawn: a ring a frame streams behind it, a rainbow ribbon
// follows it ("fx_rainbow", from the ribbon pool) and six rings burst where it ends.
//
// Type data: kindF[0], kindF[1] the start and end size, radius the current one, vel the
// velocity, ribbons[0] the trail, kindW3 the joint countdown; the record's kindW[0] the ring
// countdown (float seconds); the target point by HAZLobber::TargetGet.
#pragma once

#include "core/fx/xFXRibbon.h"
#include "game/enemy/zNMEHazBasic.h"
#include "game/enemy/zNMEParFX.h"

#include <cstdint>

class zNMECommon;

namespace Reflect {

namespace FX_Par {
extern const OrientEmitter machRings; // the flight stream (kind 33)
} // namespace FX_Par
namespace FX_Boom {
extern const OrientEmitter boomRings; // the burst (kind 34)
} // namespace FX_Boom

// One ring of an emitter at `at` along `axis`. Tests watch the rings through it; by default
// it is OrientEmitter::EmitRing with the emitter's radius and count.
extern void (*Ring)(const OrientEmitter& e, const xVec3& at, const xVec3& axis);

// The trail's description: the ribbon pool's configuration and joints.
struct RibData {
    uint8_t enabled;
    uint8_t blend; // 0: alpha blending; 2: additive with the glow flag; else additive
    uint8_t refresh;
    const char* textureName;
    const xFXRibbon::curve_node* curve;
    uint32_t curveCount;
    float lifeTime;
    float pivot;
    int32_t jointInterval; // frames; 1 or less: every frame
    float jointLife;
    float sizeFactor;
};
namespace Ribbon {
extern const RibData rib_reflect;
} // namespace Ribbon

class HAZReflect : public HAZLobber {
  public:
    // The type's assets, the trail's texture, the particle kinds 12, 34 and 33.
    void ScenePostInit() override;
    // Flags 0x19280 (never visible, never hurts the player), the model, all three stagger
    // classes, a parabola, the trail when a ribbon and its texture are there; 0.35 s, size
    // 0.75. 0 without a model instance or a parabola.
    int32_t Configure(zNMEHazard* h) override;
    void Update(zNMEHazard* h, float dt) override;
    // Cuts the flight at a sweep's hit (capsule hits ignored): Hit to a world object, damage
    // to an enemy; no further sweeps.
    void CollideResponse(zNMEHazard* h, int32_t cls, const xSweptSphere* sweep,
                         float time) override;
    void Render(zNMEHazard*) override {}

    // The owner it homes on: an enemy by its kind, else null (the shot flies straight).
    static zNMECommon* HomingOwner(const zNMEHazard* h);
    void Upd_OwnerHoming(zNMEHazard* h, zNMECommon* owner, float dt);
    void Upd_Ballistic(zNMEHazard* h, float dt);
};

} // namespace Reflect
