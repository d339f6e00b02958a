// Movies: the movie table (movie numbers to file names) and the game's entry that plays
// one full-screen movie with the game held around it.
#pragma once

#include <cstdint>

// One row of the movie table: the movie number, its disc name without extension ("FMV\..."),
// and a flag kept with the story movies 2 to 11 (nothing reads it).
struct zFMVFile {
    uint32_t id;
    const char* name;
    uint8_t flag;
};
constexpr int FMV_FILE_COUNT = 49;
extern const zFMVFile zFMVFileTable[FMV_FILE_COUNT];

// The row of movie number `id`; null when the table has none.
const zFMVFile* zFMVFileGetFile(uint32_t id);
// Its name; null when the table has no such movie.
const char* zFMVFileGetName(uint32_t id);

// Plays one movie by file name (without extension) through the platform's player and
// answers 0 played or skipped, 1 not played. Returns 0 at once when the INI key NoMovies is
// set, and 1 for a null name before anything is touched. Otherwise the texture manager's
// memory is freed, the menus are paused, the sound effect is off, and afterwards the pad is
// read twice so that the press that skipped the movie does not reach the game.
uint32_t zFMVPlay(const char* name, uint32_t skipButtons, float time, uint32_t subtitleId,
                  bool skippable, bool activePadOnly);

// Stand-ins a test installs for the table and the player (null, or a null entry, puts the
// built-in ones back).
struct zFMVFuncs {
    const char* (*getName)(uint32_t n);
    uint32_t (*play)(const char* name, uint32_t buttons, float time, uint32_t flags, bool skippable,
                     bool lockController);
};
void zFMVSetFuncs(const zFMVFuncs* funcs);
// Connects the platform's player to the game (game mode, screen state, active pad, soak
// test, rumble); zFMVPlay does it before each movie.
void zFMVInstallHooks();
