// The drawing threads' working rooms: each thread's own, zeroed, costing memory only where
// the thread writes, and ending against a page that stops a write past them.
#include "host/gfx/hostRenderRooms.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <latch>
#include <thread>
#include <vector>

using namespace hostRenderDraw;

namespace {

// How many of the pages holding [p, p + bytes) are resident.
int residentPages(const void* p, size_t bytes) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t from = reinterpret_cast<uintptr_t>(p) / page * page;
    const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes + page - 1) / page * page;
    std::vector<unsigned char> in((to - from) / page);
    if (mincore(reinterpret_cast<void*>(from), to - from, in.data()) != 0)
        return -1;
    int n = 0;
    for (unsigned char c : in)
        n += c & 1;
    return n;
}

} // namespace

// The across rows' room is 64 KB, sized for the widest texture: a thread that writes its
// first bytes holds one page of it, not all sixteen; the rest reads as zeros.
TEST(renderRooms, ARoomIsZeroedAndResidentOnlyWhereWritten) {
    constexpr size_t kBytes = 64 * 1024;
    void* first = nullptr;
    void* again = nullptr;
    int before = -2, afterWrite = -2;
    bool zeros = false;
    std::thread t([&] {
        first = hostRenderRoomOf(ROOM_ACROSS, kBytes);
        before = residentPages(first, kBytes);
        static_cast<unsigned char*>(first)[0] = 0xAB;
        afterWrite = residentPages(first, kBytes);
        zeros = true;
        const unsigned char* b = static_cast<const unsigned char*>(first);
        for (size_t i = 1; i < kBytes; i++)
            zeros = zeros && b[i] == 0;
        again = hostRenderRoomOf(ROOM_ACROSS, kBytes);
    });
    t.join();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 64, 0u);
    EXPECT_EQ(before, 0);
    EXPECT_EQ(afterWrite, 1);
    EXPECT_TRUE(zeros);
    EXPECT_EQ(again, first);
}

// Two threads asking for the same room at once get rooms of their own, each zeroed and kept as
// its thread wrote it, and a room of a size that is not a whole number of pages still keeps
// 64-byte alignment.
TEST(renderRooms, EachThreadHasItsOwnRoom) {
    constexpr size_t kBytes = 1025 * 4 * sizeof(int16_t); // the stepped runs' texel line
    unsigned char* rooms[2] = {};
    bool zeros[2] = {}, kept[2] = {};
    std::latch bothHold(2); // a thread's room is given back when it ends
    std::thread threads[2];
    for (int i = 0; i < 2; i++)
        threads[i] = std::thread([&, i] {
            rooms[i] = static_cast<unsigned char*>(hostRenderRoomOf(ROOM_TEXEL_LINE, kBytes));
            zeros[i] = true;
            for (size_t k = 0; k < kBytes; k++)
                zeros[i] = zeros[i] && rooms[i][k] == 0;
            for (size_t k = 0; k < kBytes; k++)
                rooms[i][k] = static_cast<unsigned char>(i + 1);
            bothHold.arrive_and_wait();
            kept[i] = true;
            for (size_t k = 0; k < kBytes; k++)
                kept[i] = kept[i] && rooms[i][k] == static_cast<unsigned char>(i + 1);
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_NE(rooms[0], rooms[1]);
    for (int i = 0; i < 2; i++) {
        EXPECT_TRUE(zeros[i]) << "thread " << i;
        EXPECT_TRUE(kept[i]) << "thread " << i << ": its room written by the other";
        EXPECT_EQ(reinterpret_cast<uintptr_t>(rooms[i]) % 64, 0u) << "thread " << i;
    }
}

// A write past the room's rounded end stops the program where it happens, rather than
// landing in whatever lies beyond.
TEST(renderRoomsDeathTest, AWritePastTheRoomStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            std::thread t([] {
                constexpr size_t kBytes = 4096 * 4 * sizeof(int16_t); // the exact rows' line
                volatile unsigned char* room =
                    static_cast<unsigned char*>(hostRenderRoomOf(ROOM_EXACT_LINE, kBytes));
                room[kBytes] = 1;
            });
            t.join();
        },
        "");
}
