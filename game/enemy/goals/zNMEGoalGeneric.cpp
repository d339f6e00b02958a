/*
 * Implements the shared robot goals: idle, dead and limbo, waiting, fidget, and two developer
 * goals, plus helpers that reach a robot's nav net and move speed. Enter, Resume and Process set
 * up the robot (speed, collision, animation) and then call the zNMEGoalCommon version; Suspend and
 * Exit only undo changes and return 0. Dead hides the robot and saves its extra flags in
 * DeadEnter, and DeadExit puts them back, so the two must come in pairs. Limbo is a dead goal with
 * mode 0 that swallows its mail. Waiting's timer carries over between entries through
 * NME_LOOP_KEEP_COUNT.
 */
#include "game/enemy/goals/zNMEGoalGeneric.h"

#include "game/enemy/zNMEMsg.h"

#include "core/anim/xAnim.h"
#include "core/behave/xBehaviour.h"
#include "core/entity/xEnt.h"
#include "core/math/xMath.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "game/enemy/zNMENavNet.h"
#include "game/enemy/zNMEStandard.h"
#include "game/entity/zMovePoint.h"
#include "game/event/zEvent.h"

#include <cmath>

namespace {

constexpr uint32_t kEventDeath = 36;
constexpr uint32_t kEventRespawn = 50;
constexpr uint32_t kEventActiveOn = 472;
constexpr uint32_t kEventActiveOff = 473;
constexpr int32_t kMailEvent = 1;
constexpr int32_t kMailRespawn = 2;
constexpr int32_t kMailDamage = 3;
// Model flags cleared while dead and set again by DeadExit.
constexpr uint16_t kModelEvalFlags = 0x2 | 0x4;
// Animation state flags that the anim viewer swaps to force a looping state.
constexpr uint32_t kStateLoop = 0x10;
constexpr uint32_t kStateOnce = 0x20;

// r lies in [0, 1), so v is scaled by a factor in [0.875, 1.125); jitter(10) gives a value between
// 8.75 and just under 11.25.
float jitter(float v) {
    const float r = static_cast<float>(xrand_GenRandInt32()) * (1.0f / 4294967296.0f);
    return v * (1.0f + 0.25f * (r - 0.5f));
}

// Idle's advance: a path whose next point is null moves on.
void advanceIfStuck(zNMECommon* nme) {
    zNMENavNet* nav = NMEGoal_Nav(nme);
    if (nav != nullptr && nav->next == nullptr)
        nav->MvptCycle();
}

// Null when the robot has no model or no animation player, so callers skip the table lookup.
xAnimTable* tableOf(zNMECommon* nme) {
    if (nme->ent.model == nullptr || nme->ent.model->Anim == nullptr)
        return nullptr;
    return nme->ent.model->Anim->Table;
}

// An id of 0 means no state was saved; otherwise the saved flags are written back to the state
// with that id in the current table.
void restoreStateFlags(zNMECommon* nme, uint32_t id, uint32_t flags) {
    if (id == 0 || nme == nullptr)
        return;
    if (xAnimTable* table = tableOf(nme))
        if (xAnimState* st = xAnimTableGetStateID(table, id))
            st->Flags = flags;
}

} // namespace

zNMENavNet* NMEGoal_Nav(zNMECommon* nme) {
    return nme != nullptr ? static_cast<zNMENavNet*>(nme->Gimme_NavNet()) : nullptr;
}

// Only zNMEStandard robots carry a move speed; for any other robot the call does nothing and
// NMEGoal_Speed returns 0.
void NMEGoal_SetSpeed(zNMECommon* nme, float speed) {
    if (auto* robot = dynamic_cast<zNMEStandard*>(nme))
        robot->spd_move = speed;
}

float NMEGoal_Speed(zNMECommon* nme) {
    auto* robot = dynamic_cast<zNMEStandard*>(nme);
    return robot != nullptr ? robot->spd_move : 0.0f;
}

// ---- zNMEGoalIdle --------------------------------------------------------------------------

int32_t zNMEGoalIdle::Enter(float dt, void* data) {
    zNMECommon* nme = NME();
    advanceIfStuck(nme);
    NMEGoal_SetSpeed(nme, 0.0f);
    return zNMEGoalCommon::Enter(dt, data);
}

int32_t zNMEGoalIdle::Resume(float dt, void* data) {
    advanceIfStuck(NME());
    return zNMEGoalCommon::Resume(dt, data);
}

int32_t zNMEGoalIdle::Process(en_trantype* kind, float dt, void* data) {
    zNMECommon* nme = NME();
    // A next path point pushes patrol; a current point with a positive wait and a positive wander
    // radius pushes wander; otherwise the robot stays idle.
    if (const zNMENavNet* nav = NMEGoal_Nav(nme)) {
        if (nav->next != nullptr) {
            *kind = GOAL_TRAN_PUSH;
            return NME_GOAL_PATROL;
        }
        if (nav->current != nullptr && zMovePointAssetWait(nav->current) > 0.0f &&
            zMovePointWanderRadius(nav->current) > 0.0f) {
            *kind = GOAL_TRAN_PUSH;
            return NME_GOAL_WANDER;
        }
    }
    if (nme != nullptr) {
        int32_t spot = 0;
        // Entry takes precedence over resume; with neither step flag set, spot stays 0 and no
        // animation is started, as when AnimPick returns 0.
        if (flg_info & NME_GOAL_STEP_ENTERED)
            spot = NME_GSPOT_START;
        else if (flg_info & NME_GOAL_STEP_RESUMED)
            spot = NME_GSPOT_RESUME;
        if (spot != 0)
            if (const uint32_t pick = nme->AnimPick(GetID(), static_cast<en_npcgspot>(spot), this))
                nme->AnimStart(pick, 0);
    }
    return zNMEGoalCommon::Process(kind, dt, data);
}

int32_t zNMEGoalIdle::Suspend(float, void*) {
    NMEGoal_RestoreCollision(NME());
    return 0;
}

int32_t zNMEGoalIdle::Exit(float, void*) {
    NMEGoal_RestoreCollision(NME());
    return 0;
}

// ---- zNMEGoalDead and zNMEGoalLimbo --------------------------------------------------------

void zNMEGoalDead::DeadEnter(zNMECommon* nme) {
    xEnt& ent = nme->ent;
    // Saved before the flags are zeroed so DeadExit can restore them; collision masks are not
    // saved but are rebuilt by NMEGoal_RestoreCollision.
    savedEntWord = ent.extraFlags;
    xEntHide(&ent);
    ent.extraFlags = 0;
    ent.physFlags = 0;
    nme->colChk = 0;
    nme->colPen = 0;
    ent.collCheckMask = 0;
    ent.collPenMask = 0;
    if (ent.model != nullptr) {
        xAnimPlay* play = ent.model->Anim;
        // Puts the first single back to the table's first state at time 0.
        if (play != nullptr && play->Table != nullptr && play->NumSingle > 0)
            xAnimPlaySetState(&play->Single[0], play->Table->StateList, 0.0f);
        ent.model->Flags &= static_cast<uint16_t>(~kModelEvalFlags);
    }
    // Bit 0x01 is cleared again in DeadExit.
    nme->flg_modelEval |= 0x01;

    zNMECommon* spawner = nme->spawner;
    // Mode 1 sends only notice 1 to the spawner; modes 2, 4 and 5 send both notices and the death
    // event, and only 4 and 5 give the reward. Mode then becomes 5, so a later DeadEnter with no
    // new mode sends the event and reward again.
    switch (mode) {
    case 1:
        if (spawner != nullptr)
            spawner->DuploNotice(1, nme);
        break;
    case 2:
    case 4:
    case 5:
        if (spawner != nullptr) {
            spawner->DuploNotice(0, nme);
            spawner->DuploNotice(1, nme);
        }
        zEntEvent(&ent.base, 0, &ent.base, kEventDeath, nullptr, xParamWidget{}, 0,
                  FORCE_EVENT_ALWAYS);
        if (mode != 2)
            nme->GiveReward();
        break;
    default:
        break;
    }
    mode = 5;
}

void zNMEGoalDead::DeadExit(zNMECommon* nme) {
    xEnt& ent = nme->ent;
    xEntShow(&ent);
    NMEGoal_RestoreCollision(nme);
    ent.extraFlags = savedEntWord;
    if (ent.model != nullptr)
        ent.model->Flags |= kModelEvalFlags;
    nme->flg_modelEval &= static_cast<uint8_t>(~0x01);
}

int32_t zNMEGoalDead::Enter(float dt, void* data) {
    if (zNMECommon* nme = NME())
        DeadEnter(nme);
    return zNMEGoalCommon::Enter(dt, data);
}

int32_t zNMEGoalDead::Exit(float, void*) {
    if (zNMECommon* nme = NME())
        DeadExit(nme);
    return 0;
}

int32_t zNMEGoalLimbo::Enter(float dt, void* data) {
    // Mode 0 makes DeadEnter send no notice, event or reward.
    mode = 0;
    return zNMEGoalDead::Enter(dt, data);
}

int32_t zNMEGoalLimbo::GoalHandleMail(NMEMsg* mail) {
    if (mail == nullptr)
        return 0;
    // Mail without system-event data uses event 0, which matches none of the events below.
    const uint32_t event = mail->dataKind == NME_DATA_SYSEVENT ? mail->data.sysevent.event : 0u;
    return HandleMailOf(mail->kind, event);
}

int32_t zNMEGoalLimbo::HandleMailOf(int32_t kind, uint32_t event) {
    // Respawn and damage mail are swallowed; active-on also switches the psyche to its safe goal;
    // active-off and respawn events are swallowed; any other mail returns 0 so it is handled
    // elsewhere.
    if (kind == kMailRespawn || kind == kMailDamage)
        return 1;
    if (kind != kMailEvent)
        return 0;
    if (event == kEventActiveOn) {
        if (xPsyche* psy = GetPsyche())
            psy->GoalSet(psy->gid_safegoal, 1);
        return 1;
    }
    return event == kEventActiveOff || event == kEventRespawn ? 1 : 0;
}

// ---- zNMEGoalWaiting -----------------------------------------------------------------------

int32_t zNMEGoalWaiting::Enter(float dt, void* data) {
    zNMECommon* nme = NME();
    // Without the keep flag the timer is rerolled: a path wait above 0.75 is jittered (2 gives
    // 1.75 to 2.25), otherwise 10 is jittered. Either way the timer is then at least 0.75.
    if ((options & NME_LOOP_KEEP_COUNT) == 0) {
        // A waiting enemy without a path waits the default time.
        const zNMENavNet* nav = NMEGoal_Nav(nme);
        const float wait =
            nav != nullptr && nav->current != nullptr ? zMovePointAssetWait(nav->current) : 0.0f;
        tmr_wait = wait > 0.75f ? jitter(wait) : jitter(10.0f);
    }
    options = 0;
    if (tmr_wait < 0.75f)
        tmr_wait = 0.75f;
    if (nme != nullptr) {
        nme->colChk = 0;
        nme->colPen = 0;
        // Clears the low four physics flag bits while waiting.
        nme->ent.physFlags &= 0xF0;
    }
    return zNMEGoalCommon::Enter(dt, data);
}

int32_t zNMEGoalWaiting::Process(en_trantype* kind, float dt, void* data) {
    NMEGoal_SetSpeed(NME(), 0.0f);
    // While time remains, cnt_loop is 2 and the keep flag is set so a re-entry keeps the remaining
    // time; once the timer goes below 0, cnt_loop becomes -1. The timer never drops below -1.
    if (tmr_wait < 0.0f) {
        cnt_loop = -1;
    } else {
        cnt_loop = 2;
        options |= NME_LOOP_KEEP_COUNT;
    }
    tmr_wait -= dt;
    if (tmr_wait < -1.0f)
        tmr_wait = -1.0f;
    return zNMEGoalCommon::Process(kind, dt, data);
}

int32_t zNMEGoalWaiting::Resume(float dt, void* data) {
    // A resumed wait lasts at least 0.5 seconds when less than 0.15 remained.
    if (tmr_wait < 0.15f)
        tmr_wait = 0.5f;
    if (zNMECommon* nme = NME()) {
        nme->colChk = 0;
        nme->colPen = 0;
        nme->ent.physFlags &= 0xF0;
    }
    return zNMEGoalCommon::Resume(dt, data);
}

int32_t zNMEGoalWaiting::Exit(float, void*) {
    NMEGoal_RestoreCollision(NME());
    return 0;
}

// ---- zNMEGoalFidget ------------------------------------------------------------------------

int32_t zNMEGoalFidget::Enter(float dt, void* data) {
    NMEGoal_SetSpeed(NME(), 0.0f);
    return zNMEGoalPushAnim::Enter(dt, data);
}

int32_t zNMEGoalFidget::Exit(float, void*) {
    NMEGoal_RestoreCollision(NME());
    flg_push = 0;
    return 0;
}

// ---- The developer goals -------------------------------------------------------------------

int32_t zNMEGoalDEVAnimView::Enter(float dt, void* data) {
    zNMECommon* nme = NME();
    // Undoes any state still changed by an earlier entry, then saves the current state's id and
    // flags, makes it loop instead of playing once, and restarts it.
    restoreStateFlags(nme, savedStateID, savedStateFlags);
    savedStateFlags = 0;
    savedStateID = 0;
    if (nme != nullptr) {
        xAnimSingle* s = nme->AnimCurSingle();
        if (s != nullptr && s->State != nullptr) {
            xAnimState* st = s->State;
            savedStateFlags = st->Flags;
            savedStateID = st->ID;
            st->Flags = (st->Flags & ~kStateOnce) | kStateLoop;
            anid = nme->AnimStart(st->ID, 1);
        }
        if (nme->ent.model != nullptr && nme->ent.model->Mat != nullptr) {
            const xVec3& at = nme->ent.model->Mat->at;
            // Heading is taken from the model's forward vector as atan2(x, z).
            heading = xAngleClampFast(std::atan2(at.x, at.z));
        }
    }
    return zNMEGoalCommon::Enter(dt, data);
}

int32_t zNMEGoalDEVAnimView::Process(en_trantype* kind, float dt, void* data) {
    NMEGoal_SetSpeed(NME(), 0.0f);
    return zNMEGoalCommon::Process(kind, dt, data);
}

int32_t zNMEGoalDEVAnimView::Exit(float, void*) {
    restoreStateFlags(NME(), savedStateID, savedStateFlags);
    savedStateFlags = 0;
    savedStateID = 0;
    return 0;
}

int32_t zNMEGoalDEVHero::Process(en_trantype* kind, float dt, void* data) {
    if (zNMECommon* nme = NME()) {
        NMEGoal_SetSpeed(nme, 0.0f);
        // Keeps the robot still and turns it toward g_Z3 at a rate of xPI.
        nme->MatQRotTowards(dt, &g_Z3, xPI);
    }
    return zNMEGoalCommon::Process(kind, dt, data);
}
