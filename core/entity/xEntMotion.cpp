#include "core/entity/xEntMotion.h"

#include "core/entity/xEnt.h"
#include "core/math/xMath.h"
#include "core/model/xModel.h"

#include <cmath>

namespace {

constexpr float DEG_TO_RAD = 0.017453292f;

// The owner's asset scale along one axis; 1 without an owner.
float ownerScale(const xEnt* owner, uint32_t axis) {
    return owner != nullptr && owner->asset != nullptr ? float(owner->asset->scale[axis]) : 1.0f;
}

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
    if (forward) {
        if (mid < accel && accel > 0.00001f)
            return cruise * mid / accel;
        if (mid > fwdDecelStart && decel > 0.00001f)
            return cruise * rest / decel;
        return cruise;
    }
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
    if (a.sldTime < 0.00001f)
        a.sldTime = 1.0f;
    if (a.sldAccelTime + a.sldDecelTime > a.sldTime) {
        const float half = a.sldTime * 0.5f;
        a.sldAccelTime = half;
        a.sldDecelTime = half;
    }
    if (a.rotTime < 0.00001f)
        a.rotTime = 1.0f;
    if (a.scaleDuration < 0.00001f)
        a.scaleDuration = 1.0f;
    if (a.type == XENTMOTION_MECH_SLIDE_ROT && a.rotTime != a.sldTime)
        a.rotTime = float(a.sldTime);
    if (a.type == XENTMOTION_MECH_SCALE_SLIDE)
        a.sldTime = float(a.scaleDuration);
    if (a.rotAccelTime + a.rotDecelTime > a.rotTime) {
        const float half = a.rotTime * 0.5f;
        a.rotAccelTime = half;
        a.rotDecelTime = half;
    }
}

void xEntMechSetup(xEntMotion* motion) {
    const xEntMotionMechData& a = motion->asset->mech;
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
    m.ss = a.sldDist / (a.sldTime - 0.5f * (a.sldAccelTime + a.sldDecelTime));
    m.tsfd = a.sldTime - a.sldDecelTime;
    m.tsbd = a.sldTime - a.sldAccelTime;

    xVec3& euler = frame->rotation.axis;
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
        const float mid = motion->tmr + 0.5f * dt;
        float v = rampSpeed(m.ss, mid, sldTime - mid, a.sldAccelTime, a.sldDecelTime, m.tsfd,
                            m.tsbd, forward);
        if (a.sldAxis <= 2) {
            float d = ownerScale(motion->owner, a.sldAxis);
            if (scaleAxesInclude(a.scaleAxis, a.sldAxis))
                d *= motion->scaleFactor;
            if (d != 0.0f)
                v /= d;
        }
        frame->positionDelta = m.dir * (v * dt);
    }
    frame->requestBits |= XENT_REQ_POS;
    return done;
}

bool xEntRotMove(xEntMotion* motion, xScene*, float dt, xEntFrame* frame) {
    const xEntMotionMechData& a = motion->asset->mech;
    const xEntMechData& m = motion->mech;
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
    float s = (motion->tmr + dt) / a.scaleDuration;
    bool done = false;
    if (s >= 1.0f) {
        s = 1.0f;
        done = true;
    }
    const float target = a.scaleAmount;
    const float f = forward ? target * s + (1.0f - s) : target * (1.0f - s) + s;
    const float ratio = f / motion->scaleFactor;
    scaleRows(&owner->model->Mat[0], a.scaleAxis, ratio);
    scaleRows(&frame->transform, a.scaleAxis, ratio);
    motion->scaleFactor = f;
    return done;
}

void xEntMechMove(xEntMotion* motion, xScene* scene, float dt, xEntFrame* frame) {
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
        if (motion->tmr >= a.postRetDelay) {
            xEntMotionReset(motion, scene);
            xEntMotionRun(motion);
            done = true;
        }
        break;
    case XENTMECH_SCALE_FWD:
        done = xEntScale(motion, scene, dt, frame);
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
        xMat4x3Toworld(&m.apos, dmat, &m.apos);
        xMat4x3Toworld(&m.bpos, dmat, &m.bpos);
        // The direction turns with the rotation rows only.
        m.dir = dmat->right * m.dir.x + dmat->up * m.dir.y + dmat->at * m.dir.z;
    } else {
        m.apos += *dpos;
        m.bpos += *dpos;
    }
}

// ---- The other kinds ---------------------------------------------------------------------

void xEntERInit(xEntMotion*) {}                             // hook: until the extend/retract mover
void xEntERSetup(xEntMotion*) {}                            // hook: until the extend/retract mover
void xEntERReset(xEntMotion*) {}                            // hook: until the extend/retract mover
void xEntERMove(xEntMotion*, xScene*, float, xEntFrame*) {} // hook: until the extend/retract mover
void xEntERTranslate(xEntMotion*, const xVec3*, const xMat4x3*) {
} // hook: until the extend/retract mover
void xEntOrbitInit(xEntMotion*) {}                                    // hook: until the orbit mover
void xEntOrbitReset(xEntMotion*) {}                                   // hook: until the orbit mover
void xEntOrbitMove(xEntMotion*, xScene*, float, xEntFrame*) {}        // hook: until the orbit mover
void xEntOrbitTranslate(xEntMotion*, const xVec3*, const xMat4x3*) {} // hook: until the orbit mover
void xEntSplineSetup(xEntMotion*, xScene*) {}                   // hook: until the spline mover
void xEntSplineReset(xEntMotion*) {}                            // hook: until the spline mover
void xEntSplineMove(xEntMotion*, xScene*, float, xEntFrame*) {} // hook: until the spline mover
void xEntMPReset(xEntMotion*, xScene*) {}                       // hook: until the move-point mover
void xEntMPMove(xEntMotion*, xScene*, float, xEntFrame*) {}     // hook: until the move-point mover
void xEntPenInit(xEntMotion*) {}                                // hook: until the pendulum mover
void xEntPenReset(xEntMotion*) {}                               // hook: until the pendulum mover
void xEntPenMove(xEntMotion*, xScene*, float, xEntFrame*) {}    // hook: until the pendulum mover
void xEntPenTranslate(xEntMotion*, const xVec3*, const xMat4x3*) {
} // hook: until the pendulum mover
