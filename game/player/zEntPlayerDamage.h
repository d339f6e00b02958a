// Harm to the player: every hit goes through zEntPlayer_Damage, which decides whether it
// counts, takes the health, reacts and handles death. Also the two queries the enemies judge
// the player by, and the rolling-ball mode requests.
#pragma once

#include <cstdint>

struct xBase;
struct xVec3;

// The knock-back of an enemy's hit: 8.4 units a second for 0.4 s.
extern float sPlayerNPC_KnockBackVel;
extern float sPlayerNPC_KnockBackTime;
// Set to 1 to ask the first character's animation table for a hit reaction.
extern int32_t player_hit;
// The second character's hit reaction used last.
extern uint32_t player_hitlist_anim;
// Non-zero while the player stands inside a teleport box: no damage then.
extern int32_t sPlayerIn;

// Takes `amount` health from the player; 1 when the damage was taken, 0 when refused. A
// carried object is dropped even by a refused hit. 666 takes 1 and, while more than 1 health
// is left, passes the protections (control bit 0x40 still refuses). Running out of health
// starts the death.
int32_t zEntPlayer_Damage(xBase* source, uint32_t amount);
// As above; a taken hit with `knock` also sets the player's velocity to it for a knock-back.
int32_t zEntPlayer_Damage(xBase* source, uint32_t amount, const xVec3* knock);

// How an enemy hurts the player: kind 0 pushes away from the source, the others backwards.
enum ePlayerNMEDamage : int32_t {
    ePlayerNMEDamage_AwayFromSource = 0,
};
// An enemy's hit with a knock-back: 0 while the car is driven or when the hit is refused.
int32_t zEntPlayer_DamageNPCKnockBack(xBase* source, uint32_t amount, xVec3* from,
                                      ePlayerNMEDamage kind);

// Bits describing the player's current animation state for the enemies' hit handling:
// 0x01 standing (or a state marked so), 0x02 walking, 0x04 running, 0x08 bash start,
// 0x10 bounce, 0x20 spin or cartwheel, 0x40 on the ground moving slowly.
uint32_t zEntPlayer_MoveInfo();
// The power-up level of attack kind `kind` (1 the karate spin .. 8 the throw); kind 9 is
// always 1, kinds below 1 (and past 9) are 0.
int32_t zEntPlayer_PowerupLevel(int32_t kind);
