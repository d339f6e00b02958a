/*
 * Emulates the auxiliary-RAM queue by copying synchronously between program memory and a
 * zero-filled buffer allocated on first use. Each range is bounds-checked through hostARQBytes
 * before ARQPostRequest copies it and then runs the callback.
 */
#include "host/fmv/hostARQ.h"

#include "host/os/hostOS.h"

#include <cstdlib>
#include <cstring>

namespace {

uint8_t* sAram = nullptr;

// Allocates the buffer, zero-filled, the first time it is needed; a failed allocation halts
// instead of returning null.
uint8_t* aram() {
    if (!sAram) {
        sAram = static_cast<uint8_t*>(std::calloc(HOST_AR_SIZE, 1));
        if (!sAram)
            OSHalt("cannot allocate the auxiliary RAM of the transfer queue");
    }
    return sAram;
}

} // namespace

void ARQInit() {}

uint8_t* hostARQBytes(uint32_t address, uint32_t length) {
    // The sum is taken in 64 bits so that address 0xFFFFFFF0 with length 0x20 cannot wrap to a
    // small value and pass.
    if (uint64_t(address) + length > HOST_AR_SIZE)
        return nullptr;
    return aram() + address;
}

bool ARQPostRequest(ARQRequest* request, uint32_t owner, uint32_t type, uint32_t priority,
                    uint8_t* mainAddress, uint32_t aramAddress, uint32_t length,
                    ARQCallback callback) {
    if (!request || (length > 0 && !mainAddress))
        return false;
    uint8_t* a = hostARQBytes(aramAddress, length);
    if (!a)
        return false;
    *request = ARQRequest{owner,       type,   priority, mainAddress,
                          aramAddress, length, callback, request->userData};
    // userData is carried over from the caller's record; a zero length copies nothing but still
    // calls back.
    if (length > 0) {
        if (type == ARQ_TYPE_MRAM_TO_ARAM)
            std::memcpy(a, mainAddress, length);
        else
            std::memcpy(mainAddress, a, length);
    }
    if (callback)
        callback(request);
    return true;
}
