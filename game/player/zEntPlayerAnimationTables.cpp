/*
 * Builds the animation tables of the player's five sets: the first character, the second
 * character, the duo on the slide, the tongue and the rolling-ball vehicle. Each table is made in
 * two steps. First, rows of state names are turned into states. Then rows of transitions are
 * created, addressed by the 1-based numbers written beside them, and the checks and callbacks come
 * from the included player modules. A few transitions are created once and then handed to further
 * source states through xAnimTableAddTransition. The first character's build also runs the bungee
 * insertion, and it stores the cruise bubble's stances and four of its transitions in the shared
 * cruise-bubble record.
 */
#include "game/player/zEntPlayerAnimationTables.h"

#include "core/anim/xAnim.h"
#include "game/player/zBungeeState.h"
#include "game/player/zEntCruiseBubble.h"
#include "game/player/zEntPlayerAttack.h"
#include "game/player/zEntPlayerBoulder.h"
#include "game/player/zEntPlayerHurt.h"
#include "game/player/zEntPlayerJumpCB.h"
#include "game/player/zEntPlayerLasso.h"
#include "game/player/zEntPlayerLedge.h"
#include "game/player/zEntPlayerLocomotion.h"
#include "game/player/zPlayer.h"

#include <cstdio>
#include <cstring>

namespace {

// State kinds (the play mode of the state flags; every player state plays on layer 0).
constexpr uint32_t kHold = XANIM_STATE_ONCE;
// Looping kind. Most states with this kind are left only when a checked transition fires, such as
// JumpLift01 leaving through JumpApexCheck.
constexpr uint32_t kLoop = XANIM_STATE_LOOP;
// Kind used by states that run to their end. Their way out is usually a row flagged kTranEnd, for
// example Land01 to Idle01 (row 5) or JumpStart01 to JumpApex01 (row 65).
constexpr uint32_t kEnd = XANIM_STATE_AUTO;
// Used only by the second character's Cartwheel01. Its own end transition (row 14) leads back into
// Cartwheel01, with QelCartwheelLoopCB as the callback.
constexpr uint32_t kEndSelf = XANIM_STATE_AUTO_SELF;
// An end transition: taken when the state's animation ends.
constexpr uint32_t kTranEnd = XANIM_TRAN_AUTO;

// One state to create: its name, its kind (one of the four constants above) and a user-flag word
// that goes unchanged to xAnimTableNewState.
struct stateRow {
    const char* name;
    // kHold is used only by the defeat states (Defeated.., GooDefeated, DefeatedGoo01,
    // DefeatedProjectile01), and no transition in these tables leaves any of them.
    uint32_t kind;
    // Passed through as given. This file gives no meaning to its bits, so copy the value of a
    // similar state when adding one.
    uint32_t userFlags;
};

// One transition: its sources (state names separated by blanks), destination, check,
// callback, flags, user flags, priority and blend time. Source and destination times and the
// queue priority are 0 throughout.
struct tranRow {
    // A blank-separated list of source state names. The second character's rows 79 to 81 leave it
    // null, because their sources are written into a copy just before creation. Creating those
    // rows directly would pass null.
    const char* from;
    const char* to;
    // When this is null and flags is kTranEnd, the end of the source state's animation alone
    // starts the transition. Rows 119, 120 and 123 have neither a check nor the end flag.
    xAnimTransitionConditional check;
    // Runs when the transition is taken. Null where nothing extra has to happen, as in most of the
    // end-of-animation rows.
    xAnimTransitionConditional callback;
    // 0 or kTranEnd in every row except row 54 of the first character, which passes 0x20 as it
    // stands.
    uint32_t flags;
    // The talk rows carry 0 to 3 for Talk01 to Talk04, and the inactive rows carry 0x20000 and
    // 0x20001. Every other value is passed through unread here.
    uint32_t userFlags;
    // Ranges from 0 to 30 across these tables. The hit rows use 20, and the first character's
    // defeat rows use 30.
    uint16_t priority;
    // Blend time passed as the transition's blend argument. The values here run from 0.0 (instant,
    // as in the tongue and wall-flight chains) to 0.9 (the duo slowing down).
    float blend;
};

// Creates each row's state in array order. Every state gets the same fixed remaining arguments,
// with xAnimDefaultBeforeEnter as its before-enter callback and no other callbacks. Only the name,
// kind and user flags differ between states.
void newStates(xAnimTable* t, const stateRow* rows, size_t count) {
    // `count` may be smaller than the array. The first character's build passes 72 here, so its
    // last four rows are created later.
    for (size_t i = 0; i < count; i++)
        xAnimTableNewState(t, rows[i].name, rows[i].kind, rows[i].userFlags, 1.0f, nullptr, nullptr,
                           0.0f, nullptr, nullptr, xAnimDefaultBeforeEnter, nullptr, nullptr);
}

// Creates one transition from a row and returns it. Callers keep the pointer so they can add the
// same transition to more source states, or store it in the cruise-bubble record.
xAnimTransition* newTransition(xAnimTable* t, const tranRow& r) {
    return xAnimTableNewTransition(t, r.from, r.to, r.check, r.callback, r.flags, r.userFlags, 0.0f,
                                   0.0f, r.priority, 0, r.blend, nullptr);
}

// Creates rows `first` to `last` inclusive, counted from 1 to match the numbers beside each row.
// For example, (23, 28) creates array entries 22 to 27. `first` must be at least 1 and `last` no
// more than the array's size. When first is greater than last, nothing is created.
void newTransitions(xAnimTable* t, const tranRow* rows, size_t first, size_t last) {
    for (size_t i = first; i <= last; i++)
        newTransition(t, rows[i - 1]);
}

// Counts the entries of a state-row array at compile time. For vqStates it gives 76. The overload
// for transition rows is further down, in the same unnamed namespace.
template <size_t N> constexpr size_t countOf(const stateRow (&)[N]) {
    return N;
}

// ---- The first character ("VQ") ----------------------------------------------------------

// The ground states, and those a hit or a defeat can interrupt; the first of each list is
// the source a shared transition is created with, the others receive it afterwards.
const char* const STANDARD_STATES[] = {"Idle01",     "Walk01",     "Run01",  "RunOutOfWorld01",
                                       "SlipRun01",  "SlipIdle01", "Land01", "LandHigh01",
                                       "Inactive01", "Inactive02", nullptr};
// Idle01 comes first only as the source for creating rows 29 to 37. The 42 names after it each
// receive all nine hit and defeat transitions, which makes 378 additions. No hit or defeat state
// is listed here, so none receives a transition to itself.
const char* const HIT_STATES[] = {"Idle01",
                                  "SlipIdle01",
                                  "Walk01",
                                  "Run01",
                                  "SlipRun01",
                                  "Land01",
                                  "LandHigh01",
                                  "LandRun01",
                                  "Inactive01",
                                  "Inactive02",
                                  "TongueStart01",
                                  "TongueSlide01",
                                  "TongueJump01",
                                  "TongueJumpXtra01",
                                  "TongueDJumpApex01",
                                  "TongueLand01",
                                  "JumpStart01",
                                  "JumpApex01",
                                  "DJumpStart01",
                                  "DJumpLift01",
                                  "Fall01",
                                  "Bspin01",
                                  "Bspin02",
                                  "BbashStart01",
                                  "BbashStart02",
                                  "BbashStrike01",
                                  "BbounceStart01",
                                  "BbounceAttack01",
                                  "BbounceStrike01",
                                  "BounceStart01",
                                  "BounceLift01",
                                  "BounceApex01",
                                  "Bbowl01",
                                  "BbowlStart01",
                                  "BbowlWindup01",
                                  "BbowlToss01",
                                  "BbowlRecover01",
                                  "WallLaunch01",
                                  "WallFlight01",
                                  "WallFlight02",
                                  "WallLand01",
                                  "WallFall01",
                                  "WallStick01",
                                  nullptr};
// The states from which the cruise bubble may start aiming.
const char* const CRUISE_BUBBLE_START_STATES[] = {
    "Idle01", "SlipIdle01", "Inactive01", "Inactive02", "Walk01",     "Run01",
    "Run02",  "Run03",      "Land01",     "LandRun01",  "LandHigh01", "Hit01",
    "Hit02",  "Hit03",      "Hit04",      "Hit05",      "WallLand01"};

// States 1 to 72, then the cruise bubble's four stances.
const stateRow vqStates[] = {
    {"Idle01", kLoop, 0x1},
    {"SlipIdle01", kLoop, 0x1},
    {"Inactive01", kEnd, 0x1},
    {"Inactive02", kEnd, 0x1},
    {"Walk01", kLoop, 0x44},
    {"Run01", kLoop, 0x46},
    {"Run02", kLoop, 0x46},
    {"Run03", kLoop, 0x46},
    {"RunOutOfWorld01", kLoop, 0x46},
    {"SlipRun01", kLoop, 0x46},
    {"JumpStart01", kEnd, 0xA},
    {"JumpLift01", kLoop, 0xA},
    {"JumpApex01", kEnd, 0xA},
    {"Fall01", kLoop, 0xA},
    {"Land01", kEnd, 0x0},
    {"LandRun01", kEnd, 0x6},
    {"BounceStart01", kEnd, 0xA},
    {"BounceLift01", kLoop, 0xA},
    {"BounceApex01", kEnd, 0xA},
    {"DJumpStart01", kEnd, 0xA},
    {"DJumpLift01", kLoop, 0xA},
    {"FallHigh01", kEnd, 0x0},
    {"LandHigh01", kEnd, 0x0},
    {"Bspin01", kEnd, 0x80A},
    {"Bspin02", kEnd, 0x80A},
    {"BbashStart01", kEnd, 0xE},
    {"BbashStart02", kEnd, 0xE},
    {"BbashStrike01", kEnd, 0x4000},
    {"BbashMiss01", kEnd, 0x0},
    {"BbounceAttack01", kLoop, 0x4000},
    {"BbounceStart01", kEnd, 0x0},
    {"BbounceStrike01", kEnd, 0x0},
    {"Bbowl01", kEnd, 0x0},
    {"BbowlStart01", kEnd, 0x0},
    {"BbowlWindup01", kLoop, 0x0},
    {"BbowlToss01", kEnd, 0x0},
    {"BbowlRecover01", kEnd, 0x80},
    {"LedgeGrab01", kEnd, 0x80},
    {"Hit01", kEnd, 0x80},
    {"Hit02", kEnd, 0x80},
    {"Hit03", kEnd, 0x80},
    {"Hit04", kEnd, 0x80},
    {"Hit05", kEnd, 0x80},
    {"Defeated01", kHold, 0x480},
    {"Defeated02", kHold, 0x480},
    {"Defeated03", kHold, 0x480},
    {"Defeated04", kHold, 0x480},
    {"Defeated05", kHold, 0x480},
    {"TongueSlide01", kLoop, 0x1840},
    {"TongueStart01", kEnd, 0xA},
    {"TongueJump01", kEnd, 0xA},
    {"TongueJumpXtra01", kEnd, 0xA},
    {"TongueDJumpApex01", kEnd, 0xA},
    {"TongueFall01", kLoop, 0xA},
    {"TongueLand01", kEnd, 0x1800},
    {"TongueTumble01", kEnd, 0x1800},
    {"Goo01", kLoop, 0x0},
    {"Goo02", kEnd, 0x0},
    {"GooDefeated", kHold, 0x480},
    {"WallLaunch01", kEnd, 0x8A},
    {"WallFlight01", kEnd, 0xA},
    {"WallFlight02", kLoop, 0xA},
    {"WallLand01", kEnd, 0xA},
    {"WallFall01", kLoop, 0xA},
    {"WallStick01", kLoop, 0xA},
    {"BoulderRoll01", kEnd, 0xA},
    {"BoulderRoll02", kLoop, 0xA},
    {"Talk04", kLoop, 0x1},
    {"Talk03", kLoop, 0x1},
    {"Talk02", kLoop, 0x1},
    {"Talk01", kLoop, 0x1},
    {"VirarovGrab01", kEnd, 0x80},
    {"cruise_bubble_aim", kLoop, 0x0},
    {"cruise_bubble_fire", kEnd, 0x0},
    {"cruise_bubble_fire2", kEnd, 0x0},
    {"cruise_bubble_idle", kLoop, 0x0},
};
// Rows 1 to 72 of vqStates are created before any transition. The remaining 76 - 72 = 4 rows, the
// cruise-bubble stances, are created only after rows 1 to 117 and the bungee insertion. Changing
// this number changes which states exist when the transitions are created.
constexpr size_t kVQOwnStates = 72;

// Transitions 1 to 136, in the order they are created. Those created from Idle01 alone are
// handed to the other standard or hit states afterwards.
const tranRow vqTransitions[] = {
    /*   1 */ {"Idle01 SlipIdle01 Inactive01 Inactive02 Walk01 Run01 Run02 Run03 Land01 LandRun01",
               "VirarovGrab01", VirarovGrabCheck, VirarovGrabCB, 0, 0, 2, 0.15f},
    /*   2 */ {"VirarovGrab01", "Idle01", nullptr, VirarovGrabStopCB, kTranEnd, 0, 1, 0.15f},
    /*   3 */ {"Inactive01", "Idle01", nullptr, IdleCB, kTranEnd, 0, 0, 0.15f},
    /*   4 */ {"Inactive02", "Idle01", nullptr, IdleCB, kTranEnd, 0, 0, 0.15f},
    /*   5 */ {"Land01", "Idle01", nullptr, IdleCB, kTranEnd, 0, 0, 0.1f},
    /*   6 */ {"LandHigh01", "Idle01", nullptr, IdleCB, kTranEnd, 0, 0, 0.1f},
    /*   7 */
    {"Idle01 Walk01 Run01 Run02 Run03 RunOutOfWorld01 SlipRun01", "SlipIdle01", IdleSlipCheck,
     IdleCB, 0, 0, 1, 0.15f},
    /*   8 */ {"LandRun01", "SlipIdle01", IdleSlipCheck, IdleCB, 0, 0, 1, 0.1f},
    /*   9 */ {"SlipIdle01", "Idle01", IdleCheck, IdleCB, 0, 0, 1, 0.15f},
    /*  10 */ {"Walk01", "Idle01", IdleCheck, IdleCB, 0, 0, 1, 0.15f},
    /*  11 */ {"Run01", "Idle01", IdleCheck, IdleCB, 0, 0, 1, 0.15f},
    /*  12 */ {"LandRun01", "Idle01", IdleCheck, IdleCB, 0, 0, 1, 0.1f},
    /*  13 */ {"SlipRun01", "Idle01", IdleCheck, IdleCB, 0, 0, 1, 0.15f},
    /*  14 */ {"Idle01", "Inactive01", InactiveCheck, InactiveCB, 0, 0x20000, 1, 0.15f},
    /*  15 */ {"Idle01", "Inactive02", InactiveCheck, InactiveCB, 0, 0x20001, 1, 0.15f},
    /*  16 */ {"Idle01", "Walk01", WalkCheck, NoSlipCB, 0, 0, 1, 0.15f},
    /*  17 */ {"Idle01", "Run01", RunStoicCheck, NoSlipCB, 0, 0, 1, 0.15f},
    /*  18 */ {"Idle01", "SlipRun01", RunSlipCheck, SlipRunCB, 0, 0, 2, 0.15f},
    /*  19 */ {"Idle01", "RunOutOfWorld01", RunOutOfWorldCheck, NoSlipCB, 0, 0x200100, 2, 0.15f},
    /*  20 */ {"Idle01", "Fall01", FallCheck, NoSlipCB, 0, 0, 1, 0.15f},
    /*  21 */ {"Idle01", "BbashStart01", BubbleBashCheckPunch, BubbleBashCB, 0, 0, 10, 0.1f},
    /*  22 */ {"Idle01", "BbashStart02", BubbleBashCheckGauntlet, BubbleBashCB, 0, 0, 10, 0.1f},
    /*  23 */ {"LandRun01", "Walk01", WalkCheck, nullptr, kTranEnd, 0, 1, 0.15f},
    /*  24 */ {"LandRun01", "Run01", RunStoicCheck, nullptr, kTranEnd, 0, 1, 0.1f},
    /*  25 */
    {"LandRun01", "RunOutOfWorld01", RunOutOfWorldCheck, nullptr, kTranEnd, 0x200100, 3, 0.1f},
    /*  26 */ {"LandRun01", "SlipRun01", RunSlipCheck, SlipRunCB, kTranEnd, 0, 2, 0.1f},
    /*  27 */
    {"Idle01 SlipIdle01 Inactive01 Inactive02 Walk01 Run01 RunOutOfWorld01 SlipRun01 Land01 "
     "LandRun01 LandHigh01 Goo01",
     "JumpStart01", JumpCheck, JumpCB, 0, 0, 10, 0.15f},
    /*  28 */
    {"Idle01 SlipIdle01 Walk01 Run01 RunOutOfWorld01 SlipRun01 JumpStart01 JumpApex01 Fall01 "
     "Land01 LandRun01 DJumpStart01 DJumpLift01 LandHigh01 BbashMiss01 BbounceAttack01 "
     "BbounceStart01",
     "BounceStart01", BounceCheck, BounceCB, 0, 0, 15, 0.15f},
    /*  29 */ {"Idle01", "Hit01", Hit01Check, Hit01CB, 0, 0, 20, 0.15f},
    /*  30 */ {"Idle01", "Hit02", Hit02Check, Hit02CB, 0, 0, 20, 0.15f},
    /*  31 */ {"Idle01", "Hit03", Hit03Check, Hit03CB, 0, 0, 20, 0.15f},
    /*  32 */ {"Idle01", "Hit04", Hit04Check, Hit04CB, 0, 0, 20, 0.15f},
    /*  33 */ {"Idle01", "Hit05", Hit05Check, Hit05CB, 0, 0, 20, 0.15f},
    /*  34 */ {"Idle01", "Defeated01", Defeated01Check, DefeatedCB, 0, 0x3, 30, 0.15f},
    /*  35 */ {"Idle01", "Defeated02", Defeated02Check, DefeatedCB, 0, 0x3, 30, 0.15f},
    /*  36 */ {"Idle01", "Defeated03", Defeated03Check, DefeatedCB, 0, 0x3, 30, 0.15f},
    /*  37 */ {"Idle01", "GooDefeated", GooCheck, GooDeathCB, 0, 0, 30, 0.15f},
    /*  38 */
    {"Idle01 SlipIdle01 Inactive01 Inactive02 Walk01 Run01 Run02 Run03 RunOutOfWorld01 SlipRun01 "
     "Land01 LandRun01 LandHigh01",
     "TongueStart01", SlideTrackCheck, SlideTrackCB, 0, 0, 9, 0.15f},
    /*  39 */ {"TongueSlide01", "Idle01", NoslideTrackCheck, NoslideTrackCB, 0, 0, 9, 0.15f},
    /*  40 */ {"TongueStart01", "TongueSlide01", nullptr, nullptr, kTranEnd, 0, 0, 0.0f},
    /*  41 */
    {"TongueSlide01 TongueStart01 TongueLand01", "TongueFall01", TrackFallCheck, TrackFallCB, 0, 0,
     9, 0.15f},
    /*  42 */ {"TongueDJumpApex01", "TongueFall01", nullptr, nullptr, kTranEnd, 0, 0, 0.2f},
    /*  43 */ {"TongueJump01", "TongueFall01", nullptr, nullptr, kTranEnd, 0, 0, 0.08f},
    /*  44 */ {"TongueLand01", "TongueSlide01", nullptr, nullptr, kTranEnd, 0, 0, 0.08f},
    /*  45 */ {"TongueSlide01 TongueLand01", "TongueJump01", JumpCheck, JumpCB, 0, 0, 10, 0.15f},
    /*  46 */
    {"TongueJump01 TongueFall01", "TongueJump01", TrackPrefallJumpCheck, JumpCB, 0, 0, 15, 0.15f},
    /*  47 */ {"TongueFall01", "TongueDJumpApex01", DblJumpCheck, DblJumpCB, 0, 0, 10, 0.2f},
    /*  48 */
    {"TongueJump01 TongueJumpXtra01 TongueDJumpApex01 TongueFall01", "TongueLand01", LandTrackCheck,
     SlideTrackCB, 0, 0, 1, 0.15f},
    /*  49 */
    {"TongueJump01 TongueJumpXtra01 TongueDJumpApex01 TongueFall01", "Land01", LandNoTrackCheck,
     NoslideTrackCB, 0, 0, 1, 0.15f},
    /*  50 */
    {"TongueJump01 TongueJumpXtra01 TongueDJumpApex01 TongueFall01", "LandRun01",
     LandNoTrackFastCheck, nullptr, 0, 0, 3, 0.15f},
    /*  51 */
    {"TongueJump01 TongueJumpXtra01 TongueDJumpApex01 TongueFall01", "Walk01", LandNoTrackWalkCheck,
     nullptr, 0, 0, 3, 0.15f},
    /*  52 */
    {"TongueJump01 TongueJumpXtra01 TongueDJumpApex01 TongueFall01", "SlipRun01",
     LandNoTrackSlipRunCheck, SlipRunCB, 0, 0, 4, 0.15f},
    /*  53 */
    {"TongueJump01 TongueJumpXtra01 TongueDJumpApex01 TongueFall01", "SlipIdle01",
     LandNoTrackSlipIdleCheck, nullptr, 0, 0, 4, 0.15f},
    /*  54 */
    {"TongueJump01", "TongueJumpXtra01", DblJumpCheck, TongueDblJumpCB, 0x20, 0, 10, 0.0f},
    /*  55 */
    {"TongueJumpXtra01", "TongueDJumpApex01", nullptr, TongueDblSpinCB, kTranEnd, 0, 1, 0.0f},
    /*  56 */
    {"Idle01 SlipIdle01 Inactive01 Inactive02 Walk01 Run01 Run02 Run03 RunOutOfWorld01 SlipRun01 "
     "Land01 LandRun01",
     "BoulderRoll01", BoulderRollCheck, BoulderRollWindupCB, 0, 0, 10, 0.5f},
    /*  57 */ {"BoulderRoll01", "BoulderRoll02", nullptr, BoulderRollCB, kTranEnd, 0, 0, 0.0f},
    /*  58 */ {"BoulderRoll02", "SlipIdle01", IdleSlipCheck, nullptr, 0, 0, 10, 0.25f},
    /*  59 */ {"BoulderRoll02", "Idle01", IdleCheck, nullptr, 0, 0, 10, 0.25f},
    /*  60 */ {"BoulderRoll02", "Walk01", WalkCheck, nullptr, 0, 0, 10, 0.25f},
    /*  61 */ {"BoulderRoll02", "Run01", RunStoicCheck, nullptr, 0, 0, 10, 0.25f},
    /*  62 */
    {"BoulderRoll02", "RunOutOfWorld01", RunOutOfWorldCheck, nullptr, 0, 0x200100, 10, 0.25f},
    /*  63 */ {"BoulderRoll02", "SlipRun01", RunSlipCheck, SlipRunCB, 0, 0, 10, 0.25f},
    /*  64 */ {"BoulderRoll02", "Fall01", FallCheck, nullptr, 0, 0, 10, 0.25f},
    /*  65 */ {"JumpStart01", "JumpApex01", nullptr, nullptr, kTranEnd, 0, 0, 0.08f},
    /*  66 */ {"JumpApex01", "Fall01", nullptr, nullptr, kTranEnd, 0, 0, 0.08f},
    /*  67 */ {"BounceStart01", "BounceLift01", nullptr, nullptr, kTranEnd, 0, 0, 0.15f},
    /*  68 */ {"BounceLift01", "BounceApex01", JumpApexCheck, nullptr, 0, 0, 1, 0.15f},
    /*  69 */ {"BounceApex01", "Fall01", nullptr, nullptr, kTranEnd, 0, 0, 0.15f},
    /*  70 */ {"DJumpStart01", "DJumpLift01", nullptr, nullptr, kTranEnd, 0, 0, 0.0f},
    /*  71 */ {"JumpLift01", "JumpApex01", JumpApexCheck, nullptr, 0, 0, 1, 0.15f},
    /*  72 */
    {"JumpStart01 JumpLift01 JumpApex01 Fall01 BounceStart01 BounceLift01 BounceApex01",
     "DJumpStart01", DblJumpCheck, DblJumpCB, 0, 0, 10, 0.15f},
    /*  73 */
    {"JumpStart01 JumpLift01 JumpApex01 Fall01 DJumpStart01 DJumpLift01 WallFlight01 WallFlight02 "
     "WallLand01 WallFall01 WallStick01",
     "WallLaunch01", WallJumpLaunchCheck, WallJumpLaunchCallback, 0, 0, 10, 0.15f},
    /*  74 */ {"WallLaunch01", "WallFlight01", nullptr, WallJumpCallback, kTranEnd, 0, 0, 0.0f},
    /*  75 */ {"WallFlight01", "WallFlight02", nullptr, nullptr, kTranEnd, 0, 0, 0.0f},
    /*  76 */
    {"WallFlight01 WallFlight02", "WallLand01", WallJumpFlightLandCheck, WallJumpFlightLandCallback,
     0, 0, 0, 0.08f},
    /*  77 */
    {"WallLand01", "WallFlight02", WallJumpLandFlightCheck, WallJumpLandFlightCallback, 0, 0, 0,
     0.08f},
    /*  78 */ {"WallLand01", "WallStick01", nullptr, WallJumpStickCB, kTranEnd, 0, 0, 0.15f},
    /*  79 */ {"WallStick01", "WallFall01", WallJumpFallCheck, WallJumpFallCB, 0, 0, 0, 0.15f},
    /*  80 */
    {"JumpApex01 Fall01 DJumpLift01 BbashStart01 BbashStart02 WallFlight01 WallFlight02 WallLand01 "
     "WallFall01",
     "Land01", LandCheck, LandCallback, 0, 0, 1, 0.15f},
    /*  81 */
    {"JumpApex01 Fall01 DJumpLift01 BbashStart01 BbashStart02 WallFlight01 WallFlight02 WallLand01 "
     "WallFall01",
     "LandHigh01", LandHighCheck, LandCallback, 0, 0, 2, 0.15f},
    /*  82 */
    {"JumpApex01 Fall01 DJumpLift01 BbashStart01 BbashStart02 WallFlight01 WallFlight02 WallLand01 "
     "WallFall01",
     "LandRun01", LandRunCheck, LandCallback, 0, 0, 3, 0.15f},
    /*  83 */
    {"JumpApex01 Fall01 DJumpLift01 BbashStart01 BbashStart02 WallFlight01 WallFlight02 WallLand01 "
     "WallFall01",
     "SlipRun01", LandSlipRunCheck, LandSlipRunCallback, 0, 0, 4, 0.15f},
    /*  84 */
    {"JumpApex01 Fall01 DJumpLift01 BbashStart01 BbashStart02 WallFlight01 WallFlight02 WallLand01 "
     "WallFall01",
     "SlipIdle01", LandSlipIdleCheck, LandCallback, 0, 0, 4, 0.15f},
    /*  85 */
    {"Idle01 SlipIdle01 Inactive01 Inactive02 Walk01 Run01 SlipRun01 JumpStart01 JumpLift01 "
     "JumpApex01 Fall01 Land01 LandRun01 BounceStart01 BounceLift01 BounceApex01 DJumpStart01 "
     "DJumpLift01 LandHigh01",
     "Bspin01", BubbleSpinCheck1, BubbleSpinCB, 0, 0, 10, 0.05f},
    /*  86 */
    {"Idle01 SlipIdle01 Inactive01 Inactive02 Walk01 Run01 SlipRun01 JumpStart01 JumpLift01 "
     "JumpApex01 Fall01 Land01 LandRun01 BounceStart01 BounceLift01 BounceApex01 DJumpStart01 "
     "DJumpLift01 LandHigh01",
     "Bspin02", BubbleSpinCheck2, BubbleSpinCB, 0, 0, 10, 0.05f},
    /*  87 */
    {"JumpStart01 JumpLift01 JumpApex01 Fall01 BounceStart01 BounceLift01 BounceApex01 "
     "DJumpStart01 DJumpLift01 BbashMiss01",
     "BbounceStart01", BubbleBounceCheck, BubbleBounceCB, 0, 0, 10, 0.15f},
    /*  88 */ {"Bspin01 Bspin02", "SlipIdle01", IdleSlipCheck, IdleCB, kTranEnd, 0, 1, 0.15f},
    /*  89 */ {"Bspin01 Bspin02", "Idle01", IdleCheck, IdleCB, kTranEnd, 0, 1, 0.15f},
    /*  90 */ {"Bspin01 Bspin02", "Walk01", WalkCheck, nullptr, kTranEnd, 0, 1, 0.15f},
    /*  91 */ {"Bspin01 Bspin02", "Run01", RunStoicCheck, nullptr, kTranEnd, 0, 1, 0.15f},
    /*  92 */
    {"Bspin01 Bspin02", "RunOutOfWorld01", RunOutOfWorldCheck, nullptr, kTranEnd, 0x200100, 3,
     0.15f},
    /*  93 */ {"Bspin01 Bspin02", "SlipRun01", RunSlipCheck, SlipRunCB, kTranEnd, 0, 4, 0.15f},
    /*  94 */ {"Bspin01 Bspin02", "Fall01", nullptr, nullptr, kTranEnd, 0, 1, 0.15f},
    /*  95 */ {"BbashStart01 BbashStart02", "Fall01", nullptr, nullptr, kTranEnd, 0, 1, 0.1f},
    /*  96 */
    {"BbashStart01 BbashStart02", "BbashStrike01", BBashStrikeCheck, BBashStrikeCB, 0, 0, 2, 0.01f},
    /*  97 */ {"BbashStrike01", "Fall01", nullptr, nullptr, kTranEnd, 0, 1, 0.15f},
    /*  98 */ {"BbounceStart01", "BbounceAttack01", nullptr, BBounceAttackCB, kTranEnd, 0, 1, 0.1f},
    /*  99 */
    {"BbounceAttack01", "BbounceStrike01", BBounceStrikeCheck, BBounceStrikeCB, 0, 0, 1, 0.0f},
    /* 100 */ {"BbounceAttack01", "JumpLift01", BBounceToJumpCheck, BBounceToJumpCB, 0, 0, 1, 0.1f},
    /* 101 */ {"BbounceStrike01", "SlipIdle01", IdleSlipCheck, IdleCB, kTranEnd, 0, 1, 0.15f},
    /* 102 */ {"BbounceStrike01", "Idle01", IdleCheck, IdleCB, kTranEnd, 0, 1, 0.15f},
    /* 103 */ {"BbounceStrike01", "Walk01", WalkCheck, nullptr, kTranEnd, 0, 1, 0.15f},
    /* 104 */ {"BbounceStrike01", "Run01", RunStoicCheck, nullptr, kTranEnd, 0, 1, 0.15f},
    /* 105 */
    {"BbounceStrike01", "RunOutOfWorld01", RunOutOfWorldCheck, nullptr, kTranEnd, 0x200100, 3,
     0.15f},
    /* 106 */ {"BbounceStrike01", "SlipRun01", RunSlipCheck, SlipRunCB, kTranEnd, 0, 4, 0.15f},
    /* 107 */
    {"JumpStart01 JumpLift01 JumpApex01 Fall01 DJumpStart01 DJumpLift01", "LedgeGrab01",
     LedgeGrabCheck, LedgeGrabCB, 0, 0, 11, 0.1f},
    /* 108 */ {"LedgeGrab01", "Idle01", nullptr, LedgeFinishCB, kTranEnd, 0, 0, 0.1f},
    /* 109 */
    {"Idle01 SlipIdle01 Inactive01 Inactive02 Walk01 Run01 Run02 Run03 SlipRun01 Land01 LandRun01 "
     "LandHigh01",
     "BbowlStart01", BbowlCheck, BbowlCB, 0, 0, 10, 0.1f},
    /* 110 */ {"BbowlStart01", "BbowlWindup01", nullptr, nullptr, kTranEnd, 0, 1, 0.15f},
    /* 111 */ {"BbowlWindup01", "BbowlToss01", BbowlWindupEndCheck, nullptr, 0, 0, 1, 0.15f},
    /* 112 */ {"BbowlToss01", "BbowlRecover01", nullptr, BbowlTossEndCB, kTranEnd, 0, 1, 0.15f},
    /* 113 */ {"BbowlRecover01", "Walk01", BbowlRecoverWalkCheck, nullptr, 0, 0, 1, 0.15f},
    /* 114 */ {"BbowlRecover01", "Run01", BbowlRecoverRunCheck, nullptr, 0, 0, 1, 0.15f},
    /* 115 */
    {"BbowlRecover01", "RunOutOfWorld01", BbowlRecoverRunOutOfWorldCheck, nullptr, 0, 0x200100, 3,
     0.15f},
    /* 116 */ {"BbowlRecover01", "SlipRun01", BbowlRecoverRunSlipCheck, SlipRunCB, 0, 0, 4, 0.15f},
    /* 117 */ {"BbowlRecover01", "Idle01", nullptr, IdleCB, kTranEnd, 0, 1, 0.15f},
    /* 118 */
    {"Idle01 SlipIdle01 Inactive01 Inactive02 Walk01 Run01 Run02 Run03 Land01 LandRun01 LandHigh01 "
     "Hit01 Hit02 Hit03 Hit04 Hit05 WallLand01",
     "cruise_bubble_aim", cruise_bubble::CruiseBubble::check_anim_aim, nullptr, 0, 0, 0, 0.15f},
    /* 119 */ {"cruise_bubble_aim", "cruise_bubble_fire", nullptr, nullptr, 0, 0, 0, 0.15f},
    /* 120 */ {"cruise_bubble_aim", "cruise_bubble_fire2", nullptr, nullptr, 0, 0, 0, 0.15f},
    /* 121 */ {"cruise_bubble_fire", "cruise_bubble_idle", nullptr, nullptr, kTranEnd, 0, 0, 0.15f},
    /* 122 */
    {"cruise_bubble_fire2", "cruise_bubble_idle", nullptr, nullptr, kTranEnd, 0, 0, 0.15f},
    /* 123 */
    {"cruise_bubble_aim cruise_bubble_fire cruise_bubble_fire2 cruise_bubble_idle", "Idle01",
     nullptr, nullptr, 0, 0, 0, 0.15f},
    /* 124 */ {"Hit01", "Idle01", nullptr, IdleCB, kTranEnd, 0, 0, 0.15f},
    /* 125 */ {"Hit02", "Idle01", nullptr, IdleCB, kTranEnd, 0, 0, 0.15f},
    /* 126 */ {"Hit03", "Idle01", nullptr, IdleCB, kTranEnd, 0, 0, 0.15f},
    /* 127 */ {"Hit04", "Idle01", nullptr, IdleCB, kTranEnd, 0, 0, 0.15f},
    /* 128 */ {"Hit05", "Idle01", nullptr, IdleCB, kTranEnd, 0, 0, 0.15f},
    /* 129 */
    {"Idle01 SlipIdle01 Inactive01 Inactive02", "Talk01", zPlayer::TalkCheck, nullptr, 0, 0, 20,
     0.15f},
    /* 130 */
    {"Idle01 SlipIdle01 Inactive01 Inactive02", "Talk02", zPlayer::TalkCheck, nullptr, 0, 0x1, 20,
     0.15f},
    /* 131 */
    {"Idle01 SlipIdle01 Inactive01 Inactive02", "Talk03", zPlayer::TalkCheck, nullptr, 0, 0x2, 20,
     0.15f},
    /* 132 */
    {"Idle01 SlipIdle01 Inactive01 Inactive02", "Talk04", zPlayer::TalkCheck, nullptr, 0, 0x3, 20,
     0.15f},
    /* 133 */ {"Talk01", "Idle01", zPlayer::TalkDoneCheck, nullptr, 0, 0, 20, 0.15f},
    /* 134 */ {"Talk02", "Idle01", zPlayer::TalkDoneCheck, nullptr, 0, 0x1, 20, 0.15f},
    /* 135 */ {"Talk03", "Idle01", zPlayer::TalkDoneCheck, nullptr, 0, 0x2, 20, 0.15f},
    /* 136 */ {"Talk04", "Idle01", zPlayer::TalkDoneCheck, nullptr, 0, 0x3, 20, 0.15f},
};

} // namespace

// Builds the first character's table in a fixed order. Rows are created in number order, except
// where a shared transition is created once and then added to more states. The returned table
// belongs to the caller.
xAnimTable* zEntPlayer_AnimTable() {
    xAnimTable* t = xAnimTableNew("VQ", 0);
    // Creates only the character's own 72 states at this point. The cruise-bubble stances are
    // created near the end.
    newStates(t, vqStates, kVQOwnStates);

    // Rows 1 to 15: the coin grab, the idle, inactive and landing returns to Idle01, the slip and
    // stop checks, and the two inactive variants.
    newTransitions(t, vqTransitions, 1, 15);
    // Rows 16 to 22 all start from Idle01 and lead to Walk01, Run01, SlipRun01, RunOutOfWorld01,
    // Fall01, BbashStart01 and BbashStart02. Keeping their pointers lets the other ground states
    // share them.
    xAnimTransition* standard[7];
    for (size_t i = 0; i < 7; i++)
        standard[i] = newTransition(t, vqTransitions[16 + i - 1]);
    // Hands the seven shared transitions to every standard state after Idle01, until the null end
    // marker. A state never receives the transition that leads to itself. For example, Walk01
    // skips row 16 and SlipRun01 skips row 18. With nine receiving states and four such skips,
    // this makes 59 additions.
    for (size_t s = 1; STANDARD_STATES[s] != nullptr; s++)
        for (size_t i = 0; i < 7; i++)
            if (std::strcmp(STANDARD_STATES[s], vqTransitions[16 + i - 1].to) != 0)
                xAnimTableAddTransition(t, standard[i], STANDARD_STATES[s]);
    // LandRun01 is not a standard state, so it gets only entries 2 to 6: slip run, out of world,
    // fall and the two bash starts. It does not get walk and run here, because rows 23 and 24 give
    // it those only when its animation ends.
    for (size_t i = 2; i < 7; i++)
        xAnimTableAddTransition(t, standard[i], "LandRun01");
    // Rows 23 to 28: LandRun01's end-of-animation exits, the ground jump, and the bounce from the
    // ground, air and bounce-attack states.
    newTransitions(t, vqTransitions, 23, 28);
    // Rows 29 to 37 are Hit01 to Hit05, Defeated01 to Defeated03 and GooDefeated, all created from
    // Idle01. They are then shared with every state in HIT_STATES.
    xAnimTransition* hits[9];
    for (size_t i = 0; i < 9; i++)
        hits[i] = newTransition(t, vqTransitions[29 + i - 1]);
    // Unlike the standard loop above, this adds every transition to every listed state without a
    // name check. The loop stops at the null marker at the end of HIT_STATES.
    for (size_t s = 1; HIT_STATES[s] != nullptr; s++)
        for (size_t i = 0; i < 9; i++)
            xAnimTableAddTransition(t, hits[i], HIT_STATES[s]);
    // Rows 38 to 117: slide track and tongue chain, boulder roll, jumps, bounces, wall jump,
    // landings, bubble spin, bash and bounce attack, ledge grab, and bubble bowl.
    newTransitions(t, vqTransitions, 38, 117);

    // The bungee insertion runs after the character's own states and rows 1 to 117, and before the
    // cruise-bubble stances and rows 118 to 136 are created.
    bungee_state::insert_animations(*t);

    // The cruise bubble's four stances and the transitions it starts itself go into its record.
    cruise_bubble::CruiseBubble& cb = cruise_bubble::CruiseBubble::shared;
    // Creates the last four rows of vqStates: aim, fire, fire2 and idle, in that order.
    newStates(t, vqStates + kVQOwnStates, countOf(vqStates) - kVQOwnStates);
    // The record's player_states[0] to [3] follow the same row order as the states just created.
    // Each state is looked up by name rather than counted, so the order of the rows decides which
    // slot gets which stance.
    for (size_t i = 0; i < 4; i++)
        cb.player_states[i] = xAnimTableGetState(t, vqStates[kVQOwnStates + i].name);
    // The aiming transition's sources, written out the way the cruise bubble lists them.
    char sources[272] = {};
    // Joins the seventeen start states, each followed by a blank. These are the same states that
    // row 118's own text names, and the built list ends in a trailing blank.
    for (const char* name : CRUISE_BUBBLE_START_STATES) {
        // The bound is the room left minus one for the terminator, so a longer list would be cut
        // short rather than written past the buffer. The seventeen names need 117 characters plus
        // 17 blanks, 134 in all, well inside 272.
        std::strncat(sources, name, sizeof(sources) - std::strlen(sources) - 1);
        std::strncat(sources, " ", sizeof(sources) - std::strlen(sources) - 1);
    }
    // Copies row 118 so that the table entry itself stays unchanged, then replaces only its
    // sources with the built list.
    tranRow aim = vqTransitions[118 - 1];
    aim.from = sources;
    // The aiming transition (check CruiseBubble::check_anim_aim, destination cruise_bubble_aim) is
    // stored in the record rather than discarded.
    cb.aim_transition = newTransition(t, aim);
    // Rows 119 and 120 have no check and no end flag. The record keeps both pointers, one leading
    // to each firing stance.
    cb.fire_transition = newTransition(t, vqTransitions[119 - 1]);
    cb.fire2_transition = newTransition(t, vqTransitions[120 - 1]);
    // Rows 121 and 122 return from either firing stance to cruise_bubble_idle when its animation
    // ends. They are not stored.
    newTransitions(t, vqTransitions, 121, 122);
    // Row 123 leaves any of the four stances for Idle01 without a check or end flag, and the
    // record keeps it as its idle transition.
    cb.idle_transition = newTransition(t, vqTransitions[123 - 1]);
    // Rows 124 to 136: the hit states' returns to Idle01, and the four talk animations in and out.
    // Talk01 to Talk04 are matched by user flags 0 to 3.
    newTransitions(t, vqTransitions, 124, 136);

    // Looked up by name after every state exists. When the state is missing, the effect is simply
    // not added.
    xAnimState* bash = xAnimTableGetState(t, "BbashStart01");
    // Attaches BbashStart01EffectMissCB to the bash start. The numeric arguments are passed as
    // written.
    if (bash != nullptr)
        xAnimStateNewEffect(bash, 1, 100, 0.4f, 0.0f, BbashStart01EffectMissCB, 0);
    return t;
}

namespace {

// ---- The second character ("Dorrel") ------------------------------------------------------

const stateRow dorrelStates[] = {
    {"Idle01", kLoop, 0x1},
    {"SlipIdle01", kLoop, 0x1},
    {"Inactive01", kEnd, 0x1},
    {"Inactive02", kEnd, 0x1},
    {"Walk01", kLoop, 0x44},
    {"Walk02", kLoop, 0x44},
    {"Walk03", kLoop, 0x44},
    {"Run01", kLoop, 0x46},
    {"Run02", kLoop, 0x46},
    {"Run03", kLoop, 0x46},
    {"RunOutOfWorld01", kLoop, 0x46},
    {"SlipRun01", kLoop, 0x46},
    {"JumpStart01", kEnd, 0xA},
    {"Fall01", kLoop, 0xA},
    {"Land01", kEnd, 0x0},
    {"BounceStart01", kEnd, 0xA},
    {"BounceLift01", kLoop, 0xA},
    {"BounceApex01", kEnd, 0xA},
    {"DJumpStart01", kEnd, 0xA},
    {"FallHigh01", kLoop, 0xA},
    {"LandHigh01", kEnd, 0x0},
    {"LedgeGrab01", kEnd, 0x80},
    {"StunJump", kEnd, 0x400A},
    {"StunJump02", kEnd, 0x400A},
    {"StunFall", kLoop, 0x400A},
    {"StunFall02", kLoop, 0x400A},
    {"StunLand", kEnd, 0x80},
    {"StunLand02", kEnd, 0x80},
    {"Hit01", kEnd, 0x80},
    {"Hit02", kEnd, 0x80},
    {"Hit03", kEnd, 0x80},
    {"Melee01", kEnd, 0x80A},
    {"Melee02", kEnd, 0x80A},
    {"Defeated01", kHold, 0x480},
    {"Defeated02", kHold, 0x480},
    {"DefeatedGoo01", kHold, 0x480},
    {"DefeatedProjectile01", kHold, 0x480},
    {"ButtSlide01", kLoop, 0x1840},
    {"Talk04", kLoop, 0x1},
    {"Talk03", kLoop, 0x1},
    {"Talk02", kLoop, 0x1},
    {"Talk01", kLoop, 0x1},
    {"Carry_Pickup", kEnd, 0x80},
    {"Carry_PickupFail", kEnd, 0x80},
    {"Carry_Idle", kLoop, 0x0},
    {"Carry_Walk", kLoop, 0x4},
    {"Carry_Throw", kEnd, 0x0},
    {"Carry_PickupItem", kLoop, 0x0},
    {"Carry_IdleItem", kLoop, 0x0},
    {"Carry_WalkItem", kLoop, 0x0},
    {"Carry_ThrowItem", kLoop, 0x0},
    {"Carry_HammerStart", kEnd, 0x0},
    {"Carry_HammerSpin", kLoop, 0x0},
    {"Carry_HammerThrow", kEnd, 0x0},
    {"Carry_HammerStartItem", kEnd, 0x0},
    {"Carry_HammerSpinItem", kLoop, 0x0},
    {"VirarovGrab01", kEnd, 0x80},
    {"Cartwheel01", kEndSelf, 0xC},
    {"LassoSwingCatch01", kEnd, 0x0},
    {"LassoSwingCatch02", kEnd, 0x0},
    {"LassoSwing", kLoop, 0x40},
    {"LassoSwingRelease", kEnd, 0x0},
};

// Transitions 1 to 89; 79 to 81 (the defeats) are created from the ground states and then
// handed to five further lists.
const tranRow dorrelTransitions[] = {
    /*   1 */ {"Idle01 SlipIdle01 Inactive01 Inactive02 Walk01 Run01 SlipRun01",
               "LassoSwingCatch01", LassoSwingGroundedBeginCheck, LassoSwingGroundedBeginCB, 0, 0,
               1, 0.15f},
    /*   2 */
    {"JumpStart01 Fall01 BounceStart01 BounceLift01 BounceApex01 DJumpStart01 ButtSlide01",
     "LassoSwingCatch01", LassoSwingBeginCheck, LassoSwingBeginCB, 0, 0, 1, 0.15f},
    /*   3 */
    {"LassoSwingCatch01", "LassoSwingCatch02", nullptr, LassoSwingTossCB, kTranEnd, 0, 0, 0.15f},
    /*   4 */ {"LassoSwingCatch02", "LassoSwing", nullptr, LassoSwingCB, kTranEnd, 0, 0, 0.15f},
    /*   5 */
    {"LassoSwingCatch01 LassoSwingCatch02 LassoSwing", "SlipIdle01", IdleSlipCheck,
     LassoSwingGroundedCB, 0, 0, 1, 0.15f},
    /*   6 */
    {"LassoSwingCatch01 LassoSwingCatch02 LassoSwing", "Idle01", IdleCheck, LassoSwingGroundedCB, 0,
     0, 1, 0.15f},
    /*   7 */
    {"LassoSwingCatch01 LassoSwingCatch02 LassoSwing", "Walk01", WalkCheck, LassoSwingGroundedCB, 0,
     0, 1, 0.15f},
    /*   8 */
    {"LassoSwingCatch01 LassoSwingCatch02 LassoSwing", "Run01", RunAnyCheck, LassoSwingGroundedCB,
     0, 0, 1, 0.15f},
    /*   9 */
    {"LassoSwingCatch01 LassoSwingCatch02 LassoSwing", "RunOutOfWorld01", RunOutOfWorldCheck,
     LassoSwingGroundedCB, 0, 0, 1, 0.15f},
    /*  10 */
    {"LassoSwingCatch01 LassoSwingCatch02 LassoSwing", "SlipRun01", RunSlipCheck,
     LassoSwingGroundedCB, 0, 0, 1, 0.15f},
    /*  11 */
    {"LassoSwingCatch01 LassoSwingCatch02 LassoSwing", "Fall01", LassoSwingReleaseCheck,
     LassoSwingReleaseCB, 0, 0, 1, 0.15f},
    /*  12 */
    {"Idle01 SlipIdle01 Inactive01 Inactive02 Walk01 Walk02 Walk03 Run01 Run02 Run03 SlipRun01 "
     "Land01",
     "Cartwheel01", QelCartwheelCheck, QelCartwheelCB, 0, 0, 0, 0.15f},
    /*  13 */
    {"Cartwheel01", "Idle01", QelCartwheelNoCartwheelCheck, QelNoCartwheelCB, 0, 0, 1, 0.25f},
    /*  14 */ {"Cartwheel01", "Cartwheel01", nullptr, QelCartwheelLoopCB, kTranEnd, 0, 1, 0.01f},
    /*  15 */
    {"Idle01 SlipIdle01 Inactive01 Inactive02 Walk01 Walk02 Walk03 Run01 Run02 Run03 Land01 "
     "LandHigh01 Melee01 Melee02 Carry_Idle Carry_Walk Carry_IdleItem Carry_WalkItem",
     "VirarovGrab01", VirarovGrabCheck, VirarovGrabCB, 0, 0, 5, 0.15f},
    /*  16 */ {"VirarovGrab01", "Idle01", nullptr, VirarovGrabStopCB, kTranEnd, 0, 1, 0.15f},
    /*  17 */ {"Carry_Pickup", "Carry_Idle", nullptr, nullptr, kTranEnd, 0, 0, 0.1f},
    /*  18 */ {"Carry_Throw", "Idle01", nullptr, nullptr, kTranEnd, 0, 0, 0.1f},
    /*  19 */ {"Carry_PickupFail", "Idle01", nullptr, nullptr, kTranEnd, 0, 0, 0.1f},
    /*  20 */ {"Carry_Idle", "Carry_Walk", AnyMoveCheck, nullptr, 0, 0, 0, 0.15f},
    /*  21 */ {"Carry_Walk", "Carry_Idle", AnyStopCheck, nullptr, 0, 0, 0, 0.15f},
    /*  22 */
    {"Carry_Idle Carry_Walk", "Carry_Throw", DorrelGrabThrowStart, DorrelGrabThrowStartCB, 0, 0, 0,
     0.15f},
    /*  23 */
    {"Idle01 SlipIdle01 Inactive01 Inactive02 Walk01 Walk02 Walk03 Run01 Run02 Run03 SlipRun01 "
     "Land01",
     "Carry_Pickup", DorrelGrabCheck, DorrelGrabCB, 0, 0, 0, 0.15f},
    /*  24 */
    {"Idle01 SlipIdle01 Inactive01 Inactive02 Walk01 Walk02 Walk03 Run01 Run02 Run03 Land01",
     "Carry_PickupFail", DorrelGrabFailed, nullptr, 0, 0, 0, 0.15f},
    /*  25 */
    {"Carry_Pickup Carry_Idle Carry_Walk Carry_HammerSpin", "Idle01", DorrelGrabKill, nullptr, 0, 0,
     0, 0.15f},
    /*  26 */
    {"Carry_Throw", "Carry_HammerStart", DorrelHammerCheck, DorrelHammerCB, 0, 0, 0, 0.15f},
    /*  27 */
    {"Carry_HammerStart", "Carry_HammerSpin", nullptr, DorrelHammerSpinCB, kTranEnd, 0, 0, 0.1f},
    /*  28 */
    {"Carry_HammerSpin", "Carry_HammerThrow", DorrelHammerThrowCheck, DorrelHammerThrowCB, 0, 0, 0,
     0.15f},
    /*  29 */ {"Carry_HammerThrow", "Idle01", nullptr, nullptr, kTranEnd, 0, 0, 0.1f},
    /*  30 */
    {"Idle01 SlipIdle01 Inactive01 Inactive02 Walk01 Walk02 Walk03 Run01 Run02 Run03 SlipRun01 "
     "Land01 Cartwheel01",
     "Melee01", DorrelAttackCheckMelee1, DorrelMeleeCB, 0, 0, 0, 0.05f},
    /*  31 */
    {"Idle01 SlipIdle01 Inactive01 Inactive02 Walk01 Walk02 Walk03 Run01 Run02 Run03 SlipRun01 "
     "Land01 Cartwheel01",
     "Melee02", DorrelAttackCheckMelee2, DorrelMeleeCB, 0, 0, 0, 0.05f},
    /*  32 */ {"Melee01 Melee02", "SlipIdle01", IdleSlipCheck, nullptr, kTranEnd, 0, 1, 0.0f},
    /*  33 */ {"Melee01 Melee02", "Idle01", IdleCheck, nullptr, kTranEnd, 0, 1, 0.0f},
    /*  34 */ {"Melee01 Melee02", "Walk01", WalkStoicCheck, nullptr, kTranEnd, 0, 1, 0.15f},
    /*  35 */ {"Melee01 Melee02", "Run01", RunStoicCheck, nullptr, kTranEnd, 0, 1, 0.15f},
    /*  36 */
    {"Melee01 Melee02", "RunOutOfWorld01", RunOutOfWorldCheck, nullptr, kTranEnd, 0, 1, 0.15f},
    /*  37 */ {"Melee01 Melee02", "SlipRun01", RunSlipCheck, nullptr, kTranEnd, 0, 1, 0.15f},
    /*  38 */ {"Land01 LandHigh01", "Idle01", nullptr, nullptr, kTranEnd, 0, 0, 0.1f},
    /*  39 */ {"JumpStart01", "Fall01", nullptr, nullptr, kTranEnd, 0, 0, 0.0f},
    /*  40 */ {"DJumpStart01", "Fall01", nullptr, nullptr, kTranEnd, 0, 0, 0.0f},
    /*  41 */
    {"Idle01 SlipIdle01 Walk01 Walk02 Walk03 Run01 Run02 Run03 RunOutOfWorld01 SlipRun01 "
     "JumpStart01 Fall01 Land01 DJumpStart01 LandHigh01 StunJump StunJump02 StunFall StunLand",
     "BounceStart01", BounceCheck, BounceCB, 0, 0, 15, 0.15f},
    /*  42 */ {"BounceStart01", "BounceLift01", nullptr, nullptr, kTranEnd, 0, 0, 0.15f},
    /*  43 */ {"BounceLift01", "BounceApex01", JumpApexCheck, nullptr, 0, 0, 1, 0.15f},
    /*  44 */ {"BounceApex01", "Fall01", nullptr, nullptr, kTranEnd, 0, 0, 0.15f},
    /*  45 */
    {"Idle01 Walk01 Walk02 Walk03 Run01 Run02 Run03 RunOutOfWorld01 SlipRun01", "SlipIdle01",
     IdleSlipCheck, nullptr, 0, 0, 1, 0.15f},
    /*  46 */
    {"SlipIdle01 Walk01 Run01 RunOutOfWorld01 SlipRun01", "Idle01", IdleCheck, nullptr, 0, 0, 1,
     0.15f},
    /*  47 */ {"Walk02 Run02", "Idle01", IdleStoicCheck, IdleCB, 0, 0, 1, 0.15f},
    /*  48 */ {"Walk03 Run03", "Idle01", IdleStoicCheck, IdleCB, 0, 0, 1, 0.15f},
    /*  49 */
    {"Idle01 SlipIdle01 Inactive01 Inactive02 Run01 Run02 Run03 RunOutOfWorld01 SlipRun01 Land01 "
     "LandHigh01",
     "Walk01", WalkStoicCheck, nullptr, 0, 0, 1, 0.15f},
    /*  50 */
    {"Idle01 SlipIdle01 Inactive01 Inactive02 Walk01 Walk02 Walk03 Run02 Run03 RunOutOfWorld01 "
     "SlipRun01 Land01 LandHigh01",
     "Run01", RunStoicCheck, nullptr, 0, 0, 1, 0.15f},
    /*  51 */
    {"Idle01 SlipIdle01 Inactive01 Inactive02 Walk01 Walk02 Walk03 Run01 Run02 Run03 SlipRun01 "
     "Land01 LandHigh01",
     "RunOutOfWorld01", RunOutOfWorldCheck, nullptr, 0, 0, 1, 0.15f},
    /*  52 */
    {"Idle01 SlipIdle01 Inactive01 Inactive02 Walk01 Walk02 Walk03 Run01 Run02 Run03 "
     "RunOutOfWorld01 Land01 LandHigh01",
     "SlipRun01", RunSlipCheck, nullptr, 0, 0, 1, 0.15f},
    /*  53 */
    {"Idle01 SlipIdle01 Inactive01 Inactive02 Walk01 Walk02 Walk03 Run01 Run02 Run03 "
     "RunOutOfWorld01 SlipRun01 Land01 LandHigh01",
     "JumpStart01", JumpCheck, JumpCB, 0, 0, 10, 0.15f},
    /*  54 */ {"Cartwheel01", "JumpStart01", JumpCheck, JumpCB, 0, 0, 10, 0.25f},
    /*  55 */
    {"JumpStart01 Fall01 BounceStart01 BounceLift01 BounceApex01 FallHigh01", "DJumpStart01",
     DblJumpCheck, DblJumpCB, 0, 0, 10, 0.15f},
    /*  56 */
    {"JumpStart01 Fall01 BounceApex01 DJumpStart01 FallHigh01", "Land01", LandCheck, nullptr, 0, 0,
     1, 0.15f},
    /*  57 */
    {"JumpStart01 Fall01 BounceApex01 DJumpStart01 FallHigh01", "SlipRun01", LandSlipRunCheck,
     nullptr, 0, 0, 2, 0.15f},
    /*  58 */
    {"JumpStart01 Fall01 BounceApex01 DJumpStart01 FallHigh01", "SlipIdle01", LandSlipIdleCheck,
     nullptr, 0, 0, 2, 0.15f},
    /*  59 */
    {"Idle01 SlipIdle01 Inactive01 Inactive02 Walk01 Walk02 Walk03 Run01 Run02 Run03 "
     "RunOutOfWorld01 SlipRun01 Land01 LandHigh01",
     "Fall01", FallCheck, nullptr, 0, 0, 1, 0.15f},
    /*  60 */
    {"JumpStart01 Fall01 BounceStart01 BounceLift01 BounceApex01 DJumpStart01 FallHigh01",
     "StunJump", DorrelStunCheckButtslam, nullptr, 0, 0, 10, 0.125f},
    /*  61 */
    {"JumpStart01 Fall01 BounceStart01 BounceLift01 BounceApex01 DJumpStart01 FallHigh01",
     "StunJump02", DorrelStunCheckHeadbutt, nullptr, 0, 0, 10, 0.125f},
    /*  62 */ {"StunJump", "StunFall", nullptr, StunStartFallCB, kTranEnd, 0, 0, 0.0f},
    /*  63 */ {"StunFall", "StunLand", LandCheck, StunRadiusCB, 0, 0, 1, 0.1f},
    /*  64 */ {"StunJump02", "StunFall02", nullptr, StunStartFallCB, kTranEnd, 0, 0, 0.0f},
    /*  65 */ {"StunFall02", "StunLand02", LandCheck, StunRadiusCB, 0, 0, 1, 0.1f},
    /*  66 */ {"StunLand StunLand02", "Idle01", nullptr, nullptr, kTranEnd, 0, 0, 0.0f},
    /*  67 */
    {"JumpStart01 Fall01 DJumpStart01 FallHigh01", "LedgeGrab01", LedgeGrabCheck, LedgeGrabCB, 0, 0,
     11, 0.1f},
    /*  68 */ {"LedgeGrab01", "Idle01", nullptr, LedgeFinishCB, kTranEnd, 0, 0, 0.1f},
    /*  69 */
    {"Idle01 SlipIdle01 Inactive01 Inactive02 Walk01 Walk02 Walk03 Run01 Run02 Run03 "
     "RunOutOfWorld01 SlipRun01 Fall01 Land01 FallHigh01 LandHigh01",
     "ButtSlide01", SlideTrackCheck, SlideTrackCB, 0, 0, 9, 0.15f},
    /*  70 */
    {"Carry_PickupFail Carry_Idle Carry_Walk Carry_Throw", "ButtSlide01", SlideTrackCheck,
     SlideTrackCB, 0, 0, 9, 0.15f},
    /*  71 */ {"ButtSlide01", "Idle01", NoslideTrackCheck, NoslideTrackCB, 0, 0, 9, 0.15f},
    /*  72 */ {"ButtSlide01", "Fall01", TrackFallCheck, TrackFallCB, 0, 0, 9, 0.15f},
    /*  73 */ {"ButtSlide01", "JumpStart01", JumpCheck, JumpCB, 0, 0, 10, 0.15f},
    /*  74 */ {"Fall01 FallHigh01", "JumpStart01", TrackPrefallJumpCheck, JumpCB, 0, 0, 15, 0.15f},
    /*  75 */ {"Idle01", "Inactive01", InactiveCheck, InactiveCB, 0, 0x20000, 1, 0.15f},
    /*  76 */ {"Idle01", "Inactive02", InactiveCheck, InactiveCB, 0, 0x20001, 1, 0.15f},
    /*  77 */ {"Inactive01 Inactive02", "Idle01", nullptr, IdleCB, kTranEnd, 0, 0, 0.15f},
    /*  78 */ {"Hit01 Hit02 Hit03", "Idle01", nullptr, IdleCB, kTranEnd, 0, 0, 0.15f},
    /*  79 */ {nullptr, "Defeated01", Defeated01Check, DefeatedCB, 0, 0x2, 15, 0.15f},
    /*  80 */ {nullptr, "Defeated02", Defeated02Check, DefeatedCB, 0, 0x2, 15, 0.15f},
    /*  81 */ {nullptr, "DefeatedGoo01", GooCheck, GooDeathCB, 0, 0, 16, 0.15f},
    /*  82 */
    {"Idle01 SlipIdle01 Inactive01 Inactive02", "Talk01", zPlayer::TalkCheck, nullptr, 0, 0, 20,
     0.15f},
    /*  83 */
    {"Idle01 SlipIdle01 Inactive01 Inactive02", "Talk02", zPlayer::TalkCheck, nullptr, 0, 0x1, 20,
     0.15f},
    /*  84 */
    {"Idle01 SlipIdle01 Inactive01 Inactive02", "Talk03", zPlayer::TalkCheck, nullptr, 0, 0x2, 20,
     0.15f},
    /*  85 */
    {"Idle01 SlipIdle01 Inactive01 Inactive02", "Talk04", zPlayer::TalkCheck, nullptr, 0, 0x3, 20,
     0.15f},
    /*  86 */ {"Talk01", "Idle01", zPlayer::TalkDoneCheck, IdleCB, 0, 0, 20, 0.15f},
    /*  87 */ {"Talk02", "Idle01", zPlayer::TalkDoneCheck, IdleCB, 0, 0x1, 20, 0.15f},
    /*  88 */ {"Talk03", "Idle01", zPlayer::TalkDoneCheck, IdleCB, 0, 0x2, 20, 0.15f},
    /*  89 */ {"Talk04", "Idle01", zPlayer::TalkDoneCheck, IdleCB, 0, 0x3, 20, 0.15f},
};
// The twelve ground states every defeat is created from: 93 characters of names plus 11 blanks,
// 104 in all.
const char* const DORREL_DEFEAT_SOURCES = "Idle01 SlipIdle01 Inactive01 Inactive02 Walk01 Walk02 "
                                          "Walk03 Run01 Run02 Run03 RunOutOfWorld01 SlipRun01";
// Five more source lists, each naming several states in one string. Every defeat transition is
// added to each list after it is created.
const char* const DORREL_DEFEAT_FURTHER[] = {
    "JumpStart01 Fall01 Land01 DJumpStart01 FallHigh01 LandHigh01 LedgeGrab01 StunJump StunJump02",
    "StunFall StunLand Hit01 Hit02 Hit03 Melee01 Melee02 ButtSlide01",
    "Carry_Pickup Carry_PickupFail Carry_Idle Carry_Walk Carry_Throw Carry_PickupItem",
    "Carry_IdleItem Carry_WalkItem Carry_ThrowItem",
    "Carry_HammerStart Carry_HammerStartItem Carry_HammerSpin Carry_HammerSpinItem"};

// ---- The duo on the slide ("TambQel"), the tongue ("VQTongue"), the rolling ball ----------

const stateRow duoStates[] = {
    {"Idle01", kLoop, 0x1840},    {"Fast01", kLoop, 0x1840},     {"Slow01", kLoop, 0x1840},
    {"Hit01", kEnd, 0x0},         {"HitLeft01", kEnd, 0x0},      {"HitRight01", kEnd, 0x0},
    {"Defeated01", kHold, 0x480}, {"JumpApex", kEnd, 0x100A},    {"JumpDFall", kLoop, 0x100A},
    {"JumpDLand", kEnd, 0x100A},  {"JumpD", kEnd, 0x100A},       {"JumpFall", kLoop, 0x100A},
    {"JumpLand", kEnd, 0x100A},   {"GooDefeated", kHold, 0x480},
};
// The duo's transitions, all created in order from 1 to 17. Hit01 and both defeats list all nine
// slide and jump states as sources directly instead of being shared.
const tranRow duoTransitions[] = {
    /*   1 */ {"Idle01 Fast01 Slow01", "JumpFall", TrackFallCheck, TrackFallCB, 0, 0, 9, 0.15f},
    /*   2 */ {"JumpApex", "JumpFall", nullptr, nullptr, kTranEnd, 0, 0, 0.08f},
    /*   3 */ {"JumpLand", "Idle01", nullptr, nullptr, kTranEnd, 0, 0, 0.08f},
    /*   4 */ {"JumpDLand", "Idle01", nullptr, nullptr, kTranEnd, 0, 0, 0.08f},
    /*   5 */ {"JumpD", "JumpDFall", nullptr, nullptr, kTranEnd, 0, 0, 0.2f},
    /*   6 */
    {"Idle01 Fast01 Slow01 JumpDLand JumpLand", "JumpApex", JumpCheck, JumpCB, 0, 0, 10, 0.2f},
    /*   7 */ {"JumpApex JumpFall", "JumpApex", TrackPrefallJumpCheck, JumpCB, 0, 0, 15, 0.15f},
    /*   8 */ {"JumpApex JumpFall", "JumpD", DblJumpCheck, DblJumpCB, 0, 0, 10, 0.1f},
    /*   9 */ {"JumpApex JumpD JumpFall", "JumpLand", LandTrackCheck, SlideTrackCB, 0, 0, 1, 0.15f},
    /*  10 */ {"JumpDFall", "JumpDLand", LandTrackCheck, SlideTrackCB, 0, 0, 1, 0.15f},
    /*  11 */
    {"Idle01 Fast01 JumpDLand JumpLand", "Slow01", SlideDecelerateCheck, SlideDecelerateCB, 0, 0, 1,
     0.9f},
    /*  12 */
    {"Idle01 Slow01 JumpDLand JumpLand", "Fast01", SlideAccelerateCheck, SlideAccelerateCB, 0, 0, 1,
     0.3f},
    /*  13 */ {"Fast01 Slow01", "Idle01", SlideCruisingCheck, SlideCruisingCB, 0, 0, 1, 0.3f},
    /*  14 */
    {"Idle01 Fast01 Slow01 JumpApex JumpDFall JumpDLand JumpD JumpFall JumpLand", "Hit01", HitCheck,
     HitCB, 0, 0, 1, 0.3f},
    /*  15 */ {"Hit01", "Idle01", nullptr, IdleCB, kTranEnd, 0, 0, 0.15f},
    /*  16 */
    {"Idle01 Fast01 Slow01 JumpApex JumpDFall JumpDLand JumpD JumpFall JumpLand", "Defeated01",
     DefeatedCheck, DefeatedCB, 0, 0x5, 30, 0.15f},
    /*  17 */
    {"Idle01 Fast01 Slow01 JumpApex JumpDFall JumpDLand JumpD JumpFall JumpLand", "GooDefeated",
     GooCheck, GooDeathCB, 0, 0, 30, 0.15f},
};

// The tongue table has these seven states only, all looping with user flags 0, and no transitions.
const stateRow tongueStates[] = {
    {"TongueSlide01", kLoop, 0},    {"TongueStart01", kLoop, 0},     {"TongueJump01", kLoop, 0},
    {"TongueJumpXtra01", kLoop, 0}, {"TongueDJumpApex01", kLoop, 0}, {"TongueFall01", kLoop, 0},
    {"TongueLand01", kLoop, 0},
};

// The rolling-ball vehicle's two states. Its two transitions switch between them through
// BoulderRollMoveCheck and BoulderRollIdleCheck.
const stateRow ballStates[] = {
    {"Idle01", kLoop, 0x0},
    {"Move01", kLoop, 0x0},
};
const tranRow ballTransitions[] = {
    /*   1 */ {"Idle01", "Move01", BoulderRollMoveCheck, nullptr, 0, 0, 1, 0.45f},
    /*   2 */ {"Move01", "Idle01", BoulderRollIdleCheck, nullptr, 0, 0, 1, 0.45f},
};

// Counts the entries of a transition-row array at compile time. It gives 17 for the duo and 2 for
// the ball, which lets those tables create every row.
template <size_t N> constexpr size_t countOf(const tranRow (&)[N]) {
    return N;
}

} // namespace

// Builds the second character's table. All 62 states come first, then rows 1 to 78, the three
// defeats with their widened sources, and the talk rows.
xAnimTable* zDorrel_AnimTable() {
    xAnimTable* t = xAnimTableNew("Dorrel", 0);
    newStates(t, dorrelStates, countOf(dorrelStates));
    // Stops at row 78 because rows 79 to 81 have null sources and must go through the loop below.
    newTransitions(t, dorrelTransitions, 1, 78);
    // Rows 79 and 80 (Defeated01, Defeated02) and row 81 (DefeatedGoo01) are created from the
    // ground states. Only the goo defeat also starts from Cartwheel01.
    for (size_t i = 79; i <= 81; i++) {
        tranRow r = dorrelTransitions[i - 1];
        // At its longest the list is 104 + 12 (" Cartwheel01") = 116 characters plus the
        // terminator, so 128 bytes is enough. snprintf cuts anything longer instead of
        // overflowing.
        char sources[128];
        std::snprintf(sources, sizeof(sources), "%s%s", DORREL_DEFEAT_SOURCES,
                      i == 81 ? " Cartwheel01" : "");
        // Changes only the local copy, so the null in the table row stays in place.
        r.from = sources;
        xAnimTransition* defeat = newTransition(t, r);
        // Hands this defeat to all five further lists, so every listed carry, stun, hit, slide and
        // hammer state shares the same transition object.
        for (const char* further : DORREL_DEFEAT_FURTHER)
            xAnimTableAddTransition(t, defeat, further);
    }
    // Rows 82 to 89: talk in and out. Unlike the first character's talk exits, these end with
    // IdleCB.
    newTransitions(t, dorrelTransitions, 82, 89);
    return t;
}

// Builds the duo table from all 14 states and all 17 transitions, in array order.
xAnimTable* zTambQel_AnimTable() {
    xAnimTable* t = xAnimTableNew("TambQel", 0);
    newStates(t, duoStates, countOf(duoStates));
    newTransitions(t, duoTransitions, 1, countOf(duoTransitions));
    return t;
}

// The tongue table only needs its states. No transition is created for it.
xAnimTable* zTamblorTongue_AnimTable() {
    xAnimTable* t = xAnimTableNew("VQTongue", 0);
    newStates(t, tongueStates, countOf(tongueStates));
    return t;
}

// Builds the rolling-ball vehicle's table: both states, then both transitions.
xAnimTable* zEntPlayer_BoulderVehicleAnimTable() {
    xAnimTable* t = xAnimTableNew("BoulderVehicleTable", 0);
    newStates(t, ballStates, countOf(ballStates));
    newTransitions(t, ballTransitions, 1, countOf(ballTransitions));
    return t;
}
