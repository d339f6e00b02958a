/*
 * zEntPlayerEventCB is the player's event handler. It copies up to four float parameters, or zeros
 * when there are none, and gives the cruise-bubble range to cruiseEvent first. It then switches on
 * the event for visibility, control hand-over, out-of-bounds, kill, hit and fall deaths, scripted
 * move or face targets, and pickups of shiny objects, health, socks, collectables and power-ups.
 * It also handles the celebration, character switching, one-liners and light kits. All state lives
 * in globals.player and a few file globals. Float parameters pass through saturating converters
 * before use as counts or indices. GetPosVec turns a widget into the target position for scripted
 * movement.
 */
#include "game/player/zEntPlayerEvent.h"

#include "core/event/xEvent.h"
#include "core/anim/xAnim.h"
#include "core/base/xBase.h"
#include "core/entity/xEnt.h"
#include "core/fx/xScrFx.h"
#include "core/fx/xShadowManager.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/enemy/zNMECommon.h"
#include "game/entity/zMovePoint.h"
#include "game/hud/zUpgradeSparkle.h"
#include "game/menu/zMenu.h"
#include "game/player/zEntCruiseBubble.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerBoulder.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/player/zEntPlayerOOBState.h"
#include "game/player/zEntPlayerSound.h"
#include "game/player/zEntPlayerUpdate.h"
#include "game/player/zRewardsMgr.h"
#include "game/scene/zScene.h"
#include "game/sound/zMusic.h"
#include "game/ui/zUICustomExtras.h"
#include "game/zGlobals.h"

#include <climits>
#include <cmath>
#include <cstring>

uint32_t sVirarovGrabbed = 0;
float sOldMusicVolume = 0.0f;

namespace {

// The events the player reacts to.
enum : uint32_t {
    EV_VISIBLE = 3,
    EV_INVISIBLE = 4,
    EV_CONTROL_OFF = 8,
    EV_CONTROL_ON = 9,
    EV_OUT_OF_BOUNDS = 17,
    EV_KILL = 37,
    EV_PATROL_OFF = 41,
    EV_GIVE_SHINY_OBJECTS = 53,
    EV_GIVE_HEALTH = 54,
    EV_HIT = 58,
    EV_FALL_TO_DEATH = 93,
    EV_MOVE_TO_TARGET = 205,
    EV_FACE_TARGET = 218,
    EV_GIVE_POWERUP = 257,
    EV_CELEBRATION_ANIM_PLAY = 295,
    EV_GIVE_SOCKS = 449,
    EV_GIVE_COLLECTABLES = 450,
    EV_SET_SOCKS = 451,
    EV_SET_COLLECTABLES = 452,
    EV_SWITCH_PLAYER_CHARACTER = 474,
    EV_DESTROYED_TIKI = 478,
    EV_DESTROYED_ROBOT = 479,
    EV_SEE_DORREL_BOSS = 498,
    EV_SEE_TAMBLOR_BOSS = 499,
    EV_SEE_ROBOT_VEXMOR = 500,
    EV_CRUISE_FIRED = 515,
    EV_CRUISE_DIED = 516,
    EV_CRUISE_ADD_LIFE = 517,
    EV_CRUISE_SET_LIFE = 518,
    EV_CRUISE_RESET_LIFE = 519,
    EV_TAKE_SOCKS = 547,
    EV_UPGRADE_POWERUP = 614,
    EV_FREEZE_PLAYER = 686,
    EV_UNFREEZE_PLAYER = 687,
};

// Totals are kept below 100000; a gain that would reach it sets the total to 99999 instead.
constexpr uint32_t MAX_SHINY = 99999;
constexpr uint32_t SHINY_LIMIT = 100000;
constexpr uint32_t DEATH_BY_EVENT = 666;
constexpr float KNOCK_HOLD_TIME = 0.3f;
constexpr float KNOCK_LOCK_TIME = 0.75f;
constexpr uint32_t STATE_FLAG_BOUNCE = 0x100;
constexpr float FALL_DEATH_TIME = 1.2f;
constexpr float FALL_DEATH_DAMAGE_TIME = 15.0f;
constexpr float ONELINER_DELAY = 0.5f;
constexpr float CELEBRATION_GRACE = 0.1f;
constexpr float DIALOGUE_FADE_TIME = 0.2f;
// absControlMode 1 to 3 are move modes and 4 faces the target; 0, set by the control and patrol
// events, clears it.
constexpr uint32_t ABS_MODE_FACE = 4;
constexpr uint32_t ABS_MODE_LAST_MOVE = 3;
// lastgCurrentPlayer is set to this, a value none of the character ids checked in this code use.
constexpr int32_t NO_PLAYER_YET = 4;
// Enemies near the player hear of its gains: within 30 units, friendly hint-givers, centred
// on the player.
constexpr float NME_NOTIFY_RADIUS = 30.0f;
constexpr int32_t NME_NOTIFY_CLASSES = NME_AREA_FRIENDS | NME_AREA_ONPLAYER;

// The fallback GetPosVec returns a pointer to whenever it finds no position.
xVec3 sOrigin = {0.0f, 0.0f, 0.0f};

// Parameters from data may be anything: conversions saturate instead of overflowing.
int32_t truncated(float x) {
    if (!(x > -2147483648.0f))
        return x != x ? 0 : INT32_MIN;
    if (x >= 2147483648.0f)
        return INT32_MAX;
    return static_cast<int32_t>(x);
}
// Rounds half away from zero: 2.5 gives 3 and -2.5 gives -3, with the same saturation.
int32_t rounded(float x) {
    return truncated(x > 0.0f ? x + 0.5f : x - 0.5f);
}
// NaN, zero and negatives give 0, and 3.9 gives 3.
uint32_t toUnsigned(float x) {
    if (!(x > 0.0f))
        return 0;
    if (x >= 4294967296.0f)
        return UINT32_MAX;
    return static_cast<uint32_t>(x);
}

xEnt* entityOf(xBase* b) {
    return b != nullptr && xBaseIsEntity(b) ? xEntFromBase(b) : nullptr;
}

// The player is in the ball when its update function is the boulder vehicle update.
bool inRollingBall() {
    const xEnt* ent = globals.player.ent;
    return ent != nullptr && ent->update == zEntPlayer_BoulderVehicleUpdate;
}

void leaveRollingBall() {
    if (inRollingBall())
        BoulderRollDoneCB();
}

const xAnimState* currentState(const xEnt* ent) {
    if (ent == nullptr || ent->model == nullptr || ent->model->Anim == nullptr)
        return nullptr;
    const xAnimPlay* play = ent->model->Anim;
    return play->Single != nullptr && play->NumSingle != 0 ? play->Single[0].State : nullptr;
}

bool stateNamed(const xAnimState* st, const char* name) {
    return st != nullptr && st->Name != nullptr && xStricmp(st->Name, name) == 0;
}

void notifyEnemies() {
    zNMEMsg_AreaNotify(nullptr, NME_MSG_PLAYER_GAIN, NME_NOTIFY_RADIUS, NME_NOTIFY_CLASSES, 0);
}

// A row of the current character's one-liners, half a second from now.
void sayLater(uint32_t row) {
    // Ids outside the one-liner table are ignored, as are rows past the list's count.
    if (gCurrentPlayer < 0 || gCurrentPlayer >= PLAYER_SND_CHARACTERS)
        return;
    zStreamedSoundList& list = sPlayerOneLiners[gCurrentPlayer];
    if (row < list.count && list.sounds != nullptr)
        list.sounds[row].PlaySoundDelayed(ONELINER_DELAY);
}

bool oneInFour() {
    // True only when both low bits are set, one draw in four.
    return (xrand_GenRandInt32() & 3) == 3;
}

// Returns null for a level index past the table, and callers then skip the per-level update.
int32_t* levelEntry(int32_t* table) {
    const uint32_t level = zSceneGetLevelIndex();
    return level < uint32_t(ZPLAYER_LEVEL_COUNT) ? &table[level] : nullptr;
}

// Adds n to a count that never goes below 0.
void addClamped(int32_t& count, int32_t n) {
    // The negation is done in 64 bits so INT32_MIN cannot overflow. With count 3, n of -5 gives 0
    // and n of -2 gives 1.
    if (n < 0 && count < -static_cast<int64_t>(n))
        count = 0;
    else
        count += n;
}

void giveShinyObjects(zPlayerGlobals& p, int32_t n) {
    zRewardsMgr* mgr = p.rewardsMgr;
    if (mgr == nullptr)
        return;
    // The multiplier is forced to 1 for the call and restored afterwards.
    const uint32_t oldMultiplier = p.shinyMultiplier;
    p.shinyMultiplier = 1;
    // With 50 points, n of -80 sets the total to 0. n of -30 wraps in the unsigned sum to 20, so
    // it is passed as its unsigned form with false. With 99990 points, n of 20 reaches the limit
    // and sets 99999.
    if (n < 0 && int64_t(p.shinyPoints) < -int64_t(n))
        mgr->IncManlinessPoints(0, true);
    else if (uint32_t(p.shinyPoints + uint32_t(n)) < SHINY_LIMIT)
        mgr->IncManlinessPoints(uint32_t(n), false);
    else
        mgr->IncManlinessPoints(MAX_SHINY, true);
    p.shinyMultiplier = oldMultiplier;
}

// A zero parameter heals 1. Positive values heal up to MaxHealth, and negative ones go through
// zEntPlayer_Damage. Only a survivor of a taken hit is then knocked upward: param[1] of 0 uses the
// default knock height (none for 666), positive is the height, and negative means no jump.
void giveHealth(zPlayerGlobals& p, xBase* from, const float* param) {
    zPlayerCharData* cd = p.currentCharData;
    if (cd == nullptr)
        return;
    int32_t n = truncated(param[0]);
    if (n == 0)
        n = 1;
    if (n > 0) {
        // Summed in 64 bits before capping: health 5, +10, max 8 gives 8.
        const int64_t healed = int64_t(cd->Health) + n;
        cd->Health = static_cast<int32_t>(healed > cd->MaxHealth ? cd->MaxHealth : healed);
        return;
    }
    const uint32_t amount = static_cast<uint32_t>(-int64_t(n));
    if (zEntPlayer_Damage(from, amount) == 0 || cd->Health <= 0)
        return;
    float height = 0.0f;
    if (param[1] == 0.0f)
        height = amount == DEATH_BY_EVENT ? 0.0f : p.g.DamageGiveHealthKnock;
    else if (param[1] > 0.0f)
        height = param[1];
    if (height == 0.0f || p.ent == nullptr || p.ent->frame == nullptr)
        return;
    // The upward speed comes from the jump impulse for the height with a 0.3 s hold. A rising
    // drive velocity is added on top, and steering stays locked for 0.75 s afterwards.
    p.ent->frame->velocity.y = CalcJumpImpulse_Smooth(p.g.Gravity, cd->JumpGravity, height,
                                                      KNOCK_HOLD_TIME, cd->GravSmooth);
    p.airGravity = cd->JumpGravity;
    p.jumpHoldTime = 0.0f;
    p.gravBlendTime = KNOCK_HOLD_TIME;
    p.jumpState = 2;
    const xAnimState* st = currentState(p.ent);
    if (st != nullptr && (st->Flags & STATE_FLAG_BOUNCE) != 0)
        p.bouncePending = 1;
    if (sDriveVel.y > 0.0f)
        p.ent->frame->velocity.y += sDriveVel.y;
    p.knockLockTime = KNOCK_LOCK_TIME;
    p.canDoubleJump = 1;
}

void outOfBounds(zPlayerGlobals& p, xBase* to) {
    // An event aimed at the player starts the out-of-bounds state. Any other entity target is
    // reset upright and at rest at its asset position.
    if (p.ent != nullptr && to == &p.ent->base) {
        globals.oobRequested = 1;
        oob_state::force_start();
        return;
    }
    // The car: put back where its asset places it.
    xEnt* ent = entityOf(to);
    if (ent == nullptr || ent->asset == nullptr)
        return;
    const xVec3 pos = {ent->asset->pos[0], ent->asset->pos[1], ent->asset->pos[2]};
    if (ent->frame != nullptr) {
        ent->frame->transform.pos = pos;
        ent->frame->velocity = {0.0f, 0.0f, 0.0f};
        ent->frame->transform.up = {0.0f, 1.0f, 0.0f};
        ent->frame->rotation.angle = 0.0f;
    }
    if (ent->model != nullptr && ent->model->Mat != nullptr)
        ent->model->Mat->pos = pos;
}

// Only characters 0 and 1 celebrate. Character 0 in the ball leaves it first. Grace is raised to
// at least 0.1 s. Unless a talk box owns control, the music is faded to the dialogue level over
// 0.2 s and the old volume is saved in sOldMusicVolume.
void celebrate(zPlayerGlobals& p) {
    if (gCurrentPlayer != 0 && gCurrentPlayer != 1)
        return;
    if (gCurrentPlayer == 0 && gTambBall != 0) {
        boulderRollShouldStart = 0;
        boulderRollShouldEnd = 1;
        BoulderRollDoneCB();
        lastgCurrentPlayer = NO_PLAYER_YET;
        gCurrentPlayer = 0;
    }
    sVirarovGrabbed = 1;
    if (p.controlGraceTime < CELEBRATION_GRACE)
        p.controlGraceTime = CELEBRATION_GRACE;
    notifyEnemies();
    if ((p.controlOwner & ZCONTROL_OWNER_TALKBOX) == 0) {
        sOldMusicVolume = zMusicGetCurrentVolume(0);
        zMusicSetVolume(gDialogueMusicLevel, DIALOGUE_FADE_TIME);
    }
}

void giveSocks(zPlayerGlobals& p, int32_t n) {
    // A loss larger than the total zeroes the total without calling the manager. Any other n,
    // negative included, goes to the manager. The level's count is then updated clamped and
    // mirrored into currentLevelSocks.
    if (n < 0 && int64_t(p.totalSocks) < -int64_t(n))
        p.totalSocks = 0;
    else
        zUICustomExtrasManager::GivePlayerTreasureChest(n);
    if (int32_t* socks = levelEntry(p.levelSocks)) {
        addClamped(*socks, n);
        p.currentLevelSocks = *socks;
    }
    if (n > 0)
        notifyEnemies();
}

void upgradePowerUp(zPlayerGlobals& p, int32_t k) {
    // Only the ten power-up bytes can be upgraded.
    if (k < 0 || k >= ZPLAYER_POWERUP_COUNT)
        return;
    uint8_t& level = p.powerUp[k];
    // Move power-ups upgrade only from level 1 to 2. The health and other bytes upgrade from 0, 1
    // or 2, so they top out at 3.
    if (k < ZPLAYER_POWERUP_HEALTH_VQ ? level != 1 : level > 2)
        return;
    level++;
    // Each health upgrade also raises that character's MaxHealth by one.
    if (k == ZPLAYER_POWERUP_HEALTH_VQ)
        p.tamblorData.MaxHealth++;
    else if (k == ZPLAYER_POWERUP_HEALTH_QEL)
        p.dorrelData.MaxHealth++;
    p.skillPointsLeft--;
    p.skillPointsUsed++;
    zMenuVQ_UpdatePowerUpMenu();
    UpgradeSparkleEffect::PlayUpgradeFMV(k);
}

void switchCharacter(float which) {
    // Only exactly 1.0 selects character 1; any other value, including NaN, selects 0. The
    // starting line plays only on a real change.
    const int32_t next = which == 1.0f ? 1 : 0;
    const int32_t old = gCurrentPlayer;
    gCurrentPlayer = next;
    if (next == old)
        return;
    zStreamedSoundList& list = sPlayerOneLiners[next];
    if (list.count > ePlayerStreamSnd_Starting && list.sounds != nullptr)
        list.sounds[ePlayerStreamSnd_Starting].PlaySound();
}

// The five cruise-bubble events; true when the event was one of them.
bool cruiseEvent(uint32_t event, const float* param) {
    // Events 515 to 519 are always consumed here, even when there is no missile life. Fired and
    // died change nothing in this function.
    if (event < EV_CRUISE_FIRED || event > EV_CRUISE_RESET_LIFE)
        return false;
    float* life = cruise_bubble::missile_life();
    if (life == nullptr)
        return true;
    switch (event) {
    case EV_CRUISE_ADD_LIFE: {
        *life += param[0];
        // A negative cap means the maximum life and a cap of 0 means none. Life 2 plus 5 with cap
        // -1 and max 4 gives 4.
        const float cap = param[1] < 0.0f ? cruise_bubble::max_life() : param[1];
        if (cap > 0.0f && *life > cap)
            *life = cap;
        break;
    }
    case EV_CRUISE_SET_LIFE:
        *life = param[0];
        break;
    case EV_CRUISE_RESET_LIFE:
        *life = cruise_bubble::max_life();
        break;
    default:
        break;
    }
    return true;
}

} // namespace

xVec3* GetPosVec(xBase* base) {
    if (base == nullptr)
        return &sOrigin;
    // These base types are read as entities through their model matrix; type 13 counts only when
    // it is a move point.
    switch (base->baseType) {
    case 2:
    case 3:
    case 4:
    case 6:
    case 8:
    case 11:
    case 12:
    case 18:
    case 23:
    case 24:
    case 27: {
        xEnt* ent = entityOf(base);
        if (ent != nullptr && ent->model != nullptr && ent->model->Mat != nullptr)
            return &ent->model->Mat->pos;
        return &sOrigin;
    }
    case 13:
        if (base->kind == &zMovePointKind)
            return zMovePointGetPos(reinterpret_cast<zMovePoint*>(base));
        return &sOrigin;
    default:
        return &sOrigin;
    }
}

int32_t zEntPlayerEventCB(xBase* from, xBase* to, uint32_t event, const float* param, xBase* widget,
                          uint32_t widgetId) {
    // Events sent without parameters read them as 0.
    float pr[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // A non-null param must point to at least four floats.
    if (param != nullptr)
        std::memcpy(pr, param, sizeof(pr));
    if (cruiseEvent(event, pr))
        return 0;

    zPlayerGlobals& p = globals.player;
    zPlayerCharData* cd = p.currentCharData;
    switch (event) {
    case EV_VISIBLE:
        p.playerVisible = 1;
        break;
    case EV_INVISIBLE:
        p.playerVisible = 0;
        if (p.ent != nullptr)
            xShadowManager_Remove(p.ent);
        break;
    case EV_CONTROL_OFF:
        // Control is taken with a 1 s grace and the letterbox shown. Any pending control-on
        // request is cancelled.
        zEntPlayerControlOff(ZCONTROL_OWNER_EVENT);
        p.controlGraceTime = 1.0f;
        p.controlOnPending = 0;
        p.absControlMode = 0;
        xScrFxLetterbox(1);
        break;
    case EV_CONTROL_ON:
        // Control is not given back here; only the pending flag is raised.
        p.controlOnPending = 1;
        p.absControlMode = 0;
        xScrFxLetterbox(0);
        break;
    case EV_OUT_OF_BOUNDS:
        outOfBounds(p, to);
        break;
    case EV_KILL:
        leaveRollingBall();
        if (cd != nullptr && cd->Health > 0) {
            // Only the damage timer is cleared, so the grace time or sPlayerIn can still refuse
            // the kill. The amount is the full remaining health.
            p.damageTimer = 0.0f;
            zEntPlayer_Damage(from, static_cast<uint32_t>(cd->Health));
        }
        break;
    case EV_PATROL_OFF:
        p.absControlMode = 0;
        break;
    case EV_GIVE_SHINY_OBJECTS:
        giveShinyObjects(p, rounded(pr[0]));
        break;
    case EV_GIVE_HEALTH:
        giveHealth(p, from, pr);
        break;
    case EV_HIT:
        leaveRollingBall();
        if (cd != nullptr && cd->Health > 0)
            zEntPlayer_Damage(from, 1);
        break;
    case EV_FALL_TO_DEATH: {
        leaveRollingBall();
        const xAnimState* st = currentState(entityOf(to));
        // A fall already showing a lose state is ignored.
        if (stateNamed(st, "Fall_losechance") || stateNamed(st, "Fall_losedrop"))
            break;
        p.fallDeathTimer = FALL_DEATH_TIME;
        p.damageTimer = FALL_DEATH_DAMAGE_TIME;
        // Health is zeroed directly rather than through zEntPlayer_Damage, so death() is not run
        // from here. Only horizontal motion stops.
        if (cd != nullptr)
            cd->Health = 0;
        if (p.ent != nullptr && p.ent->frame != nullptr) {
            p.ent->frame->velocity.x = 0.0f;
            p.ent->frame->velocity.z = 0.0f;
        }
        break;
    }
    case EV_MOVE_TO_TARGET:
        // Scripted movement needs some control owner and a widget. The mode is param[1]+1: 2 gives
        // 3, and 5 gives 6, which wraps to 1. The target position is copied now, and the object is
        // kept as well.
        if (p.controlOwner == 0 || widget == nullptr)
            break;
        p.absControlParam = pr[0];
        p.absControlMode = toUnsigned(pr[1]) + 1;
        p.absControlTarget = *GetPosVec(widget);
        p.absControlTargetObj = widget;
        if (p.absControlMode > ABS_MODE_LAST_MOVE)
            p.absControlMode = 1;
        break;
    case EV_FACE_TARGET:
        if (p.controlOwner == 0 || widget == nullptr)
            break;
        p.absControlMode = ABS_MODE_FACE;
        p.absControlTarget = *GetPosVec(widget);
        p.absControlTargetObj = widget;
        break;
    case EV_GIVE_POWERUP: {
        // Only the eight moves are given this way.
        const int32_t k = truncated(pr[0]);
        if (k < 0 || k >= ZPLAYER_POWERUP_HEALTH_VQ)
            break;
        // Giving never lowers or raises an existing level, it only unlocks at 1.
        if (p.powerUp[k] == 0)
            p.powerUp[k] = 1;
        zMenuVQ_UpdatePowerUpMenu();
        break;
    }
    case EV_CELEBRATION_ANIM_PLAY:
        celebrate(p);
        break;
    case EV_GIVE_SOCKS:
        giveSocks(p, truncated(pr[0]));
        break;
    case EV_GIVE_COLLECTABLES: {
        const int32_t n = truncated(pr[0]);
        if (int32_t* count = levelEntry(p.levelCollectables))
            addClamped(*count, n);
        // Enemies hear only of gains, not losses.
        if (n > 0)
            notifyEnemies();
        break;
    }
    case EV_SET_SOCKS:
        if (int32_t* socks = levelEntry(p.levelSocks)) {
            // The total moves by the difference: total 20, level 5, new 8 gives 23.
            const uint32_t v = toUnsigned(pr[0]);
            p.totalSocks = static_cast<int32_t>(uint32_t(p.totalSocks) + v - uint32_t(*socks));
            *socks = static_cast<int32_t>(v);
        }
        break;
    case EV_SET_COLLECTABLES:
        if (int32_t* count = levelEntry(p.levelCollectables))
            *count = static_cast<int32_t>(toUnsigned(pr[0]));
        break;
    case XEVENT_LAUNCH_SHRAPNEL: {
        if (p.ent == nullptr)
            break;
        // The shrapnel takes the player's predicted velocity.
        const xVec3 vel = {p.predictDir.x * p.predictSpeed, p.predictDir.y * p.predictSpeed,
                           p.predictDir.z * p.predictSpeed};
        zEntEventCommon(p.ent, event, param, widgetId, &vel);
        break;
    }
    case EV_SWITCH_PLAYER_CHARACTER:
        switchCharacter(pr[0]);
        break;
    case EV_DESTROYED_TIKI:
        // The line is said on one destruction in four, half a second later.
        if (oneInFour())
            sayLater(ePlayerStreamSnd_Tiki);
        break;
    case EV_DESTROYED_ROBOT:
        if (oneInFour())
            sayLater(ePlayerStreamSnd_DestroyRobot);
        break;
    case EV_SEE_DORREL_BOSS:
        sayLater(ePlayerStreamSnd_SeeDorrelBoss);
        break;
    case EV_SEE_TAMBLOR_BOSS:
        sayLater(ePlayerStreamSnd_SeeTamblorBoss);
        break;
    case EV_SEE_ROBOT_VEXMOR:
        sayLater(ePlayerStreamSnd_SeeRobotVexmor);
        break;
    case XEVENT_SET_LIGHTKIT: {
        xEnt* ent = entityOf(to);
        if (ent == nullptr || ent->model == nullptr ||
            !zEntEventCommon(ent, event, param, widgetId))
            break;
        // Once the common handling succeeds, the player's light kit is read from its own model,
        // even when `to` is another entity.
        if (p.ent != nullptr && p.ent->model != nullptr)
            p.lightKit = p.ent->model->LightKit;
        break;
    }
    case EV_TAKE_SOCKS: {
        // Negative amounts take nothing, and the total never drops below 0.
        int32_t n = rounded(pr[0]);
        if (n < 0)
            n = 0;
        p.totalSocks = n > p.totalSocks ? 0 : p.totalSocks - n;
        break;
    }
    case EV_UPGRADE_POWERUP:
        upgradePowerUp(p, truncated(pr[0]));
        break;
    case EV_FREEZE_PLAYER:
        p.frozen = 1;
        break;
    case EV_UNFREEZE_PLAYER:
        p.frozen = 0;
        break;
    default:
        break;
    }
    // Every event, handled or not, returns 0.
    return 0;
}
