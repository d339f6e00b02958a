/*
 * Holds the screen glow, the material-effect set-up for scenes and bubbles, and several small
 * pooled effects: auras, streaks, fireworks, rings and a proximity fade. The glow works in two
 * steps each frame: xFXHighDynamicRangeStartRender writes the background glow amount into the
 * frame's alpha, and xFXHighDynamicRangeRender later copies the frame into scratch textures,
 * brightens and shrinks it over several passes, puts the top-left corner back and adds the result
 * over the screen. xFXInit makes the main light and the UV pipeline once, and xFX_SceneEnter gives
 * level materials their effects from surface assets and gives bubble entities their render
 * callback. The pooled effects live in fixed arrays whose slots are free while a flag, state or
 * time is zero; they are aged in update functions and drawn in render functions. Auras are
 * collected anew each frame, because xFXUpdate empties their list. Every game hook is installed
 * through xFXSetGameHooks and checked for null before use.
 */
#include "core/fx/xFX.h"
#include "core/fx/xFXRibbon.h"
#include "core/entity/xEnt.h"
#include "core/env/xEnv.h"
#include "core/fx/xScrFx.h"
#include "core/math/xRand.h"
#include "core/math/xVec3.h"
#include "core/pack/xST.h"
#include "core/particle/xParEmitter.h"
#include "core/scene/xScene.h"
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "core/util/xAssetView.h"
#include "core/util/xUtil.h"
#include "core/util/xEndian.h"
#include "core/model/xModel.h"
#include "core/render/xRenderBuffer.h"

#include "host/gfx/hostRwCamera.h"
#include "host/os/hostOS.h"
#include "host/gfx/hostRwIm2D.h"
#include "host/gfx/hostRwIm3D.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRwFrame.h"
#include "host/gfx/hostRwRenderState.h"
#include "host/gfx/hostRpPTank.h"
#include "host/gfx/hostRpRender.h"
#include "host/gfx/hostRpSkin.h"
#include "host/gfx/hostRpWorld.h"
#include "host/gfx/hostRwMatrix.h"
#include "platform/env/iEnv.h"
#include "platform/mem/iMemMgr.h"
#include "platform/model/iModel.h"
#include "platform/render/iDraw.h"
#include "platform/system/iSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Zero-initialised, so every hook starts null; each use below tests its hook, and a missing one
// makes that effect fall back: no preset change, no camera, no surface data, no emitters, height
// 0.
xFXGameHooks sHooks = {};

// The game's render-state presets the glow uses.
constexpr int kPresetScreen = 18;
// StartRender switches to the screen preset for its full-screen strip and leaves this one in force
// once it is done.
constexpr int kPresetAfterGlow = 37;

// glow and darken are the values in force; normalGlow and normalDarken are the defaults that Reset
// returns to. downsamples sets the pass count as downsamples - 1, capped at seven, so the default
// of 4 gives 3 passes.
struct glowSettings {
    bool enabled = true;
    int32_t glow = 10;
    int32_t darken = 80;
    int32_t normalGlow = 10;
    int32_t normalDarken = 80;
    float overbrighten = 3.0f;
    float overbrighten_decay = 0.3f;
    int32_t downsamples = 4;
    bool blur_faster = true;
};
// One global set of settings, read by both render steps every frame.
glowSettings sGlow;

// Seven shrinking targets (128 x 128 down to 2 x 2) follow the half-size copy.
constexpr int kShrinkTextures = 7;
// The passes draw into the top-left corner of the frame buffer, so a 128 x 128 copy of that corner
// is taken first and drawn back afterwards.
constexpr int kSaveSide = 128;

// Builds a screen-space vertex with rhw fixed at 1; the packed colour goes to emissiveColor, and
// it also carries the alpha that the blend reads.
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
    // The vertex order (0,0), (0,h), (w,0), (w,h) makes the strip's two triangles cover the
    // rectangle, with uv running 0 to 1 across it.
    const float z = RwIm2DGetNearScreenZ();
    RwIm2DVertex v[4] = {
        screenVertex(0.0f, 0.0f, z, colour, 0.0f, 0.0f),
        screenVertex(0.0f, h, z, colour, 0.0f, 1.0f),
        screenVertex(w, 0.0f, z, colour, 1.0f, 0.0f),
        screenVertex(w, h, z, colour, 1.0f, 1.0f),
    };
    RwIm2DRenderPrimitive(rwPRIMTYPETRISTRIP, v, 4);
}

// Sets both blend factors together, because every draw here picks the pair as one choice.
void setBlend(RwBlendFunction src, RwBlendFunction dest) {
    RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(src));
    RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(dest));
}

// Copies the w x h region at the frame buffer's origin into dest as RGBA8. With halve set, the
// copy is box-filtered to half size, so dest needs (w/2)(h/2)*4 bytes: a 640 x 480 frame gives 320
// x 240 x 4 = 307200 bytes.
void copyFrame(void* dest, int w, int h, bool halve) {
    GXSetTexCopySrc(0, 0, static_cast<RwUInt16>(w), static_cast<RwUInt16>(h));
    GXSetTexCopyDst(static_cast<RwUInt16>(halve ? w / 2 : w),
                    static_cast<RwUInt16>(halve ? h / 2 : h), GX_TF_RGBA8, halve);
    GXCopyTex(dest, 0);
}

// iXFBalloc returns IXFB_EXHAUSTED when the scratch space runs out; every allocation has to pass
// this test before anything is drawn.
bool usable(void* p) {
    return p != reinterpret_cast<void*>(IXFB_EXHAUSTED);
}

} // namespace

// Copies the struct, so the caller's own copy does not need to outlive the call.
void xFXSetGameHooks(const xFXGameHooks& hooks) {
    sHooks = hooks;
}

// Without a renderState hook the preset request is dropped and the current states stay as they
// are.
void xFXRenderState(int preset) {
    if (sHooks.renderState != nullptr)
        sHooks.renderState(preset);
}

// Reset to 0 at the start of every glow frame.
int HDR_brightening = 0;

// Sets the current values and the defaults to the same 10 and 80, so a later Reset changes nothing
// until SetBackgroundDefault gives new defaults.
void xFXHighDynamicRangeInit() {
    sGlow.glow = sGlow.normalGlow = 10;
    sGlow.darken = sGlow.normalDarken = 80;
    sGlow.enabled = true;
    // Normal drawing leaves the glow amounts alone; glowing drawing lifts the mask.
    iDrawSetFBMSK(0xFF000000u, 0xFFFFFFFFu, true);
}

// Goes back to the defaults and turns the glow back on, which undoes both Enable(false) and
// SetConfiguration.
void xFXHighDynamicRangeReset() {
    sGlow.glow = sGlow.normalGlow;
    sGlow.darken = sGlow.normalDarken;
    sGlow.enabled = true;
}

// While off, both StartRender and Render return at once, leaving the frame's alpha and the screen
// as they are.
void xFXHighDynamicRangeEnable(bool on) {
    sGlow.enabled = on;
}

bool xFXHighDynamicRangeEnabled() {
    return sGlow.enabled;
}

// Clamps both values to 0..255, so 300 becomes 255 and -5 becomes 0; with now false they only take
// effect at the next Reset.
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

// Reports the values in force, not the defaults.
void xFXHighDynamicRangeGetConfiguration(xFXHighDynamicRangeConfiguration& out) {
    out.background_glow = sGlow.glow;
    out.background_darken = sGlow.darken;
    out.downsamples = sGlow.downsamples;
    out.overbrighten = sGlow.overbrighten;
    out.overbrighten_decay = sGlow.overbrighten_decay;
    out.blur_faster = sGlow.blur_faster;
}

// Stores the values as given, with no clamping, and leaves the defaults alone, so a Reset brings
// back the default glow and darken.
void xFXHighDynamicRangeSetConfiguration(const xFXHighDynamicRangeConfiguration& in) {
    sGlow.glow = in.background_glow;
    sGlow.darken = in.background_darken;
    sGlow.downsamples = in.downsamples;
    sGlow.overbrighten = in.overbrighten;
    sGlow.overbrighten_decay = in.overbrighten_decay;
    sGlow.blur_faster = in.blur_faster;
}

// The value is clamped to 0..255 and used as the second alpha-compare reference; the second
// parameter is ignored. GXSetZCompLoc(0) puts the depth compare after texturing.
void xFXHighDynamicRangeSetGlowClamp(int value, bool) {
    const RwUInt8 ref = static_cast<RwUInt8>(std::clamp(value, 0, 255));
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_OR, GX_GEQUAL, ref);
    GXSetZCompLoc(0);
}

// Maps brightness b to 255 * (0.2 + 2.4 b) and keeps the low 8 bits of its integer part. b = 0
// gives 51, b = 0.3 gives 234, and b = 3.0 gives 1887, whose low byte is 95. A NaN or a value
// outside int range returns 0.
uint8_t xFXHighDynamicRangeBrightness(float brightness) {
    const float v = 255.0f * (0.2f + 2.4f * brightness);
    if (!(v > -2147483648.0f && v < 2147483647.0f))
        return 0;
    return static_cast<uint8_t>(static_cast<int32_t>(v) & 0xFF);
}

// Has to run before the scene draws, so that every pixel starts with the background glow in its
// alpha and glowing drawing can raise it later.
void xFXHighDynamicRangeStartRender() {
    if (!sGlow.enabled)
        return;
    HDR_brightening = 0;
    // The mask in force is read from lastSetFBMSK so that it can be put back after the strip.
    const uint32_t mask = lastSetFBMSK;
    iDrawSetFBMSK(0x00FFFFFFu, 0xFFFFFFFFu, true);
    // The compare is set to always pass, so the strip's small alpha is never discarded.
    RwGameCubeSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
    GXSetZCompLoc(0);
    xFXRenderState(kPresetScreen);
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
    // The vertices' alpha is the amount written: it has to reach the frame buffer as it is.
    RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, rwIntState(1));
    // One/zero makes the strip replace the frame's values instead of blending with them.
    setBlend(rwBLENDONE, rwBLENDZERO);
    // At least 1: a glow of 0 still writes an alpha of 1.
    const RwUInt8 a = static_cast<RwUInt8>(std::max(1, sGlow.glow));
    const float w = static_cast<float>(FB_XRES), h = static_cast<float>(FB_YRES);
    drawStrip(w, h, RwRGBAPack(0, 0, 0, a));
    // The mask goes back before the after-glow preset, so normal drawing runs with the mask it had
    // before.
    iDrawSetFBMSK(mask, 0xFFFFFFFFu, true);
    xFXRenderState(kPresetAfterGlow);
}

// The camera argument is ignored. The order of steps matters: allocate, copy the frame, save the
// state, shrink in passes, restore the corner, composite, restore the state.
void xFXHighDynamicRangeRender(RwCamera*) {
    if (!sGlow.enabled)
        return;
    // The game can veto the pass for a frame; the frame is then left untouched.
    if (sHooks.glowMayRender != nullptr && !sHooks.glowMayRender())
        return;
    const int W = static_cast<int>(FB_XRES), H = static_cast<int>(FB_YRES);
    xFXRenderState(kPresetScreen);

    // Scratch textures from the hidden external frame buffer, in their fixed order.
    iXFBreset();
    // Scratch blocks are handed out in order after iXFBreset: the half-size frame first, then
    // shrink[1..7], then the saved corner. Slot 0 of shrink stays empty so that each index matches
    // its pass number.
    void* half = iXFBalloc(static_cast<uint32_t>((W / 2) * (H / 2) * 4));
    void* shrink[kShrinkTextures + 1] = {};
    // Sides are 128, 64, 32, 16, 8, 4 and 2 for i = 1..7, so shrink[1] takes 65536 bytes and
    // shrink[7] takes 16.
    for (int i = 1, side = 128; i <= kShrinkTextures; i++, side /= 2)
        shrink[i] = iXFBalloc(static_cast<uint32_t>(side * side * 4));
    void* save = iXFBalloc(kSaveSide * kSaveSide * 4);
    // A failed allocation returns before any state is changed or anything is drawn, so nothing
    // needs to be restored.
    if (!usable(half) || !usable(save))
        return;
    for (int i = 1; i <= kShrinkTextures; i++)
        if (!usable(shrink[i]))
            return;

    // Both copies come from the untouched frame: the half-size copy feeds the first pass, and the
    // corner must be saved before any pass draws over it.
    copyFrame(half, W, H, true);
    copyFrame(save, kSaveSide, kSaveSide, false);

    // The kit's states this pass changes, given back at its end.
    RwInt32 kept[6] = {};
    // The six states the pass changes are read here, and the blend pair and the alpha compare are
    // read just below, so that all of them can be put back at the end.
    const RwRenderState keptStates[6] = {
        rwRENDERSTATEZTESTENABLE,    rwRENDERSTATEZWRITEENABLE,      rwRENDERSTATECULLMODE,
        rwRENDERSTATETEXTUREADDRESS, rwRENDERSTATEVERTEXALPHAENABLE, rwRENDERSTATETEXTUREFILTER};
    for (int i = 0; i < 6; i++)
        RwRenderStateGet(keptStates[i], &kept[i]);
    RwInt32 keptSrc = 0, keptDest = 0;
    RwRenderStateGet(rwRENDERSTATESRCBLEND, &keptSrc);
    RwRenderStateGet(rwRENDERSTATEDESTBLEND, &keptDest);
    const hostGXAlphaCompare keptCompare = hostGXGetAlphaCompare();

    // Depth test and depth write are off, so the strips draw over everything and leave depth
    // unchanged; clamp addressing and the linear filter make each smaller strip a smooth shrink of
    // its source.
    RwRenderStateSet(rwRENDERSTATEZTESTENABLE, rwIntState(0));
    RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(0));
    RwRenderStateSet(rwRENDERSTATECULLMODE, rwIntState(rwCULLMODECULLNONE));
    RwRenderStateSet(rwRENDERSTATETEXTUREADDRESS, rwIntState(rwTEXTUREADDRESSCLAMP));
    RwRenderStateSet(rwRENDERSTATETEXTUREFILTER, rwIntState(rwFILTERLINEAR));
    RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, rwIntState(1));
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
    // Alpha writes stay on during the passes so that each copy carries alpha on to the next pass;
    // they are turned off again before the final composite.
    GXSetAlphaUpdate(1);

    // Each pass adds five times konst x texture; the first one weights the result by its
    // own alpha, the later ones replace.
    GXTexObj source;
    GXInitTexObj(&source, half, static_cast<RwUInt16>(W / 2), static_cast<RwUInt16>(H / 2),
                 GX_TF_RGBA8);
    // The strength falls each pass by overbrighten_decay. With the defaults 3.0 and 0.3, pass 1
    // uses konst 95, pass 2 uses k = 0.9 and konst 89, and pass 3 uses k = 0.27 and konst 216.
    uint8_t konst = xFXHighDynamicRangeBrightness(sGlow.overbrighten);
    float k = std::max(0.0f, sGlow.overbrighten * sGlow.overbrighten_decay);
    // The first pass blends by source alpha with zero destination, so the glow amount stored in
    // each pixel's alpha scales the result; the later passes switch to one/zero.
    setBlend(rwBLENDSRCALPHA, rwBLENDZERO);
    // Each pass draws a w x h strip and then halves it: 128, then 64, then 32 for the default
    // three passes.
    int w = 128, h = 128;
    // Passes past the seventh would have no texture to shrink into.
    const int passes = std::min(sGlow.downsamples - 1, kShrinkTextures);
    for (int pass = 1; pass <= passes; pass++) {
        GXSetAddStages(5, konst);
        GXLoadTexObj(&source);
        drawStrip(static_cast<float>(w), static_cast<float>(h), 0xFFFFFFFFu);
        konst = xFXHighDynamicRangeBrightness(k);
        k = std::max(0.0f, k * sGlow.overbrighten_decay);
        // The freshly drawn w x h corner is copied out and becomes the source of the next pass;
        // drawing it into a strip half as large is what shrinks it.
        copyFrame(shrink[pass], w, h, false);
        GXInitTexObj(&source, shrink[pass], static_cast<RwUInt16>(w), static_cast<RwUInt16>(h),
                     GX_TF_RGBA8);
        w /= 2;
        h /= 2;
        setBlend(rwBLENDONE, rwBLENDZERO);
    }
    // Clears the added stages so that later drawing uses the normal texture stages.
    GXSetAddStages(0, 0);

    // The corner the passes drew over comes back as it was.
    GXTexObj saved;
    // Nearest filtering with one/zero blending puts the saved corner back pixel for pixel, with no
    // blend against what the passes left.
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

    // The raster is cleared and every state read earlier is put back; the alpha compare is rebuilt
    // from the fields of the kept compare.
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
    for (int i = 0; i < 6; i++)
        RwRenderStateSet(keptStates[i], rwIntState(kept[i]));
    RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(keptSrc));
    RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(keptDest));
    GXSetAlphaCompare(static_cast<GXCompare>(keptCompare.comp0), keptCompare.ref0,
                      static_cast<GXAlphaOp>(keptCompare.op),
                      static_cast<GXCompare>(keptCompare.comp1), keptCompare.ref1);
}

// These references are bound to the fields of iFXanimUV, so writing through them changes the
// platform's values directly.
float (&xFXanimUVTrans)[2] = iFXanimUV.trans;
float (&xFXanimUVScale)[2] = iFXanimUV.scale;
float (&xFXanimUVRotMat0)[2] = iFXanimUV.rotMat0;
float (&xFXanimUVRotMat1)[2] = iFXanimUV.rotMat1;
// The second-pass transform starts as the identity: translation 0, scale 1 and rotation rows (1,0)
// and (0,1).
float xFXanimUV2PTrans[2] = {0.0f, 0.0f};
float xFXanimUV2PScale[2] = {1.0f, 1.0f};
float xFXanimUV2PRotMat0[2] = {1.0f, 0.0f};
float xFXanimUV2PRotMat1[2] = {0.0f, 1.0f};
RwTexture* xFXanimUV2PTexture = nullptr;

// Read when xFXanimUVAtomicSetup runs in two-pass mode, where it becomes the material's dual
// texture.
void xFXanimUV2PSetTexture(RwTexture* texture) {
    xFXanimUV2PTexture = texture;
}

// ---- The hub --------------------------------------------------------------------------------

RpLight* MainLight = nullptr;
// Filled once by xFX_SceneEnter with the kit's default atomic render callback; xFXBubbleRender
// calls it for each of its passes.
xFXAtomicRender gAtomicRenderCallBack = nullptr;
// Both material callbacks read this value as the environment-map coefficient; envMapAtomic swaps
// it in for one call and then restores it.
float EnvMapShininess = 1.0f;

namespace {

// Guards xFXInit so that it builds the light and the pipeline only once.
bool xfx_initted = false;
RxPipeline* xFXanimUVPipeline = nullptr;
// The main light, its frame and the pipeline live in the console's memory, which a power-on
// lays out anew: the next start-up makes them again.
const bool sPowerOnHooked = hostAddPowerOnHook([] {
    // Clearing the flag lets the next xFXInit build everything again, and the nulls stop anything
    // from using the old objects in the meantime.
    xfx_initted = false;
    MainLight = nullptr;
    xFXanimUVPipeline = nullptr;
});
// The base and second-pass UV matrices, rebuilt by every xFXanimUVAtomicSetup.
RwMatrix gFXUVs[2];

// The bubble objects' passes.
struct xFXBubble {
    // Default 0xE0 turns on all three passes. The alphas are set before the first, second and
    // third pass in turn, and fbMask is used during the first pass only.
    uint8_t passFlags; // 0x80 depth only, 0x40 environment pass A, 0x20 environment pass B
    uint8_t alpha1, alpha2, alpha3;
    uint32_t fbMask;
    uint32_t textureA;
    float shininessA;
    uint32_t textureB;
    float shininessB;
};
// The texture ids start at 0 and are filled by xFXInit; while they are 0, textureAsset returns
// null and the environment passes draw without a new map.
xFXBubble defaultBFX = {0xE0, 0, 0, 192, 0xFFFFFFFFu, 0, 0.75f, 0, 0.5f};
// xFXBubbleRender always reads the settings through this pointer.
xFXBubble* BFX = &defaultBFX;

// Entity ids whose atomics get the bubble render callback when a scene is entered.
constexpr uint32_t kBubbleIds[6] = {0x50F6F3DE, 0x7D47072A, 0x3BB1E87D,
                                    0xC6F600D7, 0x79A50039, 0x79A5003F};

// An id of 0 returns null without a lookup; any other id is looked up as an RWTX asset and gives
// null when it is not found.
RwTexture* textureAsset(uint32_t id) {
    return id != 0 ? static_cast<RwTexture*>(
                         xSTFindAssetOfType(id, xFourCC('R', 'W', 'T', 'X'), nullptr))
                   : nullptr;
}

// Null without the hook, which makes camera-following environment maps fall back to the main
// light's frame.
RwCamera* sceneCamera() {
    return sHooks.sceneCamera != nullptr ? sHooks.sceneCamera() : nullptr;
}

// Null before xFXInit or when making the light failed; environment and bump maps then get no
// frame.
RwFrame* mainLightFrame() {
    return MainLight != nullptr ? RpLightGetFrame(MainLight) : nullptr;
}

// The effect fields of a surface asset (big-endian, from byte 20).
struct surfaceEffects {
    be<uint32_t> flags;
    be<uint32_t> bumpTexture;
    be<uint32_t> envTexture;
    be<float> envCoefficient;
    be<float> bumpCoefficient;
};
static_assert(sizeof(surfaceEffects) == 20);
constexpr uint32_t kSurfaceEffectsAt = 20;

// The callback's return value is ignored, so it cannot stop the walk; a null atomic or geometry
// visits nothing. It always returns null.
RpMaterial* forAllMaterials(RpAtomic* atomic, RpMaterial* (*fn)(RpMaterial*, void*), void* data) {
    RpGeometry* g = atomic != nullptr ? RpAtomicGetGeometry(atomic) : nullptr;
    for (RwInt32 i = 0; g != nullptr && i < RpGeometryGetNumMaterials(g); i++)
        if (RpMaterial* m = RpGeometryGetMaterial(g, i))
            fn(m, data);
    return nullptr;
}

// Environment map of `texture` with `shininess` on every material, as xFXAtomicEnvMapSetup
// does it once the texture is found.
void envMapAtomic(RpAtomic* atomic, RwTexture* texture, float shininess) {
    RpMatFXAtomicEnableEffects(atomic);
    forAllMaterials(atomic, MaterialSetEnvMap2, texture);
    const float kept = EnvMapShininess;
    EnvMapShininess = shininess;
    forAllMaterials(atomic, MaterialSetShininess, nullptr);
    EnvMapShininess = kept;
    RpGeometry* g = RpAtomicGetGeometry(atomic);
    if (g != nullptr && RpSkinGeometryGetSkin(g) != nullptr)
        RpSkinAtomicSetType(atomic, rpSKINTYPEMATFX);
}

void ringsInit();
void auraInit();
void ringsAge(float dt);
void auraAnimate(float dt);

} // namespace

// A linear search through the six ids.
bool xFXIsBubbleObject(uint32_t id) {
    for (uint32_t b : kBubbleIds)
        if (b == id)
            return true;
    return false;
}

// The light is turned 45 degrees about x and then, post-concatenated, 45 degrees about y. If its
// frame cannot be made, the light is destroyed so that MainLight is never left without a frame.
// The bubble textures are hashed here because the default settings cannot call xStrHash at static
// initialisation.
void xFXInit() {
    if (xfx_initted)
        return;
    xfx_initted = true;
    MainLight = RpLightCreate(rpLIGHTDIRECTIONAL);
    if (MainLight != nullptr) {
        RwFrame* frame = RwFrameCreate();
        if (frame == nullptr) {
            RpLightDestroy(MainLight);
            MainLight = nullptr;
        } else {
            RpLightSetFrame(MainLight, frame);
            const RwV3d x = {1.0f, 0.0f, 0.0f}, y = {0.0f, 1.0f, 0.0f};
            RwFrameRotate(frame, &x, 45.0f, rwCOMBINEREPLACE);
            RwFrameRotate(frame, &y, 45.0f, rwCOMBINEPOSTCONCAT);
        }
    }
    if (xFXanimUVPipeline == nullptr)
        xFXanimUVPipeline = iFXanimUVCreatePipe();
    defaultBFX.textureA = xStrHash("gloss_edge");
    defaultBFX.textureB = xStrHash("rainbowfilm_smooth32");
    auraInit();
    ringsInit();
}

// Material i of the level is paired with surface asset i. The environment is used only when its
// world matches the one passed in; a null world accepts it.
void xFX_SceneEnter(RpWorld* world) {
    // The world's materials: the level's, as the environment lists them.
    const iEnv* env = nullptr;
    if (g_xSceneCur != nullptr && g_xSceneCur->env != nullptr)
        env = g_xSceneCur->env->geom;
    if (env != nullptr && world != nullptr && env->world != world)
        env = nullptr;
    const int32_t count = env != nullptr ? iEnvGetNumMaterials(env) : 0;
    RwFrame* lightFrame = mainLightFrame();
    for (int32_t i = 0; i < count && sHooks.surfaceAsset != nullptr; i++) {
        RpMaterial* material = iEnvGetMaterial(env, i);
        uint32_t size = 0;
        const void* data = sHooks.surfaceAsset(static_cast<uint32_t>(i), &size);
        surfaceEffects* fx =
            xAssetView(const_cast<void*>(data), size).at<surfaceEffects>(kSurfaceEffectsAt);
        // Materials with no effect bits, or with no asset view, are left alone.
        if (material == nullptr || fx == nullptr || fx->flags == 0)
            continue;
        // The value is written back into the asset's own bytes, so later scene entries already see
        // 0x11 there.
        if (fx->flags == 0x10)
            fx->flags = 0x11; // an environment map that follows the camera
        if (material->texture == nullptr)
            continue;
        // Each RpMatFXMaterialSetEffects call sets the material's effect type, so with several
        // bits the last one applied is the type that stays. A missing texture for bit 0x1 or 0x2
        // skips the remaining bits of that material.
        const uint32_t flags = fx->flags;
        RwFrame* envFrame = lightFrame;
        // The environment map follows the camera when bit 0x10 is set and the light's frame
        // otherwise; bump maps always follow the light.
        if (flags & 0x10) {
            RwCamera* cam = sceneCamera();
            if (cam != nullptr)
                envFrame = RwCameraGetFrame(cam);
        }
        if (flags & 0x1) {
            RwTexture* tex = textureAsset(fx->envTexture);
            if (tex == nullptr)
                continue;
            RpMatFXMaterialSetEffects(material, rpMATFXEFFECTENVMAP);
            RpMatFXMaterialSetupEnvMap(material, tex, envFrame, 0, 1.0f);
            RpMatFXMaterialSetEnvMapCoefficient(material, 0.5f * fx->envCoefficient);
        }
        if (flags & 0x2) {
            RwTexture* tex = textureAsset(fx->bumpTexture);
            if (tex == nullptr)
                continue;
            RpMatFXMaterialSetEffects(material, rpMATFXEFFECTBUMPMAP);
            RpMatFXMaterialSetupBumpMap(material, tex, lightFrame, 1.0f);
            RpMatFXMaterialSetBumpMapCoefficient(material, fx->bumpCoefficient);
        }
        // The combined effect needs both textures and otherwise leaves the material as the earlier
        // bits set it.
        if (flags & 0x4) {
            RwTexture* envTex = textureAsset(fx->envTexture);
            RwTexture* bumpTex = textureAsset(fx->bumpTexture);
            if (envTex != nullptr && bumpTex != nullptr) {
                RpMatFXMaterialSetEffects(material, rpMATFXEFFECTBUMPENVMAP);
                RpMatFXMaterialSetupEnvMap(material, envTex, envFrame, 1, fx->envCoefficient);
                RpMatFXMaterialSetupBumpMap(material, bumpTex, lightFrame, fx->bumpCoefficient);
            }
        }
    }

    // The second loop captures the default render callback and gives bubble entities theirs; it
    // skips entities without a model atomic.
    xScene* sc = g_xSceneCur;
    for (uint32_t i = 0; sc != nullptr && sc->ents != nullptr && i < sc->numEnts; i++) {
        xEnt* ent = sc->ents[i];
        RpAtomic* atomic = ent != nullptr && ent->model != nullptr ? ent->model->Atomic : nullptr;
        if (atomic == nullptr)
            continue;
        // Setting a null render callback makes the kit install its default one, which is read back
        // before the atomic's own callback is restored. This happens only once, because the global
        // is never cleared.
        if (gAtomicRenderCallBack == nullptr) {
            const RpAtomicCallBackRender previous = RpAtomicGetRenderCallBack(atomic);
            RpAtomicSetRenderCallBack(atomic, nullptr);
            gAtomicRenderCallBack = RpAtomicGetRenderCallBack(atomic);
            RpAtomicSetRenderCallBack(atomic, previous);
        }
        if (xFXIsBubbleObject(ent->base.id))
            RpAtomicSetRenderCallBack(atomic, xFXBubbleRender);
    }
}

// Leaving a world asks nothing of the hub.
void xFX_SceneExit(RpWorld*) {}

// Rings age only when |dt| is at least 0.001, so a frame with dt of 0 does not age them.
// auraAnimate also empties the aura list, so auras must be added after this call and before
// xFXAuraRender.
void xFXUpdate(float dt) {
    if (std::fabs(dt) >= 0.001f)
        ringsAge(dt);
    xFXRibbon::update_all(dt);
    auraAnimate(dt);
}

// Returns null, leaving the atomic unchanged, when the texture is not found or the atomic is null;
// otherwise it returns the atomic.
RpAtomic* xFXAtomicEnvMapSetup(RpAtomic* atomic, uint32_t textureId, float shininess) {
    RwTexture* texture = textureAsset(textureId);
    if (texture == nullptr || atomic == nullptr)
        return nullptr;
    envMapAtomic(atomic, texture, shininess);
    return atomic;
}

// Materials without a texture are passed over. Only a map texture named "spec3" follows the
// camera; every other map follows the main light. The coefficient is whatever EnvMapShininess
// holds at the time.
RpMaterial* MaterialSetEnvMap2(RpMaterial* material, void* texture) {
    if (material == nullptr || material->texture == nullptr)
        return material;
    RwTexture* tex = static_cast<RwTexture*>(texture);
    RwFrame* frame = mainLightFrame();
    if (tex != nullptr && std::strcmp(tex->name, "spec3") == 0) {
        if (RwCamera* cam = sceneCamera())
            frame = RwCameraGetFrame(cam);
    }
    RpMatFXMaterialSetEffects(material, rpMATFXEFFECTENVMAP);
    RpMatFXMaterialSetupEnvMap(material, tex, frame, 0, EnvMapShininess);
    return material;
}

// Only materials that already carry an environment map, alone or with a bump map, get the new
// coefficient.
RpMaterial* MaterialSetShininess(RpMaterial* material, void*) {
    const RpMatFXMaterialFlags e = RpMatFXMaterialGetEffects(material);
    if (e == rpMATFXEFFECTENVMAP || e == rpMATFXEFFECTBUMPENVMAP)
        RpMatFXMaterialSetEnvMapCoefficient(material, EnvMapShininess);
    return material;
}

RpMaterial* MaterialDisableMatFX(RpMaterial* material, void*) {
    RpMatFXMaterialSetEffects(material, rpMATFXEFFECTNULL);
    return material;
}

// Effects stay enabled on the atomic, but every material's effect is set to none, so a later
// envMapAtomic call can set a fresh one.
RpAtomic* AtomicDisableMatFX(RpAtomic* atomic) {
    RpMatFXAtomicEnableEffects(atomic);
    forAllMaterials(atomic, MaterialDisableMatFX, nullptr);
    return atomic;
}

// All materials share the two matrices in gFXUVs, which are rebuilt from the current globals on
// each call. Returns null at the first material whose effect does not match the mode, after the
// earlier materials have already been set up.
RpAtomic* xFXanimUVAtomicSetup(RpAtomic* atomic, bool twoPass) {
    RpGeometry* g = atomic != nullptr ? RpAtomicGetGeometry(atomic) : nullptr;
    if (g == nullptr)
        return atomic;
    // The right row takes each rotation row's first entry times the u scale and its second times
    // the v scale, and pos takes the translation. The identity rows with scale 2 give right (2,0)
    // and up (0,2).
    auto build = [](RwMatrix& m, const float* rot0, const float* rot1, const float* trans,
                    const float* scale) {
        m.right = {rot0[0] * scale[0], rot0[1] * scale[1], 0.0f};
        m.up = {rot1[0] * scale[0], rot1[1] * scale[1], 0.0f};
        m.at = {0.0f, 0.0f, 1.0f};
        m.pos = {trans[0], trans[1], 0.0f};
        m.flags = 0x20003;
    };
    for (RwInt32 i = 0; i < RpGeometryGetNumMaterials(g); i++) {
        RpMaterial* m = RpGeometryGetMaterial(g, i);
        if (m == nullptr)
            continue;
        build(gFXUVs[0], xFXanimUVRotMat0, xFXanimUVRotMat1, xFXanimUVTrans, xFXanimUVScale);
        // Two-pass mode needs materials already set for a dual UV transform, and lays
        // xFXanimUV2PTexture over them with source-alpha blending.
        if (twoPass) {
            if (RpMatFXMaterialGetEffects(m) != rpMATFXEFFECTDUALUVTRANSFORM)
                return nullptr;
            build(gFXUVs[1], xFXanimUV2PRotMat0, xFXanimUV2PRotMat1, xFXanimUV2PTrans,
                  xFXanimUV2PScale);
            RpMatFXMaterialSetupDualTexture(m, xFXanimUV2PTexture, rwBLENDSRCALPHA,
                                            rwBLENDINVSRCALPHA);
            RpMatFXMaterialSetUVTransformMatrices(m, &gFXUVs[0], &gFXUVs[1]);
        } else {
            if (RpMatFXMaterialGetEffects(m) != rpMATFXEFFECTUVTRANSFORM)
                return nullptr;
            RpMatFXMaterialSetEffects(m, rpMATFXEFFECTUVTRANSFORM);
            RpMatFXMaterialSetUVTransformMatrices(m, &gFXUVs[0], nullptr);
        }
    }
    return atomic;
}

// Draws the atomic in up to three passes with back-face culling, setting the frame-buffer mask and
// the material alpha before each pass. Skipped passes still set their alpha. Nothing draws while
// gAtomicRenderCallBack is null, and the cull mode is put back at the end.
RpAtomic* xFXBubbleRender(RpAtomic* atomic) {
    const xFXBubble& b = *BFX;
    RwInt32 cull = 0;
    RwRenderStateGet(rwRENDERSTATECULLMODE, &cull);
    RwRenderStateSet(rwRENDERSTATECULLMODE, rwIntState(rwCULLMODECULLBACK));
    auto draw = [atomic] {
        if (gAtomicRenderCallBack != nullptr)
            gAtomicRenderCallBack(atomic);
    };
    iDrawSetFBMSK(b.fbMask, 0x00FFFFFFu, true);
    iModelSetMaterialAlpha(atomic, b.alpha1);
    // The first pass draws with material effects off, under fbMask and alpha1.
    if (b.passFlags & 0x80) {
        AtomicDisableMatFX(atomic);
        draw();
    }
    iDrawSetFBMSK(0, 0x00FFFFFFu, true);
    iModelSetMaterialAlpha(atomic, b.alpha2);
    if (b.passFlags & 0x40) {
        if (RwTexture* tex = textureAsset(b.textureA))
            envMapAtomic(atomic, tex, b.shininessA);
        draw();
    }
    iModelSetMaterialAlpha(atomic, b.alpha3);
    // The third pass clears the effects again before the second map goes on, so nothing from pass
    // two carries over.
    if (b.passFlags & 0x20) {
        AtomicDisableMatFX(atomic);
        if (RwTexture* tex = textureAsset(b.textureB))
            envMapAtomic(atomic, tex, b.shininessB);
        draw();
    }
    RwRenderStateSet(rwRENDERSTATECULLMODE, rwIntState(cull));
    return atomic;
}

// ---- Auras ----------------------------------------------------------------------------------

namespace {

// One aura a frame: position, colour and world size.
struct auraRecord {
    xVec3 pos;
    xColor_tag colour;
    float size;
};
// At most XFXAURA_MAX auras a frame; further adds are dropped.
auraRecord sAura[XFXAURA_MAX];
uint32_t sAuraCount = 0;
RwTexture* gAuraTex = nullptr;
// Set once the aura texture has been looked up, so that xFXInit looks it up only once.
bool sAuraLooked = false;
RpAtomic* sAuraPTank = nullptr;
// Kept roughly in -pi..pi, while the two pulse angles wrap at 2 pi.
float sAuraAngle = 0.0f;
float sAuraPulseAng[2] = {0.0f, 0.0f};
float sAuraPulse[2] = {0.0f, 0.0f};
constexpr float kPi = 3.14159265f;

void auraInit() {
    if (!sAuraLooked) {
        gAuraTex = textureAsset(xStrHash("aura2"));
        sAuraLooked = true;
    }
    sAuraCount = 0;
}

// The pulses swing between -0.1 and +0.1 at 2 and 2.3 radians a second, so at dt = 1/60 their
// angles grow by about 0.033 and 0.038; the spin is 0.5 radians a second. Without the texture
// nothing runs, not even the clearing of the list.
void auraAnimate(float dt) {
    if (gAuraTex == nullptr)
        return;
    sAuraPulseAng[0] += 2.0f * dt;
    sAuraPulseAng[1] += 2.3f * dt;
    for (float& a : sAuraPulseAng)
        if (a > 2.0f * kPi)
            a -= 2.0f * kPi;
    sAuraPulse[0] = 0.1f * std::sin(sAuraPulseAng[0]);
    sAuraPulse[1] = 0.1f * std::sin(sAuraPulseAng[1]);
    sAuraAngle += 0.5f * dt;
    if (sAuraAngle > kPi)
        sAuraAngle -= 2.0f * kPi;
    sAuraCount = 0;
}

// Each aura becomes two particles that spin in opposite directions. If any of the four locks
// fails, the tank is unlocked and nothing is drawn.
void auraDrawTank() {
    if (sAuraCount == 0)
        return;
    RpPTankLockStruct pos{}, size{}, rot{}, colour{};
    const RwUInt32 w = rpPTANKLOCKWRITE;
    if (!RpPTankAtomicLock(sAuraPTank, &pos, rpPTANKDFLAGPOSITION, w) ||
        !RpPTankAtomicLock(sAuraPTank, &size, rpPTANKDFLAGSIZE, w) ||
        !RpPTankAtomicLock(sAuraPTank, &rot, rpPTANKDFLAG2DROTATE, w) ||
        !RpPTankAtomicLock(sAuraPTank, &colour, rpPTANKDFLAGCOLOR, w)) {
        RpPTankAtomicUnlock(sAuraPTank);
        return;
    }
    RwCamera* cam = RwCameraGetCurrentCamera();
    // Auras nearer the eye than the near plane plus 0.1, or at a NaN distance, are skipped.
    const float nearClip = (cam != nullptr ? RwCameraGetNearClipPlane(cam) : 0.0f) + 0.1f;
    xVec3 eye = {0.0f, 0.0f, 0.0f};
    if (cam != nullptr && RwCameraGetFrame(cam) != nullptr) {
        const RwV3d& p = RwFrameGetLTM(RwCameraGetFrame(cam))->pos;
        eye = {p.x, p.y, p.z};
    }
    // The two angles start a quarter turn apart and move in opposite directions; each is wrapped
    // back when it passes pi.
    float rot1 = 1.25f * kPi - sAuraAngle, rot2 = 0.25f * kPi + sAuraAngle;
    if (rot1 > kPi)
        rot1 -= 2.0f * kPi;
    if (rot2 > kPi)
        rot2 -= 2.0f * kPi;
    const float scale0 = 1.0f + sAuraPulse[0], scale1 = 1.0f + sAuraPulse[1];
    RwInt32 written = 0;
    for (uint32_t i = 0; i < sAuraCount; i++) {
        const auraRecord& a = sAura[i];
        const xVec3 d = a.pos - eye;
        const float dist = xVec3Length(&d);
        if (!(dist >= nearClip))
            continue;
        const xVec3 n = d * (1.0f / dist);
        // The particle is pulled 2 units toward the eye, but not closer than nearClip, and scaled
        // by e / dist so that it keeps its apparent size. At dist 10 and size 1, e is 8 and base
        // is 0.7071 x 8 / 10, about 0.566.
        const float e = std::max(dist - 2.0f, nearClip);
        const xVec3 p = a.pos + n * (e - dist);
        const float base = 0.70710677f * a.size * e / dist;
        for (int k = 0; k < 2; k++) {
            RwV3d* pp = reinterpret_cast<RwV3d*>(pos.data + written * pos.stride);
            *pp = {p.x, p.y, p.z};
            RwV2d* sp = reinterpret_cast<RwV2d*>(size.data + written * size.stride);
            *sp = {base * scale0, base * scale1};
            RwReal* rp = reinterpret_cast<RwReal*>(rot.data + written * rot.stride);
            *rp = k == 0 ? rot1 : rot2;
            RwRGBA* cp = reinterpret_cast<RwRGBA*>(colour.data + written * colour.stride);
            *cp = {a.colour.r, a.colour.g, a.colour.b, a.colour.a};
            written++;
        }
    }
    *hostRpPTankInternalFlags(sAuraPTank) |= rpPTANKIFLAGACTNUMCHG;
    // written is at most twice the aura count, which fits the tank's 2 x XFXAURA_MAX particles.
    RpPTankAtomicSetActiveParticlesCount(sAuraPTank, written);
    RpPTankAtomicUnlock(sAuraPTank);
    RpAtomicRender(sAuraPTank);
}

} // namespace

// Builds the aura particle tank for a scene, with room for two particles per aura, an identity
// frame, vertex alpha, additive source-alpha blending and the whole texture on every particle.
void xFX_SceneSetup() {
    gAuraTex = textureAsset(xStrHash("aura2"));
    sAuraLooked = true;
    sAuraPTank = RpPTankAtomicCreate(2 * XFXAURA_MAX, 0x10080027u, 0);
    if (sAuraPTank == nullptr)
        return;
    RwFrame* frame = RwFrameCreate();
    // Without a frame the tank is destroyed and left null, which makes xFXAuraRender do nothing.
    if (frame == nullptr) {
        RpPTankAtomicDestroy(sAuraPTank);
        sAuraPTank = nullptr;
        return;
    }
    RwMatrixSetIdentity(RwFrameGetMatrix(frame));
    RwFrameGetMatrix(frame)->flags = 0x20003;
    RpAtomicSetFrame(sAuraPTank, frame);
    RpPTankAtomicSetVertexAlpha(sAuraPTank, 1);
    RwUInt32* flags = hostRpPTankInternalFlags(sAuraPTank);
    *flags |= rpPTANKIFLAGALPHABLENDING | rpPTANKIFLAGACTNUMCHG;
    RpPTankAtomicSetActiveParticlesCount(sAuraPTank, 0);
    RpMaterialSetTexture(RpPTankAtomicGetMaterial(sAuraPTank), gAuraTex);
    RpPTankAtomicSetBlendModes(sAuraPTank, rwBLENDSRCALPHA, rwBLENDONE);
    *flags |= rpPTANKIFLAGDIRTY;
    const RwTexCoords uv[2] = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    RpPTankAtomicSetConstantVtx2TexCoords(sAuraPTank, uv);
    *flags |= rpPTANKIFLAGCNSVTX2TEXCOORDS;
}

// The frame is detached before the tank is destroyed, and both are freed.
void xFX_SceneShutdown() {
    if (sAuraPTank == nullptr)
        return;
    RwFrame* frame = RpAtomicGetFrame(sAuraPTank);
    RpAtomicSetFrame(sAuraPTank, nullptr);
    if (frame != nullptr)
        RwFrameDestroy(frame);
    RpPTankAtomicDestroy(sAuraPTank);
    sAuraPTank = nullptr;
}

RpAtomic* xFXAuraTank() {
    return sAuraPTank;
}

// Copies the values; adds are dropped once the list is full or when an input is null. The last
// parameter is ignored.
void xFXAuraAdd(const xVec3* pos, const xColor_tag* colour, float size, bool) {
    if (sAuraCount >= XFXAURA_MAX || pos == nullptr || colour == nullptr)
        return;
    sAura[sAuraCount++] = {*pos, *colour, size};
}

void xFXAuraClearCount() {
    sAuraCount = 0;
}

// Depth writes are off so that overlapping glows do not hide one another, and fog is off. Fog goes
// back to its previous value, while depth writes are simply turned on again.
void xFXAuraRender() {
    if (gAuraTex == nullptr || sAuraPTank == nullptr)
        return;
    RwInt32 fog = 0;
    RwRenderStateGet(rwRENDERSTATEFOGENABLE, &fog);
    RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(0));
    RwRenderStateSet(rwRENDERSTATEFOGENABLE, rwIntState(0));
    auraDrawTank();
    RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(1));
    RwRenderStateSet(rwRENDERSTATEFOGENABLE, rwIntState(fog));
}

// ---- Streaks --------------------------------------------------------------------------------

xFXStreak sStreakList[XFXSTREAK_MAX];

namespace {

// Turns a handle into a slot; XFXSTREAK_MAX, the handle of a failed start, and anything above it
// give null, so the public calls ignore them.
xFXStreak* streakOf(uint32_t handle) {
    return handle < XFXSTREAK_MAX ? &sStreakList[handle] : nullptr;
}

} // namespace

// A flags value of 0 marks a slot as free.
void xFXStreakInit() {
    for (xFXStreak& s : sStreakList)
        s.flags = 0;
}

// Flag 0x1 is running, 0x2 is stopped and 0x4 makes the samples collapse. The first free slot is
// used, and XFXSTREAK_MAX comes back when none is free. A textureId of 0 means "fx_streak1", and
// null colours mean white.
uint32_t xFXStreakStart(float period, float fadeRate, float life, uint32_t textureId,
                        const xColor_tag* colourA, const xColor_tag* colourB, int32_t collapse) {
    for (uint32_t i = 0; i < XFXSTREAK_MAX; i++) {
        xFXStreak& s = sStreakList[i];
        if (s.flags != 0)
            continue;
        s.flags = 0x1 | (collapse != 0 ? 0x4 : 0);
        s.period = period;
        s.fadeRate = fadeRate;
        s.life = life;
        s.sinceSample = 0.0f;
        s.current = 0;
        for (xFXStreakElem& x : s.sample)
            x.active = 0;
        const xColor_tag white = {255, 255, 255, 255};
        s.colourA = colourA != nullptr ? *colourA : white;
        s.colourB = colourB != nullptr ? *colourB : white;
        s.texture = textureAsset(textureId != 0 ? textureId : xStrHash("fx_streak1"));
        s.raster = s.texture != nullptr ? s.texture->raster : nullptr;
        return i;
    }
    return XFXSTREAK_MAX;
}

// Writes the current sample on every call, but moves to the next ring slot only once more than a
// period has passed, keeping the remainder: with period 0.05 and 0.07 elapsed, it advances and
// keeps 0.02. Calls within one period overwrite the same sample.
void xFXStreakUpdate(uint32_t handle, const xVec3* a, const xVec3* b) {
    xFXStreak* s = streakOf(handle);
    if (s == nullptr || a == nullptr || b == nullptr)
        return;
    if (s->sinceSample > s->period) {
        s->sinceSample -= s->period;
        s->current = s->current + 1 >= XFXSTREAK_SAMPLES ? 0 : s->current + 1;
    }
    s->sample[s->current] = {1, *a, *b, s->life};
}

// Only marks the streak as stopped; xFXStreakUpdate frees the slot once all of its samples have
// faded.
void xFXStreakStop(uint32_t handle) {
    xFXStreak* s = streakOf(handle);
    if (s == nullptr || s->flags == 0)
        return;
    s->flags = (s->flags & ~0x1u) | 0x2u;
}

// A running streak is never freed here, even when all its samples have faded; only a stopped one
// is.
void xFXStreakUpdate(float dt) {
    for (xFXStreak& s : sStreakList) {
        if (s.flags == 0)
            continue;
        s.sinceSample += dt;
        bool any = false;
        for (xFXStreakElem& x : s.sample) {
            // Collapse moves each end toward the other by k of the gap: fadeRate 2 and dt 0.1 give
            // k = 0.1, so the gap shrinks by 20 percent.
            if (s.flags & 0x4) {
                const float k = 0.5f * s.fadeRate * dt;
                const xVec3 d = x.a - x.b;
                x.a = x.a - d * k;
                x.b = x.b + d * k;
            }
            x.life -= s.fadeRate * dt;
            // A sample whose life falls below 0.01 becomes inactive, with its life set to 0.
            if (x.life < 0.01f) {
                x.life = 0.0f;
                x.active = 0;
            }
            any = any || x.active != 0;
        }
        if ((s.flags & 0x2) && !any)
            s.flags = 0;
    }
}

// Walks backward through the ring from the newest sample and draws one quad between each pair of
// neighbours, at most XFXSTREAK_SAMPLES - 1 quads, stopping at the first inactive sample. The
// alpha is 255 x life, clamped.
void xFXStreakRender() {
    RwIm3DVertex v[4];
    for (xFXStreak& s : sStreakList) {
        if (s.flags == 0)
            continue;
        // u runs from 0 at the newer sample to 1 at the older; v is 0 along the a edge and 1 along
        // the b edge.
        uint32_t i = s.current;
        for (int n = 0; n < XFXSTREAK_SAMPLES - 1; n++) {
            const uint32_t j = i == 0 ? XFXSTREAK_SAMPLES - 1 : i - 1;
            const xFXStreakElem& si = s.sample[i];
            const xFXStreakElem& sj = s.sample[j];
            if (!si.active || !sj.active)
                break;
            auto alphaOf = [](float life) {
                const float a = 255.0f * life;
                return static_cast<RwUInt8>(a <= 0.0f ? 0.0f : std::min(a, 255.0f));
            };
            const RwUInt8 ai = alphaOf(si.life), aj = alphaOf(sj.life);
            auto set = [](RwIm3DVertex& o, const xVec3& p, const xColor_tag& c, RwUInt8 a, float u,
                          float tv) {
                RwIm3DVertexSetPos(&o, p.x, p.y, p.z);
                RwIm3DVertexSetNormal(&o, 0.0f, 0.0f, 0.0f);
                RwIm3DVertexSetRGBA(&o, c.r, c.g, c.b, a);
                RwIm3DVertexSetU(&o, u);
                RwIm3DVertexSetV(&o, tv);
            };
            set(v[0], si.a, s.colourA, ai, 0.0f, 0.0f);
            set(v[1], si.b, s.colourB, ai, 0.0f, 1.0f);
            set(v[2], sj.a, s.colourA, aj, 1.0f, 0.0f);
            set(v[3], sj.b, s.colourB, aj, 1.0f, 1.0f);
            RwRenderStateSet(rwRENDERSTATETEXTURERASTER, s.raster);
            if (RwIm3DTransform(v, 4, nullptr,
                                rwIM3D_VERTEXUV | rwIM3D_VERTEXXYZ | rwIM3D_VERTEXRGBA)) {
                RwIm3DRenderPrimitive(rwPRIMTYPETRISTRIP);
                RwIm3DEnd();
            }
            i = j;
        }
    }
}

// ---- Shines ---------------------------------------------------------------------------------
// Nothing starts a shine, so the pool stays empty.

void xFXShineInit() {}
// Shines have no update or drawing of their own.
void xFXShineUpdate(float) {}
void xFXShineRender() {}

// ---- Fireworks ------------------------------------------------------------------------------

xFXFirework sFirework[XFXFIREWORKS];

namespace {

// The emitters are found by name through the game hook; a null emitter skips that part of the
// firework.
xParEmitter* sFireworkTrailEmit = nullptr;
xParEmitter* sFirework1Emit = nullptr;
xParEmitter* sFirework2Emit = nullptr;
uint32_t sFireworkSoundID = 0;
uint32_t sFireworkLaunchSoundID = 0;

// A sound id of 0 plays nothing.
void playAt(uint32_t id, const xVec3& pos) {
    if (id != 0)
        xSndMgrPlay(xSndMgrGetSoundGroup(id), 0, &pos, nullptr, nullptr, nullptr, nullptr);
}

xParEmitter* emitterNamed(const char* name) {
    return sHooks.findEmitter != nullptr && name != nullptr ? sHooks.findEmitter(name) : nullptr;
}

} // namespace

// Resets every firework to its default state, which marks it as free.
void xFXFireworksInit(const char* trail, const char* burst1, const char* burst2,
                      const char* burstSound, const char* launchSound) {
    sFireworkTrailEmit = emitterNamed(trail);
    sFirework1Emit = emitterNamed(burst1);
    sFirework2Emit = emitterNamed(burst2);
    sFireworkSoundID = burstSound != nullptr ? xStrHash(burstSound) : 0;
    sFireworkLaunchSoundID = launchSound != nullptr ? xStrHash(launchSound) : 0;
    for (xFXFirework& f : sFirework)
        f = xFXFirework{};
}

// State 1 waits out the delay. When all slots are busy the launch is dropped without a sign.
void xFXFireworksLaunch(float delay, const xVec3* pos, float flightTime) {
    if (pos == nullptr)
        return;
    for (xFXFirework& f : sFirework) {
        if (f.state != 0)
            continue;
        f.state = 1;
        f.delay = delay;
        f.pos = *pos;
        f.flightTime = flightTime;
        return;
    }
}

// State 1 counts down its delay; state 2 flies, leaving trail particles each frame, and bursts
// once flightTime runs out.
void xFXFireworksUpdate(float dt) {
    for (xFXFirework& f : sFirework) {
        if (f.state == 1) {
            f.delay -= dt;
            if (f.delay <= 0.0f) {
                // Horizontal speeds are 13 x xurand() - 6.5 on x and z; the vertical speed starts
                // at 0.
                const float x = 13.0f * xurand() - 6.5f;
                const float z = 13.0f * xurand() - 6.5f;
                f.vel = {x, 0.0f, z};
                f.state = 2;
                playAt(sFireworkLaunchSoundID, f.pos);
            }
            continue;
        }
        if (f.state != 2)
            continue;
        f.flightTime -= dt;
        // Upward speed grows by 15 a second while flight time remains, so a 2 second flight ends
        // at 30.
        if (f.flightTime > 0.0f)
            f.vel.y += 15.0f * dt;
        f.pos += f.vel * dt;
        if (sFireworkTrailEmit != nullptr) {
            xParEmitterCustomSettings trail{};
            trail.flags = 0x100;
            trail.pos = f.pos;
            trail.pos_prev = f.pos;
            xParEmitterEmitCustom(sFireworkTrailEmit, dt, &trail);
        }
        if (f.flightTime > 0.0f)
            continue;
        // The slot is freed before the burst, so the code below works on a slot that
        // xFXFireworksLaunch may take again.
        f.state = 0;
        f.delay = 0.0f;
        // The second burst emitter is used when xurand() is below 0.75, and the first otherwise.
        xParEmitter* burst = xurand() < 0.75f ? sFirework2Emit : sFirework1Emit;
        if (burst != nullptr) {
            // Each colour channel is 128 + 127 x xurand(); alpha goes from 255 at birth to 0 at
            // death.
            const float r = 128.0f + 127.0f * xurand();
            const float g = 128.0f + 127.0f * xurand();
            const float b = 128.0f + 127.0f * xurand();
            xParEmitterCustomSettings c{};
            c.flags = 0xD00;
            c.pos = f.pos;
            c.pos_prev = f.pos;
            const float rgb[3] = {r, g, b};
            for (int k = 0; k < 3; k++) {
                c.color_birth[k] = {{rgb[k], 75.0f}, 0, 0.0f, 0.0f};
                c.color_death[k] = c.color_birth[k];
            }
            c.color_birth[3] = {{255.0f, 0.0f}, 0, 1.0f, 1.0f};
            c.color_death[3] = {{0.0f, 0.0f}, 0, 1.0f, 1.0f};
            xParEmitterEmitCustom(burst, dt, &c);
        }
        // Seven random values set the glare's size, timing and colour.
        float u[7];
        for (float& x : u)
            x = xurand();
        xScrFXGlareAdd(&f.pos, 0.5f + 0.5f * u[6], 0.1f + 0.3f * u[5], 2.0f + 5.0f * u[4],
                       0.5f + 0.5f * u[3], 0.5f + 0.5f * u[2], 0.5f + 0.5f * u[1],
                       0.1f + 0.4f * u[0], nullptr);
        // Heard at the burst's x and z but at the player's height.
        f.pos.y = sHooks.playerHeight != nullptr ? sHooks.playerHeight() : 0.0f;
        playAt(sFireworkSoundID, f.pos);
    }
}

// ---- Effect rings ---------------------------------------------------------------------------

xFXRing ringlist[XFXRING_MAX];

namespace {

// A time of -1 marks a ring as free; a ring is alive only while its time is above 0.
void ringsInit() {
    for (xFXRing& r : ringlist) {
        r.time = -1.0f;
        const RwTexture* tex = textureAsset(r.texture);
        r.raster = tex != nullptr ? tex->raster : nullptr;
    }
}

// The lifetime is at least dt, so a ring with a lifetime of 0 dies on its first step. With
// lifetime 1, time 0.98 and dt 0.033, time becomes 1.013 and the ring is freed.
void ringsAge(float dt) {
    for (xFXRing& r : ringlist) {
        if (!(r.time > 0.0f))
            continue;
        const float L = r.lifetime < dt ? dt : r.lifetime;
        r.time += dt;
        if (r.time / L > 1.0f) {
            r.time = 0.0f;
            // A dying ring clears the pointer its owner gave through parent, so the owner does not
            // keep a pointer to a reused slot.
            if (r.parent != nullptr) {
                *r.parent = nullptr;
                r.parent = nullptr;
            }
        }
    }
}

// NaN and values of 0 or less give 0; values of 255 or more give 255; anything else is truncated.
uint8_t ringByte(float v) {
    if (!(v > 0.0f))
        return 0;
    return v >= 255.0f ? 255 : static_cast<uint8_t>(v);
}

} // namespace

// Takes the first slot whose time is 0 or less, copies the whole description and sets time to
// 0.001 so that the ring counts as alive. The returned slot stays the ring's until it ages out.
xFXRing* xFXRingCreate(const xVec3* pos, const xFXRing* description) {
    if (pos == nullptr || description == nullptr)
        return nullptr;
    for (xFXRing& r : ringlist) {
        if (r.time > 0.0f)
            continue;
        r = *description;
        const RwTexture* tex = textureAsset(r.texture);
        r.raster = tex != nullptr ? tex->raster : nullptr;
        r.time = 0.001f;
        r.pos = *pos;
        return &r;
    }
    return nullptr;
}

// Builds every live ring into the shared gRenderArr as a triangle list. The test before each
// segment flushes once the count passes 474; since a segment adds 6 vertices, the count never goes
// past 480.
void xFXRingRender() {
    constexpr int32_t kCapacity = RENDER_BUFFER_VERTICES;
    constexpr int32_t kFlushAbove = 474;
    static_assert(RENDER_ARR_SIZE >= kCapacity * sizeof(RwIm3DVertex));
    RwIm3DVertex* buf = reinterpret_cast<RwIm3DVertex*>(gRenderArr);
    int32_t count = 0;
    auto flush = [&] {
        if (count > 0 && RwIm3DTransform(buf, static_cast<RwUInt32>(count), nullptr,
                                         rwIM3D_VERTEXUV | rwIM3D_VERTEXXYZ | rwIM3D_VERTEXRGBA)) {
            RwIm3DRenderPrimitive(rwPRIMTYPETRILIST);
            RwIm3DEnd();
        }
        count = 0;
    };
    for (xFXRing& r : ringlist) {
        if (!(r.time > 0.0f) || r.raster == nullptr || r.segments == 0)
            continue;
        // t is the ring's age as a fraction of its lifetime; radius, tilt and width grow linearly
        // with it.
        const float t = r.lifetime != 0.0f ? r.time / r.lifetime : 1.0f;
        const float R = r.radius + r.radiusRate * t;
        const float A = r.tilt + r.tiltRate * t;
        const float W = r.width + r.widthRate * t;
        // Each ring switches to preset 46 and then back to the preset that was in force before, or
        // to 0 when the hook is missing.
        const int kept = sHooks.renderStateCurrent != nullptr ? sHooks.renderStateCurrent() : 0;
        xFXRenderState(46);
        RwRenderStateSet(rwRENDERSTATETEXTURERASTER, r.raster);
        // Colour fades by 1 - t and alpha by its square: at t = 0.5 an alpha of 200 becomes 50.
        const float fade = 1.0f - t;
        const uint8_t cr = ringByte(r.color.r * fade), cg = ringByte(r.color.g * fade),
                      cb = ringByte(r.color.b * fade), ca = ringByte(r.color.a * fade * fade);
        // u advances repeats / segments per segment, so the texture wraps repeats times around the
        // ring; 4 segments and 2 repeats give steps of 0.5.
        const float k = static_cast<float>(r.repeats) / r.segments;
        // The ring lies in the xz plane around pos: the inner edge is at radius R, and the outer
        // edge at R + W cos(tilt), raised by W sin(tilt).
        const float outer = R + W * std::cos(A), lift = W * std::sin(A);
        xVec3 prevIn = r.pos + xVec3{0.0f, 0.0f, R};
        xVec3 prevOut = r.pos + xVec3{0.0f, lift, outer};
        auto put = [&](const xVec3& p, float u, float tv) {
            RwIm3DVertex& o = buf[count++];
            RwIm3DVertexSetPos(&o, p.x, p.y, p.z);
            RwIm3DVertexSetNormal(&o, 0.0f, 0.0f, 0.0f);
            RwIm3DVertexSetRGBA(&o, cr, cg, cb, ca);
            RwIm3DVertexSetU(&o, u);
            RwIm3DVertexSetV(&o, tv);
        };
        for (uint32_t i = 1; i <= r.segments; i++) {
            // The last segment uses an angle of exactly 0, so that it closes on the starting point
            // with no gap from rounding.
            const float theta = i == r.segments ? 0.0f : 2.0f * kPi * i / r.segments;
            const float sn = std::sin(theta), cs = std::cos(theta);
            const xVec3 curIn = r.pos + xVec3{R * sn, 0.0f, R * cs};
            const xVec3 curOut = r.pos + xVec3{outer * sn, lift, outer * cs};
            if (count > kFlushAbove)
                flush();
            const float u0 = i * k, u1 = (i + 1) * k;
            // Two triangles per segment: the old inner, old outer and new inner points, then the
            // old outer, new inner and new outer points.
            put(prevIn, u0, 0.0f);
            put(prevOut, u0, 0.999f);
            put(curIn, u1, 0.0f);
            put(prevOut, u0, 0.999f);
            put(curIn, u1, 0.0f);
            put(curOut, u1, 0.999f);
            prevIn = curIn;
            prevOut = curOut;
        }
        flush();
        xFXRenderState(kept);
    }
}

// ---- Proximity fade ----

namespace {

// A vertex's class against the fade band.
enum { FADE_BELOW = 0, FADE_BAND = 1, FADE_ABOVE = 2 };

// Fades below 0 are fully faded, fades above 1 fully shown, and anything in 0..1 is in the band.
int32_t fadeClass(float f) {
    return f < 0.0f ? FADE_BELOW : (f > 1.0f ? FADE_ABOVE : FADE_BAND);
}

// Rounds to the nearest byte: a fade of 0.5 gives 128.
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
// room() runs before each triangle, which adds at most 9 vertices, so flushing at 492 keeps the
// count at or under 500.
constexpr int32_t kFadeFlushAt = 492;
static_assert(kFadeBufferVertices >= 500, "the proximity fade needs room for 500 vertices");

// Fills the shared buffer and draws it as a triangle list; flush always empties the count, even
// when the transform fails.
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
    // The colour is always white, so only the alpha carries the fade.
    void add(const xVec3& p, const xVec3& n, uint8_t a, float u, float tv) {
        RwIm3DVertex& o = v[count++];
        RwIm3DVertexSetPos(&o, p.x, p.y, p.z);
        RwIm3DVertexSetNormal(&o, n.x, n.y, n.z);
        RwIm3DVertexSetRGBA(&o, 255, 255, 255, a);
        RwIm3DVertexSetU(&o, u);
        RwIm3DVertexSetV(&o, tv);
    }
    // The alpha comes from each vertex's fade; the piece's own colour bytes are not used.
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

// s is the fraction along a to b at which the fade reaches plane: fades of -0.5 and 0.5 with plane
// 0 give s = 0.5. The fade is set to plane exactly, so rounding cannot leave the new vertex just
// off it. a and b must have different fades.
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

// A vertex lies under the plane when its fade is below it; a fade equal to the plane counts as
// over. A triangle wholly on one side is copied out as it is. Otherwise it is cut into three
// triangles that keep the input's winding, so out needs room for three.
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

// The fade runs from 0 at nearDist to 1 at farDist along the camera's view: with near 2 and far 6,
// a depth of 4 gives 0.5 and alpha 128. Fully faded parts are dropped, parts at 1 or beyond are
// drawn at once, and the pieces in the band are drawn afterwards, farthest first, so that they
// blend in order.
void xFXRenderProximityFade(const xModelInstance& model, float nearDist, float farDist) {
    RpAtomic* atomic = model.Atomic;
    RpGeometry* geom = atomic != nullptr ? RpAtomicGetGeometry(atomic) : nullptr;
    RwCamera* camera = RwCameraGetCurrentCamera();
    if (geom == nullptr || camera == nullptr || model.Mat == nullptr || geom->numVertices <= 0)
        return;
    const int32_t N = geom->numVertices;

    // The first material's texture is used for the whole model.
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
    // Vertices the evaluation did not reach are set to the origin; if any normal is missing, every
    // normal is set to zero.
    const uint32_t evaluated =
        iModelVertEval(atomic, 0, static_cast<uint32_t>(N), mats, nullptr, pos);
    for (uint32_t i = evaluated; i < static_cast<uint32_t>(N); i++)
        pos[i] = {0.0f, 0.0f, 0.0f};
    if (iModelNormalEval(norm, *atomic, mats, 0, -1, nullptr) < N)
        for (int32_t i = 0; i < N; i++)
            norm[i] = {0.0f, 0.0f, 0.0f};

    const RwMatrix* cam = RwFrameGetLTM(RwCameraGetFrame(camera));
    // When near is not below far, the scale is 1, so the fade is simply depth minus nearDist.
    const float k = nearDist >= farDist ? 1.0f : 1.0f / (farDist - nearDist);
    const RwV3d at = cam->at;
    const float atLen2 = at.x * at.x + at.y * at.y + at.z * at.z;
    for (int32_t i = 0; i < N; i++) {
        const float dx = pos[i].x - cam->pos.x, dy = pos[i].y - cam->pos.y,
                    dz = pos[i].z - cam->pos.z;
        // The offset is projected on the camera's at axis and divided by its squared length, which
        // gives the distance along the view for a unit axis; a zero axis gives depth 0.
        const float z = atLen2 > 0.0f ? (dx * at.x + dy * at.y + dz * at.z) / atLen2 : 0.0f;
        fade[i] = (z - nearDist) * k;
        alpha[i] = fadeAlpha(fade[i]);
    }

    // Triangles from the file: one naming a vertex that is not there is left out.
    const RpTriangle* tris = geom->triangles;
    // Geometry with no triangle array draws nothing.
    const int32_t T = tris != nullptr ? geom->numTriangles : 0;
    auto usable = [&](const RpTriangle& t) {
        return t.vertIndex[0] < N && t.vertIndex[1] < N && t.vertIndex[2] < N;
    };
    // total is the largest number of band pieces the triangles can produce, taken from kBandBound;
    // a triangle with vertices below, in and above the band can give 4. It sizes both temporary
    // arrays.
    int32_t total = 0;
    for (int32_t t = 0; t < T; t++)
        if (usable(tris[t]))
            total += kBandBound[fadeClass(fade[tris[t].vertIndex[0]])][fadeClass(
                fade[tris[t].vertIndex[1]])][fadeClass(fade[tris[t].vertIndex[2]])];
    uint16_t* order = nullptr;
    xFX::tri_data* band = nullptr;
    // The temporary pushes are popped in reverse order; when either fails, the function returns
    // with nothing drawn.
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
        // A triangle whose vertices all share a class is drawn at once with per-vertex alpha,
        // unless all of them are below the band or the first vertex's alpha is 0.
        if (c0 == c1 && c1 == c2) {
            if (c0 == FADE_BELOW || alpha[tri.vertIndex[0]] == 0)
                continue;
            for (int32_t j = 0; j < 3; j++) {
                const int32_t vi = tri.vertIndex[j];
                batch.add(pos[vi], norm[vi], alpha[vi], uv ? uv[vi].u : 0.0f, uv ? uv[vi].v : 0.0f);
            }
            continue;
        }
        // Mixed triangles are carried as white vertices with their fades, to be clipped.
        xFX::tri_data whole;
        for (int32_t j = 0; j < 3; j++) {
            const int32_t vi = tri.vertIndex[j];
            whole.vert[j] = {
                pos[vi], norm[vi], 255, 255, 255, 255, uv ? uv[vi].u : 0.0f, uv ? uv[vi].v : 0.0f,
                fade[vi]};
        }
        xFX::tri_data low[3];
        // Clipping at 0 and dropping the pieces wholly at or below 0 removes the faded part;
        // clipping what is left at 1 separates the opaque pieces, drawn at once, from the band
        // pieces kept for sorting.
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
    // room() before each 3-vertex piece keeps the batch inside the buffer.
    for (int32_t i = 0; i < bands; i++) {
        batch.room();
        batch.addPiece(band[order[i]]);
    }
    batch.flush();

    // Popped in reverse order of the pushes, as the temporary memory is a stack.
    if (band != nullptr)
        iMemPopTemp(band);
    if (order != nullptr)
        iMemPopTemp(order);
    iMemPopTemp(block);
}
