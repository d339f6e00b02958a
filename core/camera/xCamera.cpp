/*
 * Moves the engine camera around a target matrix toward goals for horizontal distance, height and
 * orbit angle, and toward yaw, pitch and roll goals. It gets there by spring-like seeking or by
 * timed moves with acceleration and deceleration marks, then pulls itself in front of walls with a
 * sphere swept from above the target. xCameraUpdate cuts a frame into equal substeps of at most
 * 1/144 s. Each substep measures the camera against the target, carries on at the last substep's
 * velocity, applies goal corrections and orients; only the last substep collides. Calls share the
 * last substep length, the wall model found at reset, the per-owner collision mask and the game
 * hooks.
 */
#include "core/camera/xCamera.h"

#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "core/collision/xGrid.h"
#include "core/collision/xQuickCull.h"
#include "core/collision/xSweptSphere.h"
#include "core/entity/xEnt.h"
#include "core/env/xEnv.h"
#include "core/fx/xShadow.h"
#include "core/math/xMath.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/scene/xScene.h"
#include "host/gfx/hostRwCamera.h"
#include "host/os/hostOS.h"
#include "platform/camera/iCamera.h"
#include "platform/render/iScrFX.h"
#include "platform/system/iSystem.h"

#include <cmath>

float xcam_collis_radius = 0.4f;
float xcam_collis_stiffness = 0.3f;

xCamScreen* gCameraScreen = nullptr;
// Collisions run only while no owner has its bit set in xcam_collis_owner_disable;
// xCameraDoCollisions and xCameraReset keep the two in step.
int32_t xcam_do_collis = 1;
uint32_t xcam_collis_owner_disable = 0;

namespace {

// The model that makes an invisible entity a wall for the camera.
constexpr uint32_t INVIS_WALL_MODEL_ID = 0xB8895D14;

// Set by xCameraUpdate so that only the last substep of a frame collides.
int32_t sCamCollis = 0;
void* sInvisWallHack = nullptr;
float last_dt = 0.0f;
bool sLastDtSet = false;
xCameraGameHooks sHooks = {};

// What the last run's camera saw: its last frame's step and the level's wall model. A new run's
// first camera update steps as a fresh program's does.
const bool sPowerOnHooked = hostAddPowerOnHook([] {
    sCamCollis = 0;
    sInvisWallHack = nullptr;
    last_dt = 0.0f;
    sLastDtSet = false;
});

// Before any substep has run, the first velocity estimate still has a step length to divide by.
float lastDt() {
    return sLastDtSet ? last_dt : SECS_PER_VBLANK;
}

// The heading of a matrix's at row, in 0..2pi.
float heading(const xMat4x3& m) {
    // Measured from +z toward +x: an at row of (1, 0, 0) gives pi/2.
    return xAngleClampFast(std::atan2(m.at.x, m.at.z));
}

// The horizontal offset (dx, dz) as a unit direction and its length: taken as unit within
// 0.00001, as none below that.
float horizontalDir(float dx, float dz, float& ux, float& uz) {
    const float d2 = dx * dx + dz * dz;
    if (std::fabs(d2 - 1.0f) <= 0.00001f) {
        ux = dx;
        uz = dz;
        return 1.0f;
    }
    if (std::fabs(d2) <= 0.00001f) {
        ux = uz = 0.0f;
        return 0.0f;
    }
    // Example: the offset (3, 4) gives length 5 and direction (0.6, 0.8).
    const float d = std::sqrt(d2);
    ux = dx / d;
    uz = dz / d;
    return d;
}

void setRotation(xMat4x3& m, float yaw, float pitch, float roll) {
    xMat3x3Euler(&m, yaw, pitch, roll);
}

void copyRotation(xMat4x3& to, const xMat4x3& from) {
    to.right = from.right;
    to.up = from.up;
    to.at = from.at;
}

// Places a camera with a target at the current distance, height and orbit at once.
void placeAtGoals(xCamera* cam) {
    const xMat4x3& t = *cam->target_mat;
    // With the absolute flags, height is world y and orbit is a world angle; otherwise both are
    // relative to the target's y and heading. The _cur values the caller has just set are used.
    cam->mat.pos.y = (cam->flags & XCAM_HEIGHT_ABS) ? cam->height_cur : cam->height_cur + t.pos.y;
    float a = cam->orbit_cur;
    if (!(cam->flags & XCAM_ORBIT_ABS))
        a += heading(t);
    cam->mat.pos.x = cam->dist_cur * std::sin(a) + t.pos.x;
    cam->mat.pos.z = cam->dist_cur * std::cos(a) + t.pos.z;
    cam->prev_mat.pos = cam->mat.pos;
}

// The new speed of one axis of a timed motion with remaining time T, time left r after this
// step of length t, acceleration mark A, deceleration mark D, error e, current speed v and
// planned cruise speed q.
float timedSpeed(float e, float v, float q, float T, float r, float A, float D, float t) {
    // Phases by remaining time r: above A the axis accelerates, down to D it cruises, and below D
    // it decelerates. A move started with tm 2, tmAcc 0.5 and tmDec 0.5 has marks 1.5 and 0.5.
    if (r <= D)
        return (2.0f * e - v * t) / T;
    if (r <= A)
        return (2.0f * e - v * t) / (2.0f * T - t - D);
    return (2.0f * e - 0.5f * (A + r - D) * (e * 2.0f / (T + A - D) + q) - v * t) / (T - A);
}

// The coarse test of a camera sweep's ray against an entity's bound grown by the sweep
// radius.
bool rayNearBound(const xRay3& ray, const xBound& b, float radius) {
    // Growing the bound by the sweep radius lets a plain ray stand for the sphere. An unknown
    // bound type never passes, so no model test follows.
    switch (b.type) {
    case XBOUND_TYPE_SPHERE: {
        const xSphere grown = {b.sph.center, b.sph.r + radius};
        return xRayHitsSphereFast(&ray, &grown) != 0;
    }
    case XBOUND_TYPE_BOX: {
        xBox box = b.box.box;
        box.upper = box.upper + xVec3{radius, radius, radius};
        box.lower = box.lower - xVec3{radius, radius, radius};
        return xRayHitsBoxFast(&ray, &box) != 0;
    }
    case XBOUND_TYPE_OBB: {
        // Without a matrix there is no frame to test in, so the test misses.
        if (b.mat == nullptr)
            return false;
        const xMat4x3& m = *b.mat;
        // The box is tested in the bound's own frame. s, the length of the right row, is read as
        // the scale, and the ray's range and the growth are divided by it: s = 2 and radius 0.4
        // grow the box by 0.2.
        const float s =
            std::sqrt(m.right.x * m.right.x + m.right.y * m.right.y + m.right.z * m.right.z);
        if (!(s > 0.0f))
            return false;
        xMat3x3 unit;
        xMat3x3Normalize(&unit, &m);
        xRay3 local = ray;
        const xVec3 rel = ray.origin - m.pos;
        xMat3x3Tolocal(&local.origin, &m, &rel);
        xMat3x3Tolocal(&local.dir, &unit, &ray.dir);
        local.min_t = ray.min_t / s;
        local.max_t = ray.max_t / s;
        const float g = radius / s;
        xBox box = b.box.box;
        box.upper = box.upper + xVec3{g, g, g};
        box.lower = box.lower - xVec3{g, g, g};
        return xRayHitsBoxFast(&local, &box) != 0;
    }
    default:
        return false;
    }
}

// Steps 2 to 4 of the camera's entity test, shared by both callbacks.
void camHitsEnt(xRay3* ray, xQCData* qc, xEnt* ent, xSweptSphere* sws) {
    xModelInstance* cm = ent->camCollModel;
    // Only entities that have a camera collision model and collide with the player act as walls.
    if (cm == nullptr || (ent->collCheckMask & XENT_COLLTYPE_PLAYER) == 0)
        return;
    if (qc != nullptr && !xQuickCullIsects(qc, &ent->bound.qcd))
        return;
    // An invisible entity whose model is the wall model is tested as its box or OBB alone, unless
    // its collision level is 5; then it goes on like a visible one.
    if (!xEntIsVisible(ent)) {
        // Without the wall model loaded no invisible entity is a wall.
        if (sInvisWallHack == nullptr || ent->model == nullptr ||
            static_cast<void*>(ent->model->Atomic) != sInvisWallHack)
            return;
        if (ent->collisionLevel != 5) {
            if (ent->bound.type == XBOUND_TYPE_BOX)
                xSweptSphereToBox(*sws, ent->bound.box.box);
            else if (ent->bound.type == XBOUND_TYPE_OBB && ent->bound.mat != nullptr)
                xSweptSphereToOBB(sws, &ent->bound.box.box, ent->bound.mat);
            return;
        }
    }
    if (!rayNearBound(*ray, ent->bound, sws->radius))
        return;
    if (cm->Atomic != nullptr && cm->Mat != nullptr)
        xSweptSphereToModel(sws, cm->Atomic, reinterpret_cast<const RwMatrixTag*>(cm->Mat));
}

// A game that set no hook for the type gets no partial collision.
int usesPartialCollision(xEnt* ent) {
    switch (ent->base.baseType) {
    case BT_SIMPLE_OBJECT:
        return sHooks.simpleObjUsePartialCollision ? sHooks.simpleObjUsePartialCollision(ent) : 0;
    case BT_PLATFORM:
        return sHooks.platformUsePartialCollision ? sHooks.platformUsePartialCollision(ent) : 0;
    default:
        return 0;
    }
}

} // namespace

// ---- The screen ----

void xCamScreen::create(int width, int height) {
    camera = iCameraCreate(width, height, 1);
}

void xCamScreen::destroy() {
    iCameraDestroy(camera);
    camera = nullptr;
}

void xCamScreen::set_scene(xScene& scene) {
    iEnv* env = scene.env != nullptr ? scene.env->geom : nullptr;
    iCameraAssignEnv(camera, env);
    xShadowSetWorld(env != nullptr ? env->world : nullptr);
}

void xCamScreen::set_fov(float f) {
    fov = f;
    if (camera == nullptr)
        return;
    // The view window is tan(fov/2) wide and three quarters of that high, a 4:3 window, so pi/2
    // gives 1 by 0.75. The fov is stored even without a camera.
    const float w = std::tan(f * 0.5f);
    const RwV2d window{w, 0.75f * w};
    RwCameraSetViewWindow(camera, &window);
}

void xCamScreen::set_world_matrix(const xMat4x3& m) {
    iCameraUpdatePos(camera, &m);
}

// Nothing to prepare on this platform: begin_render does the work.
void xCamScreen::prepare_render() {}

void xCamScreen::begin_render(bool) {
    if (camera == nullptr)
        return;
    float nearClip, farClip;
    iCameraGetNearFarClip(nearClip, farClip);
    RwCameraSetNearClipPlane(camera, nearClip);
    RwCameraBeginUpdateWrapper(camera);
    iCameraUpdateFog(camera, 0);
}

void xCamScreen::end_render() {
    if (camera == nullptr)
        return;
    iScrFxCameraEndScene(camera);
    RwCameraEndUpdate(camera);
}

// ---- The engine camera ----

void xCameraSetGameHooks(const xCameraGameHooks& hooks) {
    sHooks = hooks;
}

void xCameraInit(xCamera* cam, unsigned, unsigned) {
    // The render camera is the screen's when there is one; the targets stay unset until the
    // setters are called.
    cam->render_camera = gCameraScreen != nullptr ? gCameraScreen->camera : nullptr;
    cam->fov = 75.0f;
    cam->target_mat = nullptr;
    cam->target_prev_mat = nullptr;
    cam->translate_sum = {0.0f, 0.0f, 0.0f};
}

void xCameraExit(xCamera* cam) {
    if (cam->render_camera != nullptr) {
        iCameraDestroy(cam->render_camera);
        cam->render_camera = nullptr;
    }
}

void xCameraReset(xCamera* cam, float d, float h, float pitch) {
    // The wall model is looked up at every reset, so each level's own asset is used.
    sInvisWallHack = xSTFindAsset(INVIS_WALL_MODEL_ID, nullptr);
    cam->mat = g_I3;
    cam->mat.pos = {0.0f, 0.0f, 0.0f};
    cam->prev_mat = cam->mat;
    cam->translate_sum = {0.0f, 0.0f, 0.0f};
    cam->flags = 0;
    // The orbit starts behind the target's heading. Heading 0 gives angle pi, which puts the
    // camera d back along -z from the target, and yaw is pi less, here 0.
    float a = xPI;
    if (cam->target_mat != nullptr)
        a += heading(*cam->target_mat);
    cam->flags = (cam->flags & ~0x3Eu) | 0x2Eu;
    cam->dist_goal = d;
    cam->height_goal = h;
    cam->orbit_goal = a;
    if (cam->target_mat != nullptr) {
        const xMat4x3& t = *cam->target_mat;
        cam->dist_cur = d;
        cam->height_cur = h;
        cam->orbit_cur = a;
        cam->mat.pos.y = t.pos.y + h;
        cam->mat.pos.x = d * std::sin(a) + t.pos.x;
        cam->mat.pos.z = d * std::cos(a) + t.pos.z;
        cam->prev_mat.pos = cam->mat.pos;
        cam->yaw_cur = cam->yaw_goal = a >= xPI ? a - xPI : a + xPI;
    }
    cam->pitch_cur = cam->pitch_goal = pitch;
    cam->roll_cur = 0.0f;
    setRotation(cam->mat, cam->yaw_cur, cam->pitch_cur, cam->roll_cur);
    cam->prev_mat = cam->mat;
    cam->yaw_spring = {1.0f, 1.0f, 0.65f, 1.0f};
    cam->pitch_spring = {1.0f, 1.0f, 0.7f, 1.0f};
    cam->roll_spring = {1.0f, 1.0f, 0.7f, 1.0f};
    // A reset turns collisions back on for every owner and sets the pull-in distance to 10.
    xcam_do_collis = 1;
    xcam_collis_owner_disable = 0;
    cam->coll_dist = 10.0f;
}

void xCameraSetScene(xCamera* cam, xScene* scene) {
    iEnv* env = scene != nullptr && scene->env != nullptr ? scene->env->geom : nullptr;
    // A null scene, or a scene without an environment, detaches the camera and the shadow world.
    iCameraAssignEnv(cam->render_camera, env);
    // The shadow camera draws in the world the game camera joins.
    xShadowSetWorld(env != nullptr ? env->world : nullptr);
}

void xCameraSetTargetMatrix(xCamera* cam, xMat4x3* mat) {
    cam->target_mat = mat;
}

void xCameraSetTargetOMatrix(xCamera* cam, xMat4x3* mat) {
    cam->target_prev_mat = mat;
}

void xCameraDoCollisions(int enable, int owner) {
    // Example: owner 3 disabling sets the bit of value 8, and collisions stay off until every
    // owner that disabled them enables them again. An owner outside 0..31 changes no bit.
    const uint32_t bit = owner >= 0 && owner < 32 ? 1u << owner : 0u;
    xcam_collis_owner_disable = (xcam_collis_owner_disable & ~bit) | (enable == 0 ? bit : 0u);
    xcam_do_collis = xcam_collis_owner_disable == 0;
}

void xCameraMove(xCamera* cam, const xVec3& pos) {
    // prev_mat.pos follows, so the jump gives no velocity, and the timed-move times are zeroed.
    cam->mat.pos = pos;
    cam->prev_mat.pos = pos;
    cam->flags &= ~0x3Eu;
    cam->move_time = cam->move_accel_mark = cam->move_decel_mark = 0.0f;
}

void xCameraMove(xCamera* cam, const xVec3& pos, float maxStep) {
    const xVec3 d = pos - cam->mat.pos;
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    xVec3 to = pos;
    // Example: moving from the origin toward (10, 0, 0) with maxStep 2 ends at (2, 0, 0).
    if (len > maxStep)
        to = cam->mat.pos + d * (maxStep / len);
    xCameraMove(cam, to);
}

void xCameraMove(xCamera* cam, unsigned flags, float d, float h, float p, float tm, float tmAcc,
                 float tmDec) {
    cam->flags = (cam->flags & ~0x3Eu) | (flags & 0x3Eu);
    cam->dist_goal = d;
    cam->height_goal = h;
    cam->orbit_goal = p;
    // Timed: the accel mark counts tm - tmAcc remaining seconds, and k turns each error into a
    // planned cruise speed; tm 2, tmAcc 0.5 and tmDec 0.3 give k = 1/1.9. The orbit's angle error
    // becomes an arc at the mean of the goal and current distances: 0.5 rad at 4 and 6 is 2.5.
    if (tm > 0.0f) {
        cam->flags |= XCAM_MOVING;
        cam->move_time = tm;
        cam->move_accel_mark = tm - tmAcc;
        cam->move_decel_mark = tmDec;
        const float k = 1.0f / (tm - 0.5f * (tmAcc - tmDec));
        cam->dist_rate = k * (d - cam->dist_cur);
        cam->height_rate = k * (h - cam->height_cur);
        cam->orbit_rate = 0.5f * k * xDangleClamp(p - cam->orbit_cur) * (d + cam->dist_cur);
        return;
    }
    // An immediate move needs a target to place around; without one, only the goals change.
    if (cam->target_mat == nullptr)
        return;
    cam->dist_cur = d;
    cam->height_cur = h;
    cam->orbit_cur = p;
    placeAtGoals(cam);
    cam->yaw_cur = cam->yaw_goal =
        cam->orbit_cur >= xPI ? cam->orbit_cur - xPI : cam->orbit_cur + xPI;
}

namespace {

void startRotation(xCamera* cam, float tm, float tmAcc, float tmDec) {
    // Does not set XCAM_ROTATING, so after either xCameraRotate, orient goes on seeking the new
    // goals with its springs.
    if (tm == 0.0f)
        tmAcc = tmDec = 0.0f;
    cam->rot_time = tm;
    cam->rot_accel_mark = tmAcc;
    cam->rot_decel_mark = tmDec;
    cam->yaw_rate = cam->pitch_rate = cam->roll_rate = 0.0f;
}

} // namespace

void xCameraRotate(xCamera* cam, const xMat3x3& m, float tm, float tmAcc, float tmDec) {
    xVec3 e;
    xMat3x3GetEuler(&m, &e);
    cam->yaw_goal = e.x;
    cam->pitch_goal = e.y;
    cam->roll_goal = e.z;
    // With tm non-zero, mat shows m at once while prev_mat and the current angles keep the old
    // view, so the next orient reads the jump as angular velocity.
    static_cast<xMat3x3&>(cam->mat) = m;
    if (tm == 0.0f) {
        cam->yaw_cur = e.x;
        cam->pitch_cur = e.y;
        cam->roll_cur = e.z;
        static_cast<xMat3x3&>(cam->prev_mat) = m;
    }
    startRotation(cam, tm, tmAcc, tmDec);
}

void xCameraRotate(xCamera* cam, const xVec3& dir, float roll, float tm, float tmAcc, float tmDec) {
    float y = dir.y;
    // Clamped so asin stays in its domain for a slightly long direction; straight down, (0, -1,
    // 0), gives pitch pi/2.
    y = y < -1.0f ? -1.0f : (y > 1.0f ? 1.0f : y);
    cam->yaw_goal = xAngleClampFast(std::atan2(dir.x, dir.z));
    cam->pitch_goal = -std::asin(y);
    cam->roll_goal = roll;
    if (tm == 0.0f) {
        cam->yaw_cur = cam->yaw_goal;
        cam->pitch_cur = cam->pitch_goal;
        cam->roll_cur = cam->roll_goal;
    }
    startRotation(cam, tm, tmAcc, tmDec);
    setRotation(cam->mat, cam->yaw_goal, cam->pitch_goal, cam->roll_goal);
    if (tm == 0.0f)
        copyRotation(cam->prev_mat, cam->mat);
}

void xCameraLookYPR(xCamera* cam, unsigned, float yaw, float pitch, float roll, float tm,
                    float tmAcc, float tmDec) {
    cam->yaw_goal = yaw;
    cam->pitch_goal = pitch;
    cam->roll_goal = roll;
    if (tm > 0.0f) {
        cam->flags |= XCAM_ROTATING;
        cam->rot_time = tm;
        cam->rot_accel_mark = tm - tmAcc;
        cam->rot_decel_mark = tmDec;
        const float k = 1.0f / (tm - 0.5f * (tmAcc - tmDec));
        cam->yaw_rate = k * xDangleClamp(yaw - cam->yaw_cur);
        cam->pitch_rate = k * xDangleClamp(pitch - cam->pitch_cur);
        cam->roll_rate = k * xDangleClamp(roll - cam->roll_cur);
        return;
    }
    if (cam->target_mat == nullptr)
        return;
    cam->yaw_cur = yaw;
    cam->pitch_cur = pitch;
    cam->roll_cur = roll;
    setRotation(cam->mat, yaw, pitch, roll);
    copyRotation(cam->prev_mat, cam->mat);
}

void xCameraFOV(xCamera* cam, float fov, float speed, float dt) {
    if (cam->fov == fov)
        return;
    // Steps at the given speed and snaps once within one step: 60 toward 75 at 30 per second with
    // dt 0.1 gives 63. A zero step snaps at once.
    const float step = speed * dt;
    const float diff = fov - cam->fov;
    if (step == 0.0f || std::fabs(diff) <= step)
        cam->fov = fov;
    else
        cam->fov += diff > 0.0f ? step : -step;
}

// ---- The update ----

namespace {

void collide(xCamera* cam) {
    xScene* scene = g_xSceneCur;
    const xMat4x3& t = *cam->target_mat;
    xBound bound = {};
    // A probe sphere of radius 1.8 at the camera, for entities that collide only in part.
    xBoundMakeSphere(bound, cam->mat.pos, 1.8f);
    // The sweep starts 0.7 above the target and ends at the camera.
    const xVec3 start = t.pos + xVec3{0.0f, 0.7f, 0.0f};
    float nearClip, farClip;
    iCameraGetNearFarClip(nearClip, farClip);
    xSweptSphere sws;
    xSweptSpherePrepare(&sws, &start, &cam->mat.pos, nearClip);
    if (scene != nullptr && scene->env != nullptr)
        xSweptSphereToEnv(&sws, scene->env);

    const xVec3 off = cam->mat.pos - start;
    xRay3 ray = {};
    ray.origin = sws.start;
    ray.dir = sws.dir;
    ray.min_t = 0.0f;
    ray.max_t = off.x * off.x + off.y * off.y + off.z * off.z > 1e20f ? 0.0f : sws.length;
    ray.flags = XRAY3_USE_MIN | XRAY3_USE_MAX;
    xCameraCollData data = {&sws, &bound};
    if (scene != nullptr) {
        xRayHitsGrid(&colls_grid, scene, &ray, DualCamHitsCameraEnt, &sws.qcd, &data);
        xRayHitsGrid(&colls_oso_grid, scene, &ray, DualCamHitsCameraEnt, &sws.qcd, &data);
    }

    // With no hit, the pull-in distance grows back by 0.15 per frame, since only one substep
    // collides, up to the sweep length: 3 with length 5 becomes 3.15. A camera already that far
    // out stays where it is.
    if (sws.best_dist == sws.length) {
        if (cam->coll_dist < sws.length) {
            cam->coll_dist = std::fmin(cam->coll_dist + 0.15f, sws.length);
            cam->mat.pos = start + sws.dir * cam->coll_dist;
        }
        return;
    }
    // A hit pulls the camera in at once to the hit distance. That distance is at least 0.6 and
    // never past the current pull-in distance, so the camera goes in fast and comes out slowly.
    float d = std::fmax(sws.best_dist, 0.6f);
    d = std::fmin(d, cam->coll_dist);
    cam->mat.pos = start + sws.dir * d;
    cam->coll_dist = d;
}

void orient(xCamera* cam, float t) {
    const float ldt = lastDt();
    xVec3 now, before;
    xMat3x3GetEuler(&cam->mat, &now);
    xMat3x3GetEuler(&cam->prev_mat, &before);
    // Angular speed comes from the last substep's change of Euler angles, scaled by each spring's
    // carry; the angles then carry on at that speed.
    const float wY = xDangleClamp(now.x - before.x) / ldt * cam->yaw_spring.carry;
    const float wP = xDangleClamp(now.y - before.y) / ldt * cam->pitch_spring.carry;
    const float wR = xDangleClamp(now.z - before.z) / ldt * cam->roll_spring.carry;
    copyRotation(cam->prev_mat, cam->mat);
    cam->yaw_cur += wY * t;
    cam->pitch_cur += wP * t;
    cam->roll_cur += wR * t;

    float* cur[3] = {&cam->yaw_cur, &cam->pitch_cur, &cam->roll_cur};
    const float goal[3] = {cam->yaw_goal, cam->pitch_goal, cam->roll_goal};
    const float w[3] = {wY, wP, wR};
    if (!(cam->flags & XCAM_ROTATING)) {
        const xCameraSpring* spring[3] = {&cam->yaw_spring, &cam->pitch_spring, &cam->roll_spring};
        for (int i = 0; i < 3; i++) {
            if (std::fabs(*cur[i] - goal[i]) <= 0.00001f)
                continue;
            const xCameraSpring& s = *spring[i];
            // Each axis more than 0.00001 off its goal moves by ((2 stiffness e - w t) / period -
            // w) gain t, where e is the error wrapped by xDangleClamp.
            const float e = xDangleClamp(goal[i] - *cur[i]);
            *cur[i] +=
                ((1.0f / s.period) * (2.0f * s.stiffness * e - w[i] * t) - w[i]) * (s.gain * t);
        }
        setRotation(cam->mat, cam->yaw_cur, cam->pitch_cur, cam->roll_cur);
        return;
    }
    const float r = cam->rot_time - t;
    // The substep that ends a timed rotation only clears it; the springs take over from the next
    // substep.
    if (r <= 0.0f) {
        cam->flags &= ~XCAM_ROTATING;
        cam->rot_time = 0.0f;
        return;
    }
    const float q[3] = {cam->yaw_rate, cam->pitch_rate, cam->roll_rate};
    for (int i = 0; i < 3; i++) {
        const float e = xDangleClamp(goal[i] - *cur[i]);
        const float n = timedSpeed(e, w[i], q[i], cam->rot_time, r, cam->rot_accel_mark,
                                   cam->rot_decel_mark, t);
        *cur[i] += (n - w[i]) * t;
    }
    setRotation(cam->mat, cam->yaw_cur, cam->pitch_cur, cam->roll_cur);
    cam->rot_time = r;
}

void subStep(xCamera* cam, float t) {
    if (cam->target_mat == nullptr)
        return;
    const xMat4x3& tgt = *cam->target_mat;
    xVec3& pos = cam->mat.pos;

    // Measure.
    float ux, uz;
    // Horizontal distance and direction from the target; height and orbit are relative unless the
    // absolute flags are set.
    cam->dist_cur = horizontalDir(pos.x - tgt.pos.x, pos.z - tgt.pos.z, ux, uz);
    cam->height_cur = (cam->flags & XCAM_HEIGHT_ABS) ? pos.y : pos.y - tgt.pos.y;
    cam->orbit_cur = xAngleClampFast(std::atan2(pos.x - tgt.pos.x, pos.z - tgt.pos.z));
    if (!(cam->flags & XCAM_ORBIT_ABS))
        cam->orbit_cur = xDangleClamp(cam->orbit_cur - heading(tgt));

    // Velocity is the move over the last substep, measured from prev_mat.pos, which then takes the
    // position for the next substep.
    const xVec3 v = (pos - cam->prev_mat.pos) * (1.0f / lastDt());
    cam->prev_mat.pos = pos;

    // The follow basis; on the target's axis it comes from the view, or from the orbit
    // angle when the view is straight down.
    if (ux == 0.0f && uz == 0.0f) {
        const float ax = cam->mat.at.x, az = cam->mat.at.z;
        const float len = std::sqrt(ax * ax + az * az);
        if (len > 0.001f) {
            ux = ax / len;
            uz = az / len;
        } else {
            ux = std::sin(cam->orbit_cur);
            uz = std::cos(cam->orbit_cur);
        }
    }
    // The follow basis: at points from the target out to the camera, and right is at turned a
    // quarter turn about y.
    xMat3x3& b = cam->basis;
    b.at = {ux, 0.0f, uz};
    b.up = {0.0f, 1.0f, 0.0f};
    b.right = {uz, 0.0f, -ux};

    const float vr = v.x * b.at.x + v.y * b.at.y + v.z * b.at.z;
    const float vt = v.x * b.right.x + v.y * b.right.y + v.z * b.right.z;
    const float vy = v.y;
    // Inertia: the camera first carries on at its velocity, and each correction below adds to
    // that.
    pos = pos + v * t;

    if (!(cam->flags & XCAM_MOVING)) {
        // Distance and height spring toward their goals with constant 1/0.7, damped by the
        // velocity along the same axis; height uses 0.15 of its velocity.
        const float K = 1.0f / 0.7f;
        if ((cam->flags & XCAM_DIST_GOAL) && std::fabs(cam->dist_goal - cam->dist_cur) > 0.00001f) {
            const float e = cam->dist_goal - cam->dist_cur;
            pos = pos + b.at * ((K * (2.0f * e - vr * t) - vr) * t);
        }
        if ((cam->flags & XCAM_HEIGHT_GOAL) &&
            std::fabs(cam->height_goal - cam->height_cur) > 0.00001f) {
            const float e = cam->height_goal - cam->height_cur;
            const float w = 0.15f * vy;
            pos.y += (K * (e - w * t) - w) * t;
        }
        if (cam->flags & XCAM_ORBIT_GOAL) {
            if (std::fabs(cam->orbit_cur - cam->orbit_goal) > 0.00001f) {
                const float e = xDangleClamp(cam->orbit_goal - cam->orbit_cur);
                const float w = 0.15f * vt;
                // The orbit error becomes an arc at the current distance and is pushed sideways
                // along right.
                pos = pos + b.right * ((2.5f * (2.0f * cam->dist_cur * e - w * t) - w) * t);
            }
        } else {
            // Without an orbit goal, the sideways velocity is damped instead.
            pos = pos + b.right * (t * t * (-0.1f / SECS_PER_VBLANK) * vt);
        }
    } else {
        const float r = cam->move_time - t;
        if (r <= 0.0f) {
            cam->flags &= ~XCAM_MOVING;
            cam->move_time = 0.0f;
            // Time is up: prev_mat.pos takes the current position, so the next velocity is zero
            // and the camera stops where the move ended.
            cam->prev_mat.pos = pos;
        } else {
            const float eD = cam->dist_goal - cam->dist_cur;
            const float eH = cam->height_goal - cam->height_cur;
            const float eO = 0.5f * (cam->dist_goal + cam->dist_cur) *
                             xDangleClamp(cam->orbit_goal - cam->orbit_cur);
            const float T = cam->move_time, A = cam->move_accel_mark, D = cam->move_decel_mark;
            const float nD = timedSpeed(eD, vr, cam->dist_rate, T, r, A, D, t);
            const float nH = timedSpeed(eH, vy, cam->height_rate, T, r, A, D, t);
            const float nO = timedSpeed(eO, vt, cam->orbit_rate, T, r, A, D, t);
            // Each axis swaps its current speed for the timed speed of its phase.
            pos = pos + (b.right * (nO - vt) + b.at * (nD - vr) + b.up * (nH - vy)) * t;
            cam->move_time = r;
        }
    }

    orient(cam, t);

    if (xcam_do_collis && sCamCollis)
        collide(cam);

    // The next velocity estimate divides by this substep's length.
    last_dt = t;
    sLastDtSet = true;
    iCameraUpdatePos(cam->render_camera, &cam->mat);
}

} // namespace

void xCameraUpdate(xCamera* cam, float dt) {
    if (!(dt > 0.0f))
        return;
    // Example: dt 1/60 gives n = 3 substeps of 1/180 s. A zero, negative or NaN dt does nothing.
    const int n = static_cast<int>(std::ceil(144.0f * dt));
    const float t = dt / static_cast<float>(n);
    for (int i = 0; i < n; i++) {
        sCamCollis = i == n - 1;
        subStep(cam, t);
    }
}

float xCameraLastStep() {
    return lastDt();
}

void DualCamHitsCameraEnt(xScene*, xRay3* ray, xQCData* qc, xEnt* ent, void* data) {
    xCameraCollData* d = static_cast<xCameraCollData*>(data);
    // Entities that collide only in part must first touch the 1.8 probe sphere and pass a model
    // test against it.
    if (usesPartialCollision(ent)) {
        if (!xBoundHitsBound(*d->bound, ent->bound))
            return;
        if (ent->camCollModel == nullptr)
            return;
        xCollis c = {};
        c.dist = 1e38f;
        xBoundHitsModel(d->bound, ent->camCollModel, &c, 1, 0.392699f);
        if (!(c.flags & 0x1))
            return;
    }
    camHitsEnt(ray, qc, ent, d->sws);
}

// Here the callback data is the swept sphere itself, not an xCameraCollData.
void SweptSphereHitsCameraEnt(xScene*, xRay3* ray, xQCData* qc, xEnt* ent, void* data) {
    camHitsEnt(ray, qc, ent, static_cast<xSweptSphere*>(data));
}
namespace {

// The new distance and velocity of the spring.
float springStep(float& vel, float x0, float dt, float k) {
    // Example: k 2, dt 0.5, x0 1 and vel 0 give e of about 0.368, x of about 0.736 and vel of
    // about -0.736.
    const float e = std::exp(-k * dt);
    const float c = vel + k * x0;
    const float x = (x0 + c * dt) * e;
    vel = c * e - k * x;
    return x;
}

} // namespace

void xCam::spring_interp(float& out, float& vel, float cur, float goal, float dt, float k) {
    out = goal + springStep(vel, cur - goal, dt, k);
}

void xCam::spring_interp(xVec3& out, float& vel, const xVec3& cur, const xVec3& goal, float dt,
                         float k) {
    const xVec3 d = cur - goal;
    const float x0 = xsqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (x0 < 0.0001f) {
        out = goal;
        vel = 0.0f;
        return;
    }
    const float x = springStep(vel, x0, dt, k);
    if (vel > 0.0f)
        vel = 0.0f;
    if (x <= 0.0f)
        out = goal;
    else
        out = goal + d * (x / x0);
}

void xCam::spring_interp(xQuat& out, float& vel, const xQuat& cur, const xQuat& goal, float dt,
                         float k) {
    float dot = cur.v.x * goal.v.x + cur.v.y * goal.v.y + cur.v.z * goal.v.z + cur.s * goal.s;
    dot = std::fabs(dot);
    if (dot > 1.0f)
        dot = 1.0f;
    const float x0 = std::acos(dot);
    if (x0 < 0.0001f) {
        out = goal;
        vel = 0.0f;
        return;
    }
    const float x = springStep(vel, x0, dt, k);
    if (vel > 0.0f)
        vel = 0.0f;
    if (x <= 0.0f) {
        out = goal;
        return;
    }
    const xQuat from = cur;
    // Slerping from the goal toward cur by x/x0 leaves out that fraction of the way from the goal:
    // x0 0.4 and x 0.1 give a quarter.
    xQuatSlerp(&out, &goal, &from, x / x0);
}
