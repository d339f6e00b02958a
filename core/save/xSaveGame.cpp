/*
 * Runs one save or load of a game file through a single static session that callers open with
 * xSGInit, fill with clients, then drive through xSGSetup, xSGProcess, xSGAsyncStatus, xSGWrapup
 * and xSGDone in that order. On save, each client's info callback sizes its block, a temp buffer
 * is allocated, and a container is built and handed to the card layer. The container is a 16-byte
 * header (magic, version 1, size, CRC) followed by blocks of id, reserved size R, used size U, the
 * client's bytes and fill. On load, the file is read into a temp buffer, checked, and its blocks
 * are routed by id to load clients or to a catch-all. Once set, the failed flag sticks until
 * xSGDone, and most later calls then do nothing. Target and slot queries read each slot's leader
 * record into a shared cache, and a separate autosave cache watches one card.
 */
#include "core/save/xSaveGame.h"

#include "core/pack/xST.h"
#include "core/snd/xSndMgr.h"
#include "core/util/xEndian.h"
#include "core/util/xUtil.h"
#include "host/os/hostOS.h"
#include "platform/mem/iMemMgr.h"
#include "platform/save/iSaveGame.h"

#include <cstdio>
#include <cstring>

// ---- The session ---------------------------------------------------------------------------

namespace {

// Any nonzero flags marks the session as open, so xSGInit refuses a second one. kFlagFailed is
// only cleared by the memset in xSGDone or in forgetState.
constexpr uint32_t kFlagInit = 1u << 0;
constexpr uint32_t kFlagLoadClient = 1u << 1;
constexpr uint32_t kFlagSaveClient = 1u << 2;
constexpr uint32_t kFlagSetup = 1u << 3;
constexpr uint32_t kFlagProcessed = 1u << 4;
constexpr uint32_t kFlagFailed = 1u << 30;

constexpr uint32_t kMagic = xFourCC('G', 'D', 'A', 'T');
constexpr uint32_t kLeaderId = xFourCC('L', 'E', 'D', 'R');
// The file header holds four big-endian words: magic, version, size and CRC. Each block header
// holds three: id, reserved size R and used size U.
constexpr int32_t kHeaderBytes = 16;
constexpr int32_t kBlockHeaderBytes = 12;
// Both the leader's first size and its reserved size are this value, so the leader block's data
// area is this many bytes long.
constexpr int32_t kLeaderReserved = 256;
constexpr char kLeaderTag[] = "--TakeMeToYourLeader--"; // 22 characters, no terminator kept
// Pads each block from the bytes its client actually wrote up to its reserved size.
constexpr uint8_t kFill = 0xBF;
// Written into every size and CRC field as a placeholder, then overwritten once the real value is
// known.
const char kUnpatched[4] = {'3', '3', '3', '3'};

// Holds one registered client. On save, usedSizeAt and reservedSizeAt point into the save buffer
// at this client's U and R words, which are patched after its write callback returns. On load,
// rctx is filled during the block scan.
struct st_XSAVEGAME_CLIENT {
    uint32_t id;
    xSGSaveInfoCB info;
    xSGSaveWriteCB write;
    xSGLoadCB load;
    void* data;
    // Save side.
    int32_t firstSize;
    int32_t reservedSize;
    st_XSAVEGAME_WRITECONTEXT wctx;
    char* usedSizeAt;
    char* reservedSizeAt;
    // Load side.
    st_XSAVEGAME_READCONTEXT rctx;
};

} // namespace

struct st_XSAVEGAME_DATA {
    en_SAVEGAME_MODE mode;
    uint32_t flags;
    int32_t gameSlot;
    char label[64];
    int32_t progress;
    int64_t value;
    int32_t thumbIndex;

    // writePos advances through saveBuffer. sizeFieldAt and crcFieldAt point at the header words
    // that processSave patches at the end.
    char* saveBuffer;
    int32_t saveBufferSize;
    char* writePos;
    char* sizeFieldAt;
    char* crcFieldAt;
    int32_t bytesWritten;
    uint32_t saveCrc;
    // Set to 1 by xSGInit and not changed in this file. It gates the byte counting in
    // xSGWriteData.
    int32_t counting;

    // These are sums over every client with an info callback, added up by sizeClients. They start
    // at zero because the session is zeroed by xSGDone and xSGStartup.
    int32_t totalFirst;
    int32_t totalReserved;
    int32_t totalHeaders;

    int32_t clientCount;
    st_XSAVEGAME_CLIENT clients[XSG_MAX_CLIENTS];

    // Holds the one load client registered with id 0. It receives each block whose id matches no
    // other client.
    int32_t catchAllInUse;
    xSGLoadCB catchAllLoad;
    void* catchAllData;
    st_XSAVEGAME_READCONTEXT catchAllCtx;

    uint32_t loadCrcStored;
    uint32_t loadCrc;
    int32_t loadSize;
    char* loadBuffer;
    int32_t loadBufferSize;
    const char* readPos;
    int32_t bytesRemaining;

    // Card-layer session from iSGSessionBegin. It is ended in xSGDone.
    st_ISGSESSION* card;
};

namespace {

// The only session. xSGInit hands out its address, so only one save or load can be open at a time.
st_XSAVEGAME_DATA sSession;
int sStartups = 0;
void (*sAutoSaveOff)() = nullptr;

// Leader records of the three game slots, filled by selecting a target.
uint8_t sLeaderCache[3][XSG_LEADER_BYTES];
// Storage returned by xSGGameModDate. Each call overwrites it.
char sModDate[32];

XSGAutoData sAutoCache;

void clearLeaderCache() {
    std::memset(sLeaderCache, 0, sizeof sLeaderCache);
}

// Wipes all module state: the session, the startup count, the leader cache and the autosave cache.
void forgetState() {
    std::memset(&sSession, 0, sizeof sSession);
    sStartups = 0;
    clearLeaderCache();
    sAutoCache = XSGAutoData{};
}
// The hook is registered during static initialisation, before any function here runs.
const bool sPowerOnHooked = hostAddPowerOnHook(forgetState);

bool usable(const st_XSAVEGAME_DATA* s) {
    return s != nullptr && (s->flags & kFlagInit) != 0 && (s->flags & kFlagFailed) == 0;
}

void fail(st_XSAVEGAME_DATA* s) {
    if (s != nullptr)
        s->flags |= kFlagFailed;
}

// Writes most significant byte first. For example, 0x12345678 becomes bytes 12 34 56 78, and
// getBE32 reads them back to the same value.
void putBE32(char* at, uint32_t v) {
    for (int i = 0; i < 4; i++)
        at[i] = static_cast<char>(v >> (24 - 8 * i));
}
uint32_t getBE32(const char* at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++)
        v = (v << 8) | static_cast<uint8_t>(at[i]);
    return v;
}

const char* slotFileName(int gameSlot) {
    return iSGMakeName(ISG_NGTYP_GAMEFILE, nullptr, gameSlot);
}

// ---- The leader client ----

int leaderInfo(void*, st_XSAVEGAME_DATA*, int* firstSize, int* reservedSize) {
    *firstSize = kLeaderReserved;
    *reservedSize = kLeaderReserved;
    return 1;
}

// Builds the record at fixed offsets: the label at 0 (terminated by byte 63), progress at 64,
// value's high word at 72 and low word at 76, and thumbIndex's low byte at 80. Bytes 68–71 stay
// zero. The 22-byte tag follows with no terminator. xSGTgtSelect reads this record at file offset
// 28, right after the two headers, because xSGInit registers the leader before any other client,
// so its block comes first.
int leaderWrite(void*, st_XSAVEGAME_DATA* s, st_XSAVEGAME_WRITECONTEXT* ctx) {
    char rec[XSG_LEADER_BYTES];
    std::memset(rec, 0, sizeof rec);
    std::strncpy(rec, s->label, 64);
    rec[63] = '\0';
    putBE32(rec + 64, static_cast<uint32_t>(s->progress));
    // For example, value 0x0000000100000002 is stored as 00 00 00 01 at 72 and 00 00 00 02 at 76.
    putBE32(rec + 72, static_cast<uint32_t>(static_cast<uint64_t>(s->value) >> 32));
    putBE32(rec + 76, static_cast<uint32_t>(s->value));
    rec[80] = static_cast<char>(s->thumbIndex & 0xFF);
    int ok = xSGWriteData(s, ctx, rec, 1, XSG_LEADER_BYTES);
    // The tag is written even when the record write failed, because the call is the left operand
    // of the && and is always evaluated. The result is 1 only if both writes succeeded.
    ok = xSGWriteData(s, ctx, kLeaderTag, 1, 22) != 0 && ok != 0;
    return ok ? 1 : 0;
}

// Reads the record and tag out of its block and discards them. It returns 1 whatever the reads
// returned, so the leader block never fails a load.
int leaderLoad(void*, st_XSAVEGAME_DATA* s, st_XSAVEGAME_READCONTEXT* ctx, uint32_t, int) {
    char rec[XSG_LEADER_BYTES];
    char tag[22];
    xSGReadData(s, ctx, rec, 1, XSG_LEADER_BYTES);
    xSGReadData(s, ctx, tag, 1, 22);
    return 1;
}

// The card session's change callback: a pulled card ends the autosave cache's validity.
void cbCardChanged(void*, en_CHGCODE code) {
    // Clearing bit 0 is what makes XSGAutoData::IsValid report 0 afterwards.
    if (code == 1 || code == 2)
        sAutoCache.flags &= ~1u;
}

// Forwards to the hook set by xSGSetAutoSaveOffHook. With no hook set, it does nothing.
void autoSaveOff() {
    if (sAutoSaveOff != nullptr)
        sAutoSaveOff();
}

} // namespace

// Only the first of nested calls sets up the utilities and the card layer and zeroes the session.
// The autosave cache reset and iSGAutoSave_Startup run on every call. Returns the new nesting
// count.
int xSGStartup() {
    if (sStartups++ == 0) {
        xUtilStartup();
        // The card layer keeps the sound fed during long transfers, stamps files with the
        // game code of the localisation and clears the autosave flag when the watched card
        // is gone.
        iSGSetHooks(iSGHooks{xSndMgrUpdate, xSTGetLocalizationEnum, autoSaveOff});
        iSGStartup();
        std::memset(&sSession, 0, sizeof sSession);
    }
    sAutoCache = XSGAutoData{};
    iSGAutoSave_Startup();
    return sStartups;
}

// A call made while the count is already 0 changes nothing and returns 0. Only the call that
// brings the count to 0 shuts the layers down, in the reverse order of startup.
int xSGShutdown() {
    if (sStartups > 0 && --sStartups == 0) {
        iSGShutdown();
        xUtilShutdown();
    }
    return sStartups;
}

void xSGSetAutoSaveOffHook(void (*fn)()) {
    sAutoSaveOff = fn;
}

// Returns null while a session is open, including a failed one not yet ended by xSGDone. A mode
// that is neither load nor save gets no leader client, and xSGSetup later fails it.
st_XSAVEGAME_DATA* xSGInit(en_SAVEGAME_MODE mode) {
    st_XSAVEGAME_DATA* s = &sSession;
    if (s->flags != 0)
        return nullptr;
    s->mode = mode;
    s->saveCrc = xUtil_crc_init();
    s->loadCrc = xUtil_crc_init();
    s->loadCrcStored = 0;
    s->counting = 1;
    s->flags = kFlagInit;
    s->card = iSGSessionBegin(s, cbCardChanged, 0);
    if (mode == XSG_MODE_LOAD)
        xSGAddLoadClient(s, kLeaderId, s, leaderLoad);
    else if (mode == XSG_MODE_SAVE)
        xSGAddSaveClient(s, kLeaderId, s, leaderInfo, leaderWrite);
    clearLeaderCache();
    return s;
}

namespace {

// The next client entry, or null when the table is full. The registration that would be the
// 128th fails the session but is still kept; none past the table is.
st_XSAVEGAME_CLIENT* nextClient(st_XSAVEGAME_DATA* s) {
    // An unusable session is also failed here, but it still gets an entry. The entry is zeroed, so
    // callbacks that are not set stay null, and sizeClients and writeBlocks skip those clients.
    if (!usable(s) || s->clientCount + 1 >= XSG_MAX_CLIENTS)
        fail(s);
    if (s->clientCount >= XSG_MAX_CLIENTS)
        return nullptr;
    st_XSAVEGAME_CLIENT* c = &s->clients[s->clientCount++];
    std::memset(c, 0, sizeof *c);
    return c;
}

} // namespace

// Ids are not checked for duplicates. Two save clients with one id produce two blocks with that
// id.
void xSGAddSaveClient(st_XSAVEGAME_DATA* s, uint32_t id, void* data, xSGSaveInfoCB info,
                      xSGSaveWriteCB write) {
    if (s == nullptr)
        return;
    st_XSAVEGAME_CLIENT* c = nextClient(s);
    if (c == nullptr)
        return;
    c->id = id;
    c->info = info;
    c->write = write;
    c->data = data;
    s->flags |= kFlagSaveClient;
}

// Id 0 registers the catch-all instead of a table entry. Only the first id-0 registration is kept;
// later ones return without any effect.
void xSGAddLoadClient(st_XSAVEGAME_DATA* s, uint32_t id, void* data, xSGLoadCB load) {
    if (s == nullptr)
        return;
    if (id == 0) {
        // A session that was already unusable is failed, yet the catch-all is still recorded.
        if (!usable(s))
            fail(s);
        if (s->catchAllInUse)
            return;
        s->catchAllInUse = 1;
        s->catchAllLoad = load;
        s->catchAllData = data;
        s->catchAllCtx = st_XSAVEGAME_READCONTEXT{};
        s->flags |= kFlagLoadClient;
        return;
    }
    st_XSAVEGAME_CLIENT* c = nextClient(s);
    if (c == nullptr)
        return;
    c->id = id;
    c->load = load;
    c->data = data;
    s->flags |= kFlagLoadClient;
}

// ---- Setting up ----------------------------------------------------------------------------

namespace {

// Load-only clients have no info callback and are skipped. A refused or negative size stops the
// sizing with false, leaving the totals only partly summed.
bool sizeClients(st_XSAVEGAME_DATA* s) {
    for (int32_t i = 0; i < s->clientCount; i++) {
        st_XSAVEGAME_CLIENT* c = &s->clients[i];
        if (c->info == nullptr)
            continue;
        int first = 0, reserved = 0;
        if (c->info(c->data, s, &first, &reserved) == 0)
            return false;
        if (first < 0 || reserved < 0)
            return false;
        c->firstSize = first;
        c->reservedSize = reserved;
        s->totalFirst += first;
        s->totalReserved += reserved;
        s->totalHeaders += kBlockHeaderBytes;
    }
    return true;
}

} // namespace

// In save mode, the leader fields are stored, then one zeroed temp buffer is allocated for the
// whole container, sized from the reserved sizes. It fails when no client asked for any first
// bytes. In load mode, the arguments are ignored and the buffer is sized to the card file of
// s->gameSlot, as set by xSGGameSet.
int xSGSetup(st_XSAVEGAME_DATA* s, int gameSlot, const char* label, int progress, int64_t value,
             int thumbIndex) {
    if (s == nullptr)
        return 0;
    if (s->mode == XSG_MODE_SAVE) {
        s->gameSlot = gameSlot;
        std::snprintf(s->label, sizeof s->label, "%s", label != nullptr ? label : "");
        s->progress = progress;
        s->value = value;
        s->thumbIndex = thumbIndex;
        if (usable(s) && !sizeClients(s)) {
            s->flags |= kFlagSetup;
            fail(s);
            return 0;
        }
        if (usable(s) && s->totalFirst >= 1) {
            // For example, the leader (256 reserved) plus one client reserving 200 gives 456 + 24
            // + 16 = 496 bytes. The sum is taken in 64 bits and anything above INT32_MAX is
            // refused.
            const int64_t size = int64_t(s->totalReserved) + s->totalHeaders + kHeaderBytes;
            void* block = size <= 0x7FFFFFFF ? iMemPushTemp(static_cast<unsigned>(size)) : nullptr;
            if (block != nullptr) {
                s->saveBuffer = static_cast<char*>(block);
                s->saveBufferSize = static_cast<int32_t>(size);
                std::memset(s->saveBuffer, 0, static_cast<size_t>(size));
                s->writePos = s->saveBuffer;
            } else {
                fail(s);
            }
        } else {
            fail(s);
        }
        s->flags |= kFlagSetup;
        return usable(s) ? 1 : 0;
    }
    if (s->mode == XSG_MODE_LOAD) {
        if (usable(s)) {
            const int32_t size = iSGFileSize(s->card, slotFileName(s->gameSlot));
            // A missing or empty file reports a size below 1, so nothing is allocated and the
            // session fails.
            void* block = size >= 1 ? iMemPushTemp(static_cast<unsigned>(size)) : nullptr;
            if (block != nullptr) {
                s->loadBuffer = static_cast<char*>(block);
                s->loadBufferSize = size;
                std::memset(s->loadBuffer, 0, static_cast<size_t>(size));
            } else {
                fail(s);
            }
        }
        s->flags |= kFlagSetup;
        return usable(s) ? 1 : 0;
    }
    fail(s);
    return 0;
}

// Fills the leader with placeholder values: label "nothing", progress -1, value 0 and thumb 0.
int xSGSetup(st_XSAVEGAME_DATA* s) {
    return xSGSetup(s, 0, "nothing", -1, 0, 0);
}

// ---- Moving bytes --------------------------------------------------------------------------

int xSGWriteData(st_XSAVEGAME_DATA* s, st_XSAVEGAME_WRITECONTEXT* ctx, const char* buffer,
                 int elementSize, int count) {
    // Copies elementSize × count bytes at writePos and returns count, not the byte count. Any
    // rejected write, or a session that has already failed, returns 0.
    if (s == nullptr || (s->flags & kFlagFailed) || elementSize <= 0 || count <= 0)
        return 0;
    // The product is formed in 64 bits so that the bound check below sees the true size.
    const int64_t n = int64_t(elementSize) * count;
    if (s->saveBuffer == nullptr || s->writePos == nullptr) {
        fail(s);
        return 0;
    }
    // Writes never leave the save buffer: past its end the session fails.
    if (int64_t(s->bytesWritten) + n > s->saveBufferSize ||
        (s->writePos - s->saveBuffer) + n > s->saveBufferSize) {
        fail(s);
        return 0;
    }
    std::memcpy(s->writePos, buffer, static_cast<size_t>(n));
    s->writePos += n;
    // Writes made with a null ctx still count in bytesWritten, so the header, block headers and
    // fill all add to the size stored in the file. Only the client's own writes add to its
    // ctx->usedSize, which becomes U.
    if (s->counting) {
        s->bytesWritten += static_cast<int32_t>(n);
        if (ctx != nullptr)
            ctx->usedSize += static_cast<int32_t>(n);
    }
    return count;
}

// Each int goes out as four big-endian bytes. The first failure returns 0, and any earlier values
// stay written.
int xSGWriteData(st_XSAVEGAME_DATA* s, st_XSAVEGAME_WRITECONTEXT* ctx, const int* values,
                 int count) {
    int done = 0;
    for (int i = 0; i < count; i++) {
        char b[4];
        putBE32(b, static_cast<uint32_t>(values[i]));
        if (xSGWriteData(s, ctx, b, 4, 1) == 0)
            return 0;
        done++;
    }
    return done;
}

int xSGWriteData(st_XSAVEGAME_DATA* s, st_XSAVEGAME_WRITECONTEXT* ctx, const float* values,
                 int count) {
    int done = 0;
    for (int i = 0; i < count; i++) {
        be<float> v;
        v.set(values[i]);
        if (xSGWriteData(s, ctx, reinterpret_cast<const char*>(v.bytes), 4, 1) == 0)
            return 0;
        done++;
    }
    return done;
}

// With a ctx, reading is bounded by the block's used bytes. Without one, it is bounded by the end
// of the load buffer. A refused read copies nothing and returns 0. A successful one advances
// readPos whenever it is set and always lowers bytesRemaining, even when reading through a ctx.
int xSGReadData(st_XSAVEGAME_DATA* s, st_XSAVEGAME_READCONTEXT* ctx, char* buffer,
                int elementSize, int count) {
    if (s == nullptr || elementSize <= 0 || count <= 0)
        return 0;
    const int64_t n = int64_t(elementSize) * count;
    const char* from;
    if (ctx != nullptr) {
        if (n > ctx->bytesLeft || ctx->cursor == nullptr)
            return 0;
        from = ctx->cursor;
    } else {
        // Without a block, the session's cursor reads only inside the load buffer.
        if (s->readPos == nullptr || s->loadBuffer == nullptr || s->readPos < s->loadBuffer ||
            n > (s->loadBuffer + s->loadBufferSize) - s->readPos)
            return 0;
        from = s->readPos;
    }
    std::memcpy(buffer, from, static_cast<size_t>(n));
    if (s->readPos != nullptr)
        s->readPos += n;
    s->bytesRemaining -= static_cast<int32_t>(n);
    if (ctx != nullptr) {
        ctx->cursor += n;
        ctx->bytesRead += static_cast<int32_t>(n);
        ctx->bytesLeft -= static_cast<int32_t>(n);
    }
    return count;
}

// Each value is decoded from four big-endian bytes. Without a ctx there is no up-front check, so
// an early stop leaves the earlier values filled.
int xSGReadData(st_XSAVEGAME_DATA* s, st_XSAVEGAME_READCONTEXT* ctx, int* values, int count) {
    if (count <= 0 || values == nullptr)
        return 0;
    // All or nothing, as for bytes.
    if (ctx != nullptr && int64_t(count) * 4 > ctx->bytesLeft)
        return 0;
    for (int i = 0; i < count; i++) {
        char b[4];
        if (xSGReadData(s, ctx, b, 4, 1) == 0)
            return 0;
        values[i] = static_cast<int>(getBE32(b));
    }
    return count;
}

int xSGReadData(st_XSAVEGAME_DATA* s, st_XSAVEGAME_READCONTEXT* ctx, float* values, int count) {
    if (count <= 0 || values == nullptr)
        return 0;
    if (ctx != nullptr && int64_t(count) * 4 > ctx->bytesLeft)
        return 0;
    for (int i = 0; i < count; i++) {
        be<float> v;
        if (xSGReadData(s, ctx, reinterpret_cast<char*>(v.bytes), 4, 1) == 0)
            return 0;
        values[i] = v.get();
    }
    return count;
}

// Gives the string length plus its terminator, rounded up to even. For example, "abc" gives 4 → 4,
// "abcd" gives 5 → 6, and null counts as 1 → 2.
int xSGWriteStrLen(const char* text) {
    const int n = text != nullptr ? static_cast<int>(std::strlen(text)) + 1 : 1;
    return (n + 1) & ~1;
}

// ---- Processing ----------------------------------------------------------------------------

namespace {

// Writes each client's block: id, R and U (patched once written), its bytes, then fill.
bool writeBlocks(st_XSAVEGAME_DATA* s) {
    // Only clients with both an info and a write callback get a block. The write callback is not
    // run once the session has failed.
    for (int32_t i = 0; i < s->clientCount; i++) {
        st_XSAVEGAME_CLIENT* c = &s->clients[i];
        if (c->info == nullptr || c->write == nullptr)
            continue;
        char id[4];
        putBE32(id, c->id);
        xSGWriteData(s, nullptr, id, 1, 4);
        c->reservedSizeAt = s->writePos;
        xSGWriteData(s, nullptr, kUnpatched, 1, 4);
        c->usedSizeAt = s->writePos;
        xSGWriteData(s, nullptr, kUnpatched, 1, 4);
        c->wctx.usedSize = 0;
        const int ok = (s->flags & kFlagFailed) ? 0 : c->write(c->data, s, &c->wctx);
        const char fill = static_cast<char>(kFill);
        // Pads up to R with kFill. For example, R = 256 with 100 bytes written gives 156 fill
        // bytes and a block of 268 bytes. A client writing beyond R runs past the buffer, which is
        // sized from the R values, and the session fails.
        for (int32_t k = c->wctx.usedSize; k < c->reservedSize; k++)
            xSGWriteData(s, nullptr, &fill, 1, 1);
        // Going past firstSize is only reported. It fails nothing.
        if (c->wctx.usedSize > c->firstSize)
            OSReport("save client %08X wrote %d bytes, more than its %d\n", c->id,
                     c->wctx.usedSize, c->firstSize);
        if (!ok || (s->flags & kFlagFailed))
            return false;
        // Patched only after the block is complete, so the sizes are never final while any
        // placeholder is still due.
        putBE32(c->reservedSizeAt, static_cast<uint32_t>(c->reservedSize));
        putBE32(c->usedSizeAt, static_cast<uint32_t>(c->wctx.usedSize));
    }
    return true;
}

// The CRC covers everything from byte 16 to the end of the buffer, so patching the size and CRC
// words afterwards leaves it unchanged. The size word is bytesWritten, which includes the header.
// The result of iSGSaveFile is not checked here.
bool processSave(st_XSAVEGAME_DATA* s) {
    char word[4];
    putBE32(word, kMagic);
    xSGWriteData(s, nullptr, word, 1, 4);
    putBE32(word, 1);
    xSGWriteData(s, nullptr, word, 1, 4);
    s->sizeFieldAt = s->writePos;
    xSGWriteData(s, nullptr, kUnpatched, 1, 4);
    s->crcFieldAt = s->writePos;
    xSGWriteData(s, nullptr, kUnpatched, 1, 4);
    if ((s->flags & kFlagFailed) || !writeBlocks(s))
        return false;
    const uint32_t crc =
        xUtil_crc_update(s->saveCrc, s->saveBuffer + kHeaderBytes, s->saveBufferSize - kHeaderBytes);
    putBE32(s->sizeFieldAt, static_cast<uint32_t>(s->bytesWritten));
    putBE32(s->crcFieldAt, crc);
    char comment[64];
    iSGMakeTimeStamp(comment);
    iSGSaveFile(s->card, slotFileName(s->gameSlot), s->saveBuffer, s->saveBufferSize, 0, comment);
    return true;
}

} // namespace

// Requires xSGSetup to have run on a usable session. A mode with no buffer, or a mode that is
// neither save nor load, fails the session.
int xSGProcess(st_XSAVEGAME_DATA* s) {
    if (s == nullptr)
        return 0;
    if (!usable(s) || !(s->flags & kFlagSetup)) {
        fail(s);
        return 0;
    }
    bool ok = false;
    if (s->mode == XSG_MODE_SAVE) {
        ok = s->saveBuffer != nullptr && processSave(s);
    } else if (s->mode == XSG_MODE_LOAD && s->loadBuffer != nullptr) {
        // As for a save, the card's outcome is xSGAsyncStatus's to tell; a failed read
        // leaves nothing to wrap up.
        ok = true;
        if (!iSGLoadFile(s->card, slotFileName(s->gameSlot), s->loadBuffer, 0)) {
            s->flags |= kFlagProcessed;
            fail(s);
            // The session is failed here, so a later xSGWrapup returns 0.
            return 1;
        }
    }
    s->flags |= kFlagProcessed;
    if (!ok)
        fail(s);
    return ok ? 1 : 0;
}

// Maps the card poll to 1, 2 or 3: poll status 1 gives 2, -1 gives 3, and any other status gives
// 1. Why is set from the card's error code whenever that code is nonzero, whatever the result.
// Message is filled only when the result is 3. Without a session or card, it returns 1 and leaves
// why untouched.
int xSGAsyncStatus(st_XSAVEGAME_DATA* s, int, en_XSG_WHYFAIL* why, char* message) {
    if (message != nullptr)
        message[0] = '\0';
    if (s == nullptr || s->card == nullptr)
        return 1;
    const int32_t status = iSGPollStatus(s->card, nullptr, 0);
    const int result = status == 1 ? 2 : (status == -1 ? 3 : 1);
    const int32_t code = iSGOpError(s->card, nullptr);
    if (code != 0 && why != nullptr) {
        switch (code) {
        case ISG_OPERR_NOCARD: *why = XSG_WHYERR_NOCARD; break;
        case ISG_OPERR_NOROOM:
        case ISG_OPERR_SVNOSPACE: *why = XSG_WHYERR_NOROOM; break;
        case ISG_OPERR_DAMAGE: *why = XSG_WHYERR_DAMAGE; break;
        case ISG_OPERR_SVWRITE: *why = XSG_WHYERR_CARDWRITE; break;
        default: *why = XSG_WHYERR_OTHER; break;
        }
    }
    if (result == 3 && message != nullptr)
        iSGOpError(s->card, message);
    return result;
}

// ---- Wrapping up a load --------------------------------------------------------------------

namespace {

// Every block lies whole inside the container: 12 header bytes, R and U between 0 and what
// is left. Checked before any callback runs, so a bad container reaches none.
bool blocksFit(const char* body, int32_t bytes) {
    // For example, with 300 bytes and a first block of R = 256, 256 ≤ 288 passes, at becomes 268,
    // and the next block may reserve at most 20. U is checked against what is left, not against R.
    int64_t at = 0;
    while (at < bytes) {
        const int64_t left = bytes - at;
        if (left < kBlockHeaderBytes)
            return false;
        const int32_t r = static_cast<int32_t>(getBE32(body + at + 4));
        const int32_t u = static_cast<int32_t>(getBE32(body + at + 8));
        if (r < 0 || u < 0 || r > left - kBlockHeaderBytes || u > left - kBlockHeaderBytes)
            return false;
        at += kBlockHeaderBytes + r;
    }
    return true;
}

// bytesLeft starts at U, so reads through this context reach only the used bytes, never the fill.
void fillReadContext(st_XSAVEGAME_READCONTEXT* ctx, const char* data, int32_t r, int32_t u) {
    ctx->usedSize = u;
    ctx->reservedSize = r;
    ctx->dataStart = data;
    ctx->cursor = data;
    ctx->bytesRead = 0;
    ctx->bytesLeft = u;
}

// Returns -1 for a bad container (short, wrong magic or version, bad size or CRC, or an
// overrunning block), 0 when a client refuses its block, and 1 on success.
int wrapupLoad(st_XSAVEGAME_DATA* s) {
    if (s->loadBufferSize < kHeaderBytes) {
        fail(s);
        return -1;
    }
    const char* buf = s->loadBuffer;
    const uint32_t magic = getBE32(buf);
    const uint32_t version = getBE32(buf + 4);
    const uint32_t size = getBE32(buf + 8);
    s->loadCrcStored = getBE32(buf + 12);
    if (magic != kMagic || version != 1) {
        fail(s);
        return -1;
    }
    // The size is the file's word: it must lie within the bytes read.
    if (size < static_cast<uint32_t>(kHeaderBytes) ||
        size > static_cast<uint32_t>(s->loadBufferSize)) {
        fail(s);
        return -1;
    }
    s->loadSize = static_cast<int32_t>(size);
    s->readPos = buf + kHeaderBytes;
    s->bytesRemaining = s->loadSize - kHeaderBytes;
    // loadCrc holds the start value that xSGInit set. The CRC check and blocksFit both run before
    // the scan, so every getBE32 below stays inside the checked size.
    if (xUtil_crc_update(s->loadCrc, s->readPos, s->bytesRemaining) != s->loadCrcStored ||
        !blocksFit(s->readPos, s->bytesRemaining)) {
        fail(s);
        return -1;
    }

    // The scan: each block to its client, or at once to the catch-all.
    int64_t at = kHeaderBytes;
    // For each block, the first client with a matching id wins. If several blocks carry that id,
    // each overwrites the client's rctx, so only the last one reaches it. The catch-all is called
    // at once during the scan, and its refusal is only logged. A block with an unknown id and no
    // catch-all is skipped.
    while (at < s->loadSize) {
        const uint32_t id = getBE32(buf + at);
        const int32_t r = static_cast<int32_t>(getBE32(buf + at + 4));
        const int32_t u = static_cast<int32_t>(getBE32(buf + at + 8));
        const char* data = buf + at + kBlockHeaderBytes;
        st_XSAVEGAME_CLIENT* owner = nullptr;
        for (int32_t i = 0; i < s->clientCount && owner == nullptr; i++)
            if (s->clients[i].id == id)
                owner = &s->clients[i];
        if (owner != nullptr) {
            fillReadContext(&owner->rctx, data, r, u);
        } else if (s->catchAllInUse) {
            fillReadContext(&s->catchAllCtx, data, r, u);
            if (s->catchAllLoad != nullptr &&
                s->catchAllLoad(s->catchAllData, s, &s->catchAllCtx, id, u) == 0)
                OSReport("save block %08X was refused\n", id);
        }
        at += kBlockHeaderBytes + r;
    }

    // Owning clients are called after the scan, in registration order. Those without a load
    // callback, or whose block was absent or had U = 0, are not called.
    for (int32_t i = 0; i < s->clientCount; i++) {
        st_XSAVEGAME_CLIENT* c = &s->clients[i];
        if (c->load == nullptr || c->rctx.usedSize == 0)
            continue;
        if (c->load(c->data, s, &c->rctx, c->id, c->rctx.usedSize) == 0) {
            fail(s);
            return 0;
        }
    }
    return usable(s) ? 1 : 0;
}

} // namespace

// Without xSGProcess first, the session fails. A save returns 1 here; its card outcome comes from
// xSGAsyncStatus.
int xSGWrapup(st_XSAVEGAME_DATA* s) {
    if (s == nullptr)
        return 0;
    if (!(s->flags & kFlagProcessed))
        fail(s);
    if (!usable(s))
        return 0;
    if (s->mode == XSG_MODE_LOAD) {
        if (s->loadBuffer == nullptr) {
            fail(s);
            return 0;
        }
        return wrapupLoad(s);
    }
    return 1;
}

// Replaces xSGSetup and xSGProcess for a load from memory: the payload is copied into a temp
// buffer and both flags are set, so xSGWrapup can follow directly. This is refused once a load
// buffer exists, such as after xSGSetup.
int xSGLoadFromMemory(st_XSAVEGAME_DATA* s, const char* payload, int size) {
    if (s == nullptr)
        return 0;
    if (!usable(s) || s->mode != XSG_MODE_LOAD || s->loadBuffer != nullptr || payload == nullptr ||
        size < 1) {
        fail(s);
        return 0;
    }
    void* block = iMemPushTemp(static_cast<unsigned>(size));
    if (block == nullptr) {
        fail(s);
        return 0;
    }
    s->loadBuffer = static_cast<char*>(block);
    s->loadBufferSize = size;
    std::memcpy(s->loadBuffer, payload, static_cast<size_t>(size));
    s->flags |= kFlagSetup | kFlagProcessed;
    return 1;
}

// Ends the card session, releases whichever temp buffers exist and zeroes the session, so xSGInit
// can run again. Returns whether the session had been initialised.
int xSGDone(st_XSAVEGAME_DATA* s) {
    if (s == nullptr)
        return 0;
    const int wasInit = (s->flags & kFlagInit) ? 1 : 0;
    iSGSessionEnd(s->card);
    if (s->saveBuffer != nullptr)
        iMemPopTemp(s->saveBuffer);
    if (s->loadBuffer != nullptr)
        iMemPopTemp(s->loadBuffer);
    std::memset(s, 0, sizeof *s);
    clearLeaderCache();
    return wasInit;
}

// ---- Targets and game slots ----------------------------------------------------------------

st_ISGSESSION* xSGCardSession(st_XSAVEGAME_DATA* s) {
    return s != nullptr ? s->card : nullptr;
}

int xSGTgtCount(st_XSAVEGAME_DATA* s, int* max) {
    return iSGTgtCount(xSGCardSession(s), max);
}

int xSGTgtPhysSlotIdx(st_XSAVEGAME_DATA* s, int target) {
    return iSGTgtPhysSlotIdx(xSGCardSession(s), target);
}

// Returns 0 if the target cannot be made active. If the target has no game directory, it returns 1
// and leaves the leader cache as it was. Otherwise each of the three slots with a nonempty file
// gets its leader record copied from the file head. Slots that are missing or fail to read stay
// zeroed.
int xSGTgtSelect(st_XSAVEGAME_DATA* s, int target) {
    if (s == nullptr || s->card == nullptr)
        return 0;
    if (!iSGTgtSetActive(s->card, target))
        return 0;
    if (!iSGSelectGameDir(s->card, nullptr))
        return 1;
    clearLeaderCache();
    for (int slot = 0; slot < 3; slot++) {
        const char* name = slotFileName(slot);
        if (iSGFileSize(s->card, name) <= 0)
            continue;
        char head[kHeaderBytes + kBlockHeaderBytes + XSG_LEADER_BYTES];
        std::memset(head, 0, sizeof head);
        if (iSGReadLeader(s->card, name, head, static_cast<int32_t>(sizeof head), 0)) {
            std::memcpy(sLeaderCache[slot], head + kHeaderBytes + kBlockHeaderBytes,
                        XSG_LEADER_BYTES);
            // The label is the card's text: it ends inside its field.
            sLeaderCache[slot][63] = 0;
        }
    }
    return 1;
}

int xSGTgtHasGameDir(st_XSAVEGAME_DATA* s, int target) {
    if (s == nullptr || s->card == nullptr || !iSGTgtSetActive(s->card, target))
        return 0;
    return iSGSelectGameDir(s->card, nullptr) ? 1 : 0;
}

// Returns -1 for no slot or a damaged card, and 0 with otherMarket set to 1 for the wrong
// encoding. Otherwise state bit 0x2 decides between 1 and 0. otherMarket is written only in the
// wrong-encoding case.
int xSGTgtIsFormat(st_XSAVEGAME_DATA* s, int target, int* otherMarket) {
    if (s == nullptr || s->card == nullptr)
        return -1;
    const uint32_t word = iSGTgtState(s->card, target, nullptr);
    if (word & ISG_TGT_NOSLOT_OR_DAMAGED)
        return -1;
    if (word & ISG_TGT_WRONG_ENCODING) {
        if (otherMarket != nullptr)
            *otherMarket = 1;
        return 0;
    }
    return (word & 0x2u) ? 1 : 0;
}

int xSGTgtFormatTgt(st_XSAVEGAME_DATA* s, int target, int* started) {
    if (s == nullptr || s->card == nullptr)
        return 0;
    return iSGTgtFormat(s->card, target, 0, started);
}

// A negative gameSlot passes no file name to the card layer.
int xSGTgtHaveRoom(st_XSAVEGAME_DATA* s, int target, int size, int gameSlot, int* needed,
                   int* freeBlocks, int* filesNeeded) {
    if (s == nullptr || s->card == nullptr)
        return 0;
    return iSGTgtHaveRoom(s->card, target, size, nullptr,
                          gameSlot >= 0 ? slotFileName(gameSlot) : nullptr, needed, freeBlocks,
                          filesNeeded);
}

int xSGTgtHaveRoomStartup(st_XSAVEGAME_DATA* s, int target, int size, int gameSlot, int* needed,
                          int* freeBlocks, int* filesNeeded) {
    if (s == nullptr || s->card == nullptr)
        return 0;
    return iSGTgtHaveRoomStartup(s->card, target, size, nullptr,
                                 gameSlot >= 0 ? slotFileName(gameSlot) : nullptr, needed,
                                 freeBlocks, filesNeeded);
}

// Sets the slot that load-mode xSGSetup and xSGProcess use. Save-mode xSGSetup overwrites it with
// its own argument.
void xSGGameSet(st_XSAVEGAME_DATA* s, int gameSlot) {
    if (s != nullptr)
        s->gameSlot = gameSlot;
}

namespace {

bool slotInRange(int gameSlot) {
    return gameSlot >= 0 && gameSlot < 3;
}

// Whether the active card holds any of the game's files.
bool haveGameFiles(st_XSAVEGAME_DATA* s) {
    return s != nullptr && s->card != nullptr && iSGSelectGameDir(s->card, nullptr) != 0;
}

} // namespace

// A slot out of range, or a card without the game directory, counts as empty.
int xSGGameIsEmpty(st_XSAVEGAME_DATA* s, int gameSlot) {
    if (!slotInRange(gameSlot) || !haveGameFiles(s))
        return 1;
    return iSGFileSize(s->card, slotFileName(gameSlot)) <= 0 ? 1 : 0;
}

int xSGGameSize(st_XSAVEGAME_DATA* s, int gameSlot) {
    if (!slotInRange(gameSlot) || !haveGameFiles(s))
        return 0;
    return iSGFileSize(s->card, slotFileName(gameSlot));
}

// Copies at most 31 characters into the shared buffer. Any failure returns an empty string, never
// null.
const char* xSGGameModDate(st_XSAVEGAME_DATA* s, int gameSlot) {
    sModDate[0] = '\0';
    if (!slotInRange(gameSlot) || !haveGameFiles(s))
        return sModDate;
    const char* date = iSGFileModDate(s->card, slotFileName(gameSlot));
    std::snprintf(sModDate, sizeof sModDate, "%s", date != nullptr ? date : "");
    return sModDate;
}

// Points into the leader cache, so its contents change on the next xSGTgtSelect, xSGInit or
// xSGDone. A slot that was not read gives an empty string. An out-of-range slot, or a card without
// the game directory, gives null.
const char* xSGGameLabel(st_XSAVEGAME_DATA* s, int gameSlot) {
    if (!slotInRange(gameSlot) || !haveGameFiles(s))
        return nullptr;
    return reinterpret_cast<const char*>(sLeaderCache[gameSlot]);
}

int xSGGameProgress(st_XSAVEGAME_DATA* s, int gameSlot) {
    if (!slotInRange(gameSlot) || !haveGameFiles(s))
        return -1;
    // A slot whose record was not read is all zeros, so it reads as progress 0.
    return static_cast<int>(getBE32(reinterpret_cast<const char*>(sLeaderCache[gameSlot]) + 64));
}

int xSGGameThumbIndex(st_XSAVEGAME_DATA* s, int gameSlot) {
    if (!slotInRange(gameSlot) || !haveGameFiles(s))
        return -1;
    // Only the low byte of thumbIndex was stored, so the result lies between 0 and 255.
    return sLeaderCache[gameSlot][80];
}

int xSGCheckMemoryCard(st_XSAVEGAME_DATA* s, int physicalSlot) {
    return iSGCheckMemoryCard(xSGCardSession(s), physicalSlot) ? 1 : 0;
}

// Returns how many corrupt names were found, but copies at most maxNames of them. For example,
// with three found and maxNames 1, one name is copied and 3 is returned.
int xSGCheckForCorruptFiles(st_XSAVEGAME_DATA* s, char (*names)[64], int maxNames) {
    if (s == nullptr || s->card == nullptr)
        return 0;
    char found[3][64];
    std::memset(found, 0, sizeof found);
    if (!iSGCheckForCorruptFiles(s->card, found))
        return 0;
    int n = 0;
    for (int i = 0; i < 3; i++) {
        if (found[i][0] == '\0')
            continue;
        if (names != nullptr && n < maxNames)
            std::memcpy(names[n], found[i], 64);
        n++;
    }
    return n;
}

// ---- The autosave cache --------------------------------------------------------------------

namespace {

// Clears bit 0 of the cache that was passed to iSGAutoSave_Connect, for the same codes that
// cbCardChanged acts on.
void cbWatchChanged(void* data, en_CHGCODE code) {
    if (code == 1 || code == 2)
        static_cast<XSGAutoData*>(data)->flags &= ~1u;
}

} // namespace

XSGAutoData* xSGAutoSave_GetCache() {
    return &sAutoCache;
}

// Drops any earlier watch first. A failed connect leaves the cache discarded, with bit 0 clear and
// all three fields at -1.
int XSGAutoData::SetCache(int tgt, int slot, int phys) {
    Discard();
    watch = iSGAutoSave_Connect(tgt, this, cbWatchChanged);
    if (watch == nullptr) {
        Discard();
        return 0;
    }
    target = tgt;
    gameSlot = slot;
    physSlot = phys;
    flags |= 1u;
    return 1;
}

void XSGAutoData::Discard() {
    flags = 0;
    target = gameSlot = physSlot = -1;
    if (watch != nullptr)
        iSGAutoSave_Disconnect(watch);
    watch = nullptr;
}

// Once the monitor reports 0, bit 0 stays clear until the next SetCache.
int XSGAutoData::IsValid() {
    if ((flags & 1u) && iSGAutoSave_Monitor(watch, target) == 0)
        flags &= ~1u;
    return (flags & 1u) ? 1 : 0;
}
