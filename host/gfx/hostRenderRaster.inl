// Code of the renderer's triangle set-up, included once for each instruction set by
// hostRenderRasterBase.cpp, hostRenderRasterWide.cpp and hostRenderRasterRegs.cpp (see
// hostRenderDraw.h), with QV27_RASTER_SET saying which (0 the baseline, 1 256-bit vectors,
// 2 the 512-bit instruction set), QV27_RASTER_TARGET the attribute that builds the set's
// functions for it, and QV27_RASTER_TABLE the table of them the unit defines. Each build
// does the same operations in the same order, in fewer instructions and with registers to
// spare on the wider sets; no multiply and add is fused. The wide steps of the set-up are in
// the builds whose processors can take them: the baseline build is chosen only where there
// are no wide runs, and the 256-bit build only where the 512-bit set is missing.
namespace hostRenderDraw {
namespace {

#if QV27_RASTER_SET >= 2
// The blend of drawShadedRows' states as one of EXACT_ (as its rows take it).
inline int shadedBlendOf() {
    const int src = sStates.srcBlend, dest = sStates.destBlend;
    if (src == rwBLENDONE && dest == rwBLENDZERO)
        return EXACT_COPY;
    if (src == rwBLENDSRCALPHA && dest == rwBLENDINVSRCALPHA)
        return EXACT_ALPHA;
    if (src == rwBLENDSRCALPHA && dest == rwBLENDONE)
        return EXACT_ADD;
    if (src == rwBLENDONE && dest == rwBLENDONE)
        return EXACT_ONE_ONE;
    return EXACT_FACTORS; // (and the others: left to the rows)
}
#endif

// The context and the routines for the states drawn with, made again on this thread only
// when something they are made from changes: the states, the depth raster and the
// texture raster (their pixels and sizes too, as a raster may be made again at the same
// address).
struct drawChoice {
    spanContext ctx;
    spanFn span;     // chooseSpan's
    affineFn affine; // chooseAffine's, where span is not null
    // For the 512-bit build's lanes of small shaded triangles: the blend as drawShadedRows'
    // rows take it, the bytes of the channels not written, and whether every alpha passes.
    int shadedBlend;
    uint32_t keepBits;
    bool alphaAll;
};

// What else the choice is made from.
struct drawChoiceKey {
    const RwRaster* depth;
    const RwUInt8* depthPixels;
    const RwUInt8* texPixels;
    RwInt32 depthType, depthWidth, depthHeight, width, height, texType, texWidth, texHeight;

    bool operator==(const drawChoiceKey&) const = default;
};

// The choice last made on this thread, and the states' version it was made at. (Each
// instruction set's unit has its own; the process uses one of them.)
thread_local drawChoice tChoice;
thread_local uint64_t tChoiceVersion = 0;

// chooseDrawing's checks past a held choice (a call of its own, so that the held choice's
// test is all that is inlined). Built for the instruction set of the drawing that calls it:
// the compiler puts no vzeroupper before this call, so from a wide build a baseline build's
// first SSE instruction found the vector registers' upper halves in use and waited for the
// processor to set them aside, which took as long as drawing a small triangle.
QV27_RASTER_TARGET __attribute__((noinline))
const drawChoice& chooseDrawingAgain() {
    drawChoice& choice = tChoice;
    uint64_t& lastVersion = tChoiceVersion;
    static thread_local hostRenderStates lastStates;
    static thread_local drawChoiceKey last;
    static thread_local bool made = false;
    drawChoiceKey key{sDepth, nullptr, nullptr, 0, 0, 0, sColour->width, sColour->height, 0, 0, 0};
    if (sDepth) {
        key.depthPixels = sDepth->pixels;
        key.depthType = sDepth->cType;
        key.depthWidth = sDepth->width;
        key.depthHeight = sDepth->height;
    }
    if (const RwRaster* tex = sStates.textureRaster) {
        key.texPixels = tex->pixels;
        key.texType = tex->cType;
        key.texWidth = tex->width;
        key.texHeight = tex->height;
    }
    // The states are compared (byte by byte, padding too: a difference there only makes
    // the choice again) only when they were written since the last choice. (The key field
    // by field: it was just written a field at a time, and wider reads of it would wait for
    // those stores.)
    if (sChoiceHold != CHOICE_FREE)
        sChoiceHold = CHOICE_HELD;
    if (made && key == last && (sStatesVersion == lastVersion || sameStates(sStates, lastStates))) {
        lastVersion = sStatesVersion;
        return choice;
    }
    makeContext(choice.ctx);
    choice.span = chooseSpan(choice.ctx);
    choice.affine = chooseAffine(choice.ctx);
#if QV27_RASTER_SET >= 2
    choice.shadedBlend = shadedBlendOf();
    choice.keepBits = 0;
    for (int i = 0; i < 4; i++)
        if (i < choice.ctx.first || i >= choice.ctx.last)
            choice.keepBits |= 0xFFu << (8 * i);
    choice.alphaAll = choice.ctx.alphaRange && choice.ctx.alphaLo == 0 && choice.ctx.alphaHi == 255;
#endif
    last = key;
    std::memcpy(static_cast<void*>(&lastStates), &sStates, sizeof sStates);
    lastVersion = sStatesVersion;
    made = true;
    return choice;
}

inline const drawChoice& chooseDrawing() {
    if (sChoiceHold == CHOICE_HELD && sStatesVersion == tChoiceVersion)
        return tChoice;
    return chooseDrawingAgain();
}

#if QV27_RASTER_SET >= 1
// The fog plane (the fog distance, times q with perspective) in the pair at 8 of the
// planes, by rasterise's pairs' operations in their order.
template <bool PERSPECTIVE>
inline __attribute__((always_inline)) void fogPlane(triangleRows& t,
                                                    const hostRenderVertex* const v[3], double ax,
                                                    double ay, double bx, double by, double hx,
                                                    double hy, double invGiven) {
    __m128d f[3];
    for (int i = 0; i < 3; i++) {
        f[i] = _mm_cvtps_pd(_mm_load_ss(&v[i]->fogDistance));
        if (PERSPECTIVE)
            f[i] = _mm_mul_pd(f[i], _mm_set1_pd(v[i]->q != 0.0f ? v[i]->q : 1.0));
    }
    const __m128d e1 = _mm_sub_pd(f[1], f[0]), e2 = _mm_sub_pd(f[2], f[0]);
    const __m128d fx =
        _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(e1, _mm_set1_pd(by)), _mm_mul_pd(e2, _mm_set1_pd(ay))),
                   _mm_set1_pd(invGiven));
    const __m128d fy =
        _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(e2, _mm_set1_pd(ax)), _mm_mul_pd(e1, _mm_set1_pd(bx))),
                   _mm_set1_pd(invGiven));
    _mm_storeu_pd(t.stepX + 8, fx);
    _mm_storeu_pd(t.stepY + 8, fy);
    _mm_storeu_pd(t.plane + 8, _mm_add_pd(_mm_add_pd(f[0], _mm_mul_pd(fx, _mm_set1_pd(hx))),
                                          _mm_mul_pd(fy, _mm_set1_pd(hy))));
}

// rasterise's planes four values at a time where the processor has 256-bit vectors: (z, q,
// r, g), (b, a, u, v), then (fog, 0) with fog on, each lane the same operations in the same
// order as rasterise's pairs (z and q times 1 with perspective leave them as they are).
// (ax, ay) and (bx, by) are corners 1 and 2 from corner 0, hx and hy 0.5 less corner 0.
template <bool PERSPECTIVE>
__attribute__((target("avx2"))) inline void
planesWide(triangleRows& t, const hostRenderVertex* const v[3], double ax, double ay, double bx,
           double by, double hx, double hy, double invGiven, bool fogOn) {
    const __m256d vax = _mm256_set1_pd(ax), vay = _mm256_set1_pd(ay), vbx = _mm256_set1_pd(bx),
                  vby = _mm256_set1_pd(by), vhx = _mm256_set1_pd(hx), vhy = _mm256_set1_pd(hy),
                  inv = _mm256_set1_pd(invGiven);
    __m256d q[3] = {};
    if (PERSPECTIVE)
        for (int i = 0; i < 3; i++)
            q[i] = _mm256_set1_pd(v[i]->q != 0.0f ? v[i]->q : 1.0);
    for (int k = 0; k < 8; k += 4) {
        __m256d c[3];
        for (int i = 0; i < 3; i++) {
            c[i] = _mm256_cvtps_pd(_mm_loadu_ps(k == 0 ? &v[i]->z : &v[i]->b));
            if (PERSPECTIVE)
                c[i] = _mm256_mul_pd(c[i], k == 0 ? _mm256_blend_pd(_mm256_set1_pd(1.0), q[i], 0xC)
                                                  : q[i]);
        }
        const __m256d d1 = _mm256_sub_pd(c[1], c[0]), d2 = _mm256_sub_pd(c[2], c[0]);
        const __m256d sx =
            _mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(d1, vby), _mm256_mul_pd(d2, vay)), inv);
        const __m256d sy =
            _mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(d2, vax), _mm256_mul_pd(d1, vbx)), inv);
        _mm256_storeu_pd(t.stepX + k, sx);
        _mm256_storeu_pd(t.stepY + k, sy);
        _mm256_storeu_pd(t.plane + k, _mm256_add_pd(_mm256_add_pd(c[0], _mm256_mul_pd(sx, vhx)),
                                                    _mm256_mul_pd(sy, vhy)));
    }
    if (fogOn)
        fogPlane<PERSPECTIVE>(t, v, ax, ay, bx, by, hx, hy, invGiven);
}

#endif

#if QV27_RASTER_SET >= 2
// planesWide's first eight values at once where the processor has 512-bit registers: (z, q,
// r, g, b, a, u, v), then fog as planesWide has it. With perspective only the six lanes from
// r on are times q (z and q times 1 are left as they are).
template <bool PERSPECTIVE>
__attribute__((target("avx2,avx512f,avx512vl,avx512bw"))) inline void
planesRegs(triangleRows& t, const hostRenderVertex* const v[3], double ax, double ay, double bx,
           double by, double hx, double hy, double invGiven, bool fogOn) {
    const __m512d vax = _mm512_set1_pd(ax), vay = _mm512_set1_pd(ay), vbx = _mm512_set1_pd(bx),
                  vby = _mm512_set1_pd(by), inv = _mm512_set1_pd(invGiven);
    __m512d c[3];
    for (int i = 0; i < 3; i++) {
        // (_mm512_cvtps_pd's own form starts from an undefined vector, which GCC warns of)
        c[i] = _mm512_maskz_cvtps_pd(0xFF, _mm256_loadu_ps(&v[i]->z));
        if (PERSPECTIVE)
            c[i] = _mm512_mask_mul_pd(c[i], 0xFC, c[i],
                                      _mm512_set1_pd(v[i]->q != 0.0f ? v[i]->q : 1.0));
    }
    const __m512d d1 = _mm512_sub_pd(c[1], c[0]), d2 = _mm512_sub_pd(c[2], c[0]);
    const __m512d sx =
        _mm512_mul_pd(_mm512_sub_pd(_mm512_mul_pd(d1, vby), _mm512_mul_pd(d2, vay)), inv);
    const __m512d sy =
        _mm512_mul_pd(_mm512_sub_pd(_mm512_mul_pd(d2, vax), _mm512_mul_pd(d1, vbx)), inv);
    // Stored in 256-bit halves, as the drawings read them back at once: a narrower read
    // from a 512-bit write waits for the write to reach the cache.
    const __m512d plane = _mm512_add_pd(_mm512_add_pd(c[0], _mm512_mul_pd(sx, _mm512_set1_pd(hx))),
                                        _mm512_mul_pd(sy, _mm512_set1_pd(hy)));
    double* const to[3] = {t.stepX, t.stepY, t.plane};
    const __m512d value[3] = {sx, sy, plane};
    for (int k = 0; k < 3; k++) {
        _mm256_storeu_pd(to[k], _mm512_maskz_extractf64x4_pd(0xFF, value[k], 0));
        _mm256_storeu_pd(to[k] + 4, _mm512_maskz_extractf64x4_pd(0xFF, value[k], 1));
    }
    if (fogOn)
        fogPlane<PERSPECTIVE>(t, v, ax, ay, bx, by, hx, hy, invGiven);
}
#endif

#if QV27_RASTER_SET >= 1
// Four 32-bit lanes widened to 64 bits and stored at once.
__attribute__((target("avx2"))) inline void putWide(int64_t* to, __m128i lanes) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_cvtepi32_epi64(lanes));
}
#endif

#if QV27_RASTER_SET >= 2
// rasterise's test that the steps per pixel hold for the whole triangle, and those steps,
// where the processor has 512-bit registers: every corner's colour in 0 to 255 and |u * texW|,
// |v * texH| under 1e8 (NaN fails); the colours' steps truncated, u's and v's floored (as
// floorSmall finds them: truncated, less one where that went up), each lane the operations
// rasterise's pairs do.
__attribute__((target("avx2,avx512f,avx512vl,avx512bw,avx512dq"))) inline bool
knownRegs(triangleRows& t, const hostRenderVertex* const v[3], double texW, double texH) {
    const __m256 colour01 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(&v[0]->r)),
                                                 _mm_loadu_ps(&v[1]->r), 1);
    const __m128 colour2 = _mm_loadu_ps(&v[2]->r);
    const __mmask8 colours =
        _mm256_cmp_ps_mask(colour01, _mm256_setzero_ps(), _CMP_GE_OQ) &
        _mm256_cmp_ps_mask(colour01, _mm256_set1_ps(255.0f), _CMP_LE_OQ) &
        (_mm_cmp_ps_mask(colour2, _mm_setzero_ps(), _CMP_GE_OQ) | static_cast<__mmask8>(0xF0)) &
        (_mm_cmp_ps_mask(colour2, _mm_set1_ps(255.0f), _CMP_LE_OQ) | static_cast<__mmask8>(0xF0));
    // (a corner's u and v read as one 64-bit lane: floats are only 4-byte aligned)
    const auto pair = [](const hostRenderVertex* p) __attribute__((always_inline)) {
        return _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&p->u)));
    };
    // (u, v) of the three corners side by side, as doubles
    const __m128 uv01 = _mm_castpd_ps(_mm_unpacklo_pd(pair(v[0]), pair(v[1])));
    const __m512d uv = _mm512_maskz_cvtps_pd(
        0x3F, _mm256_insertf128_ps(_mm256_castps128_ps256(uv01), _mm_castpd_ps(pair(v[2])), 1));
    const __m512d size = _mm512_setr_pd(texW, texH, texW, texH, texW, texH, texW, texH);
    const __mmask8 texels = _mm512_mask_cmp_pd_mask(
        0x3F, _mm512_andnot_pd(_mm512_set1_pd(-0.0), _mm512_mul_pd(uv, size)), _mm512_set1_pd(1e8),
        _CMP_LT_OQ);
    const __m256d one = _mm256_set1_pd(65536.0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(t.steps),
                        _mm256_cvttpd_epi64(_mm256_mul_pd(_mm256_loadu_pd(t.stepX + 2), one)));
    const __m128d st = _mm_mul_pd(_mm_mul_pd(_mm_loadu_pd(t.stepX + 6), _mm_setr_pd(texW, texH)),
                                  _mm256_castpd256_pd128(one));
    const __m128i down = _mm_cvttpd_epi64(st);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t.steps + 4),
                     _mm_mask_sub_epi64(down,
                                        _mm_cmp_pd_mask(_mm_cvtepi64_pd(down), st, _CMP_GT_OQ),
                                        down, _mm_set1_epi64x(1)));
    return colours == 0xFF && texels == 0x3F;
}
#endif

#if QV27_RASTER_SET >= 1
// coverBits with 256-bit vectors: the same tests, eight pixel centres to a register.
__attribute__((target("avx2"))) inline unsigned coverBitsWide(triangleRows& t) {
    const int rows = t.lastRow - t.firstRow + 1;
    const unsigned box = (2u << (t.x1 - t.x0)) - 1;
    __m256i over[3][2], down[3];
    for (int i = 0; i < 3; i++) {
        const int32_t s = static_cast<int32_t>(-t.ey[i] * 16);
        over[i][0] = _mm256_add_epi32(_mm256_set1_epi32(coverStart(t, i)),
                                      _mm256_mullo_epi32(_mm256_set1_epi32(s),
                                                         _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
        over[i][1] = _mm256_add_epi32(over[i][0], _mm256_set1_epi32(8 * s));
        down[i] = _mm256_set1_epi32(static_cast<int32_t>(t.ex[i] * 16));
    }
    const __m256i outside = _mm256_set1_epi32(-1);
    unsigned any = 0;
    for (int j = 0; j < rows; j++) {
        unsigned bits = 0;
        for (int q = 0; q < 2; q++) {
            const __m256i in =
                _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi32(over[0][q], outside),
                                                  _mm256_cmpgt_epi32(over[1][q], outside)),
                                 _mm256_cmpgt_epi32(over[2][q], outside));
            bits |= static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(in))) << (8 * q);
        }
        bits &= box;
        t.runBits[j] = static_cast<uint16_t>(bits);
        any |= bits;
        for (int i = 0; i < 3; i++)
            for (int q = 0; q < 2; q++)
                over[i][q] = _mm256_add_epi32(over[i][q], down[i]);
    }
    return any;
}
#endif

#if QV27_RASTER_SET >= 2
// coverBits with the 512-bit set's registers: a row's sixteen pixel centres in one.
__attribute__((target("avx2,avx512f,avx512vl,avx512bw"))) inline unsigned
coverBitsRegs(triangleRows& t) {
    const int rows = t.lastRow - t.firstRow + 1;
    const __mmask16 box = static_cast<__mmask16>((2u << (t.x1 - t.x0)) - 1);
    const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m512i over[3], down[3];
    for (int i = 0; i < 3; i++) {
        over[i] = _mm512_add_epi32(
            _mm512_set1_epi32(coverStart(t, i)),
            _mm512_mullo_epi32(_mm512_set1_epi32(static_cast<int32_t>(-t.ey[i] * 16)), lane));
        down[i] = _mm512_set1_epi32(static_cast<int32_t>(t.ex[i] * 16));
    }
    const __m512i outside = _mm512_set1_epi32(-1);
    unsigned any = 0;
    for (int j = 0; j < rows; j++) {
        const __mmask16 bits = _mm512_mask_cmpgt_epi32_mask(
            _mm512_mask_cmpgt_epi32_mask(_mm512_mask_cmpgt_epi32_mask(box, over[0], outside),
                                         over[1], outside),
            over[2], outside);
        t.runBits[j] = bits;
        any |= bits;
        for (int i = 0; i < 3; i++)
            over[i] = _mm512_add_epi32(over[i], down[i]);
    }
    return any;
}
#endif

#if QV27_RASTER_SET >= 2
#define QV27_LANES_TARGET __attribute__((target("avx2,avx512f,avx512vl,avx512bw,avx512dq")))

// The 16-bit lanes' (v + 127) / 255 for v up to 255 * 255: with u = v + 128, the rows'
// (u + (u >> 8)) >> 8, taken as u * 257 >> 16 (the same whole: the two differ by under
// 1 / 256 before the last step, too little to carry past one).
QV27_LANES_TARGET inline __m512i div255Lanes(__m512i v) {
    return _mm512_mulhi_epu16(_mm512_add_epi16(v, _mm512_set1_epi16(128)),
                              _mm512_set1_epi16(257));
}

// toByte of each lane of a and then of b: 0 where not above 0 (NaN too), 255 from 255 on,
// else the value plus a half truncated. The maximum with 0 takes a NaN to 0 (its second
// operand); the unsigned conversion gives all ones past its range, which the minimum holds
// at 255 with everything else from 255 on.
QV27_LANES_TARGET inline __m512i bytesLanes(__m256 a, __m256 b) {
    const __m512 f = _mm512_insertf32x8(_mm512_castps256_ps512(a), b, 1);
    const __m512 above = _mm512_maskz_max_ps(0xFFFF, f, _mm512_setzero_ps());
    return _mm512_maskz_min_epu32(
        0xFFFF, _mm512_maskz_cvttps_epu32(0xFFFF, _mm512_add_ps(above, _mm512_set1_ps(0.5f))),
        _mm512_set1_epi32(255));
}

// The covered pixels of up to eight rows, sixteen at most, where the processor has the
// 512-bit byte compress: bit 16 j + k of rows (the first four rows) and more (the next four)
// for pixel k of row j, inLow the pixels of the first four. Lane i of the result (i under the
// number of pixels) holds 16 j + k of the i-th covered pixel, row by row and then left to
// right, as shadedPixelLanes' row loop takes them into its lanes.
__attribute__((target("avx2,avx512f,avx512vl,avx512bw,avx512dq,avx512vbmi2"), noinline)) __m512i
coveredSpotsBytes(uint64_t rows, uint64_t more, int inLow) {
    const __m512i spot = _mm512_set_epi8(
        63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41,
        40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18,
        17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    __m512i spots = _mm512_maskz_compress_epi8(rows, spot);
    if (more != 0)
        spots = _mm512_mask_expand_epi8(
            spots, ((uint64_t(1) << std::popcount(more)) - 1) << inLow,
            _mm512_maskz_compress_epi8(more, _mm512_add_epi8(spot, _mm512_set1_epi8(64))));
    return _mm512_maskz_cvtepu8_epi32(0xFFFF, _mm512_maskz_extracti32x4_epi32(0xF, spots, 0));
}

// drawShadedRows for an untextured triangle whose covered pixels the set-up has found (a
// bolt's sliver covers some six over two or three rows, a row's two or three pixels leaving
// most of a row's lanes idle): its pixels eight at a time, whichever rows they are on. Each
// lane does the rows' operations on its pixel: the row's values from the planes at the
// pixel's row, the pixel's from them at its column, times 1 / q with perspective, rounded
// to floats, the colours to bytes; the depth tests early or late, the alpha compare and the
// blend's sums as there, so the same pixels and depths bit for bit. A triangle's pixels are
// all different, so its lanes read and write the target without meeting. blend is one of
// EXACT_COPY, EXACT_ALPHA, EXACT_ADD and EXACT_ONE_ONE.
// The triangles are rows[l] for each bit l of `which`, drawn in order, flats[l] the flat
// colour and bit l of `perspectives` whether the triangle has perspective: what the states
// decide is found once for them all (a batch hands over a group's triangles at once). Their
// planes are in the lanes of `planes`.
// The planes of eight triangles, one to a lane, as planesLanes finds them: value i's of
// triangle l at plane[i][l], its steps at stepX[i][l] and stepY[i][l] (a fixed distance on,
// so that one address finds all three).
struct lanePlanes {
    alignas(64) double plane[8][8], stepX[8][8], stepY[8][8];
};
static_assert(offsetof(lanePlanes, stepX) == 512 && offsetof(lanePlanes, stepY) == 1024);

QV27_LANES_TARGET __attribute__((noinline)) void
shadedPixelLanes(const drawChoice& choice, const triangleRows* rows, unsigned which,
                 const float (*flats)[4], unsigned perspectives, bool flatShade,
                 const lanePlanes& planes) {
    const spanContext& c = choice.ctx;
    const int blend = choice.shadedBlend;
    const bool vertexAlpha = c.vertexAlpha;
    const bool early = c.early, zTest = c.zTest, zWrite = c.zWrite, zRead = zTest || zWrite;
    const bool alphaAll = choice.alphaAll;
    float* const zbuf = c.zbuf;
    int* const pixels = reinterpret_cast<int*>(sColour->pixels);
    const __m256i keep = _mm256_set1_epi32(static_cast<int>(choice.keepBits));
    // Word 4 p + ch of a group's colours: channel ch of pixel p from the bytes of red and
    // green (pixels' red in lanes 0 to 7, green in 8 to 15) and of blue and alpha.
    const __m512i order =
        _mm512_set_epi16(62, 46, 30, 14, 60, 44, 28, 12, 58, 42, 26, 10, 56, 40, 24, 8, 54, 38, 22,
                         6, 52, 36, 20, 4, 50, 34, 18, 2, 48, 32, 16, 0);
    const __m256i width = _mm256_set1_epi32(sColour->width);
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    for (unsigned left = which; left != 0; left &= left - 1) {
        const int l = std::countr_zero(left);
        const triangleRows& t = rows[l];
        const float* const flat = flats[l];
        const double* const lane = &planes.plane[0][0] + l;
        const bool perspective = (perspectives >> l) & 1;
        // (the flat colour's bytes: only flat shading reads them)
        int flatAlpha = 255;
        __m512i flatColour = _mm512_setzero_si512();
        if (flatShade) {
            flatAlpha = vertexAlpha ? toByte(flat[3]) : 255;
            flatColour = _mm512_set1_epi64(
                static_cast<long long>(static_cast<uint64_t>(toByte(flat[0])) |
                                       static_cast<uint64_t>(toByte(flat[1])) << 16 |
                                       static_cast<uint64_t>(toByte(flat[2])) << 32 |
                                       static_cast<uint64_t>(flatAlpha) << 48));
        }
        // Value i of the planes at the lanes' pixels (k their columns, y their rows), times inv
        // with perspective.
        auto value = [&](int i, __m512d k, __m512d y) QV27_LANES_TARGET
            __attribute__((always_inline)) {
            const __m512d row = _mm512_add_pd(_mm512_set1_pd(lane[8 * i]),
                                              _mm512_mul_pd(_mm512_set1_pd(lane[128 + 8 * i]), y));
            return _mm512_add_pd(row, _mm512_mul_pd(_mm512_set1_pd(lane[64 + 8 * i]), k));
        };
        auto at = [&](int i, __m512d k, __m512d y, __m512d inv) QV27_LANES_TARGET
            __attribute__((always_inline)) {
            __m512d d = value(i, k, y);
            if (perspective)
                d = _mm512_mul_pd(d, inv);
            return _mm512_maskz_cvtpd_ps(0xFF, d);
        };
        // Up to eight pixels: columns px, rows py, those of the lanes in `alive`.
        auto shade = [&](__m256i px, __m256i py, __mmask8 alive) QV27_LANES_TARGET
            __attribute__((always_inline)) {
            const __m512d k = _mm512_maskz_cvtepi32_pd(0xFF, px),
                          y = _mm512_maskz_cvtepi32_pd(0xFF, py);
            const __m256i index = _mm256_add_epi32(_mm256_mullo_epi32(py, width), px);
            // (the target's pixels read before the tests, so that the read does not wait for them)
            const __m256i dst =
                _mm256_mmask_i32gather_epi32(_mm256_setzero_si256(), alive, index, pixels, 4);
            __m256 depth = _mm256_setzero_ps(), old = _mm256_setzero_ps();
            auto depthStage = [&]() QV27_LANES_TARGET __attribute__((always_inline)) {
                if (zTest)
                    alive = _mm256_mask_cmp_ps_mask(alive, depth, old, _CMP_LE_OQ);
                if (zWrite)
                    _mm256_mask_i32scatter_ps(zbuf, alive, index, depth, 4);
            };
            if (zRead) {
                const __m256 z = _mm512_maskz_cvtpd_ps(0xFF, value(0, k, y));
                // (as the rows hold it: a NaN and a -0 stay)
                depth = _mm256_max_ps(_mm256_setzero_ps(), _mm256_min_ps(_mm256_set1_ps(1.0f), z));
                old = _mm256_mmask_i32gather_ps(_mm256_setzero_ps(), alive, index, zbuf, 4);
                if (early) {
                    depthStage();
                    if (alive == 0)
                        return;
                }
            }
            __m512d inv = one;
            if (perspective) {
                const __m512d q = value(1, k, y);
                inv = _mm512_mask_div_pd(
                    one, _mm512_cmp_pd_mask(q, _mm512_setzero_pd(), _CMP_NEQ_UQ), one, q);
            }
            __m512i src = flatColour;
            __m256i alpha = _mm256_set1_epi32(flatAlpha);
            if (!flatShade) {
                const __m512i rg = bytesLanes(at(2, k, y, inv), at(3, k, y, inv));
                const __m512i ba = bytesLanes(
                    at(4, k, y, inv), vertexAlpha ? at(5, k, y, inv) : _mm256_set1_ps(255.0f));
                src = _mm512_permutex2var_epi16(rg, order, ba);
                alpha = _mm512_maskz_extracti32x8_epi32(0xFF, ba, 1);
            }
            if (!alphaAll) {
                if (c.alphaRange)
                    alive = _mm256_mask_cmp_epi32_mask(
                        _mm256_mask_cmp_epi32_mask(alive, alpha, _mm256_set1_epi32(c.alphaLo),
                                                   _MM_CMPINT_NLT),
                        alpha, _mm256_set1_epi32(c.alphaHi), _MM_CMPINT_LE);
                else
                    alive = _mm256_mask_test_epi32_mask(
                        alive, _mm256_i32gather_epi32(c.alphaMask, alpha, 4),
                        _mm256_set1_epi32(-1));
            }
            if (zRead && !early)
                depthStage();
            if (alive == 0)
                return;
            const __m512i d = _mm512_cvtepu8_epi16(dst);
            const __m512i sa = _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(src, 0xFF), 0xFF);
            __m512i out;
            switch (blend) {
            case EXACT_COPY:
                out = src;
                break;
            case EXACT_ALPHA:
                out = div255Lanes(_mm512_add_epi16(
                    _mm512_mullo_epi16(src, sa),
                    _mm512_mullo_epi16(d, _mm512_sub_epi16(_mm512_set1_epi16(255), sa))));
                break;
            case EXACT_ADD:
                out = _mm512_add_epi16(d, div255Lanes(_mm512_mullo_epi16(src, sa)));
                break;
            default: // EXACT_ONE_ONE
                out = _mm512_add_epi16(d, src);
                break;
            }
            // (each sum under 511, held at 255)
            const __m256i put = _mm512_maskz_cvtusepi16_epi8(~__mmask32(0), out);
            _mm256_mask_i32scatter_epi32(pixels, alive, index,
                                         _mm256_ternarylogic_epi32(keep, put, dst, 0xAC), 4);
        };
        // The covered pixels' columns and rows in the lanes of two registers, a row's after the
        // last row's, up to sixteen at a time.
        const __m512i columns = _mm512_add_epi32(_mm512_set1_epi32(t.x0), lanes);
        __m512i cols = _mm512_setzero_si512(), rowsOf = _mm512_setzero_si512();
        int n = 0;
        auto shadeLanes = [&]() QV27_LANES_TARGET __attribute__((always_inline)) {
            shade(_mm512_maskz_extracti32x8_epi32(0xFF, cols, 0),
                  _mm512_maskz_extracti32x8_epi32(0xFF, rowsOf, 0),
                  static_cast<__mmask8>(n >= 8 ? 0xFF : (1u << n) - 1));
            if (n > 8)
                shade(_mm512_maskz_extracti32x8_epi32(0xFF, cols, 1),
                      _mm512_maskz_extracti32x8_epi32(0xFF, rowsOf, 1),
                      static_cast<__mmask8>((1u << (n - 8)) - 1));
        };
        const int rows = t.lastRow - t.firstRow + 1;
        // Up to eight rows of sixteen pixels at most packed at once, where the processor can:
        // four rows' bits read as one 64-bit number have row j's in bits 16 j to 16 j + 15 (the
        // lanes' processors are little-endian); rows past the last are masked off.
        if (sByteLanes && rows > 0 && rows <= 8) {
            uint64_t low, high = 0;
            std::memcpy(&low, t.runBits, sizeof low);
            if (rows < 4)
                low &= (uint64_t(1) << (16 * rows)) - 1;
            if (rows > 4) {
                std::memcpy(&high, t.runBits + 4, sizeof high);
                if (rows < 8)
                    high &= (uint64_t(1) << (16 * (rows - 4))) - 1;
            }
            const int inLow = std::popcount(low);
            n = inLow + std::popcount(high);
            if (n <= 16) {
                if (n > 0) {
                    const __m512i spots = coveredSpotsBytes(low, high, inLow);
                    cols = _mm512_add_epi32(_mm512_set1_epi32(t.x0),
                                            _mm512_and_si512(spots, _mm512_set1_epi32(15)));
                    rowsOf = _mm512_add_epi32(_mm512_set1_epi32(t.firstRow),
                                              _mm512_maskz_srli_epi32(0xFFFF, spots, 4));
                    shadeLanes();
                }
                continue;
            }
            n = 0;
        }
        for (int j = 0; j < rows; j++) {
            const unsigned bits = t.runBits[j];
            const int m = std::popcount(bits);
            if (n + m > 16) {
                shadeLanes();
                n = 0;
            }
            const __mmask16 to = static_cast<__mmask16>(((1u << m) - 1) << n);
            cols = _mm512_mask_expand_epi32(
                cols, to, _mm512_maskz_compress_epi32(static_cast<__mmask16>(bits), columns));
            rowsOf = _mm512_mask_mov_epi32(rowsOf, to, _mm512_set1_epi32(t.firstRow + j));
            n += m;
        }
        if (n > 0)
            shadeLanes();
    }
}

// Whether shadedPixelLanes takes a triangle drawShadedRows would draw.
inline bool shadedPixelLanesFit(const drawChoice& choice, const triangleRows& t) {
    return sWide == WIDE_REGS && t.runsKnown && choice.ctx.tex == nullptr &&
           choice.shadedBlend != EXACT_FACTORS &&
           static_cast<int64_t>(sColour->width) * sColour->height <= INT32_MAX;
}
#endif

#include "host/gfx/hostRenderCount.inl"

// The drawing of a triangle set up (its box, edges, covered rows where found, and planes),
// with the states of this thread: v its corners in the set-up's order, perspective whether
// its attributes need it.
inline __attribute__((always_inline)) void drawSetUp(triangleRows& t,
                                                     const hostRenderVertex* const v[3],
                                                     const float flat[4], bool perspective) {
    constexpr int N = 9; // z, q, then r g b a u v fog (times q with perspective)
    const int W = sColour->width;
    const bool flatShade = sStates.shadeMode == rwSHADEMODEFLAT;
    const drawChoice& choice = chooseDrawing();
    const spanContext& ctx = choice.ctx;
    const bool extras = extrasOn();
    const spanFn span = extras ? nullptr : choice.span;
#if QV27_RASTER_SET >= 2
    // A small untextured triangle of the shaded rows (the flat colour's bytes below are for
    // the runs alone).
    if (!span && !extras && !ctx.fog && shadedPixelLanesFit(choice, t)) {
        // (its planes in lane 0 of eight: the six values the lanes read)
        lanePlanes own;
        for (int i = 0; i < 6; i++) {
            own.plane[i][0] = t.plane[i];
            own.stepX[i][0] = t.stepX[i];
            own.stepY[i][0] = t.stepY[i];
        }
        shadedPixelLanes(choice, &t, 1, reinterpret_cast<const float(*)[4]>(flat), perspective,
                         flatShade, own);
        return;
    }
#endif
    int flatSrc[4], cornerSrc[4];
    t.flatSrc = nullptr;
    if (flatShade) {
        flatSrc[0] = toByte(flat[0]);
        flatSrc[1] = toByte(flat[1]);
        flatSrc[2] = toByte(flat[2]);
        flatSrc[3] = ctx.vertexAlpha ? toByte(flat[3]) : 255;
        t.flatSrc = flatSrc;
    } else if (perspective) {
        // A colour the same at every corner is the same at every pixel, with perspective too.
        const bool oneColour = v[0]->r == v[1]->r && v[1]->r == v[2]->r && v[0]->g == v[1]->g &&
                               v[1]->g == v[2]->g && v[0]->b == v[1]->b && v[1]->b == v[2]->b &&
                               (!ctx.vertexAlpha || (v[0]->a == v[1]->a && v[1]->a == v[2]->a));
        if (oneColour) {
            cornerSrc[0] = toByte(v[0]->r);
            cornerSrc[1] = toByte(v[0]->g);
            cornerSrc[2] = toByte(v[0]->b);
            cornerSrc[3] = ctx.vertexAlpha ? toByte(v[0]->a) : 255;
            t.flatSrc = cornerSrc;
        }
    }
    // Without perspective every attribute is a plane over the triangle, and where the
    // corners' values are in range so is every value between them: the steps per pixel
    // hold for the whole triangle.
    bool known = !perspective && span;
    if (known) {
        const double texW = ctx.tex ? ctx.tex->width : 0.0, texH = ctx.tex ? ctx.tex->height : 0.0;
#if QV27_RASTER_SET >= 2
        if (sWide == WIDE_REGS) {
            known = knownRegs(t, v, texW, texH);
        } else
#endif
        {
#if defined(__SSE2__)
            // Every corner's colour in 0 to 255 and |u * texW|, |v * texH| under 1e8 (NaN fails).
            __m128 colours = _mm_castsi128_ps(_mm_set1_epi32(-1));
            __m128d texels = _mm_castsi128_pd(_mm_set1_epi32(-1));
            const __m128d size = _mm_setr_pd(texW, texH);
            for (int i = 0; i < 3; i++) {
                const hostRenderVertex& p = *v[i];
                const __m128 colour = _mm_loadu_ps(&p.r);
                colours =
                    _mm_and_ps(colours, _mm_and_ps(_mm_cmpge_ps(colour, _mm_setzero_ps()),
                                                   _mm_cmple_ps(colour, _mm_set1_ps(255.0f))));
                const __m128d uv =
                    _mm_andnot_pd(_mm_set1_pd(-0.0), _mm_mul_pd(loadPair(&p.u), size));
                texels = _mm_and_pd(texels, _mm_cmplt_pd(uv, _mm_set1_pd(1e8)));
            }
            known = (_mm_movemask_ps(colours) | _mm_movemask_pd(texels) << 4) == 0x3F;
#else
            for (int i = 0; i < 3 && known; i++) {
                const hostRenderVertex& p = *v[i];
                known = p.r >= 0.0f && p.r <= 255.0f && p.g >= 0.0f && p.g <= 255.0f &&
                        p.b >= 0.0f && p.b <= 255.0f && p.a >= 0.0f && p.a <= 255.0f;
                known = known && std::fabs(p.u * texW) < 1e8 && std::fabs(p.v * texH) < 1e8;
            }
#endif
            constexpr double ONE = 65536.0;
#if defined(__SSE2__)
            const __m128d one = _mm_set1_pd(ONE);
            truncatePair(_mm_mul_pd(_mm_loadu_pd(t.stepX + 2), one), t.steps[0], t.steps[1]);
            truncatePair(_mm_mul_pd(_mm_loadu_pd(t.stepX + 4), one), t.steps[2], t.steps[3]);
            const __m128d uv = _mm_mul_pd(_mm_mul_pd(_mm_loadu_pd(t.stepX + 6), size), one);
            t.steps[4] = floorSmall(_mm_cvtsd_f64(uv));
            t.steps[5] = floorSmall(_mm_cvtsd_f64(_mm_unpackhi_pd(uv, uv)));
#else
            for (int i = 0; i < 4; i++)
                t.steps[i] = static_cast<int64_t>(t.stepX[2 + i] * ONE);
            t.steps[4] = floorSmall(t.stepX[6] * texW * ONE);
            t.steps[5] = floorSmall(t.stepX[7] * texH * ONE);
#endif
        }
    }
    if (known) {
        choice.affine(ctx, t);
        return;
    }
    if (!span && !extras && !ctx.fog && (perspective || !ctx.tex)) {
        drawShadedRows(ctx, t, flat, flatShade, perspective);
        return;
    }
    if (!span && !perspective && exactRowsFit(ctx)) {
        drawExactRows(ctx, t, flat, flatShade);
        return;
    }

    if (span && perspective && perspectiveRowsWide(ctx, t))
        return;

    if (extras && countOnlyStates()) {
        countTriangle(t, perspective, flatShade ? &flat[3] : nullptr);
        return;
    }
    rowWalker walk(t);
    for (int py = walk.first; py <= walk.end; py++, walk.next()) {
        int xs, xe;
        if (!walk.cover(t, xs, xe))
            continue;
        double rowVal[N];
        rowValues(t, py, rowVal);
        const size_t rowIndex = static_cast<size_t>(py) * W;
        if (span) {
            const spanRow row{rowVal, t.stepX, perspective, t.flatSrc, 0, rowIndex, nullptr};
            span(ctx, row, xs, xe);
            continue;
        }
        for (int px = xs; px <= xe; px++) {
            const double k = px;
            const float z = static_cast<float>(rowVal[0] + t.stepX[0] * k);
            const double q = rowVal[1] + t.stepX[1] * k;
            const double inv = perspective && q != 0.0 ? 1.0 / q : 1.0;
            float out[7];
            for (int m = 0; m < 7; m++)
                out[m] = static_cast<float>((rowVal[2 + m] + t.stepX[2 + m] * k) * inv);
            if (extras)
                shadePixel(px, py, z, flatShade ? flat : out, out[4], out[5], out[6]);
            else
                shadeFast(ctx, rowIndex + px, z, flatShade ? flat : out, out[4], out[5], out[6]);
        }
    }
}

// Rows firstRow to lastRow of the triangle only (a band of the target); every value is
// found as for the whole triangle, so a pixel is the same drawn in any band. (rasterise's
// body, inlined into it and into drawBatch, which draws a batch's triangles without a call
// each.)
inline __attribute__((always_inline)) void
rasteriseBody(const hostRenderVertex& a, const hostRenderVertex& b0, const hostRenderVertex& c0,
              const float flat[4], int firstRow, int lastRow) {
    const hostRenderVertex* v[3] = {&a, &b0, &c0};
#if defined(__SSE2__)
    // Each corner's x and y as given, before rounding's truncation, and rounded (in 1/16
    // pixels, well inside 32 bits in the guard band) as (X, Y, 0, 0).
    __m128d g[3], r[3];
    __m128i xy[3];
    for (int i = 0; i < 3; i++) {
        g[i] = loadPair(&v[i]->x);
        r[i] = roundSmallPair(g[i]);
        xy[i] = _mm_cvttpd_epi32(r[i]);
    }
    // The area (twice the triangle's, in 1/256 pixels) in doubles: the differences and their
    // products are whole numbers under 2^53, so it is exact.
    double area;
    {
        const __m128d sideA = _mm_cvtepi32_pd(_mm_sub_epi32(xy[1], xy[0]));
        const __m128d sideB = _mm_cvtepi32_pd(_mm_sub_epi32(xy[2], xy[0]));
        const __m128d cross =
            _mm_mul_pd(sideA, _mm_shuffle_pd(sideB, sideB, 1)); // ax by, ay bx
        area = _mm_cvtsd_f64(cross) - _mm_cvtsd_f64(_mm_unpackhi_pd(cross, cross));
    }
    if (area == 0.0)
        return;
    if (area < 0.0) {
        std::swap(v[1], v[2]);
        std::swap(g[1], g[2]);
        std::swap(xy[1], xy[2]);
        area = -area;
    }
    const int W = sColour->width, H = sColour->height;
    // The bounding box (x0, y0, x1, y1), clamped to the target. Truncation keeps the order,
    // so the least and the greatest rounded corners come from the least and the greatest
    // before it.
    const __m128i least = _mm_cvttpd_epi32(_mm_min_pd(r[0], _mm_min_pd(r[1], r[2])));
    const __m128i most = _mm_cvttpd_epi32(_mm_max_pd(r[0], _mm_max_pd(r[1], r[2])));
    __m128i box = _mm_srai_epi32(_mm_unpacklo_epi64(least, most), 4);
    {
        const __m128i bound = _mm_setr_epi32(0, 0, W - 1, H - 1);
        // box where it is above 0 (x0, y0) or not above the last pixel (x1, y1)
        const __m128i keep =
            _mm_xor_si128(_mm_cmpgt_epi32(box, bound), _mm_setr_epi32(0, 0, -1, -1));
        box = _mm_or_si128(_mm_and_si128(keep, box), _mm_andnot_si128(keep, bound));
    }
    const int y0 = _mm_cvtsi128_si32(_mm_shuffle_epi32(box, 1));
    const int y1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(box, 3));
    if ((_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(box, _mm_unpackhi_epi64(box, box)))) &
         3) != 0 ||
        firstRow > y1 || lastRow < y0)
        return;

    // Edge i lies opposite vertex i; a pixel centre on an edge belongs to the triangle
    // only when that edge is a top or a left edge. Edge values step exactly in integers.
    triangleRows t;
    static_assert(offsetof(triangleRows, x1) == offsetof(triangleRows, x0) + sizeof(int) &&
                  offsetof(triangleRows, y0) == offsetof(triangleRows, x0) + 2 * sizeof(int) &&
                  offsetof(triangleRows, y1) == offsetof(triangleRows, x0) + 3 * sizeof(int));
    static_assert(offsetof(triangleRows, ey) == offsetof(triangleRows, ex) + 24 &&
                  offsetof(triangleRows, ox) == offsetof(triangleRows, ex) + 48 &&
                  offsetof(triangleRows, oy) == offsetof(triangleRows, ex) + 72 &&
                  offsetof(triangleRows, bias) == offsetof(triangleRows, ex) + 96);
    {
        const __m128i xy01 = _mm_unpacklo_epi32(xy[0], xy[1]); // X0 X1 Y0 Y1
        const __m128i cx = _mm_unpacklo_epi64(xy01, xy[2]);    // X0 X1 X2 -
        const __m128i cy = _mm_unpackhi_epi64(xy01, _mm_shuffle_epi32(xy[2], 0x55)); // Y0 Y1 Y2 -
        // edge i from corner s = i + 1 to corner e = i + 2 (both mod 3)
        const __m128i ox = _mm_shuffle_epi32(cx, _MM_SHUFFLE(3, 0, 2, 1));
        const __m128i oy = _mm_shuffle_epi32(cy, _MM_SHUFFLE(3, 0, 2, 1));
        const __m128i ex = _mm_sub_epi32(_mm_shuffle_epi32(cx, _MM_SHUFFLE(3, 1, 0, 2)), ox);
        const __m128i ey = _mm_sub_epi32(_mm_shuffle_epi32(cy, _MM_SHUFFLE(3, 1, 0, 2)), oy);
        // 1 unless a top or left edge (ey < 0, or ey == 0 and ex > 0): 2 ey + (ex <= 0) > 0
        const __m128i twice = _mm_add_epi32(_mm_add_epi32(ey, ey), _mm_set1_epi32(1));
        const __m128i bias = _mm_srli_epi32(
            _mm_cmpgt_epi32(_mm_add_epi32(twice, _mm_cmpgt_epi32(ex, _mm_setzero_si128())),
                            _mm_setzero_si128()),
            31);
        // Each three lanes to 64 bits, one array after the other: the fourth lane written
        // past an array is written again by the next.
        const auto put = [](int64_t* to, __m128i lanes) __attribute__((always_inline)) {
            const __m128i sign = _mm_srai_epi32(lanes, 31);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi32(lanes, sign));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 2), _mm_unpackhi_epi32(lanes, sign));
        };
#if QV27_RASTER_SET >= 1
        if (sWide != WIDE_OFF) {
            // (bias's fourth lane lands on x0 and x1, written below)
            putWide(t.ex, ex);
            putWide(t.ey, ey);
            putWide(t.ox, ox);
            putWide(t.oy, oy);
            putWide(t.bias, bias);
        } else
#endif
        {
            put(t.ex, ex);
            put(t.ey, ey);
            put(t.ox, ox);
            put(t.oy, oy);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(t.bias),
                             _mm_unpacklo_epi32(bias, _mm_setzero_si128()));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(t.bias + 2),
                             _mm_unpackhi_epi32(bias, _mm_setzero_si128()));
        }
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&t.x0),
                     _mm_shuffle_epi32(box, _MM_SHUFFLE(3, 1, 2, 0)));
    t.firstRow = std::max(y0, firstRow);
    t.lastRow = std::min(y1, lastRow);
#else
    int64_t X[3], Y[3];
    for (int i = 0; i < 3; i++) {
        X[i] = roundSmall(static_cast<double>(v[i]->x) * 16.0);
        Y[i] = roundSmall(static_cast<double>(v[i]->y) * 16.0);
    }
    int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
    if (area == 0)
        return;
    if (area < 0) {
        std::swap(v[1], v[2]);
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
        area = -area;
    }
    const int W = sColour->width, H = sColour->height;
    const int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
    const int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
    int x0 = static_cast<int>(std::max<int64_t>(0, minX >> 4));
    int x1 = static_cast<int>(std::min<int64_t>(W - 1, maxX >> 4));
    int y0 = static_cast<int>(std::max<int64_t>(0, minY >> 4));
    int y1 = static_cast<int>(std::min<int64_t>(H - 1, maxY >> 4));
    if (x0 > x1 || y0 > y1 || firstRow > y1 || lastRow < y0)
        return;

    // Edge i lies opposite vertex i; a pixel centre on an edge belongs to the triangle
    // only when that edge is a top or a left edge. Edge values step exactly in integers.
    triangleRows t;
    t.x0 = x0;
    t.x1 = x1;
    t.y0 = y0;
    t.y1 = y1;
    t.firstRow = std::max(y0, firstRow);
    t.lastRow = std::min(y1, lastRow);
    for (int i = 0; i < 3; i++) {
        int s = (i + 1) % 3, e = (i + 2) % 3;
        t.ex[i] = X[e] - X[s];
        t.ey[i] = Y[e] - Y[s];
        t.ox[i] = X[s];
        t.oy[i] = Y[s];
        // 1 unless a top or left edge (ey < 0, or ey == 0 and ex > 0): the sign of
        // 2 ey + (ex <= 0), without branches, as the edges' directions come at random
        t.bias[i] = t.ey[i] * 2 + (t.ex[i] <= 0) > 0;
    }
#endif
    // A small triangle's covered pixels are found here, each row's at once, and the rows'
    // runs taken from them; one over no pixel centre (a particle between them, a sliver of a
    // thin strip) draws nothing, found before its planes are set up.
    if (coverable(t)) {
#if QV27_RASTER_SET >= 2
        const unsigned any = sWide == WIDE_REGS ? coverBitsRegs(t) : coverBits(t);
#elif QV27_RASTER_SET >= 1
        const unsigned any = sWide != WIDE_OFF ? coverBitsWide(t) : coverBits(t);
#else
        const unsigned any = coverBits(t);
#endif
        if (any == 0)
            return;
        t.runsKnown = true;
    }
    // The attributes are planes through the corners as given: the rounding to 1/16 pixel
    // decides only which pixels are covered. A sliver whose corners as given hold less than
    // half the rounded area (or turn the other way) takes them as rounded.
#if defined(__SSE2__)
    // (ax, ay) and (bx, by): corners 1 and 2 from corner 0
    __m128d sideA = _mm_sub_pd(g[1], g[0]), sideB = _mm_sub_pd(g[2], g[0]);
    double given;
    {
        const __m128d cross = _mm_mul_pd(sideA, _mm_shuffle_pd(sideB, sideB, 1)); // ax by, ay bx
        given = _mm_cvtsd_f64(cross) - _mm_cvtsd_f64(_mm_unpackhi_pd(cross, cross));
    }
    if (!(given > area / 512.0)) {
        for (int i = 0; i < 3; i++)
            g[i] = _mm_div_pd(_mm_cvtepi32_pd(xy[i]), _mm_set1_pd(16.0));
        sideA = _mm_sub_pd(g[1], g[0]);
        sideB = _mm_sub_pd(g[2], g[0]);
        given = area / 256.0;
    }
    const double invGiven = 1.0 / given;
    const double ax = _mm_cvtsd_f64(sideA), ay = _mm_cvtsd_f64(_mm_unpackhi_pd(sideA, sideA)),
                 bx = _mm_cvtsd_f64(sideB), by = _mm_cvtsd_f64(_mm_unpackhi_pd(sideB, sideB));
#else
    double gx[3], gy[3];
    for (int i = 0; i < 3; i++) {
        gx[i] = v[i]->x;
        gy[i] = v[i]->y;
    }
    double given = (gx[1] - gx[0]) * (gy[2] - gy[0]) - (gy[1] - gy[0]) * (gx[2] - gx[0]);
    if (!(given > static_cast<double>(area) / 512.0)) {
        for (int i = 0; i < 3; i++) {
            gx[i] = static_cast<double>(X[i]) / 16.0;
            gy[i] = static_cast<double>(Y[i]) / 16.0;
        }
        given = static_cast<double>(area) / 256.0;
    }
    const double ax = gx[1] - gx[0], ay = gy[1] - gy[0], bx = gx[2] - gx[0], by = gy[2] - gy[0];
    const double invGiven = 1.0 / given;
#endif
    // Attributes are carried multiplied by q (linear on the screen); z and q themselves.
    // The attributes are plain (linear on the screen) without perspective (every q the
    // same), and where the perspective's bend over the whole triangle stays under a
    // sixteenth of a pixel (see below).
    // Between two exact values L pixels apart on a line where q changes by s a pixel, the
    // linear value is off its exact place by at most L * L * |s| / (4 * q) pixels, q the
    // smaller end's. Over a triangle (two such steps) L is the bounding box's diagonal.
    // (One q at every corner needs none of it.)
    const bool sameQ = v[0]->q == v[1]->q && v[1]->q == v[2]->q;
    bool perspective = false;
    if (!sameQ) {
        const double d1 = static_cast<double>(v[1]->q) - v[0]->q;
        const double d2 = static_cast<double>(v[2]->q) - v[0]->q;
        // q's change per pixel across and down
        const double qx = (d1 * by - d2 * ay) * invGiven;
        const double qy = (d2 * ax - d1 * bx) * invGiven;
        const double qMin = std::min({v[0]->q, v[1]->q, v[2]->q});
#if defined(__SSE2__)
        const __m128d span = _mm_cvtepi32_pd(_mm_sub_epi32(most, least));
        const double spanX = _mm_cvtsd_f64(span) / 16.0,
                     spanY = _mm_cvtsd_f64(_mm_unpackhi_pd(span, span)) / 16.0;
#else
        const double spanX = static_cast<double>(maxX - minX) / 16.0,
                     spanY = static_cast<double>(maxY - minY) / 16.0;
#endif
        const double reach2 = spanX * spanX + spanY * spanY;
        const bool gentle =
            qMin > 0.0 && reach2 * reach2 * (qx * qx + qy * qy) <= qMin * qMin / 16.0;
        perspective = !gentle;
    }
#if defined(__SSE2__)
    // Two values at a time, each lane the same operations in the same order as one alone:
    // (z, q), (r, g), (b, a), (u, v) and (fog, 0), each corner's pair read as it is needed.
    // Fog's plane is read only where fog is on (the fog keep is found only then); with it off
    // its lanes are left zero. (Without perspective every q is 1, and times 1 leaves each
    // value as it is.)
    static_assert(offsetof(hostRenderVertex, fogDistance) - offsetof(hostRenderVertex, z) ==
                  8 * sizeof(float));
    const bool fogOn = sStates.fogEnable != 0;
    if (!fogOn) {
        _mm_storeu_pd(t.stepX + 8, _mm_setzero_pd());
        _mm_storeu_pd(t.stepY + 8, _mm_setzero_pd());
        _mm_storeu_pd(t.plane + 8, _mm_setzero_pd());
    }
    {
        const __m128d vax = _mm_unpacklo_pd(sideA, sideA), vay = _mm_unpackhi_pd(sideA, sideA),
                      vbx = _mm_unpacklo_pd(sideB, sideB), vby = _mm_unpackhi_pd(sideB, sideB),
                      inv = _mm_set1_pd(invGiven);
        const __m128d half = _mm_sub_pd(_mm_set1_pd(0.5), g[0]); // 0.5 - x0, 0.5 - y0
        const __m128d hx = _mm_unpacklo_pd(half, half), hy = _mm_unpackhi_pd(half, half);
        __m128d weight[3] = {};
        if (perspective)
            for (int i = 0; i < 3; i++)
                weight[i] = _mm_set1_pd(v[i]->q != 0.0f ? v[i]->q : 1.0);
        // Pair k's plane; WEIGHTED (std::true_type or std::false_type): times q.
        const auto planePair = [&](int k, auto WEIGHTED) __attribute__((always_inline)) {
            __m128d corner[3];
            for (int i = 0; i < 3; i++) {
                const float* p = reinterpret_cast<const float*>(
                    reinterpret_cast<const char*>(&v[i]->z) + 2 * k * sizeof(float));
                corner[i] = k < 4 ? loadPair(p) : _mm_cvtps_pd(_mm_load_ss(p));
                if (WEIGHTED && k > 0)
                    corner[i] = _mm_mul_pd(corner[i], weight[i]);
            }
            const __m128d d1 = _mm_sub_pd(corner[1], corner[0]);
            const __m128d d2 = _mm_sub_pd(corner[2], corner[0]);
            const __m128d sx =
                _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(d1, vby), _mm_mul_pd(d2, vay)), inv);
            const __m128d sy =
                _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(d2, vax), _mm_mul_pd(d1, vbx)), inv);
            _mm_storeu_pd(t.stepX + 2 * k, sx);
            _mm_storeu_pd(t.stepY + 2 * k, sy);
            _mm_storeu_pd(t.plane + 2 * k, _mm_add_pd(_mm_add_pd(corner[0], _mm_mul_pd(sx, hx)),
                                                      _mm_mul_pd(sy, hy)));
        };
        const auto planePairs = [&](auto WEIGHTED) __attribute__((always_inline)) {
#pragma GCC unroll 5
            for (int k = 0; k < 4; k++)
                planePair(k, WEIGHTED);
            if (fogOn)
                planePair(4, WEIGHTED);
        };
#if QV27_RASTER_SET >= 1
        const bool wide = sWide != WIDE_OFF;
        if (wide) {
            const double hxs = _mm_cvtsd_f64(half),
                         hys = _mm_cvtsd_f64(_mm_unpackhi_pd(half, half));
#if QV27_RASTER_SET >= 2
            if (sWide == WIDE_REGS && perspective)
                planesRegs<true>(t, v, ax, ay, bx, by, hxs, hys, invGiven, fogOn);
            else if (sWide == WIDE_REGS)
                planesRegs<false>(t, v, ax, ay, bx, by, hxs, hys, invGiven, fogOn);
            else
#endif
            if (perspective)
                planesWide<true>(t, v, ax, ay, bx, by, hxs, hys, invGiven, fogOn);
            else
                planesWide<false>(t, v, ax, ay, bx, by, hxs, hys, invGiven, fogOn);
        }
#else
        const bool wide = false;
#endif
        if (!wide && perspective)
            planePairs(std::true_type{});
        else if (!wide)
            planePairs(std::false_type{});
    }
#else
    constexpr int N = 9; // z, q, then r g b a u v fog (times q with perspective)
    double corner[3][N];
    for (int i = 0; i < 3; i++) {
        const hostRenderVertex& p = *v[i];
        const double q = perspective && p.q != 0.0f ? p.q : 1.0;
        const double src[N] = {p.z, p.q, p.r, p.g, p.b, p.a, p.u, p.v, p.fogDistance};
        corner[i][0] = src[0];
        corner[i][1] = src[1];
        for (int k = 2; k < N; k++)
            corner[i][k] = src[k] * q;
    }
    for (int k = 0; k < N; k++) {
        const double d1 = corner[1][k] - corner[0][k], d2 = corner[2][k] - corner[0][k];
        t.stepX[k] = (d1 * by - d2 * ay) * invGiven;
        t.stepY[k] = (d2 * ax - d1 * bx) * invGiven;
        t.plane[k] = corner[0][k] + t.stepX[k] * (0.5 - gx[0]) + t.stepY[k] * (0.5 - gy[0]);
    }
#endif
    drawSetUp(t, v, flat, perspective);
}

// rasteriseBody's triangle.
QV27_RASTER_TARGET void rasterise(const hostRenderVertex& a, const hostRenderVertex& b0,
                                  const hostRenderVertex& c0, const float flat[4], int firstRow,
                                  int lastRow) {
    rasteriseBody(a, b0, c0, flat, firstRow, lastRow);
}

#if QV27_RASTER_SET >= 2
// What a batch's triangles' set-up finds for eight of them at once, one to a lane (see
// setUpLanes): for lane l, corners 1 and 2 from corner 0 as the planes take them, 0.5 less
// corner 0 itself, 1 over the area they give, whether corners 1 and 2 change places (bit l of
// swap) and whether the attributes need perspective; and the triangle's rows as far as the
// set-up finds them in lanes (its box, edges and rows drawn; its covered pixels where bit l of
// covered is set).
struct laneSetUp {
    alignas(64) double ax[8], ay[8], bx[8], by[8], hx[8], hy[8], invGiven[8];
    // The planes left in their lanes (see planesLanes) for shadedPixelLanes.
    lanePlanes lanes;
    triangleRows rows[8];
    unsigned swap, perspective;
    unsigned draw;    // bit l: inside the guard band, facing the camera as the states cull,
                      // with an area, a box on the target and (where covered) a pixel
    unsigned inside;  // bit l: every corner inside the guard band
    unsigned covered; // bit l: the set-up found the covered pixels (see coverable)
};

// The set-up of up to eight of a batch's triangles (`m`, three vertex numbers each from
// `indices`) at once, one to a lane, as rasteriseBody and facing find it for one: the same
// operations in the same order on each lane (the corners' rounding to 1/16 pixel, the areas
// and the corners' turn, the box, the edges and their bias, the covered pixels of a small
// triangle, the planes' sides, with the rounded corners for a sliver, the perspective's
// bend), so the same values. (A division by a power of two is the product with its reciprocal
// here: both are the exact value rounded once, so the same bits.) Lanes from m on draw nothing.
// roundSmallPair's lanes.
QV27_LANES_TARGET inline __m512d roundLanes(__m512d d) {
    d = _mm512_mul_pd(d, _mm512_set1_pd(16.0));
    return _mm512_add_pd(d,
                         _mm512_or_pd(_mm512_and_pd(d, _mm512_set1_pd(-0.0)), _mm512_set1_pd(0.5)));
}

// The lanes of a less b (32-bit integers) as doubles.
QV27_LANES_TARGET inline __m512d sideLanes(__m256i a, __m256i b) {
    return _mm512_maskz_cvtepi32_pd(0xFF, _mm256_sub_epi32(a, b));
}

// The rounded corners' span in pixels along one axis from their least and greatest, as
// rasteriseBody finds it from its box.
QV27_LANES_TARGET inline __m512d spanLanes(__m256i least, __m256i most) {
    return _mm512_mul_pd(_mm512_maskz_cvtepi32_pd(0xFF, _mm256_sub_epi32(most, least)),
                         _mm512_set1_pd(1.0 / 16.0));
}

// Corner k's x, y and q of the eight triangles (lanes from m on repeat the first), as doubles:
// each corner's first four floats read at once and the lanes picked from them.
QV27_LANES_TARGET inline void cornerLanes(const hostRenderVertex* verts, const RwUInt32* indices,
                                          int m, int k, __m512d& x, __m512d& y, __m512d& q) {
    static_assert(offsetof(hostRenderVertex, y) == 4 && offsetof(hostRenderVertex, q) == 12);
    __m128 c[8];
    for (int l = 0; l < 8; l++)
        c[l] = _mm_loadu_ps(&verts[indices[3 * (l < m ? l : 0) + k]].x);
    const __m512 lo = _mm512_insertf32x8(
        _mm512_castps256_ps512(_mm256_insertf128_ps(_mm256_castps128_ps256(c[0]), c[1], 1)),
        _mm256_insertf128_ps(_mm256_castps128_ps256(c[2]), c[3], 1), 1);
    const __m512 hi = _mm512_insertf32x8(
        _mm512_castps256_ps512(_mm256_insertf128_ps(_mm256_castps128_ps256(c[4]), c[5], 1)),
        _mm256_insertf128_ps(_mm256_castps128_ps256(c[6]), c[7], 1), 1);
    // (float 4 l of the sixteen for lane l's x, then its y; its q)
    const __m512 xy = _mm512_permutex2var_ps(
        lo, _mm512_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28, 1, 5, 9, 13, 17, 21, 25, 29), hi);
    const __m512 qs = _mm512_permutex2var_ps(
        lo, _mm512_setr_epi32(3, 7, 11, 15, 19, 23, 27, 31, 3, 7, 11, 15, 19, 23, 27, 31), hi);
    // (the masked forms throughout: the plain ones start from an undefined vector, which GCC
    // warns of)
    x = _mm512_maskz_cvtps_pd(0xFF, _mm512_maskz_extractf32x8_ps(0xFF, xy, 0));
    y = _mm512_maskz_cvtps_pd(0xFF, _mm512_maskz_extractf32x8_ps(0xFF, xy, 1));
    q = _mm512_maskz_cvtps_pd(0xFF, _mm512_maskz_extractf32x8_ps(0xFF, qs, 0));
}

// The greatest of eight 32-bit lanes.
QV27_LANES_TARGET inline int mostLanes(__m256i v) {
    __m128i h = _mm_max_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    h = _mm_max_epi32(h, _mm_shuffle_epi32(h, 0x4E));
    h = _mm_max_epi32(h, _mm_shuffle_epi32(h, 0xB1));
    return _mm_cvtsi128_si32(h);
}

// Eight vectors of eight 64-bit lanes turned: lane l of vector s to lane s of vector l.
QV27_LANES_TARGET inline void turnLanes(__m512i r[8]) {
    __m512i t[8], u[8];
    for (int i = 0; i < 8; i += 2) {
        t[i] = _mm512_maskz_unpacklo_epi64(0xFF, r[i], r[i + 1]);
        t[i + 1] = _mm512_maskz_unpackhi_epi64(0xFF, r[i], r[i + 1]);
    }
    for (int i = 0; i < 8; i += 4) {
        u[i] = _mm512_maskz_shuffle_i64x2(0xFF, t[i], t[i + 2], 0x88);
        u[i + 1] = _mm512_maskz_shuffle_i64x2(0xFF, t[i], t[i + 2], 0xDD);
        u[i + 2] = _mm512_maskz_shuffle_i64x2(0xFF, t[i + 1], t[i + 3], 0x88);
        u[i + 3] = _mm512_maskz_shuffle_i64x2(0xFF, t[i + 1], t[i + 3], 0xDD);
    }
    // (u[0]: columns 0 and 4 of rows 0 to 3; u[1]: 2 and 6; u[2]: 1 and 5; u[3]: 3 and 7)
    r[0] = _mm512_maskz_shuffle_i64x2(0xFF, u[0], u[4], 0x88);
    r[4] = _mm512_maskz_shuffle_i64x2(0xFF, u[0], u[4], 0xDD);
    r[2] = _mm512_maskz_shuffle_i64x2(0xFF, u[1], u[5], 0x88);
    r[6] = _mm512_maskz_shuffle_i64x2(0xFF, u[1], u[5], 0xDD);
    r[1] = _mm512_maskz_shuffle_i64x2(0xFF, u[2], u[6], 0x88);
    r[5] = _mm512_maskz_shuffle_i64x2(0xFF, u[2], u[6], 0xDD);
    r[3] = _mm512_maskz_shuffle_i64x2(0xFF, u[3], u[7], 0x88);
    r[7] = _mm512_maskz_shuffle_i64x2(0xFF, u[3], u[7], 0xDD);
}

// With `from` and `to` (eight rows each), the triangles are recorded ones, checked and clipped
// when recorded, each set up as rasteriseBody sets it up for its rows from[l] to to[l] only
// (a band of the target): no facing test, every corner inside, `fits` not read.
QV27_LANES_TARGET inline void setUpLanes(const hostRenderStates& kit, const hostRenderVertex* verts,
                                         const RwUInt8* fits, const RwUInt32* indices, int m, int W,
                                         int H, bool pixelLanes, laneSetUp& out,
                                         const int32_t* from = nullptr,
                                         const int32_t* to = nullptr) {
    const bool banded = from != nullptr;
    __m512d X[3], Y[3], Q[3];
    __m256i XI[3], YI[3];
    const __m512d sign = _mm512_set1_pd(-0.0), sixteenth = _mm512_set1_pd(1.0 / 16.0),
                  zero = _mm512_setzero_pd();
    for (int k = 0; k < 3; k++) {
        cornerLanes(verts, indices, m, k, X[k], Y[k], Q[k]);
        XI[k] = _mm512_maskz_cvttpd_epi32(0xFF, roundLanes(X[k]));
        YI[k] = _mm512_maskz_cvttpd_epi32(0xFF, roundLanes(Y[k]));
    }
    // the triangles with every corner inside the guard band
    unsigned inside = banded ? (1u << m) - 1 : 0;
    for (int l = 0; l < m && !banded; l++)
        inside |= static_cast<unsigned>((fits[indices[3 * l]] & fits[indices[3 * l + 1]] &
                                         fits[indices[3 * l + 2]]) != 0)
                  << l;
    // facing's area, from the corners as given
    const __m512d facingArea =
        _mm512_sub_pd(_mm512_mul_pd(_mm512_sub_pd(X[1], X[0]), _mm512_sub_pd(Y[2], Y[0])),
                      _mm512_mul_pd(_mm512_sub_pd(Y[1], Y[0]), _mm512_sub_pd(X[2], X[0])));
    __mmask8 faces = banded ? 0xFF : _mm512_cmp_pd_mask(facingArea, zero, _CMP_NEQ_UQ);
    if (!banded && kit.cullMode == rwCULLMODECULLBACK)
        faces &= static_cast<__mmask8>(~_mm512_cmp_pd_mask(facingArea, zero, _CMP_GT_OQ));
    if (!banded && kit.cullMode == rwCULLMODECULLFRONT)
        faces &= static_cast<__mmask8>(~_mm512_cmp_pd_mask(facingArea, zero, _CMP_LT_OQ));
    // the rounded corners' area, exact
    __m512d area = _mm512_sub_pd(_mm512_mul_pd(sideLanes(XI[1], XI[0]), sideLanes(YI[2], YI[0])),
                                 _mm512_mul_pd(sideLanes(YI[1], YI[0]), sideLanes(XI[2], XI[0])));
    __mmask8 draw =
        static_cast<__mmask8>(faces & _mm512_cmp_pd_mask(area, zero, _CMP_NEQ_UQ) & inside);
    const __mmask8 swap = _mm512_cmp_pd_mask(area, zero, _CMP_LT_OQ);
    area = _mm512_mask_xor_pd(area, swap, area, sign);
    for (__m512d* p : {X, Y, Q}) {
        const __m512d was = p[1];
        p[1] = _mm512_mask_mov_pd(p[1], swap, p[2]);
        p[2] = _mm512_mask_mov_pd(p[2], swap, was);
    }
    for (__m256i* p : {XI, YI}) {
        const __m256i was = p[1];
        p[1] = _mm256_mask_mov_epi32(p[1], swap, p[2]);
        p[2] = _mm256_mask_mov_epi32(p[2], swap, was);
    }
    // The box, clamped to the target (truncation keeps the order, so the least and greatest
    // rounded corners are those of the values before it), and the rows drawn: all of them.
    const __m256i leastX = _mm256_min_epi32(XI[0], _mm256_min_epi32(XI[1], XI[2]));
    const __m256i leastY = _mm256_min_epi32(YI[0], _mm256_min_epi32(YI[1], YI[2]));
    const __m256i mostX = _mm256_max_epi32(XI[0], _mm256_max_epi32(XI[1], XI[2]));
    const __m256i mostY = _mm256_max_epi32(YI[0], _mm256_max_epi32(YI[1], YI[2]));
    const __m256i x0 = _mm256_max_epi32(_mm256_srai_epi32(leastX, 4), _mm256_setzero_si256());
    const __m256i y0 = _mm256_max_epi32(_mm256_srai_epi32(leastY, 4), _mm256_setzero_si256());
    const __m256i x1 = _mm256_min_epi32(_mm256_srai_epi32(mostX, 4), _mm256_set1_epi32(W - 1));
    const __m256i y1 = _mm256_min_epi32(_mm256_srai_epi32(mostY, 4), _mm256_set1_epi32(H - 1));
    // The rows drawn: the box's, or those of the band asked for within it.
    __m256i r0 = y0, r1 = y1;
    if (banded) {
        r0 = _mm256_max_epi32(y0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
        r1 = _mm256_min_epi32(y1, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(to)));
    }
    draw &= _mm256_cmple_epi32_mask(x0, x1) & _mm256_cmple_epi32_mask(r0, r1);
    // Edge i from corner i + 1 to corner i + 2 (mod 3), and its bias: 1 unless a top or left
    // edge, 2 ey + (ex <= 0) > 0.
    __m256i EX[3], EY[3], OX[3], OY[3], bias[3];
    __mmask8 smallEdges = 0xFF;
    for (int i = 0; i < 3; i++) {
        const int s = (i + 1) % 3, e = (i + 2) % 3;
        EX[i] = _mm256_sub_epi32(XI[e], XI[s]);
        EY[i] = _mm256_sub_epi32(YI[e], YI[s]);
        OX[i] = XI[s];
        OY[i] = YI[s];
        const __m256i twice =
            _mm256_add_epi32(_mm256_add_epi32(EY[i], EY[i]), _mm256_set1_epi32(1));
        bias[i] = _mm256_maskz_mov_epi32(
            _mm256_cmpgt_epi32_mask(
                _mm256_add_epi32(twice, _mm256_cmpgt_epi32(EX[i], _mm256_setzero_si256())),
                _mm256_setzero_si256()),
            _mm256_set1_epi32(1));
        // (no edge longer than 64 pixels either way: smallEdges)
        const __m256i longest = _mm256_set1_epi32(64 * 16);
        smallEdges &= _mm256_cmple_epu32_mask(_mm256_abs_epi32(EX[i]), longest) &
                      _mm256_cmple_epu32_mask(_mm256_abs_epi32(EY[i]), longest);
    }
    const __m256i across = _mm256_sub_epi32(x1, x0), down = _mm256_sub_epi32(r1, r0);
    const __mmask8 coverable = draw & smallEdges &
                               _mm256_cmplt_epi32_mask(across, _mm256_set1_epi32(16)) &
                               _mm256_cmplt_epi32_mask(down, _mm256_set1_epi32(16));
    // The small ones' covered pixels, every lane's pixel (k, j) of its box at once: edge i's
    // value less its bias at the centre of pixel x0 + k of row y0 + j, inside where not
    // negative (in 32 bits as coverBits has them).
    // (row j of lane l at runs[j][l]; rows past a lane's last are not read)
    alignas(64) uint16_t runs[16][8] = {};
    __mmask8 covered = 0;
    int rowsMost = 0;
    if (coverable != 0) {
        const __m256i sx = _mm256_add_epi32(_mm256_slli_epi32(x0, 4), _mm256_set1_epi32(8));
        const __m256i sy = _mm256_add_epi32(_mm256_slli_epi32(r0, 4), _mm256_set1_epi32(8));
        // Two columns at a time: lanes 0 to 7 the triangles' pixel k, 8 to 15 their pixel k + 1.
        __m512i rowAt[3], stepK[3], stepJ[3];
        for (int i = 0; i < 3; i++) {
            const __m256i first = _mm256_sub_epi32(
                _mm256_sub_epi32(_mm256_mullo_epi32(EX[i], _mm256_sub_epi32(sy, OY[i])),
                                 _mm256_mullo_epi32(EY[i], _mm256_sub_epi32(sx, OX[i]))),
                bias[i]);
            const __m256i across1 =
                _mm256_slli_epi32(_mm256_sub_epi32(_mm256_setzero_si256(), EY[i]), 4);
            rowAt[i] = _mm512_add_epi32(_mm512_maskz_broadcast_i64x4(0xFF, first),
                                        _mm512_maskz_broadcast_i64x4(0xF0, across1));
            stepK[i] = _mm512_maskz_broadcast_i64x4(0xFF, _mm256_add_epi32(across1, across1));
            stepJ[i] = _mm512_maskz_broadcast_i64x4(0xFF, _mm256_slli_epi32(EX[i], 4));
        }
        const int columns = mostLanes(_mm256_maskz_mov_epi32(coverable, across)) + 1;
        const int rows = mostLanes(_mm256_maskz_mov_epi32(coverable, down)) + 1;
        rowsMost = rows;
        const __m256i box =
            _mm256_sub_epi32(_mm256_sllv_epi32(_mm256_set1_epi32(2), across), _mm256_set1_epi32(1));
        const __m512i firstBits =
            _mm512_mask_mov_epi32(_mm512_set1_epi32(1), 0xFF00, _mm512_set1_epi32(2));
        __m256i any = _mm256_setzero_si256();
        for (int j = 0; j < rows; j++) {
            __m512i at[3] = {rowAt[0], rowAt[1], rowAt[2]};
            __m512i bits = _mm512_setzero_si512(), bit = firstBits;
            for (int k = 0; k < columns; k += 2) {
                // (inside all three where their bits together have no sign)
                const __mmask16 in = _mm512_cmpge_epi32_mask(
                    _mm512_ternarylogic_epi32(at[0], at[1], at[2], 0xFE), _mm512_setzero_si512());
                bits = _mm512_mask_or_epi32(bits, in, bits, bit);
                bit = _mm512_maskz_slli_epi32(0xFFFF, bit, 2);
                for (int i = 0; i < 3; i++)
                    at[i] = _mm512_add_epi32(at[i], stepK[i]);
            }
            const __m256i row =
                _mm256_and_si256(_mm256_or_si256(_mm512_maskz_extracti64x4_epi64(0xF, bits, 0),
                                                 _mm512_maskz_extracti64x4_epi64(0xF, bits, 1)),
                                 box);
            _mm_store_si128(reinterpret_cast<__m128i*>(runs[j]), _mm256_cvtepi32_epi16(row));
            any = _mm256_mask_or_epi32(any, _mm256_cmpge_epi32_mask(down, _mm256_set1_epi32(j)),
                                       any, row);
            for (int i = 0; i < 3; i++)
                rowAt[i] = _mm512_add_epi32(rowAt[i], stepJ[i]);
        }
        // (one over no pixel centre draws nothing)
        const __mmask8 none = coverable & _mm256_cmpeq_epi32_mask(any, _mm256_setzero_si256());
        draw &= static_cast<__mmask8>(~none);
        covered = coverable & static_cast<__mmask8>(~none);
    }
    // Each lane's edges, box and rows drawn into its rows, turned from lanes to triangles
    // (the edges only where a triangle drawn will read them: all but those whose covered
    // pixels are known where such a one goes to shadedPixelLanes, which reads none).
    static_assert(offsetof(triangleRows, ey) == offsetof(triangleRows, ex) + 24 &&
                  offsetof(triangleRows, ox) == offsetof(triangleRows, ex) + 48 &&
                  offsetof(triangleRows, oy) == offsetof(triangleRows, ex) + 72 &&
                  offsetof(triangleRows, bias) == offsetof(triangleRows, ex) + 96 &&
                  offsetof(triangleRows, x0) == offsetof(triangleRows, ex) + 120 &&
                  offsetof(triangleRows, x1) == offsetof(triangleRows, x0) + 4);
    if (!pixelLanes || (draw & ~covered) != 0) {
        const __m256i* const from[15] = {&EX[0], &EX[1], &EX[2],   &EY[0],   &EY[1],
                                         &EY[2], &OX[0], &OX[1],   &OX[2],   &OY[0],
                                         &OY[1], &OY[2], &bias[0], &bias[1], &bias[2]};
        __m512i part[8];
        for (int half = 0; half < 2; half++) {
            for (int s = 0; s < 8; s++) {
                const int slot = 8 * half + s;
                // (slot 15: x0 and x1 side by side, as the rows hold them)
                part[s] =
                    slot < 15
                        ? _mm512_maskz_cvtepi32_epi64(0xFF, *from[slot])
                        : _mm512_or_si512(_mm512_maskz_cvtepu32_epi64(0xFF, x0),
                                          _mm512_maskz_slli_epi64(
                                              0xFF, _mm512_maskz_cvtepu32_epi64(0xFF, x1), 32));
            }
            turnLanes(part);
            for (int l = 0; l < 8; l++)
                _mm512_storeu_si512(reinterpret_cast<char*>(&out.rows[l]) +
                                        offsetof(triangleRows, ex) + 64 * half,
                                    part[l]);
        }
    }
    alignas(32) int32_t left[8], right[8], top[8], bottom[8], boxTop[8], boxBottom[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(left), x0);
    _mm256_store_si256(reinterpret_cast<__m256i*>(top), r0);
    _mm256_store_si256(reinterpret_cast<__m256i*>(bottom), r1);
    if (pixelLanes && (draw & ~covered) == 0) {
        // (every triangle drawn goes to shadedPixelLanes, which reads only these of the box)
        for (int l = 0; l < 8; l++) {
            triangleRows& t = out.rows[l];
            t.x0 = left[l];
            t.firstRow = top[l];
            t.lastRow = bottom[l];
        }
    } else {
        _mm256_store_si256(reinterpret_cast<__m256i*>(right), x1);
        _mm256_store_si256(reinterpret_cast<__m256i*>(boxTop), y0);
        _mm256_store_si256(reinterpret_cast<__m256i*>(boxBottom), y1);
        for (int l = 0; l < 8; l++) {
            triangleRows& t = out.rows[l];
            t.x0 = left[l];
            t.x1 = right[l];
            t.y0 = boxTop[l];
            t.y1 = boxBottom[l];
            t.firstRow = top[l];
            t.lastRow = bottom[l];
            t.runsKnown = ((covered >> l) & 1) != 0;
        }
    }
    if (covered != 0) {
        // the runs turned, each lane's eight rows together (word 8 l + j of four lanes' from
        // word 8 j + l of rows 0 to 3 and 4 to 7; then rows 8 to 15 where there are any)
        alignas(64) static constexpr uint16_t turn[2][32] = {
            {0, 8,  16, 24, 32, 40, 48, 56, 1, 9,  17, 25, 33, 41, 49, 57,
             2, 10, 18, 26, 34, 42, 50, 58, 3, 11, 19, 27, 35, 43, 51, 59},
            {4, 12, 20, 28, 36, 44, 52, 60, 5, 13, 21, 29, 37, 45, 53, 61,
             6, 14, 22, 30, 38, 46, 54, 62, 7, 15, 23, 31, 39, 47, 55, 63}};
        for (int block = 0; block < 2 && 8 * block < rowsMost; block++) {
            const __m512i upper = _mm512_load_si512(runs[8 * block]),
                          lower = _mm512_load_si512(runs[8 * block + 4]);
            for (int q = 0; q < 2; q++) {
                const __m512i lanes =
                    _mm512_permutex2var_epi16(upper, _mm512_load_si512(turn[q]), lower);
                const __m128i part[4] = {_mm512_maskz_extracti32x4_epi32(0xF, lanes, 0),
                                         _mm512_maskz_extracti32x4_epi32(0xF, lanes, 1),
                                         _mm512_maskz_extracti32x4_epi32(0xF, lanes, 2),
                                         _mm512_maskz_extracti32x4_epi32(0xF, lanes, 3)};
                // (every lane's: those not covered are not read)
                for (int l = 0; l < 4; l++)
                    _mm_storeu_si128(
                        reinterpret_cast<__m128i*>(out.rows[4 * q + l].runBits + 8 * block),
                        part[l]);
            }
        }
    }
    // the planes' sides: from the corners as given, or rounded where those hold less than
    // half the rounded area
    __m512d ax = _mm512_sub_pd(X[1], X[0]), ay = _mm512_sub_pd(Y[1], Y[0]);
    __m512d bx = _mm512_sub_pd(X[2], X[0]), by = _mm512_sub_pd(Y[2], Y[0]);
    __m512d given = _mm512_sub_pd(_mm512_mul_pd(ax, by), _mm512_mul_pd(ay, bx));
    const __mmask8 rounded = static_cast<__mmask8>(
        ~_mm512_cmp_pd_mask(given, _mm512_mul_pd(area, _mm512_set1_pd(1.0 / 512.0)), _CMP_GT_OQ));
    __m512d gx0 = X[0], gy0 = Y[0];
    if (rounded != 0) {
        __m512d gx[3], gy[3];
        for (int k = 0; k < 3; k++) {
            gx[k] = _mm512_mul_pd(_mm512_maskz_cvtepi32_pd(0xFF, XI[k]), sixteenth);
            gy[k] = _mm512_mul_pd(_mm512_maskz_cvtepi32_pd(0xFF, YI[k]), sixteenth);
        }
        gx0 = _mm512_mask_mov_pd(gx0, rounded, gx[0]);
        gy0 = _mm512_mask_mov_pd(gy0, rounded, gy[0]);
        ax = _mm512_mask_sub_pd(ax, rounded, gx[1], gx[0]);
        ay = _mm512_mask_sub_pd(ay, rounded, gy[1], gy[0]);
        bx = _mm512_mask_sub_pd(bx, rounded, gx[2], gx[0]);
        by = _mm512_mask_sub_pd(by, rounded, gy[2], gy[0]);
        given = _mm512_mask_mul_pd(given, rounded, area, _mm512_set1_pd(1.0 / 256.0));
    }
    const __m512d invGiven = _mm512_div_pd(_mm512_set1_pd(1.0), given);
    // the perspective's bend over the triangle (see rasteriseBody)
    const __mmask8 sameQ =
        _mm512_cmp_pd_mask(Q[0], Q[1], _CMP_EQ_OQ) & _mm512_cmp_pd_mask(Q[1], Q[2], _CMP_EQ_OQ);
    const __m512d d1 = _mm512_sub_pd(Q[1], Q[0]), d2 = _mm512_sub_pd(Q[2], Q[0]);
    const __m512d qx =
        _mm512_mul_pd(_mm512_sub_pd(_mm512_mul_pd(d1, by), _mm512_mul_pd(d2, ay)), invGiven);
    const __m512d qy =
        _mm512_mul_pd(_mm512_sub_pd(_mm512_mul_pd(d2, ax), _mm512_mul_pd(d1, bx)), invGiven);
    const __m512d qMin = _mm512_maskz_min_pd(0xFF, _mm512_maskz_min_pd(0xFF, Q[0], Q[1]), Q[2]);
    const __m512d spanX = spanLanes(leastX, mostX), spanY = spanLanes(leastY, mostY);
    const __m512d reach2 = _mm512_add_pd(_mm512_mul_pd(spanX, spanX), _mm512_mul_pd(spanY, spanY));
    const __mmask8 gentle =
        _mm512_cmp_pd_mask(qMin, zero, _CMP_GT_OQ) &
        _mm512_cmp_pd_mask(
            _mm512_mul_pd(_mm512_mul_pd(reach2, reach2),
                          _mm512_add_pd(_mm512_mul_pd(qx, qx), _mm512_mul_pd(qy, qy))),
            _mm512_mul_pd(_mm512_mul_pd(qMin, qMin), sixteenth), _CMP_LE_OQ);
    const __m512d half = _mm512_set1_pd(0.5);
    _mm512_store_pd(out.ax, ax);
    _mm512_store_pd(out.ay, ay);
    _mm512_store_pd(out.bx, bx);
    _mm512_store_pd(out.by, by);
    _mm512_store_pd(out.hx, _mm512_sub_pd(half, gx0));
    _mm512_store_pd(out.hy, _mm512_sub_pd(half, gy0));
    _mm512_store_pd(out.invGiven, invGiven);
    out.swap = swap;
    out.perspective = static_cast<__mmask8>(~(sameQ | gentle));
    out.draw = draw;
    out.inside = inside;
    out.covered = covered;
}

// Eight rows of eight floats turned: float l of row j to float j of row l.
QV27_LANES_TARGET inline void turnFloats(__m256 r[8]) {
    __m256 t[8], s[8];
    for (int i = 0; i < 8; i += 2) {
        t[i] = _mm256_unpacklo_ps(r[i], r[i + 1]);
        t[i + 1] = _mm256_unpackhi_ps(r[i], r[i + 1]);
    }
    for (int i = 0; i < 8; i += 4) {
        s[i] = _mm256_shuffle_ps(t[i], t[i + 2], 0x44);
        s[i + 1] = _mm256_shuffle_ps(t[i], t[i + 2], 0xEE);
        s[i + 2] = _mm256_shuffle_ps(t[i + 1], t[i + 3], 0x44);
        s[i + 3] = _mm256_shuffle_ps(t[i + 1], t[i + 3], 0xEE);
    }
    for (int i = 0; i < 4; i++) {
        r[i] = _mm256_permute2f128_ps(s[i], s[i + 4], 0x20);
        r[i + 4] = _mm256_permute2f128_ps(s[i], s[i + 4], 0x31);
    }
}

// The planes of the first eight values (z, q, r, g, b, a, u, v) of the eight triangles
// setUpLanes set up, one triangle to a lane: each lane the operations of planesRegs for its
// triangle in their order (the colours tinted first where `tint` is given, as the batch tints
// a corner; with perspective the values from r on times the corner's q, or 1 where it is 0),
// so the same values. With `toRows` all eight go into the triangles' rows; without, only the
// values of bit j of `values` are found. With `toLanes` they are left in their lanes too
// (pre.lanes) for shadedPixelLanes, which reads them there: a group wholly for
// it has no turning and no rows to write. Fog's plane is left to each triangle.
QV27_LANES_TARGET inline void planesLanes(const hostRenderVertex* verts, const RwUInt32* indices,
                                          int m, const float* tint, bool toRows, bool toLanes,
                                          unsigned values, laneSetUp& pre) {
    static_assert(offsetof(hostRenderVertex, v) == offsetof(hostRenderVertex, z) + 7 * 4);
    if (toRows)
        values = 0xFF;
    // corner[k][j]: value j of corner k (in the set-up's order) of the eight triangles
    alignas(32) float corner[3][8][8];
    __m256 r[3][8];
    for (int k = 0; k < 3; k++) {
        for (int l = 0; l < 8; l++)
            r[k][l] = _mm256_loadu_ps(&verts[indices[3 * (l < m ? l : 0) + k]].z);
        turnFloats(r[k]);
    }
    // (corners 1 and 2 change places in the lanes of swap)
    const __mmask8 swap = static_cast<__mmask8>(pre.swap);
    for (int j = 0; j < 8; j++) {
        __m256 c[3] = {r[0][j], _mm256_mask_blend_ps(swap, r[1][j], r[2][j]),
                       _mm256_mask_blend_ps(swap, r[2][j], r[1][j])};
        for (int k = 0; k < 3; k++) {
            if (tint != nullptr && j >= 2 && j < 6)
                c[k] = _mm256_mul_ps(c[k], _mm256_set1_ps(tint[j - 2]));
            _mm256_store_ps(corner[k][j], c[k]);
        }
    }
    const __mmask8 perspective = static_cast<__mmask8>(pre.perspective);
    const __m512d ax = _mm512_load_pd(pre.ax), ay = _mm512_load_pd(pre.ay),
                  bx = _mm512_load_pd(pre.bx), by = _mm512_load_pd(pre.by),
                  hx = _mm512_load_pd(pre.hx), hy = _mm512_load_pd(pre.hy),
                  inv = _mm512_load_pd(pre.invGiven), one = _mm512_set1_pd(1.0);
    __m512d weight[3];
    for (int k = 0; k < 3; k++) {
        const __m512d q = _mm512_maskz_cvtps_pd(0xFF, _mm256_load_ps(corner[k][1]));
        weight[k] =
            _mm512_mask_mov_pd(one, _mm512_cmp_pd_mask(q, _mm512_setzero_pd(), _CMP_NEQ_UQ), q);
    }
    __m512i sx[8], sy[8], plane[8];
    for (int j = 0; j < 8; j++) {
        if (((values >> j) & 1) == 0)
            continue;
        __m512d c[3];
        for (int k = 0; k < 3; k++) {
            c[k] = _mm512_maskz_cvtps_pd(0xFF, _mm256_load_ps(corner[k][j]));
            if (j >= 2)
                c[k] = _mm512_mask_mul_pd(c[k], perspective, c[k], weight[k]);
        }
        const __m512d d1 = _mm512_sub_pd(c[1], c[0]), d2 = _mm512_sub_pd(c[2], c[0]);
        const __m512d x =
            _mm512_mul_pd(_mm512_sub_pd(_mm512_mul_pd(d1, by), _mm512_mul_pd(d2, ay)), inv);
        const __m512d y =
            _mm512_mul_pd(_mm512_sub_pd(_mm512_mul_pd(d2, ax), _mm512_mul_pd(d1, bx)), inv);
        const __m512d at =
            _mm512_add_pd(_mm512_add_pd(c[0], _mm512_mul_pd(x, hx)), _mm512_mul_pd(y, hy));
        if (toLanes) {
            _mm512_store_pd(pre.lanes.stepX[j], x);
            _mm512_store_pd(pre.lanes.stepY[j], y);
            _mm512_store_pd(pre.lanes.plane[j], at);
        }
        if (!toRows)
            continue;
        sx[j] = _mm512_castpd_si512(x);
        sy[j] = _mm512_castpd_si512(y);
        plane[j] = _mm512_castpd_si512(at);
    }
    if (!toRows)
        return;
    turnLanes(sx);
    turnLanes(sy);
    turnLanes(plane);
    // (stored in 256-bit halves, as the drawings read them back: see planesRegs)
    for (int l = 0; l < 8; l++) {
        triangleRows& t = pre.rows[l];
        double* const to[3] = {t.stepX, t.stepY, t.plane};
        const __m512i from[3] = {sx[l], sy[l], plane[l]};
        for (int n = 0; n < 3; n++) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to[n]),
                                _mm512_maskz_extracti64x4_epi64(0xF, from[n], 0));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to[n] + 4),
                                _mm512_maskz_extracti64x4_epi64(0xF, from[n], 1));
        }
    }
}

// drawSetUp as a call of its own, for the batch lanes' triangles that do not go to the pixel
// lanes (kept out of the lanes' loop, which its many paths would only make larger).
QV27_RASTER_TARGET __attribute__((noinline)) void drawSetUpApart(triangleRows& t,
                                                                const hostRenderVertex* const v[3],
                                                                const float flat[4],
                                                                bool perspective) {
    drawSetUp(t, v, flat, perspective);
}

// eachBatchTriangle's drawing with its inside triangles set up eight at a time in the lanes of
// setUpLanes: the same triangles, in order, the same pixels. What the states decide for every
// triangle is found once for the batch (they do not change while it is drawn): a small
// untextured triangle of the shaded rows whose covered pixels are known goes from its planes
// straight to shadedPixelLanes.
QV27_RASTER_TARGET inline void drawBatchLanes(const hostRenderStates& kit,
                                              const hostRenderVertex* verts, const RwUInt8* fits,
                                              const RwUInt32* indices, size_t count,
                                              const float* tint, triangleFn checked) {
    laneSetUp pre;
    const int W = sColour->width, H = sColour->height;
    const bool fogOn = sStates.fogEnable != 0;
    if (!fogOn) // (fog's planes are left zero without it)
        for (triangleRows& t : pre.rows) {
            _mm_storeu_pd(t.stepX + 8, _mm_setzero_pd());
            _mm_storeu_pd(t.stepY + 8, _mm_setzero_pd());
            _mm_storeu_pd(t.plane + 8, _mm_setzero_pd());
        }
    const drawChoice& choice = chooseDrawing();
    const bool flatShade = sStates.shadeMode == rwSHADEMODEFLAT;
    const bool extras = extrasOn();
    const bool pixelLanes = !extras && choice.span == nullptr && !choice.ctx.fog &&
                            choice.ctx.tex == nullptr && choice.shadedBlend != EXACT_FACTORS &&
                            static_cast<int64_t>(W) * H <= INT32_MAX;
    // the values shadedPixelLanes reads: z, q (its plane with perspective, its corners for the
    // weights), the colours where shaded, alpha with vertex alpha
    const unsigned pixelValues =
        0x3u | (flatShade ? 0u : choice.ctx.vertexAlpha ? 0x3Cu : 0x1Cu);
    // Triangle l's corners, tinted (into `tinted`) where the batch is.
    auto cornersOf = [&](const RwUInt32* group, int l, hostRenderVertex tinted[3],
                         const hostRenderVertex* v[3]) __attribute__((always_inline)) {
        const RwUInt32* const at = group + 3 * l;
        for (int k = 0; k < 3; k++) {
            v[k] = &verts[at[k]];
            if (tint != nullptr) {
                tinted[k] = *v[k];
                tinted[k].r *= tint[0];
                tinted[k].g *= tint[1];
                tinted[k].b *= tint[2];
                tinted[k].a *= tint[3];
                v[k] = &tinted[k];
            }
        }
    };
    // Triangle l, past the guard band, checked and clipped (one call for both loops below).
    auto outside = [&](const RwUInt32* group, int l) __attribute__((noinline)) {
        hostRenderVertex tinted[3];
        const hostRenderVertex* v[3];
        cornersOf(group, l, tinted, v);
        checkTriangle(kit, *v[0], *v[1], *v[2], checked);
    };
    // The group's triangles for the pixel lanes not drawn yet (bit l for lane l), drawn
    // together before any other drawing and at the group's end.
    unsigned waiting = 0;
    float flats[8][4];
    auto drawWaiting = [&]() __attribute__((always_inline)) {
        if (waiting != 0)
            shadedPixelLanes(choice, pre.rows, waiting, flats, pre.perspective, flatShade,
                             pre.lanes);
        waiting = 0;
    };
    for (size_t base = 0; base < count; base += 8) {
        const int m = static_cast<int>(std::min<size_t>(8, count - base));
        const RwUInt32* const group = indices + 3 * base;
        setUpLanes(kit, verts, fits, group, m, W, H, pixelLanes, pre);
        // (every triangle drawn to the pixel lanes: the planes stay in their lanes)
        const bool toRows = !pixelLanes || (pre.draw & ~pre.covered) != 0;
        if (pre.draw != 0)
            planesLanes(verts, group, m, tint, toRows, pixelLanes, pixelValues, pre);
        if (!toRows) {
            // Only the triangles drawn and those past the guard band have anything to do, in
            // their order: the drawn ones before each one past the band go to the pixel lanes
            // together, then it, and so on; a drawn one needs only its flat colour (its corner
            // 0's, tinted).
            for (unsigned drawn = pre.draw; drawn != 0; drawn &= drawn - 1) {
                const int l = std::countr_zero(drawn);
                const hostRenderVertex& a = verts[group[3 * l]];
                const float flat[4] = {a.r, a.g, a.b, a.a};
                for (int k = 0; k < 4; k++)
                    flats[l][k] = tint != nullptr ? flat[k] * tint[k] : flat[k];
            }
            unsigned drawn = pre.draw;
            for (unsigned past = ~pre.inside & ((1u << m) - 1); past != 0; past &= past - 1) {
                const int l = std::countr_zero(past);
                const unsigned before = drawn & ((1u << l) - 1);
                if (before != 0)
                    shadedPixelLanes(choice, pre.rows, before, flats, pre.perspective, flatShade,
                                     pre.lanes);
                drawn &= ~before;
                outside(group, l);
            }
            if (drawn != 0)
                shadedPixelLanes(choice, pre.rows, drawn, flats, pre.perspective, flatShade,
                                 pre.lanes);
            continue;
        }
        for (int l = 0; l < m; l++) {
            if (((pre.inside >> l) & 1) == 0) {
                drawWaiting();
                outside(group, l);
                continue;
            }
            hostRenderVertex tinted[3];
            const hostRenderVertex* c[3];
            cornersOf(group, l, tinted, c);
            if (((pre.draw >> l) & 1) == 0)
                continue;
            triangleRows& t = pre.rows[l];
            const bool swap = ((pre.swap >> l) & 1) != 0;
            const hostRenderVertex* const v[3] = {c[0], swap ? c[2] : c[1], swap ? c[1] : c[2]};
            const bool perspective = (pre.perspective >> l) & 1;
            if (fogOn && perspective)
                fogPlane<true>(t, v, pre.ax[l], pre.ay[l], pre.bx[l], pre.by[l], pre.hx[l],
                               pre.hy[l], pre.invGiven[l]);
            else if (fogOn)
                fogPlane<false>(t, v, pre.ax[l], pre.ay[l], pre.bx[l], pre.by[l], pre.hx[l],
                                pre.hy[l], pre.invGiven[l]);
            if (pixelLanes && t.runsKnown) {
                flats[l][0] = c[0]->r;
                flats[l][1] = c[0]->g;
                flats[l][2] = c[0]->b;
                flats[l][3] = c[0]->a;
                waiting |= 1u << l;
            } else {
                drawWaiting();
                const float flat[4] = {c[0]->r, c[0]->g, c[0]->b, c[0]->a};
                drawSetUpApart(t, v, flat, perspective);
            }
        }
        drawWaiting();
    }
}
#endif

// A batch's triangles drawn now on this thread, as hostRenderTriangles takes them: those inside
// the guard band through rasteriseBody in this one function, the others checked one by one
// (by `checked`).
QV27_RASTER_TARGET void drawBatch(const hostRenderStates& kit, const hostRenderVertex* verts,
                                  const RwUInt8* fits, const RwUInt32* indices, size_t count,
                                  const float* tint, triangleFn checked) {
#if QV27_RASTER_SET >= 2
    if (sWide == WIDE_REGS) {
        drawBatchLanes(kit, verts, fits, indices, count, tint, checked);
        return;
    }
#endif
    eachBatchTriangle(
        kit, verts, fits, indices, count, tint, checked,
        [](const hostRenderVertex& a, const hostRenderVertex& b, const hostRenderVertex& c,
           const float flat[4])
            __attribute__((always_inline)) { rasteriseBody(a, b, c, flat, 0, INT32_MAX); });
}


#if QV27_RASTER_SET >= 2
// The vertex numbers of a group of recorded triangles, whose corners lie one after another.
alignas(64) constexpr RwUInt32 kRecordedIndices[24] = {0,  1,  2,  3,  4,  5,  6,  7,
                                                       8,  9,  10, 11, 12, 13, 14, 15,
                                                       16, 17, 18, 19, 20, 21, 22, 23};

// drawRows with its triangles set up eight at a time in the lanes of setUpLanes, each for its
// own rows: the same triangles, in order, the same pixels as rasteriseBody gives each.
QV27_RASTER_TARGET inline void drawRowsLanes(const hostRenderVertex* verts,
                                             const float (*flats)[4], const int32_t* from,
                                             const int32_t* to, size_t count) {
    laneSetUp pre;
    const int W = sColour->width, H = sColour->height;
    const bool fogOn = sStates.fogEnable != 0;
    if (!fogOn) // (fog's planes are left zero without it)
        for (triangleRows& t : pre.rows) {
            _mm_storeu_pd(t.stepX + 8, _mm_setzero_pd());
            _mm_storeu_pd(t.stepY + 8, _mm_setzero_pd());
            _mm_storeu_pd(t.plane + 8, _mm_setzero_pd());
        }
    const drawChoice& choice = chooseDrawing();
    const bool flatShade = sStates.shadeMode == rwSHADEMODEFLAT;
    const bool pixelLanes = !extrasOn() && choice.span == nullptr && !choice.ctx.fog &&
                            choice.ctx.tex == nullptr && choice.shadedBlend != EXACT_FACTORS &&
                            static_cast<int64_t>(W) * H <= INT32_MAX;
    const unsigned pixelValues =
        0x3u | (flatShade ? 0u : choice.ctx.vertexAlpha ? 0x3Cu : 0x1Cu);
    float laneFlats[8][4];
    unsigned waiting = 0;
    for (size_t base = 0; base < count; base += 8) {
        const int m = static_cast<int>(std::min<size_t>(8, count - base));
        const hostRenderVertex* const group = verts + 3 * base;
        // (lanes from m on repeat the first triangle's rows; they draw nothing)
        alignas(32) int32_t rowsFrom[8], rowsTo[8];
        for (int l = 0; l < 8; l++) {
            rowsFrom[l] = from[base + (l < m ? l : 0)];
            rowsTo[l] = to[base + (l < m ? l : 0)];
        }
        setUpLanes(sStates, group, nullptr, kRecordedIndices, m, W, H, pixelLanes, pre, rowsFrom,
                   rowsTo);
        if (pre.draw == 0)
            continue;
        for (unsigned drawn = pre.draw; drawn != 0; drawn &= drawn - 1) {
            const int l = std::countr_zero(drawn);
            std::memcpy(laneFlats[l], flats[base + l], sizeof laneFlats[l]);
        }
        const bool toRows = !pixelLanes || (pre.draw & ~pre.covered) != 0;
        planesLanes(group, kRecordedIndices, m, nullptr, toRows, pixelLanes, pixelValues, pre);
        if (!toRows) {
            // (every triangle drawn goes to the pixel lanes)
            shadedPixelLanes(choice, pre.rows, pre.draw, laneFlats, pre.perspective, flatShade,
                             pre.lanes);
            continue;
        }
        for (unsigned drawn = pre.draw; drawn != 0; drawn &= drawn - 1) {
            const int l = std::countr_zero(drawn);
            triangleRows& t = pre.rows[l];
            const hostRenderVertex* const c = group + 3 * l;
            const bool swap = ((pre.swap >> l) & 1) != 0;
            const hostRenderVertex* const v[3] = {c, swap ? c + 2 : c + 1, swap ? c + 1 : c + 2};
            const bool perspective = (pre.perspective >> l) & 1;
            if (fogOn && perspective)
                fogPlane<true>(t, v, pre.ax[l], pre.ay[l], pre.bx[l], pre.by[l], pre.hx[l],
                               pre.hy[l], pre.invGiven[l]);
            else if (fogOn)
                fogPlane<false>(t, v, pre.ax[l], pre.ay[l], pre.bx[l], pre.by[l], pre.hx[l],
                                pre.hy[l], pre.invGiven[l]);
            if (pixelLanes && t.runsKnown) {
                waiting |= 1u << l;
            } else {
                if (waiting != 0)
                    shadedPixelLanes(choice, pre.rows, waiting, laneFlats, pre.perspective,
                                     flatShade, pre.lanes);
                waiting = 0;
                drawSetUpApart(t, v, laneFlats[l], perspective);
            }
        }
        if (waiting != 0)
            shadedPixelLanes(choice, pre.rows, waiting, laneFlats, pre.perspective, flatShade,
                             pre.lanes);
        waiting = 0;
    }
}
#endif

// Recorded triangles (three corners each in `verts`, one after another), each drawn with its
// flat colour on its rows from[i] to to[i] only, with this thread's states: as rasterise
// draws each in turn.
QV27_RASTER_TARGET void drawRows(const hostRenderVertex* verts, const float (*flats)[4],
                                 const int32_t* from, const int32_t* to, size_t count) {
#if QV27_RASTER_SET >= 2
    if (sWide == WIDE_REGS) {
        drawRowsLanes(verts, flats, from, to, count);
        return;
    }
#endif
    for (size_t i = 0; i < count; i++)
        rasteriseBody(verts[3 * i], verts[3 * i + 1], verts[3 * i + 2], flats[i], from[i], to[i]);
}

} // namespace

constinit const rasterFns QV27_RASTER_TABLE = {rasterise, drawBatch};
#define QV27_RASTER_JOIN2(a, b) a##b
#define QV27_RASTER_JOIN(a, b) QV27_RASTER_JOIN2(a, b)
constinit const rowsFn QV27_RASTER_JOIN(QV27_RASTER_TABLE, Rows) = drawRows;
#undef QV27_RASTER_JOIN
#undef QV27_RASTER_JOIN2

} // namespace hostRenderDraw
