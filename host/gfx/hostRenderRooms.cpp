// The drawing threads' working rooms made on first use (see hostRenderRooms.h).
#include "host/gfx/hostRenderRooms.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace hostRenderDraw {

namespace {

struct roomFree {
    void operator()(void* p) const { std::free(p); }
};
struct threadRooms {
    std::unique_ptr<void, roomFree> room[ROOM_COUNT];
    size_t bytes[ROOM_COUNT] = {};
};
thread_local threadRooms tRooms;

} // namespace

void* hostRenderRoomOf(hostRenderRoom room, size_t bytes) {
    if (room < 0 || room >= ROOM_COUNT || bytes == 0) {
        std::fprintf(stderr, "hostRenderRoomOf: no room %d of %zu bytes\n", static_cast<int>(room),
                     bytes);
        std::abort();
    }
    threadRooms& rooms = tRooms;
    if (rooms.room[room]) {
        if (rooms.bytes[room] != bytes) {
            std::fprintf(stderr, "hostRenderRoomOf: room %d asked for as %zu and %zu bytes\n",
                         static_cast<int>(room), rooms.bytes[room], bytes);
            std::abort();
        }
        return rooms.room[room].get();
    }
    constexpr size_t kAlign = 64;
    void* p = std::aligned_alloc(kAlign, (bytes + kAlign - 1) / kAlign * kAlign);
    if (p == nullptr) {
        std::fprintf(stderr, "hostRenderRoomOf: out of memory for %zu bytes\n", bytes);
        std::abort();
    }
    std::memset(p, 0, bytes);
    rooms.room[room].reset(p);
    rooms.bytes[room] = bytes;
    return p;
}

} // namespace hostRenderDraw
