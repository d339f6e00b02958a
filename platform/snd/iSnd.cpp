/*
 * Loads each scene's sound-info assets from pack files on disc into a fixed array of slots, and
 * drives the game's voices on the sound kit. A slot holds an asset's header, its bank, sound and
 * stream tables, bank offsets rebased to absolute positions in the pack file and, when asked for,
 * bank 0 loaded as a kit song. Lookups map sound ids to records, records back to slots, and banks
 * to file ranges. Plain samples play at once, disc streams are parked on virtual voices and opened
 * one at a time by iSndUpdate, and cutscene audio is fed through iSndExternalCB.
 * iSndSetEngineServices must come before any asset load, and iSndSetManager before iSndInit,
 * iSndPlay and iSndUpdate.
 */
#include "platform/snd/iSnd.h"

#include "core/pack/xPkrSvc.h"
#include "core/snd/xSndMgr.h"
#include "host/dvd/hostDvd.h"
#include "host/os/hostOS.h"
#include "host/snd/hostSnd.h"
#include "platform/system/iSystem.h"
#include "platform/trc/iTRC.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Only the first sinfoArrayLoaded slots hold assets, and every lookup walks only that prefix.
// iSndInitSceneLoaded fills the slots in order, and iSndSceneExit and a power-on clear them all.
iSndInfoSlot sinfoArray[ISND_SOUND_INFO_SLOTS];
uint32_t sinfoArrayLoaded = 0;

namespace {

// The asset header is read into s.header, and the tables start right after it; bank offsets in the
// table count from that point too.
constexpr uint32_t HEADER_BYTES = 32;
constexpr uint32_t KIT_ARAM_BYTES = 0xD00000;
// Bank 0 opens without blocking, so loadBank0 polls the kit's open state until it settles.
constexpr unsigned BANK0_MODE = SND_MODE_NONBLOCKING | SND_MODE_GCADPCM;
constexpr int32_t READ_PRIORITY = 2;

iSndEngineServices sServices{};
// Set through iSndSetProgressFunc; loadBank0 calls it only when the disc check reports during a
// wait.
void (*sProgress)(int) = nullptr;
OSAlarm sSleepAlarm;

// The slots point into memory that a power-on lays out anew.
void powerOn() {
    std::memset(sinfoArray, 0, sizeof(sinfoArray));
    sinfoArrayLoaded = 0;
}
// Registration happens during static initialisation; the stored result only forces the call to
// run.
const bool sPowerOnHooked = hostAddPowerOnHook(powerOn);

// One 50 ms sleep of the calling console thread: a one-shot alarm resumes it.
void sleep50ms() {
    OSThread* self = OSGetCurrentThread();
    if (self == nullptr) {
        // No console runs (a tool or test drives the layer): the wait is the clock moving on.
        hostClockAdvanceTo(hostClockNow() + OSMillisecondsToTicks(50));
        return;
    }
    // The same alarm object serves every call, so one still pending from an earlier call is
    // cancelled before it is re-created.
    OSCancelAlarm(&sSleepAlarm);
    OSCreateAlarm(&sSleepAlarm);
    OSSetAlarmUserData(&sSleepAlarm, self);
    OSSetAlarm(&sSleepAlarm, OSMillisecondsToTicks(50), iSystemAlarmCallBack);
    OSSuspendThread(self);
    // Resumed by someone else before the alarm fell due: it must not fire later.
    OSCancelAlarm(&sSleepAlarm);
}

// Reads exactly `length` bytes at `offset` of an open disc file.
bool readExactly(DVDFileInfo* file, void* to, uint64_t length, uint64_t offset) {
    if (length == 0)
        return true;
    // DVDReadPrio takes signed 32-bit length and offset, so larger values are refused rather than
    // cut down.
    if (length > INT32_MAX || offset > INT32_MAX)
        return false;
    // A short read counts as a failure: true only when the returned count equals the length asked
    // for.
    return DVDReadPrio(file, to, static_cast<int32_t>(length), static_cast<int32_t>(offset),
                       READ_PRIORITY) == static_cast<int32_t>(length);
}

// Why the last sound-info asset was refused, for its report.
char sWhy[160];

// Always returns false, so a check can read `return refuse(...)`; the text is cut to fit the
// 160-byte sWhy.
__attribute__((format(printf, 1, 2))) bool refuse(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(sWhy, sizeof(sWhy), format, args);
    va_end(args);
    return false;
}

// Header, tables and rebased offsets of a slot, checked against the asset's size; the
// file is left open for the caller to close. False, with the reason in sWhy, for an asset
// that cannot be used.
bool readInfo(iSndInfoSlot& s, DVDFileInfo* file, uint64_t position, uint64_t size) {
    if (!readExactly(file, &s.header, HEADER_BYTES, position))
        return refuse("its header cannot be read");
    const uint64_t banks = s.header.bankCount;
    const uint64_t sounds = s.header.soundCount;
    const uint64_t streams = s.header.streamCount;
    // Four bytes per bank, then the sound records, then the stream records, with the total rounded
    // up to a multiple of 32. A sum of 70 bytes, for example, becomes (70 + 31) & ~31 = 96. The
    // counts are widened to 64 bits, so a large count from the header cannot wrap the sum.
    const uint64_t tableBytes =
        (banks * 4 + sounds * sizeof(iSndSoundRecord) + streams * sizeof(iSndStreamRecord) + 31) &
        ~uint64_t(31);
    const uint64_t dataEnd = s.header.bankDataEnd;
    // Both the tables and the bank data are measured from the end of the header and must lie
    // inside the asset's size.
    if (HEADER_BYTES + tableBytes > size)
        return refuse("its tables of %llu banks, %llu sounds and %llu streams (%llu bytes) do not "
                      "fit in its %llu bytes",
                      (unsigned long long)banks, (unsigned long long)sounds,
                      (unsigned long long)streams, (unsigned long long)tableBytes,
                      (unsigned long long)size);
    if (HEADER_BYTES + dataEnd > size)
        return refuse("its bank data ends at byte %llu, past its %llu bytes",
                      (unsigned long long)(HEADER_BYTES + dataEnd), (unsigned long long)size);
    // loadBank0 reads bankTable[0] and bankOffset[0], so an asset that asks for it needs at least
    // one bank.
    if (s.header.loadBank0 != 0 && banks == 0)
        return refuse("it asks for bank 0 to be loaded but has no banks");

    uint8_t* table = nullptr;
    uint32_t* offsets = nullptr;
    if (tableBytes != 0) {
        // tableBytes is at most size here, and loadSlot keeps position + size under INT32_MAX, so
        // the 32-bit cast keeps its value.
        table = static_cast<uint8_t*>(sServices.alloc(static_cast<uint32_t>(tableBytes)));
        if (table == nullptr)
            return refuse("no memory for its %llu bytes of tables", (unsigned long long)tableBytes);
        if (!readExactly(file, table, tableBytes, position + HEADER_BYTES))
            return refuse("its tables cannot be read");
    }
    if (banks != 0) {
        offsets = static_cast<uint32_t*>(sServices.alloc(static_cast<uint32_t>(banks * 4)));
        if (offsets == nullptr)
            return refuse("no memory for its bank offsets");
    }

    // Banks lie in order inside the bank data; the base is where the tables begin.
    const uint64_t base = position + HEADER_BYTES;
    const be<uint32_t>* bankTable = reinterpret_cast<const be<uint32_t>*>(table);
    // Each bank start must lie within the bank data and must not come before the previous one. An
    // asset at position 4096 with a bank at 0x40 gives an absolute offset of 4096 + 32 + 64 =
    // 4192.
    for (uint64_t i = 0; i < banks; i++) {
        const uint32_t at = bankTable[i];
        if (at > dataEnd)
            return refuse("bank %llu starts past its bank data", (unsigned long long)i);
        if (i > 0 && at < bankTable[i - 1])
            return refuse("bank %llu starts before bank %llu", (unsigned long long)i,
                          (unsigned long long)(i - 1));
        offsets[i] = static_cast<uint32_t>(base + at);
    }
    // bankTable, sounds and streams all point into the one table allocation, in the same order as
    // its layout.
    s.bankTable = bankTable;
    s.sounds = reinterpret_cast<const iSndSoundRecord*>(table + banks * 4);
    s.streams = reinterpret_cast<const iSndStreamRecord*>(table + banks * 4 +
                                                          sounds * sizeof(iSndSoundRecord));
    s.bankOffset = offsets;
    // Absolute end of the last bank; iSndBankRange uses it as the end of the final bank's range.
    s.bankDataEnd = static_cast<uint32_t>(base + dataEnd);
    return true;
}

// Loads bank 0 as a song and waits for the kit, sleeping in 50 ms steps; false when the
// kit gave up on it.
bool loadBank0(iSndInfoSlot& s) {
    // With one bank the length is the raw bank-data end, longer than the bank by the bank's
    // own offset: the kit reads the bank by its own sizes and takes the length as a bound.
    s.songLength = s.header.bankCount >= 2 ? uint32_t(s.bankTable[1]) - uint32_t(s.bankTable[0])
                                           : uint32_t(s.header.bankDataEnd);
    // The kit takes a signed length, so a larger one is clamped. Banks at 0x100 and 0x900, for
    // example, give a song length of 0x800.
    const int32_t length =
        s.songLength > INT32_MAX ? INT32_MAX : static_cast<int32_t>(s.songLength);
    // The kit reads the song straight from the pack file's path, starting at bank 0's absolute
    // offset.
    s.song = FMUSIC_LoadSongEx(s.path, static_cast<int32_t>(s.bankOffset[0]), length, BANK0_MODE,
                               nullptr, 0);
    int state;
    // Polls every 50 ms for as long as the kit reports that it is still opening. When the disc
    // check returns true and a progress function is set, that function is called twice with -2
    // during the wait.
    while ((state = FMUSIC_GetOpenState(s.song)) == FSOUND_OPEN_OPENING) {
        if (iTRCDisk::TRCCheck() && sProgress != nullptr) {
            sProgress(-2);
            sProgress(-2);
        }
        sleep50ms();
    }
    // Any state other than failure or lack of memory counts as loaded.
    if (state == FSOUND_OPEN_FAILED || state == FSOUND_OPEN_NO_MEMORY) {
        // The kit keeps a failed load's record until it is freed; the slot is given up.
        FMUSIC_FreeSong(s.song);
        s.song = nullptr;
        return false;
    }
    return true;
}

} // namespace

// Copied whole. loadSoundInfoAsset refuses to run without assetPackPath and alloc, and
// iSndInitSceneLoaded does nothing without the two asset-type queries.
void iSndSetEngineServices(const iSndEngineServices& services) {
    sServices = services;
}

void iSndSetProgressFunc(void (*fn)(int percent)) {
    sProgress = fn;
}

namespace {

// Empties the slot, resolves and copies the pack path, opens the disc file by a slash-separated
// copy of the path, checks the asset's range, reads its tables and closes the file. Only after
// that does it load bank 0, which the kit reads by path on its own. On any refusal the slot is
// emptied again, so a failed slot never looks loaded.
bool loadSlot(uint32_t slot, PKRAssetTOCInfo& info) {
    iSndInfoSlot& s = sinfoArray[slot];
    s = iSndInfoSlot{};
    const char* path = sServices.assetPackPath(info.aid);
    if (path == nullptr)
        return refuse("no open pack holds it");
    // s.path must hold the path together with its terminator.
    if (std::strlen(path) >= sizeof(s.path))
        return refuse("its pack's path is longer than %d characters", int(sizeof(s.path) - 1));
    std::strcpy(s.path, path);
    char discPath[sizeof(s.path)];
    // Copies the whole buffer, terminator and trailing zeros included, turning backslashes into
    // slashes for the disc lookup.
    for (size_t i = 0; i < sizeof(s.path); i++)
        discPath[i] = s.path[i] == '\\' ? '/' : s.path[i];

    DVDFileInfo file{};
    const int32_t entry = DVDConvertPathToEntrynum(discPath);
    if (entry < 0 || !DVDFastOpen(entry, &file)) {
        s = iSndInfoSlot{};
        return refuse("its pack file %s cannot be opened", discPath);
    }
    // The table of contents gives a 32-byte sector plus a byte offset: sector 10 with plus_offset
    // 5 puts the asset at byte 325.
    const uint64_t position = uint64_t(info.sector) * 32 + info.plus_offset;
    const uint64_t size = info.size;
    bool ok = true;
    if (size < HEADER_BYTES)
        ok = refuse("its %llu bytes do not hold its %u-byte header", (unsigned long long)size,
                    HEADER_BYTES);
    else if (position + size > file.length || position + size > INT32_MAX)
        ok = refuse("it runs past the end of its pack file %s", discPath);
    else
        ok = readInfo(s, &file, position, size);
    DVDClose(&file);
    if (!ok) {
        s = iSndInfoSlot{};
        return false;
    }

    if (s.header.loadBank0 != 0 && !loadBank0(s))
        ok = refuse("the sound kit could not load its bank 0");
    // Any asset that sets streamBuffer changes the kit's stream buffer size for all streams; the
    // 500 is passed to the kit unchanged.
    if (s.header.streamBuffer != 0)
        FSOUND_Stream_SetBufferSize(500);
    if (!ok)
        s = iSndInfoSlot{};
    return ok;
}

} // namespace

// Out-of-range slots and missing services fail without a report; a refused asset is reported with
// the reason held in sWhy.
bool loadSoundInfoAsset(uint32_t slot, PKRAssetTOCInfo& info) {
    if (slot >= ISND_SOUND_INFO_SLOTS || sServices.assetPackPath == nullptr ||
        sServices.alloc == nullptr)
        return false;
    if (loadSlot(slot, info))
        return true;
    // Without it the scene plays none of its sounds: say which and why.
    OSReport("sound: sound-info asset %08X is refused: %s\n", unsigned(info.aid), sWhy);
    return false;
}

// Assets already in a slot, matched by the id in their header, are skipped. sinfoArrayLoaded
// advances only on success, so the slot of a refused asset is reused by the next one. Once every
// slot is taken, each remaining asset is reported and skipped.
void iSndInitSceneLoaded() {
    if (sServices.assetCountByType == nullptr || sServices.assetInfoByType == nullptr)
        return;
    const int count = sServices.assetCountByType(ISND_SOUND_INFO_TYPE);
    for (int i = 0; i < count; i++) {
        PKRAssetTOCInfo info{};
        if (!sServices.assetInfoByType(ISND_SOUND_INFO_TYPE, i, &info))
            continue;
        bool loaded = false;
        for (uint32_t k = 0; k < sinfoArrayLoaded && !loaded; k++)
            loaded = sinfoArray[k].header.assetId == info.aid;
        if (loaded)
            continue;
        if (sinfoArrayLoaded >= ISND_SOUND_INFO_SLOTS) {
            OSReport("sound: sound-info asset %08X is not loaded: all %d slots are in use\n",
                     info.aid, ISND_SOUND_INFO_SLOTS);
            continue;
        }
        if (loadSoundInfoAsset(sinfoArrayLoaded, info))
            sinfoArrayLoaded++;
    }
}

// Binary search in each loaded slot, so every slot's sound records must be sorted by ascending id;
// the first slot holding the id wins. Seeking 9 in the ids [3, 7, 9]: middle 1 holds 7, so low
// becomes 2; middle 2 holds 9 and is returned.
const iSndSoundRecord* iSndLookup(uint32_t id) {
    for (uint32_t k = 0; k < sinfoArrayLoaded; k++) {
        const iSndInfoSlot& s = sinfoArray[k];
        uint32_t low = 0, high = s.header.soundCount;
        while (low < high) {
            const uint32_t middle = (low + high) / 2;
            const uint32_t at = s.sounds[middle].id;
            if (at == id)
                return &s.sounds[middle];
            if (at < id)
                low = middle + 1;
            else
                high = middle;
        }
    }
    return nullptr;
}

// Finds a record's slot by address range within each slot's sound table; a null record, or one
// from no loaded slot, gives -1.
int32_t iSndRecordSlot(const iSndSoundRecord* record) {
    const uintptr_t r = reinterpret_cast<uintptr_t>(record);
    for (uint32_t k = 0; k < sinfoArrayLoaded; k++) {
        const iSndInfoSlot& s = sinfoArray[k];
        const uintptr_t first = reinterpret_cast<uintptr_t>(s.sounds);
        const uintptr_t end = first + uintptr_t(s.header.soundCount) * sizeof(iSndSoundRecord);
        if (record != nullptr && r >= first && r < end)
            return static_cast<int32_t>(k);
    }
    return -1;
}

// A bank ends where the next one starts, and the last bank ends at bankDataEnd. With offsets 4192
// and 6240 and an end of 9000, bank 1 gives offset 6240 and length 2760.
bool iSndBankRange(uint32_t slot, uint32_t bank, int32_t* offset, int32_t* length) {
    if (slot >= sinfoArrayLoaded || bank >= sinfoArray[slot].header.bankCount)
        return false;
    const iSndInfoSlot& s = sinfoArray[slot];
    const uint32_t end = bank + 1 < s.header.bankCount ? s.bankOffset[bank + 1] : s.bankDataEnd;
    *offset = static_cast<int32_t>(s.bankOffset[bank]);
    *length = static_cast<int32_t>(end - s.bankOffset[bank]);
    return true;
}

// Only slots that loaded bank 0 hold a song to free. The slots are cleared afterwards, because the
// loop needs their songs.
void iSndSceneExit() {
    for (uint32_t k = 0; k < sinfoArrayLoaded; k++) {
        if (sinfoArray[k].header.loadBank0 != 0) {
            FMUSIC_FreeSong(sinfoArray[k].song);
            sinfoArray[k].song = nullptr;
        }
    }
    sinfoArrayLoaded = 0;
    std::memset(sinfoArray, 0, sizeof(sinfoArray));
    FSOUND_AUXFX_ShutdownEffect(0);
}

// ---------------------------------------------------------------------------------------
// Voices on the kit.

uint32_t pARAMBaseAddressFMOD = 0;
// Filled in by iSndInit: the kit's ARAM area, then the area after it up to ARAM_END that is split
// among the ARAM slots.
uint32_t ARAMBytesForFMOD = 0;
uint32_t pARAMBaseAddressBink = 0;
uint32_t ARAMBytesForBink = 0;
// Copied from the kit's memory statistics on every iSndUpdate.
uint32_t gCurrSoundMemoryUsed = 0;
uint32_t gHighwaterSoundMemoryUsed = 0;

namespace {

constexpr uint32_t ARAM_END = 0x1000000;
// Voices below KIT_CHANNELS mirror real kit channels. The ones above are virtual voices, where
// streams wait until their open has finished.
constexpr int KIT_CHANNELS = XSND_REAL_VOICES;
constexpr int EXTERNAL_STREAM_BYTES = 16384;
constexpr float REVERB_TIME = 1.5f, REVERB_PRE_DELAY = 0.008f, REVERB_COLORATION = 0.0f,
                REVERB_DAMPING = 1.0f, REVERB_CROSSTALK = 0.0f, REVERB_MIX = 0.5f;

// A parked voice and the kit mode its stream is to be opened with.
struct queuedStream {
    xSndVoiceInfo* voice;
    unsigned mode;
};

iSndManager sMgr{};
// Streams waiting to open. pCurrentTempStream is the single stream whose open is in progress, so
// at most one opens at a time.
queuedStream pTempStreams[ISND_STREAM_QUEUE];
xSndVoiceInfo* pCurrentTempStream = nullptr;
// The cutscene feed: bytes of the current block not handed to the kit yet, where they are,
// and which half of the kit's ring the next request fills.
uint32_t bytesToConsume = 0;
const uint8_t* sFeedBlock = nullptr;
// Toggled on every feed request; the ADPCM loop context is set on the requests made while it is
// true.
bool sFrontBuffer = true;
// What a disc error found: which categories were paused, and their user volumes.
bool sSuspendedPaused[XSND_CAT_COUNT];
float sSuspendedVolume[XSND_CAT_COUNT];

void voicesPowerOn() {
    std::memset(pTempStreams, 0, sizeof(pTempStreams));
    pCurrentTempStream = nullptr;
    bytesToConsume = 0;
    sFeedBlock = nullptr;
    sFrontBuffer = true;
    pARAMBaseAddressFMOD = ARAMBytesForFMOD = pARAMBaseAddressBink = ARAMBytesForBink = 0;
    gCurrSoundMemoryUsed = gHighwaterSoundMemoryUsed = 0;
}
const bool sVoicesPowerOnHooked = hostAddPowerOnHook(voicesPowerOn);

bool loops(const xSndVoiceInfo& v) {
    return v.soundInfo != nullptr && (v.soundInfo->flags & ISND_SOUND_LOOP) != 0;
}
bool isExternal(const xSndVoiceInfo& v) {
    return (v.flags & XSND_PLAY_EXTERNAL) != 0;
}
bool isStream(const xSndVoiceInfo& v) {
    return (v.flags & XSND_VOICE_STREAMED) != 0;
}

// The first virtual voice whose flags are all clear, or null when every one is taken.
xSndVoiceInfo* freeVirtualVoice() {
    for (int i = KIT_CHANNELS; i < XSND_VOICES; i++)
        if (sMgr.snd->voices[i].flags == 0)
            return &sMgr.snd->voices[i];
    return nullptr;
}

void freeVoice(xSndVoiceInfo& v) {
    v.flags = 0;
    v.channel = -1;
}

// The disc-error handling must know when the kit closes a stream.
void closeStream(FSOUND_STREAM* stream) {
    iTRCDisk::SetInFModLockingCode(true);
    FSOUND_Stream_Close(stream);
    iTRCDisk::SetInFModLockingCode(false);
}

// The kit takes positions with x negated: its frame is left-handed.
void kitVector(const xVec3& v, float out[3]) {
    out[0] = -v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// With a null argument this finds a free queue entry, which is how iSndPlay queues a stream.
int queueSlotOf(const xSndVoiceInfo* v) {
    for (int i = 0; i < ISND_STREAM_QUEUE; i++)
        if (pTempStreams[i].voice == v)
            return i;
    return -1;
}

int queueSlotOfHandle(iSndHandle handle) {
    for (int i = 0; i < ISND_STREAM_QUEUE; i++)
        if (pTempStreams[i].voice != nullptr && pTempStreams[i].voice->handle == handle)
            return i;
    return -1;
}

// A stream or cutscene voice goes away: out of the queue, or its stream closed (unless the
// kit is still opening it: the update closes that one when it finishes).
void discardStream(xSndVoiceInfo& v, int slot) {
    if (isExternal(v))
        bytesToConsume = 0;
    if (slot >= 0) {
        pTempStreams[slot] = queuedStream{};
        v.flags = 0;
        return;
    }
    if (v.stream != nullptr && FSOUND_Stream_GetOpenState(v.stream) != FSOUND_OPEN_OPENING)
        closeStream(v.stream);
    v.stream = nullptr;
    v.channel = -1;
    v.flags = 0;
}

// Only when the effect hook returns 1 and the voice asks for reverb. The channel sends full level
// to the aux bus, with DPL2 reverb when soundMode is 2 and ordinary reverb otherwise.
void setReverb(const xSndVoiceInfo& v) {
    if (sMgr.effect == nullptr || sMgr.effect() != 1 || (v.flags & XSND_VOICE_REVERB) == 0)
        return;
    FSOUND_AUXFX_SetLevels(v.channel, 255, 0);
    if (sMgr.snd->soundMode == 2)
        FSOUND_AUXFX_SetReverbHiDpl2(REVERB_TIME, REVERB_PRE_DELAY, REVERB_COLORATION,
                                     REVERB_DAMPING, REVERB_MIX);
    else
        FSOUND_AUXFX_SetReverbHi(0, REVERB_TIME, REVERB_PRE_DELAY, REVERB_COLORATION,
                                 REVERB_DAMPING, REVERB_CROSSTALK, REVERB_MIX);
}

// Only 3D voices get a distance range and a position; the velocity is passed as null.
void setPlacement(const xSndVoiceInfo& v) {
    if ((v.flags & XSND_VOICE_3D) == 0)
        return;
    FSOUND_3D_SetMinMaxDistance(v.channel, v.innerRadius, v.outerRadius);
    float at[3];
    kitVector(v.position, at);
    FSOUND_3D_SetAttributes(v.channel, at, nullptr);
}

// The real voice of the channel the kit chose becomes the sound's home; what lived there
// goes (a stream closed, a looping sample parked, a one-shot overwritten). The record that
// came from elsewhere is freed. Null when the kit answered a channel beyond the real voices.
xSndVoiceInfo* moveHome(xSndVoiceInfo* v, int channel) {
    // The kit's sub-channel 0 of the played channel indexes the real voice that becomes the
    // sound's home: sub-channel 5, for example, gives voices[5].
    const int home = FSOUND_GetSubChannel(channel, 0);
    if (home < 0 || home >= KIT_CHANNELS)
        return nullptr;
    xSndVoiceInfo* to = &sMgr.snd->voices[home];
    if (to == v)
        return v;
    // A stream already living there is discarded and a looping sample is handed to setInaudible so
    // it can return later; a one-shot is simply overwritten.
    if (to->flags & XSND_VOICE_IN_USE) {
        if (isStream(*to))
            discardStream(*to, -1);
        else if (loops(*to) && sMgr.setInaudible != nullptr)
            sMgr.setInaudible(to);
    }
    *to = *v;
    freeVoice(*v);
    return to;
}

// A channel or stream the kit could not give the sound a home for.
void dropChannel(xSndVoiceInfo& v, int channel, FSOUND_STREAM* stream) {
    if (stream != nullptr)
        closeStream(stream);
    else
        FSOUND_StopSound(channel);
    v.stream = nullptr;
    v.channel = -1;
}

// A linear search over every loaded slot's stream records; the first record whose sound id matches
// is returned.
const iSndStreamRecord* findStreamRecord(uint32_t soundId) {
    for (uint32_t k = 0; k < sinfoArrayLoaded; k++) {
        const iSndInfoSlot& s = sinfoArray[k];
        for (uint32_t i = 0; i < s.header.streamCount; i++)
            if (uint32_t(s.streams[i].soundId) == soundId)
                return &s.streams[i];
    }
    return nullptr;
}

// The decoder information of a stream record's big-endian DSP-ADPCM header.
hostSndAdpcmInfo adpcmInfoOf(const iSndDspAdpcmHeader& h) {
    hostSndAdpcmInfo info{};
    for (int i = 0; i < 16; i++)
        info.coef[i] = h.coef[i];
    info.gain = h.gain;
    info.predScale = h.predScale;
    info.hist1 = h.hist1;
    info.hist2 = h.hist2;
    info.loopPredScale = h.loopPredScale;
    info.loopHist1 = h.loopHist1;
    info.loopHist2 = h.loopHist2;
    return info;
}

// Everything a sound gets once it has its channel, but its volume.
void applyChannelSettings(xSndVoiceInfo& v) {
    FSOUND_SetPriority(v.channel, v.priority);
    FSOUND_AUXFX_SetLevels(v.channel, 0, 0);
    iSndSetPitch(&v, v.pitch);
    setPlacement(v);
    setReverb(v);
}

// The stream being opened: wait, give up, or start it on its channel.
void finishOpeningStream() {
    xSndVoiceInfo* v = pCurrentTempStream;
    if (v == nullptr)
        return;
    const int state = FSOUND_Stream_GetOpenState(v->stream);
    if (state == FSOUND_OPEN_OPENING)
        return;
    if (state < 0) {
        discardStream(*v, -1);
        pCurrentTempStream = nullptr;
        return;
    }
    FSOUND_STREAM* stream = v->stream;
    int channel = -1;
    if (v->flags & XSND_VOICE_IN_USE)
        channel = FSOUND_Stream_PlayEx(FSOUND_FREE, stream, nullptr, true);
    xSndVoiceInfo* home = channel != -1 ? moveHome(v, channel) : nullptr;
    if (home != nullptr) {
        home->channel = channel;
        applyChannelSettings(*home);
        FSOUND_SetPaused(channel, false);
    } else {
        closeStream(stream);
        v->stream = nullptr;
    }
    v->flags = 0;
    v->channel = -1;
    pCurrentTempStream = nullptr;
}

// The first queued stream still wanted starts opening; the ones no longer wanted go.
void openNextStream() {
    // Entries whose voice is no longer in use are cleared even while a stream is opening, because
    // the loop goes on through the whole queue. When nothing is opening, the first wanted entry is
    // taken off the queue and opened.
    for (int i = 0; i < ISND_STREAM_QUEUE; i++) {
        queuedStream& q = pTempStreams[i];
        if (q.voice == nullptr)
            continue;
        if ((q.voice->flags & XSND_VOICE_IN_USE) == 0) {
            q.voice->flags = 0;
            q = queuedStream{};
            continue;
        }
        if (pCurrentTempStream != nullptr)
            continue;
        xSndVoiceInfo* v = q.voice;
        const unsigned mode = q.mode;
        q = queuedStream{};
        pCurrentTempStream = v;
        const int32_t slot = iSndRecordSlot(v->soundInfo);
        int32_t offset = 0, length = 0;
        // The stream reads its bank's byte range straight from the slot's pack file. If the open
        // yields no stream, the voice is dropped and the loop tries the next entry.
        if (slot >= 0 &&
            iSndBankRange(static_cast<uint32_t>(slot), v->soundInfo->bank, &offset, &length))
            v->stream = FSOUND_Stream_Open(sinfoArray[slot].path, mode, offset, length);
        if (v->stream == nullptr) {
            v->flags = 0;
            pCurrentTempStream = nullptr;
            continue;
        }
        return;
    }
}

} // namespace

void iSndSetManager(const iSndManager& manager) {
    sMgr = manager;
}

// Clears the stream queue and every voice's channel, then splits ARAM. The kit gets KIT_ARAM_BYTES
// from the base aligned up to 256 bytes, and what remains up to ARAM_END is split evenly among the
// ARAM slots. The kit is initialised only when its version is at least 3.73 and it accepts that
// block; otherwise the function returns with the kit uninitialised.
void iSndInit() {
    std::memset(pTempStreams, 0, sizeof(pTempStreams));
    pCurrentTempStream = nullptr;
    if (sMgr.snd != nullptr)
        for (xSndVoiceInfo& v : sMgr.snd->voices)
            v.channel = -1;

    ARInit(nullptr, 0);
    // Rounds up to a multiple of 256: a base of 0x4010 becomes 0x4100.
    const uint32_t base = (ARGetBaseAddress() + 255u) & ~255u;
    pARAMBaseAddressFMOD = base;
    ARAMBytesForFMOD = KIT_ARAM_BYTES;
    pARAMBaseAddressBink = base + KIT_ARAM_BYTES;
    // Zero when the kit's area already reaches ARAM_END, which keeps the subtraction from
    // wrapping.
    ARAMBytesForBink = pARAMBaseAddressBink < ARAM_END ? ARAM_END - pARAMBaseAddressBink : 0;
    const uint32_t block = (ARAMBytesForBink / ARAM_SLOT_COUNT) & ~0xE0u;
    for (int i = 0; i < ARAM_SLOT_COUNT; i++)
        AramMgr[i] = iARAMSlot{pARAMBaseAddressBink + uint32_t(i) * block, block, 0};

    if (FSOUND_GetVersion() < 3.73f || !FSOUND_SetAramBlock(base, KIT_ARAM_BYTES))
        return;
    FSOUND_SetMixer(4);
    FSOUND_SetMaxHardwareChannels(KIT_CHANNELS);
    // Mixes at 32,000 Hz; when the kit fails to start, the rolloff and speaker setup below are
    // skipped.
    if (!FSOUND_Init(32000, 0, 0x100))
        return;
    FSOUND_3D_SetRolloffFactor(0.0f);
    // Mono output sets soundMode 0, and anything else sets 2 with DPL2, the same pairing that
    // iSndSetMode uses.
    const bool mono = OSGetSoundMode() == OS_SOUND_MODE_MONO;
    if (sMgr.snd != nullptr)
        sMgr.snd->soundMode = mono ? 0 : 2;
    FSOUND_SetSpeakerMode(mono ? FSOUND_SPEAKER_MONO : FSOUND_SPEAKER_DPL2);
}

void iSndExit() {
    FSOUND_Close();
}

// Stops every sound through the manager, then runs up to 1000 updates so that a stream still
// opening can finish and be closed before the kit shuts down. Host work still pending runs between
// updates.
void iSndKill() {
    if (sMgr.stopSounds != nullptr)
        sMgr.stopSounds(-3, false);
    // The stream being opened finishes (and is closed) before the kit goes.
    for (int guard = 0; pCurrentTempStream != nullptr && guard < 1000; guard++) {
        iSndUpdate();
        if (pCurrentTempStream != nullptr)
            hostSndRunPending();
    }
    FSOUND_Close();
}

// Remembers each category's paused flag and user volume, pauses everything and runs the manager's
// update once so that the pause takes effect.
void iSndSuspend() {
    static_assert(XSND_CAT_COUNT == 6);
    if (sMgr.isPaused == nullptr || sMgr.userVolume == nullptr || sMgr.pauseSounds == nullptr)
        return;
    for (int16_t c = 0; c < XSND_CAT_COUNT; c++) {
        sSuspendedPaused[c] = sMgr.isPaused(c);
        sSuspendedVolume[c] = sMgr.userVolume(c);
    }
    sMgr.pauseSounds(-3, true, true);
    if (sMgr.update != nullptr)
        sMgr.update();
}

void iSndResume() {
    if (sMgr.pauseSounds == nullptr || sMgr.setUserVolume == nullptr)
        return;
    // Categories that were already paused before the suspend stay paused; every category gets its
    // saved volume back.
    for (int16_t c = 0; c < XSND_CAT_COUNT; c++) {
        if (!sSuspendedPaused[c])
            sMgr.pauseSounds(c, false, true);
        sMgr.setUserVolume(c, sSuspendedVolume[c]);
    }
}

// These do nothing; iSndIsReady always reports true.
void iSndSuspendCD(int) {}
void iSndSetExternalCallback(void*) {}
void iSndStartStereo(int32_t, int32_t) {}
bool iSndIsReady() {
    return true;
}

// Turning effects on installs the DPL2 reverb; turning them off changes nothing.
void iSndEnableEffects(bool on) {
    if (on)
        FSOUND_AUXFX_SetReverbHiDpl2(REVERB_TIME, REVERB_PRE_DELAY, REVERB_COLORATION,
                                     REVERB_DAMPING, REVERB_MIX);
}

// Effect 0 silences the aux send on all channels; any other value is ignored.
void iSndSetEnvironmentalEffect(int32_t effect) {
    if (effect == 0)
        FSOUND_AUXFX_SetLevels(FSOUND_ALL, 0, 0);
}

void iSndSetMode() {
    if (sMgr.snd == nullptr)
        return;
    switch (sMgr.snd->soundMode) {
    case 0:
        FSOUND_SetSpeakerMode(FSOUND_SPEAKER_MONO);
        break;
    case 1:
        FSOUND_SetSpeakerMode(FSOUND_SPEAKER_STEREO);
        break;
    case 2:
        FSOUND_SetSpeakerMode(FSOUND_SPEAKER_DPL2);
        break;
    default:
        break;
    }
}

// Three paths lead here. A plain sample comes from its slot's bank 0 song and plays at once. A
// disc stream is parked and queued, and true means queued rather than playing. A cutscene stream
// is created with iSndExternalCB as its feed. Sounds that get a channel start paused, move to
// their real voice, receive their volume and settings, and only then unpause.
bool iSndPlay(xSndVoiceInfo* v) {
    if (sMgr.snd == nullptr || v == nullptr)
        return false;
    const bool external = isExternal(*v);
    const iSndSoundRecord* record = v->soundInfo;
    if (!external && record == nullptr)
        return false;
    const unsigned placement = (v->flags & XSND_VOICE_3D) ? SND_MODE_HW3D : SND_MODE_HW2D;
    int channel = -1;
    FSOUND_STREAM* stream = nullptr;

    if (!external && (record->flags & ISND_SOUND_STREAMED) == 0) {
        const int32_t slot = iSndRecordSlot(record);
        // Samples come from the song that loadBank0 opened, so a record in a slot without bank 0
        // has no sample to play.
        FSOUND_SAMPLE* sample =
            slot >= 0 ? FMUSIC_GetSample(sinfoArray[slot].song, record->sample) : nullptr;
        if (sample == nullptr)
            return false;
        FSOUND_Sample_SetMode(sample,
                              placement | ((record->flags & ISND_SOUND_LOOP) ? SND_MODE_LOOP_NORMAL
                                                                             : SND_MODE_LOOP_OFF));
        channel = FSOUND_PlaySoundEx(FSOUND_FREE, sample, nullptr, true);
        if (channel == -1)
            return false;
    } else {
        // Cutscene streams never loop; other streams loop when either the record or the play
        // request asks for it.
        const bool loop = !external && ((record->flags & ISND_SOUND_LOOP) != 0 ||
                                        (v->flags & XSND_PLAY_LOOP_STREAM) != 0);
        const unsigned mode =
            SND_MODE_GCADPCM | placement | (loop ? SND_MODE_LOOP_NORMAL : SND_MODE_LOOP_OFF);
        if (!external) {
            // Streams open one at a time without blocking: the sound waits on a virtual
            // voice until the update has opened its stream.
            xSndVoiceInfo* parked = freeVirtualVoice();
            if (parked == nullptr)
                return false;
            *parked = *v;
            freeVoice(*v);
            // With no free queue entry the parked voice is discarded, so the sound fails instead
            // of waiting forever.
            int slot = queueSlotOf(nullptr);
            if (slot < 0) {
                discardStream(*parked, -1);
                return false;
            }
            pTempStreams[slot] = queuedStream{parked, mode | SND_MODE_NONBLOCKING};
            iSndSetVol(parked, parked->volume);
            return true;
        }
        const iSndStreamRecord* rec = findStreamRecord(v->soundId);
        if (rec == nullptr)
            return false;
        // The sound id travels as the stream's user data, so the callback can ask the manager for
        // that sound's cutscene blocks. The stream is mono, at the sample rate from the stream
        // record's header.
        stream = FSOUND_Stream_Create(iSndExternalCB, EXTERNAL_STREAM_BYTES, mode | SND_MODE_MONO,
                                      static_cast<int>(uint32_t(rec->header.sampleRate)),
                                      reinterpret_cast<void*>(uintptr_t(v->soundId)));
        if (stream == nullptr)
            return false;
        const hostSndAdpcmInfo info = adpcmInfoOf(rec->header);
        if (!FSOUND_GC_Sample_SetGCADPCMInfo(FSOUND_Stream_GetSample(stream), &info)) {
            closeStream(stream);
            return false;
        }
        channel = FSOUND_Stream_PlayEx(FSOUND_FREE, stream, nullptr, true);
        if (channel == -1) {
            closeStream(stream);
            return false;
        }
    }

    // When the kit picked a channel outside the real voices, that channel or stream is stopped and
    // the play fails.
    xSndVoiceInfo* home = moveHome(v, channel);
    if (home == nullptr) {
        dropChannel(*v, channel, stream);
        return false;
    }
    home->channel = channel;
    home->stream = stream;
    iSndSetVol(home, home->volume);
    applyChannelSettings(*home);
    FSOUND_SetPaused(channel, false);
    return true;
}

// A voice without a channel may still be waiting in the queue, and then it only leaves the queue.
// A stream voice is discarded, through its queue entry if its handle is still queued. A sample is
// stopped on the kit only while its channel is playing and still maps to a sub-channel.
void iSndStop(xSndVoiceInfo* v) {
    if (v == nullptr)
        return;
    if (v->channel == -1) {
        const int slot = queueSlotOf(v);
        if (slot >= 0) {
            pTempStreams[slot] = queuedStream{};
            v->flags = 0;
        }
        return;
    }
    if (isStream(*v)) {
        discardStream(*v, queueSlotOfHandle(v->handle));
        return;
    }
    if (FSOUND_IsPlaying(v->channel) && FSOUND_GetSubChannel(v->channel, 0) != -1)
        FSOUND_StopSound(v->channel);
    v->channel = -1;
    v->flags = 0;
}

void iSndPause(xSndVoiceInfo* v, bool pause) {
    if (v != nullptr)
        FSOUND_SetPaused(v->channel, pause);
}

// The volume is scaled by the category's damping and clamped to 0–1 before it becomes a 0–255
// level. A volume of 0.8 with damping 0.5 gives 0.4, which becomes 102.
void iSndSetVol(xSndVoiceInfo* v, float volume) {
    if (v == nullptr)
        return;
    const float damped = sMgr.dampedVolume != nullptr ? sMgr.dampedVolume(v->category) : 1.0f;
    // The console took the low byte of a negative level, which played a silenced sound at
    // nearly full volume; below 0 is silence.
    float level = volume * damped;
    level = level > 0.0f ? (level < 1.0f ? level : 1.0f) : 0.0f;
    FSOUND_SetVolume(v->channel, static_cast<int>(255.0f * level));
}

// The pitch is in semitones over the sample's default frequency, times the Doppler factor. A
// 32,000 Hz sample at pitch 12 with factor 1 plays at 64,000 Hz. The result is clamped to
// 1–384,000 Hz, and nothing changes when the kit returns no defaults.
void iSndSetPitch(xSndVoiceInfo* v, float pitch) {
    if (v == nullptr)
        return;
    int frequency = 0;
    if (!FSOUND_Sample_GetDefaults(FSOUND_GetCurrentSample(v->channel), &frequency, nullptr,
                                   nullptr, nullptr))
        return;
    const double hz = frequency * std::exp2(pitch / 12.0) * v->dopplerFactor;
    FSOUND_SetFrequency(v->channel, hz < 1.0 ? 1 : hz > 384000.0 ? 384000 : static_cast<int>(hz));
}

// A real voice with all flags clear is returned at once. Otherwise the lowest-priority voice, the
// first one on a tie, is taken only when its priority is strictly below the request: lowest 3
// against a request of 3 gives null. A non-looping sample is stopped for it, but a looping sample
// or a stream still playing on its channel means no voice.
xSndVoiceInfo* iSndGetFreeVoiceInfo(uint32_t priority, uint32_t) {
    if (sMgr.snd == nullptr)
        return nullptr;
    xSndVoiceInfo* lowest = nullptr;
    for (int i = 0; i < KIT_CHANNELS; i++) {
        xSndVoiceInfo& v = sMgr.snd->voices[i];
        if (v.flags == 0)
            return &v;
        if (lowest == nullptr || v.priority < lowest->priority)
            lowest = &v;
    }
    if (lowest->priority >= priority)
        return nullptr;
    if (lowest->channel != -1 && !isStream(*lowest) &&
        (FSOUND_GetLoopMode(lowest->channel) & SND_MODE_LOOP_NORMAL) == 0)
        iSndStop(lowest);
    if (lowest->channel != -1 && FSOUND_IsPlaying(lowest->channel))
        return nullptr;
    lowest->channel = -1;
    return lowest;
}

void iSndUpdate() {
    if (sMgr.snd == nullptr)
        return;
    xSndGlobals& snd = *sMgr.snd;
    // Stream opens move forward here, one step per update: the current open finishes before the
    // next one starts.
    finishOpeningStream();
    openNextStream();

    bool speech = false;
    for (int i = 0; i < KIT_CHANNELS; i++) {
        xSndVoiceInfo& v = snd.voices[i];
        if ((v.flags & XSND_VOICE_IN_USE) == 0 || (v.flags & XSND_VOICE_PAUSED) != 0)
            continue;
        // A channel that is neither playing nor paused has ended or been taken by the kit, so its
        // voice is reaped.
        if (!FSOUND_IsPlaying(v.channel) && !FSOUND_GetPaused(v.channel)) {
            // Ended, or the kit gave the channel to another sound: a looping sample waits to
            // come back; anything else is over.
            if (isStream(v)) {
                discardStream(v, queueSlotOfHandle(v.handle));
                continue;
            }
            if (loops(v) && sMgr.setInaudible != nullptr)
                sMgr.setInaudible(&v);
            freeVoice(v);
            continue;
        }
        // 3D positions are sent every frame, and Doppler voices get their pitch recomputed because
        // the factor can change.
        if (v.flags & XSND_VOICE_3D) {
            float at[3];
            kitVector(v.position, at);
            FSOUND_3D_SetAttributes(v.channel, at, nullptr);
            if (v.flags & XSND_PLAY_DOPPLER)
                iSndSetPitch(&v, v.pitch);
        }
        iSndSetVol(&v, v.volume);
        // Category 2 sets the speech state flag, which is cleared on any frame where no such voice
        // plays.
        if (v.category == 2)
            speech = true;
    }
    snd.stateFlags =
        speech ? snd.stateFlags | XSND_STATE_SPEECH : snd.stateFlags & ~uint32_t(XSND_STATE_SPEECH);

    float pos[3];
    kitVector(snd.listenerPos, pos);
    // The listener's facing and up vectors get x negated as well, to match the positions passed
    // through kitVector.
    FSOUND_3D_Listener_SetAttributes(pos, nullptr, -snd.listenerAt.x, snd.listenerAt.y,
                                     snd.listenerAt.z, -snd.listenerUp.x, snd.listenerUp.y,
                                     snd.listenerUp.z);
    FSOUND_Update();
    unsigned current = 0, high = 0;
    FSOUND_GetMemoryStats(&current, &high);
    gCurrSoundMemoryUsed = current;
    gHighwaterSoundMemoryUsed = high;
    // Memory use is printed only through the manager's print hook, and not while a cutscene plays.
    if (sMgr.print != nullptr && (sMgr.cutscenePlaying == nullptr || !sMgr.cutscenePlaying()))
        sMgr.print("sound curr %6.2f KB  high %6.2f KB\n", current / 1024.0, high / 1024.0);
}

// Fills each kit request from the current cutscene block and fetches the next block only once the
// previous one is used up. With requests of 8192 bytes and a 20,000-byte block, the first two
// requests get 8192 bytes each. The third gets the last 3616 bytes followed by 4576 zeros. A
// negative length is treated as 0, and a missing block yields silence.
bool iSndExternalCB(FSOUND_STREAM* stream, void* buffer, int length, void* userdata) {
    const uint32_t soundId = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(userdata));
    const uint32_t want = length > 0 ? static_cast<uint32_t>(length) : 0;
    if (bytesToConsume == 0) {
        uint32_t size = 0;
        const void* block =
            sMgr.cutsceneSoundData != nullptr ? sMgr.cutsceneSoundData(soundId, &size) : nullptr;
        sFeedBlock = static_cast<const uint8_t*>(block);
        bytesToConsume = block != nullptr ? size : 0;
    }
    uint8_t* out = static_cast<uint8_t*>(buffer);
    if (bytesToConsume < want) {
        // The block's tail, then silence; the next request starts on the next block rather
        // than hearing the same tail again.
        if (bytesToConsume > 0)
            std::memcpy(out, sFeedBlock, bytesToConsume);
        std::memset(out + bytesToConsume, 0, want - bytesToConsume);
        bytesToConsume = 0;
        sFeedBlock = nullptr;
    } else {
        std::memcpy(out, sFeedBlock, want);
        bytesToConsume -= want;
        sFeedBlock += want;
    }
    // The first request after iSndInit or a power-on, then every other one, sets the loop context.
    if (sFrontBuffer)
        FSOUND_GC_Stream_SetGCADPCMLoopContext(stream);
    sFrontBuffer = !sFrontBuffer;
    return true;
}

// Counts the parked voices still waiting in the queue, not the stream being opened.
int iSndQueuedStreams() {
    int n = 0;
    for (const queuedStream& q : pTempStreams)
        n += q.voice != nullptr ? 1 : 0;
    return n;
}

const xSndVoiceInfo* iSndOpeningStream() {
    return pCurrentTempStream;
}
