// Save-data serialisation: the game's persistent progress as one fixed-size bit buffer per
// save client, all carved out of one main buffer that lives for the whole run. A client is
// named by a four-character id; game code binds an xSerial cursor to a client and packs
// values into it bit by bit. The main buffer is both the current game's progress and the
// image that a save writes out.
#pragma once

#include "core/save/xSaveGame.h"

#include <cstdint>

class xSerial;

// One row of the start-up size table; a table ends at the row whose id is 0.
struct st_SERIAL_PERCID_SIZE {
    uint32_t id;
    int32_t size;
};

// One client record. Unclaimed records have id 0.
struct st_SERIAL_CLIENTINFO {
    uint32_t id;
    // The client's first byte inside the main buffer.
    uint8_t* buffer;
    // Byte offset of that buffer in the main buffer.
    int32_t offset;
    // Bytes; always a multiple of 4.
    int32_t size;
};

// Size of a client that is not in the start-up table.
constexpr int32_t XSERIAL_DEFAULT_CLIENT_SIZE = 400;

// Reference counted: the first call builds the state from `count` client records and the
// size table; every call returns the new count.
int xSerialStartup(int count, const st_SERIAL_PERCID_SIZE* table);
// Counts down and returns the count; frees nothing.
int xSerialShutdown();
// Zero-fills the main buffer; the client records stay as they are.
void xSerialWipeMainBuffer();
// The main buffer (every client's bits, as the last save wrote them) and its size in bytes;
// null and 0 before start-up.
const uint8_t* xSerialMainBuffer(int32_t* size);
// Calls `callback` once per claimed client, in ascending id order, with a freshly bound
// cursor; stops after the first call that returns 0.
void xSerialTraverse(int (*callback)(uint32_t id, xSerial* cursor));

// Orders the id table: -1, 0 or 1 by unsigned id. `key` points at an id.
int xSER_ord_test(const void* key, void* record);
int xSER_ord_compare(void* a, void* b);

// Registers the serialiser's clients with a save-game session: save clients in mode 11,
// load clients in mode 10, nothing otherwise. Returns 1.
int xSerial_svgame_register(st_XSAVEGAME_DATA* session, en_SAVEGAME_MODE mode);

// The save-game engine's callbacks for the serialiser's blocks; every one returns 1.
int xSER_xsgclt_svinfo_ver(void* data, st_XSAVEGAME_DATA* session, int* firstSize,
                           int* reservedSize);
int xSER_xsgclt_svproc_ver(void* data, st_XSAVEGAME_DATA* session, st_XSAVEGAME_WRITECONTEXT* ctx);
int xSER_xsgclt_svinfo_clt(void* data, st_XSAVEGAME_DATA* session, int* firstSize,
                           int* reservedSize);
int xSER_xsgclt_svproc_clt(void* data, st_XSAVEGAME_DATA* session, st_XSAVEGAME_WRITECONTEXT* ctx);
int xSER_xsgclt_svinfo_fill(void* data, st_XSAVEGAME_DATA* session, int* firstSize,
                            int* reservedSize);
int xSER_xsgclt_svproc_fill(void* data, st_XSAVEGAME_DATA* session, st_XSAVEGAME_WRITECONTEXT* ctx);
int xSER_xsgclt_ldproc_ver(void* data, st_XSAVEGAME_DATA* session, st_XSAVEGAME_READCONTEXT* ctx,
                           uint32_t id, int usedSize);
int xSER_xsgclt_ldproc_clt(void* data, st_XSAVEGAME_DATA* session, st_XSAVEGAME_READCONTEXT* ctx,
                           uint32_t id, int usedSize);
int xSER_xsgclt_ldproc_fill(void* data, st_XSAVEGAME_DATA* session, st_XSAVEGAME_READCONTEXT* ctx,
                            uint32_t id, int usedSize);

// A cursor on one client's bits. Values are packed in the order written and read back in
// the same order. Bit n of a client is bit (n mod 32) of its word (n div 32); the words are
// kept most significant byte first, as the console held them, so the buffer can be saved
// byte for byte. Every access past the client's end sets `overflow`: writes drop the bit,
// reads give 0; the requested bit count is still returned. A cursor that is not bound to
// a client (or that no record could be found for) behaves as a client of size 0.
class xSerial {
  public:
    uint32_t clientId = 0;
    int32_t baseOffset = 0;
    st_SERIAL_CLIENTINFO* client = nullptr;
    int32_t overflow = 0;
    int32_t wordIndex = 0;
    int32_t bitIndex = 0;
    int32_t bitsUsed = 0;

    // Binds the cursor to the client (claiming a record for a new id) and rewinds it.
    void setClient(uint32_t id);

    // count > 0: count elements of elementSize bytes, in memory order, each byte from its
    // least significant bit up. count < 0: -count bits of consecutive 32-bit words, each
    // from bit 0 up. count 0: nothing. Returns the number of bits requested.
    int Write(const char* data, int elementSize, int count);
    // The same bits back; destination bits outside the moved ones keep their values.
    int Read(char* data, int elementSize, int count);

    // The typed forms move a value's bytes most significant first, as the console did, so
    // the stored form does not depend on this machine's byte order.
    int Write(float v);
    int Write(unsigned int v);
    int Write(int v);
    int Write(short v);
    int Write(unsigned char v);
    // Bit 0 of `bit`.
    int Write_b1(int bit);
    // The n low bits of value.
    int Write_bn(unsigned int value, int n);

    int Read(float* v);
    int Read(unsigned int* v);
    int Read(int* v);
    int Read(short* v);
    int Read(unsigned char* v);
    // Into bit 0 only.
    int Read_b1(unsigned int* bit);
    int Read_b1(int* bit);
    // Into the n low bits only.
    int Read_bn(unsigned int* value, int n);
};
