/*
 * Implements the shared enemy-goal base. It finds the enemy that owns the goal and, when the
 * goal's animation flags ask, starts the owner's picked animation on enter or resume. After each
 * Process it clears the entered and resumed step flags, so a derived Process sees them only on its
 * first step after entering or resuming.
 */
#include "game/enemy/goals/zNMEGoalCommon.h"

#include "game/enemy/zNMECommon.h"
#include "game/npc/zNPC.h"

void zNMEGoalCommon::Clear() {
    options = 0;
    xGoal::Clear();
}

zNMECommon* zNMEGoalCommon::NME() const {
    // An owner that is null, or that has no enemy record, gives null, so every caller must check
    // the result.
    xBase* owner = xGoal::GetOwner();
    if (owner == nullptr || zNPC::enemyOf(owner) == nullptr)
        return nullptr;
    return static_cast<zNMECommon*>(zNPC::enemyOf(owner));
}

void zNMEGoalCommon::StartPicked(int32_t spot) {
    zNMECommon* nme = NME();
    if (nme == nullptr)
        return;
    const uint32_t pick = nme->AnimPick(GetID(), static_cast<en_npcgspot>(spot), this);
    if (pick != 0)
        anid = nme->AnimStart(pick, 0);
}

int32_t zNMEGoalCommon::Enter(float, void*) {
    flg_info |= NME_GOAL_STEP_ENTERED;
    if (flg_anim & NME_GOAL_ANIM_ENTER)
        StartPicked(NME_GSPOT_START);
    return 0;
}

int32_t zNMEGoalCommon::Resume(float, void*) {
    flg_info |= NME_GOAL_STEP_RESUMED;
    if (flg_anim & NME_GOAL_ANIM_RESUME)
        StartPicked(NME_GSPOT_RESUME);
    return 0;
}

int32_t zNMEGoalCommon::Process(en_trantype* kind, float dt, void* data) {
    const int32_t gid = Goal_Process(kind, dt, data);
    // The flags are cleared only after the callback has run, so the callback can still test them
    // on this step.
    flg_info &= static_cast<uint8_t>(~(NME_GOAL_STEP_ENTERED | NME_GOAL_STEP_RESUMED));
    return gid;
}
