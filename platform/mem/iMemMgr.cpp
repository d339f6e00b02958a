#include "platform/mem/iMemMgr.h"

#include <cstdlib>

// Until the composite allocator over the arena is in place, the hooks serve requests
// from the process allocator.
void iMemInit() {}

void* iMemMgrMalloc(size_t size, uint32_t) {
    return std::malloc(size ? size : 1);
}
void iMemMgrFree(void* p) {
    std::free(p);
}
void* iMemMgrRealloc(void* p, size_t size, uint32_t) {
    return std::realloc(p, size ? size : 1);
}
void* iMemMgrCalloc(size_t count, size_t size, uint32_t) {
    return std::calloc(count ? count : 1, size ? size : 1);
}
