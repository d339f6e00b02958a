// The memory-card layer over host cards of both kinds: the save file's layout and check, the
// game codes, targets and slots, the card errors and their codes, room, the busy transfer
// wait, and saves that survive a crash at any point.
#include "platform/save/iSaveGame.h"

#include "host/card/hostCard.h"
#include "host/dvd/hostDvd.h"
#include "host/gfx/hostGxTexture.h"
#include "host/os/hostOS.h"
#include "platform/mem/iMemMgr.h"
#include "platform/system/iSystem.h"
#include "platform/trc/iTRC.h"
#include "testUtil.h"
#include "tools/lib/tplWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <cstring>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace qv27test;

namespace {

// The card tool, built beside the tests (which run in the build directory).
const char* const kCardTool = "./cardtool";

// Returned by the localisation hook; the game code test sets it.
int sLocalization = 0;
std::vector<int64_t> sSoundAt; // the card poll count at each sound update
// Counts calls to the autosave-off hook.
int sAutoSaveOff = 0;
// Counts calls to the session's change callback. Only sessions begun with the counting callback
// add to it.
int sChanges = 0;

// Deterministic filler built from the index and the seed. The same (n, seed) always gives the same
// bytes, so a test can rebuild an expected payload instead of storing it.
std::vector<char> payload(size_t n, int seed) {
    std::vector<char> p(n);
    for (size_t i = 0; i < n; i++)
        p[i] = char((i * 131 + size_t(seed) * 7 + i / 253) & 0xFF);
    return p;
}

// A picture of one colour as a texture file.
std::string tpl(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b) {
    // w × h opaque pixels of one colour, as RGBA bytes.
    std::vector<uint8_t> rgba;
    for (uint32_t i = 0; i < w * h; i++)
        rgba.insert(rgba.end(), {r, g, b, 255});
    const std::vector<uint8_t> f = tplWrite(w, h, HOST_GX_TF_RGB5A3, rgba);
    return std::string(f.begin(), f.end());
}

// Each test gets a scratch disc directory as the data directory, with card A in slot 0 and slot 1
// empty. The layer is started with hooks that feed the s-prefixed counters, and a session is begun
// whose change callback counts into sChanges.
class iSaveGameTest : public ::testing::Test {
  protected:
    std::string disc, cardA, cardB;
    st_ISGSESSION* s = nullptr;

    // The option strings are written before OSInit and the other init calls.
    void SetUp() override {
        disc = scratchDir("disc");
        std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s",
                      disc.c_str());
        std::snprintf(hostEditOptions().saveDir, sizeof(hostOptions::saveDir), "none");
        OSInit();
        iMemInit();
        DVDInit();
        hostDvdClearFaults();
        hostCardClearFaults();
        cardA = scratchDir("cardA");
        cardB = scratchDir("cardB");
        hostCardSetSlot(0, cardA.c_str());
        hostCardSetSlot(1, nullptr);
        gVidMode = 0;
        sLocalization = 0;
        sSoundAt.clear();
        sAutoSaveOff = 0;
        sChanges = 0;
        // The sound hook records the card poll count at each call, so the busy-wait test can
        // measure the passes between sound updates.
        iSGSetHooks(iSGHooks{[] { sSoundAt.push_back(hostCardPollCount()); },
                             [] { return sLocalization; }, [] { sAutoSaveOff++; }});
        iSGStartup();
        s = iSGSessionBegin(nullptr, [](void*, en_CHGCODE) { sChanges++; }, 0);
    }
    // The session ends before the layer shuts down. Options and video mode go back to their
    // defaults for the next test.
    void TearDown() override {
        iSGSessionEnd(s);
        iSGShutdown();
        hostCardClearFaults();
        hostResetOptions();
        gVidMode = 0;
    }
    // A fresh boot's view of the card: what the disk holds.
    void remount() {
        // hostCardForget drops the host's in-memory view, so the new session reads the card as
        // stored on disk. The new session has no change callback.
        iSGSessionEnd(s);
        hostCardForget();
        s = iSGSessionBegin(nullptr, nullptr, 0);
        ASSERT_EQ(iSGTgtSetActive(s, 0), 1);
    }
    // For example, slot 0 gives "TamblorMovie01".
    std::string gameFile(int slot = 0) { return iSGMakeName(ISG_NGTYP_GAMEFILE, nullptr, slot); }
    bool save(const std::vector<char>& data, int slot = 0, const char* comment = nullptr) {
        // The layer takes a non-const buffer, so it is given a copy and the caller's data stays as
        // it was.
        std::vector<char> copy = data;
        return iSGSaveFile(s, gameFile(slot).c_str(), copy.data(), int32_t(copy.size()), 0,
                           const_cast<char*>(comment)) == 1;
    }
    std::vector<char> load(int slot = 0) {
        // A negative size means there is no such file, and the result is empty.
        const int32_t size = iSGFileSize(s, gameFile(slot).c_str());
        if (size < 0)
            return {};
        // 64 spare bytes, filled with 0x55, sit past the reported size and are cut off after the
        // load, so the result holds exactly size bytes.
        std::vector<char> out(size_t(size) + 64, '\x55');
        if (!iSGLoadFile(s, gameFile(slot).c_str(), out.data(), 0))
            return {};
        out.resize(size_t(size));
        return out;
    }
    // The host file of a game file on a directory card (status record, then the file).
    std::string hostFile(const std::string& dir, const char* code = "QJTE", int slot = 0) {
        // For example, slot 0 with "QJTE" gives dir + "/QJTEQV-TamblorMovie01.file".
        return dir + "/" + code + "QV-" + gameFile(slot) + ".file";
    }
};

// ---------------------------------------------------------------------------------------
// The file.

TEST_F(iSaveGameTest, ASaveLaysOutHeaderPicturesSignatureAndPayload) {
    // A red 32×32 icon and a blue 96×32 banner, both RGB5A3, two bytes a pixel.
    writeFile(disc + "/VQGCIcon.tpl", tpl(32, 32, 255, 0, 0));
    writeFile(disc + "/VQGCBanner.tpl", tpl(96, 32, 0, 0, 255));
    ASSERT_EQ(iSG_load_icondata(), 1);
    ASSERT_EQ(iSGTgtSetActive(s, 0), 1);
    const std::vector<char> data = payload(51536, 1);
    ASSERT_TRUE(save(data, 0, "0123456789012345678901234567890123456789"));
    EXPECT_EQ(iSGPollStatus(s, nullptr, 0), 1);
    EXPECT_EQ(iSGOpError(s, nullptr), 0);

    const std::string raw = readFile(hostFile(cardA));
    // 96 bytes of status record, then 73728 = nine 8192-byte blocks: two header blocks plus seven
    // blocks for 51536 bytes of payload.
    ASSERT_EQ(raw.size(), 96u + 73728u);
    const std::string f = raw.substr(96);
    EXPECT_EQ(f.substr(0, 18), std::string("The Tamblor Movie\0", 18));
    EXPECT_EQ(f[31], '\0');
    // The 40-character comment is cut to 31 characters plus a terminating NUL in its 32-byte
    // field.
    EXPECT_EQ(f.substr(32, 32), std::string("0123456789012345678901234567890") + '\0');
    // Opaque pure red and blue in RGB5A3: 0xFC00 and 0x801F.
    EXPECT_EQ(uint8_t(f[64]), 0x80);
    EXPECT_EQ(uint8_t(f[65]), 0x1F);
    EXPECT_EQ(uint8_t(f[64 + 6142]), 0x80);
    // The icon follows the banner at 64 + 96 × 32 × 2 = 6208 and is red.
    EXPECT_EQ(uint8_t(f[6208]), 0xFC);
    EXPECT_EQ(uint8_t(f[6208 + 2047]), 0x00);
    EXPECT_EQ(uint8_t(f[6208 + 2046]), 0xFC);
    // 8256 = 6208 + 32 × 32 × 2, the end of the icon. Zeros run up to the signature at 8768.
    EXPECT_EQ(f.substr(8256, 512), std::string(512, '\0'));
    EXPECT_EQ(f.substr(8768, 41), std::string(ISG_SIGNATURE, 41));
    EXPECT_EQ(f.substr(8809, 16384 - 8809), std::string(16384 - 8809, '\0'));
    // The payload starts after the two 8192-byte header blocks.
    EXPECT_EQ(f.substr(16384, 51536), std::string(data.begin(), data.end()));
    // 73728 − 16384 − 51536 = 5808 bytes of zero padding to the block end.
    EXPECT_EQ(f.substr(73728 - 5808), std::string(5808, '\0'));

    // The status the layer set.
    CARDFileInfo fi;
    ASSERT_EQ(CARDOpen(0, gameFile().c_str(), &fi), 0);
    CARDStat st;
    ASSERT_EQ(CARDGetStatus(0, fi.fileNo, &st), 0);
    EXPECT_EQ(st.commentAddr, 0u);
    EXPECT_EQ(st.iconAddr, 64u);
    EXPECT_EQ(st.bannerFormat, CARD_STAT_BANNER_RGB5A3);
    EXPECT_EQ(st.iconFormat, CARD_STAT_ICON_RGB5A3);
    EXPECT_EQ(st.iconSpeed, CARD_STAT_SPEED_MIDDLE);
    EXPECT_EQ(st.length, 73728u);
    uint8_t attr = 0;
    EXPECT_EQ(CARDGetAttributes(0, fi.fileNo, &attr), 0);
    EXPECT_EQ(attr, CARD_ATTR_PUBLIC);
    CARDClose(&fi);

    // Read back: the payload with its padding, whole.
    EXPECT_EQ(iSGFileSize(s, gameFile().c_str()), 73728 - 16384);
    std::vector<char> back = load();
    ASSERT_EQ(back.size(), size_t(73728 - 16384));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
    // The leader read returns the payload's first bytes, not the header's.
    char leader[284];
    ASSERT_EQ(iSGReadLeader(s, gameFile().c_str(), leader, 284, 0), 1);
    EXPECT_EQ(std::memcmp(leader, data.data(), 284), 0);
}

TEST_F(iSaveGameTest, MissingOrShortPicturesGiveBlankOnes) {
    // The banner's file stops in the middle of its picture; the icon's file is missing.
    std::string banner = tpl(96, 32, 0, 0, 255);
    // The cut banner file keeps 3000 bytes of picture where 6144 are needed, and the icon file
    // does not exist, so the load reports 0.
    writeFile(disc + "/VQGCBanner.tpl", banner.substr(0, 64 + 3000));
    EXPECT_EQ(iSG_load_icondata(), 0);
    std::vector<char> head(16384, '\x77');
    // With no pictures and no comment, the 8192 picture bytes and the 32-byte comment field come
    // out as zeros over the 0x77 fill.
    iSG_bfr_icondata(head.data(), nullptr, nullptr, 8192);
    EXPECT_EQ(std::string(head.begin() + 64, head.begin() + 8256), std::string(8192, '\0'));
    EXPECT_EQ(std::string(head.begin() + 32, head.begin() + 64), std::string(32, '\0'));

    uint32_t at = 0, bytes = 0;
    const std::string bad = "\x00\x20\xAF\x30\x00\x00\x00\x01\x7F\xFF\xFF\xF0";
    EXPECT_EQ(iSG_tpl_unpack(reinterpret_cast<const uint8_t*>(bad.data()), 12, &at, &bytes), 0);
    const std::string good = tpl(32, 32, 1, 2, 3);
    EXPECT_EQ(iSG_tpl_unpack(reinterpret_cast<const uint8_t*>(good.data()), uint32_t(good.size()),
                             &at, &bytes),
              1);
    // The picture data starts at byte 64 and takes 32 × 32 × 2 = 2048 bytes.
    EXPECT_EQ(at, 64u);
    EXPECT_EQ(bytes, 2048u);
    std::string wrongMagic = good;
    // Changing byte 3 of the header makes the same file unacceptable.
    wrongMagic[3] = 0x31;
    EXPECT_EQ(iSG_tpl_unpack(reinterpret_cast<const uint8_t*>(wrongMagic.data()),
                             uint32_t(wrongMagic.size()), &at, &bytes),
              0);
}

TEST_F(iSaveGameTest, TheFileCheckComparesAllButTheLastCharacters) {
    ASSERT_EQ(iSGTgtSetActive(s, 0), 1);
    // Refused unread: an open file that cannot be read would be accepted.
    CARDStat st{};
    // Both addresses are invalid, so the check refuses before reading anything.
    st.iconAddr = st.commentAddr = 0xFFFFFFFFu;
    CARDFileInfo nowhere{1, 5, 0};
    EXPECT_EQ(iSG_curKosher(&st, &nowhere), 0);
    st.commentAddr = 0; // comment at 0 is not valid either
    EXPECT_EQ(iSG_curKosher(&st, &nowhere), 0);
    st.iconAddr = 64;
    EXPECT_EQ(iSG_curKosher(&st, &nowhere), 1); // the read fails: accepted

    // Header bytes changed on the card: the 40th signature character and the 17th title
    // character are not compared; the 39th and the 16th are.
    struct row {
        int offset;
        bool corrupt;
    } rows[] = {{8768 + 39, false}, {8768 + 38, true}, {16, false}, {15, true}, {8768, true}};
    for (const row& r : rows) {
        // Each row saves afresh, so only that row's byte differs from a good file.
        ASSERT_TRUE(save(payload(600, 2)));
        CARDFileInfo fi;
        ASSERT_EQ(CARDOpen(0, gameFile().c_str(), &fi), 0);
        // The two header blocks are read, joined, given one flipped bit and written back as 16384
        // bytes at offset 0.
        std::vector<char> block(8192);
        ASSERT_EQ(CARDRead(&fi, block.data(), 8192, 8192), 0);
        std::vector<char> first(8192);
        ASSERT_EQ(CARDRead(&fi, first.data(), 8192, 0), 0);
        std::vector<char> both(first);
        both.insert(both.end(), block.begin(), block.end());
        both[size_t(r.offset)] ^= 0x20;
        ASSERT_EQ(CARDWriteAsync(&fi, both.data(), 16384, 0, nullptr), 0);
        // The asynchronous write's result is collected before the file is closed.
        CARDGetResultCode(0);
        CARDClose(&fi);
        EXPECT_EQ(iSGIsGameCorrupt(s, 0), r.corrupt ? 1 : 0) << r.offset;
        char names[3][64];
        // names[0] holds the first corrupt file's name, or "" when there is none.
        EXPECT_EQ(iSGCheckForCorruptFiles(s, names), r.corrupt ? 1 : 0) << r.offset;
        EXPECT_STREQ(names[0], r.corrupt ? "TamblorMovie01" : "") << r.offset;
    }
    // Slot index 2 names a file that was never saved, which does not count as corrupt.
    EXPECT_EQ(iSGIsGameCorrupt(s, 2), 0); // no such file
}

TEST_F(iSaveGameTest, NamesTextsAndDates) {
    EXPECT_STREQ(iSGMakeName(ISG_NGTYP_GAMEFILE, nullptr, 0), "TamblorMovie01");
    // Base with slot index 2 gives "Base03": the number is the slot index plus one, in two digits.
    char* first = iSGMakeName(ISG_NGTYP_GAMEFILE, "Base", 2);
    for (int i = 0; i < 7; i++)
        iSGMakeName(ISG_NGTYP_GAMEFILE, nullptr, i);
    // The first result is unchanged after seven more calls, so those calls did not write over its
    // buffer.
    EXPECT_STREQ(first, "Base03");
    EXPECT_STREQ(iSGMakeName(ISG_NGTYP_NONE, nullptr, 0), "");
    EXPECT_STREQ(iSGMakeName(ISG_NGTYP_OTHER, nullptr, 0), "");
    char text[128];
    s->errcode = 25;
    EXPECT_EQ(iSGOpError(s, text), 25);
    EXPECT_STREQ(text, "Operation encountered unknown error");
    s->errcode = 6;
    iSGOpError(s, text);
    EXPECT_STREQ(text, "Access Error - no room on card (file handles free bytes, etc)");

    // With video mode 0 the stamp is month/day/year; with mode 1 it is day.month.year.
    hostSetCalendar(2005, 2, 1, 14, 5, 9);
    char stamp[32];
    iSGMakeTimeStamp(stamp);
    EXPECT_STREQ(stamp, "02/01/2005 14:05:09");
    gVidMode = 1;
    iSGMakeTimeStamp(stamp);
    EXPECT_STREQ(stamp, "01.02.2005 14:05:09");
    gVidMode = 0;

    ASSERT_EQ(iSGTgtSetActive(s, 0), 1);
    // Before any save the file does not exist, and the date falls back to this text.
    EXPECT_STREQ(iSGFileModDate(s, gameFile().c_str()), "<Unknown Modification>");
    ASSERT_TRUE(save(payload(100, 3)));
    int32_t sec, min, hour, month, day, year;
    const std::string date =
        iSGFileModDate(s, gameFile().c_str(), &sec, &min, &hour, &month, &day, &year);
    EXPECT_EQ(date.substr(0, 11), "02/01/2005 ");
    EXPECT_EQ(year, 2005);
    EXPECT_EQ(month, 2);
    EXPECT_EQ(day, 1);
    EXPECT_EQ(hour, 14);
}

// ---------------------------------------------------------------------------------------
// Game codes.

TEST_F(iSaveGameTest, GameCodesFollowVideoModeAndLocalisation) {
    struct row {
        int mode, loc;
        const char* code;
    } rows[] = {{0, 4, "QJTE"}, {1, 4, "QJTD"}, {1, 8, "QJTF"}, {1, 12, "QJTN"},
                {1, 0, "QJTP"}, {1, 5, "QJTP"}, {2, 4, "QJTP"}, {0, 0, "QJTE"}, {2, 8, "QJTE"}};
    for (const row& r : rows) {
        gVidMode = r.mode;
        sLocalization = r.loc;
        // Only the four code characters are compared.
        EXPECT_EQ(std::string(iSG_GameCode(), 4), r.code) << r.mode << " " << r.loc;
    }
}

TEST_F(iSaveGameTest, AnotherGamesFileNeverOpensButItsBlocksCount) {
    // A card of 18 blocks: a German save takes 9 of them.
    hostCardMake(cardA.c_str(), false, hostCardDesc{8192, 18});
    gVidMode = 1;
    sLocalization = 4;
    ASSERT_EQ(iSGTgtSetActive(s, 0), 1);
    ASSERT_TRUE(save(payload(51536, 4)));
    EXPECT_EQ(readFile(hostFile(cardA, "QJTD")).size(), 96u + 73728u);

    gVidMode = 0;
    // In mode 0 the code is QJTE, so the QJTD file is neither found nor opened.
    EXPECT_EQ(iSGFileSize(s, gameFile().c_str()), -1);
    EXPECT_TRUE(load().empty());
    EXPECT_EQ(iSGSelectGameDir(s, nullptr), 0);
    int32_t needed = 0, freeBlocks = 0, files = 0;
    EXPECT_EQ(iSGTgtHaveRoom(s, 0, 51536, nullptr, gameFile().c_str(), &needed, &freeBlocks,
                             &files),
              1);
    // The other game's 9 blocks are not counted as free.
    EXPECT_EQ(freeBlocks, 9);
    EXPECT_EQ(files, 1);
    // The American save fits beside it, and then no third one.
    ASSERT_TRUE(save(payload(51536, 5)));
    // Slot index 1 would need another 9 blocks on a card that has none left.
    EXPECT_FALSE(save(payload(51536, 6), 1));
    EXPECT_EQ(iSGOpError(s, nullptr), ISG_OPERR_NOROOM);
    EXPECT_EQ(iSGFileSize(s, gameFile().c_str()), 73728 - 16384); // the American one
}

// ---------------------------------------------------------------------------------------
// Targets and card states.

TEST_F(iSaveGameTest, ACardOnlyInSlotBIsTargetZero) {
    // Slot A empty, slot B holding card B.
    hostCardSetSlot(0, nullptr);
    hostCardSetSlot(1, cardB.c_str());
    int32_t max = 0;
    EXPECT_EQ(iSGTgtCount(s, &max), 1);
    EXPECT_EQ(max, 2);
    // Target 0 maps to physical slot 1; target 1 maps to nothing.
    EXPECT_EQ(iSGTgtPhysSlotIdx(s, 0), 1);
    EXPECT_EQ(iSGTgtPhysSlotIdx(s, 1), -1);
    // Activating a missing target fails and leaves no active slot.
    EXPECT_EQ(iSGTgtSetActive(s, 1), 0);
    EXPECT_EQ(s->slot, -1);
    EXPECT_EQ(iSGTgtSetActive(s, 0), 1);
    EXPECT_EQ(s->slot, 1);
    EXPECT_EQ(iSGTgtState(s, 0, nullptr), ISG_TGT_PRESENT | ISG_TGT_CHECK_CLEAN);
    EXPECT_EQ(iSGCheckMemoryCard(s, 0), 0);
    EXPECT_EQ(iSGCheckMemoryCard(s, 1), 1);
    ASSERT_TRUE(save(payload(1000, 7)));
    // 1000 bytes round up to one 8192-byte block, plus 16384 of header.
    EXPECT_EQ(readFile(hostFile(cardB)).size(), 96u + 24576u);
}

TEST_F(iSaveGameTest, CardStatesEachGiveTheirWord) {
    struct row {
        const char* what;
        hostCardDesc desc;
        bool image;
        uint32_t word;
    } rows[] = {
        {"clean", hostCardDesc{}, false, 0x0F},
        {"clean image", hostCardDesc{}, true, 0x0F},
        {"16 KB sectors", hostCardDesc{16384, 59}, false, 0x08000001},
        {"unformatted", hostCardDesc{8192, 59, 0, false}, false, 0x05},
        {"other encoding", hostCardDesc{8192, 59, CARD_ENCODE_SJIS}, true, 0x04000005},
    };
    for (const row& r : rows) {
        // The session ends before the card changes, so that the new session sees the new card's
        // state.
        iSGSessionEnd(s);
        // An image card is one file, c.card; a directory card is the directory c.
        const std::string path = scratchDir("state") + (r.image ? "/c.card" : "/c");
        ASSERT_TRUE(hostCardMake(path.c_str(), r.image, r.desc));
        hostCardSetSlot(0, path.c_str());
        s = iSGSessionBegin(nullptr, nullptr, 0);
        EXPECT_EQ(iSGTgtState(s, 0, nullptr), r.word) << r.what;
    }
    // No card at all: no active slot.
    iSGSessionEnd(s);
    hostCardSetSlot(0, nullptr);
    s = iSGSessionBegin(nullptr, nullptr, 0);
    EXPECT_EQ(iSGTgtState(s, 0, nullptr), ISG_TGT_NOSLOT_OR_DAMAGED);
}

TEST_F(iSaveGameTest, WrongDevicesAreFoundInSlotOrder) {
    // -1 when neither slot holds a wrong device.
    EXPECT_EQ(iSGCheckForWrongDevice(), -1);
    hostCardSetWrongDevice(1, true);
    EXPECT_EQ(iSGCheckForWrongDevice(), 1);
    hostCardSetWrongDevice(0, true);
    // With both slots flagged, slot 0 is reported first, and no target is counted.
    EXPECT_EQ(iSGCheckForWrongDevice(), 0);
    EXPECT_EQ(iSGTgtCount(s, nullptr), 0);
}

TEST_F(iSaveGameTest, FormattingMakesABrokenCardUsable) {
    // A damaged status record: a broken card, which formats.
    ASSERT_EQ(iSGTgtSetActive(s, 0), 1);
    ASSERT_TRUE(save(payload(100, 8)));
    std::string raw = readFile(hostFile(cardA));
    // One bit of the host file's 96-byte status record is changed.
    raw[40] ^= 1; // the record's length
    writeFile(hostFile(cardA), raw);
    remount();
    // After the remount the card reports the broken state, and no game directory is selected.
    EXPECT_EQ(iSGTgtState(s, 0, nullptr), 0x05u);
    EXPECT_EQ(iSGSelectGameDir(s, nullptr), 0);
    int32_t started = 0;
    EXPECT_EQ(iSGTgtFormat(s, 0, 0, &started), 1);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(iSGTgtState(s, 0, nullptr), 0x0Fu);
    remount();
    EXPECT_EQ(iSGTgtState(s, 0, nullptr), 0x0Fu);
    // The format left no game file behind.
    EXPECT_EQ(iSGFileSize(s, gameFile().c_str()), -1);
    // A card pulled during the format.
    hostCardFailNext(0, HOST_CARD_OP_FORMAT, CARD_RESULT_NOCARD);
    // The format fails with -1, and started is set to -1.
    EXPECT_EQ(iSGTgtFormat(s, 0, 0, &started), -1);
    EXPECT_EQ(started, -1);
}

// ---------------------------------------------------------------------------------------
// Card errors.

TEST_F(iSaveGameTest, EachCardErrorGivesItsCode) {
    struct row {
        const char* what;
        hostCardOp op;
        int32_t result;
        int32_t error;
    } rows[] = {
        {"pulled in create", HOST_CARD_OP_CREATE, CARD_RESULT_NOCARD, ISG_OPERR_NOCARD},
        {"full", HOST_CARD_OP_CREATE, CARD_RESULT_INSSPACE, ISG_OPERR_NOROOM},
        {"directory full", HOST_CARD_OP_CREATE, CARD_RESULT_NOENT, ISG_OPERR_NOROOM},
        {"broken in create", HOST_CARD_OP_CREATE, CARD_RESULT_BROKEN, ISG_OPERR_DAMAGE},
        {"I/O in create", HOST_CARD_OP_CREATE, CARD_RESULT_IOERROR, ISG_OPERR_DAMAGE},
        {"wrong device in create", HOST_CARD_OP_CREATE, CARD_RESULT_WRONGDEVICE, ISG_OPERR_NOCARD},
        {"other in create", HOST_CARD_OP_CREATE, -12, ISG_OPERR_OTHER},
        {"I/O in write", HOST_CARD_OP_WRITE, CARD_RESULT_IOERROR, ISG_OPERR_SVWRITE},
        {"pulled in write", HOST_CARD_OP_WRITE, CARD_RESULT_NOCARD, ISG_OPERR_SVWRITE},
        {"status refused", HOST_CARD_OP_STATUS, CARD_RESULT_IOERROR, ISG_OPERR_UNKNOWN},
        {"I/O in delete", HOST_CARD_OP_DELETE, CARD_RESULT_IOERROR, ISG_OPERR_DAMAGE},
    };
    // Each row starts on a fresh scratch card with faults cleared, so one row's fault cannot reach
    // the next.
    for (const row& r : rows) {
        iSGSessionEnd(s);
        hostCardClearFaults();
        hostCardSetSlot(0, scratchDir("errors").c_str());
        s = iSGSessionBegin(nullptr, [](void*, en_CHGCODE) { sChanges++; }, 0);
        ASSERT_EQ(iSGTgtSetActive(s, 0), 1);
        // Reset after activation, so only the failure's notification is counted.
        sChanges = 0;
        hostCardFailNext(0, r.op, r.result);
        // hostCardFailNext makes the next operation of that kind return the given result; the save
        // then fails.
        EXPECT_FALSE(save(payload(5000, 9))) << r.what;
        EXPECT_EQ(iSGOpError(s, nullptr), r.error) << r.what;
        EXPECT_EQ(iSGPollStatus(s, nullptr, 0), -1) << r.what;
        EXPECT_TRUE(ResetButton::IsResetEnabled()) << r.what;
        // A card pulled mid-save notifies the owner once and leaves no active slot.
        if (r.result == CARD_RESULT_NOCARD) {
            EXPECT_EQ(sChanges, 1) << r.what;
            EXPECT_EQ(s->slot, -1) << r.what;
        }
    }
}

TEST_F(iSaveGameTest, AFailedWriteDeletesTheFile) {
    ASSERT_EQ(iSGTgtSetActive(s, 0), 1);
    ASSERT_TRUE(save(payload(5000, 10)));
    hostCardFailNext(0, HOST_CARD_OP_WRITE, CARD_RESULT_IOERROR);
    EXPECT_FALSE(save(payload(5000, 11)));
    EXPECT_EQ(iSGOpError(s, nullptr), ISG_OPERR_SVWRITE);
    // The failed write leaves no file, neither in this session nor after a fresh mount, nor as a
    // host file.
    EXPECT_EQ(iSGFileSize(s, gameFile().c_str()), -1);
    remount();
    EXPECT_EQ(iSGFileSize(s, gameFile().c_str()), -1);
    EXPECT_FALSE(std::filesystem::exists(hostFile(cardA)));
}

TEST_F(iSaveGameTest, ADamagedCardIsNotTouched) {
    ASSERT_EQ(iSGTgtSetActive(s, 0), 1);
    ASSERT_TRUE(save(payload(5000, 12)));
    // The card is remounted and then forgotten once more, so the next activation runs the check
    // that is made to fail.
    remount();
    iSGSessionEnd(s);
    hostCardForget();
    s = iSGSessionBegin(nullptr, nullptr, 0);
    hostCardFailNext(0, HOST_CARD_OP_CHECK, CARD_RESULT_IOERROR);
    ASSERT_EQ(iSGTgtSetActive(s, 0), 1);
    // A failed check marks the card as damaged.
    EXPECT_EQ(s->mcdata[0].damaged, 1);
    EXPECT_EQ(iSGTgtState(s, 0, nullptr), 0x01000001u);
    // An unchanged step count shows that neither the save nor the format wrote to the disk.
    const int64_t steps = hostCardDiskSteps();
    EXPECT_FALSE(save(payload(5000, 13)));
    EXPECT_EQ(iSGOpError(s, nullptr), ISG_OPERR_DAMAGE);
    char buf[512];
    EXPECT_EQ(iSGReadLeader(s, gameFile().c_str(), buf, 512, 0), 0);
    EXPECT_EQ(iSGOpError(s, nullptr), ISG_OPERR_DAMAGE);
    int32_t started = 5;
    // The format is refused with 0, and started is still written.
    EXPECT_EQ(iSGTgtFormat(s, 0, 0, &started), 0);
    EXPECT_EQ(hostCardDiskSteps(), steps);
    EXPECT_TRUE(ResetButton::IsResetEnabled());
    remount();
    // After a fresh mount the first save is whole: 5000 bytes zero-padded to one 8192-byte block.
    EXPECT_EQ(load(), [&] {
        std::vector<char> p = payload(5000, 12);
        p.resize(8192, 0);
        return p;
    }());
}

TEST_F(iSaveGameTest, ASaveWithoutACardEnablesResetAgain) {
    // No target was activated, so the save finds no card.
    EXPECT_FALSE(save(payload(100, 14)));
    EXPECT_EQ(iSGOpError(s, nullptr), ISG_OPERR_NOCARD);
    EXPECT_TRUE(ResetButton::IsResetEnabled());
    EXPECT_EQ(iSGFileSize(s, gameFile().c_str()), -1);
}

// ---------------------------------------------------------------------------------------
// Room.

TEST_F(iSaveGameTest, RoomIsCountedInBlocksWithTheOldFileFree) {
    // Nine blocks of 8192.
    hostCardMake(cardA.c_str(), false, hostCardDesc{8192, 9});
    ASSERT_EQ(iSGTgtSetActive(s, 0), 1);
    int32_t needed = 0, freeBlocks = 0, files = 0;
    // 52224 bytes round up to 7 blocks, plus 2 header blocks, so 9 are needed and 9 are free.
    EXPECT_EQ(iSGTgtHaveRoom(s, 0, 52224, nullptr, "X", &needed, &freeBlocks, &files), 1);
    EXPECT_EQ(needed, 9);
    EXPECT_EQ(freeBlocks, 9);
    EXPECT_EQ(files, 1);
    // 57344 is exactly 7 blocks and still needs 9. One more byte needs 8 + 2 = 10, which does not
    // fit.
    EXPECT_EQ(iSGTgtHaveRoom(s, 0, 57344, nullptr, "X", &needed, &freeBlocks, &files), 1);
    EXPECT_EQ(iSGTgtHaveRoom(s, 0, 57345, nullptr, "X", &needed, &freeBlocks, &files), 0);
    EXPECT_EQ(needed, 10);
    // The card is full with the save. The space test counts the old file's blocks for its
    // replacement, but the room check also wants the blocks free; the replacement itself
    // fits, the old file's blocks being free for it.
    ASSERT_TRUE(save(payload(52224, 15)));
    EXPECT_EQ(iSGTgtHaveRoom(s, 0, 52224, nullptr, gameFile().c_str(), &needed, &freeBlocks,
                             &files),
              0);
    EXPECT_EQ(needed, 9);
    EXPECT_EQ(freeBlocks, 0);
    EXPECT_EQ(files, 0);
    ASSERT_TRUE(save(payload(52224, 16)));
    // The replacement's own bytes were stored.
    EXPECT_EQ(load()[100], payload(52224, 16)[100]);
}

TEST_F(iSaveGameTest, AFullDirectoryLeavesRoomOnlyForAReplacement) {
    hostCardMake(cardA.c_str(), false, hostCardDesc{8192, 200});
    ASSERT_EQ(iSGTgtSetActive(s, 0), 1);
    // Files created from here on belong to another game code, so they are not the layer's files.
    hostCardSetGameCode("ZZZZ", "ZZ");
    for (int i = 0; i < 126; i++) {
        CARDFileInfo fi;
        // 126 single-block files of the other game.
        ASSERT_EQ(CARDCreateAsync(0, ("other" + std::to_string(i)).c_str(), 8192, &fi, nullptr), 0);
        ASSERT_EQ(CARDGetResultCode(0), 0);
        CARDClose(&fi);
    }
    // files starts at 5, so the results below show whether the call wrote it.
    int32_t needed, freeBlocks, files = 5;
    // One entry left: room, the boot check's too.
    EXPECT_EQ(iSGTgtHaveRoomStartup(s, 0, 51536, nullptr, nullptr, &needed, &freeBlocks, &files), 1);
    ASSERT_TRUE(save(payload(51536, 17)));
    // The boot check counts the game file's own entry as used and reports no room. The ordinary
    // check allows its replacement.
    EXPECT_EQ(iSGTgtHaveRoomStartup(s, 0, 51536, nullptr, nullptr, &needed, &freeBlocks, &files), 0);
    EXPECT_EQ(files, 0);
    EXPECT_EQ(iSGTgtHaveRoom(s, 0, 51536, nullptr, nullptr, &needed, &freeBlocks, &files), 1);
    // Without a game file on it the boot check says so with -1.
    iSGSessionEnd(s);
    s = iSGSessionBegin(nullptr, nullptr, 0);
    ASSERT_EQ(iSGTgtSetActive(s, 0), 1);
    // Switched back so that the delete reaches this game's file; the code is then set to ZZZZ
    // again for the filler file.
    hostCardSetGameCode("QJTE", "QV");
    ASSERT_EQ(CARDDeleteAsync(0, gameFile().c_str(), nullptr), 0);
    ASSERT_EQ(CARDGetResultCode(0), 0);
    hostCardSetGameCode("ZZZZ", "ZZ");
    CARDFileInfo fi;
    // This takes the last directory entry, leaving neither an entry nor a game file.
    ASSERT_EQ(CARDCreateAsync(0, "last", 8192, &fi, nullptr), 0);
    ASSERT_EQ(CARDGetResultCode(0), 0);
    CARDClose(&fi);
    EXPECT_EQ(iSGTgtHaveRoomStartup(s, 0, 51536, nullptr, nullptr, &needed, &freeBlocks, &files), 0);
    EXPECT_EQ(files, -1);
}

// ---------------------------------------------------------------------------------------
// The transfer wait.

TEST_F(iSaveGameTest, ABusyTransferFeedsTheSoundEvery502ndPass) {
    ASSERT_EQ(iSGTgtSetActive(s, 0), 1);
    // The write reports busy for its first 1200 result reads.
    hostCardBusyNext(0, HOST_CARD_OP_WRITE, 1200);
    sSoundAt.clear();
    ASSERT_TRUE(save(payload(5000, 18)));
    // Passes 1, 503 and 1005; the 1,201st result read ends the wait.
    ASSERT_EQ(sSoundAt.size(), 3u);
    // Sound updates come 502 passes apart: after passes 1, 503 and 1005. Pass 1507 would come
    // after the 1201st read ends the wait.
    EXPECT_EQ(sSoundAt[1] - sSoundAt[0], 502);
    EXPECT_EQ(sSoundAt[2] - sSoundAt[1], 502);
    // Each sync call retried while busy: the save still completes.
    hostCardBusyNext(0, HOST_CARD_OP_STATUS, 5);
    hostCardBusyNext(0, HOST_CARD_OP_OPEN, 3);
    hostCardBusyNext(0, HOST_CARD_OP_CREATE, 40);
    hostCardBusyNext(0, HOST_CARD_OP_DELETE, 40);
    EXPECT_TRUE(save(payload(5000, 19)));
    EXPECT_EQ(load()[4999], payload(5000, 19)[4999]);
}

TEST_F(iSaveGameTest, PullingTheActiveCardTellsTheOwner) {
    ASSERT_EQ(iSGTgtSetActive(s, 0), 1);
    hostCardPull(0);
    // The pull is seen at the next poll, which calls the change callback and unmounts slot 0.
    hostCardPoll();
    EXPECT_EQ(sChanges, 1);
    EXPECT_EQ(s->slot, -1);
    EXPECT_EQ(s->mcdata[0].mounted, 0);
    // The autosave watch.
    hostCardInsert(0);
    // An autosave watch on slot 0, connected with the card back in.
    st_ISGSESSION* watch = iSGAutoSave_Connect(0, nullptr, nullptr);
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(iSGAutoSave_Monitor(watch, 0), 1);
    hostCardPull(0);
    // The pull stops the watch and calls the autosave-off hook once.
    EXPECT_EQ(iSGAutoSave_Monitor(watch, 0), 0);
    EXPECT_EQ(sAutoSaveOff, 1);
    // A null watch reports 0.
    EXPECT_EQ(iSGAutoSave_Monitor(nullptr, 0), 0);
    iSGAutoSave_Disconnect(watch);
    // Slot 1 is empty, so no watch is made.
    EXPECT_EQ(iSGAutoSave_Connect(1, nullptr, nullptr), nullptr);
    // s gets a new session, which TearDown ends.
    s = iSGSessionBegin(nullptr, nullptr, 0);
}

// ---------------------------------------------------------------------------------------
// Saves that survive a crash.

// Stops the store after each disk step of one save, for every step: a fresh mount then reads
// the old payload or the new one, byte for byte, and the other file as it was.
TEST_F(iSaveGameTest, AStoreStoppedAfterAnyStepKeepsTheOldSaveOrTheNew) {
    for (bool image : {false, true}) {
        // A fresh card path for each kind, mounted through remount().
        const std::string path = scratchDir("steps") + (image ? "/c.card" : "/c");
        hostCardSetSlot(0, path.c_str());
        remount();
        // Slot index 1, a second file that must come through every interruption unchanged.
        ASSERT_TRUE(save(payload(20000, 1), 1)); // the other file
        ASSERT_TRUE(save(payload(51536, 2)));
        const std::vector<char> before = load(), other = load(1);
        const int64_t start = hostCardDiskSteps();
        // One uninterrupted save measures how many disk steps a save takes.
        ASSERT_TRUE(save(payload(51536, 3)));
        const std::vector<char> after = load();
        const int64_t steps = hostCardDiskSteps() - start;
        EXPECT_GE(steps, 5);
        // If the two payloads were the same, either outcome would pass trivially.
        ASSERT_NE(before, after);
        int sawOld = 0, sawNew = 0;
        for (int64_t k = 0; k <= steps; k++) {
            // Every k starts with the old payload on the card.
            ASSERT_TRUE(save(payload(51536, 2)));
            // The card stops after k disk steps, so the rest of the save never reaches the disk;
            // -1 lifts the stop.
            hostCardStopDiskAfter(k);
            save(payload(51536, 3));
            hostCardStopDiskAfter(-1);
            remount();
            const std::vector<char> got = load();
            EXPECT_TRUE(got == before || got == after) << k << (image ? " image" : " directory");
            (got == before ? sawOld : sawNew)++;
            EXPECT_EQ(load(1), other) << k;
        }
        // The sweep must show both outcomes: early stops keep the old save, and late ones the new.
        EXPECT_GT(sawOld, 0);
        EXPECT_GT(sawNew, 0);
        // Leftover temporaries went at the mount.
        if (!image)
            for (const auto& e : std::filesystem::directory_iterator(path))
                EXPECT_NE(e.path().extension(), ".tmp");
        else
            EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    }
}

// The card tool saves two payloads in turn through the layer until it is killed; after each
// kill a fresh mount reads one of the two whole, and the other file as it was. Each save
// waits on the disk (its flushes), which a busy machine makes slow: forty kills a card kind
// land all over a save's steps (a kill at 0 to 30 ms into the saves).
void killTest(bool image, int runs) {
    const std::string dir = scratchDir("kill");
    const std::string path = dir + (image ? "/c.card" : "/c");
    // A default card of the given kind, made fresh on each run of the test.
    ASSERT_TRUE(hostCardMake(path.c_str(), image, hostCardDesc{}));
    hostCardSetSlot(0, path.c_str());
    // Another file, beside the churned one.
    st_ISGSESSION* s = iSGSessionBegin(nullptr, nullptr, 0);
    ASSERT_EQ(iSGTgtSetActive(s, 0), 1);
    std::vector<char> other = payload(9000, 77);
    // 9000 bytes of another file, which the churn must not disturb.
    ASSERT_EQ(iSGSaveFile(s, "TamblorMovie03", other.data(), 9000, 0, nullptr), 1);

    // Xorshift bytes from seed and which; which 0 and 1 give the two payloads. The 51536 bytes are
    // padded with zeros to 57344, the whole blocks that a load returns.
    auto churnPayload = [](unsigned seed, int which) {
        std::vector<char> p(51536);
        uint32_t x = seed * 2654435761u + uint32_t(which) * 40503u + 1;
        for (char& c : p) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = char(x);
        }
        p.resize(73728 - 16384, 0);
        return p;
    };
    const unsigned seed = 5;
    // The churned file's first payload is there before the first run.
    std::vector<char> first = churnPayload(seed, 0);
    // The churned file holds payload 0 before the first kill, so a good mount always finds one of
    // the two.
    ASSERT_EQ(iSGSaveFile(s, "TamblorMovie01", first.data(), 51536, 0, nullptr), 1);
    iSGSessionEnd(s);
    // Fixed seeds per card kind make the kill delays repeat from run to run.
    std::mt19937 rng(image ? 2 : 1);
    // The card tool forks one saving process a run.
    int toTool[2], fromTool[2];
    // toTool carries commands to the tool's stdin, and fromTool carries its replies back from its
    // stdout.
    ASSERT_EQ(pipe(toTool), 0);
    ASSERT_EQ(pipe(fromTool), 0);
    const pid_t tool = fork();
    ASSERT_GE(tool, 0);
    // In the child, the pipe ends become stdin and stdout, and the unused ends are closed.
    // _exit(127) ends the child if the exec fails, without running the parent's gtest state.
    if (tool == 0) {
        dup2(toTool[0], 0);
        dup2(fromTool[1], 1);
        close(toTool[1]);
        close(fromTool[0]);
        execl(kCardTool, "cardtool", "churn", path.c_str(), std::to_string(seed).c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent closes the child's ends, so fgets sees end of file once the tool exits.
    close(toTool[0]);
    close(fromTool[1]);
    // Whatever way the test ends, no saving process is left behind.
    struct toolGuard {
        pid_t tool;
        FILE* in;
        FILE* out;
        int child = -1;
        ~toolGuard() {
            if (child > 0)
                kill(child, SIGKILL);
            std::fclose(out);
            std::fclose(in);
            int status = 0;
            waitpid(tool, &status, 0);
        }
    } guard{tool, fdopen(fromTool[0], "r"), fdopen(toTool[1], "w")};
    FILE* in = guard.in;
    FILE* out = guard.out;
    char line[64];
    // Each run starts a saving process with "go". The tool replies with a "P <pid>" line, an R
    // line, and an S line per save.
    for (int run = 0; run < runs; run++) {
        std::fputs("go\n", out);
        std::fflush(out);
        // Killed after its first save, somewhere in the saves after it.
        int pid = -1;
        bool ready = false, saved = false;
        // Reads until the pid, R and at least one S have all been seen, or until the pipe ends.
        while ((pid < 0 || !ready || !saved) && std::fgets(line, sizeof line, in) != nullptr) {
            if (line[0] == 'P')
                guard.child = pid = std::atoi(line + 2);
            else if (line[0] == 'R')
                ready = true;
            else if (line[0] == 'S')
                saved = true;
        }
        ASSERT_TRUE(pid > 0 && ready && saved) << "the card tool did not start saving";
        // A random 0 to 30000 µs delay places the kill at differing points within the later saves.
        usleep(useconds_t(std::uniform_int_distribution<int>(0, 30000)(rng)));
        kill(pid, SIGKILL);
        // After "reap", S lines from saves that finished before the kill are skipped. The next
        // line must be "D 9": 9 is SIGKILL's signal number, so the process died by the kill.
        std::fputs("reap\n", out);
        std::fflush(out);
        do
            ASSERT_NE(std::fgets(line, sizeof line, in), nullptr);
        while (line[0] == 'S');
        ASSERT_EQ(std::string(line), "D 9\n") << "the saving process stopped by itself";
        guard.child = -1;

        // The mount reads what the killed process left on the disk.
        hostCardForget();
        s = iSGSessionBegin(nullptr, nullptr, 0);
        ASSERT_EQ(iSGTgtSetActive(s, 0), 1);
        const int32_t size = iSGFileSize(s, "TamblorMovie01");
        // A missing file gives an empty vector, which matches neither payload and fails the check.
        std::vector<char> got(size > 0 ? size_t(size) : 0);
        if (size > 0) {
            ASSERT_EQ(iSGLoadFile(s, "TamblorMovie01", got.data(), 0), 1);
        }
        EXPECT_TRUE(got == churnPayload(seed, 0) || got == churnPayload(seed, 1)) << run;
        // 9000 bytes take two blocks, 16384.
        ASSERT_EQ(iSGFileSize(s, "TamblorMovie03"), 16384);
        std::vector<char> o(16384);
        ASSERT_EQ(iSGLoadFile(s, "TamblorMovie03", o.data(), 0), 1);
        // Only the first 9000 bytes are compared; the rest is block padding.
        EXPECT_EQ(std::memcmp(o.data(), other.data(), 9000), 0) << run;
        iSGSessionEnd(s);
        // Stops after the first failed run rather than repeating the failure through all forty
        // runs.
        if (::testing::Test::HasFailure())
            break;
    }
}

// The same setup under its own suite name.
class iSaveGameKillTest : public iSaveGameTest {};

// Forty kills on a directory card.
TEST_F(iSaveGameKillTest, KilledWhileSavingToADirectoryCard) {
    killTest(false, 40);
}

class iSaveGameKillImageTest : public iSaveGameTest {};

// Forty kills on an image card, with its own random delays.
TEST_F(iSaveGameKillImageTest, KilledWhileSavingToAnImageCard) {
    killTest(true, 40);
}

} // namespace
