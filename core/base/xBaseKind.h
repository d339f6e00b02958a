// Object kinds: one row per kind of scene object, saying what its record is and which
// functions the scene's passes call for it.
//
// Every scene object points at the row it was created by (xBase::kind). The row decides the
// object's record layout for the object's whole life: set-up, reset, save, load and update
// all go through it, never through the base-type byte, which is data and may say anything
// (the byte still decides what the object reports, how it is counted and whether it is on the
// update list). A pass that must find the objects of one kind compares xBase::kind with the
// kind's row, never the base type.
//
// Adding a kind:
//   1. In the kind's own module (core/... or game/...; a core module never names a game one),
//      define its row in the module's .cpp:
//          const xBaseKind zThingKind = {
//              .name = "Thing", .baseType = BT_THING, .size = sizeof(zThing),
//              .linksAt = sizeof(zThingAsset), .flags = XKIND_ENTITY,
//              .init = xKindInit<zThingInit>,   // zThingInit(zThing*, xAssetView)
//              .setup = [](xBase* b, xScene* sc) { zThingSetup(xKindRecord<zThing>(b), sc); },
//              ...};
//      and declare it in the module's header (`extern const xBaseKind zThingKind;`).
//      Leave a function null where the kind has none. A dynamic ("DYNA") kind is named by its
//      type name (.name = "game_object:Thing"); one that is no more than its base and asset
//      yet derives its record from xDynObject and takes .init = xDynObjectInit, which finds
//      its links at .linksAt.
//   2. Add one line naming the row to the scene's creation tables (game/scene/
//      zSceneObjTypes.cpp): sInitTable for an asset type of its own, dynamic_types for a
//      "DYNA" type name.
// Nothing else changes: the passes find everything through the row. Asset bytes reach the
// kind as an xAssetView: read records with view.at<Record>(offset), never a bare pointer.
#pragma once

#include "core/util/xAssetView.h"

#include <cstdint>

struct xBase;
struct xScene;
class xSerial;

enum : uint32_t {
    XKIND_ENTITY = 0x1, // the record starts with an xEnt and joins the entity lists
    // The event callback hears Disable even though the event switches the object off (a
    // reference passes it on to its target as it passes Enable on).
    XKIND_HEARS_DISABLE = 0x2,
    // The record is an enemy's: it starts with the game's non-player-character base.
    XKIND_NPC = 0x4,
};

struct xBaseKind {
    const char* name = nullptr;
    // The base type the kind is counted and filed under.
    uint8_t baseType = 0;
    // Bytes of one object record.
    uint32_t size = 0;
    // Where the links sit in the kind's asset: the size of the asset record they follow
    // (0 when the kind has no links or finds them itself).
    uint32_t linksAt = 0;
    // The bytes of the kind's fixed asset record, for a kind whose links do not follow it
    // directly or that has none (0: `linksAt` says it, or only the header is known). The
    // scene refuses an asset whose table entry gives fewer bytes than its record.
    uint32_t assetSize = 0;
    uint32_t flags = 0;

    // Initialises one object record from its asset (the asset has at least its header); the
    // kind comes along so that shared initialisers can find the links.
    void (*init)(xBase* object, xAssetView asset, const xBaseKind& kind) = nullptr;
    // Scene set-up, once after every object exists.
    void (*setup)(xBase* object, xScene* sc) = nullptr;
    // Scene reset. Null: the object is sent the reset event.
    void (*reset)(xBase* object, xScene* sc) = nullptr;
    // Saved state; only objects whose flags ask for saving and whose kind has both.
    void (*save)(xBase* object, xSerial* s) = nullptr;
    void (*load)(xBase* object, xSerial* s) = nullptr;
    // The per-frame update, when the scene's update list holds the object.
    void (*update)(xBase* object, xScene* sc, float dt) = nullptr;
    // Whether the update also runs while the game is paused (null: never).
    bool (*updatesWhilePaused)(const xBase* object) = nullptr;
};

// The record of a kind at an object created by that kind's row.
template <typename T> T* xKindRecord(xBase* object) {
    return reinterpret_cast<T*>(object);
}

// A row's init from a kind's initialiser of the form init(Object*, xAssetView) or
// init(Object&, xAssetView).
namespace xkind_detail {
template <typename> struct initArgs;
template <typename O> struct initArgs<void (*)(O*, xAssetView)> {
    static void call(void (*f)(O*, xAssetView), xBase* b, xAssetView v) {
        f(reinterpret_cast<O*>(b), v);
    }
};
template <typename O> struct initArgs<void (*)(O&, xAssetView)> {
    static void call(void (*f)(O&, xAssetView), xBase* b, xAssetView v) {
        f(*reinterpret_cast<O*>(b), v);
    }
};
} // namespace xkind_detail

template <auto F> void xKindInit(xBase* object, xAssetView asset, const xBaseKind&) {
    xkind_detail::initArgs<decltype(F)>::call(F, object, asset);
}
