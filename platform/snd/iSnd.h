// The platform sound layer over the sound kit (host/snd/hostSnd.h), and the sound-info
// assets ("SNDI") that tell it where every sound of a scene lies.
//
// A sound-info asset is read straight from its pack file (it lies in a layer that is never
// loaded into memory): a 32-byte header, then its tables (bank offsets, sound records sorted
// by id, stream records; together rounded up to 32 bytes), then the banks at their offsets.
// Bank 0 is a sample bank that is loaded whole into the kit; every other bank is the data of
// one streamed sound. Offsets count from the end of the header, all numbers are big-endian.
//
// Everything in the asset is outside input: a header whose tables, bank offsets or bank-data
// end do not fit in the asset as the pack lists it is refused, and nothing is read past it.
// What the loader works out at run time (the kit's song, the offsets rebased onto the pack
// file, which slot holds a record) lives in the native slot record beside the header, never
// in the asset's bytes.
#pragma once

#include "core/util/xEndian.h"

#include <cstdint>

struct PKRAssetTOCInfo;
struct FMUSIC_MODULE;

constexpr uint32_t ISND_SOUND_INFO_TYPE = 0x534E4449; // "SNDI"
constexpr int ISND_SOUND_INFO_SLOTS = 12;

// The header of a sound-info asset.
struct iSndInfoHeader {
    be<uint32_t> assetId;
    be<uint32_t> bankDataEnd; // from the end of the header
    // Run-time words of the console's loader (song, table pointers); read and kept as they
    // are in the file, used by nobody.
    be<uint32_t> runtime[4];
    be<uint16_t> soundCount;
    be<uint16_t> loadBank0;    // nonzero: bank 0 is a sample bank to load
    be<uint16_t> streamBuffer; // nonzero: streams get a 500 ms buffer
    uint8_t bankCount;
    uint8_t streamCount;
};
static_assert(sizeof(iSndInfoHeader) == 32);

// One sound of a sound-info asset.
enum : uint8_t { ISND_SOUND_LOOP = 0x1, ISND_SOUND_STREAMED = 0x2 };
struct iSndSoundRecord {
    be<uint32_t> id;
    uint8_t flags;       // ISND_SOUND_*
    uint8_t sample;      // its sample in bank 0
    uint8_t bank;        // the bank of a streamed sound
    uint8_t runtimeSlot; // the console's loader wrote the slot here; see iSndRecordSlot
};
static_assert(sizeof(iSndSoundRecord) == 8);

// The console's DSP-ADPCM sound header, as its tools write it (big-endian).
struct iSndDspAdpcmHeader {
    be<uint32_t> sampleCount;
    be<uint32_t> nibbleCount;
    be<uint32_t> sampleRate;
    be<uint16_t> loopFlag;
    be<uint16_t> format;
    be<uint32_t> loopStart;
    be<uint32_t> loopEnd;
    be<uint32_t> currentAddress;
    be<int16_t> coef[16];
    be<uint16_t> gain;
    be<uint16_t> predScale;
    be<int16_t> hist1, hist2;
    be<uint16_t> loopPredScale;
    be<int16_t> loopHist1, loopHist2;
    be<uint16_t> pad[11];
};
static_assert(sizeof(iSndDspAdpcmHeader) == 96);

// An external stream: audio the cutscene player feeds to the kit.
struct iSndStreamRecord {
    iSndDspAdpcmHeader header;
    be<uint32_t> soundId;
};
static_assert(sizeof(iSndStreamRecord) == 100);

// One loaded sound-info asset.
struct iSndInfoSlot {
    iSndInfoHeader header; // as read from the pack
    FMUSIC_MODULE* song;   // bank 0 in the kit, or null
    // The tables as read, in the active memory level.
    const be<uint32_t>* bankTable;
    const iSndSoundRecord* sounds;
    const iSndStreamRecord* streams;
    // Each bank's offset in the pack file and the end of the bank data there.
    const uint32_t* bankOffset;
    uint32_t bankDataEnd;
    uint32_t songLength; // the length bank 0's load was given
    char path[128];      // the pack file, as the asset service names it
};

// The loaded sound-info assets: the first sinfoArrayLoaded slots are in use.
extern iSndInfoSlot sinfoArray[ISND_SOUND_INFO_SLOTS];
extern uint32_t sinfoArrayLoaded;

// What the layer needs of the engine above it: the asset service of the open packs and the
// active memory level (what it allocates lives until that level is popped). The sound
// manager hands them over at its start-up; without them no sound-info asset is loaded.
struct iSndEngineServices {
    int (*assetCountByType)(uint32_t type);
    int (*assetInfoByType)(uint32_t type, int index, PKRAssetTOCInfo* info);
    const char* (*assetPackPath)(uint32_t assetId);
    void* (*alloc)(uint32_t size);
};
void iSndSetEngineServices(const iSndEngineServices& services);
// Redraws the loading progress (called with -2 while a sample bank loads and a disc error is
// pending); main hands it over. Null: nothing is drawn.
void iSndSetProgressFunc(void (*fn)(int percent));

struct xSndGlobals;
struct xSndVoiceInfo;
struct FSOUND_STREAM;

// What the layer needs of the sound manager above it: the manager's state (the voice table,
// listener and sound mode), the manager operations it calls back, and the cutscene player's
// audio feed. The sound manager hands them over at its start-up; until then the layer plays
// nothing.
struct iSndManager {
    xSndGlobals* snd;
    bool (*setInaudible)(xSndVoiceInfo* voice);
    void (*stopSounds)(int16_t category, bool skipPaused);
    bool (*isPaused)(int16_t category);
    float (*userVolume)(int16_t category);
    void (*setUserVolume)(int16_t category, float volume);
    void (*pauseSounds)(int16_t category, bool pause, bool remember);
    void (*update)();
    float (*dampedVolume)(int16_t category);
    int32_t (*effect)();
    bool (*cutscenePlaying)();
    // The next block of a cutscene's audio for a stream id and its size; null when none.
    const void* (*cutsceneSoundData)(uint32_t soundId, uint32_t* size);
    // The engine's debug print, for the memory line of each update.
    void (*print)(const char* format, ...);
};
void iSndSetManager(const iSndManager& manager);

// The split of the auxiliary RAM that iSndInit makes: the kit's 13 MiB from the base
// (rounded up to 256), then the movie player's area up to 16 MiB, cut into the 32 blocks of
// AramMgr (platform/system/iSystem.h).
extern uint32_t pARAMBaseAddressFMOD;
extern uint32_t ARAMBytesForFMOD;
extern uint32_t pARAMBaseAddressBink;
extern uint32_t ARAMBytesForBink;
// Auxiliary RAM the kit uses now and at most so far, from the last update.
extern uint32_t gCurrSoundMemoryUsed;
extern uint32_t gHighwaterSoundMemoryUsed;

// Start-up: every voice without a channel, an empty stream queue, the auxiliary RAM split,
// then the kit: 48 channels, mixing at 32 kHz, no rolloff (loudness over distance is the
// radii's), and speaker mode surround, or mono (soundMode 0) on a console set to mono. A kit
// that fails to start stays silent without a message.
void iSndInit();
void iSndExit();
// Reset button: stops every voice, lets the stream being opened finish, closes the kit.
void iSndKill();

// Applies the sound manager's output mode (0 mono, 1 stereo, 2 surround) to the kit.
void iSndSetMode();
// Reverb for the scene: on turns the kit's surround reverb on; off does nothing.
void iSndEnableEffects(bool on);
// 0 turns every channel's reverb send off; other values act as each voice starts.
void iSndSetEnvironmentalEffect(int32_t effect);

// Starts a voice: a sample on a kit channel, a cutscene stream, or a streamed sound queued to
// open (it moves to a virtual voice). The voice may move to the real voice of the channel
// the kit chose. True when it started or was queued; on false the caller frees the voice.
bool iSndPlay(xSndVoiceInfo* voice);
void iSndStop(xSndVoiceInfo* voice);
void iSndPause(xSndVoiceInfo* voice, bool pause);
// Volume 0..1, scaled by the category's damped volume.
void iSndSetVol(xSndVoiceInfo* voice, float volume);
// Pitch in semitones, with the voice's Doppler factor.
void iSndSetPitch(xSndVoiceInfo* voice, float pitch);
// The voice allocation: a free real voice, else the first of the lowest priority when it is
// below `priority` and its sound can be taken over (a one-shot sample, stopped for it), else
// null. A playing looped or streamed sound is never taken.
xSndVoiceInfo* iSndGetFreeVoiceInfo(uint32_t priority, uint32_t flags);
// Per frame: the stream being opened starts, the next queued one opens, ended voices are
// freed (a looping sample whose channel was taken is parked), live ones get their position
// and volume, the speech bit and the listener are refreshed, and the kit is updated.
void iSndUpdate();
// The kit's stream callback for cutscene audio: fills `length` bytes from the cutscene
// player's blocks, silence where there are none. The user data is the stream's sound id.
bool iSndExternalCB(FSOUND_STREAM* stream, void* buffer, int length, void* userdata);
// The streams waiting to open (at most eight), and the one opening now.
constexpr int ISND_STREAM_QUEUE = 8;
int iSndQueuedStreams();
const xSndVoiceInfo* iSndOpeningStream();

// Loads every sound-info asset of the open packs that no slot holds yet, each into the next
// free slot; an asset that fails to load leaves its slot to the next one. The twelve slots
// are all there is: a thirteenth asset is refused with a report and nothing is written past
// them.
void iSndInitSceneLoaded();
// Reads one sound-info asset into sinfoArray[slot]: header and tables from the pack file,
// offsets checked against the asset's size and rebased onto the file, bank 0 loaded into the
// kit when the header asks for it (sleeping in 50 ms steps on a console alarm while the kit
// loads it). True when the asset can be used; the caller counts the slot in. An asset that
// cannot be used is reported in one line naming its id and why it was refused.
bool loadSoundInfoAsset(uint32_t slot, PKRAssetTOCInfo& info);
// The sound record with that id, searched slot by slot (each slot's records by binary
// search); null when no loaded slot has it.
const iSndSoundRecord* iSndLookup(uint32_t id);
// The slot whose tables hold the record; -1 when none does.
int32_t iSndRecordSlot(const iSndSoundRecord* record);
// Where a bank of a loaded slot lies in its pack file: its offset, and its length up to the
// next bank or, for the last one, to the end of the bank data. False for a slot not loaded or
// a bank the slot does not have (a streamed record may name one: its play fails).
bool iSndBankRange(uint32_t slot, uint32_t bank, int32_t* offset, int32_t* length);
// Frees the songs of the loaded slots, empties the slots and shuts the kit's reverb down.
// The tables lie in the scene's memory level and go with it.
void iSndSceneExit();

// Do nothing: the kit streams from the disc on its own, the cutscene feed is fixed, and
// stereo pairs are not linked.
void iSndSuspendCD(int suspend);
void iSndSetExternalCallback(void* callback);
void iSndStartStereo(int32_t a, int32_t b);
bool iSndIsReady();

// Disc error: pauses every category, remembering which were paused before. Resume unpauses
// only those that were not, and puts the user volumes back.
void iSndSuspend();
void iSndResume();
