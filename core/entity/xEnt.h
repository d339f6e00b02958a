// The base entity: an object with a place in the world.
#pragma once

#include "core/base/xBase.h"
#include "core/math/xMath3.h"

#include <cstdint>

struct xModelInstance;
struct xScene;
struct xEnt;

// The entity part of every entity kind's asset (80 bytes, big-endian, used in place); the
// kind's own fields follow it, and the links follow the whole record.
struct xEntAsset : xBaseAsset {
    uint8_t flags;
    uint8_t subtype;
    uint8_t physFlags;
    uint8_t extraFlags;
    be<uint32_t> surfaceID;
    be<float> ang[3]; // Euler angles
    be<float> pos[3];
    be<float> scale[3];
    be<float> redMult;
    be<float> greenMult;
    be<float> blueMult;
    be<float> seeThru;
    be<uint32_t> unused;
    be<uint32_t> modelInfoID; // a model or model-information asset
    be<uint32_t> animListID;
};
static_assert(sizeof(xEntAsset) == 80);

// A rotation about an axis.
struct xRot {
    xVec3 axis;
    float angle;
};

// The motion frame of an entity that moves.
struct xEntFrame {
    xMat4x3 transform; // being built this frame
    xMat4x3 prevTransform;
    xVec3 prevVelocity;
    xRot prevRotation;
    xRot rotationDelta;
    xRot rotation;
    xVec3 velocityDelta;
    xVec3 velocity;
    uint32_t requestBits;
    xVec3 positionDelta;
};

typedef void (*xEntUpdateCallback)(xEnt* ent, xScene* sc, float dt);

// Only the record up to the motion frame is here yet, in its order; the rest (collision,
// grids, bound ...) comes with the entity module.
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
    void (*visUpdate)(xEnt* ent);
    xModelInstance* model;
    xModelInstance* collModel;
    xModelInstance* camCollModel;
    xEntUpdateCallback update;
    xEntUpdateCallback endUpdate;
    void (*boundUpdate)(xEnt* ent, xVec3* position);
    void (*move)(xEnt* ent, xScene* sc, float dt, xEntFrame* frame);
    void (*render)(xEnt* ent);
    // Null for entities that never move.
    xEntFrame* frame;
};

// An entity's record begins with its base, so a base flagged as an entity is read as one.
inline xEnt* xEntFromBase(xBase* b) {
    return reinterpret_cast<xEnt*>(b);
}
