// Working rooms of the software renderer's drawing threads, made on a thread's first use.
//
// A thread-local array sits in every thread's static TLS block, which the system zeroes
// (makes resident) in each thread the process starts, drawing or not: the movie's, the
// sound's and the loader's threads would each pay for the rasteriser's rows. A unit keeps
// a thread-local pointer instead and asks here for its room the first time the pointer is
// null; the room is aligned to 64 bytes, zeroed, resident only where written, ends against a
// page that may not be touched, and is given back when the thread ends.
//
// The code is here, out of line and built once, not in the renderer's units: those are
// built for several instruction sets and keep their inline code to themselves (see
// hostRenderDraw.h).
#pragma once

#include <cstddef>

namespace hostRenderDraw {

// Each room, one of each a thread. A room asked for by several units is shared by them.
enum hostRenderRoom {
    ROOM_ACROSS,     // the texel rows blended across of the 512-bit pair rows
    ROOM_EXACT_LINE, // the texel row blended down of the exact rows
    ROOM_TEXEL_LINE, // the texel row blended down of the stepped runs
    ROOM_COUNT
};

// The calling thread's room `room` of `bytes` bytes (always the same for a room), made on
// the first call. Ends the process when no memory is left.
void* hostRenderRoomOf(hostRenderRoom room, size_t bytes);

} // namespace hostRenderDraw
