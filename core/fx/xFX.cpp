#include "core/fx/xFX.h"
#include "core/math/xVec3.h"
#include "core/model/xModel.h"
#include "core/render/xRenderBuffer.h"

#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwIm2D.h"
#include "host/gfx/hostRwIm3D.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRwFrame.h"
#include "host/gfx/hostRwRenderState.h"
#include "platform/mem/iMemMgr.h"
#include "platform/model/iModel.h"
#include "platform/render/iDraw.h"
#include "platform/system/iSystem.h"

#include <algorithm>
#include <cmath>

namespace {

xFXGameHooks sHooks = {nullptr, nullptr};

// The game's render-state presets the glow uses.
constexpr int kPresetScreen = 18;
constexpr int kPresetAfterGlow = 37;

struct glowSettings {
    bool enabled = true;
    int32_t glow = 10;
    int32_t darken = 80;
    int32_t normalGlow = 10;
    int32_t normalDarken = 80;
    float overbrighten = 3.0f;
    float overbrightenDecay = 0.3f;
    int32_t downsamples = 4;
    bool blurFaster = true;
};
glowSettings sGlow;

// Seven shrinking targets (128 x 128 down to 2 x 2) follow the half-size copy.
constexpr int kShrinkTextures = 7;
constexpr int kSaveSide = 128;

RwIm2DVertex screenVertex(float x, float y, float z, RwUInt32 colour, float u, float v) {
    RwIm2DVertex out{};
    out.x = x;
    out.y = y;
    out.z = z;
    out.rhw = 1.0f;
    out.emissiveColor = colour;
    out.u = u;
    out.v = v;
    return out;
}

// A strip over (0, 0)-(w, h) with the whole texture on it.
void drawStrip(float w, float h, RwUInt32 colour) {
    const float z = RwIm2DGetNearScreenZ();
    RwIm2DVertex v[4] = {
        screenVertex(0.0f, 0.0f, z, colour, 0.0f, 0.0f),
        screenVertex(0.0f, h, z, colour, 0.0f, 1.0f),
        screenVertex(w, 0.0f, z, colour, 1.0f, 0.0f),
        screenVertex(w, h, z, colour, 1.0f, 1.0f),
    };
    RwIm2DRenderPrimitive(rwPRIMTYPETRISTRIP, v, 4);
}

void setBlend(RwBlendFunction src, RwBlendFunction dest) {
    RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(src));
    RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(dest));
}

void copyFrame(void* dest, int w, int h, bool halve) {
    GXSetTexCopySrc(0, 0, static_cast<RwUInt16>(w), static_cast<RwUInt16>(h));
    GXSetTexCopyDst(static_cast<RwUInt16>(halve ? w / 2 : w),
                    static_cast<RwUInt16>(halve ? h / 2 : h), GX_TF_RGBA8, halve);
    GXCopyTex(dest, 0);
}

bool usable(void* p) {
    return p != reinterpret_cast<void*>(IXFB_EXHAUSTED);
}

} // namespace

void xFXInit() {}

void xFXSetGameHooks(const xFXGameHooks& hooks) {
    sHooks = hooks;
}

void xFXRenderState(int preset) {
    if (sHooks.renderState != nullptr)
        sHooks.renderState(preset);
}

void xFX_SceneSetup() {}
int HDR_brightening = 0;

void xFXHighDynamicRangeInit() {
    sGlow.glow = sGlow.normalGlow = 10;
    sGlow.darken = sGlow.normalDarken = 80;
    sGlow.enabled = true;
    // Normal drawing leaves the glow amounts alone; glowing drawing lifts the mask.
    iDrawSetFBMSK(0xFF000000u, 0xFFFFFFFFu, true);
}

void xFXHighDynamicRangeReset() {
    sGlow.glow = sGlow.normalGlow;
    sGlow.darken = sGlow.normalDarken;
    sGlow.enabled = true;
}

void xFXHighDynamicRangeEnable(bool on) {
    sGlow.enabled = on;
}

bool xFXHighDynamicRangeEnabled() {
    return sGlow.enabled;
}

void xFXHighDynamicRangeSetBackgroundDefault(int glow, int darken, bool now) {
    sGlow.normalGlow = std::clamp(glow, 0, 255);
    sGlow.normalDarken = std::clamp(darken, 0, 255);
    if (now) {
        sGlow.glow = sGlow.normalGlow;
        sGlow.darken = sGlow.normalDarken;
    }
}

int xFXHighDynamicRangeGetBackgroundGlow() {
    return sGlow.glow;
}

int xFXHighDynamicRangeGetBackgroundDarken() {
    return sGlow.darken;
}

void xFXHighDynamicRangeGetConfiguration(xFXHighDynamicRangeConfiguration& out) {
    out.backgroundGlow = sGlow.glow;
    out.backgroundDarken = sGlow.darken;
    out.downsamples = sGlow.downsamples;
    out.overbrighten = sGlow.overbrighten;
    out.overbrightenDecay = sGlow.overbrightenDecay;
    out.blurFaster = sGlow.blurFaster;
}

void xFXHighDynamicRangeSetConfiguration(const xFXHighDynamicRangeConfiguration& in) {
    sGlow.glow = in.backgroundGlow;
    sGlow.darken = in.backgroundDarken;
    sGlow.downsamples = in.downsamples;
    sGlow.overbrighten = in.overbrighten;
    sGlow.overbrightenDecay = in.overbrightenDecay;
    sGlow.blurFaster = in.blurFaster;
}

void xFXHighDynamicRangeSetGlowClamp(int value, bool) {
    const RwUInt8 ref = static_cast<RwUInt8>(std::clamp(value, 0, 255));
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_OR, GX_GEQUAL, ref);
    GXSetZCompLoc(0);
}

uint8_t xFXHighDynamicRangeBrightness(float brightness) {
    const float v = 255.0f * (0.2f + 2.4f * brightness);
    if (!(v > -2147483648.0f && v < 2147483647.0f))
        return 0;
    return static_cast<uint8_t>(static_cast<int32_t>(v) & 0xFF);
}

void xFXHighDynamicRangeStartRender() {
    if (!sGlow.enabled)
        return;
    HDR_brightening = 0;
    const uint32_t mask = lastSetFBMSK;
    iDrawSetFBMSK(0x00FFFFFFu, 0xFFFFFFFFu, true);
    RwGameCubeSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
    GXSetZCompLoc(0);
    xFXRenderState(kPresetScreen);
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
    // The vertices' alpha is the amount written: it has to reach the frame buffer as it is.
    RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, rwIntState(1));
    setBlend(rwBLENDONE, rwBLENDZERO);
    const RwUInt8 a = static_cast<RwUInt8>(std::max(1, sGlow.glow));
    const float w = static_cast<float>(FB_XRES), h = static_cast<float>(FB_YRES);
    drawStrip(w, h, RwRGBAPack(0, 0, 0, a));
    iDrawSetFBMSK(mask, 0xFFFFFFFFu, true);
    xFXRenderState(kPresetAfterGlow);
}

void xFXHighDynamicRangeRender(RwCamera*) {
    if (!sGlow.enabled)
        return;
    if (sHooks.glowMayRender != nullptr && !sHooks.glowMayRender())
        return;
    const int W = static_cast<int>(FB_XRES), H = static_cast<int>(FB_YRES);
    xFXRenderState(kPresetScreen);

    // Scratch textures from the hidden external frame buffer, in their fixed order.
    iXFBreset();
    void* half = iXFBalloc(static_cast<uint32_t>((W / 2) * (H / 2) * 4));
    void* shrink[kShrinkTextures + 1] = {};
    for (int i = 1, side = 128; i <= kShrinkTextures; i++, side /= 2)
        shrink[i] = iXFBalloc(static_cast<uint32_t>(side * side * 4));
    void* save = iXFBalloc(kSaveSide * kSaveSide * 4);
    if (!usable(half) || !usable(save))
        return;
    for (int i = 1; i <= kShrinkTextures; i++)
        if (!usable(shrink[i]))
            return;

    copyFrame(half, W, H, true);
    copyFrame(save, kSaveSide, kSaveSide, false);

    // The kit's states this pass changes, given back at its end.
    RwInt32 kept[6] = {};
    const RwRenderState keptStates[6] = {
        rwRENDERSTATEZTESTENABLE,    rwRENDERSTATEZWRITEENABLE,      rwRENDERSTATECULLMODE,
        rwRENDERSTATETEXTUREADDRESS, rwRENDERSTATEVERTEXALPHAENABLE, rwRENDERSTATETEXTUREFILTER};
    for (int i = 0; i < 6; i++)
        RwRenderStateGet(keptStates[i], &kept[i]);
    RwInt32 keptSrc = 0, keptDest = 0;
    RwRenderStateGet(rwRENDERSTATESRCBLEND, &keptSrc);
    RwRenderStateGet(rwRENDERSTATEDESTBLEND, &keptDest);
    const hostGXAlphaCompare keptCompare = hostGXGetAlphaCompare();

    RwRenderStateSet(rwRENDERSTATEZTESTENABLE, rwIntState(0));
    RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(0));
    RwRenderStateSet(rwRENDERSTATECULLMODE, rwIntState(rwCULLMODECULLNONE));
    RwRenderStateSet(rwRENDERSTATETEXTUREADDRESS, rwIntState(rwTEXTUREADDRESSCLAMP));
    RwRenderStateSet(rwRENDERSTATETEXTUREFILTER, rwIntState(rwFILTERLINEAR));
    RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, rwIntState(1));
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
    GXSetAlphaUpdate(1);

    // Each pass adds five times konst x texture; the first one weights the result by its
    // own alpha, the later ones replace.
    GXTexObj source;
    GXInitTexObj(&source, half, static_cast<RwUInt16>(W / 2), static_cast<RwUInt16>(H / 2),
                 GX_TF_RGBA8);
    uint8_t konst = xFXHighDynamicRangeBrightness(sGlow.overbrighten);
    float k = std::max(0.0f, sGlow.overbrighten * sGlow.overbrightenDecay);
    setBlend(rwBLENDSRCALPHA, rwBLENDZERO);
    int w = 128, h = 128;
    // Passes past the seventh would have no texture to shrink into.
    const int passes = std::min(sGlow.downsamples - 1, kShrinkTextures);
    for (int pass = 1; pass <= passes; pass++) {
        GXSetAddStages(5, konst);
        GXLoadTexObj(&source);
        drawStrip(static_cast<float>(w), static_cast<float>(h), 0xFFFFFFFFu);
        konst = xFXHighDynamicRangeBrightness(k);
        k = std::max(0.0f, k * sGlow.overbrightenDecay);
        copyFrame(shrink[pass], w, h, false);
        GXInitTexObj(&source, shrink[pass], static_cast<RwUInt16>(w), static_cast<RwUInt16>(h),
                     GX_TF_RGBA8);
        w /= 2;
        h /= 2;
        setBlend(rwBLENDONE, rwBLENDZERO);
    }
    GXSetAddStages(0, 0);

    // The corner the passes drew over comes back as it was.
    GXTexObj saved;
    GXInitTexObj(&saved, save, kSaveSide, kSaveSide, GX_TF_RGBA8);
    GXLoadTexObj(&saved);
    RwRenderStateSet(rwRENDERSTATETEXTUREFILTER, rwIntState(rwFILTERNEAREST));
    setBlend(rwBLENDONE, rwBLENDZERO);
    drawStrip(static_cast<float>(kSaveSide), static_cast<float>(kSaveSide), 0xFFFFFFFFu);
    GXSetAlphaUpdate(0);

    // The first pass's result, stretched over the screen at half strength and added by its
    // alpha.
    if (passes >= 1) {
        GXTexObj glow;
        GXInitTexObj(&glow, shrink[1], 128, 128, GX_TF_RGBA8);
        GXLoadTexObj(&glow);
        RwRenderStateSet(rwRENDERSTATETEXTUREFILTER, rwIntState(rwFILTERLINEAR));
        setBlend(rwBLENDSRCALPHA, rwBLENDONE);
        const float z = RwIm2DGetNearScreenZ();
        const RwUInt32 c = RwRGBAPack(128, 128, 128, 255);
        RwIm2DVertex v[4] = {
            screenVertex(0.0f, 0.0f, z, c, 0.0f, 0.0f),
            screenVertex(0.0f, static_cast<float>(H), z, c, 0.0f, 1.0f),
            screenVertex(static_cast<float>(W), 0.0f, z, c, 1.0f, 0.0f),
            screenVertex(static_cast<float>(W), static_cast<float>(H), z, c, 1.0f, 1.0f),
        };
        RwIm2DRenderPrimitive(rwPRIMTYPETRISTRIP, v, 4);
    }

    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
    for (int i = 0; i < 6; i++)
        RwRenderStateSet(keptStates[i], rwIntState(kept[i]));
    RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(keptSrc));
    RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(keptDest));
    GXSetAlphaCompare(static_cast<GXCompare>(keptCompare.comp0), keptCompare.ref0,
                      static_cast<GXAlphaOp>(keptCompare.op),
                      static_cast<GXCompare>(keptCompare.comp1), keptCompare.ref1);
}

float (&xFXanimUVTrans)[2] = iFXanimUV.trans;
float (&xFXanimUVScale)[2] = iFXanimUV.scale;
float (&xFXanimUVRotMat0)[2] = iFXanimUV.rotMat0;
float (&xFXanimUVRotMat1)[2] = iFXanimUV.rotMat1;
float xFXanimUV2PTrans[2];
float xFXanimUV2PScale[2];
float xFXanimUV2PRotMat0[2];
float xFXanimUV2PRotMat1[2];
RwTexture* xFXanimUV2PTexture = nullptr;

void xFXanimUV2PSetTexture(RwTexture* texture) {
    xFXanimUV2PTexture = texture;
}

void xFXanimUVAtomicSetup(RpAtomic*, bool) {}

uint32_t xFXFireworksLaunched = 0;
xFXFireworksLaunchRecord xFXFireworksLast = {};

// hook: until the fireworks are drawn
void xFXFireworksLaunch(float delay, const xVec3* pos, float flightTime) {
    xFXFireworksLaunched++;
    xFXFireworksLast = {delay, {pos->x, pos->y, pos->z}, flightTime};
}

// ---- Proximity fade ----

namespace {

// A vertex's class against the fade band.
enum { FADE_BELOW = 0, FADE_BAND = 1, FADE_ABOVE = 2 };

int32_t fadeClass(float f) {
    return f < 0.0f ? FADE_BELOW : (f > 1.0f ? FADE_ABOVE : FADE_BAND);
}

uint8_t fadeAlpha(float f) {
    const float a = 255.0f * f;
    if (a < 0.0f)
        return 0;
    if (a >= 255.0f)
        return 255;
    return static_cast<uint8_t>(a + 0.5f);
}

// How many band pieces the first pass can leave for a triangle, by its vertices' classes.
constexpr uint8_t kBandBound[3][3][3] = {
    // vertex 0 below: vertex 1 below, band, above; vertex 2 below, band, above
    {{0, 1, 3}, {1, 2, 4}, {3, 4, 3}},
    // vertex 0 band
    {{1, 2, 4}, {2, 1, 2}, {4, 2, 1}},
    // vertex 0 above
    {{3, 4, 3}, {4, 2, 1}, {3, 1, 0}},
};

// The shared immediate-mode buffer, as vertices; a triangle adds at most 9 to it.
constexpr int32_t kFadeBufferVertices =
    static_cast<int32_t>(RENDER_ARR_SIZE / sizeof(RwIm3DVertex));
constexpr int32_t kFadeFlushAt = 492;
static_assert(kFadeBufferVertices >= 500, "the proximity fade needs room for 500 vertices");

struct fadeBatch {
    RwIm3DVertex* v = reinterpret_cast<RwIm3DVertex*>(gRenderArr);
    int32_t count = 0;

    void flush() {
        if (count > 0 && RwIm3DTransform(v, static_cast<RwUInt32>(count), nullptr,
                                         rwIM3D_VERTEXUV | rwIM3D_VERTEXXYZ | rwIM3D_VERTEXRGBA)) {
            RwIm3DRenderPrimitive(rwPRIMTYPETRILIST);
            RwIm3DEnd();
        }
        count = 0;
    }
    void room() {
        if (count >= kFadeFlushAt)
            flush();
    }
    void add(const xVec3& p, const xVec3& n, uint8_t a, float u, float tv) {
        RwIm3DVertex& o = v[count++];
        RwIm3DVertexSetPos(&o, p.x, p.y, p.z);
        RwIm3DVertexSetNormal(&o, n.x, n.y, n.z);
        RwIm3DVertexSetRGBA(&o, 255, 255, 255, a);
        RwIm3DVertexSetU(&o, u);
        RwIm3DVertexSetV(&o, tv);
    }
    void addPiece(const xFX::tri_data& t) {
        for (const xFX::tri_vert& x : t.vert)
            add(x.pos, x.norm, fadeAlpha(x.fade), x.u, x.v);
    }
};

bool allAtLeast(const xFX::tri_data& t, float f) {
    return t.vert[0].fade >= f && t.vert[1].fade >= f && t.vert[2].fade >= f;
}
bool allAtMost(const xFX::tri_data& t, float f) {
    return t.vert[0].fade <= f && t.vert[1].fade <= f && t.vert[2].fade <= f;
}

xFX::tri_vert lerpVert(const xFX::tri_vert& a, const xFX::tri_vert& b, float plane) {
    const float s = (plane - a.fade) / (b.fade - a.fade);
    xFX::tri_vert o;
    o.pos = {a.pos.x + s * (b.pos.x - a.pos.x), a.pos.y + s * (b.pos.y - a.pos.y),
             a.pos.z + s * (b.pos.z - a.pos.z)};
    o.norm = {a.norm.x + s * (b.norm.x - a.norm.x), a.norm.y + s * (b.norm.y - a.norm.y),
              a.norm.z + s * (b.norm.z - a.norm.z)};
    auto mix = [s](uint8_t x, uint8_t y) {
        return static_cast<uint8_t>(
            std::lround(static_cast<float>(x) + s * (static_cast<float>(y) - x)));
    };
    o.r = mix(a.r, b.r);
    o.g = mix(a.g, b.g);
    o.b = mix(a.b, b.b);
    o.a = mix(a.a, b.a);
    o.u = a.u + s * (b.u - a.u);
    o.v = a.v + s * (b.v - a.v);
    o.fade = plane;
    return o;
}

} // namespace

int32_t xFX::clip_triangle(tri_data* out, const tri_data& in, float plane) {
    const bool under[3] = {in.vert[0].fade < plane, in.vert[1].fade < plane,
                           in.vert[2].fade < plane};
    if (under[0] == under[1] && under[1] == under[2]) {
        out[0] = in;
        return 1;
    }
    // L is the vertex alone on its side; M and N follow it in the triangle's order.
    const int32_t L = under[1] == under[2] ? 0 : (under[0] == under[2] ? 1 : 2);
    const int32_t M = (L + 1) % 3, N = (L + 2) % 3;
    const tri_vert& l = in.vert[L];
    const tri_vert& m = in.vert[M];
    const tri_vert& n = in.vert[N];
    const tri_vert a = lerpVert(l, m, plane);
    const tri_vert b = lerpVert(l, n, plane);
    out[0] = {{l, a, b}};
    out[1] = {{a, m, n}};
    out[2] = {{n, b, a}};
    return 3;
}

void xFXRenderProximityFade(const xModelInstance& model, float nearDist, float farDist) {
    RpAtomic* atomic = model.Atomic;
    RpGeometry* geom = atomic != nullptr ? RpAtomicGetGeometry(atomic) : nullptr;
    RwCamera* camera = RwCameraGetCurrentCamera();
    if (geom == nullptr || camera == nullptr || model.Mat == nullptr || geom->numVertices <= 0)
        return;
    const int32_t N = geom->numVertices;

    RpMaterial* mat = RpGeometryGetMaterial(geom, 0);
    RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(rwBLENDSRCALPHA));
    RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(rwBLENDINVSRCALPHA));
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, mat != nullptr && mat->texture != nullptr
                                                     ? RwTextureGetRaster(mat->texture)
                                                     : nullptr);
    RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, rwIntState(1));

    // Positions, normals, fades and alphas of every vertex, in one temporary block.
    const size_t vecBytes = sizeof(xVec3) * static_cast<size_t>(N);
    const size_t fadeBytes = sizeof(float) * static_cast<size_t>(N);
    const size_t blockBytes = vecBytes * 2 + fadeBytes + static_cast<size_t>(N);
    uint8_t* block = static_cast<uint8_t*>(iMemPushTemp(static_cast<unsigned int>(blockBytes)));
    if (block == nullptr)
        return;
    xVec3* pos = reinterpret_cast<xVec3*>(block);
    xVec3* norm = reinterpret_cast<xVec3*>(block + vecBytes);
    float* fade = reinterpret_cast<float*>(block + vecBytes * 2);
    uint8_t* alpha = block + vecBytes * 2 + fadeBytes;
    RwMatrix* mats = reinterpret_cast<RwMatrix*>(model.Mat);
    const uint32_t evaluated =
        iModelVertEval(atomic, 0, static_cast<uint32_t>(N), mats, nullptr, pos);
    for (uint32_t i = evaluated; i < static_cast<uint32_t>(N); i++)
        pos[i] = {0.0f, 0.0f, 0.0f};
    if (iModelNormalEval(norm, *atomic, mats, 0, -1, nullptr) < N)
        for (int32_t i = 0; i < N; i++)
            norm[i] = {0.0f, 0.0f, 0.0f};

    const RwMatrix* cam = RwFrameGetLTM(RwCameraGetFrame(camera));
    const float k = nearDist >= farDist ? 1.0f : 1.0f / (farDist - nearDist);
    const RwV3d at = cam->at;
    const float atLen2 = at.x * at.x + at.y * at.y + at.z * at.z;
    for (int32_t i = 0; i < N; i++) {
        const float dx = pos[i].x - cam->pos.x, dy = pos[i].y - cam->pos.y,
                    dz = pos[i].z - cam->pos.z;
        const float z = atLen2 > 0.0f ? (dx * at.x + dy * at.y + dz * at.z) / atLen2 : 0.0f;
        fade[i] = (z - nearDist) * k;
        alpha[i] = fadeAlpha(fade[i]);
    }

    // Triangles from the file: one naming a vertex that is not there is left out.
    const RpTriangle* tris = geom->triangles;
    const int32_t T = tris != nullptr ? geom->numTriangles : 0;
    auto usable = [&](const RpTriangle& t) {
        return t.vertIndex[0] < N && t.vertIndex[1] < N && t.vertIndex[2] < N;
    };
    int32_t total = 0;
    for (int32_t t = 0; t < T; t++)
        if (usable(tris[t]))
            total += kBandBound[fadeClass(fade[tris[t].vertIndex[0]])][fadeClass(
                fade[tris[t].vertIndex[1]])][fadeClass(fade[tris[t].vertIndex[2]])];
    uint16_t* order = nullptr;
    xFX::tri_data* band = nullptr;
    if (total > 0) {
        order = static_cast<uint16_t*>(iMemPushTemp(static_cast<unsigned int>(total * 2)));
        band = static_cast<xFX::tri_data*>(
            iMemPushTemp(static_cast<unsigned int>(sizeof(xFX::tri_data) * total)));
        if (order == nullptr || band == nullptr) {
            if (band != nullptr)
                iMemPopTemp(band);
            if (order != nullptr)
                iMemPopTemp(order);
            iMemPopTemp(block);
            return;
        }
    }
    int32_t bands = 0;

    const RwTexCoords* uv = geom->texCoords;
    fadeBatch batch;
    for (int32_t t = 0; t < T; t++) {
        const RpTriangle& tri = tris[t];
        if (!usable(tri))
            continue;
        batch.room();
        const int32_t c0 = fadeClass(fade[tri.vertIndex[0]]);
        const int32_t c1 = fadeClass(fade[tri.vertIndex[1]]);
        const int32_t c2 = fadeClass(fade[tri.vertIndex[2]]);
        if (c0 == c1 && c1 == c2) {
            if (c0 == FADE_BELOW || alpha[tri.vertIndex[0]] == 0)
                continue;
            for (int32_t j = 0; j < 3; j++) {
                const int32_t vi = tri.vertIndex[j];
                batch.add(pos[vi], norm[vi], alpha[vi], uv ? uv[vi].u : 0.0f, uv ? uv[vi].v : 0.0f);
            }
            continue;
        }
        xFX::tri_data whole;
        for (int32_t j = 0; j < 3; j++) {
            const int32_t vi = tri.vertIndex[j];
            whole.vert[j] = {
                pos[vi], norm[vi], 255, 255, 255, 255, uv ? uv[vi].u : 0.0f, uv ? uv[vi].v : 0.0f,
                fade[vi]};
        }
        xFX::tri_data low[3];
        const int32_t nLow = xFX::clip_triangle(low, whole, 0.0f);
        for (int32_t a = 0; a < nLow; a++) {
            if (allAtMost(low[a], 0.0f))
                continue;
            xFX::tri_data high[3];
            const int32_t nHigh = xFX::clip_triangle(high, low[a], 1.0f);
            for (int32_t b = 0; b < nHigh; b++) {
                if (allAtLeast(high[b], 1.0f)) {
                    batch.addPiece(high[b]);
                } else if (bands < total) {
                    band[bands] = high[b];
                    order[bands] = static_cast<uint16_t>(bands);
                    bands++;
                }
            }
        }
    }

    // Farthest first: each place takes the greatest first-vertex fade of those after it.
    for (int32_t i = 0; i < bands; i++)
        for (int32_t j = i + 1; j < bands; j++)
            if (band[order[j]].vert[0].fade > band[order[i]].vert[0].fade)
                std::swap(order[i], order[j]);
    for (int32_t i = 0; i < bands; i++) {
        batch.room();
        batch.addPiece(band[order[i]]);
    }
    batch.flush();

    if (band != nullptr)
        iMemPopTemp(band);
    if (order != nullptr)
        iMemPopTemp(order);
    iMemPopTemp(block);
}
