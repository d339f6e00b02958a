/*
 * Holds one reverb, sRev, in static state. hostSndReverbSet turns float settings into Q15 integers
 * and ring lengths; hostSndReverbRun does nothing until Set has switched it on. Each frame goes
 * through a pre-delay ring, then runSide for each side, a crosstalk blend, and is added to the
 * outputs. hostSndReverbOff clears every ring, so the next Set starts from silence.
 */
#include "host/snd/hostSndReverb.h"

#include "host/snd/hostSnd.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int COMBS = 4;
constexpr int ALLPASSES = 2;
// Delays in samples at 48 kHz; mutually prime so that the echoes do not line up.
constexpr int kCombDelay[COMBS] = {1427, 1601, 1867, 2053};
constexpr int kAllpassDelay[ALLPASSES] = {241, 83};
constexpr int RIGHT_SPREAD = 23;
// The right side's rings are RIGHT_SPREAD longer, so buffers fit the longest of them: 2053 + 23 =
// 2076.
constexpr int MAX_COMB = 2053 + RIGHT_SPREAD;
constexpr int MAX_ALLPASS = 241 + RIGHT_SPREAD;
constexpr int MAX_PREDELAY = HOST_SND_RATE / 10;

struct side {
    int32_t comb[COMBS][MAX_COMB];
    int32_t combLow[COMBS];
    int combPos[COMBS];
    int combLen[COMBS];
    int32_t ap[ALLPASSES][MAX_ALLPASS];
    int apPos[ALLPASSES];
    int apLen[ALLPASSES];
};

struct reverb {
    bool on;
    // One slot more than the longest pre-delay, because Run may read at prePos == preLen (see
    // hostSndReverbSet).
    int32_t pre[MAX_PREDELAY + 1];
    int prePos;
    int preLen;
    int32_t feedback[COMBS]; // Q15
    int32_t damp;            // Q15
    int32_t apGain;          // Q15
    int32_t wet;             // Q15
    int32_t cross;           // Q15
    side s[2];
};

reverb sRev;

// Maps 0 to 1 onto 0 to 32767, e.g. 0.5 gives 16384; negatives and NaN fail the comparison and
// give 0.
int32_t q15(float v) {
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return 32767;
    return static_cast<int32_t>(v * 32768.0f);
}

float clampf(float v, float lo, float hi) {
    // A NaN fails both comparisons and becomes lo.
    return !(v > lo) ? lo : v > hi ? hi : v;
}

void clearTail() {
    std::memset(sRev.pre, 0, sizeof sRev.pre);
    sRev.prePos = 0;
    for (side& sd : sRev.s) {
        std::memset(sd.comb, 0, sizeof sd.comb);
        std::memset(sd.combLow, 0, sizeof sd.combLow);
        std::memset(sd.combPos, 0, sizeof sd.combPos);
        std::memset(sd.ap, 0, sizeof sd.ap);
        std::memset(sd.apPos, 0, sizeof sd.apPos);
    }
}

// Each comb reads its oldest sample, low-passes it and writes back the input plus that times the
// feedback. The comb outputs, each quartered, then pass through two all-pass stages.
int32_t runSide(side& sd, int32_t x) {
    int32_t sum = 0;
    for (int c = 0; c < COMBS; c++) {
        int32_t& slot = sd.comb[c][sd.combPos[c]];
        int32_t y = slot;
        // A one-pole low-pass in the loop: the tail's highs die first.
        sd.combLow[c] = static_cast<int32_t>((static_cast<int64_t>(y) * (32768 - sRev.damp) +
                                              static_cast<int64_t>(sd.combLow[c]) * sRev.damp) >>
                                             15);
        slot = x +
               static_cast<int32_t>((static_cast<int64_t>(sd.combLow[c]) * sRev.feedback[c]) >> 15);
        if (++sd.combPos[c] >= sd.combLen[c])
            sd.combPos[c] = 0;
        sum += y >> 2;
    }
    for (int a = 0; a < ALLPASSES; a++) {
        int32_t& slot = sd.ap[a][sd.apPos[a]];
        int32_t d = slot;
        // Standard all-pass: stores input plus gain times delayed, outputs delayed minus gain
        // times stored.
        int32_t v = sum + static_cast<int32_t>((static_cast<int64_t>(d) * sRev.apGain) >> 15);
        slot = v;
        sum = d - static_cast<int32_t>((static_cast<int64_t>(v) * sRev.apGain) >> 15);
        if (++sd.apPos[a] >= sd.apLen[a])
            sd.apPos[a] = 0;
    }
    return sum;
}

} // namespace

void hostSndReverbSet(const hostSndReverbSettings& s) {
    float time = clampf(s.time, 0.1f, 20.0f);
    float pre = clampf(s.preDelay, 0.0f, 0.1f);
    // Clears only when switching on from off, so a change of settings keeps the tail already
    // ringing.
    if (!sRev.on)
        clearTail();
    // e.g. 0.05 s at 48 kHz gives 2400 samples; 0 skips the pre-delay in Run.
    sRev.preLen = static_cast<int>(pre * HOST_SND_RATE);
    if (sRev.preLen > MAX_PREDELAY)
        sRev.preLen = MAX_PREDELAY;
    for (int c = 0; c < COMBS; c++) {
        // Each pass through a comb of d samples falls by d / (rate * time) of 60 dB.
        float g = std::pow(10.0f, -3.0f * kCombDelay[c] / (HOST_SND_RATE * time));
        sRev.feedback[c] = q15(g);
    }
    sRev.damp = q15(clampf(s.damping, 0.0f, 1.0f) * 0.7f);
    sRev.apGain = q15(0.3f + 0.4f * clampf(s.coloration, 0.0f, 1.0f));
    sRev.wet = q15(clampf(s.mix, 0.0f, 1.0f));
    sRev.cross = q15(clampf(s.crosstalk, 0.0f, 1.0f) * 0.5f);
    for (int k = 0; k < 2; k++) {
        side& sd = sRev.s[k];
        for (int c = 0; c < COMBS; c++) {
            sd.combLen[c] = kCombDelay[c] + k * RIGHT_SPREAD;
            if (sd.combPos[c] >= sd.combLen[c])
                sd.combPos[c] = 0;
        }
        for (int a = 0; a < ALLPASSES; a++) {
            sd.apLen[a] = kAllpassDelay[a] + k * RIGHT_SPREAD;
            if (sd.apPos[a] >= sd.apLen[a])
                sd.apPos[a] = 0;
        }
    }
    // prePos equal to preLen is still read once, from the extra slot, then wraps to 0.
    if (sRev.prePos > sRev.preLen)
        sRev.prePos = 0;
    sRev.on = true;
}

void hostSndReverbOff() {
    sRev.on = false;
    clearTail();
}

bool hostSndReverbOn() {
    return sRev.on;
}

void hostSndReverbRun(const int32_t* in, int32_t* outL, int32_t* outR, uint32_t frames) {
    if (!sRev.on)
        return;
    for (uint32_t i = 0; i < frames; i++) {
        int32_t x = in[i];
        if (sRev.preLen > 0) {
            int32_t delayed = sRev.pre[sRev.prePos];
            sRev.pre[sRev.prePos] = x;
            if (++sRev.prePos >= sRev.preLen)
                sRev.prePos = 0;
            x = delayed;
        }
        // Headroom: the combs sum up to four times their input.
        x >>= 2;
        int32_t l = runSide(sRev.s[0], x);
        int32_t r = runSide(sRev.s[1], x);
        // cross is capped at 0.5 in Q15, which makes both sides the average of l and r.
        int32_t ml = l + static_cast<int32_t>((static_cast<int64_t>(r - l) * sRev.cross) >> 15);
        int32_t mr = r + static_cast<int32_t>((static_cast<int64_t>(l - r) * sRev.cross) >> 15);
        // Shifting by 13 instead of 15 multiplies by four, undoing the headroom shift on the
        // input.
        outL[i] += static_cast<int32_t>((static_cast<int64_t>(ml) * sRev.wet) >> 13);
        outR[i] += static_cast<int32_t>((static_cast<int64_t>(mr) * sRev.wet) >> 13);
    }
}
