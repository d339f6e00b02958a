// The base of the robots' move goals: walks the robot along its path of move points, straight
// from point to point or along the path's spline, tells each point it arrived, and pauses at a
// point for the point's delay when that is long enough. The kinds' move goals call
// Sentry_Update from their Process and switch the behaviour flags from their other goals.
#pragma once

#include "game/enemy/goals/zNMEGoalCommon.h"
#include "core/math/xVec3.h"

#include <cstdint>

class zNMEStandard;

// What the sentry tells the kind.
enum en_sentell : int32_t {
    NME_SENTELL_ARRIVED = 0,  // arrived at a move point (the path has advanced)
    NME_SENTELL_PAUSEDONE = 1 // a pause at a move point ended
};

enum : uint16_t { NME_SENTRY_PAUSING = 0x1 };
enum : uint8_t {
    NME_SENTRY_NOPAUSE = 0x20,    // never pause at move points
    NME_SENTRY_ACCELERATE = 0x40, // the speed ramps up, to 0.75 of the top speed
    NME_SENTRY_FACE = 0x80        // face the direction of travel
};

// Animation spot asked for when a pause at a move point begins.
constexpr int32_t NME_GSPOT_SENTRY_PAUSE = 39;

class zNMEGoalSentry : public zNMEGoalCommon {
  public:
    explicit zNMEGoalSentry(int32_t id) : zNMEGoalCommon(id) {}

    // Not pausing, pause timer -1.0, the kind's value 0.0; the base's clearing is not run.
    void Clear() override;
    virtual void TellMyNukeFam(en_sentell, zNMECommon*) {}

    void Sentry_Update(zNMEStandard* robot, float dt);
    void SentryMoveSpline(zNMEStandard* robot, float dt);
    void SentryMoveNormal(zNMEStandard* robot, float dt);

    float tmr_pause = -1.0f;
    xVec3 pos_begin = {}; // recorded by the kinds' move goals on Enter
    float val_kind = 0.0f;
    uint16_t flg_sentry = 0; // NME_SENTRY_PAUSING
    uint8_t flg_behave = 0;  // NME_SENTRY_NOPAUSE, _ACCELERATE, _FACE

  private:
    void Arrive(zNMEStandard* robot);
    void StartSpot(zNMEStandard* robot, int32_t spot);
};
