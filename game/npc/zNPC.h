// What the enemy framework offers the rest of the game so far: the animation tables of enemy
// kinds, and the base of every enemy record with the way an enemy plays an animation's sound.
#pragma once

#include "core/entity/xEnt.h"
#include "core/snd/xSndMgr.h"
#include "core/util/xEndian.h"

#include <cstdint>

struct xAnimTable;

// The user data of an animation effect that plays a sound: the sound group's id, then how many
// variants of it an enemy chooses from (the variants are the groups with the following ids).
struct zAnimFxSoundGroup {
    be<uint32_t> soundGroupID;
    uint8_t variants;
};
static_assert(sizeof(zAnimFxSoundGroup) == 5, "sound effect user data");

namespace zNPC {

// The animation table of an enemy kind, for any kind (unknown ones and 0 too). Gives null
// today: no enemy kind builds a table yet.
xAnimTable* create_anim_table(uint32_t kind);

// The start of every enemy's record.
struct base {
    xEnt ent;
    // The variant of its effect sounds this enemy plays, chosen at random at the first sound
    // of a group with more than one variant and kept from then on; -1 before.
    int32_t soundVariant = -1;

    // Plays the effect's sound group (its id plus the enemy's variant when the group has more
    // than one) attached to the enemy; the sound's handle, -1 when none started.
    iSndHandle play_sound(const zAnimFxSoundGroup* group);
};

// The object as an enemy record: null unless its base type says enemy and the kind it was
// made by has an enemy's record.
base* enemyOf(xBase* object);

} // namespace zNPC
