// Code of the wide runs, included by hostRenderWideSet.inl once for each instruction set
// that QV27_WIDE names: the rows of an untextured triangle without perspective.

// drawAffineRows for an untextured triangle whose fixed-point planes hold, every row in this
// one call: the same runs, the same colours at each run's first pixel (rounded from the
// planes as there) stepped in 16.16 as stepRunWide steps them, the same depths; eight pixels
// at a time, a run's last few pixels as one group whose lanes past the run are neither read
// nor written. A translucent figure's rows are mostly 1 to 40 pixels, so a row's own work
// (its call, its target and steps, the last pixels four at a time) was as much as its pixels.
template <int BLEND, bool VALPHA>
QV27_WIDE __attribute__((noinline)) void colourRowsWide(const spanContext& c, const triangleRows& t,
                                                        const int64_t planeX[4]) {
    // Held here: the stores into the target may alias anything read through a reference.
    runTarget target = makeTarget(c, spanTexture{}, 0, 0.0, t.stepX[0]);
    const size_t W = target.rowPixels;
    const bool flat = t.flatSrc != nullptr;
    int32_t flatCol[4], colStep[4];
    for (int i = 0; i < 4; i++) {
        flatCol[i] = flat ? (t.flatSrc[i] << 16) | 0x8000 : 0;
        colStep[i] = flat ? 0 : static_cast<int32_t>(t.steps[i]);
    }
    if (!VALPHA) {
        flatCol[3] = (255 << 16) | 0x8000;
        colStep[3] = 0;
    }
    constexpr int COLOURS = VALPHA ? 4 : 3;
    constexpr double SCALE = 4294967296.0;
    double base[4], down[4];
    int64_t across[4];
    for (int i = 0; i < 4; i++) {
        base[i] = t.plane[2 + i];
        down[i] = t.stepY[2 + i];
        across[i] = planeX[i];
    }
    const double zBase = t.plane[0], zDown = t.stepY[0];
    // Colours one, two and three pixels on in each half, eight pixels on, and the four
    // pixels between the halves; every sum wraps at 32 bits as the four-pixel steps do.
    const simdSteps s = makeSimdSteps(colStep, 0, 0);
    const __m256i step1 = _mm256_broadcastsi128_si256(s.step1);
    const __m256i step2 = _mm256_broadcastsi128_si256(s.step2);
    const __m256i step3 = _mm256_broadcastsi128_si256(s.step3);
    const __m256i step8 = _mm256_broadcastsi128_si256(_mm_add_epi32(s.step4, s.step4));
    const __m256i none = _mm256_setzero_si256(), full = _mm256_set1_epi16(255);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const bool zRead = target.zTest || target.zWrite;

    rowWalker walk(t, true);
    constexpr int BAND = 32;
    int runStart[BAND], runEnd[BAND];
    for (int band = walk.first; band <= walk.end; band += BAND) {
        const int rows = std::min(BAND, walk.end - band + 1);
        walk.fill(t, rows, runStart, runEnd);
        for (int j = 0; j < rows; j++) {
            const int xs = runStart[j], xe = runEnd[j];
            if (xs > xe)
                continue;
            const int py = band + j;
            const double y = py;
            int32_t col[4] = {flatCol[0], flatCol[1], flatCol[2], flatCol[3]};
            if (!flat) {
                for (int i = 0; i < COLOURS; i++) {
                    const int64_t a =
                        (roundFixed((base[i] + down[i] * y) * SCALE) + across[i] * xs) >> 16;
                    col[i] = static_cast<int32_t>(std::clamp<int64_t>(a, 0, 255 << 16)) + 0x8000;
                }
            }
            target.rowIndex = W * static_cast<size_t>(py);
            target.zRow = zBase + zDown * y;
            const __m128i col0 = _mm_setr_epi32(col[0], col[1], col[2], col[3]);
            __m256i colour = joinHalves(col0, _mm_add_epi32(col0, s.step4));
            double k = static_cast<double>(xs);
            for (int px = xs; px <= xe; px += 8, k += 8.0) {
                // Clamped as the pixel loop clamps (see stepRunPixels).
                const __m256i c04 = _mm256_srai_epi32(colour, 16);
                const __m256i c15 = _mm256_srai_epi32(_mm256_add_epi32(colour, step1), 16);
                const __m256i c26 = _mm256_srai_epi32(_mm256_add_epi32(colour, step2), 16);
                const __m256i c37 = _mm256_srai_epi32(_mm256_add_epi32(colour, step3), 16);
                const __m256i src0145 =
                    _mm256_min_epi16(_mm256_max_epi16(_mm256_packs_epi32(c04, c15), none), full);
                const __m256i src2367 =
                    _mm256_min_epi16(_mm256_max_epi16(_mm256_packs_epi32(c26, c37), none), full);
                colour = _mm256_add_epi32(colour, step8);
                const size_t index = target.rowIndex + static_cast<size_t>(px);
                float* const zp = zRead ? target.zbuf + index : nullptr;
                RwUInt8* const pp = target.pixels + index * 4;
                if (xe - px >= 7) {
                    shadeGroupWide<TEX_NONE, BLEND>(target, zp, pp, k, src0145, src2367, false,
                                                    src0145, src2367);
                } else {
                    const __m256i inRun = _mm256_cmpgt_epi32(_mm256_set1_epi32(xe - px + 1), lanes);
                    shadeGroupWide<TEX_NONE, BLEND, true>(target, zp, pp, k, src0145, src2367,
                                                          false, src0145, src2367, inRun);
                }
            }
        }
    }
}
