// The drawing threads' working rooms made on first use (see hostRenderRooms.h).
#include "host/gfx/hostRenderRooms.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace hostRenderDraw {

namespace {

// Each room is a mapping of its own: zero pages from the system, resident only where the
// thread writes (a room is sized for the widest texture, most rows use a few kilobytes of
// it), followed by a page that may not be touched, against which the room ends.
struct roomMapping {
    void* base = nullptr;
    size_t length = 0; // the whole mapping, the closing page counted
    void* room = nullptr;
    size_t bytes = 0;
};
struct threadRooms {
    roomMapping room[ROOM_COUNT];
    ~threadRooms() {
        for (roomMapping& m : room)
            if (m.base != nullptr)
                munmap(m.base, m.length);
    }
};
thread_local threadRooms tRooms;

} // namespace

void* hostRenderRoomOf(hostRenderRoom room, size_t bytes) {
    if (room < 0 || room >= ROOM_COUNT || bytes == 0) {
        std::fprintf(stderr, "hostRenderRoomOf: no room %d of %zu bytes\n", static_cast<int>(room),
                     bytes);
        std::abort();
    }
    roomMapping& m = tRooms.room[room];
    if (m.room != nullptr) {
        if (m.bytes != bytes) {
            std::fprintf(stderr, "hostRenderRoomOf: room %d asked for as %zu and %zu bytes\n",
                         static_cast<int>(room), m.bytes, bytes);
            std::abort();
        }
        return m.room;
    }
    constexpr size_t kAlign = 64;
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t rounded = (bytes + kAlign - 1) / kAlign * kAlign;
    const size_t pages = (rounded + page - 1) / page * page;
    void* base = mmap(nullptr, pages + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                      -1, 0);
    if (base == MAP_FAILED || mprotect(static_cast<char*>(base) + pages, page, PROT_NONE) != 0) {
        std::fprintf(stderr, "hostRenderRoomOf: out of memory for %zu bytes\n", bytes);
        std::abort();
    }
    m.base = base;
    m.length = pages + page;
    m.room = static_cast<char*>(base) + (pages - rounded);
    m.bytes = bytes;
    return m.room;
}

} // namespace hostRenderDraw
