

#include "game/camera/zCamera.h"

#include "game/zGlobals.h"
#include "host/gfx/hostRwCamera.h"
#include "platform/camera/iCamera.h"
#include "platform/system/iSystem.h"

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

// Until the camera group and its behaviours are in, the scene's camera is only the screen:
// a render camera the size of the frame buffer, made when a scene is entered and destroyed
// when it is left, that frames every gameplay frame.
void zCamSceneEnter(zScene&, const xMat4x3&) {
    if (globals.camera.rwCamera == nullptr)
        globals.camera.rwCamera =
            iCameraCreate(static_cast<int>(FB_XRES), static_cast<int>(FB_YRES), 1);
}

void zCamSceneExit() {
    iCameraDestroy(globals.camera.rwCamera);
    globals.camera.rwCamera = nullptr;
}
void zCamReset(const xMat4x3&) {}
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
