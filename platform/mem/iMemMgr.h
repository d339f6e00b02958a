// The program's memory hooks for the rendering kit, and the program's own allocator for
// the C runtime's kind of requests.
#pragma once

#include <cstddef>
#include <cstdint>

void iMemInit();

void* iMemMgrMalloc(size_t size, uint32_t hint);
void iMemMgrFree(void* p);
void* iMemMgrRealloc(void* p, size_t size, uint32_t hint);
void* iMemMgrCalloc(size_t count, size_t size, uint32_t hint);
