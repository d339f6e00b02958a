// The player's visual effects and the effect sounds they carry: ribbons behind swinging limbs,
// streaks from hands and feet, motion blur, the cartwheel shield, the hammer throw's dust and
// blur, the belly flop's screen warp, the upgraded bash's explosion, the lightning around the
// bowling ball, springboard bubbles and the slide-track dust and sounds. The effect kits draw
// them; this module decides when and where they appear.
#pragma once

#include "core/fx/xFX.h"
#include "core/fx/xFXRibbon.h"
#include "core/fx/xModelBlur.h"
#include "core/math/xColor.h"
#include "core/math/xMath3.h"
#include "core/snd/xSndMgr.h"
#include "game/fx/zDust.h"

#include <cstdint>

struct xEnt;
struct xModelInstance;
struct xSurface;
struct zLightning;

// The slide-track dust (the duo) and the slide-surface sounds, for the three walking
// characters; a rattling surface rattles faster the faster the player slides.
void zEntPlayerSlideFXUpdate(float dt);
// Bubbles rise from the player while a springboard launches it upwards.
void zEntPlayer_SpringboardFX(xEnt* ent, float dt);
// The streaks behind the characters' hands and feet, the bowl wind-up's ribbon, the bash and
// stun jump blurs and the second character's bubble trail from its head.
void zEntPlayer_StreakFX(xEnt* ent, float dt);
// Does nothing yet. Once built: a costume part pops off in a burst of the given size.
void zEntPlayerPopOffOnAtomic(xModelInstance* part, float size);

namespace zEntPlayerFX {

// The effect kits and sound calls the effects go through: the kits' own operations, so
// that a test can put watchers in their place.
struct Kits {
    void (*ribbonInsert)(xFXRibbon& ribbon, const xVec3& point, const xVec3& offset, float a,
                         float b, int32_t c);
    uint32_t (*streakStart)(float a, float b, float width, uint32_t c, const xColor_tag* start,
                            const xColor_tag* end, int32_t mode);
    void (*streakUpdate)(uint32_t handle, const xVec3* a, const xVec3* b);
    void (*streakStop)(uint32_t handle);
    void (*warpEmit)(const xVec3& pos, float amount, float b, int32_t type, float c, float d,
                     int32_t e);
    void (*blurActivate)(xModelBlur& blur, float a, float b, const xModelBlur::config_data& cfg,
                         xModelInstance* model);
    void (*blurMove)(xModelBlur& blur, const xVec3& pos);
    void (*blurDeactivate)(xModelBlur& blur);
    iSndHandle (*sndPlay)(iSndGroupHandle group, uint32_t flags, const xVec3* pos, xEnt* parent);
    bool (*sndIsPlaying)(iSndGroupHandle group);
};
// The kits in use; `defaultKits` are the real ones.
extern Kits kits;
extern const Kits defaultKits;

namespace SFX {
// Effect sounds: 0 the failure riff, 1 and 2 the collect sounds, 3 the springboard bounce, 4
// the health collect. `Snd` holds the handle of each sound's last start.
constexpr int32_t COUNT = 5;
extern iSndHandle Snd[COUNT];
extern iSndGroupHandle SndGroup[COUNT];
// At each player creation: the groups are looked up again and the stored handles cleared,
// so that a start the sound manager once refused is tried again.
void Init();
// Plays the failure riff unless it is already playing (or its last start was refused) and
// turns the music down.
void PlayFailure();
// Starts sound `which` unless it is playing or its last start was refused.
void PlayOnce(int32_t which);
} // namespace SFX

namespace Ribbon {
// The curves the ribbons take their colour and size from.
extern const xFXRibbon::curve_node PlayerRibbonCurve[2];
extern const xFXRibbon::curve_node VQKarate2Curve[2];
extern const xFXRibbon::curve_node QelMelee2Curve[2];
extern const xFXRibbon::curve_node CartWheelRibbonCurve[2];
extern const xFXRibbon::curve_node CartWheel2RibbonCurve[2];
// Four ribbons per single character, the cartwheel's two, and their configurations.
extern xFXRibbon PlayerRibbons[2][4];
extern xFXRibbon::config_type RibbonConfigs[2][4];
extern xFXRibbon CartRibbon[2];
extern xFXRibbon::config_type CartConfig;
// At the player's creation: makes and configures every ribbon.
void Init();
// One segment of the cartwheel ribbons around the player (only the first, in red, from
// `Cartwheel` level 2 on).
void EnableRibbonCartWheel();
// One segment of each of the second character's melee ribbons, at two points.
void EnableRibbonMelee(xVec3& a, xVec3& b);
// One segment of the first character's spin ribbon at a point.
void EnableRibbonKarateSpin(xVec3& p);
} // namespace Ribbon

namespace HammerThrow {
extern bool Dust;
extern bool Blur;
extern zDustRingEmitter DustEmitter;
// The dust ring the throw kicks up: puffs 0.3 to 0.5 from the player, grey 0.6, opaque.
extern const zDustRingEmitter::config_type DustConfig;
extern float DustForce;
extern xModelBlur ThrowBlur;
extern xEnt* ThrownObject;
// At the player's creation: the dust emitter inactive, with its configuration.
void Init();
// Switches everything off and forgets the thrown object.
void Reset();
// The blur follows the carried object from the throw on.
void SetBlur(bool on);
void SetDust(bool on);
void Update(float dt);
} // namespace HammerThrow

namespace CartShield {
extern int32_t on;
extern int32_t lastOn;
extern int32_t render;
extern xModelInstance* CartShieldModelInstances[2];
extern float modelRot[2];
extern float rotSpeed[2];
extern float minAlpha[2];
extern float maxAlpha[2];
extern float minScale[2];
extern float maxScale[2];
extern bool isBright[2];
extern xColor_tag modelColor[2];
extern xSurface* surface;
// The second character's set-up: the shields' tuning and models.
void Init();
// Stops drawing and forgets the models (scene exit).
void Reset();
void SetVisible(int32_t v);
// The shields spin around the player, growing in while on and fading out after.
void Update(float dt);
} // namespace CartShield

namespace MotionBlur {
extern bool Blurring;
extern xEnt* EntToTrack;
extern xModelBlur NormalBlur;
extern xModelBlur UpgradeBlur;
extern const xModelBlur::config_data NormalBlurConfig;
extern const xModelBlur::config_data UpgradeBlurConfig;
// Moves the running blur to the tracked entity.
void Update(float dt);
// Switches the blurs off and forgets their entity (landing, launches, damage).
void Stop();
// Starts the normal blur on `ent` unless a blur runs.
void Start(xEnt* ent, bool upgrade);
} // namespace MotionBlur

namespace SlamWarp {
extern bool WarpEmitted;
// Emits one screen warp at the player per slam.
void Update(float dt);
// False re-arms the warp.
void SetWarp(bool emitted);
} // namespace SlamWarp

namespace GauntletExplosion {
extern bool Exploding;
extern bool Sparking;
// The two explosion rings of the upgraded bash and bowl: one growing from the middle, one
// closing in on it, both standing up as they start and lying down as they end.
extern const xFXRing FXExplodeRing[2];
void SetSparks(bool on);
// One spark burst per bash.
void Sparks(xVec3& p);
// One explosion per bash, until the lightning's explosion ends.
void Explode(xVec3& p);
} // namespace GauntletExplosion

namespace SuperMachoBowlLightning {
struct Lightning {
    float angle;
    float height; // -1 to 1
    zLightning* bolt;
    xVec3 end;
};
constexpr int32_t COUNT = 16;
extern Lightning lightning[COUNT];
extern float TimeToChangeLightning;
extern float TimeToFlash;
extern int32_t TargetCount;
extern float TimeLeftForExplosion;
extern bool Exploding;
// The spacing of the bolts' heights; the entries hold at most COUNT of them.
extern float Step;
// Moves the bolts around the bowling ball and colours it by its targets.
void Update(float dt);
// Kills every bolt and clears every entry.
void RemoveAll();
} // namespace SuperMachoBowlLightning

namespace SuperMachoBowlExplosion {
extern bool Exploding;
} // namespace SuperMachoBowlExplosion

} // namespace zEntPlayerFX
