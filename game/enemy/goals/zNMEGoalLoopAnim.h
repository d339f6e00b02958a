// Two building blocks of enemy goals: a looping animation with an optional intro and outro,
// played for a number of extra passes (zNMEGoalLoopAnim, the base of taunts, scares and the
// attack loops), and one animation played to its end (zNMEGoalPushAnim, the base of one-shot
// goals).
#pragma once

#include "game/enemy/goals/zNMEGoalCommon.h"

#include <cstdint>

// Entry options of a looping goal (in the goal's options).
enum : uint16_t {
    NME_LOOP_KEEP_COUNT = 0x10, // keep the loop count stored before the request
    NME_LOOP_KEEP_ANIMS = 0x20, // keep the three animation ids stored before
};
// Loop flags.
enum : uint32_t {
    NME_LOOP_INTRO = 0x4,  // the intro is playing
    NME_LOOP_OUTRO = 0x8,  // an outro is set
};
// Push flags.
enum : uint32_t {
    NME_PUSH_RESUMED = 0x1,
    NME_PUSH_WAIT1 = 0x2, // wait for one change of the current animation before timing
    NME_PUSH_WAIT2 = 0x4, // and for a second one
    NME_PUSH_KEEP = 0x10000,
};

// The owner's current animation id (0 without one), and whether it ends within dt.
uint32_t NMEGoal_CurAnim(zNMECommon* nme);
bool NMEGoal_AnimEnds(zNMECommon* nme, float dt);
// The enemy's collision flags back to what its class answers; the collision mark -1.
void NMEGoal_RestoreCollision(zNMECommon* nme);

class zNMEGoalLoopAnim : public zNMEGoalCommon {
  public:
    explicit zNMEGoalLoopAnim(int32_t id) : zNMEGoalCommon(id) {}

    int32_t Enter(float dt, void* data) override;
    // Pops once the loop and outro are done.
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    // The loop state's flags as they were.
    int32_t Exit(float dt, void* data) override;

    // Picks and starts the animations; the loop state loops while the goal runs.
    void GoalLoop_Enter(zNMECommon* nme);
    // 1 when the goal is finished.
    int32_t GoalLoop_Process(zNMECommon* nme, float dt);

    uint32_t flg_loop = 0;
    uint32_t anid_intro = 0;
    uint32_t anid_loop = 0;
    uint32_t anid_outro = 0;
    int32_t cnt_loop = 0; // further passes of the loop animation, 0 to 10000
    uint32_t savedStateFlags = 0;
    uint32_t savedStateID = 0;
};

class zNMEGoalPushAnim : public zNMEGoalCommon {
  public:
    explicit zNMEGoalPushAnim(int32_t id) : zNMEGoalCommon(id) {}

    int32_t Enter(float dt, void* data) override;
    int32_t Resume(float dt, void* data) override;
    // Pops when the animation ends, or at once after being resumed.
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    int32_t Exit(float dt, void* data) override;

    uint32_t flg_push = 0;
};
