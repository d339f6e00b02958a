/*
 * Creates and destroys the kit's cameras, places them from engine matrices, and keeps this
 * module's clip distances and fog. Fog is held in gCameraFog: iCameraSetFogParams either replaces
 * the setting in force or records a blend towards a new one, iCameraUpdateFog moves the setting
 * along that blend each frame, and iCameraSetFogRenderStates pushes whatever is in force to the
 * current camera.
 */
#include "platform/camera/iCamera.h"

#include "core/math/xColor.h"
#include "core/math/xMath3.h"
#include "host/gfx/hostRpWorld.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwRenderState.h"
#include "host/os/hostOS.h"
#include "platform/env/iEnv.h"
#include "platform/mem/iMemMgr.h"
#include "platform/render/iScrFX.h"

#include <algorithm>
#include <cmath>
#include <cstring>

iCameraFogState gCameraFog = {};
// iCameraDestroy clears whichever of these two points at the camera it destroys.
RwCamera* globalCamera = nullptr;
RwCamera* sMainGameCamera = nullptr;

namespace {

constexpr float NEAR_CLIP_DEFAULT = 0.1f;
constexpr float FAR_CLIP_DEFAULT = 400.0f;

// iCameraCreate copies these into each new camera, and iCameraSetFogRenderStates reapplies the far
// one whenever no fog is in force; cameras already made are not otherwise updated.
float sCameraNearClip = NEAR_CLIP_DEFAULT;
float sCameraFarClip = FAR_CLIP_DEFAULT;
float sBlurriness = 0.0f;

// The fog in force is on when it has a type and a depth range to fade over.
bool fogInForce() {
    const iFogParams& f = gCameraFog.fog;
    return f.type != 0 && f.start < f.stop;
}

// Moves a byte a fraction s of the way and truncates: from 10 to 20 at s = 0.55 gives 15.5, stored
// as 15. With s between 0 and 1 the result stays between the two ends, so the cast cannot wrap.
uint8_t lerpByte(uint8_t from, uint8_t to, float s) {
    return static_cast<uint8_t>(static_cast<int>(from + s * (static_cast<float>(to) - from)));
}

} // namespace

RwCamera* iCameraCreate(int width, int height, int mainGameCamera) {
    RwCamera* camera = RwCameraCreate();
    if (!camera)
        return nullptr;
    RwFrame* frame = RwFrameCreate();
    RwRaster* colour = RwRasterCreate(width, height, 0, rwRASTERTYPECAMERA);
    RwRaster* depth = RwRasterCreate(width, height, 0, rwRASTERTYPEZBUFFER);
    // On any failure, each piece made so far is destroyed, so a null return leaves nothing behind.
    if (!frame || !colour || !depth) {
        if (frame)
            RwFrameDestroy(frame);
        if (colour)
            RwRasterDestroy(colour);
        if (depth)
            RwRasterDestroy(depth);
        RwCameraDestroy(camera);
        return nullptr;
    }
    RwCameraSetFrame(camera, frame);
    RwCameraSetRaster(camera, colour);
    RwCameraSetZRaster(camera, depth);
    RwCameraSetFarClipPlane(camera, sCameraFarClip);
    RwCameraSetNearClipPlane(camera, sCameraNearClip);
    RwV2d window{1.0f, 1.0f};
    RwCameraSetViewWindow(camera, &window);
    // Only the main game camera is registered with the screen effects and remembered, which is how
    // iCameraDestroy knows to unregister it.
    if (mainGameCamera) {
        iScrFxCameraCreated(camera);
        sMainGameCamera = camera;
    }
    return camera;
}

void iCameraDestroy(RwCamera* camera) {
    if (!camera)
        return;
    // Pending frame updates are processed now, before this camera's frame is destroyed below; the
    // memory manager's RenderWare switch is on only for that call.
    iMemMgrEnableRenderWareMemoryHack(true);
    _rwFrameSyncDirty();
    iMemMgrEnableRenderWareMemoryHack(false);
    if (camera->world)
        RpWorldRemoveCamera(camera->world, camera);
    if (camera == sMainGameCamera) {
        iScrFxCameraDestroyed(camera);
        sMainGameCamera = nullptr;
    }
    if (camera == globalCamera)
        globalCamera = nullptr;
    // The frame is detached before it is destroyed, and the rasters are destroyed before the
    // camera, which is left holding nulls.
    RwFrame* frame = RwCameraGetFrame(camera);
    RwCameraSetFrame(camera, nullptr);
    if (frame)
        RwFrameDestroy(frame);
    RwRasterDestroy(RwCameraGetRaster(camera));
    RwRasterDestroy(RwCameraGetZRaster(camera));
    RwCameraSetRaster(camera, nullptr);
    RwCameraSetZRaster(camera, nullptr);
    RwCameraDestroy(camera);
}

void iCameraPerformRenderWareHack(RwCamera*) {}

RwCamera* RwCameraBeginUpdateWrapper(RwCamera* camera) {
    return RwCameraBeginUpdate(camera);
}

void iCameraUpdatePos(RwCamera* camera, const xMat4x3* mat) {
    RwFrame* frame = camera ? RwCameraGetFrame(camera) : nullptr;
    if (!frame || !mat)
        return;
    // The engine matrix is copied byte for byte into the kit's layout. Writing the world matrix as
    // well as the frame matrix gives the frame its new world position at once, and
    // orthonormalising removes any scale or skew carried in.
    RwMatrix m;
    std::memcpy(&m, mat, sizeof(m));
    *RwFrameGetMatrix(frame) = m;
    *RwFrameGetLTM(frame) = m;
    RwFrameOrthoNormalize(frame);
    RwFrameUpdateObjects(frame);
}

void iCamGetViewMatrix(RwCamera* camera, xMat4x3* out) {
    // Zeroing first leaves every part of the output that is not copied below at 0.
    std::memset(out, 0, sizeof(*out));
    const RwMatrix* v = RwCameraGetViewMatrix(camera);
    out->right = {v->right.x, v->right.y, v->right.z};
    out->up = {v->up.x, v->up.y, v->up.z};
    out->at = {v->at.x, v->at.y, v->at.z};
    out->pos = {v->pos.x, v->pos.y, v->pos.z};
}

void iCameraAssignEnv(RwCamera* camera, iEnv* env) {
    globalCamera = camera;
    if (camera && env && env->world)
        RpWorldAddCamera(env->world, camera);
}

float iCameraGetFOV(RwCamera* camera) {
    const RwV2d* window = RwCameraGetViewWindow(camera);
    // The view window's x is the tangent of half the angle: a window of 1 gives 2 × 45 = 90
    // degrees.
    return 2.0f * std::atan(window->x) * (180.0f / 3.14159265f);
}

void iCameraShowRaster(RwCamera* camera) {
    RwCameraShowRaster(camera, nullptr, 0);
}

void iCameraClear(RwCamera* camera, const xColor_tag& colour) {
    const RwRGBA c{colour.r, colour.g, colour.b, colour.a};
    RwCameraClear(camera, &c, rwCAMERACLEARIMAGE | rwCAMERACLEARZ | rwCAMERACLEARSTENCIL);
}

void iCameraGetNearFarClip(float& nearPlane, float& farPlane) {
    nearPlane = sCameraNearClip;
    farPlane = sCameraFarClip;
}

void iCameraSetNearFarClip(float nearPlane, float farPlane) {
    // A value of 0 or less, and NaN, which fails the comparison, puts back the default.
    sCameraNearClip = nearPlane > 0.0f ? nearPlane : NEAR_CLIP_DEFAULT;
    sCameraFarClip = farPlane > 0.0f ? farPlane : FAR_CLIP_DEFAULT;
}

void iCameraSetFogParams(const iFogParams* params, float time) {
    iCameraFogState& f = gCameraFog;
    if (!params || params->type == 0) {
        f.fog.type = 0;
        f.fogFrom.type = 0;
        return;
    }
    // fogFrom always carries the type in force, because blends only run between settings of one
    // type. After fog is ended, that type is 0, so the next setting takes effect at once.
    if (time == 0.0f || params->type != f.fogFrom.type) {
        f.fog = *params;
        f.fogFrom = *params;
        f.fogBlendStart = 0;
        return;
    }
    // The blend starts from the fog in force, so a blend begun halfway through another carries on
    // from where that one stood.
    f.fogFrom = f.fog;
    f.fogTo = *params;
    f.fogBlendStart = iTimeGet();
    // Seconds become time-base ticks at a quarter of the bus clock per second, so 2 seconds is
    // half a bus clock's count of ticks.
    f.fogBlendEnd =
        f.fogBlendStart + static_cast<iTime>(time * static_cast<float>(OSGetBusClock() / 4));
}

void iCameraUpdateFog(RwCamera*, iTime) {
    iCameraFogState& f = gCameraFog;
    if (f.fog.type == 0 || f.fogBlendStart == 0)
        return;
    const iTime now = iTimeGet();
    const float span = iTimeDiffSec(f.fogBlendStart, f.fogBlendEnd);
    // A 2-second blend checked 0.5 seconds after its start gives s = 0.25. A zero-length span
    // jumps straight to 1, and the !(s > 0) test also turns NaN into 0.
    float s = span > 0.0f ? iTimeDiffSec(f.fogBlendStart, now) / span : 1.0f;
    if (!(s > 0.0f))
        s = 0.0f;
    if (s > 1.0f)
        s = 1.0f;
    const iFogParams& a = f.fogFrom;
    const iFogParams& b = f.fogTo;
    // Type and table switch to the target at once; only distances, density and colours move.
    f.fog.type = b.type;
    f.fog.table = b.table;
    f.fog.start = a.start + s * (b.start - a.start);
    f.fog.stop = a.stop + s * (b.stop - a.stop);
    f.fog.density = a.density + s * (b.density - a.density);
    for (int i = 0; i < 4; i++) {
        f.fog.fogcolor[i] = lerpByte(a.fogcolor[i], b.fogcolor[i], s);
        f.fog.bgcolor[i] = lerpByte(a.bgcolor[i], b.bgcolor[i], s);
    }
    // At the end the blend is cleared, and the target becomes the next blend's start.
    if (s == 1.0f) {
        f.fogBlendStart = 0;
        f.fogFrom = f.fogTo;
    }
}

void iCameraSetFogRenderStates() {
    RwCamera* camera = RwCameraGetCurrentCamera();
    if (!camera)
        return;
    iFogParams& fog = gCameraFog.fog;
    if (fog.type == 0) {
        RwRenderStateSet(rwRENDERSTATEFOGENABLE, rwIntState(0));
        RwCameraSetFarClipPlane(camera, sCameraFarClip);
        return;
    }
    // Fog with no depth range to fade over is switched off, but its stop still limits the view.
    if (fog.start >= fog.stop) {
        RwRenderStateSet(rwRENDERSTATEFOGENABLE, rwIntState(0));
        RwCameraSetFarClipPlane(camera, fog.stop);
        return;
    }
    RwRenderStateSet(rwRENDERSTATEFOGENABLE, rwIntState(1));
    RwRenderStateSet(rwRENDERSTATEFOGTYPE, rwIntState(static_cast<RwInt32>(fog.type)));
    const RwUInt32 colour =
        RwRGBAPack(fog.fogcolor[0], fog.fogcolor[1], fog.fogcolor[2], fog.fogcolor[3]);
    RwRenderStateSet(rwRENDERSTATEFOGCOLOR, rwIntState(static_cast<RwInt32>(colour)));
    RwRenderStateSet(rwRENDERSTATEFOGDENSITY, &fog.density);
    RwCameraSetFogDistance(camera, fog.start);
    RwCameraSetFarClipPlane(camera, fog.stop);
}

void iCameraSetFog(bool on) {
    if (fogInForce())
        RwRenderStateSet(rwRENDERSTATEFOGENABLE, rwIntState(on ? 1 : 0));
}

void iCameraSetBlurriness(float amount) {
    sBlurriness = amount;
    if (amount <= 0.0f) {
        sMotionBlurEnabled = 0;
        return;
    }
    sMotionBlurEnabled = 1;
    // The amount is capped at 1 and rounded onto 0 to 254: 0.5 gives 127.5 truncated to 127, and 2
    // gives 254.
    sMBD.motionBlurAlpha = static_cast<int32_t>(254.0f * std::min(amount, 1.0f) + 0.5f);
}

float iCameraGetBlurriness() {
    return sBlurriness;
}
