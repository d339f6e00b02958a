/*
 * Runs the two animation-driven goal bases. On entry, a looping goal picks intro, loop and outro
 * ids from the owner unless told to keep them. It saves the loop state's table flags, forces that
 * state to loop, and starts the intro or the loop. Each Process walks intro, then loop passes,
 * then outro, and pops when GoalLoop_Process answers 1; Exit puts the saved flags back. A push
 * goal pops when its animation ends, after ignoring up to two animation changes if asked, and pops
 * at once after a Resume.
 */
#include "game/enemy/goals/zNMEGoalLoopAnim.h"

#include "core/anim/xAnim.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "game/enemy/zNMECommon.h"

namespace {

// Upper bound of cnt_loop on entry: a stored 20000 becomes 10000 and a negative count becomes 0.
constexpr int32_t kMaxLoops = 10000;
// Animation-state flag bits: Enter sets the loop bit and clears the once bit on the loop state, so
// the loop animation repeats for as long as the goal runs.
constexpr uint32_t kStateLoop = 0x10;
constexpr uint32_t kStateOnce = 0x20;

// The owner's animation table, or null when the model or its animation player is missing; every
// table lookup in this file goes through it.
xAnimTable* tableOf(zNMECommon* nme) {
    if (nme->ent.model == nullptr || nme->ent.model->Anim == nullptr)
        return nullptr;
    return nme->ent.model->Anim->Table;
}

} // namespace

uint32_t NMEGoal_CurAnim(zNMECommon* nme) {
    const xAnimSingle* s = nme != nullptr ? nme->AnimCurSingle() : nullptr;
    return s != nullptr && s->State != nullptr ? s->State->ID : 0;
}

// True when the current single's time plus dt reaches the duration the owner reports, e.g. time
// 0.9, dt 0.05, duration 0.95 gives true; with no single the time counts as 0.
bool NMEGoal_AnimEnds(zNMECommon* nme, float dt) {
    const xAnimSingle* s = nme != nullptr ? nme->AnimCurSingle() : nullptr;
    const float time = s != nullptr ? s->Time : 0.0f;
    return time + dt >= nme->AnimDuration(nullptr);
}

void NMEGoal_RestoreCollision(zNMECommon* nme) {
    if (nme == nullptr)
        return;
    nme->colChk = nme->ColChkFlags();
    nme->colPen = nme->ColPenFlags();
    nme->ent.collCheckMask = nme->ColChkByFlags();
    nme->ent.collPenMask = nme->ColPenByFlags();
    nme->ent.physFlags = nme->PhysicsFlags();
    nme->collisionMark = -1;
}

// ---- zNMEGoalLoopAnim ---------------------------------------------------------------------

void zNMEGoalLoopAnim::GoalLoop_Enter(zNMECommon* nme) {
    // Without the keep-count option the extra passes start at 0; a kept count is still clamped to
    // 0..10000.
    if ((options & NME_LOOP_KEEP_COUNT) == 0)
        cnt_loop = 0;
    cnt_loop = cnt_loop < 0 ? 0 : (cnt_loop > kMaxLoops ? kMaxLoops : cnt_loop);
    savedStateFlags = 0;
    savedStateID = 0;

    // Without keep-anims, the intro and outro flags are rebuilt from the three picks: a non-zero
    // intro pick sets INTRO and a non-zero outro pick sets OUTRO.
    if ((options & NME_LOOP_KEEP_ANIMS) == 0) {
        flg_loop &= ~(NME_LOOP_INTRO | NME_LOOP_OUTRO);
        anid_loop = nme->AnimPick(GetID(), NME_GSPOT_LOOP, this);
        anid_intro = nme->AnimPick(GetID(), NME_GSPOT_START, this);
        if (anid_intro != 0)
            flg_loop |= NME_LOOP_INTRO;
        anid_outro = nme->AnimPick(GetID(), NME_GSPOT_LOOPEND, this);
        if (anid_outro != 0)
            flg_loop |= NME_LOOP_OUTRO;
    }
    // An intro or outro equal to the loop id could not be told apart from the loop in
    // GoalLoop_Process, so it is dropped and its flag cleared; kept ids get the same check.
    if (anid_intro == anid_loop)
        anid_intro = 0;
    if (anid_outro == anid_loop)
        anid_outro = 0;
    if (anid_intro == 0)
        flg_loop &= ~NME_LOOP_INTRO;
    if (anid_outro == 0)
        flg_loop &= ~NME_LOOP_OUTRO;

    // The loop state's flags and id are saved before being forced to loop, so Exit restores
    // exactly that state; with no table or no such state nothing is saved and Exit restores
    // nothing.
    if (xAnimTable* table = tableOf(nme)) {
        if (xAnimState* st = xAnimTableGetStateID(table, anid_loop)) {
            savedStateFlags = st->Flags;
            savedStateID = st->ID;
            st->Flags = (st->Flags & ~kStateOnce) | kStateLoop;
        }
    }
    // The intro plays first if there is one; anid holds what AnimStart answered, or 0 when neither
    // id is set.
    const uint32_t first = anid_intro != 0 ? anid_intro : anid_loop;
    anid = first != 0 ? nme->AnimStart(first, 1) : 0;
    // Options count for this entry only, so the next entry picks fresh animations and a fresh
    // count unless a caller sets them again.
    options = 0;
}

int32_t zNMEGoalLoopAnim::Enter(float dt, void* data) {
    if (zNMECommon* nme = NME())
        GoalLoop_Enter(nme);
    return zNMEGoalCommon::Enter(dt, data);
}

// Answers 1 when done. While INTRO is set it only waits for the intro to end and then starts the
// loop. In the loop, each end of the animation uses one extra pass; at the last end it starts the
// outro if one is set, else it finishes. Example: cnt_loop 2 plays the loop three times before the
// outro.
int32_t zNMEGoalLoopAnim::GoalLoop_Process(zNMECommon* nme, float dt) {
    const uint32_t cur = NMEGoal_CurAnim(nme);
    if (flg_loop & NME_LOOP_INTRO) {
        if (cur != anid) {
            // The intro was replaced, by an automatic transition say.
            flg_loop &= ~NME_LOOP_INTRO;
            anid = cur;
        } else if (anid == anid_intro && NMEGoal_AnimEnds(nme, dt)) {
            nme->AnimStart(anid_loop, 0);
            anid = anid_loop;
            flg_loop &= ~NME_LOOP_INTRO;
        }
        return 0;
    }
    if (cur != 0 && cur == anid_loop) {
        if (cnt_loop > 0) {
            if (NMEGoal_AnimEnds(nme, dt))
                cnt_loop--;
            return 0;
        }
        if (!NMEGoal_AnimEnds(nme, dt))
            return 0;
        if (flg_loop & NME_LOOP_OUTRO) {
            // The outro becomes the current animation, so the next call takes the outro branch
            // below.
            anid = nme->AnimStart(anid_outro, 0);
            return 0;
        }
        return 1;
    }
    if (cur != 0 && cur == anid_outro && (flg_loop & NME_LOOP_OUTRO))
        return NMEGoal_AnimEnds(nme, dt) ? 1 : 0;
    // Any other current animation, or none, means the loop was replaced, so the goal ends.
    return 1;
}

int32_t zNMEGoalLoopAnim::Process(en_trantype* kind, float dt, void* data) {
    zNMECommon* nme = NME();
    if (nme != nullptr && GoalLoop_Process(nme, dt) != 0) {
        *kind = GOAL_TRAN_POP;
        return 1;
    }
    return zNMEGoalCommon::Process(kind, dt, data);
}

// Restores the flags only if Enter saved them, then forgets the saved pair, so a second Exit
// changes nothing.
int32_t zNMEGoalLoopAnim::Exit(float, void*) {
    zNMECommon* nme = NME();
    if (savedStateID != 0 && nme != nullptr)
        if (xAnimTable* table = tableOf(nme))
            if (xAnimState* st = xAnimTableGetStateID(table, savedStateID))
                st->Flags = savedStateFlags;
    savedStateFlags = 0;
    savedStateID = 0;
    return 0;
}

// ---- zNMEGoalPushAnim ---------------------------------------------------------------------

int32_t zNMEGoalPushAnim::Enter(float dt, void* data) {
    // Entry keeps only the keep bit and the two wait bits, which drops RESUMED from an earlier
    // run.
    flg_push &= NME_PUSH_KEEP | NME_PUSH_WAIT1 | NME_PUSH_WAIT2;
    return zNMEGoalCommon::Enter(dt, data);
}

int32_t zNMEGoalPushAnim::Resume(float dt, void* data) {
    // When a goal pushed on top returns, the next Process pops this one instead of waiting for the
    // animation.
    flg_push |= NME_PUSH_RESUMED;
    return zNMEGoalCommon::Resume(dt, data);
}

int32_t zNMEGoalPushAnim::Process(en_trantype* kind, float dt, void* data) {
    zNMECommon* nme = NME();
    if (flg_push & NME_PUSH_RESUMED) {
        *kind = GOAL_TRAN_POP;
        return 1;
    }
    // Each change of the current animation away from anid clears one wait bit, WAIT1 first. The
    // new id becomes anid, so the next change is measured from it. Only with both bits clear does
    // the animation's end pop the goal.
    if (flg_push & (NME_PUSH_WAIT1 | NME_PUSH_WAIT2)) {
        const uint32_t cur = NMEGoal_CurAnim(nme);
        if (cur != anid) {
            if (flg_push & NME_PUSH_WAIT1)
                flg_push &= ~NME_PUSH_WAIT1;
            else
                flg_push &= ~NME_PUSH_WAIT2;
            anid = cur;
        }
        return zNMEGoalCommon::Process(kind, dt, data);
    }
    if (NMEGoal_AnimEnds(nme, dt)) {
        *kind = GOAL_TRAN_POP;
        return 1;
    }
    return zNMEGoalCommon::Process(kind, dt, data);
}

int32_t zNMEGoalPushAnim::Exit(float, void*) {
    // Clears every flag, KEEP and the wait bits included.
    flg_push = 0;
    return 0;
}
