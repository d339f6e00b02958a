// Interpolated particle values: two numbers and a kind that picks a number from them at a
// time within a period (constants, a random value, a linear ramp, sine, cosine, a step).
// Emitters evaluate their rate and every new particle's life, size and colour this way.
#pragma once

#include "core/util/xEndian.h"

#include <cstdint>

enum : uint32_t {
    XPARINTERP_CONST_A = 0,
    XPARINTERP_CONST_B = 1,
    XPARINTERP_RANDOM = 2,
    XPARINTERP_LINEAR = 3,
    XPARINTERP_SINE = 4,
    XPARINTERP_COSINE = 5,
    XPARINTERP_NONE = 6,
    XPARINTERP_STEP = 7,
};

// A value in memory (the custom emission's records).
struct xParInterp {
    float val[2];
    uint32_t interp; // the kind
    float freq;      // the period, seconds
    float oofreq;    // 1 / period, 0 for a period of 0

    // Both values, the period and its inverse, and the kind.
    void set(float value0, float value1, float period, uint32_t kind);
};

// The same 20 bytes inside an asset (big-endian, used in place).
struct xParInterpAsset {
    be<float> val[2];
    be<uint32_t> interp; // a kind, or in the data the name hash of one
    be<float> freq;
    be<float> oofreq;

    xParInterp get() const {
        return {{val[0].get(), val[1].get()}, interp.get(), freq.get(), oofreq.get()};
    }
    void put(const xParInterp& v) {
        val[0] = v.val[0];
        val[1] = v.val[1];
        interp = v.interp;
        freq = v.freq;
        oofreq = v.oofreq;
    }
};
static_assert(sizeof(xParInterpAsset) == 20);

// The value by `kind` at time t. Only a Random kind draws, and only when `wrapped` is not
// 0; otherwise it returns `previous` unchanged. Unknown kinds (hashes included) give 0.
float xParInterpCompute(int kind, const xParInterp* r, float t, int wrapped, float previous);
// The kind a record of the data means: equal values make it ConstA; a kind name's hash
// becomes its kind, an unknown value ConstA; kinds 0 to 7 stay.
uint32_t xParInterpNormalizeKind(float value0, float value1, uint32_t kind);
