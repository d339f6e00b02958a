#include "game/player/zRewardsMgr.h"

#include "game/zGlobals.h"

// The thresholds the main INI file gives when it names none: 500 x n x (n - 1) for
// level n.
uint32_t zRewardsMgr::upgradeSlotsPoints[14] = {0,     1000,  3000,  6000,  10000, 15000, 21000,
                                                28000, 36000, 45000, 55000, 66000, 78000, 91000};

namespace {
zRewardsMgr sRewardsMgr;
} // namespace

void zRewardsMgrStartup() {
    globals.player.rewardsMgr = &sRewardsMgr;
}

void zRewardsMgr::ParseValuesFromIni(xIniFile*) {}
