// Movies: the movie table (movie numbers to file names) and the wrapper that plays one
// movie with the game paused around it.
#pragma once

#include <cstdint>

// The file name of movie number `n` in the movie table; null when the table has no such
// movie. No movie table is built yet: every number gives null, and callers skip the movie
// as a missing name.
const char* zFMVFileGetName(uint32_t n);

// Plays one movie by file name, the buttons given ending it early, and returns the player's
// result. Returns 0 at once when the INI key NoMovies is set, when the name is null, or
// while the soak test runs. Otherwise the menu's clock is paused around the movie
// (zMenuPause true before, false after) and the screen is marked as playing a movie
// meanwhile. No movie player is built yet: nothing is shown and the result is 0.
uint32_t zFMVPlay(const char* name, uint32_t buttons, float time, uint32_t flags, bool skippable,
                  bool lockController);

// Stand-ins a test installs for the table and the player (null, or a null entry, puts the
// built-in ones back).
struct zFMVFuncs {
    const char* (*getName)(uint32_t n);
    uint32_t (*play)(const char* name, uint32_t buttons, float time, uint32_t flags, bool skippable,
                     bool lockController);
};
void zFMVSetFuncs(const zFMVFuncs* funcs);
