/*
 * Implements the binary loader as a pool of slots, each a loader, a file record and an extra-data
 * record at the same index, with a bitmask marking the open slots. xBinioLoadCreate fills a free
 * slot's function table with the functions below and opens the file. Every synchronous read passes
 * through readElements, which caps the request at the remaining bytes, reads through bufferedRead
 * and then converts byte order. The first short read or failed seek sets a lasting error that
 * makes later reads return 0. One asynchronous read exists program-wide, tracked by sAsyncContext
 * and finished by polling AsyncReadStatus.
 */
#include "core/pack/xBinio.h"

#include "core/util/xEndian.h"
#include "host/os/hostOS.h"

#include <climits>
#include <cstring>

namespace {

st_FILELOADINFO sLoaders[BINIO_POOL_SIZE];
tag_xFile sFiles[BINIO_POOL_SIZE];
st_BINIO_XTRADATA sXtra[BINIO_POOL_SIZE];
// Bit i is set while slot i is open.
uint32_t sUsed = 0;

// A new boot starts with no file open (the disc closes its files when the console stops).
void forgetLoaders() {
    sUsed = 0;
}
// Registers the hook during static initialisation; the value itself is not read here.
const bool sPowerOnHooked = hostAddPowerOnHook(forgetLoaders);

// The record whose asynchronous read is in flight; one in the whole program.
st_BINIO_XTRADATA* sAsyncContext = nullptr;

// A loader's read-ahead refill may loop at most this often for one request.
constexpr int MAX_BUFFER_ROUNDS = 60001;

void asyncDone(tag_xFile*) {} // completion is learned by polling

int readFile(st_FILELOADINFO* fli, char* dst, int bytes) {
    // Seeks to fpos before every read, so synchronous reads do not depend on where buffered or
    // asynchronous reads left the file layer.
    if (iFileSeek(fli->privdata, fli->xtradata->fpos, 0) != fli->xtradata->fpos)
        return 0;
    return static_cast<int>(iFileRead(fli->privdata, dst, static_cast<uint32_t>(bytes)));
}

// Reads count elements at the file offset, through the read-ahead buffer when one is set
// and the request fits in it. Returns the elements read.
int bufferedRead(st_FILELOADINFO* fli, char* dst, int elesize, int count) {
    st_BINIO_XTRADATA* x = fli->xtradata;
    int bytes = elesize * count;
    // Requests larger than the window, or with no buffer or a zero size, go straight to the file.
    if (!x->dbl_buf || x->dblbuf_size < 1 || bytes > x->dblbuf_size) {
        int got = readFile(fli, dst, bytes);
        x->fpos += got;
        // A partial element is dropped from the count: 10 bytes of 4-byte elements give 2.
        return got / elesize;
    }
    int done = 0;
    for (int round = 0; done < bytes && round < MAX_BUFFER_ROUNDS; round++) {
        if (x->fpos < x->dbl_beg || x->fpos >= x->dbl_end) {
            // The window is aligned down to the buffer size: with 2048 bytes and fpos 5000 it
            // covers 4096 to 6144.
            x->dbl_beg = x->fpos - x->fpos % x->dblbuf_size;
            x->dbl_end =
                x->dbl_beg > INT_MAX - x->dblbuf_size ? INT_MAX : x->dbl_beg + x->dblbuf_size;
            x->dbl_amt = 0;
            if (iFileSeek(fli->privdata, x->dbl_beg, 0) == x->dbl_beg)
                x->dbl_amt = static_cast<int>(
                    iFileRead(fli->privdata, x->dbl_buf, static_cast<uint32_t>(x->dblbuf_size)));
        }
        if (x->dbl_amt <= 0)
            break;
        // Bytes left in the window after fpos: with 1000 read from 4096 and fpos 5000, 96 remain.
        int avail = x->dbl_beg + x->dbl_amt - x->fpos;
        if (avail <= 0)
            break; // end of file inside this window
        int n = bytes - done < avail ? bytes - done : avail;
        std::memcpy(dst + done, x->dbl_buf + (x->fpos - x->dbl_beg), static_cast<size_t>(n));
        done += n;
        x->fpos += n;
    }
    return done / elesize;
}

// The common body of the synchronous reads.
int readElements(st_FILELOADINFO* fli, void* data, int count, int elesize) {
    if (fli->error != FIOERR_NONE || count <= 0)
        return 0;
    // At most the whole elements still in the file: 10 remaining bytes allow two 4-byte elements.
    int fit = fli->remain > 0 ? fli->remain / elesize : 0;
    if (count > fit)
        count = fit;
    // Reading at the end returns 0 without setting an error.
    if (count == 0)
        return 0;
    int got = bufferedRead(fli, static_cast<char*>(data), elesize, count);
    if (got < count) {
        fli->error = FIOERR_READFAIL;
        fli->errpos = fli->xtradata->fpos; // where the bytes stopped
    }
    // Advances by the requested amount even on a short read; the error set above stops later reads
    // from using that position.
    fli->remain -= count * elesize;
    fli->position += count * elesize;
    return got;
}

// Numbers arrive in the file's byte order; these turn them into host order.
template <typename T> void fromOrder(T* data, int count, bool bigEndian) {
    using U = typename xEndianDetail::uintOfSize<sizeof(T)>::type;
    for (int i = 0; i < count; i++) {
        uint8_t b[sizeof(T)];
        std::memcpy(b, &data[i], sizeof(T));
        uint64_t v = 0;
        for (size_t k = 0; k < sizeof(T); k++)
            v = (v << 8) | b[bigEndian ? k : sizeof(T) - 1 - k];
        U u = static_cast<U>(v);
        std::memcpy(&data[i], &u, sizeof(T));
    }
}

template <typename T> int readBig(st_FILELOADINFO* fli, T* data, int count) {
    int got = readElements(fli, data, count, sizeof(T));
    // Only the elements actually read are converted; the rest of the buffer is left as it was.
    fromOrder(data, got, true);
    return got;
}

template <typename T> int readLittle(st_FILELOADINFO* fli, T* data, int count) {
    int got = readElements(fli, data, count, sizeof(T));
    fromOrder(data, got, false);
    return got;
}

void LoadDestroy(st_FILELOADINFO* fli) {
    if (!fli)
        return;
    // Read first, because zeroing fli below wipes lockid.
    int slot = fli->lockid;
    if (sAsyncContext == fli->xtradata)
        sAsyncContext = nullptr; // closing the file cancels the read in flight
    iFileClose(fli->privdata);
    std::memset(&sFiles[slot], 0, sizeof(sFiles[slot]));
    std::memset(&sXtra[slot], 0, sizeof(sXtra[slot]));
    std::memset(fli, 0, sizeof(*fli));
    sUsed &= ~(1u << slot);
}

int ReadBytes(st_FILELOADINFO* fli, char* data, int count) {
    return readElements(fli, data, count, 1);
}
int ReadMShorts(st_FILELOADINFO* fli, short* data, int count) {
    return readBig(fli, data, count);
}
int ReadMLongs(st_FILELOADINFO* fli, int* data, int count) {
    return readBig(fli, data, count);
}
int ReadMFloats(st_FILELOADINFO* fli, float* data, int count) {
    return readBig(fli, data, count);
}
int ReadMDoubles(st_FILELOADINFO* fli, double* data, int count) {
    return readBig(fli, data, count);
}
int ReadIShorts(st_FILELOADINFO* fli, short* data, int count) {
    return readLittle(fli, data, count);
}
int ReadILongs(st_FILELOADINFO* fli, int* data, int count) {
    return readLittle(fli, data, count);
}
int ReadIFloats(st_FILELOADINFO* fli, float* data, int count) {
    return readLittle(fli, data, count);
}
int ReadIDoubles(st_FILELOADINFO* fli, double* data, int count) {
    return readLittle(fli, data, count);
}

int SkipBytes(st_FILELOADINFO* fli, int count) {
    if (fli->error != FIOERR_NONE)
        return 0;
    if (count <= 0)
        return 1;
    // Computed in 64 bits so a large skip cannot overflow; the target is not limited to the size,
    // so remain may go below zero.
    int64_t to = static_cast<int64_t>(fli->position) + count;
    if (to > INT_MAX || iFileSeek(fli->privdata, static_cast<int32_t>(to), 0) != to) {
        fli->error = FIOERR_SEEKFAIL;
        fli->errpos = fli->position;
        return 0;
    }
    fli->xtradata->fpos = static_cast<int>(to);
    fli->remain -= count;
    fli->position += count;
    return 1;
}

int ReadSeek(st_FILELOADINFO* fli, int offset) {
    if (fli->error != FIOERR_NONE)
        return 0;
    // The offset is held to the file: with size 100, an offset of 150 becomes 100, leaving remain
    // 0.
    if (offset > fli->size)
        offset = fli->size;
    if (offset < 0)
        offset = 0;
    if (iFileSeek(fli->privdata, offset, 0) != offset) {
        fli->error = FIOERR_SEEKFAIL;
        fli->errpos = offset;
        return 0;
    }
    fli->xtradata->fpos = offset;
    fli->position = offset;
    fli->remain = fli->size - offset;
    return 1;
}

void SetBuffer(st_FILELOADINFO* fli, char* buffer, int size) {
    st_BINIO_XTRADATA* x = fli->xtradata;
    x->dbl_buf = buffer;
    x->dblbuf_size = buffer && size > 0 ? size : 0;
    // An empty window from 0 to 0 puts every fpos outside it, so the next buffered read refills.
    x->dbl_beg = x->dbl_end = x->dbl_amt = 0;
}

void DiscardBuffer(st_FILELOADINFO* fli) {
    st_BINIO_XTRADATA* x = fli->xtradata;
    x->dbl_buf = nullptr;
    x->dblbuf_size = 0;
    x->dbl_beg = x->dbl_end = x->dbl_amt = 0;
}

int asyncRead(st_FILELOADINFO* fli, int offset, char* data, int count, int elesize) {
    // Refused while any loader's asynchronous read is in flight, or once this loader has an error.
    if (fli->error != FIOERR_NONE || sAsyncContext)
        return 0;
    // Also refuses sizes whose byte count would overflow an int.
    if (!data || count <= 0 || elesize <= 0 || offset < 0 || count > INT_MAX / elesize)
        return 0;
    st_BINIO_XTRADATA* x = fli->xtradata;
    // Claimed before issuing and released below if the seek or the request fails.
    sAsyncContext = x;
    x->asyn_data = data;
    x->asyn_amt = count;
    x->asyn_elesize = elesize;
    x->asyn_status = BINIO_ASYNC_INPROG;
    x->asyn_off = offset;
    int32_t id = -1;
    if (iFileSeek(fli->privdata, offset, 0) == offset)
        id = iFileReadAsync(fli->privdata, data, static_cast<uint32_t>(count * elesize), asyncDone,
                            0);
    if (id < 0) {
        x->asyn_status = BINIO_ASYNC_NOOP;
        sAsyncContext = nullptr;
        return 0;
    }
    x->asyn_id = id;
    return 1;
}

int AsyncIRead(st_FILELOADINFO* fli, int offset, char* data, int count, int elesize) {
    return asyncRead(fli, offset, data, count, elesize);
}

int AsyncMRead(st_FILELOADINFO* fli, int offset, char* data, int count, int elesize) {
    return asyncRead(fli, offset, data, count, elesize);
}

int AsyncReadStatus(st_FILELOADINFO* fli) {
    // NOOP when no asynchronous read is in flight anywhere in the program.
    if (!sAsyncContext)
        return BINIO_ASYNC_NOOP;
    st_BINIO_XTRADATA* x = fli->xtradata;
    if (sAsyncContext != x)
        return BINIO_ASYNC_INPROG; // someone else's read
    if (x->asyn_status == BINIO_ASYNC_INPROG) {
        int32_t done = 0;
        switch (iFileReadAsyncStatus(x->asyn_id, &done)) {
        case IFILE_RDSTAT_DONE: {
            // A read may ask past the end of the file; short of the end it has failed.
            int64_t wanted = static_cast<int64_t>(x->asyn_amt) * x->asyn_elesize;
            // With size 1000, offset 900 and 200 bytes asked, only 100 are expected, and 100
            // delivered counts as DONE.
            int64_t there = static_cast<int64_t>(fli->size) - x->asyn_off;
            if (there < wanted)
                wanted = there > 0 ? there : 0;
            if (done >= wanted) {
                x->asyn_status = BINIO_ASYNC_DONE;
            } else {
                x->asyn_status = BINIO_ASYNC_FAIL;
                fli->errpos = x->asyn_off + done;
            }
            break;
        }
        case IFILE_RDSTAT_QUEUED:
        case IFILE_RDSTAT_INPROG:
            break;
        default:
            x->asyn_status = BINIO_ASYNC_FAIL;
            fli->errpos = x->asyn_off + (done > 0 ? done : 0);
            break;
        }
    }
    int status = x->asyn_status;
    // Reported once: the state clears, so the next poll returns NOOP and another read may start.
    if (status == BINIO_ASYNC_DONE || status == BINIO_ASYNC_FAIL) {
        x->asyn_status = BINIO_ASYNC_NOOP;
        x->asyn_data = nullptr;
        sAsyncContext = nullptr;
    }
    return status;
}

} // namespace

st_FILELOADINFO* xBinioLoadCreate(const char* filename, int open_flags) {
    int slot = 0;
    // First slot whose bit in sUsed is clear.
    while (slot < BINIO_POOL_SIZE && (sUsed & (1u << slot)))
        slot++;
    if (slot == BINIO_POOL_SIZE || !filename)
        return nullptr;

    st_FILELOADINFO* fli = &sLoaders[slot];
    std::memset(fli, 0, sizeof(*fli));
    std::memset(&sFiles[slot], 0, sizeof(sFiles[slot]));
    std::memset(&sXtra[slot], 0, sizeof(sXtra[slot]));
    fli->LoadDestroy = LoadDestroy;
    fli->ReadBytes = ReadBytes;
    fli->ReadMShorts = ReadMShorts;
    fli->ReadMLongs = ReadMLongs;
    fli->ReadMFloats = ReadMFloats;
    fli->ReadMDoubles = ReadMDoubles;
    fli->ReadIShorts = ReadIShorts;
    fli->ReadILongs = ReadILongs;
    fli->ReadIFloats = ReadIFloats;
    fli->ReadIDoubles = ReadIDoubles;
    fli->SkipBytes = SkipBytes;
    fli->ReadSeek = ReadSeek;
    fli->SetBuffer = SetBuffer;
    fli->DiscardBuffer = DiscardBuffer;
    fli->AsyncIRead = AsyncIRead;
    fli->AsyncMRead = AsyncMRead;
    fli->AsyncReadStatus = AsyncReadStatus;
    fli->lockid = slot;
    fli->privdata = &sFiles[slot];
    fli->xtradata = &sXtra[slot];
    // -1: no asynchronous request id yet.
    fli->xtradata->asyn_id = -1;

    tag_xFile* file = fli->privdata;
    if (iFileOpen(filename, 1 | open_flags, file) != 0) {
        // The slot bit stays clear, so the slot can be taken again.
        std::memset(fli, 0, sizeof(*fli));
        return nullptr;
    }
    uint32_t size = iFileGetSize(file);
    // Offsets and sizes are ints, so larger files are refused.
    if (size > static_cast<uint32_t>(INT_MAX)) {
        iFileClose(file);
        std::memset(fli, 0, sizeof(*fli));
        return nullptr;
    }
    // The file is already open, so its record gives the disc position without a second
    // look-up.
    iFileGetInfo(file, &fli->basesector, nullptr);
    fli->size = static_cast<int>(size);
    fli->remain = fli->size;
    fli->position = 0;
    // The slot is marked open only after the file opened and fit.
    sUsed |= 1u << slot;
    return fli;
}
