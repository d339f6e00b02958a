/*
 * Files opaque pointers into the flat cell array of a partition. partitionBox clears the record
 * and, when the counts and byte size allow, takes a zeroed cell array from the active heap.
 * indexOf turns a position into a flat index or -1, and spaceOf turns any index back into a list,
 * sending -1 and out-of-range values to the outside list. Insert and Update append links at the
 * tail of that list.
 */
#include "core/collision/xPartition.h"

#include "core/collision/xBound.h"
#include "core/env/xEnv.h"
#include "core/mem/xMemMgr.h"
#include "core/volume/xVolume.h"
#include "host/gfx/hostRpWorld.h"

#include <cmath>
#include <cstring>

namespace {

void partitionBox(_tagPartition* p, const xVec3& min, const xVec3& max, int nx, int ny, int nz) {
    // Clearing first means every early return below leaves no cells, zero counts and an empty
    // outside list, with only min and max recorded.
    std::memset(p, 0, sizeof(*p));
    p->min = min;
    p->max = max;
    if (nx < 1 || ny < 1 || nz < 1)
        return;
    // Sizes are taken in 64 bits so a huge request is refused rather than wrapped: 2000 cells per
    // axis is 8e9 cells, beyond the 32-bit allocation size.
    const uint64_t count = uint64_t(nx) * uint64_t(ny) * uint64_t(nz);
    const uint64_t bytes = count * sizeof(_tagPartSpace);
    if (bytes > UINT32_MAX)
        return;
    void* cells = xMemAlloc(gActiveHeap, uint32_t(bytes), 0);
    if (cells == nullptr)
        return;
    std::memset(cells, 0, size_t(bytes));
    p->cells = static_cast<_tagPartSpace*>(cells);
    p->total_x = nx;
    p->total_y = ny;
    p->total_z = nz;
    p->space = {(max.x - min.x) / float(nx), (max.y - min.y) / float(ny),
                (max.z - min.z) / float(nz)};
}

// The cell along one axis of a coordinate known to lie in [lo, hi]: the upper end belongs
// to the last cell, and a box of no extent (or one too large to measure) has only the first.
int32_t axisCell(float v, float lo, float space, int32_t total) {
    const float k = (v - lo) / space;
    // A box with no extent on this axis gives 0 / 0, a NaN that fails the first test, so the
    // coordinate lands in cell 0.
    if (!(k >= 0.0f) || !std::isfinite(k))
        return 0;
    // With lo 0, space 10 and total 4, v 40 gives k 4 and so the last cell, 3; v 25 gives cell 2.
    if (k >= float(total))
        return total - 1;
    return int32_t(k);
}

int indexOf(const _tagPartition* p, const xVec3* pos) {
    if (p->cells == nullptr)
        return -1;
    // Written negated so that a NaN coordinate, which fails every comparison, files on the outside
    // list.
    if (!(p->min.x <= pos->x && pos->x <= p->max.x && p->min.y <= pos->y && pos->y <= p->max.y &&
          p->min.z <= pos->z && pos->z <= p->max.z))
        return -1;
    const int32_t ix = axisCell(pos->x, p->min.x, p->space.x, p->total_x);
    const int32_t iy = axisCell(pos->y, p->min.y, p->space.y, p->total_y);
    const int32_t iz = axisCell(pos->z, p->min.z, p->space.z, p->total_z);
    // With totals 4, 2 and 3, cell (1, 1, 2) is 1 * 12 + 2 * 4 + 1 = 21.
    return iy * p->total_x * p->total_z + iz * p->total_x + ix;
}

_tagPartSpace* spaceOf(_tagPartition* p, int index) {
    const int64_t count = int64_t(p->total_x) * p->total_y * p->total_z;
    // Any index not in the array, -1 included, falls to the outside list.
    if (index < 0 || p->cells == nullptr || index >= count)
        return &p->global;
    return &p->cells[index];
}

void append(_tagPartSpace* s, _tagPartLink* link) {
    _tagPartLink* last = &s->head;
    while (last->next != nullptr)
        last = last->next;
    link->next = nullptr;
    last->next = link;
    s->total++;
}

} // namespace

void xPartitionWorld(_tagPartition* p, xEnv* env, int nx, int ny, int nz) {
    const RpWorld* world = env != nullptr && env->geom != nullptr ? env->geom->world : nullptr;
    if (world == nullptr) {
        partitionBox(p, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0, 0, 0);
        return;
    }
    const RwBBox& b = world->boundingBox;
    partitionBox(p, {b.inf.x, b.inf.y, b.inf.z}, {b.sup.x, b.sup.y, b.sup.z}, nx, ny, nz);
}

void xPartitionVolume(_tagPartition* p, xVolume* v, int nx, int ny, int nz) {
    const xBound bound = v->GetBound();
    xBox box = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    xBoundGetBox(box, bound);
    partitionBox(p, box.lower, box.upper, nx, ny, nz);
}

int xPartitionInsert(_tagPartition* p, void* data, xVec3* pos) {
    const int index = indexOf(p, pos);
    _tagPartLink* link =
        static_cast<_tagPartLink*>(xMemAlloc(gActiveHeap, sizeof(_tagPartLink), 0));
    if (link == nullptr)
        return index;
    link->data = data;
    append(spaceOf(p, index), link);
    return index;
}

int xPartitionUpdate(_tagPartition* p, void* data, int oldIndex, xVec3* pos) {
    const int index = indexOf(p, pos);
    if (index == oldIndex)
        return index;
    _tagPartSpace* from = spaceOf(p, oldIndex);
    // Starting at the head link lets the first entry be unlinked like any other. Only the first
    // link holding data moves; when none does, nothing is filed and the new index is still
    // returned.
    for (_tagPartLink* prev = &from->head; prev->next != nullptr; prev = prev->next) {
        _tagPartLink* link = prev->next;
        if (link->data != data)
            continue;
        prev->next = link->next;
        from->total--;
        append(spaceOf(p, index), link);
        break;
    }
    return index;
}
