#include "game/entity/zEntTrigger.h"

#include "core/base/xBaseKind.h"
#include "core/collision/xCollide.h"
#include "core/event/xEvent.h"
#include "core/save/xSerial.h"

void zEntTriggerInit(zEntTrigger* trig, xAssetView view) {
    xEntAsset* asset = view.at<xEntAsset>(0);
    zEntInit(&trig->ent, asset, xFourCC('T', 'R', 'I', 'G'));
    xBaseSetLinks(&trig->ent.ent.base, view, 144);
    trig->asset = view;
    trig->tasset = view.at<zEntTriggerAsset>(0);
    trig->triggerMat = g_I3;
    trig->triggerBox = {};
    trig->entered = 0;

    const zEntTriggerAsset* a = trig->tasset;
    if (a == nullptr || asset->subtype != ZENTTRIGGER_BOX)
        return;
    xMat4x3& m = trig->triggerMat;
    xMat3x3Euler(&m, asset->ang[0], asset->ang[1], asset->ang[2]);
    const xVec3 pos = {asset->pos[0], asset->pos[1], asset->pos[2]};
    const xVec3 p0 = {a->p0[0], a->p0[1], a->p0[2]};
    const xVec3 p1 = {a->p1[0], a->p1[1], a->p1[2]};
    const xVec3 c = {(p0.x + p1.x) * 0.5f - pos.x, (p0.y + p1.y) * 0.5f - pos.y,
                     (p0.z + p1.z) * 0.5f - pos.z};
    m.pos = {pos.x + c.x * m.right.x + c.y * m.up.x + c.z * m.at.x,
             pos.y + c.x * m.right.y + c.y * m.up.y + c.z * m.at.y,
             pos.z + c.x * m.right.z + c.y * m.up.z + c.z * m.at.z};
    const xVec3 half = {(p1.x - p0.x) * 0.5f, (p1.y - p0.y) * 0.5f, (p1.z - p0.z) * 0.5f};
    trig->triggerBox.upper = half;
    trig->triggerBox.lower = {-half.x, -half.y, -half.z};
}

namespace {

constexpr uint32_t TRIG_RECORD_SIZE = 144;

xVec3 vecAt(const xAssetView& v, uint32_t offset) {
    return {v.f32(offset), v.f32(offset + 4), v.f32(offset + 8)};
}

} // namespace

bool zEntTriggerIsDirectional(const zEntTrigger& trig) {
    return (trig.asset.u32(140) & 1u) != 0;
}

bool zEntTriggerHitsSphere(const zEntTrigger& trig, const xSphere& sphere, const xVec3& velocity) {
    const xAssetView& a = trig.asset;
    if (!xBaseIsEnabled(&trig.ent.ent.base) || !a.fits(0, TRIG_RECORD_SIZE))
        return false;
    if (zEntTriggerIsDirectional(trig)) {
        const xVec3 dir = vecAt(a, 128);
        if (!(velocity.x * dir.x + velocity.y * dir.y + velocity.z * dir.z > 0.0f))
            return false;
    }
    const xEntAsset* ea = a.at<xEntAsset>(0);
    const xVec3 centre = vecAt(a, 80);
    switch (ea->subtype) {
    case 0: {
        // The box's corners are in world coordinates around the asset's pivot, turned by the
        // asset's angles.
        xMat3x3 rot;
        xMat3x3Euler(&rot, ea->ang[0], ea->ang[1], ea->ang[2]);
        const xVec3 pos = {ea->pos[0], ea->pos[1], ea->pos[2]};
        const xVec3 p0 = centre, p1 = vecAt(a, 92);
        const xVec3 c = ((p0 - pos) + (p1 - pos)) * 0.5f;
        const xVec3 mid = pos + rot.right * c.x + rot.up * c.y + rot.at * c.z;
        const xVec3 half = (p1 - p0) * 0.5f;
        const xVec3 rel = sphere.center - mid;
        xVec3 local;
        xMat3x3Tolocal(&local, &rot, &rel);
        const xBox box = {half, -half};
        return xSphereHitsBox(local, sphere.r, box);
    }
    case 1: {
        const float radius = a.f32(92);
        const xVec3 d = centre - sphere.center;
        const float sum = sphere.r + radius;
        return d.x * d.x + d.y * d.y + d.z * d.z <= sum * sum;
    }
    case 2:
        return xSphereHitsVCylinder(sphere.center, sphere.r, centre, a.f32(92), a.f32(96));
    case 3:
        return xSphereHitsVCircle(sphere.center, sphere.r, centre, a.f32(92));
    default:
        return false;
    }
}

const xBaseKind zEntTriggerKind = {
    .name = "Trig",
    .baseType = BT_TRIGGER,
    .size = sizeof(zEntTrigger),
    .linksAt = 144,
    .flags = XKIND_ENTITY,
    .init = xKindInit<zEntTriggerInit>,
    .reset =
        [](xBase* b, xScene*) {
            xKindRecord<zEntTrigger>(b)->entered &= ~uint32_t(ZENTTRIGGER_PLAYER_INSIDE);
            zEntEvent(nullptr, 0, b, XEVENT_RESET, nullptr, xParamWidget::none(), 0,
                      FORCE_EVENT_ALWAYS);
        },
    .save = [](xBase* b, xSerial* s) { zEntTriggerSave(xKindRecord<zEntTrigger>(b), s); },
    .load = [](xBase* b, xSerial* s) { zEntTriggerLoad(xKindRecord<zEntTrigger>(b), s); },
};
