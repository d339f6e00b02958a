/*
 * Sets, evaluates and normalises interpolated particle values. set stores both values, the period
 * and its inverse. xParInterpCompute picks a value by kind at a time t within the period.
 * xParInterpNormalizeKind maps a kind read from the data to one of kinds 0 to 7.
 */
#include "core/particle/xParInterp.h"

#include "core/math/xRand.h"
#include "platform/math/iMath3.h"

void xParInterp::set(float value0, float value1, float period, uint32_t kind) {
    val[0] = value0;
    val[1] = value1;
    freq = period;
    // A period of 0 stores 0 as its inverse, so sine and cosine then evaluate at angle 0 instead
    // of dividing by zero.
    oofreq = period != 0.0f ? 1.0f / period : 0.0f;
    interp = kind;
}

float xParInterpCompute(int kind, const xParInterp* r, float t, int wrapped, float previous) {
    const float a = r->val[0], b = r->val[1];
    switch (kind) {
    case XPARINTERP_CONST_A:
        return a;
    case XPARINTERP_CONST_B:
        return b;
    case XPARINTERP_RANDOM:
        return wrapped != 0 ? a + (b - a) * xurand() : previous;
    case XPARINTERP_LINEAR:
        // Periods below 0.00001 hold a. Otherwise the ramp runs from a at t=0 to b at t=freq; a=0,
        // b=10, freq=2, t=0.5 gives 2.5.
        return r->freq < 0.00001f ? a : a + (b - a) * t / r->freq;
    case XPARINTERP_SINE:
        // The angle is t/period turns, so a=0, b=1 at t=period/4 gives 1.
        return a + (b - a) * (0.5f + 0.5f * isin(6.2831855f * t * r->oofreq));
    case XPARINTERP_COSINE:
        return a + (b - a) * (0.5f + 0.5f * icos(6.2831855f * t * r->oofreq));
    case XPARINTERP_STEP:
        // The period multiplies the time here; it does not divide it.
        return t * r->freq >= 0.5f ? b : a;
    default:
        return 0.0f;
    }
}

uint32_t xParInterpNormalizeKind(float value0, float value1, uint32_t kind) {
    // Equal values become ConstA before the kind is looked at, so even NONE or a hash turns into
    // ConstA here.
    if (value0 == value1)
        return XPARINTERP_CONST_A;
    // Kinds 0 to 7 pass unchanged, including NONE, which Compute evaluates to 0.
    if (kind < 8)
        return kind;
    switch (kind) {
    case 0x48E48E7Au:
        return XPARINTERP_CONST_A;
    case 0x48E48E7Bu:
        return XPARINTERP_CONST_B;
    case 0x0FE111BFu:
        return XPARINTERP_RANDOM;
    case 0xB7353B79u:
        return XPARINTERP_LINEAR;
    case 0x0B326F01u:
        return XPARINTERP_SINE;
    case 0x498D7119u:
        return XPARINTERP_COSINE;
    case 0x0B354BD4u:
        return XPARINTERP_STEP;
    default:
        return XPARINTERP_CONST_A;
    }
}
