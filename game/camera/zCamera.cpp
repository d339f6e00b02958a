

#include "game/camera/zCamera.h"

#include "game/scene/zScene.h"
#include "game/zGlobals.h"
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

namespace {
// The scene's screen: the render camera every frame is drawn with.
xCamScreen global_screen = {};
} // namespace

// Until the camera group and its behaviours are in, the scene's camera is the screen: a
// render camera the size of the frame buffer, made when a scene is entered, in the scene's
// world, and destroyed when it is left. It frames every gameplay frame from the far view
// behind the start: zcam_far_d behind, zcam_far_h above, looking zcam_far_pitch down.
void zCamSceneEnter(zScene& scene, const xMat4x3& mat) {
    gCameraScreen = &global_screen;
    // The screen's camera lives as long as the game camera refers to it: a boot clears the
    // reference with the rest of globals (the camera went with the previous boot's memory),
    // and so does leaving a scene by unloading its packs.
    if (globals.camera.render_camera == nullptr)
        global_screen.camera = nullptr;
    if (global_screen.camera == nullptr)
        global_screen.create(static_cast<int>(FB_XRES), static_cast<int>(FB_YRES));
    if (global_screen.camera == nullptr)
        return;
    global_screen.set_scene(scene);
    xCameraInit(&globals.camera, FB_XRES, FB_YRES);
    zCamReset(mat);
}

void zCamSceneExit() {
    global_screen.destroy();
    globals.camera.render_camera = nullptr;
}

// hook: until the camera behaviours: a fixed far view behind the matrix
void zCamReset(const xMat4x3& mat) {
    if (global_screen.camera == nullptr)
        return;
    // The facing in the ground plane; a matrix facing straight up or down faces +z.
    xVec3 fwd = {mat.at.x, 0.0f, mat.at.z};
    float len = std::sqrt(fwd.x * fwd.x + fwd.z * fwd.z);
    fwd = len > 1e-5f ? xVec3{fwd.x / len, 0.0f, fwd.z / len} : xVec3{0.0f, 0.0f, 1.0f};
    const float c = std::cos(zcam_far_pitch), s = std::sin(zcam_far_pitch);
    xMat4x3 m = {};
    m.at = {fwd.x * c, -s, fwd.z * c};
    m.right = {fwd.z, 0.0f, -fwd.x}; // up x at, level
    m.up = {m.at.y * m.right.z - m.at.z * m.right.y, m.at.z * m.right.x - m.at.x * m.right.z,
            m.at.x * m.right.y - m.at.y * m.right.x};
    m.pos = {mat.pos.x - fwd.x * zcam_far_d, mat.pos.y + zcam_far_h,
             mat.pos.z - fwd.z * zcam_far_d};
    global_screen.set_world_matrix(m);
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
void zCamPrepareRender() {
    global_screen.prepare_render();
}
void zCamBeginRender() {
    global_screen.begin_render(false);
}

void zCamEndRender() {
    global_screen.end_render();
}

float zcam_startOrientation[3] = {0.0f, 0.0f, 0.0f};
bool zcam_startOrientationSet = false;
