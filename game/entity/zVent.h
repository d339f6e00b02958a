// Vents: objects that blow the player upward, and the vent types they share.
#pragma once

#include "core/base/xDynAsset.h"

// Vent types and vents: their records and links come with the vent module; until then each
// is its base object.
struct zVentType : xDynObject {};

struct zVent : xDynObject {
    // Does nothing yet. Once built: the per-frame step; every vent runs it, enabled or not.
    void update(float) {} // hook: until zVent
};

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zVentTypeKind;
extern const xBaseKind zVentKind;
