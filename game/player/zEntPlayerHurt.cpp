/*
 * Animation-transition checks and callbacks for the player's hit reactions, defeats, goo death and
 * the grab sequence. Each check answers from shared flags (player_hit, health, in_goo,
 * sVirarovGrabbed) and its callback clears the flag and applies the consequences. The hit pairs
 * cycle through five hit animations, and the defeat checks pick among defeat animations with a
 * counter that DefeatedCB advances. A defeat of the first character may burst it into shrapnel.
 */
#include "game/player/zEntPlayerHurt.h"

#include "core/anim/xAnim.h"
#include "core/base/xBase.h"
#include "core/entity/xEnt.h"
#include "core/math/xRand.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "game/camera/zCamera.h"
#include "game/event/zEvent.h"
#include "game/fx/zShrapnel.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/player/zEntPlayerEvent.h"
#include "game/player/zEntPlayerRescue.h"
#include "game/player/zEntPlayerSlide.h"
#include "game/player/zEntPlayerSound.h"
#include "game/player/zEntPlayerUpdate.h"
#include "game/saveload/zSaveLoad.h"
#include "game/scene/zScene.h"
#include "game/sound/zMusic.h"
#include "game/zGlobals.h"
#include "game/zGoo.h"

// These are the index, 1 to 5, of the hit animation the next hit plays and the counter that picks
// the defeat animation.
uint32_t player_hit_anim = 1;
uint32_t player_dead_anim = 1;
uint32_t gBungeeDeath = 0;

namespace {

constexpr uint32_t OWNER_DEATH = 0x1;
constexpr uint32_t OWNER_TALKBOX = 0x10;
constexpr uint32_t OWNER_PICKUP = 0x1000;
constexpr uint32_t OWNER_CUTSCENE = 0x8000;
constexpr float DEATH_DAMAGE_TIME = 10.0f;
constexpr float SHRAPNEL_CHANCE = 0.175f;
constexpr float SHRAPNEL_DEATH_TIME = 3.5f;
constexpr float REWARD_MUSIC_FADE = 0.75f;
constexpr float REWARD_FOV = 75.0f;
constexpr uint32_t EVENT_TOKEN_PICKUP_COMPLETE = 798;
constexpr uint8_t BASE_TYPE_DISPATCHER = 30;

int32_t& health() {
    static int32_t none = 0;
    zPlayerCharData* d = globals.player.currentCharData;
    return d != nullptr ? d->Health : none;
}

uint32_t hitCheck(uint32_t n) {
    return player_hit != 0 && player_hit_anim == n ? 1 : 0;
}

// Clears the pending hit and moves to the next animation, wrapping 5 back to 1, so repeated hits
// cycle through all five.
uint32_t hitCB(uint32_t n) {
    player_hit = 0;
    player_hit_anim = n < 5 ? n + 1 : 1;
    return 0;
}

// The transition's user flags count the defeat animations it picks among.
uint32_t deadPick(const xAnimTransition* tran) {
    // For example, with user flags 3 and counter 4 the pick is 1, so Defeated02Check fires. With
    // flags 0 the raw counter is used, so only counters 0 to 2 match a check.
    const uint32_t u = tran != nullptr ? tran->UserFlags : 0;
    return u != 0 ? player_dead_anim % u : player_dead_anim;
}

xEnt* playerEnt(void* data) {
    return data != nullptr ? static_cast<xEnt*>(data) : globals.player.ent;
}

} // namespace

uint32_t Hit01Check(xAnimTransition*, xAnimSingle*, void*) {
    return hitCheck(1);
}
uint32_t Hit02Check(xAnimTransition*, xAnimSingle*, void*) {
    return hitCheck(2);
}
uint32_t Hit03Check(xAnimTransition*, xAnimSingle*, void*) {
    return hitCheck(3);
}
uint32_t Hit04Check(xAnimTransition*, xAnimSingle*, void*) {
    return hitCheck(4);
}
uint32_t Hit05Check(xAnimTransition*, xAnimSingle*, void*) {
    return hitCheck(5);
}
uint32_t Hit01CB(xAnimTransition*, xAnimSingle*, void*) {
    return hitCB(1);
}
uint32_t Hit02CB(xAnimTransition*, xAnimSingle*, void*) {
    return hitCB(2);
}
uint32_t Hit03CB(xAnimTransition*, xAnimSingle*, void*) {
    return hitCB(3);
}
uint32_t Hit04CB(xAnimTransition*, xAnimSingle*, void*) {
    return hitCB(4);
}
uint32_t Hit05CB(xAnimTransition*, xAnimSingle*, void*) {
    return hitCB(5);
}

uint32_t HitCheck(xAnimTransition*, xAnimSingle*, void*) {
    return player_hit != 0 ? 1 : 0;
}

uint32_t HitCB(xAnimTransition*, xAnimSingle*, void*) {
    player_hit = 0;
    return 0;
}

uint32_t Defeated01Check(xAnimTransition* tran, xAnimSingle*, void*) {
    return (health() == 0 && deadPick(tran) == 0) || sOnBouncBack != 0 ? 1 : 0;
}

uint32_t Defeated02Check(xAnimTransition* tran, xAnimSingle*, void*) {
    return health() == 0 && deadPick(tran) == 1 ? 1 : 0;
}

uint32_t Defeated03Check(xAnimTransition* tran, xAnimSingle*, void*) {
    return health() == 0 && deadPick(tran) == 2 ? 1 : 0;
}

uint32_t DefeatedCheck(xAnimTransition*, xAnimSingle*, void*) {
    return health() == 0 ? 1 : 0;
}

uint32_t DefeatedCB(xAnimTransition*, xAnimSingle*, void* data) {
    zPlayerGlobals& p = globals.player;
    // A bounce-back defeat arrives with health left, so health is zeroed here, protection is set
    // for 10 s and control is taken for the death owner.
    if (sOnBouncBack != 0) {
        health() = 0;
        p.damageTimer = DEATH_DAMAGE_TIME;
        zEntPlayerControlOff(OWNER_DEATH);
    }
    player_dead_anim++;
    if (gCurrentPlayer != 0)
        return 0;
    // Only the first character may burst. The chance is uniform in [0, 1) from a 32-bit random
    // number, so 17.5% of defeats burst, plus every bounce-back or bungee death. A missing asset,
    // launch callback or entity ends it quietly.
    const float chance = static_cast<float>(xrand_GenRandInt32()) * (1.0f / 4294967296.0f);
    if (chance >= SHRAPNEL_CHANCE && sOnBouncBack == 0 && gBungeeDeath == 0)
        return 0;
    shrapDeathTimer = SHRAPNEL_DEATH_TIME;
    // The launch comes from the shrapnel service's own table, never from the asset's bytes.
    const uint32_t id = xStrHash("tamblor_shrapnel");
    uint32_t size = 0;
    if (xSTFindAsset(id, &size) == nullptr)
        return 0;
    const zShrapnelLaunchCB launch = zShrapnel_FindLaunchCB(id);
    if (launch == nullptr)
        return 0;
    xEnt* ent = playerEnt(data);
    if (ent == nullptr)
        return 0;
    // The player is hidden and the shrapnel launched from its model, then motion and knock timers
    // are stopped so the hidden entity stays put.
    xEntHide(ent);
    launch(id, ent->model, nullptr, nullptr);
    if (ent->frame != nullptr)
        ent->frame->velocity = {0.0f, 0.0f, 0.0f};
    p.knockBackTime = 0.0f;
    p.knockLockTime = 0.0f;
    return 0;
}

uint32_t GooCheck(xAnimTransition*, xAnimSingle*, void*) {
    const zPlayerGlobals& p = globals.player;
    // There is no goo death while a cutscene owns control, or while the second character is
    // bouncing back.
    if ((p.controlOwner & OWNER_CUTSCENE) != 0)
        return 0;
    if (sOnBouncBack != 0 && gCurrentPlayer == 1)
        return 0;
    return in_goo;
}

uint32_t GooDeathCB(xAnimTransition*, xAnimSingle*, void*) {
    health() = 0;
    globals.player.damageTimer = DEATH_DAMAGE_TIME;
    zGooStopTide();
    zEntPlayerControlOff(OWNER_DEATH);
    zEntPlayer_SNDStop(ePlayerSnd_CartLoop);
    zEntPlayer_SNDStop(ePlayerSnd_CartLoop2);
    return 0;
}

uint32_t VirarovGrabCheck(xAnimTransition*, xAnimSingle*, void*) {
    return sVirarovGrabbed;
}

uint32_t VirarovGrabCB(xAnimTransition*, xAnimSingle*, void* data) {
    zPlayerGlobals& p = globals.player;
    sVirarovGrabbed = 0;
    // Clears slide-track timers and momentum, horizontal and upward speed, and knock-back so the
    // grab starts still, then puts the camera in reward mode without input.
    tslide_inair_tmr = 0.0f;
    tslide_dbl_tmr = 0.0f;
    p.slideAirMomentum = 0.0f;
    tslide_ground = 0;
    xEnt* ent = playerEnt(data);
    if (ent != nullptr && ent->frame != nullptr) {
        xVec3& v = ent->frame->velocity;
        v.x = 0.0f;
        v.z = 0.0f;
        if (v.y > 0.0f)
            v.y = 0.0f;
    }
    p.knockBackTime = 0.0f;
    p.knockLockTime = 0.0f;
    zCameraSetReward(1);
    zCameraDisableInput();
    return 0;
}

uint32_t VirarovGrabStopCB(xAnimTransition*, xAnimSingle*, void*) {
    zPlayerGlobals& p = globals.player;
    idle_tmr = 0.0f;
    // An armed autosave runs, and the camera gets tracking, field of view 75 and input back. Music
    // returns to its saved volume over 0.75 s unless a talk box holds control, and control returns
    // for the pickup owner.
    if (globals.autoSaveArmed != 0)
        zSaveLoad_TriggerAutoSave();
    zCameraEnableTracking(0x80);
    globals.camera.fov = REWARD_FOV;
    zCameraSetReward(0);
    if ((p.controlOwner & OWNER_TALKBOX) == 0)
        zMusicSetVolume(sOldMusicVolume, REWARD_MUSIC_FADE);
    zCameraEnableInput();
    zEntPlayerControlOn(OWNER_PICKUP);
    const zScene* sc = globals.sceneCur;
    // Every dispatcher in the scene then receives the token-pickup-complete event.
    if (sc != nullptr && sc->objects != nullptr) {
        for (int32_t i = 0; i < sc->numObjects; i++) {
            xBase* b = sc->objects[i];
            if (b != nullptr && b->baseType == BASE_TYPE_DISPATCHER)
                zEntEvent(b, EVENT_TOKEN_PICKUP_COMPLETE);
        }
    }
    return 0;
}
