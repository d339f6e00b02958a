/*
 * Moves an enemy over its path of move points. Patrol sends each point it reaches the arrival
 * event and cycles the path. It waits at points with a wait time and a radius under 0.25, pushes a
 * wander goal at points with both a wait and a radius, and sets idle where the path ends. Between
 * points it follows the path's spline, else a four-point smoothed corner curve, else a straight
 * line, chosen each frame in that order. Wander walks random legs around a home point and pops
 * once its time is spent where the path goes on. Both ramp speed toward three quarters of top
 * speed.
 */
#include "game/enemy/goals/zNMEGoalPatrol.h"

#include "core/entity/xEnt.h"
#include "core/math/xMath.h"
#include "core/math/xRand.h"
#include "core/math/xSpline.h"
#include "core/model/xModel.h"
#include "game/enemy/goals/zNMEGoalGeneric.h"
#include "game/enemy/zNMECentral.h"
#include "game/enemy/zNMENavNet.h"
#include "game/enemy/zNMEStandard.h"
#include "game/entity/zMovePoint.h"
#include "game/event/zEvent.h"
#include "game/zGlobals.h"

#include <cmath>

namespace {

// Event id sent to a move point when the enemy reaches it.
constexpr uint32_t kEventArrive = 31;
// Smallest step. A target at distance 0 is then always closer than the step and is stood on, so
// the unit vector in stepToward never divides by zero.
constexpr float kMinStep = 0.00001f;
// Squared flat distance (1.5 units) beyond which the next point is far enough away to round the
// corner on a smoothed curve.
constexpr float kSmoothDistSq = 2.25f;
// Arc distance below which the enemy is treated as not yet started along the spline.
constexpr float kSplineStarted = 0.08f;
constexpr float kSplineFacing = 0.86f; // about 61.4 degrees off the path
constexpr int32_t kSpotWait = 39;
// Move flags: keep-height flattens every move in y; flies lets a wander drift back toward home's
// height.
constexpr uint32_t kMoveKeepHeight = 0x2;
constexpr uint32_t kMoveFlies = 0x4;

// A 32-bit random integer scaled by 2^-32 into the unit range.
float rand01() {
    return static_cast<float>(xrand_GenRandInt32()) * (1.0f / 4294967296.0f);
}

// Falls back to the shared common config when the enemy has none; values[2] is read as top speed,
// values[3] as acceleration and values[4] as a squared distance.
const NMECfgCommon& cfgOf(const zNMECommon* nme) {
    return nme->cfg != nullptr ? *nme->cfg : Common::Config::cfg_common;
}
float topSpeed(const zNMECommon* nme) {
    return cfgOf(nme).values[2];
}

xMat4x3* matOf(zNMECommon* nme) {
    return nme != nullptr && nme->ent.model != nullptr ? nme->ent.model->Mat : nullptr;
}

// speed = clamp(speed + acceleration * dt, 0, 0.75 * top speed).
void speedRamp(zNMECommon* nme, float dt) {
    const float top = 0.75f * topSpeed(nme);
    const float s = NMEGoal_Speed(nme) + cfgOf(nme).values[3] * dt;
    NMEGoal_SetSpeed(nme, s < 0.0f ? 0.0f : (s > top ? top : s));
}

// Starts the animation picked for a goal spot; anid becomes 0 when nothing is picked.
void startSpot(zNMEGoalCommon* goal, zNMECommon* nme, int32_t spot) {
    const uint32_t pick = nme->AnimPick(goal->GetID(), static_cast<en_npcgspot>(spot), goal);
    goal->anid = pick != 0 ? nme->AnimStart(pick, 0) : 0;
}

// The model onto a point: x and z, y too unless the enemy keeps its height.
void placeOn(zNMECommon* nme, xMat4x3* mat, const xVec3& p) {
    mat->pos.x = p.x;
    mat->pos.z = p.z;
    if ((nme->flg_move & kMoveKeepHeight) == 0)
        mat->pos.y = p.y;
}

// One step of speed * dt (at least 0.00001) toward the target, turning toward it at the
// rate; a target nearer than the step is stood on and answers true.
bool stepToward(zNMECommon* nme, xMat4x3* mat, const xVec3& target, float dt, float rate) {
    xVec3 d = target - mat->pos;
    if (nme->flg_move & kMoveKeepHeight)
        d.y = 0.0f;
    float step = NMEGoal_Speed(nme) * dt;
    step = step > kMinStep ? step : kMinStep;
    const float dist = d.length();
    // A target within one step is stood on, e.g. speed 2 and dt 0.02 give step 0.04, so a target
    // 0.03 away is reached this frame; otherwise dist >= step > 0 for the division below.
    if (dist < step) {
        placeOn(nme, mat, target);
        return true;
    }
    const xVec3 unit = d * (1.0f / dist);
    nme->MatQRotTowards(dt, &unit, rate);
    mat->pos += unit * step;
    return false;
}

// A point makes the enemy wander only with both a positive wait and a positive wander radius.
bool isWanderPoint(const zMovePoint* p) {
    return p != nullptr && zMovePointAssetWait(p) > 0.0f && zMovePointWanderRadius(p) > 0.0f;
}

} // namespace

// ---- zNMEGoalWander ------------------------------------------------------------------------

void zNMEGoalWander::CalcNewDir(zNMECommon* nme) {
    xMat4x3* mat = matOf(nme);
    if (mat == nullptr)
        return;
    // The 0.15 speed floor keeps leg times finite when top speed is zero or tiny.
    const float top = topSpeed(nme);
    const float v = top > 0.15f ? top : 0.15f;
    const float hx = home.x - mat->pos.x;
    const float hz = home.z - mat->pos.z;
    const float dist = xsqrt(hx * hx + hz * hz);
    // Far from home (at least 1 unit, flat), NMEC_aimVary aims the leg about home with rad_leg as
    // the spread. The leg lasts long enough to cover sqrt(1+r^2) to 2r units. Example: r 2 and top
    // speed 4 give s 2.236 and a leg of 0.559 to 1.0 s.
    if (dist >= 1.0f) {
        NMEC_aimVary(&dir, &mat->pos, &home, rad_leg, NME_AIM_FLAT, nullptr);
        if (nme->flg_move & kMoveKeepHeight)
            dir.y = 0.0f;
        const float s = xsqrt(1.0f + rad_leg * rad_leg);
        tmr_leg = (s + (2.0f * rad_leg - s) * rand01()) / v;
    } else {
        // At home the leg points away from the player in the flat plane, or along the model's
        // facing if the player is within 1 unit or missing. It lasts 0.5r to r units of travel,
        // e.g. r 1 at speed 0.15 gives 3.33 to 6.67 s.
        const xEnt* player = globals.player.ent;
        xVec3 p = {};
        if (player != nullptr && player->model != nullptr && player->model->Mat != nullptr)
            p = player->model->Mat->pos - mat->pos;
        p.y = 0.0f;
        if (p.length() > 1.0f) {
            p.normalize();
            dir = -p;
        } else {
            dir = mat->at;
        }
        tmr_leg = 0.5f * rad_leg * (1.0f + rand01()) / v;
    }
}

int32_t zNMEGoalWander::Enter(float dt, void* data) {
    zNMECommon* nme = NME();
    tmr_wander = 0.0f;
    rad_leg = 0.0f;
    const zNMENavNet* nav = NMEGoal_Nav(nme);
    if (nav != nullptr && nav->current != nullptr) {
        home = nav->current->pos;
        tmr_wander = zMovePointAssetWait(nav->current);
        rad_leg = zMovePointWanderRadius(nav->current);
    } else if (xMat4x3* mat = matOf(nme)) {
        home = mat->pos;
    }
    // Both values are at least 1, so a point without them still gives a 1 s wander with 1-unit
    // legs.
    tmr_wander = tmr_wander > 1.0f ? tmr_wander : 1.0f;
    rad_leg = rad_leg > 1.0f ? rad_leg : 1.0f;
    if (nme != nullptr)
        CalcNewDir(nme);
    return zNMEGoalCommon::Enter(dt, data);
}

int32_t zNMEGoalWander::Process(en_trantype* kind, float dt, void* data) {
    zNMECommon* nme = NME();
    xMat4x3* mat = matOf(nme);
    if (mat == nullptr)
        return zNMEGoalCommon::Process(kind, dt, data);
    // Timers stop at -1, so they stay negative without running on.
    tmr_wander = tmr_wander - dt < -1.0f ? -1.0f : tmr_wander - dt;
    tmr_leg = tmr_leg - dt < -1.0f ? -1.0f : tmr_leg - dt;
    if (tmr_leg < 0.0f)
        CalcNewDir(nme);
    // Once the time is spent, the goal only pops if the path can go on. Without a path it tries
    // again in 3 s; at a point leading nowhere it restarts that point's wait.
    if (tmr_wander < 0.0f) {
        const zNMENavNet* nav = NMEGoal_Nav(nme);
        if (nav == nullptr || nav->current == nullptr) {
            tmr_wander = 3.0f;
        } else {
            zMovePoint* onward = nullptr;
            if (nav->next == nullptr)
                zMovePointGetNext(nav->current, nullptr, &onward, nullptr);
            // A point that leads nowhere keeps the enemy wandering.
            if (nav->next == nullptr && onward == nullptr)
                tmr_wander = zMovePointAssetWait(nav->current);
        }
    }
    if (tmr_wander < 0.0f) {
        *kind = GOAL_TRAN_POP;
        return 1;
    }
    // Turns toward the leg at pi rad/s but moves along dir itself, so the enemy can slide sideways
    // while still turning.
    nme->MatQRotTowards(dt, &dir, xPI);
    speedRamp(nme, dt);
    const float speed = NMEGoal_Speed(nme);
    mat->pos += dir * (speed * dt);
    // A flier moves its height toward home's y by d.y times the step over the squared distance to
    // home, so the farther it is from home, the smaller the correction.
    if (nme->flg_move & kMoveFlies) {
        const xVec3 d = home - mat->pos;
        if (std::fabs(d.y) > 0.1f)
            mat->pos.y += d.y * (speed * dt) / d.length2();
    }
    return zNMEGoalCommon::Process(kind, dt, data);
}

// ---- zNMEGoalPatrol ------------------------------------------------------------------------

void zNMEGoalPatrol::SmoothCheck(zNMECommon* nme) {
    // Smoothing starts only with no spline, three points ahead with current different from both
    // next and after-next, and the next point more than 1.5 units away flat; nearer corners are
    // walked straight.
    const zNMENavNet* nav = NMEGoal_Nav(nme);
    const xMat4x3* mat = matOf(nme);
    if (nav == nullptr || mat == nullptr || nav->spline != nullptr || nav->current == nullptr ||
        nav->next == nullptr || nav->afterNext == nullptr || nav->current == nav->next ||
        nav->current == nav->afterNext)
        return;
    const float dx = nav->next->pos.x - mat->pos.x;
    const float dz = nav->next->pos.z - mat->pos.z;
    if (dx * dx + dz * dz > kSmoothDistSq)
        flg_patrol |= NME_PATROL_SMOOTH | NME_PATROL_NEWCURVE;
}

// Without a next point the enemy counts as already arrived, so the arrival step at once cycles the
// path and chooses between waiting and smoothing.
int32_t zNMEGoalPatrol::Enter(float dt, void* data) {
    flg_patrol = 0;
    zNMECommon* nme = NME();
    const zNMENavNet* nav = NMEGoal_Nav(nme);
    if (nme != nullptr) {
        if (nav == nullptr || nav->next == nullptr)
            DoOnArriveStuff(nme);
        else
            SmoothCheck(nme);
    }
    return zNMEGoalCommon::Enter(dt, data);
}

void zNMEGoalPatrol::DoOnArriveStuff(zNMECommon* nme) {
    zNMENavNet* nav = NMEGoal_Nav(nme);
    // The arrival event goes to the point being reached, before the path is cycled.
    if (nav != nullptr && nav->next != nullptr)
        zEntEvent(&nme->ent.base, &nav->next->base, kEventArrive);
    flg_patrol |= NME_PATROL_ARRIVED;
    flg_patrol &= ~NME_PATROL_SMOOTH;
    if (nav == nullptr)
        return;
    nav->MvptCycle();
    zMovePoint* cur = nav->current;
    // A point with a wait and a wander radius under 0.25 holds the enemy for its wait and starts
    // the wait spot's animation; a larger radius is left for Process to push a wander.
    if (cur != nullptr && zMovePointAssetWait(cur) > 0.0f && zMovePointWanderRadius(cur) < 0.25f) {
        tmr_wait = zMovePointAssetWait(cur);
        flg_patrol |= NME_PATROL_WAITING;
        startSpot(this, nme, kSpotWait);
    } else {
        SmoothCheck(nme);
    }
}

int32_t zNMEGoalPatrol::Process(en_trantype* kind, float dt, void* data) {
    zNMECommon* nme = NME();
    zNMENavNet* nav = NMEGoal_Nav(nme);
    if (nme == nullptr || nav == nullptr)
        return zNMEGoalCommon::Process(kind, dt, data);
    // Counts the wait down. When it runs out, a path that cannot cycle on waits again for at least
    // 2 s (300 s with no current point); otherwise the resume animation starts. After the wait, a
    // wander point pushes a wander, a path end sets idle, and otherwise movement goes on.
    if (flg_patrol & NME_PATROL_ARRIVED) {
        if (flg_patrol & NME_PATROL_WAITING) {
            NMEGoal_SetSpeed(nme, 0.0f);
            tmr_wait = tmr_wait - dt < -1.0f ? -1.0f : tmr_wait - dt;
            if (tmr_wait < 0.0f) {
                if (nav->next == nullptr && nav->MvptCycle() == 0) {
                    const float w = nav->current != nullptr ? zMovePointAssetWait(nav->current)
                                                            : 300.0f;
                    tmr_wait = w > 2.0f ? w : 2.0f;
                } else {
                    flg_patrol &= ~NME_PATROL_WAITING;
                    startSpot(this, nme, NME_GSPOT_RESUME);
                }
            }
        }
        if ((flg_patrol & NME_PATROL_WAITING) == 0) {
            // WANDERED makes Resume or Exit check smoothing again, since the wander has moved the
            // enemy off its line.
            if (isWanderPoint(nav->current)) {
                flg_patrol |= NME_PATROL_WANDERED;
                flg_patrol &= ~NME_PATROL_ARRIVED;
                *kind = GOAL_TRAN_PUSH;
                return NME_GOAL_WANDER;
            }
            if (nav->next == nullptr) {
                *kind = GOAL_TRAN_SET;
                return NME_GOAL_IDLE;
            }
            flg_patrol &= ~NME_PATROL_ARRIVED;
        }
    }
    // Movement uses the spline, else the smoothed curve, else a straight line to the next point;
    // with none of these, speed still ramps but the enemy stays put.
    if (flg_patrol & NME_PATROL_WAITING) {
        NMEGoal_SetSpeed(nme, 0.0f);
    } else {
        speedRamp(nme, dt);
        if (nav->spline != nullptr)
            MoveSpline(nme, dt);
        else if (flg_patrol & NME_PATROL_SMOOTH)
            MoveAutoSmooth(nme, dt);
        else if (nav->next != nullptr)
            MoveNormal(nme, dt);
    }
    return zNMEGoalCommon::Process(kind, dt, data);
}

void zNMEGoalPatrol::MoveNormal(zNMECommon* nme, float dt) {
    zNMENavNet* nav = NMEGoal_Nav(nme);
    xMat4x3* mat = matOf(nme);
    if (nav == nullptr || mat == nullptr || nav->next == nullptr)
        return;
    if (stepToward(nme, mat, nav->next->pos, dt, xPI))
        DoOnArriveStuff(nme);
}

void zNMEGoalPatrol::MoveSpline(zNMECommon* nme, float dt) {
    zNMENavNet* nav = NMEGoal_Nav(nme);
    xMat4x3* mat = matOf(nme);
    if (nav == nullptr || mat == nullptr)
        return;
    if (nav->spline == nullptr) {
        MoveNormal(nme, dt);
        return;
    }
    const bool keepHeight = (nme->flg_move & kMoveKeepHeight) != 0;
    const float speed = NMEGoal_Speed(nme);
    // Before the spline has really started, an enemy farther from the current point than values[4]
    // (squared) first walks to that point instead.
    if (nav->splineDist < kSplineStarted && nav->current != nullptr) {
        xVec3 d = nav->current->pos - mat->pos;
        if (keepHeight)
            d.y = 0.0f;
        if (d.length2() > cfgOf(nme).values[4]) {
            nme->MatMoveToPos(&nav->current->pos, dt, speed, 1, -1.0f);
            return;
        }
    }
    const float s = nav->splineDist + speed * dt;
    // Passing the spline's end puts the enemy on the next point and runs the arrival logic.
    if (s >= nav->splineEnd) {
        if (nav->next != nullptr)
            placeOn(nme, mat, nav->next->pos);
        DoOnArriveStuff(nme);
        return;
    }
    xVec3 p;
    const float t = xSpline3_EvalArcApprox(nav->spline, s, 0, &p);
    xVec3 tangent;
    xSpline3_EvalSeg(nav->spline, t, 1, &tangent);
    // A near-zero tangent, at a cusp or an end, is sampled again 0.01 further in or back, so the
    // turn has a direction.
    if (tangent.length2() < 0.000001f)
        xSpline3_EvalSeg(nav->spline, t < 0.1f ? t + 0.01f : t - 0.01f, 1, &tangent);
    const float k = nme->MatQRotTowards(dt, &tangent, xPI);
    // Only once the enemy faces along the path does it move along it.
    if (k > kSplineFacing) {
        placeOn(nme, mat, p);
        nav->splineDist = s;
    }
}

void zNMEGoalPatrol::MoveAutoSmooth(zNMECommon* nme, float dt) {
    zNMENavNet* nav = NMEGoal_Nav(nme);
    xMat4x3* mat = matOf(nme);
    if (nav == nullptr || mat == nullptr)
        return;
    if (nav->current == nullptr || nav->next == nullptr || nav->afterNext == nullptr) {
        flg_patrol &= ~NME_PATROL_SMOOTH;
        MoveNormal(nme, dt);
        return;
    }
    // A new curve runs from the point before current (or current itself) through current, next and
    // after-next. When the enemy is already flat-closer to next than current is, its own position
    // replaces current as the start. NMEC_GenSmooth fills four curve points, which are walked in
    // order.
    if (flg_patrol & NME_PATROL_NEWCURVE) {
        xVec3 p0 = nav->last != nullptr ? nav->last->pos : nav->current->pos;
        xVec3 p1 = nav->current->pos;
        xVec3 p2 = nav->next->pos;
        xVec3 p3 = nav->afterNext->pos;
        const float mx = p2.x - mat->pos.x, mz = p2.z - mat->pos.z;
        const xVec3 seg = p2 - p1;
        if (mx * mx + mz * mz < seg.length2())
            p1 = mat->pos;
        xVec3* ctrl[4] = {&p0, &p1, &p2, &p3};
        xVec3* out[4] = {&curve[0], &curve[1], &curve[2], &curve[3]};
        NMEC_GenSmooth(ctrl, out);
        flg_patrol &= ~NME_PATROL_NEWCURVE;
        idx_curve = 0;
    }
    // An index out of range restarts the curve at its first point.
    if (idx_curve < 0 || idx_curve > 3)
        idx_curve = 0;
    // Turns at 4 pi rad/s, four times the straight-line rate; reaching the fourth curve point
    // counts as arriving and asks for a new curve.
    if (!stepToward(nme, mat, curve[idx_curve], dt, 4.0f * xPI))
        return;
    if (idx_curve == 3) {
        DoOnArriveStuff(nme);
        flg_patrol |= NME_PATROL_NEWCURVE;
    } else {
        idx_curve++;
    }
}

// Leaving a spline folds next and after-next onto the current point and clears the spline, so a
// later entry has no spline to follow and SmoothCheck finds no corner.
int32_t zNMEGoalPatrol::Exit(float, void*) {
    zNMENavNet* nav = NMEGoal_Nav(NME());
    if (nav != nullptr && nav->spline != nullptr) {
        nav->next = nav->current;
        nav->afterNext = nav->current;
        nav->spline = nullptr;
        nav->splineEnd = 0.0f;
        nav->splineDist = 0.0f;
    }
    if (flg_patrol & NME_PATROL_WANDERED) {
        if (nav != nullptr && nav->next != nullptr)
            SmoothCheck(NME());
        flg_patrol &= ~NME_PATROL_WANDERED;
    }
    return 0;
}

// Back from a pushed wander, smoothing is checked again from the enemy's new position.
int32_t zNMEGoalPatrol::Resume(float dt, void* data) {
    if (flg_patrol & NME_PATROL_WANDERED) {
        const zNMENavNet* nav = NMEGoal_Nav(NME());
        if (nav != nullptr && nav->next != nullptr)
            SmoothCheck(NME());
        flg_patrol &= ~NME_PATROL_WANDERED;
    }
    return zNMEGoalCommon::Resume(dt, data);
}
