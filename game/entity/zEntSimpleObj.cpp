/*
 * Builds and runs the level's simple objects: props that show a model, may turn to face the camera
 * or the player, play an animation, break as destructibles, answer events, ride other entities and
 * fade. Init reads the asset's collision byte, flags byte and links; Setup and Reset bring the
 * object back to the asset's state; and the event callback changes visibility, collision,
 * animation and effects. MgrInit runs once per scene after the objects exist. It splits them into
 * records for static props, which it draws itself sorted by model and light kit with level of
 * detail, and a custom list that keeps each object's own update and render hooks. Each frame
 * MgrUpdateRender draws the records, and MgrCustomUpdate and MgrCustomRender run the rest.
 */
#include "game/entity/zEntSimpleObj.h"

#include "core/base/xBaseKind.h"
#include "core/collision/xGrid.h"
#include "core/entity/xEnt.h"
#include "core/event/xEvent.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xLightKit.h"
#include "core/model/xModel.h"
#include "core/model/xModelBucket.h"
#include "core/pack/xST.h"
#include "core/scene/xScene.h"
#include "core/str/xString.h"
#include "core/render/xSkyDome.h"
#include "core/save/xSerial.h"
#include "game/camera/zCamera.h"
#include "game/entity/zDestructible.h"
#include "game/entity/zThrown.h"
#include "game/fx/zFX.h"
#include "game/fx/zReactive.h"
#include "game/lod/zLOD.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "game/zGoo.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwEngine.h"
#include "host/gfx/hostRwMatrix.h"
#include "host/gfx/hostRwRenderState.h"
#include "host/os/hostOS.h"
#include "platform/anim/iAnim.h"
#include "platform/camera/iCamera.h"
#include "platform/model/iModel.h"

namespace {
constexpr uint32_t EVENT_COLLISION_ON = 83;
constexpr uint32_t EVENT_COLLISION_OFF = 84;
constexpr uint32_t EVENT_SET_AS_SKYDOME = 306;
constexpr uint32_t EVENT_SET_AS_GOO = 315;
constexpr uint32_t EVENT_GOO_SET_WARB = 431;
constexpr uint32_t EVENT_GOO_SET_FREEZE_DURATION = 432;
constexpr uint32_t EVENT_GOO_MELT = 433;
constexpr uint32_t EVENT_COLLISION_RESET = 747;
constexpr uint32_t EVENT_SCENE_PREPARE = 87;
constexpr uint32_t EVENT_DRIVENBY = 216;
constexpr uint32_t EVENT_SET_OPACITY = 533;
constexpr uint32_t EVENT_SET_BOUNCE_BACK = 763;
constexpr uint32_t EVENT_SET_NOT_BOUNCE_BACK = 770;
constexpr uint8_t ENT_FLAG_BOUNCE_BACK = 0x20;
// More-flags: a throwable object.
constexpr uint16_t MORE_FLAG_THROWABLE = 0x8;

// The asset's flags byte and what it asks for.
constexpr uint32_t ASSET_FLAGS = 89;
constexpr uint8_t ASSET_FACE_CAMERA = 0x02;
constexpr uint8_t ASSET_FACE_PLAYER = 0x04;
constexpr uint8_t ASSET_UPRIGHT = 0x10;

// The asset's collision byte (after the entity head and 8 bytes the object does not read).
constexpr uint32_t ASSET_COLLISION_TYPE = 88;
// Who collides with a solid object: the player, enemies and dynamic entities; a collision
// switched on by an event takes only the player and enemies.
constexpr uint8_t COLLIDED_BY_ASSET = 0x1C;
constexpr uint8_t COLLIDED_BY_EVENT = 0x18;

// The collision the asset asks for: its byte is the collision type, and 0 is not solid.
void assetCollision(zEntSimpleObj* obj) {
    // Init, Reset and the Collision Reset event all come back here, so the byte kept from the
    // asset is what each of them restores. The mask is overwritten rather than merged, which drops
    // any bits an event added.
    xEnt& e = obj->ent.ent;
    e.collisionType = obj->collisionType;
    e.collCheckMask = e.collisionType != XENT_COLLTYPE_NONE ? COLLIDED_BY_ASSET : 0;
}

void assetSimpleFlags(zEntSimpleObj* obj) {
    // Each asset bit maps onto one sflags bit. Bits already set stay set, and the reactive and
    // partial-camera bits set elsewhere are left alone.
    if (obj->assetFlags & ASSET_FACE_CAMERA)
        obj->sflags |= ZSIMPLE_FACE_CAMERA;
    if (obj->assetFlags & ASSET_FACE_PLAYER)
        obj->sflags |= ZSIMPLE_FACE_PLAYER;
    if (obj->assetFlags & ASSET_UPRIGHT)
        obj->sflags |= ZSIMPLE_UPRIGHT;
}

// The animation the asset names as its own, kept only when it is skeletal data made for the
// model's bones; an auto-animated object or one with an animation table has none.
void* ownAnimation(zEntSimpleObj* obj) {
    const xEnt& e = obj->ent.ent;
    // Every guard returns null, leaving the object with no animation of its own: automatic
    // animation and an animation table already drive the model, and without an atomic there are no
    // bones to compare against.
    if ((e.miscFlags & ZENT_AUTO_ANIM) || obj->ent.atbl != nullptr || e.asset == nullptr ||
        e.model == nullptr || e.model->Atomic == nullptr)
        return nullptr;
    const uint32_t id = e.asset->animListID;
    if (id == 0)
        return nullptr;
    uint32_t size = 0;
    void* data = xSTFindAsset(id, &size);
    // The data must pass the skeletal check before its bone count is read. A count of zero, or any
    // mismatch with the model's skeleton, rejects it.
    if (data == nullptr || !iAnimSKBCheck(data, size))
        return nullptr;
    const uint32_t bones = iAnimBoneCount(data);
    if (bones == 0 || bones != iModelNumBones(e.model->Atomic))
        return nullptr;
    return data;
}

// One frame of the object's own animation: its time wraps once at the duration; the pose
// goes into the bone matrices after the root's.
void poseOwnAnimation(zEntSimpleObj* obj, float dt) {
    xModelInstance* model = obj->ent.ent.model;
    // Nothing is posed while the reactive module owns the model, while the model is hidden, or
    // when it lacks an atomic or matrices to write into.
    if (obj->anim == nullptr || (obj->sflags & ZSIMPLE_REACTIVE) || model == nullptr ||
        (model->Flags & XMODEL_HIDDEN) || model->Atomic == nullptr || model->Mat == nullptr)
        return;
    const float duration = iAnimDuration(obj->anim);
    // The time wraps by one duration only. With duration 2 and time 1.5, a step of 0.8 gives 0.3.
    // The time still advances when the bone check below fails.
    obj->animTime += dt;
    if (obj->animTime >= duration)
        obj->animTime -= duration;
    const uint32_t bones = iAnimBoneCount(obj->anim);
    // The pose buffers below hold 64 bones on the stack, so larger skeletons are skipped, as is
    // any skeleton larger than the model's matrix array.
    if (bones == 0 || bones > 64 || bones > model->BoneCount)
        return;
    xVec3 pos[64];
    xQuat rot[64];
    iAnimEval(obj->anim, obj->animTime, 0, pos, rot);
    // The first matrix belongs to the root, so bones are written from the second one on.
    iModelAnimMatrices(model->Atomic, rot, pos, reinterpret_cast<RwMatrix*>(model->Mat + 1));
}
} // namespace

void zEntSimple_Orientation(const xMat4x3& target, xMat4x3* m, bool upright) {
    // The axis lengths are measured first so that the rebuilt unit axes keep the matrix's scale.
    // The position is never changed.
    const float lr = xVec3Length(&m->right), lu = xVec3Length(&m->up), la = xVec3Length(&m->at);
    xVec3 at = target.pos - m->pos;
    // Right is the horizontal perpendicular of the direction to the target: for a target straight
    // along +x, at is (1,0,0) and right is (0,0,-1).
    xVec3 right = {at.z, 0.0f, -at.x};
    xVec3 up;
    if (upright) {
        // Upright keeps only the horizontal part of the direction, so the model turns about world
        // up without tilting. Otherwise up is at crossed with right, and the model pitches towards
        // the target.
        at = {-right.z, 0.0f, right.x};
        up = {0.0f, 1.0f, 0.0f};
    } else {
        xVec3Cross(&up, &at, &right);
    }
    xVec3Normalize(&at, &at);
    xVec3Normalize(&up, &up);
    xVec3Normalize(&right, &right);
    m->right = right * lr;
    m->up = up * lu;
    m->at = at * la;
}

void zEntSimpleObj_Update(xEnt* ent, xScene* scene, float dt) {
    zEntSimpleObj* obj = reinterpret_cast<zEntSimpleObj*>(ent);
    // The entity's common update runs first, so the facing turns below act on the matrix it has
    // just produced.
    xEntUpdate(ent, scene, dt);
    xModelInstance* model = ent->model;
    if (model != nullptr && model->Mat != nullptr) {
        const bool upright = (obj->sflags & ZSIMPLE_UPRIGHT) != 0;
        // Camera facing is applied before player facing, so with both flags set the player turn,
        // done last, wins.
        if (obj->sflags & ZSIMPLE_FACE_CAMERA)
            if (const xMat4x3* cam = zCamGetMatrix())
                zEntSimple_Orientation(*cam, model->Mat, upright);
        if (obj->sflags & ZSIMPLE_FACE_PLAYER) {
            const xEnt* player = globals.player.ent;
            if (player != nullptr && player->frame != nullptr)
                zEntSimple_Orientation(player->frame->transform, model->Mat, upright);
        }
    }
    // The destructible update runs after facing and before the own animation, which
    // takeDestructible may have chosen from the destructible's state.
    if (obj->destructible != nullptr)
        zDestructibleAsset_Update(ent, obj->destructible, scene, dt);
    poseOwnAnimation(obj, dt);
    // The model flags that would hold the fade back do not fit this engine's 16 flag bits.
    if (model != nullptr)
        xEntOpacityUpdate(&obj->fade, ent, dt);
}

// Any current animation is cleared first, so an id of 0 or a model without an atomic leaves the
// object unanimated. The same skeletal and bone-count checks as at Init then decide whether the
// new data is kept, and the time restarts at 0.
void zEntSimpleObj_SetOwnAnimation(zEntSimpleObj* obj, uint32_t animID) {
    obj->anim = nullptr;
    obj->animTime = 0.0f;
    const xModelInstance* m = obj->ent.ent.model;
    if (animID == 0 || m == nullptr || m->Atomic == nullptr)
        return;
    uint32_t size = 0;
    void* data = xSTFindAsset(animID, &size);
    if (data == nullptr || !iAnimSKBCheck(data, size))
        return;
    const uint32_t bones = iAnimBoneCount(data);
    if (bones != 0 && bones == iModelNumBones(m->Atomic))
        obj->anim = data;
}

void zEntSimpleObj_Render(xEnt* ent) {
    // The model is drawn only when bit 0 of the entity flags is set and bits 0x4 and 0x80 are
    // clear; the manager's visibility test uses the same mask.
    if (ent->model != nullptr && (ent->flags & 0x85) == 1)
        xModelRender(ent->model);
}

// Empty, so simple objects have no move step of their own.
void zEntSimpleObj_Move(xEnt*, xScene*, float, xEntFrame*) {}

void zEntSimpleObj_Save(zEntSimpleObj* obj, xSerial* s) {
    // Only the entity's common state goes through the serializer; the object's own fields are not
    // written.
    xEntSave(&obj->ent.ent, s);
}

void zEntSimpleObj_Load(zEntSimpleObj* obj, xSerial* s) {
    xEntLoad(&obj->ent.ent, s);
}

namespace {
constexpr uint32_t EVENT_VISIBLE = 3;
constexpr uint32_t EVENT_INVISIBLE = 4;

// The destructible records the object's models, picks its animation and starts its state's
// first one.
void takeDestructible(zEntSimpleObj* obj) {
    // Hands the destructible the models it swaps and hides as it breaks. animControl is set to 1
    // each time, and the state index is checked against the state count before its first animation
    // id is read.
    zDestructible* d = obj->destructible;
    if (d == nullptr)
        return;
    d->model = obj->ent.ent.model;
    d->collModel = obj->ent.ent.collModel;
    d->animControl = 1;
    if (d->state < d->stateCount && d->states[d->state].animCount != 0)
        zEntSimpleObj_SetOwnAnimation(obj, d->states[d->state].anims[0]);
}

// A broken object looks whole again: its starting model, shown.
void restoreStartingModel(zEntSimpleObj* obj) {
    zDestructible* d = obj->destructible;
    xEnt* e = &obj->ent.ent;
    xModelInstance* m = e->model;
    // Nothing is done when the destructible kept no starting model, or when the object still shows
    // it, compared by model id.
    if (d->startModel == nullptr || m == nullptr || m->ModelID == d->startModelID)
        return;
    xModelInstance* start = d->startModel;
    m->Atomic = start->Atomic;
    m->PipeFlags = start->PipeFlags;
    m->Bucket = start->Bucket;
    m->Bound = start->Bound;
    m->FadeStart = start->FadeStart;
    m->FadeEnd = start->FadeEnd;
    // The hidden bit is dropped so that the restored model shows even when the starting model
    // carries that bit.
    m->Flags = static_cast<uint16_t>(start->Flags & ~XMODEL_HIDDEN);
    m->ModelID = d->startModelID;
    // The bound follows the model's matrix again and is recomputed from the restored fields.
    e->bound.mat = m->Mat;
    zEntBoundUpdate(e);
}

// The object rides its Drivenby targets again: each entity found becomes dynamic when it has
// no motion frame, and carries the object in the link's drive mode.
void rideAgain(zEntSimpleObj* obj, xScene* scene) {
    xEnt* e = &obj->ent.ent;
    if (e->base.link == nullptr || scene == nullptr)
        return;
    // Only links that send Drivenby count. A link to the object itself, or to something that is
    // not an entity, is skipped.
    for (uint32_t i = 0; i < e->base.linkCount; i++) {
        const xLinkAsset& link = e->base.link[i];
        if (link.dstEvent != EVENT_DRIVENBY)
            continue;
        xBase* b = xSceneResolvID(scene, link.dstAssetID);
        if (b == nullptr || !xBaseIsEntity(b) || b == &e->base)
            continue;
        xEnt* target = xEntFromBase(b);
        // A target without a motion frame is made dynamic and re-initialised for its type before
        // it takes the rider.
        if (target->frame == nullptr) {
            target->collisionType = XENT_COLLTYPE_DYNAMIC;
            xEntInitForType(target);
        }
        e->driver = target;
        // The drive mode comes from the link's first parameter. The range check keeps the integer
        // conversion defined: 3.7 gives 3, and a value beyond the int32 range, or NaN, gives 0.
        const float mode = link.param[0];
        e->driveMode =
            mode > -2147483648.0f && mode < 2147483648.0f ? static_cast<int32_t>(mode) : 0;
        // Each matching link adds one rider to its target, while driver keeps the last target
        // found.
        target->riderCount++;
    }
}

void boundUpdateAtModel(xEnt* e) {
    // Recomputes the bound at the model's position, through the entity's own hook when it has one
    // and through the default otherwise. Nothing happens without a model.
    if (e->model == nullptr)
        return;
    if (e->boundUpdate != nullptr)
        e->boundUpdate(e, &e->model->Mat->pos);
    else
        xEntDefaultBoundUpdate(e, &e->model->Mat->pos);
}
} // namespace

int32_t zEntSimpleObjEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                             xParamWidget, uint32_t widgetID) {
    // xKindRecord gives the object record for the receiving base. Every event returns 1, whether
    // or not it is handled.
    zEntSimpleObj* obj = xKindRecord<zEntSimpleObj>(to);
    xEnt& e = obj->ent.ent;
    // What the object tells itself has come from its destructible already.
    if (obj->destructible != nullptr && from != to)
        zDestructibleAsset_EventCB(&e, from, obj->destructible, event, param, widgetID);
    switch (event) {
    case EVENT_VISIBLE:
    case XEVENT_FAST_VISIBLE:
        xEntShow(&e);
        zFXPopFromEvent(&e, param, true);
        break;
    case EVENT_INVISIBLE:
    case XEVENT_FAST_INVISIBLE:
        xEntHide(&e);
        zFXPopFromEvent(&e, param, false);
        break;
    case XEVENT_COLLISION_VISIBLE_ON:
        // Collision and visibility go on together. The object becomes static and solid for the
        // event's collider set, added to whatever mask it had, and its grid entry is taken out
        // before the bound is recomputed at the model.
        e.collisionType = XENT_COLLTYPE_STATIC;
        e.collCheckMask |= COLLIDED_BY_EVENT;
        xEntShow(&e);
        xGridRemove(&e.gridBound);
        boundUpdateAtModel(&e);
        zFXPopFromEvent(&e, param, true);
        break;
    case XEVENT_COLLISION_VISIBLE_OFF:
        // Only the event's collider bits are removed, so asset bits outside 0x18 stay set: of
        // 0x1C, 0x04 remains.
        e.collisionType = XENT_COLLTYPE_NONE;
        e.collCheckMask &= static_cast<uint8_t>(~COLLIDED_BY_EVENT);
        xEntHide(&e);
        zFXPopFromEvent(&e, param, false);
        break;
    case EVENT_COLLISION_ON:
    case EVENT_COLLISION_OFF:
    case EVENT_COLLISION_RESET:
        // Reset returns to the asset's collision, while On and Off replace the mask outright, so
        // On gives exactly 0x18 and Off gives 0. The bound is recomputed in all three cases.
        if (event == EVENT_COLLISION_RESET) {
            assetCollision(obj);
        } else {
            const bool on = event == EVENT_COLLISION_ON;
            e.collisionType = on ? XENT_COLLTYPE_STATIC : XENT_COLLTYPE_NONE;
            e.collCheckMask = on ? COLLIDED_BY_EVENT : 0;
        }
        zEntBoundUpdate(&e);
        break;
    case XEVENT_RESET:
        zEntSimpleObj_Reset(obj, globals.sceneCur);
        break;
    case XEVENT_DESTROY:
        // A thrown object is removed through the thrown module. A ridden driver loses this rider,
        // its count never going below zero, before the link is cleared.
        if (e.extraFlags & MORE_FLAG_THROWABLE)
            zThrown_KillFruit(&e);
        if (e.driver != nullptr) {
            if (e.driver->riderCount > 0)
                e.driver->riderCount--;
            e.driver = nullptr;
        }
        break;
    case EVENT_SCENE_PREPARE:
        // Scene preparation recomputes the bound at the model's position.
        boundUpdateAtModel(&e);
        boundUpdateAtModel(&e);
        break;
    case ZENT_ANIM_PLAY:
    case ZENT_ANIM_PLAY_LOOP:
    case ZENT_ANIM_STOP:
    case ZENT_ANIM_PAUSE:
    case ZENT_ANIM_RESUME:
    case ZENT_ANIM_TOGGLE_PAUSE:
    case ZENT_ANIM_PLAY_RANDOM:
    case ZENT_ANIM_PLAY_MAYBE:
        // Every animation control event goes to the shared entity animation handler.
        zEntAnimEvent(&obj->ent, event, param);
        break;
    case XEVENT_LAUNCH_SHRAPNEL:
    case XEVENT_SET_UPDATE_DISTANCE:
    case XEVENT_CAMERA_COLLIDE_OFF:
    case XEVENT_CAMERA_COLLIDE_ON:
        // These events are handled wholly by the common entity handler. Partial also records the
        // flag that zEntSimpleObj_UsePartialCameraCollision reads.
        zEntEventCommon(&e, event, param, widgetID);
        break;
    case XEVENT_CAMERA_COLLIDE_PARTIAL:
        zEntEventCommon(&e, event, param, widgetID);
        obj->sflags |= ZSIMPLE_PARTIAL_CAMERA;
        break;
    case XEVENT_SET_LIGHTKIT:
        // A managed object's record draws with the kit too, and so does a burnable
        // object's second record, drawn in its place once it burns or is reset.
        if (xLightKit* kit = zEntEventCommon(&e, event, param, widgetID); kit && obj->simpleMgr) {
            obj->simpleMgr->lightKit = kit;
            if (obj->simpleMgrExtra != nullptr)
                obj->simpleMgrExtra->lightKit = kit;
        }
        break;
    case EVENT_SET_OPACITY:
        // Without parameters nothing changes. A negative first parameter keeps the current alpha,
        // while the fade's rate and acceleration are still replaced: -1, 0.5, 0 sets rate 0.5 and
        // acceleration 0 without touching alpha.
        if (param != nullptr) {
            if (param[0] >= 0.0f && e.model != nullptr)
                e.model->Alpha = param[0];
            obj->fade.rate = param[1];
            obj->fade.accel = param[2];
        }
        break;
    case EVENT_SET_BOUNCE_BACK:
        e.flags |= ENT_FLAG_BOUNCE_BACK;
        break;
    case EVENT_SET_NOT_BOUNCE_BACK:
        e.flags &= static_cast<uint8_t>(~ENT_FLAG_BOUNCE_BACK);
        break;
    case EVENT_SET_AS_GOO: {
        // Without parameters, the depth and the freeze group are both 0.
        const float depth = param != nullptr ? param[0] : 0.0f;
        const int32_t freezeGroup = param != nullptr ? static_cast<int32_t>(param[1]) : 0;
        zGooAdd(&e, depth, freezeGroup);
        break;
    }
    case EVENT_GOO_SET_WARB:
        zFXGooEventSetWarb(&e, param);
        break;
    case EVENT_GOO_SET_FREEZE_DURATION:
        if (param != nullptr)
            zFXGooEventSetFreezeDuration(&e, param[0]);
        break;
    case EVENT_GOO_MELT:
        zFXGooEventMelt(&e);
        break;
    case EVENT_SET_AS_SKYDOME:
        if (param != nullptr) {
            // The first two parameters are truncated to integers, and the third is passed as true
            // only when it is exactly 0.
            xSkyDome_AddEntity(&e, static_cast<int32_t>(param[0]), static_cast<int32_t>(param[1]),
                               param[2] == 0.0f);
            VisUpdateSimpleMgr(&e); // the simple-object manager no longer draws it
        }
        break;
    case XEVENT_HIT:
        // A struck reactive object plays its hit (the player's attacks send Hit to what they
        // touch); fire reaches it through the explosions' damage instead.
        if (obj->sflags & ZSIMPLE_REACTIVE)
            zReactiveDamage(*obj, static_cast<zHitSource>(0), param != nullptr ? param[0] : 1.0f);
        break;
    default:
        break;
    }
    return 1;
}

// In the kind table, links sit at byte 92 of the asset, the offset Init uses for a non-track
// object, and init installs the event callback after building the record.
const xBaseKind zEntSimpleObjKind = {
    .name = "Simple",
    .baseType = BT_SIMPLE_OBJECT,
    .size = sizeof(zEntSimpleObj),
    .linksAt = 92,
    .flags = XKIND_ENTITY,
    .init =
        [](xBase* b, xAssetView a, const xBaseKind&) {
            zEntSimpleObj_Init(xKindRecord<zEntSimpleObj>(b), a, false, true);
            b->eventFunc = zEntSimpleObjEventCB;
        },
    .setup = [](xBase* b, xScene*) { zEntSimpleObj_Setup(xKindRecord<zEntSimpleObj>(b)); },
    .reset = [](xBase* b, xScene* s) { zEntSimpleObj_Reset(xKindRecord<zEntSimpleObj>(b), s); },
    .save = [](xBase* b, xSerial* s) { zEntSimpleObj_Save(xKindRecord<zEntSimpleObj>(b), s); },
    .load = [](xBase* b, xSerial* s) { zEntSimpleObj_Load(xKindRecord<zEntSimpleObj>(b), s); },
};

// Tracks share the record and the set-up and reset paths. Their links sit at byte 152, the offset
// Init uses for tracks.
const xBaseKind zEntTrackKind = {
    .name = "Track",
    .baseType = BT_TRACK,
    .size = sizeof(zEntSimpleObj),
    .linksAt = 152,
    .flags = XKIND_ENTITY,
    .init = xKindInit<zEntTrackPhysics_Init>,
    .setup = [](xBase* b, xScene*) { zEntSimpleObj_Setup(xKindRecord<zEntSimpleObj>(b)); },
    .reset = [](xBase* b, xScene* s) { zEntSimpleObj_Reset(xKindRecord<zEntSimpleObj>(b), s); },
};

void zEntSimpleObj_Init(zEntSimpleObj* obj, xAssetView view, bool track, bool destructible) {
    // The four-character code tells tracks from plain objects. The asset offsets read next count
    // from the entity head the view starts with.
    zEntInit(&obj->ent, view.at<xEntAsset>(0),
             track ? xFourCC('T', 'R', 'C', 'K') : xFourCC('S', 'I', 'M', 'P'));
    obj->simpleMgr = nullptr;
    obj->destructible = nullptr;
    // The raw collision byte is kept apart from the entity's live collision type, so events can
    // change the live type and Reset can restore it.
    obj->collisionType = view.u8(ASSET_COLLISION_TYPE);
    obj->assetFlags = view.u8(ASSET_FLAGS);
    obj->sflags = 0;
    assetSimpleFlags(obj);
    xBaseSetLinks(&obj->ent.ent.base, view, track ? 152 : 92);
    xEnt* e = &obj->ent.ent;
    // The player is added to the penetration mask on top of whatever zEntInit set.
    e->collPenMask |= XENT_COLLTYPE_PLAYER;
    assetCollision(obj);
    e->update = zEntSimpleObj_Update;
    e->render = zEntSimpleObj_Render;
    // The own animation is chosen here, before any destructible exists; takeDestructible below may
    // replace it with the current state's first animation.
    obj->anim = ownAnimation(obj);
    obj->animTime = 0.0f;
    xEntOpacityInit(&obj->fade);
    if (e->model != nullptr) {
        // The scene's grids are made after its objects: the bound is filed at set-up.
        auto boundUpdate = e->boundUpdate;
        e->boundUpdate = nullptr;
        xEntReset(e);
        // The hook is put back at once, so later bound updates take their usual path.
        e->boundUpdate = boundUpdate;
    }
    if (destructible && e->model != nullptr && e->asset != nullptr) {
        // A destructible description is looked up by the model info id's hash extended with the
        // _destruct suffix. Only when that asset exists is the destructible built, and the object
        // is marked hittable when the build succeeded.
        const uint32_t info = e->asset->modelInfoID;
        const uint32_t id = xStrHashCat(info, "_destruct");
        if (xSTFindAsset(id, nullptr) != nullptr) {
            zDestructibleAsset_Init(id, obj->destructible, e, info);
            if (obj->destructible != nullptr)
                e->extraFlags |= XENT_HITTABLE;
        }
        // takeDestructible returns at once when no destructible was built.
        takeDestructible(obj);
    }
}

void zEntSimpleObj_Setup(zEntSimpleObj* obj) {
    // Objects without a model skip the entity set-up.
    if (obj->ent.ent.model != nullptr)
        zEntSetup(&obj->ent);
    // Gives the destructible the collision model that set-up produced, when Init left it without
    // one.
    if (zDestructible* d = obj->destructible)
        if (d->collModel == nullptr)
            d->collModel = obj->ent.ent.collModel;
}

void zEntSimpleObj_Reset(zEntSimpleObj* obj, xScene* scene) {
    xEnt* e = &obj->ent.ent;
    // Destructible objects are rebuilt first: the starting model is restored, the destructible
    // state reset, its models and animation taken again, and the Drivenby rides set up again.
    if (obj->destructible != nullptr && e->model != nullptr) {
        restoreStartingModel(obj);
        zDestructibleAsset_Reset(obj->destructible, e);
        takeDestructible(obj);
        rideAgain(obj, scene);
    }
    xModelInstance* model = e->model;
    if (model == nullptr)
        return;
    // The bound follows the model's matrix, and the physics flags are cleared before the common
    // entity reset.
    e->bound.mat = model->Mat;
    e->physFlags = 0;
    zEntReset(&obj->ent);
    assetSimpleFlags(obj); // bits are never cleared here
    e->collPenMask |= XENT_COLLTYPE_PLAYER;
    assetCollision(obj);
    e->update = zEntSimpleObj_Update;
    e->render = zEntSimpleObj_Render;
    // A reactive object keeps its animation time across a reset.
    if ((obj->sflags & ZSIMPLE_REACTIVE) == 0)
        obj->animTime = 0.0f;
    xEntOpacityInit(&obj->fade);
    // A managed object's record keeps the world bound sphere it is culled with, recomputed here at
    // the reset matrix. Without an atomic the sphere is zero-sized at the origin.
    if (zSimpleMgr* r = obj->simpleMgr) {
        RwSphere sphere = {};
        if (model->Atomic != nullptr)
            iModelWorldBoundSphere(model->Atomic, reinterpret_cast<const RwMatrix*>(model->Mat),
                                   &sphere);
        r->sphere = {{sphere.center.x, sphere.center.y, sphere.center.z}, sphere.radius};
    }
    if (obj->destructible != nullptr)
        e->extraFlags |= XENT_HITTABLE;
}

// ---- The simple-object manager ----

namespace {

// Each MgrInit call rebuilds both lists from the active heap; the temporary partition buffer lives
// only during that call.
zSimpleMgr* sMgrList = nullptr;
uint32_t sMgrCount = 0;
zEntSimpleObj** sSimpleCustomList = nullptr;
uint32_t sSimpleCustomCount = 0;

// Larger than any squared distance the render compares, so a distance set to this value never
// culls and never switches detail.
constexpr float FAR_AWAY2 = 1.0e38f;
constexpr uint16_t BASE_FLAG_SKIP_UPDATE = 0x40;
constexpr uint16_t BASE_FLAG_NEVER_CULLED = 0x80;

// More-flags of props that move or animate on their own: thrown (0x8), with animated
// collision (0x20), and 0x80.
constexpr uint16_t MORE_FLAGS_NOT_STATIC = 0x8 | 0x20 | 0x80;

// A stackable object falls until it rests on something: it moves, so it is never a static
// prop.
bool managed(zEntSimpleObj* obj) {
    xEnt& e = obj->ent.ent;
    const xModelInstance* m = e.model;
    // Each test rules out something that changes the model or its place after set-up:
    // destructibles, movers, thrown or animated-collision props, animation tables on non-reactive
    // objects, automatic or own animation, chained models, model animation, tracks and ridden
    // objects.
    return obj->destructible == nullptr && e.move == nullptr &&
           (e.extraFlags & MORE_FLAGS_NOT_STATIC) == 0 &&
           (obj->ent.atbl == nullptr || (obj->sflags & ZSIMPLE_REACTIVE) != 0) &&
           (e.miscFlags & ZENT_AUTO_ANIM) == 0 && obj->anim == nullptr && m != nullptr &&
           m->Next == nullptr && m->Anim == nullptr && e.base.baseType != BT_TRACK &&
           e.driver == nullptr && !(e.flags & XENT_STACKABLE);
}

// Records sharing a model come together, and within them those sharing a light kit. The
// model's asset id stands for its atomic so that the order is the same on every run.
bool drawsBefore(const zSimpleMgr& a, const zSimpleMgr& b) {
    // Ordering by model id and then by light kit keeps equal models next to each other, so the
    // render loop changes state less often.
    const uint32_t ia = a.model->ModelID, ib = b.model->ModelID;
    if (ia != ib)
        return ia < ib;
    const uintptr_t ka = reinterpret_cast<uintptr_t>(a.lightKit);
    const uintptr_t kb = reinterpret_cast<uintptr_t>(b.lightKit);
    return ka < kb;
}

void setVisible(zSimpleMgr* r) {
    // Uses the same entity flag test as the object's render, and the model must also be bounded.
    const xEnt& e = r->object->ent.ent;
    const bool visible =
        (e.flags & 0x85) == 1 && r->model != nullptr && (r->model->Flags & XMODEL_BOUNDED) != 0;
    r->flags = visible ? (r->flags | ZSIMPLEMGR_VISIBLE) : (r->flags & ~ZSIMPLEMGR_VISIBLE);
}

RpAtomic* bucketAtomic(xModelBucket** buckets, RpAtomic* atomic) {
    // The first bucket's atomic is preferred. The fallback is used when there is no bucket array
    // or its first entry is empty.
    return buckets != nullptr && buckets[0] != nullptr ? buckets[0]->Data : atomic;
}

void fillRecord(zSimpleMgr& r, zEntSimpleObj* obj) {
    xModelInstance* model = obj->ent.ent.model;
    // The record is cleared first, so any field not set below is zero.
    r = zSimpleMgr{};
    RpAtomic* atomic = model->Atomic;
    RwSphere sphere = {};
    if (atomic != nullptr) {
        const float radius = iModelGetBoundRadius(atomic);
        // The radius is widened by ten percent only while the world sphere is taken, then
        // restored: a radius of 2 gives a cull sphere of 2.2, and the model keeps 2.
        iModelSetBoundRadius(atomic, radius * 1.1f);
        iModelWorldBoundSphere(atomic, reinterpret_cast<const RwMatrix*>(model->Mat), &sphere);
        iModelSetBoundRadius(atomic, radius);
    }
    r.sphere = {{sphere.center.x, sphere.center.y, sphere.center.z}, sphere.radius};
    // Level of detail: the model's row gives the far and detail distances, scaled by the
    // model's own scale, and the two models drawn. Without a row the object draws its own
    // model at every distance.
    r.farDist2 = FAR_AWAY2;
    r.detailDist2 = FAR_AWAY2;
    r.bucket[0] = model->Bucket;
    r.bucket[1] = nullptr;
    RpAtomic* detail = nullptr;
    if (const zLODTable* lod = zLOD_Get(&obj->ent.ent)) {
        // s is the squared length of the right axis, the model's scale squared, and an axis of
        // nearly zero length counts as 1. With scale 2, s is 4, and a no-render distance of 100
        // gives farDist2 of 400. A zero in the row leaves that distance at FAR_AWAY2.
        float s = model->Mat != nullptr ? xVec3Length2(&model->Mat->right) : 1.0f;
        if (s < 1.0e-4f)
            s = 1.0f;
        if (lod->noRenderDist != 0.0f)
            r.farDist2 = lod->noRenderDist * s;
        if (lod->lodDist[0] != 0.0f)
            r.detailDist2 = lod->lodDist[0] * s;
        r.bucket[0] = lod->baseBucket;
        r.bucket[1] = lod->lodBucket[0];
        // Atomics come from the buckets where the models have them, else from the row.
        atomic =
            bucketAtomic(lod->baseBucket, lod->baseAtomic != nullptr ? lod->baseAtomic : atomic);
        detail = bucketAtomic(lod->lodBucket[0], lod->lodAtomic[0]);
        // Without a bucket for the second level there is nothing to draw it through: the
        // object keeps its first level at every distance.
        if (r.bucket[1] == nullptr || detail == nullptr)
            r.detailDist2 = FAR_AWAY2;
    }
    // A model without a bucket pair gives its own pipe flags where the first bucket's are read.
    const uint32_t pipe = r.bucket[0] != nullptr && r.bucket[0][0] != nullptr
                              ? static_cast<uint32_t>(r.bucket[0][0]->Pipe.Flags)
                              : model->PipeFlags;
    // The record keeps the pipe flags with their low three bits cleared. Any pipe bit in 0xFF00 or
    // 0x1800000 sends the record through the buckets.
    r.flags = pipe & ~7u;
    if ((pipe & 0xFF00u) != 0 || (pipe & 0x1800000u) != 0)
        r.flags |= ZSIMPLEMGR_BUCKETS;
    // The fade start is squared only when below 1e19, where the square stays under float's limit;
    // a larger fade start means the record never fades.
    r.fadeDist2 = model->FadeStart < 1.0e19f ? model->FadeStart * model->FadeStart : FAR_AWAY2;
    r.atomic[0] = atomic;
    r.atomic[1] = detail;
    r.matrix = model->Mat;
    r.model = model;
    r.object = obj;
    r.lightKit = model->LightKit;
    // The matrix is brought up to date and the entity given one zero-time update, since this file
    // does not update managed objects again.
    if (model->Mat != nullptr)
        RwMatrixUpdate(reinterpret_cast<RwMatrix*>(model->Mat));
    xEntUpdate(&obj->ent.ent, globals.sceneCur, 0.0f);
}

// The ambient bubbles are looks only and are drawn only for what the camera sees: their
// draws come from the effects' generator, so what is in view never shifts gameplay's
// sequence (a boulder's roll, a pick of the generators) and a pad script plays the same
// whatever the camera shows.
float randomFraction() {
    // The 32-bit draw is scaled by 2^-32 in double precision: 2147483648 gives 0.5.
    return static_cast<float>(static_cast<double>(xrand_RandomInt32()) * (1.0 / 4294967296.0));
}

} // namespace

void zEntSimpleObj_MgrInit(zEntSimpleObj** objects, uint32_t count) {
    // The hook is registered once per run, while the lists are cleared on every call. Called with
    // no objects, the function only forgets the lists.
    static bool hooked = false;
    if (!hooked) {
        // The lists lie in the console's memory: a switched-off console takes them along.
        hooked = true;
        hostAddShutdownHook([] { zEntSimpleObj_MgrInit(nullptr, 0); });
    }
    sMgrList = nullptr;
    sMgrCount = 0;
    sSimpleCustomList = nullptr;
    sSimpleCustomCount = 0;
    if (count == 0 || objects == nullptr)
        return;
    // A burnable reactive object has a second record, for its burnt model.
    const uint32_t slots = count + static_cast<uint32_t>(zReactiveCountExtraModels(objects, count));
    // The buffer is sized for every object plus each burnable's second record. A failed allocation
    // leaves both lists empty.
    zEntSimpleObj** temp =
        static_cast<zEntSimpleObj**>(RwMalloc(slots * sizeof(zEntSimpleObj*), 0));
    if (temp == nullptr)
        return;
    // Managed objects fill the buffer from the front, a burnable one twice in a row, and all other
    // objects fill it from the back.
    uint32_t front = 0, back = slots;
    for (uint32_t i = 0; i < count; i++) {
        zEntSimpleObj* obj = objects[i];
        if (obj == nullptr)
            continue;
        obj->simpleMgr = nullptr;
        obj->simpleMgrExtra = nullptr;
        if (obj->destructible != nullptr && obj->ent.ent.model != nullptr)
            zDestructibleAsset_ReReset(obj->destructible, &obj->ent.ent);
        if (managed(obj)) {
            // Never updated again, so never culled either.
            obj->ent.ent.base.baseFlags |= BASE_FLAG_NEVER_CULLED;
            temp[front++] = obj;
            if (zReactiveNeedExtraModel(*obj))
                temp[front++] = obj;
        } else {
            temp[--back] = obj;
        }
    }
    // The back part holds the custom objects in reverse, so copying from the end restores array
    // order. With A managed and B and C not, the buffer is A, C, B and the custom list is B, C.
    sSimpleCustomCount = slots - back;
    if (sSimpleCustomCount != 0) {
        sSimpleCustomList = static_cast<zEntSimpleObj**>(
            xMemAlloc(gActiveHeap, sSimpleCustomCount * sizeof(zEntSimpleObj*), 0));
        // If the allocation fails the count drops to 0, so the copy loop does nothing and no
        // custom object is updated or drawn here.
        if (sSimpleCustomList == nullptr)
            sSimpleCustomCount = 0;
        for (uint32_t i = 0; i < sSimpleCustomCount; i++)
            sSimpleCustomList[i] = temp[slots - 1 - i];
    }
    if (front != 0) {
        // Records are aligned to 64 bytes. If the allocation fails the count stays 0 and no record
        // is drawn.
        sMgrList = static_cast<zSimpleMgr*>(xMemAlloc(gActiveHeap, front * sizeof(zSimpleMgr), 64));
        if (sMgrList != nullptr) {
            sMgrCount = front;
            for (uint32_t i = 0; i < front; i++) {
                // One record for each of a burnable object's two models.
                if (zReactiveNeedExtraModel(*temp[i]))
                    zReactivePreBucket(*temp[i]);
                fillRecord(sMgrList[i], temp[i]);
            }
            // Insertion sort: stable, and the lists are short.
            for (uint32_t i = 1; i < sMgrCount; i++) {
                const zSimpleMgr r = sMgrList[i];
                uint32_t k = i;
                for (; k > 0 && drawsBefore(r, sMgrList[k - 1]); k--)
                    sMgrList[k] = sMgrList[k - 1];
                sMgrList[k] = r;
            }
            for (uint32_t i = 0; i < sMgrCount; i++) {
                zSimpleMgr* r = &sMgrList[i];
                // After sorting, the first record met for an object becomes its own and gets the
                // visibility hook unless the object already has one. A second record of the same
                // object goes to the reactive module instead.
                if (r->object->simpleMgr != nullptr) {
                    zReactiveAddExtraSimpleMgr(*r->object, r);
                    continue;
                }
                r->object->simpleMgr = r;
                if (r->object->ent.ent.visUpdate == nullptr)
                    r->object->ent.ent.visUpdate = VisUpdateSimpleMgr;
                setVisible(r);
            }
        }
    }
    RwFree(temp);
}

void VisUpdateSimpleMgr(xEnt* ent) {
    // The cast relies on the entity sitting at the start of the object. Objects without a record
    // are ignored.
    zEntSimpleObj* obj = reinterpret_cast<zEntSimpleObj*>(ent);
    if (obj != nullptr && obj->simpleMgr != nullptr)
        setVisible(obj->simpleMgr);
}

void zEntSimpleObj_MgrCustomUpdate(zScene* scene, float dt) {
    for (uint32_t i = 0; i < sSimpleCustomCount; i++) {
        xEnt* e = &sSimpleCustomList[i]->ent.ent;
        // Custom objects are updated in array order through their own hook, skipping any whose
        // base carries the skip-update bit.
        if ((e->base.baseFlags & BASE_FLAG_SKIP_UPDATE) == 0 && e->update != nullptr)
            e->update(e, scene, dt);
    }
}

void zEntSimpleObj_MgrCustomRender() {
    for (uint32_t i = 0; i < sSimpleCustomCount; i++) {
        xEnt* e = &sSimpleCustomList[i]->ent.ent;
        // Each custom object is drawn through its own render hook, with no culling done here.
        if (e->render != nullptr)
            e->render(e);
    }
}

void zEntSimpleObj_MgrUpdateRender(RpWorld* world, float) {
    if (sMgrCount == 0)
        return;
    // Without a current camera or camera frame, the eye is the origin and distances are measured
    // from there.
    RwCamera* cam = RwCameraGetCurrentCamera();
    RwFrame* camFrame = cam != nullptr ? RwCameraGetFrame(cam) : nullptr;
    const RwV3d eye = camFrame != nullptr ? RwFrameGetLTM(camFrame)->pos : RwV3d{0, 0, 0};
    // The no-fog bit matters only while the camera has fog.
    const uint32_t stateMask = gCameraFog.fog.type != 0 ? 0x38u : 0x30u;
    uint32_t state = 0;
    for (uint32_t i = 0; i < sMgrCount; i++) {
        zSimpleMgr& r = sMgrList[i];
        zEntSimpleObj* obj = r.object;
        // Only the record the object owns drives its reactive animation, so a burnable's second
        // record neither deactivates nor selects anything.
        const bool reactive = obj->reactiveGenre != nullptr && obj->simpleMgr == &r;
        if ((r.flags & ZSIMPLEMGR_VISIBLE) == 0) {
            if (reactive)
                zReactiveDeactivate(*obj, true);
            continue;
        }
        const float dx = r.sphere.center.x - eye.x, dy = r.sphere.center.y - eye.y,
                    dz = r.sphere.center.z - eye.z;
        const float d2 = dx * dx + dy * dy + dz * dz;
        // A record out of range or outside the view is skipped, and a reactive owner is
        // deactivated.
        if (d2 > r.farDist2 || xModelSphereCull(&r.sphere)) {
            if (reactive)
                zReactiveDeactivate(*obj, true);
            continue;
        }
        // A reacting object is drawn by the reactive animations.
        if (reactive && zReactiveSelectLOD(*obj, d2))
            continue;
        const uint32_t s = r.flags & stateMask;
        if (s != state) {
            // Bit 0x8 set turns fog off. For bits 0x30, a value of 0x20 chooses back-face culling,
            // 0x00 or 0x10 chooses no culling, and 0x30 leaves culling as it is.
            if ((s ^ state) & 0x8)
                iCameraSetFog((s & 0x8) == 0);
            if ((s ^ state) & 0x30) {
                if ((s & 0x30) == 0x20)
                    RwRenderStateSet(rwRENDERSTATECULLMODE, rwIntState(rwCULLMODECULLBACK));
                else if ((s & 0x30) != 0x30)
                    RwRenderStateSet(rwRENDERSTATECULLMODE, rwIntState(rwCULLMODECULLNONE));
            }
            state = s;
        }
        // The detail atomic is used beyond detailDist2 when one exists; otherwise the first level
        // is drawn.
        const int k = d2 > r.detailDist2 && r.atomic[1] != nullptr ? 1 : 0;
        xModelInstance* model = r.model;
        // Bucketed records, and those beyond the fade start, hand the chosen bucket and atomic to
        // the bucket list. The others are drawn here at once under their light kit.
        if ((r.flags & ZSIMPLEMGR_BUCKETS) != 0 || d2 >= r.fadeDist2) {
            model->Bucket = r.bucket[k];
            model->Atomic = r.atomic[k];
            xModelBucket_Add(model);
        } else if (r.atomic[k] != nullptr) {
            if (model->Surface != nullptr)
                xEntSetupPipeline(model->Surface, model->Atomic);
            // The atomic's world sphere is overwritten with the record's widened sphere before
            // drawing.
            r.atomic[k]->worldBoundingSphere = {
                {r.sphere.center.x, r.sphere.center.y, r.sphere.center.z}, r.sphere.r};
            xLightKit_Enable(r.lightKit, world);
            // The colour multiply is applied to the materials only for this draw and reset right
            // after it.
            if (model->Flags & XMODEL_COLOR_MUL) {
                iModelMaterialMul(model->Atomic, model->RedMultiplier, model->GreenMultiplier,
                                  model->BlueMultiplier);
                iModelRender(r.atomic[k], reinterpret_cast<RwMatrix*>(r.matrix));
                iModelResetMaterial(model->Atomic);
            } else {
                iModelRender(r.atomic[k], reinterpret_cast<RwMatrix*>(r.matrix));
            }
        }
        // About 85 in 65536 first-level draws, roughly 0.13 percent per record per frame, spawn
        // one to eight bubbles 0.25 to 0.5 above the object's origin.
        if (k == 0 && (xrand_RandomInt32() & 0xFFFF) < 85) {
            const uint32_t bubbles = 1 + (xrand_RandomInt32() & 7);
            const xVec3 pos = {r.matrix->pos.x, r.matrix->pos.y + 0.25f + 0.25f * randomFraction(),
                               r.matrix->pos.z};
            const xVec3 spread = {0.25f, 1.0f, 0.25f};
            zFX_SpawnBubbleTrail(&pos, bubbles, &spread, nullptr);
        }
    }
    // Fog and culling are put back for whatever draws next, and a final state of 0x30 also sets no
    // culling.
    if (state & 0x8)
        iCameraSetFog(true);
    if ((state & 0x30) == 0x20 || (state & 0x30) == 0x30)
        RwRenderStateSet(rwRENDERSTATECULLMODE, rwIntState(rwCULLMODECULLNONE));
}

uint32_t zEntSimpleObj_MgrCount(zSimpleMgr** records) {
    // Both getters fill the out pointer only when given one, and return the count, which is 0
    // before MgrInit or when it kept nothing.
    if (records != nullptr)
        *records = sMgrList;
    return sMgrCount;
}

uint32_t zEntSimpleObj_MgrCustomCount(zEntSimpleObj*** objects) {
    if (objects != nullptr)
        *objects = sSimpleCustomList;
    return sSimpleCustomCount;
}

int zEntSimpleObj_UsePartialCameraCollision(zEntSimpleObj* obj) {
    // A null object counts as not partial.
    return obj != nullptr && (obj->sflags & ZSIMPLE_PARTIAL_CAMERA) != 0 ? 1 : 0;
}
