// Lip-sync curves: how far a speaker's jaw is open while a spoken line plays. "JAW " assets
// each hold the curves of many sounds, found by sound id; a curve is a count and that many
// byte samples (0 closed, 255 fully open) at 60 a second. The caller moves the jaw bone or
// mouth morph by the value.
#pragma once

#include "core/util/xEndian.h"

#include <cstdint>

// The asset type of lip-sync curves.
constexpr uint32_t XJAW_TYPE = uint32_t('J') << 24 | uint32_t('A') << 16 | 'W' << 8 | ' ';
// Samples per second of a curve.
constexpr float XJAW_RATE = 60.0f;

struct xJawEntry {
    be<uint32_t> soundID;
    be<uint32_t> offset; // of the curve, from the end of the entry table
    be<uint32_t> unused;
};
static_assert(sizeof(xJawEntry) == 12, "jaw entry");

// The curve of the first entry with that sound id over every loaded "JAW " asset, in pack
// order; null when none has it, or when that entry's curve does not lie inside its asset.
// A curve written in the other byte order (a count above 0xFFFF) has its count swapped in
// place here, once.
void* xJaw_FindData(uint32_t soundID);
// The opening at a time since the line started, in [0, 1]: linear between samples; 0 (closed)
// before the first sample and from the last one on, and for a null or empty curve.
float xJaw_EvalData(void* curve, float time);
