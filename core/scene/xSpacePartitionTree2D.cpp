/*
 * Implements the 2D partition tree. create sizes a power-of-two grid of top cells and takes
 * entries, list nodes and cells once; clear threads them into free lists. insert_internal picks a
 * depth from the entry's size and counts the leaf cells and quadrant blocks it needs with
 * planCell. Only then does it link a node into each target cell, splitting cells on the way down.
 * erase_internal unlinks those nodes and merges emptied blocks back. search walks the overlapped
 * cells and stamps a per-search id into entries, so each is reported once.
 */
#include "core/scene/xSpacePartitionTree2D.h"

#include "core/mem/xMemMgr.h"

#include <cmath>
#include <cstring>

namespace {

using tree = xSpacePartitionTree2D;

// floor(v) clamped into 0 .. n - 1, without converting a value that does not fit.
uint32_t clampCell(float v, uint32_t n) {
    // The negated test also catches NaN, which lands in cell 0. The upper bound is checked before
    // the cast, so values past n - 1 are never converted. For example, v = 5.7 and n = 4 give 3.
    if (!(v >= 0.0f))
        return 0;
    if (v >= static_cast<float>(n - 1))
        return n - 1;
    return static_cast<uint32_t>(v);
}

// Cells per axis for `count` top cells of the wanted size: a power of two, 1 to 16.
uint32_t axisShift(float extent, float topCell) {
    const float n = extent / topCell;
    // For example, extent 1000 and topCell 300 give n = 3.33. The loop stops once 2 << shift
    // exceeds 3, so shift is 1 and there are two cells. Below 2 gives one cell; 16 or more gives
    // sixteen.
    if (!(n >= 2.0f))
        return 0;
    if (n >= 16.0f)
        return 4;
    uint32_t shift = 0;
    while ((2u << shift) <= static_cast<uint32_t>(n))
        shift++;
    return shift;
}

struct rect {
    float x0, z0, x1, z1;
};

// The square of a cell relative to its top cell (0 to 1 across it).
struct square {
    float x, z, size;
};

// The position counts deepest-level cells (rel_size[max_depth]), and the size is rel_size at the
// cell's own depth, max_depth - levels. For example, with max_depth 3, a cell with levels 1 and
// xbits 2 starts at x 0.25 and is 0.25 wide.
square cellSquare(const tree& t, const tree::cell& c) {
    const float unit = t.rel_size[t.max_depth];
    return {c.xbits * unit, c.zbits * unit, t.rel_size[t.max_depth - c.levels]};
}

// Touching counts as overlap: a quadrant is left out only when the rectangle lies wholly
// beyond one of its sides.
bool overlaps(const square& s, const rect& r) {
    return !(r.x1 < s.x || r.x0 > s.x + s.size || r.z1 < s.z || r.z0 > s.z + s.size);
}

square childSquare(const square& parent, int q) {
    const float h = parent.size * 0.5f;
    // Bit 0 of q picks the upper x half and bit 1 the upper z half, the same numbering
    // insert_internal uses for quadrant, xbits and zbits.
    return {parent.x + ((q & 1) ? h : 0.0f), parent.z + ((q & 2) ? h : 0.0f), h};
}

// What storing needs below a cell (a virtual one when `c` is NONE: it does not exist yet):
// the cells at the target depth, and the quadrant blocks to split off. Stops counting cells
// once more than four are found.
struct plan {
    int leaves = 0;
    int blocks = 0;
};

// Walks the quadrants insert_internal will visit, changing nothing. A cell not split yet, or not
// existing, needs one block of four the first time any child overlaps. Its children are virtual
// (NONE), so every further level below counts its own block.
void planCell(const tree& t, uint16_t c, const square& s, int depth, int target, const rect& r,
              plan& p) {
    // Once past four leaves the insert is refused anyway, so counting stops.
    if (p.leaves > 4)
        return;
    if (depth == target) {
        p.leaves++;
        return;
    }
    const bool split = c != tree::NONE && t.cells[c].children != tree::NONE;
    bool counted = false;
    for (int q = 0; q < 4; q++) {
        const square cs = childSquare(s, q);
        if (!overlaps(cs, r))
            continue;
        if (!split && !counted) {
            p.blocks++;
            counted = true;
        }
        const uint16_t child = split ? static_cast<uint16_t>(t.cells[c].children + q) : tree::NONE;
        planCell(t, child, cs, depth + 1, target, r, p);
    }
}

} // namespace

void xSpacePartitionTree2D::create(float minX, float minZ, float maxX, float maxZ,
                                   float smallestCell, float topCell, int maxEntries) {
    origin[0] = minX;
    origin[1] = minZ;
    extent[0] = maxX - minX;
    extent[1] = maxZ - minZ;

    shift_x = axisShift(extent[0], topCell);
    shift_z = axisShift(extent[1], topCell);
    cells_x = 1u << shift_x;
    cells_z = 1u << shift_z;
    mask_x = cells_x - 1;
    mask_z = cells_z - 1;

    // Cells are square: the larger of the two sizes serves both axes.
    const float sx = extent[0] / static_cast<float>(cells_x);
    const float sz = extent[1] / static_cast<float>(cells_z);
    const float top = sx > sz ? sx : sz;
    cell_size[0] = top;
    inv_cell_size[0] = 1.0f / top;
    rel_size[0] = 1.0f;
    extent[0] = top * static_cast<float>(cells_x);
    extent[1] = top * static_cast<float>(cells_z);

    depth_factor = static_cast<float>(-1.0 / std::log(2.0));
    max_depth = 0;
    // The whole number of halvings from the top cell down to smallestCell, capped at MAX_DEPTH.
    // For example, top 500 and smallest 40 give log2 12.5 = 3.64, so 3, with 62.5-wide cells at
    // depth 3. Nonpositive sizes, or a smallest cell above the top one, leave 0, so nothing ever
    // splits.
    if (top > 0.0f && smallestCell > 0.0f && smallestCell <= top) {
        const double d = std::log2(static_cast<double>(top) / smallestCell);
        max_depth = d >= MAX_DEPTH ? MAX_DEPTH : static_cast<int32_t>(d);
    }
    // The tables are filled to MAX_DEPTH whatever max_depth is, each level half the one above.
    for (int i = 1; i <= MAX_DEPTH; i++) {
        cell_size[i] = cell_size[i - 1] * 0.5f;
        inv_cell_size[i] = inv_cell_size[i - 1] * 2.0f;
        rel_size[i] = rel_size[i - 1] * 0.5f;
    }
    derived_size = (max_depth + 1) * 4;

    // Four nodes and four sub-cells per entry stay within 16-bit numbers. 4 * 16319 sub-cells plus
    // at most 256 top cells is 65532, still below NONE.
    if (maxEntries > MAX_ENTRIES)
        maxEntries = MAX_ENTRIES;
    entries = nullptr;
    nodes = nullptr;
    cells = nullptr;
    top_cells = nullptr;
    entries_size = nodes_size = cells_size = 0;
    if (maxEntries > 0) {
        const int32_t topCount = static_cast<int32_t>(cells_x * cells_z);
        const int32_t cellCount = topCount + 4 * maxEntries;
        auto* e = static_cast<entry_data*>(
            xMemAlloc(gActiveHeap, static_cast<unsigned int>(sizeof(entry_data) * maxEntries), 0));
        auto* n = static_cast<node*>(
            xMemAlloc(gActiveHeap, static_cast<unsigned int>(sizeof(node) * 4 * maxEntries), 0));
        auto* c = static_cast<cell*>(
            xMemAlloc(gActiveHeap, static_cast<unsigned int>(sizeof(cell) * cellCount), 0));
        // Storage is adopted only when all three allocations succeed; otherwise every pointer
        // stays null and every size 0.
        if (e != nullptr && n != nullptr && c != nullptr) {
            entries = e;
            entries_size = maxEntries;
            nodes = n;
            nodes_size = 4 * maxEntries;
            cells = c;
            // The top cells are the first cells_x * cells_z cells of the same array, and sub-cell
            // blocks follow them.
            top_cells = c;
            cells_size = cellCount;
        }
    }
    clear();
}

void xSpacePartitionTree2D::clear() {
    const int32_t topCount = cells != nullptr ? static_cast<int32_t>(cells_x * cells_z) : 0;
    for (int32_t i = 0; i < topCount; i++) {
        cell& c = cells[i];
        c.parent = NONE;
        c.children = NONE;
        c.head = NONE;
        c.quadrant = 0;
        // A top cell has max_depth levels below it; each split takes one off for the children.
        c.levels = static_cast<uint8_t>(max_depth);
        c.xbits = 0;
        c.zbits = 0;
    }
    free_entries = nullptr;
    // The list is built from the end so new_entry hands out entries[0] first.
    for (int32_t i = entries_size - 1; i >= 0; i--) {
        entries[i].next_free = free_entries;
        entries[i].data2 = nullptr;
        entries[i].cells_count = 0;
        free_entries = &entries[i];
    }
    // Nodes are chained 0, 1, 2 and so on, with NONE ending the chain, or heading the list when
    // there are no nodes.
    free_nodes = nodes_size > 0 ? 0 : NONE;
    for (int32_t i = 0; i < nodes_size; i++) {
        nodes[i].next = i + 1 < nodes_size ? static_cast<uint16_t>(i + 1) : NONE;
        nodes[i].entry = 0;
    }
    // Sub-cells go into the free list four at a time; a free block is linked through its
    // first cell's parent.
    free_blocks = NONE;
    // Blocks are pushed from the end down, so the list starts at the first sub-cell. For example,
    // topCount 4 and cells_size 12 give blocks at 4 and 8, with 4 handed out first.
    for (int32_t b = cells_size - 4; b >= topCount; b -= 4) {
        std::memset(&cells[b], 0, sizeof(cell) * 4);
        cells[b].parent = free_blocks;
        free_blocks = static_cast<uint16_t>(b);
    }
    free_subcells = cells_size - topCount;
    reset_searchid();
}

xSpacePartitionTree2D::entry_data* xSpacePartitionTree2D::new_entry() {
    entry_data* e = free_entries;
    if (e == nullptr)
        return nullptr;
    free_entries = e->next_free;
    // The list is advanced before data is cleared, because data shares storage with next_free.
    e->data = nullptr;
    e->data2 = nullptr;
    e->cells_count = 0;
    return e;
}

void xSpacePartitionTree2D::delete_entry(entry_data* e) {
    if (e == nullptr)
        return;
    // Writing next_free overwrites the first user word, which shares its storage.
    e->next_free = free_entries;
    free_entries = e;
}

void xSpacePartitionTree2D::reset_searchid() {
    searchid = 1;
    for (int32_t i = 0; i < entries_size; i++)
        entries[i].searchid = 0;
}

bool xSpacePartitionTree2D::insert_internal(entry_data* e, float x0, float z0, float x1, float z1,
                                            float size) {
    e->cells_count = 0;
    e->searchid = searchid;
    if (cells == nullptr)
        return false;

    // Depth: the deepest level whose cells are at least as large as the entry. An entry
    // larger than a top cell has no level and could cover more cells than it has slots.
    const float r = size * inv_cell_size[0];
    // For example, a 600-wide entry against a 500-wide top cell gives r = 1.2, which is refused.
    if (r > 1.0f)
        return false;
    int depth = max_depth;
    // For example, r = 0.3: -log2 0.3 = 1.74, floored to 1, so depth-1 cells of half a top cell
    // (0.5 ≥ 0.3). Entries under 0.0001 of a top cell, or whose depth would pass max_depth, go to
    // the deepest level.
    if (!(r < 0.0001f)) {
        const float d = std::floor(-std::log2(r));
        if (d < static_cast<float>(max_depth))
            depth = static_cast<int>(d);
    }

    // Top-cell units from the origin.
    const float inv = inv_cell_size[0];
    const rect world = {(x0 - origin[0]) * inv, (z0 - origin[1]) * inv, (x1 - origin[0]) * inv,
                        (z1 - origin[1]) * inv};
    // Flooring then clamping holds a rectangle that reaches past the grid to its edge top cells.
    const uint32_t tx0 = clampCell(std::floor(world.x0), cells_x);
    const uint32_t tx1 = clampCell(std::floor(world.x1), cells_x);
    const uint32_t tz0 = clampCell(std::floor(world.z0), cells_z);
    const uint32_t tz1 = clampCell(std::floor(world.z1), cells_z);
    if (tx1 < tx0 || tz1 < tz0)
        return false;

    // Count first: nothing is stored unless all of it fits.
    plan p;
    for (uint32_t tz = tz0; tz <= tz1 && p.leaves <= 4; tz++) {
        for (uint32_t tx = tx0; tx <= tx1 && p.leaves <= 4; tx++) {
            // Top cells are numbered row by row: tx plus tz times cells_x.
            const uint16_t top = static_cast<uint16_t>(tx + (tz << shift_x));
            // The rectangle in units of this top cell, so 0 to 1 spans the cell.
            const rect rel = {world.x0 - tx, world.z0 - tz, world.x1 - tx, world.z1 - tz};
            planCell(*this, top, {0.0f, 0.0f, 1.0f}, 0, depth, rel, p);
        }
    }
    // Each block to be split off takes four sub-cells from the pool.
    if (p.leaves > 4 || p.blocks * 4 > free_subcells)
        return false;
    int freeNodes = 0;
    // Walks the free-node list only as far as the number of leaves needed.
    for (uint16_t n = free_nodes; n != NONE && freeNodes < p.leaves; n = nodes[n].next)
        freeNodes++;
    if (freeNodes < p.leaves)
        return false;

    // The entry's position in the entries array is what nodes record and search maps back through.
    const uint16_t index = static_cast<uint16_t>(e - entries);
    for (uint32_t tz = tz0; tz <= tz1; tz++) {
        for (uint32_t tx = tx0; tx <= tx1; tx++) {
            const rect rel = {world.x0 - tx, world.z0 - tz, world.x1 - tx, world.z1 - tz};
            // Depth first by an explicit stack: cells still to visit at their depth.
            struct pending {
                uint16_t c;
                uint8_t depth;
            } stack[4 * (MAX_DEPTH + 1)];
            int top = 0;
            stack[top++] = {static_cast<uint16_t>(tx + (tz << shift_x)), 0};
            while (top > 0) {
                const pending at = stack[--top];
                cell& c = cells[at.c];
                if (at.depth == depth) {
                    const uint16_t n = free_nodes;
                    // The planning pass counted enough free nodes, so the list is not empty here.
                    free_nodes = nodes[n].next;
                    nodes[n].entry = index;
                    nodes[n].next = c.head;
                    c.head = n;
                    // The plan capped leaves at four, so cells_count stays within cells[4].
                    e->cells[e->cells_count++] = at.c;
                    continue;
                }
                const square s = cellSquare(*this, c);
                // Pushed in reverse, so quadrants are visited 0 to 3.
                for (int q = 3; q >= 0; q--) {
                    if (!overlaps(childSquare(s, q), rel))
                        continue;
                    // A cell is split on demand. The block comes off the free list through its
                    // first cell's parent link, and the plan reserved enough of them.
                    if (cells[at.c].children == NONE) {
                        const uint16_t b = free_blocks;
                        free_blocks = cells[b].parent;
                        free_subcells -= 4;
                        const cell& parent = cells[at.c];
                        const uint8_t levels = static_cast<uint8_t>(parent.levels - 1);
                        for (int k = 0; k < 4; k++) {
                            cell& child = cells[b + k];
                            child.parent = at.c;
                            child.children = NONE;
                            child.head = NONE;
                            child.quadrant = static_cast<uint8_t>(k);
                            child.levels = levels;
                            // An upper-half child is offset by half its parent's span in deepest
                            // cells. For example, parent levels 3 gives child levels 2, so the
                            // upper-x child adds 1 << 2 = 4, which is half a top cell when
                            // max_depth is 3.
                            child.xbits = static_cast<uint16_t>(parent.xbits + ((k & 1) << levels));
                            child.zbits =
                                static_cast<uint16_t>(parent.zbits + (((k >> 1) & 1) << levels));
                        }
                        cells[at.c].children = b;
                    }
                    stack[top++] = {static_cast<uint16_t>(cells[at.c].children + q),
                                    static_cast<uint8_t>(at.depth + 1)};
                }
            }
        }
    }
    e->searchid = searchid;
    return true;
}

void xSpacePartitionTree2D::erase_internal(entry_data* e) {
    if (cells == nullptr || e == nullptr)
        return;
    const uint16_t index = static_cast<uint16_t>(e - entries);
    // Clamped to the four slots of cells; out-of-range cell numbers are skipped below.
    const int count = e->cells_count < 4 ? e->cells_count : 4;
    for (int i = 0; i < count; i++) {
        const uint16_t ci = e->cells[i];
        if (ci >= cells_size)
            continue;
        uint16_t* link = &cells[ci].head;
        // Finds the link that points at this entry's node, so the node can be unlinked in place.
        while (*link != NONE && nodes[*link].entry != index)
            link = &nodes[*link].next;
        if (*link == NONE)
            continue;
        const uint16_t n = *link;
        *link = nodes[n].next;
        nodes[n].next = free_nodes;
        free_nodes = n;

        // Merge upwards while a parent's four children are all empty and unsplit.
        for (uint16_t p = cells[ci].parent; p != NONE; p = cells[p].parent) {
            const uint16_t b = cells[p].children;
            bool empty = true;
            for (int k = 0; k < 4 && empty; k++)
                empty = cells[b + k].head == NONE && cells[b + k].children == NONE;
            if (!empty)
                break;
            // A merged block goes back on the free list, linked through its first cell's parent as
            // clear does.
            cells[b].parent = free_blocks;
            free_blocks = b;
            free_subcells += 4;
            cells[p].children = NONE;
        }
    }
    e->cells_count = 0;
}

int xSpacePartitionTree2D::search(float x0, float z0, float x1, float z1,
                                  void (*report)(entry_data*, void*), void* context) {
    if (cells == nullptr)
        return 0;
    // When the 16-bit id wraps to 0, every entry's stamp is reset to 0 and the id to 1. That way
    // an old stamp can never equal the new id.
    searchid++;
    if (searchid == 0)
        reset_searchid();
    const float inv = inv_cell_size[0];
    const rect world = {(x0 - origin[0]) * inv, (z0 - origin[1]) * inv, (x1 - origin[0]) * inv,
                        (z1 - origin[1]) * inv};
    const uint32_t tx0 = clampCell(std::floor(world.x0), cells_x);
    const uint32_t tx1 = clampCell(std::floor(world.x1), cells_x);
    const uint32_t tz0 = clampCell(std::floor(world.z0), cells_z);
    const uint32_t tz1 = clampCell(std::floor(world.z1), cells_z);
    int found = 0;
    for (uint32_t tz = tz0; tz <= tz1; tz++) {
        for (uint32_t tx = tx0; tx <= tx1; tx++) {
            const rect rel = {world.x0 - tx, world.z0 - tz, world.x1 - tx, world.z1 - tz};
            // A rectangle beyond the grid is clamped to its edge cells; they count only
            // when they really overlap it.
            if (!overlaps({0.0f, 0.0f, 1.0f}, rel))
                continue;
            uint16_t stack[4 * (MAX_DEPTH + 1)];
            int top = 0;
            stack[top++] = static_cast<uint16_t>(tx + (tz << shift_x));
            while (top > 0) {
                const cell& c = cells[stack[--top]];
                for (uint16_t n = c.head; n != NONE; n = nodes[n].next) {
                    // Nodes hold entry indices, so the entry is found by position in the entries
                    // array.
                    entry_data* e = &entries[nodes[n].entry];
                    // An entry in several overlapped cells is reported only at the first of them.
                    if (e->searchid == searchid)
                        continue;
                    e->searchid = searchid;
                    found++;
                    if (report != nullptr)
                        report(e, context);
                }
                if (c.children == NONE)
                    continue;
                const square s = cellSquare(*this, c);
                // Children are pushed in reverse so quadrants are visited 0 to 3.
                for (int q = 3; q >= 0; q--) {
                    if (overlaps(childSquare(s, q), rel))
                        stack[top++] = static_cast<uint16_t>(c.children + q);
                }
            }
        }
    }
    return found;
}

int32_t xSpacePartitionTree2D::used_subcells() const {
    const int32_t topCount = cells != nullptr ? static_cast<int32_t>(cells_x * cells_z) : 0;
    // All sub-cells minus those in free blocks; for example, 64 sub-cells with 56 free gives 8.
    return cells_size - topCount - free_subcells;
}
