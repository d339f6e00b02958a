// Cutscene data as it stands in the cutscene table of contents ("CTOC") and in the time
// chunks streamed from the pack file. Records are big-endian and used in place; every count,
// offset and size read from them is checked against the bytes that hold them before use.
#pragma once

#include "core/util/xAssetView.h"
#include "core/util/xEndian.h"
#include "platform/file/iFile.h"

#include <cstdint>

constexpr uint32_t XCSN_LANGUAGES = 21;

// Data record type: the kind in the low 28 bits, flags above.
constexpr uint32_t XCSN_KIND_MASK = 0x0FFFFFFF;
constexpr uint32_t XCSN_KIND_MODEL = 1;
constexpr uint32_t XCSN_KIND_RAW = 6;
constexpr uint32_t XCSN_FLAG_LOADED = 0x80000000;
constexpr uint32_t XCSN_FLAG_NO_SHADOW = 0x10000000;
constexpr uint32_t XCSN_FLAG_FOLD = 0x20000000;

// Chunk entry types.
constexpr uint32_t XCSN_ENTRY_ANIM = 2;
constexpr uint32_t XCSN_ENTRY_CAMERA = 3;
constexpr uint32_t XCSN_ENTRY_MORPH = 4;
constexpr uint32_t XCSN_ENTRY_AUDIO = 5;
constexpr uint32_t XCSN_ENTRY_BLEND = 7;

struct xCutsceneSoundRow {
    be<uint32_t> left, right;
    uint8_t unused[56];
};
static_assert(sizeof(xCutsceneSoundRow) == 64);

// The fixed head of a TOC entry; data records, chunk offsets, visibility tracks and cuts
// follow it.
struct xCutsceneInfo {
    be<uint32_t> unused0;
    be<uint32_t> assetID;
    be<uint32_t> numData;
    be<uint32_t> numTime;
    be<uint32_t> maxRecordSize;
    be<uint32_t> maxBufferA;
    be<uint32_t> maxBufferB;
    be<uint32_t> entrySize;
    be<uint32_t> visCount;
    be<uint32_t> visWords;
    be<uint32_t> breakCount;
    uint8_t unused2C[4];
    xCutsceneSoundRow sound[XCSN_LANGUAGES];
    uint8_t unused570[0x830 - 0x570];
};
static_assert(sizeof(xCutsceneInfo) == 0x830);

struct xCutsceneData {
    be<uint32_t> dataType;
    be<uint32_t> assetID;
    be<uint32_t> chunkSize;
    be<uint32_t> data; // 0 in the file; the loaded object lives in the native side array
};
static_assert(sizeof(xCutsceneData) == 16);

struct xCutsceneBreak {
    be<float> time;
    be<int32_t> index; // model animation index, -1 for the whole picture
};
static_assert(sizeof(xCutsceneBreak) == 8);

struct xCutsceneTime {
    be<float> startTime;
    be<float> endTime;
    be<uint32_t> numData;
    be<uint32_t> chunkIndex;
};
static_assert(sizeof(xCutsceneTime) == 16);

struct xCutsceneEntry {
    be<uint32_t> dataType;
    be<uint32_t> assetID;
    be<uint32_t> chunkSize;
    be<uint32_t> unused;
};
static_assert(sizeof(xCutsceneEntry) == 16);

struct xCutsceneVisHdr {
    be<uint16_t> model;
    be<uint16_t> atomic;
    be<uint16_t> first;
    be<uint16_t> last;
};
static_assert(sizeof(xCutsceneVisHdr) == 8);

// One TOC entry, checked: every part lies inside the entry's own size, the chunk offsets
// never run backwards, every chunk holds its header and fits the buffer it is read into
// (even chunks buffer A, odd ones buffer B), and the visibility tracks fill their area.
struct xCutsceneTocView {
    xCutsceneInfo* info = nullptr;
    xCutsceneData* data = nullptr;
    const be<uint32_t>* offsets = nullptr;
    xAssetView vis; // the visibility track area
    const xCutsceneBreak* breaks = nullptr;
    uint32_t numData = 0, numTime = 0, visCount = 0, breakCount = 0;
    uint32_t entrySize = 0;
};

// Checks the entry that starts `entry` (the view may run on past it): true and the parts in
// `out`, or false for an entry that does not hold together.
bool iCSTocEntryCheck(xAssetView entry, xCutsceneTocView* out);
// Finds the entry of `assetID` in a CTOC asset (u32 count, then entries): true with the
// checked entry in `out`; false when no well-formed entry before a broken one names it.
bool iCSTocFind(xAssetView ctoc, uint32_t assetID, xCutsceneTocView* out);
// The largest data record count of the CTOC's well-formed entries (0 for none).
uint32_t iCSTocMaxRecords(xAssetView ctoc);
// Chunk i's size in bytes (offsets already checked).
uint32_t iCSChunkSize(const xCutsceneTocView& toc, uint32_t chunk);

// One visibility track: its header and its bit words, which lie inside the track area.
struct xCutsceneVisTrack {
    uint32_t model, atomic, first, last;
    const be<uint32_t>* words;
    uint32_t wordCount;
};
// The visibility track starting `*wordPos` words into the area: true with the track, and
// `*wordPos` moved to the next one; false when it does not fit.
bool iCSVisTrackNext(const xCutsceneTocView& toc, uint32_t* wordPos, xCutsceneVisTrack* out);
// Whether the track shows its atomic at frame f (bit min(f, last - first)).
bool iCSVisTrackShows(const xCutsceneVisTrack& t, uint32_t frame);

// A time chunk in a buffer: the header and the entries the count names. Entries that do not
// fit in the chunk's bytes are not counted: `numEntries` is how many fit.
struct xCutsceneChunkView {
    xCutsceneTime* hdr = nullptr;
    xAssetView bytes;
    uint32_t numEntries = 0;
};
bool iCSChunkCheck(xAssetView chunk, xCutsceneChunkView* out);
// Walks the entries: starts at `*pos` = 16 (the first entry), gives the entry and its payload
// view and moves `*pos` on; false past the last entry that fits.
bool iCSChunkNextEntry(const xCutsceneChunkView& chunk, uint64_t* pos, xCutsceneEntry** entry,
                       xAssetView* payload);

// The soundtrack of a cutscene: the language row's left and right sound ids, checked against
// the audio blocks of chunk 0 (`blocks` is how many it holds). When no block carries the left
// id, the left id becomes the first block's id (0 without blocks), the right id 0, and every
// row whose left id equals it sets both (the last such row wins). A language past the table
// reads row 0.
void iCSSoundPick(const xCutsceneTocView& toc, const xCutsceneChunkView& chunk0, uint32_t language,
                  uint32_t* left, uint32_t* right, uint32_t* blocks);
// The chunk's first audio block with that sound id, its start moved on 16 bytes at a time
// (and its size cut by as much) until it lies on a 32-byte boundary; null when there is none
// or it cannot be aligned.
const uint8_t* iCSAudioBlock(const xCutsceneChunkView& chunk, uint32_t soundID, uint32_t* size);

// ---------------------------------------------------------------------------------------
// The running cutscene and its streaming.

class XCSNNosey;
struct xModelPipe;

// What a data record holds at run time, kept beside the TOC entry: the record's own "data"
// word stays as the file has it.
struct xCutsceneLoaded {
    void* object;   // the model's first atomic, or the raw block; null when none
    uint32_t flags; // XCSN_FLAG_LOADED, and the owner's XCSN_FLAG_NO_SHADOW, XCSN_FLAG_FOLD
};

// Load steps below the record indices.
constexpr int32_t XCSN_STEP_CHUNK0 = -1; // records done: read chunk 0
constexpr int32_t XCSN_STEP_CHUNK1 = -2; // chunk 0 in: start the sound, read chunk 1
constexpr int32_t XCSN_STEP_SOUND = -3;  // wait for the sound

// The single cutscene being loaded or played.
struct xCutscene {
    xCutsceneTocView toc;    // the TOC entry, its records, chunk offsets, tracks and cuts
    xCutsceneLoaded* loaded; // one per data record
    // The chunk played and the one streamed next; each points at buffer A or B.
    uint8_t* current;
    uint8_t* next;
    xCutsceneChunkView currentChunk; // the chunks parsed where they landed; empty when none
    xCutsceneChunkView nextChunk;
    int32_t currentNumber; // the chunk each buffer holds, -1 when none
    int32_t nextNumber;
    uint32_t readBusy; // non-zero while a queued read has not completed
    uint32_t held;     // playback waits at the chunk's end for the next chunk
    float heldRate;
    void* bufferAlloc;    // as the kit's allocator gave it
    uint8_t* bufferStart; // aligned to 64 bytes: buffer A, then buffer B
    uint32_t bufferBytes; // room from bufferStart on
    float time;           // seconds played
    float renderTime;     // seconds shown
    uint32_t chunk;       // the current chunk
    uint32_t ready;       // loaded and the soundtrack ready
    int32_t loadStep;     // the next data record, or XCSN_STEP_*
    uint32_t readDone;    // the current step's read has been queued
    float rate;
    uint32_t fileOpen;
    tag_xFile file;
    uint64_t readPosition; // where the next read starts in the pack file
    uint64_t fileEnd;      // where the cutscene asset ends in the pack file
    uint64_t skipBytes;    // records passed over, not yet added to the read position
    uint32_t readSize;     // bytes the read in flight must bring
    uint32_t readFailed;   // a read failed or came short: its bytes are never parsed
    uint32_t aborted;      // the cutscene cannot go on (a failed load); the owner drops it
    uint32_t soundStarted;
    uint32_t audioBlocks; // audio blocks of chunk 0
    uint32_t channelChunk[2];
    uint32_t soundID[2]; // left and right, -1 when absent
    int32_t sndHandle[2];
    uint32_t subtitleID;
    XCSNNosey* nosey;
    const xModelPipe** pipes; // one per data record, set by the owner; null entries for none
    uint8_t cameraAdded;
};

// The cutscene record (one instance).
xCutscene* iCSActive();

// Opens the pack file that holds the cutscene asset and places the read position after the
// padded TOC copy: non-zero on success. 0 for an asset no open pack holds, one that is not a
// cutscene ("CSN ") or does not start on a 32-byte boundary, one too short for the TOC copy,
// its records and chunks, or a file the disc does not know.
uint32_t iCSFileOpen(xCutscene* cs);
// Queues a read of `size` bytes at the read position into `buffer`; the busy flag stays set
// until the completion runs. `need` is how many of them must arrive for the read to count.
void iCSFileAsyncRead(xCutscene* cs, void* buffer, uint32_t size, uint32_t need);
// Completion of a queued read (run by the file layer's service): a read that brought its
// bytes moves the read position on by them; one that failed or came short marks the
// cutscene's read as failed. The busy flag is cleared in every case.
void iCSAsyncReadCB(tag_xFile* file);
// Cancels every queued read and closes the file.
void iCSFileClose(xCutscene* cs);
// One load step: 1 once loading is complete and the soundtrack ready, else 0. A failed
// read stops the load and sets `aborted`.
int32_t iCSLoadStep(xCutscene* cs);
// Picks the soundtrack from the language row and chunk 0's audio blocks.
void iCSSoundSetup(xCutscene* cs);
// The next audio block of the channel with that sound id (32-byte aligned), its size in
// `size`; null when no channel has that id or the chunk has no block of it.
const void* iCSSoundGetData(uint32_t soundID, uint32_t* size);
// The chunk a buffer holds, parsed where it landed: the chunk's bytes are checked as
// iCSChunkCheck checks them. False (and an empty view) for a chunk that does not hold its
// header.
bool iCSParseChunk(xCutscene* cs, uint8_t* buffer, uint32_t chunk, xCutsceneChunkView* out);
