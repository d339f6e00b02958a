// The behaviour every hazard kind shares (HAZBasic): the type's per-scene set-up (model,
// shadow texture, sound, texture scroll), the standard collision response, friendly fire,
// the model and its shadow, and the clean-up that gives a record back to the pool. HAZLobber
// adds the spiral turn of lobbed projectiles. The per-type tables and the registry of the 72
// handlers live here too.
#pragma once

#include "game/enemy/zNMEHazard.h"

#include <cstdint>

class zNMECommon;

// Per-type tables, indexed by type: the model asset's name (empty: none), the shadow
// texture's name (empty: none) and the sound table (null: none).
extern const char* const g_strz_hazModel[HAZ_TYPE_COUNT];
extern const char* const g_strz_hazshad[HAZ_TYPE_COUNT];
extern HAZSoundTable* const g_hazardSoundTable[HAZ_TYPE_COUNT];
// The types whose models scroll their texture coordinates, ended by 0x7FFFFFFF.
extern const int32_t g_haz_uvModelTypes[];
// One texture-scroll record a type.
extern HAZUVAnimInfo g_haz_uvAnimInfo[HAZ_TYPE_COUNT];
// The type's name (its handler object's name); "" outside 0..71.
const char* HAZ_TypeName(int32_t type);

namespace Basic::Shadow {
extern const HAZShadowProps shadProp_basic;
} // namespace Basic::Shadow

class HAZBasic : public zNMEHazardType {
  public:
    // Clears the per-scene assets; the basic shadow settings and the type's sound table.
    void ScenePrepare() override;
    // Detaches the texture scroll (its atomic and coordinate copy belong to the scene).
    void SceneFinish() override;
    void ScenePostInit() override { Stuff_PostInit(); }
    void Cleanup(zNMEHazard* h) override { Stuff_Cleanup(h); }
    // The standard response of a hazard on a parabola: the life ends at the impact (never
    // lengthened); level geometry or an entity other than a simple object marks 0x40000;
    // with 0x8000000 a class-2 hit on a world object of the hurtable kinds sends it Hit;
    // with 0x4000000 a class-4 hit on an enemy is friendly fire.
    void CollideResponse(zNMEHazard* h, int32_t cls, const xSweptSphere* sweep,
                         float time) override;
    void Render(zNMEHazard* h) override { Stuff_Render(h, -1.0f); }

    // The type's model (a model asset, by name), shadow texture (a texture asset) and
    // texture scroll (the coordinates of the loaded geometry copied from the active heap).
    void Stuff_PostInit();
    // Sound stopped, model freed, shadows, parabola, ribbons and bolts given back, flags 0.
    void Stuff_Cleanup(zNMEHazard* h);
    // The model, and a simple or projected shadow when the type has a shadow texture and the
    // record a cache; size < 0 takes the shadow settings' size.
    void Stuff_Render(zNMEHazard* h, float size);
    void RenderShadowComplex(zNMEHazard* h, float size);
    // Class 4 against an enemy (its kind row says so): the enemy is hurt when the
    // projectile would arrive.
    void Stuff_FriendlyFire(zNMEHazard* h, int32_t cls, const xSweptSphere* sweep, float time);
    // Under 0.25 s at once (damage kind 12), else by mail delayed by the time.
    void QueueFriendlyFire(zNMEHazard* h, zNMECommon* enemy, const xVec3* vec, float time);
    // Trail bubbles behind the hazard (at most 100).
    void DisperseBubWake(zNMEHazard* h, float scale, const xVec3* dir, uint32_t count);

    // The first steps of every kind's Configure: a model instance of the type's model, no
    // rotation, at the origin, lit like the player unless 0x800. 0 when the type has no
    // model or no instance can be made (then 0x100 is cleared).
    int32_t StdModelSetup(zNMEHazard* h);
    // A simple shadow cache for a type that has a shadow texture (none free: no shadow).
    void StdShadowSetup(zNMEHazard* h);
    // The launch-sound convention at the start of every kind's Update.
    void LaunchSound(zNMEHazard* h);
};

class HAZLobber : public HAZBasic {
  public:
    // The point a launcher aims a lobbed kind at (kept in the third to fifth of the six kind
    // words after the stagger phase).
    static xVec3 TargetGet(const zNMEHazard* h);
    static void TargetSet(zNMEHazard* h, const xVec3& target);
    // The model looks along the velocity, turning about it turnsPerSecond a second of age.
    void LobOrientSpiral(zNMEHazard* h, float turnsPerSecond);
};
