/*
 * Sets up a dynamic object's base from its asset header, with links read after a record of the
 * given size.
 */
#include "core/base/xDynAsset.h"

#include "core/base/xBaseKind.h"

void xDynAssetBaseInit(xBase& object, xAssetView asset, uint32_t recordSize) {
    const xDynAsset* header = asset.at<xDynAsset>(0);
    // An asset too short for its header leaves a zeroed base with no links.
    if (header == nullptr) {
        object = xBase{};
        return;
    }
    xBaseInit(&object, header);
    // Size 0 drops the asset's link count.
    if (recordSize == 0)
        object.linkCount = 0;
    else
        xBaseSetLinks(&object, asset, recordSize);
}

void xDynObjectInit(xBase* object, xAssetView asset, const xBaseKind& kind) {
    reinterpret_cast<xDynObject*>(object)->asset = asset.at<xDynAsset>(0);
    xDynAssetBaseInit(*object, asset, kind.linksAt);
}
