#include "game/player/zRewardsMgr.h"

void zRewardsMgrStartup() {}

void zRewardsMgr::ParseValuesFromIni(xIniFile*) {}
