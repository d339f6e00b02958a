/*
 * Runs the camera markers and the scene's one marker camera. zCamMarkerSceneEnter makes the camera
 * on the active level heap. On or Switch on a marker adds the camera to the group by a cut (only
 * the first time) and hands it the marker's record; End Conversation removes it by a cut.
 * transition records the end pose and time. The start view is captured at once if the camera is
 * running, or by start otherwise. update eases position and field of view and slerps the
 * orientation, jumping to the marker once the time runs out.
 */
#include "game/camera/zCamMarker.h"

#include "core/base/xBaseKind.h"
#include "core/math/xMath.h"
#include "core/mem/xMemMgr.h"
#include "core/save/xSerial.h"
#include "game/camera/zCamera.h"

#include <new>

namespace {

constexpr uint32_t EV_ON = 38;
constexpr uint32_t EV_END_CONVERSATION = 336;
constexpr uint32_t EV_SWITCH = 337;
constexpr float DEG = 0.017453292f;

zCamWidget* widget_cam = nullptr;
bool activated = false; // the marker camera is in the group

// Ease in and out with zero slope at both ends: t = 0.25 gives 0.125 and t = 0.75 gives 0.875.
float ease(float t) {
    return t <= 0.5f ? 2.0f * t * t : 1.0f - 2.0f * (1.0f - t) * (1.0f - t);
}

void putQuat(float* o, const xQuat& q) {
    o[0] = q.v.x;
    o[1] = q.v.y;
    o[2] = q.v.z;
    o[3] = q.s;
}

// The marker camera enters without a blend object: it starts from the last shown view and
// eases to the marker by itself.
void activate_camera(const xCamAsset& asset) {
    // With no camera or no live level, the event does nothing.
    if (widget_cam == nullptr || !zCamLevelAlive())
        return;
    if (!activated) {
        // Added by a cut with no blend time, so the switch is immediate; later events only
        // retarget the camera already in the group.
        widget_cam->blend_time = 0.0f;
        zCamAdd(*widget_cam, true);
        activated = true;
    }
    // A time of 0 selects the marker's own transition time.
    widget_cam->transition(&asset, 0.0f);
}

} // namespace

// ---- The marker camera ----

void zCamWidget::create() {
    xCam::create();
    coord_type = XCAM_COORD_CARTESIAN;
    orient_type = XCAM_ORIENT_QUAT;
    pending = 0;
    asset = nullptr;
    priority = 192;
    blend_time = 0.0f;
}

void zCamWidget::set_end() {
    const xCamAsset& a = *asset;
    end_mat = {};
    end_mat.right = {a.right[0], a.right[1], a.right[2]};
    end_mat.up = {a.up[0], a.up[1], a.up[2]};
    end_mat.at = {a.at[0], a.at[1], a.at[2]};
    end_mat.pos = {a.pos[0], a.pos[1], a.pos[2]};
    xQuatFromMat(&end_quat, &end_mat);
}

void zCamWidget::jump() {
    mat = end_mat;
    fov = asset->fov * DEG;
    set_from_mat();
}

// Step 3 of a transition: a jump, or the start of the eased move from the present view.
void zCamWidget::begin() {
    if (time <= 0.0f) {
        jump();
        return;
    }
    start_fov = fov;
    start_pos = {coord[0], coord[1], coord[2]};
    last_quat = {{orient[0], orient[1], orient[2]}, orient[3]};
    end_fov = asset->fov * DEG;
}

void zCamWidget::transition(const xCamAsset* a, float t) {
    asset = a;
    // If the marker's time is also 0 or less, begin and update jump to the marker.
    time = t > 0.0f ? t : static_cast<float>(a->transition);
    elapsed = 0.0f;
    last_s = 0.0f;
    set_end();
    // When the camera is not running yet, pending stays set and start begins the move when the
    // group starts the camera.
    if (running())
        begin();
    pending = 1;
}

void zCamWidget::start() {
    xCam::start();
    activated = true;
    // coord and orient are taken from mat before begin captures them as the start of the move.
    set_from_mat();
    if (pending && asset != nullptr)
        begin();
}

void zCamWidget::update(xScene&, float dt) {
    if (asset == nullptr || time <= 0.0f)
        return;
    elapsed += dt;
    // The end pose is read from the record again each frame.
    set_end();
    if (elapsed >= time) {
        jump();
        return;
    }
    const float s = ease(elapsed / time);
    fov = start_fov * (1.0f - s) + end_fov * s;
    const xVec3 p = {asset->pos[0], asset->pos[1], asset->pos[2]};
    const xVec3 pos = start_pos * (1.0f - s) + p * s;
    coord[0] = pos.x;
    coord[1] = pos.y;
    coord[2] = pos.z;
    // Each step slerps from last frame's orientation by the share of the rest this frame's
    // progress covers, so the path ends on the marker however the steps fall.
    xQuat q;
    // Going from s = 0.5 to s = 0.75 slerps half of the remaining arc. s stays below 1 here, since
    // elapsed < time.
    xQuatSlerp(&q, &last_quat, &end_quat, (s - last_s) / (1.0f - last_s));
    last_quat = q;
    last_s = s;
    putQuat(orient, q);
    refresh_mat();
}

void zCamWidget::stop() {
    activated = false;
    // Clearing activated makes the next marker event add the camera to the group again.
    pending = 0;
    xCam::stop();
}

// ---- Markers ----

void zCamMarkerInit(zCamMarker* marker, xAssetView view) {
    xBaseInit(&marker->base, view.at<xBaseAsset>(0));
    // A record shorter than 136 bytes keeps no links and gets no event callback.
    marker->asset = view.fits(0, sizeof(xCamAsset)) ? view.at<xCamAsset>(0) : nullptr;
    if (marker->asset == nullptr) {
        marker->base.linkCount = 0;
        marker->base.link = nullptr;
        return;
    }
    xBaseSetLinks(&marker->base, view, sizeof(xCamAsset));
    marker->base.eventFunc = zCamMarkerEventCB;
}

int32_t zCamMarkerEventCB(xBase*, xBase* to, uint32_t event, const float*, xParamWidget, uint32_t) {
    if (to == nullptr || to->kind != &zCamMarkerKind)
        return 0;
    const zCamMarker* marker = reinterpret_cast<const zCamMarker*>(to);
    if (marker->asset == nullptr)
        return 0;
    switch (event) {
    case EV_ON:
    case EV_SWITCH:
        activate_camera(*marker->asset);
        break;
    case EV_END_CONVERSATION:
        // Only an active camera is removed.
        if (widget_cam != nullptr && zCamLevelAlive() && widget_cam->active()) {
            widget_cam->blend_time = 0.0f;
            zCamRemove(*widget_cam, true);
        }
        break;
    default:
        break;
    }
    return 0;
}

void zCamMarkerSceneEnter() {
    widget_cam = nullptr;
    // If the allocation fails, widget_cam stays null and every marker event does nothing.
    void* mem = xMemAlloc(static_cast<unsigned>(gActiveHeap), sizeof(zCamWidget), 0);
    if (mem != nullptr) {
        widget_cam = new (mem) zCamWidget();
        widget_cam->create();
    }
    activated = false;
}

void zCamMarkerReset() {
    if (activated && widget_cam != nullptr && zCamLevelAlive())
        zCamRemove(*widget_cam, true);
    activated = false;
}

void zCamMarkerForget() {
    // No removal is made here, since the camera's memory went with its level.
    widget_cam = nullptr;
    activated = false;
}

zCamWidget* zCamMarkerCamera() {
    return widget_cam;
}

// Markers save and load only their base record.
const xBaseKind zCamMarkerKind = {
    .name = "Camera",
    .baseType = BT_CAMERA_MARKER,
    .size = sizeof(zCamMarker),
    .assetSize = sizeof(xCamAsset),
    .init = xKindInit<zCamMarkerInit>,
    .save = xBaseSave,
    .load = xBaseLoad,
};
