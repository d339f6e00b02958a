// The root of every enemy: the entity that the NPC manager creates, lists and destroys, with
// its model parameters, a bound that follows the model or a bone, the pick of its sound
// variant, and the manager's lower-case hooks. The enemy layer's classes derive from it
// (zNMENPCWrapper, then zNMECommon).
#pragma once

#include "core/behave/xFactory.h"
#include "core/math/xVec3.h"
#include "core/snd/xSndMgr.h"
#include "core/util/xEndian.h"
#include "game/entity/zEnt.h"

#include <cstdint>

struct xAnimTable;
struct xEntAsset;
struct xModelAssetParam;

// The user data of an animation effect that plays a sound: the sound group's id, then how many
// variants of it an enemy chooses from (the variants are the groups with the following ids).
struct zAnimFxSoundGroup {
    be<uint32_t> soundGroupID;
    uint8_t variants;
};
static_assert(sizeof(zAnimFxSoundGroup) == 5, "sound effect user data");

namespace zNPC {

class base;

// The animation table of the enemy type whose "NME_TYPE_" name hashes to `typeHash`, built
// by that type's prototype (made once per type and scene, and the type's first enemy after);
// null for hash 0, an unknown name or a class that builds no table.
xAnimTable* create_anim_table(uint32_t typeHash);

// The factory's item for one enemy: the item header and the object it stands for.
struct npcItem : xFactoryInst {
    base* npc;
};

// Sound variant not chosen yet.
constexpr uint16_t SOUND_VARIANT_NONE = 0xFFFF;

class base : public zEnt {
  public:
    base();
    base(const base&) = delete;
    base& operator=(const base&) = delete;
    virtual ~base() = default;

    // The manager's hooks.
    virtual void init_npc(xEntAsset*) {}
    // Physics (physics bit 2) and the move (bit 1) for dt on the current scene.
    virtual void update_npc(float dt);
    // Puts the bound on the model (see change_bounds), then refreshes its quick-cull data and
    // the entity's grid cell.
    virtual void update_bounds();
    virtual void setup() {}
    virtual void scene_setup() {}
    virtual void render_extra() {}
    virtual int32_t system_event(xBase*, xBase*, uint32_t, const float*, xParamWidget, uint32_t) {
        return 1;
    }
    // Plays the group attached to the enemy (flags 2). A group of more than one variant plays
    // base + the enemy's variant, picked once for the object's life as
    // (count * (random & 0xFFFF)) >> 16; a group of 0 or 1 plays its base id and draws no
    // random number. The sound's handle, -1 when none started.
    virtual iSndHandle play_sound(const zAnimFxSoundGroup* group);
    virtual void destroy() {}
    virtual xAnimTable* CreateAnimTable(xAnimTable*) { return nullptr; }
    // The bound from the model: with `box`, an oriented box (type 4) of the model's box scaled
    // by `scale` about its centre and moved by `offset`; else a sphere (type 1) of the model's
    // sphere, radius times `scale`, its centre raised by the radius and moved by `offset`
    // along the model's axes (x right, y up, z at).
    virtual void change_bounds(float scale, xVec3 offset, bool box);

    // Named values of the parameter lists, the override list before the model's. The text
    // form stores the text or `def` and says whether a list had the name. The flag form is
    // true for a text reading "true" in any case or whose leading integer is not 0.
    bool get_parameter(const char* name, const char** out, const char* def) const;
    bool get_parameter(const char* name, bool* out, bool def) const;

    int16_t boundBone = -1; // -1: the bound follows the model's origin
    uint16_t soundVariant = SOUND_VARIANT_NONE;
    uint16_t modelParamCount = 0;
    uint16_t overrideParamCount = 0;
    xModelAssetParam* modelParams = nullptr;
    xModelAssetParam* overrideParams = nullptr;
    const void* paramSource = nullptr;
    const void* modelInfo = nullptr; // the enemy's "MINF" asset
    const void* dynAsset = nullptr;  // the enemy's "DYNA" record
    uint32_t dynAssetSize = 0;
    float shadowStrength = 0.0f;
    float shadowValue2 = 0.0f;
    xVec3 boundOffset{};
    void (*setupCB)(xEnt*) = nullptr;
    void (*resetCB)(xEnt*) = nullptr;
    // The enemy type (en_npctyp) the factory made it as.
    int32_t typeId = 0;
    // The factory item that owns the object; null for one made outside the factory.
    npcItem* item = nullptr;
};

// The enemy whose entity record this is.
inline base* baseFromEnt(xEnt* ent) {
    return static_cast<base*>(reinterpret_cast<zEnt*>(ent));
}

// The object as an enemy record: null unless its base type says enemy and the kind it was
// made by has an enemy's record.
base* enemyOf(xBase* object);

// The factory's creation function for class T: one item holding a new T of that type; null
// when memory runs out. The object is set up later by the manager (InitFromNPCMgr).
template <typename T> struct npcHold : npcItem { T obj; };
template <typename T> xFactoryInst* create_npc(int32_t type, RyzMemGrow* grow, void*) {
    npcHold<T>* h = new (type, grow) npcHold<T>;
    if (h == nullptr)
        return nullptr;
    h->itemType = type;
    h->nextprod = nullptr;
    h->prevprod = nullptr;
    h->npc = &h->obj;
    h->obj.typeId = type;
    h->obj.item = h;
    return h;
}
// The factory's destruction function: runs the object's destructor (its memory goes with its
// level).
void destroy_npc(xFactoryInst* item);

} // namespace zNPC

// Clamps v to [lo, hi]: lo when v <= lo, else hi when v >= hi, else v.
float range_limit(float v, float lo, float hi);
