/*
 * Every hit on the player goes through zEntPlayer_Damage. It drops any carried object, applies the
 * refusals, takes clamped health, cuts looping sounds, then either runs the death sequence or
 * starts the damage timer and a hit reaction. The two knock-back variants call it first and set
 * the player's velocity only when the hit was taken. zEntPlayer_MoveInfo reads the first played
 * animation state's UserFlags and name into the bits the enemies check. The rest map power-up
 * kinds to levels and set the rolling-ball request flags.
 */
#include "game/player/zEntPlayerDamage.h"

#include "core/anim/xAnim.h"
#include "core/base/xBase.h"
#include "core/entity/xEnt.h"
#include "core/event/xEvent.h"
#include "core/math/xMath.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/boss/zNMEKorToo.h"
#include "game/enemy/zNMECommon.h"
#include "game/npc/zNPC.h"
#include "game/entity/zThrown.h"
#include "game/event/zEvent.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerBoulder.h"
#include "game/player/zEntPlayerFX.h"
#include "game/player/zEntPlayerSound.h"
#include "game/player/zEntPlayerUpdate.h"
#include "game/player/zRewardsMgr.h"
#include "game/zGlobals.h"

#include <cmath>

float sPlayerNPC_KnockBackVel = 8.4f;
float sPlayerNPC_KnockBackTime = 0.4f;
int32_t player_hit = 0;
uint32_t player_hitlist_anim = 0;
int32_t sPlayerIn = 0;

namespace {

// At 1 health or less this amount is guarded again, so a 666 hit cannot get past the damage timer
// to kill.
constexpr uint32_t DAMAGE_IGNORE_PROTECTION = 666;
constexpr uint32_t EVENT_PLAYER_DEATH = 51;
constexpr float DEATH_DAMAGE_TIME = 10.0f;
// If any of these owner bits is set, setOwners selects listener mode 0; any other owner set
// selects mode 1.
constexpr uint32_t LISTENER_AT_CAMERA_OWNERS = 0x202;
constexpr int32_t PLAYER_CAR = 2;
constexpr int32_t PLAYER_DUO = 3;
// Closer than this the source counts as on the player: pushed back from the facing.
constexpr float KNOCK_MIN_DIST = 0.01f;
constexpr float KNOCK_ON_PLAYER_DIST = 1.5f;

// The looping and long sounds a hit cuts off.
constexpr _tagePlayerSnd sCutByHit[] = {
    ePlayerSnd_BowlWindup, ePlayerSnd_CruiseNavLoop, ePlayerSnd_KarateSpin,
    ePlayerSnd_LassoLoop,  ePlayerSnd_SlipIdleLoop,  ePlayerSnd_HammerThrowLoop,
    ePlayerSnd_CartLoop,   ePlayerSnd_CartLoop2,
};

// The listener mode is reselected only when the owner set actually changes, so repeated calls with
// the same bits cost nothing.
void setOwners(zPlayerGlobals& p, uint32_t owners) {
    if (owners == p.controlOwner)
        return;
    p.controlOwner = owners;
    xSndMgrSelectListenerMode((owners & LISTENER_AT_CAMERA_OWNERS) != 0 ? 0 : 1);
}

// The carried object leaves the player's hands the way its kind goes.
void dropCarried(zPlayerGlobals& p) {
    xEnt* ent = p.carryEnt;
    if (ent == nullptr)
        return;
    sQelCarryCommentTimer.remaining = 0.0f;
    // The pointer is cleared before the drop call, so p.carryEnt is already null while
    // zEntPlayerDropCarried runs.
    p.carryEnt = nullptr;
    zEntPlayerDropCarried(ent);
}

// Returns the state of the first single play slot, or null if any link from entity to state is
// missing.
const xAnimState* playerState() {
    const xEnt* ent = globals.player.ent;
    if (ent == nullptr || ent->model == nullptr)
        return nullptr;
    const xAnimPlay* play = ent->model->Anim;
    if (play == nullptr || play->Single == nullptr || play->NumSingle == 0)
        return nullptr;
    return play->Single[0].State;
}

bool stateIs(const xAnimState* st, const char* name) {
    return st != nullptr && st->Name != nullptr && xStricmp(st->Name, name) == 0;
}

// The second character's next hit reaction. Without any "Hit0" state there is none.
void dorrelHitReaction(xModelInstance* model) {
    if (dorrelHitMax <= 0 || model->Anim == nullptr)
        return;
    // The index advances before it is read, so with dorrelHitMax 3 and a start of 0 the hits use
    // rows 1, 2, 0, 1 and so on.
    player_hitlist_anim = (player_hitlist_anim + 1) % static_cast<uint32_t>(dorrelHitMax);
    const zPlayerHitTran& hit = dorrelHitTran[player_hitlist_anim];
    if (hit.state == nullptr)
        return;
    // Because it is static, the pointer given to xAnimPlayStartTransition stays valid after
    // return. It is zeroed on each call so nothing from the previous hit carries over.
    static xAnimTransition tran;
    tran = {};
    tran.Dest = hit.state;
    tran.SrcTime = hit.value[0];
    tran.DestTime = hit.value[1];
    tran.BlendRecip = hit.value[2];
    xAnimPlayStartTransition(model->Anim, &tran);
}

// Only characters 0 and 1 say the defeated line, and only when their list has that row. The 10 s
// damage timer and 1 s grace then refuse further hits while dying.
void death(zPlayerGlobals& p) {
    zEntPlayer_SNDPlay(ePlayerSnd_Death, true);
    if (gCurrentPlayer == 0 || gCurrentPlayer == 1) {
        if (sPlayerOneLiners[gCurrentPlayer].count > ePlayerStreamSnd_Defeated)
            zEntPlayer_SNDPlayStream(ePlayerStreamSnd_Defeated);
    }
    p.damageTimer = DEATH_DAMAGE_TIME;
    setOwners(p, p.controlOwner | ZCONTROL_OWNER_DEATH);
    p.controlGraceTime = 1.0f;
    // Dying while resting on another entity: the player leaves it and stops where it is.
    if (xEnt* ent = p.ent; ent != nullptr && ent->driver != nullptr) {
        // The count is decremented only when positive, so it never goes below zero.
        if (ent->driver->riderCount > 0)
            ent->driver->riderCount--;
        if (ent->driver->stackedRider == ent)
            ent->driver->stackedRider = nullptr;
        ent->driver = nullptr;
        if (ent->frame != nullptr) {
            ent->frame->velocity = {0.0f, 0.0f, 0.0f};
            ent->frame->prevVelocity = {0.0f, 0.0f, 0.0f};
        }
    }
    // Pending rewards are paid out before the player is marked dead and before event 51 is sent.
    if (p.rewardsMgr != nullptr) {
        p.rewardsMgr->GiveAllRewardsNow();
        p.rewardsMgr->SetPlayerDead();
    }
    if (p.ent != nullptr)
        zEntEvent(nullptr, 0, &p.ent->base, EVENT_PLAYER_DEATH, nullptr, xParamWidget::none(), 0,
                  FORCE_EVENT_IF_ENABLED);
}

} // namespace

int32_t zEntPlayer_Damage(xBase* source, uint32_t amount) {
    zPlayerGlobals& p = globals.player;

    // These three run before any refusal, so even a refused hit resets the hammer throw, stops
    // motion blur and drops what is carried.
    zEntPlayerFX::HammerThrowReset();
    zEntPlayerFX::MotionBlur::Stop();
    dropCarried(p);

    if ((p.controlOwner & ZCONTROL_OWNER_BUS_STOP) != 0)
        return 0;
    zPlayerCharData* cd = p.currentCharData;
    if (cd == nullptr)
        return 0;
    // With health 3, amount 666 becomes 1 and skips the checks below. With health 1 it stays
    // guarded like any other hit.
    bool protectedHit = true;
    if (amount == DAMAGE_IGNORE_PROTECTION) {
        amount = 1;
        protectedHit = cd->Health <= 1;
    }
    if (protectedHit && (p.damageTimer > 0.0f || p.controlGraceTime > 0.0f || sPlayerIn != 0))
        return 0;

    // A taken hit always clears the drive owner bit.
    setOwners(p, p.controlOwner & ~uint32_t(ZCONTROL_OWNER_DRIVE));

    for (_tagePlayerSnd snd : sCutByHit)
        zEntPlayer_SNDStop(snd);
    zEntPlayer_SNDPlay(ePlayerSnd_Ouch, true);

    p.lastDamageSource = source;
    // The loss is clamped to the health left: health 2 and amount 5 takes 2, leaving 0. A health
    // already at or below 0 loses nothing more.
    const uint32_t health = cd->Health > 0 ? static_cast<uint32_t>(cd->Health) : 0;
    cd->Health -= static_cast<int32_t>(amount < health ? amount : health);

    if (cd->Health > 0 && gCurrentPlayer == PLAYER_DUO &&
        sPlayerSlideOneLiners.count > SLIDE_ONELINER_DAMAGED &&
        sPlayerSlideOneLiners.sounds != nullptr)
        sPlayerSlideOneLiners.sounds[SLIDE_ONELINER_DAMAGED].PlaySound();

    if (cd->Health <= 0)
        death(p);
    else
        p.damageTimer = p.g.DamageTimeHit;

    // Only a survivor reacts. If the model is the second character's, it plays the next row of the
    // hit list. Otherwise character 0 or 3 raises player_hit, and the other characters get
    // neither.
    if (cd->Health > 0) {
        xModelInstance* model = p.ent != nullptr ? p.ent->model : nullptr;
        if (model != nullptr && model == p.modelDorrel)
            dorrelHitReaction(model);
        else if (gCurrentPlayer == 0 || gCurrentPlayer == PLAYER_DUO)
            player_hit = 1;
    }

    // These movement resets apply to both a survived hit and a death.
    idle_tmr = 0.0f;
    globals.lasso.flags = 0;
    p.wallJumpState = 0;
    p.walkSpeedScale = 1.0f;
    p.bubbleBowlRoll = 0;
    return 1;
}

int32_t zEntPlayer_Damage(xBase* source, uint32_t amount, const xVec3* knock) {
    if (zEntPlayer_Damage(source, amount) == 0)
        return 0;
    zPlayerGlobals& p = globals.player;
    if (knock != nullptr && p.ent != nullptr && p.ent->frame != nullptr) {
        p.ent->frame->velocity = *knock;
        p.knockLockTime = 0.0f;
        p.knockBackTime = sPlayerNPC_KnockBackTime;
    }
    return 1;
}

int32_t zEntPlayer_DamageNPCKnockBack(xBase* source, uint32_t amount, xVec3* from,
                                      ePlayerNMEDamage kind) {
    // The car returns before zEntPlayer_Damage, so none of its side effects run.
    if (gCurrentPlayer == PLAYER_CAR)
        return 0;
    if (zEntPlayer_Damage(source, amount) == 0)
        return 0;
    // Korvish by the sea answers his own knock-backs: a sound on the player and a gloat.
    // Only an enemy by its kind row is asked for its type.
    if (zNPC::base* npc = zNPC::enemyOf(source))
        if (npc->typeId == NPC_TYPE_KORTOO)
            if (auto* kor = dynamic_cast<zNMEKorToo*>(npc))
                kor->RespondToHittingPlayer();

    zPlayerGlobals& p = globals.player;
    xEnt* ent = p.ent;
    if (ent == nullptr || ent->model == nullptr || ent->model->Mat == nullptr ||
        ent->frame == nullptr)
        return 1;
    const xMat4x3& m = *ent->model->Mat;
    const float speed = sPlayerNPC_KnockBackVel;
    xVec3 vel = {0.0f, 0.0f, 0.0f};
    // Player at x 3, z 4 and source at the origin gives len 5 and velocity (5.04, 0, 6.72). A
    // source closer than 0.01 pushes along the negated facing scaled by 8.4/1.5 = 5.6. Every other
    // kind does the same, so the speed is 5.6 times the length of the facing rather than 8.4.
    // Vertical velocity is always set to 0.
    if (kind == ePlayerNMEDamage_AwayFromSource && from != nullptr) {
        float dx = m.pos.x - from->x;
        float dz = m.pos.z - from->z;
        float len = std::sqrt(dx * dx + dz * dz);
        if (len < KNOCK_MIN_DIST) {
            dx = -m.at.x;
            dz = -m.at.z;
            len = KNOCK_ON_PLAYER_DIST;
        }
        vel = {speed / len * dx, 0.0f, speed / len * dz};
    } else {
        const float back = speed / KNOCK_ON_PLAYER_DIST;
        vel = {-back * m.at.x, 0.0f, -back * m.at.z};
    }
    ent->frame->velocity = vel;
    p.knockLockTime = 0.0f;
    p.knockBackTime = sPlayerNPC_KnockBackTime;
    return 1;
}

// k is bits 1–4 of UserFlags. For UserFlags 0x04, k is 4 and the result is 0x02|0x40 = 0x42. No
// state or UserFlags 0 gives 0x41. k 2 gives only 0x40, and k 12 adds 0x20.
uint32_t zEntPlayer_MoveInfo() {
    const xAnimState* st = playerState();
    const uint32_t u = st != nullptr ? st->UserFlags : 0;
    const uint32_t k = u & 0x1e;
    uint32_t info = 0;
    if (k == 0 || (u & 0x1) != 0)
        info |= 0x01;
    if (k == 4)
        info |= 0x02;
    if (k == 6 || k == 8)
        info |= 0x04;
    if (stateIs(st, "BbashStart01") || stateIs(st, "BbashStart02"))
        info |= 0x08;
    if (stateIs(st, "BbounceStrike01") || stateIs(st, "BbounceStart01") ||
        stateIs(st, "BbounceAttack01"))
        info |= 0x10;
    if (stateIs(st, "Bspin01") || stateIs(st, "Bspin02") || k == 12)
        info |= 0x20;
    if (k == 2 || (info & 0x03) != 0)
        info |= 0x40;
    return info;
}

int32_t zEntPlayer_PowerupLevel(int32_t kind) {
    if (kind == 9)
        return 1;
    // Kinds 1 to ZPLAYER_POWERUP_THROW+1 read powerUp at kind-1; kind 9 has already returned 1
    // above.
    if (kind < 1 || kind > ZPLAYER_POWERUP_THROW + 1)
        return 0;
    return globals.player.powerUp[kind - 1];
}

void zEntPlayer_setBoulderMode(int32_t on) {
    // The two flags are always set opposite, so exactly one request is raised.
    boulderRollShouldStart = on != 0 ? 1 : 0;
    boulderRollShouldEnd = on != 0 ? 0 : 1;
}
