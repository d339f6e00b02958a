// The global random-number generator (a Mersenne Twister with a fixed seed, so every run
// starts from the same sequence), the index chooser built on it, and the region codes.
#pragma once

#include <cstdint>

// Seeds the generator with the program's fixed key; called once at start.
void xrand_RandomInit();
uint32_t xrand_GenRandInt32();
// The next output times 2^-32 in single precision: in [0, 1], reaching 1.0 only when the
// output is within 128 of 2^32.
float xrand_GenRandFloat();
// The visual effects' draws (particle commands, emitters and their shapes, rain and snow)
// come from a generator of their own, seeded with the other by xrand_RandomInit: effects
// rely only on uniformity, and gameplay's sequence stays the same whatever effects a scene
// shows. The next 32-bit draw of the effects' generator:
uint32_t xrand_RandomInt32();
// The effects' next draw times 2^-32, kept below 1: in [0, 1).
float xurand();
// The effects' next `count` draws, as that many calls of xrand_RandomInt32 or xurand give
// them, into out[0] to out[count - 1].
void xrand_RandomInt32s(uint32_t* out, int32_t count);
void xurands(float* out, int32_t count);

// Where the generator stands: its state words, the index of the next word drawn and the
// draws left before the words are regenerated. Two generators with equal positions give
// the same sequence from here on.
struct xRandPosition {
    const uint32_t* words;
    int wordCount;
    int next;
    int left;
};
xRandPosition xrand_GetPosition();

// Both generators' whole state, to put them back where they stood: a test that plays a scene
// a second time in one run gives it the draws the first visit had, as it gives it the same
// pad. (The C library's generator, which a few picks use, is not part of it.)
constexpr int XRAND_STATE_WORDS = 624;
struct xRandSnapshot {
    uint32_t words[XRAND_STATE_WORDS];
    int next, left;
    uint32_t effects[XRAND_STATE_WORDS];
    int effectsNext;
};
xRandSnapshot xrand_Save();
void xrand_Restore(const xRandSnapshot& s);

// How xrand_RandomChoice picks an index out of n.
enum xRandomChoiceRule : uint8_t {
    XRAND_CHOICE_NOT_LAST = 0,     // random, never the previous pick
    XRAND_CHOICE_RANDOM = 1,       // random
    XRAND_CHOICE_ROUND = 2,        // each index once per round, a round never starting with
                                   // the index that ended the previous one
    XRAND_CHOICE_IN_ORDER = 3,     // 0, 1, ... n - 1, 0, ...
    XRAND_CHOICE_RANDOM_START = 4, // in order from a random start
};

// An index in 0 .. n - 1 by the rule, keeping its memory in the caller's mask (one bit
// per index, so the rules that mark indices cover at most 32) and counter. Memory that
// lives in asset data may hold anything; it never makes the result leave 0 .. n - 1
// (0 when n is 0) or the call loop forever. An unknown rule returns 0.
unsigned int xrand_RandomChoice(unsigned int& mask, unsigned char& counter, unsigned int n,
                                xRandomChoiceRule rule);

// The region codes, in the order of the localisation index.
constexpr int XREGION_CODE_COUNT = 21;
extern const char* const apszRegionCode[XREGION_CODE_COUNT];

// 1 when the code is one of the region codes (without regard to case), else 0.
int xRegionCodeIsValid(const char* code);
