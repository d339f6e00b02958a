#include "game/sound/zMusic.h"

void zMusicUpdate(float) {}
