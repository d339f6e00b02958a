// The player's visual effects and the effect sounds they carry.
#pragma once

#include <cstdint>

struct xEnt;
struct xModelInstance;
struct xVec3;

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
// The bowl targets struck by lightning (bolts in flight), the flashes still to show; set once
// the lightning explodes, with the seconds until it does.
extern int32_t TargetCount;
extern float TimeToFlash;
extern uint32_t Exploding;
extern float TimeLeftForExplosion;
} // namespace SuperMachoBowlLightning
namespace GauntletExplosion {
// Set while the gauntlet's (or the bowl's) blast runs, and while it gives off sparks.
extern uint32_t Exploding;
extern uint32_t Sparking;
// Does nothing yet. Once built: the sparks of a gauntlet that has just been set.
void Sparks(const xVec3* pos);
// Does nothing yet. Once built: the gauntlet's blast at the position.
void Explode(const xVec3* pos);
} // namespace GauntletExplosion
namespace CartShield {
// Does nothing yet. Once built: shows (1) or hides (0) the cartwheel shield.
void SetVisible(int32_t on);
} // namespace CartShield
namespace Ribbon {
// Do nothing yet. Once built: the ribbons behind the cartwheel, the spin and the melee.
void EnableRibbonCartWheel();
void EnableRibbonKarateSpin(const xVec3* point);
void EnableRibbonMelee(const xVec3* left, const xVec3* right);
} // namespace Ribbon
namespace SlamWarp {
// Do nothing yet. Once built: the screen warp of a slam landing.
void SetWarp(bool on);
void Update(float dt);
} // namespace SlamWarp
} // namespace zEntPlayerFX
