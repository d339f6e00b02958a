// The bungee: the player hangs from a hook on an elastic rope.
#pragma once

#include "core/base/xDynAsset.h"

struct xAnimTable;
struct xIniFile;
struct xScene;

namespace bungee_state {

// A bungee hook placed in the data.
struct hook_type : xDynObject {};

// Does nothing yet. Once built: reads the bungee keys of the parsed main INI file; once, at
// start-up.
inline void load_settings(xIniFile&) {} // hook: until zBungeeState

// Does nothing yet. Once built: the bungee is no longer active.
inline void deinit() {} // hook: until zBungeeState
// Adds nothing yet. Once built: adds the bungee's states and transitions to the first
// character's animation table while it is built.
inline void insert_animations(xAnimTable&) {} // hook: until zBungeeState
// Answers false: no bungee is ever active yet. Once built: runs the bungee, true while it
// has the player.
inline bool update(xScene*, float) { // hook: until zBungeeState
    return false;
}

// Answers false: no bungee is ever active yet. Once built: true while the bungee has the
// player.
inline bool active() { // hook: until zBungeeState
    return false;
}

} // namespace bungee_state

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zBungeeHookKind;
