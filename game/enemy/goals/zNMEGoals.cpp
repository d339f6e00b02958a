/*
 * Builds the constant table that ties each enemy goal id to the creator of its goal class and to
 * the flags that class's goals get, and hands that table to a goal factory. `built` packs one row,
 * and `zNMEGoals_Row` finds a row by id. `zNMEGoals_RegisterTypes` copies every row, including the
 * closing zero row, into the factory's type list. When the factory makes a goal,
 * `zNME::GoalCreate` looks up the same table by id to stamp the row's flags onto the new goal.
 * `zNME::GoalDestroy` is the one destroyer given to every non-zero row.
 */
#include "game/enemy/goals/zNMEGoals.h"

#include "game/enemy/goals/zNMEGoalAmbush.h"
#include "game/enemy/goals/zNMEGoalDefeat.h"
#include "game/enemy/goals/zNMEGoalGeneric.h"
#include "game/enemy/goals/zNMEGoalPatrol.h"
#include "game/enemy/zNMEBuckotron.h"
#include "game/enemy/zNMECritter.h"
#include "game/enemy/zNMEFogger.h"
#include "game/enemy/zNMESlammer.h"
#include "game/enemy/zNMESpinner.h"
#include "game/enemy/zNMEQuorvin.h"
#include "game/enemy/zNMEZapper.h"
#include "game/enemy/zNMETiki.h"
#include "game/enemy/zNMEFlinger.h"
#include "game/enemy/zNMEPopper.h"
#include "game/enemy/zNMETurret.h"
#include "game/boss/zNMEKorvish.h"
#include "game/boss/zNMEKorToo.h"

namespace {

// Short aliases so each row below fits on one line; they carry the shared goal flags and the
// animation flags unchanged.
constexpr uint32_t PUSH = GOAL_FLAG_PUSHABLE;
constexpr uint32_t COVER = GOAL_FLAG_COVERABLE;
constexpr uint32_t RECOVER = GOAL_FLAG_RECOVER;
constexpr uint8_t ENTER = NME_GOAL_ANIM_ENTER;
constexpr uint8_t RESUME = NME_GOAL_ANIM_RESUME;

// The comment of each row names its class and that class's base.
template <typename T>
constexpr zNMEGoalRow built(char family, int index, uint32_t flags, uint32_t anim, uint8_t review) {
    // The row's id comes from `NMEGoalID` on the family letter and index, and its creator is
    // `GoalCreate` instantiated for `T`. `anim` arrives as `uint32_t` because `ENTER | RESUME` is
    // promoted to `int` by the OR, so the cast narrows it back to the row's byte; only the low 8
    // bits survive.
    return {NMEGoalID(family, index), zNME::GoalCreate<T>, flags, static_cast<uint8_t>(anim),
            review};
}

} // namespace

// The rows number exactly 107: C 0–6 (7), G 0–14 (15), N 0–7 (8), D 0–1 (2), T 0–5 (6), S 0–7 (8),
// P 0–4 (5) and E 0–55 (56). With the closing zero row that fills all `NME_GOAL_TYPES + 1` slots,
// so adding a row without raising `NME_GOAL_TYPES` makes the initializer too long and the build
// fails. The review byte is 1 only for `zNMEGoalWound` ('S', 2) and `zNMEGoalQelThrow` ('P', 4).
// Rows whose animation flags are 0 give their goals `flg_anim` 0.
const zNMEGoalRow g_nmeGoalTable[NME_GOAL_TYPES + 1] = {
    built<zNMEGoalCritIdle>('C', 0, PUSH | COVER, ENTER | RESUME, 0),    // zNMEGoalCritIdle
    built<zNMEGoalCritPatrol>('C', 1, PUSH | COVER, ENTER | RESUME, 0),    // zNMEGoalCritPatrol
    built<zNMEGoalCritDying>('C', 2, 0, ENTER | RESUME, 0),               // zNMEGoalCritDying
    built<zNMEGoalCritDead>('C', 3, PUSH | COVER, 0, 0),                 // zNMEGoalCritDead : zNMEGoalDead
    built<zNMEGoalCritAttack>('C', 4, PUSH | COVER, ENTER | RESUME, 0),    // zNMEGoalCritAttack : zNMEGoalPushAnim
    built<zNMEGoalJellyAttack>('C', 5, PUSH | COVER, ENTER | RESUME, 0),    // zNMEGoalJellyAttack : zNMEGoalPushAnim
    built<zNMEGoalJellyDying>('C', 6, PUSH | COVER, ENTER | RESUME, 0),    // zNMEGoalJellyDying : zNMEGoalCritDying
    built<zNMEGoalTurrIdle>('G', 0, COVER, ENTER | RESUME, 0), // zNMEGoalTurrIdle
    built<zNMEGoalTurrReload>('G', 1, PUSH, ENTER | RESUME, 0), // zNMEGoalTurrReload : zNMEGoalPushAnim
    built<zNMEGoalTurrHurt>('G', 2, PUSH, ENTER | RESUME, 0), // zNMEGoalTurrHurt : zNMEGoalPushAnim
    built<zNMEGoalTurrDead>('G', 3, PUSH | COVER, 0, 0), // zNMEGoalTurrDead : zNMEGoalDead
    built<zNMEGoalTurrTReady>('G', 4, PUSH | COVER, ENTER | RESUME, 0), // zNMEGoalTurrTReady
    built<zNMEGoalTurrTTurn>('G', 5, PUSH | COVER, ENTER | RESUME, 0), // zNMEGoalTurrTTurn
    built<zNMEGoalTurrTShoot>('G', 6, PUSH | COVER, ENTER | RESUME, 0), // zNMEGoalTurrTShoot : zNMEGoalLoopAnim
    built<zNMEGoalTurrPDormant>('G', 7, PUSH | COVER, ENTER | RESUME, 0), // zNMEGoalTurrPDormant
    built<zNMEGoalTurrPAlert>('G', 8, PUSH | COVER, ENTER | RESUME, 0), // zNMEGoalTurrPAlert
    built<zNMEGoalTurrPPatAlpha>('G', 9, PUSH | COVER, ENTER | RESUME, 0), // zNMEGoalTurrPPatAlpha : zNMEGoalLoopAnim
    built<zNMEGoalTurrBIdle>('G', 10, COVER, ENTER | RESUME, 0), // zNMEGoalTurrBIdle
    built<zNMEGoalTurrBTurn>('G', 11, COVER, ENTER | RESUME, 0), // zNMEGoalTurrBTurn
    built<zNMEGoalTurrBShoot>('G', 12, PUSH, ENTER | RESUME, 0), // zNMEGoalTurrBShoot : zNMEGoalPushAnim
    built<zNMEGoalTurrBHurt>('G', 13, 0, ENTER | RESUME, 0), // zNMEGoalTurrBHurt
    built<zNMEGoalTurrSpiral>('G', 14, COVER, ENTER | RESUME, 0), // zNMEGoalTurrSpiral
    built<zNMEGoalIdle>('N', 0, COVER | RECOVER, 0, 0),              // zNMEGoalIdle
    built<zNMEGoalPatrol>('N', 1, PUSH | COVER, ENTER | RESUME, 0),    // zNMEGoalPatrol
    built<zNMEGoalWander>('N', 2, PUSH | COVER, ENTER | RESUME, 0),    // zNMEGoalWander
    built<zNMEGoalFidget>('N', 3, PUSH | COVER, ENTER | RESUME, 0),    // zNMEGoalFidget : zNMEGoalPushAnim
    built<zNMEGoalWaiting>('N', 4, PUSH, 0, 0),                         // zNMEGoalWaiting : zNMEGoalLoopAnim
    built<zNMEGoalDead>('N', 5, PUSH | COVER, 0, 0),                 // zNMEGoalDead
    built<zNMEGoalNoManLand>('N', 6, 0, 0, 0),                            // zNMEGoalNoManLand
    built<zNMEGoalLimbo>('N', 7, PUSH | COVER, 0, 0),                 // zNMEGoalLimbo : zNMEGoalDead
    built<zNMEGoalDEVAnimView>('D', 0, 0, 0, 0),                            // zNMEGoalDEVAnimView
    built<zNMEGoalDEVHero>('D', 1, 0, 0, 0),                            // zNMEGoalDEVHero
    built<zNMEGoalTikiIdle>('T', 0, 0, ENTER | RESUME, 0), // zNMEGoalTikiIdle
    built<zNMEGoalTikiPatrol>('T', 1, 0, ENTER | RESUME, 0), // zNMEGoalTikiPatrol
    built<zNMEGoalTikiHide>('T', 2, 0, ENTER | RESUME, 0), // zNMEGoalTikiHide
    built<zNMEGoalTikiCount>('T', 3, 0, ENTER | RESUME, 0), // zNMEGoalTikiCount
    built<zNMEGoalTikiDying>('T', 4, 0, ENTER | RESUME, 0), // zNMEGoalTikiDying
    built<zNMEGoalTikiDead>('T', 5, 0, ENTER | RESUME, 0), // zNMEGoalTikiDead
    built<zNMEGoalAfterlife>('S', 0, COVER | RECOVER, 0, 0),              // zNMEGoalAfterlife : zNMEGoalDead
    built<zNMEGoalSpawning>('S', 1, PUSH, ENTER | RESUME, 0),            // zNMEGoalSpawning
    built<zNMEGoalWound>('S', 2, 0, 0, 1),                            // zNMEGoalWound
    built<zNMEGoalSpooked>('S', 3, 0, ENTER | RESUME, 0),             // zNMEGoalSpooked
    built<zNMEGoalNotice>('S', 4, 0, ENTER | RESUME, 0),              // zNMEGoalNotice
    built<zNMEGoalScareWait>('S', 5, PUSH | COVER, 0, 0),             // zNMEGoalScareWait : zNMEGoalDead
    built<zNMEGoalScare>('S', 6, PUSH, ENTER | RESUME, 0),            // zNMEGoalScare : zNMEGoalLoopAnim
    built<zNMEGoalTaunt>('S', 7, PUSH, ENTER | RESUME, 0),            // zNMEGoalTaunt : zNMEGoalLoopAnim
    built<zNMEGoalEvilQel>('P', 0, COVER | RECOVER, 0, 0),              // zNMEGoalEvilQel
    built<zNMEGoalStunned>('P', 1, PUSH, ENTER | RESUME, 0),            // zNMEGoalStunned
    built<zNMEGoalQelCarry>('P', 2, PUSH, ENTER | RESUME, 0),         // zNMEGoalQelCarry
    built<zNMEGoalQelTwirl>('P', 3, 0, ENTER | RESUME, 0),            // zNMEGoalQelTwirl
    built<zNMEGoalQelThrow>('P', 4, 0, ENTER | RESUME, 1),            // zNMEGoalQelThrow
    built<zNMEGoalFogAware>('E', 0, COVER | RECOVER, 0, 0),          // zNMEGoalFogAware
    built<zNMEGoalFogBattle>('E', 1, PUSH | COVER, 0, 0),            // zNMEGoalFogBattle
    built<zNMEGoalFogAttack>('E', 2, PUSH, 0, 0),                    // zNMEGoalFogAttack : zNMEGoalLoopAnim
    built<zNMEGoalSlamAware>('E', 3, COVER | RECOVER, 0, 0),         // zNMEGoalSlamAware
    built<zNMEGoalSlamBattle>('E', 4, PUSH | COVER, 0, 0),           // zNMEGoalSlamBattle
    built<zNMEGoalSlamAttack>('E', 5, PUSH, ENTER | RESUME, 0),      // zNMEGoalSlamAttack : zNMEGoalPushAnim
    built<zNMEGoalSpinAware>('E', 6, COVER | RECOVER, 0, 0),         // zNMEGoalSpinAware
    built<zNMEGoalSpinBattle>('E', 7, PUSH | COVER, ENTER | RESUME, 0), // zNMEGoalSpinBattle
    built<zNMEGoalFlingNormal>('E', 8, COVER | RECOVER, ENTER | RESUME, 0), // zNMEGoalFlingNormal
    built<zNMEGoalFlingAware>('E', 9, COVER | RECOVER, ENTER | RESUME, 0), // zNMEGoalFlingAware
    built<zNMEGoalFlingBattle>('E', 10, PUSH | COVER, ENTER | RESUME, 0), // zNMEGoalFlingBattle
    built<zNMEGoalFlingAttack>('E', 11, PUSH, 0, 0), // zNMEGoalFlingAttack
    built<zNMEGoalFlingBoing>('E', 12, 0, 0, 0), // zNMEGoalFlingBoing
    built<zNMEGoalFlingFlee>('E', 13, 0, 0, 0), // zNMEGoalFlingFlee
    built<zNMEGoalFlingPanic>('E', 14, 0, 0, 0), // zNMEGoalFlingPanic
    built<zNMEGoalFlingMove>('E', 15, 0, 0, 0), // zNMEGoalFlingMove : zNMEGoalSentry
    built<zNMEGoalPopNormal>('E', 16, COVER | RECOVER, 0, 0), // zNMEGoalPopNormal
    built<zNMEGoalPopAware>('E', 17, COVER | RECOVER, 0, 0), // zNMEGoalPopAware
    built<zNMEGoalPopWound>('E', 18, 0, ENTER | RESUME, 0), // zNMEGoalPopWound
    built<zNMEGoalPopEvade>('E', 19, PUSH, 0, 0), // zNMEGoalPopEvade
    built<zNMEGoalPopBattle>('E', 20, PUSH | COVER, ENTER | RESUME, 0), // zNMEGoalPopBattle
    built<zNMEGoalPopAttack>('E', 21, PUSH, 0, 0), // zNMEGoalPopAttack : zNMEGoalLoopAnim
    built<zNMEGoalZapNormal>('E', 22, COVER | RECOVER, 0, 0),             // zNMEGoalZapNormal
    built<zNMEGoalZapAware>('E', 23, COVER | RECOVER, 0, 0),             // zNMEGoalZapAware
    built<zNMEGoalZapBattle>('E', 24, PUSH | COVER, 0, 0),                // zNMEGoalZapBattle
    built<zNMEGoalZapWound>('E', 25, PUSH, 0, 0),                        // zNMEGoalZapWound
    built<zNMEGoalZapZap>('E', 26, PUSH | COVER, 0, 0),                // zNMEGoalZapZap : zNMEGoalLoopAnim
    built<zNMEGoalZapMove>('E', 27, 0, 0, 0),                           // zNMEGoalZapMove : zNMEGoalSentry
    built<zNMEGoalQuorvNormal>('E', 28, COVER | RECOVER, 0, 0),             // zNMEGoalQuorvNormal
    built<zNMEGoalQuorvAware>('E', 29, COVER | RECOVER, 0, 0),             // zNMEGoalQuorvAware
    built<zNMEGoalQuorvBattle>('E', 30, PUSH | COVER, ENTER | RESUME, 0),   // zNMEGoalQuorvBattle
    built<zNMEGoalQuorvZap>('E', 31, PUSH, 0, 0),                        // zNMEGoalQuorvZap : zNMEGoalLoopAnim
    built<zNMEGoalQuorvBomb>('E', 32, PUSH, 0, 0),                        // zNMEGoalQuorvBomb
    built<zNMEGoalQuorvBowl>('E', 33, PUSH, 0, 0),                        // zNMEGoalQuorvBowl
    built<zNMEGoalQuorvWound>('E', 34, PUSH, 0, 0),                        // zNMEGoalQuorvWound
    built<zNMEGoalQuorvMove>('E', 35, 0, 0, 0),                           // zNMEGoalQuorvMove : zNMEGoalSentry
    built<zNMEGoalBuckRunning>('E', 36, PUSH | COVER, ENTER | RESUME, 0),   // zNMEGoalBuckRunning
    built<zNMEGoalBuckBirthing>('E', 37, PUSH | COVER, ENTER | RESUME, 0),   // zNMEGoalBuckBirthing : zNMEGoalPushAnim
    built<zNMEGoalBuckDying>('E', 38, 0, ENTER | RESUME, 0),              // zNMEGoalBuckDying
    built<zNMEGoalBuckDead>('E', 39, PUSH | COVER, 0, 0),                // zNMEGoalBuckDead : zNMEGoalDead
    built<zNMEGoalKorNormal>('E', 40, COVER | RECOVER, 0, 0),             // zNMEGoalKorNormal
    built<zNMEGoalKorEvade>('E', 41, PUSH, 0, 0),                        // zNMEGoalKorEvade
    built<zNMEGoalKorBattle>('E', 42, PUSH | COVER, 0, 0),                // zNMEGoalKorBattle
    built<zNMEGoalKorAttack>('E', 43, PUSH, 0, 0),                        // zNMEGoalKorAttack
    built<zNMEGoalKorTaunt>('E', 44, PUSH, 0, 0),                        // zNMEGoalKorTaunt
    built<zNMEGoalKorDamage>('E', 45, RECOVER, 0, 0),                     // zNMEGoalKorDamage
    built<zNMEGoalKorDead>('E', 46, RECOVER, 0, 0),                     // zNMEGoalKorDead : zNMEGoalDead
    built<zNMEGoalKortNormal>('E', 47, COVER | RECOVER, 0, 0),            // zNMEGoalKortNormal
    built<zNMEGoalKortEvade>('E', 48, PUSH, 0, 0),                       // zNMEGoalKortEvade
    built<zNMEGoalKortBattle>('E', 49, PUSH | COVER, 0, 0),               // zNMEGoalKortBattle
    built<zNMEGoalKortAttack>('E', 50, PUSH, 0, 0),                       // zNMEGoalKortAttack
    built<zNMEGoalKortTaunt>('E', 51, PUSH, 0, 0),                        // zNMEGoalKortTaunt
    built<zNMEGoalKortDamage>('E', 52, RECOVER, 0, 0),                    // zNMEGoalKortDamage
    built<zNMEGoalKortDead>('E', 53, RECOVER, 0, 0),                      // zNMEGoalKortDead : zNMEGoalDead
    built<zNMEGoalVQBatIdle>('E', 54, 0, 0, 0),                           // zNMEGoalVQBatIdle
    built<zNMEGoalVQBatDead>('E', 55, PUSH | COVER, 0, 0),                // zNMEGoalVQBatDead : zNMEGoalDead
    {0, nullptr, 0, 0, 0},
};

// A linear scan, run once per goal that `GoalCreate` makes. If two rows had the same id, the
// earlier one would win.
const zNMEGoalRow* zNMEGoals_Row(int32_t id) {
    // The loop stops before index `NME_GOAL_TYPES`, so the closing zero row is never returned by a
    // lookup.
    for (int i = 0; i < NME_GOAL_TYPES; i++)
        if (g_nmeGoalTable[i].id == id)
            return &g_nmeGoalTable[i];
    return nullptr;
}

// With no factory, nothing is registered and the result is 0.
int zNMEGoals_RegisterTypes(xFactory* factory) {
    if (factory == nullptr)
        return 0;
    // One entry per table row, closing row included, built on the stack for the single
    // registration call.
    XGOFTypeInfo list[NME_GOAL_TYPES + 1];
    for (int i = 0; i <= NME_GOAL_TYPES; i++) {
        const zNMEGoalRow& r = g_nmeGoalTable[i];
        // Every real row gets `GoalDestroy`, while the closing row keeps id 0, a null creator and
        // no destroyer. The list handed on therefore ends with the same all-zero entry as the
        // table.
        list[i] = {r.id, r.creator, r.id != 0 ? zNME::GoalDestroy : nullptr};
    }
    // The whole list goes in one call, so the factory's single answer covers all 107 types
    // together.
    return factory->RegItemType(list);
}

// One destroyer serves every row because each goal is deleted through its `xGoal` pointer. A null
// item is ignored.
void zNME::GoalDestroy(xFactoryInst* item) {
    if (item != nullptr)
        delete static_cast<xGoal*>(item);
}
