#include "game/entity/zEntTrigger.h"

#include "core/base/xBaseKind.h"
#include "core/event/xEvent.h"
#include "core/save/xSerial.h"

void zEntTriggerInit(zEntTrigger* trig, xAssetView view) {
    xEntAsset* asset = view.at<xEntAsset>(0);
    zEntInit(&trig->ent, asset, xFourCC('T', 'R', 'I', 'G'));
    xBaseSetLinks(&trig->ent.ent.base, view, 144);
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

const xBaseKind zEntTriggerKind = {
    .name = "Trig",
    .baseType = BT_TRIGGER,
    .size = sizeof(zEntTrigger),
    .linksAt = 144,
    .flags = XKIND_ENTITY,
    .init = xKindInit<zEntTriggerInit>,
    .reset =
        [](xBase* b, xScene*) {
            xKindRecord<zEntTrigger>(b)->entered = 0;
            zEntEvent(nullptr, 0, b, XEVENT_RESET, nullptr, xParamWidget::none(), 0,
                      FORCE_EVENT_ALWAYS);
        },
    .save = [](xBase* b, xSerial* s) { zEntTriggerSave(xKindRecord<zEntTrigger>(b), s); },
    .load = [](xBase* b, xSerial* s) { zEntTriggerLoad(xKindRecord<zEntTrigger>(b), s); },
};
