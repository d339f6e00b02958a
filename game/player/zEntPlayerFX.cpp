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
void MotionBlur::Update(float) {}
// hook: until the player's effects
void MotionBlur::Stop() {}
// hook: until the player's effects
void SuperMachoBowlLightning::RemoveAll() {}
} // namespace zEntPlayerFX
