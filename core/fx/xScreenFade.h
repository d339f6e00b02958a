// Screen fades placed in the data.
#pragma once

#include "core/base/xDynAsset.h"

struct xScreenFade : xDynObject {};

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind xScreenFadeKind;
