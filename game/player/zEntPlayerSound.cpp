#include "game/player/zEntPlayerSound.h"

namespace {
struct allFree {
    allFree() {
        for (auto& row : sPlayerSndID)
            for (iSndHandle& h : row)
                h = -1;
    }
};
} // namespace

iSndHandle sPlayerSndID[4][52];
static const allFree sPlayerSndIDInit;

// hook: until the player's sounds
void zEntPlayer_SNDPlay(_tagePlayerSnd, bool) {}
// hook: until the player's sounds
void zEntPlayer_SNDStop(_tagePlayerSnd) {}
// hook: until the player's sounds
void zEntPlayer_SNDPlayStream(_tagePlayerStreamSnd) {}
// hook: until the player's sounds
void zEntPlayer_SNDSetVolume(_tagePlayerSnd, float) {}
// hook: until the player's sounds
void zEntPlayer_SNDRumble(_tagePlayerSnd, float) {}
