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

// Temporary blocks: short-lived blocks on a stack of up to 32, sizes rounded up to 16
// and 16-byte aligned; null when a block does not fit or 32 are out. Blocks may be
// released in any order; their space comes back once the blocks above them are released
// too.
void* iMemPushTemp(unsigned int size);
void iMemPopTemp(void* p);
