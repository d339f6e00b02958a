#include "game/player/zEntPlayerBoulder.h"

#include "core/entity/xEnt.h"
#include "core/entity/xEntBoulder.h"
#include "core/model/xModel.h"
#include "game/event/zEvent.h"
#include "game/fx/zFX.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerFX.h"
#include "game/player/zEntPlayerSound.h"
#include "game/player/zEntPlayerUpdate.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"

#include <cmath>

uint32_t boulderRollShouldStart = 0;
uint32_t boulderRollShouldEnd = 0;
uint32_t gTambBall = 0;
xEntBoulder* boulderVehicle = nullptr;
float bvTimeToIdle = 0.0f;

namespace {

constexpr uint32_t EV_TAMBBALL_ON = 467;
constexpr uint32_t EV_TAMBBALL_OFF = 468;
constexpr uint32_t BALL_BUBBLES = 50;

// The player's own callbacks, kept while the vehicle has them.
struct PlayerCallbacks {
    bool kept;
    void (*update)(xEnt*, xScene*, float);
    void (*move)(xEnt*, xScene*, float, xEntFrame*);
    void (*render)(xEnt*);
};
PlayerCallbacks sPlayerCallbacks = {};

xVec3 vehiclePos(const xEntBoulder* v) {
    if (v->ent.model != nullptr && v->ent.model->Mat != nullptr)
        return v->ent.model->Mat->pos;
    return xBoundCenter(v->ent.bound);
}

void sendToPlayer(uint32_t event) {
    xEnt* player = globals.player.ent;
    if (player != nullptr)
        zEntEvent(nullptr, 0, &player->base, event, nullptr, xParamWidget::none(), 0,
                  FORCE_EVENT_IF_ENABLED);
}

} // namespace

uint32_t BoulderRollCheck(xAnimTransition*, xAnimSingle*, void*) {
    return boulderRollShouldStart != 0 && boulderVehicle != nullptr ? 1 : 0;
}

uint32_t BoulderRollIdleCheck(xAnimTransition*, xAnimSingle*, void*) {
    return bvTimeToIdle <= 0.0f && boulderVehicle != nullptr ? 1 : 0;
}

uint32_t BoulderRollMoveCheck(xAnimTransition*, xAnimSingle*, void*) {
    return bvTimeToIdle > 0.0f && boulderVehicle != nullptr ? 1 : 0;
}

uint32_t BoulderRollWindupCB(xAnimTransition*, xAnimSingle*, void*) {
    zEntPlayer_SNDPlay(ePlayerSnd_WetballStart, true);
    zEntPlayer_SNDStop(ePlayerSnd_SlipIdleLoop);
    return 0;
}

uint32_t BoulderRollCB(xAnimTransition*, xAnimSingle*, void*) {
    zPlayerGlobals& p = globals.player;
    xEntBoulder* v = boulderVehicle;
    xEnt* player = p.ent;
    if (v == nullptr || player == nullptr) {
        gTambBall = 0;
        boulderRollShouldEnd = 0;
        return 1;
    }
    xEntHide(player);
    v->ent.flags &= static_cast<uint8_t>(~0x48);
    xEntBoulder_Reset(v, globals.sceneCur);

    p.predictDir = {0.0f, 1.0f, 0.0f};
    p.predictSpeed = 0.0f;

    if (v->ent.model != nullptr && v->ent.model->Mat != nullptr && player->model != nullptr &&
        player->model->Mat != nullptr) {
        xVec3 pos = player->model->Mat->pos;
        pos.y += v->ent.bound.sph.r;
        v->ent.model->Mat->pos = pos - v->local_center;
    }

    if (!sPlayerCallbacks.kept)
        sPlayerCallbacks = {true, player->update, player->move, player->render};
    player->update = zEntPlayer_BoulderVehicleUpdate;
    player->move = zEntPlayer_BoulderVehicleMove;
    player->render = zEntPlayer_BoulderVehicleRender;
    v->ent.update = nullptr;

    v->vel = {p.predictDir.x * p.predictSpeed, 0.0f, p.predictDir.z * p.predictSpeed};
    const xVec3 axis = {v->vel.z, 0.0f, -v->vel.x};
    if (xVec3Normalize(&v->spin_axis, &axis) == 0.0f)
        v->spin_axis = {0.0f, 1.0f, 0.0f};
    const float r = v->ent.bound.sph.r;
    v->spin_speed = r > 0.0f ? xVec3Length(&v->vel) / r : 0.0f;
    if (v->ent.model != nullptr && v->ent.model->Mat != nullptr && player->model != nullptr &&
        player->model->Mat != nullptr) {
        xMat4x3& m = *v->ent.model->Mat;
        const xMat4x3& pm = *player->model->Mat;
        m.right = pm.right;
        m.up = pm.up;
        m.at = pm.at;
    }

    const xVec3 at = vehiclePos(v);
    zFX_SpawnBubbleHit(&at, BALL_BUBBLES);

    boulderRollShouldEnd = 0;
    sendToPlayer(EV_TAMBBALL_ON);
    xEntBeginUpdate(&v->ent, globals.sceneCur, 0.00001f);
    xEntEndUpdate(&v->ent, globals.sceneCur, 0.00001f);
    xVec3 framePos = v->ent.frame != nullptr ? v->ent.frame->transform.pos : at;
    xEntBoulder_RealBUpdate(&v->ent, &framePos);
    if (v->ent.model != nullptr && player->model != nullptr)
        v->ent.model->LightKit = player->model->LightKit;
    return 0;
}

void BoulderRollDoneCB() {
    zPlayerGlobals& p = globals.player;
    xEnt* player = p.ent;
    zEntPlayerFX::MotionBlur::Stop();
    if (player != nullptr)
        xEntShow(player);
    zEntPlayer_SNDPlay(ePlayerSnd_WetballEnd, true);
    if (xEntBoulder* v = boulderVehicle) {
        const xVec3 at = vehiclePos(v);
        zFX_SpawnBubbleHit(&at, BALL_BUBBLES);
    }
    if (player != nullptr && sPlayerCallbacks.kept) {
        player->update = sPlayerCallbacks.update;
        player->move = sPlayerCallbacks.move;
        player->render = sPlayerCallbacks.render;
        sPlayerCallbacks = {};
    }
    if (boulderVehicle != nullptr)
        xEntBoulder_Kill(boulderVehicle);
    boulderRollShouldStart = 0;
    sendToPlayer(EV_TAMBBALL_OFF);
    idle_tmr = 0.0f;
}

// hook: until the rolling ball
void zEntPlayer_BoulderVehicleUpdate(xEnt*, xScene*, float) {}
// hook: until the rolling ball
void zEntPlayer_BoulderVehicleMove(xEnt*, xScene*, float, xEntFrame*) {}
// hook: until the rolling ball
void zEntPlayer_BoulderVehicleRender(xEnt*) {}
