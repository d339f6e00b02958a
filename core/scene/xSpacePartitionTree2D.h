// A 2D space-partition tree: rectangles on the x-z plane that come and go many times a
// second, found by overlap. A uniform grid of square top cells, each the root of a quadtree
// split only where entries are stored. An entry is stored at the one depth whose cells suit
// its size, in every cell of that depth its rectangle overlaps (at most four). All storage
// is taken once at creation and recycled through free lists: inserting, erasing and
// searching allocate nothing.
#pragma once

#include <cstdint>

struct xSpacePartitionTree2D {
    static constexpr int MAX_DEPTH = 8;
    static constexpr uint16_t NONE = 0xFFFF;
    // Cell, node and entry numbers are 16-bit: this many entries keeps them in range.
    static constexpr int MAX_ENTRIES = 16319;

    // One registered rectangle.
    struct entry_data {
        // Two words for the user; the first links the free entries.
        union {
            void* data;
            entry_data* next_free;
        };
        void* data2;
        uint16_t searchid;    // the last search that reported it
        uint16_t cells_count; // cells it is stored in
        uint16_t cells[4];
    };

    struct node {
        uint16_t next; // next node of the list, or the next free node
        uint16_t entry;
    };

    struct cell {
        uint16_t parent;   // NONE for a top cell
        uint16_t children; // the first cell of its quadrant block; NONE when not split
        uint16_t head;     // first node of its entry list; NONE when empty
        uint8_t quadrant;  // bit 0 upper x half, bit 1 upper z half
        uint8_t levels;    // levels left below it
        uint16_t xbits;    // position within its top cell, in cells of the deepest level
        uint16_t zbits;
    };

    float origin[2];
    float extent[2];
    float cell_size[MAX_DEPTH + 1];
    float inv_cell_size[MAX_DEPTH + 1];
    float rel_size[MAX_DEPTH + 1];
    int32_t max_depth;
    float depth_factor;
    uint32_t cells_x, shift_x, mask_x;
    uint32_t cells_z, shift_z, mask_z;
    uint16_t searchid;
    entry_data* free_entries;
    uint16_t free_nodes;  // head of the free-node list
    uint16_t free_blocks; // first cell of the first free quadrant block
    int32_t free_subcells;
    int32_t derived_size;
    cell* top_cells;
    entry_data* entries;
    int32_t entries_size;
    node* nodes;
    int32_t nodes_size;
    cell* cells;
    int32_t cells_size;

    // Sets the tree up over minX..maxX, minZ..maxZ with top cells of about `topCell`, splits
    // down to `smallestCell`, and room for `maxEntries` entries (at most MAX_ENTRIES), all
    // from the active level heap; then clears it. A full heap leaves it without storage:
    // nothing can be inserted and searches find nothing.
    void create(float minX, float minZ, float maxX, float maxZ, float smallestCell, float topCell,
                int maxEntries);
    // Removes every entry and every split.
    void clear();

    // An entry record from the free list (its user words cleared, stored nowhere yet); null
    // when all are in use.
    entry_data* new_entry();
    // Returns an entry record that is stored nowhere (erase it first).
    void delete_entry(entry_data* e);

    // Stores the entry's rectangle at the depth that suits `size`. Refused (false, the entry
    // stored nowhere) when the entry is larger than a top cell, when its rectangle would
    // need more than four cells at that depth, or when the node or cell pools cannot take it.
    bool insert_internal(entry_data* e, float x0, float z0, float x1, float z1, float size);
    // Removes the entry from its cells and merges quadrants that became empty.
    void erase_internal(entry_data* e);
    // Search id 1, every entry's search id 0.
    void reset_searchid();

    // Calls `report` once for every entry whose cells overlap the rectangle (touching
    // counts), however many of them it is stored in; returns the number reported.
    int search(float x0, float z0, float x1, float z1, void (*report)(entry_data*, void*),
               void* context);

    // Cells in use below the top cells.
    int32_t used_subcells() const;
};
