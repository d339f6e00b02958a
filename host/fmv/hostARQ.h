// The console's auxiliary-RAM transfer queue: copies between main memory and auxiliary
// RAM, each finished by a completion callback (on the console an interrupt). Auxiliary RAM
// is one host buffer of HOST_AR_SIZE bytes (host/os); its addresses are offsets into it.
// A copy is carried out when it is posted and its callback runs before ARQPostRequest
// returns, as if the hardware were instant: the caller's wait loop sees it done at once.
#pragma once

#include <cstdint>

enum { ARQ_TYPE_MRAM_TO_ARAM = 0, ARQ_TYPE_ARAM_TO_MRAM = 1 };
enum { ARQ_PRIORITY_LOW = 0, ARQ_PRIORITY_HIGH = 1 };

struct ARQRequest;
typedef void (*ARQCallback)(ARQRequest* request);

struct ARQRequest {
    uint32_t owner;
    uint32_t type;
    uint32_t priority;
    uint8_t* mainAddress; // main memory: a pointer of the program
    uint32_t aramAddress; // auxiliary RAM: an offset into it
    uint32_t length;
    ARQCallback callback;
    uintptr_t userData; // the caller's
};

void ARQInit();
// Copies `length` bytes in the direction `type` and calls `callback` (when not null). A
// copy that would reach outside auxiliary RAM is refused: nothing is copied, no callback
// runs, and the answer is false.
bool ARQPostRequest(ARQRequest* request, uint32_t owner, uint32_t type, uint32_t priority,
                    uint8_t* mainAddress, uint32_t aramAddress, uint32_t length,
                    ARQCallback callback);

// Host side: the bytes of auxiliary RAM at `address` (tests look at what was copied); null
// when [address, address + length) lies outside it.
uint8_t* hostARQBytes(uint32_t address, uint32_t length);
