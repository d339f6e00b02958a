// The enemy goal table: 107 goal ids, each with the creator of its class and the flags that
// class gives its goals, registered in the behaviour manager's goal factory when the enemy
// central manager starts.
#pragma once

#include "core/behave/xFactory.h"
#include "game/enemy/goals/zNMEGoalCommon.h"

#include <cstdint>

// One row of the table.
struct zNMEGoalRow {
    int32_t id;
    XGOFCreator creator;
    uint32_t goalFlags; // GOAL_FLAG_*
    uint8_t animFlags;  // NME_GOAL_ANIM_*
    uint8_t review;     // 1: collision review
};

constexpr int32_t NME_GOAL_TYPES = 107;
// The table in id order, its rows then a row of zeros.
extern const zNMEGoalRow g_nmeGoalTable[NME_GOAL_TYPES + 1];

// The row of a goal id; null when the table has none.
const zNMEGoalRow* zNMEGoals_Row(int32_t id);

// Registers every row with one call; the factory's answer (1 registered, -1 already there,
// -2 full, 0 nothing).
int zNMEGoals_RegisterTypes(xFactory* factory);

namespace zNME {
// The creator of class T: a new T of that id (memory from the growing block when one is on)
// with the flags its row gives; null when memory runs out. User data is not used.
template <typename T> xFactoryInst* GoalCreate(int32_t id, RyzMemGrow* grow, void*) {
    T* goal = new (id, grow) T(id);
    if (goal == nullptr)
        return nullptr;
    if (const zNMEGoalRow* row = zNMEGoals_Row(id)) {
        goal->flg_able = row->goalFlags;
        goal->flg_anim = row->animFlags;
        goal->flg_review = row->review;
    }
    return goal;
}
// The destroyer of every class.
void GoalDestroy(xFactoryInst* item);
} // namespace zNME
