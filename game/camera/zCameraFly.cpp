

#include "game/camera/zCameraFly.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"
#include "game/zGlobals.h"

float gSkipTimeFlythrough = 1.0f;

bool zCameraIsFlyCamRunning() {
    return false;
}

void zCameraFlyRestoreBackup(const xCamera* saved) {
    xCamera& cam = globals.camera;
    RwCamera* render = cam.render_camera;
    xMat4x3* target = cam.target_mat;
    xMat4x3* targetPrev = cam.target_prev_mat;
    const xVec3 translate = cam.translate_sum;
    const float fov = cam.fov;
    const float coll = cam.coll_dist;
    const xVec3 vel = cam.vel;
    cam = *saved;
    cam.render_camera = render;
    cam.target_mat = target;
    cam.target_prev_mat = targetPrev;
    cam.translate_sum = translate;
    cam.fov = fov;
    cam.coll_dist = coll;
    cam.vel = vel;
}

const xBaseKind zCameraFlyKind = {
    .name = "game_object:Flythrough",
    .baseType = BT_FLY_THROUGH,
    .size = sizeof(zCameraFly),
    .init = xKindInit<zCameraFly_Init>,
    .setup = [](xBase* b, xScene*) { zCameraFly_Setup(xKindRecord<zCameraFly>(b)); },
    .save = [](xBase* b, xSerial* s) { zCameraFly_Save(xKindRecord<zCameraFly>(b), s); },
    .load = [](xBase* b, xSerial* s) { zCameraFly_Load(xKindRecord<zCameraFly>(b), s); },
    .update = zCameraFly_Update,
};
