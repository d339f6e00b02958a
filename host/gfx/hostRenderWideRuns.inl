// Code of the wide runs, included by hostRenderWideSet.inl once for each instruction set
// that QV27_WIDE names: the stepped runs eight pixels at a time.

// The 128-bit halves as one register, lo the first.
QV27_WIDE inline __attribute__((always_inline)) __m256i joinHalves(__m128i lo, __m128i hi) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// A texel pair from texel number i on, the right texel the row's first (rowEnd before it)
// where the pair wraps round the row's end.
inline __attribute__((always_inline)) __m128i texelPair(const RwUInt8* texels, size_t i,
                                                        bool wraps, size_t rowEnd) {
    if (!wraps)
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + i * 4));
    const RwUInt8* right = texels + (i - rowEnd) * 4;
    return _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(loadTexel(texels + i * 4))),
                              _mm_cvtsi32_si128(static_cast<int>(loadTexel(right))));
}

// The bilinear samples of eight pixels whose texel columns xa and rows yr are known, as
// sampleGroupWide gives them. Without EDGES no pair wraps round a row's end and no row is
// the texture's last, so the lower pairs lie a row after the upper ones.
template <bool EDGES>
QV27_WIDE inline __attribute__((always_inline)) void
bilinearWide(const spanTexture& tex, __m256i uNow, __m256i vNow, __m256i xa, __m256i yr,
             __m256i& tex0145, __m256i& tex2367) {
    const __m256i index =
        _mm256_add_epi32(_mm256_sll_epi32(yr, _mm_cvtsi32_si128(tex.wshift)), xa);
    const __m256i low = _mm256_set1_epi32(0xffff), half = _mm256_set1_epi32(128);
    const __m256i w256 = _mm256_set1_epi32(256);
    const __m256i wx = _mm256_srli_epi32(_mm256_add_epi32(_mm256_and_si256(uNow, low), half), 8);
    const __m256i wy = _mm256_srli_epi32(_mm256_add_epi32(_mm256_and_si256(vNow, low), half), 8);
    const __m256i cw = _mm256_or_si256(_mm256_slli_epi32(wx, 16), _mm256_sub_epi32(w256, wx));
    const __m256i fw = _mm256_or_si256(_mm256_slli_epi32(wy, 16), _mm256_sub_epi32(w256, wy));
    size_t ia[8], ib[8];
    texelNumbers(_mm256_castsi256_si128(index), ia);
    texelNumbers(_mm256_extracti128_si256(index, 1), ia + 4);
    const RwUInt8* const texels = tex.pixels;
    const size_t rowDown = static_cast<size_t>(tex.width);
    const size_t rowEnd = static_cast<size_t>(tex.wmask);
    int wraps = 0;
    if constexpr (EDGES) {
        // The lower pairs a row on, the last row's wrapping to the first (the texel count
        // is a power of two).
        const __m256i lower = _mm256_and_si256(
            _mm256_add_epi32(index, _mm256_set1_epi32(tex.width)),
            _mm256_set1_epi32(static_cast<int>(rowDown * static_cast<size_t>(tex.height) - 1)));
        texelNumbers(_mm256_castsi256_si128(lower), ib);
        texelNumbers(_mm256_extracti128_si256(lower, 1), ib + 4);
        wraps = _mm256_movemask_ps(
            _mm256_castsi256_ps(_mm256_cmpeq_epi32(xa, _mm256_set1_epi32(tex.wmask))));
    }
    const __m256i zero = _mm256_setzero_si256();
    const __m256i flip = _mm256_set1_epi32(static_cast<int>(0x80008000u));
    const __m256i back = _mm256_set1_epi32(32768 * 256 + 32768);
    __m256i out[4];
#define QV27_WIDE_PAIR(j, sel)                                                                     \
    {                                                                                              \
        const bool wrapLo = EDGES && ((wraps >> (j)) & 1);                                         \
        const bool wrapHi = EDGES && ((wraps >> (j + 4)) & 1);                                     \
        const size_t bLo = EDGES ? ib[j] : ia[j] + rowDown;                                        \
        const size_t bHi = EDGES ? ib[j + 4] : ia[j + 4] + rowDown;                                \
        const __m128i lo = _mm_unpacklo_epi8(texelPair(texels, ia[j], wrapLo, rowEnd),             \
                                             texelPair(texels, bLo, wrapLo, rowEnd));              \
        const __m128i hi = _mm_unpacklo_epi8(texelPair(texels, ia[j + 4], wrapHi, rowEnd),         \
                                             texelPair(texels, bHi, wrapHi, rowEnd));              \
        const __m256i ab = joinHalves(lo, hi);                                                     \
        const __m256i f = _mm256_shuffle_epi32(fw, sel), c = _mm256_shuffle_epi32(cw, sel);        \
        const __m256i left = _mm256_madd_epi16(_mm256_unpacklo_epi8(ab, zero), f);                \
        const __m256i right = _mm256_madd_epi16(_mm256_unpackhi_epi8(ab, zero), f);               \
        const __m256i mixed =                                                                      \
            _mm256_xor_si256(_mm256_or_si256(left, _mm256_slli_epi32(right, 16)), flip);           \
        out[j] = _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(mixed, c), back), 16);       \
    }
    QV27_WIDE_PAIR(0, 0x00)
    QV27_WIDE_PAIR(1, 0x55)
    QV27_WIDE_PAIR(2, 0xAA)
    QV27_WIDE_PAIR(3, 0xFF)
#undef QV27_WIDE_PAIR
    tex0145 = _mm256_packs_epi32(out[0], out[1]);
    tex2367 = _mm256_packs_epi32(out[2], out[3]);
}

// The texels of eight pixels at texel coordinates (16.16, lanes 0 to 7), as sampleGroup
// gives them for the two halves: pixels 0, 1, 4 and 5 in tex0145, 2, 3, 6 and 7 in tex2367.
template <int TEX>
QV27_WIDE inline __attribute__((always_inline)) void
sampleGroupWide(const spanTexture& tex, __m256i uNow, __m256i vNow, const int16_t* line,
                __m256i& tex0145, __m256i& tex2367) {
    const __m128i uLo = _mm256_castsi256_si128(uNow), uHi = _mm256_extracti128_si256(uNow, 1);
    const __m128i vLo = _mm256_castsi256_si128(vNow), vHi = _mm256_extracti128_si256(vNow, 1);
    if (TEX == TEX_POINT || line) {
        __m128i a01, a23, b01, b23;
        sampleGroup<TEX>(tex, uLo, vLo, line, a01, a23);
        sampleGroup<TEX>(tex, uHi, vHi, line, b01, b23);
        tex0145 = joinHalves(a01, b01);
        tex2367 = joinHalves(a23, b23);
        return;
    }
    // Bilinear: each pixel's upper texel pair and the pair a row below, read at once, and
    // blended as bilinearPair does, pixel j beside pixel j + 4.
    const __m256i wmask = _mm256_set1_epi32(tex.wmask), hmask = _mm256_set1_epi32(tex.hmask);
    const __m256i xa = _mm256_and_si256(_mm256_srli_epi32(uNow, 16), wmask);
    const __m256i yr = _mm256_and_si256(_mm256_srli_epi32(vNow, 16), hmask);
    const __m256i edge =
        _mm256_or_si256(_mm256_cmpeq_epi32(xa, wmask), _mm256_cmpeq_epi32(yr, hmask));
    if (_mm256_testz_si256(edge, edge))
        bilinearWide<false>(tex, uNow, vNow, xa, yr, tex0145, tex2367);
    else
        bilinearWide<true>(tex, uNow, vNow, xa, yr, tex0145, tex2367);
}

// The 16-bit lanes' (v + 127) / 255, as div255.
QV27_WIDE inline __attribute__((always_inline)) __m256i div255Wide(__m256i v) {
    v = _mm256_add_epi16(v, _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(v, _mm256_srli_epi16(v, 8)), 8);
}

// Eight pixels of a run, all inside it, at depths zp and pixels pp: shadeGroupAt on eight
// lanes. k is the first pixel counted from where t.zRow holds; src0145 and src2367 the
// colours (unused when white over a texture) and tex0145, tex2367 the texels, laid out as
// sampleGroupWide gives them. MASKED: only the lanes inRun marks are inside the run, and
// only their pixels and depths are read and written (a run's last few pixels, which may end
// the target's row).
template <int TEX, int BLEND, bool MASKED = false>
QV27_WIDE inline __attribute__((always_inline)) void
shadeGroupWide(const runTarget& t, float* zp, RwUInt8* pp, double k, __m256i src0145,
               __m256i src2367, bool white, __m256i tex0145, __m256i tex2367,
               __m256i inRun = __m256i{}) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256 zeroF = _mm256_setzero_ps(), oneF = _mm256_set1_ps(1.0f);
    const __m256d zRow = _mm256_set1_pd(t.zRow), zStep = _mm256_set1_pd(t.zStep);
    const bool zRead = t.zTest || t.zWrite;
    const bool alphaAll = t.alphaRange && t.alphaLo == 0 && t.alphaHi == 255;
    __m256i alive = MASKED ? inRun : _mm256_set1_epi32(-1);

    const __m256d kk = _mm256_set1_pd(k);
    const __m256d ka = _mm256_add_pd(kk, _mm256_setr_pd(0.0, 1.0, 2.0, 3.0));
    const __m256d kb = _mm256_add_pd(kk, _mm256_setr_pd(4.0, 5.0, 6.0, 7.0));
    const __m256 z = _mm256_insertf128_ps(
        _mm256_castps128_ps256(_mm256_cvtpd_ps(_mm256_add_pd(zRow, _mm256_mul_pd(zStep, ka)))),
        _mm256_cvtpd_ps(_mm256_add_pd(zRow, _mm256_mul_pd(zStep, kb))), 1);
    // As shadeGroupAt: a NaN and a -0 stay as they are.
    const __m256 depth = _mm256_max_ps(zeroF, _mm256_min_ps(oneF, z));
    const __m256i dst =
        MASKED ? _mm256_maskload_epi32(reinterpret_cast<const int*>(pp), inRun)
               : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pp));
    auto depthStage = [&]() __attribute__((always_inline, target("avx2"))) {
        if (!zRead)
            return;
        const __m256 old = MASKED ? _mm256_maskload_ps(zp, inRun) : _mm256_loadu_ps(zp);
        if (t.zTest)
            alive =
                _mm256_and_si256(alive, _mm256_castps_si256(_mm256_cmp_ps(depth, old, _CMP_LE_OS)));
        if (!t.zWrite)
            return;
        if (MASKED)
            _mm256_maskstore_ps(zp, alive, depth);
        else
            _mm256_storeu_ps(zp, _mm256_blendv_ps(old, depth, _mm256_castsi256_ps(alive)));
    };
    if (t.early) {
        depthStage();
        if (_mm256_testz_si256(alive, alive))
            return;
    }
    if constexpr (TEX != TEX_NONE) {
        if (white) {
            src0145 = tex0145;
            src2367 = tex2367;
        } else {
            src0145 = div255Wide(_mm256_mullo_epi16(src0145, tex0145));
            src2367 = div255Wide(_mm256_mullo_epi16(src2367, tex2367));
        }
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
    if (MASKED)
        _mm256_maskstore_epi32(reinterpret_cast<int*>(pp), alive,
                               _mm256_blendv_epi8(dst, out, write));
    else
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pp), _mm256_blendv_epi8(dst, out, write));
}

// stepRunBody eight pixels at a time, the last few pixels four at a time.
template <int TEX, int BLEND, bool WHITE>
QV27_WIDE __attribute__((noinline)) void
stepRunWide(const runTarget& target, const spanTexture& texture, const simdSteps& s, int from,
            int to, double k, const int32_t col[4], int64_t tu, int64_t tv) {
    // Held here: the stores into the target may alias anything read through a reference.
    const runTarget t = target;
    const spanTexture tex = texture;
    const int groups = (to - from + 1) / 8;
    const uint32_t u0 = static_cast<uint32_t>(tu), v0 = static_cast<uint32_t>(tv);
    const int16_t* line = nullptr;
    if (TEX == TEX_LINEAR && s.vStill && tex.width <= kLineTexels &&
        (to - from + 1) * 4 >= tex.width)
        line = texelLine(tex, v0);

    // Colours for pixels 0 to 3 in the low half and 4 to 7 in the high; texel coordinates
    // of pixels 0 to 7. Every sum wraps at 32 bits as the four-pixel steps do.
    const __m128i col0 = _mm_setr_epi32(col[0], col[1], col[2], col[3]);
    __m256i colour = joinHalves(col0, _mm_add_epi32(col0, s.step4));
    const __m256i step1 = _mm256_broadcastsi128_si256(s.step1);
    const __m256i step2 = _mm256_broadcastsi128_si256(s.step2);
    const __m256i step3 = _mm256_broadcastsi128_si256(s.step3);
    const __m256i step8 = _mm256_broadcastsi128_si256(_mm_add_epi32(s.step4, s.step4));
    __m256i u = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(u0)),
                                 joinHalves(s.uLanes, _mm_add_epi32(s.uLanes, s.u4)));
    __m256i v = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(v0)),
                                 joinHalves(s.vLanes, _mm_add_epi32(s.vLanes, s.v4)));
    const __m256i u8 = _mm256_broadcastsi128_si256(_mm_add_epi32(s.u4, s.u4));
    const __m256i v8 = _mm256_broadcastsi128_si256(_mm_add_epi32(s.v4, s.v4));

    // In pieces of a few groups: first the groups' texels, then their shading.
    constexpr int kGroups = TEX == TEX_LINEAR ? 8 : 1;
    alignas(32) __m256i sampled[kGroups][2];
    const bool zRead = t.zTest || t.zWrite;
    for (int start = 0; start < groups; start += kGroups) {
        const int n = std::min(kGroups, groups - start);
        if constexpr (TEX == TEX_LINEAR) {
            __m256i uAt = u, vAt = v;
            for (int g = 0; g < n; g++) {
                sampleGroupWide<TEX>(tex, uAt, vAt, line, sampled[g][0], sampled[g][1]);
                uAt = _mm256_add_epi32(uAt, u8);
                vAt = _mm256_add_epi32(vAt, v8);
            }
        }
        for (int g = 0; g < n; g++, k += 8.0) {
            const int px = from + 8 * (start + g);
            __m256i src0145 = _mm256_setzero_si256(), src2367 = _mm256_setzero_si256();
            if constexpr (TEX == TEX_NONE || !WHITE) {
                const __m256i c04 = _mm256_srai_epi32(colour, 16);
                const __m256i c15 = _mm256_srai_epi32(_mm256_add_epi32(colour, step1), 16);
                const __m256i c26 = _mm256_srai_epi32(_mm256_add_epi32(colour, step2), 16);
                const __m256i c37 = _mm256_srai_epi32(_mm256_add_epi32(colour, step3), 16);
                // Clamped as the pixel loop clamps (see stepRunPixels).
                const __m256i none = _mm256_setzero_si256(), full = _mm256_set1_epi16(255);
                src0145 = _mm256_min_epi16(_mm256_max_epi16(_mm256_packs_epi32(c04, c15), none), full);
                src2367 = _mm256_min_epi16(_mm256_max_epi16(_mm256_packs_epi32(c26, c37), none), full);
            }
            __m256i tex0145 = src0145, tex2367 = src2367;
            if constexpr (TEX == TEX_LINEAR) {
                tex0145 = sampled[g][0];
                tex2367 = sampled[g][1];
            } else if constexpr (TEX == TEX_POINT) {
                sampleGroupWide<TEX>(tex, u, v, nullptr, tex0145, tex2367);
            }
            colour = _mm256_add_epi32(colour, step8);
            u = _mm256_add_epi32(u, u8);
            v = _mm256_add_epi32(v, v8);
            const size_t index = t.rowIndex + static_cast<size_t>(px);
            shadeGroupWide<TEX, BLEND>(t, zRead ? t.zbuf + index : nullptr, t.pixels + index * 4, k,
                                       src0145, src2367, WHITE, tex0145, tex2367);
        }
    }
    // The rest, four pixels at a time, from where the steps have come to.
    const int rest = from + 8 * groups;
    if (rest <= to) {
        alignas(16) int32_t colRest[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(colRest), _mm256_castsi256_si128(colour));
        const int64_t uRest = static_cast<uint32_t>(_mm256_cvtsi256_si32(u));
        const int64_t vRest = static_cast<uint32_t>(_mm256_cvtsi256_si32(v));
        stepRunBody<TEX, BLEND, WHITE>(t, tex, s, rest, to, k, colRest, uRest, vRest);
    }
}
