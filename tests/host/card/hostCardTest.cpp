// The memory-card store: cards of both kinds from the options, replacements that reach the
// disk as one step at their close, held deletes, formats, leftovers, damaged cards and data,
// pulls, and the faults tests inject.
#include "host/card/hostCard.h"

#include "host/os/hostOS.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

int sDetached = 0;
int32_t sLastResult = 99;

class hostCardTest : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        std::snprintf(hostEditOptions().saveDir, sizeof(hostOptions::saveDir), "none");
        OSInit();
        dir = scratchDir("cards");
        sDetached = 0;
        hostCardSetGameCode("QJTE", "QV");
    }
    void TearDown() override {
        hostCardClearFaults();
        hostResetOptions();
    }
    void use(const std::string& path) {
        hostCardSetSlot(0, path.c_str());
        ASSERT_EQ(CARDProbeEx(0, nullptr, nullptr), 0);
        ASSERT_EQ(CARDMount(0, nullptr, [](int32_t, int32_t) { sDetached++; }), 0);
    }
    void remount(const std::string& path) {
        hostCardForget();
        use(path);
    }
    // Writes a whole file: create (after a delete of the same name), write, close.
    void put(const char* name, char fill, uint32_t size = 8192, bool close = true,
             CARDFileInfo* out = nullptr) {
        CARDDeleteAsync(0, name, nullptr);
        CARDGetResultCode(0);
        CARDFileInfo fi;
        ASSERT_EQ(CARDCreateAsync(0, name, size, &fi, nullptr), 0);
        ASSERT_EQ(CARDGetResultCode(0), 0);
        std::vector<char> data(size, fill);
        ASSERT_EQ(CARDWriteAsync(&fi, data.data(), int32_t(size), 0, nullptr), 0);
        ASSERT_EQ(CARDGetResultCode(0), 0);
        if (close)
            CARDClose(&fi);
        if (out)
            *out = fi;
    }
    // The first byte of a file, or 0 when it does not open.
    char first(const char* name) {
        CARDFileInfo fi;
        if (CARDOpen(0, name, &fi) != 0)
            return 0;
        char c[512] = {};
        EXPECT_EQ(CARDRead(&fi, c, 512, 0), 0);
        CARDClose(&fi);
        return c[0];
    }
};

TEST_F(hostCardTest, OptionsChooseTheCards) {
    struct row {
        std::vector<std::string> args;
        std::string a, b;
        bool aImage;
    } rows[] = {
        {{"-data=/d"}, "/d/save", "", false},
        {{"-save=none"}, "", "", false},
        {{"-save=" + dir + "/x.card", "-saveb=" + dir + "/b"}, dir + "/x.card", dir + "/b", true},
        {{"-save=" + dir + "/d/", "-saveb=none"}, dir + "/d", "", false},
    };
    for (const row& r : rows) {
        std::vector<std::string> all{"qv27"};
        all.insert(all.end(), r.args.begin(), r.args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        ASSERT_EQ(hostParseOptions(int(argv.size()), argv.data()), HOST_OPTIONS_RUN);
        OSInit();
        EXPECT_EQ(std::string(hostCardSlotPath(0)), r.a);
        EXPECT_EQ(std::string(hostCardSlotPath(1)), r.b);
        EXPECT_EQ(hostCardSlotIsImage(0), r.aImage);
    }
    // An existing file is an image whatever its name.
    writeFile(dir + "/plain", "x");
    hostCardSetSlot(0, (dir + "/plain").c_str());
    EXPECT_TRUE(hostCardSlotIsImage(0));
    for (const char* bad : {"-cardpull=C:10", "-cardpull=A", "-cardpull=A:-1", "-cardpull=B:x"}) {
        std::vector<std::string> all{"qv27", bad};
        std::vector<char*> argv{all[0].data(), all[1].data()};
        EXPECT_EQ(hostParseOptions(2, argv.data()), HOST_OPTIONS_BAD) << bad;
    }
    hostResetOptions();
}

TEST_F(hostCardTest, AMissingCardIsMadeEmptyAndFormatted) {
    for (const std::string& path : {dir + "/new", dir + "/new.card"}) {
        hostCardSetSlot(0, path.c_str());
        int32_t mem = 0, sector = 0;
        EXPECT_EQ(CARDProbeEx(0, &mem, &sector), 0);
        EXPECT_EQ(sector, 8192);
        EXPECT_EQ(mem, 4); // 64 blocks of 8 KB: a 4-megabit card
        ASSERT_EQ(CARDMount(0, nullptr, nullptr), 0);
        EXPECT_EQ(CARDCheckEx(0, nullptr), 0);
        int32_t bytes = 0, files = 0;
        EXPECT_EQ(CARDFreeBlocks(0, &bytes, &files), 0);
        EXPECT_EQ(bytes, 59 * 8192);
        EXPECT_EQ(files, 127);
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    hostCardSetSlot(0, nullptr);
    EXPECT_EQ(CARDProbeEx(0, nullptr, nullptr), CARD_RESULT_NOCARD);
    EXPECT_EQ(CARDMount(0, nullptr, nullptr), CARD_RESULT_NOCARD);
}

TEST_F(hostCardTest, AReplacementReachesTheDiskAtItsClose) {
    for (bool image : {false, true}) {
        const std::string path = dir + (image ? "/r.card" : "/r");
        use(path);
        put("save", 'A');
        put("keep", 'K');
        CARDFileInfo fi;
        put("save", 'B', 8192, false, &fi);
        // Not closed yet: the disk still holds the old file, and so does a fresh boot's view.
        const int64_t steps = hostCardDiskSteps();
        hostCardForget();
        use(path);
        EXPECT_EQ(first("save"), 'A') << image;
        put("save", 'B', 8192, false, &fi);
        const int64_t before = hostCardDiskSteps();
        CARDClose(&fi);
        EXPECT_EQ(hostCardDiskSteps() - before, 5) << image; // two halves, flush, rename, flush
        (void)steps;
        remount(path);
        EXPECT_EQ(first("save"), 'B') << image;
        EXPECT_EQ(first("keep"), 'K') << image;
        // A delete alone reaches the disk at the next operation.
        EXPECT_EQ(CARDDeleteAsync(0, "keep", nullptr), 0);
        EXPECT_EQ(CARDGetResultCode(0), 0);
        EXPECT_EQ(first("keep"), 0);
        remount(path);
        EXPECT_EQ(first("keep"), 0) << image;
        EXPECT_EQ(first("save"), 'B') << image;
        EXPECT_EQ(CARDDeleteAsync(0, "none", nullptr), 0);
        EXPECT_EQ(CARDGetResultCode(0), CARD_RESULT_NOFILE);
    }
}

TEST_F(hostCardTest, ACreateChecksNameRoomAndEntries) {
    hostCardMake((dir + "/small").c_str(), false, hostCardDesc{8192, 3});
    use(dir + "/small");
    CARDFileInfo fi;
    EXPECT_EQ(CARDCreateAsync(0, "a", 16384, &fi, nullptr), 0);
    EXPECT_EQ(CARDGetResultCode(0), 0);
    CARDClose(&fi);
    EXPECT_EQ(CARDCreateAsync(0, "a", 8192, &fi, nullptr), 0);
    EXPECT_EQ(CARDGetResultCode(0), CARD_RESULT_EXIST);
    EXPECT_EQ(CARDCreateAsync(0, "b", 16384, &fi, nullptr), 0);
    EXPECT_EQ(CARDGetResultCode(0), CARD_RESULT_INSSPACE);
    EXPECT_EQ(CARDCreateAsync(0, "123456789012345678901234567890123", 8192, &fi, nullptr),
              CARD_RESULT_NAMETOOLONG);
    // Another game's file of the same name is a file of its own.
    hostCardSetGameCode("QJTP", "QV");
    EXPECT_EQ(CARDOpen(0, "a", &fi), CARD_RESULT_NOFILE);
    EXPECT_EQ(CARDCreateAsync(0, "a", 8192, &fi, nullptr), 0);
    EXPECT_EQ(CARDGetResultCode(0), 0);
    CARDClose(&fi);
    int32_t bytes = 0, files = 0;
    EXPECT_EQ(CARDFreeBlocks(0, &bytes, &files), 0);
    EXPECT_EQ(bytes, 0);
    EXPECT_EQ(files, 125);
    EXPECT_TRUE(std::filesystem::exists(dir + "/small/QJTPQV-a.file"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/small/QJTEQV-a.file"));
}

TEST_F(hostCardTest, AFormatIsOneStep) {
    for (bool image : {false, true}) {
        const std::string path = dir + (image ? "/f.card" : "/f");
        // Stopped just before the step that makes the format, and just after it.
        for (int64_t k : {3, 4}) {
            hostCardMake(path.c_str(), image, hostCardDesc{});
            use(path);
            put("save", 'A');
            hostCardStopDiskAfter(k);
            EXPECT_EQ(CARDFormat(0), 0);
            hostCardStopDiskAfter(-1);
            remount(path);
            EXPECT_EQ(first("save"), k == 3 ? 'A' : 0) << image << k;
        }
    }
}

// A format in the background moves the card's 40,960-byte system area a piece at every poll,
// counted by CARDGetXferredBytes, and empties the card at its end; a card pulled before the
// end answers -3 and keeps its files.
TEST_F(hostCardTest, ABackgroundFormatCountsItsBytesAndAPullKeepsTheCard) {
    for (bool pull : {false, true}) {
        const std::string path = dir + "/bg";
        hostCardMake(path.c_str(), false, hostCardDesc{});
        use(path);
        put("save", 'A');
        const int32_t start = CARDGetXferredBytes(0);
        ASSERT_EQ(CARDFormatAsync(0, nullptr), 0);
        int32_t r = CARD_RESULT_BUSY;
        int polls = 0;
        int32_t last = 0;
        while (r == CARD_RESULT_BUSY && polls < 1000) {
            if (pull && polls == 10)
                hostCardPull(0);
            r = CARDGetResultCode(0);
            const int32_t moved = CARDGetXferredBytes(0) - start;
            EXPECT_GE(moved, last) << pull;
            EXPECT_LE(moved, 40960) << pull;
            last = moved;
            polls++;
        }
        if (pull) {
            EXPECT_EQ(r, CARD_RESULT_NOCARD);
            EXPECT_LT(last, 40960);
            hostCardInsert(0);
            remount(path);
            EXPECT_EQ(first("save"), 'A');
        } else {
            EXPECT_EQ(r, CARD_RESULT_READY);
            EXPECT_EQ(last, 40960);
            EXPECT_GT(polls, 2); // it took its time
            remount(path);
            EXPECT_EQ(first("save"), 0);
        }
    }
}

TEST_F(hostCardTest, LeftoverTemporariesGoAtTheNextMount) {
    use(dir + "/t");
    put("save", 'A');
    writeFile(dir + "/t/QJTEQV-save.file.tmp", "half a file");
    writeFile(dir + "/t2.card.tmp", "half an image");
    hostCardMake((dir + "/t2.card").c_str(), true, hostCardDesc{});
    remount(dir + "/t");
    EXPECT_FALSE(std::filesystem::exists(dir + "/t/QJTEQV-save.file.tmp"));
    EXPECT_EQ(first("save"), 'A');
    writeFile(dir + "/t2.card.tmp", "half an image");
    remount(dir + "/t2.card");
    EXPECT_FALSE(std::filesystem::exists(dir + "/t2.card.tmp"));
}

TEST_F(hostCardTest, DamagedCardsAreBrokenAndShortDataReadsAsZeros) {
    struct row {
        const char* what;
        bool image;
        void (*spoil)(const std::string& path);
        int32_t mount;
    } rows[] = {
        {"directory, description", false,
         [](const std::string& p) {
             std::string s = readFile(p + "/card.info");
             s[17] ^= 1;
             writeFile(p + "/card.info", s);
         },
         CARD_RESULT_BROKEN},
        {"directory, no description", false,
         [](const std::string& p) { std::filesystem::remove(p + "/card.info"); },
         CARD_RESULT_BROKEN},
        {"directory, record", false,
         [](const std::string& p) {
             std::string s = readFile(p + "/QJTEQV-save.file");
             s[45] ^= 1; // the time
             writeFile(p + "/QJTEQV-save.file", s);
         },
         CARD_RESULT_BROKEN},
        {"directory, record cut short", false,
         [](const std::string& p) {
             writeFile(p + "/QJTEQV-save.file", readFile(p + "/QJTEQV-save.file").substr(0, 50));
         },
         CARD_RESULT_BROKEN},
        {"directory, file renamed", false,
         [](const std::string& p) {
             std::filesystem::rename(p + "/QJTEQV-save.file", p + "/QJTEQV-other.file");
         },
         CARD_RESULT_BROKEN},
        {"image, description", true,
         [](const std::string& p) {
             std::string s = readFile(p);
             s[0] = 'X';
             writeFile(p, s);
         },
         CARD_RESULT_BROKEN},
        {"image, record", true,
         [](const std::string& p) {
             std::string s = readFile(p);
             s[64 + 3] ^= 1; // the first record's name
             writeFile(p, s);
         },
         CARD_RESULT_BROKEN},
        {"image cut inside its directory", true,
         [](const std::string& p) { writeFile(p, readFile(p).substr(0, 100)); },
         CARD_RESULT_BROKEN},
        {"directory, data cut short", false,
         [](const std::string& p) {
             writeFile(p + "/QJTEQV-save.file", readFile(p + "/QJTEQV-save.file").substr(0, 96 + 10));
         },
         CARD_RESULT_READY},
        {"image, data cut short", true,
         [](const std::string& p) {
             std::string s = readFile(p);
             writeFile(p, s.substr(0, s.size() - 8192 + 10));
         },
         CARD_RESULT_READY},
    };
    for (const row& r : rows) {
        const std::string path = scratchDir("spoilt") + (r.image ? "/c.card" : "/c");
        use(path);
        put("save", 'S', 8192);
        hostCardForget();
        r.spoil(path);
        hostCardSetSlot(0, path.c_str());
        EXPECT_EQ(CARDProbeEx(0, nullptr, nullptr), 0) << r.what;
        EXPECT_EQ(CARDMount(0, nullptr, nullptr), r.mount) << r.what;
        EXPECT_EQ(CARDCheckEx(0, nullptr), r.mount) << r.what;
        CARDFileInfo fi;
        if (r.mount == CARD_RESULT_BROKEN) {
            EXPECT_EQ(CARDOpen(0, "save", &fi), CARD_RESULT_BROKEN) << r.what;
            int32_t started = 0;
            (void)started;
            EXPECT_EQ(CARDFormat(0), 0) << r.what;
            EXPECT_EQ(CARDCheckEx(0, nullptr), 0) << r.what;
            continue;
        }
        ASSERT_EQ(CARDOpen(0, "save", &fi), 0) << r.what;
        std::vector<char> got(8192, 'x');
        ASSERT_EQ(CARDRead(&fi, got.data(), 8192, 0), 0);
        EXPECT_EQ(std::string(got.begin(), got.begin() + 10), std::string(10, 'S')) << r.what;
        EXPECT_EQ(std::string(got.begin() + 10, got.end()), std::string(8182, '\0')) << r.what;
        CARDClose(&fi);
    }
}

TEST_F(hostCardTest, OtherEncodingsAndUnformattedCards) {
    hostCardMake((dir + "/j").c_str(), false, hostCardDesc{8192, 59, CARD_ENCODE_SJIS});
    hostCardSetSlot(0, (dir + "/j").c_str());
    EXPECT_EQ(CARDMount(0, nullptr, nullptr), CARD_RESULT_ENCODING);
    uint16_t enc = 0;
    EXPECT_EQ(CARDGetEncoding(0, &enc), 0);
    EXPECT_EQ(enc, CARD_ENCODE_SJIS);
    EXPECT_EQ(CARDFormat(0), 0);
    EXPECT_EQ(CARDCheckEx(0, nullptr), 0);
    hostCardMake((dir + "/u.card").c_str(), true, hostCardDesc{8192, 59, 0, false});
    hostCardSetSlot(0, (dir + "/u.card").c_str());
    EXPECT_EQ(CARDMount(0, nullptr, nullptr), CARD_RESULT_BROKEN);
    int32_t bytes;
    EXPECT_EQ(CARDFreeBlocks(0, &bytes, nullptr), CARD_RESULT_BROKEN);
}

TEST_F(hostCardTest, APullMidWriteKeepsTheOldFile) {
    use(dir + "/p");
    put("save", 'A', 16384);
    hostCardPullAfterBytes(0, 10000);
    CARDDeleteAsync(0, "save", nullptr);
    CARDGetResultCode(0);
    CARDFileInfo fi;
    ASSERT_EQ(CARDCreateAsync(0, "save", 16384, &fi, nullptr), 0);
    ASSERT_EQ(CARDGetResultCode(0), 0);
    std::vector<char> data(16384, 'B');
    ASSERT_EQ(CARDWriteAsync(&fi, data.data(), 8192, 0, [](int32_t, int32_t r) { sLastResult = r; }), 0);
    EXPECT_EQ(CARDGetResultCode(0), 0);
    EXPECT_EQ(CARDWriteAsync(&fi, data.data(), 8192, 8192, [](int32_t, int32_t r) { sLastResult = r; }), 0);
    EXPECT_EQ(CARDGetResultCode(0), CARD_RESULT_NOCARD);
    EXPECT_EQ(sLastResult, CARD_RESULT_NOCARD);
    EXPECT_EQ(sDetached, 1);
    EXPECT_FALSE(hostCardInserted(0));
    EXPECT_EQ(CARDProbeEx(0, nullptr, nullptr), CARD_RESULT_NOCARD);
    EXPECT_EQ(CARDClose(&fi), CARD_RESULT_NOCARD);
    // Put back: the old file, whole.
    hostCardRequestToggle(0);
    EXPECT_EQ(CARDProbeEx(0, nullptr, nullptr), 0);
    ASSERT_EQ(CARDMount(0, nullptr, nullptr), 0);
    EXPECT_EQ(first("save"), 'A');
    hostCardRequestToggle(0); // pulled again at the next operation
    EXPECT_EQ(CARDProbeEx(0, nullptr, nullptr), CARD_RESULT_NOCARD);
}

TEST_F(hostCardTest, BusyAndFailingOperations) {
    use(dir + "/b");
    hostCardBusyNext(0, HOST_CARD_OP_PROBE, 3);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(CARDProbeEx(0, nullptr, nullptr), CARD_RESULT_BUSY);
    EXPECT_EQ(CARDProbeEx(0, nullptr, nullptr), 0);
    hostCardBusyNext(0, HOST_CARD_OP_CHECK, 2);
    int calls = 0;
    static int* sCalls;
    sCalls = &calls;
    ASSERT_EQ(CARDCheckExAsync(0, nullptr, [](int32_t, int32_t) { (*sCalls)++; }), 0);
    hostCardPoll();
    hostCardPoll();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(CARDGetResultCode(0), 0);
    EXPECT_EQ(calls, 1);
    hostCardFailNext(0, HOST_CARD_OP_OPEN, CARD_RESULT_IOERROR, 2);
    CARDFileInfo fi;
    EXPECT_EQ(CARDOpen(0, "x", &fi), CARD_RESULT_IOERROR);
    EXPECT_EQ(CARDOpen(0, "x", &fi), CARD_RESULT_IOERROR);
    EXPECT_EQ(CARDOpen(0, "x", &fi), CARD_RESULT_NOFILE);
    hostCardSetWrongDevice(1, true);
    EXPECT_EQ(CARDProbeEx(1, nullptr, nullptr), CARD_RESULT_WRONGDEVICE);
    EXPECT_EQ(CARDMount(1, nullptr, nullptr), CARD_RESULT_WRONGDEVICE);
}

} // namespace
