// User-interface elements of the menus, made from "ui:" dynamic assets.
#pragma once

#include "core/base/xDynAsset.h"

#include <cstdint>

// Every element kind begins with this record; the kinds' own fields and drawing come with
// the menu module. The links follow each kind's asset record, whose size its row gives.
struct zUI : xDynObject {};

struct zUIText : zUI {};
struct zUIImage : zUI {};
struct zUIModel : zUI {};
struct zUIBox : zUI {};
struct zUIUserString : zUIText {};
struct zUIController : zUI {};

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zUITextKind;
extern const xBaseKind zUIImageKind;
extern const xBaseKind zUIModelKind;
extern const xBaseKind zUIBoxKind;
extern const xBaseKind zUIUserStringKind;
extern const xBaseKind zUIControllerKind;
