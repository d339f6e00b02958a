// Drawing on every core. With more than one drawing thread the console thread does not
// rasterise its triangles: it records them, each with the render states it was drawn with
// (taken by value, the texture's raster record too), and a flush draws what is left of the
// record and waits for it. The target is cut into bands of whole rows; each band replays, in
// the order they were recorded, the triangles that reach its rows, on whichever thread holds
// the band (the pool's workers and, at the flush, the console thread itself). A long record
// is handed to the pool in parts while it is still recorded, so its bands are drawn beside
// the recording. A pixel belongs to one band and a band to one thread at a time, and every
// triangle is set up exactly as it would be for the whole target, so the picture is the same
// bytes whatever the thread count and however the bands are cut (they are cut again after a
// record by where its work lay). With one thread nothing is recorded: triangles are drawn
// where they are submitted.
//
// Once the pool draws a record, geometry work (a model to place, light and clip) can be
// recorded in place of its triangles: the pool's threads run it from copies of what it
// reads and record its triangles in its place, one thread at a time, so the console thread
// only copies its input.
//
// A recorded triangle may be drawn at any time between its recording and the flush: what
// reads or writes the target or a recorded texture outside the triangle drawing (clears of
// other rasters, frame-buffer copies, pixel counters, lines and points, raster locks, a
// target change, the retrace) flushes first, through hostRenderFlush (hostRender.h). A
// clear of the target itself is recorded in its place among the triangles instead, and
// each band clears its own rows when it comes to it.
#pragma once

#include "host/gfx/hostRender.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Threads that draw, the console thread counted (at least 1). The renderer starts with 1;
// the program leaves the count to itself (hostRenderSetThreadsAuto) unless told (-threads=N).
void hostRenderSetThreads(int count);
int hostRenderGetThreads();
// The cores the process may run on (at least 1).
int hostRenderDefaultThreads();
// Leaves the count to the program (the default): a thread a core the process may run on,
// of which each record wakes only as many as its work pays for and as the machine leaves
// cores free, both measured as the program runs (hostRenderPolicy.h).
void hostRenderSetThreadsAuto();
// True while the count is left to the program.
bool hostRenderThreadsAuto();
// What the drawing threads' waiting for work has cost since the program started: the CPU
// seconds they spent spinning (every thread's added up, by each thread's own CPU clock) and
// the times one of them went to sleep.
struct hostRenderWaitStats {
    double spinCpuSeconds;
    uint64_t sleeps;
};
hostRenderWaitStats hostRenderGetWaitStats();

// True while triangles are recorded rather than drawn at once.
bool hostRenderTilesRecording();
// Records one triangle (screen space, inside the guard band) for a target of `height`
// rows, with the states it is drawn with.
void hostRenderTilesAdd(const hostRenderStates& states, const hostRenderVertex& a,
                        const hostRenderVertex& b, const hostRenderVertex& c, const float flat[4],
                        int height);
// Records a clear of the whole target (`width` by `height`): its colour to the pixel's
// bytes `bytes` where `colour`, its depth to the far value where `depth`.
void hostRenderTilesClear(bool colour, uint32_t bytes, bool depth, int width, int height);
// Draws everything recorded and waits until it is drawn.
void hostRenderTilesFlush();

// The triangles a piece of recorded geometry work gives, in order, each with its states,
// as they would have been recorded had they been drawn where the work was recorded.
struct hostRenderOutput {
    struct item {
        uint32_t states; // into `states` (once recorded, the record's own states)
        union {
            hostRenderVertex v[3];
            // A clear recorded among the triangles (recorded only, never a work's output).
            struct {
                bool colour, depth;
                uint32_t bytes;
            } clear;
        };
        float flat[4];
        // The rows it reaches and its width in pixels, found for the record, and its place
        // in the record (counted from 0).
        int first, last;
        float wide;
        uint32_t place;
        // Left unset: whatever makes an item writes every field.
        item() {}
    };
    std::vector<hostRenderStates> states;
    std::vector<item> items;
};

// Geometry work recorded in place of its triangles (a model's vertices to place, light and
// clip): run later on one of the drawing threads from the input it was recorded with, it
// hands its triangles to `out` (through hostRenderTriangleTo). Its triangles are recorded
// in its place, after those recorded before it and before those after it, so the picture
// is the same as had it run where it was recorded. It reads nothing but its input, which
// holds copies of whatever it needs.
using hostRenderJobFn = void (*)(const void* input, hostRenderOutput& out);
// True while geometry work is worth recording: the pool draws the record (a long one) and
// no pixels are counted.
bool hostRenderTilesJobsOn();
// Room for the input of one piece of work for a target of `height` rows, to be filled in
// and then recorded by hostRenderTilesJobAdd (nothing else recorded between the two).
// 16-byte aligned; valid until the work is recorded.
void* hostRenderTilesJobInput(size_t bytes, int height);
void hostRenderTilesJobAdd(hostRenderJobFn run);

// Provided by the renderer for geometry work: the states the work's next triangles are
// drawn with (set before the first), and what hostRenderTriangle does with a triangle
// (checked, culled, clipped to the guard band) drawn with them, the triangles it gives
// added to `out` instead of drawn. Any thread may call them while a record is open.
void hostRenderOutputStates(hostRenderOutput& out, const hostRenderStates& states);
void hostRenderTriangleTo(hostRenderOutput& out, const hostRenderVertex& v0,
                          const hostRenderVertex& v1, const hostRenderVertex& v2);
// The same for triangles taken as hostRenderTriangles takes them (indices into `verts`,
// each corner's hostRenderFits, an optional tint), added to `out` in order.
void hostRenderTrianglesTo(hostRenderOutput& out, const hostRenderVertex* verts,
                           const RwUInt8* fits, const RwUInt32* indices, size_t count,
                           const float* tint);
// True while pixels are counted (they are drawn at once, on the console thread).
bool hostRenderCounting();
// The depth raster drawing tests and writes (the target's own size), or null when there is
// none it can use.
RwRaster* hostRenderGetDepthTarget();

// Provided by the rasteriser for the replay: the states the calling thread draws with
// next, and one triangle drawn on rows firstRow to lastRow of the target only.
void hostRenderUseStates(const hostRenderStates& states);
void hostRenderDrawRows(const hostRenderVertex& a, const hostRenderVertex& b,
                        const hostRenderVertex& c, const float flat[4], int firstRow, int lastRow);
// The same for `count` triangles in turn (corners 3 i to 3 i + 2 of `verts`, flat colour
// flats[i], rows firstRows[i] to lastRows[i]), all with the states the thread draws with:
// the same pixels as hostRenderDrawRows gives each, their set-ups found several at a time.
void hostRenderDrawRowsBatch(const hostRenderVertex* verts, const float (*flats)[4],
                             const int32_t* firstRows, const int32_t* lastRows, size_t count);
// Provided by the renderer for a recorded clear: rows firstRow to lastRow of the target
// cleared as hostRenderTilesClear was asked.
void hostRenderClearRows(bool colour, uint32_t bytes, bool depth, int firstRow, int lastRow);
// Set around a band's replay, in which nothing but the three above is called on this
// thread: the drawing routines chosen for the states are chosen again only when the
// states change, not at every triangle.
void hostRenderHoldChoice(bool hold);
