// Binary file loader: one open disc file behind a table of read operations (bytes, 16-,
// 32- and 64-bit numbers in either byte order, seek and skip), an optional read-ahead
// buffer that turns small reads into whole-window reads, and one asynchronous read at a
// time in the whole program. The pack block reader is its only user.
#pragma once

#include "platform/file/iFile.h"

#include <cstdint>

constexpr int BINIO_POOL_SIZE = 8;

// Error states: once one is set, every read returns 0 and seek and skip fail.
enum {
    FIOERR_NONE = 0,
    FIOERR_READFAIL = 1, // a read delivered fewer bytes than asked
    FIOERR_SEEKFAIL = 3,
};

// Asynchronous states, as AsyncReadStatus reports them.
enum {
    BINIO_ASYNC_FAIL = -1,
    BINIO_ASYNC_NOOP = 0, // no asynchronous read in flight anywhere
    BINIO_ASYNC_INPROG = 1,
    BINIO_ASYNC_DONE = 2,
};

// The read-ahead buffer and the pending asynchronous read of one loader.
struct st_BINIO_XTRADATA {
    char* dbl_buf; // the caller's read-ahead buffer; null when none
    int dblbuf_size;
    int dbl_beg; // the file range the buffer was last filled from
    int dbl_end;
    int dbl_amt;     // bytes really read into the buffer for that range
    int fpos;        // where the next read of the file layer starts
    char* asyn_data; // the pending asynchronous read
    int asyn_amt;
    int asyn_elesize;
    int asyn_status; // BINIO_ASYNC_*
    int32_t asyn_id; // the file layer's request id
    int asyn_off;    // the file offset the asynchronous read starts at
};

struct st_FILELOADINFO {
    void (*LoadDestroy)(st_FILELOADINFO* fli);
    int (*ReadBytes)(st_FILELOADINFO* fli, char* data, int count);
    // Big-endian in the file, delivered in host order.
    int (*ReadMShorts)(st_FILELOADINFO* fli, short* data, int count);
    int (*ReadMLongs)(st_FILELOADINFO* fli, int* data, int count);
    int (*ReadMFloats)(st_FILELOADINFO* fli, float* data, int count);
    int (*ReadMDoubles)(st_FILELOADINFO* fli, double* data, int count);
    // Little-endian in the file, delivered in host order.
    int (*ReadIShorts)(st_FILELOADINFO* fli, short* data, int count);
    int (*ReadILongs)(st_FILELOADINFO* fli, int* data, int count);
    int (*ReadIFloats)(st_FILELOADINFO* fli, float* data, int count);
    int (*ReadIDoubles)(st_FILELOADINFO* fli, double* data, int count);
    int (*SkipBytes)(st_FILELOADINFO* fli, int count);
    int (*ReadSeek)(st_FILELOADINFO* fli, int offset);
    void (*SetBuffer)(st_FILELOADINFO* fli, char* buffer, int size);
    void (*DiscardBuffer)(st_FILELOADINFO* fli);
    // Asynchronous reads of count elements at offset: 1 when issued, 0 otherwise (an
    // error is set, another asynchronous read is in flight, or the file layer's queue is
    // full). Both deliver the file's bytes unchanged.
    int (*AsyncIRead)(st_FILELOADINFO* fli, int offset, char* data, int count, int elesize);
    int (*AsyncMRead)(st_FILELOADINFO* fli, int offset, char* data, int count, int elesize);
    // BINIO_ASYNC_*: DONE and FAIL are reported once, then the state is clear again. A read
    // that ended short of the file's end (a disc error, a file that shrank) is FAIL, with
    // errpos set to where its bytes stopped.
    int (*AsyncReadStatus)(st_FILELOADINFO* fli);

    int lockid; // pool slot
    int error;  // FIOERR_*
    uint32_t basesector;
    tag_xFile* privdata;
    st_BINIO_XTRADATA* xtradata;
    int size;
    int remain; // size - position; below zero after a skip past the end
    int position;
    int errpos; // the file offset where the read or seek that set `error` stopped
};

// Opens a file for reading; null when the pool is full or the file cannot be opened.
st_FILELOADINFO* xBinioLoadCreate(const char* filename, int open_flags);
