// The base record of every scene object, its asset header, and the event links that wire
// objects together in the data.
#pragma once

#include "core/util/xAssetView.h"
#include "core/util/xEndian.h"

#include <cstdint>

struct xBase;
struct xBaseKind;
class xSerial;

// Base types: the one-byte type every scene object reports (0 to 140), taken from its asset.
// The scene counts objects by it and the update list is chosen by it; how an object's record
// is read is decided by its kind (xBase::kind), never by this byte.
enum : uint8_t {
    BT_TRIGGER = 1,
    BT_PLAYER = 3,
    BT_PICKUP = 4,
    BT_ENV = 5,
    BT_PLATFORM = 6,
    BT_CAMERA_MARKER = 7,
    BT_SIMPLE_OBJECT = 11,
    BT_MOVE_POINT = 13,
    BT_TIMER = 14,
    BT_PORTAL = 16,
    BT_GROUP = 17,
    BT_PENDULUM = 18,
    BT_COUNTER = 22,
    BT_HANGER = 23,
    BT_BUTTON = 24,
    BT_SURFACE = 26,
    BT_VOLUME = 29,
    BT_DISPATCHER = 30,
    BT_CONDITIONAL = 31,
    BT_VISITED_MARKER = 32,
    BT_LOB_MASTER = 35,
    BT_FOG = 36,
    BT_LIGHT = 37,
    BT_PARTICLE_EMITTER = 38,
    BT_PARTICLE_SYSTEM = 39,
    BT_GENERATOR = 41,
    BT_SCRIPT = 42,
    BT_ENEMY = 43,
    BT_BOULDER = 47,
    BT_TELEPORT_BOX = 49,
    BT_BUS_STOP = 50,
    BT_TASK_BOX = 53,
    BT_DISCO_FLOOR = 56,
    BT_TAXI = 57,
    BT_FLY_THROUGH = 62,
    BT_TRACK = 63,
    BT_CAMERA_TWEAK = 69,
    BT_FLAME_EMITTER = 78,
    BT_VENT = 107,
    BT_RACE_TIMER = 109,
    BT_RING_CONTROL = 113,
    BT_SPOTLIGHT = 120,
    BT_FUNCTION_GENERATOR = 134,
};

// The first 8 bytes of every object asset (big-endian, used in place).
struct xBaseAsset {
    be<uint32_t> id;
    uint8_t baseType;
    uint8_t linkCount;
    be<uint16_t> baseFlags;
};
static_assert(sizeof(xBaseAsset) == 8);

// One event link (big-endian, used in place). When the owner receives `srcEvent`, the
// object `dstAssetID` receives `dstEvent` with the four parameters and the widget.
struct xLinkAsset {
    be<uint16_t> srcEvent;
    be<uint16_t> dstEvent;
    be<uint32_t> dstAssetID;
    be<float> param[4];
    // Id of an object or asset passed along with the event; 0 = none.
    be<uint32_t> paramWidgetAssetID;
    // When not 0, the link fires only for events sent by the object with this id.
    be<uint32_t> chkAssetID;
};
static_assert(sizeof(xLinkAsset) == 32);

// What a link passes along with its event: the scene object with the widget id or, when no
// object has that id, the raw data of the asset. Asset bytes are file data, not an object:
// keeping them apart here means nobody can call through them or read object fields there.
struct xParamWidget {
    xBase* object;         // the scene object, or null
    const void* assetData; // the asset's data when no object has the id, or null
    uint32_t assetSize;    // bytes at assetData

    static xParamWidget none() { return {nullptr, nullptr, 0}; }
    static xParamWidget fromObject(xBase* o) { return {o, nullptr, 0}; }
    static xParamWidget fromAsset(const void* data, uint32_t size) { return {nullptr, data, size}; }
};

// An object kind's event handler. `from` may be null, `param` is four floats or null. The
// result is not used.
typedef int32_t (*xBaseEventCB)(xBase* from, xBase* to, uint32_t event, const float* param,
                                xParamWidget widget, uint32_t widgetID);

// Base flags owned by this module; other bits belong to the modules that use them.
enum : uint16_t {
    XBASE_ENABLED = 0x1,
    XBASE_INITED = 0x4,    // set by xBaseInit and xBaseReset
    XBASE_KEEP = 0x10,     // survives xBaseReset (entities: receives shadows)
    XBASE_IS_ENTITY = 0x20 // set by the entity code only, never taken from data
};

struct xBase {
    uint32_t id;
    uint8_t baseType;
    uint8_t linkCount;
    uint16_t baseFlags;
    // The object's links inside its asset; null when it has none.
    const xLinkAsset* link;
    // Null when the kind takes no events.
    xBaseEventCB eventFunc;
    // The row the scene created the object by (core/base/xBaseKind.h): it alone decides how
    // the record is read. Set once at creation; base-type bytes from data never change it.
    const xBaseKind* kind;
};

inline bool xBaseIsEnabled(const xBase* b) {
    return (b->baseFlags & XBASE_ENABLED) != 0;
}
inline void xBaseEnable(xBase* b) {
    b->baseFlags |= XBASE_ENABLED;
}
inline void xBaseDisable(xBase* b) {
    b->baseFlags &= static_cast<uint16_t>(~XBASE_ENABLED);
}
inline bool xBaseIsEntity(const xBase* b) {
    return (b->baseFlags & XBASE_IS_ENTITY) != 0;
}

// Copies id, base type, link count and flags from the asset, clears the links and marks the
// object initialised. The kind's own init then sets the callback and the links.
void xBaseInit(xBase* b, const xBaseAsset* asset);
void xBaseSetup(xBase* b);
// Restores the flags from the asset, keeping the bits that survive a reset.
void xBaseReset(xBase* b, const xBaseAsset* asset);
// Saved state of the base: the enabled flag, one bit.
void xBaseSave(xBase* b, xSerial* s);
void xBaseLoad(xBase* b, xSerial* s);

// Points the links at `offset` bytes into the asset, where the kind's own record ends. The
// link count comes from the file: when that many links do not fit in the asset, the object
// gets none and false is returned.
bool xBaseSetLinks(xBase* b, xAssetView asset, uint32_t offset);
