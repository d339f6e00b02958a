// The bungee: the player hangs from a hook on an elastic rope.
#pragma once

#include "core/base/xDynAsset.h"

namespace bungee_state {

// A bungee hook placed in the data.
struct hook_type : xDynObject {};

// Does nothing yet. Once built: the bungee is no longer active.
inline void deinit() {} // hook: until zBungeeState

} // namespace bungee_state

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zBungeeHookKind;
