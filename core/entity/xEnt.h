// The base entity: an object with a place in the world.
#pragma once

#include "core/base/xBase.h"

#include <cstdint>

struct xEntAsset;

// Only the head of the record is here yet: the fields up to the collision masks, in their
// order. The rest (models, slots, frame, bound ...) comes with the entity module.
struct xEnt {
    xBase base;
    xEntAsset* asset;
    uint16_t unused16;
    uint8_t flags;
    uint8_t miscFlags;
    uint8_t subtype;
    uint8_t physFlags;
    uint16_t extraFlags;
    // Bits 4-5: the event state that "Collision On/Off" events leave (1 on, 2 off); bits
    // 6-7: the render-cull result.
    uint8_t eventCullState;
    uint8_t riderCount;
    uint8_t effectCount;
    // 0 none, 1 trigger, 2 static, 4 dynamic, 8 NPC, 16 player.
    uint8_t collisionType;
    uint8_t collisionLevel;
    uint8_t collCheckMask;
    uint8_t collPenMask;
    // The entity this one rides or rests on, or null. (The fields between the masks and
    // this one come with the entity module.)
    xEnt* driver;
};

// Entity flag bits.
constexpr uint8_t XENT_VISIBLE = 0x01;

// Clears the visible bit.
inline void xEntHide(xEnt* ent) {
    ent->flags &= static_cast<uint8_t>(~XENT_VISIBLE);
}

// An entity's record begins with its base, so a base flagged as an entity is read as one.
inline xEnt* xEntFromBase(xBase* b) {
    return reinterpret_cast<xEnt*>(b);
}
