// The player entity.
#pragma once

struct xIniFile;

// Reads the player's tuning keys from the parsed main INI file; once, at start-up.
void zEntPlayer_InitPlayerDefaultValues(xIniFile* ini);
