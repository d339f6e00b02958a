// The sound manager.
#pragma once

#include "core/math/xMath3.h"
#include "core/util/xAssetView.h"

#include <cstdint>

// A playing sound; -1 when none.
typedef int32_t iSndHandle;

struct xEnt;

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

struct xSndGlobals {
    // Speaker mode: 0 mono, 1 stereo, 2 surround; applied with iSndSetMode.
    int32_t soundMode;
    // Bit 0x2: a speech sound plays.
    uint32_t stateFlags;

    // The listener, handed over by the game loop on every frame the game is not frozen: the
    // camera's transform and velocity, and the player model's transform and the player's
    // velocity.
    xMat4x3 cameraMat;
    xMat4x3 playerMat;
    xVec3 cameraVel;
    xVec3 playerVel;

    // Where the listener hears from: 0 the camera; 1 the camera's orientation at the player.
    int32_t listenerMode;

    // Listener velocities at this speed or faster count as standing still.
    static constexpr float speedOfSound = 200.0f;
};

extern xSndGlobals gSnd;

void xSndMgrInit();
void xSndMgrUpdate();

// Sound categories 0..5; music is category 3.
constexpr int16_t XSND_CAT_MUSIC = 3;
constexpr int32_t XSND_CAT_COUNT = 6;
// The user volume (0.0..1.0) of a category; every category starts at 1.0. A category outside
// 0..5 reads 0.0.
float xSndMgrGetUserVolume(int16_t category);
// Sets the user volume of a category, clamped to 0.0..1.0: 0..5 one category, -2 every
// category but music, -3 all six. Other values change nothing.
void xSndMgrSetUserVolume(int16_t category, float volume);

// The environmental (reverb) effect, by number.
typedef int32_t xSndEffect;

xSndEffect xSndMgrGetEffect();
// Nothing happens when the effect is the current one.
void xSndMgrSetEffect(xSndEffect effect);

// Pauses or resumes the sounds of a group; -3 addresses all groups.
void xSndMgrPauseSounds(int16_t group, bool pause, bool flag);
// Stops the sounds of a group; -3 addresses all groups.
void xSndMgrStopSounds(int16_t group, bool flag);

// Scene start: forgets the records of groups whose packs are gone. Nothing else of it is
// built yet (the voices, categories and listener come with the voice table).
void xSndMgrSceneInit();
// Does nothing yet. Once built: stops the sounds attached to an object.
inline void xSndMgrStopChildren(uint32_t) {} // hook: until xSndMgr
// Scene end: frees the scene's sample banks and empties the sound-info slots (iSndSceneExit).
// Nothing else of it is built yet (stopping the voices comes with the voice table).
void xSndMgrSceneExit();
void xSndMgrStop(iSndHandle& handle);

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

// Plays one sound of the group, at the position when given; -1 when nothing was started.
iSndHandle xSndMgrPlay(iSndGroupHandle group, uint32_t flags, const xVec3* pos, const xVec3* vel,
                       xEnt* parent, const float* volume, const float* pitch);
// True while the sound with that handle plays.
bool xSndMgrIsPlaying(iSndHandle handle);
// Does nothing yet (false). Once built: true while a sound of the group plays.
bool xSndMgrIsPlaying(iSndGroupHandle group);
// Sets the listener mode (0 the camera, 1 the camera's orientation at the player).
void xSndMgrSelectListenerMode(int32_t mode);

// Whether a voice of the kind (0: a stream voice) is free. No voice table is built yet:
// true. Tests install a stand-in with xSndMgrSetVoiceAvailableFunc (null puts it back).
bool xSndMgrVoiceAvailable(int32_t kind, int32_t flags);
void xSndMgrSetVoiceAvailableFunc(bool (*fn)(int32_t kind, int32_t flags));
