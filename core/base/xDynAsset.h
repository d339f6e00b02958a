// The header of a dynamic asset: an object asset whose kind is named by a type hash
// (16 bytes, big-endian); the type's own data and then its links follow.
#pragma once

#include "core/base/xBase.h"

struct xDynAsset : xBaseAsset {
    be<uint32_t> type; // xStrHash of the type name
    be<uint16_t> version;
    be<uint16_t> handle; // not read by the scene code
};
static_assert(sizeof(xDynAsset) == 16);
