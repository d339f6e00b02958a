#include "host/gfx/hostRender.h"

#include "host/gfx/hostRenderTiles.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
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

namespace {

hostRenderStates defaultStates();

// The states the kit's calls set, whichever console thread makes them.
hostRenderStates sKit = defaultStates();
// The states the drawing on this thread reads: the kit's, taken when a console thread draws,
// or a recorded triangle's on a thread that draws bands.
thread_local hostRenderStates sStates;
// The target and the fog range stay as they are while recorded triangles are drawn (a change
// draws the record first), so the threads drawing bands read them here.
RwRaster* sColour = nullptr;
RwRaster* sDepth = nullptr;
float sFogStart = 0.0f;
bool sSimd = true; // stepped runs four pixels at a time
#if QV27_WIDE_RUNS
// and eight at a time where the processor can (see hostRenderSetWideRuns)
enum { WIDE_OFF, WIDE_256, WIDE_REGS };
int wideRunsAvailable() {
    __builtin_cpu_init(); // it may run before the runtime's own start-up has
    if (!__builtin_cpu_supports("avx2"))
        return WIDE_OFF;
    const bool regs = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                      __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq");
    return regs ? WIDE_REGS : WIDE_256;
}
int sWide = wideRunsAvailable();
#endif
float sFogEnd = 1.0f;
// The pixel counter: pixels that passed the depth test since it was cleared. It counts only
// between a clear and the next read, so drawing elsewhere keeps its fast paths.
bool sCounting = false;
RwUInt32 sPassed = 0;

// Drawing that needs the per-pixel pipeline: the adding combine stages or the counter.
bool extrasOn() {
    return sCounting || sStates.addStages > 0;
}

// Counts the writes of this thread's sStates that may have changed them, so the drawing
// choice made from them is checked again only then. (64 bits: it never comes round.)
thread_local uint64_t sStatesVersion = 0;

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

// This thread draws with the kit's states from now on: they are copied only when they differ
// from those it holds.
void takeKitStates() {
    if (sameStates(sStates, sKit))
        return;
    std::memcpy(static_cast<void*>(&sStates), &sKit, sizeof sStates);
    sStatesVersion++;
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
bool address(int64_t i, int n, int mode, int& out) {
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

bool compare(int a, int comp, int ref) {
    switch (comp) {
    case GX_NEVER:
        return false;
    case GX_LESS:
        return a < ref;
    case GX_EQUAL:
        return a == ref;
    case GX_LEQUAL:
        return a <= ref;
    case GX_GREATER:
        return a > ref;
    case GX_NEQUAL:
        return a != ref;
    case GX_GEQUAL:
        return a >= ref;
    default:
        return true;
    }
}

bool alphaPasses(int a) {
    const hostGXAlphaCompare& ac = sStates.alphaCompare;
    bool c0 = compare(a, ac.comp0, ac.ref0);
    bool c1 = compare(a, ac.comp1, ac.ref1);
    switch (ac.op) {
    case GX_AOP_OR:
        return c0 || c1;
    case GX_AOP_XOR:
        return c0 != c1;
    case GX_AOP_XNOR:
        return c0 == c1;
    default:
        return c0 && c1;
    }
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

// What the per-pixel pipeline decides once per triangle rather than per pixel.
struct spanContext {
    float* zbuf;
    bool zTest, zWrite, early;
    const RwRaster* tex;
    bool linear;
    bool fastWrap; // wrapping in both directions over power-of-two sizes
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
    rgba out;
    for (int i = 0; i < 4; i++) {
        const int top = t00[i] * (256 - wx) + t10[i] * wx;
        const int bottom = t01[i] * (256 - wx) + t11[i] * wx;
        out.c[i] = (top * (256 - wy) + bottom * wy + 32768) >> 16;
    }
    return out;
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
        const rgba t = c.fastWrap ? sampleWrap(c, u, v) : sampleTexture(c.tex, u, v);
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

enum { TEX_NONE, TEX_POINT, TEX_LINEAR };

// sampleWrap in integers, all four channels at once: the same results.
// A wrapping power-of-two texture's fields, held apart from the raster.
struct spanTexture {
    const RwUInt8* pixels;
    int width, height, wmask, hmask;
    int wshift; // log2 of the width
};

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
const weightTables kWeights;
#endif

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

// A run's steps for four pixels at a time: colours for one to four pixels on, texel
// coordinates for lanes 0 to 3 and for four pixels on.
struct simdSteps {
    __m128i step1, step2, step3, step4;
    __m128i uLanes, vLanes, u4, v4;
    bool vStill; // v does not step: every pixel reads one texel row
};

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
// result. The line is the calling thread's own, good until its next call.
inline const int16_t* texelLine(const spanTexture& tex, uint32_t v0) {
    const __m128i zero = _mm_setzero_si128();
    static thread_local int16_t sLine[(kLineTexels + 1) * 4];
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

#if QV27_WIDE_RUNS
// Eight pixels at a time, on processors with 256-bit integer vectors (chosen once at start):
// the same operations as the four-pixel groups on twice the lanes, so the same pixels. A
// register of eight pixels' 16-bit channels holds pixels 0, 1 and 4, 5 (or 2, 3 and 6, 7):
// each 128-bit half works as a four-pixel group's register does, and packing the two
// registers gives the eight pixels' bytes in order.
// Each is built twice: for 256-bit vectors, and again where the processor also has the
// 512-bit instruction set's 32 registers on the same 256-bit operations (fewer values go
// through memory). That set has fused multiply-adds: this file is built without fusing
// (-ffp-contract=off), so every product is rounded as the baseline rounds it.
#define QV27_WIDE __attribute__((target("avx2")))
namespace wide {
#include "host/gfx/hostRenderWideRuns.inl"
} // namespace wide
#undef QV27_WIDE
#define QV27_WIDE __attribute__((target("avx2,avx512f,avx512vl,avx512bw")))
namespace wideRegs {
#include "host/gfx/hostRenderWideRuns.inl"
} // namespace wideRegs
#undef QV27_WIDE
#endif

// The stepped run of drawSpan, four pixels at a time (see stepRunBody); white over a
// texture takes the texels as they are.
template <int TEX, int BLEND>
inline __attribute__((always_inline)) void
stepRunSimd(const runTarget& t, const spanTexture& tex, const simdSteps& s, int from, int to,
            double k, const int32_t col[4], bool white, int64_t tu, int64_t tv) {
#if QV27_WIDE_RUNS
    if (sWide != WIDE_OFF && to - from >= 15) {
        constexpr bool WHITE = TEX != TEX_NONE;
        if (sWide == WIDE_REGS) {
            if (WHITE && white)
                wideRegs::stepRunWide<TEX, BLEND, WHITE>(t, tex, s, from, to, k, col, tu, tv);
            else
                wideRegs::stepRunWide<TEX, BLEND, false>(t, tex, s, from, to, k, col, tu, tv);
        } else {
            if (WHITE && white)
                wide::stepRunWide<TEX, BLEND, WHITE>(t, tex, s, from, to, k, col, tu, tv);
            else
                wide::stepRunWide<TEX, BLEND, false>(t, tex, s, from, to, k, col, tu, tv);
        }
        return;
    }
#endif
    if (TEX != TEX_NONE && white)
        stepRunBody<TEX, BLEND, TEX != TEX_NONE>(t, tex, s, from, to, k, col, tu, tv);
    else
        stepRunBody<TEX, BLEND, false>(t, tex, s, from, to, k, col, tu, tv);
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

template <int TEX, int BLEND>
inline void stepRun(const runTarget& t, const spanTexture& tex, int from, int to, double k,
                    const int32_t col[4], const int32_t colStep[4], bool white, int64_t tu,
                    int64_t tv, int64_t tuStep, int64_t tvStep) {
#if defined(__SSE2__)
    if (t.vector && to - from >= 7) {
        stepRunSimd<TEX, BLEND>(t, tex, makeSimdSteps(colStep, tuStep, tvStep), from, to, k, col,
                                white, tu, tv);
        return;
    }
#endif
    stepRunScalar<TEX, BLEND>(t, tex, from, to, k, col, colStep, white, tu, tv, tuStep, tvStep);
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

// A perspective row in single precision: q, the texel coordinates in texels (bilinear ones
// counted from the texel centres once q is divided out) and r g b a, each times q, at the
// centre of the row's pixel x0, and their change per pixel.
struct perspectiveRow {
    float q, dq, u, du, v, dv, c[4], dc[4];
    float bias;
    int x0;
};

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

#if QV27_WIDE_RUNS
#define QV27_WIDE __attribute__((target("avx2")))
namespace wide {
#include "host/gfx/hostRenderWideReceding.inl"
} // namespace wide
#undef QV27_WIDE
#define QV27_WIDE __attribute__((target("avx2,avx512f,avx512vl,avx512bw")))
namespace wideRegs {
#include "host/gfx/hostRenderWideReceding.inl"
} // namespace wideRegs
#undef QV27_WIDE
#endif

// A row of a triangle with perspective: each pixel's attributes with q divided out at
// the pixel (see perspectivePixel).
template <int TEX, int BLEND, bool VALPHA>
void drawPerspective(const spanContext& c, const spanRow& r, int xs, int xe) {
    spanTexture tex{};
    if (c.tex)
        tex = {c.tex->pixels, c.tex->width, c.tex->height,
               c.wmask,       c.hmask,      std::countr_zero(static_cast<unsigned>(c.tex->width))};
    const runTarget target = makeTarget(c, tex, r.rowIndex, r.rowVal[0], r.stepX[0]);
    const double texW = TEX != TEX_NONE ? tex.width : 0.0,
                 texH = TEX != TEX_NONE ? tex.height : 0.0;
    perspectiveRow pr;
    pr.x0 = r.x0;
    pr.q = static_cast<float>(r.rowVal[1]);
    pr.dq = static_cast<float>(r.stepX[1]);
    pr.u = static_cast<float>(r.rowVal[6] * texW);
    pr.du = static_cast<float>(r.stepX[6] * texW);
    pr.v = static_cast<float>(r.rowVal[7] * texH);
    pr.dv = static_cast<float>(r.stepX[7] * texH);
    for (int i = 0; i < 4; i++) {
        pr.c[i] = static_cast<float>(r.rowVal[2 + i]);
        pr.dc[i] = static_cast<float>(r.stepX[2 + i]);
    }
    pr.bias = TEX == TEX_LINEAR ? 0.5f : 0.0f;
    int constSrc[4] = {255, 255, 255, 255};
    const bool colour = r.flatSrc == nullptr;
    if (!colour)
        for (int i = 0; i < 4; i++)
            constSrc[i] = r.flatSrc[i];
    const bool white = TEX != TEX_NONE && !colour && constSrc[0] == 255 && constSrc[1] == 255 &&
                       constSrc[2] == 255 && constSrc[3] == 255;
#if QV27_WIDE_RUNS
    if (target.vector && sWide != WIDE_OFF && xe - xs >= 15) {
        if (sWide == WIDE_REGS) {
            if (colour)
                wideRegs::perspectiveRunWide<TEX, BLEND, VALPHA, true>(c, r, tex, pr, target, white,
                                                                       constSrc, xs, xe);
            else
                wideRegs::perspectiveRunWide<TEX, BLEND, VALPHA, false>(c, r, tex, pr, target,
                                                                        white, constSrc, xs, xe);
        } else {
            if (colour)
                wide::perspectiveRunWide<TEX, BLEND, VALPHA, true>(c, r, tex, pr, target, white,
                                                                   constSrc, xs, xe);
            else
                wide::perspectiveRunWide<TEX, BLEND, VALPHA, false>(c, r, tex, pr, target, white,
                                                                    constSrc, xs, xe);
        }
        return;
    }
#endif
#if defined(__SSE2__)
    if (target.vector && xe - xs >= 3) {
        if (colour)
            perspectiveRunSimd<TEX, BLEND, VALPHA, true>(c, r, tex, pr, target, white, constSrc, xs,
                                                         xe);
        else
            perspectiveRunSimd<TEX, BLEND, VALPHA, false>(c, r, tex, pr, target, white, constSrc,
                                                          xs, xe);
        return;
    }
#endif
    if (colour)
        perspectivePixels<TEX, BLEND, VALPHA, true>(c, r, tex, pr, target, white, constSrc, xs, xe);
    else
        perspectivePixels<TEX, BLEND, VALPHA, false>(c, r, tex, pr, target, white, constSrc, xs,
                                                     xe);
}

template <int TEX, int BLEND, bool VALPHA>
void drawSpan(const spanContext& c, const spanRow& r, int xs, int xe) {
    if (r.perspective) {
        drawPerspective<TEX, BLEND, VALPHA>(c, r, xs, xe);
        return;
    }
    // Everything the loop reads is held in locals: the byte stores into the frame buffer
    // may alias anything, and would otherwise force every value to be read again.
    double rowVal[9], stepX[9];
    for (int i = 0; i < 9; i++) {
        rowVal[i] = r.rowVal[i];
        stepX[i] = r.stepX[i];
    }
    const int x0 = r.x0;
    const size_t rowIndex = r.rowIndex;
    int flatSrc[4] = {0, 0, 0, 0};
    const bool flat = r.flatSrc != nullptr;
    if (flat)
        for (int i = 0; i < 4; i++)
            flatSrc[i] = r.flatSrc[i];
    spanTexture tex{};
    if (c.tex)
        tex = {c.tex->pixels, c.tex->width, c.tex->height,
               c.wmask,       c.hmask,      std::countr_zero(static_cast<unsigned>(c.tex->width))};
    const runTarget target = makeTarget(c, tex, rowIndex, rowVal[0], stepX[0]);
    // The exact pipeline, pixel by pixel, where a run's ends cannot be stepped between.
    auto exactRun = [&](int from, int to) { exactPixels<TEX, BLEND, VALPHA>(c, r, tex, from, to); };

    // One stepped run over the row: the attributes are found exactly at its ends (at its
    // first pixel alone where the triangle's steps are known) and stepped in 16.16 fixed
    // point between them; depth stays exact at every pixel.
    constexpr double ONE = 65536.0;
    const double texW = TEX != TEX_NONE ? tex.width : 0.0,
                 texH = TEX != TEX_NONE ? tex.height : 0.0;
    const double texBias = TEX == TEX_LINEAR ? 0.5 : 0.0;
    auto attributes = [&](int px, double out[6]) {
        const double k = px - x0;
        for (int i = 0; i < 4; i++) {
            const double c = static_cast<float>(rowVal[2 + i] + stepX[2 + i] * k);
            out[i] = !(c > 0.0) ? 0.0 : (c >= 255.0 ? 255.0 : c);
        }
        out[4] = static_cast<float>(rowVal[6] + stepX[6] * k) * texW - texBias;
        out[5] = static_cast<float>(rowVal[7] + stepX[7] * k) * texH - texBias;
    };
    double a[6], b[6];
    attributes(xs, a);
    if (r.steps || xe == xs)
        std::copy(a, a + 6, b); // unused: the steps are known, or there is one pixel
    else
        attributes(xe, b);
    if (TEX != TEX_NONE && !(std::fabs(a[4]) < 1e9 && std::fabs(a[5]) < 1e9 &&
                             std::fabs(b[4]) < 1e9 && std::fabs(b[5]) < 1e9)) {
        exactRun(xs, xe);
        return;
    }
    const int n = xe - xs;
    const double inv = r.steps || n == 0 ? 0.0 : 1.0 / n;
    int32_t col[4], colStep[4];
    bool white = true;
    for (int i = 0; i < 4; i++) {
        if (flat) {
            col[i] = (flatSrc[i] << 16) | 0x8000;
            colStep[i] = 0;
        } else {
            col[i] = static_cast<int32_t>(a[i] * ONE) + 0x8000;
            colStep[i] = r.steps ? static_cast<int32_t>(r.steps[i])
                                 : static_cast<int32_t>((b[i] - a[i]) * ONE * inv);
        }
        if (i == 3 && !VALPHA) {
            col[i] = (255 << 16) | 0x8000;
            colStep[i] = 0;
        }
        const int32_t last = col[i] + colStep[i] * n;
        white = white && (col[i] >> 16) == 255 && (last >> 16) == 255;
    }
    int64_t tu = 0, tv = 0, tuStep = 0, tvStep = 0;
    if (TEX != TEX_NONE) {
        tu = floorSmall(a[4] * ONE);
        tv = floorSmall(a[5] * ONE);
        tuStep = r.steps ? r.steps[4] : floorSmall((b[4] - a[4]) * ONE * inv);
        tvStep = r.steps ? r.steps[5] : floorSmall((b[5] - a[5]) * ONE * inv);
    }
    stepRun<TEX, BLEND>(target, tex, xs, xe, static_cast<double>(xs - x0), col, colStep, white, tu,
                        tv, tuStep, tvStep);
}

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
};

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
// the pixels inside make one run, as a row meets a triangle in one piece.
struct rowWalker {
    int64_t floorQ[3], rest[3], divisor[3], addQ[3], addRest[3];
    int64_t left[3], right[3]; // all ones where edge i bounds the run on that side
    int64_t last;
    int first, end; // the rows walked: the band asked for, less those a flat edge leaves out
    bool narrow = false;
#if defined(__SSE2__)
    __m128i nOver[3][2]; // edge i's value less its bias at pixels 0 to 3 and 4 to 7 of the row
    __m128i nStep[3];    // edge i's change a row, in every lane
    int box;             // the bits of the pixels inside the bounding box
#endif

    // mayBeNarrow: the caller takes the rows' runs by fill alone.
    explicit rowWalker(const triangleRows& t, bool mayBeNarrow = false) {
        last = t.x1 - t.x0;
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

#if defined(__SSE2__)
// sampleFixed's texel as four 16-bit lanes, red lowest (the upper four lanes zero). A
// bilinear sample whose two texel columns lie side by side in the row reads each texel
// row's pair at once.
template <int TEX>
inline __attribute__((always_inline)) __m128i sampleFixed16(const spanTexture& t, int64_t fx,
                                                            int64_t fy) {
    const __m128i zero = _mm_setzero_si128();
    const size_t w = static_cast<size_t>(t.width);
    const int64_t x0 = fx >> 16, y0 = fy >> 16;
    const size_t xa = static_cast<size_t>(x0 & t.wmask);
    const size_t ya = static_cast<size_t>(y0 & t.hmask) * w;
    const RwUInt8* const px = t.pixels;
    if constexpr (TEX == TEX_POINT) {
        return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(loadTexel(px + (ya + xa) * 4))),
                                 zero);
    } else {
        const int wx = static_cast<int>(((fx & 0xffff) + 128) >> 8);
        const int wy = static_cast<int>(((fy & 0xffff) + 128) >> 8);
        const size_t yb = static_cast<size_t>((y0 + 1) & t.hmask) * w;
        __m128i pairA, pairB; // the left texel then the right, of the upper and lower rows
        if (xa != static_cast<size_t>(t.wmask)) {
            pairA = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(px + (ya + xa) * 4));
            pairB = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(px + (yb + xa) * 4));
        } else {
            // The right column wraps round to the row's first texel.
            pairA = _mm_unpacklo_epi32(
                _mm_cvtsi32_si128(static_cast<int>(loadTexel(px + (ya + xa) * 4))),
                _mm_cvtsi32_si128(static_cast<int>(loadTexel(px + ya * 4))));
            pairB = _mm_unpacklo_epi32(
                _mm_cvtsi32_si128(static_cast<int>(loadTexel(px + (yb + xa) * 4))),
                _mm_cvtsi32_si128(static_cast<int>(loadTexel(px + yb * 4))));
        }
        // sampleFixed's sums.
        const __m128i rowW = kWeights.row[wx];
        const __m128i a = _mm_mullo_epi16(_mm_unpacklo_epi8(pairA, zero), rowW);
        const __m128i b = _mm_mullo_epi16(_mm_unpacklo_epi8(pairB, zero), rowW);
        const __m128i top = _mm_add_epi16(a, _mm_srli_si128(a, 8));
        const __m128i bottom = _mm_add_epi16(b, _mm_srli_si128(b, 8));
        const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
        const __m128i tb = _mm_sub_epi16(_mm_unpacklo_epi16(top, bottom), bias);
        const __m128i sum = _mm_add_epi32(_mm_madd_epi16(tb, kWeights.column[wy]),
                                          _mm_set1_epi32(32768 * 256 + 32768));
        return _mm_packs_epi32(_mm_srli_epi32(sum, 16), zero);
    }
}

// pixelShader's run from xs to xe, one pixel at a time with its four channels in vector
// lanes: the same pixels. colour holds the 16.16 colours at xs and step their change a
// pixel; k is xs counted from where t.zRow holds; EARLY is t.early. DEPTH: depth is tested
// and written and every channel is written (t.zTest, t.zWrite and no t.keep), the usual
// drawing, whose loop then tests none of them.
template <int TEX, int BLEND, bool EARLY, bool DEPTH>
inline __attribute__((always_inline)) void
smallRunPixels(const runTarget& t, const spanTexture& tex, int xs, int xe, double k, __m128i colour,
               __m128i step, int64_t tu, int64_t tv, int64_t tuStep, int64_t tvStep) {
    const __m128i zero = _mm_setzero_si128();
    // Everything the loop reads is held here: the stores into the target may alias
    // anything read through a reference.
    const spanTexture tx = tex;
    const size_t rowIndex = t.rowIndex;
    RwUInt8* const pixels = t.pixels;
    float* const zbuf = t.zbuf;
    const bool zTest = DEPTH || t.zTest, zWrite = DEPTH || t.zWrite;
    const bool* const alphaPass = t.alphaPass;
    const uint32_t keep = DEPTH ? 0 : t.keep;
    const double zRow = t.zRow, zStep = t.zStep;
    for (int px = xs; px <= xe;
         px++, k += 1.0, colour = _mm_add_epi32(colour, step), tu += tuStep, tv += tvStep) {
        const size_t index = rowIndex + static_cast<size_t>(px);
        // z below 0 to 0, above 1 to 1, a NaN and a -0 as they are (see shadeGroupAt): the
        // comparisons are false for those.
        float depth = static_cast<float>(zRow + zStep * k);
        depth = 1.0f < depth ? 1.0f : depth;
        depth = 0.0f > depth ? 0.0f : depth;
        if (EARLY) {
            if (zTest && !(depth <= zbuf[index]))
                continue;
            if (zWrite)
                zbuf[index] = depth;
        }
        // Clamped as the pixel loop clamps (see stepRunPixels).
        __m128i src = _mm_min_epi16(
            _mm_max_epi16(_mm_packs_epi32(_mm_srai_epi32(colour, 16), zero), zero),
            _mm_set1_epi16(255));
        if constexpr (TEX != TEX_NONE)
            src = div255(_mm_mullo_epi16(src, sampleFixed16<TEX>(tx, tu, tv)));
        uint32_t out = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(src, zero)));
        const int alpha = static_cast<int>(out >> 24);
        if (!alphaPass[alpha])
            continue;
        if (!EARLY) {
            if (zTest && !(depth <= zbuf[index]))
                continue;
            if (zWrite)
                zbuf[index] = depth;
        }
        blendKeepStore<BLEND>(pixels + index * 4, out, alpha, keep);
    }
}

// A triangle at most eight pixels across its box, with no edge longer than 64 pixels
// either way, drawn as drawAffine draws it with fewer steps: each row's pixel centres are
// tested against the three edges at once (as rowWalker's narrow triangles), the run's
// colours and texel coordinates are rounded from the planes at its first pixel and stepped
// from there, and its pixels are shaded one at a time with their channels in vector lanes.
// planeX holds drawAffine's steps across of the fixed-point planes.
template <int TEX, int BLEND, bool VALPHA>
__attribute__((noinline)) void drawSmall(const spanContext& c, const triangleRows& t,
                                         const spanTexture& tex, const int64_t planeX[6]) {
    const double texW = TEX != TEX_NONE ? tex.width : 0.0,
                 texH = TEX != TEX_NONE ? tex.height : 0.0;
    const double texBias = TEX == TEX_LINEAR ? 0.5 : 0.0;
    const size_t W = static_cast<size_t>(sColour->width);
    // A row whose pixel centres lie above the highest corner or below the lowest (in 1/16
    // pixels, as the edges are) meets none of the triangle: the box's first row is often
    // such a row, and its last may be.
    int firstRow = t.firstRow, lastRow = t.lastRow;
    {
        const int64_t top = std::min({t.oy[0], t.oy[1], t.oy[2]});
        const int64_t bottom = std::max({t.oy[0], t.oy[1], t.oy[2]});
        if (static_cast<int64_t>(firstRow) * 16 + 8 < top)
            firstRow++;
        if (static_cast<int64_t>(lastRow) * 16 + 8 > bottom)
            lastRow--;
    }
    // Edge i's value less its bias at the centres of pixels x0 to x0 + 7 of the first row
    // (32-bit lanes hold them with room to spare), and its change a row.
    __m128i over[3][2], down[3];
    {
        const int64_t sy = static_cast<int64_t>(firstRow) * 16 + 8;
        const int64_t sx = static_cast<int64_t>(t.x0) * 16 + 8;
        for (int i = 0; i < 3; i++) {
            const int64_t w = t.ex[i] * (sy - t.oy[i]) - t.ey[i] * (sx - t.ox[i]) - t.bias[i];
            const int32_t s = static_cast<int32_t>(-t.ey[i] * 16);
            over[i][0] = _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(w)),
                                       _mm_setr_epi32(0, s, 2 * s, 3 * s));
            over[i][1] = _mm_add_epi32(over[i][0], _mm_set1_epi32(4 * s));
            down[i] = _mm_set1_epi32(static_cast<int32_t>(t.ex[i] * 16));
        }
    }
    const unsigned box = (2u << (t.x1 - t.x0)) - 1;
    // The planes r g, b a and u v (in texels) in pairs: a row's values at its pixel 0 are
    // ((plane + down * y) * size - bias) * 2^32, which for a colour (size 1, bias 0) is
    // drawAffine's (plane + down * y) * 2^32 exactly.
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
    const __m128i step = _mm_setr_epi32(colStep[0], colStep[1], colStep[2], colStep[3]);
    const int64_t tuStep = t.steps[4], tvStep = t.steps[5];
    runTarget target = makeTarget(c, tex, 0, 0.0, t.stepX[0]);
    const int mode = (target.early ? 2 : 0) |
                     (target.zbuf && target.zTest && target.zWrite && !target.keep ? 1 : 0);
    const double zBase = t.plane[0], zDown = t.stepY[0];
    const __m128i outside = _mm_set1_epi32(-1);
    for (int py = firstRow; py <= lastRow; py++) {
        __m128i lo = _mm_and_si128(_mm_cmpgt_epi32(over[0][0], outside),
                                   _mm_cmpgt_epi32(over[1][0], outside));
        __m128i hi = _mm_and_si128(_mm_cmpgt_epi32(over[0][1], outside),
                                   _mm_cmpgt_epi32(over[1][1], outside));
        lo = _mm_and_si128(lo, _mm_cmpgt_epi32(over[2][0], outside));
        hi = _mm_and_si128(hi, _mm_cmpgt_epi32(over[2][1], outside));
        const unsigned bits = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(lo)) |
                                                    _mm_movemask_ps(_mm_castsi128_ps(hi)) << 4) &
                              box;
        for (int i = 0; i < 3; i++) {
            over[i][0] = _mm_add_epi32(over[i][0], down[i]);
            over[i][1] = _mm_add_epi32(over[i][1], down[i]);
        }
        if (!bits)
            continue;
        const int xs = t.x0 + std::countr_zero(bits), xe = t.x0 + 31 - std::countl_zero(bits);
        const __m128d y = _mm_set1_pd(py);
        int64_t at[6];
        for (int i = 0; i < 3; i++) {
            const __m128d fixed = _mm_mul_pd(
                _mm_sub_pd(_mm_mul_pd(_mm_add_pd(base[i], _mm_mul_pd(planeDown[i], y)), size[i]),
                           bias[i]),
                scale);
            at[2 * i] = roundFixed(_mm_cvtsd_f64(fixed));
            at[2 * i + 1] = roundFixed(_mm_cvtsd_f64(_mm_unpackhi_pd(fixed, fixed)));
        }
        const int64_t across = xs;
        int32_t col[4] = {flatCol[0], flatCol[1], flatCol[2], flatCol[3]};
        if (!flat)
            for (int i = 0; i < COLOURS; i++)
                col[i] = static_cast<int32_t>(std::clamp<int64_t>(
                             (at[i] + planeX[i] * across) >> 16, 0, 255 << 16)) +
                         0x8000;
        int64_t tu = 0, tv = 0;
        if (TEX != TEX_NONE) {
            tu = (at[4] + planeX[4] * across) >> 16;
            tv = (at[5] + planeX[5] * across) >> 16;
        }
        target.rowIndex = W * static_cast<size_t>(py);
        target.zRow = zBase + zDown * static_cast<double>(py);
        const __m128i colour = _mm_setr_epi32(col[0], col[1], col[2], col[3]);
        const double k = static_cast<double>(across);
        switch (mode) {
        case 3:
            smallRunPixels<TEX, BLEND, true, true>(target, tex, xs, xe, k, colour, step, tu, tv,
                                                   tuStep, tvStep);
            break;
        case 2:
            smallRunPixels<TEX, BLEND, true, false>(target, tex, xs, xe, k, colour, step, tu, tv,
                                                    tuStep, tvStep);
            break;
        case 1:
            smallRunPixels<TEX, BLEND, false, true>(target, tex, xs, xe, k, colour, step, tu, tv,
                                                    tuStep, tvStep);
            break;
        default:
            smallRunPixels<TEX, BLEND, false, false>(target, tex, xs, xe, k, colour, step, tu, tv,
                                                     tuStep, tvStep);
        }
    }
}
#endif

#if QV27_WIDE_RUNS
// drawSmall a row of the box at a time, built as the wide runs are (see there).
// With the 512-bit instruction set, four pieces of rows at a time in its sixteen lanes.
#define QV27_WIDE __attribute__((target("avx2")))
#define QV27_SMALL_BOX_REGS 0
namespace wide {
#include "host/gfx/hostRenderSmallBox.inl"
} // namespace wide
#undef QV27_SMALL_BOX_REGS
#undef QV27_WIDE
#define QV27_WIDE __attribute__((target("avx2,avx512f,avx512vl,avx512bw")))
#define QV27_SMALL_BOX_REGS 1
namespace wideRegs {
#include "host/gfx/hostRenderSmallBox.inl"
} // namespace wideRegs
#undef QV27_SMALL_BOX_REGS
#undef QV27_WIDE
#endif

// A whole triangle without perspective whose steps per pixel are known: one stepped run a
// row. The colours and texel coordinates are fixed-point planes over the triangle (32.32
// values at the centre of pixel (x0, y0) and their change per pixel across and per row
// down), so a run's start is a few integer sums, the same on every machine; depth is
// found exactly from the row's barycentric weights. Where some value could outgrow 62
// bits over the bounding box, each row goes to drawSpan instead.
template <int TEX, int BLEND, bool VALPHA>
__attribute__((noinline)) void drawAffineRows(const spanContext& c, const triangleRows& t) {
    spanTexture tex{};
    if (c.tex)
        tex = {c.tex->pixels, c.tex->width, c.tex->height,
               c.wmask,       c.hmask,      std::countr_zero(static_cast<unsigned>(c.tex->width))};
    const double texW = TEX != TEX_NONE ? tex.width : 0.0,
                 texH = TEX != TEX_NONE ? tex.height : 0.0;
    const double texBias = TEX == TEX_LINEAR ? 0.5 : 0.0;
    const size_t W = static_cast<size_t>(sColour->width);

    constexpr int PLANES = TEX != TEX_NONE ? 6 : 4; // r g b a, then u v in texels
    // Each row's values at its pixel 0 are rounded from the planes on their own, so a run's
    // start depends only on where it is.
    constexpr double SCALE = 4294967296.0;
    int64_t planeX[6] = {};
    bool planes = true;
#if defined(__SSE2__)
    // Two planes at a time, each lane the same operations in the same order as one alone.
    {
        const __m128d sign = _mm_set1_pd(-0.0);
        const __m128d top = _mm_set1_pd(t.y0), bottom = _mm_set1_pd(t.y1);
        const __m128d width = _mm_set1_pd(t.x1 + 1.0);
        const __m128d scale = _mm_set1_pd(SCALE), limit = _mm_set1_pd(4.0e18);
        for (int i = 0; i < PLANES; i += 2) {
            const __m128d size = i == 4 ? _mm_setr_pd(texW, texH) : _mm_set1_pd(1.0);
            const __m128d bias = i == 4 ? _mm_set1_pd(texBias) : _mm_setzero_pd();
            const __m128d plane = _mm_loadu_pd(t.plane + 2 + i);
            const __m128d down = _mm_loadu_pd(t.stepY + 2 + i);
            const __m128d atTop = _mm_andnot_pd(sign, _mm_add_pd(plane, _mm_mul_pd(down, top)));
            const __m128d atBottom =
                _mm_andnot_pd(sign, _mm_add_pd(plane, _mm_mul_pd(down, bottom)));
            const __m128d perX = _mm_mul_pd(_mm_loadu_pd(t.stepX + 2 + i), size);
            // std::max(atTop, atBottom): atTop unless atBottom is the greater.
            const __m128d most = _mm_mul_pd(
                _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_max_pd(atBottom, atTop), size), bias),
                           _mm_mul_pd(_mm_andnot_pd(sign, perX), width)),
                scale);
            planes = planes && _mm_movemask_pd(_mm_cmplt_pd(most, limit)) == 3; // NaN fails
            const __m128d fixedX = _mm_mul_pd(perX, scale);
            planeX[i] = roundFixed(_mm_cvtsd_f64(fixedX));
            planeX[i + 1] = roundFixed(_mm_cvtsd_f64(_mm_unpackhi_pd(fixedX, fixedX)));
        }
    }
#else
    for (int i = 0; i < PLANES && planes; i++) {
        const int k = 2 + i;
        const double size = i == 4 ? texW : (i == 5 ? texH : 1.0);
        const double bias = i >= 4 ? texBias : 0.0;
        const double top = std::fabs(t.plane[k] + t.stepY[k] * t.y0);
        const double bottom = std::fabs(t.plane[k] + t.stepY[k] * t.y1);
        const double perX = t.stepX[k] * size;
        const double most =
            ((std::max(top, bottom) * size + bias) + std::fabs(perX) * (t.x1 + 1.0)) * SCALE;
        planes = most < 4.0e18; // false for NaN too
        planeX[i] = roundFixed(perX * SCALE);
    }
#endif
    if (!planes) {
        rowWalker walk(t);
        for (int py = walk.first; py <= walk.end; py++, walk.next()) {
            int xs, xe;
            if (!walk.cover(t, xs, xe))
                continue;
            double rowVal[9];
            rowValues(t, py, rowVal);
            const spanRow row{rowVal, t.stepX, false, t.flatSrc, 0, W * static_cast<size_t>(py),
                              t.steps};
            drawSpan<TEX, BLEND, VALPHA>(c, row, xs, xe);
        }
        return;
    }

#if defined(__SSE2__)
    if (sSimd && (TEX == TEX_NONE || (tex.width <= 4096 && tex.height <= 4096)) &&
        t.x1 - t.x0 < 8 && smallEdges(t)) {
        // (On the wide builds drawAffine has drawn it already.)
        drawSmall<TEX, BLEND, VALPHA>(c, t, tex, planeX);
        return;
    }
#endif
    runTarget target = makeTarget(c, tex, 0, 0.0, t.stepX[0]);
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
    bool colourSteps = false;
    for (int i = 0; i < 4; i++)
        colourSteps = colourSteps || colStep[i] != 0;
#if defined(__SSE2__)
    const simdSteps steps = makeSimdSteps(colStep, t.steps[4], t.steps[5]);
#endif
    // What the rows read of the triangle, held here: the stores into the target may alias
    // anything read through a reference, and would force it to be read again every row.
    // Only the planes a row uses are rounded: the colours unless flat, alpha with vertex
    // alpha, the texel coordinates with a texture (a colour's size 1 and bias 0 leave its
    // value as it is).
    constexpr int COLOURS = VALPHA ? 4 : 3;
    double base[6] = {}, down[6] = {};
    for (int i = 0; i < PLANES; i++) {
        base[i] = t.plane[2 + i];
        down[i] = t.stepY[2 + i];
    }
    const double zBase = t.plane[0], zDown = t.stepY[0];
    const int64_t tuStep = t.steps[4], tvStep = t.steps[5];
    // The runs are found a band of rows at a time.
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
            const double y = py;
            const int64_t across = xs;
            int32_t col[4];
            for (int i = 0; i < 4; i++)
                col[i] = flatCol[i];
            if (!flat) {
                for (int i = 0; i < COLOURS; i++) {
                    const int64_t a =
                        (roundFixed((base[i] + down[i] * y) * SCALE) + planeX[i] * across) >> 16;
                    col[i] = static_cast<int32_t>(std::clamp<int64_t>(a, 0, 255 << 16)) + 0x8000;
                }
            }
            // Texels times white are the texels: no colour to step or multiply.
            bool white = TEX != TEX_NONE;
            if (white) {
                for (int i = 0; i < 4; i++)
                    white &= (col[i] >> 16) == 255;
                const int n = xe - xs;
                for (int i = 0; i < 4 && white && colourSteps; i++)
                    white &= ((col[i] + colStep[i] * n) >> 16) == 255;
            }
            int64_t tu = 0, tv = 0;
            if (TEX != TEX_NONE) {
                tu = (roundFixed(((base[4] + down[4] * y) * texW - texBias) * SCALE) +
                      planeX[4] * across) >>
                     16;
                tv = (roundFixed(((base[5] + down[5] * y) * texH - texBias) * SCALE) +
                      planeX[5] * across) >>
                     16;
            }
            target.rowIndex = W * static_cast<size_t>(py);
            target.zRow = zBase + zDown * y;
            const double k = static_cast<double>(across);
#if defined(__SSE2__)
            if (target.vector && xe - xs >= 7)
                stepRunSimd<TEX, BLEND>(target, tex, steps, xs, xe, k, col, white, tu, tv);
            else
#endif
                stepRunScalar<TEX, BLEND>(target, tex, xs, xe, k, col, colStep, white, tu, tv,
                                          tuStep, tvStep);
        }
    }
}

template <int TEX, int BLEND, bool VALPHA>
void drawAffine(const spanContext& c, const triangleRows& t) {
#if QV27_WIDE_RUNS
    // A box at most eight pixels across, on the wide builds: the small triangles' drawing
    // checks the rest of what makes a triangle small, and its planes.
    if (t.x1 - t.x0 < 8 && sWide != WIDE_OFF && sSimd) {
        const bool drawn = sWide == WIDE_REGS ? wideRegs::drawSmallAffine<TEX, BLEND, VALPHA>(c, t)
                                              : wide::drawSmallAffine<TEX, BLEND, VALPHA>(c, t);
        if (drawn)
            return;
    }
#endif
    drawAffineRows<TEX, BLEND, VALPHA>(c, t);
}

using affineFn = void (*)(const spanContext&, const triangleRows&);

template <int TEX, int BLEND> constexpr affineFn pickAffine(bool vertexAlpha) {
    return vertexAlpha ? drawAffine<TEX, BLEND, true> : drawAffine<TEX, BLEND, false>;
}

template <int TEX> constexpr affineFn pickAffine(int blend, bool vertexAlpha) {
    return blend == spanContext::BLEND_COPY
               ? pickAffine<TEX, spanContext::BLEND_COPY>(vertexAlpha)
               : pickAffine<TEX, spanContext::BLEND_ALPHA>(vertexAlpha);
}

// An untextured triangle copied without depth whose colour is the same along every row (as
// the screen passes' fills of one colour are): each row is that colour, found as
// drawAffine finds the colour at the row's first pixel, written over the run. Any other
// triangle goes to drawAffine.
template <bool VALPHA> void drawAffineFill(const spanContext& c, const triangleRows& t) {
    const bool flat = t.flatSrc != nullptr;
    bool alongRows = flat || (t.stepX[2] == 0.0 && t.stepX[3] == 0.0 && t.stepX[4] == 0.0 &&
                              (!VALPHA || t.stepX[5] == 0.0));
    // drawAffine's test for its fixed-point planes, for the colours.
    constexpr double SCALE = 4294967296.0;
    for (int i = 0; i < 4 && alongRows && !flat; i++) {
        const int k = 2 + i;
        const double top = std::fabs(t.plane[k] + t.stepY[k] * t.y0);
        const double bottom = std::fabs(t.plane[k] + t.stepY[k] * t.y1);
        const double most = (std::max(top, bottom) + std::fabs(t.stepX[k]) * (t.x1 + 1.0)) * SCALE;
        alongRows = most < 4.0e18;
    }
    if (!alongRows) {
        drawAffine<TEX_NONE, spanContext::BLEND_COPY, VALPHA>(c, t);
        return;
    }
    const size_t W = static_cast<size_t>(sColour->width);
    rowWalker walk(t);
    for (int py = walk.first; py <= walk.end; py++, walk.next()) {
        int xs, xe;
        if (!walk.cover(t, xs, xe))
            continue;
        int src[4];
        for (int i = 0; i < 4; i++) {
            if (flat) {
                src[i] = t.flatSrc[i];
            } else {
                const int64_t planeRow = roundFixed((t.plane[2 + i] + t.stepY[2 + i] * py) * SCALE);
                src[i] = static_cast<int>(
                    (std::clamp<int64_t>(planeRow >> 16, 0, 255 << 16) + 0x8000) >> 16);
            }
        }
        if (!VALPHA)
            src[3] = 255;
        if (!c.alphaPass[src[3]])
            continue;
        const uint32_t colour = packBytes(src);
        RwUInt8* p = sColour->pixels + (W * static_cast<size_t>(py) + static_cast<size_t>(xs)) * 4;
        const size_t n = static_cast<size_t>(xe - xs) + 1;
        size_t i = 0;
#if defined(__SSE2__)
        const __m128i keep = _mm_set1_epi32(static_cast<int>(c.keep));
        const __m128i fill = _mm_andnot_si128(keep, _mm_set1_epi32(static_cast<int>(colour)));
        for (; i + 4 <= n; i += 4) {
            __m128i* const at = reinterpret_cast<__m128i*>(p + i * 4);
            _mm_storeu_si128(at, _mm_or_si128(fill, _mm_and_si128(keep, _mm_loadu_si128(at))));
        }
#endif
        for (; i < n; i++)
            storePixel(p + i * 4, (colour & ~c.keep) | (loadTexel(p + i * 4) & c.keep));
    }
}

// The whole-triangle routine for the context's states (where chooseSpan has a span).
affineFn chooseAffine(const spanContext& c) {
    if (!c.tex && c.blend == spanContext::BLEND_COPY && !c.zTest && !c.zWrite)
        return c.vertexAlpha ? drawAffineFill<true> : drawAffineFill<false>;
    if (!c.tex)
        return pickAffine<TEX_NONE>(c.blend, c.vertexAlpha);
    return c.linear ? pickAffine<TEX_LINEAR>(c.blend, c.vertexAlpha)
                    : pickAffine<TEX_POINT>(c.blend, c.vertexAlpha);
}

using spanFn = void (*)(const spanContext&, const spanRow&, int, int);

template <int TEX, int BLEND> constexpr spanFn pickSpan(bool vertexAlpha) {
    return vertexAlpha ? drawSpan<TEX, BLEND, true> : drawSpan<TEX, BLEND, false>;
}

template <int TEX> constexpr spanFn pickSpan(int blend, bool vertexAlpha) {
    return blend == spanContext::BLEND_COPY ? pickSpan<TEX, spanContext::BLEND_COPY>(vertexAlpha)
                                            : pickSpan<TEX, spanContext::BLEND_ALPHA>(vertexAlpha);
}

// The specialised span for the context's states, or null when the general path is needed.
spanFn chooseSpan(const spanContext& c) {
    if (c.fog || !(c.allChannels || c.keepAlpha || c.keepColour) || c.blend == spanContext::BLEND_OTHER)
        return nullptr;
    if (!c.tex)
        return pickSpan<TEX_NONE>(c.blend, c.vertexAlpha);
    if (!c.fastWrap)
        return nullptr;
    return c.linear ? pickSpan<TEX_LINEAR>(c.blend, c.vertexAlpha)
                    : pickSpan<TEX_POINT>(c.blend, c.vertexAlpha);
}

// Triangles without perspective under the states the stepped runs do not take (blends other
// than copy and alpha, the adding combine stages, clamped or mirrored texel addressing,
// textures of any size): every pixel's values are found exactly as the per-pixel pipeline
// finds them, so the pixels are the same, but the texel addressing is worked out once a
// column (where u changes only across the screen) and once a row (where v changes only down
// it), the blend's factors are chosen once a triangle, and the alpha compare is a table.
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

// Which blend: the common ones worked out directly, the rest through blendFactor.
enum { EXACT_COPY, EXACT_ALPHA, EXACT_ADD, EXACT_ALPHA_ONLY, EXACT_FACTORS };

// Whether drawExactRows takes the triangle under the context's states (perspective aside).
bool exactRowsFit(const spanContext& c) {
    if (sCounting || c.fog)
        return false;
    auto addressable = [](int mode) {
        return mode == rwTEXTUREADDRESSWRAP || mode == rwTEXTUREADDRESSNATEXTUREADDRESS ||
               mode == rwTEXTUREADDRESSCLAMP || mode == rwTEXTUREADDRESSMIRROR;
    };
    return !c.tex || (addressable(sStates.addressU) && addressable(sStates.addressV));
}

#if defined(__SSE2__)
// The widest texture whose blended row drawExactRows keeps as a line.
constexpr int kExactLine = 4096;

// Pixels xs to xe of a row of drawExactRows whose texels come from one texel row pair (v
// the same along the row), blended first down into line (each texel's column sum, less
// 32768; a point sample is a pair of one row and one texel with weights 256 and 0), whose
// colour is one (src) and which has no depth and one of the direct blends: two pixels at a
// time, the same sums as the pixel loop. The order of the two texel blends does not change
// a sum that is exact until its one rounding. With adding, the adding stages' count times
// their konst (addScale) times the texel replaces the colour.
__attribute__((noinline)) void exactRowSimd(const exactTexel* columns, const int16_t* line,
                                            const int src[4], bool adding, int addScale, int blend,
                                            const bool* alphaPass, bool alphaAll, __m128i keepMask,
                                            RwUInt8* row, int xs, int xe) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i back = _mm_set1_epi32(32768 * 256 + 32768);
    const __m128i full = _mm_set1_epi16(255);
    const __m128i colour = _mm_setr_epi16(static_cast<short>(src[0]), static_cast<short>(src[1]),
                                          static_cast<short>(src[2]), static_cast<short>(src[3]),
                                          static_cast<short>(src[0]), static_cast<short>(src[1]),
                                          static_cast<short>(src[2]), static_cast<short>(src[3]));
    const __m128i scale = _mm_set1_epi32(addScale), most = _mm_set1_epi32(64898);
    const __m128i half32 = _mm_set1_epi32(32768),
                  half16 = _mm_set1_epi16(static_cast<short>(0x8000));
    auto sample = [&](int px) {
        const exactTexel& e = columns[px];
        const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + 4 * e.a));
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + 4 * e.b));
        return _mm_srli_epi32(
            _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), kWeights.column[e.w]), back),
            16);
    };
    for (int px = xs; px <= xe; px += 2) {
        const bool two = px < xe;
        const __m128i texel = _mm_packs_epi32(sample(px), two ? sample(px + 1) : zero);
        __m128i s;
        if (!adding) {
            s = div255(_mm_mullo_epi16(colour, texel));
        } else {
            // min(255, (addScale t + 127) / 255) in 32-bit lanes: from 64 898 on, the
            // quotient is 255 or more, so the product is held there, which 16 bits take.
            auto added = [&](__m128i t32) {
                const __m128i product = _mm_madd_epi16(t32, scale);
                const __m128i over = _mm_cmpgt_epi32(product, most);
                return _mm_sub_epi32(
                    _mm_or_si128(_mm_and_si128(over, most), _mm_andnot_si128(over, product)),
                    half32);
            };
            const __m128i held =
                _mm_add_epi16(_mm_packs_epi32(added(_mm_unpacklo_epi16(texel, zero)),
                                              added(_mm_unpackhi_epi16(texel, zero))),
                              half16);
            s = div255(held);
        }
        RwUInt8* p = row + static_cast<size_t>(px) * 4;
        const __m128i dst = two ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))
                                : _mm_cvtsi32_si128(static_cast<int>(loadTexel(p)));
        const __m128i d = _mm_unpacklo_epi8(dst, zero);
        const __m128i sa = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
        __m128i out;
        switch (blend) {
        case EXACT_COPY:
            out = s;
            break;
        case EXACT_ALPHA:
            out = div255(
                _mm_add_epi16(_mm_mullo_epi16(s, sa), _mm_mullo_epi16(d, _mm_sub_epi16(full, sa))));
            break;
        case EXACT_ADD:
            out = _mm_add_epi16(d, div255(_mm_mullo_epi16(s, sa)));
            break;
        default: // EXACT_ALPHA_ONLY
            out = div255(_mm_mullo_epi16(s, sa));
            break;
        }
        __m128i keep = keepMask;
        if (!alphaAll) {
            const bool pass0 = alphaPass[_mm_extract_epi16(s, 3)];
            const bool pass1 = alphaPass[_mm_extract_epi16(s, 7)];
            keep = _mm_or_si128(keep, _mm_setr_epi32(pass0 ? 0 : -1, pass1 ? 0 : -1, 0, 0));
        }
        const __m128i bytes = _mm_packus_epi16(out, zero);
        const __m128i mixed = _mm_or_si128(_mm_andnot_si128(keep, bytes), _mm_and_si128(keep, dst));
        if (two)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p), mixed);
        else
            storePixel(p, static_cast<uint32_t>(_mm_cvtsi128_si32(mixed)));
    }
}

// Texels from to to of the texel rows a and b of a texture w texels wide blended down by
// weight wb (of b) into line, each sum less 32768 (see exactRowSimd).
inline void exactLine(const RwUInt8* texels, int w, int a, int b, int wb, int from, int to,
                      int16_t* line) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i wA = _mm_set1_epi16(static_cast<short>(256 - wb));
    const __m128i wB = _mm_set1_epi16(static_cast<short>(wb));
    const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
    const RwUInt8* rowA = texels + static_cast<size_t>(a) * w * 4;
    const RwUInt8* rowB = texels + static_cast<size_t>(b) * w * 4;
    int x = from;
    for (; x + 1 <= to; x += 2) {
        const __m128i ta = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rowA + x * 4));
        const __m128i tb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rowB + x * 4));
        const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(ta, zero), wA),
                                          _mm_mullo_epi16(_mm_unpacklo_epi8(tb, zero), wB));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(line + 4 * x), _mm_sub_epi16(sum, bias));
    }
    for (; x <= to; x++)
        for (int i = 0; i < 4; i++)
            line[4 * x + i] =
                static_cast<int16_t>(rowA[x * 4 + i] * (256 - wb) + rowB[x * 4 + i] * wb - 32768);
}
#endif

__attribute__((noinline)) void drawExactRows(const spanContext& c, const triangleRows& t,
                                             const float flat[4], bool flatShade) {
    const RwRaster* tex = c.tex;
    const int texW = tex ? tex->width : 0, texH = tex ? tex->height : 0;
    const RwUInt8* texels = tex ? tex->pixels : nullptr;
    const int modeU = sStates.addressU, modeV = sStates.addressV;
    const bool linear = c.linear;
    const int stages = sStates.addStages;
    const int addScale = stages * sStates.addKonst;
    const bool vertexAlpha = c.vertexAlpha;
    const int srcBlend = sStates.srcBlend, destBlend = sStates.destBlend;
    int blend = EXACT_FACTORS;
    if (srcBlend == rwBLENDONE && destBlend == rwBLENDZERO)
        blend = EXACT_COPY;
    else if (srcBlend == rwBLENDSRCALPHA && destBlend == rwBLENDINVSRCALPHA)
        blend = EXACT_ALPHA;
    else if (srcBlend == rwBLENDSRCALPHA && destBlend == rwBLENDONE)
        blend = EXACT_ADD;
    else if (srcBlend == rwBLENDSRCALPHA && destBlend == rwBLENDZERO)
        blend = EXACT_ALPHA_ONLY;
    const int first = c.first, last = c.last;
    const bool zRead = c.zTest || c.zWrite;
    const size_t W = static_cast<size_t>(sColour->width);
    RwUInt8* const pixels = sColour->pixels;
    float* const zbuf = c.zbuf;

    // u the same down every column: its texels are found once for the triangle.
    const bool columnsOnce = t.stepY[6] == 0.0;
    const bool rowV = t.stepX[7] == 0.0; // v the same along every row
    const bool colourOnce =
        t.stepX[2] == 0.0 && t.stepX[3] == 0.0 && t.stepX[4] == 0.0 && t.stepX[5] == 0.0;
    thread_local std::vector<exactTexel> columns, rowsV;
    if (tex) {
        const size_t n = static_cast<size_t>(t.x1) + 1;
        if (columns.size() < n)
            columns.resize(n);
        if (!rowV && rowsV.size() < n)
            rowsV.resize(n);
    }
    bool columnsFound = false;
    int flatSrc[4] = {toByte(flat[0]), toByte(flat[1]), toByte(flat[2]),
                      vertexAlpha ? toByte(flat[3]) : 255};
#if defined(__SSE2__)
    // Rows the vector loop takes: textured, no depth, a direct blend.
    const bool rowSimd = sSimd && tex && texW <= kExactLine && !zRead && blend != EXACT_FACTORS;
    const bool alphaAll = c.alphaRange && c.alphaLo == 0 && c.alphaHi == 255;
    // The bytes of a pixel pair a row keeps: the channels not written.
    alignas(16) uint8_t keepBytes[16] = {};
    for (int i = 0; i < 8; i++)
        keepBytes[i] = (i % 4 >= first && i % 4 < last) ? 0 : 0xFF;
    const __m128i keepMask = _mm_load_si128(reinterpret_cast<const __m128i*>(keepBytes));
#endif

    rowWalker walk(t);
    for (int py = walk.first; py <= walk.end; py++, walk.next()) {
        int xs, xe;
        if (!walk.cover(t, xs, xe))
            continue;
        double rowVal[9];
        rowValues(t, py, rowVal);
        const double* stepX = t.stepX;
        exactTexel vOnce{0, 0, 0};
        if (tex) {
            if (!columnsOnce || !columnsFound) {
                const int from = columnsOnce ? t.x0 : xs, to = columnsOnce ? t.x1 : xe;
                for (int px = from; px <= to; px++)
                    columns[static_cast<size_t>(px)] = exactAddress(
                        static_cast<float>(rowVal[6] + stepX[6] * px), texW, modeU, linear);
                columnsFound = true;
            }
            if (rowV)
                vOnce = exactAddress(static_cast<float>(rowVal[7] + stepX[7] * xs), texH, modeV,
                                     linear);
            else
                for (int px = xs; px <= xe; px++)
                    rowsV[static_cast<size_t>(px)] = exactAddress(
                        static_cast<float>(rowVal[7] + stepX[7] * px), texH, modeV, linear);
        }
        int rowSrc[4] = {255, 255, 255, 255};
        if (flatShade) {
            std::copy(flatSrc, flatSrc + 4, rowSrc);
        } else if (colourOnce) {
            for (int i = 0; i < 3; i++)
                rowSrc[i] = toByte(static_cast<float>(rowVal[2 + i] + stepX[2 + i] * xs));
            rowSrc[3] = vertexAlpha ? toByte(static_cast<float>(rowVal[5] + stepX[5] * xs)) : 255;
        }
        const size_t rowIndex = W * static_cast<size_t>(py);
#if defined(__SSE2__)
        // The texels the row reads: clamped ones go one way along the row, from its first
        // pixel's to its last's.
        int lineFrom = 0, lineTo = texW - 1;
        if (tex && modeU == rwTEXTUREADDRESSCLAMP) {
            const exactTexel& a = columns[static_cast<size_t>(xs)];
            const exactTexel& b = columns[static_cast<size_t>(xe)];
            lineFrom = std::min(a.a, b.a);
            lineTo = std::max(a.b, b.b);
        }
        if (rowSimd && rowV && (stages > 0 || flatShade || colourOnce) &&
            lineTo - lineFrom < 4 * (xe - xs + 1) + 8) {
            thread_local int16_t sLine[kExactLine * 4];
            exactLine(texels, texW, vOnce.a, vOnce.b, vOnce.w, lineFrom, lineTo, sLine);
            exactRowSimd(columns.data(), sLine, rowSrc, stages > 0, addScale, blend, c.alphaPass,
                         alphaAll, keepMask, pixels + rowIndex * 4, xs, xe);
            continue;
        }
#endif
        for (int px = xs; px <= xe; px++) {
            const size_t index = rowIndex + static_cast<size_t>(px);
            const double k = px;
            float depth = 0.0f;
            if (zRead) {
                const float z = static_cast<float>(rowVal[0] + stepX[0] * k);
                depth = z < 0.0f ? 0.0f : (z > 1.0f ? 1.0f : z);
                if (c.early) {
                    if (c.zTest && !(depth <= zbuf[index]))
                        continue;
                    if (c.zWrite)
                        zbuf[index] = depth;
                }
            }
            int src[4];
            if (stages > 0) {
                src[0] = src[1] = src[2] = src[3] = 255;
            } else if (flatShade || colourOnce) {
                std::copy(rowSrc, rowSrc + 4, src);
            } else {
                for (int i = 0; i < 3; i++)
                    src[i] = toByte(static_cast<float>(rowVal[2 + i] + stepX[2 + i] * k));
                src[3] = vertexAlpha ? toByte(static_cast<float>(rowVal[5] + stepX[5] * k)) : 255;
            }
            if (tex) {
                const exactTexel& cu = columns[static_cast<size_t>(px)];
                const exactTexel& cv = rowV ? vOnce : rowsV[static_cast<size_t>(px)];
                const RwUInt8* rowA = texels + static_cast<size_t>(cv.a) * texW * 4;
                int texel[4];
                if (!linear) {
                    const RwUInt8* p = rowA + static_cast<size_t>(cu.a) * 4;
                    for (int i = 0; i < 4; i++)
                        texel[i] = p[i];
                } else {
                    const RwUInt8* rowB = texels + static_cast<size_t>(cv.b) * texW * 4;
                    const RwUInt8* t00 = rowA + static_cast<size_t>(cu.a) * 4;
                    const RwUInt8* t10 = rowA + static_cast<size_t>(cu.b) * 4;
                    const RwUInt8* t01 = rowB + static_cast<size_t>(cu.a) * 4;
                    const RwUInt8* t11 = rowB + static_cast<size_t>(cu.b) * 4;
                    const int wx = cu.w, wy = cv.w;
                    for (int i = 0; i < 4; i++) {
                        const int top = t00[i] * (256 - wx) + t10[i] * wx;
                        const int bottom = t01[i] * (256 - wx) + t11[i] * wx;
                        texel[i] = (top * (256 - wy) + bottom * wy + 32768) >> 16;
                    }
                }
                if (stages > 0) {
                    for (int i = 0; i < 4; i++)
                        src[i] = std::min(255, (addScale * texel[i] + 127) / 255);
                } else {
                    for (int i = 0; i < 4; i++)
                        src[i] = (src[i] * texel[i] + 127) / 255;
                }
            } else if (stages > 0) {
                for (int i = 0; i < 4; i++)
                    src[i] = std::min(255, (addScale * 255 + 127) / 255);
            }
            if (!c.alphaPass[src[3]])
                continue;
            if (zRead && !c.early) {
                if (c.zTest && !(depth <= zbuf[index]))
                    continue;
                if (c.zWrite)
                    zbuf[index] = depth;
            }
            RwUInt8* p = pixels + index * 4;
            const int sa = src[3];
            switch (blend) {
            case EXACT_COPY:
                for (int i = first; i < last; i++)
                    p[i] = static_cast<RwUInt8>(src[i]);
                break;
            case EXACT_ALPHA:
                for (int i = first; i < last; i++)
                    p[i] = static_cast<RwUInt8>((src[i] * sa + p[i] * (255 - sa) + 127) / 255);
                break;
            case EXACT_ADD:
                // (s sa + d 255 + 127) / 255 is d + (s sa + 127) / 255.
                for (int i = first; i < last; i++)
                    p[i] = static_cast<RwUInt8>(std::min(255, p[i] + (src[i] * sa + 127) / 255));
                break;
            case EXACT_ALPHA_ONLY:
                for (int i = first; i < last; i++)
                    p[i] = static_cast<RwUInt8>((src[i] * sa + 127) / 255);
                break;
            default: {
                const rgba s{{src[0], src[1], src[2], src[3]}};
                const rgba d{{p[0], p[1], p[2], p[3]}};
                for (int i = first; i < last; i++) {
                    const int sf = blendFactor(srcBlend, s, d, i, true);
                    const int df = blendFactor(destBlend, s, d, i, false);
                    p[i] = static_cast<RwUInt8>(clamp255((s.c[i] * sf + d.c[i] * df + 127) / 255));
                }
                break;
            }
            }
        }
    }
}

// The context and the routines for the states drawn with, made again on this thread only
// when something they are made from changes: the states, the depth raster and the
// texture raster (their pixels and sizes too, as a raster may be made again at the same
// address).
struct drawChoice {
    spanContext ctx;
    spanFn span;     // chooseSpan's
    affineFn affine; // chooseAffine's, where span is not null
};

// What else the choice is made from.
struct drawChoiceKey {
    const RwRaster* depth;
    const RwUInt8* depthPixels;
    const RwUInt8* texPixels;
    RwInt32 depthType, depthWidth, depthHeight, width, height, texType, texWidth, texHeight;

    bool operator==(const drawChoiceKey&) const = default;
};

// While a batch of triangles is drawn on this thread, nothing the choice is made from but
// the states can change: once checked at one of its triangles, the choice holds for the rest
// while the states are not written.
enum { CHOICE_FREE, CHOICE_HOLD, CHOICE_HELD };
thread_local int sChoiceHold = CHOICE_FREE;

// The choice last made on this thread, and the states' version it was made at.
thread_local drawChoice tChoice;
thread_local uint64_t tChoiceVersion = 0;

// chooseDrawing's checks past a held choice (a call of its own, so that the held choice's
// test is all that is inlined; the builds for each instruction set are called through the
// choice of build, never inlined). Built for each instruction set like the drawing that calls
// it: the compiler puts no vzeroupper before this call, so from a wide build the baseline
// build's first SSE instruction found the vector registers' upper halves in use and waited
// for the processor to set them aside, which took as long as drawing a small triangle.
#if QV27_WIDE_RUNS
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
__attribute__((noinline))
#endif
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

#if QV27_WIDE_RUNS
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

#if QV27_WIDE_RUNS
// Four 32-bit lanes widened to 64 bits and stored at once.
__attribute__((target("avx2"))) inline void putWide(int64_t* to, __m128i lanes) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_cvtepi32_epi64(lanes));
}
#endif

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
        const __m128d cross = _mm_mul_pd(sideA, _mm_shuffle_pd(sideB, sideB, 1)); // ax by, ay bx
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
#if QV27_WIDE_RUNS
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
    // The attributes are planes through the corners as given: the rounding to 1/16 pixel
    // decides only which pixels are covered. A sliver whose corners as given hold less than
    // half the rounded area (or turn the other way) takes them as rounded.
#if defined(__SSE2__)
    // (ax, ay) and (bx, by): corners 1 and 2 from corner 0
    __m128d sideA = _mm_sub_pd(g[1], g[0]), sideB = _mm_sub_pd(g[2], g[0]);
    const __m128d cross = _mm_mul_pd(sideA, _mm_shuffle_pd(sideB, sideB, 1)); // ax by, ay bx
    double given = _mm_cvtsd_f64(cross) - _mm_cvtsd_f64(_mm_unpackhi_pd(cross, cross));
    if (!(given > area / 512.0)) {
        for (int i = 0; i < 3; i++)
            g[i] = _mm_div_pd(_mm_cvtepi32_pd(xy[i]), _mm_set1_pd(16.0));
        sideA = _mm_sub_pd(g[1], g[0]);
        sideB = _mm_sub_pd(g[2], g[0]);
        given = area / 256.0;
    }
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
#endif
    const double invGiven = 1.0 / given;
    // Attributes are carried multiplied by q (linear on the screen); z and q themselves.
    // The attributes are plain (linear on the screen) without perspective (every q the
    // same), and where the perspective's bend over the whole triangle stays under a
    // sixteenth of a pixel (see below).
    constexpr int N = 9; // z, q, then r g b a u v fog (times q with perspective)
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
#if QV27_WIDE_RUNS
        const bool wide = sWide != WIDE_OFF;
        if (wide) {
            const double hxs = _mm_cvtsd_f64(half),
                         hys = _mm_cvtsd_f64(_mm_unpackhi_pd(half, half));
            if (sWide == WIDE_REGS && perspective)
                planesRegs<true>(t, v, ax, ay, bx, by, hxs, hys, invGiven, fogOn);
            else if (sWide == WIDE_REGS)
                planesRegs<false>(t, v, ax, ay, bx, by, hxs, hys, invGiven, fogOn);
            else if (perspective)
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
    const bool flatShade = sStates.shadeMode == rwSHADEMODEFLAT;
    const drawChoice& choice = chooseDrawing();
    const spanContext& ctx = choice.ctx;
    const bool extras = extrasOn();
    const spanFn span = extras ? nullptr : choice.span;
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
#if QV27_WIDE_RUNS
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
    if (!span && !perspective && exactRowsFit(ctx)) {
        drawExactRows(ctx, t, flat, flatShade);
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

// rasteriseBody's triangle. (Built for the processor's widest instruction set too, chosen once
// at start: the same operations in the same order, in fewer instructions and registers to
// spare; no multiply and add is fused.)
#if QV27_WIDE_RUNS
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#endif
void rasterise(const hostRenderVertex& a, const hostRenderVertex& b0, const hostRenderVertex& c0,
               const float flat[4], int firstRow = 0, int lastRow = INT32_MAX) {
    rasteriseBody(a, b0, c0, flat, firstRow, lastRow);
}

bool targetReady() {
    return sColour && sColour->pixels && sColour->cType != rwRASTERTYPEZBUFFER &&
           sColour->width > 0 && sColour->height > 0;
}

} // namespace

hostRenderStates& hostRenderGetStates() {
    return sKit;
}

namespace {

hostRenderStates defaultStates() {
    hostRenderStates s{};
    s.textureRaster = nullptr;
    s.addressU = s.addressV = rwTEXTUREADDRESSWRAP;
    s.zTest = 1;
    s.zWrite = 1;
    s.shadeMode = rwSHADEMODEGOURAUD;
    s.filter = rwFILTERLINEAR;
    s.srcBlend = rwBLENDSRCALPHA;
    s.destBlend = rwBLENDINVSRCALPHA;
    s.vertexAlpha = 0;
    s.borderColor = 0xff000000u;
    s.fogEnable = 0;
    s.fogColor = 0;
    s.fogType = rwFOGTYPELINEAR;
    s.fogDensity = 1.0f;
    s.cullMode = rwCULLMODECULLNONE;
    // Fully transparent pixels are dropped unless a drawing asks otherwise.
    s.alphaTestFunction = rwALPHATESTFUNCTIONGREATER;
    s.alphaTestRef = 0;
    s.alphaCompare = {GX_GREATER, 0, GX_AOP_AND, GX_ALWAYS, 0};
    s.zCompBeforeTexture = 1;
    s.colorUpdate = 1;
    s.alphaUpdate = 1;
    s.addStages = 0;
    s.addKonst = 0;
    return s;
}

} // namespace

void hostRenderResetStates() {
    hostRenderTilesFlush();
    sKit = defaultStates();
    sColour = sDepth = nullptr;
    sCounting = false;
    sPassed = 0;
}

RwRaster* hostRenderGetTarget() {
    return targetReady() ? sColour : nullptr;
}

void hostRenderSetTarget(RwRaster* colour, RwRaster* depth, float fogStart, float fogEnd) {
    // Recorded triangles draw into the target, with the fog range, they were recorded for.
    if (colour != sColour || depth != sDepth || fogStart != sFogStart || fogEnd != sFogEnd)
        hostRenderTilesFlush();
    sColour = colour;
    sDepth = depth;
    sFogStart = fogStart;
    sFogEnd = fogEnd;
}

bool hostRenderHasTarget() {
    return targetReady();
}

void hostRenderFlush() {
    hostRenderTilesFlush();
}

void hostRenderUseStates(const hostRenderStates& states) {
    sStates = states;
    sStatesVersion++;
}

void hostRenderDrawRows(const hostRenderVertex& a, const hostRenderVertex& b,
                        const hostRenderVertex& c, const float flat[4], int firstRow, int lastRow) {
    if (targetReady())
        rasterise(a, b, c, flat, firstRow, lastRow);
}

void hostRenderHoldChoice(bool hold) {
    sChoiceHold = hold ? CHOICE_HOLD : CHOICE_FREE;
}

bool hostRenderClearLater(const RwRGBA* colour, const RwRaster* depth) {
    if (!hostRenderTilesRecording() || sCounting || !targetReady())
        return false;
    if (depth && (depth != sDepth || depth->width != sColour->width ||
                  depth->height != sColour->height))
        return false;
    uint32_t bytes = 0;
    if (colour)
        std::memcpy(&bytes, colour, sizeof bytes);
    hostRenderTilesClear(colour != nullptr, bytes, depth != nullptr, sColour->width,
                         sColour->height);
    return true;
}

void hostRenderClearRows(bool colour, uint32_t bytes, bool depth, int firstRow, int lastRow) {
    if (!targetReady())
        return;
    const size_t width = static_cast<size_t>(sColour->width);
    const size_t from = static_cast<size_t>(firstRow) * width;
    const size_t count = static_cast<size_t>(lastRow - firstRow + 1) * width;
    if (colour)
        std::fill_n(reinterpret_cast<uint32_t*>(sColour->pixels) + from, count, bytes);
    if (depth && sDepth && sDepth->pixels)
        std::fill_n(reinterpret_cast<float*>(sDepth->pixels) + from, count, 1.0f);
}

namespace {

// A triangle inside the guard band: recorded for the bands to draw, or drawn now. Counted
// pixels are drawn now, on the console thread, so the counter needs no sharing.
void submit(const hostRenderVertex& a, const hostRenderVertex& b, const hostRenderVertex& c,
            const float flat[4]) {
    if (hostRenderTilesRecording() && !sCounting) {
        hostRenderTilesAdd(sKit, a, b, c, flat, sColour->height);
        return;
    }
    takeKitStates();
    rasterise(a, b, c, flat);
}

} // namespace

namespace {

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

// A batch's triangles drawn now on this thread, as hostRenderTriangles takes them: those inside
// the guard band through rasteriseBody in this one function, the others checked one by one.
// (Built for the processor's widest instruction set too, as rasterise is.)
#if QV27_WIDE_RUNS
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#endif
void drawBatch(const hostRenderStates& kit, const hostRenderVertex* verts, const RwUInt8* fits,
               const RwUInt32* indices, size_t count, const float* tint) {
    eachBatchTriangle(
        kit, verts, fits, indices, count, tint, submit,
        [](const hostRenderVertex& a, const hostRenderVertex& b, const hostRenderVertex& c,
           const float flat[4])
            __attribute__((always_inline)) { rasteriseBody(a, b, c, flat, 0, INT32_MAX); });
}

} // namespace

void hostRenderTriangle(const hostRenderVertex& v0, const hostRenderVertex& v1,
                        const hostRenderVertex& v2) {
    checkTriangle(sKit, v0, v1, v2, submit);
}

hostRenderGuard hostRenderGetGuard() {
    if (!targetReady())
        return {0.0f, -1.0f, -1.0f};
    return {-GUARD_BAND, static_cast<float>(sColour->width) + GUARD_BAND,
            static_cast<float>(sColour->height) + GUARD_BAND};
}

void hostRenderTriangles(const hostRenderVertex* verts, const RwUInt8* fits,
                         const RwUInt32* indices, size_t count, const float* tint) {
    if (count == 0 || !targetReady())
        return;
    // What submit decides for each triangle holds for them all: nothing drawn here changes
    // the kit's states, the thread count or the counter.
    const bool record = hostRenderTilesRecording() && !sCounting;
    const hostRenderStates& kit = sKit;
    const int height = sColour->height;
    if (!record) {
        takeKitStates();
        sChoiceHold = CHOICE_HOLD; // only rasterise runs here until the batch is done
        drawBatch(kit, verts, fits, indices, count, tint);
        sChoiceHold = CHOICE_FREE;
        return;
    }
    eachBatchTriangle(kit, verts, fits, indices, count, tint, submit,
                      [&](const hostRenderVertex& a, const hostRenderVertex& b,
                          const hostRenderVertex& c,
                          const float flat[4]) { hostRenderTilesAdd(kit, a, b, c, flat, height); });
}

void hostRenderOutputStates(hostRenderOutput& out, const hostRenderStates& states) {
    if (out.states.empty() || std::memcmp(&out.states.back(), &states, sizeof states) != 0)
        out.states.push_back(states);
}

namespace {

// A vertex copied in a few wide moves (the compiler's own copy of its eleven floats is a
// string move, slow to start, and the jobs copy three a triangle).
inline void copyVertex(hostRenderVertex& to, const hostRenderVertex& from) {
#if defined(__SSE2__)
    static_assert(sizeof(hostRenderVertex) == 44);
    const auto* f = reinterpret_cast<const float*>(&from);
    auto* t = reinterpret_cast<float*>(&to);
    const __m128 lo = _mm_loadu_ps(f), mid = _mm_loadu_ps(f + 4), hi = _mm_loadu_ps(f + 7);
    _mm_storeu_ps(t, lo);
    _mm_storeu_ps(t + 4, mid);
    _mm_storeu_ps(t + 7, hi);
#else
    to = from;
#endif
}

} // namespace

void hostRenderTriangleTo(hostRenderOutput& out, const hostRenderVertex& v0,
                          const hostRenderVertex& v1, const hostRenderVertex& v2) {
    if (out.states.empty())
        return;
    checkTriangle(out.states.back(), v0, v1, v2,
                  [&](const hostRenderVertex& a, const hostRenderVertex& b,
                      const hostRenderVertex& c, const float flat[4]) {
                      hostRenderOutput::item& t = out.items.emplace_back();
                      t.states = static_cast<uint32_t>(out.states.size() - 1);
                      copyVertex(t.v[0], a);
                      copyVertex(t.v[1], b);
                      copyVertex(t.v[2], c);
                      std::memcpy(t.flat, flat, sizeof t.flat);
                  });
}

void hostRenderTrianglesTo(hostRenderOutput& out, const hostRenderVertex* verts,
                           const RwUInt8* fits, const RwUInt32* indices, size_t count,
                           const float* tint) {
    if (count == 0 || out.states.empty() || !targetReady())
        return;
    const hostRenderStates& kit = out.states.back();
    const uint32_t states = static_cast<uint32_t>(out.states.size() - 1);
    auto add = [&](const hostRenderVertex& a, const hostRenderVertex& b, const hostRenderVertex& c,
                   const float flat[4]) {
        hostRenderOutput::item& t = out.items.emplace_back();
        t.states = states;
        copyVertex(t.v[0], a);
        copyVertex(t.v[1], b);
        copyVertex(t.v[2], c);
        std::memcpy(t.flat, flat, sizeof t.flat);
    };
    // As hostRenderTriangles takes them, each triangle ending as hostRenderTriangleTo would
    // leave it.
    eachBatchTriangle(kit, verts, fits, indices, count, tint, add, add);
}

bool hostRenderCounting() {
    return sCounting;
}

void hostRenderLine(const hostRenderVertex& v0, const hostRenderVertex& v1) {
    if (!targetReady() || !finite(v0) || !finite(v1))
        return;
    // Lines are drawn now, after what was recorded before them.
    hostRenderTilesFlush();
    takeKitStates();
    const float W = static_cast<float>(sColour->width), H = static_cast<float>(sColour->height);
    // Only the part of the line over the target is stepped along.
    float t0 = 0.0f, t1 = 1.0f;
    float dx = v1.x - v0.x, dy = v1.y - v0.y;
    const float p[4] = {-dx, dx, -dy, dy};
    const float q[4] = {v0.x + 1.0f, W + 1.0f - v0.x, v0.y + 1.0f, H + 1.0f - v0.y};
    for (int i = 0; i < 4; i++) {
        if (p[i] == 0.0f) {
            if (q[i] < 0.0f)
                return;
            continue;
        }
        float r = q[i] / p[i];
        if (p[i] < 0.0f)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
    }
    if (t0 > t1)
        return;
    hostRenderVertex a = lerpScreen(v0, v1, t0), b = lerpScreen(v0, v1, t1);
    if (!finite(a) || !finite(b))
        return;
    float len = std::min(std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y)), W + H + 4.0f);
    int steps = static_cast<int>(std::ceil(len));
    if (steps < 1)
        steps = 1;
    const float flat[4] = {v0.r, v0.g, v0.b, v0.a};
    for (int i = 0; i <= steps; i++) {
        hostRenderVertex s = lerpScreen(a, b, static_cast<float>(i) / static_cast<float>(steps));
        if (!(s.x >= 0.0f && s.x < W && s.y >= 0.0f && s.y < H))
            continue;
        int px = static_cast<int>(s.x), py = static_cast<int>(s.y);
        const float colour[4] = {s.r, s.g, s.b, s.a};
        shadePixel(px, py, s.z, sKit.shadeMode == rwSHADEMODEFLAT ? flat : colour, s.u, s.v,
                   s.fogDistance);
    }
}

void hostRenderPoint(const hostRenderVertex& v) {
    if (!targetReady() || !finite(v))
        return;
    hostRenderTilesFlush();
    takeKitStates();
    float fx = std::floor(v.x), fy = std::floor(v.y);
    if (fx < 0.0f || fy < 0.0f || fx >= static_cast<float>(sColour->width) ||
        fy >= static_cast<float>(sColour->height))
        return;
    const float colour[4] = {v.r, v.g, v.b, v.a};
    shadePixel(static_cast<int>(fx), static_cast<int>(fy), v.z, colour, v.u, v.v, v.fogDistance);
}

// ---------------------------------------------------------------------------------------
// Render states.

namespace {

RwInt32 asInt(void* value) {
    return static_cast<RwInt32>(reinterpret_cast<intptr_t>(value));
}

GXDrawSyncCallback sDrawSync = nullptr;

void applyAlphaTest() {
    // The kit's alpha test is one comparison; the second term always passes.
    RwInt32 f = sKit.alphaTestFunction;
    GXCompare comp = (f >= rwALPHATESTFUNCTIONNEVER && f <= rwALPHATESTFUNCTIONALWAYS)
                         ? static_cast<GXCompare>(f - 1)
                         : GX_ALWAYS;
    sKit.alphaCompare = {comp, static_cast<RwUInt8>(sKit.alphaTestRef & 0xff), GX_AOP_AND,
                         GX_ALWAYS, 0};
}

} // namespace

RwBool RwRenderStateSet(RwRenderState state, void* value) {
    RwInt32 v = asInt(value);
    switch (state) {
    case rwRENDERSTATETEXTURERASTER:
        sKit.textureRaster = static_cast<RwRaster*>(value);
        return 1;
    case rwRENDERSTATETEXTUREADDRESS:
        sKit.addressU = sKit.addressV = v;
        return 1;
    case rwRENDERSTATETEXTUREADDRESSU:
        sKit.addressU = v;
        return 1;
    case rwRENDERSTATETEXTUREADDRESSV:
        sKit.addressV = v;
        return 1;
    case rwRENDERSTATETEXTUREPERSPECTIVE:
        return 1;
    case rwRENDERSTATEZTESTENABLE:
        sKit.zTest = v != 0;
        return 1;
    case rwRENDERSTATESHADEMODE:
        sKit.shadeMode = v;
        return 1;
    case rwRENDERSTATEZWRITEENABLE:
        sKit.zWrite = v != 0;
        return 1;
    case rwRENDERSTATETEXTUREFILTER:
        sKit.filter = v;
        return 1;
    case rwRENDERSTATESRCBLEND:
        sKit.srcBlend = v;
        return 1;
    case rwRENDERSTATEDESTBLEND:
        sKit.destBlend = v;
        return 1;
    case rwRENDERSTATEVERTEXALPHAENABLE:
        sKit.vertexAlpha = v != 0;
        return 1;
    case rwRENDERSTATEBORDERCOLOR:
        sKit.borderColor = static_cast<RwUInt32>(reinterpret_cast<uintptr_t>(value));
        return 1;
    case rwRENDERSTATEFOGENABLE:
        sKit.fogEnable = v != 0;
        return 1;
    case rwRENDERSTATEFOGCOLOR:
        sKit.fogColor = static_cast<RwUInt32>(reinterpret_cast<uintptr_t>(value));
        return 1;
    case rwRENDERSTATEFOGTYPE:
        sKit.fogType = v;
        return 1;
    case rwRENDERSTATEFOGDENSITY:
        if (value)
            sKit.fogDensity = *static_cast<const RwReal*>(value);
        return 1;
    case rwRENDERSTATECULLMODE:
        sKit.cullMode = v;
        return 1;
    case rwRENDERSTATEALPHATESTFUNCTION:
        sKit.alphaTestFunction = v;
        applyAlphaTest();
        return 1;
    case rwRENDERSTATEALPHATESTFUNCTIONREF:
        sKit.alphaTestRef = v;
        applyAlphaTest();
        return 1;
    default:
        return 0;
    }
}

RwBool RwRenderStateGet(RwRenderState state, void* value) {
    if (!value)
        return 0;
    RwInt32 v;
    switch (state) {
    case rwRENDERSTATETEXTURERASTER:
        *static_cast<RwRaster**>(value) = sKit.textureRaster;
        return 1;
    case rwRENDERSTATEBORDERCOLOR:
        *static_cast<RwUInt32*>(value) = sKit.borderColor;
        return 1;
    case rwRENDERSTATEFOGCOLOR:
        *static_cast<RwUInt32*>(value) = sKit.fogColor;
        return 1;
    case rwRENDERSTATEFOGDENSITY:
        *static_cast<RwReal*>(value) = sKit.fogDensity;
        return 1;
    case rwRENDERSTATETEXTUREADDRESS:
    case rwRENDERSTATETEXTUREADDRESSU:
        v = sKit.addressU;
        break;
    case rwRENDERSTATETEXTUREADDRESSV:
        v = sKit.addressV;
        break;
    case rwRENDERSTATETEXTUREPERSPECTIVE:
        v = 1;
        break;
    case rwRENDERSTATEZTESTENABLE:
        v = sKit.zTest;
        break;
    case rwRENDERSTATESHADEMODE:
        v = sKit.shadeMode;
        break;
    case rwRENDERSTATEZWRITEENABLE:
        v = sKit.zWrite;
        break;
    case rwRENDERSTATETEXTUREFILTER:
        v = sKit.filter;
        break;
    case rwRENDERSTATESRCBLEND:
        v = sKit.srcBlend;
        break;
    case rwRENDERSTATEDESTBLEND:
        v = sKit.destBlend;
        break;
    case rwRENDERSTATEVERTEXALPHAENABLE:
        v = sKit.vertexAlpha;
        break;
    case rwRENDERSTATEFOGENABLE:
        v = sKit.fogEnable;
        break;
    case rwRENDERSTATEFOGTYPE:
        v = sKit.fogType;
        break;
    case rwRENDERSTATECULLMODE:
        v = sKit.cullMode;
        break;
    case rwRENDERSTATEALPHATESTFUNCTION:
        v = sKit.alphaTestFunction;
        break;
    case rwRENDERSTATEALPHATESTFUNCTIONREF:
        v = sKit.alphaTestRef;
        break;
    default:
        return 0;
    }
    *static_cast<RwInt32*>(value) = v;
    return 1;
}

void GXSetAlphaCompare(GXCompare comp0, RwUInt8 ref0, GXAlphaOp op, GXCompare comp1, RwUInt8 ref1) {
    sKit.alphaCompare = {comp0, ref0, op, comp1, ref1};
}

void GXSetZCompLoc(RwBool beforeTexture) {
    sKit.zCompBeforeTexture = beforeTexture != 0;
}

void RwGameCubeSetAlphaCompare(RwInt32 comp0, RwInt32 ref0, RwInt32 op, RwInt32 comp1,
                               RwInt32 ref1) {
    GXSetAlphaCompare(static_cast<GXCompare>(comp0), static_cast<RwUInt8>(ref0 & 0xff),
                      static_cast<GXAlphaOp>(op), static_cast<GXCompare>(comp1),
                      static_cast<RwUInt8>(ref1 & 0xff));
}

void _rwDlRenderStateSetZCompLoc(RwBool beforeTexture) {
    GXSetZCompLoc(beforeTexture);
}

hostGXAlphaCompare hostGXGetAlphaCompare() {
    return sKit.alphaCompare;
}

RwBool hostGXGetZCompLoc() {
    return sKit.zCompBeforeTexture;
}

void GXSetColorUpdate(RwBool enable) {
    sKit.colorUpdate = enable != 0;
}

void GXSetAlphaUpdate(RwBool enable) {
    sKit.alphaUpdate = enable != 0;
}

void GXSetMisc(RwUInt32, RwUInt32) {}

void GXDrawDone() {}

void GXFlush() {}

GXDrawSyncCallback GXSetDrawSyncCallback(GXDrawSyncCallback callback) {
    GXDrawSyncCallback old = sDrawSync;
    sDrawSync = callback;
    return old;
}

// ---------------------------------------------------------------------------------------
// Frame-buffer copies, texel memory as textures, combine stages, counters and tokens.

namespace {

struct copySettings {
    int left, top, width, height; // source
    int dstWidth, dstHeight;
    RwUInt32 format;
    bool halve;
};
copySettings sCopy = {0, 0, 0, 0, 0, 0, GX_TF_RGBA8, false};
RwUInt16 sDrawSyncToken = 0;
RwUInt16 sKitToken = 0;
constexpr RwUInt32 KIT_TOKENS = 57344;

// The pixel at (x, y) of the frame buffer; transparent black outside it.
rgba framePixel(int x, int y) {
    if (x < 0 || y < 0 || x >= sColour->width || y >= sColour->height)
        return {{0, 0, 0, 0}};
    const RwUInt8* p = sColour->pixels + (static_cast<size_t>(y) * sColour->width + x) * 4;
    return {{p[0], p[1], p[2], p[3]}};
}

} // namespace

void GXSetTexCopySrc(RwUInt16 left, RwUInt16 top, RwUInt16 width, RwUInt16 height) {
    sCopy.left = left;
    sCopy.top = top;
    sCopy.width = width;
    sCopy.height = height;
}

void GXSetTexCopyDst(RwUInt16 width, RwUInt16 height, RwUInt32 format, RwBool halve) {
    sCopy.dstWidth = width;
    sCopy.dstHeight = height;
    sCopy.format = format;
    sCopy.halve = halve != 0;
}

void GXCopyTex(void* dest, RwBool) {
    if (!dest || !targetReady() || sCopy.format != GX_TF_RGBA8)
        return;
    // The copy reads the picture drawn so far and may write texels recorded triangles read.
    hostRenderTilesFlush();
    RwUInt8* out = static_cast<RwUInt8*>(dest);
    const int step = sCopy.halve ? 2 : 1;
    const int w = std::min(sCopy.dstWidth, sCopy.width / step);
    const int h = std::min(sCopy.dstHeight, sCopy.height / step);
    if (w > 0 && h > 0 && sCopy.left + w * step <= sColour->width &&
        sCopy.top + h * step <= sColour->height) {
        // Inside the frame buffer: whole rows at a time.
        const size_t frameRow = static_cast<size_t>(sColour->width) * 4;
        for (int y = 0; y < h; y++) {
            const RwUInt8* from = sColour->pixels +
                                  static_cast<size_t>(sCopy.top + y * step) * frameRow +
                                  static_cast<size_t>(sCopy.left) * 4;
            RwUInt8* to = out + static_cast<size_t>(y) * sCopy.dstWidth * 4;
            if (!sCopy.halve) {
                std::memcpy(to, from, static_cast<size_t>(w) * 4);
                continue;
            }
            int x = 0;
#if defined(__SSE2__)
            // Two texels from four pixels of each of two rows: (a + b + c + d + 2) / 4.
            const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
            for (; x + 2 <= w; x += 2) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x * 8));
                const __m128i b =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + frameRow + x * 8));
                const __m128i lo =
                    _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
                const __m128i hi =
                    _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
                const __m128i sum =
                    _mm_add_epi16(_mm_unpacklo_epi64(lo, hi), _mm_unpackhi_epi64(lo, hi));
                const __m128i avg = _mm_srli_epi16(_mm_add_epi16(sum, two), 2);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(to + x * 4),
                                 _mm_packus_epi16(avg, zero));
            }
#endif
            for (; x < w; x++)
                for (int i = 0; i < 4; i++)
                    to[x * 4 + i] = static_cast<RwUInt8>((from[x * 8 + i] + from[x * 8 + 4 + i] +
                                                          from[frameRow + x * 8 + i] +
                                                          from[frameRow + x * 8 + 4 + i] + 2) /
                                                         4);
        }
        return;
    }
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            const int sx = sCopy.left + x * step, sy = sCopy.top + y * step;
            rgba c = framePixel(sx, sy);
            if (sCopy.halve) {
                const rgba b = framePixel(sx + 1, sy), d = framePixel(sx, sy + 1),
                           e = framePixel(sx + 1, sy + 1);
                for (int i = 0; i < 4; i++)
                    c.c[i] = (c.c[i] + b.c[i] + d.c[i] + e.c[i] + 2) / 4;
            }
            RwUInt8* p = out + (static_cast<size_t>(y) * sCopy.dstWidth + x) * 4;
            for (int i = 0; i < 4; i++)
                p[i] = static_cast<RwUInt8>(c.c[i]);
        }
    }
}

void GXInitTexObj(GXTexObj* obj, void* image, RwUInt16 width, RwUInt16 height, RwUInt32 format) {
    static_assert(sizeof(RwRaster) <= sizeof(GXTexObj::own));
    RwRaster* r = reinterpret_cast<RwRaster*>(obj->own);
    *r = RwRaster{};
    const bool usable = image != nullptr && format == GX_TF_RGBA8;
    r->width = usable ? width : 0;
    r->height = usable ? height : 0;
    r->depth = 32;
    r->stride = r->width * 4;
    r->cType = rwRASTERTYPETEXTURE;
    r->cFormat = static_cast<RwUInt8>(rwRASTERFORMAT8888 >> 8);
    r->cFlags = static_cast<RwUInt8>(rwRASTERDONTALLOCATE);
    r->pixels = usable ? static_cast<RwUInt8*>(image) : nullptr;
    r->gcnFormat = format;
    r->hasAlpha = 1;
    obj->raster = r;
}

void GXLoadTexObj(GXTexObj* obj) {
    sKit.textureRaster = obj ? obj->raster : nullptr;
}

void GXSetAddStages(RwInt32 stages, RwUInt8 konst) {
    sKit.addStages = std::clamp(stages, 0, 5);
    sKit.addKonst = konst;
}

void GXClearPixMetric() {
    hostRenderTilesFlush();
    sPassed = 0;
    sCounting = true;
}

void GXReadPixMetric(RwUInt32* topIn, RwUInt32* topOut, RwUInt32* bottomIn, RwUInt32* bottomOut,
                     RwUInt32* clearIn, RwUInt32* copyClocks) {
    for (RwUInt32* c : {topIn, topOut, bottomIn, bottomOut})
        if (c)
            *c = sPassed;
    if (clearIn)
        *clearIn = 0;
    if (copyClocks)
        *copyClocks = 0;
    sCounting = false;
}

void GXSetDrawSync(RwUInt16 token) {
    sDrawSyncToken = token;
    if (sDrawSync)
        sDrawSync(token);
}

RwUInt16 GXReadDrawSync() {
    return sDrawSyncToken;
}

RwUInt16 _rwDlTokenSet() {
    sKitToken = static_cast<RwUInt16>((sKitToken + 1u) % KIT_TOKENS);
    GXSetDrawSync(sKitToken);
    return sKitToken;
}

RwBool _rwDlTokenQueryDone(RwUInt16 token) {
    // Tokens pass in order: one placed at or before the last one passed is done.
    const RwUInt32 behind = (sDrawSyncToken + KIT_TOKENS - token) % KIT_TOKENS;
    return token < KIT_TOKENS && behind < KIT_TOKENS / 2;
}

void hostRenderSetVectorRuns(bool on) {
    hostRenderTilesFlush();
    sSimd = on;
}

void hostRenderSetWideRuns(int widest) {
    hostRenderTilesFlush();
#if QV27_WIDE_RUNS
    sWide = std::clamp(std::min(widest, wideRunsAvailable()), 0, 2);
#else
    (void)widest;
#endif
}
