#include "host/dvd/hostDvd.h"

#include "host/os/hostOS.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Finds `name` in directory `dir`, exactly or else without regard to case, and appends
// the name found to `path` (which holds `dir`).
bool appendComponent(char* path, size_t size, const char* name, size_t nameLen) {
    size_t len = std::strlen(path);
    if (len + 1 + nameLen + 1 > size)
        return false;
    char want[256];
    if (nameLen >= sizeof(want))
        return false;
    std::memcpy(want, name, nameLen);
    want[nameLen] = '\0';

    char exact[4096];
    if (len + 1 + nameLen + 1 > sizeof(exact))
        return false;
    std::snprintf(exact, sizeof(exact), "%s/%s", path, want);
    struct stat st;
    if (stat(exact, &st) == 0) {
        std::snprintf(path, size, "%s", exact);
        return true;
    }
    DIR* d = opendir(path);
    if (!d)
        return false;
    bool found = false;
    while (dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, want) == 0) {
            size_t n = std::strlen(e->d_name);
            if (len + 1 + n + 1 <= size) {
                path[len] = '/';
                std::memcpy(path + len + 1, e->d_name, n + 1);
                found = true;
            }
            break;
        }
    }
    closedir(d);
    return found;
}

} // namespace

bool hostDvdResolvePath(const char* discPath, char* out, size_t outSize) {
    if (!discPath || !out || outSize == 0)
        return false;
    const char* root = hostGetOptions().dataDir;
    if (std::strlen(root) + 1 > outSize)
        return false;
    std::snprintf(out, outSize, "%s", root);

    const char* p = discPath;
    bool any = false;
    while (*p) {
        while (*p == '/' || *p == '\\')
            p++;
        const char* start = p;
        while (*p && *p != '/' && *p != '\\')
            p++;
        size_t n = static_cast<size_t>(p - start);
        if (n == 0)
            continue;
        if (n == 1 && start[0] == '.')
            continue;
        if (n == 2 && start[0] == '.' && start[1] == '.')
            return false; // would leave the disc
        if (!appendComponent(out, outSize, start, n))
            return false;
        any = true;
    }
    return any;
}

// ---------------------------------------------------------------------------------------
// The file-system table. Entry numbers are handed out as names are first looked up; the
// name kept is the one found in the data directory, so every spelling of a name that
// differs only in case gets the same entry. Disc addresses are laid out in lookup order,
// each file starting on a 32 KB boundary like the disc's error-correction blocks.

// What DVDGetDriveStatus reports when nothing else decides it (stored by publishLocked
// whenever the fault or the outstanding transfers change): `fault` when one is injected,
// else BUSY or END by `outstanding`; and whether a test overrides the status reads.
std::atomic<int32_t> hostDvdInline::status{DVD_STATE_END};
std::atomic<bool> hostDvdInline::overridden{false};

namespace {

struct dvdEntry {
    char name[DVD_PATH_MAX]; // relative to the data directory
    uint32_t address;
};

constexpr uint32_t DVD_BLOCK = 0x8000;

std::mutex sTableLock;
dvdEntry sEntries[HOST_DVD_MAX_ENTRIES];
int sEntryCount = 0;
uint32_t sNextAddress = DVD_BLOCK;
bool sTableFullReported = false;

// ---------------------------------------------------------------------------------------
// The drive. Everything below is guarded by `lock`; the worker holds it except while it
// moves bytes. Command-block states are written only by console threads (at issue and at
// delivery), so what the game sees changes only at its own calls.

struct dvdDrive {
    std::mutex lock;
    std::condition_variable wake; // the worker: work to do, or quit
    std::condition_variable idle; // waiters: a transfer has finished
    DVDCommandBlock* queueHead[DVD_PRIO_COUNT] = {};
    DVDCommandBlock* queueTail[DVD_PRIO_COUNT] = {};
    DVDCommandBlock* inFlight = nullptr;
    DVDCommandBlock* done = nullptr; // finished, not yet delivered; kept in delivery order
    int32_t fault = DVD_STATE_END;   // the injected drive state, END when none
    int faultLooks = 0;              // looks left before it clears; 0 = until cleared
    int readErrors = 0;
    // The hold switch: the length to match (-2: none), the polls and whether it then fails.
    int32_t holdLength = -2;
    int holdPolls = 0;
    bool holdFail = false;
    int32_t holdState = DVD_STATE_END; // a drive state the hold reports instead (END: none)
    int outstanding = 0;               // issued and not yet delivered
    uint32_t seq = 0;
    bool quit = false;
    std::thread worker;

    ~dvdDrive() {
        {
            std::lock_guard<std::mutex> g(lock);
            quit = true;
        }
        wake.notify_all();
        if (worker.joinable())
            worker.join();
    }
};

dvdDrive& drive() {
    static dvdDrive d;
    return d;
}

hostDvdTransferObserver sObserver = nullptr;
// A test's override of the status reads.
std::atomic<bool>& sOverride = hostDvdInline::overridden;
std::atomic<int32_t> sOverrideState{0}, sOverrideCheck{1};
std::atomic<int32_t> sLatencyUs{0};

// Stores the drive's status after `fault` or `outstanding` changed.
void publishLocked(dvdDrive& d) {
    hostDvdInline::status.store(d.fault != DVD_STATE_END ? d.fault
                                : d.outstanding > 0      ? DVD_STATE_BUSY
                                                         : DVD_STATE_END,
                                std::memory_order_release);
}

bool stalledLocked(const dvdDrive& d) {
    return d.fault == DVD_STATE_NO_DISK || d.fault == DVD_STATE_COVER_OPEN ||
           d.fault == DVD_STATE_WRONG_DISK || d.fault == DVD_STATE_RETRY;
}

bool queueEmptyLocked(const dvdDrive& d) {
    for (int p = 0; p < DVD_PRIO_COUNT; p++)
        if (d.queueHead[p])
            return false;
    return true;
}

// Nothing is moving and nothing can move until something changes.
bool idleLocked(const dvdDrive& d) {
    return !d.inFlight && (queueEmptyLocked(d) || stalledLocked(d));
}

DVDCommandBlock* popLocked(dvdDrive& d) {
    for (int p = 0; p < DVD_PRIO_COUNT; p++) {
        if (DVDCommandBlock* c = d.queueHead[p]) {
            d.queueHead[p] = c->next;
            if (!c->next)
                d.queueTail[p] = nullptr;
            c->next = nullptr;
            return c;
        }
    }
    return nullptr;
}

// The worker finishes transfers in whatever order the threads allow; delivering them in
// (priority, issue) order keeps what the game sees the same on every run.
void addDoneLocked(dvdDrive& d, DVDCommandBlock* c) {
    DVDCommandBlock** at = &d.done;
    while (*at && ((*at)->prio < c->prio || ((*at)->prio == c->prio && (*at)->seq < c->seq)))
        at = &(*at)->next;
    c->next = *at;
    *at = c;
}

bool unlinkFrom(DVDCommandBlock** head, DVDCommandBlock** tail, DVDCommandBlock* c) {
    DVDCommandBlock* prev = nullptr;
    for (DVDCommandBlock** at = head; *at; prev = *at, at = &(*at)->next) {
        if (*at == c) {
            *at = c->next;
            if (tail && *tail == c)
                *tail = prev;
            c->next = nullptr;
            return true;
        }
    }
    return false;
}

bool unlinkLocked(dvdDrive& d, DVDCommandBlock* c) {
    for (int p = 0; p < DVD_PRIO_COUNT; p++)
        if (unlinkFrom(&d.queueHead[p], &d.queueTail[p], c))
            return true;
    return unlinkFrom(&d.done, nullptr, c);
}

bool outstandingLocked(const dvdDrive& d, const DVDCommandBlock* c) {
    if (d.inFlight == c)
        return true;
    for (int p = 0; p < DVD_PRIO_COUNT; p++)
        for (const DVDCommandBlock* q = d.queueHead[p]; q; q = q->next)
            if (q == c)
                return true;
    for (const DVDCommandBlock* q = d.done; q; q = q->next)
        if (q == c)
            return true;
    return false;
}

// One look at the drive: a fault injected for a number of looks wears off here.
void lookLocked(dvdDrive& d) {
    if (d.fault != DVD_STATE_END && d.faultLooks > 0 && --d.faultLooks == 0) {
        d.fault = DVD_STATE_END;
        publishLocked(d);
        d.wake.notify_all();
    }
}

// Reads up to `length` bytes; stops at the end of the file. -1 on an error.
int32_t transfer(int fd, void* addr, int32_t length, int32_t offset) {
    int32_t got = 0;
    while (got < length) {
        ssize_t n = pread(fd, static_cast<char*>(addr) + got, static_cast<size_t>(length - got),
                          static_cast<off_t>(offset) + got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<int32_t>(n);
    }
    return got;
}

void workerMain() {
    dvdDrive& d = drive();
    std::unique_lock<std::mutex> lk(d.lock);
    for (;;) {
        d.wake.wait(lk, [&] { return d.quit || (!queueEmptyLocked(d) && !stalledLocked(d)); });
        if (d.quit)
            return;
        DVDCommandBlock* c = popLocked(d);
        d.inFlight = c;
        int32_t result;
        if (d.fault == DVD_STATE_FATAL_ERROR) {
            result = DVD_RESULT_FATAL_ERROR;
        } else if (c->failRead) {
            result = DVD_RESULT_READ_ERROR;
        } else {
            int fd = c->file->handle - 1;
            void* addr = c->addr;
            int32_t length = c->length;
            int32_t offset = c->offset;
            lk.unlock();
            // The host option -disclatency= gives the same for a whole program run.
            if (int32_t us = std::max(sLatencyUs.load(), hostGetOptions().discLatencyUs))
                std::this_thread::sleep_for(std::chrono::microseconds(us));
            result = transfer(fd, addr, length, offset);
            lk.lock();
            if (result < 0)
                result = DVD_RESULT_READ_ERROR;
        }
        c->result = result;
        d.inFlight = nullptr;
        addDoneLocked(d, c);
        d.idle.notify_all();
    }
}

// Forgets every transfer without delivering it: the records may belong to a run that has
// ended. A transfer under way is allowed to finish first so no byte lands later.
void dropAll() {
    dvdDrive& d = drive();
    std::unique_lock<std::mutex> lk(d.lock);
    d.idle.wait(lk, [&] { return d.inFlight == nullptr; });
    for (int p = 0; p < DVD_PRIO_COUNT; p++)
        d.queueHead[p] = d.queueTail[p] = nullptr;
    d.done = nullptr;
    d.outstanding = 0;
    d.fault = DVD_STATE_END;
    d.faultLooks = 0;
    d.readErrors = 0;
    publishLocked(d);
}

int32_t stateForResult(int32_t result) {
    if (result == DVD_RESULT_FATAL_ERROR)
        return DVD_STATE_FATAL_ERROR;
    if (result == DVD_RESULT_CANCELED)
        return DVD_STATE_CANCELED;
    return DVD_STATE_END;
}

bool validTransfer(const DVDFileInfo* info, const void* addr, int32_t length, int32_t offset) {
    return info && info->handle > 0 && length >= 0 && offset >= 0 && (addr || length == 0);
}

} // namespace

bool DVDInit() {
    hostAddShutdownHook(dropAll);
    dropAll();
    sObserver = nullptr;
    std::lock_guard<std::mutex> g(sTableLock);
    sEntryCount = 0;
    sNextAddress = DVD_BLOCK;
    sTableFullReported = false;
    return true;
}

int32_t DVDConvertPathToEntrynum(const char* discPath) {
    if (!discPath || strnlen(discPath, DVD_PATH_MAX) >= static_cast<size_t>(DVD_PATH_MAX))
        return -1;
    char full[4096];
    if (!hostDvdResolvePath(discPath, full, sizeof(full)))
        return -1;
    struct stat st;
    if (stat(full, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    // The resolver joins the data directory and the names found with "/".
    const char* name = full + std::strlen(hostGetOptions().dataDir) + 1;
    if (std::strlen(name) >= static_cast<size_t>(DVD_PATH_MAX))
        return -1;

    std::lock_guard<std::mutex> g(sTableLock);
    for (int i = 0; i < sEntryCount; i++)
        if (std::strcmp(sEntries[i].name, name) == 0)
            return i;
    if (sEntryCount == HOST_DVD_MAX_ENTRIES) {
        if (!sTableFullReported)
            OSReport("DVD: file-system table full (%d files)\n", HOST_DVD_MAX_ENTRIES);
        sTableFullReported = true;
        return -1;
    }
    dvdEntry& e = sEntries[sEntryCount];
    std::snprintf(e.name, sizeof(e.name), "%s", name);
    e.address = sNextAddress;
    uint64_t span = (static_cast<uint64_t>(st.st_size) + DVD_BLOCK - 1) / DVD_BLOCK * DVD_BLOCK;
    sNextAddress = static_cast<uint32_t>(sNextAddress + (span ? span : DVD_BLOCK));
    return sEntryCount++;
}

bool DVDFastOpen(int32_t entry, DVDFileInfo* info) {
    if (!info)
        return false;
    char full[4096];
    uint32_t address;
    {
        std::lock_guard<std::mutex> g(sTableLock);
        if (entry < 0 || entry >= sEntryCount)
            return false;
        std::snprintf(full, sizeof(full), "%s/%s", hostGetOptions().dataDir, sEntries[entry].name);
        address = sEntries[entry].address;
    }
    {
        // Reusing a record whose transfer is still outstanding would tear the queue apart.
        dvdDrive& d = drive();
        std::lock_guard<std::mutex> g(d.lock);
        if (outstandingLocked(d, &info->cb))
            return false;
    }
    int fd = open(full, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > INT32_MAX) {
        close(fd);
        return false;
    }
    std::memset(info, 0, sizeof(*info));
    info->cb.state = DVD_STATE_END;
    info->startAddr = address;
    info->length = static_cast<uint32_t>(st.st_size);
    info->entry = entry;
    info->handle = fd + 1;
    return true;
}

bool DVDOpen(const char* discPath, DVDFileInfo* info) {
    return DVDFastOpen(DVDConvertPathToEntrynum(discPath), info);
}

bool DVDClose(DVDFileInfo* info) {
    if (!info || info->handle <= 0)
        return false;
    dvdDrive& d = drive();
    bool cancelled = false;
    {
        std::unique_lock<std::mutex> lk(d.lock);
        d.idle.wait(lk, [&] { return d.inFlight != &info->cb; });
        if (unlinkLocked(d, &info->cb)) {
            cancelled = true;
            d.outstanding--;
            publishLocked(d);
        }
    }
    close(info->handle - 1);
    info->handle = 0;
    if (cancelled) {
        // The file is closed before its owner hears of it, so the callback cannot
        // queue another transfer on it.
        info->cb.state = DVD_STATE_CANCELED;
        if (info->callback)
            info->callback(DVD_RESULT_CANCELED, info);
    }
    return true;
}

bool DVDReadAsyncPrio(DVDFileInfo* info, void* addr, int32_t length, int32_t offset,
                      DVDCallback callback, int32_t prio) {
    if (!validTransfer(info, addr, length, offset) || prio < 0 || prio >= DVD_PRIO_COUNT)
        return false;
    DVDCommandBlock& c = info->cb;
    if (c.state == DVD_STATE_BUSY)
        return false;
    c.file = info;
    c.addr = addr;
    c.length = length;
    c.offset = offset;
    c.prio = prio;
    c.result = 0;
    c.next = nullptr;
    c.state = DVD_STATE_BUSY;
    info->callback = callback;
    if (sObserver)
        sObserver(info, offset, length, prio);

    dvdDrive& d = drive();
    {
        std::lock_guard<std::mutex> g(d.lock);
        c.seq = ++d.seq;
        c.failRead = d.readErrors > 0;
        if (c.failRead)
            d.readErrors--;
        c.holdPolls = 0;
        if (d.holdLength != -2 && (d.holdLength == -1 || d.holdLength == length)) {
            if (d.holdState != DVD_STATE_END) {
                // The drive goes into the state now; the transfer waits in the queue until
                // it wears off (a fatal error never does).
                d.fault = d.holdState;
                d.faultLooks = d.holdState == DVD_STATE_FATAL_ERROR ? 0 : d.holdPolls;
            } else {
                c.holdPolls = d.holdPolls;
                c.failRead = c.failRead || d.holdFail;
            }
            d.holdLength = -2;
        }
        if (d.queueTail[prio])
            d.queueTail[prio]->next = &c;
        else
            d.queueHead[prio] = &c;
        d.queueTail[prio] = &c;
        d.outstanding++;
        publishLocked(d);
        if (!d.worker.joinable())
            d.worker = std::thread(workerMain);
    }
    d.wake.notify_all();
    return true;
}

int32_t DVDReadPrio(DVDFileInfo* info, void* addr, int32_t length, int32_t offset, int32_t) {
    if (!validTransfer(info, addr, length, offset))
        return -1;
    {
        dvdDrive& d = drive();
        std::lock_guard<std::mutex> g(d.lock);
        if (d.fault != DVD_STATE_END)
            return -1;
        if (d.readErrors > 0) {
            d.readErrors--;
            return -1;
        }
    }
    return transfer(info->handle - 1, addr, length, offset);
}

bool DVDCancelAllAsync() {
    dvdDrive& d = drive();
    std::unique_lock<std::mutex> lk(d.lock);
    d.idle.wait(lk, [&] { return d.inFlight == nullptr; });
    for (DVDCommandBlock* c = d.done; c; c = c->next) {
        c->result = DVD_RESULT_CANCELED;
        c->holdPolls = 0;
    }
    while (DVDCommandBlock* c = popLocked(d)) {
        c->result = DVD_RESULT_CANCELED;
        addDoneLocked(d, c);
    }
    return true;
}

int32_t DVDGetCommandBlockStatus(const DVDCommandBlock* block) {
    return block ? block->state : DVD_STATE_FATAL_ERROR;
}

int32_t hostDvdInline::driveStatus() {
    dvdDrive& d = drive();
    std::lock_guard<std::mutex> g(d.lock);
    lookLocked(d);
    if (sOverride.load())
        return sOverrideState.load();
    if (d.fault != DVD_STATE_END)
        return d.fault;
    return d.outstanding > 0 ? DVD_STATE_BUSY : DVD_STATE_END;
}

void hostDvdOverrideStatus(bool on, int32_t state, int32_t checkDisk) {
    sOverrideState.store(state);
    sOverrideCheck.store(checkDisk);
    sOverride.store(on);
}

int32_t hostDvdInline::checkDisk() {
    if (sOverride.load())
        return sOverrideCheck.load();
    dvdDrive& d = drive();
    std::lock_guard<std::mutex> g(d.lock);
    return d.fault == DVD_STATE_NO_DISK || d.fault == DVD_STATE_COVER_OPEN ||
                   d.fault == DVD_STATE_WRONG_DISK || d.fault == DVD_STATE_FATAL_ERROR
               ? 0
               : 1;
}

void hostDvdPoll() {
    dvdDrive& d = drive();
    for (bool first = true;; first = false) {
        DVDCommandBlock* list;
        {
            std::unique_lock<std::mutex> lk(d.lock);
            if (first)
                lookLocked(d);
            d.idle.wait(lk, [&] { return idleLocked(d); });
            // Transfers kept back by the hold switch stay in the done list.
            list = nullptr;
            DVDCommandBlock** tail = &list;
            for (DVDCommandBlock** at = &d.done; *at;) {
                DVDCommandBlock* c = *at;
                if (c->holdPolls > 0) {
                    at = &c->next;
                    continue;
                }
                *at = c->next;
                c->next = nullptr;
                *tail = c;
                tail = &c->next;
                d.outstanding--;
            }
            publishLocked(d);
        }
        if (!list) {
            std::lock_guard<std::mutex> g(d.lock);
            for (DVDCommandBlock* c = d.done; c; c = c->next)
                if (c->holdPolls > 0)
                    c->holdPolls--;
            return;
        }
        // A callback may queue the next transfer of its file; that one is delivered by
        // the next round, after the drive has carried it out.
        while (list) {
            DVDCommandBlock* c = list;
            list = c->next;
            c->next = nullptr;
            c->state = stateForResult(c->result);
            DVDFileInfo* f = c->file;
            if (f->callback)
                f->callback(c->result, f);
        }
    }
}

void hostDvdInjectDriveState(int32_t state, int looks) {
    if (state != DVD_STATE_NO_DISK && state != DVD_STATE_COVER_OPEN &&
        state != DVD_STATE_WRONG_DISK && state != DVD_STATE_RETRY && state != DVD_STATE_FATAL_ERROR)
        return;
    dvdDrive& d = drive();
    {
        // What was issued before the fault finishes normally.
        std::unique_lock<std::mutex> lk(d.lock);
        d.idle.wait(lk, [&] { return idleLocked(d); });
        d.fault = state;
        d.faultLooks = looks > 0 ? looks : 0;
        publishLocked(d);
    }
    d.wake.notify_all();
}

void hostDvdInjectReadErrors(int count) {
    dvdDrive& d = drive();
    std::lock_guard<std::mutex> g(d.lock);
    d.readErrors = count > 0 ? count : 0;
}

void hostDvdHoldTransfer(int32_t length, int polls, bool fail) {
    dvdDrive& d = drive();
    std::lock_guard<std::mutex> g(d.lock);
    d.holdLength = length < 0 ? -1 : length;
    d.holdPolls = polls > 0 ? polls : 1;
    d.holdFail = fail;
    d.holdState = DVD_STATE_END;
}

bool hostDvdHoldTransferInState(int32_t length, int looks, int32_t state) {
    if (state != DVD_STATE_NO_DISK && state != DVD_STATE_COVER_OPEN &&
        state != DVD_STATE_WRONG_DISK && state != DVD_STATE_RETRY && state != DVD_STATE_FATAL_ERROR)
        return false;
    dvdDrive& d = drive();
    std::lock_guard<std::mutex> g(d.lock);
    d.holdLength = length < 0 ? -1 : length;
    d.holdPolls = looks > 0 ? looks : 1;
    d.holdFail = false;
    d.holdState = state;
    return true;
}

void hostDvdSetCoverOpen(bool open) {
    dvdDrive& d = drive();
    {
        std::lock_guard<std::mutex> g(d.lock);
        if (open) {
            d.fault = DVD_STATE_COVER_OPEN;
            d.faultLooks = 0;
        } else if (d.fault == DVD_STATE_COVER_OPEN) {
            d.fault = DVD_STATE_END;
            d.faultLooks = 0;
        }
        publishLocked(d);
    }
    d.wake.notify_all();
}

bool hostDvdCoverOpen() {
    dvdDrive& d = drive();
    std::lock_guard<std::mutex> g(d.lock);
    return d.fault == DVD_STATE_COVER_OPEN;
}

void hostDvdClearFaults() {
    dvdDrive& d = drive();
    {
        std::lock_guard<std::mutex> g(d.lock);
        d.holdLength = -2;
        d.holdState = DVD_STATE_END;
        d.fault = DVD_STATE_END;
        d.faultLooks = 0;
        d.readErrors = 0;
        publishLocked(d);
    }
    d.wake.notify_all();
}

void hostDvdSetTransferObserver(hostDvdTransferObserver fn) {
    sObserver = fn;
}

void hostDvdSetLatency(int32_t microseconds) {
    sLatencyUs.store(microseconds > 0 ? microseconds : 0);
}
