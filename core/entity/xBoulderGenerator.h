// Boulder generators: scene objects that launch boulders.
#pragma once

#include "core/base/xDynAsset.h"

struct xBoulderGenerator : xDynObject {};

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind xBoulderGeneratorKind;
