

#include "game/camera/zCamera.h"

#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "core/env/xEnv.h"
#include "host/gfx/hostRpWorld.h"
#include "platform/env/iEnv.h"
#include "host/gfx/hostRwCamera.h"
#include "platform/camera/iCamera.h"
#include "platform/system/iSystem.h"

#include <cmath>

namespace {
constexpr float DEG = 0.017453292f; // radians per degree
} // namespace

float zcam_pad_pyaw_scale = 0.18124573f;
float zcam_pad_pitch_scale = 0.01923077f;
float zcam_near_d = 3.0f;
float zcam_near_h = 1.8f;
float zcam_near_pitch = 10.0f * DEG;
float zcam_far_d = 5.0f;
float zcam_far_h = 3.0f;
float zcam_far_pitch = 15.0f * DEG;
float zcam_above_d = 0.2f;
float zcam_above_h = 2.2f;
float zcam_above_pitch = 70.0f * DEG;
float zcam_below_d = 0.6f;
float zcam_below_h = 0.2f;
float zcam_below_pitch = -70.0f * DEG;
float zcam_highbounce_d = 0.2f;
float zcam_highbounce_h = 5.0f;
float zcam_highbounce_pitch = 89.0f * DEG;
float zcam_wall_d = 7.5f;
float zcam_wall_h = 2.0f;
float zcam_wall_pitch = 18.0f * DEG;

float zcam_overrot_min = 25.0f * DEG;
float zcam_overrot_mid = 90.0f * DEG;
float zcam_overrot_max = 170.0f * DEG;
float zcam_overrot_rate = 0.1f;
float zcam_overrot_tstart = 1.5f;
float zcam_overrot_tend = 2.5f;
float zcam_overrot_velmin = 3.0f;
float zcam_overrot_velmax = 5.0f;
float zcam_overrot_tmanual = 1.5f;

// Until the camera group and its behaviours are in, the scene's camera is the screen: a
// render camera the size of the frame buffer, made when a scene is entered, in the scene's
// world, and destroyed when it is left. It frames every gameplay frame from the far view
// behind the start: zcam_far_d behind, zcam_far_h above, looking zcam_far_pitch down.
void zCamSceneEnter(zScene& scene, const xMat4x3& mat) {
    if (globals.camera.rwCamera == nullptr)
        globals.camera.rwCamera =
            iCameraCreate(static_cast<int>(FB_XRES), static_cast<int>(FB_YRES), 1);
    RwCamera* camera = globals.camera.rwCamera;
    if (camera == nullptr)
        return;
    if (scene.env != nullptr && scene.env->geom != nullptr && scene.env->geom->world != nullptr)
        RpWorldAddCamera(scene.env->geom->world, camera);
    zCamReset(mat);
}

void zCamSceneExit() {
    RwCamera* camera = globals.camera.rwCamera;
    if (camera != nullptr && camera->world != nullptr)
        RpWorldRemoveCamera(camera->world, camera);
    iCameraDestroy(camera);
    globals.camera.rwCamera = nullptr;
}

// hook: until the camera behaviours: a fixed far view behind the matrix
void zCamReset(const xMat4x3& mat) {
    RwCamera* camera = globals.camera.rwCamera;
    RwFrame* frame = camera != nullptr ? RwCameraGetFrame(camera) : nullptr;
    if (frame == nullptr)
        return;
    // The facing in the ground plane; a matrix facing straight up or down faces +z.
    xVec3 fwd = {mat.at.x, 0.0f, mat.at.z};
    float len = std::sqrt(fwd.x * fwd.x + fwd.z * fwd.z);
    fwd = len > 1e-5f ? xVec3{fwd.x / len, 0.0f, fwd.z / len} : xVec3{0.0f, 0.0f, 1.0f};
    const float c = std::cos(zcam_far_pitch), s = std::sin(zcam_far_pitch);
    RwMatrix m = {};
    m.at = {fwd.x * c, -s, fwd.z * c};
    m.right = {fwd.z, 0.0f, -fwd.x}; // up x at, level
    m.up = {m.at.y * m.right.z - m.at.z * m.right.y, m.at.z * m.right.x - m.at.x * m.right.z,
            m.at.x * m.right.y - m.at.y * m.right.x};
    m.pos = {mat.pos.x - fwd.x * zcam_far_d, mat.pos.y + zcam_far_h,
             mat.pos.z - fwd.z * zcam_far_d};
    RwFrameTransform(frame, &m, rwCOMBINEREPLACE);
}

xCam* gzBinaryCam = nullptr;

// hook: until the camera group
void zCamAdd(xCam&, bool) {}
// hook: until the camera group
void zCamRemove(xCam&, bool) {}
// hook: until the camera group
const xMat4x3* zCamGetMatrix() {
    return &globals.camera.mat;
}

void zCamUpdate(float) {}
void zCamPrepareRender() {}
void zCamBeginRender() {
    RwCamera* camera = globals.camera.rwCamera;
    if (camera == nullptr)
        return;
    RwCameraBeginUpdateWrapper(camera);
}

void zCamEndRender() {
    if (globals.camera.rwCamera != nullptr)
        RwCameraEndUpdate(globals.camera.rwCamera);
}

float zcam_startOrientation[3] = {0.0f, 0.0f, 0.0f};
bool zcam_startOrientationSet = false;
