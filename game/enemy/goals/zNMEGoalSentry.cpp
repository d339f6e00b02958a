/*
 * Drives a sentry robot along its navnet between move points, either straight or along the path's
 * spline. Sentry_Update first counts down any pause and holds speed at 0 while paused; otherwise
 * it ramps speed toward three quarters of top speed if asked, then moves. Both movers call Arrive,
 * which sends the arrival event, cycles the path, may start a pause from the new current point's
 * delay, and calls TellMyNukeFam. Behaviour flags choose acceleration, facing along the move, and
 * whether points may pause.
 */
#include "game/enemy/goals/zNMEGoalSentry.h"

#include "core/math/xMath.h"
#include "core/math/xMath3.h"
#include "core/math/xSpline.h"
#include "core/model/xModel.h"
#include "game/enemy/zNMEStandard.h"
#include "game/entity/zMovePoint.h"
#include "game/event/zEvent.h"
#include "platform/system/iSystem.h"

namespace {

constexpr uint32_t kEventArrive = 31;
constexpr float kMinStep = 0.00001f;
// Below this arc distance the robot has not really started along the spline.
constexpr float kSplineStarted = 0.08f;

// A delay must be longer than ten frames to make a pause: 0.2 s at 50 Hz, 1/6 s else.
float minPause() {
    return gVidMode == 1 ? 0.2f : 0.16666667f;
}

xMat4x3* modelMat(zNMEStandard* robot) {
    return robot->ent.model != nullptr ? robot->ent.model->Mat : nullptr;
}

const NMECfgCommon& cfgOf(const zNMEStandard* robot) {
    return robot->cfg != nullptr ? *robot->cfg : Common::Config::cfg_common;
}

// Puts the model on the point: x and z, y too unless the robot keeps its height.
void placeOn(zNMEStandard* robot, xMat4x3* mat, const xVec3* p) {
    mat->pos.x = p->x;
    mat->pos.z = p->z;
    if ((robot->flg_move & 0x2) == 0)
        mat->pos.y = p->y;
}

} // namespace

// -1 is the resting value the pause countdown clamps to.
void zNMEGoalSentry::Clear() {
    flg_sentry = 0;
    tmr_pause = -1.0f;
    val_kind = 0.0f;
}

void zNMEGoalSentry::StartSpot(zNMEStandard* robot, int32_t spot) {
    // With flg_anim clear no animation starts, and a zero pick leaves anid as it was, unlike
    // patrol's startSpot.
    if (flg_anim == 0)
        return;
    const uint32_t pick = robot->AnimPick(GetID(), static_cast<en_npcgspot>(spot), this);
    if (pick != 0)
        anid = robot->AnimStart(pick, 0);
}

void zNMEGoalSentry::Sentry_Update(zNMEStandard* robot, float dt) {
    // The pause ends when the timer goes negative. The resume animation, the cleared flag and the
    // pause-done tell all happen in the same frame in which movement starts again.
    if (flg_sentry & NME_SENTRY_PAUSING) {
        tmr_pause = tmr_pause - dt;
        if (tmr_pause < -1.0f)
            tmr_pause = -1.0f;
        if (tmr_pause < 0.0f) {
            StartSpot(robot, NME_GSPOT_RESUME);
            flg_sentry &= static_cast<uint16_t>(~NME_SENTRY_PAUSING);
            TellMyNukeFam(NME_SENTELL_PAUSEDONE, robot);
        }
    }
    const NMECfgCommon& cfg = cfgOf(robot);
    if (flg_sentry & NME_SENTRY_PAUSING) {
        robot->spd_move = 0.0f;
        return;
    }
    // Without ACCELERATE the speed is left as set elsewhere.
    if (flg_behave & NME_SENTRY_ACCELERATE) {
        const float top = 0.75f * cfg.values[2];
        float spd = robot->spd_move + cfg.values[3] * dt;
        robot->spd_move = spd < 0.0f ? 0.0f : (spd > top ? top : spd);
    }
    if (robot->navnet.spline != nullptr)
        SentryMoveSpline(robot, dt);
    else if (robot->navnet.next != nullptr)
        SentryMoveNormal(robot, dt);
}

void zNMEGoalSentry::Arrive(zNMEStandard* robot) {
    zNMENavNet& nav = robot->navnet;
    if (nav.next != nullptr)
        zEntEvent(&robot->ent.base, &nav.next->base, kEventArrive);
    nav.MvptCycle();
    // A pause needs NOPAUSE clear and the new current point's delay above ten frames, e.g. a 0.15
    // s delay at the 1/6 s minimum gives no pause.
    if ((flg_behave & NME_SENTRY_NOPAUSE) == 0 && nav.current != nullptr) {
        const float delay = zMovePointGetDelay(nav.current);
        if (delay > minPause()) {
            tmr_pause = delay;
            flg_sentry |= NME_SENTRY_PAUSING;
            StartSpot(robot, NME_GSPOT_SENTRY_PAUSE);
        }
    }
    TellMyNukeFam(NME_SENTELL_ARRIVED, robot);
}

void zNMEGoalSentry::SentryMoveNormal(zNMEStandard* robot, float dt) {
    xMat4x3* mat = modelMat(robot);
    zMovePoint* next = robot->navnet.next;
    if (mat == nullptr || next == nullptr)
        return;
    const xVec3* target = zMovePointGetPos(next);
    xVec3 d = *target - mat->pos;
    if (robot->flg_move & 0x2)
        d.y = 0.0f;
    // A point within speed*dt (at least 0.00001) is stood on, which also keeps dist non-zero for
    // the division below.
    float step = robot->spd_move * dt;
    if (step < kMinStep)
        step = kMinStep;
    const float dist = d.length();
    if (dist < step) {
        placeOn(robot, mat, target);
        Arrive(robot);
        return;
    }
    // Without FACE the robot moves without turning.
    if (flg_behave & NME_SENTRY_FACE)
        robot->MatQRotTowards(dt, &d, xPI);
    mat->pos += d * (step / dist);
}

void zNMEGoalSentry::SentryMoveSpline(zNMEStandard* robot, float dt) {
    zNMENavNet& nav = robot->navnet;
    if (nav.spline == nullptr) {
        SentryMoveNormal(robot, dt);
        return;
    }
    xMat4x3* mat = modelMat(robot);
    if (mat == nullptr)
        return;
    const bool keepHeight = (robot->flg_move & 0x2) != 0;
    if (nav.splineDist < kSplineStarted && nav.current != nullptr) {
        xVec3 d = *zMovePointGetPos(nav.current) - mat->pos;
        if (keepHeight)
            d.y = 0.0f;
        if (d.length2() > cfgOf(robot).values[4]) {
            robot->MatMoveToPos(zMovePointGetPos(nav.current), dt, robot->spd_move, 1, -1.0f);
            return;
        }
    }
    // Unlike patrol, the robot moves along the spline whether or not it faces it, and keep-height
    // keeps its old y instead of the spline's.
    const float s = nav.splineDist + robot->spd_move * dt;
    if (s >= nav.splineEnd) {
        if (nav.next != nullptr)
            placeOn(robot, mat, zMovePointGetPos(nav.next));
        Arrive(robot);
        return;
    }
    xVec3 p;
    const float t = xSpline3_EvalArcApprox(nav.spline, s, 0, &p);
    xVec3 tangent;
    xSpline3_EvalSeg(nav.spline, t, 1, &tangent);
    if (tangent.length2() < 0.000001f)
        xSpline3_EvalSeg(nav.spline, t < 0.1f ? t + 0.01f : t - 0.01f, 1, &tangent);
    if (flg_behave & NME_SENTRY_FACE)
        robot->MatQRotTowards(dt, &tangent, xPI);
    const float y = mat->pos.y;
    mat->pos = p;
    if (keepHeight)
        mat->pos.y = y;
    nav.splineDist = s;
}
