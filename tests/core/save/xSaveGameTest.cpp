// The save-game engine over host cards: the container byte for byte, the load's checks and
// callbacks, the session's rules, the card's failures, the game slots and the autosave cache.
#include "core/save/xSaveGame.h"

#include "host/card/hostCard.h"
#include "host/dvd/hostDvd.h"
#include "host/os/hostOS.h"
#include "platform/mem/iMemMgr.h"
#include "platform/save/iSaveGame.h"
#include "testCards.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

// CRC-32 with polynomial 0x04C11DB7, MSB first, start all ones, no final xor, bit by bit.
uint32_t crcMpeg2(const uint8_t* p, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) {
        // Each byte is xored into the top eight bits, so the register shifts out most significant
        // bit first, and the polynomial is folded in only when the bit leaving bit 31 is set; the
        // test below checks that "123456789" gives 0x0376E6E7.
        crc ^= uint32_t(p[i]) << 24;
        for (int b = 0; b < 8; b++)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// Reads four bytes big-endian, so bytes 00 00 01 1C at `at` give 284.
uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) |
           b[at + 3];
}
void putBe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++)
        b[at + i] = uint8_t(v >> (24 - 8 * i));
}
// Packs the four characters big-endian with the first one in the top byte; each passes through
// uint8_t so a character above 0x7F cannot sign-extend into the higher bytes.
uint32_t id(const char* t) {
    return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) |
           (uint32_t(uint8_t(t[2])) << 8) | uint8_t(t[3]);
}

// A container made by hand: header, then blocks of (id, R, bytes); CRC filled in.
std::vector<uint8_t> container(const std::vector<std::tuple<const char*, int, std::string>>& blocks) {
    // The 16-byte header holds the magic at 0, the version 1 at 4, the total size at 8 and the CRC
    // at 12; size and CRC stay zero until every block is in.
    std::vector<uint8_t> b(16, 0);
    putBe32(b, 0, id("GDAT"));
    putBe32(b, 4, 1);
    for (const auto& [name, reserved, data] : blocks) {
        const size_t at = b.size();
        // Each block takes a 12-byte header plus its R reserved bytes, all set to 0xBF first, so
        // the part of the reservation that the data does not cover reads as fill.
        b.resize(at + 12 + size_t(reserved), 0xBF);
        putBe32(b, at, id(name));
        // The header keeps the reserved count at +4 and the used count at +8, matching the
        // leader's 256 and 110 that the first test reads at offsets 20 and 24.
        putBe32(b, at + 4, uint32_t(reserved));
        putBe32(b, at + 8, uint32_t(data.size()));
        std::memcpy(b.data() + at + 12, data.data(), data.size());
    }
    // The size counts the header too, so one leader block of 256 reserved bytes gives 16 + 12 +
    // 256 = 284; the CRC is computed after the size is stored, so it covers every byte from offset
    // 16, the size included.
    putBe32(b, 8, uint32_t(b.size()));
    putBe32(b, 12, crcMpeg2(b.data() + 16, b.size() - 16));
    return b;
}

// What the load clients of a test saw.
std::vector<std::string> gSeen;
// Compared with the block id a callback receives; 0 matches no four-letter id, so by default every
// client accepts.
int gRefuse = 0; // the client whose id has this number refuses

int recordLoad(void*, st_XSAVEGAME_DATA* s, st_XSAVEGAME_READCONTEXT* ctx, uint32_t blockId,
               int used) {
    // The buffer is exactly the used count the engine passes, so one read asks for the whole block
    // and nothing more.
    std::string bytes(size_t(used), '\0');
    const int got = xSGReadData(s, ctx, bytes.data(), 1, used);
    char name[5] = {char(blockId >> 24), char(blockId >> 16), char(blockId >> 8), char(blockId), 0};
    // An entry reads "NAME=bytes", or "NAME=?" when the read returned 0.
    gSeen.push_back(std::string(name) + "=" + (got ? bytes : "?"));
    // Returning 0 is the refusal that stops the callbacks after this one and makes the wrap-up
    // return 0.
    return blockId == uint32_t(gRefuse) ? 0 : 1;
}

class xSaveGameTest : public ::testing::Test {
  protected:
    std::string cardA;

    // Slot 0 points at a scratch directory and slot 1 at none, so target 0 has a card and target 1
    // never does; the recorder's state is reset so no test sees another's blocks.
    void SetUp() override {
        DVDInit();
        hostCardClearFaults();
        cardA = scratchDir("cardA");
        hostCardSetSlot(0, cardA.c_str());
        hostCardSetSlot(1, nullptr);
        xSGStartup();
        gSeen.clear();
        gRefuse = 0;
    }
    // The engine is shut down before the card faults and host options are cleared.
    void TearDown() override {
        xSGShutdown();
        hostCardClearFaults();
        hostResetOptions();
    }

    std::vector<uint8_t> payloadOf(int slot) { return qv27test::gameSlotPayload(slot); }
    // A save of the leader alone into a game slot; the status xSGAsyncStatus gave.
    int saveLeader(int slot, const char* label, int progress, int thumb,
                   en_XSG_WHYFAIL* why = nullptr) {
        // A save runs Init, target and slot selection, Setup, Process, AsyncStatus, Wrapup and
        // Done in that order; the checks expect Wrapup to return what Process returned and Done to
        // return 1.
        st_XSAVEGAME_DATA* s = xSGInit(XSG_MODE_SAVE);
        EXPECT_NE(s, nullptr);
        xSGTgtSelect(s, 0);
        xSGGameSet(s, slot);
        EXPECT_EQ(xSGSetup(s, slot, label, progress, 0x0102030405060708LL, thumb), 1);
        const int processed = xSGProcess(s);
        // In these tests 2 is the status of a finished save and 3 that of a failed one.
        const int status = xSGAsyncStatus(s, 1, why, nullptr);
        EXPECT_EQ(xSGWrapup(s), processed);
        EXPECT_EQ(xSGDone(s), 1);
        return status;
    }
    // Loads a payload from memory with the recording client on `ids` (null: catch-all too).
    int load(const std::vector<uint8_t>& payload, const std::vector<const char*>& ids,
             bool catchAll) {
        // Clients are registered in the order of `ids`, with the catch-all (id 0) last; the
        // payload is loaded straight from memory, and the wrap-up result is returned: 1 when all
        // accepted, 0 when a callback refused, -1 when the container was rejected.
        st_XSAVEGAME_DATA* s = xSGInit(XSG_MODE_LOAD);
        for (const char* i : ids)
            xSGAddLoadClient(s, id(i), nullptr, recordLoad);
        if (catchAll)
            xSGAddLoadClient(s, 0, nullptr, recordLoad);
        EXPECT_EQ(xSGLoadFromMemory(s, reinterpret_cast<const char*>(payload.data()),
                                    int(payload.size())),
                  1);
        const int r = xSGWrapup(s);
        xSGDone(s);
        return r;
    }
};

} // namespace

TEST_F(xSaveGameTest, ALeaderOnlySaveIsTheContainerByteForByte) {
    EXPECT_EQ(saveLeader(1, "Jungle Gym", 50, 300), 2);
    const std::vector<uint8_t> p = payloadOf(1);
    // 284 = 16 header bytes + 12 block-header bytes + the leader's 256 reserved bytes.
    ASSERT_GE(p.size(), 284u);
    EXPECT_EQ(be32(p, 0), id("GDAT"));
    EXPECT_EQ(be32(p, 4), 1u);
    EXPECT_EQ(be32(p, 8), 284u);
    // The CRC covers the 284 - 16 = 268 bytes after the header.
    EXPECT_EQ(be32(p, 12), crcMpeg2(p.data() + 16, 268));
    EXPECT_EQ(be32(p, 16), id("LEDR"));
    EXPECT_EQ(be32(p, 20), 256u);
    EXPECT_EQ(be32(p, 24), 110u);
    EXPECT_STREQ(reinterpret_cast<const char*>(p.data() + 28), "Jungle Gym");
    // The label field is 64 bytes, so the progress sits at +64; the 64-bit value from Setup
    // follows at +72 and +76, high word first.
    EXPECT_EQ(be32(p, 28 + 64), 50u);
    EXPECT_EQ(be32(p, 28 + 68), 0u);
    EXPECT_EQ(be32(p, 28 + 72), 0x01020304u);
    EXPECT_EQ(be32(p, 28 + 76), 0x05060708u);
    EXPECT_EQ(p[28 + 80], 44); // 300's low byte
    for (int i = 81; i < 88; i++)
        EXPECT_EQ(p[28 + i], 0) << i;
    // The 22-byte marker ends the leader's data: 88 + 22 = 110, the used count at offset 24.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data() + 28 + 88), 22),
              "--TakeMeToYourLeader--");
    // Bytes 138 to 283 are the unused rest of the 256-byte reservation.
    for (size_t i = 28 + 110; i < 284; i++)
        ASSERT_EQ(p[i], 0xBF) << i;
    // The card pads the payload with zeros to its sector.
    for (size_t i = 284; i < p.size(); i++)
        ASSERT_EQ(p[i], 0) << i;
    // The check value of the CRC itself.
    EXPECT_EQ(crcMpeg2(reinterpret_cast<const uint8_t*>("123456789"), 9), 0x0376E6E7u);
}

TEST_F(xSaveGameTest, ClientsWriteTheirBlocksInOrderWithFill) {
    struct client {
        const char* name;
        int first, reserved;
        std::string data;
    };
    // PREF fills 20 of its 40 reserved bytes; ROOM's info callback reports 6 but its write
    // callback sends only the four bytes "DM01".
    static const client clients[] = {{"PREF", 20, 40, std::string(20, 'p')},
                                     {"ROOM", 6, 12, "DM01"}};
    st_XSAVEGAME_DATA* s = xSGInit(XSG_MODE_SAVE);
    xSGTgtSelect(s, 0);
    for (const client& c : clients)
        xSGAddSaveClient(
            s, id(c.name), const_cast<client*>(&c),
            [](void* d, st_XSAVEGAME_DATA*, int* f, int* r) {
                *f = static_cast<client*>(d)->first;
                *r = static_cast<client*>(d)->reserved;
                return 1;
            },
            [](void* d, st_XSAVEGAME_DATA* ss, st_XSAVEGAME_WRITECONTEXT* ctx) {
                const std::string& t = static_cast<client*>(d)->data;
                return xSGWriteData(ss, ctx, t.data(), 1, int(t.size()));
            });
    ASSERT_EQ(xSGSetup(s, 0, "x", 0, 0, 0), 1);
    ASSERT_EQ(xSGProcess(s), 1);
    EXPECT_EQ(xSGAsyncStatus(s, 1, nullptr, nullptr), 2); // a null reason is fine
    EXPECT_EQ(xSGDone(s), 1);
    const std::vector<uint8_t> p = payloadOf(0);
    // All reservations written: the size is 16 + (12 + 256) + (12 + 40) + (12 + 12).
    ASSERT_EQ(be32(p, 8), 360u);
    // The client blocks start right after the leader block, which ends at 16 + 12 + 256 = 284.
    EXPECT_EQ(be32(p, 284), id("PREF"));
    EXPECT_EQ(be32(p, 288), 40u);
    EXPECT_EQ(be32(p, 292), 20u);
    EXPECT_EQ(p[296 + 19], 'p');
    for (int i = 20; i < 40; i++)
        EXPECT_EQ(p[296 + i], 0xBF) << i;
    // 336 = 284 + 12 + 40; ROOM's used count at 344 is the 4 bytes written, not the 6 its info
    // callback gave.
    EXPECT_EQ(be32(p, 336), id("ROOM"));
    EXPECT_EQ(be32(p, 340), 12u);
    EXPECT_EQ(be32(p, 344), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data() + 348), 4), "DM01");

    // Loaded back from the card: the blocks reach their clients; the leader is the engine's.
    s = xSGInit(XSG_MODE_LOAD);
    ASSERT_EQ(xSGTgtSelect(s, 0), 1);
    xSGGameSet(s, 0);
    xSGAddLoadClient(s, id("ROOM"), nullptr, recordLoad);
    xSGAddLoadClient(s, id("PREF"), nullptr, recordLoad);
    ASSERT_EQ(xSGSetup(s), 1);
    ASSERT_EQ(xSGProcess(s), 1);
    EXPECT_EQ(xSGAsyncStatus(s, 1, nullptr, nullptr), 2);
    EXPECT_EQ(xSGWrapup(s), 1);
    xSGDone(s);
    // The callbacks come in registration order (ROOM, then PREF) although PREF comes first on the
    // card.
    EXPECT_EQ(gSeen, (std::vector<std::string>{"ROOM=DM01", "PREF=" + std::string(20, 'p')}));
}

TEST_F(xSaveGameTest, TheLoadChecksTheContainerBeforeAnyCallback) {
    const std::vector<uint8_t> good =
        container({{"LEDR", 256, std::string(110, 'L')}, {"AAAA", 8, "aaaa"},
                   {"ZZZZ", 4, "zz"}, {"BBBB", 4, "bbbb"}});
    EXPECT_EQ(load(good, {"AAAA", "BBBB"}, false), 1);
    // The block nobody registered is skipped.
    EXPECT_EQ(gSeen, (std::vector<std::string>{"AAAA=aaaa", "BBBB=bbbb"}));

    // The catch-all hears the unknown block at once, as the scan meets it.
    gSeen.clear();
    EXPECT_EQ(load(good, {"AAAA", "BBBB"}, true), 1);
    // ZZZZ sits between AAAA and BBBB in the container yet is heard first, so the catch-all runs
    // during the scan while the registered clients are called afterwards in registration order.
    EXPECT_EQ(gSeen, (std::vector<std::string>{"ZZZZ=zz", "AAAA=aaaa", "BBBB=bbbb"}));

    // A callback that refuses stops the ones after it; those before keep what they read.
    gSeen.clear();
    gRefuse = int(id("AAAA"));
    // AAAA refuses, so BBBB's callback never runs and the wrap-up returns 0.
    EXPECT_EQ(load(good, {"AAAA", "BBBB"}, false), 0);
    EXPECT_EQ(gSeen, (std::vector<std::string>{"AAAA=aaaa"}));
    gRefuse = 0;

    // Damage of every kind: -1 and no callback.
    struct bad {
        const char* what;
        size_t at;
        uint32_t value; // written big-endian at `at`; the CRC is not fixed up
        bool fixCrc;
    } cases[] = {
        {"a byte after offset 16", 300, 0x41414141, false},
        {"magic", 0, id("GDAX"), false},
        {"version", 4, 2, false},
        {"size above the bytes read", 8, uint32_t(good.size()) + 1, false},
        {"size far above", 8, 0x7FFFFFF0u, false},
        {"size below the header", 8, 8, false},
        {"R negative", 16 + 4, 0xFFFFFFF0u, true},
        {"R past the container", 16 + 4, 100000, true},
        {"U negative", 16 + 8, 0x80000000u, true},
        {"U past the container", 16 + 268 + 8, 1000, true},
    };
    // Each case patches one field of a copy of the good container; rows with fixCrc recompute the
    // CRC, so only the patched field is wrong.
    for (const bad& c : cases) {
        std::vector<uint8_t> b = good;
        putBe32(b, c.at, c.value);
        if (c.fixCrc)
            putBe32(b, 12, crcMpeg2(b.data() + 16, b.size() - 16));
        gSeen.clear();
        EXPECT_EQ(load(b, {"AAAA", "BBBB"}, true), -1) << c.what;
        // Rejection happens before any callback runs, the catch-all included.
        EXPECT_TRUE(gSeen.empty()) << c.what;
    }
    // A container shorter than its last block header.
    std::vector<uint8_t> cut = good;
    cut.resize(good.size() - 4);
    // Size and CRC are rewritten to match the cut bytes, so only the block layout no longer fits
    // the container.
    putBe32(cut, 8, uint32_t(cut.size()));
    putBe32(cut, 12, crcMpeg2(cut.data() + 16, cut.size() - 16));
    EXPECT_EQ(load(cut, {"AAAA"}, true), -1);
    // A payload shorter than a header.
    EXPECT_EQ(load(std::vector<uint8_t>(good.begin(), good.begin() + 10), {}, true), -1);
}

TEST_F(xSaveGameTest, AReadLargerThanTheBlockReadsNothing) {
    // Static so the captureless lambda, passed as a plain function pointer, can reach them.
    static int got = -1;
    static char bytes[8];
    const std::vector<uint8_t> b = container({{"AAAA", 8, "abc"}});
    st_XSAVEGAME_DATA* s = xSGInit(XSG_MODE_LOAD);
    xSGAddLoadClient(s, id("AAAA"), nullptr,
                     [](void*, st_XSAVEGAME_DATA* ss, st_XSAVEGAME_READCONTEXT* ctx, uint32_t, int) {
                         std::memset(bytes, '-', sizeof bytes);
                         got = xSGReadData(ss, ctx, bytes, 1, 4);
                         // got packs both results, first read in the tens: 0 * 10 + 3 = 3 means
                         // the 4-byte read returned 0 and the 3-byte one returned 3.
                         got = got * 10 + xSGReadData(ss, ctx, bytes, 1, 3);
                         return 1;
                     });
    xSGLoadFromMemory(s, reinterpret_cast<const char*>(b.data()), int(b.size()));
    EXPECT_EQ(xSGWrapup(s), 1);
    xSGDone(s);
    EXPECT_EQ(got, 3); // the 4-byte read refused, the 3-byte one done
    // The trailing '-' shows that the refused 4-byte read left the fourth byte alone.
    EXPECT_EQ(std::string(bytes, 4), "abc-");
}

TEST_F(xSaveGameTest, OneSessionAtATimeAndAtMost127Clients) {
    st_XSAVEGAME_DATA* s = xSGInit(XSG_MODE_SAVE);
    ASSERT_NE(s, nullptr);
    // A second Init while a session is open returns null.
    EXPECT_EQ(xSGInit(XSG_MODE_LOAD), nullptr);
    auto info = [](void*, st_XSAVEGAME_DATA*, int* f, int* r) {
        *f = *r = 4;
        return 1;
    };
    auto write = [](void*, st_XSAVEGAME_DATA* ss, st_XSAVEGAME_WRITECONTEXT* c) {
        return xSGWriteData(ss, c, "abcd", 1, 4);
    };
    // The leader and 126 more: 127 clients.
    for (int i = 0; i < 126; i++)
        xSGAddSaveClient(s, 0x41414100u + uint32_t(i), nullptr, info, write);
    // 126 registrations plus the engine's leader make 127 clients, which Setup accepts.
    EXPECT_EQ(xSGSetup(s, 0, "x", 0, 0, 0), 1);
    EXPECT_EQ(xSGDone(s), 1);

    s = xSGInit(XSG_MODE_SAVE);
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 127; i++)
        xSGAddSaveClient(s, 0x41414100u + uint32_t(i), nullptr, info, write);
    // 127 registrations plus the leader need a 128th entry, so Setup returns 0.
    EXPECT_EQ(xSGSetup(s, 0, "x", 0, 0, 0), 0); // the 128th failed the session
    // Registrations past the table are refused, and the session still ends cleanly.
    for (int i = 0; i < 40; i++)
        xSGAddLoadClient(s, 0x42424200u + uint32_t(i), nullptr, recordLoad);
    // Process on the failed session returns 0, and Done still returns 1.
    EXPECT_EQ(xSGProcess(s), 0);
    EXPECT_EQ(xSGDone(s), 1);
    EXPECT_EQ(xSGDone(nullptr), 0);
    // Once Done has ended the session, a new Init succeeds.
    s = xSGInit(XSG_MODE_LOAD);
    EXPECT_NE(s, nullptr);
    xSGDone(s);
    // Every call takes a null session.
    EXPECT_EQ(xSGSetup(nullptr), 0);
    EXPECT_EQ(xSGProcess(nullptr), 0);
    EXPECT_EQ(xSGWrapup(nullptr), 0);
    EXPECT_EQ(xSGAsyncStatus(nullptr, 1, nullptr, nullptr), 1);
    xSGAddSaveClient(nullptr, 1, nullptr, info, write);
    EXPECT_EQ(xSGWriteData(nullptr, nullptr, "a", 1, 1), 0);
}

TEST_F(xSaveGameTest, CardFailuresComeBackWithTheirReason) {
    struct row {
        const char* what;
        hostCardOp op;
        int32_t result;
        en_XSG_WHYFAIL why;
    } rows[] = {
        {"write failed", HOST_CARD_OP_WRITE, CARD_RESULT_IOERROR, XSG_WHYERR_CARDWRITE},
        {"pulled in create", HOST_CARD_OP_CREATE, CARD_RESULT_NOCARD, XSG_WHYERR_NOCARD},
        {"full", HOST_CARD_OP_CREATE, CARD_RESULT_INSSPACE, XSG_WHYERR_NOROOM},
        {"broken", HOST_CARD_OP_CREATE, CARD_RESULT_BROKEN, XSG_WHYERR_DAMAGE},
        {"status refused", HOST_CARD_OP_STATUS, CARD_RESULT_IOERROR, XSG_WHYERR_OTHER},
    };
    for (const row& r : rows) {
        hostCardClearFaults();
        hostCardSetSlot(0, scratchDir("errors").c_str());
        st_XSAVEGAME_DATA* s = xSGInit(XSG_MODE_SAVE);
        ASSERT_EQ(xSGTgtSelect(s, 0), 1);
        ASSERT_EQ(xSGSetup(s, 0, "x", 0, 0, 0), 1);
        // The fault is armed after Setup succeeded, so it surfaces during Process; Process still
        // returns 1, and the failure and its reason come back through AsyncStatus.
        hostCardFailNext(0, r.op, r.result);
        EXPECT_EQ(xSGProcess(s), 1) << r.what;
        en_XSG_WHYFAIL why = XSG_WHYERR_NONE;
        char message[128] = "junk";
        EXPECT_EQ(xSGAsyncStatus(s, 1, &why, message), 3) << r.what;
        EXPECT_EQ(why, r.why) << r.what;
        EXPECT_NE(message[0], '\0') << r.what;
        xSGDone(s);
    }
    // No card at all.
    hostCardClearFaults();
    hostCardSetSlot(0, nullptr);
    en_XSG_WHYFAIL why = XSG_WHYERR_NONE;
    // With slot 0 emptied there is no card at all, and the save ends in status 3 with
    // XSG_WHYERR_NOCARD.
    EXPECT_EQ(saveLeader(0, "x", 0, 0, &why), 3);
    EXPECT_EQ(why, XSG_WHYERR_NOCARD);
}

TEST_F(xSaveGameTest, GameSlotsReadTheirLeaders) {
    st_XSAVEGAME_DATA* s = xSGInit(XSG_MODE_LOAD);
    ASSERT_EQ(xSGTgtSelect(s, 0), 1);
    // No game file on the card.
    for (int g = 0; g < 3; g++) {
        // Without a game file every slot reports empty: a null label, progress and thumbnail -1,
        // an empty date and size 0.
        EXPECT_EQ(xSGGameIsEmpty(s, g), 1);
        EXPECT_EQ(xSGGameLabel(s, g), nullptr);
        EXPECT_EQ(xSGGameProgress(s, g), -1);
        EXPECT_EQ(xSGGameThumbIndex(s, g), -1);
        EXPECT_STREQ(xSGGameModDate(s, g), "");
        EXPECT_EQ(xSGGameSize(s, g), 0);
    }
    xSGDone(s);

    ASSERT_EQ(saveLeader(2, "Prairie", 75, 300), 2);
    s = xSGInit(XSG_MODE_LOAD);
    ASSERT_EQ(xSGTgtSelect(s, 0), 1);
    EXPECT_EQ(xSGGameIsEmpty(s, 0), 1);
    EXPECT_EQ(xSGGameIsEmpty(s, 1), 1);
    EXPECT_EQ(xSGGameIsEmpty(s, 2), 0);
    EXPECT_STREQ(xSGGameLabel(s, 0), ""); // only slot 2's leader was cached
    EXPECT_EQ(xSGGameProgress(s, 0), 0);
    EXPECT_STREQ(xSGGameLabel(s, 2), "Prairie");
    EXPECT_EQ(xSGGameProgress(s, 2), 75);
    // 300 saved as the thumbnail reads back as its low byte, 44.
    EXPECT_EQ(xSGGameThumbIndex(s, 2), 44);
    EXPECT_EQ(xSGGameSize(s, 2), 8192); // 284 bytes take one sector of payload
    // An empty slot reports size -1 once the game file exists, where every slot reported 0 before.
    EXPECT_EQ(xSGGameSize(s, 1), -1);
    // The modification date is a 19-character string.
    EXPECT_EQ(std::strlen(xSGGameModDate(s, 2)), 19u);
    EXPECT_EQ(xSGTgtHasGameDir(s, 0), 1);
    EXPECT_EQ(xSGTgtIsFormat(s, 0, nullptr), 1);
    EXPECT_EQ(xSGCheckMemoryCard(s, 0), 1);
    // Target 1 has no card (see SetUp), so the check returns 0.
    EXPECT_EQ(xSGCheckMemoryCard(s, 1), 0);
    xSGDone(s);
    // The cache lives only inside its session.
    s = xSGInit(XSG_MODE_LOAD);
    // Without xSGTgtSelect the session has read no leaders, so the label is null.
    EXPECT_EQ(xSGGameLabel(s, 2), nullptr); // no card selected
    xSGDone(s);
}

TEST_F(xSaveGameTest, ALabelOnTheCardEndsInsideItsField) {
    ASSERT_EQ(saveLeader(0, "x", 1, 1), 2);
    // A leader whose label fills all 64 bytes: the cache cuts it at 63.
    st_ISGSESSION* c = iSGSessionBegin(nullptr, nullptr, 0);
    ASSERT_EQ(iSGTgtSetActive(c, 0), 1);
    std::vector<uint8_t> p = container({{"LEDR", 256, std::string(110, 'Q')}});
    // This overwrites the game file whose slot-0 leader the load below reads.
    ASSERT_EQ(iSGSaveFile(c, iSGMakeName(ISG_NGTYP_GAMEFILE, nullptr, 0),
                          reinterpret_cast<char*>(p.data()), int32_t(p.size()), 0, nullptr),
              1);
    iSGSessionEnd(c);
    st_XSAVEGAME_DATA* s = xSGInit(XSG_MODE_LOAD);
    ASSERT_EQ(xSGTgtSelect(s, 0), 1);
    EXPECT_EQ(std::string(xSGGameLabel(s, 0)), std::string(63, 'Q'));
    xSGDone(s);
}

TEST_F(xSaveGameTest, TheAutosaveCacheWatchesItsCard) {
    XSGAutoData* cache = xSGAutoSave_GetCache();
    EXPECT_EQ(cache->IsValid(), 0);
    // Watching target 0 with slot 2 fills in target and gameSlot and makes the cache valid.
    ASSERT_EQ(cache->SetCache(0, 2, 0), 1);
    EXPECT_EQ(cache->target, 0);
    EXPECT_EQ(cache->gameSlot, 2);
    EXPECT_EQ(cache->IsValid(), 1);
    hostCardPull(0);
    // Pulling the card invalidates the cache at once.
    EXPECT_EQ(cache->IsValid(), 0);
    hostCardInsert(0);
    EXPECT_EQ(cache->IsValid(), 0); // still gone until the next SetCache
    ASSERT_EQ(cache->SetCache(0, 1, 0), 1);
    EXPECT_EQ(cache->IsValid(), 1);
    cache->Discard();
    EXPECT_EQ(cache->IsValid(), 0);
    // Discard clears validity and sets gameSlot back to -1.
    EXPECT_EQ(cache->gameSlot, -1);
    // A target without a card cannot be watched.
    EXPECT_EQ(cache->SetCache(1, 0, 1), 0);
    EXPECT_EQ(cache->IsValid(), 0);
    // Every start-up resets the cache.
    ASSERT_EQ(cache->SetCache(0, 1, 0), 1);
    // An extra start-up inside the test clears flags and sets target to -1, even while a card is
    // watched.
    xSGStartup();
    EXPECT_EQ(cache->flags, 0u);
    EXPECT_EQ(cache->target, -1);
    xSGShutdown();
}
