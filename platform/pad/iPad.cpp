/*
 * Converts the controller library's status into the game's pad records and runs rumble as an
 * on/off pulse. iPadUpdate fills the shared status array only on port 0's call, so port 0 must be
 * updated first each frame. It then maps buttons and sticks, advances the rumble accumulator that
 * iPadStartRumble and iPadStopRumble set up, and on port 0 watches the reset combination.
 */
#include "platform/pad/iPad.h"

#include "host/pad/hostPad.h"
#include "platform/time/iTime.h"
#include "platform/trc/iTRC.h"

#include <cstring>

int32_t sPadMotor[4];
int32_t sPadCurrLevel[4];
int32_t sPadDeltaLevel[4];
float g_rumblingThreshold = 0.5f;

namespace {

// Other ports read whatever port 0's last read left here.
hostPadStatus sPadData[HOST_PAD_PORTS];
iPadHooks sHooks{};
_tagxPad* const* sPadTable = nullptr;
int sPadTableCount = 0;

// Reset combination: held since power-on until first seen incomplete; the last moment
// it was seen incomplete.
bool sResetHeldSinceStart = true;
iTime sResetLastIncomplete = 0;

constexpr uint8_t TRIGGER_CLICK = 24; // an analogue trigger at least this far counts as L/R
constexpr int STICK_LIMIT = 40;
constexpr float STICK_SCALE = 3.2f;
constexpr uint32_t RESET_COMBO = XPAD_B | XPAD_X | XPAD_START;
constexpr float RESET_HOLD_SECS = 0.5f;
constexpr int32_t PULSE_PERIOD = 3600;

constexpr int TRC_MISSING = 1;
constexpr int TRC_PRESENT = 2;

bool validPort(int port) {
    return port >= 0 && port < HOST_PAD_PORTS;
}

int trcState(int port) {
    return sHooks.trcPadState ? sHooks.trcPadState(port) : 0;
}
void trcHook(int port, int state) {
    if (sHooks.trcPad)
        sHooks.trcPad(port, state);
}

// The library's stick range around the centre, spread over the signed byte.
int8_t scaleAxis(int8_t raw) {
    // Example: raw 20 gives 64, raw 40 gives 128 clamped to 127, and raw -60 becomes -40 then
    // -127. Stopping at -127 rather than -128 lets callers negate the result within int8.
    int v = raw < -STICK_LIMIT ? -STICK_LIMIT : (raw > STICK_LIMIT ? STICK_LIMIT : raw);
    float f = static_cast<float>(v) * STICK_SCALE;
    if (f > 127.0f)
        f = 127.0f;
    if (f < -127.0f)
        f = -127.0f;
    return static_cast<int8_t>(static_cast<int>(f));
}

uint32_t buttonMask(const hostPadStatus& s) {
    uint32_t held = 0;
    const struct {
        uint16_t from;
        uint32_t to;
    } direct[] = {
        {HOST_PAD_START, XPAD_START}, {HOST_PAD_UP, XPAD_UP},     {HOST_PAD_RIGHT, XPAD_RIGHT},
        {HOST_PAD_DOWN, XPAD_DOWN},   {HOST_PAD_LEFT, XPAD_LEFT}, {HOST_PAD_A, XPAD_A},
        {HOST_PAD_X, XPAD_X},         {HOST_PAD_Y, XPAD_Y},       {HOST_PAD_B, XPAD_B}};
    for (const auto& d : direct)
        if (s.buttons & d.from)
            held |= d.to;
    bool l = (s.buttons & HOST_PAD_L) || s.triggerL >= TRIGGER_CLICK;
    bool r = (s.buttons & HOST_PAD_R) || s.triggerR >= TRIGGER_CLICK;
    // With Z down the shoulders report ZL and ZR instead, so L and ZL (or R and ZR) are never set
    // together.
    if (s.buttons & HOST_PAD_Z) {
        held |= XPAD_Z;
        if (l)
            held |= XPAD_ZL;
        if (r)
            held |= XPAD_ZR;
    } else {
        if (l)
            held |= XPAD_L;
        if (r)
            held |= XPAD_R;
    }
    return held;
}

void setMotor(int port, int32_t on) {
    sPadMotor[port] = on;
    PADControlMotor(port, static_cast<uint32_t>(on));
}

// The motor can only be on or off: the accumulator switches it on once per period it
// fills, so a larger step means a denser pulse.
void drivePulse(int port) {
    // Example: strength 0.5 gives a step of 1980, so the level goes 1980, then 3960 (motor on,
    // reset to 0), then 1980 (off), and the motor runs every second update. A step above 3600
    // (strength over 0.95) keeps it on every update. Any excess past the period is lost by the
    // reset to 0.
    sPadCurrLevel[port] += sPadDeltaLevel[port];
    if (sPadCurrLevel[port] > PULSE_PERIOD) {
        sPadCurrLevel[port] = 0;
        if (!sPadMotor[port])
            setMotor(port, 1);
    } else if (sPadMotor[port]) {
        setMotor(port, 0);
    }
}

void watchResetCombination(uint32_t held) {
    // Fires only if the combination was seen incomplete at least once since iPadInit and has
    // stayed complete for 0.5 s since then; sResetLastIncomplete is refreshed on every incomplete
    // frame.
    if ((held & RESET_COMBO) == RESET_COMBO) {
        if (!sResetHeldSinceStart &&
            iTimeDiffSec(sResetLastIncomplete, iTimeGet()) >= RESET_HOLD_SECS)
            ResetButton::ResetSystem();
    } else {
        sResetLastIncomplete = iTimeGet();
        sResetHeldSinceStart = false;
    }
}

} // namespace

void iPadSetHooks(const iPadHooks& hooks) {
    sHooks = hooks;
}

void iPadSetPadTable(_tagxPad* const* table, int count) {
    sPadTable = table;
    // A null table forces the count to zero, so iPadGetPadTableEntry returns null for every index.
    sPadTableCount = table ? count : 0;
}

_tagxPad* iPadGetPadTableEntry(int index) {
    if (index < 0 || index >= sPadTableCount)
        return nullptr;
    return sPadTable[index];
}

int iPadGetPadTableCount() {
    return sPadTableCount;
}

void iPadInit() {
    PADInit();
    std::memset(sPadData, 0, sizeof(sPadData));
    for (int i = 0; i < 4; i++) {
        sPadMotor[i] = 0;
        sPadCurrLevel[i] = 0;
        sPadDeltaLevel[i] = 0;
    }
    // Re-arms the power-on guard, so a combination held through init cannot reset the system until
    // it is let go once.
    sResetHeldSinceStart = true;
    sResetLastIncomplete = 0;
}

void iPadKill() {}

void iPadEnable(_tagxPad* pad, short port) {
    pad->port = port;
    pad->slot = 0;
    pad->state = XPAD_STATE_ENABLED;
    if (sHooks.trcPadSetState)
        sHooks.trcPadSetState(port, TRC_PRESENT);
    pad->flags |= XPAD_FLAG_STICK_REPEAT | XPAD_FLAG_CSTICK_REPEAT | XPAD_FLAG_HAS_MOTOR;
    unsigned int held = 0;
    // Seeds held from the current status so that buttons already down are not reported as pressed
    // on the next frame; if the update fails, held stays 0.
    iPadUpdate(pad, &held);
    pad->held = held;
    pad->pressed = 0;
    pad->released = 0;
}

bool iPadUpdate(_tagxPad* pad, unsigned int* heldOut) {
    int port = pad->port;
    if (!validPort(port))
        return false;
    if (port == 0) {
        PADRead(sPadData);
        PADClamp(sPadData);
    }
    const hostPadStatus& s = sPadData[port];
    // An unplugged controller turns every held button into a release once and clears the sticks.
    // It also resets this port's bit in the library's channel mask (the top bit for port 0).
    // *heldOut is left untouched.
    if (s.err == HOST_PAD_ERR_NO_CONTROLLER) {
        trcHook(port, TRC_MISSING);
        PADReset(0x80000000u >> port);
        pad->released = pad->held;
        pad->held = 0;
        std::memset(pad->analogRaw, 0, sizeof(pad->analogRaw));
        return false;
    }
    if (s.err != HOST_PAD_ERR_NONE)
        return false;

    *heldOut = buttonMask(s);

    pad->analogRaw[0] = scaleAxis(s.stickX);
    pad->analogRaw[1] = static_cast<int8_t>(-scaleAxis(s.stickY));
    pad->analogRaw[2] = scaleAxis(s.substickX);
    pad->analogRaw[3] = static_cast<int8_t>(-scaleAxis(s.substickY));

    // The present state is announced only when it changes, while a missing controller calls the
    // hook on every update.
    if (trcState(port) != TRC_PRESENT)
        trcHook(port, TRC_PRESENT);

    if (pad->state == XPAD_STATE_ENABLED)
        drivePulse(port);

    if (port == 0)
        watchResetCombination(*heldOut);
    return true;
}

void iPadStartRumble(_tagxPad* pad, float strength) {
    if (!(pad->flags & XPAD_FLAG_RUMBLE_ON) || !validPort(pad->port))
        return;
    int port = pad->port;
    // Written so that a strength that is not a number stops the motor.
    if (!(strength >= g_rumblingThreshold)) {
        // Clearing both level and step keeps drivePulse from switching the motor back on.
        sPadCurrLevel[port] = 0;
        sPadDeltaLevel[port] = 0;
        sPadMotor[port] = 0;
    } else {
        // Far above full strength the motor runs all the time anyway; the limit only
        // keeps the step and the accumulator from overflowing.
        double s = strength > 1000.0f ? 1000.0 : static_cast<double>(strength);
        sPadCurrLevel[port] = 0;
        // Strength 1000, the upper limit, gives a step of about 3.6 million, well inside int32.
        sPadDeltaLevel[port] = static_cast<int32_t>(3600.0 * (s + 0.05));
        sPadMotor[port] = 1;
    }
    PADControlMotor(port, static_cast<uint32_t>(sPadMotor[port]));
}

void iPadStopRumble(_tagxPad* pad) {
    if (!validPort(pad->port))
        return;
    int port = pad->port;
    sPadCurrLevel[port] = 0;
    sPadDeltaLevel[port] = 0;
    setMotor(port, 0);
}

void iPadStopRumble() {
    // Does nothing when no table or no entry 0 was set.
    if (_tagxPad* pad = iPadGetPadTableEntry(0))
        iPadStopRumble(pad);
}
