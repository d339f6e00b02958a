// drawExactRows' texel addressing and rows eight pixels at a time, and drawShadedRows' rows
// four at a time (hostRenderWideExact.cpp, hostRenderWideRegsExact.cpp), included once in each
// with QV27_WIDE naming the instruction set and QV27_EXACT_TABLE the table it fills (see
// hostRenderDraw.h). Every coordinate, floor, weight and sum is the baseline loops' own
// operation on more lanes, so the pixels are theirs bit for bit. A row's pixels are eight to a
// register as the stepped runs hold them: each 16-bit register of texels holds pixels 0, 1 and
// 4, 5 (or 2, 3 and 6, 7); drawShadedRows' four are in order, pixels 0 and 1 in the low half.
#if QV27_WIDE_RUNS
namespace hostRenderDraw {
namespace {

// The 16-bit lanes' (v + 127) / 255, as div255.
QV27_WIDE inline __attribute__((always_inline)) __m256i div255Exact(__m256i v) {
    v = _mm256_add_epi16(v, _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(v, _mm256_srli_epi16(v, 8)), 8);
}

// exactAddress of the coordinates base + step x px (each rounded to a float) over n texels
// for the pixels xs to xe, into a[px - origin], b[px - origin] and w[px - origin] (the arrays
// hold at least xe - origin + 8 entries): four coordinates at a time under clamping, or
// wrapping over a power-of-two count, where each texel coordinate is inside 2^30 either way
// (so neither NaN nor infinite); the others one at a time through exactAddress.
QV27_WIDE void exactAddressWide(double base, double step, int xs, int xe, int n, int mode,
                                bool linear, int32_t* a, int32_t* b, int32_t* w, int origin = 0) {
    int px = xs;
    const bool clamped = mode == rwTEXTUREADDRESSCLAMP;
    const bool wrapped = mode != rwTEXTUREADDRESSCLAMP && mode != rwTEXTUREADDRESSMIRROR &&
                         mode != rwTEXTUREADDRESSBORDER && n > 0 && (n & (n - 1)) == 0;
    if (n > 0 && (clamped || wrapped)) {
        const __m256d size = _mm256_set1_pd(static_cast<double>(n));
        const __m256d limit = _mm256_set1_pd(1073741824.0), sign = _mm256_set1_pd(-0.0);
        const __m256d half = _mm256_set1_pd(0.5), w256 = _mm256_set1_pd(256.0);
        const __m256d b0 = _mm256_set1_pd(base), st = _mm256_set1_pd(step);
        const __m256d lanes = _mm256_setr_pd(0.0, 1.0, 2.0, 3.0);
        const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi32(1);
        const __m128i last = _mm_set1_epi32(n - 1);
        for (; px + 3 <= xe; px += 4) {
            const __m256d k = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(px)), lanes);
            const __m256d s =
                _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(b0, _mm256_mul_pd(st, k))));
            __m256d f = _mm256_mul_pd(s, size);
            if (linear)
                f = _mm256_sub_pd(f, half);
            if (_mm256_movemask_pd(_mm256_cmp_pd(_mm256_andnot_pd(sign, f), limit, _CMP_LT_OQ)) !=
                15) {
                for (int q = px; q < px + 4; q++) {
                    const exactTexel e =
                        exactAddress(static_cast<float>(base + step * q), n, mode, linear);
                    a[q - origin] = e.a;
                    b[q - origin] = e.b;
                    w[q - origin] = e.w;
                }
                continue;
            }
            const __m256d whole = _mm256_floor_pd(f);
            const __m128i i = _mm256_cvttpd_epi32(whole);
            const __m128i ia =
                clamped ? _mm_min_epi32(_mm_max_epi32(i, zero), last) : _mm_and_si128(i, last);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(a + (px - origin)), ia);
            if (!linear) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(b + (px - origin)), ia);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(w + (px - origin)), zero);
                continue;
            }
            const __m128i i1 = _mm_add_epi32(i, one);
            const __m128i ib =
                clamped ? _mm_min_epi32(_mm_max_epi32(i1, zero), last) : _mm_and_si128(i1, last);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(b + (px - origin)), ib);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w + (px - origin)),
                             _mm256_cvttpd_epi32(_mm256_add_pd(
                                 _mm256_mul_pd(_mm256_sub_pd(f, whole), w256), half)));
        }
    }
    for (; px <= xe; px++) {
        const exactTexel e = exactAddress(static_cast<float>(base + step * px), n, mode, linear);
        a[px - origin] = e.a;
        b[px - origin] = e.b;
        w[px - origin] = e.w;
    }
}

// The texel pairs and weights of eight pixels from px on along an axis, as exactAddressWide
// finds them (a group with a coordinate outside its range goes through exactAddress).
QV27_WIDE inline __attribute__((always_inline)) void
exactAddressGroup(const exactWideAxis& x, bool linear, int px, __m256i& a, __m256i& b, __m256i& w) {
    const __m256d size = _mm256_set1_pd(static_cast<double>(x.n));
    const __m256d limit = _mm256_set1_pd(1073741824.0), sign = _mm256_set1_pd(-0.0);
    const __m256d half = _mm256_set1_pd(0.5), w256 = _mm256_set1_pd(256.0);
    const __m256d b0 = _mm256_set1_pd(x.base), st = _mm256_set1_pd(x.step);
    const __m256d k0 =
        _mm256_add_pd(_mm256_set1_pd(static_cast<double>(px)), _mm256_setr_pd(0.0, 1.0, 2.0, 3.0));
    const __m256d k1 = _mm256_add_pd(k0, _mm256_set1_pd(4.0));
    auto coordinate = [&](__m256d k) QV27_WIDE __attribute__((always_inline)) {
        const __m256d s = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(b0, _mm256_mul_pd(st, k))));
        const __m256d f = _mm256_mul_pd(s, size);
        return linear ? _mm256_sub_pd(f, half) : f;
    };
    const __m256d f0 = coordinate(k0), f1 = coordinate(k1);
    const __m256d in = _mm256_and_pd(_mm256_cmp_pd(_mm256_andnot_pd(sign, f0), limit, _CMP_LT_OQ),
                                     _mm256_cmp_pd(_mm256_andnot_pd(sign, f1), limit, _CMP_LT_OQ));
    if (_mm256_movemask_pd(in) != 15) {
        alignas(32) int32_t ta[8], tb[8], tw[8];
        const int mode = x.clamped ? rwTEXTUREADDRESSCLAMP : rwTEXTUREADDRESSWRAP;
        for (int q = 0; q < 8; q++) {
            const exactTexel e =
                exactAddress(static_cast<float>(x.base + x.step * (px + q)), x.n, mode, linear);
            ta[q] = e.a;
            tb[q] = e.b;
            tw[q] = e.w;
        }
        a = _mm256_load_si256(reinterpret_cast<const __m256i*>(ta));
        b = _mm256_load_si256(reinterpret_cast<const __m256i*>(tb));
        w = _mm256_load_si256(reinterpret_cast<const __m256i*>(tw));
        return;
    }
    const __m256d whole0 = _mm256_floor_pd(f0), whole1 = _mm256_floor_pd(f1);
    const __m256i i = _mm256_set_m128i(_mm256_cvttpd_epi32(whole1), _mm256_cvttpd_epi32(whole0));
    const __m256i last = _mm256_set1_epi32(x.n - 1);
    auto place = [&](__m256i t) QV27_WIDE __attribute__((always_inline)) {
        return x.clamped ? _mm256_min_epi32(_mm256_max_epi32(t, _mm256_setzero_si256()), last)
                         : _mm256_and_si256(t, last);
    };
    a = place(i);
    if (!linear) {
        b = a;
        w = _mm256_setzero_si256();
        return;
    }
    b = place(_mm256_add_epi32(i, _mm256_set1_epi32(1)));
    auto weight = [&](__m256d f, __m256d whole) QV27_WIDE __attribute__((always_inline)) {
        return _mm256_cvttpd_epi32(
            _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(f, whole), w256), half));
    };
    w = _mm256_set_m128i(weight(f1, whole1), weight(f0, whole0));
}

// The eight texels at the indices from base. The gather writes over its destination only
// where its mask is set, so it waits for the register's last value: started from a fresh zero,
// a group's gathers (and the next group's) do not wait on one another.
// (The mask is hidden from the compiler, which would otherwise take an all-set mask for the
// plain gather and start from whatever register is free.)
QV27_WIDE inline __attribute__((always_inline)) __m256i gatherTexels(const int* base, __m256i i) {
    __m256i all = _mm256_set1_epi32(-1);
    asm("" : "+x"(all));
    return _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), base, i, all, 4);
}

// exactAddressGroup's bilinear texels and weights from one floor a lane: the texel coordinate
// f (s n - 0.5) and its weight 256 (f - floor f) + 0.5, rounded down, are the one number
// floor(256 s n - 127.5), texel a its top bits and the weight its low eight (the product exact,
// the one rounding leaving the floor as the two steps have it, for every float s with f inside
// 2^22). A weight of 256 comes as texel a + 1 and weight 0: the same texel alone.
QV27_WIDE inline __attribute__((always_inline)) void
exactAddressGroupLinear(const exactWideAxis& x, int px, __m256i& a, __m256i& b, __m256i& w) {
    const __m256d size256 = _mm256_set1_pd(256.0 * x.n), down = _mm256_set1_pd(127.5);
    const __m256d limit = _mm256_set1_pd(1073741824.0), sign = _mm256_set1_pd(-0.0);
    const __m256d b0 = _mm256_set1_pd(x.base), st = _mm256_set1_pd(x.step);
    const __m256d k0 =
        _mm256_add_pd(_mm256_set1_pd(static_cast<double>(px)), _mm256_setr_pd(0.0, 1.0, 2.0, 3.0));
    const __m256d k1 = _mm256_add_pd(k0, _mm256_set1_pd(4.0));
    auto coordinate = [&](__m256d k) QV27_WIDE __attribute__((always_inline)) {
        const __m256d s = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(b0, _mm256_mul_pd(st, k))));
        return _mm256_sub_pd(_mm256_mul_pd(s, size256), down);
    };
    const __m256d g0 = coordinate(k0), g1 = coordinate(k1);
    const __m256d in = _mm256_and_pd(_mm256_cmp_pd(_mm256_andnot_pd(sign, g0), limit, _CMP_LT_OQ),
                                     _mm256_cmp_pd(_mm256_andnot_pd(sign, g1), limit, _CMP_LT_OQ));
    if (_mm256_movemask_pd(in) != 15) {
        exactAddressGroup(x, true, px, a, b, w);
        return;
    }
    const __m256i g = _mm256_set_m128i(_mm256_cvttpd_epi32(_mm256_floor_pd(g1)),
                                       _mm256_cvttpd_epi32(_mm256_floor_pd(g0)));
    const __m256i i = _mm256_srai_epi32(g, 8);
    const __m256i last = _mm256_set1_epi32(x.n - 1);
    auto place = [&](__m256i t) QV27_WIDE __attribute__((always_inline)) {
        return x.clamped ? _mm256_min_epi32(_mm256_max_epi32(t, _mm256_setzero_si256()), last)
                         : _mm256_and_si256(t, last);
    };
    a = place(i);
    b = place(_mm256_add_epi32(i, _mm256_set1_epi32(1)));
    w = _mm256_and_si256(g, _mm256_set1_epi32(255));
}

// Pixels xs to xe of a row: eight pixels at a time, the last group's missing lanes reading
// texel 0 and leaving their pixels alone. Each pixel's four texels are weighted as the pixel loop
// weighs them, across (u's weight) and then down (v's), the sum exact until its one rounding;
// then exactFinish's colour, blend and channel mask.
QV27_WIDE inline __attribute__((always_inline)) void exactRowWide(const exactWideRow& r, int xs,
                                                                  int xe) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i w256 = _mm256_set1_epi16(256), full = _mm256_set1_epi16(255);
    const __m256i bias16 = _mm256_set1_epi16(static_cast<short>(0x8000));
    const __m256i back = _mm256_set1_epi32(32768 * 256 + 32768);
    const __m256i colour = _mm256_set1_epi64x(static_cast<long long>(
        static_cast<uint64_t>(r.src[0] & 0xFFFF) | static_cast<uint64_t>(r.src[1] & 0xFFFF) << 16 |
        static_cast<uint64_t>(r.src[2] & 0xFFFF) << 32 |
        static_cast<uint64_t>(r.src[3] & 0xFFFF) << 48));
    const __m256i scale = _mm256_set1_epi32(r.addScale), most = _mm256_set1_epi32(64898);
    const __m256i half32 = _mm256_set1_epi32(32768);
    const __m256i keep = _mm256_set1_epi32(static_cast<int>(r.keep));
    const __m256i texW = _mm256_set1_epi32(r.texW);
    const __m256i laneNumbers = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const int* const texels = reinterpret_cast<const int*>(r.texels);
    const bool vAlong = r.vAlong, linear = r.linear;
    // A texel row's first texel: v times the row's texels, in one multiply-add of 16-bit halves
    // where both fit them (v is never negative).
    const bool narrow = r.texW < 32768 && r.vAxis.n <= 32768;
    auto rowStart = [&](__m256i v) QV27_WIDE __attribute__((always_inline)) {
        return narrow ? _mm256_madd_epi16(v, texW) : _mm256_mullo_epi32(v, texW);
    };
    // Once a group of a row whose v changes along it needs more than one texel a pixel, the
    // row's later groups are not looked at for one (a strip's row moved by a warp needs four
    // throughout).
    bool trySingle = true;
    const int* const rowA = texels + static_cast<size_t>(r.vOnceA) * static_cast<size_t>(r.texW);
    const int* const rowB = texels + static_cast<size_t>(r.vOnceB) * static_cast<size_t>(r.texW);
    const __m256i wyOnce = _mm256_set1_epi32((r.vOnceW << 16) | (256 - r.vOnceW));

    // The adding stages' min(255, (addScale t + 127) / 255) in 32-bit lanes: from 64 898 on,
    // the quotient is 255 or more, so the product is held there, which 16 bits take.
    auto added = [&](__m256i t32) QV27_WIDE __attribute__((always_inline)) {
        const __m256i product = _mm256_madd_epi16(t32, scale);
        const __m256i over = _mm256_cmpgt_epi32(product, most);
        return _mm256_sub_epi32(
            _mm256_or_si256(_mm256_and_si256(over, most), _mm256_andnot_si256(over, product)),
            half32);
    };
    // White: (255 t + 127) / 255 is t.
    const bool white =
        !r.adding && r.src[0] == 255 && r.src[1] == 255 && r.src[2] == 255 && r.src[3] == 255;
    auto colourOf = [&](__m256i texel) QV27_WIDE __attribute__((always_inline)) {
        if (white)
            return texel;
        if (!r.adding)
            return div255Exact(_mm256_mullo_epi16(colour, texel));
        return div255Exact(
            _mm256_add_epi16(_mm256_packs_epi32(added(_mm256_unpacklo_epi16(texel, zero)),
                                                added(_mm256_unpackhi_epi16(texel, zero))),
                             bias16));
    };
    auto blendOf = [&](__m256i s, __m256i d) QV27_WIDE __attribute__((always_inline)) {
        const __m256i sa = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xFF), 0xFF);
        switch (r.blend) {
        case EXACT_COPY:
            return s;
        case EXACT_ALPHA:
            return div255Exact(_mm256_add_epi16(_mm256_mullo_epi16(s, sa),
                                                _mm256_mullo_epi16(d, _mm256_sub_epi16(full, sa))));
        case EXACT_ADD:
            return _mm256_add_epi16(d, div255Exact(_mm256_mullo_epi16(s, sa)));
        case EXACT_ONE_ONE:
            return _mm256_add_epi16(d, s); // held at 255 by the pack
        default:                           // EXACT_ALPHA_ONLY
            return div255Exact(_mm256_mullo_epi16(s, sa));
        }
    };

    for (int px = xs; px <= xe; px += 8) {
        const int count = std::min(8, xe - px + 1);
        const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(count), laneNumbers);
        auto load = [&](const int32_t* p) QV27_WIDE __attribute__((always_inline)) {
            return _mm256_and_si256(lanes,
                                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + px)));
        };
        __m256i ua, ub, wx, va = zero, vb = zero, vw = zero;
        if (r.ua != nullptr) {
            ua = load(r.ua);
            ub = load(r.ub);
            wx = load(r.uw);
        } else {
            if (linear)
                exactAddressGroupLinear(r.uAxis, px, ua, ub, wx);
            else
                exactAddressGroup(r.uAxis, linear, px, ua, ub, wx);
            ua = _mm256_and_si256(lanes, ua);
            ub = _mm256_and_si256(lanes, ub);
        }
        if (vAlong && r.va != nullptr) {
            va = load(r.va);
            vb = load(r.vb);
            vw = load(r.vw);
        } else if (vAlong) {
            if (linear)
                exactAddressGroupLinear(r.vAxis, px, va, vb, vw);
            else
                exactAddressGroup(r.vAxis, linear, px, va, vb, vw);
            va = _mm256_and_si256(lanes, va);
            vb = _mm256_and_si256(lanes, vb);
        }
        // Weights of only 0 and 256 (texel centres, as a copy of the screen drawn back over it
        // has them) leave each pixel its one texel: (t 256 x 256 + 32768) >> 16 is t.
        bool single = !linear;
        __m256i uOne = ua, vOne = va;
        const int* rowOne = rowA;
        // (A row's one v between texel rows leaves every pixel four texels.)
        if (linear && trySingle && (vAlong || r.vOnceW == 0 || r.vOnceW == 256)) {
            const __m256i full256 = _mm256_set1_epi32(256);
            const __m256i uFar = _mm256_cmpeq_epi32(wx, full256);
            const __m256i edge = _mm256_or_si256(
                _mm256_andnot_si256(lanes, _mm256_set1_epi32(-1)),
                _mm256_and_si256(_mm256_or_si256(_mm256_cmpeq_epi32(wx, zero), uFar),
                                 vAlong ? _mm256_or_si256(_mm256_cmpeq_epi32(vw, zero),
                                                          _mm256_cmpeq_epi32(vw, full256))
                                        : _mm256_set1_epi32(-1)));
            if (_mm256_movemask_epi8(edge) == -1) {
                single = true;
                uOne = _mm256_blendv_epi8(ua, ub, uFar);
                if (vAlong)
                    vOne = _mm256_blendv_epi8(va, vb, _mm256_cmpeq_epi32(vw, full256));
                else if (r.vOnceW == 256)
                    rowOne = rowB;
            } else if (vAlong) {
                trySingle = false;
            }
        }
        __m256i tex0145, tex2367;
        if (single) {
            // Texels side by side on one texel row (the screen's copy where nothing moves it)
            // are read at once.
            const __m256i outside = _mm256_andnot_si256(lanes, _mm256_set1_epi32(-1));
            const __m256i u0 = _mm256_broadcastd_epi32(_mm256_castsi256_si128(uOne));
            const __m256i v0 = _mm256_broadcastd_epi32(_mm256_castsi256_si128(vOne));
            __m256i inRun = _mm256_cmpeq_epi32(uOne, _mm256_add_epi32(u0, laneNumbers));
            if (vAlong)
                inRun = _mm256_and_si256(inRun, _mm256_cmpeq_epi32(vOne, v0));
            __m256i t;
            if (_mm256_movemask_epi8(_mm256_or_si256(inRun, outside)) == -1) {
                const int* const from =
                    (vAlong ? texels + static_cast<size_t>(_mm256_cvtsi256_si32(vOne)) *
                                           static_cast<size_t>(r.texW)
                            : rowOne) +
                    _mm256_cvtsi256_si32(uOne);
                t = count == 8 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from))
                               : _mm256_maskload_epi32(from, lanes);
            } else {
                t = vAlong ? gatherTexels(texels, _mm256_add_epi32(rowStart(vOne), uOne))
                           : gatherTexels(rowOne, uOne);
            }
            tex0145 = _mm256_unpacklo_epi8(t, zero);
            tex2367 = _mm256_unpackhi_epi8(t, zero);
        } else {
            __m256i t00, t10 = zero, t01 = zero, t11 = zero;
            if (vAlong) {
                const __m256i ra = rowStart(va);
                t00 = gatherTexels(texels, _mm256_add_epi32(ra, ua));
                if (linear) {
                    const __m256i rb = rowStart(vb);
                    t10 = gatherTexels(texels, _mm256_add_epi32(ra, ub));
                    t01 = gatherTexels(texels, _mm256_add_epi32(rb, ua));
                    t11 = gatherTexels(texels, _mm256_add_epi32(rb, ub));
                }
            } else {
                t00 = gatherTexels(rowA, ua);
                if (linear) {
                    t10 = gatherTexels(rowA, ub);
                    t01 = gatherTexels(rowB, ua);
                    t11 = gatherTexels(rowB, ub);
                }
            }
            {
                // u's weights (256 - w, w) for each pixel's four channels; each sum across,
                // less 32768, fits 16 bits.
                const __m256i wx2 = _mm256_or_si256(wx, _mm256_slli_epi32(wx, 16));
                const __m256i wxLo = _mm256_unpacklo_epi32(wx2, wx2),
                              wxHi = _mm256_unpackhi_epi32(wx2, wx2);
                const __m256i ixLo = _mm256_sub_epi16(w256, wxLo),
                              ixHi = _mm256_sub_epi16(w256, wxHi);
                auto across = [&](__m256i left, __m256i right, __m256i il, __m256i wr) QV27_WIDE
                    __attribute__((always_inline)) {
                    return _mm256_sub_epi16(_mm256_add_epi16(_mm256_mullo_epi16(left, il),
                                                             _mm256_mullo_epi16(right, wr)),
                                            bias16);
                };
                const __m256i topLo = across(_mm256_unpacklo_epi8(t00, zero),
                                             _mm256_unpacklo_epi8(t10, zero), ixLo, wxLo);
                const __m256i topHi = across(_mm256_unpackhi_epi8(t00, zero),
                                             _mm256_unpackhi_epi8(t10, zero), ixHi, wxHi);
                const __m256i botLo = across(_mm256_unpacklo_epi8(t01, zero),
                                             _mm256_unpacklo_epi8(t11, zero), ixLo, wxLo);
                const __m256i botHi = across(_mm256_unpackhi_epi8(t01, zero),
                                             _mm256_unpackhi_epi8(t11, zero), ixHi, wxHi);
                // v's weights (256 - w in the low half, w in the high) a pixel a 32-bit lane;
                // the weighted pair gives the sum less 32768 x 256, which back restores with the
                // rounding half.
                __m256i wy = wyOnce;
                if (vAlong) {
                    wy = _mm256_or_si256(_mm256_slli_epi32(vw, 16),
                                         _mm256_sub_epi32(_mm256_set1_epi32(256), vw));
                }
                auto down = [&](__m256i pairs, __m256i weights) QV27_WIDE
                    __attribute__((always_inline)) {
                    return _mm256_srli_epi32(
                        _mm256_add_epi32(_mm256_madd_epi16(pairs, weights), back), 16);
                };
                tex0145 = _mm256_packs_epi32(
                    down(_mm256_unpacklo_epi16(topLo, botLo), _mm256_shuffle_epi32(wy, 0x00)),
                    down(_mm256_unpackhi_epi16(topLo, botLo), _mm256_shuffle_epi32(wy, 0x55)));
                tex2367 = _mm256_packs_epi32(
                    down(_mm256_unpacklo_epi16(topHi, botHi), _mm256_shuffle_epi32(wy, 0xAA)),
                    down(_mm256_unpackhi_epi16(topHi, botHi), _mm256_shuffle_epi32(wy, 0xFF)));
            }
        }
        const __m256i s0145 = colourOf(tex0145), s2367 = colourOf(tex2367);
        RwUInt8* const p = r.row + static_cast<size_t>(px) * 4;
        // (Masked whether or not the group is whole: the group's ends vary from row to row,
        // and a choice between the two forms would be guessed wrong at many of them.)
        const __m256i dst = _mm256_maskload_epi32(reinterpret_cast<const int*>(p), lanes);
        const __m256i out = _mm256_packus_epi16(blendOf(s0145, _mm256_unpacklo_epi8(dst, zero)),
                                                blendOf(s2367, _mm256_unpackhi_epi8(dst, zero)));
        __m256i kept = keep;
        if (r.alphaMask != nullptr) {
            // The eight alphas in pixel order, each through the compare's table.
            const __m256i a01 = _mm256_srli_epi64(s0145, 48), a23 = _mm256_srli_epi64(s2367, 48);
            const __m256i alpha = _mm256_castps_si256(_mm256_shuffle_ps(
                _mm256_castsi256_ps(a01), _mm256_castsi256_ps(a23), _MM_SHUFFLE(2, 0, 2, 0)));
            if (r.alphaRange) {
                const __m256i outside =
                    _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(r.alphaLo), alpha),
                                    _mm256_cmpgt_epi32(alpha, _mm256_set1_epi32(r.alphaHi)));
                kept = _mm256_or_si256(kept, outside);
            } else {
                const __m256i pass = _mm256_i32gather_epi32(r.alphaMask, alpha, 4);
                kept = _mm256_or_si256(kept, _mm256_cmpeq_epi32(pass, zero));
            }
        }
        const __m256i mixed =
            _mm256_or_si256(_mm256_andnot_si256(kept, out), _mm256_and_si256(kept, dst));
        _mm256_maskstore_epi32(reinterpret_cast<int*>(p), lanes, mixed);
    }
}

// The rows of triangles whose v is one along each row and whose u's texels are found once
// (pairRowsWide), tried first.
#include "host/gfx/hostRenderWidePairRows.inl"

// Whether the columns found once for the triangle (s.ua, s.ub, s.uw over t.x0 to t.x1) give
// each pixel one texel, texel px + shift at pixel px: point sampled, or bilinear with the
// weight of b 0 (texel a alone) or 256 (b alone), as exactRowWide's single texels take them.
QV27_WIDE bool straightColumns(const exactWideTriangle& s, bool linear, int& shift) {
    const triangleRows& t = *s.t;
    for (int px = t.x0; px <= t.x1; px++) {
        const int w = s.uw[px];
        int texel;
        if (!linear || w == 0)
            texel = s.ua[px];
        else if (w == 256)
            texel = s.ub[px];
        else
            return false;
        if (px == t.x0)
            shift = texel - px;
        else if (texel - px != shift)
            return false;
    }
    return true;
}

// The n texels from `from` onto the n pixels at `to` as exactRowWide draws white texels copied
// (each texel as it is, the bytes of r.keep left), up to the first texel whose alpha fails r's
// alpha compare (under a range, up to the group of eight that holds it): the count of pixels
// written, each of them as exactRowWide writes it, so the row's rest is drawn from there. None
// where the two overlap (the texture is the target). The compare is tested as each group is
// copied, so the texels are read once.
QV27_WIDE inline __attribute__((always_inline)) int copyTexelRun(const RwUInt8* from, RwUInt8* to,
                                                                 int n, const exactWideRow& r) {
    const size_t bytes = static_cast<size_t>(n) * 4;
    const uintptr_t f = reinterpret_cast<uintptr_t>(from), d = reinterpret_cast<uintptr_t>(to);
    if (f < d + bytes && d < f + bytes)
        return 0;
    if (r.alphaMask != nullptr && r.alphaRange) {
        const __m256i lo = _mm256_set1_epi32(r.alphaLo), hi = _mm256_set1_epi32(r.alphaHi);
        const __m256i keep = _mm256_set1_epi32(static_cast<int>(r.keep));
        const __m256i laneNumbers = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const int* const in = reinterpret_cast<const int*>(from);
        int* const out = reinterpret_cast<int*>(to);
        int i = 0;
        for (; i + 8 <= n; i += 8) {
            const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
            const __m256i alpha = _mm256_srli_epi32(t, 24);
            const __m256i fails =
                _mm256_or_si256(_mm256_cmpgt_epi32(lo, alpha), _mm256_cmpgt_epi32(alpha, hi));
            if (!_mm256_testz_si256(fails, fails))
                return i;
            __m256i p = t;
            if (r.keep != 0)
                p = _mm256_or_si256(
                    _mm256_andnot_si256(keep, t),
                    _mm256_and_si256(
                        keep, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + i))));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), p);
        }
        if (i < n) {
            const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), laneNumbers);
            const __m256i t = _mm256_maskload_epi32(in + i, lanes);
            const __m256i alpha = _mm256_srli_epi32(t, 24);
            const __m256i fails =
                _mm256_and_si256(lanes, _mm256_or_si256(_mm256_cmpgt_epi32(lo, alpha),
                                                        _mm256_cmpgt_epi32(alpha, hi)));
            if (!_mm256_testz_si256(fails, fails))
                return i;
            __m256i p = t;
            if (r.keep != 0)
                p = _mm256_or_si256(_mm256_andnot_si256(keep, t),
                                    _mm256_and_si256(keep, _mm256_maskload_epi32(out + i, lanes)));
            _mm256_maskstore_epi32(out + i, lanes, p);
        }
        return n;
    }
    int count = n;
    if (r.alphaMask != nullptr)
        for (int i = 0; i < n; i++)
            if (r.alphaMask[from[i * 4 + 3]] == 0) {
                count = i;
                break;
            }
    if (r.keep == 0) {
        std::memcpy(to, from, static_cast<size_t>(count) * 4);
        return count;
    }
    for (int i = 0; i < count; i++) {
        uint32_t texel, pixel;
        std::memcpy(&texel, from + i * 4, 4);
        std::memcpy(&pixel, to + i * 4, 4);
        pixel = (texel & ~r.keep) | (pixel & r.keep);
        std::memcpy(to + i * 4, &pixel, 4);
    }
    return count;
}

// exactWideRuns::rows: drawExactRows' row loop, each row's values found as it finds them (the
// planes' values at the row, the one v of a row without v along it, the row's colour), the
// row's pixels drawn in the same function, so what holds for the triangle is set up once.
QV27_WIDE void exactRowsWide(const exactWideTriangle& s, const exactWideRow& settings) {
    if (pairRowsWide(s, settings))
        return;
    if (s.joined != nullptr) {
        // Not rows of one texel row pair after all: each triangle alone, in turn.
        exactWideTriangle one = s;
        one.joined = nullptr;
        exactRowsWide(one, settings);
        one.t = s.joined;
        exactRowsWide(one, settings);
        return;
    }
    const triangleRows& t = *s.t;
    const double* const stepX = t.stepX;
    // A copy of the settings of this function's own, which no pixel written can alter.
    exactWideRow r = settings;
    bool columnsFound = false;
    // Colour planes flat down the rows as well as along them (a strip of one colour): every
    // row's colour is the first's, found once.
    const bool colourFlat = !s.flatShade && s.colourOnce && t.stepY[2] == 0.0 &&
                            t.stepY[3] == 0.0 && t.stepY[4] == 0.0 && t.stepY[5] == 0.0;
    bool colourFound = false;
    // v the same along every row (stepX[7] is 0, so a row's v is its plane value at the row):
    // the rows' texel rows and weights found four rows at a time, a band of rows at a time.
    constexpr int V_BAND = 64;
    alignas(32) int32_t bandA[V_BAND + 8], bandB[V_BAND + 8], bandW[V_BAND + 8];
    int bandFrom = 0, bandTo = -1;
    // u the same down every column with one texel a pixel at each, the texels side by side
    // (texel px + columnShift at pixel px): where the row's v is one texel row too and the
    // pixels take the texels as they are (white, copied, every texel passing the alpha
    // compare), the row's pixels are its texels.
    bool columnsChecked = false, columnsStraight = false;
    int columnShift = 0;
    const bool asTheyAre = !r.adding && r.blend == EXACT_COPY;
    rowWalker walk(t);
    for (int py = walk.first; py <= walk.end; py++, walk.next()) {
        int xs, xe;
        if (!walk.cover(t, xs, xe))
            continue;
        // rowValues' values, those read.
        auto rowValue = [&](int k) QV27_WIDE __attribute__((always_inline)) {
            return t.plane[k] + t.stepY[k] * py;
        };
        exactTexel vOnce{0, 0, 0};
        if (s.rowV) {
            if (py > bandTo) {
                bandFrom = py;
                bandTo = std::min(walk.end, py + V_BAND - 1);
                exactAddressWide(t.plane[7], t.stepY[7], bandFrom, bandTo, s.texH, s.modeV,
                                 r.linear, bandA, bandB, bandW, bandFrom);
            }
            vOnce = {bandA[py - bandFrom], bandB[py - bandFrom], bandW[py - bandFrom]};
        }
        if (colourFlat && colourFound) {
            // (r.src holds it)
        } else if (s.flatShade) {
            std::copy(s.flatSrc, s.flatSrc + 4, r.src);
        } else if (s.colourOnce) {
            colourFound = true;
            for (int i = 0; i < 3; i++)
                r.src[i] = toByte(static_cast<float>(rowValue(2 + i) + stepX[2 + i] * xs));
            r.src[3] =
                s.vertexAlpha ? toByte(static_cast<float>(rowValue(5) + stepX[5] * xs)) : 255;
        } else {
            std::fill(r.src, r.src + 4, 255);
        }
        if (s.uInRow) {
            r.uAxis.base = rowValue(6);
            r.uAxis.step = stepX[6];
        } else if (!s.columnsOnce || !columnsFound) {
            const int from = s.columnsOnce ? t.x0 : xs, to = s.columnsOnce ? t.x1 : xe;
            exactAddressWide(rowValue(6), stepX[6], from, to, s.texW, s.modeU, r.linear, s.ua, s.ub,
                             s.uw);
            columnsFound = true;
        }
        if (s.vInRow) {
            r.vAxis.base = rowValue(7);
            r.vAxis.step = stepX[7];
        } else if (!s.rowV) {
            exactAddressWide(rowValue(7), stepX[7], xs, xe, s.texH, s.modeV, r.linear, s.va, s.vb,
                             s.vw);
        }
        r.vOnceA = vOnce.a;
        r.vOnceB = vOnce.b;
        r.vOnceW = vOnce.w;
        r.row = s.pixels + s.width * static_cast<size_t>(py) * 4;
        if (s.rowV && s.columnsOnce && asTheyAre) {
            if (!columnsChecked) {
                columnsChecked = true;
                columnsStraight = straightColumns(s, r.linear, columnShift);
            }
            const int textureRow = !r.linear || vOnce.w == 0 ? vOnce.a
                                   : vOnce.w == 256          ? vOnce.b
                                                             : -1;
            if (columnsStraight && textureRow >= 0 && r.src[0] == 255 && r.src[1] == 255 &&
                r.src[2] == 255 && r.src[3] == 255) {
                xs += copyTexelRun(r.texels + (static_cast<size_t>(textureRow) * r.texW +
                                               static_cast<size_t>(xs + columnShift)) *
                                                  4,
                                   r.row + static_cast<size_t>(xs) * 4, xe - xs + 1, r);
                if (xs > xe)
                    continue;
            }
        }
        exactRowWide(r, xs, xe);
    }
}

// The 16-bit channels of four pixels (red to alpha of pixels 0 and 1 in the low half, of 2 and
// 3 in the high) blended onto the target's d by blend (the factors srcBlend and destBlend where
// it is EXACT_FACTORS): exactBlendPixel's sums, each held at 255 by the pack that follows.
QV27_WIDE inline __attribute__((always_inline)) __m256i shadedBlend(int blend, __m256i s, __m256i d,
                                                                    int srcBlend, int destBlend) {
    const __m256i full = _mm256_set1_epi16(255);
    const __m256i sa = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xFF), 0xFF);
    switch (blend) {
    case EXACT_COPY:
        return s;
    case EXACT_ALPHA:
        return div255Exact(_mm256_add_epi16(_mm256_mullo_epi16(s, sa),
                                            _mm256_mullo_epi16(d, _mm256_sub_epi16(full, sa))));
    case EXACT_ADD:
        return _mm256_add_epi16(d, div255Exact(_mm256_mullo_epi16(s, sa)));
    case EXACT_ALPHA_ONLY:
        return div255Exact(_mm256_mullo_epi16(s, sa));
    case EXACT_ONE_ONE:
        return _mm256_add_epi16(d, s);
    case EXACT_INVERT:
        return div255Exact(_mm256_mullo_epi16(s, _mm256_sub_epi16(full, d)));
    case EXACT_DARKEN:
        return div255Exact(_mm256_mullo_epi16(d, _mm256_sub_epi16(full, s)));
    case EXACT_MULTIPLY:
        return div255Exact(_mm256_mullo_epi16(d, s));
    default:
        break;
    }
    // blendFactor's factors a channel at a time; s sf + d df (up to twice 255 x 255) in 32-bit
    // lanes, held where the quotient reaches 255 (64 898 on) so that 16 bits take it.
    const __m256i da = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(d, 0xFF), 0xFF);
    const __m256i alphaLanes = _mm256_set1_epi64x(static_cast<long long>(0xFFFF000000000000ull));
    auto factor = [&](int mode, bool source) QV27_WIDE __attribute__((always_inline)) {
        switch (mode) {
        case rwBLENDZERO:
            return _mm256_setzero_si256();
        case rwBLENDONE:
            return full;
        case rwBLENDSRCCOLOR:
            return s;
        case rwBLENDINVSRCCOLOR:
            return _mm256_sub_epi16(full, s);
        case rwBLENDSRCALPHA:
            return sa;
        case rwBLENDINVSRCALPHA:
            return _mm256_sub_epi16(full, sa);
        case rwBLENDDESTALPHA:
            return da;
        case rwBLENDINVDESTALPHA:
            return _mm256_sub_epi16(full, da);
        case rwBLENDDESTCOLOR:
            return d;
        case rwBLENDINVDESTCOLOR:
            return _mm256_sub_epi16(full, d);
        case rwBLENDSRCALPHASAT:
            return _mm256_blendv_epi8(_mm256_min_epi16(sa, _mm256_sub_epi16(full, da)), full,
                                      alphaLanes);
        default:
            return source ? full : _mm256_setzero_si256();
        }
    };
    const __m256i sf = factor(srcBlend, true), df = factor(destBlend, false);
    const __m256i most = _mm256_set1_epi32(64898);
    const __m256i lo = _mm256_min_epi32(
        _mm256_madd_epi16(_mm256_unpacklo_epi16(s, d), _mm256_unpacklo_epi16(sf, df)), most);
    const __m256i hi = _mm256_min_epi32(
        _mm256_madd_epi16(_mm256_unpackhi_epi16(s, d), _mm256_unpackhi_epi16(sf, df)), most);
    return div255Exact(_mm256_packus_epi32(lo, hi));
}

// exactWideRuns::shaded: the rows of shadedRows (hostRenderSpans.cpp), four pixels of a row at
// a time. Each lane does the pixel loop's operations on its pixel: the planes' values at the
// pixel in double precision (each value of the row from the planes, then the pixel's from the
// row's, times 1 / q with perspective), rounded to floats, the colours to bytes; the depth
// tests, the texel sample (sampleWrap's or sampleClamp's, the same floors, texels and
// weights), the alpha compare and the blend's sums as there, so the pixels and depths are
// the loop's bit for bit. A lane whose texel coordinates are beyond the samplers' reach has
// the group's texels sampled one pixel at a time, as the loop samples them. Lanes past the
// run neither read nor write the target.
QV27_WIDE void shadedRowsWide(const spanContext& c, const triangleRows& t, const float flat[4],
                              bool flatShade, bool perspective, int blend) {
    const int srcBlend = sStates.srcBlend, destBlend = sStates.destBlend;
    const bool vertexAlpha = c.vertexAlpha;
    const bool early = c.early, zTest = c.zTest, zWrite = c.zWrite, zRead = zTest || zWrite;
    const RwRaster* const tex = c.tex;
    const bool linear = c.linear, clamped = c.fastClamp;
    const size_t W = static_cast<size_t>(sColour->width);
    RwUInt8* const pixels = sColour->pixels;
    float* const zbuf = c.zbuf;
    const bool alphaAll = c.alphaRange && c.alphaLo == 0 && c.alphaHi == 255;
    uint32_t keepBits = 0; // the bytes of the channels not written
    for (int i = 0; i < 4; i++)
        if (i < c.first || i >= c.last)
            keepBits |= 0xFFu << (8 * i);
    const __m128i keep = _mm_set1_epi32(static_cast<int>(keepBits));
    const __m256i flatColour = _mm256_set1_epi64x(static_cast<long long>(
        static_cast<uint64_t>(toByte(flat[0])) | static_cast<uint64_t>(toByte(flat[1])) << 16 |
        static_cast<uint64_t>(toByte(flat[2])) << 32 |
        static_cast<uint64_t>(vertexAlpha ? toByte(flat[3]) : 255) << 48));

    const __m256d laneNumbers = _mm256_setr_pd(0.0, 1.0, 2.0, 3.0);
    const __m256d one = _mm256_set1_pd(1.0), zeroD = _mm256_setzero_pd();
    const __m128i laneIndex = _mm_setr_epi32(0, 1, 2, 3);
    __m256d stepX[8];
    for (int i = 0; i < 8; i++)
        stepX[i] = _mm256_set1_pd(t.stepX[i]);
    const __m128 opaque = _mm_set1_ps(255.0f);

    // The texture's sizes and masks.
    const int texW = tex ? tex->width : 1, texH = tex ? tex->height : 1;
    const int* const texels = tex ? reinterpret_cast<const int*>(tex->pixels) : nullptr;
    const __m256d sizeU = _mm256_set1_pd(static_cast<double>(texW));
    const __m256d sizeV = _mm256_set1_pd(static_cast<double>(texH));
    const __m256d reach = _mm256_set1_pd(1e9), sign = _mm256_set1_pd(-0.0);
    const __m256d half = _mm256_set1_pd(0.5), w256 = _mm256_set1_pd(256.0);
    const __m128i lastU = _mm_set1_epi32(clamped ? texW - 1 : c.wmask);
    const __m128i lastV = _mm_set1_epi32(clamped ? texH - 1 : c.hmask);
    const __m128i texRow = _mm_set1_epi32(texW);
    const __m128i oneI = _mm_set1_epi32(1), zeroI = _mm_setzero_si128();

    // The four texels of the lanes at texel coordinates (u, v), in 16-bit channels as the
    // colours are held.
    auto sample = [&](__m128 u, __m128 v, __m128i alive) QV27_WIDE __attribute__((always_inline)) {
        const __m256d ud = _mm256_cvtps_pd(u), vd = _mm256_cvtps_pd(v);
        __m256d fx = _mm256_mul_pd(ud, sizeU), fy = _mm256_mul_pd(vd, sizeV);
        if (linear) {
            fx = _mm256_sub_pd(fx, half);
            fy = _mm256_sub_pd(fy, half);
        }
        const __m256d flx = _mm256_floor_pd(fx), fly = _mm256_floor_pd(fy);
        // sampleWrap's point sample tests the floors, the others the coordinates themselves.
        const bool floors = !clamped && !linear;
        const __m256d inReach = _mm256_and_pd(
            _mm256_cmp_pd(_mm256_andnot_pd(sign, floors ? flx : fx), reach, _CMP_LT_OQ),
            _mm256_cmp_pd(_mm256_andnot_pd(sign, floors ? fly : fy), reach, _CMP_LT_OQ));
        const int need = _mm_movemask_ps(_mm_castsi128_ps(alive));
        if ((_mm256_movemask_pd(inReach) & need) != need) {
            // Through the sampler itself, as the pixel loop takes them.
            alignas(16) float us[4], vs[4];
            alignas(32) int16_t out[16] = {};
            _mm_store_ps(us, u);
            _mm_store_ps(vs, v);
            for (int j = 0; j < 4; j++) {
                if (!((need >> j) & 1))
                    continue;
                const rgba s = clamped ? sampleClamp(c, us[j], vs[j]) : sampleWrap(c, us[j], vs[j]);
                for (int i = 0; i < 4; i++)
                    out[4 * j + i] = static_cast<int16_t>(s.c[i]);
            }
            return _mm256_load_si256(reinterpret_cast<const __m256i*>(out));
        }
        // Texel numbers of lanes outside the run come from whatever their coordinates are,
        // but the wrap or the clamp keeps them inside the texture.
        const __m128i x0 = _mm256_cvttpd_epi32(flx), y0 = _mm256_cvttpd_epi32(fly);
        auto place = [&](__m128i i, __m128i last) QV27_WIDE __attribute__((always_inline)) {
            return clamped ? _mm_min_epi32(_mm_max_epi32(i, zeroI), last) : _mm_and_si128(i, last);
        };
        const __m128i xa = place(x0, lastU);
        const __m128i rowA = _mm_mullo_epi32(place(y0, lastV), texRow);
        const __m256i t00 =
            _mm256_cvtepu8_epi16(_mm_i32gather_epi32(texels, _mm_add_epi32(rowA, xa), 4));
        if (!linear)
            return t00;
        const __m128i xb = place(_mm_add_epi32(x0, oneI), lastU);
        const __m128i rowB = _mm_mullo_epi32(place(_mm_add_epi32(y0, oneI), lastV), texRow);
        const __m256i t10 =
            _mm256_cvtepu8_epi16(_mm_i32gather_epi32(texels, _mm_add_epi32(rowA, xb), 4));
        const __m256i t01 =
            _mm256_cvtepu8_epi16(_mm_i32gather_epi32(texels, _mm_add_epi32(rowB, xa), 4));
        const __m256i t11 =
            _mm256_cvtepu8_epi16(_mm_i32gather_epi32(texels, _mm_add_epi32(rowB, xb), 4));
        const __m128i wx =
            _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(fx, flx), w256), half));
        const __m128i wy =
            _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(fy, fly), w256), half));
        // u's weights (256 - w, w) in each pixel's four 16-bit channels; each blend across,
        // less 32768, fits 16 bits.
        const __m128i wx2 = _mm_or_si128(wx, _mm_slli_epi32(wx, 16));
        const __m256i wxs =
            _mm256_set_m128i(_mm_unpackhi_epi32(wx2, wx2), _mm_unpacklo_epi32(wx2, wx2));
        const __m256i ixs = _mm256_sub_epi16(_mm256_set1_epi16(256), wxs);
        const __m256i bias16 = _mm256_set1_epi16(static_cast<short>(0x8000));
        const __m256i top = _mm256_sub_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(t00, ixs), _mm256_mullo_epi16(t10, wxs)), bias16);
        const __m256i bottom = _mm256_sub_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(t01, ixs), _mm256_mullo_epi16(t11, wxs)), bias16);
        // v's weights (256 - w in the low half, w in the high) of pixels 0 and 2, then 1 and
        // 3, a 32-bit lane each; the weighted pair gives the sum less 32768 x 256, which back
        // restores with the rounding half.
        const __m256i wyPair = _mm256_castsi128_si256(
            _mm_or_si128(_mm_slli_epi32(wy, 16), _mm_sub_epi32(_mm_set1_epi32(256), wy)));
        const __m256i wy02 =
            _mm256_permutevar8x32_epi32(wyPair, _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2));
        const __m256i wy13 =
            _mm256_permutevar8x32_epi32(wyPair, _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3));
        const __m256i back = _mm256_set1_epi32(32768 * 256 + 32768);
        auto down = [&](__m256i pairs, __m256i weights) QV27_WIDE __attribute__((always_inline)) {
            return _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(pairs, weights), back), 16);
        };
        return _mm256_packs_epi32(down(_mm256_unpacklo_epi16(top, bottom), wy02),
                                  down(_mm256_unpackhi_epi16(top, bottom), wy13));
    };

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
            // The row's values at its pixel 0, as the pixel loop finds them: those the states
            // read.
            __m256d rowVal[8];
            const double y = py;
            auto rowAt = [&](int i) QV27_WIDE __attribute__((always_inline)) {
                rowVal[i] = _mm256_set1_pd(t.plane[i] + t.stepY[i] * y);
            };
            if (zRead)
                rowAt(0);
            if (perspective)
                rowAt(1);
            if (!flatShade)
                for (int i = 2; i < 6; i++)
                    rowAt(i);
            if (tex) {
                rowAt(6);
                rowAt(7);
            }
            for (int px = xs; px <= xe; px += 4) {
                __m128i alive = _mm_cmpgt_epi32(_mm_set1_epi32(xe - px + 1), laneIndex);
                const __m256d k =
                    _mm256_add_pd(_mm256_set1_pd(static_cast<double>(px)), laneNumbers);
                const size_t index = rowIndex + static_cast<size_t>(px);
                __m128 depth = _mm_setzero_ps(), old = _mm_setzero_ps();
                auto depthStage = [&]() QV27_WIDE __attribute__((always_inline)) {
                    if (zTest)
                        alive = _mm_and_si128(alive,
                                              _mm_castps_si128(_mm_cmp_ps(depth, old, _CMP_LE_OQ)));
                    if (zWrite)
                        _mm_maskstore_ps(zbuf + index, alive, depth);
                };
                if (zRead) {
                    const __m128 z =
                        _mm256_cvtpd_ps(_mm256_add_pd(rowVal[0], _mm256_mul_pd(stepX[0], k)));
                    // Below 0 to 0, above 1 to 1: the minimum and maximum hand on their second
                    // operand where one is a NaN or both are zeros, so a NaN and a -0 stay.
                    depth = _mm_max_ps(_mm_setzero_ps(), _mm_min_ps(_mm_set1_ps(1.0f), z));
                    old = _mm_maskload_ps(zbuf + index, alive);
                    if (early) {
                        depthStage();
                        if (_mm_testz_si128(alive, alive))
                            continue;
                    }
                }
                __m256d inv = one;
                if (perspective) {
                    const __m256d q = _mm256_add_pd(rowVal[1], _mm256_mul_pd(stepX[1], k));
                    inv = _mm256_blendv_pd(one, _mm256_div_pd(one, q),
                                           _mm256_cmp_pd(q, zeroD, _CMP_NEQ_UQ));
                }
                // Value i of the planes at the lanes' pixels, as floats.
                auto at = [&](int i) QV27_WIDE __attribute__((always_inline)) {
                    __m256d d = _mm256_add_pd(rowVal[i], _mm256_mul_pd(stepX[i], k));
                    if (perspective)
                        d = _mm256_mul_pd(d, inv);
                    return _mm256_cvtpd_ps(d);
                };
                __m256i src = flatColour;
                if (!flatShade) {
                    // toBytes of red and green, then of blue and alpha, each channel's four
                    // lanes side by side; then a pixel's four channels side by side.
                    auto bytes = [&](__m128 a, __m128 b) QV27_WIDE __attribute__((always_inline)) {
                        const __m256 f = _mm256_set_m128(b, a);
                        const __m256 above = _mm256_cmp_ps(f, _mm256_setzero_ps(), _CMP_GT_OQ);
                        const __m256 top = _mm256_cmp_ps(f, _mm256_set1_ps(255.0f), _CMP_GE_OQ);
                        const __m256i near = _mm256_and_si256(
                            _mm256_cvttps_epi32(_mm256_add_ps(f, _mm256_set1_ps(0.5f))),
                            _mm256_castps_si256(above));
                        return _mm256_blendv_epi8(near, _mm256_set1_epi32(255),
                                                  _mm256_castps_si256(top));
                    };
                    const __m256i rg = bytes(at(2), at(3));
                    const __m256i ba = bytes(at(4), vertexAlpha ? at(5) : opaque);
                    // rb: red then blue of the four pixels, ga: green then alpha
                    const __m256i packed = _mm256_packs_epi32(rg, ba);
                    const __m128i rb = _mm256_castsi256_si128(packed);
                    const __m128i ga = _mm256_extracti128_si256(packed, 1);
                    const __m128i rgPairs = _mm_unpacklo_epi16(rb, ga);
                    const __m128i baPairs = _mm_unpackhi_epi16(rb, ga);
                    src = _mm256_set_m128i(_mm_unpackhi_epi32(rgPairs, baPairs),
                                           _mm_unpacklo_epi32(rgPairs, baPairs));
                }
                if (tex)
                    src = div255Exact(_mm256_mullo_epi16(src, sample(at(6), at(7), alive)));
                if (!alphaAll) {
                    const __m128i alpha = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(
                        _mm256_srli_epi64(src, 48), _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
                    if (c.alphaRange) {
                        const __m128i outside =
                            _mm_or_si128(_mm_cmpgt_epi32(_mm_set1_epi32(c.alphaLo), alpha),
                                         _mm_cmpgt_epi32(alpha, _mm_set1_epi32(c.alphaHi)));
                        alive = _mm_andnot_si128(outside, alive);
                    } else {
                        alive = _mm_and_si128(alive, _mm_i32gather_epi32(c.alphaMask, alpha, 4));
                    }
                }
                if (zRead && !early)
                    depthStage();
                if (_mm_testz_si128(alive, alive))
                    continue;
                int* const p = reinterpret_cast<int*>(pixels + index * 4);
                const __m128i dst = _mm_maskload_epi32(p, alive);
                const __m256i out =
                    shadedBlend(blend, src, _mm256_cvtepu8_epi16(dst), srcBlend, destBlend);
                const __m128i bytes =
                    _mm_packus_epi16(_mm256_castsi256_si128(out), _mm256_extracti128_si256(out, 1));
                _mm_maskstore_epi32(
                    p, alive,
                    _mm_or_si128(_mm_andnot_si128(keep, bytes), _mm_and_si128(keep, dst)));
            }
        }
    }
}

} // namespace

// (A constant: no code of this unit runs before the table is chosen.)
constinit const exactWideRuns QV27_EXACT_TABLE = {exactRowsWide, shadedRowsWide};

} // namespace hostRenderDraw
#endif
