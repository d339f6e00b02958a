#include "host/gfx/hostRenderFullQuad.h"

#include "host/gfx/hostRenderTiles.h"
#include "host/os/hostOS.h"

#include <algorithm>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

hostRenderQuadStats sStats{};

// out[i] = (out[i] & ~mask) | (from[i] & mask) for the n pixels, where from is given, else
// with `colour` for every from[i]: the channels the mask leaves keep their bytes. Four pixels
// at a time where the vector unit is there (a whole screen goes through here each frame).
void mergeMasked(uint32_t* out, const uint32_t* from, uint32_t colour, uint32_t mask, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i keep = _mm_set1_epi32(static_cast<int>(~mask));
    const __m128i take = _mm_set1_epi32(static_cast<int>(mask));
    const __m128i fill = _mm_and_si128(_mm_set1_epi32(static_cast<int>(colour)), take);
    for (; i + 4 <= n; i += 4) {
        __m128i* const o = reinterpret_cast<__m128i*>(out + i);
        const __m128i in =
            from ? _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)), take)
                 : fill;
        _mm_storeu_si128(o, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(o), keep), in));
    }
#endif
    for (; i < n; i++)
        out[i] = (out[i] & ~mask) | ((from ? from[i] : colour) & mask);
}

bool everyAlphaPasses(const hostGXAlphaCompare& ac) {
    for (int a = 0; a < 256; a++)
        if (!hostGXAlphaPasses(ac, a))
            return false;
    return true;
}

// True when the two triangles of the strip tile an axis-aligned box that holds the whole
// target, every corner inside the guard band (so nothing is clipped) and both faces drawn:
// then every pixel of the target is drawn exactly once. Corners 0 and 3 are opposite, and
// 1 and 2 are the other two, so the triangles meet along a diagonal.
bool coversTarget(const hostRenderStates& kit, const hostRenderVertex v[4],
                  const RwRaster* target) {
    if (kit.cullMode != rwCULLMODECULLNONE)
        return false;
    const hostRenderGuard guard = hostRenderGetGuard();
    for (int i = 0; i < 4; i++)
        if (!hostRenderFits(guard, v[i]))
            return false;
    const float x0 = std::min(v[0].x, v[3].x), x1 = std::max(v[0].x, v[3].x);
    const float y0 = std::min(v[0].y, v[3].y), y1 = std::max(v[0].y, v[3].y);
    if (!(x0 <= 0.0f && y0 <= 0.0f && x1 >= static_cast<float>(target->width) &&
          y1 >= static_cast<float>(target->height)))
        return false;
    const bool oneTwo =
        v[1].x == v[0].x && v[1].y == v[3].y && v[2].x == v[3].x && v[2].y == v[0].y;
    const bool twoOne =
        v[2].x == v[0].x && v[2].y == v[3].y && v[1].x == v[3].x && v[1].y == v[0].y;
    return oneTwo || twoOne;
}

// The one depth of every corner, when they share one from 0 to 1 (the depth every pixel then
// takes).
bool sharedDepth(const hostRenderVertex v[4], float& depth) {
    depth = v[0].z;
    for (int i = 1; i < 4; i++)
        if (v[i].z != depth)
            return false;
    return depth >= 0.0f && depth <= 1.0f;
}

// The target's depth raster set to `depth` at every pixel, in order with what was drawn before.
void fillDepth(RwRaster* zb, float depth) {
    if (depth == 1.0f && hostRenderClearLater(nullptr, zb))
        return;
    hostRenderFlush();
    float* z = reinterpret_cast<float*>(zb->pixels);
    std::fill(z, z + static_cast<size_t>(zb->width) * zb->height, depth);
}

// A quad that leaves every colour as it was: every pixel fails the alpha compare (a vertex
// alpha of 0 at each corner, which no texture raises), or the blend keeps the target's colour
// whatever the quad's (zero of the source, all of the target). Settled here when what is left
// of it, its depth writes, is nothing or the same depth over the whole target.
bool settleUnseen(const hostRenderStates& kit, const hostRenderVertex v[4], RwRaster* target) {
    bool transparent =
        kit.vertexAlpha && kit.addStages == 0 && !hostGXAlphaPasses(kit.alphaCompare, 0);
    for (int i = 0; i < 4 && transparent; i++)
        transparent = v[i].a == 0.0f;
    const bool kept = kit.srcBlend == rwBLENDZERO && kit.destBlend == rwBLENDONE;
    if (!transparent && !kept)
        return false;
    for (int i = 0; i < 4; i++)
        if (!hostRenderFinite(v[i]))
            return false;
    RwRaster* zb = hostRenderGetDepthTarget();
    // A pixel that fails the alpha compare has written its depth only when depth is compared
    // before texturing.
    if (!kit.zWrite || !zb || (transparent && !kit.zCompBeforeTexture)) {
        sStats.unseen++;
        return true;
    }
    // Otherwise each pixel that reaches the depth test writes its depth: every pixel when
    // depth comes first or every alpha passes.
    float depth = 0.0f;
    if (kit.zTest || !sharedDepth(v, depth) || !coversTarget(kit, v, target) ||
        !(kit.zCompBeforeTexture || everyAlphaPasses(kit.alphaCompare)))
        return false;
    fillDepth(zb, depth);
    sStats.unseen++;
    return true;
}

const RwRaster* textureOf(const hostRenderStates& kit) {
    const RwRaster* t = kit.textureRaster;
    return t && t->pixels && t->width > 0 && t->height > 0 && t->cType != rwRASTERTYPEZBUFFER
               ? t
               : nullptr;
}

// The channels of a target pixel the quad writes, as a word of the pixel's bytes.
uint32_t writeMask(const hostRenderStates& kit) {
    const uint8_t c = kit.colorUpdate ? 0xFF : 0, a = kit.alphaUpdate ? 0xFF : 0;
    const uint8_t bytes[4] = {c, c, c, a};
    uint32_t mask;
    std::memcpy(&mask, bytes, sizeof mask);
    return mask;
}

// A quad of one colour over the whole target whose blend gives each pixel that colour (the
// source alone, or the source at full alpha over the target): every channel it writes is
// filled, and its depth too where it writes depth.
bool settleSolid(const hostRenderStates& kit, const hostRenderVertex v[4], RwRaster* target) {
    if (textureOf(kit) || kit.addStages != 0 || kit.fogEnable)
        return false;
    for (int i = 0; i < 4; i++)
        if (!hostRenderFinite(v[i]) || v[i].r != v[0].r || v[i].g != v[0].g || v[i].b != v[0].b ||
            v[i].a != v[0].a)
            return false;
    const auto byte = [](float c) {
        return c >= 0.0f && c <= 255.0f && c == static_cast<float>(static_cast<int>(c));
    };
    if (!byte(v[0].r) || !byte(v[0].g) || !byte(v[0].b) || !byte(v[0].a))
        return false;
    const int alpha = kit.vertexAlpha ? static_cast<int>(v[0].a) : 255;
    const bool source = kit.srcBlend == rwBLENDONE && kit.destBlend == rwBLENDZERO;
    const bool over =
        kit.srcBlend == rwBLENDSRCALPHA && kit.destBlend == rwBLENDINVSRCALPHA && alpha == 255;
    if ((!source && !over) || !hostGXAlphaPasses(kit.alphaCompare, alpha) ||
        !coversTarget(kit, v, target))
        return false;
    RwRaster* zb = hostRenderGetDepthTarget();
    float depth = -1.0f;
    if (zb && (kit.zTest || (kit.zWrite && !sharedDepth(v, depth))))
        return false;
    const uint8_t bytes[4] = {static_cast<uint8_t>(v[0].r), static_cast<uint8_t>(v[0].g),
                              static_cast<uint8_t>(v[0].b), static_cast<uint8_t>(alpha)};
    uint32_t colour;
    std::memcpy(&colour, bytes, sizeof colour);
    const uint32_t mask = writeMask(kit);
    if (mask == 0xFFFFFFFFu && (depth < 0.0f || depth == 1.0f)) {
        RwRGBA c{bytes[0], bytes[1], bytes[2], bytes[3]};
        if (hostRenderClearLater(&c, depth < 0.0f ? nullptr : zb)) {
            sStats.filled++;
            return true;
        }
    }
    hostRenderFlush();
    uint32_t* out = reinterpret_cast<uint32_t*>(target->pixels);
    const size_t pixels = static_cast<size_t>(target->width) * target->height;
    if (mask == 0xFFFFFFFFu)
        std::fill(out, out + pixels, colour);
    else if (mask != 0)
        mergeMasked(out, nullptr, colour, mask, pixels);
    if (depth >= 0.0f)
        fillDepth(zb, depth);
    sStats.filled++;
    return true;
}

// What decides an opaque quad's result. Zeroed before it is filled in, so that two keys
// compare as bytes.
struct quadKey {
    hostRenderStates states;
    hostRenderVertex v[4];
    RwInt32 width, height;       // the target's
    RwInt32 texWidth, texHeight; // 0 without a texture
    RwUInt32 texFormat;
    RwBool texAlpha;
};

// The last opaque full-target quad seen, its texture's texels then, and once it has been
// seen twice in a row, the colours it left.
struct remembered {
    bool keyed = false;
    quadKey key{};
    std::vector<uint8_t> texels;
    bool hasColour = false;
    std::vector<uint32_t> colour;
};
remembered sLast;
// An opaque full-target quad came since the last frame was shown: what is remembered is
// still in use.
bool sSeenSinceShown = false;

// The key of a quad drawn under the states onto the target: false when its texture is larger
// than the target (comparing the texels must cost less than drawing the quad).
bool quadKeyOf(const hostRenderStates& kit, const hostRenderVertex v[4], const RwRaster* target,
               quadKey& key) {
    const RwRaster* tex = textureOf(kit);
    if (tex && static_cast<size_t>(tex->width) * tex->height >
                   static_cast<size_t>(target->width) * target->height)
        return false;
    std::memset(static_cast<void*>(&key), 0, sizeof key);
    std::memcpy(static_cast<void*>(&key.states), &kit, sizeof kit);
    std::memcpy(static_cast<void*>(key.v), v, sizeof key.v);
    key.width = target->width;
    key.height = target->height;
    if (tex) {
        key.texWidth = tex->width;
        key.texHeight = tex->height;
        key.texFormat = tex->gcnFormat;
        key.texAlpha = tex->hasAlpha;
    }
    return true;
}

// An opaque quad over the whole target with no depth test: each pixel it writes takes the
// quad's own colour, whatever was there, so the same quad with the same texels leaves the
// same pixels. Its key is filled in when it is one; `depth` is the depth it writes, or -1.
bool opaqueKey(const hostRenderStates& kit, const hostRenderVertex v[4], const RwRaster* target,
               quadKey& key, float& depth) {
    if (kit.srcBlend != rwBLENDONE || kit.destBlend != rwBLENDZERO || kit.fogEnable ||
        writeMask(kit) == 0 || !everyAlphaPasses(kit.alphaCompare) || !coversTarget(kit, v, target))
        return false;
    const RwRaster* zb = hostRenderGetDepthTarget();
    depth = -1.0f;
    if (zb && kit.zTest)
        return false;
    if (zb && kit.zWrite && !sharedDepth(v, depth))
        return false;
    return quadKeyOf(kit, v, target, key);
}

size_t texelBytes(const quadKey& key) {
    return static_cast<size_t>(key.texWidth) * key.texHeight * 4;
}

bool sameAsLast(const quadKey& key, const hostRenderStates& kit) {
    if (!sLast.keyed || std::memcmp(&sLast.key, &key, sizeof key) != 0)
        return false;
    const RwRaster* tex = textureOf(kit);
    return !tex || std::memcmp(sLast.texels.data(), tex->pixels, texelBytes(key)) == 0;
}

// True while this module draws or flushes itself, so that the renderer's calls back into
// hostRenderQuadChainEnd leave the chain alone.
bool sBusy = false;

void drawQuad(const hostRenderVertex v[4]) {
    const bool was = sBusy;
    sBusy = true;
    hostRenderTriangle(v[0], v[1], v[2]);
    hostRenderTriangle(v[2], v[1], v[3]);
    sBusy = was;
}

void flushHere() {
    const bool was = sBusy;
    sBusy = true;
    hostRenderFlush();
    sBusy = was;
}

// The quads drawn straight after the opaque one, before anything else touches the target
// (the front end's panel over its backdrop), are a chain: with the opaque quad's colours
// fixed, what they leave depends only on them. When the opaque quad is copied and the same
// chain follows, its quads are held back as they come, and once the last has come the
// colours the chain left last time are copied in; anything else (another quad, any other
// drawing, a flush, another target) draws the quads held back first. A chain is learnt while
// it is drawn, and its colours taken where it ends.
enum chainMode { CHAIN_NONE, CHAIN_LEARNING, CHAIN_FOLLOWING };

struct chainStep {
    quadKey key;
    std::vector<uint8_t> texels;
};

struct chainState {
    chainMode mode = CHAIN_NONE;
    uint32_t mask = 0;            // the channels the opaque quad fixed
    std::vector<chainStep> steps; // learnt: the chain of the remembered opaque quad
    bool hasColour = false;       // the colours after all of `steps`
    std::vector<uint32_t> colour;
    bool opaqueHeld = false; // following: the opaque quad's colours not yet copied
    size_t held = 0;         // following: the steps held back so far
    size_t learntFrom = 0;   // learning: the steps `colour` already holds
};
chainState sChain;

// A quad that may be a step of a chain: its pixels depend only on itself and the channels
// the opaque quad fixed (no depth test or write, no fog, a blend that reads no more of the
// target than the channel it writes, and only channels the opaque quad wrote).
bool stepKey(const hostRenderStates& kit, const hostRenderVertex v[4], const RwRaster* target,
             quadKey& key) {
    const auto plain = [](RwInt32 b) {
        return b == rwBLENDZERO || b == rwBLENDONE || b == rwBLENDSRCCOLOR ||
               b == rwBLENDINVSRCCOLOR || b == rwBLENDSRCALPHA || b == rwBLENDINVSRCALPHA;
    };
    if (kit.fogEnable || !plain(kit.srcBlend) || !plain(kit.destBlend) ||
        (writeMask(kit) & ~sChain.mask) != 0)
        return false;
    if (hostRenderGetDepthTarget() && (kit.zTest || kit.zWrite))
        return false;
    for (int i = 0; i < 4; i++)
        if (!hostRenderFinite(v[i]))
            return false;
    return quadKeyOf(kit, v, target, key);
}

bool sameStep(const chainStep& step, const quadKey& key, const hostRenderStates& kit) {
    if (std::memcmp(&step.key, &key, sizeof key) != 0)
        return false;
    const RwRaster* tex = textureOf(kit);
    return !tex || std::memcmp(step.texels.data(), tex->pixels, texelBytes(key)) == 0;
}

// Copies `from`'s channels in `mask` over the target.
void copyColours(RwRaster* target, const uint32_t* from, uint32_t mask) {
    uint32_t* out = reinterpret_cast<uint32_t*>(target->pixels);
    const size_t pixels = static_cast<size_t>(target->width) * target->height;
    if (mask == 0xFFFFFFFFu) {
        std::memcpy(out, from, pixels * 4);
        return;
    }
    mergeMasked(out, from, 0, mask, pixels);
}

// Draws the steps held back, each with the states it came with.
void drawHeld() {
    if (sChain.opaqueHeld) {
        sChain.opaqueHeld = false;
        flushHere();
        copyColours(hostRenderGetTarget(), sLast.colour.data(), sChain.mask);
    }
    hostRenderStates& kit = hostRenderGetStates();
    const hostRenderStates now = kit;
    for (size_t i = 0; i < sChain.held; i++) {
        std::memcpy(static_cast<void*>(&kit), &sChain.steps[i].key.states, sizeof kit);
        drawQuad(sChain.steps[i].key.v);
    }
    kit = now;
}

// The chain ends here: the steps held back are drawn (the chain learnt is cut to them), and
// the colours a chain leaves are taken.
void endChain() {
    if (sChain.mode == CHAIN_FOLLOWING) {
        drawHeld();
        sChain.steps.resize(sChain.held);
        sChain.hasColour = false;
        sChain.mode = CHAIN_LEARNING;
    }
    if (sChain.mode == CHAIN_LEARNING && !sChain.steps.empty() &&
        (!sChain.hasColour || sChain.steps.size() > sChain.learntFrom)) {
        RwRaster* target = hostRenderGetTarget();
        flushHere();
        const uint32_t* in = reinterpret_cast<const uint32_t*>(target->pixels);
        sChain.colour.assign(in, in + static_cast<size_t>(target->width) * target->height);
        sChain.hasColour = true;
    }
    sChain.mode = CHAIN_NONE;
    sChain.held = 0;
}

// A quad while a chain is open: held back or drawn as its next step. False when it is no step
// (the chain then ends).
bool chainStepQuad(const hostRenderStates& kit, const hostRenderVertex v[4], RwRaster* target) {
    quadKey key;
    if (!stepKey(kit, v, target, key))
        return false;
    if (sChain.mode == CHAIN_FOLLOWING) {
        if (sChain.held < sChain.steps.size() && sameStep(sChain.steps[sChain.held], key, kit)) {
            if (++sChain.held == sChain.steps.size()) {
                // The whole chain came: its colours (the opaque quad's are under them);
                // quads that follow lengthen it.
                flushHere();
                copyColours(target, sChain.colour.data(), sChain.mask);
                sChain.opaqueHeld = false;
                sChain.mode = CHAIN_LEARNING;
                sChain.learntFrom = sChain.steps.size();
                sChain.held = 0;
                sStats.copied++;
            }
            return true;
        }
        drawHeld();
        sChain.steps.resize(sChain.held);
        sChain.held = 0;
        sChain.hasColour = false;
        sChain.mode = CHAIN_LEARNING;
    }
    drawQuad(v);
    chainStep& step = sChain.steps.emplace_back();
    std::memcpy(static_cast<void*>(&step.key), &key, sizeof key);
    if (const RwRaster* tex = textureOf(kit))
        step.texels.assign(tex->pixels, tex->pixels + texelBytes(key));
    return true;
}

// After the opaque quad: its chain is followed when its colours are known, else learnt anew.
void openChain(bool copied, uint32_t mask) {
    sChain.opaqueHeld = false;
    if (copied && sChain.hasColour && sChain.mask == mask && !sChain.steps.empty()) {
        sChain.mode = CHAIN_FOLLOWING;
    } else {
        sChain.mode = CHAIN_LEARNING;
        sChain.steps.clear();
        sChain.hasColour = false;
    }
    sChain.mask = mask;
    sChain.held = 0;
    sChain.learntFrom = 0;
}

} // namespace

void hostRenderQuadChainEnd() {
    if (sChain.mode != CHAIN_NONE && !sBusy) {
        sBusy = true;
        endChain();
        sBusy = false;
    }
}

void hostRenderQuadStrip(const hostRenderVertex v[4]) {
    RwRaster* target = hostRenderGetTarget();
    if (!target || hostRenderCounting() || hostSkipsDrawing()) {
        hostRenderQuadChainEnd();
        drawQuad(v);
        return;
    }
    const hostRenderStates& kit = hostRenderGetStates();
    if (sChain.mode != CHAIN_NONE) {
        sBusy = true;
        const bool step = chainStepQuad(kit, v, target);
        if (!step)
            endChain();
        sBusy = false;
        if (step)
            return;
    }
    if (settleUnseen(kit, v, target) || settleSolid(kit, v, target))
        return;
    quadKey key;
    float depth = -1.0f;
    if (!opaqueKey(kit, v, target, key, depth)) {
        drawQuad(v);
        return;
    }
    sSeenSinceShown = true;
    const size_t pixels = static_cast<size_t>(target->width) * target->height;
    uint32_t* out = reinterpret_cast<uint32_t*>(target->pixels);
    const bool again = sameAsLast(key, kit);
    const uint32_t mask = writeMask(kit);
    if (again && sLast.hasColour) {
        if (depth >= 0.0f)
            fillDepth(hostRenderGetDepthTarget(), depth);
        sStats.copied++;
        openChain(true, mask);
        if (sChain.mode == CHAIN_FOLLOWING) {
            // Its colours are copied when its chain breaks off, or not at all when the chain
            // comes whole.
            sChain.opaqueHeld = true;
            return;
        }
        // What was drawn before lands first, then the quad's colours replace it.
        flushHere();
        copyColours(target, sLast.colour.data(), mask);
        return;
    }
    drawQuad(v);
    if (again) {
        flushHere();
        sLast.colour.assign(out, out + pixels);
        sLast.hasColour = true;
        openChain(false, mask);
        return;
    }
    sChain = chainState{};
    // A new quad: remembered without its colours, which are taken if it comes again.
    sLast.keyed = true;
    std::memcpy(static_cast<void*>(&sLast.key), &key, sizeof key);
    sLast.hasColour = false;
    if (const RwRaster* tex = textureOf(kit))
        sLast.texels.assign(tex->pixels, tex->pixels + texelBytes(key));
    else
        sLast.texels.clear();
}

void hostRenderQuadForget() {
    hostRenderQuadChainEnd();
    sLast = remembered{};
    sChain = chainState{};
}

void hostRenderQuadFrameShown() {
    if (!sSeenSinceShown)
        hostRenderQuadForget();
    sSeenSinceShown = false;
}

hostRenderQuadStats hostRenderGetQuadStats() {
    return sStats;
}
