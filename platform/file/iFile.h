// Disc file access: opening files on the disc, reading them through a queue of 32
// asynchronous requests, and loading small files whole.
//
// Every read goes through the queue. A large read is split into chunks, each issued from
// the completion of the one before. Completions arrive while the program waits for the
// disc: in iFileAsyncService (which the game loop calls every frame) and in the waits of
// iFileRead; the callbacks given to iFileReadAsync run from iFileAsyncService.
//
// No read writes past the caller's buffer, and a read that meets the end of the file ends
// short: its bytes-done count says how much arrived.
#pragma once

#include "host/dvd/hostDvd.h"

#include <cstdint>

constexpr int IFILE_PATH_MAX = 128;
constexpr int IFILE_QUEUE_SIZE = 32;

// Open flags.
constexpr int IFILE_OPEN_KEEP_BACKSLASHES = 4; // use the name's backslashes as they are

enum xFileDriveType { XFILE_DRIVE_DISC = 0 };

// States of a queued read, as iFileReadAsyncStatus reports them.
enum {
    IFILE_RDSTAT_NOOP = 0,    // the slot was never used
    IFILE_RDSTAT_INPROG = 1,  // further chunks under way
    IFILE_RDSTAT_DONE = 2,    // finished; the bytes done may fall short at the end of the file
    IFILE_RDSTAT_FAIL = 3,    // failed or cancelled
    IFILE_RDSTAT_QUEUED = 4,  // first chunk issued
    IFILE_RDSTAT_EXPIRED = 5, // the id names no current request
};

// The platform file record.
struct tag_xFile {
    uint32_t open; // 1 while the file is open
    char path[IFILE_PATH_MAX];
    int32_t entry;     // disc file-system entry; -1 when not open
    DVDFileInfo disc;  // the disc's record; its command block's user data is the queue slot
    int32_t requestId; // the read in flight, -1 when none
    int32_t position;  // where the next read starts
};

// Opens `name` into `file`: 0 on success, 1 when the disc has no such file or the name
// does not fit in the record. Backslashes become "/" unless IFILE_OPEN_KEEP_BACKSLASHES.
uint32_t iFileOpen(const char* name, int flags, tag_xFile* file);
uint32_t iFileFind(const char* name, int flags, tag_xFile* file);
bool iFileExists(const char* name, int flags);
// 0 on success, 1 when the disc refuses.
uint32_t iFileClose(tag_xFile* file);
uint32_t iFileGetSize(tag_xFile* file);
// The file's start address on the disc and its length; either pointer may be null.
void iFileGetInfo(tag_xFile* file, uint32_t* address, uint32_t* size);
uint32_t iFileGetSectorSize(xFileDriveType type);
// whence 1: from the current position (-1 while the file's transfer is busy); 2: the
// length minus `offset`, at least 0; any other: `offset`. Returns the new position.
int32_t iFileSeek(tag_xFile* file, int32_t offset, int32_t whence);

// Queues a read of `size` bytes at the file's position (which does not move). Returns the
// request id, or -1 when all 32 slots are busy. `done` runs from iFileAsyncService.
int32_t iFileReadAsync(tag_xFile* file, void* buffer, uint32_t size, void (*done)(tag_xFile*),
                       int32_t priority);
// The request's state (IFILE_RDSTAT_*) and, through `done` when not null, its bytes done.
int32_t iFileReadAsyncStatus(int32_t id, int32_t* done);
// Delivers the disc's completions, then runs the callback of every finished or failed read.
void iFileAsyncService();

// Reads `size` bytes at the position, waiting with the disc check running. Returns the
// bytes read (fewer at the end of the file or on a failed read) and moves the position
// on by as many.
uint32_t iFileRead(tag_xFile* file, void* buffer, uint32_t size);

// Loads a whole file. The returned buffer holds the file rounded up to 32 bytes (the
// rest zero-filled); it is allocated through RwMalloc when `buffer` is null, and the
// caller frees it with RwFree. `size` receives the rounded size. Null when the file does
// not exist or cannot be read whole.
uint32_t* iFileLoad(const char* name, uint32_t* buffer, uint32_t* size);

// Records a path prefix; file names are opened unchanged.
void iFileSetPath(const char* path);
const char* iFileGetPath();

// Called with the disc-error state (12) when a read meets a fatal disc error; the
// system-message display registers itself here.
typedef void (*iFileDiskErrorHook)(int state);
void iFileSetDiskErrorHook(iFileDiskErrorHook hook);
