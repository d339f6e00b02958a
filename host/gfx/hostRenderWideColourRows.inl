// Code of the wide runs, included by hostRenderWideSet.inl once for each instruction set
// that QV27_WIDE names: the rows of an untextured triangle, without perspective and with it.

// The rows' own functions: with the 512-bit set's registers also its 64-bit conversions and
// products (the renderer takes those runs only on processors of the x86-64-v4 level, which
// has them).
#if QV27_SMALL_BOX_REGS
#define QV27_COLOUR_ROWS __attribute__((target("avx2,avx512f,avx512vl,avx512bw,avx512dq")))
#else
#define QV27_COLOUR_ROWS QV27_WIDE
#endif

// rowWalker's walk down a triangle's edges, four rows at a time: lane j of each register is
// row j of the four, its edges' quotients and remainders the walker's whole numbers, carried
// four rows at once (four of the walker's steps are one step of their sum, as the remainder
// stays under the divisor), so the same runs. The walker spends a chain of compares and moves
// on each row; here a row costs a few vector operations.
struct runLanes {
    __m256i q[3], rest[3], stepQ[3], stepRest[3], below[3]; // below: the divisor less 1
    __m256i divisor[3], left[3], right[3], last, pastLast, beforeFirst;
    int x0;
    bool own; // the walker fills the runs
};

// The lanes at the triangle's first row, from its walker there (the walker's own fill goes on
// where its runs are known or it finds them a row at a time in a narrow box).
QV27_WIDE inline __attribute__((always_inline)) void runLanesStart(runLanes& l, const rowWalker& w,
                                                                   const triangleRows& t) {
    l.own = w.known != nullptr || w.narrow;
    if (l.own)
        return;
    l.x0 = t.x0;
    l.last = _mm256_set1_epi64x(w.last);
    l.pastLast = _mm256_set1_epi64x(w.last + 1);
    l.beforeFirst = _mm256_set1_epi64x(-1);
    for (int i = 0; i < 3; i++) {
        const int64_t d = w.divisor[i];
        int64_t q[4], r[4];
        int64_t fq = w.floorQ[i], fr = w.rest[i], sq = 0, sr = 0;
        for (int j = 0; j < 4; j++) {
            q[j] = fq;
            r[j] = fr;
            fq += w.addQ[i];
            fr += w.addRest[i];
            if (fr >= d) {
                fq++;
                fr -= d;
            }
            sq += w.addQ[i];
            sr += w.addRest[i];
            if (sr >= d) {
                sq++;
                sr -= d;
            }
        }
        l.q[i] = _mm256_setr_epi64x(q[0], q[1], q[2], q[3]);
        l.rest[i] = _mm256_setr_epi64x(r[0], r[1], r[2], r[3]);
        l.stepQ[i] = _mm256_set1_epi64x(sq);
        l.stepRest[i] = _mm256_set1_epi64x(sr);
        l.divisor[i] = _mm256_set1_epi64x(d);
        l.below[i] = _mm256_set1_epi64x(d - 1);
        l.left[i] = _mm256_set1_epi64x(w.left[i]);
        l.right[i] = _mm256_set1_epi64x(w.right[i]);
    }
}

// The greater and the lesser of 64-bit lanes.
QV27_WIDE inline __attribute__((always_inline)) __m256i max64(__m256i a, __m256i b) {
    return _mm256_blendv_epi8(a, b, _mm256_cmpgt_epi64(b, a));
}
QV27_WIDE inline __attribute__((always_inline)) __m256i min64(__m256i a, __m256i b) {
    return _mm256_blendv_epi8(a, b, _mm256_cmpgt_epi64(a, b));
}

// walker.fill: the runs of the next n rows, moving on past them; row j has none where
// xs[j] > xe[j]. xs and xe have room for n rounded up to four.
QV27_WIDE inline __attribute__((always_inline)) void
runLanesFill(runLanes& l, rowWalker& w, const triangleRows& t, int n, int* xs, int* xe) {
    if (l.own) {
        w.fill(t, n, xs, xe);
        return;
    }
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    const __m128i x0 = _mm_set1_epi32(l.x0);
    for (int j = 0; j < n; j += 4) {
        __m256i lo = zero, hi = l.last;
        for (int i = 0; i < 3; i++) {
            lo = max64(lo, _mm256_and_si256(_mm256_sub_epi64(zero, l.q[i]), l.left[i]));
            hi = min64(hi, _mm256_or_si256(_mm256_and_si256(l.q[i], l.right[i]),
                                           _mm256_andnot_si256(l.right[i], l.last)));
            l.q[i] = _mm256_add_epi64(l.q[i], l.stepQ[i]);
            l.rest[i] = _mm256_add_epi64(l.rest[i], l.stepRest[i]);
            const __m256i carry = _mm256_cmpgt_epi64(l.rest[i], l.below[i]);
            l.q[i] = _mm256_sub_epi64(l.q[i], carry);
            l.rest[i] = _mm256_sub_epi64(l.rest[i], _mm256_and_si256(l.divisor[i], carry));
        }
        // A row without pixels may have either end far outside the box: held to one pixel past
        // it (it stays without), both then fit the low halves.
        lo = min64(lo, l.pastLast);
        hi = max64(hi, l.beforeFirst);
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(xs + j),
            _mm_add_epi32(_mm256_castsi256_si128(_mm256_permutevar8x32_epi32(lo, low)), x0));
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(xe + j),
            _mm_add_epi32(_mm256_castsi256_si128(_mm256_permutevar8x32_epi32(hi, low)), x0));
    }
}

// drawAffineRows for an untextured triangle whose fixed-point planes hold, every row in this
// one call: the same runs, the same colours at each run's first pixel (rounded from the
// planes as there) stepped in 16.16 as stepRunWide steps them, the same depths; eight pixels
// at a time, a run's last few pixels as one group whose lanes past the run are neither read
// nor written. A translucent figure's rows are mostly 1 to 40 pixels, so a row's own work
// (its call, its target and steps, the last pixels four at a time) was as much as its pixels.
template <int BLEND, bool VALPHA>
QV27_COLOUR_ROWS __attribute__((noinline)) void
colourRowsWide(const spanContext& c, const triangleRows& t, const int64_t planeX[4]) {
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
    [[maybe_unused]] constexpr int COLOURS = VALPHA ? 4 : 3;
    constexpr double SCALE = 4294967296.0;
    double base[4], down[4];
    int64_t across[4];
    for (int i = 0; i < 4; i++) {
        base[i] = t.plane[2 + i];
        down[i] = t.stepY[2 + i];
        across[i] = planeX[i];
    }
    const double zBase = t.plane[0], zDown = t.stepY[0];
#if QV27_SMALL_BOX_REGS
    const __m256d base4 = _mm256_loadu_pd(base), down4 = _mm256_loadu_pd(down);
    const __m256d scale4 = _mm256_set1_pd(SCALE);
    const __m256i across4 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(across));
    const __m256i zero4 = _mm256_setzero_si256(), top4 = _mm256_set1_epi64x(255 << 16);
    const __m128i flatCol0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(flatCol));
#endif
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
    runLanes runs;
    runLanesStart(runs, walk, t);
    constexpr int BAND = 32;
    alignas(16) int runStart[BAND], runEnd[BAND];
    for (int band = walk.first; band <= walk.end; band += BAND) {
        const int rows = std::min(BAND, walk.end - band + 1);
        runLanesFill(runs, walk, t, rows, runStart, runEnd);
        for (int j = 0; j < rows; j++) {
            const int xs = runStart[j], xe = runEnd[j];
            if (xs > xe)
                continue;
            const int py = band + j;
            const double y = py;
#if QV27_SMALL_BOX_REGS
            // The four channels' sums below in the lanes of one register: the same products,
            // roundings (to nearest, as roundFixed), 64-bit wrapping sums and shifts.
            __m128i col0 = flatCol0;
            if (!flat) {
                const __m256d at = _mm256_mul_pd(
                    _mm256_add_pd(base4, _mm256_mul_pd(down4, _mm256_set1_pd(y))), scale4);
                __m256i a = _mm256_add_epi64(_mm256_cvtpd_epi64(at),
                                             _mm256_mullo_epi64(across4, _mm256_set1_epi64x(xs)));
                a = _mm256_min_epi64(_mm256_max_epi64(_mm256_srai_epi64(a, 16), zero4), top4);
                col0 = _mm_add_epi32(_mm256_maskz_cvtepi64_epi32(0xF, a), _mm_set1_epi32(0x8000));
                if (!VALPHA)
                    col0 = _mm_blend_epi32(col0, flatCol0, 8);
            }
#else
            int32_t col[4] = {flatCol[0], flatCol[1], flatCol[2], flatCol[3]};
            if (!flat) {
                for (int i = 0; i < COLOURS; i++) {
                    const int64_t a =
                        (roundFixed((base[i] + down[i] * y) * SCALE) + across[i] * xs) >> 16;
                    col[i] = static_cast<int32_t>(std::clamp<int64_t>(a, 0, 255 << 16)) + 0x8000;
                }
            }
            const __m128i col0 = _mm_setr_epi32(col[0], col[1], col[2], col[3]);
#endif
            target.rowIndex = W * static_cast<size_t>(py);
            target.zRow = zBase + zDown * y;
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

// One row's pixels from to to of perspectiveColourRowsWide's triangle pixel by pixel, as
// drawPerspective's pixel loop draws them (a group with a pixel whose q is not positive, or
// whose 1 / q is huge, takes the exact pipeline there).
template <int BLEND, bool VALPHA>
__attribute__((noinline)) void perspectiveColourPixels(const spanContext& c, const triangleRows& t,
                                                       runTarget target, int py, int from, int to) {
    double rowVal[9];
    rowValues(t, py, rowVal);
    const spanRow r{rowVal, t.stepX, true, t.flatSrc, 0, target.rowIndex, nullptr};
    perspectiveRow pr;
    pr.x0 = 0;
    pr.q = static_cast<float>(rowVal[1]);
    pr.dq = static_cast<float>(t.stepX[1]);
    pr.u = pr.du = pr.v = pr.dv = pr.bias = 0.0f;
    for (int i = 0; i < 4; i++) {
        pr.c[i] = static_cast<float>(rowVal[2 + i]);
        pr.dc[i] = static_cast<float>(t.stepX[2 + i]);
    }
    const int* const flat = t.flatSrc;
    const int constSrc[4] = {flat ? flat[0] : 255, flat ? flat[1] : 255, flat ? flat[2] : 255,
                             flat ? flat[3] : 255};
    if (flat)
        perspectivePixels<TEX_NONE, BLEND, VALPHA, false>(c, r, spanTexture{}, pr, target, false,
                                                          constSrc, from, to);
    else
        perspectivePixels<TEX_NONE, BLEND, VALPHA, true>(c, r, spanTexture{}, pr, target, false,
                                                         constSrc, from, to);
}

// drawSpan's rows of an untextured triangle with perspective, every row in this one call: the
// same runs, each row's q and colours times q from the planes as rowValues and drawPerspective
// find them, each pixel's q, colour and depth by perspectiveRunWide's operations (so
// perspectivePixels' values), eight pixels at a time, a row's last one to eight pixels as one
// group whose lanes past the row are neither read nor written. A figure seen close up has
// many rows of one to three pixels, and a row's way through the span and its set-up cost more
// than its pixels.
template <int BLEND, bool VALPHA>
QV27_WIDE __attribute__((noinline)) void perspectiveColourRowsWide(const spanContext& c,
                                                                   const triangleRows& t) {
    // Held here: the stores into the target may alias anything read through a reference.
    runTarget target = makeTarget(c, spanTexture{}, 0, 0.0, t.stepX[0]);
    const size_t W = target.rowPixels;
    const bool colour = t.flatSrc == nullptr;
    __m256i constant = _mm256_setzero_si256();
    if (!colour)
        constant = _mm256_set1_epi64x(
            static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint16_t>(t.flatSrc[0])) |
                                 static_cast<uint64_t>(static_cast<uint16_t>(t.flatSrc[1])) << 16 |
                                 static_cast<uint64_t>(static_cast<uint16_t>(t.flatSrc[2])) << 32 |
                                 static_cast<uint64_t>(static_cast<uint16_t>(t.flatSrc[3])) << 48));
    constexpr int COLOURS = VALPHA ? 4 : 3;
    // The planes of z, q and the colours times q, down and across.
    double base[6], down[6];
    for (int i = 0; i < 6; i++) {
        base[i] = t.plane[i];
        down[i] = t.stepY[i];
    }
    const __m256 zeroF = _mm256_setzero_ps(), oneF = _mm256_set1_ps(1.0f);
    const __m256 huge = _mm256_set1_ps(1e30f), full = _mm256_set1_ps(255.0f),
                 half = _mm256_set1_ps(0.5f), eight = _mm256_set1_ps(8.0f);
    const __m256 laneK = _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
    const __m256 dq = _mm256_set1_ps(static_cast<float>(t.stepX[1]));
    __m256 dc[4];
    for (int i = 0; i < 4; i++)
        dc[i] = _mm256_set1_ps(static_cast<float>(t.stepX[2 + i]));
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const bool zRead = target.zTest || target.zWrite;
    const __m256d colourBase = _mm256_loadu_pd(base + 2), colourDown = _mm256_loadu_pd(down + 2);

    rowWalker walk(t, true);
    runLanes runs;
    runLanesStart(runs, walk, t);
    constexpr int BAND = 32;
    alignas(16) int runStart[BAND], runEnd[BAND];
    for (int band = walk.first; band <= walk.end; band += BAND) {
        const int rows = std::min(BAND, walk.end - band + 1);
        runLanesFill(runs, walk, t, rows, runStart, runEnd);
        for (int j = 0; j < rows; j++) {
            const int xs = runStart[j], xe = runEnd[j];
            if (xs > xe)
                continue;
            const int py = band + j;
            const double y = py;
            target.rowIndex = W * static_cast<size_t>(py);
            target.zRow = base[0] + down[0] * y;
            const __m256 q0 = _mm256_set1_ps(static_cast<float>(base[1] + down[1] * y));
            // The four colours times q at the row's pixel 0 by one register's lanes (the same
            // sums, each rounded to a float), then each in every lane.
            const __m256 c4 = _mm256_castps128_ps256(_mm256_cvtpd_ps(
                _mm256_add_pd(colourBase, _mm256_mul_pd(colourDown, _mm256_set1_pd(y)))));
            __m256 c0[4];
            for (int i = 0; i < COLOURS; i++)
                c0[i] = _mm256_permutevar8x32_ps(c4, _mm256_set1_epi32(i));
            // The lanes' pixel numbers are whole numbers far inside a float's exact range, so
            // stepping them by eight gives the same values as converting each.
            __m256 kf = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(xs)), laneK);
            for (int px = xs; px <= xe; px += 8, kf = _mm256_add_ps(kf, eight)) {
                const __m256 q = _mm256_add_ps(q0, _mm256_mul_ps(dq, kf));
                const __m256 inv = _mm256_div_ps(oneF, q);
                const __m256 ok = _mm256_and_ps(_mm256_cmp_ps(q, zeroF, _CMP_GT_OS),
                                                _mm256_cmp_ps(inv, huge, _CMP_LT_OS));
                const int inside = std::min(8, xe - px + 1);
                const int need = (1 << inside) - 1;
                if ((_mm256_movemask_ps(ok) & need) != need) {
                    perspectiveColourPixels<BLEND, VALPHA>(c, t, target, py, px,
                                                           std::min(xe, px + 7));
                    continue;
                }
                __m256i src0145 = constant, src2367 = constant;
                if (colour) {
                    __m256i ch[4];
                    ch[3] = _mm256_set1_epi32(255);
                    for (int i = 0; i < COLOURS; i++) {
                        __m256 v8 =
                            _mm256_mul_ps(_mm256_add_ps(c0[i], _mm256_mul_ps(dc[i], kf)), inv);
                        v8 = _mm256_min_ps(_mm256_max_ps(v8, zeroF), full);
                        ch[i] = _mm256_cvttps_epi32(_mm256_add_ps(v8, half));
                    }
                    const __m256i rg = _mm256_packs_epi32(ch[0], ch[1]),
                                  ba = _mm256_packs_epi32(ch[2], ch[3]);
                    const __m256i rb = _mm256_unpacklo_epi16(rg, ba),
                                  ga = _mm256_unpackhi_epi16(rg, ba);
                    src0145 = _mm256_unpacklo_epi16(rb, ga);
                    src2367 = _mm256_unpackhi_epi16(rb, ga);
                }
                const size_t index = target.rowIndex + static_cast<size_t>(px);
                float* const zp = zRead ? target.zbuf + index : nullptr;
                RwUInt8* const pp = target.pixels + index * 4;
                const double k = static_cast<double>(px);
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
