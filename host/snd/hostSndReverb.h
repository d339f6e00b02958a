// The sound kit's reverb: a small one of our own (a pre-delay, four damped feedback combs and
// two all-pass diffusers per side, the right side's delays a little longer than the left's),
// in integers so that it sounds the same on every machine. It takes a mono send and adds a
// stereo tail to the mix.
#pragma once

#include <cstdint>

struct hostSndReverbSettings {
    float time;       // seconds for the tail to fall by 60 dB (0.1 to 20)
    float preDelay;   // seconds before the tail starts (0 to 0.1)
    float coloration; // 0-1: the diffusers' strength
    float damping;    // 0-1: how fast high frequencies die in the tail
    float crosstalk;  // 0-1: how much each side's tail leaks into the other
    float mix;        // 0-1: level of the tail in the mix
};

// Applies settings (the tail so far goes on) and switches the reverb on.
void hostSndReverbSet(const hostSndReverbSettings& s);
// Switches it off and clears the tail.
void hostSndReverbOff();
bool hostSndReverbOn();
// Runs `frames` frames: reads the send `in`, adds the tail to `outL` and `outR`.
void hostSndReverbRun(const int32_t* in, int32_t* outL, int32_t* outR, uint32_t frames);
