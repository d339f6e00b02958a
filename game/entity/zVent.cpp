/*
 * Runs each placed vent through idle, warn and damage states, with an optional off state, driven
 * by events and, with ZVENT_CYCLE, by its own timers. Load resolves the vent type and copies its
 * three template emitters into the vent, so each vent keeps its own emission history. Each frame,
 * update emits from the current state's emitter. In the damage state it also builds an oriented
 * box from the asset's corners and the vent's frame, hurts the overlapping player, and runs the
 * boulder callback over the collision grid.
 */
#include "game/entity/zVent.h"

#include "core/base/xBaseKind.h"
#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "core/collision/xGrid.h"
#include "core/collision/xQuickCull.h"
#include "core/entity/xEnt.h"
#include "core/entity/xEntBoulder.h"
#include "core/snd/xSndMgr.h"
#include "game/event/zEvent.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerBoulder.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"

#include <cstring>

// Called with the vent's base and amount 1 on every damage-state frame in which the player's bound
// meets the damage box.
int32_t (*zVentDamagePlayer)(xBase* source, uint32_t amount) = zEntPlayer_Damage;

namespace {

// Events 597, 598 and 599 are consecutive, so cbDispatch maps them to states 0, 1 and 2 by
// subtraction; they must stay in this order.
constexpr uint32_t EV_RESET = 10, EV_HIT = 58, EV_SCENE_FINISH = 88, EV_SET_IDLE = 597,
                   EV_SET_WARN = 598, EV_SET_DAMAGE = 599, EV_SET_OFF = 600;
// Scaled by the asset's boulderStrength: a strength of 0.5 pushes with 500 along the vent's up
// axis.
constexpr float BOULDER_PUSH = 1000.0f;

xVec3 vec(const be<float> v[3]) {
    return {v[0], v[1], v[2]};
}

// An id of 0, an unknown id, or an object of another kind gives null.
xParEmitter* findEmitter(uint32_t id) {
    if (id == 0)
        return nullptr;
    xBase* b = zSceneFindObject(id);
    return b != nullptr && b->kind == &xParEmitterKind ? xKindRecord<xParEmitter>(b) : nullptr;
}

bool firstCharacterRolling() {
    return gCurrentPlayer == 0 && gTambBall != 0;
}

// Always stops the playing sound first. A state of 3 or more, or a null group, leaves the vent
// silent.
void startStateSound(zVent* v, uint32_t state) {
    if (v->sound != -1)
        xSndMgrStop(v->sound);
    v->sound = -1;
    if (state < 3 && v->stateSound[state] != nullptr)
        v->sound =
            xSndMgrPlay(v->stateSound[state], 0, &v->frame.pos, nullptr, nullptr, nullptr, nullptr);
}

// Any state other than warn or damage, off included, takes the idle time.
float stateTime(const zVent* v, uint32_t state) {
    switch (state) {
    case zVent::ZVENT_WARN:
        return v->asset->warnTime;
    case zVent::ZVENT_DAMAGE:
        return v->asset->damageTime;
    default:
        return v->asset->idleTime;
    }
}

// The damage box in the world: the asset's corners in the vent's frame.
void damageBox(const zVent* v, xBound& b) {
    b = {};
    b.type = XBOUND_TYPE_OBB;
    b.box.box.lower = vec(v->asset->lower);
    b.box.box.upper = vec(v->asset->upper);
    // The local corners stay in box.box, with mat pointing at the frame; only the centre is moved
    // to world space. Corners (-1,0,-1) and (1,4,1) give a local midpoint of (0,2,0).
    const xVec3 mid = (b.box.box.lower + b.box.box.upper) * 0.5f;
    xMat4x3Toworld(&b.box.center, &v->frame, &mid);
    b.mat = const_cast<xMat4x3*>(&v->frame);
    // Fills the quick-cull data that the grid query in update passes along.
    xQuickCullForBound(&xqc_def_ctrl, &b.qcd, &b);
}

// The boulders the damage box meets: each is pushed up the vent, or hit.
struct cbVentHitsBoulder {
    zVent* vent;
    const xBound* box;
    const xMat4x3* frame;
    float strength;
    bool hit;

    bool operator()(xEnt* ent) {
        if (ent == nullptr || !xEntBoulder_Is(&ent->base))
            return true;
        // Of the three bits in 0x85, only XENT_VISIBLE may be set.
        if ((ent->flags & 0x85) != XENT_VISIBLE || ent->model == nullptr)
            return true;
        if (!xOBBHitsBound(box->box.box, *frame, ent->bound))
            return true;
        xEntBoulder* boulder = reinterpret_cast<xEntBoulder*>(ent);
        // The player's own ball is pushed, never hit.
        if (firstCharacterRolling() && boulder == boulderVehicle)
            hit = false;
        if (hit) {
            zEntEvent(&vent->base, 0, &ent->base, EV_HIT, nullptr, xParamWidget::none(), 0,
                      FORCE_EVENT_IF_ENABLED);
        } else {
            const xVec3 f = frame->up * (BOULDER_PUSH * strength);
            xEntBoulder_AddForce(boulder, &f);
        }
        return true;
    }
};

} // namespace

// An asset too short for its record leaves the asset and all three emitters null. A null eventFunc
// means a type ignores events.
void zVentType::load(xBase& object, xAssetView view) {
    zVentType& t = reinterpret_cast<zVentType&>(object);
    const bool fits = view.size >= sizeof(zVentTypeAsset);
    xDynAssetBaseInit(object, view, fits ? sizeof(zVentTypeAsset) : 0);
    object.eventFunc = nullptr;
    t.asset = fits ? view.at<zVentTypeAsset>(0) : nullptr;
    t.emitter[0] = t.asset != nullptr ? findEmitter(t.asset->idleEmitter) : nullptr;
    t.emitter[1] = t.asset != nullptr ? findEmitter(t.asset->warnEmitter) : nullptr;
    t.emitter[2] = t.asset != nullptr ? findEmitter(t.asset->damageEmitter) : nullptr;
}

void zVent::load(xBase& object, xAssetView view) {
    zVent& v = reinterpret_cast<zVent&>(object);
    const xBaseKind* kind = object.kind;
    // The memset clears the kind too, so it is saved and restored; it also leaves emitters zeroed
    // for missing templates.
    std::memset(static_cast<void*>(&v), 0, sizeof(zVent));
    object.kind = kind;
    const bool fits = view.size >= sizeof(zVentAsset);
    xDynAssetBaseInit(object, view, fits ? sizeof(zVentAsset) : 0);
    object.eventFunc = cbDispatch;
    v.sound = -1;
    v.state = ZVENT_IDLE;
    v.frame = g_I3;
    if (!fits)
        return;
    v.asset = view.at<zVentAsset>(0);
    const xVec3 rot = vec(v.asset->rot);
    xMat3x3Euler(&v.frame, &rot);
    v.frame.pos = vec(v.asset->pos);
    // Without its type the vent stays inert.
    xBase* type = zSceneFindObject(v.asset->type);
    v.type =
        type != nullptr && type->kind == &zVentTypeKind ? xKindRecord<zVentType>(type) : nullptr;
    // Set before the type check, so an inert vent still holds its idle time.
    v.timeLeft = v.asset->idleTime;
    if (v.type == nullptr)
        return;
    for (int32_t i = 0; i < 3; i++) {
        const xParEmitter* tmpl = v.type->emitter[i];
        if (tmpl == nullptr)
            continue;
        // A copy by value, so the last emit position and velocity are per vent.
        v.emitter[i] = *tmpl;
        if (tmpl->tasset != nullptr)
            v.vel[i] = vec(tmpl->tasset->vel);
    }
}

int32_t zVent::cbDispatch(xBase*, xBase* to, uint32_t event, const float*, xParamWidget, uint32_t) {
    zVent* v = xKindRecord<zVent>(to);
    switch (event) {
    case EV_RESET:
    case EV_SCENE_FINISH:
        v->state = ZVENT_IDLE;
        v->timeLeft = v->asset != nullptr ? v->asset->idleTime.get() : 0.0f;
        break;
    case EV_SET_IDLE:
    case EV_SET_WARN:
    case EV_SET_DAMAGE:
        v->state = event - EV_SET_IDLE;
        startStateSound(v, v->state);
        break;
    case EV_SET_OFF:
        // Called while the state is still the old one but with ZVENT_OFF, which only stops the
        // playing sound.
        startStateSound(v, ZVENT_OFF);
        v->state = ZVENT_OFF;
        break;
    default:
        break;
    }
    // Every event, known or not, reports 1.
    return 1;
}

void zVent::update(float dt) {
    // The off state returns here, so emitter[state] below is only ever indexed 0 to 2.
    if (type == nullptr || asset == nullptr || state >= ZVENT_OFF)
        return;
    if (asset->flags & ZVENT_CYCLE) {
        timeLeft -= dt;
        // Overshoot is dropped: with 0.01 left and dt 0.033, the next state starts with its full
        // time.
        if (timeLeft < 0.0f) {
            state = state == ZVENT_IDLE   ? ZVENT_WARN
                    : state == ZVENT_WARN ? ZVENT_DAMAGE
                                          : ZVENT_IDLE;
            timeLeft = stateTime(this, state);
            startStateSound(this, state);
        }
    }

    xParEmitter& e = emitter[state];
    xParEmitterCustomSettings settings = {};
    settings.flags = 0x300;
    settings.pos = frame.pos;
    settings.pos_prev = e.last_emit_position;
    const xVec3& v = vel[state];
    // The template velocity is given in the vent's local axes; (0,5,0) becomes frame.up times 5.
    settings.vel = frame.right * v.x + frame.up * v.y + frame.at * v.z;
    settings.vel_prev = e.last_emit_velocity;
    xParEmitterEmitCustom(&e, dt, &settings);

    if (state != ZVENT_DAMAGE)
        return;
    xBound box;
    damageBox(this, box);
    xEnt* player = globals.player.ent;
    // A rolling first character is spared unless the asset sets ZVENT_HURTS_BALL.
    if (player != nullptr && (!firstCharacterRolling() || (asset->flags & ZVENT_HURTS_BALL))) {
        xCollis coll = {};
        coll.flags = 0x1F00;
        coll.oid = player->base.id;
        xBoundHitsBound(&box, &player->bound, &coll);
        // Bit 0x1 of the result flags is taken as contact.
        if (coll.flags & 0x1)
            zVentDamagePlayer(&base, 1);
    }
    const float strength = asset->boulderStrength;
    // A strength of zero or less skips the boulder pass entirely.
    if (strength > 0.0f) {
        cbVentHitsBoulder cb = {this, &box, &frame, strength,
                                (asset->flags & ZVENT_HIT_BOULDERS) != 0};
        xGridCheckBound(colls_grid, box, box.qcd, cb);
    }
}

const xBaseKind zVentTypeKind = {
    .name = "game_object:VentType",
    .baseType = 106,
    .size = sizeof(zVentType),
    .assetSize = sizeof(zVentTypeAsset),
    .init = xKindInit<zVentType::load>,
};

const xBaseKind zVentKind = {
    .name = "game_object:Vent",
    .baseType = BT_VENT,
    .size = sizeof(zVent),
    .assetSize = sizeof(zVentAsset),
    .init = xKindInit<zVent::load>,
};
