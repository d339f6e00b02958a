// Update culling: objects far from the camera are put to sleep, a slice at a time. The
// manager keeps its objects split into active slots [0, activeCount) and inactive ones,
// tests a share of its entries each frame and calls the activate or deactivate callback
// when an object changes side. Objects tied together through groups wake up together when
// any member passes and go to sleep together when none does.
#pragma once

#include <cstdint>

struct xGroup;
struct xMat4x3;

typedef uint32_t (*xUpdateCullTestCB)(void* object, void* data);

struct xUpdateCullEnt {
    uint16_t index;      // the object's slot
    uint16_t groupIndex; // 0xFFFF: in no group
    xUpdateCullTestCB cb;
    void* cbdata;
    // The other entries of the same object (one per group it is in) form a ring; a lone
    // entry links to nothing.
    xUpdateCullEnt* nextInGroup;
};

struct xUpdateCullGroup {
    uint32_t active;
    uint16_t startIndex; // first entry
    uint16_t endIndex;   // last entry
    xGroup* groupObject;
};

struct xUpdateCullMgr {
    uint32_t entCount;    // objects under the manager
    uint32_t entActive;   // objects in slots [0, entActive) are active
    void** ent;           // the objects (each an xBase), by slot
    xUpdateCullEnt** mgr; // per slot, the object's last entry
    uint32_t mgrCount;    // entries
    uint32_t mgrCurr;     // the next entry to test
    xUpdateCullEnt* mgrList;
    uint32_t grpCount;
    xUpdateCullGroup* grpList; // null when there are none
    void (*activateCB)(void* object);
    void (*deactivateCB)(void* object);
};

enum : uint16_t { XUPDATECULL_NO_GROUP = 0xFFFF };

// Builds a manager in one block of the active level heap over the objects, leaving out those
// with base flag 0x80 (never culled). Each group item that is a kept object gets an entry,
// group by group; kept objects in no group follow, one entry each. Every test starts as
// xUpdateCull_AlwaysTrueCB, every object active, no callbacks. Null when the level heap is
// full (the caller then runs unculled).
xUpdateCullMgr* xUpdateCull_Init(void** objects, uint32_t objectCount, xGroup** groups,
                                 uint32_t groupCount);
// Sets the test of every entry of that object; nothing for an object not under the manager.
void xUpdateCull_SetCB(xUpdateCullMgr* m, void* object, xUpdateCullTestCB cb, void* data);
// Tests entryCount * percent / 100 entries (at least 1) from the cursor on.
void xUpdateCull_Update(xUpdateCullMgr* m, uint32_t percent);
// Makes every object active again, in slot order; group flags stay as they are.
void xUpdateCull_Reset(xUpdateCullMgr* m);

uint32_t xUpdateCull_AlwaysTrueCB(void* object, void* data);
// True when the entity (base flag 0x80 passes always) has its model within the squared
// distance of the camera; the data word carries the squared distance as a float's bits.
uint32_t xUpdateCull_DistanceSquaredCB(void* entity, void* data);
// Sets the object's test from an update distance: within `distance` of the camera, or always
// where the distance is 0 or less.
void xUpdateCull_SetDistance(xUpdateCullMgr* m, void* object, float distance);
// The camera whose position the distance test measures from; the game installs it.
void xUpdateCull_SetCamera(const xMat4x3* camera);
