/*
 * Keeps a fixed-size registry of goo entities in the active heap, filled from index 0 by zGooAdd
 * and searched linearly. Each collision pass is bracketed by zGooCollsBegin, which sinks every
 * entity by its depth (0 while the player is held by a frozen goo instance), and zGooCollsEnd,
 * which raises it by the same depth_cur, so the two must come in pairs. zGooIs answers for one
 * entity and refreshes its depth_cur.
 */
#include "game/zGoo.h"

#include "core/entity/xEnt.h"
#include "game/event/zEvent.h"
#include "core/math/xMath3.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "game/fx/zFX.h"
#include "game/zGlobals.h"

#include <cstring>

namespace {

// The event zGooStopTide sends to each goo entity.
constexpr uint32_t EVENT_PLATFORM_PAUSE = 550;

// Entries 0 to zgoo_nused-1 are valid; zgoo_ngps is the capacity.
zGooParams* zgoo_gps = nullptr;
int32_t zgoo_ngps = 0;
int32_t zgoo_nused = 0;

// Null when the entity was never registered.
zGooParams* find(const xEnt* ent) {
    for (int32_t i = 0; i < zgoo_nused; i++)
        if (zgoo_gps[i].goo_ent == ent)
            return &zgoo_gps[i];
    return nullptr;
}

// True when a frozen goo effect instance on the entity's model holds the player inside its
// solid region.
bool frozenHere(const xEnt* ent) {
    // Without a model atomic no goo instance can match, so the goo never freezes.
    const RpAtomic* atomic = (ent->model != nullptr) ? ent->model->Atomic : nullptr;
    if (atomic == nullptr)
        return false;
    const zFXGooInstance* inst = nullptr;
    // Only the first in-use instance bound to this atomic is considered.
    for (const zFXGooInstance& g : zFXGooInstances) {
        if (g.state != ZFX_GOO_FREE && g.atomic == atomic) {
            inst = &g;
            break;
        }
    }
    // Besides being in use, the instance needs a nonzero state to count as frozen.
    if (inst == nullptr || inst->state == 0)
        return false;
    const xEnt* player = globals.player.ent;
    if (player == nullptr || player->model == nullptr || player->model->Mat == nullptr)
        return false;
    const xVec3& p = player->model->Mat[0].pos;
    const float dx = p.x - inst->center.x;
    const float dy = p.y - inst->center.y;
    const float dz = p.z - inst->center.z;
    // max is compared with the squared distance: with max 25 a player offset by (3, 4, 0) gives 25
    // and is held.
    return dx * dx + dy * dy + dz * dz <= inst->max;
}

void translateY(xEnt* ent, float dy) {
    // An entity without a translate function is neither lowered nor raised.
    if (ent->translate == nullptr)
        return;
    xVec3 delta{0.0f, dy, 0.0f};
    ent->translate(ent, &delta, nullptr);
}

} // namespace

// Cleared first, so a zero count or failed allocation leaves an empty registry on which zGooAdd
// returns 0.
void zGooInit(int32_t count) {
    zgoo_gps = nullptr;
    zgoo_ngps = 0;
    zgoo_nused = 0;
    if (count <= 0)
        return;
    const uint32_t bytes = sizeof(zGooParams) * static_cast<uint32_t>(count);
    zgoo_gps = static_cast<zGooParams*>(xMemAlloc(gActiveHeap, bytes, 0));
    if (zgoo_gps == nullptr)
        return;
    // Zeroed so unused entries hold a null entity.
    std::memset(zgoo_gps, 0, bytes);
    zgoo_ngps = count;
}

void zGooExit() {
    // Only the pointer is dropped; nothing is freed here.
    zgoo_gps = nullptr;
    zgoo_ngps = 0;
    zgoo_nused = 0;
}

int32_t zGooAdd(xEnt* ent, float depth, int32_t freezeGroup) {
    // A duplicate keeps its first depth and does not enable the effect again.
    if (find(ent) != nullptr)
        return 1;
    if (zgoo_nused >= zgoo_ngps)
        return 0;
    zgoo_gps[zgoo_nused++] = {depth, depth, ent};
    // Registration stands even when there is no atomic to enable the effect on.
    if (ent->model != nullptr && ent->model->Atomic != nullptr)
        zFXGooEnable(ent->model, freezeGroup);
    return 1;
}

int32_t zGooIs(xEnt* ent, float& depth, uint32_t) {
    zGooParams* gp = find(ent);
    if (gp == nullptr)
        return 0;
    // Recomputed on every call, so an earlier frozen result does not linger.
    gp->depth_cur = gp->depth;
    depth = gp->depth;
    if (frozenHere(ent)) {
        depth = 0.0f;
        gp->depth_cur = 0.0f;
        return 0;
    }
    return 1;
}

void zGooCollsBegin() {
    for (int32_t i = 0; i < zgoo_nused; i++) {
        zGooParams& gp = zgoo_gps[i];
        // With depth 2 and no freeze the entity moves down 2 here and up 2 in zGooCollsEnd.
        gp.depth_cur = frozenHere(gp.goo_ent) ? 0.0f : gp.depth;
        translateY(gp.goo_ent, -gp.depth_cur);
    }
}

void zGooCollsEnd() {
    for (int32_t i = 0; i < zgoo_nused; i++)
        translateY(zgoo_gps[i].goo_ent, zgoo_gps[i].depth_cur);
}

void zGooStopTide() {
    const float param[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Sent from no sender, with zero parameters, to entities that are enabled.
    for (int32_t i = 0; i < zgoo_nused; i++)
        zEntEvent(nullptr, 0, &zgoo_gps[i].goo_ent->base, EVENT_PLATFORM_PAUSE, param,
                  xParamWidget::none(), 0, FORCE_EVENT_IF_ENABLED);
}

int32_t zGooCount() {
    return zgoo_nused;
}

xEnt* zGooEntity(int32_t index) {
    return index >= 0 && index < zgoo_nused ? zgoo_gps[index].goo_ent : nullptr;
}
