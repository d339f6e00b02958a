// The console's disc, written for this PC: the disc is a data directory. Paths are the
// disc's own ("/FMV/INTRO.BIK", "QV27.INI"); a path that would leave the directory is
// refused, and names are matched without regard to case, as on the disc.
//
// Transfers are queued by priority and carried out by a worker thread. Their completion
// callbacks, which on the console ran as disc interrupts, run on the console thread that
// waits for the disc (hostDvdPoll): always under the CPU baton that thread holds, and at
// the same points on every run. A wait returns once the drive has done all it can, so a
// run on the virtual clock sees each transfer complete at the same moment every time.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// Disc names hold at most this many bytes, the terminating zero included.
constexpr int DVD_PATH_MAX = 128;
// Files the file-system table can name in one run.
constexpr int HOST_DVD_MAX_ENTRIES = 2048;
// Transfer priorities: 0 is the most urgent; the file layer reads at 2.
constexpr int DVD_PRIO_COUNT = 4;

// Drive states (DVDGetDriveStatus) and command-block states (DVDGetCommandBlockStatus).
enum {
    DVD_STATE_FATAL_ERROR = -1,
    DVD_STATE_END = 0,  // idle; a command block whose transfer has been delivered
    DVD_STATE_BUSY = 1, // transfers issued and not yet delivered
    DVD_STATE_NO_DISK = 4,
    DVD_STATE_COVER_OPEN = 5,
    DVD_STATE_WRONG_DISK = 6,
    DVD_STATE_CANCELED = 10,
    DVD_STATE_RETRY = 11, // the drive could not read and is trying again
};

// Transfer results: the bytes transferred, or one of these.
enum {
    DVD_RESULT_FATAL_ERROR = -1,
    DVD_RESULT_READ_ERROR = -2,
    DVD_RESULT_CANCELED = -3,
};

struct DVDFileInfo;
typedef void (*DVDCallback)(int32_t result, DVDFileInfo* info);

// One transfer request; a file holds one, so it has at most one transfer outstanding.
struct DVDCommandBlock {
    int32_t state;      // DVD_STATE_*, changed only on the console thread
    uintptr_t userData; // the caller's

    // The drive's own bookkeeping.
    DVDCommandBlock* next;
    DVDFileInfo* file;
    void* addr;
    int32_t length;
    int32_t offset;
    int32_t prio;
    uint32_t seq;
    int32_t result;
    bool failRead;
    int32_t holdPolls; // polls the finished transfer is still kept back (the hold switch)
};

// An open disc file. A zero-filled record is a closed one.
struct DVDFileInfo {
    DVDCommandBlock cb;
    uint32_t startAddr; // where the file lies on the disc
    uint32_t length;
    DVDCallback callback;
    int32_t entry;
    int handle; // the host file descriptor + 1; 0 when closed
};

// Maps a disc path to a file of the data directory. Refuses ".." components, empty
// names and results longer than `outSize`. Returns false when refused or absent.
bool hostDvdResolvePath(const char* discPath, char* out, size_t outSize);

// Starts the drive with an empty file-system table and no faults; pending transfers of an
// earlier run are dropped.
bool DVDInit();

// The file-system entry of a disc path, or -1 when the disc has no such file, the path
// leaves the disc, or the name does not fit in DVD_PATH_MAX. Spellings that differ only
// in case name the same entry.
int32_t DVDConvertPathToEntrynum(const char* discPath);
bool DVDFastOpen(int32_t entry, DVDFileInfo* info);
bool DVDOpen(const char* discPath, DVDFileInfo* info);
// Closes the file. A transfer of it still outstanding is cancelled first: its callback
// runs at once with DVD_RESULT_CANCELED.
bool DVDClose(DVDFileInfo* info);

// Queues a transfer of `length` bytes at `offset` into `addr`. Refused (false) while the
// file's command block is busy, for a closed file, a negative offset or length, or a
// priority outside 0..DVD_PRIO_COUNT-1. The transfer stops at the end of the file: the
// result counts the bytes really there, and nothing is written past `addr + length`.
bool DVDReadAsyncPrio(DVDFileInfo* info, void* addr, int32_t length, int32_t offset,
                      DVDCallback callback, int32_t prio);
// Synchronous transfer on the calling thread: the bytes read, or -1 on an error (also
// while the drive is stopped by a fault).
int32_t DVDReadPrio(DVDFileInfo* info, void* addr, int32_t length, int32_t offset, int32_t prio);
// Every transfer not yet delivered completes with DVD_RESULT_CANCELED at the next poll.
bool DVDCancelAllAsync();

int32_t DVDGetCommandBlockStatus(const DVDCommandBlock* block);
// The drive's status as a look without an injected fault gives it (END or BUSY; a fault
// otherwise), kept by the drive as it changes, and whether a test overrides the status
// reads. The two calls below answer from them inline when no fault or override is in force:
// the disc check that the polling loops run looks millions of times. What they do
// otherwise is the drive's own.
namespace hostDvdInline {
extern std::atomic<int32_t> status;
extern std::atomic<bool> overridden;
int32_t driveStatus();
int32_t checkDisk();
} // namespace hostDvdInline

// The drive's state: a fault when one is in force, else busy while transfers are
// outstanding, else idle. Each call counts as one look at the drive (see the faults); a look
// without a fault changes nothing.
inline int32_t DVDGetDriveStatus() {
    if (!hostDvdInline::overridden.load()) {
        const int32_t status = hostDvdInline::status.load(std::memory_order_acquire);
        if (status == DVD_STATE_END || status == DVD_STATE_BUSY)
            return status;
    }
    return hostDvdInline::driveStatus();
}
// Non-zero while a readable disc is in the drive.
inline int32_t DVDCheckDisk() {
    if (!hostDvdInline::overridden.load()) {
        const int32_t status = hostDvdInline::status.load(std::memory_order_acquire);
        if (status == DVD_STATE_END || status == DVD_STATE_BUSY)
            return 1;
    }
    return hostDvdInline::checkDisk();
}

// The disc interrupts: waits until the drive has done what it can, then runs the
// callbacks of the finished transfers, most urgent priority first and in the order
// issued within one priority, until no finished transfer is left. Counts as a look.
void hostDvdPoll();

// ---------------------------------------------------------------------------------------
// Fault injection for tests.

// The drive reports `state` (DVD_STATE_NO_DISK, _COVER_OPEN, _WRONG_DISK, _RETRY or
// _FATAL_ERROR) for the next `looks` looks at it (status reads and polls; 0 = until
// cleared). While it lasts, transfers wait in the queue; with a fatal error they complete
// with DVD_RESULT_FATAL_ERROR instead. Transfers issued earlier finish normally.
void hostDvdInjectDriveState(int32_t state, int looks);
// The next `count` transfers issued complete with DVD_RESULT_READ_ERROR.
void hostDvdInjectReadErrors(int count);
// Holds back one chosen transfer: the first one issued from now on whose length is `length`
// bytes (-1: the next one of any length). It is carried out, but its completion is not
// delivered by the next `polls` polls of the drive (at least 1); with `fail` it then
// completes with DVD_RESULT_READ_ERROR. The drive reports busy while it is kept back. One
// switch at a time; a new call replaces an unused one. DVDInit leaves it (the host option
// -dischold=LENGTH:POLLS sets it for a program run); hostDvdClearFaults clears it.
void hostDvdHoldTransfer(int32_t length, int polls, bool fail);
// The same switch with a drive state (DVD_STATE_NO_DISK, _COVER_OPEN, _WRONG_DISK, _RETRY or
// _FATAL_ERROR; any other refused with false): from the moment the chosen transfer is
// issued the drive reports `state` for the next `looks` looks at it (at least 1), and every
// transfer waits meanwhile; then the transfer is carried out. A fatal error does not wear off:
// the transfer completes with DVD_RESULT_FATAL_ERROR and the drive reports the error until
// cleared. The host option -dischold=LENGTH:LOOKS:STATE sets it for a program run.
bool hostDvdHoldTransferInState(int32_t length, int looks, int32_t state);
void hostDvdClearFaults();

// Tests: the drive status reads answer `state` and the disc check `checkDisk`, whatever the
// drive does, until switched off (on = false). Transfers go on as they would.
void hostDvdOverrideStatus(bool on, int32_t state, int32_t checkDisk);

// The disc cover (the window's F9 opens and closes it): while open, the drive reports
// DVD_STATE_COVER_OPEN, sees no disc, and transfers wait in the queue. Closing it ends that
// state (and only that one).
void hostDvdSetCoverOpen(bool open);
bool hostDvdCoverOpen();

// Makes every transfer take at least `microseconds` longer on the worker (0: as fast as the
// PC reads), as a slow drive would (the host option -disclatency=US does the same for a
// run). What the game sees does not change: completions are delivered at the same points
// whatever the drive's speed. Stays until changed.
void hostDvdSetLatency(int32_t microseconds);

// Told of every transfer as it is issued; null stops it. DVDInit clears it.
typedef void (*hostDvdTransferObserver)(const DVDFileInfo* info, int32_t offset, int32_t length,
                                        int32_t prio);
void hostDvdSetTransferObserver(hostDvdTransferObserver fn);
