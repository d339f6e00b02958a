// The program on damaged copies of the demo data: every damage that stops the game names
// the file and why and ends the run with status 1; a pack that loads in part says so and
// the game plays on.
#include "game/zGame.h"
#include "main/zMain.h"
#include "testUtil.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

namespace fs = std::filesystem;

// Reads the whole file through readFile and copies it byte for byte, so the damage functions can
// edit a pack as bytes and write it back with writeBytes.
std::vector<uint8_t> readBytes(const std::string& path) {
    std::string s = readFile(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& b) {
    writeFile(path, std::string(b.begin(), b.end()));
}

// Big-endian read of four bytes at `at`; for example the bytes 00 00 01 02 give 258. The caller
// must leave at least four bytes from `at`.
uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) |
           b[at + 3];
}

// Where each asset's data lies, from the pack's table of contents: every "AHDR" block holds
// the id, the type, the offset and the size.
struct place {
    size_t headerAt; // the block's first byte
    uint32_t offset;
    uint32_t size;
    uint32_t type;
};
// Scans every byte position for the letters "AHDR" rather than walking the table of contents. A
// match needs 24 bytes from its start so that the size at i + 20 stays in range; the type is read
// at i + 12 and the offset at i + 16.
std::vector<place> assetPlaces(const std::vector<uint8_t>& b) {
    std::vector<place> out;
    for (size_t i = 0; i + 24 <= b.size(); i++)
        if (b[i] == 'A' && b[i + 1] == 'H' && b[i + 2] == 'D' && b[i + 3] == 'R')
            out.push_back({i, be32(b, i + 16), be32(b, i + 20), be32(b, i + 12)});
    return out;
}

// Writes `v` most significant byte first, the inverse of be32; for example 0x7FC00000 becomes 7F
// C0 00 00.
void putBe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; k++)
        b[at + k] = uint8_t(v >> (24 - 8 * k));
}

// One row of the damage table: `apply` changes a fresh copy's `file` in place, `status` is the
// exit code the run must end with, and `message` is a piece of text that must appear somewhere in
// the reports.
struct damage {
    const char* name;
    const char* file; // relative to the data directory
    std::function<void(const std::string& path)> apply;
    int status;
    const char* message; // a line the run must report
};

// resize drops every byte from `size` on, so the file keeps only its first `size` bytes.
void truncateTo(const std::string& path, size_t size) {
    std::vector<uint8_t> b = readBytes(path);
    b.resize(size);
    writeBytes(path, b);
}

// Built once as a function-local static. Rows with status 1 stop the game; rows with status 0
// expect the game to play on and report what was skipped.
const std::vector<damage>& damages() {
    static const std::vector<damage> table = {
        {"boot pack deleted", "BOOT.VJP", [](const std::string& p) { fs::remove(p); }, 1,
         "BOOT.VJP: no such pack file"},
        {"boot pack empty", "BOOT.VJP", [](const std::string& p) { truncateTo(p, 0); }, 1,
         "halt: BOOT.VJP: the file is empty; the game cannot go on"},
        {"boot pack cut in its table of contents", "BOOT.VJP",
         [](const std::string& p) { truncateTo(p, 100); }, 1,
         "halt: BOOT.VJP: not a pack (its table of contents is refused); the game cannot go on"},
        {"boot pack's first code flipped", "BOOT.VJP",
         [](const std::string& p) {
             // Inverting the first byte is enough for the run to refuse the table of contents.
             std::vector<uint8_t> b = readBytes(p);
             b[0] ^= 0xFF;
             writeBytes(p, b);
         },
         1, "halt: BOOT.VJP: not a pack (its table of contents is refused)"},
        {"menu scene pack deleted", "MN/MNUS.VJP", [](const std::string& p) { fs::remove(p); }, 1,
         "halt: MN/MNUS.VJP: no such pack file (nor MNUS.VJP); the game cannot go on"},
        {"scene pack deleted", "DM/DM01.VJP", [](const std::string& p) { fs::remove(p); }, 1,
         "halt: DM/DM01.VJP: no such pack file (nor DM01.VJP); the game cannot go on"},
        {"scene pack empty", "DM/DM01.VJP", [](const std::string& p) { truncateTo(p, 0); }, 1,
         "halt: DM/DM01.VJP: the file is empty; the game cannot go on"},
        {"scene pack cut in its table of contents", "DM/DM01.VJP",
         [](const std::string& p) { truncateTo(p, 100); }, 1, "halt: DM/DM01.VJP: not a pack"},
        {"scene pack cut before its first asset", "DM/DM01.VJP",
         [](const std::string& p) {
             // Starting from UINT32_MAX, the smallest offset wins. Cutting the file there keeps
             // everything before the first asset's data and none of the assets.
             uint32_t first = UINT32_MAX;
             for (const place& a : assetPlaces(readBytes(p)))
                 first = std::min(first, a.offset);
             truncateTo(p, first);
         },
         1, "before any of its assets; the game cannot go on"},
        {"scene pack cut inside its last asset", "DM/DM01.VJP",
         [](const std::string& p) {
             // The largest offset + size is the file's end as the table sees it; for example
             // offset 0x1000 and size 0x200 end at 0x1200, and the cut leaves 0x11FF bytes, one
             // short.
             uint32_t last = 0;
             for (const place& a : assetPlaces(readBytes(p)))
                 last = std::max(last, a.offset + a.size);
             truncateTo(p, last - 1);
         },
         0, "assets lie outside the file's"},
        {"scene pack's first asset offset flipped", "DM/DM01.VJP",
         [](const std::string& p) {
             // XOR with 0x7F flips the offset's most significant byte, which is stored first at
             // headerAt + 16. A high byte of 0 becomes 0x7F, so that asset's offset moves to at
             // least 0x7F000000.
             std::vector<uint8_t> b = readBytes(p);
             std::vector<place> assets = assetPlaces(b);
             // This ASSERT sits inside a lambda returning void, so on failure it returns from the
             // lambda only, and the test goes on without writing the file.
             ASSERT_FALSE(assets.empty());
             b[assets[0].headerAt + 16] ^= 0x7F;
             writeBytes(p, b);
         },
         0, "1 of its"},
        {"cutscene table's largest record read made 0x7FC00000 bytes", "DM/DM01.VJP",
         [](const std::string& p) {
             // In every CTOC asset, the word 0x10 bytes after offset + 4 is set to 0x7FC00000,
             // which the expected message prints in decimal as 2143289344.
             std::vector<uint8_t> b = readBytes(p);
             bool found = false;
             for (const place& a : assetPlaces(b)) {
                 if (a.type != 0x43544F43) // "CTOC"
                     continue;
                 putBe32(b, a.offset + 4 + 0x10, 0x7FC00000); // the first entry's
                 found = true;
             }
             ASSERT_TRUE(found);
             writeBytes(p, b);
         },
         0, "is skipped: the table gives its largest record read as 2143289344 bytes"},
    };
    return table;
}

struct runResult {
    hostRunResult result;
    std::string reports;
};

// Each run gets its own reportCapture, whose text is read after runConsole returns. The extra
// arguments in `more` go after the three defaults.
runResult runOn(const std::string& dir, const std::vector<std::string>& more = {}) {
    reportCapture capture;
    runResult r;
    // The logo movie before the title holds the start-up for 61 frames.
    std::vector<std::string> args = {"-nodraw", "-data=" + dir, "-frames=261"};
    args.insert(args.end(), more.begin(), more.end());
    r.result = runConsole(args, [](int argc, char** argv) { zMain(argc, argv); });
    r.reports = reportCapture::text();
    return r;
}

// Counts occurrences that do not overlap, since the search moves past each match; for example "aa"
// occurs twice in "aaaa".
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size())
        n++;
    return n;
}

// Each test damages its own copy, so the demo directory itself is never changed.
std::string copyOfDemo(const std::string& name) {
    return copyOfData(QV27_DEMO_DIR, name);
}

} // namespace

TEST(zMainDamagedData, TheIntactDemoPlaysWithoutComplaint) {
    QV27_NEEDS_DEMO();
    runResult r = runOn(copyOfDemo("damaged_none"));
    EXPECT_EQ(r.result.exitCode, 0) << r.reports;
    EXPECT_NE(r.reports.find("scene DM01 loaded\n"), std::string::npos) << r.reports;
    EXPECT_EQ(r.reports.find("halt"), std::string::npos) << r.reports;
    EXPECT_EQ(r.reports.find("not loaded"), std::string::npos) << r.reports;
}

TEST(zMainDamagedData, EachDamageIsNamedAndStopsTheRunWhereTheGameCannotGoOn) {
    QV27_NEEDS_DEMO();
    // The counter gives each damage its own directory: damaged_0, damaged_1, and so on.
    int i = 0;
    for (const damage& d : damages()) {
        std::string dir = copyOfDemo("damaged_" + std::to_string(i++));
        d.apply(dir + "/" + d.file);
        runResult r = runOn(dir);
        EXPECT_EQ(r.result.exitCode, d.status) << d.name << "\n" << r.reports;
        EXPECT_NE(r.reports.find(d.message), std::string::npos) << d.name << "\n" << r.reports;
        if (d.status == 0) {
            EXPECT_NE(r.reports.find("scene DM01 loaded"), std::string::npos) << d.name;
        }
        // A damaged file is said once, not once a frame.
        size_t first = r.reports.find(d.file);
        ASSERT_NE(first, std::string::npos) << d.name;
        size_t lines = 0;
        // Here the search moves on one byte at a time, and every mention of the file's path is
        // counted. At most two mentions are allowed, so a report repeated every frame fails.
        for (size_t at = 0; (at = r.reports.find(d.file, at)) != std::string::npos; at++)
            lines++;
        EXPECT_LE(lines, 2u) << d.name << "\n" << r.reports;
    }
}

// The menu scene the INI file names has no pack: the front end cannot start, and the run
// stops naming the file instead of playing a black screen.
TEST(zMainDamagedData, AMenuSceneWithoutItsPackStopsTheRun) {
    QV27_NEEDS_DEMO();
    std::string dir = copyOfDemo("damaged_menu_scene");
    writeFile(dir + "/MENU.INI", "BOOT = DM01\nMNUS = MZUS\nMNUI = MNUI\nShowMenuOnBoot = 1\n");
    // The scene counter lives on across runs in this process, so only the difference from this
    // snapshot belongs to this run.
    const uint32_t loaded = zGameScenesLoaded();
    runResult r = runOn(dir, {"-ini=MENU.INI"});
    EXPECT_EQ(r.result.exitCode, 1) << r.reports;
    EXPECT_NE(r.reports.find("halt: MZ/MZUS.VJP: no such pack file (nor MZUS.VJP); the game "
                             "cannot go on"),
              std::string::npos)
        << r.reports;
    // No line ends in " loaded", so not even the boot scene was loaded before the halt.
    EXPECT_EQ(r.reports.find(" loaded\n"), std::string::npos) << r.reports;
    EXPECT_EQ(zGameScenesLoaded(), loaded);
}

// A soak list naming a scene without a pack: the switch to it is refused with one line, the
// game plays on in the scene it was in, and only scenes that loaded are counted.
TEST(zMainDamagedData, ASwitchToASceneWithoutItsPackStaysInTheScene) {
    QV27_NEEDS_DEMO();
    std::string dir = copyOfDemo("damaged_soak_scene");
    writeFile(dir + "/MISS.INI",
              "BOOT = DM01 DM09\nMNUS = MNUS\nMNUI = MNUI\nShowMenuOnBoot = 1\n");
    const uint32_t loaded = zGameScenesLoaded();
    // The soak list runs for 601 frames, long enough for the game to try the switch to DM09.
    runResult r = runOn(dir, {"-ini=MISS.INI", "-frames=601"});
    EXPECT_EQ(r.result.exitCode, 0) << r.reports;
    EXPECT_EQ(count(r.reports, "scene DM09 not loaded: DM/DM09.VJP: no such pack file (nor "
                               "DM09.VJP); the game stays in DM01\n"),
              1u)
        << r.reports;
    EXPECT_EQ(r.reports.find("scene DM09 loaded"), std::string::npos) << r.reports;
    // The search starts at the refusal line, so an earlier departure from DM01 is not counted.
    EXPECT_EQ(r.reports.find("scene DM01 left\n", r.reports.find("DM09 not loaded")),
              std::string::npos)
        << r.reports;
    // Each "loaded" line in the reports must match exactly one rise in the counter, and the
    // refused DM09 adds neither.
    EXPECT_EQ(zGameScenesLoaded() - loaded, count(r.reports, " loaded\n"));
}
