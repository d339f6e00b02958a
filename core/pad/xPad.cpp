/*
 * Keeps one input record per port in mPad and refreshes port 0 each frame. The platform layer
 * fills the held mask and the raw stick bytes. The update then finds new presses and releases by
 * comparing with the last frame, times how long each button has been held or released, and, while
 * a menu or pause is up, adds repeated direction presses from the sticks and the direction pad.
 * The game's hooks decide when that repeat mode applies. xPadNormalizeAnalog is a separate call
 * that reads the raw bytes the update left behind.
 */
#include "core/pad/xPad.h"

#include "core/math/xMath.h"
#include "core/trc/xTRC.h"

#include <cmath>
#include <cstring>

_tagxPad mPad[4];

namespace {

xPadGameHooks sGame{};

constexpr float REPEAT_SECS = 0.35f;
constexpr int STICK_DIRECTION = 50; // a deflection this far counts as a direction

// These adapters are handed to the platform pads: a port outside 0..3 reads as TRC_Unknown, and
// writes to it are dropped.
int trcPadState(int port) {
    return (port >= 0 && port < 4) ? gTrcPad[port].state : TRC_Unknown;
}
void trcPadSetState(int port, int state) {
    if (port >= 0 && port < 4)
        gTrcPad[port].state = static_cast<_tagTRCState>(state);
}
void trcPad(int port, int state) {
    xTRCPadReport(port, state);
}

// Auto-repeat is for menus, pause and the other frozen modes; never during play or while
// the screen position is being adjusted.
bool autoRepeatMode() {
    if (sGame.screenAdjustMode && sGame.screenAdjustMode())
        return false;
    bool inMenu = sGame.menuRunning && sGame.menuRunning();
    bool frozen = sGame.gamePaused && sGame.gamePaused();
    return inMenu || frozen;
}

// Positive y means down. With the threshold of 50, x = 60 and y = -70 give RIGHT|UP, while x = 49
// gives nothing on that axis.
uint32_t stickDirections(int8_t x, int8_t y) {
    uint32_t bits = 0;
    if (x >= STICK_DIRECTION)
        bits |= XPAD_RIGHT;
    if (x <= -STICK_DIRECTION)
        bits |= XPAD_LEFT;
    if (y >= STICK_DIRECTION)
        bits |= XPAD_DOWN;
    if (y <= -STICK_DIRECTION)
        bits |= XPAD_UP;
    return bits;
}

// Maps a raw axis to -1..1 with a dead zone. With deadZone 20 and full 100, v = 60 gives (60 - 20)
// / 80 = 0.5, v = -60 gives -0.5, and anything within ±20 gives 0.
float normalizeAxis(int v, int deadZone, int full) {
    float range = static_cast<float>(full - deadZone);
    if (v > 0) {
        if (v <= deadZone)
            return 0.0f;
        if (v >= full)
            return 1.0f;
        return static_cast<float>(v - deadZone) / range;
    }
    if (v >= -deadZone)
        return 0.0f;
    if (v <= -full)
        return -1.0f;
    return static_cast<float>(v + deadZone) / range;
}

void normalizeStick(xPadAnalog& a, int8_t rawX, int8_t rawY, int deadZone, int full) {
    a.x = normalizeAxis(rawX, deadZone, full);
    a.y = normalizeAxis(rawY, deadZone, full);
    // A centred stick still gets the unit direction (1, 0) and angle 0, so the direction is never
    // a division by a zero length.
    if (a.x == 0.0f && a.y == 0.0f) {
        a.mag = 0.0f;
        a.dirX = 1.0f;
        a.dirY = 0.0f;
        a.ang = 0.0f;
        return;
    }
    a.mag = std::sqrt(a.x * a.x + a.y * a.y);
    a.dirX = a.x / a.mag;
    a.dirY = a.y / a.mag;
    a.ang = xAngleClampFast(std::atan2(a.dirY, a.dirX));
}

} // namespace

void xPadSetGameHooks(const xPadGameHooks& hooks) {
    sGame = hooks;
    iPadSetPadTable(hooks.padTable, hooks.padTableCount);
}

void xPadInit() {
    std::memset(mPad, 0, sizeof(mPad));
    iPadSetHooks({trcPadState, trcPadSetState, trcPad});
    iPadInit();
}

void xPadKill() {}

_tagxPad* xPadEnable(int idx) {
    if (idx < 0 || idx >= 4)
        return nullptr;
    _tagxPad* pad = &mPad[idx];
    // Only port 0 is ever enabled, and only from the OFF state; a second call on an enabled pad
    // returns it unchanged.
    if (idx != 0 || pad->state != XPAD_STATE_OFF)
        return pad;
    iPadEnable(pad, 0);
    if (pad->state == XPAD_STATE_ENABLED && (pad->flags & XPAD_FLAG_HAS_MOTOR))
        pad->flags |= XPAD_FLAG_RUMBLE_ON;
    else
        pad->flags &= ~XPAD_FLAG_RUMBLE_ON;
    return pad;
}

void xPadRumbleEnable(int idx, int enable) {
    if (idx < 0 || idx >= 4)
        return;
    _tagxPad& pad = mPad[idx];
    // Turning rumble on needs an enabled pad, and without a motor the flag is left as it is.
    // Turning it off, or asking for it on a pad that is not enabled, clears the flag.
    if (pad.state == XPAD_STATE_ENABLED && enable) {
        if (pad.flags & XPAD_FLAG_HAS_MOTOR)
            pad.flags |= XPAD_FLAG_RUMBLE_ON;
    } else if (pad.flags & XPAD_FLAG_RUMBLE_ON) {
        pad.flags &= ~XPAD_FLAG_RUMBLE_ON;
    }
}

int xPadUpdate(int idx, float dt) {
    if (idx != 0)
        return 0;
    _tagxPad& pad = mPad[0];

    bool repeat = autoRepeatMode();
    if (repeat)
        pad.flags |= XPAD_FLAG_AUTO_REPEAT;
    else
        pad.flags &= ~XPAD_FLAG_AUTO_REPEAT;
    // Caps each repeat timer at one period, so no repeat waits longer than 0.35 s.
    pad.repeatTimerStick = std::fmin(pad.repeatTimerStick, REPEAT_SECS);
    pad.repeatTimerCStick = std::fmin(pad.repeatTimerCStick, REPEAT_SECS);
    pad.repeatTimerDPad = std::fmin(pad.repeatTimerDPad, REPEAT_SECS);

    unsigned int held = 0;
    // A failed read keeps last frame's held mask and clears only the edges, so that frame reports
    // no presses or releases.
    if (!iPadUpdate(&pad, &held)) {
        pad.pressed = 0;
        pad.released = 0;
        return 1;
    }

    // A held stick presses its directions at once and then again every repeat period.
    if (repeat) {
        if (pad.flags & XPAD_FLAG_STICK_REPEAT) {
            uint32_t bits = stickDirections(pad.analogRaw[0], pad.analogRaw[1]);
            // The timer rests at 0 while the stick is centred, so the first deflected frame
            // presses at once. The directions join held only on repeat frames, so the next frame
            // sees them released and the next repeat sees a fresh press. A stick pushed right
            // gives RIGHT in pressed now, again 0.35 s later, and so on.
            if (bits) {
                pad.repeatTimerStick -= dt;
                if (pad.repeatTimerStick <= 0.0f) {
                    held |= bits;
                    pad.repeatTimerStick = REPEAT_SECS;
                }
            } else {
                pad.repeatTimerStick = 0.0f;
            }
        }
        if (pad.flags & XPAD_FLAG_CSTICK_REPEAT) {
            int8_t cx = pad.analogRaw[2];
            int8_t cy = pad.analogRaw[3];
            if (cx > -STICK_DIRECTION && cx < STICK_DIRECTION && cy > -STICK_DIRECTION &&
                cy < STICK_DIRECTION) {
                pad.repeatTimerCStick = 0.0f;
            } else {
                pad.repeatTimerCStick -= dt;
                if (pad.repeatTimerCStick <= 0.0f) {
                    pad.repeatTimerCStick = REPEAT_SECS;
                    held |= stickDirections(cx, cy);
                }
            }
        }
    }

    pad.pressed = held & ~pad.held;
    pad.released = pad.held & ~held;
    pad.held = held;

    for (int i = 0; i < XPAD_BUTTON_TIMERS; i++) {
        uint32_t bit = 1u << i;
        // A press resets the held time, and a release resets the released time, before this
        // frame's dt is added. A button pressed this frame has therefore been held for dt.
        if (pad.pressed & bit)
            pad.heldTime[i] = 0.0f;
        else if (pad.released & bit)
            pad.releasedTime[i] = 0.0f;
        if (pad.held & bit)
            pad.heldTime[i] += dt;
        else
            pad.releasedTime[i] += dt;
    }

    // The direction pad repeats as presses; a held diagonal repeats both of its directions.
    if (repeat) {
        // Runs after the edges are taken, so it adds only to pressed, never to released. Up wins
        // over down and left over right, so each pair repeats at most one direction.
        if (!(pad.held & XPAD_DIRECTIONS)) {
            pad.repeatTimerDPad = 0.0f;
        } else {
            pad.repeatTimerDPad -= dt;
            if (pad.repeatTimerDPad <= 0.0f) {
                pad.repeatTimerDPad = REPEAT_SECS;
                if (pad.held & XPAD_UP)
                    pad.pressed |= XPAD_UP;
                else if (pad.held & XPAD_DOWN)
                    pad.pressed |= XPAD_DOWN;
                if (pad.held & XPAD_LEFT)
                    pad.pressed |= XPAD_LEFT;
                else if (pad.held & XPAD_RIGHT)
                    pad.pressed |= XPAD_RIGHT;
            }
        }
    }
    return 1;
}

void xPadNormalizeAnalog(_tagxPad& pad, int deadZone, int full) {
    normalizeStick(pad.analog[0], pad.analogRaw[0], pad.analogRaw[1], deadZone, full);
    normalizeStick(pad.analog[1], pad.analogRaw[2], pad.analogRaw[3], deadZone, full);
}
