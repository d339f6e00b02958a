#include "game/entity/zEntTrigger.h"

#include "core/base/xBaseKind.h"
#include "core/collision/xCollide.h"
#include "core/save/xSerial.h"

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
    .save = [](xBase* b, xSerial* s) { zEntTriggerSave(xKindRecord<zEntTrigger>(b), s); },
    .load = [](xBase* b, xSerial* s) { zEntTriggerLoad(xKindRecord<zEntTrigger>(b), s); },
};
