/*
 * Tests the disc file layer against files written into a scratch data directory: plain and
 * asynchronous reads, the request queue, seeking, opening and path rules, whole-file loading, and
 * disc faults. useDir points the data directory at a new folder, reinitialises the disc and
 * installs an observer that records each disc transfer as an offset and length. Those records let
 * tests check chunk sizes and that no transfer runs past the caller's buffer. Asynchronous reads
 * advance only inside iFileAsyncService, and callbacks are counted per file in calls(). TearDown
 * clears injected faults and services the queue once before resetting options and the disc.
 */
#include "platform/file/iFile.h"
#include "host/gfx/hostRwEngine.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <utility>
#include <vector>

using namespace qv27test;

namespace {

typedef std::pair<int32_t, int32_t> chunk; // offset, length

// Function-local statics, so the plain observer function and test bodies share one record.
std::vector<chunk>& transfers() {
    static std::vector<chunk> t;
    return t;
}

// Installed as the disc's transfer observer; only the offset and length are kept.
void observe(const DVDFileInfo*, int32_t offset, int32_t length, int32_t) {
    transfers().push_back({offset, length});
}

std::map<tag_xFile*, int>& calls() {
    static std::map<tag_xFile*, int> c;
    return c;
}

void countCall(tag_xFile* f) {
    calls()[f]++;
}

std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++)
        s[i] = static_cast<char>(i * 7 + i / 251);
    return s;
}

class iFileTest : public ::testing::Test {
  protected:
    // Scratch folder of the current test, set by useDir.
    std::string dir;

    void useDir(const std::string& name) {
        dir = scratchDir(name);
        // Points the host's data directory at the scratch folder before DVDInit, so the disc sees
        // the files the test wrote.
        std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", dir.c_str());
        DVDInit();
        hostDvdSetTransferObserver(observe);
        transfers().clear();
        calls().clear();
    }
    void TearDown() override {
        hostDvdClearFaults();
        iFileAsyncService();
        hostResetOptions();
        DVDInit();
    }
};

} // namespace

TEST_F(iFileTest, ReadsGoInChunks) {
    useDir("file_chunks");
    std::string small = pattern(100), big = pattern(100000);
    writeFile(dir + "/SMALL.BIN", small);
    writeFile(dir + "/BIG.BIN", big);

    tag_xFile f = {};
    ASSERT_EQ(iFileOpen("SMALL.BIN", 0, &f), 0u);
    std::vector<char> buf(100);
    EXPECT_EQ(iFileRead(&f, buf.data(), 100), 100u);
    // The first transfer is 32 bytes and the rest of the 100 goes in one more.
    EXPECT_EQ(transfers(), (std::vector<chunk>{{0, 32}, {32, 68}}));
    EXPECT_EQ(std::string(buf.data(), 100), small);
    EXPECT_EQ(f.position, 100);
    EXPECT_EQ(iFileClose(&f), 0u);

    transfers().clear();
    ASSERT_EQ(iFileOpen("BIG.BIN", 0, &f), 0u);
    buf.assign(100000, 0);
    EXPECT_EQ(iFileRead(&f, buf.data(), 100000), 100000u);
    // After the first 32 bytes, chunks are at most 32768: 32 + 3 × 32768 = 98336, leaving 1664.
    EXPECT_EQ(
        transfers(),
        (std::vector<chunk>{{0, 32}, {32, 32768}, {32800, 32768}, {65568, 32768}, {98336, 1664}}));
    EXPECT_EQ(std::string(buf.data(), 100000), big);
    iFileClose(&f);
}

TEST_F(iFileTest, AsyncStatesAndCallbacksComeThroughTheServiceOnce) {
    useDir("file_async");
    std::string bytes = pattern(100);
    writeFile(dir + "/F.BIN", bytes);
    tag_xFile f = {};
    ASSERT_EQ(iFileOpen("F.BIN", 0, &f), 0u);
    char buf[100];

    // The request takes the callback and an id, and becomes the file's current request until the
    // service completes it.
    int32_t id = iFileReadAsync(&f, buf, 100, countCall, 0);
    ASSERT_GE(id, 0);
    EXPECT_EQ(f.requestId, id);
    int32_t done = -1;
    EXPECT_EQ(iFileReadAsyncStatus(id, &done), IFILE_RDSTAT_QUEUED);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(f.position, 0);           // an asynchronous read leaves the position alone
    EXPECT_EQ(iFileSeek(&f, 4, 1), -1); // refused while the disc is busy with the file

    iFileAsyncService();
    EXPECT_EQ(iFileReadAsyncStatus(id, &done), IFILE_RDSTAT_DONE);
    EXPECT_EQ(done, 100);
    // The service runs the callback once and clears the file's request id to -1; a second service
    // does not repeat it.
    EXPECT_EQ(calls()[&f], 1);
    EXPECT_EQ(f.requestId, -1);
    EXPECT_EQ(std::string(buf, 100), bytes);
    iFileAsyncService();
    EXPECT_EQ(calls()[&f], 1);
    // With the disc idle again, a relative seek (whence 1) moves from 0 to 4.
    EXPECT_EQ(iFileSeek(&f, 4, 1), 4);

    EXPECT_EQ(iFileReadAsyncStatus(-1, nullptr), IFILE_RDSTAT_EXPIRED);
    // An id one queue length later names the same slot in a newer request, so the older id reads
    // as expired.
    EXPECT_EQ(iFileReadAsyncStatus(id + IFILE_QUEUE_SIZE, nullptr), IFILE_RDSTAT_EXPIRED);
    iFileClose(&f);
}

TEST_F(iFileTest, TheQueueHolds32Requests) {
    useDir("file_queue");
    writeFile(dir + "/F.BIN", pattern(64));
    // Static so 33 file records stay off the stack.
    static tag_xFile files[33];
    char buf[33][8];
    int32_t ids[33];
    for (int i = 0; i < 33; i++) {
        files[i] = {};
        ASSERT_EQ(iFileOpen("F.BIN", 0, &files[i]), 0u);
        ids[i] = iFileReadAsync(&files[i], buf[i], 8, countCall, 0);
    }
    for (int i = 0; i < 32; i++) {
        ASSERT_GE(ids[i], 0);
        // First free slot, in slot order; the id is request count x 32 + slot.
        EXPECT_EQ(ids[i] % IFILE_QUEUE_SIZE, i);
        if (i > 0) {
            // Each request bumps the count and uses the next slot, so ids step by 33: request 1 in
            // slot 0 is 32, and request 2 in slot 1 is 65.
            EXPECT_EQ(ids[i], ids[i - 1] + IFILE_QUEUE_SIZE + 1);
        }
    }
    // With all 32 slots busy, the 33rd request is refused with -1.
    EXPECT_EQ(ids[32], -1);

    iFileAsyncService();
    for (int i = 0; i < 32; i++)
        EXPECT_EQ(calls()[&files[i]], 1) << i;
    EXPECT_EQ(calls().count(&files[32]), 0u);

    // Slots are free again; the first one taken makes its old id stale.
    int32_t again = iFileReadAsync(&files[32], buf[32], 8, countCall, 0);
    EXPECT_EQ(again % IFILE_QUEUE_SIZE, 0);
    EXPECT_EQ(iFileReadAsyncStatus(ids[0], nullptr), IFILE_RDSTAT_EXPIRED);
    // Slot 1 was not taken again, so its finished status still reads done.
    EXPECT_EQ(iFileReadAsyncStatus(ids[1], nullptr), IFILE_RDSTAT_DONE);
    iFileAsyncService();
    EXPECT_EQ(calls()[&files[32]], 1);
    for (tag_xFile& f : files)
        iFileClose(&f);
}

// The disc's rounding (4-byte words, 32-byte sectors at the end of the file) would write
// past the caller's buffer; no read may do so.
TEST_F(iFileTest, NoReadWritesPastTheBuffer) {
    // Cases cover reads from offset 0, from inside the file, up to its last byte, past its end
    // (F70 from 40 asks 100 and gets 30), and over chunk borders in the large file.
    useDir("file_bounds");
    writeFile(dir + "/F100.BIN", pattern(100));
    writeFile(dir + "/F70.BIN", pattern(70));
    writeFile(dir + "/F100K.BIN", pattern(100000));
    struct readCase {
        const char* name;
        int32_t position;
        uint32_t size;
        uint32_t expect; // bytes read
    };
    const readCase cases[] = {
        {"F100.BIN", 0, 1, 1},          {"F100.BIN", 0, 5, 5},    {"F100.BIN", 0, 33, 33},
        {"F100.BIN", 60, 38, 38},       {"F100.BIN", 99, 1, 1},   {"F70.BIN", 0, 70, 70},
        {"F70.BIN", 0, 69, 69},         {"F70.BIN", 40, 100, 30}, {"F100K.BIN", 0, 99999, 99999},
        {"F100K.BIN", 3, 65000, 65000},
    };
    // Because pattern(n) is a prefix of pattern(100000), this one string checks the bytes of all
    // three files.
    const std::string file100 = pattern(100000);
    for (const readCase& c : cases) {
        tag_xFile f = {};
        ASSERT_EQ(iFileOpen(c.name, 0, &f), 0u) << c.name;
        iFileSeek(&f, c.position, 0);
        // Exactly the size asked for, so the sanitizer sees any overflow, then a guard.
        std::vector<uint8_t> exact(c.size);
        transfers().clear();
        EXPECT_EQ(iFileRead(&f, exact.data(), c.size), c.expect) << c.name << " " << c.size;
        for (const chunk& t : transfers())
            EXPECT_LE(t.first + t.second, c.position + static_cast<int64_t>(c.size)) << c.name;
        EXPECT_EQ(std::memcmp(exact.data(), file100.data() + c.position, c.expect), 0) << c.name;

        // 64 guard bytes of 0xEE after the asked size must come back unchanged.
        std::vector<uint8_t> guarded(c.size + 64, 0xEE);
        iFileSeek(&f, c.position, 0);
        iFileRead(&f, guarded.data(), c.size);
        for (size_t i = c.size; i < guarded.size(); i++)
            ASSERT_EQ(guarded[i], 0xEE) << c.name << " " << c.size << " byte " << i;
        iFileClose(&f);
    }
}

TEST_F(iFileTest, ReadsStopShortAtTheEndOfTheFile) {
    useDir("file_short");
    std::string bytes = pattern(70);
    writeFile(dir + "/F.BIN", bytes);
    writeFile(dir + "/FOUR.BIN", "abcd");
    tag_xFile f = {};
    ASSERT_EQ(iFileOpen("F.BIN", 0, &f), 0u);
    char buf[64];

    EXPECT_EQ(iFileSeek(&f, 60, 0), 60);
    // Only 10 of the 32 bytes remain after offset 60, and the position stops at the file's end.
    EXPECT_EQ(iFileRead(&f, buf, 32), 10u);
    EXPECT_EQ(f.position, 70);
    EXPECT_EQ(std::string(buf, 10), bytes.substr(60));

    iFileSeek(&f, 60, 0);
    int32_t id = iFileReadAsync(&f, buf, 32, countCall, 0);
    iFileAsyncService();
    int32_t done = -1;
    EXPECT_EQ(iFileReadAsyncStatus(id, &done), IFILE_RDSTAT_DONE);
    EXPECT_EQ(done, 10); // short, not the 32 asked for

    // Seeking past the end is allowed; a read there brings nothing.
    EXPECT_EQ(iFileSeek(&f, 200, 0), 200);
    // A read past the end returns 0 and leaves the position where the seek put it.
    EXPECT_EQ(iFileRead(&f, buf, 16), 0u);
    EXPECT_EQ(f.position, 200);
    EXPECT_EQ(iFileSeek(&f, -150, 1), 50);
    // Whence 2 counts back from the end: 70 − 5 = 65.
    EXPECT_EQ(iFileSeek(&f, 5, 2), 65);
    iFileClose(&f);

    ASSERT_EQ(iFileOpen("FOUR.BIN", 0, &f), 0u);
    // From the end of a 4-byte file, 4 − 10 is clamped to 0.
    EXPECT_EQ(iFileSeek(&f, 10, 2), 0); // from the end, at least 0
    EXPECT_EQ(iFileSeek(&f, 1, 2), 3);
    iFileClose(&f);
}

TEST_F(iFileTest, LaterChunksFollowTheReadNotTheFilePosition) {
    useDir("file_seek_during");
    std::string bytes = pattern(100);
    writeFile(dir + "/F.BIN", bytes);
    tag_xFile f = {};
    ASSERT_EQ(iFileOpen("F.BIN", 0, &f), 0u);
    char buf[100];
    iFileReadAsync(&f, buf, 100, nullptr, 0);
    // An absolute seek (whence 0) is accepted while busy, but the queued read keeps its own
    // offsets, as the transfers show.
    iFileSeek(&f, 50, 0); // allowed while busy, unlike a relative seek
    iFileAsyncService();
    EXPECT_EQ(std::string(buf, 100), bytes);
    EXPECT_EQ(transfers(), (std::vector<chunk>{{0, 32}, {32, 68}}));
    iFileClose(&f);
}

namespace {
char sChainBuf[64];
int32_t sChainId = -1;
void chainNext(tag_xFile* f) {
    // Each callback moves the position 16 on and queues the next 16 bytes into the matching place
    // in the buffer. It stops once the position reaches 32, so 48 bytes are read in three
    // requests.
    if (f->position < 32) {
        f->position += 16;
        sChainId = iFileReadAsync(f, sChainBuf + f->position, 16, chainNext, 0);
    }
}
} // namespace

TEST_F(iFileTest, ACallbackCanQueueTheFilesNextRead) {
    useDir("file_chain");
    std::string bytes = pattern(64);
    writeFile(dir + "/F.BIN", bytes);
    tag_xFile f = {};
    ASSERT_EQ(iFileOpen("F.BIN", 0, &f), 0u);
    std::memset(sChainBuf, 0, sizeof(sChainBuf));
    iFileReadAsync(&f, sChainBuf, 16, chainNext, 0);
    iFileAsyncService();
    // The callback's new request stays the file's current one.
    EXPECT_EQ(f.requestId, sChainId);
    iFileAsyncService();
    iFileAsyncService();
    EXPECT_EQ(f.requestId, -1);
    EXPECT_EQ(std::string(sChainBuf, 48), bytes.substr(0, 48));
    iFileClose(&f);
}

TEST_F(iFileTest, OpenFindExistsAndClose) {
    useDir("file_open");
    writeFile(dir + "/QV27.INI", "ini");
    writeFile(dir + "/SUB/A.BIN", "a");
    std::string longest(123, 'n');
    writeFile(dir + "/" + longest + ".BIN", "l");
    writeFile(dir + "/../OUTSIDE.BIN", "o");

    tag_xFile f = {};
    EXPECT_EQ(iFileOpen("SUB\\A.BIN", 0, &f), 0u);
    // Backslashes become slashes unless IFILE_OPEN_KEEP_BACKSLASHES is given.
    EXPECT_STREQ(f.path, "SUB/A.BIN");
    EXPECT_EQ(f.open, 1u);
    EXPECT_GE(f.entry, 0);
    EXPECT_EQ(iFileGetSize(&f), 1u);
    uint32_t address = 0, size = 0;
    iFileGetInfo(&f, &address, &size);
    EXPECT_EQ(size, 1u);
    // The reported address is a whole number of disc sectors.
    EXPECT_EQ(address % iFileGetSectorSize(XFILE_DRIVE_DISC), 0u);
    iFileGetInfo(&f, nullptr, nullptr);
    EXPECT_EQ(iFileClose(&f), 0u);
    EXPECT_EQ(f.open, 0u);
    EXPECT_EQ(f.entry, -1);
    EXPECT_EQ(iFileClose(&f), 1u); // the disc refuses to close it twice

    // Finding by a lower-case name succeeds for the upper-case file.
    EXPECT_EQ(iFileFind("qv27.ini", IFILE_OPEN_KEEP_BACKSLASHES, &f), 0u);
    iFileClose(&f);
    EXPECT_EQ(iFileOpen("SUB\\A.BIN", IFILE_OPEN_KEEP_BACKSLASHES, &f), 0u);
    EXPECT_STREQ(f.path, "SUB\\A.BIN");
    iFileClose(&f);
    // A 123-character stem plus ".BIN" is 127 characters and is still accepted.
    EXPECT_EQ(iFileOpen((longest + ".BIN").c_str(), 0, &f), 0u);
    iFileClose(&f);

    const std::string refused[] = {"MISSING.BIN", "../OUTSIDE.BIN", "SUB", "",
                                   "/" + longest + ".BIN"}; // 128 characters: too long
    for (const std::string& name : refused) {
        EXPECT_EQ(iFileOpen(name.c_str(), 0, &f), 1u) << name;
        EXPECT_FALSE(iFileExists(name.c_str(), 0)) << name;
    }
    EXPECT_TRUE(iFileExists("sub\\a.bin", IFILE_OPEN_KEEP_BACKSLASHES));
    // Only the disc drive type has a sector size; drive type 1 reports 0.
    EXPECT_EQ(iFileGetSectorSize(static_cast<xFileDriveType>(1)), 0u);

    iFileSetPath("data");
    // A slash is added to a path without one; a trailing backslash is kept as it is.
    EXPECT_STREQ(iFileGetPath(), "data/");
    iFileSetPath("data\\");
    EXPECT_STREQ(iFileGetPath(), "data\\");
}

TEST_F(iFileTest, LoadReadsAWholeFileRoundedTo32) {
    useDir("file_load");
    std::string bytes = pattern(70);
    writeFile(dir + "/F.BIN", bytes);
    writeFile(dir + "/EMPTY.BIN", "");

    uint32_t size = 0;
    EXPECT_EQ(iFileLoad("MISSING.BIN", nullptr, &size), nullptr);

    uint32_t* data = iFileLoad("F.BIN", nullptr, &size);
    ASSERT_NE(data, nullptr);
    // 70 bytes are rounded up to the next multiple of 32, 96, and bytes 70 to 95 are zeroed.
    EXPECT_EQ(size, 96u);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(data);
    EXPECT_EQ(std::memcmp(b, bytes.data(), 70), 0);
    for (int i = 70; i < 96; i++)
        EXPECT_EQ(b[i], 0) << i;
    RwFree(data);

    // Into the caller's buffer, and without a size.
    uint32_t mine[24];
    std::memset(mine, 0xFF, sizeof(mine));
    EXPECT_EQ(iFileLoad("F.BIN", mine, nullptr), mine);
    EXPECT_EQ(std::memcmp(mine, bytes.data(), 70), 0);

    data = iFileLoad("EMPTY.BIN", nullptr, &size);
    // An empty file still yields a buffer, with a size of 0.
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 0u);
    RwFree(data);

    // A file that cannot be read whole is not handed out.
    hostDvdInjectReadErrors(1);
    // The injected read error makes the load return null.
    EXPECT_EQ(iFileLoad("F.BIN", nullptr, &size), nullptr);
}

TEST_F(iFileTest, DiscFaultsReachTheReader) {
    useDir("file_faults");
    std::string bytes = pattern(100);
    writeFile(dir + "/F.BIN", bytes);
    tag_xFile f = {};
    ASSERT_EQ(iFileOpen("F.BIN", 0, &f), 0u);
    char buf[100];

    // A failed chunk fails the read; its callback still runs, once.
    hostDvdInjectReadErrors(1);
    // The failed chunk marks the request as failed, but the service still runs its callback once.
    int32_t id = iFileReadAsync(&f, buf, 100, countCall, 0);
    iFileAsyncService();
    EXPECT_EQ(iFileReadAsyncStatus(id, nullptr), IFILE_RDSTAT_FAIL);
    EXPECT_EQ(calls()[&f], 1);
    EXPECT_EQ(iFileRead(&f, buf, 100), 100u); // the next read is fine again

    // With the cover open the read waits until it is closed again, then completes.
    hostDvdInjectDriveState(DVD_STATE_COVER_OPEN, 5);
    // The drive reports the cover open for the injected count, here 5, and the plain read waits it
    // out and then completes; the status afterwards is DVD_STATE_END.
    std::memset(buf, 0, sizeof(buf));
    iFileSeek(&f, 0, 0);
    EXPECT_EQ(iFileRead(&f, buf, 100), 100u);
    EXPECT_EQ(std::string(buf, 100), bytes);
    EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_END);
    iFileClose(&f);
}

namespace {
// Collects every state the disc-error hook receives, in order.
std::vector<int>& diskErrors() {
    static std::vector<int> e;
    return e;
}
} // namespace

TEST_F(iFileTest, AFatalDiscErrorGoesToTheDiscErrorHandling) {
    useDir("file_fatal");
    writeFile(dir + "/F.BIN", pattern(100));
    std::string data = dir;
    diskErrors().clear();
    // In a console run: switching it off forgets the request the error left behind.
    hostRunResult r = runConsole({"-data=" + data}, [](int, char**) {
        // The data directory comes from the -data argument, so DVDInit is called inside the run.
        DVDInit();
        iFileSetDiskErrorHook([](int state) { diskErrors().push_back(state); });
        static tag_xFile f;
        static char buf[100];
        f = {};
        ASSERT_EQ(iFileOpen("F.BIN", 0, &f), 0u);
        hostDvdInjectDriveState(DVD_STATE_FATAL_ERROR, 0);
        int32_t id = iFileReadAsync(&f, buf, 100, countCall, 0);
        iFileAsyncService();
        EXPECT_EQ(diskErrors(), std::vector<int>{12});
        // After a fatal error the request stays queued and its callback never runs.
        EXPECT_EQ(iFileReadAsyncStatus(id, nullptr), IFILE_RDSTAT_QUEUED); // left as it was
        EXPECT_EQ(calls().count(&f), 0u);
        // Powering off ends the console run; r.kind reports how it stopped.
        hostPowerOff();
    });
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF);
    iFileSetDiskErrorHook(nullptr);

    // The next run starts with a free queue.
    DVDInit();
    // Outside the console run the observer and data directory are set up again by hand, as useDir
    // would do.
    hostDvdSetTransferObserver(observe);
    std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", dir.c_str());
    tag_xFile g = {};
    ASSERT_EQ(iFileOpen("F.BIN", 0, &g), 0u);
    int32_t id = iFileReadAsync(&g, nullptr, 0, nullptr, 0);
    EXPECT_EQ(id, IFILE_QUEUE_SIZE); // request 1, slot 0
    iFileAsyncService();
    iFileClose(&g);
}
