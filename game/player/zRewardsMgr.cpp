#include "game/player/zRewardsMgr.h"

#include "core/base/xBase.h"
#include "game/event/zEvent.h"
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

namespace {
constexpr uint32_t MAX_POINTS = 99999;
constexpr uint32_t MAX_UPGRADE_LEVEL = 14;
constexpr uint32_t EVENT_UPGRADE_LEVEL_REACHED = 802;
} // namespace

void zRewardsMgr::IncManlinessPoints(uint32_t points, bool set) {
    zPlayerGlobals& p = globals.player;
    const uint64_t scaled = uint64_t(points) * p.shinyMultiplier;
    if (set) {
        p.upgradeLevel = 0;
        p.skillPointsLeft = 0;
        p.shinyPoints = static_cast<uint32_t>(scaled < MAX_POINTS ? scaled : MAX_POINTS);
    } else {
        const uint64_t sum = p.shinyPoints + scaled;
        p.shinyPoints = static_cast<uint32_t>(sum < MAX_POINTS ? sum : MAX_POINTS);
    }
    bool told = set;
    while (p.upgradeLevel < MAX_UPGRADE_LEVEL &&
           p.shinyPoints >= upgradeSlotsPoints[p.upgradeLevel]) {
        p.upgradeLevel++;
        p.skillPointsLeft++;
        if (!told) {
            zEntEventAllOfType(EVENT_UPGRADE_LEVEL_REACHED, BT_DISPATCHER);
            told = true;
        }
    }
    if (set)
        p.skillPointsLeft = static_cast<int16_t>(p.skillPointsLeft - p.skillPointsUsed);
    if (p.skillPointsLeft < 0)
        p.skillPointsLeft = 0;
}

// hook: until the rewards manager
void zRewardsMgr::GiveAllRewardsNow() {}
