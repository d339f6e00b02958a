// Surfaces: how ground behaves and looks. The engine record; the game keeps the properties.
#pragma once

#include "core/base/xBase.h"

#include <cstdint>

struct xEnt;

// Base type of surface objects.
constexpr uint8_t XSURFACE_BASE_TYPE = 26;

struct xSurface {
    xBase base;
    uint16_t idx; // index in the scene's surface array
    // 0 at creation; 1 once an entity has taken the surface as its own; 3 animates while
    // the game is paused.
    uint32_t state;
    // The entity that carries the surface, or null.
    xEnt* ent;
    float friction;
    uint8_t off;
    void* moprops; // the game properties
};

// Makes `count` zeroed engine records in the level heap, numbered 0 to count - 1 (none for
// 0); the game fills them in from its "SURF" assets.
void xSurfaceInit(uint16_t count);
// Forgets the records, which lie in the scene's memory (at the scene's exit).
void xSurfaceExit();
// The record at an index; null past the last one.
xSurface* xSurfaceGetByIdx(uint16_t idx);
uint16_t xSurfaceGetNumSurfaces();
// The first record with the id, or null.
xSurface* xSurfaceGetByID(uint32_t id);
// The first record whose id is the hash of the name, or null.
xSurface* xSurfaceGetByName(const char* name);

// The saved state of a surface is its base record.
inline void xSurfaceSave(xSurface* surf, xSerial* s) {
    xBaseSave(reinterpret_cast<xBase*>(surf), s);
}
inline void xSurfaceLoad(xSurface* surf, xSerial* s) {
    xBaseLoad(reinterpret_cast<xBase*>(surf), s);
}
