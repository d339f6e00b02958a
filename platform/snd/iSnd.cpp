#include "platform/snd/iSnd.h"

#include "core/pack/xPkrSvc.h"
#include "host/dvd/hostDvd.h"
#include "host/os/hostOS.h"
#include "host/snd/hostSnd.h"
#include "platform/system/iSystem.h"
#include "platform/trc/iTRC.h"

#include <cstring>

iSndInfoSlot sinfoArray[ISND_SOUND_INFO_SLOTS];
uint32_t sinfoArrayLoaded = 0;

namespace {

constexpr uint32_t HEADER_BYTES = 32;
constexpr uint32_t KIT_ARAM_BYTES = 0xD00000;
constexpr unsigned BANK0_MODE = SND_MODE_NONBLOCKING | SND_MODE_GCADPCM;
constexpr int32_t READ_PRIORITY = 2;

iSndEngineServices sServices{};
void (*sProgress)(int) = nullptr;
OSAlarm sSleepAlarm;

// The slots point into memory that a power-on lays out anew.
void powerOn() {
    std::memset(sinfoArray, 0, sizeof(sinfoArray));
    sinfoArrayLoaded = 0;
}
const bool sPowerOnHooked = hostAddPowerOnHook(powerOn);

// One 50 ms sleep of the calling console thread: a one-shot alarm resumes it.
void sleep50ms() {
    OSThread* self = OSGetCurrentThread();
    if (self == nullptr) {
        // No console runs (a tool or test drives the layer): the wait is the clock moving on.
        hostClockAdvanceTo(hostClockNow() + OSMillisecondsToTicks(50));
        return;
    }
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
    if (length > INT32_MAX || offset > INT32_MAX)
        return false;
    return DVDReadPrio(file, to, static_cast<int32_t>(length), static_cast<int32_t>(offset),
                       READ_PRIORITY) == static_cast<int32_t>(length);
}

// Header, tables and rebased offsets of a slot, checked against the asset's size; the
// file is left open for the caller to close.
bool readInfo(iSndInfoSlot& s, DVDFileInfo* file, uint64_t position, uint64_t size) {
    if (!readExactly(file, &s.header, HEADER_BYTES, position))
        return false;
    const uint64_t banks = s.header.bankCount;
    const uint64_t sounds = s.header.soundCount;
    const uint64_t streams = s.header.streamCount;
    const uint64_t tableBytes =
        (banks * 4 + sounds * sizeof(iSndSoundRecord) + streams * sizeof(iSndStreamRecord) + 31) &
        ~uint64_t(31);
    const uint64_t dataEnd = s.header.bankDataEnd;
    if (HEADER_BYTES + tableBytes > size || HEADER_BYTES + dataEnd > size)
        return false;
    if (s.header.loadBank0 != 0 && banks == 0)
        return false;

    uint8_t* table = nullptr;
    uint32_t* offsets = nullptr;
    if (tableBytes != 0) {
        table = static_cast<uint8_t*>(sServices.alloc(static_cast<uint32_t>(tableBytes)));
        if (table == nullptr || !readExactly(file, table, tableBytes, position + HEADER_BYTES))
            return false;
    }
    if (banks != 0) {
        offsets = static_cast<uint32_t*>(sServices.alloc(static_cast<uint32_t>(banks * 4)));
        if (offsets == nullptr)
            return false;
    }

    // Banks lie in order inside the bank data; the base is where the tables begin.
    const uint64_t base = position + HEADER_BYTES;
    const be<uint32_t>* bankTable = reinterpret_cast<const be<uint32_t>*>(table);
    for (uint64_t i = 0; i < banks; i++) {
        const uint32_t at = bankTable[i];
        if (at > dataEnd || (i > 0 && at < bankTable[i - 1]))
            return false;
        offsets[i] = static_cast<uint32_t>(base + at);
    }
    s.bankTable = bankTable;
    s.sounds = reinterpret_cast<const iSndSoundRecord*>(table + banks * 4);
    s.streams = reinterpret_cast<const iSndStreamRecord*>(table + banks * 4 +
                                                          sounds * sizeof(iSndSoundRecord));
    s.bankOffset = offsets;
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
    const int32_t length =
        s.songLength > INT32_MAX ? INT32_MAX : static_cast<int32_t>(s.songLength);
    s.song = FMUSIC_LoadSongEx(s.path, static_cast<int32_t>(s.bankOffset[0]), length, BANK0_MODE,
                               nullptr, 0);
    int state;
    while ((state = FMUSIC_GetOpenState(s.song)) == FSOUND_OPEN_OPENING) {
        if (iTRCDisk::TRCCheck() && sProgress != nullptr) {
            sProgress(-2);
            sProgress(-2);
        }
        sleep50ms();
    }
    if (state == FSOUND_OPEN_FAILED || state == FSOUND_OPEN_NO_MEMORY) {
        // The kit keeps a failed load's record until it is freed; the slot is given up.
        FMUSIC_FreeSong(s.song);
        s.song = nullptr;
        return false;
    }
    return true;
}

} // namespace

void iSndSetEngineServices(const iSndEngineServices& services) {
    sServices = services;
}

void iSndSetProgressFunc(void (*fn)(int percent)) {
    sProgress = fn;
}

void iSndInit() {
    if (FSOUND_GetVersion() < 3.73f || !FSOUND_SetAramBlock(0, KIT_ARAM_BYTES))
        return;
    FSOUND_SetMixer(4);
    FSOUND_SetMaxHardwareChannels(48);
    if (FSOUND_Init(32000, 0, 0x100))
        FSOUND_3D_SetRolloffFactor(0.0f);
}

void iSndSetMode() {}

bool loadSoundInfoAsset(uint32_t slot, PKRAssetTOCInfo& info) {
    if (slot >= ISND_SOUND_INFO_SLOTS || sServices.assetPackPath == nullptr ||
        sServices.alloc == nullptr)
        return false;
    iSndInfoSlot& s = sinfoArray[slot];
    s = iSndInfoSlot{};
    const char* path = sServices.assetPackPath(info.aid);
    if (path == nullptr || std::strlen(path) >= sizeof(s.path))
        return false;
    std::strcpy(s.path, path);
    char discPath[sizeof(s.path)];
    for (size_t i = 0; i < sizeof(s.path); i++)
        discPath[i] = s.path[i] == '\\' ? '/' : s.path[i];

    DVDFileInfo file{};
    const int32_t entry = DVDConvertPathToEntrynum(discPath);
    if (entry < 0 || !DVDFastOpen(entry, &file)) {
        s = iSndInfoSlot{};
        return false;
    }
    const uint64_t position = uint64_t(info.sector) * 32 + info.plus_offset;
    const uint64_t size = info.size;
    bool ok = size >= HEADER_BYTES && position + size <= file.length &&
              position + size <= INT32_MAX && readInfo(s, &file, position, size);
    DVDClose(&file);
    if (!ok) {
        s = iSndInfoSlot{};
        return false;
    }

    if (s.header.loadBank0 != 0)
        ok = loadBank0(s);
    if (s.header.streamBuffer != 0)
        FSOUND_Stream_SetBufferSize(500);
    if (!ok)
        s = iSndInfoSlot{};
    return ok;
}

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

bool iSndBankRange(uint32_t slot, uint32_t bank, int32_t* offset, int32_t* length) {
    if (slot >= sinfoArrayLoaded || bank >= sinfoArray[slot].header.bankCount)
        return false;
    const iSndInfoSlot& s = sinfoArray[slot];
    const uint32_t end = bank + 1 < s.header.bankCount ? s.bankOffset[bank + 1] : s.bankDataEnd;
    *offset = static_cast<int32_t>(s.bankOffset[bank]);
    *length = static_cast<int32_t>(end - s.bankOffset[bank]);
    return true;
}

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

void iSndSuspend() {}
void iSndResume() {}
void iSndKill() {}
