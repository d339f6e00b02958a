#include "core/fx/xFX.h"
#include "core/math/xVec3.h"

#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwIm2D.h"
#include "host/gfx/hostRwRenderState.h"
#include "platform/render/iDraw.h"
#include "platform/system/iSystem.h"

#include <algorithm>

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
