#include "game/player/zEntPlayerSwitch.h"

// hook: until character switching
void zEntPlayer_UpdateCharacterSwitchingInMidPlayerUpdate(xEnt*, xScene*, float) {}
