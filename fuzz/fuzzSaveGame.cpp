// A save's payload as the card hands it back, through the save-game engine's container
// checks and the program's own load clients: the leader, "ROOM", "PREF" and the serialiser's
// version, client and fill blocks. The seeds are the demo scene's save.
//
// The container is a 16-byte header (magic, version, size, and the CRC of the bytes from 16
// to the size) and blocks of an id, a reserved size R, a used size U and R bytes. An input of
// even length has its size, its blocks' sizes and its CRC made right first, so that mutations
// reach the clients behind those checks; one of odd length is loaded as it stands, so the
// checks themselves stay covered.
#include "core/save/xSaveGame.h"
#include "core/save/xSerial.h"
#include "core/util/xUtil.h"
#include "fuzz/fuzzHost.h"
#include "game/saveload/zSaveLoad.h"

#include <algorithm>
#include <vector>

namespace {

uint32_t get32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
void put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Sizes that fit the bytes there (a tail too short for a block header is left out of the
// container's size) and the CRC over them.
void repair(std::vector<uint8_t>& c) {
    constexpr size_t HEADER = 16, BLOCK = 12;
    if (c.size() < HEADER)
        return;
    size_t at = HEADER;
    while (at < c.size()) {
        const size_t left = c.size() - at;
        if (left < BLOCK)
            break;
        const uint32_t room = static_cast<uint32_t>(left - BLOCK);
        const uint32_t r = std::min(get32(&c[at + 4]) & 0x7FFFFFFFu, room);
        const uint32_t u = std::min(get32(&c[at + 8]) & 0x7FFFFFFFu, r);
        put32(&c[at + 4], r);
        put32(&c[at + 8], u);
        at += BLOCK + r;
    }
    put32(&c[8], static_cast<uint32_t>(at));
    put32(&c[12], xUtil_crc_update(xUtil_crc_init(), reinterpret_cast<const char*>(&c[HEADER]),
                                   static_cast<int>(at - HEADER)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size > 1 << 20 || size == 0)
        return 0;
    qv27fuzz::powerOnOnce();
    std::vector<uint8_t> bytes(input, input + size);
    if (size % 2 == 0)
        repair(bytes);
    const uint8_t* data = bytes.data();
    static const st_SERIAL_PERCID_SIZE sizes[] = {{xFourCC('P', 'L', 'Y', 'R'), 328}, {0, 0}};
    xSerialStartup(128, sizes);
    st_XSAVEGAME_DATA* s = xSGInit(XSG_MODE_LOAD);
    xSGAddLoadClient(s, xFourCC('R', 'O', 'O', 'M'), nullptr, xSGT_LoadLoadCB);
    xSGAddLoadClient(s, xFourCC('P', 'R', 'E', 'F'), nullptr, xSGT_LoadPrefsCB);
    xSerial_svgame_register(s, XSG_MODE_LOAD);
    if (xSGLoadFromMemory(s, reinterpret_cast<const char*>(data), static_cast<int>(size)))
        xSGWrapup(s);
    xSGDone(s);
    xSerialShutdown();
    return 0;
}
