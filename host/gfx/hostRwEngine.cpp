#include "host/gfx/hostRwEngine.h"

#include <cstdlib>
#include <cstring>

namespace {
RwMemoryFunctions sMem;
bool sMemInstalled = false;
uint32_t sMinRetraceCount = 1;
} // namespace

void RwGameCubeSetMinRetraceCount(uint32_t count) {
    sMinRetraceCount = count;
}
uint32_t RwGameCubeGetMinRetraceCount() {
    return sMinRetraceCount;
}

int RwEngineInit(const RwMemoryFunctions* memFuncs, uint32_t, uint32_t) {
    if (memFuncs && memFuncs->rwmalloc && memFuncs->rwfree) {
        sMem = *memFuncs;
        sMemInstalled = true;
    }
    return 1;
}

int RwEngineTerm() {
    sMemInstalled = false;
    return 1;
}

void* RwMalloc(size_t size, uint32_t hint) {
    return sMemInstalled ? sMem.rwmalloc(size, hint) : std::malloc(size ? size : 1);
}

void RwFree(void* p) {
    if (sMemInstalled)
        sMem.rwfree(p);
    else
        std::free(p);
}

void* RwRealloc(void* p, size_t size, uint32_t hint) {
    if (sMemInstalled && sMem.rwrealloc)
        return sMem.rwrealloc(p, size, hint);
    return sMemInstalled ? nullptr : std::realloc(p, size ? size : 1);
}

void* RwCalloc(size_t count, size_t size, uint32_t hint) {
    if (sMemInstalled && sMem.rwcalloc)
        return sMem.rwcalloc(count, size, hint);
    if (sMemInstalled)
        return nullptr;
    return std::calloc(count ? count : 1, size ? size : 1);
}
