/*
 * Builds and runs trigger entities from their "TRIG" records. Init gives the box shape a frame and
 * a local box, and registers the update, the event callback and the links. Each frame the update
 * first lets the trigger ride its driver. It then tests the entity each watching link names
 * against the shape, flipping that link's source event between its armed and flagged values and
 * firing on the transitions. Contains and HitsSphere share the shape rules: the box is tested in
 * its frame's local space, the other shapes around p0.
 */
#include "game/entity/zEntTrigger.h"

#include "core/base/xBaseKind.h"
#include "core/collision/xCollide.h"
#include "core/event/xEvent.h"
#include "core/save/xSerial.h"
#include "game/scene/zScene.h"
#include "platform/math/iMath3.h"

#include <cstring>

namespace {

// The record's size and where its links begin, shared by init and the kind's linksAt.
constexpr uint32_t TRIG_RECORD_SIZE = 144;

xVec3 vec(const be<float> v[3]) {
    return {v[0], v[1], v[2]};
}

// The box's frame from the asset: the rotation its angles give, and the middle of its two
// corners turned about its position.
void placeBox(zEntTrigger* trig) {
    const zEntTriggerAsset* a = trig->tasset;
    // Only the box uses the frame; the other shapes keep p0 in world coordinates.
    if (a == nullptr || a->ent.subtype != ZENTTRIGGER_BOX)
        return;
    xMat4x3& m = trig->frame.transform;
    xMat3x3Euler(&m, a->ent.ang[0], a->ent.ang[1], a->ent.ang[2]);
    const xVec3 pos = vec(a->ent.pos);
    // The corners' midpoint relative to the position, in the box's own axes: p0 (0,0,0), p1
    // (4,2,6) and pos (1,0,1) give ((-1,0,-1) + (3,2,5)) / 2 = (1,1,2), which the next line turns
    // by the rotation and adds to pos.
    const xVec3 c = ((vec(a->p0) - pos) + (vec(a->p1) - pos)) * 0.5f;
    m.pos = pos + m.right * c.x + m.up * c.y + m.at * c.z;
}

int32_t triggerEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                       xParamWidget widget, uint32_t widgetID) {
    return zEntTriggerEventCB(from, to, event, param, widget, widgetID);
}

void triggerUpdate(xEnt* ent, xScene* scene, float dt) {
    // Casts back to the trigger record whose entity init registered this function on.
    zEntTriggerUpdate(reinterpret_cast<zEntTrigger*>(ent), scene, dt);
}

// The riding time of Mount and Dismount: param[0] seconds, a tiny one for 0 (at once).
float rideTime(const float* param) {
    const float t = param != nullptr ? param[0] : 0.0f;
    // A zero time becomes a tiny positive one, so the blend completes at once.
    return t == 0.0f ? 1e-5f : t;
}

// The entity a widget names; null for asset data and for objects that are no entity.
xEnt* widgetEntity(const xParamWidget& widget) {
    xBase* b = widget.object;
    if (b == nullptr || b->kind == nullptr || (b->kind->flags & XKIND_ENTITY) == 0)
        return nullptr;
    return xEntFromBase(b);
}

// Where a watched entity stands: its sphere's centre, else its model's position; false when
// it has neither.
bool watchedPoint(xBase* b, xVec3* out) {
    if (b == nullptr || b->kind == nullptr || (b->kind->flags & XKIND_ENTITY) == 0)
        return false;
    xEnt* e = xEntFromBase(b);
    // The bound sphere's centre wins over the model matrix when both exist.
    if (e->bound.type == XBOUND_TYPE_SPHERE) {
        *out = e->bound.sph.center;
        return true;
    }
    if (e->model != nullptr && e->model->Mat != nullptr) {
        *out = e->model->Mat[0].pos;
        return true;
    }
    return false;
}

} // namespace

void zEntTriggerInit(zEntTrigger* trig, xAssetView view) {
    xEntAsset* asset = view.at<xEntAsset>(0);
    zEntInit(&trig->ent, asset, xFourCC('T', 'R', 'I', 'G'));
    xEnt& e = trig->ent.ent;
    trig->asset = view;
    trig->tasset = view.at<zEntTriggerAsset>(0);
    // Zeroed first, so the non-box shapes keep an all-zero transform.
    std::memset(&trig->frame, 0, sizeof(trig->frame));
    e.frame = &trig->frame;
    trig->triggerBox = {};
    if (const zEntTriggerAsset* a = trig->tasset;
        a != nullptr && asset->subtype == ZENTTRIGGER_BOX) {
        placeBox(trig);
        // Half the corner span, centred at the origin: p0 (0,0,0) and p1 (4,2,6) give upper
        // (2,1,3) and lower (-2,-1,-3). This relies on p1 being the larger corner.
        const xVec3 half = (vec(a->p1) - vec(a->p0)) * 0.5f;
        trig->triggerBox.upper = half;
        trig->triggerBox.lower = -half;
    }
    // The trigger has no motion of its own; only the drive moves its frame.
    e.move = nullptr;
    e.update = triggerUpdate;
    e.base.eventFunc = triggerEventCB;
    xBaseSetLinks(&e.base, view, TRIG_RECORD_SIZE);
    trig->entered = 0;
    xEntDriveInit(&trig->drive, &e);
    // Riding follows the driver's yaw as well as its position.
    trig->drive.flags = XENTDRIVE_FOLLOW_YAW;
}

bool zEntTriggerContains(const zEntTrigger& trig, const xVec3& point) {
    const zEntTriggerAsset* a = trig.tasset;
    if (a == nullptr)
        return false;
    xIsect isect{};
    switch (a->ent.subtype) {
    case ZENTTRIGGER_BOX: {
        const xMat4x3& m = zEntTriggerMat(trig);
        const xVec3 rel = point - m.pos;
        xVec3 local;
        // The point goes into the box's frame, where the box is axis-aligned around the origin.
        xMat3x3Tolocal(&local, &m, &rel);
        iBoxIsectVec(&trig.triggerBox, &local, &isect);
        // Zero penetration, a point on the surface, counts as inside.
        return isect.penetration <= 0.0f;
    }
    case ZENTTRIGGER_SPHERE:
    case ZENTTRIGGER_CIRCLE: {
        // The circle is tested as a sphere of radius p1[0], so height counts too.
        const xSphere s = {vec(a->p0), a->p1[0]};
        iSphereIsectVec(&s, &point, &isect);
        return isect.penetration <= 0.0f;
    }
    case ZENTTRIGGER_CYLINDER: {
        const xCylinder c = {vec(a->p0), a->p1[0], a->p1[1]};
        iCylinderIsectVec(&c, &point, &isect);
        return isect.penetration <= 0.0f;
    }
    default:
        return false;
    }
}

void zEntTriggerUpdate(zEntTrigger* trig, xScene* scene, float dt) {
    xEnt& e = trig->ent.ent;
    if (!xBaseIsEnabled(&e.base))
        return;
    // Riding comes before the tests, so they see this frame's position of the box.
    xEntDriveUpdate(&trig->drive, scene, dt, nullptr);
    if (e.base.link == nullptr)
        return;
    // The link states live in the loaded asset, which is ours to write.
    xLinkAsset* links = const_cast<xLinkAsset*>(e.base.link);
    for (uint32_t i = 0; i < e.base.linkCount; i++) {
        xLinkAsset& link = links[i];
        const uint32_t src = link.srcEvent;
        const uint32_t chk = link.chkAssetID;
        // Skips links that name no watched entity or whose source is outside the four states 212
        // to 215.
        if (chk == 0 || src < ZENTTRIGGER_ENTER_ENTITY || src > ZENTTRIGGER_EXIT_FLAGGED)
            continue;
        xVec3 p;
        const bool inside =
            watchedPoint(zSceneFindObject(chk), &p) && zEntTriggerContains(*trig, p);
        uint32_t fire = 0;
        // An entity walking in fires an Enter link once, leaving it at 214 while inside. Walking
        // out re-arms it at 212 silently. An Exit link only moves to 215 on entry, then fires and
        // returns to 213 on leaving.
        if (inside) {
            if (src == ZENTTRIGGER_ENTER_ENTITY) {
                link.srcEvent = ZENTTRIGGER_ENTER_FLAGGED;
                fire = ZENTTRIGGER_ENTER_ENTITY;
            } else if (src == ZENTTRIGGER_EXIT_ENTITY) {
                link.srcEvent = ZENTTRIGGER_EXIT_FLAGGED;
            }
        } else {
            if (src == ZENTTRIGGER_EXIT_FLAGGED) {
                link.srcEvent = ZENTTRIGGER_EXIT_ENTITY;
                fire = ZENTTRIGGER_EXIT_ENTITY;
            } else if (src == ZENTTRIGGER_ENTER_FLAGGED) {
                link.srcEvent = ZENTTRIGGER_ENTER_ENTITY;
            }
        }
        if (fire == 0)
            continue;
        // That link alone: its target, its parameters, its widget.
        const float param[4] = {link.param[0], link.param[1], link.param[2], link.param[3]};
        const uint32_t widgetID = link.paramWidgetAssetID;
        const xParamWidget widget =
            widgetID != 0 ? zEventFindWidget(widgetID) : xParamWidget::none();
        // Sent from this trigger with the link's own source event, and delivered only if the
        // target is enabled.
        zEntEvent(&e.base, fire, zSceneFindObject(link.dstAssetID), link.dstEvent, param, widget,
                  widgetID, FORCE_EVENT_IF_ENABLED);
        // The event may have ended the scene this trigger lived in.
        if (e.base.link == nullptr)
            return;
    }
}

int32_t zEntTriggerEventCB(xBase*, xBase* to, uint32_t event, const float* param,
                           xParamWidget widget, uint32_t) {
    zEntTrigger* trig = reinterpret_cast<zEntTrigger*>(to);
    switch (event) {
    case XEVENT_RESET:
        zEntTriggerReset(trig);
        break;
    case ZENTTRIGGER_MOUNT:
        // A trigger is never mounted on itself.
        if (xEnt* driver = widgetEntity(widget); driver != nullptr && driver != &trig->ent.ent)
            xEntDriveMount(&trig->drive, driver, rideTime(param), nullptr);
        break;
    case ZENTTRIGGER_DISMOUNT:
        if (widgetEntity(widget) != nullptr)
            xEntDriveDismount(&trig->drive, rideTime(param));
        break;
    default:
        break;
    }
    // Every event is reported as handled.
    return 1;
}

void zEntTriggerReset(zEntTrigger* trig) {
    // The link states in the asset are not touched, so armed and flagged links survive a reset.
    trig->entered = 0;
    zEntReset(&trig->ent);
    placeBox(trig);
}

void zEntTriggerSave(zEntTrigger* trig, xSerial* s) {
    // Neither the occupancy flags nor the link states are saved.
    xEntSave(&trig->ent.ent, s);
}

void zEntTriggerLoad(zEntTrigger* trig, xSerial* s) {
    xEntLoad(&trig->ent.ent, s);
}

bool zEntTriggerIsDirectional(const zEntTrigger& trig) {
    return trig.tasset != nullptr && (trig.tasset->flags & ZENTTRIGGER_DIRECTIONAL) != 0;
}

bool zEntTriggerHitsSphere(const zEntTrigger& trig, const xSphere& sphere, const xVec3& velocity) {
    const zEntTriggerAsset* a = trig.tasset;
    if (!xBaseIsEnabled(&trig.ent.ent.base) || a == nullptr)
        return false;
    if (zEntTriggerIsDirectional(trig)) {
        const xVec3 dir = vec(a->direction);
        // Written as a negation so that a NaN product also rejects: the velocity must have a
        // strictly positive component along the direction.
        if (!(velocity.x * dir.x + velocity.y * dir.y + velocity.z * dir.z > 0.0f))
            return false;
    }
    const xVec3 centre = vec(a->p0);
    switch (a->ent.subtype) {
    case ZENTTRIGGER_BOX: {
        const xMat4x3& m = zEntTriggerMat(trig);
        const xVec3 rel = sphere.center - m.pos;
        xVec3 local;
        xMat3x3Tolocal(&local, &m, &rel);
        return xSphereHitsBox(local, sphere.r, trig.triggerBox);
    }
    case ZENTTRIGGER_SPHERE: {
        const float radius = a->p1[0];
        const xVec3 d = centre - sphere.center;
        const float sum = sphere.r + radius;
        // Squared distances avoid a square root; spheres that just touch count as hitting.
        return d.x * d.x + d.y * d.y + d.z * d.z <= sum * sum;
    }
    case ZENTTRIGGER_CYLINDER:
        return xSphereHitsVCylinder(sphere.center, sphere.r, centre, a->p1[0], a->p1[1]);
    case ZENTTRIGGER_CIRCLE:
        return xSphereHitsVCircle(sphere.center, sphere.r, centre, a->p1[0]);
    default:
        return false;
    }
}

const xBaseKind zEntTriggerKind = {
    .name = "Trig",
    .baseType = BT_TRIGGER,
    .size = sizeof(zEntTrigger),
    .linksAt = TRIG_RECORD_SIZE,
    .flags = XKIND_ENTITY,
    .init = xKindInit<zEntTriggerInit>,
    // Reset reaches a disabled trigger too.
    .reset =
        [](xBase* b, xScene*) {
            // With no sender, the event reaches this trigger's callback as a reset, which clears
            // occupancy and rebuilds the box frame.
            zEntEvent(nullptr, 0, b, XEVENT_RESET, nullptr, xParamWidget::none(), 0,
                      FORCE_EVENT_ALWAYS);
        },
    .save = [](xBase* b, xSerial* s) { zEntTriggerSave(xKindRecord<zEntTrigger>(b), s); },
    .load = [](xBase* b, xSerial* s) { zEntTriggerLoad(xKindRecord<zEntTrigger>(b), s); },
};
