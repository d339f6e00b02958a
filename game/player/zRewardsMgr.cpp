/*
 * Keeps the points economy for defeated enemies. It holds tables of points per enemy kind, combo
 * and upgrade threshold, which get defaults at static start and on power-on and are overwritten
 * from the INI, plus one manager object. GiveReward queues a reward and counts it into the combo
 * window. Update, once a frame, pays a finished window's combo, hands one queued reward to
 * SpawnRewards, which splits it into coloured pickups waiting at the enemy's place, and releases
 * waiting pickups one per group every 0.1 s. Within this file, IncManlinessPoints is where the
 * total and upgrade level change.
 */
#include "game/player/zRewardsMgr.h"

#include "game/player/zPlayer.h"

#include "core/base/xBase.h"
#include "core/entity/xEnt.h"
#include "core/ini/xIni.h"
#include "core/model/xModel.h"
#include "game/entity/zEntPickup.h"
#include "game/event/zEvent.h"
#include "game/player/zPlayer.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// The cap of the points total, also the upper end of the default range and the meter's top at the
// last level.
constexpr uint32_t MAX_POINTS = 99999;
// Upgrade levels run 0 to 14, one per entry of upgradeSlotsPoints.
constexpr uint32_t MAX_UPGRADE_LEVEL = 14;
constexpr uint32_t EVENT_UPGRADE_LEVEL_REACHED = 802;
// Pickup state bits: only a pooled pickup can be handed a reward, and a waiting one is shown by
// Update's release loop.
constexpr uint32_t PICKUP_POOLED = 0x08;
constexpr uint32_t PICKUP_WAITING = 0x40;
constexpr uint32_t PICKUP_SHOWN = 4;
constexpr uint8_t BASE_SKIP_UPDATE = 0x40;
constexpr uint8_t BASE_NEVER_CULLED = 0x80;
// Seconds between two releases of waiting pickups.
constexpr float RELEASE_INTERVAL = 0.1f;

// The enemy kinds and their names in the main INI file, in row order, with their default
// points.
struct enemyName {
    int32_t kind;
    const char* name;
    uint32_t points;
};
// Indexed like manlinessPointRewards: row i here gives row i's kind, INI key name and default
// there. Kinds 48 to 52 are the five TIKI rows, which GiveReward counts as tikis in a combo.
const enemyName kEnemies[zRewardsMgr::kEnemyRows] = {
    {48, "TIKI_WOOD", 2},       {49, "TIKI_LOVEY", 5},      {50, "TIKI_QUIET", 15},
    {51, "TIKI_THUNDER", 10},   {52, "TIKI_STONE", 25},     {55, "CRITJELLY", 5},
    {58, "TURBARREL_V1", 20},   {59, "TURBARREL_V2", 25},   {60, "TURBARREL_V3", 60},
    {67, "FOGGER_V1", 10},      {68, "FOGGER_V2", 10},      {69, "FOGGER_V3", 20},
    {70, "SLAMMER_V1", 50},     {71, "SLAMMER_V2", 60},     {72, "SLAMMER_V3", 75},
    {73, "FLINGER_V1", 40},     {74, "FLINGER_V2", 45},     {75, "FLINGER_V3", 50},
    {76, "SPINNER_V1", 50},     {77, "SPINNER_V2", 55},     {78, "SPINNER_V3", 85},
    {79, "POPPER_V1", 60},      {80, "POPPER_V2", 65},      {81, "POPPER_V3", 70},
    {85, "QUORVIN_V1", 70},     {86, "QUORVIN_V2", 80},     {87, "QUORVIN_V3", 100},
    {88, "BUCKOTRON_V1", 300},  {89, "BUCKOTRON_V2", 300},  {90, "BUCKOTRON_V3", 300},
    {91, "BUCKOTRON_V4", 300},  {92, "BUCKOTRON_V5", 300},  {93, "BUCKOTRON_V6", 300},
    {94, "BUCKOTRON_V7", 300},  {56, "BUCKETJELLY", 5},     {82, "ZAPPER_V1", 70},
    {83, "ZAPPER_V2", 80},      {84, "ZAPPER_V3", 100},
};

// The one manager; zRewardsMgrStartup hands its address to the globals.
zRewardsMgr sRewardsMgr;
// Set by the first zRewardsMgrStartup so later calls keep pending rewards and combo state;
// forgetState clears it.
bool sStarted = false;

// Each enemy pays its default for every standing, and each combo row pays 2, 4 and 1. Range rows 0
// to 15 span 0-1000, 1001-2000 up to 15001-16000 with scene id 0, so they match no scene. Upgrade
// n is reached at 500*n*(n-1) points: 0, 1000, 3000, 6000 and so on.
void defaultTables() {
    for (int i = 0; i < zRewardsMgr::kEnemyRows; i++)
        zRewardsMgr::manlinessPointRewards[i] = {kEnemies[i].kind, kEnemies[i].points,
                                                 kEnemies[i].points, kEnemies[i].points};
    for (int i = 0; i < zRewardsMgr::kRangeRows; i++)
        zRewardsMgr::thresholdPoints[i] =
            i < 16 ? zRewardsMgr::rangeRow{0, i == 0 ? 0u : uint32_t(1000 * i + 1),
                                           uint32_t(1000 * (i + 1))}
                   : zRewardsMgr::rangeRow{0, 0, 0};
    for (int i = 0; i < zRewardsMgr::kComboRows; i++)
        zRewardsMgr::comboManlinessPoints[i] = {2, 4, 1};
    for (uint32_t n = 1; n <= 14; n++)
        zRewardsMgr::upgradeSlotsPoints[n - 1] = 500 * n * (n - 1);
}

// Power-on hook: drops all manager state and restores the defaults, so the next startup clears
// everything again.
void forgetState() {
    sStarted = false;
    sRewardsMgr = zRewardsMgr{};
    defaultTables();
}
// Registers the hook during static initialisation; the stored value only serves to run the call.
const bool sPowerOnHooked = hostAddPowerOnHook(forgetState);

// Reads a decimal number after at least one blank; false when there is none. Never reads
// past the text's end.
bool readNumber(const char*& at, uint32_t* out) {
    if (*at != ' ' && *at != '\t')
        return false;
    while (*at == ' ' || *at == '\t')
        at++;
    if (*at < '0' || *at > '9')
        return false;
    // Digits stop accumulating once the value passes 2^32-1 but are still consumed, and the result
    // is clamped: "99999999999" gives 4294967295.
    uint64_t v = 0;
    while (*at >= '0' && *at <= '9') {
        if (v < 0xFFFFFFFFull)
            v = v * 10 + uint64_t(*at - '0');
        at++;
    }
    *out = v > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(v);
    return true;
}

// "CODE lower upper": false when the value is short or a number is missing.
bool parseRange(const char* value, zRewardsMgr::rangeRow* row) {
    const char* at = value;
    while (*at == ' ' || *at == '\t')
        at++;
    // The code is the first four characters after the blanks, upper-cased and packed with the
    // first in the top byte, so it can be compared with a scene id; a text ending inside them
    // fails.
    uint32_t code = 0;
    for (int i = 0; i < 4; i++) {
        if (at[i] == '\0')
            return false;
        code = (code << 8) | uint8_t(std::toupper(uint8_t(at[i])));
    }
    at += 4;
    uint32_t lower = 0, upper = 0;
    // Each number needs a blank before it, so "ABCD10 20" fails.
    if (!readNumber(at, &lower) || !readNumber(at, &upper))
        return false;
    *row = {code, lower, upper};
    return true;
}

// Where a total stands against the current scene's range: 0 Normal, 1 Below, 2 Above.
int standing(uint32_t total) {
    // Without a matching row the range is 0 to 99999, and since the total never exceeds the cap,
    // every total then counts as Normal.
    uint32_t lower = 0, upper = MAX_POINTS;
    // With no current scene the id is 0, which matches no row, so the default range holds.
    const uint32_t scene = globals.sceneCur != nullptr ? globals.sceneCur->sceneID : 0;
    // The first row with the scene's id wins.
    for (const zRewardsMgr::rangeRow& r : zRewardsMgr::thresholdPoints) {
        if (scene != 0 && r.sceneId == scene) {
            lower = r.lower;
            upper = r.upper;
            break;
        }
    }
    // Bounds are inclusive: against 1001 to 2000, 1000 is Below, 2000 Normal and 2001 Above.
    if (total < lower)
        return 1;
    if (total > upper)
        return 2;
    return 0;
}

// Picks a row's normal, below or above value by the player's current total; used for both enemy
// and combo rows.
template <typename Row> uint32_t byStanding(const Row& r) {
    switch (standing(globals.player.shinyPoints)) {
    case 1: return r.below;
    case 2: return r.above;
    default: return r.normal;
    }
}

// The casts to zEntPickup in Update and SpawnRewards rely on this kind check.
bool isPickup(const xBase* b) {
    return b != nullptr && b->kind == &zEntPickupKind;
}

} // namespace

zRewardsMgr::enemyRow zRewardsMgr::manlinessPointRewards[zRewardsMgr::kEnemyRows];
zRewardsMgr::rangeRow zRewardsMgr::thresholdPoints[zRewardsMgr::kRangeRows];
zRewardsMgr::comboRow zRewardsMgr::comboManlinessPoints[zRewardsMgr::kComboRows];
uint32_t zRewardsMgr::upgradeSlotsPoints[14];

namespace {
// Fills the tables during static initialisation, so lookups give defaults before any INI is read.
const bool sDefaults = (defaultTables(), true);
} // namespace

// The combo window is re-read from the globals on every call, even when the rest of the state is
// kept.
void zRewardsMgrStartup() {
    if (!sStarted) {
        sStarted = true;
        for (zRewardsMgr::pendingReward& p : sRewardsMgr.pending)
            p = {};
        // -1 means no window runs; GiveReward opens one with the next reward.
        sRewardsMgr.combo_timer = -1.0f;
        sRewardsMgr.combo_tikis = sRewardsMgr.combo_others = 0;
        sRewardsMgr.last_combo_points = sRewardsMgr.last_combo_index = 0;
        sRewardsMgr.release_timer = 0.0f;
        sRewardsMgr.player_dead = 0;
    }
    globals.player.rewardsMgr = &sRewardsMgr;
    sRewardsMgr.combo_window = globals.player.g.ComboTimer;
}

void zRewardsMgr::ParseValuesFromIni(xIniFile* ini) {
    // Defaults first, so any key missing from the file keeps its default.
    defaultTables();
    if (ini == nullptr)
        return;
    char key[64];
    for (int n = 0; n < kComboRows; n++) {
        comboRow& r = comboManlinessPoints[n];
        std::snprintf(key, sizeof key, "Combo%d.Normal", n);
        r.normal = uint32_t(xIniGetInt(ini, key, 2));
        std::snprintf(key, sizeof key, "Combo%d.Below", n);
        r.below = uint32_t(xIniGetInt(ini, key, 4));
        std::snprintf(key, sizeof key, "Combo%d.Above", n);
        r.above = uint32_t(xIniGetInt(ini, key, 1));
    }
    for (int n = 1; n <= 14; n++) {
        std::snprintf(key, sizeof key, "Upgrade%d", n);
        // Each key is a rise over the previous threshold: Upgrade1 = 0, Upgrade2 = 1000 and
        // Upgrade3 = 2000 give thresholds 0, 1000 and 3000, matching the defaults.
        const uint32_t rise = uint32_t(xIniGetInt(ini, key, (n - 1) * 1000));
        upgradeSlotsPoints[n - 1] = n == 1 ? rise : upgradeSlotsPoints[n - 2] + rise;
    }
    int stored = 0;
    int index = 0;
    while (stored < kRangeRows && index >= 0) {
        const char* value = xIniGetString(ini, "ThresholdPointsRange", nullptr, index);
        if (value == nullptr || index < 0)
            break;
        rangeRow row;
        if (parseRange(value, &row) && row.lower < row.upper)
            thresholdPoints[stored++] = row;
    }
    for (int i = 0; i < kEnemyRows; i++) {
        enemyRow& r = manlinessPointRewards[i];
        // A missing key for any standing falls back to the enemy's single default.
        const int def = int(kEnemies[i].points);
        std::snprintf(key, sizeof key, "%s.Normal", kEnemies[i].name);
        r.normal = uint32_t(xIniGetInt(ini, key, def));
        std::snprintf(key, sizeof key, "%s.Below", kEnemies[i].name);
        r.below = uint32_t(xIniGetInt(ini, key, def));
        std::snprintf(key, sizeof key, "%s.Above", kEnemies[i].name);
        r.above = uint32_t(xIniGetInt(ini, key, def));
    }
}

// Linear search; the first row of the kind wins.
uint32_t zRewardsMgr::PointsFor(int32_t kind) const {
    for (const enemyRow& r : manlinessPointRewards)
        if (r.kind == kind)
            return byStanding(r);
    return 0;
}

// Level L's lower bound is entry L-1, the threshold that reached it: with defaults, level 3 gives
// 3000 (upper 6000). Levels over 14 use the last entry.
uint32_t zRewardsMgr::GetUpgradeRangeLower() const {
    const uint32_t level = globals.player.upgradeLevel;
    if (level == 0)
        return 0;
    return upgradeSlotsPoints[level <= MAX_UPGRADE_LEVEL ? level - 1 : MAX_UPGRADE_LEVEL - 1];
}

uint32_t zRewardsMgr::GetUpgradeRangeUpper() const {
    const uint32_t level = globals.player.upgradeLevel;
    // At level 14 or over there is no next threshold, so the bar ends at the cap.
    return level < MAX_UPGRADE_LEVEL ? upgradeSlotsPoints[level] : MAX_POINTS;
}

void zRewardsMgr::IncManlinessPoints(uint32_t points, bool reset) {
    zPlayerGlobals& p = globals.player;
    // 64-bit so the product cannot wrap before the cap: 60000 points times 2 gives 120000, held to
    // 99999.
    const uint64_t scaled = uint64_t(points) * p.shinyMultiplier;
    if (reset) {
        p.upgradeLevel = 0;
        p.skillPointsLeft = 0;
        p.shinyPoints = static_cast<uint32_t>(scaled < MAX_POINTS ? scaled : MAX_POINTS);
        // The points meter shows the total at once, without counting up to it.
        if (zPlayerVQ* player = zPlayerGet())
            player->manliness.SetImmediateValue(p.shinyPoints);
    } else {
        const uint64_t sum = p.shinyPoints + scaled;
        p.shinyPoints = static_cast<uint32_t>(sum < MAX_POINTS ? sum : MAX_POINTS);
    }
    // Levels climb one threshold per pass, so one large gain can raise several levels and points
    // to spend; with default thresholds entry 0 is 0, so any total reaches level 1.
    while (p.upgradeLevel < MAX_UPGRADE_LEVEL &&
           p.shinyPoints >= upgradeSlotsPoints[p.upgradeLevel]) {
        p.upgradeLevel++;
        p.skillPointsLeft++;
        // The dispatcher event fires only on reaching the first level, and never on a reset.
        if (!reset && p.upgradeLevel == 1)
            zEntEventAllOfType(EVENT_UPGRADE_LEVEL_REACHED, BT_DISPATCHER);
    }
    // On reset the points to spend are the levels just reached less those already used: level 3
    // with 5 used gives -2, raised to 0 below.
    if (reset)
        p.skillPointsLeft = static_cast<int16_t>(p.skillPointsLeft - p.skillPointsUsed);
    if (p.skillPointsLeft < 0)
        p.skillPointsLeft = 0;
}

void zRewardsMgr::GiveReward(int32_t kind, const xVec3& position) {
    // A dead player is paid at once, with no pickups and no combo count.
    if (player_dead) {
        IncManlinessPoints(PointsFor(kind), false);
        return;
    }
    pendingReward* free = nullptr;
    for (pendingReward& p : pending)
        if (!p.active) {
            free = &p;
            break;
        }
    // With all 20 slots busy the reward is dropped and counts towards no combo.
    if (free == nullptr)
        return;
    *free = {1, PointsFor(kind), position};
    // The first reward opens a window of combo_window seconds; later rewards inside it add to the
    // counts.
    if (combo_timer < 0.0f)
        combo_timer = combo_window;
    // A window of 0 leaves the timer at 0, so nothing is counted and the counts are cleared.
    if (combo_timer > 0.0f) {
        if (kind >= 48 && kind <= 52)
            combo_tikis++;
        else
            combo_others++;
    } else {
        combo_tikis = combo_others = 0;
    }
}

void zRewardsMgr::Update(float dt) {
    if (player_dead)
        return;
    // The release timer counts down only while it is at or above 0.
    if (release_timer >= 0.0f)
        release_timer -= dt;
    // A run-out timer stays run out until something is shown: pickups that start waiting
    // later are shown at once.
    if (release_timer < 0.0f) {
        // The break leaves only the inner loop, so each group shows at most one waiting pickup per
        // pass, and each shown pickup restarts the 0.1 s interval.
        for (auto& group : pickups) {
            for (xBase* b : group) {
                if (!isPickup(b))
                    continue;
                zEntPickup* pk = reinterpret_cast<zEntPickup*>(b);
                if ((pk->state & PICKUP_WAITING) == 0)
                    continue;
                zEntPickup_SetState(pk, PICKUP_SHOWN);
                xEntShow(&pk->ent.ent); // runs the entity's visibility callback
                release_timer = RELEASE_INTERVAL;
                break;
            }
        }
    }
    // Pending rewards are spawned only while a window runs or in the frame it ends, because this
    // return comes before them.
    if (combo_timer < 0.0f)
        return;
    combo_timer -= dt;
    if (combo_timer < 0.0f) {
        // Signed: an empty window ends at -1 and pays nothing.
        const int32_t raw = int32_t(3 * combo_others + combo_tikis) - 1;
        last_combo_index = raw >= 16 ? 15 : uint32_t(raw > 0 ? raw : 0);
        uint32_t paid = 0;
        if (raw > 2)
            paid = byStanding(comboManlinessPoints[raw >= 16 ? 15 : raw]);
        last_combo_points = paid;
        IncManlinessPoints(paid, false);
        combo_timer = -1.0f;
        combo_tikis = combo_others = 0;
    }
    // One pending reward per frame, so a burst of defeats spreads its pickups over several frames.
    for (pendingReward& p : pending) {
        if (p.active) {
            SpawnRewards(int32_t(p.points), p.position);
            p.active = 0;
            break;
        }
    }
}

void zRewardsMgr::SpawnRewards(int32_t points, const xVec3& position) {
    // Zero or negative points spawn nothing.
    if (points < 1)
        return;
    const zGlobalSettings& g = globals.player.g;
    // Values by group (red, yellow, green, blue, purple); the split goes from purple down.
    const int32_t value[5] = {g.ShinyValueRed, g.ShinyValueYellow, g.ShinyValueGreen,
                              g.ShinyValueBlue, g.ShinyValuePurple};
    int32_t count[5] = {};
    int32_t left = points;
    // Greedy split from the most valuable colour that still fits. With values 1, 5, 10, 50 and
    // 100, 167 points give one purple, blue, green and yellow and two reds. A remainder smaller
    // than every usable value is dropped.
    while (left > 0) {
        int taken = -1;
        for (int grp = 4; grp >= 0; grp--) {
            // A colour worth less than 1 would never bring the rest down.
            if (value[grp] >= 1 && value[grp] <= left) {
                taken = grp;
                break;
            }
        }
        if (taken < 0)
            break;
        count[taken]++;
        left -= value[taken];
    }
    for (int grp = 0; grp < 5; grp++) {
        // Only pooled pickups are taken, in slot order; if a group has fewer pooled than its
        // count, the rest are not spawned.
        for (xBase* b : pickups[grp]) {
            if (count[grp] <= 0)
                break;
            if (!isPickup(b))
                continue;
            zEntPickup* pk = reinterpret_cast<zEntPickup*>(b);
            if ((pk->state & PICKUP_POOLED) == 0)
                continue;
            zEntPickup_SetState(pk, PICKUP_WAITING);
            b->baseFlags = uint16_t((b->baseFlags & ~BASE_SKIP_UPDATE) | BASE_NEVER_CULLED);
            // A pickup without a model matrix gets only the drop position.
            if (pk->ent.ent.model != nullptr && pk->ent.ent.model->Mat != nullptr)
                pk->ent.ent.model->Mat->pos = position;
            pk->droppos = position;
            count[grp]--;
        }
    }
}

void zRewardsMgr::GiveAllRewardsNow() {
    // Each call pays only the first active slot and frees it.
    for (pendingReward& p : pending) {
        if (p.active) {
            IncManlinessPoints(p.points, false);
            p.active = 0;
            return;
        }
    }
}
