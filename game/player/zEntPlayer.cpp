/*
 * Runs the player entity: it hands control between owners, drops carried objects, plays voice
 * lines, draws floor decals, derives jump impulses from the ini, finds talk animations, builds
 * each character's model chain, and tears down, resets and draws the player. Nearly all shared
 * state is globals.player, plus the file-level statics that the power-on hook and
 * zEntPlayer_SceneExit clear again. Each character's init builds its models before it calls
 * zEntPlayerCommonInit, because that call runs load_player_ini, which reads those models.
 * zEntPlayerReset rebuilds the state of one life and refetches the scene's rasters and reticles.
 * zEntPlayer_Render swaps rendermat into the body's matrix, sets part visibility and puts the
 * model's own matrix back afterwards.
 */
#include "game/player/zEntPlayer.h"
#include "game/player/zLasso.h"
#include "game/player/zQelTongue.h"

#include "core/fx/xFX.h"

#include "core/base/xBase.h"
#include "core/anim/xAnim.h"
#include "core/camera/xCamera.h"
#include "core/collision/xCollide.h"
#include "core/entity/xEntBoulder.h"
#include "core/event/xEvent.h"
#include "core/ini/xIni.h"
#include "core/math/xMath.h"
#include "core/model/xAntenna.h"
#include "core/pack/xST.h"
#include "core/scene/xScene.h"
#include "core/str/xString.h"
#include "core/util/xAssetView.h"
#include "core/util/xUtil.h"
#include "core/fx/xScrFx.h"
#include "core/fx/xShadow.h"
#include "core/fx/xShadowManager.h"
#include "core/fx/xShadowSimple.h"
#include "core/model/xModelBucket.h"
#include "core/math/xColor.h"
#include "core/pad/xPad.h"
#include "game/menu/zMenu.h"
#include "game/scene/zScene.h"
#include "game/zDispatcher.h"
#include "game/entity/zEntModelInfo.h"
#include "game/player/zBungeeState.h"
#include "game/player/zEntPlayerFloor.h"
#include "game/player/zEntPlayerMove.h"
#include "game/player/zEntPlayerPhysics.h"
#include "game/player/zEntPlayerOOBState.h"
#include "game/fx/zParEmitter.h"
#include "game/player/zEntCruiseBubble.h"
#include "game/player/zEntPlayerLedge.h"
#include "game/player/zEntPlayerCar.h"
#include "game/player/zEntPlayerFX.h"
#include "game/player/zEntPlayerSwitch.h"
#include "game/player/zEntPlayerAttack.h"
#include "game/player/zEntPlayerBoulder.h"
#include "game/player/zEntPlayerBowl.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/player/zEntPlayerEvent.h"
#include "game/player/zEntPlayerHurt.h"
#include "game/player/zEntPlayerLasso.h"
#include "game/player/zEntPlayerRescue.h"
#include "game/player/zEntPlayerRide.h"
#include "game/player/zEntPlayerSlide.h"
#include "game/player/zEntPlayerLocomotion.h"
#include "game/player/zEntPlayerUpdate.h"
#include "game/player/zEntPlayerSound.h"
#include "game/ui/zTalkBox.h"
#include "core/model/xModel.h"
#include "game/camera/zCamCar.h"
#include "game/camera/zCamera.h"
#include "game/enemy/zNMECommon.h"
#include "game/entity/zThrown.h"
#include "game/event/zEvent.h"
#include "game/render/zRenderState.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "game/zGoo.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwIm3D.h"
#include "host/gfx/hostRwRaster.h"
#include "host/gfx/hostRwRenderState.h"
#include "host/os/hostOS.h"
#include "platform/pad/iPad.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

// The code here reads 1 as Dorrel's data and 3 as the duo's, and any other value as Tamblor's;
// zEntPlayerReset resets the car only when the value is 2.
int32_t gCurrentPlayer = 0;
// zEntPlayer_Render draws nothing until this value agrees with gCurrentPlayer;
// zEntPlayerCommonInit and the power-on hook set it to 4.
int32_t lastgCurrentPlayer = 4;
// Set by zEntPlayer_TamblorInit only while it searches the costume list; the shadow-model switches
// do nothing when it equals ZPLAYER_NO_COSTUME.
int32_t gCurrentCostume = 0;
namespace {
// Set once zEntPlayerCommonInit has built the player's shadow; zEntPlayerReset clears it, so the
// next common init builds the shadow again.
int32_t gInitShadow = 0;
}
// The bubble bash's rising speed, worked out from the global settings in zEntPlayer_TamblorInit.
float bbash_vel = 0.0f;
// zEntPlayer_Render swaps this matrix into the body's first matrix for the draw, and into the
// other parts' matrices when the player is tilted or setting down.
xMat4x3 rendermat = {};
// zEntPlayerUpdateModelVQ sets this and zEntPlayer_TamblorInit clears it.
bool sModelUpdatedOnce = false;

// A yaw in radians. dropCarried turns it into the launch direction (sin, 0, cos), so 0 throws
// along +z; zEntPlayer_RenderEffects turns the arrow by the same angle.
float sThrowAngle = 0.0f;
// Stopped whenever zEntPlayerControlOff takes a carried object away.
zTimerBase sQelCarryCommentTimer = {};
// Indexed by gCurrentPlayer; this file reads only entries 0 and 1.
zStreamedSoundList sPlayerOneLiners[4] = {};
zStreamedSoundList sPlayerSlideOneLiners = {};
// The run's one car camera. zEntPlayer_CarInit sets it, and zEntPlayer_SceneExit removes it from
// the camera group and clears it.
xCam* carCam = nullptr;

namespace {

// Owners whose mask selects the listener at the camera; owners that leave the move button
// latches alone when they give control back.
constexpr uint32_t LISTENER_AT_CAMERA_OWNERS = 0x202;
// When the owner given back has any of these bits, zEntPlayerControlOn leaves gBowlButton,
// gBashButton and gCartwheelButton as they were.
constexpr uint32_t KEEP_LATCHES_OWNERS = 0x7480;
// Bits of the pad's held mask that zEntPlayerControlOn reads.
constexpr uint32_t PAD_X = 0x20000;
constexpr uint32_t PAD_Y = 0x40000;

// Carried objects of this base type are destroyed when dropped.
constexpr uint8_t BT_DESTROYED_WHEN_DROPPED = 27;
// The damage kind passed to a carried tiki, which is damaged instead of thrown.
constexpr int32_t DAMAGE_KIND_CARRIED_TIKI = 16;
constexpr int32_t CARRY_STATE_THROWN = 3;
constexpr int32_t DUO_HEALTH = 3;

// Mode 0 when any owner in the mask has a bit of LISTENER_AT_CAMERA_OWNERS, else mode 1. For
// example 0x200 gives 0 and 0x1 gives 1.
void selectListener(uint32_t mask) {
    xSndMgrSelectListenerMode((mask & LISTENER_AT_CAMERA_OWNERS) != 0 ? 0 : 1);
}

// The carried object leaves the player's hands the way its kind goes.
void dropCarried(xEnt* ent) {
    // Fruit is tried first; once zThrown_KillFruit takes the object, no other rule applies.
    if (zThrown_KillFruit(ent))
        return;
    const uint8_t type = ent->base.baseType;
    // Objects of this base type are destroyed through a forced destroy event, not thrown.
    if (type == BT_DESTROYED_WHEN_DROPPED) {
        zEntEvent(nullptr, 0, &ent->base, XEVENT_DESTROY, nullptr, xParamWidget::none(), 0,
                  FORCE_EVENT_IF_ENABLED);
        return;
    }
    // Any other non-enemy type is simply let go, with no event and no launch.
    if (type != BT_ENEMY)
        return;
    zNMECommon* enemy = zNMECommonFromEnt(ent);
    // Tikis are damaged in place instead of being thrown.
    if (enemy->typeId >= NPC_TYPE_FIRST_TIKI && enemy->typeId <= NPC_TYPE_LAST_TIKI) {
        enemy->Damage(DAMAGE_KIND_CARRIED_TIKI, nullptr, nullptr, -1, 1);
        return;
    }
    // Every other enemy is marked as thrown and launched flat along sThrowAngle.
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

// Plays nothing when the row is past the list's count or the list has no sound array, so rows from
// sSeeEnemyRow or the one-liner constants cannot index past the list.
void playRow(zStreamedSoundList& list, uint32_t row) {
    if (row < list.count && list.sounds != nullptr)
        list.sounds[row].PlaySound();
}

} // namespace

// Adds owner to the control-owner mask and takes away whatever the player carries. Several owners
// can hold control at once, and control comes back only when zEntPlayerControlOn has cleared every
// one of them.
void zEntPlayerControlOff(uint32_t owner) {
    zPlayerGlobals& p = globals.player;
    // The grace time goes back to 1 on every call, even when this owner already held control.
    p.controlGraceTime = 1.0f;
    const uint32_t old = p.controlOwner;
    p.controlOwner |= owner;
    // The sound listener is chosen again only when the mask really changed, so a duplicate owner
    // leaves it alone.
    if (p.controlOwner != old)
        selectListener(p.controlOwner);
    // The comment timer stops before the drop so that no carry comment plays after the object is
    // gone.
    if (p.carryEnt != nullptr) {
        sQelCarryCommentTimer.TimerStop();
        dropCarried(p.carryEnt);
    }
    // Cleared even when nothing was carried, so the player never keeps a stale carried pointer.
    p.carryEnt = nullptr;
}

// Clears owner's bits from the control mask. Unless the early return applies, it also sets the
// move button latches from the pad's held buttons.
void zEntPlayerControlOn(uint32_t owner) {
    zPlayerGlobals& p = globals.player;
    const uint32_t old = p.controlOwner;
    p.controlOwner = old & ~owner;
    if (p.controlOwner != old)
        selectListener(p.controlOwner);
    // There is no latch update when the owner given back keeps latches, or when nobody held
    // control before the call.
    if ((owner & KEEP_LATCHES_OWNERS) != 0 || old == 0)
        return;
    // The latches copy held buttons only when this call frees control completely. For example, old
    // 0x1 with owner 0x1 leaves 0, so a held X sets the bowl latch; old 0x3 with owner 0x1 leaves
    // 0x2 and clears all three latches.
    const bool free = p.controlOwner == 0;
    const _tagxPad* pad = globals.pad[0];
    // A missing pad counts as no buttons held.
    const uint32_t held = pad != nullptr ? pad->held : 0;
    gBowlButton = free && (held & PAD_X) != 0 ? 1 : 0;
    gBashButton = free && (held & PAD_Y) != 0 ? 1 : 0;
    gCartwheelButton = free && (held & PAD_X) != 0 ? 1 : 0;
}

// Both single characters go back to their own maximum, while the duo always goes back to
// DUO_HEALTH, whatever its MaxHealth holds.
void zEntPlayerHealthResetAll() {
    zPlayerGlobals& p = globals.player;
    p.tamblorData.Health = p.tamblorData.MaxHealth;
    p.dorrelData.Health = p.dorrelData.MaxHealth;
    p.tambqelData.Health = DUO_HEALTH;
}

// Refills only the current character. Player 1 uses Dorrel's data, 3 the duo's, and 0, 2 or any
// other value Tamblor's.
void HealthReset() {
    zPlayerGlobals& p = globals.player;
    zPlayerCharData& d = gCurrentPlayer == 1   ? p.dorrelData
                         : gCurrentPlayer == 3 ? p.tambqelData
                                               : p.tamblorData;
    d.Health = d.MaxHealth;
}

// The second ball slot belongs to macho-bowl power level 2 and up, the first to lower levels.
// zEntPlayer_SceneExit calls this before it kills the balls.
xEntBoulder* zEntPlayerGetBBowl() {
    const zPlayerGlobals& p = globals.player;
    return p.bubbleBowlBall[p.powerUp[ZPLAYER_POWERUP_MACHOBOWL] >= 2 ? 1 : 0];
}

// True while the slide-track flag's bit 0 is set or the tongue-slide ground flag is nonzero.
int32_t zEntPlayerIsInSlidingMode() {
    return (globals.player.slideTrackFlags & 1) != 0 || tslide_ground != 0 ? 1 : 0;
}

// Any player other than 1 reports Tamblor's health.
int32_t zEntPlayerHealth() {
    const zPlayerGlobals& p = globals.player;
    return gCurrentPlayer == 1 ? p.dorrelData.Health : p.tamblorData.Health;
}

// The float argument is unused. Players 0 and 1 play their defeat line, player 3 plays row 0 of
// the slide list, and any other player plays nothing.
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

// A voice line that plays when an enemy of a listed type is in front of the camera, and only for
// players 0 and 1.
void VillainNoticesPlayer(zNMECommon* enemy) {
    if (enemy == nullptr || enemy->typeId < NPC_TYPE_FIRST_NOTICE ||
        enemy->typeId > NPC_TYPE_LAST_NOTICE)
        return;
    // The type id indexes the table from NPC_TYPE_FIRST_NOTICE. For example, type 57 takes entry
    // 4, a turret row; a 0 entry means the type has no line.
    const uint32_t row = sSeeEnemyRow[enemy->typeId - NPC_TYPE_FIRST_NOTICE];
    if (row == 0 || (gCurrentPlayer != 0 && gCurrentPlayer != 1))
        return;
    const xModelInstance* model = enemy->ent.model;
    const xMat4x3* cam = zCamGetMatrix();
    if (model == nullptr || model->Mat == nullptr || cam == nullptr)
        return;
    const xVec3& pos = model->Mat->pos;
    // The dot product of the camera-to-enemy vector with the camera's look direction. Positive
    // means the enemy lies in front of the camera's plane, whatever its distance.
    const float ahead = (pos.x - cam->pos.x) * cam->at.x + (pos.y - cam->pos.y) * cam->at.y +
                        (pos.z - cam->pos.z) * cam->at.z;
    // Enemies level with the camera or behind it stay silent.
    if (ahead <= 0.0f)
        return;
    playRow(sPlayerOneLiners[gCurrentPlayer], row);
}

// ---- Floor decals ----------------------------------------------------------------------

namespace {

// The bowl lane's floor test runs every sixth draw; the decision holds in between.
int32_t sLaneTestCountdown = 0;
// The last floor-test result; zEntPlayer_BubbleBowlLaneRender uses it on the draws between tests.
bool sLaneOnFloor = false;

// Whether the floor 5 ahead of the player takes the lane as a decal: level geometry, or an
// object that takes projected shadows and is not goo.
bool laneFloorTakesDecal(const xMat4x3& m) {
    // With no scene there is no floor to hit, so the caller falls back to the free quad.
    if (g_xSceneCur == nullptr)
        return false;
    xRay3 ray = {};
    // The ray starts 5 ahead of the player along the model's look vector and 2 above that point.
    // It points straight down and accepts hits for t from 0 to 4, so it finds floors from 2 above
    // to 2 below the point.
    ray.origin = m.pos + m.at * 5.0f;
    ray.origin.y += 2.0f;
    ray.dir = {0.0f, -1.0f, 0.0f};
    ray.min_t = 0.0f;
    ray.max_t = 4.0f;
    ray.flags = XRAY3_USE_MIN | XRAY3_USE_MAX;
    xCollis c = {};
    xRayHitsScene(g_xSceneCur, &ray, &c);
    // A miss sends the lane to the free quad.
    if ((c.flags & XCOLLIS_HIT) == 0)
        return false;
    // A hit with no object is level geometry, which always takes the decal.
    if (c.optr == nullptr)
        return true;
    float depth = 0.0f;
    // A hit object needs XBASE_KEEP and must not be goo.
    return (c.optr->base.baseFlags & XBASE_KEEP) != 0 && zGooIs(c.optr, depth, 0) == 0;
}

// The lane as a flat quad in the player model's space, 4 to 6 + f ahead, faded by f.
void laneQuadRender(const xMat4x3& m, float f) {
    // The brightness and alpha of all four corners. For example f = 0.5 gives 127.
    const uint8_t c = static_cast<uint8_t>(static_cast<int32_t>(255.0f * f));
    struct corner {
        float x, z, u, v;
    };
    // The corners run far right, far left, near right, near left, so the triangle strip makes two
    // triangles. The far edge sits at 6 + f, so the lane grows from 2 to 3 long as f rises.
    const corner corners[4] = {
        {1.0f, 6.0f + f, 1.0f, 0.0f},
        {-1.0f, 6.0f + f, 0.0f, 0.0f},
        {1.0f, 4.0f, 1.0f, 1.0f},
        {-1.0f, 4.0f, 0.0f, 1.0f},
    };
    // The vertex array is static and refilled on each call, so the lane quad cannot be drawn on
    // two threads at once.
    static RwIm3DVertex quad[4];
    for (int32_t i = 0; i < 4; i++) {
        // The quad floats 0.05 above the model's origin plane; RwIm3DTransform then carries it by
        // the model matrix.
        RwIm3DVertexSetPos(&quad[i], corners[i].x, 0.05f, corners[i].z);
        RwIm3DVertexSetNormal(&quad[i], 0.0f, 1.0f, 0.0f);
        RwIm3DVertexSetRGBA(&quad[i], c, c, c, c);
        RwIm3DVertexSetU(&quad[i], corners[i].u);
        RwIm3DVertexSetV(&quad[i], corners[i].v);
    }
    // The render state in force before the quad is put back afterwards. A nonpositive saved state
    // is restored as state 1.
    const int32_t before = zRenderStateCurrent();
    zRenderState(16);
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, sBowlingLaneRast);
    xMat4x3 ltm = m;
    // A copy of the matrix is passed, so the player's own matrix is never handed to the renderer.
    // When RwIm3DTransform fails, nothing is drawn and the state is still restored.
    if (RwIm3DTransform(quad, 4, reinterpret_cast<RwMatrix*>(&ltm),
                        rwIM3D_VERTEXUV | rwIM3D_VERTEXXYZ | rwIM3D_VERTEXRGBA) != nullptr) {
        RwIm3DRenderPrimitive(rwPRIMTYPETRISTRIP);
        RwIm3DEnd();
    }
    zRenderState(before > 0 ? before : 1);
}

} // namespace

// Projects raster straight down onto the floor as a shadow-style decal. The decal centre sits 2
// above the model and length + factor ahead of it.
void zEntPlayerDirectionDecalRender(const xMat4x3& m, RwRaster* raster, float factor,
                                    float length) {
    if (raster == nullptr)
        return;
    // The receiver cache is static and refilled on every call; both the lane and the throw arrow
    // go through it.
    static xShadowCache cache;
    xVec3 centre = m.pos + m.up * 2.0f + m.at * (length + factor);
    RwMatrixTag frame{};
    // The projection frame keeps the model's right vector. Its up is the model's look vector and
    // its at is the model's down, so the raster is cast downward with its top pointing ahead.
    frame.right = {m.right.x, m.right.y, m.right.z};
    frame.up = {m.at.x, m.at.y, m.at.z};
    frame.at = {-m.up.x, -m.up.y, -m.up.z};
    frame.pos = {centre.x, centre.y, centre.z};
    // The radius grows with the fade. For example factor 1 gives 1.2 and factor 0 gives 0.7. It is
    // stored in the global that the shadow code reads.
    gShadowObjectRadius = 0.5f * factor + 0.7f;
    // Level geometry around the centre is gathered into the cache and drawn first; the entities
    // found are handled in the loop below.
    xShadowVertical_FillCache(&cache, &centre, gShadowObjectRadius, 6.0f, 0.65f);
    xShadowVertical_DrawCache(&cache, factor, 0.0f, 1, &frame, raster);
    // Receivers are capped at the cache's array size even when entCount reports more. Fruit never
    // takes the decal, and other entities take it only when their receive set-up succeeds.
    for (int32_t i = 0; i < cache.entCount && i < XSHADOW_CACHE_RECEIVERS; i++) {
        xEnt* e = cache.ent[i];
        if (e == nullptr || zThrown_IsFruit(e, nullptr) != 0)
            continue;
        if (xShadowReceiveShadowSetup(e))
            xShadowReceiveShadow(e, factor, 1, &frame, raster);
    }
}

// Makes the next lane draw test the floor at once instead of trusting a result from before the
// reset.
void zEntPlayer_BubbleBowlLaneReset() {
    sLaneTestCountdown = 0;
    sLaneOnFloor = false;
}

// Draws the bubble-bowl lane while a roll is on, as a floor decal where the floor takes one and as
// a free quad elsewhere.
void zEntPlayer_BubbleBowlLaneRender(xEnt* ent) {
    if (ent == nullptr || ent->model == nullptr || ent->model->Mat == nullptr)
        return;
    const xMat4x3& m = ent->model->Mat[0];
    // The fade rises with the bowl timer and saturates at 1. For example, a timer of 0.4 gives
    // 0.7, and any timer from about 0.571 up gives 1.
    const float f = std::clamp(1.75f * sBubbleBowlTimer, 0.0f, 1.0f);
    // Countdown 0 runs the ray test and reloads 5; the next five draws count down and reuse the
    // result, so the test runs on draws 1, 7, 13 and so on.
    if (sLaneTestCountdown == 0) {
        sLaneOnFloor = laneFloorTakesDecal(m);
        sLaneTestCountdown = 5;
    } else {
        sLaneTestCountdown--;
    }
    // Without the lane raster the free quad is skipped; the decal path returns early on a null
    // raster by itself.
    if (sLaneOnFloor)
        zEntPlayerDirectionDecalRender(m, sBowlingLaneRast, f, 4.5f);
    else if (sBowlingLaneRast != nullptr)
        laneQuadRender(m, f);
}

// Per-frame player effects: the bowl lane during a roll and the throw-direction arrow while its
// fade is nonzero.
void zEntPlayer_RenderEffects(xEnt* ent) {
    if (ent == nullptr)
        return;
    if (globals.player.bubbleBowlRoll != 0)
        zEntPlayer_BubbleBowlLaneRender(ent);
    // With no arrow showing, the hammer-throw dust is turned off, if it was on, and the arrow's
    // clip change is skipped.
    if (sThrowDecalFactor == 0.0f) {
        if (zEntPlayerFX::HammerThrow::Dust)
            zEntPlayerFX::HammerThrow::SetDust(false);
        return;
    }
    if (ent->frame == nullptr)
        return;
    xMat4x3 arrow;
    // The arrow's matrix is a pure yaw by sThrowAngle about the player's frame position.
    xMat4x3RotY(&arrow, sThrowAngle, &ent->frame->transform.pos);
    // The arrow lies close under the camera: the near clip comes in to 0.11 for it, the far
    // clip by as much.
    RwCamera* cam = RwCameraGetCurrentCamera();
    // Without a current camera the near clip reads 0.11, so no clip change is made.
    const float nearClip = cam != nullptr ? RwCameraGetNearClipPlane(cam) : 0.11f;
    const float farClip = cam != nullptr ? RwCameraGetFarClipPlane(cam) : 0.0f;
    // The planes are touched only when the near clip differs from 0.11.
    const bool moveClip = cam != nullptr && nearClip != 0.11f;
    if (moveClip) {
        RwCameraEndUpdate(cam);
        RwCameraSetNearClipPlane(cam, 0.11f);
        // The far clip moves by the same amount as the near clip. For example, near 0.3 and far
        // 500 become 0.11 and 499.81. Each change is made between an end and a begin of the camera
        // update and undone the same way after the arrow.
        RwCameraSetFarClipPlane(cam, farClip + (0.11f - nearClip));
        RwCameraBeginUpdate(cam);
    }
    zEntPlayerDirectionDecalRender(arrow, sThrowArrowRast, sThrowDecalFactor, 0.7f);
    if (moveClip) {
        RwCameraEndUpdate(cam);
        RwCameraSetNearClipPlane(cam, nearClip);
        RwCameraSetFarClipPlane(cam, farClip);
        RwCameraBeginUpdate(cam);
    }
}

// ---- Tuning ------------------------------------------------------------------------------

float CalcJumpImpulse_Smooth(float g1, float g2, float h, float T, float S) {
    // Apex while the jump gravity still holds.
    float q = 2.0f * h / g2;
    // The first case assumes the apex comes before the hold time ends, so only the jump gravity g2
    // acts: v = g2 t with h = g2 t²/2. For example h 1 and g2 7 give t ≈ 0.534, which is within a
    // hold of 0.7, so the impulse is about 3.74. A negative q gives a negative t and falls
    // through.
    float t = q > 0.0f ? xsqrt(q) : q;
    if (t >= 0.0f && t <= T)
        return g2 * t;

    // Apex after the blend.
    const float dg = g1 - g2;
    // The second case assumes the apex comes after the blend: gravity is g2 up to T, then changes
    // linearly to g1 over S, then stays g1, and the T²+TS+S²/3 term is the height that this
    // profile adds.
    q = (2.0f * h + dg * (T * T + T * S + S * S / 3.0f)) / g1;
    t = q > 0.0f ? xsqrt(q) : q;
    // For example g1 15, g2 7, h 3, T 0.2 and S 0.25 give q ≈ 0.459 and t ≈ 0.678, past T+S =
    // 0.45, so the impulse is 15·0.678 − 8·0.325 ≈ 7.56.
    if (t >= T + S)
        return g1 * t - dg * (T + 0.5f * S);

    // Apex inside the blend: the height at the apex is a cubic in its time. Without a blend
    // interval there is no such time.
    if (!(S > 0.0f))
        return 1.0f;
    // The third case puts the apex inside the blend. It solves a cubic for the apex time and keeps
    // the smallest root in [T, T+S].
    float r[3] = {};
    const int n = xMathSolveCubic(dg / (3.0f * S), 0.5f * g2 - dg * T / (2.0f * S), 0.0f,
                                  dg * T * T * T / (6.0f * S) - h, &r[0], &r[1], &r[2]);
    bool found = false;
    float best = 0.0f;
    for (int i = 0; i < n && i < 3; i++) {
        if (r[i] >= T && r[i] <= T + S && (!found || r[i] < best)) {
            best = r[i];
            found = true;
        }
    }
    // When no root lies in the blend, or S is not positive, the impulse falls back to 1.
    if (!found)
        return 1.0f;
    // The speed that the gravity profile removes by the apex time, which equals the impulse needed
    // to reach zero speed there.
    return g2 * best + dg * (best - T) * (best - T) / (2.0f * S);
}

namespace {

// Converts ledge grab times given in frames to seconds.
constexpr float FRAMES_PER_SECOND = 30.0f;

struct charDefaults {
    float MoveSpeed[6];
    float AnimSneak[3];
    float AnimWalk[3];
    float AnimRun[3];
};
// The built-in move and animation lists that each character starts from before its ini keys apply.
constexpr charDefaults sCharDefaults = {
    {0.6f, 3.0f, 7.0f, 0.1f, 0.5f, 1.0f},
    {1.5f, 0.5f, 1.5f},
    {3.0f, 0.5f, 2.5f},
    {3.0f, 0.5f, 2.5f},
};

// Built-in values of a list key, then the key's numbers over them: a short list changes only
// its leading values.
void readList(xIniFile* ini, const char* prefix, const char* word, float* dst, const float* def,
              int count) {
    // The defaults are copied first, so a missing key or a short list leaves the remaining entries
    // at their defaults.
    for (int i = 0; i < count; i++)
        dst[i] = def[i];
    char key[64];
    // The key is the prefix and word joined, for example "vq.MoveSpeed", cut to 63 characters.
    std::snprintf(key, sizeof(key), "%s%s", prefix, word);
    xStrParseFloatList(dst, xIniGetString(ini, key, nullptr), count);
}

float readFloat(xIniFile* ini, const char* prefix, const char* word, float def) {
    char key[64];
    std::snprintf(key, sizeof(key), "%s%s", prefix, word);
    return xIniGetFloat(ini, key, def);
}

// Reads a jump's four values in the order height, hold time, button time, impulse. computeImpulses
// later overwrites the impulse, so an ini impulse does not survive readCharacter.
void readJump(xIniFile* ini, const char* prefix, const char* word, zJumpParams& jump, float h,
              float hold, float button) {
    const float def[4] = {h, hold, button, 0.0f};
    float v[4];
    readList(ini, prefix, word, v, def, 4);
    jump.height = v[0];
    jump.holdTime = v[1];
    jump.buttonTime = v[2];
    jump.impulse = v[3];
}

// Works out every jump's impulse from the global gravity and this character's JumpGravity and
// GravSmooth, so both must be read, and p.g.Gravity must hold its value, before this runs.
void computeImpulses(zPlayerCharData& d) {
    const float g = globals.player.g.Gravity;
    for (zJumpParams* j : {&d.Jump, &d.Double, &d.Bounce, &d.Spring, &d.Wall})
        j->impulse = CalcJumpImpulse_Smooth(g, d.JumpGravity, j->height, j->holdTime, d.GravSmooth);
}

// Fills one character's tuning from keys under prefix. The bungee, out-of-bounds and talk-box
// settings load only when first is set.
void readCharacter(xIniFile* ini, const char* prefix, zPlayerCharData& d, bool first) {
    readList(ini, prefix, "MoveSpeed", d.MoveSpeed, sCharDefaults.MoveSpeed, 6);
    readList(ini, prefix, "AnimSneak", d.AnimSneak, sCharDefaults.AnimSneak, 3);
    readList(ini, prefix, "AnimWalk", d.AnimWalk, sCharDefaults.AnimWalk, 3);
    readList(ini, prefix, "AnimRun", d.AnimRun, sCharDefaults.AnimRun, 3);
    d.JumpGravity = readFloat(ini, prefix, "JumpGravity", 7.0f);
    d.GravSmooth = readFloat(ini, prefix, "GravSmooth", 0.25f);
    d.FloatSpeed = readFloat(ini, prefix, "FloatSpeed", 1.0f);
    d.ButtsmashSpeed = readFloat(ini, prefix, "ButtsmashSpeed", 5.0f);
    // The ini gives the grab in frames; for example 3 frames becomes 0.1 seconds.
    d.ledge.animGrab = readFloat(ini, prefix, "ledge.animGrab", 3.0f) / FRAMES_PER_SECOND;
    if (first) {
        bungee_state::load_settings(*ini);
        oob_state::load_settings(*ini);
        ztalkbox::load_settings(*ini);
    }
    readJump(ini, prefix, "Jump", d.Jump, 2.0f, 0.7f, 0.35f);
    readJump(ini, prefix, "Double", d.Double, 1.0f, 0.7f, 0.35f);
    readJump(ini, prefix, "Bounce", d.Bounce, 1.5f, 0.2f, 0.2f);
    readJump(ini, prefix, "Spring", d.Spring, 3.0f, 0.2f, 0.2f);
    readJump(ini, prefix, "Wall", d.Wall, 0.0f, 0.0f, 0.0f);
    // Only the first character reads the spin damping keys; the others keep whatever their data
    // held.
    if (first) {
        d.WallJumpVelocity = readFloat(ini, prefix, "WallJumpVelocity", 0.0f);
        d.spin_damp_xz = readFloat(ini, prefix, "spin_damp_xz", 15.0f);
        d.spin_damp_y = readFloat(ini, prefix, "spin_damp_y", 15.0f);
        computeImpulses(d);
    } else {
        computeImpulses(d);
        d.WallJumpVelocity = readFloat(ini, prefix, "WallJumpVelocity", 0.0f);
    }
}

} // namespace

// Tamblor's data is read under "vq." and is the only one read as first. The current character data
// starts as Tamblor's until a character init picks another.
void zEntPlayer_InitPlayerDefaultValues(xIniFile* ini) {
    zPlayerGlobals& p = globals.player;
    readCharacter(ini, "vq.", p.tamblorData, true);
    readCharacter(ini, "dorrel.", p.dorrelData, false);
    readCharacter(ini, "tambqel.", p.tambqelData, false);
    p.currentCharData = &p.tamblorData;
}

// ---- Talk animations ---------------------------------------------------------------------

namespace {

// The count of Talk animations stops at this cap, which also bounds the fixed-number list.
constexpr uint32_t MAX_TALK_ANIMS = 4;
// Each parameter record starts with a 4-byte name hash, then a length byte at offset 4, with the
// text beginning 8 bytes in.
constexpr uint64_t MODEL_INFO_PARAM_HEAD = 8;

// The text of a model-info parameter, NUL-ended in `out`; false when the asset has none by
// that name. A parameter that runs past the asset ends the walk.
bool modelInfoParam(xAssetView info, uint32_t nameHash, char* out, uint32_t outSize) {
    // A missing header or a wrong magic means there are no parameters.
    const xModelAssetInfo* head = info.at<xModelAssetInfo>(0);
    if (head == nullptr || head->Magic != XMODEL_INFO_MAGIC)
        return false;
    // The parameter records follow the header and one xModelAssetInst per model instance.
    uint64_t off = sizeof(xModelAssetInfo) + uint64_t(head->NumModelInst) * sizeof(xModelAssetInst);
    while (info.fits(off, MODEL_INFO_PARAM_HEAD)) {
        const uint32_t hash = info.u32(off);
        // The length byte counts 4-byte words. For example 3 means 12 bytes of text, and the next
        // record starts 20 bytes further on.
        const uint64_t textLen = uint64_t(info.u8(off + 4)) * 4;
        if (!info.fits(off + MODEL_INFO_PARAM_HEAD, textLen))
            return false;
        if (hash == nameHash) {
            // Text longer than the buffer is cut to outSize − 1 bytes, so the result always ends
            // in a NUL.
            const uint64_t n = textLen < outSize - 1 ? textLen : outSize - 1;
            std::memcpy(out, info.data + off + MODEL_INFO_PARAM_HEAD, n);
            out[n] = '\0';
            return true;
        }
        off += MODEL_INFO_PARAM_HEAD + textLen;
    }
    return false;
}

} // namespace

// Counts a model's talk animations and builds the list that random talk chooses from. Animations
// named in the NonRandomTalkAnims parameter are left out of that list.
void zEntPlayerTalkSetup(const xModelInstance* model, zPlayerCharData& d, xAssetView info) {
    if (model == nullptr || model->Anim == nullptr || model->Anim->Table == nullptr)
        return;
    // "Talk01", "Talk02" ... in the order the state list holds them; a state that plays the
    // first state's animation is a placeholder and ends the count.
    const xAnimState* first = model->Anim->Table->StateList;
    // The search looks for "Talk01" first; each match moves the target to the next number, and the
    // scan goes on from the same place in the list, so Talk02 counts only when it comes after
    // Talk01.
    uint32_t count = 0;
    char name[16] = "Talk01";
    for (const xAnimState* st = first; st != nullptr; st = st->Next) {
        if (st->Name == nullptr || strcasecmp(st->Name, name) != 0)
            continue;
        if (st->Data == first->Data)
            break;
        if (++count == MAX_TALK_ANIMS)
            break;
        std::snprintf(name, sizeof(name), "Talk%02u", count + 1);
    }
    // The count fits in a byte because MAX_TALK_ANIMS caps it.
    d.talkAnimCount = static_cast<uint8_t>(count);

    float fixed[MAX_TALK_ANIMS] = {};
    int fixedCount = 0;
    char text[1024 + 1];
    // The parameter's numbers are 1-based animation numbers, parsed up to the count found.
    if (count != 0 && modelInfoParam(info, xStrHash("NonRandomTalkAnims"), text, sizeof(text)))
        fixedCount = xStrParseFloatList(fixed, text, static_cast<int>(count));

    d.randomTalkCount = 0;
    // The random list holds 0-based indices. For example, a count of 3 with the text "2" gives the
    // list {0, 2}.
    for (uint32_t i = 0; i < count; i++) {
        bool isFixed = false;
        for (int k = 0; k < fixedCount; k++)
            isFixed = isFixed || static_cast<int32_t>(fixed[k]) == static_cast<int32_t>(i + 1);
        if (!isFixed)
            d.randomTalkAnims[d.randomTalkCount++] = static_cast<uint8_t>(i);
    }
    // When every talk animation is fixed, or none was found, the random list falls back to index 0
    // alone.
    if (d.randomTalkCount == 0) {
        d.randomTalkAnims[0] = 0;
        d.randomTalkCount = 1;
    }
}

// Reads the player asset's model info and sets up talk animations for Tamblor and Dorrel from the
// same info.
void load_player_ini() {
    zPlayerGlobals& p = globals.player;
    xAssetView info;
    // Without a player entity, or when the found asset fails the model-info check, the view stays
    // default.
    if (p.ent != nullptr && p.ent->asset != nullptr) {
        uint32_t size = 0;
        void* data = xSTFindAsset(p.ent->asset->modelInfoID, &size);
        if (data != nullptr && zEntIsModelInfo(data, size))
            info = xAssetView(data, size);
    }
    zEntPlayerTalkSetup(p.modelTamblor, p.tamblorData, info);
    zEntPlayerTalkSetup(p.modelDorrel, p.dorrelData, info);
}

// ---- Creation ----------------------------------------------------------------------------

xParEmitter* sEmitSpinBubbles = nullptr;
xParEmitter* sEmitSundae = nullptr;
xParEmitter* sEmitStankBreath = nullptr;
xParEmitter* gEmitBFX = nullptr;
xParEmitter* sSlideDustEmit = nullptr;
// One sound group per surface; only the slide slots from FIRST_SLIDE_SOUND_SURFACE on are filled,
// and the rest stay null.
iSndGroupHandle surfaceSoundGroupID[SURFACE_SOUND_GROUPS] = {};
iSndGroupHandle surfaceSoundGroupTamblor = nullptr;
iSndGroupHandle surfaceSoundGroupDorrel = nullptr;
// -1 means no surface; findSlideSounds resets it.
int32_t sCurrentSurface = -1;
// The scene's trailer hitches, filled up to MAX_HITCHES by findHitches; sNumHitches counts the
// valid entries.
xEnt* sHitch[MAX_HITCHES] = {};
int32_t sNumHitches = 0;
float sHitchAngle = 0.0f;
// Objects found by the QEL_STUN names in zEntPlayer_DorrelInit, in the order of sStunRumbleNames.
xBase* stun_rumble[STUN_RUMBLES] = {};

namespace {
// The player's module state starts from power-on as the console's memory does. A run switched
// off mid-scene never leaves it: its emitters, sound groups, hitches, rasters and car camera
// lay in that run's memory, and its one-time set-ups (the shadow's) were done for that run.
void forgetPlayerState() {
    // Each file-level value goes back to its starting value, including the pointers into the
    // previous run's scene and packs.
    gCurrentPlayer = 0;
    lastgCurrentPlayer = 4;
    gCurrentCostume = 0;
    gInitShadow = 0;
    bbash_vel = 0.0f;
    rendermat = {};
    sModelUpdatedOnce = false;
    sThrowAngle = 0.0f;
    sQelCarryCommentTimer = {};
    carCam = nullptr;
    sEmitSpinBubbles = sEmitSundae = sEmitStankBreath = gEmitBFX = sSlideDustEmit = nullptr;
    for (iSndGroupHandle& g : surfaceSoundGroupID)
        g = nullptr;
    surfaceSoundGroupTamblor = surfaceSoundGroupDorrel = nullptr;
    sCurrentSurface = -1;
    for (xEnt*& h : sHitch)
        h = nullptr;
    sNumHitches = 0;
    sHitchAngle = 0.0f;
    for (xBase*& r : stun_rumble)
        r = nullptr;
}
// The registration runs during static initialisation; the bool exists only to make that call.
const bool sPowerOnHooked = hostAddPowerOnHook(forgetPlayerState);
} // namespace

// One row per Tamblor costume. Entry n gives the costume slot that the nth instance of the model
// chain goes to.
const uint8_t tamblorCostumeAtomicOrder[11][11] = {
    {3, 4, 7, 8, 0, 5, 6, 1, 2, 9, 10}, {3, 4, 7, 8, 0, 5, 6, 1, 2, 9, 10},
    {3, 4, 7, 8, 0, 5, 6, 1, 2, 9, 10}, {3, 4, 7, 8, 0, 5, 6, 1, 2, 9, 10},
    {3, 4, 7, 8, 0, 5, 6, 1, 2, 9, 10}, {3, 4, 7, 8, 0, 5, 6, 1, 2, 9, 10},
    {3, 4, 7, 8, 0, 5, 6, 1, 2, 9, 10}, {0, 1, 2, 5, 6, 3, 4, 7, 8, 9, 10},
    {3, 4, 7, 8, 0, 5, 6, 1, 2, 9, 10}, {3, 4, 7, 8, 1, 2, 0, 5, 6, 9, 10},
    {3, 4, 7, 8, 0, 1, 2, 5, 6, 9, 10},
};

namespace {

// The asset type code passed to xSTFindAssetOfType when looking up the light kit.
constexpr uint32_t LKIT = xFourCC('L', 'K', 'I', 'T');
constexpr uint32_t ENT_ASSET_SIZE = sizeof(xEntAsset);
// Written as the shadow instance's whole flag word, so it shares the body's bones.
constexpr uint16_t MODEL_SHARES_PARENT_BONES = 0x2000;
// Costume slot indices: the body, the lasso part, and the shadow model.
constexpr int32_t SLOT_BODY = 0;
constexpr int32_t SLOT_LASSO = 5;
constexpr int32_t SLOT_SHADOW = 10;
// lastgCurrentPlayer starts at this value after a common init.
constexpr uint32_t NO_PLAYER_YET = 4;
// The grace time set when out-of-bounds state takes control at init, large enough that it does not
// run out during play.
constexpr float OOB_GRACE_TIME = 1e38f;

// The plain model infos of the two single characters, tried before their costumes.
const char* const sTamblorPlainModel = "tamblor_bind.MINF";
// Tried for Dorrel before his costume list.
const char* const sDorrelPlainModel = "dorrel_bind.MINF";
// Tried in order when the plain Tamblor model is absent; the index found becomes gCurrentCostume.
const char* const sTamblorCostumes[11] = {
    "costume_vq_1_bind.MINF", "costume_vq_2_bind.MINF", "costume_vq_3_bind.MINF",
    "costume_vq_4_bind.MINF", "costume_vq_5_bind.MINF", "costume_vq_6_bind.MINF",
    "costume_vq_7_bind.MINF", "costume_vq_a_bind.MINF", "costume_vq_b_bind.MINF",
    "costume_vq_c_bind.MINF", "costume_vq_d_bind.MINF",
};
const char* const sDorrelCostumes[11] = {
    "costume_qel_1_bind.MINF", "costume_qel_2_bind.MINF", "costume_qel_3_bind.MINF",
    "costume_qel_4_bind.MINF", "costume_qel_5_bind.MINF", "costume_qel_6_bind.MINF",
    "costume_qel_7_bind.MINF", "costume_qel_a_bind.MINF", "costume_qel_b_bind.MINF",
    "costume_qel_c_bind.MINF", "costume_qel_d_bind.MINF",
};
const char* const sTambQelModels[3] = {"tambqel_0_bind.MINF", "tambqel_1_bind.MINF",
                                       "tambqel_2_bind.MINF"};
const char* const sCarModel = "roviz_wagon_bind.MINF";

// Set through zEntPlayerSetAssetView; playerAssetBytes uses it only when its data is the asset
// being initialised.
xAssetView sPlayerAssetView;

// Base types that may carry a hitch; the model-info hash decides among them.
constexpr uint8_t BT_HITCH_A = 27;
constexpr uint8_t BT_HITCH_B = 6;
constexpr uint8_t BT_HITCH_C = 11;
// The slide sound names fill surface slots 14 through 21.
constexpr int32_t FIRST_SLIDE_SOUND_SURFACE = 14;
constexpr int32_t SLIDE_SOUND_SURFACES = 8;
const char* const sStunRumbleNames[STUN_RUMBLES] = {
    "QEL_STUN_SMALL",       "QEL_STUN_MEDIUM",          "QEL_STUN_LARGE",
    "QEL_STUN_LUDICROUS",   "QEL_STUN_SMALL_SUPER",     "QEL_STUN_MEDIUM_SUPER",
    "QEL_STUN_LARGE_SUPER", "QEL_STUN_LUDICROUS_SUPER",
};

} // namespace

// Model tags: fixed points on the characters' atomics for attacks and effects.
xModelTag sTamblorLHand, sTamblorRHand, sTamblorRElbow, sTamblorLElbow, sStankTag;
xModelTag sDorrelBelly, sDorrelLFoot, sDorrelRFoot, sDorrelLKnee, sDorrelRKnee, sDorrelRHand,
    sDorrelLHand, sDorrelRElbow, sDorrelLElbow, sDorrelHead;

namespace {

// Does nothing for a null model or a model without an atomic, so the tag keeps its old set-up.
void tag(xModelTag& t, const xModelInstance* m, float x, float y, float z) {
    if (m != nullptr && m->Atomic != nullptr)
        iModelTagSetup(&t, m->Atomic, x, y, z);
}

// The chain of a model-info asset, built so that it survives the scene's model pool resets;
// null when the asset is not loaded.
bool buildModel(xEnt* ent, const char* name, xModelInstance** out) {
    // Returns true as soon as the asset exists, even when building the chain yields null, so
    // callers check the pointer as well.
    uint32_t size = 0;
    void* data = xSTFindAsset(xStrHash(name), &size);
    if (data == nullptr)
        return false;
    // Static allocation is forced for the build and the previous mode is put back afterwards.
    const int32_t wasStatic = xModelInstStaticAlloc;
    xModelInstStaticAlloc = 1;
    *out = zEntRecurseModelInfo(data, size, ent);
    xModelInstStaticAlloc = wasStatic;
    return true;
}

// Builds the first model in list order whose asset exists.
bool searchModels(xEnt* ent, const char* const* names, int count, xModelInstance** out) {
    for (int i = 0; i < count; i++)
        if (buildModel(ent, names[i], out))
            return true;
    return false;
}

// Spreads Tamblor's model chain over the costume slots in the order of the current costume row.
void sortCostumeSlots(zPlayerGlobals& p) {
    for (xModelInstance*& slot : p.costumeAtomics)
        slot = nullptr;
    // A chain longer than the row has no slot for its further instances.
    int32_t n = 0;
    // Every slot is cleared first, so slots that the row does not reach stay null.
    for (xModelInstance* m = p.modelTamblor; m != nullptr && n < ZPLAYER_COSTUME_SLOTS;
         m = m->Next, n++)
        p.costumeAtomics[p.costumeAtomicOrder[n]] = m;
    // The shadow instance is reattached to the body: it shares the body's matrix array and bones.
    xModelInstance* shadow = p.costumeAtomics[SLOT_SHADOW];
    if (shadow != nullptr && shadow != p.modelTamblor) {
        shadow->Parent = p.modelTamblor;
        shadow->Flags = MODEL_SHARES_PARENT_BONES;
        shadow->Mat = p.modelTamblor->Mat;
    }
}

// Attack and effect tags are placed on the lasso part and the body part chosen by the costume
// order, and the stank tag on the entity's own model.
void tamblorTags(zPlayerGlobals& p, const xEnt* ent) {
    xModelInstance* lasso = p.costumeAtomics[SLOT_LASSO];
    tag(p.lassoTags[0], lasso, -0.946f, 0.471f, 0.1705f);
    tag(p.lassoTags[1], lasso, -0.682f, 0.471f, 0.302f);
    p.lassoTagModel = lasso;
    const xModelInstance* body = p.costumeAtomics[SLOT_BODY];
    tag(sTamblorLHand, body, 0.55f, 0.496f, 0.02f);
    tag(sTamblorRHand, body, -0.55f, 0.496f, -0.011f);
    tag(sTamblorRElbow, body, -0.442f, 0.458f, -0.007f);
    tag(sTamblorLElbow, body, 0.43f, 0.458f, -0.004f);
    tag(sStankTag, ent->model, -0.014f, 0.546f, 0.168f);
}

void dorrelTags(const xModelInstance* m) {
    tag(sDorrelBelly, m, 0.0f, 0.475f, 0.252f);
    tag(sDorrelLFoot, m, 0.187f, 0.0f, -0.068f);
    tag(sDorrelRFoot, m, -0.187f, 0.0f, -0.068f);
    tag(sDorrelLKnee, m, 0.19f, 0.099f, -0.138f);
    tag(sDorrelRKnee, m, -0.19f, 0.099f, -0.138f);
    tag(sDorrelRHand, m, -0.632f, 0.711f, -0.235f);
    tag(sDorrelLHand, m, 0.684f, 0.694f, -0.215f);
    tag(sDorrelRElbow, m, -0.475f, 0.733f, -0.269f);
    tag(sDorrelLElbow, m, 0.475f, 0.733f, -0.269f);
    tag(sDorrelHead, m, 0.0f, 1.517f, 0.23f);
}

// The player asset's bytes: the view the player object gave when it is this asset's, else
// the entity record alone.
xAssetView playerAssetBytes(xEntAsset* asset) {
    // The full view carries the links and the data after them; a bare record has none, so link and
    // light-kit reads past it find nothing.
    if (sPlayerAssetView.data == reinterpret_cast<uint8_t*>(asset))
        return sPlayerAssetView;
    return xAssetView(asset, ENT_ASSET_SIZE);
}

// Trailer hitches: entities of the three kinds that carry hitches whose asset names the
// hitch model info.
void findHitches() {
    // The list is rebuilt from empty on each call, so a second init in the same scene does not add
    // duplicates.
    sNumHitches = 0;
    sHitchAngle = 0.0f;
    const zScene* scene = globals.sceneCur;
    if (scene == nullptr || scene->objects == nullptr)
        return;
    const uint32_t hitchInfo = xStrHash("trailer_hitch");
    // The scan stops once the hitch list is full.
    for (int32_t i = 0; i < scene->numObjects && sNumHitches < MAX_HITCHES; i++) {
        xBase* b = scene->objects[i];
        if (b == nullptr || !xBaseIsEntity(b) ||
            (b->baseType != BT_HITCH_A && b->baseType != BT_HITCH_B && b->baseType != BT_HITCH_C))
            continue;
        xEnt* e = xEntFromBase(b);
        // An entity is a hitch only if its model info is the trailer_hitch asset.
        if (e->asset != nullptr && e->asset->modelInfoID == hitchInfo)
            sHitch[sNumHitches++] = e;
    }
}

// Looks up the slide loop groups, the two characters' loop groups and the dust emitter. All other
// surface slots are cleared, and the current surface returns to none.
void findSlideSounds() {
    static const char* const names[SLIDE_SOUND_SURFACES] = {
        "SLIDE_TUB_WOOD_SG",    "SLIDE_TUB_SAND_SG",     "SLIDE_TUB_ROCK_SG",
        "SLIDE_SHELL_ROCK_SG",  "SLIDE_SHELL_TONGUE_SG", "SLIDE_CROWN_HOSE_SG",
        "SLIDE_CROWN_CABLE_SG", "SLIDE_CROWN_METAL_SG",
    };
    for (iSndGroupHandle& h : surfaceSoundGroupID)
        h = nullptr;
    for (int32_t i = 0; i < SLIDE_SOUND_SURFACES; i++)
        surfaceSoundGroupID[FIRST_SLIDE_SOUND_SURFACE + i] =
            xSndMgrGetSoundGroup(xStrHash(names[i]));
    surfaceSoundGroupTamblor = xSndMgrGetSoundGroup(xStrHash("VQ_tb_loop_grp"));
    surfaceSoundGroupDorrel = xSndMgrGetSoundGroup(xStrHash("Qel_slide_loop_grp"));
    sSlideDustEmit = zParEmitterFind(xStrHash("TUB_DUST_EMIT"));
    sCurrentSurface = -1;
}

} // namespace

// The view is kept for the next common init of the same asset.
void zEntPlayerSetAssetView(xAssetView view) {
    sPlayerAssetView = view;
}

// Init shared by every character. It sets up the shadow once, the light kit, talk animations,
// links, control and the sound and effect modules. Each character init calls it after building its
// models.
void zEntPlayerCommonInit(xEnt* ent, xEntAsset* asset) {
    zPlayerGlobals& p = globals.player;
    sLasso = &globals.lasso;
    const xAssetView view = playerAssetBytes(asset);
    // The shadow set-up runs only while gInitShadow is clear, that is, once after power-on or
    // after each zEntPlayerReset.
    if (!gInitShadow) {
        xEntInitShadow(*ent, p.playerShadow);
        ent->simpShadow = &p.playerShadowCache;
        xShadowSimple_CacheInit(&p.playerShadowCache, ent, 80);
        gInitShadow = 1;
    }

    // The light-kit id follows the links; an asset that ends before it names none.
    const uint64_t kitAt = ENT_ASSET_SIZE + uint64_t(asset->base.linkCount) * sizeof(xLinkAsset);
    // The light-kit id sits just after the link records. For example 3 links put it at
    // ENT_ASSET_SIZE + 3·sizeof(xLinkAsset); a view that ends earlier gives 0, and no kit is
    // looked up.
    const uint32_t kitId = view.u32(kitAt, 0);
    if (kitId != 0)
        p.lightKit = static_cast<xLightKit*>(xSTFindAssetOfType(kitId, LKIT, nullptr));

    // Needs the character models built by the caller; models not built yet give no talk
    // animations.
    load_player_ini();

    ent->base.baseFlags |= XBASE_ENABLED;
    xEntShow(ent);
    p.playerVisible = 1;
    p.absControlMode = 0;
    // Clears bit 0x4 of the physics flags and bit 0x1 of the collision check flags.
    ent->physFlags &= static_cast<uint8_t>(~0x4);
    if (ent->collis != nullptr)
        ent->collis->chk_flags &= ~0x1u;
    ent->move = zEntPlayer_Move;

    // With no links, or when the links cannot be read from the view, the entity gets no link list.
    if (asset->base.linkCount == 0 || !xBaseSetLinks(&ent->base, view, ENT_ASSET_SIZE))
        ent->base.link = nullptr;
    zEntPlayerRotMatchAdd(ent);

    gBowlButton = 0;
    lastgCurrentPlayer = NO_PLAYER_YET;
    p.controlOwner = 0;
    p.frozen = 0;
    // When out-of-bounds mode is on, control starts taken with the long grace time.
    if (oob_state::enabled()) {
        zEntPlayerControlOff(ZCONTROL_OWNER_OOB);
        p.controlGraceTime = OOB_GRACE_TIME;
    }

    zEntPlayer_SNDInit();
    zEntPlayerFX::SFX::Init();
    zEntPlayerFX::Ribbon::Init();
    zEntPlayerFX::HammerThrow::Init();
    oob_state::init();
    // Decremented by one, never below 0.
    sPlayerIgnoreSound = sPlayerIgnoreSound > 0 ? sPlayerIgnoreSound - 1 : 0;
}

// Builds Tamblor's costume chain and tags, finds his emitters, derives bbash_vel and starts his
// modules before the common init.
void zEntPlayer_TamblorInit(xEnt* ent, xEntAsset* asset, int32_t costume) {
    zPlayerGlobals& p = globals.player;
    // Costumes outside 0..10 use row 0.
    const int32_t row = costume >= 0 && costume < 11 ? costume : 0;
    p.costumeAtomicOrder = tamblorCostumeAtomicOrder[row];

    xModelInstance* model = nullptr;
    // When the plain model exists, gCurrentCostume is left as it was; otherwise each costume tried
    // updates it, so it ends at the index found, or at 10 when none exist.
    bool found = buildModel(ent, sTamblorPlainModel, &model);
    for (int32_t k = 0; !found && k < 11; k++) {
        found = buildModel(ent, sTamblorCostumes[k], &model);
        gCurrentCostume = k;
    }
    if (found) {
        p.modelTamblor = model;
        sortCostumeSlots(p);
        tamblorTags(p, ent);
    }
    // The cruise bubble's wand, hidden until the bubble is blown.
    p.wandModel = nullptr;
    // The wand is built hidden; zEntPlayer_Render draws it only once XMODEL_BOUNDED is set again.
    if (found && buildModel(ent, "vq_wand_bind.MINF", &p.wandModel) && p.wandModel != nullptr)
        p.wandModel->Flags &= static_cast<uint16_t>(~(XMODEL_BOUNDED | XMODEL_EVAL));

    sEmitSpinBubbles = zParEmitterFind(xStrHash("PAREMIT_GRAB_BUBBLES"));
    sEmitSundae = zParEmitterFind(xStrHash("PAREMIT_CLOUD"));
    sEmitStankBreath = zParEmitterFind(xStrHash("PAREMIT_STANK"));
    gEmitBFX = zParEmitterFind(xStrHash("PAREMIT_BFX"));

    sModelUpdatedOnce = false;
    // The bubble bash rises at this speed for BBashCVTime, then falls under gravity.
    const zGlobalSettings& g = p.g;
    const float fall = g.BBashTime - g.BBashCVTime;
    // v·BBashTime − ½·Gravity·fall² = BBashHeight, solved for v. For example height 3, gravity 15,
    // time 0.5 and CV time 0.2 give fall 0.3 and v = (3 + 0.675)/0.5 = 7.35.
    bbash_vel = (g.BBashHeight + 0.5f * g.Gravity * fall * fall) / g.BBashTime;

    cruise_bubble::init();
    if (globals.sceneCur != nullptr)
        bungee_state::init(*globals.sceneCur);
    findHitches();
    findSlideSounds();
    // The common init comes before the character data is set, so Tamblor's data is set last.
    zEntPlayerCommonInit(ent, asset);
    p.currentCharData = &p.tamblorData;
}

// The costume argument is unused; Dorrel takes his plain model, or the first costume that exists.
void zEntPlayer_DorrelInit(xEnt* ent, xEntAsset* asset, int32_t) {
    zPlayerGlobals& p = globals.player;
    xModelInstance* model = nullptr;
    if (buildModel(ent, sDorrelPlainModel, &model) ||
        searchModels(ent, sDorrelCostumes, 11, &model)) {
        p.modelDorrel = model;
        dorrelTags(model);
    } else {
        p.modelDorrel = nullptr;
    }
    // The rope leaves a point by his right hand, or his mouth when his tongue tip exists.
    sLasso = &globals.lasso;
    // The lasso is set up even when no Dorrel model was found.
    zLasso_Init(sLasso, p.modelDorrel, -0.599f, 0.645f, 0.051f);
    zQelTongue_Init(sLasso, p.modelDorrel);
    // He is the one who swings from the hitches, so he needs the scene's list too.
    findHitches();
    zEntPlayerCommonInit(ent, asset);
    // The stun rumble objects are looked up by name after the common init; a missing one leaves
    // null in its slot.
    for (int32_t i = 0; i < STUN_RUMBLES; i++)
        stun_rumble[i] = zSceneFindObject(xStrHash(sStunRumbleNames[i]));
    findSlideSounds();
    zEntPlayerFX::CartShield::Init();
    p.currentCharData = &p.dorrelData;
}

// The duo takes the first of its three models that exists; it sets its data before the common
// init.
void zEntPlayer_TambQelInit(xEnt* ent, xEntAsset* asset) {
    zPlayerGlobals& p = globals.player;
    xModelInstance* model = nullptr;
    p.modelTambQel = searchModels(ent, sTambQelModels, 3, &model) ? model : nullptr;
    findSlideSounds();
    p.currentCharData = &p.tambqelData;
    zEntPlayerCommonInit(ent, asset);
}

void zEntPlayer_CarInit(xEnt* ent, xEntAsset* asset) {
    zPlayerGlobals& p = globals.player;
    xModelInstance* model = nullptr;
    // The car model may be null when its asset is absent; the camera and car set-up run
    // regardless.
    p.modelCar = buildModel(ent, sCarModel, &model) ? model : nullptr;
    // The one car camera of the run follows the player's motion frame.
    zCamCar* cam = zCamCarMake();
    carCam = cam;
    cam->create();
    cam->set_frame(ent->frame);
    // The car is initialised against the player entity before the common init.
    zEntPlayerCarGetCar()->Initialize(ent);
    zEntPlayerCommonInit(ent, asset);
}

// The common init runs first, then the boulder that the player rides is found; Tamblor's data is
// used for this mode.
void zEntPlayer_TambBallInit(xEnt* ent, xEntAsset* asset) {
    zEntPlayerCommonInit(ent, asset);
    // The ball he rides is the scene's boulder of that name; it hears no events of its own
    // while it is his.
    xBase* found = zSceneFindObject(xStrHash("BOULDER_VEHICLE"));
    boulderVehicle =
        found != nullptr && xEntBoulder_Is(found) ? reinterpret_cast<xEntBoulder*>(found) : nullptr;
    if (boulderVehicle != nullptr)
        boulderVehicle->ent.base.eventFunc = BoulderVEventCB;
    globals.player.currentCharData = &globals.player.tamblorData;
}

void zEntPlayer_SceneExit() {
    zPlayerGlobals& p = globals.player;
    sNumHitches = 0;
    // Read before the balls are killed, because zEntPlayerGetBBowl reads the same slots.
    const bool hadBall = zEntPlayerGetBBowl() != nullptr;
    // Every ball is killed and every slot cleared, so the next scene starts with no ball.
    for (xEntBoulder*& ball : p.bubbleBowlBall) {
        if (ball != nullptr)
            xEntBoulder_Kill(ball);
        ball = nullptr;
    }
    if (hadBall)
        zEntPlayerFX::SuperMachoBowlLightningRemoveAll();
    zEntPlayerFX::CartShieldReset();
    // The lightning targets were the scene's entities.
    zEntPlayerBowlTargetSceneExit();
    // The car's damage models, emitters, rumbles and counter lie in the scene's memory, which
    // goes before the player's exit: the car lets go of them now.
    zEntPlayerCarExit();
    // The car camera leaves the scene's camera group while that still stands, and starts the
    // next scene afresh.
    if (carCam != nullptr)
        zCamRemove(*carCam, true);
    carCam = nullptr;
    zCamCarSceneExit();
    // The pick-up's aim and pose and the throw's facing are taken anew at each pick-up, but
    // the first pick-up of a scene reads the facing before it is taken: the next scene starts
    // from them as the first scene did.
    sThrowAngle = 0.0f;
    p.grabYaw = p.grabYawRate = p.grabTime = 0.0f;
    p.grabOffset = {0.0f, 0.0f, 0.0f};
    p.carryMat = xMat4x3{};
    p.grabAboveItem = 0;
    zEntPlayerLassoSceneExit();
    zEntPlayer_SNDSceneExit();
    // The idle clock and the choice of the next idle pose start again with the next scene.
    idle_tmr = 0.0f;
    player_idle_anim = 0;
    // All character models are dropped because they lie in the packs that the scene exit unloads.
    p.modelTamblor = p.modelDorrel = p.modelTambQel = p.modelCar = nullptr;
    // The car's sound groups lay in the scene's packs; its next set-up looks them up again.
    zCarSoundClearAssetTable();
    // The rolling ball's boulder goes with the scene, and so does a roll waiting to start or
    // end on it: the next scene's player starts on his feet.
    boulderVehicle = nullptr;
    boulderRollShouldStart = 0;
    boulderRollShouldEnd = 0;
    gTambBall = 0;
    p.lassoTagModel = nullptr;
    p.wandModel = nullptr;
    for (xModelInstance*& slot : p.costumeAtomics)
        slot = nullptr;
    // The player object outlives the scene, but the model he wears lies in the packs its exit
    // unloads: the next scene's enemies, set up before him, find him without one, as at boot.
    if (p.ent != nullptr)
        p.ent->model = nullptr;
}

// ---- Reset -------------------------------------------------------------------------------

zPlayerHitTran dorrelHitTran[8] = {};
// The count of valid entries in dorrelHitTran, at most MAX_HIT_ANIMS.
int32_t dorrelHitMax = 0;
// Four reticle slots; findReticleModels fills them from the named model assets.
RpAtomic* sReticleModel[4] = {};
// Refetched at every reset; null when the scene has no such texture, which stops the lane quad and
// arrow decal from drawing.
RwRaster* sBowlingLaneRast = nullptr;
RwRaster* sThrowArrowRast = nullptr;
xMat4x3 sReticleMat[2] = {};

namespace {

struct treasureRow {
    uint32_t scene;
    int32_t count;
};
// The number of treasure chests per level, keyed by scene id; the {0, 0} row ends the walk in
// resetProgress.
constexpr treasureRow TreasureChestsPerLevel[] = {
    {xFourCC('B', 'B', '0', '2'), 1},
    {xFourCC('B', 'B', '0', '3'), 2},
    {xFourCC('B', 'B', '0', '1'), 3},
    {xFourCC('D', 'E', '0', '1'), 3},
    {xFourCC('D', 'E', '0', '2'), 3},
    {xFourCC('T', 'T', '0', '1'), 3},
    {xFourCC('T', 'T', '0', '2'), 2},
    {xFourCC('T', 'R', '0', '1'), 3},
    {xFourCC('T', 'R', '0', '2'), 5},
    {xFourCC('J', 'K', '0', '1'), 4},
    {xFourCC('G', 'G', '0', '2'), 3},
    {xFourCC('S', 'C', '0', '2'), 3},
    {xFourCC('P', 'T', '0', '1'), 3},
    {xFourCC('P', 'T', '0', '2'), 4},
    {0, 0},
};

// Game states that decide how much progress zEntPlayerReset keeps.
constexpr int32_t GAME_STATE_PLAY = 1;
constexpr int32_t GAME_STATE_LOSE_CHANCE = 2;
constexpr int32_t GAME_STATE_AFTER_GAME_OVER = 4;
constexpr int32_t GAME_STATE_SCENE_SWITCH = 5;
constexpr int32_t NEW_GAME_HEALTH = 3;
constexpr uint32_t MAX_SHINY_POINTS = 99999;
constexpr uint8_t BT_SLIDE_PLATFORM = 6;
constexpr uint8_t BT_SLIDE_SIMPLE = 11;
// The flags cleared on every slide track collected at a reset.
constexpr uint16_t SLIDE_TRACK_CLEARED_FLAGS = 0x08 | 0x10;
constexpr int32_t MAX_HIT_ANIMS = 8;
constexpr float FADE_IN_TIME = 1.0f;
// Written as the whole collision check word at each entity reset.
constexpr uint8_t PLAYER_COLLISION_CHECKS = 0x2E;
constexpr uint32_t ANIM_STATE_FLAG_CLEARED = 0x40;
constexpr uint32_t MODL = xFourCC('M', 'O', 'D', 'L');
constexpr uint32_t RWTX = xFourCC('R', 'W', 'T', 'X');
// The slope from which the player slides until a surface gives another: 20 degrees.
constexpr float SLIDE_START_ANGLE = 0.349066f;

// The target matrix of the follow camera's previous frame, cleared at a reset.
xMat4x3 sCameraLastMat = {};

// The same choice as HealthReset: 1 picks Dorrel, 3 the duo, and any other value Tamblor.
zPlayerCharData& currentData(zPlayerGlobals& p) {
    return gCurrentPlayer == 1 ? p.dorrelData : gCurrentPlayer == 3 ? p.tambqelData : p.tamblorData;
}

// Starts a fresh game: it sets health, skill points, shinies, socks and collectables, the chest
// totals and the power-ups.
void resetProgress(zPlayerGlobals& p) {
    for (zPlayerCharData* d : {&p.tamblorData, &p.dorrelData, &p.tambqelData}) {
        d->Health = NEW_GAME_HEALTH;
        d->MaxHealth = NEW_GAME_HEALTH;
    }
    // The used count starts as the negative of the low 16 bits of UnusedSkillPoints; for example 5
    // unused gives −5.
    p.skillPointsUsed = static_cast<int16_t>(-static_cast<int16_t>(p.UnusedSkillPoints & 0xFFFF));
    // A negative starting shiny count becomes 0, and anything above MAX_SHINY_POINTS is cut to it
    // below.
    const int32_t shiny = p.g.InitialShinyCount > 0 ? p.g.InitialShinyCount : 0;
    p.shinyPoints = static_cast<uint32_t>(shiny);
    p.totalSocks = 0;
    p.virarovCount = p.g.InitialVirarovCount;
    p.extrasSeenSocks = 0;
    if (p.shinyPoints > MAX_SHINY_POINTS)
        p.shinyPoints = MAX_SHINY_POINTS;
    for (int32_t i = 0; i < ZPLAYER_LEVEL_COUNT; i++)
        p.levelSocks[i] = p.levelSocksTotal[i] = p.levelCollectables[i] = 0;
    // Each row's scene is mapped to a 1-based world; rows whose world falls outside the level
    // range are skipped.
    for (const treasureRow* r = TreasureChestsPerLevel; r->scene != 0; r++) {
        int32_t world = 0, task = 0;
        zDispatcher_FindWorldTask(r->scene, &world, &task);
        if (world > 0 && world <= ZPLAYER_LEVEL_COUNT)
            p.levelSocksTotal[world - 1] = r->count;
    }
    // The power-ups go back to their initial set before the health bonuses read them.
    std::memcpy(p.powerUp, p.powerUpInitial, sizeof(p.powerUp));
    // The health power-ups raise the maximum over NEW_GAME_HEALTH; for example a power level of 2
    // gives 5. Current health stays at 3.
    p.tamblorData.MaxHealth += p.powerUp[ZPLAYER_POWERUP_HEALTH_VQ];
    p.dorrelData.MaxHealth += p.powerUp[ZPLAYER_POWERUP_HEALTH_QEL];
}

// What the player's modules keep between frames of one life: timers, the tongue-slide
// values, riding and gauntlet state, the goo and hit flags, the motion blur.
void resetModuleState(const zPlayerGlobals& p) {
    tslide_maxspd_tmr = 0.0f;
    // The tongue-slide speed cap restarts from the starting maximum.
    tslide_maxspd = p.g.SlideVelMaxStart;
    tslide_lastrealvel = {0.0f, 0.0f, 0.0f};
    tslide_inair_tmr = 0.0f;
    tslide_ground = 0;
    zEntPlayer_BubbleBowlLaneReset();
    sRingDelay = 0.0f;
    player_hit = 0;
    sMountType = 0;
    sMountObject = nullptr;
    sMountTimer = 0.0f;
    sThrowBlastRadius = 0.0f;
    sThrowBlastPosition = {0.0f, 0.0f, 0.0f};
    sGauntletStartHaz = 0;
    sGauntletBoundHit = 0;
    sHackStuckTimer = 0.0f;

    in_goo = 0;
    sOnBouncBack = 0;

    sShowThrowArrow = 0.0f;
    sThrowDecalFactor = 0.0f;
    stuck_timer = 0.0f;
    not_stuck_timer = 0.0f;

    sIdleCommentTimer.TimerReset();
    sRunningCommentTimer.TimerReset();
    sQelCarryCommentTimer.TimerReset();
    sRollingCommentTimer.TimerReset();

    zEntPlayerKillGauntlet();
    // Off until the next death asks for it: at 0 the next defeat would fade out at once.
    shrapDeathTimer = -1.0f;
    zEntPlayerFX::MotionBlur::Stop();
    gBungeeDeath = 0;
    sVirarovGrabbed = 0;
    sPlayerKillAnimMovement = 0;
}

// Clears the per-life movement, jump, slide, carry, grab and knockback state; the air gravity
// returns to the global gravity.
void resetTransient(zPlayerGlobals& p) {
    p.controlOnPending = 0;
    p.playerVisible = 1;
    p.absControlMode = 0;
    p.controlGraceTime = 0.0f;
    p.jumpState = 0;
    p.lastJumpState = 0;
    p.canDoubleJump = 1;
    p.springLaunch = 0;
    p.canJump = 1;
    p.groundJumpMade = 0;
    p.highFall = 0;
    p.highLanding = 0;
    p.wallJumpState = 0;
    p.slideState = 0;
    p.slideTime = 0.0f;
    p.slideTrackHit = 0;
    p.bspinActive = 0;
    p.bubbleBowlRoll = 0;
    p.damageTimer = 0.0f;
    p.fallDeathTimer = 0.0f;
    // −1 turns goo friction off, unlike the zero timers around it.
    p.gooFrictionTime = -1.0f;
    p.slipTime = 0.0f;
    p.bouncePending = 0;
    p.carryEnt = nullptr;
    p.throwTarget = nullptr;
    p.grabActive = 0;
    p.launchEnt = nullptr;
    p.knockBackTime = 0.0f;
    p.knockLockTime = 0.0f;
    p.slideTrackFlags = 0;
    p.frozen = 0;
    p.airGravity = p.g.Gravity;
    p.springboard = nullptr;
    globals.lasso.flags = 0;
    p.speedClass = 0;
    p.walkSpeedScale = 1.0f;
    p.moveAnimSpeed = 1.0f;
    p.slideVel = {0.0f, 0.0f, 0.0f};
    p.slideAirMomentum = 0.0f;
    p.drawnUp = {0.0f, 1.0f, 0.0f};
    p.modelUp = {0.0f, 1.0f, 0.0f};
    p.modelUpTime = 0.0f;
}

// The entity back at its asset's place and heading, standing on nothing, with the player's
// collision checks; the follow camera starts behind it.
void resetEntity(zPlayerGlobals& p, xEnt* ent) {
    // The floor is forgotten before the entity is put back, so the floor module starts from
    // nothing.
    p.floorSurface = nullptr;
    p.floorNormal = {0.0f, 1.0f, 0.0f};
    // The collision checks are set only when the entity has collision data.
    if (ent->collis != nullptr)
        ent->collis->chk_flags = PLAYER_COLLISION_CHECKS;
    // Only an entity with an asset returns to the asset's place; its yaw is then taken from the
    // first asset angle about +y.
    if (ent->asset != nullptr) {
        xEntReset(ent);
        if (ent->frame != nullptr) {
            ent->frame->rotation.axis = {0.0f, 1.0f, 0.0f};
            ent->frame->rotation.angle = ent->asset->ang[0];
        }
    }
    zEntPlayerFloorReset(ent);
    xEntDriveInit(&p.drive, ent);
    p.drive.flags = XENTDRIVE_FOLLOW_YAW;

    xCamera* cam = &globals.camera;
    // The camera follows the model's matrix when there is one, else the frame's transform, else
    // nothing.
    xMat4x3* target = ent->model != nullptr && ent->model->Mat != nullptr ? ent->model->Mat
                      : ent->frame != nullptr                             ? &ent->frame->transform
                                                                          : nullptr;
    xCameraSetTargetMatrix(cam, target);
    // The previous-frame matrix is zeroed, so the camera keeps no trail from the last life.
    sCameraLastMat = {};
    xCameraSetTargetOMatrix(cam, &sCameraLastMat);
    zCameraReset(cam);

    if (ent->collis != nullptr) {
        // Every stored contact is cleared before the first collision pass runs; that pass needs a
        // frame.
        for (xCollis& c : ent->collis->colls)
            c = {};
        if (ent->frame != nullptr)
            xEntBeginCollide(ent, globals.sceneCur, 0.0f);
    }
    // 0.349066 radians is 20 degrees.
    xEntSetNostepNormAngle(SLIDE_START_ANGLE);
}

// A state's animation is a blend grid of three by one.
bool isGrid3x1(const xAnimState* st) {
    // True only for a bilinear file laid out as three animations by one.
    const xAnimFile* f = st->Data;
    return f != nullptr && (f->FileFlags & XANIM_FILE_BILINEAR) != 0 && f->NumAnims[0] == 3 &&
           f->NumAnims[1] == 1;
}

// Puts the model's first single player into the first state of its table at time 0; any missing
// link in the chain skips this.
void firstState(xModelInstance* m) {
    if (m == nullptr || m->Anim == nullptr || m->Anim->Table == nullptr ||
        m->Anim->Single == nullptr || m->Anim->Table->StateList == nullptr)
        return;
    xAnimPlaySetState(&m->Anim->Single[0], m->Anim->Table->StateList, 0.0f);
}

// Animation flags, costume parts and first states of the character models.
void resetModels(zPlayerGlobals& p, xEnt* ent) {
    // Flag 0x40 is cleared on every state except the three-by-one blend grids.
    xModelInstance* model = ent != nullptr ? ent->model : nullptr;
    if (model != nullptr && model->Anim != nullptr && model->Anim->Table != nullptr)
        for (xAnimState* st = model->Anim->Table->StateList; st != nullptr; st = st->Next)
            if ((st->Flags & ANIM_STATE_FLAG_CLEARED) != 0 && !isGrid3x1(st))
                st->Flags &= ~ANIM_STATE_FLAG_CLEARED;
    // Parts from the fourth on are shown again only when the drawing asks for them.
    int32_t n = 0;
    // Parts from the fourth instance of the chain on lose their bounded and eval flags.
    for (xModelInstance* m = model; m != nullptr; m = m->Next, n++)
        if (n >= 3)
            m->Flags &= static_cast<uint16_t>(~(XMODEL_BOUNDED | XMODEL_EVAL));
    firstState(p.modelTamblor);
    firstState(p.modelDorrel);
    firstState(p.modelTambQel);
    // The entity's model gets its first state only when it is not one of the character models set
    // above, so no model is set twice.
    if (model != p.modelTamblor && model != p.modelDorrel && model != p.modelTambQel)
        firstState(model);
}

// The raster of the texture asset of that name; null when the scene has none.
RwRaster* textureRaster(const char* name) {
    // Null when the scene has no texture asset of that name.
    const RwTexture* t =
        static_cast<const RwTexture*>(xSTFindAssetOfType(xStrHash(name), RWTX, nullptr));
    return t != nullptr ? RwTextureGetRaster(t) : nullptr;
}

// The reticle models: the hand, and the joke marker while the extras cheat is on.
void findReticleModels() {
    // Slots 0 and 1 use the hand model and slots 2 and 3 the joke marker; both reticle matrices
    // start as identity.
    const char* const names[4] = {"target_reticle_hand", "target_reticle_hand",
                                  "joke_target_marker", "joke_target_marker"};
    for (int32_t i = 0; i < 4; i++)
        sReticleModel[i] =
            static_cast<RpAtomic*>(xSTFindAssetOfType(xStrHash(names[i]), MODL, nullptr));
    for (xMat4x3& m : sReticleMat)
        m = g_I3;
}

// Collects Dorrel's states whose names start with "Hit0", in list order, up to MAX_HIT_ANIMS, each
// with the same transition values.
void collectHitAnims(const xModelInstance* model) {
    dorrelHitMax = 0;
    if (model == nullptr || model->Anim == nullptr || model->Anim->Table == nullptr)
        return;
    for (xAnimState* st = model->Anim->Table->StateList;
         st != nullptr && dorrelHitMax < MAX_HIT_ANIMS; st = st->Next) {
        if (st->Name == nullptr || std::strncmp(st->Name, "Hit0", 4) != 0)
            continue;
        dorrelHitTran[dorrelHitMax++] = {st, 0, {0.0f, 0.0f, 5.0f}, 0};
    }
}

// Collects the scene's slide tracks from the two slide base types whose ids pass
// zEntPlayerIsSlideTrackId, and clears their flags.
void collectSlideTracks(zPlayerGlobals& p) {
    p.slideTrackCount = 0;
    const zScene* scene = globals.sceneCur;
    if (scene == nullptr || scene->objects == nullptr)
        return;
    for (int32_t i = 0; i < scene->numObjects; i++) {
        xBase* b = scene->objects[i];
        if (b == nullptr || (b->baseType != BT_SLIDE_PLATFORM && b->baseType != BT_SLIDE_SIMPLE) ||
            !zEntPlayerIsSlideTrackId(b->id))
            continue;
        // A scene with more tracks than the list holds keeps the first ones.
        if (p.slideTrackCount >= ZPLAYER_SLIDE_TRACKS)
            break;
        p.slideTracks[p.slideTrackCount++] = xEntFromBase(b);
        b->baseFlags &= static_cast<uint16_t>(~SLIDE_TRACK_CLEARED_FLAGS);
    }
}

} // namespace

// A fixed set of ids: one single id, one run of ten, ten runs of ten spaced 131 apart, and six
// more such runs from another base. Each run covers lo through lo + 9.
bool zEntPlayerIsSlideTrackId(uint32_t id) {
    if (id == 0xCD8DD617u || (id >= 0x2F948DF5u && id <= 0x2F948DFEu))
        return true;
    for (uint32_t i = 0; i < 10; i++) {
        const uint32_t lo = 0x5904A48Fu + 131u * i;
        if (id >= lo && id <= lo + 9)
            return true;
    }
    for (uint32_t i = 0; i < 6; i++) {
        const uint32_t lo = 0x8D607866u + 131u * i;
        if (id >= lo && id <= lo + 9)
            return true;
    }
    return false;
}

// Puts the player back for a new life or a new game. How much progress survives depends on the
// game mode and state.
void zEntPlayerReset(xEnt* ent) {
    zPlayerGlobals& p = globals.player;
    // The next common init builds the shadow again.
    gInitShadow = 0;

    // Progress survives play and the state after game over. A scene switch or a lost chance
    // refills the current character's health. Any other state, or a mode other than the game,
    // resets progress fully.
    const bool play = gGameMode == eGameMode_Game;
    if (play && (gGameState == GAME_STATE_PLAY || gGameState == GAME_STATE_AFTER_GAME_OVER)) {
        // Progress goes on untouched.
    } else if (play &&
               (gGameState == GAME_STATE_SCENE_SWITCH || gGameState == GAME_STATE_LOSE_CHANCE)) {
        zPlayerCharData& d = currentData(p);
        d.Health = d.MaxHealth;
    } else {
        resetProgress(p);
    }

    p.predictDir = {0.0f, 1.0f, 0.0f};
    p.predictSpeed = 0.0f;
    // The bowl balls are killed here but their slots are kept; zEntPlayer_SceneExit is what clears
    // them.
    for (xEntBoulder* ball : p.bubbleBowlBall)
        if (ball != nullptr)
            xEntBoulder_Kill(ball);
    zEntPlayerFX::SuperMachoBowlLightningRemoveAll();
    zEntPlayerFX::HammerThrowReset();
    // The rolling ball's boulder rests until a roll starts on it.
    if (gTambBall == 0 && boulderRollShouldStart == 0 && boulderVehicle != nullptr) {
        // Clears bits 0x48 of the boulder's flags before killing it, leaving it at rest until a
        // roll starts on it.
        boulderVehicle->ent.flags &= static_cast<uint8_t>(~0x48);
        xEntBoulder_Kill(boulderVehicle);
    }

    // The transient state is cleared before the lasso target and the entity are put back.
    resetTransient(p);
    if (p.lassoTarget != nullptr) {
        p.lassoTarget = nullptr;
        zCameraDisableLassoCam();
    }
    // A null entity skips the entity reset, but models, tracks and rasters are still reset.
    if (ent != nullptr) {
        ent->move = zEntPlayer_Move;
        resetEntity(p, ent);
    }
    resetModels(p, ent);
    p.walkSpeedScale = 1.0f;
    // Player 2 drops the antenna range 0x22 to 0x25 and resets the car at the asset's yaw and the
    // entity's position. The position comes from the frame, else the model matrix, else the
    // origin.
    if (gCurrentPlayer == 2 && ent != nullptr) {
        xAntennaRemove(ent, 0x22, 0x25);
        const float yaw = ent->asset != nullptr ? static_cast<float>(ent->asset->ang[0]) : 0.0f;
        const xVec3 pos = ent->frame != nullptr ? ent->frame->transform.pos
                          : ent->model != nullptr && ent->model->Mat != nullptr
                              ? ent->model->Mat->pos
                              : xVec3{0.0f, 0.0f, 0.0f};
        zEntPlayerCarGetCar()->Reset(ent, yaw, &pos);
    }

    // On the start menu scene the first pad becomes the menu pad and the event owner takes
    // control.
    if (globals.sceneCur != nullptr && globals.sceneCur->sceneID == SCENE_ID_MNU_START) {
        globals.pad[0] = &mPad[0];
        globals.currentActivePad = 0;
        p.controlOnPending = 0;
        zEntPlayerControlOff(ZCONTROL_OWNER_EVENT);
    }

    const xColor_tag black = {0, 0, 0, 255};
    const xColor_tag clear = {0, 0, 0, 0};
    // The screen fades from opaque black to clear over FADE_IN_TIME.
    xScrFxFade(&black, &clear, FADE_IN_TIME, 0);

    // Ledge set-up and hit animations run only for the characters whose models exist.
    if (p.modelTamblor != nullptr)
        PlayerLedgeInit(&p.tamblorData.ledge, p.modelTamblor);
    if (p.modelDorrel != nullptr)
        PlayerLedgeInit(&p.dorrelData.ledge, p.modelDorrel);
    if (p.modelDorrel != nullptr)
        collectHitAnims(p.modelDorrel);
    collectSlideTracks(p);
    // The bungee is reset only when Tamblor's model exists.
    if (p.modelTamblor != nullptr)
        bungee_state::reset();
    cruise_bubble::CruiseBubble::kill(true, false);

    findReticleModels();
    gReticleTarget[0] = gReticleTarget[1] = nullptr;
    // Rasters and reticles are fetched from the current scene's assets at each reset.
    sBowlingLaneRast = textureRaster("bowling_lane");
    sThrowArrowRast = textureRaster("directional");
    resetModuleState(p);
}

// ---- Drawing -----------------------------------------------------------------------------

xEnt* gReticleTarget[2] = {};
// A per-reticle alpha, one entry for each of the two targets.
float sReticleAlpha[2] = {};

// The state of the model's first single player; null when the entity, model or animation data is
// missing.
const xAnimState* zEntPlayerCurrentState(const xEnt* ent) {
    const xModelInstance* m = ent != nullptr ? ent->model : nullptr;
    if (m == nullptr || m->Anim == nullptr || m->Anim->Single == nullptr || m->Anim->NumSingle == 0)
        return nullptr;
    return m->Anim->Single[0].State;
}

namespace {

// PART_DRAWN decides that a part is drawn this frame; PART_REQUESTED marks a part asked for on the
// frame before.
constexpr uint16_t PART_DRAWN = 0x1;
constexpr uint16_t PART_REQUESTED = 0x2;
// Cleared on parts that have no atomic or no bones.
constexpr uint16_t PART_BONELESS_CLEARED = 0x1 | 0x2 | 0x4;

// Returns an empty string when any link is missing, so callers can compare it without null checks.
const char* stateName(const xModelInstance* m) {
    if (m == nullptr || m->Anim == nullptr || m->Anim->Single == nullptr ||
        m->Anim->Single[0].State == nullptr || m->Anim->Single[0].State->Name == nullptr)
        return "";
    return m->Anim->Single[0].State->Name;
}

bool isSetDown(const xAnimSingle* s) {
    return s != nullptr && s->State != nullptr && s->State->Name != nullptr &&
           (std::strcmp(s->State->Name, "SD0_SetDown") == 0 ||
            std::strcmp(s->State->Name, "SD1_SetDown") == 0);
}

// A set-down animation playing, or blending out.
bool setDownPlaying(const xModelInstance* m) {
    // The caller passes a model that is not null.
    if (m->Anim == nullptr || m->Anim->Single == nullptr)
        return false;
    return isSetDown(&m->Anim->Single[0]) || isSetDown(m->Anim->Single[0].BlendSingle);
}

// Compares only the prefix's length, so "Bspin" matches any state named "Bspin…".
bool startsWith(const char* s, const char* prefix) {
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// A part asked to appear is marked first and drawn when asked again the next frame. The mark
// is the instance's evaluation flag, which allocation sets: a part shown before is drawn at
// once.
void showPart(xModelInstance* part) {
    // For example: on frame 1 the part gets PART_REQUESTED; on frame 2 it also gets PART_DRAWN and
    // shows.
    if (part == nullptr)
        return;
    if (part->Flags & PART_REQUESTED)
        part->Flags |= PART_DRAWN;
    else
        part->Flags |= PART_REQUESTED;
}

// A hidden part keeps its mark, so its matrices go on being evaluated: the chain's first
// instance, which carries the animation player for every part sharing its bones, sits in a
// bash slot and is hidden nearly all the time.
void hidePart(xModelInstance* part) {
    if (part != nullptr)
        part->Flags &= static_cast<uint16_t>(~PART_DRAWN);
}

// The slots never drawn lose the mark as well.
void dropPart(xModelInstance* part) {
    if (part != nullptr)
        part->Flags &= static_cast<uint16_t>(~(PART_DRAWN | PART_REQUESTED));
}

bool drawn(const xModelInstance* part) {
    return part != nullptr && (part->Flags & PART_DRAWN) != 0;
}

// The dot product of the player-to-camera and player-to-target vectors. Positive puts the target
// on the camera's side; 0 or less puts it behind the player, and missing matrices also give 0.
float reticleSide(const xEnt* player, const xEnt* target) {
    if (player->model == nullptr || player->model->Mat == nullptr || target->model == nullptr ||
        target->model->Mat == nullptr)
        return 0.0f;
    const xVec3& pp = player->model->Mat->pos;
    const xVec3& cam = globals.camera.mat.pos;
    const xVec3& tp = target->model->Mat->pos;
    return (cam.x - pp.x) * (tp.x - pp.x) + (cam.y - pp.y) * (tp.y - pp.y) +
           (cam.z - pp.z) * (tp.z - pp.z);
}

} // namespace

// Sets each Tamblor costume slot's visibility for this frame from the current animation state and
// the power-ups.
void zEntPlayerUpdateModelVQ() {
    zPlayerGlobals& p = globals.player;
    xModelInstance** slot = p.costumeAtomics;
    // The body slot is forced drawn; when it is a separate instance it copies the chain's first
    // matrix.
    if (slot[0] != nullptr) {
        slot[0]->Flags |= PART_DRAWN | PART_REQUESTED;
        if (p.modelTamblor != nullptr && slot[0] != p.modelTamblor && slot[0]->Mat != nullptr &&
            p.modelTamblor->Mat != nullptr)
            slot[0]->Mat[0] = p.modelTamblor->Mat[0];
    }
    // Slots 1 and 2 are never drawn here.
    dropPart(slot[1]);
    dropPart(slot[2]);

    const char* state = stateName(p.modelTamblor);
    // During any Bspin state the karate-spin level picks the part: above 1 uses slot 6, otherwise
    // slot 5.
    if (!startsWith(state, "Bspin")) {
        hidePart(slot[5]);
        hidePart(slot[6]);
    } else if (p.powerUp[ZPLAYER_POWERUP_KARATESPIN] > 1) {
        showPart(slot[6]);
        hidePart(slot[5]);
    } else {
        showPart(slot[5]);
        hidePart(slot[6]);
    }
    hidePart(slot[7]);
    hidePart(slot[8]);
    // The part that follows the body's animation needs the animation player's state lookup;
    // until the body is animated it stays hidden.
    if (slot[9] != nullptr)
        slot[9]->Flags = 0;

    // Whether the first player is blending out of another state, and its time in the current
    // state; 0 when there is no animation.
    const bool blending = p.modelTamblor != nullptr && p.modelTamblor->Anim != nullptr &&
                          p.modelTamblor->Anim->Single != nullptr &&
                          p.modelTamblor->Anim->Single[0].BlendSingle != nullptr;
    const float time = p.modelTamblor != nullptr && p.modelTamblor->Anim != nullptr &&
                               p.modelTamblor->Anim->Single != nullptr
                           ? p.modelTamblor->Anim->Single[0].Time
                           : 0.0f;
    xModelInstance* bashPart = nullptr;
    // Above level 1 the bash uses slot 4, shown only in the two start states and not while
    // blending. Otherwise slot 3 shows on strike, on Start02, and on Start01 before time 0.75.
    if (p.powerUp[ZPLAYER_POWERUP_BASH] > 1) {
        hidePart(slot[3]);
        const bool start =
            std::strcmp(state, "BbashStart01") == 0 || std::strcmp(state, "BbashStart02") == 0;
        if (start && !blending) {
            showPart(slot[4]);
            bashPart = slot[4];
        } else {
            hidePart(slot[4]);
        }
    } else {
        hidePart(slot[4]);
        if (std::strcmp(state, "BbashStrike01") == 0 ||
            (std::strcmp(state, "BbashStart01") == 0 && time < 0.75f) ||
            std::strcmp(state, "BbashStart02") == 0) {
            showPart(slot[3]);
            bashPart = slot[3];
        } else {
            hidePart(slot[3]);
        }
    }
    // Set only once the bash part actually draws, the second consecutive frame after a fresh
    // request; it is never cleared here.
    if (drawn(bashPart))
        p.bashBubbleShown = 1;
    sModelUpdatedOnce = true;
}

// Draws the player with the update's body matrix, costume parts, reticles, wand, lasso and rings,
// then restores the model's matrix.
void zEntPlayer_Render(xEnt* ent) {
    zPlayerGlobals& p = globals.player;
    // A running bungee draws the player its own way.
    if (ent != nullptr && bungee_state::render())
        return;
    // Nothing is drawn until lastgCurrentPlayer agrees with gCurrentPlayer.
    if (ent == nullptr || gCurrentPlayer != lastgCurrentPlayer)
        return;
    // A hidden player also loses his shadow-manager entry.
    if (p.playerVisible == 0) {
        xShadowManager_Remove(ent);
        return;
    }

    // The body is drawn with the matrix the update built (tilted by the drawn up direction);
    // the model's own matrix comes back afterwards.
    xModelInstance* model = ent->model;
    // The model's own first matrix is kept here and written back at the end.
    xMat4x3 bodyMat = {};
    if (model != nullptr && model->Mat != nullptr) {
        bodyMat = model->Mat[0];
        model->Mat[0] = rendermat;
        // The other parts take rendermat too while the drawn up vector is tilted or a set-down
        // plays. Parts that share the body's matrix array already have it.
        if (p.drawnUp.y != 1.0f || setDownPlaying(model))
            for (xModelInstance* m = model->Next; m != nullptr; m = m->Next)
                if (m->Mat != nullptr && m->Mat != model->Mat)
                    m->Mat[0] = rendermat;
    }

    if (ent->model != nullptr && ent->model == p.modelTamblor)
        zEntPlayerUpdateModelVQ();
    // Parts with no atomic or no bones lose their drawn, requested and 0x4 flags, so they are not
    // drawn.
    for (xModelInstance* m = ent->model; m != nullptr; m = m->Next)
        if (m->Atomic == nullptr || iModelNumBones(m->Atomic) == 0)
            m->Flags &= static_cast<uint16_t>(~PART_BONELESS_CLEARED);

    // Reticles on the far side of the player, seen from the camera, are drawn before it.
    float side[2] = {};
    for (int32_t i = 0; i < 2; i++) {
        if (gReticleTarget[i] == nullptr)
            continue;
        side[i] = reticleSide(ent, gReticleTarget[i]);
        if (side[i] <= 0.0f)
            zEntPlayer_ReticleRender(ent, i);
    }
    // The light kit the player asset names lights the whole chain.
    if (p.lightKit != nullptr && model != nullptr)
        xModelSetLightKit(model, p.lightKit);
    // Model bucketing is off for the player's draw and the previous setting returns afterwards.
    const int32_t bucket = xModelBucketEnabled;
    xModelBucketEnabled = 0;
    xEntRender(ent);
    // The wand is modelled in the body's frame and drawn with it while it is shown.
    xModelInstance* wand = p.wandModel;
    // The wand is drawn only on Tamblor's model and only while it is bounded; it copies the body's
    // matrix and the light kit.
    if (wand != nullptr && model == p.modelTamblor && (wand->Flags & XMODEL_BOUNDED) != 0 &&
        wand->Mat != nullptr && model != nullptr && model->Mat != nullptr) {
        wand->Mat[0] = model->Mat[0];
        if (p.lightKit != nullptr)
            xModelSetLightKit(wand, p.lightKit);
        xModelRender(wand);
    }
    xModelBucketEnabled = bucket;
    // A lasso marked to skip misses exactly one draw, because the mark is cleared as it skips.
    if (sLasso != nullptr && (sLasso->flags & LASSO_ACTIVE) != 0) {
        if ((sLasso->flags & LASSO_SKIP_DRAW) != 0)
            sLasso->flags &= ~LASSO_SKIP_DRAW;
        else
            zLasso_Render(sLasso);
    }
    // Reticles on the camera's side are drawn after the player, over him.
    for (int32_t i = 0; i < 2; i++)
        if (gReticleTarget[i] != nullptr && side[i] > 0.0f)
            zEntPlayer_ReticleRender(ent, i);
    // The model's own matrix is restored before the rings are drawn.
    if (model != nullptr && model->Mat != nullptr)
        model->Mat[0] = bodyMat;
    xFXRingRender();
}

// Draws the shadow model in place of the body part, only on Tamblor's model with a costume and
// both slots present.
void zEntPlayer_ShadowModelEnable() {
    zPlayerGlobals& p = globals.player;
    if (p.ent == nullptr || p.ent->model == nullptr || p.ent->model != p.modelTamblor ||
        gCurrentCostume == ZPLAYER_NO_COSTUME || p.costumeAtomics[10] == nullptr ||
        p.costumeAtomics[0] == nullptr)
        return;
    p.costumeAtomics[10]->Flags |= PART_DRAWN;
    p.costumeAtomics[0]->Flags &= static_cast<uint16_t>(~PART_DRAWN);
}

// The reverse of zEntPlayer_ShadowModelEnable, under the same conditions.
void zEntPlayer_ShadowModelDisable() {
    zPlayerGlobals& p = globals.player;
    if (p.ent == nullptr || p.ent->model == nullptr || p.ent->model != p.modelTamblor ||
        gCurrentCostume == ZPLAYER_NO_COSTUME || p.costumeAtomics[10] == nullptr ||
        p.costumeAtomics[0] == nullptr)
        return;
    p.costumeAtomics[0]->Flags |= PART_DRAWN;
    p.costumeAtomics[10]->Flags &= static_cast<uint16_t>(~PART_DRAWN);
}

// The same drop as zEntPlayerControlOff makes, without the change of control or the timer stop.
void zEntPlayerDropCarried(xEnt* ent) {
    dropCarried(ent);
}
