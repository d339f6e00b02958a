#include "game/sound/zFMV.h"

#include "game/menu/zMenu.h"
#include "game/zGame.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"

namespace {

// hook: until the movie table
const char* noMovieName(uint32_t) {
    return nullptr;
}

// hook: until the movie player
uint32_t noMoviePlayer(const char*, uint32_t, float, uint32_t, bool, bool) {
    return 0;
}

const zFMVFuncs sBuiltIn = {noMovieName, noMoviePlayer};
zFMVFuncs sFuncs = sBuiltIn;

} // namespace

void zFMVSetFuncs(const zFMVFuncs* funcs) {
    sFuncs = funcs != nullptr ? *funcs : sBuiltIn;
    if (sFuncs.getName == nullptr)
        sFuncs.getName = noMovieName;
    if (sFuncs.play == nullptr)
        sFuncs.play = noMoviePlayer;
}

const char* zFMVFileGetName(uint32_t n) {
    return sFuncs.getName(n);
}

uint32_t zFMVPlay(const char* name, uint32_t buttons, float time, uint32_t flags, bool skippable,
                  bool lockController) {
    if (globals.NoMovies != 0 || name == nullptr || gSoak != 0)
        return 0;
    zMenuPause(true);
    const _GameOstrich before = zGameGetOstrich();
    zGameSetOstrich(eGameOstrich_PlayingMovie);
    const uint32_t result = sFuncs.play(name, buttons, time, flags, skippable, lockController);
    zGameSetOstrich(before);
    zMenuPause(false);
    return result;
}
