// Drawing on every core. With more than one drawing thread the console thread does not
// rasterise its triangles: it records them, each with the render states it was drawn with
// (taken by value, the texture's raster record too), and a flush draws the record. The
// target is cut into bands of whole rows; each band replays, in the order they were
// recorded, the triangles that reach its rows, on whichever thread takes the band (the
// pool's workers and the console thread itself). A pixel belongs to one band and a band to
// one thread, and every triangle is set up exactly as it would be for the whole target, so
// the picture is the same bytes whatever the thread count. With one thread nothing is
// recorded: triangles are drawn where they are submitted.
//
// What reads or writes the target or a recorded texture outside the triangle drawing
// (clears, frame-buffer copies, pixel counters, lines and points, raster locks, a target
// change, the retrace) flushes first, through hostRenderFlush (hostRender.h).
#pragma once

#include "host/gfx/hostRender.h"

// Threads that draw, the console thread counted (at least 1). The renderer starts with 1;
// the program sets the machine's core count unless told otherwise (-threads=N).
void hostRenderSetThreads(int count);
int hostRenderGetThreads();
// The machine's cores as the drawing default (at least 1).
int hostRenderDefaultThreads();

// True while triangles are recorded rather than drawn at once.
bool hostRenderTilesRecording();
// Records one triangle (screen space, inside the guard band) for a target of `height`
// rows, with the states it is drawn with.
void hostRenderTilesAdd(const hostRenderStates& states, const hostRenderVertex& a,
                        const hostRenderVertex& b, const hostRenderVertex& c, const float flat[4],
                        int height);
// Draws everything recorded and waits until it is drawn.
void hostRenderTilesFlush();

// Provided by the rasteriser for the replay: the states the calling thread draws with
// next, and one triangle drawn on rows firstRow to lastRow of the target only.
void hostRenderUseStates(const hostRenderStates& states);
void hostRenderDrawRows(const hostRenderVertex& a, const hostRenderVertex& b,
                        const hostRenderVertex& c, const float flat[4], int firstRow, int lastRow);
