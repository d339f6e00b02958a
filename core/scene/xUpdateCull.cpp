/*
 * Decides which objects are active, spreading their tests over several updates. xUpdateCull_Init
 * keeps objects without flag 0x80 and builds one block. It holds the object slots, a pointer per
 * slot into the test entries, and the entries: one per group membership, contiguous per group,
 * then one per ungrouped object. A record per group follows. Entries of one object form a ring.
 * Active objects sit in slots below entActive and move by swapping. xUpdateCull_Update tests a
 * percentage of entries per call, round-robin from mgrCurr, and calls the activate or deactivate
 * callback when an object crosses that boundary.
 */
#include "core/scene/xUpdateCull.h"

#include "core/entity/xEnt.h"
#include "core/group/xGroup.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "host/gfx/hostRwEngine.h"

#include <bit>
#include <cstring>

namespace {

// Read by the distance test. While no camera is set, distances are measured from the origin.
const xMat4x3* sCamera;

// Objects with this base flag are left out of the manager and always pass the distance test.
constexpr uint16_t NEVER_CULLED = 0x80;

bool kept(void* object) {
    return object != nullptr && !(static_cast<xBase*>(object)->baseFlags & NEVER_CULLED);
}

int32_t slotOf(void* const* objects, uint32_t n, void* object) {
    for (uint32_t i = 0; i < n; i++)
        if (objects[i] == object)
            return static_cast<int32_t>(i);
    return -1;
}

// Writes the slot into every entry of the object's ring. An entry whose nextInGroup is null is a
// one-entry ring.
void setSlot(xUpdateCullEnt* e, uint16_t slot) {
    xUpdateCullEnt* cur = e;
    uint32_t guard = 0;
    do {
        cur->index = slot;
        cur = cur->nextInGroup;
    } while (cur != nullptr && cur != e && ++guard < 0x10000);
}

// Keeps ent and mgr parallel, and updates the slot index in every entry of both objects so later
// tests find them.
void swapSlots(xUpdateCullMgr* m, uint32_t a, uint32_t b) {
    if (a == b)
        return;
    void* o = m->ent[a];
    m->ent[a] = m->ent[b];
    m->ent[b] = o;
    xUpdateCullEnt* e = m->mgr[a];
    m->mgr[a] = m->mgr[b];
    m->mgr[b] = e;
    setSlot(m->mgr[a], static_cast<uint16_t>(a));
    setSlot(m->mgr[b], static_cast<uint16_t>(b));
}

// Active objects fill slots 0 to entActive - 1. For example, with entActive 5 and the object at
// slot 8, slots 8 and 5 swap, the callback runs, and entActive becomes 6.
void activate(xUpdateCullMgr* m, const xUpdateCullEnt* e) {
    if (e->index < m->entActive)
        return;
    const uint32_t slot = m->entActive;
    swapSlots(m, e->index, slot);
    if (m->activateCB != nullptr)
        m->activateCB(m->ent[slot]);
    m->entActive++;
}

void deactivate(xUpdateCullMgr* m, const xUpdateCullEnt* e) {
    if (e->index >= m->entActive)
        return;
    // The object swaps with the last active slot, which then falls outside the active range.
    const uint32_t slot = m->entActive - 1;
    swapSlots(m, e->index, slot);
    if (m->deactivateCB != nullptr)
        m->deactivateCB(m->ent[slot]);
    m->entActive--;
}

// Another entry of the object (through its ring) in a group that is still active.
bool activeElsewhere(const xUpdateCullMgr* m, const xUpdateCullEnt* e) {
    uint32_t guard = 0;
    for (const xUpdateCullEnt* o = e->nextInGroup; o != nullptr && o != e && ++guard < 0x10000;
         o = o->nextInGroup)
        if (o->groupIndex != XUPDATECULL_NO_GROUP && m->grpList[o->groupIndex].active)
            return true;
    return false;
}

} // namespace

xUpdateCullMgr* xUpdateCull_Init(void** objects, uint32_t objectCount, xGroup** groups,
                                 uint32_t groupCount) {
    // The kept objects, in order, in a work list of the rendering kit's heap.
    void** keptList =
        objectCount > 0 ? static_cast<void**>(RwMalloc(sizeof(void*) * objectCount, 0)) : nullptr;
    uint8_t* inGroup = objectCount > 0 ? static_cast<uint8_t*>(RwMalloc(objectCount, 0)) : nullptr;
    if (objectCount > 0 && (keptList == nullptr || inGroup == nullptr)) {
        RwFree(keptList);
        RwFree(inGroup);
        return nullptr;
    }
    uint32_t n = 0;
    for (uint32_t i = 0; i < objectCount; i++)
        if (kept(objects[i]))
            keptList[n++] = objects[i];
    // Only the first n flags are used, one per kept object.
    if (n > 0)
        std::memset(inGroup, 0, n);

    // Count entries and group records.
    uint32_t entries = 0, records = 0;
    for (uint32_t g = 0; g < groupCount; g++) {
        if (groups[g] == nullptr)
            continue;
        uint32_t found = 0;
        const uint32_t items = xGroupGetCount(groups[g]);
        for (uint32_t k = 0; k < items; k++) {
            // The object's slot among the kept objects; items that are not kept are ignored.
            const int32_t s = slotOf(keptList, n, xGroupGetItemPtr(groups[g], k));
            if (s >= 0) {
                found++;
                inGroup[s] = 1;
            }
        }
        entries += found;
        // A group with no kept items gets no record.
        records += found > 0 ? 1 : 0;
    }
    // Each kept object outside every group gets one entry of its own.
    for (uint32_t i = 0; i < n; i++)
        entries += inGroup[i] ? 0 : 1;

    // Slots and entry indices are 16-bit; a manager beyond that cannot be described.
    xUpdateCullMgr* m = nullptr;
    // Slots and entry indices must fit 16 bits, so both counts stay below 0xFFFF; otherwise the
    // result is null.
    if (n < 0xFFFF && entries < 0xFFFF) {
        const uint32_t bytes = sizeof(xUpdateCullMgr) + n * sizeof(void*) +
                               n * sizeof(xUpdateCullEnt*) + entries * sizeof(xUpdateCullEnt) +
                               records * sizeof(xUpdateCullGroup);
        // One block holds the manager, then ent, mgr, the entries and the group records, in that
        // order.
        m = static_cast<xUpdateCullMgr*>(xMemAlloc(gActiveHeap, bytes, 0));
    }
    if (m != nullptr) {
        uint8_t* p = reinterpret_cast<uint8_t*>(m + 1);
        m->ent = reinterpret_cast<void**>(p);
        p += n * sizeof(void*);
        m->mgr = reinterpret_cast<xUpdateCullEnt**>(p);
        p += n * sizeof(xUpdateCullEnt*);
        m->mgrList = reinterpret_cast<xUpdateCullEnt*>(p);
        p += entries * sizeof(xUpdateCullEnt);
        m->grpList = records > 0 ? reinterpret_cast<xUpdateCullGroup*>(p) : nullptr;
        m->entCount = n;
        // Every object starts active, and no activate callback is made here.
        m->entActive = n;
        m->mgrCount = entries;
        m->mgrCurr = 0;
        m->grpCount = records;
        for (uint32_t i = 0; i < n; i++) {
            m->ent[i] = keptList[i];
            m->mgr[i] = nullptr;
        }

        uint32_t e = 0;
        // The entries of one slot are linked into a ring, and mgr[slot] points at the latest. For
        // example, a first entry A has null next. A second entry B gives A→B→A, and a third C
        // gives A→B→C→A.
        auto addEntry = [&](uint32_t slot, uint16_t group) {
            xUpdateCullEnt* ent = &m->mgrList[e++];
            ent->index = static_cast<uint16_t>(slot);
            ent->groupIndex = group;
            ent->cb = xUpdateCull_AlwaysTrueCB;
            ent->cbdata = nullptr;
            ent->nextInGroup = nullptr;
            xUpdateCullEnt* prev = m->mgr[slot];
            if (prev != nullptr) {
                ent->nextInGroup = prev->nextInGroup != nullptr ? prev->nextInGroup : prev;
                prev->nextInGroup = ent;
            }
            m->mgr[slot] = ent;
        };
        uint16_t record = 0;
        for (uint32_t g = 0; g < groupCount; g++) {
            if (groups[g] == nullptr)
                continue;
            const uint32_t first = e;
            const uint32_t items = xGroupGetCount(groups[g]);
            for (uint32_t k = 0; k < items; k++) {
                const int32_t s = slotOf(keptList, n, xGroupGetItemPtr(groups[g], k));
                if (s >= 0)
                    addEntry(static_cast<uint32_t>(s), record);
            }
            // A group's entries occupy startIndex to endIndex inclusive.
            if (e > first) {
                xUpdateCullGroup& grp = m->grpList[record++];
                grp.active = 1;
                grp.startIndex = static_cast<uint16_t>(first);
                grp.endIndex = static_cast<uint16_t>(e - 1);
                grp.groupObject = groups[g];
            }
        }
        for (uint32_t i = 0; i < n; i++)
            if (!inGroup[i])
                addEntry(i, XUPDATECULL_NO_GROUP);
    }
    RwFree(keptList);
    RwFree(inGroup);
    return m;
}

void xUpdateCull_SetCB(xUpdateCullMgr* m, void* object, xUpdateCullTestCB cb, void* data) {
    if (m == nullptr)
        return;
    const int32_t slot = slotOf(m->ent, m->entCount, object);
    if (slot < 0)
        return;
    xUpdateCullEnt* first = m->mgr[slot];
    xUpdateCullEnt* e = first;
    uint32_t guard = 0;
    do {
        e->cb = cb;
        e->cbdata = data;
        e = e->nextInGroup;
    } while (e != nullptr && e != first && ++guard < 0x10000);
}

void xUpdateCull_Update(xUpdateCullMgr* m, uint32_t percent) {
    if (m == nullptr || m->mgrCount == 0)
        return;
    // For example, 200 entries at 10 percent test 20 per call; at least one is always tested.
    int64_t budget = static_cast<int64_t>(m->mgrCount) * percent / 100;
    if (budget < 1)
        budget = 1;
    while (budget > 0) {
        if (m->mgrCurr >= m->mgrCount)
            m->mgrCurr = 0;
        xUpdateCullEnt* e = &m->mgrList[m->mgrCurr];
        const uint32_t r = e->cb(m->ent[e->index], e->cbdata);
        if (e->groupIndex == XUPDATECULL_NO_GROUP) {
            if (r == 1)
                activate(m, e);
            else
                deactivate(m, e);
            budget--;
            m->mgrCurr++;
        } else {
            xUpdateCullGroup& g = m->grpList[e->groupIndex];
            // The first passing entry activates the whole group if needed, then skips the group's
            // remaining entries and charges them to the budget. For example, group 10 to 14
            // entered at 10 costs 5, and mgrCurr becomes 15.
            if (r == 1) {
                if (!g.active) {
                    g.active = 1;
                    for (uint32_t i = g.startIndex; i <= g.endIndex; i++)
                        activate(m, &m->mgrList[i]);
                }
                budget -= static_cast<int64_t>(g.endIndex) + 1 - m->mgrCurr;
                m->mgrCurr = g.endIndex + 1u;
            } else {
                // Reaching the group's last entry with a failure means no earlier entry of it
                // passed in this pass. The group goes inactive, but objects still in another
                // active group stay active.
                if (m->mgrCurr == g.endIndex && g.active) {
                    g.active = 0;
                    for (uint32_t i = g.startIndex; i <= g.endIndex; i++)
                        if (!activeElsewhere(m, &m->mgrList[i]))
                            deactivate(m, &m->mgrList[i]);
                }
                budget--;
                m->mgrCurr++;
            }
        }
        if (m->mgrCurr >= m->mgrCount)
            m->mgrCurr = 0;
    }
}

void xUpdateCull_Reset(xUpdateCullMgr* m) {
    if (m == nullptr)
        return;
    // Reactivates every inactive object in slot order; group records keep their flags.
    while (m->entActive < m->entCount) {
        if (m->activateCB != nullptr)
            m->activateCB(m->ent[m->entActive]);
        m->entActive++;
    }
}

uint32_t xUpdateCull_AlwaysTrueCB(void*, void*) {
    return 1;
}

void xUpdateCull_SetDistance(xUpdateCullMgr* m, void* object, float distance) {
    if (distance <= 0.0f) {
        xUpdateCull_SetCB(m, object, xUpdateCull_AlwaysTrueCB, nullptr);
        return;
    }
    // The test takes the squared distance as the bits of its data word.
    const uintptr_t bits = std::bit_cast<uint32_t>(distance * distance);
    xUpdateCull_SetCB(m, object, xUpdateCull_DistanceSquaredCB, reinterpret_cast<void*>(bits));
}

void xUpdateCull_SetCamera(const xMat4x3* camera) {
    sCamera = camera;
}

uint32_t xUpdateCull_DistanceSquaredCB(void* entity, void* data) {
    const xEnt* ent = static_cast<const xEnt*>(entity);
    if (ent->base.baseFlags & NEVER_CULLED)
        return 1;
    const float limit =
        std::bit_cast<float>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data)));
    // Without a model matrix, the entity counts as at distance 0 and passes whenever the limit is
    // positive.
    if (ent->model == nullptr || ent->model->Mat == nullptr)
        return 0.0f < limit ? 1 : 0;
    const xVec3 cam = sCamera != nullptr ? sCamera->pos : xVec3{0, 0, 0};
    // Measured from the position of the model's first matrix.
    const xVec3 d = ent->model->Mat[0].pos - cam;
    return xVec3Length2(&d) < limit ? 1 : 0;
}
