/*
 * Tests for a serialiser that hands out fixed regions of one main buffer to clients keyed by
 * four-character ids, then writes and reads values into a client's region as a bit stream.
 * Start-up takes a record count and a zero-terminated table of id and size rows; table rows are
 * claimed at once, and any other id claims a 400-byte default record on its first setClient,
 * placed after earlier claims in claim order. Each xSerial cursor tracks bitsUsed and an overflow
 * flag; accesses past the client's size are dropped and flagged, and reads there yield zeros.
 * Traversal visits claimed ids in ascending order, and the save filler reports the unclaimed rest
 * of the buffer.
 */
#include "core/save/xSerial.h"

#include "core/util/xUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

const uint32_t PLYR = xFourCC('P', 'L', 'Y', 'R');

// The {0, 0} row ends the table; PLYR's 328 bytes are placed at offset 0.
const st_SERIAL_PERCID_SIZE kTable[] = {{PLYR, 328}, {0, 0}};

// Every test starts from a freshly built serialiser with the program's table.
class XSerial : public ::testing::Test {
  protected:
    // 128 records in all: PLYR plus the 127 defaults that the record-exhaustion test claims.
    void SetUp() override { ASSERT_EQ(xSerialStartup(128, kTable), 1); }
    void TearDown() override { EXPECT_EQ(xSerialShutdown(), 0); }
};

// Copies the first n bytes of the cursor's current client region.
std::vector<uint8_t> bytesOf(const xSerial& s, int n) {
    return std::vector<uint8_t>(s.client->buffer, s.client->buffer + n);
}

std::vector<uint32_t> sVisited;
int sStopAfter = 0;

// Traversal gives each claimed id a cursor already set to that client at bit 0; returning 0 stops
// it, and an sStopAfter of 0 never equals a count of at least 1, so every id is visited.
int recordVisit(uint32_t id, xSerial* cursor) {
    EXPECT_EQ(cursor->clientId, id);
    EXPECT_EQ(cursor->bitsUsed, 0);
    sVisited.push_back(id);
    return static_cast<int>(sVisited.size()) != sStopAfter;
}

std::vector<uint32_t> claimedIds() {
    sVisited.clear();
    sStopAfter = 0;
    xSerialTraverse(recordVisit);
    return sVisited;
}

} // namespace

TEST_F(XSerial, LayoutClaimsNewIdsInOrderOfUseAndKeepsTheTableSorted) {
    xSerial s;
    s.setClient(PLYR);
    ASSERT_NE(s.client, nullptr);
    EXPECT_EQ(s.client->offset, 0);
    EXPECT_EQ(s.client->size, 328);
    EXPECT_EQ(s.baseOffset, 0);

    // Only the table's row is claimed at start: the filler reserves the rest of the 51,128
    // bytes plus its own 8.
    int first = 0, reserved = 0;
    EXPECT_EQ(xSER_xsgclt_svinfo_fill(nullptr, nullptr, &first, &reserved), 1);
    // 51128 - 328 + 8 = 50808: the buffer less PLYR's row, plus the filler's own 8 bytes.
    EXPECT_EQ(first, 51128 - 328 + 8);
    EXPECT_EQ(reserved, first);

    const uint32_t B = xFourCC('B', 'B', '0', '1');
    const uint32_t A = xFourCC('A', 'A', '0', '1');
    xSerial b, a;
    b.setClient(B);
    a.setClient(A);
    // B is claimed first and gets 328; A follows at 328 + 400 = 728.
    EXPECT_EQ(b.client->offset, 328);
    EXPECT_EQ(a.client->offset, 728);
    EXPECT_EQ(a.client->size, 400);
    EXPECT_EQ(a.client->buffer, b.client->buffer + 400);
    // Traversal is in ascending id order, so A comes before B although B was claimed first.
    EXPECT_EQ(claimedIds(), (std::vector<uint32_t>{A, B, PLYR}));

    // Naming an id again finds the same record.
    xSerial again;
    again.setClient(B);
    EXPECT_EQ(again.client, b.client);
    EXPECT_EQ(claimedIds().size(), 3u);

    EXPECT_EQ(xSER_xsgclt_svinfo_clt(a.client, nullptr, &first, &reserved), 1);
    EXPECT_EQ(first, 400);
    EXPECT_EQ(xSER_xsgclt_svinfo_fill(nullptr, nullptr, &first, &reserved), 1);
    // Two default records of 400 bytes are now claimed as well: 51128 - 328 - 800 + 8 = 50008.
    EXPECT_EQ(first, 51128 - 328 - 800 + 8);
}

TEST_F(XSerial, StoredFormIsTheConsolesByteForByte) {
    xSerial s;
    s.setClient(PLYR);
    EXPECT_EQ(s.Write(0x11223344u), 32);
    // The 32-bit value is stored least significant byte first.
    EXPECT_EQ(bytesOf(s, 4), (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11}));

    s.setClient(xFourCC('S', 'H', 'R', 'T'));
    EXPECT_EQ(s.Write(static_cast<short>(0x1234)), 16);
    EXPECT_EQ(s.Write_b1(1), 1);
    // The short lands in bytes 2 and 3, and the bit written after it in the low bit of byte 1.
    EXPECT_EQ(bytesOf(s, 4), (std::vector<uint8_t>{0x00, 0x01, 0x34, 0x12}));

    s.setClient(xFourCC('B', 'I', 'T', 'N'));
    EXPECT_EQ(s.Write_bn(5, 3), 3);
    EXPECT_EQ(bytesOf(s, 4), (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x05}));
    s.setClient(xFourCC('B', 'I', 'T', 'N'));
    unsigned int v = 0xFFFFFFF0u;
    EXPECT_EQ(s.Read_bn(&v, 3), 3);
    // Only the 3 low bits change: F0 has low bits 000, which become 101, giving F5.
    EXPECT_EQ(v, 0xFFFFFFF5u);

    // A bit read lands in bit 0 and leaves the rest of the destination alone.
    s.setClient(xFourCC('O', 'N', 'E', ' '));
    s.Write_b1(1);
    s.setClient(xFourCC('O', 'N', 'E', ' '));
    // -2 has bit 0 clear and every other bit set.
    int bit = static_cast<int>(0xFFFFFFFEu);
    EXPECT_EQ(s.Read_b1(&bit), 1);
    EXPECT_EQ(static_cast<uint32_t>(bit), 0xFFFFFFFFu);
}

TEST_F(XSerial, ValuesRoundTripInWriteOrder) {
    const uint32_t id = xFourCC('R', 'N', 'D', 'T');
    struct {
        char name[5];
        uint16_t pair[2];
    } blob = {"abcd", {0xBEEF, 0x0102}};
    uint32_t words[2] = {0xDEADBEEFu, 0x0000002Au};

    xSerial w;
    w.setClient(id);
    w.Write_b1(1);
    w.Write(-1.5f);
    w.Write(-123456789);
    w.Write(0xCAFEF00Du);
    w.Write(static_cast<short>(-2));
    w.Write(static_cast<unsigned char>(0xA5));
    w.Write_bn(0x2D, 6);
    w.Write(reinterpret_cast<const char*>(&blob), sizeof(blob), 1);
    // A count of 0 with a negative size moves -(-38) = 38 bits: 32 of the first word and 6 of the
    // second.
    w.Write(reinterpret_cast<const char*>(words), 0, -38);
    w.Write_b1(0);
    EXPECT_EQ(w.overflow, 0);
    const int used = w.bitsUsed;
    EXPECT_EQ(used, 1 + 32 + 32 + 32 + 16 + 8 + 6 + 8 * static_cast<int>(sizeof(blob)) + 38 + 1);

    xSerial r;
    r.setClient(id);
    int b = 7;
    float f = 0;
    int i = 0;
    unsigned int u = 0;
    short sh = 0;
    unsigned char c = 0;
    unsigned int bits = 0xFFFFFF00u;
    decltype(blob) blobBack{};
    uint32_t wordsBack[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    int last = 1;
    r.Read_b1(&b);
    r.Read(&f);
    r.Read(&i);
    r.Read(&u);
    r.Read(&sh);
    r.Read(&c);
    r.Read_bn(&bits, 6);
    r.Read(reinterpret_cast<char*>(&blobBack), sizeof(blobBack), 1);
    r.Read(reinterpret_cast<char*>(wordsBack), 0, -38);
    r.Read_b1(&last);
    EXPECT_EQ(b, 7); // bit 0 of 7 was already 1
    EXPECT_EQ(f, -1.5f);
    EXPECT_EQ(i, -123456789);
    EXPECT_EQ(u, 0xCAFEF00Du);
    EXPECT_EQ(sh, -2);
    EXPECT_EQ(c, 0xA5);
    // The 6 bits 101101 replace only bits 0 to 5, so ...00 becomes ...2D.
    EXPECT_EQ(bits, 0xFFFFFF2Du);
    EXPECT_EQ(std::memcmp(&blobBack, &blob, sizeof(blob)), 0);
    EXPECT_EQ(wordsBack[0], 0xDEADBEEFu);
    // Only the 6 low bits of the second word moved.
    EXPECT_EQ(wordsBack[1], 0xFFFFFFEAu);
    EXPECT_EQ(last, 0);
    EXPECT_EQ(r.bitsUsed, used);
    EXPECT_EQ(r.overflow, 0);
}

TEST_F(XSerial, AccessPastTheEndIsDroppedAndFlagged) {
    const uint32_t neighbour = xFourCC('N', 'E', 'X', 'T');
    std::vector<char> ones(328, static_cast<char>(0xFF));

    xSerial s;
    s.setClient(PLYR);
    // Bit 2,624 is the last one that fits.
    EXPECT_EQ(s.Write(ones.data(), 1, 327), 327 * 8);
    EXPECT_EQ(s.Write_bn(0x7F, 7), 7);
    EXPECT_EQ(s.Write_b1(1), 1);
    EXPECT_EQ(s.overflow, 0);
    EXPECT_EQ(s.bitsUsed, 2624);
    // The count still comes back as 1, but the bit is dropped: overflow is set and bitsUsed stays
    // at 2624.
    EXPECT_EQ(s.Write_b1(1), 1);
    EXPECT_EQ(s.overflow, 1);
    EXPECT_EQ(s.Write(0x12345678u), 32);
    EXPECT_EQ(s.bitsUsed, 2624);

    // The next client's bytes, right behind "PLYR" in the main buffer, stay untouched.
    xSerial n;
    n.setClient(neighbour);
    EXPECT_EQ(n.client->offset, 328);
    EXPECT_EQ(bytesOf(n, 8), std::vector<uint8_t>(8, 0));

    // Reading across the end: the bits that exist arrive, the rest read as 0.
    s.setClient(PLYR);
    std::vector<char> skip(326);
    // Skipping 326 bytes leaves 16 bits, both bytes all ones from the writes above.
    s.Read(skip.data(), 1, 326);
    EXPECT_EQ(s.overflow, 0);
    unsigned int v = 0xFFFFFFFFu;
    EXPECT_EQ(s.Read(&v), 32);
    // The 16 bits that exist fill the upper half and the missing 16 read as zeros.
    EXPECT_EQ(v, 0xFFFF0000u);
    EXPECT_EQ(s.overflow, 1);
    int bit = 1;
    EXPECT_EQ(s.Read_b1(&bit), 1);
    // Past the end the bit reads as 0 even though a 1 was written there.
    EXPECT_EQ(bit, 0);
}

TEST_F(XSerial, ZeroCountMovesNothing) {
    xSerial s;
    s.setClient(PLYR);
    char c = 0x5A;
    EXPECT_EQ(s.Write(&c, 1, 0), 0);
    EXPECT_EQ(s.Read(&c, 1, 0), 0);
    EXPECT_EQ(c, 0x5A);
    EXPECT_EQ(s.bitsUsed, 0);
    EXPECT_EQ(s.overflow, 0);
    EXPECT_EQ(bytesOf(s, 4), std::vector<uint8_t>(4, 0));
}

TEST_F(XSerial, TraverseStopsAtTheFirstZero) {
    xSerial s;
    s.setClient(xFourCC('Z', 'Z', 'Z', 'Z'));
    s.setClient(xFourCC('C', 'C', 'C', 'C'));
    sVisited.clear();
    sStopAfter = 1;
    xSerialTraverse(recordVisit);
    // CCCC sorts before PLYR and ZZZZ, so it is visited first, and the callback's 0 after one
    // visit stops the rest.
    EXPECT_EQ(sVisited, (std::vector<uint32_t>{xFourCC('C', 'C', 'C', 'C')}));
    EXPECT_EQ(claimedIds().size(), 3u);
}

TEST_F(XSerial, WipeClearsContentsButKeepsClients) {
    xSerial s;
    s.setClient(xFourCC('W', 'I', 'P', 'E'));
    s.Write(0xFFFFFFFFu);
    uint8_t* where = s.client->buffer;
    xSerialWipeMainBuffer();
    s.setClient(xFourCC('W', 'I', 'P', 'E'));
    // The wipe keeps the record and its buffer address and only zeroes the bytes.
    EXPECT_EQ(s.client->buffer, where);
    unsigned int v = 1;
    s.Read(&v);
    EXPECT_EQ(v, 0u);
    // PLYR and WIPE are still claimed after the wipe.
    EXPECT_EQ(claimedIds().size(), 2u);
}

TEST_F(XSerial, RunningOutOfRecordsNeverSharesAClient) {
    // 127 default records follow "PLYR"; they can all be claimed.
    xSerial s;
    for (uint32_t k = 0; k < 127; k++) {
        s.setClient(0x01000000u + k);
        ASSERT_NE(s.client, nullptr);
        s.Write(0xA5A5A5A5u);
    }
    // The 127 defaults plus PLYR use up all 128 records.
    EXPECT_EQ(claimedIds().size(), 128u);

    // One more id finds no record: what is written to it goes nowhere, reads give 0.
    s.setClient(0x7F000000u);
    EXPECT_EQ(s.client, nullptr);
    // With no client the write still reports 32 bits, but nothing is stored and overflow is set.
    EXPECT_EQ(s.Write(0x12345678u), 32);
    EXPECT_EQ(s.overflow, 1);
    unsigned int v = 0xFFFFFFFFu;
    s.Read(&v);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(claimedIds().size(), 128u);

    xSerial last;
    last.setClient(0x01000000u + 126);
    last.Read(&v);
    // The last claimed record still holds its value, so the failed claim did not reuse it.
    EXPECT_EQ(v, 0xA5A5A5A5u);
}

TEST_F(XSerial, LoadingAnUnknownBlockClaimsADefaultClient) {
    const uint32_t id = xFourCC('N', 'E', 'W', '!');
    // A load callback for an id with no record claims a default one for it, here placed first
    // after PLYR at 328.
    EXPECT_EQ(xSER_xsgclt_ldproc_clt(nullptr, nullptr, nullptr, id, 400), 1);
    EXPECT_EQ(claimedIds(), (std::vector<uint32_t>{id, PLYR}));
    xSerial s;
    s.setClient(id);
    EXPECT_EQ(s.client->size, 400);
    EXPECT_EQ(s.client->offset, 328);
}
