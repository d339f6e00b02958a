// exactRowsWide's bilinear triangles whose v is one along every row and whose u's texels are
// found once for the triangle (screen-aligned quads and fans, as the lens flares' glows are
// drawn), included into hostRenderWideExact.inl inside its namespace. A pixel's four texels
// come from one pair of texel rows and one pair of texel columns, and the sum
// t00 (256 - wx)(256 - wy) + t10 wx (256 - wy) + t01 (256 - wx) wy + t11 wx wy is exact until
// its one rounding, so it may be taken down first and across after: each row blends its two
// texel rows down once into a line of texel column pairs (a channel at a time, each less
// 32768 as exactRowWide holds them), and a pixel is one load of its pair weighted across by
// one multiply-add. The colour, blend, alpha compare and channel mask are exactRowWide's.
//
// The line is laid out by texel number i along u before any wrap or clamp: entry i + 1 holds
// the texels i and i + 1 as the addressing places them (i from -1, so the pair beyond either
// edge has a place), and u's texels going one way along the rows, a row reads one stretch of
// it. With QV27_WIDE_ZMM (the 512-bit set's unit) a row whose stretch is at most 16 entries
// holds it in two 512-bit registers, and sixteen pixels at a time pick their pairs by lane.

// The widest texture whose rows are taken this way (the line lives on the stack).
constexpr int kPairTexels = 256;

#if defined(QV27_WIDE_ZMM)
// The compiler's own 512-bit conversions start from a register they leave undefined on
// purpose, which its warnings take for a value used before it is set.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#endif

// One triangle's runs for pairRowsWide's rows, found a band of rows at a time as walk.fill
// finds them, apart from the drawing. Where one edge's bound moves from row to row and the
// others' stay (a glow's triangles have one slanted edge, one upright and one flat), the
// staying bounds are taken once and only the one edge is stepped, as the walker steps it.
struct pairRowRuns {
    static constexpr int BAND = 32;
    const triangleRows& t;
    rowWalker walk;
    int64_t lo0 = 0, hi0 = 0;
    int64_t edgeQ = 0, edgeRest = 0, edgeAddQ = 0, edgeAddRest = 0, edgeDivisor = 1;
    bool oneEdge = false, edgeLeft = false;
    int bandFrom = 0, bandTo; // the rows whose runs start and end hold
    int start[BAND], end[BAND];

    // NONE: tri is a triangle of no rows whose runs are known (so no edge is looked at).
    pairRowRuns(const triangleRows& tri, bool none)
        : t(tri), walk(tri, none), bandTo(walk.first - 1) {
        hi0 = walk.last;
        if (none)
            return;
        int moving = -1, movingCount = 0;
        for (int i = 0; i < 3; i++) {
            if (walk.addQ[i] == 0 && walk.addRest[i] == 0) {
                lo0 = std::max(lo0, -walk.floorQ[i] & walk.left[i]);
                hi0 =
                    std::min(hi0, (walk.floorQ[i] & walk.right[i]) | (walk.last & ~walk.right[i]));
            } else {
                moving = i;
                movingCount++;
            }
        }
        oneEdge = movingCount == 1 && walk.known == nullptr && !walk.narrow;
        if (oneEdge) {
            edgeQ = walk.floorQ[moving];
            edgeRest = walk.rest[moving];
            edgeAddQ = walk.addQ[moving];
            edgeAddRest = walk.addRest[moving];
            edgeDivisor = walk.divisor[moving];
            edgeLeft = walk.left[moving] != 0;
        }
    }
    // Row py's run (xs > xe where it has none), the rows asked for one after the other.
    QV27_WIDE inline __attribute__((always_inline)) void run(int py, int& xs, int& xe) {
        if (py < walk.first || py > walk.end) {
            xs = 1;
            xe = 0;
            return;
        }
        if (py > bandTo) {
            const int rows = std::min(BAND, walk.end - py + 1);
            bandFrom = py;
            bandTo = py + rows - 1;
            if (!oneEdge) {
                walk.fill(t, rows, start, end);
            } else {
                for (int j = 0; j < rows; j++) {
                    const int64_t kLo = edgeLeft ? std::max(lo0, -edgeQ) : lo0;
                    const int64_t kHi = edgeLeft ? hi0 : std::min(hi0, edgeQ);
                    const bool none = kLo > kHi;
                    start[j] = none ? 1 : t.x0 + static_cast<int>(kLo);
                    end[j] = none ? 0 : t.x0 + static_cast<int>(kHi);
                    edgeQ += edgeAddQ;
                    edgeRest += edgeAddRest;
                    const int64_t carry = -static_cast<int64_t>(edgeRest >= edgeDivisor);
                    edgeQ -= carry;
                    edgeRest -= edgeDivisor & carry;
                }
            }
        }
        xs = start[py - bandFrom];
        xe = end[py - bandFrom];
    }
};

#if defined(QV27_WIDE_ZMM)
// The texel rows blended across for acrossRowsWide, a thread's own: entry (r, c) holds texel
// row r's two texels of column c (counted from the triangle's first), weighted by u's weights,
// less 32768, a channel to a 16-bit lane (each sum at most 255 x 256, so it fits).
constexpr int kAcrossColumns = 8192; // columns of all texel rows together (64 KB)
constexpr int kAcrossRows = 1024;    // the most texel rows
// Made on a thread's first use (see hostRenderRooms.h).
thread_local constinit uint64_t* tAcrossRoom = nullptr;
inline uint64_t* acrossRoom() {
    if (tAcrossRoom == nullptr) [[unlikely]]
        tAcrossRoom = static_cast<uint64_t*>(
            hostRenderRoomOf(ROOM_ACROSS, sizeof(uint64_t) * kAcrossColumns));
    return tAcrossRoom;
}
// What acrossRoom's rows were filled for, and which texel rows are filled: the same texture,
// addressing and columns in the same batch (exactWideTriangle::batch) find the same entries.
struct acrossFor {
    uint64_t batch;
    const RwUInt8* texels;
    int n, h, modeU, x0, columns;
    double base, step;
};
thread_local acrossFor tAcrossFor{};
thread_local uint64_t tAcrossDone[kAcrossRows / 64];
// Where the texel rows a triangle reads do not all fit (a texture stretched over the whole
// screen), a few places of acrossRoom's are taken in turn: texel row r in place r % places,
// each place holding the texel row it was last filled with (-1: none). A pixel row's two
// texel rows are neighbours, one row twice, or the last row and the first, and the count of
// places is chosen so that these never share a place.
constexpr int kAcrossPlaces = 16;
thread_local int tAcrossPlaced[kAcrossPlaces];

// pairRowsWide's triangles with the 512-bit set's registers, the sum taken across first: each
// texel row the rows read is blended across once for the triangle's columns (u's texels and
// weights are the same down every column), and each pixel is its column's entries of the row's
// two texel rows weighted down by the row's one v weight, a multiply-add of four channels with
// no texel or line to pick; sixteen pixels at a time, the groups in step with the columns'.
// False (nothing drawn) where the texel rows blended across would not fit.
QV27_WIDE bool acrossRowsWide(const exactWideTriangle& s, const exactWideRow& settings) {
    const triangleRows& t = *s.t;
    const int n = settings.texW, h = s.texH;
    if (!s.rowV || !s.columnsOnce || !settings.linear || settings.adding || n <= 0 || h <= 0 ||
        h > kAcrossRows || s.ua == nullptr || t.x1 < t.x0 ||
        (s.joined != nullptr && s.joined->x1 < s.joined->x0))
        return false;
    const int x0 = s.joined != nullptr ? std::min(t.x0, s.joined->x0) : t.x0;
    const int x1 = s.joined != nullptr ? std::max(t.x1, s.joined->x1) : t.x1;
    // Columns a texel row, whole groups of sixteen.
    const int columns = (x1 - x0 + 16) & ~15;
    const bool vRows = s.modeV == rwTEXTUREADDRESSCLAMP ||
                       (s.modeV != rwTEXTUREADDRESSMIRROR && s.modeV != rwTEXTUREADDRESSBORDER &&
                        (h & (h - 1)) == 0);
    const bool allRows = static_cast<int64_t>(columns) * h <= kAcrossColumns;
    int places = h;
    if (!allRows) {
        // (Clamped or wrapped over a power of two, a row's texel rows are as above.)
        if (!vRows)
            return false;
        places = std::min(kAcrossPlaces, kAcrossColumns / columns);
        while (places >= 2 && (h - 1) % places == 0)
            places--;
        if (places < 2)
            return false;
    }
    triangleRows nothing;
    nothing.x0 = nothing.x1 = 0;
    nothing.firstRow = 0;
    nothing.lastRow = -1;
    nothing.runsKnown = true;
    const bool two = s.joined != nullptr;
    pairRowRuns runsA(t, false), runsB(two ? *s.joined : nothing, !two);
    const int top = two ? std::min(runsA.walk.first, runsB.walk.first) : runsA.walk.first;
    const int bottom = two ? std::max(runsA.walk.end, runsB.walk.end) : runsA.walk.end;
    if (runsA.walk.first > runsA.walk.end && runsB.walk.first > runsB.walk.end)
        return true;
    const double* const stepX = t.stepX;
    // u's texels and weights for the columns, as exactRowsWide finds them; those past the last
    // column texel 0 (their pixels are not drawn).
    const double base = t.plane[6] + t.stepY[6] * top;
    exactAddressWide(base, stepX[6], x0, x1, n, s.modeU, true, s.ua, s.ub, s.uw);
    for (int px = x1 + 1; px < x0 + columns; px++)
        s.ua[px] = s.ub[px] = s.uw[px] = 0;
    const RwUInt8* const texels = settings.texels;
    // (A base or step of either zero addresses the same.)
    const acrossFor now{s.batch, texels, n, h, s.modeU, x0, columns, base, stepX[6]};
    const acrossFor& was = tAcrossFor;
    if (!(now.batch != 0 && now.batch == was.batch && now.texels == was.texels && now.n == was.n &&
          now.h == was.h && now.modeU == was.modeU && now.x0 == was.x0 &&
          now.columns == was.columns && now.base == was.base && now.step == was.step)) {
        std::fill(tAcrossDone, tAcrossDone + (h + 63) / 64, uint64_t{0});
        std::fill(tAcrossPlaced, tAcrossPlaced + kAcrossPlaces, -1);
        tAcrossFor = now;
    }
    uint64_t* const done = tAcrossDone;
    uint64_t* const tAcross = acrossRoom();
    const size_t texelStride = static_cast<size_t>(n) * 4;
    // Each column's weight in its texel's four channels.
    const __m512i spread = _mm512_set_epi16(14, 14, 14, 14, 12, 12, 12, 12, 10, 10, 10, 10, 8, 8, 8,
                                            8, 6, 6, 6, 6, 4, 4, 4, 4, 2, 2, 2, 2, 0, 0, 0, 0);
    const __m512i spreadHigh = _mm512_add_epi16(spread, _mm512_set1_epi16(16));
    const __mmask16 firstHalf = static_cast<__mmask16>(n >= 16 ? 0xFFFF : (1u << n) - 1);
    const __mmask16 secondHalf = static_cast<__mmask16>(n >= 32  ? 0xFFFF
                                                        : n > 16 ? (1u << (n - 16)) - 1
                                                                 : 0);
    const __m512i bias = _mm512_set1_epi16(static_cast<short>(0x8000));
    const __m512i w256 = _mm512_set1_epi16(256);
    // Texel row r's entries, blended across if they are not yet.
    auto placeOf = [&](int r) QV27_WIDE __attribute__((always_inline)) {
        return tAcross + static_cast<size_t>(allRows ? r : r % places) * columns;
    };
    auto across = [&](int r) QV27_WIDE __attribute__((always_inline)) {
        if (allRows) {
            uint64_t& bit = done[r >> 6];
            const uint64_t mask = uint64_t{1} << (r & 63);
            if (bit & mask)
                return;
            bit |= mask;
        } else {
            int& placed = tAcrossPlaced[r % places];
            if (placed == r)
                return;
            placed = r;
        }
        const int* const row = reinterpret_cast<const int*>(texels + texelStride * r);
        uint64_t* const out = placeOf(r);
        auto put = [&](int c, __m256i ta8, __m256i tb8, __m512i wb) QV27_WIDE
            __attribute__((always_inline)) {
            const __m512i sum = _mm512_add_epi16(
                _mm512_mullo_epi16(_mm512_cvtepu8_epi16(ta8), _mm512_sub_epi16(w256, wb)),
                _mm512_mullo_epi16(_mm512_cvtepu8_epi16(tb8), wb));
            _mm512_storeu_si512(out + c, _mm512_sub_epi16(sum, bias));
        };
        if (n <= 32) {
            // The whole texel row in two registers, each column's two texels picked by lane.
            const __m512i first = _mm512_maskz_loadu_epi32(firstHalf, row);
            const __m512i second = _mm512_maskz_loadu_epi32(secondHalf, row + 16);
            for (int c = 0; c < columns; c += 16) {
                const __m512i ta =
                    _mm512_permutex2var_epi32(first, _mm512_loadu_si512(s.ua + x0 + c), second);
                const __m512i tb =
                    _mm512_permutex2var_epi32(first, _mm512_loadu_si512(s.ub + x0 + c), second);
                const __m512i w = _mm512_loadu_si512(s.uw + x0 + c);
                put(c, _mm512_castsi512_si256(ta), _mm512_castsi512_si256(tb),
                    _mm512_permutexvar_epi16(spread, w));
                put(c + 8, _mm512_extracti64x4_epi64(ta, 1), _mm512_extracti64x4_epi64(tb, 1),
                    _mm512_permutexvar_epi16(spreadHigh, w));
            }
            return;
        }
        for (int c = 0; c < columns; c += 8) {
            const __m256i ia = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.ua + x0 + c));
            const __m256i ib = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.ub + x0 + c));
            const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.uw + x0 + c));
            put(c, _mm256_i32gather_epi32(row, ia, 4), _mm256_i32gather_epi32(row, ib, 4),
                _mm512_permutexvar_epi16(spread, _mm512_zextsi256_si512(w)));
        }
    };

    exactWideRow r = settings;
    const exactWideAxis vAxis{t.plane[7], t.stepY[7], h, s.modeV == rwTEXTUREADDRESSCLAMP};
    alignas(32) int32_t rowsA[8], rowsB[8], rowsW[8];
    int chunk = -1;
    const bool colourFlat = !s.flatShade && s.colourOnce && t.stepY[2] == 0.0 &&
                            t.stepY[3] == 0.0 && t.stepY[4] == 0.0 && t.stepY[5] == 0.0;
    bool colourFound = false;
    uint64_t colourWords = 0;

    const __m512i back = _mm512_set1_epi32(32768 * 256 + 32768);
    const __m512i round = _mm512_set1_epi16(128), by257 = _mm512_set1_epi16(257);
    const __m512i full = _mm512_set1_epi16(255);
    const __m512i keep = _mm512_set1_epi32(static_cast<int>(r.keep));
    const __m512i alphaLo = _mm512_set1_epi32(r.alphaLo);
    const __m512i alphaHi = _mm512_set1_epi32(r.alphaHi);
    // The packed bytes' pixels back in order (each 128-bit lane held two of the first eight
    // and two of the last).
    const __m512i order = _mm512_setr_epi32(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
    auto div255 = [&](__m512i v) QV27_WIDE __attribute__((always_inline)) {
        return _mm512_mulhi_epu16(_mm512_add_epi16(v, round), by257);
    };

    for (int py = top; py <= bottom; py++) {
        // The row's runs: the two triangles' as one where they meet.
        int runFrom[2], runTo[2], runs = 0;
        {
            int xsA, xeA, xsB, xeB;
            runsA.run(py, xsA, xeA);
            runsB.run(py, xsB, xeB);
            if (xsA <= xeA) {
                runFrom[0] = xsA;
                runTo[0] = xeA;
                runs = 1;
            }
            if (xsB <= xeB) {
                if (runs == 1 && xeA + 1 == xsB) {
                    runTo[0] = xeB;
                } else if (runs == 1 && xeB + 1 == xsA) {
                    runFrom[0] = xsB;
                } else {
                    runFrom[runs] = xsB;
                    runTo[runs] = xeB;
                    runs++;
                }
            }
        }
        if (runs == 0)
            continue;
        const int xs = runFrom[0];
        auto rowValue = [&](int k) QV27_WIDE __attribute__((always_inline)) {
            return t.plane[k] + t.stepY[k] * py;
        };
        // v's texel rows and weight, as pairRowsWide finds them.
        const int k8 = (py - top) % 8;
        if (vRows && (py - top) / 8 != chunk) {
            chunk = (py - top) / 8;
            __m256i va, vb, vw;
            exactAddressGroup(vAxis, true, py - k8, va, vb, vw);
            _mm256_store_si256(reinterpret_cast<__m256i*>(rowsA), va);
            _mm256_store_si256(reinterpret_cast<__m256i*>(rowsB), vb);
            _mm256_store_si256(reinterpret_cast<__m256i*>(rowsW), vw);
        }
        const exactTexel vOnce =
            vRows ? exactTexel{rowsA[k8], rowsB[k8], rowsW[k8]}
                  : exactAddress(static_cast<float>(rowValue(7) + stepX[7] * xs), h, s.modeV, true);
        // The row's colour, as exactRowsWide finds it.
        if (!(colourFlat && colourFound)) {
            if (s.flatShade) {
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
            colourWords = static_cast<uint64_t>(r.src[0] & 0xFFFF) |
                          static_cast<uint64_t>(r.src[1] & 0xFFFF) << 16 |
                          static_cast<uint64_t>(r.src[2] & 0xFFFF) << 32 |
                          static_cast<uint64_t>(r.src[3] & 0xFFFF) << 48;
        }
        across(vOnce.a);
        across(vOnce.b);
        const uint64_t* const rowA = placeOf(vOnce.a);
        const uint64_t* const rowB = placeOf(vOnce.b);
        // (256 - w, w) in each pair of 16-bit lanes: a channel's two entries weighted down.
        const __m512i wy = _mm512_set1_epi32(static_cast<int>(
            (static_cast<uint32_t>(vOnce.w) << 16) | static_cast<uint32_t>(256 - vOnce.w)));
        const __m512i colour = _mm512_set1_epi64(static_cast<long long>(colourWords));
        RwUInt8* const row = s.pixels + s.width * static_cast<size_t>(py) * 4;
        // Eight pixels' texels from their columns' entries, a channel a 16-bit lane in order.
        auto eight = [&](const uint64_t* a, const uint64_t* b) QV27_WIDE
            __attribute__((always_inline)) {
            const __m512i ea = _mm512_loadu_si512(a), eb = _mm512_loadu_si512(b);
            auto down = [&](__m512i pairs) QV27_WIDE __attribute__((always_inline)) {
                return _mm512_srli_epi32(_mm512_add_epi32(_mm512_madd_epi16(pairs, wy), back), 16);
            };
            const __m512i texel = _mm512_packs_epi32(down(_mm512_unpacklo_epi16(ea, eb)),
                                                     down(_mm512_unpackhi_epi16(ea, eb)));
            return div255(_mm512_mullo_epi16(colour, texel));
        };
        auto groups = [&](auto one, int from, int to) QV27_WIDE __attribute__((always_inline)) {
            // The run's pixels of each group: the first group's from its first pixel on, the
            // last's to its last, the others' all sixteen.
            int gx = x0 + ((from - x0) & ~15);
            const unsigned startLanes = 0xFFFFu << (from - gx);
            const unsigned endLanes = 0xFFFFu >> (15 - ((to - x0) & 15));
            for (unsigned first = startLanes; gx <= to; gx += 16, first = 0xFFFF) {
                const __mmask16 lanes =
                    static_cast<__mmask16>(first & (gx + 15 > to ? endLanes : 0xFFFFu));
                RwUInt8* const p = row + static_cast<size_t>(gx) * 4;
                const __m512i dstBytes = _mm512_maskz_loadu_epi32(lanes, p);
                const __m512i srcBytes = _mm512_permutexvar_epi32(
                    order, _mm512_packus_epi16(eight(rowA + (gx - x0), rowB + (gx - x0)),
                                               eight(rowA + (gx - x0 + 8), rowB + (gx - x0 + 8))));
                __m512i bytes;
                if constexpr (decltype(one)::value) {
                    bytes = _mm512_adds_epu8(dstBytes, srcBytes); // held at 255
                } else {
                    auto blended = [&](__m256i src8, __m256i dst8) QV27_WIDE
                        __attribute__((always_inline)) {
                        const __m512i src = _mm512_cvtepu8_epi16(src8);
                        const __m512i d = _mm512_cvtepu8_epi16(dst8);
                        const __m512i sa =
                            _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(src, 0xFF), 0xFF);
                        switch (r.blend) {
                        case EXACT_COPY:
                            return src;
                        case EXACT_ALPHA:
                            return div255(_mm512_add_epi16(
                                _mm512_mullo_epi16(src, sa),
                                _mm512_mullo_epi16(d, _mm512_sub_epi16(full, sa))));
                        case EXACT_ADD:
                            return _mm512_add_epi16(d, div255(_mm512_mullo_epi16(src, sa)));
                        case EXACT_ONE_ONE:
                            return _mm512_add_epi16(d, src);
                        default: // EXACT_ALPHA_ONLY
                            return div255(_mm512_mullo_epi16(src, sa));
                        }
                    };
                    // Held at 255 (no sum is below 0).
                    bytes = _mm512_inserti64x4(
                        _mm512_castsi256_si512(_mm512_cvtusepi16_epi8(blended(
                            _mm512_castsi512_si256(srcBytes), _mm512_castsi512_si256(dstBytes)))),
                        _mm512_cvtusepi16_epi8(blended(_mm512_extracti64x4_epi64(srcBytes, 1),
                                                       _mm512_extracti64x4_epi64(dstBytes, 1))),
                        1);
                }
                // (The compares masked by the lanes, so the mask stays in its register.)
                __mmask16 store = lanes;
                if (r.alphaMask != nullptr) {
                    const __m512i alpha = _mm512_srli_epi32(srcBytes, 24);
                    if (r.alphaRange)
                        store = _mm512_mask_cmple_epi32_mask(
                            _mm512_mask_cmpge_epi32_mask(lanes, alpha, alphaLo), alpha, alphaHi);
                    else
                        store = _mm512_mask_cmpneq_epi32_mask(
                            lanes,
                            _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), lanes, alpha,
                                                        r.alphaMask, 4),
                            _mm512_setzero_si512());
                }
                if (r.keep != 0)
                    bytes = _mm512_ternarylogic_epi32(keep, dstBytes, bytes, 0xCA);
                _mm512_mask_storeu_epi32(p, store, bytes);
            }
        };
        for (int k = 0; k < runs; k++) {
            if (r.blend == EXACT_ONE_ONE)
                groups(std::true_type{}, runFrom[k], runTo[k]);
            else
                groups(std::false_type{}, runFrom[k], runTo[k]);
        }
    }
    return true;
}
#endif

// exactRowsWide's rows as described above, of s.t and s.joined (if any) together, or false
// (nothing drawn) where the triangles are not of these: u's texels not a texel number's two
// under the addressing, or not going one way along the rows. The two triangles' values are the
// same, so their columns' texels are found once over both, and each row's texel rows, colour
// and line once for both runs: one run where they meet, else each in turn (one and one, as
// the held triangles are drawn, gives the same pixels whichever is drawn first).
QV27_WIDE bool pairRowsWide(const exactWideTriangle& s, const exactWideRow& settings) {
#if defined(QV27_WIDE_ZMM)
    if (acrossRowsWide(s, settings))
        return true;
#endif
    const triangleRows& t = *s.t;
    const int n = settings.texW;
    if (!s.rowV || !s.columnsOnce || !settings.linear || settings.adding || n > kPairTexels ||
        n <= 0 || s.texH <= 0 || s.ua == nullptr || t.x1 < t.x0 ||
        s.modeU == rwTEXTUREADDRESSBORDER || (s.joined != nullptr && s.joined->x1 < s.joined->x0))
        return false;
    const double* const stepX = t.stepX;
    // The second triangle's runs, or none.
    triangleRows nothing;
    nothing.x0 = nothing.x1 = 0;
    nothing.firstRow = 0;
    nothing.lastRow = -1;
    nothing.runsKnown = true;
    const bool two = s.joined != nullptr;
    pairRowRuns runsA(t, false), runsB(two ? *s.joined : nothing, !two);
    const int top = two ? std::min(runsA.walk.first, runsB.walk.first) : runsA.walk.first;
    const int bottom = two ? std::max(runsA.walk.end, runsB.walk.end) : runsA.walk.end;
    if (runsA.walk.first > runsA.walk.end && runsB.walk.first > runsB.walk.end)
        return true;
    // The columns of both.
    const int x0 = two ? std::min(t.x0, s.joined->x0) : t.x0;
    const int x1 = two ? std::max(t.x1, s.joined->x1) : t.x1;
    // u's texels for the triangle's columns, as exactRowsWide finds them (u does not change
    // down a column, so any row's value gives them).
    int32_t* const slot = s.ua;
    int32_t* const wq = s.uw;
    exactAddressWide(t.plane[6] + t.stepY[6] * top, stepX[6], x0, x1, n, s.modeU, true, s.ua, s.ub,
                     s.uw);
    // Texel number i's texel under the addressing (i from -1 to n).
    const bool wrap = s.modeU != rwTEXTUREADDRESSCLAMP && s.modeU != rwTEXTUREADDRESSMIRROR;
    auto placed = [&](int i) QV27_WIDE __attribute__((always_inline)) {
        return i < 0 ? (wrap ? n - 1 : 0) : (i >= n ? (wrap ? 0 : n - 1) : i);
    };
    // A wrapped pair of the last texel and the first is texel number -1 where the others lie
    // in the texture's first half, else n - 1.
    bool low = true;
    for (int px = x0; px <= x1; px++)
        if (s.ub[px] == s.ua[px] + 1) {
            low = s.ua[px] < n / 2;
            break;
        }
    // Each column's texel number (its place in the line, plus one) and its weights (256 - w in
    // the low half, w in the high), eight columns at a time: a texel and the next (i is the
    // first), the last and the first wrapped (i is -1 or n - 1), or the first or last texel
    // twice at a clamp (-1 or n - 1); each checked against the texels the addressing gives.
    {
        const __m256i laneNumbers = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i zero = _mm256_setzero_si256(), ones = _mm256_set1_epi32(-1);
        const __m256i one = _mm256_set1_epi32(1), last = _mm256_set1_epi32(n - 1);
        const __m256i wrapped = _mm256_set1_epi32(low ? -1 : n - 1);
        const __m256i wrapAll = wrap ? ones : zero;
        const __m256i w256 = _mm256_set1_epi32(256);
        auto placedLanes = [&](__m256i i) QV27_WIDE __attribute__((always_inline)) {
            const __m256i below = _mm256_cmpgt_epi32(zero, i), above = _mm256_cmpgt_epi32(i, last);
            return _mm256_blendv_epi8(_mm256_blendv_epi8(i, wrap ? last : zero, below),
                                      wrap ? zero : last, above);
        };
        __m256i bad = zero;
        for (int px = x0; px <= x1; px += 8) {
            const __m256i in = _mm256_cmpgt_epi32(_mm256_set1_epi32(x1 - px + 1), laneNumbers);
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.ua + px));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.ub + px));
            const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.uw + px));
            const __m256i next = _mm256_cmpeq_epi32(b, _mm256_add_epi32(a, one));
            const __m256i round =
                _mm256_and_si256(wrapAll, _mm256_and_si256(_mm256_cmpeq_epi32(a, last),
                                                           _mm256_cmpeq_epi32(b, zero)));
            const __m256i twice = _mm256_cmpeq_epi32(b, a);
            const __m256i first = _mm256_and_si256(twice, _mm256_cmpeq_epi32(a, zero));
            const __m256i lastTwice = _mm256_and_si256(twice, _mm256_cmpeq_epi32(a, last));
            const __m256i i = _mm256_blendv_epi8(
                _mm256_blendv_epi8(_mm256_blendv_epi8(last, ones, first), wrapped, round), a, next);
            __m256i ok =
                _mm256_or_si256(_mm256_or_si256(next, round), _mm256_or_si256(first, lastTwice));
            ok = _mm256_and_si256(
                ok, _mm256_and_si256(_mm256_cmpeq_epi32(placedLanes(i), a),
                                     _mm256_cmpeq_epi32(placedLanes(_mm256_add_epi32(i, one)), b)));
            bad = _mm256_or_si256(bad, _mm256_andnot_si256(ok, in));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(slot + px), _mm256_add_epi32(i, one));
            _mm256_storeu_si256(
                reinterpret_cast<__m256i*>(wq + px),
                _mm256_or_si256(_mm256_slli_epi32(w, 16), _mm256_sub_epi32(w256, w)));
        }
        if (!_mm256_testz_si256(bad, bad))
            return false;
        // The numbers go one way.
        __m256i up = zero, down = zero;
        for (int px = x0 + 1; px <= x1; px += 8) {
            const __m256i in = _mm256_cmpgt_epi32(_mm256_set1_epi32(x1 - px + 1), laneNumbers);
            const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(slot + px));
            const __m256i before =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(slot + px - 1));
            up = _mm256_or_si256(up, _mm256_and_si256(in, _mm256_cmpgt_epi32(here, before)));
            down = _mm256_or_si256(down, _mm256_and_si256(in, _mm256_cmpgt_epi32(before, here)));
        }
        if (!_mm256_testz_si256(up, up) && !_mm256_testz_si256(down, down))
            return false;
    }
    // The lanes past a row's last pixel read the last column's pair.
    for (int px = x1 + 1; px <= x1 + 7; px++) {
        slot[px] = slot[x1];
        wq[px] = 256;
    }

#if defined(QV27_WIDE_ZMM)
    // A texture of up to 32 texels a row is held in two registers: line entry k's texel
    // column is column[k] (the texel number k - 1 placed; those past n stand for n).
    alignas(64) int32_t column[64];
    if (n <= 32) {
        const __m512i lastColumn = _mm512_set1_epi32(n - 1);
        for (int k = 0; k < 64; k += 16) {
            const __m512i i =
                _mm512_min_epi32(_mm512_add_epi32(_mm512_set1_epi32(k - 1),
                                                  _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9,
                                                                    10, 11, 12, 13, 14, 15)),
                                 _mm512_set1_epi32(n));
            __m512i c = _mm512_mask_blend_epi32(_mm512_cmplt_epi32_mask(i, _mm512_setzero_si512()),
                                                i, wrap ? lastColumn : _mm512_setzero_si512());
            c = _mm512_mask_blend_epi32(_mm512_cmpgt_epi32_mask(i, lastColumn), c,
                                        wrap ? _mm512_setzero_si512() : lastColumn);
            _mm512_store_si512(column + k, c);
        }
    }
#endif

    exactWideRow r = settings;
    const RwUInt8* const texels = r.texels;
#if defined(QV27_WIDE_ZMM)
    // The 512-bit rows' constants. A group's sixteen pixels in two sets of eight, 4m and 4m + 1
    // (setA) and 4m + 2 and 4m + 3 (setB) for m from 0 to 3, so the two sets' colours pack into
    // pixel order; the weights of the set's first pixels a quarter each (weightsA, weightsB; the
    // next pixels' one lane on).
    const __m512i setA = _mm512_setr_epi32(0, 1, 4, 5, 8, 9, 12, 13, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m512i setB = _mm512_setr_epi32(2, 3, 6, 7, 10, 11, 14, 15, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m512i weightsA = _mm512_setr_epi32(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
    const __m512i weightsB = _mm512_add_epi32(weightsA, _mm512_set1_epi32(2));
    const __m512i oneLane = _mm512_set1_epi32(1);
    const __m512i next = _mm512_set1_epi64(1);
    const __m512i back512 = _mm512_set1_epi32(32768 * 256 + 32768);
    const __m512i round = _mm512_set1_epi16(128), by257 = _mm512_set1_epi16(257);
    const __m512i full512 = _mm512_set1_epi16(255);
    const __m512i keep512 = _mm512_set1_epi32(static_cast<int>(r.keep));
    const __m512i alphaLo = _mm512_set1_epi32(r.alphaLo);
    const __m512i alphaHi = _mm512_set1_epi32(r.alphaHi);
    const __m512i bias512 = _mm512_set1_epi16(static_cast<short>(0x8000));
#endif
    const size_t stride = static_cast<size_t>(n) * 4;
    // The texel of texel row `row` at texel number i (from -1 to n), as four bytes.
    auto texelAt = [&](const RwUInt8* row, int i) QV27_WIDE __attribute__((always_inline)) {
        uint32_t v;
        std::memcpy(&v, row + static_cast<size_t>(placed(i)) * 4, 4);
        return v;
    };

    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi16(255);
    const __m256i back = _mm256_set1_epi32(32768 * 256 + 32768);
    const __m256i bias16 = _mm256_set1_epi16(static_cast<short>(0x8000));
    const __m256i keep = _mm256_set1_epi32(static_cast<int>(r.keep));
    const __m256i laneNumbers = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    // Texel j's channels and texel j + 1's side by side, in each half.
    const __m256i sideBySide =
        _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2, 3, 10,
                         11, 4, 5, 12, 13, 6, 7, 14, 15);
    alignas(32) __m128i line[kPairTexels + 2];

    const bool vRows = s.modeV == rwTEXTUREADDRESSCLAMP ||
                       (s.modeV != rwTEXTUREADDRESSMIRROR && s.modeV != rwTEXTUREADDRESSBORDER &&
                        (s.texH & (s.texH - 1)) == 0);
    const exactWideAxis vAxis{t.plane[7], t.stepY[7], s.texH, s.modeV == rwTEXTUREADDRESSCLAMP};
    alignas(32) int32_t rowsA[8], rowsB[8], rowsW[8];
    int chunk = -1; // the eight rows in rowsA, rowsB and rowsW, counted from the first

    const bool colourFlat = !s.flatShade && s.colourOnce && t.stepY[2] == 0.0 &&
                            t.stepY[3] == 0.0 && t.stepY[4] == 0.0 && t.stepY[5] == 0.0;
    bool colourFound = false;
    uint64_t colourWords = 0; // the row's colour in four 16-bit channels

    auto blendOf = [&](__m256i src, __m256i d) QV27_WIDE __attribute__((always_inline)) {
        const __m256i sa = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(src, 0xFF), 0xFF);
        switch (r.blend) {
        case EXACT_COPY:
            return src;
        case EXACT_ALPHA:
            return div255Exact(_mm256_add_epi16(_mm256_mullo_epi16(src, sa),
                                                _mm256_mullo_epi16(d, _mm256_sub_epi16(full, sa))));
        case EXACT_ADD:
            return _mm256_add_epi16(d, div255Exact(_mm256_mullo_epi16(src, sa)));
        case EXACT_ONE_ONE:
            return _mm256_add_epi16(d, src); // held at 255 by the pack
        default:                             // EXACT_ALPHA_ONLY
            return div255Exact(_mm256_mullo_epi16(src, sa));
        }
    };

    for (int py = top; py <= bottom; py++) {
        // The row's runs: the two triangles' as one where they meet.
        int runFrom[2], runTo[2], runs = 0;
        {
            int xsA, xeA, xsB, xeB;
            runsA.run(py, xsA, xeA);
            runsB.run(py, xsB, xeB);
            if (xsA <= xeA) {
                runFrom[0] = xsA;
                runTo[0] = xeA;
                runs = 1;
            }
            if (xsB <= xeB) {
                if (runs == 1 && xeA + 1 == xsB) {
                    runTo[0] = xeB;
                } else if (runs == 1 && xeB + 1 == xsA) {
                    runFrom[0] = xsB;
                } else {
                    runFrom[runs] = xsB;
                    runTo[runs] = xeB;
                    runs++;
                }
            }
        }
        if (runs == 0)
            continue;
        const int xs = runFrom[0];
        auto rowValue = [&](int k) QV27_WIDE __attribute__((always_inline)) {
            return t.plane[k] + t.stepY[k] * py;
        };
        // v's texel rows and weight, found eight rows at a time where the addressing allows:
        // v + 0 x for the row's first pixel is v itself, or a zero of the other sign, which
        // addresses the same.
        const int k8 = (py - top) % 8;
        if (vRows && (py - top) / 8 != chunk) {
            chunk = (py - top) / 8;
            __m256i va, vb, vw;
            exactAddressGroup(vAxis, true, py - k8, va, vb, vw);
            _mm256_store_si256(reinterpret_cast<__m256i*>(rowsA), va);
            _mm256_store_si256(reinterpret_cast<__m256i*>(rowsB), vb);
            _mm256_store_si256(reinterpret_cast<__m256i*>(rowsW), vw);
        }
        const exactTexel vOnce = vRows
                                     ? exactTexel{rowsA[k8], rowsB[k8], rowsW[k8]}
                                     : exactAddress(static_cast<float>(rowValue(7) + stepX[7] * xs),
                                                    s.texH, s.modeV, true);
        // The row's colour, as exactRowsWide finds it.
        if (!(colourFlat && colourFound)) {
            if (s.flatShade) {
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
            colourWords = static_cast<uint64_t>(r.src[0] & 0xFFFF) |
                          static_cast<uint64_t>(r.src[1] & 0xFFFF) << 16 |
                          static_cast<uint64_t>(r.src[2] & 0xFFFF) << 32 |
                          static_cast<uint64_t>(r.src[3] & 0xFFFF) << 48;
        }
        const RwUInt8* const rowA = texels + static_cast<size_t>(vOnce.a) * stride;
        const RwUInt8* const rowB = texels + static_cast<size_t>(vOnce.b) * stride;
        RwUInt8* const row = s.pixels + s.width * static_cast<size_t>(py) * 4;
        // The line entries the row's groups read: u's texels go one way, so those from a
        // run's first pixel's entry to the entry after its last group's last lane's.
        int from = INT32_MAX, to = INT32_MIN;
        for (int k = 0; k < runs; k++) {
            const int lastLane = runFrom[k] + ((runTo[k] - runFrom[k]) | 7);
            from = std::min({from, slot[runFrom[k]], slot[lastLane]});
            to = std::max({to, slot[runFrom[k]], slot[lastLane]});
        }

#if defined(QV27_WIDE_ZMM)
        // (Lanes past a run's last pixel read no column, so its entries are enough.)
        int zFrom = INT32_MAX, zTo = INT32_MIN;
        for (int k = 0; k < runs; k++) {
            zFrom = std::min({zFrom, slot[runFrom[k]], slot[runTo[k]]});
            zTo = std::max({zTo, slot[runFrom[k]], slot[runTo[k]]});
        }
        if (zTo + 2 - zFrom <= 16) {
            // The line in two registers, eight texel numbers each from zFrom - 1 on, a texel
            // column's four channels to 64 bits; each group's pairs picked from them by lane.
            const int from = zFrom;
            const int to = zTo;
            const int count = to + 2 - from;
            __m512i texA, texB;
            if (n <= 32) {
                // The whole texel row, then each entry's column picked by lane.
                const __mmask16 firstHalf =
                    static_cast<__mmask16>(n >= 16 ? 0xFFFF : (1u << n) - 1);
                const __mmask16 secondHalf = static_cast<__mmask16>(n >= 32  ? 0xFFFF
                                                                    : n > 16 ? (1u << (n - 16)) - 1
                                                                             : 0);
                const __m512i columns = _mm512_loadu_si512(column + from);
                auto wholeRow = [&](const RwUInt8* texelRowAt) QV27_WIDE
                    __attribute__((always_inline)) {
                    return _mm512_permutex2var_epi32(
                        _mm512_maskz_loadu_epi32(firstHalf, texelRowAt), columns,
                        _mm512_maskz_loadu_epi32(secondHalf, texelRowAt + 64));
                };
                texA = wholeRow(rowA);
                texB = wholeRow(rowB);
            } else {
                // The row's texels from texel number from - 1 on, those outside the texture
                // placed.
                const int i0 = from - 1;
                const int firstIn = i0 < 0 ? 1 : 0, lastIn = std::min(count, n - i0) - 1;
                const __mmask16 inside =
                    lastIn >= firstIn
                        ? static_cast<__mmask16>(((2u << lastIn) - 1) & ~((1u << firstIn) - 1))
                        : 0;
                auto texelRow = [&](const RwUInt8* texelRowAt) QV27_WIDE
                    __attribute__((always_inline)) {
                    const __m512i outside = _mm512_mask_blend_epi32(
                        static_cast<__mmask16>(firstIn),
                        _mm512_set1_epi32(static_cast<int>(texelAt(texelRowAt, n))),
                        _mm512_set1_epi32(static_cast<int>(texelAt(texelRowAt, -1))));
                    return _mm512_mask_expandloadu_epi32(outside, inside,
                                                         texelRowAt + std::max(i0, 0) * 4);
                };
                texA = texelRow(rowA);
                texB = texelRow(rowB);
            }
            const __m512i wA = _mm512_set1_epi16(static_cast<short>(256 - vOnce.w));
            const __m512i wB = _mm512_set1_epi16(static_cast<short>(vOnce.w));
            auto down = [&](__m256i ta, __m256i tb) QV27_WIDE __attribute__((always_inline)) {
                return _mm512_sub_epi16(
                    _mm512_add_epi16(_mm512_mullo_epi16(_mm512_cvtepu8_epi16(ta), wA),
                                     _mm512_mullo_epi16(_mm512_cvtepu8_epi16(tb), wB)),
                    bias512);
            };
            const __m512i line0 = down(_mm512_castsi512_si256(texA), _mm512_castsi512_si256(texB));
            const __m512i line1 = count > 8 ? down(_mm512_extracti64x4_epi64(texA, 1),
                                                   _mm512_extracti64x4_epi64(texB, 1))
                                            : line0;

            const __m512i colour = _mm512_set1_epi64(static_cast<long long>(colourWords));
            const __m512i first = _mm512_set1_epi32(from);
            // (v + 127) / 255 of 16-bit lanes up to 255 x 255: the high half of (v + 128) 257.
            auto div255 = [&](__m512i v) QV27_WIDE __attribute__((always_inline)) {
                return _mm512_mulhi_epu16(_mm512_add_epi16(v, round), by257);
            };
            // Sixteen pixels at a time, eight to a register of 16-bit channels; ONE: blend
            // one and one (the glows'), known before the loop.
            auto groups = [&](auto one, int xs, int xe) QV27_WIDE __attribute__((always_inline)) {
                for (int px = xs; px <= xe; px += 16) {
                    const int c = std::min(16, xe - px + 1);
                    const __mmask16 lanes = static_cast<__mmask16>((1u << c) - 1);
                    // Lanes past the row read nothing: their entry is whichever the low bits
                    // of 0 - from pick.
                    const __m512i slots =
                        _mm512_sub_epi32(_mm512_maskz_loadu_epi32(lanes, slot + px), first);
                    const __m512i w = _mm512_maskz_loadu_epi32(lanes, wq + px);
                    RwUInt8* const p = row + static_cast<size_t>(px) * 4;
                    const __m512i dstBytes = _mm512_maskz_loadu_epi32(lanes, p);
                    // The colours of eight of the sixteen pixels (`set` picks them, 4m and
                    // 4m + 1 or 4m + 2 and 4m + 3 in the register's quarter m), in 16-bit
                    // channels.
                    auto eightPixels = [&](__m512i set, __m512i firstWeights) QV27_WIDE
                        __attribute__((always_inline)) {
                        const __m512i ia = _mm512_cvtepu32_epi64(
                            _mm512_castsi512_si256(_mm512_permutexvar_epi32(set, slots)));
                        const __m512i pa = _mm512_permutex2var_epi64(line0, ia, line1);
                        const __m512i pb =
                            _mm512_permutex2var_epi64(line0, _mm512_add_epi64(ia, next), line1);
                        auto across = [&](__m512i pairs, __m512i weights) QV27_WIDE
                            __attribute__((always_inline)) {
                            return _mm512_srli_epi32(
                                _mm512_add_epi32(
                                    _mm512_madd_epi16(pairs, _mm512_permutexvar_epi32(weights, w)),
                                    back512),
                                16);
                        };
                        const __m512i texel =
                            _mm512_packs_epi32(across(_mm512_unpacklo_epi16(pa, pb), firstWeights),
                                               across(_mm512_unpackhi_epi16(pa, pb),
                                                      _mm512_add_epi32(firstWeights, oneLane)));
                        return div255(_mm512_mullo_epi16(colour, texel));
                    };
                    // The sixteen colours as bytes in pixel order (each at most 255).
                    const __m512i srcBytes = _mm512_packus_epi16(eightPixels(setA, weightsA),
                                                                 eightPixels(setB, weightsB));
                    __m512i bytes;
                    if constexpr (decltype(one)::value) {
                        bytes = _mm512_adds_epu8(dstBytes, srcBytes); // held at 255
                    } else {
                        auto blended = [&](__m256i src8, __m256i dst8) QV27_WIDE
                            __attribute__((always_inline)) {
                            const __m512i src = _mm512_cvtepu8_epi16(src8);
                            const __m512i d = _mm512_cvtepu8_epi16(dst8);
                            const __m512i sa =
                                _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(src, 0xFF), 0xFF);
                            switch (r.blend) {
                            case EXACT_COPY:
                                return src;
                            case EXACT_ALPHA:
                                return div255(_mm512_add_epi16(
                                    _mm512_mullo_epi16(src, sa),
                                    _mm512_mullo_epi16(d, _mm512_sub_epi16(full512, sa))));
                            case EXACT_ADD:
                                return _mm512_add_epi16(d, div255(_mm512_mullo_epi16(src, sa)));
                            case EXACT_ONE_ONE:
                                return _mm512_add_epi16(d, src);
                            default: // EXACT_ALPHA_ONLY
                                return div255(_mm512_mullo_epi16(src, sa));
                            }
                        };
                        // Held at 255 (no sum is below 0).
                        bytes = _mm512_inserti64x4(
                            _mm512_castsi256_si512(
                                _mm512_cvtusepi16_epi8(blended(_mm512_castsi512_si256(srcBytes),
                                                               _mm512_castsi512_si256(dstBytes)))),
                            _mm512_cvtusepi16_epi8(blended(_mm512_extracti64x4_epi64(srcBytes, 1),
                                                           _mm512_extracti64x4_epi64(dstBytes, 1))),
                            1);
                    }
                    __mmask16 store = lanes;
                    if (r.alphaMask != nullptr) {
                        const __m512i alpha = _mm512_srli_epi32(srcBytes, 24);
                        if (r.alphaRange)
                            store &= _mm512_cmpge_epi32_mask(alpha, alphaLo) &
                                     _mm512_cmple_epi32_mask(alpha, alphaHi);
                        else
                            store &= _mm512_cmpneq_epi32_mask(
                                _mm512_i32gather_epi32(alpha, r.alphaMask, 4),
                                _mm512_setzero_si512());
                    }
                    if (r.keep != 0)
                        bytes = _mm512_ternarylogic_epi32(keep512, dstBytes, bytes,
                                                          0xCA); // keep ? dst : bytes
                    _mm512_mask_storeu_epi32(p, store, bytes);
                }
            };
            for (int k = 0; k < runs; k++) {
                if (r.blend == EXACT_ONE_ONE)
                    groups(std::true_type{}, runFrom[k], runTo[k]);
                else
                    groups(std::false_type{}, runFrom[k], runTo[k]);
            }
            continue;
        }
#endif

        // The line in memory: entry k (texel number k - 1 and the next) for k from `from` to
        // `to`, each a texel column pair's channels side by side; each pixel one load of its
        // entry.
        {
            const __m256i wA = _mm256_set1_epi16(static_cast<short>(256 - vOnce.w));
            const __m256i wB = _mm256_set1_epi16(static_cast<short>(vOnce.w));
            // Texel numbers i and i + 1 of a texel row in the low half, i + 1 and i + 2 in the
            // high: side by side inside the texture, else each placed.
            auto texelsAt = [&](const RwUInt8* texelRowAt, int i) QV27_WIDE
                __attribute__((always_inline)) {
                if (i >= 0 && i + 2 < n) {
                    const __m128i t01 =
                        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texelRowAt + i * 4));
                    const __m128i t12 =
                        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texelRowAt + (i + 1) * 4));
                    return _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(t01, t12));
                }
                const uint32_t t1 = texelAt(texelRowAt, i + 1);
                return _mm256_cvtepu8_epi16(
                    _mm_setr_epi32(static_cast<int>(texelAt(texelRowAt, i)), static_cast<int>(t1),
                                   static_cast<int>(t1),
                                   static_cast<int>(texelAt(texelRowAt, std::min(i + 2, n)))));
            };
            for (int k = from; k <= to; k += 2) {
                const __m256i down = _mm256_sub_epi16(
                    _mm256_add_epi16(_mm256_mullo_epi16(texelsAt(rowA, k - 1), wA),
                                     _mm256_mullo_epi16(texelsAt(rowB, k - 1), wB)),
                    bias16);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + k),
                                    _mm256_shuffle_epi8(down, sideBySide));
            }
        }
        const __m256i colour = _mm256_set1_epi64x(static_cast<long long>(colourWords));
        for (int k = 0; k < runs; k++)
            for (int px = runFrom[k], xe = runTo[k]; px <= xe; px += 8) {
                const int count = std::min(8, xe - px + 1);
                const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(count), laneNumbers);
                const int32_t* const sp = slot + px;
                const int32_t* const wp = wq + px;
                // Pixels k and k + 4: each one's pair weighted across, a channel a 32-bit lane.
                auto across = [&](int k) QV27_WIDE __attribute__((always_inline)) {
                    const __m256i pairs = _mm256_inserti128_si256(
                        _mm256_castsi128_si256(_mm_load_si128(line + sp[k])),
                        _mm_load_si128(line + sp[k + 4]), 1);
                    const __m256i weights = _mm256_blend_epi32(_mm256_set1_epi32(wp[k]),
                                                               _mm256_set1_epi32(wp[k + 4]), 0xF0);
                    return _mm256_srli_epi32(
                        _mm256_add_epi32(_mm256_madd_epi16(pairs, weights), back), 16);
                };
                const __m256i tex0145 = _mm256_packs_epi32(across(0), across(1));
                const __m256i tex2367 = _mm256_packs_epi32(across(2), across(3));
                const __m256i s0145 = div255Exact(_mm256_mullo_epi16(colour, tex0145));
                const __m256i s2367 = div255Exact(_mm256_mullo_epi16(colour, tex2367));
                RwUInt8* const p = row + static_cast<size_t>(px) * 4;
                const __m256i dst =
                    count == 8 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))
                               : _mm256_maskload_epi32(reinterpret_cast<const int*>(p), lanes);
                const __m256i out =
                    _mm256_packus_epi16(blendOf(s0145, _mm256_unpacklo_epi8(dst, zero)),
                                        blendOf(s2367, _mm256_unpackhi_epi8(dst, zero)));
                __m256i kept = keep;
                if (r.alphaMask != nullptr) {
                    // The eight alphas in pixel order, each through the compare.
                    const __m256i a01 = _mm256_srli_epi64(s0145, 48),
                                  a23 = _mm256_srli_epi64(s2367, 48);
                    const __m256i alpha = _mm256_castps_si256(
                        _mm256_shuffle_ps(_mm256_castsi256_ps(a01), _mm256_castsi256_ps(a23),
                                          _MM_SHUFFLE(2, 0, 2, 0)));
                    if (r.alphaRange) {
                        const __m256i outside = _mm256_or_si256(
                            _mm256_cmpgt_epi32(_mm256_set1_epi32(r.alphaLo), alpha),
                            _mm256_cmpgt_epi32(alpha, _mm256_set1_epi32(r.alphaHi)));
                        kept = _mm256_or_si256(kept, outside);
                    } else {
                        const __m256i pass = _mm256_i32gather_epi32(r.alphaMask, alpha, 4);
                        kept = _mm256_or_si256(kept, _mm256_cmpeq_epi32(pass, zero));
                    }
                }
                const __m256i mixed =
                    _mm256_or_si256(_mm256_andnot_si256(kept, out), _mm256_and_si256(kept, dst));
                if (count == 8)
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), mixed);
                else
                    _mm256_maskstore_epi32(reinterpret_cast<int*>(p), lanes, mixed);
            }
    }
    return true;
}
#if defined(QV27_WIDE_ZMM)
#pragma GCC diagnostic pop
#endif
