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

// Until the level heaps are in place, temporary blocks come from a fixed area of their
// own.
namespace {
constexpr int TEMP_MAX = 32;
constexpr unsigned int TEMP_AREA = 256 * 1024;
alignas(16) unsigned char sTempArea[TEMP_AREA];
struct tempEntry {
    unsigned char* addr;
    unsigned int size;
    bool released;
};
tempEntry sTemp[TEMP_MAX];
int sTempCount = 0;
} // namespace

void* iMemPushTemp(unsigned int size) {
    if (sTempCount >= TEMP_MAX || size > TEMP_AREA)
        return nullptr;
    unsigned int rounded = (size + 15u) & ~15u;
    unsigned char* start =
        sTempCount ? sTemp[sTempCount - 1].addr + sTemp[sTempCount - 1].size : sTempArea;
    if (static_cast<size_t>(start - sTempArea) + rounded > TEMP_AREA)
        return nullptr;
    sTemp[sTempCount++] = {start, rounded, false};
    return start;
}

void iMemPopTemp(void* p) {
    for (int i = 0; i < sTempCount; i++) {
        if (sTemp[i].addr == p && !sTemp[i].released) {
            sTemp[i].released = true;
            break;
        }
    }
    while (sTempCount > 0 && sTemp[sTempCount - 1].released)
        sTempCount--;
}
