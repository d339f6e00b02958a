#include "core/base/xDynAsset.h"

#include "core/base/xBaseKind.h"

void xDynObjectInit(xBase* object, xAssetView asset, const xBaseKind& kind) {
    xDynObject* dyn = reinterpret_cast<xDynObject*>(object);
    const xDynAsset* header = asset.at<xDynAsset>(0);
    dyn->asset = header;
    if (header == nullptr) {
        // The scene never creates an object from less than the header.
        *object = xBase{};
        return;
    }
    xBaseInit(object, header);
    if (kind.linksAt == 0)
        object->linkCount = 0;
    else
        xBaseSetLinks(object, asset.data, asset.size, kind.linksAt);
}
