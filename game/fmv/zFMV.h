// Movies of the game: the movie table (movie numbers to file names) and the wrapper that
// plays one movie with the game paused around it.
#pragma once

#include <cstdint>

// Movie numbers of the movie table.
typedef int32_t eFMVFile;

// The file name of a movie number; null when the table holds no such movie. No movie table
// is built yet, so every number gives null and callers skip the movie as a missing name.
const char* zFMVFileGetName(eFMVFile movie);

// Plays one movie by file name and returns the player's result. Returns 0 at once when the
// INI key NoMovies is set, when the name is null, or while the soak test runs. Otherwise it
// pauses the menu's clock around the movie (zMenuPause true before, false after) and keeps
// the screen marked as playing a movie meanwhile. No movie player is built yet: nothing is
// shown and the result is 0.
uint32_t zFMVPlay(const char* name, uint32_t buttons, float time, uint32_t flags, bool skippable,
                  bool lockController);

// Stand-ins a test installs for the table and the player (null puts the built-in ones back).
struct zFMVFuncs {
    const char* (*getName)(eFMVFile movie);
    uint32_t (*play)(const char* name, uint32_t buttons, float time, uint32_t flags, bool skippable,
                     bool lockController);
};
void zFMVSetFuncs(const zFMVFuncs* funcs);
