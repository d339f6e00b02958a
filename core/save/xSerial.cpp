/*
 * Keeps every save client's progress bits in one main buffer, split into one fixed-size record per
 * four-character id, and moves bits in and out through xSerial cursors. initBuffers lays out the
 * records once per start-up: rows of the size table first, then default records that claimClient
 * hands to new ids on first use, with the sorted id table tracking every claimed record. Cursors
 * locate their bits through the record that setClient binds, so the state must be started before
 * any cursor is bound. For a save, xSerial_svgame_register adds a version block, one block per
 * claimed client and a filler block to the session. For a load, the version block's flag decides
 * whether client blocks are copied back into the main buffer.
 */
#include "core/save/xSerial.h"

#include "core/mem/xMemMgr.h"
#include "core/mem/xOrdArray.h"
#include "core/util/xEndian.h"
#include "core/util/xUtil.h"
#include "host/os/hostOS.h"

#include <cstddef>
#include <cstring>

namespace {

// Set by xSER_xsgclt_ldproc_ver when the version block does not hold 1; the client and filler load
// callbacks then read nothing.
constexpr uint32_t kForeignSave = 0x1;

// The one instance, sState: records in `pool` point into `mainBuffer`, and nextFree is the first
// default record not yet given an id.
struct st_SERIAL_STATE {
    // Bit 0: the save being loaded was not written by this program (its version block).
    uint32_t flags;
    uint8_t* mainBuffer;
    int32_t mainBufferSize;
    st_SERIAL_CLIENTINFO* pool;
    int32_t poolCount;
    st_SERIAL_CLIENTINFO* nextFree;
    // Claimed records, in ascending id order.
    st_XORDEREDARRAY idTable;
};

st_SERIAL_STATE sState;
int sStartupCount = 0;
// Single-bit masks and their complements per bit index, filled by initBuffers before any cursor
// runs.
uint32_t sBitSet[32];
uint32_t sBitClear[32];

// The serialiser's memory is taken once, at start-up, from the active level and kept for
// the whole run (zero-filled, null when there is no room).
void* serialAlloc(size_t size) {
    return xMemAlloc(gActiveHeap, static_cast<unsigned int>(size), 0);
}

// A new boot lays memory out afresh: the blocks of the last one are gone.
void forgetState() {
    std::memset(&sState, 0, sizeof(sState));
    sStartupCount = 0;
}
// The bool exists only so that forgetState is registered with the host's power-on hooks during
// static initialisation.
const bool sPowerOnHooked = hostAddPowerOnHook(forgetState);

// Client words are kept most significant byte first, whatever this machine's order, so the
// buffer is the console's image byte for byte.
uint32_t loadWord(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

void storeWord(uint8_t* p, uint32_t w) {
    p[0] = static_cast<uint8_t>(w >> 24);
    p[1] = static_cast<uint8_t>(w >> 16);
    p[2] = static_cast<uint8_t>(w >> 8);
    p[3] = static_cast<uint8_t>(w);
}

// Example: count 4 with table {A,10},{B,6},{0,0} gives rows 2, rowBytes 12+8 = 20 and total 20 + 2
// x 400 = 820; A sits at 0, B at 12, and the defaults at 20 and 420.
void initBuffers(int count, const st_SERIAL_PERCID_SIZE* table) {
    // A rebuild after the last shutdown starts from nothing; level memory is not given back
    // block by block, so the id table's slots are reused when they are large enough.
    st_XORDEREDARRAY keptTable = sState.idTable;
    std::memset(&sState, 0, sizeof(sState));

    // The masks are filled before the count check, so they are set even when no records are built.
    for (int i = 0; i < 32; i++) {
        sBitSet[i] = 1u << i;
        sBitClear[i] = ~sBitSet[i];
    }
    // With no records the pool stays null, so claimClient fails and every cursor acts as a client
    // of size 0.
    if (count < 1)
        return;

    if (keptTable.list != nullptr && keptTable.max >= count) {
        sState.idTable = keptTable;
        XOrdReset(&sState.idTable);
    } else {
        XOrdInit(&sState.idTable, count, 0);
    }
    sState.pool = static_cast<st_SERIAL_CLIENTINFO*>(
        serialAlloc(sizeof(st_SERIAL_CLIENTINFO) * static_cast<size_t>(count)));
    // Without a pool poolCount stays 0 and every claim fails; the id table is left empty.
    if (sState.pool == nullptr)
        return;

    int rows = 0;
    int64_t rowBytes = 0;
    if (table != nullptr) {
        // The table ends at its id-0 row or at `count` rows, whichever comes first; a negative
        // size counts as 0.
        for (; rows < count && table[rows].id != 0; rows++) {
            int32_t size = table[rows].size > 0 ? table[rows].size : 0;
            rowBytes += (size + 3) & ~3;
        }
    }
    // Summed in 64 bits so a large table cannot overflow before the single allocation.
    int64_t total = rowBytes + static_cast<int64_t>(count - rows) * XSERIAL_DEFAULT_CLIENT_SIZE;
    sState.mainBuffer = static_cast<uint8_t*>(serialAlloc(static_cast<size_t>(total)));
    if (sState.mainBuffer == nullptr) {
        // Dropping the pool makes every later claim fail rather than point into a buffer that does
        // not exist.
        sState.pool = nullptr;
        return;
    }
    sState.mainBufferSize = static_cast<int32_t>(total);
    sState.poolCount = count;

    int32_t offset = 0;
    // Table rows are claimed at once, so they are saved even if no cursor ever touches them.
    for (int i = 0; i < rows; i++) {
        st_SERIAL_CLIENTINFO* rec = &sState.pool[i];
        int32_t size = table[i].size > 0 ? table[i].size : 0;
        rec->id = table[i].id;
        rec->size = (size + 3) & ~3;
        rec->offset = offset;
        rec->buffer = sState.mainBuffer + offset;
        offset += rec->size;
        XOrdAppend(&sState.idTable, rec);
    }
    // Table rows are appended out of order and sorted once; claimClient's XOrdInsert keeps the
    // order after that.
    XOrdSort(&sState.idTable, xSER_ord_compare);

    // Default records keep id 0 until claimClient gives them one; each one takes 400 bytes.
    for (int i = rows; i < count; i++) {
        st_SERIAL_CLIENTINFO* rec = &sState.pool[i];
        rec->id = 0;
        rec->size = XSERIAL_DEFAULT_CLIENT_SIZE;
        rec->offset = offset;
        rec->buffer = sState.mainBuffer + offset;
        offset += rec->size;
    }
    sState.nextFree = sState.pool + rows;
}

// The record of a client id, claiming the next default record for a new one. Null before
// start-up and once every record is claimed: a cursor bound to nothing then drops what it
// is given, rather than sharing another client's bits.
st_SERIAL_CLIENTINFO* claimClient(uint32_t id) {
    if (sState.pool == nullptr)
        return nullptr;
    int i = XOrdLookup(&sState.idTable, &id, xSER_ord_test);
    // A known id always gets back the same record, so rebinding a cursor reaches the same bits.
    if (i >= 0)
        return static_cast<st_SERIAL_CLIENTINFO*>(sState.idTable.list[i]);
    if (sState.nextFree >= sState.pool + sState.poolCount)
        return nullptr;
    st_SERIAL_CLIENTINFO* rec = sState.nextFree++;
    rec->id = id;
    // Inserted in order, so the id table stays sorted for lookups and for xSerialTraverse.
    XOrdInsert(&sState.idTable, rec, xSER_ord_compare);
    return rec;
}

// Bytes of every claimed record, table rows and claimed defaults alike; the save's filler block
// covers the rest of the main buffer.
int32_t claimedBytes() {
    int32_t sum = 0;
    for (int i = 0; i < sState.idTable.cnt; i++)
        sum += static_cast<st_SERIAL_CLIENTINFO*>(sState.idTable.list[i])->size;
    return sum;
}

} // namespace

int xSerialStartup(int count, const st_SERIAL_PERCID_SIZE* table) {
    // Only the first start builds the state; later calls ignore `count` and `table`. Starting
    // again after the count reached 0 builds new records and a new zeroed main buffer.
    if (sStartupCount++ == 0)
        initBuffers(count, table);
    return sStartupCount;
}

int xSerialShutdown() {
    if (sStartupCount > 0)
        sStartupCount--;
    return sStartupCount;
}

void xSerialWipeMainBuffer() {
    if (sState.mainBuffer != nullptr)
        std::memset(sState.mainBuffer, 0, static_cast<size_t>(sState.mainBufferSize));
}

const uint8_t* xSerialMainBuffer(int32_t* size) {
    if (size)
        *size = sState.mainBuffer ? sState.mainBufferSize : 0;
    return sState.mainBuffer;
}

void xSerialTraverse(int (*callback)(uint32_t id, xSerial* cursor)) {
    for (int i = 0; i < sState.idTable.cnt; i++) {
        uint32_t id = static_cast<st_SERIAL_CLIENTINFO*>(sState.idTable.list[i])->id;
        xSerial cursor;
        // Every id in the table is already claimed, so setClient only finds the record and rewinds
        // the cursor.
        cursor.setClient(id);
        if (callback(id, &cursor) == 0)
            break;
    }
}

int xSER_ord_test(const void* key, void* record) {
    uint32_t a = *static_cast<const uint32_t*>(key);
    uint32_t b = static_cast<st_SERIAL_CLIENTINFO*>(record)->id;
    return a < b ? -1 : (a > b ? 1 : 0);
}

int xSER_ord_compare(void* a, void* b) {
    return xSER_ord_test(&static_cast<st_SERIAL_CLIENTINFO*>(a)->id, b);
}

// ---- Cursor ----

void xSerial::setClient(uint32_t id) {
    // Every counter is reset, so a rebound cursor starts again at the client's bit 0.
    clientId = id;
    client = claimClient(id);
    baseOffset = client ? client->offset : 0;
    overflow = 0;
    wordIndex = 0;
    bitIndex = 0;
    bitsUsed = 0;
}

namespace {

bool bitFits(const xSerial* s) {
    // Compared in 64 bits so size x 8 cannot overflow; a 12-byte client takes bitsUsed 0..95, and
    // bit 96 sets overflow.
    return s->client != nullptr &&
           static_cast<int64_t>(s->bitsUsed) + 1 <= static_cast<int64_t>(s->client->size) * 8;
}

void advance(xSerial* s) {
    // Bit indices run 0..31 inside a word, then move on to the next 4 bytes.
    if (++s->bitIndex == 32) {
        s->bitIndex = 0;
        s->wordIndex++;
    }
    s->bitsUsed++;
}

void putBit(xSerial* s, uint32_t bit) {
    if (!bitFits(s)) {
        s->overflow = 1;
        return;
    }
    // Read-modify-write of one big-endian word: only the addressed bit changes. With wordIndex 1
    // and bitIndex 3, bit 3 of byte 7 is set or cleared.
    uint8_t* p = s->client->buffer + static_cast<ptrdiff_t>(s->wordIndex) * 4;
    uint32_t w = loadWord(p) & sBitClear[s->bitIndex];
    if (bit)
        w |= sBitSet[s->bitIndex];
    storeWord(p, w);
    advance(s);
}

uint32_t getBit(xSerial* s) {
    if (!bitFits(s)) {
        s->overflow = 1;
        return 0;
    }
    const uint8_t* p = s->client->buffer + static_cast<ptrdiff_t>(s->wordIndex) * 4;
    uint32_t bit = (loadWord(p) & sBitSet[s->bitIndex]) != 0 ? 1u : 0u;
    advance(s);
    return bit;
}

// Requested bits of a call: bytes x 8 in byte mode, -count in word mode.
int64_t requestedBits(int elementSize, int count) {
    // Example: elementSize 4 and count 2 give 64 bits; count -5 gives 5 bits.
    if (count > 0)
        return static_cast<int64_t>(count) * elementSize * 8;
    return -static_cast<int64_t>(count);
}

} // namespace

int xSerial::Write(const char* data, int elementSize, int count) {
    if (count == 0)
        return 0;
    int64_t n = requestedBits(elementSize, count);
    if (count > 0) {
        const uint8_t* src = reinterpret_cast<const uint8_t*>(data);
        for (int64_t k = 0; k < n; k++)
            putBit(this, (src[k / 8] >> (k % 8)) & 1u);
    } else {
        for (int64_t k = 0; k < n; k++) {
            uint32_t w;
            // memcpy reads the caller's word in host order, so in word mode a value's bit 0 is its
            // numeric low bit.
            std::memcpy(&w, data + (k / 32) * 4, sizeof(w));
            putBit(this, (w >> (k % 32)) & 1u);
        }
    }
    // Returned whether or not the bits fit; callers check `overflow` to learn of a drop.
    return static_cast<int>(n);
}

int xSerial::Read(char* data, int elementSize, int count) {
    if (count == 0)
        return 0;
    int64_t n = requestedBits(elementSize, count);
    if (count > 0) {
        uint8_t* dst = reinterpret_cast<uint8_t*>(data);
        for (int64_t k = 0; k < n; k++) {
            // Each destination bit is either set or cleared, so bits the call does not move stay
            // as they were.
            uint8_t mask = static_cast<uint8_t>(1u << (k % 8));
            if (getBit(this))
                dst[k / 8] |= mask;
            else
                dst[k / 8] &= static_cast<uint8_t>(~mask);
        }
    } else {
        for (int64_t k = 0; k < n; k++) {
            char* word = data + (k / 32) * 4;
            uint32_t w;
            std::memcpy(&w, word, sizeof(w));
            if (getBit(this))
                w |= sBitSet[k % 32];
            else
                w &= sBitClear[k % 32];
            std::memcpy(word, &w, sizeof(w));
        }
    }
    return static_cast<int>(n);
}

namespace {

// Typed values travel as their big-endian bytes, the order they had in the console's memory.
template <typename T> int writeValue(xSerial* s, T v) {
    // be<T> holds the value's bytes most significant first, and these go out in that order as one
    // element.
    be<T> bytes;
    bytes = v;
    return s->Write(reinterpret_cast<const char*>(bytes.bytes), static_cast<int>(sizeof(T)), 1);
}

template <typename T> int readValue(xSerial* s, T* v) {
    be<T> bytes;
    bytes = *v;
    int n = s->Read(reinterpret_cast<char*>(bytes.bytes), static_cast<int>(sizeof(T)), 1);
    *v = bytes;
    return n;
}

// Word mode moves whole 32-bit words; more than one word's bits would run past the value.
int clampBitCount(int n) {
    return n < 0 ? 0 : (n > 32 ? 32 : n);
}

} // namespace

int xSerial::Write(float v) {
    return writeValue(this, v);
}
int xSerial::Write(unsigned int v) {
    return writeValue(this, static_cast<uint32_t>(v));
}
int xSerial::Write(int v) {
    return writeValue(this, static_cast<int32_t>(v));
}
int xSerial::Write(short v) {
    return writeValue(this, static_cast<int16_t>(v));
}
int xSerial::Write(unsigned char v) {
    // One byte needs no byte-order handling.
    return Write(reinterpret_cast<const char*>(&v), 1, 1);
}

int xSerial::Write_b1(int bit) {
    uint32_t w = static_cast<uint32_t>(bit);
    // Word mode with -1 moves only the numeric bit 0 of `w`.
    return Write(reinterpret_cast<const char*>(&w), 4, -1);
}

int xSerial::Write_bn(unsigned int value, int n) {
    uint32_t w = value;
    // Example: value 0x2D with n 4 stores the bits 1, 0, 1, 1 (bit 0 first); an n above 32 moves
    // only 32 bits.
    return Write(reinterpret_cast<const char*>(&w), 4, -clampBitCount(n));
}

int xSerial::Read(float* v) {
    return readValue(this, v);
}
int xSerial::Read(unsigned int* v) {
    // Passed through a fixed-width copy so readValue works on exactly 4 bytes.
    uint32_t u = *v;
    int n = readValue(this, &u);
    *v = u;
    return n;
}
int xSerial::Read(int* v) {
    int32_t i = *v;
    int n = readValue(this, &i);
    *v = i;
    return n;
}
int xSerial::Read(short* v) {
    int16_t s = *v;
    int n = readValue(this, &s);
    *v = s;
    return n;
}
int xSerial::Read(unsigned char* v) {
    return Read(reinterpret_cast<char*>(v), 1, 1);
}

int xSerial::Read_b1(unsigned int* bit) {
    uint32_t w = *bit;
    // Only bit 0 of `w` is replaced, so the higher bits of *bit come back unchanged.
    int n = Read(reinterpret_cast<char*>(&w), 4, -1);
    *bit = w;
    return n;
}

int xSerial::Read_b1(int* bit) {
    uint32_t w = static_cast<uint32_t>(*bit);
    int n = Read(reinterpret_cast<char*>(&w), 4, -1);
    *bit = static_cast<int>(w);
    return n;
}

int xSerial::Read_bn(unsigned int* value, int n) {
    uint32_t w = *value;
    int bits = Read(reinterpret_cast<char*>(&w), 4, -clampBitCount(n));
    *value = w;
    return bits;
}

// ---- Save-game clients ----

int xSER_xsgclt_svinfo_ver(void*, st_XSAVEGAME_DATA*, int* firstSize, int* reservedSize) {
    *firstSize = 4;
    *reservedSize = 4;
    return 1;
}

int xSER_xsgclt_svproc_ver(void*, st_XSAVEGAME_DATA* session, st_XSAVEGAME_WRITECONTEXT* ctx) {
    be<int32_t> version;
    version = 1;
    // The version goes out as 4 big-endian bytes, the form xSER_xsgclt_ldproc_ver checks.
    xSGWriteData(session, ctx, reinterpret_cast<const char*>(version.bytes), 4, 1);
    return 1;
}

int xSER_xsgclt_svinfo_clt(void* data, st_XSAVEGAME_DATA*, int* firstSize, int* reservedSize) {
    // `data` is the record pointer that xSerial_svgame_register passed for this id.
    const st_SERIAL_CLIENTINFO* rec = static_cast<const st_SERIAL_CLIENTINFO*>(data);
    *firstSize = rec->size;
    *reservedSize = rec->size;
    return 1;
}

int xSER_xsgclt_svproc_clt(void* data, st_XSAVEGAME_DATA* session, st_XSAVEGAME_WRITECONTEXT* ctx) {
    // The id is looked up again, which returns the record already claimed for it.
    st_SERIAL_CLIENTINFO* rec = claimClient(static_cast<st_SERIAL_CLIENTINFO*>(data)->id);
    if (rec != nullptr)
        xSGWriteData(session, ctx, reinterpret_cast<const char*>(rec->buffer), 1, rec->size);
    return 1;
}

int xSER_xsgclt_svinfo_fill(void*, st_XSAVEGAME_DATA*, int* firstSize, int* reservedSize) {
    // The filler reserves the unclaimed rest of the main buffer plus its 8 written bytes; with an
    // 820-byte buffer and 420 bytes claimed this is 408.
    int32_t size = sState.mainBufferSize - claimedBytes() + 8;
    *firstSize = size;
    *reservedSize = size;
    return 1;
}

int xSER_xsgclt_svproc_fill(void*, st_XSAVEGAME_DATA* session, st_XSAVEGAME_WRITECONTEXT* ctx) {
    // These 8 bytes are the ones counted by the +8 above.
    xSGWriteData(session, ctx, "Vortanex", 1, 8);
    return 1;
}

int xSER_xsgclt_ldproc_ver(void*, st_XSAVEGAME_DATA* session, st_XSAVEGAME_READCONTEXT* ctx,
                           uint32_t, int) {
    // A version block that cannot be read at all counts as a save of another program.
    be<int32_t> version;
    version = 0;
    xSGReadData(session, ctx, reinterpret_cast<char*>(version.bytes), 4, 1);
    // Any value but 1, including a read that was refused, marks the whole save as foreign.
    if (version.get() != 1)
        sState.flags |= kForeignSave;
    return 1;
}

int xSER_xsgclt_ldproc_clt(void*, st_XSAVEGAME_DATA* session, st_XSAVEGAME_READCONTEXT* ctx,
                           uint32_t id, int) {
    // A foreign save leaves every client's bits as they were before the load.
    if (sState.flags & kForeignSave)
        return 1;
    // The client's own size is asked for, not the block's: the engine refuses a read larger
    // than the block holds, so a short block leaves the client as it was.
    st_SERIAL_CLIENTINFO* rec = claimClient(id);
    // An id that is stored in the save but not yet known here claims a free default record; once
    // none is left, its block is skipped.
    if (rec != nullptr)
        xSGReadData(session, ctx, reinterpret_cast<char*>(rec->buffer), 1, rec->size);
    return 1;
}

int xSER_xsgclt_ldproc_fill(void*, st_XSAVEGAME_DATA* session, st_XSAVEGAME_READCONTEXT* ctx,
                            uint32_t, int) {
    if (sState.flags & kForeignSave)
        return 1;
    char filler[8];
    // The filler is consumed without checking its contents.
    xSGReadData(session, ctx, filler, 1, 8);
    return 1;
}

int xSerial_svgame_register(st_XSAVEGAME_DATA* session, en_SAVEGAME_MODE mode) {
    if (mode == XSG_MODE_SAVE) {
        // Cleared at each registration, so a foreign flag left by an earlier load does not carry
        // over.
        sState.flags &= ~kForeignSave;
        // The version block is added before the client blocks, so a load reads the version before
        // any client data.
        xSGAddSaveClient(session, xFourCC('S', 'V', 'I', 'D'), &sState, xSER_xsgclt_svinfo_ver,
                         xSER_xsgclt_svproc_ver);
        for (int i = 0; i < sState.idTable.cnt; i++) {
            st_SERIAL_CLIENTINFO* rec = static_cast<st_SERIAL_CLIENTINFO*>(sState.idTable.list[i]);
            // Clients are added in ascending id order, as the id table holds them.
            xSGAddSaveClient(session, rec->id, rec, xSER_xsgclt_svinfo_clt, xSER_xsgclt_svproc_clt);
        }
        xSGAddSaveClient(session, xFourCC('S', 'F', 'I', 'L'), &sState, xSER_xsgclt_svinfo_fill,
                         xSER_xsgclt_svproc_fill);
    } else if (mode == XSG_MODE_LOAD) {
        sState.flags &= ~kForeignSave;
        xSGAddLoadClient(session, xFourCC('S', 'V', 'I', 'D'), &sState, xSER_xsgclt_ldproc_ver);
        // Id 0 makes this the catch-all client, so every stored client block reaches it without
        // per-id registration.
        xSGAddLoadClient(session, 0, &sState, xSER_xsgclt_ldproc_clt);
        xSGAddLoadClient(session, xFourCC('S', 'F', 'I', 'L'), &sState, xSER_xsgclt_ldproc_fill);
    }
    return 1;
}
