// Code of the wide runs, included by hostRenderWideSet.inl once for each instruction set
// that QV27_WIDE names: the small triangles (at most eight pixels across their box) drawn a
// row of the box at a time, each row's eight pixels in the lanes of one register.

// Four planes' values from p on, in two halves: the set-up has just stored them four at a
// time from a multiple of four, and a load across two of its stores would wait for both.
QV27_WIDE inline __attribute__((always_inline)) __m256d loadPlanes(const double* p) {
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p)), _mm_loadu_pd(p + 2), 1);
}

// A triangle whose colour planes change neither across nor down (the same colour at every
// corner, as a model lit by one light gives): drawSmall's sums then give every row the
// colour of its first, found here once as the 16.16 colour a flat triangle draws with.
// False, with flatCol as it was, where some colour changes.
template <int COLOURS>
inline bool oneColour(const triangleRows& t, const int64_t planeX[6], int row, int32_t flatCol[4]) {
    for (int i = 0; i < COLOURS; i++)
        if (t.stepY[2 + i] != 0.0 || planeX[i] != 0 || t.steps[i] != 0)
            return false;
    for (int i = 0; i < COLOURS; i++) {
        const int64_t at = roundFixed((t.plane[2 + i] + t.stepY[2 + i] * static_cast<double>(row)) *
                                      4294967296.0);
        flatCol[i] = static_cast<int32_t>(std::clamp<int64_t>(at >> 16, 0, 255 << 16)) + 0x8000;
    }
    return true;
}

#if !QV27_SMALL_BOX_REGS
// A piece of a row of a small triangle: the four pixels from x on (index in the target),
// those inside the triangle marked in bits, with the 16.16 colours and the texel
// coordinates (wrapping at 32 bits) of pixel x and the row's depth at its pixel 0. A piece
// whose four pixels reach past the target's row is shaded on copies of them.
struct boxPiece {
    __m128i colour;
    uint32_t u, v;
    double zRow;
    int x;
    unsigned bits;
    size_t index;
};

// Two pieces shaded at once, a in the low half of every register and b in the high: each
// lane as smallRunPixels shades its pixel, with shadeGroupWide's operations on pixels 0 to 3
// of a and 0 to 3 of b, so the same pixels. The pixels of a piece outside the triangle are
// written back as they were read. uLanes and vLanes hold the texel coordinates' steps from
// a piece's first pixel to each of its four, in both halves; step1 to step3 the colours'
// steps over one to three pixels.
template <int TEX, int BLEND>
QV27_WIDE inline __attribute__((always_inline)) void
shadePieces(const runTarget& t, const spanTexture& tex, const boxPiece& a, const boxPiece& b,
            __m256i step1, __m256i step2, __m256i step3, __m256i uLanes, __m256i vLanes) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256 zeroF = _mm256_setzero_ps(), oneF = _mm256_set1_ps(1.0f);
    const bool alphaAll = t.alphaRange && t.alphaLo == 0 && t.alphaHi == 255;
    const bool zRead = t.zTest || t.zWrite;
    // Pieces reaching past the row's end, and a missing b, on copies.
    const size_t W = t.rowPixels;
    alignas(32) RwUInt8 pixelCopy[2][16];
    alignas(32) float depthCopy[2][4];
    const size_t nA = std::min<size_t>(4, W - static_cast<size_t>(a.x));
    const size_t nB = b.bits ? std::min<size_t>(4, W - static_cast<size_t>(b.x)) : 0;
    RwUInt8* ppA = t.pixels + a.index * 4;
    RwUInt8* ppB = t.pixels + b.index * 4;
    float* zpA = t.zbuf + a.index;
    float* zpB = t.zbuf + b.index;
    if (nA < 4) {
        std::memcpy(pixelCopy[0], ppA, nA * 4);
        ppA = pixelCopy[0];
        if (zRead)
            std::memcpy(depthCopy[0], zpA, nA * 4);
        zpA = depthCopy[0];
    }
    if (nB < 4) {
        std::memcpy(pixelCopy[1], ppB, nB * 4);
        ppB = pixelCopy[1];
        if (zRead)
            std::memcpy(depthCopy[1], zpB, nB * 4);
        zpB = depthCopy[1];
    }
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i alive = _mm256_srlv_epi32(_mm256_set1_epi32(static_cast<int>(a.bits | b.bits << 4)),
                                      lanes);
    alive = _mm256_cmpeq_epi32(_mm256_and_si256(alive, _mm256_set1_epi32(1)),
                               _mm256_set1_epi32(1));
    const __m256d zStep = _mm256_set1_pd(t.zStep), across = _mm256_setr_pd(0.0, 1.0, 2.0, 3.0);
    const __m256d kA = _mm256_add_pd(_mm256_set1_pd(a.x), across);
    const __m256d kB = _mm256_add_pd(_mm256_set1_pd(b.x), across);
    const __m256 z = _mm256_insertf128_ps(
        _mm256_castps128_ps256(
            _mm256_cvtpd_ps(_mm256_add_pd(_mm256_set1_pd(a.zRow), _mm256_mul_pd(zStep, kA)))),
        _mm256_cvtpd_ps(_mm256_add_pd(_mm256_set1_pd(b.zRow), _mm256_mul_pd(zStep, kB))), 1);
    // As shadeGroupAt: a NaN and a -0 stay as they are.
    const __m256 depth = _mm256_max_ps(zeroF, _mm256_min_ps(oneF, z));
    const __m256i dst =
        joinHalves(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ppA)),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(ppB)));
    auto depthStage = [&]() QV27_WIDE __attribute__((always_inline)) {
        if (!zRead)
            return;
        const __m256 old = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(zpA)),
                                                _mm_loadu_ps(zpB), 1);
        if (t.zTest)
            alive =
                _mm256_and_si256(alive, _mm256_castps_si256(_mm256_cmp_ps(depth, old, _CMP_LE_OS)));
        if (t.zWrite) {
            const __m256 written = _mm256_blendv_ps(old, depth, _mm256_castsi256_ps(alive));
            _mm_storeu_ps(zpA, _mm256_castps256_ps128(written));
            _mm_storeu_ps(zpB, _mm256_extractf128_ps(written, 1));
        }
    };
    auto copyBack = [&] {
        if (nA < 4) {
            std::memcpy(t.pixels + a.index * 4, pixelCopy[0], nA * 4);
            if (zRead)
                std::memcpy(t.zbuf + a.index, depthCopy[0], nA * 4);
        }
        if (nB < 4 && nB > 0) {
            std::memcpy(t.pixels + b.index * 4, pixelCopy[1], nB * 4);
            if (zRead)
                std::memcpy(t.zbuf + b.index, depthCopy[1], nB * 4);
        }
    };
    if (t.early) {
        depthStage();
        if (_mm256_testz_si256(alive, alive)) {
            if (nA < 4 || nB < 4)
                copyBack();
            return;
        }
    }
    // Pixels 0 and 1 of each piece in src0145, 2 and 3 in src2367, as sampleGroupWide lays
    // out the texels.
    const __m256i colour = joinHalves(a.colour, b.colour);
    // Clamped as the pixel loop clamps (see stepRunPixels).
    const __m256i none = _mm256_setzero_si256(), full = _mm256_set1_epi16(255);
    __m256i src0145 = _mm256_min_epi16(
        _mm256_max_epi16(
            _mm256_packs_epi32(_mm256_srai_epi32(colour, 16),
                               _mm256_srai_epi32(_mm256_add_epi32(colour, step1), 16)),
            none),
        full);
    __m256i src2367 = _mm256_min_epi16(
        _mm256_max_epi16(
            _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(colour, step2), 16),
                               _mm256_srai_epi32(_mm256_add_epi32(colour, step3), 16)),
            none),
        full);
    if constexpr (TEX != TEX_NONE) {
        const __m256i u = _mm256_add_epi32(
            joinHalves(_mm_set1_epi32(static_cast<int>(a.u)), _mm_set1_epi32(static_cast<int>(b.u))),
            uLanes);
        const __m256i v = _mm256_add_epi32(
            joinHalves(_mm_set1_epi32(static_cast<int>(a.v)), _mm_set1_epi32(static_cast<int>(b.v))),
            vLanes);
        __m256i tex0145, tex2367;
        sampleGroupWide<TEX>(tex, u, v, nullptr, tex0145, tex2367);
        src0145 = div255Wide(_mm256_mullo_epi16(src0145, tex0145));
        src2367 = div255Wide(_mm256_mullo_epi16(src2367, tex2367));
    } else {
        (void)tex;
        (void)uLanes;
        (void)vLanes;
    }
    const __m256i srcBytes = _mm256_packus_epi16(src0145, src2367);
    const __m256i alpha32 = _mm256_srli_epi32(srcBytes, 24);
    if (t.alphaRange) {
        if (!alphaAll)
            alive = _mm256_andnot_si256(
                _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(t.alphaLo), alpha32),
                                _mm256_cmpgt_epi32(alpha32, _mm256_set1_epi32(t.alphaHi))),
                alive);
    } else {
        alignas(32) int32_t alpha[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(alpha), alpha32);
        const int32_t* m = t.alphaMask;
        alive = _mm256_and_si256(alive, _mm256_setr_epi32(m[alpha[0]], m[alpha[1]], m[alpha[2]],
                                                          m[alpha[3]], m[alpha[4]], m[alpha[5]],
                                                          m[alpha[6]], m[alpha[7]]));
    }
    if (!t.early)
        depthStage();

    __m256i out = srcBytes;
    if (BLEND == spanContext::BLEND_ALPHA) {
        const __m256i opaque = _mm256_cmpeq_epi32(alpha32, _mm256_set1_epi32(255));
        if (_mm256_movemask_epi8(opaque) != -1) {
            const __m256i full = _mm256_set1_epi16(255);
            const __m256i sa0145 =
                _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(src0145, 0xFF), 0xFF);
            const __m256i sa2367 =
                _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(src2367, 0xFF), 0xFF);
            const __m256i d0145 = _mm256_unpacklo_epi8(dst, zero);
            const __m256i d2367 = _mm256_unpackhi_epi8(dst, zero);
            const __m256i o0145 = div255Wide(
                _mm256_add_epi16(_mm256_mullo_epi16(src0145, sa0145),
                                 _mm256_mullo_epi16(d0145, _mm256_sub_epi16(full, sa0145))));
            const __m256i o2367 = div255Wide(
                _mm256_add_epi16(_mm256_mullo_epi16(src2367, sa2367),
                                 _mm256_mullo_epi16(d2367, _mm256_sub_epi16(full, sa2367))));
            out = _mm256_packus_epi16(o0145, o2367);
        }
    }
    // The bytes of the channels not written stay as they are.
    const __m256i write = _mm256_andnot_si256(_mm256_set1_epi32(static_cast<int>(t.keep)), alive);
    const __m256i written = _mm256_blendv_epi8(dst, out, write);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ppA), _mm256_castsi256_si128(written));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ppB), _mm256_extracti128_si256(written, 1));
    if (nA < 4 || nB < 4)
        copyBack();
}

// drawSmall with the rows' pixels in the lanes of registers: the rows found and their
// values rounded from the planes at their first pixel as drawSmall does, each run cut into
// pieces of four pixels from its first, two pieces shaded at once, and each lane's values
// stepped from the run's first pixel in the same 32-bit sums (the texel coordinates wrap
// at 32 bits, which keeps their texel numbers and fractions for textures up to 65536
// texels).
// DOUBLES: every value the rows' sums reach lies below 2^52 (see drawAffine), so each
// row's starting values are found in double lanes, exactly the integers the 64-bit sums
// give.
template <int TEX, int BLEND, bool VALPHA, bool DOUBLES>
QV27_WIDE __attribute__((noinline)) void drawSmallBox(const spanContext& c, const triangleRows& t,
                                                      const int64_t planeX[6]) {
    // The texture's fields read from the raster, not from a copy its caller has just
    // written, whose stores a wide load could not take over.
    spanTexture tex{};
    if (c.tex)
        tex = {c.tex->pixels, c.tex->width, c.tex->height,
               c.wmask,       c.hmask,      std::countr_zero(static_cast<unsigned>(c.tex->width))};
    const double texW = TEX != TEX_NONE ? tex.width : 0.0,
                 texH = TEX != TEX_NONE ? tex.height : 0.0;
    const double texBias = TEX == TEX_LINEAR ? 0.5 : 0.0;
    const size_t W = static_cast<size_t>(sColour->width);
    int firstRow = t.firstRow, lastRow = t.lastRow;
    {
        const int64_t top = std::min({t.oy[0], t.oy[1], t.oy[2]});
        const int64_t bottom = std::max({t.oy[0], t.oy[1], t.oy[2]});
        if (static_cast<int64_t>(firstRow) * 16 + 8 < top)
            firstRow++;
        if (static_cast<int64_t>(lastRow) * 16 + 8 > bottom)
            lastRow--;
    }
    // Edge i's value less its bias at the centres of pixels x0 to x0 + 7 of the first row,
    // and its change a row.
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i over[3], down[3];
    {
        const int64_t sy = static_cast<int64_t>(firstRow) * 16 + 8;
        const int64_t sx = static_cast<int64_t>(t.x0) * 16 + 8;
        for (int i = 0; i < 3; i++) {
            const int64_t w = t.ex[i] * (sy - t.oy[i]) - t.ey[i] * (sx - t.ox[i]) - t.bias[i];
            const int32_t s = static_cast<int32_t>(-t.ey[i] * 16);
            over[i] = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(w)),
                                       _mm256_mullo_epi32(lanes, _mm256_set1_epi32(s)));
            down[i] = _mm256_set1_epi32(static_cast<int32_t>(t.ex[i] * 16));
        }
    }
    const unsigned box = (2u << (t.x1 - t.x0)) - 1;
    __m128d base[3], planeDown[3], size[3], bias[3];
    for (int i = 0; i < 3; i++) {
        base[i] = _mm_loadu_pd(t.plane + 2 + 2 * i);
        planeDown[i] = _mm_loadu_pd(t.stepY + 2 + 2 * i);
        size[i] = i == 2 ? _mm_setr_pd(texW, texH) : _mm_set1_pd(1.0);
        bias[i] = i == 2 ? _mm_set1_pd(texBias) : _mm_setzero_pd();
    }
    const __m128d scale = _mm_set1_pd(4294967296.0);
    bool flat = t.flatSrc != nullptr;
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
    if (!flat)
        flat = oneColour<COLOURS>(t, planeX, firstRow, flatCol);
    // The colours' steps over one to four pixels.
    const __m128i step = _mm_setr_epi32(colStep[0], colStep[1], colStep[2], colStep[3]);
    const __m256i step1 = _mm256_broadcastsi128_si256(step);
    const __m256i step2 = _mm256_add_epi32(step1, step1);
    const __m256i step3 = _mm256_add_epi32(step2, step1);
    const __m128i step4 = _mm256_castsi256_si128(_mm256_add_epi32(step2, step2));
    // The texel coordinates' steps from a piece's first pixel to each of its four.
    const uint32_t tuStep = static_cast<uint32_t>(t.steps[4]),
                   tvStep = static_cast<uint32_t>(t.steps[5]);
    const __m256i four = _mm256_setr_epi32(0, 1, 2, 3, 0, 1, 2, 3);
    const __m256i uLanes = _mm256_mullo_epi32(four, _mm256_set1_epi32(static_cast<int>(tuStep)));
    const __m256i vLanes = _mm256_mullo_epi32(four, _mm256_set1_epi32(static_cast<int>(tvStep)));
    // The same in double lanes: r g b a, then u v.
    const __m256d colourBase = loadPlanes(t.plane + 2), colourDown = loadPlanes(t.stepY + 2);
    const __m256d colourAcross =
        _mm256_setr_pd(static_cast<double>(planeX[0]), static_cast<double>(planeX[1]),
                       static_cast<double>(planeX[2]), static_cast<double>(planeX[3]));
    const __m128d texelAcross =
        _mm_setr_pd(static_cast<double>(planeX[4]), static_cast<double>(planeX[5]));
    runTarget target = makeTarget(c, tex, 0, 0.0, t.stepX[0]);
    const double zBase = t.plane[0], zDown = t.stepY[0];
    // A piece waits for a second to be shaded with it; the last one left alone is shaded
    // beside none.
    boxPiece waiting{}, piece{};
    bool waits = false;
    auto add = [&]() QV27_WIDE __attribute__((always_inline)) {
        if (!waits) {
            waiting = piece;
            waits = true;
            return;
        }
        shadePieces<TEX, BLEND>(target, tex, waiting, piece, step1, step2, step3, uLanes,
                                vLanes);
        waits = false;
    };
    const __m256i outside = _mm256_set1_epi32(-1);
    for (int py = firstRow; py <= lastRow; py++) {
        const __m256i in = _mm256_and_si256(
            _mm256_and_si256(_mm256_cmpgt_epi32(over[0], outside),
                             _mm256_cmpgt_epi32(over[1], outside)),
            _mm256_cmpgt_epi32(over[2], outside));
        const unsigned bits =
            static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(in))) & box;
        for (int i = 0; i < 3; i++)
            over[i] = _mm256_add_epi32(over[i], down[i]);
        if (!bits)
            continue;
        const int first = std::countr_zero(bits);
        const int64_t across = t.x0 + first;
        const __m128d y = _mm_set1_pd(py);
        if constexpr (DOUBLES) {
            // drawSmall's sums: each value rounded to the nearest whole number (ties to
            // even), the step across added, then divided by 2^16 rounding down; a colour
            // then kept to 0 to 255, a texel coordinate to its low 32 bits.
            const __m256d x = _mm256_set1_pd(static_cast<double>(across));
            if (flat) {
                piece.colour = _mm_setr_epi32(flatCol[0], flatCol[1], flatCol[2], flatCol[3]);
            } else {
                const __m256d at = _mm256_round_pd(
                    _mm256_mul_pd(_mm256_add_pd(colourBase,
                                                _mm256_mul_pd(colourDown, _mm256_set1_pd(py))),
                                  _mm256_set1_pd(4294967296.0)),
                    _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
                const __m256d sum = _mm256_floor_pd(_mm256_mul_pd(
                    _mm256_add_pd(at, _mm256_mul_pd(colourAcross, x)), _mm256_set1_pd(0x1p-16)));
                const __m256d kept = _mm256_min_pd(_mm256_max_pd(sum, _mm256_setzero_pd()),
                                                   _mm256_set1_pd(255.0 * 65536.0));
                piece.colour = _mm256_cvtpd_epi32(_mm256_add_pd(kept, _mm256_set1_pd(32768.0)));
                if (!VALPHA)
                    piece.colour = _mm_insert_epi32(piece.colour, flatCol[3], 3);
            }
            piece.u = piece.v = 0;
            if constexpr (TEX != TEX_NONE) {
                const __m128d at = _mm_round_pd(
                    _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(_mm_add_pd(base[2], _mm_mul_pd(planeDown[2], y)),
                                                     size[2]),
                                          bias[2]),
                               scale),
                    _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
                const __m128d sum = _mm_floor_pd(
                    _mm_mul_pd(_mm_add_pd(at, _mm_mul_pd(texelAcross, _mm256_castpd256_pd128(x))),
                               _mm_set1_pd(0x1p-16)));
                // The low 32 bits, 0 to 2^32 - 1, then as a signed 32-bit number.
                const __m128d whole = _mm_set1_pd(4294967296.0);
                __m128d low = _mm_sub_pd(
                    sum, _mm_mul_pd(_mm_floor_pd(_mm_mul_pd(sum, _mm_set1_pd(0x1p-32))), whole));
                low = _mm_sub_pd(low,
                                 _mm_and_pd(_mm_cmpge_pd(low, _mm_set1_pd(2147483648.0)), whole));
                const __m128i uv = _mm_cvtpd_epi32(low);
                piece.u = static_cast<uint32_t>(_mm_cvtsi128_si32(uv));
                piece.v = static_cast<uint32_t>(_mm_extract_epi32(uv, 1));
            }
        }
        int64_t at[6] = {};
        for (int i = 0; i < 3 && !DOUBLES; i++) {
            if ((i < 2 && flat) || (i == 2 && TEX == TEX_NONE))
                continue; // not used
            const __m128d fixed = _mm_mul_pd(
                _mm_sub_pd(_mm_mul_pd(_mm_add_pd(base[i], _mm_mul_pd(planeDown[i], y)), size[i]),
                           bias[i]),
                scale);
            at[2 * i] = roundFixed(_mm_cvtsd_f64(fixed));
            at[2 * i + 1] = roundFixed(_mm_cvtsd_f64(_mm_unpackhi_pd(fixed, fixed)));
        }
        if constexpr (!DOUBLES) {
            int32_t col[4] = {flatCol[0], flatCol[1], flatCol[2], flatCol[3]};
            if (!flat)
                for (int i = 0; i < COLOURS; i++)
                    col[i] = static_cast<int32_t>(std::clamp<int64_t>(
                                 (at[i] + planeX[i] * across) >> 16, 0, 255 << 16)) +
                             0x8000;
            piece.colour = _mm_setr_epi32(col[0], col[1], col[2], col[3]);
            piece.u = piece.v = 0;
            if (TEX != TEX_NONE) {
                piece.u = static_cast<uint32_t>((at[4] + planeX[4] * across) >> 16);
                piece.v = static_cast<uint32_t>((at[5] + planeX[5] * across) >> 16);
            }
        }
        piece.zRow = zBase + zDown * static_cast<double>(py);
        piece.x = static_cast<int>(across);
        piece.index = W * static_cast<size_t>(py) + static_cast<size_t>(across);
        const unsigned run = bits >> first;
        piece.bits = run & 15;
        add();
        if (run > 15) { // the run's pixels from its fifth on
            piece.colour = _mm_add_epi32(piece.colour, step4);
            piece.u += 4 * tuStep;
            piece.v += 4 * tvStep;
            piece.x += 4;
            piece.index += 4;
            piece.bits = run >> 4;
            add();
        }
    }
    if (waits) {
        piece = waiting;
        piece.bits = 0;
        add();
    }
}
#endif

#if QV27_SMALL_BOX_REGS
// The compiler's own 512-bit conversions start from a register they leave undefined on
// purpose, which its warnings take for a value used before it is set.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// The 256-bit halves as one register, lo the first.
QV27_WIDE inline __attribute__((always_inline)) __m512i joinQuarters(__m256i lo, __m256i hi) {
    return _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1);
}

QV27_WIDE inline __attribute__((always_inline)) __m512 joinQuarters(__m256 lo, __m256 hi) {
    return _mm512_castpd_ps(
        _mm512_insertf64x4(_mm512_castps_pd(_mm512_castps256_ps512(lo)), _mm256_castps_pd(hi), 1));
}

// The 16-bit lanes' (v + 127) / 255, as div255.
QV27_WIDE inline __attribute__((always_inline)) __m512i div255Regs(__m512i v) {
    v = _mm512_add_epi16(v, _mm512_set1_epi16(128));
    return _mm512_srli_epi16(_mm512_add_epi16(v, _mm512_srli_epi16(v, 8)), 8);
}

// drawSmall with the 512-bit instruction set's sixteen lanes: each row's run cut into
// pieces of four pixels from its first, as the 256-bit build cuts it, and four pieces
// shaded at once, piece p in the 128 bits p of every register (its pixel j in lane 4p + j).
// The rows' starting values are rounded by drawSmall's sums for up to eight rows at once,
// a row in each double lane (DOUBLES, see the 256-bit build) or a row at a time in 64-bit
// integers; a lane's values are stepped from its row's first pixel in the same 32-bit
// sums. The texels are gathered lane by lane, and the pixels and depths are read and
// written through masks of the lanes inside the triangle, so a piece reaching past the
// row's end touches nothing there, and a pixel left out keeps its bytes.
template <int TEX, int BLEND, bool VALPHA, bool DOUBLES>
QV27_WIDE inline __attribute__((always_inline)) void drawSmallBox(const spanContext& c, const triangleRows& t,
                                                      const int64_t planeX[6]) {
    // The texture's fields read from the raster, not from a copy its caller has just
    // written, whose stores a wide load could not take over.
    spanTexture tex{};
    if (c.tex)
        tex = {c.tex->pixels, c.tex->width, c.tex->height,
               c.wmask,       c.hmask,      std::countr_zero(static_cast<unsigned>(c.tex->width))};
    const double texW = TEX != TEX_NONE ? tex.width : 0.0,
                 texH = TEX != TEX_NONE ? tex.height : 0.0;
    const double texBias = TEX == TEX_LINEAR ? 0.5 : 0.0;
    const size_t W = static_cast<size_t>(sColour->width);
    int firstRow = t.firstRow, lastRow = t.lastRow;
    {
        const int64_t top = std::min({t.oy[0], t.oy[1], t.oy[2]});
        const int64_t bottom = std::max({t.oy[0], t.oy[1], t.oy[2]});
        if (static_cast<int64_t>(firstRow) * 16 + 8 < top)
            firstRow++;
        if (static_cast<int64_t>(lastRow) * 16 + 8 > bottom)
            lastRow--;
    }
    // Edge i's value less its bias at the centres of pixels x0 to x0 + 7 of the first row,
    // and its change a row.
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i over[3], down[3];
    {
        const int64_t sy = static_cast<int64_t>(firstRow) * 16 + 8;
        const int64_t sx = static_cast<int64_t>(t.x0) * 16 + 8;
        for (int i = 0; i < 3; i++) {
            const int64_t w = t.ex[i] * (sy - t.oy[i]) - t.ey[i] * (sx - t.ox[i]) - t.bias[i];
            const int32_t s = static_cast<int32_t>(-t.ey[i] * 16);
            over[i] = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(w)),
                                       _mm256_mullo_epi32(lanes, _mm256_set1_epi32(s)));
            down[i] = _mm256_set1_epi32(static_cast<int32_t>(t.ex[i] * 16));
        }
    }
    const unsigned box = (2u << (t.x1 - t.x0)) - 1;
    bool flat = t.flatSrc != nullptr;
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
    if (!flat)
        flat = oneColour<COLOURS>(t, planeX, firstRow, flatCol);
    // The colours' steps over one to four pixels, in every piece.
    const __m512i step1 =
        _mm512_broadcast_i32x4(_mm_setr_epi32(colStep[0], colStep[1], colStep[2], colStep[3]));
    const __m512i step2 = _mm512_add_epi32(step1, step1);
    const __m512i step3 = _mm512_add_epi32(step2, step1);
    const __m512i step4 = _mm512_add_epi32(step2, step2);
    // The texel coordinates' steps over 0 to 7 pixels (wrapping at 32 bits).
    const __m512i upTo15 =
        _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i uSteps = _mm512_mullo_epi32(upTo15, _mm512_set1_epi32(static_cast<int>(t.steps[4])));
    const __m512i vSteps = _mm512_mullo_epi32(upTo15, _mm512_set1_epi32(static_cast<int>(t.steps[5])));
    // A lane's pixel in its piece, and each piece's lanes the same number.
    const __m512i pixelOf = _mm512_setr_epi32(0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3);
    const __m512d upTo7 = _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7);
    // Where row r's colours sit in the two registers the rows' colours are turned into.
    const __m512i rowSlot = _mm512_setr_epi32(0, 8, 16, 24, 4, 12, 20, 28, 0, 0, 0, 0, 0, 0, 0, 0);

    const runTarget target = makeTarget(c, tex, 0, 0.0, t.stepX[0]);
    RwUInt8* const pixels = target.pixels;
    float* const zbuf = target.zbuf;
    const bool zTest = target.zTest, zWrite = target.zWrite, zRead = zTest || zWrite;
    const bool early = target.early;
    const bool alphaRange = target.alphaRange;
    const bool alphaAll = alphaRange && target.alphaLo == 0 && target.alphaHi == 255;
    const __m512i alphaLo = _mm512_set1_epi32(target.alphaLo),
                  alphaHi = _mm512_set1_epi32(target.alphaHi);
    const int32_t* const alphaMask = target.alphaMask;
    // The bytes of the channels written, in every pixel.
    const __m512i written = _mm512_set1_epi32(static_cast<int>(~target.keep));
    const __m512d zStep = _mm512_set1_pd(t.stepX[0]);
    const double zBase = t.plane[0], zDown = t.stepY[0];
    const __m512 zeroF = _mm512_setzero_ps(), oneF = _mm512_set1_ps(1.0f);
    const __m512i zero = _mm512_setzero_si512();
    const __m512i wmask = _mm512_set1_epi32(tex.wmask), hmask = _mm512_set1_epi32(tex.hmask);
    const __m128i wshift = _mm_cvtsi32_si128(tex.wshift);
    // A flat colour's channels as every lane shades them, clamped as the pixel loop clamps;
    // white (each 255) modulates a texel to itself.
    const __m512i flatWhole = _mm512_srai_epi32(
        _mm512_broadcast_i32x4(_mm_setr_epi32(flatCol[0], flatCol[1], flatCol[2], flatCol[3])), 16);
    const __m512i flatSrc = _mm512_min_epi16(
        _mm512_max_epi16(_mm512_packs_epi32(flatWhole, flatWhole), zero), _mm512_set1_epi16(255));
    const bool white =
        flat && _mm512_cmpeq_epi16_mask(flatSrc, _mm512_set1_epi16(255)) == ~uint32_t{0};

    for (int block = firstRow; block <= lastRow; block += 8) {
        // Each row's pixels inside the triangle, and its first.
        const int rows = std::min(8, lastRow - block + 1);
        unsigned rowBits[8];
        int32_t rowFirst[8];
        __m256i first = _mm256_set1_epi32(t.x0);
        __m512i firstOff = zero; // the rows' first pixels less x0, in 64-bit lanes
        unsigned any = 0;
        for (int r = 0; r < rows; r++) {
            const __m256i outside = _mm256_set1_epi32(-1);
            const unsigned bits = _mm256_cmpgt_epi32_mask(over[0], outside) &
                                  _mm256_cmpgt_epi32_mask(over[1], outside) &
                                  _mm256_cmpgt_epi32_mask(over[2], outside) & box;
            for (int i = 0; i < 3; i++)
                over[i] = _mm256_add_epi32(over[i], down[i]);
            rowBits[r] = bits;
            const int off = bits ? std::countr_zero(bits) : 0;
            rowFirst[r] = t.x0 + off;
            first = _mm256_mask_set1_epi32(first, static_cast<__mmask8>(1u << r), rowFirst[r]);
            if constexpr (DOUBLES)
                firstOff = _mm512_mask_set1_epi64(firstOff, static_cast<__mmask8>(1u << r), off);
            any |= bits;
        }
        if (!any)
            continue;
        // The rows' values at their first pixels: the 16.16 colours (red to alpha, then
        // turned so that a row's four lie together), and the texel coordinates.
        const __m512d y = _mm512_add_pd(_mm512_set1_pd(static_cast<double>(block)),
                                        _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7));
        __m256i col[4];
        for (int i = 0; i < 4; i++)
            col[i] = _mm256_set1_epi32(flatCol[i]);
        __m256i rowU = _mm256_setzero_si256(), rowV = _mm256_setzero_si256();
        if constexpr (DOUBLES) {
            // drawSmall's sums: each value rounded to the nearest whole number (ties to
            // even), the step across added, then divided by 2^16 rounding down; a colour
            // then kept to 0 to 255, a texel coordinate to its low 32 bits. The value at
            // the row's first pixel is its value at x0 plus the step over the pixels from
            // x0 to it, both found before the row's first pixel is known; every sum is a
            // whole number below 2^52, so exact.
            const __m512d x0 = _mm512_set1_pd(static_cast<double>(t.x0));
            const __m512d scale = _mm512_set1_pd(4294967296.0), down16 = _mm512_set1_pd(0x1p-16);
            // Added to a value below 2^51 and rounded down, the whole number below it in
            // the low bits of the double.
            const __m512d whole = _mm512_set1_pd(0x1.8p52);
            constexpr int ROUND = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
            constexpr int DOWN = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC;
            auto atFirst = [&](__m512d at, int i) QV27_WIDE __attribute__((always_inline)) {
                const __m512d perX = _mm512_set1_pd(static_cast<double>(planeX[i]));
                return _mm512_add_pd(_mm512_add_pd(at, _mm512_mul_pd(perX, x0)),
                                     _mm512_permutexvar_pd(firstOff, _mm512_mul_pd(perX, upTo7)));
            };
            for (int i = 0; i < COLOURS && !flat; i++) {
                const __m512d at = _mm512_roundscale_pd(
                    _mm512_mul_pd(_mm512_add_pd(_mm512_set1_pd(t.plane[2 + i]),
                                                _mm512_mul_pd(_mm512_set1_pd(t.stepY[2 + i]), y)),
                                  scale),
                    ROUND);
                const __m512d sum = _mm512_sub_pd(
                    _mm512_fmadd_round_pd(atFirst(at, i), down16, whole, DOWN), whole);
                const __m512d kept = _mm512_min_pd(_mm512_max_pd(sum, _mm512_setzero_pd()),
                                                   _mm512_set1_pd(255.0 * 65536.0));
                col[i] = _mm512_cvtpd_epi32(_mm512_add_pd(kept, _mm512_set1_pd(32768.0)));
            }
            if constexpr (TEX != TEX_NONE) {
                __m256i uv[2];
                for (int i = 0; i < 2; i++) {
                    const __m512d at = _mm512_roundscale_pd(
                        _mm512_mul_pd(
                            _mm512_sub_pd(
                                _mm512_mul_pd(
                                    _mm512_add_pd(_mm512_set1_pd(t.plane[6 + i]),
                                                  _mm512_mul_pd(_mm512_set1_pd(t.stepY[6 + i]), y)),
                                    _mm512_set1_pd(i ? texH : texW)),
                                _mm512_set1_pd(texBias)),
                            scale),
                        ROUND);
                    // The low 32 bits of the whole number.
                    uv[i] = _mm512_cvtepi64_epi32(_mm512_castpd_si512(
                        _mm512_fmadd_round_pd(atFirst(at, 4 + i), down16, whole, DOWN)));
                }
                rowU = uv[0];
                rowV = uv[1];
            }
        } else {
            // drawSmall's sums in 64-bit integers, a row at a time.
            alignas(32) int32_t rowCol[4][8] = {}, rowUs[8] = {}, rowVs[8] = {};
            for (int r = 0; r < rows; r++) {
                if (!rowBits[r])
                    continue;
                const double py = static_cast<double>(block + r);
                const int64_t across = rowFirst[r];
                for (int i = 0; i < COLOURS && !flat; i++) {
                    const int64_t at = roundFixed((t.plane[2 + i] + t.stepY[2 + i] * py) * 4294967296.0);
                    rowCol[i][r] = static_cast<int32_t>(std::clamp<int64_t>(
                                       (at + planeX[i] * across) >> 16, 0, 255 << 16)) +
                                   0x8000;
                }
                if constexpr (TEX != TEX_NONE) {
                    const int64_t atU = roundFixed(
                        ((t.plane[6] + t.stepY[6] * py) * texW - texBias) * 4294967296.0);
                    const int64_t atV = roundFixed(
                        ((t.plane[7] + t.stepY[7] * py) * texH - texBias) * 4294967296.0);
                    rowUs[r] = static_cast<int32_t>(
                        static_cast<uint32_t>((atU + planeX[4] * across) >> 16));
                    rowVs[r] = static_cast<int32_t>(
                        static_cast<uint32_t>((atV + planeX[5] * across) >> 16));
                }
            }
            for (int i = 0; i < COLOURS && !flat; i++)
                col[i] = _mm256_load_si256(reinterpret_cast<const __m256i*>(rowCol[i]));
            rowU = _mm256_load_si256(reinterpret_cast<const __m256i*>(rowUs));
            rowV = _mm256_load_si256(reinterpret_cast<const __m256i*>(rowVs));
        }
        // Rows 0, 4, 1, 5 in rowsA and 2, 6, 3, 7 in rowsB, each row's four colours in 128
        // bits (see rowSlot).
        __m512i rowsA = zero, rowsB = zero;
        if (!flat) {
            const __m256i rg0 = _mm256_unpacklo_epi32(col[0], col[1]),
                          rg1 = _mm256_unpackhi_epi32(col[0], col[1]);
            const __m256i ba0 = _mm256_unpacklo_epi32(col[2], col[3]),
                          ba1 = _mm256_unpackhi_epi32(col[2], col[3]);
            rowsA = joinQuarters(_mm256_unpacklo_epi64(rg0, ba0), _mm256_unpackhi_epi64(rg0, ba0));
            rowsB = joinQuarters(_mm256_unpacklo_epi64(rg1, ba1), _mm256_unpackhi_epi64(rg1, ba1));
        }
        const __m512i rowFirstX = _mm512_castsi256_si512(first);
        const __m512i rowU16 = _mm512_castsi256_si512(rowU), rowV16 = _mm512_castsi256_si512(rowV);
        const __m512d rowZ = _mm512_add_pd(_mm512_set1_pd(zBase), _mm512_mul_pd(_mm512_set1_pd(zDown), y));

        // The pieces waiting to be shaded: each lane's row in the block, the pieces that
        // are a run's second (from its fifth pixel), the lanes inside the triangle, and
        // each piece's first pixel's index in the target.
        __m512i laneRow = zero;
        unsigned second = 0, inside = 0;
        size_t at[4] = {};
        int pieces = 0;
        auto shade = [&]() QV27_WIDE __attribute__((always_inline)) {
            const __mmask16 secondMask = static_cast<__mmask16>(second);
            // The texels are read for every lane inside the triangle, so that their reads
            // need not wait for the depth test.
            const __mmask16 lanesIn = static_cast<__mmask16>(inside);
            __mmask16 alive = lanesIn;
            // A lane's pixel counted from its row's first pixel.
            const __m512i k = _mm512_mask_add_epi32(pixelOf, secondMask, pixelOf,
                                                    _mm512_set1_epi32(4));
            const __m512i laneX = _mm512_add_epi32(_mm512_permutexvar_epi32(laneRow, rowFirstX), k);
            const __m512 z = joinQuarters(
                _mm512_cvtpd_ps(_mm512_add_pd(
                    _mm512_permutexvar_pd(_mm512_cvtepi32_epi64(_mm512_castsi512_si256(laneRow)),
                                          rowZ),
                    _mm512_mul_pd(zStep, _mm512_cvtepi32_pd(_mm512_castsi512_si256(laneX))))),
                _mm512_cvtpd_ps(_mm512_add_pd(
                    _mm512_permutexvar_pd(
                        _mm512_cvtepi32_epi64(_mm512_extracti64x4_epi64(laneRow, 1)), rowZ),
                    _mm512_mul_pd(zStep,
                                  _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(laneX, 1))))));
            // As shadeGroupAt: a NaN and a -0 stay as they are.
            const __m512 depth = _mm512_max_ps(zeroF, _mm512_min_ps(oneF, z));
            const unsigned in = inside;
            auto depthStage = [&]() QV27_WIDE __attribute__((always_inline)) {
                if (!zRead)
                    return;
                if (zTest) {
                    __m512 old = _mm512_castps128_ps512(
                        _mm_maskz_loadu_ps(static_cast<__mmask8>(in & 15), zbuf + at[0]));
                    old = _mm512_insertf32x4(
                        old, _mm_maskz_loadu_ps(static_cast<__mmask8>(in >> 4 & 15), zbuf + at[1]), 1);
                    old = _mm512_insertf32x4(
                        old, _mm_maskz_loadu_ps(static_cast<__mmask8>(in >> 8 & 15), zbuf + at[2]), 2);
                    old = _mm512_insertf32x4(
                        old, _mm_maskz_loadu_ps(static_cast<__mmask8>(in >> 12), zbuf + at[3]), 3);
                    alive = _mm512_mask_cmp_ps_mask(alive, depth, old, _CMP_LE_OS);
                }
                if (zWrite) {
                    const unsigned w = alive;
                    _mm_mask_storeu_ps(zbuf + at[0], static_cast<__mmask8>(w & 15),
                                       _mm512_castps512_ps128(depth));
                    _mm_mask_storeu_ps(zbuf + at[1], static_cast<__mmask8>(w >> 4 & 15),
                                       _mm512_extractf32x4_ps(depth, 1));
                    _mm_mask_storeu_ps(zbuf + at[2], static_cast<__mmask8>(w >> 8 & 15),
                                       _mm512_extractf32x4_ps(depth, 2));
                    _mm_mask_storeu_ps(zbuf + at[3], static_cast<__mmask8>(w >> 12),
                                       _mm512_extractf32x4_ps(depth, 3));
                }
            };
            if (early) {
                depthStage();
                if (!alive)
                    return;
            }
            // Pixels 0 and 1 of each piece in src01, 2 and 3 in src23, clamped as the pixel
            // loop clamps (see stepRunPixels).
            const __m512i full = _mm512_set1_epi16(255);
            __m512i src01 = flatSrc, src23 = flatSrc;
            if (!flat) {
                __m512i colour = _mm512_permutex2var_epi32(
                    rowsA, _mm512_add_epi32(_mm512_permutexvar_epi32(laneRow, rowSlot), pixelOf),
                    rowsB);
                colour = _mm512_mask_add_epi32(colour, secondMask, colour, step4);
                src01 = _mm512_min_epi16(
                    _mm512_max_epi16(
                        _mm512_packs_epi32(_mm512_srai_epi32(colour, 16),
                                           _mm512_srai_epi32(_mm512_add_epi32(colour, step1), 16)),
                        zero),
                    full);
                src23 = _mm512_min_epi16(
                    _mm512_max_epi16(
                        _mm512_packs_epi32(_mm512_srai_epi32(_mm512_add_epi32(colour, step2), 16),
                                           _mm512_srai_epi32(_mm512_add_epi32(colour, step3), 16)),
                        zero),
                    full);
            }
            if constexpr (TEX != TEX_NONE) {
                const __m512i u = _mm512_add_epi32(_mm512_permutexvar_epi32(laneRow, rowU16),
                                                   _mm512_permutexvar_epi32(k, uSteps));
                const __m512i v = _mm512_add_epi32(_mm512_permutexvar_epi32(laneRow, rowV16),
                                                   _mm512_permutexvar_epi32(k, vSteps));
                const __m512i xa = _mm512_and_si512(_mm512_srli_epi32(u, 16), wmask);
                const __m512i yr = _mm512_and_si512(_mm512_srli_epi32(v, 16), hmask);
                const __m512i ya = _mm512_sll_epi32(yr, wshift);
                __m512i tex01, tex23;
                if constexpr (TEX == TEX_POINT) {
                    const __m512i texel = _mm512_mask_i32gather_epi32(
                        zero, lanesIn, _mm512_add_epi32(ya, xa), tex.pixels, 4);
                    tex01 = _mm512_unpacklo_epi8(texel, zero);
                    tex23 = _mm512_unpackhi_epi8(texel, zero);
                } else {
                    // The four texels of each pixel: each texel row's pair read at once, but
                    // where the right column wraps round to the row's first texel, whose
                    // four are read one at a time.
                    const __m512i one = _mm512_set1_epi32(1);
                    const __m512i yb = _mm512_sll_epi32(
                        _mm512_and_si512(_mm512_add_epi32(yr, one), hmask), wshift);
                    const __m512i upper = _mm512_add_epi32(ya, xa), lower = _mm512_add_epi32(yb, xa);
                    const __mmask16 wraps = _mm512_mask_cmpeq_epi32_mask(lanesIn, xa, wmask);
                    const __mmask16 paired = lanesIn & ~wraps;
                    const __mmask8 pairedLo = static_cast<__mmask8>(paired),
                                   pairedHi = static_cast<__mmask8>(paired >> 8);
                    const __m512i a0 = _mm512_mask_i32gather_epi64(
                        zero, pairedLo, _mm512_castsi512_si256(upper), tex.pixels, 4);
                    const __m512i a1 = _mm512_mask_i32gather_epi64(
                        zero, pairedHi, _mm512_extracti64x4_epi64(upper, 1), tex.pixels, 4);
                    const __m512i b0 = _mm512_mask_i32gather_epi64(
                        zero, pairedLo, _mm512_castsi512_si256(lower), tex.pixels, 4);
                    const __m512i b1 = _mm512_mask_i32gather_epi64(
                        zero, pairedHi, _mm512_extracti64x4_epi64(lower, 1), tex.pixels, 4);
                    const __m512i lefts = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20,
                                                            22, 24, 26, 28, 30);
                    const __m512i rights = _mm512_add_epi32(lefts, one);
                    __m512i t00 = _mm512_permutex2var_epi32(a0, lefts, a1);
                    __m512i t10 = _mm512_permutex2var_epi32(a0, rights, a1);
                    __m512i t01 = _mm512_permutex2var_epi32(b0, lefts, b1);
                    __m512i t11 = _mm512_permutex2var_epi32(b0, rights, b1);
                    if (wraps) {
                        alignas(64) int32_t up[16], dn[16];
                        _mm512_store_si512(up, upper);
                        _mm512_store_si512(dn, lower);
                        const int32_t rowMask = ~tex.wmask;
                        auto texel = [&](int32_t i) {
                            return static_cast<int>(
                                loadTexel(tex.pixels + static_cast<size_t>(i) * 4));
                        };
                        for (unsigned w = wraps; w; w &= w - 1) {
                            const int l = std::countr_zero(w);
                            const __mmask16 bit = static_cast<__mmask16>(1u << l);
                            t00 = _mm512_mask_set1_epi32(t00, bit, texel(up[l]));
                            t10 = _mm512_mask_set1_epi32(t10, bit,
                                                         texel(up[l] & rowMask));
                            t01 = _mm512_mask_set1_epi32(t01, bit, texel(dn[l]));
                            t11 = _mm512_mask_set1_epi32(t11, bit,
                                                         texel(dn[l] & rowMask));
                        }
                    }
                    const __m512i low = _mm512_set1_epi32(0xffff), half = _mm512_set1_epi32(128);
                    const __m512i w256 = _mm512_set1_epi32(256);
                    const __m512i wx =
                        _mm512_srli_epi32(_mm512_add_epi32(_mm512_and_si512(u, low), half), 8);
                    const __m512i wy =
                        _mm512_srli_epi32(_mm512_add_epi32(_mm512_and_si512(v, low), half), 8);
                    const __m512i cw =
                        _mm512_or_si512(_mm512_slli_epi32(wx, 16), _mm512_sub_epi32(w256, wx));
                    const __m512i fw =
                        _mm512_or_si512(_mm512_slli_epi32(wy, 16), _mm512_sub_epi32(w256, wy));
                    const __m512i flip = _mm512_set1_epi32(static_cast<int>(0x80008000u));
                    const __m512i back = _mm512_set1_epi32(32768 * 256 + 32768);
                    // Each pixel's left texels above and below side by side, and its right.
                    const __m512i left01 = _mm512_unpacklo_epi8(t00, t01),
                                  left23 = _mm512_unpackhi_epi8(t00, t01);
                    const __m512i right01 = _mm512_unpacklo_epi8(t10, t11),
                                  right23 = _mm512_unpackhi_epi8(t10, t11);
                    auto blend = [&](__m512i l, __m512i r, __m512i f, __m512i cj)
                                     QV27_WIDE __attribute__((always_inline)) {
                        const __m512i lc = _mm512_madd_epi16(l, f), rc = _mm512_madd_epi16(r, f);
                        const __m512i mixed =
                            _mm512_xor_si512(_mm512_or_si512(lc, _mm512_slli_epi32(rc, 16)), flip);
                        return _mm512_srli_epi32(
                            _mm512_add_epi32(_mm512_madd_epi16(mixed, cj), back), 16);
                    };
                    const __m512i p0 = blend(_mm512_unpacklo_epi8(left01, zero),
                                             _mm512_unpacklo_epi8(right01, zero),
                                             _mm512_shuffle_epi32(fw, _MM_PERM_AAAA),
                                             _mm512_shuffle_epi32(cw, _MM_PERM_AAAA));
                    const __m512i p1 = blend(_mm512_unpackhi_epi8(left01, zero),
                                             _mm512_unpackhi_epi8(right01, zero),
                                             _mm512_shuffle_epi32(fw, _MM_PERM_BBBB),
                                             _mm512_shuffle_epi32(cw, _MM_PERM_BBBB));
                    const __m512i p2 = blend(_mm512_unpacklo_epi8(left23, zero),
                                             _mm512_unpacklo_epi8(right23, zero),
                                             _mm512_shuffle_epi32(fw, _MM_PERM_CCCC),
                                             _mm512_shuffle_epi32(cw, _MM_PERM_CCCC));
                    const __m512i p3 = blend(_mm512_unpackhi_epi8(left23, zero),
                                             _mm512_unpackhi_epi8(right23, zero),
                                             _mm512_shuffle_epi32(fw, _MM_PERM_DDDD),
                                             _mm512_shuffle_epi32(cw, _MM_PERM_DDDD));
                    tex01 = _mm512_packs_epi32(p0, p1);
                    tex23 = _mm512_packs_epi32(p2, p3);
                }
                if (white) {
                    src01 = tex01;
                    src23 = tex23;
                } else {
                    src01 = div255Regs(_mm512_mullo_epi16(src01, tex01));
                    src23 = div255Regs(_mm512_mullo_epi16(src23, tex23));
                }
            }
            const __m512i srcBytes = _mm512_packus_epi16(src01, src23);
            const __m512i alpha32 = _mm512_srli_epi32(srcBytes, 24);
            if (alphaRange) {
                if (!alphaAll)
                    alive = _mm512_mask_cmple_epi32_mask(
                        _mm512_mask_cmple_epi32_mask(alive, alphaLo, alpha32), alpha32, alphaHi);
            } else {
                const __m512i pass =
                    _mm512_mask_i32gather_epi32(zero, alive, alpha32, alphaMask, 4);
                alive = _mm512_mask_test_epi32_mask(alive, pass, pass);
            }
            if (!early)
                depthStage();
            if (!alive)
                return;
            // The pixels as they are, where the shading needs them.
            auto dst = [&]() QV27_WIDE __attribute__((always_inline)) {
                __m512i d = _mm512_castsi128_si512(_mm_maskz_loadu_epi32(
                    static_cast<__mmask8>(in & 15), pixels + at[0] * 4));
                d = _mm512_inserti32x4(d,
                                       _mm_maskz_loadu_epi32(static_cast<__mmask8>(in >> 4 & 15),
                                                             pixels + at[1] * 4),
                                       1);
                d = _mm512_inserti32x4(d,
                                       _mm_maskz_loadu_epi32(static_cast<__mmask8>(in >> 8 & 15),
                                                             pixels + at[2] * 4),
                                       2);
                return _mm512_inserti32x4(
                    d, _mm_maskz_loadu_epi32(static_cast<__mmask8>(in >> 12), pixels + at[3] * 4),
                    3);
            };
            __m512i out = srcBytes;
            if (BLEND == spanContext::BLEND_ALPHA &&
                _mm512_mask_cmpneq_epi32_mask(alive, alpha32, _mm512_set1_epi32(255))) {
                const __m512i d = dst();
                const __m512i sa01 =
                    _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(src01, 0xFF), 0xFF);
                const __m512i sa23 =
                    _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(src23, 0xFF), 0xFF);
                const __m512i o01 = div255Regs(_mm512_add_epi16(
                    _mm512_mullo_epi16(src01, sa01),
                    _mm512_mullo_epi16(_mm512_unpacklo_epi8(d, zero), _mm512_sub_epi16(full, sa01))));
                const __m512i o23 = div255Regs(_mm512_add_epi16(
                    _mm512_mullo_epi16(src23, sa23),
                    _mm512_mullo_epi16(_mm512_unpackhi_epi8(d, zero), _mm512_sub_epi16(full, sa23))));
                out = _mm512_packus_epi16(o01, o23);
            }
            // The bytes of the channels not written stay as they are.
            const __m512i bytes = _mm512_maskz_mov_epi32(alive, written);
            const uint64_t write = _cvtmask64_u64(_mm512_test_epi8_mask(bytes, bytes));
            _mm_mask_storeu_epi8(pixels + at[0] * 4, static_cast<__mmask16>(write),
                                 _mm512_castsi512_si128(out));
            _mm_mask_storeu_epi8(pixels + at[1] * 4, static_cast<__mmask16>(write >> 16),
                                 _mm512_extracti32x4_epi32(out, 1));
            _mm_mask_storeu_epi8(pixels + at[2] * 4, static_cast<__mmask16>(write >> 32),
                                 _mm512_extracti32x4_epi32(out, 2));
            _mm_mask_storeu_epi8(pixels + at[3] * 4, static_cast<__mmask16>(write >> 48),
                                 _mm512_extracti32x4_epi32(out, 3));
        };
        auto add = [&](int r, bool isSecond, unsigned bits, size_t index)
                       QV27_WIDE __attribute__((always_inline)) {
            laneRow = _mm512_mask_set1_epi32(laneRow, static_cast<__mmask16>(15u << 4 * pieces), r);
            second |= isSecond ? 15u << 4 * pieces : 0u;
            inside |= bits << 4 * pieces;
            at[pieces] = index;
            if (++pieces == 4) {
                shade();
                pieces = 0;
                second = inside = 0;
                at[0] = at[1] = at[2] = at[3] = 0;
            }
        };
        for (int r = 0; r < rows; r++) {
            const unsigned bits = rowBits[r];
            if (!bits)
                continue;
            const unsigned run = bits >> std::countr_zero(bits);
            const size_t index =
                W * static_cast<size_t>(block + r) + static_cast<size_t>(rowFirst[r]);
            add(r, false, run & 15, index);
            if (run > 15) // the run's pixels from its fifth on
                add(r, true, run >> 4, index + 4);
        }
        if (pieces)
            shade();
    }
}
#pragma GCC diagnostic pop
#endif

// drawAffine for a triangle whose box is at most eight pixels across: drawAffineRows' test
// of a small triangle, its fixed-point planes' range checks and steps across (each plane
// in a vector lane by drawAffineRows' operations in its order), then drawSmallBox. False,
// with nothing drawn, where the triangle is not small or some value could outgrow the
// planes' 62 bits: drawAffineRows then draws it.
template <int TEX, int BLEND, bool VALPHA>
QV27_WIDE __attribute__((noinline)) bool drawSmallAffine(const spanContext& c,
                                                         const triangleRows& t) {
    spanTexture tex{};
    if (c.tex)
        tex = {c.tex->pixels, c.tex->width, c.tex->height,
               c.wmask,       c.hmask,      std::countr_zero(static_cast<unsigned>(c.tex->width))};
    if ((TEX != TEX_NONE && (tex.width > 4096 || tex.height > 4096)) || !smallEdges(t))
        return false;
    const double texW = TEX != TEX_NONE ? tex.width : 0.0,
                 texH = TEX != TEX_NONE ? tex.height : 0.0;
    const double texBias = TEX == TEX_LINEAR ? 0.5 : 0.0;
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d top = _mm256_set1_pd(t.y0), bottom = _mm256_set1_pd(t.y1);
    const __m256d width = _mm256_set1_pd(t.x1 + 1.0);
    const __m256d scale = _mm256_set1_pd(4294967296.0), limit = _mm256_set1_pd(4.0e18),
                  exact = _mm256_set1_pd(0x1p52);
    // r g b a in one register, u v (in texels) in the low half of another.
    alignas(32) double fixedX[8];
    int planes = 0, inDoubles = 0; // the lanes that pass
    for (int i = 0; i < (TEX != TEX_NONE ? 2 : 1); i++) {
        const __m256d size = i ? _mm256_setr_pd(texW, texH, 1.0, 1.0) : _mm256_set1_pd(1.0);
        const __m256d bias = i ? _mm256_set1_pd(texBias) : _mm256_setzero_pd();
        const __m256d plane = i ? _mm256_castpd128_pd256(_mm_loadu_pd(t.plane + 6))
                                : loadPlanes(t.plane + 2);
        const __m256d down = i ? _mm256_castpd128_pd256(_mm_loadu_pd(t.stepY + 6))
                               : loadPlanes(t.stepY + 2);
        const __m256d across = i ? _mm256_castpd128_pd256(_mm_loadu_pd(t.stepX + 6))
                                 : loadPlanes(t.stepX + 2);
        const __m256d atTop = _mm256_andnot_pd(sign, _mm256_add_pd(plane, _mm256_mul_pd(down, top)));
        const __m256d atBottom =
            _mm256_andnot_pd(sign, _mm256_add_pd(plane, _mm256_mul_pd(down, bottom)));
        const __m256d perX = _mm256_mul_pd(across, size);
        // std::max(atTop, atBottom): atTop unless atBottom is the greater.
        const __m256d most = _mm256_mul_pd(
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_max_pd(atBottom, atTop), size), bias),
                          _mm256_mul_pd(_mm256_andnot_pd(sign, perX), width)),
            scale);
        planes |= _mm256_movemask_pd(_mm256_cmp_pd(most, limit, _CMP_LT_OS)) << 4 * i; // NaN fails
        inDoubles |= _mm256_movemask_pd(_mm256_cmp_pd(most, exact, _CMP_LT_OS)) << 4 * i;
        _mm256_store_pd(fixedX + 4 * i, _mm256_mul_pd(perX, scale));
    }
    constexpr int ALL = TEX != TEX_NONE ? 0x3f : 0xf;
    if ((planes & ALL) != ALL)
        return false;
    int64_t planeX[6] = {};
    for (int i = 0; i < (TEX != TEX_NONE ? 6 : 4); i++)
        planeX[i] = roundFixed(fixedX[i]);
    if ((inDoubles & ALL) == ALL)
        drawSmallBox<TEX, BLEND, VALPHA, true>(c, t, planeX);
    else
        drawSmallBox<TEX, BLEND, VALPHA, false>(c, t, planeX);
    return true;
}
