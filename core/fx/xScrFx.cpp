/*
 * Draws the effects laid over a frame: point glares that fade out over their life, pulse glares
 * that flicker and face the camera, a full-screen glare that brightens as the view turns toward a
 * fixed direction, letterbox bars that slide to a target height, and a whole-screen colour fade.
 * Game-side state reaches it only through the hooks set with xScrFxSetGameHooks, each of which may
 * be null. xScrFxUpdate advances fades, glare lives and pulses once a frame and records dt;
 * xScrFxRender and the separate glare and letterbox calls then draw from that shared state.
 */
#include "core/fx/xScrFx.h"

#include "core/camera/xCameraFX.h"
#include "core/fx/xScreenFade.h"
#include "core/math/xRand.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwEngine.h"
#include "host/gfx/hostRwIm2D.h"
#include "host/gfx/hostRwIm3D.h"
#include "host/gfx/hostRwRaster.h"
#include "host/gfx/hostRwRenderState.h"
#include "platform/camera/iCamera.h"
#include "platform/render/iScrFX.h"
#include "platform/system/iSystem.h"

#include <algorithm>
#include <cmath>

// Point-glare pool; a slot is free while active is 0, and the index returned by xScrFXGlareAdd is
// the caller's handle to it.
xScrFxGlare sGlare[XSCRFX_GLARES];
// Pulse glares; only those whose flags hold XPULSEGLARE_ACTIVE are updated and drawn.
xPulseGlare glare_mgr[XSCRFX_PULSE_GLARES];
// Read by xScrFXFullScreenGlareRender each frame: while false it draws nothing.
bool sFullScreenGlareOn = false;

namespace {

// Game-side callbacks; every use checks the pointer first, so an unset hook means no pause, no
// menu, no screen fades and no overlay.
xScrFxGameHooks sHooks{};

// ---- Global fade ----
struct fadeRecord {
    uint8_t active;
    // Set: once the duration has passed the fade stays active showing `to`; clear: it ends and is
    // no longer drawn.
    uint8_t hold;
    xColor_tag from;
    xColor_tag to;
    float elapsed;
    float duration;
    // The colour xScrFxRender draws, recomputed by each unpaused update while the fade runs.
    xColor_tag current;
};
fadeRecord mFade{};

// ---- Letterbox ----
constexpr float LETTERBOX_SPEED = 100.0f; // pixels a second
// xScrFxLetterBoxSetSize scales from these 480 lines to FB_YRES: a size of 240 covers half the
// frame buffer's height.
constexpr float LETTERBOX_LINES = 480.0f; // the screen the INI's size is given for
// Bar height now, in pixels; moves toward sLetterBoxTarget by LETTERBOX_SPEED a second whenever
// the bars are drawn.
float sLetterBoxHeight = 0.0f;
float sLetterBoxTarget = 0.0f;
float sLetterBoxSize = 0.0f;
uint8_t sLetterBoxAlpha = 255;
bool sLetterBoxWanted = false;
// The dt of the last xScrFxUpdate, used by the letterbox when no frameTime hook is set.
float sLastDt = 0.0f;

// ---- Glares ----
constexpr float GLARE_CREEP = 0.5f; // how far a drawn glare moves toward the camera
const xVec3 sFullScreenGlareDir = {-0.3f, 1.0f, 0.4f};
constexpr float FULL_SCREEN_GLARE_INTENSITY = 0.5f;
const xColor_tag sFullScreenGlareColor = {255, 255, 255, 64};
// Looked up once by name; sFullScreenGlareLooked stays true even when the lookup found nothing, so
// a missing texture is not searched for again.
RwTexture* sFullScreenGlareTexture = nullptr;
bool sFullScreenGlareLooked = false;

RwIm3DVertex sStripVert[4];

// Each channel from `a` toward `b` by t, truncated; the difference is signed, so a falling
// channel does not wrap round.
xColor_tag lerpColor(const xColor_tag& a, const xColor_tag& b, float t) {
    // Example: from 200 to 100 at t 0.5, diff is -100 and the channel is 150.
    const auto channel = [t](uint8_t from, uint8_t to) {
        const int32_t diff = static_cast<int32_t>(to) - static_cast<int32_t>(from);
        return static_cast<uint8_t>(
            static_cast<int32_t>(static_cast<float>(from) + static_cast<float>(diff) * t));
    };
    return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), channel(a.a, b.a)};
}

// The picture's size: the video mode's, or the frame buffer's before the kit is open.
void screenSize(float& w, float& h) {
    RwVideoMode mode{};
    if (RwEngineGetVideoModeInfo(&mode, RwEngineGetCurrentVideoMode()) != nullptr) {
        w = static_cast<float>(mode.width);
        h = static_cast<float>(mode.height);
    } else {
        w = static_cast<float>(FB_XRES);
        h = static_cast<float>(FB_YRES);
    }
}

// A full-screen box in a colour, at the far depth with depth writes on for it.
void fullScreenBox(const xColor_tag& c) {
    float w = 0.0f, h = 0.0f;
    screenSize(w, h);
    iScrFxDrawBox(0.0f, 0.0f, w, h, c.r, c.g, c.b, c.a, false);
}

// Raster of the texture asset found by the hash of `name`, or null when no such asset is loaded.
RwRaster* textureRaster(const char* name) {
    const RwTexture* t = static_cast<const RwTexture*>(
        xSTFindAssetOfType(xStrHash(name), xFourCC('R', 'W', 'T', 'X'), nullptr));
    return t != nullptr ? RwTextureGetRaster(t) : nullptr;
}

// A strip vertex: position, colour and texture coordinates.
void stripVertex(RwIm3DVertex& v, const xVec3& p, uint8_t r, uint8_t g, uint8_t b, uint8_t a,
                 float u, float tv) {
    RwIm3DVertexSetPos(&v, p.x, p.y, p.z);
    RwIm3DVertexSetNormal(&v, 0.0f, 0.0f, 0.0f);
    RwIm3DVertexSetRGBA(&v, r, g, b, a);
    RwIm3DVertexSetU(&v, u);
    RwIm3DVertexSetV(&v, tv);
}

// The quad of half-extents `right` and `up` round P as a strip: P - up - right (0, 0),
// P - up + right (0, 1), P + up - right (1, 0), P + up + right (1, 1).
void drawStrip(const xVec3& p, const xVec3& right, const xVec3& up, uint8_t r, uint8_t g, uint8_t b,
               uint8_t a, RwRaster* raster) {
    stripVertex(sStripVert[0], p - up - right, r, g, b, a, 0.0f, 0.0f);
    stripVertex(sStripVert[1], p - up + right, r, g, b, a, 0.0f, 1.0f);
    stripVertex(sStripVert[2], p + up - right, r, g, b, a, 1.0f, 0.0f);
    stripVertex(sStripVert[3], p + up + right, r, g, b, a, 1.0f, 1.0f);
    // The raster is set before the transform, so it stays set even when a failed transform draws
    // nothing.
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, raster);
    if (RwIm3DTransform(sStripVert, 4, nullptr,
                        rwIM3D_VERTEXUV | rwIM3D_VERTEXXYZ | rwIM3D_VERTEXRGBA) != nullptr) {
        RwIm3DRenderPrimitive(rwPRIMTYPETRISTRIP);
        RwIm3DEnd();
    }
}

// v turned by the rotation's rows, as the kit turns a vector by a matrix.
xVec3 turn(const xMat3x3& m, const xVec3& v) {
    return m.right * v.x + m.up * v.y + m.at * v.z;
}

// A colour channel of 0..1 as a byte (integer part of 255 times it).
uint8_t channelByte(float c) {
    // Example: 0.5 gives 127, the integer part of 127.5.
    return static_cast<uint8_t>(static_cast<int32_t>(255.0f * c));
}

// Draws one pulse glare as a quad sized by its base size plus the pulse and, unless
// XPULSEGLARE_CONSTANT_SIZE, scaled by how squarely its direction faces the camera.
void render_pulse_glare(const xMat4x3& camera, xPulseGlare& glare) {
    xVec3 right = camera.right, up = camera.up;
    xVec3 p = glare.pos;
    if (glare.flags & XPULSEGLARE_OFFSET)
        p += glare.dir * glare.offset;
    xVec3Normalize(&right, &right);
    xVec3Normalize(&up, &up);
    // The glare's stored direction is normalised in place, so later frames read the unit vector.
    xVec3Normalize(&glare.dir, &glare.dir);
    xVec3 v = camera.pos - p;
    xVec3Normalize(&v, &v);
    // Without XPULSEGLARE_KEEP_RIGHT, right becomes the cross product of up and the glare's
    // direction, so the quad lies across that direction rather than along the camera's right.
    if (!(glare.flags & XPULSEGLARE_KEEP_RIGHT)) {
        xVec3Cross(&right, &up, &glare.dir);
        xVec3Normalize(&right, &right);
    }
    // 1 when the glare points straight at the camera, 0 side on, -1 away;
    // XPULSEGLARE_INVERT_FACING maps it to 1 - facing.
    float facing = xVec3Dot(&glare.dir, &v);
    if (glare.flags & XPULSEGLARE_INVERT_FACING)
        facing = 1.0f - facing;
    const float pulse = (glare.flags & XPULSEGLARE_PULSE) ? glare.pulse.value : 0.0f;
    float scale = glare.size + pulse;
    if (!(glare.flags & XPULSEGLARE_CONSTANT_SIZE)) {
        // A glare facing at or below facingLimit is not drawn. Example: size 0.3 with no pulse at
        // facing 0.5 draws with half-extents of 0.15.
        if (facing <= glare.facingLimit)
            return;
        scale *= facing;
    }
    right *= scale;
    up *= scale;
    // The rotation about the camera's view axis grows with facing.
    if (glare.flags & XPULSEGLARE_ROTATE) {
        xMat3x3 rot;
        xMat3x3RotC(&rot, camera.at.x, camera.at.y, camera.at.z,
                    0.3181818f * 0.5f * 45.0f * facing);
        right = turn(rot, right);
        up = turn(rot, up);
    }
    drawStrip(p, right, up, channelByte(glare.color[0]), channelByte(glare.color[1]),
              channelByte(glare.color[2]), channelByte(glare.color[3]), glare.texture);
}

// Marks every point glare free; the other fields keep their values until an add writes them.
void freeGlares() {
    for (xScrFxGlare& g : sGlare)
        g.active = 0;
}

bool glareIndexValid(int32_t glare) {
    return glare >= 0 && glare < XSCRFX_GLARES;
}

} // namespace

// Copies the hooks; a later call replaces all of them at once.
void xScrFxSetGameHooks(const xScrFxGameHooks& hooks) {
    sHooks = hooks;
}

bool xScrFxGamePaused() {
    return sHooks.gamePaused != nullptr && sHooks.gamePaused();
}

// Clears the global fade and every point glare before the platform and camera effects initialise.
void xScrFxInit() {
    mFade = fadeRecord{};
    freeGlares();
    iScrFxInit();
    xCameraFXInit();
}

// Frees point glares only; the fade, letterbox and pulse glares keep their state.
void xScrFxReset() {
    freeGlares();
}

// ---- Point glares ----

int32_t xScrFXGlareAdd(const xVec3* pos, float life, float strength, float size, float red,
                       float green, float blue, float alpha, RwRaster* raster) {
    // Takes the first free slot and returns its index, or -1 when all XSCRFX_GLARES are active.
    // Example: strength 2 with life 4 loses 0.5 strength a second.
    for (int32_t i = 0; i < XSCRFX_GLARES; i++) {
        xScrFxGlare& g = sGlare[i];
        if (g.active != 0)
            continue;
        g.active = 1;
        g.pos = *pos;
        g.life = life;
        g.strength = strength;
        // The strength runs out with the life; a glare without life goes at the next update.
        g.strengthDec = life > 0.0f ? strength / life : 0.0f;
        g.size = size;
        g.r = red;
        g.g = green;
        g.b = blue;
        g.a = alpha;
        g.raster = raster != nullptr ? raster : textureRaster("particle_shine");
        return i;
    }
    return -1;
}

void xScrFXGlareChange(int32_t glare, const xVec3* pos, float life, float strength) {
    // Callers keep the -1 of a full pool as their handle: it names no slot.
    if (!glareIndexValid(glare))
        return;
    xScrFxGlare& g = sGlare[glare];
    if (pos != nullptr)
        g.pos = *pos;
    // A negative life or strength keeps the current value; strengthDec is not recomputed, so the
    // strength keeps falling at the rate set by the add.
    if (life >= 0.0f)
        g.life = life;
    if (strength >= 0.0f)
        g.strength = strength;
}

void xScrFXGlareDisable(int32_t glare) {
    if (glareIndexValid(glare))
        sGlare[glare].active = 0;
}

bool xScrFXGlareActive(int32_t glare) {
    return glareIndexValid(glare) && sGlare[glare].active != 0;
}

// Draws every active point glare as a camera-facing quad, brighter toward the view direction and
// fainter with distance.
void xScrFXGlareRender(const xMat4x3& camera) {
    xVec3 right, up, at;
    xVec3Normalize(&right, &camera.right);
    xVec3Normalize(&up, &camera.up);
    xVec3Normalize(&at, &camera.at);
    for (xScrFxGlare& g : sGlare) {
        if (g.active == 0)
            continue;
        const xVec3 toGlare = g.pos - camera.pos;
        const float distance = toGlare.length();
        // A glare exactly at the camera, or whose distance is NaN, is skipped.
        if (!(distance > 0.0f))
            continue;
        const xVec3 d = toGlare * (1.0f / distance);
        // f runs from 1 straight ahead to 0 straight behind. Example: 60 degrees off axis gives f
        // 0.75 and f^4 about 0.32; with strength 10 at distance 4 the intensity is 0.79, so an
        // alpha of 255 draws at about 201.
        const float f = (1.0f + xVec3Dot(&d, &at)) * 0.5f;
        const float intensity = f * f * f * f * g.strength / distance;
        if (intensity == 0.0f)
            continue;
        // The stored position creeps toward the camera: callers that place the glare every
        // frame see it a fixed 0.5 nearer.
        g.pos = g.pos - d * GLARE_CREEP;
        // A near or strong glare's alpha passes 255: it is held there, not wrapped round to
        // a faint one (which made near glares flicker).
        const float a = std::clamp(g.a * intensity, 0.0f, 255.0f);
        const xVec3 r = right * (0.5f * g.size), u = up * (0.5f * g.size);
        drawStrip(g.pos, r, u, static_cast<uint8_t>(static_cast<int32_t>(g.r)),
                  static_cast<uint8_t>(static_cast<int32_t>(g.g)),
                  static_cast<uint8_t>(static_cast<int32_t>(g.b)),
                  static_cast<uint8_t>(static_cast<int32_t>(a)), g.raster);
    }
}

// ---- Pulse glares ----

void xScrFX_PulseGlaresReset() {
    // Defaults for every pulse glare; flags 0 leaves each one inactive, and the colour is opaque
    // white.
    for (xPulseGlare& g : glare_mgr) {
        g.facingLimit = std::cos(90.0f);
        g.pulseFn = xPulseFn;
        g.offset = 1.0f;
        g.elapsed = 0.0f;
        g.lifeTime = 0.1f;
        g.size = 0.3f;
        g.pulse.value = 0.0f;
        g.flags = 0;
        g.texture = nullptr;
        g.color[0] = g.color[1] = g.color[2] = g.color[3] = 1.0f;
    }
}

void xScrFX_PulseGlaresRender(const xMat4x3& camera) {
    for (xPulseGlare& g : glare_mgr) {
        if (g.flags & XPULSEGLARE_ACTIVE)
            render_pulse_glare(camera, g);
    }
}

// The random value is read as signed, so r % 100 lies in -99..99 and the pulse in
// -0.02475..0.02475; dt is not used.
void xPulseFn(xPulse& pulse, float) {
    const int32_t r = static_cast<int32_t>(xrand_GenRandInt32());
    pulse.value = static_cast<float>(r % 100) / 4000.0f;
}

// ---- Full-screen glare ----

void xScrFXFullScreenGlareRender() {
    // Brightens the whole screen additively as the view turns toward sFullScreenGlareDir.
    if (!sFullScreenGlareOn)
        return;
    RwCamera* camera = RwCameraGetCurrentCamera();
    if (camera == nullptr)
        return;
    xMat4x3 view;
    iCamGetViewMatrix(camera, &view);
    xVec3 a, l;
    xVec3Normalize(&a, &view.at);
    xVec3Normalize(&l, &sFullScreenGlareDir);
    const float d = xVec3Dot(&l, &a);
    // Example: looking straight along that direction gives d 1, b 1.5, f about 2.53 and alpha 64
    // times that, 162; at d -0.5, f is 0 and nothing is drawn.
    const float b = 0.5f + d;
    const float f = b * b * b * b * FULL_SCREEN_GLARE_INTENSITY;
    if (f == 0.0f)
        return;
    const float alpha = std::min(static_cast<float>(sFullScreenGlareColor.a) * f, 255.0f);
    if (!sFullScreenGlareLooked) {
        sFullScreenGlareTexture = static_cast<RwTexture*>(
            xSTFindAssetOfType(xStrHash("fx_streak2"), xFourCC('R', 'W', 'T', 'X'), nullptr));
        sFullScreenGlareLooked = true;
    }
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, sFullScreenGlareTexture != nullptr
                                                     ? RwTextureGetRaster(sFullScreenGlareTexture)
                                                     : nullptr);
    // Vertex alpha with source-alpha and one blending adds the box's colour onto the picture.
    RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, rwIntState(1));
    RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(rwBLENDSRCALPHA));
    RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(rwBLENDONE));
    // The texture's u offset is d, so the streak slides across the screen as the view turns.
    xScrFxDrawBox(0.0f, 0.0f, static_cast<float>(FB_XRES), static_cast<float>(FB_YRES),
                  sFullScreenGlareColor.r, sFullScreenGlareColor.g, sFullScreenGlareColor.b,
                  static_cast<uint8_t>(static_cast<int32_t>(alpha)), d, 0.0f);
}

// ---- Letterbox ----

void xScrFxLetterBoxSetSize(float size) {
    // Only the size is stored; bars already shown keep their target until the next xScrFxLetterbox
    // call.
    sLetterBoxSize = size / LETTERBOX_LINES * static_cast<float>(FB_YRES);
}

void xScrFxLetterBoxSetAlpha(uint8_t alpha) {
    sLetterBoxAlpha = alpha;
}

void xScrFxLetterboxReset() {
    sLetterBoxHeight = 0.0f;
    sLetterBoxTarget = 0.0f;
    sLetterBoxWanted = false;
}

// Sets where the bars head; xScrFxRenderLetterBox moves them there a step each drawn frame.
void xScrFxLetterbox(int on) {
    // The front-end menu never shows the bars: asking for them there pulls them out.
    if (sHooks.menuRunning != nullptr && sHooks.menuRunning())
        on = 0;
    sLetterBoxWanted = on != 0;
    sLetterBoxTarget = on != 0 ? sLetterBoxSize : 0.0f;
}

// What was last asked for, which can be true while the bars are still sliding in.
bool xScrFxLetterboxShown() {
    return sLetterBoxWanted;
}

float xScrFxLetterboxHeight() {
    return sLetterBoxHeight;
}

float xScrFxLetterboxTarget() {
    return sLetterBoxTarget;
}

// When the sceneDrawn hook reports no scene, the bars neither move nor draw. Example: at 60 frames
// a second each step is about 1.67 pixels, so a 48-pixel bar takes about 0.48 s.
void xScrFxRenderLetterBox(RwCamera*) {
    if (sHooks.sceneDrawn != nullptr && !sHooks.sceneDrawn())
        return;
    const float dt = sHooks.frameTime != nullptr ? sHooks.frameTime() : sLastDt;
    const float step = LETTERBOX_SPEED * dt;
    if (sLetterBoxHeight < sLetterBoxTarget)
        sLetterBoxHeight = std::min(sLetterBoxHeight + step, sLetterBoxTarget);
    else if (sLetterBoxHeight > sLetterBoxTarget)
        sLetterBoxHeight = std::max(sLetterBoxHeight - step, sLetterBoxTarget);
    // Both bars take the same height, one from the top edge and one ending at the bottom edge.
    if (!(sLetterBoxHeight > 0.0f))
        return;
    float w = 0.0f, h = 0.0f;
    screenSize(w, h);
    iScrFxDrawBox(0.0f, 0.0f, w, sLetterBoxHeight, 0, 0, 0, sLetterBoxAlpha, true);
    iScrFxDrawBox(0.0f, h - sLetterBoxHeight, w, h, 0, 0, 0, sLetterBoxAlpha, true);
}

// ---- Global fade ----

void xScrFxFade(const xColor_tag* from, const xColor_tag* to, float seconds, int hold) {
    // A new fade replaces any running one and starts from `from` at once; a negative duration
    // counts as 0, so the next unpaused update ends or holds it.
    mFade.active = 1;
    mFade.hold = hold != 0 ? 1 : 0;
    mFade.from = *from;
    mFade.to = *to;
    mFade.elapsed = 0.0f;
    mFade.duration = std::max(seconds, 0.0f);
}

bool xScrFxIsFading() {
    return mFade.active != 0;
}

// current keeps its last colour, so xScrFxFadeColor still returns it.
void xScrFxStopFade() {
    mFade.active = 0;
}

xColor_tag xScrFxFadeColor() {
    return mFade.current;
}

// ---- Drawing helpers ----

void xScrFxDrawScreenSizeRectangle() {
    // An opaque black quad over the whole picture at the near depth, vertices given in strip
    // order.
    float w = 0.0f, h = 0.0f;
    screenSize(w, h);
    const float z = RwIm2DGetNearScreenZ();
    const float xs[4] = {0.0f, w, 0.0f, w}, ys[4] = {0.0f, 0.0f, h, h};
    RwIm2DVertex v[4] = {};
    for (int i = 0; i < 4; i++) {
        RwIm2DVertexSetScreenX(&v[i], xs[i]);
        RwIm2DVertexSetScreenY(&v[i], ys[i]);
        RwIm2DVertexSetScreenZ(&v[i], z);
        RwIm2DVertexSetRecipCameraZ(&v[i], 1.0f);
        RwIm2DVertexSetIntRGBA(&v[i], 0, 0, 0, 255);
    }
    RwIm2DRenderPrimitive(rwPRIMTYPETRISTRIP, v, 4);
}

// Draws a box from (x1, y1) to (x2, y2); an alpha of 0 draws nothing. Texture coordinates span one
// unit from (u, v).
void xScrFxDrawBox(float x1, float y1, float x2, float y2, uint8_t r, uint8_t g, uint8_t b,
                   uint8_t a, float u, float v) {
    if (a == 0)
        return;
    const float z = RwIm2DGetNearScreenZ();
    const float xs[4] = {x1, x2, x1, x2}, ys[4] = {y1, y1, y2, y2};
    const float us[4] = {u, u + 1.0f, u, u + 1.0f}, vs[4] = {v, v, v + 1.0f, v + 1.0f};
    RwIm2DVertex vert[4] = {};
    for (int i = 0; i < 4; i++) {
        RwIm2DVertexSetScreenX(&vert[i], xs[i]);
        RwIm2DVertexSetScreenY(&vert[i], ys[i]);
        RwIm2DVertexSetScreenZ(&vert[i], z);
        RwIm2DVertexSetRecipCameraZ(&vert[i], 1.0f);
        RwIm2DVertexSetIntRGBA(&vert[i], r, g, b, a);
        RwIm2DVertexSetU(&vert[i], us[i], 1.0f);
        RwIm2DVertexSetV(&vert[i], vs[i], 1.0f);
    }
    // Vertices are top-left, top-right, bottom-left, bottom-right; this order makes the triangles
    // 0-2-1 and 2-1-3.
    RwImVertexIndex index[4] = {0, 2, 1, 3};
    RwIm2DRenderIndexedPrimitive(rwPRIMTYPETRISTRIP, vert, 4, index, 4);
}

// ---- Per frame ----

void xScrFxUpdate(RwCamera*, float dt) {
    sLastDt = dt;
    iScrFxBegin();
    // A paused game freezes the fade where it is. Example: black to white over 2 s at elapsed 0.5
    // gives t 0.25 and channels of 63.
    if (mFade.active && !xScrFxGamePaused()) {
        mFade.elapsed += dt;
        if (mFade.elapsed >= mFade.duration) {
            if (mFade.hold)
                mFade.current = mFade.to;
            else
                mFade.active = 0;
        } else {
            // Reached only while elapsed is below duration, so the duration is above 0 here.
            mFade.current = lerpColor(mFade.from, mFade.to, mFade.elapsed / mFade.duration);
        }
    }

    int32_t count = 0;
    xScreenFade* fades = sHooks.screenFades != nullptr ? sHooks.screenFades(&count) : nullptr;
    for (int32_t i = 0; fades != nullptr && i < count; i++)
        fades[i].update(dt);

    for (xScrFxGlare& g : sGlare) {
        if (g.active == 0)
            continue;
        // Life and strength fall together; a glare is freed once its life reaches 0 or less.
        g.life -= dt;
        g.strength -= dt * g.strengthDec;
        if (g.life <= 0.0f)
            g.active = 0;
    }

    for (xPulseGlare& g : glare_mgr) {
        if (!(g.flags & XPULSEGLARE_ACTIVE))
            continue;
        // A timed glare switches itself off once elapsed passes lifeTime, with elapsed reset for
        // its next use; its pulse function still runs this frame.
        if (g.flags & XPULSEGLARE_TIMED) {
            g.elapsed += dt;
            if (g.lifeTime < g.elapsed) {
                g.elapsed = 0.0f;
                g.flags &= ~(XPULSEGLARE_ACTIVE | XPULSEGLARE_TIMED);
            }
        }
        if (g.pulseFn != nullptr)
            g.pulseFn(g.pulse, dt);
    }
    iScrFxEnd();
}

// Screen fades that are not idle go down first, then the global fade over them, then the rescue
// overlay on top.
void xScrFxRender(RwCamera*) {
    iScrFxBegin();
    int32_t count = 0;
    xScreenFade* fades = sHooks.screenFades != nullptr ? sHooks.screenFades(&count) : nullptr;
    for (int32_t i = 0; fades != nullptr && i < count; i++) {
        if (fades[i].state != XSCREENFADE_IDLE)
            fullScreenBox(fades[i].currentColor);
    }
    if (mFade.active)
        fullScreenBox(mFade.current);
    if (sHooks.rescueOverlay != nullptr)
        sHooks.rescueOverlay();
    iScrFxEnd();
}
