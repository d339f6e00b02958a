

#include "game/camera/zCamera.h"

#include "core/math/xMath.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/pad/xPad.h"
#include "game/camera/zCamMarker.h"
#include "game/camera/zCameraFly.h"
#include "game/camera/zCameraTweak.h"
#include "game/zCutsceneMgr.h"
#include "core/cutscene/xCutscene.h"
#include "core/event/xEvent.h"
#include "host/os/hostOS.h"
#include "game/entity/zEntTrigger.h"
#include "game/event/zEvent.h"
#include "game/player/zEntPlayerOOBState.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "platform/camera/iCamera.h"
#include "platform/system/iSystem.h"

#include <algorithm>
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

namespace {

// The target's matrix of the previous frame. The player update will keep the model matrix
// from before its physics; until it does the follow camera keeps its own copy.
xMat4x3 sCameraLastMat = {};
bool sCameraLastMatSet = false;

// The start pose: the far view of the player's motion frame, or of the last reset's place,
// along the heading the reset gave the camera. Kept while the player has no model.
void holdStartPose(xCamera* cam) {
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

} // namespace

void zCamVQ::update(xScene&, float dt) {
    // The front end's menu scene keeps its view.
    if (globals.sceneCur != nullptr && globals.sceneCur->sceneID == xFourCC('M', 'N', 'U', 'S'))
        return;
    xEnt* player = globals.player.ent;
    xCamera* cam = &globals.camera;
    if (player != nullptr && player->model != nullptr && player->model->Mat != nullptr) {
        xMat4x3* target = player->model->Mat;
        if (!sCameraLastMatSet)
            sCameraLastMat = *target;
        xCameraSetTargetMatrix(cam, target);
        xCameraSetTargetOMatrix(cam, &sCameraLastMat);
        zCameraSetPlayerVel(player->frame != nullptr ? &player->frame->velocity : nullptr);
        zCameraUpdate(cam, dt);
        sCameraLastMat = *target;
        sCameraLastMatSet = true;
    } else {
        // A player without its model yet is followed by its motion frame.
        xCameraSetTargetMatrix(cam, player != nullptr && player->frame != nullptr
                                        ? &player->frame->transform
                                        : nullptr);
        xCameraSetTargetOMatrix(cam, nullptr);
        sCameraLastMatSet = false;
        // A fly-through plays whether or not the player has a model.
        if (zcam_fly)
            zCameraUpdate(cam, dt);
        else
            holdStartPose(cam);
    }
    // Right after a fly-through, while another camera is still in the group, the follow
    // camera holds its previous pose.
    if (!(zcam_flyJustStopped && global_cam.count > 1)) {
        mat = globals.camera.mat;
        set_from_mat();
        fov = globals.camera.fov * DEG;
    }
    refresh_mat();
}

// ---- The follow control ----

int32_t zcam_near = 0;
uint8_t zcam_centering = 0;
uint8_t zcam_lastcentering = 0;
float zcam_overrot_tmr = 0.0f;
uint32_t zcam_stop_track = 0;
int32_t zcam_highbounce = 0;
int32_t zcam_longbounce = 0;
int32_t zcam_bbounce = 0;
int32_t zcam_lbbounce = 0;
int32_t zcam_reward = 0;
int32_t zcam_cutscene = 0;
xVec3* zcam_playervel = nullptr;
float zcam_mintgtheight = -1e38f;
xCamera zcam_backupcam = {};

namespace {

constexpr uint32_t PAD_CAMERA = 0x100;
constexpr int PAD_CAMERA_TIMER = 8; // the held-time slot of bit 0x100
constexpr float NEAR_TOGGLE_HOLD = 0.5f;
constexpr uint32_t OWNER_OOB = 0x10;
constexpr uint32_t OWNER_REWARD = 0x80;

uint8_t sNearToggleEnabled = 0;
float sCenteringFactorDP = 0.0f;
float mvtm = 0.1f;
float lktm = 0.1f;
float pitch_s = 0.0f;
uint8_t input_enabled = 1;
uint8_t lassocam_enabled = 0;
float lassocam_factor = 0.0f;
int32_t wall_jump_enabled = 0;
xVec3 wall_jump_view = {0.0f, 0.0f, 0.0f};
uint8_t changing_folcam_orientation = 0;
float change_folcam_timer = 0.0f;
float sCamD = 0.0f, sCamH = 0.0f, sCamPitch = 0.0f;

float rewardMove, rewardMoveSpeed, rewardZoomSpeed, rewardZoomAmount, rewardTiltTime,
    rewardTiltAmount;

void baseView(float dt) {
    zCameraTweakGlobal_Update(dt);
    zCameraTweakGlobal_View(zcam_near == 1 ? zcam_neartweak : zcam_fartweak, sCamD, sCamH,
                            sCamPitch);
}

// A stick byte past the dead zone of ±32, limited to ±110; 0 for no input.
int stickInput(int8_t raw) {
    const int s = raw;
    if (s > 32)
        return std::min(s, 110) - 32;
    if (s < -32)
        return std::max(s, -110) + 32;
    return 0;
}

bool lassoView() {
    return lassocam_enabled != 0 && zcam_stop_track == 0;
}

void placeRenderCamera(xCamera* cam) {
    if (cam->render_camera != nullptr)
        iCameraUpdatePos(cam->render_camera, &cam->mat);
}

xMat4x3* playerMat(xCamera* cam) {
    xEnt* player = globals.player.ent;
    if (player != nullptr && player->model != nullptr && player->model->Mat != nullptr)
        return player->model->Mat;
    return cam->target_mat;
}

float lenXZ(float x, float z) {
    return std::sqrt(x * x + z * z);
}

// Whether the cutscene manager in globals has its cutscene under way.
bool cutsceneRunning() {
    const zCutsceneMgr* m = globals.cmgr;
    return m != nullptr && m->csn != nullptr && m->csn->ready != 0;
}

// The follow camera's goals for the frame from the base view, the special views and the
// pitch stick.
void freeLookSetGoals(xCamera* cam, float s, float& d, float& h, float& pitch, float& lookTime,
                      float dt) {
    const bool wall = wall_jump_enabled == 2;
    const float d0 = zcam_highbounce ? zcam_highbounce_d : wall ? zcam_wall_d : sCamD;
    const float h0 = zcam_highbounce ? zcam_highbounce_h : wall ? zcam_wall_h : sCamH;
    const float p0 = zcam_highbounce ? zcam_highbounce_pitch : sCamPitch;
    const bool nearView = zcam_near == 1;
    if (!zcam_bbounce) {
        if (lassoView()) {
            d = zcam_near_d + lassocam_factor * (d0 - zcam_near_d);
            h = zcam_near_h + lassocam_factor * (h0 - zcam_near_h);
            pitch = zcam_near_pitch + lassocam_factor * (p0 - zcam_near_pitch);
            return;
        }
        if (s <= 0.0f) {
            const float u = -s;
            d = d0 + u * (zcam_above_d - d0);
            h = h0 + u * (zcam_above_h - h0);
            pitch = p0 + u * (zcam_above_pitch - p0);
        } else {
            d = d0 + s * (zcam_below_d - d0);
            h = h0 + s * (zcam_below_h - h0);
            pitch = p0 + s * s * s * (zcam_below_pitch - p0);
        }
        lookTime = lookTime > 0.1f ? std::max(0.1f, lookTime - dt) : 0.1f;
        return;
    }
    if (zcam_highbounce) {
        d = zcam_highbounce_d;
        h = zcam_highbounce_h;
        pitch = zcam_highbounce_pitch;
        return;
    }
    d = nearView ? 3.5f : d0;
    h = nearView ? 2.4f : h0;
    if (!zcam_longbounce || !nearView) {
        pitch = (nearView ? 40.0f : 30.0f) * DEG;
        return;
    }
    float k = 0.0f;
    if (zcam_playervel != nullptr) {
        const xVec3& v = *zcam_playervel;
        const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        if (len > 0.0f) {
            const xVec3& at = cam->mat.at;
            k = -std::min(0.0f, (v.x * at.x + v.y * at.y + v.z * at.z) / len);
        }
    }
    pitch = (20.0f + 20.0f * k) * DEG;
}

} // namespace

void zCameraFreeLookSetGoals(xCamera* cam, float pitchStick, float& d, float& h, float& pitch,
                             float& lookTime, float dt) {
    freeLookSetGoals(cam, pitchStick, d, h, pitch, lookTime, dt);
}

int zCameraRewardUpdate(xCamera* cam, float dt) {
    xCameraUpdate(cam, dt);
    const xMat4x3* pm = playerMat(cam);
    if (zcam_near == 1) {
        rewardMove = 1.3f;
        rewardMoveSpeed = 0.68f;
        rewardZoomSpeed = 7.1f;
        rewardZoomAmount = 108.0f;
        rewardTiltTime = 1.5f;
        rewardTiltAmount = -0.22f;
    } else {
        rewardMove = 1.5f;
        rewardMoveSpeed = 1.1f;
        rewardZoomSpeed = 5.9f;
        rewardZoomAmount = 100.0f;
        rewardTiltTime = 1.5f;
        rewardTiltAmount = -0.2f;
    }
    if (pm != nullptr) {
        const xVec3 g = {pm->pos.x, pm->pos.y - 0.7f, pm->pos.z};
        const float dx = pm->pos.x - cam->mat.pos.x, dy = pm->pos.y - cam->mat.pos.y,
                    dz = pm->pos.z - cam->mat.pos.z;
        if (std::sqrt(dx * dx + dy * dy + dz * dz) > rewardMove) {
            xCameraMove(cam, g, rewardMoveSpeed * dt);
            xCameraFOV(cam, rewardZoomAmount, rewardZoomSpeed, dt);
        }
    }
    xCameraLookYPR(cam, 0, cam->yaw_cur, rewardTiltAmount, cam->roll_cur, rewardTiltTime, 0.1f,
                   0.1f);
    return 1;
}

void zCameraUpdate(xCamera* cam, float dt) {
    // 1. The base view; the explicit translation since the last frame is taken out.
    zcam_near &= 1;
    zcam_flyJustStopped = 0;
    baseView(dt);
    const xVec3 t = cam->translate_sum;
    cam->translate_sum = {0.0f, 0.0f, 0.0f};

    // 2. A running cutscene owns the view; the camera is saved once and restored after.
    if (cutsceneRunning()) {
        // A fly-through that ended while this cutscene was prepared gives way to it now.
        if (zcam_flypaused)
            zCameraFlyStop();
        if (!zcam_cutscene) {
            zcam_backupcam = globals.camera;
            zcam_cutscene = 1;
        }
        placeRenderCamera(cam);
        return;
    }
    if (zcam_cutscene) {
        zCameraFlyRestoreBackup(&zcam_backupcam);
        globals.camera.fov = 75.0f;
        zcam_cutscene = 0;
    }

    // 3. The reward camera once the camera has backed far enough away.
    if (zcam_reward) {
        if (zcam_stop_track & OWNER_REWARD) {
            zCameraRewardUpdate(cam, dt);
            return;
        }
        const float r2 = cam->dist_cur * cam->dist_cur + cam->height_cur * cam->height_cur;
        if (r2 > (zcam_near == 1 ? 12.14f : 33.9f))
            zcam_stop_track |= OWNER_REWARD;
    }

    // 4. A fly-through owns the view while it plays. At its end its object hears Stop
    // (once); a cutscene being prepared holds it paused until the cutscene starts.
    if (zcam_fly) {
        if (zCameraFlyUpdate(cam, dt)) {
            placeRenderCamera(cam);
            return;
        }
        if (!zcam_flypaused) {
            if (zCameraFly* fly = zCameraFlyFindObject(zcam_flyasset_current))
                zEntEvent(&fly->base, XEVENT_STOP);
        }
        if (globals.cmgr != nullptr) {
            zcam_flypaused = 1;
            placeRenderCamera(cam);
            return;
        }
        if (zcam_fly)
            zCameraFlyStop();
    }

    // 5. Stopped tracking: frozen, or the engine camera's own motion for the rescue.
    if (zcam_stop_track != 0) {
        if (zcam_stop_track & OWNER_OOB)
            xCameraUpdate(cam, dt);
        else
            placeRenderCamera(cam);
        return;
    }

    // 6. The lowest target height, for this update only.
    float lift = 0.0f;
    if (cam->target_mat != nullptr && cam->target_mat->pos.y < zcam_mintgtheight) {
        lift = zcam_mintgtheight - cam->target_mat->pos.y;
        cam->target_mat->pos.y += lift;
        if (cam->target_prev_mat != nullptr)
            cam->target_prev_mat->pos.y += lift;
    }

    // 7. Rigid follow when looking steeply or standing on the target's axis.
    xVec3 motion = {0.0f, 0.0f, 0.0f};
    if (cam->target_mat != nullptr && cam->target_prev_mat != nullptr) {
        const xVec3& a = cam->target_mat->pos;
        const xVec3& b = cam->target_prev_mat->pos;
        motion = {a.x - b.x - t.x, a.y - b.y - t.y, a.z - b.z - t.z};
    }
    float f = 0.0f;
    if (cam->target_mat != nullptr) {
        const float fa = std::clamp((std::fabs(cam->pitch_cur) - 1.22173f) * 5.72958f, 0.0f, 1.0f);
        const float hd =
            lenXZ(cam->target_mat->pos.x - cam->mat.pos.x, cam->target_mat->pos.z - cam->mat.pos.z);
        const float fb = std::clamp(1.66667f * (1.2f - hd), 0.0f, 1.0f);
        f = std::max(fa, fb);
        if (f != 0.0f) {
            cam->mat.pos.x += f * motion.x;
            cam->mat.pos.y += f * motion.y;
            cam->mat.pos.z += f * motion.z;
            cam->prev_mat.pos = cam->mat.pos;
        }
    }

    // 8. The wall-jump view starts or ends with short transitions.
    if (wall_jump_enabled == 3 || wall_jump_enabled == 1) {
        mvtm = lktm = 0.3f;
        if (wall_jump_enabled == 3)
            wall_jump_enabled = 2;
    }

    // 9. The camera button held long toggles near and far once.
    const _tagxPad* pad = globals.pad[0];
    const uint32_t pressed = pad != nullptr ? pad->pressed : 0;
    const uint32_t released = pad != nullptr ? pad->released : 0;
    const uint32_t held = pad != nullptr ? pad->held : 0;
    const float heldTime = pad != nullptr ? pad->heldTime[PAD_CAMERA_TIMER] : 0.0f;
    if (pressed & PAD_CAMERA)
        sNearToggleEnabled = 1;
    if (released & PAD_CAMERA)
        sNearToggleEnabled = 0;
    if (sNearToggleEnabled && (held & PAD_CAMERA) && heldTime > NEAR_TOGGLE_HOLD) {
        sNearToggleEnabled = 0;
        if (input_enabled) {
            zcam_near ^= 1;
            mvtm = lktm = 0.3f;
            pitch_s = 0.0f;
        }
    } else if (zcam_bbounce == zcam_lbbounce) {
        if (mvtm > 0.1f)
            mvtm = std::max(0.1f, mvtm - dt);
    } else {
        mvtm = lktm = 0.3f;
        pitch_s = 0.0f;
    }

    // 10. The orbit goal.
    float p = cam->orbit_cur;

    // 11. A tap re-centres behind the target.
    if ((released & PAD_CAMERA) && heldTime < NEAR_TOGGLE_HOLD)
        zcam_centering = 1;
    if (zcam_centering && input_enabled && cam->target_mat != nullptr) {
        const xMat4x3& tm = *cam->target_mat;
        const float c = xAngleClampFast(xPI + xAngleClampFast(std::atan2(tm.at.x, tm.at.z)));
        if (!zcam_lastcentering)
            sCenteringFactorDP = std::fabs(cam->orbit_cur - c) / (0.5f * xPI);
        float diff = c - cam->orbit_cur;
        if (diff > xPI)
            diff -= x2PI;
        else if (diff < -xPI)
            diff += x2PI;
        const float step = (12.0f + 20.0f * sCenteringFactorDP) * dt;
        if (std::fabs(diff) <= step) {
            cam->orbit_cur = c;
            zcam_centering = 0;
        } else {
            cam->orbit_cur = xAngleClampFast(cam->orbit_cur + (diff > 0.0f ? step : -step));
        }
        p = cam->orbit_goal = cam->orbit_cur;
    }
    zcam_lastcentering = zcam_centering;

    // 12. Manual orbit: a turn per frame, not per second.
    if (input_enabled && wall_jump_enabled == 0 && pad != nullptr) {
        const int n = stickInput(pad->analogRaw[2]);
        if (n != 0) {
            float turn = float(n) / 60.0f * zcam_pad_pyaw_scale;
            if (lassoView())
                turn *= 0.2f;
            p += turn;
            cam->orbit_cur += turn;
            cam->orbit_goal += turn;
            if (lktm > 0.025f)
                lktm = std::max(0.025f, lktm - dt);
            zcam_overrot_tmr = -zcam_overrot_tmanual;
        }
    }

    // 13. The pitch stick.
    pitch_s = 0.0f;
    if (input_enabled && wall_jump_enabled == 0 && !zcam_highbounce && pad != nullptr) {
        const int n = stickInput(pad->analogRaw[3]);
        if (n != 0) {
            pitch_s = std::clamp(float(n) / 60.0f * zcam_pad_pitch_scale, -1.0f, 1.0f);
            zcam_overrot_tmr = -zcam_overrot_tmanual;
        }
    }

    // 14. Auto-rotation behind a target that keeps running across the view.
    if (dt > 0.00001f && cam->target_mat != nullptr && cam->target_prev_mat != nullptr &&
        f < 0.9999f) {
        const float vx = motion.x / dt, vz = motion.z / dt;
        const float cx = cam->target_mat->pos.x - cam->mat.pos.x;
        const float cz = cam->target_mat->pos.z - cam->mat.pos.z;
        const float V = lenXZ(vx, vz), C = lenXZ(cx, cz);
        if (V > zcam_overrot_velmin || zcam_overrot_tmr < 0.0f) {
            zcam_overrot_tmr += dt;
        } else if (zcam_overrot_tmr > 0.0f) {
            zcam_overrot_tmr = std::max(0.0f, std::min(zcam_overrot_tmr, zcam_overrot_tend) - dt);
        }
        if (zcam_overrot_tmr > zcam_overrot_tstart && C > 1.2f && V > zcam_overrot_velmin) {
            const float dot = std::clamp((cx / C) * (vx / V) + (cz / C) * (vz / V), -1.0f, 1.0f);
            const float alpha = std::acos(dot);
            if (alpha > zcam_overrot_min && alpha < zcam_overrot_max) {
                const float kA =
                    alpha <= zcam_overrot_mid
                        ? (alpha - zcam_overrot_min) / (zcam_overrot_mid - zcam_overrot_min)
                        : (zcam_overrot_max - alpha) / (zcam_overrot_max - zcam_overrot_mid);
                const float kV = std::clamp((V - zcam_overrot_velmin) /
                                                (zcam_overrot_velmax - zcam_overrot_velmin),
                                            0.0f, 1.0f);
                const float kT = std::clamp((zcam_overrot_tmr - zcam_overrot_tstart) /
                                                (zcam_overrot_tend - zcam_overrot_tstart),
                                            0.0f, 1.0f);
                float turn = kT * zcam_overrot_rate * kV * kA;
                if (lassoView())
                    turn *= 0.2f;
                const float side = (cz / C) * (vx / V) - (cx / C) * (vz / V);
                if (side <= 0.0f)
                    turn = -turn;
                p += turn;
                cam->orbit_cur += turn;
                cam->orbit_goal += turn;
            }
        }
    }

    // 15. Goals.
    float d = 0.0f, h = 0.0f, pitch = 0.0f;
    freeLookSetGoals(cam, pitch_s, d, h, pitch, lktm, dt);

    // 16. The look yaw toward the target.
    float yaw = cam->yaw_cur;
    if (cam->target_mat != nullptr) {
        const float dx = cam->target_mat->pos.x - cam->mat.pos.x;
        const float dz = cam->target_mat->pos.z - cam->mat.pos.z;
        if (dx != 0.0f || dz != 0.0f)
            yaw = xAngleClampFast(std::atan2(dx, dz));
    }

    // 17. Move, unless a scripted orientation change holds the orbit.
    if (!changing_folcam_orientation) {
        const unsigned flags = lassoView() ? 0x20u : 0x28u;
        xCameraMove(cam, flags, d, h, p, mvtm, 0.0f, 0.0f);
    } else {
        change_folcam_timer -= dt;
        if (change_folcam_timer <= 0.0f) {
            input_enabled = 1;
            changing_folcam_orientation = 0;
            change_folcam_timer = 0.0f;
        }
    }

    // 18. Look.
    xCameraLookYPR(cam, 0, yaw, pitch, 0.0f, lktm, 0.0f, 0.0f);

    // 19. The wall-jump view looks along the wall from the player's side.
    if (wall_jump_enabled == 2) {
        xCameraRotate(cam, wall_jump_view, 0.0f, 0.5f, 0.0f, 0.0f);
        cam->dist_cur = cam->dist_goal;
        const xMat4x3* pm = playerMat(cam);
        if (pm != nullptr) {
            const xVec3 goal = {pm->pos.x - wall_jump_view.x * cam->dist_goal,
                                pm->pos.y - wall_jump_view.y * cam->dist_goal + 0.5f * h,
                                pm->pos.z - wall_jump_view.z * cam->dist_goal};
            xCameraMove(cam, goal, 6.0f * dt);
        }
        cam->flags |= XCAM_ORBIT_ABS;
    } else if (wall_jump_enabled == 1) {
        cam->dist_cur = cam->dist_goal;
        cam->orbit_cur = cam->orbit_goal;
        cam->height_cur = cam->height_goal;
        wall_jump_enabled = 0;
    }

    // 20.
    xCameraUpdate(cam, dt);

    // 21.
    if (lassoView())
        cam->orbit_cur = p;

    // 22.
    zcam_lbbounce = zcam_bbounce;
    if (lift != 0.0f) {
        cam->target_mat->pos.y -= lift;
        if (cam->target_prev_mat != nullptr)
            cam->target_prev_mat->pos.y -= lift;
    }
}

namespace {
// The cameras' memories of the last run: the follow camera's target's last matrix, its easing
// and centring factors, the lasso's and wall jump's views, the screen's render camera and the
// group. A new run's first follow starts afresh.
const bool sPowerOnHooked = hostAddPowerOnHook([] {
    sCameraLastMat = {};
    sCameraLastMatSet = false;
    sCenteringFactorDP = 0.0f;
    lassocam_factor = 0.0f;
    wall_jump_view = {0.0f, 0.0f, 0.0f};
    zCameraSceneExit();
    // The screen's camera and the group's cameras lay in the last run's memory.
    global_screen.camera = nullptr;
    forgetCameras();
});
} // namespace

void zCameraReset(xCamera* cam) {
    zcam_highbounce = zcam_longbounce = zcam_bbounce = 0;
    zcam_lbbounce = 0;
    zcam_reward = zcam_cutscene = 0;
    zcam_fly = zcam_flypaused = 0;
    zcam_overrot_tmr = 0.0f;
    wall_jump_enabled = 0;
    lassocam_enabled = 0;
    zcam_stop_track = 0;
    zcam_centering = zcam_lastcentering = 0;
    sNearToggleEnabled = 0;
    zcam_mintgtheight = -1e38f;
    // The follow camera's update gives the player's velocity again every frame.
    zcam_playervel = nullptr;
    cam->fov = 75.0f;
    baseView(0.0f);
    xCameraReset(cam, sCamD, sCamH, sCamPitch);
    input_enabled = 1;
    if (follow_cam != nullptr)
        follow_cam->priority = 0;
}

void zCameraSceneExit() {
    // A fly-through that ended in the scene's last frames would hold the next scene's follow
    // camera in its pose while another camera is in the group.
    zcam_flyJustStopped = 0;
    changing_folcam_orientation = 0;
    change_folcam_timer = 0.0f;
    input_enabled = 1;
    mvtm = lktm = 0.1f;
    pitch_s = 0.0f;
}

void zCameraTurnFollow(float yaw, float seconds) {
    xCamera* cam = &globals.camera;
    zCameraReset(cam);
    input_enabled = 0;
    changing_folcam_orientation = 1;
    change_folcam_timer = seconds;
    xCameraMove(cam, 0x28, cam->dist_cur, cam->height_cur, xAngleClampFast(yaw), seconds, 0.0f,
                0.0f);
}

void zCameraEnableTracking(uint32_t owner) {
    zcam_stop_track &= ~owner;
}
void zCameraDisableTracking(uint32_t owner) {
    zcam_stop_track |= owner;
}
uint32_t zCameraIsTrackingDisabled() {
    return zcam_stop_track;
}
void zCameraEnableInput() {
    input_enabled = 1;
}
void zCameraDisableInput() {
    input_enabled = 0;
}
void zCameraSetReward(int on) {
    zcam_reward = zcam_stop_track != 0 ? 0 : on;
}
void zCameraSetHighbounce(int on) {
    if (zcam_longbounce || zcam_highbounce != on)
        zcam_lbbounce = 0;
    zcam_highbounce = on;
    zcam_longbounce = 0;
}
void zCameraSetLongbounce(int on) {
    if (zcam_highbounce || zcam_longbounce != on)
        zcam_lbbounce = 0;
    zcam_longbounce = on;
    zcam_highbounce = 0;
}
void zCameraSetBbounce(int on) {
    zcam_bbounce = on;
}
void zCameraEnableLassoCam() {
    lassocam_enabled = 1;
}
void zCameraDisableLassoCam() {
    lassocam_enabled = 0;
}
void zCameraSetLassoCamFactor(float factor) {
    lassocam_factor = factor;
}
float zCameraGetLassoCamFactor() {
    return lassocam_factor;
}
void zCameraEnableWallJump(xCamera* cam, const xVec3& wallNormal) {
    if (wall_jump_enabled != 2)
        wall_jump_enabled = 3;
    // wallNormal × (0, 1, 0), flattened.
    xVec3 v = {-wallNormal.z, 0.0f, wallNormal.x};
    const float len = lenXZ(v.x, v.z);
    if (len > 0.0f) {
        v.x /= len;
        v.z /= len;
    }
    const xVec3& at = cam->mat.at;
    if (v.x * at.x + v.y * at.y + v.z * at.z < 0.0f)
        v = {-v.x, -v.y, -v.z};
    wall_jump_view = v;
}
void zCameraDisableWallJump(xCamera*) {
    if (wall_jump_enabled != 0)
        wall_jump_enabled = 1;
}
int32_t zCameraWallJumpState() {
    return wall_jump_enabled;
}
const xVec3& zCameraWallJumpView() {
    return wall_jump_view;
}
void zCameraMinTargetHeightSet(float h) {
    zcam_mintgtheight = h;
}
void zCameraMinTargetHeightClear() {
    zcam_mintgtheight = -1e38f;
}
void zCameraSetPlayerVel(xVec3* vel) {
    zcam_playervel = vel;
}
void zCameraTranslate(xCamera* cam, float x, float y, float z) {
    cam->mat.pos.x += x;
    cam->mat.pos.y += y;
    cam->mat.pos.z += z;
    cam->translate_sum.x += x;
    cam->translate_sum.y += y;
    cam->translate_sum.z += z;
}
int zCameraGetConvers() {
    return 0;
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
    if (zCamLevelAlive()) {
        // The cameras still in the group are taken out of it: an owner that removes its
        // camera later in the scene's exit (a boss destroyed with the enemies) finds it in no
        // group, not at a place in one that holds nothing any more.
        global_cam.reset();
        global_cam.destroy();
    }
    global_screen.destroy();
    globals.camera.render_camera = nullptr;
    // The game camera followed the player's model, which lay in the packs the exit unloads.
    xCameraSetTargetMatrix(&globals.camera, nullptr);
    xCameraSetTargetOMatrix(&globals.camera, nullptr);
    // The cameras go with the scene's level.
    forgetCameras();
    xCam::scene_exit();
    // So did the player's frame whose velocity the free look leans on.
    zcam_playervel = nullptr;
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
