// Conditionals: scene objects that compare a game variable with a constant on request and
// answer by sending themselves True or False (or a count event); their links carry the
// answer on.
#pragma once

#include "core/base/xBase.h"
#include "core/util/xEndian.h"

#include <cstdint>

class xSerial;
struct zVarEntry;

// "COND" asset (big-endian, used in place); links follow the record.
struct zCondAsset {
    xBaseAsset base;
    be<uint32_t> constNum;    // compared as unsigned
    be<uint32_t> expr1;       // xStrHash of a game variable's name
    be<uint32_t> op;          // 0 =, 1 >, 2 <, 3 >=, 4 <=, 5 !=; others never hold
    be<uint32_t> value_asset; // the scene object the variable reads; 0 for none
};
static_assert(sizeof(zCondAsset) == 24);

struct _zConditional {
    xBase base;
    const zCondAsset* asset;
    // The game variable the asset names; null when none has the name.
    const zVarEntry* var;
};

// Scene creation of a "COND" asset: one too short for its record keeps no asset, no links
// and no variable.
void zConditionalInit(_zConditional* cond, xAssetView view);
// 1 when the condition holds, else 0; 0 without a variable.
int32_t zConditional_Evaluate(_zConditional* cond);
// Reset, Evaluate (True or False to itself) and Evaluate Counter Value (Count0 for 0,
// Count1..Count20 for 1..20, nothing above).
int32_t zConditionalEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                            xParamWidget widget, uint32_t widgetID);

// The saved state of a conditional is its base record.
void zConditionalSave(_zConditional* cond, xSerial* s);
void zConditionalLoad(_zConditional* cond, xSerial* s);

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zConditionalKind;
