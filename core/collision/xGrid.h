// Entity grids: entities filed by the horizontal position of their bound's centre, so
// queries visit only the entities near a place. Each cell holds an intrusive list of the
// grid records embedded in the entities; entities too big for the cells hang on the grid's
// oversize list, which every query visits. While a walk is open the grid is locked and a
// removal only marks the entity; the last walk to close sweeps the marked ones out.
#pragma once

#include "core/collision/xBound.h"
#include "core/collision/xQuickCull.h"

#include <cstdint>

struct xEnt;
struct xGridBound;
struct xRay3;
struct xScene;

struct xGrid {
    uint8_t ingrid; // the grid's number
    uint16_t nx;
    uint16_t nz;
    float minx;
    float minz;
    float maxx;
    float maxz;
    float csizex;
    float csizez;
    float inv_csizex;
    float inv_csizez;
    float maxr;         // the largest extent that may still be filed in a cell
    xGridBound** cells; // nx * nz list heads, cell (x, z) at z * nx + x
    xGridBound* other;  // the oversize list
    int32_t iter_active;
};

// The membership record embedded in every entity.
struct xGridBound {
    xEnt* data; // the owning entity
    int16_t gx; // -1, -1 when not in a cell
    int16_t gz;
    // Written by the owner: 0 in a cell of its grid, 1 filed in the oversize grid, 2 on an
    // oversize list for good (xGridUpdate leaves it where it is).
    uint8_t oversize;
    // Removal asked for while the grid was being walked. A fresh entity's record holds the
    // marker 234 here; filing clears it.
    uint8_t deleted;
    xGrid* grid;
    xGridBound** head; // the list slot the record hangs in, null when not filed
    xGridBound* next;
};

// The state of one walk of one list.
struct xGridIterator {
    xGridBound** listhead;
    xGridBound* curcell;
    uint32_t delfound;
    xGrid* grid; // the grid locked by the walk
};

// The scene's four grids: ordinary entities, those too big for its cells, enemies, and
// grabbable objects. They stay empty (no cells) outside a scene.
extern xGrid colls_grid;
extern xGrid colls_oso_grid;
extern xGrid npcs_grid;
extern xGrid grabbable_grid;

// Covers the x/z extent of the box with nx * nz cells (at least 1 each), taken from the
// active level heap; a grid whose cells cannot be had keeps a null cell array and files
// everything on its oversize list.
void xGridInit(xGrid* g, const xBox* box, uint16_t nx, uint16_t nz, uint8_t ingrid);
// Unfiles every entity and empties the grid; the cell array stays with the level heap.
void xGridKill(xGrid* g);
// Files the entity by its bound's centre (the oversize list when too big). 0 when its
// bound type cannot be filed (none, cylinder) or it hangs in a locked grid.
uint32_t xGridAdd(xGrid* g, xEnt* ent);
// 1 when unfiled or not filed; 0 when its grid is locked: the record is only marked.
uint32_t xGridRemove(xGridBound* b);
// Moves the entity to the cell of its bound's current centre (not one marked oversize 2).
void xGridUpdate(xGrid* g, xEnt* ent);
bool xGridEntIsTooBig(xGrid* g, const xEnt* ent);
void xGridGetCell(xGrid* g, float x, float y, float z, int& gx, int& gz);

// Walks: the first entry not marked deleted, with the grid locked; null (and no lock) for
// a cell outside the grid, an empty list or one whose entries are all marked.
xGridBound* xGridIterFirstCell(xGrid* g, int x, int z, xGridIterator& it);
xGridBound* xGridIterFirstCell(xGridBound** list, xGridIterator& it);
// The following unmarked entry; closes the walk and returns null at the end of the list.
xGridBound* xGridIterNextCell(xGridIterator& it);
// Ends a walk. When no walk of the grid stays open and this one passed (or was left on) a
// marked entry, the marked entries of the walked list are unfiled.
void xGridIterClose(xGridIterator& it);

// The cell range a bound reaches, widened by a quarter cell on x and z; empty when
// minx > maxx.
void xGridCheckBoundSetup(xBox& box, int& minx, int& minz, int& maxx, int& maxz, xGrid& g,
                          const xBound& b);
// Calls cb(entity) for every entity near the point whose code overlaps q: its cell, the
// three neighbours of its quadrant, then the oversize list. A return of 0 ends the search.
void xGridCheckPosition(xGrid* g, xVec3* p, xQCData* q, int (*cb)(xEnt*, void*), void* data);

// The owning entity of a grid record.
inline xEnt* xGridBoundEnt(xGridBound* b) {
    return b->data;
}
// The quick-cull code of a filed entity's bound.
const xQCData& xGridBoundCode(const xGridBound* b);

// Walks one list with `cb` (bool(xEnt*)) for entries whose code overlaps q; false when cb
// stopped the walk.
template <class CB>
bool xGridWalkList(xGridBound* first, xGridIterator& it, const xQCData& q, CB& cb) {
    for (xGridBound* b = first; b != nullptr; b = xGridIterNextCell(it)) {
        if (!xQuickCullIsects(&q, &xGridBoundCode(b)))
            continue;
        if (!cb(xGridBoundEnt(b))) {
            xGridIterClose(it);
            return false;
        }
    }
    return true;
}

// Calls cb(entity) (returning bool; false stops) for every filed entity whose code overlaps
// q: first the oversize list, then the cells the bound covers, x outer and z inner.
template <class CB> void xGridCheckBound(xGrid& g, const xBound& b, const xQCData& q, CB& cb) {
    xBox box;
    int minx, minz, maxx, maxz;
    xGridCheckBoundSetup(box, minx, minz, maxx, maxz, g, b);
    xGridIterator it;
    if (!xGridWalkList(xGridIterFirstCell(&g.other, it), it, q, cb))
        return;
    for (int x = minx; x <= maxx; x++)
        for (int z = minz; z <= maxz; z++)
            if (!xGridWalkList(xGridIterFirstCell(&g, x, z, it), it, q, cb))
                return;
}

// The walk along a ray, xRayHitsGrid, is in xCollide with the scene's ray queries.
