/*
 * Files entity bounds into a uniform x/z grid. Each cell is a singly linked list, and an extra
 * "other" list holds entities too wide for a cell or added to a grid with no cells. xGridAdd files
 * an entity, xGridUpdate refiles it when its centre changes cell, and xGridRemove takes it out.
 * While any iterator is open on a grid, iter_active is non-zero, so removals only mark entries as
 * deleted. The last iterator to close on a list that found marks unlinks them. Point and ray
 * queries walk only cells near the query and finish with the other list.
 */
#include "core/collision/xGrid.h"

#include "core/entity/xEnt.h"
#include "core/mem/xMemMgr.h"

#include <cmath>

xGrid colls_grid;
xGrid colls_oso_grid;
xGrid npcs_grid;
xGrid grabbable_grid;

namespace {

// Resets the entry to the unfiled state; a null head is how the other functions recognise it.
void unfile(xGridBound* b) {
    b->next = nullptr;
    b->head = nullptr;
    b->grid = nullptr;
    b->deleted = 0;
    b->gx = -1;
    b->gz = -1;
}

// Takes b out of the list it hangs in.
void unlink(xGridBound* b) {
    // head is the address of the list's head pointer, so the matching link can be rewritten in
    // place. Nothing happens if b is not found.
    for (xGridBound** p = b->head; p != nullptr && *p != nullptr; p = &(*p)->next) {
        if (*p == b) {
            *p = b->next;
            break;
        }
    }
}

// Pushes at the front and records the list head, which unlink needs later.
void push(xGridBound** list, xGridBound* b, xGrid* g) {
    b->head = list;
    b->next = *list;
    b->grid = g;
    b->deleted = 0;
    *list = b;
}

// Clamps to [0, n−1]. A NaN fails f≥0 and lands in 0. Example: min 0, inv 0.1, n=4: v=25 gives 2,
// v=100 gives 3, v=−5 gives 0.
int cellOf(float v, float min, float inv, uint16_t n) {
    float f = (v - min) * inv;
    const float top = static_cast<float>(n) - 1.0f;
    if (f > top)
        f = top;
    if (!(f >= 0.0f))
        f = 0.0f;
    return static_cast<int>(f);
}

} // namespace

const xQCData& xGridBoundCode(const xGridBound* b) {
    return b->data->bound.qcd;
}

// Zero cell counts become 1, and a near-zero extent gets an inverse of 1 so cellOf never divides
// by zero. Example: x 0..100 and z 0..50 with 10×5 cells gives 10-unit cells and maxr 2.5.
void xGridInit(xGrid* g, const xBox* box, uint16_t nx, uint16_t nz, uint8_t ingrid) {
    if (nx == 0)
        nx = 1;
    if (nz == 0)
        nz = 1;
    g->ingrid = ingrid;
    g->nx = nx;
    g->nz = nz;
    g->minx = box->lower.x;
    g->minz = box->lower.z;
    g->maxx = box->upper.x;
    g->maxz = box->upper.z;
    const float ex = g->maxx - g->minx;
    const float ez = g->maxz - g->minz;
    g->csizex = ex / nx;
    g->csizez = ez / nz;
    g->inv_csizex = std::fabs(ex) <= 0.001f ? 1.0f : nx / ex;
    g->inv_csizez = std::fabs(ez) <= 0.001f ? 1.0f : nz / ez;
    g->maxr = 0.25f * std::fmin(g->csizex, g->csizez);
    g->cells = static_cast<xGridBound**>(
        xMemAlloc(gActiveHeap, static_cast<uint32_t>(nx) * nz * sizeof(xGridBound*), 0));
    g->other = nullptr;
    g->iter_active = 0;
}

void xGridKill(xGrid* g) {
    const uint32_t n = g->cells != nullptr ? static_cast<uint32_t>(g->nx) * g->nz : 0;
    // The pass after the last cell, i == n, handles the other list.
    for (uint32_t i = 0; i <= n; i++) {
        xGridBound* b = i < n ? g->cells[i] : g->other;
        while (b != nullptr) {
            xGridBound* next = b->next;
            unfile(b);
            b->oversize = 0;
            b = next;
        }
    }
    g->cells = nullptr;
    g->other = nullptr;
    g->iter_active = 0;
}

void xGridGetCell(xGrid* g, float x, float, float z, int& gx, int& gz) {
    gx = cellOf(x, g->minx, g->inv_csizex, g->nx);
    gz = cellOf(z, g->minz, g->inv_csizez, g->nz);
}

// An entity is too big when its horizontal size reaches twice maxr. For a box that means an x/z
// diagonal ≥ 2·maxr, so 3×4 against maxr 2.5 is just too big. A sphere is compared by radius. An
// oriented box uses its scaled 3D diagonal, and one with no matrix counts as too big.
bool xGridEntIsTooBig(xGrid* g, const xEnt* ent) {
    const xBound& b = ent->bound;
    const float r = g->maxr;
    switch (b.type) {
    case XBOUND_TYPE_SPHERE:
        return b.sph.r >= r;
    case XBOUND_TYPE_BOX: {
        const float dx = b.box.box.upper.x - b.box.box.lower.x;
        const float dz = b.box.box.upper.z - b.box.box.lower.z;
        return dx * dx + dz * dz >= 4.0f * r * r;
    }
    case XBOUND_TYPE_OBB: {
        if (b.mat == nullptr)
            return true;
        const xVec3 d = b.box.box.upper - b.box.box.lower;
        const xMat4x3& m = *b.mat;
        const float s = d.x * d.x * xVec3Length2(&m.right) + d.y * d.y * xVec3Length2(&m.up) +
                        d.z * d.z * xVec3Length2(&m.at);
        return s >= 4.0f * r * r;
    }
    default:
        return false;
    }
}

// Returns 0 for other bound types, and for an entity already filed in a grid that is being walked.
// Otherwise any earlier filing is dropped before filing again.
uint32_t xGridAdd(xGrid* g, xEnt* ent) {
    const uint8_t type = ent->bound.type;
    if (type != XBOUND_TYPE_SPHERE && type != XBOUND_TYPE_BOX && type != XBOUND_TYPE_OBB)
        return 0;
    xGridBound* b = &ent->gridBound;
    if (b->head != nullptr) {
        if (b->grid != nullptr && b->grid->iter_active > 0)
            return 0;
        unlink(b);
        unfile(b);
    }
    if (xGridEntIsTooBig(g, ent) || g->cells == nullptr) {
        push(&g->other, b, g);
        return 1;
    }
    const xVec3& c = xBoundCenter(ent->bound);
    int gx, gz;
    xGridGetCell(g, c.x, c.y, c.z, gx, gz);
    // The cell is chosen from the bound's centre alone; the entity's width is allowed for by the
    // neighbouring cells that queries visit.
    push(&g->cells[gz * g->nx + gx], b, g);
    b->gx = static_cast<int16_t>(gx);
    b->gz = static_cast<int16_t>(gz);
    return 1;
}

// Returns 1 when the entry is out of every list. Returns 0 when it is only marked, because its
// grid is being walked.
uint32_t xGridRemove(xGridBound* b) {
    if (b->head == nullptr)
        return 1;
    if (b->grid != nullptr && b->grid->iter_active > 0) {
        b->deleted = 1;
        return 0;
    }
    unlink(b);
    unfile(b);
    return 1;
}

void xGridUpdate(xGrid* g, xEnt* ent) {
    xGridBound* b = &ent->gridBound;
    // Entries with oversize 2, and grids without cells, are never refiled.
    if (b->oversize == 2 || g->cells == nullptr)
        return;
    const xVec3& c = xBoundCenter(ent->bound);
    int gx, gz;
    xGridGetCell(g, c.x, c.y, c.z, gx, gz);
    if (gx == b->gx && gz == b->gz)
        return;
    unlink(b);
    // The deleted mark is kept across the move, because push clears it.
    const uint8_t deleted = b->deleted;
    push(&g->cells[gz * g->nx + gx], b, g);
    b->deleted = deleted;
    b->gx = static_cast<int16_t>(gx);
    b->gz = static_cast<int16_t>(gz);
}

// ---- Walks ------------------------------------------------------------------------------

static xGridBound* firstUnmarked(xGridBound* b, xGridIterator& it) {
    while (b != nullptr && b->deleted) {
        it.delfound = 1;
        b = b->next;
    }
    return b;
}

// Counts an open walk on the grid of the list's first entry. The count must be balanced by
// xGridIterClose, which runs on its own once the walk reaches the end. An empty list opens
// nothing.
xGridBound* xGridIterFirstCell(xGridBound** list, xGridIterator& it) {
    it = {};
    if (list == nullptr || *list == nullptr)
        return nullptr;
    it.listhead = list;
    it.grid = (*list)->grid;
    it.grid->iter_active++;
    it.curcell = firstUnmarked(*list, it);
    if (it.curcell == nullptr) {
        xGridIterClose(it);
        return nullptr;
    }
    return it.curcell;
}

xGridBound* xGridIterFirstCell(xGrid* g, int x, int z, xGridIterator& it) {
    // A cell outside the grid gives a cleared iterator, which close ignores.
    if (g->cells == nullptr || x < 0 || z < 0 || x >= g->nx || z >= g->nz) {
        it = {};
        return nullptr;
    }
    return xGridIterFirstCell(&g->cells[z * g->nx + x], it);
}

xGridBound* xGridIterNextCell(xGridIterator& it) {
    if (it.curcell == nullptr)
        return nullptr;
    // Leaving an entry that was removed while it was the current one counts as passing it.
    if (it.curcell->deleted)
        it.delfound = 1;
    it.curcell = firstUnmarked(it.curcell->next, it);
    if (it.curcell == nullptr)
        xGridIterClose(it);
    return it.curcell;
}

// Ends one walk. When it is the last open walk and marks were found, every marked entry in its
// list is unlinked and reset. Resetting the iterator makes a second close do nothing.
void xGridIterClose(xGridIterator& it) {
    if (it.listhead == nullptr)
        return;
    if (it.curcell != nullptr && it.curcell->deleted)
        it.delfound = 1;
    xGrid* g = it.grid;
    if (g != nullptr) {
        g->iter_active--;
        if (it.delfound && g->iter_active == 0) {
            xGridBound** p = it.listhead;
            while (*p != nullptr) {
                xGridBound* b = *p;
                if (b->deleted) {
                    *p = b->next;
                    unfile(b);
                } else {
                    p = &b->next;
                }
            }
        }
    }
    it = {};
}

void xGridCheckBoundSetup(xBox& box, int& minx, int& minz, int& maxx, int& maxz, xGrid& g,
                          const xBound& b) {
    // The bound's box is widened by a quarter cell on x and z, to reach entries whose width
    // extends past their own cell. If the z range is empty, minx is pushed past maxx so an x loop
    // does nothing.
    box = {};
    xBoundGetBox(box, b);
    const float qx = 0.25f * g.csizex;
    const float qz = 0.25f * g.csizez;
    box.lower.x -= qx;
    box.upper.x += qx;
    box.lower.z -= qz;
    box.upper.z += qz;
    minx = cellOf(box.lower.x, g.minx, g.inv_csizex, g.nx);
    maxx = cellOf(box.upper.x, g.minx, g.inv_csizex, g.nx);
    minz = cellOf(box.lower.z, g.minz, g.inv_csizez, g.nz);
    maxz = cellOf(box.upper.z, g.minz, g.inv_csizez, g.nz);
    if (minz > maxz)
        minx = maxx + 1;
}

static bool walkPosition(xGridBound* first, xGridIterator& it, xQCData* q, int (*cb)(xEnt*, void*),
                         void* data) {
    for (xGridBound* b = first; b != nullptr; b = xGridIterNextCell(it)) {
        if (!xQuickCullIsects(q, &xGridBoundCode(b)))
            continue;
        // A callback returning 0 stops the whole position search. The open walk is closed first so
        // iter_active stays balanced.
        if (cb(xGridBoundEnt(b), data) == 0) {
            xGridIterClose(it);
            return false;
        }
    }
    return true;
}

// Visits the point's own cell, then the three neighbours on the side of the cell's centre where
// the point lies, then the other list. Example: 10-unit cells from minx 0, p.x=13: gx=1 and the
// cell centre is 15, so the lower-x neighbours are chosen.
void xGridCheckPosition(xGrid* g, xVec3* p, xQCData* q, int (*cb)(xEnt*, void*), void* data) {
    static const int8_t kNeighbours[4][3][2] = {
        {{0, -1}, {-1, -1}, {-1, 0}}, // below x, below z
        {{-1, 0}, {-1, 1}, {0, 1}},   // below x, at or above z
        {{0, 1}, {1, 1}, {1, 0}},     // at or above both
        {{1, 0}, {1, -1}, {0, -1}},   // at or above x, below z
    };
    int gx, gz;
    xGridGetCell(g, p->x, p->y, p->z, gx, gz);
    xGridIterator it;
    if (!walkPosition(xGridIterFirstCell(g, gx, gz, it), it, q, cb, data))
        return;
    const bool aboveX = p->x >= g->minx + g->csizex * (gx + 0.5f);
    const bool aboveZ = p->z >= g->minz + g->csizez * (gz + 0.5f);
    const int quadrant = aboveX ? (aboveZ ? 2 : 3) : (aboveZ ? 1 : 0);
    for (const auto& d : kNeighbours[quadrant])
        if (!walkPosition(xGridIterFirstCell(g, gx + d[0], gz + d[1], it), it, q, cb, data))
            return;
    walkPosition(xGridIterFirstCell(&g->other, it), it, q, cb, data);
}

// ---- Walks along a ray ----

static void walkRay(xGridBound* first, xGridIterator& it, xScene* scene, xRay3* ray,
                    xGridRayCallback cb, xQCData* code, void* data) {
    for (xGridBound* b = first; b != nullptr; b = xGridIterNextCell(it))
        if (code == nullptr || xQuickCullIsects(code, &xGridBoundCode(b)))
            cb(scene, ray, code, xGridBoundEnt(b), data);
}

void xRayHitsGrid(xGrid* grid, xScene* scene, xRay3* ray, xGridRayCallback cb, xQCData* code,
                  void* data) {
    // The ray passed in is changed: its min/max flags are set, and a near-zero dir.z is pushed to
    // ±0.00001 so slope stays finite.
    ray->flags |= XRAY3_USE_MIN | XRAY3_USE_MAX;
    if (std::fabs(ray->dir.z) <= 0.00001f)
        ray->dir.z = ray->dir.z >= 0.0f ? 0.00001f : -0.00001f;
    const float slope = ray->dir.x / ray->dir.z;
    const xVec3 S = ray->origin + ray->dir * ray->min_t;
    const xVec3 E = ray->origin + ray->dir * ray->max_t;
    const xVec3& A = S.z < E.z ? S : E; // the end with the smaller z
    const xVec3& B = S.z < E.z ? E : S;
    const float qx = 0.25f * grid->csizex, qz = 0.25f * grid->csizez;
    const float hz = 0.5f * grid->csizez;
    auto rowCentre = [grid](int r) { return grid->minz + grid->csizez * (r + 0.5f); };
    auto colCentre = [grid](int k) { return grid->minx + grid->csizex * (k + 0.5f); };

    int ax, lowRow, bx, highRow;
    xGridGetCell(grid, A.x, A.y, A.z, ax, lowRow);
    xGridGetCell(grid, B.x, B.y, B.z, bx, highRow);
    // An end in the outer quarter of its row also includes the next row out. Example: 10-unit
    // rows, row 2 centred at 25: A.z=21 < 22.5 so row 1 is added.
    if (lowRow > 0 && A.z < rowCentre(lowRow) - qz)
        lowRow--;
    if (highRow < grid->nz - 1 && B.z > rowCentre(highRow) + qz)
        highRow++;
    xGridIterator it;
    for (int r = lowRow; r <= highRow; r++) {
        const float bottom = rowCentre(r) - hz, top = rowCentre(r) + hz;
        // Where the segment crosses the row's lower and upper edges, or the segment's own end
        // inside the row. This gives the x span whose cells are walked, padded by one cell in the
        // same way as the rows.
        const float xa = bottom < A.z ? A.x : S.x + slope * (bottom - S.z);
        const float xb = top > B.z ? B.x : S.x + slope * (top - S.z);
        int ka, kb, unused;
        xGridGetCell(grid, xa, 0.0f, rowCentre(r), ka, unused);
        xGridGetCell(grid, xb, 0.0f, rowCentre(r), kb, unused);
        int low = ka, high = kb;
        float xl = xa, xh = xb;
        if (!(xa < xb)) {
            low = kb;
            high = ka;
            xl = xb;
            xh = xa;
        }
        if (low > 0 && xl < colCentre(low) - qx)
            low--;
        if (high < grid->nx - 1 && xh > colCentre(high) + qx)
            high++;
        for (int k = low; k <= high; k++)
            walkRay(xGridIterFirstCell(grid, k, r, it), it, scene, ray, cb, code, data);
    }
    walkRay(xGridIterFirstCell(&grid->other, it), it, scene, ray, cb, code, data);
}
