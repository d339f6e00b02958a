/*
 * Ties the player entity to its player object and runs that object's life in a scene. Init
 * installs render, update, event and bound callbacks on the entity; each looks up the owning
 * object and forwards to its methods, and each update runs as BeginUpdate, Update, EndUpdate.
 * zPlayerVQ adds character set-up by scene slot, the HUD items, the car camera, and jaw movement
 * for spoken lines; that movement is kept in the shared playerTalkData, which the animation
 * transition checks read. CollideTrigger sweeps the player's motion of the frame through the
 * scene's triggers and sends enter, exit and action events. sPlayerObject tracks one object, and
 * zPlayerGet returns it only while globals.player.ent is its entity.
 */
#include "game/player/zPlayer.h"

#include "core/anim/xAnim.h"
#include "core/anim/xJaw.h"
#include "core/base/xBaseKind.h"
#include "core/camera/xCamera.h"
#include "core/collision/xCollide.h"
#include "core/debug/xTrace.h"
#include "core/event/xEvent.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/scene/xScene.h"
#include "core/util/xUtil.h"
#include "game/camera/zCamera.h"
#include "game/entity/zEntTrigger.h"
#include "game/event/zEvent.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerCar.h"
#include "game/scene/zScene.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "platform/pad/iPad.h"

#include <cmath>
#include <cstdio>

// Shared talk state: index -1 means no line is playing; jawData and group belong to the current
// line, and time counts its seconds.
zPlayer::TalkData zPlayer::playerTalkData = {-1, nullptr, nullptr, 0.0f};

namespace {

// The one player object: the last one made, until it is destroyed.
zPlayer* sPlayerObject = nullptr;

constexpr uint32_t PLAYER_ASSET_LINKS_AT = 80;
constexpr uint32_t CLEARED_AT_INIT = 0x400 | 0x800;
constexpr uint32_t CLEARED_AFTER_ZENTINIT = 0x100 | 0x200;
constexpr uint8_t PHYS_CARRIED_BY_DRIVER = 0x4;
constexpr uint8_t COLLIS_KEPT_FLAGS = 0x4;
constexpr uint16_t MODEL_VISIBLE_AND_ANIMATED = 0x3;
// A line's jaw keeps moving at least this long, whatever its sound does.
constexpr float TALK_MIN_TIME = 0.2f;
// Moving further than this since the last trigger test (a teleport) starts the path anew.
constexpr float TRIGGER_JUMP_DIST_SQ = 400.0f;
// A segment that moves less than this along an axis is treated as parallel to that axis's faces,
// which avoids dividing by nearly zero.
constexpr float TRIGGER_FACE_EPSILON = 1e-5f;
// Bit of the pad's pressed mask that sends the action event to touched triggers.
constexpr uint32_t PAD_X = 0x20000;

float dot(const xVec3& a, const xVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
xVec3 sub(const xVec3& a, const xVec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The jaw opening drives the blend value of the player model's primary animation slot.
void setJaw(xEnt& ent, float value) {
    // Does nothing when the model has no animation or no single slot.
    xModelInstance* model = ent.model;
    if (model == nullptr || model->Anim == nullptr || model->Anim->NumSingle == 0)
        return;
    model->Anim->Single[0].BilinearLerp[0] = value;
}

xEnt& playerEnt() {
    return *globals.player.ent;
}

// Installed as the entity's update by Init; the three steps always run in this order.
void zPlayerUpdate(xEnt* ent, xScene*, float dt) {
    zPlayer* p = zPlayerFromEnt(ent);
    p->BeginUpdate(dt);
    p->Update(dt);
    p->EndUpdate(dt);
}

void zPlayerRender(xEnt* ent) {
    zPlayerFromEnt(ent)->Render();
}

void bound_update_wrapper(xEnt* ent, xVec3* pos) {
    zPlayerFromEnt(ent)->BoundUpdate(pos);
}

// Bounds are inclusive, so a point on a face counts as inside.
bool inside(const xVec3& p, const xBox& box) {
    return p.x >= box.lower.x && p.x <= box.upper.x && p.y >= box.lower.y && p.y <= box.upper.y &&
           p.z >= box.lower.z && p.z <= box.upper.z;
}

float axis(const xVec3& v, int a) {
    return a == 0 ? v.x : a == 1 ? v.y : v.z;
}

// Whether the segment crosses the face at `value` on axis `a` within the box's other ranges.
bool crossesFace(const xVec3& start, const xVec3& end, const xBox& box, int a, float value) {
    // t is where the segment reaches the face along axis a. xRayHitsTrigger calls this only for a
    // start outside that face and an end not beyond it on the same side, so t lies in 0..1.
    // Example: start x = -2, end x = 2, face x = -1 gives t = 0.25.
    const float d = axis(end, a) - axis(start, a);
    if (d > -TRIGGER_FACE_EPSILON && d < TRIGGER_FACE_EPSILON)
        return false;
    const float t = (value - axis(start, a)) / d;
    const xVec3 p = {start.x + t * (end.x - start.x), start.y + t * (end.y - start.y),
                     start.z + t * (end.z - start.z)};
    for (int o = 0; o < 3; o++) {
        if (o == a)
            continue;
        if (axis(p, o) < axis(box.lower, o) || axis(p, o) > axis(box.upper, o))
            return false;
    }
    return true;
}

// Sent with no sender, and forced when the trigger is enabled.
void send(xEnt* trig, uint32_t event) {
    zEntEvent(nullptr, 0, &trig->base, event, nullptr, xParamWidget::none(), 0,
              FORCE_EVENT_IF_ENABLED);
}

} // namespace

// ---- zPlayer ----

zPlayer::zPlayer() : zEnt{} {
    // The newest object becomes the player object; the destructor clears it only if no later
    // object replaced it.
    sPlayerObject = this;
}

zPlayer::~zPlayer() {
    if (sPlayerObject == this)
        sPlayerObject = nullptr;
}

void zPlayer::Init(xAssetView view) {
    // Nothing is set up when the view's first record is missing.
    xEntAsset* asset = view.at<xEntAsset>(0);
    if (asset == nullptr)
        return;
    // CLEARED_AT_INIT bits are dropped before zEntInit and CLEARED_AFTER_ZENTINIT bits after it,
    // so whatever zEntInit leaves in the latter does not survive.
    flags &= ~CLEARED_AT_INIT;
    zEntInit(this, asset, xFourCC('P', 'L', 'Y', 'R'));
    ent.collCheckMask |= 0x4;
    flags &= ~CLEARED_AFTER_ZENTINIT;
    for (xModelInstance* m = ent.model; m != nullptr; m = m->Next)
        m->Flags |= MODEL_VISIBLE_AND_ANIMATED;
    ent.base.baseFlags |= XBASE_ENABLED;
    xEntShow(&ent);
    flags |= FLAG_INITIALISED;
    ent.physFlags &= static_cast<uint8_t>(~PHYS_CARRIED_BY_DRIVER);
    if (ent.collis != nullptr)
        ent.collis->chk_flags &= COLLIS_KEPT_FLAGS;
    // Set after zEntInit, so these take the place of any callbacks it installed.
    ent.render = zPlayerRender;
    ent.update = zPlayerUpdate;
    ent.base.eventFunc = zPlayerEventCB;
    ent.boundUpdate = bound_update_wrapper;
    // Links are read from the view only when the asset declares some; a failed read leaves the
    // entity with no links.
    if (ent.base.linkCount == 0 || !xBaseSetLinks(&ent.base, view, PLAYER_ASSET_LINKS_AT))
        ent.base.link = nullptr;
}

bool zPlayer::Damage(xBase*, int32_t, zHitSource, zHitTarget, const xVec3*) {
    // Only a dead player riding something changes: it leaves the driver, the rider count is kept
    // from going below 0, and the frame's velocities are zeroed so no carried motion remains. The
    // result is true in every case.
    if (IsDead() && ent.driver != nullptr) {
        if (ent.driver->riderCount > 0)
            ent.driver->riderCount--;
        ent.driver = nullptr;
        if (ent.frame != nullptr) {
            ent.frame->velocity = {0.0f, 0.0f, 0.0f};
            ent.frame->prevVelocity = {0.0f, 0.0f, 0.0f};
        }
    }
    return true;
}

void zPlayer::SetEnemyIsNear(bool near) {
    if (near)
        flags |= FLAG_ENEMY_NEAR;
    else
        flags &= ~FLAG_ENEMY_NEAR;
}

void zPlayer::SpeakStart(iSndGroupHandle group, int32_t index) {
    // Any line in progress stops first, with the jaw closed; if the group's first sound has no jaw
    // data, the new line does not start either.
    TalkData& t = playerTalkData;
    t.index = -1;
    if (globals.player.ent != nullptr)
        setJaw(playerEnt(), 0.0f);
    t.jawData = xJaw_FindData(xSndMgrGetSoundId(group, 0));
    if (t.jawData == nullptr)
        return;
    // Without an index, a random 0..3 is taken from bits 13 and 14 of a random number; the talk
    // transitions compare this index with their UserFlags.
    t.index = index != -1 ? index : static_cast<int32_t>((xrand_GenRandInt32() >> 13) & 3);
    t.group = group;
    t.time = 0.0f;
}

void zPlayer::SpeakStop() {
    playerTalkData.index = -1;
    if (globals.player.ent != nullptr)
        setJaw(playerEnt(), 0.0f);
}

// Transition condition, taken while the playing line's index equals the transition's UserFlags.
// TalkDoneCheck is its opposite and is taken once the index differs, which includes -1 when the
// line ends.
uint32_t zPlayer::TalkCheck(xAnimTransition* tran, xAnimSingle*, void*) {
    return playerTalkData.index == static_cast<int32_t>(tran->UserFlags) ? 1 : 0;
}

uint32_t zPlayer::TalkDoneCheck(xAnimTransition* tran, xAnimSingle*, void*) {
    return playerTalkData.index != static_cast<int32_t>(tran->UserFlags) ? 1 : 0;
}

int32_t zPlayer::zPlayerEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                                xParamWidget widget, uint32_t widgetId) {
    // Installed on the player entity only: the receiver is the player object.
    zPlayerFromEnt(xEntFromBase(to))->HandleEvent(from, event, param, widget.object, widgetId);
    return 0;
}

void zPlayer::CollideTrigger(xScene* scene) {
    xEntFrame* frame = ent.frame;
    if (scene == nullptr || frame == nullptr)
        return;
    const xVec3& pos = frame->transform.pos;
    const xVec3 p1 = {pos.x + frame->positionDelta.x, pos.y + frame->positionDelta.y,
                      pos.z + frame->positionDelta.z};
    // p0 is the last test's end point; it is p1 when none is recorded (x = NO_POINT) and the
    // current position after a move of over 20 units. Example: p0 (0,0,0) and p1 (3,4,0) give 25,
    // under 400, so u = (0.6, 0.8, 0).
    xVec3 p0 = triggerPoint.x == NO_POINT ? p1 : triggerPoint;
    if (dot(sub(p1, p0), sub(p1, p0)) > TRIGGER_JUMP_DIST_SQ)
        p0 = pos;
    const xVec3 d = sub(p1, p0);
    const float lenSq = dot(d, d);
    // Without movement, u falls back to the frame's facing.
    xVec3 u = frame->transform.at;
    if (lenSq >= 1e-10f) {
        const float len = std::sqrt(lenSq);
        u = {d.x / len, d.y / len, d.z / len};
    }
    // Stored for the next test, so consecutive frames form one continuous path.
    triggerPoint = p1;

    const _tagxPad* pad = globals.pad[0];
    const bool actionPressed = pad != nullptr && (pad->pressed & PAD_X) != 0;
    const xVec3 facing = ent.model != nullptr && ent.model->Mat != nullptr ? ent.model->Mat->at
                                                                           : frame->transform.at;

    for (uint32_t i = 0; i < scene->numTrigs && scene->trigs != nullptr; i++) {
        xEnt* te = scene->trigs[i];
        // Only records the trigger kind made are read as triggers.
        if (te == nullptr || te->base.kind != &zEntTriggerKind ||
            (te->base.baseFlags & XBASE_ENABLED) == 0)
            continue;
        zEntTrigger* trig = xKindRecord<zEntTrigger>(&te->base);
        const zEntTriggerAsset* a = trig->tasset;
        const bool wasInside = (trig->entered & ZENTTRIGGER_PLAYER_INSIDE) != 0;
        bool hit = false;
        bool endInside = false;
        // Sphere triggers keep the centre in p0 and the radius in p1[0]. A hit is an end inside,
        // or a path passing within r of the centre between its ends. Example: p0 (0,0,0), p1
        // (10,0,0), centre (5,1,0), r 2: t = 5, (c - p1)·u = -5, off = (0,1,0), and 1 ≤ 4, so it
        // is a hit.
        if (a != nullptr && te->subtype == ZENTTRIGGER_SPHERE) {
            const xVec3 c = {a->p0[0], a->p0[1], a->p0[2]};
            const float r = a->p1[0];
            endInside = dot(sub(c, p1), sub(c, p1)) <= r * r;
            if (endInside || dot(sub(c, p0), sub(c, p0)) <= r * r) {
                hit = true;
            } else {
                const float t = dot(sub(c, p0), u);
                if (t >= 0.0f && dot(sub(c, p1), u) <= 0.0f) {
                    const xVec3 off = sub(sub(c, p0), {t * u.x, t * u.y, t * u.z});
                    hit = dot(off, off) <= r * r;
                }
            }
        } else if (a != nullptr && te->subtype == ZENTTRIGGER_BOX) {
            // Box triggers test the path in the trigger's local frame: both ends are offset by the
            // matrix position and turned with xMat3x3Tolocal.
            const xVec3 d0 = sub(p0, zEntTriggerMat(*trig).pos);
            const xVec3 d1 = sub(p1, zEntTriggerMat(*trig).pos);
            xVec3 l0, l1;
            xMat3x3Tolocal(&l0, &zEntTriggerMat(*trig), &d0);
            xMat3x3Tolocal(&l1, &zEntTriggerMat(*trig), &d1);
            hit = xRayHitsTrigger(l0, l1, trig->triggerBox, endInside);
        }

        const bool directional = a != nullptr && (a->flags & ZENTTRIGGER_DIRECTIONAL) != 0;
        const xVec3 dir =
            a != nullptr ? xVec3{a->direction[0], a->direction[1], a->direction[2]} : xVec3{};
        // wasInside comes from the stored bit, not from the start point. A path that crosses a
        // trigger within one frame sends enter and then exit.
        const bool passedThrough = hit && !wasInside && !endInside;
        if (passedThrough || (!wasInside && endInside)) {
            // A directional trigger sends enter only when the motion does not point along its
            // direction (dot ≤ 0), and exit only when the facing does not; the inside bit changes
            // either way. Character events go only for gCurrentPlayer 0 or 1.
            if (!directional || dot(dir, u) <= 0.0f) {
                send(te, XEVENT_ENTER_PLAYER);
                if (gCurrentPlayer == 0)
                    send(te, XEVENT_ENTER_TAMBLOR);
                else if (gCurrentPlayer == 1)
                    send(te, XEVENT_ENTER_DORREL);
            }
            trig->entered |= ZENTTRIGGER_PLAYER_INSIDE;
        }
        if (passedThrough || (!endInside && wasInside)) {
            if (!directional || dot(dir, facing) <= 0.0f) {
                send(te, XEVENT_EXIT_PLAYER);
                if (gCurrentPlayer == 0)
                    send(te, XEVENT_EXIT_TAMBLOR);
                else if (gCurrentPlayer == 1)
                    send(te, XEVENT_EXIT_DORREL);
            }
            trig->entered &= ~ZENTTRIGGER_PLAYER_INSIDE;
        }
        // Sent to every trigger touched this frame, but only while no one else owns control.
        if ((wasInside || endInside || hit) && globals.player.controlOwner == 0 && actionPressed)
            send(te, XEVENT_BUTTON_PRESS_ACTION);
    }
}

// endInside is always set. Either end inside counts as a hit; a path wholly beyond one face
// misses; otherwise the path hits if it enters through a face its start is outside of.
bool xRayHitsTrigger(const xVec3& start, const xVec3& end, const xBox& box, bool& endInside) {
    endInside = inside(end, box);
    if (endInside || inside(start, box))
        return true;
    for (int a = 0; a < 3; a++) {
        const float lo = axis(box.lower, a), hi = axis(box.upper, a);
        if ((axis(start, a) < lo && axis(end, a) < lo) ||
            (axis(start, a) > hi && axis(end, a) > hi))
            return false;
    }
    for (int a = 0; a < 3; a++) {
        if (axis(start, a) < axis(box.lower, a) &&
            crossesFace(start, end, box, a, axis(box.lower, a)))
            return true;
        if (axis(start, a) > axis(box.upper, a) &&
            crossesFace(start, end, box, a, axis(box.upper, a)))
            return true;
    }
    return false;
}

// ---- zPlayerVQ ----

void zPlayerVQ::Init(xAssetView asset) {
    // Runs once until Reset clears entityInitialised; HUD items are added only in game mode.
    if (entityInitialised || asset.at<xEntAsset>(0) == nullptr)
        return;
    xTrace("player entity set-up");
    zPlayer::Init(asset);
    entityInitialised = 1;
    flags |= FLAG_ENTITY_SET_UP;
    if (gGameMode == eGameMode_Game) {
        zHud::hud_system& hud = zHud::hud_system::instance();
        hud.add(&wumbbyRoviz);
        hud.add(&manliness);
        hud.add(&treasureChest);
        hud.add(&wobbinFlinder);
        hud.add(&nitro);
    }
}

void zPlayerVQ::Init(xAssetView view, int32_t slot) {
    xEntAsset* asset = view.at<xEntAsset>(0);
    if (asset == nullptr)
        return;
    const uint32_t sceneId = globals.sceneCur != nullptr ? globals.sceneCur->sceneID : 0;
    // The character comes from the scene and the slot. The second character's costume counts from
    // ePlayer_FirstDorrel. Base set-up and the asset view come before the character's own init,
    // and other enums get only the base set-up.
    const ePlayerEnum e = zConfig_getPlayerEnum(sceneId, slot);
    Init(view);
    zEntPlayerSetAssetView(view);
    const int32_t costume = zConfig_getPlayerEnum(zConfig_getAlternateCostume(e));
    char step[48];
    if (zConfig_isPlayerTamblor(e)) {
        std::snprintf(step, sizeof(step), "player first character, costume %d", costume);
        xTrace(step);
        zEntPlayer_TamblorInit(&ent, asset, costume);
    } else if (zConfig_isPlayerDorrel(e)) {
        std::snprintf(step, sizeof(step), "player second character, costume %d",
                      costume - ePlayer_FirstDorrel);
        xTrace(step);
        zEntPlayer_DorrelInit(&ent, asset, costume - ePlayer_FirstDorrel);
    } else if (e >= ePlayer_FirstTambQel && e <= ePlayer_LastTambQel) {
        xTrace("player duo");
        zEntPlayer_TambQelInit(&ent, asset);
    } else if (e == ePlayer_Car) {
        xTrace("player car");
        zEntPlayer_CarInit(&ent, asset);
    } else if (e == ePlayer_TambBall) {
        xTrace("player rolling ball");
        zEntPlayer_TambBallInit(&ent, asset);
    }
}

void zPlayerVQ::InitPlayerSpecifics(ePlayerEnum e) {
    // gCurrentPlayer becomes 0 for the first character or the ball, 3 for the duo, 1 for the
    // second character and 2 for the car; boulder mode is on only for the ball. A shown car camera
    // is removed for the others, and for the second character it is also forgotten.
    const bool carCamShown = carCam != nullptr && carCam->active();
    if (zConfig_isPlayerTamblor(e) || (e >= ePlayer_FirstTambQel && e <= ePlayer_LastTambQel) ||
        e == ePlayer_TambBall) {
        gCurrentPlayer = zConfig_isPlayerTamblor(e) || e == ePlayer_TambBall ? 0 : 3;
        zEntPlayer_setBoulderMode(e == ePlayer_TambBall ? 1 : 0);
        if (carCamShown)
            zCamRemove(*carCam, true);
    } else if (zConfig_isPlayerDorrel(e)) {
        gCurrentPlayer = 1;
        zEntPlayer_setBoulderMode(0);
        if (carCamShown) {
            zCamRemove(*carCam, true);
            carCam = nullptr;
        }
    } else if (e == ePlayer_Car) {
        gCurrentPlayer = 2;
        zEntPlayer_setBoulderMode(0);
        if (carCam != nullptr)
            zCamAdd(*carCam, true);
    }
}

void zPlayerVQ::Update(float dt) {
    TalkData& t = playerTalkData;
    // The jaw keeps moving until at least TALK_MIN_TIME has passed and the sound group has
    // stopped; then the jaw closes and the line ends. The jaw is set before zEntPlayer_Update
    // runs.
    if (t.index != -1) {
        if (t.time >= TALK_MIN_TIME && !xSndMgrIsPlaying(t.group)) {
            t.index = -1;
            setJaw(ent, 0.0f);
        } else {
            t.time += dt;
            setJaw(ent, xJaw_EvalData(t.jawData, t.time));
        }
    }
    zEntPlayer_Update(&ent, globals.sceneCur, dt);
}

void zPlayerVQ::Render() {
    zEntPlayer_Render(&ent);
}

void zPlayerVQ::HandleEvent(xBase* from, uint32_t event, const float* param, xBase* widget,
                            uint32_t widgetId) {
    // While driving, the car answers first and hands on what it does not handle.
    if (gCurrentPlayer == 2) {
        zEntPlayerCarGetCar()->HandleEvent(from, &ent.base, event, param, widget, widgetId);
        return;
    }
    zEntPlayerEventCB(from, &ent.base, event, param, widget, widgetId);
}

void zPlayerVQ::Reset() {
    // NO_POINT makes the next CollideTrigger start its path at the player rather than at the
    // position before the reset. Character specifics are left alone in game states 1 and 2, and
    // clearing entityInitialised lets the next Init run again.
    triggerPoint = {NO_POINT, 0.0f, 0.0f};
    if (gGameState != 1 && gGameState != 2)
        InitPlayerSpecifics(zConfig_getPlayerEnumIdx(globals.player.currentTag));
    zEntPlayerReset(&ent);
    entityInitialised = 0;
    playerTalkData.index = -1;
    manliness.reset();
    wumbbyRoviz.reset();
    treasureChest.reset();
    wobbinFlinder.reset();
    nitro.reset();
}

void zPlayerVQ::Exit() {
    // The car camera is removed and forgotten; the car's exit runs only while driving.
    if (carCam != nullptr) {
        zCamRemove(*carCam, true);
        carCam = nullptr;
    }
    if (gCurrentPlayer == 2)
        zEntPlayerCarExit();
}

void zPlayerVQ::SceneExit() {
    // Runs at scene exit whatever the game mode, while Init adds these items only in game mode.
    manliness.destroy();
    wumbbyRoviz.destroy();
    treasureChest.destroy();
    wobbinFlinder.destroy();
    nitro.destroy();
}

void zPlayerVQ::SetCamera() {
    // The camera resets to the player's frame; the car camera is added only while driving, and the
    // binary camera whenever it exists.
    if (ent.frame != nullptr)
        zCamReset(ent.frame->transform);
    if (gCurrentPlayer == 2 && carCam != nullptr)
        zCamAdd(*carCam, true);
    if (gzBinaryCam != nullptr)
        zCamAdd(*gzBinaryCam, true);
}

void zPlayerVQ::RenderEffects() {
    zEntPlayer_RenderEffects(&ent);
}

zPlayerVQ* zPlayerGet() {
    // Only zPlayerVQ is ever made.
    if (sPlayerObject == nullptr || globals.player.ent != &sPlayerObject->ent)
        return nullptr;
    return static_cast<zPlayerVQ*>(sPlayerObject);
}

void zPlayerReset(xEnt* player) {
    // Only the tracked object's own entity is reset.
    if (sPlayerObject != nullptr && player == &sPlayerObject->ent)
        sPlayerObject->Reset();
}

void zPlayerForget() {
    // Clears the global entity only if it belongs to this object, and drops the object without
    // destroying it.
    if (sPlayerObject != nullptr && globals.player.ent == &sPlayerObject->ent)
        globals.player.ent = nullptr;
    sPlayerObject = nullptr;
}

// Kind record for player bases, sized for zPlayerVQ; its reset goes through zPlayerReset, which
// ignores entities other than the player object's.
const xBaseKind zPlayerKind = {
    .name = "Player",
    .baseType = BT_PLAYER,
    .size = sizeof(zPlayerVQ),
    .flags = XKIND_ENTITY,
    .reset = [](xBase* b, xScene*) { zPlayerReset(xEntFromBase(b)); },
};
