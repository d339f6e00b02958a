#include "game/player/zRewardsMgr.h"

void zRewardsMgrStartup() {}
