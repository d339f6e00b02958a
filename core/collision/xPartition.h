// Space partitions: opaque objects filed by position in a three-dimensional array of equal
// cells over a box, with one more list for positions outside the box. There is no query;
// the filing is only kept current (the scene's lights are filed here as they move).
#pragma once

#include "core/math/xMath3.h"

#include <cstdint>

struct xEnv;
class xVolume;

struct _tagPartLink {
    void* data; // the filed object
    _tagPartLink* next;
};

// One cell: its object count and its list (head.next is the first link; head.data is not
// used).
struct _tagPartSpace {
    int32_t total;
    _tagPartLink head;
};

struct _tagPartition {
    xVec3 min;
    xVec3 max;
    xVec3 space; // cell size per axis: (max - min) / count
    int32_t total_x;
    int32_t total_y;
    int32_t total_z;
    // Cell (ix, iy, iz) is cells[iy * total_x * total_z + iz * total_x + ix].
    _tagPartSpace* cells;
    _tagPartSpace global; // the objects outside the box
};

// Covers the box of the environment's main world with nx * ny * nz cells, taken from the
// active heap, all empty, and empties the outside list. Cells that cannot be had (or
// counts below 1, or no world) leave a partition of no cells: everything files outside.
void xPartitionWorld(_tagPartition* p, xEnv* env, int nx, int ny, int nz);
// The same over the world box of the volume's bound.
void xPartitionVolume(_tagPartition* p, xVolume* v, int nx, int ny, int nz);
// Files `data` at the end of the list of the cell of `pos` and returns that cell's index;
// -1 for the outside list. A position in or on the box is inside; one on an upper face
// files in the last cell of that axis, and on an axis the box has no extent along, in the
// first. Nothing is filed when no link can be had (the index is returned all the same).
int xPartitionInsert(_tagPartition* p, void* data, xVec3* pos);
// Moves `data` from the list of cell oldIndex (-1: the outside list) to the end of the
// list of the cell of `pos` and returns the new index; an unchanged index changes nothing.
// Links are moved, never freed: they go with the heap.
int xPartitionUpdate(_tagPartition* p, void* data, int oldIndex, xVec3* pos);
// Does nothing.
inline void xPartitionReset() {}
