#include "game/zGameState.h"

#include "core/debug/xTrace.h"
#include "core/pad/xPad.h"
#include "core/render/xTextureManager.h"
#include "core/save/xSerial.h"
#include "core/snd/xSndMgr.h"
#include "game/event/zEvent.h"
#include "game/scene/zScene.h"
#include "game/zGame.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"

#include <cstdio>

eGameMode gGameMode = eGameMode_None;
int32_t gGameState = 0;
_GameOstrich gGameOstrich = eGameOstrich_Loading;
int32_t startPressed = 0;
int32_t gBashButton = 0;
int32_t gBowlButton = 0;
int32_t gCartwheelButton = 0;

namespace {

// A run switched off leaves its mode and state behind: power-on starts from none.
void forgetModeAndState() {
    gGameMode = eGameMode_None;
    gGameState = 0;
    gGameOstrich = eGameOstrich_Loading;
    startPressed = 0;
    gBashButton = 0;
    gBowlButton = 0;
    gCartwheelButton = 0;
}
const bool sPowerOnHooked = hostAddPowerOnHook(forgetModeAndState);

// Addresses every sound group at once.
constexpr int16_t SND_ALL_GROUPS = -3;

// What each mode announces when it is entered: nothing, in every mode.
const uint32_t sModeEvents[eGameMode_Count] = {};

// One mode's states: the event each state announces when entered (0: none), and the event
// data sends to ask for it.
struct stateTable {
    eGameMode mode;
    int32_t count;
    const uint32_t* announce;
    const uint32_t* set;
};

const uint32_t sIntroAnnounce[] = {110, 111, 112, 113};
const uint32_t sIntroSet[] = {137, 138, 139, 140};
const uint32_t sTitleAnnounce[] = {115, 116};
const uint32_t sTitleSet[] = {142, 143};
const uint32_t sLoadAnnounce[] = {118, 119, 120};
const uint32_t sLoadSet[] = {145, 146, 147};
const uint32_t sOptionsAnnounce[] = {122};
const uint32_t sOptionsSet[] = {149};
const uint32_t sSaveAnnounce[] = {124, 125, 126};
const uint32_t sSaveSet[] = {151, 152, 153};
const uint32_t sPauseAnnounce[] = {128, 129};
const uint32_t sPauseSet[] = {155, 156};
// From state 4 on the ids are not the ones the event names suggest, and the dead and exit
// states announce nothing.
const uint32_t sGameAnnounce[] = {131, 132, 133, 134, 135, 136, 0, 0};
const uint32_t sGameSet[] = {158, 159, 160, 161, 296, 162, 163, 166};

template <size_t N, size_t M>
constexpr stateTable table(eGameMode mode, const uint32_t (&announce)[N],
                           const uint32_t (&set)[M]) {
    static_assert(N == M);
    return {mode, static_cast<int32_t>(N), announce, set};
}

// In the order set-state events are looked up.
const stateTable sStateTables[] = {
    table(eGameMode_Game, sGameAnnounce, sGameSet),
    table(eGameMode_Pause, sPauseAnnounce, sPauseSet),
    table(eGameMode_Save, sSaveAnnounce, sSaveSet),
    table(eGameMode_Options, sOptionsAnnounce, sOptionsSet),
    table(eGameMode_Load, sLoadAnnounce, sLoadSet),
    table(eGameMode_Title, sTitleAnnounce, sTitleSet),
    table(eGameMode_Intro, sIntroAnnounce, sIntroSet),
};

const stateTable* tableOf(eGameMode mode) {
    for (const stateTable& t : sStateTables)
        if (t.mode == mode)
            return &t;
    return nullptr;
}

bool isSaveOrPauseOrStall(eGameMode mode) {
    return mode == eGameMode_Save || mode == eGameMode_Pause || mode == eGameMode_Stall;
}

void pauseSounds(int16_t group, bool pause, bool flag) {
    // The sound manager keeps no state to look at yet: the switch names what it asks of it.
    char step[64];
    std::snprintf(step, sizeof(step), "%s sound group %d%s", pause ? "pause" : "resume", group,
                  flag ? " with flag" : "");
    xTrace(step);
    xSndMgrPauseSounds(group, pause, flag);
}

void announce(uint32_t event) {
    zEntEventAllOfType(event, BT_DISPATCHER);
}

bool portalPending() {
    return globals.sceneCur != nullptr && globals.sceneCur->pendingPortal != nullptr;
}

} // namespace

void zGameModeSwitch(eGameMode mode) {
    // Data can carry a mode value through a dispatcher; one past the mode table would index
    // past it.
    if (static_cast<int32_t>(mode) < 0 || static_cast<int32_t>(mode) >= eGameMode_Count)
        return;

    eGameMode old = gGameMode;
    if (isSaveOrPauseOrStall(mode) && old == eGameMode_Game) {
        xTrace("free texture memory");
        xTextureManager::Get().FreeMemoryBlockingCall();
        zGameStatePauseUnpauseSnd(true);
    } else if ((isSaveOrPauseOrStall(old) || old == eGameMode_Load) && mode == eGameMode_Game &&
               !portalPending()) {
        // With a portal pending the next scene starts its own sounds.
        zGameStatePauseUnpauseSnd(false);
    }

    gGameMode = mode;
    announce(sModeEvents[mode]);
}

void zGameStateSwitch(int state) {
    const stateTable* t = tableOf(gGameMode);
    if (t != nullptr && (state < 0 || state >= t->count))
        return;

    int32_t old = gGameState;
    gGameState = state;

    if (state == eGameState_Play && old == eGameState_FirstTime) {
        xTrace("free texture memory");
        xTextureManager::Get().FreeMemory();
        startPressed = 1;
        // A button held since before play must not start its move.
        const _tagxPad* pad = globals.pad[0];
        if (globals.player.controlOwner == 0 && pad != nullptr) {
            if (pad->held & XPAD_Y)
                gBashButton = 1;
            if (pad->held & XPAD_X) {
                gBowlButton = 1;
                gCartwheelButton = 1;
            }
        }
    }

    if (t != nullptr && t->announce[state] != 0)
        announce(t->announce[state]);
}

void zGameStateSwitchEvent(int event) {
    for (const stateTable& t : sStateTables) {
        for (int32_t state = 0; state < t.count; state++) {
            if (t.set[state] != static_cast<uint32_t>(event))
                continue;
            const bool modeChanges = t.mode != gGameMode;
            if (modeChanges)
                zGameModeSwitch(t.mode);
            if (modeChanges || state != gGameState) {
                zGameStateSwitch(state);
                if (state == eGameState_Exit) {
                    xSerialWipeMainBuffer();
                }
            }
            return;
        }
    }
}

eGameMode zGameModeGet() {
    return gGameMode;
}
int zGameStateGet() {
    return gGameState;
}
void zGameSetOstrich(_GameOstrich o) {
    gGameOstrich = o;
}
_GameOstrich zGameGetOstrich() {
    return gGameOstrich;
}

bool zGameIsPaused() {
    switch (gGameMode) {
    case eGameMode_None:
    case eGameMode_Intro:
    case eGameMode_Title:
    case eGameMode_Load:
    case eGameMode_Save:
    case eGameMode_Pause:
    case eGameMode_Stall:
        return true;
    default:
        return false;
    }
}

void zGameStatePauseUnpauseSnd(bool pause) {
    pauseSounds(0, pause, true);
    pauseSounds(1, pause, true);
    pauseSounds(2, pause, false);
}

void QV27FMVPauseSoundCB(bool pause) {
    if (zGameIsPaused())
        pauseSounds(3, pause, true);
    else
        pauseSounds(SND_ALL_GROUPS, pause, true);
}
