#include "game/sound/zMusic.h"

void zMusicUpdate(float) {}
void zMusicPause() {}   // hook: until zMusic
void zMusicUnpause() {} // hook: until zMusic
