// Shared by the memory card targets: the card store's records as a fuzzer repairs them, so
// that a mutation reaches what lies behind their checks, and the card layer's work on a
// card in slot A (mount, file-system check, free space, the game's files and every file's
// status and bytes).
//
// A card's description is 64 bytes (the sector size at byte 16, the card's blocks at 24, the
// format serial at 32) closed by the CRC-32 of the bytes before it at 60; a file's status
// record is 96 bytes (its length at 40, the serial of the format it was made under at 60,
// 1 at 64 when used) closed by the CRC-32 of its first 92 bytes at 92. Numbers are
// big-endian.
#pragma once

#include "fuzz/fuzzHost.h"
#include "host/card/hostCard.h"
#include "platform/mem/iMemMgr.h"
#include "platform/save/iSaveGame.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv27fuzz::card {

constexpr size_t DESC_SIZE = 64;
constexpr size_t REC_SIZE = 96;

inline uint32_t get32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline void put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

inline uint32_t crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) {
        c ^= p[i];
        for (int k = 0; k < 8; k++)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

// What a description says about the card, as far as the records need it.
struct shape {
    uint32_t sectorSize = 8192;
    uint32_t blocks = 1;
    uint32_t serial = 0;
};

// Closes the description with its right CRC; returns what it says (a sector size the card
// would refuse stands as 8 KB for the records).
inline shape fixDesc(uint8_t* d) {
    put32(d + 60, crc32(d, 60));
    shape s;
    const uint32_t sector = get32(d + 16);
    if (sector >= 8192 && sector <= 131072 && (sector & (sector - 1)) == 0)
        s.sectorSize = sector;
    s.blocks = get32(d + 24);
    s.serial = get32(d + 32);
    return s;
}

// A used record with a length of whole sectors (at least one, at most the card's blocks),
// made under `serial` when one is given, closed by its right CRC. An all-zero record (an
// empty slot) stays as it is.
inline void fixRecord(uint8_t* r, const shape& s, const uint32_t* serial) {
    bool empty = true;
    for (size_t i = 0; i < REC_SIZE && empty; i++)
        empty = r[i] == 0;
    if (empty)
        return;
    uint64_t sectors = (uint64_t(get32(r + 40)) + s.sectorSize - 1) / s.sectorSize;
    const uint64_t most = s.blocks >= 1 && s.blocks <= 4096 ? s.blocks : 1;
    sectors = sectors < 1 ? 1 : sectors > most ? most : sectors;
    put32(r + 40, uint32_t(sectors * s.sectorSize));
    if (serial != nullptr)
        put32(r + 60, *serial);
    r[64] = 1;
    put32(r + 92, crc32(r, 92));
}

// The card layer over slot A's card, as the game's save screens use it.
inline void exercise() {
    runConsole([&] {
        iMemInit();
        st_ISGSESSION* s = iSGSessionBegin(nullptr, nullptr, 0);
        if (iSGTgtSetActive(s, 0)) {
            iSGTgtState(s, 0, nullptr);
            int32_t needed, freeBlocks, files;
            iSGTgtHaveRoomStartup(s, 0, 51536, nullptr, nullptr, &needed, &freeBlocks, &files);
            char names[3][64];
            iSGCheckForCorruptFiles(s, names);
            for (int32_t g = 0; g < 3; g++) {
                const char* name = iSGMakeName(ISG_NGTYP_GAMEFILE, nullptr, g);
                const int32_t n = iSGFileSize(s, name);
                if (n > 0 && n <= (1 << 20)) {
                    std::vector<char> buf(static_cast<size_t>(n), 0);
                    iSGLoadFile(s, name, buf.data(), 0);
                }
                iSGFileModDate(s, name);
            }
            for (int32_t i = 0; i < CARD_MAX_FILE; i++) {
                CARDFileInfo fi;
                CARDStat st;
                if (CARDFastOpen(0, i, &fi) != CARD_RESULT_READY)
                    continue;
                if (CARDGetStatus(0, i, &st) == CARD_RESULT_READY && fi.length > 0) {
                    std::vector<char> buf(512);
                    CARDRead(&fi, buf.data(), 512, fi.length - 512);
                }
                CARDClose(&fi);
            }
        }
        iSGSessionEnd(s);
    });
    hostCardForget();
}

} // namespace qv27fuzz::card
