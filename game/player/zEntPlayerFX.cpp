#include "game/player/zEntPlayerFX.h"

// hook: until the player's effects
void zEntPlayerSlideFXUpdate(float) {}
// hook: until the player's effects
void zEntPlayer_SpringboardFX(xEnt*, float) {}
// hook: until the player's effects
void zEntPlayer_StreakFX(xEnt*, float) {}
// hook: until the player's effects
void zEntPlayerPopOffOnAtomic(xModelInstance*, float) {}

namespace zEntPlayerFX {
// hook: until the player's effects
void SFX::PlayFailure() {}
// hook: until the player's effects
void CartShield::Update(float) {}
// hook: until the player's effects
void HammerThrow::Update(float) {}
// hook: until the player's effects
void HammerThrow::SetDust(bool) {}
// hook: until the player's effects
void HammerThrow::SetBlur(bool) {}
uint32_t HammerThrow::Blur = 0;
xEnt* HammerThrow::ThrownObject = nullptr;
// hook: until the player's effects
void MotionBlur::Update(float) {}
// hook: until the player's effects
void MotionBlur::Stop() {}
// hook: until the player's effects
void SuperMachoBowlLightning::RemoveAll() {}
// hook: until the player's effects
void SuperMachoBowlLightning::Update(float) {}
int32_t SuperMachoBowlLightning::TargetCount = 0;
uint32_t SuperMachoBowlLightning::Exploding = 0;
float SuperMachoBowlLightning::TimeLeftForExplosion = 0.0f;
uint32_t GauntletExplosion::Sparking = 0;
uint32_t GauntletExplosion::Exploding = 0;
float SuperMachoBowlLightning::TimeToFlash = 0.0f;
// hook: until the player's effects
void GauntletExplosion::Sparks(const xVec3*) {}
// hook: until the player's effects
void GauntletExplosion::Explode(const xVec3*) {}
// hook: until the player's effects
void CartShield::SetVisible(int32_t) {}
// hook: until the player's effects
void Ribbon::EnableRibbonCartWheel() {}
// hook: until the player's effects
void Ribbon::EnableRibbonKarateSpin(const xVec3*) {}
// hook: until the player's effects
void Ribbon::EnableRibbonMelee(const xVec3*, const xVec3*) {}
// hook: until the player's effects
void SlamWarp::SetWarp(bool) {}
// hook: until the player's effects
void SlamWarp::Update(float) {}
} // namespace zEntPlayerFX
