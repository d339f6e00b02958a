/*
 * Initialises an object's base record from the big-endian header at the start of its asset.
 */
#include "core/obj/xBase.h"

void xBaseInit(xBase* b, const xBaseAsset* asset) {
    b->id = asset->id;
    b->baseType = asset->baseType;
    b->linkCount = asset->linkCount;
    b->baseFlags = asset->baseFlags;
    b->link = nullptr;
    b->baseFlags |= 0x4;
}
