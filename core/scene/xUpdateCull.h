// Update culling: objects far from the camera are put to sleep, a slice at a time.
#pragma once

#include <cstdint>

struct xGroup;
struct xUpdateCullMgr;

typedef uint32_t (*xUpdateCullTestCB)(void* object, void* data);

// Until the manager is in, the scene runs without update culling: no manager is made, and
// the calls that take one do nothing.
inline xUpdateCullMgr* xUpdateCull_Init(void**, uint32_t, xGroup**, uint32_t) {
    return nullptr;
}
inline void xUpdateCull_SetCB(xUpdateCullMgr*, void*, xUpdateCullTestCB, void*) {
} // hook: until xUpdateCull
inline void xUpdateCull_Update(xUpdateCullMgr*, uint32_t) {} // hook: until xUpdateCull
inline void xUpdateCull_Reset(xUpdateCullMgr*) {}            // hook: until xUpdateCull
inline uint32_t xUpdateCull_AlwaysTrueCB(void*, void*) {
    return 1;
}
// The data word carries the squared distance as the bits of a float.
inline uint32_t xUpdateCull_DistanceSquaredCB(void*, void*) {
    return 1;
}
