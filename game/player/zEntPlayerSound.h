// The player's effect sounds and spoken one-liners.
#pragma once

#include "core/snd/xSndMgr.h"

#include <cstdint>

// Player sound slots of a character's sound table (52 per character).
enum _tagePlayerSnd : int32_t {
    ePlayerSnd_Land = 1,   // landing
    ePlayerSnd_Sneak = 41, // the sneaking loop
};
// One-liner rows of a character's one-liner table.
enum _tagePlayerStreamSnd : int32_t {
    ePlayerStreamSnd_Slippery = 60, // the slippery-floor comment
};

// The handle of the last play of each sound of each character (-1: none).
extern iSndHandle sPlayerSndID[4][52];

// Does nothing yet. Once built: plays a sound of the current character, with its rumble.
void zEntPlayer_SNDPlay(_tagePlayerSnd snd, bool rumble);
// Does nothing yet. Once built: stops a sound of the current character.
void zEntPlayer_SNDStop(_tagePlayerSnd snd);
// Does nothing yet. Once built: plays a one-liner of the current character.
void zEntPlayer_SNDPlayStream(_tagePlayerStreamSnd row);
// Does nothing yet. Once built: sets the volume of the last play of a sound of the current
// character to `scale` times its group's volume.
void zEntPlayer_SNDSetVolume(_tagePlayerSnd snd, float scale);
// Does nothing yet. Once built: sets the strength of the sound's rumble object and starts it.
void zEntPlayer_SNDRumble(_tagePlayerSnd snd, float strength);
