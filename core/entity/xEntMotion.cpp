/*
 * Moves an entity's motion frame according to one of several motion kinds read from an asset:
 * extend/retract, orbit, spline, move-point path, mechanism (slide, rotate, scale and their
 * combinations) and pendulum. Init copies the type and flags and lets each kind correct its asset
 * data. Setup and Reset derive run-time values, several of them from the owner's current model
 * matrix or frame. Move is called each frame: it dispatches to the kind, which writes a position
 * change, the transform itself or both into the frame, and then it advances the shared clock t.
 * Translate carries a kind's stored world points along when the owner is moved from outside.
 */
#include "core/entity/xEntMotion.h"

#include "core/entity/xEnt.h"
#include "core/camera/xCamera.h"
#include "core/entity/xMovePoint.h"
#include "core/math/xMath.h"
#include "core/math/xNURBS.h"
#include "core/math/xSpline.h"
#include "core/pack/xPkrSvc.h"
#include "core/pack/xST.h"
#include "core/scene/xScene.h"
#include "core/util/xUtil.h"
#include "platform/math/iMath3.h"
#include "core/model/xModel.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float DEG_TO_RAD = 0.017453292f;

// The owner's asset scale along one axis; 1 without an owner.
float ownerScale(const xEnt* owner, uint32_t axis) {
    return owner != nullptr && owner->asset != nullptr ? float(owner->asset->scale[axis]) : 1.0f;
}

// The scale axis codes as scaleRows applies them are 0 to 2 for one row each, 3 for right and up,
// 4 for right and at, 5 for up and at, and 6 for all three; this reports whether a code touches
// the given axis.
bool scaleAxesInclude(uint8_t scaleAxis, uint32_t axis) {
    switch (axis) {
    case 0:
        return scaleAxis == 0 || scaleAxis == 3 || scaleAxis == 4 || scaleAxis == 6;
    case 1:
        return scaleAxis == 1 || scaleAxis == 3 || scaleAxis == 5 || scaleAxis == 6;
    case 2:
        return scaleAxis == 2 || scaleAxis == 4 || scaleAxis == 5 || scaleAxis == 6;
    default:
        return false;
    }
}

// The first state of the forward sequence of a mechanism kind.
int32_t firstState(uint8_t mechType) {
    switch (mechType) {
    case XENTMOTION_MECH_SLIDE:
    case XENTMOTION_MECH_SLIDE_ROT:
    case XENTMOTION_MECH_SLIDE_THEN_ROT:
        return XENTMECH_SLIDE_FWD;
    case XENTMOTION_MECH_SCALE:
    case XENTMOTION_MECH_SCALE_SLIDE:
        return XENTMECH_SCALE_FWD;
    default:
        return XENTMECH_ROT_FWD;
    }
}

// A trapezoid speed profile at the middle of the frame: accelerate over `accel`, cruise at
// `cruise`, decelerate over `decel`. Backward the two ramps swap roles, since the return
// replays the forward move in reverse time.
float rampSpeed(float cruise, float mid, float rest, float accel, float decel, float fwdDecelStart,
                float backDecelStart, bool forward) {
    // Example going forward with cruise 2 and accel and decel 0.5 over a 2 s phase: at mid 0.25
    // the speed is 2 x 0.25/0.5 = 1; at mid 1.8, past the decel start of 1.5, it is 2 x 0.2/0.5 =
    // 0.8.
    if (forward) {
        if (mid < accel && accel > 0.00001f)
            return cruise * mid / accel;
        if (mid > fwdDecelStart && decel > 0.00001f)
            return cruise * rest / decel;
        return cruise;
    }
    // backDecelStart is the phase time minus accel, so going backward the ramp up lasts decel
    // seconds and the ramp down lasts accel seconds.
    if (mid < decel && decel > 0.00001f)
        return cruise * mid / decel;
    if (mid > backDecelStart && accel > 0.00001f)
        return cruise * rest / accel;
    return cruise;
}

void scaleRows(xMat3x3* m, uint8_t scaleAxis, float s) {
    switch (scaleAxis) {
    case 0:
        m->right *= s;
        break;
    case 1:
        m->up *= s;
        break;
    case 2:
        m->at *= s;
        break;
    case 3:
        m->right *= s;
        m->up *= s;
        break;
    case 4:
        m->right *= s;
        m->at *= s;
        break;
    case 5:
        m->up *= s;
        m->at *= s;
        break;
    case 6:
        m->right *= s;
        m->up *= s;
        m->at *= s;
        break;
    default:
        break;
    }
}

} // namespace

// ---- Common machinery --------------------------------------------------------------------

void xEntMotionInit(xEntMotion* motion, xEnt* owner, xEntMotionAsset* asset) {
    // The kind's Init may rewrite asset fields (zero times and periods become 1), so the corrected
    // values are what every later read of the asset sees.
    motion->asset = asset;
    if (asset == nullptr)
        return;
    motion->type = asset->type;
    motion->flags = asset->flags;
    switch (motion->type) {
    case XENTMOTION_TYPE_ER:
        xEntERInit(motion);
        break;
    case XENTMOTION_TYPE_ORBIT:
        xEntOrbitInit(motion);
        break;
    case XENTMOTION_TYPE_MECH:
        xEntMechInit(motion);
        break;
    case XENTMOTION_TYPE_PEND:
        xEntPenInit(motion);
        break;
    default:
        break;
    }
    motion->owner = owner;
}

void xEntMotionSetup(xEntMotion* motion, xScene* scene) {
    // The scale factor is reset even without an asset, because the mechanism's scaling divides by
    // it.
    motion->scaleFactor = 1.0f;
    if (motion->asset == nullptr)
        return;
    switch (motion->type) {
    case XENTMOTION_TYPE_ER:
        xEntERSetup(motion);
        break;
    case XENTMOTION_TYPE_SPLINE:
        xEntSplineSetup(motion, scene);
        break;
    case XENTMOTION_TYPE_MECH:
        xEntMechSetup(motion);
        break;
    default:
        break;
    }
}

void xEntMotionReset(xEntMotion* motion, xScene* scene) {
    if (motion->asset == nullptr)
        return;
    // Flags go back to the asset's values, dropping any changed at run time, and the clock
    // restarts at 0.
    motion->flags = motion->asset->flags;
    motion->t = 0.0f;
    motion->scaleFactor = 1.0f;
    switch (motion->type) {
    case XENTMOTION_TYPE_ER:
        xEntERReset(motion);
        break;
    case XENTMOTION_TYPE_ORBIT:
        xEntOrbitReset(motion);
        break;
    case XENTMOTION_TYPE_SPLINE:
        xEntSplineReset(motion);
        break;
    case XENTMOTION_TYPE_MP:
        xEntMPReset(motion, scene);
        break;
    case XENTMOTION_TYPE_MECH:
        xEntMechReset(motion);
        break;
    case XENTMOTION_TYPE_PEND:
        xEntPenReset(motion);
        break;
    default:
        break;
    }
}

void xEntMotionMove(xEntMotion* motion, xScene* scene, float dt, xEntFrame* frame) {
    // The clock advances only after the kind has moved, so each kind sees the time at the start of
    // the frame. A type outside the known list clears the frame's request bits, while NONE leaves
    // them alone.
    if (motion->asset == nullptr || frame == nullptr || xEntMotionIsStopped(motion))
        return;
    switch (motion->type) {
    case XENTMOTION_TYPE_ER:
        xEntERMove(motion, scene, dt, frame);
        break;
    case XENTMOTION_TYPE_ORBIT:
        xEntOrbitMove(motion, scene, dt, frame);
        break;
    case XENTMOTION_TYPE_SPLINE:
        xEntSplineMove(motion, scene, dt, frame);
        break;
    case XENTMOTION_TYPE_MP:
        xEntMPMove(motion, scene, dt, frame);
        break;
    case XENTMOTION_TYPE_MECH:
        xEntMechMove(motion, scene, dt, frame);
        break;
    case XENTMOTION_TYPE_PEND:
        xEntPenMove(motion, scene, dt, frame);
        break;
    case XENTMOTION_TYPE_NONE:
        break;
    default:
        frame->requestBits = 0;
        break;
    }
    motion->t += dt;
}

void xEntMotionTranslate(xEntMotion* motion, const xVec3* dpos, const xMat4x3* dmat) {
    // Spline and move-point motions fall to the default case and are not shifted.
    if (motion->asset == nullptr || (dpos == nullptr && dmat == nullptr))
        return;
    switch (motion->type) {
    case XENTMOTION_TYPE_ER:
        xEntERTranslate(motion, dpos, dmat);
        break;
    case XENTMOTION_TYPE_ORBIT:
        xEntOrbitTranslate(motion, dpos, dmat);
        break;
    case XENTMOTION_TYPE_MECH:
        xEntMechTranslate(motion, dpos, dmat);
        break;
    case XENTMOTION_TYPE_PEND:
        xEntPenTranslate(motion, dpos, dmat);
        break;
    default:
        break;
    }
}

// ---- Mechanism ---------------------------------------------------------------------------

void xEntMechInit(xEntMotion* motion) {
    xEntMotionMechData& a = motion->asset->mech;
    // Times that are zero or negative become 1 s, so the speed divisions in Reset have a positive
    // time. SLIDE_ROT runs both parts over the slide time, and SCALE_SLIDE slides over the scale
    // duration.
    if (a.sldTime < 0.00001f)
        a.sldTime = 1.0f;
    if (a.rotTime < 0.00001f)
        a.rotTime = 1.0f;
    if (a.scaleDuration < 0.00001f)
        a.scaleDuration = 1.0f;
    if (a.type == XENTMOTION_MECH_SLIDE_ROT && a.rotTime != a.sldTime)
        a.rotTime = float(a.sldTime);
    if (a.type == XENTMOTION_MECH_SCALE_SLIDE)
        a.sldTime = float(a.scaleDuration);
    // The ramps are fitted to the times the mechanism really runs: fitted to a slide time
    // that the scale time then shortens, they would meet past the end (an infinite cruise
    // speed), and a second Init would shorten them again.
    if (a.sldAccelTime + a.sldDecelTime > a.sldTime) {
        // Example: a slide time of 1 with accel 0.8 and decel 0.6 becomes 0.5 and 0.5, a triangle
        // profile with no cruise.
        const float half = a.sldTime * 0.5f;
        a.sldAccelTime = half;
        a.sldDecelTime = half;
    }
    if (a.rotAccelTime + a.rotDecelTime > a.rotTime) {
        const float half = a.rotTime * 0.5f;
        a.rotAccelTime = half;
        a.rotDecelTime = half;
    }
}

void xEntMechSetup(xEntMotion* motion) {
    const xEntMotionMechData& a = motion->asset->mech;
    // Only the scale kinds need this: a model whose x scale is 0 gets unit scale, and the owner's
    // bound is saved in the mechanism data.
    if (a.type != XENTMOTION_MECH_SCALE && a.type != XENTMOTION_MECH_SCALE_SLIDE)
        return;
    xEnt* owner = motion->owner;
    if (owner == nullptr)
        return;
    if (owner->model != nullptr && owner->model->Scale.x == 0.0f)
        owner->model->Scale = {1.0f, 1.0f, 1.0f};
    motion->mech.savedBound = owner->bound;
}

void xEntMechReset(xEntMotion* motion) {
    xEnt* owner = motion->owner;
    if (owner == nullptr || owner->frame == nullptr || owner->model == nullptr)
        return;
    const xEntMotionMechData& a = motion->asset->mech;
    xEntMechData& m = motion->mech;
    const xMat4x3& mat = owner->model->Mat[0];
    xEntFrame* frame = owner->frame;

    // apos is the start point and bpos lies sldDist along the chosen model row. The distance is
    // divided by the model's scale and the owner's asset scale on that axis, each 0 counting as 1;
    // any axis above 2 uses the at row, undivided.
    m.apos = mat.pos;
    m.dir = a.sldAxis == 0 ? mat.right : a.sldAxis == 1 ? mat.up : mat.at;
    float divisor = 1.0f;
    if (a.sldAxis <= 2) {
        const float* modelScale = &owner->model->Scale.x;
        float ms = modelScale[a.sldAxis];
        float as = ownerScale(owner, a.sldAxis);
        divisor = (ms == 0.0f ? 1.0f : ms) * (as == 0.0f ? 1.0f : as);
    }
    m.bpos = m.apos + m.dir * (a.sldDist / divisor);
    // ss is the cruise speed that covers sldDist in sldTime with linear ramps, each of which loses
    // half its time. Example: 4 units over 2 s with 0.5 s ramps gives 4 / (2 - 0.5) = 2.67. tsfd
    // and tsbd are when the forward and the backward deceleration begin.
    m.ss = a.sldDist / (a.sldTime - 0.5f * (a.sldAccelTime + a.sldDecelTime));
    m.tsfd = a.sldTime - a.sldDecelTime;
    m.tsbd = a.sldTime - a.sldAccelTime;

    xVec3& euler = frame->rotation.axis;
    // angle points into the frame's Euler angles, with rotAxis 0 picking y, 1 picking x and any
    // other value z; RotMove turns the owner by writing through it.
    motion->angle = a.rotAxis == 0 ? &euler.y : a.rotAxis == 1 ? &euler.x : &euler.z;
    m.arot = *motion->angle;
    const float r = a.rotDist * DEG_TO_RAD;
    m.brot = xAngleClamp(m.arot + r);
    m.sr = r / (a.rotTime - 0.5f * (a.rotAccelTime + a.rotDecelTime));
    m.trfd = a.rotTime - a.rotDecelTime;
    m.trbd = a.rotTime - a.rotAccelTime;

    m.state = firstState(a.type);
    motion->tmr = 0.0f;
}

bool xEntSldMove(xEntMotion* motion, xScene*, float dt, xEntFrame* frame) {
    const xEntMotionMechData& a = motion->asset->mech;
    const xEntMechData& m = motion->mech;
    const bool forward = m.state == XENTMECH_SLIDE_FWD || m.state == XENTMECH_SCALE_FWD;
    const float sldTime = a.sldTime;
    bool done = false;
    if (motion->tmr + dt >= sldTime) {
        // The last frame lands exactly on the end, whatever the frame time.
        frame->positionDelta = (forward ? m.bpos : m.apos) - frame->transform.pos;
        done = true;
    } else {
        // Speed is sampled at the middle of the frame, so a step on a ramp moves by the average of
        // its start and end speeds.
        const float mid = motion->tmr + 0.5f * dt;
        float v = rampSpeed(m.ss, mid, sldTime - mid, a.sldAccelTime, a.sldDecelTime, m.tsfd,
                            m.tsbd, forward);
        // The speed is divided by the owner's asset scale on the slide axis and, when the scale
        // motion touches that axis, also by the current scale factor.
        if (a.sldAxis <= 2) {
            float d = ownerScale(motion->owner, a.sldAxis);
            if (scaleAxesInclude(a.scaleAxis, a.sldAxis))
                d *= motion->scaleFactor;
            if (d != 0.0f)
                v /= d;
        }
        // In the backward states ss has been negated, so the same dir moves the owner back toward
        // apos.
        frame->positionDelta = m.dir * (v * dt);
    }
    frame->requestBits |= XENT_REQ_POS;
    return done;
}

bool xEntRotMove(xEntMotion* motion, xScene*, float dt, xEntFrame* frame) {
    const xEntMotionMechData& a = motion->asset->mech;
    const xEntMechData& m = motion->mech;
    // SLIDE_FWD counts as forward here because SLIDE_ROT turns alongside the slide.
    const bool forward = m.state == XENTMECH_ROT_FWD || m.state == XENTMECH_SLIDE_FWD;
    const float rotTime = a.rotTime;
    bool done = false;
    if (motion->angle == nullptr)
        return false;
    if (motion->tmr + dt >= rotTime) {
        *motion->angle = forward ? m.brot : m.arot;
        done = true;
    } else {
        const float mid = motion->tmr + 0.5f * dt;
        float w = rampSpeed(m.sr, mid, rotTime - mid, a.rotAccelTime, a.rotDecelTime, m.trfd,
                            m.trbd, forward);
        *motion->angle = xAngleClamp(*motion->angle + w * dt);
    }
    // The rotation rows are rebuilt from the Euler angles every call and then scaled per row by
    // the owner's asset scale.
    xMat3x3Euler(&frame->transform, &frame->rotation.axis);
    if (motion->owner != nullptr) {
        frame->transform.right *= ownerScale(motion->owner, 0);
        frame->transform.up *= ownerScale(motion->owner, 1);
        frame->transform.at *= ownerScale(motion->owner, 2);
    }
    return done;
}

bool xEntScale(xEntMotion* motion, xScene*, float dt, xEntFrame* frame) {
    xEnt* owner = motion->owner;
    if (owner == nullptr || owner->model == nullptr)
        return false;
    const xEntMotionMechData& a = motion->asset->mech;
    const bool forward = motion->mech.state == XENTMECH_SCALE_FWD;
    // s is the fraction of the scale phase done at the end of this frame.
    float s = (motion->tmr + dt) / a.scaleDuration;
    bool done = false;
    if (s >= 1.0f) {
        s = 1.0f;
        done = true;
    }
    const float target = a.scaleAmount;
    // Forward, the factor goes from 1 to scaleAmount; backward, from scaleAmount to 1. The rows
    // are scaled by the ratio to the last factor, so successive calls compound to f. Example:
    // amount 2, halfway forward, f is 1.5, and with a last factor of 1.25 the rows grow by 1.2.
    const float f = forward ? target * s + (1.0f - s) : target * (1.0f - s) + s;
    const float ratio = f / motion->scaleFactor;
    scaleRows(&owner->model->Mat[0], a.scaleAxis, ratio);
    scaleRows(&frame->transform, a.scaleAxis, ratio);
    motion->scaleFactor = f;
    return done;
}

void xEntMechMove(xEntMotion* motion, xScene* scene, float dt, xEntFrame* frame) {
    // Only the slide sets a request bit, so a pure rotation or scale requests no position change.
    frame->requestBits = 0;
    // A mechanism whose reset never found its owner's frame and model has nothing to
    // move from.
    if (motion->angle == nullptr)
        return;
    const xEntMotionMechData& a = motion->asset->mech;
    xEntMechData& m = motion->mech;
    const uint8_t kind = a.type;
    const bool ret = (a.flags & XENTMOTION_MECH_RETURN) != 0;
    const bool once = (a.flags & XENTMOTION_MECH_ONCE) != 0;
    bool done = false;

    switch (m.state) {
    case XENTMECH_SLIDE_FWD:
        done = xEntSldMove(motion, scene, dt, frame);
        if (kind == XENTMOTION_MECH_SLIDE_ROT)
            xEntRotMove(motion, scene, dt, frame);
        // At the end of a forward slide, SLIDE_THEN_ROT goes on to rotate. A returning mechanism
        // waits retDelay with both speeds negated; any other stops at the end or waits to restart.
        if (done) {
            if (kind == XENTMOTION_MECH_SLIDE_THEN_ROT) {
                m.state = XENTMECH_ROT_FWD;
            } else if (ret) {
                m.state = XENTMECH_RETURN_DELAY;
                m.ss = -m.ss;
                m.sr = -m.sr;
            } else {
                m.state = once ? XENTMECH_STOPPED_END : XENTMECH_RESTART_DELAY;
            }
        }
        break;
    case XENTMECH_ROT_FWD:
        done = xEntRotMove(motion, scene, dt, frame);
        if (done) {
            if (kind == XENTMOTION_MECH_ROT_THEN_SLIDE) {
                m.state = XENTMECH_SLIDE_FWD;
            } else if (ret) {
                m.state = XENTMECH_RETURN_DELAY;
                m.ss = -m.ss;
                m.sr = -m.sr;
            } else if (once) {
                m.state = XENTMECH_STOPPED_END;
            } else if (a.postRetDelay != 0.0f) {
                m.state = XENTMECH_RESTART_DELAY;
            }
            // Otherwise it stays: the next frame turns by the angle again from here.
        }
        break;
    case XENTMECH_RETURN_DELAY:
        // The delay states only count tmr; a state change sets done so the next phase's clock
        // starts at 0.
        if (motion->tmr >= a.retDelay) {
            switch (kind) {
            case XENTMOTION_MECH_SLIDE:
            case XENTMOTION_MECH_SLIDE_ROT:
            case XENTMOTION_MECH_ROT_THEN_SLIDE:
                m.state = XENTMECH_SLIDE_BACK;
                break;
            case XENTMOTION_MECH_SCALE:
            case XENTMOTION_MECH_SCALE_SLIDE:
                m.state = XENTMECH_SCALE_BACK;
                break;
            default:
                m.state = XENTMECH_ROT_BACK;
                break;
            }
            done = true;
        }
        break;
    case XENTMECH_SLIDE_BACK:
        done = xEntSldMove(motion, scene, dt, frame);
        if (kind == XENTMOTION_MECH_SLIDE_ROT)
            xEntRotMove(motion, scene, dt, frame);
        if (done) {
            if (kind == XENTMOTION_MECH_ROT_THEN_SLIDE)
                m.state = XENTMECH_ROT_BACK;
            else
                m.state = once ? XENTMECH_STOPPED_START : XENTMECH_RESTART_DELAY;
        }
        break;
    case XENTMECH_ROT_BACK:
        done = xEntRotMove(motion, scene, dt, frame);
        if (done) {
            if (kind == XENTMOTION_MECH_SLIDE_THEN_ROT)
                m.state = XENTMECH_SLIDE_BACK;
            else
                m.state = once ? XENTMECH_STOPPED_START : XENTMECH_RESTART_DELAY;
        }
        break;
    case XENTMECH_RESTART_DELAY:
        // Reset reads the start pose again from the owner's model matrix and restores the first
        // state before the motion runs again.
        if (motion->tmr >= a.postRetDelay) {
            xEntMotionReset(motion, scene);
            xEntMotionRun(motion);
            done = true;
        }
        break;
    case XENTMECH_SCALE_FWD:
        done = xEntScale(motion, scene, dt, frame);
        // The slide of SCALE_SLIDE runs over the same time as the scale (Init made them equal), so
        // only the scale's done flag is used.
        if (kind == XENTMOTION_MECH_SCALE_SLIDE)
            xEntSldMove(motion, scene, dt, frame);
        if (done) {
            if (ret) {
                m.state = XENTMECH_RETURN_DELAY;
                m.ss = -m.ss;
            } else {
                m.state = once ? XENTMECH_STOPPED_END : XENTMECH_RESTART_DELAY;
            }
        }
        break;
    case XENTMECH_SCALE_BACK:
        done = xEntScale(motion, scene, dt, frame);
        if (kind == XENTMOTION_MECH_SCALE_SLIDE)
            xEntSldMove(motion, scene, dt, frame);
        if (done)
            m.state = once ? XENTMECH_STOPPED_START : XENTMECH_RESTART_DELAY;
        break;
    default: // stopped at either end
        break;
    }

    // A state change starts the next phase at 0, so the time left over in the finishing frame is
    // dropped.
    if (done)
        motion->tmr = 0.0f;
    else
        motion->tmr += dt;
}

void xEntMechReverse(xEntMotion* motion) {
    xEntMotionRun(motion);
    if (motion->asset == nullptr)
        return;
    const xEntMotionMechData& a = motion->asset->mech;
    xEntMechData& m = motion->mech;
    // Reversing mid-phase mirrors the elapsed time: 0.3 s into a 1 s forward slide becomes 0.7 s
    // into the backward one, the same point of the reversed profile. Both speeds are negated, as
    // at a normal return.
    switch (m.state) {
    case XENTMECH_SLIDE_FWD:
        m.ss = -m.ss;
        m.sr = -m.sr;
        motion->tmr = a.sldTime - motion->tmr;
        m.state = XENTMECH_SLIDE_BACK;
        break;
    case XENTMECH_ROT_FWD:
        m.ss = -m.ss;
        m.sr = -m.sr;
        motion->tmr = a.rotTime - motion->tmr;
        m.state = XENTMECH_ROT_BACK;
        break;
    case XENTMECH_SCALE_FWD:
        m.ss = -m.ss;
        motion->tmr = a.scaleDuration - motion->tmr;
        m.state = XENTMECH_SCALE_BACK;
        break;
    case XENTMECH_STOPPED_END:
        m.ss = -m.ss;
        m.sr = -m.sr;
        motion->tmr = 0.0f;
        if (a.type == XENTMOTION_MECH_SLIDE || a.type == XENTMOTION_MECH_SLIDE_ROT ||
            a.type == XENTMOTION_MECH_ROT_THEN_SLIDE)
            m.state = XENTMECH_SLIDE_BACK;
        else if (a.type == XENTMOTION_MECH_SCALE || a.type == XENTMOTION_MECH_SCALE_SLIDE)
            m.state = XENTMECH_SCALE_BACK;
        else
            m.state = XENTMECH_ROT_BACK;
        break;
    default:
        break;
    }
}

void xEntMechForward(xEntMotion* motion) {
    xEntMotionRun(motion);
    if (motion->asset == nullptr)
        return;
    const xEntMotionMechData& a = motion->asset->mech;
    xEntMechData& m = motion->mech;
    switch (m.state) {
    case XENTMECH_SLIDE_BACK:
        // Each case here is the mirror of the matching case in Reverse, turning a backward phase
        // forward again.
        m.ss = -m.ss;
        m.sr = -m.sr;
        motion->tmr = a.sldTime - motion->tmr;
        m.state = XENTMECH_SLIDE_FWD;
        break;
    case XENTMECH_ROT_BACK:
        m.ss = -m.ss;
        m.sr = -m.sr;
        motion->tmr = a.rotTime - motion->tmr;
        m.state = XENTMECH_ROT_FWD;
        break;
    case XENTMECH_STOPPED_START:
        m.ss = -m.ss;
        m.sr = -m.sr;
        motion->tmr = 0.0f;
        m.state = firstState(a.type);
        break;
    default:
        break;
    }
}

void xEntMechTranslate(xEntMotion* motion, const xVec3* dpos, const xMat4x3* dmat) {
    xEntMechData& m = motion->mech;
    if (dmat != nullptr) {
        // A matrix carries both end points as points.
        xMat4x3Toworld(&m.apos, dmat, &m.apos);
        xMat4x3Toworld(&m.bpos, dmat, &m.bpos);
        // The direction turns with the rotation rows only.
        m.dir = dmat->right * m.dir.x + dmat->up * m.dir.y + dmat->at * m.dir.z;
    } else {
        m.apos += *dpos;
        m.bpos += *dpos;
    }
}

// ---- Shared by the kinds below -----------------------------------------------------------

namespace {

constexpr float TWO_PI = 6.2831855f;
constexpr float PI_F = 3.1415927f;

// The matrix a kind starts from: the owner's model matrix, or its motion frame's transform
// for an owner without a model; null when it has neither.
xMat4x3* ownerMatrix(const xEntMotion* motion) {
    xEnt* owner = motion->owner;
    if (owner == nullptr)
        return nullptr;
    if (owner->model != nullptr && owner->model->Mat != nullptr)
        return &owner->model->Mat[0];
    return owner->frame != nullptr ? &owner->frame->transform : nullptr;
}

// The speed ramp of the path kinds.
void rampSpeed(float& speed, float& accel, float target, float dt) {
    // Speed moves by accel each frame until it reaches or passes the target, where it snaps to the
    // target and accel clears. An accel pointing away from the target snaps at once: accel 2,
    // speed 5 and target 3 give 3.
    if (accel < -0.00001f || accel > 0.00001f) {
        speed += accel * dt;
        if ((accel < 0.0f && speed <= target) || (accel > 0.0f && speed >= target)) {
            speed = target;
            accel = 0.0f;
        }
    }
}

void rowLengths(const xMat3x3& m, float len[3]) {
    len[0] = xsqrt(xVec3Length2(&m.right));
    len[1] = xsqrt(xVec3Length2(&m.up));
    len[2] = xsqrt(xVec3Length2(&m.at));
}

// Writes the rotation of q into the rows, each scaled back to its kept length.
void setRows(xMat3x3& m, const xQuat& q, const float len[3]) {
    xMat3x3 r;
    xQuatToMat(&q, &r);
    m.right = r.right * len[0];
    m.up = r.up * len[1];
    m.at = r.at * len[2];
}

void setRows(xMat3x3& m, const xMat3x3& r, const float len[3]) {
    m.right = r.right * len[0];
    m.up = r.up * len[1];
    m.at = r.at * len[2];
}

// The orientation of a possibly scaled rotation.
xQuat quatOfRows(const xMat3x3& m) {
    xMat3x3 n;
    xMat3x3Normalize(&n, &m);
    xQuat q;
    xQuatFromMat(&q, &n);
    return q;
}

void transformPoint(xVec3& p, const xVec3* dpos, const xMat4x3* dmat) {
    // dpos is read only when there is no matrix; Translate returns before calling here when both
    // are null.
    if (dmat != nullptr)
        xMat4x3Toworld(&p, dmat, &p);
    else
        p += *dpos;
}

// How far the clock may be off the end of a phase or period and still count as on it. A
// clock summed from frame times that divide the period drifts by rounding; without this
// slack a frame ending on the end would neither snap nor wrap, and the cycle would lose
// that frame's move for good.
constexpr float CLOCK_SLACK = 0.0001f;

// Wraps the clock back by one period once it has reached it; the wrapped clock.
float wrapClock(xEntMotion* motion, float period) {
    // Example: with period 1, a clock of 0.99995 wraps to -0.00005, which the kinds treat as the
    // start of the next period.
    if (motion->t - period > -CLOCK_SLACK)
        motion->t -= period;
    return motion->t;
}

// Whether a phase with `rest` seconds left ends within this frame.
bool endsThisFrame(float rest, float dt) {
    // Example: rest 0.01 with dt 0.0166 ends this frame, so the kind snaps to its end instead of
    // stepping past it.
    return rest > 0.0f && rest < dt + CLOCK_SLACK;
}

} // namespace

// ---- Extend/retract ----------------------------------------------------------------------

namespace {

void erPositions(xEntMotion* motion) {
    const xEntMotionERData& a = motion->asset->er;
    xEntERData& e = motion->er;
    // a is the retracted point and b the extended one, extDelta beyond it.
    e.a = {a.retPos[0], a.retPos[1], a.retPos[2]};
    e.b = e.a + xVec3{a.extDelta[0], a.extDelta[1], a.extDelta[2]};
}

} // namespace

void xEntERInit(xEntMotion* motion) {
    const xEntMotionERData& a = motion->asset->er;
    xEntERData& e = motion->er;
    erPositions(motion);
    e.et = a.extTime;
    e.wet = a.extWaitTime;
    e.rt = a.retTime;
    e.wrt = a.retWaitTime;
    // Until Setup sums the phase times, the period is kept positive; any value not above 0, NaN
    // included, becomes 1.
    if (!(e.p > 0.0f))
        e.p = 1.0f;
}

void xEntERSetup(xEntMotion* motion) {
    xEntERData& e = motion->er;
    // These are the phase boundaries on the clock: extend until et, wait until brt, retract until
    // ert, and wait until the period p. Example: times 1, 0.5, 2 and 0.5 give brt 1.5, ert 3.5 and
    // p 4.
    e.brt = e.et + e.wet;
    e.ert = e.brt + e.rt;
    e.p = e.ert + e.wrt;
}

void xEntERReset(xEntMotion* motion) {
    // Restores the asset's end points, dropping any Translate applied to them.
    motion->er.state = 0;
    erPositions(motion);
}

void xEntERMove(xEntMotion* motion, xScene*, float dt, xEntFrame* frame) {
    xEntERData& e = motion->er;
    const float t = wrapClock(motion, e.p);
    // A phase is over once the clock is within the slack of its end, as for the wrap and
    // the snap: a clock a hair short of the retract start would otherwise wait one frame
    // more and the retract would end with a double step.
    if (t < e.et - CLOCK_SLACK) {
        // Each moving frame adds the fraction dt/time of the full stroke, and the closing frame
        // snaps to the exact end point, so drift does not build up from cycle to cycle.
        if (endsThisFrame(e.et - t, dt))
            frame->positionDelta = e.b - frame->transform.pos;
        else
            frame->positionDelta = (e.b - e.a) * (dt / e.et);
        frame->requestBits = XENT_REQ_POS;
        e.state = 0;
    } else if (t < e.brt - CLOCK_SLACK) {
        e.state = 1;
    } else if (t < e.ert - CLOCK_SLACK) {
        if (endsThisFrame(e.ert - t, dt))
            frame->positionDelta = e.a - frame->transform.pos;
        else
            frame->positionDelta = (e.a - e.b) * (dt / e.rt);
        frame->requestBits = XENT_REQ_POS;
        e.state = 2;
    } else {
        e.state = 3;
    }
}

void xEntERTranslate(xEntMotion* motion, const xVec3* dpos, const xMat4x3* dmat) {
    transformPoint(motion->er.a, dpos, dmat);
    transformPoint(motion->er.b, dpos, dmat);
}

// ---- Orbit -------------------------------------------------------------------------------

void xEntOrbitInit(xEntMotion* motion) {
    xEntMotionOrbitData& a = motion->asset->orb;
    xEntOrbitData& o = motion->orb;
    // a and b are the ellipse's semi-axes along x and z, and w is the angular speed 2π/p; a period
    // of 0.00001 or less in the asset becomes 1 s.
    o.c = {a.center[0], a.center[1], a.center[2]};
    o.a = a.w;
    o.b = a.h;
    if (a.period <= 0.00001f)
        a.period = 1.0f;
    o.p = a.period;
    o.w = TWO_PI / o.p;
}

void xEntOrbitReset(xEntMotion* motion) {
    // orig is the owner's position at reset, to which the last frame of every period snaps.
    const xMat4x3* m = ownerMatrix(motion);
    if (m != nullptr)
        motion->orb.orig = m->pos;
}

void xEntOrbitMove(xEntMotion* motion, xScene*, float dt, xEntFrame* frame) {
    xEntOrbitData& o = motion->orb;
    const float t = wrapClock(motion, o.p);
    const float h = 0.5f * dt;
    // Each step is the exact change of (-a cos wt, 0, -b sin wt) over the frame, from the
    // product-to-sum identities with s = sin(w dt/2) and m the mid-frame angle, so the steps of a
    // period sum to zero.
    const float m = o.w * (t + h);
    const float s = isin(o.w * h);
    if (endsThisFrame(o.p - t, dt))
        frame->positionDelta = o.orig - frame->transform.pos;
    else
        frame->positionDelta = {2.0f * s * o.a * isin(m), 0.0f, -2.0f * s * o.b * icos(m)};
    frame->requestBits = XENT_REQ_POS;
}

void xEntOrbitTranslate(xEntMotion* motion, const xVec3* dpos, const xMat4x3* dmat) {
    transformPoint(motion->orb.orig, dpos, dmat);
    transformPoint(motion->orb.c, dpos, dmat);
}

// ---- Pendulum ----------------------------------------------------------------------------

void xEntPenInit(xEntMotion* motion) {
    xEntMotionPenData& a = motion->asset->pen;
    if (a.period <= 0.00001f)
        a.period = 1.0f;
    motion->pen.w = TWO_PI / a.period;
}

void xEntPenReset(xEntMotion* motion) {
    xMat4x3* m = ownerMatrix(motion);
    if (m == nullptr)
        return;
    const xEntMotionPenData& a = motion->asset->pen;
    const float length = a.length;
    // The bob starts at the angle range x sin(phase), the value the swing has at clock 0.
    const float theta = a.range * isin(a.phase);
    xMat3x3 r;
    xMat3x3RotC(&r, m->at.x, m->at.y, m->at.z, theta);
    const xVec3 v = r.up * length;
    xMat3x3 rot;
    xMat3x3Mul(&rot, m, &r);
    m->right = rot.right;
    m->up = rot.up;
    m->at = rot.at;
    // Moves the owner so the pivot top lies length straight above its position before reset, with
    // the owner at the end of the turned arm; omat saves this pose for the snap at each period's
    // end.
    m->pos += xVec3{0.0f, length, 0.0f} - v;
    motion->pen.top = m->pos + v;
    motion->pen.omat = *m;
}

void xEntPenMove(xEntMotion* motion, xScene*, float dt, xEntFrame* frame) {
    const xEntMotionPenData& a = motion->asset->pen;
    xEntPenData& pd = motion->pen;
    const float period = a.period;
    const float t = wrapClock(motion, period);
    if (endsThisFrame(period - t, dt)) {
        frame->transform = pd.omat;
    } else {
        const float h = 0.5f * dt;
        // dtheta is the exact change of range x sin(wt + phase) over the frame, from the same
        // product-to-sum form as the orbit, applied as a turn about the at axis through top.
        const float dtheta = 2.0f * a.range * isin(pd.w * h) * icos(pd.w * (t + h) + a.phase);
        xMat4x3 turn;
        const xVec3 axis = frame->transform.at;
        xMat4x3Rot(&turn, &axis, dtheta, &pd.top);
        xMat4x3 moved;
        xMat4x3Mul(&moved, &frame->transform, &turn);
        frame->transform = moved;
    }
    // The transform itself has been changed, so no position change is requested.
    frame->requestBits = 0;
}

void xEntPenTranslate(xEntMotion* motion, const xVec3* dpos, const xMat4x3* dmat) {
    xEntPenData& pd = motion->pen;
    transformPoint(pd.top, dpos, dmat);
    // Moving top and the saved pose together keeps the period-end snap on the moved swing.
    if (dmat != nullptr) {
        xMat4x3 moved;
        xMat4x3Mul(&moved, &pd.omat, dmat);
        pd.omat = moved;
    } else {
        pd.omat.pos += *dpos;
    }
}

// ---- Spline ------------------------------------------------------------------------------

void xEntSplineSetup(xEntMotion* motion, xScene*) {
    xEntSplineData& sp = motion->spl;
    sp.curve = nullptr;
    sp.curveSize = 0;
    const uint32_t id = motion->asset->spl.splineID;
    PKRAssetTOCInfo info{};
    // The curve is used only when the ID names an asset tagged SPLN whose data reads as a valid
    // NURBS; otherwise curve stays null and Move does nothing. Only the bytes and their size are
    // kept, and each Reset and Move builds a view over them again.
    if (id == 0 || !xSTGetAssetInfo(id, &info) || info.typeref == nullptr ||
        info.typeref->typetag != xFourCC('S', 'P', 'L', 'N'))
        return;
    uint32_t size = 0;
    void* data = xSTFindAsset(id, &size);
    const x::NURBS curve(xAssetView(data, size));
    if (!curve.valid())
        return;
    sp.curve = static_cast<uint8_t*>(data);
    sp.curveSize = size;
    sp.u = curve.start();
}

void xEntSplineReset(xEntMotion* motion) {
    xEntSplineData& sp = motion->spl;
    // Starts at the asset speed with no ramp and clears the end flag and both spring states.
    sp.speed = motion->asset->spl.speed;
    sp.accel = 0.0f;
    sp.targetSpeed = 0.0f;
    sp.ended = 0;
    sp.posSpring = 0.0f;
    sp.rotSpring = 0.0f;
    if (sp.curve != nullptr)
        sp.u = x::NURBS(xAssetView(sp.curve, sp.curveSize)).start();
    // The smoothed orientation sets off from the owner's own.
    const xMat4x3* m = ownerMatrix(motion);
    if (m != nullptr)
        sp.orient = quatOfRows(*m);
    else
        sp.orient = g_IQ;
}

void xEntSplineMove(xEntMotion* motion, xScene*, float dt, xEntFrame* frame) {
    xEntSplineData& sp = motion->spl;
    if (sp.ended || sp.curve == nullptr)
        return;
    rampSpeed(sp.speed, sp.accel, sp.targetSpeed, dt);

    const x::NURBS curve(xAssetView(sp.curve, sp.curveSize));
    float u = sp.u;
    // advance_u moves the parameter by speed x dt. When it returns false, a looping motion goes
    // back to the start and any other motion stops at the parameter it returned.
    if (curve.advance_u(sp.u, sp.speed * dt, true, u)) {
        sp.u = u;
    } else if (motion->flags & XENTMOTION_LOOP) {
        sp.u = curve.start();
    } else {
        sp.u = u;
        sp.ended = 1;
    }

    xVec3 p;
    curve.evaluate(sp.u, p);
    frame->requestBits |= XENT_REQ_POS;
    const xVec3 x = frame->transform.pos;
    // At the end the owner snaps to the last point. While running, it is pulled toward the curve
    // point by the spring, whose state posSpring keeps, so a loop's jump back to the start is
    // eased rather than taken in one frame.
    if (sp.ended) {
        frame->positionDelta = p - x;
    } else {
        xVec3 q;
        xCam::spring_interp(q, sp.posSpring, x, p, dt, 10.0f);
        frame->positionDelta = q - x;
    }

    if (!(motion->flags & XENTMOTION_ORIENT))
        return;
    xMat4x3& m = frame->transform;
    float len[3];
    rowLengths(m, len);

    // Up leans toward the curve's second derivative in proportion to leanModifier x speed. A
    // degenerate result becomes zero, so the fallback to the current up row further down applies.
    xVec3 up = xVec3{0.0f, 1.0f, 0.0f} +
               curve.evaluate(sp.u, 2) * (float(motion->asset->spl.leanModifier) * sp.speed);
    if (xVec3Normalize(&up, &up) < 0.00001f)
        up = g_O3;
    // The facing is the curve's tangent, or the current at row when the tangent is degenerate; a
    // negative speed turns it around.
    xVec3 at = curve.evaluate(sp.u, 1);
    if (xVec3Normalize(&at, &at) < 0.00001f)
        at = len[2] != 0.0f ? m.at * (1.0f / len[2]) : m.at;
    if (sp.speed < 0.0f)
        at = -at;
    // Removes from up its part along at, so up and at are perpendicular before the right row is
    // formed from them.
    xVec3 upp = up - at * xVec3Dot(&up, &at);
    if (xVec3Normalize(&upp, &upp) < 0.00001f)
        upp = len[1] != 0.0f ? m.up * (1.0f / len[1]) : m.up;
    xMat3x3 rows{};
    xVec3Cross(&rows.right, &upp, &at);
    rows.up = upp;
    rows.at = at;
    xQuat target;
    xQuatFromMat(&target, &rows);
    const xQuat from = sp.orient;
    // The orientation eases toward the target through its own spring, and setRows keeps each row's
    // length, so a scaled owner stays scaled.
    xCam::spring_interp(sp.orient, sp.rotSpring, from, target, dt, 5.0f);
    setRows(m, sp.orient, len);
}

// ---- Move-point path ---------------------------------------------------------------------

namespace {

// Prepares the leg from the source, not going back to `prev`; stops the motion when the
// source leads nowhere.
void mpStartLeg(xEntMotion* motion, xMovePoint* prev) {
    xEntMPData& mp = motion->mp;
    xVec3 dir{0.0f, 1.0f, 0.0f};
    mp.dest = nullptr;
    mp.legLength = xMovePointGetNext(mp.src, prev, &mp.dest, &dir);
    if (mp.dest == mp.src || mp.dest == nullptr) {
        xEntMotionStop(motion);
        return;
    }
    if (motion->flags & XENTMOTION_ORIENT) {
        const xMat4x3* m = ownerMatrix(motion);
        mp.startQuat = m != nullptr ? quatOfRows(*m) : g_IQ;
        xMat3x3 look{};
        const xVec3 back = -dir;
        // The orientation slerps over the leg from the owner's current pose to the look rotation
        // of the reversed direction.
        xMat3x3LookVec(&look, &back);
        xQuatFromMat(&mp.targetQuat, &look);
    }
    if (mp.dest->spl != nullptr) {
        // The destination is the first control point of a curved leg: the leg ends at the
        // first point after it, along first connections, that is not a control point. A
        // chain of control points that never ends (a loop) stops the path.
        xSpline3* spl = mp.dest->spl;
        xMovePoint* end = mp.dest;
        uint32_t steps = 0;
        while (end->asset != nullptr && end->asset->bezier != 0 && end->numNodes > 0 &&
               end->nodes[0] != nullptr && steps < 1024) {
            end = end->nodes[0];
            steps++;
        }
        if (steps >= 1024) {
            xEntMotionStop(motion);
            mp.dest = nullptr;
            return;
        }
        mp.dest = end;
        mp.spl = spl;
        // A curved leg's length is the last entry of the arc-length table, or the segment count N
        // when there is none.
        const uint32_t entries = spl->arcSamples * spl->N;
        mp.legLength =
            spl->arcLength != nullptr && entries > 0 ? spl->arcLength[entries - 1] : float(spl->N);
    }
}

} // namespace

void xEntMPReset(xEntMotion* motion, xScene* scene) {
    xEntMPData& mp = motion->mp;
    mp.src = xMovePointFromBase(xSceneResolvID(scene, motion->asset->mp.mpID));
    mp.speed = 0.0f;
    mp.accel = 0.0f;
    mp.targetSpeed = 0.0f;
    const float speed = motion->asset->mp.speed;
    // A speed of 0 or less in the asset leaves the speed at 0, so the path does not advance unless
    // accel and targetSpeed are set.
    if (speed > 0.0f)
        mp.speed = speed;
    mp.spl = nullptr;
    mp.dist = 0.0f;
    mp.dest = nullptr;
    motion->tmr = 0.0f;
    if (mp.src == nullptr) {
        xEntMotionStop(motion);
        return;
    }
    mpStartLeg(motion, nullptr);
    xEnt* owner = motion->owner;
    if (owner == nullptr)
        return;
    // The owner is placed on the first point in both its model matrix and its frame.
    const xVec3 at = *xMovePointGetPos(mp.src);
    if (owner->model != nullptr && owner->model->Mat != nullptr)
        owner->model->Mat[0].pos = at;
    if (owner->frame != nullptr)
        owner->frame->transform.pos = at;
}

void xEntMPMove(xEntMotion* motion, xScene* scene, float dt, xEntFrame* frame) {
    xEntMPData& mp = motion->mp;
    if (mp.dest == mp.src || mp.dest == nullptr)
        return;
    // tmr counts down the wait at a point; the frame in which it runs out still moves nothing.
    if (motion->tmr > 0.0f) {
        motion->tmr -= dt;
        return;
    }
    rampSpeed(mp.speed, mp.accel, mp.targetSpeed, dt);
    frame->requestBits = XENT_REQ_POS;
    xMat4x3& m = frame->transform;

    // The frame that would reach or pass the leg's end lands exactly on the destination. The
    // destination then becomes the source of the next leg, with the old source passed so the path
    // does not turn straight back, and the point's delay starts the wait. Bit 0x1 of the path
    // asset's flags stops the motion there.
    if (mp.dist + mp.speed * dt >= mp.legLength) {
        frame->positionDelta = *xMovePointGetPos(mp.dest) - m.pos;
        if (motion->asset->mp.flags & 0x1)
            xEntMotionStop(motion);
        xMovePoint* prev = mp.src;
        mp.src = mp.dest;
        mp.spl = nullptr;
        mp.dist = 0.0f;
        mpStartLeg(motion, prev);
        motion->tmr = mp.src->asset != nullptr ? float(mp.src->asset->delay) : 0.0f;
        return;
    }
    mp.dist += mp.speed * dt;
    float len[3];
    rowLengths(m, len);
    const bool orient = (motion->flags & XENTMOTION_ORIENT) != 0;
    xVec3 p;

    if (mp.spl != nullptr) {
        // The arc-length lookup turns the distance travelled into the segment parameter t that the
        // derivative samples use.
        float t = xSpline3_EvalArcApprox(mp.spl, mp.dist, 0, &p);
        if (orient) {
            const bool bank = motion->asset->useBanking == 1;
            xVec3 tangent{};
            xVec3 bend{};
            xSpline3_EvalSeg(mp.spl, t, 1, &tangent);
            if (bank)
                xSpline3_EvalSeg(mp.spl, t, 2, &bend);
            // A near-zero tangent is sampled again 0.01 away in parameter: forward near the start
            // and backward elsewhere.
            if (xVec3Length2(&tangent) < 0.000001f) {
                t += t < 0.1f ? 0.01f : -0.01f;
                xSpline3_EvalSeg(mp.spl, t, 1, &tangent);
                if (bank)
                    xSpline3_EvalSeg(mp.spl, t, 2, &bend);
            }
            xMat3x3 target{};
            if (!bank) {
                const xVec3 back = -tangent;
                xMat3x3LookVec(&target, &back);
            } else {
                const float g = scene != nullptr ? scene->gravity : 0.0f;
                // The banking up is the curve's second derivative scaled by speed x 0.01, plus (0,
                // -g, 0) from the scene's gravity (0 without a scene).
                xVec3 up = bend * (mp.speed * 0.01f) + xVec3{0.0f, -g, 0.0f};
                xVec3NormalizeFast(&tangent, &tangent);
                xVec3 upp = up - tangent * xVec3Dot(&up, &tangent);
                xVec3NormalizeFast(&upp, &upp);
                xVec3Cross(&target.right, &upp, &tangent);
                target.up = upp;
                target.at = tangent;
            }
            // Turns at most half a turn per second.
            xQuat qt;
            xQuatFromMat(&qt, &target);
            const xQuat qc = quatOfRows(m);
            // q and -q are the same rotation, so the sign is flipped to a non-negative dot to turn
            // the short way.
            float dot = qt.v.x * qc.v.x + qt.v.y * qc.v.y + qt.v.z * qc.v.z + qt.s * qc.s;
            if (dot < 0.0f) {
                qt = {-qt.v, -qt.s};
                dot = -dot;
            }
            const float angle = 2.0f * std::acos(dot > 1.0f ? 1.0f : dot);
            // Example: a 90 degree gap at dt 0.1 allows π x 0.1 rad, 18 degrees, a slerp fraction
            // of 0.2.
            if (angle <= PI_F * dt) {
                setRows(m, target, len);
            } else {
                xQuat q;
                xQuatSlerp(&q, &qc, &qt, PI_F * dt / angle);
                xQuatNormalize(&q, &q);
                setRows(m, q, len);
            }
        }
    } else {
        // A straight leg blends the two points linearly by the distance fraction, with a
        // zero-length leg counting as complete.
        const float f = mp.legLength > 0.0f ? mp.dist / mp.legLength : 1.0f;
        p = *xMovePointGetPos(mp.src) * (1.0f - f) + *xMovePointGetPos(mp.dest) * f;
        const xQuat& a = mp.startQuat;
        const xQuat& b = mp.targetQuat;
        // The orientation reaches the target after a sixth of the leg (6f capped at 1); equal
        // quaternions skip the slerp.
        if (orient && (a.v.x != b.v.x || a.v.y != b.v.y || a.v.z != b.v.z || a.s != b.s)) {
            xQuat q;
            xQuatSlerp(&q, &a, &b, std::min(1.0f, 6.0f * f));
            setRows(m, q, len);
        }
    }
    // Every branch ends with the change from the current position to the computed point, which the
    // POS request asks the frame to apply.
    frame->positionDelta = p - m.pos;
}
