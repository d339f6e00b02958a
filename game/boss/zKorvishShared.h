// Small pieces both Korvish fights' goals use: the player as the goals see him, the
// animation clock, the goal transitions through the boss's role map, and the taunt rule.
#pragma once

#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/entity/xEnt.h"
#include "core/group/xGroup.h"
#include "core/model/xModel.h"
#include "core/util/xAssetView.h"
#include "game/enemy/zNMECommon.h"
#include "game/zGlobals.h"

#include <cstdint>

namespace KorvishShared {

// The player's model position, or null without a model.
inline const xVec3* PlayerPos() {
    const xEnt* p = globals.player.ent;
    if (p == nullptr || p->model == nullptr || p->model->Mat == nullptr)
        return nullptr;
    return &p->model->Mat->pos;
}

// The current character's health; 0 without one.
inline int32_t PlayerHealth() {
    const zPlayerGlobals& p = globals.player;
    return p.currentCharData != nullptr ? p.currentCharData->Health : 0;
}

inline float AnimTime(const zNMECommon* nme) {
    const xAnimSingle* s = nme->AnimCurSingle();
    return s != nullptr ? s->Time : 0.0f;
}

// Whether the current animation ends within dt.
inline bool AnimEnds(const zNMECommon* nme, float dt) {
    return AnimTime(nme) + dt >= nme->AnimDuration(nullptr);
}

// A goal's transition through the boss's role map.
inline int32_t Role(zNMEGoalCommon* g, int32_t r, en_trantype tran, en_trantype* kind) {
    int32_t id = r;
    en_trantype k = tran;
    if (zNMECommon* nme = g->NME())
        nme->GoalPick(g, id, k);
    *kind = k;
    g->flg_info &= static_cast<uint8_t>(~(NME_GOAL_STEP_ENTERED | NME_GOAL_STEP_RESUMED));
    return id;
}

// A goal's transition to a goal named directly (or a pop).
inline int32_t Direct(zNMEGoalCommon* g, int32_t id, en_trantype tran, en_trantype* kind) {
    *kind = tran;
    g->flg_info &= static_cast<uint8_t>(~(NME_GOAL_STEP_ENTERED | NME_GOAL_STEP_RESUMED));
    return id;
}

// Whether the goal is the lowest of the stack.
inline bool AtBottom(const xGoal* g) {
    const xPsyche* psy = g->GetPsyche();
    return psy != nullptr && psy->staktop >= 0 && psy->goalstak[0] == g;
}

// The taunt condition: the player beaten, or hurt by the world while 10 or more away.
inline bool TauntCondition(const zNMECommon* boss) {
    if (PlayerHealth() == 0)
        return true;
    if (globals.player.damageTimer < 0.25f)
        return false;
    xVec3 d{};
    return boss->XZDstSqToPlayer(&d, nullptr) >= 100.0f;
}

// The word at `offset` of the enemy's dynamic record; 0 when the record's fixed part (its bytes
// before the links) does not hold it.
inline uint32_t RecordWord(const zNMECommon* nme, uint32_t offset) {
    const uint64_t links = 32u * uint64_t(nme->ent.base.linkCount);
    if (nme->dynAsset == nullptr || uint64_t(nme->dynAssetSize) < links)
        return 0;
    if (uint64_t(nme->dynAssetSize) - links < uint64_t(offset) + 4)
        return 0;
    const xAssetView rec(const_cast<void*>(nme->dynAsset), nme->dynAssetSize);
    return rec.u32(offset);
}

// The scene object as a group, when its kind row says it is one.
inline xGroup* AsGroup(xBase* b) {
    return b != nullptr && b->kind == &xGroupKind ? reinterpret_cast<xGroup*>(b) : nullptr;
}

} // namespace KorvishShared
