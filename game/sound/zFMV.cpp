/*
 * Plays full-motion movies by number or by name. zFMVFileTable gives each movie number a file path
 * and a flag, and zFMVFileGetFile searches it from the top. Name lookup and playback go through
 * sFuncs, which starts as the table lookup and the platform player; zFMVSetFuncs can swap it, and
 * either empty slot falls back to its built-in. zFMVPlay installs the game callbacks the platform
 * player asks for. It then pauses the menu and silences the sound effect around the play call, and
 * restores both afterwards.
 */
#include "game/sound/zFMV.h"

#include "core/pad/xPad.h"
#include "core/pad/xRumble.h"
#include "core/render/xTextureManager.h"
#include "core/snd/xSndMgr.h"
#include "game/menu/zMenu.h"
#include "game/zGame.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "platform/fmv/iFMV.h"

// Searched from the top by zFMVFileGetFile; a number that is not in the table gives null, and so
// no name.
const zFMVFile zFMVFileTable[FMV_FILE_COUNT] = {
    {0, "", 0},
    {4, "FMV\\LogoWemG", 0},
    {5, "FMV\\LogoZVN", 0},
    {1, "FMV\\LogoVJ", 0},
    {7, "FMV\\LogoWemM", 0},
    {6, "FMV\\VQAttr", 0},
    {26, "FMV\\ps_krat2", 0},
    {20, "FMV\\ps_bash1", 0},
    {27, "FMV\\ps_bash2", 0},
    {21, "FMV\\ps_bowl1", 0},
    {28, "FMV\\ps_bowl2", 0},
    {22, "FMV\\ps_guit1", 0},
    {29, "FMV\\ps_guit2", 0},
    {30, "FMV\\ps_hlth4", 0},
    {31, "FMV\\ps_hlth5", 0},
    {32, "FMV\\ps_hlth6", 0},
    {33, "FMV\\pp_spin2", 0},
    {23, "FMV\\pp_cart1", 0},
    {34, "FMV\\pp_cart2", 0},
    {24, "FMV\\pp_flop1", 0},
    {35, "FMV\\pp_flop2", 0},
    {25, "FMV\\pp_thrw1", 0},
    {36, "FMV\\pp_thrw2", 0},
    {37, "FMV\\pp_hlth4", 0},
    {38, "FMV\\pp_hlth5", 0},
    {39, "FMV\\pp_hlth6", 0},
    {50, "FMV\\story1", 0},
    {51, "FMV\\story2", 1},
    {52, "FMV\\story3", 1},
    {53, "FMV\\story4", 1},
    {54, "FMV\\story5", 1},
    {55, "FMV\\story6", 1},
    {56, "FMV\\story7", 1},
    {57, "FMV\\story8", 1},
    {58, "FMV\\story9", 1},
    {59, "FMV\\story10", 1},
    {60, "FMV\\story11", 1},
    {61, "FMV\\story12", 0},
    {70, "FMV\\promo1", 0},
    {71, "FMV\\promo2", 0},
    {72, "FMV\\promo3", 0},
    {73, "FMV\\promo4", 0},
    {74, "FMV\\promo5", 0},
    {75, "FMV\\promo6", 0},
    {80, "FMV\\MakingOf", 0},
    {81, "FMV\\Trailer1", 0},
    {82, "FMV\\Trailer2", 0},
    {83, "FMV\\Trailer3", 0},
    {100, "FMV\\pp_wagon", 0},
};

namespace {

const char* tableName(uint32_t id) {
    const zFMVFile* f = zFMVFileGetFile(id);
    return f ? f->name : nullptr;
}

uint32_t platformPlay(const char* name, uint32_t buttons, float time, uint32_t subtitleId,
                      bool skippable, bool activePadOnly) {
    return iFMVPlay(name, buttons, time, subtitleId, skippable, activePadOnly);
}

const zFMVFuncs sBuiltIn = {tableName, platformPlay};
// The active pair used by zFMVFileGetName and zFMVPlay. zFMVSetFuncs copies into it, so the
// caller's struct need not outlive that call.
zFMVFuncs sFuncs = sBuiltIn;

int gameMode() {
    return int(gGameMode);
}

// Returns the state from before the change, so a caller can put it back.
int setOstrich(int state) {
    const int before = int(zGameGetOstrich());
    zGameSetOstrich(_GameOstrich(state));
    return before;
}

// A current pad outside 0 to 3, such as -1, reports pad 0.
int activePad() {
    const int p = globals.currentActivePad;
    return p >= 0 && p < 4 ? p : 0;
}

bool soak() {
    return gSoak != 0;
}

// Stops all rumbling; the argument is ignored.
void stopRumble(int) {
    xRumble::Manager::Get().StopRumbling();
}

} // namespace

const zFMVFile* zFMVFileGetFile(uint32_t id) {
    for (const zFMVFile& f : zFMVFileTable)
        if (f.id == id)
            return &f;
    return nullptr;
}

const char* zFMVFileGetName(uint32_t id) {
    return sFuncs.getName(id);
}

// A null pointer restores the built-ins. A struct with only one slot filled keeps that slot and
// takes the built-in for the other.
void zFMVSetFuncs(const zFMVFuncs* funcs) {
    sFuncs = funcs != nullptr ? *funcs : sBuiltIn;
    if (sFuncs.getName == nullptr)
        sFuncs.getName = tableName;
    if (sFuncs.play == nullptr)
        sFuncs.play = platformPlay;
}

void zFMVInstallHooks() {
    iFMVHooks h = iFMVGetHooks();
    h.gameMode = gameMode;
    h.setOstrich = setOstrich;
    h.activePad = activePad;
    h.soak = soak;
    h.stopRumble = stopRumble;
    iFMVSetHooks(h);
}

uint32_t zFMVPlay(const char* name, uint32_t skipButtons, float time, uint32_t subtitleId,
                  bool skippable, bool activePadOnly) {
    if (globals.NoMovies != 0)
        return 0;
    // A movie number the table does not have gives no name: nothing is played or touched.
    if (name == nullptr)
        return 1;
    // The hooks are set again on every play, so they are current even if the platform hooks
    // changed since the last one. Texture memory is freed before the movie starts.
    zFMVInstallHooks();
    xTextureManager::Get().FreeMemoryBlockingCall();
    zMenuPause(true);
    // The current sound effect is saved, cleared for the movie and put back afterwards, whatever
    // the play call returns.
    const xSndEffect effect = xSndMgrGetEffect();
    xSndMgrSetEffect(0);
    const uint32_t result =
        sFuncs.play(name, skipButtons, time, subtitleId, skippable, activePadOnly);
    xSndMgrSetEffect(effect);
    // Two pad updates with a near-zero step refresh the pad state before the menu unpauses, so the
    // menu reads input taken after the movie.
    xPadUpdate(0, 0.0001f);
    xPadUpdate(0, 0.0001f);
    zMenuPause(false);
    return result;
}
