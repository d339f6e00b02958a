// The base record of every scene object, initialised from the asset header that every
// object asset begins with. Only what object kinds need to initialise themselves is in
// place yet.
#pragma once

#include "core/util/xEndian.h"

#include <cstdint>

// The first 8 bytes of every object asset (big-endian, used in place).
struct xBaseAsset {
    be<uint32_t> id;
    uint8_t baseType;
    uint8_t linkCount;
    be<uint16_t> baseFlags;
};
static_assert(sizeof(xBaseAsset) == 8);

// One event link inside an asset (32 bytes).
struct xLinkAsset;
constexpr uint32_t XLINKASSET_SIZE = 32;

struct xBase;
// (from, to, event, four parameters or null, parameter widget, its id); the result is not
// used.
typedef int (*xBaseEventCB)(xBase* from, xBase* to, uint32_t event, const float* param,
                            xBase* paramWidget, uint32_t paramWidgetId);

struct xBase {
    uint32_t id;
    uint8_t baseType;
    uint8_t linkCount;
    uint16_t baseFlags;
    const xLinkAsset* link; // inside the asset; null when the object has none
    xBaseEventCB eventFunc;
};

// Copies id, base type, link count and flags; clears the links and sets flag 0x4.
void xBaseInit(xBase* b, const xBaseAsset* asset);
