// The base of every enemy goal: the engine's goal with what enemies need on top. A goal picks
// its animation through the owner's AnimPick and starts it when it enters or resumes (by its
// animation flags), tells its Process that it has just entered or resumed, may take enemy
// mail before the enemy does, and may review the enemy's collisions.
#pragma once

#include "core/behave/xBehaviour.h"

#include <cstdint>

class zNMECommon;
struct NMEMsg;

// Goal ids: 'N', 'G', a family letter and an index, first character in the top byte.
constexpr int32_t NMEGoalID(char family, int index) {
    return static_cast<int32_t>((uint32_t('N') << 24) | (uint32_t('G') << 16) |
                                (uint32_t(uint8_t(family)) << 8) | uint32_t(uint8_t(index)));
}
// Role ids: family 'X'. Never registered; each enemy's GoalPick maps them to its own goals.
constexpr int32_t NME_GOAL_ROLE_NORMAL = NMEGoalID('X', 0);
constexpr int32_t NME_GOAL_ROLE_SPOOKED = NMEGoalID('X', 1);
constexpr int32_t NME_GOAL_ROLE_NOTICE = NMEGoalID('X', 2);
constexpr int32_t NME_GOAL_ROLE_AWARE = NMEGoalID('X', 3);
constexpr int32_t NME_GOAL_ROLE_BATTLE = NMEGoalID('X', 4);
constexpr int32_t NME_GOAL_ROLE_WOUND = NMEGoalID('X', 5);
constexpr int32_t NME_GOAL_ROLE_ATTACK = NMEGoalID('X', 6);
constexpr int32_t NME_GOAL_ROLE_TAUNT = NMEGoalID('X', 7);

constexpr int32_t NME_GOAL_IDLE = NMEGoalID('N', 0);
// The robots' shared goals of surprise and awareness, named by the kinds as well as their goals.
constexpr int32_t NME_GOAL_NOTICE = NMEGoalID('S', 4);
constexpr int32_t NME_GOAL_SCAREWAIT = NMEGoalID('S', 5);
constexpr int32_t NME_GOAL_SCARE = NMEGoalID('S', 6);
constexpr int32_t NME_GOAL_TAUNT = NMEGoalID('S', 7);

// Animation spots a goal asks the owner's AnimPick about (en_npcgspot).
enum en_npcgspot : int32_t {
    NME_GSPOT_START = 32,   // entering
    NME_GSPOT_RESUME = 33,  // resuming
    NME_GSPOT_LOOP = 34,    // looping
    NME_GSPOT_LOOPEND = 35, // loop end
};

// Animation flags.
enum : uint8_t {
    NME_GOAL_ANIM_ENTER = 0x2,
    NME_GOAL_ANIM_RESUME = 0x4,
};
// Step flags: set by Enter and Resume, cleared at the end of the goal's Process.
enum : uint8_t {
    NME_GOAL_STEP_ENTERED = 0x80,
    NME_GOAL_STEP_RESUMED = 0x40,
};

class zNMEGoalCommon : public xGoal {
  public:
    explicit zNMEGoalCommon(int32_t id) : xGoal(id) {}

    // Options 0, then idle.
    void Clear() override;
    // Entered flag; with animation flag 0x2 the owner's pick for spot 32 is started (left
    // alone when it already plays) and kept as the goal's animation (0 when it failed).
    int32_t Enter(float dt, void* data) override;
    // The same with the resumed flag, animation flag 0x4 and spot 33.
    int32_t Resume(float dt, void* data) override;
    // The process callback, then both step flags cleared.
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    // Non-zero when the goal consumed the mail.
    virtual int32_t GoalHandleMail(NMEMsg*) { return 0; }
    // Non-zero when the goal dealt with the enemy's collisions.
    virtual int32_t CollReview(void*) { return 0; }

    // The enemy whose brain this goal is in; null when the owner is no enemy.
    zNMECommon* NME() const;

    uint32_t anid = 0;    // the animation the goal's enter or resume last started
    uint8_t flg_anim = 0; // NME_GOAL_ANIM_*
    uint8_t flg_unused = 0;
    uint8_t flg_review = 0; // 0x1: the active goal reviews the enemy's collisions first
    uint8_t flg_info = 0;   // NME_GOAL_STEP_*
    uint16_t options = 0;   // read by derived goals when they enter

  protected:
    // The owner's pick for the spot, when it gives one, started without force and kept as
    // the goal's animation (0 when it did not start).
    void StartPicked(int32_t spot);
};
