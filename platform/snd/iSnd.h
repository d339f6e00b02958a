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

// Starts the sound kit: 13 MiB of auxiliary RAM, 48 channels, mixing at 32 kHz, no rolloff
// (loudness over distance is the radii's). Nothing else of the layer's start-up is built yet.
void iSndInit();

// Applies the sound manager's output mode (0 mono, 1 stereo, 2 surround) to the kit.
void iSndSetMode();

// Loads every sound-info asset of the open packs that no slot holds yet, each into the next
// free slot; an asset that fails to load leaves its slot to the next one. The twelve slots
// are all there is: a thirteenth asset is refused with a report and nothing is written past
// them.
void iSndInitSceneLoaded();
// Reads one sound-info asset into sinfoArray[slot]: header and tables from the pack file,
// offsets checked against the asset's size and rebased onto the file, bank 0 loaded into the
// kit when the header asks for it (sleeping in 50 ms steps on a console alarm while the kit
// loads it). True when the asset can be used; the caller counts the slot in.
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

// Does nothing yet. Once built: switches the sound kit's effects (reverb) on or off for the scene.
inline void iSndEnableEffects(bool) {} // hook: until iSnd
// Does nothing yet. Once built: suspends (non-zero) or resumes the sound kit's disc streaming.
inline void iSndSuspendCD(int) {} // hook: until iSnd

// Suspend and resume all game sound (the disc-error handling calls them).
void iSndSuspend();
void iSndResume();
// Stops all sound at once (the reset handling calls it).
void iSndKill();
