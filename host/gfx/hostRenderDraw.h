// The software renderer's drawing, shared by the units it is built from (hostRender.cpp
// only): the records the drawing passes between them, the states it reads, the tables of
// the builds for each instruction set, and the small pieces every unit inlines.
//
// The renderer is built as several translation units, compiled in parallel: the public
// calls and the states (hostRender.cpp); the runs and whole-triangle routines for each
// combination of states, on the baseline instruction set (hostRenderSpans*.cpp); the runs
// eight pixels at a time for 256-bit vectors (hostRenderWide.cpp) and again with the
// 512-bit set's registers (hostRenderWideRegs.cpp); and the triangle set-up for each
// instruction set (hostRenderRaster*.cpp). The builds for an instruction set are reached
// through a table of function pointers chosen once at start (hostRenderSetWideRuns changes
// the wide runs' table), never called directly from code that the processor might not run.
//
// Everything here that holds code lives in an unnamed namespace: each unit has its own
// copy, built for that unit's instruction sets, so that no unit's build of a shared inline
// function can stand in for another's at link time.
#pragma once

#include "host/gfx/hostRender.h"
#include "host/gfx/hostRenderRooms.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Runs eight pixels at a time where the processor has 256-bit integer vectors.
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#define QV27_WIDE_RUNS 1
#include <immintrin.h>
#else
#define QV27_WIDE_RUNS 0
#endif

namespace hostRenderDraw {

// What the per-pixel pipeline decides once per triangle rather than per pixel.
struct spanContext {
    float* zbuf;
    bool zTest, zWrite, early;
    const RwRaster* tex;
    bool linear;
    bool fastWrap;  // wrapping in both directions over power-of-two sizes
    bool fastClamp; // clamped in both directions
    int wmask, hmask;
    const bool* alphaPass;    // 256 entries
    const int32_t* alphaMask; // the same, as all ones or zero
    bool alphaRange;          // the alpha values that pass are alphaLo to alphaHi
    int alphaLo, alphaHi;
    enum { BLEND_COPY, BLEND_ALPHA, BLEND_OTHER } blend;
    bool fog;
    int first, last;  // channels written
    bool allChannels; // first 0 and last 4, worked out apart (a read of both at once
                      // would wait for their two stores)
    bool keepAlpha;   // colour written, alpha not
    bool keepColour;  // alpha written, colour not
    // The bytes of a pixel that runs leave as they are (the channels not written), as
    // loadTexel gives them (red lowest, alpha highest); 0 when every channel is written.
    uint32_t keep;
    bool vertexAlpha;
};

enum { TEX_NONE, TEX_POINT, TEX_LINEAR };

// A wrapping power-of-two texture's fields, held apart from the raster.
struct spanTexture {
    const RwUInt8* pixels;
    int width, height, wmask, hmask;
    int wshift; // log2 of the width
};

#if defined(__SSE2__)
// The bilinear weights of a sample, 0 to 256, in the lanes the blends take them.
struct weightTables {
    __m128i row[257];    // 256 - w in the first four 16-bit lanes, w in the last four
    __m128i column[257]; // 256 - w in the low half of each 32-bit lane, w in the high
    weightTables() {
        for (int w = 0; w <= 256; w++) {
            row[w] = _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<short>(256 - w)),
                                        _mm_set1_epi16(static_cast<short>(w)));
            column[w] = _mm_set1_epi32(
                static_cast<int>(static_cast<uint32_t>(w) << 16 | static_cast<uint32_t>(256 - w)));
        }
    }
};
extern const weightTables kWeights;
#endif

// One row's run of covered pixels from xs to xe, for the common states (no fog, all
// channels written, copy or alpha blend, no texture or a wrapping power-of-two one):
// shadeFast with every per-triangle decision taken at compile time, the same results.
struct spanRow {
    const double* rowVal; // z, q, r g b a u v fog times q at the row's first pixel x0
    const double* stepX;
    bool perspective;
    const int* flatSrc; // the flat colour's bytes, or null for shaded colour
    int x0;
    size_t rowIndex;
    // Without perspective, with colours inside 0 to 255 and texel coordinates inside the
    // sampler's range at every corner: the triangle's steps per pixel in 16.16 fixed
    // point (red, green, blue, alpha, then the texel coordinates), or null.
    const int64_t* steps;
};

// What a stepped run reads, gathered once per row.
struct runTarget {
    RwUInt8* pixels;
    float* zbuf;
    bool early, zTest, zWrite;
    const bool* alphaPass;
    const int32_t* alphaMask;
    bool vector;         // runs may be drawn four pixels at a time
    size_t rowPixels;    // pixels in a row of the target
    size_t rowIndex;
    double zRow, zStep; // depth at the row's first pixel x0, and per pixel
    bool alphaRange;    // see spanContext
    int alphaLo, alphaHi;
    uint32_t keep; // see spanContext
};

#if defined(__SSE2__)
// A run's steps for four pixels at a time: colours for one to four pixels on, texel
// coordinates for lanes 0 to 3 and for four pixels on.
struct simdSteps {
    __m128i step1, step2, step3, step4;
    __m128i uLanes, vLanes, u4, v4;
    bool vStill; // v does not step: every pixel reads one texel row
};
#endif

// A perspective row in single precision: q, the texel coordinates in texels (bilinear ones
// counted from the texel centres once q is divided out) and r g b a, each times q, at the
// centre of the row's pixel x0, and their change per pixel.
struct perspectiveRow {
    float q, dq, u, du, v, dv, c[4], dc[4];
    float bias;
    int x0;
};

// A triangle as rasterise sets it up, for the row loops.
struct triangleRows {
    int64_t ex[3], ey[3], ox[3], oy[3]; // edge i, opposite corner i, in 1/16 pixels
    int64_t bias[3];                    // 0 on a top or left edge, 1 elsewhere
    int x0, x1, y0, y1;                 // the bounding pixels on the target
    int firstRow, lastRow;              // the rows drawn: y0 to y1, or the band of them asked for
    // z, q, then r g b a u v fog (times q with perspective) as planes over the screen from
    // the corners as given (not as rounded for the edges): the value at the centre of
    // pixel (0, 0) and the change per pixel across and down.
    // (A tenth lane pads them to pairs.)
    double plane[10], stepX[10], stepY[10];
    const int* flatSrc; // the flat colour's bytes, or null for shaded colour
    int64_t steps[6];   // the steps per pixel, when they hold for the whole triangle
    // A small triangle's covered pixels, found by the set-up (see coverBits): bit k of
    // runBits[j] for pixel x0 + k of row firstRow + j. Unset, the rows' runs are walked
    // from the edges.
    bool runsKnown = false;
    uint16_t runBits[16];
};

// The whole-row and whole-triangle routines for one combination of states.
using spanFn = void (*)(const spanContext&, const spanRow&, int, int);
using affineFn = void (*)(const spanContext&, const triangleRows&);

// The spans and whole-triangle routines of one texture filter and blend, [VALPHA] (vertex
// alpha), each combination in a unit of its own (hostRenderSpanSet.inl).
struct spanFns {
    spanFn span[2];
    affineFn affine[2];
};
extern const spanFns kSpansNoneCopy, kSpansNoneAlpha, kSpansPointCopy, kSpansPointAlpha,
    kSpansLinearCopy, kSpansLinearAlpha;

// hostRenderSpans.cpp: the span for the context's states, or null when the general path is
// needed; the whole-triangle routine for them (where there is a span); and the triangles
// without perspective under the states the spans do not take.
spanFn chooseSpan(const spanContext& c);
affineFn chooseAffine(const spanContext& c);
void drawExactRows(const spanContext& c, const triangleRows& t, const float flat[4],
                   bool flatShade);
// Between drawExactRowsHold(true) and drawExactRowsHold(false) on a thread, the triangles of one
// batch (one set of states, no other drawing between) that drawExactRows draws one and one
// without depth, with u the same down the columns and v along the rows, may be held back and
// drawn with another of the batch whose colour, u and v planes are the same (a glow quadrant's
// two halves), both rows' runs from one set-up of each row. One and one (each channel's sum held
// at 255) gives the same pixels in any order. The close draws whatever is still held.
void drawExactRowsHold(bool open);
// The triangles under the states the spans do not take, without fog, the adding combine stages
// or the pixel counter: with perspective, or untextured.
void drawShadedRows(const spanContext& c, const triangleRows& t, const float flat[4],
                    bool flatShade, bool perspective);

// The runs eight pixels at a time of one instruction set, texture filter and blend, each in a
// unit of its own (hostRenderWideSet.inl, in hostRenderWide*.cpp: 256-bit vectors;
// hostRenderWideRegs*.cpp: the same with the 512-bit set's 32 registers), for the rest of
// what the routine is instantiated for.
#if defined(__SSE2__)
using stepRunWideFn = void (*)(const runTarget&, const spanTexture&, const simdSteps&, int, int,
                               double, const int32_t[4], int64_t, int64_t);
#endif
using perspectiveRunWideFn = void (*)(const spanContext&, const spanRow&, const spanTexture&,
                                      const perspectiveRow&, const runTarget&, bool,
                                      const int[4], int, int);
using smallAffineFn = bool (*)(const spanContext&, const triangleRows&);
// drawAffineRows' rows of an untextured triangle whose fixed-point planes hold (planeX: their
// steps across, red to alpha), every row drawn inside the set's unit.
using colourRowsFn = void (*)(const spanContext&, const triangleRows&, const int64_t[4]);
struct wideRuns {
#if defined(__SSE2__)
    stepRunWideFn stepRun[2];            // [white over a texture]
#endif
    perspectiveRunWideFn perspective[2][2]; // [VALPHA][COLOUR]
    const smallAffineFn* smallAffine;       // [VALPHA], from the set's own unit
    colourRowsFn colourRows[2];             // [VALPHA]; null over a texture
    // drawSpan's rows of an untextured triangle with perspective, every row inside the set's
    // unit: [VALPHA]; null over a texture.
    affineFn perspectiveRows[2];
};
#if QV27_WIDE_RUNS
extern const wideRuns kWide256NoneCopy, kWide256NoneAlpha, kWide256PointCopy,
    kWide256PointAlpha, kWide256LinearCopy, kWide256LinearAlpha;
extern const wideRuns kWideRegsNoneCopy, kWideRegsNoneAlpha, kWideRegsPointCopy,
    kWideRegsPointAlpha, kWideRegsLinearCopy, kWideRegsLinearAlpha;
// The small triangles' runs of each set, compiled apart from its stepped and perspective runs
// (hostRenderWideSmall*.cpp, hostRenderWideRegsSmall*.cpp) so no unit holds all of a set.
extern const smallAffineFn kWide256SmallNoneCopy[2], kWide256SmallNoneAlpha[2],
    kWide256SmallPointCopy[2], kWide256SmallPointAlpha[2], kWide256SmallLinearCopy[2],
    kWide256SmallLinearAlpha[2];
extern const smallAffineFn kWideRegsSmallNoneCopy[2], kWideRegsSmallNoneAlpha[2],
    kWideRegsSmallPointCopy[2], kWideRegsSmallPointAlpha[2], kWideRegsSmallLinearCopy[2],
    kWideRegsSmallLinearAlpha[2];
#endif

// drawExactRows' blends: the common ones worked out directly, the rest through blendFactor.
// EXACT_ONE_ONE: (s 255 + d 255 + 127) / 255 is s + d, held at 255. EXACT_INVERT (inverse
// destination colour, zero), EXACT_DARKEN (zero, inverse source colour) and EXACT_MULTIPLY
// (zero, source colour) are the shadows' blends.
enum {
    EXACT_COPY,
    EXACT_ALPHA,
    EXACT_ADD,
    EXACT_ALPHA_ONLY,
    EXACT_ONE_ONE,
    EXACT_INVERT,
    EXACT_DARKEN,
    EXACT_MULTIPLY,
    EXACT_FACTORS
};

// One row of drawExactRows' textured triangles without depth under one of the first five
// blends, with one colour along the row: each pixel's texels as the per-pixel pipeline
// finds them, from texel numbers and weights found beforehand (exactAddressWide).
// A texel coordinate found a pixel at a time from its plane along the row: base + step x px
// over n texels, clamped or wrapped over a power-of-two count.
struct exactWideAxis {
    double base, step;
    int n;
    bool clamped;
};
struct exactWideRow {
    const RwUInt8* texels;
    int texW;                    // texels in a row of the texture
    bool linear;                 // bilinear, or the one texel a (point sampled)
    const int32_t *ua, *ub, *uw; // u's texel pair and b's weight (0 to 256) at each pixel,
                                 // or null: found from uAxis
    const int32_t *va, *vb, *vw; // v's, or null: found from vAxis where vAlong, else vOnce
    exactWideAxis uAxis, vAxis;
    bool vAlong;
    int32_t vOnceA, vOnceB, vOnceW;
    int src[4];               // the row's colour (ignored while adding)
    bool adding;              // the adding combine stages: addScale times the texel is the colour
    int addScale;             // their count times their konst
    int blend;                // EXACT_COPY to EXACT_ONE_ONE
    const int32_t* alphaMask; // the alpha compare, all ones where it passes; null: all pass
    bool alphaRange;          // it passes alphaLo to alphaHi (then alphaMask is not read)
    int alphaLo, alphaHi;
    uint32_t keep; // the bytes of a pixel left as they are (channels not written)
    RwUInt8* row;  // the target's row
};

// What drawExactRows' wide rows need of a triangle beyond its rows' settings.
struct exactWideTriangle {
    const triangleRows* t;
    // A second triangle drawn with t under the same settings, or null: its colour, u and v
    // planes the same as t's (see drawExactRowsHold), so every value a row reads is t's, each
    // row's runs of the two drawn after one set-up of the row (the texel arrays hold at least
    // the greater x1 + 16 entries).
    const triangleRows* joined;
    // Not 0: the number of the batch of held triangles the triangle is drawn in (see
    // drawExactRowsHold), inside which nothing drawn writes the texture, so what the rows found
    // from its texels for an earlier triangle of the same number still holds.
    uint64_t batch;
    bool columnsOnce;    // u the same down every column: its texels found once (u arrays)
    bool rowV;           // v the same along every row: found once a row (vOnce)
    bool uInRow, vInRow; // found inside the row from its plane (else in the arrays)
    bool flatShade, colourOnce, vertexAlpha;
    const int* flatSrc; // the flat colour (flatShade)
    int modeU, modeV, texW, texH;
    int32_t *ua, *ub, *uw, *va, *vb, *vw; // the texel arrays (where not found in the row)
    RwUInt8* pixels;                      // the target
    size_t width;                         // its pixels a row
};

// drawExactRows' texel addressing and rows eight pixels at a time, for processors with
// 256-bit integer vectors (hostRenderWideExact.cpp) and again with the 512-bit set's registers
// (hostRenderWideRegsExact.cpp); the same values as its baseline loops.
struct exactWideRuns {
    // Every covered row of the triangle: its texel coordinates and colour found as the
    // baseline loops find them, then its pixels, with the settings of `row` that hold for the
    // whole triangle (the texel arrays hold at least t.x1 + 16 entries).
    void (*rows)(const exactWideTriangle& s, const exactWideRow& row);
    // drawShadedRows' triangle four pixels at a time, untextured or textured wrapping over
    // powers of two or clamped both ways (spanContext's fastWrap or fastClamp), under the
    // EXACT_ blend `blend`: the pixels and depths of its pixel loop.
    void (*shaded)(const spanContext& c, const triangleRows& t, const float flat[4], bool flatShade,
                   bool perspective, int blend);
};
#if QV27_WIDE_RUNS
extern const exactWideRuns kWide256Exact, kWideRegsExact;
#endif
// The set drawExactRows uses (null: its baseline loops), chosen with the wide runs.
extern const exactWideRuns* sExactWide;

// The triangle set-up and the batches drawn on the calling thread, built for one instruction
// set (hostRenderRaster.inl, in hostRenderRasterBase.cpp, hostRenderRasterWide.cpp and
// hostRenderRasterRegs.cpp).
using triangleFn = void (*)(const hostRenderVertex&, const hostRenderVertex&,
                            const hostRenderVertex&, const float[4]);
struct rasterFns {
    // Rows firstRow to lastRow of the triangle, with this thread's states.
    void (*rasterise)(const hostRenderVertex& a, const hostRenderVertex& b,
                      const hostRenderVertex& c, const float flat[4], int firstRow,
                      int lastRow);
    // hostRenderTriangles' drawing on this thread: a triangle that needs the checks of one
    // goes to `checked`.
    void (*drawBatch)(const hostRenderStates& kit, const hostRenderVertex* verts,
                      const RwUInt8* fits, const RwUInt32* indices, size_t count,
                      const float* tint, triangleFn checked);
};
extern const rasterFns kRasterBase;
#if QV27_WIDE_RUNS
extern const rasterFns kRasterWide; // 256-bit vectors
extern const rasterFns kRasterRegs; // the 512-bit instruction set (x86-64-v4)
#endif
// Each build's count of an occlusion query's row (hostRenderCount.inl).
RwUInt32 countEntriesBase(const float* zrow, int xs, int xe, float depth);
#if QV27_WIDE_RUNS
RwUInt32 countEntriesWide(const float* zrow, int xs, int xe, float depth);
RwUInt32 countEntriesRegs(const float* zrow, int xs, int xe, float depth);
#endif

// The states (hostRender.cpp).
// The states the drawing on this thread reads: the kit's, taken when a console thread draws,
// or a recorded triangle's on a thread that draws bands.
extern thread_local constinit hostRenderStates sStates;
// Counts the writes of this thread's sStates that may have changed them, so the drawing
// choice made from them is checked again only then. (64 bits: it never comes round.)
extern thread_local constinit uint64_t sStatesVersion;
// The target and the fog range stay as they are while recorded triangles are drawn (a change
// draws the record first), so the threads drawing bands read them here.
extern RwRaster* sColour;
extern RwRaster* sDepth;
extern float sFogStart, sFogEnd;
extern bool sSimd; // stepped runs four pixels at a time
// and eight at a time where the processor can (see hostRenderSetWideRuns): WIDE_, and the
// tables of its runs for each texture filter and blend (null with WIDE_OFF)
enum { WIDE_OFF, WIDE_256, WIDE_REGS };
extern int sWide;
extern const wideRuns* sWideRuns[3][2];
// With WIDE_REGS, whether the small untextured triangles' covered pixels are packed into
// their lanes several rows at once by the 512-bit byte compress (where the processor has it;
// see hostRenderSetByteLanes).
extern bool sByteLanes;
// The pixel counter: pixels that passed the depth test since it was cleared. It counts only
// between a clear and the next read, so drawing elsewhere keeps its fast paths.
extern bool sCounting;
extern RwUInt32 sPassed;
// While a batch of triangles is drawn on this thread, nothing the choice is made from but
// the states can change: once checked at one of its triangles, the choice holds for the rest
// while the states are not written.
enum { CHOICE_FREE, CHOICE_HOLD, CHOICE_HELD };
extern thread_local constinit int sChoiceHold;

// Every unit uses some of what follows, none all of it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
namespace {

// Drawing that needs the per-pixel pipeline: the adding combine stages or the counter.
bool extrasOn() {
    return sCounting || sStates.addStages > 0;
}

// Every row of a triangle with perspective whose rows the context's span draws (chooseSpan's),
// in one call into the wide build's unit where one takes them (untextured, with the vector
// runs on); false where the rows are to go to the span one by one.
inline bool perspectiveRowsWide(const spanContext& c, const triangleRows& t) {
#if QV27_WIDE_RUNS
    if (c.tex != nullptr || !sSimd)
        return false;
    const wideRuns* wide = sWideRuns[TEX_NONE][c.blend == spanContext::BLEND_COPY ? 0 : 1];
    if (wide == nullptr)
        return false;
    const affineFn rows = wide->perspectiveRows[c.vertexAlpha];
    if (rows == nullptr)
        return false;
    rows(c, t);
    return true;
#else
    (void)c;
    (void)t;
    return false;
#endif
}

// The two state records byte for byte, padding too (a difference there only takes the
// states again).
inline bool sameStates(const hostRenderStates& a, const hostRenderStates& b) {
#if defined(__SSE2__)
    static_assert(sizeof(hostRenderStates) >= 16);
    constexpr size_t SIZE = sizeof(hostRenderStates);
    const auto* pa = reinterpret_cast<const unsigned char*>(&a);
    const auto* pb = reinterpret_cast<const unsigned char*>(&b);
    __m128i same = _mm_set1_epi8(-1);
    for (size_t at = 0; at < SIZE; at += 16) {
        const size_t from = at + 16 <= SIZE ? at : SIZE - 16; // the last piece overlaps
        same = _mm_and_si128(
            same, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pa + from)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb + from))));
    }
    return _mm_movemask_epi8(same) == 0xFFFF;
#else
    return std::memcmp(&a, &b, sizeof a) == 0;
#endif
}

// Triangles are clipped to this many pixels around the target before rasterising, so
// the fixed-point edge arithmetic never overflows.
constexpr float GUARD_BAND = 16384.0f;
constexpr int MAX_CLIP_VERTS = 12;

struct rgba {
    int c[4]; // red, green, blue, alpha
};

int clamp255(int v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

int toByte(float v) {
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return static_cast<int>(v + 0.5f);
}

int64_t floorToInt(double d) {
    if (!std::isfinite(d))
        return 0;
    d = std::clamp(d, -1e15, 1e15);
    return static_cast<int64_t>(std::floor(d));
}

// A texel index under an addressing mode; false when it falls on the border.
inline __attribute__((always_inline)) bool address(int64_t i, int n, int mode, int& out) {
    switch (mode) {
    case rwTEXTUREADDRESSMIRROR: {
        int64_t period = 2 * static_cast<int64_t>(n);
        int64_t m = ((i % period) + period) % period;
        out = static_cast<int>(m < n ? m : period - 1 - m);
        return true;
    }
    case rwTEXTUREADDRESSCLAMP:
        out = static_cast<int>(std::clamp<int64_t>(i, 0, n - 1));
        return true;
    case rwTEXTUREADDRESSBORDER:
        if (i < 0 || i >= n)
            return false;
        out = static_cast<int>(i);
        return true;
    default:
        // Over a power-of-two count the wrapped index is the low bits, without a division.
        if (n > 0 && (n & (n - 1)) == 0)
            out = static_cast<int>(i & (n - 1));
        else
            out = static_cast<int>(((i % n) + n) % n);
        return true;
    }
}

rgba unpackArgb(RwUInt32 c) {
    return {{static_cast<int>((c >> 16) & 0xff), static_cast<int>((c >> 8) & 0xff),
             static_cast<int>(c & 0xff), static_cast<int>(c >> 24)}};
}

rgba texel(const RwRaster* t, int64_t x, int64_t y) {
    int ix, iy;
    if (!address(x, t->width, sStates.addressU, ix) || !address(y, t->height, sStates.addressV, iy))
        return unpackArgb(sStates.borderColor);
    const RwUInt8* p = t->pixels + (static_cast<size_t>(iy) * t->width + ix) * 4;
    return {{p[0], p[1], p[2], p[3]}};
}

rgba sampleTexture(const RwRaster* t, float u, float v) {
    bool linear = sStates.filter == rwFILTERLINEAR || sStates.filter == rwFILTERLINEARMIPNEAREST ||
                  sStates.filter == rwFILTERLINEARMIPLINEAR;
    if (!linear)
        return texel(t, floorToInt(static_cast<double>(u) * t->width),
                     floorToInt(static_cast<double>(v) * t->height));
    double fx = static_cast<double>(u) * t->width - 0.5;
    double fy = static_cast<double>(v) * t->height - 0.5;
    int64_t x0 = floorToInt(fx), y0 = floorToInt(fy);
    // Weights in 1/256 steps keep the blend in integers.
    int wx = std::isfinite(fx) ? static_cast<int>((fx - std::floor(fx)) * 256.0 + 0.5) : 0;
    int wy = std::isfinite(fy) ? static_cast<int>((fy - std::floor(fy)) * 256.0 + 0.5) : 0;
    rgba t00 = texel(t, x0, y0), t10 = texel(t, x0 + 1, y0);
    rgba t01 = texel(t, x0, y0 + 1), t11 = texel(t, x0 + 1, y0 + 1);
    rgba out;
    for (int i = 0; i < 4; i++) {
        int top = t00.c[i] * (256 - wx) + t10.c[i] * wx;
        int bottom = t01.c[i] * (256 - wx) + t11.c[i] * wx;
        out.c[i] = (top * (256 - wy) + bottom * wy + 32768) >> 16;
    }
    return out;
}

// drawExactRows' texel addressing: a texel coordinate's texels and weight.
struct exactTexel {
    int a, b; // the texels (a alone when point sampled), counted along the row or column
    int w;    // the weight of b, 0 to 256
};

// The texel pair and weight of texel coordinate s (u or v) over n texels, as sampleTexture
// and texel find them.
inline exactTexel exactAddress(float s, int n, int mode, bool linear) {
    exactTexel e{0, 0, 0};
    if (!linear) {
        address(floorToInt(static_cast<double>(s) * n), n, mode, e.a);
        e.b = e.a;
        return e;
    }
    const double f = static_cast<double>(s) * n - 0.5;
    const int64_t i = floorToInt(f);
    e.w = std::isfinite(f) ? static_cast<int>((f - std::floor(f)) * 256.0 + 0.5) : 0;
    address(i, n, mode, e.a);
    address(i + 1, n, mode, e.b);
    return e;
}

bool alphaPasses(int a) {
    return hostGXAlphaPasses(sStates.alphaCompare, a);
}

// How much of the pixel's own colour survives the fog: 1 none fogged, 0 all fog.
float fogKeep(float distance) {
    switch (sStates.fogType) {
    case rwFOGTYPELINEAR:
        if (sFogEnd <= sFogStart)
            return distance >= sFogEnd ? 0.0f : 1.0f;
        return std::clamp((sFogEnd - distance) / (sFogEnd - sFogStart), 0.0f, 1.0f);
    case rwFOGTYPEEXPONENTIAL:
        return std::clamp(std::exp(-sStates.fogDensity * distance), 0.0f, 1.0f);
    case rwFOGTYPEEXPONENTIAL2: {
        float k = sStates.fogDensity * distance;
        return std::clamp(std::exp(-k * k), 0.0f, 1.0f);
    }
    default:
        return 1.0f;
    }
}

int blendFactor(int mode, const rgba& s, const rgba& d, int ch, bool source) {
    switch (mode) {
    case rwBLENDZERO:
        return 0;
    case rwBLENDONE:
        return 255;
    case rwBLENDSRCCOLOR:
        return s.c[ch];
    case rwBLENDINVSRCCOLOR:
        return 255 - s.c[ch];
    case rwBLENDSRCALPHA:
        return s.c[3];
    case rwBLENDINVSRCALPHA:
        return 255 - s.c[3];
    case rwBLENDDESTALPHA:
        return d.c[3];
    case rwBLENDINVDESTALPHA:
        return 255 - d.c[3];
    case rwBLENDDESTCOLOR:
        return d.c[ch];
    case rwBLENDINVDESTCOLOR:
        return 255 - d.c[ch];
    case rwBLENDSRCALPHASAT:
        return ch == 3 ? 255 : std::min(s.c[3], 255 - d.c[3]);
    default:
        return source ? 255 : 0;
    }
}

float* depthBuffer() {
    if (!sDepth || !sDepth->pixels || sDepth->cType != rwRASTERTYPEZBUFFER ||
        sDepth->width != sColour->width || sDepth->height != sColour->height)
        return nullptr;
    return reinterpret_cast<float*>(sDepth->pixels);
}

// The per-pixel pipeline: depth (early or late), texture, alpha compare, fog, blend.
void shadePixel(int px, int py, float z, const float colour[4], float u, float v,
                float fogDistance) {
    size_t index = static_cast<size_t>(py) * sColour->width + px;
    float* zbuf = depthBuffer();
    bool zTest = sStates.zTest && zbuf;
    bool zWrite = sStates.zWrite && zbuf;
    float depth = std::clamp(z, 0.0f, 1.0f);
    bool early = sStates.zCompBeforeTexture;
    if (early) {
        if (zTest && !(depth <= zbuf[index]))
            return;
        if (zWrite)
            zbuf[index] = depth;
        if (sCounting)
            sPassed++;
    }

    rgba src{{toByte(colour[0]), toByte(colour[1]), toByte(colour[2]),
              sStates.vertexAlpha ? toByte(colour[3]) : 255}};
    const RwRaster* tex = sStates.textureRaster;
    const bool textured = tex && tex->pixels && tex->width > 0 && tex->height > 0 &&
                          tex->cType != rwRASTERTYPEZBUFFER;
    if (sStates.addStages > 0) {
        const rgba t = textured ? sampleTexture(tex, u, v) : rgba{{255, 255, 255, 255}};
        for (int i = 0; i < 4; i++)
            src.c[i] = std::min(255, (sStates.addStages * sStates.addKonst * t.c[i] + 127) / 255);
    } else if (textured) {
        rgba t = sampleTexture(tex, u, v);
        for (int i = 0; i < 4; i++)
            src.c[i] = (src.c[i] * t.c[i] + 127) / 255;
    }
    if (!alphaPasses(src.c[3]))
        return;
    if (sStates.fogEnable) {
        float keep = fogKeep(fogDistance);
        rgba fog = unpackArgb(sStates.fogColor);
        for (int i = 0; i < 3; i++)
            src.c[i] =
                clamp255(fog.c[i] + static_cast<int>(std::lround((src.c[i] - fog.c[i]) * keep)));
    }
    if (!early) {
        if (zTest && !(depth <= zbuf[index]))
            return;
        if (zWrite)
            zbuf[index] = depth;
        if (sCounting)
            sPassed++;
    }

    RwUInt8* p = sColour->pixels + index * 4;
    rgba dst{{p[0], p[1], p[2], p[3]}};
    const int first = sStates.colorUpdate ? 0 : 3;
    const int last = sStates.alphaUpdate ? 4 : 3;
    for (int i = first; i < last; i++) {
        int sf = blendFactor(sStates.srcBlend, src, dst, i, true);
        int df = blendFactor(sStates.destBlend, src, dst, i, false);
        p[i] = static_cast<RwUInt8>(clamp255((src.c[i] * sf + dst.c[i] * df + 127) / 255));
    }
}

// A pixel metric's count under states that leave the colour as it is (blend zero and one,
// no texture, no adding stages): shadePixel's depth test, depth write and count, with its
// alpha compare where that comes first; the colour it would blend is the pixel's own.
bool countOnlyStates() {
    const RwRaster* tex = sStates.textureRaster;
    const bool textured = tex && tex->pixels && tex->width > 0 && tex->height > 0 &&
                          tex->cType != rwRASTERTYPEZBUFFER;
    return sCounting && sStates.addStages == 0 && !textured && sStates.srcBlend == rwBLENDZERO &&
           sStates.destBlend == rwBLENDONE;
}

// countOnlyStates' pixels xs to xe of row py: the depths and vertex alphas of the pixel
// loop's planes, as shadePixel takes them. (Inlined into countTriangle, hostRenderCount.inl, so
// it is built for that unit's instruction set.)
inline __attribute__((always_inline)) void countRow(int py, int xs, int xe, const double* rowVal,
                                                    const double* stepX, bool perspective,
                                                    const float* flatAlpha) {
    float* zbuf = depthBuffer();
    const bool zTest = sStates.zTest && zbuf;
    const bool zWrite = sStates.zWrite && zbuf;
    const bool early = sStates.zCompBeforeTexture;
    const size_t rowIndex = static_cast<size_t>(py) * sColour->width;
    // An alpha the same along the row is compared once.
    const bool alphaOnce =
        !sStates.vertexAlpha || flatAlpha || (stepX[5] == 0.0 && (!perspective || stepX[1] == 0.0));
    // The vertex alpha at column x, as a byte (255 without vertex alpha).
    const auto alphaAt = [&](double x) {
        if (!sStates.vertexAlpha)
            return 255;
        if (flatAlpha)
            return toByte(*flatAlpha);
        const double q = rowVal[1] + stepX[1] * x;
        const double inv = perspective && q != 0.0 ? 1.0 / q : 1.0;
        return toByte(static_cast<float>((rowVal[5] + stepX[5] * x) * inv));
    };
    if (!early && alphaOnce && !alphaPasses(alphaAt(xs)))
        return;
    RwUInt32 passed = 0;
    int px = xs;
    if (!zWrite && (early || alphaOnce)) {
        // Only the depth test decides: with none every pixel passes; otherwise four pixels
        // at a time, the same depths (each a double rounded to a float, then held to 0 to 1
        // with NaN kept) compared as the loop compares them.
        if (!zTest) {
            sPassed += static_cast<RwUInt32>(std::max(0, xe - xs + 1));
            return;
        }
#if defined(__SSE2__)
        const __m128d z0 = _mm_set1_pd(rowVal[0]), dz = _mm_set1_pd(stepX[0]);
        const __m128d two = _mm_set1_pd(2.0), four = _mm_set1_pd(4.0);
        const __m128 zeroF = _mm_setzero_ps(), oneF = _mm_set1_ps(1.0f);
        const float* const zrow = zbuf + rowIndex;
        if (stepX[0] == 0.0) {
            // A depth the same along the row (an occlusion query's flat rectangle): found once
            // and held as below, then compared with sixteen entries at a time, their four
            // compares' bits counted together, and four at a time after (a NaN entry passes no
            // compare).
            const __m128 depth = _mm_max_ps(
                zeroF, _mm_min_ps(oneF, _mm_set1_ps(static_cast<float>(
                                            rowVal[0] + stepX[0] * static_cast<double>(px)))));
            auto bits = [&](int at) __attribute__((always_inline)) {
                return static_cast<unsigned>(
                    _mm_movemask_ps(_mm_cmple_ps(depth, _mm_loadu_ps(zrow + at))));
            };
            for (; px + 15 <= xe; px += 16)
                passed += static_cast<RwUInt32>(std::popcount(
                    bits(px) | bits(px + 4) << 4 | bits(px + 8) << 8 | bits(px + 12) << 12));
            for (; px + 3 <= xe; px += 4)
                passed += static_cast<RwUInt32>(std::popcount(bits(px)));
        }
        __m128d k01 = _mm_setr_pd(static_cast<double>(px), static_cast<double>(px) + 1.0);
        for (; px + 3 <= xe; px += 4) {
            const __m128d k23 = _mm_add_pd(k01, two);
            const __m128 lo = _mm_cvtpd_ps(_mm_add_pd(z0, _mm_mul_pd(dz, k01)));
            const __m128 hi = _mm_cvtpd_ps(_mm_add_pd(z0, _mm_mul_pd(dz, k23)));
            const __m128 depth = _mm_max_ps(zeroF, _mm_min_ps(oneF, _mm_movelh_ps(lo, hi)));
            const __m128 pass = _mm_cmple_ps(depth, _mm_loadu_ps(zrow + px));
            passed +=
                static_cast<RwUInt32>(std::popcount(static_cast<unsigned>(_mm_movemask_ps(pass))));
            k01 = _mm_add_pd(k01, four);
        }
#endif
    }
    for (; px <= xe; px++) {
        const double k = px;
        const size_t index = rowIndex + static_cast<size_t>(px);
        const float depth = std::clamp(static_cast<float>(rowVal[0] + stepX[0] * k), 0.0f, 1.0f);
        if (!early && !alphaOnce && !alphaPasses(alphaAt(k)))
            continue;
        if (zTest && !(depth <= zbuf[index]))
            continue;
        if (zWrite)
            zbuf[index] = depth;
        passed++;
    }
    sPassed += passed;
}

bool finite(const hostRenderVertex& v) {
    return hostRenderFinite(v);
}

// Attributes that vary with perspective are carried multiplied by q while clipping in
// screen space, where that product is linear.
hostRenderVertex lerpScreen(const hostRenderVertex& a, const hostRenderVertex& b, float t) {
    hostRenderVertex o;
    o.x = a.x + (b.x - a.x) * t;
    o.y = a.y + (b.y - a.y) * t;
    o.z = a.z + (b.z - a.z) * t;
    o.q = a.q + (b.q - a.q) * t;
    float qa = a.q, qb = b.q;
    bool perspective = o.q != 0.0f;
    auto mix = [&](float va, float vb) {
        if (!perspective)
            return va + (vb - va) * t;
        return (va * qa + (vb * qb - va * qa) * t) / o.q;
    };
    o.r = mix(a.r, b.r);
    o.g = mix(a.g, b.g);
    o.b = mix(a.b, b.b);
    o.a = mix(a.a, b.a);
    o.u = mix(a.u, b.u);
    o.v = mix(a.v, b.v);
    o.fogDistance = mix(a.fogDistance, b.fogDistance);
    return o;
}

// Keeps the part of the polygon where dist >= 0.
int clipPolygon(const hostRenderVertex* in, int n, hostRenderVertex* out, int axis, float bound,
                bool keepBelow) {
    int m = 0;
    auto dist = [&](const hostRenderVertex& v) {
        float c = axis == 0 ? v.x : v.y;
        return keepBelow ? bound - c : c - bound;
    };
    for (int i = 0; i < n; i++) {
        const hostRenderVertex& a = in[i];
        const hostRenderVertex& b = in[(i + 1) % n];
        float da = dist(a), db = dist(b);
        if (da >= 0.0f && m < MAX_CLIP_VERTS)
            out[m++] = a;
        if ((da >= 0.0f) != (db >= 0.0f) && m < MAX_CLIP_VERTS)
            out[m++] = lerpScreen(a, b, da / (da - db));
    }
    return m;
}



bool isPow2(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

void makeContext(spanContext& c) {
    c.zbuf = depthBuffer();
    c.zTest = sStates.zTest && c.zbuf;
    c.zWrite = sStates.zWrite && c.zbuf;
    c.early = sStates.zCompBeforeTexture;
    const RwRaster* tex = sStates.textureRaster;
    c.tex =
        tex && tex->pixels && tex->width > 0 && tex->height > 0 && tex->cType != rwRASTERTYPEZBUFFER
            ? tex
            : nullptr;
    c.linear = sStates.filter == rwFILTERLINEAR || sStates.filter == rwFILTERLINEARMIPNEAREST ||
               sStates.filter == rwFILTERLINEARMIPLINEAR;
    c.fastWrap = c.tex && isPow2(c.tex->width) && isPow2(c.tex->height) &&
                 (sStates.addressU == rwTEXTUREADDRESSWRAP ||
                  sStates.addressU == rwTEXTUREADDRESSNATEXTUREADDRESS) &&
                 (sStates.addressV == rwTEXTUREADDRESSWRAP ||
                  sStates.addressV == rwTEXTUREADDRESSNATEXTUREADDRESS);
    c.fastClamp = c.tex && !c.fastWrap && sStates.addressU == rwTEXTUREADDRESSCLAMP &&
                  sStates.addressV == rwTEXTUREADDRESSCLAMP;
    c.wmask = c.tex ? c.tex->width - 1 : 0;
    c.hmask = c.tex ? c.tex->height - 1 : 0;
    // The alpha compare's table changes only when the compare does (a table per thread that
    // draws).
    static thread_local hostGXAlphaCompare cachedCompare;
    static thread_local bool cachedPass[256];
    static thread_local int32_t cachedMask[256];
    static thread_local bool cachedRange = false;
    static thread_local int cachedLo = 0, cachedHi = -1;
    static thread_local bool cached = false;
    const hostGXAlphaCompare& ac = sStates.alphaCompare;
    if (!cached || ac.comp0 != cachedCompare.comp0 || ac.ref0 != cachedCompare.ref0 ||
        ac.op != cachedCompare.op || ac.comp1 != cachedCompare.comp1 ||
        ac.ref1 != cachedCompare.ref1) {
        for (int a = 0; a < 256; a++) {
            cachedPass[a] = alphaPasses(a);
            cachedMask[a] = cachedPass[a] ? -1 : 0;
        }
        // Most compares pass one range of values, which four pixels test at once.
        int lo = 0;
        while (lo < 256 && !cachedPass[lo])
            lo++;
        int hi = 255;
        while (hi >= 0 && !cachedPass[hi])
            hi--;
        cachedRange = true;
        for (int a = lo; a <= hi; a++)
            cachedRange = cachedRange && cachedPass[a];
        cachedLo = lo;
        cachedHi = hi;
        cachedCompare = ac;
        cached = true;
    }
    c.alphaPass = cachedPass;
    c.alphaMask = cachedMask;
    c.alphaRange = cachedRange;
    c.alphaLo = cachedLo;
    c.alphaHi = cachedHi;
    if (sStates.srcBlend == rwBLENDONE && sStates.destBlend == rwBLENDZERO)
        c.blend = spanContext::BLEND_COPY;
    else if (sStates.srcBlend == rwBLENDSRCALPHA && sStates.destBlend == rwBLENDINVSRCALPHA)
        c.blend = spanContext::BLEND_ALPHA;
    else
        c.blend = spanContext::BLEND_OTHER;
    c.fog = sStates.fogEnable != 0;
    c.first = sStates.colorUpdate ? 0 : 3;
    c.last = sStates.alphaUpdate ? 4 : 3;
    c.allChannels = sStates.colorUpdate && sStates.alphaUpdate;
    c.keepAlpha = sStates.colorUpdate && !sStates.alphaUpdate;
    c.keepColour = !sStates.colorUpdate && sStates.alphaUpdate;
    c.keep = c.keepAlpha ? 0xFF000000u : (c.keepColour ? 0x00FFFFFFu : 0u);
    c.vertexAlpha = sStates.vertexAlpha != 0;
}

// Four texels blended by weights in 1/256 steps, as sampleTexture blends them.
inline rgba bilinear(const RwUInt8* t00, const RwUInt8* t10, const RwUInt8* t01,
                     const RwUInt8* t11, int wx, int wy) {
    rgba out;
    for (int i = 0; i < 4; i++) {
        const int top = t00[i] * (256 - wx) + t10[i] * wx;
        const int bottom = t01[i] * (256 - wx) + t11[i] * wx;
        out.c[i] = (top * (256 - wy) + bottom * wy + 32768) >> 16;
    }
    return out;
}

// The texel sample of sampleTexture, for wrapping power-of-two textures.
inline rgba sampleWrap(const spanContext& c, float u, float v) {
    const RwRaster* t = c.tex;
    const RwUInt8* px = t->pixels;
    const int w = t->width;
    if (!c.linear) {
        const double fx = std::floor(static_cast<double>(u) * w);
        const double fy = std::floor(static_cast<double>(v) * t->height);
        if (!(std::fabs(fx) < 1e9 && std::fabs(fy) < 1e9))
            return sampleTexture(t, u, v);
        const int ix = static_cast<int>(static_cast<int64_t>(fx) & c.wmask);
        const int iy = static_cast<int>(static_cast<int64_t>(fy) & c.hmask);
        const RwUInt8* p = px + (static_cast<size_t>(iy) * w + ix) * 4;
        return {{p[0], p[1], p[2], p[3]}};
    }
    const double fx = static_cast<double>(u) * w - 0.5;
    const double fy = static_cast<double>(v) * t->height - 0.5;
    if (!(std::fabs(fx) < 1e9 && std::fabs(fy) < 1e9))
        return sampleTexture(t, u, v);
    const double flx = std::floor(fx), fly = std::floor(fy);
    const int64_t x0 = static_cast<int64_t>(flx), y0 = static_cast<int64_t>(fly);
    const int wx = static_cast<int>((fx - flx) * 256.0 + 0.5);
    const int wy = static_cast<int>((fy - fly) * 256.0 + 0.5);
    const int xa = static_cast<int>(x0 & c.wmask), xb = static_cast<int>((x0 + 1) & c.wmask);
    const int ya = static_cast<int>(y0 & c.hmask), yb = static_cast<int>((y0 + 1) & c.hmask);
    const RwUInt8* t00 = px + (static_cast<size_t>(ya) * w + xa) * 4;
    const RwUInt8* t10 = px + (static_cast<size_t>(ya) * w + xb) * 4;
    const RwUInt8* t01 = px + (static_cast<size_t>(yb) * w + xa) * 4;
    const RwUInt8* t11 = px + (static_cast<size_t>(yb) * w + xb) * 4;
    return bilinear(t00, t10, t01, t11, wx, wy);
}

// sampleTexture clamped in both directions, without its addressing switch: the same texels
// and weights (environment maps are clamped).
inline rgba sampleClamp(const spanContext& c, float u, float v) {
    const RwRaster* t = c.tex;
    const int w = t->width, h = t->height;
    const double fx = static_cast<double>(u) * w - (c.linear ? 0.5 : 0.0);
    const double fy = static_cast<double>(v) * h - (c.linear ? 0.5 : 0.0);
    if (!(std::fabs(fx) < 1e9 && std::fabs(fy) < 1e9))
        return sampleTexture(t, u, v);
    const double flx = std::floor(fx), fly = std::floor(fy);
    const int64_t x0 = static_cast<int64_t>(flx), y0 = static_cast<int64_t>(fly);
    const RwUInt8* px = t->pixels;
    const int xa = static_cast<int>(std::clamp<int64_t>(x0, 0, w - 1));
    const int ya = static_cast<int>(std::clamp<int64_t>(y0, 0, h - 1));
    const RwUInt8* t00 = px + (static_cast<size_t>(ya) * w + xa) * 4;
    if (!c.linear)
        return {{t00[0], t00[1], t00[2], t00[3]}};
    const int wx = static_cast<int>((fx - flx) * 256.0 + 0.5);
    const int wy = static_cast<int>((fy - fly) * 256.0 + 0.5);
    const int xb = static_cast<int>(std::clamp<int64_t>(x0 + 1, 0, w - 1));
    const int yb = static_cast<int>(std::clamp<int64_t>(y0 + 1, 0, h - 1));
    const RwUInt8* t10 = px + (static_cast<size_t>(ya) * w + xb) * 4;
    const RwUInt8* t01 = px + (static_cast<size_t>(yb) * w + xa) * 4;
    const RwUInt8* t11 = px + (static_cast<size_t>(yb) * w + xb) * 4;
    return bilinear(t00, t10, t01, t11, wx, wy);
}

// shadePixel with the triangle's decisions made: the same results.
inline void shadeFast(const spanContext& c, size_t index, float z, const float colour[4], float u,
                      float v, float fogDistance) {
    const float depth = z < 0.0f ? 0.0f : (z > 1.0f ? 1.0f : z);
    if (c.early) {
        if (c.zTest && !(depth <= c.zbuf[index]))
            return;
        if (c.zWrite)
            c.zbuf[index] = depth;
    }
    rgba src{{toByte(colour[0]), toByte(colour[1]), toByte(colour[2]),
              c.vertexAlpha ? toByte(colour[3]) : 255}};
    if (c.tex) {
        const rgba t = c.fastWrap    ? sampleWrap(c, u, v)
                       : c.fastClamp ? sampleClamp(c, u, v)
                                     : sampleTexture(c.tex, u, v);
        for (int i = 0; i < 4; i++)
            src.c[i] = (src.c[i] * t.c[i] + 127) / 255;
    }
    if (!c.alphaPass[src.c[3]])
        return;
    if (c.fog) {
        const float keep = fogKeep(fogDistance);
        const rgba fog = unpackArgb(sStates.fogColor);
        for (int i = 0; i < 3; i++)
            src.c[i] =
                clamp255(fog.c[i] + static_cast<int>(std::lround((src.c[i] - fog.c[i]) * keep)));
    }
    if (!c.early) {
        if (c.zTest && !(depth <= c.zbuf[index]))
            return;
        if (c.zWrite)
            c.zbuf[index] = depth;
    }
    RwUInt8* p = sColour->pixels + index * 4;
    switch (c.blend) {
    case spanContext::BLEND_COPY:
        for (int i = c.first; i < c.last; i++)
            p[i] = static_cast<RwUInt8>(src.c[i]);
        break;
    case spanContext::BLEND_ALPHA: {
        const int sa = src.c[3], da = 255 - sa;
        if (sa == 255) {
            for (int i = c.first; i < c.last; i++)
                p[i] = static_cast<RwUInt8>(src.c[i]);
        } else {
            for (int i = c.first; i < c.last; i++)
                p[i] = static_cast<RwUInt8>((src.c[i] * sa + p[i] * da + 127) / 255);
        }
        break;
    }
    default: {
        const rgba dst{{p[0], p[1], p[2], p[3]}};
        for (int i = c.first; i < c.last; i++) {
            const int sf = blendFactor(sStates.srcBlend, src, dst, i, true);
            const int df = blendFactor(sStates.destBlend, src, dst, i, false);
            p[i] = static_cast<RwUInt8>(clamp255((src.c[i] * sf + dst.c[i] * df + 127) / 255));
        }
        break;
    }
    }
}

// The floor of a value well inside the 64-bit range, exactly (std::floor is a library
// call on the baseline instruction set).
inline int64_t floorSmall(double d) {
    const int64_t t = static_cast<int64_t>(d);
    return static_cast<double>(t) > d ? t - 1 : t;
}

inline uint32_t loadTexel(const RwUInt8* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The four channels of a texel spread into 16-bit lanes.
inline uint64_t spread16(uint32_t x) {
    return (x & 0xff) | static_cast<uint64_t>((x >> 8) & 0xff) << 16 |
           static_cast<uint64_t>((x >> 16) & 0xff) << 32 | static_cast<uint64_t>(x >> 24) << 48;
}



// sampleWrap in integers, all four channels at once: the same results.


template <int TEX> inline bool sampleSpan(const spanTexture& t, float u, float v, int out[4]) {
    const int w = t.width;
    if constexpr (TEX == TEX_POINT) {
        const double fx = static_cast<double>(u) * w;
        const double fy = static_cast<double>(v) * t.height;
        if (!(std::fabs(fx) < 1e9 && std::fabs(fy) < 1e9))
            return false;
        const int ix = static_cast<int>(floorSmall(fx) & t.wmask);
        const int iy = static_cast<int>(floorSmall(fy) & t.hmask);
        const RwUInt8* p = t.pixels + (static_cast<size_t>(iy) * w + ix) * 4;
        for (int i = 0; i < 4; i++)
            out[i] = p[i];
        return true;
    } else {
        const double fx = static_cast<double>(u) * w - 0.5;
        const double fy = static_cast<double>(v) * t.height - 0.5;
        if (!(std::fabs(fx) < 1e9 && std::fabs(fy) < 1e9))
            return false;
        const int64_t x0 = floorSmall(fx), y0 = floorSmall(fy);
        const uint64_t wx = static_cast<uint64_t>((fx - static_cast<double>(x0)) * 256.0 + 0.5);
        const uint64_t wy = static_cast<uint64_t>((fy - static_cast<double>(y0)) * 256.0 + 0.5);
        const int xa = static_cast<int>(x0 & t.wmask), xb = static_cast<int>((x0 + 1) & t.wmask);
        const size_t ya = static_cast<size_t>(y0 & t.hmask) * w;
        const size_t yb = static_cast<size_t>((y0 + 1) & t.hmask) * w;
        const RwUInt8* px = t.pixels;
        const uint64_t top = spread16(loadTexel(px + (ya + xa) * 4)) * (256 - wx) +
                             spread16(loadTexel(px + (ya + xb) * 4)) * wx;
        const uint64_t bottom = spread16(loadTexel(px + (yb + xa) * 4)) * (256 - wx) +
                                spread16(loadTexel(px + (yb + xb) * 4)) * wx;
        // Each channel's row blends fit 16 bits; the column blend needs 32.
        const uint64_t topLo = (top & 0xffff) | (top & 0xffff0000u) << 16;
        const uint64_t topHi = ((top >> 32) & 0xffff) | (top >> 48) << 32;
        const uint64_t botLo = (bottom & 0xffff) | (bottom & 0xffff0000u) << 16;
        const uint64_t botHi = ((bottom >> 32) & 0xffff) | (bottom >> 48) << 32;
        constexpr uint64_t half = 0x0000800000008000ull;
        const uint64_t lo = topLo * (256 - wy) + botLo * wy + half;
        const uint64_t hi = topHi * (256 - wy) + botHi * wy + half;
        out[0] = static_cast<int>((lo >> 16) & 0xff);
        out[1] = static_cast<int>((lo >> 48) & 0xff);
        out[2] = static_cast<int>((hi >> 16) & 0xff);
        out[3] = static_cast<int>((hi >> 48) & 0xff);
        return true;
    }
}

// A texel sample at texel coordinates in 16.16 fixed point (for bilinear filtering,
// already moved by half a texel to the texel centres), as the four bytes of a texel
// with red lowest.


template <int TEX> inline uint32_t sampleFixed(const spanTexture& t, int64_t fx, int64_t fy) {
    const int w = t.width;
    const int64_t x0 = fx >> 16, y0 = fy >> 16;
    if constexpr (TEX == TEX_POINT) {
        return loadTexel(
            t.pixels +
            (static_cast<size_t>(y0 & t.hmask) * w + static_cast<size_t>(x0 & t.wmask)) * 4);
    } else {
        const int wx = static_cast<int>(((fx & 0xffff) + 128) >> 8);
        const int wy = static_cast<int>(((fy & 0xffff) + 128) >> 8);
        const size_t xa = static_cast<size_t>(x0 & t.wmask);
        const size_t xb = static_cast<size_t>((x0 + 1) & t.wmask);
        const size_t ya = static_cast<size_t>(y0 & t.hmask) * w;
        const size_t yb = static_cast<size_t>((y0 + 1) & t.hmask) * w;
        const RwUInt8* px = t.pixels;
        const uint32_t t00 = loadTexel(px + (ya + xa) * 4), t10 = loadTexel(px + (ya + xb) * 4);
        const uint32_t t01 = loadTexel(px + (yb + xa) * 4), t11 = loadTexel(px + (yb + xb) * 4);
#if defined(__SSE2__)
        // The same sums in vector lanes. Each row blend fits 16 bits unsigned; moving it by
        // 32768 into the signed range lets one multiply-add do the column blend, and the
        // 32768 * 256 it takes away is added back with the rounding.
        const __m128i zero = _mm_setzero_si128();
        const __m128i rowW = kWeights.row[wx];
        __m128i a = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(t00)),
                                                         _mm_cvtsi32_si128(static_cast<int>(t10))),
                                      zero);
        __m128i b = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(t01)),
                                                         _mm_cvtsi32_si128(static_cast<int>(t11))),
                                      zero);
        a = _mm_mullo_epi16(a, rowW);
        b = _mm_mullo_epi16(b, rowW);
        const __m128i top = _mm_add_epi16(a, _mm_srli_si128(a, 8));
        const __m128i bottom = _mm_add_epi16(b, _mm_srli_si128(b, 8));
        const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
        const __m128i tb = _mm_sub_epi16(_mm_unpacklo_epi16(top, bottom), bias);
        const __m128i colW = kWeights.column[wy];
        __m128i sum = _mm_add_epi32(_mm_madd_epi16(tb, colW), _mm_set1_epi32(32768 * 256 + 32768));
        sum = _mm_srli_epi32(sum, 16);
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(sum, zero), zero);
        return static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
#else
        const uint64_t ux = static_cast<uint64_t>(wx), uy = static_cast<uint64_t>(wy);
        const uint64_t top = spread16(t00) * (256 - ux) + spread16(t10) * ux;
        const uint64_t bottom = spread16(t01) * (256 - ux) + spread16(t11) * ux;
        const uint64_t topLo = (top & 0xffff) | (top & 0xffff0000u) << 16;
        const uint64_t topHi = ((top >> 32) & 0xffff) | (top >> 48) << 32;
        const uint64_t botLo = (bottom & 0xffff) | (bottom & 0xffff0000u) << 16;
        const uint64_t botHi = ((bottom >> 32) & 0xffff) | (bottom >> 48) << 32;
        constexpr uint64_t half = 0x0000800000008000ull;
        const uint64_t lo = topLo * (256 - uy) + botLo * uy + half;
        const uint64_t hi = topHi * (256 - uy) + botHi * uy + half;
        return static_cast<uint32_t>(((lo >> 16) & 0xff) | ((lo >> 40) & 0xff00) | (hi & 0xff0000) |
                                     ((hi >> 24) & 0xff000000u));
#endif
    }
}



#if defined(__SSE2__)
// The widest texture whose rows the stepped run blends into a line first.
constexpr int kLineTexels = 1024;

// The 16-bit lanes' (v + 127) / 255, exact for v up to 65 408 - 127.
inline __m128i div255(__m128i v) {
    v = _mm_add_epi16(v, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
}

// The four 32-bit lanes of texel numbers (not negative) as sizes, two to a 64-bit move.
inline __attribute__((always_inline)) void texelNumbers(__m128i index, size_t out[4]) {
#if defined(__x86_64__)
    const uint64_t i01 = static_cast<uint64_t>(_mm_cvtsi128_si64(index));
    const uint64_t i23 = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(index, index)));
    out[0] = static_cast<uint32_t>(i01);
    out[1] = static_cast<size_t>(i01 >> 32);
    out[2] = static_cast<uint32_t>(i23);
    out[3] = static_cast<size_t>(i23 >> 32);
#else
    alignas(16) uint32_t i32[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(i32), index);
    for (int j = 0; j < 4; j++)
        out[j] = i32[j];
#endif
}

inline __m128i gatherTexels(const RwUInt8* pixels, __m128i index) {
    size_t i[4];
    texelNumbers(index, i);
    auto texel = [&](int j) __attribute__((always_inline)) {
        return _mm_cvtsi32_si128(static_cast<int>(loadTexel(pixels + i[j] * 4)));
    };
    return _mm_unpacklo_epi64(_mm_unpacklo_epi32(texel(0), texel(1)),
                              _mm_unpacklo_epi32(texel(2), texel(3)));
}



inline simdSteps makeSimdSteps(const int32_t colStep[4], int64_t tuStep, int64_t tvStep) {
    simdSteps s;
    s.step1 = _mm_setr_epi32(colStep[0], colStep[1], colStep[2], colStep[3]);
    s.step2 = _mm_add_epi32(s.step1, s.step1);
    s.step3 = _mm_add_epi32(s.step2, s.step1);
    s.step4 = _mm_add_epi32(s.step2, s.step2);
    const uint32_t us = static_cast<uint32_t>(tuStep), vs = static_cast<uint32_t>(tvStep);
    s.uLanes =
        _mm_setr_epi32(0, static_cast<int>(us), static_cast<int>(2 * us), static_cast<int>(3 * us));
    s.vLanes =
        _mm_setr_epi32(0, static_cast<int>(vs), static_cast<int>(2 * vs), static_cast<int>(3 * vs));
    s.u4 = _mm_set1_epi32(static_cast<int>(4 * us));
    s.v4 = _mm_set1_epi32(static_cast<int>(4 * vs));
    s.vStill = vs == 0;
    return s;
}

// One bilinear sample from its two texel pairs (a in the upper texel row, b in the lower,
// each the left texel then the right in the low 8 bytes), with 256 - wy and wy in the low
// and high halves of every 32-bit lane of fw and 256 - wx and wx likewise in cw: the four
// channels in 32-bit lanes. The two rows' bytes side by side make one multiply-add per
// texel column; the column blends (0 to 65 280) moved by 32768 into the signed range then
// let one multiply-add blend across, and the 32768 * 256 that takes away comes back with
// the rounding.
inline __attribute__((always_inline)) __m128i bilinearPair(__m128i a, __m128i b, __m128i fw,
                                                           __m128i cw) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i ab = _mm_unpacklo_epi8(a, b);
    const __m128i left = _mm_madd_epi16(_mm_unpacklo_epi8(ab, zero), fw);
    const __m128i right = _mm_madd_epi16(_mm_unpackhi_epi8(ab, zero), fw);
    const __m128i mixed = _mm_xor_si128(_mm_or_si128(left, _mm_slli_epi32(right, 16)),
                                        _mm_set1_epi32(static_cast<int>(0x80008000u)));
    return _mm_srli_epi32(
        _mm_add_epi32(_mm_madd_epi16(mixed, cw), _mm_set1_epi32(32768 * 256 + 32768)), 16);
}

// The texels of four pixels at texel coordinates (16.16, lanes 0 to 3), two pixels' four
// channels to a register. Only the low 32 bits of a texel coordinate reach a sample: the
// wrap keeps fewer bits than that. line, when not null, holds the column blends of the one
// texel row v stays in.
template <int TEX>
inline __attribute__((always_inline)) void sampleGroup(const spanTexture& tex, __m128i uNow,
                                                       __m128i vNow, const int16_t* line,
                                                       __m128i& tex01, __m128i& tex23) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i wmask = _mm_set1_epi32(tex.wmask), hmask = _mm_set1_epi32(tex.hmask);
    const __m128i wshift = _mm_cvtsi32_si128(tex.wshift);
    const __m128i w256 = _mm_set1_epi32(256);
    if constexpr (TEX == TEX_POINT) {
        const __m128i x = _mm_and_si128(_mm_srli_epi32(uNow, 16), wmask);
        const __m128i y = _mm_and_si128(_mm_srli_epi32(vNow, 16), hmask);
        const __m128i texels =
            gatherTexels(tex.pixels, _mm_add_epi32(_mm_sll_epi32(y, wshift), x));
        tex01 = _mm_unpacklo_epi8(texels, zero);
        tex23 = _mm_unpackhi_epi8(texels, zero);
    } else if (line) {
        const __m128i xa = _mm_and_si128(_mm_srli_epi32(uNow, 16), wmask);
        const __m128i wx = _mm_srli_epi32(
            _mm_add_epi32(_mm_and_si128(uNow, _mm_set1_epi32(0xffff)), _mm_set1_epi32(128)), 8);
        const __m128i cw = _mm_or_si128(_mm_slli_epi32(wx, 16), _mm_sub_epi32(w256, wx));
        size_t x[4];
        texelNumbers(xa, x);
        const __m128i back = _mm_set1_epi32(32768 * 256 + 32768);
        auto blend = [&](int j, __m128i w) __attribute__((always_inline)) {
            const __m128i pair =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 4 * x[j]));
            const __m128i mixed = _mm_unpacklo_epi16(pair, _mm_srli_si128(pair, 8));
            return _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(mixed, w), back), 16);
        };
        tex01 = _mm_packs_epi32(blend(0, _mm_shuffle_epi32(cw, 0x00)),
                                blend(1, _mm_shuffle_epi32(cw, 0x55)));
        tex23 = _mm_packs_epi32(blend(2, _mm_shuffle_epi32(cw, 0xAA)),
                                blend(3, _mm_shuffle_epi32(cw, 0xFF)));
    } else {
        // Each pixel's two texel pairs, side by side in a row of the texture, are
        // read at once (two apart where the pair wraps round the row's end),
        // blended down the column first and then across: the sum of each texel
        // times its two weights is exact until the one rounding, so the order of
        // the blends does not change it. The weights stay in their lanes: a
        // pixel's are spread over a register by one shuffle.
        const __m128i x = _mm_srli_epi32(uNow, 16), y = _mm_srli_epi32(vNow, 16);
        const __m128i xa = _mm_and_si128(x, wmask);
        const __m128i ya = _mm_sll_epi32(_mm_and_si128(y, hmask), wshift);
        const __m128i low = _mm_set1_epi32(0xffff), half = _mm_set1_epi32(128);
        const __m128i wx = _mm_srli_epi32(_mm_add_epi32(_mm_and_si128(uNow, low), half), 8);
        const __m128i wy = _mm_srli_epi32(_mm_add_epi32(_mm_and_si128(vNow, low), half), 8);
        // 256 - w in the low half of each 32-bit lane and w in the high.
        const __m128i cw = _mm_or_si128(_mm_slli_epi32(wx, 16), _mm_sub_epi32(w256, wx));
        const __m128i fw = _mm_or_si128(_mm_slli_epi32(wy, 16), _mm_sub_epi32(w256, wy));
        // The upper texels' numbers; the lower ones are a row on, the last row's
        // wrapping to the first (the texel count is a power of two).
        size_t ia[4], ib[4];
        texelNumbers(_mm_add_epi32(ya, xa), ia);
        const size_t rowDown = static_cast<size_t>(tex.width);
        const size_t lastTexel = rowDown * static_cast<size_t>(tex.height) - 1;
        for (int j = 0; j < 4; j++)
            ib[j] = (ia[j] + rowDown) & lastTexel;
        const int wraps = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(xa, wmask)));
        const RwUInt8* const texels = tex.pixels;
        // The four samples with a reading of a pixel's texel pair: each pixel is blended
        // as soon as it is read, so few registers are live at once.
        auto four = [&](auto pair) __attribute__((always_inline)) {
            tex01 = _mm_packs_epi32(bilinearPair(pair(ia[0], 0), pair(ib[0], 0),
                                                 _mm_shuffle_epi32(fw, 0x00),
                                                 _mm_shuffle_epi32(cw, 0x00)),
                                    bilinearPair(pair(ia[1], 1), pair(ib[1], 1),
                                                 _mm_shuffle_epi32(fw, 0x55),
                                                 _mm_shuffle_epi32(cw, 0x55)));
            tex23 = _mm_packs_epi32(bilinearPair(pair(ia[2], 2), pair(ib[2], 2),
                                                 _mm_shuffle_epi32(fw, 0xAA),
                                                 _mm_shuffle_epi32(cw, 0xAA)),
                                    bilinearPair(pair(ia[3], 3), pair(ib[3], 3),
                                                 _mm_shuffle_epi32(fw, 0xFF),
                                                 _mm_shuffle_epi32(cw, 0xFF)));
        };
        if (wraps == 0) {
            four([&](size_t i, int) __attribute__((always_inline)) {
                return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + i * 4));
            });
        } else {
            const size_t rowEnd = static_cast<size_t>(tex.wmask);
            four([&](size_t i, int j) __attribute__((always_inline)) {
                if (!((wraps >> j) & 1))
                    return _mm_loadl_epi64(
                        reinterpret_cast<const __m128i*>(texels + i * 4));
                return _mm_unpacklo_epi32(
                    _mm_cvtsi32_si128(static_cast<int>(loadTexel(texels + i * 4))),
                    _mm_cvtsi32_si128(static_cast<int>(loadTexel(texels + (i - rowEnd) * 4))));
            });
        }
    }
}

// The shading of four pixels of a run at depths zp and pixels pp (see shadeGroupSimd);
// alive holds the lanes inside the run.
template <int TEX, int BLEND>
inline __attribute__((always_inline)) void
shadeGroupAt(const runTarget& t, const spanTexture& tex, float* zp, RwUInt8* pp, __m128i alive,
             double k, __m128i src01, __m128i src23, bool white, __m128i uNow, __m128i vNow,
             const int16_t* line, const __m128i* sampled) {
    const __m128i zero = _mm_setzero_si128();
    const __m128 zeroF = _mm_setzero_ps(), oneF = _mm_set1_ps(1.0f);
    const __m128d zRow = _mm_set1_pd(t.zRow), zStep = _mm_set1_pd(t.zStep);
    const bool zRead = t.zTest || t.zWrite;
    const __m128i alphaLo = _mm_set1_epi32(t.alphaLo), alphaHi = _mm_set1_epi32(t.alphaHi);
    const bool alphaAll = t.alphaRange && t.alphaLo == 0 && t.alphaHi == 255;

    const __m128d kk = _mm_set1_pd(k);
    const __m128d ka = _mm_add_pd(kk, _mm_setr_pd(0.0, 1.0));
    const __m128d kb = _mm_add_pd(kk, _mm_setr_pd(2.0, 3.0));
    const __m128 z = _mm_movelh_ps(_mm_cvtpd_ps(_mm_add_pd(zRow, _mm_mul_pd(zStep, ka))),
                                   _mm_cvtpd_ps(_mm_add_pd(zRow, _mm_mul_pd(zStep, kb))));
    // z below 0 to 0, above 1 to 1: the minimum and maximum hand on their second operand
    // where one is a NaN or both are zeros, so a NaN and a -0 stay as they are.
    const __m128 depth = _mm_max_ps(zeroF, _mm_min_ps(oneF, z));
    auto depthStage = [&] {
        if (!zRead)
            return;
        const __m128 old = _mm_loadu_ps(zp);
        if (t.zTest)
            alive = _mm_and_si128(alive, _mm_castps_si128(_mm_cmple_ps(depth, old)));
        if (t.zWrite) {
            const __m128 keep = _mm_castsi128_ps(alive);
            _mm_storeu_ps(zp, _mm_or_ps(_mm_and_ps(keep, depth), _mm_andnot_ps(keep, old)));
        }
    };

    // The pixels are read before any depth is written: the two buffers often lie a whole
    // number of pages apart, and a read just after a write at the same place in a page
    // waits for the write.
    const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pp));
    if (t.early)
        depthStage();
    if (_mm_movemask_epi8(alive) == 0)
        return;

    if constexpr (TEX != TEX_NONE) {
        __m128i tex01, tex23;
        if (sampled) {
            tex01 = sampled[0];
            tex23 = sampled[1];
        } else {
            sampleGroup<TEX>(tex, uNow, vNow, line, tex01, tex23);
        }
        if (white) {
            src01 = tex01;
            src23 = tex23;
        } else {
            src01 = div255(_mm_mullo_epi16(src01, tex01));
            src23 = div255(_mm_mullo_epi16(src23, tex23));
        }
    }
    const __m128i srcBytes = _mm_packus_epi16(src01, src23);

    const __m128i alpha32 = _mm_srli_epi32(srcBytes, 24);
    if (t.alphaRange) {
        if (!alphaAll)
            alive = _mm_andnot_si128(
                _mm_or_si128(_mm_cmpgt_epi32(alphaLo, alpha32), _mm_cmpgt_epi32(alpha32, alphaHi)),
                alive);
    } else {
        alignas(16) int32_t alpha[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(alpha), alpha32);
        alive = _mm_and_si128(alive, _mm_setr_epi32(t.alphaMask[alpha[0]], t.alphaMask[alpha[1]],
                                                    t.alphaMask[alpha[2]], t.alphaMask[alpha[3]]));
    }
    if (!t.early)
        depthStage();

    __m128i out = srcBytes;
    if (BLEND == spanContext::BLEND_ALPHA) {
        const __m128i opaque = _mm_cmpeq_epi32(_mm_srli_epi32(srcBytes, 24), _mm_set1_epi32(255));
        if (_mm_movemask_epi8(opaque) != 0xffff) {
            const __m128i full = _mm_set1_epi16(255);
            const __m128i sa01 = _mm_shufflehi_epi16(_mm_shufflelo_epi16(src01, 0xFF), 0xFF);
            const __m128i sa23 = _mm_shufflehi_epi16(_mm_shufflelo_epi16(src23, 0xFF), 0xFF);
            const __m128i d01 = _mm_unpacklo_epi8(dst, zero), d23 = _mm_unpackhi_epi8(dst, zero);
            const __m128i o01 = div255(_mm_add_epi16(
                _mm_mullo_epi16(src01, sa01), _mm_mullo_epi16(d01, _mm_sub_epi16(full, sa01))));
            const __m128i o23 = div255(_mm_add_epi16(
                _mm_mullo_epi16(src23, sa23), _mm_mullo_epi16(d23, _mm_sub_epi16(full, sa23))));
            out = _mm_packus_epi16(o01, o23);
        }
    }
    // The bytes of the channels not written stay as they are.
    const __m128i write = _mm_andnot_si128(_mm_set1_epi32(static_cast<int>(t.keep)), alive);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pp),
                     _mm_or_si128(_mm_and_si128(write, out), _mm_andnot_si128(write, dst)));
}

// shadeGroupAt for a short group at the end of its row: on copies of its pixels and
// depths, as the next row may be another thread's to draw. The target and texture come as
// copies, so that the hot path's own stay out of memory.
template <int TEX, int BLEND>
__attribute__((noinline)) void shadeGroupCopies(const runTarget t, const spanTexture tex,
                                                size_t index, int n, __m128i alive, double k,
                                                __m128i src01, __m128i src23, bool white,
                                                __m128i uNow, __m128i vNow, const int16_t* line,
                                                const __m128i* sampled) {
    const bool zRead = t.zTest || t.zWrite;
    alignas(16) float zCopy[4] = {0, 0, 0, 0};
    alignas(16) uint32_t pCopy[4] = {0, 0, 0, 0};
    if (zRead)
        std::memcpy(zCopy, t.zbuf + index, sizeof(float) * static_cast<size_t>(n));
    std::memcpy(pCopy, t.pixels + index * 4, 4 * static_cast<size_t>(n));
    shadeGroupAt<TEX, BLEND>(t, tex, zCopy, reinterpret_cast<RwUInt8*>(pCopy), alive, k, src01,
                             src23, white, uNow, vNow, line, sampled);
    std::memcpy(t.pixels + index * 4, pCopy, 4 * static_cast<size_t>(n));
    if (zRead && t.zWrite)
        std::memcpy(t.zbuf + index, zCopy, sizeof(float) * static_cast<size_t>(n));
}

// Four pixels of a run from px (no further than to) whose colours (src01, src23: two
// pixels' four channels to a register, unused when white over a texture) and texel
// coordinates (16.16, lanes 0 to 3) are known: the same depth, samples, compare and blend
// as the pixel-by-pixel loop, so the same pixels. k is px counted from where t.zRow holds.
// The texels are sampleGroup's (line as there), or sampled's two registers when given.
template <int TEX, int BLEND>
inline __attribute__((always_inline)) void
shadeGroupSimd(const runTarget& t, const spanTexture& tex, int px, int to, double k, __m128i src01,
               __m128i src23, bool white, __m128i uNow, __m128i vNow, const int16_t* line,
               const __m128i* sampled = nullptr) {
    const int n = std::min(4, to - px + 1);
    const size_t index = t.rowIndex + static_cast<size_t>(px);
    __m128i alive = _mm_set1_epi32(-1);
    if (n < 4)
        alive = _mm_cmpgt_epi32(_mm_set1_epi32(n), _mm_setr_epi32(0, 1, 2, 3));
    // Lanes past the run read and write back what is there; a group that would pass the
    // end of its row works on copies.
    if (n < 4 && static_cast<size_t>(px) + 4 > t.rowPixels) [[unlikely]] {
        shadeGroupCopies<TEX, BLEND>(t, tex, index, n, alive, k, src01, src23, white, uNow, vNow,
                                     line, sampled);
        return;
    }
    const bool zRead = t.zTest || t.zWrite;
    shadeGroupAt<TEX, BLEND>(t, tex, zRead ? t.zbuf + index : nullptr, t.pixels + index * 4, alive,
                             k, src01, src23, white, uNow, vNow, line, sampled);
}

// The column blends of the one texel row a run at texel row v0 (16.16) stays in, for
// sampleGroup: each pixel then blends two neighbours of the line. The sums are exact
// integers until the one rounding, so the order of the two blends does not change the
// result. The line is the calling thread's own, good until its next call from any unit
// (the units share one room, made on the thread's first call: see hostRenderRooms.h).
inline const int16_t* texelLine(const spanTexture& tex, uint32_t v0) {
    const __m128i zero = _mm_setzero_si128();
    static thread_local constinit int16_t* sLineRoom = nullptr;
    if (sLineRoom == nullptr) [[unlikely]]
        sLineRoom = static_cast<int16_t*>(
            hostRenderRoomOf(ROOM_TEXEL_LINE, sizeof(int16_t) * (kLineTexels + 1) * 4));
    int16_t* const sLine = sLineRoom;
    const uint32_t y = v0 >> 16;
    const int wy = static_cast<int>(((v0 & 0xffff) + 128) >> 8);
    const RwUInt8* rowA =
        tex.pixels + static_cast<size_t>(y & static_cast<uint32_t>(tex.hmask)) * tex.width * 4;
    const RwUInt8* rowB =
        tex.pixels +
        static_cast<size_t>((y + 1) & static_cast<uint32_t>(tex.hmask)) * tex.width * 4;
    const __m128i wA = _mm_set1_epi16(static_cast<short>(256 - wy));
    const __m128i wB = _mm_set1_epi16(static_cast<short>(wy));
    const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
    for (int x = 0; x < tex.width; x += 2) {
        // Two texels at a time (widths are powers of two; a width of 1 reads one).
        __m128i a, b;
        if (tex.width == 1) {
            a = _mm_cvtsi32_si128(static_cast<int>(loadTexel(rowA)));
            b = _mm_cvtsi32_si128(static_cast<int>(loadTexel(rowB)));
        } else {
            a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rowA + x * 4));
            b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rowB + x * 4));
        }
        const __m128i c =
            _mm_sub_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), wA),
                                        _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), wB)),
                          bias);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sLine + 4 * x), c);
    }
    std::memcpy(sLine + 4 * tex.width, sLine, 4 * sizeof(int16_t));
    return sLine;
}

// The stepped run of drawSpan, four pixels at a time. Colours step in 16.16 from col,
// texel coordinates in 16.16 from (tu, tv); k is the run's first pixel counted from where
// t.zRow holds.
template <int TEX, int BLEND, bool WHITE>
inline __attribute__((always_inline)) void
stepRunBody(const runTarget& t, const spanTexture& tex, const simdSteps& s, int from, int to,
            double k, const int32_t col[4], int64_t tu, int64_t tv) {
    const __m128i zero = _mm_setzero_si128();
    const bool white = WHITE;

    __m128i colour = _mm_setr_epi32(col[0], col[1], col[2], col[3]);
    const __m128i step1 = s.step1, step2 = s.step2, step3 = s.step3, step4 = s.step4;
    const uint32_t u0 = static_cast<uint32_t>(tu), v0 = static_cast<uint32_t>(tv);
    __m128i u = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(u0)), s.uLanes);
    __m128i v = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(v0)), s.vLanes);
    const __m128i u4 = s.u4, v4 = s.v4;

    // A long run at one texel row (v does not step) blends that row's texel pairs
    // vertically once (see texelLine).
    const int16_t* line = nullptr;
    if (TEX == TEX_LINEAR && s.vStill && tex.width <= kLineTexels &&
        (to - from + 1) * 4 >= tex.width)
        line = texelLine(tex, v0);

    // A bilinear run goes in pieces of a few groups: first the groups' texels, then their
    // shading, so that neither loop holds more values than there are registers.
    constexpr bool split = TEX == TEX_LINEAR;
    constexpr int kGroups = split ? 16 : 1;
    alignas(16) __m128i sampled[kGroups][2];
    for (int start = from; start <= to; start += 4 * kGroups) {
        const int groups = std::min(kGroups, (to - start) / 4 + 1);
        if constexpr (split) {
            __m128i uAt = u, vAt = v;
            for (int g = 0; g < groups; g++) {
                sampleGroup<TEX>(tex, uAt, vAt, line, sampled[g][0], sampled[g][1]);
                uAt = _mm_add_epi32(uAt, u4);
                vAt = _mm_add_epi32(vAt, v4);
            }
        }
        for (int g = 0; g < groups; g++, k += 4.0) {
            const int px = start + 4 * g;
            // Colours of the four pixels, two pixels' four channels to a register.
            __m128i src01 = zero, src23 = zero;
            if constexpr (TEX == TEX_NONE || !WHITE) {
                const __m128i c0 = _mm_srai_epi32(colour, 16);
                const __m128i c1 = _mm_srai_epi32(_mm_add_epi32(colour, step1), 16);
                const __m128i c2 = _mm_srai_epi32(_mm_add_epi32(colour, step2), 16);
                const __m128i c3 = _mm_srai_epi32(_mm_add_epi32(colour, step3), 16);
                // Stepped past 0 or 255 at a pixel just outside the triangle as given:
                // clamped before the texel multiplies them, as the pixel loop clamps.
                const __m128i full = _mm_set1_epi16(255);
                src01 = _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(c0, c1), zero), full);
                src23 = _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(c2, c3), zero), full);
            }
            const __m128i uNow = u, vNow = v;
            colour = _mm_add_epi32(colour, step4);
            u = _mm_add_epi32(u, u4);
            v = _mm_add_epi32(v, v4);
            shadeGroupSimd<TEX, BLEND>(t, tex, px, to, k, src01, src23, white, uNow, vNow, line,
                                       split ? sampled[g] : nullptr);
        }
    }
}
#endif


inline runTarget makeTarget(const spanContext& c, const spanTexture& tex, size_t rowIndex,
                            double zRow, double zStep) {
    // The four-pixel loop keeps texel coordinates and texel numbers in 32 bits.
    const bool vector = sSimd && (!c.tex || (tex.width <= 4096 && tex.height <= 4096));
    const size_t pixels = static_cast<size_t>(sColour->width);
    return {sColour->pixels, c.zbuf,    c.early,   c.zTest,  c.zWrite, c.alphaPass,
            c.alphaMask,     vector,    pixels,    rowIndex, zRow,     zStep,
            c.alphaRange,    c.alphaLo, c.alphaHi, c.keep};
}

// The stepped run of drawSpan, pixel by pixel (see stepRunSimd for the arguments).
// Four channel values as a pixel's bytes, red lowest (each kept to its low byte).
inline uint32_t packBytes(const int c[4]) {
    return (static_cast<uint32_t>(c[0]) & 0xff) | (static_cast<uint32_t>(c[1]) & 0xff) << 8 |
           (static_cast<uint32_t>(c[2]) & 0xff) << 16 | static_cast<uint32_t>(c[3]) << 24;
}

// A pixel's bytes, red first in memory.
inline void storePixel(RwUInt8* p, uint32_t bytes) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &bytes, 4);
    } else {
        for (int i = 0; i < 4; i++)
            p[i] = static_cast<RwUInt8>(bytes >> (8 * i));
    }
}

// One shaded pixel's bytes `out` (alpha `alpha`) put at p: blended over what is there unless
// the blend copies or the pixel is opaque, the channels `keep` marks left as they were.
template <int BLEND>
inline __attribute__((always_inline)) void blendKeepStore(RwUInt8* p, uint32_t out, int alpha,
                                                          uint32_t keep) {
    if (BLEND != spanContext::BLEND_COPY && alpha != 255) {
        const int da = 255 - alpha;
        int blended[4];
        for (int i = 0; i < 4; i++)
            blended[i] = (static_cast<int>((out >> (8 * i)) & 0xff) * alpha + p[i] * da + 127) / 255;
        out = packBytes(blended);
    }
    if (keep)
        out = (out & ~keep) | (loadTexel(p) & keep);
    storePixel(p, out);
}

// One pixel of a run after its attributes are known: depth, texel, alpha compare, blend.
// Everything it reads is held in its own fields, copied from the target once a run: the
// stores into the frame buffer may alias anything read through a pointer, and would force
// it to be read again. COLOUR false draws white over a texture: the texels as they are.
template <int TEX, int BLEND> struct pixelShader {
    spanTexture tex;
    RwUInt8* pixels;
    float* zbuf;
    bool early, zTest, zWrite;
    const bool* alphaPass;
    size_t rowIndex;
    double zRow, zStep;
    uint32_t keep;

    pixelShader(const runTarget& t, const spanTexture& texture)
        : tex(texture), pixels(t.pixels), zbuf(t.zbuf), early(t.early), zTest(t.zTest),
          zWrite(t.zWrite), alphaPass(t.alphaPass), rowIndex(t.rowIndex), zRow(t.zRow),
          zStep(t.zStep), keep(t.keep) {}

    // Pixel px, k pixels from where zRow holds; src its colour bytes; (u, v) its texel
    // coordinates in 16.16.
    template <bool COLOUR>
    inline __attribute__((always_inline)) void shade(int px, double k, int src[4], int64_t u,
                                                     int64_t v) const {
        const size_t index = rowIndex + px;
        const float z = static_cast<float>(zRow + zStep * k);
        const float depth = z < 0.0f ? 0.0f : (z > 1.0f ? 1.0f : z);
        if (early) {
            if (zTest && !(depth <= zbuf[index]))
                return;
            if (zWrite)
                zbuf[index] = depth;
        }
        // The pixel's bytes, red lowest, and its alpha.
        uint32_t out;
        int alpha;
        if constexpr (TEX != TEX_NONE) {
            const uint32_t texel = sampleFixed<TEX>(tex, u, v);
            if constexpr (COLOUR) {
                for (int i = 0; i < 4; i++)
                    src[i] = (src[i] * static_cast<int>((texel >> (8 * i)) & 0xff) + 127) / 255;
                out = packBytes(src);
                alpha = src[3];
            } else {
                out = texel;
                alpha = static_cast<int>(texel >> 24);
            }
        } else {
            out = packBytes(src);
            alpha = src[3];
        }
        if (!alphaPass[alpha])
            return;
        if (!early) {
            if (zTest && !(depth <= zbuf[index]))
                return;
            if (zWrite)
                zbuf[index] = depth;
        }
        blendKeepStore<BLEND>(pixels + index * 4, out, alpha, keep);
    }
};

// The stepped run of drawSpan, pixel by pixel (see stepRunSimd for the arguments);
// COLOUR false runs white over a texture: the texels as they are.
template <int TEX, int BLEND, bool COLOUR>
inline __attribute__((always_inline)) void
stepRunPixels(const runTarget& t, const spanTexture& texture, int from, int to, double k,
              const int32_t colStart[4], const int32_t colStep[4], int64_t tu, int64_t tv,
              int64_t tuStep, int64_t tvStep) {
    const pixelShader<TEX, BLEND> shader(t, texture);
    int32_t c0 = colStart[0], c1 = colStart[1], c2 = colStart[2], c3 = colStart[3];
    const int32_t s0 = colStep[0], s1 = colStep[1], s2 = colStep[2], s3 = colStep[3];
    for (int px = from; px <= to; px++, k += 1.0) {
        // A run's colours are clamped at its first pixel, and a pixel centre covered just
        // outside the triangle as given can step them past 0 or 255: clamped again, as the
        // vector runs' saturating packs do, so the alpha test's table is read in range.
        int src[4] = {clamp255(c0 >> 16), clamp255(c1 >> 16), clamp255(c2 >> 16),
                      clamp255(c3 >> 16)};
        if constexpr (COLOUR) {
            c0 += s0;
            c1 += s1;
            c2 += s2;
            c3 += s3;
        }
        shader.template shade<COLOUR>(px, k, src, tu, tv);
        tu += tuStep;
        tv += tvStep;
    }
}

template <int TEX, int BLEND>
inline __attribute__((always_inline)) void
stepRunScalar(const runTarget& t, const spanTexture& tex, int from, int to, double k,
              const int32_t col[4], const int32_t colStep[4], bool white, int64_t tu, int64_t tv,
              int64_t tuStep, int64_t tvStep) {
    // Texels times white are the texels: no colour to step or multiply.
    if (TEX != TEX_NONE && white)
        stepRunPixels<TEX, BLEND, false>(t, tex, from, to, k, col, colStep, tu, tv, tuStep, tvStep);
    else
        stepRunPixels<TEX, BLEND, true>(t, tex, from, to, k, col, colStep, tu, tv, tuStep, tvStep);
}



// The exact pipeline for pixels from to to of a span's row, pixel by pixel in double
// precision: where stepped or single-precision values cannot be used.
template <int TEX, int BLEND, bool VALPHA>
void exactPixels(const spanContext& c, const spanRow& r, const spanTexture& tex, int from, int to) {
    const double* const rowVal = r.rowVal;
    const double* const stepX = r.stepX;
    RwUInt8* const pixels = sColour->pixels;
    float* const zbuf = c.zbuf;
    const bool early = c.early, zTest = c.zTest, zWrite = c.zWrite;
    const bool perspective = r.perspective;
    const bool* const alphaPass = c.alphaPass;
    const int x0 = r.x0;
    const size_t rowIndex = r.rowIndex;
    const bool flat = r.flatSrc != nullptr;
    const int* const flatSrc = r.flatSrc;
    for (int px = from; px <= to; px++) {
        const double k = px - x0;
        const size_t index = rowIndex + px;
        const float z = static_cast<float>(rowVal[0] + stepX[0] * k);
        const float depth = z < 0.0f ? 0.0f : (z > 1.0f ? 1.0f : z);
        if (early) {
            if (zTest && !(depth <= zbuf[index]))
                continue;
            if (zWrite)
                zbuf[index] = depth;
        }
        const double q = rowVal[1] + stepX[1] * k;
        const double inv = perspective && q != 0.0 ? 1.0 / q : 1.0;
        int src[4];
        if (flat) {
            for (int i = 0; i < 4; i++)
                src[i] = flatSrc[i];
        } else {
            for (int i = 0; i < 3; i++)
                src[i] = toByte(static_cast<float>((rowVal[2 + i] + stepX[2 + i] * k) * inv));
            src[3] = VALPHA ? toByte(static_cast<float>((rowVal[5] + stepX[5] * k) * inv)) : 255;
        }
        if constexpr (TEX != TEX_NONE) {
            const float u = static_cast<float>((rowVal[6] + stepX[6] * k) * inv);
            const float v = static_cast<float>((rowVal[7] + stepX[7] * k) * inv);
            int t[4];
            if (!sampleSpan<TEX>(tex, u, v, t)) {
                const rgba s = sampleTexture(c.tex, u, v);
                for (int i = 0; i < 4; i++)
                    t[i] = s.c[i];
            }
            for (int i = 0; i < 4; i++)
                src[i] = (src[i] * t[i] + 127) / 255;
        }
        if (!alphaPass[src[3]])
            continue;
        if (!early) {
            if (zTest && !(depth <= zbuf[index]))
                continue;
            if (zWrite)
                zbuf[index] = depth;
        }
        RwUInt8* p = pixels + index * 4;
        if (BLEND == spanContext::BLEND_COPY || src[3] == 255) {
            for (int i = c.first; i < c.last; i++)
                p[i] = static_cast<RwUInt8>(src[i]);
        } else {
            const int sa = src[3], da = 255 - sa;
            for (int i = c.first; i < c.last; i++)
                p[i] = static_cast<RwUInt8>((src[i] * sa + p[i] * da + 127) / 255);
        }
    }
}



// Texel coordinates as far as this from the texture's origin go through the 16.16 runs.
constexpr float kPerspectiveReach = 16384.0f;

// f * 65536 to the whole number at or below it, for |f| under kPerspectiveReach.
inline int32_t floorFixed(float f) {
    const float s = f * 65536.0f;
    const int32_t t = static_cast<int32_t>(s);
    return static_cast<float>(t) > s ? t - 1 : t;
}

// Pixel px of a perspective row: its texel coordinates in 16.16 and (when COLOUR) its
// colour bytes, with q divided out at the pixel itself in single precision. False where q
// is not positive or the coordinates are beyond kPerspectiveReach: the pixel then takes
// the exact pipeline. perspectiveGroup does the same operations four pixels at a time.
template <int TEX, bool COLOUR, bool VALPHA>
inline __attribute__((always_inline)) bool perspectivePixel(const perspectiveRow& r, int px,
                                                            int64_t& u, int64_t& v, int src[4]) {
    const float k = static_cast<float>(px - r.x0);
    const float q = r.q + r.dq * k;
    const float inv = 1.0f / q;
    if (!(q > 0.0f && inv < 1e30f))
        return false;
    if constexpr (TEX != TEX_NONE) {
        const float fu = (r.u + r.du * k) * inv - r.bias;
        const float fv = (r.v + r.dv * k) * inv - r.bias;
        if (!(std::fabs(fu) < kPerspectiveReach && std::fabs(fv) < kPerspectiveReach))
            return false;
        u = floorFixed(fu);
        v = floorFixed(fv);
    }
    if constexpr (COLOUR) {
        for (int i = 0; i < (VALPHA ? 4 : 3); i++) {
            float c = (r.c[i] + r.dc[i] * k) * inv;
            c = c > 0.0f ? c : 0.0f;
            c = c < 255.0f ? c : 255.0f;
            src[i] = static_cast<int>(c + 0.5f);
        }
        if (!VALPHA)
            src[3] = 255;
    }
    return true;
}

// Pixels from to to of a perspective row, one at a time. Without COLOUR every pixel has
// the colour constSrc (white over a texture when white).
template <int TEX, int BLEND, bool VALPHA, bool COLOUR>
void perspectivePixels(const spanContext& c, const spanRow& r, const spanTexture& tex,
                       const perspectiveRow& pr, const runTarget& target, bool white,
                       const int constSrc[4], int from, int to) {
    const pixelShader<TEX, BLEND> shader(target, tex);
    const perspectiveRow row = pr;
    int colour[4] = {constSrc[0], constSrc[1], constSrc[2], constSrc[3]};
    for (int px = from; px <= to; px++) {
        int src[4] = {colour[0], colour[1], colour[2], colour[3]};
        int64_t u = 0, v = 0;
        if (!perspectivePixel<TEX, COLOUR, VALPHA>(row, px, u, v, src)) {
            exactPixels<TEX, BLEND, VALPHA>(c, r, tex, px, px);
            continue;
        }
        const double k = px - row.x0;
        if (TEX != TEX_NONE && !COLOUR && white)
            shader.template shade<false>(px, k, src, u, v);
        else
            shader.template shade<true>(px, k, src, u, v);
    }
}

#if defined(__SSE2__)
// perspectivePixels four pixels at a time: the same operations on four lanes, so the same
// values; a group with a pixel that takes the exact pipeline goes pixel by pixel.
template <int TEX, int BLEND, bool VALPHA, bool COLOUR>
void perspectiveRunSimd(const spanContext& c, const spanRow& r, const spanTexture& tex,
                        const perspectiveRow& pr, const runTarget& target, bool white,
                        const int constSrc[4], int from, int to) {
    const __m128 lanes = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
    const __m128 zeroF = _mm_setzero_ps(), oneF = _mm_set1_ps(1.0f);
    const __m128 huge = _mm_set1_ps(1e30f), reach = _mm_set1_ps(kPerspectiveReach);
    const __m128 sign = _mm_set1_ps(-0.0f), fixedOne = _mm_set1_ps(65536.0f);
    const __m128 full = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
    const __m128 q0 = _mm_set1_ps(pr.q), dq = _mm_set1_ps(pr.dq);
    const __m128 u0 = _mm_set1_ps(pr.u), du = _mm_set1_ps(pr.du);
    const __m128 v0 = _mm_set1_ps(pr.v), dv = _mm_set1_ps(pr.dv);
    const __m128 bias = _mm_set1_ps(pr.bias);
    __m128 c0[4], dc[4];
    for (int i = 0; i < 4; i++) {
        c0[i] = _mm_set1_ps(pr.c[i]);
        dc[i] = _mm_set1_ps(pr.dc[i]);
    }
    const __m128i constant =
        _mm_setr_epi16(static_cast<short>(constSrc[0]), static_cast<short>(constSrc[1]),
                       static_cast<short>(constSrc[2]), static_cast<short>(constSrc[3]),
                       static_cast<short>(constSrc[0]), static_cast<short>(constSrc[1]),
                       static_cast<short>(constSrc[2]), static_cast<short>(constSrc[3]));
    auto floorFixed4 = [&](__m128 f) {
        const __m128 s = _mm_mul_ps(f, fixedOne);
        const __m128i t = _mm_cvttps_epi32(s);
        return _mm_add_epi32(t, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(t), s)));
    };
    // The lanes' pixel numbers from x0 are whole numbers far inside a float's exact
    // range, so stepping them by four gives the same values as converting each.
    const __m128 four = _mm_set1_ps(4.0f);
    __m128 kNext = _mm_add_ps(_mm_set1_ps(static_cast<float>(from - pr.x0)), lanes);
    // The run goes in pieces of a few groups: first every group's texel coordinates and
    // colours, then the groups' shading, so that neither loop holds more values than
    // there are registers.
    constexpr int kGroups = 16;
    struct groupInput {
        __m128i u, v, src01, src23, texels[2];
    };
    alignas(16) groupInput in[kGroups];
    bool exact[kGroups];
    for (int start = from; start <= to; start += 4 * kGroups) {
        const int groups = std::min(kGroups, (to - start) / 4 + 1);
        for (int g = 0; g < groups; g++) {
            const int n = std::min(4, to - (start + 4 * g) + 1);
            const __m128 k = kNext;
            kNext = _mm_add_ps(kNext, four);
            const __m128 q = _mm_add_ps(q0, _mm_mul_ps(dq, k));
            const __m128 inv = _mm_div_ps(oneF, q);
            __m128 ok = _mm_and_ps(_mm_cmpgt_ps(q, zeroF), _mm_cmplt_ps(inv, huge));
            __m128 fu = zeroF, fv = zeroF;
            if constexpr (TEX != TEX_NONE) {
                fu = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(u0, _mm_mul_ps(du, k)), inv), bias);
                fv = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(v0, _mm_mul_ps(dv, k)), inv), bias);
                ok = _mm_and_ps(ok, _mm_and_ps(_mm_cmplt_ps(_mm_andnot_ps(sign, fu), reach),
                                               _mm_cmplt_ps(_mm_andnot_ps(sign, fv), reach)));
            }
            const int need = (1 << n) - 1;
            exact[g] = (_mm_movemask_ps(ok) & need) != need;
            groupInput& gi = in[g];
            gi.u = gi.v = _mm_setzero_si128();
            if constexpr (TEX != TEX_NONE) {
                gi.u = floorFixed4(fu);
                gi.v = floorFixed4(fv);
            }
            gi.src01 = gi.src23 = constant;
            if constexpr (COLOUR) {
                __m128i ch[4];
                for (int i = 0; i < 4; i++) {
                    if (i == 3 && !VALPHA) {
                        ch[i] = _mm_set1_epi32(255);
                        continue;
                    }
                    __m128 v4 = _mm_mul_ps(_mm_add_ps(c0[i], _mm_mul_ps(dc[i], k)), inv);
                    v4 = _mm_min_ps(_mm_max_ps(v4, zeroF), full);
                    ch[i] = _mm_cvttps_epi32(_mm_add_ps(v4, half));
                }
                const __m128i rg = _mm_packs_epi32(ch[0], ch[1]),
                              ba = _mm_packs_epi32(ch[2], ch[3]);
                const __m128i rb = _mm_unpacklo_epi16(rg, ba), ga = _mm_unpackhi_epi16(rg, ba);
                gi.src01 = _mm_unpacklo_epi16(rb, ga);
                gi.src23 = _mm_unpackhi_epi16(rb, ga);
            }
        }
        // Bilinear samples in a loop of their own too.
        if constexpr (TEX == TEX_LINEAR)
            for (int g = 0; g < groups; g++)
                sampleGroup<TEX>(tex, in[g].u, in[g].v, nullptr, in[g].texels[0],
                                 in[g].texels[1]);
        for (int g = 0; g < groups; g++) {
            const int px = start + 4 * g;
            if (exact[g]) {
                perspectivePixels<TEX, BLEND, VALPHA, COLOUR>(c, r, tex, pr, target, white,
                                                              constSrc, px, std::min(to, px + 3));
                continue;
            }
            shadeGroupSimd<TEX, BLEND>(target, tex, px, to, static_cast<double>(px - pr.x0),
                                       in[g].src01, in[g].src23, !COLOUR && white, in[g].u,
                                       in[g].v, nullptr,
                                       TEX == TEX_LINEAR ? in[g].texels : nullptr);
        }
    }
}
#endif


// The row's edge values at the first pixel x0 of row py.
inline void rowEdges(const triangleRows& t, int py, int64_t w[3]) {
    const int64_t sy = static_cast<int64_t>(py) * 16 + 8;
    const int64_t sx0 = static_cast<int64_t>(t.x0) * 16 + 8;
    for (int i = 0; i < 3; i++)
        w[i] = t.ex[i] * (sy - t.oy[i]) - t.ey[i] * (sx0 - t.ox[i]);
}

// The row's values at the centre of its pixel 0 (from the planes alone, so the same
// whatever part of the row is drawn).
inline void rowValues(const triangleRows& t, int py, double rowVal[9]) {
    for (int k = 0; k < 9; k++)
        rowVal[k] = t.plane[k] + t.stepY[k] * py;
}

// A value well inside the 64-bit range to the nearest whole number (ties to even).
inline int64_t roundFixed(double d) {
#if defined(__SSE2__) && defined(__x86_64__)
    return _mm_cvtsd_si64(_mm_set_sd(d));
#else
    return std::llrint(d);
#endif
}

// floor(a / b) for b > 0.
inline int64_t floorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// A row's run of covered pixels. A pixel centre is inside where every edge value w + step * k
// (k pixels from x0) reaches its bias: 0 on a top or left edge, 1 elsewhere. An edge whose
// value grows along the row bounds the run on the left at k = ceil((bias - w) / step), one
// whose value falls bounds it on the right at k = floor((w - bias) / -step), and a flat
// edge takes the whole row or none of it, so it only narrows the rows walked. Each sloped
// edge's floor((w - bias) / |step|) is carried from row to row with its remainder, moved by
// the edge's exact change per row, so the runs are exact without a division per row; the
// carry and the choice of side are masks, as the edges of small triangles give the branches
// nothing to learn. A narrow triangle (at most eight pixels across its box, and no edge
// longer than 64 pixels either way) may instead test its row's pixel centres all at once
// against the three edges, in 32-bit lanes, which hold its edge values with room to spare;
// the pixels inside make one run, as a row meets a triangle in one piece. Where the set-up
// has found a small triangle's covered pixels (triangleRows::runsKnown), a caller that takes
// the runs by fill alone reads them from there.
struct rowWalker {
    int64_t floorQ[3], rest[3], divisor[3], addQ[3], addRest[3];
    int64_t left[3], right[3]; // all ones where edge i bounds the run on that side
    int64_t last;
    int first, end; // the rows walked: the band asked for, less those a flat edge leaves out
    bool narrow = false;
#if defined(__SSE2__)
    __m128i nOver[3][2]; // edge i's value less its bias at pixels 0 to 3 and 4 to 7 of the row
    __m128i nStep[3];    // edge i's change a row, in every lane
    int box = 0;         // the bits of the pixels inside the bounding box
#endif

    const uint16_t* known = nullptr; // the set-up's runs of the rows from the current one

    // mayBeNarrow: the caller takes the rows' runs by fill alone.
    explicit rowWalker(const triangleRows& t, bool mayBeNarrow = false) {
        last = t.x1 - t.x0;
        if (mayBeNarrow && t.runsKnown) {
            known = t.runBits;
            first = t.firstRow;
            end = t.lastRow;
            return;
        }
        int64_t from = t.firstRow, to = t.lastRow;
        for (int i = 0; i < 3; i++) {
            if (t.ey[i] != 0)
                continue;
            // Row r's value is a + b * r, inside where it is at least 0.
            const int64_t b = t.ex[i] * 16, a = t.ex[i] * (8 - t.oy[i]) - t.bias[i];
            if (b > 0)
                from = std::max(from, -floorDiv(a, b));
            else
                to = std::min(to, floorDiv(a, -b));
        }
        if (from > to) { // no row: none walked
            from = t.firstRow;
            to = from - 1;
        }
        first = static_cast<int>(from);
        end = static_cast<int>(to);
        int64_t w[3];
        rowEdges(t, first, w);
#if defined(__SSE2__)
        constexpr int64_t NARROW_EDGE = 64 * 16;
        narrow = mayBeNarrow && last < 8;
        for (int i = 0; i < 3; i++)
            narrow = narrow && std::abs(t.ex[i]) <= NARROW_EDGE && std::abs(t.ey[i]) <= NARROW_EDGE;
        if (narrow) {
            for (int i = 0; i < 3; i++) {
                const int32_t over = static_cast<int32_t>(w[i] - t.bias[i]);
                const int32_t s = static_cast<int32_t>(-t.ey[i] * 16);
                nOver[i][0] =
                    _mm_add_epi32(_mm_set1_epi32(over), _mm_setr_epi32(0, s, 2 * s, 3 * s));
                nOver[i][1] = _mm_add_epi32(nOver[i][0], _mm_set1_epi32(4 * s));
                nStep[i] = _mm_set1_epi32(static_cast<int32_t>(t.ex[i] * 16));
            }
            box = (2 << last) - 1;
            return;
        }
#endif
        for (int i = 0; i < 3; i++) {
            const int64_t s = -t.ey[i] * 16;
            const int64_t rowStep = t.ex[i] * 16;
            left[i] = s > 0 ? -1 : 0;
            right[i] = s < 0 ? -1 : 0;
            if (s != 0) {
                const int64_t over = w[i] - t.bias[i];
                divisor[i] = s > 0 ? s : -s;
                floorQ[i] = floorDiv(over, divisor[i]);
                rest[i] = over - floorQ[i] * divisor[i];
                addQ[i] = floorDiv(rowStep, divisor[i]);
                addRest[i] = rowStep - addQ[i] * divisor[i];
            } else {
                floorQ[i] = rest[i] = addQ[i] = addRest[i] = 0;
                divisor[i] = 1;
            }
        }
    }
    // The covered pixels of the current row.
    bool cover(const triangleRows& t, int& xs, int& xe) const {
        int64_t kLo = 0, kHi = last;
        for (int i = 0; i < 3; i++) {
            kLo = std::max(kLo, -floorQ[i] & left[i]);
            kHi = std::min(kHi, (floorQ[i] & right[i]) | (last & ~right[i]));
        }
        if (kLo > kHi)
            return false;
        xs = t.x0 + static_cast<int>(kLo);
        xe = t.x0 + static_cast<int>(kHi);
        return true;
    }
    // On to the next row.
    void next() {
        for (int i = 0; i < 3; i++) {
            floorQ[i] += addQ[i];
            rest[i] += addRest[i];
            const int64_t carry = -static_cast<int64_t>(rest[i] >= divisor[i]);
            floorQ[i] -= carry;
            rest[i] -= divisor[i] & carry;
        }
    }
    // The runs of the next n rows from the current one, moving on past them: xs[j] > xe[j]
    // where row j has none.
    void fill(const triangleRows& t, int n, int* xs, int* xe) {
        if (known != nullptr) {
            for (int j = 0; j < n; j++) {
                const unsigned bits = known[j];
                xs[j] = bits ? t.x0 + std::countr_zero(bits) : 1;
                xe[j] = bits ? t.x0 + 31 - std::countl_zero(bits) : 0;
            }
            known += n;
            return;
        }
#if defined(__SSE2__)
        if (narrow) {
            const __m128i outside = _mm_set1_epi32(-1);
            for (int j = 0; j < n; j++) {
                __m128i lo = _mm_and_si128(_mm_cmpgt_epi32(nOver[0][0], outside),
                                           _mm_cmpgt_epi32(nOver[1][0], outside));
                __m128i hi = _mm_and_si128(_mm_cmpgt_epi32(nOver[0][1], outside),
                                           _mm_cmpgt_epi32(nOver[1][1], outside));
                lo = _mm_and_si128(lo, _mm_cmpgt_epi32(nOver[2][0], outside));
                hi = _mm_and_si128(hi, _mm_cmpgt_epi32(nOver[2][1], outside));
                const unsigned bits =
                    static_cast<unsigned>((_mm_movemask_ps(_mm_castsi128_ps(lo)) |
                                           _mm_movemask_ps(_mm_castsi128_ps(hi)) << 4) &
                                          box);
                xs[j] = bits ? t.x0 + std::countr_zero(bits) : 1;
                xe[j] = bits ? t.x0 + 31 - std::countl_zero(bits) : 0;
                for (int i = 0; i < 3; i++) {
                    nOver[i][0] = _mm_add_epi32(nOver[i][0], nStep[i]);
                    nOver[i][1] = _mm_add_epi32(nOver[i][1], nStep[i]);
                }
            }
            return;
        }
#endif
        for (int j = 0; j < n; j++, next())
            if (!cover(t, xs[j], xe[j])) {
                xs[j] = 1;
                xe[j] = 0;
            }
    }
};

// No edge of the triangle longer than 64 pixels either way.
inline bool smallEdges(const triangleRows& t) {
    constexpr int64_t LONGEST = 64 * 16;
    bool small = true;
    for (int i = 0; i < 3; i++)
        small = small && std::abs(t.ex[i]) <= LONGEST && std::abs(t.ey[i]) <= LONGEST;
    return small;
}

// Whether the set-up finds a triangle's covered pixels itself (coverBits): its box at most 16
// pixels across, rows firstRow to lastRow at most 16, and no edge longer than 64 pixels either
// way, so its edge values fit 32-bit lanes with room to spare.
inline bool coverable(const triangleRows& t) {
    return t.x1 - t.x0 < 16 && t.lastRow - t.firstRow < 16 && smallEdges(t);
}

// Edge i's value less its bias at the centre of pixel x0 of row firstRow (inside where it is
// not negative), for a triangle coverable takes.
inline int32_t coverStart(const triangleRows& t, int i) {
    const int64_t sy = static_cast<int64_t>(t.firstRow) * 16 + 8;
    const int64_t sx = static_cast<int64_t>(t.x0) * 16 + 8;
    return static_cast<int32_t>(t.ex[i] * (sy - t.oy[i]) - t.ey[i] * (sx - t.ox[i]) - t.bias[i]);
}

// For a triangle coverable takes: each row's covered pixels (by the fill rule) into
// t.runBits, bit k for pixel x0 + k, the row's pixel centres tested at once against the three
// edges; the bits of all rows together (0: the triangle covers no pixel centre).
inline unsigned coverBits(triangleRows& t) {
    const int rows = t.lastRow - t.firstRow + 1;
    const unsigned box = (2u << (t.x1 - t.x0)) - 1;
    unsigned any = 0;
#if defined(__SSE2__)
    __m128i over[3][4], down[3];
    for (int i = 0; i < 3; i++) {
        const int32_t s = static_cast<int32_t>(-t.ey[i] * 16);
        over[i][0] =
            _mm_add_epi32(_mm_set1_epi32(coverStart(t, i)), _mm_setr_epi32(0, s, 2 * s, 3 * s));
        for (int q = 1; q < 4; q++)
            over[i][q] = _mm_add_epi32(over[i][q - 1], _mm_set1_epi32(4 * s));
        down[i] = _mm_set1_epi32(static_cast<int32_t>(t.ex[i] * 16));
    }
    const __m128i outside = _mm_set1_epi32(-1);
    for (int j = 0; j < rows; j++) {
        unsigned bits = 0;
        for (int q = 0; q < 4; q++) {
            const __m128i in = _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(over[0][q], outside),
                                                           _mm_cmpgt_epi32(over[1][q], outside)),
                                             _mm_cmpgt_epi32(over[2][q], outside));
            bits |= static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(in))) << (4 * q);
        }
        bits &= box;
        t.runBits[j] = static_cast<uint16_t>(bits);
        any |= bits;
        for (int i = 0; i < 3; i++)
            for (int q = 0; q < 4; q++)
                over[i][q] = _mm_add_epi32(over[i][q], down[i]);
    }
#else
    int32_t w[3], s[3], d[3];
    for (int i = 0; i < 3; i++) {
        w[i] = coverStart(t, i);
        s[i] = static_cast<int32_t>(-t.ey[i] * 16);
        d[i] = static_cast<int32_t>(t.ex[i] * 16);
    }
    for (int j = 0; j < rows; j++) {
        unsigned bits = 0;
        for (int k = 0; k < 16; k++)
            if (w[0] + k * s[0] >= 0 && w[1] + k * s[1] >= 0 && w[2] + k * s[2] >= 0)
                bits |= 1u << k;
        bits &= box;
        t.runBits[j] = static_cast<uint16_t>(bits);
        any |= bits;
        for (int i = 0; i < 3; i++)
            w[i] += d[i];
    }
#endif
    return any;
}

bool exactRowsFit(const spanContext& c) {
    if (sCounting || c.fog)
        return false;
    auto addressable = [](int mode) {
        return mode == rwTEXTUREADDRESSWRAP || mode == rwTEXTUREADDRESSNATEXTUREADDRESS ||
               mode == rwTEXTUREADDRESSCLAMP || mode == rwTEXTUREADDRESSMIRROR;
    };
    return !c.tex || (addressable(sStates.addressU) && addressable(sStates.addressV));
}

// std::llround for a float's value times 16 inside the guard band: adding a half is
// exact there, so rounding half away from zero matches. (The half takes the value's sign
// without a branch: corners fall either side of zero at random.)
[[maybe_unused]] inline int64_t roundSmall(double d) {
    return static_cast<int64_t>(d + std::copysign(0.5, d));
}

#if defined(__SSE2__)
// A corner's x and y (two floats side by side) as doubles.
inline __m128d loadPair(const float* p) {
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}

// Both lanes times 16 with roundSmall's half added: truncated, they are roundSmall's values.
inline __m128d roundSmallPair(__m128d d) {
    d = _mm_mul_pd(d, _mm_set1_pd(16.0));
    return _mm_add_pd(d, _mm_or_pd(_mm_and_pd(d, _mm_set1_pd(-0.0)), _mm_set1_pd(0.5)));
}

// The low lane and the high lane truncated.
inline void truncatePair(__m128d d, int64_t& lo, int64_t& hi) {
    lo = _mm_cvttsd_si64(d);
    hi = _mm_cvttsd_si64(_mm_unpackhi_pd(d, d));
}
#endif

bool targetReady() {
    return sColour && sColour->pixels && sColour->cType != rwRASTERTYPEZBUFFER &&
           sColour->width > 0 && sColour->height > 0;
}

// False when `kit`'s states draw nothing of the triangle: no area, or a face they cull.
inline __attribute__((always_inline)) bool facing(const hostRenderStates& kit,
                                                  const hostRenderVertex& v0,
                                                  const hostRenderVertex& v1,
                                                  const hostRenderVertex& v2) {
    // Corners running clockwise on the screen (y down) make a back face.
#if defined(__SSE2__)
    // (x1 - x0, y1 - y0) times (y2 - y0, x2 - x0), lane by lane as the expression below
    const __m128d p0 = loadPair(&v0.x), d2 = _mm_sub_pd(loadPair(&v2.x), p0);
    const __m128d cross = _mm_mul_pd(_mm_sub_pd(loadPair(&v1.x), p0), _mm_shuffle_pd(d2, d2, 1));
    const double area = _mm_cvtsd_f64(cross) - _mm_cvtsd_f64(_mm_unpackhi_pd(cross, cross));
#else
    double area = (static_cast<double>(v1.x) - v0.x) * (static_cast<double>(v2.y) - v0.y) -
                  (static_cast<double>(v1.y) - v0.y) * (static_cast<double>(v2.x) - v0.x);
#endif
    if (area == 0.0)
        return false;
    if (kit.cullMode == rwCULLMODECULLBACK && area > 0.0)
        return false;
    if (kit.cullMode == rwCULLMODECULLFRONT && area < 0.0)
        return false;
    return true;
}

// A triangle checked, culled by `kit`'s states and clipped to the guard band; what is left
// goes to `submit`.
template <class Submit>
inline void checkTriangle(const hostRenderStates& kit, const hostRenderVertex& v0,
                          const hostRenderVertex& v1, const hostRenderVertex& v2, Submit submit) {
    if (!targetReady() || !finite(v0) || !finite(v1) || !finite(v2))
        return;
    if (!facing(kit, v0, v1, v2))
        return;
    const float flat[4] = {v0.r, v0.g, v0.b, v0.a};

    const hostRenderGuard guard = hostRenderGetGuard();
    const float lo = guard.lo, hiX = guard.hiX, hiY = guard.hiY;
    auto inGuard = [&](const hostRenderVertex& v) {
        return v.x >= lo && v.x <= hiX && v.y >= lo && v.y <= hiY;
    };
    if (inGuard(v0) && inGuard(v1) && inGuard(v2)) {
        submit(v0, v1, v2, flat);
        return;
    }
    hostRenderVertex a[MAX_CLIP_VERTS] = {v0, v1, v2}, b[MAX_CLIP_VERTS];
    int n = 3;
    n = clipPolygon(a, n, b, 0, lo, false);
    n = clipPolygon(b, n, a, 0, hiX, true);
    n = clipPolygon(a, n, b, 1, lo, false);
    n = clipPolygon(b, n, a, 1, hiY, true);
    for (int i = 1; i + 1 < n; i++)
        submit(a[0], a[i], a[i + 1], flat);
}

// A batch's triangles one by one, each tinted where asked: one with a corner outside the
// guard band or not finite takes the checks of one triangle on to `checked` (a tint in 0 to 1
// keeps a finite colour finite); the others facing the camera go straight to `inside`.
template <class CHECKED, class INSIDE>
inline __attribute__((always_inline)) void
eachBatchTriangle(const hostRenderStates& kit, const hostRenderVertex* verts, const RwUInt8* fits,
                  const RwUInt32* indices, size_t count, const float* tint, CHECKED&& checked,
                  INSIDE&& inside) {
    for (size_t t = 0; t < count; t++, indices += 3) {
        const RwUInt32 i0 = indices[0], i1 = indices[1], i2 = indices[2];
        const hostRenderVertex *a = &verts[i0], *b = &verts[i1], *c = &verts[i2];
        hostRenderVertex tinted[3];
        if (tint != nullptr) {
            tinted[0] = *a;
            tinted[1] = *b;
            tinted[2] = *c;
            for (hostRenderVertex& v : tinted) {
                v.r *= tint[0];
                v.g *= tint[1];
                v.b *= tint[2];
                v.a *= tint[3];
            }
            a = &tinted[0];
            b = &tinted[1];
            c = &tinted[2];
        }
        if ((fits[i0] & fits[i1] & fits[i2]) == 0) {
            checkTriangle(kit, *a, *b, *c, checked);
            continue;
        }
        if (!facing(kit, *a, *b, *c))
            continue;
        const float flat[4] = {a->r, a->g, a->b, a->a};
        inside(*a, *b, *c, flat);
    }
}


} // namespace
#pragma GCC diagnostic pop

} // namespace hostRenderDraw
