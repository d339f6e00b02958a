/*
 * Keeps up to eight sky entities in a list sorted by sort order and draws them itself. Adding an
 * entity takes it out of normal entity drawing and the model buckets, and the installed sender, if
 * any, tells it to stop colliding. Rendering clears depth and stencil, raises the far clip plane,
 * and turns depth test and writes off. It then draws each visible model moved to follow the
 * camera, restoring its position and, at the end, the far clip plane.
 */
#include "core/render/xSkyDome.h"

#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwFrame.h"
#include "host/gfx/hostRwRenderState.h"
#include "platform/camera/iCamera.h"
#include "platform/model/iModel.h"

xSkyDomeEntry sSkyList[XSKYDOME_MAX];
int32_t sSkyCount = 0;

namespace {

void (*sSendEvent)(xBase* to, uint32_t event) = nullptr;

constexpr uint32_t kEventCollisionOff = 84;
constexpr uint32_t kEventCameraCollideOff = 520;
constexpr float kSkyFarClip = 10000.0f;

// Keeps the entity out of the model buckets: the sky draws it itself.
void leaveBuckets(xEnt* ent) {
    ent->render = xSkyDome_EmptyRender;
    if (ent->model != nullptr)
        ent->model->Flags &= static_cast<uint16_t>(~XMODEL_BOUNDED);
}

} // namespace

void xSkyDome_SetEventSender(void (*send)(xBase* to, uint32_t event)) {
    sSendEvent = send;
}

void xSkyDome_Setup() {
    sSkyCount = 0;
}

void xSkyDome_EmptyRender(xEnt*) {}

void xSkyDome_AddEntity(xEnt* ent, int32_t sortOrder, int32_t followVertically,
                        int32_t followHorizontally) {
    // An added entity has the empty render callback, so this check and the scan below both keep it
    // from being listed twice.
    if (ent->render == xSkyDome_EmptyRender)
        return;
    for (int32_t i = 0; i < sSkyCount; i++)
        if (sSkyList[i].ent == ent)
            return;
    // More sky entities than the list holds would write past it; the extra one stays an
    // ordinary entity.
    if (sSkyCount >= XSKYDOME_MAX)
        return;
    int32_t slot = 0;
    // Inserts after every entry with an equal or lower order, so equal orders keep adding order:
    // for orders 1, 3, 3, a new 3 goes to index 3.
    while (slot < sSkyCount && sSkyList[slot].sortOrder <= sortOrder)
        slot++;
    for (int32_t i = sSkyCount; i > slot; i--)
        sSkyList[i] = sSkyList[i - 1];
    sSkyList[slot] = {ent, sortOrder, followHorizontally, followVertically};
    sSkyCount++;
    leaveBuckets(ent);
    ent->base.baseFlags &= static_cast<uint16_t>(~XBASE_KEEP);
    if (sSendEvent != nullptr) {
        sSendEvent(&ent->base, kEventCollisionOff);
        sSendEvent(&ent->base, kEventCameraCollideOff);
    }
}

void xSkyDome_Render() {
    RwCamera* cam = RwCameraGetCurrentCamera();
    if (cam == nullptr)
        return;
    const RwReal farClip = RwCameraGetFarClipPlane(cam);
    // The far clip plane is changed only between ending and restarting the camera update, here and
    // again when it is restored.
    RwCameraEndUpdate(cam);
    RwCameraSetFarClipPlane(cam, kSkyFarClip);
    RwCameraClear(cam, nullptr, rwCAMERACLEARZ | rwCAMERACLEARSTENCIL);
    RwCameraBeginUpdateWrapper(cam);
    RwRenderStateSet(rwRENDERSTATEZTESTENABLE, rwIntState(0));
    RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(0));

    RwFrame* frame = RwCameraGetFrame(cam);
    const RwMatrix* camMat = frame != nullptr ? RwFrameGetMatrix(frame) : nullptr;
    for (int32_t i = 0; i < sSkyCount; i++) {
        const xSkyDomeEntry& e = sSkyList[i];
        xEnt* ent = e.ent;
        // Repeated every frame, so an entity whose render callback or bounded flag was set back
        // after adding still stays out of normal drawing.
        leaveBuckets(ent);
        xModelInstance* model = ent->model;
        if (model == nullptr || model->Mat == nullptr || !xEntIsVisible(ent))
            continue;
        // Only the first matrix's position is moved, and it is put back after drawing, so the
        // entity's own placement is unchanged.
        xVec3& pos = model->Mat[0].pos;
        const xVec3 kept = pos;
        if (camMat != nullptr) {
            if (e.followHorizontally) {
                pos.x = camMat->pos.x;
                pos.z = camMat->pos.z;
            }
            if (e.followVertically)
                pos.y = camMat->pos.y;
        }
        // Drawn only when the cull returns 0.
        if (xModelCullSingle(model) == 0)
            iModelRender(model->Atomic, reinterpret_cast<RwMatrix*>(model->Mat));
        pos = kept;
    }

    RwCameraEndUpdate(cam);
    RwCameraSetFarClipPlane(cam, farClip);
    RwCameraBeginUpdateWrapper(cam);
}
