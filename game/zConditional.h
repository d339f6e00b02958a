// Conditionals.
#pragma once

#include "core/base/xBase.h"

struct _zConditional;

// The saved state of a conditional is its base record.
inline void zConditionalSave(_zConditional* cond, xSerial* s) {
    xBaseSave(reinterpret_cast<xBase*>(cond), s);
}
inline void zConditionalLoad(_zConditional* cond, xSerial* s) {
    xBaseLoad(reinterpret_cast<xBase*>(cond), s);
}
