// The renderer's public calls and its states (see hostRenderDraw.h for the units that draw).
#include "host/gfx/hostRender.h"

#include "host/gfx/hostRenderDraw.h"
#include "host/gfx/hostRenderFullQuad.h"
#include "host/gfx/hostRenderQuads.h"
#include "host/gfx/hostRenderRows.h"
#include "host/gfx/hostRenderTiles.h"
#include "host/gfx/hostGxCopy16.h"
#include "host/os/hostOS.h"

#include <vector>

using namespace hostRenderDraw;

namespace hostRenderDraw {

thread_local constinit hostRenderStates sStates{};
thread_local constinit uint64_t sStatesVersion = 0;
RwRaster* sColour = nullptr;
RwRaster* sDepth = nullptr;
float sFogStart = 0.0f;
float sFogEnd = 1.0f;
bool sSimd = true;
bool sCounting = false;
RwUInt32 sPassed = 0;
thread_local constinit int sChoiceHold = CHOICE_FREE;
#if defined(__SSE2__)
const weightTables kWeights;
#endif

} // namespace hostRenderDraw

namespace {

#if QV27_WIDE_RUNS
// Whether the processor has the whole x86-64-v4 level. clang's __builtin_cpu_supports (14, as
// Debian 12 has it) knows no level names, only single features: under clang the level's
// AVX-512 parts and the x86-64-v3 features they build on are asked for one by one.
bool levelV4() {
#if defined(__clang__)
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
           __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512vl");
#else
    return __builtin_cpu_supports("x86-64-v4");
#endif
}

// The widest runs the processor can take, and the build of the triangle set-up for it: the
// builds use the 512-bit instruction set only where it has the whole x86-64-v4 level.
int wideRunsAvailable() {
    __builtin_cpu_init(); // it may run before the runtime's own start-up has
    if (levelV4())
        return WIDE_REGS;
    return __builtin_cpu_supports("avx2") ? WIDE_256 : WIDE_OFF;
}

// Whether the processor has the 512-bit byte compress besides the x86-64-v4 level.
bool byteLanesAvailable() {
    __builtin_cpu_init();
    return levelV4() && __builtin_cpu_supports("avx512vbmi2");
}

// The tables of the runs for a choice of hostRenderSetWideRuns, for each texture filter and
// blend.
void useWideRuns(int wide) {
    static constexpr const wideRuns* kRuns[2][3][2] = {
        {{&kWide256NoneCopy, &kWide256NoneAlpha},
         {&kWide256PointCopy, &kWide256PointAlpha},
         {&kWide256LinearCopy, &kWide256LinearAlpha}},
        {{&kWideRegsNoneCopy, &kWideRegsNoneAlpha},
         {&kWideRegsPointCopy, &kWideRegsPointAlpha},
         {&kWideRegsLinearCopy, &kWideRegsLinearAlpha}}};
    sWide = wide;
    sExactWide = wide == WIDE_OFF ? nullptr : wide == WIDE_REGS ? &kWideRegsExact : &kWide256Exact;
    for (int tex = 0; tex < 3; tex++)
        for (int blend = 0; blend < 2; blend++)
            sWideRuns[tex][blend] =
                wide == WIDE_OFF ? nullptr : kRuns[wide == WIDE_REGS][tex][blend];
}
#endif

const rasterFns* chooseRaster() {
#if QV27_WIDE_RUNS
    switch (wideRunsAvailable()) {
    case WIDE_REGS:
        return &kRasterRegs;
    case WIDE_256:
        return &kRasterWide;
    }
#endif
    return &kRasterBase;
}

// The build of the triangle set-up for this processor, chosen once at start.
const rasterFns* const sRaster = chooseRaster();

// The same processor's drawing of a band's recorded triangles.
rowsFn chooseRows() {
#if QV27_WIDE_RUNS
    switch (wideRunsAvailable()) {
    case WIDE_REGS:
        return kRasterRegsRows;
    case WIDE_256:
        return kRasterWideRows;
    }
#endif
    return kRasterBaseRows;
}
const rowsFn sRows = chooseRows();

hostRenderStates defaultStates();

// The states the kit's calls set, whichever console thread makes them.
hostRenderStates sKit = defaultStates();

// This thread draws with the kit's states from now on: they are copied only when they differ
// from those it holds.
void takeKitStates() {
    if (sameStates(sStates, sKit))
        return;
    std::memcpy(static_cast<void*>(&sStates), &sKit, sizeof sStates);
    sStatesVersion++;
}

void rasterise(const hostRenderVertex& a, const hostRenderVertex& b, const hostRenderVertex& c,
               const float flat[4], int firstRow = 0, int lastRow = INT32_MAX) {
    sRaster->rasterise(a, b, c, flat, firstRow, lastRow);
}

} // namespace

namespace hostRenderDraw {
int sWide = WIDE_OFF;
bool sByteLanes = false;
const wideRuns* sWideRuns[3][2] = {};
const exactWideRuns* sExactWide = nullptr;
} // namespace hostRenderDraw

namespace {
#if QV27_WIDE_RUNS
// The widest runs the processor can take, from the start.
[[maybe_unused]] const bool sWideChosen = (useWideRuns(wideRunsAvailable()), true);
[[maybe_unused]] const bool sByteLanesChosen = (sByteLanes = byteLanesAvailable(), true);
#endif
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
    hostRenderQuadForget();
    sKit = defaultStates();
    sColour = sDepth = nullptr;
    sCounting = false;
    sPassed = 0;
}

RwRaster* hostRenderGetTarget() {
    return targetReady() ? sColour : nullptr;
}

RwRaster* hostRenderGetDepthTarget() {
    return targetReady() && depthBuffer() ? sDepth : nullptr;
}

void hostRenderSetTarget(RwRaster* colour, RwRaster* depth, float fogStart, float fogEnd) {
    hostRenderQuadChainEnd();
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

void hostRenderDrawRowsBatch(const hostRenderVertex* verts, const float (*flats)[4],
                             const int32_t* firstRows, const int32_t* lastRows, size_t count) {
    if (count != 0 && targetReady())
        sRows(verts, flats, firstRows, lastRows, count);
}

void hostRenderHoldChoice(bool hold) {
    sChoiceHold = hold ? CHOICE_HOLD : CHOICE_FREE;
}

bool hostRenderClearLater(const RwRGBA* colour, const RwRaster* depth) {
    hostRenderQuadChainEnd();
    if (!hostRenderTilesRecording() || sCounting || !targetReady())
        return false;
    if (depth &&
        (depth != sDepth || depth->width != sColour->width || depth->height != sColour->height))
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

// -nodraw (or a frame -drawlead= leaves out): no triangle is drawn, but pixels are still
// counted for whoever asks how many passed.
bool skipDrawing() {
    return hostSkipsDrawing() && !sCounting;
}

// A triangle inside the guard band: recorded for the bands to draw, or drawn now. Counted
// pixels are drawn now, on the console thread, so the counter needs no sharing.
void submit(const hostRenderVertex& a, const hostRenderVertex& b, const hostRenderVertex& c,
            const float flat[4]) {
    if (skipDrawing())
        return;
    if (hostRenderTilesRecording() && !sCounting) {
        hostRenderTilesAdd(sKit, a, b, c, flat, sColour->height);
        return;
    }
    takeKitStates();
    rasterise(a, b, c, flat);
}

} // namespace

void hostRenderTriangle(const hostRenderVertex& v0, const hostRenderVertex& v1,
                        const hostRenderVertex& v2) {
    hostRenderQuadChainEnd();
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
    hostRenderQuadChainEnd();
    if (count == 0 || !targetReady() || skipDrawing())
        return;
    // What submit decides for each triangle holds for them all: nothing drawn here changes
    // the kit's states, the thread count or the counter.
    const bool record = hostRenderTilesRecording() && !sCounting;
    const hostRenderStates& kit = sKit;
    const int height = sColour->height;
    if (!record) {
        takeKitStates();
        sChoiceHold = CHOICE_HOLD; // only rasterise runs here until the batch is done
        drawExactRowsHold(true);   // (the batch's glow halves drawn in pairs)
        sRaster->drawBatch(kit, verts, fits, indices, count, tint, submit);
        drawExactRowsHold(false);
        sChoiceHold = CHOICE_FREE;
        return;
    }
    eachBatchTriangle(kit, verts, fits, indices, count, tint, submit,
                      [&](const hostRenderVertex& a, const hostRenderVertex& b,
                          const hostRenderVertex& c,
                          const float flat[4]) { hostRenderTilesAdd(kit, a, b, c, flat, height); });
}

void hostRenderQuads(const hostRenderVertex* verts, const RwUInt8* fits, size_t count) {
    hostRenderQuadChainEnd();
    if (count == 0)
        return;
    if ((hostRenderTilesRecording() && !sCounting) || !targetReady() || skipDrawing()) {
        for (size_t q = 0; q < count; q += kQuadBatch) {
            const size_t n = std::min<size_t>(kQuadBatch, count - q);
            hostRenderTriangles(verts + 4 * q, fits + 4 * q, kQuadIndices.data(), 2 * n, nullptr);
        }
        return;
    }
    takeKitStates();
    sChoiceHold = CHOICE_HOLD; // as hostRenderTriangles
    drawQuads(sKit, verts, fits, count, sRaster->drawBatch, submit);
    sChoiceHold = CHOICE_FREE;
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

#if QV27_WIDE_RUNS
// copyTex565's vector loop sixteen pixels at a time, for processors with 256-bit integer
// vectors: the same bits. The pixels it did not take (fewer than sixteen) are left.
__attribute__((target("avx2"))) static int copyRow565Wide(const RwUInt8* from, RwUInt8* to, int w) {
    const __m256i redBits = _mm256_set1_epi32(0xF8), greenBits = _mm256_set1_epi32(0x7E0);
    const __m256i blueBits = _mm256_set1_epi32(0x1F), low = _mm256_set1_epi32(0xFF);
    auto texels = [&](const RwUInt8* p) __attribute__((target("avx2"), always_inline)) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i t =
            _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(v, redBits), 8),
                                            _mm256_and_si256(_mm256_srli_epi32(v, 5), greenBits)),
                            _mm256_and_si256(_mm256_srli_epi32(v, 19), blueBits));
        const __m256i swapped = _mm256_or_si256(_mm256_srli_epi32(t, 8),
                                                _mm256_slli_epi32(_mm256_and_si256(t, low), 8));
        return _mm256_srai_epi32(_mm256_slli_epi32(swapped, 16), 16);
    };
    int x = 0;
    for (; x + 16 <= w; x += 16, from += 64) {
        // (The pack works within each half: the quarters put back in pixel order.)
        const __m256i packed = _mm256_packs_epi32(texels(from), texels(from + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + x * 2),
                            _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0)));
    }
    return x;
}

// copyTex565's loop sixteen pixels at a time again, for processors with the 512-bit set: each
// texel's two bytes picked straight from the pixel's shifted bits, (r & 0xF8) | g >> 5 and
// (g & 0x1C) << 3 | b >> 3, then narrowed to 16 bits. The same bits.
__attribute__((target("avx512f,avx512bw,avx512vl"))) static int copyRow565Regs(const RwUInt8* from,
                                                                               RwUInt8* to, int w) {
    // (The first operand's bits where the third's are set, the second's elsewhere.)
    constexpr int PICK = 0xE4;
    const __m512i redBits = _mm512_set1_epi32(0xF8), greenLow = _mm512_set1_epi32(0xE000);
    const __m512i firstByte = _mm512_set1_epi32(0xFF);
    // (The forms of the shifts and the narrowing that zero unmasked lanes: the others start
    // from an undefined register, which the sanitizer build's warnings take for unset.)
    constexpr __mmask16 ALL = 0xFFFF;
    int x = 0;
    for (; x + 16 <= w; x += 16, from += 64) {
        const __m512i v = _mm512_loadu_si512(from);
        // First byte: red's top five, green's top three; second: green's next three, blue's
        // top five.
        const __m512i first =
            _mm512_ternarylogic_epi32(v, _mm512_maskz_srli_epi32(ALL, v, 13), redBits, PICK);
        const __m512i second =
            _mm512_ternarylogic_epi32(_mm512_maskz_slli_epi32(ALL, v, 3),
                                      _mm512_maskz_srli_epi32(ALL, v, 11), greenLow, PICK);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + x * 2),
                            _mm512_maskz_cvtepi32_epi16(
                                ALL, _mm512_ternarylogic_epi32(first, second, firstByte, PICK)));
    }
    return x;
}

// GXInitTexObj's expansion of 16-bit texels sixteen at a time, for processors with 256-bit
// integer vectors: the same bits. The texels it did not take (fewer than sixteen) are left.
__attribute__((target("avx2"))) static size_t expand565Wide(const RwUInt8* in, RwUInt8* out,
                                                            size_t n) {
    const __m256i m6 = _mm256_set1_epi16(0x3F), m5 = _mm256_set1_epi16(0x1F);
    const __m256i opaque = _mm256_set1_epi16(static_cast<short>(0xFF00));
    size_t i = 0;
    for (; i + 16 <= n; i += 16, in += 32, out += 64) {
        __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        t = _mm256_or_si256(_mm256_slli_epi16(t, 8), _mm256_srli_epi16(t, 8)); // big-endian
        const __m256i r5 = _mm256_srli_epi16(t, 11);
        const __m256i g6 = _mm256_and_si256(_mm256_srli_epi16(t, 5), m6);
        const __m256i b5 = _mm256_and_si256(t, m5);
        const __m256i r = _mm256_or_si256(_mm256_slli_epi16(r5, 3), _mm256_srli_epi16(r5, 2));
        const __m256i g = _mm256_or_si256(_mm256_slli_epi16(g6, 2), _mm256_srli_epi16(g6, 4));
        const __m256i b = _mm256_or_si256(_mm256_slli_epi16(b5, 3), _mm256_srli_epi16(b5, 2));
        const __m256i rg = _mm256_or_si256(r, _mm256_slli_epi16(g, 8));
        const __m256i ba = _mm256_or_si256(b, opaque);
        // Texels 0-3 and 8-11, then 4-7 and 12-15: the halves put back in texel order.
        const __m256i lo = _mm256_unpacklo_epi16(rg, ba), hi = _mm256_unpackhi_epi16(rg, ba);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                            _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32),
                            _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    return i;
}

// GXInitTexObj's expansion sixteen texels at a time again, for processors with the 512-bit
// set: each texel's two bytes (first, then second, in a 32-bit lane) shifted into the
// channels' places and picked, r5 << 3 | r5 >> 2 from the first byte's top five, the six of
// green and the five of blue from the two bytes, alpha 255. The same bits.
__attribute__((target("avx512f,avx512bw,avx512vl"))) static size_t
expand565Regs(const RwUInt8* in, RwUInt8* out, size_t n) {
    // (The first operand's bits where the third's are set, the second's elsewhere; the shifts'
    // and the widening's forms that zero unmasked lanes, as copyRow565Regs takes them.)
    constexpr int PICK = 0xE4;
    constexpr __mmask16 ALL = 0xFFFF;
    const __m512i redTop = _mm512_set1_epi32(0xF8), greenTop = _mm512_set1_epi32(0xE000);
    const __m512i greenLow = _mm512_set1_epi32(0x0300), blueTop = _mm512_set1_epi32(0xF80000);
    const __m512i red = _mm512_set1_epi32(0xFF), redGreen = _mm512_set1_epi32(0xFFFF);
    const __m512i opaque = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
    size_t i = 0;
    for (; i + 16 <= n; i += 16, in += 32, out += 64) {
        const __m512i t = _mm512_maskz_cvtepu16_epi32(
            ALL, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)));
        auto left = [&](int k) __attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) {
            return _mm512_maskz_slli_epi32(ALL, t, static_cast<unsigned>(k));
        };
        auto right = [&](int k)
            __attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) {
            return _mm512_maskz_srli_epi32(ALL, t, static_cast<unsigned>(k));
        };
        const __m512i r = _mm512_ternarylogic_epi32(t, right(5), redTop, PICK);
        const __m512i g = _mm512_ternarylogic_epi32(
            left(7), _mm512_ternarylogic_epi32(left(13), right(3), greenTop, PICK), greenLow, PICK);
        const __m512i b = _mm512_ternarylogic_epi32(left(11), left(6), blueTop, PICK);
        const __m512i rgb = _mm512_ternarylogic_epi32(_mm512_ternarylogic_epi32(r, g, red, PICK), b,
                                                      redGreen, PICK);
        _mm512_storeu_si512(out, _mm512_or_si512(rgb, opaque));
    }
    return i;
}
#endif

// The 16-bit copy: each pixel's colour cut to 5-6-5 bits, big-endian, alpha dropped.
static void copyTex565(RwUInt8* out) {
    const int w = std::min(sCopy.dstWidth, sCopy.width);
    const int h = std::min(sCopy.dstHeight, sCopy.height);
    for (int y = 0; y < h; y++) {
        RwUInt8* to = out + static_cast<size_t>(y) * sCopy.dstWidth * 2;
        const int sy = sCopy.top + y;
        if (sy >= 0 && sy < sColour->height && sCopy.left >= 0 &&
            sCopy.left + w <= sColour->width) {
            const RwUInt8* from =
                sColour->pixels + (static_cast<size_t>(sy) * sColour->width + sCopy.left) * 4;
            int x = 0;
#if QV27_WIDE_RUNS
            if (sWide != WIDE_OFF) {
                x = sWide == WIDE_REGS ? copyRow565Regs(from, to, w) : copyRow565Wide(from, to, w);
                from += static_cast<size_t>(x) * 4;
            }
#endif
#if defined(__SSE2__)
            // Eight pixels at a time: the same bits of each channel, each texel's two bytes
            // swapped to big-endian, the 32-bit lanes narrowed to 16 without saturating.
            const __m128i redBits = _mm_set1_epi32(0xF8), greenBits = _mm_set1_epi32(0x7E0);
            const __m128i blueBits = _mm_set1_epi32(0x1F);
            auto texels = [&](const RwUInt8* p) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                const __m128i t =
                    _mm_or_si128(_mm_or_si128(_mm_slli_epi32(_mm_and_si128(v, redBits), 8),
                                              _mm_and_si128(_mm_srli_epi32(v, 5), greenBits)),
                                 _mm_and_si128(_mm_srli_epi32(v, 19), blueBits));
                const __m128i swapped =
                    _mm_or_si128(_mm_srli_epi32(t, 8),
                                 _mm_slli_epi32(_mm_and_si128(t, _mm_set1_epi32(0xFF)), 8));
                return _mm_srai_epi32(_mm_slli_epi32(swapped, 16), 16);
            };
            for (; x + 8 <= w; x += 8, from += 32)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x * 2),
                                 _mm_packs_epi32(texels(from), texels(from + 16)));
#endif
            for (; x < w; x++, from += 4) {
                const unsigned t =
                    ((from[0] & 0xF8u) << 8) | ((from[1] & 0xFCu) << 3) | (from[2] >> 3);
                to[x * 2] = static_cast<RwUInt8>(t >> 8);
                to[x * 2 + 1] = static_cast<RwUInt8>(t);
            }
            continue;
        }
        for (int x = 0; x < w; x++) {
            const rgba c = framePixel(sCopy.left + x, sy);
            const unsigned t = ((c.c[0] & 0xF8u) << 8) | ((c.c[1] & 0xFCu) << 3) | (c.c[2] >> 3);
            to[x * 2] = static_cast<RwUInt8>(t >> 8);
            to[x * 2 + 1] = static_cast<RwUInt8>(t);
        }
    }
}

// The expanded texels of the last RGB565 texture object described.
static std::vector<RwUInt8> s565Cache;

void GXCopyTex(void* dest, RwBool) {
    if (!dest || !targetReady())
        return;
    if (sCopy.format == GX_TF_RGB565 && !sCopy.halve) {
        hostRenderTilesFlush();
        copyTex565(static_cast<RwUInt8*>(dest));
        return;
    }
    if (sCopy.format != GX_TF_RGBA8)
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
    if (image != nullptr && format == GX_TF_RGB565) {
        // Triangles recorded with the cache's previous texels draw before it changes.
        hostRenderTilesFlush();
        const size_t n = static_cast<size_t>(width) * height;
        s565Cache.resize(n * 4);
        const RwUInt8* in = static_cast<const RwUInt8*>(image);
        RwUInt8* out = s565Cache.data();
        size_t i = 0;
#if QV27_WIDE_RUNS
        if (sWide != WIDE_OFF) {
            i = sWide == WIDE_REGS ? expand565Regs(in, out, n) : expand565Wide(in, out, n);
            in += i * 2;
            out += i * 4;
        }
#endif
#if defined(__SSE2__)
        // Eight texels at a time, the same bits: each channel's top bits repeated below it.
        const __m128i m6 = _mm_set1_epi16(0x3F), m5 = _mm_set1_epi16(0x1F);
        const __m128i opaque = _mm_set1_epi16(static_cast<short>(0xFF00));
        for (; i + 8 <= n; i += 8, in += 16, out += 32) {
            __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
            t = _mm_or_si128(_mm_slli_epi16(t, 8), _mm_srli_epi16(t, 8)); // big-endian
            const __m128i r5 = _mm_srli_epi16(t, 11);
            const __m128i g6 = _mm_and_si128(_mm_srli_epi16(t, 5), m6);
            const __m128i b5 = _mm_and_si128(t, m5);
            const __m128i r = _mm_or_si128(_mm_slli_epi16(r5, 3), _mm_srli_epi16(r5, 2));
            const __m128i g = _mm_or_si128(_mm_slli_epi16(g6, 2), _mm_srli_epi16(g6, 4));
            const __m128i b = _mm_or_si128(_mm_slli_epi16(b5, 3), _mm_srli_epi16(b5, 2));
            const __m128i rg = _mm_or_si128(r, _mm_slli_epi16(g, 8));
            const __m128i ba = _mm_or_si128(b, opaque);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(rg, ba));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(rg, ba));
        }
#endif
        for (; i < n; i++, in += 2, out += 4) {
            const unsigned t = (static_cast<unsigned>(in[0]) << 8) | in[1];
            const unsigned r5 = t >> 11, g6 = (t >> 5) & 0x3F, b5 = t & 0x1F;
            out[0] = static_cast<RwUInt8>((r5 << 3) | (r5 >> 2));
            out[1] = static_cast<RwUInt8>((g6 << 2) | (g6 >> 4));
            out[2] = static_cast<RwUInt8>((b5 << 3) | (b5 >> 2));
            out[3] = 255;
        }
        image = s565Cache.data();
    }
    const bool usable = image != nullptr && (format == GX_TF_RGBA8 || format == GX_TF_RGB565);
    r->width = usable ? width : 0;
    r->height = usable ? height : 0;
    r->depth = 32;
    r->stride = r->width * 4;
    r->cType = rwRASTERTYPETEXTURE;
    r->cFormat = static_cast<RwUInt8>(rwRASTERFORMAT8888 >> 8);
    r->cFlags = static_cast<RwUInt8>(rwRASTERDONTALLOCATE);
    r->pixels = usable ? static_cast<RwUInt8*>(image) : nullptr;
    r->gcnFormat = format;
    r->hasAlpha = format == GX_TF_RGB565 ? 0 : 1;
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

bool hostRenderSetByteLanes(bool on) {
    hostRenderTilesFlush();
#if QV27_WIDE_RUNS
    sByteLanes = on && byteLanesAvailable();
    return byteLanesAvailable();
#else
    (void)on;
    return false;
#endif
}

void hostRenderSetWideRuns(int widest) {
    hostRenderTilesFlush();
#if QV27_WIDE_RUNS
    useWideRuns(std::clamp(std::min(widest, wideRunsAvailable()), 0, 2));
#else
    (void)widest;
#endif
}

RwUInt32 hostRenderCountRowEntries(int set, const float* zrow, int xs, int xe, float depth) {
#if QV27_WIDE_RUNS
    const int have = wideRunsAvailable();
    if (set >= 2 && have == WIDE_REGS)
        return countEntriesRegs(zrow, xs, xe, depth);
    if (set >= 1 && have != WIDE_OFF)
        return countEntriesWide(zrow, xs, xe, depth);
#else
    (void)set;
#endif
    return countEntriesBase(zrow, xs, xe, depth);
}
