#include "core/pack/xVJPio.h"

#include "host/os/hostOS.h"

#include <cstring>

namespace {

st_VJPLOADDATA sReaders[VJPL_POOL_SIZE];
uint32_t sUsed = 0;

// A new boot starts with no pack reader in use.
void forgetReaders() {
    sUsed = 0;
}
const bool sPowerOnHooked = hostAddPowerOnHook(forgetReaders);

// The one read under every block-mode read. A positive count is cut to what the innermost
// block still holds (so nothing is read outside a block); a negative count asks for up to
// its magnitude and is cut only inside a block, which is how top-level headers are read.
// Returns the bytes read.
int blockRead(st_VJPLOADDATA* lpk, void* data, int count, int elesize) {
    if (lpk->bypass || count == 0 || lpk->malformed)
        return 0;
    int avail = lpk->top >= 0 ? lpk->stk[lpk->top].blk_remain / elesize : 0;
    if (count > 0) {
        if (count > avail)
            count = avail;
    } else {
        count = count == INT32_MIN ? INT32_MAX : -count;
        if (lpk->top >= 0 && count > avail)
            count = avail;
    }
    if (count <= 0)
        return 0;
    st_FILELOADINFO* fli = lpk->fli;
    int got = 0;
    switch (elesize) {
    case 1:
        got = fli->ReadBytes(fli, static_cast<char*>(data), count);
        break;
    case 2:
        got = fli->ReadMShorts(fli, static_cast<short*>(data), count);
        break;
    case 4:
        got = fli->ReadMLongs(fli, static_cast<int*>(data), count);
        break;
    default:
        return 0;
    }
    int bytes = got * elesize;
    lpk->pos += bytes;
    if (lpk->top >= 0)
        lpk->stk[lpk->top].blk_remain -= bytes;
    return bytes;
}

template <typename T> int typedRead(st_VJPLOADDATA* lpk, T* data, int count) {
    constexpr int size = sizeof(T);
    if (!lpk->bypass)
        return blockRead(lpk, data, count, size) / size;
    st_FILELOADINFO* fli = lpk->fli;
    if (lpk->use_async) {
        lpk->asyn_stat = -1;
        int issued = fli->AsyncMRead(fli, lpk->pos, reinterpret_cast<char*>(data), count, size);
        lpk->asyn_stat = 0;
        return issued / size;
    }
    if (count <= 0)
        return 0;
    if constexpr (size == 1)
        return fli->ReadBytes(fli, reinterpret_cast<char*>(data), count);
    else if constexpr (size == 2)
        return fli->ReadMShorts(fli, reinterpret_cast<short*>(data), count);
    else
        return fli->ReadMLongs(fli, reinterpret_cast<int*>(data), count);
}

// Reads one character of a string; false when none could be read.
bool stringByte(st_VJPLOADDATA* lpk, char* c) {
    if (!lpk->bypass)
        return blockRead(lpk, c, 1, 1) == 1;
    if (lpk->use_async)
        return false;
    return lpk->fli->ReadBytes(lpk->fli, c, 1) == 1;
}

st_VJPLOADFUNCS sFuncs = {VJPLCreate,     VJPLDestroy,    VJPLBaseSector, VJPLBlockEnter,
                          VJPLBlockExit,  VJPLReadBytes,  VJPLReadShorts, VJPLReadLongs,
                          VJPLReadFloats, VJPLReadString, VJPLSetBypass,  VJPLSetSpot,
                          VJPLPollRead};

} // namespace

st_VJPLOADFUNCS* get_VJPLFuncs() {
    return &sFuncs;
}

st_VJPLOADDATA* VJPLCreate(const char* name, char* buffer, int buffer_size, int open_flags) {
    int slot = 0;
    while (slot < VJPL_POOL_SIZE && (sUsed & (1u << slot)))
        slot++;
    if (slot == VJPL_POOL_SIZE)
        return nullptr;
    st_VJPLOADDATA* lpk = &sReaders[slot];
    std::memset(lpk, 0, sizeof(*lpk));
    lpk->lockid = slot;
    lpk->top = -1;
    lpk->bypass_recover = -1;
    lpk->asyn_stat = -1;
    lpk->fli = xBinioLoadCreate(name, open_flags);
    if (!lpk->fli) {
        std::memset(lpk, 0, sizeof(*lpk));
        return nullptr;
    }
    sUsed |= 1u << slot;
    lpk->base_sector = lpk->fli->basesector;
    if (buffer && buffer_size > 0)
        lpk->fli->SetBuffer(lpk->fli, buffer, buffer_size);
    return lpk;
}

void VJPLDestroy(st_VJPLOADDATA* lpk) {
    int slot = 0;
    while (slot < VJPL_POOL_SIZE && lpk != &sReaders[slot])
        slot++;
    // Not a reader of the pool, or one already destroyed.
    if (slot == VJPL_POOL_SIZE || !(sUsed & (1u << slot)))
        return;
    if (lpk->fli)
        lpk->fli->LoadDestroy(lpk->fli);
    std::memset(lpk, 0, sizeof(*lpk));
    sUsed &= ~(1u << slot);
}

uint32_t VJPLBaseSector(st_VJPLOADDATA* lpk) {
    return lpk->base_sector;
}

uint32_t VJPLBlockEnter(st_VJPLOADDATA* lpk) {
    if (lpk->bypass || lpk->malformed)
        return 0;
    if (lpk->top >= 0 && lpk->stk[lpk->top].blk_remain <= 0)
        return 0;
    if (lpk->top + 1 >= VJPL_MAX_DEPTH) {
        lpk->malformed = 1;
        return 0;
    }
    int id = 0, length = 0;
    if (blockRead(lpk, &id, -1, 4) != 4)
        return 0;
    if (blockRead(lpk, &length, -1, 4) != 4) {
        lpk->malformed = 1; // a header cut short
        return 0;
    }
    // The block must fit in what its parent (or, at the top, the file) still holds.
    int room = lpk->top >= 0 ? lpk->stk[lpk->top].blk_remain : lpk->fli->remain;
    if (length < 0 || length > room) {
        lpk->malformed = 1;
        return 0;
    }
    if (lpk->top >= 0)
        lpk->stk[lpk->top].blk_remain -= length;
    lpk->top++;
    lpk->stk[lpk->top].blockid = static_cast<uint32_t>(id);
    lpk->stk[lpk->top].blk_remain = length;
    lpk->stk[lpk->top].pad = length & 1;
    lpk->stk[lpk->top].endpos = lpk->pos + length + (length & 1);
    return static_cast<uint32_t>(id);
}

void VJPLBlockExit(st_VJPLOADDATA* lpk) {
    if (lpk->bypass || lpk->top < 0)
        return;
    int endpos = lpk->stk[lpk->top].endpos;
    int pad = lpk->stk[lpk->top].pad;
    lpk->top--;
    if (endpos > lpk->pos)
        lpk->fli->SkipBytes(lpk->fli, endpos - lpk->pos);
    lpk->pos = endpos;
    // The pad byte lies inside the parent's data too: count it there, or the parent would
    // believe it holds bytes that really belong to whatever follows it.
    if (pad && lpk->top >= 0 && lpk->stk[lpk->top].blk_remain > 0)
        lpk->stk[lpk->top].blk_remain--;
}

int VJPLReadBytes(st_VJPLOADDATA* lpk, char* data, int count) {
    return typedRead(lpk, data, count);
}

int VJPLReadShorts(st_VJPLOADDATA* lpk, short* data, int count) {
    return typedRead(lpk, data, count);
}

int VJPLReadLongs(st_VJPLOADDATA* lpk, int* data, int count) {
    return typedRead(lpk, data, count);
}

int VJPLReadFloats(st_VJPLOADDATA* lpk, float* data, int count) {
    // Floats travel as 32-bit words.
    return typedRead(lpk, reinterpret_cast<int*>(data), count);
}

int VJPLReadString(st_VJPLOADDATA* lpk, char* text, int text_size) {
    int length = 0;
    bool ended = false;
    char c = 0;
    while (stringByte(lpk, &c)) {
        if (c == '\0') {
            ended = true;
            break;
        }
        if (length < text_size - 1)
            text[length] = c;
        if (length < INT32_MAX)
            length++;
    }
    if (text && text_size > 0)
        text[length < text_size - 1 ? length : text_size - 1] = '\0';
    if (ended && (length & 1) == 0)
        stringByte(lpk, &c); // text, NUL and pad make an even count
    return length;
}

int VJPLSetBypass(st_VJPLOADDATA* lpk, int enable, int use_async) {
    st_FILELOADINFO* fli = lpk->fli;
    fli->DiscardBuffer(fli);
    if (enable) {
        if (lpk->bypass)
            return 0;
        lpk->bypass = 1;
        lpk->use_async = use_async;
        lpk->bypass_recover = fli->position;
        return 1;
    }
    if (!lpk->bypass)
        return 0;
    fli->ReadSeek(fli, lpk->bypass_recover);
    // Block accounting goes on from where it stopped.
    lpk->pos = lpk->bypass_recover;
    lpk->bypass = 0;
    lpk->use_async = 0;
    lpk->bypass_recover = -1;
    return 1;
}

void VJPLSetSpot(st_VJPLOADDATA* lpk, int pos) {
    if (!lpk->bypass)
        return;
    lpk->pos = pos;
    lpk->fli->ReadSeek(lpk->fli, pos);
}

int VJPLPollRead(st_VJPLOADDATA* lpk) {
    if (!lpk->bypass)
        return VJPL_POLL_NOTBYPASS;
    if (!lpk->use_async)
        return VJPL_POLL_SYNC;
    switch (lpk->fli->AsyncReadStatus(lpk->fli)) {
    case BINIO_ASYNC_INPROG:
        return VJPL_POLL_RUNNING;
    case BINIO_ASYNC_DONE:
        lpk->asyn_stat = -1;
        return VJPL_POLL_DONE;
    case BINIO_ASYNC_FAIL:
        lpk->asyn_stat = -1;
        return VJPL_POLL_FAILED;
    default:
        lpk->asyn_stat = -1;
        return VJPL_POLL_RUNNING;
    }
}
