#include "platform/file/iFile.h"

#include "host/gfx/hostRwEngine.h"
#include "host/os/hostOS.h"
#include "platform/trc/iTRC.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

struct iFileReadSlot {
    tag_xFile* file;
    uint8_t* buffer;
    uint32_t size;
    uint32_t done;
    int32_t state;
    void (*callback)(tag_xFile*);
    int32_t id;
    // Where the read started. Chunks continue from here, so moving the file's position
    // while the read is under way cannot make its later chunks read the wrong bytes.
    int32_t offset;
};

constexpr int32_t DISC_PRIORITY = 2;
constexpr uint32_t FIRST_CHUNK = 32;
constexpr uint32_t MAX_CHUNK = 32768;
constexpr int DISK_ERROR_FATAL = 12;

iFileReadSlot sSlots[IFILE_QUEUE_SIZE] = {};
bool sSlotsReady = false;
uint32_t sRequestCount = 1;
char sPath[IFILE_PATH_MAX];
iFileDiskErrorHook sDiskErrorHook = nullptr;

// Stands in a slot's callback while the service runs the real one, so that a service
// called from inside a callback neither runs it twice nor hands the slot out again.
void callbackRunning(tag_xFile*) {}
// iFileRead's callback: the read is over once the service has run it.
void syncReadDone(tag_xFile*) {}

// Switching the console off forgets the queue, as the next power-on would: the records
// its slots point at belonged to the run that ended.
void resetQueue() {
    for (iFileReadSlot& s : sSlots)
        s = iFileReadSlot{nullptr, nullptr, 0, 0, IFILE_RDSTAT_NOOP, nullptr, -1, 0};
    sRequestCount = 1;
}

void readySlots() {
    if (sSlotsReady)
        return;
    resetQueue();
    hostAddShutdownHook(resetQueue);
    sSlotsReady = true;
}

bool slotFree(const iFileReadSlot& s) {
    return !s.callback && s.state != IFILE_RDSTAT_QUEUED && s.state != IFILE_RDSTAT_INPROG;
}

uint64_t roundUp(uint64_t v, uint64_t unit) {
    return (v + unit - 1) / unit * unit;
}

// The disc moves whole 4-byte words and, at the end of a file, whole 32-byte sectors. The
// last of them is cut at the end of the caller's buffer, so a read never writes past it.
uint32_t firstChunk(uint32_t size) {
    uint64_t chunk = size >= FIRST_CHUNK ? FIRST_CHUNK : roundUp(size, 4);
    return static_cast<uint32_t>(chunk < size ? chunk : size);
}

uint32_t nextChunk(const iFileReadSlot& s) {
    uint64_t remaining = s.size - s.done;
    uint64_t at = static_cast<uint64_t>(s.offset) + s.done;
    uint64_t length = s.file->disc.length;
    uint64_t chunk = roundUp(remaining, 4);
    if (chunk > MAX_CHUNK)
        chunk = MAX_CHUNK;
    if (at + chunk > length)
        chunk = roundUp(length - at, 32);
    return static_cast<uint32_t>(chunk < remaining ? chunk : remaining);
}

void discDone(int32_t result, DVDFileInfo* info);

bool issueChunk(iFileReadSlot& s, uint32_t length) {
    uint64_t at = static_cast<uint64_t>(s.offset) + s.done;
    if (at > INT32_MAX || length > INT32_MAX)
        return false;
    return DVDReadAsyncPrio(&s.file->disc, s.buffer + s.done, static_cast<int32_t>(length),
                            static_cast<int32_t>(at), discDone, DISC_PRIORITY);
}

// The disc's completion of one chunk: it only updates the slot and issues the next chunk.
void discDone(int32_t result, DVDFileInfo* info) {
    uintptr_t index = info->cb.userData;
    if (index >= static_cast<uintptr_t>(IFILE_QUEUE_SIZE))
        return;
    iFileReadSlot& s = sSlots[index];
    if (!s.file || &s.file->disc != info)
        return;
    if (result == DVD_RESULT_FATAL_ERROR) {
        // The disc-error display takes over; the request stays as it is.
        OSReport("iFile: %s: fatal disc error reading at offset %u\n", s.file->path,
                 static_cast<uint32_t>(s.offset) + s.done);
        if (sDiskErrorHook)
            sDiskErrorHook(DISK_ERROR_FATAL);
        return;
    }
    if (result < 0) {
        s.state = IFILE_RDSTAT_FAIL;
        return;
    }
    s.done += static_cast<uint32_t>(result);
    // A chunk that brought nothing before the recorded end means the file shrank: stop
    // rather than ask again forever.
    if (s.done < s.size && static_cast<uint64_t>(s.offset) + s.done < s.file->disc.length &&
        result > 0) {
        s.state = IFILE_RDSTAT_INPROG;
        if (!issueChunk(s, nextChunk(s)))
            s.state = IFILE_RDSTAT_FAIL;
    } else {
        // Bytes done stays what really arrived: short when the file ended first.
        s.state = IFILE_RDSTAT_DONE;
    }
}

int32_t clampPosition(int64_t pos) {
    if (pos > INT32_MAX)
        return INT32_MAX;
    if (pos < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(pos);
}

// Copies a name for the disc, turning backslashes into "/" unless asked not to. False
// when it does not fit.
bool copyName(char* out, const char* name, bool convert) {
    if (!name || strnlen(name, IFILE_PATH_MAX) >= static_cast<size_t>(IFILE_PATH_MAX))
        return false;
    size_t i = 0;
    for (; name[i]; i++)
        out[i] = (convert && name[i] == '\\') ? '/' : name[i];
    out[i] = '\0';
    return true;
}

} // namespace

uint32_t iFileOpen(const char* name, int flags, tag_xFile* file) {
    if (!file)
        return 1;
    if (!copyName(file->path, name, !(flags & IFILE_OPEN_KEEP_BACKSLASHES)))
        return 1;
    file->entry = DVDConvertPathToEntrynum(file->path);
    if (file->entry < 0)
        return 1;
    if (!DVDFastOpen(file->entry, &file->disc)) {
        file->entry = -1;
        return 1;
    }
    file->position = 0;
    file->requestId = -1;
    file->open = 1;
    return 0;
}

uint32_t iFileFind(const char* name, int flags, tag_xFile* file) {
    return iFileOpen(name, flags, file);
}

bool iFileExists(const char* name, int) {
    char path[IFILE_PATH_MAX];
    return copyName(path, name, true) && DVDConvertPathToEntrynum(path) >= 0;
}

uint32_t iFileClose(tag_xFile* file) {
    if (!file || !DVDClose(&file->disc))
        return 1;
    file->open = 0;
    file->entry = -1;
    return 0;
}

uint32_t iFileGetSize(tag_xFile* file) {
    return file->disc.length;
}

void iFileGetInfo(tag_xFile* file, uint32_t* address, uint32_t* size) {
    if (address)
        *address = file->disc.startAddr;
    if (size)
        *size = file->disc.length;
}

uint32_t iFileGetSectorSize(xFileDriveType type) {
    return type == XFILE_DRIVE_DISC ? 32 : 0;
}

int32_t iFileSeek(tag_xFile* file, int32_t offset, int32_t whence) {
    int64_t pos;
    if (whence == 1) {
        if (DVDGetCommandBlockStatus(&file->disc.cb) == DVD_STATE_BUSY)
            return -1;
        pos = static_cast<int64_t>(file->position) + offset;
    } else if (whence == 2) {
        pos = static_cast<int64_t>(file->disc.length) - offset;
        if (pos < 0)
            pos = 0;
    } else {
        pos = offset;
    }
    file->position = clampPosition(pos);
    return file->position;
}

int32_t iFileReadAsync(tag_xFile* file, void* buffer, uint32_t size, void (*done)(tag_xFile*),
                       int32_t) {
    readySlots();
    int index = 0;
    while (index < IFILE_QUEUE_SIZE && !slotFree(sSlots[index]))
        index++;
    if (index == IFILE_QUEUE_SIZE)
        return -1;

    iFileReadSlot& s = sSlots[index];
    int32_t id = static_cast<int32_t>((sRequestCount * IFILE_QUEUE_SIZE + index) & INT32_MAX);
    sRequestCount++;
    s.file = file;
    s.buffer = static_cast<uint8_t*>(buffer);
    s.size = size;
    s.done = 0;
    s.state = IFILE_RDSTAT_QUEUED;
    s.callback = done;
    s.id = id;
    s.offset = file->position;

    // The file's disc record carries one transfer at a time; a second read of the same
    // file while one is under way fails instead of taking over the first one's record.
    if (DVDGetCommandBlockStatus(&file->disc.cb) == DVD_STATE_BUSY || s.offset < 0) {
        s.state = IFILE_RDSTAT_FAIL;
        return id;
    }
    file->disc.cb.userData = static_cast<uintptr_t>(index);
    file->requestId = id;
    if (!issueChunk(s, firstChunk(size)))
        s.state = IFILE_RDSTAT_FAIL;
    return id;
}

int32_t iFileReadAsyncStatus(int32_t id, int32_t* done) {
    readySlots();
    if (id < 0)
        return IFILE_RDSTAT_EXPIRED;
    const iFileReadSlot& s = sSlots[id % IFILE_QUEUE_SIZE];
    if (s.id != id)
        return IFILE_RDSTAT_EXPIRED;
    if (done)
        *done = static_cast<int32_t>(s.done);
    return s.state;
}

void iFileAsyncService() {
    readySlots();
    hostDvdPoll();

    void (*due[IFILE_QUEUE_SIZE])(tag_xFile*) = {};
    for (int i = 0; i < IFILE_QUEUE_SIZE; i++) {
        iFileReadSlot& s = sSlots[i];
        bool finished = s.state == IFILE_RDSTAT_DONE || s.state == IFILE_RDSTAT_FAIL;
        if (finished && s.callback && s.callback != callbackRunning) {
            due[i] = s.callback;
            s.callback = callbackRunning;
        }
    }
    for (int i = 0; i < IFILE_QUEUE_SIZE; i++) {
        if (!due[i])
            continue;
        iFileReadSlot& s = sSlots[i];
        due[i](s.file);
        s.callback = nullptr;
        // The callback may already have queued the file's next read.
        if (s.file->requestId == s.id)
            s.file->requestId = -1;
    }
}

uint32_t iFileRead(tag_xFile* file, void* buffer, uint32_t size) {
    int32_t id;
    while ((id = iFileReadAsync(file, buffer, size, syncReadDone, 0)) < 0) {
        iTRCDisk::TRCCheck();
        iFileAsyncService();
    }
    const iFileReadSlot& s = sSlots[id % IFILE_QUEUE_SIZE];
    while (s.id == id && s.callback) {
        iTRCDisk::TRCCheck();
        iFileAsyncService();
    }
    uint32_t got = s.id == id ? s.done : 0;
    file->position = clampPosition(static_cast<int64_t>(file->position) + got);
    return got;
}

uint32_t* iFileLoad(const char* name, uint32_t* buffer, uint32_t* size) {
    tag_xFile file = {};
    if (iFileOpen(name, IFILE_OPEN_KEEP_BACKSLASHES, &file) != 0)
        return nullptr;
    uint32_t length = file.disc.length;
    uint32_t n = static_cast<uint32_t>(roundUp(length, 32));
    uint32_t* out = buffer;
    if (!out)
        out = static_cast<uint32_t*>(RwMalloc(n ? n : 32, 0));
    if (!out) {
        iFileClose(&file);
        return nullptr;
    }
    uint32_t got = iFileRead(&file, out, n);
    iFileClose(&file);
    if (got < length) {
        // A file that cannot be read whole is not handed out as if it had loaded.
        if (!buffer)
            RwFree(out);
        return nullptr;
    }
    // Past the end of the file, up to the 32-byte boundary: zeros, which text readers
    // take for the end of the text.
    std::memset(reinterpret_cast<uint8_t*>(out) + got, 0, n - got);
    if (size)
        *size = n;
    return out;
}

void iFileSetPath(const char* path) {
    if (!path)
        return;
    size_t len = std::strlen(path);
    if (len > 0 && (path[len - 1] == '/' || path[len - 1] == '\\'))
        std::snprintf(sPath, sizeof(sPath), "%s", path);
    else
        std::snprintf(sPath, sizeof(sPath), "%s/", path);
}

const char* iFileGetPath() {
    return sPath;
}

void iFileSetDiskErrorHook(iFileDiskErrorHook hook) {
    sDiskErrorHook = hook;
}
