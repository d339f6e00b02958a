

#include "game/camera/zCamera.h"

#include "core/math/xMath.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "game/camera/zCamMarker.h"
#include "game/entity/zEntTrigger.h"
#include "game/event/zEvent.h"
#include "game/player/zEntPlayerOOBState.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "platform/camera/iCamera.h"
#include "platform/system/iSystem.h"

#include <cmath>
#include <new>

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

xCamGroup* gCameraGroup = nullptr;

float zcam_startOrientation[3] = {0.0f, 0.0f, 0.0f};
bool zcam_startOrientationSet = false;

namespace {

constexpr uint32_t EV_ENTER_CAMERA = 695;
constexpr uint32_t EV_EXIT_CAMERA = 696;

// The scene's screen: the render camera every frame is drawn with.
xCamScreen global_screen = {};
xCamGroup global_cam = {};
zCamVQ* follow_cam = nullptr;
// The camera of each camera mode; mode 0 is the follow camera.
xCam* mode_cams[1] = {};
int32_t current_mode = -1;
// The place of the last reset: the follow control's stand-in target while the player has no
// matrix of its own.
xMat4x3 sResetStart = {};
// The level the scene's cameras and blends were made in, and the push that made it: once
// it is gone, the group forgets them without touching them.
bool sCamsMade = false;
int sCamLevel = 0;
uint32_t sCamSerial = 0;

void forgetCameras() {
    global_cam.current = nullptr;
    for (xCam*& c : global_cam.cams)
        c = nullptr;
    global_cam.count = 0;
    for (xCamBlend*& b : global_cam.blends)
        b = nullptr;
    follow_cam = nullptr;
    mode_cams[0] = nullptr;
    current_mode = -1;
    zCamMarkerForget();
    sCamsMade = false;
}

} // namespace

// ---- The default follow camera ----

void zCamVQ::create() {
    xCam::create();
    coord_type = XCAM_COORD_CARTESIAN;
    orient_type = XCAM_ORIENT_QUAT;
    priority = 0;
    blend_time = 1.0f;
    xCameraInit(&globals.camera, FB_XRES, FB_YRES);
    zCameraReset(&globals.camera);
    xCameraSetScene(&globals.camera, globals.sceneCur);
}

void zCamVQ::destroy() {
    xCameraExit(&globals.camera);
}

void zCamVQ::start() {
    fov = globals.camera.fov * DEG;
    xCam::start();
}

void zCamVQ::update(xScene&, float dt) {
    // The front end's menu scene keeps its view.
    if (globals.sceneCur != nullptr && globals.sceneCur->sceneID == xFourCC('M', 'N', 'U', 'S'))
        return;
    xEnt* player = globals.player.ent;
    // A player without its model yet is followed by its motion frame.
    xMat4x3* target = nullptr;
    if (player != nullptr && player->model != nullptr && player->model->Mat != nullptr)
        target = player->model->Mat;
    else if (player != nullptr && player->frame != nullptr)
        target = &player->frame->transform;
    xCameraSetTargetMatrix(&globals.camera, target);
    zCameraUpdate(&globals.camera, dt);
    mat = globals.camera.mat;
    set_from_mat();
    fov = globals.camera.fov * DEG;
    refresh_mat();
}

// ---- The follow control ----

// hook: until the follow camera: the far view of the target along the reset's heading
void zCameraUpdate(xCamera* cam, float) {
    const xMat4x3& t = cam->target_mat != nullptr ? *cam->target_mat : sResetStart;
    cam->dist_cur = zcam_far_d;
    cam->height_cur = zcam_far_h;
    cam->orbit_cur = cam->orbit_goal;
    const float a = cam->orbit_cur;
    cam->mat.pos = {t.pos.x + zcam_far_d * std::sin(a), t.pos.y + zcam_far_h,
                    t.pos.z + zcam_far_d * std::cos(a)};
    cam->yaw_cur = cam->yaw_goal = xAngleClampFast(a + xPI);
    cam->pitch_cur = cam->pitch_goal = zcam_far_pitch;
    cam->roll_cur = cam->roll_goal = 0.0f;
    xMat3x3Euler(&cam->mat, cam->yaw_cur, cam->pitch_cur, 0.0f);
    cam->prev_mat = cam->mat;
}

// hook: until the follow camera: the far view, without the tweaks
void zCameraReset(xCamera* cam) {
    cam->fov = 75.0f;
    xCameraReset(cam, zcam_far_d, zcam_far_h, zcam_far_pitch);
    if (follow_cam != nullptr)
        follow_cam->priority = 0;
}

// ---- The camera service ----

bool zCamLevelAlive() {
    if (!sCamsMade)
        return false;
    if (xMemGetBase() >= sCamLevel && xMemGetBaseSerial(sCamLevel) == sCamSerial)
        return true;
    forgetCameras();
    return false;
}

void zCamSceneEnter(zScene& scene, const xMat4x3& start) {
    xCam::scene_enter();
    gCameraScreen = &global_screen;
    // The screen's camera lives as long as the game camera refers to it: a boot clears the
    // reference with the rest of globals (the camera went with the previous boot's memory),
    // and so does leaving a scene by unloading its packs.
    if (globals.camera.render_camera == nullptr)
        global_screen.camera = nullptr;
    if (global_screen.camera == nullptr)
        global_screen.create(static_cast<int>(FB_XRES), static_cast<int>(FB_YRES));
    if (global_screen.camera != nullptr)
        global_screen.set_scene(scene);
    global_screen.set_fov(1.309f);

    gCameraGroup = &global_cam;
    global_cam.create();
    global_cam.default_fov = global_screen.fov;
    global_cam.fov = global_screen.fov;

    // The follow camera belongs to the scene's level.
    follow_cam = nullptr;
    void* mem = xMemAlloc(static_cast<unsigned>(gActiveHeap), sizeof(zCamVQ), 0);
    if (mem != nullptr) {
        follow_cam = new (mem) zCamVQ();
        follow_cam->create();
    } else {
        xCameraInit(&globals.camera, FB_XRES, FB_YRES);
        zCameraReset(&globals.camera);
    }
    current_mode = -1;
    mode_cams[0] = follow_cam;
    sCamsMade = true;
    sCamLevel = xMemGetBase();
    sCamSerial = xMemGetBaseSerial(sCamLevel);
    zCamReset(start);
}

void zCamSceneExit() {
    if (zCamLevelAlive())
        global_cam.destroy();
    global_screen.destroy();
    globals.camera.render_camera = nullptr;
    // The cameras go with the scene's level.
    forgetCameras();
    xCam::scene_exit();
}

void zCamReset(const xMat4x3& start) {
    if (zCamLevelAlive())
        global_cam.reset();
    xMat3x3Euler(&global_cam.mat, zcam_startOrientation[0], zcam_startOrientation[1],
                 zcam_startOrientation[2]);
    global_cam.mat.pos = start.pos;
    sResetStart = start;

    // Behind the start, looking along its heading.
    const float h = xAngleClampFast(std::atan2(start.at.x, start.at.z));
    xCamera& cam = globals.camera;
    xCameraMove(&cam, cam.flags, cam.dist_cur, cam.height_cur, xPI + h, 0.0f, 0.0f, 0.0f);

    if (mode_cams[0] != nullptr) {
        zCamAdd(*mode_cams[0], false);
        current_mode = 0;
    }
}

void zCamUpdate(float dt) {
    if (globals.sceneCur != nullptr && zCamLevelAlive())
        global_cam.update(*globals.sceneCur, dt);
    if (global_screen.fov != global_cam.fov)
        global_screen.set_fov(global_cam.fov);
    if (!oob_state::update_camera(&global_cam.mat, dt) && global_screen.camera != nullptr)
        global_screen.set_world_matrix(global_cam.mat);
    zCamNotifyTriggers();
}

void zCamNotifyTriggers() {
    xScene* scene = globals.sceneCur;
    if (scene == nullptr || scene->trigs == nullptr)
        return;
    const xSphere sphere = {global_cam.mat.pos, 0.1f};
    const xVec3 still = {0.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < scene->numTrigs; i++) {
        xEnt* ent = scene->trigs[i];
        if (ent == nullptr || ent->base.kind != &zEntTriggerKind)
            continue;
        zEntTrigger& trig = *reinterpret_cast<zEntTrigger*>(ent);
        // A still sphere never hits a directional trigger.
        if (!xBaseIsEnabled(&ent->base) || zEntTriggerIsDirectional(trig))
            continue;
        bool enterLink = false, exitLink = false;
        for (uint32_t l = 0; l < ent->base.linkCount && ent->base.link != nullptr; l++) {
            const uint16_t src = ent->base.link[l].srcEvent;
            enterLink |= src == EV_ENTER_CAMERA;
            exitLink |= src == EV_EXIT_CAMERA;
        }
        const bool inside = (trig.entered & ZTRIG_CAMERA_INSIDE) != 0;
        const bool entering = !inside && enterLink;
        const bool leaving = inside && exitLink;
        if (!entering && !leaving)
            continue;
        const bool hit = zEntTriggerHitsSphere(trig, sphere, still);
        trig.entered =
            hit ? (trig.entered | ZTRIG_CAMERA_INSIDE) : (trig.entered & ~ZTRIG_CAMERA_INSIDE);
        if (entering && hit)
            zEntEvent(&ent->base, EV_ENTER_CAMERA);
        else if (leaving && !hit)
            zEntEvent(&ent->base, EV_EXIT_CAMERA);
    }
}

void zCamAdd(xCam& cam, bool cut) {
    if (zCamLevelAlive())
        global_cam.add(cam, cut);
}

void zCamRemove(xCam& cam, bool cut) {
    if (zCamLevelAlive())
        global_cam.remove(cam, cut);
}

xCam* zCamGetDefault() {
    return follow_cam;
}

xMat4x3* zCamGetMatrix() {
    return &global_cam.mat;
}

xCam* gzBinaryCam = nullptr;

void zCamPrepareRender() {
    global_screen.prepare_render();
}

void zCamBeginRender() {
    global_screen.begin_render(false);
}

void zCamEndRender() {
    global_screen.end_render();
}
