/*
 * Runs a reduced per-frame player update and settles contacts with small enemies.
 * zEntPlayer_MinimalUpdate takes the body through the entity pipeline: physics, a move step with
 * the pad swapped for dont_move, the ride update, a slope press, collision, then the floor,
 * damage, drive, jump and velocity updates. Helpers apply the bowling and gauntlet blast bounds,
 * press buttons underfoot and detect goo. stateList hashes animation names on first use, so the
 * player's current animation can spare him some critter knock-backs. Ridden tikis without a frame
 * borrow a stack frame for the drive update only.
 */
#include "game/player/zEntPlayerMinimal.h"

#include "core/anim/xAnim.h"
#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"
#include "core/entity/xEntBoulder.h"
#include "core/entity/xEntDrive.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMEHazard.h"
#include "game/entity/zEntButton.h"
#include "game/entity/zEntPickup.h"
#include "game/event/zEvent.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerAttack.h"
#include "game/player/zEntPlayerBowl.h"
#include "game/player/zEntPlayerCollision.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/player/zEntPlayerFX.h"
#include "game/player/zEntPlayerFloor.h"
#include "game/player/zEntPlayerMove.h"
#include "game/player/zEntPlayerOOBState.h"
#include "game/player/zEntPlayerPhysics.h"
#include "game/player/zEntPlayerRide.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "game/zGoo.h"

#include <cmath>

namespace {

constexpr uint8_t BASE_TYPE_BUTTON = 0x18;
constexpr uint8_t BASE_TYPE_ENEMY = 0x2B;
constexpr uint32_t EVENT_BUTTON_PRESS = 55;
constexpr uint32_t BUTTON_STAND = 0x400;
constexpr uint32_t BUTTON_MODE_INSIDE_BOX = 4;
constexpr uint32_t ONELINER_BUTTON = 15;
constexpr float ONELINER_BUTTON_DELAY = 0.2f;
constexpr float SLOPE_PRESS_SPEED = 0.5f;
constexpr float BOWL_BLAST_GROWTH = 10.0f;
constexpr float BOWL_BLAST_MAX = 4.0f;
constexpr uint32_t GOAL_POUNCE = 0x4E474507;
constexpr float POUNCE_DOWN = 0.86f;
constexpr float POUNCE_TIME = 0.35f;
constexpr float STAND_ON_DOWN = 0.65f;
constexpr float PUSH_OFF_SPEED = 3.0f;
constexpr uint32_t STATE_IDLE = 0x1;
constexpr uint32_t STATE_MOVE_KIND = 0x1E;

// Falls back in order: model matrix, then entity frame, then the bound's sphere centre.
xVec3 modelPos(const xEnt* ent) {
    if (ent->model != nullptr && ent->model->Mat != nullptr)
        return ent->model->Mat->pos;
    if (ent->frame != nullptr)
        return ent->frame->transform.pos;
    return ent->bound.sph.center;
}

// Zero-initialises the rest of the bound, so only the type and the sphere fields carry values.
xBound sphereAt(const xVec3& c, float r) {
    xBound b = {};
    b.type = XBOUND_TYPE_SPHERE;
    b.sph.center = c;
    b.sph.r = r;
    return b;
}

// The state of the player model's first single; null without one.
const xAnimState* playerState(const xEnt* ent) {
    const xModelInstance* m = ent->model;
    if (m == nullptr || m->Anim == nullptr || m->Anim->Single == nullptr || m->Anim->NumSingle == 0)
        return nullptr;
    return m->Anim->Single[0].State;
}

// Name hashes of the animation states some critters respect, built on first use.
struct stateList {
    const char* const* names;
    int32_t count;
    uint32_t hashes[6];
    bool built;

    // Hashes are built on the first call only, from the fixed name array; count must not exceed 6,
    // the size of hashes.
    bool has(const xAnimState* st) {
        if (!built) {
            for (int32_t i = 0; i < count; i++)
                hashes[i] = xStrHash(names[i]);
            built = true;
        }
        // This check comes after the build, so the table is ready even when the first call has no
        // state.
        if (st == nullptr || st->Name == nullptr)
            return false;
        const uint32_t h = xStrHash(st->Name);
        for (int32_t i = 0; i < count; i++)
            if (hashes[i] == h)
                return true;
        return false;
    }
};

const char* const sBounceNames[] = {"BBounceStrike01", "BBounceAttack01", "BbounceStart01"};
const char* const sStunNames[] = {"StunJump",   "StunJump02", "StunFall",
                                  "StunFall02", "StunLand",   "StunLand02"};
const char* const sCartwheelNames[] = {"Cartwheel01", "CartwheelEnd01"};
// Each count matches its array above: 3, 6 and 2 names.
stateList sBounceStates = {sBounceNames, 3, {}, false};
stateList sStunStates = {sStunNames, 6, {}, false};
stateList sCartwheelStates = {sCartwheelNames, 2, {}, false};

void knockBack(xEnt* enemy) {
    xVec3 from = modelPos(enemy);
    // Passes the enemy's model position as the source of the knock-back.
    zEntPlayer_DamageNPCKnockBack(&enemy->base, 1, &from, ePlayerNMEDamage_AwayFromSource);
}

// Ridden tikis move without a frame of their own: for the drive update each gets one
// holding its model matrix, for this call only.
struct tempFrame {
    xEnt* ent;
    xEntFrame frame;
};

// Qualifies only an enemy in the tiki type range that has no frame but has a model matrix to copy
// into one.
bool frameless(const xEnt* e) {
    if (e == nullptr || e->base.baseType != BASE_TYPE_ENEMY || e->frame != nullptr ||
        e->model == nullptr || e->model->Mat == nullptr)
        return false;
    const int32_t kind = zNMECommonFromEnt(const_cast<xEnt*>(e))->typeId;
    return kind >= NPC_TYPE_FIRST_TIKI && kind <= NPC_TYPE_LAST_TIKI;
}

void blasts(xEnt* ent, xScene* scene, float dt) {
    // A positive radius means a bowl blast is running. It grows 10 units per second and returns to
    // 0 at the 4 cap, ending the blast; from 0.1 that takes about 0.39 s. Without a ball the
    // radius stays where it is.
    if (sBowlBlastRadius > 0.0f) {
        xEntBoulder* ball = zEntPlayerGetBBowl();
        if (ball != nullptr) {
            sBowlBlastRadius += BOWL_BLAST_GROWTH * dt;
            xBound b = sphereAt(modelPos(&ball->ent), sBowlBlastRadius);
            AttackBoundCollide(ent, static_cast<zScene*>(scene), &b, PLYRATAK_BOWL);
            if (sBowlBlastRadius >= BOWL_BLAST_MAX)
                sBowlBlastRadius = 0.0f;
        }
    }
    zEntPlayerBowlTargetUpdate(dt);
    // The gauntlet blast uses the hazard's model position when it has one, else its pos. The
    // explosion effect starts only when none is already playing.
    if (sGauntletBlastRadius != 0.0f && sGauntletHaz != nullptr) {
        xVec3 at = sGauntletHaz->model != nullptr && sGauntletHaz->model->Mat != nullptr
                       ? sGauntletHaz->model->Mat->pos
                       : sGauntletHaz->pos;
        xBound b = sphereAt(at, sGauntletBlastRadius);
        AttackBoundCollide(ent, static_cast<zScene*>(scene), &b, PLYRATAK_BASH);
        if (!zEntPlayerFX::GauntletExplosion::Exploding)
            zEntPlayerFX::GauntletExplosion::Explode(at);
    }
}

// A button the player stands on: pressed when it is up, held when it is down.
void standOnButton(xEnt* ent) {
    const xEntCollis* c = ent->collis;
    // Only collision slot 0 is examined, the same slot the rotation matching reads as the floor.
    if (c == nullptr || (c->colls[0].flags & XCOLLIS_HIT) == 0)
        return;
    xEnt* hit = c->colls[0].optr;
    if (hit == nullptr || hit->base.baseType != BASE_TYPE_BUTTON ||
        hit->base.kind != &zEntButtonKind)
        return;
    _zEntButton* button = reinterpret_cast<_zEntButton*>(hit);
    if ((button->pressMask & BUTTON_STAND) == 0)
        return;
    // In the inside-box mode, the player's position is taken into the button's model space and
    // flattened to y = 0, so only the horizontal footprint decides.
    if (button->pressMode == BUTTON_MODE_INSIDE_BOX) {
        if (hit->model == nullptr || hit->model->Mat == nullptr)
            return;
        const xMat4x3& m = *hit->model->Mat;
        const xVec3 d = modelPos(ent) - m.pos;
        xVec3 local;
        xMat3x3Tolocal(&local, &m, &d);
        local.y = 0.0f;
        if (!xPointInBox(&hit->bound.box.box, &local))
            return;
    }
    // States 1 and 3 count as already down: the button is only marked as held, and neither the
    // event nor the sound repeats.
    const bool pressed = button->state == 1 || button->state == 3;
    if (pressed) {
        button->heldByPlayer = 1;
        return;
    }
    zEntEvent(nullptr, 0, &hit->base, EVENT_BUTTON_PRESS, nullptr, xParamWidget::none(), 0,
              FORCE_EVENT_IF_ENABLED);
    const xVec3 at = modelPos(hit);
    xSndMgrPlay(xSndMgrGetSoundGroup(xStrHash("Button_press")), 0, &at, nullptr, nullptr, nullptr,
                nullptr);
    // When both low bits of a random number are set (one time in four on average), a one-liner
    // follows 0.2 s later. This needs a player index of 0..3 and a list holding more than 15
    // entries.
    if ((xrand_GenRandInt32() & 0x3) == 0x3 && gCurrentPlayer >= 0 && gCurrentPlayer < 4) {
        zStreamedSoundList& lines = sPlayerOneLiners[gCurrentPlayer];
        if (lines.sounds != nullptr && lines.count > ONELINER_BUTTON)
            lines.sounds[ONELINER_BUTTON].PlaySoundDelayed(ONELINER_BUTTON_DELAY);
    }
}

bool onGoo(const xEnt* ent) {
    const xEntCollis* c = ent->collis;
    if (c == nullptr || (c->colls[0].flags & XCOLLIS_HIT) == 0 || c->colls[0].optr == nullptr)
        return false;
    float depth = 0.0f;
    // Only whether the object in slot 0 is goo decides the result.
    return zGooIs(c->colls[0].optr, depth, 0) != 0;
}

} // namespace

void dont_move(xEnt* ent, xScene*, float dt, xEntFrame*) {
    // Zero stick input still runs the whole controller, so turning, the slide, root motion and
    // walk-to targets keep working while the pad is ignored.
    PlayerAbsControl(ent, 0.0f, 0.0f, dt);
}

int32_t zEntPlayer_MinimalUpdate(xEnt* ent, xScene* scene, float dt, xVec3& driveMotion) {
    // Cleared first, so every early return reports no ride motion.
    driveMotion = {0.0f, 0.0f, 0.0f};
    if (ent == nullptr || ent->frame == nullptr)
        return 0;
    zPlayerGlobals& p = globals.player;
    // When the out-of-bounds rescue holds the player this frame, nothing else updates and 1 is
    // returned.
    if (oob_state::update(scene, dt))
        return 1;

    blasts(ent, scene, dt);
    zEntPickup_CheckAllPickupsAgainstPlayer(scene, dt);

    // Begin and end updates bracket the whole step; goo collisions are gathered between
    // zGooCollsBegin and zGooCollsEnd, around collision.
    xEntBeginUpdate(ent, scene, dt);
    zGooCollsBegin();
    // Position before physics; the slope press below measures the horizontal step from it.
    const xVec3 prev = ent->frame->transform.pos;
    xEntApplyPhysics(ent, scene, dt);
    // The entity's own move callback is swapped for dont_move for this one xEntMove and then
    // restored, so the pad is ignored without changing the entity for later frames.
    auto* keptMove = ent->move;
    ent->move = dont_move;
    xEntMove(ent, scene, dt);
    ent->move = keptMove;
    // req tells the slope press whether any motion was requested; p0 measures what the ride adds.
    const xVec3 req = ent->frame->positionDelta;
    const xVec3 p0 = ent->frame->transform.pos;

    tempFrame temps[2] = {};
    xEnt* riders[2] = {p.drive.driver, p.drive.odriver};
    for (int32_t i = 0; i < 2; i++) {
        // A second rider equal to the first is skipped, so one entity never gets two temporary
        // frames.
        if (!frameless(riders[i]) || (i == 1 && riders[1] == riders[0]))
            continue;
        temps[i].ent = riders[i];
        temps[i].frame.transform = *riders[i]->model->Mat;
        // Both transforms are set from the model matrix, so the borrowed frame starts consistent.
        temps[i].frame.prevTransform = temps[i].frame.transform;
        riders[i]->frame = &temps[i].frame;
    }
    xEntDriveUpdate(&p.drive, scene, dt, nullptr);
    // Whatever the drive update moved the player this frame counts as ride motion.
    driveMotion = ent->frame->transform.pos - p0;
    // The temporary frames live on this stack, so each borrowed frame pointer is cleared before
    // they go out of scope.
    for (int32_t i = 1; i >= 0; i--)
        if (temps[i].ent != nullptr)
            temps[i].ent->frame = nullptr;

    // Slope press: keeps a player on the ground going down a slope.
    xVec3& pos = ent->frame->transform.pos;
    // Applies only on the ground and while no fall-death timer runs. The player is pressed down
    // 0.5 per second, and further when the horizontal step since physics runs along the floor
    // normal's slope. Example: normal x 0.2 and a 0.05 step in x give m = 0.01 and an extra drop
    // of 0.1.
    if ((p.jumpState == 0 || p.jumpState == 1) && p.fallDeathTimer == 0.0f) {
        pos.y -= SLOPE_PRESS_SPEED * dt;
        const float m = p.floorNormal.x * (pos.x - prev.x) + p.floorNormal.z * (pos.z - prev.z);
        // The extra drop needs requested motion or a slick floor.
        if (m > 0.0f && (req.x != 0.0f || req.z != 0.0f || surfSlickRatio != 0.0f))
            pos.y -= std::sqrt(m);
    }

    // Collision runs after the slope press, so the press is resolved against the floor in the same
    // frame. Critter contact and boulder forces then read the fresh collision list.
    zEntPlayerCollide(ent, scene, dt);
    zEntPlayer_CheckCritterContact(ent, dt);
    xEntBoulder_ApplyForces(ent->collis);
    zGooCollsEnd();

    standOnButton(ent);
    // Goo is judged from this frame's collision, before the floor update runs.
    const int32_t result = onGoo(ent) ? 1 : 0;

    zEntPlayerFloorUpdate(ent, scene, dt);
    zEntPlayerSurfDamageUpdate(ent, scene, dt);
    zEntPlayerDriveUpdate(ent, scene, dt);
    zEntPlayerJumpUpdate(ent, scene, dt);
    zEntPlayerCollTrigger(ent, scene);
    zEntPlayerVelUpdate(ent, scene, dt);
    xEntEndUpdate(ent, scene, dt);

    // The damage timer counts down to 0 and stops there; critter contact is ignored while it is
    // above 0.
    if (p.damageTimer > 0.0f) {
        p.damageTimer -= dt;
        if (p.damageTimer < 0.0f)
            p.damageTimer = 0.0f;
    }
    return result;
}

void zEntPlayer_CheckCritterContact(xEnt* ent, float dt) {
    const zPlayerGlobals& p = globals.player;
    if (p.damageTimer > 0.0f || ent == nullptr || ent->collis == nullptr)
        return;
    xEntCollis& c = *ent->collis;
    const xAnimState* st = playerState(ent);
    // Only the slots from npc_start to npc_end hold enemy contacts, and slots past 17 are never
    // read.
    for (uint32_t i = c.npc_start; i < c.npc_end && i < 18; i++) {
        xCollis& coll = c.colls[i];
        xEnt* enemy = coll.optr;
        if (enemy == nullptr || enemy->base.baseType != BASE_TYPE_ENEMY)
            continue;
        zNMECommon* nme = zNMECommonFromEnt(enemy);
        const int32_t k = nme->typeId;
        // 1 when the contact heading points straight down, so the enemy lies directly below the
        // player.
        const float down = -coll.hdng.y; // hdng . (0, -1, 0)
        // Types 53 to 56 act on any contact, and the first one ends the scan. The second character
        // in a cartwheel avoids the knock-back and the message, but the scan still ends.
        if (k >= 53 && k <= 56) {
            if (!(gCurrentPlayer == 1 && sCartwheelStates.has(st))) {
                knockBack(enemy);
                zNMEMsg_SendMsg(NME_MSG_CRITTER_TOUCH, nme, -1.0f);
            }
            return;
        }
        if (k >= 76 && k <= 78) {
            // Types 76 to 78 act only when the contact points nearly straight down (down at least
            // 0.86), the enemy's active goal is GOAL_POUNCE, and its timer 0 has reached 0.35 s.
            // The first character bouncing and the second character stunned avoid the knock-back.
            // Other contacts with these types are passed over.
            if (down >= POUNCE_DOWN && nme->GIDOfActive() == GOAL_POUNCE &&
                nme->TimerGet(0) >= POUNCE_TIME) {
                const bool safe = (gCurrentPlayer == 0 && sBounceStates.has(st)) ||
                                  (gCurrentPlayer == 1 && sStunStates.has(st));
                if (!safe)
                    knockBack(enemy);
                return;
            }
            continue;
        }
        // Types 66 to 94 and 101 to 103 push an idle player standing on their top (down at least
        // 0.65) sideways off them at 3 units per second.
        if ((k >= 66 && k <= 94) || (k >= 101 && k <= 103)) {
            const uint32_t flags = st != nullptr ? st->UserFlags : 0;
            // Counts as idle when the state's move-kind bits are all clear or its idle bit is set;
            // with no state, flags are 0, so idle.
            const bool idle = (flags & STATE_MOVE_KIND) == 0 || (flags & STATE_IDLE) != 0;
            if (down < STAND_ON_DOWN || !idle || ent->frame == nullptr)
                continue;
            const xVec3 e = modelPos(enemy);
            const xVec3 me = modelPos(ent);
            xVec3 d = {me.x - e.x, 0.0f, me.z - e.z};
            // Directly above the enemy's centre there is no horizontal direction, so the model's
            // right axis, or world x without a model, is used instead.
            if (xVec3Dot(&d, &d) <= 0.00001f)
                d = ent->model != nullptr && ent->model->Mat != nullptr ? ent->model->Mat->right
                                                                        : xVec3{1.0f, 0.0f, 0.0f};
            xVec3Normalize(&d, &d);
            ent->frame->transform.pos += d * (PUSH_OFF_SPEED * dt);
            ent->frame->requestBits |= 0x1;
        }
    }
}
