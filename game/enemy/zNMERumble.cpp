/*
 * Finds each enemy type's death rumble once per scene and serves it by type. Post-init hashes each
 * row's name and keeps the scene object bearing it only when its kind is one of three rumble
 * kinds. Lookups then read the cached pointer, falling back to the first row's.
 */
#include "game/enemy/zNMERumble.h"

#include "core/base/xBase.h"
#include "core/base/xBaseKind.h"
#include "core/pad/xRumble.h"
#include "core/str/xString.h"
#include "game/scene/zScene.h"

zNMERumbleRow sNMERumble[NME_RUMBLE_ROWS] = {
    {46, "RUMBLE_NME_DEATH", nullptr},          {48, "RUMBLE_TIKI_DEATH", nullptr},
    {49, "RUMBLE_TIKI_DEATH", nullptr},         {50, "RUMBLE_TIKI_DEATH", nullptr},
    {52, "RUMBLE_TIKI_DEATH", nullptr},         {51, "RUMBLE_THUNDER_TIKI_DEATH", nullptr},
};

namespace {

// A null object is never a rumble; any other kind is refused.
bool isRumble(const xBase* obj) {
    return obj != nullptr &&
           (obj->kind == &xRumbleEffectKind || obj->kind == &xRumbleSphericalEmitterKind ||
            obj->kind == &xRumbleBoxEmitterKind);
}

} // namespace

void zNMERumbleScenePostInit() {
    for (zNMERumbleRow& r : sNMERumble) {
        // Cleared first so a row whose name is empty or absent from this scene keeps no object
        // from an earlier one.
        r.object = nullptr;
        if (r.name == nullptr || r.name[0] == '\0')
            continue;
        xBase* obj = zSceneFindObject(xStrHash(r.name));
        // The name is data: whatever object bears it must be one of the rumble kinds.
        r.object = isRumble(obj) ? obj : nullptr;
    }
}

xBase* zNMERumbleFind(int32_t type) {
    for (const zNMERumbleRow& r : sNMERumble)
        if (r.type == type && r.object != nullptr)
            return r.object;
    return sNMERumble[0].object;
}
