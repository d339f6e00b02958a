/*
 * Hangables are created from a "HANG" asset and set up again on reset or scene set-up. The
 * record's pivot and rest point come from the asset's offsets above and below its position, and
 * its swing plane comes from the asset's rotation. Only events change it: visibility, reset, a
 * mount burst of particles, and the calls it shares with other entities. The per-frame update does
 * nothing. Init, reset and the event callback share one helper, so every path puts the object back
 * at rest with its callbacks in place.
 */
#include "game/entity/zEntHangable.h"

#include "core/base/xBaseKind.h"
#include "core/event/xEvent.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/particle/xParEmitter.h"
#include "core/save/xSerial.h"
#include "core/str/xString.h"
#include "game/fx/zParEmitter.h"
#include "game/zGlobals.h"

#include <bit>

namespace {

enum : uint32_t {
    EV_VISIBLE = 3,
    EV_INVISIBLE = 4,
    EV_MOUNT = 32,
};

// The scene's mount burst, found at set-up.
xParEmitter* sMountEmitter = nullptr;

// Copies the asset's three big-endian floats into a plain vector.
xVec3 vec(const be<float> v[3]) {
    return {v[0], v[1], v[2]};
}

// What init and reset share: no physics and no collision masks, the slots, and the pivot,
// rest point and facing from the asset, at rest.
void hangableCommon(zEntHangable* hang) {
    xEnt& e = hang->ent.ent;
    e.physFlags = 0;
    e.collCheckMask = 0;
    e.collPenMask = 0;
    e.update = [](xEnt* ent, xScene* sc, float dt) {
        zEntHangable_Update(reinterpret_cast<zEntHangable*>(ent), sc, dt);
    };
    e.move = nullptr;
    e.base.eventFunc = zEntHangableEventCB;
    const xVec3 pos = vec(e.asset->pos);
    // Without the hangable part of the asset, both offsets are 0, so the pivot and the rest point
    // sit on the asset position. For example, position y 10, pivot height 3 and hang length 5 give
    // a pivot at y 13 and a rest point at y 8.
    const float height = hang->hangInfo != nullptr ? float(hang->hangInfo->pivotHeight) : 0.0f;
    const float length = hang->hangInfo != nullptr ? float(hang->hangInfo->hangLength) : 0.0f;
    hang->pivot = {pos.x, pos.y + height, pos.z};
    hang->endpos = {hang->pivot.x, hang->pivot.y - length, hang->pivot.z};
    hang->vel = g_O3;
    xMat3x3 rot;
    xMat3x3Euler(&rot, e.asset->ang[0], e.asset->ang[1], e.asset->ang[2]);
    hang->swingplane = rot.right;
}

// Emits ten single particles at the pivot, each over one 1/30 s step and falling at a random speed
// between 2 and 4. When set-up found no emitter, nothing is emitted.
void mountBurst(zEntHangable* hang) {
    if (sMountEmitter == nullptr)
        return;
    for (int i = 0; i < 10; i++) {
        xParEmitterCustomSettings info{};
        info.flags = 0x300;
        info.pos = hang->pivot;
        const float u = xrand_GenRandFloat();
        info.vel = {0.0f, -2.0f - 2.0f * u, 0.0f};
        xParEmitterEmitCustom(sMountEmitter, 1.0f / 30.0f, &info);
    }
}

} // namespace

void zEntHangable_Init(zEntHangable* hang, xAssetView view) {
    xEntAsset* asset = view.at<xEntAsset>(0);
    zEntInit(&hang->ent, asset, xFourCC('H', 'A', 'N', 'G'));
    hang->hangInfo = view.at<zEntHangableAsset>(sizeof(xEntAsset));
    xBaseSetLinks(&hang->ent.ent.base, view, ZENTHANGABLE_ASSET_SIZE);
    hangableCommon(hang);
}

void zEntHangable_Reset(zEntHangable* hang) {
    // An entity that was never given an asset has no placement to return to, so reset leaves it
    // untouched.
    if (hang->ent.ent.asset == nullptr)
        return;
    xEntReset(&hang->ent.ent);
    hangableCommon(hang);
}

// A hangable has no motion of its own: it swings only as the player moves it, so its
// per-frame update has nothing to do.
void zEntHangable_Update(zEntHangable*, xScene*, float) {}

int32_t zEntHangableEventCB(xBase*, xBase* to, uint32_t event, const float* param, xParamWidget,
                            uint32_t widgetID) {
    zEntHangable* hang = reinterpret_cast<zEntHangable*>(to);
    xEnt& e = hang->ent.ent;
    // Taken before the event is handled, so that only a change from hidden to shown, whatever
    // event caused it, resets the swing below.
    const bool wasVisible = (e.flags & XENT_VISIBLE) != 0;
    switch (event) {
    case EV_VISIBLE:
    case XEVENT_FAST_VISIBLE:
    case XEVENT_COLLISION_VISIBLE_ON:
        xEntShow(&e);
        break;
    case EV_INVISIBLE:
    case XEVENT_FAST_INVISIBLE:
    case XEVENT_COLLISION_VISIBLE_OFF:
        xEntHide(&e);
        break;
    case XEVENT_RESET:
        zEntHangable_Reset(hang);
        break;
    case EV_MOUNT:
        mountBurst(hang);
        break;
    case XEVENT_SET_UPDATE_DISTANCE:
    case XEVENT_SET_LIGHTKIT:
        zEntEventCommon(&e, event, param, widgetID);
        break;
    default:
        break;
    }
    // Velocity goes back to zero and the rest point goes back directly below the kept pivot, so a
    // hangable that is shown again hangs straight.
    if (!wasVisible && (e.flags & XENT_VISIBLE) != 0) {
        hang->vel = g_O3;
        hang->endpos = {hang->pivot.x,
                        hang->pivot.y -
                            (hang->hangInfo != nullptr ? float(hang->hangInfo->hangLength) : 0.0f),
                        hang->pivot.z};
    }
    // Every event is reported as handled, including the ones the switch ignores.
    return 1;
}

void zEntHangable_Save(zEntHangable* hang, xSerial* s) {
    xEntSave(&hang->ent.ent, s);
}

void zEntHangable_Load(zEntHangable* hang, xSerial* s) {
    xEntLoad(&hang->ent.ent, s);
}

// Looked up by name at each scene's set-up. A scene without this emitter leaves it null, and
// mounts there emit nothing.
void zEntHangable_SetupFX() {
    sMountEmitter = zParEmitterFind(xStrHash("PAREMIT_HANGABLE_MOUNT"));
}

const xBaseKind zEntHangableKind = {
    .name = "Hanger",
    .baseType = BT_HANGER,
    .size = sizeof(zEntHangable),
    .linksAt = ZENTHANGABLE_ASSET_SIZE,
    .flags = XKIND_ENTITY,
    .init = xKindInit<zEntHangable_Init>,
    // Creation leaves the model where it was made; set-up hangs it at its asset's pose.
    .setup = [](xBase* b, xScene*) { zEntHangable_Reset(xKindRecord<zEntHangable>(b)); },
    .reset = [](xBase* b, xScene*) { zEntHangable_Reset(xKindRecord<zEntHangable>(b)); },
    .save = [](xBase* b, xSerial* s) { zEntHangable_Save(xKindRecord<zEntHangable>(b), s); },
    .load = [](xBase* b, xSerial* s) { zEntHangable_Load(xKindRecord<zEntHangable>(b), s); },
};
