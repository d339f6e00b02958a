#include "core/pack/xBinio.h"
#include "packTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

using namespace packtest;

namespace {

std::vector<int32_t>& transferStarts() {
    static std::vector<int32_t> t;
    return t;
}

void observe(const DVDFileInfo*, int32_t offset, int32_t, int32_t) {
    transferStarts().push_back(offset);
}

class xBinioTest : public ::testing::Test {
  protected:
    static std::string dir;

    // The files every test reads: a 70000-byte pattern, four known bytes, six bytes.
    static void SetUpTestSuite() {
        dir = useDisc("binio");
        put(dir, "BIG.BIN", pattern(70000, 1));
        put(dir, "FOUR.BIN", {1, 2, 3, 4, 5, 6, 7, 8});
        put(dir, "SIX.BIN", {1, 2, 3, 4, 5, 6});
        releaseDisc();
    }
    void SetUp() override {
        std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", dir.c_str());
        DVDInit();
        transferStarts().clear();
        hostDvdSetTransferObserver(observe);
    }
    void TearDown() override { releaseDisc(); }

    // Polls an asynchronous read to its end the way the game does, servicing the disc.
    static int finish(st_FILELOADINFO* fli) {
        for (int i = 0; i < 1000; i++) {
            int s = fli->AsyncReadStatus(fli);
            if (s != BINIO_ASYNC_INPROG)
                return s;
            iFileAsyncService();
        }
        return BINIO_ASYNC_INPROG;
    }
};
std::string xBinioTest::dir;

} // namespace

TEST_F(xBinioTest, ReadAheadServesSmallReadsFromWholeWindows) {
    std::vector<uint8_t> want = pattern(70000, 1);
    st_FILELOADINFO* fli = xBinioLoadCreate("BIG.BIN", 0);
    ASSERT_NE(fli, nullptr);
    EXPECT_EQ(fli->size, 70000);
    std::vector<char> buffer(32768);
    fli->SetBuffer(fli, buffer.data(), 32768);

    char a[4], b[4];
    EXPECT_EQ(fli->ReadBytes(fli, a, 4), 4);
    EXPECT_EQ(fli->ReadBytes(fli, b, 4), 4);
    EXPECT_EQ(std::memcmp(a, &want[0], 4), 0);
    EXPECT_EQ(std::memcmp(b, &want[4], 4), 0);
    // One window fill at 0 serves both reads.
    ASSERT_FALSE(transferStarts().empty());
    EXPECT_EQ(transferStarts().front(), 0);
    for (int32_t s : transferStarts())
        EXPECT_LT(s, 32768);
    size_t afterFirst = transferStarts().size();

    // A read across the window edge takes 2 bytes from the window at 0 and 2 from the
    // window at 32768, which is filled for it.
    ASSERT_EQ(fli->ReadSeek(fli, 32766), 1);
    int v = 0;
    EXPECT_EQ(fli->ReadMLongs(fli, &v, 1), 1);
    uint32_t expect = (uint32_t(want[32766]) << 24) | (uint32_t(want[32767]) << 16) |
                      (uint32_t(want[32768]) << 8) | want[32769];
    EXPECT_EQ(static_cast<uint32_t>(v), expect);
    ASSERT_GT(transferStarts().size(), afterFirst);
    EXPECT_EQ(transferStarts()[afterFirst], 32768);
    for (size_t i = afterFirst; i < transferStarts().size(); i++)
        EXPECT_GE(transferStarts()[i], 32768);
    EXPECT_EQ(fli->position, 32770);
    EXPECT_EQ(fli->error, FIOERR_NONE);

    // A read bigger than the buffer goes straight to the file.
    std::vector<char> big(40000);
    ASSERT_EQ(fli->ReadSeek(fli, 100), 1);
    EXPECT_EQ(fli->ReadBytes(fli, big.data(), 40000), 40000);
    EXPECT_EQ(std::memcmp(big.data(), &want[100], 40000), 0);
    fli->LoadDestroy(fli);
}

TEST_F(xBinioTest, ByteOrders) {
    st_FILELOADINFO* fli = xBinioLoadCreate("FOUR.BIN", 0);
    ASSERT_NE(fli, nullptr);
    int v = 0;
    EXPECT_EQ(fli->ReadMLongs(fli, &v, 1), 1);
    EXPECT_EQ(static_cast<uint32_t>(v), 0x01020304u);
    EXPECT_EQ(fli->ReadILongs(fli, &v, 1), 1);
    EXPECT_EQ(static_cast<uint32_t>(v), 0x08070605u);
    short s[2];
    fli->ReadSeek(fli, 0);
    EXPECT_EQ(fli->ReadMShorts(fli, s, 1), 1);
    EXPECT_EQ(static_cast<uint16_t>(s[0]), 0x0102);
    EXPECT_EQ(fli->ReadIShorts(fli, s, 1), 1);
    EXPECT_EQ(static_cast<uint16_t>(s[0]), 0x0403);
    double d;
    fli->ReadSeek(fli, 0);
    EXPECT_EQ(fli->ReadMDoubles(fli, &d, 1), 1);
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    EXPECT_EQ(bits, 0x0102030405060708ull);
    fli->LoadDestroy(fli);
}

TEST_F(xBinioTest, CountsAreCutToTheFileAndSeeksStayInside) {
    st_FILELOADINFO* fli = xBinioLoadCreate("SIX.BIN", 0);
    ASSERT_NE(fli, nullptr);
    int v[8] = {};
    // 8 elements asked, 6 bytes there: one 4-byte element, no error, 2 bytes left.
    EXPECT_EQ(fli->ReadMLongs(fli, v, 8), 1);
    EXPECT_EQ(fli->error, FIOERR_NONE);
    EXPECT_EQ(fli->remain, 2);
    EXPECT_EQ(v[1], 0);

    EXPECT_EQ(fli->ReadSeek(fli, 1000), 1);
    EXPECT_EQ(fli->position, 6);
    EXPECT_EQ(fli->remain, 0);
    char c;
    EXPECT_EQ(fli->ReadBytes(fli, &c, 1), 0);
    EXPECT_EQ(fli->ReadBytes(fli, &c, -5), 0);

    // A skip past the end is not cut; nothing can be read there.
    fli->ReadSeek(fli, 4);
    EXPECT_EQ(fli->SkipBytes(fli, 10), 1);
    EXPECT_EQ(fli->remain, -8);
    EXPECT_EQ(fli->ReadBytes(fli, &c, 1), 0);
    fli->LoadDestroy(fli);
}

TEST_F(xBinioTest, OneAsynchronousReadAtATime) {
    std::vector<uint8_t> want = pattern(70000, 1);
    st_FILELOADINFO* a = xBinioLoadCreate("BIG.BIN", 0);
    st_FILELOADINFO* b = xBinioLoadCreate("FOUR.BIN", 0);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->AsyncReadStatus(a), BINIO_ASYNC_NOOP);

    std::vector<char> buf(50000), small(4);
    ASSERT_EQ(a->AsyncMRead(a, 1000, buf.data(), 50000, 1), 1);
    EXPECT_EQ(a->AsyncMRead(a, 0, buf.data(), 10, 1), 0);
    EXPECT_EQ(b->AsyncMRead(b, 0, small.data(), 4, 1), 0);
    // Someone else's read counts as running.
    EXPECT_EQ(b->AsyncReadStatus(b), BINIO_ASYNC_INPROG);

    EXPECT_EQ(finish(a), BINIO_ASYNC_DONE);
    EXPECT_EQ(a->AsyncReadStatus(a), BINIO_ASYNC_NOOP); // reported once
    EXPECT_EQ(std::memcmp(buf.data(), &want[1000], 50000), 0);

    // Bytes arrive unchanged, whatever the element size.
    ASSERT_EQ(b->AsyncMRead(b, 0, small.data(), 1, 4), 1);
    EXPECT_EQ(finish(b), BINIO_ASYNC_DONE);
    EXPECT_EQ(std::vector<char>(small.begin(), small.end()), (std::vector<char>{1, 2, 3, 4}));

    // A failed read is reported once too, and frees the way for the next.
    hostDvdInjectReadErrors(1);
    ASSERT_EQ(b->AsyncIRead(b, 0, small.data(), 4, 1), 1);
    EXPECT_EQ(finish(b), BINIO_ASYNC_FAIL);
    EXPECT_EQ(b->AsyncReadStatus(b), BINIO_ASYNC_NOOP);
    EXPECT_EQ(b->AsyncIRead(b, 0, small.data(), 4, 1), 1);
    EXPECT_EQ(finish(b), BINIO_ASYNC_DONE);

    // Requests that could not be expressed are refused without reaching the disc.
    EXPECT_EQ(b->AsyncMRead(b, 0, small.data(), 0x40000000, 4), 0);
    EXPECT_EQ(b->AsyncMRead(b, -4, small.data(), 4, 1), 0);
    a->LoadDestroy(a);
    b->LoadDestroy(b);
}

TEST_F(xBinioTest, DestroyingTheReaderInFlightFreesTheContext) {
    st_FILELOADINFO* a = xBinioLoadCreate("BIG.BIN", 0);
    ASSERT_NE(a, nullptr);
    std::vector<char> buf(70000);
    ASSERT_EQ(a->AsyncMRead(a, 0, buf.data(), 70000, 1), 1);
    a->LoadDestroy(a);
    iFileAsyncService();
    st_FILELOADINFO* b = xBinioLoadCreate("FOUR.BIN", 0);
    ASSERT_NE(b, nullptr);
    char small[4];
    EXPECT_EQ(b->AsyncMRead(b, 0, small, 4, 1), 1);
    EXPECT_EQ(finish(b), BINIO_ASYNC_DONE);
    b->LoadDestroy(b);
}

TEST_F(xBinioTest, PoolAndMissingFiles) {
    EXPECT_EQ(xBinioLoadCreate("NONE.BIN", 0), nullptr);
    std::vector<st_FILELOADINFO*> open;
    for (int i = 0; i < BINIO_POOL_SIZE; i++) {
        open.push_back(xBinioLoadCreate("FOUR.BIN", 0));
        ASSERT_NE(open.back(), nullptr);
        EXPECT_EQ(open.back()->lockid, i);
    }
    EXPECT_EQ(xBinioLoadCreate("FOUR.BIN", 0), nullptr);
    open[3]->LoadDestroy(open[3]);
    st_FILELOADINFO* again = xBinioLoadCreate("FOUR.BIN", 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->lockid, 3);
    open[3] = again;
    for (st_FILELOADINFO* f : open)
        f->LoadDestroy(f);
}

// A read that stops short of what the file holds is an error, and says where it stopped;
// a read that asks past the end of the file is not.
TEST_F(xBinioTest, ShortReadsFailAndSayWhere) {
    put(dir, "SHRINKS.BIN", pattern(10000, 2));
    std::vector<char> buf(16384);

    st_FILELOADINFO* fli = xBinioLoadCreate("SHRINKS.BIN", 0);
    ASSERT_NE(fli, nullptr);
    ASSERT_EQ(fli->AsyncMRead(fli, 8000, buf.data(), 4096, 1), 1);
    EXPECT_EQ(finish(fli), BINIO_ASYNC_DONE); // 2000 bytes there, all delivered

    // The file shrinks while open.
    std::filesystem::resize_file(dir + "/SHRINKS.BIN", 6000);
    ASSERT_EQ(fli->AsyncMRead(fli, 4000, buf.data(), 4096, 1), 1);
    EXPECT_EQ(finish(fli), BINIO_ASYNC_FAIL);
    EXPECT_EQ(fli->errpos, 6000);
    EXPECT_EQ(fli->error, FIOERR_NONE); // a failed asynchronous read may be tried again

    ASSERT_EQ(fli->ReadSeek(fli, 5000), 1);
    EXPECT_EQ(fli->ReadBytes(fli, buf.data(), 3000), 1000);
    EXPECT_EQ(fli->error, FIOERR_READFAIL);
    EXPECT_EQ(fli->errpos, 6000);
    EXPECT_EQ(fli->AsyncMRead(fli, 0, buf.data(), 4, 1), 0); // refused from now on
    fli->LoadDestroy(fli);

    // A disc read error in a synchronous read.
    put(dir, "SHRINKS.BIN", pattern(10000, 2));
    fli = xBinioLoadCreate("SHRINKS.BIN", 0);
    ASSERT_NE(fli, nullptr);
    hostDvdInjectReadErrors(1);
    EXPECT_EQ(fli->ReadBytes(fli, buf.data(), 100), 0);
    EXPECT_EQ(fli->error, FIOERR_READFAIL);
    EXPECT_EQ(fli->errpos, 0);
    fli->LoadDestroy(fli);
}
