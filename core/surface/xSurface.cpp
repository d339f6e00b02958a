/*
 * Holds the scene's surface records in one array taken from the active heap, and finds them by
 * index, by id, or by the xStrHash of a name. xSurfaceInit must run before any lookup. A count of
 * zero or a failed allocation leaves the table empty, and then every lookup returns null.
 */
#include "core/surface/xSurface.h"

#include "core/mem/xMemMgr.h"
#include "core/str/xString.h"

namespace {
xSurface* sSurfaces = nullptr;
uint16_t sNumSurfaces = 0;
} // namespace

void xSurfaceInit(uint16_t count) {
    sSurfaces = nullptr;
    sNumSurfaces = 0;
    if (count == 0)
        return;
    sSurfaces = static_cast<xSurface*>(xMemAlloc(gActiveHeap, sizeof(xSurface) * count, 0));
    if (sSurfaces == nullptr)
        return;
    sNumSurfaces = count;
    for (uint16_t i = 0; i < count; i++) {
        sSurfaces[i].idx = i;
        sSurfaces[i].base.baseType = XSURFACE_BASE_TYPE;
    }
}

// Frees nothing. Clearing the pointer and count makes every later lookup return null until the
// next xSurfaceInit.
void xSurfaceExit() {
    sSurfaces = nullptr;
    sNumSurfaces = 0;
}

xSurface* xSurfaceGetByIdx(uint16_t idx) {
    return idx < sNumSurfaces ? &sSurfaces[idx] : nullptr;
}

uint16_t xSurfaceGetNumSurfaces() {
    return sNumSurfaces;
}

xSurface* xSurfaceGetByID(uint32_t id) {
    for (uint16_t i = 0; i < sNumSurfaces; i++)
        if (sSurfaces[i].base.id == id)
            return &sSurfaces[i];
    return nullptr;
}

xSurface* xSurfaceGetByName(const char* name) {
    return xSurfaceGetByID(xStrHash(name));
}
