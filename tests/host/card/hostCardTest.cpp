// The memory-card store: cards of both kinds from the options, replacements that reach the
// disk as one step at their close, held deletes, formats, leftovers, damaged cards and data,
// pulls, and the faults tests inject.
#include "host/card/hostCard.h"

#include "host/os/hostOS.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

// Counts calls to the detach callback that use() hands to CARDMount; SetUp sets it back to 0, and
// the pull test expects exactly one call after the card leaves.
int sDetached = 0;
int32_t sLastResult = 99;

// Each test starts with no card taken from the options, the OS set up, a scratch directory of its
// own and the game code "QJTE" with maker "QV". TearDown clears injected faults and resets the
// options so the next test does not inherit them.
class hostCardTest : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        // A save directory of "none" leaves the slots empty, as the "-save=none" row of
        // OptionsChooseTheCards shows, so OSInit attaches no card and each test picks its own with
        // use().
        std::snprintf(hostEditOptions().saveDir, sizeof(hostOptions::saveDir), "none");
        OSInit();
        dir = scratchDir("cards");
        sDetached = 0;
        // The codes prefix every file a directory card stores: "save" becomes "QJTEQV-save.file",
        // as the later tests that spoil or block those files rely on.
        hostCardSetGameCode("QJTE", "QV");
    }
    void TearDown() override {
        // Faults, busy counts and disk stops set by one test would otherwise still be armed in the
        // next.
        hostCardClearFaults();
        hostResetOptions();
    }
    // Points slot 0 at path, then probes and mounts it. An ASSERT here only leaves this helper, so
    // the calling test carries on after a failed mount.
    void use(const std::string& path) {
        hostCardSetSlot(0, path.c_str());
        ASSERT_EQ(CARDProbeEx(0, nullptr, nullptr), 0);
        ASSERT_EQ(CARDMount(0, nullptr, [](int32_t, int32_t) { sDetached++; }), 0);
    }
    void remount(const std::string& path) {
        // Dropping the store's in-memory state makes the following mount read the card back from
        // disk, as a fresh boot would.
        hostCardForget();
        use(path);
    }
    // Writes a whole file: create (after a delete of the same name), write, close.
    void put(const char* name, char fill, uint32_t size = 8192, bool close = true,
             CARDFileInfo* out = nullptr) {
        // The delete comes first so that a put over an existing name replaces it instead of
        // getting CARD_RESULT_EXIST. Its result, NOFILE when the name is absent, is fetched and
        // ignored.
        CARDDeleteAsync(0, name, nullptr);
        CARDGetResultCode(0);
        CARDFileInfo fi;
        ASSERT_EQ(CARDCreateAsync(0, name, size, &fi, nullptr), 0);
        ASSERT_EQ(CARDGetResultCode(0), 0);
        std::vector<char> data(size, fill);
        ASSERT_EQ(CARDWriteAsync(&fi, data.data(), int32_t(size), 0, nullptr), 0);
        ASSERT_EQ(CARDGetResultCode(0), 0);
        // Leaving the file open lets a test look at the card before the replacement's close
        // reaches the disk; out hands back the handle to close later.
        if (close)
            CARDClose(&fi);
        if (out)
            *out = fi;
    }
    // The first byte of a file, or 0 when it does not open.
    char first(const char* name) {
        CARDFileInfo fi;
        // A missing file and a file whose first byte is 0 both give 0, so the tests only fill
        // files with non-zero bytes.
        if (CARDOpen(0, name, &fi) != 0)
            return 0;
        char c[512] = {};
        EXPECT_EQ(CARDRead(&fi, c, 512, 0), 0);
        CARDClose(&fi);
        return c[0];
    }
};

TEST_F(hostCardTest, OptionsChooseTheCards) {
    // Each row holds options, the expected paths of slots 0 and 1, and whether slot 0 is an image.
    // A name ending in ".card" is an image; a trailing slash is dropped and gives a directory;
    // "-data=/d" puts a directory card at "/d/save".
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
        // The program name goes first as argv[0]; argv points into the strings of all, which must
        // outlive the parse.
        std::vector<std::string> all{"qv27"};
        all.insert(all.end(), r.args.begin(), r.args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        ASSERT_EQ(hostParseOptions(int(argv.size()), argv.data()), HOST_OPTIONS_RUN);
        // The parsed options only reach the slots when OSInit runs.
        OSInit();
        EXPECT_EQ(std::string(hostCardSlotPath(0)), r.a);
        EXPECT_EQ(std::string(hostCardSlotPath(1)), r.b);
        EXPECT_EQ(hostCardSlotIsImage(0), r.aImage);
    }
    // An existing file is an image whatever its name.
    writeFile(dir + "/plain", "x");
    hostCardSetSlot(0, (dir + "/plain").c_str());
    EXPECT_TRUE(hostCardSlotIsImage(0));
    // Each of these -cardpull values is refused as a whole command line with HOST_OPTIONS_BAD.
    for (const char* bad : {"-cardpull=C:10", "-cardpull=A", "-cardpull=A:-1", "-cardpull=B:x"}) {
        std::vector<std::string> all{"qv27", bad};
        std::vector<char*> argv{all[0].data(), all[1].data()};
        EXPECT_EQ(hostParseOptions(2, argv.data()), HOST_OPTIONS_BAD) << bad;
    }
    hostResetOptions();
}

TEST_F(hostCardTest, AMissingCardIsMadeEmptyAndFormatted) {
    // The same empty card comes out whether the missing path names a directory or an image.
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
        // The card has 64 blocks of 8192 bytes, and 5 of them hold the 40,960-byte system area
        // (40,960 / 8192 = 5), leaving 64 - 5 = 59 blocks free.
        EXPECT_EQ(bytes, 59 * 8192);
        EXPECT_EQ(files, 127);
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    // With no path the slot is empty: both probe and mount answer NOCARD.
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
        // Forgetting and mounting again stands in for a reboot, so the 'A' read back is what the
        // disk holds and not what the store keeps in memory.
        hostCardForget();
        use(path);
        EXPECT_EQ(first("save"), 'A') << image;
        // The open handle is replaced by a new one for a second 'B' replacement, so that only the
        // close is counted below.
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
        // The delete already takes effect for this mount; the remount below shows it also reached
        // the disk.
        EXPECT_EQ(first("keep"), 0);
        remount(path);
        EXPECT_EQ(first("keep"), 0) << image;
        EXPECT_EQ(first("save"), 'B') << image;
        // Deleting a name that is not there is still accepted as a call; the NOFILE comes back
        // through the result code.
        EXPECT_EQ(CARDDeleteAsync(0, "none", nullptr), 0);
        EXPECT_EQ(CARDGetResultCode(0), CARD_RESULT_NOFILE);
    }
}

TEST_F(hostCardTest, ACreateChecksNameRoomAndEntries) {
    // A card with room for three 8192-byte blocks: the 16384-byte "a" takes two, so a 16384-byte
    // "b" does not fit, while the other game's 8192-byte "a" takes the last one and leaves 0 bytes
    // and 127 - 2 = 125 entries free.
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
    // A 33-character name, one more than the 32-byte name field of a record (see record()), is
    // refused at the call itself, not through the result code.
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
            // The disk stops after k steps of the format; -1 lifts the limit again before the
            // remount. With 3 steps the card still holds "save", with 4 it is empty, so no step
            // leaves a half-formatted card.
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
        // The transfer count is taken as a baseline so that only the format's bytes are measured,
        // not those of the put before it.
        const int32_t start = CARDGetXferredBytes(0);
        ASSERT_EQ(CARDFormatAsync(0, nullptr), 0);
        int32_t r = CARD_RESULT_BUSY;
        int polls = 0;
        int32_t last = 0;
        // The bound of 1000 polls makes a format that never ends fail the test instead of hanging
        // it.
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
            // The pulled card is inserted again before the remount, or the mount would find no
            // card.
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
    // A half-written temporary beside a file of a directory card, and one beside an image; each
    // card clears its own at its next mount.
    writeFile(dir + "/t/QJTEQV-save.file.tmp", "half a file");
    writeFile(dir + "/t2.card.tmp", "half an image");
    hostCardMake((dir + "/t2.card").c_str(), true, hostCardDesc{});
    remount(dir + "/t");
    EXPECT_FALSE(std::filesystem::exists(dir + "/t/QJTEQV-save.file.tmp"));
    EXPECT_EQ(first("save"), 'A');
    // Written again so that the image's temporary exists at its mount whatever the first remount
    // removed.
    writeFile(dir + "/t2.card.tmp", "half an image");
    remount(dir + "/t2.card");
    EXPECT_FALSE(std::filesystem::exists(dir + "/t2.card.tmp"));
}

TEST_F(hostCardTest, DamagedCardsAreBrokenAndShortDataReadsAsZeros) {
    struct row {
        const char* what;
        bool image;
        // Spoils the card on disk after a good file was written; mount is the result expected from
        // the spoilt card.
        void (*spoil)(const std::string& path);
        int32_t mount;
    } rows[] = {
        {"directory, description", false,
         [](const std::string& p) {
             std::string s = readFile(p + "/card.info");
             // One flipped bit in the card's description is enough for the mount to call it
             // broken.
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
             // Cut to 50 bytes, the record is shorter than its 96 bytes.
             writeFile(p + "/QJTEQV-save.file", readFile(p + "/QJTEQV-save.file").substr(0, 50));
         },
         CARD_RESULT_BROKEN},
        {"directory, file renamed", false,
         [](const std::string& p) {
             // The record inside no longer matches the name of its file.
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
             // The image opens with a 64-byte header, so offset 64 + 3 falls inside the first
             // 96-byte record.
             s[64 + 3] ^= 1; // the first record's name
             writeFile(p, s);
         },
         CARD_RESULT_BROKEN},
        {"image cut inside its directory", true,
         [](const std::string& p) { writeFile(p, readFile(p).substr(0, 100)); },
         CARD_RESULT_BROKEN},
        {"directory, data cut short", false,
         [](const std::string& p) {
             // The 96-byte record survives whole with only 10 bytes of data behind it; the card
             // still mounts and the missing bytes read as zeros.
             writeFile(p + "/QJTEQV-save.file", readFile(p + "/QJTEQV-save.file").substr(0, 96 + 10));
         },
         CARD_RESULT_READY},
        {"image, data cut short", true,
         [](const std::string& p) {
             std::string s = readFile(p);
             // The image loses 8192 - 10 bytes from its end, so the last data block keeps only its
             // first 10 bytes.
             writeFile(p, s.substr(0, s.size() - 8192 + 10));
         },
         CARD_RESULT_READY},
    };
    for (const row& r : rows) {
        // A fresh directory per row keeps one row's spoilt card from meeting the next.
        const std::string path = scratchDir("spoilt") + (r.image ? "/c.card" : "/c");
        use(path);
        put("save", 'S', 8192);
        // The store forgets the card before it is spoilt, so the mount below reads the damage from
        // disk.
        hostCardForget();
        r.spoil(path);
        hostCardSetSlot(0, path.c_str());
        EXPECT_EQ(CARDProbeEx(0, nullptr, nullptr), 0) << r.what;
        EXPECT_EQ(CARDMount(0, nullptr, nullptr), r.mount) << r.what;
        EXPECT_EQ(CARDCheckEx(0, nullptr), r.mount) << r.what;
        CARDFileInfo fi;
        if (r.mount == CARD_RESULT_BROKEN) {
            // A broken card refuses every open; a format makes it a checked, usable card again.
            EXPECT_EQ(CARDOpen(0, "save", &fi), CARD_RESULT_BROKEN) << r.what;
            int32_t started = 0;
            (void)started;
            EXPECT_EQ(CARDFormat(0), 0) << r.what;
            EXPECT_EQ(CARDCheckEx(0, nullptr), 0) << r.what;
            continue;
        }
        ASSERT_EQ(CARDOpen(0, "save", &fi), 0) << r.what;
        // Filled with 'x' so that the zeros checked below can only come from the read.
        std::vector<char> got(8192, 'x');
        ASSERT_EQ(CARDRead(&fi, got.data(), 8192, 0), 0);
        EXPECT_EQ(std::string(got.begin(), got.begin() + 10), std::string(10, 'S')) << r.what;
        EXPECT_EQ(std::string(got.begin() + 10, got.end()), std::string(8182, '\0')) << r.what;
        CARDClose(&fi);
    }
}

TEST_F(hostCardTest, OtherEncodingsAndUnformattedCards) {
    // A card in the other encoding mounts as CARD_RESULT_ENCODING but still tells its encoding; a
    // format brings it back to a card that checks clean.
    hostCardMake((dir + "/j").c_str(), false, hostCardDesc{8192, 59, CARD_ENCODE_SJIS});
    hostCardSetSlot(0, (dir + "/j").c_str());
    EXPECT_EQ(CARDMount(0, nullptr, nullptr), CARD_RESULT_ENCODING);
    uint16_t enc = 0;
    EXPECT_EQ(CARDGetEncoding(0, &enc), 0);
    EXPECT_EQ(enc, CARD_ENCODE_SJIS);
    EXPECT_EQ(CARDFormat(0), 0);
    EXPECT_EQ(CARDCheckEx(0, nullptr), 0);
    // An image made unformatted is broken both for the mount and for CARDFreeBlocks.
    hostCardMake((dir + "/u.card").c_str(), true, hostCardDesc{8192, 59, 0, false});
    hostCardSetSlot(0, (dir + "/u.card").c_str());
    EXPECT_EQ(CARDMount(0, nullptr, nullptr), CARD_RESULT_BROKEN);
    int32_t bytes;
    EXPECT_EQ(CARDFreeBlocks(0, &bytes, nullptr), CARD_RESULT_BROKEN);
}

TEST_F(hostCardTest, APullMidWriteKeepsTheOldFile) {
    use(dir + "/p");
    put("save", 'A', 16384);
    // The card is pulled once 10000 bytes have been written: the first 8192-byte write stays under
    // that, the second crosses it at 8192 + 1808.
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
    // The detach callback that use() gave to CARDMount runs once, for the pull.
    EXPECT_EQ(sDetached, 1);
    EXPECT_FALSE(hostCardInserted(0));
    EXPECT_EQ(CARDProbeEx(0, nullptr, nullptr), CARD_RESULT_NOCARD);
    // The handle still open on the pulled card can no longer be closed normally.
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
    // The next three probes answer BUSY; the fourth gets through.
    hostCardBusyNext(0, HOST_CARD_OP_PROBE, 3);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(CARDProbeEx(0, nullptr, nullptr), CARD_RESULT_BUSY);
    EXPECT_EQ(CARDProbeEx(0, nullptr, nullptr), 0);
    hostCardBusyNext(0, HOST_CARD_OP_CHECK, 2);
    int calls = 0;
    // The callback must be a lambda without captures to convert to a function pointer, so it
    // reaches the local counter through a static pointer.
    static int* sCalls;
    sCalls = &calls;
    ASSERT_EQ(CARDCheckExAsync(0, nullptr, [](int32_t, int32_t) { (*sCalls)++; }), 0);
    // Polls alone run no callback here; it only runs once the result is fetched with
    // CARDGetResultCode.
    hostCardPoll();
    hostCardPoll();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(CARDGetResultCode(0), 0);
    EXPECT_EQ(calls, 1);
    // Two opens fail with the injected error, and the third gets the real answer for a missing
    // file.
    hostCardFailNext(0, HOST_CARD_OP_OPEN, CARD_RESULT_IOERROR, 2);
    CARDFileInfo fi;
    EXPECT_EQ(CARDOpen(0, "x", &fi), CARD_RESULT_IOERROR);
    EXPECT_EQ(CARDOpen(0, "x", &fi), CARD_RESULT_IOERROR);
    EXPECT_EQ(CARDOpen(0, "x", &fi), CARD_RESULT_NOFILE);
    // Slot 1 claims a device of the wrong kind: both probe and mount answer WRONGDEVICE.
    hostCardSetWrongDevice(1, true);
    EXPECT_EQ(CARDProbeEx(1, nullptr, nullptr), CARD_RESULT_WRONGDEVICE);
    EXPECT_EQ(CARDMount(1, nullptr, nullptr), CARD_RESULT_WRONGDEVICE);
}

// A close whose file the disk refuses (here a directory stands where its temporary goes)
// answers -5, and the card stays as the disk holds it: a later write of another file neither
// brings the refused file onto the card nor drops the file it was to replace.
TEST_F(hostCardTest, AFileTheDiskRefusesIsNeverRecordedOnTheCard) {
    struct row {
        const char* what;
        const char* name; // "a" replaces the file there; "b" is new
        char after;       // the file's first byte after a remount
    } rows[] = {{"a new file", "b", 0}, {"a replacement", "a", 'A'}};
    for (bool image : {false, true}) {
        for (const row& r : rows) {
            const std::string path = scratchDir("refused") + (image ? "/c.card" : "/c");
            use(path);
            put("a", 'A');
            // An image has one temporary beside the whole card; a directory card has one beside
            // each file, named after the file.
            const std::string tmp =
                image ? path + ".tmp" : path + "/QJTEQV-" + std::string(r.name) + ".file.tmp";
            // A directory standing where the temporary must go makes the disk refuse the close.
            std::filesystem::create_directory(tmp);
            CARDFileInfo fi;
            put(r.name, 'Z', 8192, false, &fi);
            EXPECT_EQ(CARDClose(&fi), CARD_RESULT_IOERROR) << r.what << image;
            // Removed so that the put of "c" can reach the disk; after the remount the card must
            // show "a" as it was, "c", and no refused file.
            std::filesystem::remove(tmp);
            put("c", 'C');
            remount(path);
            EXPECT_EQ(first(r.name), r.after) << r.what << image;
            EXPECT_EQ(first("a"), 'A') << r.what << image;
            EXPECT_EQ(first("c"), 'C') << r.what << image;
        }
    }
}

// A status record as the store writes it: the name, the game and maker codes, the length and
// the serial, closed by the CRC-32 of the bytes before it.
std::string record(const char* name, uint32_t length, uint32_t serial) {
    // Name at bytes 0 to 31, game and maker codes at 32, length at 40, serial at 60, a 1 at 64,
    // and the CRC-32 of bytes 0 to 91 at 92.
    uint8_t r[96] = {};
    std::memcpy(r, name, std::strlen(name));
    std::memcpy(r + 32, "QJTEQV", 6);
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; i++)
            r[at + i] = uint8_t(v >> (24 - 8 * i));
    };
    put32(40, length);
    put32(60, serial);
    r[64] = 1;
    uint32_t c = 0xFFFFFFFFu;
    for (int i = 0; i < 92; i++) {
        c ^= r[i];
        for (int k = 0; k < 8; k++)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    put32(92, ~c);
    return std::string(reinterpret_cast<const char*>(r), 96);
}

// The process's peak memory in kilobytes (VmHWM), the peak first set back to the present
// where the system allows it; -1 when it cannot be read.
long peakKb(bool reset) {
    // On Linux, writing "5" to clear_refs sets the peak (VmHWM) back to the present resident size;
    // where that fails the peak simply keeps its old value.
    if (reset)
        std::ofstream("/proc/self/clear_refs") << "5";
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// The largest card there is (4,096 blocks of 128 KB) with two files of 512 MB each in its
// records, and no data behind them: together they claim twice the card. The mount refuses
// the card as broken before it takes any file's data, so it costs no memory to speak of.
TEST_F(hostCardTest, ACardClaimingMoreThanItHoldsIsRefusedBeforeItsDataIsTaken) {
    // Each claim is 536,870,912 bytes; two make 1 GiB against a card of 4096 × 128 KB = 512 MiB,
    // twice what it holds.
    constexpr uint32_t kClaim = 512u << 20;
    const hostCardDesc big{131072, 4096};
    for (bool image : {false, true}) {
        const std::string path = scratchDir("claims") + (image ? "/c.card" : "/c");
        ASSERT_TRUE(hostCardMake(path.c_str(), image, big));
        if (image) {
            std::string bytes = readFile(path);
            // A new image is only its 64-byte header and 127 records of 96 bytes, 12,256 bytes
            // with no data; the first two records are replaced with the false claims.
            ASSERT_EQ(bytes.size(), 64u + 96u * 127u);
            bytes.replace(64, 96, record("TamblorMovie01", kClaim, 1));
            bytes.replace(64 + 96, 96, record("TamblorMovie02", kClaim, 1));
            writeFile(path, bytes);
        } else {
            writeFile(path + "/QJTEQV-TamblorMovie01.file", record("TamblorMovie01", kClaim, 1));
            writeFile(path + "/QJTEQV-TamblorMovie02.file", record("TamblorMovie02", kClaim, 1));
        }
        hostCardForget();
        hostCardSetSlot(0, path.c_str());
        // The store's count of data bytes taken is read before the mount, so the check below sees
        // only what this mount took.
        const int64_t taken = hostCardDataBytesTaken();
        const long peakBefore = peakKb(true);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(CARDProbeEx(0, nullptr, nullptr), 0) << image;
        EXPECT_EQ(CARDMount(0, nullptr, nullptr), CARD_RESULT_BROKEN) << image;
        EXPECT_EQ(CARDCheckEx(0, nullptr), CARD_RESULT_BROKEN) << image;
        // Less than 10 MB taken, against the 1 GiB the records claim.
        EXPECT_LT(hostCardDataBytesTaken() - taken, int64_t(10) << 20) << image;
        const long peakAfter = peakKb(false);
        // The peak check only runs when /proc gave both readings; the byte count above holds
        // either way.
        if (peakBefore > 0 && peakAfter > 0) {
            EXPECT_LT(peakAfter - peakBefore, 10L * 1024) << image;
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << image;
        CARDFileInfo fi;
        EXPECT_EQ(CARDOpen(0, "TamblorMovie01", &fi), CARD_RESULT_BROKEN) << image;
        // Formatted, it is a usable empty card.
        EXPECT_EQ(CARDFormat(0), 0) << image;
        int32_t bytes = 0, files = 0;
        EXPECT_EQ(CARDFreeBlocks(0, &bytes, &files), 0) << image;
        EXPECT_EQ(files, 127) << image;
    }
}

} // namespace
