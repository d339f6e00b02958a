// The arena an enemy fights in: a circle around a move point whose record gives it a radius
// of at least 1.0, chosen from the enemy's path.
#pragma once

#include "core/math/xVec3.h"

#include <cstdint>

class zNMECommon;
struct zMovePoint;

enum : uint32_t { NME_ARENA_FROMNEXT = 0x4 };

struct zNMEArena {
    uint32_t flags = 0; // NME_ARENA_FROMNEXT: chosen from the path's next point
    xVec3 centre = {};
    float radius = -1.0f; // -1: none
    zMovePoint* point = nullptr;
    zMovePoint* next = nullptr;    // the path's next point when chosen
    zMovePoint* current = nullptr; // the path's current point when chosen

    // The arena from the path's current point (fromNext 0) or next point: the point itself
    // when it is an arena point, else its best neighbour; from the next point falls back to
    // the current one. 1 when the radius chosen is above 0.
    int32_t Cycle(zNMECommon* npc, int32_t fromNext);
    // A neighbour of `from` that is an arena point within 5.0 of it in height whose circle
    // holds it: the first that does, replaced by later larger ones until one is not larger.
    zMovePoint* NextBestNav(zNMECommon* npc, zMovePoint* from);
};
