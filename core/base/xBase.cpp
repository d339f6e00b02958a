#include "core/base/xBase.h"

#include "core/save/xSerial.h"

namespace {
// Whether an object is an entity decides whether its record is read as an xEnt, so the
// bit must reflect what was created, never what an asset claims.
constexpr uint16_t kCodeOwnedFlags = XBASE_IS_ENTITY;
} // namespace

void xBaseInit(xBase* b, const xBaseAsset* asset) {
    b->id = asset->id;
    b->baseType = asset->baseType;
    b->linkCount = asset->linkCount;
    b->baseFlags = static_cast<uint16_t>((asset->baseFlags & ~kCodeOwnedFlags) | XBASE_INITED);
    b->link = nullptr;
}

void xBaseSetup(xBase*) {}

void xBaseReset(xBase* b, const xBaseAsset* asset) {
    const uint16_t kept = XBASE_KEEP | kCodeOwnedFlags;
    b->baseFlags =
        static_cast<uint16_t>((b->baseFlags & kept) | (asset->baseFlags & ~kept) | XBASE_INITED);
}

void xBaseSave(xBase* b, xSerial* s) {
    s->Write_b1(xBaseIsEnabled(b) ? 1 : 0);
}

void xBaseLoad(xBase* b, xSerial* s) {
    // A bit that cannot be read leaves this 0, so the object comes back disabled.
    int bit = 0;
    s->Read_b1(&bit);
    if (bit)
        xBaseEnable(b);
    else
        xBaseDisable(b);
}

bool xBaseSetLinks(xBase* b, xAssetView asset, uint32_t offset) {
    b->link = nullptr;
    if (b->linkCount == 0)
        return true;
    b->link = asset.array<xLinkAsset>(offset, b->linkCount);
    if (b->link == nullptr) {
        b->linkCount = 0;
        return false;
    }
    return true;
}
