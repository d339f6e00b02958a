// References: logic objects that stand for another scene object.
#pragma once

#include "core/base/xDynAsset.h"

struct zReference : xDynObject {};

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zReferenceKind;
