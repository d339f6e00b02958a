#include "game/entity/zPlatform.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"
#include "core/util/xUtil.h"

void zPlatform_Init(zPlatform* plat, xAssetView view) {
    zEntInit(&plat->ent, view.at<xEntAsset>(0), xFourCC('P', 'L', 'A', 'T'));
    xBaseSetLinks(&plat->ent.ent.base, view, ZPLATFORM_ASSET_SIZE);
    xEntMotionInit(&plat->motion, &plat->ent.ent,
                   view.at<xEntMotionAsset>(ZPLATFORM_MOTION_OFFSET));
    xEntDriveInit(&plat->drv, &plat->ent.ent);
    plat->drv.flags = XENTDRIVE_FOLLOW_YAW;
    plat->ent.ent.move = zPlatform_Move;
    plat->ent.ent.translate = zPlatformTranslate;
    plat->passet = view.at<zPlatformAsset>(sizeof(xEntAsset));
}

void zPlatform_Setup(zPlatform* plat, xScene* sc) {
    xEntMotionSetup(&plat->motion, sc);
}

void zPlatform_Reset(zPlatform* plat, xScene* sc) {
    zEntReset(&plat->ent);
    xEnt& ent = plat->ent.ent;
    if (ent.model == nullptr && ent.frame != nullptr && ent.asset != nullptr)
        xEntAssetMatrix(ent.asset, &ent.frame->transform);
    xEntMotionReset(&plat->motion, sc);
    plat->state = 0;
    plat->pflags = ZPLATFORM_ON;
    plat->tmr = 0.0f;
    plat->ctr = 0;
}

void zPlatform_Move(xEnt* ent, xScene* sc, float dt, xEntFrame* frame) {
    zPlatform* plat = reinterpret_cast<zPlatform*>(ent);
    xEntMotionMove(&plat->motion, sc, dt, frame);
    // The carry lands on the frame's position directly; the position change the motion
    // asked for must survive it, or the platform would lose its own move and take the
    // carry twice.
    const xVec3 own = frame->positionDelta;
    xEntDriveUpdate(&plat->drv, sc, dt, nullptr);
    frame->positionDelta = own;
}

void zPlatformTranslate(xEnt* ent, xVec3* dpos, xMat4x3* dmat) {
    xEntDefaultTranslate(ent, dpos, dmat);
    xEntMotionTranslate(&reinterpret_cast<zPlatform*>(ent)->motion, dpos, dmat);
}

const xBaseKind zPlatformKind = {
    .name = "Platform",
    .baseType = BT_PLATFORM,
    .size = sizeof(zPlatform),
    .linksAt = ZPLATFORM_ASSET_SIZE,
    .flags = XKIND_ENTITY,
    .init = xKindInit<zPlatform_Init>,
    .setup =
        [](xBase* b, xScene* sc) {
            zPlatform* plat = xKindRecord<zPlatform>(b);
            zPlatform_Reset(plat, sc);
            zEntSetup(&plat->ent);
            zPlatform_Setup(plat, sc);
        },
    .reset = [](xBase* b, xScene* sc) { zPlatform_Reset(xKindRecord<zPlatform>(b), sc); },
    .save = [](xBase* b, xSerial* s) { zEntSave(&xKindRecord<zPlatform>(b)->ent, s); },
    .load = [](xBase* b, xSerial* s) { zEntLoad(&xKindRecord<zPlatform>(b)->ent, s); },
};

int zPlatform_UsePartialCameraCollision(zPlatform*) { // hook: until the platform behaviours
    return 0;
}

// hook: until paddle platforms
uint32_t zPlatform_PaddleCollide(xCollis*, const xVec3*, const xVec3*, uint32_t) {
    return 0;
}

bool zPlatform_Is(const xBase* object) {
    return object != nullptr && object->kind == &zPlatformKind;
}

uint8_t zPlatformType(const zPlatform* plat) {
    return plat != nullptr && plat->passet != nullptr ? plat->passet->type : 0;
}

const zSpringboardAsset* zPlatformSpringboard(const zPlatform* plat) {
    if (zPlatformType(plat) != ZPLATFORM_SPRINGBOARD)
        return nullptr;
    return reinterpret_cast<const zSpringboardAsset*>(plat->passet->kind);
}

void zPlatform_Mount(zPlatform* plat) {
    const uint8_t k = zPlatformType(plat);
    if ((k == ZPLATFORM_BREAKAWAY || k == ZPLATFORM_SPRINGBOARD) && plat->state == 0)
        plat->state = 1;
}

void zPlatform_Dismount(zPlatform* plat) {
    const uint8_t k = zPlatformType(plat);
    if ((k == ZPLATFORM_BREAKAWAY || k == ZPLATFORM_SPRINGBOARD) &&
        (plat->state == 1 || (k == ZPLATFORM_SPRINGBOARD && plat->state == 2)))
        plat->state = 0;
}

// hook: until the platform behaviours
void zPlatform_Shake(zPlatform*, float, float, float) {}
