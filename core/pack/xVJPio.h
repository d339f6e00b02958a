// Pack block reader: walks a file of nested, length-prefixed blocks (4-byte id, 4-byte
// big-endian length, the data, one pad byte after an odd length) and reads big-endian
// numbers and NUL-terminated strings out of the current block without running past its
// end. In bypass mode the blocks are ignored and bytes are read at absolute file
// positions, synchronously or asynchronously; the pack reader streams whole layers that
// way. Callers reach it through its function table (get_VJPLFuncs).
//
// The file is outside input: a block that claims more bytes than its parent (or the file)
// holds, nesting deeper than VJPL_MAX_DEPTH, or a header cut short marks the reader
// malformed, after which no further block is entered and no block data is read.
#pragma once

#include "core/pack/xBinio.h"

#include <cstdint>

constexpr int VJPL_POOL_SIZE = 8;
constexpr int VJPL_MAX_DEPTH = 8;

// VJPLPollRead codes.
enum {
    VJPL_POLL_RUNNING = 0, // still running, or no read pending
    VJPL_POLL_DONE = 1,
    VJPL_POLL_FAILED = 2,
    VJPL_POLL_NOTBYPASS = 3,
    VJPL_POLL_SYNC = 4, // bypass mode without asynchronous reads
};

struct st_VJPLOADDATA {
    st_FILELOADINFO* fli;
    int lockid;         // pool slot
    int bypass;         // 1 in bypass mode
    int bypass_recover; // file position when bypass mode was entered; -1 otherwise
    uint32_t base_sector;
    int use_async; // bypass reads are asynchronous
    int asyn_stat; // 0 right after an asynchronous read was issued, else -1
    int pos;       // the reader's file offset
    int top;       // innermost open block; -1 when none
    int malformed; // the block structure broke its own bounds
    struct {
        int endpos; // just behind the block's data and pad byte
        uint32_t blockid;
        int blk_remain; // data bytes still unread
        int pad;        // 1 when the block has a pad byte
    } stk[VJPL_MAX_DEPTH];
};

struct st_VJPLOADFUNCS {
    st_VJPLOADDATA* (*create)(const char* name, char* buffer, int buffer_size, int open_flags);
    void (*destroy)(st_VJPLOADDATA* lpk);
    uint32_t (*basesector)(st_VJPLOADDATA* lpk);
    uint32_t (*enter)(st_VJPLOADDATA* lpk);
    void (*exit)(st_VJPLOADDATA* lpk);
    int (*readBytes)(st_VJPLOADDATA* lpk, char* data, int count);
    int (*readShorts)(st_VJPLOADDATA* lpk, short* data, int count);
    int (*readLongs)(st_VJPLOADDATA* lpk, int* data, int count);
    int (*readFloats)(st_VJPLOADDATA* lpk, float* data, int count);
    int (*readString)(st_VJPLOADDATA* lpk, char* text, int text_size);
    int (*setBypass)(st_VJPLOADDATA* lpk, int enable, int use_async);
    void (*setSpot)(st_VJPLOADDATA* lpk, int pos);
    int (*pollRead)(st_VJPLOADDATA* lpk);
};

st_VJPLOADFUNCS* get_VJPLFuncs();

// Null when all readers are in use or the file cannot be opened. A buffer of at least one
// byte becomes the file's read-ahead buffer.
st_VJPLOADDATA* VJPLCreate(const char* name, char* buffer, int buffer_size, int open_flags);
void VJPLDestroy(st_VJPLOADDATA* lpk);
uint32_t VJPLBaseSector(st_VJPLOADDATA* lpk);
// The id of the next block, now entered; 0 when there is none here (or it was refused).
uint32_t VJPLBlockEnter(st_VJPLOADDATA* lpk);
// Leaves the innermost block, skipping what is unread of it and its pad byte.
void VJPLBlockExit(st_VJPLOADDATA* lpk);
// Elements read: numbers in host order in block mode and in synchronous bypass mode; in
// asynchronous bypass mode the bytes arrive unchanged and the byte read returns 1 when it
// was issued.
int VJPLReadBytes(st_VJPLOADDATA* lpk, char* data, int count);
int VJPLReadShorts(st_VJPLOADDATA* lpk, short* data, int count);
int VJPLReadLongs(st_VJPLOADDATA* lpk, int* data, int count);
int VJPLReadFloats(st_VJPLOADDATA* lpk, float* data, int count);
// Reads a NUL-terminated string and its pad byte. Stores at most text_size - 1 characters
// and a NUL (nothing when text_size is below 1); the rest of a longer string is read and
// dropped. Returns the string's length in the file.
int VJPLReadString(st_VJPLOADDATA* lpk, char* text, int text_size);
// 1 when the mode changed, 0 when it already was as asked. Always drops the read-ahead
// buffer; leaving bypass mode returns to where it was entered.
int VJPLSetBypass(st_VJPLOADDATA* lpk, int enable, int use_async);
void VJPLSetSpot(st_VJPLOADDATA* lpk, int pos);
int VJPLPollRead(st_VJPLOADDATA* lpk);
