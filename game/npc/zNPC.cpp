#include "game/npc/zNPC.h"

#include "core/base/xBaseKind.h"
#include "core/math/xRand.h"

// hook: until the enemy framework
xAnimTable* zNPC::create_anim_table(uint32_t) {
    return nullptr;
}

iSndHandle zNPC::base::play_sound(const zAnimFxSoundGroup* group) {
    uint32_t id = group->soundGroupID.get();
    if (group->variants > 1) {
        if (soundVariant < 0)
            soundVariant = static_cast<int32_t>(xrand_GenRandInt32() % group->variants);
        id += static_cast<uint32_t>(soundVariant);
    }
    return xSndMgrPlay(xSndMgrGetSoundGroup(id), 0, nullptr, nullptr, &ent, nullptr, nullptr);
}

zNPC::base* zNPC::enemyOf(xBase* object) {
    // The base-type byte comes from the asset; only the kind row says what the record is.
    if (object == nullptr || object->baseType != BT_ENEMY || object->kind == nullptr ||
        !(object->kind->flags & XKIND_NPC))
        return nullptr;
    return xKindRecord<base>(object);
}
