/*
 * Runs the bubble bowl and the blasts around it each frame. windUp charges the throw while the
 * button is held in the wind-up animation. rollingBall scans for enemies near an upgraded ball and
 * lets a fresh press kill the ball. Two growing blast spheres, one following the bowl ball and one
 * fixed where a hammer throw burst, are tested as attacks until they reach BLAST_END. Lightning
 * targets are records from a fixed pool chained oldest-to-newest, each with a timer and a
 * lightning effect, released with a strike when the timer runs out. Hooks hand this state to the
 * boulder code, and a power-on hook resets it.
 */
#include "game/player/zEntPlayerBowl.h"

#include "core/anim/xAnim.h"
#include "core/collision/xBound.h"
#include "core/collision/xGrid.h"
#include "core/entity/xEnt.h"
#include "core/entity/xEntBoulder.h"
#include "core/fx/xScreenWarp.h"
#include "core/math/xMath3.h"
#include "core/model/xModel.h"
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMEHazard.h"
#include "game/entity/zLightning.h"
#include "game/event/zEvent.h"
#include "game/fx/zExplosion.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerAttack.h"
#include "game/player/zEntPlayerFX.h"
#include "game/player/zEntPlayerPhysics.h"
#include "game/player/zEntPlayerRescue.h"
#include "game/player/zEntPlayerUpdate.h"
#include "game/scene/zScene.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "platform/pad/iPad.h"

#include <cstring>

uint32_t sShouldBubbleBowl = 0;
// 1 means no bonus; windUp raises it with the charge.
float sBubbleBowlMultiplier = 1.0f;
float sBowlBlastRadius = 0.0f;
float sThrowBlastRadius = 0.0f;
xVec3 sThrowBlastPosition = {};
zNMEHazard* sGauntletHaz = nullptr;
float sGauntletBlastRadius = 0.0f;

// Records are chained through older and newer. The tail is the oldest record and the head the
// newest.
zEntPlayerBowlTarget zEntPlayerBowlTargetPool[BOWL_TARGET_COUNT] = {};
zEntPlayerBowlTarget* sBowlTargetHead = nullptr;
zEntPlayerBowlTarget* sBowlTargetTail = nullptr;
int32_t sNumActiveBowlTargets = 0;

// attackSphere skips the test when this pointer is null.
uint8_t (*zEntPlayerBowlAttack)(xEnt*, zScene*, xBound*, int32_t) =
    [](xEnt* player, zScene* scene, xBound* bound, int32_t kind) -> uint8_t {
    return AttackBoundCollide(player, scene, bound, static_cast<en_plyratak>(kind));
};

namespace {

// A run switched off in a wind-up leaves its charge taken: the next run's first wind-up would
// throw at its first loop, and the cruise bubble, which waits while a throw is decided, would
// not launch before it. Power-on starts the bowl, the throw's and the gauntlet's blasts and the
// lightning's targets from the values the program starts with.
void forgetBowlState() {
    sShouldBubbleBowl = 0;
    sBubbleBowlMultiplier = 1.0f;
    sBubbleBowlTimer = 0.0f;
    sBubbleBowlLastWindupTime = -1.0f;
    sBowlBlastRadius = 0.0f;
    sThrowBlastRadius = 0.0f;
    sThrowBlastPosition = {};
    sGauntletHaz = nullptr;
    sGauntletBlastRadius = 0.0f;
    zEntPlayerBowlTargetSceneExit();
}
const bool sPowerOnHooked = hostAddPowerOnHook(forgetBowlState);

constexpr uint32_t EVENT_KILL = 37;
constexpr uint32_t EVENT_START_RUMBLE = 231;
constexpr uint8_t BASE_TYPE_ENEMY = 0x2B;
constexpr int32_t ATTACK_BOWL = 3;
constexpr int32_t ATTACK_THROW = 8;
constexpr int32_t DAMAGE_BOWL_LIGHTNING = 24;
// At 10 units a second, a throw blast grows from 1 to BLAST_END in 0.3 s, about 18 frames at 60 a
// second.
constexpr float BLAST_GROWTH = 10.0f; // units a second
constexpr float BLAST_END = 4.0f;
constexpr float SCAN_RADIUS = 4.0f;
constexpr float WINDUP_TOP_SPEED = 2.0f;

// The explosion sound of the bowl; a second explosion waits until it ends.
iSndHandle sBowlExplodeSnd = static_cast<iSndHandle>(-1);

bool upgraded() {
    // The upgrade counts from power-up level 2.
    return globals.player.powerUp[ZPLAYER_POWERUP_MACHOBOWL] >= 2;
}

const _tagxPad* pad() {
    return globals.pad[0];
}
// Each pad test answers false when there is no pad.
bool padPressed(uint32_t mask) {
    return pad() != nullptr && (pad()->pressed & mask) != 0;
}
bool padReleased(uint32_t mask) {
    return pad() != nullptr && (pad()->released & mask) != 0;
}
bool padHeld(uint32_t mask) {
    return pad() != nullptr && (pad()->held & mask) != 0;
}

// Returns the model's first animation single, or null when any link is missing.
xAnimSingle* single(xEnt* ent) {
    xModelInstance* m = ent != nullptr ? ent->model : nullptr;
    if (m == nullptr || m->Anim == nullptr || m->Anim->Single == nullptr || m->Anim->NumSingle == 0)
        return nullptr;
    return &m->Anim->Single[0];
}
bool inState(xAnimSingle* s, const char* name) {
    return s != nullptr && s->State != nullptr && s->State->Name != nullptr &&
           std::strcmp(s->State->Name, name) == 0;
}

xVec3 modelPos(const xEnt* e) {
    return e->model != nullptr && e->model->Mat != nullptr ? e->model->Mat->pos
                                                           : e->bound.sph.center;
}

void playAt(const char* group, const xVec3& pos, iSndHandle* keep = nullptr) {
    // The sound group is found by the hash of its name and played at pos. The handle is kept only
    // when asked for.
    const iSndHandle h = xSndMgrPlay(xSndMgrGetSoundGroup(xStrHash(group)), 0, &pos, nullptr,
                                     nullptr, nullptr, nullptr);
    if (keep != nullptr)
        *keep = h;
}

// Tests an attack sphere of radius r at `at` as the attack kind.
void attackSphere(const xVec3& at, float r, int32_t kind) {
    xBound b = {};
    b.type = XBOUND_TYPE_SPHERE;
    b.sph.center = at;
    b.sph.r = r;
    // The bound is brought up to date before the attack test reads it.
    xBoundUpdate(&b);
    if (zEntPlayerBowlAttack != nullptr)
        zEntPlayerBowlAttack(globals.player.ent, globals.sceneCur, &b, kind);
}

// Takes the record out of the list; an enemy target is struck first when `strike` is set.
void releaseTarget(zEntPlayerBowlTarget* rec, bool strike) {
    xEnt* t = rec->target;
    if (strike && t != nullptr && t->base.baseType == BASE_TYPE_ENEMY)
        zNMECommonFromEnt(t)->Damage(DAMAGE_BOWL_LIGHTNING, &globals.player.ent->base, nullptr, -1,
                                     1);
    if (sBowlTargetTail == rec)
        sBowlTargetTail = rec->newer;
    if (sBowlTargetHead == rec)
        sBowlTargetHead = rec->older;
    if (rec->older != nullptr)
        rec->older->newer = rec->newer;
    if (rec->newer != nullptr)
        rec->newer->older = rec->older;
    sNumActiveBowlTargets--;
    rec->target = nullptr;
    rec->time = 0.0f;
    _zLightningKill(rec->lightning);
    rec->lightning = nullptr;
    rec->older = rec->newer = nullptr;
    zEntPlayerFX::SuperMachoBowlLightning::TargetCount--;
}

void windUp(xEnt* ent, float dt) {
    xAnimSingle* s = single(ent);
    if (!inState(s, "BbowlWindup01"))
        return;
    const zPlayerGlobals& p = globals.player;
    const float delay = p.g.BubbleBowlTimeDelay;
    // The animation speeds up with the charge and is capped at 2. With a delay of 1 and 0.5 s
    // held, it plays at 1.5. A delay of 0 or less plays at top speed with a full charge.
    float speed = delay > 0.0f ? 1.0f + sBubbleBowlTimer / delay : WINDUP_TOP_SPEED;
    s->CurrentSpeed = speed < WINDUP_TOP_SPEED ? speed : WINDUP_TOP_SPEED;
    sBubbleBowlTimer += dt;
    // The throw is decided once per wind-up: when control is taken, when X is let go, or when the
    // timer passes the delay.
    if (sShouldBubbleBowl == 0 &&
        (p.controlOwner != 0 || !padHeld(XPAD_X) || sBubbleBowlTimer > delay)) {
        // Clamping keeps the charge at or below 1. With BubbleBowlPercentIncrease 0.5 and a charge
        // of 0.5, the multiplier is 1.25.
        if (sBubbleBowlTimer > delay)
            sBubbleBowlTimer = delay;
        sShouldBubbleBowl = 1;
        const float charge = delay > 0.0f ? sBubbleBowlTimer / delay : 1.0f;
        sBubbleBowlMultiplier = p.g.BubbleBowlPercentIncrease * charge + 1.0f;
    }
}

void rollingBall(xEntBoulder* ball) {
    if (ball == nullptr || !xEntIsVisible(&ball->ent) || !upgraded())
        return;
    xBound scan = {};
    scan.type = XBOUND_TYPE_SPHERE;
    scan.sph.center = modelPos(&ball->ent);
    scan.sph.r = SCAN_RADIUS;
    xBoundUpdate(&scan);
    xVec3 dir = ball->vel;
    const float len = xVec3Length(&dir);
    // A still ball passes a zero direction to the enemy check.
    dir = len > 0.0f ? dir * (1.0f / len) : xVec3{};
    xGridCheckPosition(&npcs_grid, &scan.sph.center, &scan.qcd, CheckNMEAgainstBubbleBowl, &dir);

    // gBowlButton latches the press, so one press kills the ball once. zEntPlayerBowlUpdate clears
    // the latch when X is released.
    if (gBowlButton == 0 && sStartBubbleBowlTimer == 0.0f && globals.player.controlOwner == 0 &&
        padPressed(XPAD_X)) {
        gBowlButton = 1;
        zEntEvent(&ball->ent.base, EVENT_KILL);
    }
}

} // namespace

void zEntPlayerBowlReleaseOnLostControl() {
    const zPlayerGlobals& p = globals.player;
    // Acts only when control is taken, health is 0, or the player is in goo.
    if (p.controlOwner == 0 && zEntPlayerHealth() != 0 && in_goo == 0)
        return;
    xEntBoulder* ball = zEntPlayerGetBBowl();
    if (ball == nullptr || ball->ent.update == nullptr)
        return;
    zEntEvent(p.ent != nullptr ? &p.ent->base : nullptr, &ball->ent.base, EVENT_KILL);
    zEntPlayerFX::SuperMachoBowlLightning::RemoveAll();
}

// Steps run in a fixed order: wind-up, ball, button release, bowl blast, lightning targets, throw
// blast.
void zEntPlayerBowlUpdate(xEnt* ent, xScene*, float dt) {
    windUp(ent, dt);
    xEntBoulder* ball = zEntPlayerGetBBowl();
    rollingBall(ball);
    if (gBowlButton != 0 && globals.player.controlOwner == 0 && padReleased(XPAD_X))
        gBowlButton = 0;

    // The bowl blast follows the ball and grows only while a ball exists. Starting from a ball
    // radius of 1, it is tested for 0.3 s before it reaches BLAST_END and stops.
    if (sBowlBlastRadius > 0.0f && ball != nullptr) {
        sBowlBlastRadius += BLAST_GROWTH * dt;
        attackSphere(modelPos(&ball->ent), sBowlBlastRadius, ATTACK_BOWL);
        if (sBowlBlastRadius >= BLAST_END)
            sBowlBlastRadius = 0.0f;
    }
    zEntPlayerBowlTargetUpdate(dt);
    if (sThrowBlastRadius > 0.0f) {
        sThrowBlastRadius += BLAST_GROWTH * dt;
        attackSphere(sThrowBlastPosition, sThrowBlastRadius, ATTACK_THROW);
        if (sThrowBlastRadius >= BLAST_END)
            sThrowBlastRadius = 0.0f;
    }
}

void zEntPlayerBowlTargetUpdate(float dt) {
    xEntBoulder* ball = zEntPlayerGetBBowl();
    zEntPlayerBowlTarget* rec = sBowlTargetTail;
    // The list holds at most its pool; a damaged chain cannot keep the walk going.
    for (int32_t n = 0; rec != nullptr && n < BOWL_TARGET_COUNT; n++) {
        // The next record is read first, because releasing a record clears its links.
        zEntPlayerBowlTarget* next = rec->newer;
        if (rec->target == nullptr) {
            rec = next;
            continue;
        }
        // A timer clamped to 0 this frame is released with a strike on the next frame's walk.
        if (rec->time <= 0.0f) {
            releaseTarget(rec, true);
        } else {
            rec->time -= dt;
            if (rec->time < 0.0f)
                rec->time = 0.0f;
            xEnt* t = rec->target;
            if (ball != nullptr) {
                const xVec3 from = modelPos(&ball->ent);
                // Lightning runs from the ball to an enemy's bound centre, or to the model
                // position of any other target.
                const xVec3 to =
                    t->base.baseType == BASE_TYPE_ENEMY ? t->bound.sph.center : modelPos(t);
                zLightningModifyEndpoints(rec->lightning, &from, &to);
            }
            // A target whose flags fail this test is released without a strike.
            if ((t->flags & 0x85) != 0x01)
                releaseTarget(rec, false);
        }
        rec = next;
    }
    // The lightning effect updates only for an upgraded bowl with a ball.
    if (upgraded() && ball != nullptr)
        zEntPlayerFX::SuperMachoBowlLightning::Update(dt);
}

void zEntPlayerBowlTargetSceneExit() {
    // Records are wiped without striking targets or killing lightning.
    for (zEntPlayerBowlTarget& rec : zEntPlayerBowlTargetPool)
        rec = zEntPlayerBowlTarget{};
    sBowlTargetHead = sBowlTargetTail = nullptr;
    sNumActiveBowlTargets = 0;
}

void zEntPlayerBowlTargetRemoveAll() {
    zEntPlayerBowlTarget* rec = sBowlTargetTail;
    for (int32_t n = 0; rec != nullptr && n < BOWL_TARGET_COUNT; n++) {
        zEntPlayerBowlTarget* next = rec->newer;
        // Every remaining target is struck. releaseTarget lowers the count for each one.
        if (rec->target != nullptr)
            releaseTarget(rec, true);
        rec = next;
    }
    sBowlTargetHead = sBowlTargetTail = nullptr;
    // The explosion timer is armed at 1 s only if no explosion is already running.
    if (zEntPlayerFX::SuperMachoBowlLightning::Exploding == 0) {
        zEntPlayerFX::SuperMachoBowlLightning::Exploding = 1;
        zEntPlayerFX::SuperMachoBowlLightning::TimeLeftForExplosion = 1.0f;
    }
}

void zEntPlayerExplodeBowl() {
    xEntBoulder* ball = zEntPlayerGetBBowl();
    // Only one bowl blast runs at a time: a nonzero radius blocks a new one. The blast starts from
    // the ball's radius.
    if (ball == nullptr || !upgraded() || sBowlBlastRadius != 0.0f)
        return;
    sBowlBlastRadius = ball->ent.bound.sph.r;
    const xVec3 p =
        ball->ent.frame != nullptr ? ball->ent.frame->transform.pos : modelPos(&ball->ent);
    for (const xFXRing& r : zEntPlayerFX::GauntletExplosion::FXExplodeRing)
        xFXRingCreate(&p, &r);
    // Sparking keeps the explosion emit from repeating.
    if (zEntPlayerFX::GauntletExplosion::Sparking == 0) {
        zExplosion::emit(4, p);
        zEntPlayerFX::GauntletExplosion::Sparking = 1;
    }
    xScreenWarp::emit(p, 4.0f, 1.0f, 3, 1.0f, 1.0f, 0);
    // A second explosion sound waits until the first ends.
    if (!xSndMgrIsPlaying(sBowlExplodeSnd))
        playAt("VQ_BOWL_EXPLODE_GRP", p, &sBowlExplodeSnd);
}

void zEntPlayerExplodeHammerThrow(xVec3* pos) {
    if (pos == nullptr)
        return;
    // The throw blast starts at radius 1 at the given spot.
    sThrowBlastRadius = 1.0f;
    sThrowBlastPosition = *pos;
    if (zNMEHazard* haz = HAZ_Acquire()) {
        // A hazard that fails to configure is given back instead of started.
        if (haz->ConfigHelper(71) == 0)
            haz->Discard();
        else
            haz->Start(pos, -1.0f);
    }
    if (zEntPlayerFX::HammerThrow::Blur != 0) {
        zEntPlayerFX::HammerThrow::SetBlur(false);
        zEntPlayerFX::HammerThrow::ThrownObject = nullptr;
    }
    playAt("TFRUIT_SPLODE_GRP", *pos);
}

void zEntPlayerExplodeGauntlet() {
    if (sGauntletHaz == nullptr)
        return;
    if (sGauntletHaz->typdata.gauntlet.flags == 0)
        sGauntletHaz->remaining = 0.0f;
    const xVec3 p = sGauntletHaz->pos;
    // The explosion and rings are emitted only while Exploding is still 0. Exploding is set at the
    // end of this function.
    if (zEntPlayerFX::GauntletExplosion::Exploding == 0) {
        zExplosion::emit(3, p);
        for (const xFXRing& r : zEntPlayerFX::GauntletExplosion::FXExplodeRing)
            xFXRingCreate(&p, &r);
    }
    if (xBase* rumble = zSceneFindObject(xStrHash("RUMBLE_BUBBLE_BASH_SUPER"))) {
        // The rumble's first parameter is the active pad index.
        const float param[4] = {static_cast<float>(globals.currentActivePad), 0.0f, 0.0f, 0.0f};
        zEntEvent(nullptr, 0, rumble, EVENT_START_RUMBLE, param, xParamWidget::none(), 0,
                  FORCE_EVENT_ALWAYS);
    }
    playAt("VQ_BASH2_SPLODE", p);
    zEntPlayerFX::GauntletExplosion::Exploding = 1;
}

void zEntPlayerBowlBoulderHooks(xEntBoulderGameHooks& hooks) {
    hooks.bowlBall = zEntPlayerGetBBowl;
    hooks.setBowlSlot = [](int32_t slot, xEntBoulder* ball) {
        // Slots other than 0 and 1 are ignored.
        if (slot == 0 || slot == 1)
            globals.player.bubbleBowlBall[slot] = ball;
    };
    hooks.bowlBlastRadius = [] { return sBowlBlastRadius; };
    // Where the ball leaves the player and how fast, along the player's sideways, up and
    // facing rows (the throw's strength multiplies the speed).
    hooks.bowlLaunchTuning = [](xVec3* offset, xVec3* velocity) {
        const zGlobalSettings& g = globals.player.g;
        *offset = {g.BubbleBowlLaunchPosLeft, g.BubbleBowlLaunchPosUp, g.BubbleBowlLaunchPosAt};
        *velocity = {g.BubbleBowlLaunchVelLeft, g.BubbleBowlLaunchVelUp,
                     g.BubbleBowlLaunchVelAt};
    };
    // Targets are removed first, which strikes them and starts the lightning explosion, and then
    // the bowl blast starts.
    hooks.bowlExplode = [] {
        zEntPlayerBowlTargetRemoveAll();
        zEntPlayerExplodeBowl();
    };
}

void zEntPlayerGauntletBlastRadius(float r) {
    sGauntletBlastRadius = r;
}
