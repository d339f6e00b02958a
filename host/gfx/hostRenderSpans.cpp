// The choice of the renderer's runs and whole-triangle routines for the states (their
// builds for each combination of states are hostRenderSpans*.cpp; see hostRenderDraw.h), the
// fills of one colour, and the triangles the fast paths do not take.
#include "host/gfx/hostRenderDraw.h"

namespace hostRenderDraw {
namespace {

// The routines for each texture filter (TEX_) and blend (spanContext's BLEND_COPY or
// BLEND_ALPHA).
constexpr const spanFns* kSpans[3][2] = {{&kSpansNoneCopy, &kSpansNoneAlpha},
                                         {&kSpansPointCopy, &kSpansPointAlpha},
                                         {&kSpansLinearCopy, &kSpansLinearAlpha}};

// An untextured triangle copied without depth whose colour is the same along every row (as
// the screen passes' fills of one colour are): each row is that colour, found as
// drawAffine finds the colour at the row's first pixel, written over the run. Any other
// triangle goes to drawAffine.
template <bool VALPHA> void drawAffineFill(const spanContext& c, const triangleRows& t) {
    const bool flat = t.flatSrc != nullptr;
    bool alongRows = flat || (t.stepX[2] == 0.0 && t.stepX[3] == 0.0 && t.stepX[4] == 0.0 &&
                              (!VALPHA || t.stepX[5] == 0.0));
    // drawAffine's test for its fixed-point planes, for the colours.
    constexpr double SCALE = 4294967296.0;
    for (int i = 0; i < 4 && alongRows && !flat; i++) {
        const int k = 2 + i;
        const double top = std::fabs(t.plane[k] + t.stepY[k] * t.y0);
        const double bottom = std::fabs(t.plane[k] + t.stepY[k] * t.y1);
        const double most = (std::max(top, bottom) + std::fabs(t.stepX[k]) * (t.x1 + 1.0)) * SCALE;
        alongRows = most < 4.0e18;
    }
    if (!alongRows) {
        kSpansNoneCopy.affine[VALPHA](c, t);
        return;
    }
    const size_t W = static_cast<size_t>(sColour->width);
    rowWalker walk(t);
    for (int py = walk.first; py <= walk.end; py++, walk.next()) {
        int xs, xe;
        if (!walk.cover(t, xs, xe))
            continue;
        int src[4];
        for (int i = 0; i < 4; i++) {
            if (flat) {
                src[i] = t.flatSrc[i];
            } else {
                const int64_t planeRow = roundFixed((t.plane[2 + i] + t.stepY[2 + i] * py) * SCALE);
                src[i] = static_cast<int>(
                    (std::clamp<int64_t>(planeRow >> 16, 0, 255 << 16) + 0x8000) >> 16);
            }
        }
        if (!VALPHA)
            src[3] = 255;
        if (!c.alphaPass[src[3]])
            continue;
        const uint32_t colour = packBytes(src);
        RwUInt8* p = sColour->pixels + (W * static_cast<size_t>(py) + static_cast<size_t>(xs)) * 4;
        const size_t n = static_cast<size_t>(xe - xs) + 1;
        size_t i = 0;
#if defined(__SSE2__)
        const __m128i keep = _mm_set1_epi32(static_cast<int>(c.keep));
        const __m128i fill = _mm_andnot_si128(keep, _mm_set1_epi32(static_cast<int>(colour)));
        for (; i + 4 <= n; i += 4) {
            __m128i* const at = reinterpret_cast<__m128i*>(p + i * 4);
            _mm_storeu_si128(at, _mm_or_si128(fill, _mm_and_si128(keep, _mm_loadu_si128(at))));
        }
#endif
        for (; i < n; i++)
            storePixel(p + i * 4, (colour & ~c.keep) | (loadTexel(p + i * 4) & c.keep));
    }
}

} // namespace

// The whole-triangle routine for the context's states (where chooseSpan has a span).
affineFn chooseAffine(const spanContext& c) {
    if (!c.tex && c.blend == spanContext::BLEND_COPY && !c.zTest && !c.zWrite)
        return c.vertexAlpha ? drawAffineFill<true> : drawAffineFill<false>;
    const int tex = !c.tex ? TEX_NONE : (c.linear ? TEX_LINEAR : TEX_POINT);
    const int blend = c.blend == spanContext::BLEND_COPY ? 0 : 1;
    return kSpans[tex][blend]->affine[c.vertexAlpha];
}

// The specialised span for the context's states, or null when the general path is needed.
spanFn chooseSpan(const spanContext& c) {
    if (c.fog || !(c.allChannels || c.keepAlpha || c.keepColour) ||
        c.blend == spanContext::BLEND_OTHER)
        return nullptr;
    if (c.tex && !c.fastWrap)
        return nullptr;
    const int tex = !c.tex ? TEX_NONE : (c.linear ? TEX_LINEAR : TEX_POINT);
    const int blend = c.blend == spanContext::BLEND_COPY ? 0 : 1;
    return kSpans[tex][blend]->span[c.vertexAlpha];
}

namespace {

// Triangles without perspective under the states the stepped runs do not take (blends other
// than copy and alpha, the adding combine stages, clamped or mirrored texel addressing,
// textures of any size): every pixel's values are found exactly as the per-pixel pipeline
// finds them, so the pixels are the same, but the texel addressing is worked out once a
// column (where u changes only across the screen) and once a row (where v changes only down
// it), the blend's factors are chosen once a triangle, and the alpha compare is a table.

// exactAddress of the coordinates base + step x px (each rounded to a float, as the pixel
// loop rounds it) for the pixels xs to xe, into out[px]. Clamped bilinear addressing takes
// two pixels at a time where the texel coordinates are well inside 32-bit integers: the same
// products, floors and weights, so the same texels and weights.
void exactAddressRun(double base, double step, int xs, int xe, int n, int mode, bool linear,
                     exactTexel* out) {
    int px = xs;
#if defined(__SSE2__)
    if (linear && mode == rwTEXTUREADDRESSCLAMP) {
        const __m128d size = _mm_set1_pd(static_cast<double>(n)), half = _mm_set1_pd(0.5);
        const __m128d limit = _mm_set1_pd(1073741824.0), sign = _mm_set1_pd(-0.0);
        const __m128d one = _mm_set1_pd(1.0), w256 = _mm_set1_pd(256.0);
        const __m128d b = _mm_set1_pd(base), st = _mm_set1_pd(step);
        for (; px + 1 <= xe; px += 2) {
            const __m128d k = _mm_setr_pd(static_cast<double>(px), static_cast<double>(px + 1));
            const __m128d sv = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_add_pd(b, _mm_mul_pd(st, k))));
            const __m128d f = _mm_sub_pd(_mm_mul_pd(sv, size), half);
            if (_mm_movemask_pd(_mm_cmplt_pd(_mm_andnot_pd(sign, f), limit)) != 3) {
                for (int q = px; q <= px + 1; q++)
                    out[q] = exactAddress(static_cast<float>(base + step * q), n, mode, linear);
                continue;
            }
            __m128d whole = _mm_cvtepi32_pd(_mm_cvttpd_epi32(f));
            whole = _mm_sub_pd(whole, _mm_and_pd(_mm_cmpgt_pd(whole, f), one));
            const __m128i i = _mm_cvttpd_epi32(whole);
            const __m128i w =
                _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(_mm_sub_pd(f, whole), w256), half));
            const int i0 = _mm_cvtsi128_si32(i), i1 = _mm_cvtsi128_si32(_mm_srli_si128(i, 4));
            const int w0 = _mm_cvtsi128_si32(w), w1 = _mm_cvtsi128_si32(_mm_srli_si128(w, 4));
            out[px] = {std::clamp(i0, 0, n - 1), std::clamp(i0 + 1, 0, n - 1), w0};
            out[px + 1] = {std::clamp(i1, 0, n - 1), std::clamp(i1 + 1, 0, n - 1), w1};
        }
    }
#endif
    for (; px <= xe; px++)
        out[px] = exactAddress(static_cast<float>(base + step * px), n, mode, linear);
}

inline int exactBlendOf(int srcBlend, int destBlend) {
    if (srcBlend == rwBLENDONE && destBlend == rwBLENDZERO)
        return EXACT_COPY;
    if (srcBlend == rwBLENDSRCALPHA && destBlend == rwBLENDINVSRCALPHA)
        return EXACT_ALPHA;
    if (srcBlend == rwBLENDSRCALPHA && destBlend == rwBLENDONE)
        return EXACT_ADD;
    if (srcBlend == rwBLENDSRCALPHA && destBlend == rwBLENDZERO)
        return EXACT_ALPHA_ONLY;
    if (srcBlend == rwBLENDONE && destBlend == rwBLENDONE)
        return EXACT_ONE_ONE;
    if (srcBlend == rwBLENDINVDESTCOLOR && destBlend == rwBLENDZERO)
        return EXACT_INVERT;
    if (srcBlend == rwBLENDZERO && destBlend == rwBLENDINVSRCCOLOR)
        return EXACT_DARKEN;
    if (srcBlend == rwBLENDZERO && destBlend == rwBLENDSRCCOLOR)
        return EXACT_MULTIPLY;
    return EXACT_FACTORS;
}

// Source colour src blended onto the pixel at p, channels first to last, by blend (the
// factors srcBlend and destBlend where it is EXACT_FACTORS): the per-pixel pipeline's sums.
inline __attribute__((always_inline)) void exactBlendPixel(int blend, const int src[4], RwUInt8* p,
                                                           int first, int last, int srcBlend,
                                                           int destBlend) {
    if (first < 0 || last > 4)
        __builtin_unreachable(); // (the channels are 0 to 3)
    const int sa = src[3];
    switch (blend) {
    case EXACT_COPY:
        for (int i = first; i < last; i++)
            p[i] = static_cast<RwUInt8>(src[i]);
        break;
    case EXACT_ALPHA:
        for (int i = first; i < last; i++)
            p[i] = static_cast<RwUInt8>((src[i] * sa + p[i] * (255 - sa) + 127) / 255);
        break;
    case EXACT_ADD:
        // (s sa + d 255 + 127) / 255 is d + (s sa + 127) / 255.
        for (int i = first; i < last; i++)
            p[i] = static_cast<RwUInt8>(std::min(255, p[i] + (src[i] * sa + 127) / 255));
        break;
    case EXACT_ALPHA_ONLY:
        for (int i = first; i < last; i++)
            p[i] = static_cast<RwUInt8>((src[i] * sa + 127) / 255);
        break;
    case EXACT_ONE_ONE:
        for (int i = first; i < last; i++)
            p[i] = static_cast<RwUInt8>(std::min(255, src[i] + p[i]));
        break;
    case EXACT_INVERT:
        for (int i = first; i < last; i++)
            p[i] = static_cast<RwUInt8>((src[i] * (255 - p[i]) + 127) / 255);
        break;
    case EXACT_DARKEN:
        for (int i = first; i < last; i++)
            p[i] = static_cast<RwUInt8>((p[i] * (255 - src[i]) + 127) / 255);
        break;
    case EXACT_MULTIPLY:
        for (int i = first; i < last; i++)
            p[i] = static_cast<RwUInt8>((p[i] * src[i] + 127) / 255);
        break;
    default: {
        const rgba s{{src[0], src[1], src[2], src[3]}};
        const rgba d{{p[0], p[1], p[2], p[3]}};
        for (int i = first; i < last; i++) {
            const int sf = blendFactor(srcBlend, s, d, i, true);
            const int df = blendFactor(destBlend, s, d, i, false);
            p[i] = static_cast<RwUInt8>(clamp255((s.c[i] * sf + d.c[i] * df + 127) / 255));
        }
        break;
    }
    }
}

// Whether drawExactRows takes the triangle under the context's states (perspective aside).

#if defined(__SSE2__)
// The widest texture whose blended row drawExactRows keeps as a line.
constexpr int kExactLine = 4096;

// Pixels xs to xe of a row of drawExactRows whose texels come from one texel row pair (v
// the same along the row), blended first down into line (each texel's column sum, less
// 32768; a point sample is a pair of one row and one texel with weights 256 and 0), whose
// colour is one (src) and which has no depth and one of the direct blends: two pixels at a
// time, the same sums as the pixel loop. The order of the two texel blends does not change
// a sum that is exact until its one rounding. With adding, the adding stages' count times
// their konst (addScale) times the texel replaces the colour.
// The colours, blend and channel mask of exactRowSimd and exactPixelsSimd: a pair of pixels'
// texels (16-bit lanes, the second pixel's zero when there is none) to the row.
struct exactFinish {
    __m128i zero, full, colour, scale, most, half32, half16, keepMask;
    bool adding;
    int blend;
    const bool* alphaPass;
    bool alphaAll;

    exactFinish(const int src[4], bool adding_, int addScale, int blend_, const bool* alphaPass_,
                bool alphaAll_, __m128i keepMask_)
        : zero(_mm_setzero_si128()), full(_mm_set1_epi16(255)),
          colour(_mm_setr_epi16(static_cast<short>(src[0]), static_cast<short>(src[1]),
                                static_cast<short>(src[2]), static_cast<short>(src[3]),
                                static_cast<short>(src[0]), static_cast<short>(src[1]),
                                static_cast<short>(src[2]), static_cast<short>(src[3]))),
          scale(_mm_set1_epi32(addScale)), most(_mm_set1_epi32(64898)),
          half32(_mm_set1_epi32(32768)), half16(_mm_set1_epi16(static_cast<short>(0x8000))),
          keepMask(keepMask_), adding(adding_), blend(blend_), alphaPass(alphaPass_),
          alphaAll(alphaAll_) {}

    __attribute__((always_inline)) void pair(__m128i texel, RwUInt8* p, bool two) const {
        __m128i s;
        if (!adding) {
            s = div255(_mm_mullo_epi16(colour, texel));
        } else {
            // min(255, (addScale t + 127) / 255) in 32-bit lanes: from 64 898 on, the
            // quotient is 255 or more, so the product is held there, which 16 bits take.
            auto added = [&](__m128i t32) {
                const __m128i product = _mm_madd_epi16(t32, scale);
                const __m128i over = _mm_cmpgt_epi32(product, most);
                return _mm_sub_epi32(
                    _mm_or_si128(_mm_and_si128(over, most), _mm_andnot_si128(over, product)),
                    half32);
            };
            const __m128i held =
                _mm_add_epi16(_mm_packs_epi32(added(_mm_unpacklo_epi16(texel, zero)),
                                              added(_mm_unpackhi_epi16(texel, zero))),
                              half16);
            s = div255(held);
        }
        const __m128i dst = two ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))
                                : _mm_cvtsi32_si128(static_cast<int>(loadTexel(p)));
        const __m128i d = _mm_unpacklo_epi8(dst, zero);
        const __m128i sa = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
        __m128i out;
        switch (blend) {
        case EXACT_COPY:
            out = s;
            break;
        case EXACT_ALPHA:
            out = div255(
                _mm_add_epi16(_mm_mullo_epi16(s, sa), _mm_mullo_epi16(d, _mm_sub_epi16(full, sa))));
            break;
        case EXACT_ADD:
            out = _mm_add_epi16(d, div255(_mm_mullo_epi16(s, sa)));
            break;
        case EXACT_ONE_ONE:
            out = _mm_add_epi16(d, s); // held at 255 by the pack below
            break;
        default: // EXACT_ALPHA_ONLY
            out = div255(_mm_mullo_epi16(s, sa));
            break;
        }
        __m128i keep = keepMask;
        if (!alphaAll) {
            const bool pass0 = alphaPass[_mm_extract_epi16(s, 3)];
            const bool pass1 = alphaPass[_mm_extract_epi16(s, 7)];
            keep = _mm_or_si128(keep, _mm_setr_epi32(pass0 ? 0 : -1, pass1 ? 0 : -1, 0, 0));
        }
        const __m128i bytes = _mm_packus_epi16(out, zero);
        const __m128i mixed = _mm_or_si128(_mm_andnot_si128(keep, bytes), _mm_and_si128(keep, dst));
        if (two)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p), mixed);
        else
            storePixel(p, static_cast<uint32_t>(_mm_cvtsi128_si32(mixed)));
    }
};

__attribute__((noinline)) void exactRowSimd(const exactTexel* columns, const int16_t* line,
                                            const exactFinish& finish, RwUInt8* row, int xs,
                                            int xe) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i back = _mm_set1_epi32(32768 * 256 + 32768);
    auto sample = [&](int px) {
        const exactTexel& e = columns[px];
        const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + 4 * e.a));
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + 4 * e.b));
        return _mm_srli_epi32(
            _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), kWeights.column[e.w]), back),
            16);
    };
    for (int px = xs; px <= xe; px += 2) {
        const bool two = px < xe;
        const __m128i texel = _mm_packs_epi32(sample(px), two ? sample(px + 1) : zero);
        finish.pair(texel, row + static_cast<size_t>(px) * 4, two);
    }
}

// Pixels xs to xe of a row of drawExactRows whose texel rows change along it (v found a pixel
// at a time, in rows), under exactRowSimd's other conditions: each pixel's four texels
// weighted as the pixel loop weighs them, across (u's weight) and then down (v's), the sum
// exact until its one rounding; a point sample is its one texel.
__attribute__((noinline)) void exactPixelsSimd(const exactTexel* columns, const exactTexel* rows,
                                               const RwUInt8* texels, int texW, bool linear,
                                               const exactFinish& finish, RwUInt8* row, int xs,
                                               int xe) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i back = _mm_set1_epi32(32768 * 256 + 32768);
    const __m128i half = _mm_set1_epi32(32768);
    const size_t stride = static_cast<size_t>(texW) * 4;
    auto texel = [&](const RwUInt8* p) {
        return _mm_cvtsi32_si128(static_cast<int>(loadTexel(p)));
    };
    auto sample = [&](int px) {
        const exactTexel& cu = columns[px];
        const exactTexel& cv = rows[px];
        const RwUInt8* rowA = texels + static_cast<size_t>(cv.a) * stride;
        if (!linear)
            return _mm_unpacklo_epi16(
                _mm_unpacklo_epi8(texel(rowA + static_cast<size_t>(cu.a) * 4), zero), zero);
        const RwUInt8* rowB = texels + static_cast<size_t>(cv.b) * stride;
        // Weights (256 - w, w) in each pair of 16-bit lanes.
        const __m128i wx = _mm_set1_epi32((cu.w << 16) | (256 - cu.w));
        const __m128i wy = _mm_set1_epi32((cv.w << 16) | (256 - cv.w));
        const __m128i top = _mm_madd_epi16(
            _mm_unpacklo_epi8(_mm_unpacklo_epi8(texel(rowA + static_cast<size_t>(cu.a) * 4),
                                                texel(rowA + static_cast<size_t>(cu.b) * 4)),
                              zero),
            wx);
        const __m128i bottom = _mm_madd_epi16(
            _mm_unpacklo_epi8(_mm_unpacklo_epi8(texel(rowB + static_cast<size_t>(cu.a) * 4),
                                                texel(rowB + static_cast<size_t>(cu.b) * 4)),
                              zero),
            wx);
        // Both sums less 32768 fit 16 bits; the weighted pair then gives the sum less
        // 32768 x 256, which back restores with the rounding half.
        const __m128i both = _mm_packs_epi32(_mm_sub_epi32(top, half), _mm_sub_epi32(bottom, half));
        const __m128i pairs = _mm_unpacklo_epi16(both, _mm_unpackhi_epi64(both, both));
        return _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, wy), back), 16);
    };
    for (int px = xs; px <= xe; px += 2) {
        const bool two = px < xe;
        const __m128i t = _mm_packs_epi32(sample(px), two ? sample(px + 1) : zero);
        finish.pair(t, row + static_cast<size_t>(px) * 4, two);
    }
}

// Texels from to to of the texel rows a and b of a texture w texels wide blended down by
// weight wb (of b) into line, each sum less 32768 (see exactRowSimd).
inline void exactLine(const RwUInt8* texels, int w, int a, int b, int wb, int from, int to,
                      int16_t* line) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i wA = _mm_set1_epi16(static_cast<short>(256 - wb));
    const __m128i wB = _mm_set1_epi16(static_cast<short>(wb));
    const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
    const RwUInt8* rowA = texels + static_cast<size_t>(a) * w * 4;
    const RwUInt8* rowB = texels + static_cast<size_t>(b) * w * 4;
    int x = from;
    for (; x + 1 <= to; x += 2) {
        const __m128i ta = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rowA + x * 4));
        const __m128i tb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rowB + x * 4));
        const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(ta, zero), wA),
                                          _mm_mullo_epi16(_mm_unpacklo_epi8(tb, zero), wB));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(line + 4 * x), _mm_sub_epi16(sum, bias));
    }
    for (; x <= to; x++)
        for (int i = 0; i < 4; i++)
            line[4 * x + i] =
                static_cast<int16_t>(rowA[x * 4 + i] * (256 - wb) + rowB[x * 4 + i] * wb - 32768);
}
#endif

} // namespace

namespace {

// drawExactRows' drawing of t now, and of `joined` with it (null: none; see exactWideTriangle).
__attribute__((noinline)) void exactRowsNow(const spanContext& c, const triangleRows& t,
                                            const triangleRows* joined, const float flat[4],
                                            bool flatShade, uint64_t batch = 0) {
    const RwRaster* tex = c.tex;
    const int texW = tex ? tex->width : 0, texH = tex ? tex->height : 0;
    const RwUInt8* texels = tex ? tex->pixels : nullptr;
    const int modeU = sStates.addressU, modeV = sStates.addressV;
    const bool linear = c.linear;
    const int stages = sStates.addStages;
    const int addScale = stages * sStates.addKonst;
    const bool vertexAlpha = c.vertexAlpha;
    const int srcBlend = sStates.srcBlend, destBlend = sStates.destBlend;
    const int blend = exactBlendOf(srcBlend, destBlend);
    const int first = c.first, last = c.last;
    const bool zRead = c.zTest || c.zWrite;
    const size_t W = static_cast<size_t>(sColour->width);
    RwUInt8* const pixels = sColour->pixels;
    float* const zbuf = c.zbuf;

    // u the same down every column: its texels are found once for the triangle.
    const bool columnsOnce = t.stepY[6] == 0.0;
    const bool rowV = t.stepX[7] == 0.0; // v the same along every row
    const bool colourOnce =
        t.stepX[2] == 0.0 && t.stepX[3] == 0.0 && t.stepX[4] == 0.0 && t.stepX[5] == 0.0;
    thread_local std::vector<exactTexel> columns, rowsV;
    if (tex) {
        const size_t n = static_cast<size_t>(t.x1) + 1;
        if (columns.size() < n)
            columns.resize(n);
        if (!rowV && rowsV.size() < n)
            rowsV.resize(n);
    }
    bool columnsFound = false;
    int flatSrc[4] = {toByte(flat[0]), toByte(flat[1]), toByte(flat[2]),
                      vertexAlpha ? toByte(flat[3]) : 255};
#if defined(__SSE2__)
    // Rows the vector loop takes: textured, no depth, one of the first five direct blends.
    const bool rowSimd = sSimd && tex && texW <= kExactLine && !zRead && blend <= EXACT_ONE_ONE;
    const bool alphaAll = c.alphaRange && c.alphaLo == 0 && c.alphaHi == 255;
    // The bytes of a pixel pair a row keeps: the channels not written.
    alignas(16) uint8_t keepBytes[16] = {};
    for (int i = 0; i < 8; i++)
        keepBytes[i] = (i % 4 >= first && i % 4 < last) ? 0 : 0xFF;
    const __m128i keepMask = _mm_load_si128(reinterpret_cast<const __m128i*>(keepBytes));
#endif
    // The same rows eight pixels at a time where the processor can: texel numbers found for a
    // whole texture in 32-bit lanes.
    const exactWideRuns* const wide = sExactWide;
    const bool wideRows = wide && sSimd && tex && !zRead && blend <= EXACT_ONE_ONE &&
                          (stages > 0 || flatShade || colourOnce) &&
                          static_cast<int64_t>(texW) * texH <= INT32_MAX;
    if (joined != nullptr && !wideRows) {
        exactRowsNow(c, t, nullptr, flat, flatShade);
        exactRowsNow(c, *joined, nullptr, flat, flatShade);
        return;
    }
    thread_local std::vector<int32_t> wideColumns, wideRowsV;
    exactWideRow wideRow{};
    bool uInRow = false, vInRow = false;
    int32_t *ua = nullptr, *ub = nullptr, *uw = nullptr, *va = nullptr, *vb = nullptr,
            *vw = nullptr;
    if (wideRows) {
        // Room for a whole group of sixteen past the last pixel (of either triangle).
        const size_t n =
            static_cast<size_t>(joined != nullptr ? std::max(t.x1, joined->x1) : t.x1) + 16;
        if (wideColumns.size() < 3 * n)
            wideColumns.resize(3 * n);
        ua = wideColumns.data();
        ub = ua + n;
        uw = ub + n;
        if (!rowV) {
            if (wideRowsV.size() < 3 * n)
                wideRowsV.resize(3 * n);
            va = wideRowsV.data();
            vb = va + n;
            vw = vb + n;
        }
        // Coordinates that change from row to row are addressed inside the row where the
        // addressing allows (clamping, or wrapping over a power-of-two count).
        auto inRow = [](int mode, int count) {
            return mode == rwTEXTUREADDRESSCLAMP ||
                   (mode != rwTEXTUREADDRESSMIRROR && (count & (count - 1)) == 0);
        };
        uInRow = !columnsOnce && inRow(modeU, texW);
        vInRow = !rowV && inRow(modeV, texH);
        wideRow.texels = texels;
        wideRow.texW = texW;
        wideRow.linear = linear;
        wideRow.ua = uInRow ? nullptr : ua;
        wideRow.ub = uInRow ? nullptr : ub;
        wideRow.uw = uInRow ? nullptr : uw;
        wideRow.va = vInRow ? nullptr : va;
        wideRow.vb = vInRow ? nullptr : vb;
        wideRow.vw = vInRow ? nullptr : vw;
        wideRow.vAlong = !rowV;
        wideRow.uAxis = {0.0, 0.0, texW, modeU == rwTEXTUREADDRESSCLAMP};
        wideRow.vAxis = {0.0, 0.0, texH, modeV == rwTEXTUREADDRESSCLAMP};
        wideRow.adding = stages > 0;
        wideRow.addScale = addScale;
        wideRow.blend = blend;
        wideRow.alphaMask =
            c.alphaRange && c.alphaLo == 0 && c.alphaHi == 255 ? nullptr : c.alphaMask;
        wideRow.alphaRange = c.alphaRange;
        wideRow.alphaLo = c.alphaLo;
        wideRow.alphaHi = c.alphaHi;
        for (int i = 0; i < 4; i++)
            if (i < first || i >= last)
                wideRow.keep |= 0xFFu << (8 * i);
        exactWideTriangle s{};
        s.t = &t;
        s.joined = joined;
        s.batch = batch;
        s.columnsOnce = columnsOnce;
        s.rowV = rowV;
        s.uInRow = uInRow;
        s.vInRow = vInRow;
        s.flatShade = flatShade;
        s.colourOnce = colourOnce;
        s.vertexAlpha = vertexAlpha;
        s.flatSrc = flatSrc;
        s.modeU = modeU;
        s.modeV = modeV;
        s.texW = texW;
        s.texH = texH;
        s.ua = ua;
        s.ub = ub;
        s.uw = uw;
        s.va = va;
        s.vb = vb;
        s.vw = vw;
        s.pixels = pixels;
        s.width = W;
        wide->rows(s, wideRow);
        return;
    }

    rowWalker walk(t);
    for (int py = walk.first; py <= walk.end; py++, walk.next()) {
        int xs, xe;
        if (!walk.cover(t, xs, xe))
            continue;
        double rowVal[9];
        rowValues(t, py, rowVal);
        const double* stepX = t.stepX;
        exactTexel vOnce{0, 0, 0};
        if (tex && rowV)
            vOnce =
                exactAddress(static_cast<float>(rowVal[7] + stepX[7] * xs), texH, modeV, linear);
        if (tex) {
            if (!columnsOnce || !columnsFound) {
                const int from = columnsOnce ? t.x0 : xs, to = columnsOnce ? t.x1 : xe;
                exactAddressRun(rowVal[6], stepX[6], from, to, texW, modeU, linear, columns.data());
                columnsFound = true;
            }
            if (!rowV)
                exactAddressRun(rowVal[7], stepX[7], xs, xe, texH, modeV, linear, rowsV.data());
        }
        int rowSrc[4];
        std::fill(rowSrc, rowSrc + 4, 255);
        if (flatShade) {
            std::copy(flatSrc, flatSrc + 4, rowSrc);
        } else if (colourOnce) {
            for (int i = 0; i < 3; i++)
                rowSrc[i] = toByte(static_cast<float>(rowVal[2 + i] + stepX[2 + i] * xs));
            rowSrc[3] = vertexAlpha ? toByte(static_cast<float>(rowVal[5] + stepX[5] * xs)) : 255;
        }
        const size_t rowIndex = W * static_cast<size_t>(py);
#if defined(__SSE2__)
        // The texels the row reads: clamped ones go one way along the row, from its first
        // pixel's to its last's.
        int lineFrom = 0, lineTo = texW - 1;
        if (tex && modeU == rwTEXTUREADDRESSCLAMP) {
            const exactTexel& a = columns[static_cast<size_t>(xs)];
            const exactTexel& b = columns[static_cast<size_t>(xe)];
            lineFrom = std::min(a.a, b.a);
            lineTo = std::max(a.b, b.b);
        }
        if (rowSimd && rowV && (stages > 0 || flatShade || colourOnce) &&
            lineTo - lineFrom < 4 * (xe - xs + 1) + 8) {
            // The thread's own, made on its first use (see hostRenderRooms.h).
            thread_local constinit int16_t* tLineRoom = nullptr;
            if (tLineRoom == nullptr) [[unlikely]]
                tLineRoom = static_cast<int16_t*>(
                    hostRenderRoomOf(ROOM_EXACT_LINE, sizeof(int16_t) * kExactLine * 4));
            int16_t* const sLine = tLineRoom;
            exactLine(texels, texW, vOnce.a, vOnce.b, vOnce.w, lineFrom, lineTo, sLine);
            const exactFinish finish(rowSrc, stages > 0, addScale, blend, c.alphaPass, alphaAll,
                                     keepMask);
            exactRowSimd(columns.data(), sLine, finish, pixels + rowIndex * 4, xs, xe);
            continue;
        }
        if (rowSimd && !rowV && (stages > 0 || flatShade || colourOnce)) {
            const exactFinish finish(rowSrc, stages > 0, addScale, blend, c.alphaPass, alphaAll,
                                     keepMask);
            exactPixelsSimd(columns.data(), rowsV.data(), texels, texW, linear, finish,
                            pixels + rowIndex * 4, xs, xe);
            continue;
        }
#endif
        for (int px = xs; px <= xe; px++) {
            const size_t index = rowIndex + static_cast<size_t>(px);
            const double k = px;
            float depth = 0.0f;
            if (zRead) {
                const float z = static_cast<float>(rowVal[0] + stepX[0] * k);
                depth = z < 0.0f ? 0.0f : (z > 1.0f ? 1.0f : z);
                if (c.early) {
                    if (c.zTest && !(depth <= zbuf[index]))
                        continue;
                    if (c.zWrite)
                        zbuf[index] = depth;
                }
            }
            int src[4];
            if (stages > 0) {
                src[0] = src[1] = src[2] = src[3] = 255;
            } else if (flatShade || colourOnce) {
                std::copy(rowSrc, rowSrc + 4, src);
            } else {
                for (int i = 0; i < 3; i++)
                    src[i] = toByte(static_cast<float>(rowVal[2 + i] + stepX[2 + i] * k));
                src[3] = vertexAlpha ? toByte(static_cast<float>(rowVal[5] + stepX[5] * k)) : 255;
            }
            if (tex) {
                const exactTexel& cu = columns[static_cast<size_t>(px)];
                const exactTexel& cv = rowV ? vOnce : rowsV[static_cast<size_t>(px)];
                const RwUInt8* rowA = texels + static_cast<size_t>(cv.a) * texW * 4;
                int texel[4];
                if (!linear) {
                    const RwUInt8* p = rowA + static_cast<size_t>(cu.a) * 4;
                    for (int i = 0; i < 4; i++)
                        texel[i] = p[i];
                } else {
                    const RwUInt8* rowB = texels + static_cast<size_t>(cv.b) * texW * 4;
                    const RwUInt8* t00 = rowA + static_cast<size_t>(cu.a) * 4;
                    const RwUInt8* t10 = rowA + static_cast<size_t>(cu.b) * 4;
                    const RwUInt8* t01 = rowB + static_cast<size_t>(cu.a) * 4;
                    const RwUInt8* t11 = rowB + static_cast<size_t>(cu.b) * 4;
                    const int wx = cu.w, wy = cv.w;
                    for (int i = 0; i < 4; i++) {
                        const int top = t00[i] * (256 - wx) + t10[i] * wx;
                        const int bottom = t01[i] * (256 - wx) + t11[i] * wx;
                        texel[i] = (top * (256 - wy) + bottom * wy + 32768) >> 16;
                    }
                }
                if (stages > 0) {
                    for (int i = 0; i < 4; i++)
                        src[i] = std::min(255, (addScale * texel[i] + 127) / 255);
                } else {
                    for (int i = 0; i < 4; i++)
                        src[i] = (src[i] * texel[i] + 127) / 255;
                }
            } else if (stages > 0) {
                for (int i = 0; i < 4; i++)
                    src[i] = std::min(255, (addScale * 255 + 127) / 255);
            }
            if (!c.alphaPass[src[3]])
                continue;
            if (zRead && !c.early) {
                if (c.zTest && !(depth <= zbuf[index]))
                    continue;
                if (c.zWrite)
                    zbuf[index] = depth;
            }
            exactBlendPixel(blend, src, pixels + index * 4, first, last, srcBlend, destBlend);
        }
    }
}

// The triangles drawExactRows holds back inside a batch (see drawExactRowsHold), oldest first.
struct heldRows {
    spanContext c;
    triangleRows t;
    float flat[4];
    bool flatShade;
};
constexpr int kHeldRows = 4;
thread_local constinit bool tHoldOpen = false;
thread_local constinit uint64_t tBatch = 0; // the number of the batch held in, counted from 1
thread_local constinit int tHeldCount = 0;
thread_local heldRows tHeld[kHeldRows];

// Whether drawExactRows may hold the triangle back: drawn one and one without depth (so its
// pixels are the same whichever triangle of the batch is drawn first), by the wide rows of one
// texel row pair (u the same down the columns, v along the rows, one colour a row, bilinear,
// at most 256 texels a row; others would not be drawn together), from a texture that is not
// the target.
bool holdable(const spanContext& c, const triangleRows& t, bool flatShade) {
    const RwRaster* tex = c.tex;
    if (!tHoldOpen || tex == nullptr || sExactWide == nullptr || !sSimd || c.zTest || c.zWrite ||
        !c.linear || sStates.addStages > 0 ||
        exactBlendOf(sStates.srcBlend, sStates.destBlend) != EXACT_ONE_ONE)
        return false;
    if (t.stepY[6] != 0.0 || t.stepX[7] != 0.0 || sStates.addressU == rwTEXTUREADDRESSBORDER)
        return false;
    if (!flatShade &&
        (t.stepX[2] != 0.0 || t.stepX[3] != 0.0 || t.stepX[4] != 0.0 || t.stepX[5] != 0.0))
        return false;
    if (tex->width <= 0 || tex->width > 256 || tex->height <= 0 || tex->pixels == nullptr)
        return false;
    // The texture's bytes and the target's apart.
    const uintptr_t from = reinterpret_cast<uintptr_t>(tex->pixels);
    const uintptr_t to =
        from + static_cast<uintptr_t>(tex->width) * static_cast<uintptr_t>(tex->height) * 4;
    const uintptr_t target = reinterpret_cast<uintptr_t>(sColour->pixels);
    const uintptr_t targetEnd = target + static_cast<uintptr_t>(sColour->width) *
                                             static_cast<uintptr_t>(sColour->height) * 4;
    return to <= target || targetEnd <= from;
}

// Whether a held triangle and t are drawn together: every value the rows read the same (the
// colour, u and v planes equal; a zero's sign aside, which addresses and rounds the same), the
// same flat colour, and their boxes overlapping or side by side.
bool sameRows(const heldRows& h, const triangleRows& t, const float flat[4], bool flatShade) {
    const triangleRows& a = h.t;
    if (a.x0 > t.x1 + 1 || t.x0 > a.x1 + 1 || a.firstRow > t.lastRow + 1 ||
        t.firstRow > a.lastRow + 1 || h.flatShade != flatShade)
        return false;
    for (int k = 2; k < 8; k++)
        if (!(a.plane[k] == t.plane[k] && a.stepX[k] == t.stepX[k] && a.stepY[k] == t.stepY[k]))
            return false;
    if (flatShade)
        for (int i = 0; i < 4; i++)
            if (!(h.flat[i] == flat[i]))
                return false;
    return true;
}

// The oldest held triangle drawn alone.
void drawOldestHeld() {
    const heldRows& h = tHeld[0];
    exactRowsNow(h.c, h.t, nullptr, h.flat, h.flatShade, tBatch);
    for (int i = 1; i < tHeldCount; i++)
        tHeld[i - 1] = tHeld[i];
    tHeldCount--;
}

} // namespace

void drawExactRowsHold(bool open) {
    while (tHeldCount > 0)
        drawOldestHeld();
    tHoldOpen = open;
    tBatch++;
}

void drawExactRows(const spanContext& c, const triangleRows& t, const float flat[4],
                   bool flatShade) {
    if (!holdable(c, t, flatShade)) {
        exactRowsNow(c, t, nullptr, flat, flatShade);
        return;
    }
    for (int i = 0; i < tHeldCount; i++) {
        if (!sameRows(tHeld[i], t, flat, flatShade))
            continue;
        const heldRows& h = tHeld[i];
        exactRowsNow(h.c, h.t, &t, h.flat, h.flatShade, tBatch);
        for (int k = i + 1; k < tHeldCount; k++)
            tHeld[k - 1] = tHeld[k];
        tHeldCount--;
        return;
    }
    if (tHeldCount == kHeldRows)
        drawOldestHeld();
    heldRows& h = tHeld[tHeldCount++];
    h.c = c;
    h.t = t;
    h.t.flatSrc = nullptr; // (the set-up's, gone once it returns; the rows take flat)
    std::copy(flat, flat + 4, h.flat);
    h.flatShade = flatShade;
}

namespace {

#if defined(__SSE2__)
// toByte of each lane: 0 where not above 0 (NaN too), 255 from 255 on, else the value plus a
// half truncated.
inline __m128i toBytes(__m128 v) {
    const __m128 above = _mm_cmpgt_ps(v, _mm_setzero_ps());
    const __m128 full = _mm_cmpge_ps(v, _mm_set1_ps(255.0f));
    const __m128i near =
        _mm_and_si128(_mm_cvttps_epi32(_mm_add_ps(v, _mm_set1_ps(0.5f))), _mm_castps_si128(above));
    return _mm_or_si128(_mm_andnot_si128(_mm_castps_si128(full), near),
                        _mm_and_si128(_mm_castps_si128(full), _mm_set1_epi32(255)));
}
#endif

// The triangles of drawShadedRows, with perspective (PERSPECTIVE) or without: the per-pixel
// pipeline's values (shadeFast's) found for each pixel as the row loop finds them, but only
// those the states read (no texel coordinates untextured), and the blend's sums chosen once
// a triangle rather than their factors once a channel. (Without perspective the row loop's
// values are times 1, which leaves them as they are.)
// BLEND: the blend fixed at compile time for the common ones, or -1 to choose it a pixel at a
// time from `blend`.
template <bool PERSPECTIVE, int BLEND>
void shadedRows(const spanContext& c, const triangleRows& t, const float flat[4], bool flatShade,
                int blend) {
    const int srcBlend = sStates.srcBlend, destBlend = sStates.destBlend;
    const int first = c.first, last = c.last;
    const bool vertexAlpha = c.vertexAlpha;
    const bool early = c.early, zTest = c.zTest, zWrite = c.zWrite;
    const bool* const alphaPass = c.alphaPass;
    const RwRaster* const tex = c.tex;
    const size_t W = static_cast<size_t>(sColour->width);
    RwUInt8* const pixels = sColour->pixels;
    float* const zbuf = c.zbuf;
    const int flatSrc[4] = {toByte(flat[0]), toByte(flat[1]), toByte(flat[2]),
                            vertexAlpha ? toByte(flat[3]) : 255};
    const double* stepX = t.stepX;
    // The runs a band of rows at a time: a narrow triangle's (as the bolts' thin strips are,
    // whose boxes hold many rows without a pixel centre) by testing its rows' pixel centres
    // at once, without the edge walk's divisions.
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
            const size_t rowIndex = W * static_cast<size_t>(py);
#if defined(__SSE2__)
            // The row's values at its pixel 0 and each pixel's from them, a pair of values
            // in a register (z and q, red and green, blue and alpha, u and v): each lane the
            // operations rowValues and the pixel loop below do on one, so the same values.
            const __m128d y = _mm_set1_pd(py);
            __m128d rowPair[4], stepPair[4];
            for (int i = 0; i < 4; i++) {
                rowPair[i] = _mm_add_pd(_mm_loadu_pd(t.plane + 2 * i),
                                        _mm_mul_pd(_mm_loadu_pd(t.stepY + 2 * i), y));
                stepPair[i] = _mm_loadu_pd(stepX + 2 * i);
            }
#else
            double rowVal[9];
            rowValues(t, py, rowVal);
#endif
            for (int px = xs; px <= xe; px++) {
                const size_t index = rowIndex + static_cast<size_t>(px);
                const double k = px;
#if defined(__SSE2__)
                const __m128d kk = _mm_set1_pd(k);
                const __m128d zq = _mm_add_pd(rowPair[0], _mm_mul_pd(stepPair[0], kk));
                const float z = static_cast<float>(_mm_cvtsd_f64(zq));
#else
                const float z = static_cast<float>(rowVal[0] + stepX[0] * k);
#endif
                const float depth = z < 0.0f ? 0.0f : (z > 1.0f ? 1.0f : z);
                if (early) {
                    if (zTest && !(depth <= zbuf[index]))
                        continue;
                    if (zWrite)
                        zbuf[index] = depth;
                }
                double inv = 1.0;
                if (PERSPECTIVE) {
#if defined(__SSE2__)
                    const double q = _mm_cvtsd_f64(_mm_unpackhi_pd(zq, zq));
#else
                    const double q = rowVal[1] + stepX[1] * k;
#endif
                    inv = q != 0.0 ? 1.0 / q : 1.0;
                }
                int src[4] = {flatSrc[0], flatSrc[1], flatSrc[2], flatSrc[3]};
#if defined(__SSE2__)
                const __m128d invPair = _mm_set1_pd(inv);
                // A pair's values at this pixel (times 1 / q with perspective) as floats.
                const auto atPixel = [&](int i) __attribute__((always_inline)) {
                    __m128d d = _mm_add_pd(rowPair[i], _mm_mul_pd(stepPair[i], kk));
                    if (PERSPECTIVE)
                        d = _mm_mul_pd(d, invPair);
                    return _mm_cvtpd_ps(d);
                };
                if (!flatShade) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(src),
                                     toBytes(_mm_movelh_ps(atPixel(1), atPixel(2))));
                    if (!vertexAlpha)
                        src[3] = 255;
                }
#else
                if (!flatShade) {
                    for (int i = 0; i < 3; i++)
                        src[i] =
                            toByte(static_cast<float>((rowVal[2 + i] + stepX[2 + i] * k) * inv));
                    src[3] = vertexAlpha
                                 ? toByte(static_cast<float>((rowVal[5] + stepX[5] * k) * inv))
                                 : 255;
                }
#endif
                if (tex) {
#if defined(__SSE2__)
                    const __m128 uv = atPixel(3);
                    const float u = _mm_cvtss_f32(uv);
                    const float v = _mm_cvtss_f32(_mm_shuffle_ps(uv, uv, 1));
#else
                    const float u = static_cast<float>((rowVal[6] + stepX[6] * k) * inv);
                    const float v = static_cast<float>((rowVal[7] + stepX[7] * k) * inv);
#endif
                    const rgba tx = c.fastWrap    ? sampleWrap(c, u, v)
                                    : c.fastClamp ? sampleClamp(c, u, v)
                                                  : sampleTexture(tex, u, v);
                    for (int i = 0; i < 4; i++)
                        src[i] = (src[i] * tx.c[i] + 127) / 255;
                }
                if (!alphaPass[src[3]])
                    continue;
                if (!early) {
                    if (zTest && !(depth <= zbuf[index]))
                        continue;
                    if (zWrite)
                        zbuf[index] = depth;
                }
                exactBlendPixel(BLEND >= 0 ? BLEND : blend, src, pixels + index * 4, first, last,
                                srcBlend, destBlend);
            }
        }
    }
}

// The context's blend as one of EXACT_.
int exactBlendOf(const spanContext& c) {
    return c.blend == spanContext::BLEND_COPY ? EXACT_COPY
           : c.blend == spanContext::BLEND_ALPHA
               ? EXACT_ALPHA
               : exactBlendOf(sStates.srcBlend, sStates.destBlend);
}

template <bool PERSPECTIVE>
void shadedRowsBlend(const spanContext& c, const triangleRows& t, const float flat[4],
                     bool flatShade) {
    const int blend = exactBlendOf(c);
    if (blend == EXACT_ADD)
        shadedRows<PERSPECTIVE, EXACT_ADD>(c, t, flat, flatShade, blend);
    else
        shadedRows<PERSPECTIVE, -1>(c, t, flat, flatShade, blend);
}

} // namespace

// Triangles under the states the runs do not take, without fog, the adding stages or the
// pixel counter, textured only with perspective.
__attribute__((noinline)) void drawShadedRows(const spanContext& c, const triangleRows& t,
                                              const float flat[4], bool flatShade,
                                              bool perspective) {
    // Four pixels at a time where the processor can, the texel numbers of a texture in 32 bits.
    const exactWideRuns* const wide = sExactWide;
    const RwRaster* const tex = c.tex;
    if (wide && sSimd &&
        (!tex || ((c.fastWrap || c.fastClamp) &&
                  static_cast<int64_t>(tex->width) * tex->height <= INT32_MAX))) {
        wide->shaded(c, t, flat, flatShade, perspective, exactBlendOf(c));
        return;
    }
    if (perspective)
        shadedRowsBlend<true>(c, t, flat, flatShade);
    else
        shadedRowsBlend<false>(c, t, flat, flatShade);
}

} // namespace hostRenderDraw
