// Movies: the movie table and playing a movie by name.
#pragma once

#include <cstdint>

// Does nothing yet (null: the table has no movies). Once built: the file name of movie
// number `n` in the movie table; null when the table has no such movie.
const char* zFMVFileGetName(uint32_t n);
// Does nothing yet (0). Once built: plays the movie, the buttons given ending it early, and
// returns the player's result.
uint32_t zFMVPlay(const char* name, uint32_t buttons, float time, uint32_t flags, bool a, bool b);
