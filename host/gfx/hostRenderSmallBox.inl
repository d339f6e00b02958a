// Code of host/gfx/hostRender.cpp, included there once for each instruction set that
// QV27_WIDE names, inside the namespace of that set's wide runs: the small triangles (at
// most eight pixels across their box) drawn a row of the box at a time, each row's eight
// pixels in the lanes of one register.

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
                                                      const spanTexture& texture,
                                                      const int64_t planeX[6]) {
    const spanTexture tex = texture;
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
    const __m256d colourBase = _mm256_loadu_pd(t.plane + 2),
                  colourDown = _mm256_loadu_pd(t.stepY + 2);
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
