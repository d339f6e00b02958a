// The car's animation: its table "Car", whose checks all compare the one requested state the
// car works out each frame, and two damped points that give the lean in curves and the jump
// pose their blend coordinates.
#include "game/player/zEntPlayerCar.h"

#include "core/anim/xAnim.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "platform/math/iMath3.h"

#include <cmath>

namespace {

// The values UpdateAnimState writes into animRequest; each check below compares animRequest with
// one of them.
enum : int32_t {
    REQ_IDLE = 0,
    REQ_DRIVE = 1,
    REQ_DRIVE_SLIPPY = 2,
    REQ_BOOST = 3,
    REQ_REVERSE = 4,
    REQ_JUMP = 5,
    REQ_JUMP_END = 6,
    REQ_CRASH = 7,
    REQ_SPIN_LEFT = 8,
    REQ_SPIN_RIGHT = 9,
    REQ_SUCCESS = 10,
    REQ_FAILED = 11,
    REQ_DEATH = 12
};

// Returns 1 only when a car exists and its animRequest equals `which`; with no car every check
// fails, so the table never leaves its current state.
uint32_t requested(int32_t which) {
    const zCar* car = zEntPlayerCarGetCar();
    return car != nullptr && car->animRequest == which ? 1u : 0u;
}

// The thirteen checks differ only in the request they compare, one per state of kStates.
uint32_t IdleCheck(xAnimTransition*, xAnimSingle*, void*) {
    return requested(REQ_IDLE);
}
uint32_t StartDrivingCheck(xAnimTransition*, xAnimSingle*, void*) {
    return requested(REQ_DRIVE);
}
uint32_t StartDrivingSlippyCheck(xAnimTransition*, xAnimSingle*, void*) {
    return requested(REQ_DRIVE_SLIPPY);
}
uint32_t StartBoostingCheck(xAnimTransition*, xAnimSingle*, void*) {
    return requested(REQ_BOOST);
}
uint32_t ReverseCheck(xAnimTransition*, xAnimSingle*, void*) {
    return requested(REQ_REVERSE);
}
uint32_t JumpCheck(xAnimTransition*, xAnimSingle*, void*) {
    return requested(REQ_JUMP);
}
uint32_t JumpEndCheck(xAnimTransition*, xAnimSingle*, void*) {
    return requested(REQ_JUMP_END);
}
uint32_t CrashCheck(xAnimTransition*, xAnimSingle*, void*) {
    return requested(REQ_CRASH);
}
uint32_t SpinLeftCheck(xAnimTransition*, xAnimSingle*, void*) {
    return requested(REQ_SPIN_LEFT);
}
uint32_t SpinRightCheck(xAnimTransition*, xAnimSingle*, void*) {
    return requested(REQ_SPIN_RIGHT);
}
uint32_t SuccessCheck(xAnimTransition*, xAnimSingle*, void*) {
    return requested(REQ_SUCCESS);
}
uint32_t FailedCheck(xAnimTransition*, xAnimSingle*, void*) {
    return requested(REQ_FAILED);
}
uint32_t DeathCheck(xAnimTransition*, xAnimSingle*, void*) {
    return requested(REQ_DEATH);
}

// Set when a transition into Jump is taken, so UpdateAnimState feeds jumpBlend rather than
// animBlend into the blend axis; it returns 0.
uint32_t JumpStartedCB(xAnimTransition*, xAnimSingle*, void*) {
    if (zCar* car = zEntPlayerCarGetCar())
        car->inJump = 1;
    return 0;
}
// Used on the transitions out of Jump and into JumpLandSquash; clearing inJump puts the lean
// coordinate back on the blend axis.
uint32_t JumpEndedCB(xAnimTransition*, xAnimSingle*, void*) {
    if (zCar* car = zEntPlayerCarGetCar())
        car->inJump = 0;
    return 0;
}
// Copies the current lean coordinate onto the first blend axis of the entered state, so Drive,
// Idle01 and Reversing start at the body's present lean.
uint32_t AnimDefaultCB(xAnimTransition*, xAnimSingle* single, void*) {
    const zCar* car = zEntPlayerCarGetCar();
    if (single != nullptr && car != nullptr)
        single->BilinearLerp[0] = car->animBlend;
    return 0;
}
// Ends a damage spin: the blend returns to 1 (upright), and clearing spinning puts
// UpdateVirtualBunTop back on its slower spring and lets the next spin start.
uint32_t DamageSpinCompleteCB(xAnimTransition*, xAnimSingle* single, void*) {
    if (single != nullptr)
        single->BilinearLerp[0] = 1.0f;
    if (zCar* car = zEntPlayerCarGetCar())
        car->spinning = 0;
    return 0;
}

// LOOP and END have the same value but go to different calls: LOOP goes with the state flags and
// END with the transition flags; ONCE_HOLD adds no flag.
constexpr uint32_t LOOP = 0x10;
constexpr uint32_t ONCE_END = 0x20;
constexpr uint32_t ONCE_HOLD = 0;
constexpr uint32_t END = 0x10;

// One state's name, state flags and user flags, passed to xAnimTableNewState as they stand.
struct stateRow {
    const char* name;
    uint32_t flags;
    uint32_t userFlags;
};
// Thirteen states, created in this order by CreateAnimTable.
const stateRow kStates[] = {
    {"Idle01", LOOP, 0x41},
    {"Drive", LOOP, 0x46},
    {"DriveSlippy", LOOP, 0x46},
    {"Boosting", LOOP, 0x46},
    {"Reversing", LOOP, 0x6},
    {"Crash", ONCE_END, 0x6},
    {"SpinLeft", ONCE_END, 0x6},
    {"SpinRight", ONCE_END, 0x6},
    {"Success", LOOP, 0x6},
    {"Failed", ONCE_HOLD, 0x6},
    {"Death", ONCE_HOLD, 0x6},
    {"Jump", LOOP, 0x6},
    {"JumpLandSquash", ONCE_END, 0x6},
};

// The states a damage spin may cut into. Jump is left out because it has its own spin transitions
// that also clear inJump; kPoseFrom adds Jump for the success, failure and death poses.
const char* const kSpinFrom = "Idle01 Drive DriveSlippy Boosting Reversing JumpLandSquash Crash";
const char* const kPoseFrom =
    "Idle01 Drive DriveSlippy Boosting Reversing Jump JumpLandSquash Crash";

// A transition's source states (a space-separated list), target, check, the function passed as its
// callback, priority, blend time and flags.
struct transitionRow {
    const char* from;
    const char* to;
    xAnimTransitionConditional check;
    xAnimTransitionConditional callback;
    uint16_t priority;
    float blend;
    uint32_t flags;
};
// The two rows with a null check, Crash to Drive and JumpLandSquash to Idle01, carry END and no
// condition; the JumpLandSquash rows with a check have priority 2 against that row's 1.
const transitionRow kTransitions[] = {
    {"Idle01 DriveSlippy Boosting Reversing", "Drive", StartDrivingCheck, AnimDefaultCB, 1, 0.2f,
     0},
    {"Idle01 Drive Boosting Reversing", "DriveSlippy", StartDrivingSlippyCheck, nullptr, 1, 0.2f,
     0},
    {"Drive DriveSlippy Boosting Reversing", "Idle01", IdleCheck, AnimDefaultCB, 1, 0.2f, 0},
    {"Idle01 Drive DriveSlippy", "Boosting", StartBoostingCheck, nullptr, 1, 0.2f, 0},
    {"Idle01", "Reversing", ReverseCheck, AnimDefaultCB, 1, 0.2f, 0},
    {kSpinFrom, "SpinLeft", SpinLeftCheck, nullptr, 1, 0.0f, 0},
    {kSpinFrom, "SpinRight", SpinRightCheck, nullptr, 1, 0.0f, 0},
    {"Jump", "SpinLeft", SpinLeftCheck, JumpEndedCB, 1, 0.0f, 0},
    {"Jump", "SpinRight", SpinRightCheck, JumpEndedCB, 1, 0.0f, 0},
    {"SpinLeft", "Drive", StartDrivingCheck, DamageSpinCompleteCB, 1, 0.2f, END},
    {"SpinRight", "Drive", StartDrivingCheck, DamageSpinCompleteCB, 1, 0.2f, END},
    {"SpinLeft", "Idle01", IdleCheck, DamageSpinCompleteCB, 1, 0.2f, END},
    {"SpinRight", "Idle01", IdleCheck, DamageSpinCompleteCB, 1, 0.2f, END},
    {"SpinLeft", "Boosting", StartBoostingCheck, DamageSpinCompleteCB, 1, 0.2f, END},
    {"SpinRight", "Boosting", StartBoostingCheck, DamageSpinCompleteCB, 1, 0.2f, END},
    {"Drive DriveSlippy Boosting", "Crash", CrashCheck, nullptr, 1, 0.2f, 0},
    {"Crash", "Drive", nullptr, nullptr, 1, 0.2f, END},
    {"Crash", "Reversing", ReverseCheck, nullptr, 1, 0.2f, END},
    {"Drive Boosting Reversing", "Jump", JumpCheck, JumpStartedCB, 1, 0.05f, 0},
    {"Jump Drive", "JumpLandSquash", JumpEndCheck, JumpEndedCB, 1, 0.15f, 0},
    {"Jump", "Drive", StartDrivingCheck, JumpEndedCB, 1, 0.15f, 0},
    {"Jump", "DriveSlippy", StartDrivingSlippyCheck, JumpEndedCB, 1, 0.15f, 0},
    {"Jump", "Idle01", IdleCheck, JumpEndedCB, 1, 0.15f, 0},
    {"Jump", "Boosting", StartBoostingCheck, JumpEndedCB, 1, 0.15f, 0},
    {"Jump", "Reversing", ReverseCheck, JumpEndedCB, 1, 0.15f, 0},
    {"JumpLandSquash", "Drive", StartDrivingCheck, nullptr, 2, 0.15f, END},
    {"JumpLandSquash", "DriveSlippy", StartDrivingSlippyCheck, nullptr, 2, 0.15f, END},
    {"JumpLandSquash", "Boosting", StartBoostingCheck, nullptr, 2, 0.15f, END},
    {"JumpLandSquash", "Reversing", ReverseCheck, nullptr, 2, 0.15f, END},
    {"JumpLandSquash", "Idle01", nullptr, nullptr, 1, 0.15f, END},
    {kPoseFrom, "Success", SuccessCheck, nullptr, 1, 0.2f, 0},
    {"Success", "Idle01", IdleCheck, nullptr, 1, 0.0f, 0},
    {kPoseFrom, "Failed", FailedCheck, nullptr, 1, 0.2f, 0},
    {"Failed", "Idle01", IdleCheck, nullptr, 1, 0.0f, 0},
    {kPoseFrom, "Death", DeathCheck, nullptr, 1, 0.2f, 0},
    {"Death", "Idle01", IdleCheck, nullptr, 1, 0.0f, 0},
};
// The counts the header states; adding a row means changing the matching assertion.
static_assert(sizeof(kStates) / sizeof(kStates[0]) == 13);
static_assert(sizeof(kTransitions) / sizeof(kTransitions[0]) == 36);

// Local copies of the helpers; the drive file keeps its own in its anonymous namespace.
float clampf(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
float dot(const xVec3& a, const xVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

// Returns null when xAnimTableNew fails. Otherwise every state gets speed 1 and
// xAnimDefaultBeforeEnter, and every transition gets its row's flags, priority and blend time.
xAnimTable* zCar::CreateAnimTable() {
    xAnimTable* table = xAnimTableNew("Car", 0);
    if (table == nullptr)
        return nullptr;
    for (const stateRow& s : kStates)
        xAnimTableNewState(table, s.name, s.flags, s.userFlags, 1.0f, nullptr, nullptr, 0.0f,
                           nullptr, nullptr, xAnimDefaultBeforeEnter, nullptr, nullptr);
    for (const transitionRow& t : kTransitions)
        xAnimTableNewTransition(table, t.from, t.to, t.check, t.callback, t.flags, 0, 0.0f, 0.0f,
                                t.priority, 0, t.blend, nullptr);
    return table;
}

void zCar::UpdateAnimState(xEnt* e) {
    // The blend is written before the request is chosen, onto the first single only and only when
    // the model has an animation player with one.
    if (e != nullptr && e->model != nullptr && e->model->Anim != nullptr &&
        e->model->Anim->Single != nullptr && e->model->Anim->NumSingle > 0)
        e->model->Anim->Single[0].BilinearLerp[0] = inJump ? jumpBlend : animBlend;

    // The branches run in priority order, so a destroyed car keeps requesting Death whatever its
    // other flags say.
    if (damage == DAMAGE_DESTROYED) {
        animRequest = REQ_DEATH;
    } else if (spinLeft) {
        animRequest = REQ_SPIN_LEFT;
        spinning = 1;
        spinLeft = 0;
    } else if (spinRight) {
        animRequest = REQ_SPIN_RIGHT;
        spinning = 1;
        spinRight = 0;
    } else if (!onGround && airTime > 0.06f) {
        if (animRequest != REQ_JUMP_END)
            animRequest = REQ_JUMP;
    } else if (landedHard) {
        animRequest = REQ_JUMP_END;
        landedHard = 0;
    } else if (succeeded) {
        animRequest = REQ_SUCCESS;
    } else if (failed) {
        animRequest = REQ_FAILED;
    } else {
        // Speed signed by direction: with vel (0,0,-3) and at (0,0,1), s is -3, which is below 2,
        // so the car shows Idle unless reversing is set.
        float s = std::sqrt(dot(vel, vel));
        if (dot(mat.at, vel) < 0.0f)
            s = -s;
        if (crashed) {
            animRequest = REQ_CRASH;
            crashed = 0;
        } else if (reversing) {
            animRequest = REQ_REVERSE;
        } else if (s < 2.0f) {
            animRequest = REQ_IDLE;
        } else if (s > 25.0f && boostTime > 0.0f) {
            animRequest = REQ_BOOST;
        } else {
            // Rows 9 to 11 (water, oil, hot sauce) are the slippery ones.
            animRequest = surface != nullptr && surface->slippery ? REQ_DRIVE_SLIPPY : REQ_DRIVE;
        }
    }
}

// The bun point is pulled toward a spot 2.5 units up the car's up axis. The spring is 10·dt while
// spinning and 2·dt otherwise; at dt 1/60 that is 0.167 against 0.033.
void zCar::UpdateVirtualBunTop(float dt) {
    const xVec3 anchor = mat.pos + mat.up * 2.5f;
    const float k = spinning ? 10.0f * dt : 10.0f * (0.2f * dt);
    xVec3 pull = (anchor - bunPos) * k;
    // Thrown outwards in curves.
    if (dot(mat.at, vel) > 8.0f)
        pull = pull + mat.right * (-0.015f * dt * steer);
    // The damping of 0.8 applies per call, whatever the sub-step's length.
    bunVel = bunVel * 0.8f + pull;
    bunPos = bunPos + bunVel;
    const xVec3 d = bunPos - anchor;
    // Removes the offset along at, so the point only moves in the car's up-right plane.
    bunPos = bunPos - mat.at * dot(mat.at, d);
    // The sideways offset is clamped to ±2 and mapped onto 0..2: an offset of -1 gives 0.5, and 0
    // gives 1 (upright).
    animBlend = clampf(dot(mat.right, d), -2.0f, 2.0f) * 0.5f + 1.0f;

    // Outside a jump the point tracks the car's height and vertical speed, so a jump starts from
    // the car and not from a stale point.
    if (animRequest != REQ_JUMP) {
        jumpHeight = mat.pos.y;
        jumpSpeed = vel.y;
    }
    // A gravity of 0.15 per call on the point's speed, not scaled by dt.
    jumpSpeed -= 0.15f;
    jumpHeight += jumpSpeed * dt;
    // The height is kept between the car and 2 units above it; at either bound the speed is reset
    // to the car's.
    if (jumpHeight < mat.pos.y) {
        jumpHeight = mat.pos.y;
        jumpSpeed = vel.y;
    } else if (jumpHeight - mat.pos.y > 2.0f) {
        jumpHeight = mat.pos.y + 2.0f;
        jumpSpeed = vel.y;
    }
    // sin(π/2 · h/2): h = 0 gives 0, h = 1 gives about 0.707, h = 2 gives 1.
    jumpBlend = isin(3.14159265f / 2.0f * (jumpHeight - mat.pos.y) * 0.5f);
}

// Sets the success or failure flag; UpdateAnimState turns it into the pose, and disabled() in the
// drive code stops steering and boosting. Does nothing without a car.
void zEntPlayerCarAnimRequest(bool success) {
    zCar* car = zEntPlayerCarGetCar();
    if (car == nullptr)
        return;
    if (success)
        car->succeeded = 1;
    else
        car->failed = 1;
}
