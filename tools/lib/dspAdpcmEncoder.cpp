/*
 * Encodes PCM to 4-bit ADPCM in three stages. First a least-squares predictor is fitted to each
 * frame. Those pairs are then grouped into eight shared fixed-point pairs. Last, each frame is
 * searched over those eight pairs and scales 0 to 12. tryFrame scores candidates with decodeOne,
 * which repeats the decoder's arithmetic, but the history passed to the next frame comes from
 * hostSndAdpcmDecodeFrame run on the finished bytes.
 */
#include "tools/lib/dspAdpcmEncoder.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int PAIRS = 8;
// Where the groups start: from no prediction through one-tap to strongly resonant.
constexpr double kStart[PAIRS][2] = {{0, 0},        {1.0, 0},    {2.0, -1.0},     {1.875, -0.9375},
                                     {1.75, -0.78}, {1.5, -0.6}, {1.25, -0.3125}, {0.5, 0}};

// The coefficients have 11 fractional bits: 1.0 becomes 2048, and 16.0 would become 32768, which
// is clamped to 32767.
int16_t clampCoef(double v) {
    double q = std::lround(v * 2048.0);
    return static_cast<int16_t>(q > 32767 ? 32767 : q < -32768 ? -32768 : q);
}

// The second-order predictor that fits one frame best (least squares), with the samples
// before the frame as its history.
void fitFrame(const int16_t* x, size_t count, size_t start, double* c1, double* c2) {
    // These sums form the normal equations that minimise the sum of (s0 - c1*s1 - c2*s2)^2;
    // samples before index 0 count as zero.
    double r11 = 0, r12 = 0, r22 = 0, r01 = 0, r02 = 0;
    for (size_t i = start; i < start + DSP_FRAME_SAMPLES && i < count; i++) {
        double s0 = x[i];
        double s1 = i >= 1 ? x[i - 1] : 0.0;
        double s2 = i >= 2 ? x[i - 2] : 0.0;
        r11 += s1 * s1;
        r12 += s1 * s2;
        r22 += s2 * s2;
        r01 += s0 * s1;
        r02 += s0 * s2;
    }
    double det = r11 * r22 - r12 * r12;
    // A near-singular system falls back to one tap: a constant non-zero frame gives c1 = 1 and c2
    // = 0, and a silent frame gives both 0.
    if (std::fabs(det) > 1e-6 * (r11 * r22 + 1.0)) {
        *c1 = (r01 * r22 - r02 * r12) / det;
        *c2 = (r02 * r11 - r01 * r12) / det;
    } else if (r11 > 0) {
        *c1 = r01 / r11;
        *c2 = 0;
    } else {
        *c1 = *c2 = 0;
    }
    // Keep the predictor stable and inside what the coefficients can hold.
    *c2 = *c2 < -0.999 ? -0.999 : *c2 > 0.999 ? 0.999 : *c2;
    // With |c2| < 1, keeping |c1| <= 1 - c2 holds the pair inside the stability triangle of a
    // second-order predictor.
    double lim = 1.0 - *c2;
    *c1 = *c1 < -lim ? -lim : *c1 > lim ? lim : *c1;
}

void choosePairs(const int16_t* x, size_t count, int16_t coef[16]) {
    size_t frames = (count + DSP_FRAME_SAMPLES - 1) / DSP_FRAME_SAMPLES;
    std::vector<double> f1(frames), f2(frames);
    for (size_t f = 0; f < frames; f++)
        fitFrame(x, count, f * DSP_FRAME_SAMPLES, &f1[f], &f2[f]);
    double c[PAIRS][2];
    std::memcpy(c, kStart, sizeof c);
    // Ten passes assign every frame's pair to the nearest centre in the (c1, c2) plane and move
    // each centre to its group's mean; a group with no frames keeps its previous pair.
    for (int pass = 0; pass < 10; pass++) {
        double sum[PAIRS][2] = {};
        int n[PAIRS] = {};
        for (size_t f = 0; f < frames; f++) {
            int best = 0;
            double bestD = 1e300;
            for (int k = 0; k < PAIRS; k++) {
                double d1 = f1[f] - c[k][0], d2 = f2[f] - c[k][1];
                double d = d1 * d1 + d2 * d2;
                if (d < bestD) {
                    bestD = d;
                    best = k;
                }
            }
            sum[best][0] += f1[f];
            sum[best][1] += f2[f];
            n[best]++;
        }
        for (int k = 0; k < PAIRS; k++)
            if (n[k] > 0) {
                c[k][0] = sum[k][0] / n[k];
                c[k][1] = sum[k][1] / n[k];
            }
    }
    for (int k = 0; k < PAIRS; k++) {
        coef[2 * k] = clampCoef(c[k][0]);
        coef[2 * k + 1] = clampCoef(c[k][1]);
    }
}

int32_t decodeOne(int32_t nibble, int scale, int32_t c1, int32_t c2, int32_t h1, int32_t h2) {
    // The nibble is shifted by the scale and by 11 bits, 1024 rounds, then the prediction is
    // added. Nibble 3, scale 2, c1 2048, c2 0 and h1 100 give 24576 + 1024 + 204800 = 230400, and
    // shifting by 11 gives 112.
    int64_t v = ((static_cast<int64_t>(nibble) << scale) << 11) + 1024 +
                static_cast<int64_t>(c1) * h1 + static_cast<int64_t>(c2) * h2;
    v >>= 11;
    return v > 32767 ? 32767 : v < -32767 ? -32767 : static_cast<int32_t>(v);
}

// Encodes one frame with one predictor and scale; the squared error.
int64_t tryFrame(const int16_t* x, int n, int32_t c1, int32_t c2, int scale, int32_t h1, int32_t h2,
                 int8_t* nibbles, int32_t* outH1, int32_t* outH2) {
    int64_t err = 0;
    for (int i = 0; i < n; i++) {
        // ideal is the exact nibble before rounding. Only guess - 1 to guess + 1, clamped to
        // -8..7, is tried, because the rounding and clamping in decodeOne can make a neighbour
        // decode closer.
        int64_t p = 1024 + static_cast<int64_t>(c1) * h1 + static_cast<int64_t>(c2) * h2;
        double ideal = (static_cast<double>(x[i]) * 2048.0 - static_cast<double>(p)) /
                       (2048.0 * static_cast<double>(1 << scale));
        int32_t guess = static_cast<int32_t>(std::lround(ideal));
        int32_t bestN = 0, bestS = 0;
        int64_t bestE = INT64_MAX;
        for (int32_t t = guess - 1; t <= guess + 1; t++) {
            int32_t nb = t < -8 ? -8 : t > 7 ? 7 : t;
            int32_t s = decodeOne(nb, scale, c1, c2, h1, h2);
            int64_t e = static_cast<int64_t>(s - x[i]) * (s - x[i]);
            if (e < bestE) {
                bestE = e;
                bestN = nb;
                bestS = s;
            }
        }
        nibbles[i] = static_cast<int8_t>(bestN);
        err += bestE;
        // The history moves on with the decoded sample rather than the input, so errors carry
        // forward as they do in the decoder.
        h2 = h1;
        h1 = bestS;
    }
    *outH1 = h1;
    *outH2 = h2;
    return err;
}

} // namespace

dspEncoded dspAdpcmEncode(const int16_t* pcm, size_t count, uint32_t loopStart) {
    dspEncoded out{};
    choosePairs(pcm, count, out.info.coef);
    size_t frames = (count + DSP_FRAME_SAMPLES - 1) / DSP_FRAME_SAMPLES;
    out.bytes.assign(frames * DSP_FRAME_BYTES, 0);
    out.decoded.assign(frames * DSP_FRAME_SAMPLES, 0);
    int32_t h1 = 0, h2 = 0;
    for (size_t f = 0; f < frames; f++) {
        // A short last frame is zero-padded, and the padding is encoded and scored like real
        // samples.
        int16_t frame[DSP_FRAME_SAMPLES] = {};
        size_t n = count - f * DSP_FRAME_SAMPLES;
        if (n > DSP_FRAME_SAMPLES)
            n = DSP_FRAME_SAMPLES;
        std::memcpy(frame, pcm + f * DSP_FRAME_SAMPLES, n * sizeof(int16_t));
        int64_t bestErr = INT64_MAX;
        int bestPred = 0, bestScale = 0;
        int8_t bestNib[DSP_FRAME_SAMPLES] = {};
        // 8 pairs times 13 scales gives 104 trials per frame; the strict < keeps the earliest pair
        // and scale on a tie.
        for (int pred = 0; pred < PAIRS; pred++)
            for (int scale = 0; scale <= 12; scale++) {
                int8_t nib[DSP_FRAME_SAMPLES];
                int32_t e1, e2;
                int64_t err = tryFrame(frame, DSP_FRAME_SAMPLES, out.info.coef[2 * pred],
                                       out.info.coef[2 * pred + 1], scale, h1, h2, nib, &e1, &e2);
                if (err < bestErr) {
                    bestErr = err;
                    bestPred = pred;
                    bestScale = scale;
                    std::memcpy(bestNib, nib, sizeof nib);
                }
            }
        uint8_t* b = out.bytes.data() + f * DSP_FRAME_BYTES;
        // The predictor index goes in the high nibble and the scale in the low one: pair 3 and
        // scale 5 give 0x35.
        b[0] = static_cast<uint8_t>((bestPred << 4) | bestScale);
        for (int i = 0; i < DSP_FRAME_SAMPLES; i++)
            b[1 + i / 2] |= static_cast<uint8_t>((bestNib[i] & 15) << ((i & 1) ? 0 : 4));
        // The history the decoder will carry on with, taken from the decoder itself.
        hostSndAdpcmState st{h1, h2};
        hostSndAdpcmDecodeFrame(b, b[0], out.info.coef, st, 0, DSP_FRAME_SAMPLES,
                                out.decoded.data() + f * DSP_FRAME_SAMPLES);
        h1 = st.hist1;
        h2 = st.hist2;
    }
    // Padding samples are trimmed, leaving one decoded sample per input sample.
    out.decoded.resize(count);
    out.info.gain = 0;
    // Playback starts with the first frame's header byte and zero history, matching the h1 = h2 =
    // 0 the encoder started from.
    out.info.predScale = frames > 0 ? out.bytes[0] : 0;
    out.info.hist1 = out.info.hist2 = 0;
    if (loopStart < count) {
        // The loop's header byte is taken from the frame that holds loopStart, and its history
        // from the decoded samples just before it.
        out.info.loopPredScale = out.bytes[loopStart / DSP_FRAME_SAMPLES * DSP_FRAME_BYTES];
        out.info.loopHist1 = loopStart >= 1 ? out.decoded[loopStart - 1] : 0;
        out.info.loopHist2 = loopStart >= 2 ? out.decoded[loopStart - 2] : 0;
    }
    return out;
}
