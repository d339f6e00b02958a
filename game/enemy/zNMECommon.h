// The enemy base and helpers shared by the enemies.
#pragma once

#include "core/base/xBaseKind.h"
#include "game/entity/zEnt.h"

#include <cstdint>

struct xVec3;

// The number of enemy shadows the scene will need.
inline int32_t zNMECommon_MaxShadowNeededLater() {
    return 0;
}

// Enemy kinds (en_npctyp) named outside the enemy code.
enum : int32_t {
    NPC_TYPE_FIRST_TIKI = 47,
    NPC_TYPE_LAST_TIKI = 52,
    NPC_TYPE_FIRST_NOTICE = 53, // the first kind with a see-enemy one-liner row
    NPC_TYPE_LAST_NOTICE = 94,
};

// The base of every enemy: an entity of base type 43 whose kind says what it is. Only what
// other subsystems use of it is here yet.
class zNMECommon : public zEnt {
  public:
    int32_t typeId = 0;   // en_npctyp
    uint8_t nmeFlags = 0; // bit 0x10: the player may throw at it

    virtual ~zNMECommon() = default;
    // Does nothing yet. Once built: damages the enemy (kind en_npcdmg, power en_plyrpup).
    virtual void Damage(int32_t kind, const xBase* source, const xVec3* dir, int32_t amount,
                        int32_t power);
    // Answers 0 yet. Once built: sets how the player carries the enemy (en_carystat); for
    // state 4 answers nonzero when the enemy agrees to be lifted.
    virtual int32_t SetCarryState(int32_t state);
    // Answers 1 (healthy) yet. Once built: 0 while the enemy is down, dying or dead.
    virtual uint32_t IsHealthy();
    // Answers 1 yet. Once built: whether a lasso may take hold of the enemy.
    virtual uint32_t CanRope() { return 1; } // hook: until the enemies
    // Answers 0 (no goal) yet. Once built: the id of the active goal of the enemy's psyche.
    virtual uint32_t GIDOfActive();
    // Answers 0 yet. Once built: timer `which` of the active goal, in seconds.
    virtual float TimerGet(int32_t which);
};

// The enemy whose entity is the given one.
inline zNMECommon* zNMECommonFromEnt(xEnt* ent) {
    return static_cast<zNMECommon*>(reinterpret_cast<zEnt*>(ent));
}

// Whether the entity is an enemy's: its kind row says so, not only its base-type byte, which
// is data and may say anything.
inline bool zNMECommonIsEnemy(const xEnt* ent) {
    return ent != nullptr && ent->base.baseType == BT_ENEMY && ent->base.kind != nullptr &&
           (ent->base.kind->flags & XKIND_NPC) != 0;
}

struct xEnt;

// The damage a player attack deals an enemy at a power-up level (0 to 3) from the damage
// table; an attack outside 0..9 or a level outside 0..3 deals 0. The thrown objects' attack
// (8) deals 4 at level 1 and 8 at level 2.
int32_t DmgAmtForPlayerAttack(int32_t attack, int32_t level);

// What the antennas ask of an enemy. Until the enemies exist each answers as for an enemy
// at full health (1.0), in status 0, and present.
float zNMECommon_HealthRatio(xEnt* enemy);
int32_t zNMECommon_SimpleStatus(xEnt* enemy);
bool zNMECommon_IsPresent(xEnt* enemy);

// What an enemy's shadow uses in place of the common values. Until the enemies exist
// they answer the common ones: opacity 0.3, and 1.5 times the radius for the vertical
// shadow cache.
float zNMECommon_ShadowOpacity(xEnt* enemy);
float zNMECommon_ShadowCacheFactor(xEnt* enemy);

// Answers false: enemies never talk yet. Once built: whether an enemy conversation runs.
bool zNMECommon_IsConversation();
// Does nothing yet. Once built: sends message `msg` to the enemies of the class mask within
// `radius` of the sender (null: the player).
void zNMEMsg_AreaNotify(xBase* sender, int32_t msg, float radius, uint32_t classMask,
                        xBase* toward);
// Does nothing yet. Once built: tells the enemies around the player that they are stunned.
void zNMEMsg_AreaPlayerStun(float radius, float strength, xVec3* pos);
// Does nothing yet. Once built: sends message `msg` with a parameter to one enemy.
void zNMEMsg_SendMsg(int32_t msg, xBase* to, float param);
