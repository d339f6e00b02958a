// Quads of a few pixels, two triangles each, drawn with the pixels the triangle set-up
// (hostRenderRaster.inl) and its small triangles' rows (drawSmall in hostRenderSpanSet.inl)
// give them. A particle tank's camera-facing squares come thousands a frame, a pixel or two
// each: the set-up of each triangle on its own (every plane, the checks of every state, the
// calls through the drawing's tables) cost more than its pixels. Here the states are checked
// once a batch, the quad's four corners rounded once for its two triangles, and each
// triangle finds only what its pixels read: its covered pixels by the fill rule, its depth
// and texel coordinates as planes through its own corners (two triangles of one quad do
// not share them to the bit), its one colour. A triangle this path does not take (colours
// or perspective that vary over it, a box wider than eight pixels, values out of the fixed
// point's range) goes to the set-up on its own, in its turn, so every pixel is the same.
#include "host/gfx/hostRenderQuads.h"

namespace hostRenderDraw {

namespace {

constexpr std::array<RwUInt32, kQuadBatch * 6> quadIndices() {
    std::array<RwUInt32, kQuadBatch * 6> out{};
    constexpr RwUInt32 corner[6] = {0, 1, 2, 0, 2, 3};
    for (RwUInt32 q = 0; q < kQuadBatch; q++)
        for (RwUInt32 k = 0; k < 6; k++)
            out[q * 6 + k] = q * 4 + corner[k];
    return out;
}

} // namespace

constinit const std::array<RwUInt32, kQuadBatch* 6> kQuadIndices = quadIndices();

#if defined(__SSE2__)
namespace {

// What every triangle of a batch draws with, found once.
struct quadDrawing {
    spanContext ctx;
    int tex; // TEX_
    bool alphaBlend;
    bool vertexAlpha;
    spanTexture texture;
    double texW, texH, texBias;
    int width, height;
    RwUInt8* pixels;
    RwInt32 cullMode;
};

// Whether this thread's states draw the triangles this path takes through the stepped runs'
// small triangles (rasterise's `known` path, drawAffine, drawSmall), and what with.
bool prepare(quadDrawing& d, const hostRenderStates& kit) {
    if (!sSimd || extrasOn() || sStates.shadeMode == rwSHADEMODEFLAT)
        return false;
    makeContext(d.ctx);
    const spanContext& c = d.ctx;
    if (chooseSpan(c) == nullptr) // fog, other blends, other texel addressing, some channels
        return false;
    if (!c.tex && c.blend == spanContext::BLEND_COPY && !c.zTest && !c.zWrite)
        return false; // chooseAffine's plain fill
    if (c.tex && (c.tex->width > 4096 || c.tex->height > 4096))
        return false;
    d.tex = !c.tex ? TEX_NONE : (c.linear ? TEX_LINEAR : TEX_POINT);
    d.alphaBlend = c.blend == spanContext::BLEND_ALPHA;
    d.vertexAlpha = c.vertexAlpha;
    d.texture = {};
    if (c.tex)
        d.texture = {c.tex->pixels, c.tex->width,
                     c.tex->height, c.wmask,
                     c.hmask,       std::countr_zero(static_cast<unsigned>(c.tex->width))};
    d.texW = c.tex ? c.tex->width : 0.0;
    d.texH = c.tex ? c.tex->height : 0.0;
    d.texBias = d.tex == TEX_LINEAR ? 0.5 : 0.0;
    d.width = sColour->width;
    d.height = sColour->height;
    d.pixels = sColour->pixels;
    d.cullMode = kit.cullMode;
    return true;
}

// A plane through the corners' values c0, c1, c2, as rasterise finds it: its change a pixel
// across and down, and its value at the centre of pixel (0, 0).
struct plane {
    double x, y, at;
};
struct sides {
    double ax, ay, bx, by, inv, hx, hy;
};
inline plane planeOf(const sides& s, double c0, double c1, double c2) {
    const double d1 = c1 - c0, d2 = c2 - c0;
    const double x = (d1 * s.by - d2 * s.ay) * s.inv;
    const double y = (d2 * s.ax - d1 * s.bx) * s.inv;
    return {x, y, (c0 + x * s.hx) + y * s.hy};
}

constexpr double kFixed = 4294967296.0; // 32.32 fixed point

// sampleFixed's texel (16.16 texel coordinates) in 16-bit lanes, red lowest: point sampled.
inline __m128i point16(const spanTexture& t, int64_t fx, int64_t fy) {
    const size_t x = static_cast<size_t>((fx >> 16) & t.wmask);
    const size_t y = static_cast<size_t>((fy >> 16) & t.hmask) * static_cast<size_t>(t.width);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(loadTexel(t.pixels + (y + x) * 4))),
                             _mm_setzero_si128());
}

// The same, bilinear, by sampleFixed's sums: the two texels of each texel row read at once
// where they lie side by side (the right column not wrapping round to the row's first).
inline __m128i bilinear16(const spanTexture& t, int64_t fx, int64_t fy) {
    const __m128i zero = _mm_setzero_si128();
    const size_t w = static_cast<size_t>(t.width);
    const int64_t x0 = fx >> 16, y0 = fy >> 16;
    const size_t xa = static_cast<size_t>(x0 & t.wmask);
    const size_t ya = static_cast<size_t>(y0 & t.hmask) * w;
    const size_t yb = static_cast<size_t>((y0 + 1) & t.hmask) * w;
    const RwUInt8* const px = t.pixels;
    const int wx = static_cast<int>(((fx & 0xffff) + 128) >> 8);
    const int wy = static_cast<int>(((fy & 0xffff) + 128) >> 8);
    __m128i pairA, pairB; // the left texel then the right, of the upper and lower rows
    if (xa != static_cast<size_t>(t.wmask)) {
        pairA = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(px + (ya + xa) * 4));
        pairB = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(px + (yb + xa) * 4));
    } else {
        pairA =
            _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(loadTexel(px + (ya + xa) * 4))),
                               _mm_cvtsi32_si128(static_cast<int>(loadTexel(px + ya * 4))));
        pairB =
            _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(loadTexel(px + (yb + xa) * 4))),
                               _mm_cvtsi32_si128(static_cast<int>(loadTexel(px + yb * 4))));
    }
    const __m128i rowW = kWeights.row[wx];
    const __m128i a = _mm_mullo_epi16(_mm_unpacklo_epi8(pairA, zero), rowW);
    const __m128i b = _mm_mullo_epi16(_mm_unpacklo_epi8(pairB, zero), rowW);
    const __m128i top = _mm_add_epi16(a, _mm_srli_si128(a, 8));
    const __m128i bottom = _mm_add_epi16(b, _mm_srli_si128(b, 8));
    const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i tb = _mm_sub_epi16(_mm_unpacklo_epi16(top, bottom), bias);
    const __m128i sum =
        _mm_add_epi32(_mm_madd_epi16(tb, kWeights.column[wy]), _mm_set1_epi32(32768 * 256 + 32768));
    return _mm_packs_epi32(_mm_srli_epi32(sum, 16), zero);
}

// The colour of a quad whose four corners have one, inside 0 to 255, as the small triangles'
// rows round it (16.16, moved by a half) in 16-bit lanes; false for any other quad. Its
// triangles' colour planes are that colour with no change (the differences are zero), so a
// row's fixed-point colour is the colour itself. The last quad's colour is held (a tank's
// particles often share one) in `last` and `src`.
inline bool quadColour(const quadDrawing& d, const hostRenderVertex* v, __m128& last,
                       __m128i& src) {
    const __m128 c0 = _mm_loadu_ps(&v[0].r);
    const __m128 same = _mm_and_ps(_mm_and_ps(_mm_cmpeq_ps(c0, _mm_loadu_ps(&v[1].r)),
                                              _mm_cmpeq_ps(c0, _mm_loadu_ps(&v[2].r))),
                                   _mm_cmpeq_ps(c0, _mm_loadu_ps(&v[3].r)));
    if (_mm_movemask_ps(same) != 0xF)
        return false;
    if (_mm_movemask_ps(_mm_cmpeq_ps(c0, last)) == 0xF)
        return true; // (equal values, -0 and 0 among them, round alike)
    const __m128 inside =
        _mm_and_ps(_mm_cmpge_ps(c0, _mm_setzero_ps()), _mm_cmple_ps(c0, _mm_set1_ps(255.0f)));
    if (_mm_movemask_ps(inside) != 0xF)
        return false;
    const float channel[4] = {v[0].r, v[0].g, v[0].b, v[0].a};
    int32_t colour[4];
    for (int i = 0; i < 4; i++)
        colour[i] = (static_cast<int32_t>(
                         std::clamp<int64_t>(roundFixed(channel[i] * kFixed) >> 16, 0, 255 << 16)) +
                     0x8000) >>
                    16;
    if (!d.vertexAlpha)
        colour[3] = 255;
    src = _mm_setr_epi16(static_cast<short>(colour[0]), static_cast<short>(colour[1]),
                         static_cast<short>(colour[2]), static_cast<short>(colour[3]), 0, 0, 0, 0);
    last = c0;
    return true;
}

enum { DRAWN, NOT_TAKEN };

// Whether every corner of a textured quad has its |u * texW| and |v * texH| under 1e8 (NaN
// fails), as the set-up asks of a triangle's three before it takes its planes' fixed point:
// asked once of the quad's four, and a quad with any other goes to the set-up whole.
inline bool texelsKnown(const quadDrawing& d, const hostRenderVertex* v) {
    const __m128d size = _mm_setr_pd(d.texW, d.texH);
    const __m128d limit = _mm_set1_pd(1e8), sign = _mm_set1_pd(-0.0);
    const auto in = [&](int i) {
        return _mm_cmplt_pd(_mm_andnot_pd(sign, _mm_mul_pd(loadPair(&v[i].u), size)), limit);
    };
    const __m128d known = _mm_and_pd(_mm_and_pd(in(0), in(1)), _mm_and_pd(in(2), in(3)));
    return _mm_movemask_pd(known) == 3;
}

// The area ((x1 - x0) * (y2 - y0)) - ((y1 - y0) * (x2 - x0)) of corners given as (x, y)
// pairs, each difference and product the scalar code's.
inline double areaOf(__m128d c0, __m128d c1, __m128d c2) {
    const __m128d a = _mm_sub_pd(c1, c0), b = _mm_sub_pd(c2, c0);
    const __m128d products = _mm_mul_pd(a, _mm_shuffle_pd(b, b, 1)); // ax * by, ay * bx
    return _mm_cvtsd_f64(_mm_sub_sd(products, _mm_unpackhi_pd(products, products)));
}

// One triangle of a quad: corners i0, i1, i2 of v, their x and y rounded to 1/16 pixel in
// X and Y. DRAWN when it is drawn (or draws nothing) here, NOT_TAKEN when the set-up must.
int drawTriangle(const quadDrawing& d, const hostRenderVertex* v, const int32_t X[4],
                 const int32_t Y[4], __m128i src, int i0, int i1, int i2) {
    // facing(): the area of the corners as given
    {
        const double area = areaOf(loadPair(&v[i0].x), loadPair(&v[i1].x), loadPair(&v[i2].x));
        if (area == 0.0 || (d.cullMode == rwCULLMODECULLBACK && area > 0.0) ||
            (d.cullMode == rwCULLMODECULLFRONT && area < 0.0))
            return DRAWN;
    }
    int k[3] = {i0, i1, i2};
    int64_t area = (static_cast<int64_t>(X[i1]) - X[i0]) * (static_cast<int64_t>(Y[i2]) - Y[i0]) -
                   (static_cast<int64_t>(Y[i1]) - Y[i0]) * (static_cast<int64_t>(X[i2]) - X[i0]);
    if (area == 0)
        return DRAWN;
    if (area < 0) {
        std::swap(k[1], k[2]);
        area = -area;
    }
    const hostRenderVertex* p[3] = {&v[k[0]], &v[k[1]], &v[k[2]]};
    const int32_t cx[3] = {X[k[0]], X[k[1]], X[k[2]]}, cy[3] = {Y[k[0]], Y[k[1]], Y[k[2]]};
    // (without branches: the corners lie every way round at random)
    const int32_t minX = std::min(cx[0], std::min(cx[1], cx[2]));
    const int32_t maxX = std::max(cx[0], std::max(cx[1], cx[2]));
    const int32_t minY = std::min(cy[0], std::min(cy[1], cy[2]));
    const int32_t maxY = std::max(cy[0], std::max(cy[1], cy[2]));
    const int x0 = std::max(0, minX >> 4), x1 = std::min(d.width - 1, maxX >> 4);
    const int y0 = std::max(0, minY >> 4), y1 = std::min(d.height - 1, maxY >> 4);
    if (x0 > x1 || y0 > y1)
        return DRAWN;
    // Every two corners make an edge: the longest across or down spans the box's corners.
    constexpr int32_t LONGEST = 64 * 16;
    if (!(x1 - x0 < 8 && y1 - y0 < 16 && maxX - minX <= LONGEST && maxY - minY <= LONGEST))
        return NOT_TAKEN;
    // The covered pixels, a row's eight pixel centres tested at once (bit k: pixel x0 + k).
    const int rows = y1 - y0 + 1;
    uint8_t bits[16];
    unsigned filled = 0; // bit j: row y0 + j has some
    {
        // The edges in the lanes, edge i opposite corner i (from corner i + 1 to corner
        // i + 2), each with its fill rule's bias.
        const __m128i zero = _mm_setzero_si128();
        const __m128i CX = _mm_setr_epi32(cx[0], cx[1], cx[2], cx[0]);
        const __m128i CY = _mm_setr_epi32(cy[0], cy[1], cy[2], cy[0]);
        const __m128i ox = _mm_shuffle_epi32(CX, _MM_SHUFFLE(3, 0, 2, 1));
        const __m128i oy = _mm_shuffle_epi32(CY, _MM_SHUFFLE(3, 0, 2, 1));
        const __m128i ex = _mm_sub_epi32(_mm_shuffle_epi32(CX, _MM_SHUFFLE(3, 1, 0, 2)), ox);
        const __m128i ey = _mm_sub_epi32(_mm_shuffle_epi32(CY, _MM_SHUFFLE(3, 1, 0, 2)), oy);
        // ey * 2 + (ex <= 0) > 0
        const __m128i bias = _mm_srli_epi32(
            _mm_cmpgt_epi32(_mm_sub_epi32(_mm_slli_epi32(ey, 1),
                                          _mm_cmpgt_epi32(_mm_set1_epi32(1), ex)),
                            zero),
            31);
        // ex * (sy - oy) - ey * (sx - ox) - bias at the first centre. The edges are 64 pixels
        // at most and the corners as near the box, so each product stays under 2^21 and the
        // sums are whole numbers a float holds exactly.
        const int32_t sy = y0 * 16 + 8, sx = x0 * 16 + 8;
        const __m128 w = _mm_sub_ps(
            _mm_mul_ps(_mm_cvtepi32_ps(ex), _mm_cvtepi32_ps(_mm_sub_epi32(_mm_set1_epi32(sy), oy))),
            _mm_mul_ps(_mm_cvtepi32_ps(ey), _mm_cvtepi32_ps(_mm_sub_epi32(_mm_set1_epi32(sx), ox))));
        const __m128i at = _mm_sub_epi32(_mm_cvtps_epi32(w), bias);
        // A pixel across adds -ey * 16, a row down ex * 16: each edge's four centres of a row
        // in the lanes of its own register, by a transpose.
        const __m128i step = _mm_sub_epi32(zero, _mm_slli_epi32(ey, 4));
        const __m128i at1 = _mm_add_epi32(at, step), at2 = _mm_add_epi32(at1, step);
        __m128 r0 = _mm_castsi128_ps(at), r1 = _mm_castsi128_ps(at1),
               r2 = _mm_castsi128_ps(at2), r3 = _mm_castsi128_ps(_mm_add_epi32(at2, step));
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        const __m128i downs = _mm_slli_epi32(ex, 4), fours = _mm_slli_epi32(step, 2);
        __m128i over[3][2], down[3];
        over[0][0] = _mm_castps_si128(r0);
        over[1][0] = _mm_castps_si128(r1);
        over[2][0] = _mm_castps_si128(r2);
        down[0] = _mm_shuffle_epi32(downs, 0x00);
        down[1] = _mm_shuffle_epi32(downs, 0x55);
        down[2] = _mm_shuffle_epi32(downs, 0xAA);
        over[0][1] = _mm_add_epi32(over[0][0], _mm_shuffle_epi32(fours, 0x00));
        over[1][1] = _mm_add_epi32(over[1][0], _mm_shuffle_epi32(fours, 0x55));
        over[2][1] = _mm_add_epi32(over[2][0], _mm_shuffle_epi32(fours, 0xAA));
        const unsigned box = (2u << (x1 - x0)) - 1;
        const __m128i outside = _mm_set1_epi32(-1);
        const auto inside = [&](int half) {
            const __m128i in = _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(over[0][half], outside),
                                                           _mm_cmpgt_epi32(over[1][half], outside)),
                                             _mm_cmpgt_epi32(over[2][half], outside));
            return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(in)));
        };
        // A box four pixels across or less (nearly every particle's) needs the first four.
        const bool narrow = x1 - x0 < 4;
        for (int j = 0; j < rows; j++) {
            const unsigned b = (narrow ? inside(0) : inside(0) | inside(1) << 4) & box;
            bits[j] = static_cast<uint8_t>(b);
            filled |= static_cast<unsigned>(b != 0) << j;
            for (int i = 0; i < 3; i++) {
                over[i][0] = _mm_add_epi32(over[i][0], down[i]);
                over[i][1] = _mm_add_epi32(over[i][1], down[i]);
            }
        }
    }
    if (filled == 0)
        return DRAWN;

    // rasterise's sides: from the corners as given, or as rounded for a sliver whose corners
    // as given hold less than half the rounded area (or turn the other way).
    double gx[3], gy[3];
    const __m128d g0 = loadPair(&p[0]->x);
    const __m128d a = _mm_sub_pd(loadPair(&p[1]->x), g0), b = _mm_sub_pd(loadPair(&p[2]->x), g0);
    gx[0] = _mm_cvtsd_f64(g0);
    gy[0] = _mm_cvtsd_f64(_mm_unpackhi_pd(g0, g0));
    double ax = _mm_cvtsd_f64(a), ay = _mm_cvtsd_f64(_mm_unpackhi_pd(a, a));
    double bx = _mm_cvtsd_f64(b), by = _mm_cvtsd_f64(_mm_unpackhi_pd(b, b));
    double given = ax * by - ay * bx;
    const double rounded = static_cast<double>(area);
    if (!(given > rounded / 512.0)) {
        for (int i = 0; i < 3; i++) {
            gx[i] = static_cast<double>(cx[i]) / 16.0;
            gy[i] = static_cast<double>(cy[i]) / 16.0;
        }
        ax = gx[1] - gx[0];
        ay = gy[1] - gy[0];
        bx = gx[2] - gx[0];
        by = gy[2] - gy[0];
        given = rounded / 256.0;
    }
    const sides s{ax, ay, bx, by, 1.0 / given, 0.5 - gx[0], 0.5 - gy[0]};
    // Perspective, unless every q is the same or its bend stays under a sixteenth of a pixel.
    if (!(p[0]->q == p[1]->q && p[1]->q == p[2]->q)) {
        const double d1 = static_cast<double>(p[1]->q) - p[0]->q;
        const double d2 = static_cast<double>(p[2]->q) - p[0]->q;
        const double qx = (d1 * s.by - d2 * s.ay) * s.inv;
        const double qy = (d2 * s.ax - d1 * s.bx) * s.inv;
        const double qMin = std::min({p[0]->q, p[1]->q, p[2]->q});
        const double spanX = static_cast<double>(maxX - minX) / 16.0,
                     spanY = static_cast<double>(maxY - minY) / 16.0;
        const double reach2 = spanX * spanX + spanY * spanY;
        if (!(qMin > 0.0 && reach2 * reach2 * (qx * qx + qy * qy) <= qMin * qMin / 16.0))
            return NOT_TAKEN;
    }
    const plane z = planeOf(s, p[0]->z, p[1]->z, p[2]->z);
    // The texel coordinates u and v as a pair of planes, two lanes doing each one's sums.
    __m128d uvAt = _mm_setzero_pd(), uvDown = _mm_setzero_pd();
    int64_t uAcross = 0, vAcross = 0, uStep = 0, vStep = 0;
    const __m128d size = _mm_setr_pd(d.texW, d.texH);
    if (d.tex != TEX_NONE) {
        // (Every corner's |u * texW| and |v * texH| is under 1e8: texelsKnown.)
        const __m128d sign = _mm_set1_pd(-0.0);
        const __m128d c0 = loadPair(&p[0]->u), c1 = loadPair(&p[1]->u), c2 = loadPair(&p[2]->u);
        const __m128d d1 = _mm_sub_pd(c1, c0), d2 = _mm_sub_pd(c2, c0);
        const __m128d across = _mm_mul_pd(
            _mm_sub_pd(_mm_mul_pd(d1, _mm_set1_pd(s.by)), _mm_mul_pd(d2, _mm_set1_pd(s.ay))),
            _mm_set1_pd(s.inv));
        uvDown = _mm_mul_pd(
            _mm_sub_pd(_mm_mul_pd(d2, _mm_set1_pd(s.ax)), _mm_mul_pd(d1, _mm_set1_pd(s.bx))),
            _mm_set1_pd(s.inv));
        uvAt = _mm_add_pd(_mm_add_pd(c0, _mm_mul_pd(across, _mm_set1_pd(s.hx))),
                          _mm_mul_pd(uvDown, _mm_set1_pd(s.hy)));
        // The steps a pixel in 16.16 texels, floored.
        const __m128d st = _mm_mul_pd(_mm_mul_pd(across, size), _mm_set1_pd(65536.0));
        uStep = floorSmall(_mm_cvtsd_f64(st));
        vStep = floorSmall(_mm_cvtsd_f64(_mm_unpackhi_pd(st, st)));
        // drawAffineRows' check that the planes' fixed-point values keep inside 62 bits over
        // the box, and their steps across.
        const __m128d atTop = _mm_andnot_pd(
            sign, _mm_add_pd(uvAt, _mm_mul_pd(uvDown, _mm_set1_pd(static_cast<double>(y0)))));
        const __m128d atBottom = _mm_andnot_pd(
            sign, _mm_add_pd(uvAt, _mm_mul_pd(uvDown, _mm_set1_pd(static_cast<double>(y1)))));
        const __m128d perX = _mm_mul_pd(across, size);
        const __m128d most =
            _mm_mul_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_max_pd(atBottom, atTop), size),
                                             _mm_set1_pd(d.texBias)),
                                  _mm_mul_pd(_mm_andnot_pd(sign, perX), _mm_set1_pd(x1 + 1.0))),
                       _mm_set1_pd(kFixed));
        if (_mm_movemask_pd(_mm_cmplt_pd(most, _mm_set1_pd(4.0e18))) != 3)
            return NOT_TAKEN;
        const __m128d fixedX = _mm_mul_pd(perX, _mm_set1_pd(kFixed));
        uAcross = roundFixed(_mm_cvtsd_f64(fixedX));
        vAcross = roundFixed(_mm_cvtsd_f64(_mm_unpackhi_pd(fixedX, fixedX)));
    }

    const __m128i zero = _mm_setzero_si128();
    // Everything the pixels read, held here: the stores into the target may alias anything
    // read through a reference.
    const spanContext& c = d.ctx;
    float* const zbuf = c.zbuf;
    const bool zTest = c.zTest, zWrite = c.zWrite, early = c.early;
    const bool* const alphaPass = c.alphaPass;
    const uint32_t keep = c.keep;
    const size_t W = static_cast<size_t>(d.width);
    const int tex = d.tex;
    const bool alphaBlend = d.alphaBlend;
    const spanTexture texture = d.texture;
    const double texBias = d.texBias;
    RwUInt8* const pixels = d.pixels;
    for (; filled != 0; filled &= filled - 1) {
        const int j = std::countr_zero(filled);
        const unsigned b = bits[j];
        const int py = y0 + j;
        const int xs = x0 + std::countr_zero(b), xe = x0 + 31 - std::countl_zero(b);
        const double y = py;
        int64_t tu = 0, tv = 0;
        if (tex != TEX_NONE) {
            const __m128d fixed = _mm_mul_pd(
                _mm_sub_pd(_mm_mul_pd(_mm_add_pd(uvAt, _mm_mul_pd(uvDown, _mm_set1_pd(y))), size),
                           _mm_set1_pd(texBias)),
                _mm_set1_pd(kFixed));
            tu = (roundFixed(_mm_cvtsd_f64(fixed)) + uAcross * xs) >> 16;
            tv = (roundFixed(_mm_cvtsd_f64(_mm_unpackhi_pd(fixed, fixed))) + vAcross * xs) >> 16;
        }
        const double zRow = z.at + z.y * y;
        const size_t rowIndex = W * static_cast<size_t>(py);
        double k = xs;
        for (int px = xs; px <= xe; px++, k += 1.0, tu += uStep, tv += vStep) {
            const size_t index = rowIndex + static_cast<size_t>(px);
            float depth = static_cast<float>(zRow + z.x * k);
            depth = 1.0f < depth ? 1.0f : depth;
            depth = 0.0f > depth ? 0.0f : depth;
            if (early) {
                if (zTest && !(depth <= zbuf[index]))
                    continue;
                if (zWrite)
                    zbuf[index] = depth;
            }
            __m128i out16 = src;
            if (tex != TEX_NONE)
                out16 = div255(_mm_mullo_epi16(src, tex == TEX_LINEAR ? bilinear16(texture, tu, tv)
                                                                      : point16(texture, tu, tv)));
            const uint32_t out =
                static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(out16, zero)));
            const int alpha = static_cast<int>(out >> 24);
            if (!alphaPass[alpha])
                continue;
            if (!early) {
                if (zTest && !(depth <= zbuf[index]))
                    continue;
                if (zWrite)
                    zbuf[index] = depth;
            }
            if (alphaBlend)
                blendKeepStore<spanContext::BLEND_ALPHA>(pixels + index * 4, out, alpha, keep);
            else
                blendKeepStore<spanContext::BLEND_COPY>(pixels + index * 4, out, alpha, keep);
        }
    }
    return DRAWN;
}

// A corner's x and y to 1/16 pixel, as rasterise rounds them.
inline void roundCorner(const hostRenderVertex& v, int32_t& x, int32_t& y) {
    const __m128d r = roundSmallPair(loadPair(&v.x));
    const __m128i xy = _mm_cvttpd_epi32(r);
    x = _mm_cvtsi128_si32(xy);
    y = _mm_cvtsi128_si32(_mm_shuffle_epi32(xy, 1));
}

} // namespace
#endif

void drawQuads(const hostRenderStates& kit, const hostRenderVertex* verts, const RwUInt8* fits,
               size_t count, batchFn batch, triangleFn checked) {
#if defined(__SSE2__)
    quadDrawing d;
    if (prepare(d, kit)) {
        // No colour yet: NaN equals nothing.
        __m128 last = _mm_castsi128_ps(_mm_set1_epi32(-1));
        __m128i src = _mm_setzero_si128();
        for (size_t q = 0; q < count; q++) {
            const hostRenderVertex* v = verts + 4 * q;
            const RwUInt8* f = fits + 4 * q;
            if ((f[0] & f[1] & f[2] & f[3]) == 0) {
                batch(kit, v, f, kQuadIndices.data(), 2, nullptr, checked);
                continue;
            }
            if (!quadColour(d, v, last, src) || (d.tex != TEX_NONE && !texelsKnown(d, v))) {
                batch(kit, v, f, kQuadIndices.data(), 2, nullptr, checked);
                continue;
            }
            int32_t X[4], Y[4];
            for (int i = 0; i < 4; i++)
                roundCorner(v[i], X[i], Y[i]);
            if (drawTriangle(d, v, X, Y, src, 0, 1, 2) == NOT_TAKEN)
                batch(kit, v, f, kQuadIndices.data(), 1, nullptr, checked);
            if (drawTriangle(d, v, X, Y, src, 0, 2, 3) == NOT_TAKEN)
                batch(kit, v, f, kQuadIndices.data() + 3, 1, nullptr, checked);
        }
        return;
    }
#endif
    for (size_t q = 0; q < count; q += kQuadBatch) {
        const size_t n = std::min<size_t>(kQuadBatch, count - q);
        batch(kit, verts + 4 * q, fits + 4 * q, kQuadIndices.data(), 2 * n, nullptr, checked);
    }
}

} // namespace hostRenderDraw
