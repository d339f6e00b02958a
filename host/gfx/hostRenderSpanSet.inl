// Code of the renderer's runs and whole-triangle routines for one combination of states,
// included once for each by hostRenderSpans*.cpp (see hostRenderDraw.h) with QV27_SPAN_TEX
// the texture filter (TEX_), QV27_SPAN_BLEND the blend (spanContext's BLEND_COPY or
// BLEND_ALPHA) and QV27_SPAN_TABLE the table of the routines it defines; each unit is built
// for the baseline instruction set, its long runs going to the eight-pixel builds through the
// table sWideRuns points at. One unit a combination keeps each unit quick to compile.
namespace hostRenderDraw {
namespace {

#if defined(__SSE2__)

// The stepped run of drawSpan, four pixels at a time (see stepRunBody); white over a
// texture takes the texels as they are.
template <int TEX, int BLEND>
inline __attribute__((always_inline)) void
stepRunSimd(const runTarget& t, const spanTexture& tex, const simdSteps& s, int from, int to,
            double k, const int32_t col[4], bool white, int64_t tu, int64_t tv) {
#if QV27_WIDE_RUNS
    if (const wideRuns* wide = sWideRuns[TEX][BLEND]; wide && to - from >= 15) {
        wide->stepRun[TEX != TEX_NONE && white](t, tex, s, from, to, k, col, tu, tv);
        return;
    }
#endif
    if (TEX != TEX_NONE && white)
        stepRunBody<TEX, BLEND, TEX != TEX_NONE>(t, tex, s, from, to, k, col, tu, tv);
    else
        stepRunBody<TEX, BLEND, false>(t, tex, s, from, to, k, col, tu, tv);
}
#endif

template <int TEX, int BLEND>
inline void stepRun(const runTarget& t, const spanTexture& tex, int from, int to, double k,
                    const int32_t col[4], const int32_t colStep[4], bool white, int64_t tu,
                    int64_t tv, int64_t tuStep, int64_t tvStep) {
#if defined(__SSE2__)
    if (t.vector && to - from >= 7) {
        stepRunSimd<TEX, BLEND>(t, tex, makeSimdSteps(colStep, tuStep, tvStep), from, to, k, col,
                                white, tu, tv);
        return;
    }
#endif
    stepRunScalar<TEX, BLEND>(t, tex, from, to, k, col, colStep, white, tu, tv, tuStep, tvStep);
}


// A row of a triangle with perspective: each pixel's attributes with q divided out at
// the pixel (see perspectivePixel).
template <int TEX, int BLEND, bool VALPHA>
__attribute__((noinline)) void drawPerspective(const spanContext& c, const spanRow& r, int xs,
                                               int xe) {
    spanTexture tex{};
    if (c.tex)
        tex = {c.tex->pixels, c.tex->width, c.tex->height,
               c.wmask,       c.hmask,      std::countr_zero(static_cast<unsigned>(c.tex->width))};
    const runTarget target = makeTarget(c, tex, r.rowIndex, r.rowVal[0], r.stepX[0]);
    const double texW = TEX != TEX_NONE ? tex.width : 0.0,
                 texH = TEX != TEX_NONE ? tex.height : 0.0;
    perspectiveRow pr;
    pr.x0 = r.x0;
    pr.q = static_cast<float>(r.rowVal[1]);
    pr.dq = static_cast<float>(r.stepX[1]);
    pr.u = static_cast<float>(r.rowVal[6] * texW);
    pr.du = static_cast<float>(r.stepX[6] * texW);
    pr.v = static_cast<float>(r.rowVal[7] * texH);
    pr.dv = static_cast<float>(r.stepX[7] * texH);
    for (int i = 0; i < 4; i++) {
        pr.c[i] = static_cast<float>(r.rowVal[2 + i]);
        pr.dc[i] = static_cast<float>(r.stepX[2 + i]);
    }
    pr.bias = TEX == TEX_LINEAR ? 0.5f : 0.0f;
    int constSrc[4] = {255, 255, 255, 255};
    const bool colour = r.flatSrc == nullptr;
    if (!colour)
        for (int i = 0; i < 4; i++)
            constSrc[i] = r.flatSrc[i];
    const bool white = TEX != TEX_NONE && !colour && constSrc[0] == 255 && constSrc[1] == 255 &&
                       constSrc[2] == 255 && constSrc[3] == 255;
#if QV27_WIDE_RUNS
    // (Untextured, the wide runs take a row's last pixels as one group: from four pixels on.)
    if (const wideRuns* wide = sWideRuns[TEX][BLEND];
        target.vector && wide && xe - xs >= (TEX == TEX_NONE ? 3 : 15)) {
        wide->perspective[VALPHA][colour](c, r, tex, pr, target, white, constSrc, xs, xe);
        return;
    }
#endif
#if defined(__SSE2__)
    if (target.vector && xe - xs >= 3) {
        if (colour)
            perspectiveRunSimd<TEX, BLEND, VALPHA, true>(c, r, tex, pr, target, white, constSrc, xs,
                                                         xe);
        else
            perspectiveRunSimd<TEX, BLEND, VALPHA, false>(c, r, tex, pr, target, white, constSrc,
                                                          xs, xe);
        return;
    }
#endif
    if (colour)
        perspectivePixels<TEX, BLEND, VALPHA, true>(c, r, tex, pr, target, white, constSrc, xs, xe);
    else
        perspectivePixels<TEX, BLEND, VALPHA, false>(c, r, tex, pr, target, white, constSrc, xs,
                                                     xe);
}

#if defined(__SSE2__)
// An untextured row with perspective of one to three pixels (the edges of a figure seen
// close up are mostly such rows), as perspectivePixels draws it, straight from the row's
// values: q, the depth and the colours from the same values by the same operations, the
// four channels of a pixel in the lanes of one register (perspectiveRunSimd's operations
// on the lanes, so the same bytes), and the alpha blend as shadeGroupAt's.
template <int BLEND, bool VALPHA>
__attribute__((noinline)) void perspectiveShortRow(const spanContext& c, const spanRow& r, int xs,
                                                   int xe) {
    const double* const rowVal = r.rowVal;
    const double* const stepX = r.stepX;
    const int x0 = r.x0;
    const float q0 = static_cast<float>(rowVal[1]), dq = static_cast<float>(stepX[1]);
    const double zRow = rowVal[0], zStep = stepX[0];
    const bool colour = r.flatSrc == nullptr;
    // perspectiveRow's colours times q and their steps, red lowest.
    const __m128 c0 = _mm_cvtpd_ps(_mm_loadu_pd(rowVal + 2)),
                 c1 = _mm_cvtpd_ps(_mm_loadu_pd(rowVal + 4));
    const __m128 d0 = _mm_cvtpd_ps(_mm_loadu_pd(stepX + 2)),
                 d1 = _mm_cvtpd_ps(_mm_loadu_pd(stepX + 4));
    const __m128 cq = _mm_movelh_ps(c0, c1), dc = _mm_movelh_ps(d0, d1);
    uint32_t flat = 0;
    if (!colour)
        flat = packBytes(r.flatSrc);
    // Without vertex alpha every pixel's alpha is 255.
    const __m128i alphaOff = _mm_setr_epi32(-1, -1, -1, 0);
    const __m128i alphaFull = _mm_setr_epi32(0, 0, 0, 255);
    RwUInt8* const pixels = sColour->pixels;
    float* const zbuf = c.zbuf;
    const bool early = c.early, zTest = c.zTest, zWrite = c.zWrite;
    const bool* const alphaPass = c.alphaPass;
    const uint32_t keep = c.keep;
    const __m128i zero = _mm_setzero_si128();
    for (int px = xs; px <= xe; px++) {
        const float k = static_cast<float>(px - x0);
        const float q = q0 + dq * k;
        const float inv = 1.0f / q;
        if (!(q > 0.0f && inv < 1e30f)) {
            exactPixels<TEX_NONE, BLEND, VALPHA>(c, r, spanTexture{}, px, px);
            continue;
        }
        uint32_t out = flat;
        if (colour) {
            __m128 v = _mm_mul_ps(_mm_add_ps(cq, _mm_mul_ps(dc, _mm_set1_ps(k))), _mm_set1_ps(inv));
            v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
            __m128i ch = _mm_cvttps_epi32(_mm_add_ps(v, _mm_set1_ps(0.5f)));
            if (!VALPHA)
                ch = _mm_or_si128(_mm_and_si128(ch, alphaOff), alphaFull);
            const __m128i words = _mm_packs_epi32(ch, zero);
            out = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, zero)));
        }
        const size_t index = r.rowIndex + static_cast<size_t>(px);
        const float z = static_cast<float>(zRow + zStep * static_cast<double>(px - x0));
        const float depth = z < 0.0f ? 0.0f : (z > 1.0f ? 1.0f : z);
        if (early) {
            if (zTest && !(depth <= zbuf[index]))
                continue;
            if (zWrite)
                zbuf[index] = depth;
        }
        const int alpha = static_cast<int>(out >> 24);
        if (!alphaPass[alpha])
            continue;
        if (!early) {
            if (zTest && !(depth <= zbuf[index]))
                continue;
            if (zWrite)
                zbuf[index] = depth;
        }
        RwUInt8* const p = pixels + index * 4;
        if (BLEND != spanContext::BLEND_COPY && alpha != 255) {
            // (s a + d (255 - a) + 127) / 255 a channel, as blendKeepStore.
            const __m128i src = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(out)), zero);
            const __m128i dst =
                _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(loadTexel(p))), zero);
            const __m128i sa = _mm_set1_epi16(static_cast<short>(alpha));
            const __m128i da = _mm_set1_epi16(static_cast<short>(255 - alpha));
            const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(src, sa), _mm_mullo_epi16(dst, da));
            out = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(div255(sum), zero)));
        }
        if (keep)
            out = (out & ~keep) | (loadTexel(p) & keep);
        storePixel(p, out);
    }
}
#endif

// A row without perspective: one stepped run.
template <int TEX, int BLEND, bool VALPHA>
__attribute__((noinline)) void drawSteppedSpan(const spanContext& c, const spanRow& r, int xs,
                                               int xe) {
    // Everything the loop reads is held in locals: the byte stores into the frame buffer
    // may alias anything, and would otherwise force every value to be read again.
    double rowVal[9], stepX[9];
    for (int i = 0; i < 9; i++) {
        rowVal[i] = r.rowVal[i];
        stepX[i] = r.stepX[i];
    }
    const int x0 = r.x0;
    const size_t rowIndex = r.rowIndex;
    int flatSrc[4] = {0, 0, 0, 0};
    const bool flat = r.flatSrc != nullptr;
    if (flat)
        for (int i = 0; i < 4; i++)
            flatSrc[i] = r.flatSrc[i];
    spanTexture tex{};
    if (c.tex)
        tex = {c.tex->pixels, c.tex->width, c.tex->height,
               c.wmask,       c.hmask,      std::countr_zero(static_cast<unsigned>(c.tex->width))};
    const runTarget target = makeTarget(c, tex, rowIndex, rowVal[0], stepX[0]);
    // The exact pipeline, pixel by pixel, where a run's ends cannot be stepped between.
    auto exactRun = [&](int from, int to) { exactPixels<TEX, BLEND, VALPHA>(c, r, tex, from, to); };

    // One stepped run over the row: the attributes are found exactly at its ends (at its
    // first pixel alone where the triangle's steps are known) and stepped in 16.16 fixed
    // point between them; depth stays exact at every pixel.
    constexpr double ONE = 65536.0;
    const double texW = TEX != TEX_NONE ? tex.width : 0.0,
                 texH = TEX != TEX_NONE ? tex.height : 0.0;
    const double texBias = TEX == TEX_LINEAR ? 0.5 : 0.0;
    auto attributes = [&](int px, double out[6]) {
        const double k = px - x0;
        for (int i = 0; i < 4; i++) {
            const double c = static_cast<float>(rowVal[2 + i] + stepX[2 + i] * k);
            out[i] = !(c > 0.0) ? 0.0 : (c >= 255.0 ? 255.0 : c);
        }
        out[4] = static_cast<float>(rowVal[6] + stepX[6] * k) * texW - texBias;
        out[5] = static_cast<float>(rowVal[7] + stepX[7] * k) * texH - texBias;
    };
    double a[6], b[6];
    attributes(xs, a);
    if (r.steps || xe == xs)
        std::copy(a, a + 6, b); // unused: the steps are known, or there is one pixel
    else
        attributes(xe, b);
    if (TEX != TEX_NONE && !(std::fabs(a[4]) < 1e9 && std::fabs(a[5]) < 1e9 &&
                             std::fabs(b[4]) < 1e9 && std::fabs(b[5]) < 1e9)) {
        exactRun(xs, xe);
        return;
    }
    const int n = xe - xs;
    const double inv = r.steps || n == 0 ? 0.0 : 1.0 / n;
    int32_t col[4], colStep[4];
    bool white = true;
    for (int i = 0; i < 4; i++) {
        if (flat) {
            col[i] = (flatSrc[i] << 16) | 0x8000;
            colStep[i] = 0;
        } else {
            col[i] = static_cast<int32_t>(a[i] * ONE) + 0x8000;
            colStep[i] = r.steps ? static_cast<int32_t>(r.steps[i])
                                 : static_cast<int32_t>((b[i] - a[i]) * ONE * inv);
        }
        if (i == 3 && !VALPHA) {
            col[i] = (255 << 16) | 0x8000;
            colStep[i] = 0;
        }
        const int32_t last = col[i] + colStep[i] * n;
        white = white && (col[i] >> 16) == 255 && (last >> 16) == 255;
    }
    int64_t tu = 0, tv = 0, tuStep = 0, tvStep = 0;
    if (TEX != TEX_NONE) {
        tu = floorSmall(a[4] * ONE);
        tv = floorSmall(a[5] * ONE);
        tuStep = r.steps ? r.steps[4] : floorSmall((b[4] - a[4]) * ONE * inv);
        tvStep = r.steps ? r.steps[5] : floorSmall((b[5] - a[5]) * ONE * inv);
    }
    stepRun<TEX, BLEND>(target, tex, xs, xe, static_cast<double>(xs - x0), col, colStep, white, tu,
                        tv, tuStep, tvStep);
}

// (Only the choice here, so that a short row does not pay for the set-up of the long ones.)
template <int TEX, int BLEND, bool VALPHA>
void drawSpan(const spanContext& c, const spanRow& r, int xs, int xe) {
    if (!r.perspective) {
        drawSteppedSpan<TEX, BLEND, VALPHA>(c, r, xs, xe);
        return;
    }
#if defined(__SSE2__)
    // (Pixel by pixel, with the vector runs off, such rows take perspectivePixels.)
    if constexpr (TEX == TEX_NONE) {
        if (xe - xs < 3 && sSimd) {
            perspectiveShortRow<BLEND, VALPHA>(c, r, xs, xe);
            return;
        }
    }
#endif
    drawPerspective<TEX, BLEND, VALPHA>(c, r, xs, xe);
}

#if defined(__SSE2__)
// sampleFixed's texel as four 16-bit lanes, red lowest (the upper four lanes zero). A
// bilinear sample whose two texel columns lie side by side in the row reads each texel
// row's pair at once.
template <int TEX>
inline __attribute__((always_inline)) __m128i sampleFixed16(const spanTexture& t, int64_t fx,
                                                            int64_t fy) {
    const __m128i zero = _mm_setzero_si128();
    const size_t w = static_cast<size_t>(t.width);
    const int64_t x0 = fx >> 16, y0 = fy >> 16;
    const size_t xa = static_cast<size_t>(x0 & t.wmask);
    const size_t ya = static_cast<size_t>(y0 & t.hmask) * w;
    const RwUInt8* const px = t.pixels;
    if constexpr (TEX == TEX_POINT) {
        return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(loadTexel(px + (ya + xa) * 4))),
                                 zero);
    } else {
        const int wx = static_cast<int>(((fx & 0xffff) + 128) >> 8);
        const int wy = static_cast<int>(((fy & 0xffff) + 128) >> 8);
        const size_t yb = static_cast<size_t>((y0 + 1) & t.hmask) * w;
        __m128i pairA, pairB; // the left texel then the right, of the upper and lower rows
        if (xa != static_cast<size_t>(t.wmask)) {
            pairA = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(px + (ya + xa) * 4));
            pairB = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(px + (yb + xa) * 4));
        } else {
            // The right column wraps round to the row's first texel.
            pairA = _mm_unpacklo_epi32(
                _mm_cvtsi32_si128(static_cast<int>(loadTexel(px + (ya + xa) * 4))),
                _mm_cvtsi32_si128(static_cast<int>(loadTexel(px + ya * 4))));
            pairB = _mm_unpacklo_epi32(
                _mm_cvtsi32_si128(static_cast<int>(loadTexel(px + (yb + xa) * 4))),
                _mm_cvtsi32_si128(static_cast<int>(loadTexel(px + yb * 4))));
        }
        // sampleFixed's sums.
        const __m128i rowW = kWeights.row[wx];
        const __m128i a = _mm_mullo_epi16(_mm_unpacklo_epi8(pairA, zero), rowW);
        const __m128i b = _mm_mullo_epi16(_mm_unpacklo_epi8(pairB, zero), rowW);
        const __m128i top = _mm_add_epi16(a, _mm_srli_si128(a, 8));
        const __m128i bottom = _mm_add_epi16(b, _mm_srli_si128(b, 8));
        const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
        const __m128i tb = _mm_sub_epi16(_mm_unpacklo_epi16(top, bottom), bias);
        const __m128i sum = _mm_add_epi32(_mm_madd_epi16(tb, kWeights.column[wy]),
                                          _mm_set1_epi32(32768 * 256 + 32768));
        return _mm_packs_epi32(_mm_srli_epi32(sum, 16), zero);
    }
}

// pixelShader's run from xs to xe, one pixel at a time with its four channels in vector
// lanes: the same pixels. colour holds the 16.16 colours at xs and step their change a
// pixel; k is xs counted from where t.zRow holds; EARLY is t.early. DEPTH: depth is tested
// and written and every channel is written (t.zTest, t.zWrite and no t.keep), the usual
// drawing, whose loop then tests none of them.
template <int TEX, int BLEND, bool EARLY, bool DEPTH>
inline __attribute__((always_inline)) void
smallRunPixels(const runTarget& t, const spanTexture& tex, int xs, int xe, double k, __m128i colour,
               __m128i step, int64_t tu, int64_t tv, int64_t tuStep, int64_t tvStep) {
    const __m128i zero = _mm_setzero_si128();
    // Everything the loop reads is held here: the stores into the target may alias
    // anything read through a reference.
    const spanTexture tx = tex;
    const size_t rowIndex = t.rowIndex;
    RwUInt8* const pixels = t.pixels;
    float* const zbuf = t.zbuf;
    const bool zTest = DEPTH || t.zTest, zWrite = DEPTH || t.zWrite;
    const bool* const alphaPass = t.alphaPass;
    const uint32_t keep = DEPTH ? 0 : t.keep;
    const double zRow = t.zRow, zStep = t.zStep;
    for (int px = xs; px <= xe;
         px++, k += 1.0, colour = _mm_add_epi32(colour, step), tu += tuStep, tv += tvStep) {
        const size_t index = rowIndex + static_cast<size_t>(px);
        // z below 0 to 0, above 1 to 1, a NaN and a -0 as they are (see shadeGroupAt): the
        // comparisons are false for those.
        float depth = static_cast<float>(zRow + zStep * k);
        depth = 1.0f < depth ? 1.0f : depth;
        depth = 0.0f > depth ? 0.0f : depth;
        if (EARLY) {
            if (zTest && !(depth <= zbuf[index]))
                continue;
            if (zWrite)
                zbuf[index] = depth;
        }
        // Clamped as the pixel loop clamps (see stepRunPixels).
        __m128i src = _mm_min_epi16(
            _mm_max_epi16(_mm_packs_epi32(_mm_srai_epi32(colour, 16), zero), zero),
            _mm_set1_epi16(255));
        if constexpr (TEX != TEX_NONE)
            src = div255(_mm_mullo_epi16(src, sampleFixed16<TEX>(tx, tu, tv)));
        uint32_t out = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(src, zero)));
        const int alpha = static_cast<int>(out >> 24);
        if (!alphaPass[alpha])
            continue;
        if (!EARLY) {
            if (zTest && !(depth <= zbuf[index]))
                continue;
            if (zWrite)
                zbuf[index] = depth;
        }
        blendKeepStore<BLEND>(pixels + index * 4, out, alpha, keep);
    }
}

// A triangle at most eight pixels across its box, with no edge longer than 64 pixels
// either way, drawn as drawAffine draws it with fewer steps: each row's pixel centres are
// tested against the three edges at once (as rowWalker's narrow triangles), the run's
// colours and texel coordinates are rounded from the planes at its first pixel and stepped
// from there, and its pixels are shaded one at a time with their channels in vector lanes.
// planeX holds drawAffine's steps across of the fixed-point planes.
template <int TEX, int BLEND, bool VALPHA>
__attribute__((noinline)) void drawSmall(const spanContext& c, const triangleRows& t,
                                         const spanTexture& tex, const int64_t planeX[6]) {
    const double texW = TEX != TEX_NONE ? tex.width : 0.0,
                 texH = TEX != TEX_NONE ? tex.height : 0.0;
    const double texBias = TEX == TEX_LINEAR ? 0.5 : 0.0;
    const size_t W = static_cast<size_t>(sColour->width);
    // A row whose pixel centres lie above the highest corner or below the lowest (in 1/16
    // pixels, as the edges are) meets none of the triangle: the box's first row is often
    // such a row, and its last may be.
    int firstRow = t.firstRow, lastRow = t.lastRow;
    {
        const int64_t top = std::min({t.oy[0], t.oy[1], t.oy[2]});
        const int64_t bottom = std::max({t.oy[0], t.oy[1], t.oy[2]});
        if (static_cast<int64_t>(firstRow) * 16 + 8 < top)
            firstRow++;
        if (static_cast<int64_t>(lastRow) * 16 + 8 > bottom)
            lastRow--;
    }
    // Edge i's value less its bias at the centres of pixels x0 to x0 + 7 of the first row
    // (32-bit lanes hold them with room to spare), and its change a row.
    __m128i over[3][2], down[3];
    {
        const int64_t sy = static_cast<int64_t>(firstRow) * 16 + 8;
        const int64_t sx = static_cast<int64_t>(t.x0) * 16 + 8;
        for (int i = 0; i < 3; i++) {
            const int64_t w = t.ex[i] * (sy - t.oy[i]) - t.ey[i] * (sx - t.ox[i]) - t.bias[i];
            const int32_t s = static_cast<int32_t>(-t.ey[i] * 16);
            over[i][0] = _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(w)),
                                       _mm_setr_epi32(0, s, 2 * s, 3 * s));
            over[i][1] = _mm_add_epi32(over[i][0], _mm_set1_epi32(4 * s));
            down[i] = _mm_set1_epi32(static_cast<int32_t>(t.ex[i] * 16));
        }
    }
    const unsigned box = (2u << (t.x1 - t.x0)) - 1;
    // The planes r g, b a and u v (in texels) in pairs: a row's values at its pixel 0 are
    // ((plane + down * y) * size - bias) * 2^32, which for a colour (size 1, bias 0) is
    // drawAffine's (plane + down * y) * 2^32 exactly.
    __m128d base[3], planeDown[3], size[3], bias[3];
    for (int i = 0; i < 3; i++) {
        base[i] = _mm_loadu_pd(t.plane + 2 + 2 * i);
        planeDown[i] = _mm_loadu_pd(t.stepY + 2 + 2 * i);
        size[i] = i == 2 ? _mm_setr_pd(texW, texH) : _mm_set1_pd(1.0);
        bias[i] = i == 2 ? _mm_set1_pd(texBias) : _mm_setzero_pd();
    }
    const __m128d scale = _mm_set1_pd(4294967296.0);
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
    const __m128i step = _mm_setr_epi32(colStep[0], colStep[1], colStep[2], colStep[3]);
    const int64_t tuStep = t.steps[4], tvStep = t.steps[5];
    runTarget target = makeTarget(c, tex, 0, 0.0, t.stepX[0]);
    const int mode = (target.early ? 2 : 0) |
                     (target.zbuf && target.zTest && target.zWrite && !target.keep ? 1 : 0);
    const double zBase = t.plane[0], zDown = t.stepY[0];
    const __m128i outside = _mm_set1_epi32(-1);
    for (int py = firstRow; py <= lastRow; py++) {
        __m128i lo = _mm_and_si128(_mm_cmpgt_epi32(over[0][0], outside),
                                   _mm_cmpgt_epi32(over[1][0], outside));
        __m128i hi = _mm_and_si128(_mm_cmpgt_epi32(over[0][1], outside),
                                   _mm_cmpgt_epi32(over[1][1], outside));
        lo = _mm_and_si128(lo, _mm_cmpgt_epi32(over[2][0], outside));
        hi = _mm_and_si128(hi, _mm_cmpgt_epi32(over[2][1], outside));
        const unsigned bits = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(lo)) |
                                                    _mm_movemask_ps(_mm_castsi128_ps(hi)) << 4) &
                              box;
        for (int i = 0; i < 3; i++) {
            over[i][0] = _mm_add_epi32(over[i][0], down[i]);
            over[i][1] = _mm_add_epi32(over[i][1], down[i]);
        }
        if (!bits)
            continue;
        const int xs = t.x0 + std::countr_zero(bits), xe = t.x0 + 31 - std::countl_zero(bits);
        const __m128d y = _mm_set1_pd(py);
        int64_t at[6];
        for (int i = 0; i < 3; i++) {
            const __m128d fixed = _mm_mul_pd(
                _mm_sub_pd(_mm_mul_pd(_mm_add_pd(base[i], _mm_mul_pd(planeDown[i], y)), size[i]),
                           bias[i]),
                scale);
            at[2 * i] = roundFixed(_mm_cvtsd_f64(fixed));
            at[2 * i + 1] = roundFixed(_mm_cvtsd_f64(_mm_unpackhi_pd(fixed, fixed)));
        }
        const int64_t across = xs;
        int32_t col[4] = {flatCol[0], flatCol[1], flatCol[2], flatCol[3]};
        if (!flat)
            for (int i = 0; i < COLOURS; i++)
                col[i] = static_cast<int32_t>(std::clamp<int64_t>(
                             (at[i] + planeX[i] * across) >> 16, 0, 255 << 16)) +
                         0x8000;
        int64_t tu = 0, tv = 0;
        if (TEX != TEX_NONE) {
            tu = (at[4] + planeX[4] * across) >> 16;
            tv = (at[5] + planeX[5] * across) >> 16;
        }
        target.rowIndex = W * static_cast<size_t>(py);
        target.zRow = zBase + zDown * static_cast<double>(py);
        const __m128i colour = _mm_setr_epi32(col[0], col[1], col[2], col[3]);
        const double k = static_cast<double>(across);
        switch (mode) {
        case 3:
            smallRunPixels<TEX, BLEND, true, true>(target, tex, xs, xe, k, colour, step, tu, tv,
                                                   tuStep, tvStep);
            break;
        case 2:
            smallRunPixels<TEX, BLEND, true, false>(target, tex, xs, xe, k, colour, step, tu, tv,
                                                    tuStep, tvStep);
            break;
        case 1:
            smallRunPixels<TEX, BLEND, false, true>(target, tex, xs, xe, k, colour, step, tu, tv,
                                                    tuStep, tvStep);
            break;
        default:
            smallRunPixels<TEX, BLEND, false, false>(target, tex, xs, xe, k, colour, step, tu, tv,
                                                     tuStep, tvStep);
        }
    }
}
#endif


// A whole triangle without perspective whose steps per pixel are known: one stepped run a
// row. The colours and texel coordinates are fixed-point planes over the triangle (32.32
// values at the centre of pixel (x0, y0) and their change per pixel across and per row
// down), so a run's start is a few integer sums, the same on every machine; depth is
// found exactly from the row's barycentric weights. Where some value could outgrow 62
// bits over the bounding box, each row goes to drawSpan instead.
template <int TEX, int BLEND, bool VALPHA>
__attribute__((noinline)) void drawAffineRows(const spanContext& c, const triangleRows& t) {
    spanTexture tex{};
    if (c.tex)
        tex = {c.tex->pixels, c.tex->width, c.tex->height,
               c.wmask,       c.hmask,      std::countr_zero(static_cast<unsigned>(c.tex->width))};
    const double texW = TEX != TEX_NONE ? tex.width : 0.0,
                 texH = TEX != TEX_NONE ? tex.height : 0.0;
    const double texBias = TEX == TEX_LINEAR ? 0.5 : 0.0;
    const size_t W = static_cast<size_t>(sColour->width);

    constexpr int PLANES = TEX != TEX_NONE ? 6 : 4; // r g b a, then u v in texels
    // Each row's values at its pixel 0 are rounded from the planes on their own, so a run's
    // start depends only on where it is.
    constexpr double SCALE = 4294967296.0;
    int64_t planeX[6] = {};
    bool planes = true;
#if defined(__SSE2__)
    // Two planes at a time, each lane the same operations in the same order as one alone.
    {
        const __m128d sign = _mm_set1_pd(-0.0);
        const __m128d top = _mm_set1_pd(t.y0), bottom = _mm_set1_pd(t.y1);
        const __m128d width = _mm_set1_pd(t.x1 + 1.0);
        const __m128d scale = _mm_set1_pd(SCALE), limit = _mm_set1_pd(4.0e18);
        for (int i = 0; i < PLANES; i += 2) {
            const __m128d size = i == 4 ? _mm_setr_pd(texW, texH) : _mm_set1_pd(1.0);
            const __m128d bias = i == 4 ? _mm_set1_pd(texBias) : _mm_setzero_pd();
            const __m128d plane = _mm_loadu_pd(t.plane + 2 + i);
            const __m128d down = _mm_loadu_pd(t.stepY + 2 + i);
            const __m128d atTop = _mm_andnot_pd(sign, _mm_add_pd(plane, _mm_mul_pd(down, top)));
            const __m128d atBottom =
                _mm_andnot_pd(sign, _mm_add_pd(plane, _mm_mul_pd(down, bottom)));
            const __m128d perX = _mm_mul_pd(_mm_loadu_pd(t.stepX + 2 + i), size);
            // std::max(atTop, atBottom): atTop unless atBottom is the greater.
            const __m128d most = _mm_mul_pd(
                _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_max_pd(atBottom, atTop), size), bias),
                           _mm_mul_pd(_mm_andnot_pd(sign, perX), width)),
                scale);
            planes = planes && _mm_movemask_pd(_mm_cmplt_pd(most, limit)) == 3; // NaN fails
            const __m128d fixedX = _mm_mul_pd(perX, scale);
            planeX[i] = roundFixed(_mm_cvtsd_f64(fixedX));
            planeX[i + 1] = roundFixed(_mm_cvtsd_f64(_mm_unpackhi_pd(fixedX, fixedX)));
        }
    }
#else
    for (int i = 0; i < PLANES && planes; i++) {
        const int k = 2 + i;
        const double size = i == 4 ? texW : (i == 5 ? texH : 1.0);
        const double bias = i >= 4 ? texBias : 0.0;
        const double top = std::fabs(t.plane[k] + t.stepY[k] * t.y0);
        const double bottom = std::fabs(t.plane[k] + t.stepY[k] * t.y1);
        const double perX = t.stepX[k] * size;
        const double most =
            ((std::max(top, bottom) * size + bias) + std::fabs(perX) * (t.x1 + 1.0)) * SCALE;
        planes = most < 4.0e18; // false for NaN too
        planeX[i] = roundFixed(perX * SCALE);
    }
#endif
    if (!planes) {
        rowWalker walk(t);
        for (int py = walk.first; py <= walk.end; py++, walk.next()) {
            int xs, xe;
            if (!walk.cover(t, xs, xe))
                continue;
            double rowVal[9];
            rowValues(t, py, rowVal);
            const spanRow row{rowVal, t.stepX, false, t.flatSrc, 0, W * static_cast<size_t>(py),
                              t.steps};
            drawSpan<TEX, BLEND, VALPHA>(c, row, xs, xe);
        }
        return;
    }

#if defined(__SSE2__)
    if (sSimd && (TEX == TEX_NONE || (tex.width <= 4096 && tex.height <= 4096)) &&
        t.x1 - t.x0 < 8 && smallEdges(t)) {
        // (On the wide builds drawAffine has drawn it already, unless it is one or two rows
        // tall.)
        drawSmall<TEX, BLEND, VALPHA>(c, t, tex, planeX);
        return;
    }
#endif
#if QV27_WIDE_RUNS
    if constexpr (TEX == TEX_NONE) {
        // Every row inside the wide build's unit (the same pixels).
        if (const wideRuns* wide = sWideRuns[TEX][BLEND]; wide && sSimd) {
            wide->colourRows[VALPHA](c, t, planeX);
            return;
        }
    }
#endif
    runTarget target = makeTarget(c, tex, 0, 0.0, t.stepX[0]);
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
    bool colourSteps = false;
    for (int i = 0; i < 4; i++)
        colourSteps = colourSteps || colStep[i] != 0;
#if defined(__SSE2__)
    const simdSteps steps = makeSimdSteps(colStep, t.steps[4], t.steps[5]);
#endif
    // What the rows read of the triangle, held here: the stores into the target may alias
    // anything read through a reference, and would force it to be read again every row.
    // Only the planes a row uses are rounded: the colours unless flat, alpha with vertex
    // alpha, the texel coordinates with a texture (a colour's size 1 and bias 0 leave its
    // value as it is).
    constexpr int COLOURS = VALPHA ? 4 : 3;
    double base[6] = {}, down[6] = {};
    for (int i = 0; i < PLANES; i++) {
        base[i] = t.plane[2 + i];
        down[i] = t.stepY[2 + i];
    }
    const double zBase = t.plane[0], zDown = t.stepY[0];
    const int64_t tuStep = t.steps[4], tvStep = t.steps[5];
    // The runs are found a band of rows at a time.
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
            const int64_t across = xs;
            int32_t col[4];
            for (int i = 0; i < 4; i++)
                col[i] = flatCol[i];
            if (!flat) {
                for (int i = 0; i < COLOURS; i++) {
                    const int64_t a =
                        (roundFixed((base[i] + down[i] * y) * SCALE) + planeX[i] * across) >> 16;
                    col[i] = static_cast<int32_t>(std::clamp<int64_t>(a, 0, 255 << 16)) + 0x8000;
                }
            }
            // Texels times white are the texels: no colour to step or multiply.
            bool white = TEX != TEX_NONE;
            if (white) {
                for (int i = 0; i < 4; i++)
                    white &= (col[i] >> 16) == 255;
                const int n = xe - xs;
                for (int i = 0; i < 4 && white && colourSteps; i++)
                    white &= ((col[i] + colStep[i] * n) >> 16) == 255;
            }
            int64_t tu = 0, tv = 0;
            if (TEX != TEX_NONE) {
                tu = (roundFixed(((base[4] + down[4] * y) * texW - texBias) * SCALE) +
                      planeX[4] * across) >>
                     16;
                tv = (roundFixed(((base[5] + down[5] * y) * texH - texBias) * SCALE) +
                      planeX[5] * across) >>
                     16;
            }
            target.rowIndex = W * static_cast<size_t>(py);
            target.zRow = zBase + zDown * y;
            const double k = static_cast<double>(across);
#if defined(__SSE2__)
            if (target.vector && xe - xs >= 7)
                stepRunSimd<TEX, BLEND>(target, tex, steps, xs, xe, k, col, white, tu, tv);
            else
#endif
                stepRunScalar<TEX, BLEND>(target, tex, xs, xe, k, col, colStep, white, tu, tv,
                                          tuStep, tvStep);
        }
    }
}

template <int TEX, int BLEND, bool VALPHA>
void drawAffine(const spanContext& c, const triangleRows& t) {
#if QV27_WIDE_RUNS
    // A box at most eight pixels across and three rows or more tall, on the wide builds: the
    // small triangles' drawing checks the rest of what makes a triangle small, and its
    // planes. A box of one or two rows (a particle of a pixel or two) is drawn sooner a pixel
    // at a time (drawSmall, the same pixels) than by the wide build's eight rows of lanes.
    if (const wideRuns* wide = sWideRuns[TEX][BLEND];
        t.x1 - t.x0 < 8 && t.y1 - t.y0 >= 2 && wide && sSimd) {
        if (wide->smallAffine[VALPHA](c, t))
            return;
    }
#endif
    drawAffineRows<TEX, BLEND, VALPHA>(c, t);
}


} // namespace

constinit const spanFns QV27_SPAN_TABLE = {
    {drawSpan<QV27_SPAN_TEX, QV27_SPAN_BLEND, false>, drawSpan<QV27_SPAN_TEX, QV27_SPAN_BLEND, true>},
    {drawAffine<QV27_SPAN_TEX, QV27_SPAN_BLEND, false>,
     drawAffine<QV27_SPAN_TEX, QV27_SPAN_BLEND, true>}};

} // namespace hostRenderDraw
