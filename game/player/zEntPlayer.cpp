#include "game/player/zEntPlayer.h"

#include "core/base/xBase.h"
#include "core/event/xEvent.h"
#include "core/model/xModel.h"
#include "game/camera/zCamera.h"
#include "game/enemy/zNMECommon.h"
#include "game/entity/zThrown.h"
#include "game/event/zEvent.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "platform/pad/iPad.h"

#include <cmath>

void zEntPlayer_InitPlayerDefaultValues(xIniFile*) {}

int32_t gCurrentPlayer = 0;

float sThrowAngle = 0.0f;
zTimerBase sQelCarryCommentTimer = {};
zStreamedSoundList sPlayerOneLiners[2] = {};
zStreamedSoundList sPlayerSlideOneLiners = {};
xCam* carCam = nullptr;

namespace {

// Owners whose mask selects the listener at the camera; owners that leave the move button
// latches alone when they give control back.
constexpr uint32_t LISTENER_AT_CAMERA_OWNERS = 0x202;
constexpr uint32_t KEEP_LATCHES_OWNERS = 0x7480;
constexpr uint32_t PAD_X = 0x20000;
constexpr uint32_t PAD_Y = 0x40000;

// Carried objects of this base type are destroyed when dropped.
constexpr uint8_t BT_DESTROYED_WHEN_DROPPED = 27;
constexpr int32_t DAMAGE_KIND_CARRIED_TIKI = 16;
constexpr int32_t CARRY_STATE_THROWN = 3;
constexpr int32_t DUO_HEALTH = 3;

void selectListener(uint32_t mask) {
    xSndMgrSelectListenerMode((mask & LISTENER_AT_CAMERA_OWNERS) != 0 ? 0 : 1);
}

// The carried object leaves the player's hands the way its kind goes.
void dropCarried(xEnt* ent) {
    if (zThrown_KillFruit(ent))
        return;
    const uint8_t type = ent->base.baseType;
    if (type == BT_DESTROYED_WHEN_DROPPED) {
        zEntEvent(nullptr, 0, &ent->base, XEVENT_DESTROY, nullptr, xParamWidget::none(), 0,
                  FORCE_EVENT_IF_ENABLED);
        return;
    }
    if (type != BT_ENEMY)
        return;
    zNMECommon* enemy = zNMECommonFromEnt(ent);
    if (enemy->typeId >= NPC_TYPE_FIRST_TIKI && enemy->typeId <= NPC_TYPE_LAST_TIKI) {
        enemy->Damage(DAMAGE_KIND_CARRIED_TIKI, nullptr, nullptr, -1, 1);
        return;
    }
    enemy->SetCarryState(CARRY_STATE_THROWN);
    const xVec3 dir = {std::sin(sThrowAngle), 0.0f, std::cos(sThrowAngle)};
    zThrown_LaunchDir(ent, &dir);
}

// The see-enemy row of each enemy type from 53 on; 0 none.
constexpr uint8_t sSeeEnemyRow[NPC_TYPE_LAST_NOTICE - NPC_TYPE_FIRST_NOTICE + 1] = {
    0,  0,                              // 53, 54 critters
    89, 89,                             // 55, 56 jellies
    88, 88, 88, 88, 88, 88, 88, 88, 88, // 57..65 turrets
    0,                                  // 66 standard
    82, 82, 82,                         // 67..69 foggers
    83, 83, 83,                         // 70..72 slammers
    86, 86, 86,                         // 73..75 flingers
    85, 85, 85,                         // 76..78 spinners
    84, 84, 84,                         // 79..81 poppers
    87, 87, 87,                         // 82..84 zappers
    90, 90, 90,                         // 85..87 quorvins
    91, 91, 91, 91, 91, 91, 91,         // 88..94 buckotrons
};

void playRow(zStreamedSoundList& list, uint32_t row) {
    if (row < list.count && list.sounds != nullptr)
        list.sounds[row].PlaySound();
}

} // namespace

void zEntPlayerControlOff(uint32_t owner) {
    zPlayerGlobals& p = globals.player;
    p.controlGraceTime = 1.0f;
    const uint32_t old = p.controlOwner;
    p.controlOwner |= owner;
    if (p.controlOwner != old)
        selectListener(p.controlOwner);
    if (p.carryEnt != nullptr) {
        sQelCarryCommentTimer.TimerStop();
        dropCarried(p.carryEnt);
    }
    p.carryEnt = nullptr;
}

void zEntPlayerControlOn(uint32_t owner) {
    zPlayerGlobals& p = globals.player;
    const uint32_t old = p.controlOwner;
    p.controlOwner = old & ~owner;
    if (p.controlOwner != old)
        selectListener(p.controlOwner);
    if ((owner & KEEP_LATCHES_OWNERS) != 0 || old == 0)
        return;
    const bool free = p.controlOwner == 0;
    const _tagxPad* pad = globals.pad[0];
    const uint32_t held = pad != nullptr ? pad->held : 0;
    gBowlButton = free && (held & PAD_X) != 0 ? 1 : 0;
    gBashButton = free && (held & PAD_Y) != 0 ? 1 : 0;
    gCartwheelButton = free && (held & PAD_X) != 0 ? 1 : 0;
}

void zEntPlayerHealthResetAll() {
    zPlayerGlobals& p = globals.player;
    p.tamblorData.Health = p.tamblorData.MaxHealth;
    p.dorrelData.Health = p.dorrelData.MaxHealth;
    p.tambqelData.Health = DUO_HEALTH;
}

void HealthReset() {
    zPlayerGlobals& p = globals.player;
    zPlayerCharData& d = gCurrentPlayer == 1   ? p.dorrelData
                         : gCurrentPlayer == 3 ? p.tambqelData
                                               : p.tamblorData;
    d.Health = d.MaxHealth;
}

int32_t zEntPlayerHealth() {
    const zPlayerGlobals& p = globals.player;
    return gCurrentPlayer == 1 ? p.dorrelData.Health : p.tamblorData.Health;
}

void SetPlayerKillsVillainTimer(float) {
    if (gCurrentPlayer == 0 || gCurrentPlayer == 1) {
        zStreamedSoundList& list = sPlayerOneLiners[gCurrentPlayer];
        if (list.count > ONELINER_DEFEAT_ENEMY)
            playRow(list, ONELINER_DEFEAT_ENEMY);
    } else if (gCurrentPlayer == 3) {
        if (sPlayerSlideOneLiners.count != 0)
            playRow(sPlayerSlideOneLiners, 0);
    }
}

void VillainNoticesPlayer(zNMECommon* enemy) {
    if (enemy == nullptr || enemy->typeId < NPC_TYPE_FIRST_NOTICE ||
        enemy->typeId > NPC_TYPE_LAST_NOTICE)
        return;
    const uint32_t row = sSeeEnemyRow[enemy->typeId - NPC_TYPE_FIRST_NOTICE];
    if (row == 0 || (gCurrentPlayer != 0 && gCurrentPlayer != 1))
        return;
    const xModelInstance* model = enemy->ent.model;
    const xMat4x3* cam = zCamGetMatrix();
    if (model == nullptr || model->Mat == nullptr || cam == nullptr)
        return;
    const xVec3& pos = model->Mat->pos;
    const float ahead = (pos.x - cam->pos.x) * cam->at.x + (pos.y - cam->pos.y) * cam->at.y +
                        (pos.z - cam->pos.z) * cam->at.z;
    if (ahead <= 0.0f)
        return;
    playRow(sPlayerOneLiners[gCurrentPlayer], row);
}

// hook: until the player's per-frame update
void zEntPlayer_Update(xEnt*, xScene*, float) {}
// hook: until the player's drawing
void zEntPlayer_Render(xEnt*) {}
// hook: until the player's effects
void zEntPlayer_RenderEffects(xEnt*) {}
// hook: until the player's events
int32_t zEntPlayerEventCB(xBase*, xBase*, uint32_t, const float*, xBase*, uint32_t) {
    return 0;
}
// hook: until the player's reset
void zEntPlayerReset(xEnt*) {}
// hook: until the player's creation
void zEntPlayer_TamblorInit(xEnt*, xEntAsset*, int32_t) {}
// hook: until the player's creation
void zEntPlayer_DorrelInit(xEnt*, xEntAsset*, int32_t) {}
// hook: until the player's creation
void zEntPlayer_TambQelInit(xEnt*, xEntAsset*) {}
// hook: until the player's creation
void zEntPlayer_CarInit(xEnt*, xEntAsset*) {}
// hook: until the player's creation
void zEntPlayer_TambBallInit(xEnt*, xEntAsset*) {}
// hook: until the rolling ball
void zEntPlayer_setBoulderMode(int32_t) {}
// hook: until the driving mode
void zEntPlayerCarExit() {}
