// The sound manager.
#pragma once

#include "core/math/xMath3.h"
#include "core/util/xAssetView.h"

#include <cstdint>

// A playing sound; -1 when none.
typedef int32_t iSndHandle;

// Sound groups. Game code never names a sample: it names a group, a record in the scene's
// packs (found by the hash of its name, whatever its asset type) or made by code, that lists
// sound ids with a volume and a pitch range each and says how they play. The record is
// big-endian and is used in place; the choice state, the choice counter and the pitch bounds
// are written back into it while it plays.
struct xSndGroupHeader {
    be<uint32_t> id; // voices of groups with the same id share the voice limit
    be<uint32_t> unused;
    be<uint32_t> choiceState; // kept by xrand_RandomChoice
    uint8_t count;            // entries
    uint8_t choiceCounter;    // kept by xrand_RandomChoice
    int8_t maxVoices;         // limits only when 1..95
    uint8_t priority;
    uint8_t flags;      // XSND_GROUP_*
    uint8_t category;   // 0..5
    uint8_t choiceRule; // xRandomChoiceRule
    uint8_t magic;      // XSND_GROUP_MAGIC, else the record is refused
    be<float> innerRadius;
    be<float> outerRadius; // 0 or less: 100000 for placed sounds
    // The console wrote the group's name pointer here; the name lives in xSndGroup.
    be<uint32_t> runtimeName;
};
static_assert(sizeof(xSndGroupHeader) == 32);

struct xSndGroupEntry {
    be<uint32_t> soundId;
    be<float> volume;
    // Semitones; 100.0 in either bound means no pitch change (both become 0.0 at first use).
    be<float> pitchLower;
    be<float> pitchUpper;
};
static_assert(sizeof(xSndGroupEntry) == 16);

constexpr uint8_t XSND_GROUP_MAGIC = 'B';
enum : uint8_t { XSND_GROUP_LOOP = 0x1, XSND_GROUP_ENV_STREAM = 0x2 };

// What the manager keeps beside a group record: the record's bytes (head and every entry,
// checked to lie inside the asset), the id it was looked up by and the asset's name (0 and
// "" for a group made by code).
struct xSndGroup {
    xAssetView record;
    uint32_t assetId;
    const char* name;
};

// iSndGroupHandle is the address of a group's native record (xSndGroup); null is the null
// group, which every operation accepts and ignores. The records of pack groups sit in a fixed
// table of the manager, one per asset looked up, and are dropped at the next scene start once
// their pack is gone (a handle kept from then on reads as the null group until the record is
// reused); records of groups made by code lie in the memory level that was active.
typedef xSndGroup* iSndGroupHandle;

struct xEnt;
struct FSOUND_STREAM;
struct iSndSoundRecord;

// Play flags, the caller's part of a voice's flags. Bits 0x10, 0x20 and 0x400 are passed by
// some callers and only kept.
enum : uint32_t {
    XSND_PLAY_EXTERNAL = 0x1,      // the entry names a stream record the cutscene player feeds
    XSND_PLAY_FOLLOW = 0x2,        // re-read the position every frame
    XSND_PLAY_NO_REVERB = 0x8,     // no reverb send for categories 0 to 2
    XSND_PLAY_LOOP_STREAM = 0x800, // loop a streamed sound
    XSND_PLAY_DOPPLER = 0x1000,    // track velocity and shift the frequency
    XSND_PLAY_ONCE = 0x2000,       // refused while the group plays on the same parent
};
// State bits of a voice's flags (a voice whose flags are 0 is free).
enum : uint32_t {
    XSND_VOICE_IN_USE = 0x4000,
    XSND_VOICE_3D = 0x8000,
    XSND_VOICE_PARKED = 0x20000, // waits on a virtual voice until it is in range again
    XSND_VOICE_SAMPLE = 0x40000, // a sample of a loaded bank
    XSND_VOICE_REVERB = 0x80000,
    XSND_VOICE_STREAMED = 0x100000,
    XSND_VOICE_PAUSED = 0x800000,
    XSND_VOICE_STATE_BITS = 0x7FC000, // cleared from the caller's flags
};

// One sound instance. Real voices 0..47 drive kit channel i; virtual voices 48..95 hold a
// looping sound out of range, or a streamed sound waiting for its stream to open.
struct xSndVoiceInfo {
    iSndGroupHandle group; // null in a free record
    uint32_t soundId;      // the entry's id: a sound record, or a stream record when external
    iSndHandle handle;     // -1 in a free record
    xEnt* parent;          // the entity the sound sits on, or null
    const xVec3* positionSource;
    uint32_t flags; // XSND_PLAY_* and XSND_VOICE_*; 0: free
    float volume;   // 0..1 before the category's volume
    float pitch;    // semitones
    float dopplerFactor;
    int16_t category;
    uint8_t priority; // the higher survives stealing
    xVec3 position;
    xVec3 audiblePosition; // after the listener-mode pull; only the range test uses it
    const xVec3* velocitySource;
    xVec3 velocity;
    float distance; // from audiblePosition to the listener
    float innerRadius, outerRadius;
    FSOUND_STREAM* stream;
    int32_t channel;                  // the kit channel's handle, -1 when none
    const iSndSoundRecord* soundInfo; // null for an external stream
};

constexpr int XSND_VOICES = 96;
constexpr int XSND_REAL_VOICES = 48;

// The listener is the camera (0), or has the camera's orientation and stands at the player (1).
typedef int32_t xSndListener;
enum : uint32_t {
    XSND_STATE_SPEECH = 0x2, // a category-2 sound plays (refreshed by the platform update)
};

struct xSndGlobals {
    xSndVoiceInfo voices[XSND_VOICES];

    // The listener, handed over by the game loop on every frame the game is not frozen: the
    // camera's transform and velocity, and the player model's transform and the player's
    // velocity.
    xMat4x3 cameraMat;
    xMat4x3 playerMat;
    xVec3 cameraVel;
    xVec3 playerVel;

    // The listener every 3D computation uses, refreshed by the update.
    xVec3 listenerRight, listenerUp, listenerAt, listenerPos, listenerVel;

    // XSND_STATE_SPEECH, and bits 0x4..0x40: categories 0, 1, 2, 3 and 5 are paused.
    uint32_t stateFlags;
    // Speaker mode: 0 mono, 1 stereo, 2 surround; applied with iSndSetMode.
    int32_t soundMode;
    uint32_t handleCounter; // the last handle given out
    xSndListener listenerMode;

    // Listener velocities at this speed or faster count as standing still.
    static constexpr float speedOfSound = 200.0f;
};

extern xSndGlobals gSnd;

// What the manager needs of the game: whether a cutscene plays, the current scene's id (0
// when none) and the engine's frame time in seconds. Missing functions answer false, 0, 0.
struct xSndMgrGameHooks {
    bool (*cutscenePlaying)();
    uint32_t (*sceneId)();
    float (*frameTime)();
};
void xSndMgrSetGameHooks(const xSndMgrGameHooks& hooks);

// Start-up: clears every voice, starts the platform layer and the kit; user volumes 1.0 but
// music 0.8, listener mode 1, no effect.
void xSndMgrInit();
void xSndMgrExit();
// Once per frame, after the game loop has written the listener inputs: refreshes the listener,
// moves followed sounds, parks looping sounds that left their range and brings back those
// that came into it, then runs the platform update.
void xSndMgrUpdate();

// Sound categories 0..5: 0 positional effects (the only ones placed in 3D), 2 speech (one at
// a time), 3 music, 4 cutscene audio (never reported paused). Selector -2 means every
// category but music, -3 every category.
constexpr int16_t XSND_CAT_MUSIC = 3;
constexpr int32_t XSND_CAT_COUNT = 6;
// The user volume of a category as it was set, read as 0.0 when below 0. A category outside
// 0..5 reads 0.0.
float xSndMgrGetUserVolume(int16_t category);
// Sets the user volume of a category as given (the damped volume is what is clamped to
// 0.0..1.0): 0..5 one category, -2 every category but music, -3 all six. Other values
// change nothing.
void xSndMgrSetUserVolume(int16_t category, float volume);
// clamp(user volume - the scene's damping, 0, 1); 0 outside 0..5.
float xSndMgrGetDampedVolume(int16_t category);

// The environmental effect: 0 none, 1 reverb.
typedef int32_t xSndEffect;
xSndEffect xSndMgrGetEffect();
// Tells the platform only when the effect changes.
void xSndMgrSetEffect(xSndEffect effect);
void xSndMgrSelectListenerMode(xSndListener mode);

// Pauses or resumes the real voices of a category (or selector); with `remember` the
// category's paused bit follows `pause`, else it is cleared.
void xSndMgrPauseSounds(int16_t category, bool pause, bool remember);
// Whether a category is paused: 0, 1, 2, 3, 5 by their bit; -3 any of them, -2 any but music;
// false for every other value.
bool xSndMgrIsPaused(int16_t category);
// Stops every voice in use of a category (or selector), leaving paused ones alone when
// `skipPaused`; -3 also shuts the reverb down.
void xSndMgrStopSounds(int16_t category, bool skipPaused);

// Scene start: forgets the records of groups whose packs are gone, clears the effect, sets
// the categories' damping (music undamped in a few scenes) and puts the listener far away.
void xSndMgrSceneInit();
// Stops every voice in use whose parent is the entity (null: every voice in use without one).
void xSndMgrStopChildren(const xEnt* parent);
// Scene end: stops every sound, clears the effect, runs the platform update once more, frees
// the scene's sample banks and clears the categories' paused bits.
void xSndMgrSceneExit();
// Stops the first voice holding the handle; the handle becomes -1 in any case.
void xSndMgrStop(iSndHandle& handle);
// Pauses or resumes the real voices holding the handle.
void xSndMgrPause(iSndHandle handle, bool pause);
// Every voice in use holding the handle keeps the volume (0..1) or pitch (semitones); real
// voices pass it on to the kit.
void xSndMgrSetVolume(iSndHandle handle, float volume);
void xSndMgrSetPitch(iSndHandle handle, float pitch);
// False only for the null handle.
bool xSndMgrIsReady(iSndHandle handle);
// The sound id of the first voice in use holding the handle, else 0.
uint32_t xSndMgrGetSoundId(iSndHandle handle);
// Forwarded to the platform, which does nothing with it.
void xSndMgrStartStereo(iSndHandle a, iSndHandle b);

// A group made by code with `count` entries, from the active memory level: maximum voices 10,
// priority 128, category 0, radii 25 and 100, choice rule 0, an empty name, and every entry
// sound id 0, volume 1.0, pitch bounds 0.0. The caller fills in the ids and adjusts the rest.
// Null when the level is full.
iSndGroupHandle xSndMgr_AllocGroup(uint8_t count);
// The group whose asset has that id, from the first open pack (in pack-table order) that has
// it. The null group for id 0 (no pack is asked), when no open pack has it, when its record
// or entries do not fit in the asset, or when its magic byte is not XSND_GROUP_MAGIC (its
// name is recorded all the same).
iSndGroupHandle xSndMgrGetSoundGroup(uint32_t id);
// Entries of a group; 0 for the null group.
uint32_t xSndMgrGetSoundCount(iSndGroupHandle group);
// The sound id of an entry; 0 for the null group or an index not below the entry count.
uint32_t xSndMgrGetSoundId(iSndGroupHandle group, uint32_t index);
// The record and an entry of a group, in place; null for the null group or an index not
// below the entry count.
xSndGroupHeader* xSndMgrGroupHeader(iSndGroupHandle group);
xSndGroupEntry* xSndMgrGroupEntry(iSndGroupHandle group, uint32_t index);
// The native record kept for a pack group's asset data, accepted by the lookup or not; null
// when it was never looked up.
const xSndGroup* xSndMgrGroupRecordOf(const void* assetData);
// The entry to play next by the group's choice rule, keeping the choice state and counter in
// the record; 0 for the null group.
uint32_t xSndMgr_ChooseEntry(iSndGroupHandle group);
// An entry's pitch bounds; "no pitch change" (100.0 in either bound) is rewritten to 0.0 in
// both, in the record, the first time. False for the null group or a bad index.
bool xSndMgr_EntryPitchBounds(iSndGroupHandle group, uint32_t index, float* lower, float* upper);

// Plays one sound of the group at `pos` or on `parent` (category 0 only; others play at the
// listener), with the volume and pitch given or the entry's own. The handle, or -1 when
// nothing was started: the null group, a play refused by the once flag, the group's voice
// limit, a speech sound over another, a streamed sound during a cutscene (unless cutscene
// audio), no voice of a low enough priority to take over, a missing sound, a one-shot sound
// out of range (beyond 1.2 times the outer radius) or a failed start. A looping sound out of
// range gets a handle and waits on a virtual voice.
iSndHandle xSndMgrPlay(iSndGroupHandle group, uint32_t flags, const xVec3* pos, const xVec3* vel,
                       xEnt* parent, const float* volume, const float* pitch);
// True while any voice in use holds the handle, or the group.
bool xSndMgrIsPlaying(iSndHandle handle);
bool xSndMgrIsPlaying(iSndGroupHandle group);

// Whether the voice allocation yields a real voice for the priority (kind 0: a streamed
// voice); the allocation may stop a lower-priority one-shot to do so.
bool xSndMgrVoiceAvailable(int32_t kind, uint32_t priority);

// Used by the platform layer. The position update of one voice: follows its source, works
// out the distance and parks a looping sound out of range; false when the sound cannot be
// heard where it is.
bool xSndMgr_UpdateVoicePosition(xSndVoiceInfo* voice);
// A looping sample moves to a free virtual voice (false); anything else stays (true).
bool xSndMgr_SetInaudible(xSndVoiceInfo* voice);
// Where a sound at `in` is heard: in listener mode 1 a sound farther from the player than
// from the camera is pulled toward the player to the mean of both distances.
void xSndMgrProcessSoundPosition(xVec3* out, const xVec3* in);
// The first free virtual voice, or null.
xSndVoiceInfo* xSndMgr_GetFreeVirtualVoiceInfo();
