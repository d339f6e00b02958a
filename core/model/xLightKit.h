// Light kits: the lights of a "LKIT" asset, put into the drawing world together and taken
// out together. Exactly one kit is in the world at a time.
#pragma once

#include "core/util/xEndian.h"
#include "platform/env/iLight.h"

#include <cstdint>

struct RpLight;
struct RpWorld;

// A kit is its asset, used in place: the light count at byte 8, the records from byte 16.
struct xLightKit;

// One light of a kit (96 bytes, big-endian).
struct xLightKitRecord {
    be<uint32_t> type; // 1 ambient, 2 directional, 3 point, 4 soft-edged spot
    be<float> color[4];
    be<float> right[3];
    be<uint32_t> pad0;
    be<float> up[3];
    be<uint32_t> pad1;
    be<float> at[3];
    be<uint32_t> pad2;
    be<float> pos[3];
    be<uint32_t> pad3;
    be<float> radius;
    be<float> coneAngle;
    be<uint32_t> platLight; // 0 in the file; the lights live beside the asset
};
static_assert(sizeof(xLightKitRecord) == 96);

// The most kits prepared at one time, and the most lights of all of them together (a kit
// holds as many of them as its asset has).
constexpr uint32_t XLIGHTKIT_MAX_KITS = 256;
constexpr uint32_t XLIGHTKIT_MAX_LIGHTS = 1024;

// The kit whose lights are in the drawing world, or null.
extern xLightKit* gLastLightKit;
// gLightWorld (platform/env/iLight.h): the world the kits' lights go into.

// Prepares the "LKIT" asset of `size` bytes: colours above 1 are scaled down to 1 (in the
// asset) and each record gets its light (ambient, directional, point or soft-edged spot)
// with its frame, kept in a record beside the asset. A kit prepared before is left as it
// is. Returns the kit; null (nothing changed) when the light count does not fit the bytes
// there, or when the kit records or the light slots left cannot hold it (said in one line
// naming the kit and its light count).
xLightKit* xLightKit_Prepare(void* asset, uint32_t size);
// Makes `kit` (or none, for null) the kit whose lights are in `world`: the current kit's
// lights leave the world, the new kit's lights join it, each in record order. The current
// kit again does nothing.
void xLightKit_Enable(xLightKit* kit, RpWorld* world);
// The current kit (the world is not used).
xLightKit* xLightKit_GetCurrent(RpWorld* world);
// Destroys the kit's lights and frames and forgets its record; the kit can be prepared
// again. Null is ignored. A kit that is current stops being current.
void xLightKit_Destroy(xLightKit* kit);

// The kit's prepared lights, in record order (null for a record without one), and their
// count; 0 for an unprepared kit.
uint32_t xLightKit_GetLights(const xLightKit* kit, RpLight* const** lights);
