#include "core/text/xSubTitles.h"

#include "core/mem/xMemMgr.h"

#include <cstring>

void* xSubTitlesRead(void*, uint32_t, void* indata, uint32_t insize, uint32_t* outsize) {
    *outsize = 0;
    if (!indata || insize == 0)
        return nullptr;
    void* copy = xMemAlloc(gActiveHeap, insize, 0);
    if (!copy)
        return nullptr;
    std::memcpy(copy, indata, insize);
    *outsize = insize;
    return copy;
}

void xSubTitlesUnloaded(void*, uint32_t) {}

// hook: until the subtitle drawing
void xSubTitlesRender(uint32_t, float) {}
