// The player's effect sounds and spoken one-liners. Effect sounds are groups addressed by a
// sound number that means the same action for every character (each character has its own
// group for a number, or none); some also start a rumble object of the scene. One-liners are
// rows of a per-character table of streamed lines, each with its own repeat interval. The
// tables are bound again at every player creation.
#pragma once

#include "core/snd/xSndMgr.h"
#include "game/player/zTimerBase.h"
#include "game/sound/zStreamedSound.h"

#include <cstdint>

struct xBase;
class zNMECommon;

// Sound numbers of a character's sound table (52 per character).
enum _tagePlayerSnd : int32_t {
    ePlayerSnd_Land = 1,
    ePlayerSnd_Jump = 2,
    ePlayerSnd_DoubleJump = 3,
    ePlayerSnd_BowlWindup = 4,
    ePlayerSnd_BowlRelease = 5,
    ePlayerSnd_BashStart = 6,
    ePlayerSnd_BashHit1 = 7,
    ePlayerSnd_BashHit2 = 8,
    ePlayerSnd_KarateSpin = 9,
    ePlayerSnd_CruiseStart = 10,
    ePlayerSnd_CruiseNavLoop = 11,
    ePlayerSnd_CruiseHit = 12,
    ePlayerSnd_BounceHit = 13,
    ePlayerSnd_WetballStart = 14,
    ePlayerSnd_WetballEnd = 16,
    ePlayerSnd_Belly = 17,
    ePlayerSnd_SmashBelly = 18,
    ePlayerSnd_Lift = 19,
    ePlayerSnd_Throw = 20,
    ePlayerSnd_LassoLoop = 23,
    ePlayerSnd_LassoThrow = 24,
    ePlayerSnd_LassoYank = 25,
    ePlayerSnd_Ouch = 27,
    ePlayerSnd_Death = 28,
    ePlayerSnd_FruitCrackle = 29,
    ePlayerSnd_Checkpoint = 30,
    ePlayerSnd_Pickup = 31,
    ePlayerSnd_Bus = 33,
    ePlayerSnd_Taxi = 34,
    ePlayerSnd_SlideLoop = 35,
    ePlayerSnd_Wind = 36,
    ePlayerSnd_Bungee1 = 37,
    ePlayerSnd_Bungee2 = 38,
    ePlayerSnd_Sneak = 41, // the sneaking loop
    ePlayerSnd_SlipIdleLoop = 42,
    ePlayerSnd_BashMiss = 43,
    ePlayerSnd_WallJumpLand = 44,
    ePlayerSnd_CartLoop = 45,
    ePlayerSnd_HammerThrow = 46,
    ePlayerSnd_HammerThrowLoop = 47,
    ePlayerSnd_Bash2Tick = 48,
    ePlayerSnd_CartLoop2 = 49,
    ePlayerSnd_KarateSpinDeflect = 50,
    ePlayerSnd_SmashBelly2 = 51,
    ePlayerSnd_Total = 52
};
// One-liner rows of a character's one-liner table.
enum _tagePlayerStreamSnd : int32_t {
    ePlayerStreamSnd_DestroyRobot = 22,
    ePlayerStreamSnd_SeeDorrelBoss = 28,
    ePlayerStreamSnd_SeeTamblorBoss = 30,
    ePlayerStreamSnd_SeeRobotVexmor = 31,
    ePlayerStreamSnd_Carry = 52,
    ePlayerStreamSnd_Rolling = 56,
    ePlayerStreamSnd_Waiting = 57,
    ePlayerStreamSnd_Slippery = 60, // the slippery-floor comment
    ePlayerStreamSnd_Defeated = 61,
    ePlayerStreamSnd_Starting = 62,
    ePlayerStreamSnd_Running = 63,
    ePlayerStreamSnd_Upgrade1 = 66,
    ePlayerStreamSnd_UpHealth = 69, // plus the health level reached
    ePlayerStreamSnd_Tiki = 75,     // the first of the six tiki kinds
    ePlayerStreamSnd_GotManliness = 92,
};
// Rows of the sliding duo's one-liner table.
enum : uint32_t {
    SLIDE_ONELINER_DEFEAT = 0,
    SLIDE_ONELINER_SMASH_CRATE = 1,
    SLIDE_ONELINER_DAMAGED = 2,
    SLIDE_ONELINER_GOT_HEALTH = 3,
    SLIDE_ONELINER_LANDING = 4,
};

constexpr int32_t PLAYER_SND_CHARACTERS = 4;

// The sound-group id (hash of its name, 0: none) of each sound of each character slot, and
// the handle of the last play of each (-1: none).
extern uint32_t sPlayerSnd[PLAYER_SND_CHARACTERS][ePlayerSnd_Total];
extern iSndHandle sPlayerSndID[PLAYER_SND_CHARACTERS][ePlayerSnd_Total];
// The rumble object of each sound, shared by all characters; null where the scene has none.
extern xBase* sPlayerRumble[ePlayerSnd_Total];
// While non-zero the player's effect sounds are muted and no one-liner plays; each player
// creation lowers it by one.
extern int32_t sPlayerIgnoreSound;
// The rolling ball's comment; the other comment timers live with the code that ticks them.
extern zTimerBase sRollingCommentTimer;

// Binds every table of this module: handles forgotten, group ids from the names, the
// one-liner tables bound to their groups, the four comment timers rearmed and the rumble
// objects found in the scene. Called at every player creation.
void zEntPlayer_SNDInit();
// Scene exit: the rumble objects found in the scene go with it and are forgotten.
void zEntPlayer_SNDSceneExit();
// Plays the current character's sound, attached to the player entity, and keeps its handle;
// with `rumble` its rumble object (if any) is started on the active pad. Nothing during a
// cutscene, while sounds are ignored, for a character outside 0..3 or without a group.
void zEntPlayer_SNDPlay(_tagePlayerSnd snd, bool rumble);
// Stops the sound's last play; outside the start menu every rumble stops with it.
void zEntPlayer_SNDStop(_tagePlayerSnd snd);
// Sets the volume of the sound's last play to `scale` times its group's volume.
void zEntPlayer_SNDSetVolume(_tagePlayerSnd snd, float scale);
// Sets the strength of the sound's rumble object and starts it on the active pad.
void zEntPlayer_SNDRumble(_tagePlayerSnd snd, float strength);
// Sets the pitch (semitones) of the sound's last play.
void zEntPlayer_SNDSetPitch(_tagePlayerSnd snd, float pitch);
// Asks for a one-liner of the current character (the first or second only); the row's own
// interval and chance decide whether it plays.
void zEntPlayer_SNDPlayStream(_tagePlayerStreamSnd row);
// The same, only while the token count lies in low..high (both included).
void zEntPlayer_SNDPlayStream(uint32_t low, uint32_t high, _tagePlayerStreamSnd row);
// The voice line of upgrade k (0..7 the moves, 8 and 9 the health of the two characters),
// played at once without the row's repeat limit.
void zEntPlayer_SNDPlayUpgradeVO(int32_t k);
// The line on a destroyed tiki, when the player or the bubble-bowl ball in use destroyed it.
void zEntPlayer_TikiKilledBy(zNMECommon* tiki, const xBase* killer);
// False while a cutscene plays, an enemy conversation runs or sounds are ignored.
bool zEntPlayer_SoundsCurrentlyAllowed();

namespace zPlayerCommentTimer {
// The comment timers' time-out: speaks the timer's row.
void TimeOutCB(zTimerBase* timer);
} // namespace zPlayerCommentTimer
