// The pixel counter's triangles under states that leave the colour as it is (countOnlyStates),
// included by hostRenderRaster.inl into each instruction set's unit, inside its namespace, so
// QV27_RASTER_SET and QV27_RASTER_TARGET are that unit's.

// The count of entries zrow[xs] to zrow[xe] that depth does not exceed (a NaN entry passes
// no compare), in the set's widest lanes.
QV27_RASTER_TARGET inline __attribute__((always_inline)) RwUInt32
countNotExceeding(const float* zrow, int xs, int xe, float depth) {
    RwUInt32 passed = 0;
    int px = xs;
#if QV27_RASTER_SET >= 2
    const __m512 d = _mm512_set1_ps(depth);
    for (; px + 15 <= xe; px += 16)
        passed += static_cast<RwUInt32>(std::popcount(
            static_cast<unsigned>(_mm512_cmp_ps_mask(d, _mm512_loadu_ps(zrow + px), _CMP_LE_OQ))));
    if (px <= xe) {
        // The last up to fifteen: the lanes past xe neither loaded nor compared.
        const __mmask16 lanes = static_cast<__mmask16>((1u << (xe - px + 1)) - 1);
        passed += static_cast<RwUInt32>(std::popcount(static_cast<unsigned>(_mm512_mask_cmp_ps_mask(
            lanes, d, _mm512_maskz_loadu_ps(lanes, zrow + px), _CMP_LE_OQ))));
    }
    return passed;
#elif QV27_RASTER_SET >= 1
    const __m256 d = _mm256_set1_ps(depth);
#define QV27_COUNT_BITS(at)                                                                        \
    static_cast<unsigned>(                                                                         \
        _mm256_movemask_ps(_mm256_cmp_ps(d, _mm256_loadu_ps(zrow + (at)), _CMP_LE_OQ)))
    for (; px + 15 <= xe; px += 16)
        passed += static_cast<RwUInt32>(
            std::popcount(QV27_COUNT_BITS(px) | QV27_COUNT_BITS(px + 8) << 8));
    if (px + 7 <= xe) {
        passed += static_cast<RwUInt32>(std::popcount(QV27_COUNT_BITS(px)));
        px += 8;
    }
#undef QV27_COUNT_BITS
    if (px <= xe) {
        // The last up to seven: the lanes past xe not loaded (they read as 0) nor counted.
        const int rest = xe - px + 1;
        const __m256i lanes =
            _mm256_cmpgt_epi32(_mm256_set1_epi32(rest), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        const __m256 entries = _mm256_maskload_ps(zrow + px, lanes);
        const unsigned pass =
            static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(d, entries, _CMP_LE_OQ)));
        passed += static_cast<RwUInt32>(std::popcount(pass & ((1u << rest) - 1)));
    }
    return passed;
#else
#if defined(__SSE2__)
    const __m128 d = _mm_set1_ps(depth);
    auto bits = [&](int at) __attribute__((always_inline)) {
        return static_cast<unsigned>(_mm_movemask_ps(_mm_cmple_ps(d, _mm_loadu_ps(zrow + at))));
    };
    for (; px + 15 <= xe; px += 16)
        passed += static_cast<RwUInt32>(
            std::popcount(bits(px) | bits(px + 4) << 4 | bits(px + 8) << 8 | bits(px + 12) << 12));
    for (; px + 3 <= xe; px += 4)
        passed += static_cast<RwUInt32>(std::popcount(bits(px)));
#endif
    for (; px <= xe; px++)
        passed += depth <= zrow[px] ? 1 : 0;
    return passed;
#endif
}

// countOnlyStates' triangle, row by row as the set-up's row loop walks it, each row counted as
// countRow counts it. An occlusion query's rectangle (no depth write, the depth the same along
// each row, its vertex alpha the same everywhere) takes a shorter way: the alpha is compared
// once, each row's depth is found from the depth plane alone (as the row's values and
// countRow find it, to the bit) and compared with the row's entries in the set's widest
// lanes.
QV27_RASTER_TARGET __attribute__((noinline)) void
countTriangle(const triangleRows& t, bool perspective, const float* flatAlpha) {
    const float* zbuf = depthBuffer();
    const bool zTest = sStates.zTest && zbuf;
    const bool zWrite = sStates.zWrite && zbuf;
    const bool early = sStates.zCompBeforeTexture;
    // The vertex alpha the same over the whole triangle: its planes' steps none (q's too
    // with perspective), so every row's value at every column is the plane's own.
    const bool oneAlpha = !sStates.vertexAlpha || flatAlpha ||
                          (t.stepX[5] == 0.0 && t.stepY[5] == 0.0 &&
                           (!perspective || (t.stepX[1] == 0.0 && t.stepY[1] == 0.0)));
    rowWalker walk(t);
    if (!zTest || zWrite || t.stepX[0] != 0.0 || !(early || oneAlpha)) {
        for (int py = walk.first; py <= walk.end; py++, walk.next()) {
            int xs, xe;
            if (!walk.cover(t, xs, xe))
                continue;
            double rowVal[9];
            rowValues(t, py, rowVal);
            countRow(py, xs, xe, rowVal, t.stepX, perspective, flatAlpha);
        }
        return;
    }
    if (!early && sStates.vertexAlpha) {
        // countRow's alpha at a row's first pixel: the same at every one.
        int alpha;
        if (flatAlpha) {
            alpha = toByte(*flatAlpha);
        } else {
            const double x = t.x0, row = walk.first;
            const double q = t.plane[1] + t.stepY[1] * row + t.stepX[1] * x;
            const double inv = perspective && q != 0.0 ? 1.0 / q : 1.0;
            alpha =
                toByte(static_cast<float>((t.plane[5] + t.stepY[5] * row + t.stepX[5] * x) * inv));
        }
        if (!alphaPasses(alpha))
            return;
    } else if (!early && !alphaPasses(255)) {
        return;
    }
    const size_t width = static_cast<size_t>(sColour->width);
    // Each row's depth; with none down the rows either (a rectangle at one depth) the first
    // row's at every row (the plane's value, give or take a zero's sign, which no compare
    // sees).
    const auto depthAt = [&t](int py, int xs) {
        const double rowDepth = t.plane[0] + t.stepY[0] * py;
        return std::clamp(static_cast<float>(rowDepth + t.stepX[0] * static_cast<double>(xs)), 0.0f,
                          1.0f);
    };
    const bool oneDepth = t.stepY[0] == 0.0;
    const float depth = depthAt(walk.first, t.x0);
    RwUInt32 passed = 0;
    for (int py = walk.first; py <= walk.end; py++, walk.next()) {
        int xs, xe;
        if (!walk.cover(t, xs, xe))
            continue;
        passed += countNotExceeding(zbuf + static_cast<size_t>(py) * width, xs, xe,
                                    oneDepth ? depth : depthAt(py, xs));
    }
    sPassed += passed;
}

} // namespace

// countNotExceeding of this unit's build, with a name of its own (for the renderer's tests,
// through hostRenderCountRowEntries).
#if QV27_RASTER_SET >= 2
QV27_RASTER_TARGET RwUInt32 countEntriesRegs(const float* zrow, int xs, int xe, float depth) {
#elif QV27_RASTER_SET >= 1
QV27_RASTER_TARGET RwUInt32 countEntriesWide(const float* zrow, int xs, int xe, float depth) {
#else
RwUInt32 countEntriesBase(const float* zrow, int xs, int xe, float depth) {
#endif
    return countNotExceeding(zrow, xs, xe, depth);
}

namespace {
