/*
 * Takes a volume's bound and reset from its asset; without one, the bound is none and reset does
 * nothing.
 */
#include "core/volume/xVolume.h"

xBound xVolume::GetBound() const {
    if (asset == nullptr) {
        xBound none = {};
        none.type = XBOUND_TYPE_NONE;
        return none;
    }
    return xBoundFromAsset(asset->bound);
}

void xVolume::Reset() {
    if (asset != nullptr)
        xBaseReset(&base, &asset->base);
}
