// The header of a dynamic asset: an object asset whose kind is named by a type hash
// (16 bytes, big-endian); the type's own data and then its links follow.
#pragma once

#include "core/base/xBase.h"
#include "core/util/xAssetView.h"

#include <cstdint>

struct xDynAsset : xBaseAsset {
    be<uint32_t> type; // xStrHash of the type name
    be<uint16_t> version;
    be<uint16_t> handle; // not read by the scene code
};
static_assert(sizeof(xDynAsset) == 16);

// The first steps every dynamic kind's creation takes: the base from the header and, when
// `recordSize` (the kind's record, header included) is known, the links that follow that
// record. With recordSize 0 the object gets no links.
void xDynAssetBaseInit(xBase& object, xAssetView asset, uint32_t recordSize);

struct xBaseKind;

// The record every dynamic kind starts with: the base and the asset it was created from. A
// kind whose own record has not been built yet is just this.
struct xDynObject {
    xBase base;
    const xDynAsset* asset;
};

// A dynamic kind's creation when it is an xDynObject: the base from the header and, when the
// kind says where its links sit (xBaseKind::linksAt, 0 for nowhere), the links there.
void xDynObjectInit(xBase* object, xAssetView asset, const xBaseKind& kind);
