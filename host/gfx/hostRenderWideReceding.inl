// Code of the wide runs, included by hostRenderWideSet.inl once for each instruction set
// that QV27_WIDE names: rows with perspective eight pixels at a time.

// perspectiveRunSimd eight pixels at a time (the same operations on eight lanes), the
// last few pixels four at a time; a group with a pixel that takes the exact pipeline goes
// pixel by pixel.
template <int TEX, int BLEND, bool VALPHA, bool COLOUR>
QV27_WIDE __attribute__((noinline)) void
perspectiveRunWide(const spanContext& c, const spanRow& r, const spanTexture& texIn,
                   const perspectiveRow& pr, const runTarget& targetIn, bool white,
                   const int constSrc[4], int from, int to) {
    // Held here: the stores into the target may alias anything read through a reference.
    const runTarget target = targetIn;
    const spanTexture tex = texIn;
    const __m256 zeroF = _mm256_setzero_ps(), oneF = _mm256_set1_ps(1.0f);
    const __m256 huge = _mm256_set1_ps(1e30f), reach = _mm256_set1_ps(kPerspectiveReach);
    const __m256 sign = _mm256_set1_ps(-0.0f), fixedOne = _mm256_set1_ps(65536.0f);
    const __m256 full = _mm256_set1_ps(255.0f), half = _mm256_set1_ps(0.5f);
    const __m256 q0 = _mm256_set1_ps(pr.q), dq = _mm256_set1_ps(pr.dq);
    const __m256 u0 = _mm256_set1_ps(pr.u), du = _mm256_set1_ps(pr.du);
    const __m256 v0 = _mm256_set1_ps(pr.v), dv = _mm256_set1_ps(pr.dv);
    const __m256 bias = _mm256_set1_ps(pr.bias);
    __m256 c0[4], dc[4];
    for (int i = 0; i < 4; i++) {
        c0[i] = _mm256_set1_ps(pr.c[i]);
        dc[i] = _mm256_set1_ps(pr.dc[i]);
    }
    const __m256i constant = _mm256_setr_epi16(
        static_cast<short>(constSrc[0]), static_cast<short>(constSrc[1]),
        static_cast<short>(constSrc[2]), static_cast<short>(constSrc[3]),
        static_cast<short>(constSrc[0]), static_cast<short>(constSrc[1]),
        static_cast<short>(constSrc[2]), static_cast<short>(constSrc[3]),
        static_cast<short>(constSrc[0]), static_cast<short>(constSrc[1]),
        static_cast<short>(constSrc[2]), static_cast<short>(constSrc[3]),
        static_cast<short>(constSrc[0]), static_cast<short>(constSrc[1]),
        static_cast<short>(constSrc[2]), static_cast<short>(constSrc[3]));
    // The lanes' pixel numbers from x0 are whole numbers far inside a float's exact range,
    // so stepping them by eight gives the same values as converting each.
    const __m256 eight = _mm256_set1_ps(8.0f);
    __m256 kNext = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(from - pr.x0)),
                                 _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f));
    // Untextured, a run's last few pixels make one more group whose lanes past the run are
    // neither read nor written (a row of a translucent figure seen close up is often short).
    constexpr bool MASKED_END = TEX == TEX_NONE;
    const int groups = MASKED_END ? (to - from + 8) / 8 : (to - from + 1) / 8;
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    constexpr int kGroups = 8;
    struct groupInput {
        __m256i u, v, src0145, src2367, texels[2];
    };
    alignas(32) groupInput in[kGroups];
    bool exact[kGroups];
    const bool zRead = target.zTest || target.zWrite;
    for (int start = 0; start < groups; start += kGroups) {
        const int n = std::min(kGroups, groups - start);
        for (int g = 0; g < n; g++) {
            const __m256 k = kNext;
            kNext = _mm256_add_ps(kNext, eight);
            const __m256 q = _mm256_add_ps(q0, _mm256_mul_ps(dq, k));
            const __m256 inv = _mm256_div_ps(oneF, q);
            __m256 ok = _mm256_and_ps(_mm256_cmp_ps(q, zeroF, _CMP_GT_OS),
                                      _mm256_cmp_ps(inv, huge, _CMP_LT_OS));
            __m256 fu = zeroF, fv = zeroF;
            if constexpr (TEX != TEX_NONE) {
                fu = _mm256_sub_ps(_mm256_mul_ps(_mm256_add_ps(u0, _mm256_mul_ps(du, k)), inv),
                                   bias);
                fv = _mm256_sub_ps(_mm256_mul_ps(_mm256_add_ps(v0, _mm256_mul_ps(dv, k)), inv),
                                   bias);
                ok = _mm256_and_ps(
                    ok, _mm256_and_ps(
                            _mm256_cmp_ps(_mm256_andnot_ps(sign, fu), reach, _CMP_LT_OS),
                            _mm256_cmp_ps(_mm256_andnot_ps(sign, fv), reach, _CMP_LT_OS)));
            }
            const int inside = std::min(8, to - (from + 8 * (start + g)) + 1);
            const int need = (1 << inside) - 1;
            exact[g] = (_mm256_movemask_ps(ok) & need) != need;
            groupInput& gi = in[g];
            gi.u = gi.v = _mm256_setzero_si256();
            if constexpr (TEX != TEX_NONE) {
                // f * 65536 to the whole number at or below it, as floorFixed (inside the
                // reach the floor is exact and converts exactly).
                constexpr int down = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC;
                gi.u = _mm256_cvttps_epi32(_mm256_round_ps(_mm256_mul_ps(fu, fixedOne), down));
                gi.v = _mm256_cvttps_epi32(_mm256_round_ps(_mm256_mul_ps(fv, fixedOne), down));
            }
            gi.src0145 = gi.src2367 = constant;
            if constexpr (COLOUR) {
                __m256i ch[4];
                for (int i = 0; i < 4; i++) {
                    if (i == 3 && !VALPHA) {
                        ch[i] = _mm256_set1_epi32(255);
                        continue;
                    }
                    __m256 v8 = _mm256_mul_ps(_mm256_add_ps(c0[i], _mm256_mul_ps(dc[i], k)), inv);
                    v8 = _mm256_min_ps(_mm256_max_ps(v8, zeroF), full);
                    ch[i] = _mm256_cvttps_epi32(_mm256_add_ps(v8, half));
                }
                const __m256i rg = _mm256_packs_epi32(ch[0], ch[1]),
                              ba = _mm256_packs_epi32(ch[2], ch[3]);
                const __m256i rb = _mm256_unpacklo_epi16(rg, ba),
                              ga = _mm256_unpackhi_epi16(rg, ba);
                gi.src0145 = _mm256_unpacklo_epi16(rb, ga);
                gi.src2367 = _mm256_unpackhi_epi16(rb, ga);
            }
        }
        if constexpr (TEX == TEX_LINEAR)
            for (int g = 0; g < n; g++)
                sampleGroupWide<TEX>(tex, in[g].u, in[g].v, nullptr, in[g].texels[0],
                                     in[g].texels[1]);
        for (int g = 0; g < n; g++) {
            const int px = from + 8 * (start + g);
            if (exact[g]) {
                perspectivePixels<TEX, BLEND, VALPHA, COLOUR>(c, r, tex, pr, target, white,
                                                              constSrc, px, std::min(to, px + 7));
                continue;
            }
            __m256i tex0145 = in[g].src0145, tex2367 = in[g].src2367;
            if constexpr (TEX == TEX_LINEAR) {
                tex0145 = in[g].texels[0];
                tex2367 = in[g].texels[1];
            } else if constexpr (TEX == TEX_POINT) {
                sampleGroupWide<TEX>(tex, in[g].u, in[g].v, nullptr, tex0145, tex2367);
            }
            const size_t index = target.rowIndex + static_cast<size_t>(px);
            float* const zp = zRead ? target.zbuf + index : nullptr;
            RwUInt8* const pp = target.pixels + index * 4;
            const double k = static_cast<double>(px - pr.x0);
            if (MASKED_END && to - px < 7) {
                const __m256i inRun = _mm256_cmpgt_epi32(_mm256_set1_epi32(to - px + 1), lanes);
                shadeGroupWide<TEX, BLEND, true>(target, zp, pp, k, in[g].src0145, in[g].src2367,
                                                 !COLOUR && white, tex0145, tex2367, inRun);
            } else {
                shadeGroupWide<TEX, BLEND>(target, zp, pp, k, in[g].src0145, in[g].src2367,
                                           !COLOUR && white, tex0145, tex2367);
            }
        }
    }
    const int rest = from + 8 * groups;
    if (!MASKED_END && rest <= to)
        perspectiveRunSimd<TEX, BLEND, VALPHA, COLOUR>(c, r, tex, pr, target, white, constSrc,
                                                       rest, to);
}
