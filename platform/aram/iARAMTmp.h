// Temporary parking in auxiliary RAM: while a movie plays in the middle of a game, the
// main memory of one asset type (the animation assets) is copied out to auxiliary RAM and
// lent to the movie kit as a bump allocator; when the movie ends every byte is copied back.
//
// The parked main memory is a list of at most 32 blocks. Assets whose data lie close
// together share a block (gaps under 16 bytes, after rounding each asset out to 32 bytes),
// and a block that grows to reach another is joined with it, so blocks never overlap in
// whatever order the assets come;
// assets that would need a 33rd block, or for which auxiliary RAM runs out, are left
// unparked and do not count. Loans come in multiples of 32 bytes from the first block with
// room; IARAMTMP_NO_ROOM is the answer when none has. Loans are given back all at once by
// iARAMTmpEnd, which overwrites them with the parked bytes.
#pragma once

#include "host/fmv/hostARQ.h"

#include <atomic>
#include <cstdint>

constexpr int IARAMTMP_MAX_BLOCKS = 32;
// The answer of iARAMTmpMalloc when no block has room; never a usable address.
inline void* const IARAMTMP_NO_ROOM = reinterpret_cast<void*>(uintptr_t(0xBEEEEEEF));

struct iARAMTmpBlock {
    uint8_t* mainAddress; // start of the parked range (32-byte aligned)
    uint32_t size;        // bytes of the range
    // While parked: the next free byte for loans. Null while a copy is in flight; the
    // copy's completion writes it, the main thread waits for it.
    std::atomic<uint8_t*> cursor;
    uint32_t aramAddress; // the copy in auxiliary RAM (an auxiliary-RAM offset)
    ARQRequest request;
};
extern iARAMTmpBlock blockList[IARAMTMP_MAX_BLOCKS];
extern int numBlocks;

// Where the assets of a type are: their count, and the data and size of the index-th
// (false when there is none). The engine's asset table installs these.
struct iARAMTmpAssets {
    int (*count)(uint32_t type);
    bool (*asset)(uint32_t type, int index, void** data, uint32_t* size);
};
void iARAMTmpSetAssets(const iARAMTmpAssets& assets);

// Parks the assets of `assetType`, in the asset table's order, until their rounded lengths
// would pass `maxBytes`; answers the bytes parked (the sum of the block sizes).
uint32_t iARAMTmpBegin(uint32_t assetType, uint32_t maxBytes);
// Copies every block back and frees its auxiliary RAM; with checkDisc the disc check runs
// while waiting for each copy.
void iARAMTmpEnd(bool checkDisc);
// A loan of `size` bytes rounded up to 32, or IARAMTMP_NO_ROOM.
void* iARAMTmpMalloc(uint32_t size);
// Does nothing: loans are returned all at once.
void iARAMTmpFree(void* p);
// True when p lies inside a parked range (the range's end is outside it).
bool iARAMTmpInARAMTemp(const void* p);
// The copy-completion callback: a block whose cursor is null gets its range start, any
// other gets null.
void transferDoneCB(ARQRequest* request);
