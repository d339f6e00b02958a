// The player's visual effects and the effect sounds they carry.
#pragma once

#include <cstdint>

struct xEnt;
struct xModelInstance;

// Does nothing yet. Once built: the slide-track dust and sounds.
void zEntPlayerSlideFXUpdate(float dt);
// Does nothing yet. Once built: the springboard launch effect.
void zEntPlayer_SpringboardFX(xEnt* ent, float dt);
// Does nothing yet. Once built: the streaks behind the player's hands and feet.
void zEntPlayer_StreakFX(xEnt* ent, float dt);
// Does nothing yet. Once built: a costume part pops off in a burst of the given size.
void zEntPlayerPopOffOnAtomic(xModelInstance* part, float size);

namespace zEntPlayerFX {
namespace SFX {
// Does nothing yet. Once built: the failure riff, with the music turned down.
void PlayFailure();
} // namespace SFX
namespace CartShield {
// Does nothing yet. Once built: the cartwheel shield follows the player.
void Update(float dt);
} // namespace CartShield
namespace HammerThrow {
// Does nothing yet. Once built: the hammer throw's dust ring and blur.
void Update(float dt);
// Does nothing yet. Once built: starts or stops the dust ring, and the blur of the thrown item.
void SetDust(bool on);
void SetBlur(bool on);
// 1 while the blur of the thrown item is on; the item the blur follows (null: none).
extern uint32_t Blur;
extern xEnt* ThrownObject;
} // namespace HammerThrow
namespace MotionBlur {
// Does nothing yet. Once built: the player's motion blurs.
void Update(float dt);
// Does nothing yet. Once built: switches the motion blurs off and forgets their entity.
void Stop();
} // namespace MotionBlur
namespace SuperMachoBowlLightning {
// Does nothing yet. Once built: kills every live bolt of the bowling lightning.
void RemoveAll();
// Does nothing yet. Once built: the flashes and the explosion of the bowling lightning.
void Update(float dt);
// Bolts in flight; set once the lightning explodes, with the seconds until it does.
extern int32_t TargetCount;
extern uint32_t Exploding;
extern float TimeLeftForExplosion;
} // namespace SuperMachoBowlLightning
namespace GauntletExplosion {
// Set once the bowl's or gauntlet's sparks started, and once the gauntlet went off.
extern uint32_t Sparking;
extern uint32_t Exploding;
} // namespace GauntletExplosion
} // namespace zEntPlayerFX
