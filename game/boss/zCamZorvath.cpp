/*
 * Runs the final boss's cameras: a point-of-view camera placed by a Cartesian eye and a quaternion
 * that looks at the player, and the rules that switch the fight among no boss camera, the
 * two-target boss camera and that view. zNMEZorvath's Cam methods drive it: CamInit creates both
 * cameras, CamReset sets their priorities and targets, CamStateChange goes through
 * zCamZorvath_StateChange, which adds and removes cameras and installs or clears the cruise
 * bubble's launch hooks, and CamDestroy takes all of it down. The boss camera's targets point at
 * cam_target and cam_boss inside ZorvathCamData, whose values BossCamSetTargets refreshes on each
 * call.
 */
#include "game/boss/zCamZorvath.h"

#include "core/math/xMath.h"
#include "core/math/xQuat.h"
#include "core/model/xModel.h"
#include "game/boss/zNMEZorvath.h"
#include "game/player/zPlayer.h"
#include "game/camera/zBossCam_Binary.h"
#include "game/camera/zCamera.h"
#include "game/camera/zCameraFly.h"
#include "game/player/zEntCruiseBubble.h"
#include "game/zGlobals.h"

#include <cmath>

const float cfg_povcam[5] = {0.0f, 5.7f, 0.0f, 1.0f, 50.0f};

namespace {

constexpr float DEG_TO_RAD = xPI / 180.0f;
// The follow camera's tracking owner that the missile's launch takes away.
constexpr uint32_t TRACKING_OWNER = 0x200;
// The camera shown gets 10 and the other gets 5.
constexpr uint8_t PRIORITY_SHOWN = 10;
constexpr uint8_t PRIORITY_OTHER = 5;

const xVec3* playerPos() {
    const xEnt* p = globals.player.ent;
    if (p == nullptr || p->model == nullptr || p->model->Mat == nullptr)
        return nullptr;
    return &p->model->Mat->pos;
}

// The 15 settings go to the fields laid out from rest_distance on, so cfg must hold at least 15
// values.
void loadConfig(zBossCam_Binary& cam, const float* cfg) {
    float* dst = &cam.rest_distance;
    for (int32_t i = 0; i < 15; i++)
        dst[i] = cfg[i];
}

} // namespace

// ---- the point-of-view camera ----------------------------------------------------------------

void zCamZorvath::create() {
    xCam::create();
    // The view is placed from a Cartesian position and a quaternion.
    coord_type = XCAM_COORD_CARTESIAN;
    orient_type = XCAM_ORIENT_QUAT;
    blend_time = 1.0f;
    eye = {cfg_povcam[0], cfg_povcam[1], cfg_povcam[2]};
    look_height = cfg_povcam[3];
    fov_degrees = cfg_povcam[4];
    fly = 0;
}

void zCamZorvath::destroy() {
    // The view holds nothing of its own: its eye, quaternion and fly flag live in the record.
    fly = 0;
}

void zCamZorvath::start() {
    // The field of view is recomputed here and on every update, so a change to fov_degrees shows
    // on the next frame.
    fov = fov_degrees * DEG_TO_RAD;
    xCam::start();
}

void zCamZorvath::update(xScene&, float) {
    fov = fov_degrees * DEG_TO_RAD;
    if (!zCameraIsFlyCamRunning()) {
        const xVec3* player = playerPos();
        // fly works as a one-frame hold: on the first frame after a fly-through it is still 1, so
        // the view is kept, and the line after the block clears it.
        if (fly == 0 && player != nullptr) {
            // For example, eye (0, 5.7, 0) and player (3, 0, 4) give look (3, 1, 4) and back (-3,
            // 4.7, -4).
            const xVec3 look = {player->x, look_height, player->z};
            const xVec3 back = eye - look;
            xMat3x3 m;
            xMat3x3LookVec(&m, &back);
            xQuat q;
            xQuatFromMat(&q, &m);
            coord[0] = eye.x;
            coord[1] = eye.y;
            coord[2] = eye.z;
            // The quaternion is stored as x, y, z and then its scalar.
            orient[0] = q.v.x;
            orient[1] = q.v.y;
            orient[2] = q.v.z;
            orient[3] = q.s;
        }
        fly = 0;
    } else {
        const xCam* follow = zCamGetDefault();
        if (fly != 0 && follow != nullptr) {
            // set_from_mat derives coord and orient from the follow camera's matrix just copied.
            mat = follow->mat;
            set_from_mat();
        }
        fly = 1;
    }
    // The matrix is rebuilt from coord and orient on every frame, including the frames where they
    // were kept.
    refresh_mat();
}

// ---- switching -------------------------------------------------------------------------------

zCamZorvathMode zCamZorvath_ModeFor(uint32_t state, bool minionsPending, bool minionsEnabled) {
    if (state >= 0x1001 && state <= 0x1004)
        return {ZORVCAM_POV, true};
    if (state == 6 || (state == 5 && minionsPending && minionsEnabled))
        return {ZORVCAM_NONE, false};
    return {ZORVCAM_BOSS, false};
}

void zCamZorvath_SetBossTargets(zBossCam_Binary& cam, const xVec3* target, const xVec3* boss) {
    cam.target_a = target;
    cam.target_b = boss;
    cam.target_b_radius = 5.0f;
}

void zCamZorvath_StateChange(ZorvathCamData& cams, uint32_t stage, uint32_t mode, bool cut) {
    zBossCam_Binary& boss = cams.boss_cam;
    zCamZorvath& pov = cams.pov_cam;
    // The configuration is reloaded on every call, even when the mode does not change.
    loadConfig(boss, stage == 2 ? Zorvath::cfg_thirdstage_bosscam : Zorvath::cfg_bosscam);
    const uint32_t was = cams.cam_mode;
    // With the same mode, only the configuration and cam_mode are touched, so cameras and hooks
    // stay as they are.
    if (mode != was) {
        if (mode == ZORVCAM_NONE) {
            zCameraEnableTracking(TRACKING_OWNER);
            if (was == ZORVCAM_BOSS)
                zCamRemove(boss, cut);
            else if (was == ZORVCAM_POV)
                zCamRemove(pov, cut);
        } else if (mode == ZORVCAM_BOSS) {
            // Priorities are set before the camera is added.
            boss.priority = PRIORITY_SHOWN;
            pov.priority = PRIORITY_OTHER;
            zCamAdd(boss, cut);
            if (was == ZORVCAM_POV)
                zCamRemove(pov, cut);
        } else if (mode == ZORVCAM_POV) {
            pov.priority = PRIORITY_SHOWN;
            boss.priority = PRIORITY_OTHER;
            zCamAdd(pov, cut);
            if (was == ZORVCAM_BOSS)
                zCamRemove(boss, cut);
        }
        if (mode == ZORVCAM_BOSS) {
            cruise_bubble::Cam_Launch = cruise_bubble::xCamLaunch;
            cruise_bubble::Cam_Return = cruise_bubble::xCamReturn;
            cruise_bubble::xCamLaunchCam = &boss;
            if (cut) {
                zCamZorvath_SetBossTargets(boss, &cams.cam_target, &cams.cam_boss);
                // A cut targets the framed points first, so the rest position is computed on them.
                boss.move_to_rest();
            }
        } else {
            cruise_bubble::Cam_Launch = nullptr;
            cruise_bubble::Cam_Return = nullptr;
        }
    }
    cams.cam_mode = mode;
}

xVec3 zCamZorvath_TauntTarget(const xVec3& player, const xVec3& boss, float stateTime, float offset,
                              float height, float glideTime) {
    // The horizontal direction from boss to player; for example, boss (0, 0, 0) and player (3, y,
    // 4) give length 5 and u (0.6, 0.8).
    float ux = player.x - boss.x;
    float uz = player.z - boss.z;
    const float len = std::sqrt(ux * ux + uz * uz);
    if (len > 0.0f) {
        ux /= len;
        uz /= len;
    } else {
        ux = 0.0f;
        uz = 1.0f;
    }
    // A glideTime of 0 or less goes straight to the end point. Otherwise, with glide 2 and
    // stateTime 1, t is 0.5 and the result is the midpoint, player's height included.
    float t = glideTime > 0.0f ? stateTime / glideTime : 1.0f;
    if (t > 1.0f)
        t = 1.0f;
    const xVec3 end = {boss.x + offset * ux, boss.y + height, boss.z + offset * uz};
    return player * (1.0f - t) + end * t;
}

void zCamZorvath_ClearLaunchHooks(zBossCam_Binary* cam) {
    cruise_bubble::Cam_Launch = nullptr;
    cruise_bubble::Cam_Return = nullptr;
    // The launch camera is cleared only when it is this one, so a launch camera set by someone
    // else stays.
    if (cam != nullptr && cruise_bubble::xCamLaunchCam == cam)
        cruise_bubble::xCamLaunchCam = nullptr;
}

// ---- the boss's cameras ----------------------------------------------------------------------

void zNMEZorvath::CamInit() {
    cam.pov_cam.create();
    cam.boss_cam.create();
    loadConfig(cam.boss_cam, Zorvath::cfg_bosscam);
    // The stage-one configuration is loaded here; StateChange reloads it per stage.
    cam.boss_cam.blend_time = 1.0f;
}

void zNMEZorvath::CamReset() {
    cam.pov_cam.priority = PRIORITY_SHOWN;
    cam.boss_cam.priority = PRIORITY_OTHER;
    // The boss camera follows the player's entity.
    cam.boss_cam.attach(zPlayerGet());
    // Mode none makes the next switch to the boss or point-of-view camera count as a change.
    cam.cam_mode = ZORVCAM_NONE;
    cam.pov_cam.fly = 0;
    // The targets are refreshed before the camera moves to rest, so the rest pose uses the current
    // points.
    BossCamSetTargets();
    cam.boss_cam.move_to_rest();
}

void zNMEZorvath::CamDestroy() {
    // Both cameras leave the group with a cut before they are destroyed.
    zCamRemove(cam.pov_cam, true);
    zCamRemove(cam.boss_cam, true);
    cam.pov_cam.destroy();
    cam.boss_cam.destroy();
    zCamZorvath_ClearLaunchHooks(&cam.boss_cam);
    // Nulling the targets leaves the boss camera with no pointers into cam's points.
    cam.boss_cam.target_a = cam.boss_cam.target_b = nullptr;
}

void zNMEZorvath::CamStateChange(uint32_t mode, bool cut) {
    zCamZorvath_StateChange(cam, stage, mode, cut);
}

void zNMEZorvath::BossCamSetTargets() {
    const xVec3* player = playerPos();
    // A boss without a model is framed at the origin.
    const xVec3 bossPos =
        ent.model != nullptr && ent.model->Mat != nullptr ? ent.model->Mat->pos : xVec3{};
    // Without a player, both points are the boss's position.
    if (player == nullptr)
        cam.cam_target = bossPos;
    else if (state == ZORV_TAUNT)
        cam.cam_target =
            zCamZorvath_TauntTarget(*player, bossPos, state_time, cfg->taunt_cam_offset,
                                    cfg->taunt_cam_height, cfg->taunt_cam_time);
    else
        cam.cam_target = *player;
    cam.cam_boss = bossPos;
    zCamZorvath_SetBossTargets(cam.boss_cam, &cam.cam_target, &cam.cam_boss);
}
