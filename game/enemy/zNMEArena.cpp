/*
 * Finds an enemy's arena from the move points of its nav net. Cycle clears the arena and records
 * the path's current and next points. It then takes either the point itself, when its arena radius
 * exceeds 1.0, or a neighbour chosen by NextBestNav. The result counts only while the radius stays
 * above 0.
 */
#include "game/enemy/zNMEArena.h"

#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMENavNet.h"
#include "game/entity/zMovePoint.h"

#include <cmath>

namespace {

constexpr float kArenaMin = 1.0f;
constexpr float kHeightRange = 5.0f;

} // namespace

zMovePoint* zNMEArena::NextBestNav(zNMECommon*, zMovePoint* from) {
    if (from == nullptr || from->nodes == nullptr)
        return nullptr;
    zMovePoint* kept = nullptr;
    float keptRadius = 0.0f;
    for (uint32_t i = 0; i < from->numNodes; i++) {
        auto* p = static_cast<zMovePoint*>(from->nodes[i]);
        if (p == nullptr)
            continue;
        const float r = zMovePointArenaRadius(p);
        // Written as a negated test so that a NaN radius is dropped too. A neighbour of exactly
        // 1.0 passes here, while Cycle takes a point itself only when its radius is above 1.0.
        if (!(r >= kArenaMin))
            continue;
        const xVec3 d = p->pos - from->pos;
        if (std::fabs(d.y) > kHeightRange || d.x * d.x + d.z * d.z > r * r)
            continue;
        if (kept == nullptr) {
            kept = p;
            keptRadius = r;
        } else if (r > keptRadius) {
            kept = p;
            keptRadius = r;
        } else {
            // Returns at once the first later neighbour that is no larger than the kept one. For
            // example, radii 2, 4, 3 in order give the 3-point, not the 4-point.
            return p;
        }
    }
    return kept;
}

int32_t zNMEArena::Cycle(zNMECommon* npc, int32_t fromNext) {
    centre = {0.0f, 0.0f, 0.0f};
    radius = -1.0f;
    flags = 0;
    point = nullptr;
    const zNMENavNet* nav =
        npc != nullptr ? static_cast<const zNMENavNet*>(npc->Gimme_NavNet()) : nullptr;
    next = nav != nullptr ? nav->next : nullptr;
    current = nav != nullptr ? nav->current : nullptr;

    auto choose = [this](zMovePoint* p) {
        point = p;
        centre = p->pos;
        radius = zMovePointArenaRadius(p);
    };
    auto from = [&](zMovePoint* p) {
        if (p == nullptr)
            return;
        if (zMovePointArenaRadius(p) > kArenaMin)
            choose(p);
        else if (zMovePoint* best = NextBestNav(npc, p))
            choose(best);
    };
    if (fromNext == 0) {
        from(current);
    } else {
        from(next);
        // A next point that yields no arena leaves the radius at -1, so the current point is
        // tried. The FROMNEXT flag is set either way.
        if (!(radius > 0.0f))
            from(current);
        flags |= NME_ARENA_FROMNEXT;
    }
    return radius > 0.0f ? 1 : 0;
}
