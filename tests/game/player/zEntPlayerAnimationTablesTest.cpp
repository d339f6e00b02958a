// The player's animation tables as built: every state's kind, user flags, end transitions
// and the order in which it tries its conditional transitions, and every transition's
// destination, priority, blend, flags and whether it has a check and a callback, held
// against the characters' state and transition tables. Transitions are numbered in the
// order they are created.
#include "game/player/zEntPlayerAnimationTables.h"

#include "core/anim/xAnim.h"
#include "core/ini/xIni.h"
#include "core/mem/xMemMgr.h"
#include "game/player/zBungeeState.h"
#include "game/player/zEntPlayerAttack.h"
#include "host/os/hostOS.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace {

// Expected shape of one state, looked up by name in the built table. `kind` is compared with the
// state's flags masked by XANIM_STATE_MODE, so other flag bits are ignored. `userFlags` must match
// exactly. `ends` and `conds` hold transition numbers: number n is the n-th transition created,
// which is entry n-1 of the matching transition array.
struct expectState {
    const char* name;
    // Only the XANIM_STATE_MODE bits of the state's flags are compared with this. The tables use
    // 0x00, 0x10, 0x20 and 0x40.
    uint32_t kind;
    // Compared with the state's UserFlags as a whole, so a missing bit or an extra bit both fail.
    uint32_t userFlags;
    std::vector<int> ends;  // end transitions, in the order they are tried
    std::vector<int> conds; // conditional transitions, in the order they are tried
};

// Expected values of one transition. Entry i of an array is matched against the (i+1)-th
// transition created, not looked up by name. That is why two identical rows, such as the repeated
// "Idle01" ends, can stand side by side.
struct expectTran {
    // Compared by name with the transition's Dest state.
    const char* to;
    // Only Priority is given here; checkTable expects QueuePriority to be 0 for every transition.
    uint16_t priority;
    // Compared exactly with the transition's Flags.
    uint32_t flags;
    uint32_t userFlags;
    // Blend time in seconds, checked against the transition's stored reciprocal. For example, 0.15
    // must give a BlendRecip within 1e-3 of 6.667. A 0 here instead requires BlendRecip to be
    // exactly 0.
    float blend;
    // Only whether a conditional is set is checked, not which function it is.
    bool hasCheck;
    // Likewise only whether a callback is set is checked.
    bool hasCallback;
};

// Every state of the first character's table. The order here does not matter because each state is
// found by name; checkTable only requires the entry count to equal the table's state count. Worked
// example: Inactive01's end {3} is kVQTrans[2], which leads to "Idle01" with flags 0x10 and no
// check. So the inactive animation always ends back in the idle, as the play test shows.
const expectState kVQStates[] = {
    {"Idle01", 0x10, 0x1, {}, {34, 37, 36, 35,  147, 146, 145, 144, 29, 33, 32,
                               31, 30, 28, 109, 86,  85,  56,  21,  27, 22, 38,
                               1,  19, 18, 20,  17,  16,  15,  14,  7,  133}},
    {"SlipIdle01", 0x10, 0x1, {}, {34, 37, 36, 35, 147, 146, 145, 144, 29, 33,
                                   32, 31, 30, 28, 109, 86,  85,  56,  21, 27,
                                   22, 38, 1,  19, 18,  20,  17,  16,  9,  133}},
    {"Inactive01", 0x20, 0x1, {3}, {34, 37, 36, 35, 147, 146, 145, 144, 29, 33, 32, 31, 30, 109,
                                    86, 85, 56, 21, 27,  22,  38,  1,   19, 18, 20, 17, 16, 133}},
    {"Inactive02", 0x20, 0x1, {4}, {34, 37, 36, 35, 147, 146, 145, 144, 29, 33, 32, 31, 30, 109,
                                    86, 85, 56, 21, 27,  22,  38,  1,   19, 18, 20, 17, 16, 133}},
    {"Walk01", 0x10, 0x44, {}, {34, 37, 36, 35, 29, 33, 32, 31, 30, 28, 109, 86, 85,
                                56, 21, 27, 22, 38, 1,  19, 18, 20, 17, 10,  7,  133}},
    {"Run01", 0x10, 0x46, {}, {34, 37, 36, 35, 29, 33, 32, 31, 30, 28, 109, 86, 85,
                               56, 21, 27, 22, 38, 1,  19, 18, 20, 16, 11,  7,  133}},
    {"Run02", 0x10, 0x46, {}, {56, 109, 38, 1, 7, 133}},
    {"Run03", 0x10, 0x46, {}, {56, 109, 38, 1, 7, 133}},
    {"RunOutOfWorld01", 0x10, 0x46, {}, {28, 56, 21, 27, 22, 38, 18, 20, 7, 17, 16}},
    {"SlipRun01", 0x10, 0x46, {}, {34, 37, 36, 35, 29, 33, 32, 31, 30, 28, 109, 86,
                                   85, 56, 21, 27, 22, 38, 19, 20, 7,  17, 16,  13}},
    {"JumpStart01",
     0x20,
     0xA,
     {118, 65},
     {34, 37, 36, 35, 29, 33, 32, 31, 30, 28, 107, 87, 86, 85, 73, 72}},
    {"JumpLift01", 0x10, 0xA, {118}, {107, 72, 87, 86, 85, 73, 71}},
    {"JumpApex01", 0x20, 0xA, {118, 66}, {34, 37, 36, 35, 29, 33, 32, 31, 30, 28, 107,
                                     87, 86, 85, 73, 72, 84, 83, 82, 81, 80}},
    {"Fall01", 0x10, 0xA, {118}, {34, 37, 36, 35, 29, 33, 32, 31, 30, 28, 107,
                               87, 86, 85, 73, 72, 84, 83, 82, 81, 80}},
    {"Land01", 0x20, 0x0, {5}, {34, 37, 36, 35, 29, 33, 32, 31, 30, 28, 109, 86, 85,
                                56, 21, 27, 22, 38, 1,  19, 18, 20, 17, 16,  133}},
    {"LandRun01", 0x20, 0x6, {25, 26, 23, 24}, {34, 37, 36, 35, 29, 33, 32, 31, 30, 28, 109, 86, 85,
                                                56, 21, 27, 22, 38, 1,  19, 18, 20, 12, 8,   133}},
    {"BounceStart01", 0x20, 0xA, {67}, {34, 37, 36, 35, 29, 33, 32, 31, 30, 87, 86, 85, 72}},
    {"BounceLift01", 0x10, 0xA, {}, {34, 37, 36, 35, 29, 33, 32, 31, 30, 87, 86, 85, 72, 68}},
    {"BounceApex01", 0x20, 0xA, {69}, {34, 37, 36, 35, 29, 33, 32, 31, 30, 87, 86, 85, 72}},
    {"DJumpStart01",
     0x20,
     0xA,
     {118, 70},
     {34, 37, 36, 35, 29, 33, 32, 31, 30, 28, 107, 87, 86, 85, 73}},
    {"DJumpLift01", 0x10, 0xA, {118}, {34,  37, 36, 35, 29, 33, 32, 31, 30, 28,
                                    107, 87, 86, 85, 73, 84, 83, 82, 81, 80}},
    {"FallHigh01", 0x20, 0x0, {118}, {}},
    // The bungee's own moves start their unconditional ends themselves: each state keeps
    // only its last one, the fall.
    {"bungee_bottom_0", 0x10, 0, {132}, {}},
    {"bungee_top_0", 0x10, 0, {132}, {}},
    {"bungee_dive_0", 0x00, 0, {132}, {}},
    {"bungee_hit_0", 0x20, 0, {127, 131, 130, 129, 128}, {}},
    {"bungee_mount_0", 0x20, 0, {119}, {}},
    {"bungee_cycle_0", 0x10, 0, {132}, {}},
    {"bungee_death_0", 0x00, 0, {}, {}},
    {"LandHigh01", 0x20, 0x0, {6}, {34, 37, 36, 35, 29, 33, 32, 31, 30, 28, 109, 86,
                                    85, 21, 27, 22, 38, 18, 19, 20, 16, 17, 133}},
    {"Bspin01", 0x20, 0x80A, {93, 92, 88, 91, 90, 89, 94}, {34, 37, 36, 35, 29, 33, 32, 31, 30}},
    {"Bspin02", 0x20, 0x80A, {93, 92, 88, 91, 90, 89, 94}, {34, 37, 36, 35, 29, 33, 32, 31, 30}},
    {"BbashStart01", 0x20, 0xE, {95}, {34, 37, 36, 35, 29, 33, 32, 31, 30, 84, 83, 82, 96, 81, 80}},
    {"BbashStart02", 0x20, 0xE, {95}, {34, 37, 36, 35, 29, 33, 32, 31, 30, 84, 83, 82, 96, 81, 80}},
    {"BbashStrike01", 0x20, 0x4000, {97}, {34, 37, 36, 35, 29, 33, 32, 31, 30}},
    {"BbashMiss01", 0x20, 0x0, {}, {28, 87}},
    {"BbounceAttack01", 0x10, 0x4000, {}, {34, 37, 36, 35, 29, 33, 32, 31, 30, 28, 100, 99}},
    {"BbounceStart01", 0x20, 0x0, {98}, {34, 37, 36, 35, 29, 33, 32, 31, 30, 28}},
    {"BbounceStrike01",
     0x20,
     0x0,
     {106, 105, 101, 104, 103, 102},
     {34, 37, 36, 35, 29, 33, 32, 31, 30}},
    {"Bbowl01", 0x20, 0x0, {}, {34, 37, 36, 35, 29, 33, 32, 31, 30}},
    {"BbowlStart01", 0x20, 0x0, {110}, {34, 37, 36, 35, 29, 33, 32, 31, 30}},
    {"BbowlWindup01", 0x10, 0x0, {}, {34, 37, 36, 35, 29, 33, 32, 31, 30, 111}},
    {"BbowlToss01", 0x20, 0x0, {112}, {34, 37, 36, 35, 29, 33, 32, 31, 30}},
    {"BbowlRecover01", 0x20, 0x80, {117}, {34, 37, 36, 35, 29, 33, 32, 31, 30, 116, 115, 114, 113}},
    {"LedgeGrab01", 0x20, 0x80, {108}, {}},
    {"Hit01", 0x20, 0x80, {139}, {133}},
    {"Hit02", 0x20, 0x80, {140}, {133}},
    {"Hit03", 0x20, 0x80, {141}, {133}},
    {"Hit04", 0x20, 0x80, {142}, {133}},
    {"Hit05", 0x20, 0x80, {143}, {133}},
    {"Defeated01", 0x00, 0x480, {}, {}},
    {"Defeated02", 0x00, 0x480, {}, {}},
    {"Defeated03", 0x00, 0x480, {}, {}},
    {"Defeated04", 0x00, 0x480, {}, {}},
    {"Defeated05", 0x00, 0x480, {}, {}},
    {"TongueSlide01", 0x10, 0x1840, {}, {34, 37, 36, 35, 29, 33, 32, 31, 30, 45, 41, 39}},
    {"TongueStart01", 0x20, 0xA, {40}, {34, 37, 36, 35, 29, 33, 32, 31, 30, 41}},
    {"TongueJump01",
     0x20,
     0xA,
     {43},
     {34, 37, 36, 35, 29, 33, 32, 31, 30, 54, 53, 52, 51, 50, 49, 48}},
    {"TongueJumpXtra01",
     0x20,
     0xA,
     {55},
     {34, 37, 36, 35, 29, 33, 32, 31, 30, 53, 52, 51, 50, 49, 48}},
    {"TongueDJumpApex01",
     0x20,
     0xA,
     {42},
     {34, 37, 36, 35, 29, 33, 32, 31, 30, 53, 52, 51, 50, 49, 48}},
    {"TongueFall01", 0x10, 0xA, {}, {46, 47, 53, 52, 51, 50, 49, 48}},
    {"TongueLand01", 0x20, 0x1800, {44}, {34, 37, 36, 35, 29, 33, 32, 31, 30, 45, 41}},
    {"TongueTumble01", 0x20, 0x1800, {}, {}},
    {"Goo01", 0x10, 0x0, {}, {27}},
    {"Goo02", 0x20, 0x0, {}, {}},
    {"GooDefeated", 0x00, 0x480, {}, {}},
    {"WallLaunch01", 0x20, 0x8A, {74}, {34, 37, 36, 35, 29, 33, 32, 31, 30}},
    {"WallFlight01",
     0x20,
     0xA,
     {75},
     {34, 37, 36, 35, 29, 33, 32, 31, 30, 73, 84, 83, 82, 81, 80, 76}},
    {"WallFlight02",
     0x10,
     0xA,
     {},
     {34, 37, 36, 35, 29, 33, 32, 31, 30, 73, 84, 83, 82, 81, 80, 76}},
    {"WallLand01",
     0x20,
     0xA,
     {78},
     {34, 37, 36, 35, 29, 33, 32, 31, 30, 73, 84, 83, 82, 81, 80, 133, 77}},
    {"WallFall01", 0x10, 0xA, {}, {34, 37, 36, 35, 29, 33, 32, 31, 30, 73, 84, 83, 82, 81, 80}},
    {"WallStick01", 0x10, 0xA, {}, {34, 37, 36, 35, 29, 33, 32, 31, 30, 73, 79}},
    {"BoulderRoll01", 0x20, 0xA, {57}, {}},
    {"BoulderRoll02", 0x10, 0xA, {}, {58, 64, 63, 62, 61, 60, 59}},
    {"Talk04", 0x10, 0x1, {}, {151}},
    {"Talk03", 0x10, 0x1, {}, {150}},
    {"Talk02", 0x10, 0x1, {}, {149}},
    {"Talk01", 0x10, 0x1, {}, {148}},
    {"VirarovGrab01", 0x20, 0x80, {2}, {}},
    {"cruise_bubble_aim", 0x10, 0x0, {}, {134, 138, 135}},
    {"cruise_bubble_fire", 0x20, 0x0, {136}, {138}},
    {"cruise_bubble_fire2", 0x20, 0x0, {137}, {138}},
    {"cruise_bubble_idle", 0x10, 0x0, {}, {138}},
};
// Transitions of the first character in creation order, where entry i is transition i+1. Worked
// example: LandRun01 tries its ends as {25, 26, 23, 24}. These are entries 24, 25, 22 and 23:
// RunOutOfWorld01, SlipRun01, Walk01 and Run01, each with a check. When every check fails, the
// play test sees the first of them, the out-of-world run, taken.
const expectTran kVQTrans[] = {
    {"VirarovGrab01", 2, 0, 0, 0.15f, true, true},
    {"Idle01", 1, 0x10, 0, 0.15f, false, true},
    {"Idle01", 0, 0x10, 0, 0.15f, false, true},
    {"Idle01", 0, 0x10, 0, 0.15f, false, true},
    {"Idle01", 0, 0x10, 0, 0.1f, false, true},
    {"Idle01", 0, 0x10, 0, 0.1f, false, true},
    {"SlipIdle01", 1, 0, 0, 0.15f, true, true},
    {"SlipIdle01", 1, 0, 0, 0.1f, true, true},
    {"Idle01", 1, 0, 0, 0.15f, true, true},
    {"Idle01", 1, 0, 0, 0.15f, true, true},
    {"Idle01", 1, 0, 0, 0.15f, true, true},
    {"Idle01", 1, 0, 0, 0.1f, true, true},
    {"Idle01", 1, 0, 0, 0.15f, true, true},
    {"Inactive01", 1, 0, 0x20000, 0.15f, true, true},
    {"Inactive02", 1, 0, 0x20001, 0.15f, true, true},
    {"Walk01", 1, 0, 0, 0.15f, true, true},
    {"Run01", 1, 0, 0, 0.15f, true, true},
    {"SlipRun01", 2, 0, 0, 0.15f, true, true},
    {"RunOutOfWorld01", 2, 0, 0x200100, 0.15f, true, true},
    {"Fall01", 1, 0, 0, 0.15f, true, true},
    {"BbashStart01", 10, 0, 0, 0.1f, true, true},
    {"BbashStart02", 10, 0, 0, 0.1f, true, true},
    {"Walk01", 1, 0x10, 0, 0.15f, true, false},
    {"Run01", 1, 0x10, 0, 0.1f, true, false},
    {"RunOutOfWorld01", 3, 0x10, 0x200100, 0.1f, true, false},
    {"SlipRun01", 2, 0x10, 0, 0.1f, true, true},
    {"JumpStart01", 10, 0, 0, 0.15f, true, true},
    {"BounceStart01", 15, 0, 0, 0.15f, true, true},
    {"Hit01", 20, 0, 0, 0.15f, true, true},
    {"Hit02", 20, 0, 0, 0.15f, true, true},
    {"Hit03", 20, 0, 0, 0.15f, true, true},
    {"Hit04", 20, 0, 0, 0.15f, true, true},
    {"Hit05", 20, 0, 0, 0.15f, true, true},
    {"Defeated01", 30, 0, 0x3, 0.15f, true, true},
    {"Defeated02", 30, 0, 0x3, 0.15f, true, true},
    {"Defeated03", 30, 0, 0x3, 0.15f, true, true},
    {"GooDefeated", 30, 0, 0, 0.15f, true, true},
    {"TongueStart01", 9, 0, 0, 0.15f, true, true},
    {"Idle01", 9, 0, 0, 0.15f, true, true},
    {"TongueSlide01", 0, 0x10, 0, 0.0f, false, false},
    {"TongueFall01", 9, 0, 0, 0.15f, true, true},
    {"TongueFall01", 0, 0x10, 0, 0.2f, false, false},
    {"TongueFall01", 0, 0x10, 0, 0.08f, false, false},
    {"TongueSlide01", 0, 0x10, 0, 0.08f, false, false},
    {"TongueJump01", 10, 0, 0, 0.15f, true, true},
    {"TongueJump01", 15, 0, 0, 0.15f, true, true},
    {"TongueDJumpApex01", 10, 0, 0, 0.2f, true, true},
    {"TongueLand01", 1, 0, 0, 0.15f, true, true},
    {"Land01", 1, 0, 0, 0.15f, true, true},
    {"LandRun01", 3, 0, 0, 0.15f, true, false},
    {"Walk01", 3, 0, 0, 0.15f, true, false},
    {"SlipRun01", 4, 0, 0, 0.15f, true, true},
    {"SlipIdle01", 4, 0, 0, 0.15f, true, false},
    {"TongueJumpXtra01", 10, 0x20, 0, 0.0f, true, true},
    {"TongueDJumpApex01", 1, 0x10, 0, 0.0f, false, true},
    {"BoulderRoll01", 10, 0, 0, 0.5f, true, true},
    {"BoulderRoll02", 0, 0x10, 0, 0.0f, false, true},
    {"SlipIdle01", 10, 0, 0, 0.25f, true, false},
    {"Idle01", 10, 0, 0, 0.25f, true, false},
    {"Walk01", 10, 0, 0, 0.25f, true, false},
    {"Run01", 10, 0, 0, 0.25f, true, false},
    {"RunOutOfWorld01", 10, 0, 0x200100, 0.25f, true, false},
    {"SlipRun01", 10, 0, 0, 0.25f, true, true},
    {"Fall01", 10, 0, 0, 0.25f, true, false},
    {"JumpApex01", 0, 0x10, 0, 0.08f, false, false},
    {"Fall01", 0, 0x10, 0, 0.08f, false, false},
    {"BounceLift01", 0, 0x10, 0, 0.15f, false, false},
    {"BounceApex01", 1, 0, 0, 0.15f, true, false},
    {"Fall01", 0, 0x10, 0, 0.15f, false, false},
    {"DJumpLift01", 0, 0x10, 0, 0.0f, false, false},
    {"JumpApex01", 1, 0, 0, 0.15f, true, false},
    {"DJumpStart01", 10, 0, 0, 0.15f, true, true},
    {"WallLaunch01", 10, 0, 0, 0.15f, true, true},
    {"WallFlight01", 0, 0x10, 0, 0.0f, false, true},
    {"WallFlight02", 0, 0x10, 0, 0.0f, false, false},
    {"WallLand01", 0, 0, 0, 0.08f, true, true},
    {"WallFlight02", 0, 0, 0, 0.08f, true, true},
    {"WallStick01", 0, 0x10, 0, 0.15f, false, true},
    {"WallFall01", 0, 0, 0, 0.15f, true, true},
    {"Land01", 1, 0, 0, 0.15f, true, true},
    {"LandHigh01", 2, 0, 0, 0.15f, true, true},
    {"LandRun01", 3, 0, 0, 0.15f, true, true},
    {"SlipRun01", 4, 0, 0, 0.15f, true, true},
    {"SlipIdle01", 4, 0, 0, 0.15f, true, true},
    {"Bspin01", 10, 0, 0, 0.05f, true, true},
    {"Bspin02", 10, 0, 0, 0.05f, true, true},
    {"BbounceStart01", 10, 0, 0, 0.15f, true, true},
    {"SlipIdle01", 1, 0x10, 0, 0.15f, true, true},
    {"Idle01", 1, 0x10, 0, 0.15f, true, true},
    {"Walk01", 1, 0x10, 0, 0.15f, true, false},
    {"Run01", 1, 0x10, 0, 0.15f, true, false},
    {"RunOutOfWorld01", 3, 0x10, 0x200100, 0.15f, true, false},
    {"SlipRun01", 4, 0x10, 0, 0.15f, true, true},
    {"Fall01", 1, 0x10, 0, 0.15f, false, false},
    {"Fall01", 1, 0x10, 0, 0.1f, false, false},
    {"BbashStrike01", 2, 0, 0, 0.01f, true, true},
    {"Fall01", 1, 0x10, 0, 0.15f, false, false},
    {"BbounceAttack01", 1, 0x10, 0, 0.1f, false, true},
    {"BbounceStrike01", 1, 0, 0, 0.0f, true, true},
    {"JumpLift01", 1, 0, 0, 0.1f, true, true},
    {"SlipIdle01", 1, 0x10, 0, 0.15f, true, true},
    {"Idle01", 1, 0x10, 0, 0.15f, true, true},
    {"Walk01", 1, 0x10, 0, 0.15f, true, false},
    {"Run01", 1, 0x10, 0, 0.15f, true, false},
    {"RunOutOfWorld01", 3, 0x10, 0x200100, 0.15f, true, false},
    {"SlipRun01", 4, 0x10, 0, 0.15f, true, true},
    {"LedgeGrab01", 11, 0, 0, 0.1f, true, true},
    {"Idle01", 0, 0x10, 0, 0.1f, false, true},
    {"BbowlStart01", 10, 0, 0, 0.1f, true, true},
    {"BbowlWindup01", 1, 0x10, 0, 0.15f, false, false},
    {"BbowlToss01", 1, 0, 0, 0.15f, true, false},
    {"BbowlRecover01", 1, 0x10, 0, 0.15f, false, true},
    {"Walk01", 1, 0, 0, 0.15f, true, false},
    {"Run01", 1, 0, 0, 0.15f, true, false},
    {"RunOutOfWorld01", 3, 0, 0x200100, 0.15f, true, false},
    {"SlipRun01", 4, 0, 0, 0.15f, true, true},
    {"Idle01", 1, 0x10, 0, 0.15f, false, true},
    {"bungee_mount_0", 1, 0x10, 0, 0.5f, true, false},
    {"bungee_cycle_0", 0, 0x10, 0, 0.5f, true, false},
    {"bungee_dive_0", 0, 0x10, 0, 0.5f, false, false},
    {"bungee_cycle_0", 0, 0x10, 0, 0.5f, false, false},
    {"bungee_top_0", 0, 0x10, 0, 0.1f, false, false},
    {"bungee_cycle_0", 0, 0x10, 0, 0.1f, false, false},
    {"bungee_bottom_0", 0, 0x10, 0, 0.1f, false, false},
    {"bungee_cycle_0", 0, 0x10, 0, 0.1f, false, false},
    {"bungee_hit_0", 0, 0x10, 0, 0.1f, false, false},
    {"bungee_dive_0", 0, 0x10, 0, 0.1f, true, false},
    {"bungee_top_0", 0, 0x10, 0, 0.1f, true, false},
    {"bungee_bottom_0", 0, 0x10, 0, 0.1f, true, false},
    {"bungee_cycle_0", 0, 0x10, 0, 0.1f, true, false},
    {"bungee_death_0", 0, 0x10, 0, 0.1f, true, false},
    {"Fall01", 0, 0x10, 0, 0.5f, false, false},
    {"cruise_bubble_aim", 0, 0, 0, 0.15f, true, false},
    {"cruise_bubble_fire", 0, 0, 0, 0.15f, false, false},
    {"cruise_bubble_fire2", 0, 0, 0, 0.15f, false, false},
    {"cruise_bubble_idle", 0, 0x10, 0, 0.15f, false, false},
    {"cruise_bubble_idle", 0, 0x10, 0, 0.15f, false, false},
    {"Idle01", 0, 0, 0, 0.15f, false, false},
    {"Idle01", 0, 0x10, 0, 0.15f, false, true},
    {"Idle01", 0, 0x10, 0, 0.15f, false, true},
    {"Idle01", 0, 0x10, 0, 0.15f, false, true},
    {"Idle01", 0, 0x10, 0, 0.15f, false, true},
    {"Idle01", 0, 0x10, 0, 0.15f, false, true},
    {"Talk01", 20, 0, 0, 0.15f, true, false},
    {"Talk02", 20, 0, 0x1, 0.15f, true, false},
    {"Talk03", 20, 0, 0x2, 0.15f, true, false},
    {"Talk04", 20, 0, 0x3, 0.15f, true, false},
    {"Idle01", 20, 0, 0, 0.15f, true, false},
    {"Idle01", 20, 0, 0x1, 0.15f, true, false},
    {"Idle01", 20, 0, 0x2, 0.15f, true, false},
    {"Idle01", 20, 0, 0x3, 0.15f, true, false},
};
// Every state of the second character's table, again matched by name. Its numbers refer to
// kDorrelTrans, not to the first character's list.
const expectState kDorrelStates[] = {
    {"Idle01", 0x10, 0x1, {}, {82, 85, 84, 83, 81, 41, 80, 79, 53, 69, 15, 76, 75,
                               59, 52, 51, 50, 49, 45, 1,  31, 30, 24, 23, 12}},
    {"SlipIdle01", 0x10, 0x1, {}, {82, 85, 84, 83, 81, 41, 80, 79, 53, 69, 15, 59,
                                   52, 51, 50, 49, 46, 1,  31, 30, 24, 23, 12}},
    {"Inactive01", 0x20, 0x1, {77}, {82, 85, 84, 83, 81, 79, 80, 53, 69, 15, 59,
                                     52, 51, 50, 49, 1,  31, 30, 24, 23, 12}},
    {"Inactive02", 0x20, 0x1, {77}, {82, 85, 84, 83, 81, 79, 80, 53, 69, 15, 59,
                                     52, 51, 50, 49, 1,  31, 30, 24, 23, 12}},
    {"Walk01",
     0x10,
     0x44,
     {},
     {81, 41, 80, 79, 53, 69, 15, 59, 52, 51, 50, 46, 45, 1, 31, 30, 24, 23, 12}},
    {"Walk02",
     0x10,
     0x44,
     {},
     {81, 41, 80, 79, 53, 69, 15, 59, 52, 51, 50, 47, 45, 31, 30, 24, 23, 12}},
    {"Walk03",
     0x10,
     0x44,
     {},
     {81, 41, 80, 79, 53, 69, 15, 59, 52, 51, 50, 48, 45, 31, 30, 24, 23, 12}},
    {"Run01",
     0x10,
     0x46,
     {},
     {81, 41, 80, 79, 53, 69, 15, 59, 52, 51, 49, 46, 45, 1, 31, 30, 24, 23, 12}},
    {"Run02",
     0x10,
     0x46,
     {},
     {81, 41, 80, 79, 53, 69, 15, 59, 52, 51, 50, 49, 47, 45, 31, 30, 24, 23, 12}},
    {"Run03",
     0x10,
     0x46,
     {},
     {81, 41, 80, 79, 53, 69, 15, 59, 52, 51, 50, 49, 48, 45, 31, 30, 24, 23, 12}},
    {"RunOutOfWorld01", 0x10, 0x46, {}, {81, 41, 80, 79, 53, 69, 59, 52, 50, 49, 46, 45}},
    {"SlipRun01",
     0x10,
     0x46,
     {},
     {81, 41, 80, 79, 53, 69, 59, 51, 50, 49, 46, 45, 1, 31, 30, 23, 12}},
    {"JumpStart01", 0x20, 0xA, {39}, {81, 41, 80, 79, 67, 61, 60, 55, 58, 57, 56, 2}},
    {"Fall01", 0x10, 0xA, {}, {81, 41, 80, 79, 74, 67, 61, 60, 55, 69, 58, 57, 56, 2}},
    {"Land01",
     0x20,
     0x0,
     {38},
     {81, 41, 80, 79, 53, 69, 15, 59, 52, 51, 50, 49, 31, 30, 24, 23, 12}},
    {"BounceStart01", 0x20, 0xA, {42}, {55, 61, 60, 2}},
    {"BounceLift01", 0x10, 0xA, {}, {55, 61, 60, 2, 43}},
    {"BounceApex01", 0x20, 0xA, {44}, {55, 61, 60, 58, 57, 56, 2}},
    {"DJumpStart01", 0x20, 0xA, {40}, {81, 41, 80, 79, 67, 61, 60, 58, 57, 56, 2}},
    {"FallHigh01", 0x10, 0xA, {}, {81, 74, 80, 79, 67, 55, 61, 60, 69, 58, 57, 56}},
    {"LandHigh01", 0x20, 0x0, {38}, {81, 41, 80, 79, 53, 69, 15, 59, 52, 51, 50, 49}},
    {"LedgeGrab01", 0x20, 0x80, {68}, {81, 79, 80}},
    {"StunJump", 0x20, 0x400A, {62}, {81, 41, 80, 79}},
    {"StunJump02", 0x20, 0x400A, {64}, {81, 41, 80, 79}},
    {"StunFall", 0x10, 0x400A, {}, {81, 41, 80, 79, 63}},
    {"StunFall02", 0x10, 0x400A, {}, {65}},
    {"StunLand", 0x20, 0x80, {66}, {81, 41, 80, 79}},
    {"StunLand02", 0x20, 0x80, {66}, {}},
    {"Hit01", 0x20, 0x80, {78}, {81, 79, 80}},
    {"Hit02", 0x20, 0x80, {78}, {81, 79, 80}},
    {"Hit03", 0x20, 0x80, {78}, {81, 79, 80}},
    {"Melee01", 0x20, 0x80A, {32, 37, 36, 35, 34, 33}, {81, 79, 80, 15}},
    {"Melee02", 0x20, 0x80A, {32, 37, 36, 35, 34, 33}, {81, 79, 80, 15}},
    {"Defeated01", 0x00, 0x480, {}, {}},
    {"Defeated02", 0x00, 0x480, {}, {}},
    {"DefeatedGoo01", 0x00, 0x480, {}, {}},
    {"DefeatedProjectile01", 0x00, 0x480, {}, {}},
    {"ButtSlide01", 0x10, 0x1840, {}, {81, 79, 80, 73, 71, 72, 2}},
    {"Talk04", 0x10, 0x1, {}, {89}},
    {"Talk03", 0x10, 0x1, {}, {88}},
    {"Talk02", 0x10, 0x1, {}, {87}},
    {"Talk01", 0x10, 0x1, {}, {86}},
    {"Carry_Pickup", 0x20, 0x80, {17}, {81, 79, 80, 25}},
    {"Carry_PickupFail", 0x20, 0x80, {19}, {81, 79, 80, 70}},
    {"Carry_Idle", 0x10, 0x0, {}, {81, 79, 80, 70, 15, 25, 22, 20}},
    {"Carry_Walk", 0x10, 0x4, {}, {81, 79, 80, 70, 15, 25, 22, 21}},
    {"Carry_Throw", 0x20, 0x0, {18}, {81, 79, 80, 70, 26}},
    {"Carry_PickupItem", 0x10, 0x0, {}, {81, 79, 80}},
    {"Carry_IdleItem", 0x10, 0x0, {}, {81, 79, 80, 15}},
    {"Carry_WalkItem", 0x10, 0x0, {}, {81, 79, 80, 15}},
    {"Carry_ThrowItem", 0x10, 0x0, {}, {81, 79, 80}},
    {"Carry_HammerStart", 0x20, 0x0, {27}, {81, 79, 80}},
    {"Carry_HammerSpin", 0x10, 0x0, {}, {81, 79, 80, 25, 28}},
    {"Carry_HammerThrow", 0x20, 0x0, {29}, {}},
    {"Carry_HammerStartItem", 0x20, 0x0, {}, {81, 79, 80}},
    {"Carry_HammerSpinItem", 0x10, 0x0, {}, {81, 79, 80}},
    {"VirarovGrab01", 0x20, 0x80, {16}, {}},
    {"Cartwheel01", 0x40, 0xC, {14}, {81, 54, 13, 31, 30}},
    {"LassoSwingCatch01", 0x20, 0x0, {3}, {5, 11, 10, 9, 8, 7, 6}},
    {"LassoSwingCatch02", 0x20, 0x0, {4}, {5, 11, 10, 9, 8, 7, 6}},
    {"LassoSwing", 0x10, 0x40, {}, {5, 11, 10, 9, 8, 7, 6}},
    {"LassoSwingRelease", 0x20, 0x0, {}, {}},
};
// Second character's transitions in creation order. Worked example: Cartwheel01's end {14} is
// entry 13. That transition leads back to "Cartwheel01" with flags 0x10, blend 0.01 and no check,
// so each end of the animation restarts the same state. The play test counts these restarts.
const expectTran kDorrelTrans[] = {
    {"LassoSwingCatch01", 1, 0, 0, 0.15f, true, true},
    {"LassoSwingCatch01", 1, 0, 0, 0.15f, true, true},
    {"LassoSwingCatch02", 0, 0x10, 0, 0.15f, false, true},
    {"LassoSwing", 0, 0x10, 0, 0.15f, false, true},
    {"SlipIdle01", 1, 0, 0, 0.15f, true, true},
    {"Idle01", 1, 0, 0, 0.15f, true, true},
    {"Walk01", 1, 0, 0, 0.15f, true, true},
    {"Run01", 1, 0, 0, 0.15f, true, true},
    {"RunOutOfWorld01", 1, 0, 0, 0.15f, true, true},
    {"SlipRun01", 1, 0, 0, 0.15f, true, true},
    {"Fall01", 1, 0, 0, 0.15f, true, true},
    {"Cartwheel01", 0, 0, 0, 0.15f, true, true},
    {"Idle01", 1, 0, 0, 0.25f, true, true},
    {"Cartwheel01", 1, 0x10, 0, 0.01f, false, true},
    {"VirarovGrab01", 5, 0, 0, 0.15f, true, true},
    {"Idle01", 1, 0x10, 0, 0.15f, false, true},
    {"Carry_Idle", 0, 0x10, 0, 0.1f, false, false},
    {"Idle01", 0, 0x10, 0, 0.1f, false, false},
    {"Idle01", 0, 0x10, 0, 0.1f, false, false},
    {"Carry_Walk", 0, 0, 0, 0.15f, true, false},
    {"Carry_Idle", 0, 0, 0, 0.15f, true, false},
    {"Carry_Throw", 0, 0, 0, 0.15f, true, true},
    {"Carry_Pickup", 0, 0, 0, 0.15f, true, true},
    {"Carry_PickupFail", 0, 0, 0, 0.15f, true, false},
    {"Idle01", 0, 0, 0, 0.15f, true, false},
    {"Carry_HammerStart", 0, 0, 0, 0.15f, true, true},
    {"Carry_HammerSpin", 0, 0x10, 0, 0.1f, false, true},
    {"Carry_HammerThrow", 0, 0, 0, 0.15f, true, true},
    {"Idle01", 0, 0x10, 0, 0.1f, false, false},
    {"Melee01", 0, 0, 0, 0.05f, true, true},
    {"Melee02", 0, 0, 0, 0.05f, true, true},
    {"SlipIdle01", 1, 0x10, 0, 0.0f, true, false},
    {"Idle01", 1, 0x10, 0, 0.0f, true, false},
    {"Walk01", 1, 0x10, 0, 0.15f, true, false},
    {"Run01", 1, 0x10, 0, 0.15f, true, false},
    {"RunOutOfWorld01", 1, 0x10, 0, 0.15f, true, false},
    {"SlipRun01", 1, 0x10, 0, 0.15f, true, false},
    {"Idle01", 0, 0x10, 0, 0.1f, false, false},
    {"Fall01", 0, 0x10, 0, 0.0f, false, false},
    {"Fall01", 0, 0x10, 0, 0.0f, false, false},
    {"BounceStart01", 15, 0, 0, 0.15f, true, true},
    {"BounceLift01", 0, 0x10, 0, 0.15f, false, false},
    {"BounceApex01", 1, 0, 0, 0.15f, true, false},
    {"Fall01", 0, 0x10, 0, 0.15f, false, false},
    {"SlipIdle01", 1, 0, 0, 0.15f, true, false},
    {"Idle01", 1, 0, 0, 0.15f, true, false},
    {"Idle01", 1, 0, 0, 0.15f, true, true},
    {"Idle01", 1, 0, 0, 0.15f, true, true},
    {"Walk01", 1, 0, 0, 0.15f, true, false},
    {"Run01", 1, 0, 0, 0.15f, true, false},
    {"RunOutOfWorld01", 1, 0, 0, 0.15f, true, false},
    {"SlipRun01", 1, 0, 0, 0.15f, true, false},
    {"JumpStart01", 10, 0, 0, 0.15f, true, true},
    {"JumpStart01", 10, 0, 0, 0.25f, true, true},
    {"DJumpStart01", 10, 0, 0, 0.15f, true, true},
    {"Land01", 1, 0, 0, 0.15f, true, false},
    {"SlipRun01", 2, 0, 0, 0.15f, true, false},
    {"SlipIdle01", 2, 0, 0, 0.15f, true, false},
    {"Fall01", 1, 0, 0, 0.15f, true, false},
    {"StunJump", 10, 0, 0, 0.125f, true, false},
    {"StunJump02", 10, 0, 0, 0.125f, true, false},
    {"StunFall", 0, 0x10, 0, 0.0f, false, true},
    {"StunLand", 1, 0, 0, 0.1f, true, true},
    {"StunFall02", 0, 0x10, 0, 0.0f, false, true},
    {"StunLand02", 1, 0, 0, 0.1f, true, true},
    {"Idle01", 0, 0x10, 0, 0.0f, false, false},
    {"LedgeGrab01", 11, 0, 0, 0.1f, true, true},
    {"Idle01", 0, 0x10, 0, 0.1f, false, true},
    {"ButtSlide01", 9, 0, 0, 0.15f, true, true},
    {"ButtSlide01", 9, 0, 0, 0.15f, true, true},
    {"Idle01", 9, 0, 0, 0.15f, true, true},
    {"Fall01", 9, 0, 0, 0.15f, true, true},
    {"JumpStart01", 10, 0, 0, 0.15f, true, true},
    {"JumpStart01", 15, 0, 0, 0.15f, true, true},
    {"Inactive01", 1, 0, 0x20000, 0.15f, true, true},
    {"Inactive02", 1, 0, 0x20001, 0.15f, true, true},
    {"Idle01", 0, 0x10, 0, 0.15f, false, true},
    {"Idle01", 0, 0x10, 0, 0.15f, false, true},
    {"Defeated01", 15, 0, 0x2, 0.15f, true, true},
    {"Defeated02", 15, 0, 0x2, 0.15f, true, true},
    {"DefeatedGoo01", 16, 0, 0, 0.15f, true, true},
    {"Talk01", 20, 0, 0, 0.15f, true, false},
    {"Talk02", 20, 0, 0x1, 0.15f, true, false},
    {"Talk03", 20, 0, 0x2, 0.15f, true, false},
    {"Talk04", 20, 0, 0x3, 0.15f, true, false},
    {"Idle01", 20, 0, 0, 0.15f, true, true},
    {"Idle01", 20, 0, 0x1, 0.15f, true, true},
    {"Idle01", 20, 0, 0x2, 0.15f, true, true},
    {"Idle01", 20, 0, 0x3, 0.15f, true, true},
};
// States of the duo's slide table. Idle01, Fast01 and Slow01 each list conditional transitions to
// the other two speeds. For example, Idle01 tries 12 (Fast01) before 11 (Slow01).
const expectState kDuoStates[] = {
    {"Idle01", 0x10, 0x1840, {}, {16, 17, 6, 1, 14, 12, 11}},
    {"Fast01", 0x10, 0x1840, {}, {16, 17, 6, 1, 14, 13, 11}},
    {"Slow01", 0x10, 0x1840, {}, {16, 17, 6, 1, 14, 13, 12}},
    {"Hit01", 0x20, 0x0, {15}, {}},
    {"HitLeft01", 0x20, 0x0, {}, {}},
    {"HitRight01", 0x20, 0x0, {}, {}},
    {"Defeated01", 0x00, 0x480, {}, {}},
    {"JumpApex", 0x20, 0x100A, {2}, {16, 17, 8, 14, 9}},
    {"JumpDFall", 0x10, 0x100A, {}, {16, 17, 10, 14}},
    {"JumpDLand", 0x20, 0x100A, {4}, {16, 17, 6, 14, 12, 11}},
    {"JumpD", 0x20, 0x100A, {5}, {16, 17, 9, 14}},
    {"JumpFall", 0x10, 0x100A, {}, {16, 17, 7, 8, 14, 9}},
    {"JumpLand", 0x20, 0x100A, {3}, {16, 17, 6, 14, 12, 11}},
    {"GooDefeated", 0x00, 0x480, {}, {}},
};
// Two transitions per row; the numbering still runs left to right, then down. Transition 11 leads
// to Slow01 with a 0.9 s blend and transition 12 to Fast01 with 0.3 s. These are the 1/0.9 and
// 1/0.3 BlendRecip values the play test reads from the active transition.
const expectTran kDuoTrans[] = {
    {"JumpFall", 9, 0, 0, 0.15f, true, true},      {"JumpFall", 0, 0x10, 0, 0.08f, false, false},
    {"Idle01", 0, 0x10, 0, 0.08f, false, false},   {"Idle01", 0, 0x10, 0, 0.08f, false, false},
    {"JumpDFall", 0, 0x10, 0, 0.2f, false, false}, {"JumpApex", 10, 0, 0, 0.2f, true, true},
    {"JumpApex", 15, 0, 0, 0.15f, true, true},     {"JumpD", 10, 0, 0, 0.1f, true, true},
    {"JumpLand", 1, 0, 0, 0.15f, true, true},      {"JumpDLand", 1, 0, 0, 0.15f, true, true},
    {"Slow01", 1, 0, 0, 0.9f, true, true},         {"Fast01", 1, 0, 0, 0.3f, true, true},
    {"Idle01", 1, 0, 0, 0.3f, true, true},         {"Hit01", 1, 0, 0, 0.3f, true, true},
    {"Idle01", 0, 0x10, 0, 0.15f, false, true},    {"Defeated01", 30, 0, 0x5, 0.15f, true, true},
    {"GooDefeated", 30, 0, 0, 0.15f, true, true},
};
// Each of the rolling ball's two states has a single conditional, and it leads to the other state.
const expectState kBallStates[] = {
    {"Idle01", 0x10, 0x0, {}, {1}},
    {"Move01", 0x10, 0x0, {}, {2}},
};
// Transition 1 goes from Idle01 to Move01 and transition 2 back. Both have a check but no
// callback, and both blend over 0.45 s.
const expectTran kBallTrans[] = {
    {"Move01", 1, 0, 0, 0.45f, true, false},
    {"Idle01", 1, 0, 0, 0.45f, true, false},
};

// Fixture for the table checks; each test builds its table inside the memory base pushed in SetUp.
class zEntPlayerAnimationTablesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        OSInit();
        xMemInit();
        // The base is pushed before any table is built so that TearDown's pop releases everything
        // the test made.
        xMemPushBase();
        // The animation system is started before any table builder runs.
        xAnimInit();
        // The bungee's blend times are its settings' defaults.
        char none[1] = {};
        xIniFile* ini = xIniParse(none, 0);
        // Loading these settings before a test builds its tables means the bungee transitions
        // created later get the 0.5 s and 0.1 s blends that kVQTrans lists.
        bungee_state::load_settings(*ini);
        xIniDestroy(ini);
    }
    // Pops back to the base pushed in SetUp, so no table survives into the next test.
    void TearDown() override { xMemPopBase(-1); }
};

// Walks the table's transition list from its head and reverses it, giving the newest-first list in
// creation order. Element 0 is transition 1, which is the numbering the expectation arrays use.
std::vector<xAnimTransition*> transitionsInOrder(const xAnimTable* t) {
    std::vector<xAnimTransition*> out;
    for (xAnimTransition* tr = t->TransitionList; tr != nullptr; tr = tr->Next)
        out.push_back(tr);
    std::reverse(out.begin(), out.end());
    return out;
}

// Counts the table's linked states; an empty list gives 0.
int stateCount(const xAnimTable* t) {
    int n = 0;
    for (const xAnimState* s = t->StateList; s != nullptr; s = s->Next)
        n++;
    return n;
}

// Turns a state's transition list into creation numbers, in list order, which is the order the
// engine tries them. A transition missing from the map becomes -1, which no expected list
// contains, so it shows up in the failure message. A null list gives an empty vector and matches
// {}.
std::vector<int> numbers(const xAnimTransitionList* list,
                         const std::map<const xAnimTransition*, int>& number) {
    std::vector<int> out;
    for (; list != nullptr; list = list->Next) {
        auto it = number.find(list->T);
        out.push_back(it != number.end() ? it->second : -1);
    }
    return out;
}

// S and T are deduced from the array sizes, so each expectation array fixes how many states and
// transitions the table must have.
template <size_t S, size_t T>
void checkTable(xAnimTable* table, const char* name, const expectState (&states)[S],
                const expectTran (&trans)[T]) {
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table->Name, name);
    // None of the four tables checked here carries table-level user flags.
    EXPECT_EQ(table->UserFlags, 0u);
    // The states below are looked up by name, so this count is what catches a state the array
    // leaves out.
    EXPECT_EQ(stateCount(table), static_cast<int>(S));
    const std::vector<xAnimTransition*> made = transitionsInOrder(table);
    // ASSERT rather than EXPECT, because the loop further down indexes made[i] for every expected
    // entry.
    ASSERT_EQ(made.size(), T);
    std::map<const xAnimTransition*, int> number;
    // Numbers start at 1 so they match the numbers written in the expectState lists.
    for (size_t i = 0; i < made.size(); i++)
        number[made[i]] = static_cast<int>(i + 1);

    for (const expectState& e : states) {
        SCOPED_TRACE(e.name);
        // Found by name, so two states with the same name would resolve to the first match.
        const xAnimState* s = xAnimTableGetState(table, e.name);
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s->Name, e.name);
        EXPECT_EQ(s->Flags & XANIM_STATE_MODE, e.kind);
        // No state may set any XANIM_STATE_SLOT bit, so every state plays in the first slot.
        EXPECT_EQ(s->Flags & XANIM_STATE_SLOT, 0u);
        EXPECT_EQ(s->UserFlags, e.userFlags);
        // Exact comparison: every state plays at unscaled speed.
        EXPECT_EQ(s->Speed, 1.0f);
        // Every state keeps the engine's default before-enter hook and has no per-state callback.
        EXPECT_EQ(s->BeforeEnter, xAnimDefaultBeforeEnter);
        EXPECT_EQ(s->StateCallback, nullptr);
        // Both lists are compared in full and in order, so a reordered priority list fails even
        // when it has the same members.
        EXPECT_EQ(numbers(s->Default, number), e.ends);
        EXPECT_EQ(numbers(s->List, number), e.conds);
    }
    // Second pass, by creation number. The trace prints i+1 so a failure names the same number
    // used in the state lists.
    for (size_t i = 0; i < T; i++) {
        SCOPED_TRACE(i + 1);
        const xAnimTransition* t = made[i];
        const expectTran& e = trans[i];
        ASSERT_NE(t->Dest, nullptr);
        EXPECT_STREQ(t->Dest->Name, e.to);
        EXPECT_EQ(t->Priority, e.priority);
        // Queue priority and the source and destination times are expected to be zero for every
        // transition in all four tables.
        EXPECT_EQ(t->QueuePriority, 0);
        EXPECT_EQ(t->Flags, e.flags);
        EXPECT_EQ(t->UserFlags, e.userFlags);
        EXPECT_EQ(t->SrcTime, 0.0f);
        EXPECT_EQ(t->DestTime, 0.0f);
        // A zero blend is tested exactly because 1/0 cannot serve as the expected value. Other
        // blends allow 1e-3 of float error in the stored reciprocal.
        if (e.blend == 0.0f)
            EXPECT_EQ(t->BlendRecip, 0.0f);
        else
            EXPECT_NEAR(t->BlendRecip, 1.0f / e.blend, 1e-3f);
        // Only presence is compared; which check or callback function is wired is left to the play
        // tests.
        EXPECT_EQ(t->Conditional != nullptr, e.hasCheck);
        EXPECT_EQ(t->Callback != nullptr, e.hasCallback);
    }
}

} // namespace

// The first character's table is named "VQ" and must match kVQStates and kVQTrans entry for entry.
TEST_F(zEntPlayerAnimationTablesTest, TheFirstCharactersTableHoldsEveryStateAndTransition) {
    checkTable(zEntPlayer_AnimTable(), "VQ", kVQStates, kVQTrans);
}

// The second character's table, named "Dorrel", checked against its own two arrays.
TEST_F(zEntPlayerAnimationTablesTest, TheSecondCharactersTableHoldsEveryStateAndTransition) {
    checkTable(zDorrel_AnimTable(), "Dorrel", kDorrelStates, kDorrelTrans);
}

// The duo's slide table, checked against kDuoStates and kDuoTrans.
TEST_F(zEntPlayerAnimationTablesTest, TheDuosSlideTableHoldsEveryStateAndTransition) {
    checkTable(zTambQel_AnimTable(), "TambQel", kDuoStates, kDuoTrans);
}

// The rolling ball's two-state table.
TEST_F(zEntPlayerAnimationTablesTest, TheRollingBallTableHoldsItsTwoStatesAndTransitions) {
    checkTable(zEntPlayer_BoulderVehicleAnimTable(), "BoulderVehicleTable", kBallStates,
               kBallTrans);
}

// The tongue table is a set of poses with no transitions, so it is checked directly rather than
// through checkTable.
TEST_F(zEntPlayerAnimationTablesTest, TheTongueTableHoldsSevenLoopingPosesAndNoTransitions) {
    xAnimTable* t = zTamblorTongue_AnimTable();
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->Name, "VQTongue");
    // A null transition list means the builder created no transition at all for this table.
    EXPECT_EQ(t->TransitionList, nullptr);
    EXPECT_EQ(stateCount(t), 7);
    for (const char* name : {"TongueSlide01", "TongueStart01", "TongueJump01", "TongueJumpXtra01",
                             "TongueDJumpApex01", "TongueFall01", "TongueLand01"}) {
        SCOPED_TRACE(name);
        const xAnimState* s = xAnimTableGetState(t, name);
        ASSERT_NE(s, nullptr);
        // Compared unmasked, so looping must be the only flag bit set on each pose.
        EXPECT_EQ(s->Flags, XANIM_STATE_LOOP);
        EXPECT_EQ(s->UserFlags, 0u);
        // With neither a conditional list nor an end list, no transition can ever leave the pose.
        EXPECT_EQ(s->List, nullptr);
        EXPECT_EQ(s->Default, nullptr);
    }
    // The first state made is the one a new player starts in.
    EXPECT_STREQ(t->StateList->Name, "TongueSlide01");
}

// Besides the transitions, the bubble bash start carries an effect; this test pins its fields and
// that it is the table's only effect.
TEST_F(zEntPlayerAnimationTablesTest, TheBubbleBashStartCarriesOneMissEffectAtFourTenths) {
    xAnimTable* t = zEntPlayer_AnimTable();
    const xAnimState* bash = xAnimTableGetState(t, "BbashStart01");
    ASSERT_NE(bash, nullptr);
    ASSERT_NE(bash->Effects, nullptr);
    // Exactly one effect is attached to BbashStart01; no second effect follows it.
    EXPECT_EQ(bash->Effects->Next, nullptr);
    EXPECT_EQ(bash->Effects->Flags, 1);
    EXPECT_EQ(bash->Effects->Param, 100);
    // Exact float comparison against 0.4. The play test instead sees the callback fire near 0.4 s,
    // within one frame.
    EXPECT_EQ(bash->Effects->StartTime, 0.4f);
    EXPECT_EQ(bash->Effects->EndTime, 0.0f);
    // The callback is compared by address with the named miss callback, not only checked for null.
    EXPECT_EQ(bash->Effects->Callback, BbashStart01EffectMissCB);
    // No other state of the table has an effect.
    int withEffects = 0;
    // Each state adds 1 to the count if it has any effect and 0 if it has none.
    for (const xAnimState* s = t->StateList; s != nullptr; s = s->Next)
        withEffects += s->Effects != nullptr;
    // BbashStart01 already counts for 1, so any other state carrying an effect makes this fail.
    EXPECT_EQ(withEffects, 1);
}
