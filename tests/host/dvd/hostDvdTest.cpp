/*
 * Tests the host's disc drive, which serves the files of a data directory on the host. The tests
 * cover path lookup that stays inside that directory and entry numbers. They also cover
 * asynchronous transfers that finish at polls in priority order, cancelling and closing, and
 * injected faults, holds and an open cover. Each fixture test points the options' data directory
 * at its own scratch directory and starts the drive with DVDInit before any call. Each completion
 * goes through the shared record callback, which appends to one list that the test reads after
 * each poll. TearDown clears faults, polls, resets the options and starts the drive again, so
 * nothing queued or injected reaches the next test.
 */
#include "host/dvd/hostDvd.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace qv27test;

namespace {

// One completion as the callback saw it; the block's state is copied at call time, so a test can
// check it after the same block has carried another transfer.
struct delivery {
    int32_t result;
    DVDFileInfo* info;
    int32_t state; // the block's state as the callback sees it
};

// A function-local static list, shared by every test and by the captureless lambda of the
// power-off test; useDir clears it.
std::vector<delivery>& deliveries() {
    static std::vector<delivery> d;
    return d;
}

// Reads info->cb.state, so the drive must hand a non-null info to the callback.
void record(int32_t result, DVDFileInfo* info) {
    deliveries().push_back({result, info, info->cb.state});
}

// Byte i is 'A' + i % 26, so byte 27 is 'B'; a read at any offset can be compared with substr of
// the same string.
std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++)
        s[i] = static_cast<char>('A' + i % 26);
    return s;
}

// A data directory of its own and a drive started afresh for every test.
class hostDvdTest : public ::testing::Test {
  protected:
    std::string dir;

    // The directory is copied into the options with snprintf, so it is cut to the buffer's size.
    // DVDInit runs after the directory is set, and the delivery list is cleared last, so the test
    // starts with none.
    void useDir(const std::string& name) {
        dir = scratchDir(name);
        std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", dir.c_str());
        DVDInit();
        deliveries().clear();
    }
    // Faults are cleared before the poll, so a cover or fatal state left by a failed test cannot
    // hold back the transfers that poll should end.
    void TearDown() override {
        hostDvdClearFaults();
        hostDvdPoll();
        hostResetOptions();
        DVDInit();
    }
};

} // namespace

TEST_F(hostDvdTest, PathsStayInsideTheDataDirectory) {
    useDir("dvd_paths");
    writeFile(dir + "/QV27.INI", "x");
    writeFile(dir + "/JK/JK01.VJP", "pack");
    // Written one level above the data directory, so each escaping path below has a real file it
    // must not reach.
    writeFile(dir + "/../outside.txt", "secret");

    char out[1024];
    EXPECT_TRUE(hostDvdResolvePath("QV27.INI", out, sizeof(out)));
    // A leading slash and lower case still find the file, and the result uses the casing on disk.
    EXPECT_TRUE(hostDvdResolvePath("/jk/jk01.vjp", out, sizeof(out))); // case-insensitive
    EXPECT_EQ(std::string(out), dir + "/JK/JK01.VJP");
    EXPECT_TRUE(hostDvdResolvePath("JK\\JK01.VJP", out, sizeof(out)));

    const char* refused[] = {"../outside.txt", "JK/../../outside.txt", "/..", "", "/", "nope"};
    for (const char* p : refused) {
        EXPECT_FALSE(hostDvdResolvePath(p, out, sizeof(out))) << p;
        EXPECT_EQ(DVDConvertPathToEntrynum(p), -1) << p;
    }
    // An 8-byte buffer cannot hold the full host path, so the lookup fails and returns no
    // shortened path.
    EXPECT_FALSE(hostDvdResolvePath("QV27.INI", out, 8)); // too long for the record

    DVDFileInfo info = {};
    ASSERT_TRUE(DVDOpen("jk/JK01.VJP", &info));
    EXPECT_EQ(info.length, 4u);
    char buf[8] = {};
    // Reads 3 bytes from offset 1 of "pack", giving "ack"; buf was zeroed, so EXPECT_STREQ sees
    // the terminator.
    EXPECT_EQ(DVDReadPrio(&info, buf, 3, 1, 2), 3);
    EXPECT_STREQ(buf, "ack");
    EXPECT_TRUE(DVDClose(&info));
    EXPECT_FALSE(DVDClose(&info));      // already closed
    EXPECT_FALSE(DVDOpen("JK", &info)); // a directory is not a file
}

TEST_F(hostDvdTest, EntryNumbersNameFilesWhateverTheCase) {
    useDir("dvd_entries");
    writeFile(dir + "/A.BIN", std::string(40000, 'a'));
    writeFile(dir + "/SUB/B.BIN", "b");
    // The longest name the record holds is 127 characters; one more is refused even
    // though the data directory has the file.
    std::string longest(123, 'n'), tooLong(124, 'n');
    writeFile(dir + "/" + longest + ".BIN", "l");
    writeFile(dir + "/" + tooLong + ".BIN", "t");

    int32_t a = DVDConvertPathToEntrynum("A.BIN");
    int32_t b = DVDConvertPathToEntrynum("/sub/b.bin");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(DVDConvertPathToEntrynum("a.bin"), a);
    // A leading "./" and a doubled slash name the same entry as "/sub/b.bin".
    EXPECT_EQ(DVDConvertPathToEntrynum("./SUB//B.BIN"), b);
    EXPECT_EQ(DVDConvertPathToEntrynum("SUB"), -1);
    EXPECT_GE(DVDConvertPathToEntrynum((longest + ".BIN").c_str()), 0);
    EXPECT_EQ(DVDConvertPathToEntrynum((tooLong + ".BIN").c_str()), -1);

    DVDFileInfo fa = {}, fb = {};
    ASSERT_TRUE(DVDFastOpen(a, &fa));
    ASSERT_TRUE(DVDFastOpen(b, &fb));
    EXPECT_EQ(fa.length, 40000u);
    // Files lie on the disc one after the other, each on a 32 KB boundary.
    EXPECT_EQ(fa.startAddr % 0x8000, 0u);
    EXPECT_EQ(fb.startAddr % 0x8000, 0u);
    // With 32 KB alignment, the first boundary at or past 40000 bytes is 0x10000 (65536) past A's
    // start; the check only requires B to begin after A's last byte.
    EXPECT_GE(fb.startAddr, fa.startAddr + 40000);
    // Valid entry numbers run from 0 to HOST_DVD_MAX_ENTRIES - 1.
    EXPECT_FALSE(DVDFastOpen(-1, &fa));
    EXPECT_FALSE(DVDFastOpen(HOST_DVD_MAX_ENTRIES, &fa));
    DVDClose(&fa);
    DVDClose(&fb);

    DVDInit(); // a new table
    // A fresh table gives 0 to the first path it is asked for, although A.BIN was never converted
    // in it.
    EXPECT_EQ(DVDConvertPathToEntrynum("SUB/B.BIN"), 0);
}

// Three handles on one 100-byte file each read 10 bytes at offsets 0, 10 and 20, with priorities
// 3, 0 and 2. The buffers are filled with 0x5A, so any byte written past a transfer shows up.
TEST_F(hostDvdTest, TransfersCompleteAtPollsInPriorityOrder) {
    useDir("dvd_async");
    std::string bytes = pattern(100);
    writeFile(dir + "/F.BIN", bytes);

    DVDFileInfo f[3] = {};
    char buf[3][128];
    std::memset(buf, 0x5A, sizeof(buf));
    const int32_t prio[3] = {3, 0, 2};
    for (int i = 0; i < 3; i++) {
        ASSERT_TRUE(DVDOpen("F.BIN", &f[i]));
        ASSERT_TRUE(DVDReadAsyncPrio(&f[i], buf[i], 10, 10 * i, record, prio[i]));
        EXPECT_EQ(DVDGetCommandBlockStatus(&f[i].cb), DVD_STATE_BUSY);
    }
    // The block is busy until its completion has been delivered.
    EXPECT_FALSE(DVDReadAsyncPrio(&f[0], buf[0], 10, 0, record, 2));
    EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_BUSY);
    EXPECT_TRUE(deliveries().empty());

    // A single poll finishes every queued transfer, in the order of the priorities.
    hostDvdPoll();
    ASSERT_EQ(deliveries().size(), 3u);
    const int order[3] = {1, 2, 0}; // priority 0, then 2, then 3
    for (int k = 0; k < 3; k++) {
        int i = order[k];
        EXPECT_EQ(deliveries()[k].info, &f[i]);
        EXPECT_EQ(deliveries()[k].result, 10);
        EXPECT_EQ(deliveries()[k].state, DVD_STATE_END);
        EXPECT_EQ(std::string(buf[i], 10), bytes.substr(10 * i, 10));
        EXPECT_EQ(buf[i][10], 0x5A); // nothing past the length asked for
    }
    EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_END);
    hostDvdPoll();
    EXPECT_EQ(deliveries().size(), 3u); // each once

    // At the end of the file a transfer stops short; past it, it brings nothing.
    deliveries().clear();
    // Offset 90 of a 100-byte file leaves 10 bytes of the 64 asked for. Offset 500 is past the
    // end, yet the transfer is still delivered, with 0 bytes.
    ASSERT_TRUE(DVDReadAsyncPrio(&f[0], buf[0], 64, 90, record, 2));
    hostDvdPoll();
    ASSERT_TRUE(DVDReadAsyncPrio(&f[0], buf[0], 64, 500, record, 2));
    hostDvdPoll();
    ASSERT_EQ(deliveries().size(), 2u);
    EXPECT_EQ(deliveries()[0].result, 10);
    EXPECT_EQ(deliveries()[1].result, 0);
    EXPECT_EQ(buf[0][10], 0x5A);

    // Refused outright.
    EXPECT_FALSE(DVDReadAsyncPrio(&f[0], buf[0], 4, -1, record, 2));
    EXPECT_FALSE(DVDReadAsyncPrio(&f[0], buf[0], -4, 0, record, 2));
    EXPECT_FALSE(DVDReadAsyncPrio(&f[0], nullptr, 4, 0, record, 2));
    // Priorities run from 0 to DVD_PRIO_COUNT - 1.
    EXPECT_FALSE(DVDReadAsyncPrio(&f[0], buf[0], 4, 0, record, DVD_PRIO_COUNT));
    for (DVDFileInfo& fi : f)
        DVDClose(&fi);
    EXPECT_FALSE(DVDReadAsyncPrio(&f[0], buf[0], 4, 0, record, 2)); // closed
}

TEST_F(hostDvdTest, CancelAndCloseEndOutstandingTransfers) {
    useDir("dvd_cancel");
    writeFile(dir + "/F.BIN", pattern(64));
    DVDFileInfo a = {}, b = {};
    char buf[2][64];
    ASSERT_TRUE(DVDOpen("F.BIN", &a));
    ASSERT_TRUE(DVDOpen("F.BIN", &b));

    ASSERT_TRUE(DVDReadAsyncPrio(&a, buf[0], 32, 0, record, 2));
    ASSERT_TRUE(DVDReadAsyncPrio(&b, buf[1], 32, 0, record, 2));
    // The cancelled callbacks are not delivered at once but at the next poll, with the canceled
    // result and state.
    EXPECT_TRUE(DVDCancelAllAsync());
    hostDvdPoll();
    ASSERT_EQ(deliveries().size(), 2u);
    for (const delivery& d : deliveries()) {
        EXPECT_EQ(d.result, DVD_RESULT_CANCELED);
        EXPECT_EQ(d.state, DVD_STATE_CANCELED);
    }

    // Closing a file with a transfer outstanding cancels it at once.
    deliveries().clear();
    ASSERT_TRUE(DVDReadAsyncPrio(&a, buf[0], 32, 0, record, 2));
    // Unlike DVDCancelAllAsync, a close delivers the cancellation before it returns, and the later
    // poll adds nothing.
    EXPECT_TRUE(DVDClose(&a));
    ASSERT_EQ(deliveries().size(), 1u);
    EXPECT_EQ(deliveries()[0].result, DVD_RESULT_CANCELED);
    hostDvdPoll();
    EXPECT_EQ(deliveries().size(), 1u);
    EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_END);
    DVDClose(&b);
}

TEST_F(hostDvdTest, InjectedFaultsStopOrFailTransfers) {
    useDir("dvd_faults");
    writeFile(dir + "/F.BIN", pattern(64));
    DVDFileInfo f = {}, g = {};
    char buf[64];
    ASSERT_TRUE(DVDOpen("F.BIN", &f));
    ASSERT_TRUE(DVDOpen("F.BIN", &g));

    // Cover open for three looks: a transfer issued before it finishes; one issued after
    // waits until the cover is closed again.
    ASSERT_TRUE(DVDReadAsyncPrio(&f, buf, 8, 0, record, 2));
    // As the test counts them, the polls and the status queries are the looks. The third look, the
    // second poll, finds the cover closed and delivers g's transfer.
    hostDvdInjectDriveState(DVD_STATE_COVER_OPEN, 3);
    ASSERT_TRUE(DVDReadAsyncPrio(&g, buf + 8, 8, 8, record, 2));
    EXPECT_EQ(DVDCheckDisk(), 0);
    hostDvdPoll(); // look 1
    ASSERT_EQ(deliveries().size(), 1u);
    EXPECT_EQ(deliveries()[0].info, &f);
    EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_COVER_OPEN); // look 2
    // A synchronous read gives -1 while the cover is open.
    EXPECT_EQ(DVDReadPrio(&f, buf, 8, 0, 2), -1);
    hostDvdPoll(); // look 3: closed again
    ASSERT_EQ(deliveries().size(), 2u);
    EXPECT_EQ(deliveries()[1].result, 8);
    EXPECT_EQ(DVDCheckDisk(), 1);
    EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_END);

    // A read error fails the next transfer only.
    deliveries().clear();
    // One error is used up by the first of two transfers of equal priority, so the two are
    // delivered in the order they were issued.
    hostDvdInjectReadErrors(1);
    ASSERT_TRUE(DVDReadAsyncPrio(&f, buf, 8, 0, record, 2));
    ASSERT_TRUE(DVDReadAsyncPrio(&g, buf, 8, 0, record, 2));
    hostDvdPoll();
    ASSERT_EQ(deliveries().size(), 2u);
    EXPECT_EQ(deliveries()[0].result, DVD_RESULT_READ_ERROR);
    EXPECT_EQ(deliveries()[1].result, 8);

    // A fatal error fails everything until cleared.
    deliveries().clear();
    // A count of 0 keeps the state until hostDvdClearFaults; the WRONG_DISK case below stays the
    // same way.
    hostDvdInjectDriveState(DVD_STATE_FATAL_ERROR, 0);
    ASSERT_TRUE(DVDReadAsyncPrio(&f, buf, 8, 0, record, 2));
    hostDvdPoll();
    ASSERT_EQ(deliveries().size(), 1u);
    EXPECT_EQ(deliveries()[0].result, DVD_RESULT_FATAL_ERROR);
    EXPECT_EQ(deliveries()[0].state, DVD_STATE_FATAL_ERROR);
    EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_FATAL_ERROR);
    EXPECT_EQ(DVDReadPrio(&f, buf, 8, 0, 2), -1);
    hostDvdClearFaults();
    EXPECT_EQ(DVDReadPrio(&f, buf, 8, 0, 2), 8);
    DVDClose(&f);
    DVDClose(&g);
}

TEST_F(hostDvdTest, SwitchingOffForgetsTransfersOfTheRun) {
    useDir("dvd_poweroff");
    writeFile(dir + "/F.BIN", pattern(64));
    std::string data = dir;
    // Static, because the lambda cannot capture and the queued transfer keeps pointers to the file
    // and the buffer.
    static DVDFileInfo f;
    static char buf[64];
    hostRunResult r = runConsole({"-data=" + data}, [](int, char**) {
        DVDInit();
        ASSERT_TRUE(DVDOpen("F.BIN", &f));
        ASSERT_TRUE(DVDReadAsyncPrio(&f, buf, 8, 0, record, 2));
        hostPowerOff();
    });
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF);
    // The transfer queued before the power-off is never delivered, and the drive reports it is
    // idle.
    hostDvdPoll();
    EXPECT_TRUE(deliveries().empty());
    EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_END);
}

TEST_F(hostDvdTest, TheHoldSwitchKeepsBackOrFailsOneChosenTransfer) {
    useDir("dvd_hold");
    writeFile(dir + "/F.BIN", pattern(64));
    DVDFileInfo f = {}, g = {};
    char buf[64];
    ASSERT_TRUE(DVDOpen("F.BIN", &f));
    ASSERT_TRUE(DVDOpen("F.BIN", &g));

    // The transfer of 12 bytes is kept back for two polls; the 8-byte one is not.
    hostDvdHoldTransfer(12, 2, false);
    ASSERT_TRUE(DVDReadAsyncPrio(&f, buf, 12, 0, record, 2));
    ASSERT_TRUE(DVDReadAsyncPrio(&g, buf + 16, 8, 0, record, 2));
    hostDvdPoll();
    ASSERT_EQ(deliveries().size(), 1u);
    EXPECT_EQ(deliveries()[0].info, &g);
    EXPECT_EQ(DVDGetCommandBlockStatus(&f.cb), DVD_STATE_BUSY);
    EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_BUSY);
    hostDvdPoll();
    EXPECT_EQ(deliveries().size(), 1u);
    hostDvdPoll();
    ASSERT_EQ(deliveries().size(), 2u);
    EXPECT_EQ(deliveries()[1].info, &f);
    EXPECT_EQ(deliveries()[1].result, 12);
    EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_END);

    // Used once: the next 12-byte transfer goes through at once.
    deliveries().clear();
    ASSERT_TRUE(DVDReadAsyncPrio(&f, buf, 12, 0, record, 2));
    hostDvdPoll();
    ASSERT_EQ(deliveries().size(), 1u);

    // With `fail` the chosen transfer (any length: -1) completes with a read error.
    deliveries().clear();
    hostDvdHoldTransfer(-1, 1, true);
    ASSERT_TRUE(DVDReadAsyncPrio(&f, buf, 4, 0, record, 2));
    hostDvdPoll();
    EXPECT_TRUE(deliveries().empty());
    hostDvdPoll();
    ASSERT_EQ(deliveries().size(), 1u);
    EXPECT_EQ(deliveries()[0].result, DVD_RESULT_READ_ERROR);

    // A held transfer is cancelled with its file.
    deliveries().clear();
    // Held for ten polls, the transfer still ends at the close, as cancelled, without waiting for
    // the hold to run out.
    hostDvdHoldTransfer(-1, 10, false);
    ASSERT_TRUE(DVDReadAsyncPrio(&f, buf, 4, 0, record, 2));
    hostDvdPoll();
    EXPECT_TRUE(deliveries().empty());
    DVDClose(&f);
    ASSERT_EQ(deliveries().size(), 1u);
    EXPECT_EQ(deliveries()[0].result, DVD_RESULT_CANCELED);
    EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_END);
    DVDClose(&g);
}

TEST_F(hostDvdTest, AHoldInAStateMakesTheDriveReportItWhileTheTransferWaits) {
    useDir("dvd_hold_state");
    writeFile(dir + "/F.BIN", pattern(64));
    DVDFileInfo f = {};
    char buf[64];
    ASSERT_TRUE(DVDOpen("F.BIN", &f));
    // Only fault states can be held in; BUSY is refused.
    EXPECT_FALSE(hostDvdHoldTransferInState(12, 3, DVD_STATE_BUSY)); // not a fault
    ASSERT_TRUE(hostDvdHoldTransferInState(12, 3, DVD_STATE_COVER_OPEN));
    // Nothing happens until the chosen transfer is issued.
    EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_END);
    ASSERT_TRUE(DVDReadAsyncPrio(&f, buf, 12, 0, record, 2));
    EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_COVER_OPEN); // look 1
    EXPECT_EQ(DVDCheckDisk(), 0);
    hostDvdPoll(); // look 2: the transfer waits
    EXPECT_TRUE(deliveries().empty());
    // The third look finds the cover state gone; the drive reports BUSY because the transfer is
    // still queued, and the next poll delivers it.
    EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_BUSY); // look 3: worn off
    EXPECT_EQ(DVDCheckDisk(), 1);
    hostDvdPoll();
    ASSERT_EQ(deliveries().size(), 1u);
    EXPECT_EQ(deliveries()[0].result, 12);
    EXPECT_EQ(std::memcmp(buf, pattern(12).data(), 12), 0);

    // A fatal error does not wear off: the transfer fails and the drive stays in error.
    deliveries().clear();
    // A hold of 2 in the fatal state does not wear off after two looks; the drive stays in error
    // until faults are cleared.
    ASSERT_TRUE(hostDvdHoldTransferInState(-1, 2, DVD_STATE_FATAL_ERROR));
    ASSERT_TRUE(DVDReadAsyncPrio(&f, buf, 4, 0, record, 2));
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_FATAL_ERROR);
    hostDvdPoll();
    ASSERT_EQ(deliveries().size(), 1u);
    EXPECT_EQ(deliveries()[0].result, DVD_RESULT_FATAL_ERROR);
    EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_FATAL_ERROR);
    hostDvdClearFaults();
    DVDClose(&f);
}

TEST_F(hostDvdTest, AnOpenCoverStopsTheDriveUntilItIsClosed) {
    useDir("dvd_cover");
    writeFile(dir + "/F.BIN", pattern(64));
    DVDFileInfo f = {};
    char buf[64];
    ASSERT_TRUE(DVDOpen("F.BIN", &f));
    hostDvdSetCoverOpen(true);
    EXPECT_TRUE(hostDvdCoverOpen());
    ASSERT_TRUE(DVDReadAsyncPrio(&f, buf, 8, 0, record, 2));
    // Twenty polls with the cover open deliver nothing, so the open cover has no count that runs
    // out.
    for (int i = 0; i < 20; i++) {
        EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_COVER_OPEN);
        hostDvdPoll();
    }
    EXPECT_TRUE(deliveries().empty());
    EXPECT_EQ(DVDCheckDisk(), 0);
    hostDvdSetCoverOpen(false);
    EXPECT_FALSE(hostDvdCoverOpen());
    hostDvdPoll();
    ASSERT_EQ(deliveries().size(), 1u);
    EXPECT_EQ(deliveries()[0].result, 8);
    // Closing the cover ends only that state.
    hostDvdInjectDriveState(DVD_STATE_WRONG_DISK, 0);
    // The injected wrong-disk state has a count of 0, so closing the cover leaves it in place.
    hostDvdSetCoverOpen(false);
    EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_WRONG_DISK);
    hostDvdClearFaults();
    DVDClose(&f);
}

// Each form gives a length and a poll count, with or without a state name.
TEST(hostDvdOption, DiscHoldTakesAStateByName) {
    const char* good[] = {"-dischold=12:5",       "-dischold=12:5:nodisc", "-dischold=12:5:cover",
                          "-dischold=12:5:wrong", "-dischold=12:5:retry",  "-dischold=12:5:fatal"};
    for (const char* a : good) {
        std::vector<std::string> args = {"qv27", a};
        std::vector<char*> argv;
        // The parser takes char**, so argv points into strings the vector owns and can change.
        for (auto& s : args)
            argv.push_back(s.data());
        EXPECT_EQ(hostParseOptions(2, argv.data()), HOST_OPTIONS_RUN) << a;
    }
    // Parsing may leave options and a hold in place, so both are reset for the tests that follow.
    hostResetOptions();
    hostDvdClearFaults();
}
