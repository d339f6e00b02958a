// Entity motion: the movers that platforms, pendulums and buttons carry. A motion writes
// its owner's motion frame each frame (position change, rotation rows or a whole transform);
// the entity's move step then applies the frame. Only reset and the scale mechanism write
// the owner's model matrix directly.
#pragma once

#include "core/collision/xBound.h"
#include "core/math/xMath3.h"
#include "core/math/xQuat.h"
#include "core/util/xEndian.h"

#include <cstdint>

struct xEnt;
struct xEntFrame;
struct xMovePoint;
struct xScene;
struct xSpline3;

// ---- The asset record (big-endian, embedded in the owner's asset, used in place) ----

// Extend/retract: between a retracted and an extended position on a four-phase cycle.
struct xEntMotionERData {
    be<float> retPos[3];
    be<float> extDelta[3];
    be<float> extTime;
    be<float> extWaitTime;
    be<float> retTime;
    be<float> retWaitTime;
};

// Orbit: round an ellipse in the horizontal plane.
struct xEntMotionOrbitData {
    be<float> center[3];
    be<float> w; // semi-axis along world X
    be<float> h; // semi-axis along world Z
    be<float> period;
};

// Spline: along a curve asset.
struct xEntMotionSplineData {
    be<uint32_t> splineID;
    be<float> speed;
    be<float> leanModifier;
};

// Move-point path: along a chain of move points.
struct xEntMotionMPData {
    be<uint32_t> flags; // bit 0: stop on arrival at each point
    be<uint32_t> mpID;
    be<float> speed;
};

// Mechanism: slide, turn or scale, with return and delays.
struct xEntMotionMechData {
    uint8_t type;      // XENTMOTION_MECH_*
    uint8_t flags;     // XENTMOTION_MECH_RETURN, XENTMOTION_MECH_ONCE
    uint8_t sldAxis;   // 0 right row, 1 up row, other at row
    uint8_t rotAxis;   // 0 pitch, 1 yaw, other roll
    uint8_t scaleAxis; // 0 X, 1 Y, 2 Z, 3 XY, 4 XZ, 5 YZ, 6 XYZ
    uint8_t unused[3];
    be<float> sldDist;
    be<float> sldTime;
    be<float> sldAccelTime;
    be<float> sldDecelTime;
    be<float> rotDist; // degrees
    be<float> rotTime;
    be<float> rotAccelTime;
    be<float> rotDecelTime;
    be<float> retDelay;
    be<float> postRetDelay; // the restart delay
    be<float> scaleAmount;
    be<float> scaleDuration;
};
static_assert(sizeof(xEntMotionMechData) == 56);

// Pendulum: swings about a pivot above the entity.
struct xEntMotionPenData {
    be<uint32_t> unused;
    // Distance from the entity up to the pivot.
    be<float> length;
    // Amplitude, radians.
    be<float> range;
    // Seconds.
    be<float> period;
    // Radians.
    be<float> phase;
};

// The 60-byte motion record. Init rewrites some of the mechanism's times in place.
struct xEntMotionAsset {
    uint8_t type;
    uint8_t useBanking;
    be<uint16_t> flags;
    union {
        xEntMotionERData er;
        xEntMotionOrbitData orb;
        xEntMotionSplineData spl;
        xEntMotionMPData mp;
        xEntMotionMechData mech;
        xEntMotionPenData pen;
        uint8_t data[56];
    };
};
static_assert(sizeof(xEntMotionAsset) == 60);
static_assert(alignof(xEntMotionAsset) == 1);

// Motion kinds.
constexpr uint8_t XENTMOTION_TYPE_ER = 0;
constexpr uint8_t XENTMOTION_TYPE_ORBIT = 1;
constexpr uint8_t XENTMOTION_TYPE_SPLINE = 2;
constexpr uint8_t XENTMOTION_TYPE_MP = 3;
constexpr uint8_t XENTMOTION_TYPE_MECH = 4;
constexpr uint8_t XENTMOTION_TYPE_PEND = 5;
constexpr uint8_t XENTMOTION_TYPE_NONE = 6;

// Motion flags (asset and record).
constexpr uint16_t XENTMOTION_ORIENT = 0x0001;
constexpr uint16_t XENTMOTION_STOPPED = 0x0004;
constexpr uint16_t XENTMOTION_LOOP = 0x0010;

// Mechanism kinds.
enum : uint8_t {
    XENTMOTION_MECH_SLIDE = 0,
    XENTMOTION_MECH_ROT = 1,
    XENTMOTION_MECH_SLIDE_ROT = 2,
    XENTMOTION_MECH_SLIDE_THEN_ROT = 3,
    XENTMOTION_MECH_ROT_THEN_SLIDE = 4,
    XENTMOTION_MECH_SCALE = 5,
    XENTMOTION_MECH_SCALE_SLIDE = 6
};
// Mechanism flags.
constexpr uint8_t XENTMOTION_MECH_RETURN = 0x1;
constexpr uint8_t XENTMOTION_MECH_ONCE = 0x2;

// Mechanism states; the owners read them.
enum : int32_t {
    XENTMECH_SLIDE_FWD = 0,
    XENTMECH_ROT_FWD = 1,
    XENTMECH_RETURN_DELAY = 2,
    XENTMECH_SLIDE_BACK = 3,
    XENTMECH_ROT_BACK = 4,
    XENTMECH_RESTART_DELAY = 5,
    XENTMECH_STOPPED_END = 6,
    XENTMECH_STOPPED_START = 7,
    XENTMECH_SCALE_FWD = 8,
    XENTMECH_SCALE_BACK = 9
};

// ---- The runtime record -------------------------------------------------------------

struct xEntMechData {
    xBound savedBound; // the owner's bound at set-up, for the scale kinds
    xVec3 apos;        // start position
    xVec3 bpos;        // end position
    xVec3 dir;         // slide direction: the model row of the slide axis, not normalised
    float arot;        // start angle, radians
    float brot;        // end angle, radians, 0..2pi
    float ss;          // slide cruise speed; negative while moving back
    float sr;          // rotation cruise speed, radians per second; negative while moving back
    int32_t state;     // XENTMECH_*
    float tsfd;        // slide time - slide deceleration time
    float trfd;        // rotation time - rotation deceleration time
    float tsbd;        // slide time - slide acceleration time
    float trbd;        // rotation time - rotation acceleration time
};

// Extend/retract: positions and the cycle's switch times.
struct xEntERData {
    xVec3 a;       // retracted position
    xVec3 b;       // extended position
    float et;      // extend time
    float wet;     // wait extended
    float rt;      // retract time
    float wrt;     // wait retracted
    float p;       // period
    float brt;     // retract start
    float ert;     // retract end
    int32_t state; // 0 extending, 1 waiting extended, 2 retracting, 3 waiting retracted
};

// Orbit: the start of the ellipse and its shape.
struct xEntOrbitData {
    xVec3 orig; // the owner's position at reset; the path starts and ends here
    xVec3 c;    // the asset's centre, carried along but not used by the move
    float a;    // semi-axis X
    float b;    // semi-axis Z
    float p;    // period
    float w;    // angular speed
};

// Spline: where on the curve, and the springs that smooth the ride.
struct xEntSplineData {
    float speed;
    float accel;       // 0: no ramp
    float targetSpeed; // where the ramp stops
    // The curve asset's bytes, found at set-up; null without a curve.
    uint8_t* curve;
    uint32_t curveSize;
    float u; // the curve parameter
    uint8_t ended;
    float posSpring; // the position spring's velocity
    float rotSpring; // the orientation spring's velocity
    xQuat orient;    // the smoothed orientation
};

// Move-point path: the leg under way.
struct xEntMPData {
    float speed;
    float accel;
    float targetSpeed;
    float dist; // travelled along the leg
    xMovePoint* dest;
    xMovePoint* src;
    xSpline3* spl;    // a curved leg's curve, null for a straight one
    float legLength;  // straight distance or the curve's arc length
    xQuat startQuat;  // the owner's orientation when the leg began
    xQuat targetQuat; // facing along a straight leg
};

// Pendulum: the pivot and the pose each period returns to.
struct xEntPenData {
    xVec3 top; // pivot
    float w;   // angular speed
    xMat4x3 omat;
};

struct xEntMotion {
    xEntMotionAsset* asset;
    uint8_t type;
    uint16_t flags;
    float t;   // seconds since the last reset
    float tmr; // seconds in the current mechanism state
    // The kind's block.
    union {
        xEntERData er;
        xEntOrbitData orb;
        xEntSplineData spl;
        xEntMPData mp;
        xEntMechData mech;
        xEntPenData pen;
    };
    float scaleFactor; // the mechanism's scale relative to the start
    float* angle;      // the Euler angle of the owner's frame that the rotation drives
    xEnt* owner;
};

// ---- Entry points ------------------------------------------------------------------------

// Binds the record to its asset and owner and normalises the asset's times (stable when
// repeated). Clock and timers are left to reset.
void xEntMotionInit(xEntMotion* motion, xEnt* owner, xEntMotionAsset* asset);
// What needs the whole scene: the scale factor back to 1, the kind's own set-up.
void xEntMotionSetup(xEntMotion* motion, xScene* scene);
// Flags from the asset again (restarts a stopped motion unless the asset starts it stopped),
// clock 0, scale factor 1, then the kind's start state, taken from the owner's current pose.
void xEntMotionReset(xEntMotion* motion, xScene* scene);
// One frame of motion into `frame`; nothing at all while stopped.
void xEntMotionMove(xEntMotion* motion, xScene* scene, float dt, xEntFrame* frame);
// Carries the motion's world-space data along with its owner: by `dmat` when given, else
// by `dpos`.
void xEntMotionTranslate(xEntMotion* motion, const xVec3* dpos, const xMat4x3* dmat);

inline bool xEntMotionIsStopped(const xEntMotion* motion) {
    return (motion->flags & XENTMOTION_STOPPED) != 0;
}
inline void xEntMotionStop(xEntMotion* motion) {
    motion->flags |= XENTMOTION_STOPPED;
}
inline void xEntMotionRun(xEntMotion* motion) {
    motion->flags &= static_cast<uint16_t>(~XENTMOTION_STOPPED);
}

// ---- The mechanism ---------------------------------------------------------------------

void xEntMechInit(xEntMotion* motion);
void xEntMechSetup(xEntMotion* motion);
void xEntMechReset(xEntMotion* motion);
void xEntMechMove(xEntMotion* motion, xScene* scene, float dt, xEntFrame* frame);
void xEntMechTranslate(xEntMotion* motion, const xVec3* dpos, const xMat4x3* dmat);
// Turns a forward move round, or starts the return from the end; clears the stopped flag.
void xEntMechReverse(xEntMotion* motion);
// Turns a return round, or starts the forward sequence again from the start; clears the
// stopped flag.
void xEntMechForward(xEntMotion* motion);
// The steps; each returns whether its move finished in this frame.
bool xEntSldMove(xEntMotion* motion, xScene* scene, float dt, xEntFrame* frame);
bool xEntRotMove(xEntMotion* motion, xScene* scene, float dt, xEntFrame* frame);
bool xEntScale(xEntMotion* motion, xScene* scene, float dt, xEntFrame* frame);

// ---- Extend/retract, orbit and pendulum -----------------------------------------------
// Periodic kinds driven by the motion's clock alone; each period ends exactly on its start.

void xEntERInit(xEntMotion* motion);
// The switch times and the period; the ER move needs it before its first frame.
void xEntERSetup(xEntMotion* motion);
void xEntERReset(xEntMotion* motion);
void xEntERMove(xEntMotion* motion, xScene* scene, float dt, xEntFrame* frame);
void xEntERTranslate(xEntMotion* motion, const xVec3* dpos, const xMat4x3* dmat);
void xEntOrbitInit(xEntMotion* motion);
// Starts from the owner's model position (its frame's without a model).
void xEntOrbitReset(xEntMotion* motion);
void xEntOrbitMove(xEntMotion* motion, xScene* scene, float dt, xEntFrame* frame);
void xEntOrbitTranslate(xEntMotion* motion, const xVec3* dpos, const xMat4x3* dmat);
void xEntPenInit(xEntMotion* motion);
// Turns the owner's model matrix (its frame's without a model) to the phase's angle about
// the pivot that hangs the length above it.
void xEntPenReset(xEntMotion* motion);
void xEntPenMove(xEntMotion* motion, xScene* scene, float dt, xEntFrame* frame);
void xEntPenTranslate(xEntMotion* motion, const xVec3* dpos, const xMat4x3* dmat);

// ---- Spline and move-point path ------------------------------------------------------

// Finds the curve asset ("SPLN") the asset names; an id naming none leaves the motion
// without a curve, and such a motion stands still.
void xEntSplineSetup(xEntMotion* motion, xScene* scene);
// Speed from the asset, no ramp, running from the curve's start; the smoothed orientation
// starts from the owner's.
void xEntSplineReset(xEntMotion* motion);
void xEntSplineMove(xEntMotion* motion, xScene* scene, float dt, xEntFrame* frame);
// Places the owner on the first move point and prepares the first leg; a first id that
// names no move point, or a point with nowhere to go, stops the motion.
void xEntMPReset(xEntMotion* motion, xScene* scene);
void xEntMPMove(xEntMotion* motion, xScene* scene, float dt, xEntFrame* frame);
